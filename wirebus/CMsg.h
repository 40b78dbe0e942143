#pragma once
#include <cstddef>
#include <cstdint>
#include "wirebus/WirebusExport.h"

struct TChunkRecord;

// A message: a chunk of one of the registry's allocators. The chunk starts with this object
// (the chunk record and the type name, kept beside the image) and continues with the exact
// 41-byte header image and the body. Image bytes 0-3 and 11-14 stay zero: the record and
// the name live in the members. Any thread may read or write a message it holds; a message
// belongs to one holder at a time (creator, queue, transport or handler).
class WIREBUS_API CMsg
{
public:
    static constexpr uint32_t c_HeaderSize = 41;
    static constexpr uint32_t c_MaxBodySize = 65535;
    static constexpr uint32_t c_MaxTotalSize = c_HeaderSize + c_MaxBodySize;
    static constexpr uint16_t c_TypeMask = 0x03FF;
    static constexpr uint16_t c_VariableSizeFlag = 0x0400;

    // Header offsets.
    static constexpr size_t c_OffSerial = 4;         // u32
    static constexpr size_t c_OffMaxDataLen = 8;     // u16
    static constexpr size_t c_OffHandlerType = 16;   // u8
    static constexpr size_t c_OffTypeWord = 17;      // u16: id in bits 0-9, variable size in bit 10
    static constexpr size_t c_OffDataLen = 19;       // u16
    static constexpr size_t c_OffSeq = 21;           // u32
    static constexpr size_t c_OffSourceServer = 25;  // id: u32 low, u32 high
    static constexpr size_t c_OffElementID = 33;     // id: u32 low, u32 high
    // Bytes 4-40 are what travels and what copies and back-ups take.
    static constexpr size_t c_OffWireHeader = 4;
    static constexpr size_t c_WireHeaderSize = c_HeaderSize - c_OffWireHeader;

    // The message whose chunk this record keeps (queues link messages through records).
    static CMsg* FromRecord(TChunkRecord* record);

    uint8_t* GetImage() { return reinterpret_cast<uint8_t*>(this) + ImageOffset(); }
    const uint8_t* GetImage() const { return reinterpret_cast<const uint8_t*>(this) + ImageOffset(); }
    uint8_t* GetData() { return GetImage() + c_HeaderSize; }
    const uint8_t* GetData() const { return GetImage() + c_HeaderSize; }
    uint8_t* GetBody() { return GetData(); }
    const uint8_t* GetBody() const { return GetData(); }
    TChunkRecord* GetRecord() const { return m_Record; }
    // The registered name of the type ("" when it has none).
    const char* GetName() const { return m_Name ? m_Name : ""; }
    // Body bytes the chunk can hold beyond the header (at least the maximum data length).
    uint32_t GetCapacity() const { return m_Capacity; }
    // The third argument of CMsg_new (1 for messages, 0 for local buffers).
    int GetCreationFlag() const { return m_CreationFlag; }

    uint32_t GetSerial() const { return Load32(c_OffSerial); }
    void SetSerial(uint32_t serial) { Store32(c_OffSerial, serial); }
    uint16_t GetMaxDataLen() const { return Load16(c_OffMaxDataLen); }
    uint8_t GetHandlerType() const { return GetImage()[c_OffHandlerType]; }
    void SetHandlerType(uint8_t type) { GetImage()[c_OffHandlerType] = type; }
    uint16_t GetTypeWord() const { return Load16(c_OffTypeWord); }
    uint16_t GetType() const { return GetTypeWord() & c_TypeMask; }
    bool IsVariableSize() const { return (GetTypeWord() & c_VariableSizeFlag) != 0; }
    bool IsVarSizedMsg() const { return IsVariableSize(); }
    uint16_t GetDataLen() const { return Load16(c_OffDataLen); }
    // Only for variable-size types and never above the maximum data length (asserts).
    void SetDataLen(uint16_t length);
    uint32_t GetSeq() const { return Load32(c_OffSeq); }
    void SetSeq(uint32_t seq) { Store32(c_OffSeq, seq); }
    uint64_t GetSourceServer() const { return Load64(c_OffSourceServer); }
    void SetSourceServer(uint64_t id) { Store64(c_OffSourceServer, id); }
    uint64_t GetElementID() const { return Load64(c_OffElementID); }
    void SetElementID(uint64_t id) { Store64(c_OffElementID, id); }

    // Library side: lays a fresh message out in a chunk (header and body zeroed).
    static CMsg* Construct(TChunkRecord* record, uint32_t capacity, uint16_t typeWord, uint16_t dataLen,
                           uint8_t handlerType, const char* name, int creationFlag);
    // Library side: the message object only; the caller writes every header byte and the body
    // (a received frame, copied in once).
    static CMsg* ConstructUnfilled(TChunkRecord* record, uint32_t capacity, const char* name, int creationFlag);
    // Raw writes of the fields that only the library sets.
    void StoreTypeWord(uint16_t word) { Store16(c_OffTypeWord, word); }
    void StoreDataLen(uint16_t length) { Store16(c_OffDataLen, length); }
    void StoreMaxDataLen(uint16_t length) { Store16(c_OffMaxDataLen, length); }

    // Distance from the chunk's start to the header image.
    static constexpr size_t ImageOffset() { return 32; }

private:
    CMsg() = default;

    // Little-endian fields of the image, byte by byte.
    uint16_t Load16(size_t at) const
    {
        const uint8_t* p = GetImage() + at;
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    uint32_t Load32(size_t at) const
    {
        const uint8_t* p = GetImage() + at;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    uint64_t Load64(size_t at) const { return uint64_t(Load32(at)) | (uint64_t(Load32(at + 4)) << 32); }
    void Store16(size_t at, uint16_t value)
    {
        uint8_t* p = GetImage() + at;
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
    }
    void Store32(size_t at, uint32_t value)
    {
        uint8_t* p = GetImage() + at;
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    void Store64(size_t at, uint64_t value)
    {
        Store32(at, static_cast<uint32_t>(value));
        Store32(at + 4, static_cast<uint32_t>(value >> 32));
    }

    TChunkRecord* m_Record = nullptr;  // not owned: the allocator's record of this chunk
    const char* m_Name = nullptr;      // not owned: the registry's copy of the name
    uint32_t m_Capacity = 0;
    int32_t m_CreationFlag = 0;
};

// Chunk bytes needed for a message of `totalSize` bytes (header + body).
constexpr uint32_t MsgChunkBytes(uint32_t totalSize)
{
    return static_cast<uint32_t>(CMsg::ImageOffset()) + totalSize;
}

// New message of `totalSize` bytes (41 + body size) for type `id`, from the current
// communication object's registry and outbound allocators: type word from the id and the
// registered variable-size flag, handler type and name from the registry, data length and
// maximum data length = body size, everything else zero. Null (and one log line) when there
// is no communication object or the size or id is out of range. Any thread.
WIREBUS_API CMsg* CMsg_new(uint32_t totalSize, uint16_t id, int flag);
// Hands the message to the current communication object's transport, which owns it from
// now on. `word` is carried to the transport (senders pass 0 or 1). False when it had to
// be dropped (logged); the message is gone either way. Any thread.
WIREBUS_API bool CMsg_Send(CMsg* msg, uint32_t word);
// Returns a message that was not sent, or a received one after use, to its allocator.
// Null is ignored. The message must not be in a queue. Any thread.
WIREBUS_API void CMsg_delete(CMsg* msg);
