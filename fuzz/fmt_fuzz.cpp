// Arbitrary bytes as schema text for quarvel fmt (the first byte picks
// parser options, as in schema_fuzz). Formatting twice must give the same
// text, and a schema that parses must still parse after formatting, to an
// identical binary schema.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quarvel/idl.h"
#include "tool/format.h"

namespace {

// The binary schema of text, or "" when it does not parse. Includes are not
// found, so a schema that needs one does not parse.
std::string BinarySchema(const std::string &text, const quarvel::IDLOptions &opts) {
  quarvel::Parser parser(opts);
  if (!parser.Parse(text.c_str())) return "";
  quarvel::WriteBinarySchema(&parser);
  return std::string(
      reinterpret_cast<const char *>(parser.builder_.GetBufferPointer()),
      parser.builder_.GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quarvel::IDLOptions opts;
  if (size) {
    opts.allow_non_utf8 = data[0] & 1;
    opts.union_value_namespacing = data[0] & 2;
    data++;
    size--;
  }
  const std::string text(reinterpret_cast<const char *>(data), size);
  if (text.find('\0') != std::string::npos) return 0;
  std::string once, twice, error;
  if (!quarvel_tool::FormatSchemaText(text, &once, &error)) return 0;
  if (!quarvel_tool::FormatSchemaText(once, &twice, &error) || once != twice) {
    fprintf(stderr, "not stable:\n%s\n----\n%s\n", once.c_str(), twice.c_str());
    abort();
  }
  const std::string before = BinarySchema(text, opts);
  if (before.empty()) return 0;
  if (BinarySchema(once, opts) != before) {
    fprintf(stderr, "meaning changed:\n%s\n----\n%s\n", text.c_str(), once.c_str());
    abort();
  }
  return 0;
}
