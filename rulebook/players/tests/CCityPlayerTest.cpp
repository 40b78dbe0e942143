/*
 * Checks how a city player names itself, finds its town hall, picks a random target, passes on
 * notices, moves its patron's city count and enters its county. Notices are observed by replacing
 * the callbacks in the global town hall services with recorders that append to a shared list. The
 * real callbacks are therefore saved before each test and put back after it. The helpers build the
 * tree from the top: a city, a hall below it, and then buildings below the hall.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/city/CResidentialBuilding.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/city/TownHallServices.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/players/CCityPlayer.h"
#include "rulebook/players/CCountyPlayer.h"
#include "rulebook/players/tests/TPlayerMessages.h"
#include "rulebook/world/CRegionalSystem.h"
#include "rulebook/skills/tests/TSkillWorldFixture.h"
#include "wirebus/CMsg.h"

// A city player with its town hall and buildings as children, on the world map beside one
// of the client's units so the town hall's square is active.
namespace
{
// One recorded callback. The kind is 0 for a militia death, 1 for a destroyed industry building
// and 2 for a destroyed residential one; the pointers are kept for comparison and own nothing.
struct TNotice
{
    int m_Kind;
    CBaseElement* m_Hall;
    CBaseElement* m_Subject;
};
// The recorders capture nothing, so the list has to live outside the fixture. It outlasts a single
// test and is cleared in SetUp.
std::vector<TNotice> s_Notices;
}  // namespace

class CCityPlayerTest : public TSkillWorldFixture
{
protected:
    void SetUp() override
    {
        TSkillWorldFixture::SetUp();
        StartWorld();
        // The registry owns its prototypes; subtype 0 names the sample's string file.
        auto* prototype = CreateElementInChunk<CCityPlayer>(*m_Core.GetElementsAllocator(),
                                                            TUniqueID::FromParts(0x7000, 0), false);
        ASSERT_NE(prototype, nullptr);
        m_Core.GetEngineElementTypeMngr()->RegisterPrototype(CCityPlayer::c_ElementType, 0, prototype, "City");
        // A copy of the whole table, taken before the first callback is replaced, so that TearDown
        // can restore all of it at once.
        m_KeptServices = TownHallServices();
        s_Notices.clear();
        TTownHallServices& services = TownHallServices();
        services.m_NotifyAboutMilitiaDeath = [](CBaseElement& h, CBaseElement& s) { s_Notices.push_back({0, &h, &s}); };
        services.m_NotifyAboutIndustryDestruct = [](CBaseElement& h, CBaseElement& s) {
            s_Notices.push_back({1, &h, &s});
        };
        services.m_NotifyAboutResidentialDestruct = [](CBaseElement& h, CBaseElement& s) {
            s_Notices.push_back({2, &h, &s});
        };
    }
    void TearDown() override
    {
        // Put back before the base fixture shuts down, so nothing that happens during the shutdown
        // reaches the recorders.
        TownHallServices() = m_KeptServices;
        TSkillWorldFixture::TearDown();
    }
    // Makes an element, hangs it below the parent and then sets its state. The default 32 is the
    // state of a live element; the tests pass 15 for a dead one.
    template <class T>
    T* Child(uint32_t low, CBTreeElement& parent, int32_t state = 32)
    {
        T* element = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(low, 0), false);
        parent.InsertChild(*element);
        element->SetElementState(static_cast<TElementState>(state));
        return element;
    }
    // The name is set and marked as not a default one, so the short name is built from "Ash". The
    // low id matters as well, because the decoration is chosen from it.
    CCityPlayer* City(uint32_t low = 0x46000)
    {
        auto* city = Make<CCityPlayer>(low);
        city->SetElementName(u"Ash");
        city->SetDefaultName(false);
        return city;
    }
    // The hall's id is the city's plus 0x10, so a city can get one hall from this helper. Without
    // placing, the hall is in the tree but has no position.
    CTownHall* Hall(CCityPlayer& city, bool placed)
    {
        auto* hall = Child<CTownHall>(city.GetUniqueID().GetLowPart() + 0x10, city);
        if (placed)
            Place(*hall);
        return hall;
    }
    // On the map beside one of the client's units, so its square is active.
    void Place(CTownHall& hall)
    {
        // The unit stands one cell from the hall at (40, 40). Its id is fixed, so Place is meant
        // to be called once in a test.
        Mine(0x2010, 41, 40);
        hall.SetOwner(m_Avatar);
        hall.ChangeControllerOfSubTree(*m_Avatar, false, false);
        hall.SetLife(10);
        hall.SetPosition(CMapLocation(m_World, 40, 40));
        m_Placed.push_back(&hall);
    }
    TTownHallServices m_KeptServices;
};

TEST_F(CCityPlayerTest, TheShortNameTakesTheDecorationThePlayerNumberPicks)
{
    // The player number is the low id shifted right by 13 bits, and its remainder by the number of
    // decorations picks one. 0x46000 gives 35, and 35 modulo 3 is 2, hence "Port Ashton"; 0x2000
    // gives 1 and 0x6000 gives 3, which wraps to 0, the plain name.
    struct TCase
    {
        uint32_t m_Low;
        const char16_t* m_Name;
    };
    // Player numbers 0x23, 0x1 and 0x3: decorations 2, 1 and 0 of three.
    for (const TCase& c : {TCase{0x46000, u"Port Ashton"}, TCase{0x2000, u"Ash Keep"}, TCase{0x6000, u"Ash"}})
    {
        CCityPlayer* city = City(c.m_Low);
        EXPECT_EQ(city->GetShortName(), c.m_Name) << std::hex << c.m_Low;
    }
}

TEST_F(CCityPlayerTest, AWrongDecorationCountStops)
{
    WriteDataFile("Content/Players/CityPlayers/BrokenNames.dat", "[City Name]\nnum=-2\n");
    TPrototypeEntry* entry = m_Core.GetEngineElementTypeMngr()->GetPrototypeEntry(CCityPlayer::c_ElementType, 0);
    ASSERT_NE(entry, nullptr);
    // Points the entry registered in SetUp at the broken file before a city asks for its short
    // name.
    entry->m_StringFile = "../DataFiles/Content/Players/CityPlayers/BrokenNames.dat";
    // The statement runs in a child process, so the stop does not end the test program. The text
    // has to match the failed condition.
    EXPECT_DEATH((void)City()->GetShortName(), "num >= 0");
}

TEST_F(CCityPlayerTest, WithoutTownHallThereIsNoTargetAndNoNotice)
{
    CCityPlayer* city = City();
    auto* building = Child<CIndustryBuilding>(0x46100, *city);
    // A town hall that is dead does not count.
    Child<CTownHall>(0x46101, *city, 15);
    // The city does have a building, but the random pick goes through the town hall, so without a
    // live one both calls return null.
    EXPECT_EQ(city->GetTownHall(), nullptr);
    EXPECT_EQ(city->GetRandomBuilding(), nullptr);
    city->NotifyAboutMilitiaDeath(*building);
    city->NotifyAboutIndustryBuildiningDestruct(*building);
    city->NotifyAboutResidentialBuildiningDestruct(*building);
    EXPECT_TRUE(s_Notices.empty());
}

TEST_F(CCityPlayerTest, TheRandomBuildingIsAVulnerableLiveBuildingOrTheHall)
{
    CCityPlayer* city = City();
    CTownHall* hall = Hall(*city, false);
    EXPECT_EQ(city->GetRandomBuilding(), hall);

    // Vulnerable on purpose, so that its state is the one thing that rules it out. The next
    // building is the reverse case: alive, but with vulnerability 0.
    auto* dead = Child<CIndustryBuilding>(0x46200, *hall, 15);
    dead->SetVulnerability(1);
    auto* shielded = Child<CResidentialBuilding>(0x46201, *hall);
    shielded->SetVulnerability(0);
    // Only a building nothing can hurt: two picks of it, so the hall.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(city->GetRandomBuilding(), hall);

    auto* open = Child<CIndustryBuilding>(0x46202, *hall);
    open->SetVulnerability(1);
    // There are now two live buildings and two picks, so the open one is found three times out of
    // four: about 150 of 200 rounds, with about 50 falling back to the hall. The limits of 100 and
    // 10 lie far enough below that chance does not fail the test.
    int picked = 0, fellBack = 0;
    for (int i = 0; i < 200; ++i)
    {
        CBaseElement* target = city->GetRandomBuilding();
        ASSERT_TRUE(target == open || target == hall);
        (target == open ? picked : fellBack)++;
    }
    // Both picks land on the shielded building a quarter of the time.
    EXPECT_GT(picked, 100);
    EXPECT_GT(fellBack, 10);
}

TEST_F(CCityPlayerTest, NoticesReachAPlacedTownHall)
{
    CCityPlayer* city = City();
    CTownHall* hall = Hall(*city, false);
    auto* building = Child<CIndustryBuilding>(0x46300, *hall);
    auto* home = Child<CResidentialBuilding>(0x46301, *hall);
    // Its location not known yet: skipped.
    city->NotifyAboutIndustryBuildiningDestruct(*building);
    EXPECT_TRUE(s_Notices.empty());

    Place(*hall);
    // Asserted first, because in an inactive square the notices below would be skipped and their
    // absence would point to the wrong cause.
    ASSERT_TRUE(hall->IsInActiveSquare());
    city->NotifyAboutMilitiaDeath(*building);
    city->NotifyAboutIndustryBuildiningDestruct(*building);
    city->NotifyAboutResidentialBuildiningDestruct(*home);
    // Has to be an ASSERT, since the loop below indexes three entries. The calls were made in the
    // order of the kinds, so the index is also the expected kind.
    ASSERT_EQ(s_Notices.size(), 3u);
    for (int kind = 0; kind < 3; ++kind)
    {
        EXPECT_EQ(s_Notices[kind].m_Kind, kind);
        EXPECT_EQ(s_Notices[kind].m_Hall, hall);
        EXPECT_EQ(s_Notices[kind].m_Subject, kind == 2 ? static_cast<CBaseElement*>(home) : building);
    }

    // The buildings of the city tell the town hall as they die; another player's do not.
    s_Notices.clear();
    // Hangs below the same hall as the others but is controlled by the monster player, so the
    // controller, not the place in the tree, decides whether the hall is told.
    auto* foreign = Child<CIndustryBuilding>(0x46302, *hall);
    foreign->ChangeController(*m_Monsters, false, false);
    for (CCityBuilding* dying : {static_cast<CCityBuilding*>(building), static_cast<CCityBuilding*>(home),
                                 static_cast<CCityBuilding*>(foreign)})
    {
        // The city's own two buildings need the city as their controller before they die, or their
        // deaths would raise no notice either.
        if (dying != foreign)
            dying->ChangeController(*city, false, false);
        dying->Lock();
        dying->KillSelf();
        dying->Unlock();
    }
    // Three buildings died and two notices came, in the order of the deaths; the foreign building
    // added none.
    ASSERT_EQ(s_Notices.size(), 2u);
    EXPECT_EQ(s_Notices[0].m_Kind, 1);
    EXPECT_EQ(s_Notices[0].m_Subject, building);
    EXPECT_EQ(s_Notices[1].m_Kind, 2);
    EXPECT_EQ(s_Notices[1].m_Subject, home);
}

TEST_F(CCityPlayerTest, APatronChangeMovesTheCityCount)
{
    CCityPlayer* city = City();
    const TUniqueID unknown(0x9000, 0);
    struct TStep
    {
        TUniqueID m_Patron;
        int16_t m_Avatar, m_Monsters;
    };
    // The steps build on each other: each change takes one from the old patron and gives one to
    // the new. Moving from the monsters to the unknown id brings the monsters back to 0 while
    // nobody gains, and the id is stored all the same.
    const TStep steps[] = {
        {m_Avatar->GetUniqueID(), 1, 0},
        {m_Monsters->GetUniqueID(), 0, 1},
        {unknown, 0, 0},
        {m_Avatar->GetUniqueID(), 1, 0},
        {NullElementID, 0, 0},
    };
    for (const TStep& s : steps)
    {
        city->SetPatronId(s.m_Patron);
        EXPECT_EQ(city->GetPatronID(), s.m_Patron);
        EXPECT_EQ(m_Avatar->GetPatronCityCount(), s.m_Avatar) << s.m_Patron.Get64();
        EXPECT_EQ(m_Monsters->GetPatronCityCount(), s.m_Monsters) << s.m_Patron.Get64();
    }
    // A patron whose count the server never raised stays at 0.
    city->SetPatronId(m_Monsters->GetUniqueID());
    // Clears the count while the city still names this patron, so the next change would take it to
    // -1. It stays at 0 and one error is logged.
    m_Monsters->SetPatronCityCount(0);
    TRecordingLogger log;
    city->SetPatronId(NullElementID);
    EXPECT_EQ(m_Monsters->GetPatronCityCount(), 0);
    EXPECT_EQ(log.Count("Recoverable error."), 1u);
}

TEST_F(CCityPlayerTest, EachMessageCarriesOneMoreByteThanTheNPCPlayers)
{
    CCityPlayer* city = City();
    // Named exactly like the city, so that the name takes the same space in both messages and the
    // difference is the class's own byte.
    auto* npc = Make<CNPCPlayer>(0x48000);
    npc->SetElementName(u"Ash");
    npc->SetDefaultName(false);
    using TBuild = CMsg* (CPlayerElement::*)();
    // The pointers name the functions of CPlayerElement, but the call is dispatched by the
    // object's class, so one loop compares the builders of both classes.
    for (TBuild build : {static_cast<TBuild>(&CPlayerElement::BuildCreatePrototypeMsg),
                         static_cast<TBuild>(&CPlayerElement::BuildAdditionalDataMsg),
                         static_cast<TBuild>(&CPlayerElement::BuildCreateInstanceMsg),
                         static_cast<TBuild>(&CPlayerElement::BuildUpdateInstanceMsg)})
    {
        CMsg* mine = (city->*build)();
        CMsg* base = (npc->*build)();
        ASSERT_NE(mine, nullptr);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(mine->GetDataLen(), base->GetDataLen() + 1);
        CMsg_delete(mine);
        CMsg_delete(base);
    }
}

TEST_F(CCityPlayerTest, CreateInstanceListsTheCityInItsCounty)
{
    auto* county = Make<CCountyPlayer>(0x6000);
    county->SetPlayerLocation(CMapLocation(m_World, 600, 100));
    CRegionalSystem& regions = *m_Content->GetRegionalSystem();
    // The county has to be registered before the city's message is read, so that the city finds
    // it. With 512 cells to a side, x = 600 and x = 700 both fall into block 1.
    ASSERT_NE(regions.RegisterCounty(*county, county->GetPlayerLocation()), nullptr);
    CCityPlayer* source = City(0x48000);
    source->SetPlayerLocation(CMapLocation(m_World, 700, 100));
    CCityPlayer* city = Make<CCityPlayer>(0x46000);
    CMsg* msg = InstanceMsgFor(*source, city->GetUniqueID());
    ASSERT_NE(msg, nullptr);
    ASSERT_TRUE(city->InitInstance(*msg));
    CMsg_delete(msg);
    std::vector<CEngineElement*> cities;
    regions.GetCountyCities(county->GetUniqueID(), cities);
    // The source city has the same location but was never set up from a message, so it is not in
    // the list.
    EXPECT_EQ(cities, std::vector<CEngineElement*>{city});
    // The name comes from the message, the decoration from the receiver's own id. The source's
    // player number is 36, which would pick decoration 0 and give plain "Ash".
    EXPECT_EQ(city->GetShortName(), u"Port Ashton");
}
