/*
 * Checks the base map: the cost of a movement step, terrain classes, the choice of tables, the
 * filling of cached squares and the messages that carry a map. The map holds pointers to its cost
 * and class tables, which here are members of the fixture or belong to a repository. A derived map
 * computes terrain from the coordinates so that a misplaced cell can be noticed, while the plain
 * map knows no terrain. The message tests build from one map, apply to a fresh one and free each
 * message with CMsg_delete.
 */
#include <gtest/gtest.h>
#include <memory>
#include "bedrock/core/EngineRegistrations.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/players/tests/TPlayerFixture.h"
#include "bedrock/map/CMapTableRepository.h"
#include "bedrock/map/CRevPosHT.h"
#include "bedrock/map/CRevPosHTCachedSquare.h"

namespace
{
const TUniqueID c_MapID(0x2011, 0);

// A map whose cells carry their own coordinates: height from a formula the test picks,
// terrain type x & 7.
class TFormulaMap : public CBaseMap
{
public:
    using CBaseMap::CBaseMap;
    bool GetTerrainAt(const CMapLocation& where, TTerrain& terrain) override
    {
        // The added high bits are part of neither height nor type as the tests read them, so a
        // copy that rebuilt the word from those two would not match. The mask gives a type from 0
        // to 7 for negative x too.
        terrain = MakeTerrain(m_Height ? m_Height(where.x, where.y) : 0, static_cast<uint8_t>(where.x & 7)) | 0x5A000000u;
        return true;
    }
    // Null means height 0 everywhere. Lambdas without a capture convert to this pointer.
    uint8_t (*m_Height)(int32_t x, int32_t y) = nullptr;
};

class TCachedHash : public CRevPosHT
{
public:
    // The size passed on must be that of the class built in ConstructSquare, because the hash
    // supplies the memory for it.
    TCachedHash() : CRevPosHT(8, 4, sizeof(CRevPosHTCachedSquare)) {}
    // Builds in place in the memory it is given, so this function allocates nothing.
    CRevPosHTSquare* ConstructSquare(void* memory) override { return new (memory) CRevPosHTCachedSquare(*this); }
};

// Four terrain types: 0 plain, 1 forest (alternative cost for move type 2, entry forbidden
// to move type 4), 2 impassable, 3 a river that only move type 1 crosses cheaply.
TMovementCostTable CostTable()
{
    // The first four fields are the cost, the alternative cost, the move types that get the
    // alternative, and the move types that may not enter. The two masks hold one bit for each move
    // type.
    TMovementCostTable table;
    table[0] = {10, 10, 0, 0, 0};
    table[1] = {20, 12, 0x0002, 0x0004, 1};
    table[2] = {c_ImpassableCost, c_ImpassableCost, 0, 0, 2};
    // Half of 0xC000 on top would be 0x12000, which 16 bits cut to 0x2000, so this row shows
    // whether a surcharge can turn a very high cost into a cheap one.
    table[3] = {0xC000, 4, 0x0001, 0, 3};
    // A cost of 0 in the table, for the rule that a step costs at least 1.
    table[4] = {0, 0, 0, 0, 0};
    return table;
}

TTerrainEquivalenceTable ClassTable()
{
    TTerrainEquivalenceTable table;
    table[0] = {0, 0};
    table[1] = {1, 1};
    table[3] = {3, 3};
    // The index is the class and the second value its first terrain type. Here they differ, so a
    // lookup that merely returned the class number would be caught.
    table[15] = {15, 5};
    return table;
}

class CBaseMapTest : public TPlayerFixture
{
protected:
    // The derived test map takes the same path and gets the same element type, so both kinds are
    // set up alike under the client.
    template <class T = CBaseMap>
    T* MakeMap(TUniqueID id)
    {
        T* map = Make<T>(id, CBaseMap::c_ElementType);
        map->SetOwner(m_Client);
        map->SetStateAndTicking(esPresent);
        m_Client->InsertChild(*map, true);
        return map;
    }

