// Go code for the enums, structs and tables of a schema: one file per
// definition, in a directory per namespace, each a package named after the
// namespace's last component (the empty namespace: after the schema file).
// A type of another namespace is imported from the directory of that
// namespace, A.B from "A/B". The code reads and builds buffers through the
// Go runtime in go/ of this tree (tested by tests/go_gen_test.cpp).
//
// This file's external interface is GenerateGo.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "gen_go_python_shape.h"
#include "generators.h"
#include "quarvel/code_generators.h"
#include "quarvel/idl.h"
#include "quarvel/util.h"
#include "generators.h"
#include "name_escape.h"

namespace quarvel {
namespace go {

// The module path of the runtime in go/ (its go.mod names the same path).
static const char *const kRuntimeImportPath = "quarvel.dev/go";

// Go type names, indexed by BaseType.
static const char *const kGoTypeNames[] = {
    "byte",  "byte",   "byte",   "int8",    "byte",    "int16",
    "uint16", "int32", "uint32", "int64",   "uint64",  "float32",
    "float64", "int",  "int",    "int",     "int",
};

std::string Escape(const std::string &name) {
  return EscapeName(name, NameLanguage::kGo);
}

// The file being written: its namespace, and the other namespaces its code
// names (imported at its top). Set by GoGenerator around each definition.
struct FileScope {
  const Namespace *ns = nullptr;
  std::vector<const Namespace *> imports;
};
FileScope *current_file = nullptr;

// The import path of namespace ns, also its directory: its components
// joined by "/". The go tool lets only a package's own tree import from a
// directory named internal, and skips vendor and testdata: those take a
// "_".
std::string PackagePath(const Namespace &ns) {
  std::string path;
  for (const auto &c : ns.components) {
    const bool special = c == "internal" || c == "vendor" || c == "testdata";
    path += (path.empty() ? "" : "/") + c + (special ? "_" : "");
  }
  return path;
}

// The import name of namespace ns: its components joined by "_", escaped.
std::string ImportAlias(const Namespace &ns) {
  std::string alias;
  for (const auto &c : ns.components) alias += (alias.empty() ? "" : "_") + c;
  return Escape(alias);
}

// A definition's name as written in the current file: qualified by the
// import of its namespace when that differs.
std::string QualifiedName(const Definition &def) {
  const Namespace *ns = def.defined_namespace;
  if (!current_file || !ns || ns->components.empty() ||
      (current_file->ns && current_file->ns->components == ns->components)) {
    return Escape(def.name);
  }
  auto &imports = current_file->imports;
  bool known = false;
  for (auto *i : imports) known = known || i->components == ns->components;
  if (!known) imports.push_back(ns);
  return ImportAlias(*ns) + "." + Escape(def.name);
}

std::string GenTypeBasic(const Type &type) {
  return kGoTypeNames[type.base_type];
}

std::string GenTypeGet(const Type &type);

std::string GenTypePointer(const Type &type) {
  switch (type.base_type) {
    case BASE_TYPE_STRING: return "[]byte";
    case BASE_TYPE_VECTOR: return GenTypeGet(type.VectorType());
    case BASE_TYPE_STRUCT: return QualifiedName(*type.struct_def);
    default: return "*quarvel.Table";
  }
}

std::string GenTypeGet(const Type &type) {
  return IsScalar(type.base_type) ? GenTypeBasic(type) : GenTypePointer(type);
}

std::string TypeName(const FieldDef &field) {
  return GenTypeGet(field.value.type);
}

std::string GenGetter(const Type &type) {
  switch (type.base_type) {
    case BASE_TYPE_STRING: return "rcv._tab.ByteVector";
    case BASE_TYPE_VECTOR: return GenGetter(type.VectorType());
    case BASE_TYPE_UNION: return "rcv._tab.Union";
    default: return "rcv._tab.Get" + MakeCamel(GenTypeGet(type), true);
  }
}

// The builder method suffix that writes the field's value.
std::string GenMethod(const FieldDef &field) {
  if (IsScalar(field.value.type.base_type)) {
    return MakeCamel(GenTypeBasic(field.value.type), true);
  }
  return IsStruct(field.value.type) ? "Struct" : "UOffsetT";
}

// Writes comment lines at the writer's indentation, verbatim: braces in the
// comment text are not template variables. Plain "//" lines: gofmt rewrites
// a "///" doc comment as "// /".
void WriteComment(const std::vector<std::string> &dc, CodeWriter *code) {
  static const CommentConfig kGoComment = {nullptr, "//", nullptr};
  // gofmt puts a blank line between a closing brace and the comment of
  // what follows (struct accessors end without one).
  const std::string &before = code->ToString();
  if (!dc.empty() && before.size() >= 2 &&
      before.compare(before.size() - 2, 2, "}\n") == 0) {
    *code += "";
  }
  std::string text;
  GenComment(dc, &text, &kGoComment, "");
  code->WriteVerbatim(text);
}

void GenReceiver(const StructDef &struct_def, CodeWriter *code) {
  code->SetValue("RECEIVER", Escape(struct_def.name));
  code->Write("func (rcv *{{RECEIVER}})");
}

// Opens the body of a table-field accessor: the field's offset is looked up
// in the vtable, and what follows runs when the field is present.
void OffsetPrefix(const FieldDef &field, CodeWriter *code) {
  code->SetValue("SLOT", NumToString(field.value.offset));
  *code += "{";
  code->Indent();
  *code += "o := quarvel.UOffsetT(rcv._tab.Offset({{SLOT}}))";
  *code += "if o != 0 {";
  code->Indent();
}

// Closes what OffsetPrefix opened; `absent` is the value returned when the
// field is not in the table.
void OffsetSuffix(const std::string &absent, CodeWriter *code) {
  code->Outdent();
  *code += "}";
  code->SetValue("ABSENT", absent);
  *code += "return {{ABSENT}}";
  code->Outdent();
  *code += "}";
  *code += "";
}

// A field's accessor name: camel-cased, and exported even when the field's
// name starts with "_" (which takes an "X" in front, as "_e" gives "XE").
std::string AccessorName(const FieldDef &field) {
  if (field.name[0] != '_') return Escape(MakeCamel(field.name, true));
  return Escape("X" + MakeCamel(field.name.substr(1), true));
}

// Sets the variables every accessor template uses: NAME (method), TYPE.
void SetFieldValues(const FieldDef &field, CodeWriter *code) {
  code->SetValue("NAME", AccessorName(field));
  code->SetValue("TYPE", TypeName(field));
  code->SetValue("GETTER", GenGetter(field.value.type));
  code->SetValue("OFFSET", NumToString(field.value.offset));
}

// Starts a table-field accessor: the receiver, the signature, then the
// vtable lookup that OffsetPrefix opens.
void BeginFieldAccessor(const StructDef &struct_def, const FieldDef &field,
                        const char *signature, CodeWriter *code) {
  GenReceiver(struct_def, code);
  SetFieldValues(field, code);
  code->Write(signature);
  OffsetPrefix(field, code);
}

// ---- Enums ----
//
// The text is laid out as gofmt lays it out (aligned "=" and values), so
// that `gofmt -l` passes over generated files.

std::string ConstantName(const EnumDef &enum_def, const EnumVal &ev) {
  return Escape(enum_def.name + ev.name);
}

std::string Padding(size_t width, size_t used) {
  return std::string(width > used ? width - used : 0, ' ');
}

void BeginEnum(CodeWriter *code) { *code += "const ("; }

void EnumMember(const EnumDef &enum_def, const EnumVal &ev, size_t width,
                CodeWriter *code) {
  const std::string name = ConstantName(enum_def, ev);
  code->SetValue("NAME", name);
  code->SetValue("PAD", Padding(width, name.size()));
  code->SetValue("NUMBER",
                 NumToString(EnumValueInType(enum_def, ev.value)));
  *code += "{{NAME}}{{PAD}} = {{NUMBER}}";
}

// gofmt aligns the "=" of consecutive constants; a comment line ends a run.
void GenEnumConstants(const EnumDef &enum_def, CodeWriter *code) {
  const auto &vals = enum_def.values.vec;
  for (size_t begin = 0; begin < vals.size();) {
    size_t end = begin + 1;
    while (end < vals.size() && vals[end]->doc_comment.empty()) end++;
    size_t width = 0;
    for (size_t i = begin; i < end; i++) {
      width = std::max(width, ConstantName(enum_def, *vals[i]).size());
    }
    for (size_t i = begin; i < end; i++) {
      WriteComment(vals[i]->doc_comment, code);
      EnumMember(enum_def, *vals[i], width, code);
    }
    begin = end;
  }
}

void EndEnum(CodeWriter *code) {
  *code += ")";
  *code += "";
}

void BeginEnumNames(const EnumDef &enum_def, CodeWriter *code) {
  code->SetValue("ENUM", enum_def.name);
  *code += "var EnumNames{{ENUM}} = map[int]string{";
}

// Where gofmt starts a new run of aligned values in a key: value list: past
// 40 characters, a key whose length is 2.5 times the geometric mean of the
// keys since the last break, or under 1/2.5 of it, starts one.
std::vector<bool> AlignmentBreaks(const std::vector<size_t> &key_sizes) {
  std::vector<bool> breaks(key_sizes.size(), false);
  double log_sum = 0;
  int count = 0;
  for (size_t i = 0; i < key_sizes.size(); i++) {
    const size_t size = key_sizes[i];
    if (i > 0 && (key_sizes[i - 1] > 40 || size > 40)) {
      double ratio = static_cast<double>(size) / std::exp(log_sum / count);
      breaks[i] = 2.5 * ratio <= 1 || 2.5 <= ratio;
    }
    if (breaks[i]) log_sum = count = 0;
    log_sum += std::log(static_cast<double>(size));
    count++;
  }
  return breaks;
}

void EnumNameMember(const std::string &key, const EnumVal &ev, size_t width,
                    CodeWriter *code) {
  code->SetValue("KEY", key);
  code->SetValue("PAD", Padding(width, key.size()));
  code->SetValue("VALUE", ev.name);
  *code += "{{KEY}}:{{PAD}} \"{{VALUE}}\",";
}

void GenEnumNameMembers(const EnumDef &enum_def, CodeWriter *code) {
  const auto &vals = enum_def.values.vec;
  std::vector<size_t> sizes;
  for (auto ev : vals) sizes.push_back(ConstantName(enum_def, *ev).size());
  const std::vector<bool> breaks = AlignmentBreaks(sizes);
  for (size_t begin = 0; begin < vals.size();) {
    size_t end = begin + 1;
    while (end < vals.size() && !breaks[end]) end++;
    const size_t width = *std::max_element(sizes.begin() + begin,
                                           sizes.begin() + end);
    for (size_t i = begin; i < end; i++) {
      EnumNameMember(ConstantName(enum_def, *vals[i]), *vals[i], width, code);
    }
    begin = end;
  }
}

void EndEnumNames(CodeWriter *code) { *code += "}"; }

void GenEnum(const EnumDef &enum_def, CodeWriter *code) {
  if (enum_def.generated) return;
  WriteComment(enum_def.doc_comment, code);
  BeginEnum(code);
  {
    IndentScope scope(*code);
    GenEnumConstants(enum_def, code);
  }
  EndEnum(code);
  BeginEnumNames(enum_def, code);
  {
    IndentScope scope(*code);
    GenEnumNameMembers(enum_def, code);
  }
  EndEnumNames(code);
}

// ---- Struct and table readers: helpers of GoShape ----

// Every Go reader also hands out its view.
void GenTableAccessor(const StructDef &struct_def, CodeWriter *code) {
  GenReceiver(struct_def, code);
  *code += " Table() quarvel.Table {";
  {
    IndentScope scope(*code);
    *code += struct_def.is_struct ? "return rcv._tab.Table" : "return rcv._tab";
  }
  *code += "}";
  *code += "";
}

// Fills obj (allocated when nil) at the position `pos` names.
void InitObject(const std::string &pos, CodeWriter *code) {
  code->SetValue("POS", pos);
  *code += "if obj == nil {";
  {
    IndentScope scope(*code);
    *code += "obj = new({{TYPE}})";
  }
  *code += "}";
  *code += "obj.Init(rcv._tab.Bytes, {{POS}})";
  *code += "return obj";
}

void GetUByteSlice(const StructDef &struct_def, const FieldDef &field,
                   CodeWriter *code) {
  BeginFieldAccessor(struct_def, field, " {{NAME}}Bytes() []byte ", code);
  *code += "return rcv._tab.ByteVector(o + rcv._tab.Pos)";
  OffsetSuffix("nil", code);
}

// ---- Mutators ----

// A struct's field sits at a fixed place after Pos; a table's is found
// through its vtable slot.
void MutateScalarField(const StructDef &struct_def, const FieldDef &field,
                       CodeWriter *code) {
  GenReceiver(struct_def, code);
  SetFieldValues(field, code);
  code->SetValue("KIND", MakeCamel(GenTypeBasic(field.value.type), true));
  *code += " Mutate{{NAME}}(n {{TYPE}}) bool {";
  {
    IndentScope scope(*code);
    *code += struct_def.is_struct
                 ? "return rcv._tab.Mutate{{KIND}}"
                   "(rcv._tab.Pos+quarvel.UOffsetT({{OFFSET}}), n)"
                 : "return rcv._tab.Mutate{{KIND}}Slot({{OFFSET}}, n)";
  }
  *code += "}";
  *code += "";
}

void GenStructMutator(const StructDef &struct_def, const FieldDef &field,
                      CodeWriter *code) {
  WriteComment(field.doc_comment, code);
  if (!IsScalar(field.value.type.base_type)) return;
  MutateScalarField(struct_def, field, code);
}

// ---- Structs and tables ----

// The Go text of each piece; StructShape puts the pieces in order.
class GoShape : public StructShape {
 protected:
  void WriteComment(const std::vector<std::string> &dc,
                    CodeWriter *code) const override {
    go::WriteComment(dc, code);
  }

