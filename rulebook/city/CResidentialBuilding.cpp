/*
 * Runs a city building that houses one race and knows whether it is an outer building. Those two
 * facts fill two bytes of the instance message, which InitInstance reads and
 * BuildCreateInstanceMsg writes. On death it informs the controlling city player before the base
 * takes over. Its display name is put together from the race, the class name and the controlling
 * player.
 */
#include "rulebook/city/CResidentialBuilding.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/world/ElementNames.h"
#include "groundwork/logger/Assert.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/players/CCityPlayer.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr size_t c_UpdateLength = 40;
constexpr size_t c_AdditionalLength = 19;
}  // namespace

CResidentialBuilding::CResidentialBuilding(TUniqueID id, bool aiWorld) : CCityBuilding(id, aiWorld)
{
    SetType(c_ElementType);
}

CResidentialBuilding::CResidentialBuilding(TElementSnapshot& kept) : CCityBuilding(kept)
{
    SetType(c_ElementType);
}

CResidentialBuilding::~CResidentialBuilding() = default;

bool CResidentialBuilding::IsDerivedResidential()
{
    return false;
}

bool CResidentialBuilding::InitInstance(CMsg& msg)
{
    // The part is bytes 20 and 21 of the content: first the race, then the outer flag. It is
    // located before the base runs, so a short message changes nothing.
    const uint8_t* part = GetContentInstancePart(msg, c_InstancePartStart, c_InstancePartEnd - c_InstancePartStart,
                                                 "residential building", GetUniqueID());
    if (!part || !CCityBuilding::InitInstance(msg))
        return false;
    // The race indexes the city's tables: an unknown one keeps the race it had.
    if (part[0] < c_NumRaces)
        SetRace(part[0]);
    else
        LogRecoverable(lmContentCity, "Residential building %I64X: race %d from the server is unknown; kept %d\n",
                       GetUniqueID(), int32_t{part[0]}, int32_t{GetRace()});
    // Any value other than 0 counts as outer; the builder below writes 1.
    SetOuterBuilding(part[1] != 0);
    return true;
}

CMsg* CResidentialBuilding::BuildCreatePrototypeMsg()
{
    return BuildPrototypeMsgOfLength(c_PrototypePartStart + c_PrototypePartSize + 1);
}

CMsg* CResidentialBuilding::BuildCreateInstanceMsg()
{
    CMsg* msg = BuildInstanceWithLength(c_InstancePartEnd);
    if (!msg)
        return nullptr;
    uint8_t* part = GetContentInstanceRoom(*msg, c_InstancePartStart, c_InstancePartEnd - c_InstancePartStart,
                                           "residential building", GetUniqueID());
    // Without room for the two bytes the half-built message is not returned as it is;
    // FinishElementMsg gets it with false and decides the result.
    if (!part)
        return FinishElementMsg(msg, false, 0);
    part[0] = GetRace();
    part[1] = IsOuterBuilding() ? 1 : 0;
    return msg;
}

CMsg* CResidentialBuilding::BuildUpdateInstanceMsg()
{
    return WithElementMsgLength(CCityBuilding::BuildUpdateInstanceMsg(), c_UpdateLength);
}

CMsg* CResidentialBuilding::BuildAdditionalDataMsg()
{
    return WithElementMsgLength(CCityBuilding::BuildAdditionalDataMsg(), c_AdditionalLength);
}

void CResidentialBuilding::KillSelf()
{
    // The notice passes this building by reference, so it has to go out before the base's
    // KillSelf. A controller that is no city player, or none at all, means no notice.
    if (auto* city = dynamic_cast<CCityPlayer*>(GetController()))
        city->NotifyAboutResidentialBuildiningDestruct(*this);
    CCityBuilding::KillSelf();
}

void CResidentialBuilding::DecideGraphicType(uint8_t type, uint8_t subType, TElementState state,
                                             uint8_t& graphicType, uint8_t& graphicSubtype)
{
    // In its normal state the building is drawn with its own type and subtype; the base picks the
    // graphic for the other states.
    if (state == static_cast<TElementState>(GetNormalState()))
    {
        graphicType = type;
        graphicSubtype = subType;
        return;
    }
    CCityBuilding::DecideGraphicType(type, subType, state, graphicType, graphicSubtype);
}

std::u16string CResidentialBuilding::GetName()
{
    DMMIHandlerInterface* mmi = CoreGlobals ? CoreGlobals->GetMMIController() : nullptr;
    CResManager* resources = mmi ? mmi->GetResManager() : nullptr;
    // Stays empty when the engine, its interface or the resource manager is absent.
    const std::u16string base = resources ? resources->GetName(GetType(), GetSubType(), 0) : u"";
    auto* player = ElementCast<CBaseElement>(GetController());
    // A building without a controller gets the plain class name, with no race, prefix or suffix.
    if (!player)
        return base;
    const std::u16string prefix = GetElementPrefix(GetUniqueID(), GetType(), GetSubType());
    const std::u16string suffix = GetElementSuffix(GetUniqueID(), GetType(), GetSubType());
    // The race is tested again because SetRace stores it unchecked.
    const std::u16string race = ContentGlobals && GetRace() < c_NumRaces ? ContentGlobals->GetRaceName(GetRace()) : u"";
    // With an empty prefix, race "Red" and base "House" this gives "Red House"; a suffix " of "
    // and a player "North" extend it to "Red House of North".
    std::u16string name = prefix + race + u" " + base;
    if (!suffix.empty())
        name += suffix + player->GetName();
    return name;
}
