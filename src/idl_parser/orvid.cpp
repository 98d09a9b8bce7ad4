// The Orvid import: reads .orvid schemas (packages, messages, enums, oneofs,
// groups, extends; options, services, extension and reserved ranges are read
// and dropped) into the same model as a native schema. The parse driver
// handles "import" like include and hands every declaration to
// OrvidImporter::ParseOrvidDecl (orvid.h). Tested by orvid_test.cpp.

#include "idl_parser/orvid.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "idl_parser/schema_reader.h"
#include "quarvel/idl.h"

namespace quarvel {

namespace {

struct OrvidScalar {
  const char *name;
  BaseType type;
};

// Searched in this order by exact text.
const OrvidScalar kOrvidScalars[] = {
    {"float", BASE_TYPE_FLOAT},    {"double", BASE_TYPE_DOUBLE},
    {"int32", BASE_TYPE_INT},      {"int64", BASE_TYPE_LONG},
    {"uint32", BASE_TYPE_UINT},    {"uint64", BASE_TYPE_ULONG},
    {"sint32", BASE_TYPE_INT},     {"sint64", BASE_TYPE_LONG},
    {"fixed32", BASE_TYPE_UINT},   {"fixed64", BASE_TYPE_ULONG},
    {"sfixed32", BASE_TYPE_INT},   {"sfixed64", BASE_TYPE_LONG},
    {"bool", BASE_TYPE_BOOL},      {"string", BASE_TYPE_STRING},
    {"bytes", BASE_TYPE_STRING}};

bool IsOrvidQualifier(const std::string &word) {
  return word == "optional" || word == "required" || word == "repeated" ||
         word == "oneof";
}

bool IsDefaultText(const std::string &text) {
  return !text.empty() && (isdigit(static_cast<unsigned char>(text[0])) ||
                           text[0] == '-' || text[0] == '+' || text[0] == '.');
}

}  // namespace

OrvidImporter::OrvidImporter(SchemaReader &reader)
    : reader_(reader), parser_(reader.parser_), tok_(reader.tok_) {}

bool compareEnumVals(const EnumVal *a, const EnumVal *b) {
  return a->value < b->value;
}

bool OrvidImporter::IsOrvidWord(const char *word) const {
  return Is(kTokenIdentifier) && tok_.attribute_ == word;
}

CheckedError OrvidImporter::ParseOrvidDecl() {
  if (IsOrvidWord("package")) return reader_.ParseNamespace();
  if (IsOrvidWord("message") || IsOrvidWord("extend")) {
    return ParseOrvidMessage();
  }
  if (Is(kTokenEnum)) return ParseOrvidEnum();
  if (IsOrvidWord("syntax")) {
    NEXT();
    EXPECT('=');
    reader_.orvid_proto3_ = tok_.attribute_ == "proto3";
    EXPECT(kTokenStringConstant);
    return Expect(';');
  }
  if (IsOrvidWord("option")) {
    ECHECK(ParseOrvidOption());
    return Expect(';');
  }
  if (IsOrvidWord("service")) {
    NEXT();
    EXPECT(kTokenIdentifier);
    return ParseOrvidCurliesOrIdent();  // the whole body
  }
  return Error("don't know how to parse .orvid declaration starting with " +
               tok_.TokenToStringId(tok_.token_));
}

// message Name { ... } or extend [.]dotted.Name { ... }, then an optional ";".
CheckedError OrvidImporter::ParseOrvidMessage() {
  const std::vector<std::string> dc = tok_.doc_comment_;
  const bool isextend = tok_.attribute_ == "extend";
  Namespace *outer = parser_.namespaces_.back();
  NEXT();
  StructDef *struct_def = nullptr;
  if (isextend) {
    ECHECK(ParseOrvidExtendTarget(&struct_def));
  } else {
    ECHECK(StartOrvidMessage(&struct_def));
  }
  // An extend without comment keeps the message's own.
  if (!isextend || !dc.empty()) struct_def->doc_comment = dc;
  ECHECK(ParseOrvidFields(struct_def, isextend, false));
  if (!isextend) EndOrvidMessage(outer);
  if (Is(';')) NEXT();
  return NoError();
}

// Makes outer the current namespace again; the nested one stays owned.
void OrvidImporter::EndOrvidMessage(Namespace *outer) {
  Namespace *nested = parser_.namespaces_.back();
  parser_.namespaces_.pop_back();
  parser_.namespaces_.insert(parser_.namespaces_.begin(), nested);
  // Forward references in the body put their namespaces before the last
  // one, so outer may no longer be last.
  if (parser_.namespaces_.back() == outer) return;
  parser_.namespaces_.erase(std::find(parser_.namespaces_.begin(), parser_.namespaces_.end(), outer));
  parser_.namespaces_.push_back(outer);
}

CheckedError OrvidImporter::ParseOrvidExtendTarget(StructDef **dest) {
  if (Is('.')) NEXT();
  std::string name = tok_.attribute_;
  EXPECT(kTokenIdentifier);
  ECHECK(tok_.ParseNamespacing(&name, nullptr));
  *dest = reader_.LookupCreateStruct(name, false);
  if (!*dest) return Error("cannot extend unknown message type: " + name);
  return NoError();
}

// Declarations nested in the message are qualified by its name.
CheckedError OrvidImporter::StartOrvidMessage(StructDef **dest) {
  const std::string name = tok_.attribute_;
  EXPECT(kTokenIdentifier);
  ECHECK(reader_.StartStruct(name, dest));
  auto nested = new Namespace(*parser_.namespaces_.back());
  nested->components.push_back(name);
  parser_.namespaces_.push_back(nested);
  return NoError();
}

CheckedError OrvidImporter::ParseOrvidEnum() {
  EnumDef *enum_def = nullptr;
  ECHECK(reader_.ParseEnum(false, &enum_def));
  if (Is(';')) NEXT();
  if (enum_def->values.vec.empty()) {
    return Error("enum has no values: " + enum_def->name);
  }
  for (auto ev : enum_def->values.vec) {
    // The underlying type is int: a wider value gives unusable schema text.
    if (ev->value < INT32_MIN || ev->value > INT32_MAX) {
      return Error("enum value does not fit in an int: " + ev->name);
    }
  }
  reader_.orvid_first_values_[enum_def] = enum_def->values.vec.front()->value;
  RemoveEnumAliases(enum_def);
  return NoError();
}

// Orvid allows several names per number; the first declared one is kept.
void OrvidImporter::RemoveEnumAliases(EnumDef *enum_def) {
  auto &vals = enum_def->values.vec;
  std::stable_sort(vals.begin(), vals.end(), compareEnumVals);
  size_t kept = 0;
  for (size_t i = 0; i < vals.size(); i++) {
    if (kept && vals[kept - 1]->value == vals[i]->value) {
      // The name still finds its number, as a default may name it.
      enum_def->values.dict[vals[i]->name] = vals[kept - 1];
      delete vals[i];
    } else {
      vals[kept++] = vals[i];
    }
  }
  vals.resize(kept);
}

CheckedError OrvidImporter::ParseOrvidFields(StructDef *struct_def, bool isextend,
                                      bool inside_oneof) {
  ECHECK(reader_.EnterNesting());
  EXPECT('{');
  while (!Is('}')) {
    ECHECK(ParseOrvidMember(struct_def, isextend, inside_oneof));
  }
  reader_.parse_depth_--;
  // Names that collide with generated accessors would give schema text that
  // does not parse again.
  ECHECK(reader_.CheckClashes(*struct_def));
  return Next();
}

// One item of a message body.
CheckedError OrvidImporter::ParseOrvidMember(StructDef *struct_def, bool isextend,
                                      bool inside_oneof) {
  if (IsOrvidWord("message") || IsOrvidWord("extend") || Is(kTokenEnum)) {
    return ParseOrvidDecl();
  }
  if (IsOrvidWord("extensions")) {
    NEXT();
    EXPECT(kTokenIntegerConstant);
    if (Is(kTokenIdentifier)) {  // "to" and the end of the range
      NEXT();
      NEXT();
    }
    return Expect(';');
  }
  if (IsOrvidWord("option")) {
    ECHECK(ParseOrvidOption());
    return Expect(';');
  }
  if (IsOrvidWord("reserved")) {
    NEXT();
    EXPECT(kTokenIntegerConstant);
    while (Is(',')) {
      NEXT();
      EXPECT(kTokenIntegerConstant);
    }
    return Expect(';');
  }
  return ParseOrvidField(struct_def, isextend, inside_oneof);
}

CheckedError OrvidImporter::ParseOrvidField(StructDef *struct_def, bool isextend,
                                     bool inside_oneof) {
  const std::vector<std::string> dc = tok_.doc_comment_;
  std::string qualifier;
  if (!inside_oneof && IsOrvidQualifier(tok_.attribute_)) {
    qualifier = tok_.attribute_;
    EXPECT(kTokenIdentifier);
  }
  Type type;
  StructDef *anonymous = nullptr;
  ECHECK(ParseOrvidFieldType(qualifier == "oneof", &type, &anonymous));
  if (qualifier == "repeated") {
    type.element = type.base_type;
    type.base_type = BASE_TYPE_VECTOR;
  }
  std::string name;
  ECHECK(ParseOrvidFieldName(&name));
  if (qualifier != "oneof") {
    EXPECT('=');
    EXPECT(kTokenIntegerConstant);  // the field number: slots follow order
  }
  FieldDef *field = isextend ? struct_def->fields.Lookup(name) : nullptr;
  if (!field) ECHECK(reader_.AddField(*struct_def, name, type, &field));
  field->doc_comment = dc;
  if (!IsScalar(field->value.type.base_type)) {
    field->required = qualifier == "required";
  }
  bool has_default = false;
  ECHECK(ParseOrvidFieldOptions(field, &has_default));
  // Its type may not be known yet; a message type is left alone later.
  if (!has_default && !reader_.orvid_proto3_) {
    reader_.orvid_implicit_defaults_.push_back(field);
  }
  if (!anonymous) return Expect(';');
  ECHECK(ParseOrvidFields(anonymous, false, qualifier == "oneof"));
  if (Is(';')) NEXT();
  return NoError();
}

// A oneof or group is a table of its own, named by a counter.
CheckedError OrvidImporter::ParseOrvidFieldType(bool oneof, Type *type,
                                         StructDef **anonymous) {
  if (!oneof && !IsOrvidWord("group")) return ParseTypeFromOrvidType(type);
  if (!oneof) NEXT();
  ECHECK(reader_.StartStruct(
      "Anonymous" + std::to_string(reader_.anonymous_counter_++), anonymous));
  *type = Type(BASE_TYPE_STRUCT, *anonymous);
  return NoError();
}

CheckedError OrvidImporter::ParseTypeFromOrvidType(Type *type) {
  if (!Is(kTokenStringConstant)) {
    for (const auto &scalar : kOrvidScalars) {
      if (tok_.attribute_ == scalar.name) {
        type->base_type = scalar.type;
        return Next();
      }
    }
  }
  if (Is('.')) NEXT();  // a fully qualified name
  return reader_.ParseTypeIdent(*type);
}

// The native language reserves "attribute" and "namespace".
CheckedError OrvidImporter::ParseOrvidFieldName(std::string *name) {
  *name = tok_.attribute_;
  if (Is(kTokenAttribute) || Is(kTokenNamespace)) {
    *name += "_";
    return Next();
  }
  return Expect(kTokenIdentifier);
}

// [ key = value, ... ]: only default and deprecated are kept.
CheckedError OrvidImporter::ParseOrvidFieldOptions(FieldDef *field,
                                                   bool *has_default) {
  if (!Is('[')) return NoError();
  NEXT();
  for (;;) {
    const std::string key = tok_.attribute_;
    ECHECK(ParseOrvidKey());
    EXPECT('=');
    const std::string value = tok_.attribute_;
    const int value_token = tok_.token_;
    const bool is_true = IsTrueLiteral();
    ECHECK(ParseOrvidCurliesOrIdent());
    if (key == "deprecated") field->deprecated = is_true;
    if (key == "default") *has_default = true;
    if (key == "default" && value_token == kTokenIdentifier) {
      ECHECK(SetEnumDefault(field, value));
    }
    if (key == "default" && IsScalar(field->value.type.base_type) &&
        IsDefaultText(value)) {
      field->value.constant = value;  // as written, no ".0" added
      ECHECK(CheckOrvidDefault(*field, value_token));
    }
    if (!Is(',')) break;
    NEXT();
  }
  return Expect(']');
}

// [default = NAME] on an enum field: the value's number. A type not yet
// declared keeps the name until the file's end (ResolveEnumDefaults), as an
// Orvid enum may be declared after its use; other fields ignore names.
CheckedError OrvidImporter::SetEnumDefault(FieldDef *field,
                                           const std::string &name) {
  const Type &type = field->value.type;
  const bool forward =
      type.base_type == BASE_TYPE_STRUCT && type.struct_def->forward_declared;
  const bool is_enum = IsScalar(type.base_type) && type.enum_def;
  if (!forward && !is_enum) return NoError();
  field->value.constant = name;
  return is_enum ? EnumDefaultValue(type, &field->value.constant) : NoError();
}

// *constant, an enum value's name, becomes its number.
CheckedError OrvidImporter::EnumDefaultValue(const Type &type,
                                             std::string *constant) {
  const EnumVal *ev = type.enum_def->values.Lookup(*constant);
  if (!ev) {
    return Error("unknown enum value: " + *constant +
                 ", for enum: " + type.enum_def->name);
  }
  *constant = NumToString(ev->value);
  return NoError();
}

// At a file's end, after the forward references resolved: a default kept
// as a name takes its enum value's number; on a message field, where a
// default means nothing, it is dropped.
CheckedError OrvidImporter::ResolveEnumDefaults() {
  for (auto struct_def : parser_.structs_.vec) {
    for (auto field : struct_def->fields.vec) {
      std::string &constant = field->value.constant;
      if (constant.empty() || !IsIdentifierStart(constant[0])) continue;
      const Type &type = field->value.type;
      if (IsScalar(type.base_type) && type.enum_def) {
        ECHECK(EnumDefaultValue(type, &constant));
      } else {
        constant = "0";
      }
    }
  }
  // In proto2 an enum field's implicit default is the value its enum lists
  // first, which need not be 0 (proto3 requires that it is).
  for (auto field : reader_.orvid_implicit_defaults_) {
    const Type &type = field->value.type;
    if (!IsScalar(type.base_type) || !type.enum_def) continue;
    auto first = reader_.orvid_first_values_.find(type.enum_def);
    if (first == reader_.orvid_first_values_.end()) continue;
    field->value.constant = NumToString(first->second);
  }
  reader_.orvid_implicit_defaults_.clear();
  return NoError();
}

// The tokenizer turns true into the integer constant "1"; only the word
// itself counts here.
bool OrvidImporter::IsTrueLiteral() const {
  return Is(kTokenIntegerConstant) && tok_.attribute_ == "1" &&
         tok_.cursor_ - tok_.source() >= 4 &&
         strncmp(tok_.cursor_ - 4, "true", 4) == 0;
}

// A default the field cannot hold would give schema text that does not
// parse again, or code that does not compile.
CheckedError OrvidImporter::CheckOrvidDefault(const FieldDef &field, int token) {
  const std::string &text = field.value.constant;
  const BaseType bt = field.value.type.base_type;
  if (text.find_first_of("0123456789") == std::string::npos) {
    return Error("invalid default value for field " + field.name + ": " +
                 text);
  }
  if (!IsInteger(bt)) return NoError();
  if (token != kTokenIntegerConstant) {
    return Error(std::string("type mismatch: expecting: ") + kTypeNames[bt] +
                 ", found: float");
  }
  return tok_.CheckBitsFit(StringToInt(text.c_str()), 8 * SizeOf(bt));
}

CheckedError OrvidImporter::ParseOrvidOption() {
  NEXT();
  ECHECK(ParseOrvidKey());
  EXPECT('=');
  return ParseOrvidCurliesOrIdent();
}

// name(.name)* or (name.name)(.name)*; a dotted plain key fails at the
// caller's next step.
CheckedError OrvidImporter::ParseOrvidKey() {
  if (!Is('(')) return Expect(kTokenIdentifier);
  NEXT();
  while (Is(kTokenIdentifier) || Is('.')) NEXT();
  EXPECT(')');
  while (Is('.')) {
    NEXT();
    EXPECT(kTokenIdentifier);
  }
  return NoError();
}

// A balanced { ... } group, or any one token. Counting rather than
// recursing keeps deep nesting off the stack.
CheckedError OrvidImporter::ParseOrvidCurliesOrIdent() {
  if (!Is('{')) return Next();
  for (size_t depth = 0;;) {
    if (Is(kTokenEof)) return Expect('}');
    if (Is('{')) depth++;
    if (Is('}')) depth--;
    NEXT();
    if (!depth) return NoError();
  }
}

}  // namespace quarvel
