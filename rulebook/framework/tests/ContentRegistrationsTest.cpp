#include "rulebook/skills/CSkillSystem.h"
#include <gtest/gtest.h>
#include "rulebook/skills/CSkillSystem.h"
#include <algorithm>
#include "rulebook/skills/CSkillSystem.h"
#include <string>
#include "rulebook/skills/CSkillSystem.h"
#include <vector>
#include "rulebook/skills/CSkillSystem.h"
#include "bedrock/elements/CEngineElement.h"
#include "rulebook/skills/CSkillSystem.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/framework/ContentRegistrations.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsgRegistry.h"

namespace
{
struct TExpectedClass
{
    uint8_t m_Type;
    const char* m_Name;
    uint8_t m_Parent;
    const char* m_Directory;
    uint8_t m_Prototypes;
    uint8_t m_State;       // after inheritance
    bool m_NewFamily;
    bool m_Default;
    float m_Value;
    // Element message bodies (Create Instance first); 0 for a class that registers none.
    uint16_t m_Sizes[4];
    std::vector<uint16_t> m_Group;
    bool m_GroupFirst;     // the class's own group comes before its element messages
};

// The registration order with each class's rows.
const std::vector<TExpectedClass> c_Classes = {
    {83, "WorldMap", 1, "", 0, 16, false, true, 0, {117, 67, 16, 13}, {}, false},
    {84, "PregenWorldMap", 83, "", 0, 16, false, true, 0, {118, 68, 17, 14}, {}, false},
    {14, "Graphics", 0, "", 5, 16, false, true, 0, {0}, {}, false},
    {15, "GraphicsEffect", 14, "", 5, 16, false, true, 0, {0}, {}, false},
    {16, "GraphicsParticles", 14, "", 5, 16, false, true, 0, {0}, {}, false},
    {17, "GraphicsParticlesAdditive", 14, "", 5, 16, false, true, 0, {0}, {}, false},
    {18, "Parts", 14, "", 5, 16, false, true, 0, {0}, {}, false},
    {19, "Banners", 14, "", 5, 16, false, true, 0, {0}, {}, false},
    {20, "Ruins", 14, "", 0, 16, false, true, 0, {0}, {}, false},
    {21, "PlaceHolder", 14, "", 0, 16, false, true, 0, {115, 65, 14, 11}, {}, false},
    {85, "SunElement", 0, "World/Sun/", 0, 24, true, true, 0, {126, 65, 14, 11}, {}, false},
    {22, "ContentPlayer", 5, "Players/ContentPlayers/", 0, 32, false, false, 0, {142, 79, 17, 23}, {}, false},
    {31, "AvatarPlayerExtraData", 0, "Players/ContentPlayers/AvatarPlayers/AvatarPlayerExtraData/", 0, 16, false,
     true, 0, {218, 65, 14, 11}, {}, false},
    {30, "AvatarPlayer", 22, "Players/ContentPlayers/AvatarPlayers/", 25, 32, false, true, 0, {178, 216, 18, 27},
     {302, 303, 298, 299, 300, 301, 134, 305, 304}, false},
    {23, "MonsterPlayer", 22, "Players/MonsterPlayers/", 4, 32, false, true, 0, {143, 82, 18, 24}, {}, false},
    {27, "CNPCPlayer", 22, "Players/NPCPlayers/", 0, 32, false, false, 0, {143, 80, 18, 24}, {}, false},
    {28, "CountyPlayer", 27, "Players/CountyPlayers/", 1, 24, false, true, 0, {144, 81, 19, 25}, {}, false},
    {32, "FightingElement", 12, "", 0, 24, false, true, 0, {132, 97, 38, 17},
     {192, 193, 194, 195, 196, 197, 198, 199, 216, 217, 218, 222, 200, 318, 319}, false},
    {33, "UnitElement", 32, "Units/", 0, 32, true, true, 0, {147, 133, 48, 18},
     {202, 203, 204, 205, 207, 206, 208, 209, 210, 211, 212, 213, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238,
      239, 219, 225, 226, 227, 228},
     false},
    {34, "RaceUnit", 33, "Units/RaceUnits/", 150, 32, false, true, 0, {157, 137, 49, 19},
     {220, 221, 292, 240, 241, 242}, false},
    {35, "HeroUnit", 34, "Units/RaceUnits/HeroUnits/", 50, 32, false, true, 0, {183, 138, 50, 20},
     {215, 214, 223, 224}, false},
    {40, "AnimalUnit", 33, "Units/AnimalUnits/", 20, 32, false, true, 0, {148, 134, 49, 19}, {}, false},
    {41, "MonsterUnit", 33, "Units/MonsterUnits/", 20, 32, false, true, 0, {148, 134, 49, 19}, {}, false},
    {42, "IntelligentMonsterUnit", 41, "Units/MonsterUnits/IntelligentMonsterUnits/", 20, 32, false, true, 1,
     {149, 135, 50, 20}, {}, false},
    {44, "ArtificialUnit", 33, "Units/ArtificialUnits/", 20, 32, false, true, 0, {148, 134, 49, 19}, {}, false},
    {43, "TraderUnit", 44, "Units/TraderUnits/", 20, 32, false, true, 0, {165, 147, 49, 19},
     {246, 247, 248, 250, 249, 251, 253, 252, 254, 259, 260, 261}, false},
    {46, "ArtilleryUnit", 44, "Units/ArtificialUnits/ArtilleryUnits/", 20, 32, false, true, 0, {149, 135, 50, 20},
     {}, false},
    {45, "TransportUnit", 44, "Units/ArtificialUnits/TransportUnits/", 20, 32, false, true, 0, {149, 135, 50, 20},
     {}, false},
    {47, "DeployUnit", 44, "Units/ArtificialUnits/DeployUnits/", 50, 32, false, true, 0, {149, 136, 50, 20}, {},
     false},
    {71, "ItemElement", 11, "Items/", 0, 15, true, true, 0, {124, 69, 15, 12}, {}, false},
    {72, "Thing", 71, "Items/Things/", 250, 15, false, true, 0, {0}, {}, false},
    {81, "Item3Bonuses", 71, "Items/Item3Bonuses/", 30, 15, false, true, 0, {128, 75, 16, 13}, {}, false},
    {76, "ResourceItem", 71, "Items/Resources/", 30, 15, false, true, 0, {127, 70, 16, 13}, {}, false},
    {48, "PlaceElement", 32, "Places/", 0, 24, true, true, 0, {133, 101, 39, 18}, {}, false},
    {49, "WildernessBuilding", 48, "Places/WildernessBuildings/", 50, 32, false, true, 0, {0}, {}, false},
    {67, "Sanctuary", 48, "Places/Sanctuarys/", 20, 20, false, true, 0, {134, 102, 40, 19}, {}, false},
    {66, "KPocket", 48, "Places/KPockets/", 20, 32, false, true, 0, {134, 111, 40, 21}, {262, 263}, true},
    {70, "Mine", 48, "Places/Mines/", 10, 24, false, true, 0, {134, 105, 40, 19}, {}, false},
    {68, "Mineral", 48, "Places/Minerals/", 20, 17, true, true, 0, {146, 114, 40, 19}, {312}, false},
    {92, "StoreStock", 0, "Places/WildernessBuildings/Stores/Stock/", 5, 20, true, true, 0, {0}, {}, false},
    {50, "Store", 49, "Places/WildernessBuildings/Stores/", 5, 26, true, true, 0, {143, 106, 40, 19},
     {309, 310, 311}, false},
    {29, "CityPlayer", 27, "Players/CityPlayers/", 1, 32, false, true, 0, {144, 81, 19, 25}, {}, false},
    {53, "CityBuilding", 48, "City/CityBuildings/", 0, 24, false, true, 0, {134, 104, 40, 19}, {}, false},
    {55, "IndustryBuilding", 53, "City/CityBuildings/IndustryBuildings/", 69, 24, false, true, 1,
     {139, 107, 41, 20}, {297}, false},
    {54, "ResidentialBuilding", 53, "City/ResidentialBuildings/", 7, 24, false, true, 0, {136, 105, 41, 20}, {},
     false},
    {91, "CityData", 0, "City/CityData/", 1, 16, false, true, 0, {219, 65, 14, 11}, {}, false},
    {56, "TownHall", 55, "City/TownHall/", 23, 24, false, true, 0, {147, 212, 42, 21},
     {287, 288, 289, 282, 283, 284, 285, 286, 293, 294, 245, 295, 296, 290, 291}, false},
    {57, "CityShop", 55, "City/CityShop/", 0, 24, false, false, 0, {184, 108, 42, 21}, {}, false},
    {58, "MarketPlace", 57, "City/MarketPlace/", 5, 24, false, true, 0, {185, 109, 43, 22}, {}, false},
    {59, "Smithium", 57, "City/Smithium/", 5, 24, false, true, 0, {185, 109, 43, 22}, {}, false},
    {60, "WorkShop", 57, "City/WorkShop/", 5, 24, false, true, 0, {185, 109, 43, 22}, {}, false},
    {62, "Bastillium", 55, "City/Bastillium/", 4, 24, false, true, 1, {140, 108, 42, 21}, {}, false},
    {61, "Parnassium", 57, "City/Parnassium/", 4, 24, false, true, 1, {198, 109, 43, 22}, {}, false},
    {63, "Academium", 55, "City/Academium/", 2, 24, false, true, 0, {140, 108, 42, 21}, {}, false},
    {89, "ControlPoint", 0, "City/ControlPoint/", 1, 24, false, true, 0, {134, 65, 14, 11}, {243, 244}, false},
    {90, "Monument", 89, "Misc/Monument/", 10, 24, false, true, 0, {138, 66, 15, 12}, {}, false},
    {64, "GuardTower", 55, "City/CityBuildings/IndustryBuildings/GuardTowers/", 64, 24, false, true, 1,
     {141, 109, 42, 21}, {}, false},
    {87, "AIMArkerElement", 0, "Misc/AIMarker/", 1, 32, false, true, 0, {115, 65, 14, 166}, {307, 308}, false},
    {36, "NPCUnit", 33, "Units/NPCUnits/", 5, 32, false, true, 0, {155, 134, 49, 19}, {}, false},
    {37, "MilitiaUnit", 36, "Units/NPCUnits/MilitiaUnits/", 25, 32, false, true, 0, {156, 135, 50, 20}, {}, false},
    {93, "WanderingEffect", 12, "Misc/WanderingEffect/", 5, 32, false, true, 1, {120, 70, 30, 14}, {}, false},
    {94, "AdminEye", 0, "Admin/", 1, 16, false, true, 1, {115, 65, 14, 11}, {}, false},
};

struct TExpectedMsg
{
    uint16_t m_Id;
    const char* m_Name;
    uint16_t m_Body;
    uint32_t m_P3;
    uint32_t m_P4;
    uint8_t m_P5;
    uint8_t m_Var;
    uint8_t m_P7;
    uint8_t m_P8;
    uint8_t m_P9;
};

// The content message types by id (body 0: computed when the skill or market registers).
const TExpectedMsg c_Msgs[] = {
    {134, "CChatSignalMsg", 62, 2, 4, 0, 0, 30, 0, 0},
    {192, "CAttackElementMsg", 9, 1, 1, 0, 0, 32, 0, 0},
    {193, "CAttackElementBSActionMsg", 13, 1, 1, 0, 0, 32, 0, 0},
    {194, "CAttackElementBSEffectMsg", 10, 1, 1, 0, 0, 32, 0, 0},
    {195, "CAttackPositionMsg", 3, 1, 1, 0, 0, 32, 0, 0},
    {196, "CAttackPositionBSActionMsg", 2, 1, 1, 0, 0, 32, 0, 0},
    {197, "CAttackAbsPositionMsg", 17, 1, 1, 0, 0, 32, 0, 0},
    {198, "CAttackAbsPositionBSActionMsg", 16, 1, 1, 0, 0, 32, 0, 0},
    {199, "CAttackEffectMsg", 10, 1, 1, 0, 0, 32, 1, 0},
    {200, "CSetKillerEffectMsg", 16, 1, 1, 0, 0, 32, 0, 1},
    {202, "CUnitGiveItemMsg", 17, 1, 1, 0, 0, 33, 0, 1},
    {203, "CUnitGiveBSActionMsg", 16, 1, 1, 0, 0, 33, 0, 2},
    {204, "CUnitGiveBSEffectMsg", 16, 1, 1, 0, 0, 33, 0, 2},
    {205, "CUnitPickItemMsg", 9, 1, 1, 0, 0, 33, 0, 0},
    {206, "CUnitDropItemMsg", 25, 1, 1, 0, 0, 33, 0, 0},
    {207, "CUnitPickItemBSActionMsg", 8, 1, 1, 0, 0, 33, 0, 0},
    {208, "CUnitDropItemBSActionMsg", 8, 1, 1, 0, 0, 33, 0, 0},
    {209, "CUnitItemUseMsg", 10, 1, 1, 0, 0, 33, 0, 0},
    {210, "CActivateItemOnElementMsg", 17, 1, 1, 0, 0, 33, 0, 0},
    {211, "CActivateItemOnPositionMsg", 11, 1, 1, 0, 0, 33, 0, 0},
    {212, "CActivateItemOnAbsPositionMsg", 25, 1, 1, 0, 0, 33, 0, 0},
    {213, "CActivateItemOnSelfMsg", 8, 1, 1, 0, 0, 33, 0, 0},
    {214, "CSpendGloryPointsMsg", 67, 1, 1, 0, 0, 35, 0, 0},
    {215, "CSpendGloryPointsBSActionMsg", 60, 1, 1, 0, 0, 35, 0, 0},
    {216, "CTakeCommandMsg", 10, 1, 1, 0, 0, 34, 0, 0},
    {217, "CTakeCommandBSActionMsg", 8, 1, 1, 0, 0, 34, 0, 0},
    {218, "CTakeCommandBSEffectMsg", 8, 1, 1, 0, 0, 34, 0, 0},
    {219, "CCommandBonusMsg", 12, 1, 1, 0, 0, 33, 0, 0},
    {220, "CChangeUnitEquipmentMsg", 16, 1, 1, 0, 0, 34, 0, 0},
    {221, "CChangeUnitEquipmentEffectMsg", 12, 1, 1, 0, 0, 34, 0, 0},
    {222, "CGainEXPEffectMsg", 12, 1, 1, 0, 0, 32, 1, 0},
    {223, "CChangeBannerIndexMsg", 4, 1, 1, 0, 0, 35, 0, 0},
    {224, "CChangeBannerIndexBSActionMsg", 4, 1, 1, 0, 0, 35, 0, 0},
    {225, "CUnitChatMsg", 256, 1, 1, 0, 0, 33, 0, 0},
    {226, "CUnitChatBsMsg", 256, 1, 1, 0, 0, 33, 0, 0},
    {227, "CSacrificeUnitMsg", 0, 1, 1, 0, 0, 33, 0, 0},
    {228, "CSacrificeUnitBSAction", 0, 1, 1, 0, 0, 33, 0, 0},
    {229, "CUnitEnterPlaceMsg", 9, 1, 1, 0, 0, 33, 0, 0},
    {230, "CUnitEnterPlaceEffectMsg", 24, 1, 1, 0, 0, 33, 0, 0},
    {231, "CUnitEnterPlaceEffectMsg", 24, 1, 1, 0, 0, 33, 0, 0},
    {232, "CUnitLeavePlaceMsg", 0, 1, 1, 0, 0, 33, 0, 0},
    {233, "CUnitLeavePlaceEffectMsg", 24, 1, 1, 0, 0, 33, 0, 0},
    {234, "CUnitLeavePlaceBSEffectMsg", 16, 1, 1, 0, 0, 33, 0, 0},
    {235, "CUnitLoadUnitMsg", 9, 1, 1, 0, 0, 33, 0, 0},
    {236, "CUnitLoadUnitBSActionMsg", 8, 1, 1, 0, 0, 33, 0, 0},
    {237, "CUnitLoadUnitBSEffectMsg", 8, 1, 1, 0, 0, 33, 0, 0},
    {238, "CUnitUnloadUnitMsg", 11, 1, 1, 0, 0, 33, 0, 0},
    {239, "CUnitUnloadUnitBSActionMsg", 10, 1, 1, 0, 0, 33, 0, 0},
    {240, "CSeizeControlMsg", 9, 1, 1, 0, 0, 34, 0, 0},
    {241, "CSeizeControlBSActionMsg", 12, 1, 1, 0, 0, 34, 0, 0},
    {242, "CSeizeControlBSEffectMsg", 20, 1, 1, 0, 0, 34, 0, 0},
    {243, "CAbortSeizeControlBSActionMsg", 0, 1, 1, 0, 0, 89, 0, 0},
    {244, "COverrideControllingPlayerMsg", 16, 1, 1, 0, 0, 89, 0, 0},
    {245, "CClearPatronEffectMsg", 8, 1, 1, 0, 0, 56, 0, 0},
    {246, "CTransactionMsg", 30, 1, 1, 0, 0, 43, 0, 1},
    {247, "CTransactionBSActionMsg", 18, 1, 1, 0, 0, 43, 0, 0},
    {248, "CTradeOfferMsg", 36, 1, 1, 0, 0, 43, 0, 0},
    {249, "CTradeAcceptMsg", 9, 1, 1, 0, 0, 43, 0, 0},
    {250, "CTradeCancelMsg", 8, 1, 1, 0, 0, 43, 0, 0},
    {251, "CNotifyTradeOfferMsg", 37, 1, 1, 0, 0, 43, 0, 0},
    {252, "CNotifyTradeAcceptMsg", 9, 1, 1, 0, 0, 43, 0, 0},
    {253, "CNotifyTradeCancelMsg", 8, 1, 1, 0, 0, 43, 0, 0},
    {254, "CTradeEffectMsg", 32, 1, 1, 0, 0, 43, 0, 0},
    {255, "Upd Equip Costs", 0, 1, 2, 1, 1, 43, 0, 0},
    {256, "Upd Artificial Unit Costs", 0, 1, 2, 1, 1, 43, 0, 0},
    {257, "Upd Race Unit Costs", 0, 1, 2, 1, 1, 43, 0, 0},
    {258, "Update Market Values", 12, 1, 2, 0, 0, 43, 0, 0},
    {259, "CMFUToAvatarMsg", 4, 1, 1, 0, 0, 43, 0, 0},
    {260, "CDropResourcesMsg", 2, 1, 1, 0, 0, 43, 0, 0},
    {261, "CDropResourcesEffectMsg", 10, 1, 1, 0, 0, 43, 0, 0},
    {262, "CKPocketReturnToNormalMsg", 8, 1, 1, 0, 0, 66, 0, 0},
    {263, "CKPocketReturnToNormalEffectMsg", 8, 1, 1, 0, 0, 66, 0, 0},
    {264, "CContentRequestMsg", 24, 1, 1, 0, 0, 32, 0, 0},
    {265, "CContentReplyMsg", 45, 1, 1, 0, 0, 32, 0, 0},
    {266, "CActivateSkillOnElementMsg", 13, 1, 1, 0, 0, 33, 0, 0},
    {267, "CActivateSkillOnAbsPositionMsg", 21, 1, 1, 0, 0, 33, 0, 0},
    {268, "CActivateSkillOnSelfMsg", 4, 1, 1, 0, 0, 33, 0, 0},
    {269, "CSkillActionOnElementMsg", 12, 1, 1, 0, 0, 33, 0, 0},
    {270, "CSkillActionOnAbsPositionMsg", 20, 1, 1, 0, 0, 33, 0, 0},
    {271, "CSkillActionOnSelfMsg", 4, 1, 1, 0, 0, 33, 0, 0},
    {272, "CSkillBSEffectMsg", 20, 1, 1, 0, 0, 33, 0, 2},
    {273, "CSkillEffectMsg", 12, 1, 1, 0, 0, 33, 0, 0},
    {274, "CSkillEffectOnAbsPosition", 28, 1, 1, 0, 0, 33, 0, 0},
    {275, "Update Skill Costs", 0, 1, 2, 1, 1, 33, 0, 0},
    {276, "CActivatePowerOnElementMsg", 12, 1, 1, 0, 0, 30, 0, 0},
    {277, "CActivatePowerOnAbsPosMsg", 20, 1, 1, 0, 0, 30, 0, 0},
    {278, "CPerformPowerOnElementMsg", 10, 1, 1, 0, 0, 30, 0, 0},
    {279, "CPerformPowerOnAbsPositionMsg", 26, 1, 1, 0, 0, 30, 0, 0},
    {280, "CAddEffectMsg", 19, 1, 1, 0, 0, 33, 1, 0},
    {281, "CPowerEffectMsg", 10, 1, 1, 0, 0, 30, 1, 0},
    {282, "CTownHallPulseEffectMsg", 8, 1, 1, 0, 0, 56, 0, 0},
    {283, "CTownHallCycleMsg", 52, 1, 1, 0, 0, 56, 0, 0},
    {284, "CTownHallUpdateShopCycleDataMsg", 57, 1, 1, 0, 0, 56, 0, 0},
    {285, "CTownHallUpdateParnassuimCycleDataMsg", 22, 1, 1, 0, 0, 56, 0, 0},
    {286, "CTownHallUpdateDevelLevelMsg", 13, 1, 1, 0, 0, 56, 0, 0},
    {287, "CTownHallResourceMsg", 53, 1, 1, 0, 0, 56, 0, 0},
    {288, "CTownHallPopulationMsg", 22, 1, 1, 0, 0, 56, 0, 0},
    {289, "CTownHallMoneyMsg", 17, 1, 1, 0, 0, 56, 0, 0},
    {290, "CTownHallUpdateResidentialDeathBSEffect", 12, 1, 1, 0, 0, 56, 0, 0},
    {291, "CTownHallUpdateMilitiaDeathBSEffect", 8, 1, 1, 0, 0, 56, 0, 0},
    {292, "CBuyUnitMsg", 16, 1, 1, 0, 0, 34, 0, 0},
    {293, "CTownHallTakePatronshipMsg", 9, 1, 1, 0, 0, 56, 0, 0},
    {294, "CTownHallTakePatronshipEffectMsg", 24, 1, 1, 0, 0, 56, 0, 0},
    {295, "CUpdateCityManagementMsg", 19, 1, 1, 0, 0, 56, 0, 0},
    {296, "CUpdateCityManagementEffectMsg", 19, 1, 1, 0, 0, 56, 0, 0},
    {297, "CIndustryBuildingLevelChangeMsg", 14, 0, 1, 0, 0, 55, 0, 0},
    {298, "CProduceMarkerMsg", 16, 1, 1, 0, 0, 30, 0, 0},
    {299, "CBuyElementMsg", 34, 1, 1, 0, 0, 30, 0, 0},
    {300, "CReleaseUnitsMsg", 32, 1, 1, 0, 0, 30, 0, 0},
    {301, "CReleaseUnitEffectMsg", 32, 1, 1, 0, 0, 30, 0, 0},
    {302, "CAddMFUMsg", 12, 1, 1, 0, 0, 30, 0, 0},
    {303, "CAddKarmaMsg", 12, 1, 1, 0, 0, 30, 0, 0},
    {304, "CCeaseHostilitiesEffectMsg", 16, 1, 1, 0, 0, 30, 0, 0},
    {305, "CBankAccountMsg", 25, 1, 1, 0, 0, 30, 0, 0},
    {307, "CAIMarkerKillMarkerMsg", 0, 1, 1, 0, 0, 87, 0, 0},
    {308, "CAIMarkerKillMarkerEffectMsg", 8, 1, 1, 0, 0, 87, 0, 0},
    {309, "CUpdateStoreContentsEffectMsg", 30, 1, 1, 0, 0, 50, 0, 0},
    {310, "CUpdateStoreMsg", 73, 1, 1, 0, 1, 50, 0, 0},
    {311, "CUpdateStoreEffectMsg", 77, 1, 1, 0, 1, 50, 0, 0},
    {312, "CScoreTakenEffectMsg", 12, 1, 1, 0, 0, 68, 0, 0},
    {318, "CKamikazeCommandMsg", 1, 1, 1, 0, 0, 32, 0, 0},
    {319, "CKamikazeEffectMsg", 9, 1, 1, 0, 0, 32, 1, 0},
};

const TExpectedMsg& Spec(uint16_t id)
{
    return *std::find_if(std::begin(c_Msgs), std::end(c_Msgs), [id](const TExpectedMsg& m) { return m.m_Id == id; });
}

std::string FullDirectory(const TExpectedClass& c)
{
    // The fighting element's directory is the content root itself.
    if (c.m_Type == 32)
        return "../DataFiles/Content/";
    return *c.m_Directory ? std::string("../DataFiles/Content/") + c.m_Directory : std::string();
}

std::string Describe(const TContentTypeRow& row)
{
    return std::to_string(row.m_Id) + " " + row.m_Name + " " + std::to_string(row.m_BodySize) + " " +
           std::to_string(row.m_P3) + " " + std::to_string(row.m_P4) + " " + std::to_string(row.m_P5) + " " +
           std::to_string(row.m_VariableSize) + " " + std::to_string(row.m_P7) + " " + std::to_string(row.m_P8) +
           " " + std::to_string(row.m_P9);
}

std::vector<std::string> ExpectedSequence()
{
    std::vector<std::string> rows;
    auto msg = [&rows](uint16_t id, const char* name, uint16_t body, uint32_t p3, uint32_t p4, bool p5, bool var,
                       uint8_t p7, uint8_t p8, uint8_t p9) {
        TContentTypeRow row = ContentMsg(id, name, body, p3, p4, p5, var, p7, p8, p9);
        rows.push_back(Describe(row));
    };
    auto group = [&](const std::vector<uint16_t>& ids) {
        for (uint16_t id : ids)
        {
            const TExpectedMsg& m = Spec(id);
            msg(m.m_Id, m.m_Name, m.m_Body, m.m_P3, m.m_P4, m.m_P5, m.m_Var, m.m_P7, m.m_P8, m.m_P9);
        }
    };
    for (const TExpectedClass& c : c_Classes)
    {
        rows.push_back("class " + std::to_string(c.m_Type));
        if (c.m_GroupFirst)
            group(c.m_Group);
        if (c.m_Sizes[0])
        {
            msg(19, "Create Instance", c.m_Sizes[0], 0, 0, false, true, 9, 3, 3);
            msg(18, "Create Prototype", c.m_Sizes[1], 0, 0, false, true, 9, 0, 0);
            msg(20, "Update Instance", c.m_Sizes[2], 0, 0, false, true, 2, 0, 1);
            msg(58, "Additional Data", c.m_Sizes[3], 0, 0, false, true, 2, 0, 1);
        }
        if (!c.m_GroupFirst)
            group(c.m_Group);
    }
    group({264, 265});
    return rows;
}
}  // namespace

