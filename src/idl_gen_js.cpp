// The JavaScript generator: one <schema>_generated.js file per schema, holding
// namespace objects, every enum, and an accessor object with static builder
// functions for every struct and table, followed by an exports block for
// Node.js. This file's external interface is GenerateJS.
// Tested by tests/js_gen_test.cpp.

#include <set>
#include <string>

#include "quarvel/code_generators.h"
#include "quarvel/idl.h"
#include "quarvel/util.h"
#include "generators.h"
#include "name_escape.h"

namespace quarvel {
namespace js {

static std::string GeneratedFileName(const std::string &file_name) {
  return file_name + "_generated.js";
}

// Appends text as it is: user text (comments, names) never goes through
// template substitution.
static void Verbatim(CodeWriter &code, const std::string &text) {
  // The newline is added here, so callers pass single lines without one. GenDocComment sends its
  // whole output this way, which keeps a "{{" in a schema's documentation from being read as a
  // template key.
  code.WriteVerbatim(text + "\n");
}

// Turns a byte offset into generated source and drops a zero: 4 gives " + 4", 0 gives nothing, so
// a struct's first field is read at plain "this.bb_pos".
static std::string MaybeAdd(size_t n) {
  return n != 0 ? " + " + NumToString(n) : "";
}

// The same idea for an element size: 4 gives " * 4", while 1 gives nothing, since an index into
// one-byte elements is already a byte offset.
static std::string MaybeScale(size_t n) {
  return n != 1 ? " * " + NumToString(n) : "";
}

// Walks the parsed schema and writes JavaScript through CodeWriter templates. The methods share
// state through the template values: GenStruct sets N and NAME, GenFieldFunctions sets M and SLOT,
// and the methods they call rely on these. A value stays until it is set again, so a method that
// reuses a key such as FIELD or SLOT must run after its last reader or set it afresh.
class JsGenerator : public BaseGenerator {
 public:
  JsGenerator(const Parser &parser, const std::string &file_name)
      : BaseGenerator(parser, file_name, "", ".") {}

  std::string EscapedName(const std::string &name) const override {
    return EscapeName(name, NameLanguage::kJs);
  }
  // Also tells the escaper whether the definition lies outside any namespace. In that case GenEnum
  // and GenConstructor emit the name as a bare global identifier instead of a property of a
  // namespace object.
  std::string EscapedDefinitionName(const Definition &def) const override {
    return EscapeDefinitionName(
        def.name, def.defined_namespace->components.empty(), NameLanguage::kJs);
  }

  // Collects enums, structs and exports in separate writers and joins them at the end, so the
  // order of the calls need not match the order of the output: banner, namespaces, enums, structs,
  // exports.
  bool generate() override {
    // With nothing left to generate this still counts as success, but no file is added.
    if (IsEverythingGenerated()) return true;
    CodeWriter enum_code, struct_code, exports, code;
    generateEnums(enum_code, exports);
    generateStructs(struct_code, exports);
    code.SetValue("BANNER", QuarvelGeneratedWarning());
    code.Write("// {{BANNER}}");
    // Has to run before the exports text is read below, because it adds the top-level namespaces
    // to it. Its own output goes into code, ahead of enums and structs, as their definitions are
    // assigned to properties of these objects and would fail if the objects did not exist yet.
    GenNamespaces(code, exports);
    std::string text =
        TextOf(code) + TextOf(enum_code) + TextOf(struct_code);
    // The heading is written together with the export lines or not at all, so a schema without
    // exports, or the no_js_exports option, leaves no empty block behind.
    if (!TextOf(exports).empty() && !parser_.opts.no_js_exports) {
      text += "// Exports for Node.js and RequireJS\n" + TextOf(exports);
    }
    AddFile(GeneratedFileName(file_name_), text);
    return true;
  }

 private:
  void generateEnums(CodeWriter &enum_code, CodeWriter &exports) {
    for (auto it = parser_.enums_.vec.begin(); it != parser_.enums_.vec.end();
         ++it) {
      GenEnum(**it, enum_code, exports);
    }
  }

  void generateStructs(CodeWriter &struct_code, CodeWriter &exports) {
    for (auto it = parser_.structs_.vec.begin();
         it != parser_.structs_.vec.end(); ++it) {
      GenStruct(parser_, **it, struct_code, exports);
    }
  }

  // Takes a name without dots, since the output declares it as a property of "this" and reads it
  // as a variable. NAME is set on the exports writer, so the NAME that GenStruct put on the code
  // writer stays in place when GenConstructor calls this.
  static void GenExport(const std::string &name, CodeWriter &exports) {
    exports.SetValue("NAME", name);
    exports += "this.{{NAME}} = {{NAME}};";
  }

