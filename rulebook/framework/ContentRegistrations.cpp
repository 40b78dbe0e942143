/*
 * Builds the ordered table of content element classes and messages and feeds it to the class and
 * message registries. BuildRows appends class rows through Class or CityClass, mostly followed by
 * the sizes of their element messages and by groups of ids looked up in c_ContentMsgs.
 * GetContentTypeRows keeps the finished table, and RegisterContentElementClasses walks it from
 * front to back. A parent that has a row here comes before its children, so rows cannot be sorted
 * or moved freely. City rows reach the economy services through ContentGlobals only when their
 * factory or default maker runs.
 */
#include "rulebook/framework/ContentRegistrations.h"
#include <algorithm>
#include "bedrock/economy/CCityEconomyServices.h"
#include "bedrock/elements/CGraphicElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/city/CAcademium.h"
#include "rulebook/city/CBastilium.h"
#include "rulebook/city/CCityBuilding.h"
#include "rulebook/city/CCityData.h"
#include "rulebook/city/CCityShop.h"
#include "rulebook/city/CControlPoint.h"
#include "rulebook/city/CGuardTower.h"
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/city/CMilitiaUnit.h"
#include "rulebook/city/CMonument.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/city/CResidentialBuilding.h"
#include "rulebook/city/CSmithium.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/city/CWorkShop.h"
#include "rulebook/items/CItem3Bonuses.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/items/CResourceItem.h"
#include "rulebook/place/CKPocket.h"
#include "rulebook/place/CMine.h"
#include "rulebook/place/CMineralElement.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/place/CSanctuary.h"
#include "rulebook/place/CStoreElement.h"
#include "rulebook/place/CStoreStock.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CAvatarPlayerExtraData.h"
#include "rulebook/players/CCityPlayer.h"
#include "rulebook/players/CContentPlayer.h"
#include "rulebook/players/CCountyPlayer.h"
#include "rulebook/players/CMonsterPlayer.h"
#include "rulebook/players/CNPCPlayer.h"
#include "rulebook/unit/CAnimalUnit.h"
#include "rulebook/unit/CArtificialUnit.h"
#include "rulebook/unit/CArtilleryUnit.h"
#include "rulebook/unit/CDeployUnit.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/unit/CIntelligentMonsterUnit.h"
#include "rulebook/unit/CMonsterUnit.h"
#include "rulebook/unit/CNPCUnit.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/CTraderUnit.h"
#include "rulebook/unit/CTransportUnit.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/world/CAIMarkerElement.h"
#include "rulebook/world/CAdminEye.h"
#include "rulebook/world/CPregenWorldMap.h"
#include "rulebook/world/CSunElement.h"
#include "rulebook/world/CWanderingEffect.h"
#include "rulebook/world/CWorldMap.h"
#include "wirebus/CMsgRegistry.h"

