// The canonical layout of schema text, behind `quarvel fmt`: every token in
// its order with canonical spacing, one member per line indented by two
// spaces a level, runs of blank lines kept as one, and every comment between
// the same two tokens as before (a line comment still ends its line).

#ifndef QUARVEL_TOOL_FORMAT_H_
#define QUARVEL_TOOL_FORMAT_H_

#include <string>

namespace quarvel_tool {

// Formats zero-terminated schema text. False when it does not tokenize,
// with the tokenizer's error in *error.
bool FormatSchemaText(const std::string &text, std::string *out,
                      std::string *error);

}  // namespace quarvel_tool

#endif  // QUARVEL_TOOL_FORMAT_H_