class ContentRegistrationsTest : public TContentFixture
{
};

TEST_F(ContentRegistrationsTest, SequenceOfClassesAndMessagesIsThePartsOrder)
{
    std::vector<std::string> actual;
    for (const TContentTypeRow& row : GetContentTypeRows())
        actual.push_back(row.m_Kind == TContentTypeRow::rkClass ? "class " + std::to_string(row.m_Type)
                                                                  : Describe(row));
    EXPECT_EQ(actual, ExpectedSequence());
    uint32_t classes = 0;
    for (const TContentTypeRow& row : GetContentTypeRows())
        classes += row.m_Kind == TContentTypeRow::rkClass;
    EXPECT_EQ(classes, 62u);
}

TEST_F(ContentRegistrationsTest, ClassRowsCarryTheFloatValueAndTheClassName)
{
    size_t at = 0;
    for (const TContentTypeRow& row : GetContentTypeRows())
    {
        if (row.m_Kind != TContentTypeRow::rkClass)
            continue;
        ASSERT_LT(at, c_Classes.size());
        SCOPED_TRACE(row.m_Name);
        EXPECT_EQ(row.m_Type, c_Classes[at].m_Type);
        EXPECT_STREQ(row.m_Name, c_Classes[at].m_Name);
        EXPECT_FLOAT_EQ(row.m_FloatValue, c_Classes[at].m_Value);
        EXPECT_NE(row.m_Factory, nullptr);
        EXPECT_GT(row.m_ClassSize, 0u);
        ++at;
    }
}

