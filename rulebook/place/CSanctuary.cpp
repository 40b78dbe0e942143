/*
 * Shelters units by switching their state: entry puts a unit into state 20 and leaving puts it
 * into state 32, both through MoveUnit. CanUnitEnter is the gate, but OnUnitEnter does not call
 * it, so a caller has to ask first. The message builders take the place's messages and set the
 * lengths this type uses.
 */
#include "rulebook/place/CSanctuary.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/unit/CUnitElement.h"
#include "wirebus/CMsg.h"

using namespace ContentMsgLayout;

namespace
{
constexpr size_t c_AdditionalLength = 18;
constexpr int32_t c_ShelteredState = 20;
constexpr int32_t c_ReleasedState = 32;

// Under the unit's lock: its walk ends and it stands at `where` in `state`.
void MoveUnit(CMapLocatedElement& element, const CMapLocation& where, int32_t state)
{
    CUnitElement* unit = ElementCast<CUnitElement>(&element);
    QV_ASSERT_TEXT(unit && element.IsElementOfType(cetUnit), "Unit.IsElementOfType(cetUnit)", lmContent10);
    // Lock and Unlock are paired by hand, so nothing between them may return early. Walk, state
    // and position change together for whoever takes the same lock.
    unit->Lock();
    unit->ResetWalkLoop();
    unit->SetElementState(static_cast<TElementState>(state));
    unit->SetPosition(where);
    unit->Unlock();
}
}  // namespace

CSanctuary::CSanctuary(TUniqueID id, bool aiWorld) : CPlaceElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CSanctuary::CSanctuary(TElementSnapshot& kept) : CPlaceElement(kept)
{
    // Set again after the base has been built from the snapshot, so the element ends up as type 67
    // whatever it was before.
    SetType(c_ElementType);
}

CSanctuary::~CSanctuary() = default;

bool CSanctuary::GetTerrainAt(const CMapLocation&, TTerrain& terrain)
{
    // The location plays no part: each cell of the site gets the same constant.
    SetConstantSiteTerrain(terrain);
    return true;
}

CMsg* CSanctuary::BuildCreatePrototypeMsg()
{
    return BuildPrototypeMsgOfLength(c_PrototypeBodyAfterBase);
}

CMsg* CSanctuary::BuildCreateInstanceMsg()
{
    return WithInstanceLength(CPlaceElement::BuildCreateInstanceMsg(), c_PlaceSpareInstanceEnd, GetUniqueID());
}

CMsg* CSanctuary::BuildUpdateInstanceMsg()
{
    return WithElementMsgLength(CPlaceElement::BuildUpdateInstanceMsg(), c_PlaceSpareUpdateLength);
}

CMsg* CSanctuary::BuildAdditionalDataMsg()
{
    return WithElementMsgLength(CPlaceElement::BuildAdditionalDataMsg(), c_AdditionalLength);
}

// The first matching reason is the one recorded, and 0 means admitted, so no refusal code may be
// 0. The state limit is inclusive: a unit already sheltered in state 20 is refused, while one
// released in state 32 may come back. The null test precedes IsSummoned, which needs the pointer.
bool CSanctuary::CanUnitEnter(CMapLocatedElement& element)
{
    uint32_t refusal = 0;
    CUnitElement* unit = ElementCast<CUnitElement>(&element);
    if (static_cast<int32_t>(GetElementState()) <= esDead)
        refusal = c_RecordDead;
    else if (!unit || !element.IsElementOfType(cetUnit))
        refusal = c_RecordNotAUnit;
    else if (static_cast<int32_t>(element.GetElementState()) <= c_ShelteredState)
        refusal = c_RecordNotAlive;
    else if (unit->IsSummoned())
        refusal = c_RecordSummoned;
    if (refusal != 0)
        GLogRecord(lmContent10, lsDebug, refusal, element.GetUniqueID().Get64(), GetUniqueID().Get64());
    return refusal == 0;
}

bool CSanctuary::OnUnitEnter(CMapLocatedElement& unit, const CMapLocation& where)
{
    MoveUnit(unit, where, c_ShelteredState);
    GLogRecord(lmContent10, lsDebug, c_RecordEntered, unit.GetUniqueID().Get64(), GetUniqueID().Get64(),
               static_cast<int64_t>(where.x), static_cast<int64_t>(where.y));
    return true;
}

bool CSanctuary::OnUnitLeave(CMapLocatedElement& unit, const CMapLocation& where)
{
    MoveUnit(unit, where, c_ReleasedState);
    return true;
}