  // Every prefix of every namespace, sorted, so parents precede children.
  void GenNamespaces(CodeWriter &code, CodeWriter &exports) {
    std::set<std::string> names;
    for (auto it = parser_.namespaces_.begin(); it != parser_.namespaces_.end();
         ++it) {
      std::string name;
      for (auto c = (*it)->components.begin(); c != (*it)->components.end();
           ++c) {
        // Builds the dotted path one component at a time and records each stage: components A and
        // B add "A" and "A.B". A second namespace A.C adds "A" again, which the set drops, so each
        // object is declared once.
        name += (name.empty() ? "" : ".") + EscapedName(*c);
        names.insert(name);
      }
    }
    for (auto it = names.begin(); it != names.end(); ++it) {
      GenDocComment(code, "@const\n@namespace");
      // A name without a dot is a variable and needs a declaration and an export. A dotted one is
      // a property of an object declared earlier in this loop, and it is reachable through its
      // exported parent.
      if (it->find('.') == std::string::npos) {
        code.Write("var ");
        GenExport(*it, exports);
      }
      code.SetValue("NAME", *it);
      // The "|| {}" keeps an object that already exists, so several generated scripts loaded into
      // one global scope can add to the same namespace without wiping each other's definitions.
      code += "{{NAME}} = {{NAME}} || {};";
      code += "";
    }
  }

