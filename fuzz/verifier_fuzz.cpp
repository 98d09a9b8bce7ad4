// libFuzzer target: verifies arbitrary bytes as a Monster buffer (a table
// with every field kind, tests/runtime_test_types.h) and, when they pass,
// reads every field of every table reachable from the root. Any read
// outside the input after a passing verification is a verifier fault, which
// AddressSanitizer reports. Struct fields are read through the Struct view,
// since verified buffers need not be aligned.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "../tests/runtime_test_types.h"

namespace {

typedef quarvel::uoffset_t uoffset_t;

uint64_t ReadVec(const rtt::Vec *v) {
  const quarvel::Struct *s = reinterpret_cast<const quarvel::Struct *>(v);
  return static_cast<uint64_t>(s->GetField<int16_t>(0)) +
         static_cast<uint64_t>(s->GetField<int32_t>(4)) +
         static_cast<uint64_t>(s->GetField<double>(8) != 0);
}

uint64_t ReadString(const quarvel::String *s) {
  if (!s) return 0;
  // The terminator is read too: the verifier promised it is there.
  return s->size() + static_cast<uint64_t>(strlen(s->c_str())) +
         static_cast<uint8_t>(s->c_str()[s->size()]);
}

uint64_t Walk(const rtt::Monster *m, int depth);

uint64_t WalkVectors(const rtt::Monster *m, int depth) {
  uint64_t sum = 0;
  if (auto inv = m->inventory())
    for (uint8_t x : *inv) sum += x;
  if (auto friends = m->friends())
    for (const rtt::Monster *f : *friends) sum += Walk(f, depth + 1);
  if (auto tags = m->tags())
    for (uoffset_t i = 0; i < tags->size(); i++) sum += ReadString(tags->Get(i));
  if (auto path = m->path())
    for (const rtt::Vec *v : *path) sum += ReadVec(v);
  return sum;
}

uint64_t Walk(const rtt::Monster *m, int depth) {
  if (!m || depth > 64) return 0;
  uint64_t sum = static_cast<uint64_t>(m->hp()) + ReadString(m->name()) +
                 static_cast<uint64_t>(m->mana() > 0) +
                 static_cast<uint64_t>(m->id()) + m->flag();
  if (m->pos()) sum += ReadVec(m->pos());
  sum += WalkVectors(m, depth);
  if (m->test_type() == rtt::Any_Monster)
    sum += Walk(reinterpret_cast<const rtt::Monster *>(m->test()), depth + 1);
  return sum + Walk(m->enemy(), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An exactly sized copy, so any overread is caught.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  if (size) memcpy(copy.get(), data, size);
  quarvel::Verifier verifier(copy.get(), size, 64, 1000);
  if (!verifier.VerifyBuffer<rtt::Monster>(nullptr)) return 0;
  volatile uint64_t sink = Walk(rtt::GetMonster(copy.get()), 0);
  (void)sink;
  return 0;
}
