/*
 * Stacks hash levels whose squares cache terrain words and carries those squares to and from a
 * back-up. Constructors link a level to its finer parent and add up the zoom, which lets squares
 * be filled from the parent's cells. Dumping works in slices: a call writes the next run of pool
 * squares as fixed-size records and advances a cursor that returns to 0 at the end. Loading finds
 * maps by ID, so they must be in the ID table before LoadSquares runs.
 */
#include "bedrock/map/CRevPosHTCached.h"
#include <algorithm>
#include <vector>
#include "bedrock/core/CBackUpSystem.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/TEngineElementType.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/files/Profile.h"

std::atomic<bool> CRevPosHTCached::s_RevPosDump{false};

namespace
{
const char* const c_DebugIni = "../DataFiles/Debug.ini";

bool IsMap(const CMapLocatedElement* element) { return element && element->IsElementOfType(eetMap); }

// The square's map while it still exists. Squares outlive the maps they were placed on, so
// the pointer is only trusted when the element-ID table still holds it under the square's id.
CMapLocatedElement* LiveMap(const CRevPosHTCachedSquare& square)
{
    CMapLocatedElement* map = square.GetMap();
    const CIDToPointerConverter* ids = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    // With no pointer or no ID table there is nothing to compare, and the stored pointer is
    // returned as it is.
    if (!map || !ids)
        return map;
    CEngineElement* found = ids->FindElement(square.GetMapID());
    return found && ElementCast<CMapLocatedElement>(found) == map ? map : nullptr;
}
}  // namespace

// Zoom adds up along the chain: step 2 over a parent of total zoom 2 gives 4, so one cell is 16
// base cells wide.
CRevPosHTCached::CRevPosHTCached(uint32_t poolSize, uint32_t logHashSize, CRevPosHTQueries* parent, uint32_t zoomStep,
                                 uint32_t squareSize)
    : CRevPosHTQueries(poolSize, logHashSize, parent, zoomStep, squareSize),
      m_TotalZoom(static_cast<uint8_t>(zoomStep))
{
    // The flag is shared by the levels and read again by each constructor, so the level built last
    // decides.
    SetRevPosDump(GetPrivateProfileInt("Debug", "RevPosDump", 0, c_DebugIni) != 0);
    // A parent cell block lies inside one parent square only up to a step of 4.
    QV_ASSERT_TEXT(zoomStep <= 4, "ZoomStep<=4", lmCore);
    if (!parent)
        return;
    m_CachedParent = dynamic_cast<CRevPosHTCached*>(parent);
    QV_ASSERT_TEXT(m_CachedParent, "Parent is a cached level", lmCore);
    m_CachedParent->m_Child = this;
    m_TotalZoom = static_cast<uint8_t>(m_TotalZoom + m_CachedParent->m_TotalZoom);
}

// Unhooks both neighbours, each only if its link still points here, so neither keeps a pointer to
// a deleted level.
CRevPosHTCached::~CRevPosHTCached()
{
    if (m_CachedParent && m_CachedParent->m_Child == this)
        m_CachedParent->m_Child = nullptr;
    if (m_Child && m_Child->m_CachedParent == this)
        m_Child->m_CachedParent = nullptr;
}

CRevPosHTSquare* CRevPosHTCached::ConstructSquare(void* memory) { return new (memory) CRevPosHTCachedSquare(*this); }

uint32_t CRevPosHTCached::GetSquareWord(const CMapLocation& where)
{
    return GetCachedSquare(where, false)->GetReservedWord();
}

// The result is ordered by x, then y: out[0] is the cell at (-1, -1), out[4] the location itself
// and out[8] the cell at (+1, +1).
void CRevPosHTCached::GetCellNeighbourhood(const CMapLocation& where, uint32_t out[9])
{
    const int32_t column = where.x & 15;
    const int32_t row = where.y & 15;
    CRevPosHTCachedSquare* shared = nullptr;
    // From 1 to 14 both ways, all nine cells share one square and one lookup is enough. At column
    // 15, x + 1 lies in the next square. The mask suits negative positions too: -1 gives 15.
    if (column >= 1 && column <= 14 && row >= 1 && row <= 14)
        shared = GetCachedSquare(where, false);
    uint32_t n = 0;
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dy = -1; dy <= 1; ++dy)
        {
            const CMapLocation cell(where.Map, where.x + dx, where.y + dy);
            CRevPosHTCachedSquare* square = shared ? shared : GetCachedSquare(cell, false);
            out[n++] = square->GetCellWord(cell);
        }
}

