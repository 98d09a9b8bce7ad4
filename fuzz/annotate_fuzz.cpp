// Arbitrary bytes annotated as a buffer of a schema with every field kind
// (json_fuzz_schema.h), plain and size-prefixed. The walk must stay inside
// the input (AddressSanitizer), cover it exactly once, and find a fault
// exactly when the boolean verifier rejects the bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "buffer_walk.h"
#include "generators.h"
#include "json_fuzz_schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size) return 0;
  static quarvel::Parser *parser = nullptr;
  if (!parser) parser = quarvel_fuzz::NewFuzzParser(quarvel::IDLOptions());
  quarvel::BufferWalkOptions options;
  options.size_prefixed = data[0] & 1;
  // An exactly sized copy, so that reads past the input are caught.
  size_t len = size - 1;
  std::unique_ptr<uint8_t[]> buf(new uint8_t[len ? len : 1]);
  memcpy(buf.get(), data + 1, len);
  quarvel::BufferWalk walk;
  quarvel::WalkBuffer(*parser, *parser->root_struct_def_, buf.get(), len,
                      options, &walk);
  size_t at = 0;
  for (const auto &s : walk.spans) {
    if (s.begin != at || !s.size) {
      fprintf(stderr, "span at %zu (%s) does not follow %zu\n", s.begin,
              s.kind.c_str(), at);
      abort();
    }
    at += s.size;
  }
  if (at != len) abort();
  size_t skip = options.size_prefixed ? 4 : 0;
  std::string error;
  bool ok = len >= skip && quarvel::VerifyBufferWithSchema(
                               *parser, buf.get() + skip, len - skip, &error);
  if (ok == walk.fault.found) {
    fprintf(stderr, "verifier says %d, walk says %s\n", ok,
            walk.fault.reason.c_str());
    abort();
  }
  return 0;
}
