// The Quarvel runtime: wire-format types, the back-to-front buffer builder
// (QuarvelBuilder), the in-place read views (Table, Struct, Vector, String)
// and the Verifier for untrusted buffers. Header-only, standard library
// only, valid C++11 through C++20. Generated C++ code includes this header
// and uses its names with the quarvel:: prefix.
//
// Size limits. Two limits can be reached by input data alone: a table whose
// inline data reaches 65536 bytes, and a buffer that would reach
// QUARVEL_MAX_BUFFER_SIZE bytes. They stop the build in every build mode,
// with or without assertions: the builder records the first such error,
// writes nothing more at computed positions, refuses any growth past the
// limit, and keeps its memory in bounds. Callers check
// QuarvelBuilder::GetError() (or HasError()) after building, before using
// the buffer; BuildErrorMessage() gives a text for it. The error sticks
// until Clear().
//
// Tested by builder_test.cpp, verifier_test.cpp, runtime_std_test.cpp and
// fuzz/verifier_fuzz.cpp.

#ifndef QUARVEL_H_
#define QUARVEL_H_

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define QUARVEL_LITTLEENDIAN 0
#else
#define QUARVEL_LITTLEENDIAN 1
#endif

#define QUARVEL_VERSION_MAJOR 1
#define QUARVEL_VERSION_MINOR 5
#define QUARVEL_VERSION_REVISION 0

// The largest buffer size plus one: every offset must also fit a signed
// 32-bit value.
#define QUARVEL_MAX_BUFFER_SIZE 0x7FFFFFFF

#define QUARVEL_CONSTEXPR constexpr

// The builder's per-value steps are small; some compilers leave them out of
// line, which costs more than the work itself.
#if defined(__GNUC__)
#define QUARVEL_ALWAYS_INLINE inline __attribute__((always_inline))
#define QUARVEL_NOINLINE __attribute__((noinline))
// Hides a value from the optimizer (no code).
#define QUARVEL_OPAQUE(x) __asm__("" : "+r"(x))
#elif defined(_MSC_VER)
#define QUARVEL_ALWAYS_INLINE inline
#define QUARVEL_NOINLINE __declspec(noinline)
#define QUARVEL_OPAQUE(x) (void)(x)
#else
#define QUARVEL_ALWAYS_INLINE inline
#define QUARVEL_NOINLINE
#define QUARVEL_OPAQUE(x) (void)(x)
#endif
#define QUARVEL_FINAL_CLASS final

// Generated structs: the explicit padding members give the wire layout, the
// alignment is forced here and the size checked after the closing brace.
#define MANUALLY_ALIGNED_STRUCT(alignment) struct alignas(alignment)
#define STRUCT_END(name, size) \
  static_assert(sizeof(name) == (size), "compiler breaks packing rules")

// Bitwise operators for a scoped bit_flags enum E stored as integer type T.
#define DEFINE_BITMASK_OPERATORS(E, T)                                      \
  inline E operator|(E lhs, E rhs) {                                        \
    return E(T(lhs) | T(rhs));                                              \
  }                                                                         \
  inline E operator&(E lhs, E rhs) {                                        \
    return E(T(lhs) & T(rhs));                                              \
  }                                                                         \
  inline E operator^(E lhs, E rhs) {                                        \
    return E(T(lhs) ^ T(rhs));                                              \
  }                                                                         \
  inline E operator~(E lhs) { return E(~T(lhs)); }                          \
  inline E &operator|=(E &lhs, E rhs) { return lhs = lhs | rhs; }           \
  inline E &operator&=(E &lhs, E rhs) { return lhs = lhs & rhs; }           \
  inline E &operator^=(E &lhs, E rhs) { return lhs = lhs ^ rhs; }           \
  inline bool operator!(E e) { return !T(e); }

namespace quarvel {

static const char quarvel_version_string[] = "Quarvel 1.5.0";

// Wire types.
typedef uint32_t uoffset_t;  // forward offset, also counts and lengths
typedef int32_t soffset_t;   // table to vtable
typedef uint16_t voffset_t;  // vtable entries
typedef uint64_t largest_scalar_t;

static const size_t kFileIdentifierLength = 4;

// Object API support.
struct NativeTable {};
typedef uint64_t hash_value_t;
// Stores at *pointer_adr the object that hash stands for.
typedef std::function<void(void **pointer_adr, hash_value_t hash)>
    resolver_function_t;
// Returns the hash that stands for the object.
typedef std::function<hash_value_t(void *pointer)> rehasher_function_t;

// A handle to an object in a builder, counted from the end of the buffer.
// 0 means no object.
template <typename T>
struct Offset {
  uoffset_t o;
  Offset() : o(0) {}
  Offset(uoffset_t _o) : o(_o) {}
  Offset<void> Union() const { return Offset<void>(o); }
  bool IsNull() const { return !o; }
};

inline void EndianCheck() {
  int endiantest = 1;
  // The runtime stores host scalars as they are.
  assert(*reinterpret_cast<char *>(&endiantest) == QUARVEL_LITTLEENDIAN);
  (void)endiantest;
}

template <typename T>
inline T EndianScalar(T t) {
  return t;
}

// memcpy, not a dereference: buffer values need not be aligned.
template <typename T>
inline T ReadScalar(const void *p) {
  T t;
  memcpy(&t, p, sizeof(T));
  return EndianScalar(t);
}

template <typename T>
inline void WriteScalar(void *p, T t) {
  T little = EndianScalar(t);
  memcpy(p, &little, sizeof(T));
}

// The builder's stores, of alignment 1. StoreTyped<T> stores a T: unlike a
// byte copy it cannot alias the builder's own members (pointers and sizes),
// which then stay in registers across consecutive stores; the compiler may
// reorder it around stores of other types, so two typed stores that overlap
// must have the same type. StoreAny<T> may overlap anything, as a byte copy
// would.
template <typename T>
QUARVEL_ALWAYS_INLINE void StoreTyped(uint8_t *p, T v) {
#if defined(__GNUC__)
  typedef T __attribute__((aligned(1))) unaligned_t;
  *reinterpret_cast<unaligned_t *>(p) = v;
#else
  memcpy(p, &v, sizeof(T));
#endif
}
template <typename T>
QUARVEL_ALWAYS_INLINE void StoreAny(uint8_t *p, T v) {
#if defined(__GNUC__)
  typedef T __attribute__((aligned(1), may_alias)) unaligned_t;
  *reinterpret_cast<unaligned_t *>(p) = v;
#else
  memcpy(p, &v, sizeof(T));
#endif
}

// The types the builder stores scalars of each size as. None aliases the
// builder's own members: a byte type would alias them all, so single bytes
// are an enum; 8 bytes are unsigned long long, which size_t (unsigned long
// where both have 8 bytes) does not alias.
enum class StoredByte : uint8_t {};
template <size_t N>
struct StoredScalar;
template <>
struct StoredScalar<1> { typedef StoredByte type; };
template <>
struct StoredScalar<2> { typedef uint16_t type; };
template <>
struct StoredScalar<4> { typedef uint32_t type; };
template <>
struct StoredScalar<8> { typedef unsigned long long type; };
static_assert(sizeof(unsigned long long) == 8, "unsigned long long is 8 bytes");

// Copies n bytes that do not overlap; short runs (names, small vectors)
// without a call, in stores that StoreAny orders against every other.
QUARVEL_ALWAYS_INLINE void CopySmall(uint8_t *d, const void *src, size_t n) {
  const uint8_t *s = static_cast<const uint8_t *>(src);
  // The source's size is hidden from the compiler, which would otherwise
  // warn about the branches for other sizes.
  QUARVEL_OPAQUE(s);
  if (n > 32) {
    memcpy(d, s, n);
  } else if (n > 16) {
    uint64_t a = ReadScalar<uint64_t>(s), b = ReadScalar<uint64_t>(s + 8);
    uint64_t c = ReadScalar<uint64_t>(s + n - 16);
    uint64_t e = ReadScalar<uint64_t>(s + n - 8);
    StoreAny(d, a);
    StoreAny(d + 8, b);
    StoreAny(d + n - 16, c);
    StoreAny(d + n - 8, e);
  } else if (n >= 8) {
    uint64_t a = ReadScalar<uint64_t>(s), b = ReadScalar<uint64_t>(s + n - 8);
    StoreAny(d, a);
    StoreAny(d + n - 8, b);
  } else if (n >= 4) {
    uint32_t a = ReadScalar<uint32_t>(s), b = ReadScalar<uint32_t>(s + n - 4);
    StoreAny(d, a);
    StoreAny(d + n - 4, b);
  } else if (n) {
    uint8_t a = s[0], b = s[n / 2], c = s[n - 1];
    d[0] = a;
    d[n / 2] = b;
    d[n - 1] = c;
  }
}

template <typename T>
QUARVEL_CONSTEXPR size_t AlignOf() {
  return alignof(T);
}

// Bytes that bring buf_size up to a multiple of scalar_size (a power of 2).
inline size_t PaddingBytes(size_t buf_size, size_t scalar_size) {
  return ((~buf_size) + 1) & (scalar_size - 1);
}

inline voffset_t FieldIndexToOffset(voffset_t field_id) {
  return static_cast<voffset_t>((field_id + 2) * sizeof(voffset_t));
}

// True when bytes 4-7 of buf hold identifier. buf must hold 8 bytes.
// Compares as strncmp over 4 bytes would.
inline bool BufferHasIdentifier(const void *buf, const char *identifier) {
  const char *id = reinterpret_cast<const char *>(buf) + sizeof(uoffset_t);
  for (size_t i = 0; i < kFileIdentifierLength; i++) {
    if (id[i] != identifier[i]) return false;
    if (!identifier[i]) break;
  }
  return true;
}

// The buffer address of a view. Views are empty classes laid over buffer
// bytes; going through an integer keeps compilers from taking the view's
// own size (1 byte) for the size of the data behind it.
template <typename T>
inline const uint8_t *ViewBytes(const T *view) {
  return reinterpret_cast<const uint8_t *>(reinterpret_cast<uintptr_t>(view));
}
template <typename T>
inline uint8_t *ViewBytes(T *view) {
  return reinterpret_cast<uint8_t *>(reinterpret_cast<uintptr_t>(view));
}

// How vector element i is read from the address of element 0. Scalars are
// stored inline, Offset<T> elements refer to objects, const T * elements
// are structs stored inline.
template <typename T>
struct IndirectHelper {
  typedef T return_type;
  typedef T mutable_return_type;
  static const size_t element_stride = sizeof(T);
  static const size_t element_align = sizeof(T);
  static return_type Read(const uint8_t *p, uoffset_t i) {
    return ReadScalar<T>(p + i * sizeof(T));
  }
};
template <typename T>
struct IndirectHelper<Offset<T>> {
  typedef const T *return_type;
  typedef T *mutable_return_type;
  static const size_t element_stride = sizeof(uoffset_t);
  static const size_t element_align = sizeof(uoffset_t);
  static return_type Read(const uint8_t *p, uoffset_t i) {
    p += i * sizeof(uoffset_t);
    return reinterpret_cast<return_type>(p + ReadScalar<uoffset_t>(p));
  }
};
template <typename T>
struct IndirectHelper<const T *> {
  typedef const T *return_type;
  typedef T *mutable_return_type;
  static const size_t element_stride = sizeof(T);
  static const size_t element_align = alignof(T);
  static return_type Read(const uint8_t *p, uoffset_t i) {
    return reinterpret_cast<return_type>(p + i * sizeof(T));
  }
};

template <typename T, typename IT>
class VectorIterator {
 public:
  typedef std::random_access_iterator_tag iterator_category;
  typedef IT value_type;
  typedef ptrdiff_t difference_type;
  typedef IT *pointer;
  typedef IT reference;

