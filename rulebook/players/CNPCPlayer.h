#pragma once
#include <cstdint>
#include "rulebook/players/CContentPlayer.h"
#include "rulebook/RulebookExport.h"

// Type 27: the base of the city and county players (factory only; no default element).
class RULEBOOK_API CNPCPlayer : public CContentPlayer
{
public:
    static constexpr uint8_t c_ElementType = 27;

    CNPCPlayer(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CNPCPlayer(TElementSnapshot& kept);
    ~CNPCPlayer() override;

    CMsg* BuildCreatePrototypeMsg() override;  // 6
    CMsg* BuildAdditionalDataMsg() override;   // 7
    CMsg* BuildCreateInstanceMsg() override;   // 8
    CMsg* BuildUpdateInstanceMsg() override;   // 9
};