TEST_F(ContentRegistrationsTest, RegistryHoldsEveryClassAsTheTableGivesIt)
{
    Start(prClient);
    const EngineElementTypeMngr& classes = *m_Core.GetEngineElementTypeMngr();
    EXPECT_EQ(m_Content->GetRegisteredClassCount(), 62u);
    for (const TExpectedClass& c : c_Classes)
    {
        SCOPED_TRACE(c.m_Name);
        ASSERT_TRUE(classes.IsRegistered(c.m_Type));
        EXPECT_EQ(classes.GetTypeName(c.m_Type), c.m_Name);
        EXPECT_EQ(classes.GetParentType(c.m_Type), c.m_Parent);
        EXPECT_EQ(classes.GetNumOfPrototypes(c.m_Type), c.m_Prototypes);
        EXPECT_EQ(classes.GetDataDirectory(c.m_Type), FullDirectory(c));
        EXPECT_EQ(classes.GetDefaultState(c.m_Type), c.m_State);
        EXPECT_EQ(classes.GetDefaultElement(c.m_Type) != nullptr, c.m_Default);
        if (CEngineElement* element = classes.GetDefaultElement(c.m_Type))
        {
            EXPECT_EQ(element->GetType(), c.m_Type);
        }
        if (c.m_NewFamily)
        {
            EXPECT_EQ(classes.GetFamilyType(classes.GetTypeFamily(c.m_Type)), c.m_Type);
        }
    }
    EXPECT_EQ(classes.GetFamilyCount(), 14);
}

