#include "groundwork/allocator/CAllocator.h"
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include "groundwork/logger/Assert.h"
#include "platform/clock/CClock.h"

namespace
{
constexpr size_t c_Alignment = 16;
constexpr size_t c_SlotHeader = 16;  // the data starts here; the guard is its last word

size_t RoundUp(size_t value) { return (value + c_Alignment - 1) & ~(c_Alignment - 1); }

uint32_t ReadWord(const uint8_t* where)
{
    uint32_t value;
    std::memcpy(&value, where, sizeof(value));
    return value;
}

void WriteWord(uint8_t* where, uint32_t value) { std::memcpy(where, &value, sizeof(value)); }

// prefetchw where the compiler's baseline lacks it (it is a no-op on processors without it).
inline void PrefetchForWriting(const void* where)
{
#if defined(__x86_64__)
    asm volatile("prefetchw %0"
                 :
                 : "m"(*static_cast<const uint8_t*>(where)));
#else
    __builtin_prefetch(where, 1);
#endif
}
}  // namespace

// One thread's free chunks of one allocator: the chain it takes from and frees onto, and
// aside from it at most one whole batch, both linked through m_Next. A batch changes hands
// with the allocator whole, head and tail known, so neither side walks a chain that the
// other thread wrote last. Only the owning thread touches the chains; the link to the
// allocator changes under StockLinks() (and the allocator's lock), and the count (of both
// chains) is read by GetAvailableChunks of any thread.
struct TChunkStock
{
    std::atomic<CAllocator*> m_Allocator{nullptr};  // null: a free slot, or the allocator is gone
    TChunkRecord* m_Head = nullptr;
    TChunkRecord* m_Tail = nullptr;  // of m_Head's chain
    uint32_t m_HeadCount = 0;
    TChunkRecord* m_Batch = nullptr;  // a whole batch, or null
    TChunkRecord* m_BatchTail = nullptr;
    std::atomic<uint32_t> m_Count{0};

    // Only the owning thread writes the count: a plain store, no locked add per chunk.
    uint32_t Add(int32_t delta)
    {
        const uint32_t count = m_Count.load(std::memory_order_relaxed) + static_cast<uint32_t>(delta);
        m_Count.store(count, std::memory_order_relaxed);
        return count;
    }
};

namespace
{
constexpr uint32_t c_StockSlots = 16;

// Guards every stock's link to its allocator: an exiting thread gives its stocks back while
// an allocator may be dying on another thread. Taken before an allocator's lock. Never
// freed: thread-local stocks may be given back during the process's exit.
std::mutex& StockLinks()
{
    static std::mutex* s_Links = new std::mutex;
    return *s_Links;
}
}  // namespace

// The calling thread's stocks; what they hold goes back to the allocators when it ends.
struct TThreadStocks
{
    TChunkStock m_Slots[c_StockSlots];
    uint32_t m_NextEvicted = 0;

    ~TThreadStocks()
    {
        std::lock_guard<std::mutex> links(StockLinks());
        for (TChunkStock& slot : m_Slots)
            Unlink(slot);
    }

    // Under StockLinks(): gives the slot's chunks back and ends its link.
    static void Unlink(TChunkStock& slot)
    {
        CAllocator* allocator = slot.m_Allocator.load(std::memory_order_acquire);
        if (allocator)
        {
            CCriticalSectionLock lock(allocator->m_Lock);
            allocator->ReturnChain(slot.m_Head, slot.m_Tail, slot.m_HeadCount);
            allocator->ReturnChain(slot.m_Batch, slot.m_BatchTail, allocator->m_StockBatch);
            auto& stocks = allocator->m_Stocks;
            stocks.erase(std::remove(stocks.begin(), stocks.end(), &slot), stocks.end());
            slot.m_Allocator.store(nullptr, std::memory_order_release);
        }
        // The chunks of an allocator that died went with it.
        slot.m_Head = slot.m_Tail = slot.m_Batch = slot.m_BatchTail = nullptr;
        slot.m_HeadCount = 0;
        slot.m_Count.store(0, std::memory_order_relaxed);
    }