    TMovementCostTable m_Costs = CostTable();
    TTerrainEquivalenceTable m_Classes = ClassTable();
};

TEST_F(CBaseMapTest, EngineMapIsTypeOneWithoutTablesAndRefusesMovement)
{
    static_assert(sizeof(CBaseMap) <= sizeof(CPlayerElement), "maps fit the player-sized chunks");
    CBaseMap* map = MakeMap(c_MapID);
    EXPECT_EQ(map->GetType(), 1);
    EXPECT_FALSE(map->AllowsMovementCommands());
    // Without tables even a flat step over type 0 is impassable, so a map that was not configured
    // allows no movement.
    EXPECT_EQ(map->GetMovementCost(MakeTerrain(0, 0), MakeTerrain(0, 0), false, 0), c_ImpassableCost);
    EXPECT_EQ(map->GetFirstTerrainTypeInEquivalenceClass(0), c_NoTerrainType);
    // Starts at 0 to show that the call writes the unknown terrain even though it returns false.
    TTerrain terrain = 0;
    EXPECT_FALSE(map->GetTerrainAt(CMapLocation(map, 3, 4), terrain));
    EXPECT_EQ(terrain, CBaseMap::c_UnknownTerrain);
    EXPECT_EQ(TerrainType(terrain), 64);  // impassable in every table

    // The registration builds real maps and no default element.
    bool found = false;
    for (const TEngineTypeRow& row : GetEngineTypeRows())
        if (row.m_Kind == TEngineTypeRow::rkClass && row.m_Type == CBaseMap::c_ElementType)
        {
            found = true;
            EXPECT_NE(row.m_Factory, nullptr);
            EXPECT_EQ(row.m_ClassSize, sizeof(CBaseMap));
            EXPECT_EQ(row.m_MakeDefault, nullptr);
            EXPECT_EQ(row.m_ParentType, CAttributeElement::c_ElementType);
        }
    EXPECT_TRUE(found);
}

TEST_F(CBaseMapTest, MovementCostOfOneStep)
{
    CBaseMap* map = MakeMap(c_MapID);
    map->SetMovementTables(&m_Costs, &m_Classes, 32, 7);
    // A climb adds rise x factor / 16, but at most half the cost. From cost 10, a rise of 3 at
    // factor 32 adds 6, which is cut to 5, giving 15; at factor 16 it adds 3, giving 13. A
    // diagonal then adds half of that, rounded down: 13 + 6 = 19.
    struct TCase
    {
        const char* m_Name;
        TTerrain m_From;
        TTerrain m_To;
        bool m_Diagonal;
        uint16_t m_MoveType;
        uint16_t m_HeightFactor;
        uint16_t m_Expected;
    } cases[] = {
        {"flat plain", MakeTerrain(5, 0), MakeTerrain(5, 0), false, 0, 32, 10},
        {"downhill costs nothing extra", MakeTerrain(9, 0), MakeTerrain(2, 0), false, 0, 32, 10},
        {"climb 3 at 32/16: min(15, 16)", MakeTerrain(0, 0), MakeTerrain(3, 0), false, 0, 32, 15},
        {"climb 3 at 16/16: 13", MakeTerrain(0, 0), MakeTerrain(3, 0), false, 0, 16, 13},
        {"climb 3 at 16/16, diagonal: 13 + 6", MakeTerrain(0, 0), MakeTerrain(3, 0), true, 0, 16, 19},
        {"diagonal plain", MakeTerrain(0, 0), MakeTerrain(0, 0), true, 0, 32, 15},
        {"climb kept to 16 bits never beats half again", MakeTerrain(0, 0), MakeTerrain(255, 0), false, 0, 0xFFFF, 15},
        {"flying ignores terrain", MakeTerrain(0, 0), MakeTerrain(200, 2), true, 0x8001, 32, 7},
        {"forest base cost", MakeTerrain(0, 0), MakeTerrain(0, 1), false, 0x0001, 32, 20},
        {"forest alternative cost", MakeTerrain(0, 0), MakeTerrain(0, 1), false, 0x0002, 32, 12},
        {"entering forest is forbidden", MakeTerrain(0, 0), MakeTerrain(0, 1), false, 0x0004, 32, c_ImpassableCost},
        {"inside forest the mask does not apply", MakeTerrain(0, 1), MakeTerrain(0, 1), false, 0x0004, 32, 20},
        {"impassable stays impassable uphill", MakeTerrain(0, 0), MakeTerrain(9, 2), true, 0, 32, c_ImpassableCost},
        {"a large impassable cost never wraps", MakeTerrain(0, 0), MakeTerrain(9, 3), true, 0, 32, 0xC000},
        {"river crossed by swimmers", MakeTerrain(0, 0), MakeTerrain(0, 3), false, 0x0001, 32, 4},
        {"zero cost becomes 1", MakeTerrain(0, 0), MakeTerrain(0, 4), false, 0, 32, 1},
    };
    // Move type 0x8001 has the flying bit and pays the flat 7 set as the last argument, whatever
    // the terrain or height. Move type 4 is refused on the step from plain to forest but pays 20
    // from forest to forest, so a unit already inside can still move.
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Set again for each case because the height factor is a property of the map and not an
        // argument of the cost call.
        map->SetMovementTables(&m_Costs, &m_Classes, c.m_HeightFactor, 7);
        EXPECT_EQ(map->GetMovementCost(c.m_From, c.m_To, c.m_Diagonal, c.m_MoveType), c.m_Expected);
    }
}

