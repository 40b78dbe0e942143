/*
 * Reads ids and text from message bodies without passing the data length, and finds the elements
 * those ids name. A handler calls BodyHolds first, which logs the shortfall; the readers after it
 * stay silent and give NullElementID or shorter text when bytes run out.
 */
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "platform/text/SNPrintf.h"
#include "wirebus/CMsg.h"

CEngineElement* FindElementByID(const TUniqueID& id, const CIDToPointerConverter* table)
{
    if (!table)
        table = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    return table && id != NullElementID ? table->FindElement(id) : nullptr;
}

bool BodyHolds(const CMsg& msg, size_t needed, int module, const TUniqueID& element, const char* what,
               const char* part)
{
    if (msg.GetDataLen() >= needed)
        return true;
    // Holds the longest case: "message " plus an 11-character signed number and the zero is 20
    // bytes.
    char type[24];
    // An empty string counts as no description, just like null.
    if (!what || !*what)
    {
        SNPrintf(type, sizeof(type), "message %d", static_cast<int32_t>(msg.GetType()));
        what = *msg.GetName() ? msg.GetName() : type;
    }
    if (part)
        LogRecoverable(module, "%s for %I64X lacks the %s part (%d of %d bytes); dropped\n", what, element, part,
                       static_cast<int32_t>(msg.GetDataLen()), static_cast<int32_t>(needed));
    else
        LogRecoverable(module, "%s for %I64X has a body of %d bytes, needs %d; dropped\n", what, element,
                       static_cast<int32_t>(msg.GetDataLen()), static_cast<int32_t>(needed));
    return false;
}

TUniqueID ReadBodyID(const CMsg& msg, size_t at)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    TUniqueID id;
    if (!reader.Seek(at) || !ReadUniqueID(reader, id))
        return NullElementID;
    return id;
}

TUniqueID ReadBodyIDParts(const CMsg& msg, size_t at)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    return reader.Seek(at) ? ReadIDParts(reader) : NullElementID;
}

TUniqueID ReadIDParts(CByteReader& reader)
{
    uint32_t low = 0;
    uint32_t high = 0;
    if (!reader.ReadU32(low) || !reader.ReadU32(high))
        return NullElementID;
    // The cast drops the upper 24 bits of the second word: 0x00000105 yields the high part 0x05.
    return TUniqueID::FromParts(low, static_cast<uint8_t>(high));
}

std::u16string ReadBodyText(const CMsg& msg, size_t at, size_t maxChars)
{
    std::u16string text;
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    if (!reader.Seek(at))
        return text;
    uint16_t c = 0;
    // The size test comes first, so nothing is read once maxChars is reached. A body that ends
    // without a terminator still returns the characters read so far.
    while (text.size() < maxChars && reader.ReadU16(c) && c != 0)
        text.push_back(static_cast<char16_t>(c));
    return text;
}
