// The traversal shared by the Go and Python generators (see
// gen_go_python_shape.h).

#include "gen_go_python_shape.h"

#include <cassert>

#include "quarvel/util.h"

namespace quarvel {

void StructShape::GenStruct(const StructDef &struct_def,
                            CodeWriter *code) const {
  if (struct_def.generated) return;
  WriteComment(struct_def.doc_comment, code);
  BeginClass(struct_def, code);
  if (!struct_def.is_struct) NewRootTypeFromBuffer(struct_def, code);
  InitializeExisting(struct_def, code);
  for (auto field : struct_def.fields.vec) {
    if (!field->deprecated) GenFieldMembers(struct_def, *field, code);
  }
  if (struct_def.is_struct) {
    GenStructBuilder(struct_def, code);
  } else {
    GenTableBuilders(struct_def, code);
  }
}

void StructShape::GenFieldGetter(const StructDef &struct_def,
                                 const FieldDef &field,
                                 CodeWriter *code) const {
  const Type &type = field.value.type;
  if (IsScalar(type.base_type)) {
    if (struct_def.is_struct) {
      GetScalarFieldOfStruct(struct_def, field, code);
    } else {
      GetScalarFieldOfTable(struct_def, field, code);
    }
    return;
  }
  switch (type.base_type) {
    case BASE_TYPE_STRUCT:
      if (struct_def.is_struct) {
        GetStructFieldOfStruct(struct_def, field, code);
      } else {
        GetStructFieldOfTable(struct_def, field, code);
      }
      break;
    case BASE_TYPE_STRING: GetStringField(struct_def, field, code); break;
    case BASE_TYPE_VECTOR:
      if (type.element == BASE_TYPE_STRUCT) {
        GetMemberOfVectorOfStruct(struct_def, field, code);
      } else {
        GetMemberOfVectorOfNonStruct(struct_def, field, code);
      }
      break;
    case BASE_TYPE_UNION: GetUnionField(struct_def, field, code); break;
    default: assert(0);
  }
}

void StructShape::GenFieldReaders(const StructDef &struct_def,
                                  const FieldDef &field,
                                  CodeWriter *code) const {
  GenFieldGetter(struct_def, field, code);
  if (field.value.type.base_type == BASE_TYPE_VECTOR) {
    GetVectorLen(struct_def, field, code);
  }
}

// ---- Struct builder ----

void StructShape::GenStructBuilder(const StructDef &struct_def,
                                   CodeWriter *code) const {
  BeginBuilderArgs(struct_def, code);
  StructBuilderArgs(struct_def, "", code);
  EndBuilderArgs(code);
  {
    IndentScope scope(*code);
    StructBuilderBody(struct_def, "", code);
    *code += "return builder.Offset()";
  }
  EndStructBuilder(code);
}

// Nested structs are flattened: their fields become arguments named after
// the path of raw field names down to them. Keep in sync with
// StructBuilderBody, which prepends the same names.
void StructShape::StructBuilderArgs(const StructDef &struct_def,
                                    const std::string &name_prefix,
                                    CodeWriter *code) const {
  for (auto field : struct_def.fields.vec) {
    if (IsStruct(field->value.type)) {
      StructBuilderArgs(*field->value.type.struct_def,
                        name_prefix + field->name + "_", code);
      continue;
    }
    StructBuilderArg(*field, ArgName(name_prefix + MakeCamel(field->name, false)),
                     code);
  }
}

// The fields are prepended last to first, each after the padding that
// follows it in the struct. These builder calls read the same in Go and
// Python (no statement terminator, same runtime method names).
void StructShape::StructBuilderBody(const StructDef &struct_def,
                                    const std::string &name_prefix,
                                    CodeWriter *code) const {
  code->SetValue("ALIGN", NumToString(struct_def.minalign));
  code->SetValue("SIZE", NumToString(struct_def.bytesize));
  *code += "builder.Prep({{ALIGN}}, {{SIZE}})";
  const auto &fields = struct_def.fields.vec;
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    const FieldDef &field = **it;
    if (field.padding) {
      code->SetValue("PADDING", NumToString(field.padding));
      *code += "builder.Pad({{PADDING}})";
    }
    if (IsStruct(field.value.type)) {
      StructBuilderBody(*field.value.type.struct_def,
                        name_prefix + field.name + "_", code);
      continue;
    }
    code->SetValue("METHOD", BuilderMethod(field));
    code->SetValue("ARG", ArgName(name_prefix + MakeCamel(field.name, false)));
    *code += "builder.Prepend{{METHOD}}({{ARG}})";
  }
}

// ---- Table builders ----

// Deprecated fields keep their slot index but get no Add function.
void StructShape::GenTableBuilders(const StructDef &struct_def,
                                   CodeWriter *code) const {
  GetStartOfTable(struct_def, code);
  const auto &fields = struct_def.fields.vec;
  for (size_t i = 0; i < fields.size(); i++) {
    if (fields[i]->deprecated) continue;
    BuildFieldOfTable(struct_def, *fields[i], i, code);
    if (fields[i]->value.type.base_type == BASE_TYPE_VECTOR) {
      BuildVectorOfTable(struct_def, *fields[i], code);
    }
  }
  GetEndOffsetOnTable(struct_def, code);
}

}  // namespace quarvel