  VectorIterator(const uint8_t *data, uoffset_t i)
      : data_(data + IndirectHelper<T>::element_stride * i) {}

  bool operator==(const VectorIterator &o) const { return data_ == o.data_; }
  bool operator!=(const VectorIterator &o) const { return data_ != o.data_; }
  bool operator<(const VectorIterator &o) const { return data_ < o.data_; }
  difference_type operator-(const VectorIterator &o) const {
    return (data_ - o.data_) /
           static_cast<difference_type>(IndirectHelper<T>::element_stride);
  }
  IT operator*() const { return IndirectHelper<T>::Read(data_, 0); }
  IT operator->() const { return IndirectHelper<T>::Read(data_, 0); }
  IT operator[](difference_type n) const { return *(*this + n); }
  VectorIterator &operator++() { return *this += 1; }
  VectorIterator operator++(int) {
    VectorIterator tmp(*this);
    ++*this;
    return tmp;
  }
  VectorIterator &operator--() { return *this -= 1; }
  VectorIterator &operator+=(difference_type n) {
    data_ += n * static_cast<difference_type>(IndirectHelper<T>::element_stride);
    return *this;
  }
  VectorIterator &operator-=(difference_type n) { return *this += -n; }
  VectorIterator operator+(difference_type n) const {
    VectorIterator tmp(*this);
    return tmp += n;
  }
  VectorIterator operator-(difference_type n) const { return *this + -n; }

 private:
  const uint8_t *data_;
};

// A vector in a buffer: the element count, then the elements. Views are
// never constructed, only laid over buffer bytes.
template <typename T>
class Vector {
 public:
  typedef typename IndirectHelper<T>::return_type return_type;
  typedef typename IndirectHelper<T>::mutable_return_type mutable_return_type;
  typedef VectorIterator<T, return_type> const_iterator;
  typedef const_iterator iterator;

  uoffset_t size() const { return ReadScalar<uoffset_t>(ViewBytes(this)); }
  uoffset_t Length() const { return size(); }

  return_type Get(uoffset_t i) const {
    assert(i < size());
    return IndirectHelper<T>::Read(Data(), i);
  }
  return_type operator[](uoffset_t i) const { return Get(i); }

  // Element i read as E, e.g. an enum stored as its integer type.
  template <typename E>
  E GetAs(uoffset_t i) const {
    return static_cast<E>(Get(i));
  }

  const void *GetStructFromOffset(size_t o) const { return Data() + o; }

  const_iterator begin() const { return const_iterator(Data(), 0); }
  const_iterator end() const { return const_iterator(Data(), size()); }

  // In-place change of scalar element i.
  void Mutate(uoffset_t i, T val) {
    assert(i < size());
    WriteScalar(Data() + i * sizeof(T), val);
  }
  mutable_return_type GetMutableObject(uoffset_t i) const {
    return const_cast<mutable_return_type>(Get(i));
  }

  const uint8_t *Data() const {
    return ViewBytes(this) + sizeof(uoffset_t);
  }
  uint8_t *Data() {
    return ViewBytes(this) + sizeof(uoffset_t);
  }

  // For a vector of tables sorted by key: the table whose key equals key,
  // or null.
  template <typename K>
  return_type LookupByKey(K key) const {
    uoffset_t lo = 0, hi = size();
    while (lo < hi) {
      uoffset_t mid = lo + (hi - lo) / 2;
      return_type elem = Get(mid);
      int c = elem->KeyCompareWithValue(key);
      if (c == 0) return elem;
      if (c < 0) lo = mid + 1; else hi = mid;
    }
    return nullptr;
  }

 protected:
  Vector();
};

class String : public Vector<char> {
 public:
  const char *c_str() const {
    const char *p = reinterpret_cast<const char *>(Data());
#if defined(__GNUC__) && !defined(__clang__)
    // Hides the pointer's origin from g++'s string-overread warnings, which
    // otherwise fire on strcmp(name()->c_str(), ...) for a field that might
    // be absent.
    __asm__("" : "+r"(p));
#endif
    return p;
  }
  std::string str() const { return std::string(c_str(), Length()); }
  // By bytes, as keys compare.
  bool operator<(const String &o) const;
};

// The characters of a string key. A buffer that was not verified may hold a
// table without its key; that key reads as the empty string, so it sorts
// first and a lookup never follows a null pointer.
inline const char *KeyChars(const String *key) {
  return key ? key->c_str() : "";
}

// Compares a string key with the len bytes at val: byte by byte as
// unsigned values, and a prefix before the longer string, as the lookups
// of every language compare; a zero byte inside a key is a byte like any
// other. An absent key reads as the empty string (see KeyChars).
inline int KeyCompare(const String *key, const char *val, size_t len) {
  const size_t key_len = key ? key->size() : 0;
  const size_t n = key_len < len ? key_len : len;
  const int c = n ? memcmp(key->Data(), val, n) : 0;
  if (c != 0) return c;
  return key_len < len ? -1 : key_len > len;
}

inline int KeyCompare(const String *a, const String *b) {
  return b ? KeyCompare(a, b->c_str(), b->size()) : KeyCompare(a, "", 0);
}

inline bool String::operator<(const String &o) const {
  return KeyCompare(this, &o) < 0;
}

// Allocation hooks of the builder's store.
class simple_allocator {
 public:
  virtual ~simple_allocator() {}
  virtual uint8_t *allocate(size_t size) const { return new uint8_t[size]; }
  virtual void deallocate(uint8_t *p) const { delete[] p; }
};

// The builder's byte store. It grows toward lower addresses: the bytes in
// use run from cur_ to the end of the allocation, and end-relative offsets
// stay valid when it grows. The capacity never exceeds max_reserved(), so the
// size stays below QUARVEL_MAX_BUFFER_SIZE without a check on the fast path;
// a request past it returns null and sets overflowed().
class vector_downward {
 public:
  // The largest capacity: a multiple of 8 below QUARVEL_MAX_BUFFER_SIZE.
  static QUARVEL_CONSTEXPR size_t max_reserved() {
    return static_cast<size_t>(QUARVEL_MAX_BUFFER_SIZE - 1) &
           ~(sizeof(largest_scalar_t) - 1);
  }

  vector_downward(size_t initial_size, const simple_allocator &allocator)
      : reserved_(initial_size),
        buf_(nullptr),
        cur_(nullptr),
        end_(nullptr),
        allocator_(allocator),
        overflowed_(false) {
    assert((initial_size & (sizeof(largest_scalar_t) - 1)) == 0);
    reserved_ = (std::min)(initial_size, max_reserved());
    buf_ = allocator_.allocate(reserved_);
    cur_ = buf_ + reserved_;
    end_ = cur_;
  }
  ~vector_downward() {
    if (buf_) allocator_.deallocate(buf_);
  }
  vector_downward(const vector_downward &) = delete;
  vector_downward &operator=(const vector_downward &) = delete;

  void clear() {
    if (!buf_) buf_ = allocator_.allocate(reserved_);
    cur_ = buf_ + reserved_;
    end_ = cur_;
    overflowed_ = false;
  }

  // Space for len more bytes; null (and overflowed()) when the size would
  // reach QUARVEL_MAX_BUFFER_SIZE.
  QUARVEL_ALWAYS_INLINE uint8_t *make_space(size_t len) {
    if (len > static_cast<size_t>(cur_ - buf_)) return grow(len);
    cur_ -= len;
    return cur_;
  }

  static size_t growth_policy(size_t bytes) {
    return (bytes / 2) & ~(sizeof(largest_scalar_t) - 1);
  }

  uoffset_t size() const {
    assert(cur_ != nullptr && buf_ != nullptr);
    return static_cast<uoffset_t>(end_ - cur_);
  }
  size_t capacity() const { return reserved_; }
  bool overflowed() const { return overflowed_; }

  uint8_t *data() const {
    assert(cur_ != nullptr);
    return cur_;
  }
  uint8_t *data_at(size_t offset) const { return end_ - offset; }

