// Parser steps whose subsystems are not built yet; each fails with a clear
// message. Whoever builds one removes its function here in the same change.

#include "quarvel/idl.h"

namespace quarvel {

}  // namespace quarvel
