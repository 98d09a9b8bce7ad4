// quarvel verify: for each buffer "ok" or its first fault as path, byte
// offset and reason (the library's VerifierReport).

#include "buffer_walk.h"
#include "generators.h"
#include "tool.h"

namespace quarvel_tool {

namespace {

// The report of one buffer; a size prefix is walked past by the walk itself.
quarvel::VerifierReport Check(const quarvel::Parser &parser,
                              const std::string &buf, bool size_prefixed) {
  auto data = reinterpret_cast<const uint8_t *>(buf.data());
  quarvel::VerifierReport report;
  if (!size_prefixed) {
    // The bool result is dropped because Verify takes the verdict from report.ok.
    quarvel::VerifyBufferWithReport(parser, data, buf.size(), &report);
    return report;
  }
  quarvel::BufferWalkOptions options;
  options.size_prefixed = true;
  // Only the fault is copied out below, so the walk is asked for no spans.
  options.spans = false;
  quarvel::BufferWalk walk;
  // Dereferences the root type, so LoadRootSchema must have succeeded first; Verify returns early
  // when it fails.
  quarvel::WalkBuffer(parser, *parser.root_struct_def_, data, buf.size(),
                      options, &walk);
  report.ok = !walk.fault.found;
  report.path = walk.fault.path;
  report.offset = walk.fault.offset;
  report.reason = walk.fault.reason;
  return report;
}

}  // namespace

int Verify(const std::vector<std::string> &args, Io *io) {
  Arguments a;
  int status = kOk;
  if (!SplitArguments(args, {"--size-prefixed"}, {"--root", "-I"}, "verify",
                      io, &a, &status)) {
    return status;
  }
  // The first word is the schema and the rest are buffers, hence at least two.
  if (a.files.size() < 2) {
    return UsageError(io, "verify", "expects SCHEMA.qvs and a BUFFER or more");
  }
  quarvel::Parser parser;
  if (!LoadRootSchema(a.files[0], a.Value("--root"), a.Values("-I"), "verify",
                      &parser, io, &status)) {
    return status;
  }
  for (size_t i = 1; i < a.files.size(); i++) {
    const std::string &name = a.files[i];
    std::string buf;
    if (!ReadWholeFile(name, &buf)) {
      PlainError(io, "verify", "unable to read " + name + ": " + WhyUnreadable(name));
      // Overwrites an earlier kFinding, and the loop goes on so that the remaining buffers still
      // get their line.
      status = kUsage;
      continue;
    }
    quarvel::VerifierReport r = Check(parser, buf, a.Has("--size-prefixed"));
    io->out += name + ": " +
               (r.ok ? Paint(*io, "32", "ok") : Paint(*io, "1;31", r.ToString())) +
               "\n";
    // Raises the status only from kOk, so the worst outcome wins in either order: an unreadable
    // buffer and a faulty one give 2, whichever comes first.
    if (!r.ok && status == kOk) status = kFinding;
  }
  return status;
}

}  // namespace quarvel_tool
