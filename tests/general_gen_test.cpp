// Tests of the Java and C# generator (src/idl_gen_general.cpp) and of the
// runtimes in java/ and csharp/: the generated text of every construct
// against tests/golden/{java,csharp}/, the make rule, and the generated code
// compiled with javac and mcs and run on buffers that quarvelc -b wrote
// (tests/general/GeneralTest.java and GeneralTest.cs).

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quarvel/code_generators.h"
#include "quarvel/idl.h"
#include "generators.h"
#include "test_util.h"

namespace {

using quarvel_test::ExpectGolden;
using quarvel_test::HaveTool;
using quarvel_test::RunCommand;
using quarvel_test::RunQuarvelc;
using quarvel_test::Schema;
using quarvel_test::ShellQuote;
using quarvel_test::SourceDir;
using quarvel_test::TempDir;

// Every regular file under root, as paths relative to it, sorted.
void ListFiles(const std::string &root, const std::string &rel,
               std::vector<std::string> *files) {
  DIR *dir = opendir((root + "/" + rel).c_str());
  if (!dir) return;
  while (struct dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = rel.empty() ? name : rel + "/" + name;
    if (entry->d_type == DT_DIR) {
      ListFiles(root, path, files);
    } else {
      files->push_back(path);
    }
  }
  closedir(dir);
  std::sort(files->begin(), files->end());
}

std::vector<std::string> ListFiles(const std::string &root) {
  std::vector<std::string> files;
  ListFiles(root, "", &files);
  return files;
}

struct GoldenCase {
  const char *schema;
  const char *flags;
  const char *golden_dir;  // under tests/golden/
};

// general_monster.qvs: namespaces, enums with gaps and bit flags, a union,
// nested structs, deprecated, required and key fields, a nested root, every
// scalar type and documentation comments; general_misc.qvs: the empty
// namespace, references across namespaces, original_order, csharp_partial,
// sparse enums, a struct vector, a root type without identifier.
const GoldenCase kGoldenCases[] = {
    {"general_monster.qvs", "-j --gen-mutable", "java/monster"},
    {"general_monster.qvs", "-n --gen-mutable", "csharp/monster"},
    {"general_misc.qvs", "-j", "java/misc"},
    {"general_misc.qvs", "-n", "csharp/misc"},
    {"general_misc.qvs", "-j --gen-onefile", "java/onefile"},
    {"general_misc.qvs", "-n --gen-onefile", "csharp/onefile"},
};

TEST(GeneralGenTest, GeneratedTextMatchesGolden) {
  for (const auto &c : kGoldenCases) {
    SCOPED_TRACE(std::string(c.schema) + " " + c.flags);
    TempDir dir;
    std::string output;
    ASSERT_EQ(0, RunQuarvelc(dir.path(), std::string(c.flags) + " -o out/ " +
                                             Schema(c.schema),
                             &output))
        << output;
    auto files = ListFiles(dir.File("out"));
    if (!getenv("QUARVEL_UPDATE_GOLDEN")) {
      EXPECT_EQ(ListFiles(SourceDir() + "/tests/golden/" + c.golden_dir), files);
    }
    for (const auto &file : files) {
      ExpectGolden(dir.Read("out/" + file), std::string(c.golden_dir) + "/" + file);
    }
  }
}

TEST(GeneralGenTest, IncludedDefinitionsWriteNoFiles) {
  TempDir dir;
  dir.Write("base.qvs", "namespace a;\nenum E : byte { A }\ntable T { e: E; }\n");
  dir.Write("only_includes.qvs", "include \"base.qvs\";\n");
  std::string output;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "-j -n -o out/ only_includes.qvs", &output))
      << output;
  EXPECT_EQ(std::vector<std::string>(), ListFiles(dir.File("out")));
}

TEST(GeneralGenTest, UnwritableOutputFails) {
  TempDir dir;
  dir.Write("s.qvs", "table T { a: int; }\n");
  dir.Write("blocker", "a file where the output directory should be");
  std::string output;
  EXPECT_EQ(1, RunQuarvelc(dir.path(), "-j -o blocker/ s.qvs", &output)) << output;
}

