#pragma once
#include <cstdint>
#include "rulebook/players/CContentPlayer.h"
#include "rulebook/RulebookExport.h"

class CSkillSystem;

// Type 30: a user's avatar, the player a client most often plays.
class RULEBOOK_API CAvatarPlayer : public CContentPlayer
{
public:
    static constexpr uint8_t c_ElementType = 30;

    CAvatarPlayer(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CAvatarPlayer(TElementSnapshot& kept);
    ~CAvatarPlayer() override;

    // Role 0 only: shows the "NewAvatar" text over the avatar and tells the interface.
    void ShoutNewAvatar();

    static CSkillSystem* map_SkillSystem;  // not owned
};
