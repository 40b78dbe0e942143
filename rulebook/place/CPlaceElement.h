#pragma once
#include <cstdint>
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/RulebookExport.h"

// Element states of the build phase and the normal states a place finishes in.
enum TPlaceState : int32_t
{
    psSuspended = 20,
    psPlaceholder = 24,
    psBuilding = 25,
    psWorking = 26,
    psWorkingAndThinking = 32,
};

// Types 48 and 49: a place on a map that units can enter; itself a map standing on
// another map, priced by table 0 of the map table repository.
class RULEBOOK_API CPlaceElement : public CFightingElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CPlaceElement, CFightingElement, eclPlace)
    static constexpr uint8_t c_ElementType = 48;
    static constexpr size_t c_DisplayBytes = 6;
    // Numbered log records of the build countdown.
    static constexpr uint32_t c_RecordBuildFinished = 14;
    static constexpr uint32_t c_RecordBuildTick = 15;

    CPlaceElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CPlaceElement(TElementSnapshot& kept);
    ~CPlaceElement() override;

    bool InitInstance(CMsg& msg) override;                      // 3
    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    // On a map the place writes its terrain under it; off it, it takes the terrain back.
    void SetPosition(const CMapLocation& where) override;                            // 20
    bool ModifiesTerrain() override;                                                 // 26
    bool GetModifiedTerrain(const CMapLocation& where, uint32_t& terrain) override;  // 27
    void ApplyTerrainModification() override;                                        // 28
    void RemoveTerrainModification() override;                                       // 29
    // The place's desire table: its defence and its attack as two numbers.
    int32_t RecalculateDesiresFulfilment() override;  // 46
    void DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                           uint8_t& graphicSubtype) override;  // 48
    using CFightingElement::DecideGraphicType;
    // The children go (units out, items dropped), the area is cleared, then the fighting
    // element's death.
    void KillSelf() override;                          // 51
    bool ReadFromFile(const char* fileName) override;  // 56
    using CFightingElement::ReadFromFile;
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CFightingElement::ReadConstantsFromFile;
    bool RegisterMMIResources(const char* fileName) override;  // 66
    using CFightingElement::RegisterMMIResources;
    // The place's tick: its own UpdateTickState, the queue, then its attack step.
    bool ProcessTick() override;  // 34
    // Places do not walk: their dependent action is the attack step below.
    void MakeDependentTickAction() override;                                        // 35
    std::string GetClientExtraInfo(uint8_t number) override;                        // 64
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override;  // 75
    void MergeElement(CBaseElement& other, uint32_t scale) override;                // 81
    // The place's interior: the class table's variant of the place's id.
    bool GetTerrainAt(const CMapLocation& where, TTerrain& terrain) override;  // 111
    int32_t GetUnitSlotCost() override;                                        // 121

    // The operations this class adds, in slot order.
    // Ends the build phase: the normal state, the prototype's attack back.
    virtual void FinishBuilding();  // 126
    // Clears the place's area: the non-corporeal to the place, the walkers to a free cell
    // near it (killed when there is none). The arguments are for the classes below.
    virtual void EvictElements(CBaseElement* first, CBaseElement* second, bool flag);  // 127
    virtual bool UnnamedQuery128(int32_t) { return true; }                             // 128
    virtual bool UnnamedQuery129(CBaseElement&) { return true; }                       // 129
    // A unit enters or leaves: it stands at `where` afterwards. False (logged, nothing
    // changed) for an element that is not a unit, or one loaded in another.
    virtual bool OnUnitEnter(CMapLocatedElement& unit, const CMapLocation& where);  // 130
    virtual void OnUnitEntered(const TUniqueID&) {}                                 // 131
    virtual bool OnUnitLeave(CMapLocatedElement& unit, const CMapLocation& where);  // 132
    virtual void OnUnitLeft(const TUniqueID&) {}                                    // 133
    virtual bool CanUnitEnter(CMapLocatedElement&) { return false; }                // 134
    virtual bool UnnamedQuery135(int32_t) { return true; }                          // 135

    // Fills the class-wide interior table; true.
    virtual bool BuildInteriorTerrain();  // 136
    // Build progress 0 to 100.
    virtual int32_t GetBuildPercent();  // 138
    // Waits for its area: non-corporeal and harmless.
    virtual void TurnToPlaceholder();  // 139

    static constexpr int32_t c_InteriorVariants = 10;
    static constexpr int32_t c_InteriorSize = 64;
    static constexpr int32_t c_TerrainLockCode = 2627;
    static TTerrain s_InteriorTerrain[c_InteriorVariants][c_InteriorSize][c_InteriorSize];
    // The flat ground of minerals and sanctuaries: height 50, type 4, byte 2 kept.
    static void SetConstantSiteTerrain(TTerrain& terrain);

    // The prototype's corporeal state, then the build phase starts.
    void StartBuildingFromPlaceholder(CPlaceElement& prototype);
    void StartBuilding();
    // Build countdown of the class in ticks.
    int32_t GetBuildTime() { return 20; }
    void CopyStateFields(CPlaceElement& other);
    void CopyInstanceFields(CPlaceElement& other);
    // The placeholder and build steps, then the fighting layer's update.
    void UpdateTickState();
    // One attack step of a place ordered to attack; false when it does not want to act.
    bool MakePlaceDependentTickAction();

    uint8_t GetTerrainBelowPlace() { return GetCharAttribute(17); }
    uint8_t GetBuildTimer() { return GetCharAttribute(18); }
    uint8_t GetUnitSlotCostAttribute() { return GetCharAttribute(19); }
    uint8_t GetNormalState() { return GetCharAttribute(20); }
    // The states a place works in (the byte above comes from prototypes and the server).
    static bool IsNormalPlaceState(int32_t state);
    void SetTerrainBelowPlace(uint8_t v) { SetCharAttributeUnchecked(17, v); }
    void SetBuildTimer(uint8_t v) { SetCharAttributeUnchecked(18, v); }
    void SetUnitSlotCost(uint8_t v) { SetCharAttributeUnchecked(19, v); }
    void SetNormalState(uint8_t v) { SetCharAttributeUnchecked(20, v); }
    // "Build Effect", "Build Platform Model", "Build Model0" to "Build Model3".
    const uint8_t* GetPlaceDisplayBytes() const { return m_PlaceDisplayBytes; }
    void SetPlaceDisplayBytes(const uint8_t bytes[c_DisplayBytes]);

protected:
    // The main hash holds the place and it is past state 8.
    bool ChangesMainHash() const;
    // Graphics views redraw the place's cells.
    void TellTerrainChanged();

private:
    void CopyPlaceAttributes(CPlaceElement& other);
    CPlaceElement* GetPlacePrototype() const;

    uint8_t m_PlaceDisplayBytes[c_DisplayBytes] = {};
};
