#pragma once
#include <cstdint>
#include <list>
#include <string>
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/RulebookExport.h"

class CPlayerElement;

// Type 68: a mineral deposit that a player claims with the mining skill and works with
// traders. Traders inside sit in it; every gather interval each trader near receives a load
// of the resource or the commodity. The server lowers the score (312); at the threshold the
// deposit falls back to its county, and once its maximum is spent as well it collapses.
// Bytes 21-27: level, commodity, resource, resource percent, miners, owner's miners, build
// power; shorts 6-8: maximum score, current score, gather time.
class RULEBOOK_API CMineralElement : public CPlaceElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CMineralElement, CPlaceElement, eclMineral)
    static constexpr uint8_t c_ElementType = 68;
    static constexpr uint16_t c_ScoreTakenMsg = 312;
    static constexpr int32_t c_LayerBytes = 13;
    static constexpr int32_t c_StartState = 17;

    CMineralElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CMineralElement(TElementSnapshot& kept);
    ~CMineralElement() override;

    bool InitInstance(CMsg& msg) override;                      // 3
    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildAdditionalDataMsg() override;                    // 7
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    bool HandleMessage(CMsg* msg) override;                     // 33
    // The place's tick; after the state step, a working mineral gathers on its interval.
    bool ProcessTick() override;  // 34
    void DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                           uint8_t& graphicSubtype) override;  // 48
    using CPlaceElement::DecideGraphicType;
    void KillSelf() override;                          // 51
    bool ReadFromFile(const char* fileName) override;  // 56
    using CPlaceElement::ReadFromFile;
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CPlaceElement::ReadConstantsFromFile;
    std::string GetClientExtraInfo(uint8_t number) override;   // 64
    bool RegisterMMIResources(const char* fileName) override;  // 66
    using CPlaceElement::RegisterMMIResources;
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override;  // 75
    // Kept (and recreated) while its maximum score is above the threshold.
    bool CollectElement() override;                                            // 83
    int32_t ParseCharAttributeName(const char* name) override;                 // 104
    int32_t ParseShortAttributeName(const char* name) override;                // 105
    const char* GetCharAttributeName(int32_t place) override;                  // 107
    const char* GetShortAttributeName(int32_t place) override;                 // 108
    bool GetTerrainAt(const CMapLocation& where, TTerrain& terrain) override;  // 111
    // `first` a player: only that player's elements; null: every one.
    void EvictElements(CBaseElement* first, CBaseElement* second, bool flag) override;  // 127
    bool OnUnitEnter(CMapLocatedElement& unit, const CMapLocation& where) override;     // 130
    void OnUnitEntered(const TUniqueID& player) override;                               // 131
    bool OnUnitLeave(CMapLocatedElement& unit, const CMapLocation& where) override;     // 132
    void OnUnitLeft(const TUniqueID& player) override;                                  // 133
    bool CanUnitEnter(CMapLocatedElement& unit) override;                               // 134

    // The operations this class adds, in slot order.
    virtual std::u16string GetFullName();                           // 140
    virtual bool GetElementsInArea(TSquareElementList& found);      // 141
    virtual bool HasElementsInArea();                               // 142
    virtual int32_t GetFreeRoom(const CMapLocatedElement* player);  // 143

    // The mine-mineral skill's claim for `player` at `strength`.
    virtual void StartMining(CPlayerElement* player, int32_t strength);
    // Back to its county at `level`, claimable again.
    void Recreate(int32_t level);
    void Deplete(bool destroyed);
    // Each trader in the area receives a load.
    void Gather();
    bool HandleScoreTaken(CMsg& msg);
    int32_t GetCurrentMaxScore();
    // The unit places still open to `player`'s units.
    int32_t GetFreeSlots(CEngineElement* player);
    // The score at or below which the mineral falls back.
    static int32_t GetScoreThreshold() { return s_MaxEnteredUnits * s_ResourceScoreValue; }

    uint8_t GetLevel() { return GetCharAttribute(21); }
    uint8_t GetCommodity() { return GetCharAttribute(22); }
    uint8_t GetResource() { return GetCharAttribute(23); }
    uint8_t GetResourcePercent() { return GetCharAttribute(24); }
    uint8_t GetMiners() { return GetCharAttribute(25); }
    uint8_t GetOwnerMiners() { return GetCharAttribute(26); }
    uint8_t GetBuildPower() { return GetCharAttribute(27); }
    int16_t GetMaxScore() { return GetShortAttribute(6); }
    int16_t GetCurrentScore() { return GetShortAttribute(7); }
    int16_t GetGatherTime() { return GetShortAttribute(8); }
    void SetMaxScore(int32_t v) { StoreShortAttribute(6, ClampScore(v)); }
    void SetCurrentScore(int32_t v) { StoreShortAttribute(7, ClampScore(v)); }
    void SetGatherTime(int16_t v) { StoreShortAttribute(8, v); }

    static int32_t s_MaxEnteredUnits;
    static int32_t s_BuildTime;
    static int32_t s_BaseGatherRounds;
    static int32_t s_ResourceScoreValue;
    static int32_t s_PowerModifier;
    static int32_t s_GatherPerTick;
    static float s_PowerGatherRoundsModifier;

private:
    static int16_t ClampScore(int32_t v) { return static_cast<int16_t>(v < 0 ? 0 : v > 32767 ? 32767
                                                                                             : v); }
    void CopyMineralFields(CMineralElement& other);
    void AddMiners(int32_t all, int32_t owners);
    bool IsControllersId(const TUniqueID& player) const;
    void SetControllerTo(CMapLocatedElement& controller);

    uint8_t m_StateSubType = 0;
    uint8_t m_ReturnEffect = 0;
};
