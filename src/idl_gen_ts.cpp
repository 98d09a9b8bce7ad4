// The TypeScript generator: one ES module, <schema>_generated.ts, per
// schema. It exports every enum of the schema as a TypeScript enum (64-bit
// ones as a constant object of bigints), and a class per struct and table
// with typed accessors, static builder functions and a verify function;
// structs also get an <Name>Args interface for building from plain objects.
// Generated code imports the runtime in ts/ as the package "quarvel-ts",
// and definitions of included schemas from their own generated modules.
// This file's external interface is GenerateTS.
// Tested by tests/ts_gen_test.cpp.

#include <algorithm>
#include <cassert>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "generators.h"
#include "name_escape.h"
#include "quarvel/code_generators.h"
#include "quarvel/idl.h"
#include "quarvel/util.h"

namespace quarvel {
namespace ts {

// Keep in sync with the "name" of ts/package.json.
const char kRuntimePackage[] = "quarvel-ts";

static std::string GeneratedFileName(const std::string &file_name) {
  return file_name + "_generated.ts";
}

// Names that generated code itself needs beside the language's words: the
// members every accessor class has, and the builtins it names.
static bool IsInternalName(const std::string &name) {
  static const std::set<std::string> names = {
      "bb", "bb_pos", "__init", "constructor", "prototype", "ArrayLike",
      "Int8Array", "Uint8Array", "Int16Array", "Uint16Array", "Int32Array",
      "Uint32Array", "BigInt64Array", "BigUint64Array", "Float32Array",
      "Float64Array", "NaN", "Infinity"};
  return names.count(name) != 0;
}

static std::string Escape(const std::string &name) {
  if (IsInternalName(name)) return name + "_";
  return EscapeName(name, NameLanguage::kTypeScript);
}

static std::string MaybeAdd(size_t n) {
  return n != 0 ? " + " + NumToString(n) : "";
}

// A line of text as it is: user text (comments) is no template.
static void Verbatim(CodeWriter &code, const std::string &text) {
  code.WriteVerbatim(text + "\n");
}

// The runtime's read/write suffix of a scalar type.
static std::string ScalarSuffix(BaseType t) {
  switch (t) {
    case BASE_TYPE_BOOL: return "Bool";
    case BASE_TYPE_BYTE: return "Int8";
    case BASE_TYPE_UTYPE:
    case BASE_TYPE_UBYTE: return "Uint8";
    case BASE_TYPE_SHORT: return "Int16";
    case BASE_TYPE_USHORT: return "Uint16";
    case BASE_TYPE_INT: return "Int32";
    case BASE_TYPE_UINT: return "Uint32";
    case BASE_TYPE_LONG: return "Int64";
    case BASE_TYPE_ULONG: return "Uint64";
    case BASE_TYPE_FLOAT: return "Float32";
    default: return "Float64";
  }
}

static bool Is64BitEnum(const EnumDef &enum_def) {
  return IsLong(enum_def.underlying_type.base_type);
}

// A floating-point constant as a TypeScript expression.
static std::string FloatLiteral(const std::string &constant) {
  if (constant == "nan" || constant == "-nan") return "NaN";
  if (constant == "inf" || constant == "+inf") return "Infinity";
  if (constant == "-inf") return "-Infinity";
  return constant;
}

// A 64-bit constant as a bigint literal; ulong keeps its unsigned bits.
static std::string BigIntLiteral(BaseType t, int64_t bits) {
  if (t == BASE_TYPE_ULONG) {
    return NumToString(static_cast<uint64_t>(bits)) + "n";
  }
  return NumToString(bits) + "n";
}

// The order in which quarvelc -b writes a table's fields: with
// sort_by_size the 8-byte values first, then 4, 2 and the rest, each size
// from the highest slot down; else from the highest slot down. createX
// follows it, so that it writes the bytes -b does. Keep in sync with
// RankJsonFields in idl_parser/json_data.cpp.
static std::vector<const FieldDef *> WritingOrder(const StructDef &struct_def) {
  static const size_t kPassOfSize[9] = {3, 3, 2, 3, 1, 3, 3, 3, 0};
  auto pass = [&](const FieldDef *f) -> size_t {
    return struct_def.sort_by_size ? kPassOfSize[SizeOf(f->value.type.base_type)]
                                   : 0;
  };
  std::vector<const FieldDef *> order;
  for (const auto *f : struct_def.fields.vec) {
    if (!f->deprecated) order.push_back(f);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](const FieldDef *a, const FieldDef *b) {
                     if (pass(a) != pass(b)) return pass(a) < pass(b);
                     return a->value.offset > b->value.offset;
                   });
  return order;
}

class TsGenerator : public BaseGenerator {
 public:
  TsGenerator(const Parser &parser, const std::string &file_name)
      : BaseGenerator(parser, file_name, "", ".") {}

