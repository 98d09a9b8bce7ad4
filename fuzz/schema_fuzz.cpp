// libFuzzer target: arbitrary bytes as schema text for Parser::Parse. The
// first byte picks parser options; includes are served from memory, so the
// target never touches the disk.

#include <cstddef>
#include <cstdint>
#include <string>

#include "quarvel/idl.h"

namespace {

const char kIncluded[] =
    "namespace inc;\n"
    "enum Color : ubyte (bit_flags) { Red, Green }\n"
    "table Thing { c: Color = Red; }\n";

bool FileExistsHook(const char *name) {
  return std::string(name) == "a.qvs" || std::string(name) == "b.qvs";
}

bool LoadFileHook(const char *name, bool, std::string *buf) {
  if (std::string(name) == "a.qvs") {
    *buf = kIncluded;
  } else {
    *buf = "include \"a.qvs\";\ninclude \"b.qvs\";\ntable B { t: inc.Thing; }";
  }
  return true;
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
  if (size) {
    opts.allow_non_utf8 = data[0] & 1;
    opts.union_value_namespacing = data[0] & 2;
    opts.gen_all = data[0] & 4;
    data++;
    size--;
  }
  const std::string text(reinterpret_cast<const char *>(data), size);
  quarvel::Parser parser(opts);
  const char *paths[] = {"", nullptr};
  parser.Parse(text.c_str(), paths, nullptr);
  return 0;
}
