// One of the Corvo library headers that generated service code includes;
// the tests' in-process stand-in declares everything in one header.
#include "in_process.h"
