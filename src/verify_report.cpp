// VerifyBufferWithReport: the boolean verifier first, and only for a buffer
// it rejects, the slower walk of buffer_walk.cpp that names the fault's path
// and offset. Tested by tests/tool_verify_test.cpp.

#include "buffer_walk.h"
#include "quarvel/idl.h"
#include "generators.h"

namespace quarvel {

std::string VerifierReport::ToString() const {
  if (ok) return "ok";
  return path + " at " + HexOffset(offset) + ": " + reason;
}

bool VerifyBufferWithReport(const Parser &parser, const uint8_t *buf,
                            size_t len, VerifierReport *report) {
  *report = VerifierReport();
  std::string error;
  if (VerifyBufferWithSchema(parser, buf, len, &error)) return true;
  BufferWalkOptions options;
  options.spans = false;
  BufferWalk walk;
  WalkBuffer(parser, *parser.root_struct_def_, buf, len, options, &walk);
  report->ok = false;
  if (walk.fault.found) {
    report->path = walk.fault.path;
    report->offset = walk.fault.offset;
    report->reason = walk.fault.reason;
  } else {
    // Not expected: the walk applies the same checks. Keep the verdict.
    report->path = parser.root_struct_def_->name;
    report->reason = error;
  }
  return false;
}

}  // namespace quarvel
