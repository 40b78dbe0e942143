/*
 * Lays messages out inside allocator chunks and covers their life from creation to sending or
 * release. CMsg_new validates its arguments, takes a chunk from the registry's outbound allocators
 * and lets Construct place the object at its start and fill in the header image behind it. The
 * chunk record stays with the message throughout: queues link by it, and CMsg_delete finds the
 * owning allocator through it.
 */
#include "wirebus/CMsg.h"
#include <cstring>
#include <new>
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/Assert.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsgRegistry.h"

// The image begins 32 bytes into the chunk, so a larger object would have its members overwritten
// by header writes.
static_assert(sizeof(CMsg) <= CMsg::ImageOffset(), "the message object must fit before its image");
static_assert(CMsg::ImageOffset() % 8 == 0, "the image starts aligned");

CMsg* CMsg::FromRecord(TChunkRecord* record)
{
    // The cast holds because ConstructUnfilled places the object at the very start of the chunk.
    return record ? static_cast<CMsg*>(record->m_Chunk) : nullptr;
}

CMsg* CMsg::Construct(TChunkRecord* record, uint32_t capacity, uint16_t typeWord, uint16_t dataLen,
                      uint8_t handlerType, const char* name, int creationFlag)
{
    // Here capacity is the size of the whole chunk. A 60-byte body needs 32 + 41 + 60 = 133 bytes,
    // so a 128-byte chunk would fail.
    QV_ASSERT(capacity >= MsgChunkBytes(c_HeaderSize + dataLen), lmComm);
    CMsg* msg = ConstructUnfilled(record, capacity, name, creationFlag);
    // New bodies are zero-filled; the rest of the chunk is never read.
    std::memset(msg->GetImage(), 0, c_HeaderSize + dataLen);
    // The header fields must be stored after the zero fill, which would wipe them. The maximum is
    // the requested body size, even when the chunk has space for more.
    msg->StoreMaxDataLen(dataLen);
    msg->SetHandlerType(handlerType);
    msg->StoreTypeWord(typeWord);
    msg->StoreDataLen(dataLen);
    return msg;
}

CMsg* CMsg::ConstructUnfilled(TChunkRecord* record, uint32_t capacity, const char* name, int creationFlag)
{
    QV_ASSERT(record && record->m_Chunk, lmComm);
    QV_ASSERT(capacity >= MsgChunkBytes(c_HeaderSize), lmComm);
    CMsg* msg = new (record->m_Chunk) CMsg();
    msg->m_Record = record;
    // Only the pointer is kept, so the name must outlive the message.
    msg->m_Name = name;
    // What remains for the body: a 256-byte chunk leaves 256 - 73 = 183. The assert above keeps
    // this unsigned subtraction from wrapping.
    msg->m_Capacity = capacity - MsgChunkBytes(c_HeaderSize);
    msg->m_CreationFlag = creationFlag;
    return msg;
}

void CMsg::SetDataLen(uint16_t length)
{
    QV_ASSERT(IsVarSizedMsg(), lmComm);
    QV_ASSERT_TEXT(length <= GetMaxDataLen(), "newSize<=m_MaxDataLen", lmComm);
    // Changes the length field only; body bytes stay as they were, so shrinking and growing again
    // brings the old bytes back.
    StoreDataLen(length);
}

CMsg* CMsg_new(uint32_t totalSize, uint16_t id, int flag)
{
    CComm* comm = CComm::GetCurrent();
    if (!comm)
    {
        GLog(lmComm, lsSevere, "CMsg_new(%u, %u) refused: no communication object\n", totalSize, id);
        return nullptr;
    }
    // These limits make the later narrowing to 16 bits exact: 41 gives a body of 0, and 65576
    // gives 65535.
    if (totalSize < CMsg::c_HeaderSize || totalSize > CMsg::c_MaxTotalSize)
    {
        GLog(lmComm, lsSevere, "CMsg_new refused size %u for type %u: must be 41 to %u\n", totalSize, id,
             CMsg::c_MaxTotalSize);
        return nullptr;
    }
    if (id > CMsgRegistry::c_MaxId)
    {
        GLog(lmComm, lsSevere, "CMsg_new refused type %u: ids have 10 bits\n", id);
        return nullptr;
    }
    CMsgRegistry& registry = comm->GetRegistry();
    const CMsgRegistry::TTypeInfo info = registry.GetTypeInfo(id);
    uint32_t capacity = 0;
    TChunkRecord* record = registry.GetOutboundAllocator().Take(MsgChunkBytes(totalSize), capacity);
    if (!record)
    {
        GLog(lmComm, lsSevere, "CMsg_new(%u, %u) refused: no message chunk free\n", totalSize, id);
        return nullptr;
    }
    // The flag sits in bit 10, just above the id: a variable-size type 5 becomes 0x0405.
    const uint16_t typeWord = static_cast<uint16_t>(id | (info.m_VariableSize ? CMsg::c_VariableSizeFlag : 0));
    return CMsg::Construct(record, capacity, typeWord, static_cast<uint16_t>(totalSize - CMsg::c_HeaderSize),
                           info.m_HandlerType, info.m_Name, flag);
}

// Consumes the message whatever the result, so the caller must not touch or delete it afterwards,
// even on false.
bool CMsg_Send(CMsg* msg, uint32_t word)
{
    if (!msg)
        return false;
    CComm* comm = CComm::GetCurrent();
    if (!comm)
    {
        GLog(lmComm, lsSevere, "CMsg_Send dropped a message of type %u: no communication object\n", msg->GetType());
        CMsg_delete(msg);
        return false;
    }
    return comm->Send(msg, word);
}

void CMsg_delete(CMsg* msg)
{
    if (!msg)
        return;
    TChunkRecord* record = msg->GetRecord();
    QV_ASSERT(record && record->m_Owner, lmComm);
    // The record names its own allocator, so this needs no current communication object, which
    // CMsg_Send relies on when there is none. No destructor runs; the members are plain values and
    // pointers not owned.
    record->m_Owner->FreeChunk(record);
}
