// The binary generator behind -b: writes the buffer that the JSON data
// parser (or --schema) left in the builder. Exports GenerateBinary and
// BinaryOutputName. Tested by tests/json_data_test.cpp.

#include <cerrno>
#include <cstring>

#include "quarvel/idl.h"
#include "quarvel/util.h"
#include "generators.h"

namespace quarvel {

std::string BinaryOutputName(const Parser &parser,
                             const std::string &file_name) {
  if (!parser.builder_.GetSize()) return "";  // no data in this file
  auto ext = parser.file_extension_.length() ? parser.file_extension_ : "bin";
  return file_name + "." + ext;
}

bool GenerateBinary(const Parser &parser, const std::string &path,
                    const std::string &file_name, std::string *error) {
  if (!parser.builder_.GetSize()) return true;  // no data in this file
  // A build stopped at a size limit holds no buffer; the parse reports it.
  if (parser.builder_.HasError()) return false;
  const std::string name = path + BinaryOutputName(parser, file_name);
  errno = 0;
  if (SaveFile(name.c_str(),
               reinterpret_cast<char *>(parser.builder_.GetBufferPointer()),
               parser.builder_.GetSize(), true)) {
    return true;
  }
  *error = "cannot write " + name + ": " + strerror(errno ? errno : EIO);
  return false;
}

}  // namespace quarvel
