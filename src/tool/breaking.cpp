// quarvel breaking: every incompatibility of a new schema with an old one,
// each with its place in both files, the rule it breaks and the classes of
// users it breaks (binary readers, JSON data, generated source).
//
// Definitions are matched by qualified name, fields and enum values by name
// and then by slot or value, as the evolution check (CheckEvolution)
// does; everything that check rejects is a binary break here too.

#include <algorithm>
#include <map>
#include <memory>

#include "outline.h"
#include "tool.h"

namespace quarvel_tool {

namespace {

using quarvel::EnumDef;
using quarvel::EnumVal;
using quarvel::FieldDef;
using quarvel::Parser;
using quarvel::StructDef;
using quarvel::Type;

// Each class is one bit, so a finding can carry several in an int: kBinary | kSource is 5.
// ClassNames depends on these values being 1, 2 and 4 in this order.
enum Class { kBinary = 1, kJson = 2, kSource = 4 };

// One incompatibility, complete in itself: texts and places are held by value. For something that
// has no counterpart in the new schema, new_place is either an empty Place or the place of the
// enclosing new type.
struct Finding {
  std::string rule;
  int classes;
  std::string message;
  Place old_place;
  Place new_place;
};

// Turns a bit set into names joined by commas, in bit order: 5 gives "binary,source" and 0 gives
// an empty string.
std::string ClassNames(int classes) {
  std::string s;
  const char *names[] = {"binary", "json", "source"};
  for (int i = 0; i < 3; i++) {
    // Bit i belongs to names[i], so a new class needs its enum bit, its name and the loop bound
    // changed together.
    if (classes & (1 << i)) s += (s.empty() ? "" : ",") + std::string(names[i]);
  }
  return s;
}

std::string Qualified(const quarvel::Definition &def) {
  return def.defined_namespace->GetFullyQualifiedName(def.name);
}

// Type names for messages only; whether types match is decided by EqualByName. A vector recurses
// into its element type, so a vector of struct Item reads "[Item]".
std::string TypeText(const Type &type) {
  switch (type.base_type) {
    case quarvel::BASE_TYPE_VECTOR: return "[" + TypeText(type.VectorType()) + "]";
    case quarvel::BASE_TYPE_STRUCT: return type.struct_def->name;
    case quarvel::BASE_TYPE_UNION: return type.enum_def->name;
    // The type field of a union shares its enum_def with the union value, so the suffix keeps the
    // two apart in a message.
    case quarvel::BASE_TYPE_UTYPE: return type.enum_def->name + " type";
    default:
      // A scalar declared with an enum type shows the enum's name rather than that of its
      // underlying integer.
      if (type.enum_def) return type.enum_def->name;
      return quarvel::kTypeNames[type.base_type];
  }
}

// One side of the comparison: the parsed schema and its declaration places.
class Side {
 public:
  explicit Side(const std::string &path) : path_(path) {}

  // Must succeed before any other method is used: the lookups below read what the parser holds
  // after it.
  bool Load(const std::vector<std::string> &dirs, Io *io) {
    return LoadSchema(path_, dirs, &parser_, io);
  }
  const Parser &parser() const { return parser_; }

  // Finds where a key is declared, in the file that declares def, which may be an included one.
  // Keys are "type:", "field:" or "value:" plus a qualified name, or a bare "root_type" or
  // "file_identifier"; they have to match the keys Outline uses.
  Place At(const quarvel::Definition &def, const std::string &key) {
    const std::string file = def.file.empty() ? path_ : def.file;
    auto it = outlines_.find(file);
    // Each file is read and outlined once, at the first lookup. A file that can't be read leaves
    // an empty outline in the map, so it is not tried again and the comparison still runs, only
    // without places from it.
    if (it == outlines_.end()) {
      std::string text;
      Outline outline;
      if (ReadWholeFile(file, &text, false)) outline.Read(file, text);
      it = outlines_.emplace(file, outline).first;
    }
    return it->second.Find(key);
  }
  Place Of(const quarvel::Definition &def) {
    return At(def, "type:" + Qualified(def));
  }
  Place Of(const StructDef &sd, const FieldDef &fd) {
    return At(sd, "field:" + Qualified(sd) + "." + fd.name);
  }
  Place Of(const EnumDef &ed, const EnumVal &ev) {
    return At(ed, "value:" + Qualified(ed) + "." + ev.name);
  }
  Place Root() {
    auto sd = parser_.root_struct_def_;
    return sd ? At(*sd, "root_type") : Place();
  }
  // The parser gives the identifier's text but not its file, so the files that declare structs or
  // tables are tried in turn until one outline knows it. The cache in At keeps repeated files
  // cheap.
  Place Identifier() {
    for (auto sd : parser_.structs_.vec) {
      Place p = At(*sd, "file_identifier");
      if (!p.file.empty()) return p;
    }
    return Place();
  }

