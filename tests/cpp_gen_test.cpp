// The C++ generator end to end through quarvelc: golden headers, the make
// rule, the cases that write no header, and compiling every generated
// variant warning-free with g++ and clang++ as C++11 to C++20.

#include <string>
#include <vector>

#include "quarvel/idl.h"
#include "test_util.h"

namespace {

using quarvel_test::ExpectGolden;
using quarvel_test::PathExists;
using quarvel_test::RunCommand;
using quarvel_test::RunQuarvelc;
using quarvel_test::Schema;
using quarvel_test::ShellQuote;
using quarvel_test::SourceDir;
using quarvel_test::TempDir;

// Runs quarvelc -c with flags on the named test schemas, writing into dir.
void GenerateInto(const std::string &dir, const std::string &flags,
                  const std::vector<std::string> &schemas) {
  std::string args = "-c " + flags + " -o " + ShellQuote(dir + "/");
  for (const auto &s : schemas) args += " " + Schema(s);
  std::string out;
  ASSERT_EQ(0, RunCommand("mkdir -p " + ShellQuote(dir)));
  ASSERT_EQ(0, RunQuarvelc(dir, args, &out)) << args << "\n" << out;
}

struct GoldenCase {
  const char *golden;  // under tests/golden/cpp/
  const char *flags;
  const char *schema;
};

// The mutable variant of cpp_monster is also the header that
// cpp_runtime_test.cpp and the fuzz target compile against, so this test
// keeps it current.
const GoldenCase kGoldenCases[] = {
    {"cpp_include_generated.h", "", "cpp_include.qvs"},
    {"cpp_monster_generated.h", "", "cpp_monster.qvs"},
    {"cpp_misc_generated.h", "", "cpp_misc.qvs"},
    {"cpp_user_generated.h", "", "cpp_user.qvs"},
    {"mutable/cpp_include_generated.h", "--gen-mutable --gen-name-strings",
     "cpp_include.qvs"},
    {"mutable/cpp_monster_generated.h", "--gen-mutable --gen-name-strings",
     "cpp_monster.qvs"},
    {"scoped/cpp_monster_generated.h", "--scoped-enums", "cpp_monster.qvs"},
    {"scoped/cpp_misc_generated.h", "--scoped-enums", "cpp_misc.qvs"},
    {"noprefix/cpp_misc_generated.h", "--no-prefix", "cpp_misc.qvs"},
};

TEST(CppGenGolden, HeadersMatch) {
  for (const auto &c : kGoldenCases) {
    SCOPED_TRACE(c.golden);
    TempDir dir;
    GenerateInto(dir.path(), c.flags, {c.schema});
    std::string base = c.schema;
    base = base.substr(0, base.size() - 4) + "_generated.h";
    ExpectGolden(dir.Read(base), std::string("cpp/") + c.golden);
  }
}

// --gen-all writes the included definitions into the header itself and no
// include line; --no-includes writes neither.
TEST(CppGenGolden, GenAllAndNoIncludes) {
  const std::string include_line = "#include \"cpp_include_generated.h\"";
  const std::string vec3 = "MANUALLY_ALIGNED_STRUCT(4) Vec3 ";
  TempDir all, none;
  GenerateInto(all.path(), "--gen-all", {"cpp_monster.qvs"});
  GenerateInto(none.path(), "--no-includes", {"cpp_monster.qvs"});
  std::string with_all = all.Read("cpp_monster_generated.h");
  std::string without = none.Read("cpp_monster_generated.h");
  EXPECT_EQ(std::string::npos, with_all.find(include_line));
  EXPECT_NE(std::string::npos, with_all.find(vec3));
  EXPECT_EQ(std::string::npos, without.find(include_line));
  EXPECT_EQ(std::string::npos, without.find(vec3));
}

TEST(CppGenGolden, IncludeGuardDropsPunctuation) {
  TempDir dir;
  dir.Write("my-schema.v2.qvs", "table T { a: int; }\n");
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "-c my-schema.v2.qvs", &out)) << out;
  std::string header = dir.Read("my-schema.v2_generated.h");
  EXPECT_NE(std::string::npos,
            header.find("#ifndef QUARVEL_GENERATED_MYSCHEMAV2_H_\n"));
  EXPECT_NE(std::string::npos,
            header.find("#endif  // QUARVEL_GENERATED_MYSCHEMAV2_H_\n"));
}

