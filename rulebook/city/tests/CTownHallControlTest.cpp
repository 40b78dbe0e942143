/*
 * Checks who may control a city and how its patron changes, from both ends of the message traffic.
 * Incoming messages are built by hand and given to the hall through ToHall, after which the tests
 * read the hall, the city player, the avatars' city counts, the log and the posts to the
 * interface. Outgoing commands are called on the hall and read back from the loopback transport.
 * Control depends on the patron, the relation to the city and the shared-control flag. The limits
 * for taking a city are statics, which SetUp saves and TearDown restores.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/players/CAdminPlayerElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "rulebook/city/CControlPoint.h"
#include "rulebook/city/CMonument.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/city/TownHallServices.h"
#include "rulebook/players/CCityPlayer.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"
#include "wirebus/CMsg.h"

// A city (its player, town hall and control points) beside the fighting world: the client's
// avatar, an ally at relation 16, a rival and the monsters; what the client sends reaches
// the loopback transport.
class CTownHallControlTest : public TFightingWorldFixture
{
protected:
    // The relation at which shared control opens to a player: the table in ControlLevelByPlayer
    // refuses a friend at 8.
    static constexpr int32_t c_Allied = 16;

    void SetUp() override
    {
        TFightingWorldFixture::SetUp();
        Begin();
        m_MMI.SetState(1);
        m_City = Player<CCityPlayer>(0x5000, u"Rivertown");
        m_Ally = Player<CAvatarPlayer>(0x2100, u"Bea");
        m_Rival = Player<CAvatarPlayer>(0x2200, u"Cato");
        m_Avatar->SetElementName(u"Aldo");
        m_Hall = Make<CTownHall>(0x5100);
        // The hall is placed under the city player and also controlled by it. The controller is
        // the link that patron changes follow: once the hall is handed to the monsters, the
        // avatars' city counts no longer move.
        m_Hall->ChangeParent(*m_City, false);
        m_Hall->SetOwner(m_City);
        m_Hall->ChangeControllerOfSubTree(*m_City, false, false);
        m_Hall->SetCityLevel(2);
        ASSERT_NE(m_Hall->GetCityData(), nullptr);
        // The ally shares with the client and with the city; the rival is an enemy.
        Relate(*m_Ally, *m_City, c_Allied);
        Relate(*m_Avatar, *m_City, 8);
        Relate(*m_Avatar, *m_Ally, c_Allied);
        Relate(*m_Avatar, *m_Rival, 160);
        Relate(*m_Rival, *m_City, 200);
        Relate(*m_Rival, *m_Ally, 160);
        // These limits are static and would carry over into other tests, so their values are kept
        // here before a test changes them.
        m_KeptMin = CTownHall::s_MinControlPoints;
        m_KeptAllied = CTownHall::s_MinAlliedControlPoints;
        m_KeptSlots = CAvatarPlayer::s_UnitSlotsOfCity;
    }
    void TearDown() override
    {
        CTownHall::s_MinControlPoints = m_KeptMin;
        CTownHall::s_MinAlliedControlPoints = m_KeptAllied;
        CAvatarPlayer::s_UnitSlotsOfCity = m_KeptSlots;
        TFightingWorldFixture::TearDown();
    }
    template <class T>
    T* Player(uint32_t low, const char16_t* name)
    {
        T* player = Make<T>(low);
        player->SetOwner(player);
        player->ChangeControllerOfSubTree(*player, false, false);
        player->SetElementName(name);
        return player;
    }
    void Relate(CPlayerElement& a, CPlayerElement& b, int32_t value)
    {
        // Both directions are written under one hold of the lock, because each player keeps its
        // own relation to the other.
        CDiplomacy& diplomacy = *m_Core.GetDiplomacy();
        diplomacy.GetLock().Enter();
        diplomacy.SetRelation(a, b.GetUniqueID(), value, 0);
        diplomacy.SetRelation(b, a.GetUniqueID(), value, 0);
        diplomacy.GetLock().Leave();
    }
    // Makes a point under the hall that belongs to the holder and is controlled by it. The type
    // parameter lets a monument stand in for a plain control point, as both count when seized.
    template <class T = CControlPoint>
    T* Point(uint32_t low, CPlayerElement& holder)
    {
        T* point = Make<T>(low);
        point->ChangeParent(*m_Hall, false);
        point->SetOwner(&holder);
        point->ChangeController(holder, false, false);
        return point;
    }
    // Delivers one message to the hall and returns whether the hall handled it. The header id
    // names the sender, which matters for 293 and 295. The hall is locked during handling, and the
    // message is still owned here afterwards, so it is deleted here.
    bool ToHall(uint16_t id, const std::vector<uint8_t>& body, const TUniqueID& header = NullElementID)
    {
        CMsg* msg = m_Msgs.WithBody(id, body, 0, header);
        m_Hall->Lock();
        const bool handled = m_Hall->HandleMessage(msg);
        m_Hall->Unlock();
        CMsg_delete(msg);
        return handled;
    }
    static std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    static std::vector<uint8_t> U32(uint32_t v)
    {
        // Lowest byte first, whatever the host's byte order: 500 is 0x1F4 and becomes F4 01 00 00.
        return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                static_cast<uint8_t>(v >> 24)};
    }
    // The body of message 294: hall id, patron id, starting account and upgrade mask, in that
    // order. The signed account travels as its unsigned bit pattern.
    std::vector<uint8_t> PatronBody(const TUniqueID& patron, int32_t account, uint32_t mask = 0) const
    {
        return Cat(Cat(Cat(Id(m_Hall->GetUniqueID()), Id(patron)), U32(static_cast<uint32_t>(account))), U32(mask));
    }
    std::vector<std::u16string> Shouts() const
    {
        std::vector<std::u16string> shouts;
        // Posts of other kinds share this list, so both the code and the payload are checked
        // before the text is read. The order is kept, which makes the last entry the newest
        // announcement.
        for (const CRecordingMMIHandler::TPost& post : m_MMI.GetPosts())
            if (post.m_Code == mmcTextBubble && post.m_Payload)
                shouts.push_back(post.m_Payload->m_Text);
        return shouts;
    }
    TCityDataRecord& R() { return m_Hall->Data(); }
    // A city the patron may raise a level: stock, account and population all enough.
    void ReadyToRaise()
    {
        // The upgrade costs draw on different cells, so all of them are filled rather than only
        // those needed for the next level.
        for (int16_t& cell : R().m_ResourceStock)
            cell = 1000;
        R().m_PatronAccount = m_Hall->GetMaxPatronAccount();
        R().m_TotalPopulation = static_cast<uint16_t>(CTownHall::s_MaxPopulationLevel);
    }

    CCityPlayer* m_City = nullptr;
    CAvatarPlayer* m_Ally = nullptr;
    CAvatarPlayer* m_Rival = nullptr;
    CTownHall* m_Hall = nullptr;
    int32_t m_KeptMin = 0, m_KeptAllied = 0, m_KeptSlots = 0;
};

TEST_F(CTownHallControlTest, ControlLevelByPlayer)
{
    auto* admin = Make<CAdminPlayerElement>(0x6600);
    // The rival is an enemy of the city at relation 200 and still gets full control as patron,
    // with or without sharing. Patronship therefore comes before the relation.
    m_Hall->SetPatronId(m_Rival->GetUniqueID());
    struct TCase
    {
        const char* m_Who;
        const CPlayerElement* m_Player;
        bool m_Shared;
        CTownHall::TControlLevel m_Level;
    };
    const TCase cases[] = {
        {"nobody", nullptr, true, CTownHall::clNone},
        {"a server manager", admin, false, CTownHall::clFull},
        {"the patron", m_Rival, false, CTownHall::clFull},
        {"the patron, shared", m_Rival, true, CTownHall::clFull},
        {"an ally at 16, shared", m_Ally, true, CTownHall::clShared},
        {"an ally at 16, not shared", m_Ally, false, CTownHall::clNone},
        {"a friend at 8, shared", m_Avatar, true, CTownHall::clNone},
        {"the monsters, shared", m_Monsters, true, CTownHall::clNone},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Who);
        // The flag is written for each row because the ally's two rows differ in nothing else:
        // shared control at 16 with it, none without it.
        R().m_SharedControl = c.m_Shared ? 1 : 0;
        EXPECT_EQ(m_Hall->GetControlLevelForPlayer(c.m_Player), c.m_Level);
    }
}

TEST_F(CTownHallControlTest, SeizedPointsCountedByRelation)
{
    Point(0x5201, *m_Avatar);
    Point<CMonument>(0x5202, *m_Avatar);
    Point(0x5203, *m_Ally);
    Point(0x5204, *m_Rival);
    Point(0x5205, *m_Monsters);  // not an avatar: never counts
    // The avatar's own count is the plain point plus the monument. Asking for allied points as
    // well adds the ally's one and gives 3, while the rival's and the monsters' points stay out.
    EXPECT_EQ(m_Hall->GetNumberOfSiezedControlPoints(m_Avatar, false), 2);
    EXPECT_EQ(m_Hall->GetNumberOfSiezedControlPoints(m_Avatar, true), 3);
    EXPECT_EQ(m_Hall->GetNumberOfSiezedControlPoints(m_Ally, false), 1);
    EXPECT_EQ(m_Hall->GetNumberOfSiezedControlPoints(m_Rival, true), 1);
    EXPECT_EQ(m_Hall->GetNumberOfSiezedControlPoints(nullptr, true), 0);

    // Without a demand for unit slots, only the two point limits decide the table below.
    CAvatarPlayer::s_UnitSlotsOfCity = 0;
    struct TCase
    {
        int32_t m_Own, m_Allied;
        bool m_CanTake;
    };
    // The avatar holds 2 points itself and 3 with its ally. Limits of 2 and 3 are just met, 3 own
    // points are one too many, and so are 4 allied ones; both limits have to hold.
    const TCase cases[] = {{2, 3, true}, {3, 3, false}, {2, 4, false}, {1, 1, true}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Own << "/" << c.m_Allied);
        CTownHall::s_MinControlPoints = c.m_Own;
        CTownHall::s_MinAlliedControlPoints = c.m_Allied;
        EXPECT_EQ(m_Hall->CanTakePatronship(m_Avatar), c.m_CanTake);
    }
    // An avatar without the unit slots for a city may not, whatever it holds.
    CAvatarPlayer::s_UnitSlotsOfCity = 10000;
    EXPECT_FALSE(m_Hall->CanTakePatronship(m_Avatar));
    EXPECT_FALSE(m_Hall->CanTakePatronship(nullptr));
}

TEST_F(CTownHallControlTest, ClearedPointsGoBackToTheCity)
{
    CControlPoint* mine = Point(0x5201, *m_Avatar);
    CMonument* monument = Point<CMonument>(0x5202, *m_Avatar);
    CControlPoint* allied = Point(0x5203, *m_Ally);
    // Only points controlled by the given player change hands. They remember that player as their
    // previous controller, and the ally's point keeps its holder.
    m_Hall->ClearControlPoints(m_Avatar->GetUniqueID());
    EXPECT_EQ(mine->GetController(), m_City);
    EXPECT_EQ(monument->GetController(), m_City);
    EXPECT_EQ(mine->GetPreviousControllerID(), m_Avatar->GetUniqueID());
    EXPECT_EQ(allied->GetController(), m_Ally);
}

TEST_F(CTownHallControlTest, ThePatronChangeMovesBothAvatarsCounts)
{
    // One message sets the hall's patron, the city player's patron, the new patron's city count,
    // the account and the upgrade mask, so all of them are read back.
    EXPECT_TRUE(ToHall(294, PatronBody(m_Avatar->GetUniqueID(), 500, 0x9)));
    EXPECT_EQ(m_Hall->GetPatronId(), m_Avatar->GetUniqueID());
    EXPECT_EQ(m_City->GetPatronID(), m_Avatar->GetUniqueID());
    EXPECT_EQ(m_Hall->GetPatron(), m_Avatar);
    EXPECT_EQ(m_Avatar->GetPatronCityCount(), 1);
    EXPECT_EQ(R().m_PatronAccount, 500);
    EXPECT_EQ(R().m_UpgradeMask, 0x9u);
    EXPECT_EQ(Shouts(), std::vector<std::u16string>{u"Rivertown has a new patron: Aldo"});
    EXPECT_EQ(m_Log->Count("new Patron set to player 2000 with starting account 500"), 1u);

    // The city passes straight from one avatar to the other with no 245 in between, so this
    // message has to lower the old patron's count as well as raise the new one's.
    EXPECT_TRUE(ToHall(294, PatronBody(m_Ally->GetUniqueID(), 70)));
    EXPECT_EQ(m_Avatar->GetPatronCityCount(), 0);
    EXPECT_EQ(m_Ally->GetPatronCityCount(), 1);
    EXPECT_EQ(m_City->GetPatronID(), m_Ally->GetUniqueID());
    EXPECT_EQ(Shouts().back(), u"Rivertown has a new patron: Bea");

    // 245 and ClearPatron end the patronship and the count with it.
    EXPECT_TRUE(ToHall(245, Id(m_Hall->GetUniqueID())));
    EXPECT_EQ(m_Ally->GetPatronCityCount(), 0);
    EXPECT_EQ(m_City->GetPatronID(), NullElementID);
    EXPECT_EQ(m_Hall->GetPatronId(), NullElementID);
    EXPECT_TRUE(ToHall(294, PatronBody(m_Rival->GetUniqueID(), 1)));
    m_Hall->ClearPatron(true);
    EXPECT_EQ(m_Rival->GetPatronCityCount(), 0);
    EXPECT_EQ(m_City->GetPatronID(), NullElementID);
    // None of these changes may log a recoverable error: each began from a consistent patron and
    // an account that was not negative.
    EXPECT_EQ(m_Log->Count("Recoverable error."), 0u);
}

TEST_F(CTownHallControlTest, AnUnknownPatronBecomesAnUnannouncedDummy)
{
    // Starting with a real patron lets the next message show that the avatar's count drops even
    // when its successor is unknown.
    ASSERT_TRUE(ToHall(294, PatronBody(m_Avatar->GetUniqueID(), 10)));
    const size_t shouts = Shouts().size();
    const TUniqueID stranger = TUniqueID::FromParts(0x9900, 0);
    EXPECT_TRUE(ToHall(294, PatronBody(stranger, 40)));
    // Handling the message created an element under the unknown id. It is a player that can carry
    // a city count but is no avatar, which explains why GetPatron gives null although the patron
    // id is set.
    auto* dummy = dynamic_cast<CPlayerElement*>(m_Core.GetIDToPointerConverter()->FindElement(stranger));
    ASSERT_NE(dummy, nullptr);
    EXPECT_FALSE(dummy->IsElementOfType(CAvatarPlayer::c_ElementType));
    EXPECT_EQ(dummy->GetPatronCityCount(), 1);
    EXPECT_EQ(m_Avatar->GetPatronCityCount(), 0);
    EXPECT_EQ(m_City->GetPatronID(), stranger);
    EXPECT_EQ(m_Hall->GetPatron(), nullptr);
    EXPECT_EQ(Shouts().size(), shouts);
    EXPECT_EQ(R().m_PatronAccount, 40);
    // The dummy gives the city up again without a miscount.
    EXPECT_TRUE(ToHall(245, Id(m_Hall->GetUniqueID())));
    EXPECT_EQ(dummy->GetPatronCityCount(), 0);
    EXPECT_EQ(m_Log->Count("Recoverable error."), 0u);
}

TEST_F(CTownHallControlTest, AStrangePatronOrAccountIsLoggedAndApplied)
{
    // The server's earlier account messages can leave it negative: the change still holds.
    R().m_PatronAccount = -5;
    EXPECT_TRUE(ToHall(294, PatronBody(m_Avatar->GetUniqueID(), 20)));
    // The logged error is about the old account of -5, not the new patron; the change goes on and
    // the account becomes 20.
    EXPECT_EQ(m_Log->Count("Recoverable error."), 1u);
    EXPECT_EQ(R().m_PatronAccount, 20);
    EXPECT_EQ(m_Avatar->GetPatronCityCount(), 1);
    // A known player that is no avatar takes the city but is not announced.
    const size_t shouts = Shouts().size();
    EXPECT_TRUE(ToHall(294, PatronBody(m_Monsters->GetUniqueID(), 30)));
    // This second error comes from the new patron being no avatar. Its count still rises and the
    // avatar's still falls.
    EXPECT_EQ(m_Log->Count("Recoverable error."), 2u);
    EXPECT_EQ(m_Monsters->GetPatronCityCount(), 1);
    EXPECT_EQ(m_Avatar->GetPatronCityCount(), 0);
    EXPECT_EQ(m_Hall->GetPatron(), nullptr);
    EXPECT_EQ(Shouts().size(), shouts);
    // Without a city player there is no link to move.
    m_Hall->ChangeControllerOfSubTree(*m_Monsters, false, false);
    EXPECT_TRUE(ToHall(294, PatronBody(m_Avatar->GetUniqueID(), 1)));
    // The hall takes the new patron id by itself. The counts go through the city player, so the
    // avatar stays at 0 and the monsters keep their 1.
    EXPECT_EQ(m_Hall->GetPatronId(), m_Avatar->GetUniqueID());
    EXPECT_EQ(m_Avatar->GetPatronCityCount(), 0);
    EXPECT_EQ(m_Monsters->GetPatronCityCount(), 1);
}

TEST_F(CTownHallControlTest, SendersGateAndBodies)
{
    const std::vector<uint8_t> hall = Id(m_Hall->GetUniqueID());
    const unsigned char devel[7] = {10, 20, 30, 10, 10, 10, 10};
    const unsigned char races[7] = {40, 10, 10, 10, 10, 10, 10};
    // Builds the expected body of a 295: hall id, four bytes of subtype and seven bytes of data,
    // padded with zeros. Subtypes that need fewer values still have the full length.
    auto management = [&](int32_t subtype, std::vector<uint8_t> data) {
        data.resize(7, 0);
        return Cat(Cat(hall, U32(static_cast<uint32_t>(subtype))), data);
    };
    ReadyToRaise();
    // Raising and upgrading have conditions of their own. They must be met here, or a missing
    // message could not be put down to the sender's control level.
    ASSERT_TRUE(m_Hall->CanRaiseLevel());
    ASSERT_NE(m_Hall->CanUpgrade(utUpgrade2), 0);
    // Tries all six commands for one actor and returns the bodies that left, in the order of the
    // calls. Earlier traffic is cleared first. The header must carry the id of the actor's
    // controller, not of the actor itself.
    auto all = [&](const CBaseElement* actor) {
        m_Loopback->ClearCaptured();
        m_Hall->SendUpdateDevelopmentDistMsg(actor, devel);
        m_Hall->SendUpdateRaceDistMsg(actor, races);
        m_Hall->SendRaiseLevelMsg(actor);
        m_Hall->SendWithdrawlMsg(actor);
        m_Hall->SendUpgradeCityMsg(actor, utUpgrade2);
        m_Hall->SendShareControlMsg(actor, true);
        std::vector<std::vector<uint8_t>> bodies;
        for (const TCapturedMsg& msg : SentOfType(295))
        {
            EXPECT_EQ(ElementOf(msg), actor->GetController()->GetUniqueID().Get64());
            bodies.push_back(BodyOf(msg));
        }
        return bodies;
    };
    // Listed in the order the lambda sends them, since the vectors are compared element by
    // element. Sharing comes last so that it can be dropped for a player with shared control.
    const std::vector<std::vector<uint8_t>> full = {
        management(0, {10, 20, 30, 10, 10, 10, 10}), management(1, {40, 10, 10, 10, 10, 10, 10}),
        management(2, {}), management(3, {}), management(4, {2, 0, 0, 0}), management(5, {1})};

    // Without a patronship nothing leaves.
    EXPECT_TRUE(all(m_A).empty());
    // The patron sends each command as it stands.
    m_Hall->SetPatronId(m_Avatar->GetUniqueID());
    EXPECT_EQ(all(m_A), full);
    EXPECT_EQ(m_Log->Count("Sending Shared Control Message Shared"), 1u);
    // Shared control: every command but sharing itself.
    CFightingElement* allied = Fighter(0x2101, *m_Ally, 44, 40);
    // With the rival as patron, the allied fighter has no claim but its player's relation of 16 to
    // the city, and that counts only while the flag is set.
    m_Hall->SetPatronId(m_Rival->GetUniqueID());
    R().m_SharedControl = 1;
    EXPECT_EQ(all(allied), std::vector<std::vector<uint8_t>>(full.begin(), full.end() - 1));
    R().m_SharedControl = 0;
    EXPECT_TRUE(all(allied).empty());

    // The command gates of their own: a city that may not rise, an upgrade not affordable
    // (0), one at its top (-1, still sent).
    m_Hall->SetPatronId(m_Avatar->GetUniqueID());
    m_Loopback->ClearCaptured();
    // Copied before the gates are tried, to show at the end that sending changed nothing in the
    // record.
    const TCityDataRecord before = R();
    m_Hall->SetCityLevel(static_cast<uint8_t>(CTownHall::s_MaxCityLevel));
    m_Hall->SendRaiseLevelMsg(m_A);
    const TUpgradeCost cost = CTownHall::s_UpgradeCost[utUpgrade1];
    // The cost table tells which stock cell the upgrade draws on; emptying that one cell is enough
    // to make CanUpgrade answer 0.
    R().m_ResourceStock[cost.m_ResourceIndex] = 0;
    ASSERT_EQ(m_Hall->CanUpgrade(utUpgrade1), 0);
    m_Hall->SendUpgradeCityMsg(m_A, utUpgrade1);
    EXPECT_TRUE(SentOfType(295).empty());
    // Setting bits 14 and 15 makes CanUpgrade answer -1 for utUpgrade5. The sender holds back only
    // on 0, so this command goes out.
    R().m_UpgradeMask = 3u << 14;
    ASSERT_EQ(m_Hall->CanUpgrade(utUpgrade5), -1);
    m_Hall->SendUpgradeCityMsg(m_A, utUpgrade5);
    m_Hall->SendShareControlMsg(m_A, false);
    const std::vector<TCapturedMsg> sent = SentOfType(295);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(BodyOf(sent[0]), management(4, {5, 0, 0, 0}));
    EXPECT_EQ(BodyOf(sent[1]), management(5, {0}));
    EXPECT_EQ(m_Log->Count("Sending Shared Control Message Not shared"), 1u);
    // None of them changes the city here: the server's effects do.
    R().m_ResourceStock[cost.m_ResourceIndex] = before.m_ResourceStock[cost.m_ResourceIndex];
    R().m_UpgradeMask = before.m_UpgradeMask;
    // The stock cell and the mask were changed by the test itself, so they are put back before the
    // records are compared.
    EXPECT_EQ(R(), before);
}

TEST_F(CTownHallControlTest, TakePatronshipGoesOnlyFromAnAvatar)
{
    CMonsterUnit* monster = Monster(0x4002, 42, 42);
    m_Hall->SendTakePatronshipMsg(monster);
    m_Hall->SendTakePatronshipMsg(nullptr);
    // A monster's unit and a null actor both end without a message, and the null must not crash.
    EXPECT_TRUE(SentOfType(293).empty());
    m_Hall->SendTakePatronshipMsg(m_A);
    const std::vector<TCapturedMsg> sent = SentOfType(293);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ElementOf(sent[0]), m_Avatar->GetUniqueID().Get64());
    EXPECT_EQ(BodyOf(sent[0]), Cat(Id(m_Hall->GetUniqueID()), {0x06}));
    // Sending is only a request: the hall has no patron until a 294 arrives.
    EXPECT_EQ(m_Hall->GetPatronId(), NullElementID);
}

TEST_F(CTownHallControlTest, RequestsInTheTownHallsSwitch)
{
    const std::vector<uint8_t> request = Cat(Id(m_Hall->GetUniqueID()), {0x06});
    // Counts the trade events posted for this hall. The hall's id is the parameter, so posts about
    // other elements do not add to the count.
    auto requests = [&] { return Posts(mmcTradeEvent, static_cast<TMMIParam>(m_Hall->GetUniqueID().Get64())); };
    EXPECT_TRUE(ToHall(293, request, m_Avatar->GetUniqueID()));
    EXPECT_EQ(requests(), 1u);
    // Another avatar's request is not the client's to show.
    EXPECT_TRUE(ToHall(293, request, m_Ally->GetUniqueID()));
    EXPECT_EQ(requests(), 1u);
    // Eleven zero bytes are the shortest complete rest of a 295: four for the subtype and seven
    // for the data.
    std::vector<uint8_t> managed = Cat(Id(m_Hall->GetUniqueID()), std::vector<uint8_t>(11, 0));
    EXPECT_TRUE(ToHall(295, managed, m_Ally->GetUniqueID()));

    // Malformed or naming what is not there: nothing changes, nothing is shown.
    const TCityDataRecord before = R();
    // Two ways of failing are told apart. A body that is cut short counts as handled and logs an
    // error, as does a 294 for an unknown hall. A 293 or 295 with an unsuitable sender, or a 293
    // for an unknown hall, is left unhandled and unlogged.
    struct TCase
    {
        const char* m_What;
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
        TUniqueID m_Header;
        bool m_Handled;
        bool m_Logged;
    };
    const TUniqueID nobody = TUniqueID::FromParts(0x7777, 0);
    const TCase cases[] = {
        {"293 from a non-avatar", 293, request, m_Monsters->GetUniqueID(), false, false},
        {"293 from nobody known", 293, request, nobody, false, false},
        {"293 naming no town hall", 293, Cat(Id(nobody), {6}), m_Avatar->GetUniqueID(), false, false},
        {"293 cut short", 293, Id(m_Hall->GetUniqueID()), m_Avatar->GetUniqueID(), true, true},
        {"295 from nobody known", 295, managed, nobody, false, false},
        {"295 cut short", 295, Id(m_Hall->GetUniqueID()), m_Avatar->GetUniqueID(), true, true},
        {"294 cut short", 294, Cat(Id(m_Hall->GetUniqueID()), Id(m_Avatar->GetUniqueID())), NullElementID, true,
         true},
        {"294 naming no town hall", 294, Cat(Cat(Cat(Id(nobody), Id(m_Avatar->GetUniqueID())), U32(5)), U32(0)),
         NullElementID, true, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        // The log grows through the whole table, so each row compares with the count just before
        // its own message.
        const size_t recoverable = m_Log->Count("Recoverable error.");
        EXPECT_EQ(ToHall(c.m_Id, c.m_Body, c.m_Header), c.m_Handled);
        EXPECT_EQ(m_Log->Count("Recoverable error."), recoverable + (c.m_Logged ? 1u : 0u));
        EXPECT_EQ(R(), before);
        // The single post is the one from the avatar's valid request above; no row may add
        // another.
        EXPECT_EQ(requests(), 1u);
        EXPECT_EQ(m_Hall->GetPatronId(), NullElementID);
        EXPECT_EQ(m_Avatar->GetPatronCityCount(), 0);
    }
}

TEST_F(CTownHallControlTest, TheClassOffersPatronshipToControlPoints)
{
    // Control points reach the town hall through this table of function pointers. The functions
    // take general elements, so they also have to answer for one that is no town hall.
    const TTownHallServices& services = TownHallServices();
    ASSERT_NE(services.m_CanTakePatronship, nullptr);
    ASSERT_NE(services.m_GetPatronID, nullptr);
    EXPECT_EQ(services.m_GetPatronID(*m_Hall), NullElementID);
    m_Hall->SetPatronId(m_Ally->GetUniqueID());
    EXPECT_EQ(services.m_GetPatronID(*m_Hall), m_Ally->GetUniqueID());
    // A city player is no town hall, so the answer is the null id rather than an error.
    EXPECT_EQ(services.m_GetPatronID(*m_City), NullElementID);

    CAvatarPlayer::s_UnitSlotsOfCity = 0;
    CTownHall::s_MinControlPoints = 1;
    CTownHall::s_MinAlliedControlPoints = 2;
    Point(0x5203, *m_Ally);
    // The ally's point gives 1 allied but 0 own, which misses both limits. The avatar's point
    // added next makes it 1 own and 2 allied, just enough. The ally being patron at the time does
    // not stand in the way.
    EXPECT_FALSE(services.m_CanTakePatronship(*m_Hall, *m_Avatar));
    Point(0x5201, *m_Avatar);
    EXPECT_TRUE(services.m_CanTakePatronship(*m_Hall, *m_Avatar));
    EXPECT_FALSE(services.m_CanTakePatronship(*m_City, *m_Avatar));
}