  // Nothing of its own (all included, or nothing at all): no file, as with
  // the JavaScript generator.
  bool generate() override {
    if (IsEverythingGenerated()) return true;
    if (!CollectExports()) return false;
    CodeWriter body;
    for (const auto *enum_def : parser_.enums_.vec) {
      if (!enum_def->generated) GenEnum(*enum_def, body);
    }
    for (const auto *struct_def : parser_.structs_.vec) {
      if (!struct_def->generated) GenStructOrTable(*struct_def, body);
    }
    std::string text = TextOf(body);
    if (!body.ok()) return false;
    // Every definition ends with a blank line; the file ends with the last.
    while (text.size() > 1 && text.compare(text.size() - 2, 2, "\n\n") == 0) {
      text.pop_back();
    }
    AddFile(GeneratedFileName(file_name_), Header() + text);
    return true;
  }

 private:
  // Every exported name, checked for clashes: namespaces do not reach the
  // module's flat list of exports.
  bool CollectExports() {
    std::map<std::string, const Definition *> seen;
    auto add = [&](const std::string &name, const Definition &def) {
      auto it = seen.find(name);
      if (it == seen.end()) {
        seen[name] = &def;
        return true;
      }
      return Fail("definitions " + Qualified(*it->second) + " and " +
                  Qualified(def) + " would both be exported as " + name +
                  " from " + GeneratedFileName(file_name_));
    };
    for (const auto *e : parser_.enums_.vec) {
      if (!e->generated && !add(Escape(e->name), *e)) return false;
    }
    for (const auto *s : parser_.structs_.vec) {
      if (s->generated) continue;
      if (!add(Escape(s->name), *s)) return false;
      if (s->is_struct && !add(ArgsName(*s), *s)) return false;
    }
    exports_ = seen;
    return true;
  }

  static std::string Qualified(const Definition &def) {
    std::string ns = FullNamespace(".", *def.defined_namespace);
    return ns.empty() ? def.name : ns + "." + def.name;
  }

  static std::string ArgsName(const StructDef &s) {
    return Escape(s.name + "Args");
  }

  // The module an included definition lives in, as imported here.
  std::string ModuleAlias(const Definition &def) {
    std::string base = StripPath(StripExtension(def.file));
    std::string alias;
    for (char c : base + "_generated") {
      alias += IsIdentChar(c) ? c : '_';
    }
    if (alias[0] >= '0' && alias[0] <= '9') alias = "_" + alias;
    while (exports_.count(alias)) alias += "_";
    imports_[alias] = "./" + base + "_generated.js";
    return alias;
  }

  static bool IsIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_';
  }

  // A definition's name as written here: bare for this file's own,
  // qualified by its module for an included schema's.
  std::string Ref(const Definition &def) {
    if (!def.generated) return Escape(def.name);
    return ModuleAlias(def) + "." + Escape(def.name);
  }

  std::string ArgsRef(const StructDef &def) {
    if (!def.generated) return ArgsName(def);
    return ModuleAlias(def) + "." + ArgsName(def);
  }

  std::string Header() const {
    std::string text = "// ";
    text += QuarvelGeneratedWarning();
    if (uses_runtime_) {
      text += "import * as quarvel from '" + std::string(kRuntimePackage) + "';\n";
    }
    for (const auto &kv : imports_) {
      text += "import * as " + kv.first + " from '" + kv.second + "';\n";
    }
    if (uses_runtime_ || !imports_.empty()) text += "\n";
    return text;
  }

  // A TSDoc comment of the documentation lines; "*/" in them would end it.
  static void GenDoc(const std::vector<std::string> &dc, CodeWriter &code) {
    if (dc.empty()) return;
    Verbatim(code, "/**");
    for (const auto &line : dc) {
      std::string text = line;
      for (size_t at; (at = text.find("*/")) != std::string::npos;) {
        text.replace(at, 2, "*\\/");
      }
      Verbatim(code, " *" + text);
    }
    Verbatim(code, " */");
  }

  // ---- Types ----

  // The TypeScript type of a scalar value (enums by name).
  std::string ScalarType(const Type &type) {
    if (type.enum_def) return Ref(*type.enum_def);
    if (type.base_type == BASE_TYPE_BOOL) return "boolean";
    return IsLong(type.base_type) ? "bigint" : "number";
  }

  // A scalar read at position expression pos.
  std::string ReadScalar(const Type &type, const std::string &pos) {
    std::string read =
        "this.bb.read" + ScalarSuffix(type.base_type) + "(" + pos + ")";
    if (type.enum_def && !Is64BitEnum(*type.enum_def)) {
      read += " as " + Ref(*type.enum_def);
    }
    return read;
  }

  // The default of a scalar field as an expression of its type.
  std::string DefaultValue(const Value &value) {
    const Type &type = value.type;
    const BaseType t = type.base_type;
    if (t == BASE_TYPE_BOOL) return value.constant == "0" ? "false" : "true";
    if (IsFloat(t)) return FloatLiteral(value.constant);
    int64_t bits = IntegerConstantBits(type, value.constant);
    if (type.enum_def) {
      const EnumVal *ev = EnumValOfStored(*type.enum_def, bits);
      if (ev) return Ref(*type.enum_def) + "." + Escape(ev->name);
    }
    std::string literal =
        IsLong(t) ? BigIntLiteral(t, bits) : NumToString(bits);
    if (type.enum_def && !Is64BitEnum(*type.enum_def)) {
      return literal + " as " + Ref(*type.enum_def);
    }
    return literal;
  }

