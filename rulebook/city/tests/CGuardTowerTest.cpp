/*
 * Tests a tower that writes its own ground and four walls into the cached map squares, and whose
 * strength is computed from a prototype, a level and a mask of upgrades. The fixture registers two
 * prototypes, fixes the class constants and attaches a view that counts terrain change notices;
 * its helpers then build towers and read cells back. Some tests recompute strength through
 * SetLevel, others compare map cells before, during and after a tower's presence. The last ones
 * check message bodies, including cut ones, and the data files. Graphics core and constants are
 * shared state, so they are saved in SetUp and put back in TearDown.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/graphics/tests/TTestGraphicView.h"
#include "bedrock/map/CRevPosHT.h"
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "bedrock/map/TMapTables.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/economy/CCityEconomyServices.h"
#include "rulebook/city/CGuardTower.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint8_t c_Wilderness = 49;
// The two terrain types differ from each other, so a cell shows which of two overlapping places
// wrote it last.
constexpr uint8_t c_TowerTerrain = 0x21;
constexpr uint8_t c_OtherTerrain = 0x45;
constexpr TElementState c_Working = static_cast<TElementState>(26);
constexpr uint8_t c_Subtype = 7;
// This prototype starts near the limits for life, range and radius, so that upgrades push it past
// them.
constexpr uint8_t c_LongRangeSubtype = 8;
// Six different values, so a byte copied to the wrong position is noticed.
const uint8_t c_PrototypeDisplay[CFightingElement::c_DisplayBytes] = {9, 8, 7, 6, 5, 4};
}  // namespace

// Fixture for towers in a fighting world. It owns the graphics core and view used for counting
// notices, and keeps a list of created places so that they can be taken off the map again.
class CGuardTowerTest : public TFightingWorldFixture
{
protected:
    void SetUp() override
    {
        TFightingWorldFixture::SetUp();
        Begin();
        // The engine's graphics core is swapped for a local one with a test view. That makes
        // terrain notices countable, and the old pointer has to be kept for TearDown.
        m_KeptGraphics = m_Core.m_GraphicCore;
        m_Core.m_GraphicCore = &m_Graphics;
        m_Graphics.AddView(&m_View);
        m_KeptConstants = CGuardTower::s_Constants;
        CGuardTower::TConstants& c = CGuardTower::s_Constants;
        // Round numbers that keep the expected results easy to follow. The per-upgrade values act
        // as percentages, the per-level values are added as they are.
        c.m_LifePerUpgrade = 20;
        c.m_DamagePerUpgrade = 10;
        c.m_LifePerLevel = 50;
        c.m_DamagePerLevel = 5;
        c.m_DefensePerLevel = 2;
        c.m_AttackPerLevel = 3;
        // Gives the four projectile bytes the values 0x31 to 0x34, none of which occurs in the
        // prototype's display bytes. A test can thus tell which source was used.
        for (int32_t i = 0; i < 4; ++i)
            c.m_RadiusProjectile[i] = 0x31 + i;
        Prototype(c_Subtype, 100, 40, 3, 0);
        Prototype(c_LongRangeSubtype, 30000, 40, 13, 6);
    }
    void TearDown() override
    {
        // Places leave the map first, while the world and the test view are still in position; the
        // shared pointers and constants are restored after that, and the base class goes last.
        for (CPlaceElement* place : m_Places)
            if (place->IsInRevPos())
                place->SetPosition(NULLPOINT);
        CGuardTower::s_Constants = m_KeptConstants;
        m_Graphics.RemoveView(&m_View);
        m_Core.m_GraphicCore = m_KeptGraphics;
        TFightingWorldFixture::TearDown();
    }
    EngineElementTypeMngr& Types() { return *m_Core.GetEngineElementTypeMngr(); }
    CMsg* Received(uint16_t id, const std::vector<uint8_t>& body) { return m_Msgs.WithBody(id, body); }
    // Takes ownership of the message: the bytes are copied out and the message is deleted. A null
    // message is reported as a failure and yields an empty body, so the caller can go on without
    // dereferencing it.
    static std::vector<uint8_t> TakeBody(CMsg* msg)
    {
        EXPECT_NE(msg, nullptr);
        if (!msg)
            return {};
        std::vector<uint8_t> body(msg->GetBody(), msg->GetBody() + msg->GetDataLen());
        CMsg_delete(msg);
        return body;
    }
    // Registers a tower prototype under its subtype. Attack 10, defense 5 and the two type bytes
    // are the same for both prototypes; life, damage, range and radius are given by the caller.
    void Prototype(uint8_t subType, int16_t life, int16_t damage, uint8_t range, uint8_t radius)
    {
        auto* prototype = CreateElementInChunk<CGuardTower>(*m_Core.GetElementsAllocator(), NullElementID, false);
        prototype->SetSubType(subType);
        prototype->SetMaxLife(life);
        prototype->SetAttackDamage(damage);
        prototype->SetAttack(10);
        prototype->SetDefense(5);
        prototype->SetAttackRange(range);
        prototype->SetAttackRadius(radius);
        prototype->SetDamageType(1);
        prototype->SetAttackType(2);
        prototype->SetDisplayBytes(c_PrototypeDisplay);
        Types().RegisterPrototype(CGuardTower::c_ElementType, subType, prototype, "Test Tower");
    }
    // Creates a place below the monster player in the element tree, owned and controlled by that
    // player, but not yet on the map. Callers can therefore still set walls, type or subtype
    // before giving it a position.
    template <class T>
    T* Placed(uint32_t low, uint8_t size, uint8_t terrain, TElementState state)
    {
        auto* place = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(low, 0), false);
        static_cast<CBTreeElement&>(*m_Monsters).InsertChild(*place);
        place->SetOwner(m_Monsters);
        place->ChangeControllerOfSubTree(*m_Monsters, false, false);
        place->SetElementState(state);
        place->SetPositionoffsets(size, size);
        place->SetTerrainBelowPlace(terrain);
        m_Places.push_back(place);
        return place;
    }
    // A 2x2 tower at (x, y): area x-1..x+1, y-1..y+1.
    CGuardTower* Tower(uint32_t low, int32_t x, int32_t y, TElementState state = c_Working,
                       std::vector<uint8_t> walls = {6, 2, 3, 20})
    {
        CGuardTower* tower = Placed<CGuardTower>(low, 2, c_TowerTerrain, state);
        tower->SetSubType(c_Subtype);
        // The lengths are in TWall order: east, west, south, north. They are set before the tower
        // gets its position, because placing it is what writes the walls into the map.
        for (int32_t wall = 0; wall < CGuardTower::gwCount; ++wall)
            tower->SetWallLength(CGuardTower::TWall(wall), walls[static_cast<size_t>(wall)]);
        tower->SetPosition(CMapLocation(m_World, x, y));
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        return tower;
    }
    // A plain place with its own terrain, used as a neighbour whose cells the tower's wall may
    // cross.
    CPlaceElement* Other(uint32_t low, int32_t x, int32_t y)
    {
        CPlaceElement* place = Placed<CPlaceElement>(low, 2, c_OtherTerrain, c_Working);
        place->SetType(c_Wilderness);
        place->SetPosition(CMapLocation(m_World, x, y));
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        return place;
    }
    // Reads the terrain type of a cell from the cached square, not from the world's map, so it
    // sees what places have written. 0xFF means that no such square was found.
    uint8_t TypeAt(int32_t x, int32_t y)
    {
        const CMapLocation cell(m_World, x, y);
        auto* square = dynamic_cast<CRevPosHTCachedSquare*>(m_Core.GetRevPosHT()->FindSquare(cell));
        return square ? TerrainType(square->GetCellWord(cell)) : 0xFF;
    }
    // Takes a snapshot of 16 x 16 cells, column by column: cell (x, y) is found at index (x - x0)
    // * 16 + (y - y0), which is the formula the comparisons use later.
    std::vector<uint8_t> Square(int32_t x0, int32_t y0)
    {
        std::vector<uint8_t> out;
        for (int32_t x = x0; x < x0 + 16; ++x)
            for (int32_t y = y0; y < y0 + 16; ++y)
                out.push_back(TypeAt(x, y));
        return out;
    }

    CGraphicCore m_Graphics;
    CGraphicCore* m_KeptGraphics = nullptr;
    TTestGraphicView m_View;
    std::vector<CPlaceElement*> m_Places;
    CGuardTower::TConstants m_KeptConstants;
};

// Runs SetLevel over a table. The prototype's value plus level times the per-level constant gives
// the base; upgrades then add a percentage to life and damage, and plain steps to attack, defense,
// range and radius.
TEST_F(CGuardTowerTest, SetLevelScalesFromThePrototypeByLevelAndUpgradeMask)
{
    LogEverything();
    struct TCase
    {
        // The inputs are the level, the upgrade mask, the tower's state, its subtype, its old life
        // values and its last command, which decides whether the walk data follows the new range.
        const char* m_Name;
        int32_t m_Level;
        uint32_t m_Mask;
        TElementState m_State;
        uint8_t m_Subtype;
        int16_t m_OldMax, m_OldLife;
        uint16_t m_Command;
        // Expected.
        int16_t m_Max, m_Life, m_Damage;
        uint8_t m_Attack, m_Defense, m_Range, m_Radius, m_DamageType, m_AttackType, m_Projectile;
    };
    // The mask packs small counters. Life starts at bit 0, attack at bit 3, defense at bit 6,
    // damage at bit 9, range at bit 12 and radius at bit 14. Current life moves by the same amount
    // as the maximum: in the first row 320 - 200 = 120 is added to 10. In the second row 10 - 300
    // would be negative and life stops at 1.
    const TCase cases[] = {
        // 50 x 2 + 100 = 200, then 200 + 3 x 20 x 200 / 100 = 320; 10 life + 120.
        {"level 2, life upgrade 3", 2, 3, c_Working, c_Subtype, 200, 10, 0, 320, 130, 50, 16, 9, 3, 0, 1, 2, 9},
        {"level 0, no upgrade; life falls by 300", 0, 0, c_Working, c_Subtype, 400, 10, 0, 100, 1, 40, 10, 5, 3, 0, 1,
         2, 9},
        // Damage 45 + 2 x 10 x 45 / 100; attack +1, defence +3, range +1, radius +1.
        {"every upgrade field", 1, (2u << 9) | (1u << 3) | (3u << 6) | (1u << 12) | (1u << 14), c_Working, c_Subtype,
         150, 0, fcAttackElement, 150, 0, 54, 14, 10, 4, 1, 4, 3, 0x31},
        {"while being built the attack is 0", 2, 3, static_cast<TElementState>(psBuilding), c_Subtype, 320, 320, 0, 320,
         320, 0, 0, 9, 3, 0, 1, 2, 9},
        // Radius 6 + 3 stops at 7; range 13 + 3 stops at 15 - 7. 30000 + 5000, then x 2.4, as 16 bits.
        {"past the wire fields", 100, (3u << 12) | (3u << 14) | 7u, c_Working, c_LongRangeSubtype, 100, 100,
         fcAttackPosition, static_cast<int16_t>(84000 - 65536), static_cast<int16_t>(100 + 84000 - 65536 - 100), 540,
         static_cast<uint8_t>(300 + 10), 205, 8, 7, 4, 3, 0x31},
    };
    uint32_t low = 0x6100;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CGuardTower* tower = Placed<CGuardTower>(++low, 2, c_TowerTerrain, c.m_State);
        tower->SetSubType(c.m_Subtype);
        tower->SetMaxLife(c.m_OldMax);
        tower->SetLife(c.m_OldLife);
        // A row with an attack command expects the destination range to follow the new attack
        // range; with command 0 the 1 set below has to survive.
        tower->SetLastRecv(c.m_Command);
        tower->GetWalkLoopData().m_DestRange = 1;
        // The space after the level ends the number, so a search for level 1 does not match a line
        // about level 100. Level 2 occurs in two rows, hence the baseline count.
        const size_t lines = m_Log->Count("Changed Level from 0 to " + std::to_string(c.m_Level) + " ");
        tower->SetLevel(c.m_Level, static_cast<int32_t>(c.m_Mask));
        EXPECT_EQ(tower->GetMaxLife(), c.m_Max);
        EXPECT_EQ(tower->GetLife(), c.m_Life);
        EXPECT_EQ(tower->GetAttackDamage(), c.m_Damage);
        // Attack is held in 8 bits. In the last row 10 + 300 = 310 does not fit and is kept as 54,
        // just as the maximum life of 84000 wraps to 18464 in 16 bits.
        EXPECT_EQ(tower->GetAttack(), c.m_Attack);
        EXPECT_EQ(tower->GetDefense(), c.m_Defense);
        EXPECT_EQ(tower->GetAttackRange(), c.m_Range);
        EXPECT_EQ(tower->GetAttackRadius(), c.m_Radius);
        EXPECT_EQ(tower->GetDamageType(), c.m_DamageType);
        EXPECT_EQ(tower->GetAttackType(), c.m_AttackType);
        EXPECT_EQ(tower->GetDisplayBytes()[0], c.m_Projectile);
        // A tower with a radius takes its projectile bytes from the constants, 0x31 in the first
        // and 0x34 here. Without a radius the prototype's own bytes remain, 9 and 6.
        EXPECT_EQ(tower->GetDisplayBytes()[3], c.m_Radius ? 0x34 : 6);
        EXPECT_EQ(tower->GetDisplayBytes()[4], 0);  // the corpse model is not the projectile's
        EXPECT_EQ(tower->GetWalkLoopData().m_DestRange, c.m_Command ? c.m_Range : 1);
        // The stored level is capped at 100, while the mask is kept unchanged as the level value.
        EXPECT_EQ(tower->GetLevel(), std::min(c.m_Level, 100));
        EXPECT_EQ(static_cast<uint32_t>(tower->GetLevelValue()), c.m_Mask);
        EXPECT_EQ(m_Log->Count("Changed Level from 0 to " + std::to_string(c.m_Level) + " "), lines + 1);
    }
}

// Drives the same calculation through a received message, then shows what remains when no
// prototype is registered for the subtype.
TEST_F(CGuardTowerTest, LevelChangeMessageReachesTheTowerAndATowerWithoutPrototypeKeepsItsStrength)
{
    LogEverything();
    CGuardTower* tower = Placed<CGuardTower>(0x6201, 2, c_TowerTerrain, c_Working);
    tower->SetSubType(c_Subtype);
    tower->SetMaxLife(200);
    tower->SetLife(200);
    std::vector<uint8_t> body = Id(tower->GetUniqueID());
    // The body is fixed at 14 bytes: 8 for the id, one flag, one byte for the level and 4 for the
    // upgrade mask with its lowest byte first.
    body.resize(8);
    body.push_back(0);  // not started
    body.push_back(2);  // level
    for (uint8_t b : {3, 0, 0, 0})
        body.push_back(b);
    CMsg* msg = m_Msgs.WithBody(CIndustryBuilding::c_LevelChangeMsg, body, 0, tower->GetUniqueID());
    EXPECT_TRUE(tower->HandleMessage(msg));
    CMsg_delete(msg);
    // The same sum as for level 2 with life upgrade 3: (100 + 2 x 50) x 1.6 = 320. The tower had
    // full life at 200, so it stays full at 320.
    EXPECT_EQ(tower->GetMaxLife(), 320);
    EXPECT_EQ(m_Log->Count("Changed Level from 0 to 2 (extra 3)MaxHP/HP (320,320)"), 1u);

    CGuardTower* stray = Placed<CGuardTower>(0x6202, 2, c_TowerTerrain, c_Working);
    // SetUp registers no prototype for subtype 40. The level is still stored, but without base
    // values the strength is left as it was and one error line is written.
    stray->SetSubType(40);
    stray->SetMaxLife(77);
    const size_t before = m_Log->Count("Recoverable error.");
    stray->SetLevel(5, 7);
    EXPECT_EQ(stray->GetMaxLife(), 77);
    EXPECT_EQ(stray->GetLevel(), 5);
    EXPECT_EQ(m_Log->Count("Recoverable error."), before + 1);
    EXPECT_FALSE(tower->IsDerivedIndustryBuilding());
}

// Follows the map cells through the tower's arrival, its removal, a second arrival and the
// departure of a neighbour whose cells the east wall crosses.
TEST_F(CGuardTowerTest, AreaAndWallsAreWrittenAndASecondModifierIsRestoredOnRemoval)
{
    // Square 16..31 x 16..31; the tower's area 19..21 and the other place's 26..28 x 19..21.
    const std::vector<uint8_t> ground = Square(16, 16);
    // The square below the tower's is there, as one the client has seen.
    (void)m_Core.GetRevPosHT()->GetSquare(CMapLocation(m_World, 20, 15), false);
    // Remembered before the tower exists, because the north wall will overwrite this cell and
    // removal has to bring it back.
    const uint8_t north = TypeAt(20, 15);
    CPlaceElement* other = Other(0x6301, 27, 20);
    const uint32_t notices = m_View.m_TerrainChanges.load();
    // Walls start right outside the area. East covers x 22 to 27 and so runs over two cells of the
    // neighbour, west covers 17 and 18, south y 22 to 24, and north goes from y 18 downwards.
    CGuardTower* tower = Tower(0x6302, 20, 20);  // east 6, west 2, south 3, north 20
    // The tower's square, and the square below it, which the north wall reaches.
    EXPECT_EQ(m_View.m_TerrainChanges.load(), notices + 2);
    // Wall cells carry the tower's terrain type with one extra bit set, so they can be told from
    // the tower's own ground.
    const uint8_t wall = c_TowerTerrain | CGuardTower::c_WallBit;
    for (int32_t x = 16; x < 32; ++x)
        for (int32_t y = 16; y < 32; ++y)
        {
            const bool area = x >= 19 && x <= 21 && y >= 19 && y <= 21;
            const bool walls = (y == 20 && ((x >= 22 && x <= 27) || (x >= 17 && x <= 18))) ||
                               (x == 20 && ((y >= 22 && y <= 24) || y <= 18));
            const bool place = x >= 26 && x <= 28 && y >= 19 && y <= 21;
            // The order of these choices is the order of precedence on the map: the tower's area,
            // then its walls, then the neighbour that was placed earlier, then the ground. Cells
            // 26 and 27 in row 20 belong to both places and must show the wall.
            const uint8_t want = area ? c_TowerTerrain : walls ? wall
                                                     : place   ? c_OtherTerrain
                                                               : ground[size_t((x - 16) * 16 + (y - 16))];
            EXPECT_EQ(TypeAt(x, y), want) << x << "," << y;
        }
    // The north wall goes on into the squares around (19 - 20 = -1: down to the map's
    // edge), and leaves them with the tower.
    for (int32_t y = 0; y < 16; ++y)
        EXPECT_EQ(TypeAt(20, y), wall) << y;
    EXPECT_NE(north, wall);

    // Removal must not simply put the bare ground back. Cells 26 and 27 in row 20 return to the
    // neighbour's terrain, since that place is still standing there, and the two squares are
    // announced once more.
    tower->RemoveTerrainModification();
    EXPECT_EQ(TypeAt(20, 15), north);
    EXPECT_EQ(m_View.m_TerrainChanges.load(), notices + 4);
    for (int32_t x = 16; x < 32; ++x)
        for (int32_t y = 16; y < 32; ++y)
        {
            const bool place = x >= 26 && x <= 28 && y >= 19 && y <= 21;
            EXPECT_EQ(TypeAt(x, y), place ? c_OtherTerrain : ground[size_t((x - 16) * 16 + (y - 16))]) << x << "," << y;
        }

    // The city services reach the tower's own operations, and nothing else's.
    CCityEconomyServices* economy = ContentGlobals->GetCityEconomy();
    ASSERT_NE(economy, nullptr);
    // Writes the tower again through the service interface, without moving it.
    economy->ApplyTerrainModification(*tower);
    EXPECT_EQ(TypeAt(22, 20), wall);
    uint32_t word = 0x1234;
    EXPECT_TRUE(economy->GetModifiedTerrain(*tower, CMapLocation(m_World, 20, 23), word));
    // The terrain type sits in the high byte of the cell word. 0x12 is replaced by 0x21 with the
    // wall bit, which is 0xA1, and the low byte 0x34 stays as it was.
    EXPECT_EQ(word, 0xA134u);
    EXPECT_FALSE(economy->GetModifiedTerrain(*other, CMapLocation(m_World, 27, 20), word));
    // The other place's removal asks the tower back in.
    other->SetPosition(CMapLocation(m_World, 60, 60));
    // The wall passes through the freed cell 27 and has to be there again after the neighbour is
    // gone. Cell 28 lies past the wall's end, so it falls back to the ground.
    EXPECT_EQ(TypeAt(27, 20), wall);
    EXPECT_EQ(TypeAt(28, 20), ground[size_t((28 - 16) * 16 + (20 - 16))]);
    EXPECT_EQ(TypeAt(20, 20), c_TowerTerrain);
}

// Shows how the element state decides what a tower contributes to the map: area and walls, the
// area alone, or nothing.
TEST_F(CGuardTowerTest, WallsNeedABuiltTowerAndDeathKeepsOnlyTheArea)
{
    struct TCase
    {
        const char* m_Name;
        TElementState m_State;
        bool m_Area;
        bool m_Walls;
    };
    const TCase cases[] = {
        {"working", c_Working, true, true},
        {"placeholder", static_cast<TElementState>(16), true, false},
        {"dead", esDead, true, false},
        {"just created", esGarbage, false, false},
    };
    int32_t x = 36;
    uint32_t low = 0x6400;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // A step of 32 cells puts the towers into separate 16-cell squares, so the rows do not
        // disturb one another.
        x += 32;
        CGuardTower* tower = Tower(++low, x, 84, c.m_State, {4, 0, 0, 0});
        uint32_t word = 0x1234;
        // The return value and the word must agree. When the answer is false the word is left at
        // 0x1234; otherwise its high byte is replaced.
        EXPECT_EQ(tower->GetModifiedTerrain(CMapLocation(m_World, x, 84), word), c.m_Area);
        EXPECT_EQ(word, c.m_Area ? 0x2134u : 0x1234u);
        word = 0x1234;
        // The area reaches to x + 1 and the wall is 4 long, so x + 5 is its last cell. The calls
        // below probe x + 6 and the neighbouring row, where nothing may be reported.
        EXPECT_EQ(tower->GetModifiedTerrain(CMapLocation(m_World, x + 5, 84), word), c.m_Walls);
        EXPECT_EQ(word, c.m_Walls ? 0xA134u : 0x1234u);
        // A wall length of 0 has no cells; nothing past the wall's end.
        EXPECT_FALSE(tower->GetModifiedTerrain(CMapLocation(m_World, x - 2, 84), word));
        EXPECT_FALSE(tower->GetModifiedTerrain(CMapLocation(m_World, x + 6, 84), word));
        EXPECT_FALSE(tower->GetModifiedTerrain(CMapLocation(m_World, x + 5, 85), word));
    }

    // Taken before the tower is placed, as cell 25 will be the last cell of its east wall.
    const uint8_t ground = TypeAt(25, 52);
    CGuardTower* tower = Tower(0x6480, 20, 52, c_Working, {4, 0, 0, 0});
    EXPECT_EQ(TypeAt(25, 52), c_TowerTerrain | CGuardTower::c_WallBit);
    const uint32_t notices = m_View.m_TerrainChanges.load();
    // Death changes the state and the map together: the wall cell shows its old ground again,
    // while the tower's own ground stays. The view is notified twice for it.
    tower->KillSelf();
    EXPECT_EQ(static_cast<int32_t>(tower->GetElementState()), esDead);
    EXPECT_EQ(TypeAt(25, 52), ground);
    EXPECT_EQ(TypeAt(20, 52), c_TowerTerrain);
    EXPECT_EQ(m_View.m_TerrainChanges.load(), notices + 2);

    // Walls written while built come back even when the tower leaves without them.
    CGuardTower* moved = Tower(0x6481, 20, 84, c_Working, {0, 0, 3, 0});
    EXPECT_EQ(TypeAt(20, 87), c_TowerTerrain | CGuardTower::c_WallBit);
    // State 16 is the placeholder state from the table, in which a tower reports no walls. Removal
    // must still clear the ones written earlier, so it cannot rely on the current state alone.
    moved->SetElementState(static_cast<TElementState>(16));
    moved->RemoveTerrainModification();
    for (const int32_t y : {84, 87})
    {
        TTerrain map = 0;
        // Compares with the world's own terrain, which the tower does not alter; the cached cells
        // must match it both in the former area and in the former wall.
        ASSERT_TRUE(m_World->GetTerrainAt(CMapLocation(m_World, 20, y), map));
        EXPECT_EQ(TypeAt(20, y), TerrainType(map)) << y;
    }
}

// Covers a tower that lies across two squares and a tower flagged as an outer building. In both
// cases the code logs a line and does not run the usual terrain or death path.
TEST_F(CGuardTowerTest, MalformedPositionsAndFlagsAreLoggedNotFollowed)
{
    LogEverything();
    // A tower across a square's edge: its terrain operations are skipped with a line.
    const size_t before = m_Log->Count("Recoverable error.");
    // Centred on x 32, the area spans 31 to 33 and crosses the edge between the squares that end
    // at 31 and begin at 32. Neither side may be written, not even in part.
    CGuardTower* wide = Tower(0x6501, 32, 100);
    EXPECT_NE(TypeAt(31, 100), c_TowerTerrain);
    EXPECT_NE(TypeAt(32, 100), c_TowerTerrain);
    EXPECT_EQ(m_Log->Count("spans several squares; ApplyTerrainModification skipped"), 1u);
    wide->RemoveTerrainModification();
    EXPECT_EQ(m_Log->Count("spans several squares; RemoveTerrainModification skipped"), 1u);
    // The two skipped operations account for all new error lines, so moving the tower there caused
    // no further one.
    EXPECT_EQ(m_Log->Count("Recoverable error."), before + 2);

    // The server flags the tower outer: it dies as an industry building.
    CGuardTower* outer = Tower(0x6502, 100, 100, c_Working, {4, 0, 0, 0});
    outer->SetOuterBuilding(true);
    outer->KillSelf();
    EXPECT_EQ(m_Log->Count("dies as an outer building"), 1u);
    EXPECT_LE(static_cast<int32_t>(outer->GetElementState()), esDead);
}

// Checks what the tower adds to the industry building's messages: two bytes of wall lengths in the
// prototype and two bytes of damage in the instance.
TEST_F(CGuardTowerTest, LayersCarryWallNibblesAndDamageAndRefuseShortMessages)
{
    CGuardTower* source = Tower(0x6601, 120, 140, c_Working, {20, 3, 15, 1});
    source->SetAttackDamage(0x1234);
    // A plain industry building supplies the reference lengths, so the size checks need not know
    // how long the shared part is.
    auto* industry = Placed<CIndustryBuilding>(0x6602, 2, 0, c_Working);
    industry->SetPosition(CMapLocation(m_World, 152, 140));
    const std::vector<uint8_t> industryPrototype = TakeBody(industry->BuildCreatePrototypeMsg());
    const std::vector<uint8_t> prototype = TakeBody(source->BuildCreatePrototypeMsg());
    ASSERT_EQ(prototype.size(), industryPrototype.size() + 2);
    // Two walls share a byte, with four bits for each of them. The length 20 is 0x14 and keeps
    // only its low four bits, so a receiver gets 4.
    EXPECT_EQ(prototype[prototype.size() - 2], 0x43);  // west 3, east 20 as 4
    EXPECT_EQ(prototype[prototype.size() - 1], 0x1F);  // south 15, north 1
    EXPECT_EQ(TakeBody(source->BuildAdditionalDataMsg()).size(), 20u);
    EXPECT_EQ(TakeBody(source->BuildUpdateInstanceMsg()).size(), 41u);

    CGuardTower* target = Placed<CGuardTower>(0x6603, 2, 0, c_Working);
    CMsg* msg = Received(emCreatePrototype, prototype);
    EXPECT_TRUE(target->InitPrototype(*msg));
    CMsg_delete(msg);
    // Repeats the source's lengths as they arrive over the wire, with 4 in place of 20 for the
    // east wall.
    const uint8_t want[] = {4, 3, 15, 1};
    for (int32_t wall = 0; wall < CGuardTower::gwCount; ++wall)
        EXPECT_EQ(target->GetWallLength(CGuardTower::TWall(wall)), want[wall]);
    CGuardTower* copy = Placed<CGuardTower>(0x6604, 2, 0, c_Working);
    // A direct state copy does not go through the four-bit form, so the full 20 is preserved.
    copy->CopyStateFrom(*source);
    EXPECT_EQ(copy->GetWallLength(CGuardTower::gwEast), 20);
    EXPECT_EQ(copy->GetWallLength(CGuardTower::gwNorth), 1);

    const std::vector<uint8_t> instance = TakeBody(source->BuildCreateInstanceMsg());
    ASSERT_EQ(instance.size(), TakeBody(industry->BuildCreateInstanceMsg()).size() + 2);
    // The damage 0x1234 is written with its low byte first at the very end of the body.
    EXPECT_EQ(instance[instance.size() - 2], 0x34);
    EXPECT_EQ(instance[instance.size() - 1], 0x12);
    struct TCase
    {
        const char* m_Name;
        size_t m_Cut;
        bool m_Accepted;
    };
    // m_Cut is the number of bytes taken off the end. One or two bytes hit the damage field, and
    // four reach into the part that belongs to the industry building.
    for (const TCase& c : {TCase{"whole", 0, true}, TCase{"inside the damage", 1, false},
                           TCase{"before the damage", 2, false}, TCase{"inside the industry part", 4, false}})
    {
        SCOPED_TRACE(c.m_Name);
        const size_t before = m_Log->Count("Recoverable error.");
        CGuardTower* received = Placed<CGuardTower>(0x6610 + static_cast<uint32_t>(c.m_Cut), 2, 0, c_Working);
        received->SetSubType(c_Subtype);
        // Marker values that differ from the source's, to show whether a refused message changed
        // anything.
        received->SetAttackDamage(7);
        received->SetMaxLife(9);
        CMsg* in = Received(emCreateInstance,
                            std::vector<uint8_t>(instance.begin(), instance.end() - static_cast<long>(c.m_Cut)));
        EXPECT_EQ(received->InitInstance(*in), c.m_Accepted);
        CMsg_delete(in);
        EXPECT_EQ(received->GetAttackDamage(), c.m_Accepted ? 0x1234 : 7);
        // Refusal is all or nothing. Even when just the last damage byte is missing, the maximum
        // life from the earlier part must not have been applied, and one error line is written.
        EXPECT_EQ(received->GetMaxLife(), c.m_Accepted ? source->GetMaxLife() : 9);
        EXPECT_EQ(m_Log->Count("Recoverable error."), before + (c.m_Accepted ? 0u : 1u));
    }
}

// Loads the tower's sample file and its class constants, then expects a constants file with
// missing keys to stop the process.
TEST_F(CGuardTowerTest, TheSampleReadsItsWallsAndConstants)
{
    const char* dir = "../DataFiles/Content/City/CityBuildings/IndustryBuildings/GuardTowers/";
    CGuardTower* sample = Placed<CGuardTower>(0x6701, 2, 0, static_cast<TElementState>(16));
    const TPrototypeFileList files = sample->GetListOfPrototypeFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].first, std::string(dir) + "WatchTower.dat");
    ASSERT_TRUE(sample->ReadFromFile(files[0].first.c_str()));
    EXPECT_EQ(sample->GetWallLength(CGuardTower::gwEast), 6);
    EXPECT_EQ(sample->GetWallLength(CGuardTower::gwNorth), 20);
    EXPECT_EQ(sample->GetDevelType(), 6);
    EXPECT_EQ(sample->GetAttackRange(), 5);
    const std::vector<uint8_t> body = TakeBody(sample->BuildCreatePrototypeMsg());
    ASSERT_GE(body.size(), 2u);
    // The same four-bit packing seen from a file: the north wall is 20 in memory and 4 in the
    // message.
    EXPECT_EQ(body.back(), 0x44);  // south 4, north 20 as 4

    // Clears the values set by the fixture first, so that the numbers checked below can only come
    // from the file. TearDown restores the saved ones.
    CGuardTower::s_Constants = CGuardTower::TConstants();
    ASSERT_TRUE(sample->ReadConstantsFromFile((std::string(dir) + "Constants.dat").c_str()));
    EXPECT_EQ(CGuardTower::s_Constants.m_LifePerLevel, 50);
    EXPECT_EQ(CGuardTower::s_Constants.m_RadiusProjectile[0], 12);
    EXPECT_EQ(CGuardTower::s_Constants.m_RadiusProjectile[3], 1);
    WriteDataFile("Content/City/CityBuildings/IndustryBuildings/GuardTowers/Broken.dat",
                  "[GUARD TOWER CLASS CONSTANTS]\nLife Per Upgrade=20\n");
    // The broken file has one key and lacks the others. The load runs in a child process, so its
    // stop does not end the test run.
    EXPECT_DEATH((void)sample->ReadConstantsFromFile((std::string(dir) + "Broken.dat").c_str()), "value>=0");
}