  // ---- Readers ----

  void BeginClass(const StructDef &struct_def,
                  CodeWriter *code) const override {
    code->SetValue("STRUCT", Escape(struct_def.name));
    code->SetValue("VIEW", struct_def.is_struct ? "Struct" : "Table");
    *code += "type {{STRUCT}} struct {";
    {
      IndentScope scope(*code);
      *code += "_tab quarvel.{{VIEW}}";
    }
    *code += "}";
    *code += "";
  }

  void NewRootTypeFromBuffer(const StructDef &struct_def,
                             CodeWriter *code) const override {
    code->SetValue("STRUCT", Escape(struct_def.name));
    // STRUCT: the table's name.
    *code += "func GetRootAs{{STRUCT}}(buf []byte, offset quarvel.UOffsetT) "
             "*{{STRUCT}} {";
    {
      IndentScope scope(*code);
      *code += "n := quarvel.GetUOffsetT(buf[offset:])";
      *code += "x := &{{STRUCT}}{}";
      *code += "x.Init(buf, n+offset)";
      *code += "return x";
    }
    *code += "}";
    *code += "";
  }

  void InitializeExisting(const StructDef &struct_def,
                          CodeWriter *code) const override {
    GenReceiver(struct_def, code);
    *code += " Init(buf []byte, i quarvel.UOffsetT) {";
    {
      IndentScope scope(*code);
      *code += "rcv._tab.Bytes = buf";
      *code += "rcv._tab.Pos = i";
    }
    *code += "}";
    *code += "";
    GenTableAccessor(struct_def, code);
  }

