// The PHP generator: one class file per enum, struct and table, in a
// directory per namespace. Enums become classes of constants with a name
// lookup; structs and tables become accessor classes on the \Ondrel\Quarvel
// runtime (Struct, Table, ByteBuffer, QuarvelBuilder) with static builder
// methods. This file's external interface is GeneratePhp.
// Tested by tests/php_gen_test.cpp.

#include <cstdint>
#include <string>

#include "quarvel/code_generators.h"
#include "quarvel/idl.h"
#include "quarvel/util.h"
#include "generators.h"
#include "name_escape.h"

namespace quarvel {
namespace php {

// One indentation step of the generated code.
static const char *const Indent = "    ";

// Appends text as it is: user text never goes through template substitution.
static void Verbatim(CodeWriter &code, const std::string &text) {
  code.WriteVerbatim(text + "\n");
}

static std::string Camel(const std::string &name) {
  return MakeCamel(name, true);
}

static std::string Escape(const std::string &name) {
  return EscapeName(name, NameLanguage::kPhp);
}

// A parameter ($this and $builder are taken).
// A definition's class name (see EscapeDefinitionName).
static std::string DefinitionName(const Definition &def) {
  return EscapeDefinitionName(
      def.name, def.defined_namespace->components.empty(), NameLanguage::kPhp);
}

static std::string ParamName(const std::string &name) {
  return Escape(MakeCamel(name, false));
}

// PHP type names of the base types, indexed by BaseType.
static const char *const kPhpTypeNames[] = {
    "byte",  "byte", "bool",  "sbyte",  "byte",         "short",
    "ushort", "int", "uint",  "long",   "ulong",        "float",
    "double", "StringOffset", "VectorOffset", "int",    "int"};

static std::string GenTypeBasic(const Type &type) {
  return kPhpTypeNames[type.base_type];
}

static std::string GenTypeGet(const Type &type);

static std::string GenTypePointer(const Type &type) {
  switch (type.base_type) {
    case BASE_TYPE_STRING: return "string";
    case BASE_TYPE_VECTOR: return GenTypeGet(type.VectorType());
    case BASE_TYPE_STRUCT: return DefinitionName(*type.struct_def);
    default: return "Table";
  }
}

static std::string GenTypeGet(const Type &type) {
  return IsScalar(type.base_type) ? GenTypeBasic(type) : GenTypePointer(type);
}

static std::string GenGetter(const Type &type) {
  switch (type.base_type) {
    case BASE_TYPE_STRING: return "__string";
    case BASE_TYPE_STRUCT: return "__struct";
    case BASE_TYPE_UNION: return "__union";
    case BASE_TYPE_VECTOR: return GenGetter(type.VectorType());
    default: return "Get";
  }
}

static std::string GenMethod(const FieldDef &field) {
  const Type &type = field.value.type;
  if (IsScalar(type.base_type)) return Camel(GenTypeBasic(type));
  return IsStruct(type) ? "Struct" : "Offset";
}

static bool SameNamespace(const Namespace *a, const Namespace *b) {
  return a == b || (a && b && a->components == b->components);
}

class PhpGenerator : public BaseGenerator {
 public:
  PhpGenerator(const Parser &parser, const std::string &file_name)
      : BaseGenerator(parser, file_name, "\\", "\\") {}

  std::string EscapedName(const std::string &name) const override {
    return Escape(name);
  }
  std::string EscapedDefinitionName(const Definition &def) const override {
    return DefinitionName(def);
  }

  bool generate() override { return generateEnums() && generateStructs(); }

 private:
  bool generateEnums() {
    for (auto it = parser_.enums_.vec.begin(); it != parser_.enums_.vec.end();
         ++it) {
      CodeWriter code(Indent);
      GenEnum(**it, code);
      SaveType(**it, TextOf(code), false);
    }
    return true;
  }

  bool generateStructs() {
    for (auto it = parser_.structs_.vec.begin();
         it != parser_.structs_.vec.end(); ++it) {
      CodeWriter code(Indent);
      GenStruct(**it, code);
      SaveType(**it, TextOf(code), true);
    }
    return true;
  }

  void SaveType(const Definition &def, const std::string &class_text,
                bool with_imports) {
    if (class_text.empty()) return;
    CodeWriter code(Indent);
    std::string ns;
    for (const auto &c : def.defined_namespace->components) {
      ns += (ns.empty() ? "" : "\\") + Escape(c);
    }
    BeginFile(ns, with_imports, code);
    AddFile(NamespaceDir(*def.defined_namespace) + DefinitionName(def) + ".php",
            TextOf(code) + class_text);
  }

  // The root namespace gets no namespace statement: PHP has no syntax for
  // an empty name there.
  void BeginFile(const std::string &namespace_name, bool with_imports,
                 CodeWriter &code) {
    code.SetValue("BANNER", QuarvelGeneratedWarning());
    code += "<?php";
    code.Write("// {{BANNER}}");
    if (!namespace_name.empty()) {
      code.SetValue("NAMESPACE", namespace_name);
      code += "namespace {{NAMESPACE}};";
      code += "";
    }
    if (!with_imports) return;
    code += R"(use \Ondrel\Quarvel\Struct;
use \Ondrel\Quarvel\Table;
use \Ondrel\Quarvel\ByteBuffer;
use \Ondrel\Quarvel\QuarvelBuilder;
)";
  }

  // Documentation lines start at column 0, whatever the current indentation.
  static void GenDocComment(const std::vector<std::string> &dc,
                            CodeWriter &code, bool indented) {
    std::string text;
    GenComment(dc, &text, nullptr, "");
    if (text.empty()) return;
    if (indented) code.Outdent();
    text.pop_back();
    Verbatim(code, text);
    if (indented) code.Indent();
  }

  void GenEnum(const EnumDef &enum_def, CodeWriter &code) {
    if (enum_def.generated) return;
    GenDocComment(enum_def.doc_comment, code, false);
    code.SetValue("NAME", DefinitionName(enum_def));
    code += "class {{NAME}}\n{";
    code.Indent();
    for (auto it = enum_def.values.vec.begin();
         it != enum_def.values.vec.end(); ++it) {
      GenDocComment((*it)->doc_comment, code, true);
      code.SetValue("VALUE", Escape((*it)->name));
      code.SetValue("NUM",
                    IntegerText(EnumValueInType(enum_def, (*it)->value)));
      code += "const {{VALUE}} = {{NUM}};";
    }
    GenEnumNames(enum_def, code);
    code.Outdent();
    code += "}";
  }

  // PHP integers are signed 64-bit and the runtime reads a ulong as its bit
  // pattern, so ulong values are written signed; the lowest one has no
  // literal of its own (9223372036854775808 is a float, negated or not).
  static std::string IntegerText(int64_t value) {
    return value == INT64_MIN ? "-9223372036854775807 - 1"
                              : NumToString(value);
  }

