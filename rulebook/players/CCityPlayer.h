#pragma once
#include <cstdint>
#include <string>
#include "rulebook/players/CNPCPlayer.h"
#include "rulebook/RulebookExport.h"

class CTownHall;

// Type 29: the player of one city; its town hall and buildings are its children. Registers
// the city with the regional system and hands the city's losses on to the town hall.
class RULEBOOK_API CCityPlayer : public CNPCPlayer
{
public:
    static constexpr uint8_t c_ElementType = 29;
    static constexpr uint8_t c_TownHallType = 56;
    static constexpr uint8_t c_CityBuildingType = 53;

    CCityPlayer(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CCityPlayer(TElementSnapshot& kept);
    ~CCityPlayer() override;

    CMsg* BuildCreatePrototypeMsg() override;  // 6
    CMsg* BuildAdditionalDataMsg() override;   // 7
    CMsg* BuildCreateInstanceMsg() override;   // 8
    CMsg* BuildUpdateInstanceMsg() override;   // 9
    void KillSelf() override;                  // 51
    // The base name between the decoration the element id picks from "City Name".
    std::u16string GetShortName() override;       // 74
    bool InitPlayerInstance(CMsg& msg) override;  // 116

    // A live city building of the town hall to aim at, else the town hall itself; null
    // without a town hall.
    CBaseElement* GetRandomBuilding();
    // Moves the patron id, keeping both patrons' city counts in step.
    void SetPatronId(const TUniqueID& patron);
    // The first live child of the town hall family; null when the city has none.
    CBaseElement* GetTownHall();

    void NotifyAboutMilitiaDeath(CBaseElement& unit);
    void NotifyAboutIndustryBuildiningDestruct(CBaseElement& building);
    void NotifyAboutResidentialBuildiningDestruct(CBaseElement& building);

private:
    // The town hall when it has a known location; null otherwise.
    CBaseElement* NoticeTarget();
    CBaseElement* PickBuilding(CBaseElement& hall);
};
