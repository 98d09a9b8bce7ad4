// The Rust generator: one NAME_generated.rs per schema, a module per
// namespace. Enums and union types become newtypes that keep values the
// schema does not declare; structs become #[repr(C)] byte blocks decoded
// with from_le_bytes; tables become borrowed views (Monster<'a>) with an
// args struct, a builder and create_monster; a union field also reads as an
// enum of views; the root type gets root_as_x (verified) and the unsafe
// root_as_x_unchecked. Everything is written against the runtime crate in
// rust/. Names that are Rust keywords, or prelude names the generated code
// uses, get the "_" suffix of every generator (type_, name_escape.h).
// This file's external interface is GenerateRust.
// Tested by tests/rust_gen_test.cpp.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "name_escape.h"
#include "quarvel/code_generators.h"
#include "quarvel/idl.h"
#include "quarvel/util.h"
#include "generators.h"

namespace quarvel {
namespace rust {

// Fixes the language for the shared escaper. Callers convert the case first and escape last, since
// a keyword clash depends on the final spelling.
std::string Escape(const std::string &name) {
  return EscapeName(name, NameLanguage::kRust);
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
// Digits count as lower case here, so a capital after a digit starts a new word in SnakeCase:
// Vec3D becomes vec3_d.
bool IsLower(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
char ToLower(char c) { return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char ToUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// FooBar, fooBar and foo_bar become foo_bar; HTTPServer becomes
// http_server.
std::string SnakeCase(const std::string &name) {
  std::string out;
  for (size_t i = 0; i < name.size(); i++) {
    const char c = name[i];
    // A capital starts a word after a lower-case letter or digit, or as the last capital of a run
    // before one. In HTTPServer the S at index 4 follows P and precedes e, so the underscore goes
    // before it. In maxHP the final P has nothing after it and stays joined: max_hp. After an
    // existing underscore neither case holds, so Foo_Bar gives foo_bar without a doubled one.
    const bool word_start =
        IsUpper(c) && i > 0 &&
        (IsLower(name[i - 1]) ||
         (IsUpper(name[i - 1]) && i + 1 < name.size() &&
          IsLower(name[i + 1]) && name[i + 1] != '_'));
    if (word_start && !out.empty() && out.back() != '_') out += '_';
    out += ToLower(c);
  }
  return out;
}

std::string UpperSnakeCase(const std::string &name) {
  std::string out = SnakeCase(name);
  for (auto &c : out) c = ToUpper(c);
  return out;
}

// Type names keep the schema's spelling and are only escaped. A spelling that rustc would lint is
// left to AllowTypeName, so the caller must emit that attribute as well.
std::string TypeName(const std::string &name) { return Escape(name); }

// rustc's rule for type names (its non_camel_case_types lint): past any
// leading and trailing '_', no lower-case first letter, no "__", no '_'
// beside a letter.
bool IsUpperCamelCase(const std::string &name) {
  const size_t first = name.find_first_not_of('_');
  // A name made up of underscores alone has no core to judge and passes. This also means core is
  // not empty when its first character is read below.
  if (first == std::string::npos) return true;
  const std::string core = name.substr(first, name.find_last_not_of('_') + 1 - first);
  if (core[0] >= 'a' && core[0] <= 'z') return false;
  auto cased = [](char c) { return IsUpper(c) || (c >= 'a' && c <= 'z'); };
  // An underscore is accepted only between characters that are not letters. Vec3_2 passes because
  // 3 and 2 stand beside it, and Static_cast fails at the c before it. The suffix that escaping
  // adds is already trimmed, so Box_ passes as Box.
  for (size_t i = 0; i + 1 < core.size(); i++) {
    if (core[i] == '_' && (core[i + 1] == '_' || cased(core[i + 1]))) return false;
    if (core[i + 1] == '_' && cased(core[i])) return false;
  }
  return true;
}

// The case changes before escaping: a field Type becomes type, which is a keyword, and then type_.
// Escaping first would look at the wrong spelling.
std::string FieldName(const FieldDef &field) {
  return Escape(SnakeCase(field.name));
}

// rustc's rule for function names (its non_snake_case lint): past any
// leading and trailing '_', no upper-case letter and no "__".
bool IsSnakeCase(const std::string &name) {
  const size_t first = name.find_first_not_of('_');
  if (first == std::string::npos) return true;
  const std::string core = name.substr(first, name.find_last_not_of('_') + 1 - first);
  for (char c : core) {
    if (IsUpper(c)) return false;
  }
  // The prefixes the generator adds can create the double underscore: a field _x passes by itself,
  // while add__x fails here. Callers therefore test the full method name, not the field name.
  return core.find("__") == std::string::npos;
}

// A struct's accessor: a field named new would collide with its
// constructor.
std::string StructFieldName(const FieldDef &field) {
  const std::string name = FieldName(field);
  return name == "new" ? name + "_" : name;
}

std::string ModuleName(const std::string &component) {
  return Escape(SnakeCase(component));
}

// Rust names of the scalar base types, indexed by BaseType.
const char *const kScalarTypes[] = {"",    "u8",  "bool", "i8",  "u8",  "i16",
                                    "u16", "i32", "u32",  "i64", "u64", "f32",
                                    "f64"};

// An integer in the range of base type bt, from its bits.
std::string IntText(BaseType bt, int64_t v) {
  switch (bt) {
    case BASE_TYPE_BYTE: return NumToString(static_cast<int8_t>(v));
    case BASE_TYPE_SHORT: return NumToString(static_cast<int16_t>(v));
    case BASE_TYPE_INT: return NumToString(static_cast<int32_t>(v));
    case BASE_TYPE_LONG:
      return v == INT64_MIN ? "i64::MIN" : NumToString(v);
    case BASE_TYPE_BOOL:
    case BASE_TYPE_UTYPE:
    case BASE_TYPE_UBYTE: return NumToString(static_cast<uint8_t>(v));
    case BASE_TYPE_USHORT: return NumToString(static_cast<uint16_t>(v));
    case BASE_TYPE_UINT: return NumToString(static_cast<uint32_t>(v));
    default: return NumToString(static_cast<uint64_t>(v));
  }
}

// The shortest decimal that reads back as the same float or double, with
// a point so that Rust types it as a float.
std::string FloatText(BaseType bt, const std::string &constant) {
  const double d = strtod(constant.c_str(), nullptr);
  const std::string type = kScalarTypes[bt];
  // NaN and the infinities have no literal in Rust and are written as associated constants such as
  // f32::NAN. NaN must leave here also because it equals nothing, so the read-back test below
  // could not succeed for it.
  if (std::isnan(d)) return type + "::NAN";
  if (std::isinf(d)) return type + (d > 0 ? "::INFINITY" : "::NEG_INFINITY");
  char text[64] = "";
  // Precision grows until the text reads back as the same value; 17 significant digits are enough
  // for a double. For 150, one digit gives 2e+02, which reads back as 200, and two digits give
  // 1.5e+02, which matches. For a float the comparison is made after narrowing, so it stops at
  // fewer digits than the double would need.
  for (int precision = 1; precision <= 17; precision++) {
    snprintf(text, sizeof(text), "%.*g", precision, d);
    const double back = strtod(text, nullptr);
    if (bt == BASE_TYPE_FLOAT ? static_cast<float>(back) == static_cast<float>(d)
                              : back == d) {
      break;
    }
  }
  std::string out = text;
  // A text such as 3 would be an integer literal in Rust, so it becomes 3.0. One with an exponent,
  // such as 1e+02, is already a float literal and stays.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// The namespaces of one file as a tree of modules, each with the
// definitions declared in it, in declaration order.
struct Module {
  std::string component;  // as the schema writes it
  std::vector<const EnumDef *> enums;
  std::vector<const StructDef *> structs;
  // Held by pointer, so a Module that Child has handed out keeps its address while more siblings
  // are appended.
  std::vector<std::unique_ptr<Module>> children;

  // Finds or creates the child, so definitions of one namespace that lie apart in the schema meet
  // in one module. The comparison uses the schema's spelling: fooBar and foo_bar are two children
  // here, and CheckNames reports that their Rust names are the same.
  Module *Child(const std::string &name) {
    for (auto &c : children) {
      if (c->component == name) return c.get();
    }
    children.emplace_back(new Module());
    children.back()->component = name;
    return children.back().get();
  }
};

// Writes one file by walking the module tree with a single CodeWriter. Template values stay set
// until they are set again, and the helpers rely on that: GenEnum, GenStruct and GenTable set the
// names of their type, and the methods they call use those without setting them. A helper that
// reuses such a key changes the text written after it, which is why field names go into TEXT and
// not into NAME.
class RustGenerator : public BaseGenerator {
 public:
  RustGenerator(const Parser &parser, const std::string &file_name)
      : BaseGenerator(parser, file_name, "", "::"), code_("    ") {}

  bool generate() override {
    // With nothing new to write this succeeds without adding a file.
    if (IsEverythingGenerated()) return true;
    Module root;
    CollectDefinitions(&root);
    // Runs before the first line is written, so a name clash ends the run with an error and no
    // file for this schema.
    if (!CheckNames(root, "")) return false;
    std::string warning = QuarvelGeneratedWarning();
    // The comment mark covers one line, so the warning is cut at its first line break. Without a
    // line break, find gives npos and the whole text is kept.
    code_ += "// " + warning.substr(0, warning.find('\n'));
    code_ += "";
    GenModuleBody(root);
    AddFile(file_name_ + "_generated.rs", TextOf(code_));
    return true;
  }

 private:
  void CollectDefinitions(Module *root) {
    for (const auto *e : parser_.enums_.vec) {
      // Definitions marked generated belong to the file of another schema. They get no module
      // here, and PathTo reaches them through that file's module instead.
      if (!e->generated) ModuleOf(root, *e)->enums.push_back(e);
    }
    for (const auto *s : parser_.structs_.vec) {
      if (!s->generated) ModuleOf(root, *s)->structs.push_back(s);
    }
  }

  // The types of a module (and its child modules, in the same namespace of
  // names) must differ: a table T and a table TBuilder, or a union U and a
  // table UView, would both define TBuilder or UView there.
  bool CheckNames(const Module &m, const std::string &path) {
    std::map<std::string, std::string> seen;  // a name, and what it names
    // Returns true for a new name. For a taken one it reports both owners, which is why the map
    // holds the schema's name for what first claimed it.
    auto add = [&](const std::string &name, const std::string &what) {
      auto it = seen.find(name);
      if (it == seen.end()) {
        seen[name] = what;
        return true;
      }
      return Fail(it->second + " and " + what + " would both be named " + name +
                  " in " + (path.empty() ? "" : "module " + path + " of ") +
                  file_name_ + "_generated.rs");
    };
    for (const auto *e : m.enums) {
      const std::string &what = e->name;
      if (!add(TypeName(e->name), what)) return false;
      // The names tried here must match the types GenEnum and GenTable define. A new companion
      // type needs its own add call, or a clash would first show when the user compiles the
      // output.
      if (e->is_union && !add(TypeName(e->name + "View"), what)) return false;
    }
    for (const auto *s : m.structs) {
      const std::string &what = s->name;
      if (!add(TypeName(s->name), what)) return false;
      // A struct yields one type, without the args and builder that a table gets.
      if (s->is_struct) continue;
      if (!add(TypeName(s->name + "Args"), what) ||
          !add(TypeName(s->name + "Builder"), what)) {
        return false;
      }
    }
    // Modules and types share one namespace in Rust, so child modules go into the same map.
    // Namespaces fooBar and foo_bar both give the module foo_bar and fail here.
    for (const auto &child : m.children) {
      if (!add(ModuleName(child->component), "namespace " + child->component)) return false;
    }
    // The recursion starts after this level is done, and each level has a map of its own: equal
    // names in different modules do not clash.
    for (const auto &child : m.children) {
      const std::string name = ModuleName(child->component);
      if (!CheckNames(*child, path.empty() ? name : path + "::" + name)) return false;
    }
    return true;
  }

  static Module *ModuleOf(Module *root, const Definition &def) {
    Module *m = root;
    // A definition without a namespace goes to the root, the top level of the file.
    if (!def.defined_namespace) return m;
    for (const auto &c : def.defined_namespace->components) {
      m = m->Child(c);
    }
    return m;
  }

  // A type named as the schema names it (Static_cast) would make rustc
  // warn in the user's crate: the lint is turned off for that item alone.
  void AllowTypeName(const std::string &type_name) {
    if (!IsUpperCamelCase(type_name)) code_ += "#[allow(non_camel_case_types)]";
  }

  // So is the lint on a method named from a field such as _x (add__x).
  void AllowFunctionName(const std::string &name) {
    if (!IsSnakeCase(name)) code_ += "#[allow(non_snake_case)]";
  }

  // Appends text as it is: user text never goes through substitution.
  void Verbatim(const std::string &text) {
    code_.WriteVerbatim(text);
    // WriteVerbatim does not end the line; appending the empty string does.
    code_ += "";
  }

  void GenDoc(const std::vector<std::string> &doc) {
    // No space is put after the slashes, so the spacing is whatever the documentation line itself
    // begins with.
    for (const auto &line : doc) Verbatim("///" + line);
  }

  void GenModuleBody(const Module &m) {
    bool first = true;
    // Puts a blank line between items but none before the first, whichever of the three loops
    // writes it.
    auto separate = [&]() {
      if (!first) code_ += "";
      first = false;
    };
    for (const auto *e : m.enums) {
      separate();
      GenEnum(*e);
    }
    for (const auto *s : m.structs) {
      separate();
      if (s->is_struct) {
        GenStruct(*s);
      } else {
        GenTable(*s);
      }
    }
    for (const auto &child : m.children) {
      separate();
      GenModule(*child);
    }
  }

  void GenModule(const Module &m) {
    // PathTo counts and compares these components, so the push must come before the body and the
    // pop after it. It is the schema's spelling that is pushed, since PathTo compares it with the
    // components of other definitions.
    current_components_.push_back(m.component);
    // Used up by the next line. A nested module sets MODULE again, so nothing after the body may
    // count on it.
    code_.SetValue("MODULE", ModuleName(m.component));
    code_ += "pub mod {{MODULE}} {";
    {
      IndentScope scope(code_);
      GenModuleBody(m);
    }
    code_ += "}";
    current_components_.pop_back();
  }

  // ---- Names of definitions, as seen from the module being written ----

  // The path to the item `name` in the module of def.
  std::string PathTo(const Definition &def, const std::string &name) const {
    static const std::vector<std::string> kRoot;
    const auto &components =
        def.defined_namespace ? def.defined_namespace->components : kRoot;
    std::string path;
    size_t common = 0;
    if (def.generated) {
      // Written into the file of its own schema, a sibling module.
      for (size_t i = 0; i <= current_components_.size(); i++) path += "super::";
      path += StripPath(StripExtension(def.file)) + "_generated::";
    } else {
      // The shared leading components need no path. From a::b, a type T in a.c shares a, leaves b
      // with one super and enters c: super::c::T. In the same module both loops below add nothing,
      // and the bare name remains.
      while (common < components.size() &&
             common < current_components_.size() &&
             components[common] == current_components_[common]) {
        common++;
      }
      for (size_t i = common; i < current_components_.size(); i++) {
        path += "super::";
      }
    }
    // For a definition from another schema common is still 0, so its full namespace is written
    // after the file's module.
    for (size_t i = common; i < components.size(); i++) {
      path += ModuleName(components[i]) + "::";
    }
    return path + name;
  }

  std::string PathTo(const Definition &def) const {
    return PathTo(def, TypeName(def.name));
  }

  // A table view's type with the given lifetime.
  std::string ViewType(const StructDef &def, const std::string &lifetime) const {
    return PathTo(def) + "<" + lifetime + ">";
  }

  // The type a reader gets for a value of this type: scalars and enums by
  // value, structs copied out, the rest borrowed from the buffer.
  std::string ReadType(const Type &type, const std::string &lifetime) const {
    // Vectors recurse with the same lifetime: a vector of strings with 'a reads as
    // ::quarvel::Vector<'a, &'a str>. Scalars, enums and structs ignore the lifetime, which is why
    // the struct code can pass an empty one.
    switch (type.base_type) {
      case BASE_TYPE_STRING: return "&" + lifetime + " str";
      case BASE_TYPE_VECTOR:
        return "::quarvel::Vector<" + lifetime + ", " +
               ReadType(type.VectorType(), lifetime) + ">";
      case BASE_TYPE_STRUCT:
        return type.struct_def->is_struct ? PathTo(*type.struct_def)
                                          : ViewType(*type.struct_def, lifetime);
      default:
        // The enum comes before the plain scalar, so an enum field reads as its newtype. A type
        // with an enum_def thus never indexes kScalarTypes, whose entries end with the floats.
        if (type.enum_def) return PathTo(*type.enum_def);
        return kScalarTypes[type.base_type];
    }
  }

  // What a builder takes for a field of this type.
  std::string BuildType(const Type &type) const {
    switch (type.base_type) {
      case BASE_TYPE_STRING: return "::quarvel::Offset<str>";
      case BASE_TYPE_UNION: return "::quarvel::Offset<::quarvel::UnionValue>";
      case BASE_TYPE_VECTOR:
      case BASE_TYPE_STRUCT:
        // A struct is stored in place and passed as itself, while vectors and tables go in as
        // offsets to data already written.
        if (IsStruct(type)) return PathTo(*type.struct_def);
        // The args struct has no lifetime parameter, so 'static fills the place that view types
        // need. A vector of strings gives ::quarvel::Offset<::quarvel::Vector<'static, &'static
        // str>>.
        return "::quarvel::Offset<" + ReadType(type, "'static") + ">";
      default: return ReadType(type, "'static");
    }
  }

  std::string EnumValueUse(const EnumDef &enum_def, const EnumVal &ev) const {
    return PathTo(enum_def) + "::" + ConstName(enum_def, ev);
  }

  // The consts of an enum: each value's name in upper snake case, with "_"
  // added while it equals one before it (a union member None beside the
  // union's NONE, values fooBar and foo_bar) or VALUES, the list of them.
  static std::string ConstName(const EnumDef &enum_def, const EnumVal &ev) {
    std::set<std::string> taken = {"VALUES"};
    for (const auto *v : enum_def.values.vec) {
      std::string name = Escape(UpperSnakeCase(v->name));
      while (!taken.insert(name).second) name += "_";
      if (v == &ev) return name;
    }
    return Escape(UpperSnakeCase(ev.name));
  }

  // The variants of a union's view, likewise kept apart from each other
  // and from Unknown.
  static std::string VariantName(const EnumDef &enum_def, const EnumVal &ev) {
    std::set<std::string> taken = {"Unknown"};
    for (const auto *v : enum_def.values.vec) {
      // Members without a table, such as NONE, get no variant and take no name. A member called
      // Unknown becomes Unknown_, because that name is reserved from the start.
      if (!v->union_type) continue;
      std::string name = TypeName(MakeCamel(v->name));
      while (!taken.insert(name).second) name += "_";
      if (v == &ev) return name;
    }
    return TypeName(MakeCamel(ev.name));
  }

  // The text is a Rust expression for a scalar field, used by the accessor, the args and the
  // builder alike. If these differed, a value left out as the default would read back as another.
  std::string DefaultValue(const FieldDef &field) const {
    const Type &type = field.value.type;
    const BaseType bt = type.base_type;
    if (IsFloat(bt)) return FloatText(bt, field.value.constant);
    if (bt == BASE_TYPE_BOOL) {
      return field.value.constant == "0" ? "false" : "true";
    }
    const int64_t bits = IntegerConstantBits(type, field.value.constant);
    if (!type.enum_def) return IntText(bt, bits);
    // A default that matches a declared value is written as its constant. One that matches none,
    // such as 3 where only 1 and 2 are declared, is built from the number, as in Color(3).
    const EnumVal *ev = type.enum_def->ReverseLookup(bits, false);
    if (ev) return EnumValueUse(*type.enum_def, *ev);
    return PathTo(*type.enum_def) + "(" + IntText(bt, bits) + ")";
  }

  static bool IsZeroDefault(const FieldDef &field) {
    const Type &type = field.value.type;
    // The other fields are Option in the args and start as None, which is also what the derived
    // Default gives.
    if (!IsScalar(type.base_type)) return true;
    if (IsFloat(type.base_type)) {
      const double d = strtod(field.value.constant.c_str(), nullptr);
      // Negative zero equals zero, but a derived Default would give positive zero, so its sign has
      // to be looked at.
      return d == 0 && !std::signbit(d);
    }
    return IntegerConstantBits(type, field.value.constant) == 0;
  }

  // ---- Enums and union types ----

  void GenEnum(const EnumDef &enum_def) {
    const BaseType bt = enum_def.underlying_type.base_type;
    code_.SetValue("ENUM", TypeName(enum_def.name));
    code_.SetValue("BASE", kScalarTypes[bt]);
    GenDoc(enum_def.doc_comment);
    code_ += "#[derive(Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Hash, Default)]";
    AllowTypeName(TypeName(enum_def.name));
    code_ += "pub struct {{ENUM}}(pub {{BASE}});";
    code_ += "";
    code_ += "impl {{ENUM}} {";
    {
      IndentScope scope(code_);
      GenEnumConsts(enum_def);
      code_ += "";
      GenEnumNameFunction(enum_def);
    }
    code_ += "}";
    code_ += "";
    GenEnumTraits();
    if (enum_def.is_union) {
      code_ += "";
      GenUnionView(enum_def);
    }
  }

  // Values that share a number each get their own constant and their own place in VALUES, so COUNT
  // is the number of names and not of distinct numbers.
  void GenEnumConsts(const EnumDef &enum_def) {
    const BaseType bt = enum_def.underlying_type.base_type;
    std::string all;
    for (const auto *ev : enum_def.values.vec) {
      GenDoc(ev->doc_comment);
      code_.SetValue("NAME", ConstName(enum_def, *ev));
      code_.SetValue("VALUE", IntText(bt, ev->value));
      code_ += "pub const {{NAME}}: Self = {{ENUM}}({{VALUE}});";
      all += std::string(all.empty() ? "" : ", ") + "Self::" + ConstName(enum_def, *ev);
    }
    code_.SetValue("COUNT", NumToString(enum_def.values.vec.size()));
    code_.SetValue("ALL", all);
    code_ += "/// Every value the schema declares, in declaration order.";
    code_ += "pub const VALUES: [Self; {{COUNT}}] = [{{ALL}}];";
  }

  // Values declared twice under different names match the first name.
  void GenEnumNameFunction(const EnumDef &enum_def) {
    code_ += "/// The value's name in the schema, or None for a value it does "
             "not declare.";
    code_ += "pub fn variant_name(self) -> Option<&'static str> {";
    {
      IndentScope scope(code_);
      code_ += "match self {";
      {
        IndentScope inner(code_);
        std::set<int64_t> seen;
        for (const auto *ev : enum_def.values.vec) {
          // A second arm for the same number could not be reached, and rustc would warn about it
          // in the user's crate.
          if (!seen.insert(ev->value).second) continue;
          code_.SetValue("NAME", ConstName(enum_def, *ev));
          // The match arm uses the Rust constant, while the returned text keeps the schema's
          // spelling: fooBar is matched as FOO_BAR and returned as fooBar.
          code_.SetValue("TEXT", ev->name);
          code_ += "Self::{{NAME}} => Some(\"{{TEXT}}\"),";
        }
        code_ += "_ => None,";
      }
      code_ += "}";
    }
    code_ += "}";
  }

  // {{ENUM}}: the type; {{BASE}}: its underlying type.
  void GenEnumTraits() {
    // Debug falls back to the number for an undeclared value, so 7 in an enum Color prints as
    // Color(7). from_repr takes any number unchanged, so reading a value written with a newer
    // schema does not fail and loses nothing.
    code_ += R"RS(impl ::core::fmt::Debug for {{ENUM}} {
    fn fmt(&self, f: &mut ::core::fmt::Formatter<'_>) -> ::core::fmt::Result {
        match self.variant_name() {
            Some(name) => f.write_str(name),
            None => write!(f, "{{ENUM}}({})", self.0),
        }
    }
}

impl ::quarvel::Scalar for {{ENUM}} {
    type Repr = {{BASE}};
    #[inline(always)]
    fn from_repr(repr: {{BASE}}) -> Self {
        {{ENUM}}(repr)
    }
    #[inline(always)]
    fn to_repr(self) -> {{BASE}} {
        self.0
    }
})RS";
  }

  // Has no variant for NONE, because the field accessor returns None for it. The derives need the
  // views of the member tables to be Clone, Copy and Debug, which GenTable provides.
  void GenUnionView(const EnumDef &enum_def) {
    code_.SetValue("VIEW", TypeName(enum_def.name + "View"));
    code_ += "/// The value of a {{ENUM}} field, by its type.";
    code_ += "#[derive(Clone, Copy, Debug)]";
    AllowTypeName(TypeName(enum_def.name + "View"));
    code_ += "pub enum {{VIEW}}<'a> {";
    {
      IndentScope scope(code_);
      for (const auto *ev : enum_def.values.vec) {
        if (!ev->union_type) continue;
        code_.SetValue("VARIANT", VariantName(enum_def, *ev));
        code_.SetValue("TABLE", ViewType(*ev->union_type, "'a"));
        code_ += "{{VARIANT}}({{TABLE}}),";
      }
      code_ += "/// A type this schema does not declare; its value is not read.";
      code_ += "Unknown({{ENUM}}),";
    }
    code_ += "}";
  }

  // ---- Structs ----

  void GenStruct(const StructDef &def) {
    code_.SetValue("STRUCT", TypeName(def.name));
    code_.SetValue("SIZE", NumToString(def.bytesize));
    code_.SetValue("ALIGN", NumToString(def.minalign));
    GenDoc(def.doc_comment);
    code_ += "#[repr(C)]";
    // Default is derived for arrays of up to 32 bytes only.
    const bool small = def.bytesize <= 32;
    code_ += std::string("#[derive(Clone, Copy, PartialEq, Eq, Hash") +
             (small ? ", Default" : "") + ")]";
    AllowTypeName(TypeName(def.name));
    code_ += "pub struct {{STRUCT}}(pub [u8; {{SIZE}}]);";
    code_ += "";
    if (!small) {
      code_ += "impl Default for {{STRUCT}} {";
      code_ += "    fn default() -> Self {";
      code_ += "        {{STRUCT}}([0; {{SIZE}}])";
      code_ += "    }";
      code_ += "}";
      code_ += "";
    }
    code_ += "impl {{STRUCT}} {";
    {
      IndentScope scope(code_);
      GenStructConstructor(def);
      for (const auto *field : def.fields.vec) {
        code_ += "";
        GenStructAccessors(*field);
      }
    }
    code_ += "}";
    code_ += "";
    GenStructDebug(def);
    code_ += "";
    GenStructTraits();
  }

  // Goes through the generated setters, so field positions are worked out in one place. Starting
  // from zeroed bytes gives the padding, which no setter touches, a fixed value.
  void GenStructConstructor(const StructDef &def) {
    std::string params;
    for (const auto *field : def.fields.vec) {
      if (!params.empty()) params += ", ";
      params += StructFieldName(*field) + ": " + StructParamType(field->value.type);
    }
    code_.SetValue("PARAMS", params);
    // Clippy's default limit is seven arguments, so the eighth field brings in the attribute.
    if (def.fields.vec.size() > 7) {
      code_ += "#[allow(clippy::too_many_arguments)]";
    }
    code_ += "pub fn new({{PARAMS}}) -> Self {";
    {
      IndentScope scope(code_);
      code_ += "let mut s = {{STRUCT}}([0; {{SIZE}}]);";
      for (const auto *field : def.fields.vec) {
        code_.SetValue("FIELD", StructFieldName(*field));
        // The setter's name comes from the unescaped field name, as the prefix already keeps it
        // from being a keyword. A field type is passed as type_ but set with set_type.
        code_.SetValue("SETTER", SnakeCase(field->name));
        code_ += "s.set_{{SETTER}}({{FIELD}});";
      }
      code_ += "s";
    }
    code_ += "}";
  }

  std::string StructParamType(const Type &type) const {
    // Nested structs are passed by reference and scalars by value. GenStructAccessors writes its
    // setter with the same type, so the constructor can hand its parameters on unchanged.
    return IsStruct(type) ? "&" + PathTo(*type.struct_def) : ReadType(type, "");
  }

  // In a struct the field's offset is its byte position in the block. A four-byte field at offset
  // 4 gets START 4, END 8 and FSIZE 4.
  void GenStructAccessors(const FieldDef &field) {
    const Type &type = field.value.type;
    const size_t size = InlineSize(type);
    code_.SetValue("FIELD", StructFieldName(field));
    code_.SetValue("SETTER", SnakeCase(field.name));
    code_.SetValue("TYPE", ReadType(type, ""));
    code_.SetValue("PARAM", StructParamType(type));
    code_.SetValue("START", NumToString(field.value.offset));
    code_.SetValue("END", NumToString(field.value.offset + size));
    code_.SetValue("FSIZE", NumToString(size));
    GenDoc(field.doc_comment);
    AllowFunctionName(StructFieldName(field));
    if (IsStruct(type)) {
      // copy_from_slice panics when lengths differ, so FSIZE must equal END minus START, and the
      // nested type must wrap an array of that size.
      code_ += R"RS(pub fn {{FIELD}}(&self) -> {{TYPE}} {
    let mut bytes = [0; {{FSIZE}}];
    bytes.copy_from_slice(&self.0[{{START}}..{{END}}]);
    {{TYPE}}(bytes)
})RS";
      code_ += "";
      AllowFunctionName("set_" + SnakeCase(field.name));
      code_ += R"RS(pub fn set_{{SETTER}}(&mut self, value: {{PARAM}}) {
    self.0[{{START}}..{{END}}].copy_from_slice(&value.0);
})RS";
      return;
    }
    // Scalars go through little-endian reads and writes on the byte block, so the result does not
    // depend on the host's byte order or on the alignment of the block.
    code_ += R"RS(pub fn {{FIELD}}(&self) -> {{TYPE}} {
    <{{TYPE}} as ::quarvel::Scalar>::read_le(&self.0, {{START}})
})RS";
    code_ += "";
    AllowFunctionName("set_" + SnakeCase(field.name));
    code_ += R"RS(pub fn set_{{SETTER}}(&mut self, value: {{PARAM}}) {
    ::quarvel::Scalar::write_le(value, &mut self.0[{{START}}..{{END}}]);
})RS";
  }

  // Prints through the accessors, so numbers appear decoded and nested structs by their own
  // fields. The labels keep the schema's spelling: a field Type is labelled Type and read with
  // type_().
  void GenStructDebug(const StructDef &def) {
    code_ += "impl ::core::fmt::Debug for {{STRUCT}} {";
    code_ += "    fn fmt(&self, f: &mut ::core::fmt::Formatter<'_>) -> "
             "::core::fmt::Result {";
    code_.SetValue("NAME", def.name);
    code_ += "        f.debug_struct(\"{{NAME}}\")";
    for (const auto *field : def.fields.vec) {
      code_.SetValue("FIELD", StructFieldName(*field));
      code_.SetValue("TEXT", field->name);
      code_ += "            .field(\"{{TEXT}}\", &self.{{FIELD}}())";
    }
    code_ += "            .finish()";
    code_ += "    }";
    code_ += "}";
  }

  // {{STRUCT}}: the type; {{SIZE}} and {{ALIGN}}: its size and alignment.
  void GenStructTraits() {
    // Push ignores the position it is given because a struct holds no offsets, so its bytes are
    // the same wherever they land. The destination must be exactly SIZE bytes long, or
    // copy_from_slice panics. Follow copies the block out, so the value does not borrow from the
    // buffer.
    code_ += R"RS(impl ::quarvel::Struct for {{STRUCT}} {
    const SIZE: usize = {{SIZE}};
    const ALIGN: usize = {{ALIGN}};
    fn bytes(&self) -> &[u8] {
        &self.0
    }
}

