/*
 * Writes and reads the fighting part of three element messages: Create Prototype, Update Instance
 * and Additional Data. When writing, the moving element's code fills its share first and this code
 * then adds its own fields behind it. When reading, the body length is checked first, then the
 * moving element takes its share, and only then are the fighting fields stored. Writer and reader
 * of a message must keep the same field order and widths, since nothing in the bytes marks where a
 * field begins.
 */
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/unit/CFightingElement.h"
#include "wirebus/CMsg.h"
#include "bedrock/messages/MsgReaders.h"

namespace
{
// Create Prototype: the layer after the moving part, 28 bytes.
constexpr size_t c_PrototypeLayerSize = 28;
// This offset counts from the end of the base part, whose size is known only at run time, so users
// add part.GetSize() to it.
constexpr size_t c_PrototypeLayerStart =
    CMovingElement::GetMovingPrototypeOffset() + CMovingElement::c_PrototypePartSize;  // 5 after the base
constexpr size_t c_PrototypeLength = c_PrototypeLayerStart + c_PrototypeLayerSize;     // 33 after the base
// Update Instance: action points and the enemy id from byte 27; one more byte counted.
constexpr size_t c_UpdateLayerStart = 27;
constexpr size_t c_UpdateLayerSize = 9;
// The fields end at 27 + 9 = 36, one short of the length that is sent.
constexpr size_t c_UpdateLength = 37;
// Additional Data: the formation word at 11.
constexpr size_t c_AdditionalLayerStart = 11;
constexpr size_t c_AdditionalLayerSize = 4;
// The formation word ends at 11 + 4 = 15, and the length again counts one byte more.
constexpr size_t c_AdditionalLength = 16;

// Together with the formation word these ranges fill the prototype layer exactly: 4 bytes, 14
// chars and 5 shorts of 2 bytes make 28. Widening a range means raising c_PrototypeLayerSize too.
constexpr int32_t c_FirstLayerChar = 3;
constexpr int32_t c_LastLayerChar = 16;
constexpr int32_t c_FirstLayerShort = 1;
constexpr int32_t c_LastLayerShort = 5;

}  // namespace

// Adds the formation word and the attributes to a prototype that the moving element has already
// written. The base part is loaded back from the message just to learn its size: with a part of 40
// bytes this layer starts at 45 and needs room up to 73.
bool CFightingElement::CreatePrototypeMessage(CMsg& msg)
{
    if (!CMovingElement::CreatePrototypeMessage(msg))
        return false;
    TCreatePrototypeBase part;
    if (!LoadElementMsg(msg, part))
        return false;
    const size_t at = part.GetSize() + c_PrototypeLayerStart;
    if (at + c_PrototypeLayerSize > msg.GetMaxDataLen())
    {
        GLog(lmContent3, lsSevere, "Create Prototype of %I64X has no room for the fighting part\n", GetUniqueID());
        return false;
    }
    CByteWriter writer(msg.GetBody() + at, c_PrototypeLayerSize);
    writer.WriteU32(m_FormationWord);
    for (int32_t place = c_FirstLayerChar; place <= c_LastLayerChar; ++place)
        writer.WriteU8(GetCharAttribute(place));
    for (int32_t place = c_FirstLayerShort; place <= c_LastLayerShort; ++place)
        writer.WriteI16(GetShortAttribute(place));
    return !writer.Failed();
}

CMsg* CFightingElement::BuildCreatePrototypeMsg() { return BuildPrototypeMsgOfLength(c_PrototypeLength); }

bool CFightingElement::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t at = part.GetSize() + c_PrototypeLayerStart;
    // The length test stands before the base call, so a body too short for this layer is turned
    // down before the moving element has changed anything.
    if (!BodyHolds(msg, at + c_PrototypeLayerSize, lmContent3, GetUniqueID(), "Create Prototype", "fighting") ||
        !CMovingElement::InitPrototype(msg))
        return false;
    CByteReader reader(msg.GetBody() + at, c_PrototypeLayerSize);
    // The read results can be dropped from here on, because the body is known to hold all 28 bytes
    // that these reads take.
    uint32_t word = 0;
    (void)reader.ReadU32(word);
    m_FormationWord = word;
    for (int32_t place = c_FirstLayerChar; place <= c_LastLayerChar; ++place)
    {
        uint8_t value = 0;
        (void)reader.ReadU8(value);
        SetCharAttributeUnchecked(place, value);
    }
    for (int32_t place = c_FirstLayerShort; place <= c_LastLayerShort; ++place)
    {
        int16_t value = 0;
        (void)reader.ReadI16(value);
        StoreShortAttribute(place, value);
    }
    return true;
}