TEST_F(CBaseMapTest, EquivalenceClassesAnswerTheirFirstTypeAndRefuseTheRest)
{
    CBaseMap* map = MakeMap(c_MapID);
    map->SetMovementTables(&m_Costs, &m_Classes, 0, 0);
    struct TCase
    {
        // Class 2 was left out of the table and has no type. 16 and -1 lie outside the filled
        // range, and the negative one has to be refused before it is used as an index.
        int32_t m_Class;
        int32_t m_Expected;
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {15, 5}, {2, c_NoTerrainType}, {16, c_NoTerrainType}, {-1, c_NoTerrainType}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Class);
        EXPECT_EQ(map->GetFirstTerrainTypeInEquivalenceClass(c.m_Class), c.m_Expected);
    }
}

TEST_F(CBaseMapTest, UseMapTablePointsAtTheRepositoryTable)
{
    CBaseMap* map = MakeMap(c_MapID);
    CMapTableRepository repository;
    ASSERT_TRUE(map->UseMapTable(repository, 1));
    // The addresses are compared, not the contents: the map refers to the repository's tables and
    // does not copy them, so the repository must outlive that use.
    EXPECT_EQ(map->GetMovementCostTable(), repository.GetCostTable(1));
    EXPECT_EQ(map->GetTerrainEquivalenceTable(), repository.GetEquivalenceTable(1));
    map->SetMovementTables(&m_Costs, &m_Classes, 3, 4);
    // A refused table number must leave the earlier tables and the height factor in place, which
    // the next two checks confirm.
    EXPECT_FALSE(map->UseMapTable(repository, 2));
    EXPECT_EQ(map->GetMovementCostTable(), &m_Costs);
    EXPECT_EQ(map->GetHeightCostFactor(), 3);
}

