// The Corvo RPC generators (src/idl_gen_corvo.cpp, src/corvo/): the
// template printer and the source model adaptors in memory, the generated
// header, source and Go files against golden files, the cases that write
// nothing or fail, and the generated code compiled and called end to end
// against the in-process stand-ins in tests/corvo/ (C++ with g++ and
// clang++ as C++11 to C++20, Go with go vet and go run).

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "corvo/cpp_generator.h"
#include "corvo/quarvel_corvo.h"
#include "quarvel/idl.h"
#include "test_util.h"

namespace {

using namespace quarvel_test;

typedef std::map<std::string, std::string> Vars;

std::string SchemaPath(const std::string &name) {
  return SourceDir() + "/tests/schemas/" + name;
}

// ---- Printer ----

struct PrintCase {
  const char *name;
  int indent;
  const char *tmpl;
  const char *expected;
};

TEST(CorvoPrinter, SubstitutesAndIndents) {
  const Vars vars = {{"a", "x"}, {"b", "$a$$a$"}, {"self", "<$self$>"}};
  const PrintCase cases[] = {
      {"plain", 0, "int $a$;\n", "int x;\n"},
      {"several", 0, "$a$-$a$-$a$", "x-x-x"},
      {"value holds placeholders", 0, "[$b$]\n", "[xx]\n"},
      {"unknown stops the rest", 0, "$a$ $nope$ $a$\n", "x $nope$ $a$\n"},
      {"unclosed stops", 0, "$a$ costs $5\n", "x costs $5\n"},
      {"empty text gives indentation", 2, "", "    "},
      {"every line indented", 1, "a\n\nb\n", "  a\n  \n  b\n"},
      {"no newline at end", 1, "a\nb", "  a\n  b"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    quarvel::QuarvelPrinter printer(&out);
    for (int i = 0; i < c.indent; ++i) printer.Indent();
    printer.Print(vars, c.tmpl);
    EXPECT_EQ(c.expected, out);
  }
  // A value that names itself ends rather than growing forever.
  std::string out;
  quarvel::QuarvelPrinter printer(&out);
  printer.Print(vars, "$self$");
  EXPECT_NE(std::string::npos, out.find("<<<$self$>>>"));
}

TEST(CorvoPrinter, IndentLevelsAndPlainText) {
  std::string out;
  quarvel::QuarvelPrinter printer(&out);
  printer.Print("a {\n");
  printer.Indent();
  printer.Print("$not_a_placeholder$\n");
  printer.Print("x");
  printer.Print("y\n");
  printer.Outdent();
  printer.Print("}\n");
  EXPECT_EQ("a {\n  $not_a_placeholder$\n  x  y\n}\n", out);
}

// ---- Source model ----

class CorvoModel : public ::testing::Test {
 protected:
  void Parse(const std::string &schema) {
    ASSERT_TRUE(parser_.Parse(schema.c_str(), nullptr, "model.qvs"))
        << parser_.error_;
  }
  quarvel::Parser parser_;
};

TEST_F(CorvoModel, MethodsKindsAndTypes) {
  Parse(
      "namespace A.B;\n"
      "table Req { x: int; }\n"
      "namespace C;\n"
      "table Resp { y: int; }\n"
      "rpc_service S {\n"
      "  U(A.B.Req): Resp;\n"
      "  Cl(A.B.Req): Resp (streaming: \"client\");\n"
      "  Sv(A.B.Req): Resp (streaming: \"server\");\n"
      "  Bi(A.B.Req): Resp (streaming: \"bidi\");\n"
      "  Other(A.B.Req): Resp (streaming: \"both\");\n"
      "}\n");
  std::string base = "my.api";
  quarvel::QuarvelFile file(parser_, base);
  EXPECT_EQ("C", file.package());
  EXPECT_EQ(std::vector<std::string>{"C"}, file.package_parts());
  EXPECT_EQ("my.api", file.filename());
  EXPECT_EQ("my.api", file.filename_without_ext());
  ASSERT_EQ(1, file.service_count());
  auto service = file.service(0);
  EXPECT_EQ("S", service->name());
  ASSERT_EQ(5, service->method_count());
  // unary, client, server, bidi for each method in order
  const char *kinds[] = {"1000", "0100", "0010", "0001", "1000"};
  for (int i = 0; i < 5; ++i) {
    auto m = service->method(i);
    std::string kind;
    for (bool b : {m->NoStreaming(), m->ClientOnlyStreaming(),
                   m->ServerOnlyStreaming(), m->BidiStreaming()}) {
      kind += b ? "1" : "0";
    }
    EXPECT_EQ(kinds[i], kind) << m->name();
  }
  auto m = service->method(0);
  EXPECT_EQ("U", m->name());
  EXPECT_EQ("Req", m->input_name());
  EXPECT_EQ("Resp", m->output_name());
  EXPECT_EQ("quarvel::BufferRef<Req>", m->input_type_name());
  EXPECT_EQ("quarvel::BufferRef<Resp>", m->output_type_name());
}

TEST_F(CorvoModel, NoNamespace) {
  Parse("table T { x: int; }\nrpc_service S { M(T): T; }\n");
  std::string base = "plain";
  quarvel::QuarvelFile file(parser_, base);
  EXPECT_EQ("", file.package());
  EXPECT_TRUE(file.package_parts().empty());
  EXPECT_EQ("#include \"quarvel/corvo.h\"\n", file.additional_headers());
}

TEST(CorvoCpp, FilenameIdentifier) {
  EXPECT_EQ("my_2dapi", corvo_cpp_generator::FilenameIdentifier("my-api"));
  EXPECT_EQ("a_2eb_5fc9", corvo_cpp_generator::FilenameIdentifier("a.b_c9"));
  EXPECT_EQ("_ff", corvo_cpp_generator::FilenameIdentifier("\xff"));
}

TEST(CorvoCpp, IncludesWithSearchPath) {
  std::string out;
  quarvel::QuarvelPrinter printer(&out);
  corvo_cpp_generator::Parameters params;
  params.use_system_headers = false;
  params.search_path = "lib";
  corvo_cpp_generator::PrintIncludes(&printer, {"a.h"}, params);
  params.use_system_headers = true;
  params.search_path = "lib/";
  corvo_cpp_generator::PrintIncludes(&printer, {"b.h"}, params);
  EXPECT_EQ("#include \"lib/a.h\"\n#include <lib/b.h>\n", out);
}

// A services namespace wraps the header's services and prefixes every
// name of the source; no generator entry sets one, so the pieces are
// called directly.
TEST_F(CorvoModel, ServicesNamespace) {
  Parse(ReadFile(SchemaPath("corvo_services.qvs")));
  std::string base = "corvo_services";
  quarvel::QuarvelFile file(parser_, base);
  corvo_cpp_generator::Parameters params;
  params.services_namespace = "rpc";
  namespace gen = corvo_cpp_generator;
  ExpectGolden(gen::GetHeaderServices(&file, params),
               "corvo/services_namespace.h.part");
  ExpectGolden(gen::GetSourceServices(&file, params),
               "corvo/services_namespace.cc.part");
}

// ---- Through quarvelc ----

// Every file under dir, relative to it, one per line, sorted.
std::string ListFiles(const std::string &dir) {
  std::string out;
  RunCommand("cd " + ShellQuote(dir) + " && find . -type f | sort", &out);
  return out;
}

// Runs quarvelc with args on the named test schemas, output under dir/out.
void Generate(const TempDir &dir, const std::string &args,
              const std::vector<std::string> &schemas) {
  std::string cmd = args + " -o out/";
  for (const auto &s : schemas) cmd += " " + ShellQuote(SchemaPath(s));
  std::string output;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), cmd, &output)) << cmd << "\n" << output;
}

