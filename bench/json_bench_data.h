// The JSON benchmark's data set: a schema of records with every common
// field kind and a generator of strict JSON documents of any number of
// records (about 330 bytes each). Shared by bench/json_bench.cpp and the
// round-trip tests, so both read the same kind of data.

#ifndef QUARVEL_BENCH_JSON_BENCH_DATA_H_
#define QUARVEL_BENCH_JSON_BENCH_DATA_H_

#include <cstdint>
#include <cstdio>
#include <string>

namespace quarvel_bench {

inline const char *BenchSchema() {
  return R"(namespace bench;

enum Color : byte { Red, Green, Blue }

struct Vec3 {
  x:float;
  y:float;
  z:float;
}

table Tag {
  code:int;
  label:string;
}

table Record {
  id:long;
  level:short = 100;
  port:ushort;
  flags:ubyte;
  count:uint;
  delta:int;
  timestamp:ulong;
  active:bool;
  ratio:float;
  precise:double;
  color:Color;
  name:string;
  pos:Vec3;
  samples:[int];
  tags:[Tag];
}

table Dataset {
  records:[Record];
}

root_type Dataset;
)";
}

// A small deterministic generator (splitmix64), so every run and every
// machine gets the same text.
class BenchRandom {
 public:
  explicit BenchRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t n) { return Next() % n; }
  bool Percent(int p) { return Below(100) < static_cast<uint64_t>(p); }

 private:
  uint64_t state_;
};

// Writes strict, indented JSON (indent 2) of the data set.
class BenchJsonWriter {
 public:
  BenchJsonWriter(size_t records, uint64_t seed) : rnd_(seed), n_(records) {}

  std::string Make() {
    out_.reserve(n_ * 360 + 64);
    out_ += "{\n  \"records\": [";
    for (size_t i = 0; i < n_; i++) {
      out_ += i ? ",\n" : "\n";
      Record(i);
    }
    out_ += n_ ? "\n  ]\n}\n" : "]\n}\n";
    return out_;
  }

 private:
  void Key(int indent, const char *name) {
    out_.append(static_cast<size_t>(indent), ' ');
    out_ += "\"";
    out_ += name;
    out_ += "\": ";
  }
  template <typename T>
  void Field(int indent, const char *name, const char *fmt, T v, bool last) {
    Key(indent, name);
    char buf[64];
    snprintf(buf, sizeof(buf), fmt, v);
    out_ += buf;
    out_ += last ? "\n" : ",\n";
  }

  std::string Name() {
    static const char *const kAscii[] = {"alpha", "bravo", "cargo", "delta",
                                         "ember", "fjord", "gamma", "harbor"};
    static const char *const kOther[] = {
        "caf\xC3\xA9",                                  // accented Latin
        "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",  // Cyrillic
        "\xE6\x9D\xB1\xE4\xBA\xAC",                      // CJK
        "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",      // Greek
        "\xF0\x9F\x9A\x80"};                             // an emoji
    std::string name = kAscii[rnd_.Below(8)];
    name += "-";
    name += std::to_string(rnd_.Below(100000));
    if (rnd_.Percent(12)) name += std::string(" ") + kOther[rnd_.Below(5)];
    return name;
  }

  void Vec3(int indent) {
    Key(indent, "pos");
    out_ += "{\n";
    static const char *const kAxes[] = {"x", "y", "z"};
    for (int i = 0; i < 3; i++) {
      double v = static_cast<double>(rnd_.Below(200000)) / 64.0 - 1000.0;
      Field(indent + 2, kAxes[i], "%.6g", v, i == 2);
    }
    out_.append(static_cast<size_t>(indent), ' ');
    out_ += "},\n";
  }

  void Samples(int indent) {
    Key(indent, "samples");
    size_t n = rnd_.Below(9);
    out_ += "[";
    for (size_t i = 0; i < n; i++) {
      out_ += i ? ",\n" : "\n";
      out_.append(static_cast<size_t>(indent + 2), ' ');
      out_ += std::to_string(static_cast<int64_t>(rnd_.Below(2000000)) - 1000000);
    }
    if (n) {
      out_ += "\n";
      out_.append(static_cast<size_t>(indent), ' ');
    }
    out_ += "],\n";
  }

  void Tag(int indent) {
    out_.append(static_cast<size_t>(indent), ' ');
    out_ += "{\n";
    Field(indent + 2, "code", "%d", static_cast<int>(rnd_.Below(5000)), false);
    Key(indent + 2, "label");
    if (rnd_.Percent(10)) {
      out_ += "\"say \\\"hi\\\"\"\n";  // an escaped quote
    } else {
      out_ += "\"label-" + std::to_string(rnd_.Below(1000)) + "\"\n";
    }
    out_.append(static_cast<size_t>(indent), ' ');
    out_ += "}";
  }

  void Tags(int indent) {
    Key(indent, "tags");
    size_t n = rnd_.Below(5);
    out_ += "[";
    for (size_t i = 0; i < n; i++) {
      out_ += i ? ",\n" : "\n";
      Tag(indent + 2);
    }
    if (n) {
      out_ += "\n";
      out_.append(static_cast<size_t>(indent), ' ');
    }
    out_ += "]\n";
  }

  void Record(size_t i) {
    const int in = 6;
    out_ += "    {\n";
    Field(in, "id", "%llu", static_cast<unsigned long long>(
                                 (1ull << 33) + i * 7919 + rnd_.Below(7919)),
          false);
    int level = rnd_.Percent(30) ? 100 : static_cast<int>(rnd_.Below(60000)) - 30000;
    Field(in, "level", "%d", level, false);
    Field(in, "port", "%u", static_cast<unsigned>(rnd_.Below(65536)), false);
    Field(in, "flags", "%u", static_cast<unsigned>(rnd_.Below(256)), false);
    Field(in, "count", "%llu", static_cast<unsigned long long>(rnd_.Below(1ull << 32)), false);
    Field(in, "delta", "%lld", static_cast<long long>(rnd_.Below(1ull << 32)) - (1ll << 31), false);
    Field(in, "timestamp", "%llu", static_cast<unsigned long long>(1500000000000ull + rnd_.Below(1ull << 36)), false);
    Field(in, "active", "%s", rnd_.Percent(50) ? "true" : "false", false);
    Field(in, "ratio", "%.4f", static_cast<double>(rnd_.Below(100000)) / 1000.0, false);
    Field(in, "precise", "%.17g", static_cast<double>(rnd_.Next() >> 11) / 9007199254740992.0 * 1000.0, false);
    static const char *const kColors[] = {"\"Red\"", "\"Green\"", "\"Blue\""};
    Field(in, "color", "%s", kColors[rnd_.Below(3)], false);
    Key(in, "name");
    out_ += "\"" + Name() + "\",\n";
    Vec3(in);
    Samples(in);
    Tags(in);
    out_ += "    }";
  }

  BenchRandom rnd_;
  size_t n_;
  std::string out_;
};

inline std::string MakeBenchJson(size_t records, uint64_t seed = 1) {
  return BenchJsonWriter(records, seed).Make();
}

}  // namespace quarvel_bench

#endif  // QUARVEL_BENCH_JSON_BENCH_DATA_H_