  // A JSDoc comment of the documentation lines dc, then the extra lines (one
  // per newline-separated piece). indent, when given, starts each line but
  // the extra pieces after the first.
  void GenDocComment(const std::vector<std::string> &dc, CodeWriter &code,
                     const std::string &extra_lines,
                     const char *indent = nullptr) {
    // With neither documentation nor extra lines, no comment is written, not even an empty pair of
    // markers.
    if (dc.empty() && extra_lines.empty()) return;
    std::string prefix = indent ? indent : "";
    Verbatim(code, prefix + "/**");
    for (auto it = dc.begin(); it != dc.end(); ++it) {
      // No space is put after the asterisk here, unlike for the extra lines below, so a
      // documentation line is shown with whatever leading space it carries.
      Verbatim(code, prefix + " *" + *it);
    }
    if (!extra_lines.empty()) {
      // A bare asterisk line separates the schema's documentation from the JSDoc tags; without
      // documentation there is nothing to separate.
      if (!dc.empty()) Verbatim(code, prefix + " *");
      std::string first = prefix;
      for (size_t start = 0;;) {
        size_t end = extra_lines.find('\n', start);
        // For the last piece end is npos, and end - start is then a very large count, which substr
        // cuts to the rest of the string. The check that leaves the loop must therefore come after
        // this line, and before end + 1 is used.
        Verbatim(code, first + " * " + extra_lines.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
        first.clear();
      }
    }
    Verbatim(code, prefix + " */");
  }

  // For generated functions that have no schema documentation of their own, such as builders and
  // mutators; the text consists of tags alone.
  void GenDocComment(CodeWriter &code, const std::string &extra_lines) {
    GenDocComment(std::vector<std::string>(), code, extra_lines);
  }

  // The read/write suffix of the runtime's byte buffer.
  static std::string GenType(const Type &type) {
    // The names serve two purposes: GenGetter and GenMutator put them after "read" or "write", and
    // GenVectorAccessors adds "Array" to form a typed-array class, as in "Uint16Array". A new
    // spelling must suit both uses. A vector answers for its element type, and bool shares the
    // signed byte form.
    switch (type.base_type) {
      case BASE_TYPE_BOOL:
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
      case BASE_TYPE_DOUBLE: return "Float64";
      case BASE_TYPE_STRING: return "String";
      case BASE_TYPE_VECTOR: return GenType(type.VectorType());
      case BASE_TYPE_STRUCT: return type.struct_def->name;
      default: return "Table";
    }
  }

  // The JSDoc type name; input selects the builder-side form.
  std::string GenTypeName(const Type &type, bool input) const {
    // Reading yields the value itself: a string, raw bytes, or an accessor object. On the builder
    // side strings, tables and structs are passed as offsets instead, so with input set these
    // types fall through to "quarvel.Offset" below.
    if (!input) {
      if (type.base_type == BASE_TYPE_STRING) return "string|Uint8Array";
      if (type.base_type == BASE_TYPE_STRUCT) {
        return WrapInNameSpace(*type.struct_def);
      }
    }
    switch (type.base_type) {
      case BASE_TYPE_BOOL: return "boolean";
      // Placed ahead of the enum test, so a 64-bit field is documented as a Long even when its
      // type is an enum.
      case BASE_TYPE_LONG:
      case BASE_TYPE_ULONG: return "quarvel.Long";
      default:
        if (IsScalar(type.base_type)) {
          return type.enum_def ? WrapInNameSpace(*type.enum_def) : "number";
        }
        return "quarvel.Offset";
    }
  }

  // The arguments must arrive with their parentheses, since they are appended as they are. A
  // ushort with "(this.bb_pos + offset)" becomes "this.bb.readUint16(this.bb_pos + offset)". A
  // vector type gives the getter of its element.
  std::string GenGetter(const Type &type, const std::string &arguments) const {
    switch (type.base_type) {
      case BASE_TYPE_STRING: return "this.bb.__string" + arguments;
      case BASE_TYPE_STRUCT: return "this.bb.__struct" + arguments;
      case BASE_TYPE_UNION: return "this.bb.__union" + arguments;
      case BASE_TYPE_VECTOR: return GenGetter(type.VectorType(), arguments);
      default: {
        std::string getter =
            "this.bb.read" + MakeCamel(GenType(type), true) + arguments;
        // Bools are stored as a byte, so the number read is turned into a real JavaScript boolean.
        if (type.base_type == BASE_TYPE_BOOL) getter = "!!" + getter;
        if (type.enum_def) {
          // A JSDoc type cast applies to a parenthesized expression, hence the extra parentheses
          // around the getter.
          getter = "/** @type {" + WrapInNameSpace(*type.enum_def) + "} */ (" +
                   getter + ")";
        }
        return getter;
      }
    }
  }

  // Unsigned values are written through their signed counterparts.
  static std::string GenWriteMethod(const Type &type) {
    // Works on a copy because the type passed in is const. The mapping keeps the width: uint
    // becomes int and yields "Int32", so the builder call is addInt32 or writeInt32.
    Type written = type;
    switch (type.base_type) {
      case BASE_TYPE_UTYPE:
      case BASE_TYPE_UBYTE: written.base_type = BASE_TYPE_BYTE; break;
      case BASE_TYPE_USHORT: written.base_type = BASE_TYPE_SHORT; break;
      case BASE_TYPE_UINT: written.base_type = BASE_TYPE_INT; break;
      case BASE_TYPE_ULONG: written.base_type = BASE_TYPE_LONG; break;
      default: break;
    }
    if (IsScalar(written.base_type)) return MakeCamel(GenType(written), true);
    // Fixed-size structs have their own builder method; the remaining non-scalar types are stored
    // as references and use the offset one.
    return IsStruct(type) ? "Struct" : "Offset";
  }

  // Returns a JavaScript expression, not a value. The context is the object that can create Longs
  // at the place of use: "this.bb" inside a getter, "builder" inside an add function.
  std::string GenDefaultValue(const Value &value,
                              const std::string &context) const {
    const EnumDef *enum_def = value.type.enum_def;
    // Enum constants are plain numbers, but 64-bit fields hold Longs.
    if (enum_def && !IsLong(value.type.base_type)) {
      auto ev = EnumValOfStored(
          *enum_def, IntegerConstantBits(value.type, value.constant));
      // If no enum value matches the stored default, control falls through to the switch and the
      // plain constant is written instead of a symbolic name.
      if (ev) return WrapInNameSpace(*enum_def) + "." + EscapedName(ev->name);
    }
    switch (value.type.base_type) {
      case BASE_TYPE_BOOL: return value.constant == "0" ? "false" : "true";
      case BASE_TYPE_STRING: return "null";
      case BASE_TYPE_LONG:
      case BASE_TYPE_ULONG: return GenLongDefault(value, context);
      default: return value.constant;
    }
  }

  // A ulong default above the signed range keeps its bits: it is read as
  // unsigned, where a signed conversion would saturate.
  static std::string GenLongDefault(const Value &value,
                                    const std::string &context) {
    const char *text = value.constant.c_str();
    uint64_t bits = value.type.base_type == BASE_TYPE_ULONG
                        ? StringToUInt(text)
                        : static_cast<uint64_t>(StringToInt(text));
    // Splits the 64 bits into two signed 32-bit halves, low half first. For 4294967296 this gives
    // createLong(0, 1), for 4294967295 createLong(-1, 0), and for the largest ulong createLong(-1,
    // -1). The casts go through uint32_t so that each half keeps exactly its own 32 bits.
    return context + ".createLong(" +
           NumToString(static_cast<int32_t>(static_cast<uint32_t>(bits))) +
           ", " +
           NumToString(static_cast<int32_t>(static_cast<uint32_t>(bits >> 32))) +
           ")";
  }

  void GenEnum(const EnumDef &enum_def, CodeWriter &code,
               CodeWriter &exports) {
    // Definitions already marked as generated are skipped, including their export line.
    if (enum_def.generated) return;
    GenDocComment(enum_def.doc_comment, code, "@enum");
    // Without a namespace the enum is a global variable, so it needs a declaration and its own
    // export. Otherwise it is assigned to a property of a namespace object, which is exported
    // through its top-level parent.
    if (enum_def.defined_namespace->components.empty()) {
      code.Write("var ");
      GenExport(EscapedDefinitionName(enum_def), exports);
    }
    code.SetValue("ENUM", WrapInNameSpace(enum_def));
    code += "{{ENUM}} = {";
    const auto &vals = enum_def.values.vec;
    for (auto it = vals.begin(); it != vals.end(); ++it) {
      if (!(*it)->doc_comment.empty()) {
        // A documented value is set off by a blank line, except directly after the opening brace.
        if (it != vals.begin()) code += "";
        GenDocComment((*it)->doc_comment, code, "", "  ");
      }
      code.SetValue("VALUE", EscapedName((*it)->name));
      code.SetValue("NUM",
                    NumToString(EnumValueInType(enum_def, (*it)->value)));
      // The last value gets no comma, so the object literal has no trailing one.
      code.SetValue("SEP", it + 1 != vals.end() ? "," : "");
      code += "  {{VALUE}}: {{NUM}}{{SEP}}";
    }
    code += "};";
    code += "";
  }

  // Emits the parts of one type in a fixed order: constructor, __init, root functions for tables,
  // field accessors, then builder functions.
  void GenStruct(const Parser &parser, const StructDef &struct_def,
                 CodeWriter &code, CodeWriter &exports) {
    if (struct_def.generated) return;
    // The writer is shared by all types of the schema, so both names must be set before anything
    // else is written; otherwise the templates below would still carry those of the previous type.
    code.SetValue("N", WrapInNameSpace(struct_def));
    code.SetValue("NAME", EscapedDefinitionName(struct_def));
    GenConstructor(struct_def, code, exports);
    GenInit(code);
    if (!struct_def.is_struct) GenRootFunctions(parser, struct_def, code);
    for (auto it = struct_def.fields.vec.begin();
         it != struct_def.fields.vec.end(); ++it) {
      // A deprecated field loses its accessors, but it still counts as a slot in GenTableBuilders,
      // so the numbers of the other fields do not move.
      if (!(*it)->deprecated) GenFieldFunctions(struct_def, **it, code);
    }
    if (struct_def.is_struct) {
      GenStructFactory(struct_def, code);
    } else {
      GenTableBuilders(parser, struct_def, code);
    }
  }

  void GenConstructor(const StructDef &struct_def, CodeWriter &code,
                      CodeWriter &exports) {
    GenDocComment(struct_def.doc_comment, code, "@constructor");
    // A global type becomes a function declaration, which ends in a plain brace. A namespaced type
    // is a function expression assigned to a property, which is a statement and ends in a
    // semicolon.
    bool statement = struct_def.defined_namespace->components.empty();
    if (statement) GenExport(EscapedDefinitionName(struct_def), exports);
    code.SetValue("HEAD", statement ? "function " + code.GetValue("N")
                                    : code.GetValue("N") + " = function");
    code.SetValue("END", statement ? "}" : "};");
    // {{HEAD}}: "function N" or "N = function"; {{END}}: the closing brace.
    code += R"({{HEAD}}() {
  /**
   * @type {quarvel.ByteBuffer}
   */
  this.bb = null;

  /**
   * @type {number}
   */
  this.bb_pos = 0;
{{END}}
)";
  }