  void GetScalarFieldOfStruct(const StructDef &struct_def,
                              const FieldDef &field,
                              CodeWriter *code) const override {
    GenReceiver(struct_def, code);
    SetFieldValues(field, code);
    *code += " {{NAME}}() {{TYPE}} {";
    {
      IndentScope scope(*code);
      *code += "return {{GETTER}}(rcv._tab.Pos + quarvel.UOffsetT({{OFFSET}}))";
    }
    *code += "}";
  }

  void GetScalarFieldOfTable(const StructDef &struct_def, const FieldDef &field,
                             CodeWriter *code) const override {
    BeginFieldAccessor(struct_def, field, " {{NAME}}() {{TYPE}} ", code);
    *code += "return {{GETTER}}(o + rcv._tab.Pos)";
    OffsetSuffix(field.value.constant, code);
  }

  void GetStructFieldOfStruct(const StructDef &struct_def,
                              const FieldDef &field,
                              CodeWriter *code) const override {
    GenReceiver(struct_def, code);
    SetFieldValues(field, code);
    *code += " {{NAME}}(obj *{{TYPE}}) *{{TYPE}} {";
    {
      IndentScope scope(*code);
      InitObject("rcv._tab.Pos+" + NumToString(field.value.offset), code);
    }
    *code += "}";
  }

