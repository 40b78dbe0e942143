/*
 * Carries the sight range, and for prototypes the corporeal state, between the element and its
 * messages. Each override runs the map-located layer first and stops when that fails, then handles
 * its own fields through the Write and Apply helpers.
 */
#include "bedrock/elements/CLOSElement.h"
#include "bedrock/messages/ElementMessages.h"
#include "wirebus/CMsg.h"

bool CLOSElement::CreatePrototypeMessage(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!CMapLocatedElement::CreatePrototypeMessage(msg) || !LoadElementMsg(msg, part))
        return false;
    // The part was loaded from the message the base layer filled, so storing it back keeps that
    // layer's fields.
    WriteLOSPrototypePart(part);
    return StoreElementMsg(msg, part);
}

bool CLOSElement::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    return CMapLocatedElement::InitPrototype(msg) && ParseElementMsg(msg, part, GetUniqueID()) &&
           ApplyLOSPrototypePart(part);
}

bool CLOSElement::InitInstance(CMsg& msg)
{
    TCreateInstanceBase part;
    if (!CMapLocatedElement::InitInstance(msg) || !ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    ApplyLOSInstancePart(part);
    return true;
}

void CLOSElement::WriteLOSPrototypePart(TCreatePrototypeBase& part) const
{
    part.SetLOSRange(m_LOSRange);
    part.SetCorporealState(GetCorporealState());
}

bool CLOSElement::ApplyLOSPrototypePart(const TCreatePrototypeBase& part)
{
    // The map-located layer checked the state against the square lists.
    if (!IsInRevPos())
        SetCorporealState(part.GetCorporealState());
    else
        ChangeCorporealFlag(part.GetCorporealState());
    // SetLOSRange clamps what the message holds, so a received 0 becomes 1.
    SetLOSRange(part.GetLOSRange());
    return true;
}

void CLOSElement::WriteLOSInstancePart(TCreateInstanceBase& part) const { part.SetLOSRange(m_LOSRange); }

void CLOSElement::ApplyLOSInstancePart(const TCreateInstanceBase& part) { SetLOSRange(part.GetLOSRange()); }
