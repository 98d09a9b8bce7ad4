// The Corvo message type for Quarvel buffers, as the generated service code
// names it (quarvel::BufferRef<T>). Part of the tests' in-process stand-in
// for the Corvo library, not of the installed runtime.

#ifndef QUARVEL_TESTS_CORVO_QUARVEL_CORVO_H_
#define QUARVEL_TESTS_CORVO_QUARVEL_CORVO_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quarvel/quarvel.h"

namespace quarvel {

// One finished buffer whose root table is a T. The message owns a copy of
// the bytes, so it outlives the builder or the call that produced it.
template <class T>
class BufferRef {
 public:
  BufferRef() {}
  BufferRef(const uint8_t *data, size_t size) : bytes_(data, data + size) {}
  explicit BufferRef(const QuarvelBuilder &builder)
      : BufferRef(builder.GetBufferPointer(), builder.GetSize()) {}

  const uint8_t *data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }

  // Whether the bytes hold a sound buffer of T; read nothing before it.
  bool Verify() const {
    if (bytes_.empty()) return false;
    Verifier verifier(bytes_.data(), bytes_.size());
    return verifier.VerifyBuffer<T>(nullptr);
  }
  const T *GetRoot() const { return quarvel::GetRoot<T>(bytes_.data()); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace quarvel

#endif  // QUARVEL_TESTS_CORVO_QUARVEL_CORVO_H_
