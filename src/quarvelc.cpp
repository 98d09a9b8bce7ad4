// quarvelc, the schema compiler's command line. It reads the options, then
// walks the input files in order (schemas, JSON data, and binary buffers after
// "--"), parses each with the parser of the most recent schema and runs the
// selected generators on it. Every message goes to standard output; every
// error ends the run with status 1. Tested by tests/cli_test.cpp.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "driver.h"
#include "quarvel/code_generators.h"
#include "quarvel/idl.h"
#include "quarvel/util.h"
#include "generators.h"

namespace {

using quarvel::Parser;

const char kVersion[] = "1.5.0 (Apr 29 2017)";

// A source generator: the files it would write, or false with the reason.
typedef bool (*GenerateFunction)(const Parser &parser,
                                 const std::string &file_name,
                                 quarvel::GeneratedFiles *out,
                                 std::string *error);

// The data rows write in place, from the builder: the file they write, and
// the writing.
struct DataOutput {
  std::string (*output_name)(const Parser &parser,
                             const std::string &file_name);
  bool (*write)(const Parser &parser, const std::string &path,
                const std::string &file_name, std::string *error);
};

struct GeneratorEntry {
  GenerateFunction generate;  // null for a data row
  const char *short_option;   // null when there is none
  const char *long_option;
  const char *language_name;
  GenerateFunction generate_rpc;  // null when the language has none
  const char *help;
  DataOutput data;  // the data rows only
};

// Generators run for each file in this order, which is also the order of
// their lines in the usage text.
const GeneratorEntry generators[] = {
    {nullptr, "-b", "--binary", "binary", nullptr,
     "Generate wire format binaries for any data definitions",
     {quarvel::BinaryOutputName, quarvel::GenerateBinary}},
    {nullptr, "-t", "--json", "text", nullptr,
     "Generate text output for any data definitions",
     {quarvel::TextOutputName, quarvel::GenerateTextFile}},
    {quarvel::GenerateCPP, "-c", "--cpp", "C++", quarvel::GenerateCppCORVO,
     "Generate C++ headers for tables/structs", {}},
    {quarvel::GenerateGo, "-g", "--go", "Go", quarvel::GenerateGoCORVO,
     "Generate Go files for tables/structs", {}},
    {quarvel::GenerateJava, "-j", "--java", "Java", nullptr,
     "Generate Java classes for tables/structs", {}},
    {quarvel::GenerateJS, "-s", "--js", "JavaScript", nullptr,
     "Generate JavaScript code for tables/structs", {}},
    {quarvel::GenerateCSharp, "-n", "--csharp", "C#", nullptr,
     "Generate C# classes for tables/structs", {}},
    {quarvel::GeneratePython, "-p", "--python", "Python", nullptr,
     "Generate Python files for tables/structs", {}},
    {quarvel::GeneratePhp, nullptr, "--php", "PHP", nullptr,
     "Generate PHP files for tables/structs", {}},
    {quarvel::GenerateTS, nullptr, "--ts", "TypeScript", nullptr,
     "Generate TypeScript modules for tables/structs", {}},
    {quarvel::GenerateRust, nullptr, "--rust", "Rust", nullptr,
     "Generate Rust modules for tables/structs", {}},
};
constexpr size_t kNumGenerators = sizeof(generators) / sizeof(generators[0]);

// The usage text after the generator lines, but for the closing example.
const char kOptionHelp[] =
    "  -o PATH            Prefix PATH to all generated files.\n"
    "  -I PATH            Search for includes in the specified path.\n"
    "  -M                 Print make rules for generated files.\n"
    "  --version          Print the version number of quarvelc and exit.\n"
    "  --strict-json      Strict JSON: field names must be / will be quoted,\n"
    "                     no trailing commas in tables/vectors.\n"
    "  --allow-non-utf8   Pass non-UTF-8 input through parser and emit "
    "nonstandard\n"
    "                     \\x escapes in JSON. (Default is to raise parse "
    "error on\n"
    "                     non-UTF-8 input.)\n"
    "  --defaults-json    Output fields whose value is the default when\n"
    "                     writing JSON\n"
    "  --unknown-json     Allow fields in JSON that are not defined in the\n"
    "                     schema. These fields will be discared when "
    "generating\n"
    "                     binaries.\n"
    "  --no-prefix        Don't prefix enum values with the enum type in C++.\n"
    "  --scoped-enums     Use C++11 style scoped and strongly typed enums.\n"
    "                     also implies --no-prefix.\n"
    "  --gen-includes     (deprecated), this is the default behavior.\n"
    "                     If the original behavior is required (no include\n"
    "                     statements) use --no-includes.\n"
    "  --no-includes      Don't generate include statements for included\n"
    "                     schemas the generated file depends on (C++).\n"
    "  --gen-mutable      Generate accessors that can mutate buffers "
    "in-place.\n"
    "  --gen-onefile      Generate single output file for C#.\n"
    "  --gen-name-strings Generate type name functions for C++.\n"
    "  --escape-orvid-ids Disable appending '_' in namespaces names.\n"
    "  --gen-object-api   Generate an additional object-based API.\n"
    "  --cpp-ptr-type T   Set object API pointer type (default "
    "std::unique_ptr)\n"
    "  --raw-binary       Allow binaries without file_indentifier to be read.\n"
    "                     This may crash quarvelc given a mismatched schema.\n"
    "  --orvid            Input is a .orvid, translate to .qvs.\n"
    "  --corvo             Generate CORVO interfaces for the specified "
    "languages\n"
    "  --schema           Serialize schemas instead of JSON (use with -b)\n"
    "  --conform FILE     Specify a schema the following schemas should be\n"
    "                     an evolution of. Gives errors if not.\n"
    "  --conform-includes Include path for the schema given with --conform\n"
    "    PATH             \n"
    "FILEs may be schemas, or JSON files (conforming to preceding schema)\n"
    "FILEs after the -- must be binary quarvel format files.\n"
    "Output files are named using the base file name of the input,\n"
    "and written to the current directory or the path given by -o.\n";

// Bytes a binary input needs before anything may look into it: the root
// offset, then (unless read raw) the file identifier.
const size_t kRootOffsetSize = sizeof(quarvel::uoffset_t);
const size_t kFileIdentifierSize = quarvel::kFileIdentifierLength;

const char *g_program_name = "quarvelc";
// Before the parser, which frees its builder's memory through it.
quarvel::PrefaultingAllocator g_builder_memory;
std::unique_ptr<Parser> g_parser;  // the parser of the most recent schema

// What the command line asked for, beyond the parser options.
struct DriverOptions {
  quarvel::IDLOptions opts;
  std::vector<std::string> filenames;
  std::vector<const char *> include_directories;
  std::vector<const char *> conform_include_directories;
  std::string conform_to_schema;
  std::string output_path;  // empty, or ends in '/'
  size_t binary_files_from = std::numeric_limits<size_t>::max();
  bool any_generator = false;
  bool print_make_rules = false;
  bool raw_binary = false;
  bool schema_binary = false;
  bool corvo = false;
  bool generator_enabled[kNumGenerators] = {};
};

std::string Usage() {
  std::string usage = "usage: " + std::string(g_program_name) +
                      " [OPTION]... FILE... [-- FILE...]\n";
  for (const auto &g : generators) {
    char line[256];
    snprintf(line, sizeof(line), "  %-12s %s %s.\n", g.long_option,
             g.short_option ? g.short_option : "  ", g.help);
    usage += line;
  }
  return usage + kOptionHelp + "example: " + g_program_name +
         " -c -b schema1.qvs schema2.qvs data.json\n";
}

[[noreturn]] void Error(const std::string &err, bool usage = false,
                        bool show_exe_name = true) {
  if (show_exe_name) printf("%s: ", g_program_name);
  printf("error: %s\n", err.c_str());
  if (usage) fputs(Usage().c_str(), stdout);
  g_parser.reset();
  exit(1);
}

void Warn(const std::string &warn, bool show_exe_name = true) {
  if (show_exe_name) printf("%s: ", g_program_name);
  printf("warning: %s\n", warn.c_str());
}

// Options that take the next argument.
struct ValueOption {
  const char *name;
  const char *missing;  // what the message says is missing
  void (*apply)(DriverOptions *d, const char *value);
};

const ValueOption kValueOptions[] = {
    {"-o", "path",
     [](DriverOptions *d, const char *v) {
       d->output_path = quarvel::ConCatPathFileName(v, "");
     }},
    {"-I", "path",
     [](DriverOptions *d, const char *v) {
       d->include_directories.push_back(v);
     }},
    {"--conform", "path",
     [](DriverOptions *d, const char *v) { d->conform_to_schema = v; }},
    {"--conform-includes", "path",
     [](DriverOptions *d, const char *v) {
       d->conform_include_directories.push_back(v);
     }},
    {"--cpp-ptr-type", "type",
     [](DriverOptions *d, const char *v) { d->opts.cpp_ptr_type = v; }},
};

// Options that stand alone.
struct FlagOption {
  const char *name;
  void (*apply)(DriverOptions *d);
};

const FlagOption kFlagOptions[] = {
    {"--strict-json", [](DriverOptions *d) { d->opts.strict_json = true; }},
    {"--allow-non-utf8",
     [](DriverOptions *d) { d->opts.allow_non_utf8 = true; }},
    {"--no-js-exports", [](DriverOptions *d) { d->opts.no_js_exports = true; }},
    {"--defaults-json", [](DriverOptions *d) { d->opts.defaults_json = true; }},
    {"--unknown-json", [](DriverOptions *d) { d->opts.unknown_json = true; }},
    {"--no-prefix", [](DriverOptions *d) { d->opts.prefix_enums = false; }},
    {"--scoped-enums",
     [](DriverOptions *d) {
       d->opts.prefix_enums = false;
       d->opts.scoped_enums = true;
     }},
    {"--no-union-value-namespacing",
     [](DriverOptions *d) { d->opts.union_value_namespacing = false; }},
    {"--gen-mutable", [](DriverOptions *d) { d->opts.gen_mutable = true; }},
    {"--gen-name-strings",
     [](DriverOptions *d) { d->opts.gen_name_strings = true; }},
    {"--gen-object-api",
     [](DriverOptions *d) { d->opts.gen_object_api = true; }},
    {"--gen-all",
     [](DriverOptions *d) {
       d->opts.gen_all = true;
       d->opts.gen_includes = false;
     }},
    {"--gen-includes",
     [](DriverOptions *) {
       Warn("--gen-includes is deprecated (it is now default)", false);
     }},
    {"--no-includes", [](DriverOptions *d) { d->opts.gen_includes = false; }},
    {"--gen-onefile", [](DriverOptions *d) { d->opts.gen_onefile = true; }},
    {"--raw-binary", [](DriverOptions *d) { d->raw_binary = true; }},
    {"--",
     [](DriverOptions *d) { d->binary_files_from = d->filenames.size(); }},
    {"--orvid", [](DriverOptions *d) { d->opts.orvid_mode = true; }},
    {"--escape-orvid-ids",
     [](DriverOptions *d) { d->opts.escape_orvid_ids = true; }},
    {"--schema", [](DriverOptions *d) { d->schema_binary = true; }},
    {"-M", [](DriverOptions *d) { d->print_make_rules = true; }},
    {"--version",
     [](DriverOptions *) {
       printf("quarvelc version %s\n", kVersion);
       exit(0);
     }},
    {"--corvo", [](DriverOptions *d) { d->corvo = true; }},
};

bool ScanValueOption(int argc, char *argv[], int *i, DriverOptions *d) {
  const std::string arg = argv[*i];
  for (const auto &option : kValueOptions) {
    if (arg != option.name) continue;
    if (++*i >= argc) {
      Error("missing " + std::string(option.missing) + " following: " + arg,
            true);
    }
    option.apply(d, argv[*i]);
    return true;
  }
  return false;
}

bool ScanFlagOption(const std::string &arg, DriverOptions *d) {
  for (const auto &option : kFlagOptions) {
    if (arg != option.name) continue;
    option.apply(d);
    return true;
  }
  return false;
}

bool SelectGenerator(const std::string &arg, DriverOptions *d) {
  for (size_t i = 0; i < kNumGenerators; i++) {
    const auto &g = generators[i];
    if (arg == g.long_option || (g.short_option && arg == g.short_option)) {
      d->generator_enabled[i] = true;
      d->any_generator = true;
      return true;
    }
  }
  return false;
}

void ScanArguments(int argc, char *argv[], DriverOptions *d) {
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (arg[0] != '-') {
      d->filenames.push_back(arg);
      continue;
    }
    // Single-dash options must precede all file names.
    if (!d->filenames.empty() && arg[1] != '-') {
      Error("invalid option location: " + arg, true);
    }
    if (ScanValueOption(argc, argv, &i, d) || ScanFlagOption(arg, d) ||
        SelectGenerator(arg, d)) {
      continue;
    }
    Error("unknown commandline argument: " + arg, true);
  }
}