 private:
  std::string path_;
  Parser parser_;
  std::map<std::string, Outline> outlines_;
};

// Walks the old schema and looks up each definition in the new one. Types, enum values and
// optional table fields that exist only in the new schema therefore give no finding. Both sides
// are borrowed and have to outlive Run.
class Comparison {
 public:
  Comparison(Side *old_side, Side *new_side) : old_(old_side), new_(new_side) {}

  std::vector<Finding> Run() {
    for (auto sd : old_->parser().structs_.vec) {
      // The key includes the namespace, so a type moved to another namespace counts as removed.
      auto now = new_->parser().structs_.Lookup(Qualified(*sd));
      if (!now) {
        Add("type-removed", kSource, KindName(*sd) + " " + sd->name + " was removed",
            old_->Of(*sd), Place());
      } else if (now->is_struct != sd->is_struct) {
        // Fields are not compared once the kind differs, since offsets mean bytes in a struct and
        // slots in a table.
        Add("type-kind-changed", kBinary | kJson | kSource,
            KindName(*sd) + " " + sd->name + " became a " + KindName(*now),
            old_->Of(*sd), new_->Of(*now));
      } else {
        Fields(*sd, *now);
      }
    }
    for (auto ed : old_->parser().enums_.vec) {
      auto now = new_->parser().enums_.Lookup(Qualified(*ed));
      if (!now || now->is_union != ed->is_union) {
        // A type that is gone breaks source only by itself; fields that used it are reported by
        // their own type change. An enum that became a union, or the reverse, also comes here,
        // with all three classes and a new place.
        Add("type-removed", kSource | (now ? kBinary | kJson : 0),
            KindName(*ed) + " " + ed->name + " was removed",
            old_->Of(*ed), now ? new_->Of(*now) : Place());
      } else {
        Values(*ed, *now);
      }
    }
    Root();
    return findings_;
  }

 private:
  static std::string KindName(const StructDef &sd) {
    return sd.is_struct ? "struct" : "table";
  }
  static std::string KindName(const EnumDef &ed) {
    return ed.is_union ? "union" : "enum";
  }

  void Add(const std::string &rule, int classes, const std::string &message,
           const Place &o, const Place &n) {
    findings_.push_back({rule, classes, message, o, n});
  }

  // The field at a slot, or null when the slot is free. In a struct the offset is a byte position,
  // so the same search serves both kinds.
  static const FieldDef *AtSlot(const StructDef &sd, quarvel::voffset_t slot) {
    for (auto fd : sd.fields.vec) {
      if (fd->value.offset == slot) return fd;
    }
    return nullptr;
  }

