/*
 * Keeps one city's player in step with the world: it enters the city in the regional system on
 * set-up, composes its short name, picks targets among its buildings, counts cities per patron and
 * passes losses on. The element tree is the state most of this rests on. The town hall is searched
 * for among this player's children at each use, and buildings among the hall's children, so no
 * pointer is held that could outlast its element. Target choice and loss notices both start from
 * that search and give up without a live hall.
 */
#include "rulebook/players/CCityPlayer.h"
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/ClassLayerByte.h"
#include "bedrock/elements/ElementCast.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/city/TownHallServices.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/world/CRegionalSystem.h"
#include "bedrock/messages/MsgReaders.h"

namespace
{
// The bound is inclusive: state 15 still counts as dead and 16 is the first live one.
constexpr int32_t c_LastDeadState = 15;
constexpr const char* c_NameSection = "City Name";

bool IsLive(const CBaseElement& element) { return static_cast<int32_t>(element.GetElementState()) > c_LastDeadState; }

CPlayerElement* FindPlayer(const TUniqueID& id)
{
    return ElementCast<CPlayerElement>(FindElementByID(id));
}

uint8_t Vulnerability(CBaseElement& element)
{
    // An element that is not a fighting element scores 0, which GetRandomBuilding treats as not
    // worth aiming at.
    auto* fighting = dynamic_cast<CFightingElement*>(&element);
    return fighting ? fighting->GetVulnerability() : 0;
}
}  // namespace

CCityPlayer::CCityPlayer(TUniqueID id, bool aiWorld) : CNPCPlayer(id, aiWorld)
{
    // Runs after the base constructor, so the type set here is the one that stands.
    SetType(c_ElementType);
}

CCityPlayer::CCityPlayer(TElementSnapshot& kept) : CNPCPlayer(kept)
{
    SetType(c_ElementType);
}

CCityPlayer::~CCityPlayer() = default;

// The base builds its message first and this class then adds its own layer to the result. The
// three builders below follow the same pattern.
CMsg* CCityPlayer::BuildCreatePrototypeMsg() { return AddClassLayerByte(CNPCPlayer::BuildCreatePrototypeMsg()); }

CMsg* CCityPlayer::BuildAdditionalDataMsg() { return AddClassLayerByte(CNPCPlayer::BuildAdditionalDataMsg()); }

CMsg* CCityPlayer::BuildCreateInstanceMsg() { return AddClassLayerByte(CNPCPlayer::BuildCreateInstanceMsg()); }

CMsg* CCityPlayer::BuildUpdateInstanceMsg() { return AddClassLayerByte(CNPCPlayer::BuildUpdateInstanceMsg()); }

void CCityPlayer::KillSelf() { KillChildrenAndSelf("City Player"); }

bool CCityPlayer::InitPlayerInstance(CMsg& msg)
{
    // The base goes first: if it rejects the message, the city must not be registered.
    if (!CNPCPlayer::InitPlayerInstance(msg))
        return false;
    // Registration is optional. Without content globals or a regional system it is skipped, and
    // set-up still succeeds.
    if (CRegionalSystem* regions = ContentGlobals ? ContentGlobals->GetRegionalSystem() : nullptr)
        (void)regions->AddCity(GetUniqueID(), GetPlayerLocation());
    return true;
}

// Joins prefix, base name and suffix, using spaces only around the separate parts. With prefix
// "Old", base "Ford", non-separated suffix "ton" and suffix "East" the result is "Old Fordton
// East".
std::u16string CCityPlayer::GetShortName()
{
    const std::string file = GetContentStringFileName();
    QV_ASSERT_TEXT(!file.empty(), "strcmp(GetContentStringFileName(), \"\")", lmContent);
    const int32_t count = CoreGlobals->GetIntFromStringTable(c_NameSection, "num", -1, file.c_str());
    QV_ASSERT_TEXT(count >= 0, "num >= 0", lmContent);
    // Covers a missing entry (-1) as well as 0, and keeps the modulo below from dividing by zero.
    if (count <= 0)
        return GetBaseName();
    QV_ASSERT_TEXT(CoreGlobals->GetIntFromStringTable(c_NameSection, "First Prime", -1, file.c_str()) >= 0,
                   "FirstPrime >= 0", lmContent);
    QV_ASSERT_TEXT(CoreGlobals->GetIntFromStringTable(c_NameSection, "Second Prime", -1, file.c_str()) > 0,
                   "SecondPrime > 0", lmContent);
    // Drops the low 13 bits and keeps the next 27, so the value is never negative and the index
    // lies in 0 to count - 1. Id 0x14000 gives 10; with a count of 4 the index is 2, which selects
    // "ShortPrefix2" and its companions. The same id and count give the same index every time.
    const int32_t index = static_cast<int32_t>((GetUniqueID().Get64() >> 13) & 0x7FFFFFF) % count;
    const auto text = [&](const char* key) {
        return CoreGlobals->GetStringFromStringTable(c_NameSection, StrPrintf(key, index).c_str(), u"", file.c_str());
    };
    const std::u16string prefix = text("ShortPrefix%d");
    const std::u16string suffix = text("ShortSuffix%d");
    std::u16string name = prefix;
    if (!prefix.empty())
        name += u' ';
    name += text("ShortNonSepPrefix%d");
    name += GetBaseName();
    name += text("ShortNonSepSuffix%d");
    if (!suffix.empty())
        name += u' ';
    return name + suffix;
}

