// The buffer walk behind annotate, verify and VerifierReport (see
// buffer_walk.h). Positions are signed 64-bit integers, never pointers, so a
// hostile offset or vtable distance is only ever compared, and a byte is
// read only after In() has placed it inside the buffer.
//
// The checks and their order are those of idl_verify.cpp's SchemaVerifier:
// the first fault found here is the one that makes it fail. After a fault
// the walk goes on with what it can still reach, for the annotation.
// Tested by tests/tool_annotate_test.cpp and fuzz/annotate_fuzz.cpp.

#include "buffer_walk.h"
#include "generators.h"

#include <cstring>
#include <map>
#include <type_traits>

namespace quarvel {

namespace {

// Signed and 64 bits wide, so that subtracting a signed vtable distance can go below zero and
// adding a 32-bit offset cannot wrap; both results can then be tested by In().
typedef int64_t Pos;

const uoffset_t kMaxDepth = kSchemaVerifyDepth;
// Paths kept per shared object: enough to show the sharing, bounded so a
// hostile graph of shared tables cannot grow the output without end.
const size_t kMaxPaths = 32;

template <typename T>
std::string ScalarText(const uint8_t *p, const Type &type) {
  // T has to match the stored width and sign, or an int8 of -1 would print as 255. Only integral
  // types look for an enum name; a value the enum does not name falls through to its number.
  T v = ReadScalar<T>(p);
  if (std::is_integral<T>::value && type.enum_def) {
    auto ev = type.enum_def->ReverseLookup(static_cast<int64_t>(v));
    if (ev) return ev->name;
  }
  if (type.base_type == BASE_TYPE_BOOL) return v != 0 ? "true" : "false";
  return NumToString(v);
}

// The value as -t prints it (enum names unquoted, numbers as NumToString).
std::string ScalarValue(const uint8_t *p, const Type &type) {
  switch (type.base_type) {
    case BASE_TYPE_UTYPE:
    case BASE_TYPE_BOOL:
    case BASE_TYPE_UBYTE: return ScalarText<uint8_t>(p, type);
    case BASE_TYPE_BYTE: return ScalarText<int8_t>(p, type);
    case BASE_TYPE_SHORT: return ScalarText<int16_t>(p, type);
    case BASE_TYPE_USHORT: return ScalarText<uint16_t>(p, type);
    case BASE_TYPE_INT: return ScalarText<int32_t>(p, type);
    case BASE_TYPE_UINT: return ScalarText<uint32_t>(p, type);
    case BASE_TYPE_LONG: return ScalarText<int64_t>(p, type);
    case BASE_TYPE_ULONG: return ScalarText<uint64_t>(p, type);
    case BASE_TYPE_FLOAT: return ScalarText<float>(p, type);
    case BASE_TYPE_DOUBLE: return ScalarText<double>(p, type);
    default: return "";
  }
}

// Upper-case hex digits, as -t writes escapes.
std::string HexDigits(unsigned v, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s(static_cast<size_t>(digits), '0');
  // Fills from the right, so the width is fixed: value 0xA with two digits gives "0A", and bits
  // above the width are dropped.
  for (int i = digits - 1; i >= 0; i--, v >>= 4) s[static_cast<size_t>(i)] = kHex[v & 15];
  return s;
}

// JSON string text as -t writes it: short escapes, \u for everything
// outside printable ASCII, \x for bytes that are not UTF-8.
std::string QuotedText(const char *s, size_t n) {
  // Parallel to kLetters: the position of a byte here picks its escape letter there, so both must
  // keep the same length and order.
  static const char kShorts[] = "\n\t\r\b\f\"\\";
  static const char kLetters[] = "ntrbf\"\\";
  std::string out = "\"";
  const char *end = s + n;
  while (s < end) {
    auto c = static_cast<unsigned char>(*s);
    const char *hit = c ? strchr(kShorts, c) : nullptr;
    if (hit) {
      out += '\\';
      out += kLetters[hit - kShorts];
      s++;
      continue;
    }
    if (c >= 32 && c <= 126) {
      out += *s++;
      continue;
    }
    // The string is zero-terminated, so decoding stops at its end.
    const char *start = s;
    int ucc = c ? FromUTF8(&s) : (s++, 0);
    // A sequence cut off by the end of the string may decode through the terminator and leave s
    // beyond end. It is treated like invalid UTF-8: one byte is escaped and decoding starts again
    // at the next byte.
    if (ucc < 0 || s > end) {
      out += "\\x" + HexDigits(c, 2);
      s = start + 1;
    } else if (ucc <= 0xFFFF) {
      out += "\\u" + HexDigits(static_cast<unsigned>(ucc), 4);
    } else {
      unsigned base = static_cast<unsigned>(ucc - 0x10000);
      out += "\\u" + HexDigits((base >> 10) + 0xD800, 4) + "\\u" +
             HexDigits((base & 0x3FF) + 0xDC00, 4);
    }
  }
  return out + "\"";
}

std::string TypeName(const Type &type) {
  switch (type.base_type) {
    case BASE_TYPE_VECTOR: return "[" + TypeName(type.VectorType()) + "]";
    case BASE_TYPE_STRUCT: return type.struct_def->name;
    case BASE_TYPE_UNION: return type.enum_def->name;
    case BASE_TYPE_UTYPE:
      return type.enum_def ? type.enum_def->name + " type" : "utype";
    default:
      if (type.enum_def) return type.enum_def->name;
      return kTypeNames[type.base_type];
  }
}

// The member table that union type value index selects, or null.
const StructDef *UnionMember(const EnumDef &ed, int64_t index) {
  if (!index) return nullptr;
  auto ev = ed.ReverseLookup(index);
  return ev ? ev->union_type : nullptr;
}

// Walks the object graph depth first from Root(), following schema fields and not raw bytes. Each
// object is bounds-checked, then recorded through Claim(), and only then are its children visited.
// Two results build up side by side: the first fault in out_, and the disjoint spans in spans_,
// which Finish() turns into a gapless list. Faults are looked for even where emission is off, so
// the verdict does not depend on whether spans were asked for.
class Walker {
 public:
  // Needs len >= base, as the subtraction is unsigned. Each table takes at least the four bytes of
  // its vtable distance, so a 64-byte buffer without prefix allows 64 / 4 + 1 = 17 table visits.
  Walker(const uint8_t *buf, size_t len, size_t base, bool spans,
         BufferWalk *out)
      : buf_(buf),
        len_(len),
        base_(base),
        emit_(spans),
        max_tables_((len - base) / sizeof(soffset_t) + 1),
        out_(out) {}

