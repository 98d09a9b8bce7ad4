// Arbitrary bytes as a binary input for -t: the buffer is verified against
// the root type first, as the driver does, and only a verified buffer is
// printed. Printing must stay inside the buffer, and printed text must read
// back (texts with nan or inf excepted).

#include <cstdint>
#include <cstring>
#include <string>

#include "generators.h"
#include "json_fuzz_schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size) return 0;
  static quarvel::Parser *parsers[2] = {nullptr, nullptr};
  bool raw = data[0] & 1;  // allow_non_utf8 in both directions
  if (!parsers[raw]) {
    quarvel::IDLOptions opts;
    opts.allow_non_utf8 = raw;
    parsers[raw] = quarvel_fuzz::NewFuzzParser(opts);
  }
  quarvel::Parser *parser = parsers[raw];
  // A copy of exactly the input bytes, so reads past them are caught.
  std::string buf(reinterpret_cast<const char *>(data) + 1, size - 1);
  std::string fault;
  if (!quarvel::VerifyBufferWithSchema(
          *parser, reinterpret_cast<const uint8_t *>(buf.data()), buf.size(),
          &fault)) {
    return 0;
  }
  std::string text;
  if (!quarvel::GenerateText(*parser, buf.data(), &text)) return 0;
  if (quarvel_fuzz::PrintsNonFinite(text)) return 0;
  if (!parser->Parse(text.c_str(), nullptr, "printed.json")) {
    fprintf(stderr, "printed text does not read back: %s\n%s\n",
            parser->error_.c_str(), text.c_str());
    abort();
  }
  return 0;
}
