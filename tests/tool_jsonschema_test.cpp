// quarvel jsonschema, checked with a real JSON Schema validator (ajv, from
// npm, which .ci/run installs into a cache outside the tree): for each
// schema, documents that `quarvelc -b --strict-json` accepts validate and
// those it rejects do not. Every document also states the verdict expected,
// so the set keeps covering each kind of rejection.

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_util.h"
#include "tool/tool.h"

namespace {

using quarvel_test::ReadFile;
using quarvel_test::RunCommand;
using quarvel_test::ShellQuote;
using quarvel_test::WriteFile;

// Where .ci/run installs ajv: QUARVEL_NPM_PREFIX, or quarvel-npm in the
// user's cache directory.
std::string AjvPrefix() {
  // The places are tried in order: the explicit prefix, then the cache directory, then .cache in
  // the home directory.
  if (const char *p = getenv("QUARVEL_NPM_PREFIX")) return p;
  const char *cache = getenv("XDG_CACHE_HOME");
  const char *home = getenv("HOME");
  // An empty XDG_CACHE_HOME counts as unset; otherwise the path would start at the root directory.
  if (cache && *cache) return std::string(cache) + "/quarvel-npm";
  // A std::string must not be built from a null pointer, so a missing HOME becomes an empty
  // string.
  return std::string(home ? home : "") + "/.cache/quarvel-npm";
}

// The script's arguments are the prefix, the JSON Schema and then the documents. It prints one
// digit for each document, in order, and a newline. A document that is not valid JSON counts as
// rejected, but a schema that does not compile is outside the try, so it ends the script with an
// error. With strict off, ajv tolerates keywords it does not know.
const char kValidator[] = R"(
const Ajv = require(process.argv[2] + "/node_modules/ajv/dist/2020").default;
const fs = require("fs");
const ajv = new Ajv({strict: false});
const validate = ajv.compile(JSON.parse(fs.readFileSync(process.argv[3], "utf8")));
let out = "";
for (const f of process.argv.slice(4)) {
  let ok;
  try { ok = validate(JSON.parse(fs.readFileSync(f, "utf8"))); } catch (e) { ok = false; }
  out += ok ? "1" : "0";
}
console.log(out);
)";

// The verdict in accepted applies to both judges, the compiler and the validator.
struct Doc {
  const char *json;
  bool accepted;
};

struct SchemaCase {
  const char *name;
  const char *schema;
  std::vector<Doc> docs;
};

// Blue has the value 5, as it follows Green = 4, so the documents can write it as "Blue" or as 5.
// The only union member is Leaf with type 1, which makes a u_type of 3 invalid.
const char kKinds[] = R"(namespace k;
enum Color : byte { Red, Green = 4, Blue }
enum F : ubyte (bit_flags) { A, B }
struct P { x:short; y:float; }
table Leaf { v:int; }
union U { Leaf }
table T {
  b:byte; ub:ubyte; bo:bool; i16:short; u32:uint; l:long; ul:ulong;
  f:float; dd:double = 2.5; c:Color = Blue; fl:F; p:P; u:U; s:string;
  vs:[string]; vp:[P]; vc:[Color]; vl:[Leaf]; d:int (deprecated);
}
root_type T;
)";