  // The default passed to the builder: the model's constant, except that a
  // 64-bit one is written as the integer the reader returns, so that the
  // builder compares a value with it exactly.
  static std::string BuilderDefault(const Value &value) {
    switch (value.type.base_type) {
      case BASE_TYPE_BOOL: return value.constant == "0" ? "false" : "true";
      case BASE_TYPE_LONG:
      case BASE_TYPE_ULONG: return GenLongDefault(value);
      default: return value.constant;
    }
  }

  static bool ValuesAreIndices(const EnumDef &enum_def) {
    const auto &vals = enum_def.values.vec;
    for (size_t i = 0; i < vals.size(); i++) {
      if (vals[i]->value != static_cast<int64_t>(i)) return false;
    }
    return true;
  }

  // The name table is a plain list when the values are 0, 1, 2, ...; other
  // values are given as keys, so that Name() finds them.
  void GenEnumNames(const EnumDef &enum_def, CodeWriter &code) {
    bool keyed = !ValuesAreIndices(enum_def);
    code += "";
    code += "private static $names = array(";
    for (auto it = enum_def.values.vec.begin();
         it != enum_def.values.vec.end(); ++it) {
      const std::string key =
          IntegerText(EnumValueInType(enum_def, (*it)->value));
      code.SetValue("KEY", keyed ? key + " => " : "");
      code.SetValue("VALUE", (*it)->name);
      code += "    {{KEY}}\"{{VALUE}}\",";
    }
    code += R"();

public static function Name($e)
{
    if (!isset(self::$names[$e])) {
        throw new \Exception();
    }
    return self::$names[$e];
})";
  }

  void GenStruct(const StructDef &struct_def, CodeWriter &code) {
    if (struct_def.generated) return;
    GenDocComment(struct_def.doc_comment, code, false);
    code.SetValue("NAME", DefinitionName(struct_def));
    code.SetValue("BASE", struct_def.is_struct ? "Struct" : "Table");
    code += "class {{NAME}} extends {{BASE}}\n{";
    code.Indent();
    if (!struct_def.is_struct) {
      NewRootTypeFromBuffer(code);
      GenIdentifierMethods(code);
    }
    InitializeExisting(code);
    for (auto it = struct_def.fields.vec.begin();
         it != struct_def.fields.vec.end(); ++it) {
      if (!(*it)->deprecated) GenStructAccessor(struct_def, **it, code);
    }
    if (struct_def.is_struct) {
      GenStructToArray(struct_def, code);
    } else {
      GenTableToArray(struct_def, code);
    }
    if (struct_def.is_struct) {
      GenStructBuilder(struct_def, code);
    } else {
      GenTableBuilders(struct_def, code);
    }
    code.Outdent();
    code += "}";
  }

