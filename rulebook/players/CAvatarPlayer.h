#pragma once
#include <cstdint>
#include "rulebook/players/CContentPlayer.h"
#include "rulebook/RulebookExport.h"

class CMsg;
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
    // The server's power orders (278, 279) and area effects (281); the rest to the player.
    bool HandleMessage(CMsg* msg) override;                                        // 33
    // The player's tick with the power cooldown counted down first (the flux regeneration
    // comes with the avatar's element layers).
    bool ProcessTick() override;                                                   // 34

    // Flux is short attribute 2, the power cooldown char attribute 0.
    int16_t GetFlux() { return GetShortAttribute(c_FluxAttribute); }
    void SetFlux(int16_t flux) { SetShortAttributeUnchecked(c_FluxAttribute, flux); }
    uint8_t GetPowerCooldown() { return GetCharAttribute(c_PowerCooldownAttribute); }
    void SetPowerCooldown(uint8_t ticks) { SetCharAttributeUnchecked(c_PowerCooldownAttribute, ticks); }
    // False (nothing taken) when the flux is below `amount`.
    bool SpendFlux(int16_t amount);

    static constexpr int32_t c_FluxAttribute = 2;
    static constexpr int32_t c_PowerCooldownAttribute = 0;

    static CSkillSystem* map_SkillSystem;  // not owned
};
