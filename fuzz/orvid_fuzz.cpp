// libFuzzer target: arbitrary bytes as an Orvid schema. The first byte picks
// the namespace escaping; imports are served from memory. A schema that
// parses must print as .qvs text that the native parser reads back, so the
// importer cannot report success for something it cannot express.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quarvel/idl.h"
#include "generators.h"

namespace {

const char kImported[] =
    "package imp;\n"
    "enum Kind { A = 0; B = 1; }\n"
    "message Thing { optional Kind k = 1; repeated string s = 2; }\n";

bool FileExistsHook(const char *name) {
  return std::string(name) == "a.orvid" || std::string(name) == "b.orvid";
}

bool LoadFileHook(const char *name, bool, std::string *buf) {
  if (std::string(name) == "a.orvid") {
    *buf = kImported;
  } else {
    *buf = "import \"a.orvid\";\nmessage B { imp.Thing t = 1; }\n";
  }
  return true;
}

void CheckReparses(const std::string &qvs) {
  quarvel::Parser native;
  if (native.Parse(qvs.c_str(), nullptr, nullptr)) return;
  fprintf(stderr, "printed schema does not parse: %s\n%s\n",
          native.error_.c_str(), qvs.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool hooked = false;
  if (!hooked) {
    quarvel::SetFileExistsFunction(FileExistsHook);
    quarvel::SetLoadFileFunction(LoadFileHook);
    hooked = true;
  }
  quarvel::IDLOptions opts;
  opts.orvid_mode = true;
  if (size) {
    opts.escape_orvid_ids = data[0] & 1;
    data++;
    size--;
  }
  const std::string text(reinterpret_cast<const char *>(data), size);
  quarvel::Parser parser(opts);
  const char *paths[] = {"", nullptr};
  if (parser.Parse(text.c_str(), paths, nullptr)) {
    CheckReparses(quarvel::GenerateQVS(parser, "fuzz"));
  }
  return 0;
}
