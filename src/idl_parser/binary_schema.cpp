// The binary schema: WriteBinarySchema writes the parsed model into builder_
// as a reflection::Schema buffer (identifier "BQVS"), built with the
// generated builders of reflection_generated.h. Also defines the Serialize
// methods of the model's definitions. Tested by tests/binary_schema_test.cpp.

#include <algorithm>
#include <cstdlib>

#include "quarvel/idl.h"
#include "quarvel/reflection_generated.h"

namespace quarvel {

namespace {

// By fully qualified name, as byte strings: the order of the name-keyed
// vectors that CreateVectorOfSortedTables writes.
bool compareName(const Definition *a, const Definition *b) {
  return a->defined_namespace->GetFullyQualifiedName(a->name) <
         b->defined_namespace->GetFullyQualifiedName(b->name);
}

// Sets each definition's index to its position in the sorted Schema vector,
// so that a Type can point at its target before that vector exists.
template <typename T> void AssignIndices(const std::vector<T *> &defvec) {
  std::vector<T *> sorted(defvec);
  std::sort(sorted.begin(), sorted.end(), compareName);
  for (size_t i = 0; i < sorted.size(); i++) {
    sorted[i]->index = static_cast<int>(i);
  }
}

std::string QualifiedName(const Definition &def) {
  return def.defined_namespace->GetFullyQualifiedName(def.name);
}

// A ulong default above the int64 range keeps its bits rather than being
// clamped, so a reader that casts it back gets the declared value.
int64_t DefaultInteger(const Value &value) {
  const BaseType bt = value.type.base_type;
  if (!IsInteger(bt)) return 0;
  const char *text = value.constant.c_str();
  if (bt == BASE_TYPE_ULONG) return static_cast<int64_t>(StringToUInt(text));
  return StringToInt(text);
}

double DefaultReal(const Value &value) {
  if (!IsFloat(value.type.base_type)) return 0.0;
  return strtod(value.constant.c_str(), nullptr);
}

}  // namespace

void WriteBinarySchema(Parser *parser) {
  QuarvelBuilder &builder = parser->builder_;
  builder.Clear();
  AssignIndices(parser->structs_.vec);
  AssignIndices(parser->enums_.vec);
  std::vector<Offset<reflection::Object>> object_offsets;
  for (auto *struct_def : parser->structs_.vec) {
    auto offset = struct_def->Serialize(&builder, *parser);
    struct_def->serialized_offset = offset.o;
    object_offsets.push_back(offset);
  }
  std::vector<Offset<reflection::Enum>> enum_offsets;
  for (auto *enum_def : parser->enums_.vec) {
    auto offset = enum_def->Serialize(&builder, *parser);
    enum_def->serialized_offset = offset.o;
    enum_offsets.push_back(offset);
  }
  auto objects = builder.CreateVectorOfSortedTables(&object_offsets);
  auto enums = builder.CreateVectorOfSortedTables(&enum_offsets);
  auto file_ident = builder.CreateString(parser->file_identifier_);
  auto file_ext = builder.CreateString(parser->file_extension_);
  const StructDef *root = parser->root_struct_def_;
  Offset<reflection::Object> root_table(root ? root->serialized_offset : 0);
  auto schema = reflection::CreateSchema(builder, objects, enums, file_ident,
                                         file_ext, root_table);
  builder.Finish(schema, reflection::SchemaIdentifier());
}

Offset<reflection::Object> StructDef::Serialize(QuarvelBuilder *builder,
                                                const Parser &parser) const {
  std::vector<Offset<reflection::Field>> field_offsets;
  for (size_t i = 0; i < fields.vec.size(); i++) {
    field_offsets.push_back(
        fields.vec[i]->Serialize(builder, static_cast<uint16_t>(i), parser));
  }
  auto qualified_name = builder->CreateString(QualifiedName(*this));
  auto field_vector = builder->CreateVectorOfSortedTables(&field_offsets);
  auto attrs = SerializeAttributes(builder, parser);
  return reflection::CreateObject(*builder, qualified_name, field_vector,
                                  is_struct, static_cast<int32_t>(minalign),
                                  static_cast<int32_t>(bytesize), attrs);
}

Offset<reflection::Field> FieldDef::Serialize(QuarvelBuilder *builder,
                                              uint16_t id,
                                              const Parser &parser) const {
  auto field_name = builder->CreateString(name);
  auto type = value.type.Serialize(builder);
  auto attrs = SerializeAttributes(builder, parser);
  return reflection::CreateField(*builder, field_name, type, id, value.offset,
                                 DefaultInteger(value), DefaultReal(value),
                                 deprecated, required, key, attrs);
}

Offset<reflection::Type> Type::Serialize(QuarvelBuilder *builder) const {
  const int target_index =
      struct_def ? struct_def->index : (enum_def ? enum_def->index : -1);
  return reflection::CreateType(
      *builder, static_cast<reflection::BaseType>(base_type),
      static_cast<reflection::BaseType>(element), target_index);
}

Offset<reflection::Enum> EnumDef::Serialize(QuarvelBuilder *builder,
                                            const Parser &parser) const {
  std::vector<Offset<reflection::EnumVal>> value_offsets;
  for (const auto *enum_val : values.vec) {
    value_offsets.push_back(enum_val->Serialize(builder));
  }
  auto qualified_name = builder->CreateString(QualifiedName(*this));
  auto value_vector = builder->CreateVector(value_offsets);
  auto type = underlying_type.Serialize(builder);
  auto attrs = SerializeAttributes(builder, parser);
  return reflection::CreateEnum(*builder, qualified_name, value_vector,
                                is_union, type, attrs);
}

Offset<reflection::EnumVal> EnumVal::Serialize(QuarvelBuilder *builder) const {
  auto value_name = builder->CreateString(name);
  Offset<reflection::Object> object(union_type ? union_type->serialized_offset
                                               : 0);
  return reflection::CreateEnumVal(*builder, value_name, value, object);
}

Offset<Vector<Offset<reflection::KeyValue>>> Definition::SerializeAttributes(
    QuarvelBuilder *builder, const Parser &parser) const {
  std::vector<Offset<reflection::KeyValue>> attrs;
  // dict is in name order; the vector is sorted by key again below anyway.
  for (const auto &kv : attributes.dict) {
    auto it = parser.known_attributes_.find(kv.first);
    assert(it != parser.known_attributes_.end());
    // A built-in attribute's meaning is already in the model.
    if (it == parser.known_attributes_.end() || it->second) continue;
    // One statement each: argument order would make the bytes
    // compiler-dependent.
    auto key = builder->CreateString(kv.first);
    auto text = builder->CreateString(kv.second->constant);
    attrs.push_back(reflection::CreateKeyValue(*builder, key, text));
  }
  if (attrs.empty()) return 0;
  return builder->CreateVectorOfSortedTables(&attrs);
}

}  // namespace quarvel