TEST_F(CBaseMapTest, FillingASquareCopiesEveryCellAndFindsTheLastHighest)
{
    TFormulaMap* map = MakeMap<TFormulaMap>(c_MapID);
    TCachedHash hash;
    ASSERT_TRUE(hash.InitSquares());
    // Cells are visited column by column with y running fastest, and an equal height replaces the
    // earlier find. A flat square therefore answers its last cell (47, -1), and a ridge at x = 40
    // answers (40, -1).
    struct TCase
    {
        const char* m_Name;
        uint8_t (*m_Height)(int32_t x, int32_t y);
        int32_t m_HighX;
        int32_t m_HighY;
        uint32_t m_HighHeight;
    } cases[] = {
        {"all flat: the last cell", nullptr, 47, -1, 0},
        {"one peak", [](int32_t x, int32_t y) -> uint8_t { return (x == 35 && y == -10) ? 200 : 3; }, 35, -10, 200},
        {"a ridge along x: its last column", [](int32_t x, int32_t) -> uint8_t { return x == 40 ? 9 : 1; }, 40, -1, 9},
    };
    // The division by 16 has to round down: -5 belongs to square -1, while rounding towards zero
    // would pick square 0 with the rows 0 to 15.
    const CMapLocation where(map, 37, -5);  // square (2, -1): cells 32..47 and -16..-1
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        map->m_Height = c.m_Height;
        // The hash returns the base class, so the cast also confirms that ConstructSquare built
        // the cached kind.
        CRevPosHTCachedSquare* square = dynamic_cast<CRevPosHTCachedSquare*>(hash.GetSquare(where, true));
        ASSERT_NE(square, nullptr);
        map->FillMapSquareCacheData(square);
        for (int32_t dx = 0; dx < 16; ++dx)
            for (int32_t dy = 0; dy < 16; ++dy)
            {
                const CMapLocation cell(map, 32 + dx, -16 + dy);
                TTerrain expected = 0;
                (void)map->GetTerrainAt(cell, expected);
                // Stops at the first wrong cell, since one shifted copy could otherwise report up
                // to 256 failures.
                ASSERT_EQ(square->GetCellWord(cell), expected) << dx << "," << dy;
            }
        EXPECT_EQ(square->GetHighestLocation(), CMapLocation(map, c.m_HighX, c.m_HighY));
        EXPECT_EQ(square->GetHighestHeight(), c.m_HighHeight);
    }
}

TEST_F(CBaseMapTest, EngineMapFillsImpassableCellsAndRefusesPlainSquares)
{
    CBaseMap* map = MakeMap(c_MapID);
    TCachedHash hash;
    ASSERT_TRUE(hash.InitSquares());
    CRevPosHTCachedSquare* square = dynamic_cast<CRevPosHTCachedSquare*>(hash.GetSquare(CMapLocation(map, 0, 0), true));
    ASSERT_NE(square, nullptr);
    // Plants a known word so that the later check proves the cell was overwritten and not just
    // left alone.
    square->SetCellWord(CMapLocation(map, 4, 4), 0x0101);
    map->FillMapSquareCacheData(square);
    EXPECT_EQ(square->GetCellWord(CMapLocation(map, 4, 4)), CBaseMap::c_UnknownTerrain);
    // All cells are equally high, so the rule of the last highest cell picks the far corner of the
    // square.
    EXPECT_EQ(square->GetHighestLocation(), CMapLocation(map, 15, 15));
    // One line for the whole square of 16 x 16 cells, not one for each cell.
    EXPECT_EQ(m_Log.Count("knows no terrain at 256 cells"), 1u);

    // This square type has no room for terrain. It and the null pointer after it are both refused
    // with a log line and no write.
    CRevPosHTSquare plain(hash);
    map->FillMapSquareCacheData(&plain);
    map->FillMapSquareCacheData(nullptr);
    EXPECT_EQ(m_Log.Count("without a terrain cache"), 2u);
}

class CBaseMapMessagesTest : public CBaseMapTest
{
protected:
    // Gives the map values that a fresh one does not have, so that a field carried over by a
    // message can be seen.
    CBaseMap* Map()
    {
        CBaseMap* map = MakeMap(c_MapID);
        map->SetElementName(u"Ab");
        map->SetUsesProtoName(true);
        map->SetLastRecv(0x1234);
        map->SetWantsToAct(1);
        return map;
    }
    CBaseMap* Fresh(TUniqueID id)
    {
        CBaseMap* fresh = MakeMap(id);
        // Cleared so that a later 0x1234 can have come only from an applied message.
        fresh->SetLastRecv(0);
        return fresh;
    }
};

