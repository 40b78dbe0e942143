/*
 * Fills and applies the map-located layer of Create Prototype and Create Instance. Outgoing data
 * is collected from the element into a base part. Incoming data is parsed, checked for a usable
 * corporeal state and then applied, ID layer first and map layer second. The instance path depends
 * on whether the element already stands in the spatial hash, because its changes then go through
 * setters instead of straight into the members.
 */
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "wirebus/CMsg.h"

namespace
{
// Null gives NullElementID, so callers can pass an optional pointer directly.
TUniqueID PointerId(const CEngineElement* element)
{
    if (!element)
        return NullElementID;
    return TUniqueID::FromParts(element->GetUniqueID().GetLowPart(), element->GetUniqueID().GetHighPart());
}

// The corporeal state indexes the square lists: only 0 to 5 exist.
bool CheckCorporealState(uint8_t state, const TUniqueID& element)
{
    if (state < _CORPOREAL_STATES_)
        return true;
    LogRecoverable(lmCore, "Element message for %I64X with corporeal state %d\n", element, state);
    return false;
}
}  // namespace

bool CMapLocatedElement::CreatePrototypeMessage(CMsg& msg)
{
    TCreatePrototypeBase part;
    // The part is loaded from the body and stored back, so fields that the two writers leave alone
    // keep their values.
    if (!LoadElementMsg(msg, part))
        return false;
    WriteIDPrototypePart(part);
    WriteMapLocatedPrototypePart(part);
    return StoreElementMsg(msg, part);
}

bool CMapLocatedElement::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    // Both checks stand before the first Apply call, so a refused message is not applied in part.
    if (!ParseElementMsg(msg, part, GetUniqueID()) || !CheckCorporealState(part.GetCorporealState(), GetUniqueID()))
        return false;
    return ApplyIDPrototypePart(part) && ApplyMapLocatedPrototypePart(part);
}

bool CMapLocatedElement::InitInstance(CMsg& msg)
{
    TCreateInstanceBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()) || !CheckCorporealState(part.GetCorporealState(), part.m_ID))
        return false;
    return ApplyIDInstancePart(part) && ApplyMapLocatedInstancePart(part);
}

void CMapLocatedElement::WriteMapLocatedPrototypePart(TCreatePrototypeBase& part) const
{
    part.SetWidthOffset(m_Positionoffsets);
    part.SetPaddedWidthOffset(m_PaddedPositionoffsets);
}

bool CMapLocatedElement::ApplyMapLocatedPrototypePart(const TCreatePrototypeBase& part)
{
    SetPositionoffsets(part.GetWidthOffset(), part.GetPaddedWidthOffset());
    return true;
}

void CMapLocatedElement::WriteMapLocatedInstancePart(TCreateInstanceBase& part) const
{
    part.m_Controller = PointerId(m_Controller);
    part.m_TopContainer = GetTopContainerId();
    if (IsInRevPos())
    {
        const CMapLocation where = GetPosition();
        part.SetFlag(TCreateInstanceBase::c_FlagPosition, true);
        part.m_Map = PointerId(where.Map);
        part.m_X = m_Position.x;
        part.m_Y = m_Position.y;
    }
    else
    {
        part.SetFlag(TCreateInstanceBase::c_FlagPosition, false);
        part.m_Map = NullElementID;
    }
    part.SetFlag(TCreateInstanceBase::c_FlagContained, m_Contained);
    part.SetCorporealState(m_CorporealFlag);
}

bool CMapLocatedElement::ApplyMapLocatedInstancePart(const TCreateInstanceBase& part)
{
    m_TopContainerId = part.m_TopContainer;
    const CIDToPointerConverter* table = GetIDTable();
    CMapLocatedElement* controller =
        table ? ElementCast<CMapLocatedElement>(table->FindElement(part.m_Controller)) : nullptr;
    // An element in the hash whose controller ID resolves to nothing keeps its current controller;
    // outside the hash the pointer is cleared.
    const bool inHash = IsInRevPos();
    if (controller)
        ChangeController(*controller, false, false);
    else if (!inHash)
        m_Controller = nullptr;
    // The square lists depend on the corporeal state, so a hashed element changes it through the
    // method, not the member.
    if (inHash)
        ChangeCorporealFlag(part.GetCorporealState());
    else
    {
        m_CorporealFlag = part.GetCorporealState();
        m_Contained = (part.m_Flags & TCreateInstanceBase::c_FlagContained) != 0;
    }
    if (part.m_State < esGarbage)
    {
        // Stays NULLPOINT when the message has no position or its map cannot be found.
        CMapLocation where = NULLPOINT;
        const CIDToPointerConverter* main = GetIDTableOf(false);
        CMapLocatedElement* map = nullptr;
        if (part.HasPosition() && main)
            map = ElementCast<CMapLocatedElement>(main->FindElement(part.m_Map));
        if (map)
            where = CMapLocation(map, part.m_X, part.m_Y);
        // States below esGarbage never stand in the spatial hash.
        if (inHash)
            SetPosition(NULLPOINT);
        // Written directly after a hashed element has been taken out, so the cell is remembered
        // without entering the hash.
        m_Position = where;
    }
    return true;
}
