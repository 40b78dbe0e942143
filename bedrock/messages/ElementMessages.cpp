/*
 * Converts the base parts of the four element messages between records and body bytes, and manages
 * the messages that carry them. A sender gets a zeroed body from NewElementMsg, lets the layers
 * load and store their parts, and ends with FinishElementMsg, which sets the length or frees the
 * message. A receiver goes through ParseElementMsg, which is bounded by the data length that
 * arrived. Write and Read of a record must keep the same field order, since the body has no tags
 * to tell fields apart.
 */
#include "bedrock/messages/ElementMessages.h"
#include <algorithm>
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"

// Stored as range - 1 so that 16 fits the four-bit field. The clamp comes first: 0 is kept as
// range 1 (bits 0) and 200 as range 16 (bits 15).
void TCreatePrototypeBase::SetLOSRange(uint8_t range)
{
    SetField(c_RangeMask, 0, static_cast<uint32_t>(std::clamp<int>(range, 1, 16) - 1));
}

void TCreatePrototypeBase::SetName(const char* name)
{
    std::fill(std::begin(m_Name), std::end(m_Name), '\0');
    // A null name leaves the cleared buffer, so it reads as empty. Stopping at i + 1 keeps the
    // last byte zero for longer names.
    for (size_t i = 0; name && name[i] && i + 1 < c_ElementNameChars; ++i)
        m_Name[i] = name[i];
}

bool TCreatePrototypeBase::Write(CByteWriter& writer) const
{
    writer.WriteU8(m_HasIdentifier ? 1 : 0);
    WriteUniqueID(writer, m_ID);
    writer.WriteU8(m_Type);
    writer.WriteU8(m_SubType);
    // Writes 23 characters and then a literal zero, so the wire name is terminated whatever the
    // last byte of m_Name holds.
    for (size_t i = 0; i + 1 < c_ElementNameChars; ++i)
        writer.WriteU8(static_cast<uint8_t>(m_Name[i]));
    writer.WriteU8(0);
    writer.WriteU32(m_PrototypeValue);
    writer.WriteU32(m_Bits);
    writer.WriteU32(m_BasePrototypeWord);
    // The count lives in m_Bits, written above, and that is how the reader knows how many bytes
    // follow. With a count of 3 the part is 47 + 3 = 50 bytes.
    for (uint32_t i = 0; i < GetAIMachineCount(); ++i)
        writer.WriteU8(m_AIMachines[i]);
    return !writer.Failed();
}

bool TCreatePrototypeBase::Read(CByteReader& reader)
{
    // Fills a local record and assigns it at the end, so a short body leaves the caller's record
    // as it was.
    TCreatePrototypeBase read;
    uint8_t hasIdentifier = 0;
    reader.ReadU8(hasIdentifier);
    read.m_HasIdentifier = hasIdentifier != 0;
    ReadUniqueID(reader, read.m_ID);
    reader.ReadU8(read.m_Type);
    reader.ReadU8(read.m_SubType);
    reader.ReadBytes(read.m_Name, c_ElementNameChars);
    read.m_Name[c_ElementNameChars - 1] = '\0';
    reader.ReadU32(read.m_PrototypeValue);
    reader.ReadU32(read.m_Bits);
    reader.ReadU32(read.m_BasePrototypeWord);
    // Needs m_Bits to be read already. The count is a four-bit field, so it cannot exceed the 15
    // entries of m_AIMachines.
    reader.ReadBytes(read.m_AIMachines, read.GetAIMachineCount());
    if (reader.Failed())
        return false;
    *this = read;
    return true;
}

void TCreateInstanceBase::SetLOSRange(uint8_t range)
{
    // Same encoding as in the prototype, but placed at bit 5 of the flags: range 10 is stored as 9
    // << 5 = 0x120.
    SetField(c_RangeMask, 5, static_cast<uint32_t>(std::clamp<int>(range, 1, 16) - 1));
}

