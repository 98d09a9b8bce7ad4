// The schema printer: writes the model as .qvs schema text, one file per
// input, after an Orvid import. It prints only what that import produces:
// namespaces, enums and tables with fields, defaults, "required" and
// documentation comments.

#include "quarvel/code_generators.h"
#include "quarvel/idl.h"
#include "quarvel/util.h"
#include "generators.h"

namespace quarvel {

// Orvid identifiers may clash with keywords of the generated languages, so
// namespace components get a leading underscore unless asked not to. The
// model itself is left alone: one parser prints every Orvid file of a run,
// and escaping it in place would prefix earlier files' namespaces again.
static Namespace EscapedNamespace(const Parser &parser, const Namespace &ns) {
  Namespace escaped = ns;
  if (parser.opts.escape_orvid_ids) return escaped;
  for (auto &component : escaped.components) component = "_" + component;
  return escaped;
}

static std::string GenType(const Parser &parser, const Type &type) {
  switch (type.base_type) {
    case BASE_TYPE_VECTOR:
      return "[" + GenType(parser, type.VectorType()) + "]";
    case BASE_TYPE_STRUCT:
      return EscapedNamespace(parser, *type.struct_def->defined_namespace)
          .GetFullyQualifiedName(type.struct_def->name);
    case BASE_TYPE_UNION:
      return EscapedNamespace(parser, *type.enum_def->defined_namespace)
          .GetFullyQualifiedName(type.enum_def->name);
    default:
      return kTypeNames[type.base_type];
  }
}

static void GenNameSpace(const Parser &parser, const Namespace &name_space,
                         CodeWriter *schema,
                         const Namespace **last_namespace) {
  if (*last_namespace == &name_space) return;
  *last_namespace = &name_space;
  schema->SetValue("NAMESPACE",
                   BaseGenerator::FullNamespace(
                       ".", EscapedNamespace(parser, name_space)));
  *schema += "namespace {{NAMESPACE}};\n";
}

// The comment goes in verbatim: its text is not a template.
static void GenDocComment(const std::vector<std::string> &dc,
                          CodeWriter *schema, const char *prefix) {
  std::string comment;
  GenComment(dc, &comment, nullptr, prefix);
  schema->WriteVerbatim(comment);
}

static void GenEnums(const Parser &parser, CodeWriter *schema,
                     const Namespace **last_namespace) {
  for (auto enum_def : parser.enums_.vec) {
    GenNameSpace(parser, *enum_def->defined_namespace, schema,
                 last_namespace);
    GenDocComment(enum_def->doc_comment, schema, "");
    schema->SetValue("NAME", enum_def->name);
    schema->SetValue("TYPE", GenType(parser, enum_def->underlying_type));
    *schema += "enum {{NAME}} : {{TYPE}} {";
    for (auto enum_val : enum_def->values.vec) {
      GenDocComment(enum_val->doc_comment, schema, "  ");
      schema->SetValue("NAME", enum_val->name);
      schema->SetValue("VALUE", NumToString(enum_val->value));
      *schema += "  {{NAME}} = {{VALUE}},";
    }
    *schema += "}\n";
  }
}

static void GenField(const Parser &parser, const FieldDef &field,
                     CodeWriter *schema) {
  GenDocComment(field.doc_comment, schema, "  ");
  schema->SetValue("NAME", field.name);
  schema->SetValue("TYPE", GenType(parser, field.value.type));
  schema->Write("  {{NAME}}:{{TYPE}}");
  if (field.value.constant != "0") {
    schema->SetValue("DEFAULT", field.value.constant);
    schema->Write(" = {{DEFAULT}}");
  }
  if (field.required && field.deprecated) {
    schema->Write(" (required, deprecated)");
  } else if (field.required) {
    schema->Write(" (required)");
  } else if (field.deprecated) {
    schema->Write(" (deprecated)");
  }
  *schema += ";";
}

static void GenTables(const Parser &parser, CodeWriter *schema,
                      const Namespace **last_namespace) {
  for (auto struct_def : parser.structs_.vec) {
    GenNameSpace(parser, *struct_def->defined_namespace, schema,
                 last_namespace);
    GenDocComment(struct_def->doc_comment, schema, "");
    schema->SetValue("NAME", struct_def->name);
    *schema += "table {{NAME}} {";
    for (auto field : struct_def->fields.vec) GenField(parser, *field, schema);
    *schema += "}\n";
  }
}

static void GenSchema(const Parser &parser, const std::string &file_name,
                      CodeWriter *schema) {
  schema->SetValue("FILE", file_name);
  *schema += "// Generated from {{FILE}}.orvid\n";
  const Namespace *last_namespace = nullptr;
  GenEnums(parser, schema, &last_namespace);
  GenTables(parser, schema, &last_namespace);
}

std::string GenerateQVS(const Parser &parser, const std::string &file_name) {
  CodeWriter schema;
  GenSchema(parser, file_name, &schema);
  return schema.ToString();
}

bool GenerateQVS(const Parser &parser, const std::string &file_name,
                 GeneratedFiles *out, std::string *error) {
  CodeWriter schema;
  GenSchema(parser, file_name, &schema);
  if (!schema.ok()) {
    *error = schema.error();
    return false;
  }
  out->push_back(GeneratedFile{file_name + ".qvs", schema.ToString()});
  return true;
}

}  // namespace quarvel
