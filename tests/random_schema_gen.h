// A generator of random valid schemas: several namespaces (the empty one
// when asked), an included file, every field type, unions, keys, nested
// roots, and names drawn from the reserved words of every target language.
// Used by the compile test (random_schema_test.cpp) and the data round
// trip (random_data_test.cpp); the same seed gives the same schema in both.

#ifndef QUARVEL_TESTS_RANDOM_SCHEMA_GEN_H_
#define QUARVEL_TESTS_RANDOM_SCHEMA_GEN_H_

#include <cctype>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "name_escape.h"

namespace quarvel_test {
namespace {

// ---- The name pool ----

bool IsSchemaWord(const std::string &w) {
  static const std::set<std::string> words = {
      "table",   "struct", "enum",  "union", "namespace", "root_type",
      "include", "attribute", "file_identifier", "file_extension", "null",
      "rpc_service", "bool", "byte", "ubyte", "short", "ushort", "int",
      "uint",    "long",   "ulong", "float", "double",    "string",
      "true",    "false"};
  return words.count(w) != 0;
}

bool UsableName(const std::string &w) {
  if (w.empty() || IsSchemaWord(w) || w.back() == '_') return false;
  if (!isalpha(static_cast<unsigned char>(w[0])) && w[0] != '_') return false;
  for (char c : w) {
    if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  // Union fields get a companion named <field>_type.
  return w.size() < 5 || w.compare(w.size() - 5, 5, "_type") != 0;
}

std::string Capitalized(std::string w) {
  w[0] = static_cast<char>(toupper(static_cast<unsigned char>(w[0])));
  return w;
}

std::string Lower(std::string w) {
  for (auto &c : w) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return w;
}

// The folded form two names must not share: generators camel-case names
// and PHP ignores case.
std::string Folded(const std::string &w) {
  std::string out;
  for (char c : w) {
    if (c != '_') out += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Reserved words of every language (and the names that collide only in the
// empty namespace), names generated code uses for its own members and
// locals, and plain words.
const std::vector<std::string> &NamePool() {
  static const std::vector<std::string> pool = [] {
    std::vector<std::string> words = {
        "alpha", "beta", "gamma", "delta", "init", "bb", "bb_pos", "value",
        "key", "name", "offset", "o", "obj", "x", "buf", "rcv", "length",
        "_o", "_e", "verify", "pack", "unpack", "size", "count", "data",
        "map", "list", "type", "Null", "Bool", "List", "Int", "Map",
        // Forms that casing and escaping must survive: underscores before
        // digits, doubled and leading, and a name of 120 characters.
        "with_1digit", "a_2", "v_3_d", "__dunder", "_leading", "x__y",
        "a_very_long_name_" + std::string(103, 'q')};
    for (int l = 0; l <= static_cast<int>(quarvel::NameLanguage::kRust); l++) {
      const auto lang = static_cast<quarvel::NameLanguage>(l);
      for (const auto &w : quarvel::ReservedNames(lang)) words.push_back(w);
      for (const auto &w : quarvel::GlobalNames(lang)) words.push_back(w);
    }
    std::vector<std::string> usable;
    std::set<std::string> seen;
    for (const auto &w : words) {
      if (UsableName(w) && seen.insert(w).second) usable.push_back(w);
    }
    return usable;
  }();
  return pool;
}

// ---- The schema model the generator fills ----

const char *const kScalars[] = {"bool",  "byte", "ubyte", "short", "ushort",
                                "int",   "uint", "long",  "ulong", "float",
                                "double"};
const char *const kEnumBases[] = {"byte", "ubyte", "short", "ushort",
                                  "int",  "uint",  "long",  "ulong"};

struct EnumInfo {
  std::string ns, name, base;
  std::vector<std::string> values;
  bool flags;
};

struct TypeRef {
  std::string ns, name;  // ns: "" for the empty namespace
  std::string Qualified() const { return ns.empty() ? name : ns + "." + name; }
};

class SchemaGen {
 public:
  SchemaGen(uint32_t seed, int index, bool empty_ns)
      : rng_(seed), index_(index), empty_ns_(empty_ns) {}

  // Fills include_text and main_text.
  void Generate();
  std::string include_text, main_text;
  std::string include_name, main_name;

 private:
  int Rand(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Rand(100) < percent; }
  std::string PoolWord() { return NamePool()[Rand(static_cast<int>(NamePool().size()))]; }
  std::string FreshTypeName();
  std::string FreshField(std::set<std::string> *used);
  std::string FreshComponent();
  void Block(const std::string &ns, bool in_include, std::string *out);
  void Enum(const std::string &ns, std::string *out);
  void Struct(const std::string &ns, std::string *out);
  void Union(const std::string &ns, std::string *out);
  void Table(const std::string &ns, const TypeRef &self, std::string *out);
  std::string TableField(const std::string &ns, const TypeRef &self,
                         std::set<std::string> *used, bool *has_key);
  std::string ScalarDefault(const std::string &type);
  template <class T>
  const T *Pick(const std::vector<T> &from, const std::string &ns);
  std::string Ref(const std::string &ns, const TypeRef &t) const {
    return t.ns == ns ? t.name : t.Qualified();
  }

  std::mt19937 rng_;
  int index_;
  bool empty_ns_;
  std::set<std::string> used_types_;  // folded, across the schema
  std::set<std::string> used_components_;
  std::set<std::string> used_fields_;  // folded, across the schema
  std::vector<EnumInfo> enums_;
  std::vector<TypeRef> structs_, tables_, unions_, declared_tables_;
};

std::string SchemaGen::FreshTypeName() {
  for (;;) {
    // Type names start in upper case, field names in lower case.
    std::string w = Capitalized(PoolWord());
    if (w[0] == '_' || !UsableName(w)) continue;
    if (used_components_.count(Folded(w)) || used_fields_.count(Folded(w))) continue;
    if (used_types_.insert(Folded(w)).second) return w;
  }
}

std::string SchemaGen::FreshComponent() {
  for (;;) {
    std::string w = PoolWord();
    if (w[0] == '_') continue;
    if (Chance(30)) w = Capitalized(w);
    if (!UsableName(w) || used_types_.count(Folded(w))) continue;
    if (used_components_.insert(Folded(w)).second) return w;
  }
}

std::string SchemaGen::FreshField(std::set<std::string> *used) {
  for (;;) {
    std::string w = PoolWord();
    // Field names start in lower case: one named like a type it is used
    // beside is a different question in every language.
    if (!Chance(80)) w = Lower(w);
    w[0] = static_cast<char>(tolower(static_cast<unsigned char>(w[0])));
    // A member named as a type it sits beside is its own question (C#
    // takes the member for the type): field names are kept apart.
    if (!UsableName(w) || used_types_.count(Folded(w))) continue;
    if (used->insert(Folded(w)).second) {
      used_fields_.insert(Folded(w));
      return w;
    }
  }
}

// Something of `from` that a definition in `ns` may name: definitions in
// the empty namespace are used only from there.
template <class T>
const T *SchemaGen::Pick(const std::vector<T> &from, const std::string &ns) {
  std::vector<const T *> ok;
  for (const auto &t : from) {
    if (t.ns.empty() && !ns.empty()) continue;
    ok.push_back(&t);
  }
  if (ok.empty()) return nullptr;
  return ok[Rand(static_cast<int>(ok.size()))];
}

void SchemaGen::Enum(const std::string &ns, std::string *out) {
  EnumInfo e;
  e.ns = ns;
  e.name = FreshTypeName();
  e.base = kEnumBases[Rand(8)];
  e.flags = Chance(15) && e.base[0] == 'u';
  const bool is_signed = e.base[0] != 'u';
  int64_t v = is_signed && Chance(30) ? -Rand(3) - 1 : Rand(3);
  std::set<std::string> used;
  *out += "enum " + e.name + " : " + e.base + (e.flags ? " (bit_flags)" : "") +
          " {\n";
  const int n = 1 + Rand(4);
  for (int i = 0; i < n; i++) {
    std::string name = FreshField(&used);
    e.values.push_back(name);
    *out += "  " + name;
    if (e.flags) {
      if (i == 0 || Chance(50)) *out += " = " + std::to_string(i);
    } else if (i == 0 || Chance(30)) {
      if (i > 0) v += Rand(3);
      *out += " = " + std::to_string(v);
    }
    v++;
    *out += i + 1 < n ? ",\n" : "\n";
  }
  *out += "}\n\n";
  enums_.push_back(e);
}

void SchemaGen::Struct(const std::string &ns, std::string *out) {
  TypeRef s{ns, FreshTypeName()};
  std::set<std::string> used;
  *out += "struct " + s.name + " {\n";
  const int n = 1 + Rand(4);
  for (int i = 0; i < n; i++) {
    std::string type = kScalars[Rand(11)];
    const EnumInfo *e = Chance(25) ? Pick(enums_, ns) : nullptr;
    const TypeRef *inner = Chance(20) ? Pick(structs_, ns) : nullptr;
    if (inner) type = Ref(ns, *inner);
    else if (e) type = Ref(ns, TypeRef{e->ns, e->name});
    *out += "  " + FreshField(&used) + ": " + type + ";\n";
  }
  *out += "}\n\n";
  structs_.push_back(s);
}

void SchemaGen::Union(const std::string &ns, std::string *out) {
  std::vector<TypeRef> members;
  for (int i = 0; i < 3; i++) {
    const TypeRef *t = Pick(tables_, ns);
    if (!t) break;
    bool dup = false;
    for (const auto &m : members) dup = dup || m.name == t->name;
    if (!dup) members.push_back(*t);
  }
  if (members.empty()) return;
  TypeRef u{ns, FreshTypeName()};
  *out += "union " + u.name + " {";
  for (size_t i = 0; i < members.size(); i++) {
    *out += (i ? ", " : " ") + Ref(ns, members[i]);
  }
  *out += " }\n\n";
  unions_.push_back(u);
}

std::string SchemaGen::ScalarDefault(const std::string &type) {
  if (type == "bool") return Chance(50) ? "true" : "false";
  if (type == "float" || type == "double") return Chance(50) ? "1.5" : "-2.25";
  const bool is_signed = type[0] != 'u';
  return std::to_string(is_signed && Chance(30) ? -Rand(100) : Rand(100));
}

std::string SchemaGen::TableField(const std::string &ns, const TypeRef &self,
                                  std::set<std::string> *used, bool *has_key) {
  const std::string name = FreshField(used);
  std::string type, attrs;
  const int kind = Rand(12);
  if (kind <= 2) {
    type = kScalars[Rand(11)];
    if (Chance(50)) type += " = " + ScalarDefault(type);
    if (!*has_key && type.find('=') == std::string::npos && type != "bool" &&
        Chance(25)) {
      attrs = "key";
      *has_key = true;
    }
  } else if (kind == 3) {
    type = "string";
    if (!*has_key && Chance(20)) {
      attrs = "key";
      *has_key = true;
    } else if (Chance(20)) {
      attrs = "required";
    }
  } else if (kind == 4) {
    const EnumInfo *e = Pick(enums_, ns);
    if (!e) return TableField(ns, self, used, has_key);
    type = Ref(ns, TypeRef{e->ns, e->name});
    if (!e->flags) type += " = " + e->values[Rand(static_cast<int>(e->values.size()))];
  } else if (kind == 5) {
    const TypeRef *s = Pick(structs_, ns);
    if (!s) return TableField(ns, self, used, has_key);
    type = Ref(ns, *s);
  } else if (kind == 6) {
    const TypeRef *t = Chance(30) ? &self : Pick(tables_, ns);
    type = Ref(ns, t ? *t : self);
  } else if (kind == 7) {
    const TypeRef *u = Pick(unions_, ns);
    if (!u) return TableField(ns, self, used, has_key);
    type = Ref(ns, *u);
  } else if (kind == 8) {
    type = "[" + std::string(Chance(50) ? "string" : kScalars[Rand(11)]) + "]";
  } else if (kind == 9) {
    const TypeRef *s = Pick(structs_, ns);
    const EnumInfo *e = Pick(enums_, ns);
    if (s && Chance(50)) type = "[" + Ref(ns, *s) + "]";
    else if (e) type = "[" + Ref(ns, TypeRef{e->ns, e->name}) + "]";
    else return TableField(ns, self, used, has_key);
  } else if (kind == 10) {
    const TypeRef *t = Pick(tables_, ns);
    type = "[" + Ref(ns, t ? *t : self) + "]";
  } else {
    // Roots already declared: a nested root named ahead of its table
    // while a union also names that table ahead is refused by the parser.
    const TypeRef *t = Pick(declared_tables_, ns);
    type = "[ubyte]";
    attrs = "nested_quarvel: \"" + (t ? t->Qualified() : self.Qualified()) + "\"";
  }
  if (attrs.empty() && Chance(5)) attrs = "deprecated";
  return "  " + name + ": " + type + (attrs.empty() ? "" : " (" + attrs + ")") +
         ";\n";
}

void SchemaGen::Table(const std::string &ns, const TypeRef &self,
                      std::string *out) {
  std::set<std::string> used;
  bool has_key = false;
  *out += "table " + self.name + " {\n";
  const int n = Rand(7);
  for (int i = 0; i < n; i++) *out += TableField(ns, self, &used, &has_key);
  *out += "}\n\n";
}

void SchemaGen::Block(const std::string &ns, bool in_include, std::string *out) {
  if (!ns.empty()) *out += "namespace " + ns + ";\n\n";
  for (int i = Rand(3); i > 0; i--) Enum(ns, out);
  for (int i = Rand(3); i > 0; i--) Struct(ns, out);
  std::vector<TypeRef> mine;
  for (int i = 1 + Rand(3); i > 0; i--) {
    mine.push_back(TypeRef{ns, FreshTypeName()});
  }
  // Tables of this block may be named by unions before they are declared.
  tables_.insert(tables_.end(), mine.begin(), mine.end());
  if (!in_include && Chance(60)) Union(ns, out);
  for (const auto &t : mine) Table(ns, t, out);
  declared_tables_.insert(declared_tables_.end(), mine.begin(), mine.end());
}

void SchemaGen::Generate() {
  main_name = "r" + std::to_string(index_);
  include_name = main_name + "_inc";
  const std::string top = empty_ns_ ? FreshComponent() : "Q" + std::to_string(index_);
  used_components_.insert(Folded(top));
  std::string inc_ns = top + "." + FreshComponent();
  include_text = "// random schema " + std::to_string(index_) + ", included\n";
  Block(inc_ns, true, &include_text);
  main_text = "include \"" + include_name + ".qvs\";\n\n";
  if (empty_ns_) Block("", false, &main_text);
  const int blocks = 1 + Rand(2);
  std::string last_ns;
  for (int b = 0; b < blocks; b++) {
    last_ns = top;
    for (int depth = Rand(3); depth > 0; depth--) last_ns += "." + FreshComponent();
    Block(last_ns, false, &main_text);
  }
  // The root is a table of the last namespace block.
  const TypeRef &root = tables_.back();
  main_text += "root_type " + root.name + ";\n";
  if (Chance(50)) main_text += "file_identifier \"RND" + std::to_string(index_ % 10) + "\";\n";
}
}  // namespace
}  // namespace quarvel_test

#endif  // QUARVEL_TESTS_RANDOM_SCHEMA_GEN_H_