    TChunkStock& Of(CAllocator* allocator)
    {
        for (TChunkStock& slot : m_Slots)
            if (slot.m_Allocator.load(std::memory_order_acquire) == allocator)
                return slot;
        std::lock_guard<std::mutex> links(StockLinks());
        TChunkStock* free = nullptr;
        for (TChunkStock& slot : m_Slots)
            if (!slot.m_Allocator.load(std::memory_order_acquire))
            {
                free = &slot;
                break;
            }
        if (!free)
        {
            free = &m_Slots[m_NextEvicted];
            m_NextEvicted = (m_NextEvicted + 1) % c_StockSlots;
        }
        Unlink(*free);
        CCriticalSectionLock lock(allocator->m_Lock);
        allocator->m_Stocks.push_back(free);
        free->m_Allocator.store(allocator, std::memory_order_release);
        return *free;
    }
};

namespace
{
thread_local TThreadStocks t_Stocks;
// The library is loaded with the program, so a plain pointer in the static TLS block finds
// the stocks without the guarded look-up (__tls_get_addr) of t_Stocks on every chunk.
[[gnu::tls_model("initial-exec")]] thread_local TThreadStocks* t_StocksOfThread = nullptr;

TThreadStocks& ThreadStocks()
{
    TThreadStocks* stocks = t_StocksOfThread;
    if (!stocks) [[unlikely]]
        stocks = t_StocksOfThread = &t_Stocks;
    return *stocks;
}
}  // namespace

struct CAllocator::TBlock
{
    uint8_t* m_Memory;
    uint32_t m_Count;
    TChunkRecord* m_Records;
};

CAllocator::CAllocator(uint32_t chunkSize, uint32_t initialChunks, uint32_t growth, int /*reserved1*/,
                       int /*reserved2*/, const char* name)
    : m_ChunkSize(chunkSize), m_Growth(growth), m_DataPtrOffset(c_SlotHeader), m_SlotSize(RoundUp(c_SlotHeader + size_t(chunkSize) + sizeof(uint32_t)))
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
    std::unique_lock<std::mutex> links(StockLinks(), std::defer_lock);
    if (m_StockBatch)
        links.lock();
    m_Lock.Enter();
    // Stocks of threads that live on forget this allocator; their chunks die with it.
    for (TChunkStock* stock : m_Stocks)
        stock->m_Allocator.store(nullptr, std::memory_order_release);
    m_Stocks.clear();
    m_Magic = 0;
    for (TBlock* block : m_Blocks)
    {
        std::free(block->m_Memory);
        delete[] block->m_Records;
        delete block;
    }
    m_Blocks.clear();
    m_Batches.clear();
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

void CAllocator::EnableThreadStocks(uint32_t batch)
{
    CCriticalSectionLock lock(m_Lock);
    m_StockBatch = batch;
}

void CAllocator::ReturnChain(TChunkRecord* head, TChunkRecord* tail, uint32_t count)
{
    if (!head)
        return;
    tail->m_Next = nullptr;
    if (m_LastAvilableChunk)
        m_LastAvilableChunk->m_Next = head;
    else
        m_FirstAvilableChunk = head;
    m_LastAvilableChunk = tail;
    m_AvilableChunks += count;
}

void CAllocator::RefillStock(TChunkStock& stock)
{
    if (!m_Batches.empty())
    {
        // The batch given back last: its chunks are the likeliest still in a cache.
        const TBatch batch = m_Batches.back();
        m_Batches.pop_back();
        m_AvilableChunks -= m_StockBatch;
        stock.m_Head = batch.m_Head;
        stock.m_Tail = batch.m_Tail;
        stock.m_HeadCount = m_StockBatch;
        stock.Add(static_cast<int32_t>(m_StockBatch));
        return;
    }
    if (!m_FirstAvilableChunk && m_Growth && !AllocateChunks(std::max(m_Growth, m_StockBatch)))
        return;
    uint32_t taken = 0;
    TChunkRecord* head = m_FirstAvilableChunk;
    TChunkRecord* last = nullptr;
    for (TChunkRecord* chunk = head; chunk && taken < m_StockBatch; chunk = chunk->m_Next)
    {
        last = chunk;
        ++taken;
    }
    if (!taken)
        return;
    m_FirstAvilableChunk = last->m_Next;
    if (!m_FirstAvilableChunk)
        m_LastAvilableChunk = nullptr;
    m_AvilableChunks -= taken;
    last->m_Next = nullptr;
    stock.m_Head = head;
    stock.m_Tail = last;
    stock.m_HeadCount = taken;
    stock.Add(static_cast<int32_t>(taken));
}

