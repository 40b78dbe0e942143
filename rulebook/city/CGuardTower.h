#pragma once
#include <cstdint>
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/RulebookExport.h"

// Type 64: the city's fighting building. Its level and the city's upgrade mask set its
// strength; it writes its terrain type over its area and, once built, along straight walls
// running from it in the four directions (char attributes 26 to 29).
class RULEBOOK_API CGuardTower : public CIndustryBuilding
{
public:
    static constexpr uint8_t c_ElementType = 64;
    static constexpr const char* c_ConstantsSection = "GUARD TOWER CLASS CONSTANTS";
    static constexpr const char* c_ClassSection = "GUARD TOWER CLASS PARAMETERS";
    static constexpr size_t c_AdditionalLength = 20;
    static constexpr size_t c_UpdateLength = 41;
    // The tower's Create Instance part: its attack damage after the industry part.
    static constexpr size_t c_DamageAt = CIndustryBuilding::c_InstancePartEnd;
    static constexpr size_t c_InstanceEnd = c_DamageAt + 2;
    // Wall cells carry this bit over the tower's terrain type.
    static constexpr uint8_t c_WallBit = 0x80;
    static constexpr int32_t c_TerrainLockCode = 2628;

    enum TWall : int32_t
    {
        gwEast = 0,
        gwWest,
        gwSouth,
        gwNorth,
        gwCount
    };

    // The class constants; -1 until read.
    struct TConstants
    {
        int32_t m_LifePerUpgrade = -1;
        int32_t m_DamagePerUpgrade = -1;
        int32_t m_LifePerLevel = -1;
        int32_t m_DamagePerLevel = -1;
        int32_t m_DefensePerLevel = -1;
        int32_t m_AttackPerLevel = -1;
        // The projectile bytes of an area attack, in display-byte order.
        int32_t m_RadiusProjectile[4] = {-1, -1, -1, -1};
    };
    static TConstants s_Constants;

    CGuardTower(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CGuardTower(TElementSnapshot& kept);
    ~CGuardTower() override;

    bool InitInstance(CMsg& msg) override;                                           // 3
    CMsg* BuildCreatePrototypeMsg() override;                                        // 6
    CMsg* BuildAdditionalDataMsg() override;                                         // 7
    CMsg* BuildCreateInstanceMsg() override;                                         // 8
    CMsg* BuildUpdateInstanceMsg() override;                                         // 9
    void CopyStateFrom(CMapLocatedElement& other) override;                          // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;                       // 11
    bool InitPrototype(CMsg& msg) override;                                          // 16
    bool CreatePrototypeMessage(CMsg& msg) override;                                 // 18
    bool GetModifiedTerrain(const CMapLocation& where, uint32_t& terrain) override;  // 27
    void ApplyTerrainModification() override;                                        // 28
    void RemoveTerrainModification() override;                                       // 29
    void KillSelf() override;                                                        // 51
    bool ReadFromFile(const char* fileName) override;                                // 56
    using CIndustryBuilding::ReadFromFile;
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CIndustryBuilding::ReadConstantsFromFile;
    bool RegisterMMIResources(const char* fileName) override;  // 66
    using CIndustryBuilding::RegisterMMIResources;
    void BeginConstruction() override;
    void TurnToPlaceholder() override;  // 139
    bool IsDerivedIndustryBuilding() override;
    // Level L with the city's upgrade mask M: life, attack, defence, range and radius.
    void SetLevel(int level, int value) override;

    uint8_t GetWallLength(TWall wall) { return GetCharAttribute(26 + wall); }
    void SetWallLength(TWall wall, uint8_t length) { SetCharAttributeUnchecked(26 + wall, length); }
    // The four projectile bytes: the area-attack constants with a radius, else the prototype's.
    void UpdateProjectile();

private:
    void CopyTowerFrom(CMapLocatedElement& other, bool state);
    // The square the tower stands in, when it is a single-square tower of the main hash.
    class CRevPosHTCachedSquare* TowerSquare(const char* operation);
    void TellTowerTerrainChanged();
    // The cells the tower's area and walls cover at their full lengths.
    bool MayHaveModified(const CMapLocation& where);
    // Every existing square of the 3 x 3 block around the tower's: the cells the tower may
    // have written (walls reach into the neighbours) take the map's terrain again, then what
    // the square's terrain modifiers and, with `withSelf`, the tower make of it. Each square
    // that changed is told to the graphics core.
    void RefreshSquaresAround(bool withSelf);
};