  void GetStructFieldOfTable(const StructDef &struct_def, const FieldDef &field,
                             CodeWriter *code) const override {
    BeginFieldAccessor(struct_def, field, " {{NAME}}(obj *{{TYPE}}) *{{TYPE}} ",
                       code);
    *code += IsStruct(field.value.type)
                 ? "x := o + rcv._tab.Pos"
                 : "x := rcv._tab.Indirect(o + rcv._tab.Pos)";
    InitObject("x", code);
    OffsetSuffix("nil", code);
  }

  void GetStringField(const StructDef &struct_def, const FieldDef &field,
                      CodeWriter *code) const override {
    BeginFieldAccessor(struct_def, field, " {{NAME}}() {{TYPE}} ", code);
    *code += "return {{GETTER}}(o + rcv._tab.Pos)";
    OffsetSuffix("nil", code);
  }

  void GetMemberOfVectorOfStruct(const StructDef &struct_def,
                                 const FieldDef &field,
                                 CodeWriter *code) const override {
    auto element = field.value.type.VectorType();
    code->SetValue("SIZE", NumToString(InlineSize(element)));
    BeginFieldAccessor(struct_def, field,
                       " {{NAME}}(obj *{{TYPE}}, j int) bool ", code);
    *code += "x := rcv._tab.Vector(o)";
    *code += "x += quarvel.UOffsetT(j) * {{SIZE}}";
    if (!IsStruct(element)) *code += "x = rcv._tab.Indirect(x)";
    *code += "obj.Init(rcv._tab.Bytes, x)";
    *code += "return true";
    OffsetSuffix("false", code);
  }

