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

QUARVEL_STUB_GENERATOR(GenerateBinary)
QUARVEL_STUB_MAKE_RULE(BinaryMakeRule)
QUARVEL_STUB_GENERATOR(GenerateCPP)
QUARVEL_STUB_MAKE_RULE(CPPMakeRule)
QUARVEL_STUB_GENERATOR(GenerateGo)
QUARVEL_STUB_GENERATOR(GenerateGeneral)
QUARVEL_STUB_MAKE_RULE(GeneralMakeRule)
QUARVEL_STUB_GENERATOR(GenerateJS)
QUARVEL_STUB_MAKE_RULE(JSMakeRule)
QUARVEL_STUB_GENERATOR(GeneratePython)
QUARVEL_STUB_GENERATOR(GeneratePhp)
QUARVEL_STUB_GENERATOR(GenerateCppCORVO)
QUARVEL_STUB_GENERATOR(GenerateGoCORVO)

}  // namespace quarvel