CMsg* CFightingElement::BuildUpdateInstanceMsg()
{
    CMsg* msg = CMovingElement::BuildUpdateInstanceMsg();
    if (!msg)
        return nullptr;
    // A message exists by now, so a failure goes through FinishElementMsg instead of returning
    // null directly as above.
    if (c_UpdateLength > msg->GetMaxDataLen())
        return FinishElementMsg(msg, false, c_UpdateLength);
    CByteWriter writer(msg->GetBody() + c_UpdateLayerStart, c_UpdateLayerSize);
    // Action points come first, then the low and the high half of the attacker's id;
    // UpdateInstance reads them back in this order.
    writer.WriteI8(GetCurrentActionPoints());
    writer.WriteU32(m_AttackerID.GetLowPart());
    writer.WriteU32(m_AttackerID.GetHighPart());
    return FinishElementMsg(msg, !writer.Failed(), c_UpdateLength);
}

bool CFightingElement::UpdateInstance(CMsg& msg)
{
    if (!BodyHolds(msg, c_UpdateLayerStart + c_UpdateLayerSize, lmContent3, GetUniqueID(), "Update Instance", "fighting") ||
        !CMovingElement::UpdateInstance(msg))
        return false;
    CByteReader reader(msg.GetBody() + c_UpdateLayerStart, c_UpdateLayerSize);
    int8_t points = 0;
    (void)reader.ReadI8(points);
    m_AttackerID = ReadIDParts(reader);
    SetCurrentActionPoints(points);
    return true;
}

bool CFightingElement::CreateAdditionalDataOfInstance(CMsg& msg)
{
    if (!CMovingElement::CreateAdditionalDataOfInstance(msg))
        return false;
    if (c_AdditionalLayerStart + c_AdditionalLayerSize > msg.GetMaxDataLen())
        return false;
    CByteWriter writer(msg.GetBody() + c_AdditionalLayerStart, c_AdditionalLayerSize);
    // This is the same word that the prototype carries, so whichever of the two messages is read
    // last decides m_FormationWord.
    writer.WriteU32(m_FormationWord);
    return !writer.Failed();
}

CMsg* CFightingElement::BuildAdditionalDataMsg()
{
    CMsg* msg = CMovingElement::BuildAdditionalDataMsg();
    // Only the length is settled here; the word itself is written by
    // CreateAdditionalDataOfInstance.
    if (msg && !SetElementMsgLength(*msg, c_AdditionalLength))
        return FinishElementMsg(msg, false, c_AdditionalLength);
    return msg;
}

bool CFightingElement::InitAdditionalDataOfInstance(CMsg& msg)
{
    if (!BodyHolds(msg, c_AdditionalLayerStart + c_AdditionalLayerSize, lmContent3, GetUniqueID(), "Additional Data", "fighting") ||
        !CMovingElement::InitAdditionalDataOfInstance(msg))
        return false;
    CByteReader reader(msg.GetBody() + c_AdditionalLayerStart, c_AdditionalLayerSize);
    uint32_t word = 0;
    (void)reader.ReadU32(word);
    m_FormationWord = word;
    GLog(lmContent3, lsDebug, "AdditionalData: setting %I64X Formation to %d and duty to %d\n", GetUniqueID(),
         static_cast<int32_t>(GetFormation()), static_cast<int32_t>(GetGroupDuty()));
    return true;
}

// Takes the id from the first 8 bytes of the body, as two 32-bit halves. A shorter body gives
// null, so callers must be ready for that.
CBaseElement* CFightingElement::GetAddressedElement(const CMsg& msg)
{
    if (msg.GetDataLen() < 8)
        return nullptr;
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    const TUniqueID id = ReadIDParts(reader);
    return ElementCast<CBaseElement>(FindElementByID(id));
}