  // The free bytes below the ones in use, and the first byte in use: a
  // caller that has checked room() writes below cur() and then claims.
  QUARVEL_ALWAYS_INLINE size_t room() const {
    return static_cast<size_t>(cur_ - buf_);
  }
  QUARVEL_ALWAYS_INLINE uint8_t *cur() const { return cur_; }
  QUARVEL_ALWAYS_INLINE void claim(size_t len) { cur_ -= len; }

  QUARVEL_ALWAYS_INLINE void push(const uint8_t *bytes, size_t num) {
    uint8_t *p = make_space(num);
    if (p && num) memcpy(p, bytes, num);
  }
  template <typename T>
  QUARVEL_ALWAYS_INLINE void push_small(T little_endian_t) {
    uint8_t *p = make_space(sizeof(T));
    if (!p) return;
#if defined(__GNUC__)
    // A typed store (of alignment 1, so any address will do): unlike a
    // byte copy it cannot alias the store's own members, which then stay
    // in registers across consecutive pushes.
    typedef T __attribute__((aligned(1))) unaligned_t;
    *reinterpret_cast<unaligned_t *>(p) = little_endian_t;
#else
    memcpy(p, &little_endian_t, sizeof(T));
#endif
  }
  QUARVEL_ALWAYS_INLINE void fill(size_t zero_pad_bytes) {
    uint8_t *p = make_space(zero_pad_bytes);
    if (!p) return;
    // Alignment padding is below 8 bytes: three stores beat a memset call.
    if (zero_pad_bytes < 8) {
      if (zero_pad_bytes & 1) {
        *p = 0;
        p += 1;
      }
      if (zero_pad_bytes & 2) {
        WriteScalar<uint16_t>(p, 0);
        p += 2;
      }
      if (zero_pad_bytes & 4) WriteScalar<uint32_t>(p, 0);
    } else {
      memset(p, 0, zero_pad_bytes);
    }
  }
  void pop(size_t bytes_to_remove) {
    assert(overflowed_ || bytes_to_remove <= size());
    // After an overflow a caller may pop bytes that were never written.
    cur_ += (std::min)(bytes_to_remove, static_cast<size_t>(size()));
  }

 private:
  uint8_t *grow(size_t len) {
    size_t old_size = size();
    if (len > max_reserved() - old_size) {
      overflowed_ = true;
      return nullptr;
    }
    size_t reserved = reserved_ + (std::max)(len, growth_policy(reserved_));
    reserved = (reserved + sizeof(largest_scalar_t) - 1) &
               ~(sizeof(largest_scalar_t) - 1);
    reserved = (std::min)(reserved, max_reserved());
    uint8_t *new_buf = allocator_.allocate(reserved);
    uint8_t *new_cur = new_buf + reserved - old_size;
    if (old_size) memcpy(new_cur, cur_, old_size);
    allocator_.deallocate(buf_);
    reserved_ = reserved;
    end_ = new_buf + reserved;
    buf_ = new_buf;
    cur_ = new_cur - len;
    return cur_;
  }

  size_t reserved_;
  uint8_t *buf_;
  uint8_t *cur_;
  uint8_t *end_;  // buf_ + reserved_, kept for the hot size()
  const simple_allocator &allocator_;
  bool overflowed_;
};

// Input-size limits that stop a build; see the comment at the top.
enum BuildError {
  kBuildOk = 0,
  kBuildTableTooLarge,   // a table's inline data reached 65536 bytes
  kBuildBufferTooLarge,  // the buffer would reach QUARVEL_MAX_BUFFER_SIZE
};

inline const char *BuildErrorMessage(BuildError e) {
  switch (e) {
    case kBuildTableTooLarge: return "table too large: inline data reached 65536 bytes";
    case kBuildBufferTooLarge: return "buffer too large: size reached 2^31 - 1 bytes";
    default: return "";
  }
}

template <typename T, voffset_t NumFields>
class TableWriter;

// Writes one buffer back to front: children before the parents that refer
// to them. Misuse (nesting, fields added twice, bad identifiers) is caught
// by assertions; the two input-size limits by GetError().
class QuarvelBuilder {
 public:
  explicit QuarvelBuilder(uoffset_t initial_size = 1024,
                          const simple_allocator *allocator = nullptr)
      : buf_(initial_size, allocator ? *allocator : default_allocator),
        nested(false),
        finished(false),
        minalign_(1),
        force_defaults_(false),
        string_pool(nullptr),
        error_(kBuildOk),
        table_start_(0),
        num_field_locs_(0),
        field_capacity_(16),
        field_mask_(0),
        layouts_(nullptr),
        layout_gen_(1) {
    offsetbuf_.resize(field_capacity_);
    EndianCheck();
  }
  ~QuarvelBuilder() {
    delete string_pool;
    delete[] layouts_;
  }
  QuarvelBuilder(const QuarvelBuilder &) = delete;
  QuarvelBuilder &operator=(const QuarvelBuilder &) = delete;

  // Forgets everything written, vtables, pooled strings and errors; keeps
  // the capacity and force_defaults_.
  void Clear() {
    buf_.clear();
    ClearOffsets();
    ClearVtables();
    nested = false;
    finished = false;
    minalign_ = 1;
    if (string_pool) string_pool->clear();
    error_ = kBuildOk;
    // The remembered layouts name vtables that are gone: a new generation
    // makes them unknown, without a pass over them but once in 2^28 times.
    if (++layout_gen_ == (1u << 28)) {
      delete[] layouts_;
      layouts_ = nullptr;
      layout_gen_ = 1;
    }
  }

  // The first size limit reached since the last Clear, or kBuildOk. When it
  // is not kBuildOk the buffer's contents are meaningless.
  BuildError GetError() const {
    if (error_ == kBuildOk && buf_.overflowed()) return kBuildBufferTooLarge;
    return error_;
  }
  bool HasError() const { return GetError() != kBuildOk; }

  // While true, AddElement writes values equal to their default too.
  void ForceDefaults(bool fd) { force_defaults_ = fd; }

  uoffset_t GetSize() const { return buf_.size(); }
  size_t GetCapacity() const { return buf_.capacity(); }
  // The largest alignment asked for (minalign_ holds them all OR'd: they
  // are powers of 2, and one OR is cheaper than a comparison per value).
  size_t GetMinAlign() const {
    size_t a = minalign_;
    while (a & (a - 1)) a &= a - 1;
    return a;
  }
  uint8_t *GetBufferPointer() const {
    Finished();
    return buf_.data();
  }
  uint8_t *GetCurrentBufferPointer() const { return buf_.data(); }

  void Pad(size_t num_bytes) { buf_.fill(num_bytes); }

  QUARVEL_ALWAYS_INLINE void Align(size_t elem_size) {
    minalign_ |= elem_size;
    size_t pad = PaddingBytes(buf_.size(), elem_size);
    if (pad) buf_.fill(pad);
  }

  void PreAlign(size_t len, size_t alignment) {
    size_t pad = PaddingBytes(GetSize() + len, alignment);
    if (pad) buf_.fill(pad);
  }
  template <typename T>
  void PreAlign(size_t len) {
    AssertScalarT<T>();
    PreAlign(len, sizeof(T));
  }

  void PushBytes(const uint8_t *bytes, size_t size) { buf_.push(bytes, size); }
  void PopBytes(size_t amount) { buf_.pop(amount); }

  template <typename T>
  void AssertScalarT() {
    static_assert(std::is_scalar<T>::value && !std::is_pointer<T>::value,
                  "T must be a scalar type");
  }

  // Align to the value's size, then the value; returns GetSize().
  template <typename T>
  QUARVEL_ALWAYS_INLINE uoffset_t PushElement(T element) {
    return PushScalar(element, true);
  }
  template <typename T>
  QUARVEL_ALWAYS_INLINE uoffset_t PushElement(Offset<T> off) {
    return PushElement(ReferTo(off.o));
  }
  QUARVEL_ALWAYS_INLINE void TrackField(voffset_t field, uoffset_t off) {
    // offsetbuf_ only grows; num_field_locs_ entries are in use. Filled in
    // place: a temporary would be stored in parts and reloaded whole.
    if (num_field_locs_ == field_capacity_) GrowOffsetBuf();
    offsetbuf_[num_field_locs_++] = FieldLoc(field, off - table_start_);
    // The slots in use, for the vtable's hash: bit i for slot i, bit 63
    // for the slots from 63 on.
    voffset_t slot = field >> 1;
    field_mask_ |= static_cast<uint64_t>(1) << (slot < 63 ? slot : 63);
  }

  // A scalar field; left out when it equals def (IEEE equality, so a NaN
  // is always written) unless force_defaults_ is set.
  template <typename T>
  QUARVEL_ALWAYS_INLINE void AddElement(voffset_t field, T e, T def) {
    if (e == def && !force_defaults_) return;
    TrackField(field, PushScalar(e, false));
  }

  template <typename T>
  QUARVEL_ALWAYS_INLINE void AddOffset(voffset_t field, Offset<T> off) {
    if (!off.o) return;
    // The value ReferTo gives, without its padding first: the push pads
    // the same way.
    uoffset_t size = GetSize();
    uoffset_t aligned =
        size + static_cast<uoffset_t>(PaddingBytes(size, sizeof(uoffset_t)));
    assert(HasError() || off.o <= aligned);
    TrackField(field, PushScalar(aligned - off.o +
                                     static_cast<uoffset_t>(sizeof(uoffset_t)),
                                 false));
  }

  template <typename T>
  void AddStruct(voffset_t field, const T *structptr) {
    if (!structptr) return;
    Align(AlignOf<T>());
    buf_.push(reinterpret_cast<const uint8_t *>(structptr), sizeof(T));
    TrackField(field, GetSize());
  }

  void AddStructOffset(voffset_t field, uoffset_t off) {
    TrackField(field, off);
  }

  // The value a uoffset_t written next must hold to reach off.
  QUARVEL_ALWAYS_INLINE uoffset_t ReferTo(uoffset_t off) {
    Align(sizeof(uoffset_t));
    // Offsets handed out after a size error may be stale.
    assert(HasError() || (off && off <= GetSize()));
    return GetSize() - off + static_cast<uoffset_t>(sizeof(uoffset_t));
  }

