/*
 * Brings the loss of militia and buildings into the town hall's city record, counts the militia,
 * and connects the hall to code that knows it only as an element. The hooks cast that element back
 * to CTownHall and forward the call, so InstallNoticeHooksOnce has to run before they can have an
 * effect. A building loss is applied only while the hall is in an active square and the hall
 * itself is not the attacker; a militia death is applied regardless. Residential losses end in
 * RemovePopulationOfRace, which the matching city message uses too.
 */
#include <algorithm>
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/Utf16.h"
#include "rulebook/city/CBastilium.h"
#include "rulebook/city/CGuardTower.h"
#include "rulebook/city/CMilitiaUnit.h"
#include "rulebook/city/CResidentialBuilding.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/city/TownHallServices.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/players/CCityPlayer.h"
#include "rulebook/players/SubTreeWalk.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CNPCUnit.h"

namespace
{
// Relies on the order of the state values: those above esDead count as live.
bool IsLive(const CEngineElement& element) { return static_cast<int32_t>(element.GetElementState()) > esDead; }

std::string PrototypeName(const CEngineElement& element)
{
    EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    const TPrototypeEntry* entry = types ? types->GetPrototypeEntry(element.GetType(), element.GetSubType()) : nullptr;
    return entry ? entry->m_Name : std::string();
}

// An element that cannot fight has no attacker, and the null ID returned for it leads the notices
// to treat the loss as not caused by the hall.
const TUniqueID& AttackerOf(CBaseElement& element)
{
    const auto* fighting = ElementCast<CFightingElement>(&element);
    return fighting ? fighting->GetAttackerID() : NullElementID;
}

// Counts the militia units in `hall`'s sub-tree on the bastilium's map (or off it).
int CountMilitia(CTownHall& hall, const CBastilium& bastilium, bool onBastilium)
{
    int count = 0;
    WalkSubTree(hall, [&](CEngineElement& element) {
        // Comparing the map test with `onBastilium` serves both counts: a unit inside gives true
        // == true and adds 1 to the contained count, but true == false and adds 0 to the other.
        // Each located unit thus falls into exactly one of them.
        if (&element != &bastilium && element.IsElementOfType(cetMilitia))
            if (const auto* unit = ElementCast<CMapLocatedElement>(&element))
                count += (unit->GetPosition().Map == &bastilium) == onBastilium;
        return true;
    });
    return count;
}

// The bastilium's town hall when it is placed; null otherwise.
CTownHall* PlacedHallOf(const CBastilium& bastilium)
{
    auto* parent = ElementCast<CBaseElement>(bastilium.GetParent());
    if (!parent || !parent->IsElementOfType(CTownHall::c_ElementType) || !parent->IsInActiveSquare())
        return nullptr;
    return dynamic_cast<CTownHall*>(parent);
}
}  // namespace

std::string CTownHall::DevelTypeName(int type)
{
    // A type out of range comes back as its number, so the log lines may call this before the type
    // has been checked.
    if (type < 0 || type >= TCityDataRecord::c_DevelTypes || !ContentGlobals)
        return std::to_string(type);
    return Utf16ToUtf8(ContentGlobals->GetDevelName(static_cast<unsigned>(type)));
}

CTownHall::TLocationFlags CTownHall::FlagsOf(const CMapLocatedElement& element)
{
    // The values fill TLocationFlags by position, so their order must follow its declaration.
    return {element.IsInActiveSquare(), element.IsInMySoldierSquare(), element.OccupiesSingleSquare()};
}

// ---- Militia ----

CBastilium* CTownHall::GetBastilium() const
{
    // Takes the first live one among the direct children. A dead bastilium is passed over, so to
    // the callers it is the same as having none.
    for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
    {
        auto* element = ElementCast<CBaseElement>(child);
        if (element && element->IsElementOfType(cetBastillium) && IsLive(*element))
            return dynamic_cast<CBastilium*>(element);
    }
    return nullptr;
}

int CTownHall::GetMaxMilitia() const
{
    // The test guards the division, which rounds down: a maximum of 100 at a cost of 30 would
    // allow 3 units, before the cap is applied.
    return s_MilitiaLevelCost > 0 ? std::min(c_MilitiaCap, s_MaxMilitiaLevel / s_MilitiaLevelCost) : 0;
}

int CTownHall::GetCurrentMilitia()
{
    // Reads the number stored in the bastilium, whereas the two functions below walk the tree; the
    // results come from different sources and need not agree.
    CBastilium* bastilium = GetBastilium();
    return bastilium ? bastilium->GetMilitiaCount() : 0;
}

