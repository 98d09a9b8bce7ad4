// The installed C++ package as a user project sees it: quarvel_generate_cpp
// generates headers at build time (those of included schemas too), the
// program builds against them, and a change to either schema regenerates
// them; pkg-config finds the headers, and quarvel::reflection links.

#include <string>

#include "test_util.h"

namespace {

using quarvel_test::HaveTool;
using quarvel_test::RunCommand;
using quarvel_test::RunQuarvelc;
using quarvel_test::ShellQuote;
using quarvel_test::TempDir;

// {FLAGS}: quarvelc flags of the generate step.
const char kProject[] = R"(cmake_minimum_required(VERSION 3.16)
project(outside CXX)
find_package(quarvel REQUIRED)
add_executable(app main.cpp)
target_link_libraries(app PRIVATE quarvel::quarvel)
quarvel_generate_cpp(app SCHEMAS schemas/app.qvs
                     INCLUDE_DIRS schemas/common FLAGS --gen-mutable {FLAGS})
)";

// Seven is the length of "{FLAGS}", which occurs once in kProject. With "--gen-all" the line ends
// "FLAGS --gen-mutable --gen-all)"; empty flags leave just --gen-mutable. If the marker were gone
// from the template, find would give npos and replace would throw std::out_of_range.
std::string ProjectWithFlags(const std::string &flags) {
  std::string project = kProject;
  return project.replace(project.find("{FLAGS}"), 7, flags);
}

// Includes app_generated.h alone although it calls CreateBase too, so Base must be reachable
// through that header, whether generated into it or included by it. The exit status carries the
// verifier's result, so running the program is the check.
const char kMain[] = R"(#include "app_generated.h"
int main() {
  quarvel::QuarvelBuilder qvb;
  auto base = CreateBase(qvb, 7);
  qvb.Finish(CreateApp(qvb, base));
  quarvel::Verifier v(qvb.GetBufferPointer(), qvb.GetSize());
  return v.VerifyBuffer<App>(nullptr) ? 0 : 1;
}
)";

// One combination of CMake generator and quarvelc flags. flags is spliced into the project text
// and may be empty but not null, since the suite's name function dereferences it. base_header is
// relative to build/quarvel_generated.
struct PackageCase {
  const char *generator;
  const char *flags;
  const char *base_header;  // where Base is defined
};

class CppCMakePackage : public ::testing::TestWithParam<PackageCase> {};

// Installs the package once per run into a shared prefix.
const std::string &InstalledPrefix(std::string *error) {
  // Both statics last until the process ends, so tests share one prefix and must not change what
  // is in it. The flag is set only when the install exits with zero, so after a failure the next
  // caller tries again. error is written only by a call that runs the command.
  static TempDir prefix;
  static bool installed = false;
  if (!installed) {
    // Runs the install rules of the existing build tree and compiles nothing, so that tree has to
    // be built before these tests run.
    std::string cmd = "cmake --install " +
                      ShellQuote(QUARVEL_BINARY_DIR) + " --prefix " +
                      ShellQuote(prefix.path());
    installed = RunCommand(cmd, error) == 0;
  }
  return prefix.path();
}

TEST_P(CppCMakePackage, RegeneratesWhenEitherSchemaChanges) {
  // Held as a std::string so that the comparison with "Ninja" looks at the text, not at pointers.
  const std::string generator = GetParam().generator;
  if (generator == "Ninja" && !HaveTool("ninja")) GTEST_SKIP();
  std::string out;
  const std::string prefix = InstalledPrefix(&out);
  ASSERT_FALSE(prefix.empty()) << out;
  TempDir dir;
  dir.Write("CMakeLists.txt", ProjectWithFlags(GetParam().flags));
  dir.Write("main.cpp", kMain);
  dir.Write("schemas/common/base.qvs", "table Base { x: int; }\n");
  // Names base.qvs without its directory, so the include resolves only through INCLUDE_DIRS
  // schemas/common in the project.
  dir.Write("schemas/app.qvs",
            "include \"base.qvs\";\ntable App { base: Base; }\n");
  const std::string build = ShellQuote(dir.File("build"));
  std::string configure = "cmake -S " + ShellQuote(dir.path()) + " -B " +
                          build + " -G " + ShellQuote(generator) +
                          " -DCMAKE_PREFIX_PATH=" + ShellQuote(prefix);
  ASSERT_EQ(0, RunCommand(configure, &out)) << out;
  ASSERT_EQ(0, RunCommand("cmake --build " + build, &out)) << out;
  ASSERT_EQ(0, RunCommand(ShellQuote(dir.File("build/app")), &out)) << out;
  // With --gen-all this is the same file as app_header, because Base is then generated into the
  // including schema's header.
  const std::string base_header =
      std::string("build/quarvel_generated/") + GetParam().base_header;
  const std::string app_header = "build/quarvel_generated/app_generated.h";
  // Extra has to be absent before the edit; otherwise finding it afterwards would prove nothing
  // about regeneration.
  EXPECT_EQ(std::string::npos, dir.Read(base_header).find("struct Extra"));

  // Build tools compare modification times. On a file system with one-second timestamps, an edit
  // made right after the build could look no newer than the generated header, and the step would
  // be skipped.
  RunCommand("sleep 1");
  // Changes the included schema alone. app.qvs, the one listed under SCHEMAS, stays untouched, so
  // the rebuild depends on the build knowing about the include.
  dir.Write("schemas/common/base.qvs",
            "table Base { x: int; }\ntable Extra { y: int; }\n");
  // The test doesn't configure again: a plain build has to notice the changed schema.
  ASSERT_EQ(0, RunCommand("cmake --build " + build, &out)) << out;
  EXPECT_NE(std::string::npos, dir.Read(base_header).find("struct Extra"));

  RunCommand("sleep 1");
  // Now the listed schema changes. More belongs to app.qvs itself, so it appears in app_header
  // with or without --gen-all.
  dir.Write("schemas/app.qvs", "include \"base.qvs\";\n"
                               "table App { base: Base; }\ntable More {}\n");
  ASSERT_EQ(0, RunCommand("cmake --build " + build, &out)) << out;
  EXPECT_NE(std::string::npos, dir.Read(app_header).find("struct More"));
  ASSERT_EQ(0, RunCommand(ShellQuote(dir.File("build/app")), &out)) << out;
}

