// Arbitrary bytes as a binary schema (.bqvs) that a program loads to read
// buffers it has not seen: the first two bytes give the length of the schema
// part, the rest is a buffer. A schema that passes VerifySchemaBuffer must
// be safe to use: verifying the buffer against its root table and, when that
// passes, reading every field through the reflection readers must stay
// inside both inputs (AddressSanitizer).

#include <cstdint>
#include <string>
#include <vector>

#include "quarvel/reflection.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Every field of the root, with tables printed through the schema.
size_t ReadRoot(const reflection::Schema &schema, const reflection::Object &root,
                const uint8_t *buf) {
  const quarvel::Table *table = quarvel::GetAnyRoot(buf);
  size_t sum = 0;
  for (const reflection::Field *f : *root.fields()) {
    sum += quarvel::GetAnyFieldS(*table, *f, &schema).size();
    if (f->type()->base_type() == reflection::Union) {
      sum += quarvel::GetUnionType(schema, root, *f, *table) != nullptr;
    }
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  size_t split = 2 + (data[0] | static_cast<size_t>(data[1]) << 8);
  if (split > size) split = size;
  // Exactly sized copies, so reads past either part are caught.
  Bytes schema_bytes(data + 2, data + split);
  Bytes buf(data + split, data + size);
  quarvel::Verifier sv(schema_bytes.data(), schema_bytes.size());
  if (!reflection::VerifySchemaBuffer(sv)) return 0;
  const reflection::Schema &schema = *reflection::GetSchema(schema_bytes.data());
  const reflection::Object *root = schema.root_table();
  if (!root) return 0;
  if (!quarvel::Verify(schema, *root, buf.data(), buf.size())) return 0;
  volatile size_t sink = ReadRoot(schema, *root, buf.data());
  (void)sink;
  return 0;
}