  void Root(const Parser &parser, const StructDef &root) {
    path_ = root.name;
    if (base_) Claim(0, 4, "size prefix", "uint", SizePrefixText());
    if (!In(base_, 4)) {
      Fault(base_, "the buffer of " + NumToString(len_) +
                       " bytes has no room for a root offset");
      return;
    }
    uoffset_t off = Read<uoffset_t>(base_);
    // The root offset counts from base_, not from the start of buf_, so it is compared with the
    // length that remains after the size prefix.
    if (off >= len_ - base_) {
      Fault(base_, "root offset " + HexOffset(off) +
                       " is past the buffer end " + HexOffset(len_ - base_));
      return;
    }
    Pos table = static_cast<Pos>(base_) + off;
    Claim(base_, 4, "root offset", "uoffset", "-> " + HexOffset(table));
    const std::string &id = parser.file_identifier_;
    // An identifier is claimed only when it matches the schema's. Other bytes there raise no fault
    // and end up in whatever span or gap covers them.
    if (id.size() == kFileIdentifierLength && In(base_ + 4, 4) &&
        BufferHasIdentifier(buf_ + base_, id.c_str())) {
      Claim(base_ + 4, 4, "identifier", "", QuotedText(id.data(), 4));
    }
    Table(root, table, base_);
  }

  // Must run last, since it moves the spans out of spans_. The map is sorted and its spans are
  // disjoint, so one running position finds every hole: with claims at 0..4 and 8..12 in 16 bytes,
  // the gaps are 4..8 and 12..16.
  void Finish() {
    size_t at = 0;
    std::vector<BufferSpan> all;
    for (auto &it : spans_) {
      if (it.first > at) all.push_back(Gap(at, it.first));
      at = it.first + it.second.size;
      all.push_back(std::move(it.second));
    }
    if (len_ > at) all.push_back(Gap(at, len_));
    if (emit_) out_->spans = std::move(all);
  }

 private:
  // n bytes at pos lie inside the part of the buffer offsets may address.
  bool In(Pos pos, uint64_t n) const {
    if (pos < static_cast<Pos>(base_)) return false;
    uint64_t size = len_ - base_;
    // Compares by subtraction because pos + n could overflow; testing n <= size first keeps size -
    // n from wrapping. With base 4 and length 20, eight bytes at 12 fit (distance 8 <= 8) and
    // eight bytes at 16 do not (12 > 8).
    uint64_t distance = static_cast<uint64_t>(pos) - base_;
    return n <= size && distance <= size - n;
  }

