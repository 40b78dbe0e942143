/*
 * Checks the militia count of a bastilium, its inner terrain, who may enter it and the messages it
 * shares its count through, then the death notice, messages and ticking of militia units. Both
 * fixtures build on Fortress, which makes a city player with a bastilium, and Militia, which adds
 * units under that player's control. Most cases plant a wrong or unusual value first, so that a
 * result left untouched shows up. Listeners and frequencies set on a class are static and outlast
 * a test, so the tests that change them set them again at the end.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "rulebook/city/CBastilium.h"
#include "rulebook/city/CMilitiaUnit.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/players/CCityPlayer.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr TElementState c_Alive = esThinking;
constexpr TElementState c_Normal = static_cast<TElementState>(26);

class CBastiliumTest : public TContentElementFixture
{
protected:
    // A city player with its bastilium; both under the player's control.
    CBastilium* Fortress(uint32_t low)
    {
        // Takes the ids low and low + 1, so callers number their own elements from low + 2. The
        // new player replaces m_City, and later Militia calls belong to it.
        m_City = Make<CCityPlayer>(low);
        m_City->SetSubTreeController(m_City);
        auto* fortress = Make<CBastilium>(low + 1, c_Normal, m_City);
        fortress->SetNormalState(c_Normal);
        fortress->SetSubTreeController(m_City);
        return fortress;
    }
    // The controller is the current m_City whatever the parent is, so Fortress has to run first.
    CMilitiaUnit* Militia(uint32_t low, CBTreeElement* parent, TElementState state = c_Alive)
    {
        auto* unit = Make<CMilitiaUnit>(low, state, parent);
        unit->SetSubTreeController(m_City);
        return unit;
    }
    CCityPlayer* m_City = nullptr;
};

TEST_F(CBastiliumTest, RecountCountsLiveMilitiaUnderTheControllerUpTo255)
{
    struct TCase
    {
        const char* m_Name;
        int32_t m_Live;
        int32_t m_Dead;
        int32_t m_Elsewhere;  // live, under another player
        uint8_t m_Want;
    };
    const TCase cases[] = {
        {"none", 0, 0, 0, 0},
        {"three live, two dead", 3, 2, 0, 3},
        {"another player's do not count", 1, 0, 4, 1},
        {"300 live record 255", 300, 0, 0, 255},
    };
    uint32_t low = 0x10000;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Each case gets its own id range. The longest one puts 300 units at low + 2 to low +
        // 0x12D, clear of the other player at low + 0x800.
        low += 0x1000;
        CBastilium* fortress = Fortress(low);
        uint32_t next = low + 2;
        // Live units alternate between the player and the bastilium as parent, so counting only
        // the bastilium's own children would fall short.
        for (int i = 0; i < c.m_Live; ++i)
            Militia(next++, i % 2 ? static_cast<CBTreeElement*>(fortress) : m_City);
        for (int i = 0; i < c.m_Dead; ++i)
            Militia(next++, fortress, esDead);
        CCityPlayer* city = m_City;
        auto* other = Make<CCityPlayer>(low + 0x800);
        other->SetSubTreeController(other);
        for (int i = 0; i < c.m_Elsewhere; ++i)
            Make<CMilitiaUnit>(next++, c_Alive, other)->SetSubTreeController(other);
        m_City = city;
        // The return value is the full number, while the stored count stops at 255: 300 live units
        // return 300 and record 255.
        EXPECT_EQ(fortress->RecountMilitia(), c.m_Live);
        EXPECT_EQ(fortress->GetMilitiaCount(), c.m_Want);
    }
}

TEST_F(CBastiliumTest, RebuildingTurningToAPlaceholderAndANewMilitiaUnitRecount)
{
    TRecordingLogger log;
    LogEverything();
    CBastilium* fortress = Fortress(0x2000);
    Militia(0x2002, fortress);
    Militia(0x2003, fortress);
    // Deliberately wrong, so the 2 expected below can only come from a recount.
    fortress->SetMilitiaCount(9);
    fortress->TurnToPlaceholder();
    EXPECT_EQ(fortress->GetMilitiaCount(), 2);
    EXPECT_EQ(log.Count("being Turned to a placeholder. Prev Militia:9 New Militia:2"), 1u);

    // A dead unit joins the two live ones, and the count after rebuilding must still be 2.
    Militia(0x2004, fortress, esDead);
    fortress->SetMilitiaCount(0);
    fortress->BeginConstruction();
    EXPECT_EQ(fortress->GetMilitiaCount(), 2);
    EXPECT_EQ(fortress->GetElementState(), c_Normal);
    EXPECT_EQ(log.Count("being Rebuild. Prev Militia:0 New Militia:2"), 1u);

    // The content library's creation notice, through the city economy.
    CMilitiaUnit* fresh = Militia(0x2005, fortress);
    m_Content->OnElementCreated(fresh);
    EXPECT_EQ(fortress->GetMilitiaCount(), 3);
}

TEST_F(CBastiliumTest, TheInnerMapIsAYardWithin32CellsAndAFieldBeyond)
{
    // Without a controller the position stays out of the spatial hash.
    auto* fortress = Make<CBastilium>(0x3001, c_Normal);
    fortress->CMapLocatedElement::SetPosition(CMapLocation(nullptr, 100, 200));
    struct TCase
    {
        int32_t m_Dx, m_Dy;
        uint8_t m_Type, m_Height;
    };
    // The limit holds for each axis by itself: 31,31 is still yard although it lies about 44 cells
    // away in a straight line, and 32 on one axis is enough for field.
    const TCase cases[] = {
        {0, 0, 128, 48},
        {31, 31, 128, 48},
        {-31, -31, 128, 48},
        {32, 31, 140, 70},
        {31, 32, 140, 70},
        {-32, 0, 140, 70},
        {0, 100, 140, 70},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Dx << "," << c.m_Dy);
        // Four different bytes show what happens to each one. In the yard 0xAABBCCDD becomes
        // 0x00BB3080: type 128 and height 48 are written into the two low bytes.
        TTerrain terrain = 0xAABBCCDDu;
        EXPECT_TRUE(fortress->GetTerrainAt(CMapLocation(fortress, 100 + c.m_Dx, 200 + c.m_Dy), terrain));
        EXPECT_EQ(terrain & 0xFFu, c.m_Type);
        EXPECT_EQ((terrain >> 8) & 0xFFu, c.m_Height);
        EXPECT_EQ(terrain >> 16, 0x00BBu);  // byte 2 kept, byte 3 cleared
    }
    TTerrain terrain = 0;
    // A location on another map, here none, breaks the precondition and must stop the program.
    EXPECT_DEATH((void)fortress->GetTerrainAt(CMapLocation(nullptr, 100, 200), terrain), "Where.Map == this");
}

TEST_F(CBastiliumTest, OnlyTheControllersUnitsEnter)
{
    CBastilium* fortress = Fortress(0x4000);
    CMilitiaUnit* own = Militia(0x4002, fortress);
    auto* stranger = Make<CCityPlayer>(0x4800);
    stranger->SetSubTreeController(stranger);
    auto* foreign = Make<CMilitiaUnit>(0x4801, c_Alive, stranger);
    foreign->SetSubTreeController(stranger);
    // The two units differ in controller, and only the one that shares the bastilium's may enter.
    EXPECT_TRUE(fortress->CanUnitEnter(*own));
    EXPECT_FALSE(fortress->CanUnitEnter(*foreign));
}

TEST_F(CBastiliumTest, TheMilitiaCountTravelsInPrototypeAndAdditionalData)
{
    CBastilium* source = Fortress(0x5000);
    // 0xC3 is above 127, so reading the byte as signed anywhere on the way would change it.
    source->SetMilitiaCount(0xC3);
    auto* industry = Make<CIndustryBuilding>(0x5800);
    const std::vector<uint8_t> industryPrototype = TakeBody(industry->BuildCreatePrototypeMsg());
    const std::vector<uint8_t> prototype = TakeBody(source->BuildCreatePrototypeMsg());
    // An assertion that ends the test, because back() below needs a body that is not empty.
    ASSERT_EQ(prototype.size(), industryPrototype.size() + 1);
    EXPECT_EQ(prototype.back(), 0xC3);
    EXPECT_EQ(TakeBody(source->BuildCreateInstanceMsg()).size(), TakeBody(industry->BuildCreateInstanceMsg()).size() + 1);

    auto* target = Make<CBastilium>(0x5001, c_Normal);
    CMsg* whole = Received(emCreatePrototype, prototype);
    EXPECT_TRUE(target->InitPrototype(*whole));
    EXPECT_EQ(target->GetMilitiaCount(), 0xC3);
    // Reading a message does not release it; the test does so itself.
    CMsg_delete(whole);
    auto* copy = Make<CBastilium>(0x5002, c_Normal);
    copy->CopyInstanceFrom(*target);
    EXPECT_EQ(copy->GetMilitiaCount(), 0xC3);

    const std::vector<uint8_t> additional = TakeBody(source->BuildAdditionalDataMsg());
    ASSERT_EQ(additional.size(), 20u);
    EXPECT_EQ(additional[18], 0xC3);
    struct TCase
    {
        size_t m_Length;
        bool m_Accepted;
    };
    // The count sits at index 18, so 19 bytes are just enough and 18 cut it off. A message that is
    // too short must be refused with one logged error and leave the count at 7.
    for (const TCase& c : {TCase{20, true}, TCase{19, true}, TCase{18, false}, TCase{4, false}})
    {
        SCOPED_TRACE(c.m_Length);
        TRecordingLogger log;
        auto* received = Make<CBastilium>(static_cast<uint32_t>(0x5100 + c.m_Length), c_Normal);
        received->SetMilitiaCount(7);
        CMsg* msg = Received(emAdditionalData, std::vector<uint8_t>(additional.begin(),
                                                                    additional.begin() + static_cast<long>(c.m_Length)));
        EXPECT_EQ(received->InitAdditionalDataOfInstance(*msg), c.m_Accepted);
        EXPECT_EQ(received->GetMilitiaCount(), c.m_Accepted ? 0xC3 : 7);
        EXPECT_EQ(log.Count("Recoverable error."), c.m_Accepted ? 0u : 1u);
        CMsg_delete(msg);
    }
}

class CMilitiaUnitTest : public CBastiliumTest
{
};

struct TDeath
{
    CEngineElement* m_City = nullptr;
    CMilitiaUnit* m_Militia = nullptr;
    int m_Count = 0;
};
// The listener captures nothing, so it reports through this variable. Each case resets it, or the
// count would carry over from the one before.
TDeath s_Death;

TEST_F(CMilitiaUnitTest, ADeathReachesTheCityPlayerOnlyWithALiveTownHall)
{
    CMilitiaUnit::SetDeathListener([](CEngineElement& city, CMilitiaUnit& militia) {
        s_Death.m_City = &city;
        s_Death.m_Militia = &militia;
        ++s_Death.m_Count;
    });
    struct TCase
    {
        const char* m_Name;
        bool m_Hall;
        TElementState m_HallState;
        bool m_Told;
    };
    const TCase cases[] = {
        {"live town hall", true, c_Normal, true},
        {"dead town hall", true, esDead, false},
        {"no town hall", false, c_Normal, false},
    };
    uint32_t low = 0x60000;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        low += 0x1000;
        s_Death = TDeath();
        CBastilium* fortress = Fortress(low);
        // The hall is a child of the city player, not of the bastilium the unit belongs to.
        if (c.m_Hall)
            Make<CTownHall>(low + 2, c.m_HallState, m_City);
        CMilitiaUnit* militia = Militia(low + 3, fortress);
        militia->SetLife(10);
        militia->SetMaxLife(10);
        militia->KillSelf();
        EXPECT_EQ(s_Death.m_Count, c.m_Told ? 1 : 0);
        if (c.m_Told)
        {
            EXPECT_EQ(s_Death.m_City, m_City);
            EXPECT_EQ(s_Death.m_Militia, militia);
        }
        // States up to esDead count as dead. The unit has to die in each case, whether or not the
        // player is told.
        EXPECT_LE(static_cast<int32_t>(militia->GetElementState()), esDead);
    }
    // Replaces the recording listener with one that does nothing, so later tests do not write to
    // s_Death.
    CMilitiaUnit::SetDeathListener([](CEngineElement&, CMilitiaUnit&) {});
}

TEST_F(CMilitiaUnitTest, LayersKeepTheNonPlayerIdAndAddOneUnwrittenByte)
{
    CBastilium* fortress = Fortress(0x7000);
    CMilitiaUnit* source = Militia(0x7002, fortress);
    const TUniqueID previous(0x0BADF00Du, 3);
    source->SetPreviousOwnerID(previous);
    auto* npc = Make<CNPCUnit>(0x7800);
    const std::vector<uint8_t> body = TakeBody(source->BuildCreateInstanceMsg());
    // The plain CNPCUnit is the measure: a militia unit's instance and prototype are each one byte
    // longer.
    ASSERT_EQ(body.size(), TakeBody(npc->BuildCreateInstanceMsg()).size() + 1);
    EXPECT_EQ(TakeBody(source->BuildUpdateInstanceMsg()).size(), 49u);
    EXPECT_EQ(TakeBody(source->BuildAdditionalDataMsg()).size(), 19u);
    EXPECT_EQ(TakeBody(source->BuildCreatePrototypeMsg()).size(), TakeBody(npc->BuildCreatePrototypeMsg()).size() + 1);

    CMilitiaUnit* target = Militia(0x7003, fortress);
    CMsg* msg = Received(emCreateInstance, body);
    EXPECT_TRUE(target->InitInstance(*msg));
    CMsg_delete(msg);
    // The owner id has to survive both ways a unit is filled: read from a message, and copied from
    // another instance.
    EXPECT_EQ(target->GetPreviousOwnerID(), previous);
    CMilitiaUnit* copy = Militia(0x7004, fortress);
    copy->CopyInstanceFrom(*target);
    EXPECT_EQ(copy->GetPreviousOwnerID(), previous);
    EXPECT_TRUE(source->ReadConstantsFromFile("no such file"));
}

TEST_F(CMilitiaUnitTest, AMilitiaOnADeadBastiliumIsLoggedAndKeepsTicking)
{
    TRecordingLogger log;
    // A static setting for all CNPCUnit objects, set to 1 at the end of the test.
    CNPCUnit::SetShoutingFrequency(1000000);
    auto* fortress = Make<CBastilium>(0x8001, c_Normal);
    auto* militia = Make<CMilitiaUnit>(0x8002, c_Alive, fortress);
    // The bastilium is the map the unit stands on, which ties the unit's tick to the bastilium's
    // state.
    militia->CMapLocatedElement::SetPosition(CMapLocation(fortress, 3, 3));
    // The first tick, on a live bastilium, must log nothing, so the single entry after the second
    // tick comes from its death.
    militia->UpdateTickState();
    EXPECT_EQ(log.Count("which is dead"), 0u);
    fortress->SetElementState(esDead);
    militia->UpdateTickState();
    EXPECT_EQ(log.Count("which is dead"), 1u);
    // The unit itself stays alive: its state remains above esDead.
    EXPECT_GT(static_cast<int32_t>(militia->GetElementState()), esDead);
    CNPCUnit::SetShoutingFrequency(1);
}
}  // namespace
