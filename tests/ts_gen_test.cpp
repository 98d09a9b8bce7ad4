// Tests of the TypeScript generator (`quarvelc --ts`) and the runtime in
// ts/: golden files, the make rule, errors, every test schema type-checked
// under `tsc --strict`, and the checks of tests/ts/ run under node as ES
// modules against buffers written by `quarvelc -b`.

#include <gtest/gtest.h>

#include <string>

#include "quarvel/idl.h"
#include "test_util.h"

namespace {

using quarvel_test::ExpectGolden;
using quarvel_test::RunCommand;
using quarvel_test::RunQuarvelc;
using quarvel_test::Schema;
using quarvel_test::ShellQuote;
using quarvel_test::SourceDir;
using quarvel_test::TempDir;

std::string SchemaDir() { return SourceDir() + "/tests/schemas"; }

TEST(TsGen, GoldenFiles) {
  struct Case {
    const char *schema, *flags, *output;
  } cases[] = {
      // Every field kind, a union, an identifier, mutators.
      {"jsphp_robot.qvs", "--gen-mutable", "jsphp_robot_generated.ts"},
      // The root namespace; a struct of an included schema, imported.
      {"jsphp_plain.qvs", "", "jsphp_plain_generated.ts"},
      // 64-bit enums as bigint constants, defaults above 2^63.
      {"ulong_enum.qvs", "", "ulong_enum_generated.ts"},
      // Escaped names, a nested root, an included enum.
      {"ts_edge.qvs", "", "ts_edge_generated.ts"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.schema);
    TempDir dir;
    std::string out;
    ASSERT_EQ(0, RunQuarvelc(dir.path(), std::string("--ts ") + c.flags + " -I " +
                                             ShellQuote(SchemaDir()) + " " +
                                             Schema(c.schema),
                             &out))
        << out;
    EXPECT_EQ("", out);
    ExpectGolden(dir.Read(c.output), std::string("ts/") + c.output);
  }
}

TEST(TsGen, MakeRuleNamesTheModuleAndEveryInclude) {
  TempDir dir;
  dir.Write("n.qvs", "namespace n; table N { x: int; }\n");
  dir.Write("p.qvs", "include \"n.qvs\";\ntable P { n: n.N; }\n");
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "-M --ts -o out p.qvs", &out)) << out;
  EXPECT_EQ("out/p_generated.ts: n.qvs p.qvs\n", out);
  EXPECT_FALSE(quarvel_test::PathExists(dir.File("out")));
}

TEST(TsGen, NothingNewWritesNoFile) {
  TempDir dir;
  dir.Write("only_include.qvs", "include \"jsphp_nested.qvs\";\n");
  dir.Write("empty.qvs", "// nothing here\n");
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir.path(),
                           "--ts -I " + ShellQuote(SchemaDir()) +
                               " only_include.qvs empty.qvs",
                           &out))
      << out;
  EXPECT_FALSE(quarvel_test::PathExists(dir.File("only_include_generated.ts")));
  EXPECT_FALSE(quarvel_test::PathExists(dir.File("empty_generated.ts")));
}

// A module's exports are flat: one name cannot serve two namespaces.
TEST(TsGen, ClashingExportsAreRefused) {
  struct Case {
    const char *schema, *message;
  } cases[] = {
      {"namespace a; table T { x: int; }\nnamespace b; table T { y: int; }\n",
       "definitions a.T and b.T would both be exported as T from "
       "clash_generated.ts"},
      {"struct P { x: int; }\ntable PArgs { y: int; }\n",
       "definitions P and PArgs would both be exported as PArgs from "
       "clash_generated.ts"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.schema);
    TempDir dir;
    dir.Write("clash.qvs", c.schema);
    std::string out;
    EXPECT_EQ(1, RunQuarvelc(dir.path(), "--ts clash.qvs", &out));
    EXPECT_EQ("quarvelc: error: Unable to generate TypeScript for clash: " +
                  std::string(c.message) + "\n",
              out);
    EXPECT_FALSE(quarvel_test::PathExists(dir.File("clash_generated.ts")));
  }
}

bool HaveTypeScript() {
  return quarvel_test::HaveTool("node") && quarvel_test::HaveTool("tsc");
}

// Makes dir an ES-module package that depends on the runtime, compiled from
// ts/ with its declarations and resolved through its package.json, as users
// get it; the checks of tests/ts/ are copied in.
void SetUpPackage(const TempDir &dir) {
  const std::string runtime = dir.File("node_modules/quarvel-ts");
  std::string out;
  ASSERT_EQ(0, RunCommand("mkdir -p " + ShellQuote(runtime) + " && cp " +
                              ShellQuote(SourceDir() + "/ts/package.json") + " " +
                              ShellQuote(runtime) + " && tsc -p " +
                              ShellQuote(SourceDir() + "/ts") + " --outDir " +
                              ShellQuote(runtime + "/dist") + " && cp " +
                              ShellQuote(SourceDir()) + "/tests/ts/*.ts " +
                              ShellQuote(dir.path()),
                          &out))
      << out;
  dir.Write("package.json", "{\"type\": \"module\"}\n");
  dir.Write("tsconfig.json", R"({
  "compilerOptions": {
    "strict": true, "noUnusedLocals": true, "target": "ES2020",
    "lib": ["ES2020"], "module": "node16", "moduleResolution": "node16",
    "types": []
  },
  "include": ["*.ts"]
})");
}

