// The parse driver: Parse and DoParse (includes with the search path and
// restart, the top-level declaration loop, the end-of-file checks), enums
// and unions, namespaces, RPC services, root type and file identification,
// and the include bookkeeping behind make rules. Tested by parser_test.cpp.

#include <list>
#include <memory>
#include <vector>

#include "idl_parser/orvid.h"
#include "idl_parser/schema_reader.h"
#include "quarvel/idl.h"

namespace quarvel {

namespace {

// The include search path when the caller gives none.
const char *current_directory[] = {"", nullptr};

}  // namespace

SchemaReader::SchemaReader(Parser &parser)
    : parser_(parser), tok_(parser.opts, &parser.error_) {}

SchemaReader::~SchemaReader() {}

bool Parser::Parse(const char *source, const char **include_paths,
                   const char *source_filename) {
  return reader_->Parse(source, include_paths, source_filename);
}

bool SchemaReader::Parse(const char *source, const char **include_paths,
                         const char *source_filename) {
  parse_depth_ = 0;
  orvid_implicit_defaults_.clear();  // left by a failed parse
  return !DoParse(source, include_paths, source_filename).Check();
}

// A file of the include tree whose reading stopped at an include statement
// while the file it names is parsed: its text (an include's own; the top
// file's belongs to the caller) and where to resume.
struct SchemaReader::IncludingFile {
  std::string text;
  std::string name;
  bool named = false;
  Tokenizer::Mark mark;
  const Namespace *current_namespace = nullptr;
  bool orvid_proto3 = false;  // its syntax, which an import does not change
};

// The include tree is walked with a stack of files rather than by
// recursion, so that a chain of any length fits, and each file is read
// once: after an include it resumes at the statement that follows.
CheckedError SchemaReader::DoParse(const char *source,
                                   const char **include_paths,
                                   const char *source_filename) {
  if (!include_paths) include_paths = current_directory;
  std::vector<std::unique_ptr<IncludingFile>> files;
  files.emplace_back(new IncludingFile());
  ECHECK(BeginFile(source, source_filename, files.back().get()));
  for (;;) {
    IncludingFile &file = *files.back();
    std::unique_ptr<IncludingFile> include(new IncludingFile());
    ECHECK(ParseIncludes(include_paths, file.named ? file.name.c_str() : nullptr,
                         include.get()));
    if (include->named) {
      SuspendFile(&file);
      files.push_back(std::move(include));
      IncludingFile &next = *files.back();
      ECHECK(BeginFile(next.text.c_str(), next.name.c_str(), &next));
      continue;
    }
    ECHECK(ParseDeclarations());
    files.pop_back();
    if (files.empty()) return NoError();
    if (!parser_.opts.gen_all) MarkGenerated();
    ResumeFile(*files.back());
    // The include statement's end.
    EXPECT(';');
  }
}

CheckedError SchemaReader::BeginFile(const char *source,
                                     const char *source_filename,
                                     IncludingFile *file) {
  if (source_filename) {
    file->name = source_filename;
    file->named = true;
    if (!parser_.included_files_.count(source_filename)) {
      parser_.included_files_[source_filename] = true;
      parser_.files_included_per_file_[source_filename] =
          std::set<std::string>();
    }
  }
  return StartFile(source, source_filename);
}

void SchemaReader::SuspendFile(IncludingFile *file) {
  file->mark = tok_.Save();
  file->current_namespace = parser_.namespaces_.back();
  file->orvid_proto3 = orvid_proto3_;
}

// The file goes on as StartFile would begin it, but for the namespace:
// declarations read before the include (Orvid's package) still hold.
void SchemaReader::ResumeFile(const IncludingFile &file) {
  tok_.Restore(file.mark);
  tok_.set_file_name(file.named ? file.name : "");
  parser_.error_.clear();
  parser_.builder_.Clear();
  parser_.namespaces_.push_back(new Namespace(*file.current_namespace));
  orvid_proto3_ = file.orvid_proto3;
}

CheckedError SchemaReader::StartFile(const char *source,
                                     const char *source_filename) {
  tok_.Start(source, source_filename ? source_filename : "");
  parser_.error_.clear();
  parser_.builder_.Clear();
  parser_.namespaces_.push_back(new Namespace());
  orvid_proto3_ = false;  // an Orvid file without syntax is proto2
  ECHECK(tok_.SkipByteOrderMark());
  return Next();
}

// Reads include statements up to the first declaration, or up to the
// first that names a file not yet parsed: that one is loaded into
// *include, with the cursor left on its ';'.
CheckedError SchemaReader::ParseIncludes(const char **include_paths,
                                         const char *source_filename,
                                         IncludingFile *include) {
  for (;;) {
    if (parser_.opts.orvid_mode &&
        (tok_.attribute_ == "option" || tok_.attribute_ == "syntax" ||
         tok_.attribute_ == "package")) {
      ECHECK(OrvidImporter(*this).ParseOrvidDecl());
      continue;
    }
    const bool import = parser_.opts.orvid_mode && Is(kTokenIdentifier) &&
                        tok_.attribute_ == "import";
    if (!Is(kTokenInclude) && !import) return NoError();
    NEXT();
    if (import && Is(kTokenIdentifier) && tok_.attribute_ == "public") NEXT();
    ECHECK(ParseInclude(include_paths, source_filename, include));
    if (include->named) return NoError();
  }
}

// The cursor is on the file name of an include statement.
CheckedError SchemaReader::ParseInclude(const char **include_paths,
                                        const char *source_filename,
                                        IncludingFile *include) {
  const std::string name = tok_.attribute_;
  EXPECT(kTokenStringConstant);
  std::string path;
  for (auto paths = include_paths; *paths; paths++) {
    const std::string candidate = ConCatPathFileName(*paths, name);
    if (FileExists(candidate.c_str())) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) return Error("unable to locate include file: " + name);
  if (source_filename)
    parser_.files_included_per_file_[source_filename].insert(path);
  if (parser_.included_files_.count(path)) return Expect(';');
  if (!LoadFile(path.c_str(), false, &include->text)) {
    return Error("unable to load include file: " + name);
  }
  // The text is read up to its terminator: a zero byte would cut it short.
  if (include->text.find('\0') != std::string::npos) {
    return Error("include file appears to be binary: " + name);
  }
  include->name = path;
  include->named = true;
  return NoError();
}

// The rest of a file, after its includes.
CheckedError SchemaReader::ParseDeclarations() {
  while (!Is(kTokenEof)) {
    if (parser_.opts.orvid_mode) {
      ECHECK(OrvidImporter(*this).ParseOrvidDecl());
    } else {
      ECHECK(ParseTopLevel());
    }
  }
  ECHECK(ResolveForwardReferences());
  if (parser_.opts.orvid_mode) ECHECK(OrvidImporter(*this).ResolveEnumDefaults());
  SortStructsByDeclaration();
  return CheckEndOfFile();
}

CheckedError SchemaReader::ParseTopLevel() {
  switch (tok_.token_) {
    case kTokenNamespace:
      return ParseNamespace();
    case '{':
      return ParseJsonObject();
    case kTokenEnum:
      return ParseEnum(false, nullptr);
    case kTokenUnion:
      return ParseEnum(true, nullptr);
    case kTokenRootType:
      return ParseRootType();
    case kTokenFileIdentifier:
      return ParseFileIdentifier();
    case kTokenFileExtension:
      return ParseStringStatement(&parser_.file_extension_);
    case kTokenInclude:
      return Error("includes must come before declarations");
    case kTokenAttribute: {
      std::string name;
      ECHECK(ParseStringStatement(&name));
      parser_.known_attributes_[name] = false;
      return NoError();
    }
    case kTokenService:
      return ParseService();
    default:
      return ParseDecl();
  }
}

CheckedError SchemaReader::ParseJsonObject() {
  if (!parser_.root_struct_def_)
    return Error("no root type set to parse json with");
  if (parser_.builder_.GetSize()) {
    return Error("cannot have more than one json object in a file");
  }
  uoffset_t toff;
  ECHECK(ParseTable(*parser_.root_struct_def_, nullptr, &toff));
  parser_.builder_.Finish(Offset<Table>(toff),
                          parser_.file_identifier_.empty()
                              ? nullptr
                              : parser_.file_identifier_.c_str());
  return NoError();
}

CheckedError SchemaReader::ParseRootType() {
  NEXT();
  std::string name = tok_.attribute_;
  EXPECT(kTokenIdentifier);
  ECHECK(ParseNamespacing(&name, nullptr));
  if (!parser_.SetRootType(name.c_str()))
    return Error("unknown root type: " + name);
  if (parser_.root_struct_def_->is_struct)
    return Error("root type must be a table");
  return Expect(';');
}

CheckedError SchemaReader::ParseFileIdentifier() {
  NEXT();
  parser_.file_identifier_ = tok_.attribute_;
  EXPECT(kTokenStringConstant);
  if (parser_.file_identifier_.length() != kFileIdentifierLength) {
    return Error("file_identifier must be exactly " +
                 std::to_string(kFileIdentifierLength) + " characters");
  }
  return Expect(';');
}

// keyword "text" ; with the text stored in *dest.
CheckedError SchemaReader::ParseStringStatement(std::string *dest) {
  NEXT();
  *dest = tok_.attribute_;
  EXPECT(kTokenStringConstant);
  return Expect(';');
}

// Definitions that passed at the end of an earlier file cannot fail later,
// so only the newer ones are checked.
CheckedError SchemaReader::CheckEndOfFile() {
  const auto &structs = parser_.structs_.vec;
  for (size_t i = checked_structs_; i < structs.size(); i++) {
    if (structs[i]->forward_declared) {
      return Error("type referenced but not defined: " + structs[i]->name);
    }
  }
  const auto &enums = parser_.enums_.vec;
  for (size_t i = checked_enums_; i < enums.size(); i++) {
    if (!enums[i]->is_union) continue;
    for (auto val : enums[i]->values.vec) {
      if (val->union_type && val->union_type->is_struct) {
        return Error("only tables can be union elements: " + val->name);
      }
    }
  }
  checked_structs_ = structs.size();
  checked_enums_ = enums.size();
  return NoError();
}

CheckedError SchemaReader::ParseEnum(bool is_union, EnumDef **dest) {
  std::vector<std::string> dc = tok_.doc_comment_;
  NEXT();
  const std::string name = tok_.attribute_;
  EXPECT(kTokenIdentifier);
  auto &enum_def = *new EnumDef();
  enum_def.name = name;
  enum_def.file = tok_.file_name();
  enum_def.doc_comment = dc;
  enum_def.is_union = is_union;
  enum_def.defined_namespace = parser_.namespaces_.back();
  if (parser_.enums_.Add(
          parser_.namespaces_.back()->GetFullyQualifiedName(name), &enum_def)) {
    return Error("enum already exists: " + name);
  }
  ECHECK(ParseEnumUnderlyingType(enum_def));
  ECHECK(ParseMetaData(&enum_def.attributes));
  ECHECK(ParseEnumBody(enum_def));
  ECHECK(ApplyBitFlags(enum_def));
  if (dest) *dest = &enum_def;
  return NoError();
}

CheckedError SchemaReader::ParseEnumUnderlyingType(EnumDef &enum_def) {
  Type &type = enum_def.underlying_type;
  if (enum_def.is_union) {
    type.base_type = BASE_TYPE_UTYPE;
  } else if (parser_.opts.orvid_mode) {
    type.base_type = BASE_TYPE_INT;
  } else {
    if (!Is(':')) {
      return Error(
          "must specify the underlying integer type for this enum (e.g. "
          "': short', which was the default).");
    }
    NEXT();
    ECHECK(ParseType(type));
    if (!IsInteger(type.base_type)) {
      return Error("underlying enum type must be integral");
    }
  }
  type.enum_def = &enum_def;
  return NoError();
}

// "{" value ( "," value )* [ "," ] "}"; Orvid separates values with ';'.
CheckedError SchemaReader::ParseEnumBody(EnumDef &enum_def) {
  EXPECT('{');
  if (enum_def.is_union) enum_def.values.Add("NONE", new EnumVal("NONE", 0));
  for (;;) {
    if (parser_.opts.orvid_mode && tok_.attribute_ == "option") {
      ECHECK(OrvidImporter(*this).ParseOrvidOption());
    } else {
      ECHECK(ParseEnumValue(enum_def));
    }
    if (!Is(parser_.opts.orvid_mode ? ';' : ',')) break;
    NEXT();
    if (Is('}')) break;
  }
  return Expect('}');
}

CheckedError SchemaReader::ParseEnumValue(EnumDef &enum_def) {
  std::string value_name = tok_.attribute_;
  std::string full_name = value_name;
  std::vector<std::string> dc = tok_.doc_comment_;
  EXPECT(kTokenIdentifier);
  if (enum_def.is_union) {
    ECHECK(ParseNamespacing(&full_name, &value_name));
    if (parser_.opts.union_value_namespacing) {
      value_name = full_name;
      for (auto &c : value_name) c = c == '.' ? '_' : c;
    }
  }
  auto &vals = enum_def.values.vec;
  const EnumVal *prev = vals.empty() ? nullptr : vals.back();
  // A ulong enum counts on through 2^63 up to 2^64 - 1 (stored as -1).
  const bool is_ulong = enum_def.underlying_type.base_type == BASE_TYPE_ULONG;
  if (!Is('=') && prev && prev->value == (is_ulong ? -1 : INT64_MAX)) {
    return Error("enum value does not fit in 64 bits: " + value_name);
  }
  auto &ev = *new EnumVal(
      value_name,
      prev ? static_cast<int64_t>(static_cast<uint64_t>(prev->value) + 1) : 0);
  if (enum_def.values.Add(value_name, &ev)) {
    return Error("enum value already exists: " + value_name);
  }
  ev.doc_comment = dc;
  if (enum_def.is_union) ev.union_type = LookupCreateStruct(full_name);
  if (Is('=')) ECHECK(ParseExplicitEnumValue(enum_def, prev, ev));
  ECHECK(CheckEnumValueFits(enum_def, ev));
  if (parser_.opts.orvid_mode && Is('[')) {
    // Orvid value options are not kept.
    while (!Is(']') && !Is(kTokenEof)) NEXT();
    NEXT();
  }
  return NoError();
}

// "= value": a decimal text (hexadecimal arrives converted) above the
// previous value, compared unsigned for a ulong enum.
CheckedError SchemaReader::ParseExplicitEnumValue(const EnumDef &enum_def,
                                                  const EnumVal *prev,
                                                  EnumVal &ev) {
  NEXT();
  const BaseType bt = enum_def.underlying_type.base_type;
  // Texts beyond 64 bits are refused rather than saturated.
  const bool in_range = DecimalToBits(tok_.attribute_.c_str(), bt, &ev.value);
  EXPECT(kTokenIntegerConstant);
  if (!in_range) return ValueDoesNotFit(enum_def, ev);
  if (parser_.opts.orvid_mode || !prev) return NoError();
  const bool ascending = bt == BASE_TYPE_ULONG
                             ? static_cast<uint64_t>(ev.value) >
                                   static_cast<uint64_t>(prev->value)
                             : ev.value > prev->value;
  if (!ascending) {
    return Error("enum values must be specified in ascending order");
  }
  return NoError();
}

// A value outside the underlying type would be cut off when stored, and
// generated code would not compile, so it is refused here. 64-bit values are
// kept as they are read.
CheckedError SchemaReader::CheckEnumValueFits(const EnumDef &enum_def,
                                              const EnumVal &ev) {
  const BaseType bt = enum_def.underlying_type.base_type;
  if (parser_.opts.orvid_mode || IsLong(bt) || !IsInteger(bt) ||
      enum_def.attributes.Lookup("bit_flags")) {
    return NoError();  // bit flags are range-checked by ApplyBitFlags
  }
  const int bits = static_cast<int>(8 * SizeOf(bt));
  const bool is_signed = bt == BASE_TYPE_BYTE || bt == BASE_TYPE_SHORT ||
                         bt == BASE_TYPE_INT;
  const int64_t lo = is_signed ? -(INT64_C(1) << (bits - 1)) : 0;
  const int64_t hi = bt == BASE_TYPE_BOOL
                         ? 1
                         : (INT64_C(1) << (is_signed ? bits - 1 : bits)) - 1;
  if (ev.value >= lo && ev.value <= hi) return NoError();
  return ValueDoesNotFit(enum_def, ev);
}

CheckedError SchemaReader::ValueDoesNotFit(const EnumDef &enum_def,
                                           const EnumVal &ev) {
  const BaseType bt = enum_def.underlying_type.base_type;
  const char *type_name = bt == BASE_TYPE_UTYPE ? "ubyte" : kTypeNames[bt];
  return Error("enum value does not fit in the underlying type " +
               std::string(type_name) + ": " + ev.name);
}

CheckedError SchemaReader::ApplyBitFlags(EnumDef &enum_def) {
  if (!enum_def.attributes.Lookup("bit_flags")) return NoError();
  const uint64_t bits = 8 * SizeOf(enum_def.underlying_type.base_type);
  for (auto ev : enum_def.values.vec) {
    const auto bit = static_cast<uint64_t>(ev->value);
    if (bit >= bits) {
      return Error("bit flag out of range of underlying integral type");
    }
    ev->value = static_cast<int64_t>(1ULL << bit);
  }
  return NoError();
}

CheckedError SchemaReader::ParseNamespace() {
  NEXT();
  auto ns = new Namespace();
  parser_.namespaces_.push_back(ns);
  if (!Is(';')) {
    for (;;) {
      ns->components.push_back(tok_.attribute_);
      EXPECT(kTokenIdentifier);
      if (!Is('.')) break;
      NEXT();
    }
  }
  return Expect(';');
}

CheckedError SchemaReader::ParseService() {
  std::vector<std::string> service_comment = tok_.doc_comment_;
  NEXT();
  const std::string name = tok_.attribute_;
  EXPECT(kTokenIdentifier);
  auto &service_def = *new ServiceDef();
  service_def.name = name;
  service_def.file = tok_.file_name();
  service_def.doc_comment = service_comment;
  service_def.defined_namespace = parser_.namespaces_.back();
  if (parser_.services_.Add(
          parser_.namespaces_.back()->GetFullyQualifiedName(name),
          &service_def)) {
    return Error("service already exists: " + name);
  }
  ECHECK(ParseMetaData(&service_def.attributes));
  EXPECT('{');
  do {
    ECHECK(ParseRPCCall(service_def));
  } while (!Is('}'));
  return Next();
}

CheckedError SchemaReader::ParseRPCCall(ServiceDef &service_def) {
  const std::string name = tok_.attribute_;
  EXPECT(kTokenIdentifier);
  Type reqtype, resptype;
  EXPECT('(');
  ECHECK(ParseTypeIdent(reqtype));
  EXPECT(')');
  EXPECT(':');
  ECHECK(ParseTypeIdent(resptype));
  if (reqtype.base_type != BASE_TYPE_STRUCT || reqtype.struct_def->is_struct ||
      resptype.base_type != BASE_TYPE_STRUCT ||
      resptype.struct_def->is_struct) {
    return Error("rpc request and response types must be tables");
  }
  auto &rpc = *new RPCCall();
  rpc.name = name;
  rpc.request = reqtype.struct_def;
  rpc.response = resptype.struct_def;
  if (service_def.calls.Add(name, &rpc)) {
    return Error("rpc already exists: " + name);
  }
  ECHECK(ParseMetaData(&rpc.attributes));
  return Expect(';');
}

bool Parser::SetRootType(const char *name) {
  root_struct_def_ = structs_.Lookup(name);
  if (!root_struct_def_) {
    root_struct_def_ =
        structs_.Lookup(namespaces_.back()->GetFullyQualifiedName(name));
  }
  return root_struct_def_ != nullptr;
}

// Marks only what came since the last call: called after every include,
// marking all would make many includes cost quadratic time.
template <typename T>
static void MarkGeneratedFrom(const std::vector<T *> &defs, size_t *marked) {
  for (size_t i = *marked; i < defs.size(); i++) defs[i]->generated = true;
  *marked = defs.size();
}

void Parser::MarkGenerated() { reader_->MarkGenerated(); }

void SchemaReader::MarkGenerated() {
  MarkGeneratedFrom(parser_.enums_.vec, &marked_enums_);
  MarkGeneratedFrom(parser_.structs_.vec, &marked_structs_);
  MarkGeneratedFrom(parser_.services_.vec, &marked_services_);
}

std::set<std::string> Parser::GetIncludedFilesRecursive(
    const std::string &file_name) const {
  std::set<std::string> included_files;
  std::list<std::string> to_process;
  if (file_name.empty()) return included_files;
  to_process.push_back(file_name);
  while (!to_process.empty()) {
    std::string current = to_process.front();
    to_process.pop_front();
    included_files.insert(current);
    auto it = files_included_per_file_.find(current);
    if (it == files_included_per_file_.end()) continue;
    for (const auto &file : it->second) {
      if (!included_files.count(file)) to_process.push_back(file);
    }
  }
  return included_files;
}

}  // namespace quarvel