  void NotNested() { assert(!nested); }

  uoffset_t StartTable() {
    NotNested();
    nested = true;
    table_start_ = GetSize();
    return table_start_;
  }

  // Writes the vtable (or shares an identical earlier one) and the table's
  // soffset_t; returns the table's offset.
  QUARVEL_ALWAYS_INLINE uoffset_t EndTable(uoffset_t start,
                                           voffset_t numfields) {
    assert(nested);
    uoffset_t vtableoffsetloc = PushElement<soffset_t>(0);
    uoffset_t table_object_size = vtableoffsetloc - start;
    voffset_t vt_size = FieldIndexToOffset(numfields);
    uint32_t header = static_cast<uint32_t>(vt_size) |
                      (table_object_size << 16);
    // An earlier identical vtable is found before the new one is written,
    // which gives the same bytes as writing, comparing and dropping it.
    // Errors and new vtables take the way out of line.
    uoffset_t vt_use = 0;
    if (table_object_size < 0x10000 && error_ == kBuildOk &&
        !buf_.overflowed()) {
      vt_use = FindVtable(VtableHash(header, field_mask_), header, vt_size,
                          vtableoffsetloc, start == table_start_);
    }
    if (!vt_use) return EndTableNewVtable(start, numfields, vtableoffsetloc);
    return EndTableWith(vt_use, vtableoffsetloc);
  }


  void ClearOffsets() {
    num_field_locs_ = 0;
    field_mask_ = 0;
  }

  // Asserts that the finished table has the field.
  template <typename T>
  void Required(Offset<T> table, voffset_t field) {
    if (HasError()) return;
    const uint8_t *table_ptr = buf_.data_at(table.o);
    const uint8_t *vtable_ptr = table_ptr - ReadScalar<soffset_t>(table_ptr);
    bool ok = ReadScalar<voffset_t>(vtable_ptr + field) != 0;
    assert(ok);
    (void)ok;
  }

  uoffset_t StartStruct(size_t alignment) {
    Align(alignment);
    return GetSize();
  }
  uoffset_t EndStruct() { return GetSize(); }

  // For structs pass the alignment as elemsize and scale len to match.
  void StartVector(size_t len, size_t elemsize) {
    NotNested();
    nested = true;
    PreAlign<uoffset_t>(len * elemsize);
    PreAlign(len * elemsize, elemsize);
  }
  uoffset_t EndVector(size_t len) {
    assert(nested);
    nested = false;
    return PushElement(static_cast<uoffset_t>(len));
  }

  QUARVEL_ALWAYS_INLINE Offset<String> CreateString(const char *str,
                                                   size_t len) {
    NotNested();
    size_t room = buf_.room();
    if (len <= room && room - len >= 8) {
      // One check of the room for the padding, the bytes, the terminator
      // and the length: a zero store covers the terminator and the padding
      // (at most 3 bytes), the bytes then part of it.
      minalign_ |= sizeof(uoffset_t);
      size_t pad = PaddingBytes(GetSize() + len + 1, sizeof(uoffset_t));
      uint8_t *cur = buf_.cur();
      StoreTyped<uint32_t>(cur - 4, 0);
      uint8_t *p = cur - pad - 1 - len;
      CopySmall(p, str, len);
      StoreTyped<uint32_t>(p - 4, static_cast<uint32_t>(len));
      buf_.claim(pad + 1 + len + sizeof(uoffset_t));
      return Offset<String>(GetSize());
    }
    return CreateStringInSteps(str, len);
  }
  Offset<String> CreateString(const char *str) {
    return CreateString(str, strlen(str));
  }
  Offset<String> CreateString(const std::string &str) {
    return CreateString(str.data(), str.size());
  }
  Offset<String> CreateString(const String *str) {
    return str ? CreateString(str->c_str(), str->Length()) : Offset<String>();
  }

  // Writes the string once per builder: an equal string written before
  // through this function is returned instead.
  Offset<String> CreateSharedString(const char *str, size_t len) {
    if (!string_pool) string_pool = new StringOffsetMap(StringOffsetCompare(buf_));
    uoffset_t size_before_string = GetSize();
    Offset<String> off = CreateString(str, len);
    if (HasError()) return off;
    StringOffsetMap::iterator it = string_pool->find(off);
    if (it != string_pool->end()) {
      buf_.pop(GetSize() - size_before_string);
      return *it;
    }
    string_pool->insert(off);
    return off;
  }
  Offset<String> CreateSharedString(const char *str) {
    return CreateSharedString(str, strlen(str));
  }
  Offset<String> CreateSharedString(const std::string &str) {
    return CreateSharedString(str.data(), str.size());
  }
  Offset<String> CreateSharedString(const String *str) {
    return str ? CreateSharedString(str->c_str(), str->Length())
               : Offset<String>();
  }

  // T is a scalar, an Offset<X> (elements refer to objects) or const S *
  // (the structs pointed to are copied inline).
  template <typename T>
  Offset<Vector<T>> CreateVector(const T *v, size_t len) {
    uoffset_t written = WriteVector(v, len);
    if (written) return Offset<Vector<T>>(written);
    typedef IndirectHelper<T> H;
    StartVector(len * H::element_stride / H::element_align, H::element_align);
    PushVectorElements(v, len);
    return Offset<Vector<T>>(EndVector(len));
  }
  template <typename T>
  Offset<Vector<T>> CreateVector(const std::vector<T> &v) {
    return CreateVector<T>(v.empty() ? nullptr : v.data(), v.size());
  }
  // std::vector<bool> holds bits; bools are stored as bytes.
  Offset<Vector<uint8_t>> CreateVector(const std::vector<bool> &v) {
    StartVector(v.size(), sizeof(uint8_t));
    for (size_t i = v.size(); i > 0;) PushElement<uint8_t>(v[--i]);
    return Offset<Vector<uint8_t>>(EndVector(v.size()));
  }
  // Element i is f(i); all elements are made before the vector starts, so
  // f may build tables and strings.
  template <typename T, typename F>
  Offset<Vector<T>> CreateVector(size_t vector_size, F f) {
    std::vector<T> elems(vector_size);
    for (size_t i = 0; i < vector_size; i++) elems[i] = f(i);
    return CreateVector(elems);
  }

  Offset<Vector<Offset<String>>> CreateVectorOfStrings(
      const std::vector<std::string> &v) {
    std::vector<Offset<String>> offsets(v.size());
    for (size_t i = 0; i < v.size(); i++) offsets[i] = CreateString(v[i]);
    return CreateVector(offsets);
  }

  template <typename T>
  Offset<Vector<const T *>> CreateVectorOfStructs(const T *v, size_t len) {
    StartVector(len * sizeof(T) / AlignOf<T>(), AlignOf<T>());
    PushStructs(v, len);
    return Offset<Vector<const T *>>(EndVector(len));
  }
  template <typename T>
  Offset<Vector<const T *>> CreateVectorOfStructs(const std::vector<T> &v) {
    return CreateVectorOfStructs(v.empty() ? nullptr : v.data(), v.size());
  }

  // Sorts the offsets in place by the tables' keys, then writes them.
  template <typename T>
  Offset<Vector<Offset<T>>> CreateVectorOfSortedTables(Offset<T> *v,
                                                       size_t len) {
    if (!HasError()) std::sort(v, v + len, TableKeyComparator<T>(buf_));
    return CreateVector(v, len);
  }
  template <typename T>
  Offset<Vector<Offset<T>>> CreateVectorOfSortedTables(
      std::vector<Offset<T>> *v) {
    return CreateVectorOfSortedTables(v->empty() ? nullptr : v->data(),
                                      v->size());
  }

  // Writes the root offset, preceded by the identifier and followed by the
  // size prefix when asked.
  void Finish(uoffset_t root, const char *file_identifier = nullptr,
              bool size_prefix = false) {
    NotNested();
    PreAlign(sizeof(uoffset_t) + (file_identifier ? kFileIdentifierLength : 0) +
                 (size_prefix ? sizeof(uoffset_t) : 0),
             GetMinAlign());
    if (file_identifier) {
      assert(strlen(file_identifier) == kFileIdentifierLength);
      buf_.push(reinterpret_cast<const uint8_t *>(file_identifier),
                kFileIdentifierLength);
    }
    PushElement(ReferTo(root));
    if (size_prefix) PushElement(GetSize());
    finished = true;
  }
  template <typename T>
  void Finish(Offset<T> root, const char *file_identifier = nullptr) {
    Finish(root.o, file_identifier, false);
  }

  void Finished() const { assert(finished); }

  // Adopts a complete buffer as it is.
  void PushQuarvel(const uint8_t *bytes, size_t len) {
    PushBytes(bytes, len);
    finished = true;
  }

  // Room for a complete buffer of len bytes that the caller then fills in
  // place (a file read straight into the builder), adopted as PushQuarvel
  // does. Null when len reaches the size limit (see GetError).
  uint8_t *PushQuarvelSpace(size_t len) {
    uint8_t *p = buf_.make_space(len);
    finished = true;
    return p;
  }

 private:
  template <typename T, voffset_t NumFields>
  friend class TableWriter;

  // PushElement; a table field (note_align false) leaves minalign_ alone
  // when its size is at most the soffset_t's that ends every table.
  template <typename T>
  QUARVEL_ALWAYS_INLINE uoffset_t PushScalar(T element, bool note_align) {
    AssertScalarT<T>();
    typedef typename StoredScalar<sizeof(T)>::type U;
    U bits;
    T little = EndianScalar(element);
    memcpy(&bits, &little, sizeof(T));
    // One check of the room for the padding and the value; the padding
    // (below sizeof(T) bytes) is zeroed by a store of the value's type
    // that the value then partly covers.
    if (buf_.room() >= 2 * sizeof(T)) {
      if (note_align || sizeof(T) > sizeof(soffset_t)) minalign_ |= sizeof(T);
      uint8_t *cur = buf_.cur();
      size_t pad = PaddingBytes(GetSize(), sizeof(T));
      if (sizeof(T) > 1) StoreTyped<U>(cur - sizeof(T), U());
      StoreTyped<U>(cur - pad - sizeof(T), bits);
      buf_.claim(pad + sizeof(T));
      return GetSize();
    }
    Align(sizeof(T));
    buf_.push_small(bits);
    return GetSize();
  }
  // CreateString when the room for it is not there.
  Offset<String> CreateStringInSteps(const char *str, size_t len) {
    PreAlign<uoffset_t>(len + 1);
    uint8_t *p = buf_.make_space(len + 1);
    if (p) {
      if (len) memcpy(p, str, len);
      p[len] = 0;
    }
    PushElement(static_cast<uoffset_t>(len));
    return Offset<String>(GetSize());
  }

