/*
 * Parses the terrain builder's tables from the settings file and answers lookups in them: weighted
 * tile choice and atlas coordinates. Terrains are read in ascending order because an entry of zero
 * or less names another terrain to copy from, and tile lists accept only a lower one, which is
 * already filled. Malformed entries are met with assertions, not repaired. Copied tile lists share
 * one set of entries through a shared pointer.
 */
#include "faceplate/graphics/view/C3DTerrainTables.h"
#include <cstdio>
#include "faceplate/graphics/view/GfxSettings.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

// With weights 3, 5 and 2, values 0 to 2 pick the first entry, 3 to 7 the second, 8 and 9 the
// third, and 10 gives null. The pointer leads into the shared entries, so do not keep it across
// FreeTileLists or a new read.
const TTileEntry* TTileList::Pick(int32_t value) const
{
    if (!m_Entries)
        return nullptr;
    int32_t sum = 0;
    for (const TTileEntry& entry : *m_Entries)
    {
        sum += entry.m_Weight;
        if (value < sum)
            return &entry;
    }
    return nullptr;
}

void TAtlasRecord::Coordinates(int32_t a, int32_t b, float c, float d, float& u, float& v) const
{
    // With a cell size of 0.25, an offset of 0.01 and a fraction scale of 0.2, cell 2 at fraction
    // 0.5 gives 0.5 + 0.01 + 0.1 = 0.61.
    u = float(static_cast<int16_t>(a)) * m_CellSize + m_Offset + c * m_FractionScale;
    v = float(static_cast<int16_t>(b)) * m_CellSize + m_Offset + d * m_FractionScale;
}

void TAtlasRecord::CellOf(int32_t index, int32_t& a, int32_t& b) const
{
    // A count of zero or less is treated as 1 to avoid dividing by zero. With 4 cells a row, index
    // 6 is cell (2,1), and index 17 wraps round to (1,0).
    const int32_t n = m_CellsPerRow > 0 ? m_CellsPerRow : 1;
    a = index % n;
    b = (index / n) % n;
}

void C3DTerrainTables::ReadAlphaRows(const char* file)
{
    // The marker shows which terrains have not been seen yet; the checks for a terrain listed
    // twice or not at all rely on it.
    m_TerrainAlphaRow.fill(c_NoRow);
    m_BlendPriority.fill(0);
    for (int32_t row = 0; row < c_AlphaRows; ++row)
    {
        char key[16];
        std::snprintf(key, sizeof(key), "Alpha%d", row);
        const std::string value = ReadGfxString(file, "Terrain", key, "");
        const char* at = value.c_str();
        int32_t position = 0;
        while (*at)
        {
            int32_t terrain = 0;
            int used = 0;
            // The blank before %n takes in trailing spaces as well, so the loop ends exactly at
            // the end of the text and does not try to parse a last blank. %n is not counted in the
            // result, hence the 1 expected below.
            const int read = std::sscanf(at, "%d %n", &terrain, &used);
            QV_ASSERT_TEXT(read == 1, "sscanf(p, \"%d %n\", &Terrain, &n) == 1", lmGraphics);
            // A number beyond the table would write outside it.
            QV_ASSERT_TEXT(terrain >= 0 && terrain < c_TerrainTypes, "Terrain >= 0 && Terrain < 64", lmGraphics);
            QV_ASSERT_TEXT(m_TerrainAlphaRow[terrain] == c_NoRow, "m_TerrainAlphaRow[Terrain] == (BYTE)-1",
                           lmGraphics);
            m_TerrainAlphaRow[terrain] = static_cast<uint8_t>(row);
            // In row 2, "5 9" gives terrain 5 priority 128 and terrain 9 priority 129. A row holds
            // at most 64 different terrains, so rows cannot overlap.
            m_BlendPriority[terrain] = static_cast<int16_t>(row * 64 + position++);
            at += used;
        }
    }
    for (int32_t terrain = 0; terrain < c_TerrainTypes; ++terrain)
        QV_ASSERT_TEXT(m_TerrainAlphaRow[terrain] != c_NoRow, "m_TerrainAlphaRow[i] != (BYTE)-1", lmGraphics);
}

void C3DTerrainTables::FreeTileLists()
{
    for (auto* lists : {&m_BlockLists, &m_PassLists})
        for (TTileList& list : *lists)
            list = TTileList();
}

void C3DTerrainTables::ReadTileLists(const char* file)
{
    FreeTileLists();
    // Keep the ascending order: a borrowed list is copied at once, so its source must have been
    // read before.
    for (int32_t terrain = 0; terrain < c_TerrainTypes; ++terrain)
    {
        ReadTileList(file, "%d-block", terrain, m_BlockLists);
        ReadTileList(file, "%d-pass", terrain, m_PassLists);
        ReadSubtypes(file, terrain);
    }
}

