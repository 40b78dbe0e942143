#include "bedrock/messages/MsgHelpers.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CIDToPointerConverter.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint16_t llvmtEMPTY = 0;

void CheckGuardsOf(const CMsg* msg)
{
    if (const TChunkRecord* record = msg->GetRecord())
        record->m_Owner->CheckChunkGuards(record);
}
} // namespace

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
    const uint32_t count = static_cast<uint32_t>(CMsg::c_WireHeaderSize) + bodyBytes;
    for (uint32_t i = 0; i < count; ++i)
        to[i] = from[i];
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
    const uint32_t length = msg.GetDataLen() <= msg.GetCapacity() ? msg.GetDataLen() : msg.GetCapacity();
    CByteReader reader(msg.GetData(), length);
    TUniqueID id;
    if (!ReadPackedUniqueID(reader, id))
    {
        LogRecoverable(lmComm, "message %s (type %d) has a body of %d bytes, too short for an element id\n",
                       msg.GetName(), msg.GetType(), static_cast<int>(length));
        return nullptr;
    }
    if (id == NullElementID || !table)
        return nullptr;
    return table->FindElement(id);
}