  // Does no check of its own: the caller must have passed pos and the width of T through In().
  template <typename T> T Read(Pos pos) const {
    return ReadScalar<T>(buf_ + pos);
  }

  std::string End() const { return HexOffset(len_); }

  void Fault(Pos pos, const std::string &reason) {
    BufferFault &f = out_->fault;
    // Later faults are dropped, so the order in which the walk makes its checks decides what is
    // reported. The path is the one current at the time of the call, which is why callers extend
    // path_ before descending.
    if (f.found) return;
    f.found = true;
    f.path = path_;
    f.offset = static_cast<size_t>(pos < 0 ? 0 : pos);
    f.reason = reason;
  }

  std::string SizePrefixText() const {
    if (len_ < 4) return "";
    return NumToString(Read<uoffset_t>(0)) + " bytes follow (" +
           NumToString(len_ - 4) + " do)";
  }

  // Claims [begin, begin + size) for one object. False when the object
  // was claimed before (its path is added) or would lie across another.
  bool Claim(Pos begin, size_t size, const char *kind, const std::string &type,
             const std::string &value) {
    // False is also the answer when emission is off or the size is zero, so callers may use the
    // result only to decide whether to emit further. begin must not be negative, as it is cast to
    // size_t.
    if (!emit_ || !size) return false;
    auto b = static_cast<size_t>(begin);
    auto it = spans_.lower_bound(b);
    if (it != spans_.end() && it->first == b && it->second.kind == kind &&
        it->second.size == size) {
      auto &paths = it->second.paths;
      if (paths.size() < kMaxPaths) paths.push_back(path_);
      return false;
    }
    // Claimed spans never overlap, so only the two neighbours can collide: the first span starting
    // at or after b and the one before it. With 8..12 claimed, a claim of 10..14 fails because the
    // previous span ends at 12, after 10. The same start with another kind or size also counts as
    // crossing.
    bool crosses = (it != spans_.end() && it->first < b + size);
    if (it != spans_.begin()) {
      auto prev = std::prev(it);
      crosses = crosses || prev->first + prev->second.size > b;
    }
    if (crosses) {
      if (out_->overlaps.size() < kMaxPaths) {
        out_->overlaps.push_back(std::string(kind) + " " + path_ + " at " +
                                 HexOffset(b));
      }
      return false;
    }
    BufferSpan &s = spans_[b];
    s.begin = b;
    s.size = size;
    s.kind = kind;
    s.paths.push_back(path_);
    s.type = type;
    s.value = value;
    return true;
  }

  BufferSpan Gap(size_t begin, size_t end) const {
    BufferSpan s;
    s.begin = begin;
    s.size = end - begin;
    bool zero = true;
    for (size_t i = begin; i < end; i++) zero = zero && !buf_[i];
    s.kind = zero ? "padding" : "unreferenced";
    return s;
  }

  // Bytes of [begin, end) inside a table that no field claimed.
  void FillTable(size_t begin, size_t end) {
    size_t at = begin;
    auto it = spans_.lower_bound(begin);
    // A span that starts before the range may reach into it, so filling begins where that span
    // ends.
    if (it != spans_.begin() && std::prev(it)->first +
                                        std::prev(it)->second.size > at) {
      at = std::prev(it)->first + std::prev(it)->second.size;
    }
    // The holes are claimed while iterating, which is fine because inserting into a std::map
    // leaves iterators valid. For a range 0x14..0x1c with a field at 0x18..0x1c, the first pass
    // claims 0x14..0x18 and the loop stops with at on 0x1c.
    while (at < end) {
      size_t next = (it == spans_.end() || it->first > end) ? end : it->first;
      if (next > at) {
        BufferSpan g = Gap(at, next);
        Claim(static_cast<Pos>(at), next - at,
              g.kind == "padding" ? "padding" : "unknown", "", "");
      }
      if (it == spans_.end() || it->first >= end) break;
      at = std::max(at, it->first + it->second.size);
      it = spans_.upper_bound(it->first);
    }
  }

  // Scopes a path part: the path is restored when it ends.
  class PathPart {
   public:
    PathPart(std::string *path, const std::string &part)
        : path_(path), size_(path->size()) {
      *path += part;
    }
    // Truncating to the remembered length also drops anything appended since, on early returns
    // too. Parts have to end in reverse order of creation, which scoped locals guarantee.
    ~PathPart() { path_->resize(size_); }

