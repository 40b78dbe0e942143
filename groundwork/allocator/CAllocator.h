#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "groundwork/GroundworkExport.h"
#include "platform/threads/CCriticalSection.h"

class CAllocator;
struct TChunkStock;

// Bookkeeping record of one chunk. `m_Next` links free chunks while the chunk is free and
// list nodes or queued messages while it is in use; `m_Reference` holds a list node's
// reference count in bits 0-30 and its erased flag in bit 31.
struct TChunkRecord
{
    void* m_Chunk = nullptr;  // the chunk's data
    CAllocator* m_Owner = nullptr;
    TChunkRecord* m_Next = nullptr;
    TChunkRecord* m_Previous = nullptr;
    uint32_t m_Reference = 0;
    bool m_Free = false;  // set by the allocator while the chunk is on its free list

    static constexpr uint32_t c_ErasedFlag = 0x80000000u;
    static constexpr uint32_t c_CountMask = 0x7FFFFFFFu;
    uint32_t RefCount() const { return m_Reference & c_CountMask; }
};

// Fixed-size chunks with guard words 0xDEADBEEF before and 0xBEEFDEAD after each chunk's
// data. Chunks are added in blocks (initial count, then `growth` at a time) and never given
// back to the system before the allocator dies. Every operation takes m_Lock; any thread.
// A chunk's slot: [16 bytes, the last 4 the guard 0xDEADBEEF][data, 16-byte aligned]
// [0xBEEFDEAD right after the chunk size][padding]; the records sit in an array beside the
// block. The free list takes from the head and appends at the tail.
class GROUNDWORK_API CAllocator
{
public:
    static constexpr uint32_t c_GuardBefore = 0xDEADBEEFu;
    static constexpr uint32_t c_GuardAfter = 0xBEEFDEADu;

    CAllocator(uint32_t chunkSize, uint32_t initialChunks, uint32_t growth, int reserved1, int reserved2,
               const char* name);
    ~CAllocator();
    CAllocator(const CAllocator&) = delete;
    CAllocator& operator=(const CAllocator&) = delete;

    // Adds `count` chunks to the free list. False when memory is refused.
    bool AllocateChunks(uint32_t count);
    // From now on every thread takes and returns chunks through a stock of its own, refilled
    // with `batch` chunks under m_Lock and giving `batch` back once it holds twice that: a
    // thread takes the lock once per batch, not per chunk, and a batch passes between threads
    // whole. For allocators that two threads hammer (the message allocators); call before the
    // first chunk is taken.
    void EnableThreadStocks(uint32_t batch);

    // Takes a free chunk, growing by `growth` chunks when none is free. With growth 0 it
    // waits 1 ms (on the process clock) up to `retries` times, then returns null.
    TChunkRecord* GetChunk(uint32_t retries);
    // Returns a chunk; asserts on a foreign chunk, a double free, a broken guard word or a
    // list node still referenced.
    void FreeChunk(TChunkRecord* record);
    // Asserts unless both guard words of the chunk are intact.
    void CheckChunkGuards(const TChunkRecord* record) const;
    // The record of a chunk's data, or null when `data` is not one of this allocator's chunks.
    TChunkRecord* RecordOf(const void* data) const;

    uint32_t ChunkSize() const { return m_ChunkSize; }
    // Free chunks, those in the threads' stocks included.
    uint32_t GetAvailableChunks() const;
    uint32_t GetTotalChunks() const;
    const char* GetName() const { return m_Name; }
    bool IsAlive() const { return m_Magic == c_AliveMagic; }

    // Fields the engine's inline code reads (under m_Lock).
    TChunkRecord* m_FirstAvilableChunk = nullptr;
    TChunkRecord* m_LastAvilableChunk = nullptr;
    uint32_t m_AvilableChunks = 0;
    uint32_t m_ChunkSize;
    uint32_t m_Growth;
    uint32_t m_DataPtrOffset;  // from a chunk's slot to its data; guards at data - 4, data + size
    char m_Name[64];
    mutable CCriticalSection m_Lock;

private:
    static constexpr uint32_t c_AliveMagic = 0xA110CA7Eu;

    struct TBlock;
    const TBlock* BlockOf(const void* data) const;
    friend struct TThreadStocks;
    TChunkRecord* TakeFromStock();
    void ReturnToStock(TChunkRecord* record);
    // Under m_Lock: moves up to m_StockBatch free chunks into `stock`.
    void RefillStock(TChunkStock& stock);
    // Under m_Lock: puts `count` chunks of a chain on the free list.
    void ReturnChain(TChunkRecord* head, TChunkRecord* tail, uint32_t count);

    std::vector<TBlock*> m_Blocks;  // sorted by address, so RecordOf can search them
    size_t m_SlotSize;
    uint32_t m_TotalChunks = 0;
    uint32_t m_Magic = c_AliveMagic;     // cleared by the destructor: catches use after delete
    uint32_t m_StockBatch = 0;           // 0: no thread stocks
    std::vector<TChunkStock*> m_Stocks;  // the threads' stocks of this allocator; guarded by m_Lock
    // Whole batches the stocks gave back, taken by the next refill; guarded by m_Lock. Their
    // chunks count in m_AvilableChunks but are not on the free list.
    struct TBatch
    {
        TChunkRecord* m_Head;
        TChunkRecord* m_Tail;
    };
    std::vector<TBatch> m_Batches;
};
