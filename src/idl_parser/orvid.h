// The Orvid importer: reads the declarations of an .orvid schema into its
// parser's model, with the parser's tokenizer and schema steps. Internal to
// the parser: the parse driver hands it each declaration in Orvid mode.
// Defined in orvid.cpp; tested by orvid_test.cpp.

#ifndef QUARVEL_IDL_PARSER_ORVID_H_
#define QUARVEL_IDL_PARSER_ORVID_H_

#include <string>

#include "quarvel/idl.h"

namespace quarvel {

class OrvidImporter {
 public:
  explicit OrvidImporter(Parser &parser) : parser_(parser) {}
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
  CheckedError ParseOrvidFieldOptions(FieldDef *field);
  bool IsTrueLiteral() const;
  CheckedError CheckOrvidDefault(const FieldDef &field, int token);

 private:
  // The parser's steps this importer uses.
  bool Is(int t) const { return parser_.Is(t); }
  CheckedError Next() { return parser_.Next(); }
  CheckedError Expect(int t) { return parser_.Expect(t); }
  CheckedError Error(const std::string &msg) { return parser_.Error(msg); }
  CheckedError NoError() { return parser_.NoError(); }

  Parser &parser_;
};

}  // namespace quarvel

#endif  // QUARVEL_IDL_PARSER_ORVID_H_
