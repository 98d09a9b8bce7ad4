// Schema parsing cost against schema size: generated schemas of N tables of
// 20 fields each (scalars with defaults, strings, vectors, structs, enums,
// unions, attributes and forward references). Parsing should grow
// linearly: the 10,000-table run should take at most 12 times the 1,000.

#include <benchmark/benchmark.h>

#include <string>

#include "quarvel/idl.h"

namespace {

// Field i of table t; every table refers forward to the next one and back
// to the first, so lookups see both declared and forward-declared names.
std::string Field(int t, int i, int tables) {
  const std::string name = "  field_" + std::to_string(i);
  switch (i % 10) {
    case 0:
      return name + ": int = " + std::to_string(t) + ";\n";
    case 1:
      return name + ": double = 1.5 (deprecated);\n";
    case 2:
      return name + (i == 2 ? ": string (key);\n" : ": string;\n");
    case 3:
      return name + ": [ubyte];\n";
    case 4:
      return name + ": Vec3;\n";
    case 5:
      return name + ": Color = Green;\n";
    case 6:
      return name + ": Any;\n";
    case 7:
      return name + ": T" + std::to_string((t + 1) % tables) + ";\n";
    case 8:
      return name + ": [T0];\n";
    default:
      return name + ": ulong (hash: \"fnv1a_64\");\n";
  }
}

std::string MakeSchema(int tables) {
  std::string s =
      "namespace bench.schema;\n"
      "enum Color : byte { Red, Green, Blue }\n"
      "struct Vec3 { x: float; y: float; z: float; }\n"
      "union Any { T0, T1 }\n";
  for (int t = 0; t < tables; t++) {
    s += "/// Table number " + std::to_string(t) + ".\n";
    s += "table T" + std::to_string(t) + " {\n";
    for (int i = 0; i < 20; i++) s += Field(t, i, tables);
    s += "}\n";
  }
  return s + "root_type T0;\n";
}

void BM_ParseSchema(benchmark::State &state) {
  const std::string schema = MakeSchema(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    quarvel::Parser parser;
    if (!parser.Parse(schema.c_str())) {
      state.SkipWithError(parser.error_.c_str());
      break;
    }
    benchmark::DoNotOptimize(parser.structs_.vec.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(schema.size()));
}

BENCHMARK(BM_ParseSchema)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
