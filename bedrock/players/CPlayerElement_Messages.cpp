/*
 * Writes and reads the player's own part of the prototype, instance and additional-data messages,
 * which lies behind the parts of the element and attribute layers. A Build method takes a new
 * message, has the layers written in order and finishes it with the total length. The Create
 * methods write the player's fields and the Init methods read them back, so both sides must keep
 * the same offsets and field order. Writers check the message's capacity, readers its data length.
 * InitInstance ends in the virtual InitPlayerInstance, where derived elements read what follows
 * the player's part.
 */
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CMsg.h"

namespace
{
using namespace ElementMsgLayout;

// The player's part of each message starts right after the attribute layer's byte.
size_t PrototypePartAt(const TCreatePrototypeBase& part)
{
    return part.GetSize() + CAttributeElement::GetCreatePrototypeOffset();
}
// The start moves with the loaded header, as in the prototype message, so the result means
// something only for a part that has been filled.
size_t InstancePartAt(const TCreateInstanceBase& part)
{
    return part.GetElementSpecificData() + CAttributeElement::GetCreateInstanceOffset();
}
// Nothing of variable length precedes the player's part in Additional Data, so its start is a
// compile-time constant.
constexpr size_t c_AdditionalPartAt =
    TAdditionalDataBase::c_BaseElementLength + CAttributeElement::GetAdditionalDataOfInstanceOffset();
constexpr size_t c_UpdateLength = TUpdateInstanceBase::c_BaseElementLength +
                                  CAttributeElement::GetUpdateInstanceOffset() + 1;

// The end is the offset just past the last byte to write. It is compared with the capacity, not
// the data length, because the message is still being built; an end equal to the capacity still
// fits.
bool FitsRoom(const CMsg& msg, size_t end, const TUniqueID& element, const char* what)
{
    if (end <= msg.GetMaxDataLen())
        return true;
    GLog(lmCore, lsSevere, "%s of player %I64X has no room for the player part (%d of %d bytes)\n", what, element,
         msg.GetMaxDataLen(), static_cast<int32_t>(end));
    return false;
}
}  // namespace

bool CPlayerElement::CreatePrototypeMessage(CMsg& msg)
{
    TCreatePrototypeBase part;
    // The attribute layer writes first. The header is then loaded back from the message, because
    // its size decides where the player's part begins.
    if (!CAttributeElement::CreatePrototypeMessage(msg) || !LoadElementMsg(msg, part))
        return false;
    const size_t at = PrototypePartAt(part);
    if (!FitsRoom(msg, at + c_PlayerPrototypeSize, GetUniqueID(), "Create Prototype"))
        return false;
    CByteWriter writer(msg.GetBody() + at, c_PlayerPrototypeSize);
    for (int32_t value : m_PrototypeValues)
        writer.WriteI32(value);
    return !writer.Failed();
}

bool CPlayerElement::InitPrototype(CMsg& msg)
{
    // The whole message is checked before any layer applies its part.
    TCreatePrototypeBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t at = PrototypePartAt(part);
    if (!BodyHolds(msg, at + c_PlayerPrototypeSize, lmCore, GetUniqueID(), "Create Prototype", "player"))
        return false;
    if (!CAttributeElement::InitPrototype(msg))
        return false;
    // c_PlayerPrototypeSize must cover four bytes for each entry of m_PrototypeValues, here and in
    // the writer, or the last entries fail.
    CByteReader reader(msg.GetBody() + at, c_PlayerPrototypeSize);
    for (int32_t& value : m_PrototypeValues)
        reader.ReadI32(value);
    return !reader.Failed();
}

CMsg* CPlayerElement::BuildCreatePrototypeMsg()
{
    CMsg* msg = NewElementMsg(emCreatePrototype);
    if (!msg)
        return nullptr;
    TCreatePrototypeBase part;
    const bool written = CreatePrototypeMessage(*msg) && LoadElementMsg(*msg, part);
    return FinishElementMsg(msg, written, PrototypePartAt(part) + c_PlayerPrototypeSize);
}

// Does not call the attribute layer, unlike CreatePrototypeMessage: the earlier parts must already
// be in the message, as BuildCreateInstanceMsg arranges.
bool CPlayerElement::CreateInstanceMessage(CMsg& msg)
{
    TCreateInstanceBase part;
    if (!LoadElementMsg(msg, part))
        return false;
    const size_t at = InstancePartAt(part);
    if (!FitsRoom(msg, at + c_PlayerInstanceSize, GetUniqueID(), "Create Instance"))
        return false;
    CByteWriter writer(msg.GetBody() + at, c_PlayerInstanceSize);
    WriteUniqueID(writer, m_MasterID);
    writer.WriteU16(m_VassalCount);
    return !writer.Failed();
}

