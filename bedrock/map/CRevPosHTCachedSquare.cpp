/*
 * Keeps the 16 by 16 cell words of one square in step with their source. A word packs height
 * lowest, then terrain type, then a sight stamp. MarkModified just raises a flag; the next Clear
 * sees it and calls Fill, which takes the words from the map or, on a coarser level, condenses
 * blocks of parent cells. Activation resets the stamps to unseen, and records move the words to
 * and from the back-up.
 */
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/map/CRevPosHTCached.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"

// Single reads go unchecked because the reader keeps its failure until the end. The order must
// match WriteBody field by field. After false the fields may be half filled, and LoadRecord drops
// them.
bool TMapSquareRecord::ReadBody(CByteReader& reader)
{
    for (uint32_t& cell : m_Cells)
        (void)reader.ReadU32(cell);
    uint32_t low = 0;
    uint32_t high = 0;
    (void)reader.ReadU32(low);
    (void)reader.ReadU32(high);
    m_Map = TUniqueID(low, high);
    (void)reader.ReadI32(m_X);
    (void)reader.ReadI32(m_Y);
    (void)reader.ReadU32(low);
    (void)reader.ReadU32(high);
    m_HighestMap = TUniqueID(low, high);
    (void)reader.ReadI32(m_HighestX);
    (void)reader.ReadI32(m_HighestY);
    (void)reader.ReadU32(m_HighestHeight);
    return !reader.Failed();
}

bool TMapSquareRecord::WriteBody(CByteWriter& writer) const
{
    for (uint32_t cell : m_Cells)
        (void)writer.WriteU32(cell);
    (void)writer.WriteU32(m_Map.GetLowPart());
    (void)writer.WriteU32(m_Map.GetHighWord());
    (void)writer.WriteI32(m_X);
    (void)writer.WriteI32(m_Y);
    (void)writer.WriteU32(m_HighestMap.GetLowPart());
    (void)writer.WriteU32(m_HighestMap.GetHighWord());
    (void)writer.WriteI32(m_HighestX);
    (void)writer.WriteI32(m_HighestY);
    (void)writer.WriteU32(m_HighestHeight);
    return !writer.Failed();
}

// The two 16-bit words take the first 4 header bytes, hence the subtraction. LoadRecord skips the
// header without reading it.
bool TMapSquareRecord::WriteRecord(CByteWriter& writer) const
{
    // Type word, data length, then sequence, source server and target id, all zero.
    (void)writer.WriteU16(c_MsgType);
    (void)writer.WriteU16(static_cast<uint16_t>(c_BodySize));
    (void)writer.WriteZeros(c_HeaderSize - 4);
    return WriteBody(writer);
}

CRevPosHTCachedSquare::CRevPosHTCachedSquare(CRevPosHT& owner) : CRevPosHTSquare(owner) {}

CRevPosHTCachedSquare::~CRevPosHTCachedSquare() = default;

// The assertion ignores the map, so the caller must bring a square of the right one.
uint32_t CRevPosHTCachedSquare::GetCellWord(const CMapLocation& where) const
{
    QV_ASSERT_TEXT(where.InSameSquareNoMapCheck(GetSquareLocation()),
                   "InSameSquareNoMapCheck(Where,Square->GetSquareLocation())", lmCore);
    return m_Cells[CellIndex(where)].load(std::memory_order_relaxed);
}

void CRevPosHTCachedSquare::SetCellWord(const CMapLocation& where, uint32_t word)
{
    GetCellWordRef(where).store(word, std::memory_order_relaxed);
}

std::atomic<uint32_t>& CRevPosHTCachedSquare::GetCellWordRef(const CMapLocation& where)
{
    QV_ASSERT_TEXT(where.InSameSquareNoMapCheck(GetSquareLocation()),
                   "InSameSquareNoMapCheck(Where,Square->GetSquareLocation())", lmCore);
    return m_Cells[CellIndex(where)];
}

// The old byte is cleared first, since an OR alone would turn 0x12 and 0x21 into 0x33. Height and
// type bits stay.
void CRevPosHTCachedSquare::SetCellStamp(const CMapLocation& where, uint8_t stamp)
{
    std::atomic<uint32_t>& cell = m_Cells[CellIndex(where)];
    const uint32_t word = cell.load(std::memory_order_relaxed);
    cell.store((word & ~(0xFFu << c_StampShift)) | (uint32_t(stamp) << c_StampShift), std::memory_order_relaxed);
}

// Each cell is atomic, the square as a whole is not: a reader without the lock may meet old and
// new stamps side by side.
void CRevPosHTCachedSquare::StampAllCells(uint8_t stamp)
{
    for (std::atomic<uint32_t>& cell : m_Cells)
    {
        const uint32_t word = cell.load(std::memory_order_relaxed);
        cell.store((word & ~(0xFFu << c_StampShift)) | (uint32_t(stamp) << c_StampShift), std::memory_order_relaxed);
    }
}

