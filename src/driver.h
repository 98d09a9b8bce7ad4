// Pieces of the quarvelc command-line driver that are worth testing on their
// own; the driver itself (argument scan and run loop) is src/quarvelc.cpp.

#ifndef QUARVEL_SRC_DRIVER_H_
#define QUARVEL_SRC_DRIVER_H_

#include <cstddef>
#include <string>
#include <vector>

#include "quarvel/code_generators.h"
#include "quarvel/idl.h"

namespace quarvel {

// Re-flows the words of `in` (split at white space) into lines shorter than
// max_length including wrapped_line_suffix, which ends every broken line;
// continuation lines start with wrapped_line_prefix. Used for make rules.
std::string WordWrap(const std::string &in, size_t max_length,
                     const std::string &wrapped_line_prefix,
                     const std::string &wrapped_line_suffix);

// The make rule "OUTPUT...: DEPENDENCY..." as -M prints it (word-wrapped,
// without the final newline), or "" when there are no outputs. Blanks and
// '#' in paths get a backslash and '$' is doubled, as make reads them.
std::string MakeRule(const std::vector<std::string> &outputs,
                     const std::vector<std::string> &dependencies);

// Creates every directory that the path `file` needs and lacks (mode 0750
// before the umask). On failure returns false with "cannot create directory
// DIR: REASON" in *error, DIR being the first one that failed.
bool CreateParentDirectories(const std::string &file, std::string *error);

// Writes a generator's files under output_path (empty, or ending in '/'):
// first every directory they need, then each file whole or not at all
// (SaveFile). On failure returns false with "cannot create directory DIR:
// REASON" or "cannot write FILE: REASON" in *error; a failed directory
// means that no file was written.
bool WriteGeneratedFiles(const std::string &output_path,
                         const GeneratedFiles &files, std::string *error);

// "A and B" for the first two paths of files (under output_path) that
// differ only in letter case, one replacing the other on a case-insensitive
// file system; "" when there are none.
std::string CaseCollision(const std::string &output_path,
                          const GeneratedFiles &files);

// Names of one scope (fields of a table or struct, values of an enum,
// definitions of a namespace) that some generator cannot tell apart: equal
// when lower-cased, when camel-cased, or once a reserved word gets its "_"
// ("n.T: fields a_b and aB"). Included definitions are left out.
std::vector<std::string> FoldedNameClashes(const Parser &parser);

}  // namespace quarvel

#endif  // QUARVEL_SRC_DRIVER_H_
