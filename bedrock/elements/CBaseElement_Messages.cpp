/*
 * Turns an element's state into its messages and reads a prototype message back. A builder makes
 * an empty message, fills a part record, stores it and passes FinishElementMsg the outcome and the
 * body length. Prototype messages are filled in layers, the lower one first. AI machines and the
 * prototype name come from the type registry's record, not from the element, and InitPrototype
 * writes received machines back into that record.
 */
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "wirebus/CMsg.h"

namespace
{
EngineElementTypeMngr* Types() { return CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr; }

int32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? static_cast<int32_t>(timer->GetCurrentTimeTick()) : 0;
}

// The prototype record of (type, subtype), or null when the registry lacks it.
TPrototypeEntry* PrototypeEntryOf(uint8_t type, uint8_t subType)
{
    EngineElementTypeMngr* types = Types();
    if (!types || type >= MaxElementType || !types->IsRegistered(type))
        return nullptr;
    // Subtype 0 of a type that counts no prototypes still gets a record, the type's default entry;
    // a higher subtype out of range gets null.
    if (subType >= types->GetNumOfPrototypes(type))
        return subType == 0 ? types->GetDefaultEntry(type) : nullptr;
    return types->GetPrototypeEntry(type, subType);
}
}  // namespace

bool CBaseElement::CreatePrototypeMessage(CMsg& msg)
{
    TCreatePrototypeBase part;
    // The layer below writes first and the record is then loaded back, so storing it again keeps
    // that layer's fields beside those added here.
    if (!CLowLevelElement::CreatePrototypeMessage(msg) || !LoadElementMsg(msg, part))
        return false;
    WriteBasePrototypePart(part);
    return StoreElementMsg(msg, part);
}

void CBaseElement::WriteBasePrototypePart(TCreatePrototypeBase& part) const
{
    part.m_BasePrototypeWord = m_PrototypeWord;
    const TPrototypeEntry* entry = PrototypeEntryOf(GetType(), GetSubType());
    const uint8_t count = entry ? std::min<uint8_t>(entry->m_NumOfAIMachines, c_MaxPrototypeAIMachines) : 0;
    part.SetAIMachineCount(count);
    for (uint8_t i = 0; i < count; ++i)
        part.m_AIMachines[i] = entry->m_AIMachines[i];
    part.SetName(entry ? entry->m_Name.c_str() : "");
}

bool CBaseElement::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    // Parsing precedes the lower layer's work, so a message that does not parse stops here before
    // the prototype word or the registry is touched.
    if (!ParseElementMsg(msg, part, GetUniqueID()) || !CLowLevelElement::InitPrototype(msg))
        return false;
    m_PrototypeWord = part.m_BasePrototypeWord;
    // The record is chosen by the type and subtype in the message, and resetting it drops machines
    // beyond the new count.
    if (TPrototypeEntry* entry = PrototypeEntryOf(part.m_Type, part.m_SubType))
    {
        entry->ResetAIMachines();
        entry->m_NumOfAIMachines = part.GetAIMachineCount();
        for (uint8_t i = 0; i < part.GetAIMachineCount(); ++i)
            entry->m_AIMachines[i] = part.m_AIMachines[i];
    }
    return true;
}

bool CBaseElement::CreateAdditionalDataOfInstance(CMsg& msg)
{
    TAdditionalDataBase part;
    part.m_ID = GetUniqueID();
    return StoreElementMsg(msg, part);
}

void CBaseElement::WriteBaseInstancePart(TCreateInstanceBase& part) const
{
    part = TCreateInstanceBase();
    WriteIDInstancePart(part);
    WriteMapLocatedInstancePart(part);
    WriteLOSInstancePart(part);
    // An element last ticked at 120 carries the flag in a message built at tick 120, but not at
    // 121. Without a timer the current tick is 0.
    part.SetFlag(TCreateInstanceBase::c_FlagActed, GetLastTickedTick() == CurrentTick());
}

CMsg* CBaseElement::BuildPrototypeMsgOfLength(size_t layerBytes)
{
    CMsg* msg = NewElementMsg(emCreatePrototype);
    TCreatePrototypeBase part;
    // The record is loaded back because its size is needed for the length, and the virtual
    // CreatePrototypeMessage may have been overridden.
    const bool written = msg && CreatePrototypeMessage(*msg) && LoadElementMsg(*msg, part);
    return FinishElementMsg(msg, written, part.GetSize() + layerBytes);
}

CMsg* CBaseElement::BuildCreatePrototypeMsg()
{
    return BuildPrototypeMsgOfLength(0);
}

CMsg* CBaseElement::BuildAdditionalDataMsg()
{
    CMsg* msg = NewElementMsg(emAdditionalData);
    const bool written = msg && CreateAdditionalDataOfInstance(*msg);
    return FinishElementMsg(msg, written, TAdditionalDataBase::c_BaseElementLength);
}

CMsg* CBaseElement::BuildCreateInstanceMsg()
{
    CMsg* msg = NewElementMsg(emCreateInstance);
    TCreateInstanceBase part;
    WriteBaseInstancePart(part);
    const bool written = msg && StoreElementMsg(*msg, part);
    return FinishElementMsg(msg, written, part.GetElementSpecificData());
}

CMsg* CBaseElement::BuildUpdateMsgOfLength(size_t layerBytes)
{
    CMsg* msg = NewElementMsg(emUpdateInstance);
    TUpdateInstanceBase part;
    WriteUpdateInstancePart(part);
    const bool written = msg && StoreElementMsg(*msg, part);
    return FinishElementMsg(msg, written, TUpdateInstanceBase::c_BaseElementLength + layerBytes);
}

CMsg* CBaseElement::BuildUpdateInstanceMsg()
{
    return BuildUpdateMsgOfLength(0);
}
