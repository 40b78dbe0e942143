#include "wirebus/transport/CFrameCodec.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CMsg.h"
#include "wirebus/CMsgRegistry.h"

const char* CFrameCodec::DescribeVerdict(TFrameVerdict verdict)
{
    switch (verdict)
    {
    case fvAccepted: return "accepted";
    case fvTooShort: return "shorter than a header";
    case fvTooLong: return "body longer than 65535 bytes";
    case fvUnknownId: return "unregistered type id";
    case fvLengthMismatch: return "data length differs from the body received";
    case fvSizeNotRegistered: return "body size fits no registration";
    case fvNoMemory: return "no message chunk free";
    }
    return "?";
}

bool CFrameCodec::Encode(const CMsg& msg, std::vector<uint8_t>& out)
{
    const uint32_t dataLen = msg.GetDataLen();
    if (dataLen > msg.GetCapacity())
        return false;
    const size_t start = out.size();
    out.resize(start + c_LengthBytes + c_MinPayload + dataLen);
    CByteWriter writer(out.data() + start, out.size() - start);
    writer.WriteU32(c_MinPayload + dataLen);
    // Bytes 11-14 are zero in the image (the name lives beside it).
    writer.WriteBytes(msg.GetImage() + CMsg::c_OffWireHeader, CMsg::c_WireHeaderSize);
    writer.WriteBytes(msg.GetData(), dataLen);
    if (writer.Failed())
    {
        out.resize(start);
        return false;
    }
    return true;
}

CMsg* CFrameCodec::Decode(const uint8_t* payload, size_t size, CMsgRegistry& registry, TFrameVerdict& verdict,
                          uint16_t& typeId)
{
    typeId = 0xFFFF;
    if (!payload || size < c_MinPayload)
    {
        verdict = fvTooShort;
        return nullptr;
    }
    if (size > c_MaxPayload)
    {
        verdict = fvTooLong;
        return nullptr;
    }
    CByteReader reader(payload, size);
    uint32_t serial = 0, seq = 0;
    uint16_t maxDataLen = 0, typeWord = 0, dataLen = 0;
    uint8_t byte10 = 0, byte15 = 0, handlerOnWire = 0;
    uint64_t source = 0, target = 0;
    reader.ReadU32(serial);        // 4-7
    reader.ReadU16(maxDataLen);    // 8-9: the receiver sets its own capacity
    reader.ReadU8(byte10);         // 10
    reader.Skip(4);                // 11-14: a pointer on the sender's side, meaningless here
    reader.ReadU8(byte15);         // 15
    reader.ReadU8(handlerOnWire);  // 16: taken from the local registry instead
    reader.ReadU16(typeWord);      // 17-18
    reader.ReadU16(dataLen);       // 19-20
    reader.ReadU32(seq);           // 21-24
    reader.ReadU64(source);        // 25-32
    reader.ReadU64(target);        // 33-40
    if (reader.Failed())
    {
        verdict = fvTooShort;
        return nullptr;
    }
    const uint16_t id = typeWord & CMsg::c_TypeMask;
    typeId = id;
    const size_t bodySize = reader.GetRemaining();
    bool sizeAcceptable = false;
    const CMsgRegistry::TTypeInfo info = registry.GetTypeInfo(id, dataLen, sizeAcceptable);
    if (!info.m_Registered)
    {
        verdict = fvUnknownId;
        return nullptr;
    }
    if (dataLen != bodySize)
    {
        verdict = fvLengthMismatch;
        return nullptr;
    }
    if (!sizeAcceptable)
    {
        verdict = fvSizeNotRegistered;
        return nullptr;
    }
    uint32_t capacity = 0;
    TChunkRecord* record = registry.GetInboundAllocator().Take(MsgChunkBytes(CMsg::c_HeaderSize + dataLen), capacity);
    if (!record)
    {
        verdict = fvNoMemory;
        return nullptr;
    }
    const uint16_t localTypeWord = static_cast<uint16_t>(id | (info.m_VariableSize ? CMsg::c_VariableSizeFlag : 0));
    CMsg* msg = CMsg::Construct(record, capacity, localTypeWord, dataLen, info.m_HandlerType, info.m_Name, 1);
    msg->SetSerial(serial);
    msg->GetImage()[10] = byte10;
    msg->GetImage()[15] = byte15;
    msg->SetSeq(seq);
    msg->SetSourceServer(source);
    msg->SetElementID(target);
    reader.ReadBytes(msg->GetData(), dataLen);
    verdict = fvAccepted;
    return msg;
}