   private:
    std::string *path_;
    size_t size_;
  };

  // Turns emission off below an object that was shown already.
  class EmitScope {
   public:
    // Can switch emission off but not on again: inside a scope that is off, was_ is false and the
    // result stays false.
    EmitScope(bool *emit, bool on) : emit_(emit), was_(*emit) {
      *emit = was_ && on;
    }
    ~EmitScope() { *emit_ = was_; }

   private:
    bool *emit_;
    bool was_;
  };

  // A table at p, referred to by the offset at from.
  void Table(const StructDef &sd, Pos p, Pos from) {
    if (!In(p, 4)) {
      Fault(from, "table at " + HexOffset(p) + " is past the buffer end " +
                   End());
      return;
    }
    // The distance is signed and subtracted: a table at 0x20 holding 8 has its vtable at 0x18, one
    // holding -8 has it at 0x28.
    Pos vt = p - Read<soffset_t>(p);
    // Counted here and not in TableBody(), so that its many early returns cannot skip the
    // decrement. depth_ follows the nesting, while tables_ only grows and counts visits, so a
    // table reached twice counts twice.
    depth_++;
    tables_++;
    TableBody(sd, p, vt);
    depth_--;
  }

  void TableBody(const StructDef &sd, Pos p, Pos vt) {
    if (depth_ > kMaxDepth) {
      return Fault(p, "tables nested deeper than " + NumToString(kMaxDepth));
    }
    if (tables_ > max_tables_) {
      return Fault(p, "more than " + NumToString(max_tables_) +
                          " tables, more than the buffer can hold");
    }
    if (!In(vt, 2)) {
      return Fault(p, "vtable at " + HexOffset(vt < 0 ? 0 : vt) +
                          (vt < 0 ? " (before the buffer)" : "") +
                          " is outside the buffer");
    }
    auto vsize = Read<voffset_t>(vt);
    if (vsize & 1) return Fault(vt, "vtable size " + NumToString(vsize) + " is odd");
    if (!In(vt, vsize)) {
      return Fault(vt, "vtable end " + HexOffset(vt + vsize) +
                           " is past the buffer end " + End());
    }
    // A table shown before is still walked, with emission off, because its fields must pass the
    // depth and table limits again on this path.
    EmitScope scope(&emit_, Claim(p, 4, "table", sd.name,
                                  "vtable at " + HexOffset(vt)));
    // The size field itself has been read, so at least its two bytes are claimed even if it holds
    // 0. Tables may share a vtable; Claim() then only adds another path.
    if (emit_) Claim(vt, vsize < 2 ? 2 : vsize, "vtable", sd.name, VTableText(sd, vt, vsize));
    for (auto fd : sd.fields.vec) {
      voffset_t slot = fd->value.offset;
      // A slot at or beyond the vtable's end means the data was written without this field, so it
      // is absent and not a fault. Slots and vsize are both even, so a slot below vsize has its
      // two bytes inside the checked vtable.
      if (slot >= vsize) continue;
      auto off = Read<voffset_t>(vt + slot);
      if (!off) continue;
      PathPart part(&path_, "." + fd->name);
      Field(*fd, p, vt, vsize, vt + slot, p + off);
    }
    // Runs after all fields have made their claims, or their bytes would be taken as unknown. The
    // table size sits in the vtable's second entry, hence the test for 4 bytes; the table's own
    // first 4 bytes are already claimed.
    if (emit_ && vsize >= 4) {
      auto tsize = Read<voffset_t>(vt + 2);
      if (tsize > 4 && In(p, tsize)) {
        FillTable(static_cast<size_t>(p) + 4, static_cast<size_t>(p) + tsize);
      }
    }
  }

  std::string VTableText(const StructDef &sd, Pos vt, voffset_t vsize) const {
    if (vsize < 4) return "size " + NumToString(vsize);
    std::string s = "size " + NumToString(vsize) + ", table size " +
                    NumToString(Read<voffset_t>(vt + 2));
    for (voffset_t slot = 4; slot + 2 <= vsize; slot += 2) {
      // Slot 4 is #0, slot 6 is #1. The number remains as the name for entries the schema does not
      // know.
      std::string name = "#" + NumToString((slot - 4) / 2);
      for (auto fd : sd.fields.vec) {
        if (fd->value.offset == slot) name = fd->name;
      }
      auto off = Read<voffset_t>(vt + slot);
      s += ", " + name + (off ? " +" + NumToString(off) : " absent");
    }
    return s;
  }

