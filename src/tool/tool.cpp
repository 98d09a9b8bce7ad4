// Dispatch, help and the shared conventions of the subcommands (tool.h).

#include "tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>

namespace quarvel_tool {

namespace {

// Bold and red, as the parameters of a terminal colour sequence; Paint adds the rest.
const char kRed[] = "1;31";

// The help texts are printed unchanged, both by `quarvel help COMMAND` and by --help after the
// command, so each carries its own line breaks and final newline.
const char kAnnotateHelp[] =
    "usage: quarvel annotate SCHEMA.qvs BUFFER [options]\n"
    "\n"
    "Accounts for every byte of a binary buffer, in offset order: root\n"
    "offset, identifier, size prefix, vtables with their slots, tables and\n"
    "their fields (path, type, bytes, value), strings, vectors and their\n"
    "elements, structs, padding and bytes nothing refers to. An object that\n"
    "several paths reach is shown once, with every path. A damaged buffer is\n"
    "annotated as far as it can be read safely; its first fault is marked in\n"
    "place.\n"
    "\n"
    "options:\n"
    "  --root TYPE      read the buffer as this root type\n"
    "  --size-prefixed  the buffer starts with its 32-bit size\n"
    "  --json           one JSON document instead of text\n"
    "  -I DIR           search DIR for included schemas\n"
    "\n"
    "exit status: 0 a sound buffer, 1 a faulty one, 2 bad usage or an\n"
    "input that cannot be read.\n";

const char kVerifyHelp[] =
    "usage: quarvel verify SCHEMA.qvs BUFFER... [options]\n"
    "\n"
    "Checks each buffer as quarvelc does before it reads one, and prints\n"
    "\"FILE: ok\", or its first fault as a path, a byte offset and a reason:\n"
    "  m.bin: Monster.inventory at 0x1c: vector end 0x1f4 is past the buffer"
    " end 0x1c0\n"
    "\n"
    "options:\n"
    "  --root TYPE      read the buffers as this root type\n"
    "  --size-prefixed  the buffers start with their 32-bit size\n"
    "  -I DIR           search DIR for included schemas\n"
    "\n"
    "exit status: 0 when every buffer is sound, 1 when one is not, 2 bad\n"
    "usage or an input that cannot be read.\n";

const char kBreakingHelp[] =
    "usage: quarvel breaking OLD.qvs NEW.qvs [options]\n"
    "\n"
    "Lists every incompatibility of NEW with OLD, each with its place in both\n"
    "files, the rule it breaks and the classes of users it breaks:\n"
    "  binary  readers of existing buffers, or old readers of new ones\n"
    "  json    existing JSON data no longer reads, or reads differently\n"
    "  source  code written against OLD's generated code no longer builds\n"
    "Everything `quarvelc --conform` rejects is a binary break.\n"
    "\n"
    "options:\n"
    "  --classes LIST   the classes that make the exit status 1, as\n"
    "                   binary,json,source (default: binary)\n"
    "  --json           one JSON document instead of text\n"
    "  -I DIR           search DIR for included schemas\n"
    "\n"
    "exit status: 0 nothing in the chosen classes breaks, 1 something does,\n"
    "2 bad usage or an input that cannot be read.\n";

const char kJsonSchemaHelp[] =
    "usage: quarvel jsonschema SCHEMA.qvs [options]\n"
    "\n"
    "Prints a JSON Schema (draft 2020-12) of the root type that accepts the\n"
    "JSON that `quarvelc -b --strict-json` accepts: integers in the range of\n"
    "their width (64-bit ones included), quoted numbers, enums as names or\n"
    "numbers, unions with their type field, null for absent table fields,\n"
    "no unknown fields; defaults as \"default\". JSON Schema cannot tell 1.0\n"
    "from 1 nor see duplicate members: those the compiler rejects alone.\n"
    "\n"
    "options:\n"
    "  --root TYPE      describe this table instead of the root type\n"
    "  -I DIR           search DIR for included schemas\n"
    "\n"
    "exit status: 0 success, 2 bad usage or an input that cannot be read.\n";

const char kFmtHelp[] =
    "usage: quarvel fmt [--check | --stdout] FILE.qvs...\n"
    "\n"
    "Rewrites each schema in one canonical layout: one declaration, field,\n"
    "enum value or call per line, two spaces of indentation a level,\n"
    "canonical spaces between tokens, runs of blank lines kept as one. Every\n"
    "comment and documentation comment stays between the same tokens.\n"
    "Formatting twice changes nothing, and a file is rewritten only when its\n"
    "new text reads as the same binary schema.\n"
    "\n"
    "options:\n"
    "  --check          change nothing; list the files that would change\n"
    "  --stdout         print the formatted texts instead of rewriting\n"
    "\n"
    "exit status: 0 success (with --check: nothing would change), 1 with\n"
    "--check when a file would change, 2 bad usage or a file that does not\n"
    "read as a schema.\n";

int Help(const std::vector<std::string> &args, Io *io);

const char kHelpHelp[] =
    "usage: quarvel help [COMMAND]\n"
    "\n"
    "Prints the list of commands, or the help of one.\n";

// Built from the command table, so a new row there shows up here without further edits.
std::string Overview() {
  std::string s =
      "usage: quarvel COMMAND [ARGS]\n"
      "\n"
      "The everyday tool around quarvelc: look inside buffers, explain why\n"
      "one is rejected, check schema changes, format schemas, export JSON\n"
      "Schema.\n"
      "\n"
      "commands:\n";
  for (const Command &c : Commands()) {
    std::string name = c.name;
    // Pads names to a column of 12, so "annotate" gets 4 spaces. The subtraction is unsigned: a
    // command name must not be longer than 12 characters.
    s += "  " + name + std::string(12 - name.size(), ' ') + c.summary + "\n";
  }
  s += "\nRun `quarvel help COMMAND` for the options of one, `quarvel "
       "--version`\nfor the version.\n";
  return s;
}

std::string VersionText() {
  return "quarvel version " + std::to_string(QUARVEL_VERSION_MAJOR) + "." +
         std::to_string(QUARVEL_VERSION_MINOR) + "." +
         std::to_string(QUARVEL_VERSION_REVISION) + "\n";
}

// The number of single-character edits between a and b.
size_t EditDistance(const std::string &a, const std::string &b) {
  // One row of the edit distance table is enough: after round i, row[j] is the distance between
  // the first i characters of a and the first j of b.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    // Holds the previous round's row[j - 1], which the loop has already overwritten by the time it
    // is needed. For "ab" and "b" the row goes from 0 1 to 1 1 to 2 1, so the distance is 1.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Gives an empty string when no command is close enough, so callers append the result without a
// check.
std::string CommandSuggestion(const std::string &word) {
  std::vector<std::string> names;
  for (const Command &c : Commands()) names.push_back(c.name);
  return Suggestion(word, names);
}

// Looks at the first argument only; further ones are ignored.
int Help(const std::vector<std::string> &args, Io *io) {
  if (args.empty()) {
    io->out += Overview();
    return kOk;
  }
  for (const Command &c : Commands()) {
    if (args[0] == c.name) {
      io->out += c.help;
      return kOk;
    }
  }
  PlainError(io, "help",
             "unknown command: " + args[0] + CommandSuggestion(args[0]));
  io->err += "run `quarvel help` for the list of commands\n";
  return kUsage;
}

}  // namespace

const std::vector<Command> &Commands() {
  // Built on the first call and kept for the life of the program, so references to it stay valid.
  // The order of the rows is the order of the overview. The table only stores the address of Help,
  // so Help can call Commands itself without re-entering this initialization.
  static const std::vector<Command> commands = {
      {"annotate", "every byte of a buffer, explained", kAnnotateHelp,
       Annotate},
      {"verify", "why a buffer is rejected: path, offset, reason",
       kVerifyHelp, Verify},
      {"breaking", "every incompatibility between two schemas",
       kBreakingHelp, Breaking},
      {"fmt", "the canonical layout of schemas", kFmtHelp, Format},
      {"jsonschema", "a JSON Schema of the root type's JSON",
       kJsonSchemaHelp, JsonSchema},
      {"help", "this list, or the help of one command", kHelpHelp, Help},
  };
  return commands;
}

// Takes the arguments without the program name and returns the exit status. Text is collected in
// io instead of being printed, so what a command wrote before an exception is still there for the
// caller, followed by the error line.
int RunTool(const std::vector<std::string> &args, Io *io) {
  try {
    if (args.empty()) {
      // A call without arguments is a usage error, so the overview goes to the error text here,
      // while --help sends the same text to the normal output with kOk.
      io->err += Overview();
      return kUsage;
    }
    const std::string &name = args[0];
    if (name == "--help" || name == "-h") return Help({}, io);
    if (name == "--version") {
      io->out += VersionText();
      return kOk;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const Command &c : Commands()) {
      if (name != c.name) continue;
      // A help option anywhere after the command wins before the command runs: `quarvel fmt a.qvs
      // --help` prints the help and leaves a.qvs alone. This holds even where the word stands as
      // the value of another option.
      for (const auto &a : rest) {
        if (a == "--help" || a == "-h") {
          io->out += c.help;
          return kOk;
        }
      }
      return c.run(rest, io);
    }
    return UsageError(io, "",
                      "unknown command: " + name + CommandSuggestion(name));
  } catch (const std::exception &e) {
    io->err += "quarvel: error: " + std::string(e.what()) + "\n";
    return kUsage;
  } catch (...) {
    io->err += "quarvel: error: unexpected failure\n";
    return kUsage;
  }
}

// The closing sequence resets every attribute, not just the one set here, so painted text should
// not be nested: the inner end would also end the outer colour.
std::string Paint(const Io &io, const char *sgr, const std::string &text) {
  if (!io.color) return text;
  return "\033[" + std::string(sgr) + "m" + text + "\033[0m";
}

// For errors that have no place in a file. An empty command names the tool alone, as in "quarvel:
// error: ...".
void PlainError(Io *io, const std::string &command,
                const std::string &message) {
  std::string who = command.empty() ? "quarvel" : "quarvel " + command;
  io->err += who + ": " + Paint(*io, kRed, "error:") + " " + message + "\n";
}

// Returns kUsage so that a caller can report and leave in one statement.
int UsageError(Io *io, const std::string &command,
               const std::string &message) {
  PlainError(io, command, message);
  io->err += "run `quarvel help" + (command.empty() ? "" : " " + command) +
             "` for its usage\n";
  return kUsage;
}

void Diagnostic(Io *io, const std::string &file, int line, int column,
                const std::string &message) {
  const std::string place =
      line == 0 ? file + ":"
                : file + ":" + std::to_string(line) + ":" +
                      std::to_string(column) + ":";
  io->err += Paint(*io, "1", place) + " " + Paint(*io, kRed, "error:") + " " +
             message + "\n";
}

std::string Suggestion(const std::string &word,
                       const std::vector<std::string> &candidates) {
  std::string best;
  size_t best_distance = 3;  // at most two edits, and fewer than half
  for (const auto &c : candidates) {
    const size_t d = EditDistance(word, c);
    // "hlp" is one edit from "help", and 2 < 4, so it is suggested. "fxx" is two edits from "fmt",
    // and 4 < 3 fails, so short names do not match nearly anything. On a tie the earlier candidate
    // stays, because the comparison is strict.
    if (d < best_distance && 2 * d < c.size()) {
      best = c;
      best_distance = d;
    }
  }
  return best.empty() ? "" : " (did you mean " + best + "?)";
}

// Meant to be called after a read has failed. It probes the path anew, so it describes the file as
// it is now; if nothing is wrong any more, only the general reason is left.
std::string WhyUnreadable(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
  // Checked apart from open, because opening a directory for reading succeeds.
  if (S_ISDIR(st.st_mode)) return "it is a directory";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  return "a read failed";
}

bool Arguments::Has(const std::string &name) const {
  for (const auto &o : options) {
    if (o.first == name) return true;
  }
  return false;
}

// The last occurrence wins when an option is repeated. An absent option and an empty value both
// give an empty string; Has tells them apart.
std::string Arguments::Value(const std::string &name) const {
  std::string v;
  for (const auto &o : options) {
    if (o.first == name) v = o.second;
  }
  return v;
}

// Keeps the order of the command line, which matters for options such as -I whose values are
// searched in turn.
std::vector<std::string> Arguments::Values(const std::string &name) const {
  std::vector<std::string> v;
  for (const auto &o : options) {
    if (o.first == name) v.push_back(o.second);
  }
  return v;
}

// Sorts arguments into files and options, which may be mixed in any order. On failure the error is
// already reported, status is set and out may be partly filled; on success status is left
// untouched.
bool SplitArguments(const std::vector<std::string> &args,
                    const std::vector<std::string> &flags,
                    const std::vector<std::string> &with_value,
                    const std::string &command, Io *io, Arguments *out,
                    int *status) {
  auto listed = [](const std::vector<std::string> &v, const std::string &s) {
    for (const auto &x : v) {
      if (x == s) return true;
    }
    return false;
  };
  for (size_t i = 0; i < args.size(); i++) {
    const std::string &a = args[i];
    // A lone "-" and an empty argument count as file names.
    if (a.size() < 2 || a[0] != '-') {
      out->files.push_back(a);
    } else if (listed(flags, a)) {
      out->options.emplace_back(a, "");
    } else if (listed(with_value, a)) {
      if (i + 1 == args.size()) {
        *status = UsageError(io, command, "missing value after " + a);
        return false;
      }
      // Takes the next argument whatever it looks like, so "--root --json" makes "--json" the
      // root's name. The increment keeps the loop from reading the value again as an argument of
      // its own.
      out->options.emplace_back(a, args[++i]);
    } else if (a.size() > 2 && a[1] != '-' && listed(with_value, a.substr(0, 2))) {
      // The joined short form: "-Iinclude" becomes the option "-I" with the value "include". Long
      // options have no such form, so "--root=T" is reported as unknown.
      out->options.emplace_back(a.substr(0, 2), a.substr(2));
    } else {
      std::vector<std::string> known = flags;
      known.insert(known.end(), with_value.begin(), with_value.end());
      *status = UsageError(io, command,
                           "unknown option: " + a + Suggestion(a, known));
      return false;
    }
  }
  return true;
}

bool ReadWholeFile(const std::string &path, std::string *contents,
                   bool binary) {
  return quarvel::LoadFile(path.c_str(), binary, contents);
}

// Puts the parser's column where its message has a 0: with column 7, "a.qvs:3:0: error: x" becomes
// "a.qvs:3:7: error: x". The three characters replaced are ":0:". Without a known column, or with
// a message of another shape, the text stays as it is.
std::string ErrorWithColumn(const quarvel::Parser &parser) {
  std::string e = parser.error_;
  size_t at = e.find(":0: error: ");
  if (at != std::string::npos && parser.ErrorColumn() > 0) {
    e.replace(at, 3, ":" + std::to_string(parser.ErrorColumn()) + ":");
  }
  return e;
}

// Reports its own failure to io, so callers only need to pass on the false result.
bool LoadSchema(const std::string &path,
                const std::vector<std::string> &include_dirs,
                quarvel::Parser *parser, Io *io) {
  std::string text;
  if (!ReadWholeFile(path, &text, false)) {
    Diagnostic(io, path, 0, 0,
               "unable to read the file: " + WhyUnreadable(path));
    return false;
  }
  // Parse gets a C string, which ends at the first zero byte; without this check the rest of the
  // file would be dropped unnoticed.
  if (text.find('\0') != std::string::npos) {
    Diagnostic(io, path, 1, 1, "the file holds a zero byte: not a schema");
    return false;
  }
  // The schema's own directory comes first, ahead of the directories given with -I.
  std::vector<std::string> dirs = {quarvel::StripFileName(path)};
  for (const auto &d : include_dirs) dirs.push_back(d);
  // These pointers refer to the strings in dirs, so dirs must be complete before they are taken
  // and must stay unchanged until Parse returns.
  std::vector<const char *> paths;
  for (const auto &d : dirs) paths.push_back(d.c_str());
  // The list has no length; the null pointer marks its end.
  paths.push_back(nullptr);
  if (parser->Parse(text.c_str(), paths.data(), path.c_str())) return true;
  std::string e = ErrorWithColumn(*parser);
  // "FILE:LINE:COLUMN: error: MESSAGE", coloured like Diagnostic.
  size_t at = e.find(" error: ");
  if (at == std::string::npos) {
    PlainError(io, "", e);
  } else {
    // The 7 skips " error:", which is painted anew, and leaves the space before the message in
    // place.
    io->err += Paint(*io, "1", e.substr(0, at)) + " " +
               Paint(*io, kRed, "error:") + e.substr(at + 7) + "\n";
  }
  return false;
}

// Sets status to kUsage first, so each early return already carries it, and to kOk only once the
// root is known to be a table. A given root replaces the one the schema declares, so it must be
// set after loading and before the checks.
bool LoadRootSchema(const std::string &path, const std::string &root,
                    const std::vector<std::string> &include_dirs,
                    const std::string &command, quarvel::Parser *parser,
                    Io *io, int *status) {
  *status = kUsage;
  if (!LoadSchema(path, include_dirs, parser, io)) return false;
  if (!root.empty() && !parser->SetRootType(root.c_str())) {
    PlainError(io, command, "no table named " + root + " in " + path);
    return false;
  }
  if (!parser->root_struct_def_) {
    PlainError(io, command,
               path + " declares no root_type: name one with --root TYPE");
    return false;
  }
  if (parser->root_struct_def_->is_struct) {
    PlainError(io, command, parser->root_struct_def_->name +
                                " is a struct: a buffer's root is a table");
    return false;
  }
  *status = kOk;
  return true;
}

// Returns the text with its surrounding quotes. Bytes from 0x80 up pass through unchanged, so the
// result is valid JSON only if the input is UTF-8.
std::string JsonQuote(const std::string &s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : s) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // below; the unsigned copy prevents that.
    auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

}  // namespace quarvel_tool