void CheckArguments(const DriverOptions &d) {
  if (d.filenames.empty()) Error("missing input files", false, true);
  if (d.opts.orvid_mode) {
    if (d.any_generator) {
      Error("cannot generate code directly from .orvid files", true);
    }
  } else if (!d.any_generator && d.conform_to_schema.empty()) {
    Error("no options: specify at least one generator.", true);
  }
}

// An input's bytes: mapped in place where the file allows it, read into
// memory otherwise. A text is zero-terminated either way.
struct InputFile {
  quarvel::MappedFile mapped;
  std::string read;

  const char *data() const {
    return mapped.is_open() ? mapped.data() : read.c_str();
  }
  size_t size() const { return mapped.is_open() ? mapped.size() : read.size(); }
};

bool LoadText(const std::string &name, InputFile *text) {
  return text->mapped.Open(name.c_str()) ||
         quarvel::LoadFile(name.c_str(), false, &text->read);
}

// Text inputs reach the parser as zero-terminated text, so a zero byte would
// silently cut them short.
void CheckIsText(const std::string &name, const InputFile &text) {
  if (memchr(text.data(), 0, text.size())) {
    Error("input file appears to be binary: " + name, true);
  }
}

// Parses with the directory of the file itself searched for includes after
// the given ones; a parse error is printed as the parser reports it.
void ParseFile(Parser &parser, const std::string &filename,
               const InputFile &text,
               std::vector<const char *> &include_directories) {
  auto local_include_directory = quarvel::StripFileName(filename);
  include_directories.push_back(local_include_directory.c_str());
  include_directories.push_back(nullptr);
  // A long JSON text leaves memory as it is read, for room for the buffer,
  // and the buffer's next pages are made ready.
  struct Progress {
    const quarvel::MappedFile *mapped;
    const quarvel::QuarvelBuilder *builder;
  } progress = {&text.mapped, &parser.builder_};
  if (text.mapped.is_open()) {
    parser.SetJsonProgress(
        [](void *context, const char *read_to) {
          const Progress *p = static_cast<const Progress *>(context);
          p->mapped->Release(read_to);
          g_builder_memory.Ahead(p->builder->GetCurrentBufferPointer());
        },
        &progress);
  }
  if (!parser.Parse(text.data(), include_directories.data(),
                    filename.c_str())) {
    Error(parser.error_, false, false);
  }
  g_builder_memory.Stop();
  parser.SetJsonProgress(nullptr, nullptr);
  include_directories.pop_back();
  include_directories.pop_back();
}

