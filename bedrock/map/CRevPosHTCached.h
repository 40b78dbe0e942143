#pragma once
#include <atomic>
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "bedrock/map/CRevPosHTQueries.h"

struct TBackupSubSystem;

// The spatial hash level whose squares keep cell words (terrain and sight stamps): the main
// level (member 11, zoom 0, filled from the maps) and the coarser levels stacked on it, each
// filling its cells from blocks of its parent's (the next finer level). Built and deleted by
// the engine globals object, children before parents; locks as its base. The main level's
// squares are dumped to and loaded from the "MapCache" back-up (distributor and host thread).
class BEDROCK_API CRevPosHTCached : public CRevPosHTQueries
{
public:
    // Size of one cached square as start-up passes it to every level.
    static constexpr uint32_t c_CachedSquareSize = sizeof(CRevPosHTCachedSquare);
    static constexpr int32_t c_DumpLockCode = 201;
    static constexpr int32_t c_LoadLockCode = 15;
    // Records read from the file at a time.
    static constexpr uint32_t c_LoadRecordsPerBlock = 4096 / TMapSquareRecord::c_RecordSize;

    // `parent` (not owned, may be null) must be a cached level; it takes this level as its child.
    CRevPosHTCached(uint32_t poolSize, uint32_t logHashSize, CRevPosHTQueries* parent, uint32_t zoomStep,
                    uint32_t squareSize);
    ~CRevPosHTCached() override;

    CRevPosHTSquare* ConstructSquare(void* memory) override;

    // The reserved word of the location's square.
    virtual uint32_t GetSquareWord(const CMapLocation& where);  // 24
    // Appends the next slice of the pool (the record's chunk count of squares) to its file.
    virtual bool DumpSquares(TBackupSubSystem& record, bool& finished, uint32_t& count);  // 25
    // Reads every complete record of the file from its position on.
    virtual bool LoadSquares(TBackupSubSystem& record);  // 26

    static uint32_t GetCellWord(const CRevPosHTCachedSquare& square, const CMapLocation& where)
    {
        return square.GetCellWord(where);
    }
    static std::atomic<uint32_t>& GetCellWordRef(CRevPosHTCachedSquare& square, const CMapLocation& where)
    {
        return square.GetCellWordRef(where);
    }
    // The words of the 3 x 3 cells around a location, x outer and y inner.
    void GetCellNeighbourhood(const CMapLocation& where, uint32_t out[9]);
    CRevPosHTCachedSquare* GetCachedSquare(const CMapLocation& where, bool fill)
    {
        return static_cast<CRevPosHTCachedSquare*>(GetSquare(where, fill));
    }

    CRevPosHTCached* GetCachedParent() const { return m_CachedParent; }
    CRevPosHTCached* GetChild() const { return m_Child; }
    uint8_t GetTotalZoom() const { return m_TotalZoom; }
    uint32_t GetDumpCursor() const { return m_DumpCursor; }

    // "RevPosDump" of the debug settings: dumps and loads compare the cells with the maps.
    static bool IsRevPosDumpSet() { return s_RevPosDump.load(std::memory_order_relaxed); }
    static void SetRevPosDump(bool on) { s_RevPosDump.store(on, std::memory_order_relaxed); }

private:
    // False (logged) when a cell's word differs from the map's terrain.
    bool MatchesMap(CMapLocatedElement* map, const CMapLocation& first, const uint32_t* cells, bool fatal) const;
    bool LoadRecord(const uint8_t* bytes);

    CRevPosHTCached* m_CachedParent = nullptr;  // not owned
    CRevPosHTCached* m_Child = nullptr;         // not owned
    uint8_t m_TotalZoom;
    uint32_t m_DumpCursor = 0;  // back-up callbacks only

    static std::atomic<bool> s_RevPosDump;
};