int CTownHall::GetCurrentContainedMilitia()
{
    CBastilium* bastilium = GetBastilium();
    if (!bastilium)
        return 0;
    CTownHall* hall = PlacedHallOf(*bastilium);
    // -1 means that there is a bastilium whose hall is not placed, which differs from the 0 for no
    // bastilium. Callers must not add the result up unchecked.
    return hall ? CountMilitia(*hall, *bastilium, true) : -1;
}

int CTownHall::GetCurrentNotContainedMilitia()
{
    CBastilium* bastilium = GetBastilium();
    CTownHall* hall = bastilium ? PlacedHallOf(*bastilium) : nullptr;
    // Here both cases give 0, unlike the contained count.
    return hall ? CountMilitia(*hall, *bastilium, false) : 0;
}

void CTownHall::NotifyAboutMilitiaDeath(const CFightingElement* unit)
{
    CBastilium* bastilium = GetBastilium();
    // Tested before subtracting, because 0 - 1 cast to uint8_t would become 255.
    if (bastilium && bastilium->GetMilitiaCount() > 0)
        bastilium->SetMilitiaCount(static_cast<uint8_t>(bastilium->GetMilitiaCount() - 1));
    // The level falls even if no live bastilium is left, by the same step and with the same floor
    // of 0 as for c_MilitiaDeathMsg.
    if (m_CityData)
        Data().m_MilitiaLevel = static_cast<uint16_t>(std::max(0, Data().m_MilitiaLevel - s_MilitiaLevelCost));
    GLog(lmContentCity, lsDebug, "Town hall %I64X lost militia %I64X: bastilium militia %d, militia level %d\n",
         GetUniqueID(), unit ? unit->GetUniqueID() : NullElementID, bastilium ? int{bastilium->GetMilitiaCount()} : -1,
         m_CityData ? int{Data().m_MilitiaLevel} : -1);
}

// ---- Losses ----

void CTownHall::NotifyAboutIndustryBuildiningDestruct(CIndustryBuilding* building)
{
    if (!building || !m_CityData)
        return;
    // The record is left as it is while the hall is outside an active square.
    if (!IsInActiveSquare())
    {
        GLog(lmContentCity, lsMinor, "Town hall %I64X is not placed; the loss of %I64X waits for the server\n",
             GetUniqueID(), building->GetUniqueID());
        return;
    }
    const TUniqueID& attacker = AttackerOf(*building);
    // A building destroyed by its own town hall does not count as a loss.
    if (attacker == GetUniqueID())
        return;
    const bool tower = building->IsElementOfType(CGuardTower::c_ElementType);
    // Compares the exact type, so of the elements that cast to CIndustryBuilding only plain ones
    // and guard towers lower the development.
    if (building->GetType() != CIndustryBuilding::c_ElementType && !tower)
        return;
    TCityDataRecord& r = Data();
    const int type = building->GetDevelType();
    const int level = building->GetLevel();
    const TLocationFlags own = FlagsOf(*building), hall = FlagsOf(*this);
    // Needed already for the log line, which reads the level array before an unknown type is
    // turned away and prints 0 in that case.
    const bool known = type < TCityDataRecord::c_DevelTypes;
    GLog(lmContentCity, lsStrongDebug,
         "%s (dev:%s level %d)(Known:%d,Inner:%d,SingleSquare:%d) %I64X of %I64X (CurrLevel:%d Total:%d) "
         "(Known:%d,Inner:%d,SingleSquare:%d) got killed by %I64X\n",
         PrototypeName(*building).c_str(), DevelTypeName(type).c_str(), level, own.m_Known, own.m_Inner,
         own.m_SingleSquare, building->GetUniqueID(), GetUniqueID(), known ? int{r.m_CurrentDevelLevel[type]} : 0,
         int{r.m_TotalDevelLevel}, hall.m_Known, hall.m_Inner, hall.m_SingleSquare, attacker);
    if (!known)
    {
        LogRecoverable(lmContentCity, "building %I64X of town hall %I64X has development type %d; nothing to lose\n",
                       building->GetUniqueID(), GetUniqueID(), type);
        return;
    }
    // Two buildings of one type leave less for the second than it counted: clamped at 0.
    if (r.m_CurrentDevelLevel[type] < level || r.m_TotalDevelLevel < level)
        GLog(lmContentCity, lsMinor, "town hall %I64X has %d of type %d and %d in all, below the %d of %I64X\n",
             GetUniqueID(), int{r.m_CurrentDevelLevel[type]}, type, int{r.m_TotalDevelLevel}, level,
             building->GetUniqueID());
    // The building's level comes off both the total and its type: level 25 takes a type at 60 to
    // 35 and a total of 200 to 175. The differences are ints, so they are limited before being
    // narrowed to the unsigned fields.
    r.m_TotalDevelLevel = static_cast<uint16_t>(std::max(0, r.m_TotalDevelLevel - level));
    r.m_CurrentDevelLevel[type] = static_cast<uint8_t>(std::clamp(r.m_CurrentDevelLevel[type] - level, 0, 100));
    if (r.m_CurrentDevelLevel[type] != 0 && !tower)
        GLog(lmContentCity, lsMinor, "town hall %I64X keeps %d of type %d after losing %I64X\n", GetUniqueID(),
             int{r.m_CurrentDevelLevel[type]}, type, building->GetUniqueID());
    RefreshMirrors();
}