void LoadConformSchema(Parser *conform_parser, DriverOptions *d) {
  if (d->conform_to_schema.empty()) return;
  const auto &path = d->conform_to_schema;
  InputFile text;
  if (!LoadText(path, &text)) Error("unable to load schema: " + path);
  CheckIsText(path, text);
  ParseFile(*conform_parser, path, text, d->conform_include_directories);
}

// A raw buffer shorter than its root offset cannot be read at all; reject it
// before anything looks inside.
void CheckRootOffsetFits(const std::string &name, size_t size) {
  if (size >= kRootOffsetSize) return;
  Error("binary \"" + name + "\" is too short (" + quarvel::NumToString(size) +
        " bytes) to hold a root offset");
}

// A buffer too short to hold an identifier cannot match one.
void CheckFileIdentifier(const std::string &name, const uint8_t *data,
                         size_t size) {
  const auto &identifier = g_parser->file_identifier_;
  if (identifier.empty()) {
    Error("current schema has no file_identifier: cannot test if \"" + name +
          "\" matches the schema, use --raw-binary to read this file anyway.");
  }
  if (size < kRootOffsetSize + kFileIdentifierSize ||
      !quarvel::BufferHasIdentifier(data, identifier.c_str())) {
    Error("binary \"" + name + "\" does not have expected file_identifier \"" +
          identifier + "\", use --raw-binary to read this file anyway.");
  }
}

