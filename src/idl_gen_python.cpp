// Python code for the enums, structs and tables of a schema: one module per
// definition, in a package directory per namespace. The modules read and
// build buffers through the Python runtime in python/ of this tree (tested
// by tests/python_gen_test.cpp).
//
// This file's external interface is GeneratePython.

#include <set>
#include <string>

#include "gen_go_python_shape.h"
#include "quarvel/code_generators.h"
#include "quarvel/idl.h"
#include "quarvel/util.h"
#include "generators.h"
#include "name_escape.h"

namespace quarvel {
namespace python {

std::string Escape(const std::string &name) {
  return EscapeName(name, NameLanguage::kPython);
}

// The unit of indentation of generated Python.
static const std::string Indent = "    ";

// Names of the runtime's number-type flags, indexed by BaseType.
static const char *const kPythonTypeNames[] = {
    "uint8",   "uint8", "bool",   "int8",   "uint8",   "int16",
    "uint16",  "int32", "uint32", "int64",  "uint64",  "float32",
    "float64", "int",   "int",    "int",    "int",
};

// The conversion of an offset-sized value: vector indexes and the offsets
// builder functions take go through it.
static const char *const kUOffset =
    "quarvel.number_types.UOffsetTFlags.py_type";

std::string GenTypeBasic(const Type &type) {
  return kPythonTypeNames[type.base_type];
}

std::string GenTypeGet(const Type &type);

std::string GenTypePointer(const Type &type) {
  switch (type.base_type) {
    case BASE_TYPE_STRING: return "string";
    case BASE_TYPE_VECTOR: return GenTypeGet(type.VectorType());
    case BASE_TYPE_STRUCT: return Escape(type.struct_def->name);
    default: return "*quarvel.Table";
  }
}

std::string GenTypeGet(const Type &type) {
  return IsScalar(type.base_type) ? GenTypeBasic(type) : GenTypePointer(type);
}

std::string TypeName(const FieldDef &field) {
  return GenTypeGet(field.value.type);
}

// The opening of a read call; the caller writes the position and ")".
std::string GenGetter(const Type &type) {
  switch (type.base_type) {
    case BASE_TYPE_STRING: return "self._tab.String(";
    case BASE_TYPE_VECTOR: return GenGetter(type.VectorType());
    case BASE_TYPE_UNION: return "self._tab.Union(";
    default:
      return "self._tab.Get(quarvel.number_types." +
             MakeCamel(GenTypeGet(type), true) + "Flags, ";
  }
}

// The builder method suffix that writes the field's value.
std::string GenMethod(const FieldDef &field) {
  if (IsScalar(field.value.type.base_type)) {
    return MakeCamel(GenTypeBasic(field.value.type), true);
  }
  return IsStruct(field.value.type) ? "Struct" : "UOffsetTRelative";
}

// Comment lines, written verbatim: braces in the text are not template
// variables.
void WriteComment(const std::vector<std::string> &dc, CodeWriter *code) {
  std::string text;
  GenComment(dc, &text, nullptr, "# ");
  code->WriteVerbatim(text);
}

// Every method is preceded by a comment line naming its class; the writer is
// at class-body indentation.
void GenReceiver(const StructDef &struct_def, CodeWriter *code) {
  code->SetValue("RECEIVER", Escape(struct_def.name));
  *code += "# {{RECEIVER}}";
  code->Write("def ");
}

// Ends a "def" line and opens the vtable lookup of a table field; what
// follows runs when the field is present. Offset returns an int already.
void OffsetPrefix(const FieldDef &field, CodeWriter *code) {
  code->SetValue("SLOT", NumToString(field.value.offset));
  *code += "";
  code->Indent();
  *code += "o = self._tab.Offset({{SLOT}})";
  *code += "if o != 0:";
  code->Indent();
}

// Closes what OffsetPrefix opened; `absent` is returned when the field is not
// in the table.
void OffsetSuffix(const std::string &absent, CodeWriter *code) {
  code->Outdent();
  code->SetValue("ABSENT", absent);
  *code += "return {{ABSENT}}";
  code->Outdent();
  *code += "";
}

// Sets the variables the accessor templates use.
void SetFieldValues(const FieldDef &field, CodeWriter *code) {
  code->SetValue("NAME", Escape(MakeCamel(field.name, true)));
  code->SetValue("TYPE", TypeName(field));
  code->SetValue("GETTER", GenGetter(field.value.type));
  code->SetValue("OFFSET", NumToString(field.value.offset));
  code->SetValue("UOFFSET", kUOffset);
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

void BeginEnum(const EnumDef &enum_def, CodeWriter *code) {
  code->SetValue("ENUM", Escape(enum_def.name));
  *code += "class {{ENUM}}(object):";
}

// The runtime reads a ulong as an unsigned number, so ulong values stored
// as negative bit patterns are written unsigned too.
void EnumMember(const EnumDef &enum_def, const EnumVal &ev,
                CodeWriter *code) {
  code->SetValue("VALUE", Escape(ev.name));
  code->SetValue("NUMBER",
                 enum_def.underlying_type.base_type == BASE_TYPE_ULONG
                     ? NumToString(static_cast<uint64_t>(ev.value))
                     : NumToString(ev.value));
  IndentScope scope(*code);
  *code += "{{VALUE}} = {{NUMBER}}";
}

void EndEnum(CodeWriter *code) { *code += ""; }

void GenEnum(const EnumDef &enum_def, CodeWriter *code) {
  if (enum_def.generated) return;
  WriteComment(enum_def.doc_comment, code);
  BeginEnum(enum_def, code);
  for (auto ev : enum_def.values.vec) {
    WriteComment(ev->doc_comment, code);
    EnumMember(enum_def, *ev, code);
  }
  EndEnum(code);
}

// ---- Struct and table readers: helpers of PythonShape ----

// Where `from` imports the module of `to`: the sibling module of its own
// package, else the absolute path (a package directory per namespace, the
// empty namespace at the top); with --gen-onefile (flat) every module is at
// the top.
std::string ModulePath(const StructDef &from, const StructDef &to, bool flat) {
  const auto &from_ns = from.defined_namespace->components;
  const auto &to_ns = to.defined_namespace->components;
  if (flat) return Escape(to.name);
  if (!from_ns.empty() && from_ns == to_ns) return "." + Escape(to.name);
  std::string path;
  for (const auto &c : to_ns) path += Escape(c) + ".";
  return path + Escape(to.name);
}

// The accessor class of another definition lives in the sibling module of
// the same name. A definition generated with this one in a package is
// imported once, at the end of the module (where cycles between modules
// are safe); others, as before, when the accessor runs: an import per call
// costs more than the rest of the accessor.
void InitImportedObject(const StructDef &from, const Type &type, bool flat,
                        std::set<std::string> *module_imports,
                        CodeWriter *code) {
  const StructDef &to = *type.struct_def;
  bool sibling = !flat && to.defined_namespace == from.defined_namespace &&
                 !to.generated &&
                 !from.defined_namespace->components.empty();
  if (&to == &from) {
    // Its own class, a global of this very module: nothing to import.
  } else if (sibling) {
    module_imports->insert(Escape(to.name));
  } else {
    code->SetValue("MODULE", ModulePath(from, to, flat));
    *code += "from {{MODULE}} import {{TYPE}}";
  }
  *code += "obj = {{TYPE}}()";
  *code += "obj.Init(self._tab.Bytes, x)";
  *code += "return obj";
}

// ---- Structs and tables ----

// The Python text of each piece; StructShape puts the pieces in order.
class PythonShape : public StructShape {
 public:
  // flat: every module in the output directory itself (--gen-onefile).
  explicit PythonShape(bool flat) : flat_(flat) {}
  // The sibling modules the accessors use, imported at the module's end.
  const std::set<std::string> &ModuleImports() const { return module_imports_; }

 protected:
  void WriteComment(const std::vector<std::string> &dc,
                    CodeWriter *code) const override {
    python::WriteComment(dc, code);
  }

  // ---- Readers ----

  void BeginClass(const StructDef &struct_def,
                  CodeWriter *code) const override {
    code->SetValue("STRUCT", Escape(struct_def.name));
    *code += "class {{STRUCT}}(object):";
    IndentScope scope(*code);
    *code += "__slots__ = ['_tab']";
    *code += "";
  }

  void NewRootTypeFromBuffer(const StructDef &struct_def,
                             CodeWriter *code) const override {
    code->SetValue("STRUCT", Escape(struct_def.name));
    IndentScope scope(*code);
    *code += "@classmethod";
    *code += "def GetRootAs{{STRUCT}}(cls, buf, offset):";
    IndentScope body(*code);
    *code += "n = quarvel.encode.Get(quarvel.packer.uoffset, buf, offset)";
    *code += "x = {{STRUCT}}()";
    *code += "x.Init(buf, n + offset)";
    *code += "return x";
    *code += "";
  }

  void InitializeExisting(const StructDef &struct_def,
                          CodeWriter *code) const override {
    IndentScope scope(*code);
    GenReceiver(struct_def, code);
    *code += "Init(self, buf, pos):";
    IndentScope body(*code);
    *code += "self._tab = quarvel.table.Table(buf, pos)";
    *code += "";
  }

  void GetScalarFieldOfStruct(const StructDef &struct_def,
                              const FieldDef &field,
                              CodeWriter *code) const override {
    GenReceiver(struct_def, code);
    SetFieldValues(field, code);
    *code += "{{NAME}}(self): return {{GETTER}}self._tab.Pos + {{OFFSET}})";
  }

  void GetScalarFieldOfTable(const StructDef &struct_def, const FieldDef &field,
                             CodeWriter *code) const override {
    BeginFieldAccessor(struct_def, field, "{{NAME}}(self):", code);
    *code += "return {{GETTER}}o + self._tab.Pos)";
    OffsetSuffix(field.value.constant, code);
  }

  void GetStructFieldOfStruct(const StructDef &struct_def,
                              const FieldDef &field,
                              CodeWriter *code) const override {
    GenReceiver(struct_def, code);
    SetFieldValues(field, code);
    *code += "{{NAME}}(self, obj):";
    IndentScope body(*code);
    *code += "obj.Init(self._tab.Bytes, self._tab.Pos + {{OFFSET}})";
    *code += "return obj";
    *code += "";
  }

  void GetStructFieldOfTable(const StructDef &struct_def, const FieldDef &field,
                             CodeWriter *code) const override {
    BeginFieldAccessor(struct_def, field, "{{NAME}}(self):", code);
    *code += IsStruct(field.value.type)
                 ? "x = o + self._tab.Pos"
                 : "x = self._tab.Indirect(o + self._tab.Pos)";
    InitImportedObject(struct_def, field.value.type, flat_, &module_imports_,
                       code);
    OffsetSuffix("None", code);
  }

  void GetStringField(const StructDef &struct_def, const FieldDef &field,
                      CodeWriter *code) const override {
    BeginFieldAccessor(struct_def, field, "{{NAME}}(self):", code);
    *code += "return {{GETTER}}o + self._tab.Pos)";
    // Bytes present or absent: the runtime hands strings out undecoded.
    OffsetSuffix("b\"\"", code);
  }

  void GetMemberOfVectorOfStruct(const StructDef &struct_def,
                                 const FieldDef &field,
                                 CodeWriter *code) const override {
    auto element = field.value.type.VectorType();
    code->SetValue("SIZE", NumToString(InlineSize(element)));
    BeginFieldAccessor(struct_def, field, "{{NAME}}(self, j):", code);
    *code += "x = self._tab.Vector(o)";
    *code += "x += {{UOFFSET}}(j) * {{SIZE}}";
    if (!IsStruct(element)) *code += "x = self._tab.Indirect(x)";
    InitImportedObject(struct_def, element, flat_, &module_imports_, code);
    OffsetSuffix("None", code);
  }

  void GetMemberOfVectorOfNonStruct(const StructDef &struct_def,
                                    const FieldDef &field,
                                    CodeWriter *code) const override {
    auto element = field.value.type.VectorType();
    code->SetValue("SIZE", NumToString(InlineSize(element)));
    BeginFieldAccessor(struct_def, field, "{{NAME}}(self, j):", code);
    *code += "a = self._tab.Vector(o)";
    *code += "return {{GETTER}}a + {{UOFFSET}}(j * {{SIZE}}))";
    OffsetSuffix(element.base_type == BASE_TYPE_STRING ? "b\"\"" : "0", code);
  }

  // Fills a generic table view; the caller re-initialises the member's
  // accessor class from it.
  void GetUnionField(const StructDef &struct_def, const FieldDef &field,
                     CodeWriter *code) const override {
    BeginFieldAccessor(struct_def, field, "{{NAME}}(self):", code);
    *code += "from quarvel.table import Table";
    *code += "obj = Table(bytearray(), 0)";
    *code += "{{GETTER}}obj, o)";
    *code += "return obj";
    OffsetSuffix("None", code);
  }

  void GetVectorLen(const StructDef &struct_def, const FieldDef &field,
                    CodeWriter *code) const override {
    BeginFieldAccessor(struct_def, field, "{{NAME}}Length(self):", code);
    *code += "return self._tab.VectorLen(o)";
    OffsetSuffix("0", code);
  }

  // Methods are indented in the class; their comments are not.
  void GenFieldMembers(const StructDef &struct_def, const FieldDef &field,
                       CodeWriter *code) const override {
    WriteComment(field.doc_comment, code);
    IndentScope scope(*code);
    GenFieldReaders(struct_def, field, code);
  }

  // ---- Struct builder ----

  void BeginBuilderArgs(const StructDef &struct_def,
                        CodeWriter *code) const override {
    code->SetValue("STRUCT", Escape(struct_def.name));
    *code += "";
    code->Write("def Create{{STRUCT}}(builder");
  }

  void StructBuilderArg(const FieldDef &, const std::string &arg,
                        CodeWriter *code) const override {
    code->SetValue("ARG", arg);
    code->Write(", {{ARG}}");
  }

  void EndBuilderArgs(CodeWriter *code) const override { *code += "):"; }

  std::string ArgName(const std::string &arg) const override {
    return Escape(arg);
  }

  std::string BuilderMethod(const FieldDef &field) const override {
    return GenMethod(field);
  }

  // The body ends where its indentation does.
  void EndStructBuilder(CodeWriter *) const override {}

  // ---- Table builders: one-line module functions ----

  void GetStartOfTable(const StructDef &struct_def,
                       CodeWriter *code) const override {
    code->SetValue("STRUCT", Escape(struct_def.name));
    code->SetValue("NUMFIELDS", NumToString(struct_def.fields.vec.size()));
    *code += "def {{STRUCT}}Start(builder): builder.StartObject({{NUMFIELDS}})";
  }

  void BuildFieldOfTable(const StructDef &struct_def, const FieldDef &field,
                         size_t index, CodeWriter *code) const override {
    std::string arg = Escape(MakeCamel(field.name, false));
    bool scalar = IsScalar(field.value.type.base_type);
    code->SetValue("STRUCT", Escape(struct_def.name));
    code->SetValue("NAME", MakeCamel(field.name, true));
    code->SetValue("ARG", arg);
    code->SetValue("METHOD", GenMethod(field));
    code->SetValue("INDEX", NumToString(index));
    code->SetValue("VALUE", scalar ? arg : kUOffset + ("(" + arg + ")"));
    code->SetValue("DEFAULT", field.value.constant);
    // STRUCT, NAME, ARG: the function; METHOD, INDEX, VALUE, DEFAULT: the call.
    if (field.key && scalar) {
      // A key is written even when it equals its default, as every writer
      // does.
      *code += "def {{STRUCT}}Add{{NAME}}(builder, {{ARG}}): "
               "builder.Prepend{{METHOD}}({{VALUE}}); builder.Slot({{INDEX}})";
      return;
    }
    *code += "def {{STRUCT}}Add{{NAME}}(builder, {{ARG}}): "
             "builder.Prepend{{METHOD}}Slot({{INDEX}}, {{VALUE}}, {{DEFAULT}})";
  }

  void BuildVectorOfTable(const StructDef &struct_def, const FieldDef &field,
                          CodeWriter *code) const override {
    auto element = field.value.type.VectorType();
    code->SetValue("STRUCT", Escape(struct_def.name));
    code->SetValue("NAME", MakeCamel(field.name, true));
    code->SetValue("SIZE", NumToString(InlineSize(element)));
    code->SetValue("ALIGN", NumToString(InlineAlignment(element)));
    *code += "def {{STRUCT}}Start{{NAME}}Vector(builder, numElems): "
             "return builder.StartVector({{SIZE}}, numElems, {{ALIGN}})";
  }

  void GetEndOffsetOnTable(const StructDef &struct_def,
                           CodeWriter *code) const override {
    code->SetValue("STRUCT", Escape(struct_def.name));
    *code += "def {{STRUCT}}End(builder): return builder.EndObject()";
  }

 private:
  const bool flat_;
  mutable std::set<std::string> module_imports_;
};

class PythonGenerator : public BaseGenerator {
 public:
  PythonGenerator(const Parser &parser, const std::string &file_name)
      : BaseGenerator(parser, file_name, "", "") {}

  bool generate() override {
    generateEnums();
    generateStructs();
    if (any_module_) AddPackageMarkers();
    return true;
  }

 private:
  void generateEnums() {
    for (auto enum_def : parser_.enums_.vec) {
      CodeWriter code(Indent);
      GenEnum(*enum_def, &code);
      SaveType(*enum_def, TextOf(code), false);
    }
  }

  void generateStructs() {
    for (auto struct_def : parser_.structs_.vec) {
      CodeWriter code(Indent);
      PythonShape shape(parser_.opts.gen_onefile);
      shape.GenStruct(*struct_def, &code);
      EndModule(shape.ModuleImports(), &code);
      SaveType(*struct_def, TextOf(code), true);
    }
  }

  // After everything the module defines, so that modules which use each
  // other import in either order.
  static void EndModule(const std::set<std::string> &imports,
                        CodeWriter *code) {
    if (imports.empty()) return;
    *code += "";
    for (const auto &name : imports) {
      code->SetValue("TYPE", name);
      *code += "from .{{TYPE}} import {{TYPE}}";
    }
  }

  // Enum modules use nothing of the runtime and so import nothing.
  void BeginFile(const std::string &package_name, bool with_imports,
                 CodeWriter *code) const {
    code->SetValue("BANNER", QuarvelGeneratedWarning());
    code->SetValue("PACKAGE", package_name);
    code->Write("# {{BANNER}}");
    *code += "# namespace: {{PACKAGE}}";
    *code += "";
    if (!with_imports) return;
    *code += "import quarvel";
    *code += "";
  }

  // Empty package markers for the directories of the schema's last
  // namespace, once any module is written (none with --gen-onefile, which
  // makes no package directories).
  // The directory of namespace ns: a package per component, each escaped
  // so that absolute imports of it parse; none with --gen-onefile.
  std::string PackageDir(const Namespace &ns) const {
    if (parser_.opts.gen_onefile) return "";
    std::string dir;
    for (const auto &c : ns.components) dir += Escape(c) + '/';
    return dir;
  }

  void AddPackageMarkers() {
    if (parser_.namespaces_.empty() || parser_.opts.gen_onefile) return;
    std::string dir;
    for (const auto &component : parser_.namespaces_.back()->components) {
      dir += Escape(component) + '/';
      AddFile(dir + "__init__.py", "");
    }
  }

  void SaveType(const Definition &def, const std::string &class_text,
                bool with_imports) {
    if (class_text.empty()) return;
    any_module_ = true;
    CodeWriter code(Indent);
    BeginFile(LastNamespacePart(*def.defined_namespace), with_imports, &code);
    AddFile(PackageDir(*def.defined_namespace) + Escape(def.name) + ".py",
            TextOf(code) + class_text);
  }

  bool any_module_ = false;
};

}  // namespace python

bool GeneratePython(const Parser &parser, const std::string &file_name,
                    GeneratedFiles *out, std::string *error) {
  python::PythonGenerator generator(parser, file_name);
  return generator.GenerateFiles(out, error);
}

}  // namespace quarvel