void TCreateInstanceBase::SetName(const char16_t* name)
{
    std::fill(std::begin(m_Name), std::end(m_Name), u'\0');
    size_t length = 0;
    for (; name && name[length] && length + 1 < c_ElementNameChars; ++length)
        m_Name[length] = name[length];
    // The length includes the zero, so "Bob" gives 4. A null or empty name still sets the flag,
    // with length 1; ClearName is the way to send no name at all.
    m_NameLength = static_cast<uint8_t>(length + 1);
    SetFlag(c_FlagName, true);
}

void TCreateInstanceBase::ClearName()
{
    std::fill(std::begin(m_Name), std::end(m_Name), u'\0');
    m_NameLength = 0;
    SetFlag(c_FlagName, false);
}

bool TCreateInstanceBase::Write(CByteWriter& writer) const
{
    for (const TUniqueID& id : {m_TopContainer, m_Controller, m_Map, m_Parent, m_Owner, m_ID})
        WriteUniqueID(writer, id);
    writer.WriteU8(m_Type);
    writer.WriteU8(m_SubType);
    writer.WriteI32(m_State);
    writer.WriteU16(m_Flags);
    writer.WriteU8(HasName() ? m_NameLength : 0);
    if (HasPosition())
    {
        writer.WriteI32(m_X);
        writer.WriteI32(m_Y);
    }
    if (HasName())
    {
        // With length 4 this writes three characters, the zero and one further byte: 3 x 2 + 2 + 1
        // = 9, the same as 2 x 4 + 1 in GetElementSpecificData.
        const size_t length = std::min<size_t>(m_NameLength, c_ElementNameChars);
        for (size_t i = 0; i + 1 < length; ++i)
            writer.WriteU16(m_Name[i]);
        writer.WriteU16(0);
        writer.WriteU8(0);
    }
    return !writer.Failed();
}

bool TCreateInstanceBase::Read(CByteReader& reader)
{
    TCreateInstanceBase read;
    for (TUniqueID* id : {&read.m_TopContainer, &read.m_Controller, &read.m_Map, &read.m_Parent, &read.m_Owner,
                          &read.m_ID})
        ReadUniqueID(reader, *id);
    reader.ReadU8(read.m_Type);
    reader.ReadU8(read.m_SubType);
    reader.ReadI32(read.m_State);
    reader.ReadU16(read.m_Flags);
    reader.ReadU8(read.m_NameLength);
    // The flags decide which optional parts follow, so position and name can be read only after
    // them, and in this order.
    if (read.HasPosition())
    {
        reader.ReadI32(read.m_X);
        reader.ReadI32(read.m_Y);
    }
    if (read.HasName())
    {
        // Must come before the loop: a length above 24 would write past m_Name, and 0 would put
        // the terminator at index -1.
        if (read.m_NameLength == 0 || read.m_NameLength > c_ElementNameChars)
            return false;
        for (size_t i = 0; i < read.m_NameLength; ++i)
        {
            uint16_t unit = 0;
            reader.ReadU16(unit);
            read.m_Name[i] = static_cast<char16_t>(unit);
        }
        read.m_Name[read.m_NameLength - 1] = u'\0';
        // Steps over the byte that follows the name, so the reader stands at the element-specific
        // data.
        reader.Skip(1);
    }
    if (reader.Failed())
        return false;
    *this = read;
    return true;
}

bool TUpdateInstanceBase::Write(CByteWriter& writer) const
{
    WriteUniqueID(writer, m_ID);
    writer.WriteU16(m_LastRecv);
    writer.WriteU8(m_WantsToAct);
    return !writer.Failed();
}

bool TUpdateInstanceBase::Read(CByteReader& reader)
{
    TUpdateInstanceBase read;
    ReadUniqueID(reader, read.m_ID);
    reader.ReadU16(read.m_LastRecv);
    reader.ReadU8(read.m_WantsToAct);
    if (reader.Failed())
        return false;
    *this = read;
    return true;
}

bool TAdditionalDataBase::Write(CByteWriter& writer) const { return WriteUniqueID(writer, m_ID); }

bool TAdditionalDataBase::Read(CByteReader& reader)
{
    TUniqueID id;
    if (!ReadUniqueID(reader, id))
        return false;
    m_ID = id;
    return true;
}

