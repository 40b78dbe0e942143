#pragma once
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"

class CCoreGlobals;
class CPlayerElement;

// The client's own player element once the login has told its id: made in an element chunk
// when the element-ID table does not know it (given back when the element cannot be made),
// under the World root with itself as its subtree's controller, controller of the main
// spatial hash and the core object's client player (member 25). Null, logged, when the
// engine's services are missing or no chunk is free. Before the distributor runs.
BEDROCK_API CPlayerElement* MakeClientPlayer(CCoreGlobals& core, const TUniqueID& id);
