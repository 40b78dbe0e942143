/*
 * Checks the hash levels whose squares cache 16 x 16 terrain words. Squares of the main level are
 * filled from the map, and squares of a zoomed level are condensed from the finer level below it.
 * Tests choose the terrain through a function on the map, ask a level for squares and compare the
 * words, the highest point and the modification state. The later tests send squares through dump
 * and load, partly with the real back-up system and partly with hand-made record files. The
 * fixture owns levels, maps and a temporary install directory, and levels have to go before the
 * maps they point to.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>
#include "bedrock/core/CBackUpSystem.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/players/tests/TPlayerFixture.h"
#include "bedrock/map/CRevPosHTCached.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/clock/CClock.h"
#include "platform/files/Profile.h"
#include "platform/process/Process.h"

namespace
{
namespace fs = std::filesystem;

constexpr TUniqueID c_MapID{0x2011, 0};
constexpr TUniqueID c_OtherMapID{0x2012, 0};
// A record is 1084 bytes: a 24-byte head, then 1024 bytes of cells and 36 bytes that locate the
// square and its highest point. The last two parts make up the length of 1060 stored in the head.
constexpr uint32_t c_Record = TMapSquareRecord::c_RecordSize;

// A map whose terrain comes from a function the test sets (by default a slope whose type
// changes along x + y).
class TTerrainMap : public CBaseMap
{
public:
    using CBaseMap::CBaseMap;
    bool GetTerrainAt(const CMapLocation& where, TTerrain& terrain) override
    {
        // In a terrain word the height is the lowest byte and the type the next one. By default
        // cell (5, 2) gets height 5 * 7 + 2 * 3 = 41 and type 7 & 3 = 3.
        terrain = m_Terrain ? m_Terrain(where.x, where.y)
                            : MakeTerrain(static_cast<uint8_t>(where.x * 7 + where.y * 3),
                                          static_cast<uint8_t>((where.x + where.y) & 3));
        return true;
    }
    std::function<TTerrain(int32_t, int32_t)> m_Terrain;
};

// Types 1 and 2 are class 1, type 3 class 2, type 5 class 3, type 0 class 0; type 0x40 is
// blocked. First types: class 0 -> 0, 1 -> 1, 2 -> 3, 3 -> 5.
TMovementCostTable Costs()
{
    TMovementCostTable table;
    table[1].m_TerrainEquivalenceClass = 1;
    table[2].m_TerrainEquivalenceClass = 1;
    table[3].m_TerrainEquivalenceClass = 2;
    table[5].m_TerrainEquivalenceClass = 3;
    return table;
}

TTerrainEquivalenceTable Classes()
{
    TTerrainEquivalenceTable table;
    // Each class starts without a first type, and only the four classes in use get one afterwards.
    for (int32_t i = 0; i < _MAX_TERRAIN_TYPE_FAMILY_; ++i)
        table[i] = {i, c_NoTerrainType};
    table[0].FirstTerrainType = 0;
    table[1].FirstTerrainType = 1;
    table[2].FirstTerrainType = 3;
    table[3].FirstTerrainType = 5;
    return table;
}

// The step is the zoom relative to the parent as a power of two, so 2 makes one cell out of 4 x 4
// parent cells. EXPECT is used because ASSERT cannot return from a function that yields a value.
std::unique_ptr<CRevPosHTCached> MakeLevel(CRevPosHTCached* parent, uint32_t step, uint32_t pool = 16)
{
    auto level = std::make_unique<CRevPosHTCached>(pool, 4, parent, step, CRevPosHTCached::c_CachedSquareSize);
    EXPECT_TRUE(level->InitSquares());
    return level;
}

// Maps of the player fixture in a throw-away install (<temp>/DataFiles, working directory
// <temp>/run), so the back-up sets land where the engine puts them.
class CRevPosHTCachedTest : public TPlayerFixture
{
protected:
    void SetUp() override
    {
        TPlayerFixture::SetUp();
        // Remembered before the directory changes, since TearDown has to go back there before it
        // deletes the temporary tree.
        m_Previous = GetCurrentDirectory();
        // Has to be a writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/qv-cache-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        fs::create_directories(m_Root / "run");
        fs::create_directories(m_Root / "DataFiles");
        ASSERT_TRUE(SetCurrentDirectory((m_Root / "run").string()));
        // Drops cached profile values, so that settings read under another directory do not carry
        // over into this install. TearDown does the same for the next test.
        FlushPrivateProfileCache();
        m_Map = MakeMap(c_MapID);
        m_OtherMap = MakeMap(c_OtherMapID);
    }

    void TearDown() override
    {
        // The switch is static and would otherwise stay on for later tests in the same process.
        CRevPosHTCached::SetRevPosDump(false);
        // Levels go while the maps still exist; the base class tears down the elements afterwards.
        ClearLevels();
        (void)SetCurrentDirectory(m_Previous);
        // With an error code remove_all reports failure without throwing, so the rest of the
        // teardown still runs.
        std::error_code error;
        fs::remove_all(m_Root, error);
        FlushPrivateProfileCache();
        TPlayerFixture::TearDown();
    }

    TTerrainMap* MakeMap(TUniqueID id)
    {
        TTerrainMap* map = Make<TTerrainMap>(id, c_MapType);
        map->SetOwner(m_Client);
        map->SetStateAndTicking(esPresent);
        m_Client->InsertChild(*map, true);
        map->SetMovementTables(&m_Costs, &m_Classes, 0, 0);
        return map;
    }

    // The reference stays valid when more levels are added, because the vector moves only the
    // owning pointers and not the levels. The client becomes the controller whose soldiers count
    // as own.
    CRevPosHTCached& Level(CRevPosHTCached* parent = nullptr, uint32_t step = 0, uint32_t pool = 16)
    {
        m_Levels.push_back(MakeLevel(parent, step, pool));
        m_Levels.back()->m_HTController = m_Client;
        return *m_Levels.back();
    }

    // Children before their parents, as the engine deletes them.
    void ClearLevels()
    {
        // Popping from the back destroys the newest level first, and a child is always created
        // after its parent. vector::clear promises no such order.
        while (!m_Levels.empty())
            m_Levels.pop_back();
    }

    CMapLocation At(int32_t x, int32_t y) const { return CMapLocation(m_Map, x, y); }

    // Every cell of `square` holds what the map says (with the stamp byte as given).
    void ExpectMapCells(const CRevPosHTCachedSquare& square, uint32_t stampMask = 0xFF00FFFFu)
    {
        // The default mask leaves out bits 16 to 23, the stamp byte, which activation changes
        // independently of the map. A caller that expects the stamp to match as well passes a full
        // mask.
        const CMapLocation first = square.GetSquareLocation();
        TTerrainMap* map = static_cast<TTerrainMap*>(first.Map);
        for (int32_t dx = 0; dx < 16; ++dx)
            for (int32_t dy = 0; dy < 16; ++dy)
            {
                TTerrain terrain = 0;
                (void)map->GetTerrainAt(first.Offset(dx, dy), terrain);
                ASSERT_EQ(square.GetCellWord(first.Offset(dx, dy)) & stampMask, terrain & stampMask) << dx << "," << dy;
            }
    }

    static std::vector<uint8_t> RecordBytes(const TMapSquareRecord& record)
    {
        std::vector<uint8_t> bytes;
        CByteWriter writer(bytes);
        EXPECT_TRUE(record.WriteRecord(writer));
        return bytes;
    }

    // A record as the map itself would give the square at (x, y).
    TMapSquareRecord MapRecord(TTerrainMap* map, int32_t x, int32_t y) const
    {
        // Cells are stored with x as the outer index, so cell (dx, dy) is at dx * 16 + dy. The
        // highest point is simply set to the first cell; it lies inside the square, though it need
        // not be the real peak.
        TMapSquareRecord record;
        for (int32_t dx = 0; dx < 16; ++dx)
            for (int32_t dy = 0; dy < 16; ++dy)
                (void)map->GetTerrainAt(CMapLocation(map, x + dx, y + dy), record.m_Cells[dx * 16 + dy]);
        record.m_Map = record.m_HighestMap = map->GetUniqueID();
        record.m_X = record.m_HighestX = x;
        record.m_Y = record.m_HighestY = y;
        record.m_HighestHeight = record.m_Cells[0] & 0xFF;
        return record;
    }

    fs::path WriteFile(const std::vector<uint8_t>& bytes)
    {
        const fs::path path = m_Root / "records.dat";
        // Each call overwrites the same file, and an empty vector leaves an empty one. The stream
        // is closed on return, so the caller can open the path at once.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    TMovementCostTable m_Costs = Costs();
    TTerrainEquivalenceTable m_Classes = Classes();
    std::string m_Previous;
    fs::path m_Root;
    TTerrainMap* m_Map = nullptr;
    TTerrainMap* m_OtherMap = nullptr;
    std::vector<std::unique_ptr<CRevPosHTCached>> m_Levels;
};
}  // namespace

// Covers the first fill and later activations. The top byte 0x77 and the single peak of 250 at
// (37, -9) show that whole words are copied and that the real maximum is found.
TEST_F(CRevPosHTCachedTest, MainLevelCopiesTheMapAndActivationMarksEveryCellUnseen)
{
    CRevPosHTCached& main = Level();
    m_Map->m_Terrain = [](int32_t x, int32_t y) -> TTerrain {
        return MakeTerrain(static_cast<uint8_t>((x == 37 && y == -9) ? 250 : (x & 15)), 2) | 0x77000000u;
    };
    main.m_CurrentTick = 1000;
    // Negative coordinates round down and not towards zero: -5 belongs to the rows -16 to -1.
    CRevPosHTCachedSquare* square = main.GetCachedSquare(At(40, -5), false);  // first cell (32, -16)
    ExpectMapCells(*square, 0xFFFFFFFFu);
    EXPECT_EQ(square->GetHighestLocation(), At(37, -9));
    EXPECT_EQ(square->GetHighestHeight(), 250u);
    EXPECT_EQ(main.GetSquareWord(At(33, -1)), 0u);
    EXPECT_FALSE(square->IsModified());
    EXPECT_EQ(square->GetModificationTick(), 1000u);

    // With the fill flag set (loading places squares so) the cells are left as they were.
    CRevPosHTCachedSquare* unfilled = main.GetCachedSquare(At(0, 0), true);
    EXPECT_EQ(unfilled->GetCellWord(At(5, 5)), 0u);

    // Every own soldier that enters resets the stamps, also in a square that is active already.
    for (uint32_t tick : {1000u, 1130u})
    {
        SCOPED_TRACE(tick);
        main.m_CurrentTick = tick;
        CSquareLock lock(*square, slcAddOwnElement);
        (void)square->AddMySoldier(m_Client);
        EXPECT_TRUE(square->IsActive());
        // The stamp is the low byte of the tick 128 earlier, half the byte's range back: 1000
        // gives 872 & 0xFF = 104, and 1130 gives 1002 & 0xFF = 234.
        for (uint32_t i = 0; i < 256; ++i)
            ASSERT_EQ((square->GetCellWordAt(i) >> 16) & 0xFF, (tick - 128) & 0xFF) << i;
        ExpectMapCells(*square);
    }
}

// A cell is overwritten by hand and the square marked as modified. The next activation with
// clearing discards that change, copies the map again and records the current tick.
TEST_F(CRevPosHTCachedTest, ModifiedSquareIsFilledAgainByItsNextClearingActivation)
{
    CRevPosHTCached& main = Level();
    CRevPosHTCachedSquare* square = main.GetCachedSquare(At(20, 20), false);
    {
        CSquareLock lock(*square, slcPlacing);
        square->SetCellWord(At(21, 22), 0x0000C3FFu);
        square->MarkModified(77);
    }
    EXPECT_TRUE(square->IsModified());
    EXPECT_EQ(square->GetModificationTick(), 77u);
    main.m_CurrentTick = 300;
    {
        CSquareLock lock(*square, slcNearSquares);
        EXPECT_TRUE(square->SetNearSquare(m_Client, 3));  // activates with clearing
    }
    EXPECT_FALSE(square->IsModified());
    EXPECT_EQ(square->GetModificationTick(), 300u);
    ExpectMapCells(*square);
    // 300 - 128 = 172, which fits into the byte unchanged.
    EXPECT_EQ((square->GetCellWord(At(21, 22)) >> 16) & 0xFF, (300u - 128) & 0xFF);
}

// Each case sets the 16 parent cells below zoomed cell (0, 0) and gives the height and type
// expected there. A class is represented by its first type, and a blocked result adds 0xC0 to that
// type.
TEST_F(CRevPosHTCachedTest, ZoomedCellAveragesHeightsAndTakesTheCommonestClass)
{
    struct TCase
    {
        const char* m_Name;
        std::function<TTerrain(int32_t, int32_t)> m_Terrain;  // over parent cells 0..3 x 0..3
        uint32_t m_Height;
        uint32_t m_Type;
    };
    const TTerrain blocked = MakeTerrain(10, 0x40);
    const TCase cases[] = {
        {"heights summing to 1000 give 62",
         [](int32_t x, int32_t y) { return MakeTerrain((x == 0 && y == 0) ? 70 : 62, 2); }, 62, 1},
        {"8 blocked and 8 of one class: its first type, blocked",
         [&](int32_t x, int32_t) { return x < 2 ? blocked : MakeTerrain(10, 3); }, 10, 0xC3},
        {"7 blocked and 9 of one class: its plain first type",
         [&](int32_t x, int32_t y) { return (x < 2 && x * 4 + y < 7) ? blocked : MakeTerrain(10, 3); }, 10, 3},
        {"a tie goes to the lower class",
         [](int32_t x, int32_t) { return MakeTerrain(4, x < 2 ? 5 : 2); }, 4, 1},
        {"all blocked: class 0, blocked", [&](int32_t, int32_t) { return blocked; }, 10, 0xC0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Every case needs fresh levels, as squares kept from the case before would still hold its
        // terrain.
        ClearLevels();
        m_Map->m_Terrain = [&c](int32_t x, int32_t y) {
            // Outside the block under test all terrain is height 200 and type 5, which condenses
            // to itself because 5 is the first type of class 3.
            return (x >= 0 && x < 4 && y >= 0 && y < 4) ? c.m_Terrain(x, y) : MakeTerrain(200, 5);
        };
        CRevPosHTCached& main = Level();
        CRevPosHTCached& zoomed = Level(&main, 2);
        zoomed.m_CurrentTick = 1000;
        CRevPosHTCachedSquare* square = zoomed.GetCachedSquare(At(0, 0), false);
        // A zoomed square carries the stamp right after its fill, without an activation: (1000 -
        // 128) & 0xFF = 104. In the main level the stamp byte is first written when the square
        // becomes active.
        const uint32_t stamp = (1000u - 128) & 0xFF;
        EXPECT_EQ(square->GetCellWord(At(0, 0)), c.m_Height | (c.m_Type << 8) | (stamp << 16));
        // Its neighbours cover parent cells 4..7 and 0..3 and the like: plain class 3.
        EXPECT_EQ(square->GetCellWord(At(1, 0)), 200u | (5u << 8) | (stamp << 16));
        EXPECT_EQ(square->GetCellWord(At(15, 15)), 200u | (5u << 8) | (stamp << 16));
        EXPECT_EQ(square->GetHighestLocation(), At(0, 0));
        EXPECT_EQ(square->GetHighestHeight(), c.m_Height);
    }
}

TEST_F(CRevPosHTCachedTest, LevelsStackWithTheirTotalZoomAndFillThroughEachOther)
{
    m_Map->m_Terrain = [](int32_t, int32_t) { return MakeTerrain(40, 2); };
    // One square of the coarsest level covers 2 x 2 squares of the AI level and 8 x 8 = 64 main
    // squares, so the finer levels get larger pools than the default of 16.
    CRevPosHTCached& main = Level(nullptr, 0, 128);
    CRevPosHTCached& ai = Level(&main, 2, 32);
    CRevPosHTCached& second = Level(&ai, 1);
    EXPECT_EQ(main.GetChild(), &ai);
    EXPECT_EQ(ai.GetChild(), &second);
    EXPECT_EQ(second.GetChild(), nullptr);
    EXPECT_EQ(second.GetCachedParent(), &ai);
    // Steps add up along the chain: 0, then 0 + 2, then 2 + 1 = 3, so one cell of the coarsest
    // level spans 8 main cells per side.
    const uint8_t zooms[] = {main.GetTotalZoom(), ai.GetTotalZoom(), second.GetTotalZoom()};
    EXPECT_EQ(std::vector<uint8_t>(zooms, zooms + 3), (std::vector<uint8_t>{0, 2, 3}));

    // A negative square of the coarsest level reaches down through both finer ones.
    CRevPosHTCachedSquare* square = second.GetCachedSquare(At(-20, -3), false);
    EXPECT_EQ(square->GetSquareLocation(), At(-32, -16));
    // Type 2 becomes 1, the first type of its class, in the first zoom step, and the second step
    // leaves it at 1.
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(square->GetCellWordAt(i) & 0xFFFFu, MakeTerrain(40, 1)) << i;
    // The square starts at (-32, -16); doubled this is (-64, -32) in the middle level, and four
    // times that is (-256, -128) in the main level.
    EXPECT_NE(ai.FindSquare(At(-64, -32)), nullptr);
    EXPECT_NE(main.FindSquare(At(-256, -128)), nullptr);

    m_Levels.pop_back();  // a child that goes first leaves no dangling child behind
    EXPECT_EQ(ai.GetChild(), nullptr);
    m_Levels.erase(m_Levels.begin());  // nor a parent that goes first a dangling parent
    EXPECT_EQ(ai.GetCachedParent(), nullptr);
}

// The nine words come in the order (dx + 1) * 3 + (dy + 1). Cell (5, 5) has all neighbours in its
// own square, while those of (16, 16) and (31, 0) spread over four squares each. No square is
// active, so the words can be compared with the map including the stamp byte.
TEST_F(CRevPosHTCachedTest, NeighbourhoodIsNineCellsXOuterWithinAndAcrossSquares)
{
    CRevPosHTCached& main = Level();
    for (const CMapLocation& where : {At(5, 5), At(16, 16), At(31, 0)})
    {
        SCOPED_TRACE(testing::Message() << where.x << "," << where.y);
        uint32_t words[9] = {};
        main.GetCellNeighbourhood(where, words);
        uint32_t n = 0;
        for (int32_t dx = -1; dx <= 1; ++dx)
            for (int32_t dy = -1; dy <= 1; ++dy)
            {
                TTerrain terrain = 0;
                (void)m_Map->GetTerrainAt(where.Offset(dx, dy), terrain);
                EXPECT_EQ(words[n++], terrain) << dx << "," << dy;
            }
    }
}

// Three of the nine places must be absent after the load, each for its own reason: place 0 lost
// its square to place 8, place 3 is marked modified and is not written, and place 7 lies on a map
// that is unknown when the file is read.
TEST_F(CRevPosHTCachedTest, DumpThenLoadThroughTheBackUpSystemKeepsThePlacedUnmodifiedSquares)
{
    CRevPosHTCached& main = Level(nullptr, 0, 8);
    // Nine positions for eight squares: the first square is recycled for the last position.
    std::vector<CMapLocation> places;
    for (int32_t i = 0; i < 9; ++i)
        places.push_back(i == 7 ? CMapLocation(m_OtherMap, 16 * i, -16) : At(16 * i, -16 * i));
    for (const CMapLocation& where : places)
        (void)main.GetSquare(where, false);
    CRevPosHTCachedSquare* modified = main.GetCachedSquare(places[3], false);
    {
        CSquareLock lock(*modified, slcPlacing);
        modified->MarkModified(5);
    }

    // The callbacks go through this pointer, so the same registration first dumps the filled level
    // and later loads into the restarted one.
    CRevPosHT* target = &main;
    TBackupSettings settings;
    settings.m_MaxCacheSubSysCount = 1;
    CVirtualClock clock;
    CBackUpSystem system(nullptr, settings, &clock);
    ASSERT_TRUE(system.RegisterCache(
        1, "MapCache", c_Record, 3, [&](TBackupSubSystem& record) { return target->LoadSquares(record); },
        [&](TBackupSubSystem& record, bool& finished, uint32_t& count) {
            return target->DumpSquares(record, finished, count);
        },
        true));
    system.SetPlayer(c_ClientID);
    system.StartDumpThread();
    // Each step handles 3 squares of the pool of 8, so the cursor goes to 3 and 6, and the third
    // step reaches the end and returns it to 0. The cursor counts squares, not records, so the
    // modified square is counted although it is skipped.
    const uint32_t cursors[] = {3, 6, 0};
    for (uint32_t cursor : cursors)
    {
        system.CacheStep();
        EXPECT_EQ(main.GetDumpCursor(), cursor);
    }

    // The finished set: 7 records (8 squares, one modified), byte for byte.
    std::ifstream in(system.GetSetPath(system.GetCacheSubSys(0), 1), std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The set file starts with 12 bytes of its own before the first record.
    ASSERT_EQ(file.size(), 12u + 7u * c_Record);
    bool recycledSeen = false;
    for (uint32_t r = 0; r < 7; ++r)
    {
        CByteReader reader(file.data() + 12 + r * c_Record, c_Record);
        uint16_t type = 0;
        uint16_t length = 0;
        uint8_t zero[20] = {};
        uint32_t cell0 = 0;
        uint32_t low = 0;
        uint32_t high = 0;
        int32_t x = 0;
        int32_t y = 0;
        ASSERT_TRUE(reader.ReadU16(type) && reader.ReadU16(length) && reader.ReadBytes(zero, 20));
        EXPECT_EQ(type, 39);
        EXPECT_EQ(length, 1060);
        EXPECT_EQ(std::vector<uint8_t>(zero, zero + 20), std::vector<uint8_t>(20, 0));
        // The first cell and the 1020 skipped bytes are the 256 cells of 4 bytes; the map ID and
        // the square's first cell follow.
        ASSERT_TRUE(reader.ReadU32(cell0) && reader.Skip(1020) && reader.ReadU32(low) && reader.ReadU32(high) &&
                    reader.ReadI32(x) && reader.ReadI32(y));
        EXPECT_NE(CMapLocation(m_Map, x, y), places[0]);
        EXPECT_NE(CMapLocation(m_Map, x, y), places[3]);
        // The recycled square must carry the place and terrain of its last use, with nothing left
        // of place 0.
        if (x == places[8].x && y == places[8].y)
        {
            recycledSeen = true;
            EXPECT_EQ(TUniqueID(low, high), c_MapID);
            TTerrain terrain = 0;
            (void)m_Map->GetTerrainAt(places[8], terrain);
            EXPECT_EQ(cell0, terrain);
        }
    }
    EXPECT_TRUE(recycledSeen);

    // A restarted client: the other map is not known yet.
    CRevPosHTCached& restarted = Level(nullptr, 0, 8);
    target = &restarted;
    // Only the table entry is removed, so the ID in the record no longer leads to a map. It is put
    // back right after the load, while the map object itself exists throughout.
    m_IDs.RemoveElement(m_OtherMap);
    system.ReadCache();
    m_IDs.AddElement(m_OtherMap);
    EXPECT_EQ(m_Log.Count("Did not Load an unknown-map square"), 1u);
    for (size_t i = 0; i < places.size(); ++i)
    {
        SCOPED_TRACE(i);
        CRevPosHTSquare* found = restarted.FindSquare(places[i]);
        if (i == 0 || i == 3 || i == 7)
        {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_FALSE(found->IsActive());
        const auto* loaded = static_cast<CRevPosHTCachedSquare*>(found);
        // The source level still holds these squares, so the call returns the dumped square and
        // the cells compare word for word.
        const auto* original = main.GetCachedSquare(places[i], false);
        for (uint32_t c = 0; c < 256; ++c)
            ASSERT_EQ(loaded->GetCellWordAt(c), original->GetCellWordAt(c)) << c;
        EXPECT_EQ(loaded->GetHighestLocation(), original->GetHighestLocation());
        EXPECT_EQ(loaded->GetHighestHeight(), original->GetHighestHeight());
    }
}

// Each case writes seven good records, changes one or cuts the end of the file, and counts what
// was loaded. A bad record costs only itself, and LoadSquares still returns true.
TEST_F(CRevPosHTCachedTest, LoadReadsCompleteRecordsAndSkipsBadOnes)
{
    // Set because the cases with a misplaced highest point log recoverable errors. The unit
    // created next provides an ID that is in the table but does not belong to a map.
    m_ExpectRecoverable = true;
    (void)MakeUnit(TUniqueID(0x2030, 0));
    struct TCase
    {
        const char* m_Name;
        std::function<void(std::vector<TMapSquareRecord>&)> m_Change;
        size_t m_Cut;  // bytes taken off the end
        uint32_t m_Loaded;
        const char* m_Line;  // logged once
    };
    const TCase cases[] = {
        {"seven records: blocks of 3, 3 and 1", nullptr, 0, 7, "loaded 7 squares"},
        {"highest point outside its square",
         [](std::vector<TMapSquareRecord>& r) { r[1].m_HighestX += 16; }, 0, 6, "Recoverable error. MapCache record"},
        {"highest point on another map",
         [](std::vector<TMapSquareRecord>& r) { r[2].m_HighestMap = c_OtherMapID; }, 0, 6,
         "Recoverable error. MapCache record"},
        {"map id of a unit",
         [](std::vector<TMapSquareRecord>& r) { r[6].m_Map = r[6].m_HighestMap = TUniqueID(0x2030, 0); }, 0, 6,
         "Did not Load an unknown-map square"},
        {"a cut last record", nullptr, 1, 6, "a cut record of 1083 bytes"},
        {"only a cut record", nullptr, 7 * c_Record - 100, 0, "a cut record of 100 bytes"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The log is emptied for each case, so that the count of 1 below refers to this load
        // alone.
        m_Log.m_Lines.clear();
        std::vector<TMapSquareRecord> records;
        for (int32_t i = 0; i < 7; ++i)
            records.push_back(MapRecord(m_Map, 16 * i, 32));
        if (c.m_Change)
            c.m_Change(records);
        std::vector<uint8_t> bytes;
        for (const TMapSquareRecord& record : records)
        {
            const std::vector<uint8_t> one = RecordBytes(record);
            bytes.insert(bytes.end(), one.begin(), one.end());
        }
        bytes.resize(bytes.size() - c.m_Cut);
        // Loading needs only the open file here; the tests that call DumpSquares directly also set
        // the chunk size, the chunk count and the buffer.
        TBackupSubSystem record;
        ASSERT_TRUE(record.File.Open(WriteFile(bytes).string(), "rb"));
        CRevPosHTCached& level = Level(nullptr, 0, 8);
        EXPECT_TRUE(level.LoadSquares(record));
        uint32_t found = 0;
        for (int32_t i = 0; i < 7; ++i)
            if (CRevPosHTSquare* square = level.FindSquare(At(16 * i, 32)))
            {
                ++found;
                // Cell 17 is (1, 1) within the square, which also shows that records were not
                // mixed up between squares.
                EXPECT_EQ(static_cast<CRevPosHTCachedSquare*>(square)->GetCellWordAt(17), records[i].m_Cells[17]);
            }
        EXPECT_EQ(found, c.m_Loaded);
        EXPECT_EQ(m_Log.Count(c.m_Line), 1u);
    }
}

// With the switch on, a record is compared with the map while loading and left out if they differ.
// The load as a whole still succeeds, and the matching record is kept.
TEST_F(CRevPosHTCachedTest, RevPosDumpRefusesRecordsThatDisagreeWithTheMap)
{
    CRevPosHTCached& level = Level();
    CRevPosHTCached::SetRevPosDump(true);  // after the level: construction reads the setting
    TMapSquareRecord good = MapRecord(m_Map, 0, 0);
    TMapSquareRecord stale = MapRecord(m_Map, 16, 0);
    // Flips the lowest bit of the type. Cell 40 is (2, 8) in the square and so (18, 8) on the map,
    // where the slope gives type 26 & 3 = 2; the record now says 3.
    stale.m_Cells[40] ^= 0x0100;  // another terrain type
    std::vector<uint8_t> bytes = RecordBytes(good);
    const std::vector<uint8_t> second = RecordBytes(stale);
    bytes.insert(bytes.end(), second.begin(), second.end());
    TBackupSubSystem record;
    ASSERT_TRUE(record.File.Open(WriteFile(bytes).string(), "rb"));
    EXPECT_TRUE(level.LoadSquares(record));
    EXPECT_NE(level.FindSquare(At(0, 0)), nullptr);
    EXPECT_EQ(level.FindSquare(At(16, 0)), nullptr);
    EXPECT_EQ(m_Log.Count("Illegal Square Data"), 1u);
}

// The file is opened for reading only, so the write of the first block fails. The call reports
// failure, but the cursor already stands behind the three squares of that block.
TEST_F(CRevPosHTCachedTest, ShortWriteFailsThePassAfterTheCursorMoved)
{
    CRevPosHTCached& main = Level(nullptr, 0, 8);
    for (int32_t i = 0; i < 4; ++i)
        (void)main.GetSquare(At(16 * i, 0), false);
    TBackupSubSystem record;
    record.ChunkSize = c_Record;
    record.BufMaxChunkCount = 3;
    record.Buffer.reset(new uint8_t[3 * c_Record]());
    ASSERT_TRUE(record.File.Open(WriteFile({}).string(), "rb"));  // writes fail
    // Starts as true, so the check below proves that the call itself sets it to false.
    bool finished = true;
    uint32_t count = 99;
    EXPECT_FALSE(main.DumpSquares(record, finished, count));
    EXPECT_FALSE(finished);
    EXPECT_EQ(main.GetDumpCursor(), 3u);
    EXPECT_EQ(m_Log.Count("ERROR - Backup FAILED (Squares)"), 1u);
}

// The pool of 4 fits into one buffer of 4 records, so a single call finishes the pass. The square
// on the unregistered map is passed over without an error.
TEST_F(CRevPosHTCachedTest, SquareOfAMapThatLeftTheIdTableIsNotDumped)
{
    CRevPosHTCached& main = Level(nullptr, 0, 4);
    (void)main.GetSquare(At(0, 0), false);
    (void)main.GetSquare(CMapLocation(m_OtherMap, 0, 0), false);
    TBackupSubSystem record;
    record.ChunkSize = c_Record;
    record.BufMaxChunkCount = 4;
    record.Buffer.reset(new uint8_t[4 * c_Record]());
    ASSERT_TRUE(record.File.Open((m_Root / "out.dat").string(), "w+b"));
    m_IDs.RemoveElement(m_OtherMap);  // as its deletion does
    bool finished = false;
    uint32_t count = 0;
    EXPECT_TRUE(main.DumpSquares(record, finished, count));
    // Registered again before the checks, so the teardown finds the table as it was set up.
    m_IDs.AddElement(m_OtherMap);
    EXPECT_TRUE(finished);
    EXPECT_EQ(count, 1u);
    // Exactly one record and no head: the 12 bytes in front of a complete set are not written by
    // DumpSquares.
    EXPECT_EQ(record.File.Tell(), uint64_t{c_Record});
}
