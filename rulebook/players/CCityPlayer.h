#pragma once
#include <cstdint>
#include "rulebook/players/CNPCPlayer.h"
#include "rulebook/RulebookExport.h"

// Type 29: the player of one city.
class RULEBOOK_API CCityPlayer : public CNPCPlayer
{
public:
    static constexpr uint8_t c_ElementType = 29;

    CCityPlayer(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CCityPlayer(TElementSnapshot& kept);
    ~CCityPlayer() override;
};
