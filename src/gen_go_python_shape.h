// The shape that the Go and Python generators share for a struct or table:
// which reader a field gets by its type, the order of a definition's pieces,
// and how the builders walk the fields. Each generator derives from
// StructShape and supplies the text of every piece; only the struct
// builder's body is written here, as both runtimes spell it alike.
//
// Used by src/idl_gen_go.cpp and src/idl_gen_python.cpp; tested through
// their golden files (tests/go_gen_test.cpp, tests/python_gen_test.cpp).

#ifndef QUARVEL_SRC_GEN_GO_PYTHON_SHAPE_H_
#define QUARVEL_SRC_GEN_GO_PYTHON_SHAPE_H_

#include <string>
#include <vector>

#include "quarvel/code_generators.h"
#include "quarvel/idl.h"

namespace quarvel {

class StructShape {
 public:
  virtual ~StructShape() = default;

  // Writes the reader class, then the builder functions, of one struct or
  // table; writes nothing for a definition that comes from an include.
  void GenStruct(const StructDef &struct_def, CodeWriter *code) const;

 protected:
  // The reader of one field, by its type.
  void GenFieldGetter(const StructDef &struct_def, const FieldDef &field,
                      CodeWriter *code) const;
  // GenFieldGetter, plus the length reader of a vector.
  void GenFieldReaders(const StructDef &struct_def, const FieldDef &field,
                       CodeWriter *code) const;

  // ---- What a language supplies: the reader class ----
  virtual void WriteComment(const std::vector<std::string> &dc,
                            CodeWriter *code) const = 0;
  virtual void BeginClass(const StructDef &struct_def,
                          CodeWriter *code) const = 0;
  // Tables only.
  virtual void NewRootTypeFromBuffer(const StructDef &struct_def,
                                     CodeWriter *code) const = 0;
  virtual void InitializeExisting(const StructDef &struct_def,
                                  CodeWriter *code) const = 0;
  // Everything one non-deprecated field gets in the class; languages differ
  // in comments, indentation and mutators, and call GenFieldReaders.
  virtual void GenFieldMembers(const StructDef &struct_def,
                               const FieldDef &field,
                               CodeWriter *code) const = 0;

  // ---- The readers GenFieldGetter picks from ----
  virtual void GetScalarFieldOfStruct(const StructDef &struct_def,
                                      const FieldDef &field,
                                      CodeWriter *code) const = 0;
  virtual void GetScalarFieldOfTable(const StructDef &struct_def,
                                     const FieldDef &field,
                                     CodeWriter *code) const = 0;
  virtual void GetStructFieldOfStruct(const StructDef &struct_def,
                                      const FieldDef &field,
                                      CodeWriter *code) const = 0;
  virtual void GetStructFieldOfTable(const StructDef &struct_def,
                                     const FieldDef &field,
                                     CodeWriter *code) const = 0;
  virtual void GetStringField(const StructDef &struct_def,
                              const FieldDef &field,
                              CodeWriter *code) const = 0;
  virtual void GetMemberOfVectorOfStruct(const StructDef &struct_def,
                                         const FieldDef &field,
                                         CodeWriter *code) const = 0;
  virtual void GetMemberOfVectorOfNonStruct(const StructDef &struct_def,
                                            const FieldDef &field,
                                            CodeWriter *code) const = 0;
  virtual void GetUnionField(const StructDef &struct_def, const FieldDef &field,
                             CodeWriter *code) const = 0;
  virtual void GetVectorLen(const StructDef &struct_def, const FieldDef &field,
                            CodeWriter *code) const = 0;

  // ---- The struct builder: Create<Struct>(builder, args...) ----
  virtual void BeginBuilderArgs(const StructDef &struct_def,
                                CodeWriter *code) const = 0;
  // One flattened argument; `arg` is its name.
  virtual void StructBuilderArg(const FieldDef &field, const std::string &arg,
                                CodeWriter *code) const = 0;
  // Ends the argument list and opens the body.
  virtual void EndBuilderArgs(CodeWriter *code) const = 0;
  // A builder argument's name as the language can use it.
  virtual std::string ArgName(const std::string &arg) const = 0;
  // The Prepend method suffix for a scalar field.
  virtual std::string BuilderMethod(const FieldDef &field) const = 0;
  // Closes the body at the function's own indentation.
  virtual void EndStructBuilder(CodeWriter *code) const = 0;

  // ---- The table builders: Start, Add<Field>, Start<Field>Vector, End ----
  virtual void GetStartOfTable(const StructDef &struct_def,
                               CodeWriter *code) const = 0;
  virtual void BuildFieldOfTable(const StructDef &struct_def,
                                 const FieldDef &field, size_t index,
                                 CodeWriter *code) const = 0;
  virtual void BuildVectorOfTable(const StructDef &struct_def,
                                  const FieldDef &field,
                                  CodeWriter *code) const = 0;
  virtual void GetEndOffsetOnTable(const StructDef &struct_def,
                                   CodeWriter *code) const = 0;

 private:
  void GenStructBuilder(const StructDef &struct_def, CodeWriter *code) const;
  void StructBuilderArgs(const StructDef &struct_def,
                         const std::string &name_prefix,
                         CodeWriter *code) const;
  void StructBuilderBody(const StructDef &struct_def,
                         const std::string &name_prefix,
                         CodeWriter *code) const;
  void GenTableBuilders(const StructDef &struct_def, CodeWriter *code) const;
};

}  // namespace quarvel

#endif  // QUARVEL_SRC_GEN_GO_PYTHON_SHAPE_H_
