#pragma once
#include <cstdint>
#include <string>
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/RulebookExport.h"

// Type 35: a race unit that leads, spends glory points and carries a banner. It advances in
// rank without changing prototype.
class RULEBOOK_API CHeroUnit : public CRaceUnit
{
public:
    static constexpr uint8_t c_ElementType = 35;
    static constexpr int32_t c_GloryAttribute = 8;
    static constexpr int32_t c_BannerAttribute = 52;
    static constexpr int32_t c_MaxSkillLevel = 4;
    static constexpr int32_t c_MaxNameLength = 23;
    static constexpr uint16_t c_SpendGloryMsg = 214;
    static constexpr uint16_t c_SpendGloryBSActionMsg = 215;
    static constexpr uint16_t c_ChangeBannerMsg = 223;
    static constexpr uint16_t c_ChangeBannerBSActionMsg = 224;

    // What the management panel asks for: trait points, a skill (0 none), a new name.
    struct TGloryRequest
    {
        int32_t m_TraitPoints[NUM_OF_RACES] = {};
        uint8_t m_Skill = 0;
        std::u16string m_Name;
    };

    CHeroUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CHeroUnit(TElementSnapshot& kept);
    ~CHeroUnit() override;

    bool HandleMessage(CMsg* msg) override;                                        // 33
    // "HERO UNIT CONSTANTS" and the trait cost table built from them.
    bool ReadConstantsFromFile(const char* fileName) override;                     // 60
    using CRaceUnit::ReadConstantsFromFile;
    // The client player's hero shouts its fall and the user interface hears of it.
    void KillSelf() override;                                                      // 51
    bool IsHeroUnit() override { return true; }                                    // 126
    bool CanAdvanceRank() override;                                                // 149
    // Glory points and maximum life of the next rank; the prototype stays.
    void AdvanceRank() override;                                                   // 150

    virtual bool CanLearnSkill(uint8_t skill);                                     // 157
    virtual bool CanSpendGloryPoints(const TGloryRequest& request);                // 158
    virtual int32_t GetBaseRacialTraitCost() { return s_BaseRacialTraitCost; }     // 159
    virtual float GetTraitGain(int32_t points, int32_t trait);                     // 160
    // Message 223 when the banner changes; true.
    virtual bool SendChangeBannerIndexMsg(uint8_t index);                          // 162

    // False (nothing changed) when the request cannot be paid or the skill not learned.
    bool SpendGloryPoints(const TGloryRequest& request);
    bool LearnSkill(uint8_t skill);
    int32_t GetGloryPoints() { return GetShortAttributeLong(c_GloryAttribute); }
    void SetGloryPoints(int32_t points);
    uint8_t GetBanner() { return GetCharAttribute(c_BannerAttribute); }
    // The glory cost of a skill the skill system defines; -1 for one it does not.
    static int32_t SkillCost(uint8_t skill);

    static int32_t s_MaxHeroUnitRank;
    static int32_t s_BaseRacialTraitCost;
    static float s_HeroDeathPenalty;
    static float s_TraitCostTable[NUM_OF_RACES][NUM_OF_RACES];
    static void BuildTraitCostTable();

private:
    bool HandleSpendGloryAction(CMsg& msg);
    int32_t SkillLevelSum();
};
