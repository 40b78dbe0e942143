#pragma once
#include <atomic>
#include <cstdint>
#include "bedrock/identity/TUniqueID.h"
#include "bedrock/map/CRevPosHTSquare.h"

class CByteReader;
class CByteWriter;

// The body of one map-cache record (message 39, 1060 bytes): the cells in square order, the
// square's map and first cell, and its highest point. Read and written field by field.
struct BEDROCK_API TMapSquareRecord
{
    static constexpr uint32_t c_BodySize = 1060;
    // The message header from its type word through the target id, in front of the body.
    static constexpr uint32_t c_HeaderSize = 24;
    static constexpr uint32_t c_RecordSize = c_HeaderSize + c_BodySize;
    static constexpr uint16_t c_MsgType = 39;

    uint32_t m_Cells[256] = {};
    TUniqueID m_Map;
    int32_t m_X = 0;
    int32_t m_Y = 0;
    TUniqueID m_HighestMap;
    int32_t m_HighestX = 0;
    int32_t m_HighestY = 0;
    uint32_t m_HighestHeight = 0;

    [[nodiscard]] bool ReadBody(CByteReader& reader);
    [[nodiscard]] bool WriteBody(CByteWriter& writer) const;
    // The 24 header bytes as an empty message 39 has them, then the body.
    [[nodiscard]] bool WriteRecord(CByteWriter& writer) const;
};

// A square that also keeps one terrain word per cell (bits 0-7 height, 8-15 type: bit 14
// blocked, 14 and 15 block sight; 16-23 the tick the line of sight last saw it), indexed
// (x & 15) * 16 + (y & 15). Cells are relaxed atomics: the line-of-sight pass writes them
// without the square lock. The highest point and the modified flag change under that lock.
class BEDROCK_API CRevPosHTCachedSquare : public CRevPosHTSquare
{
public:
    static constexpr uint32_t c_HeightMask = 0xFFu;
    static constexpr uint32_t c_BlockedBit = 0x4000u;
    static constexpr uint32_t c_SightBlocked = 0xC000u;
    static constexpr uint32_t c_StampShift = 16;
    static constexpr uint32_t c_CellCount = 256;

    explicit CRevPosHTCachedSquare(CRevPosHT& owner);
    ~CRevPosHTCachedSquare() override;

    void InitAt(const CMapLocation& where, const TColumnRange& range, bool fill) override;  // 5
    // A square a terrain modifier rewrote takes its cells again from the map or finer level.
    void Clear() override;  // 6
    // Both mark every cell unseen first, also when the square is already active.
    void ActivateAndClear() override;  // 7
    void Activate() override;          // 8
    // Takes the cells from the map (a level without parent) or from the parent level's cells.
    virtual void Fill();  // 10

    static uint32_t CellIndex(const CMapLocation& where)
    {
        return uint32_t(where.x & 15) * 16 + uint32_t(where.y & 15);
    }
    // The word of a cell of this square (asserts that the cell lies in it).
    uint32_t GetCellWord(const CMapLocation& where) const;
    void SetCellWord(const CMapLocation& where, uint32_t word);
    std::atomic<uint32_t>& GetCellWordRef(const CMapLocation& where);
    uint32_t GetCellWordAt(uint32_t index) const { return m_Cells[index & 255].load(std::memory_order_relaxed); }
    // For a fill that walks the cells in index order.
    void SetCellWordAt(uint32_t index, uint32_t word) { m_Cells[index & 255].store(word, std::memory_order_relaxed); }
    // Replaces the sight stamp (bits 16-23) of a cell.
    void SetCellStamp(const CMapLocation& where, uint8_t stamp);
    // Writes `stamp` into the sight stamp of every cell.
    void StampAllCells(uint8_t stamp);

    // The square's highest cell and its height, kept by whoever fills the cells.
    void SetHighestPoint(const CMapLocation& where, uint32_t height)
    {
        m_HighestLocation = where;
        m_HighestHeight = height;
    }
    const CMapLocation& GetHighestLocation() const { return m_HighestLocation; }
    uint32_t GetHighestHeight() const { return m_HighestHeight; }

    // A terrain modifier rewrote cells (under the square's lock) at `tick` (the hash's current
    // tick): the square is not dumped and its next Clear fills it again.
    void MarkModified(uint32_t tick);
    bool IsModified() const { return m_Modified.load(std::memory_order_relaxed); }
    uint32_t GetModificationTick() const { return m_ModificationTick.load(std::memory_order_relaxed); }
    // Nothing in the engine gives it a meaning; it is 0 whenever the square is placed.
    uint32_t GetReservedWord() const { return m_Reserved.load(std::memory_order_relaxed); }
    // The id of the map the square was placed on: lets a walk over the pool tell a map that was
    // deleted since without touching it.
    TUniqueID GetMapID() const { return m_MapID; }

    // Message 39: the square to and from the record body (under the square's lock). Reading
    // takes the highest point's map as looked up by the caller.
    void WriteToMessage(TMapSquareRecord& record) const;
    void ReadFromMessage(const TMapSquareRecord& record, CMapLocatedElement* highestMap);

private:
    void FillFromMap();
    void FillFromParent();
    uint8_t UnseenStamp() const;

    std::atomic<uint32_t> m_Cells[c_CellCount] = {};
    CMapLocation m_HighestLocation;
    uint32_t m_HighestHeight = 0;
    TUniqueID m_MapID;  // under the square's lock
    std::atomic<uint32_t> m_Reserved{0};
    std::atomic<bool> m_Modified{false};
    std::atomic<uint32_t> m_ModificationTick{0};
};
