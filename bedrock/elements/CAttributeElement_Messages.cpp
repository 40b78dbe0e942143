/*
 * Writes and reads the attribute layer's share of the element messages and applies Change
 * Attribute messages. For prototypes and instances the base class or base part is handled first,
 * because its size decides where this layer's single byte lies. A Change Attribute message is
 * routed by the id in its body, so the element that receives the call need not be the one changed.
 * The target's type is checked, its lock is taken if it is another element, and its entries are
 * decoded, validated as a whole and only then stored through the virtual setters.
 */
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/messages/MsgHelpers.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CMsg.h"

namespace
{
// Body offset of the prototype name (single-byte, 24 bytes).
constexpr size_t c_PrototypeNameOffset = 11;

// Gives 0 when the globals or the timer do not exist.
int32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? static_cast<int32_t>(timer->GetCurrentTimeTick()) : 0;
}

// One decoded 4-byte entry: a kind byte, a place byte and a 16-bit value.
struct TChangeEntry
{
    uint8_t m_Kind = 0;
    uint8_t m_Place = 0;
    uint16_t m_Value = 0;
};
}  // namespace

bool CAttributeElement::CreatePrototypeMessage(CMsg& msg)
{
    if (!CBaseElement::CreatePrototypeMessage(msg))
        return false;
    // Loads back what the base class has just written, because the size of that part is the offset
    // of this layer's byte.
    TCreatePrototypeBase part;
    if (!LoadElementMsg(msg, part))
        return false;
    const size_t at = part.GetSize();
    if (at >= msg.GetMaxDataLen())
    {
        GLog(lmCore, lsSevere, "Create Prototype of %I64X has no room for the attribute part\n", GetUniqueID());
        return false;
    }
    uint8_t* body = msg.GetBody();
    body[at] = m_UsesProtoName ? 1 : 0;
    // The element's name replaces the prototype name: low bytes, at most 23, then a zero.
    size_t i = 0;
    // The loop leaves room for the final zero in the 24-byte field. Characters above 0xFF lose
    // their high byte: U+0141 is sent as 0x41.
    for (; i + 1 < c_ElementNameChars && m_ElementName[i]; ++i)
        body[c_PrototypeNameOffset + i] = static_cast<uint8_t>(m_ElementName[i]);
    body[c_PrototypeNameOffset + i] = 0;
    return true;
}

bool CAttributeElement::InitPrototype(CMsg& msg)
{
    if (!CBaseElement::InitPrototype(msg))
        return false;
    TCreatePrototypeBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    // The same offset as on the writing side, but tested against the length received, not the
    // capacity, so a message that ends with the base part is refused before its missing byte is
    // read.
    const size_t at = part.GetSize();
    if (at >= msg.GetDataLen())
    {
        LogRecoverable(lmCore, "Create Prototype for %I64X lacks the attribute part (%d bytes); dropped\n",
                       GetUniqueID(), msg.GetDataLen());
        return false;
    }
    m_UsesProtoName = msg.GetBody()[at] != 0;
    std::fill(std::begin(m_ElementName), std::end(m_ElementName), u'\0');
    // The cast through uint8_t keeps a byte such as 0xE9 as U+00E9; sign-extended, it would become
    // U+FFE9.
    for (size_t i = 0; i + 1 < c_ElementNameChars && part.m_Name[i]; ++i)
        m_ElementName[i] = static_cast<char16_t>(static_cast<uint8_t>(part.m_Name[i]));
    return true;
}

CMsg* CAttributeElement::BuildCreatePrototypeMsg()
{
    return BuildPrototypeMsgOfLength(GetCreatePrototypeOffset());
}

