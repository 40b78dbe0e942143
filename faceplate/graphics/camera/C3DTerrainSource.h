#pragma once
#include <atomic>
#include <cstdint>

#include "bedrock/map/CMapLocation.h"
#include "faceplate/FaceplateExport.h"

class CRevPosHTCached;

// The terrain the camera and the cell windows read: cell words (bits 0-7 height byte, 8-15
// type, 16-23 sight stamp), a square's highest height byte and its activity status. A
// location without a map reads as height byte 128, type 0.
class FACEPLATE_API C3DTerrainSource
{
public:
    static constexpr uint32_t c_NoMapWord = 128;
    static constexpr int32_t c_SightStatus = 4;

    virtual ~C3DTerrainSource() = default;
    virtual uint32_t GetCellWord(const CMapLocation& where) = 0;
    virtual uint32_t GetHighestHeight(const CMapLocation& where) = 0;
    virtual int32_t GetSquareStatus(const CMapLocation& where) = 0;
    // Stamps of the 16 x 16 cells of the square at `origin` that fell out of the seen window
    // of tick `tick` move to tick - 128, so they stay unseen when the counter wraps.
    virtual void AgeSquareStamps(const CMapLocation&, uint8_t) {}
    // The tick at which the server last changed the square's terrain; 0 for unknown.
    virtual uint32_t GetModificationTick(const CMapLocation&) { return 0; }
    // The square's cluster value, shown by "MarkClusters"; 7 is none.
    virtual uint32_t GetClusterValue(const CMapLocation&) { return c_NoCluster; }
    static constexpr uint32_t c_NoCluster = 7;
};

// Ages one cell word's stamp (bits 16-23). Tick stages stamp the same words from another
// thread: only byte 2 changes, and a stamp written meanwhile is kept.
template <class TCell = std::atomic<uint32_t>>
void AgeCellStamp(TCell& cell, uint8_t tick)
{
    uint32_t word = cell.load(std::memory_order_relaxed);
    for (;;)
    {
        const uint8_t stamp = uint8_t(word >> 16);
        if (uint8_t(tick - stamp) <= 2)
            return;
        const uint32_t aged = (word & ~0x00FF0000u) | (uint32_t(uint8_t(tick - 128)) << 16);
        if (cell.compare_exchange_weak(word, aged, std::memory_order_relaxed))
            return;
    }
}

// The engine's cached spatial hash, read through its own look-up that fills a square from
// its map on first use (it takes its own lock).
class FACEPLATE_API C3DHashTerrainSource final : public C3DTerrainSource
{
public:
    explicit C3DHashTerrainSource(CRevPosHTCached* hash) : m_Hash(hash) {}
    uint32_t GetCellWord(const CMapLocation& where) override;
    uint32_t GetHighestHeight(const CMapLocation& where) override;
    int32_t GetSquareStatus(const CMapLocation& where) override;
    void AgeSquareStamps(const CMapLocation& origin, uint8_t tick) override;
    uint32_t GetModificationTick(const CMapLocation& where) override;
    uint32_t GetClusterValue(const CMapLocation& where) override;
    CRevPosHTCached* GetHash() const { return m_Hash; }

private:
    CRevPosHTCached* m_Hash;  // not owned
};

// Height in cells of a height byte.
inline float TerrainHeightOf(uint32_t word)
{
    return (float(word & 0xFFu) - 128.f) / 6.f;
}
