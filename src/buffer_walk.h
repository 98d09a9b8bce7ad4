// A walk over an untrusted buffer through its schema that accounts for every
// byte and finds the first fault, in the order and by the rules of
// VerifyBufferWithSchema. Behind `quarvel annotate`, `quarvel verify` and the
// verification report of the library (VerifierReport).

#ifndef QUARVEL_BUFFER_WALK_H_
#define QUARVEL_BUFFER_WALK_H_

#include <string>
#include <vector>

#include "quarvel/idl.h"
#include "generators.h"

namespace quarvel {

// One run of bytes and what it holds.
struct BufferSpan {
  size_t begin = 0;
  size_t size = 0;
  // "root offset", "size prefix", "identifier", "vtable", "table", "field",
  // "offset", "string", "vector", "element", "padding", "unknown" (bytes
  // inside a table that no known field covers) or "unreferenced".
  std::string kind;
  std::vector<std::string> paths;  // every path that reaches it, first first
  std::string type;                // schema type, where one applies
  std::string value;               // as -t prints it, or a description
};

// The first fault: where the walk was, at which byte, and why.
struct BufferFault {
  bool found = false;
  std::string path;
  size_t offset = 0;
  std::string reason;
};

struct BufferWalk {
  // In offset order; together they cover the buffer exactly once. Empty
  // unless spans were asked for.
  std::vector<BufferSpan> spans;
  BufferFault fault;
  // Objects that lie across others (possible in accepted buffers, never in
  // built ones): "PATH at 0xOFFSET", shown but not claimed.
  std::vector<std::string> overlaps;
};

struct BufferWalkOptions {
  bool size_prefixed = false;  // a 32-bit length precedes the root offset
  bool spans = true;           // false: only look for the fault
};

// Walks buf (len bytes) as a buffer of root type `root` of parser's schema.
// Reads nothing outside [buf, buf + len), whatever the bytes hold.
void WalkBuffer(const Parser &parser, const StructDef &root,
                const uint8_t *buf, size_t len,
                const BufferWalkOptions &options, BufferWalk *out);

// "0x1f4"
std::string HexOffset(size_t offset);

}  // namespace quarvel

#endif  // QUARVEL_BUFFER_WALK_H_
