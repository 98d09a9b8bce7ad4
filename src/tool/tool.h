// Shared conventions of the `quarvel` subcommands: what they write, how
// they report errors, how they read their inputs. Every subcommand is a
// function from its arguments to an exit status that writes into an Io, so
// tests call it directly and main only copies the texts out.
//
// Exit status: 0 success, 1 a finding (a fault, a break, a file that would
// change), 2 bad usage, an input that cannot be read or an output that
// cannot be written. Errors are "FILE:LINE:COLUMN: error: MESSAGE" (or
// "quarvel CMD: error: MESSAGE" where no file position applies); colour
// only when asked for.

#ifndef QUARVEL_TOOL_TOOL_H_
#define QUARVEL_TOOL_TOOL_H_

#include <string>
#include <vector>

#include "quarvel/idl.h"

namespace quarvel_tool {

enum Status { kOk = 0, kFinding = 1, kUsage = 2 };

struct Io {
  std::string out;     // standard output
  std::string err;     // standard error
  bool color = false;  // colour in both (a terminal, and no NO_COLOR)
};

typedef int (*CommandFunction)(const std::vector<std::string> &args, Io *io);

struct Command {
  const char *name;
  const char *summary;  // one line, for `quarvel --help`
  const char *help;     // the full text of `quarvel help NAME`
  CommandFunction run;
};

// The subcommands, in the order help lists them.
const std::vector<Command> &Commands();

// args are argv[1..]. Never throws.
int RunTool(const std::vector<std::string> &args, Io *io);

int Annotate(const std::vector<std::string> &args, Io *io);
int Verify(const std::vector<std::string> &args, Io *io);
int Breaking(const std::vector<std::string> &args, Io *io);
int JsonSchema(const std::vector<std::string> &args, Io *io);
int Format(const std::vector<std::string> &args, Io *io);

// ---- conventions ----

// "quarvel CMD: error: MESSAGE" and a pointer to the help; returns kUsage.
int UsageError(Io *io, const std::string &command, const std::string &message);
// "FILE:LINE:COLUMN: error: MESSAGE" (colour applied when asked for);
// "FILE: error: MESSAGE" for line 0, a fault of the whole file.
void Diagnostic(Io *io, const std::string &file, int line, int column,
                const std::string &message);
// " (did you mean CANDIDATE?)" for the candidate within two edits of word
// (and fewer than half its length), or "" when none is that close.
std::string Suggestion(const std::string &word,
                       const std::vector<std::string> &candidates);
// Why path cannot be read, for a message: "No such file or directory",
// "it is a directory", ...
std::string WhyUnreadable(const std::string &path);
// "quarvel CMD: error: MESSAGE" for faults without a position.
void PlainError(Io *io, const std::string &command, const std::string &message);
// Wraps text in an SGR colour when io->color.
std::string Paint(const Io &io, const char *sgr, const std::string &text);

// The words of a command line: options (with their values) and the rest.
struct Arguments {
  std::vector<std::string> files;
  std::vector<std::pair<std::string, std::string>> options;
  bool Has(const std::string &name) const;
  std::string Value(const std::string &name) const;  // last given, or ""
  std::vector<std::string> Values(const std::string &name) const;
};
// Splits args; with_value lists the options that take a value ("--root").
// False (after a usage error) for an unknown option or a missing value.
bool SplitArguments(const std::vector<std::string> &args,
                    const std::vector<std::string> &flags,
                    const std::vector<std::string> &with_value,
                    const std::string &command, Io *io, Arguments *out,
                    int *status);

// Text (binary false) from a pipe or device ends at its first zero byte.
bool ReadWholeFile(const std::string &path, std::string *contents,
                   bool binary = true);

// Parses a schema (includes searched beside it and in include_dirs). On
// failure writes the parser's error with its real column and returns false.
bool LoadSchema(const std::string &path,
                const std::vector<std::string> &include_dirs,
                quarvel::Parser *parser, Io *io);

// Loads schema `path` and picks the root type: `root` when not empty, else
// the schema's root_type. False after an error, with *status set.
bool LoadRootSchema(const std::string &path, const std::string &root,
                    const std::vector<std::string> &include_dirs,
                    const std::string &command, quarvel::Parser *parser,
                    Io *io, int *status);

// The parser's error text with the column the parser knows filled in.
std::string ErrorWithColumn(const quarvel::Parser &parser);

// A JSON string literal of s.
std::string JsonQuote(const std::string &s);

}  // namespace quarvel_tool

#endif  // QUARVEL_TOOL_TOOL_H_