  // The first pass follows the old fields into the new type, the second looks at fields only the
  // new type has. Both can meet the same slot, so the conditions in the second pass keep one
  // change from being reported twice.
  void Fields(const StructDef &was, const StructDef &now) {
    const std::string where = was.name + ".";
    const bool st = was.is_struct;
    // Remembered so that the size check at the end can tell whether the passes reported anything
    // for this struct.
    size_t before = findings_.size();
    for (auto fd : was.fields.vec) {
      const FieldDef *nf = now.fields.Lookup(fd->name);
      if (nf) {
        Field(was, *fd, now, *nf);
        continue;
      }
      const FieldDef *taker = AtSlot(now, fd->value.offset);
      // The slot's new holder counts as a rename only if its name is new. With a, b becoming a, c,
      // field c holds b's slot and b was renamed. If the holder already existed in the old type,
      // it has merely moved, and the missing field falls through to field-removed.
      if (taker && !was.fields.Lookup(taker->name)) {
        if (quarvel::EqualByName(taker->value.type, fd->value.type)) {
          Add("field-renamed", kJson | kSource,
              where + fd->name + " was renamed to " + taker->name,
              old_->Of(was, *fd), new_->Of(now, *taker));
        } else {
          Add("field-renamed-to-another-type", kBinary | kJson | kSource,
              where + fd->name + " (" + TypeText(fd->value.type) +
                  ") was renamed to " + taker->name + " of another type (" +
                  TypeText(taker->value.type) + ")",
              old_->Of(was, *fd), new_->Of(now, *taker));
        }
        continue;
      }
      // In a table, old data keeps the slot and readers skip it, so only JSON and source break; in
      // a struct the field's bytes are part of a fixed layout.
      Add("field-removed", (st ? kBinary : 0) | kJson | kSource,
          where + fd->name + " was removed" +
              (st ? "" : " (deprecate it to keep its slot and old data)"),
          old_->Of(was, *fd), new_->Of(now));
    }
    for (auto nf : now.fields.vec) {
      if (was.fields.Lookup(nf->name)) continue;
      const FieldDef *held = AtSlot(was, nf->value.offset);
      // A slot another field held is reported above, with that field.
      if (held && !now.fields.Lookup(held->name)) continue;
      // Here the old holder still exists but has moved. With a, b becoming a, x, b in a table
      // without explicit ids, Field reports b moving from id 1 to id 2, and this reports x taking
      // b's slot.
      if (held) {
        Add("field-renamed-to-another-type", kBinary | kJson | kSource,
            where + nf->name + " takes the slot of " + held->name,
            old_->Of(was, *held), new_->Of(now, *nf));
      } else if (st) {
        Add("struct-field-added", kBinary | kJson | kSource,
            where + nf->name + " was added to the struct",
            old_->Of(was), new_->Of(now, *nf));
      } else if (nf->required) {
        Add("required-added", kBinary | kJson,
            where + nf->name + " is new and required", old_->Of(was),
            new_->Of(now, *nf));
      }
    }
    // Catches a struct whose fields all match while its total size differs, which shifts the
    // elements of a vector of it. Any finding from the passes above, of whatever rule, suppresses
    // this one.
    if (st && findings_.size() == before && was.bytesize != now.bytesize) {
      Add("struct-size-changed", kBinary | kJson,
          was.name + " is " + std::to_string(now.bytesize) +
              " bytes instead of " + std::to_string(was.bytesize),
          old_->Of(was), new_->Of(now));
    }
  }

  // Compares two fields of the same name. The checks are independent except type and default, so
  // one field can give several findings.
  void Field(const StructDef &was, const FieldDef &fd, const StructDef &now,
             const FieldDef &nf) {
    const std::string name = was.name + "." + fd.name;
    const Place o = old_->Of(was, fd), n = new_->Of(now, nf);
    if (nf.value.offset != fd.value.offset) {
      if (was.is_struct) {
        Add("struct-field-moved", kBinary, name + " moved from byte " +
            std::to_string(fd.value.offset) + " to byte " +
            std::to_string(nf.value.offset), o, n);
      } else {
        // Table offsets start at 4 and go up by 2 per field, so offset 8 is shown as id 2.
        Add("field-id-changed", kBinary, name + " moved from id " +
            std::to_string((fd.value.offset - 4) / 2) + " to id " +
            std::to_string((nf.value.offset - 4) / 2), o, n);
      }
    }
    if (!quarvel::EqualByName(nf.value.type, fd.value.type)) {
      Add("field-type-changed", kBinary | kJson | kSource,
          name + " changed type from " + TypeText(fd.value.type) + " to " +
              TypeText(nf.value.type),
          o, n);
    } else if (nf.value.constant != fd.value.constant) {
      // Defaults are compared as the parser's constant text, and only for equal types. A table
      // field equal to its default is normally not stored, so old data would read back with the
      // new value.
      Add("field-default-changed", kBinary | kJson,
          name + " changed its default from " + fd.value.constant + " to " +
              nf.value.constant,
          o, n);
    }
    if (nf.required && !fd.required) {
      Add("required-added", kBinary | kJson, name + " became required", o, n);
    }
    if (nf.deprecated && !fd.deprecated) {
      Add("field-deprecated", kJson | kSource,
          name + " was deprecated: its accessors and JSON name are gone", o, n);
    }
  }

