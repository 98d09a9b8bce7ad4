// Where a schema declares its names: the place (line and column) of every
// table, struct, enum, union, field, enum value, root_type and
// file_identifier, found from the schema's tokens. The model keeps only
// files, so commands that point into a schema (breaking) look places up
// here.

#ifndef QUARVEL_TOOL_OUTLINE_H_
#define QUARVEL_TOOL_OUTLINE_H_

#include <map>
#include <string>

namespace quarvel_tool {

struct Place {
  std::string file;  // empty: not known
  int line = 0;
  int column = 0;
  std::string ToString() const;  // "FILE:LINE:COLUMN", or "-"
};

// Keys: "type:NS.Name", "field:NS.Name.field", "value:NS.Enum.Value",
// "root_type", "file_identifier".
class Outline {
 public:
  // Reads the places of file (its text); false when it does not tokenize.
  bool Read(const std::string &file, const std::string &text);
  Place Find(const std::string &key) const;

 private:
  std::map<std::string, Place> places_;
};

}  // namespace quarvel_tool

#endif  // QUARVEL_TOOL_OUTLINE_H_
