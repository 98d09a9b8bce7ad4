// The Orvid importer: reads the declarations of an .orvid schema into its
// parser's model, with the schema reader's tokenizer and steps. Internal to
// the parser: the parse driver hands it each declaration in Orvid mode.
// Defined in orvid.cpp; tested by orvid_test.cpp.

#ifndef QUARVEL_IDL_PARSER_ORVID_H_
#define QUARVEL_IDL_PARSER_ORVID_H_

#include <string>

#include "idl_parser/tokenizer.h"
#include "quarvel/idl.h"

namespace quarvel {

class SchemaReader;

class OrvidImporter {
 public:
  explicit OrvidImporter(SchemaReader &reader);
  OrvidImporter(const OrvidImporter &) = delete;
  OrvidImporter &operator=(const OrvidImporter &) = delete;

  // One top-level or nested declaration, chosen by its first word.
  CheckedError ParseOrvidDecl();
  // A message body "{ ... }", adding its fields to struct_def; with
  // isextend an existing field of the same name is reused.
  CheckedError ParseOrvidFields(StructDef *struct_def, bool isextend,
                                bool inside_oneof);
  // "option" key "=" value, without the ";"; the option is dropped.
  CheckedError ParseOrvidOption();
  CheckedError ParseOrvidKey();
  // A balanced "{ ... }" group, or any single token.
  CheckedError ParseOrvidCurliesOrIdent();
  CheckedError ParseTypeFromOrvidType(Type *type);
  bool IsOrvidWord(const char *word) const;
  CheckedError ParseOrvidMessage();
  CheckedError ParseOrvidExtendTarget(StructDef **dest);
  CheckedError StartOrvidMessage(StructDef **dest);
  void EndOrvidMessage(Namespace *outer);
  CheckedError ParseOrvidEnum();
  void RemoveEnumAliases(EnumDef *enum_def);
  CheckedError ParseOrvidMember(StructDef *struct_def, bool isextend,
                                bool inside_oneof);
  CheckedError ParseOrvidField(StructDef *struct_def, bool isextend,
                               bool inside_oneof);
  CheckedError ParseOrvidFieldType(bool oneof, Type *type,
                                   StructDef **anonymous);
  CheckedError ParseOrvidFieldName(std::string *name);
  CheckedError ParseOrvidFieldOptions(FieldDef *field, bool *has_default);
  CheckedError SetEnumDefault(FieldDef *field, const std::string &name);
  CheckedError EnumDefaultValue(const Type &type, std::string *constant);
  // At the end of a file, once every type is known.
  CheckedError ResolveEnumDefaults();
  bool IsTrueLiteral() const;
  CheckedError CheckOrvidDefault(const FieldDef &field, int token);

 private:
  // The tokenizer's steps this importer uses.
  bool Is(int t) const { return tok_.Is(t); }
  CheckedError Next() { return tok_.Next(); }
  CheckedError Expect(int t) { return tok_.Expect(t); }
  CheckedError Error(const std::string &msg) { return tok_.Error(msg); }
  CheckedError NoError() { return CheckedError(false); }

  SchemaReader &reader_;  // its declaration steps
  Parser &parser_;        // the model it fills
  Tokenizer &tok_;
};

}  // namespace quarvel

#endif  // QUARVEL_IDL_PARSER_ORVID_H_