  // A tracked field: its slot above 32 bits, below them its offset less
  // the table's start, so that tables of the same layout track the same
  // words (of a type no member of the builder has, so that storing one
  // leaves them in registers).
  typedef unsigned long long FieldLocWord;
  static FieldLocWord FieldLoc(voffset_t id, uoffset_t rel) {
    return static_cast<FieldLocWord>(id) << 32 | rel;
  }
  static voffset_t FieldId(FieldLocWord w) {
    return static_cast<voffset_t>(w >> 32);
  }
  // The field's slot value in the vtable of the table that ends at
  // vtableoffsetloc.
  voffset_t FieldPos(FieldLocWord w, uoffset_t vtableoffsetloc) const {
    return static_cast<voffset_t>(vtableoffsetloc - table_start_ -
                                  static_cast<uoffset_t>(w));
  }

  // A vtable that tables may share.
  struct VtableEntry {
    uoffset_t off;     // 0: a free entry of the index
    uint32_t hash;     // of the header and the mask
    uint32_t header;   // the vtable's size and the table's
    uint32_t present;  // slots that are not 0
    uint64_t mask;     // which, as TrackField marks them
    // The fields its first table tracked, in seqs_ (seq_len ~0: none).
    uint32_t seq, seq_len;
  };

  // Orders written strings by their bytes; a prefix sorts first. memcmp,
  // not strncmp: strings may hold 0 bytes.
  struct StringOffsetCompare {
    explicit StringOffsetCompare(const vector_downward &buf) : buf_(&buf) {}
    bool operator()(const Offset<String> &a, const Offset<String> &b) const {
      const String *sa = reinterpret_cast<const String *>(buf_->data_at(a.o));
      const String *sb = reinterpret_cast<const String *>(buf_->data_at(b.o));
      uoffset_t la = sa->size(), lb = sb->size();
      int c = memcmp(sa->Data(), sb->Data(), (std::min)(la, lb));
      return c < 0 || (c == 0 && la < lb);
    }
    const vector_downward *buf_;
  };
  typedef std::set<Offset<String>, StringOffsetCompare> StringOffsetMap;

  template <typename T>
  struct TableKeyComparator {
    explicit TableKeyComparator(const vector_downward &buf) : buf_(&buf) {}
    bool operator()(const Offset<T> &a, const Offset<T> &b) const {
      const T *ta = reinterpret_cast<const T *>(buf_->data_at(a.o));
      const T *tb = reinterpret_cast<const T *>(buf_->data_at(b.o));
      return ta->KeyCompareLessThan(tb);
    }
    const vector_downward *buf_;
  };

  // A vector of scalars or offsets in one step when the room for it is
  // there: the bytes StartVector, PushVectorElements and EndVector write,
  // after one check. 0 when the room is not there (they then write it).
  template <typename T>
  uoffset_t WriteVector(const T *v, size_t len) {
    AssertScalarT<T>();
    NotNested();
    size_t room = buf_.room();
    if (len > room / sizeof(T) || room - len * sizeof(T) < 16) return 0;
    size_t bytes = len * sizeof(T);
    size_t size = GetSize();
    // PreAlign to the length's size, then to the element's.
    size_t pad = PaddingBytes(size + bytes, sizeof(uoffset_t));
    pad += PaddingBytes(size + pad + bytes, sizeof(T));
    uint8_t *cur = buf_.cur();
    if (pad > 4) {
      StoreAny<uint64_t>(cur - 8, 0);
    } else if (pad) {
      StoreAny<uint32_t>(cur - 4, 0);
    }
    uint8_t *p = cur - pad - bytes;
    CopySmall(p, v, bytes);
    StoreTyped<uint32_t>(p - 4, static_cast<uint32_t>(len));
    buf_.claim(pad + bytes + sizeof(uoffset_t));
    if (len) minalign_ |= sizeof(T);
    minalign_ |= sizeof(uoffset_t);
    return GetSize();
  }
  template <typename T>
  uoffset_t WriteVector(const Offset<T> *v, size_t len) {
    NotNested();
    size_t room = buf_.room();
    if (len > room / sizeof(uoffset_t) || room - len * sizeof(uoffset_t) < 8)
      return 0;
    size_t bytes = len * sizeof(uoffset_t);
    uoffset_t size = GetSize();
    size_t pad = PaddingBytes(size + bytes, sizeof(uoffset_t));
    uint8_t *p = buf_.cur();
    StoreTyped<uint32_t>(p - 4, 0);  // the padding, if any
    p -= pad;
    // Each element as ReferTo gives it: the size once it is written, less
    // the offset it refers to.
    uoffset_t after = static_cast<uoffset_t>(size + pad);
    for (size_t i = len; i > 0;) {
      after += sizeof(uoffset_t);
      p -= sizeof(uoffset_t);
      uoffset_t off = v[--i].o;
      assert(HasError() || (off && off <= after - sizeof(uoffset_t)));
      StoreTyped<uint32_t>(p, after - off);
    }
    StoreTyped<uint32_t>(p - 4, static_cast<uint32_t>(len));
    buf_.claim(pad + bytes + sizeof(uoffset_t));
    minalign_ |= sizeof(uoffset_t);
    return GetSize();
  }
  template <typename T>
  uoffset_t WriteVector(const T *const *, size_t) {
    return 0;
  }

  // Scalars: one copy of the whole block (the host is little-endian).
  template <typename T>
  void PushVectorElements(const T *v, size_t len) {
    AssertScalarT<T>();
    if (!len) return;
    Align(sizeof(T));
    buf_.push(reinterpret_cast<const uint8_t *>(v), len * sizeof(T));
  }
  template <typename T>
  void PushVectorElements(const Offset<T> *v, size_t len) {
    for (size_t i = len; i > 0;) PushElement(v[--i]);
  }
  template <typename T>
  void PushVectorElements(const T *const *v, size_t len) {
    if (len) Align(AlignOf<T>());
    for (size_t i = len; i > 0;)
      buf_.push(reinterpret_cast<const uint8_t *>(v[--i]), sizeof(T));
  }
  template <typename T>
  void PushStructs(const T *v, size_t len) {
    if (!len) return;
    // Raises minalign_, so the buffer size honours the struct alignment.
    Align(AlignOf<T>());
    buf_.push(reinterpret_cast<const uint8_t *>(v), len * sizeof(T));
  }

  // Writes each field's position into the new vtable's slots.
  void FillVtable(uoffset_t vtableoffsetloc) {
    uint8_t *vt = buf_.data();
    const FieldLocWord *fl = offsetbuf_.data(), *end = fl + num_field_locs_;
    for (; fl != end; ++fl) {
      assert(!ReadScalar<voffset_t>(buf_.data() + FieldId(*fl)));
      WriteScalar<voffset_t>(vt + FieldId(*fl), FieldPos(*fl, vtableoffsetloc));
    }
  }

  // The new vtable's slots, zeroed in 8-byte stores (the last one may
  // overlap).
  void ZeroSlots(voffset_t numfields) {
    size_t n = numfields * sizeof(voffset_t);
    uint8_t *p = buf_.make_space(n);
    if (!p) return;
    if (n < sizeof(uint64_t)) {
      for (size_t i = 0; i < n; i += sizeof(voffset_t)) {
        QUARVEL_OPAQUE(i);  // keeps the loop from becoming a memset call
        WriteScalar<voffset_t>(p + i, 0);
      }
      return;
    }
    for (size_t i = 0; i + sizeof(uint64_t) <= n; i += sizeof(uint64_t)) {
      QUARVEL_OPAQUE(i);
      WriteScalar<uint64_t>(p + i, 0);
    }
    WriteScalar<uint64_t>(p + n - sizeof(uint64_t), 0);
  }

  void GrowOffsetBuf() {
    offsetbuf_.resize(offsetbuf_.size() * 2 + 16);
    field_capacity_ = offsetbuf_.size();
  }

  // Vtables are found by a hash of their header and of the slots that are
  // present (their mask, as TrackField makes it); the positions are left to
  // the comparison.
  static uint32_t VtableHash(uint32_t header, uint64_t mask) {
    uint64_t h = (mask ^ (static_cast<uint64_t>(header) << 32 | header)) *
                 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(h >> 32);
  }

  // The present slots of a written vtable, and their mask.
  static uint64_t PresentSlots(const uint8_t *vt, voffset_t vt_size,
                               uint32_t *present) {
    uint64_t mask = 0;
    uint32_t n = 0;
    for (size_t i = 2; i < vt_size / sizeof(voffset_t); i++) {
      if (!ReadScalar<voffset_t>(vt + i * sizeof(voffset_t))) continue;
      n++;
      mask |= static_cast<uint64_t>(1) << (i < 63 ? i : 63);
    }
    *present = n;
    return mask;
  }

