/*
 * Checks how a place changes the map under it and what becomes of the elements around and inside
 * it. Putting a place on the world map writes its terrain over a square of cells and tells the
 * views; taking it off or moving it gives the cells back. The interior is a map of its own,
 * addressed by locations that name the place as their map. The later tests cover entering,
 * eviction, death and freeing, where units and children have to be moved before the place goes.
 * The fixture records the places it makes so that they leave the map before the graphics are taken
 * down.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/graphics/tests/TTestGraphicView.h"
#include "bedrock/map/CRevPosHT.h"
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "rulebook/place/CMineralElement.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/unit/CUnitElement.h"
#include "bedrock/map/TMapTables.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"

namespace
{
constexpr uint8_t c_Wilderness = 49;
}  // namespace

class CPlaceElementTerrainTest : public TFightingWorldFixture
{
protected:
    void SetUp() override
    {
        TFightingWorldFixture::SetUp();
        Begin();
        // The core's graphics pointer is swapped for the test's own object, so that terrain
        // notices reach m_View and can be counted. The former pointer is kept because m_Graphics
        // ends with the fixture.
        m_KeptGraphics = m_Core.m_GraphicCore;
        m_Core.m_GraphicCore = &m_Graphics;
        m_Graphics.AddView(&m_View);
    }
    void TearDown() override
    {
        // Taking a place off the map changes terrain and so notifies views. It therefore runs
        // while the test's graphics are still installed, before the view is removed and the old
        // pointer restored.
        for (CPlaceElement* place : m_Places)
            if (place->IsInRevPos())
                place->SetPosition(NULLPOINT);
        m_Graphics.RemoveView(&m_View);
        m_Core.m_GraphicCore = m_KeptGraphics;
        TFightingWorldFixture::TearDown();
    }
    // Makes a place owned and controlled by m_Monsters and puts it on the world map. State, size
    // and terrain are set before SetPosition, because that call writes the footprint from them.
    // The pointer stays in m_Places, so a test that deletes a place must take it out of that list
    // first.
    CPlaceElement* Place(uint32_t low, uint8_t size, uint8_t terrain, int32_t x, int32_t y)
    {
        auto* place = CreateElementInChunk<CPlaceElement>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(low, 0),
                                                          false);
        static_cast<CBTreeElement&>(*m_Monsters).InsertChild(*place);
        place->SetOwner(m_Monsters);
        place->ChangeControllerOfSubTree(*m_Monsters, false, false);
        place->SetType(c_Wilderness);
        place->SetElementState(static_cast<TElementState>(26));
        place->SetPositionoffsets(size, size);
        place->SetTerrainBelowPlace(terrain);
        place->SetPosition(CMapLocation(m_World, x, y));
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        m_Places.push_back(place);
        return place;
    }
    uint8_t TypeAt(int32_t x, int32_t y)
    {
        const CMapLocation cell(m_World, x, y);
        auto* square = dynamic_cast<CRevPosHTCachedSquare*>(m_Core.GetRevPosHT()->FindSquare(cell));
        // 0xFF stands for a cell whose square is not in the cache.
        return square ? TerrainType(square->GetCellWord(cell)) : 0xFF;
    }
    // The cell types of the square from (x0, y0) to (x0 + 15, y0 + 15).
    std::vector<uint8_t> Snapshot(int32_t x0, int32_t y0)
    {
        std::vector<uint8_t> out;
        for (int32_t x = x0; x < x0 + 16; ++x)
            for (int32_t y = y0; y < y0 + 16; ++y)
                out.push_back(TypeAt(x, y));
        return out;
    }
    // Reads a Snapshot taken from the same corner: x picks the run of 16 and y the cell in it, so
    // with corner 12, 12 the cell 20, 20 is entry 8 x 16 + 8 = 136. There is no range check, so x
    // and y must lie within 15 of the corner.
    static uint8_t At(const std::vector<uint8_t>& snapshot, int32_t x0, int32_t y0, int32_t x, int32_t y)
    {
        return snapshot[static_cast<size_t>((x - x0) * 16 + (y - y0))];
    }
    CGraphicCore m_Graphics;
    CGraphicCore* m_KeptGraphics = nullptr;
    TTestGraphicView m_View;
    std::vector<CPlaceElement*> m_Places;
};

TEST_F(CPlaceElementTerrainTest, FootprintCellsTakeThePlacesTerrain)
{
    const std::vector<uint8_t> ground = Snapshot(12, 12);
    struct TCase
    {
        uint8_t m_Size;
        int32_t m_First;
        int32_t m_Last;
    } cases[] = {{4, 18, 22}, {3, 19, 22}};
    // The footprint is size + 1 cells wide. Size 4 at 20 covers 18 to 22, evenly around the
    // centre; size 3 covers 19 to 22, with the extra cell on the high side.
    uint32_t low = 0x5100;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(int(c.m_Size));
        const uint32_t notices = m_View.m_TerrainChanges.load();
        CPlaceElement* place = Place(++low, c.m_Size, 0x47, 20, 20);
        // The loop runs one cell past the footprint on every side, so that a write outside it
        // would be noticed against the ground snapshot.
        for (int32_t x = c.m_First - 1; x <= c.m_Last + 1; ++x)
            for (int32_t y = c.m_First - 1; y <= c.m_Last + 1; ++y)
            {
                const bool inside = x >= c.m_First && x <= c.m_Last && y >= c.m_First && y <= c.m_Last;
                EXPECT_EQ(TypeAt(x, y), inside ? 0x47 : At(ground, 12, 12, x, y)) << x << "," << y;
            }
        EXPECT_GT(m_View.m_TerrainChanges.load(), notices);
        uint32_t modified = 0x1234;
        EXPECT_TRUE(place->GetModifiedTerrain(CMapLocation(m_World, c.m_Last, c.m_First), modified));
        // Only bits 8 to 15 carry the terrain type: 0x1234 becomes 0x4734 and the low byte stays.
        EXPECT_EQ(modified, 0x4734u);
        EXPECT_FALSE(place->GetModifiedTerrain(CMapLocation(m_World, c.m_Last + 1, c.m_First), modified));
        place->SetPosition(NULLPOINT);
        EXPECT_EQ(Snapshot(12, 12), ground);
    }
}

TEST_F(CPlaceElementTerrainTest, TakingOnePlaceAwayLeavesTheOverlappingPlacesCells)
{
    const std::vector<uint8_t> ground = Snapshot(12, 12);
    CPlaceElement* a = Place(0x5201, 4, 0x45, 20, 20);  // 18..22
    CPlaceElement* b = Place(0x5202, 4, 0x46, 23, 20);  // 21..25
    // In the shared columns 21 and 22 the place put down later wins.
    EXPECT_EQ(TypeAt(21, 20), 0x46);
    const uint32_t notices = m_View.m_TerrainChanges.load();
    // The shared cells must go back to the terrain of a, which still covers them, while the cells
    // of b alone return to the ground.
    b->SetPosition(NULLPOINT);
    EXPECT_EQ(TypeAt(21, 20), 0x45);
    EXPECT_EQ(TypeAt(22, 22), 0x45);
    EXPECT_EQ(TypeAt(23, 20), At(ground, 12, 12, 23, 20));
    EXPECT_EQ(TypeAt(25, 18), At(ground, 12, 12, 25, 18));
    EXPECT_GT(m_View.m_TerrainChanges.load(), notices);

    // Moving a place on the map takes its old cells back first.
    a->SetPosition(CMapLocation(m_World, 30, 30));
    m_Core.GetRevPosHT()->ProcessSquareDeactivations();
    EXPECT_EQ(Snapshot(12, 12), ground);
    EXPECT_EQ(TypeAt(30, 30), 0x45);
}

TEST_F(CPlaceElementTerrainTest, TheInteriorIsTheGridPatternOfEveryVariant)
{
    ASSERT_TRUE(Place(0x5300, 0, 0x40, 10, 10)->BuildInteriorTerrain());
    struct TCase
    {
        int32_t m_X;
        int32_t m_Y;
        uint8_t m_Type;
        uint8_t m_Mark;
    } cases[] = {{1, 1, 0x30, 0}, {0, 1, 0xF0, 0}, {0, 2, 0xF0, 1}, {2, 0, 0xF0, 1}, {65, 65, 0x30, 0}, {-64, 2, 0xF0, 1}, {-63, 2, 0x30, 0}};
    for (uint32_t low = 0x5301; low <= 0x5303; ++low)
    {
        CPlaceElement* place = Place(low, 0, 0x40, 10 + static_cast<int32_t>(low & 3), 12);
        for (const TCase& c : cases)
        {
            SCOPED_TRACE(testing::Message() << low << " " << c.m_X << "," << c.m_Y);
            // Starting from all ones shows that GetTerrainAt clears the top byte instead of
            // leaving the caller's bits in it.
            TTerrain terrain = 0xFFFFFFFFu;
            ASSERT_TRUE(place->GetTerrainAt(CMapLocation(place, c.m_X, c.m_Y), terrain));
            EXPECT_EQ(TerrainHeight(terrain), 128);
            EXPECT_EQ((terrain >> 16) & 0xFF, c.m_Mark);
            EXPECT_EQ(terrain >> 24, 0u);
            // The formula is worked out unsigned, so that negative coordinates wrap in a defined
            // way.
            const uint32_t x = static_cast<uint32_t>(c.m_X);
            const uint32_t y = static_cast<uint32_t>(c.m_Y);
            const bool bit = (((123u - 39u * x) * y - 131u * x) & 0x100u) != 0;
            // Only marked cells depend on the formula. For -64, 2 it gives 2619 x 2 + 8384 =
            // 13622, or 0x3536, whose bit 8 is set, so 0xF0 + 0x40 wraps to 0x30 in eight bits.
            // For 0, 2 it gives 246, the bit is clear and 0xF0 stays.
            EXPECT_EQ(TerrainType(terrain), static_cast<uint8_t>(c.m_Type + (c.m_Mark && bit ? 0x40 : 0)));
        }
    }
    // Minerals stand on flat constant ground; byte 2 stays.
    CMineralElement mineral(TUniqueID::FromParts(0x5310, 0), false);
    TTerrain terrain = 0xAB7F1234u;
    ASSERT_TRUE(mineral.GetTerrainAt(CMapLocation(&mineral, 3, 3), terrain));
    EXPECT_EQ(terrain, 0x007F0432u);
}

TEST_F(CPlaceElementTerrainTest, AnEarlyOrDeadPlaceLeavesTheTerrainAlone)
{
    const uint8_t ground = TypeAt(40, 20);
    const uint32_t notices = m_View.m_TerrainChanges.load();
    // Built by hand because Place would set the working state, and the state has to be esGarbage
    // before the place reaches the map.
    auto* place = CreateElementInChunk<CPlaceElement>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(0x5401, 0),
                                                      false);
    static_cast<CBTreeElement&>(*m_Monsters).InsertChild(*place);
    place->SetOwner(m_Monsters);
    place->SetElementState(esGarbage);
    place->SetPositionoffsets(2, 2);
    place->SetTerrainBelowPlace(0x44);
    place->SetPosition(CMapLocation(m_World, 40, 20));
    // Added to the list although it wrote no terrain, since it does stand on the map and TearDown
    // has to take it off.
    m_Places.push_back(place);
    EXPECT_EQ(TypeAt(40, 20), ground);
    uint32_t terrain = 0;
    EXPECT_FALSE(place->GetModifiedTerrain(CMapLocation(m_World, 40, 20), terrain));
    EXPECT_EQ(m_View.m_TerrainChanges.load(), notices);
}

TEST_F(CPlaceElementTerrainTest, UnitsEnterAndLeaveOnlyAsUnits)
{
    CPlaceElement* place = Place(0x5501, 2, 0x45, 60, 60);
    auto* unit = Fighter<CUnitElement>(0x2501, *m_Avatar, 58, 60);
    // A plain place answers no to the question, yet OnUnitEnter below still moves the unit in: the
    // call itself does not ask CanUnitEnter.
    EXPECT_FALSE(place->CanUnitEnter(*unit));
    EXPECT_TRUE(place->UnnamedQuery128(0) && place->UnnamedQuery129(*unit) && place->UnnamedQuery135(0));
    EXPECT_TRUE(place->OnUnitEnter(*unit, CMapLocation(place, 5, 6)));
    // The unit's position now names the place as its map, so 5, 6 are interior coordinates and not
    // cells of the world.
    EXPECT_EQ(unit->GetPosition(), CMapLocation(place, 5, 6));
    EXPECT_TRUE(place->OnUnitLeave(*unit, CMapLocation(m_World, 57, 60)));
    EXPECT_EQ(unit->GetPosition(), CMapLocation(m_World, 57, 60));
    // A fighter that is no unit: refused, left where it is.
    const size_t before = m_Log->Count("Recoverable error.");
    EXPECT_FALSE(place->OnUnitEnter(*m_A, CMapLocation(place, 5, 6)));
    EXPECT_EQ(m_A->GetPosition(), CMapLocation(m_World, 40, 40));
    EXPECT_EQ(m_Log->Count("Recoverable error."), before + 1);
}

TEST_F(CPlaceElementTerrainTest, EvictionClearsTheAreaAndKillsWhoCannotStand)
{
    CPlaceElement* place = Place(0x5502, 4, 0x45, 60, 60);
    auto* walker = Fighter<CUnitElement>(0x2502, *m_Avatar, 70, 70);
    // The move type lets the eviction find the walker a cell to stand on.
    walker->SetMoveType(c_FlyingMoveType);
    auto* ghost = Fighter<CUnitElement>(0x2503, *m_Avatar, 75, 60);
    ghost->ChangeCorporealFlag(0);
    CPlaceElement* neighbour = Place(0x5503, 2, 0x46, 80, 80);
    const size_t before = m_Log->Count("Recoverable error.");
    place->EvictElements(nullptr, nullptr, false);
    // The non-corporeal goes to the place, the walker to the nearest free cell, the other
    // place stays with a line.
    EXPECT_EQ(ghost->GetPosition(), CMapLocation(m_World, 60, 60));
    // The bound is a largest distance from the centre and not an exact cell, because the cell
    // depends on what is free around the place.
    EXPECT_LE(walker->GetPosition().DistanceLMax(CMapLocation(m_World, 60, 60)), 16);
    EXPECT_TRUE(walker->IsInRevPos());
    EXPECT_GT(static_cast<int32_t>(walker->GetElementState()), esDead);
    EXPECT_EQ(neighbour->GetPosition(), CMapLocation(m_World, 80, 80));
    EXPECT_EQ(m_Log->Count("Recoverable error."), before + 1);
    EXPECT_EQ(place->GetPosition(), CMapLocation(m_World, 60, 60));
}

TEST_F(CPlaceElementTerrainTest, ADyingPlaceHandsOnItsChildren)
{
    CPlaceElement* place = Place(0x5504, 1, 0x45, 60, 60);
    auto* outside = Fighter<CUnitElement>(0x2504, *m_Avatar, 100, 100);
    outside->ChangeParent(*place, true);
    auto* inside = Fighter<CUnitElement>(0x2505, *m_Avatar, 61, 60);
    auto* carrier = Fighter<CUnitElement>(0x2506, *m_Avatar, 61, 61);
    carrier->SetMoveType(c_FlyingMoveType);  // the eviction finds it a cell
    carrier->ChangeParent(*place, true);
    // The passenger is contained by the carrier, so the carrier is the one handed on when the
    // place dies.
    ASSERT_TRUE(carrier->ContainUnit(*inside));
    auto* item = CreateElementInChunk<CItemElement>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(0x2507, 0), false);
    item->SetType(72);
    item->SetElementState(esDead);
    item->SetOwner(m_Core.GetGlobalRoot());
    item->SetPosition(CMapLocation(m_World, 100, 101));
    item->ChangeParent(*place, true);
    auto* stranger = Fighter(0x2508, *m_Monsters, 100, 102);
    stranger->ChangeParent(*place, true);

    const size_t before = m_Log->Count("Recoverable error.");
    const size_t prototypeLines = m_Log->Count("No prototype of type");
    // Death hands the children to the place's owner, m_Monsters, even those whose units belong to
    // the avatar, and must leave the place with none.
    place->KillSelf();
    EXPECT_LE(static_cast<int32_t>(place->GetElementState()), esDead);
    EXPECT_EQ(place->GetChildCount(), 0u);
    EXPECT_EQ(outside->GetParent(), static_cast<CBTreeElement*>(m_Monsters));
    EXPECT_EQ(carrier->GetParent(), static_cast<CBTreeElement*>(m_Monsters));
    EXPECT_EQ(item->GetParent(), static_cast<CBTreeElement*>(m_Monsters));
    // A child of a family the rule does not know: a line, and it goes to the owner too.
    EXPECT_EQ(stranger->GetParent(), static_cast<CBTreeElement*>(m_Monsters));
    EXPECT_EQ(m_Log->Count("of unsupported type"), 1u);
    // Missing prototypes log recoverable errors too, so those lines are counted separately; what
    // is left over must be the single line about the unsupported child.
    EXPECT_EQ(m_Log->Count("Recoverable error.") - before, m_Log->Count("No prototype of type") - prototypeLines + 1);
    // The carrier's passenger is the carrier's, not the place's child.
    EXPECT_TRUE(inside->IsContained());
}

// A place that goes while units stand on its interior map: the hash reads the map of every
// element it lists, so they are taken off it before the place is freed, however it goes.
TEST_F(CPlaceElementTerrainTest, APlaceThatGoesTakesWhoStandsInsideOffTheMapFirst)
{
    struct TCase
    {
        const char* m_Name;
        bool m_Collected;  // collected to destroyed before it is freed
    };
    const TCase cases[] = {{"collected, then freed", true}, {"freed at once", false}};
    uint32_t low = 0x5510;
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        CPlaceElement* place = Place(low, 2, 0x45, 60, 60);
        // The offsets keep the ids of places and units apart: 0x5510, 0x5610 and 0x5710 in the
        // first case, each one higher in the second.
        auto* inside = Fighter<CUnitElement>(low + 0x100, *m_Avatar, 58, 60);
        auto* outside = Fighter<CUnitElement>(low + 0x200, *m_Avatar, 50, 60);
        ++low;
        ASSERT_TRUE(place->OnUnitEnter(*inside, CMapLocation(place, 5, 6)));
        ASSERT_TRUE(inside->IsInRevPos());
        // The place is deleted below, and TearDown would otherwise call IsInRevPos on freed
        // memory.
        m_Places.erase(std::find(m_Places.begin(), m_Places.end(), place));
        if (test.m_Collected)
        {
            place->SetElementState(esGarbage);
            // The object has to outlive CollectElement, because its state is read afterwards and
            // the delete further down is what frees it.
            place->Lock();
            // True: without a death object to keep it, it has left the tree to be freed.
            EXPECT_TRUE(place->CollectElement());
            place->Unlock();
            EXPECT_EQ(place->GetElementState(), esDestroyed);
            EXPECT_FALSE(inside->IsInRevPos());
            EXPECT_EQ(inside->GetPosition(), NULLPOINT);
        }
        // In the second case nothing was collected, so the destruction itself has to take the unit
        // off the interior map.
        delete static_cast<CEngineElement*>(place);
        EXPECT_FALSE(inside->IsInRevPos());
        EXPECT_EQ(inside->GetPosition(), NULLPOINT);
        // The rest of the map is left as it was.
        EXPECT_TRUE(outside->IsInRevPos());
        EXPECT_EQ(outside->GetPosition(), CMapLocation(m_World, 50, 60));
        // The hash still answers about the world map's squares.
        outside->SetPosition(CMapLocation(m_World, 51, 60));
        EXPECT_EQ(outside->GetPosition(), CMapLocation(m_World, 51, 60));
    }
}
