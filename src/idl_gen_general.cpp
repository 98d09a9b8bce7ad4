// Java and C# source for the enums, structs and tables of a schema: one class
// file per definition in a directory per namespace (or one file per schema
// with --gen-onefile). One generator serves both languages; every choice that
// differs between them comes from a language profile (LanguageParameters).
// This file's external interface is GenerateJava and GenerateCSharp.
// Tested by general_gen_test.cpp.

#include <cassert>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "quarvel/code_generators.h"
#include "quarvel/idl.h"
#include "quarvel/util.h"
#include "generators.h"
#include "name_escape.h"

namespace quarvel {

// Keep in sync with the package of the runtime in java/ (and README.md).
#define QUARVEL_JAVA_RUNTIME_PACKAGE "io.quarvel"

// The profiles of the table below, picked by the entry functions.
enum Language { kJava = 0, kCSharp = 1 };

// One row of spellings per language, filled by position in the table below, so a field that is
// added or moved here must be added or moved in both rows. Many strings carry their own spaces and
// line breaks because the templates join them without adding any: bool_type ends in a space,
// const_modifier has one on each side, and class_open ends in a newline.
struct LanguageParameters {
  // Besides answering IsJava and IsCSharp, this is added to the index into kGeneralTypeNames as
  // the column number, so it must equal the row's own position: 0 for Java, 1 for C#.
  Language language;
  // Camel passes this to MakeCamel, so a field hit_points is read through hitPoints in Java and
  // HitPoints in C#. Names that follow a prefix, as in addHitPoints, pass true themselves and do
  // not depend on it.
  bool upper_method_names;
  std::string file_extension;
  std::string string_type;
  std::string bool_type;
  std::string class_open;
  // The C# accessor is a struct, a value type that cannot be null. That is why absent C# objects
  // need nullable_suffix and a cast, while Java returns a plain null.
  std::string accessor_keyword;
  std::string const_modifier;
  std::string sealed_modifier;
  std::string enum_keyword;
  std::string enum_terminator;
  // getter_open and getter_close work as a pair. Java opens a method with "()" and closes nothing
  // extra; C# opens a property with " { get", whose additional brace getter_close must balance. A
  // template that writes one without the other yields unbalanced braces in C#.
  std::string getter_open;
  std::string getter_close;
  std::string extends_marker;
  std::string namespace_keyword;
  std::string namespace_open;
  std::string namespace_close;
  // A Java ByteBuffer starts out big-endian, while the generated code reads little-endian data, so
  // the Java root accessor sets the order before its first read. C# needs no such statement and
  // leaves this empty.
  std::string byte_order_setup;
  std::string position_call;
  std::string builder_offset_call;
  // Put before instance members of the runtime. A Java accessor inherits them from Table or Struct
  // and names them directly; a C# struct cannot inherit, so it reaches them through its __p
  // member.
  std::string instance_prefix;
  // Put before static runtime helpers such as __offset and __indirect. It differs from
  // instance_prefix because static methods have no __p to go through in C#.
  std::string static_prefix;
  std::string nullable_suffix;
  std::string imports;
  CommentConfig comment_config;
};

// Indexed by Language.
static const LanguageParameters language_parameters[] = {
    {kJava, false, ".java", "String", "boolean ", " {\n",
     "class ", " final ", "final ", "final class ", ";\n", "()", "",
     " extends ", "package ", ";", "", "_bb.order(ByteOrder.LITTLE_ENDIAN); ",
     "position()", "offset()", "", "", "",
     "import java.nio.*;\nimport java.lang.*;\nimport java.util.*;\n"
     "import " QUARVEL_JAVA_RUNTIME_PACKAGE ".*;\n\n"
     "@SuppressWarnings(\"unused\")\n",
     {"/**", " *", " */"}},
    {kCSharp, true, ".cs", "string", "bool ", "\n{\n", "struct ",
     " readonly ", "", "enum ", ",\n", " { get", "} ", " : ", "namespace ",
     "\n{", "\n}\n", "", "Position", "Offset", "__p.", "Table.", "?",
     "using System;\nusing Quarvel;\n\n",
     {nullptr, "///", nullptr}},
};

namespace general {

// Java and C# names of the base types, three per BaseType (the third
// column, Go spellings, is read by no profile).
static const char *const kGeneralTypeNames[] = {
    "byte",    "byte",         "byte",    // NONE
    "byte",    "byte",         "byte",    // UTYPE
    "boolean", "bool",         "byte",    // BOOL
    "byte",    "sbyte",        "int8",    // BYTE
    "byte",    "byte",         "byte",    // UBYTE
    "short",   "short",        "int16",   // SHORT
    "short",   "ushort",       "uint16",  // USHORT
    "int",     "int",          "int32",   // INT
    "int",     "uint",         "uint32",  // UINT
    "long",    "long",         "int64",   // LONG
    "long",    "ulong",        "uint64",  // ULONG
    "float",   "float",        "float32",  // FLOAT
    "double",  "double",       "float64",  // DOUBLE
    "int",     "StringOffset", "int",     // STRING
    "int",     "VectorOffset", "int",     // VECTOR
    "int",     "int",          "int",     // STRUCT
    "int",     "int",          "int",     // UNION
};

// Builds each definition's text in a CodeWriter, then either saves it as its own file or collects
// it for SaveOneFile. The helpers share more than arguments: a value given to the writer with
// SetValue stays for later templates, so a method may rely on names its caller set. GenMutator,
// for example, uses the SLOT and IP of SetFieldValues, and GenVectorBuilders uses the START of
// GenTableMethods. Reordering calls or reusing a value name can therefore change text written much
// later.
class GeneralGenerator : public BaseGenerator {
 public:
  // Language doubles as the index into language_parameters, so the enumerators and the rows must
  // stay in the same order. The current namespace stays null until generate() sets it.
  GeneralGenerator(const Parser &parser, const std::string &file_name,
                   Language language)
      : BaseGenerator(parser, file_name, "", "."),
        lang_(language_parameters[language]),
        cur_name_space_(nullptr) {}

  bool generate() override;

  const Namespace *CurrentNameSpace() const override {
    return cur_name_space_;
  }
  // An accessor's name; C# refuses members named as their class.
  std::string MemberName(const StructDef &struct_def,
                         const std::string &field_name) const {
    // The comparison is made after camel-casing, so only the final spelling counts. With a table
    // Foo and a field foo, C# gets Foo, which equals the class name and becomes Foo_; Java gets
    // foo, which differs and stays as it is.
    std::string name = EscapedName(Camel(field_name));
    return name == EscapedName(struct_def.name) ? name + "_" : name;
  }
  // Names that stand alone in the output must pass through here, since a schema name may be a
  // keyword of the target language. Names glued to a prefix, such as the create, end and getRootAs
  // methods, use the raw name instead.
  std::string EscapedName(const std::string &name) const override {
    return EscapeName(name, IsJava() ? NameLanguage::kJava
                                     : NameLanguage::kCSharp);
  }

 private:
  bool IsJava() const { return lang_.language == kJava; }
  bool IsCSharp() const { return lang_.language == kCSharp; }

  bool SaveType(const std::string &file_base, const Namespace &ns,
                const std::string &class_text, bool with_preamble);
  // One definition's text for --gen-onefile.
  struct OneFilePiece {
    // Points at the definition's own namespace in the parser's model and is not owned here.
    // SaveOneFile groups pieces by its dotted name, not by this pointer.
    const Namespace *ns;
    std::string text;
  };
  bool SaveOneFile(const std::vector<OneFilePiece> &pieces);
  std::string OuterClassHead() const;
  const Namespace *OwnNameSpace(const Definition &def) const;
  bool SingleNameSpace() const;
  std::string DottedName(const Namespace &ns) const;
  // Java's one file holds the classes as members of one outer class.
  bool NestedInOneFile() const { return IsJava() && parser_.opts.gen_onefile; }
  // A Java member class that is not static would need an instance of the outer class to be
  // created, so new Name() in the static methods would not compile. Separate files hold top-level
  // classes, where static is not allowed, hence the empty string.
  std::string NestedModifier() const {
    return NestedInOneFile() ? "static " : "";
  }
  // In Java's one file every class is reached by its bare name.
  std::string WrapInNameSpace(const Definition &def) const {
    if (NestedInOneFile()) return EscapedName(def.name);
    return BaseGenerator::WrapInNameSpace(def);
  }

  // Type names, casts and masks (see the profile table above).
  std::string GenTypeBasic(const Type &type, bool user_types) const;
  std::string GenTypeBasic(const Type &type) const {
    return GenTypeBasic(type, true);
  }
  // Having an enum_def is not enough to be an enum value: a union carries one too, and so can a
  // vector of enums. The integer check keeps both out, so they are not cast as if they were single
  // enum numbers.
  static bool IsEnum(const Type &type) {
    return type.enum_def != nullptr && IsInteger(type.base_type);
  }
  std::string GenTypePointer(const Type &type) const;
  std::string GenTypeGet(const Type &type) const;
  Type DestinationType(const Type &type, bool into_vector) const;
  // Gives the type an accessor returns. It looks inside vectors, so a Java vector of ubyte yields
  // int for its element accessor, the same type as a plain ubyte field.
  std::string GenTypeNameDest(const Type &type) const {
    return GenTypeGet(DestinationType(type, true));
  }
  std::string DestinationMask(const Type &type, bool into_vector) const;
  std::string DestinationCast(const Type &type) const;
  std::string SourceCast(const Type &type, bool narrow = true) const;
  // Offsets are never narrowed or cast, only scalars. Without this test a vector argument of an
  // add method would receive the cast of its element type, because SourceCast looks through
  // vectors.
  std::string SourceCastBasic(const Type &type, bool narrow = true) const {
    return IsScalar(type.base_type) ? SourceCast(type, narrow) : "";
  }
  std::string GenDefaultValue(const Value &value, bool user_types = true) const;
  std::string GenEnumDefaultValue(const Value &value) const;
  std::string GenDefaultValueBasic(const Value &value,
                                   bool user_types = true) const;
  std::string GenOffsetType(const StructDef &struct_def) const;
  std::string GenOffsetConstruct(const StructDef &struct_def,
                                 const std::string &expr) const;
  std::string GenVectorOffsetType() const {
    return IsCSharp() ? "VectorOffset" : "int";
  }
  // Gives the first letter of a runtime or generated method name in the language's own case:
  // FunctionStart('G') + "etInt" is getInt in Java and GetInt in C#. The argument must be the
  // upper-case letter, as C# gets it unchanged.
  std::string FunctionStart(char upper) const {
    return std::string(1, lang_.language == kJava
                              ? static_cast<char>(tolower(upper))
                              : upper);
  }
  std::string GenGetter(const Type &type) const;
  std::string GenSetter(const Type &type) const;
  std::string GenMethod(const Type &type) const;
  // Yields the total size of the buffer, not the bytes that remain in it. Offsets counted from the
  // end of the buffer are turned into positions by subtracting them from this length, so a limit
  // or remaining count would not do.
  std::string GenByteBufferLength(const std::string &name) const {
    return name + (IsCSharp() ? ".Length" : ".array().length");
  }
  std::string Camel(const std::string &name) const {
    return MakeCamel(name, lang_.upper_method_names);
  }

  void GenDocComment(const std::vector<std::string> &dc, const char *prefix,
                     CodeWriter &code) const;

