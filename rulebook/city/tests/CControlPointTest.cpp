/*
 * Exercises seizing of map points by the client's units, plus the monument variant with its
 * counter. A test places a point held by the monster player, attaches a unit with a countdown, and
 * drives time by hand through Tick, since no game loop runs here. Results are read back from the
 * point's getters and from what the fixture recorded: content log records, posts to the user
 * interface and error lines. The remaining tests feed server messages to a point, round-trip its
 * Create Instance body byte by byte and load its constants files. Town hall services are global
 * hooks, so the fixture saves and restores them around each test.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/city/CControlPoint.h"
#include "rulebook/city/CMonument.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/city/TownHallServices.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/players/CCountyPlayer.h"
#include "rulebook/skills/tests/TSkillWorldFixture.h"
#include "rulebook/world/CSunElement.h"
#include "wirebus/CMsg.h"

// Control points on the world map: a monster player holds them, the client's units seize
// them, the server aborts and overrides.
namespace
{
constexpr size_t c_Base = 57;  // the base element's Create Instance part ends here
constexpr int32_t c_X = 40, c_Y = 40;

// These two are the answers of the fake town hall services. They sit at file scope so that the
// captureless lambdas installed in the patronship test can read them; SetUp resets both, so no
// value carries over from one test to the next.
bool s_CanTake = true;
TUniqueID s_Patron = NullElementID;

// Builds the 16-byte body of an override message: id a, then id b, with the low word before the
// high word and the lowest byte of a word first. The id (0x7777, 0) therefore becomes 77 77 00 00
// 00 00 00 00.
std::vector<uint8_t> IdBytes(const TUniqueID& a, const TUniqueID& b)
{
    std::vector<uint8_t> body;
    for (const TUniqueID& id : {a, b})
        for (uint32_t word : {id.m_Low, id.m_High})
            for (int shift = 0; shift < 32; shift += 8)
                body.push_back(static_cast<uint8_t>(word >> shift));
    return body;
}
}  // namespace

// Fixture for points and monuments. It adds to the skill world a way to place a held point, to
// step its seize by one tick and to read the shouted countdown texts.
class CControlPointTest : public TSkillWorldFixture
{
protected:
    void SetUp() override
    {
        TSkillWorldFixture::SetUp();
        StartWorld(64);
        // Has to be copied before a test replaces any hook, because TearDown puts exactly this
        // copy back.
        m_KeptServices = TownHallServices();
        s_CanTake = true;
        s_Patron = NullElementID;
    }
    void TearDown() override
    {
        // The hooks go back before the base class takes the world down, so the fakes do not
        // outlive the test that installed them.
        TownHallServices() = m_KeptServices;
        TSkillWorldFixture::TearDown();
    }
    // Creates a point that is already held by the given player and stands on the map. It is a
    // template so that the monument tests can place a CMonument by the same steps. The point also
    // goes into m_Placed, the fixture's list of placed elements.
    template <class T = CControlPoint>
    T* Point(uint32_t low, CPlayerElement& holder, int32_t x = c_X, int32_t y = c_Y)
    {
        T* point = Make<T>(low);
        point->SetOwner(&holder);
        point->ChangeController(holder, false, false);
        point->SetPosition(CMapLocation(m_World, x, y));
        m_Placed.push_back(point);
        return point;
    }
    // One game step of a seize, run under the point's lock. The countdown comes before the check
    // on the unit, so a seize with one tick left is completed by RunSeizeCountdown before
    // CheckAttachedUnit gets a chance to drop it.
    static void Tick(CControlPoint& point)
    {
        point.Lock();
        point.RunSeizeCountdown();
        point.CheckAttachedUnit();
        point.Unlock();
    }
    // Picks the text bubbles out of all recorded posts, in the order they were posted. Posts
    // without a payload are skipped because the text is read through that pointer.
    std::vector<std::u16string> Shouts() const
    {
        std::vector<std::u16string> shouts;
        for (const CRecordingMMIHandler::TPost& post : m_MMI.GetPosts())
            if (post.m_Code == mmcTextBubble && post.m_Payload)
                shouts.push_back(post.m_Payload->m_Text);
        return shouts;
    }
    TTownHallServices m_KeptServices;
};

// Follows one seize of 3 ticks from start to end. The first two ticks leave 2 and 1 and shout
// those numbers; the third reaches the end, hands the point over and shouts nothing.
TEST_F(CControlPointTest, ASeizeCountsDownShoutsAndCompletes)
{
    CRaceUnit* unit = Mine(0x2010, c_X + 2, c_Y);
    CControlPoint* point = Point(0x3000, *m_Monsters);
    ASSERT_TRUE(point->AttachUnit(unit, 3));
    // The unit alone was passed in; the attached player is taken from it and is the avatar, who
    // controls the unit.
    EXPECT_EQ(point->GetAttachedUnitID(), unit->GetUniqueID());
    EXPECT_EQ(point->GetAttachedPlayerID(), m_Avatar->GetUniqueID());
    EXPECT_EQ(Records(lmContentCity, CControlPoint::c_RecordUnitAttached), 1u);
    // The pointer form leaves a running seize alone; the id form does while the unit lives.
    EXPECT_FALSE(point->AttachUnit(Mine(0x2011, c_X, c_Y + 1), 9));
    point->AttachUnit(TUniqueID(0x2011, 0), m_Avatar->GetUniqueID(), 9);
    EXPECT_EQ(point->GetAttachedUnitID(), unit->GetUniqueID());
    EXPECT_EQ(point->GetSeizeCountdown(), 3);

    Tick(*point);
    Tick(*point);
    EXPECT_EQ(point->GetController(), m_Monsters);
    EXPECT_EQ(Shouts(), (std::vector<std::u16string>{u"Control in 2", u"Control in 1"}));
    // Completion does several things in this one tick: the controller changes, the old one is
    // remembered as previous, both attached ids are cleared and the countdown returns to -1, the
    // idle value.
    Tick(*point);
    EXPECT_EQ(point->GetController(), m_Avatar);
    EXPECT_EQ(point->GetPreviousControllerID(), m_Monsters->GetUniqueID());
    EXPECT_EQ(point->GetAttachedUnitID(), NullElementID);
    EXPECT_EQ(point->GetAttachedPlayerID(), NullElementID);
    EXPECT_EQ(point->GetSeizeCountdown(), -1);
    EXPECT_EQ(Records(lmContentCity, CControlPoint::c_RecordSeizeCompleted), 1u);
    // Idle again: further ticks change nothing; no town hall, no hint.
    Tick(*point);
    EXPECT_EQ(point->GetController(), m_Avatar);
    EXPECT_EQ(Posts(CControlPoint::c_PatronshipNotice, 7), 0u);

    // Once the unit is gone its id no longer holds the point.
    point->AttachUnit(TUniqueID(0x7010, 0), m_Avatar->GetUniqueID(), 4);
    // No element with id 0x7010 was created in this test, so the seize started just above has no
    // living unit behind it. The id form may then replace it, and the countdown becomes 5 rather
    // than staying at 4.
    point->AttachUnit(unit->GetUniqueID(), m_Avatar->GetUniqueID(), 5);
    EXPECT_EQ(point->GetAttachedUnitID(), unit->GetUniqueID());
    EXPECT_EQ(point->GetSeizeCountdown(), 5);
}

// Checks the three ways to lose a seize after it has started: too far away, dead, or not on the
// map. Attaching succeeds in all rows; the condition is tested by the tick that follows.
TEST_F(CControlPointTest, TheSeizeHoldsOnlyWhileALiveUnitStaysInRange)
{
    // The distance is static and shared by all points, so it is set here instead of relying on
    // whichever constants were loaded before.
    CControlPoint::s_DistanceFromControlPoint = 10;
    struct TCase
    {
        int32_t m_Dx, m_Dy;
        bool m_OnMap, m_Alive, m_Kept;
    };
    // The limit is inclusive and measured in a straight line. At (6, 8) the squares add up to 36 +
    // 64 = 100, which is exactly 10 squared, so the seize holds; at (8, 7) they give 113 and it is
    // lost, although neither axis alone exceeds 10.
    const TCase cases[] = {
        {9, 0, true, true, true},
        {10, 0, true, true, true},
        {6, 8, true, true, true},
        {11, 0, true, true, false},
        {8, 7, true, true, false},
        {2, 0, true, false, false},
        {0, 0, false, true, false},
    };
    uint32_t low = 0x2100;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Dx << "," << c.m_Dy << (c.m_OnMap ? "" : " off the map")
                                        << (c.m_Alive ? "" : " dead"));
        // The off-map row uses a bare unit that never receives a position, so its offsets of 0 are
        // not used to place it.
        CRaceUnit* unit = c.m_OnMap ? Mine(low, c_X + c.m_Dx, c_Y + c.m_Dy) : Make<CRaceUnit>(low);
        ++low;
        unit->ChangeController(*m_Avatar, false, false);
        if (!c.m_Alive)
            unit->SetElementState(esDead);
        CControlPoint* point = Point(low++, *m_Monsters);
        ASSERT_TRUE(point->AttachUnit(unit, 20));
        // Records pile up over the rows, so the check below compares with the count taken just
        // before this row's tick.
        const size_t aborts = Records(lmContentCity, CControlPoint::c_RecordSeizeAborted);
        Tick(*point);
        EXPECT_EQ(point->GetAttachedUnitID(), c.m_Kept ? unit->GetUniqueID() : NullElementID);
        // A kept seize has lost one of its 20 ticks. A dropped one is back at -1, not at 19,
        // because the unit check runs after the countdown in the same tick.
        EXPECT_EQ(point->GetSeizeCountdown(), c.m_Kept ? 19 : -1);
        EXPECT_EQ(Records(lmContentCity, CControlPoint::c_RecordSeizeAborted), aborts + (c.m_Kept ? 0 : 1));
        EXPECT_EQ(point->GetController(), m_Monsters);
    }
}

// Asks whether a player may take a point without starting a seize. While monsters hold it, the
// answer depends on the relation value between the two players.
TEST_F(CControlPointTest, WhoMayTakeAPointFollowsItsHolderAndTheRelation)
{
    CControlPoint* point = Point(0x3000, *m_Monsters);
    CDiplomacy& diplomacy = *m_Core.GetDiplomacy();
    struct TCase
    {
        int32_t m_Relation;
        bool m_May;
    };
    // The values sit on both sides of the limits: 31 still allows it and 32 does not, 127 does not
    // and 128 does again. The refused range thus lies in the middle, and a single greater-than
    // comparison could not reproduce it.
    for (const TCase& c : {TCase{0, true}, TCase{31, true}, TCase{32, false}, TCase{64, false}, TCase{127, false},
                           TCase{128, true}, TCase{191, true}})
    {
        // The relation is written under the diplomacy lock, which is released before the point is
        // asked.
        diplomacy.GetLock().Enter();
        diplomacy.SetRelation(*m_Avatar, m_Monsters->GetUniqueID(), c.m_Relation, 0);
        diplomacy.GetLock().Leave();
        EXPECT_EQ(point->ValidatePossibleOwner(m_Avatar), c.m_May) << c.m_Relation;
    }
    // The present holder counts as a possible owner whatever the last relation was, while a null
    // player is refused instead of being followed.
    EXPECT_TRUE(point->ValidatePossibleOwner(m_Monsters));
    EXPECT_FALSE(point->ValidatePossibleOwner(nullptr));
    // A county's point is anyone's to take.
    auto* county = Make<CCountyPlayer>(0x6000);
    point->ChangeController(*county, false, false);
    EXPECT_TRUE(point->ValidatePossibleOwner(m_Avatar));
}

// Covers the two server messages: the abort, which carries no body, and the override, which names
// a point and its new controller.
TEST_F(CControlPointTest, TheServerAbortsAndOverridesSeizes)
{
    CRaceUnit* unit = Mine(0x2010, c_X + 1, c_Y);
    CControlPoint* point = Point(0x3000, *m_Monsters);
    CControlPoint* other = Point(0x3001, *m_Monsters, c_X + 3, c_Y);
    ASSERT_TRUE(point->AttachUnit(unit, 5));
    EXPECT_TRUE(Deliver(*point, CControlPoint::c_AbortSeizeMsg, {}));
    EXPECT_EQ(point->GetAttachedUnitID(), NullElementID);
    EXPECT_EQ(point->GetSeizeCountdown(), -1);
    EXPECT_EQ(Records(lmContentCity, CControlPoint::c_RecordSeizeAborted), 1u);

    // Malformed: dropped with one line each, nothing changed.
    std::vector<uint8_t> shortBody = IdBytes(point->GetUniqueID(), m_Avatar->GetUniqueID());
    // Leaves 15 of the 16 bytes, so the second id is cut inside its last word.
    shortBody.pop_back();
    // Two bodies have a wrong length, 15 bytes and 0. The other two have the right length, but the
    // first id either belongs to no element made here or names the avatar, which is a player and
    // not a control point.
    const std::vector<std::vector<uint8_t>> malformed = {
        shortBody,
        {},
        IdBytes(TUniqueID(0x7777, 0), m_Avatar->GetUniqueID()),
        IdBytes(m_Avatar->GetUniqueID(), m_Avatar->GetUniqueID()),
    };
    for (const std::vector<uint8_t>& body : malformed)
    {
        // A fresh logger per body makes the expected count 1 each time, without a baseline to
        // subtract.
        TRecordingLogger log;
        EXPECT_FALSE(Deliver(*point, CControlPoint::c_OverrideControllingPlayerMsg, body));
        EXPECT_EQ(log.Count("Recoverable error."), 1u) << body.size();
        EXPECT_EQ(point->GetController(), m_Monsters);
    }

    // The body names the point, this one or another; a seize running on it stays.
    ASSERT_TRUE(point->AttachUnit(unit, 5));
    EXPECT_TRUE(Deliver(*point, CControlPoint::c_OverrideControllingPlayerMsg,
                        IdBytes(point->GetUniqueID(), m_Avatar->GetUniqueID())));
    // An override changes the controller at once and does not touch the countdown, so the seize
    // attached just before still shows its 5 ticks.
    EXPECT_EQ(point->GetController(), m_Avatar);
    EXPECT_EQ(point->GetSeizeCountdown(), 5);
    EXPECT_EQ(Records(lmContentCity, CControlPoint::c_RecordOverridden), 1u);
    // The message is delivered to one point but names the other. The change must land on the
    // element named in the body, not on the receiver.
    EXPECT_TRUE(Deliver(*point, CControlPoint::c_OverrideControllingPlayerMsg,
                        IdBytes(other->GetUniqueID(), m_Avatar->GetUniqueID())));
    EXPECT_EQ(other->GetController(), m_Avatar);
    EXPECT_EQ(other->GetPreviousControllerID(), m_Monsters->GetUniqueID());

    // A player nobody knows yet comes as a dummy.
    const TUniqueID stranger(0xA000, 0);
    EXPECT_TRUE(Deliver(*point, CControlPoint::c_OverrideControllingPlayerMsg,
                        IdBytes(point->GetUniqueID(), stranger)));
    // The assertion guards the dereference below. The new controller has to carry the stranger's
    // id even though no such player was created, and the avatar moves into the place of previous
    // controller.
    ASSERT_NE(point->GetController(), nullptr);
    EXPECT_EQ(point->GetController()->GetUniqueID(), stranger);
    EXPECT_EQ(point->GetPreviousControllerID(), m_Avatar->GetUniqueID());
}

// The notice depends on the town hall above the point: the services must allow patronship, the
// client must not be patron yet, and the client must be the one who gets the point.
TEST_F(CControlPointTest, TheClientIsToldWhenItsPointsMayMakeItPatron)
{
    Mine(0x2010, c_X + 1, c_Y);
    auto* hall = Make<CTownHall>(0x3500);
    hall->SetOwner(m_Avatar);
    hall->ChangeControllerOfSubTree(*m_Avatar, false, false);
    hall->SetLife(10);
    hall->SetPosition(CMapLocation(m_World, c_X, c_Y));
    m_Placed.push_back(hall);
    // A precondition of the scene rather than a result: it stops the test here if the hall is not
    // in an active square.
    ASSERT_TRUE(hall->IsInActiveSquare());
    CControlPoint* point = Point(0x3000, *m_Monsters, c_X + 2, c_Y);
    // Hangs the point below the hall in the element tree. The first test has no hall and expects
    // no notice for the same kind of seize.
    point->ChangeParent(*hall, false);
    // The fakes ignore their arguments and answer from the two file-level variables, so a row of
    // the table can change the answer without installing new hooks.
    TownHallServices().m_CanTakePatronship = [](CBaseElement&, CPlayerElement&) { return s_CanTake; };
    TownHallServices().m_GetPatronID = [](const CBaseElement&) { return s_Patron; };

    struct TCase
    {
        const char* m_What;
        bool m_CanTake;
        bool m_AlreadyPatron;
        bool m_ToClient;
        bool m_Told;
    };
    const TCase cases[] = {
        {"may take it", true, false, true, true},
        {"may not", false, false, true, false},
        {"is patron already", true, true, true, false},
        {"another player took it", true, false, false, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        // Gives the point back to the monsters so that the rows start from the same holder. The
        // count is taken after this step, so a post caused by the reset would not be mistaken for
        // the row's own.
        point->OverrideControllingPlayer(m_Monsters->GetUniqueID());
        const size_t before = Posts(CControlPoint::c_PatronshipNotice, 7);
        s_CanTake = c.m_CanTake;
        s_Patron = c.m_AlreadyPatron ? m_Avatar->GetUniqueID() : NullElementID;
        point->OverrideControllingPlayer(c.m_ToClient ? m_Avatar->GetUniqueID() : m_Monsters->GetUniqueID());
        EXPECT_EQ(Posts(CControlPoint::c_PatronshipNotice, 7), before + (c.m_Told ? 1u : 0u));
    }
    // A completed seize gives the hint as well.
    point->OverrideControllingPlayer(m_Monsters->GetUniqueID());
    const size_t before = Posts(CControlPoint::c_PatronshipNotice, 7);
    s_CanTake = true;
    s_Patron = NullElementID;
    // With a countdown of 1 a single tick completes the seize. The unit is the one created at the
    // top of the test, one cell from the hall's position and so close to the point.
    point->AttachUnit(TUniqueID(0x2010, 0), m_Avatar->GetUniqueID(), 1);
    Tick(*point);
    EXPECT_EQ(Posts(CControlPoint::c_PatronshipNotice, 7), before + 1);
}

// Checks the layout of the point's own part of the message, then the reading side, the refusal of
// a short body, and which of the two copy operations carries the seize along.
TEST_F(CControlPointTest, TheFiveWordsTravelInCreateInstance)
{
    CControlPoint* point = Point(0x3000, *m_Monsters);
    point->AttachUnit(TUniqueID(0x12345678, 0x9A), TUniqueID(0x2000, 0x01), 7);
    CMsg* msg = point->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    // The point's part is the last 20 bytes: five words of 4 bytes for unit id low and high,
    // player id low and high, and the countdown. Measuring from the end keeps the test independent
    // of the exact size of the base part.
    const size_t base = msg->GetDataLen() - 20;
    EXPECT_GE(base, c_Base);
    const std::vector<uint8_t> part(msg->GetBody() + base, msg->GetBody() + base + 20);
    // Words are written lowest byte first, so 0x12345678 appears as 78 56 34 12 and the countdown
    // 7 as 07 00 00 00. High words are non-zero here so that a dropped or swapped half would show.
    EXPECT_EQ(part, (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0x9A, 0, 0, 0, 0x00, 0x20, 0, 0, 0x01, 0, 0, 0, 7, 0,
                                          0, 0}));
    auto* copy = Make<CControlPoint>(0x3001);
    EXPECT_TRUE(copy->InitInstance(*msg));
    EXPECT_EQ(copy->GetAttachedUnitID(), TUniqueID(0x12345678, 0x9A));
    EXPECT_EQ(copy->GetAttachedPlayerID(), TUniqueID(0x2000, 0x01));
    EXPECT_EQ(copy->GetSeizeCountdown(), 7);

    TRecordingLogger log;
    // Cuts one byte off the end, which leaves the countdown word incomplete.
    CMsg* shortMsg = m_Msgs.WithBody(emCreateInstance,
                                     std::vector<uint8_t>(msg->GetBody(), msg->GetBody() + msg->GetDataLen() - 1));
    auto* target = Make<CControlPoint>(0x3002);
    // Both calls refuse the body and write one error line apiece, hence the 2 below. The countdown
    // still has its idle value, so nothing of the rejected part was taken over.
    EXPECT_FALSE(target->AcceptsInstanceMsg(*shortMsg));
    EXPECT_FALSE(target->InitInstance(*shortMsg));
    EXPECT_EQ(target->GetSeizeCountdown(), -1);
    EXPECT_EQ(log.Count("Recoverable error."), 2u);
    CMsg_delete(shortMsg);
    CMsg_delete(msg);

    auto* instance = Make<CControlPoint>(0x3003);
    // CopyInstanceFrom takes over the running seize, while CopyStateFrom leaves the new point idle
    // at -1.
    instance->CopyInstanceFrom(*copy);
    EXPECT_EQ(instance->GetSeizeCountdown(), 7);
    auto* state = Make<CControlPoint>(0x3004);
    state->CopyStateFrom(*copy);
    EXPECT_EQ(state->GetSeizeCountdown(), -1);

    // Both builders are called through member pointers, which lets one loop check the total body
    // length of either message.
    for (const auto& [msgOf, length] :
         {std::pair{&CControlPoint::BuildAdditionalDataMsg, 10}, std::pair{&CControlPoint::BuildUpdateInstanceMsg, 13}})
    {
        CMsg* built = (point->*msgOf)();
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->GetDataLen(), length);
        CMsg_delete(built);
    }
}

// A monument reads a time to control of its own. Loading 60 for it must leave the control point's
// 30 alone, which is why the point is asked again at the end.
TEST_F(CControlPointTest, TheSampleConstantsRead)
{
    auto* point = Make<CControlPoint>(0x3000);
    ASSERT_TRUE(point->ReadConstantsFromFile("../DataFiles/Content/City/ControlPoint/Constants.dat"));
    EXPECT_EQ(CControlPoint::s_TimeToControl, 30);
    EXPECT_EQ(point->GetTimeToControl(), 30);
    EXPECT_EQ(CControlPoint::s_DistanceFromControlPoint, 10);
    EXPECT_EQ(CControlPoint::s_TakeControlProjectile, 0x1a);
    EXPECT_EQ(CControlPoint::s_TakeControlExplosion, 0x0b);
    EXPECT_EQ(CControlPoint::s_TakeControlFlightSpeed, 4);
    EXPECT_EQ(CControlPoint::s_TakeControlFlightType, 2);
    auto* monument = Make<CMonument>(0x3001);
    ASSERT_TRUE(monument->ReadConstantsFromFile("../DataFiles/Content/Misc/Monument/Constants.dat"));
    EXPECT_EQ(monument->GetTimeToControl(), 60);
    EXPECT_EQ(point->GetTimeToControl(), 30);
}

// Loading stops the process on a bad constant instead of carrying on with a default. The rows
// cover a missing key, a time of zero and a value that is not a number; m_Stop is the pattern that
// the output of the dying process has to match.
TEST_F(CControlPointTest, AMissingOrZeroConstantStopsTheLoad)
{
    struct TCase
    {
        const char* m_Text;
        const char* m_Stop;
    };
    const TCase cases[] = {
        {"[CONTROL POINT CLASS CONSTANTS]\nDistanceFromControlPoint=10\nTake Control Effect Projectile=1\n"
         "Take Control Effect Explosion=1\nTake Control Effect Flight Speed=1\nTake Control Effect Flight Type=1\n",
         "rc==1"},
        {"[CONTROL POINT CLASS CONSTANTS]\nTimeToControl=0\nDistanceFromControlPoint=10\n", "s_TimeToControl != 0"},
        {"[CONTROL POINT CLASS CONSTANTS]\nTimeToControl=5\nDistanceFromControlPoint=10\n"
         "Take Control Effect Projectile=zz\n",
         "rc==1"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Text);
        WriteDataFile("Content/City/ControlPoint/Broken.dat", c.m_Text);
        auto* point = Make<CControlPoint>(0x3000);
        // The death test runs the load in a child process, so the stop and any statics it had
        // already changed do not reach the other rows.
        EXPECT_DEATH((void)point->ReadConstantsFromFile("../DataFiles/Content/City/ControlPoint/Broken.dat"),
                     c.m_Stop);
    }
}

// Adds nothing but a suite name for the monument tests, which reuse Point and Tick from the base.
class CMonumentTest : public CControlPointTest
{
};

// The counter is worked out from the length of a sun phase. With a phase of 50, stepping from 0
// restarts it at 299, which is 6 x 50 - 1, and a completed seize sets it to a value that also
// includes the ticks left in the running phase.
TEST_F(CMonumentTest, TheCounterRunsWithTheSunAndRestartsOnASeize)
{
    CSunElement::s_SunPhase = 50;
    CMonument* monument = Point<CMonument>(0x3000, *m_Monsters);
    monument->RunCounterStep();
    EXPECT_EQ(monument->GetMonumentCounter(), 299);
    monument->RunCounterStep();
    EXPECT_EQ(monument->GetMonumentCounter(), 298);
    // Jumps close to the end to show both edges: 1 goes down to 0, which is a value of its own,
    // and the step after that wraps to 299 instead of going negative.
    monument->SetMonumentCounter(1);
    monument->RunCounterStep();
    EXPECT_EQ(monument->GetMonumentCounter(), 0);
    monument->RunCounterStep();
    EXPECT_EQ(monument->GetMonumentCounter(), 299);

    auto* sun = Make<CSunElement>(0x10);
    sun->SetTicksLeft(17);
    ContentGlobals->SetSunElement(sun);
    CRaceUnit* unit = Mine(0x2010, c_X + 1, c_Y);
    ASSERT_TRUE(monument->AttachUnit(unit, 1));
    Tick(*monument);
    EXPECT_EQ(monument->GetController(), m_Avatar);
    // Five full phases plus the 17 ticks left of the current one, 267 in all. Tick does not run
    // the counter step, so the value is seen before anything is taken off it.
    EXPECT_EQ(monument->GetMonumentCounter(), 5 * 50 + 17);
    // The sun pointer and the phase length are global. The pointer is cleared so that it does not
    // outlast this test's element.
    ContentGlobals->SetSunElement(nullptr);
    CSunElement::s_SunPhase = 600;
}

// The monument appends one signed word after the control point's five. A negative counter is used
// so that sign handling shows in the bytes.
TEST_F(CMonumentTest, TheCounterFollowsTheFiveWords)
{
    CMonument* monument = Point<CMonument>(0x3000, *m_Monsters);
    monument->AttachUnit(TUniqueID(0x2010, 0), TUniqueID(0x2000, 0), 4);
    monument->SetMonumentCounter(-3);
    CMsg* msg = monument->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    // 24 bytes are the 20 of the control point plus 4 for the counter. The slice from offset 16
    // therefore holds the countdown 4 followed by -3, which is FD FF FF FF in two's complement.
    const size_t base = msg->GetDataLen() - 24;
    EXPECT_GE(base, c_Base);
    EXPECT_EQ(std::vector<uint8_t>(msg->GetBody() + base + 16, msg->GetBody() + base + 24),
              (std::vector<uint8_t>{4, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}));
    auto* copy = Make<CMonument>(0x3001);
    EXPECT_TRUE(copy->InitInstance(*msg));
    EXPECT_EQ(copy->GetMonumentCounter(), -3);
    EXPECT_EQ(copy->GetSeizeCountdown(), 4);
    // A control point's part alone is short for a monument.
    TRecordingLogger log;
    // Keeps everything up to the end of the countdown and leaves the counter word out altogether.
    CMsg* shortMsg = m_Msgs.WithBody(emCreateInstance,
                                     std::vector<uint8_t>(msg->GetBody(), msg->GetBody() + base + 20));
    auto* target = Make<CMonument>(0x3002);
    EXPECT_FALSE(target->InitInstance(*shortMsg));
    EXPECT_EQ(target->GetMonumentCounter(), 0);
    EXPECT_EQ(log.Count("Recoverable error."), 1u);
    CMsg_delete(shortMsg);
    CMsg_delete(msg);

    auto* instance = Make<CMonument>(0x3003);
    instance->CopyInstanceFrom(*copy);
    EXPECT_EQ(instance->GetMonumentCounter(), -3);

    auto* plain = Make<CControlPoint>(0x3004);
    CMsg* plainMsg = plain->BuildCreatePrototypeMsg();
    CMsg* own = monument->BuildCreatePrototypeMsg();
    ASSERT_NE(plainMsg, nullptr);
    ASSERT_NE(own, nullptr);
    // Compares with a plain control point, so the check pins the monument's two extra prototype
    // bytes without fixing the length of the shared part.
    EXPECT_EQ(own->GetDataLen(), plainMsg->GetDataLen() + 2);
    CMsg_delete(plainMsg);
    CMsg_delete(own);
    // These two messages are one byte longer than the control point's, 11 against 10 and 14
    // against 13.
    for (const auto& [msgOf, length] :
         {std::pair{&CMonument::BuildAdditionalDataMsg, 11}, std::pair{&CMonument::BuildUpdateInstanceMsg, 14}})
    {
        CMsg* built = (monument->*msgOf)();
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->GetDataLen(), length);
        CMsg_delete(built);
    }
}