// Stops at the first difference. Sight stamps are not compared, and a map that is no CBaseMap
// passes unchecked. The dump sets fatal and so asserts on a difference; the load just rejects the
// record.
bool CRevPosHTCached::MatchesMap(CMapLocatedElement* map, const CMapLocation& first, const uint32_t* cells,
                                 bool fatal) const
{
    CBaseMap* terrainMap = ElementCast<CBaseMap>(map);
    if (!terrainMap)
        return true;
    for (int32_t dx = 0; dx < _SIZE_OF_SQUARE_; ++dx)
        for (int32_t dy = 0; dy < _SIZE_OF_SQUARE_; ++dy)
        {
            const CMapLocation cell = first.Offset(dx, dy);
            TTerrain terrain = 0;
            (void)terrainMap->GetTerrainAt(cell, terrain);
            const uint32_t word = cells[dx * 16 + dy];
            const bool typeDiffers = TerrainType(word) != TerrainType(terrain);
            const bool heightDiffers = TerrainHeight(word) != TerrainHeight(terrain);
            if (!typeDiffers && !heightDiffers)
                continue;
            GLog(lmCore, lsSevere, "Illegal Square Data pos(x,y,mapid) %x,%x,%I64Xmap terrain:%x,Square terrain:%x\n",
                 cell.x, cell.y, map->GetUniqueID().Get64(), terrain, word);
            if (fatal)
            {
                QV_ASSERT_TEXT(!typeDiffers, "Dumping illeagal square (terrain type)", lmCore);
                QV_ASSERT_TEXT(!heightDiffers, "Dumping illeagal square (terrain height)", lmCore);
            }
            return false;
        }
    return true;
}

// Called again until finished is true. A pool of 1000 squares at 400 per pass is covered as 0 to
// 399, 400 to 799 and 800 to 999, after which the cursor is 0. The count may be lower than the
// squares visited, since some are skipped.
bool CRevPosHTCached::DumpSquares(TBackupSubSystem& record, bool& finished, uint32_t& count)
{
    QV_ASSERT_TEXT(record.File.IsOpen(), "Data->File!=NULL", lmCore);
    QV_ASSERT_TEXT(record.Buffer && record.ChunkSize >= TMapSquareRecord::c_RecordSize,
                   "Data->ChunkSize>=sizeof(CTransferMapInfoMsg)", lmCore);
    finished = false;
    count = 0;
    const uint32_t perPass = record.BufMaxChunkCount;
    const uint32_t start = m_DumpCursor;
    GLog(lmCore, lsDebug6, "Started Dumping Squares (rev pos Zoom %d)to Disk from %d to %d\n", m_TotalZoom, start,
         start + perPass);
    CByteWriter writer(record.Buffer.get(), static_cast<size_t>(record.ChunkSize) * perPass);
    // Coarser levels hold averaged heights and voted types, which the map's own cells would not
    // match.
    const bool checkCells = IsRevPosDumpSet() && !m_CachedParent;
    TMapSquareRecord body;
    uint32_t end = start;
    {
        // The pool may grow under the hash lock; squares are then taken under their own.
        CCriticalSectionLock lock(GetLock());
        const uint32_t poolSize = GetSizeOfSquareDataTable();
        QV_ASSERT_TEXT(start <= poolSize, "StartingSquare<=GetSizeOfSquareDataTable()", lmCore);
        // Limiting the step to what is left of the pool keeps start + perPass from overflowing.
        end = std::min(poolSize, start + std::min(perPass, poolSize - start));
        for (uint32_t index = start; index < end; ++index)
        {
            CRevPosHTCachedSquare& square = *static_cast<CRevPosHTCachedSquare*>(GetPoolSquare(index));
            CSquareLock squareLock(square, c_DumpLockCode);
            // A modified square holds outdated words until its next refill, so it is not worth
            // saving.
            if (square.GetStatus() <= SQUARE_NOT_INIT || square.IsModified())
                continue;
            // WriteToMessage reads the ID through the map pointer, so squares whose map is gone
            // must drop out before it.
            CMapLocatedElement* map = LiveMap(square);
            if (!IsMap(map))
                continue;
            square.WriteToMessage(body);
            if (checkCells)
                (void)MatchesMap(map, square.GetSquareLocation(), body.m_Cells, true);
            QV_ASSERT_TEXT(body.WriteRecord(writer), "MapCache record fits the buffer", lmCore);
            ++count;
        }
        m_DumpCursor = end >= poolSize ? 0 : end;
    }
    // Written after the hash lock is released, so the disk does not hold up other users of the
    // hash. Skipped squares leave no gaps in the buffer.
    if (!record.File.Write(record.Buffer.get(), static_cast<size_t>(count) * TMapSquareRecord::c_RecordSize))
    {
        GLog(lmCore, lsSevere, "ERROR - Backup FAILED (Squares)\n");
        return false;
    }
    GLog(lmCore, lsDebug6, "Finished Dumping Squares to Disk from %d to %d\n", start, m_DumpCursor);
    finished = m_DumpCursor == 0;
    return true;
}