  // Field fd of a table, at q; the vtable entry at entry locates it.
  void Field(const FieldDef &fd, Pos table, Pos vt, voffset_t vsize,
             Pos entry, Pos q) {
    const Type &type = fd.value.type;
    if (IsScalar(type.base_type) || IsStruct(type)) {
      size_t size = InlineSize(type);
      if (!In(q, size)) {
        // Reported at the vtable entry, since that is where the bad position came from.
        return Fault(entry, "value of " + NumToString(size) + " bytes at " +
                            HexOffset(q) + " is past the buffer end " + End());
      }
      if (type.base_type == BASE_TYPE_UTYPE && type.enum_def) {
        uint8_t index = Read<uint8_t>(q);
        // Does not return, so that the type byte is still claimed below as an ordinary field.
        if (index && !UnionMember(*type.enum_def, index)) {
          Fault(q, "union type " + NumToString(index) + " names no member of " +
                       type.enum_def->name);
        }
      }
      if (!emit_) return;
      if (IsStruct(type)) return Struct(*type.struct_def, q);
      Claim(q, size, "field", TypeName(type), ScalarValue(buf_ + q, type));
      return;
    }
    if (!In(q, 4)) {
      return Fault(entry, "offset at " + HexOffset(q) + " is past the buffer end " +
                          End());
    }
    // Offsets are relative to the place where they are stored: 0x10 read at 0x30 leads to 0x40.
    // The target is unchecked here; String(), Vector() and Table() each test it first.
    Pos target = q + Read<uoffset_t>(q);
    Claim(q, 4, "offset", TypeName(type), "-> " + HexOffset(target));
    switch (type.base_type) {
      case BASE_TYPE_STRING: return String(q, target);
      case BASE_TYPE_VECTOR: return Vector(type.VectorType(), q, target);
      case BASE_TYPE_UNION: {
        // A union takes two vtable entries, the type directly before the value: a value in slot 8
        // has its type in slot 6. If that entry is absent, index stays 0, no member is found and
        // the fault below is raised.
        auto type_slot = static_cast<voffset_t>(fd.value.offset - 2);
        uint8_t index = 0;
        if (type_slot < vsize) {
          auto off = Read<voffset_t>(vt + type_slot);
          if (off && In(table + off, 1)) index = Read<uint8_t>(table + off);
        }
        const StructDef *member = UnionMember(*type.enum_def, index);
        if (!member) return Fault(q, "union value without its type field");
        return Table(*member, target, q);
      }
      default: return Table(*type.struct_def, target, q);
    }
  }

  // A struct's fields (inline, at p, already inside the buffer).
  void Struct(const StructDef &sd, Pos p) {
    // Needs no bounds checks, as the caller has checked the whole struct and its fields have fixed
    // offsets in it. It can raise no fault either, so callers come here only while emitting.
    for (auto fd : sd.fields.vec) {
      PathPart part(&path_, "." + fd->name);
      const Type &type = fd->value.type;
      Pos at = p + fd->value.offset;
      if (IsStruct(type)) {
        Struct(*type.struct_def, at);
      } else {
        Claim(at, InlineSize(type), "field", TypeName(type),
              ScalarValue(buf_ + at, type));
      }
      if (fd->padding) {
        Claim(at + static_cast<Pos>(InlineSize(type)), fd->padding, "padding",
              "", "");
      }
    }
  }

  // A string at target, referred to by the offset at q.
  void String(Pos q, Pos target) {
    if (!In(target, 4)) {
      return Fault(q, "string at " + HexOffset(target) +
                          " is past the buffer end " + End());
    }
    uoffset_t n = Read<uoffset_t>(target);
    // Tested before the end is computed, so the additions below work on a bounded length.
    if (n >= QUARVEL_MAX_BUFFER_SIZE) {
      return Fault(target, "string length " + NumToString(n) + " is too large");
    }
    Pos end = target + 4 + n;
    if (!In(target, 4 + static_cast<uint64_t>(n))) {
      return Fault(target, "string end " + HexOffset(end) +
                               " is past the buffer end " + End());
    }
    if (!In(end, 1)) {
      return Fault(target, "string terminator at " + HexOffset(end) +
                               " is past the buffer end " + End());
    }
    if (Read<uint8_t>(end)) {
      return Fault(end, "string is not zero-terminated (byte " +
                            HexOffset(Read<uint8_t>(end)) + ")");
    }
    // Covers the length, the text and the terminator: "abc" takes 4 + 3 + 1 = 8 bytes.
    Claim(target, 4 + n + 1, "string", "string",
          QuotedText(reinterpret_cast<const char *>(buf_ + target + 4), n));
  }

