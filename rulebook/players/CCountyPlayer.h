#pragma once
#include <cstdint>
#include "rulebook/players/CNPCPlayer.h"
#include "rulebook/RulebookExport.h"

// Type 28: the player that owns a county of the world map.
class RULEBOOK_API CCountyPlayer : public CNPCPlayer
{
public:
    static constexpr uint8_t c_ElementType = 28;

    CCountyPlayer(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CCountyPlayer(TElementSnapshot& kept);
    ~CCountyPlayer() override;
};
