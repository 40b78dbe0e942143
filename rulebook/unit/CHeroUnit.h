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

    // The race part, then the hero part: traits, banner, skills, glory points.
    bool InitInstance(CMsg& msg) override;                      // 3
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    // The race part, then the glory points of the hero's rank row.
    bool InitPrototype(CMsg& msg) override;  // 16
    bool HandleMessage(CMsg* msg) override;  // 33
    // Dead heroes lie as their corpse model.
    void DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                           uint8_t& graphicSubtype) override;  // 48
    using CRaceUnit::DecideGraphicType;
    // The client player's hero shouts its fall and the user interface hears of it.
    void KillSelf() override;  // 51
    // "HERO UNIT CONSTANTS" and the trait cost table built from them.
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CRaceUnit::ReadConstantsFromFile;
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override;  // 75
    // The skill count: the leading slots that hold a skill.
    void OnAttributesChanged() override;  // 85
    // Traits take 10 to 250, skill indexes the skill system's, skill levels 1 to 4.
    void SetCharAttribute(int32_t place, uint8_t value) override;  // 88
    bool AdminIsShortAttributeReadOnly(int32_t index) override;    // 96
    bool AdminIsCharAttributeReadOnly(int32_t index) override;     // 97
    // A trait (32 to 38) moves what it drives.
    // Traits through the race unit's trait add; byte 0 kept within 0..255.
    void AddToCharAttributeChecked(int32_t place, int32_t amount) override;  // 100
    // Maximum sun power and glory points saturated besides the race unit's shorts.
    void AddToShortAttribute(uint8_t place, int32_t amount) override;  // 101
    bool IsHeroUnit() override { return true; }                        // 126
    bool CanAdvanceRank() override;                                    // 149
    // Glory points and maximum life of the next rank; the prototype stays.
    void AdvanceRank() override;  // 150
    // A hero buys any piece its race may wear.
    bool IsSameBaseEquipment(int32_t, int32_t) override { return CanWearEquipment(); }  // 151

    virtual bool CanLearnSkill(uint8_t skill);                                  // 157
    virtual bool CanSpendGloryPoints(const TGloryRequest& request);             // 158
    virtual int32_t GetBaseRacialTraitCost() { return s_BaseRacialTraitCost; }  // 159
    virtual float GetTraitGain(int32_t points, int32_t trait);                  // 160
    // Message 214; true without sending for an empty request, false for one that cannot
    // be paid.
    virtual bool SendSpendGloryPointsMsg(const TGloryRequest& request);  // 161
    // Message 223 when the banner changes; true.
    virtual bool SendChangeBannerIndexMsg(uint8_t index);  // 162
    // A request that only learns `skill`; false when the glory points do not pay for it.
    virtual bool SendLearnSkillMsg(uint8_t skill);  // 163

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

protected:
    static constexpr size_t c_HeroInstanceOffset = c_RaceInstanceOffset + c_RaceInstanceSize;
    static constexpr size_t c_HeroInstanceSize = 26;
    size_t GetUnitPrototypeSpare() const override { return c_RacePrototypeSize + 1; }
    size_t GetUnitInstanceSpare() const override { return 2; }

private:
    // 214 (16-bit trait points) and 215 (8-bit); malformed bodies are dropped.
    bool HandleSpendGlory(CMsg& msg, bool wide);
    void CopyHeroFields(CHeroUnit& other);
    int32_t SkillLevelSum();
};
