#include "groundwork/allocator/CAllocator.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include "groundwork/logger/Assert.h"
#include "platform/clock/CClock.h"

namespace
{
constexpr size_t c_Alignment = 16;
constexpr size_t c_SlotHeader = 16;          // the data starts here; the guard is its last word

size_t RoundUp(size_t value) { return (value + c_Alignment - 1) & ~(c_Alignment - 1); }

uint32_t ReadWord(const uint8_t* where)
{
    uint32_t value;
    std::memcpy(&value, where, sizeof(value));
    return value;
}

void WriteWord(uint8_t* where, uint32_t value) { std::memcpy(where, &value, sizeof(value)); }
} // namespace

struct CAllocator::TBlock
{
    uint8_t* m_Memory;
    uint32_t m_Count;
    TChunkRecord* m_Records;
};

CAllocator::CAllocator(uint32_t chunkSize, uint32_t initialChunks, uint32_t growth, int /*reserved1*/,
                       int /*reserved2*/, const char* name)
    : m_ChunkSize(chunkSize), m_Growth(growth), m_DataPtrOffset(c_SlotHeader),
      m_SlotSize(RoundUp(c_SlotHeader + size_t(chunkSize) + sizeof(uint32_t)))
{
    m_Name[0] = 0;
    if (name)
    {
        std::strncpy(m_Name, name, sizeof(m_Name) - 1);
        m_Name[sizeof(m_Name) - 1] = 0;
    }
    if (initialChunks && !AllocateChunks(initialChunks))
        GLog(lmGroundwork, lsSevere, "Allocator %s: no memory for %u initial chunks", m_Name, initialChunks);
}

CAllocator::~CAllocator()
{
    QV_ASSERT_TEXT(IsAlive(), "m_Magic == c_AliveMagic", lmGroundwork);
    m_Lock.Enter();
    m_Magic = 0;
    for (TBlock* block : m_Blocks)
    {
        std::free(block->m_Memory);
        delete[] block->m_Records;
        delete block;
    }
    m_Blocks.clear();
    m_FirstAvilableChunk = m_LastAvilableChunk = nullptr;
    m_AvilableChunks = 0;
    m_TotalChunks = 0;
    m_Lock.Leave();
}

bool CAllocator::AllocateChunks(uint32_t count)
{
    if (count == 0)
        return true;
    if (m_SlotSize > SIZE_MAX / count)
        return false;
    uint8_t* memory = static_cast<uint8_t*>(std::aligned_alloc(c_Alignment, m_SlotSize * count));
    TChunkRecord* records = memory ? new (std::nothrow) TChunkRecord[count] : nullptr;
    TBlock* block = records ? new (std::nothrow) TBlock{memory, count, records} : nullptr;
    if (!block)
    {
        delete[] records;
        std::free(memory);
        GLog(lmGroundwork, lsSevere, "Allocator %s: no memory for %u more chunks", m_Name, count);
        return false;
    }
    std::memset(memory, 0, m_SlotSize * count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t* slot = memory + m_SlotSize * i;
        uint8_t* data = slot + m_DataPtrOffset;
        WriteWord(data - sizeof(uint32_t), c_GuardBefore);
        WriteWord(data + m_ChunkSize, c_GuardAfter);
        records[i].m_Chunk = data;
        records[i].m_Owner = this;
        records[i].m_Free = true;
        records[i].m_Next = i + 1 < count ? &records[i + 1] : nullptr;
    }

    CCriticalSectionLock lock(m_Lock);
    auto at = std::upper_bound(m_Blocks.begin(), m_Blocks.end(), block,
                               [](const TBlock* a, const TBlock* b) { return a->m_Memory < b->m_Memory; });
    m_Blocks.insert(at, block);
    if (m_LastAvilableChunk)
        m_LastAvilableChunk->m_Next = &records[0];
    else
        m_FirstAvilableChunk = &records[0];
    m_LastAvilableChunk = &records[count - 1];
    m_AvilableChunks += count;
    m_TotalChunks += count;
    return true;
}