void C3DTerrainTables::ReadTileList(const char* file, const char* format, int32_t terrain,
                                    std::array<TTileList, 64>& lists)
{
    char key[24];
    std::snprintf(key, sizeof(key), format, terrain);
    const std::string value = ReadGfxString(file, "Terrain", key, "0");
    int32_t count = 0;
    int used = 0;
    const int read = std::sscanf(value.c_str(), "%d%n", &count, &used);
    QV_ASSERT_TEXT(read > 0, "NumRead > 0", lmGraphics);
    TTileList& list = lists[static_cast<size_t>(terrain)];
    if (count <= 0)
    {
        // A count of -5 borrows the list of terrain 5, and 0, also the default, that of terrain 0.
        // Terrain 0 has no lower one to borrow from, so it needs its own list. Negating in 64 bits
        // keeps the lowest 32-bit value from overflowing.
        const int64_t from = -int64_t(count);
        QV_ASSERT_TEXT(from < terrain, "-Count < i", lmGraphics);
        list = lists[static_cast<size_t>(from)];
        list.m_Borrowed = true;
        return;
    }
    // The count is not trusted for a reservation: entries are kept as they are read.
    auto entries = std::make_shared<std::vector<TTileEntry>>();
    const char* at = value.c_str() + used;
    int32_t total = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        unsigned int subType = 0;
        int32_t weight = 0;
        // Subtypes are hexadecimal and weights decimal: "2 1A 3 1B 5" gives subtypes 26 and 27
        // with weights 3 and 5, a total of 8. used counts from the current position, so it is
        // added to at each time.
        const int fields = std::sscanf(at, " %x %d%n", &subType, &weight, &used);
        QV_ASSERT_TEXT(fields == 2, "NumRead == 2", lmGraphics);
        entries->push_back(TTileEntry{14, static_cast<uint8_t>(subType), weight});
        total += weight;
        at += used;
    }
    list.m_Borrowed = false;
    list.m_Count = count;
    list.m_TotalWeight = total;
    list.m_Entries = std::move(entries);
}

void C3DTerrainTables::ReadSubtypes(const char* file, int32_t terrain)
{
    char key[24];
    std::snprintf(key, sizeof(key), "%d-subtypes", terrain);
    const std::string value = ReadGfxString(file, "Terrain", key, "0");
    int32_t p[4] = {};
    const int read = std::sscanf(value.c_str(), "%d %d %d %d", &p[0], &p[1], &p[2], &p[3]);
    // Either a single number of zero or less, naming the terrain to copy, or four amounts of its
    // own.
    QV_ASSERT_TEXT((read == 1 && p[0] <= 0) || read == 4, "(NumRead==1 && p[0]<=0) || NumRead==4", lmGraphics);
    std::array<uint8_t, 4>& thresholds = m_SubtypeThresholds[static_cast<size_t>(terrain)];
    if (read == 1)
    {
        // A terrain beyond the table copies nothing (zeros), not memory past it.
        const int64_t from = -int64_t(p[0]);
        thresholds = from < c_TerrainTypes ? m_SubtypeThresholds[static_cast<size_t>(from)] : std::array<uint8_t, 4>{};
        return;
    }
    int32_t sum = 0;
    for (int i = 0; i < 4; ++i)
    {
        // Stores running sums: "10 20 30 40" becomes 10, 30, 60, 100. Each is kept in a byte, so
        // the sum has to stay within 255.
        sum += p[i];
        thresholds[static_cast<size_t>(i)] = static_cast<uint8_t>(sum);
    }
}

void C3DTerrainTables::ReadWaveEmitters(const char* file)
{
    const std::string value =
        ReadGfxString(file, "Water", "WaveEmitters", "0xf7,0xf1,0xf5,0xf3,0xf4,0xf0,0xf6,0xf2");
    unsigned int e[8] = {};
    // The commas are required, while %x accepts the numbers with or without 0x. The default holds
    // eight values, so a missing key passes the check.
    const int read = std::sscanf(value.c_str(), "%x, %x, %x, %x, %x, %x, %x, %x", &e[0], &e[1], &e[2], &e[3], &e[4],
                                 &e[5], &e[6], &e[7]);
    QV_ASSERT_TEXT(read == 8, "WaveEmitters must have 8 values", lmGraphics);
    for (size_t i = 0; i < 8; ++i)
        m_WaveEmitters[i] = static_cast<uint8_t>(e[i]);
}