// Checks that a binary input is a sound buffer of the current schema's root
// type before any generator reads it. Without a root type nothing reads
// inside the buffer (-b copies it, -t writes nothing).
void VerifyBinaryInput(const Parser &parser, const std::string &name,
                       const uint8_t *data, size_t size) {
  if (!parser.root_struct_def_) return;
  std::string fault;
  if (quarvel::VerifyBufferWithSchema(parser, data, size, &fault)) return;
  Error("binary \"" + name + "\" is not a valid buffer of root type " +
        parser.root_struct_def_->name + ": " + fault);
}

// A pipe or a device cannot tell its size: it is read to its end (at most
// the largest buffer) and then copied into the builder.
const uint8_t *ReadStreamIntoBuilder(const std::string &name,
                                     quarvel::QuarvelBuilder *builder,
                                     size_t *size) {
  std::string bytes;
  if (!quarvel::LoadFile(name.c_str(), true, &bytes)) {
    Error("unable to load file: " + name);
  }
  *size = bytes.size();
  builder->Clear();
  uint8_t *data = builder->PushQuarvelSpace(*size);
  if (!data) Error("binary \"" + name + "\" is too large");
  if (*size) memcpy(data, bytes.data(), *size);
  return data;
}

bool IsStream(const std::string &name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
         !S_ISDIR(st.st_mode);
}