  // The vtable the table can use instead of a new one, or 0: an earlier
  // one with the same sizes whose present slots are exactly the tracked
  // fields at their positions. Found through an open-addressing index of
  // the vtables' hashes, so that the cost does not grow with the number of
  // distinct vtables. When the table's start is the one StartTable gave
  // (same_start), a vtable whose first table tracked the same words has
  // the same slots, and the slots are not compared. (A field tracked twice
  // never matches: its two positions differ; it reaches the assertion in
  // FillVtable.)
  QUARVEL_ALWAYS_INLINE uoffset_t FindVtable(uint32_t hash, uint32_t header,
                                             voffset_t vt_size,
                                             uoffset_t vtableoffsetloc,
                                             bool same_start) const {
    if (vt_index_.empty()) return 0;
    size_t mask = vt_index_.size() - 1;
    uint32_t fields = static_cast<uint32_t>(num_field_locs_);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const VtableEntry &e = vt_index_[i];
      if (!e.off) return 0;
      if (e.header == header && e.mask == field_mask_ &&
          e.present == fields &&
          ((same_start && e.seq_len == fields && SameFields(e.seq)) ||
           MatchesFields(buf_.data_at(e.off), vt_size, vtableoffsetloc)))
        return e.off;
    }
  }

  // The tracked words equal those at seqs_[seq]; compared without early
  // exits, which lets the compiler compare several at a time.
  QUARVEL_ALWAYS_INLINE bool SameFields(uint32_t seq) const {
    const FieldLocWord *a = offsetbuf_.data(), *b = seqs_.data() + seq;
    FieldLocWord d = 0;
    for (size_t i = 0; i < num_field_locs_; i++) d |= a[i] ^ b[i];
    return d == 0;
  }

  // Every tracked field has its position in vt, a vtable of vt_size bytes
  // with the same mask. Up to 63 slots the mask shows that every field's
  // slot lies inside vt.
  QUARVEL_ALWAYS_INLINE bool MatchesFields(const uint8_t *vt,
                                           voffset_t vt_size,
                                           uoffset_t vtableoffsetloc) const {
    const FieldLocWord *fl = offsetbuf_.data(), *end = fl + num_field_locs_;
    for (; fl != end; ++fl) {
      voffset_t id = FieldId(*fl);
      if ((vt_size > 63 * sizeof(voffset_t) && id >= vt_size) ||
          ReadScalar<voffset_t>(vt + id) != FieldPos(*fl, vtableoffsetloc))
        return false;
    }
    return true;
  }

  // Indexes a vtable just written, with the tracked fields when the
  // table's start is the one StartTable gave (same_start); not when an
  // earlier one has its bytes (possible when a field was tracked twice),
  // which is found first anyway.
  void AddVtable(uoffset_t off, voffset_t vt_size, bool same_start) {
    const uint8_t *vt = buf_.data_at(off);
    VtableEntry entry;
    entry.off = off;
    entry.seq = static_cast<uint32_t>(seqs_.size());
    entry.seq_len = ~static_cast<uint32_t>(0);
    entry.header = ReadScalar<uint32_t>(vt);
    entry.mask = PresentSlots(vt, vt_size, &entry.present);
    entry.hash = VtableHash(entry.header, entry.mask);
    if (!vt_index_.empty()) {
      size_t mask = vt_index_.size() - 1;
      for (size_t i = entry.hash & mask; vt_index_[i].off; i = (i + 1) & mask) {
        const VtableEntry &e = vt_index_[i];
        if (e.header == entry.header && e.mask == entry.mask &&
            memcmp(buf_.data_at(e.off), vt, vt_size) == 0)
          return;
      }
    }
    if ((vtables_.size() + 1) * 2 > vt_index_.size()) {
      vt_index_.assign((std::max)(vt_index_.size() * 2, size_t(64)),
                       VtableEntry());
      for (size_t i = 0; i < vtables_.size(); i++) IndexVtable(vtables_[i]);
    }
    if (same_start) {
      entry.seq_len = static_cast<uint32_t>(num_field_locs_);
      seqs_.insert(seqs_.end(), offsetbuf_.begin(),
                   offsetbuf_.begin() + static_cast<ptrdiff_t>(num_field_locs_));
    }
    vtables_.push_back(entry);
    IndexVtable(entry);
  }

  void IndexVtable(const VtableEntry &entry) {
    size_t mask = vt_index_.size() - 1;
    size_t i = entry.hash & mask;
    while (vt_index_[i].off) i = (i + 1) & mask;
    vt_index_[i] = entry;
  }

  // Empties the index in the time of the vtables it holds, not its size.
  void ClearVtables() {
    size_t mask = vt_index_.size() - 1;
    for (size_t k = 0; k < vtables_.size(); k++) {
      size_t i = vtables_[k].hash & mask;
      while (vt_index_[i].off != vtables_[k].off) i = (i + 1) & mask;
      vt_index_[i].off = 0;
    }
    vtables_.clear();
    seqs_.clear();
  }

  // An earlier vtable with the header and the present slots given, whose
  // slots are the 2 * n bytes at slots; 0 when there is none.
  QUARVEL_ALWAYS_INLINE uoffset_t FindVtableSlots(uint32_t hash,
                                                  uint32_t header,
                                                  uint64_t present,
                                                  const uint8_t *slots,
                                                  size_t n) const {
    if (vt_index_.empty()) return 0;
    size_t mask = vt_index_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const VtableEntry &e = vt_index_[i];
      if (!e.off) return 0;
      if (e.header == header && e.mask == present &&
          SameBytes(buf_.data_at(e.off) + 2 * sizeof(voffset_t), slots,
                    n * sizeof(voffset_t)))
        return e.off;
    }
  }

  // Equal runs of len bytes, compared without early exits in 8-byte words
  // (the last one may overlap), which len known at compile time unrolls.
  static QUARVEL_ALWAYS_INLINE bool SameBytes(const uint8_t *a,
                                              const uint8_t *b, size_t len) {
    if (len < sizeof(uint64_t)) return memcmp(a, b, len) == 0;
    uint64_t d = 0;
    for (size_t i = 0; i + sizeof(uint64_t) <= len; i += sizeof(uint64_t))
      d |= ReadScalar<uint64_t>(a + i) ^ ReadScalar<uint64_t>(b + i);
    size_t last = len - sizeof(uint64_t);
    d |= ReadScalar<uint64_t>(a + last) ^ ReadScalar<uint64_t>(b + last);
    return d == 0;
  }

  // Indexes a vtable that a TableWriter has just written at off, known to
  // differ from every earlier one.
  void IndexWrittenVtable(uoffset_t off, uint32_t hash, uint32_t header,
                          uint64_t present, uint32_t count) {
    VtableEntry entry;
    entry.off = off;
    entry.hash = hash;
    entry.header = header;
    entry.present = count;
    entry.mask = present;
    entry.seq = static_cast<uint32_t>(seqs_.size());
    entry.seq_len = ~static_cast<uint32_t>(0);
    if ((vtables_.size() + 1) * 2 > vt_index_.size()) {
      vt_index_.assign((std::max)(vt_index_.size() * 2, size_t(64)),
                       VtableEntry());
      for (size_t i = 0; i < vtables_.size(); i++) IndexVtable(vtables_[i]);
    }
    vtables_.push_back(entry);
    IndexVtable(entry);
  }

  // EndTable without an earlier vtable to share (or after an error).
  uoffset_t EndTableNewVtable(uoffset_t start, voffset_t numfields,
                              uoffset_t vtableoffsetloc) {
    uoffset_t table_object_size = vtableoffsetloc - start;
    if (table_object_size >= 0x10000 && error_ == kBuildOk)
      error_ = kBuildTableTooLarge;
    if (HasError()) return AbandonTable(vtableoffsetloc);
    voffset_t vt_size = FieldIndexToOffset(numfields);
    ZeroSlots(numfields);
    PushElement<voffset_t>(static_cast<voffset_t>(table_object_size));
    PushElement<voffset_t>(vt_size);
    if (HasError()) return AbandonTable(vtableoffsetloc);
    FillVtable(vtableoffsetloc);
    uoffset_t vt_use = GetSize();
    AddVtable(vt_use, vt_size, start == table_start_);
    return EndTableWith(vt_use, vtableoffsetloc);
  }

  QUARVEL_ALWAYS_INLINE uoffset_t EndTableWith(uoffset_t vt_use,
                                               uoffset_t vtableoffsetloc) {
    ClearOffsets();
    StoreTyped<uint32_t>(buf_.data_at(vtableoffsetloc),
                         static_cast<uint32_t>(vt_use - vtableoffsetloc));
    nested = false;
    return vtableoffsetloc;
  }

  // After a size error: end the table without writing at computed places.
  uoffset_t AbandonTable(uoffset_t vtableoffsetloc) {
    ClearOffsets();
    nested = false;
    return (std::min)(vtableoffsetloc, GetSize());
  }

  simple_allocator default_allocator;
  vector_downward buf_;
  std::vector<FieldLocWord> offsetbuf_;
  bool nested;
  bool finished;
  // The written vtables that tables may share, in order, and their index.
  std::vector<VtableEntry> vtables_, vt_index_;
  std::vector<FieldLocWord> seqs_;
  size_t minalign_;
  bool force_defaults_;
  StringOffsetMap *string_pool;
  BuildError error_;
  uoffset_t table_start_;  // as StartTable gave it
  size_t num_field_locs_;
  size_t field_capacity_;  // offsetbuf_.size(), kept where it is read fast
  uint64_t field_mask_;
  // A TableWriter's layouts and their vtables: the table type, the present
  // slots, and the generation of the builder (as Clear counts them) above
  // the table's start modulo 16. Sets of two, found by a hash of all three;
  // made at the first table a TableWriter ends.
  struct LayoutEntry {
    LayoutEntry() : tag(nullptr), present(0), key(0), off(0) {}
    QUARVEL_ALWAYS_INLINE bool Is(const void *t, uint64_t p,
                                  uint32_t k) const {
      return (tag == t) & (present == p) & (key == k);
    }
    const void *tag;
    uint64_t present;
    uint32_t key, off;
  };
  static const size_t kLayoutSets = 128;
  static QUARVEL_ALWAYS_INLINE size_t LayoutSet(const void *tag,
                                                uint64_t present,
                                                uint32_t key) {
    uint64_t h = (present ^ reinterpret_cast<uintptr_t>(tag) ^ key) *
                 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 57);
  }
  // The latest layout of a set first.
  void RememberLayout(size_t set, const void *tag, uint64_t present,
                      uint32_t key, uoffset_t off) {
    if (!layouts_) layouts_ = new LayoutEntry[2 * kLayoutSets];
    LayoutEntry *e = layouts_ + 2 * set;
    e[1] = e[0];
    e[0].tag = tag;
    e[0].present = present;
    e[0].key = key;
    e[0].off = off;
  }
  LayoutEntry *layouts_;
  uint32_t layout_gen_;
};

