// Tests of the Rust generator (`quarvelc --rust`) and the runtime crate in
// rust/: golden files and make rules; then, where cargo is installed, the
// crate's own tests and the generated code for the example and the rust_*
// schemas, built without warnings (clippy's too, where it is installed)
// and run by tests/rust/checks.rs against buffers written by `quarvelc -b`.
// Cargo works offline, with its home and target directory in the build
// directory, so nothing is written into the source tree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

using quarvel_test::ExpectGolden;
using quarvel_test::RunCommand;
using quarvel_test::RunQuarvelc;
using quarvel_test::Schema;
using quarvel_test::ShellQuote;
using quarvel_test::SourceDir;
using quarvel_test::TempDir;

std::string Example(const std::string &name) {
  return ShellQuote(SourceDir() + "/examples/" + name);
}

TEST(RustGen, GoldenFiles) {
  struct Case {
    std::string inputs;
    std::vector<std::string> files;
  } cases[] = {
      {Example("inventory.qvs"), {"inventory_generated.rs"}},
      // An included schema's definitions are referred to, not repeated.
      {Schema("rust_base.qvs") + " " + Schema("rust_all.qvs"),
       {"rust_base_generated.rs", "rust_all_generated.rs"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.inputs);
    TempDir dir;
    std::string out;
    ASSERT_EQ(0, RunQuarvelc(dir.path(), "--rust -o out/ " + c.inputs, &out))
        << out;
    for (const auto &file : c.files) {
      ExpectGolden(dir.Read("out/" + file), "rust/" + file);
    }
    ASSERT_EQ(0, RunCommand("cd " + ShellQuote(dir.path()) +
                                " && find out -type f | wc -l",
                            &out));
    EXPECT_EQ(std::to_string(c.files.size()) + "\n", out) << "files written";
  }
}

TEST(RustGen, MakeRuleNamesIncludes) {
  TempDir dir;
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "--rust -M -o out/ " +
                                           Schema("rust_all.qvs"),
                           &out))
      << out;
  // Where lines wrap depends on the length of the paths.
  for (size_t at; (at = out.find(" \\\n ")) != std::string::npos;) {
    out.replace(at, 4, " ");
  }
  const std::string schemas = SourceDir() + "/tests/schemas/";
  EXPECT_EQ("out/rust_all_generated.rs: " + schemas + "rust_all.qvs " +
                schemas + "rust_base.qvs\n",
            out);
  EXPECT_FALSE(quarvel_test::PathExists(dir.File("out")));
}

// Two definitions whose Rust types would share a name in one module are
// refused, as the code would not compile.
TEST(RustGen, ClashingTypeNamesAreRefused) {
  struct Case {
    const char *schema, *message;
  } cases[] = {
      {"namespace a.b;\ntable Quarvel { x: int; }\ntable QuarvelBuilder { y: int; }\n",
       "Quarvel and QuarvelBuilder would both be named QuarvelBuilder in module "
       "a::b of clash_generated.rs"},
      {"table T { x: int; }\nunion U { T }\ntable UView { y: int; }\n",
       "U and UView would both be named UView in clash_generated.rs"},
      {"table inner { x: int; }\nnamespace inner;\ntable A { x: int; }\n",
       "inner and namespace inner would both be named inner in clash_generated.rs"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.schema);
    TempDir dir;
    dir.Write("clash.qvs", c.schema);
    std::string out;
    EXPECT_EQ(1, RunQuarvelc(dir.path(), "--rust clash.qvs", &out));
    EXPECT_EQ("quarvelc: error: Unable to generate Rust for clash: " +
                  std::string(c.message) + "\n",
              out);
    EXPECT_FALSE(quarvel_test::PathExists(dir.File("clash_generated.rs")));
  }
}

// Cargo, offline, with its state in the build directory; empty when cargo
// is not installed.
std::string Cargo() {
  if (!quarvel_test::HaveTool("cargo")) return "";
  const std::string build = QUARVEL_BINARY_DIR;
  return "CARGO_HOME=" + ShellQuote(build + "/cargo-home") +
         " CARGO_TARGET_DIR=" + ShellQuote(build + "/rust-target") +
         " RUSTFLAGS='-D warnings' timeout 600 cargo";
}

bool HaveClippy(const std::string &cargo) {
  return RunCommand(cargo + " clippy --version") == 0;
}

// A crate "checks" in dir whose library holds the generated modules and
// whose program is tests/rust/checks.rs, with the runtime as a path
// dependency.
void WriteChecksCrate(const TempDir &dir) {
  dir.Write("Cargo.toml", "[package]\nname = \"checks\"\nversion = \"0.1.0\"\n"
                          "edition = \"2021\"\n\n[dependencies]\nquarvel = "
                          "{ path = \"" + SourceDir() + "/rust\" }\n");
  dir.Write("src/lib.rs",
            "pub mod inventory_generated;\npub mod rust_all_generated;\n"
            "pub mod rust_base_generated;\npub mod keys_generated;\n");
  dir.Write("src/main.rs",
            quarvel_test::ReadFile(SourceDir() + "/tests/rust/checks.rs"));
}

void RunIn(const TempDir &dir, const std::string &command) {
  std::string out;
  EXPECT_EQ(0, RunCommand("cd " + ShellQuote(dir.path()) + " && " + command,
                          &out))
      << command << "\n"
      << out;
}

TEST(RustGen, RuntimeCrateTests) {
  const std::string cargo = Cargo();
  if (cargo.empty()) GTEST_SKIP() << "cargo not installed";
  TempDir dir;
  WriteChecksCrate(dir);
  RunIn(dir, cargo + " test --offline -q -p quarvel");
  if (HaveClippy(cargo)) {
    RunIn(dir, cargo + " clippy --offline -q --all-targets -p quarvel");
  }
}

TEST(RustGen, GeneratedCodeBuildsAndReadsBuffers) {
  const std::string cargo = Cargo();
  if (cargo.empty()) GTEST_SKIP() << "cargo not installed";
  TempDir dir;
  WriteChecksCrate(dir);
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir.path(),
                           "--rust -b -o src/ " + Example("inventory.qvs") +
                               " " + Example("inventory.json") + " " +
                               Schema("rust_base.qvs") + " " +
                               Schema("rust_all.qvs") + " " +
                               Schema("rust_all.json") + " " +
                               Schema("keys.qvs") + " " +
                               ShellQuote(SourceDir() + "/tests/keys/keys.json"),
                           &out))
      << out;
  if (HaveClippy(cargo)) {
    RunIn(dir, cargo + " clippy --offline -q --all-targets -p checks");
  }
  quarvel_test::ExpectPrintsOk(
      dir.path(), cargo + " run --offline -q -p checks -- src/inventory.inv "
                          "src/rust_all.crt src/keys.bin 2>&1");
}

}  // namespace
