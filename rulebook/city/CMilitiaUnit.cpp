/*
 * Runs a militia unit's tick, death and command checks. Each tick logs when the unit stands on a
 * dead bastilium before the ordinary update goes on. A death reaches the static listener only
 * while the city has a living town hall, and the unit's own removal follows in either case.
 */
#include "rulebook/city/CMilitiaUnit.h"
#include "bedrock/elements/ElementCast.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/TContentElementType.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint8_t c_TownHallType = 56;

bool IsAlive(const CEngineElement& element)
{
    return static_cast<int32_t>(element.GetElementState()) > esDead;
}

void NobodyListens(CEngineElement&, CMilitiaUnit&) {}
}  // namespace

// Starts as a function that does nothing, so KillSelf can call it without a null test; a
// replacement must not be null.
CMilitiaUnit::TDeathListener CMilitiaUnit::s_DeathListener = NobodyListens;

CMilitiaUnit::CMilitiaUnit(TUniqueID id, bool aiWorld) : CNPCUnit(id, aiWorld)
{
    SetType(c_ElementType);
}

CMilitiaUnit::CMilitiaUnit(TElementSnapshot& kept) : CNPCUnit(kept)
{
    SetType(c_ElementType);
}

CMilitiaUnit::~CMilitiaUnit() = default;

CMsg* CMilitiaUnit::BuildCreateInstanceMsg()
{
    return BuildNPCCreateInstanceMsg(1);
}

void CMilitiaUnit::UpdateTickState()
{
    const CMapLocation& at = GetPosition();
    const CMapLocatedElement* map = at.Map;
    // A contained unit is judged by its parent's map instead of its own position.
    if (IsContained() && ElementCast<CMapLocatedElement>(GetParent()))
        map = ElementCast<CMapLocatedElement>(GetParent())->GetPosition().Map;
    // The server may kill the fortress before its militia; the unit then stands on the map.
    if (map && map->IsElementOfType(cetBastillium) && !IsAlive(*map))
        GLog(lmContentCity, lsMinor, "Militia %I64X stands on bastilium %I64X, which is dead\n", GetUniqueID(),
             map->GetUniqueID());
    CNPCUnit::UpdateTickState();
}

bool CMilitiaUnit::ProcessTick()
{
    const TTickAction independent = [](CLowLevelElement& element) {
        static_cast<CMilitiaUnit&>(element).UpdateTickState();
        return true;
    };
    const TTickAction dependent = [](CLowLevelElement& element) {
        return static_cast<CMilitiaUnit&>(element).MakeUnitDependentTickAction();
    };
    return RunTickStep(independent, dependent);
}

void CMilitiaUnit::KillSelf()
{
    GLog(lmAI, lsDebug9, "CMilitiaUnit::KillSelf() called for %I64X \n", GetUniqueID());
    CMapLocatedElement* city = GetController();
    if (city && city->IsElementOfType(cetCityPlayer))
        for (CBTreeElement* child = city->GetFirstChild(); child; child = child->GetNextSibling())
        {
            const auto* hall = ElementCast<CEngineElement>(child);
            if (hall && hall->IsElementOfType(c_TownHallType) && IsAlive(*hall))
            {
                s_DeathListener(*city, *this);
                // Stops at the first living hall, so one death is reported once even if there are
                // several.
                break;
            }
        }
    // Goes straight to CUnitElement, passing over CNPCUnit.
    CUnitElement::KillSelf();
}

bool CMilitiaUnit::ValidateCommand(CFightingElement& element, bool)
{
    if (!IsAlive(*this) || !IsNeighbor(element))
        return false;
    if (&element == this)
        return true;
    if (!element.IsElementOfType(cetUnitElement) || IsContained() || element.IsContained())
        return false;
    // A direct child is accepted, but the walk below refuses deeper descendants: with A inside
    // this unit and B inside A, A passes and B fails. The walk ends at the first parent that is
    // not a unit.
    if (element.GetParent() == this)
        return true;
    for (CBTreeElement* parent = element.GetParent(); parent; parent = parent->GetParent())
    {
        const auto* unit = ElementCast<CEngineElement>(parent);
        if (!unit || !unit->IsElementOfType(cetUnitElement))
            break;
        if (parent == this)
            return false;
    }
    return true;
}
