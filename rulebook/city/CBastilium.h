#pragma once
#include <cstdint>
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/RulebookExport.h"

// Type 62: the city's fortress. It is also the map its militia stands on, and it keeps the
// count of that militia (char attribute 26).
class RULEBOOK_API CBastilium : public CIndustryBuilding
{
public:
    static constexpr uint8_t c_ElementType = 62;
    static constexpr int32_t c_MilitiaAttribute = 26;
    // Additional Data: the militia count behind the fighting element's part.
    static constexpr size_t c_MilitiaAdditionalAt = 18;
    static constexpr size_t c_AdditionalLength = 20;
    // Cells this close to the fortress's own position are its yard.
    static constexpr int32_t c_YardReach = 32;

    CBastilium(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CBastilium(TElementSnapshot& kept);
    ~CBastilium() override;

    CMsg* BuildCreatePrototypeMsg() override;                                  // 6
    CMsg* BuildAdditionalDataMsg() override;                                   // 7
    CMsg* BuildCreateInstanceMsg() override;                                   // 8
    CMsg* BuildUpdateInstanceMsg() override;                                   // 9
    void CopyStateFrom(CMapLocatedElement& other) override;                    // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;                 // 11
    bool InitPrototype(CMsg& msg) override;                                    // 16
    bool InitAdditionalDataOfInstance(CMsg& msg) override;                     // 17
    bool CreatePrototypeMessage(CMsg& msg) override;                           // 18
    bool CreateAdditionalDataOfInstance(CMsg& msg) override;                   // 19
    bool TranslateToLowLevel() override;                                       // 47
    bool GetTerrainAt(const CMapLocation& where, TTerrain& terrain) override;  // 111
    bool CanUnitEnter(CMapLocatedElement& unit) override;                      // 134
    void BeginConstruction() override;
    void TurnToPlaceholder() override;  // 139
    // The live militia units (type 37) under the controlling player, clamped to 0..255.
    virtual int32_t RecountMilitia();

    uint8_t GetMilitiaCount() { return GetCharAttribute(c_MilitiaAttribute); }
    void SetMilitiaCount(uint8_t count) { SetCharAttributeUnchecked(c_MilitiaAttribute, count); }

private:
    void CopyBastiliumFrom(CMapLocatedElement& other, bool state);
};
