/*
 * Moves the ID layer's fields between an element and the parts of its create messages. The write
 * methods fill a part from the element; the apply methods check the type against the registry
 * before they change anything, so a refused message leaves the element as it was. Both apply
 * methods pass the id through AdoptMessageID, which keeps the ID table in step.
 */
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"

namespace
{
EngineElementTypeMngr* Registry() { return CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr; }

// An id taken from a pointer (parent, owner, map, controller): the high part alone.
TUniqueID PointerId(const CEngineElement* element)
{
    if (!element)
        return NullElementID;
    return TUniqueID::FromParts(element->GetUniqueID().GetLowPart(), element->GetUniqueID().GetHighPart());
}
}  // namespace

void CEngineElement::WriteIDPrototypePart(TCreatePrototypeBase& part) const
{
    part.m_HasIdentifier = m_UniqueID != NullElementID;
    part.m_ID = m_UniqueID;
    part.m_Type = m_ElementType;
    part.m_SubType = m_SubType;
    part.m_PrototypeValue = 0;
    EngineElementTypeMngr* registry = Registry();
    // The subtype must be in range before its entry is asked for: with 4 prototypes, subtype 4
    // sends the value 0.
    if (registry && registry->IsRegistered(m_ElementType) && m_SubType < registry->GetNumOfPrototypes(m_ElementType))
        if (const TPrototypeEntry* entry = registry->GetPrototypeEntry(m_ElementType, m_SubType))
            part.m_PrototypeValue = entry->m_PrototypeValue.load(std::memory_order_relaxed);
}

bool CEngineElement::ApplyIDPrototypePart(const TCreatePrototypeBase& part)
{
    // Without a registry the types go unchecked and the prototype value is not stored.
    EngineElementTypeMngr* registry = Registry();
    if (registry && !registry->CheckMessageTypes(part.m_Type, part.m_SubType, "Create Prototype"))
        return false;
    if (part.m_HasIdentifier)
        AdoptMessageID(part.m_ID);
    m_ElementType = part.m_Type;
    m_SubType = part.m_SubType;
    if (registry)
        if (TPrototypeEntry* entry = registry->GetPrototypeEntry(part.m_Type, part.m_SubType))
            entry->m_PrototypeValue.store(part.m_PrototypeValue, std::memory_order_relaxed);
    return true;
}

void CEngineElement::WriteIDInstancePart(TCreateInstanceBase& part) const
{
    part.m_ID = m_UniqueID;
    part.SetFlag(TCreateInstanceBase::c_FlagIdentifier, m_UniqueID != NullElementID);
    // Every element of the tree is an engine element; only tests hang bare tree nodes.
    part.m_Parent = PointerId(ElementCast<const CEngineElement>(GetParent()));
    part.m_Owner = PointerId(m_Owner);
    part.m_Type = m_ElementType;
    part.m_SubType = m_SubType;
    part.m_State = m_ElementState;
    // The name starts out cleared; a layer that has one can fill it in after calling its base.
    part.ClearName();
}

bool CEngineElement::ApplyIDInstancePart(const TCreateInstanceBase& part)
{
    EngineElementTypeMngr* registry = Registry();
    // The range test comes first, so the registry is never asked about a type number of
    // MaxElementType or more.
    if (part.m_Type >= MaxElementType || (registry && !registry->IsRegistered(part.m_Type)))
    {
        LogRecoverable(lmCore, "Create Instance of %I64X with unknown element type %d\n", part.m_ID, part.m_Type);
        return false;
    }
    // The flag only changes the log text; the id is adopted either way. The message's state,
    // parent and owner are not applied here.
    const bool forced = (part.m_Flags & TCreateInstanceBase::c_FlagIdentifier) != 0;
    GLog(lmCore, lsDebug, "Setting ElementID from %I64X to %I64X(%s)\n", m_UniqueID, part.m_ID,
         forced ? "Forced" : "Not Forced");
    AdoptMessageID(part.m_ID);
    m_ElementType = part.m_Type;
    m_SubType = part.m_SubType;
    return true;
}

// An element that had no id takes the new one without being filed in the table.
void CEngineElement::AdoptMessageID(TUniqueID id)
{
    // An element filed in the ID table moves to its new key: left under the old one, the
    // entry would outlive the element.
    if (m_UniqueID != NullElementID && m_IDTable)
        ChangeUniqueID(id);
    else
        m_UniqueID = id;
}
