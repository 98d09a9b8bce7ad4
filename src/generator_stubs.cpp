// Entry functions of output kinds that are not built yet. Each fails through
// the driver's normal "Unable to generate" path. Whoever builds a kind
// removes its lines here in the same change.

#include "quarvel/idl.h"

namespace quarvel {

#define QUARVEL_STUB_GENERATOR(name)                                   \
  bool name(const Parser &, const std::string &, const std::string &) { \
    return false;                                                      \
  }
#define QUARVEL_STUB_MAKE_RULE(name)                                          \
  std::string name(const Parser &, const std::string &, const std::string &) { \
    return "";                                                                \
  }


}  // namespace quarvel