TEST_F(ContentRegistrationsTest, TypeQueriesAndMessageLookUps)
{
    Start(prClient);
    const EngineElementTypeMngr& classes = *m_Core.GetEngineElementTypeMngr();
    for (uint8_t ancestor : {37, 36, 33, 32, 12, 1, 11, 0})
        EXPECT_TRUE(classes.IsElementOfType(37, ancestor)) << int(ancestor);
    EXPECT_FALSE(classes.IsElementOfType(37, 34));
    // Built on the unit element, registered below the artificial unit.
    EXPECT_TRUE(classes.IsElementOfType(43, 44));
    EXPECT_EQ(classes.GetTypeByName("CNPCPlayer"), 27);
    EXPECT_EQ(classes.GetTypeByName("aimarkerelement"), 87);

    CMsgRegistry& registry = m_Core.GetComm()->GetRegistry();
    EXPECT_STREQ(registry.GetName(230), "CUnitEnterPlaceEffectMsg");
    EXPECT_STREQ(registry.GetName(231), "CUnitEnterPlaceEffectMsg");
    EXPECT_TRUE(registry.IsRegistered(230) && registry.IsRegistered(231));
    // The sample skills and the placeholder: 4 x (skills + 32); the sample's 16 equipment entries: 4 x (16 + 1).
    ASSERT_EQ(registry.GetRegistrations(275).size(), 1u);
    EXPECT_EQ(registry.GetRegistrations(275)[0].m_BodySize, 4 * (m_Content->GetSkillSystem()->GetNumOfSkills() + 32));
    ASSERT_EQ(registry.GetRegistrations(255).size(), 1u);
    EXPECT_EQ(registry.GetRegistrations(255)[0].m_BodySize, 68);
    // The receive boundary takes a Create Instance up to the largest class's body.
    EXPECT_EQ(registry.GetLargestBodySize(19), 219);
    for (uint16_t id : {135, 191, 201, 306, 313, 317})
        EXPECT_FALSE(registry.IsRegistered(id)) << id;
}