// False means skipped, and loading goes on. All checks come before a square is requested, so a
// rejected record leaves the hash unchanged.
bool CRevPosHTCached::LoadRecord(const uint8_t* bytes)
{
    CByteReader reader(bytes, TMapSquareRecord::c_RecordSize);
    TMapSquareRecord body;
    if (!reader.Skip(TMapSquareRecord::c_HeaderSize) || !body.ReadBody(reader))
        return false;
    CIDToPointerConverter* ids = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    CMapLocatedElement* map = ids ? ElementCast<CMapLocatedElement>(ids->FindElement(body.m_Map)) : nullptr;
    if (!IsMap(map))
    {
        GLog(lmCore, lsDebug1, "Did not Load an unknown-map squarefrom backup x: %d x: %d Map %I64X\n", body.m_X,
             body.m_Y, body.m_Map.Get64());
        return false;
    }
    const CMapLocation first(map, body.m_X, body.m_Y);
    // Readers index the cells by the highest point: it must lie in this square of this map.
    if (body.m_HighestMap != body.m_Map ||
        !CMapLocation(map, body.m_HighestX, body.m_HighestY).InSameSquareNoMapCheck(first))
    {
        GLog(lmCore, lsMinor,
             "Recoverable error. MapCache record of square (%d,%d) map %I64X puts its highest point at (%d,%d) map "
             "%I64X; skipped\n",
             body.m_X, body.m_Y, body.m_Map.Get64(), body.m_HighestX, body.m_HighestY, body.m_HighestMap.Get64());
        return false;
    }
    // Clearing the low four bits gives the square's corner: 37 becomes 32, -1 becomes -16.
    const CMapLocation squareStart(map, body.m_X & ~15, body.m_Y & ~15);
    if (IsRevPosDumpSet() && !m_CachedParent && !MatchesMap(map, squareStart, body.m_Cells, false))
    {
        GLog(lmCore, lsSevere, "MapCache record of square (%d,%d) map %I64X differs from the map; skipped\n",
             body.m_X, body.m_Y, body.m_Map.Get64());
        return false;
    }
    // Passing true leaves the cells unfilled when the square is newly placed, because the record
    // supplies them.
    CRevPosHTCachedSquare* square = GetCachedSquare(first, true);
    CSquareLock squareLock(*square, c_LoadLockCode);
    square->ReadFromMessage(body, map);
    return true;
}

// Returns false for a read error alone; skipped records and a cut tail still count as success.
bool CRevPosHTCached::LoadSquares(TBackupSubSystem& record)
{
    // A block is a whole number of records, so a full read ends on a record boundary and nothing
    // is carried over.
    constexpr size_t c_BlockSize = static_cast<size_t>(c_LoadRecordsPerBlock) * TMapSquareRecord::c_RecordSize;
    std::vector<uint8_t> block(c_BlockSize);
    uint32_t loaded = 0;
    uint32_t skipped = 0;
    for (;;)
    {
        const size_t got = record.File.Read(block.data(), c_BlockSize);
        const size_t records = got / TMapSquareRecord::c_RecordSize;
        for (size_t i = 0; i < records; ++i)
            (LoadRecord(block.data() + i * TMapSquareRecord::c_RecordSize) ? loaded : skipped) += 1;
        // A full block may have more behind it. If the file ends exactly here, the next read
        // returns nothing and falls through to the end handling.
        if (got == c_BlockSize)
            continue;
        if (record.File.Failed())
        {
            GLog(lmCore, lsSevere, "MapCache: reading the back-up failed after %u squares\n", loaded);
            return false;
        }
        if (got % TMapSquareRecord::c_RecordSize != 0)
            GLog(lmCore, lsMinor, "Recoverable error. MapCache: a cut record of %u bytes at the end is ignored\n",
                 static_cast<uint32_t>(got % TMapSquareRecord::c_RecordSize));
        break;
    }
    GLog(lmCore, lsDebug1, "MapCache: loaded %u squares, skipped %u\n", loaded, skipped);
    return true;
}