  void GetMemberOfVectorOfNonStruct(const StructDef &struct_def,
                                    const FieldDef &field,
                                    CodeWriter *code) const override {
    auto element = field.value.type.VectorType();
    code->SetValue("SIZE", NumToString(InlineSize(element)));
    BeginFieldAccessor(struct_def, field, " {{NAME}}(j int) {{TYPE}} ", code);
    *code += "a := rcv._tab.Vector(o)";
    *code += "return {{GETTER}}(a + quarvel.UOffsetT(j*{{SIZE}}))";
    OffsetSuffix(element.base_type == BASE_TYPE_STRING ? "nil" : "0", code);
  }

  void GetUnionField(const StructDef &struct_def, const FieldDef &field,
                     CodeWriter *code) const override {
    BeginFieldAccessor(struct_def, field, " {{NAME}}(obj {{TYPE}}) bool ",
                       code);
    *code += "{{GETTER}}(obj, o)";
    *code += "return true";
    OffsetSuffix("false", code);
  }

  void GetVectorLen(const StructDef &struct_def, const FieldDef &field,
                    CodeWriter *code) const override {
    BeginFieldAccessor(struct_def, field, " {{NAME}}Length() int ", code);
    *code += "return rcv._tab.VectorLen(o)";
    OffsetSuffix("0", code);
  }