  void NewRootTypeFromBuffer(CodeWriter &code) {
    // {{NAME}}: the class name.
    code += R"(/**
 * @param ByteBuffer $bb
 * @return {{NAME}}
 */
public static function getRootAs{{NAME}}(ByteBuffer $bb)
{
    $obj = new {{NAME}}();
    return ($obj->init($bb->getInt($bb->getPosition()) + $bb->getPosition(), $bb));
}
)";
  }

  void GenIdentifierMethods(CodeWriter &code) {
    if (!parser_.file_identifier_.empty()) {
      code.SetValue("IDENT", parser_.file_identifier_);
      // {{NAME}}: the class name; {{IDENT}}: the file identifier.
      code += R"(public static function {{NAME}}Identifier()
{
    return "{{IDENT}}";
}

public static function {{NAME}}BufferHasIdentifier(ByteBuffer $buf)
{
    return self::__has_identifier($buf, self::{{NAME}}Identifier());
}
)";
    }
    if (!parser_.file_extension_.empty()) {
      code.SetValue("EXT", parser_.file_extension_);
      // {{NAME}}: the class name; {{EXT}}: the file extension.
      code += R"(public static function {{NAME}}Extension()
{
    return "{{EXT}}";
}
)";
    }
  }

  void InitializeExisting(CodeWriter &code) {
    // {{NAME}}: the class name.
    code += R"(/**
 * @param int $_i offset
 * @param ByteBuffer $_bb
 * @return {{NAME}}
 **/
public function init($_i, ByteBuffer $_bb)
{
    $this->bb_pos = $_i;
    $this->bb = $_bb;
    return $this;
}
)";
  }

  std::string GenDefaultValue(const Value &value) const {
    const EnumDef *enum_def = value.type.enum_def;
    if (enum_def) {
      auto ev = EnumValOfStored(
          *enum_def, IntegerConstantBits(value.type, value.constant));
      if (ev) return WrapInNameSpace(*enum_def) + "::" + Escape(ev->name);
    }
    switch (value.type.base_type) {
      case BASE_TYPE_BOOL: return value.constant == "0" ? "false" : "true";
      case BASE_TYPE_STRING: return "null";
      case BASE_TYPE_LONG:
      case BASE_TYPE_ULONG: return GenLongDefault(value);
      default: return value.constant;
    }
  }

  // PHP integers are signed 64-bit: a ulong above that range keeps its bits,
  // as the runtime reads it.
  static std::string GenLongDefault(const Value &value) {
    if (value.constant == "0") return "0";
    const char *text = value.constant.c_str();
    int64_t v = value.type.base_type == BASE_TYPE_ULONG
                    ? static_cast<int64_t>(StringToUInt(text))
                    : StringToInt(text);
    return IntegerText(v);
  }

  // The class of a referenced struct or table: its bare name (as written at
  // this site) in the same namespace, fully qualified from another one,
  // where a bare name would not resolve.
  std::string ClassName(const StructDef &from, const StructDef &def,
                        const std::string &bare) const {
    if (SameNamespace(from.defined_namespace, def.defined_namespace)) {
      return bare;
    }
    return WrapInNameSpace(def);
  }

  void GenStructAccessor(const StructDef &struct_def, const FieldDef &field,
                         CodeWriter &code) {
    GenDocComment(field.doc_comment, code, true);
    const Type &type = field.value.type;
    code.SetValue("FIELD", Camel(field.name));
    code.SetValue("OFFSET", NumToString(field.value.offset));
    code.SetValue("TYPE", GenTypeGet(type));
    code.SetValue("DEFAULT", GenDefaultValue(field.value));
    if (IsScalar(type.base_type)) {
      code.SetValue("SIZE", NumToString(InlineSize(type)));
      if (struct_def.is_struct) {
        GetScalarFieldOfStruct(field, code);
      } else {
        GetScalarFieldOfTable(field, code);
      }
      return;
    }
    switch (type.base_type) {
      case BASE_TYPE_STRUCT:
        if (struct_def.is_struct) {
          GetStructFieldOfStruct(struct_def, field, code);
        } else {
          GetStructFieldOfTable(struct_def, field, code);
        }
        break;
      case BASE_TYPE_STRING: GetStringField(code); break;
      case BASE_TYPE_VECTOR: GenVectorAccessors(struct_def, field, code); break;
      case BASE_TYPE_UNION: GetUnionField(field, code); break;
      default: assert(0);
    }
  }

  void GetScalarFieldOfStruct(const FieldDef &field, CodeWriter &code) {
    code.SetValue("GETTER", GenGetter(field.value.type));
    // {{TYPE}}: PHP type; {{GETTER}}: "Get"; {{FIELD}}: camel-cased field;
    // {{OFFSET}}: offset in the struct; {{SIZE}}: the field's size.
    code += R"(/**
 * @return {{TYPE}}
 */
public function {{GETTER}}{{FIELD}}()
{)";
    code.Indent();
    code += "$p = $this->bb_pos + {{OFFSET}};";
    code += "$b = $this->bb->_buffer;";
    code += "if (!\\is_int($p) || $p < 0 || $p + {{SIZE}} > \\strlen($b)) {";
    code += "    ByteBuffer::outOfRange($p, {{SIZE}}, \\strlen($b));";
    code += "}";
    ReadScalar(field.value.type.base_type, code);
    code.Outdent();
    code += "}\n";
  }

  // The field's position relative to the table, 0 when absent ($o): the
  // vtable entries the table read last, checked in line, else read again;
  // __offset() answers for offsets past the vtable.
  static void LookUpField(CodeWriter &code) {
    code += "$o = ($this->_vt_pos === $this->bb_pos && "
            "$this->_vt_writes === $this->bb->_writes";
    code += "    ? $this->_vt_entries : $this->__vtable())[{{OFFSET}}] ?? "
            "$this->__offset({{OFFSET}});";
  }

  // Returns the scalar at $p of the buffer's bytes $b, whose bounds are
  // checked: in line, through ord() for up to two bytes, else one unpack.
  static void ReadScalar(BaseType type, CodeWriter &code) {
    switch (type) {
      case BASE_TYPE_BOOL: code += "return \\ord($b[$p]) != 0;"; break;
      case BASE_TYPE_BYTE:
        code += "$v = \\ord($b[$p]);";
        code += "return $v >= 0x80 ? $v - 0x100 : $v;";
        break;
      case BASE_TYPE_SHORT:
        code += "$v = \\ord($b[$p]) | (\\ord($b[$p + 1]) << 8);";
        code += "return $v >= 0x8000 ? $v - 0x10000 : $v;";
        break;
      case BASE_TYPE_USHORT:
        code += "return \\ord($b[$p]) | (\\ord($b[$p + 1]) << 8);";
        break;
      case BASE_TYPE_INT:
        code += "$v = \\unpack(\"V\", $b, $p)[1];";
        code += "return $v >= 0x80000000 ? $v - 0x100000000 : $v;";
        break;
      case BASE_TYPE_UINT: code += "return \\unpack(\"V\", $b, $p)[1];"; break;
      case BASE_TYPE_LONG:
      case BASE_TYPE_ULONG: code += "return \\unpack(\"P\", $b, $p)[1];"; break;
      case BASE_TYPE_FLOAT: code += "return \\unpack(\"g\", $b, $p)[1];"; break;
      case BASE_TYPE_DOUBLE: code += "return \\unpack(\"e\", $b, $p)[1];"; break;
      default: code += "return \\ord($b[$p]);"; break;
    }
  }

  void GetScalarFieldOfTable(const FieldDef &field, CodeWriter &code) {
    // {{TYPE}}: PHP type; {{FIELD}}: camel-cased field; {{OFFSET}}: slot;
    // {{SIZE}}: the field's size; {{DEFAULT}}: default value.
    code += R"(/**
 * @return {{TYPE}}
 */
public function get{{FIELD}}()
{)";
    code.Indent();
    LookUpField(code);
    code += R"(if ($o == 0) {
    return {{DEFAULT}};
}
$p = $o + $this->bb_pos;
$b = $this->bb->_buffer;
if ($p + {{SIZE}} > \strlen($b)) {
    ByteBuffer::outOfRange($p, {{SIZE}}, \strlen($b));
})";
    ReadScalar(field.value.type.base_type, code);
    code.Outdent();
    code += "}\n";
  }

  void GetStructFieldOfStruct(const StructDef &struct_def,
                              const FieldDef &field, CodeWriter &code) {
    const Type &type = field.value.type;
    code.SetValue("CLASS",
                  ClassName(struct_def, *type.struct_def, GenTypeGet(type)));
    // {{TYPE}}: PHP type; {{FIELD}}: camel-cased field; {{CLASS}}: class to
    // create; {{OFFSET}}: offset in the struct.
    code += R"(/**
 * @return {{TYPE}}
 */
public function get{{FIELD}}()
{
    $obj = new {{CLASS}}();
    $obj->init($this->bb_pos + {{OFFSET}}, $this->bb);
    return $obj;
}
)";
  }

  void GetStructFieldOfTable(const StructDef &struct_def,
                             const FieldDef &field, CodeWriter &code) {
    const Type &type = field.value.type;
    code.SetValue("CLASS", ClassName(struct_def, *type.struct_def,
                                     GenTypeGet(type)));
    code.SetValue("POS", IsStruct(type)
                             ? "$o + $this->bb_pos"
                             : "$this->__indirect($o + $this->bb_pos)");
    // {{FIELD}}: camel-cased field; {{CLASS}}: class to create; {{OFFSET}}:
    // slot; {{POS}}: the object's position; {{DEFAULT}}: default value.
    code += "public function get{{FIELD}}()\n{";
    code.Indent();
    LookUpField(code);
    code += R"(if ($o == 0) {
    return {{DEFAULT}};
}
$obj = new {{CLASS}}();
$obj->bb_pos = {{POS}};
$obj->bb = $this->bb;
return $obj;)";
    code.Outdent();
    code += "}\n";
  }

  void GetStringField(CodeWriter &code) {
    // {{FIELD}}: camel-cased field; {{OFFSET}}: slot; {{DEFAULT}}: "null".
    code += "public function get{{FIELD}}()\n{";
    code.Indent();
    LookUpField(code);
    code += "return $o != 0 ? $this->__string($o + $this->bb_pos) : {{DEFAULT}};";
    code.Outdent();
    code += "}\n";
  }

  void GenVectorAccessors(const StructDef &struct_def, const FieldDef &field,
                          CodeWriter &code) {
    const Type elem = field.value.type.VectorType();
    code.SetValue("ELEMSIZE", NumToString(InlineSize(elem)));
    if (elem.base_type == BASE_TYPE_STRUCT) {
      GetMemberOfVectorOfStruct(struct_def, field, code);
    } else {
      GetMemberOfVectorOfNonStruct(field, code);
    }
    GetVectorLen(code);
    if (elem.base_type == BASE_TYPE_UBYTE) GetUByte(code);
    if (elem.base_type == BASE_TYPE_STRUCT && !elem.struct_def->is_struct) {
      GetTableArrays(struct_def, *elem.struct_def, code);
    }
  }

  // A generator of the vector's tables as arrays: each read only when it
  // is asked for, and with no accessor object.
  void GetTableArrays(const StructDef &struct_def, const StructDef &elem,
                      CodeWriter &code) {
    code.SetValue("CLASS", ClassName(struct_def, elem, DefinitionName(elem)));
    // {{FIELD}}: camel-cased field; {{OFFSET}}: slot; {{CLASS}}: element
    // class.
    code += R"(/**
 * The tables one at a time, each as its toArray() gives it.
 * @return \Generator
 */
public function get{{FIELD}}Arrays()
{)";
    code.Indent();
    LookUpField(code);
    // The yielded call is in parentheses: a class named From would make
    // "yield From::" read as "yield from".
    code += R"(if ($o == 0) {
    return;
}
$n = $this->__vector_len($o);
$at = $this->__vector($o);
$bb = $this->bb;
$b = $bb->_buffer;
if ($at + 4 * $n > \strlen($b)) {
    ByteBuffer::outOfRange($at, 4 * $n, \strlen($b));
}
// unpack() numbers from 1: element $k is at $at + 4 * ($k - 1).
foreach (\unpack("V" . $n, $b, $at) as $k => $u) {
    if ($u === 0) {
        Table::__badOffset(0, $at + 4 * ($k - 1));
    }
    $bb->_budget = Table::MAX_TABLES;
    yield ({{CLASS}}::__arrayAt($bb, $at + 4 * ($k - 1) + $u, Table::MAX_DEPTH));
})";
    code.Outdent();
    code += "}\n";
  }

  void GetMemberOfVectorOfStruct(const StructDef &struct_def,
                                 const FieldDef &field, CodeWriter &code) {
    const Type &type = field.value.type;
    const Type elem = type.VectorType();
    code.SetValue("BASIC", GenTypeBasic(type));
    code.SetValue("CLASS", ClassName(struct_def, *elem.struct_def,
                                     GenTypeGet(type)));
    code.SetValue("POS", IsStruct(elem)
                             ? "$this->__vector($o) + $j *" +
                                   code.GetValue("ELEMSIZE")
                             : "$this->__indirect($this->__vector($o) + $j * " +
                                   code.GetValue("ELEMSIZE") + ")");
    // {{BASIC}}: PHP type of the vector; {{FIELD}}: camel-cased field;
    // {{OFFSET}}: slot; {{CLASS}}: element class; {{POS}}: element position.
    code += R"(/**
 * @return{{BASIC}}
 */
public function get{{FIELD}}($j)
{)";
    code.Indent();
    LookUpField(code);
    if (IsStruct(elem)) {
      code += "$obj = new {{CLASS}}();";
      code += "return $o != 0 ? $obj->init({{POS}}, $this->bb) : null;";
    } else {
      // __indirect() in line; it reports a bad offset.
      code += R"(if ($o == 0) {
    return null;
}
$at = ($this->_vt_vectors[$o] ?? $this->__vector($o)) + $j * 4;
$b = $this->bb->_buffer;
if (!\is_int($at) || $at < 0 || $at + 4 > \strlen($b)) {
    ByteBuffer::outOfRange($at, 4, \strlen($b));
}
$u = \unpack("V", $b, $at)[1];
if ($u == 0 || $at + $u >= \strlen($b)) {
    $this->__indirect($at);
}
$obj = new {{CLASS}}();
$obj->bb_pos = $at + $u;
$obj->bb = $this->bb;
return $obj;)";
    }
    code.Outdent();
    code += "}\n";
  }

  void GetMemberOfVectorOfNonStruct(const FieldDef &field, CodeWriter &code) {
    const Type &type = field.value.type;
    bool strings = type.element == BASE_TYPE_STRING;
    code.SetValue("READ", strings ? "$this->__string"
                                  : "$this->bb->get" + Camel(GenTypeGet(type)));
    // {{TYPE}}: PHP element type; {{FIELD}}: camel-cased field; {{OFFSET}}:
    // slot; {{READ}}: element reader; {{ELEMSIZE}}: element size;
    // {{DEFAULT}}: default value.
    code += R"(/**
 * @param int offset
 * @return {{TYPE}}
 */
public function get{{FIELD}}($j)
{)";
    code.Indent();
    LookUpField(code);
    if (strings) {
      code += "return $o != 0 ? {{READ}}($this->__vector($o) + $j * "
              "{{ELEMSIZE}}) : {{DEFAULT}};";
    } else {
      // The vector's start is kept with the vtable.
      code += R"(if ($o == 0) {
    return {{DEFAULT}};
}
$p = ($this->_vt_vectors[$o] ?? $this->__vector($o)) + $j * {{ELEMSIZE}};
$b = $this->bb->_buffer;
if (!\is_int($p) || $p < 0 || $p + {{ELEMSIZE}} > \strlen($b)) {
    ByteBuffer::outOfRange($p, {{ELEMSIZE}}, \strlen($b));
})";
      ReadScalar(type.element, code);
    }
    code.Outdent();
    code += "}\n";
  }

  void GetUnionField(const FieldDef &field, CodeWriter &code) {
    code.SetValue("BASIC", GenTypeBasic(field.value.type));
    // {{BASIC}}: PHP type; {{FIELD}}: camel-cased field; {{OFFSET}}: slot.
    code += R"(/**
 * @return{{BASIC}}
 */
public function get{{FIELD}}($obj)
{)";
    code.Indent();
    LookUpField(code);
    code += "return $o != 0 ? $this->__union($obj, $o) : null;";
    code.Outdent();
    code += "}\n";
  }

  void GetVectorLen(CodeWriter &code) {
    // {{FIELD}}: camel-cased field; {{OFFSET}}: slot.
    code += R"(/**
 * @return int
 */
public function get{{FIELD}}Length()
{)";
    code.Indent();
    LookUpField(code);
    code += "return $o != 0 ? $this->__vector_len($o) : 0;";
    code.Outdent();
    code += "}\n";
  }

  void GetUByte(CodeWriter &code) {
    // {{FIELD}}: camel-cased field; {{OFFSET}}: slot.
    code += R"(/**
 * @return string
 */
public function get{{FIELD}}Bytes()
{
    return $this->__vector_as_bytes({{OFFSET}});
}
)";
  }

  // ---- toArray(): every field at once, as arrays ----
  //
  // A table is read with one unpack() of all its present fields, in a
  // format the runtime derives from the vtable once (Table::__layout);
  // unpack() has little-endian codes for unsigned values only, so signed
  // 16- and 32-bit values and bools are fixed after it. The result is
  // built as one array literal: an array that a local variable held when
  // the method returns would become a root of PHP's cycle collector, and
  // many of those make it scan everything read so far.

  // The unpack() code of a scalar: unsigned and little-endian but for
  // bytes (see FixedScalar).
  static const char *UnpackCode(BaseType type) {
    switch (type) {
      case BASE_TYPE_BYTE: return "c";
      case BASE_TYPE_SHORT:
      case BASE_TYPE_USHORT: return "v";
      case BASE_TYPE_INT:
      case BASE_TYPE_UINT: return "V";
      case BASE_TYPE_LONG:
      case BASE_TYPE_ULONG: return "P";
      case BASE_TYPE_FLOAT: return "g";
      case BASE_TYPE_DOUBLE: return "e";
      default: return "C";
    }
  }

  static bool NeedsFix(BaseType type) {
    return type == BASE_TYPE_SHORT || type == BASE_TYPE_INT ||
           type == BASE_TYPE_BOOL;
  }

  // The value of the scalar unpacked as $value, as the accessor returns it.
  static std::string FixedScalar(BaseType type, const std::string &value) {
    switch (type) {
      case BASE_TYPE_SHORT: return "(" + value + " ^ 0x8000) - 0x8000";
      case BASE_TYPE_INT: return "(" + value + " ^ 0x80000000) - 0x80000000";
      case BASE_TYPE_BOOL: return value + " !== 0";
      default: return value;
    }
  }

  static std::string Quoted(const std::string &name) { return "'" + name + "'"; }

  // The unpack() format of a struct's fields in declaration order, nested
  // structs as their bytes; false in *plain when a field needs more than
  // unpack() (a nested struct, a fixed scalar).
  static std::string StructFormat(const StructDef &struct_def, bool *plain) {
    std::string format;
    size_t at = 0;
    *plain = true;
    for (auto it = struct_def.fields.vec.begin();
         it != struct_def.fields.vec.end(); ++it) {
      const FieldDef &field = **it;
      const Type &type = field.value.type;
      if (!format.empty()) format += "/";
      if (field.value.offset != at) {
        format += "@" + NumToString(field.value.offset) + "/";
      }
      if (IsStruct(type)) {
        format += "a" + NumToString(type.struct_def->bytesize);
        *plain = false;
      } else {
        format += UnpackCode(type.base_type);
        if (NeedsFix(type.base_type)) *plain = false;
      }
      format += field.name;
      at = field.value.offset + InlineSize(type);
    }
    return format;
  }

  // The array of the struct whose bytes start at $at of the string $bytes.
  std::string StructArray(const StructDef &from, const StructDef &struct_def,
                          const std::string &bytes,
                          const std::string &at) const {
    bool plain;
    const std::string format = StructFormat(struct_def, &plain);
    if (plain) {
      return "\\unpack(\"" + format + "\", " + bytes +
             (at == "0" ? "" : ", " + at) + ")";
    }
    return ClassName(from, struct_def, DefinitionName(struct_def)) +
           "::__fromBytes(" + bytes + ", " + at + ")";
  }

  void GenStructToArray(const StructDef &struct_def, CodeWriter &code) {
    bool plain;
    code.SetValue("FORMAT", StructFormat(struct_def, &plain));
    code.SetValue("SIZE", NumToString(struct_def.bytesize));
    // {{SIZE}}: the struct's size; {{FORMAT}}: its unpack() format.
    code += R"(/**
 * The fields as an array keyed by field name, nested structs as arrays.
 * @return array
 */
public function toArray()
{
    $p = $this->bb_pos;
    $b = $this->bb->_buffer;
    if (!\is_int($p) || $p < 0 || $p + {{SIZE}} > \strlen($b)) {
        ByteBuffer::outOfRange($p, {{SIZE}}, \strlen($b));
    }
    return self::__fromBytes($b, $p);
}

/**
 * @internal toArray() of the struct at $p of $b, whose bounds are checked
 * @return array
 */
public static function __fromBytes($b, $p)
{)";
    code.Indent();
    if (plain) {
      code += "return \\unpack(\"{{FORMAT}}\", $b, $p);";
    } else {
      code += "$x = \\unpack(\"{{FORMAT}}\", $b, $p);";
      code += "return array(";
      code.Indent();
      for (auto it = struct_def.fields.vec.begin();
           it != struct_def.fields.vec.end(); ++it) {
        const FieldDef &field = **it;
        const Type &type = field.value.type;
        const std::string value = "$x[" + Quoted(field.name) + "]";
        code.SetValue("KEY", Quoted(field.name));
        code.SetValue("VALUE",
                      IsStruct(type)
                          ? StructArray(struct_def, *type.struct_def, value, "0")
                          : FixedScalar(type.base_type, value));
        code += "{{KEY}} => {{VALUE}},";
      }
      code.Outdent();
      code += ");";
    }
    code.Outdent();
    code += "}\n";
  }

  // The unpack() code of a table field in Table::__layout's terms.
  static std::string FieldCode(const FieldDef &field) {
    const Type &type = field.value.type;
    if (IsScalar(type.base_type)) return UnpackCode(type.base_type);
    if (IsStruct(type)) return "a" + NumToString(type.struct_def->bytesize);
    return "V";  // an offset
  }

  void GenTableToArray(const StructDef &struct_def, CodeWriter &code) {
    code += R"(/**
 * Every field, with the tables, structs and vectors under it, as arrays
 * keyed by field name: absent scalars give their defaults, other absent
 * fields null, a union its member table. Reads each table at once, so it
 * is much faster than the accessors when most fields are wanted.
 * @param int $max_depth levels of tables it enters at most
 * @param int $max_tables tables it reads at most, a shared one each time
 * @return array
 * @throws \OutOfRangeException where the buffer is corrupt or a limit is
 *   passed
 */
public function toArray($max_depth = Table::MAX_DEPTH, $max_tables = Table::MAX_TABLES)
{
    $this->bb->_budget = $max_tables;
    return self::__arrayAt($this->bb, $this->bb_pos, $max_depth);
}

/**
 * @internal toArray() of the table at $pos, with $depth levels of tables
 * left to enter
 * @return array
 */
public static function __arrayAt(ByteBuffer $bb, $pos, $depth)
{
    $b = $bb->_buffer;
    $len = \strlen($b);
    if (!\is_int($pos) || $pos < 0 || $pos + 4 > $len) {
        ByteBuffer::outOfRange($pos, 4, $len);
    }
    if ($depth < 1 || --$bb->_budget < 0) {
        Table::__tooDeep($depth);
    }
    $vt = $pos - ((\unpack("V", $b, $pos)[1] ^ 0x80000000) - 0x80000000);
    $l = $bb->_layouts[self::class][$vt]
        ?? ($bb->_layouts[self::class][$vt] = Table::__layout($bb, $vt, self::$__fields));
    if ($pos + $l[2] > $len) {
        ByteBuffer::outOfRange($pos, $l[2], $len);
    }
    $x = \unpack($l[0], $b, $pos + $l[1]);)";
    code.Indent();
    const auto &fields = struct_def.fields.vec;
    for (size_t i = 0; i < fields.size(); i++) {
      if (fields[i]->deprecated) continue;
      SetFieldValues(*fields[i], i, code);
      GenFieldRead(struct_def, *fields[i], code);
    }
    code += "return array(";
    code.Indent();
    for (size_t i = 0; i < fields.size(); i++) {
      if (fields[i]->deprecated) continue;
      SetFieldValues(*fields[i], i, code);
      code.SetValue("VALUE", FieldArrayValue(struct_def, *fields[i]));
      code += "{{KEY}} => {{VALUE}},";
    }
    code.Outdent();
    code += ");";
    code.Outdent();
    code += "}\n";
    GenUnionArrays(struct_def, code);
    code += "/** @var array[] vtable offset, name and unpack() code by field */";
    code += "private static $__fields = array(";
    code.Indent();
    for (size_t i = 0; i < fields.size(); i++) {
      if (fields[i]->deprecated) continue;
      SetFieldValues(*fields[i], i, code);
      code.SetValue("CODE", FieldCode(*fields[i]));
      code += "array({{SLOT}}, {{KEY}}, \"{{CODE}}\"),";
    }
    code.Outdent();
    code += ");\n";
  }

  static void SetFieldValues(const FieldDef &field, size_t index,
                             CodeWriter &code) {
    code.SetValue("KEY", Quoted(field.name));
    code.SetValue("SLOT", NumToString(field.value.offset));
    code.SetValue("I", NumToString(index));
  }

  // Before the array literal, for a field that the unpack() gives an
  // offset of: $v<I> is its string, its list (vectors of strings, structs
  // and tables), its length (other vectors, with $a<I> the first element)
  // or its position (tables, unions); null when the field is absent.
  void GenFieldRead(const StructDef &struct_def, const FieldDef &field,
                    CodeWriter &code) {
    const Type &type = field.value.type;
    const BaseType bt = type.base_type;
    if (IsScalar(bt) || IsStruct(type)) return;
    code += "$v{{I}} = null;";
    code += "if (isset($x[{{KEY}}])) {";
    code.Indent();
    code += "$u = $x[{{KEY}}];";
    if (bt == BASE_TYPE_STRUCT || bt == BASE_TYPE_UNION) {
      // A table: __arrayAt() checks where it lies.
      code += R"(if ($u === 0) {
    Table::__badOffset(0, $pos + $l[3][{{SLOT}}]);
}
$v{{I}} = $pos + $l[3][{{SLOT}}] + $u;)";
      code.Outdent();
      code += "}";
      return;
    }
    const Type elem = type.VectorType();
    const size_t size = bt == BASE_TYPE_STRING ? 1 : InlineSize(elem);
    code.SetValue("BYTES", size == 1 ? "$n" : NumToString(size) + " * $n");
    code += R"($q = $pos + $l[3][{{SLOT}}] + $u;
