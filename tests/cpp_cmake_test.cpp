// The installed CMake package as a user project sees it: quarvel_generate_cpp
// generates a header at build time, the program builds against it, and a
// change to an included schema regenerates the header.

#include <string>

#include "test_util.h"

namespace {

using quarvel_test::HaveTool;
using quarvel_test::RunCommand;
using quarvel_test::ShellQuote;
using quarvel_test::TempDir;

const char kProject[] = R"(cmake_minimum_required(VERSION 3.16)
project(outside CXX)
find_package(quarvel REQUIRED)
add_executable(app main.cpp)
target_link_libraries(app PRIVATE quarvel::quarvel)
quarvel_generate_cpp(app SCHEMAS schemas/app.qvs
                     INCLUDE_DIRS schemas/common FLAGS --gen-all)
)";

const char kMain[] = R"(#include "app_generated.h"
int main() {
  quarvel::QuarvelBuilder qvb;
  auto base = CreateBase(qvb, 7);
  qvb.Finish(CreateApp(qvb, base));
  quarvel::Verifier v(qvb.GetBufferPointer(), qvb.GetSize());
  return v.VerifyBuffer<App>(nullptr) ? 0 : 1;
}
)";

class CppCMakePackage : public ::testing::TestWithParam<const char *> {};

// Installs the package once per run into a shared prefix.
const std::string &InstalledPrefix(std::string *error) {
  static TempDir prefix;
  static bool installed = false;
  if (!installed) {
    std::string cmd = "cmake --install " +
                      ShellQuote(QUARVEL_BINARY_DIR) + " --prefix " +
                      ShellQuote(prefix.path());
    installed = RunCommand(cmd, error) == 0;
  }
  return prefix.path();
}

TEST_P(CppCMakePackage, RegeneratesWhenAnIncludedSchemaChanges) {
  const std::string generator = GetParam();
  if (generator == "Ninja" && !HaveTool("ninja")) GTEST_SKIP();
  std::string out;
  const std::string prefix = InstalledPrefix(&out);
  ASSERT_FALSE(prefix.empty()) << out;
  TempDir dir;
  dir.Write("CMakeLists.txt", kProject);
  dir.Write("main.cpp", kMain);
  dir.Write("schemas/common/base.qvs", "table Base { x: int; }\n");
  dir.Write("schemas/app.qvs",
            "include \"base.qvs\";\ntable App { base: Base; }\n");
  const std::string build = ShellQuote(dir.File("build"));
  std::string configure = "cmake -S " + ShellQuote(dir.path()) + " -B " +
                          build + " -G " + ShellQuote(generator) +
                          " -DCMAKE_PREFIX_PATH=" + ShellQuote(prefix);
  ASSERT_EQ(0, RunCommand(configure, &out)) << out;
  ASSERT_EQ(0, RunCommand("cmake --build " + build, &out)) << out;
  ASSERT_EQ(0, RunCommand(ShellQuote(dir.File("build/app")), &out)) << out;
  const std::string header = "build/quarvel_generated/app_generated.h";
  EXPECT_EQ(std::string::npos, dir.Read(header).find("struct Extra"));

  // Only the depfile ties the header to base.qvs.
  RunCommand("sleep 1");
  dir.Write("schemas/common/base.qvs",
            "table Base { x: int; }\ntable Extra { y: int; }\n");
  ASSERT_EQ(0, RunCommand("cmake --build " + build, &out)) << out;
  EXPECT_NE(std::string::npos, dir.Read(header).find("struct Extra"));
}

INSTANTIATE_TEST_SUITE_P(Generators, CppCMakePackage,
                         ::testing::Values("Unix Makefiles", "Ninja"));

}  // namespace