void CTownHall::NotifyAboutResidentialBuildiningDestruct(CResidentialBuilding* building)
{
    if (!building || !m_CityData)
        return;
    const TUniqueID& attacker = AttackerOf(*building);
    if (attacker == GetUniqueID())
        return;
    const TLocationFlags own = FlagsOf(*building), hall = FlagsOf(*this);
    GLog(lmContentCity, lsStrongDebug,
         "Residential (Known:%d,Inner:%d,SingleSquare:%d) %I64X of %I64X (Known:%d,Inner:%d,SingleSquare:%d) got "
         "killed by %I64X\n",
         own.m_Known, own.m_Inner, own.m_SingleSquare, building->GetUniqueID(), GetUniqueID(), hall.m_Known,
         hall.m_Inner, hall.m_SingleSquare, attacker);
    // Only the race is taken from the building. How many people leave is worked out in
    // RemovePopulationOfRace from the city level.
    const int race = building->GetRace();
    if (race >= TCityDataRecord::c_NumOfRaces)
    {
        LogRecoverable(lmContentCity, "residential building %I64X of town hall %I64X has race %d; nobody leaves\n",
                       building->GetUniqueID(), GetUniqueID(), race);
        return;
    }
    // Checked after the log line, so the destruction is recorded even when the population stays
    // unchanged.
    if (!IsInActiveSquare())
    {
        GLog(lmContentCity, lsMinor, "Town hall %I64X is not placed; its lost inhabitants wait for the server\n",
             GetUniqueID());
        return;
    }
    RemovePopulationOfRace(race);
}

// ---- Hooks ----

void CTownHall::InstallNoticeHooks()
{
    // In each hook, an element that is no town hall makes the cast fail and the call does nothing
    // or returns a neutral value.
    TTownHallServices& services = TownHallServices();
    services.m_NotifyAboutMilitiaDeath = [](CBaseElement& hall, CBaseElement& unit) {
        if (auto* own = dynamic_cast<CTownHall*>(&hall))
            own->NotifyAboutMilitiaDeath(ElementCast<CFightingElement>(&unit));
    };
    // A building of the wrong class arrives in the notice as null, which it tests for first.
    services.m_NotifyAboutIndustryDestruct = [](CBaseElement& hall, CBaseElement& building) {
        if (auto* own = dynamic_cast<CTownHall*>(&hall))
            own->NotifyAboutIndustryBuildiningDestruct(dynamic_cast<CIndustryBuilding*>(&building));
    };
    services.m_NotifyAboutResidentialDestruct = [](CBaseElement& hall, CBaseElement& building) {
        if (auto* own = dynamic_cast<CTownHall*>(&hall))
            own->NotifyAboutResidentialBuildiningDestruct(dynamic_cast<CResidentialBuilding*>(&building));
    };
    // -1 is the answer for an element that is no town hall.
    CNPCUnit::SetShortageSource([](CBaseElement& hall) -> int32_t {
        auto* own = dynamic_cast<CTownHall*>(&hall);
        return own ? own->FindResourceShortage() : -1;
    });
    // A dead militia unit is reported to the city player, not directly to a hall.
    CMilitiaUnit::SetDeathListener([](CEngineElement& city, CMilitiaUnit& militia) {
        if (auto* player = dynamic_cast<CCityPlayer*>(&city))
            player->NotifyAboutMilitiaDeath(militia);
    });
    // Control points know the town hall only as an element.
    services.m_CanTakePatronship = [](CBaseElement& hall, CPlayerElement& player) {
        auto* town = dynamic_cast<CTownHall*>(&hall);
        return town && town->CanTakePatronship(&player);
    };
    services.m_GetPatronID = [](const CBaseElement& hall) {
        const auto* town = dynamic_cast<const CTownHall*>(&hall);
        return town ? town->GetPatronId() : NullElementID;
    };
}

void CTownHall::InstallNoticeHooksOnce()
{
    // A local static is initialised once, on the first call, and other threads calling meanwhile
    // wait for it. The comma expression runs the installation and then supplies the value to
    // store, so calling this again is harmless.
    static const bool installed = (InstallNoticeHooks(), true);
    (void)installed;
}