TChunkRecord* CAllocator::TakeFromStock()
{
    TChunkStock& stock = ThreadStocks().Of(this);
    if (!stock.m_Head)
    {
        if (stock.m_Batch)
        {
            stock.m_Head = stock.m_Batch;
            stock.m_Tail = stock.m_BatchTail;
            stock.m_HeadCount = m_StockBatch;
            stock.m_Batch = stock.m_BatchTail = nullptr;
        }
        else
        {
            CCriticalSectionLock lock(m_Lock);
            RefillStock(stock);
        }
    }
    TChunkRecord* chunk = stock.m_Head;
    if (!chunk)
        return nullptr;
    stock.m_Head = chunk->m_Next;
    --stock.m_HeadCount;
    // The next chunk and its record were last written by another thread: have them on their
    // way to this core, ready for writing (a plain read would fetch them twice).
    if (TChunkRecord* next = stock.m_Head)
    {
        PrefetchForWriting(next);
        const uint8_t* data = static_cast<const uint8_t*>(next->m_Chunk);
        PrefetchForWriting(data);
        PrefetchForWriting(data + 64);
    }
    stock.Add(-1);
    chunk->m_Next = nullptr;
    chunk->m_Free = false;
    QV_ASSERT_TEXT(chunk->m_Owner == this, "(RetChunk->ChunkOwner) == this", lmGroundwork);
    return chunk;
}

void CAllocator::ReturnToStock(TChunkRecord* record)
{
    QV_ASSERT_TEXT(!record->m_Free, "!Info->m_Free (chunk freed twice)", lmGroundwork);
    CheckChunkGuards(record);
    TChunkStock& stock = ThreadStocks().Of(this);
    record->m_Free = true;
    if (!stock.m_Head)
        stock.m_Tail = record;
    record->m_Next = stock.m_Head;
    stock.m_Head = record;
    stock.Add(1);
    if (++stock.m_HeadCount < m_StockBatch)
        return;
    // A whole batch: it goes aside, and the one aside before it (colder) back to the allocator.
    TChunkRecord* given = stock.m_Batch;
    TChunkRecord* givenTail = stock.m_BatchTail;
    stock.m_Batch = stock.m_Head;
    stock.m_BatchTail = stock.m_Tail;
    stock.m_Head = stock.m_Tail = nullptr;
    stock.m_HeadCount = 0;
    if (!given)
        return;
    stock.Add(-static_cast<int32_t>(m_StockBatch));
    givenTail->m_Next = nullptr;
    CCriticalSectionLock lock(m_Lock);
    m_Batches.push_back({given, givenTail});
    m_AvilableChunks += m_StockBatch;
}

TChunkRecord* CAllocator::GetChunk(uint32_t retries)
{
    QV_ASSERT_TEXT(IsAlive(), "m_Magic == c_AliveMagic", lmGroundwork);
    if (m_StockBatch)
    {
        // Nothing free and no growth: wait for chunks as without stocks. Other threads give
        // theirs back as batches, which only a stock takes.
        for (;;)
        {
            if (TChunkRecord* chunk = TakeFromStock())
                return chunk;
            if (retries == 0)
                return nullptr;
            PlatformSleep(1);
            --retries;
        }
    }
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
    if (m_StockBatch)
        ReturnToStock(record);
    else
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
    uint32_t available = m_AvilableChunks;
    for (const TChunkStock* stock : m_Stocks)
        available += stock->m_Count.load(std::memory_order_relaxed);
    return available;
}

uint32_t CAllocator::GetTotalChunks() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_TotalChunks;
}