if ($u === 0 || $q + 4 > $len) {
    Table::__badOffset($u, $pos + $l[3][{{SLOT}}]);
}
$n = \unpack("V", $b, $q)[1];
if ($q + 4 + {{BYTES}} > $len) {
    ByteBuffer::outOfRange($q + 4, {{BYTES}}, $len);
})";
    if (bt == BASE_TYPE_STRING) {
      code += "$v{{I}} = \\substr($b, $q + 4, $n);";
    } else if (IsScalar(elem.base_type)) {
      code += "$v{{I}} = $n;";
      code += "$a{{I}} = $q + 4;";
    } else if (elem.base_type == BASE_TYPE_STRING) {
      code += "$v{{I}} = Table::__strings($b, $q + 4, $n);";
    } else if (IsStruct(elem)) {
      code.SetValue("ELEMSIZE", NumToString(InlineSize(elem)));
      code.SetValue("STRUCT",
                    StructArray(struct_def, *elem.struct_def, "$b", "$p"));
      code += R"($v{{I}} = array();
for ($k = 0, $p = $q + 4; $k < $n; $k++, $p += {{ELEMSIZE}}) {
    $v{{I}}[] = {{STRUCT}};
})";
    } else {
      code.SetValue("CLASS", ClassName(struct_def, *elem.struct_def,
                                       DefinitionName(*elem.struct_def)));
      // unpack() numbers from 1: element $k is at $q + 4 * $k.
      code += R"($v{{I}} = array();
foreach (\unpack("V" . $n, $b, $q + 4) as $k => $u) {
    if ($u === 0) {
        Table::__badOffset(0, $q + 4 * $k);
    }
    $v{{I}}[] = {{CLASS}}::__arrayAt($bb, $q + 4 * $k + $u, $depth - 1);
})";
    }
    code.Outdent();
    code += "}";
  }

  // A vector of scalars from $v<I> elements at $a<I>.
  static std::string ScalarVector(BaseType elem, const std::string &i) {
    const std::string args = "($b, $a" + i + ", $v" + i + ")";
    switch (elem) {
      case BASE_TYPE_BOOL: return "Table::__bools" + args;
      case BASE_TYPE_SHORT: return "Table::__shorts" + args;
      case BASE_TYPE_INT: return "Table::__ints" + args;
      default:
        return "\\array_values(\\unpack(\"" + std::string(UnpackCode(elem)) +
               "\" . $v" + i + ", $b, $a" + i + "))";
    }
  }

  // The expression that gives the field's value in the array literal.
  std::string FieldArrayValue(const StructDef &struct_def,
                              const FieldDef &field) const {
    const Type &type = field.value.type;
    const std::string x = "$x[" + Quoted(field.name) + "]";
    if (IsScalar(type.base_type)) {
      const std::string def = GenDefaultValue(field.value);
      if (!NeedsFix(type.base_type)) return x + " ?? " + def;
      return "isset(" + x + ") ? " + FixedScalar(type.base_type, x) + " : " +
             def;
    }
    if (IsStruct(type)) {
      return "isset(" + x + ") ? " +
             StructArray(struct_def, *type.struct_def, x, "0") + " : null";
    }
    return FieldReadValue(struct_def, field);
  }

  std::string FieldReadValue(const StructDef &struct_def,
                             const FieldDef &field) const {
    const Type &type = field.value.type;
    const std::string v = "$v" + FieldIndex(struct_def, field);
    switch (type.base_type) {
      case BASE_TYPE_STRUCT:
        return v + " === null ? null : " +
               ClassName(struct_def, *type.struct_def,
                         DefinitionName(*type.struct_def)) +
               "::__arrayAt($bb, " + v + ", $depth - 1)";
      case BASE_TYPE_UNION: {
        const FieldDef *tag = struct_def.fields.Lookup(
            field.name + UnionTypeFieldSuffix());
        const std::string t =
            tag && !tag->deprecated ? "$x[" + Quoted(tag->name) + "] ?? 0" : "0";
        return v + " === null ? null : self::__unionArray" +
               FieldIndex(struct_def, field) + "($bb, " + v + ", " + t +
               ", $depth - 1)";
      }
      case BASE_TYPE_VECTOR: {
        const Type elem = type.VectorType();
        if (IsScalar(elem.base_type)) {
          return v + " === null ? null : " +
                 ScalarVector(elem.base_type, FieldIndex(struct_def, field));
        }
        return v;
      }
      default: return v;  // a string
    }
  }

  static std::string FieldIndex(const StructDef &struct_def,
                                const FieldDef &field) {
    const auto &fields = struct_def.fields.vec;
    for (size_t i = 0; i < fields.size(); i++) {
      if (fields[i] == &field) return NumToString(i);
    }
    return "0";
  }

  // For each union field: its member table's array, by the tag's value.
  void GenUnionArrays(const StructDef &struct_def, CodeWriter &code) {
    const auto &fields = struct_def.fields.vec;
    for (size_t i = 0; i < fields.size(); i++) {
      const FieldDef &field = *fields[i];
      if (field.deprecated || field.value.type.base_type != BASE_TYPE_UNION) {
        continue;
      }
      code.SetValue("I", NumToString(i));
      code += "private static function __unionArray{{I}}(ByteBuffer $bb, "
              "$pos, $type, $depth)\n{";
      code.Indent();
      code += "switch ($type) {";
      const EnumDef &union_def = *field.value.type.enum_def;
      for (auto it = union_def.values.vec.begin();
           it != union_def.values.vec.end(); ++it) {
        const StructDef *member = (*it)->union_type;
        if (!member) continue;
        code.SetValue("TAG", NumToString((*it)->value));
        code.SetValue("CLASS",
                      ClassName(struct_def, *member, DefinitionName(*member)));
        code += "    case {{TAG}}:";
        code += "        return {{CLASS}}::__arrayAt($bb, $pos, $depth);";
      }
      code += "}";
      code += "return null;";
      code.Outdent();
      code += "}\n";
    }
  }

  void GenStructBuilder(const StructDef &struct_def, CodeWriter &code) {
    code.SetValue("ARGS", StructBuilderArgs(struct_def, ""));
    // {{NAME}}: the class name; {{ARGS}}: the field parameters.
    code += R"(
/**
 * @return int offset
 */
public static function create{{NAME}}(QuarvelBuilder $builder{{ARGS}})
{)";
    code.Indent();
    StructBuilderBody(struct_def, "", code);
    code += "return $builder->offset();";
    code.Outdent();
    code += "}";
  }

  static std::string StructBuilderArgs(const StructDef &struct_def,
                                       const std::string &name_prefix) {
    std::string args;
    for (auto it = struct_def.fields.vec.begin();
         it != struct_def.fields.vec.end(); ++it) {
      const FieldDef &field = **it;
      if (IsStruct(field.value.type)) {
        args += StructBuilderArgs(*field.value.type.struct_def,
                                  name_prefix + field.name + "_");
      } else {
        args += ", $" + Escape(name_prefix + MakeCamel(field.name, false));
      }
    }
    return args;
  }

  static void StructBuilderBody(const StructDef &struct_def,
                                const std::string &name_prefix,
                                CodeWriter &code) {
    code.SetValue("ALIGN", NumToString(struct_def.minalign));
    code.SetValue("SIZE", NumToString(struct_def.bytesize));
    code += "$builder->prep({{ALIGN}}, {{SIZE}});";
    const auto &fields = struct_def.fields.vec;
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
      const FieldDef &field = **it;
      if (field.padding) {
        code.SetValue("PAD", NumToString(field.padding));
        code += "$builder->pad({{PAD}});";
      }
      if (IsStruct(field.value.type)) {
        StructBuilderBody(*field.value.type.struct_def,
                          name_prefix + field.name + "_", code);
      } else {
        code.SetValue("METHOD", GenMethod(field));
        code.SetValue("ARG", Escape(name_prefix + MakeCamel(field.name, false)));
        code += "$builder->put{{METHOD}}(${{ARG}});";
      }
    }
  }

  void GenTableBuilders(const StructDef &struct_def, CodeWriter &code) {
    GetStartOfTable(struct_def, code);
    const auto &fields = struct_def.fields.vec;
    for (size_t i = 0; i < fields.size(); i++) {
      const FieldDef &field = *fields[i];
      if (field.deprecated) continue;
      code.SetValue("FIELD", Camel(field.name));
      code.SetValue("INDEX", NumToString(i));
      if (field.value.type.base_type == BASE_TYPE_UNION) {
        // {{FIELD}}: camel-cased field; {{INDEX}}: field number.
        code += R"(public static function add{{FIELD}}(QuarvelBuilder $builder, $offset)
{
    $builder->addOffsetX({{INDEX}}, $offset, 0);
}
)";
      } else {
        BuildFieldOfTable(field, code);
      }
      if (field.value.type.base_type == BASE_TYPE_VECTOR) {
        BuildVectorOfTable(field, code);
      }
    }
    GetEndOffsetOnTable(struct_def, code);
  }

  void GetStartOfTable(const StructDef &struct_def, CodeWriter &code) {
    code.SetValue("NUMFIELDS", NumToString(struct_def.fields.vec.size()));
    // {{NAME}}: the class name; {{NUMFIELDS}}: slots, deprecated included.
    code += R"(/**
 * @param QuarvelBuilder $builder
 * @return void
 */
public static function start{{NAME}}(QuarvelBuilder $builder)
{
    $builder->StartObject({{NUMFIELDS}});
}

/**
 * @param QuarvelBuilder $builder
 * @return {{NAME}}
 */)";
    std::string params;
    for (auto it = struct_def.fields.vec.begin();
         it != struct_def.fields.vec.end(); ++it) {
      if ((*it)->deprecated) continue;
      params += (params.empty() ? "$" : ", $") + Escape((*it)->name);
    }
    code.SetValue("PARAMS", params);
    code += "public static function create{{NAME}}(QuarvelBuilder $builder, "
            "{{PARAMS}})\n{";
    code.Indent();
    code += "$builder->startObject({{NUMFIELDS}});";
    for (auto it = struct_def.fields.vec.begin();
         it != struct_def.fields.vec.end(); ++it) {
      if ((*it)->deprecated) continue;
      code.SetValue("FIELD", Camel((*it)->name));
      code.SetValue("ARG", Escape((*it)->name));
      code += "self::add{{FIELD}}($builder, ${{ARG}});";
    }
    GenEndBody(struct_def, code);
    code.Outdent();
    code += "}";
    code += "";
  }

  // Ends the table and checks its required fields.
  static void GenEndBody(const StructDef &struct_def, CodeWriter &code) {
    code += "$o = $builder->endObject();";
    for (auto it = struct_def.fields.vec.begin();
         it != struct_def.fields.vec.end(); ++it) {
      if ((*it)->deprecated || !(*it)->required) continue;
      code.SetValue("SLOT", NumToString((*it)->value.offset));
      code.SetValue("FIELDNAME", (*it)->name);
      code += "$builder->required($o, {{SLOT}});  // {{FIELDNAME}}";
    }
    code += "return $o;";
  }

  void BuildFieldOfTable(const FieldDef &field, CodeWriter &code) {
    const Type &type = field.value.type;
    code.SetValue("BASIC", GenTypeBasic(type));
    code.SetValue("ARG", ParamName(field.name));
    code.SetValue("METHOD", GenMethod(field));
    code.SetValue("DEFAULT", BuilderDefault(field.value));
    // {{BASIC}}: PHP type; {{FIELD}}: camel-cased field; {{ARG}}: parameter;
    // {{METHOD}}: builder method stem; {{INDEX}}: field number;
    // {{DEFAULT}}: default value.
    code += R"(/**
 * @param QuarvelBuilder $builder
 * @param {{BASIC}}
 * @return void
 */
public static function add{{FIELD}}(QuarvelBuilder $builder, ${{ARG}})
{)";
    if (field.key && IsScalar(type.base_type)) {
      // A key is written even when it equals its default, as every writer
      // does.
      code += R"(    $builder->add{{METHOD}}(${{ARG}});
    $builder->slot({{INDEX}});
}
)";
      return;
    }
    code += R"(    $builder->add{{METHOD}}X({{INDEX}}, ${{ARG}}, {{DEFAULT}});
}
)";
  }

  // The pack() code of a vector's scalar elements, or "" for those added one
  // by one (bools, which pack() would not turn into 0 and 1; offsets).
  static std::string PackCode(BaseType type) {
    switch (type) {
      case BASE_TYPE_NONE:
      case BASE_TYPE_UTYPE:
      case BASE_TYPE_BYTE:
      case BASE_TYPE_UBYTE: return "C";
      case BASE_TYPE_SHORT:
      case BASE_TYPE_USHORT: return "v";
      case BASE_TYPE_INT:
      case BASE_TYPE_UINT: return "V";
      case BASE_TYPE_LONG:
      case BASE_TYPE_ULONG: return "P";
      case BASE_TYPE_FLOAT: return "g";
      case BASE_TYPE_DOUBLE: return "e";
      default: return "";
    }
  }

  // Every vector gets a create method; its elements are added as scalars or
  // as offsets.
  void BuildVectorOfTable(const FieldDef &field, CodeWriter &code) {
    const Type elem = field.value.type.VectorType();
    code.SetValue("ELEMSIZE", NumToString(InlineSize(elem)));
    code.SetValue("ALIGN", NumToString(InlineAlignment(elem)));
    code.SetValue("ADD", IsScalar(elem.base_type)
                             ? "add" + Camel(GenTypeBasic(elem))
                             : "addOffset");
    // {{FIELD}}: camel-cased field; {{ELEMSIZE}}, {{ALIGN}}: element size
    // and alignment; {{ADD}}: builder method for one element.
    code += R"(/**
 * @param QuarvelBuilder $builder
 * @param array offset array
 * @return int vector offset
 */
public static function create{{FIELD}}Vector(QuarvelBuilder $builder, array $data)
{
    $builder->startVector({{ELEMSIZE}}, count($data), {{ALIGN}});)";
    const std::string code_letter = PackCode(elem.base_type);
    if (code_letter.empty()) {
      code += R"(    for ($i = count($data) - 1; $i >= 0; $i--) {
        $builder->{{ADD}}($data[$i]);
    })";
    } else {
      // Packed at once: the bytes the adds, last element first, would write.
      code.SetValue("CODE", code_letter);
      code += "    $builder->addPacked(\\pack(\"{{CODE}}*\", ...$data), {{ELEMSIZE}});";
    }
    code += R"(    return $builder->endVector();
}
)";
    // {{FIELD}}: camel-cased field; {{ELEMSIZE}}, {{ALIGN}}: element size
    // and alignment.
    code += R"(/**
 * @param QuarvelBuilder $builder
 * @param int $numElems
 * @return void
 */
