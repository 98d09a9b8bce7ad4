// Command-line tests of quarvelc: the harness (cli_harness.h) and the cases of
// the driver itself, which need no parser: usage, version, option errors,
// input files that cannot be read or are not what they claim to be.

#include <filesystem>
#include <string>

#include "cli_harness.h"
#include "test_util.h"

namespace quarvel_test {

// Cases compare this text byte for byte through CliErrorWithUsage, so a change to the usage output
// of quarvelc must be repeated here, down to the spaces after "PATH" in the --conform-includes
// entry. Adjacent literals are joined without a break: a source line that lacks "\n" continues the
// same output line, as in the --binary entry, and "\\x" stands for one backslash and an x.
std::string CliUsage() {
  return "usage: quarvelc [OPTION]... FILE... [-- FILE...]\n"
         "  --binary     -b Generate wire format binaries for any data "
         "definitions.\n"
         "  --json       -t Generate text output for any data definitions.\n"
         "  --cpp        -c Generate C++ headers for tables/structs.\n"
         "  --go         -g Generate Go files for tables/structs.\n"
         "  --java       -j Generate Java classes for tables/structs.\n"
         "  --js         -s Generate JavaScript code for tables/structs.\n"
         "  --csharp     -n Generate C# classes for tables/structs.\n"
         "  --python     -p Generate Python files for tables/structs.\n"
         "  --php           Generate PHP files for tables/structs.\n"
         "  --ts            Generate TypeScript modules for tables/structs.\n"
         "  --rust          Generate Rust modules for tables/structs.\n"
         "  -o PATH            Prefix PATH to all generated files.\n"
         "  -I PATH            Search for includes in the specified path.\n"
         "  -M                 Print make rules for generated files.\n"
         "  --version          Print the version number of quarvelc and exit.\n"
         "  --strict-json      Strict JSON: field names must be / will be quoted,\n"
         "                     no trailing commas in tables/vectors.\n"
         "  --allow-non-utf8   Pass non-UTF-8 input through parser and emit nonstandard\n"
         "                     \\x escapes in JSON. (Default is to raise parse error on\n"
         "                     non-UTF-8 input.)\n"
         "  --defaults-json    Output fields whose value is the default when\n"
         "                     writing JSON\n"
         "  --unknown-json     Allow fields in JSON that are not defined in the\n"
         "                     schema. These fields will be discared when generating\n"
         "                     binaries.\n"
         "  --no-prefix        Don't prefix enum values with the enum type in C++.\n"
         "  --scoped-enums     Use C++11 style scoped and strongly typed enums.\n"
         "                     also implies --no-prefix.\n"
         "  --gen-includes     (deprecated), this is the default behavior.\n"
         "                     If the original behavior is required (no include\n"
         "                     statements) use --no-includes.\n"
         "  --no-includes      Don't generate include statements for included\n"
         "                     schemas the generated file depends on (C++).\n"
         "  --gen-mutable      Generate accessors that can mutate buffers in-place.\n"
         "  --gen-onefile      Generate single output file for C#.\n"
         "  --gen-name-strings Generate type name functions for C++.\n"
         "  --escape-orvid-ids Disable appending '_' in namespaces names.\n"
         "  --gen-object-api   Generate an additional object-based API.\n"
         "  --cpp-ptr-type T   Set object API pointer type (default std::unique_ptr)\n"
         "  --raw-binary       Allow binaries without file_indentifier to be read.\n"
         "                     This may crash quarvelc given a mismatched schema.\n"
         "  --orvid            Input is a .orvid, translate to .qvs.\n"
         "  --corvo             Generate CORVO interfaces for the specified languages\n"
         "  --schema           Serialize schemas instead of JSON (use with -b)\n"
         "  --conform FILE     Specify a schema the following schemas should be\n"
         "                     an evolution of. Gives errors if not.\n"
         "  --conform-includes Include path for the schema given with --conform\n"
         "    PATH             \n"
         "FILEs may be schemas, or JSON files (conforming to preceding schema)\n"
         "FILEs after the -- must be binary quarvel format files.\n"
         "Output files are named using the base file name of the input,\n"
         "and written to the current directory or the path given by -o.\n"
         "example: quarvelc -c -b schema1.qvs schema2.qvs data.json\n";
}

namespace {

// Every regular file under dir as a relative path, and every directory as
// "path/".
std::set<std::string> TreeEntries(const std::string &dir) {
  namespace fs = std::filesystem;
  std::set<std::string> entries;
  // The walk descends into subdirectories and visits each directory as an entry of its own, so a
  // directory that the run created and left empty shows up too.
  for (const auto &e : fs::recursive_directory_iterator(dir)) {
    // Cutting off the temporary directory gives paths in the form the case tables use: with dir
    // "/tmp/a", the entry "/tmp/a/out/x.qvs" becomes "out/x.qvs".
    auto rel = fs::relative(e.path(), dir).string();
    // The trailing slash keeps a file and a directory of the same name apart. If a case expects
    // "out/x.qvs" and the run leaves a plain file "out", the entry is "out", which doesn't match
    // the allowed "out/".
    entries.insert(e.is_directory() ? rel + "/" : rel);
  }
  return entries;
}

// The entries a run may leave: the inputs, the expected outputs and the
// directories that hold them.
std::set<std::string> AllowedEntries(const CliCase &c) {
  std::set<std::string> allowed;
  // Adds a path and each directory above it, since TreeEntries reports those as well:
  // "out/n/Foo.go" also allows "out/n/" and "out/". The path is taken by value because the lambda
  // shortens its copy.
  auto add = [&allowed](std::string path) {
    // Inserted before the trim below, so that a directory listed as "dir/" keeps the slash that
    // TreeEntries gives it.
    allowed.insert(path);
    // Without its final slash a directory is handled like a file, and the loop starts at the
    // separator before its last name: "out/n/" becomes "out/n", whose only slash yields "out/".
    if (!path.empty() && path.back() == '/') path.pop_back();
    for (auto slash = path.rfind('/'); slash != std::string::npos;
         slash = path.rfind('/', slash - 1)) {
      // The slash is kept in the substring, as directory entries need it. For the input "dir/x"
      // this allows "dir/", so a case with files in a subdirectory isn't failed for its own setup.
      allowed.insert(path.substr(0, slash + 1));
      // A path that starts with '/' ends the loop here. At position 0, slash - 1 would wrap around
      // to npos, rfind would search from the end of the path again, and the loop would never
      // finish.
      if (slash == 0) break;
    }
  };
  // Inputs are allowed, not required: a run that deletes one still passes, and one that overwrites
  // it is noticed only if the case lists the same path in expected_files.
  for (const auto &f : c.files) add(f.first);
  for (const auto &f : c.expected_files) add(f.first);
  return allowed;
}

// Checks in both directions: first that each expected file is there with its contents, then that
// the tree holds nothing beyond what AllowedEntries permits. It must run after the command has
// finished and before dir goes away.
void ExpectFiles(const CliCase &c, const TempDir &dir) {
  for (const auto &f : c.expected_files) {
    SCOPED_TRACE("output file " + f.first);
    // Starts as false, so a read that never sets it counts as failed.
    bool ok = false;
    auto contents = ReadFile(dir.File(f.first), &ok);
    // For a directory or a kExists entry only presence counts, and the result of the read above is
    // ignored. The value given to a "dir/" key is therefore never compared. Keys must not be
    // empty, because back() has no defined result on an empty string.
    if (f.first.back() == '/' || f.second == kExists) {
      EXPECT_TRUE(PathExists(dir.File(f.first)));
    } else {
      // Checked apart from the contents: when the expected text is empty, comparing strings alone
      // might not tell an unreadable file from an empty one.
      EXPECT_TRUE(ok);
      EXPECT_EQ(f.second, contents);
    }
  }
  auto allowed = AllowedEntries(c);
  // This is what catches stray output. In MakeRulesWriteNothing, for example, "-o out" is given
  // but nothing is listed, so even an empty "out/" fails the case.
  for (const auto &entry : TreeEntries(dir.path())) {
    EXPECT_TRUE(allowed.count(entry)) << "unexpected file written: " << entry;
  }
}

}  // namespace

// Sets up the inputs, runs the command through the shell, then checks output, status, standard
// error and files. The checks are EXPECTs, so one failure doesn't hide the others. The arguments
// go into the command unquoted, for the shell to split, so a case must quote its own special
// characters, while the paths added here pass through ShellQuote.
void RunCliCase(const CliCase &c) {
  SCOPED_TRACE("quarvelc " + c.args);
  // The second directory takes the captured standard error. Inside dir, that file would be found
  // by TreeEntries and reported as unexpected output.
  TempDir dir, aside;
  for (const auto &f : c.files) dir.Write(f.first, f.second);
  // Keeps the part before the last slash: "/b/quarvelc" gives "/b". The path needs to be absolute,
  // because the command changes directory before the lookup and a relative PATH entry would be
  // resolved inside the case's directory.
  auto bin_dir = QuarvelcPath().substr(0, QuarvelcPath().find_last_of('/'));
  // PATH lookup makes argv[0] plain "quarvelc". Standard error is kept apart:
  // every message belongs on standard output.
  std::string command = "cd " + ShellQuote(dir.path()) + " && PATH=" +
                        ShellQuote(bin_dir) + ":\"$PATH\" quarvelc " + c.args +
                        " 2>" + ShellQuote(aside.File("stderr"));
  std::string output;
  int status = RunCommand(command, &output);
  EXPECT_EQ(c.expected_stdout, output);
  EXPECT_EQ(c.expected_status, status);
  // The shell creates the redirected file even if nothing is written to it, so a quiet run reads
  // back as empty. Warnings belong in expected_stdout as well, as in FilesDifferingInCase.
  EXPECT_EQ("", aside.Read("stderr"));
  ExpectFiles(c, dir);
}

// One body serves each table instantiated for CliTest; a new table needs no further TEST_P.
TEST_P(CliTest, Run) { RunCliCase(GetParam()); }

namespace {

// Many option cases name this absent file on purpose: reaching this message shows that the scan
// accepted the options before it and that the checks after the scan passed, without needing a
// valid schema. The string is built at startup ahead of the table below, which copies it; within
// one source file that order follows the definitions.
const std::string kMissing = CliError("unable to load file: missing.qvs");
// The binary cases expect "INVT" back in the error text, so the identifier here and in those
// messages must change together.
const char kSchemaWithIdentifier[] =
    "table T { a:int; }\nroot_type T;\nfile_identifier \"INVT\";\n";
// Its package p comes out as namespace _p by default and as p with --escape-orvid-ids; int32
// becomes int, and the field number 1 doesn't appear in the output.
const char kOrvid[] = "package p;\nmessage M { int32 a = 1; }\n";
// The first line repeats the input's name, so this text fits only cases whose input is called
// x.orvid.
const char kOrvidQvs[] =
    "// Generated from x.orvid\n\nnamespace _p;\n\ntable M {\n  a:int;\n}\n\n";

// Each row follows the field order of CliCase: name, inputs, arguments, standard output, status,
// written files. An empty last field means that the run may leave nothing but its inputs. Contents
// with zero bytes are built with an explicit length, since a plain literal would end at the first
// zero: std::string("{}\0", 3) keeps all three bytes. The count must be updated with the literal;
// "\4\0\0\0INV" is 4 + 3 = 7 bytes, one short of a full four-letter identifier.
const CliCase kDriverCliCases[] = {
    // Version and usage.
    {"NoArguments", {}, "", CliError("missing input files"), 1, {}},
    {"Version", {}, "--version", "quarvelc version 1.5.0 (Apr 29 2017)\n", 0,
     {}},
    {"VersionEndsTheScan", {}, "-c --strict-json --version -x a.qvs",
     "quarvelc version 1.5.0 (Apr 29 2017)\n", 0, {}},
    {"OptionsBeforeVersionAreChecked", {}, "-x --version",
     CliErrorWithUsage("unknown commandline argument: -x"), 1, {}},
    // The argument scan.
    {"UnknownOption", {}, "--nope a.qvs",
     CliErrorWithUsage("unknown commandline argument: --nope"), 1, {}},
    {"PhpHasNoShortOption", {}, "-php a.qvs",
     CliErrorWithUsage("unknown commandline argument: -php"), 1, {}},
    {"OptionsMatchWholly", {}, "--cppx a.qvs",
     CliErrorWithUsage("unknown commandline argument: --cppx"), 1, {}},
    {"SingleDashOptionAfterFile", {}, "a.qvs -c",
     CliErrorWithUsage("invalid option location: -c"), 1, {}},
    {"LoneDashAfterFile", {}, "-c a.qvs -",
     CliErrorWithUsage("invalid option location: -"), 1, {}},
    {"DoubleDashOptionAfterFile", {}, "-c missing.qvs --strict-json --php",
     kMissing, 1, {}},
    {"MissingOutputPath", {}, "-c -o",
     CliErrorWithUsage("missing path following: -o"), 1, {}},
    {"MissingIncludePath", {}, "-c -I",
     CliErrorWithUsage("missing path following: -I"), 1, {}},
    {"MissingConformPath", {}, "-c --conform",
     CliErrorWithUsage("missing path following: --conform"), 1, {}},
    {"MissingConformIncludePath", {}, "-c a.qvs --conform-includes",
     CliErrorWithUsage("missing path following: --conform-includes"), 1, {}},
    {"MissingCppPtrType", {}, "-c --cpp-ptr-type",
     CliErrorWithUsage("missing type following: --cpp-ptr-type"), 1, {}},
    {"EveryGeneratorOption", {},
     "-b -t -c -g -j -s -n -p --binary --json --cpp --go --java --js "
     "--csharp --python --php --ts --rust missing.qvs",
     kMissing, 1, {}},
    {"EveryOtherOption", {},
     "-o out -I inc -M --strict-json --allow-non-utf8 --no-js-exports "
     "--defaults-json --unknown-json --no-prefix --scoped-enums "
     "--no-union-value-namespacing --gen-mutable --gen-name-strings "
     "--gen-object-api --cpp-ptr-type T --gen-all --no-includes "
     "--gen-onefile --raw-binary --escape-orvid-ids --schema --corvo "
     "--conform-includes ci -c missing.qvs --",
     kMissing, 1, {}},
    {"GenIncludesIsDeprecated", {}, "--gen-includes",
     "warning: --gen-includes is deprecated (it is now default)\n" +
         CliError("missing input files"),
     1, {}},
    // The checks after the scan.
    {"NoInputFiles", {}, "-c -o out", CliError("missing input files"), 1, {}},
    {"OrvidWithGenerator", {}, "--orvid -c x.orvid",
     CliErrorWithUsage("cannot generate code directly from .orvid files"), 1,
     {}},
    {"NoGenerator", {}, "--strict-json a.qvs",
     CliErrorWithUsage("no options: specify at least one generator."), 1, {}},
    {"OrvidNeedsNoGenerator", {}, "--orvid missing.orvid",
     CliError("unable to load file: missing.orvid"), 1, {}},
    // Orvid mode writes one .qvs per input; all inputs share one parser.
    {"OrvidWritesSchema", {{"x.orvid", kOrvid}}, "--orvid x.orvid", "", 0,
     {{"x.qvs", kOrvidQvs}}},
    {"OrvidOutputPath", {{"x.orvid", kOrvid}}, "--orvid -o out/ x.orvid", "",
     0, {{"out/x.qvs", kOrvidQvs}}},
    {"OrvidEscapeIds", {{"x.orvid", kOrvid}}, "--orvid --escape-orvid-ids x.orvid",
     "", 0,
     {{"x.qvs", "// Generated from x.orvid\n\nnamespace p;\n\ntable M {\n"
                "  a:int;\n}\n\n"}}},
    {"OrvidTwoFiles",
     {{"x.orvid", kOrvid}, {"y.orvid", "message N { p.M m = 1; }\n"}},
     "--orvid x.orvid y.orvid", "", 0,
     {{"x.qvs", kOrvidQvs},
      {"y.qvs", "// Generated from y.orvid\n\nnamespace _p;\n\n"
                "table M {\n  a:int;\n}\n\nnamespace ;\n\n"
                "table N {\n  m:_p.M;\n}\n\n"}}},
    {"ConformNeedsNoGenerator", {}, "--conform missing.qvs new.qvs",
     CliError("unable to load schema: missing.qvs"), 1, {}},
    // Input files.
    {"UnreadableFile", {}, "-c missing.qvs", kMissing, 1, {}},
    {"DirectoryAsInput", {{"dir/x", ""}}, "-c dir",
     CliError("unable to load file: dir"), 1, {}},
    {"ZeroByteInJson", {{"d.json", std::string("{}\0", 3)}}, "-b d.json",
     CliErrorWithUsage("input file appears to be binary: d.json"), 1, {}},
    {"ZeroByteInSchema", {{"s.qvs", std::string("table T {}\0x", 12)}},
     "-c s.qvs", CliErrorWithUsage("input file appears to be binary: s.qvs"),
     1, {}},
    {"ZeroByteInConformSchema", {{"old.qvs", std::string("\0", 1)}},
     "--conform old.qvs new.qvs",
     CliErrorWithUsage("input file appears to be binary: old.qvs"), 1, {}},
    // Binary inputs are checked before anything reads them.
    // A schema without identifier is reported before the file is looked at;
    // a file too short for an identifier cannot match one.
    {"EmptyBinaryAgainstSchemaWithoutIdentifier", {{"d.bin", ""}},
     "-t -- d.bin",
     CliError("current schema has no file_identifier: cannot test if "
              "\"d.bin\" matches the schema, use --raw-binary to read this "
              "file anyway."),
     1, {}},
    {"EmptyBinary", {{"s.qvs", kSchemaWithIdentifier}, {"d.bin", ""}},
     "-t s.qvs -- d.bin",
     CliError("binary \"d.bin\" does not have expected file_identifier "
              "\"INVT\", use --raw-binary to read this file anyway."),
     1, {}},
    {"BinaryTooShortForIdentifier",
     {{"s.qvs", kSchemaWithIdentifier},
      {"d.bin", std::string("\4\0\0\0INV", 7)}},
     "-t s.qvs -- d.bin",
     CliError("binary \"d.bin\" does not have expected file_identifier "
              "\"INVT\", use --raw-binary to read this file anyway."),
     1, {}},
    {"RawBinaryWithoutRootOffset", {{"d.bin", std::string("\4\0\0", 3)}},
     "-t --raw-binary -- d.bin",
     CliError("binary \"d.bin\" is too short (3 bytes) to hold a root offset"),
     1, {}},
    {"BinaryAgainstSchemaWithoutIdentifier",
     {{"d.bin", std::string("\x08\0\0\0ABCD\0\0\0\0", 12)}}, "-t -- d.bin",
     CliError("current schema has no file_identifier: cannot test if "
              "\"d.bin\" matches the schema, use --raw-binary to read this "
              "file anyway."),
     1, {}},
    {"BinaryWithOtherIdentifier",
     {{"s.qvs", kSchemaWithIdentifier},
      {"d.bin", std::string("\x08\0\0\0ABCD\0\0\0\0", 12)}},
     "-t s.qvs -- d.bin",
     CliError("binary \"d.bin\" does not have expected file_identifier "
              "\"INVT\", use --raw-binary to read this file anyway."),
     1, {}},
    // -t reads a binary schema as a buffer of the root type: a layout that
    // would lead outside the buffer is refused before anything is printed.
    {"SchemaAsTextOutOfBounds", {{"s.qvs", "table T { t:T; }\nroot_type T;\n"}},
     "--schema -t s.qvs",
     CliError("the binary schema of \"s.qvs\" does not read as root type T "
              "(T.t: table outside the buffer); use --schema with -b"),
     1, {}},
    {"SchemaAsTextMakeRuleReadsNothing",
     {{"s.qvs", "table T { t:T; }\nroot_type T;\n"}}, "--schema -t -M s.qvs",
     "s.json: s.qvs s.qvs\n", 0, {}},
    // -M only prints rules: no directory, no files, with --corvo too.
    {"MakeRulesWriteNothing", {{"s.qvs", kSchemaWithIdentifier}},
     "-M -b -t -o out s.qvs", "", 0, {}},
    {"CorvoWithoutRpcGenerator", {{"s.qvs", kSchemaWithIdentifier}},
     "--corvo -M -b -t s.qvs",
     "quarvelc: warning: CORVO interface generator not implemented for "
     "binary\n"
     "quarvelc: warning: CORVO interface generator not implemented for "
     "text\n",
     0, {}},
    {"DoubleDashMayFollowFiles",
     {{"d.bin", std::string("\x08\0\0\0ABCD\0\0\0\0", 12)}},
     "-t missing.qvs -- d.bin", kMissing, 1, {}},
    // Both files are written; where case is ignored only one would stay.
    {"FilesDifferingInCase",
     {{"c.qvs", "namespace n;\ntable Foo { a:int; }\ntable foo { b:int; }\n"}},
     "--go -o out c.qvs",
     "quarvelc: warning: n: definitions Foo and foo are one name in the "
     "generated code of some languages\n"
     "quarvelc: warning: out/n/Foo.go and out/n/foo.go differ only in letter "
     "case: on a case-insensitive file system one replaces the other\n",
     0, {{"out/n/Foo.go", kExists}, {"out/n/foo.go", kExists}}},
};

// The prefix and CliCaseName form the full test name, such as Driver/CliTest.Run/Version, which
// can be used in a gtest filter. Names must therefore be unique within the table, and another
// table for CliTest needs a prefix of its own.
INSTANTIATE_TEST_SUITE_P(Driver, CliTest, ::testing::ValuesIn(kDriverCliCases),
                         CliCaseName);

}  // namespace
}  // namespace quarvel_test