// Reads a whole file into the builder's own memory, which adopts it as its
// finished buffer: large inputs are neither copied nor held twice.
const uint8_t *ReadIntoBuilder(const std::string &name,
                               quarvel::QuarvelBuilder *builder,
                               size_t *size) {
  if (IsStream(name)) return ReadStreamIntoBuilder(name, builder, size);
  std::ifstream ifs;
  if (!quarvel::DirExists(name.c_str())) {
    ifs.open(name, std::ifstream::binary);
  }
  if (ifs.is_open()) ifs.seekg(0, std::ios::end);
  auto end = ifs.is_open() ? ifs.tellg() : std::streampos(-1);
  if (end < 0) Error("unable to load file: " + name);
  *size = static_cast<size_t>(end);
  ifs.seekg(0, std::ios::beg);
  builder->Clear();
  uint8_t *data = builder->PushQuarvelSpace(*size);
  if (!data) Error("binary \"" + name + "\" is too large");
  ifs.read(reinterpret_cast<char *>(data),
           static_cast<std::streamsize>(*size));
  if (ifs.bad() || static_cast<size_t>(ifs.gcount()) != *size) {
    Error("unable to load file: " + name);
  }
  return data;
}

// Adopts a binary input as the current parser's finished buffer. It is
// copied, not mapped: a mapping would show changes another process makes
// to the file after it was verified.
void LoadBinaryInput(const DriverOptions &d, const std::string &name) {
  size_t size = 0;
  const uint8_t *data = ReadIntoBuilder(name, &g_parser->builder_, &size);
  if (d.raw_binary) {
    CheckRootOffsetFits(name, size);
  } else {
    CheckFileIdentifier(name, data, size);
  }
  VerifyBinaryInput(*g_parser, name, data, size);
}

bool WillPrintText(const DriverOptions &d) {
  if (d.print_make_rules) return false;
  for (size_t i = 0; i < kNumGenerators; i++) {
    if (generators[i].data.write == quarvel::GenerateTextFile &&
        d.generator_enabled[i]) {
      return true;
    }
  }
  return false;
}

// With --schema the builder holds a binary schema, which -t reads as if it
// were a buffer of the root type; a layout that does not fit would be read
// out of bounds, so it is refused.
void VerifySchemaForText(const Parser &parser, const std::string &name) {
  if (!parser.root_struct_def_) return;
  std::string fault;
  const auto &builder = parser.builder_;
  if (quarvel::VerifyBufferWithSchema(parser, builder.GetBufferPointer(),
                                      builder.GetSize(), &fault)) {
    return;
  }
  Error("the binary schema of \"" + name + "\" does not read as root type " +
        parser.root_struct_def_->name + " (" + fault +
        "); use --schema with -b");
}