// At tick 1000 this is 872, whose low byte is 104. 128 is half the range of a byte, the greatest
// distance a wrapping stamp can show.
uint8_t CRevPosHTCachedSquare::UnseenStamp() const
{
    // Far enough behind the tick that no visibility test counts the cell as seen.
    return static_cast<uint8_t>(GetOwnerRevPos().m_CurrentTick.load(std::memory_order_relaxed) - 128u);
}

// Leaves the cells alone: readers get the old words until a Clear refills them, and DumpSquares
// passes the square over meanwhile.
void CRevPosHTCachedSquare::MarkModified(uint32_t tick)
{
    m_ModificationTick.store(tick, std::memory_order_relaxed);
    m_Modified.store(true, std::memory_order_relaxed);
}

void CRevPosHTCachedSquare::InitAt(const CMapLocation& where, const TColumnRange& range, bool fill)
{
    QV_ASSERT_TEXT(where != NULLPOINT, "point!=NULLPOINT", lmCore);
    // The old position's cells are not wanted: the base placing's Clear must not refill them.
    m_Modified.store(false, std::memory_order_relaxed);
    CRevPosHTSquare::InitAt(where, range, fill);
    // Kept beside the pointer so that LiveMap can look the map up without touching it.
    m_MapID = where.Map ? where.Map->GetUniqueID() : NullElementID;
    m_Reserved.store(0, std::memory_order_relaxed);
    // With fill true the cells are left to the caller, as LoadRecord does with ReadFromMessage.
    if (!fill)
        Fill();
}

void CRevPosHTCachedSquare::Clear()
{
    CRevPosHTSquare::Clear();
    if (IsModified())
        Fill();
}

void CRevPosHTCachedSquare::ActivateAndClear()
{
    // Worked out before the base call, because the refill inside it resets the modified flag.
    const bool refills = IsModified() && !IsActive();
    StampAllCells(UnseenStamp());
    CRevPosHTSquare::ActivateAndClear();
    // The refill brought the map's words back: they are unseen too.
    if (refills)
        StampAllCells(UnseenStamp());
}

// Stamps wrap after 256 ticks, so an old one could pass for recent. They are reset before the
// square becomes active.
void CRevPosHTCachedSquare::Activate()
{
    StampAllCells(UnseenStamp());
    CRevPosHTSquare::Activate();
}

void CRevPosHTCachedSquare::Fill()
{
    m_ModificationTick.store(GetOwnerRevPos().m_CurrentTick.load(std::memory_order_relaxed), std::memory_order_relaxed);
    // FillFromParent relies on this test for its static_cast and its use of the parent.
    const CRevPosHTCached* level = dynamic_cast<const CRevPosHTCached*>(&GetOwnerRevPos());
    if (level && level->GetCachedParent())
        FillFromParent();
    else
        FillFromMap();
    m_Modified.store(false, std::memory_order_relaxed);
}

void CRevPosHTCachedSquare::FillFromMap()
{
    if (CBaseMap* map = ElementCast<CBaseMap>(GetMap()))
    {
        map->FillMapSquareCacheData(this);
        return;
    }
    // Only a map class can tell its terrain; what the old position left must not stay.
    for (std::atomic<uint32_t>& cell : m_Cells)
        cell.store(0, std::memory_order_relaxed);
    // Moves the highest point into this square too, as LoadRecord rejects records where it lies
    // elsewhere.
    SetHighestPoint(GetSquareLocation(), 0);
}

