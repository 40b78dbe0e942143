#pragma once
#include <cstdint>
#include <memory>
#include "wirebus/WirebusExport.h"

class CAllocator;
struct TChunkRecord;

// The message allocators of one direction: one CAllocator per size class, so a small
// message does not take a 64 KiB chunk. Owned by the registry; every allocator grows on
// demand and has its own lock, so any thread may take and return chunks; each thread keeps
// a stock of every class, taken and given back in batches.
class WIREBUS_API CMsgAllocatorSet
{
public:
    static constexpr uint32_t c_ClassCount = 6;
    // Chunk sizes (the message object, the header and the body); the last holds the largest
    // message (41 + 65535 bytes).
    static const uint32_t c_ChunkSizes[c_ClassCount];

    // `name` prefixes the allocators' names ("Inbound Msg 512").
    explicit CMsgAllocatorSet(const char* name);
    ~CMsgAllocatorSet();
    CMsgAllocatorSet(const CMsgAllocatorSet&) = delete;
    CMsgAllocatorSet& operator=(const CMsgAllocatorSet&) = delete;

    // A chunk of the smallest class that holds `chunkBytes`, or null (too big, or memory
    // refused). `capacity` gets the chunk's size.
    TChunkRecord* Take(uint32_t chunkBytes, uint32_t& capacity);

    CAllocator& GetClass(uint32_t index) { return *m_Classes[index]; }
    // Free chunks of all classes together (each read under its allocator's lock).
    uint32_t GetAvailableChunks() const;
    uint32_t GetTotalChunks() const;

private:
    std::unique_ptr<CAllocator> m_Classes[c_ClassCount];
};