// Schemas get a fresh parser each; JSON data and Orvid files are read by the
// parser of the schema before them.
bool WillGenerateSource(const DriverOptions &d) {
  if (d.print_make_rules) return false;
  for (size_t i = 0; i < kNumGenerators; i++) {
    if (generators[i].generate && d.generator_enabled[i]) return true;
  }
  return false;
}

void WarnOfFoldedNames(const DriverOptions &d) {
  if (!WillGenerateSource(d)) return;
  for (const auto &clash : quarvel::FoldedNameClashes(*g_parser)) {
    Warn(clash + " are one name in the generated code of some languages");
  }
}

void LoadTextInput(DriverOptions *d, const Parser &conform_parser,
                   const std::string &name, const InputFile &text) {
  CheckIsText(name, text);
  bool is_schema = quarvel::GetExtension(name) == "qvs";
  if (is_schema) {
    g_parser.reset();
    g_parser.reset(new Parser(d->opts, &g_builder_memory));
  }
  ParseFile(*g_parser, name, text, d->include_directories);
  if (is_schema) WarnOfFoldedNames(*d);
  if (is_schema && !d->conform_to_schema.empty()) {
    std::string err;
    if (!quarvel::CheckEvolution(*g_parser, conform_parser, &err)) {
      Error("schemas don't conform: " + err);
    }
  }
  if (d->schema_binary) {
    quarvel::WriteBinarySchema(g_parser.get());
    g_parser->file_extension_ = "bqvs";
    if (WillPrintText(*d)) VerifySchemaForText(*g_parser, name);
  }
}

// Source outputs depend on the schema and everything it includes.
std::vector<std::string> SchemaDependencies(const std::string &name) {
  auto files = g_parser->GetIncludedFilesRecursive(name);
  return std::vector<std::string>(files.begin(), files.end());
}

// Data outputs depend on the data file and the schema of its root type (a
// binary schema, --schema, may come without one).
std::vector<std::string> DataDependencies(const std::string &name) {
  std::vector<std::string> dependencies(1, name);
  auto root = g_parser->root_struct_def_;
  for (const auto &file :
       g_parser->GetIncludedFilesRecursive(root ? root->file : name)) {
    dependencies.push_back(file);
  }
  return dependencies;
}

void PrintMakeRule(const DriverOptions &d,
                   const std::vector<std::string> &outputs,
                   const std::vector<std::string> &dependencies) {
  std::vector<std::string> paths;
  for (const auto &output : outputs) paths.push_back(d.output_path + output);
  // make has no way to quote a line break inside a name.
  std::vector<std::string> all = paths;
  all.insert(all.end(), dependencies.begin(), dependencies.end());
  for (const auto &path : all) {
    if (path.find('\n') != std::string::npos) {
      Error("cannot print a make rule for a path holding a line break: " +
            path);
    }
  }
  auto rule = quarvel::MakeRule(paths, dependencies);
  if (!rule.empty()) printf("%s\n", rule.c_str());
}

// Runs a source generator; with -M prints the rule of the files it made,
// otherwise writes them. `failure` starts the message of an error.
void RunSourceGenerator(GenerateFunction generate, const std::string &failure,
                        const DriverOptions &d, const std::string &name,
                        const std::string &base_name) {
  quarvel::GeneratedFiles files;
  std::string error;
  if (!generate(*g_parser, base_name, &files, &error)) {
    Error(failure + ": " + error);
  }
  if (d.print_make_rules) {
    std::vector<std::string> outputs;
    for (const auto &file : files) outputs.push_back(file.path);
    PrintMakeRule(d, outputs, SchemaDependencies(name));
  } else {
    const std::string collision = quarvel::CaseCollision(d.output_path, files);
    if (!collision.empty()) {
      Warn(collision + " differ only in letter case: on a case-insensitive "
           "file system one replaces the other");
    }
    if (!quarvel::WriteGeneratedFiles(d.output_path, files, &error)) {
      Error(failure + ": " + error);
    }
  }
}