  // ---- Enums ----

  void GenEnum(const EnumDef &enum_def, CodeWriter &code) {
    GenDoc(enum_def.doc_comment, code);
    code.SetValue("ENUM", Escape(enum_def.name));
    bool wide = Is64BitEnum(enum_def);
    code += wide ? "export const {{ENUM}} = {" : "export enum {{ENUM}} {";
    {
      IndentScope indent(code);
      for (const auto *ev : enum_def.values.vec) {
        GenDoc(ev->doc_comment, code);
        code.SetValue("VALUE", Escape(ev->name));
        code.SetValue("NUM", wide ? BigIntLiteral(
                                        enum_def.underlying_type.base_type,
                                        ev->value)
                                  : NumToString(EnumValueInType(enum_def,
                                                                ev->value)));
        code += wide ? "{{VALUE}}: {{NUM}}," : "{{VALUE}} = {{NUM}},";
      }
    }
    if (wide) {
      // Values of a 64-bit enum are bigints, which TypeScript enums cannot
      // hold; bit flags combine into values that are not members.
      code += "} as const;";
      code += "export type {{ENUM}} = bigint;";
    } else {
      code += "}";
    }
    code += "";
  }

  // ---- Structs and tables ----

  void GenStructOrTable(const StructDef &struct_def, CodeWriter &code) {
    uses_runtime_ = true;
    code.SetValue("CLASS", Escape(struct_def.name));
    code.SetValue("NAME", struct_def.name);
    if (struct_def.is_struct) GenArgsInterface(struct_def, code);
    GenDoc(struct_def.doc_comment, code);
    code.SetValue("BASE", struct_def.is_struct ? "Struct" : "Table");
    // {{CLASS}}: the class name; {{BASE}}: the runtime's base class.
    code += "export class {{CLASS}} extends quarvel.{{BASE}} {";
    {
      IndentScope indent(code);
      if (struct_def.is_struct) {
        GenStructMembers(struct_def, code);
      } else {
        GenTableMembers(struct_def, code);
      }
    }
    code += "}";
    code += "";
  }

  // The fields of a struct as a plain object, for builders.
  void GenArgsInterface(const StructDef &struct_def, CodeWriter &code) {
    code.SetValue("ARGS", ArgsName(struct_def));
    code += "export interface {{ARGS}} {";
    {
      IndentScope indent(code);
      for (const auto *field : struct_def.fields.vec) {
        const Type &type = field->value.type;
        code.SetValue("FIELD", FieldName(*field));
        code.SetValue("TYPE", IsStruct(type) ? ArgsRef(*type.struct_def)
                                             : ScalarType(type));
        code += "{{FIELD}}: {{TYPE}};";
      }
    }
    code += "}";
    code += "";
  }

  static std::string FieldName(const FieldDef &field) {
    return Escape(MakeCamel(field.name, false));
  }

  // ---- Struct members ----

  void GenStructMembers(const StructDef &struct_def, CodeWriter &code) {
    for (const auto *field : struct_def.fields.vec) {
      if (field != struct_def.fields.vec.front()) code += "";
      GenStructGetter(*field, code);
      if (parser_.opts.gen_mutable && !IsStruct(field->value.type)) {
        GenStructMutator(*field, code);
      }
    }
    GenStructCreate(struct_def, code);
    GenStructPack(struct_def, code);
  }

