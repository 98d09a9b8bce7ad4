// The binary generator behind -b: writes the buffer that the JSON data
// parser (or --schema) left in the builder. Exports GenerateBinary and
// BinaryMakeRule. Tested by tests/json_data_test.cpp.

#include "quarvel/idl.h"
#include "quarvel/util.h"

namespace quarvel {

static std::string BinaryFileName(const Parser &parser, const std::string &path,
                                  const std::string &file_name) {
  auto ext = parser.file_extension_.length() ? parser.file_extension_ : "bin";
  return path + file_name + "." + ext;
}

bool GenerateBinary(const Parser &parser, const std::string &path,
                    const std::string &file_name) {
  if (!parser.builder_.GetSize()) return true;  // no data in this file
  // A build stopped at a size limit holds no buffer; the parse reports it.
  if (parser.builder_.HasError()) return false;
  return SaveFile(BinaryFileName(parser, path, file_name).c_str(),
                  reinterpret_cast<char *>(parser.builder_.GetBufferPointer()),
                  parser.builder_.GetSize(), true);
}

std::string BinaryMakeRule(const Parser &parser, const std::string &path,
                           const std::string &file_name) {
  if (!parser.builder_.GetSize()) return "";
  std::string filebase = StripPath(StripExtension(file_name));
  std::string make_rule =
      BinaryFileName(parser, path, filebase) + ": " + file_name;
  // A binary schema (--schema) may come from a schema without a root type.
  auto included_files = parser.GetIncludedFilesRecursive(
      parser.root_struct_def_ ? parser.root_struct_def_->file : file_name);
  for (auto it = included_files.begin(); it != included_files.end(); ++it) {
    make_rule += " " + *it;
  }
  return make_rule;
}

}  // namespace quarvel