// Only the schema's own definitions get files (an included schema's are its
// own run's), enums first, in declaration order, under their namespaces.
TEST(GeneralGenTest, FilesOfTheSchemasOwnDefinitions) {
  TempDir dir;
  dir.Write("inc.qvs", "namespace b;\ntable Z {}\n");
  dir.Write("main.qvs",
            "include \"inc.qvs\";\nnamespace a;\nenum E : byte { A }\n"
            "table X {}\ntable Y {}\n");
  std::string source = dir.Read("main.qvs");
  std::string main_path = dir.File("main.qvs");
  const char *include_paths[] = {dir.path().c_str(), nullptr};
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse(source.c_str(), include_paths, main_path.c_str()))
      << parser.error_;
  const struct {
    decltype(&quarvel::GenerateJava) generate;
    const char *extension;
  } kRows[] = {{quarvel::GenerateJava, ".java"},
               {quarvel::GenerateCSharp, ".cs"}};
  for (const auto &row : kRows) {
    SCOPED_TRACE(row.extension);
    quarvel::GeneratedFiles files;
    std::string error;
    ASSERT_TRUE(row.generate(parser, "main", &files, &error)) << error;
    std::string paths;
    for (const auto &file : files) paths += file.path + " ";
    const std::string ext = row.extension;
    EXPECT_EQ("a/E" + ext + " a/X" + ext + " a/Y" + ext + " ", paths);
  }
}

// --gen-onefile output compiles: Java's one public class per file holds the
// definitions as member classes; C# writes a namespace block per namespace.
// general_misc.qvs spans the empty namespace and two others,
// general_monster.qvs has one. The Java class is named after the file
// unless that name cannot be its public class: no identifier, reserved, or
// the name of a definition in it.
TEST(GeneralGenTest, OneFileOutputCompiles) {
  const bool java = HaveTool("javac"), csharp = HaveTool("mcs");
  if (!java && !csharp) GTEST_SKIP() << "no javac or mcs";
  TempDir dir;
  std::string output;
  for (const char *schema : {"general_misc.qvs", "general_monster.qvs"}) {
    ASSERT_EQ(0, RunQuarvelc(dir.path(),
                             "-j -n --gen-onefile --gen-mutable -o one/ " +
                                 Schema(schema),
                             &output))
        << output;
  }
  const struct {
    const char *file;
    const char *outer_class;
  } kNames[] = {{"Monster", "final class Monster_ {"},
                {"my-schema", "final class my_schema_ {"},
                {"enum", "final class enum_ {"}};
  for (const auto &name : kNames) {
    const std::string file = name.file;
    dir.Write("names/" + file + ".qvs", "namespace N." + file.substr(0, 1) +
                                            ";\ntable Monster { a: int; }\n");
    ASSERT_EQ(0, RunQuarvelc(dir.path(), "-j -n --gen-onefile -o one/ names/" +
                                             ShellQuote(file + ".qvs"),
                             &output))
        << output;
    EXPECT_NE(std::string::npos, dir.Read("one/" + file + ".java").find(
                                     std::string("\n") + name.outer_class + "\n"))
        << file;
  }
  const std::string cd = "cd " + ShellQuote(dir.path()) + " && ";
  if (java) {
    EXPECT_EQ(0, RunCommand(cd + "javac -Xlint:all -Werror -d classes " +
                                ShellQuote(SourceDir()) +
                                "/java/io/quarvel/*.java one/*.java",
                            &output))
        << output;
  }
  if (csharp) {
    EXPECT_EQ(0, RunCommand(cd + "mcs -warn:4 -warnaserror+ -target:library "
                                 "-out:one.dll " +
                                ShellQuote(SourceDir()) + "/csharp/*.cs one/*.cs",
                            &output))
        << output;
  }
}

// Mutators whose field is named like what their body uses (the local o,
// the index j, Java's members bb and bb_pos) compile: the schemas of other
// generators' name clashes, built with --gen-mutable.
TEST(GeneralGenTest, MutatorsOfClashingNamesCompile) {
  const bool java = HaveTool("javac"), csharp = HaveTool("mcs");
  if (!java && !csharp) GTEST_SKIP() << "no javac or mcs";
  TempDir dir;
  dir.Write("clash.qvs", "namespace Clash;\n"
                         "table T { o: int; j: [short]; bb: short; bb_pos: "
                         "long; }\nstruct S { o: int; bb: short; }\n");
  std::string output;
  ASSERT_EQ(0, RunQuarvelc(dir.path(),
                           "-j -n --gen-mutable -o gen/ clash.qvs " +
                               Schema("objapi_clash.qvs"),
                           &output))
      << output;
  const std::string cd = "cd " + ShellQuote(dir.path()) + " && ";
  if (java) {
    EXPECT_EQ(0, RunCommand(cd + "javac -Xlint:all -Werror -d classes " +
                                ShellQuote(SourceDir()) +
                                "/java/io/quarvel/*.java $(find gen -name "
                                "'*.java')",
                            &output))
        << output;
  }
  if (csharp) {
    EXPECT_EQ(0, RunCommand(cd + "mcs -warn:4 -warnaserror+ -target:library "
                                 "-out:gen.dll " +
                                ShellQuote(SourceDir()) +
                                "/csharp/*.cs $(find gen -name '*.cs')",
                            &output))
        << output;
  }
}

