// The entry functions of the generators, for the driver (driver.cpp), the
// `quarvel` tool and the tests: the source generators that return their
// files, the data rows that write a buffer or its text in place, the JSON
// printer and the buffer verifier. Not installed: the generators are part of
// the compiler, not of a library.

#ifndef QUARVEL_GENERATORS_H_
#define QUARVEL_GENERATORS_H_

#include <string>

#include "quarvel/code_generators.h"
#include "quarvel/idl.h"

namespace quarvel {

// An enum value as a number of its underlying type. Bit flags on a signed
// type may use the top bit (byte flags 1 << 7 are 128), which only the
// negative number of the same bits fits; a reader gets that number too.
inline int64_t EnumValueInType(const EnumDef &enum_def, int64_t value) {
  return IntegerOfType(value, enum_def.underlying_type.base_type);
}

// The member of an enum a stored value names: the negative number of a
// signed type's top-bit flag names the member whose value uses that bit.
inline const EnumVal *EnumValOfStored(const EnumDef &enum_def, int64_t value) {
  const EnumVal *ev = enum_def.ReverseLookup(value, false);
  const size_t width = 8 * SizeOf(enum_def.underlying_type.base_type);
  if (ev || value >= 0 || width >= 64) return ev;
  const EnumVal *top = enum_def.ReverseLookup(value + (int64_t(1) << width),
                                              false);
  return top && EnumValueInType(enum_def, top->value) == value ? top : nullptr;
}

// Entry functions of the source generators. Each appends the files it makes
// for the schema file_name (the input's base name) to *out and writes
// nothing itself: the driver writes the list, or prints its make rule. On
// failure it returns false with the reason in *error and *out unchanged.
bool GenerateCPP(const Parser &parser, const std::string &file_name,
                 GeneratedFiles *out, std::string *error);
bool GenerateGo(const Parser &parser, const std::string &file_name,
                GeneratedFiles *out, std::string *error);
bool GenerateJava(const Parser &parser, const std::string &file_name,
                  GeneratedFiles *out, std::string *error);
bool GenerateCSharp(const Parser &parser, const std::string &file_name,
                    GeneratedFiles *out, std::string *error);
bool GenerateJS(const Parser &parser, const std::string &file_name,
                GeneratedFiles *out, std::string *error);
bool GeneratePython(const Parser &parser, const std::string &file_name,
                    GeneratedFiles *out, std::string *error);
bool GeneratePhp(const Parser &parser, const std::string &file_name,
                 GeneratedFiles *out, std::string *error);
bool GenerateTS(const Parser &parser, const std::string &file_name,
                GeneratedFiles *out, std::string *error);
bool GenerateRust(const Parser &parser, const std::string &file_name,
                  GeneratedFiles *out, std::string *error);
bool GenerateCppCORVO(const Parser &parser, const std::string &file_name,
                      GeneratedFiles *out, std::string *error);
bool GenerateGoCORVO(const Parser &parser, const std::string &file_name,
                     GeneratedFiles *out, std::string *error);
// The model as .qvs schema text (after an Orvid import).
bool GenerateQVS(const Parser &parser, const std::string &file_name,
                 GeneratedFiles *out, std::string *error);

// The data rows of the driver (-b, -t) write in place, from the builder,
// rather than through a list of generated files (which the source generators
// above return): a buffer or its text may be large.
// XxxOutputName gives the file that GenerateXxx writes under path (empty, or
// ending in '/') for file_name (the input's base name), relative to path, or
// "" when it writes none; the make rule is made from the same name. On
// failure GenerateXxx returns false, with "cannot write FILE: REASON" in
// *error when the file could not be written (and *error untouched when the
// data could not be converted).
std::string BinaryOutputName(const Parser &parser, const std::string &file_name);
bool GenerateBinary(const Parser &parser, const std::string &path,
                    const std::string &file_name, std::string *error);
std::string TextOutputName(const Parser &parser, const std::string &file_name);
bool GenerateTextFile(const Parser &parser, const std::string &path,
                      const std::string &file_name, std::string *error);
// Prints the buffer `quarvel` (whose root is parser.root_struct_def_) as JSON
// into *text. Returns false when it cannot be printed.
bool GenerateText(const Parser &parser, const void *quarvel,
                  std::string *text);
// The table nesting VerifyBufferWithSchema accepts: as deep as JSON data may
// nest, so that every buffer the JSON parser writes verifies (and prints).
const uoffset_t kSchemaVerifyDepth = 128;
// What the objects of a buffer may add up to, each counted every time it is
// reached (by its bytes: a string's, a vector's, a table's fields): at most
// this many times the buffer's size, plus kSharedObjectAllowance. A buffer
// of its own objects stays at its size; one whose shared objects are
// referred to over and over would print as text without end.
const uint64_t kSharedObjectFactor = 64;
const uint64_t kSharedObjectAllowance = uint64_t(16) << 20;

// Checks that the untrusted buffer buf (len bytes) can be read as a buffer
// of parser.root_struct_def_ without leaving its bounds, that every union
// value has a type field and every union type names a member, within the
// limits above. On failure returns false with the first fault in *error.
bool VerifyBufferWithSchema(const Parser &parser, const uint8_t *buf,
                            size_t len, std::string *error);

// The first fault of a buffer in a form to show or act on: where in the data
// it lies (a path such as "Monster.inventory[3]"), at which byte of the
// buffer, and why.
struct VerifierReport {
  bool ok = true;
  std::string path;
  size_t offset = 0;
  std::string reason;
  // "ok", or "PATH at 0xOFFSET: REASON".
  std::string ToString() const;
};
// VerifyBufferWithSchema with the fault described in *report. A sound buffer
// costs what VerifyBufferWithSchema costs; only a faulty one is walked again
// to describe its fault.
bool VerifyBufferWithReport(const Parser &parser, const uint8_t *buf,
                            size_t len, VerifierReport *report);

// The model as .qvs schema text (after an Orvid import).
std::string GenerateQVS(const Parser &parser, const std::string &file_name);

}  // namespace quarvel

#endif  // QUARVEL_GENERATORS_H_