public static function start{{FIELD}}Vector(QuarvelBuilder $builder, $numElems)
{
    $builder->startVector({{ELEMSIZE}}, $numElems, {{ALIGN}});
}
)";
  }

  void GetEndOffsetOnTable(const StructDef &struct_def, CodeWriter &code) {
    // {{NAME}}: the class name.
    code += R"(/**
 * @param QuarvelBuilder $builder
 * @return int table offset
 */
public static function end{{NAME}}(QuarvelBuilder $builder)
{)";
    code.Indent();
    GenEndBody(struct_def, code);
    code.Outdent();
    code += "}";
    if (parser_.root_struct_def_ != &struct_def) return;
    code.SetValue("IDENT", parser_.file_identifier_.empty()
                               ? ""
                               : ", \"" + parser_.file_identifier_ + "\"");
    // {{NAME}}: the class name; {{IDENT}}: the identifier argument.
    code += R"(
public static function finish{{NAME}}Buffer(QuarvelBuilder $builder, $offset)
{
    $builder->finish($offset{{IDENT}});
})";
  }
};

}  // namespace php

bool GeneratePhp(const Parser &parser, const std::string &file_name,
                 GeneratedFiles *out, std::string *error) {
  php::PhpGenerator generator(parser, file_name);
  return generator.GenerateFiles(out, error);
}

}  // namespace quarvel