TEST(CorvoGolden, FilesMatch) {
  TempDir dir;
  Generate(dir, "--corvo -c -g", {"corvo_services.qvs", "corvo_plain.qvs"});
  const char *kFiles[] = {
      "corvo_services.corvo.qv.h", "corvo_services.corvo.qv.cc",
      "Sky/Relay/Courier_corvo.go", "Sky/Relay/tracker_corvo.go",
      "corvo_plain.corvo.qv.h",    "corvo_plain.corvo.qv.cc",
      "Lookup_corvo.go",
  };
  for (const char *f : kFiles) {
    SCOPED_TRACE(f);
    ExpectGolden(dir.Read(std::string("out/") + f), std::string("corvo/") + f);
  }
}

// Services that all come from included schemas write nothing; one local
// service brings the included ones into the same files.
TEST(CorvoGolden, IncludedServices) {
  TempDir dir;
  dir.Write("base.qvs", "table T { x: int; }\nrpc_service Inner { M(T): T; }\n");
  dir.Write("only.qvs", "include \"base.qvs\";\ntable U { y: int; }\n");
  dir.Write("more.qvs",
            "include \"base.qvs\";\ntable V { z: int; }\n"
            "rpc_service Outer { N(T): V; }\n");
  std::string output;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "--corvo -c -g -o a/ only.qvs", &output))
      << output;
  EXPECT_EQ("./U.go\n./only_generated.h\n", ListFiles(dir.File("a")));
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "--corvo -c -g -o b/ more.qvs", &output))
      << output;
  EXPECT_EQ(
      "./Inner_corvo.go\n./Outer_corvo.go\n./V.go\n./more.corvo.qv.cc\n"
      "./more.corvo.qv.h\n./more_generated.h\n",
      ListFiles(dir.File("b")));
  std::string source = dir.Read("b/more.corvo.qv.cc");
  EXPECT_NE(std::string::npos, source.find("\"/Inner/M\""));
  EXPECT_NE(std::string::npos, source.find("\"/Outer/N\""));
}