  // The generated __init returns the object itself. The root function and the struct and vector
  // getters depend on that, as they return the result of "(obj || new T).__init(...)", which lets
  // a caller pass an old object to be reused instead of allocating one.
  void GenInit(CodeWriter &code) {
    GenDocComment(code, "@param {number} i\n@param {quarvel.ByteBuffer} bb\n"
                        "@returns {" + code.GetValue("N") + "}");
    // {{N}}: the qualified type name.
    code += R"({{N}}.prototype.__init = function(i, bb) {
  this.bb_pos = i;
  this.bb = bb;
  return this;
};
)";
  }

  // The generated root function reads a 32-bit offset at the buffer's current position and adds
  // that position, as the offset is relative to it. With position 4 and a stored 16, the table
  // starts at 20.
  void GenRootFunctions(const Parser &parser, const StructDef &struct_def,
                        CodeWriter &code) {
    const std::string &n = code.GetValue("N");
    GenDocComment(code, "@param {quarvel.ByteBuffer} bb\n@param {" + n +
                            "=} obj\n@returns {" + n + "}");
    // {{N}}: the qualified type name; {{NAME}}: the bare name.
    code += R"({{N}}.getRootAs{{NAME}} = function(bb, obj) {
  return (obj || new {{N}}).__init(bb.readInt32(bb.position()) + bb.position(), bb);
};
)";
    // The identifier belongs to the whole buffer, so the check is generated for the schema's root
    // table alone, and only if the schema declares an identifier.
    if (parser.root_struct_def_ != &struct_def ||
        parser.file_identifier_.empty()) {
      return;
    }
    GenDocComment(code, "@param {quarvel.ByteBuffer} bb\n@returns {boolean}");
    code.SetValue("IDENT", parser.file_identifier_);
    // {{N}}: the qualified type name; {{IDENT}}: the file identifier.
    code += R"({{N}}.bufferHasIdentifier = function(bb) {
  return bb.__has_identifier('{{IDENT}}');
};
)";
  }

  void GenFieldFunctions(const StructDef &struct_def, const FieldDef &field,
                         CodeWriter &code) {
    // Escaping comes after camel-casing, so that the name tested is the one that will appear in
    // the output. GenVectorAccessors extends this same name with "Length" and "Array".
    code.SetValue("M", code.GetValue("N") + ".prototype." +
                           EscapedName(MakeCamel(field.name, false)));
    code.SetValue("SLOT", NumToString(field.value.offset));
    GenFieldGetter(struct_def, field, code);
    // Mutation overwrites bytes in place, which works for scalars because the new value takes
    // exactly the space of the old one.
    if (parser_.opts.gen_mutable && IsScalar(field.value.type.base_type)) {
      GenMutator(struct_def, field, code);
    }
    if (field.value.type.base_type == BASE_TYPE_VECTOR) {
      GenVectorAccessors(field, code);
    }
  }

  void GenFieldGetter(const StructDef &struct_def, const FieldDef &field,
                      CodeWriter &code) {
    switch (field.value.type.base_type) {
      case BASE_TYPE_STRUCT: GenStructGetter(struct_def, field, code); break;
      case BASE_TYPE_VECTOR: GenVectorGetter(field, code); break;
      case BASE_TYPE_UNION: GenUnionGetter(field, code); break;
      default:
        // Structs, vectors and unions are handled above, so a scalar or a string is what the
        // shared getter below can express.
        assert(IsScalar(field.value.type.base_type) ||
               field.value.type.base_type == BASE_TYPE_STRING);
        GenScalarGetter(struct_def, field, code);
        break;
    }
  }

  // A getter whose body returns {{VALUE}} from a struct, or from a table
  // field that is present and {{FALLBACK}} otherwise.
  void GenGetterBody(bool in_struct, CodeWriter &code) {
    // The caller has already written the line that opens the function and has set VALUE; for a
    // table it must also have set FALLBACK and SLOT. Table expressions in VALUE refer to the
    // JavaScript variable "offset", which is declared in the other branch, so struct expressions
    // must not use it.
    if (in_struct) {
      code += "  return {{VALUE}};";
    } else {
      // {{SLOT}}: the field's vtable offset.
      code += R"(  var offset = this.bb.__offset(this.bb_pos, {{SLOT}});
  return offset ? {{VALUE}} : {{FALLBACK}};)";
    }
    code += "};";
    code += "";
  }

  void GenScalarGetter(const StructDef &struct_def, const FieldDef &field,
                       CodeWriter &code) {
    const Type &type = field.value.type;
    bool is_string = type.base_type == BASE_TYPE_STRING;
    GenDocComment(field.doc_comment, code,
                  std::string(is_string ? "@param {quarvel.Encoding=} "
                                          "optionalEncoding\n"
                                        : "") +
                      "@returns {" + GenTypeName(type, false) + "}");
    code.SetValue("PARAMS", is_string ? "optionalEncoding" : "");
    code += "{{M}} = function({{PARAMS}}) {";
    // A struct field sits at a position known now, as in "this.bb_pos + 4". A table field's
    // position comes from the vtable at run time, and a string getter also hands its optional
    // encoding on to the runtime.
    std::string index =
        struct_def.is_struct
            ? "this.bb_pos" + MaybeAdd(field.value.offset)
            : std::string("this.bb_pos + offset") +
                  (is_string ? ", optionalEncoding" : "");
    code.SetValue("VALUE", GenGetter(type, "(" + index + ")"));
    // Set for struct fields too, where GenGetterBody does not use it.
    code.SetValue("FALLBACK", GenDefaultValue(field.value, "this.bb"));
    GenGetterBody(struct_def.is_struct, code);
  }

  void GenStructGetter(const StructDef &struct_def, const FieldDef &field,
                       CodeWriter &code) {
    const Type &type = field.value.type;
    std::string y = WrapInNameSpace(*type.struct_def);
    GenDocComment(field.doc_comment, code,
                  "@param {" + y + "=} obj\n@returns {" + y + "}");
    code += "{{M}} = function(obj) {";
    // There are three ways to reach the nested object. Inside a struct it lies at a fixed offset;
    // a struct in a table is stored inline at the field; a table in a table is stored as an
    // offset, which __indirect has to follow.
    std::string position =
        struct_def.is_struct ? "this.bb_pos" + MaybeAdd(field.value.offset)
        : IsStruct(type)     ? "this.bb_pos + offset"
                             : "this.bb.__indirect(this.bb_pos + offset)";
    code.SetValue("VALUE", "(obj || new " + y + ").__init(" + position +
                               ", this.bb)");
    code.SetValue("FALLBACK", "null");
    GenGetterBody(struct_def.is_struct, code);
  }

  void GenVectorGetter(const FieldDef &field, CodeWriter &code) {
    const Type elem = field.value.type.VectorType();
    const std::string elem_name = GenTypeName(elem, false);
    // Builds the address of one element: the start of the vector's data plus the index times the
    // inline size. Elements of four bytes give "+ index * 4", single bytes just "+ index". For
    // tables and strings the inline size is that of the stored reference.
    std::string index = "this.bb.__vector(this.bb_pos + offset) + index" +
                        MaybeScale(InlineSize(elem));
    std::string param, extra = "@param {number} index\n";
    if (elem.base_type == BASE_TYPE_STRUCT) {
      param = ", obj";
      extra += "@param {" + elem_name + "=} obj\n";
      // Struct elements lie in the vector itself, while table elements are offsets that must be
      // followed first.
      code.SetValue("VALUE",
                    "(obj || new " + elem_name + ").__init(" +
                        (IsStruct(elem) ? index
                                        : "this.bb.__indirect(" + index + ")") +
                        ", this.bb)");
    } else {
      bool is_string = elem.base_type == BASE_TYPE_STRING;
      if (is_string) {
        param = ", optionalEncoding";
        extra += "@param {quarvel.Encoding=} optionalEncoding\n";
      }
      code.SetValue("VALUE", GenGetter(elem, "(" + index + param + ")"));
    }
    GenDocComment(field.doc_comment, code,
                  extra + "@returns {" + elem_name + "}");
    code.SetValue("PARAMS", "index" + param);
    code += "{{M}} = function({{PARAMS}}) {";
    code.SetValue("FALLBACK", VectorFallback(elem));
    GenGetterBody(false, code);
  }

  // The value returned by an element getter when the whole vector is absent. It has the JavaScript
  // type a present element would have, so a bool yields false and a 64-bit integer yields a Long
  // of zero, not a plain 0.
  static std::string VectorFallback(const Type &elem) {
    if (elem.base_type == BASE_TYPE_BOOL) return "false";
    if (IsLong(elem.base_type)) return "this.bb.createLong(0, 0)";
    return IsScalar(elem.base_type) ? "0" : "null";
  }

  void GenUnionGetter(const FieldDef &field, CodeWriter &code) {
    GenDocComment(field.doc_comment, code,
                  "@param {quarvel.Table} obj\n@returns {?quarvel.Table}");
    code += "{{M}} = function(obj) {";
    // The schema does not fix one type for a union, so the caller supplies the object to be filled
    // in and it goes first in the argument list.
    code.SetValue("VALUE",
                  GenGetter(field.value.type, "(obj, this.bb_pos + offset)"));
    code.SetValue("FALLBACK", "null");
    GenGetterBody(false, code);
  }

  // Struct fields have no vtable entry: their mutators write at the fixed
  // offset and always succeed.
  void GenMutator(const StructDef &struct_def, const FieldDef &field,
                  CodeWriter &code) {
    const Type &type = field.value.type;
    GenDocComment(code, "@param {" + GenTypeName(type, true) +
                            "} value\n@returns {boolean}");
    code.SetValue("FIELD", field.name);
    // The name comes from GenType, not GenWriteMethod, because this call goes to the byte buffer:
    // a ushort is changed with writeUint16, while the builder would use the signed form.
    code.SetValue("WRITE", "write" + MakeCamel(GenType(type), true));
    code.SetValue("POS", "this.bb_pos" + MaybeAdd(field.value.offset));
    // A table field that is absent from the buffer has no bytes to overwrite, so its mutator
    // returns false and changes nothing, unlike the struct form here.
    if (struct_def.is_struct) {
      // {{N}}: type; {{FIELD}}: field name; {{WRITE}}: byte buffer method;
      // {{POS}}: the field's position.
      code += R"({{N}}.prototype.mutate_{{FIELD}} = function(value) {
  this.bb.{{WRITE}}({{POS}}, value);
  return true;
};
)";
      return;
    }
    // {{N}}: type; {{FIELD}}: field name; {{SLOT}}: vtable offset;
    // {{WRITE}}: byte buffer method.
    code += R"({{N}}.prototype.mutate_{{FIELD}} = function(value) {
  var offset = this.bb.__offset(this.bb_pos, {{SLOT}});

  if (offset === 0) {
    return false;
  }

  this.bb.{{WRITE}}(this.bb_pos + offset, value);
  return true;
};
)";
  }

  // Each vector gets a length function that returns 0 when the field is absent. The array function
  // returns null in that case, which lets a caller tell an absent vector from an empty one.
  void GenVectorAccessors(const FieldDef &field, CodeWriter &code) {
    GenDocComment(code, "@returns {number}");
    // {{M}}: the accessor's qualified name; {{SLOT}}: vtable offset.
    code += R"({{M}}Length = function() {
  var offset = this.bb.__offset(this.bb_pos, {{SLOT}});
  return offset ? this.bb.__vector_len(this.bb_pos + offset) : 0;
};
)";
    const Type elem = field.value.type.VectorType();
    // The array form needs a typed-array class whose elements match the stored ones. References
    // and structs have none, and 64-bit integers are represented as Longs elsewhere in the output.
    if (!IsScalar(elem.base_type) || IsLong(elem.base_type)) return;
    code.SetValue("ARRAY", GenType(elem) + "Array");
    // The generated function returns a view, not a copy, so writing to it changes the buffer. It
    // adds byteOffset because bytes() may itself start partway into a larger ArrayBuffer. The
    // typed-array constructor throws if the resulting start is not a multiple of the element size.
    GenDocComment(code, "@returns {" + code.GetValue("ARRAY") + "}");
    // {{M}}: the accessor's qualified name; {{SLOT}}: vtable offset;
    // {{ARRAY}}: the typed-array class.
    code += R"({{M}}Array = function() {
  var offset = this.bb.__offset(this.bb_pos, {{SLOT}});
  return offset ? new {{ARRAY}}(this.bb.bytes().buffer, this.bb.bytes().byteOffset + this.bb.__vector(this.bb_pos + offset), this.bb.__vector_len(this.bb_pos + offset)) : null;
};
)";
  }

  // Flattens nested structs into one parameter list, in declaration order. A struct with a nested
  // pos of x and y, then hp, gives ", pos_x, pos_y, hp". The leading comma lets the text follow
  // "builder" directly, and an empty list stays valid.
  void GenStructArgs(const StructDef &struct_def, std::string *annotations,
                     std::string *arguments, const std::string &name_prefix) {
    for (auto it = struct_def.fields.vec.begin();
         it != struct_def.fields.vec.end(); ++it) {
      const FieldDef &field = **it;
      if (IsStruct(field.value.type)) {
        GenStructArgs(*field.value.type.struct_def, annotations, arguments,
                      name_prefix + field.name + "_");
      } else {
        // GenStructBody builds the same name from the same prefix. The two must stay in step, or
        // the generated body would refer to parameters that do not exist.
        const std::string arg = EscapedName(name_prefix + field.name);
        *annotations += "@param {" + GenTypeName(field.value.type, true) +
                        "} " + arg + "\n";
        *arguments += ", " + arg;
      }
    }
  }

  // Buffers are built from back to front, so fields are written last to first, each after the
  // padding that follows it in memory. For a byte a with 3 bytes of padding and an int b, the
  // output is prep(4, 8), writeInt32(b), pad(3), writeInt8(a).
  void GenStructBody(const StructDef &struct_def, CodeWriter &code,
                     const std::string &name_prefix) {
    code.SetValue("ALIGN", NumToString(struct_def.minalign));
    code.SetValue("SIZE", NumToString(struct_def.bytesize));
    code += "  builder.prep({{ALIGN}}, {{SIZE}});";
    const auto &fields = struct_def.fields.vec;
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
      const FieldDef &field = **it;
      if (field.padding) {
        code.SetValue("PAD", NumToString(field.padding));
        code += "  builder.pad({{PAD}});";
      }
      if (IsStruct(field.value.type)) {
        // The nested call overwrites ALIGN and SIZE, which does no harm because the prep line of
        // the outer struct has already been written.
        GenStructBody(*field.value.type.struct_def, code,
                      name_prefix + field.name + "_");
      } else {
        code.SetValue("WRITE", GenWriteMethod(field.value.type));
        // The unary plus turns a JavaScript boolean into 0 or 1 for the byte-sized write.
        code.SetValue("ARG", (field.value.type.base_type == BASE_TYPE_BOOL
                                  ? "+"
                                  : "") +
                                 EscapedName(name_prefix + field.name));
        code += "  builder.write{{WRITE}}({{ARG}});";
      }
    }
  }

  void GenStructFactory(const StructDef &struct_def, CodeWriter &code) {
    std::string annotations = "@param {quarvel.Builder} builder\n";
    std::string arguments;
    GenStructArgs(struct_def, &annotations, &arguments, "");
    // The arguments must be gathered before this comment and the function head, since both are
    // made from the same walk over the fields.
    GenDocComment(code, annotations + "@returns {quarvel.Offset}");
    code.SetValue("ARGS", arguments);
    code += "{{N}}.create{{NAME}} = function(builder{{ARGS}}) {";
    GenStructBody(struct_def, code, "");
    code += "  return builder.offset();";
    code += "};";
    code += "";
  }

  void GenTableBuilders(const Parser &parser, const StructDef &struct_def,
                        CodeWriter &code) {
    GenDocComment(code, "@param {quarvel.Builder} builder");
    // The count includes deprecated fields, to agree with the indexes passed to GenAddField, which
    // are positions in the full field list.
    code.SetValue("NUMFIELDS", NumToString(struct_def.fields.vec.size()));
    // {{N}}: type; {{NAME}}: bare name; {{NUMFIELDS}}: slots, deprecated
    // fields included.
    code += R"({{N}}.start{{NAME}} = function(builder) {
  builder.startObject({{NUMFIELDS}});
};
)";
    const auto &fields = struct_def.fields.vec;
    for (size_t i = 0; i < fields.size(); i++) {
      if (fields[i]->deprecated) continue;
      GenAddField(*fields[i], i, code);
      if (fields[i]->value.type.base_type == BASE_TYPE_VECTOR) {
        // Must directly follow GenAddField for the same field, because it takes the function name
        // from the FIELD value set there.
        GenVectorBuilders(*fields[i], code);
      }
    }
    GenEndTable(struct_def, code);
    if (parser.root_struct_def_ == &struct_def) GenFinish(parser, code);
  }

  // Writes the setter for one table field. The index is the field's number in the table, as
  // opposed to the SLOT value, which the getters use to look the field up in the vtable.
  void GenAddField(const FieldDef &field, size_t index, CodeWriter &code) {
    const Type &type = field.value.type;
    bool scalar = IsScalar(type.base_type);
    std::string plus = type.base_type == BASE_TYPE_BOOL ? "+" : "";
    // A non-scalar parameter gets an "Offset" suffix, as in "nameOffset", to show that the caller
    // passes the result of an earlier builder call and not the value itself.
    std::string arg =
        EscapedName(MakeCamel(field.name, false) + (scalar ? "" : "Offset"));
    GenDocComment(code, "@param {quarvel.Builder} builder\n@param {" +
                            GenTypeName(type, true) + "} " + arg);
    code.SetValue("FIELD", MakeCamel(field.name, true));
    code.SetValue("ARG", arg);
    code.SetValue("WRITE", GenWriteMethod(type));
    code.SetValue("INDEX", NumToString(index));
    code.SetValue("VALUE", plus + arg);
    // The default has to match the one GenScalarGetter returns, since a field left out for being
    // equal to it is read back from there. For bools the plus is applied to both value and
    // default, so that two numbers are compared. References use 0, meaning no offset.
    code.SetValue("DEFAULT",
                  scalar ? plus + GenDefaultValue(field.value, "builder") : "0");
    // {{N}}: type; {{FIELD}}: camel-cased field; {{ARG}}: parameter;
    // {{WRITE}}: builder method suffix; {{INDEX}}: field number.
    if (field.key && scalar) {
      // A key is written even when it equals its default, as every writer
      // does.
      code += R"({{N}}.add{{FIELD}} = function(builder, {{ARG}}) {
  builder.add{{WRITE}}({{VALUE}});
  builder.slot({{INDEX}});
};
)";
      return;
    }
    code += R"({{N}}.add{{FIELD}} = function(builder, {{ARG}}) {
  builder.addField{{WRITE}}({{INDEX}}, {{VALUE}}, {{DEFAULT}});
};
)";
  }

  void GenVectorBuilders(const FieldDef &field, CodeWriter &code) {
    const Type elem = field.value.type.VectorType();
    code.SetValue("ELEMSIZE", NumToString(InlineSize(elem)));
    code.SetValue("ALIGN", NumToString(InlineAlignment(elem)));
    // No create function is made for fixed-size structs: they are stored inline, so the caller
    // writes them between the start call and endVector. For other elements the generated loop runs
    // from last to first, because the builder fills the buffer backwards and the elements must end
    // up in their original order.
    if (!IsStruct(elem)) {
      GenDocComment(code, "@param {quarvel.Builder} builder\n@param {Array.<" +
                              GenTypeName(elem, true) +
                              ">} data\n@returns {quarvel.Offset}");
      code.SetValue("WRITE", GenWriteMethod(elem));
      code.SetValue("PLUS", elem.base_type == BASE_TYPE_BOOL ? "+" : "");
      // {{N}}: type; {{FIELD}}: camel-cased field; {{ELEMSIZE}}, {{ALIGN}}:
      // element size and alignment; {{WRITE}}: builder method suffix.
      code += R"({{N}}.create{{FIELD}}Vector = function(builder, data) {
  builder.startVector({{ELEMSIZE}}, data.length, {{ALIGN}});
  for (var i = data.length - 1; i >= 0; i--) {
    builder.add{{WRITE}}({{PLUS}}data[i]);
  }
  return builder.endVector();
};
)";
    }
    // Written for every kind of element, for callers who add the elements themselves. They too
    // must add them in reverse.
    GenDocComment(code, "@param {quarvel.Builder} builder\n"
                        "@param {number} numElems");
    // {{N}}: type; {{FIELD}}: camel-cased field; {{ELEMSIZE}}, {{ALIGN}}:
    // element size and alignment.
    code += R"({{N}}.start{{FIELD}}Vector = function(builder, numElems) {
  builder.startVector({{ELEMSIZE}}, numElems, {{ALIGN}});
};
)";
  }

  // Closes the table and then has the builder check each required field by its vtable offset. The
  // checks come after endObject because they need the offset of the finished table.
  void GenEndTable(const StructDef &struct_def, CodeWriter &code) {
    GenDocComment(code, "@param {quarvel.Builder} builder\n"
                        "@returns {quarvel.Offset}");
    code += "{{N}}.end{{NAME}} = function(builder) {";
    code += "  var offset = builder.endObject();";
    for (auto it = struct_def.fields.vec.begin();
         it != struct_def.fields.vec.end(); ++it) {
      // Deprecated fields have no add function, so requiring one would make the table impossible
      // to build.
      if ((*it)->deprecated || !(*it)->required) continue;
      code.SetValue("SLOT", NumToString((*it)->value.offset));
      // The schema name goes into a trailing comment in the output, since the slot number alone
      // would not tell a reader which field is checked.
      code.SetValue("FIELD", (*it)->name);
      code += "  builder.requiredField(offset, {{SLOT}}); // {{FIELD}}";
    }
    code += "  return offset;";
    code += "};";
    code += "";
  }

  // Generated for the root table alone. The identifier, when the schema has one, becomes a second
  // argument to finish; otherwise the call has just the offset.
  void GenFinish(const Parser &parser, CodeWriter &code) {
    GenDocComment(code, "@param {quarvel.Builder} builder\n"
                        "@param {quarvel.Offset} offset");
    code.SetValue("IDENT", parser.file_identifier_.empty()
                               ? ""
                               : ", '" + parser.file_identifier_ + "'");
    // {{N}}: type; {{NAME}}: bare name; {{IDENT}}: the identifier argument.
    code += R"({{N}}.finish{{NAME}}Buffer = function(builder, offset) {
  builder.finish(offset{{IDENT}});
};
)";
  }
};

}  // namespace js

// Uses a fresh generator for each call, so nothing carries over from one schema to the next, and
// passes the result of GenerateFiles straight back.
bool GenerateJS(const Parser &parser, const std::string &file_name,
                GeneratedFiles *out, std::string *error) {
  js::JsGenerator generator(parser, file_name);
  return generator.GenerateFiles(out, error);
}

}  // namespace quarvel