CMsg* CPlayerElement::BuildCreateInstanceMsg()
{
    CMsg* msg = NewElementMsg(emCreateInstance);
    if (!msg)
        return nullptr;
    TCreateInstanceBase part;
    // CreateInstanceMessage is virtual, so a derived element may write further bytes here. The
    // length below still ends with the player's part, and the derived Build method has to add its
    // own.
    const bool written = WriteAttributeInstanceParts(*msg, part) && CreateInstanceMessage(*msg);
    return FinishElementMsg(msg, written, InstancePartAt(part) + c_PlayerInstanceSize);
}

bool CPlayerElement::InitInstance(CMsg& msg)
{
    TCreateInstanceBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()) ||
        !BodyHolds(msg, InstancePartAt(part) + c_PlayerInstanceSize, lmCore, part.m_ID, "Create Instance", "player"))
        return false;
    return CAttributeElement::InitInstance(msg) && InitPlayerInstance(msg);
}

// Repeats the parse and the length check, so it does not depend on InitInstance having run first.
bool CPlayerElement::InitPlayerInstance(CMsg& msg)
{
    TCreateInstanceBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t at = InstancePartAt(part);
    if (!BodyHolds(msg, at + c_PlayerInstanceSize, lmCore, GetUniqueID(), "Create Instance", "player"))
        return false;
    CByteReader reader(msg.GetBody() + at, c_PlayerInstanceSize);
    // Both values go through locals, so a failed read leaves the fields as they were.
    TUniqueID master;
    uint16_t vassals = 0;
    ReadUniqueID(reader, master);
    reader.ReadU16(vassals);
    if (reader.Failed())
        return false;
    m_MasterID = master;
    m_VassalCount = vassals;
    return true;
}

bool CPlayerElement::CreateAdditionalDataOfInstance(CMsg& msg)
{
    if (!CAttributeElement::CreateAdditionalDataOfInstance(msg))
        return false;
    if (!FitsRoom(msg, c_AdditionalPartAt + c_PlayerAdditionalSize, GetUniqueID(), "Additional Data"))
        return false;
    CByteWriter writer(msg.GetBody() + c_AdditionalPartAt, c_PlayerAdditionalSize);
    // Sends the id of the element m_Master points to, not m_MasterID, which travels in Create
    // Instance. Having no master is sent as NullElementID, which InitAdditionalDataOfInstance
    // turns back into a null pointer.
    WriteUniqueID(writer, m_Master ? m_Master->GetUniqueID() : NullElementID);
    writer.WriteU16(m_AdditionalDataWord);
    return !writer.Failed();
}

bool CPlayerElement::InitAdditionalDataOfInstance(CMsg& msg)
{
    if (!BodyHolds(msg, c_AdditionalPartAt + c_PlayerAdditionalSize, lmCore, GetUniqueID(), "Additional Data", "player") ||
        !CAttributeElement::InitAdditionalDataOfInstance(msg))
        return false;
    CByteReader reader(msg.GetBody() + c_AdditionalPartAt, c_PlayerAdditionalSize);
    TUniqueID master;
    uint16_t word = 0;
    ReadUniqueID(reader, master);
    reader.ReadU16(word);
    if (reader.Failed())
        return false;
    m_AdditionalDataWord = word;
    m_Master = master == NullElementID ? nullptr : CreateDummyPlayer(master);
    return true;
}

CMsg* CPlayerElement::BuildAdditionalDataMsg()
{
    CMsg* msg = NewElementMsg(emAdditionalData);
    if (!msg)
        return nullptr;
    TAdditionalDataBase part;
    part.m_ID = GetUniqueID();
    const bool written = StoreElementMsg(*msg, part) && CreateAdditionalDataOfInstance(*msg);
    return FinishElementMsg(msg, written, c_AdditionalPartAt + c_PlayerAdditionalSize);
}

CMsg* CPlayerElement::BuildUpdateInstanceMsg()
{
    // The base element's length cancels out: what is passed is the attribute layer's update offset
    // plus one.
    return BuildUpdateMsgOfLength(c_UpdateLength - TUpdateInstanceBase::c_BaseElementLength);
}