// File names: the guard escapes them, and a name with a dot includes the
// headers that were written under it.
TEST(CorvoGolden, FileNames) {
  TempDir dir;
  const std::string schema = "table T { x: int; }\nrpc_service S { M(T): T; }\n";
  dir.Write("my-api.qvs", schema);
  dir.Write("v1.api.qvs", schema);
  std::string output;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "--corvo -c my-api.qvs v1.api.qvs",
                           &output))
      << output;
  EXPECT_NE(std::string::npos, dir.Read("my-api.corvo.qv.h")
                                   .find("#ifndef CORVO_my_2dapi__INCLUDED\n"));
  std::string source = dir.Read("v1.api.corvo.qv.cc");
  EXPECT_NE(std::string::npos,
            source.find("#include \"v1.api_generated.h\"\n"
                        "#include \"v1.api.corvo.qv.h\"\n"));
}

// With --gen-onefile every service file lands directly under the output.
TEST(CorvoGolden, GoOneFile) {
  TempDir dir;
  Generate(dir, "--corvo -g --gen-onefile", {"corvo_services.qvs"});
  std::string files = ListFiles(dir.File("out"));
  EXPECT_NE(std::string::npos,
            files.find("./Courier_corvo.go\n./Note.go\n./Receipt.go\n"
                       "./tracker_corvo.go\n"))
      << files;
}

struct FailureCase {
  const char *name;
  const char *setup;  // shell command run in the directory first
  const char *args;
  const char *message;
};

