/*
 * Handles the units around and inside a place: how they enter and leave it, and what becomes of
 * them when it dies. KillSelf first hands on or drops the place's children, then calls
 * EvictElements to clear the surrounding area, and finishes with the base class's death. That
 * order matters, because eviction needs the place's position and hash while they still hold.
 * EvictElements moves what can move to a free spot and kills what finds none. OnUnitEnter and
 * OnUnitLeave are the plain versions, which just position a unit that is not contained.
 */
#include <cstdio>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/map/CRevPosHTSquare.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/Utf16.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/place/CPlaceElement.h"

namespace
{
// Measured from the centre in each direction, so a place at 100,100 searches from 68,68 to
// 132,132.
constexpr int32_t c_EvictionHalfSide = 32;
constexpr int32_t c_EvictionRings = 16;
// 63 sets the six lowest bits of the list mask.
constexpr uint32_t c_AllCorporealLists = 63;

bool IsUnit(const CMapLocatedElement& element)
{
    return element.IsElementOfType(cetUnitElement);
}

// A unit inside something the place holds leaves it; one without an owner to go to stays.
void Decontained(CMapLocatedElement& unit)
{
    if (unit.GetOwnerPtr())
        (void)unit.Decontain(true, NULLPOINT, nullptr);
    else
        LogRecoverable(lmContent, "unit %I64X of a dying place has no owner to go to; left inside\n", unit.GetUniqueID());
}
}  // namespace

// Does not ask CanUnitEnter and changes nothing but the position. On false the unit has not been
// moved.
bool CPlaceElement::OnUnitEnter(CMapLocatedElement& unit, const CMapLocation& where)
{
    if (!IsUnit(unit) || unit.IsContained())
    {
        LogRecoverable(lmContent, "place %I64X: %I64X of type %d enters, not a unit standing free; dropped\n",
                       GetUniqueID(), unit.GetUniqueID(), static_cast<int32_t>(unit.GetType()));
        return false;
    }
    unit.SetPosition(where);
    return true;
}

bool CPlaceElement::OnUnitLeave(CMapLocatedElement& unit, const CMapLocation& where)
{
    if (!IsUnit(unit) || unit.IsContained())
    {
        LogRecoverable(lmContent, "place %I64X: %I64X of type %d leaves, not a unit standing free; dropped\n",
                       GetUniqueID(), unit.GetUniqueID(), static_cast<int32_t>(unit.GetType()));
        return false;
    }
    unit.SetPosition(where);
    return true;
}

void CPlaceElement::EvictElements(CBaseElement*, CBaseElement*, bool)
{
    CRevPosHT* hash = GetRevPos();
    // The search must run in the hash that holds this place, so its pointer is matched against the
    // main and the zoomed hash. A place in neither, or off the map, evicts nothing.
    CRevPosHTQueries* queries = nullptr;
    if (CoreGlobals && hash == CoreGlobals->GetRevPosHT())
        queries = CoreGlobals->GetRevPosHT();
    else if (CoreGlobals && hash == CoreGlobals->GetRevPosHTZoomed())
        queries = CoreGlobals->GetRevPosHTZoomed();
    const CMapLocation centre = GetPosition();
    if (!queries || !centre.Map)
        return;
    TSquareElementList found;
    if (!queries->GetElementsInRect(found, centre.Offset(-c_EvictionHalfSide, -c_EvictionHalfSide),
                                    centre.Offset(c_EvictionHalfSide, c_EvictionHalfSide), c_AllCorporealLists,
                                    SQUARE_ACTIVE))
        return;
    // For a contained place the usable position is that of its outermost container.
    const CMapLocation home = IsContained() ? GetOutermostContainer().GetPosition() : centre;
    for (CMapLocatedElement* element : found)
    {
        if (!element || element == this)
            continue;
        // Elements in corporeal state 0 need no free spot and are all put on the same point.
        if (element->GetCorporealState() == 0)
        {
            if (element->IsElementOfType(cetPlaceElement))
            {
                LogRecoverable(lmContent, "place %I64X evicts place %I64X, which is not corporeal; skipped\n",
                               GetUniqueID(), element->GetUniqueID());
                continue;
            }
            element->SetPosition(home);
            continue;
        }
        // Places stand, they do not walk away.
        if (!element->IsElementOfType(CMovingElement::c_ElementType) || element->IsElementOfType(cetPlaceElement))
        {
            LogRecoverable(lmContent, "place %I64X finds %I64X of type %d in its area, which cannot move; skipped\n",
                           GetUniqueID(), element->GetUniqueID(), static_cast<int32_t>(element->GetType()));
            continue;
        }
        // Stays NULLPOINT unless the search fills it in. The search's return value is dropped, so
        // this is the sole sign that no room was found.
        CMapLocation free = NULLPOINT;
        (void)queries->FindNearestPlace(free, *element, centre, c_EvictionRings, false);
        if (free == NULLPOINT)
        {
            // No free spot within the search range means the element dies instead of staying where
            // the place stood.
            if (CBaseElement* doomed = ElementCast<CBaseElement>(element))
                doomed->KillSelf();
            continue;
        }
        element->SetPosition(free);
    }
}

// Children are sorted by kind. Contained units leave their container and contained items are
// dropped; free NPC units go to the place's parent, other free units and items to its owner. Where
// that parent or owner is missing, a free child keeps its current one.
void CPlaceElement::KillSelf()
{
    CBTreeElement* child = GetFirstChild();
    while (child)
    {
        // Taken before the child is handled, because a change of parent relinks its siblings and
        // the walk would go on in another list.
        CBTreeElement* next = child->GetNextSibling();
        CMapLocatedElement* element = ElementCast<CMapLocatedElement>(child);
        CMapLocatedElement* owner = ElementCast<CMapLocatedElement>(GetOwnerPtr());
        CMapLocatedElement* parent = ElementCast<CMapLocatedElement>(GetParent());
        // Tested before the general unit type: an NPC that also passes that test would otherwise
        // go to the owner instead of the parent.
        if (element && element->IsElementOfType(cetNPCUnit))
        {
            if (element->IsContained())
                Decontained(*element);
            else if (parent)
                element->ChangeParent(*parent, true);
        }
        else if (element && element->IsElementOfType(cetUnitElement))
        {
            if (element->IsContained())
                Decontained(*element);
            else if (owner)
                element->ChangeParent(*owner, true);
        }
        else if (element && element->IsElementOfType(cetItem))
        {
            CItemElement* item = ElementCast<CItemElement>(element);
            if (element->IsContained() && item)
                item->DroppedTo();
            else if (owner)
                element->ChangeParent(*owner, true);
        }
        else
        {
            CBaseElement* base = ElementCast<CBaseElement>(child);
            const std::string childName = base ? LogSafeText(base->GetName()) : std::string();
            LogRecoverable(lmContent, "Place %I64X %s (%s) found child %I64X of unsupported type %s (%s) !\n",
                           GetUniqueID(), LogSafeText(GetName()), GetTypeName().c_str(),
                           base ? base->GetUniqueID() : NullElementID, childName.c_str(),
                           base ? base->GetTypeName().c_str() : "");
            // A child of an unexpected kind is logged but still handed to the owner, so that it
            // does not stay with the dying place.
            if (element && owner)
                element->ChangeParent(*owner, true);
        }
        child = next;
    }
    EvictElements(nullptr, nullptr, true);
    CFightingElement::KillSelf();
    AddUpdateGraphicTypeAction();
}
