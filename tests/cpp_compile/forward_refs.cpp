// Built and run by CppGenCompile.ForwardReferencesBuildAndRead: a buffer of
// tests/schemas/forward_refs.qvs, whose types are named before they are
// declared, read back through every such reference.
#include <cstdio>

#include "forward_refs_generated.h"

using namespace shop::orders;

// Prints ok and returns 0 when all values match; otherwise it prints what went wrong and returns
// 1.
int main() {
  // A nested buffer is a complete buffer with its own root, so it needs its own builder and must
  // be finished before its bytes are copied into raw.
  quarvel::QuarvelBuilder inner;
  inner.Finish(CreateOrder(inner, 7));
  quarvel::QuarvelBuilder qvb;
  const Place at(1, 2), where(3, 4);
  auto order = CreateOrder(qvb, 1, &at);
  auto invoice = shop::billing::CreateInvoice(qvb, 2.5);
  std::vector<quarvel::Offset<Order>> all = {order};
  std::vector<uint8_t> raw(inner.GetBufferPointer(),
                           inner.GetBufferPointer() + inner.GetSize());
  // The same order offset is passed twice, so first and again lead to one table and the check
  // below can compare pointers.
  qvb.Finish(CreateEnvelopeDirect(qvb, Payload_billing_Invoice, invoice.Union(),
                                  order, order, &all, &where, &raw));
  quarvel::Verifier verifier(qvb.GetBufferPointer(), qvb.GetSize());
  if (!VerifyEnvelopeBuffer(verifier)) return puts("does not verify"), 1;
  const Envelope *e = GetEnvelope(qvb.GetBufferPointer());
  const auto *paid =
      static_cast<const shop::billing::Invoice *>(e->payload());
  // The type tag is tested first, so paid is dereferenced only when the payload is an Invoice. The
  // invoice_bytes field was not given, hence its null nested root.
  const bool ok = e->payload_type() == Payload_billing_Invoice &&
                  paid->total() == 2.5 && e->first()->id() == 1 &&
                  e->again() == e->first() && e->all()->Get(0)->place()->y() == 2 &&
                  e->where()->x() == 3 && e->raw_nested_root()->id() == 7 &&
                  !e->invoice_bytes_nested_root();
  puts(ok ? "ok" : "wrong values");
  return ok ? 0 : 1;
}