// A schema whose definitions all come from includes, and one without any,
// succeed and write nothing.
TEST(CppGenGolden, NothingNewWritesNoHeader) {
  TempDir dir;
  dir.Write("only_include.qvs", "include \"cpp_include.qvs\";\n");
  dir.Write("empty.qvs", "namespace A.B;\n");
  std::string out;
  std::string args = "-c -I " +
                     ShellQuote(SourceDir() + "/tests/schemas") +
                     " only_include.qvs empty.qvs";
  ASSERT_EQ(0, RunQuarvelc(dir.path(), args, &out)) << out;
  EXPECT_FALSE(PathExists(dir.File("only_include_generated.h")));
  EXPECT_FALSE(PathExists(dir.File("empty_generated.h")));
}

// The rule names the header and the schema with every include, sorted.
TEST(CppMakeRule, ListsSchemaAndIncludes) {
  TempDir dir;
  dir.Write("lone.qvs", "table L { x: int; }\n");
  dir.Write("b.qvs", "table B { x: int; }\n");
  dir.Write("a.qvs", "include \"b.qvs\";\ntable A { b: B; }\n");
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "-c -M -o out/ lone.qvs", &out)) << out;
  EXPECT_EQ("out/lone_generated.h: lone.qvs\n", out);
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "-c -M -o out/ a.qvs", &out)) << out;
  EXPECT_EQ("out/a_generated.h: a.qvs b.qvs\n", out);
  EXPECT_FALSE(PathExists(dir.File("out")));
}

// One compiler run per compiler and standard covers every variant: each
// translation unit in tests/cpp_compile includes one variant directory.
TEST(CppGenCompile, WarningFreeEverywhere) {
  TempDir dir;
  const std::vector<std::string> all = {"cpp_include.qvs", "cpp_monster.qvs",
                                        "cpp_misc.qvs"};
  GenerateInto(dir.File("default"), "", all);
  GenerateInto(dir.File("default"), "", {"cpp_user.qvs"});
  GenerateInto(dir.File("scoped"),
               "--scoped-enums --gen-mutable --gen-name-strings", all);
  GenerateInto(dir.File("noprefix"), "--no-prefix", {"cpp_misc.qvs"});
  GenerateInto(dir.File("all"), "--gen-all --gen-mutable", {"cpp_monster.qvs"});
  const std::string sources = SourceDir() + "/tests/cpp_compile/";
  const char *units[] = {"default.cpp", "scoped.cpp", "noprefix.cpp",
                         "all.cpp"};
  std::string files;
  for (const char *u : units) files += " " + ShellQuote(sources + u);
  // The runs are independent: start them all, then collect each result.
  quarvel_test::ExpectCompilesInEveryStandard(
      dir, "-fsyntax-only -I " + ShellQuote(SourceDir() + "/include") +
               " -I " + ShellQuote(dir.path()) + files);
}

// Unions named like the members of the object API's union holder: inside
// class SetUnion a method Set would change what the type name Set means.
TEST(CppGenCompile, UnionsNamedLikeHolderMembers) {
  if (!quarvel_test::HaveTool("g++")) GTEST_SKIP() << "g++ is not installed";
  TempDir dir;
  dir.Write("u.qvs",
            "namespace n;\ntable A { x:int; }\nunion Set { A }\n"
            "union Reset { A }\ntable T { s:Set; r:Reset; }\nroot_type T;\n");
  dir.Write("u.cpp", "#include \"u_generated.h\"\nint main() { return 0; }\n");
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "-c --gen-object-api u.qvs", &out)) << out;
  EXPECT_EQ(0, RunCommand("g++ -std=c++11 -Wall -Wextra -Werror -fsyntax-only -I " +
                              ShellQuote(SourceDir() + "/include") + " -I " +
                              ShellQuote(dir.path()) + " " +
                              ShellQuote(dir.File("u.cpp")),
                          &out))
      << out;
}

// Tables named before their declarations (from a union, nested_quarvel
// attributes, vectors and an rpc, relative to an enclosing namespace): the
// header compiles, and a buffer built with it reads back through them all.
TEST(CppGenCompile, ForwardReferencesBuildAndRead) {
  if (!quarvel_test::HaveTool("g++")) GTEST_SKIP() << "g++ is not installed";
  TempDir dir;
  GenerateInto(dir.path(), "", {"forward_refs.qvs"});
  const std::string program = dir.File("forward_refs");
  std::string out;
  ASSERT_EQ(0, RunCommand("g++ -std=c++11 -Wall -Wextra -Werror -I " +
                              ShellQuote(SourceDir() + "/include") + " -I " +
                              ShellQuote(dir.path()) + " " +
                              ShellQuote(SourceDir() +
                                         "/tests/cpp_compile/forward_refs.cpp") +
                              " -o " + ShellQuote(program),
                          &out))
      << out;
  quarvel_test::ExpectPrintsOk(dir.path(), ShellQuote(program));
}

}  // namespace
