/*
 * Checks how the AI level groups elements of the main hash into representatives, which live in a
 * second tree and in a coarser hash. A test places units at main coordinates, sets the virtual
 * tick and runs one pass through PassAt; it then reads the outcome from each member's
 * representative and from the pass counters. The fixture holds both trees, both levels and the
 * tables behind CoreGlobals. They depend on each other, so SetUp builds the main level before the
 * AI level, and TearDown takes everything apart in reverse. Time moves only when a test sets a
 * tick, so every due time is exact.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/map/CRevPosHTAI.h"
#include "bedrock/map/CRevPosHTCached.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/allocator/CAllocator.h"
#include "platform/clock/CClock.h"

namespace
{
constexpr uint8_t c_MapType = 1;
constexpr uint8_t c_AttributeType = 3;
constexpr uint8_t c_UnitType = 5;
constexpr uint8_t c_BuildingType = 6;
constexpr uint8_t c_HeroType = 7;  // a unit: same family
constexpr uint8_t c_ShipType = 8;
constexpr uint8_t c_RootType = 9;
constexpr TUniqueID c_ClientID{0x2000, 0};
constexpr TUniqueID c_ForeignID{0x4000, 0};

// Gives every cell the same terrain word and never fails, so no result in these tests can depend
// on the ground below a unit.
class TFlatMap : public CBaseMap
{
public:
    using CBaseMap::CBaseMap;
    bool GetTerrainAt(const CMapLocation&, TTerrain& terrain) override
    {
        terrain = MakeTerrain(0, 0);
        return true;
    }
};

// A unit that records what it merged; m_Marker tells a moved representative from a rebuilt one.
class TMergeUnit : public CAttributeElement
{
public:
    using CAttributeElement::CAttributeElement;
    // Only the low half of the ID is recorded, which is enough because each test gives its units
    // distinct low parts. The list grows over all passes and is never cleared, while the scale is
    // overwritten by each merge.
    void MergeElement(CBaseElement& other, uint32_t scale) override
    {
        m_Merged.push_back(other.GetUniqueID().GetLowPart());
        m_Scale = scale;
    }
    std::vector<uint32_t> m_Merged;
    uint32_t m_Scale = 0;
    int32_t m_Marker = 0;
};

// All elements of both trees come out of one allocator with a single chunk size, so the size is
// that of the largest class created in it. A further element class used with m_Allocator has to be
// added to this list, or its objects could outgrow their chunk.
constexpr size_t c_ChunkSize = std::max({sizeof(TMergeUnit), sizeof(CPlayerElement), sizeof(CConnectionManagerElement),
                                         sizeof(TFlatMap)});

// Both trees, the main hash and the AI level over it, on a virtual timer at tick 100. The client
// (0x2000) and a foreign player (0x4000) control themselves; units sit at main coordinates.
class CRevPosHTAITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tables are hooked into CoreGlobals before any element or level is built; TearDown
        // clears the pointer again as its last step.
        CoreGlobals = &m_Core;
        m_Core.m_EngineElementTypeMngr = &m_Types;
        m_Core.m_IDToPointerConverter = &m_IDs;
        m_Core.m_AIIDToPointerConverter = &m_AIIDs;
        m_Core.m_ElementsAllocator = &m_Allocator;
        m_Core.m_Timer = &m_Timer;
        m_Timer.SetCurrentTimeTick(100);
        // The last argument opens a new family. Hero passes false and names the unit type as its
        // parent, so units and heroes are merged together, while buildings and ships each form a
        // family of their own.
        Register<CBaseElement>(0, 0, "BaseElement", true);
        Register<CAttributeElement>(c_AttributeType, 0, "AttributeElement", true);
        Register<TFlatMap>(c_MapType, c_AttributeType, "BaseMap", false);
        Register<CPlayerElement>(eetPlayer, c_AttributeType, "PlayerElement", true);
        Register<CConnectionManagerElement>(c_RootType, eetPlayer, "ConnectionManagerElement", true);
        Register<TMergeUnit>(c_UnitType, c_AttributeType, "Unit", true);
        Register<TMergeUnit>(c_BuildingType, c_AttributeType, "Building", true);
        Register<TMergeUnit>(c_HeroType, c_UnitType, "Hero", false);
        Register<TMergeUnit>(c_ShipType, c_AttributeType, "Ship", true);

        // The main level has no parent and zoom step 0, so its cells are the map's own cells.
        m_Main = std::make_unique<CRevPosHTCached>(1024, 8, nullptr, 0, CRevPosHTCached::c_CachedSquareSize);
        ASSERT_TRUE(m_Main->InitSquares());
        m_Core.m_RevPosHT = m_Main.get();

        // The two roots share WorldElementID and differ in the last argument, which puts the
        // second one into the AI world. Each world has its own ID table, so a representative can
        // carry the same ID as the member it stands for.
        m_World = CreateElementInChunk<CConnectionManagerElement>(m_Allocator, WorldElementID, false);
        m_World->SetType(c_RootType);
        m_World->SetStateAndTicking(esPresent);
        m_World->ChangeController(*m_World, false, false);
        m_Core.m_GlobalRoot = m_World;
        m_AIRoot = CreateElementInChunk<CConnectionManagerElement>(m_Allocator, WorldElementID, true);
        m_AIRoot->SetType(c_RootType);
        m_AIRoot->SetStateAndTicking(esPresent);
        m_Core.m_AIGlobalRoot = m_AIRoot;
        // Taken before the first pass, so that RepresentativeCount can subtract whatever the root
        // held from the start.
        m_RootChildren = m_AIRoot->GetChildCount();
        m_Client = Player(c_ClientID);
        m_Foreign = Player(c_ForeignID);
        m_Core.m_ClientPlayerElement = m_Client;
        m_Main->m_HTController = m_Client;

        // Step 2 over the main level makes one AI cell cover 4 x 4 main cells: main cell (104,
        // 102) becomes AI cell (26, 25). The main level is handed in as parent and therefore has
        // to exist first.
        m_AI = std::make_unique<CRevPosHTAI>(64, 6, m_Main.get(), 2, CRevPosHTCached::c_CachedSquareSize);
        ASSERT_TRUE(m_AI->InitSquares());
        m_AI->m_HTController = m_Client;
        m_Core.m_RevPosHTAI = m_AI.get();

        m_Map = CreateElementInChunk<TFlatMap>(m_Allocator, TUniqueID(0x2011, 0), false);
        m_Map->SetType(c_MapType);
        m_Map->SetOwner(m_Client);
        m_Map->SetStateAndTicking(esPresent);
        m_Client->InsertChild(*m_Map, true);
        m_Classes[0] = {0, 0};
        m_Map->SetMovementTables(&m_Costs, &m_Classes, 0, 0);
    }

    void TearDown() override
    {
        // Members and representatives leave the levels before the levels go, the map last.
        std::vector<CEngineElement*> keep = {m_Map, m_Client, m_Foreign, m_World, m_AIRoot};
        // The AI tree is emptied first, so representatives are deleted before the members they
        // stand for.
        for (CConnectionManagerElement* root : {m_AIRoot, m_World})
        {
            std::vector<CEngineElement*> doomed;
            // Elements are gathered first and deleted afterwards, because deleting one during the
            // walk would pull the tree away under the iterator.
            for (CBTreeElement* at = root->GetFirstTreeElementWalkBack(); at; at = at->GetNextTreeElementWalkBack())
            {
                CEngineElement* element = dynamic_cast<CEngineElement*>(at);
                if (std::find(keep.begin(), keep.end(), element) == keep.end())
                    doomed.push_back(element);
            }
            for (CEngineElement* element : doomed)
            {
                // The cast holds because everything outside the keep list is a TMergeUnit, either
                // placed by a test or made by a pass. New element classes that are not map located
                // would break it.
                CMapLocatedElement* located = static_cast<CMapLocatedElement*>(element);
                if (located->IsInRevPos())
                    located->SetPosition(NULLPOINT);
                located->SetSubTreeController(nullptr);
                delete element;
            }
        }
        // The global pointer is cleared before its level is destroyed, so nothing can reach a
        // dying level through CoreGlobals. The AI level goes before the main level it was built
        // on.
        m_Core.m_RevPosHTAI = nullptr;
        m_AI.reset();
        m_Core.m_RevPosHT = nullptr;
        m_Main.reset();
        // The kept elements control one another, the client for instance controlling the map, so
        // all these links are cut while every one of them still exists.
        for (CEngineElement* element : keep)
            static_cast<CMapLocatedElement*>(element)->SetSubTreeController(nullptr);
        // Children are deleted before parents: the map hangs under the client, and both players
        // hang under the world root.
        delete m_Map;
        delete m_Client;
        delete m_Foreign;
        delete m_World;
        delete m_AIRoot;
        CoreGlobals = nullptr;
    }

    template <class T>
    void Register(uint8_t type, uint8_t parent, const char* name, bool newFamily)
    {
        // Factory and size are registered for the concrete test class, so an element built from
        // its type number is a TMergeUnit as well. RepresentativeOf relies on this with its
        // dynamic_cast.
        m_Types.RegisterElementClass(type, parent, &ElementFactory<T>, sizeof(T), 0, name, "", 0.f, nullptr, esPresent,
                                     newFamily);
    }

    // The player joins the world tree first and then becomes the controller of its own subtree, so
    // units inserted under it later can be controlled by it.
    CPlayerElement* Player(TUniqueID id)
    {
        CPlayerElement* player = CreateElementInChunk<CPlayerElement>(m_Allocator, id, false);
        player->SetType(eetPlayer);
        player->SetStateAndTicking(esPresent);
        m_World->InsertChild(*player, false);
        player->ChangeControllerOfSubTree(*player, false, false);
        return player;
    }

    // A unit of `player` (its child, controlled and owned by it) at main cell (x, y).
    TMergeUnit* Unit(uint32_t low, uint8_t type, int32_t x, int32_t y, CPlayerElement* player = nullptr)
    {
        player = player ? player : m_Client;
        TMergeUnit* unit = CreateElementInChunk<TMergeUnit>(m_Allocator, TUniqueID(low, 0), false);
        unit->SetType(type);
        unit->SetOwner(player);
        unit->SetStateAndTicking(esPresent);
        player->InsertChild(*unit, true);
        // The position is set last, so the unit already has its type, owner, state and controller
        // when it enters the main hash.
        unit->SetPosition(At(x, y));
        return unit;
    }

    // Used for both levels. For a representative the arguments are AI cells, which are main
    // coordinates shifted right by 2.
    CMapLocation At(int32_t x, int32_t y) const { return CMapLocation(m_Map, x, y); }
    // Null means that the member has no representative of its own. That is also the answer for a
    // member merged into a group, since only the member that the group's representative was made
    // for points to it.
    TMergeUnit* RepresentativeOf(const CBaseElement& member) const
    {
        return dynamic_cast<TMergeUnit*>(member.GetRepresentative());
    }
    // Runs exactly one pass at the given tick. Ticks have to be chosen by the caller, as the
    // virtual clock does not advance by itself.
    void PassAt(uint32_t tick)
    {
        m_Timer.SetCurrentTimeTick(tick);
        m_AI->ProcessAILevel();
    }
    uint32_t RepresentativeCount() const { return m_AIRoot->GetChildCount() - m_RootChildren; }

    CCoreGlobals m_Core;
    EngineElementTypeMngr m_Types{nullptr, nullptr};
    CIDToPointerConverter m_IDs;
    CIDToPointerConverter m_AIIDs;
    CAllocator m_Allocator{static_cast<uint32_t>(c_ChunkSize), 32, 32, 0, 0, "Test Elements"};
    CVirtualClock m_Clock;
    CHighLevelTimer m_Timer{&m_Clock, TAILoadSettings{}};
    std::unique_ptr<CRevPosHTCached> m_Main;
    std::unique_ptr<CRevPosHTAI> m_AI;
    CConnectionManagerElement* m_World = nullptr;
    CConnectionManagerElement* m_AIRoot = nullptr;
    CPlayerElement* m_Client = nullptr;
    CPlayerElement* m_Foreign = nullptr;
    TFlatMap* m_Map = nullptr;
    uint32_t m_RootChildren = 0;
    // Both tables are given to the map by address; as fixture members they outlive it, because
    // TearDown deletes the map.
    TMovementCostTable m_Costs;
    TTerrainEquivalenceTable m_Classes;
};
}  // namespace

// Five units within a few cells of each other cover three families, so the pass makes three
// representatives. The unit family holds the leader, the hero and another unit; the hero is met
// first and lends its ID and position, and the other two are merged into it.
TEST_F(CRevPosHTAITest, GroupMergesIntoOneRepresentativePerFamilyMadeForTheFirstMember)
{
    TMergeUnit* leader = Unit(0x2101, c_UnitType, 100, 100);
    TMergeUnit* hero = Unit(0x2102, c_HeroType, 104, 102);
    TMergeUnit* unit = Unit(0x2103, c_UnitType, 110, 96);
    TMergeUnit* building = Unit(0x2104, c_BuildingType, 95, 108);
    TMergeUnit* ship = Unit(0x2105, c_ShipType, 101, 101);
    PassAt(100);

    EXPECT_EQ(RepresentativeCount(), 3u);
    // List order is the square's: the leader was listed first but is appended last.
    TMergeUnit* units = RepresentativeOf(*hero);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->GetUniqueID(), hero->GetUniqueID());
    EXPECT_EQ(units->GetType(), c_UnitType) << "a hero's representative takes the type that opened its family";
    EXPECT_EQ(units->m_Merged, (std::vector<uint32_t>{0x2103, 0x2101}));
    // The scale equals 1 << 2, the side of an AI cell in main cells.
    EXPECT_EQ(units->m_Scale, 4u);
    // Merged members keep no representative, although the group's one includes them.
    EXPECT_EQ(RepresentativeOf(*unit), nullptr);
    EXPECT_EQ(RepresentativeOf(*leader), nullptr);
    for (TMergeUnit* single : {building, ship})
    {
        SCOPED_TRACE(single->GetType());
        TMergeUnit* representative = RepresentativeOf(*single);
        ASSERT_NE(representative, nullptr);
        EXPECT_EQ(representative->GetType(), single->GetType());
        EXPECT_TRUE(representative->m_Merged.empty());
        EXPECT_TRUE(representative->IsAIWorldElement());
        EXPECT_EQ(representative->GetParent(), m_AIRoot);
    }
    EXPECT_EQ(units->GetElementState(), static_cast<TElementState>(16));
    EXPECT_EQ(units->GetCorporealState(), _NON_CORPOREAL_);
    EXPECT_EQ(units->GetController(), m_Client);
    EXPECT_EQ(units->GetOwnerPtr(), m_Client);
    EXPECT_EQ(units->GetRevPos(), m_AI.get());
    EXPECT_EQ(units->GetPosition(), At(104 >> 2, 102 >> 2));
    EXPECT_EQ(hero->GetAILevelStamp(), 100);
    // Every member gets the pass tick as its last order tick, whether it was merged or has a
    // representative.
    for (TMergeUnit* member : {leader, hero, unit, building, ship})
        EXPECT_EQ(member->GetLastOrderTick(), 100);
    EXPECT_EQ(m_AI->GetPassTick(), 100u);
    EXPECT_EQ(m_AI->m_CurrentTick.load(), 100u);
}

// The two units stand 200 cells apart in x and y, too far to share a group, so a pass that takes
// both reports work 2.
TEST_F(CRevPosHTAITest, ElementsAreTakenAgainOnlyAfterMoreThanFourTicks)
{
    Unit(0x2101, c_UnitType, 100, 100);
    Unit(0x2102, c_UnitType, 300, 300);
    PassAt(100);
    EXPECT_EQ(m_AI->GetLastPassWork(), 2);
    struct TCase
    {
        uint32_t m_Tick;
        int32_t m_Work;
    };
    // The cases build on each other, counted from the last pass that took the units. After tick
    // 100, tick 104 is 4 ticks later and too early, while 105 is 5 later and due; from 105 on, 109
    // is too early again and 110 is due.
    for (const TCase& c : {TCase{103, 0}, TCase{104, 0}, TCase{105, 2}, TCase{109, 0}, TCase{110, 2}})
    {
        SCOPED_TRACE(c.m_Tick);
        PassAt(c.m_Tick);
        EXPECT_EQ(m_AI->GetLastPassWork(), c.m_Work);
    }
    EXPECT_EQ(RepresentativeCount(), 2u) << "representatives are moved, not made again";
}

TEST_F(CRevPosHTAITest, DueTicksCountAcrossTheSignedWrap)
{
    // Tick numbers are the server's: a pass just below 2^31 keeps the four-tick rule (the
    // test once overflowed a signed subtraction there).
    const uint32_t start = 0x7FFFFFFEu;
    Unit(0x2101, c_UnitType, 100, 100);
    Unit(0x2102, c_UnitType, 300, 300);
    PassAt(start);
    EXPECT_EQ(m_AI->GetLastPassWork(), 2);
    // This tick is 0x80000002, negative when read as a signed 32-bit number, yet the unsigned
    // difference to the start is still 4 and the units are not due.
    PassAt(start + 4);
    EXPECT_EQ(m_AI->GetLastPassWork(), 0);
    PassAt(start + 5);
    EXPECT_EQ(m_AI->GetLastPassWork(), 2);
}

// Follows one unit out of its group and back. The passes run at 100, 105 and 110, the shortest
// spacing at which all units are due each time.
TEST_F(CRevPosHTAITest, GroupSplitsWhenAMemberLeavesAndRetiresItsOwnRepresentativeWhenItComesBack)
{
    TMergeUnit* leader = Unit(0x2101, c_UnitType, 100, 100);
    TMergeUnit* first = Unit(0x2102, c_UnitType, 102, 100);
    TMergeUnit* rover = Unit(0x2103, c_UnitType, 103, 100);
    PassAt(100);
    TMergeUnit* group = RepresentativeOf(*first);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(RepresentativeOf(*rover), nullptr);

    rover->SetPosition(At(400, 400));
    PassAt(105);
    EXPECT_EQ(RepresentativeOf(*first), group);
    TMergeUnit* alone = RepresentativeOf(*rover);
    ASSERT_NE(alone, nullptr);
    EXPECT_NE(alone, group);
    // These are AI cells: main cell 400 >> 2 gives 100. That they equal the leader's main
    // coordinates is a coincidence.
    EXPECT_EQ(alone->GetPosition(), At(100, 100));
    EXPECT_EQ(group->m_Merged.back(), leader->GetUniqueID().GetLowPart());

    rover->SetPosition(At(105, 101));
    PassAt(110);
    EXPECT_EQ(RepresentativeOf(*rover), nullptr);
    // The retired representative is marked dead but can still be read here through the old
    // pointer.
    EXPECT_EQ(alone->GetElementState(), esDead);
    EXPECT_EQ(rover->GetAILevelStamp(), 110);
    EXPECT_NE(std::find(group->m_Merged.begin(), group->m_Merged.end(), 0x2103u), group->m_Merged.end());
}

// A marker set by the test survives when the representative is only moved and is back to 0 when it
// was constructed again. Comparing pointers would not prove a rebuild, since the allocator may
// hand out the same chunk again.
TEST_F(CRevPosHTAITest, RepresentativeOfTheSameFamilyIsMovedAndOfAnotherRebuilt)
{
    TMergeUnit* member = Unit(0x2101, c_UnitType, 100, 100);
    PassAt(100);
    TMergeUnit* representative = RepresentativeOf(*member);
    ASSERT_NE(representative, nullptr);
    representative->m_Marker = 7;

    member->SetPosition(At(140, 120));
    PassAt(105);
    ASSERT_EQ(RepresentativeOf(*member), representative);
    EXPECT_EQ(representative->m_Marker, 7) << "moved in place";
    // Main cell (140, 120) shifted right by 2.
    EXPECT_EQ(representative->GetPosition(), At(35, 30));

    member->SetType(c_BuildingType);
    PassAt(110);
    TMergeUnit* rebuilt = RepresentativeOf(*member);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->GetUniqueID(), member->GetUniqueID());
    EXPECT_EQ(rebuilt->GetType(), c_BuildingType);
    EXPECT_EQ(rebuilt->m_Marker, 0) << "constructed again";
    EXPECT_EQ(rebuilt->GetRevPos(), m_AI.get());
    // The rebuilt representative replaces the old one, so the count under the AI root stays at 1.
    EXPECT_EQ(RepresentativeCount(), 1u);
}

TEST_F(CRevPosHTAITest, GroupsSpanSquareBordersAndRepresentativesLandInTheirOwnSquare)
{
    // Main squares are 16 cells, AI squares 64 main cells: 60 and 70 lie on both sides of each.
    TMergeUnit* below = Unit(0x2101, c_UnitType, 60, 60);
    TMergeUnit* above = Unit(0x2102, c_BuildingType, 70, 70);
    TMergeUnit* beside = Unit(0x2103, c_UnitType, 70, 60);
    PassAt(100);
    // Which unit comes first depends on the squares' order; the other one is merged.
    TMergeUnit* low = RepresentativeOf(*below) ? RepresentativeOf(*below) : RepresentativeOf(*beside);
    TMergeUnit* high = RepresentativeOf(*above);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(RepresentativeCount(), 2u);
    const bool belowFirst = low == RepresentativeOf(*below);
    EXPECT_EQ(low->m_Merged, (std::vector<uint32_t>{belowFirst ? 0x2103u : 0x2101u}));
    // Main cell 60 becomes AI cell 15, the last one of its square, and 70 becomes 17, in the next
    // square. Whichever unit leads, this representative therefore lies in another square than the
    // building's at (17, 17).
    EXPECT_EQ(low->GetPosition(), belowFirst ? At(15, 15) : At(17, 15));
    EXPECT_EQ(high->GetPosition(), At(17, 17));
    EXPECT_NE(low->GetOccupiedSquare(), high->GetOccupiedSquare());
    EXPECT_EQ(low->GetOccupiedSquare(), m_AI->FindSquare(low->GetPosition()));
    EXPECT_EQ(high->GetOccupiedSquare(), m_AI->FindSquare(At(17, 17)));
}

// All three units have the same family and lie within 6 cells, so only their owner can keep them
// apart.
TEST_F(CRevPosHTAITest, ForeignGroupsAreFormedByOwner)
{
    // A client soldier keeps the squares active; the foreign player's units group with each
    // other and not with the client's.
    TMergeUnit* own = Unit(0x2101, c_UnitType, 100, 100);
    TMergeUnit* first = Unit(0x4101, c_UnitType, 104, 100, m_Foreign);
    TMergeUnit* second = Unit(0x4102, c_UnitType, 106, 100, m_Foreign);
    PassAt(100);
    TMergeUnit* ownRep = RepresentativeOf(*own);
    ASSERT_NE(ownRep, nullptr);
    EXPECT_TRUE(ownRep->m_Merged.empty());
    TMergeUnit* theirs = RepresentativeOf(*second) ? RepresentativeOf(*second) : RepresentativeOf(*first);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->m_Merged.size(), 1u);
    EXPECT_EQ(theirs->GetController(), m_Foreign);
}

// A pass that runs to the end of the tree leaves its cursor on the world's first child and reports
// no work when nothing was due.
TEST_F(CRevPosHTAITest, EmptyWorldEndsEveryPassAtOnce)
{
    // Only the players and the map, none in the hash.
    for (uint32_t tick : {100u, 101u, 200u})
    {
        SCOPED_TRACE(tick);
        PassAt(tick);
        EXPECT_EQ(m_AI->GetLastPassWork(), 0);
        EXPECT_EQ(m_AI->GetPassCursor(), m_World->GetFirstChild());
    }
    EXPECT_EQ(RepresentativeCount(), 0u);
}

TEST_F(CRevPosHTAITest, PassDoesNotResumeAtAnElementFreedSinceTheLastPass)
{
    // 101 leaders: the first pass stops with its cursor on the last one.
    std::vector<TMergeUnit*> units;
    for (uint32_t i = 0; i < 101; ++i)
        units.push_back(Unit(0x2101 + i, c_UnitType, 100 + 40 * int32_t(i % 10), 100 + 40 * int32_t(i / 10)));
    // With 40 cells between neighbours each unit leads a group of its own, so the work limit is
    // reached before the 101st unit is done.
    PassAt(100);
    EXPECT_EQ(m_AI->GetLastPassWork(), CRevPosHTAI::c_PassWork);
    ASSERT_EQ(m_AI->GetPassCursor(), units.back());
    // The unit is taken out of the hash and loses its controller before it is deleted, the same
    // order as in TearDown.
    units.back()->SetPosition(NULLPOINT);
    units.back()->SetSubTreeController(nullptr);
    delete units.back();
    units.pop_back();
    PassAt(101);
    // Only one tick has passed, so the remaining units are not due. The cursor has to return to
    // the first child instead of following the freed pointer.
    EXPECT_EQ(m_AI->GetLastPassWork(), 0);
    EXPECT_EQ(m_AI->GetPassCursor(), m_World->GetFirstChild());
}

// An AI loop busy with an element off the map (it holds the element's lock) does not hold
// the pass up: only elements on the map are asked, under their lock, whether they are due.
TEST_F(CRevPosHTAITest, PassGoesOnPastABusyElementOffTheMapTwoThreads)
{
    TMergeUnit* away = Unit(0x2101, c_UnitType, 100, 100);
    // Without a position the unit leaves the hash but stays in the world tree, so the pass still
    // meets it on its walk.
    away->SetPosition(NULLPOINT);
    TMergeUnit* leader = Unit(0x2102, c_UnitType, 300, 300);
    std::atomic<bool> held{false}, release{false}, passed{false};
    std::thread loop([&] {
        const CElementLock busy(*away);
        held = true;
        while (!release)
            std::this_thread::yield();
    });
    // Waits until the lock is really held; otherwise the pass could run first and the test would
    // show nothing.
    while (!held)
        std::this_thread::yield();
    std::thread pass([&] {
        PassAt(100);
        passed = true;
    });
    // The limit turns a blocked pass into a failed expectation instead of a test that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!passed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // An EXPECT, not an ASSERT: returning here would skip the joins, and destroying a joinable
    // std::thread ends the process.
    EXPECT_TRUE(passed.load()) << "the pass waited for the lock of an element off the map";
    release = true;
    pass.join();
    loop.join();
    EXPECT_EQ(m_AI->GetLastPassWork(), 1);
    EXPECT_NE(RepresentativeOf(*leader), nullptr);
    EXPECT_EQ(RepresentativeOf(*away), nullptr);
}

// The threadsafe style runs each death statement in a freshly started process, so the abort does
// not touch this fixture's levels. The unit gets offsets but no position, and the calls go
// straight to the AI level; as a child of the client it is still deleted by TearDown.
TEST_F(CRevPosHTAITest, BigElementsAreRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TMergeUnit* big = CreateElementInChunk<TMergeUnit>(m_Allocator, TUniqueID(0x2101, 0), false);
    big->SetType(c_UnitType);
    big->SetStateAndTicking(esPresent);
    big->SetPositionoffsets(2, 2);
    m_Client->InsertChild(*big, true);
    EXPECT_DEATH(m_AI->AddElement(*big), "AIRevPos got a big element");
    EXPECT_DEATH(m_AI->RemoveElement(*big), "AIRevPos got a big element");
}
