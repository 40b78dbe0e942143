/*
 * Builds four admin messages with fixed-size bodies. Each builder takes a zeroed, addressed
 * message from NewMessage, writes its fields over the body in wire order, and lets Finished decide
 * whether the message survives. The results of the single writes are dropped on the way because
 * Finished asks the writer once at the end. A message that comes back non-null belongs to the
 * caller.
 */
#include "faceplate/mmi/MMIAdminMessages.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CMsg.h"

namespace MMIAdminMessages
{
CMsg* NewMessage(uint16_t id, uint32_t body, const TUniqueID& target)
{
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + body, id, 1);
    if (!msg)
        return nullptr;
    // The cast keeps 16 bits, so a body must stay below 65536 bytes; the largest one built here is
    // 117.
    if (msg->IsVariableSize())
        msg->SetDataLen(uint16_t(body));
    // New bodies start zeroed.
    for (uint32_t i = 0; i < body; ++i)
        msg->GetBody()[i] = 0;
    msg->SetElementID(target.Get64());
    return msg;
}

// The wire's short id form: the low part, then the high part widened to 32 bits.
bool WriteShortID(CByteWriter& writer, const TUniqueID& id)
{
    return writer.WriteU32(id.GetLowPart()) && writer.WriteU32(id.GetHighPart());
}

CMsg* Finished(CMsg* msg, const CByteWriter& writer)
{
    // A failed writer means the fields did not fit the body. The half-filled message is freed
    // here, so a builder's caller has nothing to free when it gets null.
    if (writer.Failed())
    {
        CMsg_delete(msg);
        return nullptr;
    }
    return msg;
}
CMsg* BuildClusterBackup(const TUniqueID& server)
{
    CMsg* msg = NewMessage(c_ClusterBackupMsg, c_ClusterBackupBody, server);
    if (!msg)
        return nullptr;
    CByteWriter writer(msg->GetBody(), c_ClusterBackupBody);
    (void)writer.WriteU32(1);
    (void)writer.WriteU32(0);
    (void)writer.WriteU16(0);
    (void)writer.WriteU32(0);
    return Finished(msg, writer);
}

CMsg* BuildPlayerRequest(const TUniqueID& player)
{
    CMsg* msg = NewMessage(c_RequestMsg, c_RequestBody, NullElementID);
    if (!msg)
        return nullptr;
    // The kind and the zero take 8 bytes and the two short ids 8 each, which fills the 24 bytes of
    // c_RequestBody; another field needs a larger constant, or Finished drops the message.
    CByteWriter writer(msg->GetBody(), c_RequestBody);
    (void)writer.WriteU32(uint32_t(c_RequestPlayerKind));
    (void)writer.WriteU32(0);
    (void)WriteShortID(writer, player);
    (void)WriteShortID(writer, player);
    return Finished(msg, writer);
}

CMsg* BuildSetPosition(const TUniqueID& player, const TUniqueID& child, const TUniqueID& map, int32_t x,
                       int32_t y)
{
    CMsg* msg = NewMessage(c_SetPositionMsg, c_SetPositionBody, player);
    if (!msg)
        return nullptr;
    CByteWriter writer(msg->GetBody(), c_SetPositionBody);
    (void)WriteShortID(writer, child);
    (void)WriteShortID(writer, map);
    (void)writer.WriteU32(uint32_t(x));
    (void)writer.WriteU32(uint32_t(y));
    (void)writer.WriteU8(1);
    (void)writer.WriteU8(16);
    return Finished(msg, writer);
}

CMsg* BuildAIStatesRequest(const TUniqueID& player, const TUniqueID& controller, const TUniqueID& element)
{
    CMsg* msg = NewMessage(c_AITransferStatesMsg, c_AITransferStatesBody, player);
    if (!msg)
        return nullptr;
    CByteWriter writer(msg->GetBody(), c_AITransferStatesBody);
    (void)WriteUniqueID(writer, player);
    (void)WriteUniqueID(writer, controller);
    (void)writer.WriteU32(0);
    // 255: the states are asked for, not given.
    (void)writer.WriteU8(255);
    (void)WriteUniqueID(writer, element);
    return Finished(msg, writer);
}
}  // namespace MMIAdminMessages