TChunkRecord* CAllocator::GetChunk(uint32_t retries)
{
    QV_ASSERT_TEXT(IsAlive(), "m_Magic == c_AliveMagic", lmGroundwork);
    m_Lock.Enter();
    while (!m_FirstAvilableChunk)
    {
        if (m_Growth)
        {
            if (!AllocateChunks(m_Growth))
            {
                // Waiting for memory that the system refused would never end.
                m_Lock.Leave();
                return nullptr;
            }
            continue;
        }
        m_Lock.Leave();
        if (retries == 0)
            return nullptr;
        PlatformSleep(1);
        --retries;
        m_Lock.Enter();
    }
    TChunkRecord* chunk = m_FirstAvilableChunk;
    QV_ASSERT_TEXT(chunk->m_Next || m_AvilableChunks == 1,
                   "m_FirstAvilableChunk->NextChunkInfo || (m_AvilableChunks==1)", lmGroundwork);
    m_FirstAvilableChunk = chunk->m_Next;
    if (!m_FirstAvilableChunk)
        m_LastAvilableChunk = nullptr;
    chunk->m_Next = nullptr;
    chunk->m_Free = false;
    --m_AvilableChunks;
    m_Lock.Leave();
    QV_ASSERT_TEXT(chunk->m_Owner == this, "(RetChunk->ChunkOwner) == this", lmGroundwork);
    return chunk;
}

void CAllocator::FreeChunk(TChunkRecord* record)
{
    QV_ASSERT_TEXT(record, "Info", lmGroundwork);
    QV_ASSERT_TEXT(record->m_Owner == this, "Info->ChunkOwner == this", lmGroundwork);
    QV_ASSERT_TEXT(record->m_Next == nullptr, "Info->NextChunkInfo == (PChunkID)NULL", lmGroundwork);
    {
        CCriticalSectionLock lock(m_Lock);
        // The last chunk of the free list has no next either: the flag catches its double free.
        QV_ASSERT_TEXT(!record->m_Free, "!Info->m_Free (chunk freed twice)", lmGroundwork);
        CheckChunkGuards(record);
        if (m_LastAvilableChunk)
            m_LastAvilableChunk->m_Next = record;
        else
            m_FirstAvilableChunk = record;
        m_LastAvilableChunk = record;
        record->m_Free = true;
        ++m_AvilableChunks;
        QV_ASSERT_TEXT(m_FirstAvilableChunk->m_Next || m_AvilableChunks == 1,
                       "m_FirstAvilableChunk->NextChunkInfo || (m_AvilableChunks==1)", lmGroundwork);
    }
    if (record->RefCount() != 0)
    {
        GLog(lmGroundwork, lsCrash, "Ref Count is %d allocator name %s\n", static_cast<int>(record->RefCount()),
             m_Name[0] ? m_Name : "No Name");
        QV_ASSERT_TEXT(false, "!Info->RefCount", lmGroundwork);
    }
}

void CAllocator::CheckChunkGuards(const TChunkRecord* record) const
{
    const uint8_t* data = static_cast<const uint8_t*>(record->m_Chunk);
    QV_ASSERT_TEXT(ReadWord(data - sizeof(uint32_t)) == c_GuardBefore,
                   "*(DWORD*)((char*)Info->Chunk - 4) == 0xDEADBEEF", lmGroundwork);
    QV_ASSERT_TEXT(ReadWord(data + m_ChunkSize) == c_GuardAfter,
                   "*(DWORD*)((char*)Info->Chunk + m_ChunkSize) == 0xBEEFDEAD", lmGroundwork);
}

const CAllocator::TBlock* CAllocator::BlockOf(const void* data) const
{
    const uint8_t* at = static_cast<const uint8_t*>(data);
    auto next = std::upper_bound(m_Blocks.begin(), m_Blocks.end(), at,
                                 [](const uint8_t* p, const TBlock* b) { return p < b->m_Memory; });
    if (next == m_Blocks.begin())
        return nullptr;
    const TBlock* block = *(next - 1);
    // Compare as integers: `at` may lie outside every block.
    const uintptr_t offset = reinterpret_cast<uintptr_t>(at) - reinterpret_cast<uintptr_t>(block->m_Memory);
    return offset < m_SlotSize * block->m_Count ? block : nullptr;
}

TChunkRecord* CAllocator::RecordOf(const void* data) const
{
    if (!data)
        return nullptr;
    CCriticalSectionLock lock(m_Lock);
    const TBlock* block = BlockOf(data);
    if (!block)
        return nullptr;
    const uintptr_t offset = reinterpret_cast<uintptr_t>(data) - reinterpret_cast<uintptr_t>(block->m_Memory);
    if (offset % m_SlotSize != m_DataPtrOffset)
        return nullptr;
    return &block->m_Records[offset / m_SlotSize];
}

uint32_t CAllocator::GetAvailableChunks() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_AvilableChunks;
}

uint32_t CAllocator::GetTotalChunks() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_TotalChunks;
}