  // Readers, then mutators, each after the field's comment.
  void GenFieldMembers(const StructDef &struct_def, const FieldDef &field,
                       CodeWriter *code) const override {
    WriteComment(field.doc_comment, code);
    GenFieldReaders(struct_def, field, code);
    const Type &type = field.value.type;
    if (type.base_type == BASE_TYPE_VECTOR && type.element == BASE_TYPE_UBYTE) {
      GetUByteSlice(struct_def, field, code);
    }
    GenStructMutator(struct_def, field, code);
  }

  // ---- Struct builder ----

  void BeginBuilderArgs(const StructDef &struct_def,
                        CodeWriter *code) const override {
    const std::string &text = code->ToString();
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\n\n") != 0) {
      *code += "";
    }
    code->SetValue("STRUCT", Escape(struct_def.name));
    code->Write("func Create{{STRUCT}}(builder *quarvel.Builder");
  }

  void StructBuilderArg(const FieldDef &field, const std::string &arg,
                        CodeWriter *code) const override {
    code->SetValue("ARG", arg);
    code->SetValue("TYPE", GenTypeBasic(field.value.type));
    code->Write(", {{ARG}} {{TYPE}}");
  }

  void EndBuilderArgs(CodeWriter *code) const override {
    *code += ") quarvel.UOffsetT {";
  }

  std::string ArgName(const std::string &arg) const override {
    return Escape(arg);
  }

  std::string BuilderMethod(const FieldDef &field) const override {
    return GenMethod(field);
  }

  void EndStructBuilder(CodeWriter *code) const override { *code += "}"; }

  // ---- Table builders ----

  void GetStartOfTable(const StructDef &struct_def,
                       CodeWriter *code) const override {
    code->SetValue("STRUCT", Escape(struct_def.name));
    code->SetValue("NUMFIELDS", NumToString(struct_def.fields.vec.size()));
    *code += "func {{STRUCT}}Start(builder *quarvel.Builder) {";
    {
      IndentScope scope(*code);
      *code += "builder.StartObject({{NUMFIELDS}})";
    }
    *code += "}";
  }

  void BuildFieldOfTable(const StructDef &struct_def, const FieldDef &field,
                         size_t index, CodeWriter *code) const override {
    bool scalar = IsScalar(field.value.type.base_type);
    std::string arg = Escape(MakeCamel(field.name, false));
    code->SetValue("STRUCT", Escape(struct_def.name));
    code->SetValue("NAME", MakeCamel(field.name, true));
    code->SetValue("ARG", arg);
    code->SetValue("TYPE", scalar ? GenTypeBasic(field.value.type)
                                  : std::string("quarvel.UOffsetT"));
    code->SetValue("METHOD", GenMethod(field));
    code->SetValue("INDEX", NumToString(index));
    code->SetValue("VALUE", scalar ? arg : "quarvel.UOffsetT(" + arg + ")");
    code->SetValue("DEFAULT", field.value.constant);
    // STRUCT, NAME, ARG, TYPE: the function; METHOD, INDEX, VALUE, DEFAULT:
    // the builder call.
    *code += "func {{STRUCT}}Add{{NAME}}(builder *quarvel.Builder, "
             "{{ARG}} {{TYPE}}) {";
    {
      IndentScope scope(*code);
      if (field.key && scalar) {
        // A key is written even when it equals its default, as every
        // writer does.
        *code += "builder.Prepend{{METHOD}}({{VALUE}})";
        *code += "builder.Slot({{INDEX}})";
      } else {
        *code +=
            "builder.Prepend{{METHOD}}Slot({{INDEX}}, {{VALUE}}, {{DEFAULT}})";
      }
    }
    *code += "}";
  }

  void BuildVectorOfTable(const StructDef &struct_def, const FieldDef &field,
                          CodeWriter *code) const override {
    auto element = field.value.type.VectorType();
    code->SetValue("STRUCT", Escape(struct_def.name));
    code->SetValue("NAME", MakeCamel(field.name, true));
    code->SetValue("SIZE", NumToString(InlineSize(element)));
    code->SetValue("ALIGN", NumToString(InlineAlignment(element)));
    *code += "func {{STRUCT}}Start{{NAME}}Vector(builder *quarvel.Builder, "
             "numElems int) quarvel.UOffsetT {";
    {
      IndentScope scope(*code);
      *code += "return builder.StartVector({{SIZE}}, numElems, {{ALIGN}})";
    }
    *code += "}";
  }

