#include "bedrock/core/CCoreGlobals.h"

// This library's own core object pointer (the engine library keeps another); the front
// end's globals object sets it when the host starts the library.
CCoreGlobals* CoreGlobals = nullptr;