  // Enums and the first half of accessor classes.
  void GenEnum(const EnumDef &enum_def, CodeWriter &code) const;
  void GenEnumValues(const EnumDef &enum_def, CodeWriter &code) const;
  void GenEnumNames(const EnumDef &enum_def, CodeWriter &code) const;
  std::string GenEnumValue(const EnumDef &enum_def, int64_t value) const;
  void GenStruct(const StructDef &struct_def, CodeWriter &code) const;
  void GenClassHead(const StructDef &struct_def, CodeWriter &code) const;
  void GenRootAccessors(const StructDef &struct_def, CodeWriter &code) const;
  void GenFieldAccessors(const StructDef &struct_def, const FieldDef &field,
                         CodeWriter &code) const;
  void SetFieldValues(const StructDef &struct_def, const FieldDef &field,
                      CodeWriter &code) const;
  void GenConvenienceAccessor(const FieldDef &field, CodeWriter &code) const;
  void GenMainAccessor(const StructDef &struct_def, const FieldDef &field,
                       CodeWriter &code) const;
  void GenScalarAccessor(const StructDef &struct_def, const FieldDef &field,
                         CodeWriter &code) const;
  void GenStructAccessor(const StructDef &struct_def, const FieldDef &field,
                         CodeWriter &code) const;
  void GenVectorAccessor(const FieldDef &field, CodeWriter &code) const;
  void GenVectorExtras(const FieldDef &field, CodeWriter &code) const;
  void GenNestedAccessors(const FieldDef &field, CodeWriter &code) const;
  const StructDef *NestedRoot(const FieldDef &field) const;
  void GenMutator(const StructDef &struct_def, const FieldDef &field,
                  CodeWriter &code) const;

  // The second half: builders, keys and the class end.
  void GenStructArgs(const StructDef &struct_def, CodeWriter &code,
                     const std::string &name_prefix) const;
  void GenStructBody(const StructDef &struct_def, CodeWriter &code,
                     const std::string &name_prefix) const;
  void GenStructCreate(const StructDef &struct_def, CodeWriter &code) const;
  void GenTableMethods(const StructDef &struct_def, CodeWriter &code) const;
  void GenTableCreate(const StructDef &struct_def, CodeWriter &code) const;
  void GenTableCreateArgs(const StructDef &struct_def, CodeWriter &code) const;
  void GenTableCreateAdds(const StructDef &struct_def, CodeWriter &code) const;
  const FieldDef *GenTableAdds(const StructDef &struct_def,
                               CodeWriter &code) const;
  void GenVectorBuilders(const FieldDef &field, CodeWriter &code) const;
  void GenTableEnd(const StructDef &struct_def, CodeWriter &code) const;
  void GenKeyMethods(const StructDef &struct_def, const FieldDef &key_field,
                     CodeWriter &code) const;
  void GenKeyCompare(const StructDef &struct_def, const FieldDef &key_field,
                     CodeWriter &code) const;
  void GenLookupByKey(const StructDef &struct_def, const FieldDef &key_field,
                      CodeWriter &code) const;
  std::string GenKeyGetter(const FieldDef &key_field) const;
  void GenLookupLoop(const FieldDef &key_field, CodeWriter &code) const;
  void GenLookupKeyGetter(const FieldDef &key_field, CodeWriter &code) const;
  std::string GenOffsetGetter(const FieldDef &key_field,
                              const char *table_var) const;
  std::string KeyRead(const FieldDef &key_field) const;
  static std::string JavaUnsignedCompare(const Type &type);
  void GenKeyReader(const FieldDef &key_field, CodeWriter &code) const;