namespace
{
// One line of c_ContentMsgs. An entry reaches the registry only through an AddGroup call that
// names its id, so adding a line to the table is not enough to register a message.
struct TMsgSpec
{
    uint16_t m_Id;
    const char* m_Name;
    // A zero with m_Var unset is a fixed, empty body, as for 227, 232 and 307. A zero with m_Var
    // set is one of the computed sizes.
    uint16_t m_Body;  // 0 for the computed sizes of 255 to 257 and 275
    uint32_t m_P3;
    uint32_t m_P4;
    uint8_t m_P5;
    // Becomes the row's variable-size flag. It can go with a size that is not zero: 310 has 73 and
    // 311 has 77.
    uint8_t m_Var;
    uint8_t m_P7;
    uint8_t m_P8;
    uint8_t m_P9;
};

// Every content message type, by id.
const TMsgSpec c_ContentMsgs[] = {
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

// Looks an id up by linear scan, which is cheap enough because it runs only while rows are being
// appended. Names would not do as keys: 230 and 231 share one.
const TMsgSpec& FindMsg(uint16_t id)
{
    const TMsgSpec* at = std::find_if(std::begin(c_ContentMsgs), std::end(c_ContentMsgs),
                                      [id](const TMsgSpec& spec) { return spec.m_Id == id; });
    // The ids have gaps, 201 and 306 for example, so a mistyped id in a group ends here and not in
    // a neighbour's entry.
    QV_ASSERT_TEXT(at != std::end(c_ContentMsgs), "content message id is in the table", lmContent);
    return *at;
}

// Appends one message row for each id, in the order the caller lists them. That is also the order
// in which they are later registered, so a list such as 207, 206 is kept as written.
void AddGroup(std::vector<TContentTypeRow>& rows, std::initializer_list<uint16_t> ids)
{
    for (uint16_t id : ids)
    {
        // The reference points into the static table, and ContentMsg copies its fields into a row
        // of its own, so nothing here needs to outlive the loop.
        const TMsgSpec& spec = FindMsg(id);
        rows.push_back(ContentMsg(spec.m_Id, spec.m_Name, spec.m_Body, spec.m_P3, spec.m_P4, spec.m_P5 != 0,
                                  spec.m_Var != 0, spec.m_P7, spec.m_P8, spec.m_P9));
    }
}

// The four element messages with one class's body sizes.
void AddElementMsgs(std::vector<TContentTypeRow>& rows, uint16_t createInstance, uint16_t createPrototype,
                    uint16_t updateInstance, uint16_t additionalData)
{
    // Ids 19, 18, 20 and 58 recur for class after class with other sizes, so an id does not
    // identify a single row. In the present rows a class's four sizes are never below those of its
    // parent, where both have them: type 83 has 117, 67, 16, 13 and its child 84 has 118, 68, 17,
    // 14. Keep that when a layer's part grows, by raising the sizes of the classes below it too.
    rows.push_back(ContentMsg(19, "Create Instance", createInstance, 0, 0, false, true, 9, 3, 3));
    rows.push_back(ContentMsg(18, "Create Prototype", createPrototype, 0, 0, false, true, 9, 0, 0));
    rows.push_back(ContentMsg(20, "Update Instance", updateInstance, 0, 0, false, true, 2, 0, 1));
    rows.push_back(ContentMsg(58, "Additional Data", additionalData, 0, 0, false, true, 2, 0, 1));
}

// Default maker for classes built directly by this library. The function receives no type number,
// so types that share a class, such as the graphic ones, share this function as well; the number
// is given to the registry beside the element.
template <class T>
CEngineElement* MakeDefault(CAllocator& allocator)
{
    // The default element carries the null id, as it stands for its class and not for an element
    // in the world.
    return CreateElementInChunk<T>(allocator, NullElementID, false);
}

// The city, item and militia classes are built by the city and economy services; without
// them (or when they build nothing) the class itself is built, so re-typing never fails.
template <class T, uint8_t Type>
CEngineElement* CityFactory(void* memory, TElementSnapshot& kept)
{
    // ContentGlobals is read on each call and not when the row is built, so the factory follows
    // whichever services exist at that moment. Both the globals object and its services may be
    // null.
    CCityEconomyServices* economy = ContentGlobals ? ContentGlobals->GetCityEconomy() : nullptr;
    if (CEngineElement* element = economy ? economy->CreateElementInPlace(Type, memory, kept) : nullptr)
        return element;
    // Reached when there are no services or when they returned null. It builds T in the same
    // memory from the same snapshot.
    return ElementFactory<T>(memory, kept);
}

// Unlike CityFactory this has no fallback: without services, or when they build nothing, the
// result is null and the class is registered with no default element. The city and economy
// services must therefore be in place before registration runs. The chunk allocator is not used
// here, since the services are asked for the element by type number alone.
template <uint8_t Type>
CEngineElement* MakeCityDefault(CAllocator&)
{
    CCityEconomyServices* economy = ContentGlobals ? ContentGlobals->GetCityEconomy() : nullptr;
    return economy ? economy->CreateDefaultElement(Type) : nullptr;
}

// Fills the descriptive half of a class row. The factory, the class size and the default maker
// depend on the C++ type, so Class and CityClass add them afterwards; a row taken straight from
// here is not ready to register.
TContentTypeRow ClassRow(uint8_t type, uint8_t parent, const char* name, const char* className,
                         const char* directory, uint8_t prototypes, uint8_t defaultState, bool newFamily,
                         float value)
{
    TContentTypeRow row;
    row.m_Kind = TContentTypeRow::rkClass;
    row.m_Type = type;
    row.m_ParentType = parent;
    row.m_Name = name;
    row.m_ClassName = className;
    row.m_DataDirectory = directory;
    row.m_NumOfPrototypes = prototypes;
    row.m_DefaultState = defaultState;
    row.m_OpensNewFamily = newFamily;
    row.m_FloatValue = value;
    return row;
}

// These names stand for the two adjacent bool arguments of Class and CityClass, New or Old first
// and then WithDefault or NoDefault. Both are plain bools, so the compiler accepts them in the
// wrong order without a word.
constexpr bool New = true;
constexpr bool Old = false;
constexpr bool WithDefault = true;
constexpr bool NoDefault = false;
// Goes in the default state column in place of a state number, and is handed to the registry
// unchanged.
constexpr uint8_t Inherit = InheritDefaultState;

// Appends the row of a class this library builds itself. The type number is an ordinary argument,
// which lets one C++ class serve several types: CGraphicElement stands behind 14 to 21, and
// CPlaceElement behind 48 and 49.
template <class T>
void Class(std::vector<TContentTypeRow>& rows, uint8_t type, uint8_t parent, const char* name, const char* className,
           const char* directory, uint8_t prototypes, uint8_t defaultState, bool newFamily, bool hasDefault,
           float value = 0.0f)
{
    TContentTypeRow row =
        ClassRow(type, parent, name, className, directory, prototypes, defaultState, newFamily, value);
    // The factory pointer and the size must come from the same T, because the size is what
    // registration compares with the chunk the element has to fit.
    row.m_Factory = &ElementFactory<T>;
    row.m_ClassSize = sizeof(T);
    // A null maker means that no default element is ever attempted. Types 22 and 27 use this, both
    // of them parents of more specific player classes.
    row.m_MakeDefault = hasDefault ? &MakeDefault<T> : nullptr;
    rows.push_back(row);
}

// The counterpart of Class for types that the city and economy services build. Type is a template
// argument because the factory and the default maker are called without a type number, so each
// instance has to carry its own.
template <class T, uint8_t Type>
void CityClass(std::vector<TContentTypeRow>& rows, uint8_t parent, const char* name, const char* className,
               const char* directory, uint8_t prototypes, uint8_t defaultState, bool newFamily, bool hasDefault,
               float value = 0.0f)
{
    TContentTypeRow row =
        ClassRow(Type, parent, name, className, directory, prototypes, defaultState, newFamily, value);
    row.m_Factory = &CityFactory<T, Type>;
    // The size is that of T even when the services build the element, so the chunk check at
    // registration covers T and not a different class that other services might construct in its
    // place.
    row.m_ClassSize = sizeof(T);
    row.m_MakeDefault = hasDefault ? &MakeCityDefault<Type> : nullptr;
    rows.push_back(row);
}

// Lists the content classes and messages in registration order. Type numbers do not follow that
// order: 31 and 30 come before 23, and 44 comes before 43. What must hold is that a parent listed
// here precedes its children. Parents 1, 5, 11 and 12 have no row in this table, so they must
// already be known from elsewhere when it is registered.
std::vector<TContentTypeRow> BuildRows()
{
    std::vector<TContentTypeRow> rows;
    // Read as type 83 under parent 1, no prototypes, default state 16, no new family, and a
    // default element.
    Class<CWorldMap>(rows, 83, 1, "WorldMap", "CWorldMap", "", 0, 16, Old, WithDefault);
    AddElementMsgs(rows, 117, 67, 16, 13);
    Class<CPregenWorldMap>(rows, 84, 83, "PregenWorldMap", "CPregenWorldMap", "", 0, 16, Old, WithDefault);
    AddElementMsgs(rows, 118, 68, 17, 14);
    // The eight graphic types share the engine's graphic element and one set of messages.
    Class<CGraphicElement>(rows, 14, 0, "Graphics", "CGraphicElement", "", 5, 16, Old, WithDefault);
    Class<CGraphicElement>(rows, 15, 14, "GraphicsEffect", "CGraphicElement", "", 5, 16, Old, WithDefault);
    Class<CGraphicElement>(rows, 16, 14, "GraphicsParticles", "CGraphicElement", "", 5, 16, Old, WithDefault);
    Class<CGraphicElement>(rows, 17, 14, "GraphicsParticlesAdditive", "CGraphicElement", "", 5, 16, Old,
                           WithDefault);
    Class<CGraphicElement>(rows, 18, 14, "Parts", "CGraphicElement", "", 5, 16, Old, WithDefault);
    Class<CGraphicElement>(rows, 19, 14, "Banners", "CGraphicElement", "", 5, 16, Old, WithDefault);
    Class<CGraphicElement>(rows, 20, 14, "Ruins", "CGraphicElement", "", 0, 16, Old, WithDefault);
    Class<CGraphicElement>(rows, 21, 14, "PlaceHolder", "CGraphicElement", "", 0, 16, Old, WithDefault);
    // One set of sizes follows the whole run of eight, since they all use the same C++ class and
    // so the same message layout.
    AddElementMsgs(rows, 115, 65, 14, 11);
    Class<CSunElement>(rows, 85, 0, "SunElement", "CSunElement", "../DataFiles/Content/World/Sun/", 0, 24, New,
                       WithDefault);
    AddElementMsgs(rows, 126, 65, 14, 11);
    // Parent of the avatar, monster and NPC players, so it has to stay ahead of all of them. It
    // has no prototypes and no default element of its own.
    Class<CContentPlayer>(rows, 22, 5, "ContentPlayer", "CContentPlayer",
                          "../DataFiles/Content/Players/ContentPlayers/", 0, 32, Old, NoDefault);
    AddElementMsgs(rows, 142, 79, 17, 23);
    // Inserted at this point because the avatar player's parent is type 22, whose row has just
    // been added.
    AppendAvatarPlayerClassRows(rows);
    Class<CMonsterPlayer>(rows, 23, 22, "MonsterPlayer", "CMonsterPlayer",
                          "../DataFiles/Content/Players/MonsterPlayers/", 4, 32, Old, WithDefault);
    AddElementMsgs(rows, 143, 82, 18, 24);
    // Parent of both the county player, which follows directly, and the city player, which is
    // registered much later, after the stores.
    Class<CNPCPlayer>(rows, 27, 22, "CNPCPlayer", "CNPCPlayer", "../DataFiles/Content/Players/NPCPlayers/", 0, 32,
                      Old, NoDefault);
    AddElementMsgs(rows, 143, 80, 18, 24);
    Class<CCountyPlayer>(rows, 28, 27, "CountyPlayer", "CCountyPlayer",
                         "../DataFiles/Content/Players/CountyPlayers/", 1, 24, Old, WithDefault);
    AddElementMsgs(rows, 144, 81, 19, 25);

    // Root of the units and the places in this table: 33 and 48 both name 32 as their parent. Its
    // messages come right after it, ahead of either branch.
    Class<CFightingElement>(rows, 32, 12, "FightingElement", "CFightingElement", "../DataFiles/Content/", 0, Inherit,
                            Old, WithDefault);
    AddElementMsgs(rows, 132, 97, 38, 17);
    AddGroup(rows, {192, 193, 194, 195, 196, 197, 198, 199, 216, 217, 218, 222, 200, 318, 319});
    Class<CUnitElement>(rows, 33, 32, "UnitElement", "CUnitElement", "../DataFiles/Content/Units/", 0, 32, New,
                        WithDefault);
    // Down this branch the Create Instance body grows with each layer: 132 for the fighting
    // element, 147 for the unit, 157 for the race unit and 183 for the hero unit.
    AddElementMsgs(rows, 147, 133, 48, 18);
    AddGroup(rows, {202, 203, 204, 205, 207, 206, 208, 209, 210, 211, 212, 213, 229, 230, 231, 232, 233, 234, 235,
                    236, 237, 238, 239, 219, 225, 226, 227, 228});
    Class<CRaceUnit>(rows, 34, 33, "RaceUnit", "CRaceUnit", "../DataFiles/Content/Units/RaceUnits/", 150, 32, Old,
                     WithDefault);
    AddElementMsgs(rows, 157, 137, 49, 19);
    AddGroup(rows, {220, 221, 292, 240, 241, 242});
    Class<CHeroUnit>(rows, 35, 34, "HeroUnit", "CHeroUnit", "../DataFiles/Content/Units/RaceUnits/HeroUnits/", 50,
                     32, Old, WithDefault);
    AddElementMsgs(rows, 183, 138, 50, 20);
    AddGroup(rows, {215, 214, 223, 224});
    Class<CAnimalUnit>(rows, 40, 33, "AnimalUnit", "CAnimalUnit", "../DataFiles/Content/Units/AnimalUnits/", 20, 32,
                       Old, WithDefault);
    AddElementMsgs(rows, 148, 134, 49, 19);
    Class<CMonsterUnit>(rows, 41, 33, "MonsterUnit", "CMonsterUnit", "../DataFiles/Content/Units/MonsterUnits/", 20,
                        32, Old, WithDefault);
    AddElementMsgs(rows, 148, 134, 49, 19);
    // The trailing 1.0f is the row's float value, handed to RegisterElementClass. Rows that leave
    // it out get 0.0f.
    Class<CIntelligentMonsterUnit>(rows, 42, 41, "IntelligentMonsterUnit", "CIntelligentMonsterUnit",
                                   "../DataFiles/Content/Units/MonsterUnits/IntelligentMonsterUnits/", 20, 32, Old,
                                   WithDefault, 1.0f);
    AddElementMsgs(rows, 149, 135, 50, 20);
    // Has to precede types 43, 45, 46 and 47, which all name 44 as their parent.
    Class<CArtificialUnit>(rows, 44, 33, "ArtificialUnit", "CArtificialUnit",
                           "../DataFiles/Content/Units/ArtificialUnits/", 20, 32, Old, WithDefault);
    AddElementMsgs(rows, 148, 134, 49, 19);
    // Built on the unit element, registered below the artificial unit.
    Class<CTraderUnit>(rows, 43, 44, "TraderUnit", "CTraderUnit", "../DataFiles/Content/Units/TraderUnits/", 20, 32,
                       Old, WithDefault);
    // The trader's Create Instance and Create Prototype bodies exceed its registered parent's, 165
    // against 148 and 147 against 134, while the other two sizes are equal.
    AddElementMsgs(rows, 165, 147, 49, 19);
    AddGroup(rows, {246, 247, 248, 250, 249, 251, 253, 252, 254, 259, 260, 261});
    Class<CArtilleryUnit>(rows, 46, 44, "ArtilleryUnit", "CArtilleryUnit",
                          "../DataFiles/Content/Units/ArtificialUnits/ArtilleryUnits/", 20, 32, Old, WithDefault);
    AddElementMsgs(rows, 149, 135, 50, 20);
    Class<CTransportUnit>(rows, 45, 44, "TransportUnit", "CTransportUnit",
                          "../DataFiles/Content/Units/ArtificialUnits/TransportUnits/", 20, 32, Old, WithDefault);
    AddElementMsgs(rows, 149, 135, 50, 20);
    Class<CDeployUnit>(rows, 47, 44, "DeployUnit", "CDeployUnit",
                       "../DataFiles/Content/Units/ArtificialUnits/DeployUnits/", 50, 32, Old, WithDefault);
    AddElementMsgs(rows, 149, 136, 50, 20);

    // From here to the resource item the rows go through CityClass, so their elements come from
    // the city and economy services whenever these build them.
    CityClass<CItemElement, 71>(rows, 11, "ItemElement", "CItemElement", "../DataFiles/Content/Items/", 0, 15, New,
                                WithDefault);
    AddElementMsgs(rows, 124, 69, 15, 12);
    // Uses the same C++ class as its parent 71 and therefore adds no sizes of its own; the four
    // rows above describe its messages too.
    CityClass<CItemElement, 72>(rows, 71, "Thing", "CItemElement", "../DataFiles/Content/Items/Things/", 250, 15,
                                Old, WithDefault);
    CityClass<CItem3Bonuses, 81>(rows, 71, "Item3Bonuses", "CItem3Bonuses",
                                 "../DataFiles/Content/Items/Item3Bonuses/", 30, 15, Old, WithDefault);
    AddElementMsgs(rows, 128, 75, 16, 13);
    CityClass<CResourceItem, 76>(rows, 71, "ResourceItem", "CResourceItem", "../DataFiles/Content/Items/Resources/",
                                 30, 15, Old, WithDefault);
    AddElementMsgs(rows, 127, 70, 16, 13);

    Class<CPlaceElement>(rows, 48, 32, "PlaceElement", "CPlaceElement", "../DataFiles/Content/Places/", 0, Inherit,
                         New, WithDefault);
    // The place's part adds c_PlaceInstanceSize, one byte, to the fighting element's Create
    // Instance: 132 becomes 133. Changing that constant means changing this number and the sizes
    // of the classes below it.
    AddElementMsgs(rows, 133, 101, 39, 18);
    // Shares CPlaceElement with type 48, so it needs no message sizes of its own. It must come
    // before the store, whose parent it is.
    Class<CPlaceElement>(rows, 49, 48, "WildernessBuilding", "CPlaceElement",
                         "../DataFiles/Content/Places/WildernessBuildings/", 50, 32, Old, WithDefault);
    Class<CSanctuary>(rows, 67, 48, "Sanctuary", "CSanctuary", "../DataFiles/Content/Places/Sanctuarys/", 20, 20,
                      Old, WithDefault);
    AddElementMsgs(rows, 134, 102, 40, 19);
    // The KPocket's own messages come before its element messages.
    Class<CKPocket>(rows, 66, 48, "KPocket", "CKPocket", "../DataFiles/Content/Places/KPockets/", 20, 32, Old,
                    WithDefault);
    AddGroup(rows, {262, 263});
    AddElementMsgs(rows, 134, 111, 40, 21);
    Class<CMine>(rows, 70, 48, "Mine", "CMine", "../DataFiles/Content/Places/Mines/", 10, 24, Old, WithDefault);
    AddElementMsgs(rows, 134, 105, 40, 19);
    Class<CMineralElement>(rows, 68, 48, "Mineral", "CMineralElement", "../DataFiles/Content/Places/Minerals/", 20,
                           17, New, WithDefault);
    AddElementMsgs(rows, 146, 114, 40, 19);
    AddGroup(rows, {312});
    // The stock is a class of its own under parent 0, not a child of the store, and no element
    // message sizes are listed for it.
    Class<CStoreStock>(rows, 92, 0, "StoreStock", "CStoreStock",
                       "../DataFiles/Content/Places/WildernessBuildings/Stores/Stock/", 5, 20, New, WithDefault);
    Class<CStoreElement>(rows, 50, 49, "Store", "CStoreElement",
                         "../DataFiles/Content/Places/WildernessBuildings/Stores/", 5, 26, New, WithDefault);
    // 143 is the place's 133 plus c_StoreInstanceSize, 10. If the store's part changes size, this
    // number has to move with it.
    AddElementMsgs(rows, 143, 106, 40, 19);
    AddGroup(rows, {309, 310, 311});
    // Sibling of the county player under type 27, with the same four message sizes. A change to
    // the part they have in common must be made in both places.
    Class<CCityPlayer>(rows, 29, 27, "CityPlayer", "CCityPlayer", "../DataFiles/Content/Players/CityPlayers/", 1, 32,
                       Old, WithDefault);
    AddElementMsgs(rows, 144, 81, 19, 25);

    // Parent of the industry and residential buildings, and through 55 of the town hall, the shops
    // and the guard tower, so this row opens the whole building branch.
    CityClass<CCityBuilding, 53>(rows, 48, "CityBuilding", "CCityBuilding", "../DataFiles/Content/City/CityBuildings/",
                                 0, 24, Old, WithDefault);
    AddElementMsgs(rows, 134, 104, 40, 19);
    CityClass<CIndustryBuilding, 55>(rows, 53, "IndustryBuilding", "CIndustryBuilding",
                                     "../DataFiles/Content/City/CityBuildings/IndustryBuildings/", 69, Inherit, Old,
                                     WithDefault, 1.0f);
    AddElementMsgs(rows, 139, 107, 41, 20);
    AddGroup(rows, {297});
    CityClass<CResidentialBuilding, 54>(rows, 53, "ResidentialBuilding", "CResidentialBuilding",
                                        "../DataFiles/Content/City/ResidentialBuildings/", 7, Inherit, Old,
                                        WithDefault);
    AddElementMsgs(rows, 136, 105, 41, 20);
    // The town hall's registration takes its city data record first.
    CityClass<CCityData, 91>(rows, 0, "CityData", "CCityData", "../DataFiles/Content/City/CityData/", 1, 16, Old,
                             WithDefault);
    // 219 is the largest Create Instance body in the table, one byte above the avatar player's
    // extra data at 218. Anything sized from the largest such body depends on this row.
    AddElementMsgs(rows, 219, 65, 14, 11);
    // The town hall hangs below the industry building, not directly below the city building, so
    // row 55 has to come first.
    CityClass<CTownHall, 56>(rows, 55, "TownHall", "CTownHall", "../DataFiles/Content/City/TownHall/", 23, Inherit,
                             Old, WithDefault);
    AddElementMsgs(rows, 147, 212, 42, 21);
    AddGroup(rows, {287, 288, 289, 282, 283, 284, 285, 286, 293, 294, 245, 295, 296, 290, 291});
    // Exists to be the parent of types 58 to 61. It has no prototypes and no default maker, so
    // MakeCityDefault is never called for it.
    CityClass<CCityShop, 57>(rows, 55, "CityShop", "CCityShop", "../DataFiles/Content/City/CityShop/", 0, Inherit,
                             Old, NoDefault);
    AddElementMsgs(rows, 184, 108, 42, 21);
    CityClass<CMarketPlace, 58>(rows, 57, "MarketPlace", "CMarketPlace", "../DataFiles/Content/City/MarketPlace/", 5,
                                Inherit, Old, WithDefault);
    AddElementMsgs(rows, 185, 109, 43, 22);
    CityClass<CSmithium, 59>(rows, 57, "Smithium", "CSmithium", "../DataFiles/Content/City/Smithium/", 5, Inherit,
                             Old, WithDefault);
    AddElementMsgs(rows, 185, 109, 43, 22);
    CityClass<CWorkShop, 60>(rows, 57, "WorkShop", "CWorkShop", "../DataFiles/Content/City/WorkShop/", 5, Inherit,
                             Old, WithDefault);
    AddElementMsgs(rows, 185, 109, 43, 22);
    // Listed before type 61 although its number is higher. Its parent is 55 and not the city shop,
    // which is why its sizes match the academium's and not those of the shops.
    CityClass<CBastilium, 62>(rows, 55, "Bastillium", "CBastilium", "../DataFiles/Content/City/Bastillium/", 4,
                              Inherit, Old, WithDefault, 1.0f);
    AddElementMsgs(rows, 140, 108, 42, 21);
    CityClass<CParnassium, 61>(rows, 57, "Parnassium", "CParnassium", "../DataFiles/Content/City/Parnassium/", 4,
                               Inherit, Old, WithDefault, 1.0f);
    AddElementMsgs(rows, 198, 109, 43, 22);
    CityClass<CAcademium, 63>(rows, 55, "Academium", "CAcademium", "../DataFiles/Content/City/Academium/", 2, Inherit,
                              Old, WithDefault);
    AddElementMsgs(rows, 140, 108, 42, 21);
    // Starts a separate branch under parent 0, which shares no layer with the buildings above. The
    // monument that follows is its only child here.
    CityClass<CControlPoint, 89>(rows, 0, "ControlPoint", "CControlPoint", "../DataFiles/Content/City/ControlPoint/",
                                 1, 24, Old, WithDefault);
    AddElementMsgs(rows, 134, 65, 14, 11);
    AddGroup(rows, {243, 244});
    CityClass<CMonument, 90>(rows, 89, "Monument", "CMonument", "../DataFiles/Content/Misc/Monument/", 10, 24, Old,
                             WithDefault);
    AddElementMsgs(rows, 138, 66, 15, 12);
    CityClass<CGuardTower, 64>(rows, 55, "GuardTower", "CGuardTower",
                               "../DataFiles/Content/City/CityBuildings/IndustryBuildings/GuardTowers/", 64, Inherit,
                               Old, WithDefault, 1.0f);
    AddElementMsgs(rows, 141, 109, 42, 21);
    Class<CAIMarkerElement>(rows, 87, 0, "AIMArkerElement", "CAIMarkerElement", "../DataFiles/Content/Misc/AIMarker/",
                            1, 32, Old, WithDefault);
    // The Additional Data size of 166 is meant for this class alone; the other classes in the
    // table stay at 27 or below.
    AddElementMsgs(rows, 115, 65, 14, 166);
    AddGroup(rows, {307, 308});
    // Kept directly ahead of the militia unit, whose parent it is. The two are built differently:
    // this one by its own factory, the militia unit through the city and economy services.
    Class<CNPCUnit>(rows, 36, 33, "NPCUnit", "CNPCUnit", "../DataFiles/Content/Units/NPCUnits/", 5, 32, Old,
                    WithDefault);
    AddElementMsgs(rows, 155, 134, 49, 19);
    CityClass<CMilitiaUnit, 37>(rows, 36, "MilitiaUnit", "CMilitiaUnit",
                                "../DataFiles/Content/Units/NPCUnits/MilitiaUnits/", 25, 32, Old, WithDefault);
    AddElementMsgs(rows, 156, 135, 50, 20);
    Class<CWanderingEffect>(rows, 93, 12, "WanderingEffect", "CWanderingEffect",
                            "../DataFiles/Content/Misc/WanderingEffect/", 5, 32, Old, WithDefault, 1.0f);
    AddElementMsgs(rows, 120, 70, 30, 14);
    Class<CAdminEye>(rows, 94, 0, "AdminEye", "CAdminEye", "../DataFiles/Content/Admin/", 1, 16, Old, WithDefault,
                     1.0f);
    AddElementMsgs(rows, 115, 65, 14, 11);

    // After the last class.
    AddGroup(rows, {264, 265});
    return rows;
}
}  // namespace

// Fills a row of the message kind. The class fields stay at their defaults, which is harmless
// because registration looks at the kind first and never reads them for such a row. The three
// small numbers at the end are all uint8_t, so a swapped pair compiles unnoticed.
TContentTypeRow ContentMsg(uint16_t id, const char* name, uint16_t body, uint32_t p3, uint32_t p4, bool p5,
                           bool variable, uint8_t p7, uint8_t p8, uint8_t p9)
{
    TContentTypeRow row;
    row.m_Kind = TContentTypeRow::rkMessage;
    row.m_Id = id;
    row.m_Name = name;
    row.m_BodySize = body;
    row.m_P3 = p3;
    row.m_P4 = p4;
    row.m_P5 = p5;
    row.m_VariableSize = variable;
    row.m_P7 = p7;
    row.m_P8 = p8;
    row.m_P9 = p9;
    return row;
}

// Unpacks a message row into the registry's argument order, where the name comes last and the body
// size second. The registry's result is dropped, so the caller gets no word of the outcome. The
// row must be of the message kind, which is not checked here.
void RegisterContentMsg(CMsgRegistry& registry, const TContentTypeRow& row)
{
    (void)registry.RegisterMsg(row.m_Id, row.m_BodySize, row.m_P3, row.m_P4, row.m_P5, row.m_VariableSize, row.m_P7,
                               row.m_P8, row.m_P9, row.m_Name);
}

// Appends the avatar player's extra data, then the avatar player, each with its message sizes, and
// last the player's own messages. It does not add type 22, the avatar player's parent, so whoever
// calls it must have that class listed or registered beforehand. Calling it twice on one vector
// appends the rows twice.
void AppendAvatarPlayerClassRows(std::vector<TContentTypeRow>& rows)
{
    Class<CAvatarPlayerExtraData>(
        rows, 31, 0, "AvatarPlayerExtraData", "CAvatarPlayerExtraData",
        "../DataFiles/Content/Players/ContentPlayers/AvatarPlayers/AvatarPlayerExtraData/", 0, 16, Old, WithDefault);
    AddElementMsgs(rows, 218, 65, 14, 11);
    // Its Create Prototype body of 216 bytes is the largest in the table, and larger than its own
    // Create Instance body of 178.
    Class<CAvatarPlayer>(rows, 30, 22, "AvatarPlayer", "CAvatarPlayer",
                         "../DataFiles/Content/Players/ContentPlayers/AvatarPlayers/", 25, 32, Old, WithDefault);
    AddElementMsgs(rows, 178, 216, 18, 27);
    // 134 is the one id in c_ContentMsgs that lies outside the run from 192 to 319.
    AddGroup(rows, {302, 303, 298, 299, 300, 301, 134, 305, 304});
}

// Hands out a reference to one table shared by all callers and valid until the program ends. The
// table can be read before any globals object exists, because the rows hold function pointers and
// no services.
const std::vector<TContentTypeRow>& GetContentTypeRows()
{
    // Built on the first call, and the language guarantees that this happens once even when
    // threads arrive together. An id missing from c_ContentMsgs therefore shows up at that first
    // call, before anything is registered.
    static const std::vector<TContentTypeRow> rows = BuildRows();
    return rows;
}

// Registers the table's messages and classes in row order and returns how many classes it
// registered. The services for the city classes should exist by now, since default elements are
// made here and are not made up for later in this function.
uint32_t RegisterContentElementClasses(CMsgRegistry& registry, EngineElementTypeMngr& classes,
                                       CAllocator& allocator)
{
    uint32_t registered = 0;
    for (const TContentTypeRow& row : GetContentTypeRows())
    {
        if (row.m_Kind == TContentTypeRow::rkMessage)
        {
            // Messages are registered as they come up, between the classes, and are left out of
            // the returned count.
            RegisterContentMsg(registry, row);
            continue;
        }
        // The registry asserts too, without naming the class.
        if (row.m_ClassSize > allocator.ChunkSize())
        {
            // A class exactly as large as the chunk still fits. AnnounceElementClasses is there to
            // make the chunk large enough before the engine starts, so this line points to a class
            // that the announcement did not cover.
            GLog(lmContent, lsCrash, "Element class %s (type %d, %u bytes) does not fit the element chunk of %u bytes\n",
                 row.m_ClassName, row.m_Type, static_cast<uint32_t>(row.m_ClassSize), allocator.ChunkSize());
            QV_ASSERT_TEXT(false, "sizeof(ElementClass)<=ElementsAllocator->ChunkSize()", lmContent);
        }
        // No chunk (or a class that builds none here): registered without a default element.
        CEngineElement* defaultElement = row.m_MakeDefault ? row.m_MakeDefault(allocator) : nullptr;
        // Registration goes ahead with a null default element as well, so a class without one
        // still gets its factory, its size and its place below its parent.
        classes.RegisterElementClass(row.m_Type, row.m_ParentType, row.m_Factory, row.m_ClassSize,
                                     row.m_NumOfPrototypes, row.m_Name, row.m_DataDirectory, row.m_FloatValue,
                                     defaultElement, row.m_DefaultState, row.m_OpensNewFamily);
        // Counted after the call, one for each class row. The full table gives 62, the figure
        // quoted at GetRegisteredClassCount, so that comment needs updating when a class is added
        // or removed.
        ++registered;
    }
    return registered;
}
