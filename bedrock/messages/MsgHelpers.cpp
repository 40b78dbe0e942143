/*
 * Helpers over a message's header and the start of its body: checking and setting the target
 * element id, copying one message into another, resolving the element a body names, and writing an
 * absolute position. Sizes are checked against the chunk's capacity as well as the declared
 * lengths, because the declared length alone does not prove that the memory is there.
 */
#include "bedrock/messages/MsgHelpers.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/map/CMapLocation.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint16_t llvmtEMPTY = 0;
constexpr uint16_t c_GoAbsPositionBytes = 17;
constexpr uint8_t c_WalkStepsMask = 0x0F;

void CheckGuardsOf(const CMsg* msg)
{
    // A message without a chunk record has no guards to compare and is passed over.
    if (const TChunkRecord* record = msg->GetRecord())
        record->m_Owner->CheckChunkGuards(record);
}
}  // namespace

CMsg* CheckNullElementID(CMsg* msg)
{
    QV_ASSERT_TEXT(msg && msg->GetElementID() == NullElementID.Get64(), "m_ElementID == NullElementID", lmComm);
    return msg;
}

CMsg* CopyFrom(CMsg* msg, const CMsg* other)
{
    QV_ASSERT_TEXT(msg && other && msg->GetType() == other->GetType(), "GetType()==OtherMsg->GetType()", lmComm);
    QV_ASSERT_TEXT(msg->GetType() != llvmtEMPTY, "GetType() != llvmtEMPTY", lmComm);
    const uint32_t bodyBytes = other->GetDataLen();
    // Checked before the copy: a body longer than this chunk would overwrite its neighbour.
    QV_ASSERT_TEXT(bodyBytes <= msg->GetCapacity() && bodyBytes <= other->GetCapacity(),
                   "OtherMsg->GetDataLen()<=GetCapacity()", lmComm);
    const uint8_t* from = other->GetImage() + CMsg::c_OffWireHeader;
    uint8_t* to = msg->GetImage() + CMsg::c_OffWireHeader;
    // The wire header and body are copied as one run, so both offsets start at the wire header;
    // whatever precedes it in the target stays its own.
    const uint32_t count = static_cast<uint32_t>(CMsg::c_WireHeaderSize) + bodyBytes;
    for (uint32_t i = 0; i < count; ++i)
        to[i] = from[i];
    // Checked after the copy, so that a write past the end of the chunk is noticed here and not at
    // some later use.
    CheckGuardsOf(msg);
    CheckGuardsOf(other);
    return msg;
}

TUniqueID GetTargetElementID(const CMsg& msg) { return TUniqueID::From64(msg.GetElementID()); }

void SetTargetElementID(CMsg& msg, const TUniqueID& id) { msg.SetElementID(id.Get64()); }

CEngineElement* GetBodyElement(const CMsg& msg, const CIDToPointerConverter* table)
{
    if (!table)
        table = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    // The smaller of the two lengths, so a header that claims 500 bytes in a chunk of 100 lets the
    // reader see 100.
    const uint32_t length = msg.GetDataLen() <= msg.GetCapacity() ? msg.GetDataLen() : msg.GetCapacity();
    CByteReader reader(msg.GetData(), length);
    TUniqueID id;
    if (!ReadPackedUniqueID(reader, id))
    {
        LogRecoverable(lmComm, "message %s (type %d) has a body of %d bytes, too short for an element id\n",
                       msg.GetName(), msg.GetType(), static_cast<int>(length));
        return nullptr;
    }
    // The null id is stopped before the lookup, since the table would resolve it to the World
    // root.
    if (id == NullElementID || !table)
        return nullptr;
    return table->FindElement(id);
}

void PutGoAbsPosition(CMsg& msg, const CMapLocation& where, int32_t walkSteps)
{
    QV_ASSERT_TEXT(msg.GetMaxDataLen() >= c_GoAbsPositionBytes && msg.GetCapacity() >= c_GoAbsPositionBytes,
                   "GetMaxDataLen()>=17", lmComm);
    CByteWriter writer(msg.GetBody(), c_GoAbsPositionBytes);
    WriteUniqueID(writer, where.Map ? where.Map->GetUniqueID() : NullElementID);
    writer.WriteI32(where.x);
    writer.WriteI32(where.y);
    // Only the low four bits travel: 18 steps are sent as 2, and -1 as 15.
    writer.WriteU8(static_cast<uint8_t>(walkSteps & c_WalkStepsMask));
}
