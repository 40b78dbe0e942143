#pragma once
#include <cstdint>
#include <string>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"

class CEngineElement;
class CMapLocation;
struct TElementSnapshot;

// Element types of the city, item and militia classes that the class registrations build.
enum TCityElementType : uint8_t
{
    cetMilitiaUnit = 37,
    cetCityBuilding = 53,
    cetResidentialBuilding = 54,
    cetIndustryBuilding = 55,
    cetTownHall = 56,
    cetCityShop = 57,  // factory only
    cetMarketPlace = 58,
    cetSmithium = 59,
    cetWorkShop = 60,
    cetParnassium = 61,
    cetBastilium = 62,
    cetAcademium = 63,
    cetGuardTower = 64,
    cetItemElement = 71,
    cetItemElement2 = 72,
    cetResourceItem = 76,
    cetItem3Bonuses = 81,
    cetControlPoint = 89,
    cetMonument = 90,
    cetCityData = 91,
};

// What the engine and the content framework rely on from the city and economy classes: the
// constructors the class registrations call, the militia recount, the market and equipment
// systems, the item hand-overs and the guard tower's terrain operations. The content library
// supplies the real one; tests and roles without city classes use the recording one. Called
// on the thread that runs start-up or the tick (timer lock); no lock of its own is implied.
class BEDROCK_API CCityEconomyServices
{
public:
    virtual ~CCityEconomyServices();

    // The registry's default element of a city class ((NullElementID, false) constructor);
    // null for a type that is not one of TCityElementType.
    virtual CEngineElement* CreateDefaultElement(uint8_t type) = 0;
    // The class's factory: re-types the element kept in `kept` in `memory`.
    virtual CEngineElement* CreateElementInPlace(uint8_t type, void* memory, TElementSnapshot& kept) = 0;

    // Sets the bastilium's militia count (clamped 0..255) from its controller's sub-tree and
    // returns the unclamped number.
    virtual int RecountMilitia(CEngineElement& bastilium) = 0;

    // Market system: created from "../DataFiles/Content/Market/Market.dat"; false when it
    // could not be read.
    [[nodiscard]] virtual bool CreateMarketSystem() = 0;
    virtual void RebuildMarketDescriptions() = 0;
    virtual void ReadMarketConstants() = 0;
    // Registers messages 255 to 258 (price tables of 4 x (n + 1) bytes).
    virtual void RegisterMarketMessages() = 0;
    // One of the six commodity names (index 0 to 5); empty for another index.
    virtual std::u16string GetCommodityName(int index) const = 0;
    virtual void DeleteMarketSystem() = 0;

    // Equipment catalogue from "../DataFiles/Content/Equipment/".
    [[nodiscard]] virtual bool CreateEquipmentSystem() = 0;
    virtual void RegisterEquipmentMMIResources() = 0;
    virtual void DeleteEquipmentSystem() = 0;

    virtual void ItemTakenBy(CEngineElement& item, CEngineElement& holder) = 0;
    virtual void ItemDroppedTo(CEngineElement& item) = 0;
    virtual void FuzzifyResource(CEngineElement& resourceItem, int strength) = 0;

    // Guard tower terrain operations, with the places' contract.
    virtual bool GetModifiedTerrain(CEngineElement& tower, const CMapLocation& where, uint32_t& terrain) = 0;
    virtual void ApplyTerrainModification(CEngineElement& tower) = 0;
    virtual void RemoveTerrainModification(CEngineElement& tower) = 0;
};