// The rows sit on the edges of each rule. An 8-bit field takes whole numbers from -256 to 255
// whatever its sign, so 200 fits the signed b and -1 the unsigned ub, while 256 and -257 are
// refused. An integer field wants the full name "k.Color.Red", an enum field the bare "Blue". A
// struct needs all its fields in any order, and a union value needs a matching u_type, before or
// after it.
const SchemaCase kCases[] = {
    {"every_kind",
     kKinds,
     {
         {"{}", true},
         {R"({"b": 200, "ub": -1, "bo": true, "i16": -65536, "u32": 4294967295})", true},
         {R"({"b": -256})", true},
         {R"({"b": 256})", false},
         {R"({"b": -257})", false},
         {R"({"i16": 65536})", false},
         {R"({"b": 1.5})", false},
         {R"({"b": "007", "ub": "-12", "u32": ""})", true},
         {R"({"ub": "256"})", false},
         {R"({"b": "5x"})", false},
         {R"({"b": "k.Color.Red", "u32": "k.F.A k.F.B"})", true},
         {R"({"b": "Color.Red"})", false},
         {R"({"b": "Red"})", false},
         {R"({"l": 9223372036854775807, "ul": 18446744073709551615})", true},
         {R"({"l": "-9223372036854775808", "ul": -1})", true},
         {R"({"l": 99999999999999999999})", false},
         {R"({"ul": "99999999999999999999"})", false},
         {R"({"f": 1, "dd": "1.5"})", true},
         {R"({"f": "-inf", "dd": " 0x1p3"})", true},
         {R"({"f": "nan", "dd": "Infinity"})", true},
         {"{\"f\": \"nan(1)\"}", false},
         {R"({"f": "nanx"})", false},
         {R"({"f": "1.5x"})", false},
         {R"({"f": "x"})", false},
         {R"({"c": "Blue", "fl": "A B"})", true},
         {R"({"c": 5})", true},
         {R"({"c": "Red Blue"})", true},
         {R"({"c": "Purple"})", false},
         {R"({"c": "Color.Red"})", false},
         {R"({"p": {"y": 2, "x": 1}})", true},
         {R"({"p": {"x": 1}})", false},
         {R"({"p": {"x": 1, "y": 2, "z": 3}})", false},
         {R"({"p": {"x": null, "y": 1}})", false},
         {R"({"u_type": "Leaf", "u": {"v": 1}})", true},
         {R"({"u": {"v": 1}, "u_type": 1})", true},
         {R"({"u_type": "NONE"})", true},
         {R"({"u": {"v": 1}})", false},
         {R"({"u_type": "NONE", "u": {"v": 1}})", false},
         {R"({"u_type": 3, "u": {"v": 1}})", false},
         {R"({"u_type": "Leaf", "u": {"zz": 1}})", false},
         {R"({"s": null, "vs": null, "p": null, "u": null})", true},
         {R"({"s": "\u00e9", "vs": ["a", ""], "vc": ["Green", 0]})", true},
         {R"({"s": 5})", false},
         {R"({"vs": "a"})", false},
         {R"({"vs": [null]})", false},
         {R"({"vp": [{"x": 1, "y": 2.5}], "vl": [{"v": 1}, {}]})", true},
         {R"({"vl": [{"w": 1}]})", false},
         {R"({"vc": ["Purple"]})", false},
         {R"({"d": 5})", true},
         {R"({"zz": 5})", false},
         {"[]", false},
         {"\"T\"", false},
     }},
    // JSON data does not check required fields.
    {"required_and_nested",
     "namespace n.m;\ntable Inner { id:string (required); }\n"
     "table Outer { inner:Inner (required); list:[Inner]; n:int = 7; }\n"
     "root_type Outer;\n",
     {
         {R"({"inner": {"id": "x"}, "list": [{"id": "y"}], "n": 3})", true},
         {"{}", true},
         {R"({"inner": null, "list": [{}]})", true},
         {R"({"inner": 5})", false},
         {R"({"list": [null]})", false},
         {R"({"inner": {"id": "x", "n": 1}})", false},
     }},
};

// Expects the caller to have written the schema to s.qvs in dir. A document counts as accepted
// when quarvelc exits with 0.
bool AcceptedByCompiler(const std::string &dir, const std::string &doc) {
  const std::string out = dir + "/out";
  // Clears the output of the previous document, so each run starts from the same state.
  RunCommand("rm -rf " + ShellQuote(out));
  return RunCommand(ShellQuote(quarvel_test::QuarvelcPath()) +
                    " --strict-json -b -o " + ShellQuote(out) + " " +
                    ShellQuote(dir + "/s.qvs") + " " + ShellQuote(doc)) == 0;
}