// Fills the base part step by step, stores it and sets the length last, since that depends on
// where the stored part ends.
bool CAttributeElement::WriteAttributeInstanceParts(CMsg& msg, TCreateInstanceBase& part)
{
    part = TCreateInstanceBase();
    WriteIDInstancePart(part);
    WriteMapLocatedInstancePart(part);
    WriteLOSInstancePart(part);
    // Marks the element as having acted only if its last tick is the current one.
    part.SetFlag(TCreateInstanceBase::c_FlagActed, GetLastTickedTick() == CurrentTick());
    // A default name is left out of the message; the receiver sees HasName fail and keeps its
    // default flag set.
    if (!m_DefaultName)
        part.SetName(m_ElementName);
    if (!StoreElementMsg(msg, part))
        return false;
    return SetElementMsgLength(msg, part.GetElementSpecificData() + GetCreateInstanceOffset());
}

CMsg* CAttributeElement::BuildCreateInstanceMsg()
{
    CMsg* msg = NewElementMsg(emCreateInstance);
    if (!msg)
        return nullptr;
    // Declared out here because the expected length is worked out from it after the write.
    TCreateInstanceBase part;
    const bool written = WriteAttributeInstanceParts(*msg, part);
    return FinishElementMsg(msg, written, part.GetElementSpecificData() + GetCreateInstanceOffset());
}

bool CAttributeElement::InitInstance(CMsg& msg)
{
    if (!CBaseElement::InitInstance(msg))
        return false;
    TCreateInstanceBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    // Must come before SetElementName, which clears the flag; the other way round, a received name
    // would be marked as default.
    m_DefaultName = true;
    if (part.HasName())
        SetElementName(part.m_Name);
    return true;
}

CMsg* CAttributeElement::BuildUpdateInstanceMsg()
{
    return BuildUpdateMsgOfLength(GetUpdateInstanceOffset());
}

CMsg* CAttributeElement::BuildAdditionalDataMsg()
{
    CMsg* msg = NewElementMsg(emAdditionalData);
    if (!msg)
        return nullptr;
    TAdditionalDataBase part;
    part.m_ID = GetUniqueID();
    // The extra data is added only if the base part was stored; a failure of either reaches
    // FinishElementMsg as false.
    const bool written = StoreElementMsg(*msg, part) && CreateAdditionalDataOfInstance(*msg);
    return FinishElementMsg(msg, written, TAdditionalDataBase::c_BaseElementLength + GetAdditionalDataOfInstanceOffset());
}

// May be called on any element; the one to change is looked up by the id in the body.
bool CAttributeElement::ApplyChangeAttributeMsg(CMsg& msg)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    TUniqueID targetID;
    uint8_t requiredType = 0;
    uint8_t count = 0;
    ReadUniqueID(reader, targetID);
    reader.ReadU8(requiredType);
    reader.ReadU8(count);
    // Three entries need 12 bytes after the 10 fixed ones, so at least 22 in all. Surplus bytes
    // are accepted.
    if (reader.Failed() || reader.GetRemaining() < size_t(count) * c_ChangeAttributeEntrySize)
    {
        LogRecoverable(lmCore, "Change Attribute with %d entries does not fit its body of %d bytes; dropped\n", count,
                       msg.GetDataLen());
        return false;
    }
    CIDToPointerConverter* table = GetIDTableOf(false);
    CAttributeElement* target = table ? ElementCast<CAttributeElement>(table->FindElement(targetID)) : nullptr;
    if (!target)
    {
        LogRecoverable(lmCore, "Change Attribute for unknown element %I64X; dropped\n", targetID);
        return false;
    }
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // The range test comes before the registry is asked. Without a type manager no type counts as
    // known, and the message is dropped.
    const bool typeKnown = types && requiredType < MaxElementType && types->IsRegistered(requiredType);
    if (!typeKnown || !target->IsElementOfType(c_ElementType) || !target->IsElementOfType(requiredType))
    {
        LogRecoverable(lmCore, "Change Attribute for %I64X of type %d, message asks for type %d; dropped\n", targetID,
                       target->GetType(), requiredType);
        return false;
    }
    // Another element is locked for as long as its entries are applied. If the target is this
    // element, no lock is taken here and the caller must already hold it.
    if (target != this)
    {
        CElementLock held(*target);
        const bool applied = target->ApplyChangeAttributeEntries(msg);
        return applied;
    }
    return ApplyChangeAttributeEntries(msg);
}