void RunDataGenerator(const GeneratorEntry &g, const DriverOptions &d,
                      const std::string &name, const std::string &base_name) {
  const auto output = g.data.output_name(*g_parser, base_name);
  if (output.empty()) return;
  if (d.print_make_rules) {
    PrintMakeRule(d, {output}, DataDependencies(name));
    return;
  }
  const std::string failure = "Unable to generate " +
                              std::string(g.language_name) + " for " +
                              base_name;
  std::string error;
  if (!quarvel::CreateParentDirectories(d.output_path + output, &error) ||
      !g.data.write(*g_parser, d.output_path, base_name, &error)) {
    Error(error.empty() ? failure : failure + ": " + error);
  }
}

void RunGenerator(const GeneratorEntry &g, const DriverOptions &d,
                  const std::string &name, const std::string &base_name) {
  if (!g.generate) {
    RunDataGenerator(g, d, name, base_name);
    return;
  }
  RunSourceGenerator(g.generate,
                     "Unable to generate " + std::string(g.language_name) +
                         " for " + base_name,
                     d, name, base_name);
}

void RunRpcGenerator(const GeneratorEntry &g, const DriverOptions &d,
                     const std::string &name, const std::string &base_name) {
  if (!g.generate_rpc) {
    Warn("CORVO interface generator not implemented for " +
         std::string(g.language_name));
    return;
  }
  RunSourceGenerator(
      g.generate_rpc,
      "Unable to generate CORVO interface for " + std::string(g.language_name),
      d, name, base_name);
}

void RunGenerators(const DriverOptions &d, const std::string &name,
                   const std::string &base_name) {
  for (size_t i = 0; i < kNumGenerators; i++) {
    const auto &g = generators[i];
    if (!d.generator_enabled[i]) continue;
    RunGenerator(g, d, name, base_name);
    if (d.corvo) RunRpcGenerator(g, d, name, base_name);
  }
}

// Orvid mode: the imported schema as .qvs text, written (or its rule
// printed) like any generator's files.
void GenerateSchemaText(const DriverOptions &d, const std::string &name,
                        const std::string &base_name) {
  RunSourceGenerator(quarvel::GenerateQVS, "Unable to generate .qvs for " +
                                               base_name,
                     d, name, base_name);
}

void ProcessFile(DriverOptions *d, const Parser &conform_parser, size_t k) {
  const auto &name = d->filenames[k];
  // A text input's bytes stay until its generators are done.
  InputFile input;
  if (k >= d->binary_files_from) {
    LoadBinaryInput(*d, name);
  } else {
    if (!LoadText(name, &input)) Error("unable to load file: " + name);
    LoadTextInput(d, conform_parser, name, input);
  }
  auto base_name = quarvel::StripPath(quarvel::StripExtension(name));
  RunGenerators(*d, name, base_name);
  if (d->opts.orvid_mode) GenerateSchemaText(*d, name, base_name);
  // The next file generates only its own definitions.
  g_parser->MarkGenerated();
}

int Run(int argc, char *argv[]) {
  // A truncated mapped input ends the run with a message written straight
  // to the descriptor: whole lines leave at once, so none is lost or
  // overtaken.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  quarvel::SetMappedFileErrorPrefix(
      (std::string(g_program_name) + ": ").c_str());
  DriverOptions d;
  ScanArguments(argc, argv, &d);
  CheckArguments(d);
  // The conformance base is read with default options, not the command's.
  Parser conform_parser;
  LoadConformSchema(&conform_parser, &d);
  g_parser.reset(new Parser(d.opts, &g_builder_memory));
  for (size_t k = 0; k < d.filenames.size(); k++) {
    ProcessFile(&d, conform_parser, k);
  }
  g_parser.reset();
  return 0;
}

}  // namespace

// Messages and make rules that could not be written (standard output on a
// full disk) fail the run at exit: status 0 would say they were printed.
void CheckStandardOutput() {
  int failed = fflush(stdout) != 0 ? errno : 0;
  if (!failed && !ferror(stdout)) return;
  fprintf(stderr, "%s: error: cannot write standard output%s%s\n",
          g_program_name, failed ? ": " : "", failed ? strerror(failed) : "");
  _exit(1);
}

// Memory running out anywhere unwinds to here, which removes the temporary
// files of open outputs on the way.
int main(int argc, char *argv[]) {
  if (argc > 0) g_program_name = argv[0];
  atexit(CheckStandardOutput);
  quarvel::RemoveTemporaryFilesOnSignals();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc &) {
    Error("out of memory");
  }
}