CBaseElement* CCityPlayer::GetTownHall()
{
    for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
    {
        auto* element = ElementCast<CBaseElement>(child);
        if (element && element->IsElementOfType(c_TownHallType) && IsLive(*element))
            return element;
    }
    return nullptr;
}

// Draws evenly by position in two passes: count the live buildings, then walk to the k-th. With 3
// buildings and a random value of 7, k is 7 % 3 + 1 = 2, the second one. Both passes must apply
// the same test, or k no longer matches the count.
CBaseElement* CCityPlayer::PickBuilding(CBaseElement& hall)
{
    uint32_t count = 0;
    for (CBTreeElement* child = hall.GetFirstChild(); child; child = child->GetNextSibling())
    {
        const auto* element = ElementCast<CBaseElement>(child);
        count += element && element->IsElementOfType(c_CityBuildingType) && IsLive(*element) ? 1 : 0;
    }
    if (count == 0 || !ContentGlobals)
        return nullptr;
    uint32_t k = ContentGlobals->NextRandom() % count + 1;
    for (CBTreeElement* child = hall.GetFirstChild(); child; child = child->GetNextSibling())
    {
        auto* element = ElementCast<CBaseElement>(child);
        // The decrement stays last in the chain so that only matching children use up k.
        if (element && element->IsElementOfType(c_CityBuildingType) && IsLive(*element) && --k == 0)
            return element;
    }
    return nullptr;
}

CBaseElement* CCityPlayer::GetRandomBuilding()
{
    CBaseElement* hall = GetTownHall();
    if (!hall)
    {
        GLog(lmAI, lsStrongDebug, "City does not have town hall!\n");
        return nullptr;
    }
    GLog(lmAI, lsDebug5, "Town Hall%I64X\n", hall->GetUniqueID());
    CBaseElement* pick = PickBuilding(*hall);
    // One redraw only, and it may hit the same building again. With vulnerabilities 0 and 5,
    // drawing the first twice ends at the town hall.
    if (pick && Vulnerability(*pick) == 0)
        pick = PickBuilding(*hall);
    if (!pick)
    {
        GLog(lmAI, lsDebug5, "No  CityBuilding  Choosing TownHall as target\n");
        return hall;
    }
    return Vulnerability(*pick) != 0 ? pick : hall;
}

// Setting the same patron again nets out: a count of 3 drops to 2 and returns to 3.
void CCityPlayer::SetPatronId(const TUniqueID& patron)
{
    if (CPlayerElement* old = FindPlayer(GetPatronID()))
    {
        // A count the server never raised stays at 0.
        if (old->GetPatronCityCount() > 0)
            old->SetPatronCityCount(static_cast<int16_t>(old->GetPatronCityCount() - 1));
        else
            LogRecoverable(lmContent, "patron %I64X of city %I64X had no city counted\n", old->GetUniqueID(),
                           GetUniqueID());
    }
    // Must follow the block above, which still needs the old id. An id that finds no player is
    // stored all the same, with no count raised.
    StorePatronID(patron);
    if (CPlayerElement* now = FindPlayer(patron))
        now->SetPatronCityCount(static_cast<int16_t>(now->GetPatronCityCount() + 1));
}

// Shared gate for the three notices below; a null here means the notice is silently dropped.
CBaseElement* CCityPlayer::NoticeTarget()
{
    CBaseElement* hall = GetTownHall();
    return hall && hall->IsInActiveSquare() ? hall : nullptr;
}

void CCityPlayer::NotifyAboutMilitiaDeath(CBaseElement& unit)
{
    CBaseElement* hall = NoticeTarget();
    // The handler is a replaceable hook that may be unset, so it is tested before the call.
    if (hall && TownHallServices().m_NotifyAboutMilitiaDeath)
        TownHallServices().m_NotifyAboutMilitiaDeath(*hall, unit);
}

void CCityPlayer::NotifyAboutIndustryBuildiningDestruct(CBaseElement& building)
{
    CBaseElement* hall = NoticeTarget();
    if (hall && TownHallServices().m_NotifyAboutIndustryDestruct)
        TownHallServices().m_NotifyAboutIndustryDestruct(*hall, building);
}

void CCityPlayer::NotifyAboutResidentialBuildiningDestruct(CBaseElement& building)
{
    CBaseElement* hall = NoticeTarget();
    if (hall && TownHallServices().m_NotifyAboutResidentialDestruct)
        TownHallServices().m_NotifyAboutResidentialDestruct(*hall, building);
}
