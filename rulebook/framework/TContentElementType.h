#pragma once
#include <cstdint>

// Element types the content rules test by number (types 14 to 94 belong to this library).
enum TContentElementType : uint8_t
{
    cetGraphics = 14,
    cetPlaceHolder = 21,
    cetContentPlayer = 22,
    cetMonsterPlayer = 23,
    cetNPCPlayer = 27,
    cetCountyPlayer = 28,
    cetCityPlayer = 29,
    cetAvatarPlayer = 30,
    cetAvatarPlayerExtraData = 31,
    cetFightingElement = 32,
    cetUnitElement = 33,
    cetRaceUnit = 34,
    cetHeroUnit = 35,
    cetNPCUnit = 36,
    cetMilitia = 37,
    cetPlaceElement = 48,
    cetWildernessBuilding = 49,
    cetStore = 50,
    cetBastillium = 62,
    cetKPocket = 66,
    cetSanctuary = 67,
    cetMineral = 68,
    cetMine = 70,
    cetItem = 71,
    cetThing = 72,
    cetWorldMap = 83,
    cetPregenWorldMap = 84,
    cetSunElement = 85,
    cetAIMarkerElement = 87,
    cetMonumentElement = 90,
    cetStoreStock = 92,
    cetWanderingEffect = 93,
    cetAdminEye = 94,
};

// The lowest type the content library registers; the engine's are below it.
inline constexpr uint8_t c_FirstContentElementType = 14;