impl<'a> ::quarvel::Follow<'a> for {{STRUCT}} {
    type Inner = Self;
    const INLINE_SIZE: usize = {{SIZE}};
    #[inline(always)]
    unsafe fn follow(buf: &'a [u8], loc: usize) -> Self {
        {{STRUCT}}(::quarvel::read_array(buf, loc))
    }
}

impl ::quarvel::Push for {{STRUCT}} {
    type Output = Self;
    const SIZE: usize = {{SIZE}};
    const ALIGN: usize = {{ALIGN}};
    fn push(&self, dst: &mut [u8], _rel: u32) {
        dst.copy_from_slice(&self.0);
    }
})RS";
  }

  // ---- Tables ----

  static std::vector<const FieldDef *> LiveFields(const StructDef &def) {
    std::vector<const FieldDef *> fields;
    for (const auto *field : def.fields.vec) {
      if (!field->deprecated) fields.push_back(field);
    }
    return fields;
  }

  // Must run for a field before a template names it, since the keys still hold the previous field
  // otherwise. For maxHP, FIELD and SETTER are max_hp, VT is VT_MAX_HP and TEXT is maxHP. In a
  // table the offset is the field's place in the vtable, not a byte position as in a struct.
  void SetFieldValues(const FieldDef &field) {
    code_.SetValue("FIELD", FieldName(field));
    code_.SetValue("SETTER", SnakeCase(field.name));
    code_.SetValue("TEXT", field.name);
    code_.SetValue("VT", "VT_" + UpperSnakeCase(field.name));
    code_.SetValue("VOFFSET", NumToString(field.value.offset));
  }

  // The names set at the top serve all the parts written below, so a helper may change the keys of
  // a field but not these. The accessors and the verifier belong together: a read added to one
  // needs a matching check in the other.
  void GenTable(const StructDef &def) {
    code_.SetValue("TABLE", TypeName(def.name));
    code_.SetValue("NAME", def.name);
    // The prefix goes on before escaping, so a table whose own name is a keyword still gets a
    // plain create function.
    code_.SetValue("CREATE", Escape("create_" + SnakeCase(def.name)));
    // From the schema's name: an escaped one would give "Box_Args".
    code_.SetValue("ARGS", TypeName(def.name + "Args"));
    code_.SetValue("BUILDER", TypeName(def.name + "Builder"));
    GenDoc(def.doc_comment);
    code_ += "#[derive(Clone, Copy)]";
    AllowTypeName(TypeName(def.name));
    code_ += "pub struct {{TABLE}}<'a> {";
    code_ += "    tab: ::quarvel::Table<'a>,";
    code_ += "}";
    code_ += "";
    // The accessors read without bounds checks what the Verifiable impl
    // below checked; a view exists only for a verified table.
    code_ += "// SAFETY (every unsafe block below): a view exists only for a "
             "table that";
    code_ += "// passed run_verifier, which checked each field as the type "
             "read here.";
    code_ += "impl<'a> {{TABLE}}<'a> {";
    {
      IndentScope scope(code_);
      GenFieldOffsets(def);
      for (const auto *field : LiveFields(def)) GenTableAccessors(def, *field);
    }
    code_ += "}";
    code_ += "";
    GenTableTraits();
    code_ += "";
    GenTableVerifier(def);
    code_ += "";
    GenTableDebug(def);
    code_ += "";
    GenArgs(def);
    code_ += "";
    GenBuilder(def);
    code_ += "";
    GenCreate(def);
    // Compared by address. Only tables of this schema reach GenTable, so a root type declared in
    // an included schema gets no root functions in this file.
    if (parser_.root_struct_def_ == &def) {
      code_ += "";
      GenRootFunctions(def);
    }
  }

  void GenFieldOffsets(const StructDef &def) {
    for (const auto *field : LiveFields(def)) {
      SetFieldValues(*field);
      code_ += "pub const {{VT}}: ::quarvel::VOffset = {{VOFFSET}};";
    }
  }

  void GenTableAccessors(const StructDef &def, const FieldDef &field) {
    const Type &type = field.value.type;
    SetFieldValues(field);
    code_ += "";
    GenDoc(field.doc_comment);
    // The result carries the view's lifetime 'a and not that of &self, so a string or child table
    // remains usable after the view it came from is gone.
    code_.SetValue("TYPE", ReadType(type, "'a"));
    code_ += "#[inline]";
    AllowFunctionName(FieldName(field));
    if (IsScalar(type.base_type)) {
      // A scalar that is absent from the buffer reads as this default, so its accessor returns a
      // plain value.
      code_.SetValue("DEFAULT", DefaultValue(field));
      code_ += "pub fn {{FIELD}}(&self) -> {{TYPE}} {";
      code_ += "    unsafe { self.tab.get::<{{TYPE}}>(Self::{{VT}}, {{DEFAULT}}) }";
      code_ += "}";
    } else if (type.base_type == BASE_TYPE_UNION) {
      GenUnionAccessors(*type.enum_def, field);
    } else {
      // A required field is an Option too; the requirement is enforced by the verifier and by the
      // builder's finish, not by the accessor's type.
      code_ += "pub fn {{FIELD}}(&self) -> Option<{{TYPE}}> {";
      code_ += "    unsafe { self.tab.get_ref::<{{TYPE}}>(Self::{{VT}}) }";
      code_ += "}";
      // Uses the same lookup as GenVectorCheck, so the unchecked read of a nested root is written
      // exactly when the check for it is.
      const StructDef *nested = NestedRoot(def, field);
      if (nested) GenNestedRootAccessor(*nested);
    }
  }

  void GenUnionAccessors(const EnumDef &enum_def, const FieldDef &field) {
    code_.SetValue("UNION", PathTo(enum_def));
    code_.SetValue("VIEW", PathTo(enum_def, TypeName(enum_def.name + "View")));
    code_ += "pub fn {{FIELD}}(&self) -> Option<{{VIEW}}<'a>> {";
    {
      IndentScope scope(code_);
      // The union's type is read through its sibling field, named after this one with _type added.
      // The member arms then read the value as the table that GenUnionCheck verified for the same
      // type.
      code_ += "match self.{{SETTER}}_type() {";
      {
        IndentScope inner(code_);
        for (const auto *ev : enum_def.values.vec) {
          if (!ev->union_type) continue;
          code_.SetValue("MEMBER", EnumValueUse(enum_def, *ev));
          code_.SetValue("VARIANT", VariantName(enum_def, *ev));
          code_.SetValue("MTYPE", ViewType(*ev->union_type, "'a"));
          code_ += "{{MEMBER}} => unsafe { self.tab.get_ref::<{{MTYPE}}>"
                   "(Self::{{VT}}) }.map({{VIEW}}::{{VARIANT}}),";
        }
        code_ += "{{UNION}}::NONE => None,";
        // The value of an undeclared type was not verified: only its
        // presence is looked at.
        code_ += "other if self.tab.field_offset(Self::{{VT}}) != 0 => "
                 "Some({{VIEW}}::Unknown(other)),";
        code_ += "_ => None,";
      }
      code_ += "}";
    }
    code_ += "}";
    // Adds a shortcut for each member table, which returns None when the union holds another type.
    // The type is compared first, since the bytes were verified only as the member the type names.
    for (const auto *ev : enum_def.values.vec) {
      if (!ev->union_type) continue;
      code_.SetValue("MEMBER", EnumValueUse(enum_def, *ev));
      code_.SetValue("MTYPE", ViewType(*ev->union_type, "'a"));
      code_.SetValue("AS", SnakeCase(MakeCamel(ev->name)));
      code_ += "";
      AllowFunctionName(SnakeCase(field.name) + "_as_" +
                        SnakeCase(MakeCamel(ev->name)));
      code_ += R"RS(#[inline]
pub fn {{SETTER}}_as_{{AS}}(&self) -> Option<{{MTYPE}}> {
    if self.{{SETTER}}_type() == {{MEMBER}} {
        unsafe { self.tab.get_ref::<{{MTYPE}}>(Self::{{VT}}) }
    } else {
        None
    }
})RS";
    }
  }

  // The table a nested_quarvel attribute names, resolved from the namespace
  // of the field's table outward, as the parser resolved it.
  const StructDef *NestedRoot(const StructDef &owner,
                              const FieldDef &field) const {
    const Value *attr = field.attributes.Lookup("nested_quarvel");
    if (!attr) return nullptr;
    const Namespace *ns = owner.defined_namespace;
    // For a table in a.b and the attribute text T, this tries a.b.T, then a.T, then T. The loop
    // has no condition because k is unsigned: it must return at 0 before the decrement wraps. If
    // nothing matches the result is null, and neither accessor nor check is written.
    for (size_t k = ns ? ns->components.size() : 0;; --k) {
      const StructDef *def = parser_.structs_.Lookup(
          ns ? ns->GetFullyQualifiedName(attr->constant, k) : attr->constant);
      if (def || k == 0) return def;
    }
  }

  void GenNestedRootAccessor(const StructDef &nested) {
    code_.SetValue("NESTED", ViewType(nested, "'a"));
    // The text opens with a line break, which gives the blank line after the vector accessor. In
    // the generated code the question mark returns None when the field is absent. The nested bytes
    // are then followed from position 0, as the unchecked root function does with a whole buffer.
    code_ += R"RS(
/// The root of the buffer nested in {{SETTER}}, verified with the buffer
/// around it.
#[inline]
pub fn {{SETTER}}_nested_root(&self) -> Option<{{NESTED}}> {
    let bytes = unsafe { self.tab.get_ref::<::quarvel::Vector<'a, u8>>(Self::{{VT}}) }?;
    Some(unsafe { <{{NESTED}} as ::quarvel::Follow<'a>>::follow(bytes.bytes(), 0) })
})RS";
  }

  // {{TABLE}}: the view type.
  void GenTableTraits() {
    // Referable maps a view of whatever lifetime to its 'static form, the form BuildType writes
    // inside offsets.
    code_ += R"RS(impl<'a> ::quarvel::Follow<'a> for {{TABLE}}<'a> {
    type Inner = Self;
    const INLINE_SIZE: usize = 4;
    #[inline(always)]
    unsafe fn follow(buf: &'a [u8], loc: usize) -> Self {
        {{TABLE}} {
            tab: ::quarvel::Table::follow(buf, loc),
        }
    }
}

impl ::quarvel::Referable for {{TABLE}}<'_> {
    type Read = {{TABLE}}<'static>;
})RS";
  }

  // Writes one check for each field that has an accessor. The first failure returns its error at
  // once through the question mark, and end_table is reached only when the checks have passed.
  // Deprecated fields are not checked, since nothing generated reads them.
  void GenTableVerifier(const StructDef &def) {
    code_ += "impl ::quarvel::Verifiable for {{TABLE}}<'_> {";
    code_ += "    fn run_verifier(v: &mut ::quarvel::Verifier<'_>, pos: usize) "
             "-> Result<(), ::quarvel::VerifyError> {";
    {
      IndentScope one(code_);
      IndentScope two(code_);
      // A table without fields has nothing to check with t.
      code_ += LiveFields(def).empty() ? "v.visit_table(pos)?;"
                                       : "let t = v.visit_table(pos)?;";
      for (const auto *field : LiveFields(def)) GenFieldCheck(def, *field);
      code_ += "v.end_table();";
      code_ += "Ok(())";
    }
    code_ += "    }";
    code_ += "}";
  }

  void GenFieldCheck(const StructDef &def, const FieldDef &field) {
    const Type &type = field.value.type;
    SetFieldValues(field);
    // Presence is tested before the content, so a required field that is absent is reported as
    // such.
    if (field.required) code_ += "t.required(Self::{{VT}}, \"{{TEXT}}\")?;";
    // This size serves scalars and structs, which lie in the table itself. GenVectorCheck replaces
    // it with the size of an element.
    code_.SetValue("ESIZE", NumToString(InlineSize(type)));
    switch (type.base_type) {
      case BASE_TYPE_STRING:
        code_ += "t.string(v, Self::{{VT}}, \"{{TEXT}}\")?;";
        break;
      case BASE_TYPE_VECTOR: GenVectorCheck(def, field); break;
      case BASE_TYPE_UNION: GenUnionCheck(*type.enum_def); break;
      case BASE_TYPE_STRUCT:
        if (!IsStruct(type)) {
          code_.SetValue("CHECKED", ViewType(*type.struct_def, "'_"));
          // The generic argument selects the child type's own run_verifier, so verification
          // follows the tables down as the accessors would.
          code_ += "t.table::<{{CHECKED}}>(v, Self::{{VT}}, \"{{TEXT}}\")?;";
          break;
        }
        [[fallthrough]];  // a struct is checked like a scalar
      default: code_ += "t.inline(v, Self::{{VT}}, {{ESIZE}}, \"{{TEXT}}\")?;";
    }
  }

  void GenVectorCheck(const StructDef &def, const FieldDef &field) {
    const Type elem = field.value.type.VectorType();
    // Scalars and structs lie in the vector one after another, so this size with the element count
    // gives the extent to check. Strings and tables are offsets, whose targets need checking too
    // and so have calls of their own.
    code_.SetValue("ESIZE", NumToString(InlineSize(elem)));
    if (elem.base_type == BASE_TYPE_STRING) {
      code_ += "t.vector_of_strings(v, Self::{{VT}}, \"{{TEXT}}\")?;";
    } else if (elem.base_type == BASE_TYPE_STRUCT && !IsStruct(elem)) {
      code_.SetValue("CHECKED", ViewType(*elem.struct_def, "'_"));
      code_ += "t.vector_of_tables::<{{CHECKED}}>(v, Self::{{VT}}, "
               "\"{{TEXT}}\")?;";
    } else {
      code_ += "t.vector(v, Self::{{VT}}, {{ESIZE}}, \"{{TEXT}}\")?;";
    }
    const StructDef *nested = NestedRoot(def, field);
    // Comes after the check of the vector, because the bytes must be known to lie in the buffer
    // before they are read as a buffer of their own.
    if (nested) {
      code_.SetValue("CHECKED", ViewType(*nested, "'_"));
      code_ += "t.nested_root::<{{CHECKED}}>(v, Self::{{VT}}, \"{{TEXT}}\")?;";
    }
  }

  void GenUnionCheck(const EnumDef &enum_def) {
    code_.SetValue("UNION", PathTo(enum_def));
    // The type decides how the value is checked, so it is read first, with NONE when absent. Its
    // constant is this field's with _TYPE added: VT_ITEM goes with VT_ITEM_TYPE.
    code_ += "match t.scalar(v, Self::{{VT}}_TYPE, {{UNION}}::NONE, "
             "\"{{TEXT}}_type\")? {";
    {
      IndentScope scope(code_);
      for (const auto *ev : enum_def.values.vec) {
        if (!ev->union_type) continue;
        code_.SetValue("MEMBER", EnumValueUse(enum_def, *ev));
        code_.SetValue("CHECKED", ViewType(*ev->union_type, "'_"));
        code_ += "{{MEMBER}} => t.table::<{{CHECKED}}>(v, Self::{{VT}}, "
                 "\"{{TEXT}}\")?,";
      }
      // Values of types this schema does not declare are not read.
      code_ += "_ => {}";
    }
    code_ += "}";
  }

  void GenTableDebug(const StructDef &def) {
    code_ += "impl ::core::fmt::Debug for {{TABLE}}<'_> {";
    code_ += "    fn fmt(&self, f: &mut ::core::fmt::Formatter<'_>) -> "
             "::core::fmt::Result {";
    code_ += "        f.debug_struct(\"{{NAME}}\")";
    for (const auto *field : LiveFields(def)) {
      SetFieldValues(*field);
      code_ += "            .field(\"{{TEXT}}\", &self.{{FIELD}}())";
    }
    code_ += "            .finish()";
    code_ += "    }";
    code_ += "}";
  }

  void GenArgs(const StructDef &def) {
    // One default other than zero rules out the derive for the whole struct: with a field hp that
    // defaults to 100, a derived Default would give 0. The written impl then lists each field, and
    // the two must not both appear, as Rust rejects a second impl of Default.
    bool derivable = true;
    for (const auto *field : LiveFields(def)) {
      derivable = derivable && IsZeroDefault(*field);
    }
    code_ += "/// The fields of a {{NAME}}, for {{CREATE}}.";
    if (derivable) code_ += "#[derive(Default)]";
    AllowTypeName(TypeName(def.name + "Args"));
    // rustc lints a field named x__y on the struct, not on the field.
    bool snake = true;
    for (const auto *field : LiveFields(def)) {
      snake = snake && IsSnakeCase(FieldName(*field));
    }
    if (!snake) code_ += "#[allow(non_snake_case)]";
    code_ += "pub struct {{ARGS}} {";
    for (const auto *field : LiveFields(def)) {
      SetFieldValues(*field);
      code_.SetValue("TYPE", ArgType(*field));
      code_ += "    pub {{FIELD}}: {{TYPE}},";
    }
    code_ += "}";
    if (derivable) return;
    code_ += "";
    code_ += "impl Default for {{ARGS}} {";
    code_ += "    fn default() -> Self {";
    code_ += "        {{ARGS}} {";
    for (const auto *field : LiveFields(def)) {
      SetFieldValues(*field);
      const bool scalar = IsScalar(field->value.type.base_type);
      // Fields that are not scalars start as None, so GenCreateAdd leaves them out unless the
      // caller sets them.
      code_.SetValue("DEFAULT", scalar ? DefaultValue(*field) : "None");
      code_ += "            {{FIELD}}: {{DEFAULT}},";
    }
    code_ += "        }";
    code_ += "    }";
    code_ += "}";
  }

  // Fields other than scalars are wrapped so that they can be left out, required ones included.
  // Leaving out a required one shows when finish calls required, not at compile time.
  std::string ArgType(const FieldDef &field) const {
    const Type &type = field.value.type;
    if (IsScalar(type.base_type)) return BuildType(type);
    return "Option<" + BuildType(type) + ">";
  }

  void GenBuilder(const StructDef &def) {
    code_.SetValue("NUM_FIELDS", NumToString(def.fields.vec.size()));
    code_ += "/// Writes a {{NAME}} field by field, between new and finish.";
    AllowTypeName(TypeName(def.name + "Builder"));
    // The builder keeps the buffer builder mutably borrowed while the table is open, so Rust
    // rejects writing a string or another table in between. Such children have to be written
    // before new is called.
    code_ += R"RS(pub struct {{BUILDER}}<'b> {
    b: &'b mut ::quarvel::Builder,
    start: u32,
}