// Without --gen-all the included schema gets a header of its own, which
// the listed schema's header includes.
INSTANTIATE_TEST_SUITE_P(
    Generators, CppCMakePackage,
    ::testing::Values(
        PackageCase{"Unix Makefiles", "--gen-all", "app_generated.h"},
        PackageCase{"Ninja", "--gen-all", "app_generated.h"},
        PackageCase{"Unix Makefiles", "", "base_generated.h"},
        PackageCase{"Ninja", "", "base_generated.h"}),
    [](const ::testing::TestParamInfo<PackageCase> &info) {
      // Test names can't hold spaces, so the generator is cut at the first one: "Unix Makefiles"
      // becomes "Unix". For "Ninja" find gives npos and substr keeps the whole word. An empty
      // flags string selects the second suffix, as in "Ninja_Includes".
      std::string name = info.param.generator;
      name = name.substr(0, name.find(' '));
      return name + (*info.param.flags ? "_GenAll" : "_Includes");
    });

// A program compiled with the flags pkg-config gives for the installed
// prefix reads a buffer through a generated header.
TEST(CppInstalledPrefix, PkgConfigGivesTheHeaders) {
  if (!HaveTool("pkg-config")) GTEST_SKIP() << "pkg-config is not installed";
  std::string out;
  const std::string prefix = InstalledPrefix(&out);
  ASSERT_FALSE(prefix.empty()) << out;
  TempDir dir;
  dir.Write("schemas/common/base.qvs", "table Base { x: int; }\n");
  dir.Write("schemas/app.qvs",
            "include \"base.qvs\";\ntable App { base: Base; }\n");
  dir.Write("main.cpp", kMain);
  // Without -o the header lands in the test directory, next to the main.cpp that includes it.
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "-c --gen-all -I schemas/common "
                                       "schemas/app.qvs", &out)) << out;
  // Left outside ShellQuote so that the shell runs pkg-config when the compile command executes
  // and splits its output into separate flags.
  const std::string cflags = "$(PKG_CONFIG_PATH=" +
                             ShellQuote(prefix + "/lib/pkgconfig") +
                             " pkg-config --cflags quarvel)";
  // QUARVEL_CXX must be a string literal, as it is joined to the next one by adjacency. Chaining
  // with && makes one status cover both the compile and the run.
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(dir.path()) + " && " +
                              QUARVEL_CXX " -std=c++11 " + cflags +
                              " main.cpp -o app && ./app", &out))
      << out;
}

// The schema model and the reflection runtime (idl.h, reflection.h) link
// through quarvel::reflection: a schema parsed, its binary schema built,
// JSON data read and its fields found by name.
const char kReflectionUse[] = R"(#include <iostream>
#include "quarvel/idl.h"
#include "quarvel/reflection.h"

int main() {
  const char *schema = "table Item { name: string; count: int; } root_type Item;";
  quarvel::Parser model;
  model.Parse(schema);
  quarvel::WriteBinarySchema(&model);  // the binary schema, in model.builder_
  auto *item = reflection::GetSchema(model.builder_.GetBufferPointer())->root_table();
  quarvel::Parser data;
  data.Parse(schema);
  data.Parse("{ name: \"bolt\", count: 12 }");
  auto &root = *quarvel::GetAnyRoot(data.builder_.GetBufferPointer());
  std::cout << quarvel::GetAnyFieldS(root, *item->fields()->LookupByKey("name"), nullptr)
            << " " << quarvel::GetFieldI<int32_t>(root, *item->fields()->LookupByKey("count"))
            << "\n";
}
)";

