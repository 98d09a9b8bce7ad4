// Table and struct declarations: fields, types, defaults, attributes, struct
// layout, field slots and "id" ordering, and the accessor name-clash checks.
// Tested by parser_test.cpp.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "idl_parser/schema_reader.h"
#include "quarvel/idl.h"

namespace quarvel {

namespace {

// Vtable entries are 16-bit byte offsets, so field slots and struct sizes
// must stay below 2^16: FieldIndexToOffset(kMaxFields - 1) is 65534.
const size_t kMaxFields = 32766;
const size_t kMaxStructSize = 65535;

int64_t IdOf(const FieldDef *field) {
  return StringToInt(field->attributes.Lookup("id")->constant.c_str());
}

// Generators print defaults as written, so a default must be a complete
// number the field can hold: a lone "-", "1e", or an integer beyond 64 bits
// would be emitted as code that does not compile. Integers are put in plain
// decimal form, since a leading zero reads as octal in several target
// languages. Returns the error message, or "" when the default is sound.
std::string NormalizeDefault(BaseType bt, Value *value) {
  std::string &text = value->constant;
  char *end = nullptr;
  if (IsFloat(bt)) {
    const double d = strtod(text.c_str(), &end);
    const double max = bt == BASE_TYPE_FLOAT ? FLT_MAX : DBL_MAX;
    const bool whole = end != text.c_str() && !*end;
    return whole && std::fabs(d) <= max ? "" : "invalid float: " + text;
  }
  StringToInt(text.c_str(), &end);
  if (end == text.c_str() || *end) return "invalid integer: " + text;
  int64_t bits;
  if (!DecimalToBits(text.c_str(), bt, &bits)) {
    return "constant does not fit in a " + std::to_string(8 * SizeOf(bt)) +
           "-bit field";
  }
  text = bt == BASE_TYPE_ULONG && text[0] != '-'
             ? std::to_string(static_cast<uint64_t>(bits))
             : std::to_string(bits);
  return "";
}

// The value of an integer default, ulong values above 2^63 - 1 included.
int64_t DefaultBits(const Value &value) {
  int64_t bits = 0;
  DecimalToBits(value.constant.c_str(), value.type.base_type, &bits);
  return bits;
}

}  // namespace

bool compareFieldDefs(const FieldDef *a, const FieldDef *b) {
  return IdOf(a) < IdOf(b);
}

CheckedError SchemaReader::ParseDecl() {
  std::vector<std::string> dc = tok_.doc_comment_;
  const bool fixed = Is(kTokenStruct);
  if (fixed) {
    NEXT();
  } else {
    EXPECT(kTokenTable);
  }
  const std::string name = tok_.attribute_;
  EXPECT(kTokenIdentifier);
  StructDef *struct_def;
  ECHECK(StartStruct(name, &struct_def));
  struct_def->doc_comment = dc;
  struct_def->is_struct = fixed;
  ECHECK(ParseMetaData(&struct_def->attributes));
  struct_def->sort_by_size =
      !struct_def->attributes.Lookup("original_order") && !fixed;
  EXPECT('{');
  while (!Is('}')) ECHECK(ParseField(*struct_def));
  // A struct of no bytes has no C++ layout (every object has a size).
  if (fixed && struct_def->fields.vec.empty()) {
    return Error("a struct must have at least one field: " + name);
  }
  ECHECK(CheckForceAlign(*struct_def));
  struct_def->PadLastField(struct_def->minalign);
  if (struct_def->bytesize > kMaxStructSize) {
    return Error("struct is too large (over " + std::to_string(kMaxStructSize) +
                 " bytes): " + name);
  }
  ECHECK(AssignFieldIds(*struct_def));
  ECHECK(CheckClashes(*struct_def));
  return Expect('}');
}

CheckedError SchemaReader::CheckForceAlign(StructDef &struct_def) {
  auto force_align = struct_def.attributes.Lookup("force_align");
  if (!struct_def.is_struct || !force_align) return NoError();
  const int64_t align = StringToInt(force_align->constant.c_str());
  if (force_align->type.base_type != BASE_TYPE_INT ||
      align < static_cast<int64_t>(struct_def.minalign) || align > 16 ||
      align & (align - 1)) {
    return Error(
        "force_align must be a power of two integer ranging from the"
        "struct's natural alignment to " +
        std::to_string(16));
  }
  struct_def.minalign = static_cast<size_t>(align);
  return NoError();
}

// With "id" attributes, fields.vec is put in id order and the slots follow.
CheckedError SchemaReader::AssignFieldIds(StructDef &struct_def) {
  auto &fields = struct_def.fields.vec;
  if (struct_def.is_struct || fields.empty()) return NoError();
  size_t num_id_fields = 0;
  for (auto field : fields) num_id_fields += !!field->attributes.Lookup("id");
  if (!num_id_fields) return NoError();
  if (num_id_fields != fields.size()) {
    return Error("either all fields or no fields must have an 'id' attribute");
  }
  std::stable_sort(fields.begin(), fields.end(), compareFieldDefs);
  for (size_t i = 0; i < fields.size(); i++) {
    if (IdOf(fields[i]) != static_cast<int64_t>(i)) {
      return Error("field id's must be consecutive from 0, id " +
                   std::to_string(i) + " missing or set twice");
    }
    fields[i]->value.offset = FieldIndexToOffset(static_cast<voffset_t>(i));
  }
  return NoError();
}

CheckedError SchemaReader::CheckClashes(StructDef &struct_def) {
  auto &fields = struct_def.fields.vec;
  ECHECK(
      CheckClash(fields, &struct_def, UnionTypeFieldSuffix(), BASE_TYPE_UNION));
  ECHECK(CheckClash(fields, &struct_def, "Type", BASE_TYPE_UNION));
  ECHECK(CheckClash(fields, &struct_def, "_length", BASE_TYPE_VECTOR));
  ECHECK(CheckClash(fields, &struct_def, "Length", BASE_TYPE_VECTOR));
  ECHECK(CheckClash(fields, &struct_def, "_byte_vector", BASE_TYPE_STRING));
  ECHECK(CheckClash(fields, &struct_def, "ByteVector", BASE_TYPE_STRING));
  return NoError();
}

CheckedError SchemaReader::CheckClash(std::vector<FieldDef *> &fields,
                                      StructDef *struct_def, const char *suffix,
                                      BaseType basetype) {
  const std::string suf(suffix);
  for (auto field : fields) {
    const std::string &fname = field->name;
    if (fname.size() <= suf.size() ||
        fname.compare(fname.size() - suf.size(), suf.size(), suf) != 0 ||
        field->value.type.base_type == BASE_TYPE_UTYPE) {
      continue;
    }
    auto other =
        struct_def->fields.Lookup(fname.substr(0, fname.size() - suf.size()));
    if (other && other->value.type.base_type == basetype) {
      return Error("Field " + fname +
                   " would clash with generated functions for field " +
                   other->name);
    }
  }
  return NoError();
}

CheckedError SchemaReader::StartStruct(const std::string &name,
                                       StructDef **dest) {
  auto &struct_def = *LookupCreateStruct(name, true, true);
  if (!struct_def.forward_declared) {
    return Error("datatype already exists: " + name);
  }
  struct_def.forward_declared = false;
  struct_def.name = name;
  struct_def.file = tok_.file_name();
  const size_t sequence = declaration_order_.size();
  declaration_order_[&struct_def] = sequence;
  *dest = &struct_def;
  return NoError();
}

// Declared definitions in declaration order, then the forward references in
// the order they were made.
void SchemaReader::SortStructsByDeclaration() {
  auto order = [this](const StructDef *s) {
    auto it = declaration_order_.find(s);
    return it == declaration_order_.end() ? declaration_order_.size()
                                          : it->second;
  };
  auto before = [&order](const StructDef *a, const StructDef *b) {
    return order(a) < order(b);
  };
  auto &vec = parser_.structs_.vec;
  const auto from = vec.begin() + static_cast<std::ptrdiff_t>(
                                      std::min(sorted_structs_, vec.size()));
  std::stable_sort(from, vec.end(), before);
  size_t unmoved = static_cast<size_t>(from - vec.begin());
  // The structs since the last sort are almost always declared after all
  // before them; else a stable merge gives what sorting the whole would.
  if (from != vec.begin() && from != vec.end() && before(*from, *(from - 1))) {
    std::inplace_merge(vec.begin(), from, vec.end(), before);
    unmoved = 0;
  }
  checked_structs_ = std::min(checked_structs_, unmoved);
  marked_structs_ = std::min(marked_structs_, unmoved);
  sorted_structs_ = vec.size();
  for (auto it = from; it != vec.end(); ++it) {
    if (!declaration_order_.count(*it)) sorted_structs_ = 0;
  }
}

CheckedError SchemaReader::ParseField(StructDef &struct_def) {
  const std::string name = tok_.attribute_;
  std::vector<std::string> dc = tok_.doc_comment_;
  EXPECT(kTokenIdentifier);
  EXPECT(':');
  Type type;
  ECHECK(ParseType(type));
  if (struct_def.is_struct && !IsScalar(type.base_type) && !IsStruct(type)) {
    return Error("structs_ may contain only scalar or struct fields");
  }
  if (struct_def.is_struct && type.struct_def == &struct_def) {
    return Error("a struct may not contain itself: " + name);
  }
  FieldDef *typefield = nullptr;
  if (type.base_type == BASE_TYPE_UNION) {
    ECHECK(AddField(struct_def, name + UnionTypeFieldSuffix(),
                    type.enum_def->underlying_type, &typefield));
  }
  FieldDef *field;
  ECHECK(AddField(struct_def, name, type, &field));
  ECHECK(ParseFieldDefault(struct_def, *field));
  field->doc_comment = dc;
  ECHECK(ParseMetaData(&field->attributes));
  ECHECK(CheckFieldAttributes(struct_def, *field));
  ECHECK(CheckFieldSpecials(struct_def, *field));
  // A deprecated union takes its hidden type field with it.
  if (typefield) typefield->deprecated = field->deprecated;
  auto id = field->attributes.Lookup("id");
  if (typefield && id) {
    // The hidden type field takes the slot just before the union field.
    auto type_id = new Value();
    type_id->type = id->type;
    const auto union_id =
        static_cast<uint64_t>(StringToInt(id->constant.c_str()));
    type_id->constant = std::to_string(static_cast<int64_t>(union_id - 1));
    typefield->attributes.Add("id", type_id);
  }
  return Expect(';');
}

// An optional "= value", then the checks every default must pass.
CheckedError SchemaReader::ParseFieldDefault(StructDef &struct_def,
                                             FieldDef &field) {
  const Type &type = field.value.type;
  if (Is('=')) {
    NEXT();
    if (!IsScalar(type.base_type)) {
      return Error("default values currently only supported for scalars");
    }
    ECHECK(ParseSingleValue(field.value));
    const std::string bad = NormalizeDefault(type.base_type, &field.value);
    if (!bad.empty()) return Error(bad);
    if (IsInteger(type.base_type)) {
      const int64_t bits = StringToInt(field.value.constant.c_str());
      ECHECK(CheckBitsFit(bits, 8 * SizeOf(type.base_type)));
      // Accepted by its bits (byte = 200, a byte bit flag 1 << 7), but
      // generated code spells it as a literal of the field's type.
      const int64_t wrapped = IntegerOfType(bits, type.base_type);
      if (wrapped != bits) field.value.constant = NumToString(wrapped);
    }
  }
  std::string &constant = field.value.constant;
  if (IsFloat(type.base_type) &&
      constant.find_first_of(".eE") == std::string::npos) {
    constant += ".0";
  }
  if (!struct_def.is_struct && type.enum_def && IsScalar(type.base_type) &&
      !type.enum_def->attributes.Lookup("bit_flags") &&
      !type.enum_def->ReverseLookup(DefaultBits(field.value), false)) {
    return Error("enum " + type.enum_def->name +
                 " does not have a declaration for this field's default of " +
                 constant);
  }
  return NoError();
}

CheckedError SchemaReader::CheckFieldAttributes(StructDef &struct_def,
                                                FieldDef &field) {
  const BaseType bt = field.value.type.base_type;
  field.deprecated = field.attributes.Lookup("deprecated") != nullptr;
  auto hash_name = field.attributes.Lookup("hash");
  if (hash_name) {
    const char *hash = hash_name->constant.c_str();
    if (bt == BASE_TYPE_INT || bt == BASE_TYPE_UINT) {
      if (!FindHashFunction32(hash)) {
        return Error(
            std::string("Unknown hashing algorithm for 32 bit types: ") + hash);
      }
    } else if (bt == BASE_TYPE_LONG || bt == BASE_TYPE_ULONG) {
      if (!FindHashFunction64(hash)) {
        return Error(
            std::string("Unknown hashing algorithm for 64 bit types: ") + hash);
      }
    } else {
      return Error(
          "only int, uint, long and ulong data types support hashing.");
    }
  }
  if (field.attributes.Lookup("cpp_type") && !hash_name) {
    return Error("cpp_type can only be used with a hashed field");
  }
  if (field.deprecated && struct_def.is_struct) {
    return Error("can't deprecate fields in a struct");
  }
  field.required = field.attributes.Lookup("required") != nullptr;
  if (field.required && (struct_def.is_struct || IsScalar(bt))) {
    return Error("only non-scalar fields in tables may be 'required'");
  }
  return NoError();
}

// "key", "native_inline" and "nested_quarvel".
CheckedError SchemaReader::CheckFieldSpecials(StructDef &struct_def,
                                              FieldDef &field) {
  const Type &type = field.value.type;
  field.key = field.attributes.Lookup("key") != nullptr;
  if (field.key) {
    if (struct_def.has_key) return Error("only one field may be set as 'key'");
    struct_def.has_key = true;
    if (!IsScalar(type.base_type)) {
      field.required = true;
      if (type.base_type != BASE_TYPE_STRING) {
        return Error("'key' field must be string or scalar type");
      }
    }
  }
  field.native_inline = field.attributes.Lookup("native_inline") != nullptr;
  if (field.native_inline && !IsStruct(type)) {
    return Error("native_inline can only be defined on structs'");
  }
  auto nested = field.attributes.Lookup("nested_quarvel");
  if (nested) {
    if (nested->type.base_type != BASE_TYPE_STRING) {
      return Error("nested_quarvel attribute must be a string (the root type)");
    }
    if (type.base_type != BASE_TYPE_VECTOR || type.element != BASE_TYPE_UBYTE) {
      return Error(
          "nested_quarvel attribute may only apply to a vector of ubyte");
    }
    // Resolved now, checked for a declaration at the end of the file.
    LookupCreateStruct(nested->constant);
  }
  return NoError();
}

CheckedError SchemaReader::AddField(StructDef &struct_def,
                                    const std::string &name, const Type &type,
                                    FieldDef **dest) {
  if (struct_def.fields.vec.size() >= kMaxFields) {
    return Error("too many fields (over " + std::to_string(kMaxFields) +
                 ") in: " + struct_def.name);
  }
  const size_t size = InlineSize(type);
  const size_t alignment = InlineAlignment(type);
  if (struct_def.is_struct &&
      struct_def.bytesize + PaddingBytes(struct_def.bytesize, alignment) +
              size >
          kMaxStructSize) {
    return Error("struct is too large (over " + std::to_string(kMaxStructSize) +
                 " bytes): " + struct_def.name);
  }
  auto &field = *new FieldDef();
  field.value.offset =
      FieldIndexToOffset(static_cast<voffset_t>(struct_def.fields.vec.size()));
  field.name = name;
  field.file = struct_def.file;
  field.value.type = type;
  if (struct_def.is_struct) {
    struct_def.minalign = std::max(struct_def.minalign, alignment);
    struct_def.PadLastField(alignment);  // the previous field gets the gap
    field.value.offset = static_cast<voffset_t>(struct_def.bytesize);
    struct_def.bytesize += size;
  }
  if (struct_def.fields.Add(name, &field)) {
    return Error("field already exists: " + name);
  }
  *dest = &field;
  return NoError();
}

CheckedError SchemaReader::ParseType(Type &type) {
  if (tok_.token_ >= kTokenBOOL && tok_.token_ <= kTokenSTRING) {
    type.base_type = static_cast<BaseType>(tok_.token_ - kTokenNONE);
    return Next();
  }
  if (Is(kTokenIdentifier)) return ParseTypeIdent(type);
  if (!Is('[')) return Error("illegal type syntax");
  ECHECK(EnterNesting());
  NEXT();
  Type subtype;
  ECHECK(ParseType(subtype));
  parse_depth_--;
  if (subtype.base_type == BASE_TYPE_VECTOR) {
    return Error("nested vector types not supported (wrap in table first).");
  }
  if (subtype.base_type == BASE_TYPE_UNION) {
    return Error("vector of union types not supported (wrap in table first).");
  }
  type = Type(BASE_TYPE_VECTOR, subtype.struct_def, subtype.enum_def);
  type.element = subtype.base_type;
  return Expect(']');
}

CheckedError SchemaReader::ParseTypeIdent(Type &type) {
  std::string id = tok_.attribute_;
  EXPECT(kTokenIdentifier);
  ECHECK(ParseNamespacing(&id, nullptr));
  auto enum_def = parser_.LookupEnum(id);
  if (enum_def) {
    type = enum_def->underlying_type;
    if (enum_def->is_union) type.base_type = BASE_TYPE_UNION;
  } else {
    type = Type(BASE_TYPE_STRUCT, LookupCreateStruct(id));
  }
  return NoError();
}

StructDef *SchemaReader::LookupCreateStruct(const std::string &name,
                                            bool create_if_new,
                                            bool definition) {
  Namespace *current = parser_.namespaces_.back();
  const std::string qualified = current->GetFullyQualifiedName(name);
  auto struct_def = parser_.structs_.Lookup(name);
  if (struct_def && struct_def->forward_declared) {
    if (definition) {
      // A forward reference written unqualified belongs where it is defined.
      struct_def->defined_namespace = current;
      parser_.structs_.Move(name, qualified);
    }
    return struct_def;
  }
  struct_def = parser_.structs_.Lookup(qualified);
  if (struct_def) {
    if (definition && struct_def->forward_declared) {
      struct_def->defined_namespace = current;
    }
    return struct_def;
  }
  if (!definition) {
    for (size_t k = current->components.size(); k-- > 0;) {
      struct_def =
          parser_.structs_.Lookup(current->GetFullyQualifiedName(name, k));
      if (struct_def) return struct_def;
    }
  }
  if (!create_if_new) return nullptr;
  struct_def = new StructDef();
  struct_def->name = name;
  if (definition) {
    parser_.structs_.Add(qualified, struct_def);
    struct_def->defined_namespace = current;
  } else {
    parser_.structs_.Add(name, struct_def);
    // Where the name was written, for ResolveForwardReferences; not the
    // current namespace object (the last one): that must stay current.
    struct_def->defined_namespace = new Namespace(*current);
    parser_.namespaces_.insert(parser_.namespaces_.end() - 1,
                               struct_def->defined_namespace);
  }
  return struct_def;
}

namespace {

// What a forward reference's name, written in scope, stands for once the
// file is read: a declared table or struct, or in Orvid mode an enum.
struct ForwardTarget {
  StructDef *struct_def = nullptr;
  EnumDef *enum_def = nullptr;
};

// Per forward declaration: whether a type holds it, and whether one of its
// references found nothing to stand for.
struct ForwardUse {
  bool referenced = false;
  bool unresolved = false;
};

// Searched from scope outward, as a reference after the declaration is.
bool LookupFrom(const Parser &parser, const Namespace &scope,
                const std::string &name, ForwardTarget *target) {
  for (size_t k = scope.components.size() + 1; k-- > 0;) {
    const std::string qualified = scope.GetFullyQualifiedName(name, k);
    StructDef *struct_def = parser.structs_.Lookup(qualified);
    if (struct_def && !struct_def->forward_declared) {
      target->struct_def = struct_def;
      return true;
    }
    EnumDef *enum_def = parser.enums_.Lookup(qualified);
    if (enum_def && !enum_def->is_union && parser.opts.orvid_mode) {
      target->enum_def = enum_def;
      return true;
    }
  }
  return false;
}

// From the holder's scope, else from where the name was first written (an
// Orvid extend adds fields to a message declared elsewhere).
bool ResolveForward(const Parser &parser, const StructDef &forward,
                    const Namespace &scope, ForwardTarget *target) {
  return LookupFrom(parser, scope, forward.name, target) ||
         LookupFrom(parser, *forward.defined_namespace, forward.name, target);
}

StructDef *ResolveStructRef(const Parser &parser, StructDef *ref,
                            const Namespace &scope,
                            std::map<StructDef *, ForwardUse> *forwards) {
  auto it = forwards->find(ref);
  if (it == forwards->end()) return ref;
  it->second.referenced = true;
  ForwardTarget target;
  if (ResolveForward(parser, *ref, scope, &target) && target.struct_def) {
    return target.struct_def;
  }
  it->second.unresolved = true;
  return ref;
}

void ResolveFieldType(const Parser &parser, FieldDef *field,
                      const Namespace &scope,
                      std::map<StructDef *, ForwardUse> *forwards) {
  Type &type = field->value.type;
  const bool vector = type.base_type == BASE_TYPE_VECTOR;
  if ((vector ? type.element : type.base_type) != BASE_TYPE_STRUCT) return;
  auto it = forwards->find(type.struct_def);
  if (it == forwards->end()) return;
  it->second.referenced = true;
  ForwardTarget target;
  if (!ResolveForward(parser, *type.struct_def, scope, &target)) {
    it->second.unresolved = true;
  } else if (target.struct_def) {
    type.struct_def = target.struct_def;
  } else if (vector) {
    type = Type(BASE_TYPE_VECTOR, nullptr, target.enum_def);
    type.element = target.enum_def->underlying_type.base_type;
  } else {
    type = target.enum_def->underlying_type;
    field->required = false;  // scalars are never required
  }
}

}  // namespace

// Forward references that no declaration took by the name as written: a
// name qualified from an enclosing namespace ("b.T" in a.b for a.b.T), a
// table written two ways before its declaration ("T" and "a.T"), and in
// Orvid mode an enum used before its declaration. Each reference resolves
// from the namespace it was written in, as it would after the declaration,
// and the forward declarations are dropped; one with a reference that
// resolves to nothing stays for the end-of-file check to report.
CheckedError SchemaReader::ResolveForwardReferences() {
  auto &structs = parser_.structs_.vec;
  std::map<StructDef *, ForwardUse> forwards;
  for (size_t i = checked_structs_; i < structs.size(); i++) {
    // An Orvid extend of a message not yet declared fills the forward
    // declaration itself: that one must be declared by its name.
    if (structs[i]->forward_declared && structs[i]->fields.vec.empty()) {
      forwards[structs[i]];
    }
  }
  if (forwards.empty()) return NoError();
  for (auto owner : structs) {
    if (owner->forward_declared) continue;
    Namespace scope = *owner->defined_namespace;
    // An Orvid message's nested declarations are in a namespace of its name.
    if (parser_.opts.orvid_mode) scope.components.push_back(owner->name);
    for (auto field : owner->fields.vec) {
      ResolveFieldType(parser_, field, scope, &forwards);
    }
  }
  for (auto enum_def : parser_.enums_.vec) {
    if (!enum_def->is_union) continue;
    for (auto ev : enum_def->values.vec) {
      if (!ev->union_type) continue;
      ev->union_type = ResolveStructRef(parser_, ev->union_type,
                                        *enum_def->defined_namespace, &forwards);
    }
  }
  for (auto service : parser_.services_.vec) {
    for (auto call : service->calls.vec) {
      const Namespace &scope = *service->defined_namespace;
      call->request = ResolveStructRef(parser_, call->request, scope, &forwards);
      call->response =
          ResolveStructRef(parser_, call->response, scope, &forwards);
    }
  }
  if (parser_.root_struct_def_) {
    parser_.root_struct_def_ =
        ResolveStructRef(parser_, parser_.root_struct_def_,
                         *parser_.root_struct_def_->defined_namespace,
                         &forwards);
  }
  // A forward declaration no type holds is a nested_quarvel attribute's: it
  // goes once its name, from where it was written, finds a table.
  std::set<StructDef *> drop;
  for (const auto &f : forwards) {
    ForwardTarget target;
    if (!f.second.unresolved &&
        (f.second.referenced ||
         (LookupFrom(parser_, *f.first->defined_namespace, f.first->name,
                     &target) &&
          target.struct_def))) {
      drop.insert(f.first);
    }
  }
  DropForwards(drop);
  return NoError();
}

void SchemaReader::DropForwards(const std::set<StructDef *> &drop) {
  auto &table = parser_.structs_;
  size_t kept = 0;
  for (size_t i = 0; i < table.vec.size(); i++) {
    StructDef *s = table.vec[i];
    if (!drop.count(s)) {
      table.vec[kept++] = s;
      continue;
    }
    // Every index past this one shifts down: check, mark and sort again
    // from here (those already marked are marked again, to no effect).
    checked_structs_ = std::min(checked_structs_, kept);
    marked_structs_ = std::min(marked_structs_, kept);
    sorted_structs_ = std::min(sorted_structs_, kept);
    auto it = table.dict.find(s->name);  // a forward declaration's key
    if (it != table.dict.end() && it->second == s) table.dict.erase(it);
    delete s;
  }
  table.vec.resize(kept);
}

CheckedError SchemaReader::ParseMetaData(SymbolTable<Value> *attributes) {
  if (!Is('(')) return NoError();
  NEXT();
  for (;;) {
    const std::string name = tok_.attribute_;
    EXPECT(kTokenIdentifier);
    if (parser_.known_attributes_.find(name) ==
        parser_.known_attributes_.end()) {
      return Error("user define attributes must be declared before use: " +
                   name);
    }
    auto e = new Value();
    attributes->Add(name, e);
    if (Is(':')) {
      NEXT();
      ECHECK(ParseSingleValue(*e));
    }
    if (Is(')')) return Next();
    EXPECT(',');
  }
}

}  // namespace quarvel
