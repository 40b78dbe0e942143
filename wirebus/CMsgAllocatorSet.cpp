#include "wirebus/CMsgAllocatorSet.h"
#include "groundwork/allocator/CAllocator.h"
#include "platform/text/SNPrintf.h"
#include "wirebus/CMsg.h"

// Small classes serve the bulk of the traffic (most bodies are under 100 bytes: up to 55
// fit the smallest, up to 183 the next, so a body of 60 does not take 512 bytes); the big
// ones exist for map transfers and the largest variable-size bodies.
const uint32_t CMsgAllocatorSet::c_ChunkSizes[c_ClassCount] = {
    128, 256, 512, 2048, 16384, (MsgChunkBytes(CMsg::c_MaxTotalSize) + 15u) & ~15u};

namespace
{
constexpr uint32_t c_InitialChunks[CMsgAllocatorSet::c_ClassCount] = {512, 256, 256, 64, 8, 2};
constexpr uint32_t c_GrowthChunks[CMsgAllocatorSet::c_ClassCount] = {256, 128, 128, 32, 4, 1};
}  // namespace

CMsgAllocatorSet::CMsgAllocatorSet(const char* name)
{
    for (uint32_t i = 0; i < c_ClassCount; ++i)
    {
        char label[64];
        SNPrintf(label, sizeof(label), "%s Msg %u", name, c_ChunkSizes[i]);
        m_Classes[i] = std::make_unique<CAllocator>(c_ChunkSizes[i], c_InitialChunks[i], c_GrowthChunks[i], 0, 0,
                                                    label);
        // Messages are taken on one thread and freed on another at the full message rate.
        m_Classes[i]->EnableThreadStocks(c_GrowthChunks[i]);
    }
}

CMsgAllocatorSet::~CMsgAllocatorSet() = default;

TChunkRecord* CMsgAllocatorSet::Take(uint32_t chunkBytes, uint32_t& capacity)
{
    for (uint32_t i = 0; i < c_ClassCount; ++i)
    {
        if (chunkBytes <= c_ChunkSizes[i])
        {
            capacity = c_ChunkSizes[i];
            return m_Classes[i]->GetChunk(0);
        }
    }
    capacity = 0;
    return nullptr;
}

uint32_t CMsgAllocatorSet::GetAvailableChunks() const
{
    uint32_t total = 0;
    for (const auto& allocator : m_Classes)
        total += allocator->GetAvailableChunks();
    return total;
}

uint32_t CMsgAllocatorSet::GetTotalChunks() const
{
    uint32_t total = 0;
    for (const auto& allocator : m_Classes)
        total += allocator->GetTotalChunks();
    return total;
}
