// The schema evolution check: can buffers written with an older schema be
// read with a newer one and vice versa? This file's external interface is
// CheckEvolution and EqualByName.

#include "quarvel/idl.h"

namespace quarvel {

// Same definitions are those with the same name, namespace disregarded, so a
// table that moved to another namespace still conforms.
template <typename T> static bool SameByName(const T *a, const T *b) {
  if (a == b) return true;
  return a && b && a->name == b->name;
}

bool EqualByName(const Type &a, const Type &b) {
  return a.base_type == b.base_type && a.element == b.element &&
         SameByName(a.struct_def, b.struct_def) &&
         SameByName(a.enum_def, b.enum_def);
}

static std::string QualifiedName(const Definition &def) {
  return def.defined_namespace->GetFullyQualifiedName(def.name);
}

// A field that is new or renamed may not take over a base slot whose type
// differs.
static bool RenamedToOtherType(const FieldDef &field, const StructDef &base) {
  for (auto it = base.fields.vec.begin(); it != base.fields.vec.end(); ++it) {
    if ((*it)->value.offset == field.value.offset) {
      return !EqualByName(field.value.type, (*it)->value.type);
    }
  }
  return false;
}

static std::string CompareField(const FieldDef &field, const StructDef &base) {
  auto field_base = base.fields.Lookup(field.name);
  if (!field_base) {
    return RenamedToOtherType(field, base)
               ? "field renamed to different type: " + field.name
               : "";
  }
  if (field.value.offset != field_base->value.offset) {
    return "offsets differ for field: " + field.name;
  }
  if (field.value.constant != field_base->value.constant) {
    return "defaults differ for field: " + field.name;
  }
  if (!EqualByName(field.value.type, field_base->value.type)) {
    return "types differ for field: " + field.name;
  }
  return "";
}

static std::string CompareStruct(const StructDef &struct_def,
                                 const StructDef &base) {
  for (auto it = struct_def.fields.vec.begin();
       it != struct_def.fields.vec.end(); ++it) {
    auto err = CompareField(**it, base);
    if (!err.empty()) return err;
  }
  return "";
}

static std::string CompareEnum(const EnumDef &enum_def, const EnumDef &base) {
  for (auto it = enum_def.values.vec.begin(); it != enum_def.values.vec.end();
       ++it) {
    auto enum_val_base = base.values.Lookup((*it)->name);
    if (enum_val_base && (*it)->value != enum_val_base->value) {
      return "values differ for enum: " + (*it)->name;
    }
  }
  return "";
}

static std::string FirstDifference(const Parser &schema, const Parser &base) {
  for (auto it = schema.structs_.vec.begin(); it != schema.structs_.vec.end();
       ++it) {
    auto struct_def_base = base.structs_.Lookup(QualifiedName(**it));
    if (!struct_def_base) continue;
    auto err = CompareStruct(**it, *struct_def_base);
    if (!err.empty()) return err;
  }
  for (auto it = schema.enums_.vec.begin(); it != schema.enums_.vec.end();
       ++it) {
    auto enum_def_base = base.enums_.Lookup(QualifiedName(**it));
    if (!enum_def_base) continue;
    auto err = CompareEnum(**it, *enum_def_base);
    if (!err.empty()) return err;
  }
  return "";
}

bool CheckEvolution(const Parser &schema, const Parser &base,
                    std::string *error) {
  *error = FirstDifference(schema, base);
  return error->empty();
}

}  // namespace quarvel