TEST_F(CBaseMapMessagesTest, EachMessageIsOneByteLongerThanTheAttributeElements)
{
    CBaseMap* map = Map();
    CAttributeElement* attribute = Make<CAttributeElement>(TUniqueID(0x2012, 0), CBaseMap::c_ElementType);
    m_Loose.push_back(attribute);
    attribute->SetElementName(u"Ab");
    // The builders run while this table is initialised, so all eight messages exist before the
    // first check.
    struct TCase
    {
        const char* m_Name;
        CMsg* m_Map;
        CMsg* m_Attribute;
        // For the name "Ab" the length counted is 3, one 16-bit unit more than its letters, so the
        // instance body is 60 + 2 x 3 = 66 bytes.
        uint16_t m_Length;
    } cases[] = {
        {"Create Prototype: 49 + n", map->BuildCreatePrototypeMsg(), attribute->BuildCreatePrototypeMsg(), 49},
        {"Additional Data: 11", map->BuildAdditionalDataMsg(), attribute->BuildAdditionalDataMsg(), 11},
        {"Create Instance: 60 + 2 x name length", map->BuildCreateInstanceMsg(), attribute->BuildCreateInstanceMsg(),
         60 + 2 * 3},
        {"Update Instance: 14", map->BuildUpdateInstanceMsg(), attribute->BuildUpdateInstanceMsg(), 14},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        ASSERT_NE(c.m_Map, nullptr);
        ASSERT_NE(c.m_Attribute, nullptr);
        EXPECT_EQ(c.m_Map->GetDataLen(), c.m_Length);
        EXPECT_EQ(c.m_Map->GetDataLen(), c.m_Attribute->GetDataLen() + 1);
        // The map's byte is reserved and zero; the rest are the attribute element's bytes
        // (but the identifier).
        EXPECT_EQ(c.m_Map->GetBody()[c.m_Length - 1], 0);
        CMsg_delete(c.m_Map);
        CMsg_delete(c.m_Attribute);
    }
    // Without a name the instance body is 59.
    map->SetDefaultName(true);
    CMsg* instance = map->BuildCreateInstanceMsg();
    ASSERT_NE(instance, nullptr);
    // Compared with 66, the three 16-bit units of the name and one further byte are gone: 66 - 7 =
    // 59.
    EXPECT_EQ(instance->GetDataLen(), 59);
    CMsg_delete(instance);
}