// Builds kReflectionUse as an outside project and compares its output. The expected "bolt 12" is
// the JSON's name and count, each looked up by name in the binary schema.
TEST(CppInstalledPrefix, ReflectionLibraryLinks) {
  std::string out;
  const std::string prefix = InstalledPrefix(&out);
  ASSERT_FALSE(prefix.empty()) << out;
  TempDir dir;
  dir.Write("CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.16)
project(outside CXX)
find_package(quarvel 1.5 REQUIRED COMPONENTS runtime reflection compiler)
add_executable(use use.cpp)
target_link_libraries(use PRIVATE quarvel::reflection)
)");
  dir.Write("use.cpp", kReflectionUse);
  const std::string build = ShellQuote(dir.File("build"));
  ASSERT_EQ(0, RunCommand("cmake -S " + ShellQuote(dir.path()) + " -B " +
                              build + " -DCMAKE_PREFIX_PATH=" +
                              ShellQuote(prefix) + " && cmake --build " + build,
                          &out))
      << out;
  ASSERT_EQ(0, RunCommand(ShellQuote(dir.File("build/use")), &out)) << out;
  EXPECT_EQ("bolt 12\n", out);
}

// The installed headers are exactly the tree's public ones, each compiles on
// its own, and the runtime component alone is a usable header-only package:
// no reflection headers, and find_package(quarvel) still works, but not when
// it requires the reflection component, which it names.
TEST(CppInstalledPrefix, HeadersGoWithTheirLibraries) {
  std::string out;
  const std::string prefix = InstalledPrefix(&out);
  ASSERT_FALSE(prefix.empty()) << out;
  const std::string list = "cd " + ShellQuote(prefix + "/include/quarvel") +
                           " && ls | sort";
  // Both listings come from the same command form, so one string comparison catches a missing
  // header as well as an extra one.
  std::string installed, tree;
  ASSERT_EQ(0, RunCommand(list, &installed)) << installed;
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(quarvel_test::SourceDir() +
                                             "/include/quarvel") +
                              " && ls | sort",
                          &tree))
      << tree;
  EXPECT_EQ(tree, installed);
  // Each header becomes a one-line program on standard input, which needs -x c++ because there is
  // no file extension to go by. Without "|| exit 1" the loop would return just the last header's
  // status and hide earlier failures.
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(prefix + "/include") +
                              " && for h in quarvel/*.h; do echo \"#include \\\"$h\\\"\" | " +
                              QUARVEL_CXX " -std=c++17 -fsyntax-only -I. -x c++ - || exit 1; done",
                          &out))
      << out;

  // Needs a prefix of its own: the shared one holds the full install, so the absence checks below
  // would fail there.
  TempDir runtime;
  ASSERT_EQ(0, RunCommand("cmake --install " + ShellQuote(QUARVEL_BINARY_DIR) +
                              " --component runtime --prefix " +
                              ShellQuote(runtime.path()),
                          &out))
      << out;
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(runtime.path()) +
                              " && find . -type f | sort",
                          &out));
  // Shows that the component installed something; the absence checks that follow would also pass
  // on an empty listing.
  EXPECT_NE(std::string::npos, out.find("./include/quarvel/quarvel.h\n"));
  EXPECT_EQ(std::string::npos, out.find("idl.h")) << out;
  // The newline ties the match to the end of a file name, so this finds static libraries and not
  // names that merely contain ".a".
  EXPECT_EQ(std::string::npos, out.find(".a\n")) << out;
  EXPECT_EQ(std::string::npos, out.find("/bin/")) << out;
  TempDir dir;
  dir.Write("CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.16)
project(outside CXX)
find_package(quarvel REQUIRED)
add_executable(use use.cpp)
target_link_libraries(use PRIVATE quarvel::quarvel)
)");
  dir.Write("use.cpp", "#include \"quarvel/quarvel.h\"\n"
                       "int main() { quarvel::QuarvelBuilder qvb; "
                       "qvb.Finish(qvb.CreateString(\"x\")); "
                       "return qvb.GetSize() > 0 ? 0 : 1; }\n");
  const std::string build = ShellQuote(dir.File("build"));
  ASSERT_EQ(0, RunCommand("cmake -S " + ShellQuote(dir.path()) + " -B " +
                              build + " -DCMAKE_PREFIX_PATH=" +
                              ShellQuote(runtime.path()) +
                              " && cmake --build " + build + " && " +
                              ShellQuote(dir.File("build/use")),
                          &out))
      << out;
  // Has no target or source, since configuring is expected to stop at find_package.
  TempDir wants;
  wants.Write("CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.16)
project(outside CXX)
find_package(quarvel REQUIRED COMPONENTS reflection)
)");
  EXPECT_NE(0, RunCommand("cmake -S " + ShellQuote(wants.path()) + " -B " +
                              ShellQuote(wants.File("build")) +
                              " -DCMAKE_PREFIX_PATH=" +
                              ShellQuote(runtime.path()),
                          &out));
  // A non-zero status could come from any configure error; the message pins it to the component
  // that was asked for.
  EXPECT_NE(std::string::npos, out.find("no component reflection here")) << out;
}

}  // namespace