  // Goes through the old values by name first, then by number, in the same spirit as Fields.
  // Values that exist only in the new enum are not reported.
  void Values(const EnumDef &was, const EnumDef &now) {
    const bool u = was.is_union;
    const std::string what = u ? "union member " : "enum value ";
    if (!u && now.underlying_type.base_type != was.underlying_type.base_type) {
      Add("enum-type-changed", kBinary | kJson | kSource,
          was.name + " changed its type from " +
              quarvel::kTypeNames[was.underlying_type.base_type] + " to " +
              quarvel::kTypeNames[now.underlying_type.base_type],
          old_->Of(was), new_->Of(now));
    }
    for (auto ev : was.values.vec) {
      // NONE is the implicit zero member of a union, not one the schema's author declared.
      if (u && ev->value == 0) continue;  // NONE
      const std::string name = was.name + "." + ev->name;
      const Place o = old_->Of(was, *ev);
      auto nv = now.values.Lookup(ev->name);
      if (nv) {
        // For a plain enum, JSON can still use the unchanged name, so only binary data is
        // affected; a union member's number also counts as a JSON break.
        if (nv->value != ev->value) {
          Add(u ? "union-member-renumbered" : "enum-value-renumbered",
              kBinary | (u ? kJson : 0),
              what + name + " changed from " + std::to_string(ev->value) +
                  " to " + std::to_string(nv->value),
              o, new_->Of(now, *nv));
        }
        if (u && ev->union_type && nv->union_type &&
            ev->union_type->name != nv->union_type->name) {
          Add("union-member-type-changed", kBinary | kJson | kSource,
              what + name + " holds " + nv->union_type->name + " instead of " +
                  ev->union_type->name,
              o, new_->Of(now, *nv));
        }
        continue;
      }
      auto same = now.ReverseLookup(ev->value);
      // A value's new holder means a rename only if its name is new. When A = 1, B = 2 becomes B =
      // 1, the holder of 1 is B, which the old enum had: A is reported as removed and B as
      // renumbered from 2 to 1.
      if (same && !was.values.Lookup(same->name)) {
        Add(u ? "union-member-renamed" : "enum-value-renamed", kJson | kSource,
            what + name + " was renamed to " + same->name, o,
            new_->Of(now, *same));
      } else {
        Add(u ? "union-member-removed" : "enum-value-removed",
            (u ? kBinary : 0) | kJson | kSource,
            what + name + " (" + std::to_string(ev->value) + ") was removed",
            o, new_->Of(now));
      }
    }
  }

  void Root() {
    auto was = old_->parser().root_struct_def_;
    auto now = new_->parser().root_struct_def_;
    // An old schema without a root type has nothing to break, so gaining one is not a finding;
    // losing one is.
    if (was && (!now || Qualified(*now) != Qualified(*was))) {
      Add("root-type-changed", kBinary | kJson,
          "the root type changed from " + was->name + " to " +
              (now ? now->name : std::string("none")),
          old_->Root(), new_->Root());
    }
    const std::string &a = old_->parser().file_identifier_;
    const std::string &b = new_->parser().file_identifier_;
    // Likewise, adding an identifier where there was none is not reported, but changing or
    // dropping one is.
    if (!a.empty() && a != b) {
      Add("file-identifier-changed", kBinary,
          "the file identifier changed from \"" + a + "\" to " +
              (b.empty() ? std::string("none") : "\"" + b + "\""),
          old_->Identifier(), new_->Identifier());
    }
  }