void ExpectTypeChecks(const TempDir &dir, const std::string &flags) {
  std::string out;
  EXPECT_EQ(0, RunCommand("cd " + ShellQuote(dir.path()) + " && tsc -p . " + flags,
                          &out))
      << out;
}

// Every schema of the tests and the bundled example, with and without
// mutators.
TEST(TsGen, EverySchemaTypeChecksStrict) {
  if (!HaveTypeScript()) GTEST_SKIP() << "node or tsc not installed";
  for (const char *flags : {"", "--gen-mutable"}) {
    SCOPED_TRACE(flags);
    TempDir dir;
    SetUpPackage(dir);
    // The checks need the schemas of ChecksRunUnderNode alone.
    RunCommand("cd " + ShellQuote(dir.path()) + " && rm -f *_check.ts");
    std::string out;
    ASSERT_EQ(0, RunQuarvelc(dir.path(),
                             std::string("--ts ") + flags + " -I " +
                                 ShellQuote(SchemaDir()) + " " +
                                 ShellQuote(SchemaDir()) + "/*.qvs " +
                                 ShellQuote(SourceDir() + "/examples/inventory.qvs"),
                             &out))
        << out;
    ExpectTypeChecks(dir, "--noEmit");
  }
}

// The checks of tests/ts/, compiled together with the modules of the
// schemas they use and run one by one; each prints "ok".
TEST(TsGen, ChecksRunUnderNode) {
  if (!HaveTypeScript()) GTEST_SKIP() << "node or tsc not installed";
  TempDir dir;
  SetUpPackage(dir);
  const std::string includes = " -I " + ShellQuote(SchemaDir()) + " ";
  for (const std::string &args :
       {"--ts --gen-mutable -b " + Schema("jsphp_robot.qvs") + " " +
            Schema("jsphp_robot.json"),
        "--ts -b" + includes + Schema("ts_edge.qvs") + " " + Schema("ts_edge.json"),
        "--ts " + Schema("jsphp_nested.qvs"),
        "--ts -b " + Schema("keys.qvs") + " " +
            ShellQuote(SourceDir() + "/tests/keys/keys.json"),
        "--ts -b " + ShellQuote(SourceDir() + "/examples/inventory.qvs") + " " +
            ShellQuote(SourceDir() + "/examples/inventory.json")}) {
    std::string out;
    ASSERT_EQ(0, RunQuarvelc(dir.path(), args, &out)) << args << "\n" << out;
  }
  ExpectTypeChecks(dir, "");
  const char *runs[] = {
      "runtime_check.js",
      "robot_check.js jsphp_robot.rbt",
      "edge_check.js ts_edge.bin",
      "inventory_check.js inventory.inv",
      "key_check.js keys.bin",
      "damage_check.js robot jsphp_robot.rbt",
      "damage_check.js edge ts_edge.bin",
      "damage_check.js inventory inventory.inv",
  };
  for (const char *run : runs) {
    SCOPED_TRACE(run);
    quarvel_test::ExpectPrintsOk(dir.path(), std::string("timeout 120 node ") + run);
  }
}

// The runtime as npm packs it (its prepack step compiles it), installed
// into a project that compiles the example's module against it.
TEST(TsPackage, PacksAndInstallsWithNpm) {
  if (!HaveTypeScript() || !quarvel_test::HaveTool("npm")) {
    GTEST_SKIP() << "node, npm or tsc not installed";
  }
  TempDir dir;
  const std::string npm = "npm_config_cache=" + ShellQuote(dir.File("cache")) +
                          " npm --offline --no-audit --no-fund ";
  std::string out;
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(dir.path()) + " && cp -R " +
                              ShellQuote(SourceDir() + "/ts") +
                              " . && rm -rf ts/dist && cd ts && " + npm +
                              "pack --silent",
                          &out))
      << out;
  EXPECT_EQ("quarvel-ts-1.5.0.tgz\n", out);
  dir.Write("app/package.json", "{\"private\": true, \"type\": \"module\"}\n");
  dir.Write("app/use.ts", R"(import * as quarvel from 'quarvel-ts';
import { readFileSync } from 'fs';
import { Inventory } from './inventory_generated.js';

const bytes = new Uint8Array(readFileSync('inventory.inv'));
const inventory = Inventory.getRootAsInventory(new quarvel.ByteBuffer(bytes));
console.log(Inventory.verifyInventoryBuffer(bytes), inventory.warehouse(), inventory.itemsLength());
)");
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(dir.File("app")) + " && " + npm +
                              "install --silent ../ts/quarvel-ts-1.5.0.tgz && " +
                              ShellQuote(quarvel_test::QuarvelcPath()) + " --ts -b " +
                              ShellQuote(SourceDir() + "/examples/inventory.qvs") + " " +
                              ShellQuote(SourceDir() + "/examples/inventory.json") +
                              " && cp " + ShellQuote(SourceDir() + "/tests/ts/node.d.ts") +
                              " . && tsc --strict --target es2020 --lib es2020 --module node16 "
                              "use.ts inventory_generated.ts node.d.ts"
                              " && node use.js",
                          &out))
      << out;
  EXPECT_EQ("true North Dock 2\n", out);
}

}  // namespace