TEST(JsonSchemaTest, ValidatesExactlyWhatTheCompilerAccepts) {
  const std::string prefix = AjvPrefix();
  // Both node and the ajv build for draft 2020-12 are needed. Without them the test is skipped
  // rather than failed, so a machine that lacks them still gets a green run without this check.
  if (!quarvel_test::HaveTool("node") ||
      !quarvel_test::PathExists(prefix + "/node_modules/ajv/dist/2020.js")) {
    GTEST_SKIP() << "ajv is not installed under " << prefix
                 << " (.ci/run installs it with npm install --prefix)";
  }
  quarvel_test::TempDir dir;
  const std::string d = dir.path();
  WriteFile(d + "/validate.js", kValidator);
  for (const SchemaCase &c : kCases) {
    WriteFile(d + "/s.qvs", c.schema);
    quarvel_tool::Io io;
    ASSERT_EQ(0, quarvel_tool::RunTool({"jsonschema", d + "/s.qvs"}, &io))
        << io.err;
    WriteFile(d + "/s.schema.json", io.out);
    // The three strings hold one digit for each document in the same order, so documents accepted,
    // refused and accepted give "101" in expected and compiler.
    std::string args, compiler, expected;
    for (size_t i = 0; i < c.docs.size(); i++) {
      // The numbering restarts with each schema, so files of an earlier case are overwritten.
      // Leftovers do no harm, because args names just the documents of this case.
      const std::string doc = d + "/doc" + std::to_string(i) + ".json";
      WriteFile(doc, c.docs[i].json);
      args += " " + ShellQuote(doc);
      compiler += AcceptedByCompiler(d, doc) ? "1" : "0";
      expected += c.docs[i].accepted ? "1" : "0";
    }
    std::string validator;
    // The validator runs once for all documents of a case, so the JSON Schema is compiled a single
    // time. A failure of the script itself, as opposed to a refused document, stops the test here.
    ASSERT_EQ(0, RunCommand("node " + ShellQuote(d + "/validate.js") + " " +
                                ShellQuote(prefix) + " " +
                                ShellQuote(d + "/s.schema.json") + args,
                            &validator))
        << validator;
    // Compares the written verdicts with the compiler first, then the compiler with the validator,
    // so a failure shows whether the table or the generated JSON Schema disagrees. The added
    // newline is the one console.log prints.
    EXPECT_EQ(expected, compiler) << c.name;
    EXPECT_EQ(compiler + "\n", validator) << c.name;
    // Names each document on which the two disagree, as the digit strings alone are hard to read.
    // The bounds leave out the final newline and cope with a validator output that is too short.
    for (size_t i = 0; i < c.docs.size(); i++) {
      if (i < compiler.size() && i + 1 < validator.size() &&
          compiler[i] != validator[i]) {
        ADD_FAILURE() << c.name << ": " << c.docs[i].json;
      }
    }
  }
}

// Looks at the text of the generated JSON Schema alone, so it runs even where node and ajv are not
// installed.
TEST(JsonSchemaTest, DefaultsAndRoot) {
  quarvel_test::TempDir dir;
  WriteFile(dir.path() + "/s.qvs", kKinds);
  quarvel_tool::Io io;
  ASSERT_EQ(0, quarvel_tool::RunTool(
                   {"jsonschema", "--root", "k.Leaf", dir.path() + "/s.qvs"},
                   &io));
  EXPECT_NE(std::string::npos, io.out.find("\"$ref\": \"#/$defs/k.Leaf\""));
  // With k.Leaf as the root, T must not appear: Leaf does not refer to it. The quotes belong to
  // the pattern, so it matches the whole name.
  EXPECT_EQ(std::string::npos, io.out.find("\"k.T\""));
  quarvel_tool::Io all;
  ASSERT_EQ(0, quarvel_tool::RunTool({"jsonschema", dir.path() + "/s.qvs"}, &all));
  // The default of an enum field is written as its name, not as its number 5, whereas the default
  // of dd stays a plain number.
  EXPECT_NE(std::string::npos, all.out.find("\"default\": \"Blue\""));
  EXPECT_NE(std::string::npos, all.out.find("\"default\": 2.5"));
  EXPECT_NE(std::string::npos,
            all.out.find("\"$schema\": \"https://json-schema.org/draft/2020-12/schema\""));
}

}  // namespace
