#pragma once
#include <cstdint>
#include "rulebook/city/CCityBuilding.h"
#include "rulebook/RulebookExport.h"

// Type 54: the city building that houses one race (char attribute 13).
class RULEBOOK_API CResidentialBuilding : public CCityBuilding
{
public:
    static constexpr uint8_t c_ElementType = 54;
    static constexpr uint8_t c_NumRaces = 7;
    static constexpr size_t c_InstancePartStart = 20;
    static constexpr size_t c_InstancePartEnd = 22;

    CResidentialBuilding(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CResidentialBuilding(TElementSnapshot& kept);
    ~CResidentialBuilding() override;

    bool InitInstance(CMsg& msg) override;     // 3
    CMsg* BuildCreatePrototypeMsg() override;  // 6
    CMsg* BuildAdditionalDataMsg() override;   // 7
    CMsg* BuildCreateInstanceMsg() override;   // 8
    CMsg* BuildUpdateInstanceMsg() override;   // 9
    void DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                           uint8_t& graphicSubtype) override;  // 48
    using CCityBuilding::DecideGraphicType;
    // The city's town hall is told first, through the city player.
    void KillSelf() override;  // 51
    // The race goes before the class's name; the player's name follows a suffix.
    std::u16string GetName() override;  // 72

    virtual bool IsDerivedResidential();

    uint8_t GetRace() { return GetCharAttribute(13); }
    void SetRace(uint8_t race) { SetCharAttributeUnchecked(13, race); }
};
