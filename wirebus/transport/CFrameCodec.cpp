#include "wirebus/transport/CFrameCodec.h"
#include <cstring>
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CMsg.h"
#include "wirebus/CMsgRegistry.h"

namespace
{
// Header bytes 11-14: the sender's pointer to its type name.
constexpr size_t c_OffSenderName = 11;
}  // namespace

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
    // Only the fields that decide the frame's fate are read here; the rest of the header is
    // copied as it stands, together with the body, in the one copy into the message.
    CByteReader reader(payload, size);
    uint16_t typeWord = 0, dataLen = 0;
    reader.Skip(CMsg::c_OffTypeWord - CMsg::c_OffWireHeader);  // 4-16
    reader.ReadU16(typeWord);                                  // 17-18
    reader.ReadU16(dataLen);                                   // 19-20
    if (reader.Failed())
    {
        verdict = fvTooShort;
        return nullptr;
    }
    const uint16_t id = typeWord & CMsg::c_TypeMask;
    typeId = id;
    const size_t bodySize = size - c_MinPayload;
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
    CMsg* msg = CMsg::ConstructUnfilled(record, capacity, info.m_Name, 1);
    uint8_t* image = msg->GetImage();
    if (!reader.Seek(0) || !reader.ReadBytes(image + CMsg::c_OffWireHeader, size))
    {
        CMsg_delete(msg);
        verdict = fvTooShort;
        return nullptr;
    }
    // What never comes from the wire: bytes 0-3 and 11-14 (pointers on the sender's side),
    // the capacity, and the handler type and variable-size bit of the local registry.
    std::memset(image, 0, CMsg::c_OffWireHeader);
    std::memset(image + c_OffSenderName, 0, 4);
    msg->StoreMaxDataLen(dataLen);
    msg->SetHandlerType(info.m_HandlerType);
    msg->StoreTypeWord(static_cast<uint16_t>(id | (info.m_VariableSize ? CMsg::c_VariableSizeFlag : 0)));
    verdict = fvAccepted;
    return msg;
}