  Side *old_;
  Side *new_;
  std::vector<Finding> findings_;
};

// Reads a comma-separated list into bits: "json,source" gives 2 | 4 = 6. Repeated words do no
// harm. On false, *classes may hold the words read so far.
bool ParseClasses(const std::string &list, int *classes) {
  *classes = 0;
  size_t start = 0;
  // The comparison is <= so that an empty last word is still looked at: "json," and an empty list
  // both reach the final else and are rejected.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string word = list.substr(start, end - start);
    if (word == "binary") *classes |= kBinary;
    else if (word == "json") *classes |= kJson;
    else if (word == "source") *classes |= kSource;
    else return false;
    start = end + 1;
  }
  return true;
}

// Prints every finding, whichever classes were chosen; the choice affects only the colour and the
// second number in the summary.
void PrintText(const std::vector<Finding> &findings, int chosen, Io *io) {
  size_t breaks = 0;
  for (const Finding &f : findings) {
    bool counts = (f.classes & chosen) != 0;
    breaks += counts;
    // The colours are ANSI codes: bold red for a finding that counts, yellow for one outside the
    // chosen classes.
    io->out += f.old_place.ToString() + " -> " + f.new_place.ToString() + ": " +
               Paint(*io, counts ? "1;31" : "33", ClassNames(f.classes)) +
               ": " + f.rule + ": " + f.message + "\n";
  }
  io->out += std::to_string(findings.size()) + " incompatibilit" +
             (findings.size() == 1 ? "y" : "ies") + ", " +
             std::to_string(breaks) + " in the chosen classes (" +
             ClassNames(chosen) + ")\n";
}

// A Place without a file stands for "nowhere", such as the new side of a removed type, and becomes
// null.
std::string PlaceJson(const Place &p) {
  if (p.file.empty()) return "null";
  return "{\"file\": " + JsonQuote(p.file) + ", \"line\": " +
         std::to_string(p.line) + ", \"column\": " + std::to_string(p.column) +
         "}";
}

// Carries the same facts as PrintText: all findings are listed, while "breaks" counts those in the
// chosen classes.
void PrintJson(const std::vector<Finding> &findings, int chosen, Io *io) {
  size_t breaks = 0;
  std::string list;
  for (const Finding &f : findings) {
    breaks += (f.classes & chosen) != 0;
    list += list.empty() ? "\n    " : ",\n    ";
    std::string classes;
    // Passing one bit at a time makes ClassNames return a single name, which can be quoted as its
    // own array element.
    for (int c : {kBinary, kJson, kSource}) {
      if (f.classes & c) {
        classes += (classes.empty() ? "" : ", ") + JsonQuote(ClassNames(c));
      }
    }
    list += "{\"rule\": " + JsonQuote(f.rule) + ", \"classes\": [" + classes +
            "], \"message\": " + JsonQuote(f.message) +
            ", \"old\": " + PlaceJson(f.old_place) +
            ", \"new\": " + PlaceJson(f.new_place) + "}";
  }
  // With no findings the inner line break is left out, so the array prints as [].
  io->out += "{\n  \"breaks\": " + std::to_string(breaks) +
             ",\n  \"findings\": [" + list + (list.empty() ? "" : "\n  ") +
             "]\n}\n";
}

}  // namespace

// Returns kUsage if a schema does not load, kFinding if at least one finding falls in a chosen
// class, and kOk otherwise, even when findings of other classes were printed.
int Breaking(const std::vector<std::string> &args, Io *io) {
  Arguments a;
  int status = kOk;
  if (!SplitArguments(args, {"--json"}, {"--classes", "-I"}, "breaking", io,
                      &a, &status)) {
    return status;
  }
  if (a.files.size() != 2) {
    return UsageError(io, "breaking", "expects OLD.qvs and NEW.qvs");
  }
  // Without --classes, only binary breaks decide the exit status.
  int chosen = kBinary;
  if (a.Has("--classes") && !ParseClasses(a.Value("--classes"), &chosen)) {
    return UsageError(io, "breaking",
                      "--classes takes binary, json and source, separated by "
                      "commas: " + a.Value("--classes"));
  }
  std::unique_ptr<Side> was(new Side(a.files[0]));
  std::unique_ptr<Side> now(new Side(a.files[1]));
  // The same include directories serve both schemas. If the old one fails, the new one is not
  // loaded, so its errors do not show until the first is fixed.
  if (!was->Load(a.Values("-I"), io) || !now->Load(a.Values("-I"), io)) {
    return kUsage;
  }
  // The findings own their texts and places, but Run reads definitions that belong to the two
  // parsers, so both sides have to be alive here.
  std::vector<Finding> findings = Comparison(was.get(), now.get()).Run();
  if (a.Has("--json")) {
    PrintJson(findings, chosen, io);
  } else {
    PrintText(findings, chosen, io);
  }
  for (const Finding &f : findings) {
    if (f.classes & chosen) return kFinding;
  }
  return kOk;
}

}  // namespace quarvel_tool
