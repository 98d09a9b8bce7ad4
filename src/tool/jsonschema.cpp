// quarvel jsonschema: a JSON Schema (draft 2020-12) of the root type that
// accepts the JSON documents `quarvelc -b --strict-json` accepts.
//
// The accepted forms follow the JSON data parser: an integer field takes an
// integer literal within the range check of its width (every n-bit field
// below 64 bits takes -2^n to 2^n - 1, as the conversion keeps the low
// bits), true and false, a quoted number in the same range, and enum names
// (several, separated by spaces, are OR-ed); a float field takes any number,
// true, false and the texts strtod reads; a table field may be null and
// required fields are not checked; struct objects need every field; a union
// value needs its type field, before or after it. What JSON Schema cannot tell apart is accepted here and rejected
// there: 1.0 for an integer (the same number as 1), duplicate members, and
// quoted numbers with leading white space.

#include <map>
#include <set>

#include "tool.h"

namespace quarvel_tool {

namespace {

using quarvel::BaseType;
using quarvel::EnumDef;
using quarvel::FieldDef;
using quarvel::Parser;
using quarvel::StructDef;
using quarvel::Type;

// A JSON value under construction: an object or array of members, or a
// literal kept as its text.
struct J {
  enum Kind { kObject, kArray, kText } kind = kText;
  std::vector<std::pair<std::string, J>> members;
  std::vector<J> items;
  std::string text;

  static J Object() {
    J j;
    j.kind = kObject;
    return j;
  }
  static J Array() {
    J j;
    j.kind = kArray;
    return j;
  }
  static J Raw(const std::string &t) {
    J j;
    j.text = t;
    return j;
  }
  static J Str(const std::string &s) { return Raw(JsonQuote(s)); }

  J &Set(const std::string &key, const J &value) {
    members.emplace_back(key, value);
    return *this;
  }
  J &Add(const J &value) {
    items.push_back(value);
    return *this;
  }

  void Dump(int indent, std::string *out) const {
    if (kind == kText) {
      *out += text;
      return;
    }
    const bool object = kind == kObject;
    const size_t n = object ? members.size() : items.size();
    if (!n) {
      *out += object ? "{}" : "[]";
      return;
    }
    // Short arrays of literals stay on one line.
    bool flat = !object && n <= 8;
    for (const J &i : items) flat = flat && i.kind == kText;
    *out += object ? "{" : "[";
    const std::string pad(static_cast<size_t>(indent + 2), ' ');
    for (size_t i = 0; i < n; i++) {
      *out += i ? "," : "";
      *out += flat ? (i ? " " : "") : "\n" + pad;
      if (object) *out += JsonQuote(members[i].first) + ": ";
      (object ? members[i].second : items[i]).Dump(indent + 2, out);
    }
    if (!flat) *out += "\n" + std::string(static_cast<size_t>(indent), ' ');
    *out += object ? "}" : "]";
  }
};

J Null() { return J::Object().Set("type", J::Str("null")); }

// value or null; an anyOf takes null as one more alternative.
J OrNull(J value) {
  if (value.members.size() == 1 && value.members[0].first == "anyOf") {
    value.members[0].second.Add(Null());
    return value;
  }
  J list = J::Array();
  list.Add(value).Add(Null());
  return J::Object().Set("anyOf", list);
}

J AnyOf(const std::vector<J> &alternatives) {
  J list = J::Array();
  for (const J &a : alternatives) list.Add(a);
  return J::Object().Set("anyOf", list);
}

// Canonical decimals (no leading zeros) from 0 to m, as a regex group.
std::string UpTo(const std::string &m) {
  const size_t k = m.size();
  if (k == 1) return "[0-" + m + "]";
  std::vector<std::string> alts = {"[0-9]"};
  if (k > 2) alts.push_back("[1-9][0-9]{1," + std::to_string(k - 2) + "}");
  for (size_t i = 0; i < k; i++) {
    int low = i == 0 ? 1 : 0, high = m[i] - '0' - 1;
    if (high < low) continue;
    std::string alt = m.substr(0, i) + "[" + std::to_string(low) + "-" +
                      std::to_string(high) + "]";
    if (k - i - 1) alt += "[0-9]{" + std::to_string(k - i - 1) + "}";
    alts.push_back(alt);
  }
  alts.push_back(m);
  std::string s;
  for (const auto &a : alts) s += (s.empty() ? "" : "|") + a;
  return "(" + s + ")";
}

// The range of an integer type's values in JSON: the low bits are kept, so
// below 64 bits either signedness of the width is accepted.
void Range(BaseType bt, std::string *lo, std::string *hi) {
  switch (quarvel::SizeOf(bt)) {
    case 1: *lo = "256"; *hi = "255"; return;
    case 2: *lo = "65536"; *hi = "65535"; return;
    case 4: *lo = "4294967296"; *hi = "4294967295"; return;
    default:
      *lo = "9223372036854775808";
      *hi = bt == quarvel::BASE_TYPE_ULONG ? "18446744073709551615"
                                           : "9223372036854775807";
  }
}

std::string WordsPattern(const std::vector<std::string> &names) {
  std::string alts;
  for (const auto &n : names) {
    std::string escaped;
    for (char c : n) escaped += c == '.' ? std::string("\\.") : std::string(1, c);
    alts += (alts.empty() ? "" : "|") + escaped;
  }
  return "^(" + alts + ")( +(" + alts + "))* *$";
}

class SchemaWriter {
 public:
  explicit SchemaWriter(const Parser &parser) : parser_(parser) {}

