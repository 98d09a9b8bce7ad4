// Writes the C++ header of a schema, <name>_generated.h: enums with their
// name tables, union traits and verifiers, fixed-layout struct classes, table
// accessor classes with verifiers, builders and Create functions, and the
// root-type functions; with --gen-object-api also native table types with
// UnPack, Pack and object Create functions, union holders and the root
// unpack function. The header compiles against quarvel/quarvel.h alone.
//
// This file's external interface is GenerateCPP; the
// CppGenerator class is private. Tested by cpp_gen_test.cpp and, for the
// object API, objapi_test.cpp.
//
// Every construct has a method of its own, so that the object API
// (--gen-object-api) can add its pieces at the hooks marked "Object API".

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "quarvel/code_generators.h"
#include "quarvel/idl.h"
#include "quarvel/util.h"
#include "generators.h"
#include "name_escape.h"

namespace quarvel {
namespace cpp {

namespace {

std::string Escape(const std::string &name) {
  return EscapeName(name, NameLanguage::kCpp);
}
std::string Name(const Definition &def) { return Escape(def.name); }

std::string GeneratedFileName(const std::string &file_name) {
  return file_name + "_generated.h";
}

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

std::string AsciiUpper(std::string s) {
  for (auto &c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The name a definition has in its own namespace, dotted: a.b.T.
std::string DottedName(const Definition &def) {
  return def.defined_namespace
             ? def.defined_namespace->GetFullyQualifiedName(def.name)
             : def.name;
}

// The name a definition has from the global namespace: a::b::T, with every
// part escaped.
std::string CppQualifiedName(const Definition &def) {
  std::string name;
  if (def.defined_namespace) {
    for (const auto &c : def.defined_namespace->components) {
      name += Escape(c) + "::";
    }
  }
  return name + Name(def);
}

// A 64-bit integer as C++ source text that no compiler warns about: the
// lowest int64 has no literal of its own, and decimals above the int64 range
// need the unsigned suffix (else "integer constant is so large that it is
// unsigned"). Every other text is returned unchanged.
std::string IntLiteral(const std::string &text) {
  if (text == "-9223372036854775808") return "(-9223372036854775807LL - 1)";
  const bool digits = !text.empty() &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  if (digits && (text.size() > 19 ||
                 (text.size() == 19 && text > "9223372036854775807"))) {
    return text + "ULL";
  }
  return text;
}

// Whether an enum's values are unsigned 64-bit numbers (stored in the
// int64 of EnumVal): ulong enums, and long bit flags using the top bit,
// which are declared with uint64_t.
bool IsUnsigned64Enum(const EnumDef &enum_def) {
  const BaseType bt = enum_def.underlying_type.base_type;
  if (bt == BASE_TYPE_ULONG) return true;
  if (bt != BASE_TYPE_LONG || !enum_def.attributes.Lookup("bit_flags")) {
    return false;
  }
  for (const auto *ev : enum_def.values.vec) {
    if (ev->value < 0) return true;
  }
  return false;
}

// The decimal text of an enum value, unsigned for unsigned 64-bit enums.
std::string EnumValueText(const EnumDef &enum_def, int64_t value) {
  return IntLiteral(IsUnsigned64Enum(enum_def)
                        ? NumToString(static_cast<uint64_t>(value))
                        : NumToString(value));
}

// Continuation of the verifier's conjunction: the "return" line sits two
// indentation levels deep (4 columns), and the terms line up under
// "VerifyTableStart", column 11.
const char *const kVerifyJoiner = " &&\n       ";

// Native types hold no union type fields (the union holder keeps the type)
// and no deprecated fields.
bool IsNativeMember(const FieldDef &field) {
  return !field.deprecated && field.value.type.base_type != BASE_TYPE_UTYPE;
}

// The union field that a union type field (name + "_type") belongs to.
std::string UnionFieldName(const FieldDef &type_field) {
  const std::string &name = type_field.name;
  return name.substr(0, name.size() - strlen(UnionTypeFieldSuffix()));
}

// The locals of an object Create: "_" + field name per non-deprecated field,
// with "_" appended while the name is taken (by the parameters _qvb and _o
// or an earlier local).
std::vector<std::string> PackLocalNames(const StructDef &struct_def) {
  std::vector<std::string> names = {"_qvb", "_o"};
  for (const auto *field : struct_def.fields.vec) {
    if (field->deprecated) continue;
    std::string name = "_" + field->name;
    while (std::find(names.begin(), names.end(), name) != names.end()) {
      name += "_";
    }
    names.push_back(name);
  }
  return std::vector<std::string>(names.begin() + 2, names.end());
}

}  // namespace

class CppGenerator : public BaseGenerator {
 public:
  CppGenerator(const Parser &parser, const std::string &file_name)
      : BaseGenerator(parser, file_name, "", "::"),
        cur_name_space_(nullptr) {}

  bool generate() override;

 private:
  const Namespace *CurrentNameSpace() const override {
    return cur_name_space_;
  }
  std::string EscapedName(const std::string &name) const override {
    return Escape(name);
  }
  const IDLOptions &opts() const { return parser_.opts; }

  // ---- Header frame ----
  std::string IncludeGuard() const;
  void GenIncludes();
  void GenForwardDeclarations();
  void GenDefinitions();
  void GenPostDefinitions();
  void SetNameSpace(const Namespace *ns);
  void GenDoc(const std::vector<std::string> &dc);

  // ---- Type spelling ----
  std::string GenTypeBasic(const Type &type, bool user_facing_type) const;
  std::string GenTypePointer(const Type &type) const;
  std::string GenTypeWire(const Type &type, const std::string &postfix,
                          bool user_facing_type) const;
  std::string GenTypeGet(const Type &type, const char *afterbasic,
                         const char *beforeptr, const char *afterptr,
                         bool user_facing_type) const;
  std::string GenTypeSize(const Type &type) const;
  std::string GenUnderlyingCast(const FieldDef &field, bool from,
                                const std::string &val) const;
  std::string GenDefaultConstant(const FieldDef &field) const;
  std::string GetDefaultScalarValue(const FieldDef &field) const;

  // ---- Enums and unions ----
  bool PrefixEnums() const {
    return opts().prefix_enums && !opts().scoped_enums;
  }
  std::string GenEnumDecl(const EnumDef &enum_def) const;
  std::string GenEnumValDecl(const EnumDef &enum_def,
                             const std::string &name) const;
  std::string GetEnumValUse(const EnumDef &enum_def, const EnumVal &ev) const;
  std::string UnionVerifySignature(const EnumDef &enum_def) const;
  void GenEnum(const EnumDef &enum_def);
  std::string EnumBaseType(const EnumDef &enum_def) const;
  void GenEnumValues(const EnumDef &enum_def);
  void GenEnumLimits(const EnumDef &enum_def, const EnumVal &minv,
                     const EnumVal &maxv, uint64_t all_bits);
  void GenEnumNames(const EnumDef &enum_def);
  void GenUnionTraits(const EnumDef &enum_def);
  void GenUnionPost(const EnumDef &enum_def);
  // Object API: the union holder type, and its out-of-line functions.
  void GenUnionHolder(const EnumDef &enum_def);
  void GenUnionHolderPost(const EnumDef &enum_def);

  // ---- Structs ----
  typedef std::function<void(int bits, int *id)> PaddingFn;
  void GenPadding(const FieldDef &field, int *id, const PaddingFn &f);
  void GenStruct(const StructDef &struct_def);
  void GenStructMembers(const StructDef &struct_def);
  void GenStructConstructor(const StructDef &struct_def);
  void GenStructFieldConstructor(const StructDef &struct_def);
  void GenStructAccessor(const FieldDef &field);

  // ---- Tables ----
  static std::string GenFieldOffsetName(const FieldDef &field) {
    return "VT_" + AsciiUpper(field.name);
  }
  void SetFieldValues(const FieldDef &field);
  void GenFullyQualifiedNameGetter(const StructDef &def);
  void GenFullyQualifiedNameGetter(const std::string &dotted_name);
  void GenTable(const StructDef &struct_def);
  void GenFieldOffsets(const StructDef &struct_def);
  void GenTableAccessor(const FieldDef &field);
  void GenTableMutator(const FieldDef &field);
  void GenNestedRoot(const StructDef &struct_def, const FieldDef &field);
  void GenKeyCompare(const StructDef &struct_def, const FieldDef &field);
  void GenTableVerifier(const StructDef &struct_def);
  std::string GenVerifyTerms(const StructDef &struct_def,
                             const FieldDef &field) const;
  void GenBuilder(const StructDef &struct_def);
  void GenBuilderAdd(const FieldDef &field);
  bool SetBuilderAddValues(const FieldDef &field);
  void GenBuilderFinish(const StructDef &struct_def);
  void GenSimpleParam(const FieldDef &field);
  void GenCreate(const StructDef &struct_def);
  bool GenCreateWriter(const StructDef &struct_def,
                       const std::vector<const FieldDef *> &order);
  void GenCreateDirect(const StructDef &struct_def);
  const StructDef *NestedRoot(const StructDef &owner,
                              const FieldDef &field) const;
  // Object API: the native type before a table, its declarations inside the
  // class, the object Create declaration after the table's functions, and
  // the out-of-line UnPack/Pack/Create definitions after all tables.
  void GenNativeTable(const StructDef &struct_def);
  void GenTableObjectApiDecls(const StructDef &struct_def);
  void GenTableObjectApiCreateDecl(const StructDef &struct_def);
  void GenTablePost(const StructDef &struct_def);

  // ---- Root type ----
  void GenRootFunctions();
  void GenRootGetters();
  void GenRootIdentifier();
  void GenRootVerifyAndFinish();
  // Object API: the root unpack function.
  void GenRootUnPack(const StructDef &root);

  // ---- Object API ----
  static std::string NativeName(const std::string &name) { return name + "T"; }
  const std::string &PtrType(const FieldDef *field) const;
  std::string GenTypeNativePtr(const std::string &type, const FieldDef *field,
                               bool is_constructor) const;
  std::string GenPtrGet(const FieldDef &field) const;
  bool IsNakedPointer(const FieldDef &field) const;
  std::string GenTypeNative(const Type &type, bool invector,
                            const FieldDef &field) const;
  std::string GenUnpackVal(const Type &type, const std::string &val,
                           bool invector, const FieldDef &field) const;
  static std::string TableUnPackSignature(const StructDef &struct_def,
                                          bool inclass);
  static std::string TablePackSignature(const StructDef &struct_def,
                                        bool inclass);
  static std::string TableCreateSignature(const StructDef &struct_def,
                                          bool predecl);
  static std::string UnionUnPackSignature(const EnumDef &enum_def,
                                          bool inclass);
  static std::string UnionPackSignature(const EnumDef &enum_def, bool inclass);
  void GenNativeMembers(const StructDef &struct_def);
  void GenNativeConstructor(const StructDef &struct_def);
  void GenUnPack(const StructDef &struct_def);
  std::string GenUnPackField(const FieldDef &field) const;
  void GenPack(const StructDef &struct_def);
  void GenObjectCreate(const StructDef &struct_def);
  std::string GenPackValue(const FieldDef &field) const;
  std::string GenPackVector(const FieldDef &field, const std::string &a) const;
  void GenUnionHolderMove();
  void GenUnionHolderSetter(const EnumDef &enum_def);
  void GenUnionUnPack(const EnumDef &enum_def);
  void GenUnionPack(const EnumDef &enum_def);
  void GenUnionReset(const EnumDef &enum_def);

  const Namespace *cur_name_space_;
  CodeWriter code_;
};

// ---- Header frame ----

bool CppGenerator::generate() {
  if (IsEverythingGenerated()) return true;
  code_.Clear();
  const std::string guard = IncludeGuard();
  code_.SetValue("BANNER", QuarvelGeneratedWarning());
  code_.SetValue("GUARD", guard);
  // {{BANNER}} ends in an empty line.
  code_.Write("// {{BANNER}}");
  code_ += "#ifndef {{GUARD}}";
  code_ += "#define {{GUARD}}";
  code_ += "";
  code_ += "#include \"quarvel/quarvel.h\"";
  code_ += "";
  GenIncludes();
  GenForwardDeclarations();
  GenDefinitions();
  GenPostDefinitions();
  // A root table of an included schema has its root functions in that
  // schema's header, which this one includes; writing them again here would
  // define them twice.
  if (parser_.root_struct_def_ && !parser_.root_struct_def_->generated) {
    SetNameSpace(parser_.root_struct_def_->defined_namespace);
    GenRootFunctions();
  }
  SetNameSpace(nullptr);
  code_.SetValue("GUARD", guard);
  code_ += "#endif  // {{GUARD}}";
  AddFile(GeneratedFileName(file_name_), TextOf(code_));
  return true;
}

std::string CppGenerator::IncludeGuard() const {
  std::string guard = "QUARVEL_GENERATED_";
  for (char c : file_name_) {
    if (IsAsciiAlnum(c)) guard += c;
  }
  guard += "_";
  if (!parser_.namespaces_.empty()) {
    for (const auto &component : parser_.namespaces_.back()->components) {
      guard += component + "_";
    }
  }
  return AsciiUpper(guard + "H_");
}

void CppGenerator::GenIncludes() {
  if (!opts().gen_includes || opts().gen_all) return;
  bool any = false;
  for (const auto &kv : parser_.included_files_) {
    const std::string base = StripPath(StripExtension(kv.first));
    if (base == file_name_) continue;
    code_.SetValue("INCLUDE", base);
    code_ += "#include \"{{INCLUDE}}_generated.h\"";
    any = true;
  }
  if (any) code_ += "";
}

// Everything is declared first, since tables may refer to each other in
// cycles.
void CppGenerator::GenForwardDeclarations() {
  for (const auto *def : parser_.structs_.vec) {
    if (def->generated) continue;
    SetNameSpace(def->defined_namespace);
    code_.SetValue("STRUCT_NAME", Name(*def));
    code_ += "struct {{STRUCT_NAME}};";
    if (opts().gen_object_api && !def->is_struct) {
      code_ += "struct {{STRUCT_NAME}}T;";
    }
    code_ += "";
  }
}

void CppGenerator::GenDefinitions() {
  for (const auto *enum_def : parser_.enums_.vec) {
    if (enum_def->generated) continue;
    SetNameSpace(enum_def->defined_namespace);
    GenEnum(*enum_def);
  }
  for (const auto *def : parser_.structs_.vec) {
    if (!def->is_struct || def->generated) continue;
    SetNameSpace(def->defined_namespace);
    GenStruct(*def);
  }
  for (const auto *def : parser_.structs_.vec) {
    if (def->is_struct || def->generated) continue;
    SetNameSpace(def->defined_namespace);
    GenTable(*def);
  }
}

// Definitions that need every table complete: they come after all tables.
void CppGenerator::GenPostDefinitions() {
  for (const auto *def : parser_.structs_.vec) {
    if (def->is_struct || def->generated) continue;
    SetNameSpace(def->defined_namespace);
    GenTablePost(*def);
  }
  for (const auto *enum_def : parser_.enums_.vec) {
    if (!enum_def->is_union || enum_def->generated) continue;
    SetNameSpace(enum_def->defined_namespace);
    GenUnionPost(*enum_def);
  }
}

// Closes the blocks of the current namespace that the target does not share
// and opens the rest of the target, so that neighbouring definitions of one
// namespace stay in one block.
void CppGenerator::SetNameSpace(const Namespace *ns) {
  if (cur_name_space_ == ns) return;
  const size_t old_size =
      cur_name_space_ ? cur_name_space_->components.size() : 0;
  const size_t new_size = ns ? ns->components.size() : 0;
  size_t common = 0;
  while (common < old_size && common < new_size &&
         ns->components[common] == cur_name_space_->components[common]) {
    common++;
  }
  for (size_t j = old_size; j > common; --j) {
    code_.SetValue("NAMESPACE", Escape(cur_name_space_->components[j - 1]));
    code_ += "}  // namespace {{NAMESPACE}}";
  }
  if (old_size != common) code_ += "";
  for (size_t j = common; j < new_size; ++j) {
    code_.SetValue("NAMESPACE", Escape(ns->components[j]));
    code_ += "namespace {{NAMESPACE}} {";
  }
  if (new_size != common) code_ += "";
  cur_name_space_ = ns;
}

// Documentation lines at the current indentation, verbatim: braces in them
// are not template variables.
void CppGenerator::GenDoc(const std::vector<std::string> &dc) {
  std::string text;
  GenComment(dc, &text, nullptr, "");
  code_.WriteVerbatim(text);
}

// ---- Type spelling ----

std::string CppGenerator::GenTypeBasic(const Type &type,
                                       bool user_facing_type) const {
  // Indexed by BaseType; keep in sync with the enum in idl.h.
  static const char *const ctypename[] = {
      "uint8_t",      "uint8_t",      "uint8_t",      "int8_t",
      "uint8_t",      "int16_t",      "uint16_t",     "int32_t",
      "uint32_t",     "int64_t",      "uint64_t",     "float",
      "double",       "Offset<void>", "Offset<void>", "Offset<void>",
      "Offset<void>",
  };
  if (user_facing_type) {
    if (type.enum_def) return WrapInNameSpace(*type.enum_def);
    if (type.base_type == BASE_TYPE_BOOL) return "bool";
  }
  return ctypename[type.base_type];
}

std::string CppGenerator::GenTypePointer(const Type &type) const {
  switch (type.base_type) {
    case BASE_TYPE_STRING:
      return "quarvel::String";
    case BASE_TYPE_VECTOR:
      return "quarvel::Vector<" + GenTypeWire(type.VectorType(), "", false) +
             ">";
    case BASE_TYPE_STRUCT:
      return WrapInNameSpace(*type.struct_def);
    default:
      return "void";
  }
}

std::string CppGenerator::GenTypeWire(const Type &type,
                                      const std::string &postfix,
                                      bool user_facing_type) const {
  if (IsScalar(type.base_type)) {
    return GenTypeBasic(type, user_facing_type) + postfix;
  }
  if (IsStruct(type)) return "const " + GenTypePointer(type) + " *";
  return "quarvel::Offset<" + GenTypePointer(type) + ">" + postfix;
}

std::string CppGenerator::GenTypeGet(const Type &type, const char *afterbasic,
                                     const char *beforeptr,
                                     const char *afterptr,
                                     bool user_facing_type) const {
  if (IsScalar(type.base_type)) {
    return GenTypeBasic(type, user_facing_type) + afterbasic;
  }
  return beforeptr + GenTypePointer(type) + afterptr;
}

std::string CppGenerator::GenTypeSize(const Type &type) const {
  if (IsScalar(type.base_type)) return GenTypeBasic(type, false);
  if (IsStruct(type)) return GenTypePointer(type);
  return "quarvel::uoffset_t";
}

// Between the stored form of a scalar (bools as bytes, enums as integers)
// and the form users see.
std::string CppGenerator::GenUnderlyingCast(const FieldDef &field, bool from,
                                            const std::string &val) const {
  const Type &type = field.value.type;
  if (from && type.base_type == BASE_TYPE_BOOL) return val + " != 0";
  if ((type.enum_def && IsScalar(type.base_type)) ||
      type.base_type == BASE_TYPE_BOOL) {
    return "static_cast<" + GenTypeBasic(type, from) + ">(" + val + ")";
  }
  return val;
}

std::string CppGenerator::GenDefaultConstant(const FieldDef &field) const {
  const BaseType bt = field.value.type.base_type;
  if (bt == BASE_TYPE_FLOAT) return field.value.constant + "f";
  if (bt == BASE_TYPE_LONG || bt == BASE_TYPE_ULONG) {
    return IntLiteral(field.value.constant);
  }
  if (bt == BASE_TYPE_BYTE || bt == BASE_TYPE_SHORT || bt == BASE_TYPE_INT) {
    // A bit flag in the top bit of a signed field (byte flags 1 << 7), from
    // a schema not read from text, is above the type's range; the same bits
    // as a signed value compare equal to the stored field.
    return NumToString(
        IntegerOfType(StringToInt(field.value.constant.c_str()), bt));
  }
  return field.value.constant;
}

std::string CppGenerator::GetDefaultScalarValue(const FieldDef &field) const {
  const Type &type = field.value.type;
  if (type.enum_def && IsScalar(type.base_type)) {
    // A union's NONE is a value of its type enum like any other.
    const EnumVal *ev = EnumValOfStored(
        *type.enum_def, IntegerConstantBits(type, field.value.constant));
    if (ev) {
      return WrapInNameSpace(type.enum_def->defined_namespace,
                             GetEnumValUse(*type.enum_def, *ev));
    }
    return GenUnderlyingCast(field, true, IntLiteral(field.value.constant));
  }
  if (type.base_type == BASE_TYPE_BOOL) {
    return field.value.constant == "0" ? "false" : "true";
  }
  return GenDefaultConstant(field);
}

// ---- Enums and unions ----

std::string CppGenerator::GenEnumDecl(const EnumDef &enum_def) const {
  return (opts().scoped_enums ? "enum class " : "enum ") + Name(enum_def);
}

std::string CppGenerator::GenEnumValDecl(const EnumDef &enum_def,
                                         const std::string &name) const {
  return PrefixEnums() ? Name(enum_def) + "_" + name : Escape(name);
}

std::string CppGenerator::GetEnumValUse(const EnumDef &enum_def,
                                        const EnumVal &ev) const {
  if (opts().scoped_enums) return Name(enum_def) + "::" + Escape(ev.name);
  if (PrefixEnums()) return Name(enum_def) + "_" + ev.name;
  return Escape(ev.name);
}

std::string CppGenerator::UnionVerifySignature(const EnumDef &enum_def) const {
  return "inline bool Verify" + Name(enum_def) +
         "(quarvel::Verifier &verifier, const void *union_obj, " +
         Name(enum_def) + " type)";
}

// The C++ integer type of an enum. Bit flags on a signed type whose top bit
// is used (byte flags 1 << 7, and their ANY of 255) do not fit the signed
// type, so such enums take the unsigned type of the same size; the stored
// bits are the same.
std::string CppGenerator::EnumBaseType(const EnumDef &enum_def) const {
  Type type = enum_def.underlying_type;
  if (!enum_def.attributes.Lookup("bit_flags")) return GenTypeBasic(type, false);
  uint64_t all = 0;
  for (auto ev : enum_def.values.vec) all |= static_cast<uint64_t>(ev->value);
  const size_t bits = 8 * SizeOf(type.base_type);
  const bool signed_type = type.base_type == BASE_TYPE_BYTE ||
                           type.base_type == BASE_TYPE_SHORT ||
                           type.base_type == BASE_TYPE_INT ||
                           type.base_type == BASE_TYPE_LONG;
  if (signed_type && (all >> (bits - 1)) != 0) {
    type.base_type = static_cast<BaseType>(type.base_type + 1);
  }
  return GenTypeBasic(type, false);
}

void CppGenerator::GenEnum(const EnumDef &enum_def) {
  const bool bit_flags = enum_def.attributes.Lookup("bit_flags") != nullptr;
  code_.SetValue("ENUM_NAME", Name(enum_def));
  code_.SetValue("BASE_TYPE", EnumBaseType(enum_def));
  code_.SetValue("ENUM_DECL", GenEnumDecl(enum_def));
  GenDoc(enum_def.doc_comment);
  // {{ENUM_DECL}}: "enum E" or "enum class E"; {{BASE_TYPE}}: its integer.
  // The integer type is fixed for plain enums too: then every stored value,
  // also one that names no member, is a valid value of the enum, so reading
  // a corrupted buffer (the union verifier switches on its type field) is
  // not undefined behaviour.
  code_ += "{{ENUM_DECL}} : {{BASE_TYPE}} {";
  GenEnumValues(enum_def);
  code_ += "};";
  if (opts().scoped_enums && bit_flags) {
    code_ += "DEFINE_BITMASK_OPERATORS({{ENUM_NAME}}, {{BASE_TYPE}})";
  }
  code_ += "";
  GenEnumNames(enum_def);
  if (enum_def.is_union) {
    GenUnionTraits(enum_def);
    GenUnionHolder(enum_def);
    code_.SetValue("UNION_VERIFY", UnionVerifySignature(enum_def));
    code_ += "{{UNION_VERIFY}};";
    code_ += "";
  }
}

// The values, comma-separated, and the closing newline of the last line.
void CppGenerator::GenEnumValues(const EnumDef &enum_def) {
  IndentScope scope(code_);
  const EnumVal *minv = nullptr;
  const EnumVal *maxv = nullptr;
  uint64_t all_bits = 0;
  const bool as_unsigned = IsUnsigned64Enum(enum_def);
  auto less = [as_unsigned](int64_t a, int64_t b) {
    return as_unsigned ? static_cast<uint64_t>(a) < static_cast<uint64_t>(b)
                       : a < b;
  };
  for (const auto *ev : enum_def.values.vec) {
    if (ev != enum_def.values.vec.front()) code_ += ",";
    GenDoc(ev->doc_comment);
    code_.SetValue("KEY", GenEnumValDecl(enum_def, ev->name));
    code_.SetValue("VALUE", EnumValueText(enum_def, ev->value));
    code_.Write("{{KEY}} = {{VALUE}}");
    if (!minv || less(ev->value, minv->value)) minv = ev;
    if (!maxv || less(maxv->value, ev->value)) maxv = ev;
    all_bits |= static_cast<uint64_t>(ev->value);
  }
  if (PrefixEnums() || opts().scoped_enums) {
    GenEnumLimits(enum_def, *minv, *maxv, all_bits);
  }
  code_ += "";
}

// MIN and MAX, or for bit flags NONE and ANY where they add something.
void CppGenerator::GenEnumLimits(const EnumDef &enum_def, const EnumVal &minv,
                                 const EnumVal &maxv, uint64_t all_bits) {
  // {{KEY}}: the declared name; {{VALUE}}: its value or the value it copies.
  const char *const limit = ",\n{{KEY}} = {{VALUE}}";
  if (enum_def.attributes.Lookup("bit_flags")) {
    if (minv.value != 0) {
      code_.SetValue("KEY", GenEnumValDecl(enum_def, "NONE"));
      code_.SetValue("VALUE", "0");
      code_.Write(limit);
    }
    if (static_cast<uint64_t>(maxv.value) != all_bits) {
      code_.SetValue("KEY", GenEnumValDecl(enum_def, "ANY"));
      code_.SetValue("VALUE", EnumValueText(enum_def,
                                            static_cast<int64_t>(all_bits)));
      code_.Write(limit);
    }
    return;
  }
  code_.SetValue("KEY", GenEnumValDecl(enum_def, "MIN"));
  code_.SetValue("VALUE", GenEnumValDecl(enum_def, minv.name));
  code_.Write(limit);
  code_.SetValue("KEY", GenEnumValDecl(enum_def, "MAX"));
  code_.SetValue("VALUE", GenEnumValDecl(enum_def, maxv.name));
  code_.Write(limit);
}

// A name lookup array, only for enums whose values are dense enough.
void CppGenerator::GenEnumNames(const EnumDef &enum_def) {
  const auto &vals = enum_def.values.vec;
  const int64_t first = vals.front()->value;
  // (last - first + 1) / count < 5, computed without overflow.
  const uint64_t span = static_cast<uint64_t>(vals.back()->value) -
                        static_cast<uint64_t>(first);
  if (span >= 5 * static_cast<uint64_t>(vals.size()) - 1) return;
  std::string names;
  int64_t next = first;
  for (const auto *ev : vals) {
    for (; next < ev->value; ++next) names += "\"\", ";
    names += "\"" + ev->name + "\", ";
    next = ev->value + 1;
  }
  code_.SetValue("NAMES", names);
  code_.SetValue("COUNT", NumToString(span + 1));
  code_.SetValue("OFFSET",
                 first ? " - static_cast<uint64_t>(" +
                             GetEnumValUse(enum_def, *vals.front()) + ")"
                       : "");
  // {{ENUM_NAME}}: the enum; {{NAMES}}: quoted names, each followed by ", ";
  // {{COUNT}}: entries before the terminating null; {{OFFSET}}: subtracts
  // the first value when it is not 0. Unsigned arithmetic wraps a value
  // below the first one past the table too, so any value outside it gets "".
  code_ += "inline const char **EnumNames{{ENUM_NAME}}() {";
  code_ += "  static const char *names[] = { {{NAMES}}nullptr };";
  code_ += "  return names;";
  code_ += "}";
  code_ += "";
  code_ += "inline const char *EnumName{{ENUM_NAME}}({{ENUM_NAME}} e) {";
  code_ += "  const uint64_t index = static_cast<uint64_t>(e){{OFFSET}};";
  code_ += "  return index < {{COUNT}} ? EnumNames{{ENUM_NAME}}()[index] : \"\";";
  code_ += "}";
  code_ += "";
}

// Maps each member table to its type value.
void CppGenerator::GenUnionTraits(const EnumDef &enum_def) {
  for (const auto *ev : enum_def.values.vec) {
    code_.SetValue("VALUE", GetEnumValUse(enum_def, *ev));
    if (ev == enum_def.values.vec.front()) {
      code_ += "template<typename T> struct {{ENUM_NAME}}Traits {";
    } else {
      code_.SetValue("MEMBER", WrapInNameSpace(*ev->union_type));
      code_ += "template<> struct {{ENUM_NAME}}Traits<{{MEMBER}}> {";
    }
    code_ += "  static const {{ENUM_NAME}} enum_value = {{VALUE}};";
    code_ += "};";
    code_ += "";
  }
}

// The union verifier, written after all tables so that members are complete.
void CppGenerator::GenUnionPost(const EnumDef &enum_def) {
  code_.SetValue("UNION_VERIFY", UnionVerifySignature(enum_def));
  code_ += "{{UNION_VERIFY}} {";
  code_ += "  switch (type) {";
  for (const auto *ev : enum_def.values.vec) {
    code_.SetValue("VALUE", GetEnumValUse(enum_def, *ev));
    if (ev == enum_def.values.vec.front()) {
      code_ += "    case {{VALUE}}: return true;";
      continue;
    }
    code_.SetValue("MEMBER", WrapInNameSpace(*ev->union_type));
    code_ += "    case {{VALUE}}: return verifier.VerifyTable("
             "reinterpret_cast<const {{MEMBER}} *>(union_obj));";
  }
  code_ += "    default: return false;";
  code_ += "  }";
  code_ += "}";
  code_ += "";
  GenUnionHolderPost(enum_def);
}

// ---- Structs ----

// One member per set bit of the field's padding, smallest first.
void CppGenerator::GenPadding(const FieldDef &field, int *id,
                              const PaddingFn &f) {
  assert(!(field.padding & ~0xF));
  for (int i = 0; i < 4; i++) {
    if (field.padding & (1 << i)) f((1 << i) * 8, id);
  }
}

void CppGenerator::GenStruct(const StructDef &struct_def) {
  if (struct_def.generated) return;
  code_.SetValue("STRUCT_NAME", Name(struct_def));
  code_.SetValue("ALIGN", NumToString(struct_def.minalign));
  GenDoc(struct_def.doc_comment);
  code_ += "MANUALLY_ALIGNED_STRUCT({{ALIGN}}) {{STRUCT_NAME}} "
           "QUARVEL_FINAL_CLASS {";
  code_ += " private:";
  GenStructMembers(struct_def);
  code_ += "";
  code_ += " public:";
  GenStructConstructor(struct_def);
  for (const auto *field : struct_def.fields.vec) GenStructAccessor(*field);
  code_.SetValue("STRUCT_NAME", Name(struct_def));
  code_.SetValue("SIZE", NumToString(struct_def.bytesize));
  code_ += "};";
  code_ += "STRUCT_END({{STRUCT_NAME}}, {{SIZE}});";
  code_ += "";
}

// The stored fields in wire order, with explicit padding members.
void CppGenerator::GenStructMembers(const StructDef &struct_def) {
  IndentScope scope(code_);
  int padding_id = 0;
  for (const auto *field : struct_def.fields.vec) {
    code_.SetValue("TYPE", GenTypeGet(field->value.type, " ", "", " ", false));
    code_.SetValue("FIELD", Name(*field));
    code_ += "{{TYPE}}{{FIELD}}_;";
    GenPadding(*field, &padding_id, [this](int bits, int *id) {
      code_.SetValue("BITS", NumToString(bits));
      code_.SetValue("ID", NumToString((*id)++));
      code_ += "int{{BITS}}_t __padding{{ID}};";
    });
  }
}

void CppGenerator::GenStructConstructor(const StructDef &struct_def) {
  IndentScope scope(code_);
  // Through void *: g++ rejects raw memory writes to a class with members
  // of class type (-Wclass-memaccess) unless the pointer is cast.
  code_ += "{{STRUCT_NAME}}() { memset(static_cast<void *>(this), 0, "
           "sizeof({{STRUCT_NAME}})); }";
  code_ += "{{STRUCT_NAME}}(const {{STRUCT_NAME}} &_o) { "
           "memcpy(static_cast<void *>(this), &_o, sizeof({{STRUCT_NAME}})); }";
  // The object API assigns structs (native_inline members); the implicit
  // assignment of a class with a user-provided copy constructor is
  // deprecated (-Wdeprecated-copy).
  if (opts().gen_object_api) {
    code_ += "{{STRUCT_NAME}} &operator=(const {{STRUCT_NAME}} &_o) { "
             "if (this != &_o) memcpy(static_cast<void *>(this), &_o, "
             "sizeof({{STRUCT_NAME}})); return *this; }";
  }
  if (!struct_def.fields.vec.empty()) GenStructFieldConstructor(struct_def);
}

// Padding numbers restart in the initializers and in the body, so that the
// n-th padding member has the same number in all three places.
void CppGenerator::GenStructFieldConstructor(const StructDef &struct_def) {
  std::string args, init, body;
  int init_id = 0, body_id = 0;
  for (const auto *field : struct_def.fields.vec) {
    const std::string arg = "_" + Name(*field);
    if (!args.empty()) {
      args += ", ";
      init += ", ";
    }
    args += GenTypeGet(field->value.type, " ", "const ", " &", true) + arg;
    init += Name(*field) + "_(" +
            (IsScalar(field->value.type.base_type)
                 ? "quarvel::EndianScalar(" +
                       GenUnderlyingCast(*field, false, arg) + "))"
                 : arg + ")");
    GenPadding(*field, &init_id, [&init](int, int *id) {
      init += ", __padding" + NumToString((*id)++) + "(0)";
    });
    GenPadding(*field, &body_id, [&body](int, int *id) {
      body += " (void)__padding" + NumToString((*id)++) + ";";
    });
  }
  code_.SetValue("ARGS", args);
  code_.SetValue("INIT", init);
  code_.SetValue("BODY", body);
  // {{ARGS}}: typed parameters; {{INIT}}: member initializers, padding
  // zeroed; {{BODY}}: padding members named so that no compiler calls them
  // unused.
  code_ += "{{STRUCT_NAME}}({{ARGS}})";
  code_.Write("  : {{INIT}} {");
  code_.Write("{{BODY}} }");
  code_ += "";
  code_ += "";
}

void CppGenerator::GenStructAccessor(const FieldDef &field) {
  IndentScope scope(code_);
  const bool scalar = IsScalar(field.value.type.base_type);
  const std::string member = Name(field) + "_";
  GenDoc(field.doc_comment);
  code_.SetValue("FIELD", Name(field));
  code_.SetValue("TYPE",
                 GenTypeGet(field.value.type, " ", "const ", " &", true));
  code_.SetValue("VALUE",
                 scalar ? GenUnderlyingCast(field, true,
                                            "quarvel::EndianScalar(" +
                                                member + ")")
                        : member);
  code_ += "{{TYPE}}{{FIELD}}() const { return {{VALUE}}; }";
  if (!opts().gen_mutable) return;
  if (scalar) {
    code_.SetValue("TYPE", GenTypeBasic(field.value.type, true));
    code_.SetValue("VALUE", GenUnderlyingCast(field, false, "_" + Name(field)));
    code_ += "void mutate_{{FIELD}}({{TYPE}} _{{FIELD}}) { "
             "quarvel::WriteScalar(&{{FIELD}}_, {{VALUE}}); }";
  } else {
    code_.SetValue("TYPE", GenTypeGet(field.value.type, "", "", " &", true));
    code_ += "{{TYPE}}mutable_{{FIELD}}() { return {{FIELD}}_; }";
  }
}

// ---- Tables ----

// Sets {{FIELD}} (the name) and {{OFFSET}} (its slot constant).
void CppGenerator::SetFieldValues(const FieldDef &field) {
  code_.SetValue("FIELD", Name(field));
  code_.SetValue("OFFSET", GenFieldOffsetName(field));
}

// Qualified with the table's own namespace, not the file's last one: in a
// file with several namespaces the latter names a table that does not exist.
void CppGenerator::GenFullyQualifiedNameGetter(const StructDef &def) {
  GenFullyQualifiedNameGetter(DottedName(def));
}

void CppGenerator::GenFullyQualifiedNameGetter(const std::string &dotted_name) {
  if (!opts().gen_name_strings) return;
  code_.SetValue("QUALIFIED_NAME", dotted_name);
  code_ += "static QUARVEL_CONSTEXPR const char *GetFullyQualifiedName() {";
  code_ += "  return \"{{QUALIFIED_NAME}}\";";
  code_ += "}";
}

void CppGenerator::GenTable(const StructDef &struct_def) {
  GenNativeTable(struct_def);
  code_.SetValue("STRUCT_NAME", Name(struct_def));
  GenDoc(struct_def.doc_comment);
  code_ += "struct {{STRUCT_NAME}} QUARVEL_FINAL_CLASS : private "
           "quarvel::Table {";
  {
    IndentScope scope(code_);
    if (opts().gen_object_api) {
      code_ += "typedef {{STRUCT_NAME}}T NativeTableType;";
    }
    GenFullyQualifiedNameGetter(struct_def);
    GenFieldOffsets(struct_def);
    for (const auto *field : struct_def.fields.vec) {
      if (field->deprecated) continue;
      GenTableAccessor(*field);
      GenTableMutator(*field);
      GenNestedRoot(struct_def, *field);
      if (field->key) GenKeyCompare(struct_def, *field);
    }
    GenTableVerifier(struct_def);
    GenTableObjectApiDecls(struct_def);
  }
  code_ += "};";
  code_ += "";
  GenBuilder(struct_def);
  GenCreate(struct_def);
  GenCreateDirect(struct_def);
  GenTableObjectApiCreateDecl(struct_def);
}

// The slot constants. A table without live fields gets no block: clang
// rejects an empty unnamed enum (-Wmissing-declarations).
void CppGenerator::GenFieldOffsets(const StructDef &struct_def) {
  bool any = false;
  for (const auto *field : struct_def.fields.vec) any |= !field->deprecated;
  if (!any) return;
  code_ += "enum {";
  {
    IndentScope scope(code_);
    bool first = true;
    for (const auto *field : struct_def.fields.vec) {
      if (field->deprecated) continue;
      if (!first) code_ += ",";
      first = false;
      SetFieldValues(*field);
      code_.SetValue("SLOT", NumToString(field->value.offset));
      code_.Write("{{OFFSET}} = {{SLOT}}");
    }
    code_ += "";
  }
  code_ += "};";
}

// Access function and its template argument for reading a field.
void CppGenerator::GenTableAccessor(const FieldDef &field) {
  const Type &type = field.value.type;
  const bool scalar = IsScalar(type.base_type);
  const char *access = scalar           ? "GetField<"
                       : IsStruct(type) ? "GetStruct<"
                                        : "GetPointer<";
  std::string call = access + GenTypeGet(type, "", "const ", " *", false) +
                     ">(" + GenFieldOffsetName(field);
  if (scalar) call += ", " + GenDefaultConstant(field);
  call += ")";
  GenDoc(field.doc_comment);
  SetFieldValues(field);
  code_.SetValue("TYPE", GenTypeGet(type, " ", "const ", " *", true));
  code_.SetValue("VALUE", GenUnderlyingCast(field, true, call));
  code_ += "{{TYPE}}{{FIELD}}() const { return {{VALUE}}; }";
}

void CppGenerator::GenTableMutator(const FieldDef &field) {
  if (!opts().gen_mutable) return;
  const Type &type = field.value.type;
  if (IsScalar(type.base_type)) {
    code_.SetValue("TYPE", GenTypeBasic(type, true));
    code_.SetValue("VALUE", GenUnderlyingCast(field, false, "_" + Name(field)));
    code_ += "bool mutate_{{FIELD}}({{TYPE}} _{{FIELD}}) { "
             "return SetField({{OFFSET}}, {{VALUE}}); }";
    return;
  }
  const std::string t = GenTypeGet(type, " ", "", " *", true);
  const char *access = IsStruct(type) ? "GetStruct<" : "GetPointer<";
  code_.SetValue("TYPE", t);
  code_.SetValue("VALUE",
                 GenUnderlyingCast(field, true,
                                   access + t + ">(" +
                                       GenFieldOffsetName(field) + ")"));
  code_ += "{{TYPE}}mutable_{{FIELD}}() { return {{VALUE}}; }";
}

// The table a nested_quarvel attribute names, resolved from the namespace of
// the field's table outward, as the parser resolved it.
const StructDef *CppGenerator::NestedRoot(const StructDef &owner,
                                          const FieldDef &field) const {
  const Value *attr = field.attributes.Lookup("nested_quarvel");
  if (!attr) return nullptr;
  const Namespace *ns = owner.defined_namespace;
  for (size_t k = ns ? ns->components.size() : 0;; --k) {
    const StructDef *def = parser_.structs_.Lookup(
        ns ? ns->GetFullyQualifiedName(attr->constant, k) : attr->constant);
    if (def || k == 0) return def;
  }
}

// The root of the nested buffer, or null when the field is absent.
void CppGenerator::GenNestedRoot(const StructDef &struct_def,
                                 const FieldDef &field) {
  const StructDef *nested = NestedRoot(struct_def, field);
  if (!nested) return;
  code_.SetValue("NESTED", CppQualifiedName(*nested));
  code_ += "const {{NESTED}} *{{FIELD}}_nested_root() const { return "
           "{{FIELD}}() ? quarvel::GetRoot<{{NESTED}}>({{FIELD}}()->Data()) "
           ": nullptr; }";
}

void CppGenerator::GenKeyCompare(const StructDef &struct_def,
                                 const FieldDef &field) {
  const Type &type = field.value.type;
  const bool is_string = type.base_type == BASE_TYPE_STRING;
  code_.SetValue("STRUCT_NAME", Name(struct_def));
  // A key named as a parameter (o, val) is reached through this.
  const std::string key = Name(field);
  code_.SetValue("SELF", key == "o" || key == "val" ? "this->" : "");
  if (is_string) {
    // By length and bytes, so that a key holding a zero byte sorts and is
    // found as in the other languages; a key with such a byte is looked up
    // through the std::string form.
    code_ += "bool KeyCompareLessThan(const {{STRUCT_NAME}} *o) const { return "
             "quarvel::KeyCompare({{SELF}}{{FIELD}}(), o->{{FIELD}}()) < 0; }";
    code_ += "int KeyCompareWithValue(const char *val) const { return "
             "quarvel::KeyCompare({{SELF}}{{FIELD}}(), val, std::strlen(val)); }";
    code_ += "int KeyCompareWithValue(const std::string &val) const { return "
             "quarvel::KeyCompare({{SELF}}{{FIELD}}(), val.data(), val.size()); }";
    return;
  }
  code_ += "bool KeyCompareLessThan(const {{STRUCT_NAME}} *o) const { return "
           "{{SELF}}{{FIELD}}() < o->{{FIELD}}(); }";
  code_.SetValue("TYPE", opts().scoped_enums && type.enum_def
                             ? GenTypeGet(type, " ", "const ", " *", true)
                             : GenTypeBasic(type, false));
  code_ += "int KeyCompareWithValue({{TYPE}} val) const { return "
           "{{SELF}}{{FIELD}}() < val ? -1 : {{SELF}}{{FIELD}}() > val; }";
}

void CppGenerator::GenTableVerifier(const StructDef &struct_def) {
  code_ += "bool Verify(quarvel::Verifier &verifier) const {";
  {
    IndentScope scope(code_);
    code_.Write("return VerifyTableStart(verifier)");
    for (const auto *field : struct_def.fields.vec) {
      if (field->deprecated) continue;
      code_.WriteVerbatim(GenVerifyTerms(struct_def, *field));
    }
    code_.SetValue("JOINER", kVerifyJoiner);
    code_ += "{{JOINER}}verifier.EndTable();";
  }
  code_ += "}";
}

// The verifier terms of one field, each preceded by the joiner.
std::string CppGenerator::GenVerifyTerms(const StructDef &struct_def,
                                         const FieldDef &field) const {
  const Type &type = field.value.type;
  const std::string f = Name(field) + "()";
  std::string terms = std::string(kVerifyJoiner) + "VerifyField" +
                      (field.required ? "Required" : "") + "<" +
                      GenTypeSize(type) + ">(verifier, " +
                      GenFieldOffsetName(field) + ")";
  auto add = [&terms](const std::string &term) {
    terms += kVerifyJoiner + term;
  };
  switch (type.base_type) {
    case BASE_TYPE_UNION:
      add("Verify" + Name(*type.enum_def) + "(verifier, " + f + ", " +
          field.name + UnionTypeFieldSuffix() + "())");
      break;
    case BASE_TYPE_STRUCT:
      if (!type.struct_def->is_struct) add("verifier.VerifyTable(" + f + ")");
      break;
    case BASE_TYPE_STRING:
      add("verifier.Verify(" + f + ")");
      break;
    case BASE_TYPE_VECTOR:
      add("verifier.Verify(" + f + ")");
      if (type.element == BASE_TYPE_STRING) {
        add("verifier.VerifyVectorOfStrings(" + f + ")");
      } else if (type.element == BASE_TYPE_STRUCT &&
                 !type.struct_def->is_struct) {
        add("verifier.VerifyVectorOfTables(" + f + ")");
      }
      if (const StructDef *nested = NestedRoot(struct_def, field)) {
        // The accessor of the nested root must be as safe as the others.
        add("verifier.VerifyNestedQuarvel<" +
            CppQualifiedName(*nested) + ">(" + f + ")");
      }
      break;
    default:
      break;
  }
  return terms;
}

void CppGenerator::GenBuilder(const StructDef &struct_def) {
  code_.SetValue("STRUCT_NAME", Name(struct_def));
  code_ += "struct {{STRUCT_NAME}}Builder {";
  {
    IndentScope scope(code_);
    code_ += "quarvel::QuarvelBuilder &qvb_;";
    code_ += "quarvel::uoffset_t start_;";
    for (const auto *field : struct_def.fields.vec) {
      if (!field->deprecated) GenBuilderAdd(*field);
    }
    code_ += "{{STRUCT_NAME}}Builder(quarvel::QuarvelBuilder &_qvb) : "
             "qvb_(_qvb) { start_ = qvb_.StartTable(); }";
    // Declared only, so that builders cannot be assigned.
    code_ += "{{STRUCT_NAME}}Builder &operator=(const {{STRUCT_NAME}}Builder "
             "&);";
    GenBuilderFinish(struct_def);
  }
  code_ += "};";
  code_ += "";
}

// The values of one field's Add call: FIELD, OFFSET, TYPE, ADD_KIND, VALUE,
// DEFAULT and WIRE; true for a key scalar, written even at its default.
bool CppGenerator::SetBuilderAddValues(const FieldDef &field) {
  const Type &type = field.value.type;
  const bool scalar = IsScalar(type.base_type);
  SetFieldValues(field);
  code_.SetValue("TYPE", GenTypeWire(type, " ", true));
  code_.SetValue("ADD_KIND", scalar ? "Element<" +
                                          GenTypeWire(type, "", false) + ">"
                             : IsStruct(type) ? "Struct"
                                              : "Offset");
  code_.SetValue("VALUE", GenUnderlyingCast(field, false, Name(field)));
  code_.SetValue("DEFAULT", scalar ? ", " + GenDefaultConstant(field) : "");
  code_.SetValue("WIRE", GenTypeWire(type, "", false));
  return field.key && scalar;
}

void CppGenerator::GenBuilderAdd(const FieldDef &field) {
  if (SetBuilderAddValues(field)) {
    // A key is written even when it equals its default, so that every
    // table of a sorted vector holds the value it is ordered by.
    code_ += "void add_{{FIELD}}({{TYPE}}{{FIELD}}) { qvb_.TrackField("
             "{{STRUCT_NAME}}::{{OFFSET}}, qvb_.PushElement<{{WIRE}}>("
             "{{VALUE}})); }";
    return;
  }
  code_ += "void add_{{FIELD}}({{TYPE}}{{FIELD}}) { qvb_.Add{{ADD_KIND}}("
           "{{STRUCT_NAME}}::{{OFFSET}}, {{VALUE}}{{DEFAULT}}); }";
}

// EndTable counts deprecated fields too: they keep their slots.
void CppGenerator::GenBuilderFinish(const StructDef &struct_def) {
  code_.SetValue("NUM_FIELDS", NumToString(struct_def.fields.vec.size()));
  code_ += "quarvel::Offset<{{STRUCT_NAME}}> Finish() {";
  {
    IndentScope scope(code_);
    code_ += "auto o = quarvel::Offset<{{STRUCT_NAME}}>(qvb_.EndTable(start_, "
             "{{NUM_FIELDS}}));";
    for (const auto *field : struct_def.fields.vec) {
      if (field->deprecated || !field->required) continue;
      SetFieldValues(*field);
      code_ += "qvb_.Required(o, {{STRUCT_NAME}}::{{OFFSET}});  // {{FIELD}}";
    }
    code_ += "return o;";
  }
  code_ += "}";
}

// One parameter of a Create function; the continuation indent is part of
// the function's fixed layout.
void CppGenerator::GenSimpleParam(const FieldDef &field) {
  code_.SetValue("PARAM", GenTypeWire(field.value.type, " ", true) +
                              Name(field) + " = " +
                              GetDefaultScalarValue(field));
  code_.Write(",\n    {{PARAM}}");
}

// Fields are added largest first, as the JSON parser does, so that both
// write the same bytes and the table needs the least padding.
void CppGenerator::GenCreate(const StructDef &struct_def) {
  code_.SetValue("STRUCT_NAME", Name(struct_def));
  code_.Write("inline quarvel::Offset<{{STRUCT_NAME}}> Create{{STRUCT_NAME}}("
              "quarvel::QuarvelBuilder &_qvb");
  for (const auto *field : struct_def.fields.vec) {
    if (!field->deprecated) GenSimpleParam(*field);
  }
  code_ += ") {";
  {
    IndentScope scope(code_);
    std::vector<const FieldDef *> order;
    const auto &fields = struct_def.fields.vec;
    for (size_t size = struct_def.sort_by_size ? 8 : 1; size; size /= 2) {
      for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        const FieldDef &field = **it;
        if (field.deprecated) continue;
        if (struct_def.sort_by_size &&
            SizeOf(field.value.type.base_type) != size) {
          continue;
        }
        order.push_back(&field);
      }
    }
    // With a table writer, the builder's calls are its rare way, out of
    // line. The arguments are captured by value: by reference they would
    // be in memory, reloaded after every byte the writer stores.
    const bool writer = GenCreateWriter(struct_def, order);
    const std::string in = writer ? "  " : "";
    if (writer) {
      code_ += "return quarvel::OutOfLine([=, &_qvb]() -> "
               "quarvel::Offset<{{STRUCT_NAME}}> {";
    }
    code_ += in + "{{STRUCT_NAME}}Builder builder_(_qvb);";
    for (const FieldDef *field : order) {
      code_.SetValue("FIELD", Name(*field));
      code_ += in + "builder_.add_{{FIELD}}({{FIELD}});";
    }
    code_ += in + "return builder_.Finish();";
    if (writer) code_ += "});";
  }
  code_ += "}";
  code_ += "";
}

// The Create's way through a TableWriter, taken when the builder has the
// room for every field at once; the same bytes as the table builder's
// calls that follow it. Only for tables of at most 61 slots (the writer
// tells their layouts apart by the present ones) and a small bound on their
// bytes.
bool CppGenerator::GenCreateWriter(const StructDef &struct_def,
                                   const std::vector<const FieldDef *> &order) {
  const size_t num_fields = struct_def.fields.vec.size();
  // Each field with its largest padding, the soffset_t with its own, and
  // the vtable.
  size_t max_bytes = 2 * sizeof(uint32_t) - 1 + 2 * (num_fields + 2);
  for (const FieldDef *field : order) {
    const Type &type = field->value.type;
    max_bytes += IsStruct(type) || IsScalar(type.base_type)
                     ? InlineSize(type) + InlineAlignment(type) - 1
                     : 2 * sizeof(uint32_t) - 1;
  }
  if (!num_fields || num_fields > 61 || max_bytes > 4096) return false;
  code_.SetValue("NUM_FIELDS", NumToString(num_fields));
  code_.SetValue("MAX_BYTES", NumToString(max_bytes));
  code_ += "quarvel::TableWriter<{{STRUCT_NAME}}, {{NUM_FIELDS}}> writer_(_qvb, "
           "{{MAX_BYTES}});";
  code_ += "if (writer_.Fast()) {";
  for (const FieldDef *field : order) {
    if (SetBuilderAddValues(*field)) {
      code_ += "  writer_.AddKey<{{WIRE}}>({{STRUCT_NAME}}::{{OFFSET}}, "
               "{{VALUE}});";
    } else {
      code_ += "  writer_.Add{{ADD_KIND}}({{STRUCT_NAME}}::{{OFFSET}}, "
               "{{VALUE}}{{DEFAULT}});";
    }
  }
  bool required = false;
  for (const auto *field : struct_def.fields.vec) {
    required = required || (!field->deprecated && field->required);
  }
  if (!required) {
    code_ += "  return quarvel::Offset<{{STRUCT_NAME}}>(writer_.Finish());";
  } else {
    code_ += "  auto o = quarvel::Offset<{{STRUCT_NAME}}>(writer_.Finish());";
    for (const auto *field : struct_def.fields.vec) {
      if (field->deprecated || !field->required) continue;
      SetFieldValues(*field);
      code_ += "  _qvb.Required(o, {{STRUCT_NAME}}::{{OFFSET}});  // {{FIELD}}";
    }
    code_ += "  return o;";
  }
  code_ += "}";
  return true;
}

// Create with strings and vectors as plain C++ values; only for tables that
// have any.
void CppGenerator::GenCreateDirect(const StructDef &struct_def) {
  std::string args;
  bool any = false;
  for (const auto *field : struct_def.fields.vec) {
    if (field->deprecated) continue;
    const BaseType bt = field->value.type.base_type;
    any = any || bt == BASE_TYPE_STRING || bt == BASE_TYPE_VECTOR;
  }
  if (!any) return;
  code_.SetValue("STRUCT_NAME", Name(struct_def));
  code_.Write("inline quarvel::Offset<{{STRUCT_NAME}}> Create{{STRUCT_NAME}}"
              "Direct(quarvel::QuarvelBuilder &_qvb");
  for (const auto *field : struct_def.fields.vec) {
    if (field->deprecated) continue;
    const Type &type = field->value.type;
    const std::string &f = Name(*field);
    code_.SetValue("FIELD", f);
    if (type.base_type == BASE_TYPE_STRING) {
      code_.Write(",\n    const char *{{FIELD}} = nullptr");
      args += ", " + f + " ? _qvb.CreateString(" + f + ") : 0";
    } else if (type.base_type == BASE_TYPE_VECTOR) {
      const std::string elem = GenTypeWire(type.VectorType(), "", false);
      code_.SetValue("ELEMENT", elem);
      code_.Write(",\n    const std::vector<{{ELEMENT}}> *{{FIELD}} = nullptr");
      args += ", " + f + " ? _qvb.CreateVector<" + elem + ">(*" + f + ") : 0";
    } else {
      GenSimpleParam(*field);
      args += ", " + f;
    }
  }
  code_.SetValue("ARGS", args);
  code_ += ") {";
  code_ += "  return Create{{STRUCT_NAME}}(_qvb{{ARGS}});";
  code_ += "}";
  code_ += "";
}

// ---- Object API ----

// The pointer type that owns a field's sub-object: the field's cpp_ptr_type,
// else --cpp-ptr-type. "naked" stands for raw pointers.
const std::string &CppGenerator::PtrType(const FieldDef *field) const {
  const Value *attr =
      field ? field->attributes.Lookup("cpp_ptr_type") : nullptr;
  return attr ? attr->constant : opts().cpp_ptr_type;
}

// A naked construction expression is a bare parenthesized pointer.
std::string CppGenerator::GenTypeNativePtr(const std::string &type,
                                           const FieldDef *field,
                                           bool is_constructor) const {
  const std::string &ptr_type = PtrType(field);
  if (ptr_type != "naked") return ptr_type + "<" + type + ">";
  return is_constructor ? "" : type + " *";
}

std::string CppGenerator::GenPtrGet(const FieldDef &field) const {
  return PtrType(&field) == "naked" ? "" : ".get()";
}

// Whether the native member is a raw pointer to a struct or table.
bool CppGenerator::IsNakedPointer(const FieldDef &field) const {
  const Type &type = field.value.type;
  if (type.base_type != BASE_TYPE_STRUCT || PtrType(&field) != "naked") {
    return false;
  }
  return !type.struct_def->is_struct || !field.native_inline;
}

std::string CppGenerator::GenTypeNative(const Type &type, bool invector,
                                        const FieldDef &field) const {
  switch (type.base_type) {
    case BASE_TYPE_STRING:
      return "std::string";
    case BASE_TYPE_VECTOR:
      return "std::vector<" + GenTypeNative(type.VectorType(), true, field) +
             ">";
    case BASE_TYPE_STRUCT: {
      const std::string name = WrapInNameSpace(*type.struct_def);
      if (!type.struct_def->is_struct) {
        return GenTypeNativePtr(NativeName(name), &field, false);
      }
      if (invector || field.native_inline) return name;
      return GenTypeNativePtr(name, &field, false);
    }
    case BASE_TYPE_UNION:
      // Qualified: the union may live in another namespace than the table.
      return WrapInNameSpace(type.enum_def->defined_namespace,
                             Name(*type.enum_def) + "Union");
    default:
      return GenTypeBasic(type, true);
  }
}

// The native value of the read value val.
std::string CppGenerator::GenUnpackVal(const Type &type,
                                       const std::string &val, bool invector,
                                       const FieldDef &field) const {
  switch (type.base_type) {
    case BASE_TYPE_STRING:
      return val + "->str()";
    case BASE_TYPE_STRUCT: {
      const std::string name = WrapInNameSpace(*type.struct_def);
      if (!type.struct_def->is_struct) {
        return GenTypeNativePtr(NativeName(name), &field, true) + "(" + val +
               "->UnPack(resolver))";
      }
      if (invector || field.native_inline) return "*" + val;
      return GenTypeNativePtr(name, &field, true) + "(new " + name + "(*" +
             val + "))";
    }
    default:
      return val;
  }
}

std::string CppGenerator::TableUnPackSignature(const StructDef &struct_def,
                                               bool inclass) {
  const std::string &t = Name(struct_def);
  return NativeName(t) + " *" + (inclass ? "" : t + "::") +
         "UnPack(const quarvel::resolver_function_t *resolver" +
         (inclass ? " = nullptr" : "") + ") const";
}

std::string CppGenerator::TablePackSignature(const StructDef &struct_def,
                                             bool inclass) {
  const std::string &t = Name(struct_def);
  return std::string(inclass ? "static " : "") + "quarvel::Offset<" + t +
         "> " + (inclass ? "" : t + "::") +
         "Pack(quarvel::QuarvelBuilder &_qvb, const " + NativeName(t) +
         "* _o, const quarvel::rehasher_function_t *_rehasher" +
         (inclass ? " = nullptr" : "") + ")";
}

std::string CppGenerator::TableCreateSignature(const StructDef &struct_def,
                                               bool predecl) {
  const std::string &t = Name(struct_def);
  return "inline quarvel::Offset<" + t + "> Create" + t +
         "(quarvel::QuarvelBuilder &_qvb, const " + NativeName(t) +
         " *_o, const quarvel::rehasher_function_t *rehasher" +
         (predecl ? " = nullptr" : "") + ")";
}

std::string CppGenerator::UnionUnPackSignature(const EnumDef &enum_def,
                                               bool inclass) {
  const std::string &u = Name(enum_def);
  return std::string(inclass ? "static " : "") + "quarvel::NativeTable *" +
         (inclass ? "" : u + "Union::") + "UnPack(const void *union_obj, " +
         u + " type, const quarvel::resolver_function_t *resolver)";
}

std::string CppGenerator::UnionPackSignature(const EnumDef &enum_def,
                                             bool inclass) {
  const std::string &u = Name(enum_def);
  return "quarvel::Offset<void> " + (inclass ? "" : u + "Union::") +
         "Pack(quarvel::QuarvelBuilder &_qvb, "
         "const quarvel::rehasher_function_t *rehasher" +
         (inclass ? " = nullptr" : "") + ") const";
}

// The native type: plain owned members, defaults set by the constructor.
void CppGenerator::GenNativeTable(const StructDef &struct_def) {
  if (!opts().gen_object_api) return;
  code_.SetValue("STRUCT_NAME", Name(struct_def));
  code_.SetValue("NATIVE_NAME", NativeName(Name(struct_def)));
  code_ += "struct {{NATIVE_NAME}} : public quarvel::NativeTable {";
  {
    IndentScope scope(code_);
    code_ += "typedef {{STRUCT_NAME}} TableType;";
    GenFullyQualifiedNameGetter(NativeName(DottedName(struct_def)));
    GenNativeMembers(struct_def);
    GenNativeConstructor(struct_def);
  }
  code_ += "};";
  code_ += "";
}

void CppGenerator::GenNativeMembers(const StructDef &struct_def) {
  for (const auto *field : struct_def.fields.vec) {
    if (!IsNativeMember(*field)) continue;
    const Value *cpp_type = field->attributes.Lookup("cpp_type");
    code_.SetValue("TYPE", cpp_type ? cpp_type->constant + " *"
                                    : GenTypeNative(field->value.type, false,
                                                    *field) +
                                          " ");
    code_.SetValue("FIELD", Name(*field));
    code_ += "{{TYPE}}{{FIELD}};";
  }
}

// {{INIT}}: the initializer list with its line breaks, or nothing.
void CppGenerator::GenNativeConstructor(const StructDef &struct_def) {
  std::string init;
  for (const auto *field : struct_def.fields.vec) {
    if (!IsNativeMember(*field)) continue;
    std::string item;
    // A cpp_type member is a pointer whatever the hash's default.
    if (field->attributes.Lookup("cpp_type")) {
      item = Name(*field) + "(0)";
    } else if (IsScalar(field->value.type.base_type)) {
      item = Name(*field) + "(" + GetDefaultScalarValue(*field) + ")";
    } else if (IsNakedPointer(*field)) {
      // Packing reads every pointer; UnPack sets only those present.
      item = Name(*field) + "(nullptr)";
    } else {
      continue;
    }
    init += (init.empty() ? "\n  : " : ",\n    ") + item;
  }
  code_.SetValue("INIT", init);
  code_ += "{{NATIVE_NAME}}(){{INIT}} {}";
}

void CppGenerator::GenTableObjectApiDecls(const StructDef &struct_def) {
  if (!opts().gen_object_api) return;
  code_.SetValue("UNPACK", TableUnPackSignature(struct_def, true));
  code_.SetValue("PACK", TablePackSignature(struct_def, true));
  code_ += "{{UNPACK}};";
  code_ += "{{PACK}};";
}

void CppGenerator::GenTableObjectApiCreateDecl(const StructDef &struct_def) {
  if (!opts().gen_object_api) return;
  code_.SetValue("CREATE", TableCreateSignature(struct_def, true));
  code_ += "{{CREATE}};";
  code_ += "";
}

// After all tables, since unpacking and packing reach into member tables.
void CppGenerator::GenTablePost(const StructDef &struct_def) {
  if (!opts().gen_object_api) return;
  code_.SetValue("STRUCT_NAME", Name(struct_def));
  code_.SetValue("NATIVE_NAME", NativeName(Name(struct_def)));
  GenUnPack(struct_def);
  GenPack(struct_def);
  GenObjectCreate(struct_def);
}

void CppGenerator::GenUnPack(const StructDef &struct_def) {
  code_.SetValue("UNPACK", TableUnPackSignature(struct_def, false));
  code_ += "inline {{UNPACK}} {";
  {
    IndentScope scope(code_);
    code_ += "(void)resolver;";
    code_ += "auto _o = new {{NATIVE_NAME}}();";
    for (const auto *field : struct_def.fields.vec) {
      if (field->deprecated) continue;
      code_.WriteVerbatim(GenUnPackField(*field) + "\n");
    }
    code_ += "return _o;";
  }
  code_ += "}";
  code_ += "";
}

// One statement copying a field out of the table into _o.
std::string CppGenerator::GenUnPackField(const FieldDef &field) const {
  const Type &type = field.value.type;
  const std::string dest = "_o->" + Name(field);
  std::string prefix = "{ auto _e = " + Name(field) + "(); ";
  if (!IsScalar(type.base_type)) prefix += "if (_e) ";
  std::string body;
  switch (type.base_type) {
    case BASE_TYPE_VECTOR: {
      const Type elem = type.VectorType();
      std::string x = "_e->Get(_i)";
      if (elem.enum_def) x = "(" + GenTypeBasic(elem, true) + ")" + x;
      if (elem.base_type == BASE_TYPE_BOOL) x += "!=0";
      body = "{ for (quarvel::uoffset_t _i = 0; _i < _e->size(); _i++) { " +
             dest + ".push_back(" + GenUnpackVal(elem, x, true, field) +
             "); } }";
      break;
    }
    case BASE_TYPE_UTYPE:
      // The union field follows its type field and shares its name stem.
      body = "_o->" + Escape(UnionFieldName(field)) + ".type = _e;";
      break;
    case BASE_TYPE_UNION:
      body = dest + ".table = " + GenTypeNative(type, false, field) +
             "::UnPack(_e, " + field.name + UnionTypeFieldSuffix() +
             "(), resolver);";
      break;
    default:
      if (field.attributes.Lookup("cpp_type")) {
        body = "if (resolver) (*resolver)(reinterpret_cast<void **>(&" + dest +
               "), static_cast<quarvel::hash_value_t>(_e)); else " + dest +
               " = nullptr;";
      } else {
        body = dest + " = " + GenUnpackVal(type, "_e", false, field) + ";";
      }
  }
  return prefix + body + " };";
}

void CppGenerator::GenPack(const StructDef &struct_def) {
  code_.SetValue("PACK", TablePackSignature(struct_def, false));
  code_ += "inline {{PACK}} {";
  code_ += "  return Create{{STRUCT_NAME}}(_qvb, _o, _rehasher);";
  code_ += "}";
  code_ += "";
}

// Each value goes into a local first, in field order, so that sub-objects
// are written in that order whatever order the compiler evaluates call
// arguments in; the bytes then match a buffer whose children were built in
// field order before its Create call. {{ARGS}}: one continuation line per
// field; the layout is fixed like that of the other Create functions.
void CppGenerator::GenObjectCreate(const StructDef &struct_def) {
  const std::vector<std::string> locals = PackLocalNames(struct_def);
  code_.SetValue("CREATE", TableCreateSignature(struct_def, false));
  code_ += "{{CREATE}} {";
  code_ += "  (void)rehasher;";
  if (locals.empty()) code_ += "  (void)_o;";
  std::string args;
  size_t i = 0;
  for (const auto *field : struct_def.fields.vec) {
    if (field->deprecated) continue;
    const std::string &local = locals[i++];
    code_.SetValue("LOCAL", local);
    code_.SetValue("VALUE", GenPackValue(*field));
    code_ += "  auto {{LOCAL}} = {{VALUE}};";
    args += ",\n    " + local;
  }
  code_.SetValue("ARGS", args);
  code_ += "  return Create{{STRUCT_NAME}}(_qvb{{ARGS}});";
  code_ += "}";
  code_ += "";
}

// The argument of the plain Create that writes the field of _o.
std::string CppGenerator::GenPackValue(const FieldDef &field) const {
  const Type &type = field.value.type;
  const std::string a =
      "_o->" + (type.base_type == BASE_TYPE_UTYPE ? Escape(UnionFieldName(field)) +
                                                        ".type"
                                                  : Name(field));
  // The member is a raw pointer of the cpp_type, whatever the pointer type.
  if (field.attributes.Lookup("cpp_type")) {
    return "rehasher ? static_cast<" + GenTypeBasic(type, false) +
           ">((*rehasher)(" + a + ")) : 0";
  }
  const std::string p = a + " ? ", z = " : 0";
  switch (type.base_type) {
    case BASE_TYPE_STRING:
      if (field.required) return "_qvb.CreateString(" + a + ")";
      return a + ".size() ? _qvb.CreateString(" + a + ")" + z;
    case BASE_TYPE_VECTOR:
      return GenPackVector(field, a);
    case BASE_TYPE_UNION:
      // With the rehasher, so that member tables keep their hashed fields.
      return a + ".Pack(_qvb, rehasher)";
    case BASE_TYPE_STRUCT:
      if (!type.struct_def->is_struct) {
        return p + "Create" + Name(*type.struct_def) + "(_qvb, " + a +
               GenPtrGet(field) + ", rehasher)" + z;
      }
      if (field.native_inline) return "&" + a;
      return p + a + GenPtrGet(field) + z;
    default:
      return a;
  }
}

// Empty vectors are left out unless required.
std::string CppGenerator::GenPackVector(const FieldDef &field,
                                        const std::string &a) const {
  const Type elem = field.value.type.VectorType();
  std::string call;
  if (elem.base_type == BASE_TYPE_STRING) {
    call = "_qvb.CreateVectorOfStrings(" + a + ")";
  } else if (elem.base_type == BASE_TYPE_STRUCT && elem.struct_def->is_struct) {
    call = "_qvb.CreateVectorOfStructs(" + a + ")";
  } else if (elem.base_type == BASE_TYPE_STRUCT) {
    call = "_qvb.CreateVector<quarvel::Offset<" +
           WrapInNameSpace(*elem.struct_def) + ">>(" + a +
           ".size(), [&](size_t i) { return Create" + Name(*elem.struct_def) +
           "(_qvb, " + a + "[i]" + GenPtrGet(field) + ", rehasher); })";
  } else if (elem.enum_def) {
    call = "_qvb.CreateVector((const " + GenTypeBasic(elem, false) + "*)" + a +
           ".data(), " + a + ".size())";
  } else {
    call = "_qvb.CreateVector(" + a + ")";
  }
  if (field.required) return call;
  return a + ".size() ? " + call + " : 0";
}

// The holder owns its table; it is written before the tables, which its
// inline parts only name through pointers.
void CppGenerator::GenUnionHolder(const EnumDef &enum_def) {
  if (!opts().gen_object_api) return;
  code_.SetValue("NONE", GetEnumValUse(enum_def, *enum_def.values.vec.front()));
  code_.SetValue("UNION_UNPACK", UnionUnPackSignature(enum_def, true));
  code_.SetValue("UNION_PACK", UnionPackSignature(enum_def, true));
  code_ += "struct {{ENUM_NAME}}Union {";
  {
    IndentScope scope(code_);
    code_ += "{{ENUM_NAME}} type;";
    code_ += "";
    code_ += "quarvel::NativeTable *table;";
    code_ += "{{ENUM_NAME}}Union() : type({{NONE}}), table(nullptr) {}";
    // Declared only, so that holders cannot be copied.
    code_ += "{{ENUM_NAME}}Union(const {{ENUM_NAME}}Union &);";
    code_ += "{{ENUM_NAME}}Union &operator=(const {{ENUM_NAME}}Union &);";
    GenUnionHolderMove();
    code_ += "~{{ENUM_NAME}}Union() { Reset(); }";
    code_ += "void Reset();";
    code_ += "";
    GenUnionHolderSetter(enum_def);
    code_ += "{{UNION_UNPACK}};";
    code_ += "{{UNION_PACK}};";
    code_ += "";
    for (const auto *ev : enum_def.values.vec) {
      if (!ev->value) continue;
      code_.SetValue("NATIVE", NativeName(WrapInNameSpace(*ev->union_type)));
      code_.SetValue("MEMBER", ev->name);
      code_.SetValue("VALUE", GetEnumValUse(enum_def, *ev));
      code_ += "{{NATIVE}} *As{{MEMBER}}() { return type == {{VALUE}} ? "
               "reinterpret_cast<{{NATIVE}} *>(table) : nullptr; }";
    }
  }
  code_ += "};";
  code_ += "";
}

// Moving hands the table over, so that native tables holding a union can
// be moved (noexcept: std::vector then moves them instead of copying).
// {{ENUM_NAME}}: the union; {{NONE}}: its NONE value as used.
void CppGenerator::GenUnionHolderMove() {
  code_ += R"({{ENUM_NAME}}Union({{ENUM_NAME}}Union &&u) noexcept
    : type(u.type), table(u.table) {
  u.type = {{NONE}};
  u.table = nullptr;
}
{{ENUM_NAME}}Union &operator=({{ENUM_NAME}}Union &&u) noexcept {
  if (this != &u) {
    Reset();
    type = u.type;
    table = u.table;
    u.type = {{NONE}};
    u.table = nullptr;
  }
  return *this;
})";
}

// T may be deduced as a (const) reference: an lvalue argument is copied.
// {{ENUM_NAME}}: the union; {{NONE}}: its NONE value as used.
void CppGenerator::GenUnionHolderSetter(const EnumDef &) {
  code_ += R"(template <typename T>
void Set(T&& value) {
  typedef typename std::decay<T>::type V;
  Reset();
  type = {{ENUM_NAME}}Traits<typename V::TableType>::enum_value;
  if (type != {{NONE}}) {
    table = new V(std::forward<T>(value));
  }
}
)";
}

void CppGenerator::GenUnionHolderPost(const EnumDef &enum_def) {
  if (!opts().gen_object_api) return;
  code_.SetValue("ENUM_NAME", Name(enum_def));
  code_.SetValue("NONE", GetEnumValUse(enum_def, *enum_def.values.vec.front()));
  GenUnionUnPack(enum_def);
  GenUnionPack(enum_def);
  GenUnionReset(enum_def);
}

void CppGenerator::GenUnionUnPack(const EnumDef &enum_def) {
  code_.SetValue("UNION_UNPACK", UnionUnPackSignature(enum_def, false));
  code_ += "inline {{UNION_UNPACK}} {";
  code_ += "  switch (type) {";
  for (const auto *ev : enum_def.values.vec) {
    code_.SetValue("VALUE", GetEnumValUse(enum_def, *ev));
    if (ev == enum_def.values.vec.front()) {
      code_ += "    case {{VALUE}}: return nullptr;";
      continue;
    }
    code_.SetValue("MEMBER", WrapInNameSpace(*ev->union_type));
    code_ += "    case {{VALUE}}: return reinterpret_cast<const {{MEMBER}} *>"
             "(union_obj)->UnPack(resolver);";
  }
  code_ += "    default: return nullptr;";
  code_ += "  }";
  code_ += "}";
  code_ += "";
}

void CppGenerator::GenUnionPack(const EnumDef &enum_def) {
  code_.SetValue("UNION_PACK", UnionPackSignature(enum_def, false));
  code_ += "inline {{UNION_PACK}} {";
  // A verified buffer may hold a union type without its value.
  code_ += "  if (!table) return 0;";
  code_ += "  switch (type) {";
  for (const auto *ev : enum_def.values.vec) {
    code_.SetValue("VALUE", GetEnumValUse(enum_def, *ev));
    if (ev == enum_def.values.vec.front()) {
      code_ += "    case {{VALUE}}: return 0;";
      continue;
    }
    code_.SetValue("MEMBER", Name(*ev->union_type));
    code_.SetValue("NATIVE", NativeName(WrapInNameSpace(*ev->union_type)));
    code_ += "    case {{VALUE}}: return Create{{MEMBER}}(_qvb, "
             "reinterpret_cast<const {{NATIVE}} *>(table), rehasher).Union();";
  }
  code_ += "    default: return 0;";
  code_ += "  }";
  code_ += "}";
  code_ += "";
}

void CppGenerator::GenUnionReset(const EnumDef &enum_def) {
  code_ += "inline void {{ENUM_NAME}}Union::Reset() {";
  code_ += "  switch (type) {";
  for (const auto *ev : enum_def.values.vec) {
    if (!ev->value) continue;
    code_.SetValue("VALUE", GetEnumValUse(enum_def, *ev));
    code_.SetValue("NATIVE", NativeName(WrapInNameSpace(*ev->union_type)));
    code_ += "    case {{VALUE}}: "
             "delete reinterpret_cast<{{NATIVE}} *>(table); break;";
  }
  code_ += "    default: break;";
  code_ += "  }";
  code_ += "  table = nullptr;";
  code_ += "  type = {{NONE}};";
  code_ += "}";
  code_ += "";
}

// Written in the root table's namespace; {{STRUCT_NAME}} is its bare name.
void CppGenerator::GenRootUnPack(const StructDef &root) {
  if (!opts().gen_object_api) return;
  const std::string native = NativeName(WrapInNameSpace(root));
  code_.SetValue("NATIVE_PTR", GenTypeNativePtr(native, nullptr, false));
  code_.SetValue("NATIVE_NEW", GenTypeNativePtr(native, nullptr, true));
  code_ += "inline {{NATIVE_PTR}} UnPack{{STRUCT_NAME}}(const void *buf, "
           "const quarvel::resolver_function_t *resolver = nullptr) {";
  code_ += "  return "
           "{{NATIVE_NEW}}(Get{{STRUCT_NAME}}(buf)->UnPack(resolver));";
  code_ += "}";
  code_ += "";
}

// ---- Root type ----

// Written in the root table's namespace: {{STRUCT_NAME}} is the bare name,
// {{CPP_NAME}} the fully qualified one.
void CppGenerator::GenRootFunctions() {
  const StructDef &root = *parser_.root_struct_def_;
  const bool has_id = !parser_.file_identifier_.empty();
  code_.SetValue("STRUCT_NAME", Name(root));
  code_.SetValue("CPP_NAME", CppQualifiedName(root));
  code_.SetValue("ID_ARG", has_id ? Name(root) + "Identifier()" : "nullptr");
  code_.SetValue("FINISH_ID", has_id ? ", " + Name(root) + "Identifier()" : "");
  GenRootGetters();
  if (has_id) GenRootIdentifier();
  GenRootVerifyAndFinish();
  GenRootUnPack(root);
}

void CppGenerator::GenRootGetters() {
  code_ += "inline const {{CPP_NAME}} *Get{{STRUCT_NAME}}(const void *buf) {";
  code_ += "  return quarvel::GetRoot<{{CPP_NAME}}>(buf);";
  code_ += "}";
  code_ += "";
  if (!opts().gen_mutable) return;
  code_ += "inline {{STRUCT_NAME}} *GetMutable{{STRUCT_NAME}}(void *buf) {";
  code_ += "  return quarvel::GetMutableRoot<{{STRUCT_NAME}}>(buf);";
  code_ += "}";
  code_ += "";
}

void CppGenerator::GenRootIdentifier() {
  code_.SetValue("FILE_IDENTIFIER", parser_.file_identifier_);
  code_ += "inline const char *{{STRUCT_NAME}}Identifier() {";
  code_ += "  return \"{{FILE_IDENTIFIER}}\";";
  code_ += "}";
  code_ += "";
  code_ += "inline bool {{STRUCT_NAME}}BufferHasIdentifier(const void *buf) {";
  code_ += "  return quarvel::BufferHasIdentifier(buf, "
           "{{STRUCT_NAME}}Identifier());";
  code_ += "}";
  code_ += "";
}

// {{ID_ARG}}: the identifier call or nullptr; {{FINISH_ID}}: ", " and the
// identifier call, or nothing.
void CppGenerator::GenRootVerifyAndFinish() {
  code_ += "inline bool Verify{{STRUCT_NAME}}Buffer("
           "quarvel::Verifier &verifier) {";
  code_ += "  return verifier.VerifyBuffer<{{CPP_NAME}}>({{ID_ARG}});";
  code_ += "}";
  code_ += "";
  if (!parser_.file_extension_.empty()) {
    code_.SetValue("FILE_EXTENSION", parser_.file_extension_);
    code_ += "inline const char *{{STRUCT_NAME}}Extension() { "
             "return \"{{FILE_EXTENSION}}\"; }";
    code_ += "";
  }
  code_ += "inline void Finish{{STRUCT_NAME}}Buffer(quarvel::QuarvelBuilder "
           "&qvb, quarvel::Offset<{{CPP_NAME}}> root) {";
  code_ += "  qvb.Finish(root{{FINISH_ID}});";
  code_ += "}";
  code_ += "";
}

}  // namespace cpp

bool GenerateCPP(const Parser &parser, const std::string &file_name,
                 GeneratedFiles *out, std::string *error) {
  cpp::CppGenerator generator(parser, file_name);
  return generator.GenerateFiles(out, error);
}

}  // namespace quarvel