// Runs f out of line: a rare way through a function that stays small
// enough to be inlined where it is called.
template <typename F>
QUARVEL_NOINLINE auto OutOfLine(F f) -> decltype(f()) {
  return f();
}

// One object per table type, whose address tells the types apart in the
// builder's cache of table layouts.
template <typename T>
struct TableLayoutTag {
  static const char tag;
};
template <typename T>
const char TableLayoutTag<T>::tag = 0;

// Writes one table of type T with NumFields slots whose fields and vtable
// fit in a room known in advance (generated Create functions give it), with
// the same bytes as StartTable, the Add calls and EndTable: after one check
// of the room, the cursor, the fields' positions and the present slots live
// in locals, so that no store reloads the builder's members. Every writer
// of one T adds the fields in one order, so that the present slots and the
// table's start modulo 16 (the largest alignment) fix the layout: the
// vtable found for a layout is remembered, and a table of a known layout
// reuses it without comparing slots. When Fast() is false (too little room
// or a size error) nothing is written and the caller uses the builder's
// own calls.
template <typename T, voffset_t NumFields>
class TableWriter {
 public:
  QUARVEL_ALWAYS_INLINE TableWriter(QuarvelBuilder &b, size_t max_bytes)
      : b_(b),
        fast_(b.buf_.room() >= max_bytes && b.error_ == kBuildOk &&
              !b.buf_.overflowed()),
        force_(b.force_defaults_),
        end_(b.buf_.data_at(0)),
        start_(b.buf_.size()),
        size_(start_),
        align_(0),
        present_(0) {
    // Up to 61 slots, the present ones are told apart by their bits.
    static_assert(NumFields > 0 && NumFields <= 61, "1 to 61 slots");
    b.NotNested();
    for (voffset_t i = 0; i < NumFields; i++) at_[i] = 0;
  }

  QUARVEL_ALWAYS_INLINE bool Fast() const { return fast_; }

  template <typename E>
  QUARVEL_ALWAYS_INLINE void AddElement(voffset_t field, E e, E def) {
    if (e == def && !force_) return;
    PutScalar(field, e, false);
  }
  // A key field: written even when it equals its default.
  template <typename E>
  QUARVEL_ALWAYS_INLINE void AddKey(voffset_t field, E e) {
    PutScalar(field, e, true);
  }
  template <typename E>
  QUARVEL_ALWAYS_INLINE void AddOffset(voffset_t field, Offset<E> off) {
    if (!off.o) return;
    size_t s = Place(sizeof(uoffset_t), sizeof(uoffset_t));
    assert(off.o <= s - sizeof(uoffset_t));
    StoreTyped<uint32_t>(end_ - s,
                         EndianScalar(static_cast<uint32_t>(s - off.o)));
    Track(field, s);
  }
  template <typename S>
  QUARVEL_ALWAYS_INLINE void AddStruct(voffset_t field, const S *structptr) {
    if (!structptr) return;
    size_t s = Place(sizeof(S), AlignOf<S>());
    align_ |= AlignOf<S>();
    memcpy(end_ - s, structptr, sizeof(S));
    Track(field, s);
  }

  // Ends the table: its soffset_t, then the vtable (or an earlier equal
  // one); returns the table's offset.
  QUARVEL_ALWAYS_INLINE uoffset_t Finish() {
    size_t vtloc = Place(sizeof(soffset_t), sizeof(soffset_t));
    size_ = vtloc;
    align_ |= sizeof(soffset_t);
    const void *tag = &TableLayoutTag<T>::tag;
    uint32_t key = b_.layout_gen_ << 4 | static_cast<uint32_t>(start_ & 15);
    size_t set = QuarvelBuilder::LayoutSet(tag, present_, key);
    const QuarvelBuilder::LayoutEntry *known =
        b_.layouts_ ? b_.layouts_ + set * 2 : nullptr;
    size_t vt_use, size = vtloc;
    uint32_t first = 0, second = 0;
    if (known) {
      first = known[0].Is(tag, present_, key);
      second = known[1].Is(tag, present_, key);
    }
    uint32_t hit = first | second;
    QUARVEL_OPAQUE(hit);  // one branch, not one for each way
    if (hit) {
      // Either way of the set, without a branch on which.
      vt_use = (known[0].off & (0u - first)) | (known[1].off & (0u - second));
    } else {
      vt_use = FindOrWriteVtable(vtloc);
      if (vt_use > vtloc) size = vt_use;
      b_.RememberLayout(set, tag, present_, key,
                        static_cast<uoffset_t>(vt_use));
    }
    StoreTyped<uint32_t>(end_ - vtloc,
                         EndianScalar(static_cast<uint32_t>(vt_use - vtloc)));
    b_.buf_.claim(size - start_);
    b_.minalign_ |= align_;
    return static_cast<uoffset_t>(vtloc);
  }

 private:
  // Room for len bytes aligned to align (a power of 2 up to 16, len a
  // multiple of it) below the bytes written; the padding is zeroed by a
  // store of the alignment's size that the value then partly covers.
  // Returns the size once the value is there; Track claims it.
  QUARVEL_ALWAYS_INLINE size_t Place(size_t len, size_t align) const {
    size_t s = (size_ + len + align - 1) & ~(align - 1);
    uint8_t *below = end_ - size_;
    if (align == 2) StoreTyped<uint16_t>(below - 2, 0);
    if (align == 4) StoreTyped<uint32_t>(below - 4, 0);
    if (align >= 8) StoreTyped<unsigned long long>(below - 8, 0);
    if (align >= 16) StoreTyped<unsigned long long>(below - 16, 0);
    return s;
  }
  template <typename E>
  QUARVEL_ALWAYS_INLINE void PutScalar(voffset_t field, E e, bool note_align) {
    typedef typename StoredScalar<sizeof(E)>::type U;
    U bits;
    E little = EndianScalar(e);
    memcpy(&bits, &little, sizeof(E));
    size_t s = Place(sizeof(E), sizeof(E));
    StoreTyped<U>(end_ - s, bits);
    if (note_align || sizeof(E) > sizeof(soffset_t)) align_ |= sizeof(E);
    Track(field, s);
  }
  // Claims the bytes up to size s for the field.
  QUARVEL_ALWAYS_INLINE void Track(voffset_t field, size_t s) {
    voffset_t slot = field / sizeof(voffset_t);
    assert(slot >= 2 && slot < NumFields + 2 && !at_[slot - 2]);
    size_ = s;
    at_[slot - 2] = static_cast<uint32_t>(s);
    present_ |= static_cast<uint64_t>(1) << (slot < 63 ? slot : 63);
  }

  // A layout not seen since the last Clear: the vtable's bytes, then an
  // earlier equal vtable or, when there is none, the new one written below
  // the table. Returns the vtable's offset.
  QUARVEL_ALWAYS_INLINE size_t FindOrWriteVtable(size_t vtloc) {
    const voffset_t vt_size = FieldIndexToOffset(NumFields);
    voffset_t vt[2 + NumFields];
    vt[0] = EndianScalar(vt_size);
    vt[1] = EndianScalar(static_cast<voffset_t>(vtloc - start_));
    uint32_t count = 0;
    for (voffset_t i = 0; i < NumFields; i++) {
      count += at_[i] != 0;
      vt[2 + i] = EndianScalar(
          at_[i] ? static_cast<voffset_t>(vtloc - at_[i]) : voffset_t(0));
    }
    uint32_t header = static_cast<uint32_t>(vt_size) |
                      static_cast<uint32_t>(vtloc - start_) << 16;
    uint32_t hash = QuarvelBuilder::VtableHash(header, present_);
    size_t vt_use = b_.FindVtableSlots(
        hash, header, present_, reinterpret_cast<const uint8_t *>(vt + 2),
        NumFields);
    if (vt_use) return vt_use;
    vt_use = vtloc + vt_size;
    memcpy(end_ - vt_use, vt, vt_size);
    b_.IndexWrittenVtable(static_cast<uoffset_t>(vt_use), hash, header,
                          present_, count);
    return vt_use;
  }

  QuarvelBuilder &b_;
  bool fast_, force_;
  uint8_t *end_;
  size_t start_, size_;
  size_t align_;
  uint64_t present_;
  uint32_t at_[NumFields];  // each field's size once written; 0: absent
};

// Root access. Views are addresses into the buffer and own nothing.
template <typename T>
T *GetMutableRoot(void *buf) {
  EndianCheck();
  uint8_t *p = reinterpret_cast<uint8_t *>(buf);
  return reinterpret_cast<T *>(p + ReadScalar<uoffset_t>(p));
}

template <typename T>
const T *GetRoot(const void *buf) {
  return GetMutableRoot<T>(const_cast<void *>(buf));
}

// A struct in a buffer; fields are read by byte offset.
class Struct QUARVEL_FINAL_CLASS {
 public:
  template <typename T>
  T GetField(uoffset_t o) const {
    return ReadScalar<T>(data() + o);
  }
  // P is a pointer type to the nested struct.
  template <typename P>
  P GetStruct(uoffset_t o) const {
    return reinterpret_cast<P>(const_cast<uint8_t *>(data() + o));
  }
  const uint8_t *GetAddressOf(uoffset_t o) const { return data() + o; }
  uint8_t *GetAddressOf(uoffset_t o) { return data() + o; }

 private:
  Struct();
  const uint8_t *data() const { return ViewBytes(this); }
  uint8_t *data() { return ViewBytes(this); }
};