  std::string Write(const StructDef &root) {
    J doc = J::Object();
    doc.Set("$schema", J::Str("https://json-schema.org/draft/2020-12/schema"));
    doc.Set("title", J::Str(Name(root)));
    Ref(root);
    doc.Set("$ref", J::Str("#/$defs/" + Name(root)));
    J defs = J::Object();
    while (!pending_.empty()) {
      const StructDef *sd = *pending_.begin();
      pending_.erase(pending_.begin());
      done_.insert(sd);
      defs.Set(Name(*sd), Definition(*sd));
    }
    doc.Set("$defs", defs);
    std::string out;
    doc.Dump(0, &out);
    return out + "\n";
  }

 private:
  static std::string Name(const quarvel::Definition &def) {
    return def.defined_namespace->GetFullyQualifiedName(def.name);
  }

  J Ref(const StructDef &sd) {
    if (!done_.count(&sd)) pending_.insert(&sd);
    return J::Object().Set("$ref", J::Str("#/$defs/" + Name(sd)));
  }

  J Definition(const StructDef &sd) {
    J props = J::Object();
    J required = J::Array();
    J rules = J::Array();
    for (auto fd : sd.fields.vec) {
      const Type &type = fd->value.type;
      J value = Value(*fd, type);
      // The JSON data parser does not check required fields.
      if (!sd.is_struct) value = OrNull(value);
      if (IsScalar(type.base_type) && !sd.is_struct) {
        value.Set("default", Default(*fd));
      }
      if (!fd->doc_comment.empty()) {
        std::string doc;
        for (const auto &d : fd->doc_comment) doc += (doc.empty() ? "" : "\n") + d;
        value.Set("description", J::Str(doc));
      }
      props.Set(fd->name, value);
      if (sd.is_struct) required.Add(J::Str(fd->name));
      if (type.base_type == quarvel::BASE_TYPE_UNION) UnionRules(*fd, &rules);
    }
    J def = J::Object().Set("type", J::Str("object"));
    if (!sd.doc_comment.empty()) {
      std::string doc;
      for (const auto &d : sd.doc_comment) doc += (doc.empty() ? "" : "\n") + d;
      def.Set("description", J::Str(doc));
    }
    def.Set("properties", props).Set("additionalProperties", J::Raw("false"));
    if (!required.items.empty()) def.Set("required", required);
    if (!rules.items.empty()) def.Set("allOf", rules);
    return def;
  }

  // The schema of a value of the type (without null).
  J Value(const FieldDef &fd, const Type &type) {
    switch (type.base_type) {
      case quarvel::BASE_TYPE_STRING: return J::Object().Set("type", J::Str("string"));
      case quarvel::BASE_TYPE_VECTOR:
        return J::Object()
            .Set("type", J::Str("array"))
            .Set("items", Value(fd, type.VectorType()));
      case quarvel::BASE_TYPE_STRUCT: return Ref(*type.struct_def);
      // Narrowed by the rules of its type field.
      case quarvel::BASE_TYPE_UNION: return J::Object().Set("type", J::Str("object"));
      default: break;
    }
    if (quarvel::IsFloat(type.base_type)) return Float();
    return Integer(fd, type);
  }

  J Integer(const FieldDef &fd, const Type &type) {
    std::string lo, hi;
    Range(type.base_type, &lo, &hi);
    std::vector<J> alts = {
        J::Object()
            .Set("type", J::Str("integer"))
            .Set("minimum", J::Raw("-" + lo))
            .Set("maximum", J::Raw(hi)),
        J::Object().Set("type", J::Str("boolean")),
        J::Object()
            .Set("type", J::Str("string"))
            .Set("pattern", J::Str("^(|\\+?0*" + UpTo(hi) + "|-0*" + UpTo(lo) + ")$")),
    };
    if (fd.attributes.Lookup("hash")) {
      alts.push_back(J::Object().Set("type", J::Str("string")));
    } else {
      std::vector<std::string> names = EnumNames(type);
      if (!names.empty()) {
        alts.push_back(J::Object()
                           .Set("type", J::Str("string"))
                           .Set("pattern", J::Str(WordsPattern(names))));
      }
    }
    return AnyOf(alts);
  }

  // The words a string value of an integer type may hold: the names of its
  // enum, or, without one, the values of every enum qualified by its name.
  std::vector<std::string> EnumNames(const Type &type) const {
    std::vector<std::string> names;
    if (type.enum_def) {
      for (auto ev : type.enum_def->values.vec) names.push_back(ev->name);
      return names;
    }
    // A document is read in the root namespace, so the enum's full name.
    for (auto ed : parser_.enums_.vec) {
      for (auto ev : ed->values.vec) names.push_back(Name(*ed) + "." + ev->name);
    }
    return names;
  }