  void Vector(const Type &elem, Pos q, Pos target) {
    size_t size = InlineSize(elem);
    if (!size || !In(target, 4)) {
      return Fault(q, "vector at " + HexOffset(target) +
                          " is past the buffer end " + End());
    }
    uoffset_t n = Read<uoffset_t>(target);
    // Dividing the limit by the element size avoids a product that could overflow.
    if (n >= QUARVEL_MAX_BUFFER_SIZE / size) {
      return Fault(target, "vector of " + NumToString(n) + " elements of " +
                               NumToString(size) + " bytes is too large");
    }
    uint64_t bytes = 4 + static_cast<uint64_t>(n) * size;
    if (!In(target, bytes)) {
      return Fault(target, "vector end " +
                               HexOffset(static_cast<size_t>(target) + bytes) +
                               " is past the buffer end " + End());
    }
    // Only the count is claimed here; the elements make their own claims. When the vector was
    // shown before, this turns them silent while strings and tables are still checked.
    EmitScope scope(&emit_, Claim(target, 4, "vector", "[" + TypeName(elem) + "]",
                                  NumToString(n) + " elements"));
    bool objects = elem.base_type == BASE_TYPE_STRING ||
                   (elem.base_type == BASE_TYPE_STRUCT && !IsStruct(elem));
    // Scalars and structs lie wholly inside the range just checked, so without emission there is
    // nothing left to do for them.
    if (!objects && !emit_) return;
    for (uoffset_t i = 0; i < n; i++) {
      PathPart part(&path_, "[" + NumToString(i) + "]");
      // Elements follow the 4-byte count: with a vector at 0x40 and 4-byte elements, element 2 is
      // at 0x40 + 4 + 8 = 0x4c.
      Pos e = target + 4 + static_cast<Pos>(i) * static_cast<Pos>(size);
      if (objects) {
        Pos to = e + Read<uoffset_t>(e);
        Claim(e, 4, "offset", TypeName(elem), "-> " + HexOffset(to));
        if (elem.base_type == BASE_TYPE_STRING) {
          String(e, to);
        } else {
          Table(*elem.struct_def, to, e);
        }
      } else if (IsStruct(elem)) {
        Struct(*elem.struct_def, e);
      } else {
        Claim(e, size, "element", TypeName(elem),
              IsScalar(elem.base_type) ? ScalarValue(buf_ + e, elem) : "");
      }
    }
  }

  const uint8_t *buf_;
  size_t len_;
  // 0, or 4 with a size prefix. Positions still count from buf_; this is the lowest one that In()
  // accepts.
  size_t base_;
  bool emit_;
  uoffset_t depth_ = 0;
  uint64_t tables_ = 0;
  uint64_t max_tables_;
  std::string path_;
  // Keyed by begin, with disjoint, non-empty spans; Claim() is the only place that adds to it.
  std::map<size_t, BufferSpan> spans_;
  BufferWalk *out_;
};

}  // namespace

std::string HexOffset(size_t offset) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  // Runs at least once, so 0 gives "0x0". For 500 the digits come out as 4, f, 1 and are put in
  // front one by one, giving "0x1f4".
  do {
    s.insert(s.begin(), kHex[offset & 15]);
    offset >>= 4;
  } while (offset);
  return "0x" + s;
}

void WalkBuffer(const Parser &parser, const StructDef &root,
                const uint8_t *buf, size_t len,
                const BufferWalkOptions &options, BufferWalk *out) {
  *out = BufferWalk();
  size_t base = options.size_prefixed ? 4 : 0;
  // Settled before a Walker exists, because its constructor subtracts base from len. The few bytes
  // present are still reported as one span, so the spans cover the buffer here too.
  if (len < base) {
    out->fault.found = true;
    out->fault.path = root.name;
    out->fault.reason = "the buffer of " + NumToString(len) +
                        " bytes has no room for a size prefix";
    if (options.spans && len) {
      BufferSpan s;
      s.size = len;
      s.kind = "unreferenced";
      out->spans.push_back(s);
    }
    return;
  }
  Walker walker(buf, len, base, options.spans, out);
  walker.Root(parser, root);
  walker.Finish();
}

}  // namespace quarvel