  void GenStructGetter(const FieldDef &field, CodeWriter &code) {
    const Type &type = field.value.type;
    const std::string pos = "this.bb_pos" + MaybeAdd(field.value.offset);
    GenDoc(field.doc_comment, code);
    code.SetValue("FIELD", FieldName(field));
    if (IsStruct(type)) {
      code.SetValue("TYPE", Ref(*type.struct_def));
      code.SetValue("POS", pos);
      // {{FIELD}}: accessor; {{TYPE}}: the struct class; {{POS}}: its position.
      code += R"({{FIELD}}(obj?: {{TYPE}}): {{TYPE}} {
  return (obj || new {{TYPE}}()).__init({{POS}}, this.bb);
})";
      return;
    }
    code.SetValue("TYPE", ScalarType(type));
    code.SetValue("READ", ReadScalar(type, pos));
    code += "{{FIELD}}(): {{TYPE}} {";
    code += "  return {{READ}};";
    code += "}";
  }

  void GenStructMutator(const FieldDef &field, CodeWriter &code) {
    const Type &type = field.value.type;
    code.SetValue("MUTATE", "mutate" + MakeCamel(field.name, true));
    code.SetValue("TYPE", ScalarType(type));
    code.SetValue("WRITE", "write" + ScalarSuffix(type.base_type));
    code.SetValue("POS", "this.bb_pos" + MaybeAdd(field.value.offset));
    code += "";
    // {{MUTATE}}: method; {{TYPE}}: value type; {{WRITE}}: byte buffer
    // method; {{POS}}: the field's position.
    code += R"({{MUTATE}}(value: {{TYPE}}): boolean {
  this.bb.{{WRITE}}({{POS}}, value);
  return true;
})";
  }

  // The struct's scalars, depth first, as flat parameters.
  void StructParams(const StructDef &struct_def, const std::string &prefix,
                    std::string *params, std::string *names) {
    for (const auto *field : struct_def.fields.vec) {
      const Type &type = field->value.type;
      if (IsStruct(type)) {
        StructParams(*type.struct_def, prefix + field->name + "_", params,
                     names);
        continue;
      }
      std::string name = Escape(MakeCamel(prefix + field->name, false));
      *params += ", " + name + ": " + ScalarType(type);
      if (names) *names += ", " + name;
    }
  }

  // The struct's values from last to first, as the builder writes them.
  void StructBody(const StructDef &struct_def, const std::string &prefix,
                  CodeWriter &code) {
    code.SetValue("ALIGN", NumToString(struct_def.minalign));
    code.SetValue("SIZE", NumToString(struct_def.bytesize));
    code += "builder.prep({{ALIGN}}, {{SIZE}});";
    const auto &fields = struct_def.fields.vec;
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
      const FieldDef &field = **it;
      if (field.padding) {
        code.SetValue("PAD", NumToString(field.padding));
        code += "builder.pad({{PAD}});";
      }
      const Type &type = field.value.type;
      if (IsStruct(type)) {
        StructBody(*type.struct_def, prefix + field.name + "_", code);
        continue;
      }
      code.SetValue("WRITE", "write" + ScalarSuffix(type.base_type));
      code.SetValue("ARG", Escape(MakeCamel(prefix + field.name, false)));
      code += "builder.{{WRITE}}({{ARG}});";
    }
  }

  void GenStructCreate(const StructDef &struct_def, CodeWriter &code) {
    std::string params;
    StructParams(struct_def, "", &params, nullptr);
    code.SetValue("PARAMS", params);
    code += "";
    code += "static create{{NAME}}(builder: quarvel.Builder{{PARAMS}}): "
            "quarvel.Offset {";
    {
      IndentScope indent(code);
      StructBody(struct_def, "", code);
      code += "return builder.offset();";
    }
    code += "}";
  }

  // The struct's values read from a plain object, in the order of create.
  void PackArgs(const StructDef &struct_def, const std::string &path,
                std::string *args) {
    for (const auto *field : struct_def.fields.vec) {
      std::string member = path + "." + FieldName(*field);
      if (IsStruct(field->value.type)) {
        PackArgs(*field->value.type.struct_def, member, args);
      } else {
        *args += ", " + member;
      }
    }
  }

  void GenStructPack(const StructDef &struct_def, CodeWriter &code) {
    std::string args;
    PackArgs(struct_def, "value", &args);
    code.SetValue("ARGS", ArgsName(struct_def));
    code.SetValue("VALUES", args);
    code += "";
    // {{CLASS}}, {{NAME}}: class and schema name; {{ARGS}}: the interface;
    // {{VALUES}}: its members as arguments of create.
    code += R"(static pack(builder: quarvel.Builder, value: {{ARGS}}): quarvel.Offset {
  return {{CLASS}}.create{{NAME}}(builder{{VALUES}});
})";
  }

  // ---- Table members ----

  void GenTableMembers(const StructDef &struct_def, CodeWriter &code) {
    GenRootFunctions(struct_def, code);
    for (const auto *field : struct_def.fields.vec) {
      if (field->deprecated) continue;
      code.SetValue("FIELD", FieldName(*field));
      code.SetValue("SLOT", NumToString(field->value.offset));
      GenTableFieldAccessors(struct_def, *field, code);
    }
    GenVerify(struct_def, code);
    GenTableBuilders(struct_def, code);
  }

  void GenRootFunctions(const StructDef &struct_def, CodeWriter &code) {
    // {{CLASS}}: the class; {{NAME}}: the schema name.
    code += R"(static getRootAs{{NAME}}(bb: quarvel.ByteBuffer, obj?: {{CLASS}}): {{CLASS}} {
  return (obj || new {{CLASS}}()).__init(bb.__root(), bb);
})";
    if (parser_.root_struct_def_ != &struct_def) return;
    const std::string &ident = parser_.file_identifier_;
    code.SetValue("IDENT", ident.empty() ? "null" : "'" + ident + "'");
    if (!ident.empty()) {
      code += "";
      // {{IDENT}}: the file identifier, quoted.
      code += R"(static bufferHasIdentifier(bb: quarvel.ByteBuffer): boolean {
  return bb.hasIdentifier({{IDENT}});
})";
    }
    code += "";
    // {{CLASS}}: the class; {{NAME}}: the schema name; {{IDENT}}: the file
    // identifier, quoted, or null.
    code += R"(/**
 * Whether bytes hold a sound buffer of this root type (with its file
 * identifier, when the schema has one): reads of one never throw.
 */
