#pragma once
#include <cstdint>
#include "rulebook/city/CCityBuilding.h"
#include "rulebook/RulebookExport.h"

// Type 55: a building that adds to one of its city's seven development types with a level
// of 0 to 100, set by the server (message 297). The base of the town hall and the shops.
class RULEBOOK_API CIndustryBuilding : public CCityBuilding
{
public:
    static constexpr uint8_t c_ElementType = 55;
    static constexpr uint16_t c_LevelChangeMsg = 297;
    static constexpr size_t c_LevelChangeBody = 14;
    static constexpr int c_DevelTypeMax = 7;
    static constexpr uint8_t c_NoDevelType = 255;
    static constexpr const char* c_ClassSection = "INDUSTRY BUILDING CLASS PARAMETERS";
    static constexpr size_t c_PrototypePartStart = CCityBuilding::c_PrototypePartStart + 3;
    static constexpr size_t c_InstancePartStart = 20;
    static constexpr size_t c_InstancePartEnd = 25;

    CIndustryBuilding(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CIndustryBuilding(TElementSnapshot& kept);
    ~CIndustryBuilding() override;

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
    void KillSelf() override;                                   // 51
    bool ReadFromFile(const char* fileName) override;           // 56
    using CCityBuilding::ReadFromFile;
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override;  // 75
    void BeginConstruction() override;
    void TurnToPlaceholder() override;

    // True for every class derived from the industry building.
    virtual bool IsDerivedIndustryBuilding();
    virtual void SetLevel(int level, int value);

    uint8_t GetLevel() { return GetCharAttribute(23); }
    uint8_t GetDevelType() { return GetCharAttribute(24); }
    uint8_t GetDevelThreshold() { return GetCharAttribute(25); }
    int32_t GetLevelValue() { return GetShortAttributeLong(6); }
    void SetDevelType(uint8_t type) { SetCharAttributeUnchecked(24, type); }

    // Message 297 from the server: an unknown or wrong element is logged and dropped.
    static bool HandleLevelChangeMsg(CMsg& msg);

protected:
    void CopyIndustryFields(CIndustryBuilding& other);
    // Under the other element's lock: the city building's copy, then the industry fields.
    void CopyFrom(CMapLocatedElement& other, bool state);
    // Prototype and instance messages with `extra` bytes past the industry part (not written).
    CMsg* BuildPrototypeWithExtra(size_t extra);
    CMsg* BuildInstanceWithExtra(size_t extra);
};