  void GetEndOffsetOnTable(const StructDef &struct_def,
                           CodeWriter *code) const override {
    code->SetValue("STRUCT", Escape(struct_def.name));
    *code += "func {{STRUCT}}End(builder *quarvel.Builder) quarvel.UOffsetT {";
    {
      IndentScope scope(*code);
      *code += "return builder.EndObject()";
    }
    *code += "}";
  }
};

class GoGenerator : public BaseGenerator {
 public:
  GoGenerator(const Parser &parser, const std::string &file_name)
      : BaseGenerator(parser, file_name, "", "") {}

  bool generate() override {
    for (auto enum_def : parser_.enums_.vec) {
      CodeWriter code("\t");
      GenEnum(*enum_def, &code);
      SaveType(*enum_def, TextOf(code), nullptr);
    }
    for (auto struct_def : parser_.structs_.vec) {
      CodeWriter code("\t");
      FileScope file;
      file.ns = struct_def->defined_namespace;
      current_file = &file;
      GoShape().GenStruct(*struct_def, &code);
      current_file = nullptr;
      SaveType(*struct_def, TextOf(code), &file.imports);
    }
    return true;
  }

 private:
  // The package of namespace ns; the empty namespace takes the schema
  // file's base name, made an identifier.
  std::string PackageName(const Namespace &ns) const {
    if (!ns.components.empty()) return Escape(ns.components.back());
    std::string name;
    for (char c : file_name_) {
      name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    if (name.empty() || isdigit(static_cast<unsigned char>(name[0]))) {
      name = "_" + name;
    }
    return Escape(name);
  }

  // The runtime and the namespaces of imports, as (path, alias) pairs in
  // the order of their paths, which is gofmt's.
  static std::vector<std::pair<std::string, std::string>> SortedImports(
      const std::vector<const Namespace *> &imports) {
    std::vector<std::pair<std::string, std::string>> sorted = {
        {kRuntimeImportPath, "quarvel"}};
    for (const auto *ns : imports) {
      sorted.emplace_back(PackagePath(*ns), ImportAlias(*ns));
    }
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

  // Enum files use no runtime type and so import nothing (imports null).
  void BeginFile(const std::string &package_name,
                 const std::vector<const Namespace *> *imports,
                 CodeWriter *code) const {
    code->SetValue("BANNER", QuarvelGeneratedWarning());
    code->SetValue("PACKAGE", package_name);
      code->Write("// {{BANNER}}");
    *code += "package {{PACKAGE}}";
    *code += "";
    if (!imports) return;
    *code += "import (";
    {
      IndentScope scope(*code);
      for (const auto &import : SortedImports(*imports)) {
        code->SetValue("ALIAS", import.second);
        code->SetValue("PATH", import.first);
        *code += "{{ALIAS}} \"{{PATH}}\"";
      }
    }
    *code += ")";
    *code += "";
  }

  void SaveType(const Definition &def, const std::string &class_text,
                const std::vector<const Namespace *> *imports) {
    if (class_text.empty()) return;
    CodeWriter code("\t");
    BeginFile(PackageName(*def.defined_namespace), imports, &code);
    const std::string dir = parser_.opts.gen_onefile || def.defined_namespace->components.empty()
                                ? ""
                                : PackagePath(*def.defined_namespace) + "/";
    AddFile(dir + def.name + ".go",
            TextOf(code) + class_text);
  }
};

}  // namespace go

bool GenerateGo(const Parser &parser, const std::string &file_name,
                GeneratedFiles *out, std::string *error) {
  go::GoGenerator generator(parser, file_name);
  return generator.GenerateFiles(out, error);
}

}  // namespace quarvel