CByteReader BodyReader(const CMsg& msg) { return CByteReader(msg.GetBody(), msg.GetDataLen()); }

CByteWriter BodyWriter(CMsg& msg) { return CByteWriter(msg.GetBody(), msg.GetMaxDataLen()); }

// Length is checked for fixed-size types too, although only variable-size ones have it stored.
bool SetElementMsgLength(CMsg& msg, size_t length)
{
    if (length > msg.GetMaxDataLen())
    {
        GLog(lmCore, lsSevere, "Element message %d needs %d body bytes, room for %d\n", msg.GetType(),
             static_cast<int>(length), msg.GetMaxDataLen());
        return false;
    }
    // A fixed-size type keeps its registered length.
    if (msg.IsVariableSize())
        msg.SetDataLen(static_cast<uint16_t>(length));
    return true;
}

CMsg* NewElementMsg(uint16_t id)
{
    CComm* comm = CComm::GetCurrent();
    // A missing communication object and a size of 0 from the registry take the same path, so
    // callers have one null result to handle.
    const uint16_t room = comm ? comm->GetRegistry().GetLargestBodySize(id) : 0;
    if (room == 0)
    {
        GLog(lmCore, lsSevere, "Element message %d is not registered; not built\n", id);
        return nullptr;
    }
    return CMsg_new(CMsg::c_HeaderSize + room, id, 1);
}

// Takes over the message: after a null result the caller must not touch its old pointer. A null
// message passes straight through, so the result of NewElementMsg can be handed on unchecked.
CMsg* FinishElementMsg(CMsg* msg, bool written, size_t length)
{
    if (!msg)
        return nullptr;
    if (!written || !SetElementMsgLength(*msg, length))
    {
        CMsg_delete(msg);
        return nullptr;
    }
    return msg;
}

// The record changes only when the whole part was read, as each Read assigns at the end.
template <class TRecord>
bool ParseElementMsg(const CMsg& msg, TRecord& record, const TUniqueID& element)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    if (record.Read(reader))
        return true;
    LogRecoverable(lmCore, "Element message %d for element %I64X does not fit its body of %d bytes; dropped\n",
                   msg.GetType(), element, msg.GetDataLen());
    return false;
}

template <class TRecord>
bool LoadElementMsg(const CMsg& msg, TRecord& record)
{
    // Uses the maximum length because the data length of a message under construction is not
    // settled until FinishElementMsg.
    CByteReader reader(msg.GetBody(), msg.GetMaxDataLen());
    return record.Read(reader);
}

template <class TRecord>
bool StoreElementMsg(CMsg& msg, const TRecord& record)
{
    CByteWriter writer(msg.GetBody(), msg.GetMaxDataLen());
    if (record.Write(writer))
        return true;
    GLog(lmCore, lsSevere, "Element message %d has no room for its base part (%d bytes)\n", msg.GetType(),
         msg.GetMaxDataLen());
    return false;
}

// The template bodies are visible only in this source file, so other files can link just the
// combinations instantiated here. A new record type needs its own lines.
template BEDROCK_API bool ParseElementMsg(const CMsg&, TCreatePrototypeBase&, const TUniqueID&);
template BEDROCK_API bool ParseElementMsg(const CMsg&, TCreateInstanceBase&, const TUniqueID&);
template BEDROCK_API bool ParseElementMsg(const CMsg&, TUpdateInstanceBase&, const TUniqueID&);
template BEDROCK_API bool ParseElementMsg(const CMsg&, TAdditionalDataBase&, const TUniqueID&);
template BEDROCK_API bool LoadElementMsg(const CMsg&, TCreatePrototypeBase&);
template BEDROCK_API bool LoadElementMsg(const CMsg&, TCreateInstanceBase&);
template BEDROCK_API bool StoreElementMsg(CMsg&, const TCreatePrototypeBase&);
template BEDROCK_API bool StoreElementMsg(CMsg&, const TCreateInstanceBase&);
template BEDROCK_API bool StoreElementMsg(CMsg&, const TUpdateInstanceBase&);
template BEDROCK_API bool StoreElementMsg(CMsg&, const TAdditionalDataBase&);