// Condenses a block of parent cells into each cell. At step 2, cell (5, 3) covers x 20 to 23 and y
// 12 to 15 on the parent: sixteen heights are averaged, and the commonest terrain class sets the
// type.
void CRevPosHTCachedSquare::FillFromParent()
{
    const CRevPosHTCached& level = static_cast<const CRevPosHTCached&>(GetOwnerRevPos());
    CRevPosHTCached& parent = *level.GetCachedParent();
    const uint32_t step = level.GetZoomStep();
    const int32_t side = 1 << step;
    const CMapLocation first = GetSquareLocation();
    GLog(lmCore, lsDebug9,
         "Filling Zoomed square ratio %d:1 from zoomed in revpos with ratio %d:1 (position on zoomed in:%x %x)\n",
         side, 1 << parent.GetZoomStep(), first.x, first.y);
    const CBaseMap* map = ElementCast<const CBaseMap>(first.Map);
    const TMovementCostTable* costs = map ? map->GetMovementCostTable() : nullptr;
    const uint8_t stamp = UnseenStamp();
    for (int32_t dx = 0; dx < _SIZE_OF_SQUARE_; ++dx)
        for (int32_t dy = 0; dy < _SIZE_OF_SQUARE_; ++dy)
        {
            // Unsigned shifts keep negative cells on the arithmetic grid without signed overflow.
            const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(first.x + dx) << step);
            const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(first.y + dy) << step);
            // One lookup serves the block: it starts at a multiple of side, and with side at most
            // 16 it cannot cross a parent square's edge.
            CRevPosHTCachedSquare* finer = parent.GetCachedSquare(CMapLocation(first.Map, x, y), false);
            uint32_t heights = 0;
            uint32_t blocked = 0;
            uint32_t classes[_MAX_TERRAIN_TYPE_FAMILY_] = {};
            for (int32_t i = 0; i < side; ++i)
                for (int32_t j = 0; j < side; ++j)
                {
                    const uint32_t word = finer->GetCellWord(CMapLocation(first.Map, x + i, y + j));
                    // Blocked cells count towards the height but take no part in the terrain vote.
                    heights += word & c_HeightMask;
                    if (word & c_BlockedBit)
                    {
                        ++blocked;
                        continue;
                    }
                    int32_t terrainClass = _MAX_TERRAIN_TYPE_FAMILY_ - 1;
                    if (costs)
                        terrainClass = (*costs)[TerrainType(word)].m_TerrainEquivalenceClass;
                    // Classes out of range join the last one, which keeps the index inside the
                    // array.
                    if (terrainClass < 0 || terrainClass >= _MAX_TERRAIN_TYPE_FAMILY_)
                        terrainClass = _MAX_TERRAIN_TYPE_FAMILY_ - 1;
                    ++classes[terrainClass];
                }
            int32_t best = 0;
            // The strict comparison gives a tie to the lower class.
            for (int32_t c = 1; c < _MAX_TERRAIN_TYPE_FAMILY_; ++c)
                if (classes[c] > classes[best])
                    best = c;
            int32_t type = map ? map->GetFirstTerrainTypeInEquivalenceClass(best) : c_NoTerrainType;
            if (type < 0 || type >= c_NumOfTerrainTypes)
                type = TerrainType(CBaseMap::c_UnknownTerrain);
            uint32_t typeByte = static_cast<uint32_t>(type);
            // A tie counts as blocked: 6 blocked, 6 in the best class and 4 in another block the
            // cell. The shift moves the flag from its place in the word to its place in the type
            // byte.
            if (blocked >= classes[best])
                typeByte |= c_SightBlocked >> 8;
            // Shifting by twice the step divides by the number of cells, rounding down: at step 2
            // a sum of 40 gives 2. Since the addends were masked, the average stays within the
            // height bits.
            const uint32_t word =
                (heights >> (2 * step)) | (typeByte << 8) | (static_cast<uint32_t>(stamp) << c_StampShift);
            m_Cells[static_cast<uint32_t>(dx) * 16 + static_cast<uint32_t>(dy)].store(word, std::memory_order_relaxed);
        }
    SetHighestPoint(first, m_Cells[0].load(std::memory_order_relaxed) & c_HeightMask);
}

// Maps are stored by ID, since their addresses mean nothing after a restart; a null map becomes
// NullElementID.
void CRevPosHTCachedSquare::WriteToMessage(TMapSquareRecord& record) const
{
    for (uint32_t i = 0; i < c_CellCount; ++i)
        record.m_Cells[i] = m_Cells[i].load(std::memory_order_relaxed);
    const CMapLocation first = GetSquareLocation();
    record.m_Map = first.Map ? first.Map->GetUniqueID() : NullElementID;
    record.m_X = first.x;
    record.m_Y = first.y;
    record.m_HighestMap = m_HighestLocation.Map ? m_HighestLocation.Map->GetUniqueID() : NullElementID;
    record.m_HighestX = m_HighestLocation.x;
    record.m_HighestY = m_HighestLocation.y;
    record.m_HighestHeight = m_HighestHeight;
}

// The square must already be placed, as only cells and highest point are set. Stamps arrive as
// saved until activation resets them. Clearing the flag keeps the next Clear from overwriting the
// loaded words.
void CRevPosHTCachedSquare::ReadFromMessage(const TMapSquareRecord& record, CMapLocatedElement* highestMap)
{
    for (uint32_t i = 0; i < c_CellCount; ++i)
        m_Cells[i].store(record.m_Cells[i], std::memory_order_relaxed);
    SetHighestPoint(CMapLocation(highestMap, record.m_HighestX, record.m_HighestY), record.m_HighestHeight);
    m_Modified.store(false, std::memory_order_relaxed);
}
