// Parser steps whose subsystems are not built yet; each fails with a clear
// message. Whoever builds one removes its function here in the same change.

#include "quarvel/idl.h"

namespace quarvel {

CheckedError Parser::ParseOrvidDecl() {
  return Error("Orvid schemas are not supported yet");
}

CheckedError Parser::ParseOrvidOption() {
  return Error("Orvid schemas are not supported yet");
}

void Parser::Serialize() { builder_.Clear(); }

}  // namespace quarvel