TEST_F(CBaseMapMessagesTest, MessagesRoundTripAndShortBodiesAreRefused)
{
    m_ExpectRecoverable = true;
    CBaseMap* map = Map();
    // Type 1 has no prototypes of its own; a content map type with prototypes carries one.
    map->SetType(c_UnitType);
    map->SetSubType(1);
    CMsg* prototype = map->BuildCreatePrototypeMsg();
    CMsg* instance = map->BuildCreateInstanceMsg();
    CMsg* update = map->BuildUpdateInstanceMsg();
    CMsg* additional = map->BuildAdditionalDataMsg();
    ASSERT_TRUE(prototype && instance && update && additional);

    // One byte short: refused, and nothing of the lower layers is applied either.
    {
        CBaseMap* fresh = Fresh(TUniqueID(0x2013, 0));
        // The byte cut off is the map's own, so the parts of the lower layers are still complete
        // and would apply. The map must therefore check the length before it passes the message
        // down.
        for (CMsg* msg : {prototype, instance, update, additional})
            msg->SetDataLen(static_cast<uint16_t>(msg->GetDataLen() - 1));
        EXPECT_FALSE(fresh->ApplyCreatePrototypeMsg(*prototype));
        EXPECT_FALSE(fresh->GetUsesProtoName());
        EXPECT_FALSE(fresh->InitInstance(*instance));
        EXPECT_TRUE(fresh->HasDefaultName());
        EXPECT_FALSE(fresh->UpdateInstance(*update));
        // Fresh set this to 0, so the complete lower part of the shortened update was not applied.
        EXPECT_EQ(fresh->GetLastRecv(), 0);
        EXPECT_FALSE(fresh->ApplyAdditionalDataMsg(*additional));
        EXPECT_EQ(m_Log.Count("lacks the map part"), 4u);
        // Only the length was changed and the bytes are still in the body, so adding one makes the
        // messages whole again.
        for (CMsg* msg : {prototype, instance, update, additional})
            msg->SetDataLen(static_cast<uint16_t>(msg->GetDataLen() + 1));
    }

    // A second element, so the successful calls do not start from anything the refused ones
    // touched.
    CBaseMap* fresh = Fresh(TUniqueID(0x2014, 0));
    EXPECT_TRUE(fresh->ApplyCreatePrototypeMsg(*prototype));
    EXPECT_TRUE(fresh->GetUsesProtoName());
    EXPECT_EQ(fresh->GetName(), u"Ab");
    EXPECT_TRUE(fresh->InitInstance(*instance));
    EXPECT_FALSE(fresh->HasDefaultName());
    EXPECT_TRUE(fresh->UpdateInstance(*update));
    EXPECT_EQ(fresh->GetLastRecv(), 0x1234);
    EXPECT_TRUE(fresh->ApplyAdditionalDataMsg(*additional));
    CMsg* again = fresh->BuildUpdateInstanceMsg();
    ASSERT_NE(again, nullptr);
    // Compares the sizes only; the two bodies are not compared byte by byte.
    EXPECT_EQ(BodyOf(*again).size(), BodyOf(*update).size());
    CMsg_delete(again);
    for (CMsg* msg : {prototype, instance, update, additional})
        CMsg_delete(msg);
}

TEST_F(CBaseMapMessagesTest, AnUpdateIsCountedAsItIsAppliedOnlyWhenItChangesTheElement)
{
    m_ExpectRecoverable = true;  // the short body's line
    CBaseMap* map = Map();
    // Carries wants-to-act 1. The other update is built after that field alone was set to 0, so
    // the two differ in nothing else that the test sets.
    CMsg* changing = map->BuildUpdateInstanceMsg();
    map->SetWantsToAct(0);
    CMsg* other = map->BuildUpdateInstanceMsg();
    ASSERT_TRUE(changing && other);
    CBaseMap* fresh = Fresh(TUniqueID(0x2015, 0));
    struct TStep
    {
        CMsg* m_Msg;
        bool m_Short;
        bool m_Applied;
        uint64_t m_Counted;
    };
    // The steps work on one element and depend on their order: the third counts nothing because
    // the second already applied the same fields, and the fourth counts one because 1 becomes 0.
    const TStep steps[] = {
        {changing, true, false, 0},  // refused: nothing applied, nothing counted
        {changing, false, true, 1},
        {changing, false, true, 0},  // the same fields again
        {other, false, true, 1},     // wants-to-act alone changed
    };
    for (const TStep& step : steps)
    {
        // The counter is shared by all elements of the process, so only its growth during the step
        // is meaningful.
        const uint64_t before = CLowLevelElement::GetUpdatesApplied();
        if (step.m_Short)
            step.m_Msg->SetDataLen(static_cast<uint16_t>(step.m_Msg->GetDataLen() - 1));
        EXPECT_EQ(fresh->UpdateInstance(*step.m_Msg), step.m_Applied);
        // The same message serves the next step, so its length has to be put back.
        if (step.m_Short)
            step.m_Msg->SetDataLen(static_cast<uint16_t>(step.m_Msg->GetDataLen() + 1));
        EXPECT_EQ(CLowLevelElement::GetUpdatesApplied() - before, step.m_Counted);
    }
    EXPECT_EQ(fresh->GetWantsToAct(), 0);
    EXPECT_EQ(m_Log.Count("lacks the map part"), 1u);
    // The table lists this message three times, but it is a single object and is freed once.
    CMsg_delete(changing);
    CMsg_delete(other);
}
}  // namespace