  static J Float() {
    const std::string space = "[ \\t\\n\\v\\f\\r]";
    const std::string dec = "([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?";
    const std::string hex =
        "0[xX]([0-9a-fA-F]+\\.?[0-9a-fA-F]*|\\.[0-9a-fA-F]+)([pP][+-]?[0-9]+)?";
    const std::string words =
        "([iI][nN][fF]([iI][nN][iI][tT][yY])?|[nN][aA][nN](\\([0-9A-Za-z_]*\\))?)";
    // A text that starts with a letter is read as enum names, which a float
    // field has none of, except for a bare NaN or infinity word.
    const std::string bare = "([iI][nN][fF]([iI][nN][iI][tT][yY])?|[nN][aA][nN])";
    const std::string pattern = "^(|" + space + "*[+-]?(" + dec + "|" + hex +
                                ")|(" + space + "+[+-]?|[+-])" + words + "|" +
                                bare + ")$";
    return AnyOf({J::Object().Set("type", J::Str("number")),
                  J::Object().Set("type", J::Str("boolean")),
                  J::Object()
                      .Set("type", J::Str("string"))
                      .Set("pattern", J::Str(pattern))});
  }

  static J Default(const FieldDef &fd) {
    const Type &type = fd.value.type;
    const std::string &c = fd.value.constant;
    if (type.base_type == quarvel::BASE_TYPE_BOOL) {
      return J::Raw(c == "0" ? "false" : "true");
    }
    if (type.enum_def && quarvel::IsInteger(type.base_type)) {
      auto ev = type.enum_def->ReverseLookup(
          quarvel::IntegerConstantBits(type, c), false);
      if (ev) return J::Str(ev->name);
    }
    if (quarvel::IsFloat(type.base_type)) {
      // JSON has no inf or nan.
      if (c.find_first_of("iInN") != std::string::npos) return J::Str(c);
      std::string t = c;
      if (t.find('.') == 0) t = "0" + t;
      return J::Raw(t);
    }
    return J::Raw(c);
  }

  // A union value is read as the member its type field selects: the type
  // field's forms of each member's value, the value's table for them, and
  // no value without a member.
  void UnionRules(const FieldDef &fd, J *rules) {
    const EnumDef &ed = *fd.value.type.enum_def;
    const std::string value = fd.name;
    const std::string type = fd.name + quarvel::UnionTypeFieldSuffix();
    J members = J::Array();
    for (auto ev : ed.values.vec) {
      if (!ev->union_type) continue;
      J forms = TypeForms(*ev);
      for (const J &f : forms.items) members.Add(f);
      rules->Add(
          J::Object()
              .Set("if", J::Object()
                             .Set("required", J::Array().Add(J::Str(type)))
                             .Set("properties",
                                  J::Object().Set(type, J::Object().Set("enum", forms))))
              .Set("then", J::Object().Set(
                               "properties",
                               J::Object().Set(value, OrNull(Ref(*ev->union_type))))));
    }
    rules->Add(
        J::Object()
            .Set("if", J::Object()
                           .Set("required", J::Array().Add(J::Str(value)))
                           .Set("properties",
                                J::Object().Set(value, J::Object().Set(
                                                           "not", Null()))))
            .Set("then", J::Object()
                             .Set("required", J::Array().Add(J::Str(type)))
                             .Set("properties",
                                  J::Object().Set(type, J::Object().Set(
                                                            "enum", members)))));
  }

  // Every way the type field can name the member: its name, its number and
  // the number 256 below (the same low 8 bits), quoted or not, and true for 1.
  static J TypeForms(const quarvel::EnumVal &ev) {
    J forms = J::Array().Add(J::Str(ev.name));
    for (int64_t v : {ev.value, ev.value - 256}) {
      forms.Add(J::Raw(std::to_string(v)));
      forms.Add(J::Str(std::to_string(v)));
    }
    if (ev.value == 1) forms.Add(J::Raw("true"));
    return forms;
  }

  const Parser &parser_;
  std::set<const StructDef *> pending_;
  std::set<const StructDef *> done_;
};

}  // namespace

int JsonSchema(const std::vector<std::string> &args, Io *io) {
  Arguments a;
  int status = kOk;
  if (!SplitArguments(args, {}, {"--root", "-I"}, "jsonschema", io, &a,
                      &status)) {
    return status;
  }
  if (a.files.size() != 1) {
    return UsageError(io, "jsonschema", "expects one SCHEMA.qvs");
  }
  Parser parser;
  if (!LoadRootSchema(a.files[0], a.Value("--root"), a.Values("-I"),
                      "jsonschema", &parser, io, &status)) {
    return status;
  }
  io->out += SchemaWriter(parser).Write(*parser.root_struct_def_);
  return kOk;
}

}  // namespace quarvel_tool
