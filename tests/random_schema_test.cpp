// Random valid schemas, compiled in every generated language: several
// namespaces (one schema of each batch also uses the empty namespace), an
// included file, every field type, unions, keys, nested roots, and names
// drawn from the reserved words of every target language. Each batch is
// generated once per language and checked with one compile per language:
// g++ and clang++ (-Wall -Wextra -Werror), javac (-Xlint:all -Werror), mcs
// (-warnaserror+), go vet, python3 imports, node --check plus require, and
// php -l plus loading every class.
//
// QUARVEL_RANDOM_SCHEMAS=N runs N schemas instead of the default, and
// QUARVEL_RANDOM_SEED=S starts from another seed; a failure prints the seed
// and the schemas of its batch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "random_schema_gen.h"
#include "test_util.h"

namespace quarvel_test {
namespace {

// ---- Running the languages over one batch ----

uint32_t Seed() {
  const char *s = getenv("QUARVEL_RANDOM_SEED");
  return s ? static_cast<uint32_t>(strtoul(s, nullptr, 10)) : 20261225u;
}

int SchemaCount() {
  const char *s = getenv("QUARVEL_RANDOM_SCHEMAS");
  return s ? atoi(s) : 180;
}

std::string GoEnv() {
  std::string bin = QUARVEL_BINARY_DIR;
  return "GOCACHE=" + ShellQuote(bin + "/go-cache") +
         " GOPATH=" + ShellQuote(bin + "/go-path") +
         " GOFLAGS= GOPROXY=off GOTOOLCHAIN=local GO111MODULE=on ";
}

struct Batch {
  TempDir dir;
  std::vector<SchemaGen> schemas;
  std::string Schemas() const {
    std::string all;
    for (const auto &s : schemas) {
      all += "==== " + s.include_name + ".qvs\n" + s.include_text + "==== " +
             s.main_name + ".qvs\n" + s.main_text;
    }
    return all;
  }
};

// Runs quarvelc with `flags` over every schema of the batch into out/<lang>.
bool GenerateAll(const Batch &b, const std::string &lang,
                 const std::string &flags, std::string *output) {
  for (const auto &s : b.schemas) {
    const std::string args = flags + " -I s -o out/" + lang + "/ s/" +
                             s.include_name + ".qvs s/" + s.main_name + ".qvs";
    if (RunQuarvelc(b.dir.path(), args, output) != 0) {
      *output = "quarvelc " + args + "\n" + *output;
      return false;
    }
  }
  return true;
}

std::string In(const Batch &b, const std::string &lang) {
  return "cd " + ShellQuote(b.dir.File("out/" + lang)) + " && ";
}

void CheckCpp(const Batch &b, int batch_no) {
  if (!HaveTool("g++") || !HaveTool("clang++")) return;
  std::string out;
  const std::string flags = batch_no % 2 ? "-c --gen-object-api --gen-mutable --gen-name-strings"
                                        : "-c --scoped-enums --gen-object-api";
  ASSERT_TRUE(GenerateAll(b, "cpp", flags, &out)) << out;
  std::string main = "int main() { return 0; }\n";
  for (const auto &s : b.schemas) {
    main = "#include \"" + s.main_name + "_generated.h\"\n" + main;
  }
  b.dir.Write("out/cpp/all.cpp", main);
  const std::string inc = " -I " + ShellQuote(SourceDir() + "/include");
  for (const char *cc : {"g++ -std=c++11", "clang++ -std=c++20"}) {
    EXPECT_EQ(0, RunCommand(In(b, "cpp") + cc + " -Wall -Wextra -Werror -fsyntax-only" +
                                inc + " all.cpp", &out))
        << cc << "\n" << out;
  }
}

void CheckJava(const Batch &b) {
  if (!HaveTool("javac")) return;
  std::string out;
  ASSERT_TRUE(GenerateAll(b, "java", "-j", &out)) << out;
  EXPECT_EQ(0, RunCommand(In(b, "java") + "javac -Xlint:all -Werror -d classes " +
                              ShellQuote(SourceDir()) + "/java/io/quarvel/*.java "
                              "$(find . -name '*.java')", &out))
      << out;
}

void CheckCSharp(const Batch &b) {
  if (!HaveTool("mcs")) return;
  std::string out;
  ASSERT_TRUE(GenerateAll(b, "cs", "-n", &out)) << out;
  EXPECT_EQ(0, RunCommand(In(b, "cs") + "mcs -warn:4 -warnaserror+ -target:library "
                              "-out:all.dll " + ShellQuote(SourceDir()) +
                              "/csharp/*.cs $(find . -name '*.cs')", &out))
      << out;
}

// Namespace A.B lives in A/B and is imported as "A/B": each top directory
// is a module of the workspace, next to the runtime's.
void CheckGo(const Batch &b) {
  if (!HaveTool("go")) return;
  std::string out;
  ASSERT_TRUE(GenerateAll(b, "go", "-g", &out)) << out;
  RunCommand(In(b, "go") + "for d in */; do d=${d%/}; "
             "printf 'module %s\\n\\ngo 1.18\\n' \"$d\" > \"$d/go.mod\"; done; "
             "printf 'module root\\n\\ngo 1.18\\n' > go.mod; "
             "{ echo 'go 1.18'; echo 'use ('; echo ' .'; echo ' " +
             SourceDir() + "/go'; for d in */; do echo \" ./${d%/}\"; done; "
             "echo ')'; } > go.work");
  EXPECT_EQ(0, RunCommand(In(b, "go") + GoEnv() +
                              "go vet ./... $(for d in */; do printf '%s/... ' \"${d%/}\"; done)",
                          &out))
      << out;
}

void CheckPython(const Batch &b) {
  if (!HaveTool("python3")) return;
  std::string out;
  ASSERT_TRUE(GenerateAll(b, "py", "-p", &out)) << out;
  b.dir.Write("out/py/load.py",
              "import importlib, os, sys\n"
              "for root, _, files in sorted(os.walk('.')):\n"
              "    for f in sorted(files):\n"
              "        if f.endswith('.py') and f not in ('load.py', '__init__.py'):\n"
              "            path = os.path.join(root, f)[2:-3]\n"
              "            importlib.import_module(path.replace('/', '.'))\n"
              "print('ok')\n");
  EXPECT_EQ(0, RunCommand(In(b, "py") + "PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=" +
                              ShellQuote(SourceDir() + "/python") + ":. python3 load.py",
                          &out))
      << out;
}

void CheckJs(const Batch &b) {
  if (!HaveTool("node")) return;
  std::string out;
  ASSERT_TRUE(GenerateAll(b, "js", "-s", &out)) << out;
  std::string load = "global.quarvel = require(process.argv[2]).quarvel;\n";
  for (const auto &s : b.schemas) {
    for (const auto &name : {s.include_name, s.main_name}) {
      load += "require('./" + name + "_generated.js');\n";
    }
  }
  b.dir.Write("out/js/load.js", load);
  EXPECT_EQ(0, RunCommand(In(b, "js") + "for f in *_generated.js; do node --check \"$f\" || exit 1; done"
                              " && node load.js " + ShellQuote(SourceDir() + "/js/quarvel.js"),
                          &out))
      << out;
}

void CheckPhp(const Batch &b) {
  if (!HaveTool("php")) return;
  std::string out;
  ASSERT_TRUE(GenerateAll(b, "php", "--php", &out)) << out;
  b.dir.Write("out/php/load.php",
              "<?php\nrequire '" + SourceDir() + "/php/autoload.php';\n"
              "$it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator('.'));\n"
              "$files = [];\n"
              "foreach ($it as $f) { if (substr($f, -4) === '.php' && basename($f) !== 'load.php') $files[] = (string)$f; }\n"
              "sort($files);\n"
              "foreach ($files as $f) { require_once $f; }\n"
              "echo \"ok\\n\";\n");
  EXPECT_EQ(0, RunCommand(In(b, "php") +
                              "for f in $(find . -name '*.php' ! -name load.php | head -20); do "
                              "php -l \"$f\" >/dev/null || exit 1; done && php load.php",
                          &out))
      << out;
}

void RunBatch(uint32_t seed, int first, int count) {
  Batch b;
  for (int i = 0; i < count; i++) {
    b.schemas.emplace_back(seed + static_cast<uint32_t>(first + i), first + i, i == 0);
    auto &s = b.schemas.back();
    s.Generate();
    b.dir.Write("s/" + s.include_name + ".qvs", s.include_text);
    b.dir.Write("s/" + s.main_name + ".qvs", s.main_text);
  }
  SCOPED_TRACE("seed " + std::to_string(seed) + ", schemas " + std::to_string(first) +
               ".." + std::to_string(first + count - 1) + ":\n" + b.Schemas());
  CheckCpp(b, first / count);
  CheckJava(b);
  CheckCSharp(b);
  CheckGo(b);
  CheckPython(b);
  CheckJs(b);
  CheckPhp(b);
}

// Batches run as tests of their own, so that ctest spreads them over the
// cores.
const int kBatches = 9;

class RandomSchemaTest : public ::testing::TestWithParam<int> {};

TEST_P(RandomSchemaTest, EveryLanguageCompilesTheBatch) {
  const int per_batch = (SchemaCount() + kBatches - 1) / kBatches;
  const int first = GetParam() * per_batch;
  const int count = std::min(per_batch, SchemaCount() - first);
  if (count <= 0) GTEST_SKIP() << "no schema left for this batch";
  RunBatch(Seed(), first, count);
}

INSTANTIATE_TEST_SUITE_P(Batches, RandomSchemaTest,
                         ::testing::Range(0, kBatches));

}  // namespace
}  // namespace quarvel_test
