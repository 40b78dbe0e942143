#pragma once
#include <cstdint>
#include "rulebook/players/CContentPlayer.h"
#include "rulebook/RulebookExport.h"

// Type 23: the player that owns a group of monsters.
class RULEBOOK_API CMonsterPlayer : public CContentPlayer
{
public:
    static constexpr uint8_t c_ElementType = 23;

    CMonsterPlayer(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CMonsterPlayer(TElementSnapshot& kept);
    ~CMonsterPlayer() override;
};