impl<'b> {{BUILDER}}<'b> {)RS";
    {
      IndentScope scope(code_);
      code_ += "pub fn new(b: &'b mut ::quarvel::Builder) -> Self {";
      code_ += "    let start = b.start_table();";
      code_ += "    {{BUILDER}} { b, start }";
      code_ += "}";
      for (const auto *field : LiveFields(def)) GenAdder(*field);
      code_ += "";
      GenBuilderFinish(def);
    }
    code_ += "}";
  }

  // Offers three forms: scalars by value along with their default, structs by reference for
  // copying in place, and offsets for the rest. GenCreateAdd calls these methods, so the parameter
  // forms must stay in step with it.
  void GenAdder(const FieldDef &field) {
    const Type &type = field.value.type;
    SetFieldValues(field);
    code_.SetValue("TYPE", BuildType(type));
    code_ += "";
    AllowFunctionName("add_" + SnakeCase(field.name));
    if (IsScalar(type.base_type)) {
      code_.SetValue("DEFAULT", DefaultValue(field));
      code_ += "pub fn add_{{SETTER}}(&mut self, {{FIELD}}: {{TYPE}}) {";
      if (field.key) {
        // A key is written even when it equals its default, as every
        // writer does.
        code_ += "    self.b.add_element_always::<{{TYPE}}>({{TABLE}}::{{VT}}, "
                 "{{FIELD}});";
      } else {
        code_ += "    self.b.add_element::<{{TYPE}}>({{TABLE}}::{{VT}}, "
                 "{{FIELD}}, {{DEFAULT}});";
      }
    } else if (IsStruct(type)) {
      code_ += "pub fn add_{{SETTER}}(&mut self, {{FIELD}}: &{{TYPE}}) {";
      code_ += "    self.b.add_struct({{TABLE}}::{{VT}}, {{FIELD}});";
    } else {
      code_ += "pub fn add_{{SETTER}}(&mut self, {{FIELD}}: {{TYPE}}) {";
      code_ += "    self.b.add_offset({{TABLE}}::{{VT}}, {{FIELD}});";
    }
    code_ += "}";
  }

  // end_table counts deprecated fields too: they keep their slots.
  void GenBuilderFinish(const StructDef &def) {
    // Takes self by value, which ends the borrow of the buffer builder and makes adding a field
    // afterwards a compile error.
    code_ += "pub fn finish(self) -> ::quarvel::Offset<{{TABLE}}<'static>> {";
    {
      IndentScope scope(code_);
      code_ += "let o = self.b.end_table(self.start, {{NUM_FIELDS}});";
      // The required checks need the table's offset, so they follow end_table.
      for (const auto *field : LiveFields(def)) {
        if (!field->required) continue;
        SetFieldValues(*field);
        code_ += "self.b.required(o, {{TABLE}}::{{VT}}, \"{{TEXT}}\");";
      }
      code_ += "::quarvel::Offset::new(o)";
    }
    code_ += "}";
  }

  // Fields are added largest first, as the JSON parser and the C++
  // generator do, so that all write the same bytes.
  void GenCreate(const StructDef &def) {
    const auto fields = LiveFields(def);
    code_ += "/// Writes a whole {{NAME}}.";
    // A table without fields leaves the parameter unused; the underscore keeps rustc from warning.
    // For the same reason the builder below is mutable only when there are fields to add.
    code_.SetValue("ARGS_PARAM", fields.empty() ? "_args" : "args");
    code_ += "pub fn {{CREATE}}(b: &mut ::quarvel::Builder, {{ARGS_PARAM}}: "
             "&{{ARGS}}) -> ::quarvel::Offset<{{TABLE}}<'static>> {";
    {
      IndentScope scope(code_);
      code_ += fields.empty() ? "let builder = {{BUILDER}}::new(b);"
                              : "let mut builder = {{BUILDER}}::new(b);";
      // With sorting, the passes take sizes 8, 4, 2 and 1, and each goes through the fields
      // backwards: for a:short, b:long, c:short the order is b, c, a. Without sorting there is one
      // pass that takes every field, giving c, b, a.
      for (size_t size = def.sort_by_size ? 8 : 1; size; size /= 2) {
        for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
          const FieldDef &field = **it;
          // The size is that of the base type, so a struct is placed by its base type's size and
          // not by its full byte size.
          if (def.sort_by_size && SizeOf(field.value.type.base_type) != size) {
            continue;
          }
          GenCreateAdd(field);
        }
      }
      code_ += "builder.finish()";
    }
    code_ += "}";
  }

  // Scalars are handed over without a test, as the adder has the default to compare with. Structs
  // are borrowed from args because their adder takes a reference. The other values are offsets,
  // copied out of args.
  void GenCreateAdd(const FieldDef &field) {
    SetFieldValues(field);
    const Type &type = field.value.type;
    if (IsScalar(type.base_type)) {
      code_ += "builder.add_{{SETTER}}(args.{{FIELD}});";
    } else if (IsStruct(type)) {
      code_ += "if let Some(x) = &args.{{FIELD}} {";
      code_ += "    builder.add_{{SETTER}}(x);";
      code_ += "}";
    } else {
      code_ += "if let Some(x) = args.{{FIELD}} {";
      code_ += "    builder.add_{{SETTER}}(x);";
      code_ += "}";
    }
  }

  void GenRootFunctions(const StructDef &def) {
    const std::string snake = SnakeCase(def.name);
    code_.SetValue("ROOT", Escape("root_as_" + snake));
    code_.SetValue("SNAKE", snake);
    code_.SetValue("UPPER", UpperSnakeCase(def.name));
    const auto &ident = parser_.file_identifier_;
    // This is Rust source text, placed in both the verifying and the finishing function, so the
    // two agree on the identifier. For a table Monster it is Some(MONSTER_IDENTIFIER), or None
    // when the schema declares no identifier.
    code_.SetValue("IDENT", ident.empty()
                                ? "None"
                                : "Some(" + UpperSnakeCase(def.name) +
                                      "_IDENTIFIER)");
    // The constant and the test function exist only with an identifier; IDENT names the constant
    // in just that case.
    if (!ident.empty()) {
      code_.SetValue("ID_TEXT", ident);
      code_ += "/// The file identifier of {{NAME}} buffers.";
      code_ += "pub const {{UPPER}}_IDENTIFIER: &str = \"{{ID_TEXT}}\";";
      code_ += "";
      code_ += "pub fn {{SNAKE}}_buffer_has_identifier(buf: &[u8]) -> bool {";
      code_ += "    ::quarvel::buffer_has_identifier(buf, {{UPPER}}_IDENTIFIER)";
      code_ += "}";
      code_ += "";
    }
    if (!parser_.file_extension_.empty()) {
      code_.SetValue("EXT", parser_.file_extension_);
      code_ += "/// The file extension of {{NAME}} buffers.";
      code_ += "pub const {{UPPER}}_EXTENSION: &str = \"{{EXT}}\";";
      code_ += "";
    }
    // Comes last because it uses the values set above, along with TABLE and NAME, which GenTable
    // set before calling.
    code_ += kRootFunctions;
  }

  // {{ROOT}}: root_as_x; {{TABLE}}, {{NAME}}: the root type; {{SNAKE}}: its
  // name in snake case; {{IDENT}}: the identifier to check, or None.
  static constexpr const char *kRootFunctions =
      R"RS(/// The root of a {{NAME}} buffer, once the whole buffer is verified
