// Pieces of the quarvelc command-line driver that are worth testing on their
// own; the driver itself (argument scan and run loop) is src/quarvelc.cpp.

#ifndef QUARVEL_SRC_DRIVER_H_
#define QUARVEL_SRC_DRIVER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quarvel/code_generators.h"
#include "quarvel/quarvel.h"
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

// The builder's memory for the documents quarvelc reads. A fresh page costs a
// page fault the first time the builder writes to it, about a tenth of the
// time of building a large buffer; a thread of this allocator's own has the
// pages made present (Linux's MADV_POPULATE_WRITE, which changes no byte)
// a little ahead of the builder, which then finds them ready. Blocks below
// kLargeBlock, and systems without that call, get plain memory. A block is
// freed only once no request is at work in it.
class PrefaultingAllocator : public simple_allocator {
 public:
  static constexpr size_t kLargeBlock = size_t(8) << 20;
  // How far below the builder's position pages are made present.
  static constexpr size_t kAhead = size_t(4) << 20;

  PrefaultingAllocator();
  ~PrefaultingAllocator() override;
  PrefaultingAllocator(const PrefaultingAllocator &) = delete;
  PrefaultingAllocator &operator=(const PrefaultingAllocator &) = delete;

  uint8_t *allocate(size_t size) const override;
  void deallocate(uint8_t *p) const override;

  // The builder writes below next from now on (toward lower addresses):
  // asks for the pages of up to kAhead bytes below it, within the latest
  // large block if next lies in it. Returns at once.
  void Ahead(const uint8_t *next) const;
  // Asks for nothing more until the next Ahead.
  void Stop() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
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
