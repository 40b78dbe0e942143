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
    static constexpr int32_t c_RaceAffiliationAttribute = 2;
    static constexpr int32_t c_KarmaAttribute = 3;       // 32 bits over shorts 3 and 4
    static constexpr int32_t c_FirstLevelAttribute = 6;

    // The class constants and the level table.
    bool ReadConstantsFromFile(const char* fileName) override;                    // 60
    using CContentPlayer::ReadConstantsFromFile;
    virtual bool IsKarmaProtected();                                               // 133
    int32_t GetKarma() { return GetShortAttributeLong(c_KarmaAttribute); }
    uint8_t GetRaceAffiliation() { return GetCharAttribute(c_RaceAffiliationAttribute); }
    // Kinds 0-4 are the level bytes; kind 5 the karma level (the highest row the karma reaches).
    int32_t GetLevel(int32_t kind);
    // The level bytes from the karma.
    void UpdateLevels();
    int32_t GetMaxFlux() { return GetLevel(1) + s_MinFlux; }
    int32_t GetUnitSlots() { return GetLevel(2) + s_MinUnits; }
    int32_t GetMaxHeroes() { return s_HeroPerUnitRatio != 0 ? GetUnitSlots() / s_HeroPerUnitRatio : 0; }
    // Living heroes of the sub-tree below the maximum.
    bool CanHaveMoreHeroes();
    void AddFlux(int32_t amount, bool ignoreCap);
    // Clamped to 0..MaxKarma; losing the protection tells the interface; then the levels.
    void AddKarma(int32_t amount);

    struct TLevelRow
    {
        int32_t m_Threshold = 0;
        int32_t m_UnitLevel = 0;
        int32_t m_FluxLevel = 0;
    };
    static constexpr int32_t c_NumLevels = 150;
    static TLevelRow s_Levels[c_NumLevels + 1];   // rows 1..150
    static int32_t s_KarmaProtectionLevel;
    static int32_t s_UnitSlotsOfCity;
    static int32_t s_MinUnits;
    static int32_t s_MinFlux;
    static int32_t s_MaxUnits;
    static int32_t s_MaxFlux;
    static int32_t s_MaxMFU;
    static int32_t s_HeroPerUnitRatio;
    static int32_t s_TicksBetweenFluxReg;
    static int32_t s_TicksBetweenUpdateHistory;
    static int32_t s_TicksBetweenOfflineUpdateHistory;
    static int32_t s_MaxKarma;

    static CSkillSystem* map_SkillSystem;  // not owned
};
