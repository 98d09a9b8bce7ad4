// Arbitrary bytes as a buffer of the bundled example's schema (the schema of
// examples/inventory.qvs, through its binary schema). What the reflection
// Verify accepts must read generically without leaving the buffer; its
// CopyTable must verify and read the same; and string and vector resizes of
// that copy must verify again.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "quarvel/idl.h"
#include "quarvel/reflection.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Keep in step with examples/inventory.qvs (the RPC service left out).
const char kInventorySchema[] = R"(
namespace warehouse.inventory;
enum Condition : byte { New = 0, Refurbished, Used }
struct Bin { aisle:ushort; shelf:ubyte; slot:ubyte; }
table Tool { voltage:int = 230; }
table Fabric { colors:[string]; width_cm:float; }
union Details { Tool, Fabric }
table Item {
  sku:string (required);
  name:string;
  quantity:uint;
  price:double = 0.0;
  condition:Condition = New;
  location:Bin;
  tags:[string];
  details:Details;
}
table Inventory {
  warehouse:string;
  items:[Item];
  restock_days:[ushort];
}
root_type Inventory;
file_identifier "INVT";
file_extension "inv";
)";

const std::string &SchemaBytes() {
  static const std::string bytes = [] {
    quarvel::Parser parser;
    if (!parser.Parse(kInventorySchema, nullptr, "inventory.qvs")) abort();
    quarvel::WriteBinarySchema(&parser);
    return std::string(
        reinterpret_cast<const char *>(parser.builder_.GetBufferPointer()),
        parser.builder_.GetSize());
  }();
  return bytes;
}

const reflection::Schema &Schema() {
  return *reflection::GetSchema(SchemaBytes().data());
}

std::string TableText(const reflection::Object &obj, const quarvel::Table *t);

std::string VectorText(const reflection::Field &f, const quarvel::Table &t) {
  const quarvel::VectorOfAny *vec = quarvel::GetFieldAnyV(t, f);
  if (!vec) return "-";
  reflection::BaseType element = f.type()->element();
  const reflection::Object *obj =
      element == reflection::Obj
          ? Schema().objects()->Get(static_cast<quarvel::uoffset_t>(f.type()->index()))
          : nullptr;
  size_t size = obj && obj->is_struct() ? static_cast<size_t>(obj->bytesize())
                                        : quarvel::GetTypeSize(element);
  std::string text = "[";
  for (quarvel::uoffset_t i = 0; i < vec->size(); i++) {
    const uint8_t *p = vec->Data() + i * size;
    // Only offset elements refer to something.
    auto target = [p] { return p + quarvel::ReadScalar<quarvel::uoffset_t>(p); };
    if (obj && !obj->is_struct()) {
      text += TableText(*obj, reinterpret_cast<const quarvel::Table *>(target()));
    } else if (element == reflection::String) {
      text += reinterpret_cast<const quarvel::String *>(target())->str();
    } else if (!obj) {
      text += quarvel::GetAnyValueS(element, p, &Schema(), -1);
    } else {
      text += std::string(reinterpret_cast<const char *>(p), size);
    }
    text += ",";
  }
  return text + "]";
}

// Every field, deeply, through the reflection readers.
std::string TableText(const reflection::Object &obj, const quarvel::Table *t) {
  if (!t) return "-";
  std::string text = "{";
  for (const reflection::Field *f : *obj.fields()) {
    text += f->name()->str() + "=";
    switch (f->type()->base_type()) {
      case reflection::Vector: text += VectorText(*f, *t); break;
      case reflection::Union: {
        const reflection::Object *member =
            quarvel::GetUnionType(Schema(), obj, *f, *t);
        text += member ? TableText(*member, quarvel::GetFieldT(*t, *f)) : "-";
        break;
      }
      default: text += quarvel::GetAnyFieldS(*t, *f, &Schema()); break;
    }
    text += ";";
  }
  return text + "}";
}

bool VerifyBytes(const Bytes &buf) {
  return quarvel::Verify(Schema(), *Schema().root_table(), buf.data(),
                         buf.size());
}

std::string RootText(const Bytes &buf) {
  return TableText(*Schema().root_table(), quarvel::GetAnyRoot(buf.data()));
}

Bytes Copy(const Bytes &buf, bool pooling) {
  quarvel::QuarvelBuilder qvb;
  auto copy = quarvel::CopyTable(qvb, Schema(), *Schema().root_table(),
                                 *quarvel::GetAnyRoot(buf.data()), pooling);
  qvb.Finish(copy, "INVT");
  if (qvb.HasError()) abort();
  return Bytes(qvb.GetBufferPointer(), qvb.GetBufferPointer() + qvb.GetSize());
}

const reflection::Field &RootField(const char *name) {
  return *Schema().root_table()->fields()->LookupByKey(name);
}

// A string and a vector of the well-formed copy change length; the result
// must verify and keep the other fields.
void Resize(Bytes *buf, uint8_t seed) {
  const quarvel::Table *root = quarvel::GetAnyRoot(buf->data());
  const quarvel::String *warehouse =
      quarvel::GetFieldS(*root, RootField("warehouse"));
  if (warehouse &&
      !quarvel::SetString(Schema(), std::string(seed % 23, 'w'), warehouse, buf))
    abort();
  root = quarvel::GetAnyRoot(buf->data());
  const char *vector = seed & 0x80 ? "items" : "restock_days";
  const quarvel::VectorOfAny *vec =
      quarvel::GetFieldAnyV(*root, RootField(vector));
  if (!vec) return;
  quarvel::uoffset_t n = vec->size();
  // Tables can only be dropped: new elements would be null offsets.
  quarvel::uoffset_t newsize = seed & 0x80 ? (n ? n - 1 : 0) : seed % 13;
  quarvel::uoffset_t elem = seed & 0x80 ? 4 : 2;
  if (!quarvel::ResizeAnyVector(Schema(), newsize, vec, n, elem, buf)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Bytes buf(data, data + size);  // exact size: overreads are caught
  if (!VerifyBytes(buf)) return 0;
  std::string text = RootText(buf);
  for (bool pooling : {false, true}) {
    Bytes copy = Copy(buf, pooling);
    if (!VerifyBytes(copy) || RootText(copy) != text) abort();
    Resize(&copy, size ? data[size / 2] : 0);
    if (!VerifyBytes(copy)) abort();
  }
  return 0;
}
