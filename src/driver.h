// Pieces of the quarvelc command-line driver that are worth testing on their
// own; the driver itself (argument scan and run loop) is src/quarvelc.cpp.

#ifndef QUARVEL_SRC_DRIVER_H_
#define QUARVEL_SRC_DRIVER_H_

#include <cstddef>
#include <string>

namespace quarvel {

// Re-flows the words of `in` (split at white space) into lines shorter than
// max_length including wrapped_line_suffix, which ends every broken line;
// continuation lines start with wrapped_line_prefix. Used for make rules.
std::string WordWrap(const std::string &in, size_t max_length,
                     const std::string &wrapped_line_prefix,
                     const std::string &wrapped_line_suffix);

}  // namespace quarvel

#endif  // QUARVEL_SRC_DRIVER_H_