  // Refers to a row of the static table, which lives as long as the program, so nothing is copied
  // or freed.
  const LanguageParameters &lang_;
  // Set before each definition is generated, as names are written relative to it; NestedRoot also
  // starts its search here. It points into the parser's model, which must outlive the generator.
  const Namespace *cur_name_space_;
};

// ---- Files ----

bool GeneralGenerator::generate() {
  // The parser must hold at least one namespace, because back() on an empty list is undefined.
  // This starting value is replaced for every definition in the loops below.
  cur_name_space_ = parser_.namespaces_.back();
  const bool onefile = parser_.opts.gen_onefile;
  std::vector<OneFilePiece> pieces;
  for (auto it = parser_.enums_.vec.begin(); it != parser_.enums_.vec.end();
       ++it) {
    cur_name_space_ = OwnNameSpace(**it);
    CodeWriter code;
    // In Java's one file the class sits one level inside the outer class, whose braces SaveOneFile
    // adds later. The indentation has to be set before any text is written, since the finished
    // text is joined as it stands.
    if (NestedInOneFile()) code.Indent();
    GenEnum(**it, code);
    if (onefile) {
      // A definition that GenEnum skips still adds a piece, with empty text. SaveOneFile tolerates
      // such pieces, and SaveType likewise writes no file for empty text.
      pieces.push_back({(*it)->defined_namespace, TextOf(code)});
    } else if (!SaveType(EscapedName((*it)->name), *(*it)->defined_namespace,
                         TextOf(code), false)) {
      // Stops at the first file that cannot be saved. Files handed over before that are not taken
      // back here.
      return false;
    }
  }
  // Structs and tables come after all enums, and in one file the pieces keep this order. A
  // namespace that has both can therefore turn up in more than one run.
  for (auto it = parser_.structs_.vec.begin(); it != parser_.structs_.vec.end();
       ++it) {
    cur_name_space_ = OwnNameSpace(**it);
    CodeWriter code;
    if (NestedInOneFile()) code.Indent();
    GenStruct(**it, code);
    if (onefile) {
      pieces.push_back({(*it)->defined_namespace, TextOf(code)});
    } else if (!SaveType(EscapedName((*it)->name), *(*it)->defined_namespace,
                         TextOf(code), true)) {
      // Classes ask for the imports with true, because they name ByteBuffer and the runtime's
      // types. Enum files above pass false: they hold only constants and, in Java, strings.
      return false;
    }
  }
  if (!onefile) return true;
  return SaveOneFile(pieces);
}

// The namespace that names are written relative to while generating def.
// One C# file of several namespaces gets one namespace block per run of
// definitions, so each is written relative to its own; the Java file's
// classes all sit in one outer class, where bare names reach each other.
const Namespace *GeneralGenerator::OwnNameSpace(const Definition &def) const {
  // Separate files each declare the namespace of their definition, so names are written relative
  // to exactly that one.
  if (!parser_.opts.gen_onefile) return def.defined_namespace;
  if (IsJava()) return parser_.namespaces_.back();
  return SingleNameSpace() ? parser_.namespaces_.back() : def.defined_namespace;
}

// True when every definition of the schema's own belongs to the schema's
// last namespace: the one C# file is then a single namespace block.
bool GeneralGenerator::SingleNameSpace() const {
  // Namespaces are compared by their dotted text, so two Namespace objects with the same
  // components count as one. Definitions marked generated are passed over because they add no text
  // to the file.
  const std::string last = DottedName(*parser_.namespaces_.back());
  for (const auto *def : parser_.enums_.vec) {
    if (!def->generated && DottedName(*def->defined_namespace) != last) {
      return false;
    }
  }
  for (const auto *def : parser_.structs_.vec) {
    if (!def->generated && DottedName(*def->defined_namespace) != last) {
      return false;
    }
  }
  return true;
}

// Each component is escaped by itself, so one that is a keyword of the target language stays
// usable inside the dotted name. A namespace without components gives the empty string, which the
// callers take to mean that no namespace line or block is written.
std::string GeneralGenerator::DottedName(const Namespace &ns) const {
  std::string name;
  for (const auto &component : ns.components) {
    name += (name.empty() ? "" : ".") + EscapedName(component);
  }
  return name;
}

// The outer class of Java's one file is public and named as the file when
// that name can be a class name there; otherwise (a file name that is no
// identifier, is reserved or names a member class) it is a package-private
// class, which a file of any name may hold, named after the file with
// every other character made "_" and a final "_".
std::string GeneralGenerator::OuterClassHead() const {
  // A file name monster gives "public final class monster" if no member class has that name.
  // my-schema is no identifier and gives "final class my_schema_"; 3d starts with a digit and
  // gives "final class _3d_".
  const std::string &name = file_name_;
  bool usable = !name.empty() && !isdigit(static_cast<unsigned char>(name[0])) &&
                !IsReservedName(name, NameLanguage::kJava);
  for (char c : name) {
    usable = usable && (isalnum(static_cast<unsigned char>(c)) || c == '_');
  }
  // Java does not let a member class share the name of the class around it, so a definition
  // spelled like the file rules the plain name out. The escaped spelling is compared, because that
  // is the one written into the file.
  for (const auto *def : parser_.enums_.vec) {
    usable = usable && (def->generated || EscapedName(def->name) != name);
  }
  for (const auto *def : parser_.structs_.vec) {
    usable = usable && (def->generated || EscapedName(def->name) != name);
  }
  if (usable) return "public final class " + name;
  std::string sanitized;
  for (char c : name) {
    sanitized += isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  // Handles a first character that cannot start an identifier, and also a name with no characters
  // at all, which becomes "_" here and "__" once the final underscore is added.
  if (sanitized.empty() || isdigit(static_cast<unsigned char>(sanitized[0]))) {
    sanitized = "_" + sanitized;
  }
  return "final class " + sanitized + "_";
}

// Java allows one public top-level class per file, named as the file: the
// definitions become static member classes of a class named after the
// schema. C# writes one namespace block per run of definitions of one
// namespace (a single block, as before, when there is only one namespace).
bool GeneralGenerator::SaveOneFile(const std::vector<OneFilePiece> &pieces) {
  std::string all;
  for (const auto &piece : pieces) all += piece.text;
  // Nothing to write is a success, not an error: when each definition was skipped as generated, no
  // file is added. The check also protects the size() - 1 below, which would wrap around on an
  // empty string.
  if (all.empty()) return true;
  const Namespace &last = *parser_.namespaces_.back();
  if (IsJava()) {
    CodeWriter code;
    code.SetValue("HEAD", OuterClassHead());
    code.Write("{{HEAD}} {\n");
    // The last member class ends in an empty line: the outer brace follows
    // it directly.
    std::string text = TextOf(code) + all.substr(0, all.size() - 1) + "}\n";
    return SaveType(file_name_, last, text, true);
  }
  // With a single namespace the pieces can simply be joined, and SaveType adds the one block
  // around them. The loop below is needed only when definitions of different namespaces follow one
  // another.
  if (SingleNameSpace()) return SaveType(file_name_, last, all, true);
  CodeWriter code;
  code.SetValue("BANNER", QuarvelGeneratedWarning());
  code.Write("// {{BANNER}}");
  // These imports stand outside all the blocks, for the runs of the unnamed namespace, which get
  // no block of their own. C# requires using directives before the declarations of their scope, so
  // they cannot wait until such a run comes up.
  code.WriteVerbatim(lang_.imports);
  std::string text = TextOf(code);
  bool after_block = false;
  // The inner loop does the advancing of i. It always takes at least the piece that ns was read
  // from, so the outer loop ends. Pieces from namespaces A, A, B, A give three blocks, A, B and A:
  // runs are never merged across another namespace, which keeps the order of the definitions.
  for (size_t i = 0; i < pieces.size();) {
    const std::string ns = DottedName(*pieces[i].ns);
    std::string run;
    for (; i < pieces.size() && DottedName(*pieces[i].ns) == ns; i++) {
      run += pieces[i].text;
    }
    // A run made up only of skipped definitions leaves no empty namespace block behind, and it
    // leaves after_block as it was, so the spacing between the written blocks is not affected.
    if (run.empty()) continue;
    if (after_block) text += "\n";
    after_block = !ns.empty();
    if (ns.empty()) {
      text += run;
      continue;
    }
    // The writer is reused for every block. Without this its earlier text, starting with the
    // banner and the outer imports, would be added again with each run.
    code.Clear();
    code.SetValue("KEYWORD", lang_.namespace_keyword);
    code.SetValue("NAMESPACE", ns);
    code.SetValue("OPEN", lang_.namespace_open);
    code.Write("{{KEYWORD}}{{NAMESPACE}}{{OPEN}}\n\n");
    code.WriteVerbatim(lang_.imports);
    text += TextOf(code) + run + lang_.namespace_close;
  }
  // The directory follows the schema's last namespace even though the file holds several, as a
  // single file can lie in only one place.
  AddFile(NamespaceDir(last) + file_name_ + lang_.file_extension, text);
  return true;
}

// Puts the parts together in the order the languages need: banner, namespace line, imports, class
// text, closing. Java wants its package before the imports, and in C# the using lines land inside
// the namespace block. Empty class text means the definition was skipped, and the result is then
// true without a file.
bool GeneralGenerator::SaveType(const std::string &file_base,
                                const Namespace &ns,
                                const std::string &class_text,
                                bool with_preamble) {
  if (class_text.empty()) return true;
  std::string namespace_name = DottedName(ns);
  CodeWriter code;
  code.SetValue("BANNER", QuarvelGeneratedWarning());
  code.SetValue("KEYWORD", lang_.namespace_keyword);
  code.SetValue("NAMESPACE", namespace_name);
  code.SetValue("OPEN", lang_.namespace_open);
  code.Write("// {{BANNER}}");
  if (!namespace_name.empty()) code.Write("{{KEYWORD}}{{NAMESPACE}}{{OPEN}}\n\n");
  if (with_preamble) code.WriteVerbatim(lang_.imports);
  std::string text = TextOf(code) + class_text;
  // Closes what namespace_open began and so must hang on the same condition. In C# an unnamed
  // namespace would otherwise get a closing brace with no opening one; Java's closing text is
  // empty.
  if (!namespace_name.empty()) text += lang_.namespace_close;
  AddFile(NamespaceDir(ns) + file_base + lang_.file_extension, text);
  return true;
}

// ---- Types ----

std::string GeneralGenerator::GenTypeBasic(const Type &type,
                                           bool user_types) const {
  // With user_types, C# keeps enum types and typed offsets, so the compiler can tell an Offset of
  // one table from that of another. Callers that need the plain number, for casts, read methods or
  // enum bases, pass false and get the table's name.
  if (IsCSharp() && user_types) {
    if (IsEnum(type)) return WrapInNameSpace(*type.enum_def);
    if (type.base_type == BASE_TYPE_STRUCT) {
      return "Offset<" + WrapInNameSpace(*type.struct_def) + ">";
    }
  }
  // The table is read in rows of three names, with the language as the column. Its rows must
  // therefore stay in the order of BaseType: for base type number 6, USHORT, entry 18 is Java's
  // short and entry 19 is C#'s ushort.
  return kGeneralTypeNames[type.base_type * 3 + lang_.language];
}

// Names the class or type an accessor hands back for a value that is not a scalar. A vector gives
// the type of its elements, since its accessor returns one element at a time. For a C# union the
// result is TTable, the type parameter that GenConvenienceAccessor adds to the method.
std::string GeneralGenerator::GenTypePointer(const Type &type) const {
  switch (type.base_type) {
    case BASE_TYPE_STRING: return lang_.string_type;
    case BASE_TYPE_VECTOR: return GenTypeGet(type.VectorType());
    case BASE_TYPE_STRUCT: return WrapInNameSpace(*type.struct_def);
    case BASE_TYPE_UNION: return IsCSharp() ? "TTable" : "Table";
    default: return "Table";
  }
}

std::string GeneralGenerator::GenTypeGet(const Type &type) const {
  return IsScalar(type.base_type) ? GenTypeBasic(type) : GenTypePointer(type);
}

// Java has no unsigned types: unsigned values are read into the next wider
// signed type.
Type GeneralGenerator::DestinationType(const Type &type,
                                       bool into_vector) const {
  // C# has unsigned types and keeps the type unchanged. In Java a ubyte or ushort fits in int and
  // a uint in long, but a ulong has no wider type: it falls to the default and stays a long with
  // the same bits.
  if (!IsJava()) return type;
  switch (type.base_type) {
    case BASE_TYPE_UBYTE:
    case BASE_TYPE_USHORT: return Type(BASE_TYPE_INT);
    case BASE_TYPE_UINT: return Type(BASE_TYPE_LONG);
    case BASE_TYPE_VECTOR:
      // Only accessors and mutators want the element type. Builder arguments pass false, because
      // there the vector stands for its offset and must remain a vector.
      if (into_vector) return DestinationType(type.VectorType(), into_vector);
      return type;
    default: return type;
  }
}

std::string GeneralGenerator::DestinationMask(const Type &type,
                                              bool into_vector) const {
  // Widening a negative Java number copies its sign bit, so the mask removes the upper bits again.
  // A ubyte of 200 is read as the byte -56; -56 & 0xFF is 200. These cases must match those of
  // DestinationType, or a widened value would keep its sign.
  if (!IsJava()) return "";
  switch (type.base_type) {
    case BASE_TYPE_UBYTE: return " & 0xFF";
    case BASE_TYPE_USHORT: return " & 0xFFFF";
    case BASE_TYPE_UINT: return " & 0xFFFFFFFFL";
    case BASE_TYPE_VECTOR:
      return into_vector ? DestinationMask(type.VectorType(), into_vector) : "";
    default: return "";
  }
}

std::string GeneralGenerator::DestinationCast(const Type &type) const {
  if (type.base_type == BASE_TYPE_VECTOR) {
    return DestinationCast(type.VectorType());
  }
  // Only uint needs a cast in front of the read, because its mask is a long. Stored bits of all
  // ones are read as -1, become -1L, and & 0xFFFFFFFFL makes them 4294967295. The narrower types
  // reach int without a cast.
  if (IsJava() && type.base_type == BASE_TYPE_UINT) return "(long)";
  if (IsCSharp() && IsEnum(type)) {
    return "(" + WrapInNameSpace(*type.enum_def) + ")";
  }
  return "";
}

// The way back from DestinationCast: takes the wider Java value, or the C# enum, to the type the
// builder and the buffer store. Narrowing keeps the low bits, so (byte)200 stores the pattern that
// reads back as 200 through the mask.
std::string GeneralGenerator::SourceCast(const Type &type, bool narrow) const {
  if (type.base_type == BASE_TYPE_VECTOR) {
    return SourceCast(type.VectorType(), narrow);
  }
  // narrow is false when the value already has the storage type, as the elements of a Java byte[]
  // or short[] do. C# ignores the flag, since an enum needs its cast in either case.
  if (IsJava() && narrow) {
    switch (type.base_type) {
      case BASE_TYPE_UINT: return "(int)";
      case BASE_TYPE_USHORT: return "(short)";
      case BASE_TYPE_UBYTE: return "(byte)";
      default: return "";
    }
  }
  if (IsCSharp() && IsEnum(type)) return "(" + GenTypeBasic(type, false) + ")";
  return "";
}

// ---- Default values ----

namespace {

// A ulong enum constant, kept in the model as the int64 bit pattern, as C#
// spells it: unsigned.
std::string UnsignedText(const std::string &constant) {
  // Only a leading minus marks a constant whose top bit is set; others are already spelled
  // correctly. "-1" becomes 18446744073709551615, the same 64 bits read as unsigned.
  if (constant.empty() || constant[0] != '-') return constant;
  return NumToString(StringToUInt(constant.c_str()));
}

}  // namespace

std::string GeneralGenerator::GenDefaultValue(const Value &value,
                                              bool user_types) const {
  // A union also carries an enum_def, but its default is an offset and not the name of an enum
  // value, so it goes on to the plain cases. With user_types false an enum default stays a number,
  // which is what the builder's add methods take.
  if (IsCSharp() && user_types && value.type.enum_def &&
      value.type.base_type != BASE_TYPE_UNION) {
    return GenEnumDefaultValue(value);
  }
  const std::string long_suffix = IsJava() ? "L" : "";
  switch (value.type.base_type) {
    case BASE_TYPE_BOOL: return value.constant == "0" ? "false" : "true";
    case BASE_TYPE_UINT:
    // A Java uint default is used where a long is expected and may exceed the int range:
    // 3000000000 does not compile without its L. C# picks a fitting type for the literal by
    // itself.
    case BASE_TYPE_LONG: return value.constant + long_suffix;
    case BASE_TYPE_ULONG:
      if (!IsJava()) {
        return value.type.enum_def ? UnsignedText(value.constant)
                                   : value.constant;
      }
      // Java has no unsigned long literal, so the constant is rewritten as the signed number with
      // the same bits: 18446744073709551615 becomes -1L.
      return NumToString(static_cast<int64_t>(
                 StringToUInt(value.constant.c_str(), nullptr, 10))) +
             long_suffix;
    // A literal such as 1.5 is a double in both languages and would not convert to float without
    // the suffix.
    case BASE_TYPE_FLOAT: return value.constant + "f";
    default: return value.constant;
  }
}

// A constant that names no value is cast to the enum type, since C# converts
// only a literal 0 to an enum implicitly.
std::string GeneralGenerator::GenEnumDefaultValue(const Value &value) const {
  const EnumDef &enum_def = *value.type.enum_def;
  // Compares numbers and not text, so that a constant matches its enum value however it is
  // spelled. The first value with that number gives the name.
  int64_t number = IntegerConstantBits(value.type, value.constant);
  for (auto it = enum_def.values.vec.begin(); it != enum_def.values.vec.end();
       ++it) {
    if ((*it)->value == number) {
      return WrapInNameSpace(enum_def) + "." + EscapedName((*it)->name);
    }
  }
  // Zero may stay a bare literal even when no enum value has that number, thanks to the implicit
  // conversion. Another unnamed number, say 7 for an enum Color, is written as (Color)7.
  if (value.constant == "0") return value.constant;
  const bool is_ulong = enum_def.underlying_type.base_type == BASE_TYPE_ULONG;
  return "(" + WrapInNameSpace(enum_def) + ")" +
         (is_ulong ? UnsignedText(value.constant) : value.constant);
}

// Gives defaults for the optional parameters of the C# create method, where offsets have types of
// their own. default(StringOffset) and its relatives are compile-time constants, which C# demands
// of a parameter default, while a bare 0 would not convert to those structs.
std::string GeneralGenerator::GenDefaultValueBasic(const Value &value,
                                                   bool user_types) const {
  if (IsScalar(value.type.base_type)) {
    return GenDefaultValue(value, user_types);
  }
  if (IsCSharp() && user_types) {
    switch (value.type.base_type) {
      case BASE_TYPE_STRING: return "default(StringOffset)";
      case BASE_TYPE_VECTOR: return "default(VectorOffset)";
      case BASE_TYPE_STRUCT:
        return "default(Offset<" + WrapInNameSpace(*value.type.struct_def) +
               ">)";
      default: break;
    }
  }
  return "0";
}

std::string GeneralGenerator::GenOffsetType(const StructDef &struct_def) const {
  if (!IsCSharp()) return "int";
  return "Offset<" + WrapInNameSpace(struct_def) + ">";
}

// The builder returns plain ints, so C# wraps them in the typed offset that GenOffsetType declares
// as the return type. Java's offsets are ints throughout, and the expression passes through
// unchanged.
std::string GeneralGenerator::GenOffsetConstruct(const StructDef &struct_def,
                                                 const std::string &expr) const {
  if (!IsCSharp()) return expr;
  return "new Offset<" + WrapInNameSpace(struct_def) + ">(" + expr + ")";
}

// ---- Runtime member names ----

std::string GeneralGenerator::GenGetter(const Type &type) const {
  switch (type.base_type) {
    case BASE_TYPE_STRING: return lang_.instance_prefix + "__string";
    case BASE_TYPE_VECTOR: return GenGetter(type.VectorType());
    case BASE_TYPE_STRUCT: return lang_.instance_prefix + "__struct";
    case BASE_TYPE_UNION: return lang_.instance_prefix + "__union";
    default: break;
  }
  // The runtime's byte read has no type in its name, so a type spelled "byte" adds nothing. A Java
  // ubyte is read with bb.get; a C# ubyte with __p.bb.Get, but a C# byte, spelled sbyte, with
  // __p.bb.GetSbyte.
  std::string getter = lang_.instance_prefix + "bb." + FunctionStart('G') + "et";
  // A bool is stored as a byte, and the comparison turns it into a truth value. The result is thus
  // an expression and not only a method name, and that is why KeyRead and the key methods cannot
  // use it for a bool.
  if (type.base_type == BASE_TYPE_BOOL) return "0!=" + getter;
  std::string basic = GenTypeBasic(type, false);
  return basic == "byte" ? getter : getter + MakeCamel(basic, true);
}

// Bools are written with the byte method.
std::string GeneralGenerator::GenSetter(const Type &type) const {
  // The empty result stands for types that cannot be written in place. GenMutator returns before
  // calling this for them, so the empty name does not reach the output.
  if (!IsScalar(type.base_type)) return "";
  std::string setter = lang_.instance_prefix + "bb." + FunctionStart('P') + "ut";
  std::string basic = GenTypeBasic(type, false);
  if (type.base_type == BASE_TYPE_BOOL || basic == "byte") return setter;
  return setter + MakeCamel(basic, true);
}

// Gives the ending of the builder's add and put methods: addInt, putShort, addStruct, addOffset.
// Structs lie inline and need their own method; tables, strings, vectors and unions are all stored
// as offsets.
std::string GeneralGenerator::GenMethod(const Type &type) const {
  if (IsScalar(type.base_type)) {
    return MakeCamel(GenTypeBasic(type, false), true);
  }
  return IsStruct(type) ? "Struct" : "Offset";
}

// ---- Comments ----

// The comment text is the schema author's: it goes in as a value, not as a
// template, so braces in it come out as written. The writer indents it to
// the current level.
void GeneralGenerator::GenDocComment(const std::vector<std::string> &dc,
                                     const char *prefix,
                                     CodeWriter &code) const {
  std::string comment;
  GenComment(dc, &comment, &lang_.comment_config, prefix);
  code.WriteVerbatim(comment);
}

// ---- Enums ----

void GeneralGenerator::GenEnum(const EnumDef &enum_def,
                               CodeWriter &code) const {
  // Definitions marked generated leave the writer empty, and the save functions take empty text as
  // nothing to write.
  if (enum_def.generated) return;
  GenDocComment(enum_def.doc_comment, "", code);
  code.SetValue("NAME", EscapedName(enum_def.name));
  code.SetValue("KEYWORD", lang_.enum_keyword);
  code.SetValue("BASE", IsCSharp() ? lang_.extends_marker +
                                         GenTypeBasic(enum_def.underlying_type,
                                                      false)
                                   : "");
  code.SetValue("OPEN", lang_.class_open);
  code.SetValue("STATIC", NestedModifier());
  code.Write("public {{STATIC}}{{KEYWORD}}{{NAME}}{{BASE}}{{OPEN}}");
  if (IsJava()) {
    IndentScope scope(code);
    // Java's enum is a final class holding only constants, so the private constructor keeps others
    // from creating instances of it.
    code += "private {{NAME}}() { }";
  }
  // The constants precede the name table because GenEnumNames refers to the first of them by name
  // when the values do not start at zero.
  GenEnumValues(enum_def, code);
  if (IsJava()) GenEnumNames(enum_def, code);
  // The text must end in an empty line: SaveOneFile cuts exactly one character off the joined text
  // before it adds Java's outer brace, and that character has to be a newline.
  code.Write(IsJava() ? "}\n\n" : "};\n\n");
}

void GeneralGenerator::GenEnumValues(const EnumDef &enum_def,
                                     CodeWriter &code) const {
  // {{PREFIX}}: Java's "  public static final <type>", nothing in C#.
  // {{VALUE}}: a constant's name, {{NUMBER}}: its value in decimal.
  code.SetValue("PREFIX",
                IsJava() ? "  public static" + lang_.const_modifier +
                               GenTypeBasic(enum_def.underlying_type, false)
                         : "");
  code.SetValue("TERMINATOR", lang_.enum_terminator);
  for (auto it = enum_def.values.vec.begin(); it != enum_def.values.vec.end();
       ++it) {
    GenDocComment((*it)->doc_comment, "  ", code);
    code.SetValue("VALUE", EscapedName((*it)->name));
    code.SetValue("NUMBER", GenEnumValue(enum_def, (*it)->value));
    // For a byte enum the Java line is "public static final byte Red = 0;", while C# gets only
    // "Red = 0,". The line breaks come from the terminator, so the template has none.
    code.Write("{{PREFIX}} {{VALUE}} = {{NUMBER}}{{TERMINATOR}}");
  }
}

// Java has no unsigned types: a value beyond the signed range of the
// underlying type (ubyte 200, uint 3000000000) would not compile, so it is
// narrowed with a cast, which keeps its bits. A long constant beyond the int
// range needs its "L" to compile.
std::string GeneralGenerator::GenEnumValue(const EnumDef &enum_def,
                                           int64_t value) const {
  std::string number = NumToString(value);
  size_t size = SizeOf(enum_def.underlying_type.base_type);
  if (!IsJava()) {
    // C# has ulong: values stored as negative bit patterns are spelled
    // unsigned, since a negative constant does not convert to ulong.
    return enum_def.underlying_type.base_type == BASE_TYPE_ULONG
               ? NumToString(static_cast<uint64_t>(value))
               : number;
  }
  // A long never needs a cast, as the model's int64 already holds Java's signed view of a ulong.
  // Only the suffix is decided here: 5 stays 5, and 5000000000 becomes 5000000000L.
  if (size >= sizeof(int64_t)) {
    bool fits_int = value >= INT32_MIN && value <= INT32_MAX;
    return fits_int ? number : number + "L";
  }
  // This is the first positive value that does not fit the signed type: 128 for one byte, 32768
  // for two, 2147483648 for four. The 64-bit case has returned above, so the shift goes no higher
  // than 31.
  int64_t limit = int64_t(1) << (size * 8 - 1);
  if (value >= -limit && value < limit) return number;
  // Values outside the range get the cast: 200 in a ubyte becomes (byte)200 and 3000000000 in a
  // uint becomes (int)3000000000L. The L is needed in the second because the literal must be valid
  // before the cast is applied.
  return "(" + GenTypeBasic(enum_def.underlying_type, false) + ")" + number +
         (size == sizeof(int32_t) ? "L" : "");
}

// A name table indexed by value minus the first value, written only when the
// values are dense enough for the gaps to stay small.
void GeneralGenerator::GenEnumNames(const EnumDef &enum_def,
                                    CodeWriter &code) const {
  const auto &vals = enum_def.values.vec;
  if (vals.empty()) return;
  int64_t first = vals.front()->value;
  // (last - first + 1) / count < 5, in unsigned arithmetic so that a range
  // spanning the whole 64-bit space counts as sparse instead of wrapping.
  uint64_t span = static_cast<uint64_t>(vals.back()->value) -
                  static_cast<uint64_t>(first);
  // Two values 0 and 8 have a span of 8, below 5 * 2 - 1 = 9, and get a table of nine entries.
  // Values 0 and 9 reach the limit and get no table and no name method, so callers of the
  // generated code cannot count on either.
  if (span >= 5 * static_cast<uint64_t>(vals.size()) - 1) return;
  std::string names;
  int64_t counter = first;
  for (auto it = vals.begin(); it != vals.end(); ++it) {
    // Fills every unused number between two values with an empty string, so that the position in
    // the table equals the value minus the first one. Values 1, 2 and 5 give "A", "B", "", "",
    // "C". This needs the values in strictly ascending order; the counter only moves up and would
    // not meet a number it has passed.
    for (; counter != (*it)->value; counter++) names += "\"\", ";
    counter++;
    // The raw schema name is stored, not the escaped one: this is a string for the reader of the
    // program, not an identifier.
    names += "\"" + (*it)->name + "\", ";
  }
  IndentScope scope(code);
  code.SetValue("CONST", lang_.const_modifier);
  code.SetValue("STRING", lang_.string_type);
  code.SetValue("NAMES", names);
  code.SetValue("FUNC", Camel("name"));
  std::string index = "e";
  if (first != 0) {
    // Refers to the first constant by its generated name, so it has to be escaped the same way as
    // in GenEnumValues. For values starting at zero the argument itself is the index.
    index += " - " + EscapedName(vals.front()->name);
    // Java's long constants make the difference long: narrow it back.
    if (IsJava() && GenTypeBasic(enum_def.underlying_type, false) == "long") {
      index = "(int)(" + index + ")";
    }
  }
  code.SetValue("INDEX", index);
  code += "";
  code += "public static{{CONST}}{{STRING}}[] names = { {{NAMES}}};";
  code += "";
  code += "public static {{STRING}} {{FUNC}}(int e) { return names[{{INDEX}}]; }";
}

// ---- Accessor classes ----

void GeneralGenerator::GenStruct(const StructDef &struct_def,
                                 CodeWriter &code) const {
  if (struct_def.generated) return;
  GenDocComment(struct_def.doc_comment, "", code);
  GenClassHead(struct_def, code);
  {
    IndentScope scope(code);
    // Only a table can be the root of a buffer, so structs get no getRootAs methods.
    if (!struct_def.is_struct) GenRootAccessors(struct_def, code);
    code.SetValue("NAME", EscapedName(struct_def.name));
    code.SetValue("IP", lang_.instance_prefix);
    // __init points the accessor at a position in a buffer and copies no data. __assign does the
    // same and returns the object, which lets one Java object be reused for many elements and lets
    // the accessors end in a single expression.
    code += "public void __init(int _i, ByteBuffer _bb) "
            "{ {{IP}}bb_pos = _i; {{IP}}bb = _bb; }";
    code += "public {{NAME}} __assign(int _i, ByteBuffer _bb) "
            "{ __init(_i, _bb); return this; }";
    code += "";
    for (auto it = struct_def.fields.vec.begin();
         it != struct_def.fields.vec.end(); ++it) {
      // A deprecated field loses its accessors but not its place: offsets and field numbers were
      // fixed earlier and do not move up.
      if (!(*it)->deprecated) GenFieldAccessors(struct_def, **it, code);
    }
    code += "";
    if (struct_def.is_struct) {
      GenStructCreate(struct_def, code);
    } else {
      GenTableMethods(struct_def, code);
    }
  }
  // As in GenEnum, the last character has to be a newline, because SaveOneFile removes it before
  // closing Java's outer class.
  code.Write(IsJava() ? "}\n\n" : "};\n\n");
}

void GeneralGenerator::GenClassHead(const StructDef &struct_def,
                                    CodeWriter &code) const {
  // Lookup only asks whether the attribute is there; its value does not matter. Java ignores it
  // and keeps the final modifier of its profile.
  bool partial = IsCSharp() && struct_def.attributes.Lookup("csharp_partial");
  code.SetValue("MODIFIER", partial ? "partial " : lang_.sealed_modifier);
  code.SetValue("KEYWORD", lang_.accessor_keyword);
  code.SetValue("NAME", EscapedName(struct_def.name));
  code.SetValue("BASE", struct_def.is_struct ? "Struct" : "Table");
  code.SetValue("OPEN", lang_.class_open);
  code.SetValue("EXTENDS", lang_.extends_marker);
  if (IsJava()) {
    code.SetValue("STATIC", NestedModifier());
    code.Write("public {{STATIC}}{{MODIFIER}}{{KEYWORD}}{{NAME}}{{EXTENDS}}"
               "{{BASE}}{{OPEN}}");
    return;
  }
  // A C# struct can implement interfaces but not extend Table or Struct, so the runtime object
  // becomes the member __p. IQuarvelObject is also what the type parameter of the union accessors
  // is constrained to.
  code.Write("public {{MODIFIER}}{{KEYWORD}}{{NAME}} : IQuarvelObject{{OPEN}}");
  IndentScope scope(code);
  code += "private {{BASE}} __p;";
  code += "public ByteBuffer ByteBuffer { get { return __p.bb; } }";
}

void GeneralGenerator::GenRootAccessors(const StructDef &struct_def,
                                        CodeWriter &code) const {
  // {{GET_ROOT}}: getRootAs<name>; {{POS}}: the buffer's read position.
  code.SetValue("NAME", EscapedName(struct_def.name));
  // Uses the raw name, as the prefix already keeps the result from being a keyword. The same holds
  // for the create, end and finish methods.
  code.SetValue("GET_ROOT", FunctionStart('G') + "etRootAs" + struct_def.name);
  code.SetValue("ORDER", lang_.byte_order_setup);
  code.SetValue("GET_INT", FunctionStart('G') + "etInt");
  code.SetValue("POS", lang_.position_call);
  code += "public static {{NAME}} {{GET_ROOT}}(ByteBuffer _bb) "
          "{ return {{GET_ROOT}}(_bb, new {{NAME}}()); }";
  // The first int at the read position is the distance from that position to the root table, so
  // the position is added to it. With position 16 and a stored 12 the table starts at 28. The byte
  // order has to be set before this read, hence its place in front of the return.
  code += "public static {{NAME}} {{GET_ROOT}}(ByteBuffer _bb, {{NAME}} obj) "
          "{ {{ORDER}}return (obj.__assign(_bb.{{GET_INT}}(_bb.{{POS}}) + "
          "_bb.{{POS}}, _bb)); }";
  // Only the schema's root table, and only with a file identifier declared, gets the check method;
  // for others there is no identifier to compare with.
  if (parser_.root_struct_def_ != &struct_def ||
      parser_.file_identifier_.empty()) {
    return;
  }
  code.SetValue("BOOL", lang_.bool_type);
  code.SetValue("SP", lang_.static_prefix);
  code.SetValue("IDENT", parser_.file_identifier_);
  code += "public static {{BOOL}}{{NAME}}BufferHasIdentifier(ByteBuffer _bb) "
          "{ return {{SP}}__has_identifier(_bb, \"{{IDENT}}\"); }";
}

// The per-field values that the accessor templates share.
void GeneralGenerator::SetFieldValues(const StructDef &struct_def,
                                      const FieldDef &field,
                                      CodeWriter &code) const {
  const Type &type = field.value.type;
  // Lists the C# cases where absence is reported as null though the result is a value type. Fields
  // of a struct are left out because they are always present. Strings are missing as well, being
  // references that can be null already.
  bool nullable =
      IsCSharp() && !struct_def.is_struct &&
      (type.base_type == BASE_TYPE_STRUCT || type.base_type == BASE_TYPE_UNION ||
       (type.base_type == BASE_TYPE_VECTOR &&
        type.element == BASE_TYPE_STRUCT));
  std::string optional = nullable ? lang_.nullable_suffix : "";
  std::string dest = GenTypeNameDest(type);
  code.SetValue("TYPE_NAME", GenTypeGet(type));
  code.SetValue("TYPE_NAME_DEST", dest);
  code.SetValue("OPTIONAL", optional);
  // C# conditionals need a common type for both branches, and a struct and null have none; casting
  // the first branch to the nullable type supplies it.
  code.SetValue("CONDITIONAL_CAST", nullable ? "(" + dest + optional + ")" : "");
  code.SetValue("DEST_MASK", DestinationMask(type, true));
  code.SetValue("FIELD", MemberName(struct_def, field.name));
  code.SetValue("IP", lang_.instance_prefix);
  code.SetValue("SLOT", NumToString(field.value.offset));
  // Opens a table accessor with the vtable lookup. __offset gives 0 for an absent field, so the
  // text after the colon that each accessor adds is its value for absence. The brace opened here
  // is closed by the last line of GenMainAccessor.
  code.SetValue("OFFSET_PREFIX", " { int o = " + lang_.instance_prefix +
                                     "__offset(" + NumToString(field.value.offset) +
                                     "); return o != 0 ? ");
  code.SetValue("GETTER", DestinationCast(type) + GenGetter(type));
  code.SetValue("GETTER_OPEN", lang_.getter_open);
  code.SetValue("GETTER_CLOSE", lang_.getter_close);
  bool scalarish = IsScalar(type.base_type) ||
                   (type.base_type == BASE_TYPE_VECTOR && IsScalar(type.element));
  // Keeps both branches of the C# conditional at the same type, as in (byte)100. A scalar enum is
  // left out because GenEnumDefaultValue already spells its default as the enum or as a literal 0;
  // a vector of enums does need it, for its bare 0.
  bool cast = IsCSharp() && scalarish &&
              (!type.enum_def || type.base_type == BASE_TYPE_VECTOR);
  code.SetValue("DEFAULT_CAST", cast ? "(" + dest + ")" : "");
}

void GeneralGenerator::GenFieldAccessors(const StructDef &struct_def,
                                         const FieldDef &field,
                                         CodeWriter &code) const {
  GenDocComment(field.doc_comment, "", code);
  // Must come before all the accessor methods below, which use its values in their templates. The
  // calls after it also depend on order: GenConvenienceAccessor changes METHOD_START for C# unions
  // before GenMainAccessor writes it.
  SetFieldValues(struct_def, field, code);
  code.SetValue("OBJ", IsCSharp() ? "(new " + GenTypeGet(field.value.type) + "())"
                                  : "obj");
  // The finished start of the method, such as "public int hp" or "public Vec3? Pos". It is put
  // together from values set earlier because several templates begin with it.
  code.SetValue("METHOD_START",
                "public " + code.GetValue("TYPE_NAME_DEST") +
                    code.GetValue("OPTIONAL") + " " + code.GetValue("FIELD"));
  GenConvenienceAccessor(field, code);
  GenMainAccessor(struct_def, field, code);
  GenVectorExtras(field, code);
  if (field.attributes.Lookup("nested_quarvel")) GenNestedAccessors(field, code);
  if (parser_.opts.gen_mutable) GenMutator(struct_def, field, code);
}

// Java overloads that create the reuse object themselves.
void GeneralGenerator::GenConvenienceAccessor(const FieldDef &field,
                                              CodeWriter &code) const {
  const Type &type = field.value.type;
  if (IsCSharp() && type.base_type == BASE_TYPE_UNION) {
    // Makes the accessor generic, as the caller decides which table type the union is read as.
    // Nothing is written here; only the values for GenMainAccessor change, and the constraint on
    // TTable follows there after the parentheses.
    code.SetValue("METHOD_START", code.GetValue("METHOD_START") + "<TTable>");
    code.SetValue("TYPE_NAME", code.GetValue("TYPE_NAME_DEST"));
    return;
  }
  if (!IsJava()) return;
  // The short overload calls the one taking an object, which GenMainAccessor writes next. C# needs
  // neither, as creating a struct allocates nothing on the heap.
  if (type.base_type == BASE_TYPE_STRUCT) {
    code += "{{METHOD_START}}() { return {{FIELD}}(new {{TYPE_NAME}}()); }";
  } else if (type.base_type == BASE_TYPE_VECTOR &&
             type.element == BASE_TYPE_STRUCT) {
    code += "{{METHOD_START}}(int j) "
            "{ return {{FIELD}}(new {{TYPE_NAME}}(), j); }";
  }
}

void GeneralGenerator::GenMainAccessor(const StructDef &struct_def,
                                       const FieldDef &field,
                                       CodeWriter &code) const {
  const Type &type = field.value.type;
  // Writes only the shared start; each case adds its parameters and body, and the line after the
  // switch closes it. For a Java ubyte field hp with slot 8 and default 100 the whole is: public
  // int hp() { int o = __offset(8); return o != 0 ? bb.get(o + bb_pos) & 0xFF : 100; }
  code.Write("{{METHOD_START}}");
  switch (type.base_type) {
    case BASE_TYPE_STRUCT: GenStructAccessor(struct_def, field, code); break;
    case BASE_TYPE_STRING:
      code.Write("{{GETTER_OPEN}}{{OFFSET_PREFIX}}{{GETTER}}(o + {{IP}}bb_pos) "
                 ": null; {{GETTER_CLOSE}}");
      break;
    case BASE_TYPE_VECTOR: GenVectorAccessor(field, code); break;
    case BASE_TYPE_UNION:
      if (IsCSharp()) {
        // A method and not a property, because C# properties cannot have type parameters. It
        // therefore skips the getter texts and has one brace less to close.
        code.Write("() where TTable : struct, IQuarvelObject{{OFFSET_PREFIX}}"
                   "(TTable?){{GETTER}}<TTable>(o) : null; ");
      } else {
        code.Write("({{TYPE_NAME}} obj){{OFFSET_PREFIX}}{{GETTER}}(obj, o) "
                   ": null; ");
      }
      break;
    default:
      assert(IsScalar(type.base_type) && "unknown base type");
      GenScalarAccessor(struct_def, field, code);
  }
  code += "}";
}

void GeneralGenerator::GenScalarAccessor(const StructDef &struct_def,
                                         const FieldDef &field,
                                         CodeWriter &code) const {
  code.SetValue("BYTE_OFFSET", NumToString(field.value.offset));
  code.SetValue("DEFAULT", GenDefaultValue(field.value));
  // Struct fields sit at fixed distances from the start of the struct, so there is no lookup and
  // no default. For these the field's offset is a byte distance; for tables the same member is the
  // vtable slot passed to __offset.
  if (struct_def.is_struct) {
    code.Write("{{GETTER_OPEN}} { return {{GETTER}}({{IP}}bb_pos + "
               "{{BYTE_OFFSET}}){{DEST_MASK}}; {{GETTER_CLOSE}}");
  } else {
    code.Write("{{GETTER_OPEN}}{{OFFSET_PREFIX}}{{GETTER}}(o + {{IP}}bb_pos)"
               "{{DEST_MASK}} : {{DEFAULT_CAST}}{{DEFAULT}}; {{GETTER_CLOSE}}");
  }
}

void GeneralGenerator::GenStructAccessor(const StructDef &struct_def,
                                         const FieldDef &field,
                                         CodeWriter &body) const {
  const bool inline_struct = IsStruct(field.value.type);
  body.SetValue("BYTE_OFFSET", NumToString(field.value.offset));
  // A struct is stored inside the table, so its position is the field itself. A table field holds
  // an offset, which __indirect follows to the table's start.
  body.SetValue("POSITION", inline_struct
                                ? "o + " + lang_.instance_prefix + "bb_pos"
                                : lang_.instance_prefix + "__indirect(o + " +
                                      lang_.instance_prefix + "bb_pos)");
  body.Write(IsJava() ? "({{TYPE_NAME}} obj)" : "{{GETTER_OPEN}}");
  // A struct can contain only other structs here, always inline and present, so the fixed distance
  // is enough and no null branch is written.
  if (struct_def.is_struct) {
    body.Write(" { return {{OBJ}}.__assign({{IP}}bb_pos + {{BYTE_OFFSET}}, "
               "{{IP}}bb)");
  } else {
    body.Write("{{OFFSET_PREFIX}}{{CONDITIONAL_CAST}}{{OBJ}}.__assign("
               "{{POSITION}}, {{IP}}bb) : null");
  }
  body.Write(IsJava() ? "; " : "; {{GETTER_CLOSE}}");
}

void GeneralGenerator::GenVectorAccessor(const FieldDef &field,
                                         CodeWriter &body) const {
  Type elem = field.value.type.VectorType();
  // Elements lie next to each other after the vector's start, so index j is j element sizes
  // further: j * 2 for ushort. Strings and tables are stored as offsets, whose size counts here
  // and not that of the data they lead to.
  std::string index = lang_.instance_prefix + "__vector(o) + j * " +
                      NumToString(InlineSize(elem));
  std::string position = index;
  body.Write("(");
  if (elem.base_type == BASE_TYPE_STRUCT) {
    if (IsJava()) body.Write("{{TYPE_NAME}} obj, ");
    // Object elements are not read by a getter but by pointing an accessor at them, so the getter
    // is replaced and the buffer becomes a second argument. Elements that are tables need one more
    // step through __indirect; structs are already there.
    body.SetValue("GETTER", body.GetValue("OBJ") + ".__assign");
    if (!IsStruct(elem)) position = lang_.instance_prefix + "__indirect(" + index + ")";
    position += ", " + lang_.instance_prefix + "bb";
  }
  std::string fallback = "null";
  if (elem.base_type == BASE_TYPE_BOOL) {
    fallback = "false";
  } else if (IsScalar(elem.base_type)) {
    // An absent vector returns the element type's zero, as its elements have no default in the
    // schema. The cast matters in C#, where a bare 0 differs from the type of the read.
    fallback = body.GetValue("DEFAULT_CAST") + "0";
  }
  body.SetValue("POSITION", position);
  body.SetValue("FALLBACK", fallback);
  body.Write("int j){{OFFSET_PREFIX}}{{CONDITIONAL_CAST}}{{GETTER}}({{POSITION}})"
             "{{DEST_MASK}} : {{FALLBACK}}; ");
}

// Vector length and the raw bytes of strings and scalar vectors.
void GeneralGenerator::GenVectorExtras(const FieldDef &field,
                                       CodeWriter &code) const {
  const Type &type = field.value.type;
  // Lengths are written for vectors of every element type, and an absent vector reports 0, so a
  // loop over it does nothing.
  if (type.base_type == BASE_TYPE_VECTOR) {
    code += "public int {{FIELD}}Length{{GETTER_OPEN}}{{OFFSET_PREFIX}}"
            "{{IP}}__vector_len(o) : 0; {{GETTER_CLOSE}}}";
  }
  bool raw = type.base_type == BASE_TYPE_STRING ||
             (type.base_type == BASE_TYPE_VECTOR && IsScalar(type.element));
  // Vectors of strings, tables or structs get no raw access; only strings and scalar vectors go
  // on.
  if (!raw) return;
  if (IsJava()) {
    code.SetValue("ELEM_SIZE", type.base_type == BASE_TYPE_STRING
                                   ? "1"
                                   : NumToString(InlineSize(type.VectorType())));
    code += "public ByteBuffer {{FIELD}}AsByteBuffer() "
            "{ return {{IP}}__vector_as_bytebuffer({{SLOT}}, {{ELEM_SIZE}}); }";
  } else {
    // Elements wider than a byte give their size, so that the segment
    // covers every byte of the vector.
    size_t elem_size = type.base_type == BASE_TYPE_STRING
                           ? 1
                           : InlineSize(type.VectorType());
    code.SetValue("ELEM_SIZE",
                  elem_size == 1 ? "" : ", " + NumToString(elem_size));
    code += "public ArraySegment<byte>? Get{{FIELD}}Bytes() "
            "{ return {{IP}}__vector_as_arraysegment({{SLOT}}{{ELEM_SIZE}}); }";
  }
}

// The table a nested_quarvel attribute names: qualified with the schema's
// last namespace first, then as written and through the enclosing
// namespaces of the field's own table, as the parser resolves it.
const StructDef *GeneralGenerator::NestedRoot(const FieldDef &field) const {
  // The attribute must be present, since its value is used without a test; GenFieldAccessors calls
  // GenNestedAccessors only after checking for it.
  const Value *attr = field.attributes.Lookup("nested_quarvel");
  const std::string &name = attr->constant;
  auto found = parser_.structs_.Lookup(
      parser_.namespaces_.back()->GetFullyQualifiedName(name));
  if (found) return found;
  const Namespace *ns = cur_name_space_;
  // The decrement is part of the condition, so the body sees one less than the start value. In a
  // namespace A.B it runs with k as 2, 1 and 0, trying A.B, then A, then the bare name. Without a
  // namespace it runs once, with the name as written.
  for (size_t k = ns ? ns->components.size() + 1 : 1; k-- > 0;) {
    found = parser_.structs_.Lookup(ns ? ns->GetFullyQualifiedName(name, k)
                                       : name);
    if (found) return found;
  }
  return nullptr;
}

void GeneralGenerator::GenNestedAccessors(const FieldDef &field,
                                          CodeWriter &code) const {
  const StructDef *nested = NestedRoot(field);
  if (!nested) return;  // Nothing to name the accessors after.
  std::string qualified = WrapInNameSpace(*nested);
  // The method name carries the bare table name: a qualified one would not
  // be an identifier.
  std::string method = Camel(field.name) + "As" + EscapedName(nested->name);
  code.SetValue("N", qualified + lang_.nullable_suffix);
  code.SetValue("NESTED", qualified);
  code.SetValue("G", IsCSharp() ? "Get" + method : method);
  code.SetValue("NESTED_CAST", IsCSharp() ? "(" + qualified + lang_.nullable_suffix + ")" : "");
  code.SetValue("NESTED_OBJ", IsCSharp() ? "(new " + qualified + "())" : "obj");
  code.SetValue("NESTED_PARAM", IsJava() ? qualified + " obj" : "");
  if (IsJava()) {
    code += "public {{N}} {{G}}() { return {{G}}(new {{NESTED}}()); }";
  }
  // The bytes of the nested buffer are the elements of this vector, so its root offset lies where
  // the vector's data starts; __indirect follows it to the nested table. The accessor reads the
  // bytes in place within the outer buffer.
  code += "public {{N}} {{G}}({{NESTED_PARAM}}) { int o = {{IP}}__offset({{SLOT}}); "
          "return o != 0 ? {{NESTED_CAST}}{{NESTED_OBJ}}.__assign({{IP}}__indirect("
          "{{IP}}__vector(o)), {{IP}}bb) : null; }";
}

// In-place writes of scalars; a table mutator reports whether the field was
// present (absent fields have no room in the buffer).
void GeneralGenerator::GenMutator(const StructDef &struct_def,
                                  const FieldDef &field,
                                  CodeWriter &code) const {
  const Type &type = field.value.type;
  bool is_vector = type.base_type == BASE_TYPE_VECTOR;
  // Strings, tables, structs and vectors of those cannot be overwritten with a single write, so
  // they get no mutator.
  if (!IsScalar(type.base_type) && !(is_vector && IsScalar(type.element))) {
    return;
  }
  Type underlying = is_vector ? type.VectorType() : type;
  std::string position;
  // These positions must match those of the read accessors, vector element, struct field and table
  // field alike, so that a mutator writes exactly the bytes its accessor reads.
  if (is_vector) {
    position = lang_.instance_prefix + "__vector(o) + j * " +
               NumToString(InlineSize(underlying));
  } else if (struct_def.is_struct) {
    position = lang_.instance_prefix + "bb_pos + " +
               NumToString(field.value.offset);
  } else {
    position = "o + " + lang_.instance_prefix + "bb_pos";
  }
  // A struct field is always there, so its mutator cannot fail and returns nothing. Table and
  // vector mutators return false when the field is absent.
  code.SetValue("RESULT", struct_def.is_struct ? "void " : lang_.bool_type);
  code.SetValue("MUTATE", Camel("mutate") + MakeCamel(field.name, true));
  code.SetValue("INDEX", is_vector ? "int j, " : "");
  code.SetValue("ARG_TYPE", GenTypeNameDest(underlying));
  // The parameter takes the field's name, but for the names the body uses
  // itself: the local o, the index j and (in Java) the members bb, bb_pos.
  std::string arg = EscapedName(field.name);
  // A parameter with one of these names would clash with the local o or the index j, or hide the
  // inherited buffer members in Java. C# reaches bb through __p and is not affected.
  if (arg == "o" || arg == "j" ||
      (IsJava() && (arg == "bb" || arg == "bb_pos"))) {
    arg += "_";
  }
  code.SetValue("ARG", arg);
  code.SetValue("SETTER", GenSetter(underlying));
  code.SetValue("POSITION", position);
  // Turns the argument back into its stored form. A Java ubyte arrives as an int and is written as
  // (byte)hp, a C# enum as its underlying number, and a bool as the byte 1 or 0, since booleans do
  // not convert to numbers in either language.
  code.SetValue("VALUE", SourceCast(type) +
                             (underlying.base_type == BASE_TYPE_BOOL
                                  ? "(byte)(" + arg + " ? 1 : 0)"
                                  : arg));
  code.Write("public {{RESULT}}{{MUTATE}}({{INDEX}}{{ARG_TYPE}} {{ARG}}) { ");
  if (struct_def.is_struct) {
    code += "{{SETTER}}({{POSITION}}, {{VALUE}}); }";
  } else {
    code += "int o = {{IP}}__offset({{SLOT}}); if (o != 0) { {{SETTER}}("
            "{{POSITION}}, {{VALUE}}); return true; } else { return false; } }";
  }
}

// ---- Struct builders ----

void GeneralGenerator::GenStructArgs(const StructDef &struct_def,
                                     CodeWriter &code,
                                     const std::string &name_prefix) const {
  for (auto it = struct_def.fields.vec.begin();
       it != struct_def.fields.vec.end(); ++it) {
    const FieldDef &field = **it;
    if (IsStruct(field.value.type)) {
      // Nested structs are flattened into the same parameter list, with the path as prefix: a
      // field x inside pos becomes pos_x in Java and pos_X in C#. GenStructBody must form the
      // names in exactly the same way, or the body would use parameters that do not exist.
      GenStructArgs(*field.value.type.struct_def, code,
                    name_prefix + field.name + "_");
      continue;
    }
    code.SetValue("ARG_TYPE",
                  GenTypeBasic(DestinationType(field.value.type, false)));
    code.SetValue("ARG", EscapedName(name_prefix + Camel(field.name)));
    code.Write(", {{ARG_TYPE}} {{ARG}}");
  }
}

// Fields go in back to front, each preceded by the padding that follows it.
void GeneralGenerator::GenStructBody(const StructDef &struct_def,
                                     CodeWriter &code,
                                     const std::string &name_prefix) const {
  code.SetValue("PREP", FunctionStart('P') + "rep");
  code.SetValue("PAD", FunctionStart('P') + "ad");
  code.SetValue("ALIGN", NumToString(struct_def.minalign));
  code.SetValue("SIZE", NumToString(struct_def.bytesize));
  // Aligns for the struct and makes sure of its size before any field is put. The line is written
  // before the loop, so a nested struct may overwrite ALIGN and SIZE without harm.
  code += "builder.{{PREP}}({{ALIGN}}, {{SIZE}});";
  // The builder fills its buffer from the end towards the front, so the last field has to be
  // written first. Padding that follows a field in memory is for the same reason written before
  // it.
  for (auto it = struct_def.fields.vec.rbegin();
       it != struct_def.fields.vec.rend(); ++it) {
    const FieldDef &field = **it;
    if (field.padding) {
      code.SetValue("PADDING", NumToString(field.padding));
      code += "builder.{{PAD}}({{PADDING}});";
    }
    if (IsStruct(field.value.type)) {
      GenStructBody(*field.value.type.struct_def, code,
                    name_prefix + field.name + "_");
      continue;
    }
    code.SetValue("PUT", FunctionStart('P') + "ut" + GenMethod(field.value.type));
    code.SetValue("ARG", SourceCast(field.value.type) +
                             EscapedName(name_prefix + Camel(field.name)));
    code += "builder.{{PUT}}({{ARG}});";
  }
}

void GeneralGenerator::GenStructCreate(const StructDef &struct_def,
                                       CodeWriter &code) const {
  code.SetValue("OFFSET_TYPE", GenOffsetType(struct_def));
  code.SetValue("CREATE", FunctionStart('C') + "reate" + struct_def.name);
  // Leaves the parameter list open. GenStructArgs starts each parameter with a comma, which works
  // because the builder always comes first.
  code.Write("public static {{OFFSET_TYPE}} {{CREATE}}(QuarvelBuilder builder");
  GenStructArgs(struct_def, code, "");
  code.Write(") {\n");
  {
    IndentScope scope(code);
    GenStructBody(struct_def, code, "");
    // The offset right after the last put marks the start of the struct, which is what the caller
    // passes on to the table's add method.
    code.SetValue("RESULT", GenOffsetConstruct(
                                struct_def, "builder." + lang_.builder_offset_call));
    code += "return {{RESULT}};";
  }
  code += "}";
}

// ---- Table builders ----

void GeneralGenerator::GenTableMethods(const StructDef &struct_def,
                                       CodeWriter &code) const {
  bool has_fields = false, has_struct = false;
  for (auto it = struct_def.fields.vec.begin();
       it != struct_def.fields.vec.end(); ++it) {
    if ((*it)->deprecated) continue;
    has_fields = true;
    if (IsStruct((*it)->value.type)) has_struct = true;
  }
  code.SetValue("NAME", EscapedName(struct_def.name));
  code.SetValue("OFFSET_TYPE", GenOffsetType(struct_def));
  // Counts deprecated fields too, since they keep their numbers. The add methods use positions in
  // this same list, so a smaller count would leave the last ones without a slot.
  code.SetValue("NUM_FIELDS", NumToString(struct_def.fields.vec.size()));
  code.SetValue("START_OBJECT", FunctionStart('S') + "tartObject");
  code.SetValue("START", FunctionStart('S') + "tart");
  // Structs must be written inside the table, so a table with one gets no
  // one-shot create method.
  if (has_fields && !has_struct) GenTableCreate(struct_def, code);
  code += "public static void {{START}}{{NAME}}(QuarvelBuilder builder) "
          "{ builder.{{START_OBJECT}}({{NUM_FIELDS}}); }";
  // GenTableAdds also finds the key on its way, and a null result means there is no key to write
  // compare and lookup methods for. A deprecated key is skipped there and so gives none.
  const FieldDef *key_field = GenTableAdds(struct_def, code);
  GenTableEnd(struct_def, code);
  if (key_field) GenKeyMethods(struct_def, *key_field, code);
}

void GeneralGenerator::GenTableCreate(const StructDef &struct_def,
                                      CodeWriter &code) const {
  code.Write("public static {{OFFSET_TYPE}} " + FunctionStart('C') +
             "reate{{NAME}}(QuarvelBuilder builder");
  GenTableCreateArgs(struct_def, code);
  code.Write(") {\n");
  {
    IndentScope scope(code);
    // Start, adds and end form one complete table, so a caller must have created the strings,
    // vectors and other tables it passes beforehand; the builder cannot build one object inside
    // another.
    code += "builder.{{START_OBJECT}}({{NUM_FIELDS}});";
    GenTableCreateAdds(struct_def, code);
    code.SetValue("END", FunctionStart('E') + "nd" + struct_def.name);
    code += "return {{NAME}}.{{END}}(builder);";
  }
  code += "}";
  code += "";
}

// One parameter per line; only C# parameters have defaults.
void GeneralGenerator::GenTableCreateArgs(const StructDef &struct_def,
                                          CodeWriter &code) const {
  for (auto it = struct_def.fields.vec.begin();
       it != struct_def.fields.vec.end(); ++it) {
    const FieldDef &field = **it;
    if (field.deprecated) continue;
    bool scalar = IsScalar(field.value.type.base_type);
    code.SetValue("ARG_TYPE", GenTypeBasic(DestinationType(field.value.type, false)));
    // Offset arguments get the ending Offset to show that they take a finished object and not its
    // value. GenTableCreateAdds builds the same name for its calls, so the two must change
    // together.
    code.SetValue("ARG", EscapedName(field.name + (scalar ? "" : "Offset")));
    code.SetValue("ARG_DEFAULT",
                  IsJava() ? "" : " = " + GenDefaultValueBasic(field.value));
    code.Write(",\n");
    IndentScope scope1(code), scope2(code);
    code.Write("{{ARG_TYPE}} {{ARG}}{{ARG_DEFAULT}}");
  }
}

// Largest fields first (8 bytes, the largest scalar, down to 1), each size
// from the last field up, as the JSON parser adds them; a table that keeps
// its declaration order adds all fields from the last up.
void GeneralGenerator::GenTableCreateAdds(const StructDef &struct_def,
                                          CodeWriter &code) const {
  // With sorting the rounds go through sizes 8, 4, 2 and 1, and each takes only the fields of its
  // size. Placing larger fields first avoids padding between them. Without sorting the loop starts
  // at 1, halves to 0 and so runs exactly once, with the size test switched off.
  for (size_t size = struct_def.sort_by_size ? 8 : 1; size; size /= 2) {
    for (auto it = struct_def.fields.vec.rbegin();
         it != struct_def.fields.vec.rend(); ++it) {
      const FieldDef &field = **it;
      if (field.deprecated) continue;
      if (struct_def.sort_by_size &&
          SizeOf(field.value.type.base_type) != size) {
        continue;
      }
      bool scalar = IsScalar(field.value.type.base_type);
      code.SetValue("ADD", FunctionStart('A') + "dd" + MakeCamel(field.name, true));
      code.SetValue("ARG", EscapedName(field.name + (scalar ? "" : "Offset")));
      code += "{{NAME}}.{{ADD}}(builder, {{ARG}});";
    }
  }
}

// Returns the key field, if the table has one.
const FieldDef *GeneralGenerator::GenTableAdds(const StructDef &struct_def,
                                               CodeWriter &code) const {
  const FieldDef *key_field = nullptr;
  // The index counts every field, deprecated ones included, because it is the field's number in
  // the table. Counting only the written fields would shift all later ones into the wrong slots.
  for (size_t i = 0; i < struct_def.fields.vec.size(); i++) {
    const FieldDef &field = *struct_def.fields.vec[i];
    if (field.deprecated) continue;
    if (field.key) key_field = &field;
    const Type &type = field.value.type;
    bool scalar = IsScalar(type.base_type);
    std::string arg = EscapedName(MakeCamel(field.name, false) + (scalar ? "" : "Offset"));
    std::string value = SourceCastBasic(type) + arg;
    // C# offset structs hold their number in Value. A union argument is excluded, as its type in
    // the names table is already int.
    if (IsCSharp() && !scalar && type.base_type != BASE_TYPE_UNION) {
      value += ".Value";
    }
    code.SetValue("ADD", FunctionStart('A') + "dd" + MakeCamel(field.name, true));
    code.SetValue("ARG_TYPE", GenTypeBasic(DestinationType(type, false)));
    code.SetValue("ARG", arg);
    code.SetValue("ADD_METHOD", FunctionStart('A') + "dd" + GenMethod(type));
    code.SetValue("INDEX", NumToString(i));
    code.SetValue("VALUE", value);
    // Java narrows the default just as it does the value, so that both arguments have the
    // parameter's type: a ubyte default of 200 is written (byte)200. The number is asked for
    // without user types, since the builder compares plain values.
    code.SetValue("DEFAULT", (IsJava() ? SourceCastBasic(type) : "") +
                                 GenDefaultValue(field.value, false));
    // The ordinary add method takes the default and may leave the field out. Writing the value and
    // then recording its slot bypasses that comparison. String keys are offsets and use the
    // ordinary form.
    if (field.key && scalar) {
      // A key is written even when it equals its default: key comparisons
      // and lookups read it from every table.
      code.SetValue("SLOT_CALL", FunctionStart('S') + "lot");
      code += "public static void {{ADD}}(QuarvelBuilder builder, {{ARG_TYPE}} "
              "{{ARG}}) { builder.{{ADD_METHOD}}({{VALUE}}); "
              "builder.{{SLOT_CALL}}({{INDEX}}); }";
      continue;
    }
    code += "public static void {{ADD}}(QuarvelBuilder builder, {{ARG_TYPE}} "
            "{{ARG}}) { builder.{{ADD_METHOD}}({{INDEX}}, {{VALUE}}, "
            "{{DEFAULT}}); }";
    if (type.base_type == BASE_TYPE_VECTOR) GenVectorBuilders(field, code);
  }
  return key_field;
}

void GeneralGenerator::GenVectorBuilders(const FieldDef &field,
                                         CodeWriter &code) const {
  Type elem = field.value.type.VectorType();
  code.SetValue("VECTOR", MakeCamel(field.name, true) + "Vector");
  code.SetValue("ELEM_SIZE", NumToString(InlineSize(elem)));
  code.SetValue("ALIGNMENT", NumToString(InlineAlignment(elem)));
  code.SetValue("START_VECTOR", FunctionStart('S') + "tartVector");
  // Struct elements must be built in place between start and end of the vector, so they cannot be
  // passed as an array; for them only the start method is written.
  if (!IsStruct(elem)) {
    bool by_value = IsCSharp() && (elem.base_type == BASE_TYPE_STRING ||
                                   elem.base_type == BASE_TYPE_STRUCT);
    code.SetValue("VECTOR_TYPE", GenVectorOffsetType());
    code.SetValue("CREATE", FunctionStart('C') + "reate");
    code.SetValue("ELEM_TYPE", GenTypeBasic(elem));
    code.SetValue("LENGTH", FunctionStart('L') + "ength");
    code.SetValue("ADD_METHOD", FunctionStart('A') + "dd" + GenMethod(elem));
    // The array has the storage type itself, such as byte[] for a Java ubyte vector, so no
    // narrowing is asked for. A C# enum array is still cast to its underlying number.
    code.SetValue("ELEM", SourceCastBasic(elem, false) + "data[i]" +
                              (by_value ? ".Value" : ""));
    code.SetValue("END_VECTOR", FunctionStart('E') + "ndVector");
    // The loop runs from the last element to the first because the builder writes towards the
    // front, which leaves the elements in their original order in memory. An empty array skips the
    // loop and gives a vector of length zero.
    code += "public static {{VECTOR_TYPE}} {{CREATE}}{{VECTOR}}(QuarvelBuilder "
            "builder, {{ELEM_TYPE}}[] data) { builder.{{START_VECTOR}}("
            "{{ELEM_SIZE}}, data.{{LENGTH}}, {{ALIGNMENT}}); for (int i = "
            "data.{{LENGTH}} - 1; i >= 0; i--) builder.{{ADD_METHOD}}({{ELEM}}); "
            "return builder.{{END_VECTOR}}(); }";
  }
  code += "public static void {{START}}{{VECTOR}}(QuarvelBuilder builder, int "
          "numElems) { builder.{{START_VECTOR}}({{ELEM_SIZE}}, numElems, "
          "{{ALIGNMENT}}); }";
}

void GeneralGenerator::GenTableEnd(const StructDef &struct_def,
                                   CodeWriter &code) const {
  code.SetValue("END", FunctionStart('E') + "nd" + struct_def.name);
  code.SetValue("END_OBJECT", FunctionStart('E') + "ndObject");
  code.SetValue("REQUIRED", FunctionStart('R') + "equired");
  code += "public static {{OFFSET_TYPE}} {{END}}(QuarvelBuilder builder) {";
  {
    IndentScope scope(code);
    code += "int o = builder.{{END_OBJECT}}();";
    for (auto it = struct_def.fields.vec.begin();
         it != struct_def.fields.vec.end(); ++it) {
      // Deprecated fields are not checked even when required: they have no add method, so the
      // check could never be met. The schema name in the written comment tells which field a slot
      // number belongs to.
      if ((*it)->deprecated || !(*it)->required) continue;
      code.SetValue("SLOT", NumToString((*it)->value.offset));
      code.SetValue("FIELD_NAME", (*it)->name);
      code += "builder.{{REQUIRED}}(o, {{SLOT}});  // {{FIELD_NAME}}";
    }
    code.SetValue("RESULT", GenOffsetConstruct(struct_def, "o"));
    code += "return {{RESULT}};";
  }
  code += "}";
  // Only the root table gets a finish method. It passes the file identifier along if the schema
  // has one, matching the BufferHasIdentifier method of GenRootAccessors.
  if (parser_.root_struct_def_ != &struct_def) return;
  code.SetValue("FINISH", FunctionStart('F') + "inish" + struct_def.name + "Buffer");
  code.SetValue("FINISH_CALL", FunctionStart('F') + "inish");
  code.SetValue("ROOT", IsCSharp() ? "offset.Value" : "offset");
  code.SetValue("IDENT", parser_.file_identifier_.empty()
                             ? ""
                             : ", \"" + parser_.file_identifier_ + "\"");
  code += "public static void {{FINISH}}(QuarvelBuilder builder, "
          "{{OFFSET_TYPE}} offset) { builder.{{FINISH_CALL}}({{ROOT}}{{IDENT}}); }";
}

// ---- Keys ----

// One line, one level deeper than the current one.
static void Indented(CodeWriter &code, const std::string &line) {
  IndentScope scope(code);
  code += line;
}

// A bool key reads as a comparison, not a value, so it gets no key methods.
void GeneralGenerator::GenKeyMethods(const StructDef &struct_def,
                                     const FieldDef &key_field,
                                     CodeWriter &code) const {
  if (key_field.value.type.base_type == BASE_TYPE_BOOL) return;
  GenKeyCompare(struct_def, key_field, code);
  GenLookupByKey(struct_def, key_field, code);
  // Both the comparison and the lookup of scalar keys call __key, so the reader is needed exactly
  // when the key is not a string; strings are compared in the buffer without being read out.
  if (key_field.value.type.base_type != BASE_TYPE_STRING) {
    GenKeyReader(key_field, code);
  }
}

// A scalar key at a position that __offset found; an absent key (a table
// written by a builder that left out a default) reads as its default
// instead of as the bytes at position 0.
void GeneralGenerator::GenKeyReader(const FieldDef &key_field,
                                    CodeWriter &code) const {
  const Type &type = key_field.value.type;
  code.SetValue("WIRE_TYPE", GenTypeBasic(type, false));
  // Uses the parameter bb of the written method and not the object's own buffer, because __key is
  // static and serves buffers in the middle of being built as well as finished ones.
  code.SetValue("READ", "bb." + KeyRead(key_field));
  // Java narrows only unsigned defaults, as the add methods do; C#'s
  // conditional needs the type of both branches alike.
  code.SetValue("DEFAULT", (IsJava() ? SourceCastBasic(type)
                                     : "(" + GenTypeBasic(type, false) + ")") +
                               GenDefaultValue(key_field.value, false));
  code += "";
  code += "private static {{WIRE_TYPE}} __key(int position, ByteBuffer bb) "
          "{ return position != 0 ? {{READ}}(position) : {{DEFAULT}}; }";
}

void GeneralGenerator::GenKeyCompare(const StructDef &struct_def,
                                     const FieldDef &key_field,
                                     CodeWriter &code) const {
  code.SetValue("NAME", EscapedName(struct_def.name));
  code.SetValue("KEY_GETTER", GenKeyGetter(key_field));
  code += "";
  if (IsCSharp()) {
    // C# sorts the caller's array in place and then writes the vector from it. Java instead
    // overrides keysCompare, which receives the two table offsets and the buffer being built.
    code += "public static VectorOffset CreateMySortedVectorOfTables("
            "QuarvelBuilder builder, Offset<{{NAME}}>[] offsets) {";
    {
      IndentScope scope(code);
      code += "Array.Sort(offsets, (Offset<{{NAME}}> o1, Offset<{{NAME}}> o2) "
              "=> {{KEY_GETTER}});";
      code += "return builder.CreateVectorOfTables(offsets);";
    }
    code += "}";
    return;
  }
  code += "@Override";
  if (key_field.value.type.base_type == BASE_TYPE_STRING) {
    code += "protected int keysCompare(Integer o1, Integer o2, ByteBuffer _bb) "
            "{ return {{KEY_GETTER}}; }";
    return;
  }
  code += "protected int keysCompare(Integer o1, Integer o2, ByteBuffer _bb) {";
  {
    IndentScope scope(code);
    // This is the storage type, not the widened one: a ubyte key of 200 is held as the byte -56.
    // Signed comparison would put it below 100, so GenKeyCompare asks JavaUnsignedCompare for a
    // method first.
    code.SetValue("KEY_TYPE", GenTypeGet(key_field.value.type));
    code.SetValue("OFFSET_1", GenOffsetGetter(key_field, "o1"));
    code.SetValue("OFFSET_2", GenOffsetGetter(key_field, "o2"));
    code += "{{KEY_TYPE}} val_1 = __key({{OFFSET_1}}, _bb);";
    code += "{{KEY_TYPE}} val_2 = __key({{OFFSET_2}}, _bb);";
    code.SetValue("UNSIGNED_COMPARE", JavaUnsignedCompare(key_field.value.type));
    if (code.GetValue("UNSIGNED_COMPARE").empty()) {
      code += "return val_1 > val_2 ? 1 : val_1 < val_2 ? -1 : 0;";
    } else {
      code += "return {{UNSIGNED_COMPARE}}(val_1, val_2);";
    }
  }
  code += "}";
}

// The binary search of a vector of tables sorted by key; vectorOffset counts
// from the end of the buffer, as builder offsets do.
void GeneralGenerator::GenLookupByKey(const StructDef &struct_def,
                                      const FieldDef &key_field,
                                      CodeWriter &code) const {
  code.SetValue("NAME", EscapedName(struct_def.name));
  code.SetValue("NULLABLE", lang_.nullable_suffix);
  code.SetValue("LOOKUP", FunctionStart('L') + "ookupByKey");
  code.SetValue("VECTOR_TYPE", GenVectorOffsetType());
  // The caller passes the key in the storage type as well, so in Java an unsigned key of 200 is
  // given as (byte)200, the same pattern that __key returns.
  code.SetValue("KEY_TYPE", GenTypeGet(key_field.value.type));
  code.SetValue("BB_LENGTH", GenByteBufferLength("bb"));
  code.SetValue("VALUE", IsCSharp() ? ".Value" : "");
  code.SetValue("GET_INT", FunctionStart('G') + "etInt");
  code.SetValue("UTF8", IsJava() ? "key.getBytes(Table.UTF8_CHARSET.get())"
                                 : "System.Text.Encoding.UTF8.GetBytes(key)");
  code += "";
  code += "public static {{NAME}}{{NULLABLE}} {{LOOKUP}}({{VECTOR_TYPE}} "
          "vectorOffset, {{KEY_TYPE}} key, ByteBuffer bb) {";
  {
    IndentScope scope(code);
    GenLookupLoop(key_field, code);
  }
  code += "}";
}

void GeneralGenerator::GenLookupLoop(const FieldDef &key_field,
                                     CodeWriter &code) const {
  // The key is encoded once before the loop, because strings are compared as UTF-8 bytes and each
  // step would otherwise repeat the conversion.
  if (key_field.value.type.base_type == BASE_TYPE_STRING) {
    code += "byte[] byteKey = {{UTF8}};";
  }
  // Turns the offset from the end into a position. In a buffer of 100 bytes an offset of 40 gives
  // 60; the element count is read there, and the 4 added below moves to the first element at 64.
  code += "int vectorLocation = {{BB_LENGTH}} - vectorOffset{{VALUE}};";
  code += "int span = bb.{{GET_INT}}(vectorLocation);";
  code += "int start = 0;";
  code += "vectorLocation += 4;";
  // The candidates are always the span elements from start on, and each round makes span smaller,
  // so the loop ends. With 5 elements the first probe is 2; if the key is greater, start becomes 3
  // and span 2, and the next probe is 3 + 1 = 4. An empty vector goes straight to the null result.
  code += "while (span != 0) {";
  {
    IndentScope loop(code);
    code += "int middle = span / 2;";
    GenLookupKeyGetter(key_field, code);
    // comp compares the element with the key, not the other way round: a positive value means the
    // element is too large, so the search goes on before it. Every form that GenLookupKeyGetter
    // writes must keep this direction.
    code += "if (comp > 0) {";
    Indented(code, "span = middle;");
    code += "} else if (comp < 0) {";
    // The probed element is ruled out too, so it is skipped along with those before it. Without
    // the increment a span of 1 would give middle 0 and the loop would never end.
    Indented(code, "middle++;");
    Indented(code, "start += middle;");
    Indented(code, "span -= middle;");
    code += "} else {";
    Indented(code, "return new {{NAME}}().__assign(tableOffset, bb);");
    code += "}";
  }
  code += "}";
  code += "return null;";
}

// Java reads unsigned keys into its signed types of the same width; they
// compare as unsigned numbers through these (a byte or short sign-extended
// to int keeps its unsigned order), signed keys through < and >.
std::string GeneralGenerator::JavaUnsignedCompare(const Type &type) {
  switch (type.base_type) {
    case BASE_TYPE_UBYTE:
    case BASE_TYPE_USHORT:
    case BASE_TYPE_UINT: return "Integer.compareUnsigned";
    case BASE_TYPE_ULONG: return "Long.compareUnsigned";
    default: return "";
  }
}

// The read method of a scalar key: the getter without its object prefix.
std::string GeneralGenerator::KeyRead(const FieldDef &key_field) const {
  // Takes "__p.bb.GetInt" to "GetInt" and "bb.getInt" to "getInt"; GenKeyReader then puts its own
  // parameter in front. Text that does not begin with the prefix is returned unchanged.
  std::string getter = GenGetter(key_field.value.type);
  std::string prefix = lang_.instance_prefix + "bb.";
  return getter.compare(0, prefix.size(), prefix) == 0
             ? getter.substr(prefix.size())
             : getter;
}

// Writes the static vtable lookup, which wants the table's offset from the end of the buffer.
// While sorting, o1 and o2 already are such offsets. In a lookup the table is known by its
// position, so a null table_var makes the text subtract tableOffset from the buffer length.
std::string GeneralGenerator::GenOffsetGetter(const FieldDef &key_field,
                                              const char *table_var) const {
  std::string getter = lang_.static_prefix + "__offset(" +
                       NumToString(key_field.value.offset) + ", ";
  if (!table_var) return getter + GenByteBufferLength("bb") + " - tableOffset, bb)";
  return getter + table_var +
         (IsCSharp() ? ".Value, builder.DataBuffer)" : ", _bb)");
}

// The comparison expression of two tables by key; the Java scalar form is
// written by GenKeyCompare line by line.
std::string GeneralGenerator::GenKeyGetter(const FieldDef &key_field) const {
  if (key_field.value.type.base_type == BASE_TYPE_STRING) {
    return lang_.static_prefix + FunctionStart('C') + "ompareStrings(" +
           GenOffsetGetter(key_field, "o1") + ", " +
           GenOffsetGetter(key_field, "o2") + ", " +
           (IsCSharp() ? "builder.DataBuffer" : "_bb") + ")";
  }
  // Only C# scalar keys use this result; for Java scalars GenKeyCompare sets KEY_GETTER from it
  // too but writes lines that do not contain it. The sign follows CompareTo: negative when o1
  // sorts first.
  return "__key(" + GenOffsetGetter(key_field, "o1") +
         ", builder.DataBuffer).CompareTo(__key(" +
         GenOffsetGetter(key_field, "o2") + ", builder.DataBuffer))";
}

void GeneralGenerator::GenLookupKeyGetter(const FieldDef &key_field,
                                          CodeWriter &code) const {
  code.SetValue("SP", lang_.static_prefix);
  // Each element is a 4-byte offset, so the probe start + middle lies 4 times that far from the
  // first one. The local tableOffset is used again by the key read below and by the final
  // __assign, so its name must stay the same in all three.
  code += "int tableOffset = {{SP}}__indirect(vectorLocation + 4 * "
          "(start + middle), bb);";
  code.SetValue("OFFSET", GenOffsetGetter(key_field, nullptr));
  if (key_field.value.type.base_type == BASE_TYPE_STRING) {
    code.SetValue("COMPARE", FunctionStart('C') + "ompareStrings");
    // Compares the string in the buffer with the encoded key, stored string first, which gives
    // comp the direction the loop expects.
    code += "int comp = {{SP}}{{COMPARE}}({{OFFSET}}, byteKey, bb);";
    return;
  }
  code.SetValue("READ", "__key(" + GenOffsetGetter(key_field, nullptr) + ", bb)");
  if (IsCSharp()) {
    // An enum key compares as its underlying number: CompareTo of an enum
    // argument would take it as an object of another type and throw.
    code.SetValue("KEY_CAST", SourceCast(key_field.value.type));
    code += "int comp = {{READ}}.CompareTo({{KEY_CAST}}key);";
    return;
  }
  code += "{{KEY_TYPE}} val = {{READ}};";
  code.SetValue("UNSIGNED_COMPARE", JavaUnsignedCompare(key_field.value.type));
  if (code.GetValue("UNSIGNED_COMPARE").empty()) {
    // Comparing instead of subtracting avoids overflow for keys far apart and also works for long
    // and floating-point keys, where a difference would not fit an int.
    code += "int comp = val > key ? 1 : val < key ? -1 : 0;";
  } else {
    code += "int comp = {{UNSIGNED_COMPARE}}(val, key);";
  }
}

}  // namespace general

bool GenerateJava(const Parser &parser, const std::string &file_name,
                  GeneratedFiles *out, std::string *error) {
  // The generator lives only for this call and refers to the parser without owning it. Picking the
  // language here fixes the profile for everything it writes.
  general::GeneralGenerator generator(parser, file_name, kJava);
  return generator.GenerateFiles(out, error);
}

bool GenerateCSharp(const Parser &parser, const std::string &file_name,
                    GeneratedFiles *out, std::string *error) {
  general::GeneralGenerator generator(parser, file_name, kCSharp);
  return generator.GenerateFiles(out, error);
}

}  // namespace quarvel
