#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/players/CPlayerElement.h"

// Type 3: a player element with its own prototype; otherwise the player's behaviour. Its
// element messages carry one byte more than the player's. Threads and locks as the player's.
class BEDROCK_API CIDPlayer : public CPlayerElement
{
public:
    static constexpr uint8_t c_ElementType = 3;

    CIDPlayer(TUniqueID id, bool aiMirror);
    explicit CIDPlayer(TElementSnapshot& kept);
    ~CIDPlayer() override;

    CMsg* BuildCreatePrototypeMsg() override;  // 6
    CMsg* BuildAdditionalDataMsg() override;   // 7
    CMsg* BuildCreateInstanceMsg() override;   // 8
    CMsg* BuildUpdateInstanceMsg() override;   // 9
};
