// Testable helpers of the command-line driver (see driver.h).

#include "driver.h"

#include <sstream>

namespace quarvel {

std::string WordWrap(const std::string &in, size_t max_length,
                     const std::string &wrapped_line_prefix,
                     const std::string &wrapped_line_suffix) {
  std::istringstream in_stream(in);
  std::string wrapped, line, word;
  in_stream >> line;
  while (in_stream >> word) {
    if (line.length() + 1 + word.length() + wrapped_line_suffix.length() <
        max_length) {
      line += " " + word;
    } else {
      wrapped += line + wrapped_line_suffix + "\n";
      line = wrapped_line_prefix + word;
    }
  }
  return wrapped + line;
}

}  // namespace quarvel
