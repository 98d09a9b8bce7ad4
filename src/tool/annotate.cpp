// quarvel annotate: every byte of a buffer, in offset order, from the walk
// of buffer_walk.cpp; text for people, --json for tools.

#include <algorithm>

#include "buffer_walk.h"
#include "tool.h"

namespace quarvel_tool {

namespace {

using quarvel::BufferSpan;
using quarvel::BufferWalk;
using quarvel::HexOffset;

// Caps the hex column in the text output only; the JSON output passes each span's own size as the
// limit.
const size_t kShownBytes = 16;

std::string HexBytes(const std::string &buf, const BufferSpan &s,
                     size_t limit, const char *sep) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  size_t n = std::min(s.size, limit);
  for (size_t i = 0; i < n; i++) {
    // Plain char may be signed, and a byte such as 0xF0 would then shift to a negative index into
    // kHex.
    auto c = static_cast<unsigned char>(buf[s.begin + i]);
    if (i) out += sep;
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  if (n < s.size) out += std::string(sep) + "...";
  return out;
}

// At least one space follows the text, so columns never run together; text that fills or exceeds
// the width pushes the rest of the row right.
std::string Padded(const std::string &s, size_t width) {
  return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

std::string FaultText(const quarvel::BufferFault &f) {
  return f.path + " at " + HexOffset(f.offset) + ": " + f.reason;
}

void PrintText(const std::string &name, const std::string &buf,
               const std::string &root, const BufferWalk &walk, Io *io) {
  std::string &o = io->out;
  o += name + ": " + std::to_string(buf.size()) + " bytes, root type " +
       root + "\n";
  // Starting as true when there is no fault turns off both places that print the marker.
  bool marked = !walk.fault.found;
  for (const BufferSpan &s : walk.spans) {
    // The marker goes before the first span that ends past the fault offset. With spans 0-3 and
    // 4-7 and a fault at 4, 4 < 4 fails and 4 < 8 holds, so it precedes the second. This depends
    // on the spans being in offset order.
    if (!marked && walk.fault.offset < s.begin + s.size) {
      o += Paint(*io, "1;31", ">>> fault: " + FaultText(walk.fault)) + "\n";
      marked = true;
    }
    std::string line = Padded(HexOffset(s.begin), 10) +
                       Padded(std::to_string(s.size), 6) + Padded(s.kind, 13);
    line += Padded(s.paths.empty() ? "" : s.paths[0], 32);
    line += Padded(s.type, 14);
    line += "[" + HexBytes(buf, s, kShownBytes, " ") + "]";
    if (!s.value.empty()) line += " " + s.value;
    o += line + "\n";
    // The first path is already in the row; the indent of 29 is 10 + 6 + 13, the widths of the
    // columns before the path.
    for (size_t i = 1; i < s.paths.size(); i++) {
      o += std::string(29, ' ') + "also " + s.paths[i] + "\n";
    }
  }
  // Reached when the fault lies at or beyond the end of every span, or when there are no spans.
  if (!marked) {
    o += Paint(*io, "1;31", ">>> fault: " + FaultText(walk.fault)) + "\n";
  }
  for (const auto &x : walk.overlaps) o += "overlapping, not shown: " + x + "\n";
  o += walk.fault.found ? "first fault: " + FaultText(walk.fault) + "\n"
                        : std::string("sound buffer\n");
}

void PrintJson(const std::string &name, const std::string &buf,
               const std::string &root, const BufferWalk &walk, Io *io) {
  std::string &o = io->out;
  o += "{\n  \"file\": " + JsonQuote(name) +
       ",\n  \"size\": " + std::to_string(buf.size()) +
       ",\n  \"root\": " + JsonQuote(root) + ",\n  \"spans\": [";
  for (size_t i = 0; i < walk.spans.size(); i++) {
    const BufferSpan &s = walk.spans[i];
    // The comma precedes each element except the first, so an empty or one-element list is still
    // valid JSON.
    o += i ? ",\n    {" : "\n    {";
    o += "\"offset\": " + std::to_string(s.begin) +
         ", \"size\": " + std::to_string(s.size) +
         ", \"kind\": " + JsonQuote(s.kind) + ", \"paths\": [";
    for (size_t p = 0; p < s.paths.size(); p++) {
      o += (p ? ", " : "") + JsonQuote(s.paths[p]);
    }
    o += "], \"type\": " + JsonQuote(s.type) +
         ", \"bytes\": " + JsonQuote(HexBytes(buf, s, s.size, "")) +
         ", \"value\": " + JsonQuote(s.value) + "}";
  }
  o += "\n  ],\n  \"overlaps\": [";
  for (size_t i = 0; i < walk.overlaps.size(); i++) {
    o += (i ? ", " : "") + JsonQuote(walk.overlaps[i]);
  }
  o += "],\n  \"fault\": ";
  // The key is written either way, so a reader can test for null rather than for a missing field.
  // Offsets are decimal here, unlike the hex in the text output.
  if (walk.fault.found) {
    o += "{\"path\": " + JsonQuote(walk.fault.path) +
         ", \"offset\": " + std::to_string(walk.fault.offset) +
         ", \"reason\": " + JsonQuote(walk.fault.reason) + "}";
  } else {
    o += "null";
  }
  o += "\n}\n";
}

}  // namespace

// A fault in the buffer does not stop the report: it is printed in full and only then turns the
// exit status into kFinding.
int Annotate(const std::vector<std::string> &args, Io *io) {
  Arguments a;
  int status = kOk;
  if (!SplitArguments(args, {"--json", "--size-prefixed"}, {"--root", "-I"},
                      "annotate", io, &a, &status)) {
    return status;
  }
  if (a.files.size() != 2) {
    return UsageError(io, "annotate", "expects SCHEMA.qvs and one BUFFER");
  }
  quarvel::Parser parser;
  if (!LoadRootSchema(a.files[0], a.Value("--root"), a.Values("-I"),
                      "annotate", &parser, io, &status)) {
    return status;
  }
  std::string buf;
  if (!ReadWholeFile(a.files[1], &buf)) {
    PlainError(io, "annotate", "unable to read " + a.files[1] + ": " + WhyUnreadable(a.files[1]));
    return kUsage;
  }
  quarvel::BufferWalkOptions options;
  options.size_prefixed = a.Has("--size-prefixed");
  BufferWalk walk;
  quarvel::WalkBuffer(parser, *parser.root_struct_def_,
                      reinterpret_cast<const uint8_t *>(buf.data()),
                      buf.size(), options, &walk);
  // This reference points into parser, which must therefore outlive the printing.
  const std::string &root = parser.root_struct_def_->name;
  if (a.Has("--json")) {
    PrintJson(a.files[1], buf, root, walk, io);
  } else {
    PrintText(a.files[1], buf, root, walk, io);
  }
  return walk.fault.found ? kFinding : kOk;
}

}  // namespace quarvel_tool