// Generates the example's classes (and those of general_misc.qvs, so that
// they are compiled too) and the two buffers that the test programs compare
// their own builds with: inner.bin, and monster.bin, which nests inner.bin.
void PrepareRuntimeTest(const TempDir &dir) {
  std::string output;
  ASSERT_EQ(0, RunQuarvelc(dir.path(),
                           "-j -n --gen-mutable -o gen/ " +
                               Schema("general_monster.qvs"),
                           &output))
      << output;
  ASSERT_EQ(0, RunQuarvelc(dir.path(),
                           "-j -n -o gen/ " + Schema("general_misc.qvs"), &output))
      << output;
  std::string general = SourceDir() + "/tests/general/";
  ASSERT_EQ(0, RunQuarvelc(dir.path(),
                           "-b " + Schema("general_monster.qvs") + " " +
                               ShellQuote(general + "inner.json"),
                           &output))
      << output;
  std::string inner = dir.Read("inner.bin");
  ASSERT_FALSE(inner.empty());
  std::string bytes;
  for (unsigned char c : inner) {
    bytes += (bytes.empty() ? "" : ", ") + std::to_string(c);
  }
  std::string json = quarvel_test::ReadFile(general + "monster.json");
  json.replace(json.find("@CHILD@"), 7, bytes);
  dir.Write("monster.json", json);
  ASSERT_EQ(0, RunQuarvelc(dir.path(),
                           "-b " + Schema("general_monster.qvs") + " monster.json",
                           &output))
      << output;
}

std::string Sources(const TempDir &dir, const std::string &extension) {
  return "$(find " + ShellQuote(dir.File("gen")) + " -name '*" + extension +
         "')";
}

TEST(GeneralRuntimeTest, JavaBuildsReadsAndMutatesBuffers) {
  if (!HaveTool("javac") || !HaveTool("java")) GTEST_SKIP() << "no javac/java";
  TempDir dir;
  PrepareRuntimeTest(dir);
  if (HasFatalFailure()) return;
  std::string output;
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(dir.path()) +
                              " && javac -Xlint:all -Werror -d classes " +
                              ShellQuote(SourceDir()) + "/java/io/quarvel/*.java " +
                              Sources(dir, ".java") + " " +
                              ShellQuote(SourceDir() + "/tests/general/GeneralTest.java"),
                          &output))
      << output;
  EXPECT_EQ(0, RunCommand("cd " + ShellQuote(dir.path()) +
                              " && timeout 120 java -cp classes GeneralTest "
                              "monster.bin inner.bin",
                          &output))
      << output;
  EXPECT_EQ("java ok\n", output);
}

TEST(GeneralRuntimeTest, CSharpBuildsReadsAndMutatesBuffers) {
  if (!HaveTool("mcs") || !HaveTool("mono")) GTEST_SKIP() << "no mcs/mono";
  TempDir dir;
  PrepareRuntimeTest(dir);
  if (HasFatalFailure()) return;
  std::string output;
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(dir.path()) +
                              " && mcs -warn:4 -warnaserror+ -out:test.exe " +
                              ShellQuote(SourceDir()) + "/csharp/*.cs " +
                              Sources(dir, ".cs") + " " +
                              ShellQuote(SourceDir() + "/tests/general/GeneralTest.cs"),
                          &output))
      << output;
  EXPECT_EQ(0, RunCommand("cd " + ShellQuote(dir.path()) +
                              " && timeout 120 mono test.exe monster.bin inner.bin",
                          &output))
      << output;
  EXPECT_EQ("csharp ok\n", output);
}

}  // namespace