/// (with the default limits) to read without leaving its bounds.
pub fn {{ROOT}}(buf: &[u8]) -> Result<{{TABLE}}<'_>, ::quarvel::VerifyError> {
    {{ROOT}}_with_options(buf, &::quarvel::VerifierOptions::default())
}

/// As {{ROOT}}, with the given limits.
pub fn {{ROOT}}_with_options<'a>(
    buf: &'a [u8],
    opts: &::quarvel::VerifierOptions,
) -> Result<{{TABLE}}<'a>, ::quarvel::VerifyError> {
    let mut v = ::quarvel::Verifier::new(buf, *opts);
    v.verify_buffer::<{{TABLE}}<'_>>({{IDENT}})
        .map_err(|e| e.in_type("{{NAME}}"))?;
    // SAFETY: verified just above.
    Ok(unsafe { {{ROOT}}_unchecked(buf) })
}

/// The root of a {{NAME}} buffer without verification.
///
/// # Safety
/// {{ROOT}} must accept the buffer: views read it without bounds or
/// UTF-8 checks.
pub unsafe fn {{ROOT}}_unchecked(buf: &[u8]) -> {{TABLE}}<'_> {
    <{{TABLE}}<'_> as ::quarvel::Follow<'_>>::follow(buf, 0)
}

/// Finishes a {{NAME}} buffer with its file identifier, if it has one.
pub fn finish_{{SNAKE}}_buffer(b: &mut ::quarvel::Builder, root: ::quarvel::Offset<{{TABLE}}<'static>>) {
    b.finish(root, {{IDENT}});
})RS";

  // Collects the text of the whole file and holds the template values, which carry over from one
  // definition to the next.
  CodeWriter code_;
  // The namespace of the module being written.
  std::vector<std::string> current_components_;
};

}  // namespace rust

bool GenerateRust(const Parser &parser, const std::string &file_name,
                  GeneratedFiles *out, std::string *error) {
  // A new generator for each call means that no template values or module path carry over from
  // another schema.
  rust::RustGenerator generator(parser, file_name);
  return generator.GenerateFiles(out, error);
}

}  // namespace quarvel