class Verifier;

// A table in a buffer: its soffset_t, then the field values that its vtable
// locates. Generated table classes derive from it privately.
class Table {
 public:
  const uint8_t *GetVTable() const {
    return data() - ReadScalar<soffset_t>(data());
  }

  // The field's offset from the table start, or 0 when absent (also when
  // the vtable is too short to have the field).
  voffset_t GetOptionalFieldOffset(voffset_t field) const {
    const uint8_t *vtable = GetVTable();
    voffset_t vtsize = ReadScalar<voffset_t>(vtable);
    return field < vtsize ? ReadScalar<voffset_t>(vtable + field) : 0;
  }

  template <typename T>
  T GetField(voffset_t field, T defaultval) const {
    voffset_t field_offset = GetOptionalFieldOffset(field);
    return field_offset ? ReadScalar<T>(data() + field_offset) : defaultval;
  }

  // P is a pointer type to a String, Vector or table.
  template <typename P>
  P GetPointer(voffset_t field) const {
    voffset_t field_offset = GetOptionalFieldOffset(field);
    if (!field_offset) return nullptr;
    uint8_t *p = const_cast<uint8_t *>(data()) + field_offset;
    return reinterpret_cast<P>(p + ReadScalar<uoffset_t>(p));
  }

  // P is a pointer type to the inline struct.
  template <typename P>
  P GetStruct(voffset_t field) const {
    voffset_t field_offset = GetOptionalFieldOffset(field);
    uint8_t *p = const_cast<uint8_t *>(data()) + field_offset;
    return field_offset ? reinterpret_cast<P>(p) : nullptr;
  }

  // Changes a present scalar field in place; false when it is absent.
  template <typename T>
  bool SetField(voffset_t field, T val) {
    voffset_t field_offset = GetOptionalFieldOffset(field);
    if (!field_offset) return false;
    WriteScalar(data() + field_offset, val);
    return true;
  }

  const uint8_t *GetAddressOf(voffset_t field) const {
    voffset_t field_offset = GetOptionalFieldOffset(field);
    return field_offset ? data() + field_offset : nullptr;
  }
  uint8_t *GetAddressOf(voffset_t field) {
    voffset_t field_offset = GetOptionalFieldOffset(field);
    return field_offset ? data() + field_offset : nullptr;
  }

  bool CheckField(voffset_t field) const {
    return GetOptionalFieldOffset(field) != 0;
  }

  // Checks the soffset_t and the whole vtable, and counts the table.
  bool VerifyTableStart(Verifier &verifier) const;

  // An absent field is valid; a present one must lie inside the buffer.
  template <typename T>
  bool VerifyField(const Verifier &verifier, voffset_t field) const;
  template <typename T>
  bool VerifyFieldRequired(const Verifier &verifier, voffset_t field) const;

 private:
  Table();
  const uint8_t *data() const { return ViewBytes(this); }
  uint8_t *data() { return ViewBytes(this); }
};

// Checks that an untrusted buffer can be read through the views without
// leaving its bounds. Every failure is a false result; nothing is asserted.
// Values need not be aligned. One Verifier serves one verification.
class Verifier QUARVEL_FINAL_CLASS {
 public:
  Verifier(const uint8_t *buf, size_t buf_len, uoffset_t max_depth = 64,
           uoffset_t max_tables = 1000000)
      : buf_(buf),
        end_(buf + buf_len),
        depth_(0),
        max_depth_(max_depth),
        num_tables_(0),
        max_tables_(max_tables) {}

  bool Check(bool ok) const { return ok; }

  // elem_len bytes at elem lie inside the buffer. Integer arithmetic, so
  // far-off addresses compare safely.
  QUARVEL_ALWAYS_INLINE bool Verify(const void *elem, size_t elem_len) const {
    // An address before buf_ wraps to a huge distance and fails too.
    size_t distance = static_cast<size_t>(reinterpret_cast<uintptr_t>(elem) -
                                          reinterpret_cast<uintptr_t>(buf_));
    size_t size = static_cast<size_t>(end_ - buf_);
    return Check(elem_len <= size && distance <= size - elem_len);
  }
  template <typename T>
  QUARVEL_ALWAYS_INLINE bool Verify(const void *elem) const {
    return Verify(elem, sizeof(T));
  }

  // The count and all elements lie inside the buffer; *end is set past the
  // last element. The count is checked first so the size cannot overflow.
  QUARVEL_ALWAYS_INLINE bool VerifyVector(const uint8_t *vec, size_t elem_size,
                                          const uint8_t **end) const {
    if (!Verify<uoffset_t>(vec)) return false;
    uoffset_t n = ReadScalar<uoffset_t>(vec);
    if (!Check(n < QUARVEL_MAX_BUFFER_SIZE / elem_size)) return false;
    size_t byte_size = sizeof(uoffset_t) + elem_size * n;
    *end = vec + byte_size;
    return Verify(vec, byte_size);
  }

  template <typename T>
  QUARVEL_ALWAYS_INLINE bool Verify(const Vector<T> *vec) const {
    const uint8_t *end;
    return !vec ||
           VerifyVector(reinterpret_cast<const uint8_t *>(vec),
                        IndirectHelper<T>::element_stride, &end);
  }

  // The bytes and a 0 terminator lie inside the buffer: the length, then
  // all of them in one check.
  QUARVEL_ALWAYS_INLINE bool Verify(const String *str) const {
    if (!str) return true;
    const uint8_t *vec = reinterpret_cast<const uint8_t *>(str);
    if (!Verify<uoffset_t>(vec)) return false;
    uoffset_t n = ReadScalar<uoffset_t>(vec);
    size_t byte_size = sizeof(uoffset_t) + static_cast<size_t>(n) + 1;
    return Check(n < QUARVEL_MAX_BUFFER_SIZE) && Verify(vec, byte_size) &&
           Check(vec[byte_size - 1] == '\0');
  }

  // The elements' count is read once: verification writes nothing.
  bool VerifyVectorOfStrings(const Vector<Offset<String>> *vec) const {
    if (!vec) return true;
    for (uoffset_t i = 0, n = vec->size(); i < n; i++) {
      if (!Verify(vec->Get(i))) return false;
    }
    return true;
  }

  template <typename T>
  QUARVEL_ALWAYS_INLINE bool VerifyVectorOfTables(const Vector<Offset<T>> *vec) {
    if (!vec) return true;
    for (uoffset_t i = 0, n = vec->size(); i < n; i++) {
      if (!VerifyTable(vec->Get(i))) return false;
    }
    return true;
  }

  // T is a generated table type with bool Verify(Verifier &) const.
  template <typename T>
  QUARVEL_ALWAYS_INLINE bool VerifyTable(const T *table) {
    return !table || table->Verify(*this);
  }

  // Counts one more table, one level deeper.
  QUARVEL_ALWAYS_INLINE bool VerifyComplexity() {
    depth_++;
    num_tables_++;
    return Check(depth_ <= max_depth_ && num_tables_ <= max_tables_);
  }

  // Closes the level that VerifyTableStart opened.
  QUARVEL_ALWAYS_INLINE bool EndTable() {
    depth_--;
    return true;
  }

  // The whole buffer from its root offset down through root table type T;
  // with an identifier, also that the buffer carries it.
  template <typename T>
  bool VerifyBuffer(const char *identifier) {
    if (identifier &&
        (!Verify(buf_, sizeof(uoffset_t) + kFileIdentifierLength) ||
         !BufferHasIdentifier(buf_, identifier)))
      return false;
    if (!Verify<uoffset_t>(buf_)) return false;
    uoffset_t root = ReadScalar<uoffset_t>(buf_);
    if (!Check(root < static_cast<size_t>(end_ - buf_))) return false;
    return VerifyTable(reinterpret_cast<const T *>(buf_ + root));
  }

  // The bytes of a nested_quarvel field hold a whole buffer of root type T.
  // It is verified with the limits that are left, so that nesting cannot
  // multiply them.
  template <typename T>
  bool VerifyNestedQuarvel(const Vector<uint8_t> *buf) {
    if (!buf) return true;
    Verifier nested(buf->Data(), buf->size(), max_depth_ - depth_,
                    max_tables_ - num_tables_);
    bool ok = nested.VerifyBuffer<T>(nullptr);
    num_tables_ += nested.num_tables_;
    return Check(ok && num_tables_ <= max_tables_);
  }

  size_t GetNumTables() const { return num_tables_; }
  size_t GetDepth() const { return depth_; }

 private:
  const uint8_t *buf_;
  const uint8_t *end_;
  uoffset_t depth_;
  uoffset_t max_depth_;
  uoffset_t num_tables_;
  uoffset_t max_tables_;
};

inline bool Table::VerifyTableStart(Verifier &verifier) const {
  if (!verifier.Verify<soffset_t>(data())) return false;
  // Far-off vtable addresses are only compared, never read.
  const uint8_t *vtable = reinterpret_cast<const uint8_t *>(
      reinterpret_cast<uintptr_t>(data()) -
      static_cast<uintptr_t>(static_cast<intptr_t>(ReadScalar<soffset_t>(data()))));
  if (!verifier.VerifyComplexity() || !verifier.Verify<voffset_t>(vtable))
    return false;
  voffset_t vsize = ReadScalar<voffset_t>(vtable);
  return verifier.Check((vsize & 1) == 0) && verifier.Verify(vtable, vsize);
}

template <typename T>
bool Table::VerifyField(const Verifier &verifier, voffset_t field) const {
  voffset_t field_offset = GetOptionalFieldOffset(field);
  return !field_offset || verifier.Verify<T>(data() + field_offset);
}

template <typename T>
bool Table::VerifyFieldRequired(const Verifier &verifier,
                                voffset_t field) const {
  voffset_t field_offset = GetOptionalFieldOffset(field);
  return verifier.Check(field_offset != 0) &&
         verifier.Verify<T>(data() + field_offset);
}

}  // namespace quarvel

#endif  // QUARVEL_H_