bool CAttributeElement::ApplyChangeAttributeEntries(CMsg& msg)
{
    // A message with a nonzero serial is skipped for an element in the active square, yet reported
    // as success: true does not prove that values changed.
    if (msg.GetSerial() != 0 && IsInActiveSquare())
        return true;
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    // Skips the 8-byte id and the type byte, which leaves the reader at the entry count.
    reader.Skip(c_ChangeAttributeFixedSize - 1);
    uint8_t count = 0;
    reader.ReadU8(count);
    // The count is a single byte, so 255 slots hold the largest possible message.
    TChangeEntry entries[255];
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t kind = 0;
        reader.ReadU8(kind);
        reader.ReadU8(entries[i].m_Place);
        reader.ReadU16(entries[i].m_Value);
        // Only the two low bits select the kind; the upper six are dropped.
        entries[i].m_Kind = kind & 0x03;
    }
    if (reader.Failed())
        return false;

    // Every entry is checked before any is applied, so a bad one changes nothing.
    for (uint32_t i = 0; i < count;)
    {
        const TChangeEntry& entry = entries[i];
        bool good = false;
        uint32_t step = 1;
        switch (entry.m_Kind)
        {
        case CHAR_ATTRIB: good = entry.m_Place < NUM_OF_CHAR_ATTRIBUTE; break;
        case SHORT_ATTRIB: good = entry.m_Place < NUM_OF_SHORT_ATTRIBUTE; break;
        case LONG_ATTRIB:
            // A long value fills two shorts, so place 14 is the last allowed, and the next entry
            // must be its continuation. The step of 2 passes over that one; a continuation met on
            // its own falls to the default case and rejects the message.
            good = entry.m_Place + 1 < NUM_OF_SHORT_ATTRIBUTE && i + 1 < count &&
                   entries[i + 1].m_Kind == LONG_CONT_ATTRIB;
            step = 2;
            break;
        default: break;
        }
        if (!good)
        {
            LogRecoverable(lmCore, "Bad change attrib entry %d (kind %d, place %d) for %I64X; dropped\n", i,
                           entry.m_Kind, entry.m_Place, GetUniqueID());
            return false;
        }
        i += step;
    }

    // Relies on the checks above: what is neither char nor short here is a long entry, and
    // entries[i + 1] exists.
    for (uint32_t i = 0; i < count;)
    {
        const TChangeEntry& entry = entries[i];
        if (entry.m_Kind == CHAR_ATTRIB)
        {
            // Char entries use only the low byte of the value: 0x0105 sets 5.
            const uint8_t value = static_cast<uint8_t>(entry.m_Value & 0xFF);
            GLog(lmCore, lsSevere, "%I64XChange char Attrib %d to %d\n", GetUniqueID(), entry.m_Place, value);
            SetCharAttribute(entry.m_Place, value);
            i += 1;
        }
        else if (entry.m_Kind == SHORT_ATTRIB)
        {
            const int16_t value = static_cast<int16_t>(entry.m_Value);
            GLog(lmCore, lsSevere, "%I64XChange Short Attrib %d to %d\n", GetUniqueID(), entry.m_Place, value);
            SetShortAttribute(entry.m_Place, value);
            i += 1;
        }
        else
        {
            // High half from this entry, low half from its continuation.
            const uint32_t bits = (uint32_t(entry.m_Value) << 16) | entries[i + 1].m_Value;
            // Values 0x0001 and then 0x2345 make 0x00012345, or 74565. The message carries the
            // high half first, while SetShortAttributeLong stores the low half at the first place.
            const int32_t value = static_cast<int32_t>(bits);
            GLog(lmCore, lsSevere, "%I64XChange Long Attrib %d to %d\n", GetUniqueID(), entry.m_Place, value);
            SetShortAttributeLong(entry.m_Place, value);
            i += 2;
        }
    }
    // Both calls run once per message, after the last entry, so the hook sees the final values. A
    // message with no entries gets here too.
    AddUpdateGraphicTypeAction();
    OnAttributesChanged();
    return true;
}
