// Arbitrary bytes through the `quarvel` subcommands that read files, served
// from memory: the input is split at its first "\n%%\n" into an old and a
// new text. breaking compares the two as schemas; jsonschema and fmt read
// the old one; verify and annotate read the whole input as a buffer of the
// fuzz schema (json_fuzz_schema.h). Every command must end with a status
// of 0, 1 or 2, and a 2 must come with a message.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "json_fuzz_schema.h"
#include "tool/tool.h"

namespace {

std::string g_old, g_new, g_buf;

bool FileExistsHook(const char *name) {
  const std::string n = name;
  return n == "old.qvs" || n == "new.qvs" || n == "fuzz.qvs" || n == "buf.bin";
}

bool LoadFileHook(const char *name, bool, std::string *buf) {
  const std::string n = name;
  if (n == "old.qvs") *buf = g_old;
  else if (n == "new.qvs") *buf = g_new;
  else if (n == "fuzz.qvs") *buf = quarvel_fuzz::JsonFuzzSchema();
  else if (n == "buf.bin") *buf = g_buf;
  else return false;
  return true;
}

void Run(const std::vector<std::string> &args) {
  quarvel_tool::Io io;
  int status = quarvel_tool::RunTool(args, &io);
  if (status < 0 || status > 2 || (status == 2 && io.err.empty())) {
    fprintf(stderr, "%s: status %d without a message\n", args[0].c_str(),
            status);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool hooked = false;
  if (!hooked) {
    quarvel::SetFileExistsFunction(FileExistsHook);
    quarvel::SetLoadFileFunction(LoadFileHook);
    hooked = true;
  }
  g_buf.assign(reinterpret_cast<const char *>(data), size);
  size_t cut = g_buf.find("\n%%\n");
  g_old = g_buf.substr(0, cut);
  g_new = cut == std::string::npos ? g_old : g_buf.substr(cut + 4);
  Run({"breaking", "--json", "--classes", "binary,json,source", "old.qvs",
       "new.qvs"});
  Run({"breaking", "old.qvs", "new.qvs"});
  Run({"jsonschema", "old.qvs"});
  Run({"fmt", "--check", "old.qvs"});
  Run({"verify", "fuzz.qvs", "buf.bin"});
  Run({"verify", "--size-prefixed", "fuzz.qvs", "buf.bin"});
  Run({"annotate", "--json", "fuzz.qvs", "buf.bin"});
  return 0;
}