static verify{{NAME}}Buffer(bytes: quarvel.ByteBuffer | Uint8Array, options?: quarvel.VerifierOptions): boolean {
  return new quarvel.Verifier(bytes, options).buffer({{IDENT}}, {{CLASS}}.verify);
})";
  }

  void GenTableFieldAccessors(const StructDef &struct_def,
                              const FieldDef &field, CodeWriter &code) {
    code += "";
    GenDoc(field.doc_comment, code);
    const Type &type = field.value.type;
    switch (type.base_type) {
      case BASE_TYPE_STRING: GenStringGetter(code); break;
      case BASE_TYPE_STRUCT: GenObjectGetter(type, code); break;
      case BASE_TYPE_UNION: GenUnionGetter(struct_def, field, code); break;
      case BASE_TYPE_VECTOR: GenVectorAccessors(struct_def, field, code); break;
      default: GenScalarGetter(field, code); break;
    }
    if (parser_.opts.gen_mutable && IsScalar(type.base_type)) {
      GenTableMutator(field, code);
    }
  }

  // {{FIELD}}: accessor name and {{SLOT}}: vtable offset in every getter.
  void GenScalarGetter(const FieldDef &field, CodeWriter &code) {
    const Type &type = field.value.type;
    code.SetValue("TYPE", ScalarType(type));
    code.SetValue("READ", ReadScalar(type, "this.bb_pos + o"));
    code.SetValue("DEFAULT", DefaultValue(field.value));
    code += R"({{FIELD}}(): {{TYPE}} {
  const o = this.bb.__offset(this.bb_pos, {{SLOT}});
  return o ? {{READ}} : {{DEFAULT}};
})";
  }

  void GenStringGetter(CodeWriter &code) {
    code += R"({{FIELD}}(): string | null {
  const o = this.bb.__offset(this.bb_pos, {{SLOT}});
  return o ? this.bb.__string(this.bb_pos + o) : null;
})";
  }

  void GenObjectGetter(const Type &type, CodeWriter &code) {
    code.SetValue("TYPE", Ref(*type.struct_def));
    code.SetValue("POS", IsStruct(type)
                             ? "this.bb_pos + o"
                             : "this.bb.__indirect(this.bb_pos + o)");
    // {{TYPE}}: the struct or table class; {{POS}}: the object's position.
    code += R"({{FIELD}}(obj?: {{TYPE}}): {{TYPE}} | null {
  const o = this.bb.__offset(this.bb_pos, {{SLOT}});
  return o ? (obj || new {{TYPE}}()).__init({{POS}}, this.bb) : null;
})";
  }

  // The member the type field names, or null when it is absent or unknown
  // (its offset is followed only then: the verifier checks no other).
  void GenUnionGetter(const StructDef &struct_def, const FieldDef &field,
                      CodeWriter &code) {
    const EnumDef &enum_def = *field.value.type.enum_def;
    std::string members;
    for (const auto *ev : enum_def.values.vec) {
      if (!ev->union_type) continue;
      members += Ref(*ev->union_type) + " | ";
    }
    code.SetValue("TYPE", members + "null");
    code.SetValue("TYPE_FIELD", FieldName(*TypeField(struct_def, field)));
    code += R"({{FIELD}}(): {{TYPE}} {
  const o = this.bb.__offset(this.bb_pos, {{SLOT}});
  if (o === 0) return null;
  switch (this.{{TYPE_FIELD}}()) {)";
    {
      IndentScope indent(code);
      for (const auto *ev : enum_def.values.vec) {
        if (!ev->union_type) continue;
        code.SetValue("VALUE", Ref(enum_def) + "." + Escape(ev->name));
        code.SetValue("MEMBER", Ref(*ev->union_type));
        code += "  case {{VALUE}}: return new {{MEMBER}}().__init("
                "this.bb.__indirect(this.bb_pos + o), this.bb);";
      }
    }
    code += "    default: return null;";
    code += "  }";
    code += "}";
  }

  // A union's hidden type field, declared right before its value.
  static const FieldDef *TypeField(const StructDef &struct_def,
                                   const FieldDef &field) {
    const FieldDef *type_field =
        struct_def.fields.Lookup(field.name + "_type");
    assert(type_field);
    return type_field;
  }

  void GenVectorAccessors(const StructDef &struct_def, const FieldDef &field,
                          CodeWriter &code) {
    const Type elem = field.value.type.VectorType();
    code.SetValue("ELEMENT", NumToString(InlineSize(elem)));
    GenVectorElementGetter(elem, code);
    code += "";
    code += R"({{FIELD}}Length(): number {
  return this.bb.__vectorLength(this.bb_pos, {{SLOT}});
})";
    if (IsScalar(elem.base_type) && elem.base_type != BASE_TYPE_BOOL) {
      code.SetValue("ARRAY", TypedArray(elem.base_type));
      code += "";
      // {{ARRAY}}: the typed-array class of the elements.
      code += R"({{FIELD}}Array(): {{ARRAY}} | null {
  return this.bb.__typedArray(this.bb_pos, {{SLOT}}, {{ARRAY}});
})";
    }
    if (const StructDef *nested = NestedRoot(struct_def, field)) {
      code.SetValue("ROOT", Ref(*nested));
      code.SetValue("ROOT_NAME", nested->name);
      code += "";
      // {{ROOT}}: the nested buffer's root class; {{ROOT_NAME}}: its name.
      code += R"({{FIELD}}NestedRoot(): {{ROOT}} | null {
  const bytes = this.bb.__vectorBytes(this.bb_pos, {{SLOT}}, 1);
  return bytes ? {{ROOT}}.getRootAs{{ROOT_NAME}}(new quarvel.ByteBuffer(bytes)) : null;
})";
    }
  }

  // {{SLOT}}: the vtable offset; {{ELEMENT}}: the element's inline size.
  void GenVectorElementGetter(const Type &elem, CodeWriter &code) {
    const std::string at = "this.bb.__element(this.bb_pos, " +
                           code.GetValue("SLOT") + ", index, " +
                           code.GetValue("ELEMENT") + ")";
    if (elem.base_type == BASE_TYPE_STRUCT) {
      code.SetValue("TYPE", Ref(*elem.struct_def));
      code.SetValue("POS", IsStruct(elem) ? at : "this.bb.__indirect(" + at + ")");
      code += R"({{FIELD}}(index: number, obj?: {{TYPE}}): {{TYPE}} {
  return (obj || new {{TYPE}}()).__init({{POS}}, this.bb);
})";
      return;
    }
    bool is_string = elem.base_type == BASE_TYPE_STRING;
    code.SetValue("TYPE", is_string ? "string" : ScalarType(elem));
    code.SetValue("READ", is_string ? "this.bb.__string(" + at + ")"
                                    : ReadScalar(elem, at));
    code += R"({{FIELD}}(index: number): {{TYPE}} {
  return {{READ}};
})";
  }

  static std::string TypedArray(BaseType t) {
    switch (t) {
      case BASE_TYPE_LONG: return "BigInt64Array";
      case BASE_TYPE_ULONG: return "BigUint64Array";
      default: return ScalarSuffix(t) + "Array";
    }
  }

  // The table a nested_quarvel attribute names, resolved from the namespace
  // of the field's table outward, as the parser resolved it.
  const StructDef *NestedRoot(const StructDef &owner,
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

  void GenTableMutator(const FieldDef &field, CodeWriter &code) {
    const Type &type = field.value.type;
    code.SetValue("MUTATE", "mutate" + MakeCamel(field.name, true));
    code.SetValue("TYPE", ScalarType(type));
    code.SetValue("WRITE", "write" + ScalarSuffix(type.base_type));
    code += "";
    // {{MUTATE}}: method; {{TYPE}}: value type; {{WRITE}}: byte buffer
    // method; {{SLOT}}: vtable offset.
    code += R"(/** Writes value in place; false when the field is absent. */
{{MUTATE}}(value: {{TYPE}}): boolean {
  const o = this.bb.__offset(this.bb_pos, {{SLOT}});
  if (o === 0) return false;
  this.bb.{{WRITE}}(this.bb_pos + o, value);
  return true;
})";
  }

  // ---- Verification ----

  void GenVerify(const StructDef &struct_def, CodeWriter &code) {
    code += "";
    code += "static verify(v: quarvel.Verifier, pos: number): boolean {";
    code += "  return v.tableStart(pos) &&";
    {
      IndentScope indent(code);
      code.Indent();
      for (const auto *field : struct_def.fields.vec) {
        if (!field->deprecated) GenVerifyField(struct_def, *field, code);
      }
      code += "v.endTable();";
      code.Outdent();
    }
    code += "}";
  }

  void GenVerifyField(const StructDef &struct_def, const FieldDef &field,
                      CodeWriter &code) {
    code.SetValue("SLOT", NumToString(field.value.offset));
    if (field.required) code += "v.required(pos, {{SLOT}}) &&";
    const Type &type = field.value.type;
    switch (type.base_type) {
      case BASE_TYPE_STRING: code += "v.string(pos, {{SLOT}}) &&"; break;
      case BASE_TYPE_STRUCT:
        if (IsStruct(type)) {
          code.SetValue("SIZE", NumToString(type.struct_def->bytesize));
          code += "v.scalar(pos, {{SLOT}}, {{SIZE}}) &&";
        } else {
          code.SetValue("TYPE", Ref(*type.struct_def));
          code += "v.table(pos, {{SLOT}}, {{TYPE}}.verify) &&";
        }
        break;
      case BASE_TYPE_UNION: GenVerifyUnion(struct_def, field, code); break;
      case BASE_TYPE_VECTOR: GenVerifyVector(struct_def, field, code); break;
      default:
        code.SetValue("SIZE", NumToString(SizeOf(type.base_type)));
        code += "v.scalar(pos, {{SLOT}}, {{SIZE}}) &&";
        break;
    }
  }

  void GenVerifyVector(const StructDef &struct_def, const FieldDef &field,
                       CodeWriter &code) {
    const Type elem = field.value.type.VectorType();
    if (elem.base_type == BASE_TYPE_STRING) {
      code += "v.vectorOfStrings(pos, {{SLOT}}) &&";
    } else if (elem.base_type == BASE_TYPE_STRUCT && !IsStruct(elem)) {
      code.SetValue("TYPE", Ref(*elem.struct_def));
      code += "v.vectorOfTables(pos, {{SLOT}}, {{TYPE}}.verify) &&";
    } else {
      code.SetValue("SIZE", NumToString(InlineSize(elem)));
      code += "v.vector(pos, {{SLOT}}, {{SIZE}}) &&";
    }
    if (const StructDef *nested = NestedRoot(struct_def, field)) {
      code.SetValue("TYPE", Ref(*nested));
      code += "v.nested(pos, {{SLOT}}, {{TYPE}}.verify) &&";
    }
  }

  // Unknown member types fail: their tables could not be checked.
  void GenVerifyUnion(const StructDef &struct_def, const FieldDef &field,
                      CodeWriter &code) {
    code.SetValue("TYPE_SLOT",
                  NumToString(TypeField(struct_def, field)->value.offset));
    code += "v.union(pos, {{TYPE_SLOT}}, {{SLOT}}, (v: quarvel.Verifier, "
            "type: number, at: number): boolean => {";
    {
      IndentScope indent(code);
      code += "switch (type) {";
      const EnumDef &enum_def = *field.value.type.enum_def;
      for (const auto *ev : enum_def.values.vec) {
        if (!ev->union_type) continue;
        code.SetValue("VALUE", Ref(enum_def) + "." + Escape(ev->name));
        code.SetValue("MEMBER", Ref(*ev->union_type));
        code += "  case {{VALUE}}: return {{MEMBER}}.verify(v, at);";
      }
      code += "  default: return false;";
      code += "}";
    }
    code += "}) &&";
  }

  // ---- Builders ----

  void GenTableBuilders(const StructDef &struct_def, CodeWriter &code) {
    code.SetValue("NUMFIELDS", NumToString(struct_def.fields.vec.size()));
    code += "";
    // {{NAME}}: the schema name; {{NUMFIELDS}}: slots, deprecated included.
    code += R"(static start{{NAME}}(builder: quarvel.Builder): void {
  builder.startObject({{NUMFIELDS}});
})";
    const auto &fields = struct_def.fields.vec;
    for (size_t i = 0; i < fields.size(); i++) {
      if (fields[i]->deprecated) continue;
      GenAddField(*fields[i], i, code);
      if (fields[i]->value.type.base_type == BASE_TYPE_VECTOR) {
        GenVectorBuilders(*fields[i], code);
      }
    }
    GenEndTable(struct_def, code);
    if (parser_.root_struct_def_ == &struct_def) GenFinish(code);
    GenCreateTable(struct_def, code);
  }

  static std::string AddParam(const FieldDef &field) {
    bool scalar = IsScalar(field.value.type.base_type);
    return Escape(MakeCamel(field.name, false) + (scalar ? "" : "Offset"));
  }

  // A struct is passed to createX as its values, not as an offset.
  static std::string CreateParam(const FieldDef &field) {
    return IsStruct(field.value.type) ? FieldName(field) : AddParam(field);
  }

  void GenAddField(const FieldDef &field, size_t index, CodeWriter &code) {
    const Type &type = field.value.type;
    bool scalar = IsScalar(type.base_type);
    code.SetValue("ADD", "add" + MakeCamel(field.name, true));
    code.SetValue("PARAM", AddParam(field));
    code.SetValue("TYPE", scalar ? ScalarType(type) : "quarvel.Offset");
    code.SetValue("INDEX", NumToString(index));
    code.SetValue("METHOD", scalar ? "addField" + ScalarSuffix(type.base_type)
                            : IsStruct(type) ? "addFieldStruct"
                                             : "addFieldOffset");
    code.SetValue("DEFAULT", scalar ? ", " + DefaultValue(field.value) : "");
    code += "";
    // {{ADD}}: method; {{PARAM}}, {{TYPE}}: the value; {{METHOD}}: the
    // builder's; {{INDEX}}: the field's number; {{DEFAULT}}: its default.
    if (field.key && scalar) {
      // A key is written even when it equals its default, as every writer
      // does.
      code.SetValue("WRITE", "add" + ScalarSuffix(type.base_type));
      code += R"(static {{ADD}}(builder: quarvel.Builder, {{PARAM}}: {{TYPE}}): void {
  builder.{{WRITE}}({{PARAM}});
  builder.slot({{INDEX}});
})";
      return;
    }
    code += R"(static {{ADD}}(builder: quarvel.Builder, {{PARAM}}: {{TYPE}}): void {
  builder.{{METHOD}}({{INDEX}}, {{PARAM}}{{DEFAULT}});
})";
  }

  void GenVectorBuilders(const FieldDef &field, CodeWriter &code) {
    const Type elem = field.value.type.VectorType();
    code.SetValue("VECTOR", MakeCamel(field.name, true) + "Vector");
    code.SetValue("ELEMENT", NumToString(InlineSize(elem)));
    code.SetValue("ALIGN", NumToString(InlineAlignment(elem)));
    code += "";
    GenCreateVector(elem, code);
    code += "";
    // {{VECTOR}}: the vector's method suffix; {{ELEMENT}}, {{ALIGN}}: element
    // size and alignment.
    code += R"(static start{{VECTOR}}(builder: quarvel.Builder, numElems: number): void {
  builder.startVector({{ELEMENT}}, numElems, {{ALIGN}});
})";
  }

  void GenCreateVector(const Type &elem, CodeWriter &code) {
    if (IsStruct(elem)) {
      code.SetValue("TYPE", ArgsRef(*elem.struct_def));
      code.SetValue("ADD", Ref(*elem.struct_def) + ".pack(builder, data[i])");
    } else if (IsScalar(elem.base_type)) {
      code.SetValue("TYPE", ScalarType(elem));
      code.SetValue("ADD", "builder.add" + ScalarSuffix(elem.base_type) + "(data[i])");
    } else {
      code.SetValue("TYPE", "quarvel.Offset");
      code.SetValue("ADD", "builder.addOffset(data[i])");
    }
    // {{TYPE}}: the element type; {{ADD}}: writes element i.
    code += R"(static create{{VECTOR}}(builder: quarvel.Builder, data: ArrayLike<{{TYPE}}>): quarvel.Offset {
  builder.startVector({{ELEMENT}}, data.length, {{ALIGN}});
  for (let i = data.length - 1; i >= 0; i--) {
    {{ADD}};
  }
  return builder.endVector();
})";
  }

  void GenEndTable(const StructDef &struct_def, CodeWriter &code) {
    code += "";
    code += "static end{{NAME}}(builder: quarvel.Builder): quarvel.Offset {";
    code += "  const offset = builder.endObject();";
    for (const auto *field : struct_def.fields.vec) {
      if (field->deprecated || !field->required) continue;
      code.SetValue("SLOT", NumToString(field->value.offset));
      code.SetValue("FIELD_NAME", field->name);
      code += "  builder.requiredField(offset, {{SLOT}}); // {{FIELD_NAME}}";
    }
    code += "  return offset;";
    code += "}";
  }

  void GenFinish(CodeWriter &code) {
    const std::string &ident = parser_.file_identifier_;
    code.SetValue("IDENT", ident.empty() ? "" : ", '" + ident + "'");
    code += "";
    // {{NAME}}: the schema name; {{IDENT}}: the identifier argument.
    code += R"(static finish{{NAME}}Buffer(builder: quarvel.Builder, offset: quarvel.Offset): void {
  builder.finish(offset{{IDENT}});
})";
  }

  // The whole table in one call, its fields written in the order quarvelc
  // -b writes them; a struct is given as a plain object, or null.
  void GenCreateTable(const StructDef &struct_def, CodeWriter &code) {
    std::string params;
    for (const auto *field : struct_def.fields.vec) {
      if (field->deprecated) continue;
      const Type &type = field->value.type;
      std::string param_type =
          IsStruct(type) ? ArgsRef(*type.struct_def) + " | null"
          : IsScalar(type.base_type) ? ScalarType(type) : "quarvel.Offset";
      params += ", " + CreateParam(*field) + ": " + param_type;
    }
    code.SetValue("PARAMS", params);
    code += "";
    code += "static create{{NAME}}(builder: quarvel.Builder{{PARAMS}}): "
            "quarvel.Offset {";
    code += "  {{CLASS}}.start{{NAME}}(builder);";
    for (const auto *field : WritingOrder(struct_def)) {
      code.SetValue("ADD", "add" + MakeCamel(field->name, true));
      code.SetValue("PARAM", CreateParam(*field));
      if (IsStruct(field->value.type)) {
        code.SetValue("STRUCT", Ref(*field->value.type.struct_def));
        code += "  if ({{PARAM}} !== null) {{CLASS}}.{{ADD}}(builder, "
                "{{STRUCT}}.pack(builder, {{PARAM}}));";
      } else {
        code += "  {{CLASS}}.{{ADD}}(builder, {{PARAM}});";
      }
    }
    code += "  return {{CLASS}}.end{{NAME}}(builder);";
    code += "}";
  }

  std::map<std::string, const Definition *> exports_;
  std::map<std::string, std::string> imports_;  // alias -> module path
  bool uses_runtime_ = false;
};

}  // namespace ts

bool GenerateTS(const Parser &parser, const std::string &file_name,
                GeneratedFiles *out, std::string *error) {
  ts::TsGenerator generator(parser, file_name);
  return generator.GenerateFiles(out, error);
}

}  // namespace quarvel