TEST(CorvoGolden, FailuresAreErrors) {
  const FailureCase cases[] = {
      {"unwritable C++ output", "mkdir -p out/s.corvo.qv.h", "--corvo -c -o out/ s.qvs",
       "quarvelc: error: Unable to generate CORVO interface for C++: cannot "
       "write out/s.corvo.qv.h: Is a directory\n"},
      {"unwritable Go output", "mkdir -p out/S_corvo.go", "--corvo -g -o out/ s.qvs",
       "quarvelc: error: Unable to generate CORVO interface for Go: cannot "
       "write out/S_corvo.go: Is a directory\n"},
      // A "$" would be taken for a placeholder in the generated text.
      {"dollar in file name", "cp s.qvs 'a$b.qvs'", "--corvo -c 'a$b.qvs'",
       "quarvelc: error: Unable to generate CORVO interface for C++: file "
       "name \"a$b\" holds a \"$\"\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("s.qvs", "table T { x: int; }\nrpc_service S { M(T): T; }\n");
    ASSERT_EQ(0, RunCommand("cd " + ShellQuote(dir.path()) + " && " + c.setup));
    std::string output;
    EXPECT_EQ(1, RunQuarvelc(dir.path(), c.args, &output));
    EXPECT_NE(std::string::npos, output.find(c.message)) << output;
  }
}

// ---- Generated code, compiled and run ----

// The compilers and standards run at once, each leaving its output and
// status in files; one translation unit each holds every generated file.
TEST(CorvoCompile, CppWarningFreeAndCallsEndToEnd) {
  TempDir dir;
  Generate(dir, "--corvo -c", {"corvo_services.qvs", "corvo_plain.qvs"});
  const std::string tests = SourceDir() + "/tests/corvo";
  // The unused parameters are in the text the generator must emit (default
  // server methods, NewStub's options), so that one warning stays off.
  const std::string flags =
      " -Wall -Wextra -pedantic -Werror -Wno-unused-parameter -I " +
      ShellQuote(SourceDir() + "/include") + " -I " + ShellQuote(tests) +
      " -I " + ShellQuote(dir.File("out")) + " " +
      ShellQuote(tests + "/cpp_main.cpp");
  std::vector<std::string> builds;
  std::string script;
  for (const char *cxx : {"g++", "clang++"}) {
    if (!HaveTool(cxx)) continue;
    for (const char *std : {"11", "14", "17", "20"}) {
      std::string exe = dir.File(std::string(cxx) + "-c++" + std);
      builds.push_back(exe);
      script += "( " + std::string(cxx) + " -std=c++" + std + flags + " -o " +
                ShellQuote(exe) + " > " + ShellQuote(exe + ".log") +
                " 2>&1 && " + ShellQuote(exe) + " >> " +
                ShellQuote(exe + ".log") + " 2>&1; echo $? > " +
                ShellQuote(exe + ".rc") + " ) &\n";
    }
  }
  ASSERT_FALSE(builds.empty()) << "no C++ compiler found";
  ASSERT_EQ(0, RunCommand(script + "wait"));
  for (const std::string &exe : builds) {
    std::string log = ReadFile(exe + ".log");
    EXPECT_EQ("0\n", ReadFile(exe + ".rc")) << exe << "\n" << log;
    EXPECT_NE(std::string::npos, log.find("ok response echo\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("FAILED")) << log;
  }
}

// The Go environment of the tests: the tree's own modules only, a cache in
// the build directory.
std::string GoEnv() {
  std::string bin = QUARVEL_BINARY_DIR;
  return "GOCACHE=" + ShellQuote(bin + "/go-cache") +
         " GOPATH=" + ShellQuote(bin + "/go-path") +
         " GOFLAGS=-mod=mod GOPROXY=off GOTOOLCHAIN=local GOWORK=off"
         " GO111MODULE=on ";
}

TEST(CorvoCompile, GoVetsAndCallsEndToEnd) {
  if (!HaveTool("go")) GTEST_SKIP() << "go is not installed";
  TempDir dir;
  std::string output;
  ASSERT_EQ(0, RunQuarvelc(dir.path(),
                           "--corvo -g -o mod/ " +
                               ShellQuote(SchemaPath("corvo_services.qvs")),
                           &output))
      << output;
  dir.Write("mod/go.mod", "module corvotest\n\ngo 1.18\n\n"
                          "require (\n\tcorvo/go v0.0.0\n"
                          "\tquarvel.dev/go v0.0.0\n)\n\n"
                          "replace quarvel.dev/go => " + SourceDir() + "/go\n\n"
                          "replace corvo/go => " + SourceDir() +
                              "/tests/corvo/go\n");
  dir.Write("mod/main.go", ReadFile(SourceDir() + "/tests/corvo/go_main.go"));
  int status = RunCommand("cd " + ShellQuote(dir.File("mod")) + " && " +
                              GoEnv() + "go vet ./... corvo/go && " + GoEnv() +
                              "go run .",
                          &output);
  EXPECT_EQ(0, status) << output;
  EXPECT_EQ(
      "ok unary call <nil>\nok response\nok through interceptor\n"
      "ok server error reaches client\n",
      output);
  // gofmt leaves the generated files as they are.
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(dir.File("mod")) +
                              " && gofmt -l Sky",
                          &output))
      << output;
  EXPECT_EQ("", output);
}

}  // namespace
