/*
 * Tests how a terrain modifier rewrites the cached terrain words of the cells it covers, and how
 * those words return to the map's values when it leaves, moves, dies or is contained. The fixture
 * wires a cached hash, a pattern repository and a graphics core into the shared core, then lays a
 * flat map under the client, so a changed cell can only come from a modifier. Tests make a
 * modifier unplaced, set its pattern and height limits, and then place it with SetPosition, which
 * writes the cells. Later fixtures reuse that world for the message layouts and for patterns read
 * from files in a temporary tree.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/core/EngineRegistrations.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/elements/CTerrainModifier.h"
#include "bedrock/players/tests/TPlayerFixture.h"
#include "bedrock/map/CMapTableRepository.h"
#include "bedrock/map/CRevPosHTCached.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/files/CPathResolver.h"

namespace
{
// Height 100 lies between the limits the tests choose, so a minimum of 110 visibly raises it and a
// maximum of 90 visibly lowers it, while limits of 0 to 255 leave it alone.
constexpr uint8_t c_MapHeight = 100;
// Type 2 ranks below the nonzero pattern bytes the tests place, so a covered cell takes the
// pattern's type.
constexpr uint8_t c_MapType = 2;
// Byte 3 of the map's words is set, so a rewritten cell shows that it was cleared.
constexpr TTerrain c_MapWord = MakeTerrain(c_MapHeight, c_MapType) | 0x5A000000u;

// Every cell the same: height 100, terrain type 2.
class TFlatMap : public CBaseMap
{
public:
    using CBaseMap::CBaseMap;
    // The location is ignored and the answer is true even for cells no test names, so squares can
    // be filled anywhere on the map.
    bool GetTerrainAt(const CMapLocation&, TTerrain& terrain) override
    {
        terrain = c_MapWord;
        return true;
    }
};

// The client's world with a main cached hash whose squares fill from a flat map, the map
// table repository and a graphics core that counts terrain changes.
class CTerrainModifierTest : public TPlayerFixture
{
protected:
    // The core's pointers are set before the base SetUp runs, while the steps that use m_Client
    // come after it. The class has to be registered before a test makes its first modifier.
    void SetUp() override
    {
        static_assert(sizeof(CTerrainModifier) <= sizeof(CPlayerElement), "modifiers fit the test chunks");
        m_Core.m_RevPosHT = &m_Hash;
        m_Core.m_MapTableRepository = &m_Repository;
        m_Core.m_GraphicCore = &m_Graphics;
        ASSERT_TRUE(m_Hash.InitSquares());
        TPlayerFixture::SetUp();
        m_Types.RegisterElementClass(CTerrainModifier::c_ElementType, 0, &ElementFactory<CTerrainModifier>,
                                     sizeof(CTerrainModifier), 128, "TerrainModifierElement",
                                     "../DataFiles/Content/Misc/Terrain/", 0.f, nullptr, esGraphicInitial, true);
        m_Hash.m_HTController = m_Client;
        // An arbitrary nonzero tick, so that a square's modification tick of 77 can only have been
        // taken from the hash.
        m_Hash.m_CurrentTick = 77;
        m_Map = Make<TFlatMap>(TUniqueID(0x2001, 0), CBaseMap::c_ElementType);
        m_Map->SetOwner(m_Client);
        m_Map->SetStateAndTicking(esPresent);
        m_Client->InsertChild(*m_Map, true);
    }

    void TearDown() override
    {
        // The tree's tear-down clears controllers first, so placed elements leave here.
        for (CTerrainModifier* modifier : m_Modifiers)
            if (modifier->IsInRevPos())
                modifier->SetPosition(NULLPOINT);
        TPlayerFixture::TearDown();
        // Cleared only after the base tear-down, so the hash keeps its controller while the tree
        // is taken apart.
        m_Hash.m_HTController = nullptr;
    }

    // A modifier of the client, not yet placed, whose prototype's pattern is `pattern` on
    // every covered cell.
    CTerrainModifier* Modifier(uint32_t low, uint8_t subType, uint8_t width, uint8_t pattern, uint8_t minHeight,
                               uint8_t maxHeight)
    {
        // The modifier is remembered in m_Modifiers so that TearDown can take it off the map if
        // the test leaves it placed.
        CTerrainModifier* modifier = Make<CTerrainModifier>(TUniqueID(low, 0), CTerrainModifier::c_ElementType);
        modifier->SetSubType(subType);
        modifier->SetOwner(m_Client);
        modifier->SetElementState(esGraphicInitial);
        // The offsets hold the width minus one: width 3 gives 2, and both 0 and 1 give 0, which is
        // a single cell. Without the check, width 0 would wrap to a large unsigned value.
        modifier->SetPositionoffsets(width == 0 ? 0 : width - 1, width == 0 ? 0 : width - 1);
        modifier->SetHeightLimits(minHeight, 0, maxHeight);
        m_Client->InsertChild(*modifier, true);
        m_Modifiers.push_back(modifier);
        // The pattern belongs to the element type and subtype, not to the modifier. Two modifiers
        // of one subtype share this record, and the later call overwrites the pattern of the
        // earlier one.
        TTerrainModificationRecord* record = m_Repository.GetTerrainModification(CTerrainModifier::c_ElementType, subType);
        // Bytes left by an earlier modifier of the same subtype are cleared first, because the
        // loops below write only the covered cells.
        for (uint8_t& byte : record->m_Data)
            byte = 0;
        // A width of 0 still writes one byte, matching the single cell such a modifier covers. A
        // column takes 16 bytes, so width 3 fills indices 0 to 2, 16 to 18 and 32 to 34.
        for (int32_t px = 0; px < std::max<int32_t>(width, 1); ++px)
            for (int32_t py = 0; py < std::max<int32_t>(width, 1); ++py)
                record->m_Data[px * 16 + py] = pattern;
        return modifier;
    }

    CMapLocation At(int32_t x, int32_t y) const { return CMapLocation(m_Map, x, y); }
    CRevPosHTCachedSquare* Square(int32_t x, int32_t y)
    {
        // The cast gives null both when no square is found and when the square isn't a cached one,
        // so callers check before using it.
        return dynamic_cast<CRevPosHTCachedSquare*>(m_Hash.FindSquare(At(x, y)));
    }
    // A cell's word without the sight stamp (activation marks the cells unseen).
    TTerrain Cell(int32_t x, int32_t y)
    {
        CRevPosHTCachedSquare* square = Square(x, y);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and can't stand
        // in a function that returns one.
        EXPECT_NE(square, nullptr) << x << "," << y;
        // The stamp's byte is masked out, so these tests can't see changes to it. A missing square
        // reads as 0, which never equals the map's word, so the caller's comparison fails as well.
        return square ? square->GetCellWord(At(x, y)) & ~(0xFFu << CRevPosHTCachedSquare::c_StampShift) : 0;
    }
    // Every cell of the squares around (x, y) holds the map's word.
    void ExpectMapWords(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY)
    {
        // Both ranges include their ends. A failed ASSERT leaves only this helper; the calling
        // test goes on.
        for (int32_t x = fromX; x <= toX; ++x)
            for (int32_t y = fromY; y <= toY; ++y)
                ASSERT_EQ(Cell(x, y), c_MapWord) << x << "," << y;
    }

    // The tests count on squares of 16 by 16 cells: cell 15 is in square 0 and cell 16 in square
    // 1.
    CRevPosHTCached m_Hash{64, 6, nullptr, 0, CRevPosHTCached::c_CachedSquareSize};
    CMapTableRepository m_Repository;
    CGraphicCore m_Graphics;
    TFlatMap* m_Map = nullptr;
    std::vector<CTerrainModifier*> m_Modifiers;
};

// OverlayCell is static and needs no world, so this suite has no fixture. Type and height are
// judged separately: a cell that outranks the pattern keeps its type but is still clamped, whereas
// a pattern byte of 0 does nothing at all.
TEST(CTerrainModifierOverlayTest, OneCellUnderAPatternByte)
{
    struct TCase
    {
        const char* m_Name;
        TTerrain m_Cell;
        uint8_t m_Pattern;
        // The expected return value: true only if the word differs afterwards. A covered cell that
        // already satisfies type and limits gives false.
        bool m_Changed;
        TTerrain m_Expected;
    } cases[] = {
        {"a higher type replaces, height inside the limits", MakeTerrain(50, 2), 5, true, MakeTerrain(50, 5)},
        {"a higher type replaces, low height raised", MakeTerrain(5, 2), 5, true, MakeTerrain(20, 5)},
        {"the cell outranks: type kept, height still lowered", MakeTerrain(250, 9), 5, true, MakeTerrain(200, 9)},
        {"the cell outranks within the limits: nothing", MakeTerrain(50, 9), 5, false, MakeTerrain(50, 9)},
        {"equal low bits: the larger byte wins", MakeTerrain(50, 0x05), 0x45, true, MakeTerrain(50, 0x45)},
        {"equal low bits: the larger cell byte stays", MakeTerrain(50, 0x85), 0x45, false, MakeTerrain(50, 0x85)},
        {"the same type within the limits: nothing", MakeTerrain(50, 5), 5, false, MakeTerrain(50, 5)},
        {"pattern 0 never clamps", MakeTerrain(250, 2), 0, false, MakeTerrain(250, 2)},
        {"the other bytes ride along", MakeTerrain(5, 2) | 0x12340000u, 5, true, MakeTerrain(20, 5) | 0x12340000u},
    };
    // Bytes 0x05, 0x45 and 0x85 share the low bits 5, so the whole byte decides between them: 0x45
    // replaces 0x05 but loses to 0x85.
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // OverlayCell rewrites its argument in place, so it works on a copy and the table stays
        // constant.
        TTerrain cell = c.m_Cell;
        // All cases use the limits 20 and 200, so height 5 becomes 20, height 250 becomes 200 and
        // height 50 stays.
        EXPECT_EQ(CTerrainModifier::OverlayCell(cell, c.m_Pattern, 20, 200), c.m_Changed);
        EXPECT_EQ(cell, c.m_Expected);
    }
}

TEST_F(CTerrainModifierTest, ApplyOnOneSquareRewritesTheCoveredCellsOnly)
{
    // Width 3 at (20, 20): cells 19 to 21 on both axes, all in square (1, 1).
    CTerrainModifier* modifier = Modifier(0x2002, 1, 3, 5, 110, 200);
    TTerrainModificationRecord* record = m_Repository.FindTerrainModification(CTerrainModifier::c_ElementType, 1);
    // The hole is made before SetPosition, since placing the modifier is what carries the pattern
    // into the cells.
    record->m_Data[1 * 16 + 1] = 0;  // the middle cell is left alone
    modifier->SetPosition(At(20, 20));
    ASSERT_TRUE(modifier->IsInRevPos());
    ASSERT_TRUE(modifier->OccupiesSingleSquare());

    // The whole square is checked, not just the covered part: of its 256 cells exactly 8 change,
    // the nine covered ones less the hole. Their height rises from 100 to the minimum of 110.
    for (int32_t x = 16; x < 32; ++x)
        for (int32_t y = 16; y < 32; ++y)
        {
            const bool covered = x >= 19 && x <= 21 && y >= 19 && y <= 21 && !(x == 20 && y == 20);
            ASSERT_EQ(Cell(x, y), covered ? MakeTerrain(110, 5) : c_MapWord) << x << "," << y;
        }
    CRevPosHTCachedSquare* square = Square(20, 20);
    EXPECT_TRUE(square->IsModified());
    EXPECT_EQ(square->GetModificationTick(), 77u);
    // The graphics core is told once for the square, not once for each of the 8 cells.
    EXPECT_EQ(m_Graphics.GetTerrainChangedCount(), 1u);

    // The element answers for its own cells only, and the terrain byte is always the pattern's.
    TTerrain value = MakeTerrain(250, 9);
    // Unlike OverlayCell, this query doesn't compare ranks: type 9 would outrank 5 there, but here
    // the answer is type 5. The height is still clamped, from 250 to 200.
    EXPECT_TRUE(modifier->GetModifiedTerrain(At(19, 21), value));
    EXPECT_EQ(value, MakeTerrain(200, 5));
    value = MakeTerrain(50, 2);
    // Two different reasons for false: (22, 20) lies outside the covered cells, and (20, 20) is
    // covered but has pattern byte 0. The value must stay untouched in both cases.
    EXPECT_FALSE(modifier->GetModifiedTerrain(At(22, 20), value));
    EXPECT_FALSE(modifier->GetModifiedTerrain(At(20, 20), value));
    EXPECT_EQ(value, MakeTerrain(50, 2));
}

TEST_F(CTerrainModifierTest, ApplyAcrossFourSquaresAndLeavingRestoresThem)
{
    // Width 3 at (16, 16): cells 15 to 17, in squares (0, 0), (1, 0), (0, 1) and (1, 1).
    CTerrainModifier* modifier = Modifier(0x2002, 1, 3, 5, 0, 90);
    modifier->SetPosition(At(16, 16));
    // The cells cross the boundary between 15 and 16 on both axes, so the modifier has to be found
    // through four squares instead of one.
    ASSERT_TRUE(modifier->IsInRevPos());
    ASSERT_FALSE(modifier->OccupiesSingleSquare());
    for (int32_t x = 15; x <= 17; ++x)
        for (int32_t y = 15; y <= 17; ++y)
            ASSERT_EQ(Cell(x, y), MakeTerrain(90, 5)) << x << "," << y;
    // The nearest cells beyond the covered range of 15 to 17, one on each side, guard against a
    // range that is one cell too wide.
    EXPECT_EQ(Cell(14, 16), c_MapWord);
    EXPECT_EQ(Cell(18, 18), c_MapWord);
    for (const CMapLocation& corner : {At(0, 0), At(16, 0), At(0, 16), At(16, 16)})
    {
        CRevPosHTCachedSquare* square = Square(corner.x, corner.y);
        ASSERT_NE(square, nullptr);
        EXPECT_TRUE(square->IsModified());
        // Even a square with a single covered cell, such as (0, 0) with only (15, 15), has been
        // made active by the placement.
        EXPECT_TRUE(square->IsActive());
    }
    EXPECT_EQ(m_Graphics.GetTerrainChangedCount(), 4u);

    modifier->SetPosition(NULLPOINT);
    EXPECT_FALSE(modifier->IsInRevPos());
    // All four squares are compared in full, 32 by 32 cells, including the upper byte that the
    // change had cleared.
    ExpectMapWords(0, 31, 0, 31);
    EXPECT_FALSE(Square(16, 16)->IsModified());
    // Leaving reports each of the four squares again: 4 from the placement plus 4 from the
    // restoration.
    EXPECT_EQ(m_Graphics.GetTerrainChangedCount(), 8u);
}

TEST_F(CTerrainModifierTest, DeathAndAMoveTakeTheChangeAlong)
{
    // With limits 0 to 255 the height stays at 100, so only the terrain type shows where the
    // modifier is.
    CTerrainModifier* modifier = Modifier(0x2002, 1, 1, 5, 0, 255);
    modifier->SetPosition(At(40, 40));
    EXPECT_EQ(Cell(40, 40), MakeTerrain(c_MapHeight, 5));

    // The server moves it: the old cell gets the map's word back.
    modifier->SetPosition(At(44, 41));
    EXPECT_EQ(Cell(40, 40), c_MapWord);
    EXPECT_EQ(Cell(44, 41), MakeTerrain(c_MapHeight, 5));

    // The cell is restored by the death itself, before the position is taken away below.
    modifier->KillSelf();
    EXPECT_EQ(modifier->GetElementState(), esReadyForGarbage);
    EXPECT_EQ(Cell(44, 41), c_MapWord);
    // Dead: it no longer changes or answers for anything.
    TTerrain value = c_MapWord;
    EXPECT_FALSE(modifier->GetModifiedTerrain(At(44, 41), value));
    modifier->SetPosition(NULLPOINT);
}

TEST_F(CTerrainModifierTest, ContainmentRemovesTheChangeAndLeavingTheContainerRestoresIt)
{
    CTerrainModifier* modifier = Modifier(0x2002, 1, 1, 5, 0, 255);
    modifier->SetPosition(At(40, 40));
    // The carrier is needed only as a container and stands on the neighbouring cell (40, 41), so
    // it doesn't share the modified cell.
    CAttributeElement* carrier = MakeUnit(TUniqueID(0x2009, 0));
    carrier->SetPosition(At(40, 41));
    ASSERT_TRUE(carrier->IsInRevPos());

    carrier->ContainElement(*modifier);
    EXPECT_TRUE(modifier->IsContained());
    EXPECT_EQ(Cell(40, 40), c_MapWord);
    // Decontain puts the modifier back at the given place, and that alone changes the cell again;
    // no separate SetPosition follows.
    ASSERT_TRUE(modifier->Decontain(true, At(40, 40), nullptr));
    EXPECT_EQ(Cell(40, 40), MakeTerrain(c_MapHeight, 5));
    // The carrier isn't in m_Modifiers, so TearDown wouldn't take it off the map; the test has to.
    carrier->SetPosition(NULLPOINT);
}

TEST_F(CTerrainModifierTest, RemovingOneOfTwoOverlappingModifiersKeepsTheOther)
{
    // The subtypes must differ, because the pattern is stored by subtype and a shared one would
    // give both modifiers type 7.
    CTerrainModifier* low = Modifier(0x2002, 1, 3, 5, 0, 90);
    CTerrainModifier* high = Modifier(0x2003, 2, 3, 7, 120, 255);
    low->SetPosition(At(20, 20));   // 19..21
    high->SetPosition(At(21, 21));  // 20..22
    EXPECT_EQ(Cell(19, 19), MakeTerrain(90, 5));
    // Type 7 outranks 5; the later modifier raised the height again.
    EXPECT_EQ(Cell(20, 20), MakeTerrain(120, 7));
    EXPECT_EQ(Cell(22, 22), MakeTerrain(120, 7));

    // The square is rebuilt from the map and the remaining modifier applies itself again
    // (keeping the map's upper byte this time).
    high->SetPosition(NULLPOINT);
    const TTerrain kept = MakeTerrain(90, 5) | (c_MapWord & 0xFF000000u);
    // Cell (19, 19) was never under the removed modifier, yet its upper byte has come back: the
    // whole square is refilled, not just the cells that modifier covered.
    EXPECT_EQ(Cell(19, 19), kept);
    EXPECT_EQ(Cell(20, 20), kept);
    EXPECT_EQ(Cell(21, 21), kept);
    // Cells in the range 20 to 22 that only the removed modifier covered fall back to the map's
    // word.
    EXPECT_EQ(Cell(22, 22), c_MapWord);
    EXPECT_EQ(Cell(22, 20), c_MapWord);
    CRevPosHTCachedSquare* square = Square(20, 20);
    // The square still counts as modified while one modifier remains on it.
    EXPECT_TRUE(square->IsModified());

    low->SetPosition(NULLPOINT);
    ExpectMapWords(16, 31, 16, 31);
}

TEST_F(CTerrainModifierTest, OnlyALiveModifierOfTheMainHashChangesTerrain)
{
    // One below state 16 leaves the cache alone.
    CTerrainModifier* early = Modifier(0x2002, 1, 1, 5, 0, 255);
    // The state is set before the placement, so the modifier reaches the map already dead and the
    // graphics core hears nothing.
    early->SetElementState(esReadyForGarbage);
    early->SetPosition(At(40, 40));
    EXPECT_EQ(Cell(40, 40), c_MapWord);
    EXPECT_EQ(m_Graphics.GetTerrainChangedCount(), 0u);
    early->SetPosition(NULLPOINT);

    // Without a graphics core the change is made all the same.
    m_Core.m_GraphicCore = nullptr;
    CTerrainModifier* modifier = Modifier(0x2003, 1, 1, 5, 0, 255);
    modifier->SetPosition(At(40, 40));
    EXPECT_EQ(Cell(40, 40), MakeTerrain(c_MapHeight, 5));
    modifier->SetPosition(NULLPOINT);
    EXPECT_EQ(Cell(40, 40), c_MapWord);
    // The pointer is put back before TearDown, so the tear-down meets the same core as in the
    // other tests.
    m_Core.m_GraphicCore = &m_Graphics;
}

// Adds nothing to the fixture; the derived class only gives the message tests a suite name of
// their own.
class CTerrainModifierMessagesTest : public CTerrainModifierTest
{
};

TEST_F(CTerrainModifierMessagesTest, CreatePrototypeCarriesTheFieldsAndShortBodiesAreRefused)
{
    m_ExpectRecoverable = true;
    CTerrainModifier* modifier = Modifier(0x2002, 0, 0, 0, 10, 200);
    // The helper passes 0 as the middle value, so it is set here to 3 to make all three fields
    // distinguishable in the body.
    modifier->SetHeightLimits(10, 3, 200);
    CMsg* prototype = modifier->BuildCreatePrototypeMsg();
    ASSERT_NE(prototype, nullptr);
    ASSERT_EQ(prototype->GetDataLen(), TCreatePrototypeBase::c_FixedSize + 8);
    const std::vector<uint8_t> body = BodyOf(*prototype);
    // The fixed part is 47 bytes and the fields follow in 8: the minimum height, its terrain and
    // two zero bytes, then the maximum height and three zero bytes.
    EXPECT_EQ(std::vector<uint8_t>(body.begin() + 47, body.end()), (std::vector<uint8_t>{10, 3, 0, 0, 200, 0, 0, 0}));

    CTerrainModifier* fresh = Modifier(0x2003, 0, 0, 0, 0, 255);
    // One byte short of the fields, the fixed part with no fields, and a length that ends inside
    // the fixed part.
    for (uint16_t length : {uint16_t(54), uint16_t(47), uint16_t(20)})
    {
        SCOPED_TRACE(length);
        // Only the stated length shrinks; the bytes stay in the message, which is why setting it
        // back to 55 below makes the same message acceptable.
        prototype->SetDataLen(length);
        EXPECT_FALSE(fresh->InitPrototype(*prototype));
        // A refused body leaves the fields at the values they were made with, rather than half
        // filled.
        EXPECT_EQ(fresh->GetMinHeight(), 0);
        EXPECT_EQ(fresh->GetMaxHeight(), 255);
    }
    // Three bodies are refused but this text appears twice: lengths 54 and 47 contain the complete
    // fixed part, whereas 20 does not.
    EXPECT_EQ(m_Log.Count("lacks its part"), 2u);
    prototype->SetDataLen(55);
    EXPECT_TRUE(fresh->InitPrototype(*prototype));
    EXPECT_EQ(fresh->GetMinHeight(), 10);
    EXPECT_EQ(fresh->GetMinHeightTerrain(), 3);
    EXPECT_EQ(fresh->GetMaxHeight(), 200);
    CMsg_delete(prototype);

    // Copies take the fields too.
    CTerrainModifier* copy = Modifier(0x2004, 0, 0, 0, 0, 255);
    copy->CopyStateFrom(*modifier);
    EXPECT_EQ(copy->GetMaxHeight(), 200);
    EXPECT_EQ(copy->GetMinHeightTerrain(), 3);
}

TEST_F(CTerrainModifierMessagesTest, TheFieldsFollowThePrototypesAIMachines)
{
    TPrototypeEntry* entry = m_Types.GetPrototypeEntry(CTerrainModifier::c_ElementType, 2);
    ASSERT_NE(entry, nullptr);
    // The two machine bytes sit between the fixed part and the fields, so the fields move from
    // offset 47 to 49 and the length is 47 + 2 + 8 = 57.
    entry->m_NumOfAIMachines = 2;
    entry->m_AIMachines[0] = 4;
    entry->m_AIMachines[1] = 6;
    CTerrainModifier* modifier = Modifier(0x2002, 2, 0, 0, 0, 255);
    modifier->SetHeightLimits(1, 2, 3);
    CMsg* prototype = modifier->BuildCreatePrototypeMsg();
    ASSERT_NE(prototype, nullptr);
    ASSERT_EQ(prototype->GetDataLen(), 57);
    const std::vector<uint8_t> body = BodyOf(*prototype);
    EXPECT_EQ(std::vector<uint8_t>(body.begin() + 47, body.end()),
              (std::vector<uint8_t>{4, 6, 1, 2, 0, 0, 3, 0, 0, 0}));
    // The reader has the same subtype 2, so its prototype entry also has two machines.
    CTerrainModifier* fresh = Modifier(0x2003, 2, 0, 0, 0, 255);
    EXPECT_TRUE(fresh->InitPrototype(*prototype));
    EXPECT_EQ(fresh->GetMinHeight(), 1);
    EXPECT_EQ(fresh->GetMinHeightTerrain(), 2);
    EXPECT_EQ(fresh->GetMaxHeight(), 3);
    CMsg_delete(prototype);
}

TEST_F(CTerrainModifierMessagesTest, TheOtherMessagesAreOneByteLongerThanTheBaseElements)
{
    CTerrainModifier* modifier = Modifier(0x2002, 0, 0, 0, 0, 255);
    CBaseElement* base = Make<CBaseElement>(TUniqueID(0x2005, 0), CTerrainModifier::c_ElementType);
    m_Loose.push_back(base);
    struct TCase
    {
        const char* m_Name;
        CMsg* m_Modifier;
        CMsg* m_Base;
        // The exact length expected of the modifier's message, or 0 where only the difference from
        // the base message is checked.
        uint16_t m_Length;
    } cases[] = {
        {"Additional Data: 10", modifier->BuildAdditionalDataMsg(), base->BuildAdditionalDataMsg(), 10},
        {"Update Instance: 13", modifier->BuildUpdateInstanceMsg(), base->BuildUpdateInstanceMsg(), 13},
        {"Create Instance: the base's + 1", modifier->BuildCreateInstanceMsg(), base->BuildCreateInstanceMsg(), 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        ASSERT_NE(c.m_Modifier, nullptr);
        ASSERT_NE(c.m_Base, nullptr);
        if (c.m_Length != 0)
        {
            EXPECT_EQ(c.m_Modifier->GetDataLen(), c.m_Length);
        }
        EXPECT_EQ(c.m_Modifier->GetDataLen(), c.m_Base->GetDataLen() + 1);
        // The extra byte is the last one of the body and is 0.
        EXPECT_EQ(c.m_Modifier->GetBody()[c.m_Modifier->GetDataLen() - 1], 0);
        CMsg_delete(c.m_Modifier);
        CMsg_delete(c.m_Base);
    }
}

TEST_F(CTerrainModifierMessagesTest, TheEngineRegistersARealClassWithADefaultElement)
{
    // Without this flag the test would pass if no row matched, since the checks inside the loop
    // would never run.
    bool found = false;
    for (const TEngineTypeRow& row : GetEngineTypeRows())
        if (row.m_Kind == TEngineTypeRow::rkClass && row.m_Type == CTerrainModifier::c_ElementType)
        {
            found = true;
            EXPECT_NE(row.m_Factory, nullptr);
            EXPECT_EQ(row.m_ClassSize, sizeof(CTerrainModifier));
            EXPECT_NE(row.m_MakeDefault, nullptr);
            EXPECT_EQ(row.m_ParentType, 0);
            EXPECT_EQ(row.m_NumOfPrototypes, 128);
        }
    EXPECT_TRUE(found);
    // Built directly, without a prototype file, so the values below come from the constructor.
    CTerrainModifier modifier(NullElementID, false);
    EXPECT_EQ(modifier.GetType(), CTerrainModifier::c_ElementType);
    EXPECT_EQ(modifier.GetCorporealState(), _NON_CORPOREAL_);
    EXPECT_TRUE(modifier.ModifiesTerrain());
    EXPECT_FALSE(modifier.UnnamedQuery84());
}

// The pattern file and prototype files in a temporary tree, read through the configuration.
class CTerrainModifierFileTest : public CTerrainModifierTest
{
protected:
    void SetUp() override
    {
        // A fresh folder each time: a death test's child never reaches TearDown, and a later
        // process given the same id would read what it left.
        std::string pattern = (std::filesystem::temp_directory_path() / "terrain-test-XXXXXX").string();
        // mkdtemp replaces the X characters in the string's own buffer, so the string holds the
        // real path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        m_Directory = m_Root / "DataFiles" / "Content" / "Misc" / "Terrain";
        std::filesystem::create_directories(m_Directory);
        std::filesystem::create_directories(m_Root / "run");
        m_OldDirectory = std::filesystem::current_path();
        // The tests name files as ../DataFiles/..., which leads into the temporary tree only from
        // a folder directly below its root.
        std::filesystem::current_path(m_Root / "run");
        ForgetResolvedPaths();  // relative names start elsewhere now
        // One section per prototype file. Crater.dat has a row with too few values and another
        // separated by spaces; Wide, Negative, Letters and Large each break one rule. Missing.dat
        // deliberately has no section, although the file itself is written below.
        Write("TerrainModificationElements.dat",
              "[Crater.dat]\nWidth=3\n0=005,006,007\n1=1,2\n2=070 071 072\n"
              "[Dot.dat]\nWidth=1\n0=009\n"
              "[Wide.dat]\nWidth=17\n"
              "[Negative.dat]\nWidth=-2\n"
              "[Letters.dat]\nWidth=2\n0=004,005\n1=abc,def\n"
              "[Large.dat]\nWidth=2\n0=004,300\n1=001,002\n"
              "[Tall.dat]\nWidth=0\n"
              "[default.dat]\nWidth=0\n");
        Write("default.dat", "[BASE CLASS PARAMETERS]\nCorporeal=NonCorporeal\n");
        Write("Crater.dat", "[TERRAIN MODIFIER CLASS PARAMETERS]\nMinHeight=12\nMinHeightTerrain=4\nMaxHeight=99\n");
        Write("Dot.dat", "[BASE CLASS PARAMETERS]\nCorporeal=SmallCorporeal\n");
        for (const char* name : {"Wide.dat", "Negative.dat", "Letters.dat", "Large.dat", "Missing.dat"})
            Write(name, "; nothing of its own\n");
        Write("Tall.dat", "[TERRAIN MODIFIER CLASS PARAMETERS]\nMaxHeight=300\n");
        // Created once the files are written and the working directory is set, and handed to the
        // core before the parent SetUp builds the world.
        ASSERT_TRUE(ConfigurationCreate(&m_Configuration));
        m_Core.m_Configuration = m_Configuration;
        CTerrainModifierTest::SetUp();
    }

    void TearDown() override
    {
        // The world goes first, while the configuration it points to still exists. The working
        // directory is then moved out of the temporary tree before the tree is deleted.
        CTerrainModifierTest::TearDown();
        m_Configuration->Destroy();
        std::filesystem::current_path(m_OldDirectory);
        ForgetResolvedPaths();  // relative names start elsewhere now
        std::filesystem::remove_all(m_Root);
    }

    // The stream is a temporary, so the file is flushed and closed at the end of the statement and
    // can be read at once.
    void Write(const std::string& name, const char* text) { std::ofstream(m_Directory / name) << text; }
    static std::string Path(const char* name) { return std::string("../DataFiles/Content/Misc/Terrain/") + name; }

    std::filesystem::path m_Root;
    std::filesystem::path m_Directory;
    std::filesystem::path m_OldDirectory;
    CConfiguration* m_Configuration = nullptr;
};

TEST_F(CTerrainModifierFileTest, APrototypeFileGivesPatternWidthAndLimits)
{
    // Made with width 0 and limits 0 to 255, so the values checked below can only come from the
    // file.
    CTerrainModifier* crater = Modifier(0x2002, 3, 0, 0, 0, 255);
    ASSERT_TRUE(crater->ReadFromFile(Path("Crater.dat").c_str()));
    EXPECT_EQ(crater->GetCorporealState(), _NON_CORPOREAL_);
    EXPECT_EQ(crater->GetPositionoffsets(), 2);
    EXPECT_EQ(crater->GetPaddedPositionoffsets(), 2);
    EXPECT_EQ(crater->GetMinHeight(), 12);
    EXPECT_EQ(crater->GetMinHeightTerrain(), 4);
    EXPECT_EQ(crater->GetMaxHeight(), 99);
    const TTerrainModificationRecord* record = m_Repository.FindTerrainModification(CTerrainModifier::c_ElementType, 3);
    ASSERT_NE(record, nullptr);
    // Byte (column, row) at column * 16 + row; row 1 is too short and reads as 31.
    const uint8_t expected[3][3] = {{5, 6, 7}, {31, 31, 31}, {70, 71, 72}};
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_EQ(record->m_Data[c * 16 + r], expected[r][c]) << c << "," << r;
    // The neighbours just past width 3, in either direction, remain 0.
    EXPECT_EQ(record->m_Data[3 * 16 + 0], 0);
    EXPECT_EQ(record->m_Data[0 * 16 + 3], 0);

    // Width 1: no rows, one cell; the prototype's own corporeal state is overruled.
    CTerrainModifier* dot = Modifier(0x2003, 4, 0, 0, 0, 255);
    ASSERT_TRUE(dot->ReadFromFile(Path("Dot.dat").c_str()));
    EXPECT_EQ(dot->GetPositionoffsets(), 0);
    EXPECT_EQ(dot->GetCorporealState(), _NON_CORPOREAL_);
    // The value 009 given for Dot.dat in the pattern file is not taken over at width 1; the byte
    // stays 0.
    EXPECT_EQ(m_Repository.FindTerrainModification(CTerrainModifier::c_ElementType, 4)->m_Data[0], 0);
}

TEST_F(CTerrainModifierFileTest, MalformedPatternsAndFieldsAreRefused)
{
    struct TCase
    {
        const char* m_File;
        const char* m_Log;
    } cases[] = {
        {"Missing.dat", "is missing or outside"},
        {"Wide.dat", "is missing or outside"},
        {"Negative.dat", "is missing or outside"},
        {"Letters.dat", "has no value 0 to 255"},
        {"Large.dat", "has no value 0 to 255"},
        {"Tall.dat", "MaxHeight 300 is outside"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_File);
        // Each case gets its own element id, 0x2002 to 0x2007, but all share subtype 5. The helper
        // sets the pattern back to 9 each time, so the cases don't depend on each other.
        CTerrainModifier* modifier = Modifier(0x2002 + static_cast<uint32_t>(&c - cases), 5, 2, 9, 7, 70);
        // Several cases log the same text, so the growth is checked rather than the total.
        const size_t before = m_Log.Count(c.m_Log);
        EXPECT_FALSE(modifier->ReadFromFile(Path(c.m_File).c_str()));
        EXPECT_EQ(m_Log.Count(c.m_Log), before + 1);
        // The registered pattern and the fields stay as they were.
        const TTerrainModificationRecord* record = m_Repository.FindTerrainModification(CTerrainModifier::c_ElementType, 5);
        // Letters.dat and Large.dat have valid values in row 0 and a bad one later, so a 4 here
        // would show a partly written pattern. Tall.dat has a usable width and is refused for its
        // height alone, and its pattern isn't replaced either.
        EXPECT_EQ(record->m_Data[0], 9);
        EXPECT_EQ(record->m_Data[1 * 16 + 1], 9);
        EXPECT_EQ(modifier->GetMaxHeight(), 70);
    }

    // An unknown file takes the type's default file; without a data directory it is refused.
    CTerrainModifier* unknown = Modifier(0x2010, 6, 0, 0, 0, 255);
    EXPECT_FALSE(unknown->ReadFromFile("../DataFiles/Content/Misc/Terrain/Nowhere.dat"));
    // One from Missing.dat in the loop and one from here. The default file stands in for the
    // absent one, but it doesn't supply a width, even though the pattern file has a section for
    // default.dat.
    EXPECT_EQ(m_Log.Count("Width -1 of"), 2u);
    m_Types.RegisterElementClass(CTerrainModifier::c_ElementType, 0, &ElementFactory<CTerrainModifier>,
                                 sizeof(CTerrainModifier), 128, "TerrainModifierElement", "", 0.f, nullptr,
                                 esGraphicInitial, true);
    EXPECT_FALSE(unknown->ReadFromFile("Nowhere.dat"));
    EXPECT_EQ(m_Log.Count("wasn't found and type 13 has no data directory"), 1u);
}

TEST_F(CTerrainModifierFileTest, APatternFromTheFileOverlaysTheCache)
{
    CTerrainModifier* crater = Modifier(0x2002, 3, 0, 0, 0, 255);
    ASSERT_TRUE(crater->ReadFromFile(Path("Crater.dat").c_str()));
    // Width 3 around (33, 33) covers 32 to 34, so pattern column 0 and row 0 land on the first
    // corner.
    crater->SetPosition(At(33, 33));  // first corner (32, 32)
    // Type 2 is outranked by 5, 6, 7 and 31, and by 70 to 72 (low bits 6 to 8); all clamp to 99.
    EXPECT_EQ(Cell(32, 32), MakeTerrain(99, 5));
    // One step in x moves to the next column, giving 6; one step in y moves to the next row,
    // giving 31. The map's height of 100 is lowered to the file's maximum of 99.
    EXPECT_EQ(Cell(33, 32), MakeTerrain(99, 6));
    EXPECT_EQ(Cell(32, 33), MakeTerrain(99, 31));
    EXPECT_EQ(Cell(34, 34), MakeTerrain(99, 72));
    crater->SetPosition(NULLPOINT);
    EXPECT_EQ(Cell(34, 34), c_MapWord);
}
TEST_F(CTerrainModifierFileTest, TheSampleDataLoads)
{
    const std::filesystem::path sample =
        std::filesystem::path(QV_SOURCE_DIR) / "DataFiles/Content/Misc/Terrain";
    // SetUp has already written three of these four names, and copy_file reports an error for an
    // existing target unless told to overwrite it.
    for (const char* name : {"TerrainModificationElements.dat", "default.dat", "catalog.dat", "Crater.dat"})
        std::filesystem::copy_file(sample / name, m_Directory / name, std::filesystem::copy_options::overwrite_existing);
    CTerrainModifier* defaults = Modifier(0x2002, 0, 0, 0, 0, 255);
    ASSERT_TRUE(defaults->ReadFromFile(Path("default.dat").c_str()));
    EXPECT_EQ(defaults->GetPositionoffsets(), 0);
    CTerrainModifier* crater = Modifier(0x2003, 1, 0, 0, 0, 255);
    ASSERT_TRUE(crater->ReadFromFile(Path("Crater.dat").c_str()));
    EXPECT_EQ(crater->GetPositionoffsets(), 2);
    EXPECT_EQ(crater->GetMinHeight(), 10);
    EXPECT_EQ(crater->GetMaxHeight(), 40);
    const TTerrainModificationRecord* record = m_Repository.FindTerrainModification(CTerrainModifier::c_ElementType, 1);
    // Index 17 is column 1, row 1, the centre of the pattern; index 32 is column 2, row 0, one of
    // its corners.
    EXPECT_EQ(record->m_Data[1 * 16 + 1], 31);
    EXPECT_EQ(record->m_Data[2 * 16 + 0], 5);
}
}  // namespace
