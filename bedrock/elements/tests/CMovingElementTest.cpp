/*
 * Exercises walking elements from the bytes of a command to the cell they end on. Messages set a
 * destination, a chased element or a speed in the walk data; a tick then earns movement points,
 * picks a step past terrain and other walkers, spends the step's cost and records an animation
 * action. The fixtures build on each other: a plain world, the same with configuration files, the
 * same with a spatial hash, and that one with terrain costs and a timer. In the other direction,
 * AI targets and paths become commands, which a loopback captures for comparison.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include "bedrock/ai/CVariant.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/CLowLevelDummyElement.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/elements/CPath.h"
#include "bedrock/players/tests/TPlayerFixture.h"
#include "bedrock/map/CRevPosHTCached.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/clock/CClock.h"

namespace
{
constexpr uint8_t c_WalkerType = 20;  // a content class standing for units

// A world map: movement commands are obeyed on it.
class TWorldMap : public CBaseMap
{
public:
    using CBaseMap::CBaseMap;
    bool AllowsMovementCommands() override { return true; }
    // The answer does not depend on the cell, so tests on this map depend on positions and
    // commands alone. Terrain that varies comes with the step map further down.
    bool GetTerrainAt(const CMapLocation&, TTerrain& terrain) override
    {
        terrain = MakeTerrain(10, 1);
        return true;
    }
};

// The client's world with a world map (0x2001), a map that refuses movement commands
// (0x2002) and a walker of the client's on the world map at (40, 40).
class CMovingElementTest : public TPlayerFixture
{
protected:
    static constexpr TUniqueID c_WalkerID{0x2010, 0};
    static constexpr CMapLocation c_Start{nullptr, 40, 40};

    // WorldReady runs after the client exists and before the first element is placed. A derived
    // fixture uses that gap to make the client the hash's controller, so that the walker made at
    // the end of this method already enters squares that know their owner.
    void SetUp() override
    {
        TPlayerFixture::SetUp();
        WorldReady();
        Register<CMovingElement>(CMovingElement::c_ElementType, c_MapType, "MovingElement", 0, true);
        Register<CMovingElement>(c_WalkerType, CMovingElement::c_ElementType, "Walker", 2, false);
        m_Map = Place<TWorldMap>(TUniqueID(0x2001, 0), c_MapType);
        m_Closed = Place<CBaseMap>(TUniqueID(0x2002, 0), c_MapType);
        m_Walker = MakeWalker(c_WalkerID, At(40, 40));
    }

    // The client exists; nothing is placed yet.
    virtual void WorldReady() {}

    template <class T>
    T* Place(TUniqueID id, uint8_t type)
    {
        T* element = CreateElementInChunk<T>(m_WalkerChunks, id, false);
        element->SetType(type);
        element->SetOwner(m_Client);
        element->SetStateAndTicking(esPresent);
        m_Client->InsertChild(*element, true);
        return element;
    }
    CMovingElement* MakeWalker(TUniqueID id, CMapLocation where)
    {
        // The numbers set here are a baseline the tests rely on: the copy test recognises an
        // untouched walker by base points 6 and move type 3. The pointer is also kept in
        // m_Walkers, from which the hash fixture takes the walkers off the map at teardown.
        CMovingElement* walker = Place<CMovingElement>(id, c_WalkerType);
        walker->SetPosition(where);
        walker->SetBaseMovementPoints(6);
        walker->SetDesiredMovementPoints(CMovingElement::c_DefaultDesiredPoints);
        walker->SetMoveType(0x0003);
        m_Walkers.push_back(walker);
        return walker;
    }
    CMapLocation At(int32_t x, int32_t y, CMapLocatedElement* map = nullptr) const
    {
        return CMapLocation(map ? map : m_Map, x, y);
    }
    // A message addressed to the walker, handed to it, freed.
    bool Handle(CMovingElement& element, uint16_t id, const std::vector<uint8_t>& body)
    {
        // False comes back both when no message could be built and when the element declined it,
        // so a test that expects a refusal has to send a body of the right shape.
        CMsg* msg = Inbound(id, body);
        if (!msg)
            return false;
        SetTargetElementID(*msg, element.GetUniqueID());
        // The handler runs under the element's lock. It leaves the message to its caller, which is
        // why this helper frees it after either result.
        element.Lock();
        const bool handled = element.HandleMessage(msg);
        element.Unlock();
        CMsg_delete(msg);
        return handled;
    }
    // The third byte is the command's last argument: a range for the go commands, a control byte
    // for a server's step. The encoding itself can carry steps that the handler later refuses as
    // too far, so a true result here says nothing about whether the command will be obeyed.
    static std::vector<uint8_t> Relative(const CMapLocation& from, const CMapLocation& to, uint8_t third)
    {
        uint8_t x = 0, y = 0;
        EXPECT_TRUE(EncodeRelativeLocation(from, to, x, y));
        return {x, y, third};
    }
    // What the walker's walk state and command fields are, in one comparable record.
    struct TWalkView
    {
        CMapLocation m_Destination;
        CMapLocatedElement* m_Chased;
        bool m_WantsToMove;
        uint16_t m_LastRecv;
        uint8_t m_WantsToAct;
        // Compares all five members, so a member added to the record joins the comparison in each
        // test that uses it.
        bool operator==(const TWalkView&) const = default;
    };
    // Range, formation offsets, last step and turning row are left out of the record; tests that
    // care about them read the walk data directly.
    static TWalkView View(const CMovingElement& walker)
    {
        return {walker.GetWalkLoopData().m_Destination, walker.GetWalkLoopData().m_DestElement, walker.GetWantsToMove(),
                walker.GetLastRecv(), walker.GetWantsToAct()};
    }

    TWorldMap* m_Map = nullptr;
    CBaseMap* m_Closed = nullptr;
    CMovingElement* m_Walker = nullptr;
    // Tests that make elements in a loop take their ids from here, so that two cases do not claim
    // the same entry in the id table.
    uint32_t m_NextID = 0x2100;
    std::vector<CMovingElement*> m_Walkers;
    // Moving elements are larger than the fixture's chunks.
    CAllocator m_WalkerChunks{static_cast<uint32_t>(sizeof(CMovingElement)), 16, 16, 0, 0, "Test Walkers"};
};

TEST_F(CMovingElementTest, FitsTheEngineElementChunks)
{
    // The element allocator is sized for the largest engine class; a moving element must fit.
    EXPECT_LE(sizeof(CMovingElement), std::max(sizeof(CConnectionManagerElement), sizeof(CLowLevelDummyElement)));
}

TEST_F(CMovingElementTest, ConstructionLeavesAnIdleWalk)
{
    CMovingElement element(TUniqueID(0x2100, 0), false);
    EXPECT_EQ(element.GetType(), CMovingElement::c_ElementType);
    const TWalkLoopData& walk = element.GetWalkLoopData();
    EXPECT_EQ(walk.m_Destination, NULLPOINT);
    EXPECT_EQ(walk.m_DestElement, nullptr);
    EXPECT_EQ(walk.ClockWise, 1);
    EXPECT_FALSE(element.GetWantsToMove());
    EXPECT_EQ(element.GetAIPath(), nullptr);
    EXPECT_EQ(element.GetNextPathTick(), 0);
}

TEST_F(CMovingElementTest, CreatePrototypeRoundTripCarriesMoveTypeAndBasePoints)
{
    m_Walker->SetMoveType(0x8005);
    m_Walker->SetBaseMovementPoints(9);
    CMsg* msg = m_Walker->BuildCreatePrototypeMsg();
    ASSERT_NE(msg, nullptr);
    TCreatePrototypeBase part;
    ASSERT_TRUE(ParseElementMsg(*msg, part, NullElementID));
    // The body is 52 bytes plus one for each AI machine the parsed part reports.
    EXPECT_EQ(msg->GetDataLen(), 52u + part.GetAIMachineCount());
    CMovingElement copy(TUniqueID(0x2101, 0), false);
    // Give the copy points and a destination first. A new element starts with neither, and without
    // this the checks for zero points and no destination would pass even if InitPrototype left
    // them alone.
    copy.SetCurrentMovementPoints(5);
    copy.ChasePosition(At(41, 41), 2, 0);
    EXPECT_TRUE(copy.InitPrototype(*msg));
    EXPECT_EQ(copy.GetMoveType(), 0x8005);
    EXPECT_EQ(copy.GetBaseMovementPoints(), 9);
    EXPECT_EQ(copy.GetCurrentMovementPoints(), 0);
    EXPECT_EQ(copy.GetDesiredMovementPoints(), CMovingElement::c_DefaultDesiredPoints);
    EXPECT_FALSE(copy.GetWalkLoopData().HasDestination());
    EXPECT_FALSE(copy.GetWantsToMove());
    CMsg_delete(msg);
}

TEST_F(CMovingElementTest, AdditionalDataIsTwelveBytesAndRoundTrips)
{
    CMsg* msg = m_Walker->BuildAdditionalDataMsg();
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->GetDataLen(), CMovingElement::c_AdditionalDataLength);
    CMovingElement copy(TUniqueID(0x2101, 0), false);
    EXPECT_TRUE(copy.InitAdditionalDataOfInstance(*msg));
    CMsg_delete(msg);
}

TEST_F(CMovingElementTest, CreateInstanceCarriesTheMovingPartAfterTheMapByte)
{
    m_Walker->SetMoveType(0x0102);
    m_Walker->SetBaseMovementPoints(11);
    CMsg* msg = m_Walker->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    TCreateInstanceBase part;
    ASSERT_TRUE(ParseElementMsg(*msg, part, NullElementID));
    // Five bytes follow this offset. The move type takes the third and fourth, low byte first, so
    // 0x0102 is stored as 0x02 and then 0x01, and the base points take the fifth. A value with two
    // different bytes is used so that a swapped order would be noticed.
    const size_t end = part.GetElementSpecificData();
    ASSERT_EQ(msg->GetDataLen(), end + 5);
    EXPECT_EQ(msg->GetBody()[end + 2], 0x02);
    EXPECT_EQ(msg->GetBody()[end + 3], 0x01);
    EXPECT_EQ(msg->GetBody()[end + 4], 11);
    CMovingElement copy(TUniqueID(0x2101, 0), false);
    // A destination left from before must not survive the creation message, so the copy gets one
    // to lose.
    copy.ChasePosition(At(41, 41), 0, 0);
    EXPECT_TRUE(copy.InitInstance(*msg));
    EXPECT_EQ(copy.GetMoveType(), 0x0102);
    EXPECT_EQ(copy.GetBaseMovementPoints(), 11);
    EXPECT_EQ(copy.GetWalkLoopData().m_Destination, NULLPOINT);
    CMsg_delete(msg);
}

TEST_F(CMovingElementTest, UpdateInstanceRoundTripsEveryWalkShape)
{
    CMovingElement* leader = MakeWalker(TUniqueID(0x2011, 0), At(50, 50));
    struct TCase
    {
        const char* m_Name;
        bool m_ByElement;
        bool m_ByPosition;
    } cases[] = {{"idle", false, false}, {"to a position", false, true}, {"chasing an element", true, false}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The walker is reused for all three shapes; without the reset the idle case's successor
        // could inherit a destination from its predecessor.
        m_Walker->ResetWalkLoop();
        if (c.m_ByPosition)
            m_Walker->ChasePosition(At(45, 33), 3, 0);
        if (c.m_ByElement)
            m_Walker->ChaseElement(leader, 5, 0);
        // Each shape gets values that differ from the defaults and, where possible, carry a sign,
        // since offsets, last step and points can be negative and must come back with their sign
        // intact.
        TWalkLoopData& walk = m_Walker->GetWalkLoopData();
        walk.m_ParallelOffsetX = c.m_ByElement ? -7 : 0;
        walk.m_ParallelOffsetY = c.m_ByElement ? 9 : 0;
        walk.m_LastStepX = c.m_ByPosition ? -1 : 1;
        walk.m_LastStepY = c.m_ByPosition ? 1 : 0;
        walk.ClockWise = c.m_ByElement ? 5 : 2;
        m_Walker->SetCurrentMovementPoints(-3);
        m_Walker->SetDesiredMovementPoints(8);
        m_Walker->SetLastRecv(63);
        m_Walker->SetWantsToAct(1);

        CMsg* msg = m_Walker->BuildUpdateInstanceMsg();
        ASSERT_NE(msg, nullptr);
        ASSERT_EQ(msg->GetDataLen(), CMovingElement::c_UpdateInstanceLength);
        const uint8_t* body = msg->GetBody();
        // The flags are a 16-bit word at bytes 15 and 16, low byte first. Bit 0x80 says there is a
        // destination and bit 0x100 that it is a position; chasing an element sets the first
        // without the second. An idle walk may carry nothing but bit 0x01.
        const uint16_t flags = static_cast<uint16_t>(body[15] | (body[16] << 8));
        EXPECT_EQ((flags & 0x80) != 0, c.m_ByElement || c.m_ByPosition);
        EXPECT_EQ((flags & 0x100) != 0, c.m_ByPosition);
        if (!c.m_ByElement && !c.m_ByPosition)
        {
            EXPECT_EQ(flags & ~0x0001, 0);
        }

        // A new receiver per shape, so nothing it shows can stem from an earlier message.
        CMovingElement* copy = MakeWalker(TUniqueID(m_NextID++, 0), At(40, 40));
        ASSERT_TRUE(copy->UpdateInstance(*msg));
        EXPECT_EQ(copy->GetLastRecv(), 63);
        EXPECT_EQ(copy->GetWantsToAct(), 1);
        EXPECT_EQ(copy->GetCurrentMovementPoints(), -3);
        EXPECT_EQ(copy->GetDesiredMovementPoints(), 8);
        EXPECT_EQ(copy->GetWantsToMove(), m_Walker->GetWantsToMove());
        const TWalkLoopData& got = copy->GetWalkLoopData();
        EXPECT_EQ(got.m_DestElement, c.m_ByElement ? leader : nullptr);
        if (c.m_ByPosition)
        {
            EXPECT_EQ(got.m_Destination, At(45, 33));
        }
        // The details of a walk are compared only when there is a destination. For an idle walker
        // the copy merely has to end up without one, whatever range or row the sender held.
        if (c.m_ByElement || c.m_ByPosition)
        {
            EXPECT_EQ(got.m_DestRange, walk.m_DestRange);
            EXPECT_EQ(got.m_ParallelOffsetX, walk.m_ParallelOffsetX);
            EXPECT_EQ(got.m_ParallelOffsetY, walk.m_ParallelOffsetY);
            EXPECT_EQ(got.m_LastStepX, walk.m_LastStepX);
            EXPECT_EQ(got.m_LastStepY, walk.m_LastStepY);
            EXPECT_EQ(got.ClockWise, walk.ClockWise);
        }
        else
            EXPECT_FALSE(got.HasDestination());
        CMsg_delete(msg);
    }
}

TEST_F(CMovingElementTest, ShortElementMessagesAreRefusedAndChangeNothing)
{
    m_ExpectRecoverable = true;
    m_Walker->ChasePosition(At(45, 45), 0, 0);
    m_Walker->SetLastRecv(63);
    CMovingElement* leader = MakeWalker(TUniqueID(0x2011, 0), At(50, 50));
    // The source must be chasing something when the update is built, otherwise the message would
    // carry no destination bytes to cut off.
    m_Walker->ChaseElement(leader, 0, 0);
    CMsg* update = m_Walker->BuildUpdateInstanceMsg();
    CMsg* prototype = m_Walker->BuildCreatePrototypeMsg();
    CMsg* additional = m_Walker->BuildAdditionalDataMsg();
    CMsg* instance = m_Walker->BuildCreateInstanceMsg();
    ASSERT_TRUE(update && prototype && additional && instance);
    // The lengths cut inside a field. The destination id takes bytes 19 to 26, so a length of 26
    // loses its last byte, and a length of 16 ends between the two bytes of the flags. The other
    // cases drop the final byte of their message.
    struct TCase
    {
        const char* m_Name;
        CMsg* m_Msg;
        uint16_t m_Length;
        bool (*m_Apply)(CMovingElement&, CMsg&);
    } cases[] = {
        {"update instance without the destination bytes", update, 26,
         [](CMovingElement& e, CMsg& m) { return e.UpdateInstance(m); }},
        {"update instance without the flags", update, 16,
         [](CMovingElement& e, CMsg& m) { return e.UpdateInstance(m); }},
        {"create prototype without the base points", prototype, static_cast<uint16_t>(prototype->GetDataLen() - 1),
         [](CMovingElement& e, CMsg& m) { return e.InitPrototype(m); }},
        {"additional data without the moving byte", additional, 11,
         [](CMovingElement& e, CMsg& m) { return e.InitAdditionalDataOfInstance(m); }},
        {"create instance without the base points", instance, static_cast<uint16_t>(instance->GetDataLen() - 1),
         [](CMovingElement& e, CMsg& m) { return e.InitInstance(m); }},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CMovingElement* target = MakeWalker(TUniqueID(m_NextID++, 0), At(40, 40));
        // Values the messages do not carry, so that a partly applied message would be seen as a
        // change of 7 or 0x44.
        target->SetLastRecv(7);
        target->SetMoveType(0x44);
        // Shortens the declared length and leaves the bytes in place. The update message is used
        // twice and is cut to 26 first and to 16 after that.
        c.m_Msg->SetDataLen(c.m_Length);
        m_Log.Clear();
        EXPECT_FALSE(c.m_Apply(*target, *c.m_Msg));
        EXPECT_EQ(m_Log.Count("Recoverable error."), 1u);
        EXPECT_EQ(target->GetLastRecv(), 7);
        EXPECT_EQ(target->GetMoveType(), 0x44);
        EXPECT_FALSE(target->GetWalkLoopData().HasDestination());
    }
    CMsg_delete(update);
    CMsg_delete(prototype);
    CMsg_delete(additional);
    CMsg_delete(instance);
}

TEST_F(CMovingElementTest, AnUnknownDestinationElementGetsOnePlaceholderUnderTheWorldRoot)
{
    const TUniqueID unknown(0x4444, 0);
    std::vector<uint8_t> body(CMovingElement::c_UpdateInstanceLength, 0);
    TBody head;
    head.Id(c_WalkerID).U16(62).U8(1);
    std::copy(head.Bytes().begin(), head.Bytes().end(), body.begin());
    // Bit 0x80 without bit 0x100 in the next byte makes the destination an element, whose id
    // follows at byte 19.
    body[15] = 0x81;  // wants to move, has a destination given as an element
    TBody id;
    id.Id(unknown);
    std::copy(id.Bytes().begin(), id.Bytes().end(), body.begin() + 19);
    const uint32_t children = m_World->GetChildCount();
    // The second round has to find the placeholder made by the first. That is why the child count
    // may rise by one over both rounds and the log line appears a single time.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        CMsg* msg = Inbound(emUpdateInstance, body);
        ASSERT_NE(msg, nullptr);
        ASSERT_TRUE(m_Walker->UpdateInstance(*msg));
        CMsg_delete(msg);
        CMapLocatedElement* chased = m_Walker->GetWalkLoopData().m_DestElement;
        ASSERT_NE(chased, nullptr);
        EXPECT_EQ(chased->GetUniqueID(), unknown);
        EXPECT_EQ(chased->GetElementState(), esDummy);
        EXPECT_EQ(chased->GetController(), m_World);
        EXPECT_EQ(m_World->GetChildCount(), children + 1);
    }
    EXPECT_EQ(m_Log.Count("Creating Dummy for it"), 1u);
}

TEST_F(CMovingElementTest, UpdateInstanceOfAnotherPlayersElementInMySquaresIsIgnored)
{
    CMsg* msg = m_Walker->BuildUpdateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    SetTargetElementID(*msg, c_WalkerID);
    CPlayerElement* other = Make<CPlayerElement>(TUniqueID(0x6000, 0), CPlayerElement::c_ElementType);
    other->SetStateAndTicking(esPresent);
    m_World->InsertChild(*other, false);
    // Both conditions are needed for the message to be ignored: another player controls the
    // element, and it began its tick in the client's soldier squares. The two other cases drop one
    // condition each.
    struct TCase
    {
        const char* m_Name;
        bool m_InMySquare;
        CPlayerElement* m_Controller;
        bool m_Ignored;
    } cases[] = {{"another player's, in my squares", true, other, true},
                 {"mine, in my squares", true, m_Client, false},
                 {"another player's, elsewhere", false, other, false}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Walker->ChangeControllerOfSubTree(*c.m_Controller, false, false);
        // The flag is set by hand, as this fixture has no hash that would work it out from
        // soldiers.
        m_Walker->SetTickStartInMySoldierSquare(c.m_InMySquare);
        m_Log.Clear();
        m_Walker->Lock();
        (void)m_Walker->HandleMessage(msg);
        m_Walker->Unlock();
        EXPECT_EQ(m_Log.Count("Ignoring update instance"), c.m_Ignored ? 1u : 0u);
    }
    // Return the walker to the client, its controller when the fixture was set up, before
    // teardown.
    m_Walker->ChangeControllerOfSubTree(*m_Client, false, false);
    CMsg_delete(msg);
}

TEST_F(CMovingElementTest, EachMovementCommandIsObeyed)
{
    CMovingElement* leader = MakeWalker(TUniqueID(0x2011, 0), At(50, 50));
    const CMapLocation start = At(40, 40);
    // A relative go command reaches 18 cells: from x 40 to 58 is obeyed, from y 40 to 21 is 19
    // cells and changes nothing. The handler still reports the message as handled in both cases,
    // so the walk record and not the result shows whether the command took effect.
    struct TCase
    {
        const char* m_Name;
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
        TWalkView m_Expected;
        bool m_Handled;
    } cases[] = {
        {"go to a position 5 cells away", 63, Relative(start, At(45, 38), 3), {At(45, 38), nullptr, true, 63, 1}, true},
        {"go to a position 18 cells away", 63, Relative(start, At(58, 40), 3), {At(58, 40), nullptr, true, 63, 1}, true},
        {"go to a position 19 cells away", 63, Relative(start, At(40, 21), 3), {NULLPOINT, nullptr, false, 0, 0}, true},
        {"go to where it stands", 63, Relative(start, start, 3), {NULLPOINT, nullptr, false, 0, 0}, true},
        {"go to an absolute position", 64, TBody().Id(m_Map->GetUniqueID()).U32(300).U32(7).U8(2), {At(300, 7), nullptr, true, 64, 1}, true},
        {"follow a leader", 66, TBody().Id(leader->GetUniqueID()).U8(1).U8(0xFE).U8(3), {At(50, 50), leader, true, 66, 1}, true},
        {"follow an unknown leader", 66, TBody().Id(TUniqueID(0x7777, 0)).U8(1).U8(0).U8(0), {NULLPOINT, nullptr, false, 0, 0}, true},
        {"chase an element not in an active square", 62, TBody().Id(leader->GetUniqueID()).U8(1), {NULLPOINT, nullptr, false, 0, 0}, true},
        {"stop moving", 67, {}, {NULLPOINT, nullptr, false, 0, 0}, true},
        {"stop moving (server)", 68, {}, {NULLPOINT, nullptr, false, 0, 0}, true},
        {"hold position", 69, {}, {NULLPOINT, nullptr, false, 69, 0}, true},
        {"hold position (server)", 70, {}, {NULLPOINT, nullptr, false, 70, 0}, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Starting from a reset walk, a record of zeros means that the command left the walker
        // idle. Hold position differs from stop by keeping its own id as the last command
        // received.
        m_Walker->ResetWalkLoop();
        EXPECT_EQ(Handle(*m_Walker, c.m_Id, c.m_Body), c.m_Handled);
        EXPECT_EQ(View(*m_Walker), c.m_Expected);
    }
    // A stop ends a walk in progress.
    ASSERT_TRUE(Handle(*m_Walker, 63, Relative(start, At(45, 38), 3)));
    ASSERT_TRUE(Handle(*m_Walker, 67, {}));
    EXPECT_EQ(View(*m_Walker), (TWalkView{NULLPOINT, nullptr, false, 0, 0}));
    // Put elsewhere by the server, the walker does not walk on toward its old target.
    for (const uint16_t walk : {uint16_t(63), uint16_t(66)})
    {
        SCOPED_TRACE(walk);
        // The relative form is encoded from where the walker stands now, because the first round
        // has already moved it to (30, 31).
        ASSERT_TRUE(Handle(*m_Walker, walk,
                           walk == 63 ? Relative(m_Walker->GetPosition(), At(45, 38), 3)
                                      : TBody().Id(leader->GetUniqueID()).U8(1).U8(0).U8(0)));
        ASSERT_TRUE(m_Walker->GetWantsToMove());
        ASSERT_TRUE(Deliver(*m_Client, pmSetPosition,
                            TBody().Id(c_WalkerID).Id(m_Map->GetUniqueID()).U32(30).U32(31).Zeros(2)));
        EXPECT_EQ(m_Walker->GetPosition(), At(30, 31));
        EXPECT_EQ(View(*m_Walker), (TWalkView{NULLPOINT, nullptr, false, 0, 0}));
    }
    ASSERT_TRUE(Deliver(*m_Client, pmSetPosition,
                        TBody().Id(c_WalkerID).Id(m_Map->GetUniqueID()).U32(40).U32(40).Zeros(2)));
    // The formation offsets come with the leader.
    ASSERT_TRUE(Handle(*m_Walker, 66, TBody().Id(leader->GetUniqueID()).U8(1).U8(0xFE).U8(3)));
    EXPECT_EQ(m_Walker->GetWalkLoopData().m_ParallelOffsetX, -2);
    EXPECT_EQ(m_Walker->GetWalkLoopData().m_ParallelOffsetY, 3);
    // Speed.
    EXPECT_TRUE(Handle(*m_Walker, 71, {33}));
    EXPECT_EQ(m_Walker->GetDesiredMovementPoints(), 33);
    EXPECT_EQ(m_Log.CountRecords(15), 1u);
}

TEST_F(CMovingElementTest, MalformedCommandsAreDroppedWithoutChange)
{
    m_ExpectRecoverable = true;
    // Most bodies are one byte or more short of what their command needs: 9 for command 62, 3 for
    // 63 and 65, 17 for 64, 11 for 66 and 1 for 71. The second entry for 64 has the full length
    // and fails on its map instead.
    struct TCase
    {
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
    } cases[] = {{62, TBody().Zeros(8)},
                 {63, {1, 1}},
                 {64, TBody().Zeros(16)},
                 {64, TBody().Id(TUniqueID(0x7777, 0)).U32(3).U32(3).U8(0)},  // no such map
                 {65, {1, 1}},
                 {66, TBody().Zeros(10)},
                 {71, {}}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Id << " with " << c.m_Body.size() << " bytes");
        m_Walker->ResetWalkLoop();
        // Command 71 has no effect on the walk, so its damage would show here; 12 is a value no
        // earlier step has set.
        m_Walker->SetDesiredMovementPoints(12);
        m_Log.Clear();
        // A malformed command counts as handled: it is logged once and dropped, and not passed on
        // as unknown.
        EXPECT_TRUE(Handle(*m_Walker, c.m_Id, c.m_Body));
        EXPECT_EQ(m_Log.Count("Recoverable error."), 1u);
        EXPECT_EQ(View(*m_Walker), (TWalkView{NULLPOINT, nullptr, false, 0, 0}));
        EXPECT_EQ(m_Walker->GetDesiredMovementPoints(), 12);
    }
}

TEST_F(CMovingElementTest, ContainedAndClosedMapElementsRefuseCommands)
{
    CMovingElement* onClosed = MakeWalker(TUniqueID(0x2014, 0), At(40, 40, m_Closed));
    for (uint16_t id = 62; id <= 71; ++id)
    {
        SCOPED_TRACE(id);
        // Builds a body of the right length for each id, so a refusal comes from the map and not
        // from the length check. Ids 68 to 70 have no body.
        std::vector<uint8_t> body(id == 64 ? 17 : id == 66 ? 11
                                              : id == 62   ? 9
                                              : id <= 65   ? 3
                                              : id == 71   ? 1
                                                           : 0,
                                  0);
        if (id == 63 || id == 65)
            body = Relative(At(40, 40, m_Closed), At(42, 42, m_Closed), 0);
        // Ids up to 68 are the movement commands the closed map turns away. Hold position and the
        // change of speed, 69 to 71, do not depend on the map and are handled there.
        const bool movement = id <= 68;
        const bool handled = Handle(*onClosed, id, body);
        if (movement)
            EXPECT_FALSE(handled);
        else
            EXPECT_TRUE(handled);
    }
    // A contained element logs and ignores position commands.
    m_Walker->ContainElement(*onClosed);
    // The relative go command reports itself handled while the two others do not, and the three
    // together leave two log lines. None of them may give the carried element a destination.
    EXPECT_TRUE(Handle(*onClosed, 63, Relative(At(40, 40), At(42, 42), 0)));
    EXPECT_FALSE(Handle(*onClosed, 64, TBody().Id(m_Map->GetUniqueID()).U32(3).U32(3).U8(0)));
    EXPECT_FALSE(Handle(*onClosed, 65, Relative(At(40, 40), At(41, 41), 0)));
    EXPECT_EQ(m_Log.Count("received movement command for contained element"), 2u);
    EXPECT_FALSE(onClosed->GetWalkLoopData().HasDestination());
    // Let the element out again before the fixture takes the tree apart.
    EXPECT_TRUE(onClosed->Decontain(false, NULLPOINT, nullptr));
}

TEST_F(CMovingElementTest, SendingCommandsBuildsTheirBodies)
{
    CMovingElement* leader = MakeWalker(TUniqueID(0x2011, 0), At(50, 50));
    CVariant formation(leader);
    // The offsets travel with the leader inside the variant. On the wire they become one signed
    // byte each, so -4 is expected as 0xFC.
    formation.SetAuxData(-4, 6);
    // The first case passes 0x15 and expects 0x05, which shows that bit 0x10 of the argument is
    // not sent in a go command.
    struct TCase
    {
        const char* m_Name;
        uint16_t m_Id;
        // A plain function pointer is enough, since the lambdas capture nothing; whatever they
        // need comes in as arguments.
        bool (*m_Send)(CMovingElement&, CMovingElement&, CVariant&, const CMapLocation&);
        std::vector<uint8_t> m_Body;
        int32_t m_WaitTick;  // -1: the translate wait
    } cases[] = {
        {"go to a position", 63,
         [](CMovingElement& w, CMovingElement&, CVariant&, const CMapLocation& at) {
             return w.SendGoCommand(at.Offset(2, -3), 0x15);
         },
         Relative(At(40, 40), At(42, 37), 0x05), -1},
        {"chase an element", 62,
         [](CMovingElement& w, CMovingElement& l, CVariant&, const CMapLocation&) { return w.SendGoCommand(&l, 4); },
         TBody().Id(leader->GetUniqueID()).U8(4), -1},
        {"go to an absolute position", 64,
         [](CMovingElement& w, CMovingElement&, CVariant&, const CMapLocation& at) {
             return w.SendGoAbsCommand(at.Offset(500, 1), 3);
         },
         TBody().Id(m_Map->GetUniqueID()).U32(540).U32(41).U8(3), CMovingElement::c_NoAIReconsider},
        {"follow a leader", 66,
         [](CMovingElement& w, CMovingElement&, CVariant& v, const CMapLocation&) {
             return w.SendGoParallelCommand(v, 2);
         },
         TBody().Id(leader->GetUniqueID()).U8(2).U8(0xFC).U8(6), CMovingElement::c_NoAIReconsider},
        {"hold position", 69, [](CMovingElement& w, CMovingElement&, CVariant&, const CMapLocation&) { return w.SendHoldPositionCommand(); }, {}, CMovingElement::c_NoAIReconsider},
        {"change speed", 71, [](CMovingElement& w, CMovingElement&, CVariant&, const CMapLocation&) { return w.SendChangeSpeedCommand(9); }, {9}, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Loopback->ClearCaptured();
        // Start from 0, so that a positive wait can only have been set by the send. The change of
        // speed is expected to leave it at 0.
        m_Walker->SetAIWaitTick(0);
        ASSERT_TRUE(c.m_Send(*m_Walker, *leader, formation, At(40, 40)));
        const std::vector<TSent> sent = SentOfType(c.m_Id);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].GetElementID(), c_WalkerID.Get64());
        EXPECT_EQ(sent[0].GetBody(), c.m_Body);
        if (c.m_WaitTick >= 0)
            EXPECT_EQ(m_Walker->GetAIWaitTick(), c.m_WaitTick);
        else
            EXPECT_GT(m_Walker->GetAIWaitTick(), 0);
    }
    // Stop is sent only while the element acts or moves.
    m_Loopback->ClearCaptured();
    m_Walker->ResetWalkLoop();
    EXPECT_FALSE(m_Walker->SendStopMovingCommand());
    // Wanting to act is sufficient by itself: the walk was just reset and has no destination.
    m_Walker->SetWantsToAct(1);
    EXPECT_TRUE(m_Walker->SendStopMovingCommand());
    EXPECT_EQ(SentOfType(67).size(), 1u);
}

TEST_F(CMovingElementTest, CommandsAlreadyInForceAreNotSentAgain)
{
    const CMapLocation target = At(44, 44);
    // The command is put in force by handling it as if it came from the server. Sending alone does
    // not do this, as the loopback merely captures what goes out.
    ASSERT_TRUE(Handle(*m_Walker, 63, Relative(At(40, 40), target, 0)));
    m_Loopback->ClearCaptured();
    EXPECT_FALSE(m_Walker->SendGoCommand(target, 0));
    // One cell further is a different destination and goes out. Together with the repeat after the
    // stop this makes the two captured commands counted below.
    EXPECT_TRUE(m_Walker->SendGoCommand(At(45, 44), 0));
    EXPECT_FALSE(m_Walker->SendGoCommand(At(45, 44, m_Closed), 0));  // another map
    // After a stop the same destination is sent again.
    ASSERT_TRUE(Handle(*m_Walker, 67, {}));
    // Destination and last command look the same as before the stop, and still the command has to
    // be sent, because the stop ended the walk it belonged to.
    m_Walker->ChasePosition(target, 0, 0);
    m_Walker->SetLastRecv(63);
    EXPECT_TRUE(m_Walker->SendGoCommand(target, 0));
    EXPECT_EQ(SentOfType(63).size(), 2u);

    m_Walker->SetDesiredMovementPoints(9);
    EXPECT_FALSE(m_Walker->SendChangeSpeedCommand(9));
    m_Walker->SetLastRecv(69);
    EXPECT_FALSE(m_Walker->SendHoldPositionCommand());
    EXPECT_TRUE(SentOfType(71).empty());
    EXPECT_TRUE(SentOfType(69).empty());
}

TEST_F(CMovingElementTest, TheAIPathGoesWithAIControlAndRecycling)
{
    // A chunk holds the path object and 64 points. The first path, with 32, fits; the second, with
    // 200, needs a separate array, and its last index is written and read to show that the array
    // is long enough.
    CAllocator paths{static_cast<uint32_t>(sizeof(CPath) + 64 * sizeof(CMapLocation)), 4, 4, 0, 0, "Test Paths"};
    CPath* path = CPath::Create(paths, 32, c_WalkerID);
    ASSERT_NE(path, nullptr);
    // Points that do not fit the chunk get an array of their own.
    CPath* longPath = CPath::Create(paths, 200, c_WalkerID);
    ASSERT_NE(longPath, nullptr);
    longPath->GetPoint(199) = At(3, 4);
    EXPECT_EQ(longPath->GetPoint(199), At(3, 4));
    CPath::Release(longPath);
    path->GetPoint(31) = At(1, 2);
    // SetAIPath takes over a reference and does not add one. Created with one and raised to two,
    // the count falls back to one when the walker lets go, which leaves the test's own reference
    // to hand over a few lines later.
    path->AddRef();
    m_Walker->SetAIPath(path);
    m_Walker->SetAIPathIndex(3);
    m_Walker->SetThinkingState(eaitsNotThinking);
    EXPECT_EQ(m_Walker->GetAIPath(), nullptr);
    EXPECT_EQ(m_Walker->GetAIPathIndex(), 0);
    EXPECT_EQ(path->GetReferenceCount(), 1);
    m_Walker->SetAIPath(path);
    // With true the walker keeps its path; with false it gives up the last reference, and the
    // chunk returns to the allocator.
    m_Walker->CleanBeforeRecycling(true);
    EXPECT_EQ(m_Walker->GetAIPath(), path);
    m_Walker->CleanBeforeRecycling(false);
    EXPECT_EQ(m_Walker->GetAIPath(), nullptr);
    EXPECT_EQ(paths.GetAvailableChunks(), paths.GetTotalChunks());
    // Releasing null is allowed and leaves a log line.
    CPath::Release(nullptr);
    EXPECT_EQ(m_Log.Count("Delete of NULL Path"), 1u);
}

TEST_F(CMovingElementTest, AttributeNamesAndEditorRows)
{
    // Names are matched without regard to case. The spelling without the second e is part of the
    // names, so correcting it here or in the element would break the lookup.
    EXPECT_EQ(m_Walker->ParseCharAttributeName("movingelementdesiredmovmentpoints"), 2);
    EXPECT_EQ(m_Walker->ParseShortAttributeName("MOVINGELEMENTMOVETYPE"), 0);
    // The combined lookup puts the byte attributes behind an offset, so the byte attribute with
    // index 1 is found at that offset plus 1.
    EXPECT_EQ(m_Walker->ParseAttributeName("MovingElementCurrentMovmentPoints"), c_FirstCharCombinedIndex + 1);
    EXPECT_EQ(m_Walker->ParseCharAttributeName("Speed"), -1);
    EXPECT_STREQ(m_Walker->GetCharAttributeName(0), "MovingElementBaseMovmentPoints");
    EXPECT_STREQ(m_Walker->GetShortAttributeName(1), "<Unknown>");
    // An index that exists can be edited; one past the last attribute answers read-only, as short
    // index 1 and byte index 3 do.
    EXPECT_FALSE(m_Walker->AdminIsShortAttributeReadOnly(0));
    EXPECT_TRUE(m_Walker->AdminIsShortAttributeReadOnly(1));
    EXPECT_FALSE(m_Walker->AdminIsCharAttributeReadOnly(2));
    EXPECT_TRUE(m_Walker->AdminIsCharAttributeReadOnly(3));

    CBaseElement::TMetaData rows[16];
    int32_t count = 0;
    m_Walker->GetMetaData(rows, count, 16);
    ASSERT_GE(count, 4);
    // The moving rows come last, so they are counted from the end and the test does not depend on
    // how many rows the layers below add.
    const CBaseElement::TMetaData& current = rows[count - 1];
    EXPECT_EQ(rows[count - 4].m_Key, "Move Type");
    EXPECT_EQ(current.m_Key, "Current Point");
    EXPECT_EQ(current.m_Section, "MOVEMENT CLASS PARAMETERS");
    EXPECT_EQ(current.m_AttributeStorage, 4);
    EXPECT_EQ(current.m_AttributeIndex, 1);
    // No row past the caller's room.
    int32_t few = 0;
    // The limit cuts into the moving rows, two short of what they need, and the count stops
    // exactly there.
    m_Walker->GetMetaData(rows, few, count - 2);
    EXPECT_EQ(few, count - 2);
}
}  // namespace

namespace
{
TEST_F(CMovingElementTest, TheTickHandlesQueuedCommands)
{
    m_Walker->ChasePosition(At(44, 44), 0, 0);
    m_Walker->SetLastRecv(63);
    m_Walker->SetWantsToAct(1);
    // The element owns both messages from here on. They are handled in order during the tick, and
    // the queue must be empty afterwards.
    m_Walker->PushMessage(Inbound(mmStopMovingCommand, {}));
    m_Walker->PushMessage(Inbound(mmChangeDesiredMoveSpeed, {21}));
    m_Walker->Lock();
    // Outside the client's soldier squares the element takes no step of its own.
    EXPECT_FALSE(m_Walker->ProcessTick());
    m_Walker->Unlock();
    EXPECT_TRUE(m_Walker->GetMsgQueue().IsEmpty());
    EXPECT_EQ(View(*m_Walker), (TWalkView{NULLPOINT, nullptr, false, 0, 0}));
    EXPECT_EQ(m_Walker->GetDesiredMovementPoints(), 21);
}

TEST_F(CMovingElementTest, CopiesTakeTheMovingLayerOnlyFromRelatedTypes)
{
    CMovingElement* source = MakeWalker(TUniqueID(0x2020, 0), At(40, 40));
    source->SetBaseMovementPoints(13);
    source->SetDesiredMovementPoints(10);
    source->SetCurrentMovementPoints(-2);
    source->SetMoveType(0x8001);
    // A source in the middle of a chase, with a debt of 2 points and a turning row of its own, so
    // there is something for each kind of copy to take or to leave.
    source->ChaseElement(m_Walker, 4, 0);
    source->GetWalkLoopData().ClockWise = 3;

    CMovingElement* state = MakeWalker(TUniqueID(0x2021, 0), At(40, 40));
    state->ChasePosition(At(41, 41), 0, 0);
    state->SetLastRecv(63);
    // Copies what describes the class: base points, desired points and move type. Current points
    // become 0 and not -2, and the walk the receiver had is ended and not replaced by that of the
    // source.
    state->CopyStateFrom(*source);
    EXPECT_EQ(state->GetBaseMovementPoints(), 13);
    EXPECT_EQ(state->GetDesiredMovementPoints(), 10);
    EXPECT_EQ(state->GetCurrentMovementPoints(), 0);
    EXPECT_EQ(state->GetMoveType(), 0x8001);
    EXPECT_EQ(View(*state), (TWalkView{NULLPOINT, nullptr, false, 0, 0}));

    CMovingElement* instance = MakeWalker(TUniqueID(0x2022, 0), At(40, 40));
    // An instance copy goes further and takes the points, the chased element, the range and the
    // turning row, so the receiver carries on with the same walk.
    instance->CopyInstanceFrom(*source);
    EXPECT_EQ(instance->GetCurrentMovementPoints(), -2);
    EXPECT_EQ(instance->GetWalkLoopData().m_DestElement, m_Walker);
    EXPECT_EQ(instance->GetWalkLoopData().m_DestRange, 4);
    EXPECT_EQ(instance->GetWalkLoopData().ClockWise, 3);
    EXPECT_TRUE(instance->GetWantsToMove());

    // A plain attribute element has no moving layer to give.
    CAttributeElement* unit = MakeUnit(TUniqueID(0x2023, 0));
    CMovingElement* untouched = MakeWalker(TUniqueID(0x2024, 0), At(40, 40));
    untouched->CopyInstanceFrom(*unit);
    EXPECT_EQ(untouched->GetBaseMovementPoints(), 6);
    EXPECT_EQ(untouched->GetMoveType(), 0x0003);
}
}  // namespace

namespace
{
// A prototype file and a constants file in a temporary directory, read through the real
// configuration.
class CMovingElementFileTest : public CMovingElementTest
{
protected:
    void SetUp() override
    {
        CMovingElementTest::SetUp();
        // A fresh folder each time: a death test's child never reaches TearDown, and a later
        // process given the same id would read what it left.
        std::string pattern = (std::filesystem::temp_directory_path() / "moving-test-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer it is given, so the pattern has to be a
        // writable string, and it holds the real name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        std::filesystem::create_directories(m_Root);
        ASSERT_TRUE(ConfigurationCreate(&m_Configuration));
        m_Core.m_Configuration = m_Configuration;
    }
    void TearDown() override
    {
        // Detach the configuration from the core before destroying it, so that nothing in the
        // remaining teardown reaches a deleted object.
        m_Core.m_Configuration = nullptr;
        if (m_Configuration)
            m_Configuration->Destroy();
        std::filesystem::remove_all(m_Root);
        CMovingElementTest::TearDown();
    }
    std::string Write(const char* name, const std::string& text)
    {
        const std::filesystem::path path = m_Root / name;
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is given to a reader.
        std::ofstream(path) << text;
        return path.string();
    }

    std::filesystem::path m_Root;
    CConfiguration* m_Configuration = nullptr;
};

TEST_F(CMovingElementFileTest, PrototypeAndConstantsFilesFillTheMovingLayer)
{
    // The move type is read as hexadecimal with or without the prefix: 1f becomes 31.
    struct TCase
    {
        const char* m_MoveType;
        uint16_t m_Expected;
    } cases[] = {{"0x8003", 0x8003}, {"1f", 0x001F}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_MoveType);
        const std::string file = Write((std::string("Walker") + c.m_MoveType + ".dat").c_str(),
                                       "[BASE CLASS PARAMETERS]\nName=Walker\nCorporeal=SmallCorporeal\nLOSRange=5\n"
                                       "[MOVEMENT CLASS PARAMETERS]\nMove Type=" +
                                           std::string(c.m_MoveType) + "\nMove Point Base=7\n");
        CMovingElement* prototype = Place<CMovingElement>(TUniqueID(m_NextID++, 0), c_WalkerType);
        ASSERT_TRUE(prototype->ReadFromFile(file.c_str()));
        EXPECT_EQ(prototype->GetMoveType(), c.m_Expected);
        EXPECT_EQ(prototype->GetBaseMovementPoints(), 7);
        // Reading the file also fills the current points from the base, in contrast to the
        // creation message, which leaves them at 0.
        EXPECT_EQ(prototype->GetCurrentMovementPoints(), 7);
        EXPECT_EQ(prototype->GetDesiredMovementPoints(), CMovingElement::c_DefaultDesiredPoints);
    }
    const std::string constants = Write("Constants.dat", "[MOVING CLASS CONSTANTS]\nMove Parallel Speed Factor=3\n");
    // The factor is static and shared by all moving elements. It is set to 0 first so that the 3
    // must come from the file, and set back so that later tests see their usual rates.
    CMovingElement::LOG_MOVE_PARALLEL_SPEED_FACTOR = 0;
    EXPECT_TRUE(m_Walker->ReadConstantsFromFile(constants.c_str()));
    EXPECT_EQ(CMovingElement::LOG_MOVE_PARALLEL_SPEED_FACTOR, 3);
    CMovingElement::LOG_MOVE_PARALLEL_SPEED_FACTOR = 0;
}
}  // namespace

namespace
{
// The same world with a main spatial hash; once the tests make the client its controller,
// the client's walkers stand in active squares where it has soldiers.
class CMovingElementHashTest : public CMovingElementTest
{
protected:
    void SetUp() override
    {
        // The hash has to be in place before the base class sets up, because that already places
        // the first walker, and a position is entered in the squares as it is set.
        m_Core.m_RevPosHT = &m_Hash;
        ASSERT_TRUE(m_Hash.InitSquares());
        CMovingElementTest::SetUp();
    }
    // Called by the base class between the creation of the client and the first placement.
    void WorldReady() override { m_Hash.m_HTController = m_Client; }
    void TearDown() override
    {
        // Elements leave the hash before the tree goes.
        for (CMovingElement* walker : m_Walkers)
            if (walker->IsInRevPos() && !walker->IsContained())
                walker->SetPosition(NULLPOINT);
        CMovingElementTest::TearDown();
        // Cleared after the tree is gone, since the hash outlives the client it points to.
        m_Hash.m_HTController = nullptr;
    }

    CRevPosHTCached m_Hash{64, 6, nullptr, 0, CRevPosHTCached::c_CachedSquareSize};
};

TEST_F(CMovingElementHashTest, ANeighbourInAnActiveSquareIsChased)
{
    CMovingElement* target = MakeWalker(TUniqueID(0x2030, 0), At(52, 52));
    CMovingElement* walker = MakeWalker(TUniqueID(0x2031, 0), At(41, 41));
    // Also on the map, but too far away for its square to count as near the walker.
    CMovingElement* far = MakeWalker(TUniqueID(0x2032, 0), At(200, 200));
    ASSERT_TRUE(target->IsInActiveSquare());
    ASSERT_TRUE(walker->IsInMySoldierSquare());
    struct TCase
    {
        const char* m_Name;
        CMovingElement* m_Target;
        bool m_Chased;
    } cases[] = {{"a neighbour", target, true}, {"three squares away", far, false}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        walker->ResetWalkLoop();
        EXPECT_TRUE(Handle(*walker, mmGoElement, TBody().Id(c.m_Target->GetUniqueID()).U8(0x13)));
        // Being refused still counts as handled. What differs is the walk: a target out of reach
        // leaves the walker idle, with no last command.
        EXPECT_EQ(walker->GetWalkLoopData().m_DestElement, c.m_Chased ? c.m_Target : nullptr);
        EXPECT_EQ(walker->GetLastRecv(), c.m_Chased ? 62 : 0);
        EXPECT_EQ(walker->GetWantsToAct(), c.m_Chased ? 1 : 0);
    }
    // In the client's soldier squares the element walks by itself: the server's step is not taken.
    EXPECT_FALSE(Handle(*walker, mmGoPositionBSAction, Relative(At(41, 41), At(42, 42), 0)));
}

TEST_F(CMovingElementHashTest, InMySoldierSquaresTheTickTakesTheDependentAction)
{
    CMovingElement* walker = MakeWalker(TUniqueID(0x2033, 0), At(41, 41));
    ASSERT_TRUE(walker->IsInMySoldierSquare());
    walker->PushMessage(Inbound(mmChangeDesiredMoveSpeed, {5}));
    m_Log.Clear();
    walker->Lock();
    // The result is true here and false in the test without a hash: the tick began in a soldier
    // square, so the element takes its own step after the queued message is handled.
    EXPECT_TRUE(walker->ProcessTick());
    walker->Unlock();
    EXPECT_TRUE(walker->GetTickStartInMySoldierSquare());
    EXPECT_EQ(walker->GetDesiredMovementPoints(), 5);
    EXPECT_EQ(m_Log.CountRecords(11), 1u);
}
}  // namespace

namespace
{
// A map of flat cells (type 1, cost 10) at height 10, with walls (type 2, impassable) and
// rough cells (type 3, cost 14) laid by the tests, on the cached hash with a timer.
class TStepMap : public CBaseMap
{
public:
    using CBaseMap::CBaseMap;
    bool AllowsMovementCommands() override { return true; }
    bool GetTerrainAt(const CMapLocation& where, TTerrain& terrain) override
    {
        const auto at = m_Types.find({where.x, where.y});
        // Cells without an entry are flat, so a test lists just its obstacles.
        terrain = MakeTerrain(10, at == m_Types.end() ? 1 : at->second);
        return true;
    }
    std::map<std::pair<int32_t, int32_t>, uint8_t> m_Types;
};

class CMovingElementStepTest : public CMovingElementHashTest
{
protected:
    static constexpr uint8_t c_Wall = 2;
    static constexpr uint8_t c_Rough = 3;

    void SetUp() override
    {
        // The timer comes first for the same reason as the hash: it is there before the base class
        // places elements.
        m_Core.m_Timer = &m_Timer;
        CMovingElementHashTest::SetUp();
        m_Costs[1].m_Cost = 10;
        // The wall type gets no cost of its own; its entry stays zeroed.
        m_Costs[c_Rough].m_Cost = 14;
        m_Steps = Place<TStepMap>(TUniqueID(0x2003, 0), c_MapType);
        // The map is given the addresses of tables in this fixture, so a test can still change a
        // cost later, as the last walking test does with type 4.
        m_Steps->SetMovementTables(&m_Costs, &m_Classes, 16, 0);
    }
    void TearDown() override
    {
        CMovingElementHashTest::TearDown();
        m_Core.m_Timer = nullptr;
    }
    CMapLocation S(int32_t x, int32_t y) const { return CMapLocation(m_Steps, x, y); }
    CMovingElement* Walker(int32_t x, int32_t y, uint8_t base = 10)
    {
        CMovingElement* walker = MakeWalker(TUniqueID(m_NextID++, 0), S(x, y));
        walker->SetBaseMovementPoints(base);
        // Walkers start with no points, so the points after a tick can be worked out from the base
        // and the cost of the step.
        walker->SetCurrentMovementPoints(0);
        return walker;
    }
    // Lays terrain and refills the cached squares that hold it.
    void Lay(uint8_t type, std::initializer_list<std::pair<int32_t, int32_t>> cells)
    {
        for (const auto& cell : cells)
        {
            m_Steps->m_Types[cell] = type;
            // The walk reads terrain from the cached square and not from the map, so a changed
            // cell has no effect until its square is filled again.
            m_Hash.GetCachedSquare(S(cell.first, cell.second), false)->Fill();
        }
    }
    void ClearTerrain()
    {
        // The list is copied before it is cleared, because the cells in it say which squares must
        // be refilled.
        const auto laid = m_Steps->m_Types;
        m_Steps->m_Types.clear();
        for (const auto& [cell, type] : laid)
            m_Hash.GetCachedSquare(S(cell.first, cell.second), false)->Fill();
    }
    void Go(CMovingElement& walker, const CMapLocation& where, uint8_t range = 0, int32_t lookAhead = 0)
    {
        walker.Lock();
        // Puts the walker in the state a handled go command leaves, without a message and its
        // limit on distance. With a look-ahead of 0 no detour is simulated at the start and the
        // turning row stays at its default of 1.
        walker.ChasePosition(where, range, lookAhead);
        walker.SetLastRecv(mmGoPosition);
        walker.SetWantsToAct(1);
        walker.Unlock();
    }
    // One tick of the world for one walker; returns the position after it.
    CMapLocation Tick(CMovingElement& walker)
    {
        // Time moves on by one for each call, also when several walkers are ticked in turn.
        m_Timer.SetCurrentTimeTick(++m_TickNumber);
        walker.Lock();
        (void)walker.ProcessTick();
        walker.Unlock();
        return walker.GetPosition();
    }
    // Ticks until the walk ends or `limit` ticks passed; every position taken, in order.
    std::vector<CMapLocation> Walk(CMovingElement& walker, int32_t limit)
    {
        std::vector<CMapLocation> trace;
        for (int32_t i = 0; i < limit && walker.GetWantsToMove(); ++i)
        {
            const CMapLocation p = Tick(walker);
            // Ticks spent standing still are merged. The starting cell is not recorded unless the
            // first tick makes no step, in which case it becomes the first entry.
            if (trace.empty() || p != trace.back())
                trace.push_back(p);
        }
        return trace;
    }
    size_t Records(int module, uint32_t id) const
    {
        // Counts the log records of one module and id, which the tests use to confirm which branch
        // a step took.
        size_t n = 0;
        for (const auto& record : m_Log.m_Records)
            n += record.m_Module == module && record.m_Id == id ? 1 : 0;
        return n;
    }

    // Declared before the timer, which is built with its address.
    CVirtualClock m_Clock;
    CHighLevelTimer m_Timer{&m_Clock, TAILoadSettings{}};
    uint32_t m_TickNumber = 100;
    TMovementCostTable m_Costs{};
    TTerrainEquivalenceTable m_Classes{};
    TStepMap* m_Steps = nullptr;
};
}  // namespace

namespace
{
TEST_F(CMovingElementStepTest, WalksOnTheTestMap)
{
    using TCells = std::vector<std::pair<int32_t, int32_t>>;
    // The wall closes three cells in front of the start, and the ring surrounds (45, 40) on all
    // eight sides. A walker can get round the first, but no sequence of steps enters the second.
    const TCells wall = {{42, 39}, {42, 40}, {42, 41}};
    const TCells ring = {{44, 39}, {44, 40}, {44, 41}, {45, 39}, {45, 41}, {46, 39}, {46, 40}, {46, 41}};
    struct TCase
    {
        const char* m_Name;
        CMapLocation m_Start;
        CMapLocation m_Destination;
        uint8_t m_Range;
        int8_t m_ClockWise;  // -1: what the start picked
        TCells m_Walls;
        std::vector<CMapLocation> m_Trace;  // empty: not compared
        CMapLocation m_FirstStep;
        CMapLocation m_End;
        bool m_Arrives;
    } cases[] = {
        {"straight", S(40, 40), S(45, 40), 0, -1, {}, {S(41, 40), S(42, 40), S(43, 40), S(44, 40), S(45, 40)}, S(41, 40), S(45, 40), true},
        {"diagonal", S(40, 40), S(43, 43), 0, -1, {}, {S(41, 41), S(42, 42), S(43, 43)}, S(41, 41), S(43, 43), true},
        {"blocked, detour to -y", S(41, 40), S(45, 40), 0, 0, wall, {}, S(41, 39), S(45, 40), true},
        {"blocked, detour to +y", S(41, 40), S(45, 40), 0, 1, wall, {}, S(41, 41), S(45, 40), true},
        {"unreachable", S(40, 40), S(45, 40), 0, -1, ring, {}, S(41, 40), NULLPOINT, false},
        {"within range 2", S(40, 40), S(46, 40), 2, -1, {}, {S(41, 40), S(42, 40), S(43, 40), S(44, 40)}, S(41, 40), S(44, 40), true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        ClearTerrain();
        CMovingElement* walker = Walker(c.m_Start.x, c.m_Start.y);
        for (const auto& cell : c.m_Walls)
            Lay(c_Wall, {cell});
        Go(*walker, c.m_Destination, c.m_Range);
        EXPECT_EQ(walker->GetWalkLoopData().ClockWise, 1);  // look-ahead 0 simulates nothing
        // Forcing the row fixes the side of the detour: row 0 passes the wall toward -y, row 1
        // toward +y.
        if (c.m_ClockWise >= 0)
            walker->GetWalkLoopData().ClockWise = c.m_ClockWise;
        m_Log.Clear();
        // The limit matters for the ring, where the walker would go on trying for ever.
        const std::vector<CMapLocation> trace = Walk(*walker, 40);
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.front(), c.m_FirstStep);
        if (!c.m_Trace.empty())
        {
            EXPECT_EQ(trace, c.m_Trace);
        }
        // The terrain list holds only the cells laid by this case, so a count of 0 means the
        // walker did not step on a wall.
        for (const CMapLocation& p : trace)
            EXPECT_EQ(m_Steps->m_Types.count({p.x, p.y}), 0u) << p.x << "," << p.y;
        EXPECT_EQ(!walker->GetWantsToMove(), c.m_Arrives);
        if (c.m_Arrives)
        {
            EXPECT_EQ(walker->GetPosition(), c.m_End);
            EXPECT_EQ(walker->GetLastRecv(), 0);
            EXPECT_EQ(Records(lmCore4, 9), 1u);
        }
        else
        {
            // The trial works on a copy of the walk data, which leaves the real walk as it is. The
            // answer -1 means that no row arrived within 15 steps.
            TWalkLoopData trial = walker->GetWalkLoopData();
            walker->Lock();
            EXPECT_EQ(walker->TryWalkLoop(&trial, 15), -1);
            walker->Unlock();
        }
        // One move action per step, at the walk's rate over the step's cost.
        std::list<CAnimationAction*> actions;
        walker->GetAnimationActions(actions, false);
        if (c.m_Arrives)
        {
            ASSERT_EQ(actions.size(), trace.size());
            EXPECT_EQ(actions.front()->m_Type, aaeMove);
            EXPECT_EQ(actions.front()->m_To, trace.front());
            const bool diagonal = trace.front().x != c.m_Start.x && trace.front().y != c.m_Start.y;
            // A straight step costs 10 and a diagonal one 15. At 10 points a tick that gives a
            // speed of 1 for the first and two thirds for the second.
            EXPECT_FLOAT_EQ(actions.front()->m_MoveSpeed[0], diagonal ? 10.0f / 15.0f : 1.0f);
        }
        walker->SetPosition(NULLPOINT);
    }
}

TEST_F(CMovingElementStepTest, PointsEarnedAndSpent)
{
    // Base 10 and desired 127: 10 a tick, never above 10; rough cells cost 14.
    CMovingElement* walker = Walker(40, 40);
    Lay(c_Rough, {{41, 40}, {42, 40}, {43, 40}, {44, 40}});
    Go(*walker, S(45, 40));
    // A step needs points above zero, but may cost more than there are. 0 + 10 - 14 is -4, then
    // -8, then -12; now 10 more gives only -2, so the walker waits a tick at 43. After that 8 - 14
    // is -6, and the last flat cell gives 4 - 10 = -6.
    struct TExpect
    {
        int8_t m_Points;
        int32_t m_X;
    } ticks[] = {{-4, 41}, {-8, 42}, {-12, 43}, {-2, 43}, {-6, 44}, {-6, 45}};
    for (const TExpect& t : ticks)
    {
        SCOPED_TRACE(t.m_X);
        Tick(*walker);
        EXPECT_EQ(walker->GetCurrentMovementPoints(), t.m_Points);
        EXPECT_EQ(walker->GetPosition().x, t.m_X);
    }

    CMovingElement* leader = Walker(60, 60);
    leader->SetBaseMovementPoints(8);
    // The rate is the smaller of base and desired points, and the same number caps what can be
    // saved: 4 + 6 stops at 6. The follower adds 4, half of its leader's 8, to its own 10, and its
    // cap is doubled: 15 + 14 stops at 20. With base 200 the cap exceeds a signed byte and 127 is
    // kept.
    struct TCase
    {
        const char* m_Name;
        uint8_t m_Base;
        uint8_t m_Desired;
        int8_t m_Current;
        bool m_Following;
        int32_t m_Rate;
        int8_t m_After;
    } cases[] = {
        {"rate is the smaller", 10, 127, 0, false, 10, 10},
        {"capped at min(base, desired)", 10, 6, 4, false, 6, 6},
        {"a debt is paid off", 10, 127, -8, false, 10, 2},
        {"a cap above a signed byte holds at 127", 200, 255, 100, false, 200, 127},
        {"a follower earns a share of its leader's and may bank twice", 10, 127, 15, true, 14, 20},
    };
    // Shared by all walkers, so it goes back to 0 at the end of the test. With 0 the follower's
    // case would give another rate.
    CMovingElement::LOG_MOVE_PARALLEL_SPEED_FACTOR = 1;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CMovingElement* e = Walker(70, 70, c.m_Base);
        e->SetDesiredMovementPoints(c.m_Desired);
        e->SetCurrentMovementPoints(c.m_Current);
        if (c.m_Following)
        {
            e->ChaseElement(leader, 0, 0);
            e->SetLastRecv(mmGoParallelToElement);
        }
        EXPECT_EQ(e->GetMovementPointsPerTick(), c.m_Rate);
        EXPECT_TRUE(e->UpdateMovementPoints());
        EXPECT_EQ(e->GetCurrentMovementPoints(), c.m_After);
        e->SetPosition(NULLPOINT);
    }
    CMovingElement::LOG_MOVE_PARALLEL_SPEED_FACTOR = 0;
}
}  // namespace

namespace
{
TEST_F(CMovingElementStepTest, DetourRowsAndWaitingForAnotherWalker)
{
    CMovingElement* walker = Walker(40, 40);
    // Simulated steps (test mode): only the trial data and p change.
    auto step = [walker](int8_t clockWise, int8_t lastX, CMapLocation& p) {
        TWalkLoopData data;
        data.m_Destination = CMapLocation(p.Map, 45, 40);
        data.ClockWise = clockWise;
        data.m_LastStepX = lastX;
        walker->Lock();
        const float result = walker->WalkStep(data, p, walker->GetOccupiedSquare(), true);
        walker->Unlock();
        return result;
    };
    // The destination lies toward +x. A last step of -1 makes that the way the walker just came
    // from, and it turns a quarter instead of going back: row 1 to +y, row 0 to -y. Row 7 is
    // outside the range for a real walker and gives the same cell as row 1.
    struct TCase
    {
        const char* m_Name;
        int8_t m_ClockWise;
        int8_t m_LastX;
        std::vector<std::pair<int32_t, int32_t>> m_Walls;
        float m_Result;
        CMapLocation m_To;
    } cases[] = {
        {"straight on", 1, 0, {}, 1.0f, S(41, 40)},
        {"destination straight back: a quarter turn, row 1", 1, -1, {}, 1.0f, S(40, 41)},
        {"destination straight back: a quarter turn, row 0", 0, -1, {}, 1.0f, S(40, 39)},
        {"row 1 takes the diagonal past a wall", 1, 0, {{41, 40}}, 1.0f, S(41, 41)},
        {"row 2 tries only straight and the quarter turns", 2, 0, {{41, 40}}, 1.0f, S(40, 41)},
        {"row 2 gives up where row 1 would go diagonally", 2, 0, {{41, 40}, {40, 41}, {40, 39}}, 0.0f, S(40, 40)},
        {"a walker's own step keeps to rows 0 to 5", 7, 0, {{41, 40}}, 1.0f, S(41, 41)},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        ClearTerrain();
        for (const auto& cell : c.m_Walls)
            Lay(c_Wall, {cell});
        CMapLocation p = walker->GetPosition();
        EXPECT_FLOAT_EQ(step(c.m_ClockWise, c.m_LastX, p), c.m_Result);
        EXPECT_EQ(p, c.m_To);
        // In test mode the walker itself stays where it is; only p has moved.
        EXPECT_EQ(walker->GetPosition(), S(40, 40));
    }
    ClearTerrain();

    // Another walker of the square on the next cell, executing a move command.
    CMovingElement* other = Walker(41, 40);
    other->SetLastRecv(mmGoPosition);
    // Whose turn it is depends on the tick and the other walker's id, and it changes from one tick
    // to the next. A tick of low ^ 3 differs from the id in its lowest bit and makes our walker
    // wait; at tick low the bits agree and it goes round. So two walkers do not wait for each
    // other for ever.
    const uint32_t low = other->GetUniqueID().GetLowPart();
    struct TTick
    {
        const char* m_Name;
        uint32_t m_Tick;
        uint16_t m_OtherLastRecv;
        float m_Result;
        CMapLocation m_To;
    } ticks[] = {
        {"its turn: wait", low ^ 3u, mmGoPosition, -0.1f, S(40, 40)},
        {"our turn: the cell counts as blocked", low, mmGoPosition, 1.0f, S(41, 41)},
        {"the next tick, its turn again", low + 1u, mmGoPosition, -0.1f, S(40, 40)},
        {"not moving: blocked", (low ^ 3u), 0, 1.0f, S(41, 41)},
    };
    for (const TTick& t : ticks)
    {
        SCOPED_TRACE(t.m_Name);
        m_Timer.SetCurrentTimeTick(t.m_Tick);
        other->SetLastRecv(t.m_OtherLastRecv);
        CMapLocation p = walker->GetPosition();
        EXPECT_FLOAT_EQ(step(1, 0, p), t.m_Result);
        EXPECT_EQ(p, t.m_To);
    }
    // The real walk waits too: no step, no points spent.
    m_Timer.SetCurrentTimeTick(low ^ 3u);
    other->SetLastRecv(mmGoPosition);
    Go(*walker, S(45, 40));
    // Points are on hand, so it is the other walker and not a lack of points that keeps this one
    // in place.
    walker->SetCurrentMovementPoints(10);
    m_Log.Clear();
    walker->Lock();
    walker->MakeDependentTickAction();
    walker->Unlock();
    EXPECT_EQ(walker->GetPosition(), S(40, 40));
    EXPECT_EQ(walker->GetCurrentMovementPoints(), 10);
    EXPECT_EQ(Records(lmCore4, 6), 1u);
}

TEST_F(CMovingElementStepTest, ChasingAMovingElementAndFollowingALeader)
{
    // Half the base points of the chaser, so the runner makes about one cell in two ticks. Its ten
    // cells fit into the 24 ticks below, and the chaser has time to catch up.
    CMovingElement* runner = Walker(46, 40, 5);
    CMovingElement* chaser = Walker(40, 40);
    Go(*runner, S(46, 50));
    ASSERT_TRUE(Handle(*chaser, mmGoElement, TBody().Id(runner->GetUniqueID()).U8(0)));
    for (int32_t i = 0; i < 24; ++i)
    {
        SCOPED_TRACE(i);
        // The runner moves first. The chaser refreshes its destination in its own tick and must
        // then show the cell the runner has just reached.
        Tick(*runner);
        Tick(*chaser);
        EXPECT_EQ(chaser->GetWalkLoopData().m_Destination, runner->GetPosition());
        EXPECT_TRUE(chaser->GetWantsToMove());  // a chase never ends by arrival
    }
    EXPECT_EQ(runner->GetPosition(), S(46, 50));
    EXPECT_LE(chaser->GetPosition().DistanceLMax(runner->GetPosition()), 1);

    // In formation the destination is the leader's cell plus the offsets.
    CMovingElement* follower = Walker(40, 44);
    ASSERT_TRUE(Handle(*follower, mmGoParallelToElement, TBody().Id(runner->GetUniqueID()).U8(0).U8(0xFE).U8(0)));
    for (int32_t i = 0; i < 12; ++i)
        Tick(*follower);
    // The leader stands at (46, 50) and the offset is -2 in x, which gives (44, 50). The follower
    // stays under way after reaching it, ready for the leader to move on.
    EXPECT_EQ(follower->GetWalkLoopData().m_Destination, S(44, 50));
    EXPECT_EQ(follower->GetPosition(), S(44, 50));
    EXPECT_TRUE(follower->GetWantsToMove());

    // A chased element that is no longer near is let go.
    runner->SetPosition(S(200, 200));
    m_Log.Clear();
    Tick(*chaser);
    EXPECT_FALSE(chaser->GetWantsToMove());
    EXPECT_EQ(chaser->GetLastRecv(), 0);
    // The record confirms that the chase was dropped for this reason and did not merely run out.
    EXPECT_EQ(Records(lmCore4, 11), 1u);
}

TEST_F(CMovingElementStepTest, ABigElementIsApproachedAtItsNearestCorner)
{
    // Footprint 2: corners (49,39), (51,39), (49,41), (51,41) around (50,40).
    CMovingElement big(TUniqueID(0x2F00, 0), false);
    big.SetPositionoffsets(2, 2);
    big.SetCorporealState(_BIG_CORPOREAL_);
    big.SetStateAndTicking(esPresent);
    big.SetPosition(S(50, 40));
    // The corner is picked by the side the walker comes from. On a tie, as from (40, 40) level
    // with the centre, the corner with the larger y is taken.
    struct TCase
    {
        CMapLocation m_From;
        CMapLocation m_Corner;
    } cases[] = {{S(40, 40), S(49, 41)}, {S(40, 36), S(49, 39)}, {S(60, 45), S(51, 41)}, {S(60, 30), S(51, 39)}};
    CMovingElement* walker = Walker(40, 40);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_From.y);
        walker->SetPosition(c.m_From);
        // The chased element is written straight into the walk data, so no command or range check
        // stands between the test and the update of the destination.
        walker->GetWalkLoopData().m_DestElement = &big;
        walker->UpdateDestinationPosition();
        EXPECT_EQ(walker->GetWalkLoopData().m_Destination, c.m_Corner);
    }
    // A 2x2 element is aimed at its own cell.
    big.SetCorporealState(_2X2_CORPOREAL_);
    walker->UpdateDestinationPosition();
    EXPECT_EQ(walker->GetWalkLoopData().m_Destination, S(50, 40));
    // The element lives on the stack of this test, so the walker has to drop its pointer before
    // the element goes.
    walker->ResetWalkLoop();
    big.SetStateAndTicking(esDestroyed);
}

TEST_F(CMovingElementStepTest, RangeTests)
{
    CMovingElement big(TUniqueID(0x2F01, 0), false);
    big.SetPositionoffsets(3, 3);  // x 49 to 52 and y 39 to 42 around (50, 40)
    big.SetStateAndTicking(esPresent);
    big.SetPosition(S(50, 40));
    TWalkLoopData data;
    data.m_Destination = S(50, 40);
    // The two tests measure different things. The first looks at the destination cell: (51, 41) is
    // within 1, but (52, 42), two off on both axes, is not within 2. The second measures to the
    // box of the element: (53, 40) is one beyond its edge at 52 and counts, (54, 40) does not. A
    // cell of another map fails both, whatever the range.
    struct TCase
    {
        CMapLocation m_Where;
        int32_t m_Range;
        bool m_AtDestination;
        bool m_NearElement;
    } cases[] = {
        {S(50, 40), 0, true, true},
        {S(51, 40), 0, false, true},
        {S(51, 41), 1, true, true},
        {S(52, 40), 1, false, true},
        {S(53, 40), 1, false, true},
        {S(54, 40), 1, false, false},
        {S(48, 40), 1, false, true},
        {S(47, 40), 1, false, false},
        {S(53, 43), 1, false, true},
        {S(54, 44), 1, false, false},
        {S(52, 42), 2, false, true},
        {S(50, 42), 2, true, true},
        {At(50, 40), 5, false, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Where.x << "," << c.m_Where.y << " range " << c.m_Range);
        EXPECT_EQ(CMovingElement::IsAtDestination(c.m_Where, data, c.m_Range), c.m_AtDestination);
        EXPECT_EQ(CMovingElement::IsWithinRangeOfElement(c.m_Where, big, c.m_Range), c.m_NearElement);
    }
    big.SetStateAndTicking(esDestroyed);
}

TEST_F(CMovingElementStepTest, TheServersStepAndCrossingASquareBorder)
{
    CPlayerElement* other = Make<CPlayerElement>(TUniqueID(0x6000, 0), CPlayerElement::c_ElementType);
    other->SetStateAndTicking(esPresent);
    m_World->InsertChild(*other, false);
    CMovingElement* mine = Walker(40, 40);
    // The two elements of the other player cover both views: one far from the client's walker, in
    // a square that has gone inactive, and one close enough to be in an active square without a
    // soldier of the client.
    CMovingElement* far = Walker(111, 100);
    CMovingElement* near = Walker(58, 44);
    far->ChangeControllerOfSubTree(*other, false, false);
    near->ChangeControllerOfSubTree(*other, false, false);
    // Squares go inactive here and not at the change of controller, so the assertions below need
    // this call.
    m_Hash.ProcessSquareDeactivations();
    ASSERT_FALSE(far->IsInActiveSquare());
    ASSERT_TRUE(near->IsInActiveSquare());
    ASSERT_FALSE(near->IsInMySoldierSquare());
    // In the control byte the bits from 0x04 up carry the points per tick, and bit 0x02 the
    // turning direction: set gives row 1, clear gives row 0. A rate of 30 over a diagonal cost of
    // 15 is shown at speed 2. In the inactive square the speed is 1 whatever the rate, and the
    // cost is charged all the same.
    struct TCase
    {
        const char* m_Name;
        CMovingElement* m_Element;
        int32_t m_DX, m_DY;
        uint8_t m_Control;
        float m_Speed;
        int8_t m_Points;
        int8_t m_ClockWise;
    } cases[] = {
        {"across a square border, not shown: speed 1", far, 1, 0, 0x02 | (20 << 2), 1.0f, -10, 1},
        {"diagonal in an active square", near, 1, 1, (30 << 2), 2.0f, -15, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const CMapLocation from = c.m_Element->GetPosition();
        const CMapLocation to = from.Offset(c.m_DX, c.m_DY);
        // From 0 the points end at exactly the negative cost of the step, 10 straight and 15
        // diagonally.
        c.m_Element->SetCurrentMovementPoints(0);
        m_Log.Clear();
        EXPECT_TRUE(Handle(*c.m_Element, mmGoPositionBSAction, Relative(from, to, c.m_Control)));
        EXPECT_EQ(c.m_Element->GetPosition(), to);
        EXPECT_TRUE(c.m_Element->GetOccupiedSquare()->IsAt(to));
        EXPECT_EQ(c.m_Element->GetCurrentMovementPoints(), c.m_Points);
        EXPECT_EQ(c.m_Element->GetWalkLoopData().m_LastStepX, c.m_DX);
        EXPECT_EQ(c.m_Element->GetWalkLoopData().m_LastStepY, c.m_DY);
        EXPECT_EQ(c.m_Element->GetWalkLoopData().ClockWise, c.m_ClockWise);
        EXPECT_EQ(Records(lmCore4, 16), 1u);
        std::list<CAnimationAction*> actions;
        c.m_Element->GetAnimationActions(actions, false);
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions.back()->m_From, from);
        EXPECT_EQ(actions.back()->m_To, to);
        EXPECT_FLOAT_EQ(actions.back()->m_MoveSpeed[0], c.m_Speed);
        EXPECT_FLOAT_EQ(actions.back()->m_MoveSpeed[1], c.m_Speed);
    }
    // The old square no longer lists the element that crossed.
    CRevPosHTSquare* old = m_Hash.FindSquare(S(111, 100));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->GetList(_SMALL_CORPOREAL_).Size(), 0u);

    // Refused: the client's own square, a step that is no step, a contained element.
    m_ExpectRecoverable = true;
    m_Log.Clear();
    EXPECT_FALSE(Handle(*mine, mmGoPositionBSAction, Relative(S(40, 40), S(41, 40), 0)));
    EXPECT_EQ(Records(lmCore4, 17), 1u);
    const CMapLocation at = near->GetPosition();
    // Two cells at once and no cell at all are both invalid steps. They count as handled, leave a
    // recoverable error each, and do not move the element.
    EXPECT_TRUE(Handle(*near, mmGoPositionBSAction, Relative(at, at.Offset(2, 0), 0)));
    EXPECT_TRUE(Handle(*near, mmGoPositionBSAction, Relative(at, at, 0)));
    EXPECT_EQ(near->GetPosition(), at);
    EXPECT_EQ(m_Log.Count("Recoverable error."), 2u);
    CMovingElement* rider = Walker(59, 44);
    rider->ChangeControllerOfSubTree(*other, false, false);
    near->ContainElement(*rider);
    EXPECT_FALSE(Handle(*rider, mmGoPositionBSAction, Relative(at, at.Offset(1, 0), 0)));
    EXPECT_EQ(Records(lmCore4, 18), 1u);
    EXPECT_TRUE(rider->Decontain(false, NULLPOINT, nullptr));
    // The elements return to the client before the teardown, which expects the world as it was set
    // up.
    near->ChangeControllerOfSubTree(*m_Client, false, false);
    far->ChangeControllerOfSubTree(*m_Client, false, false);
}

TEST_F(CMovingElementStepTest, AWalkAcrossASquareBorderMovesTheElementBetweenSquares)
{
    CMovingElement* walker = Walker(46, 40);
    // Remembered before the walk, to prove that the element really changed squares and did not
    // just change its position.
    CRevPosHTSquare* first = walker->GetOccupiedSquare();
    Go(*walker, S(50, 40));
    const std::vector<CMapLocation> trace = Walk(*walker, 10);
    EXPECT_EQ(trace, (std::vector<CMapLocation>{S(47, 40), S(48, 40), S(49, 40), S(50, 40)}));
    CRevPosHTSquare* now = walker->GetOccupiedSquare();
    ASSERT_NE(now, first);
    EXPECT_TRUE(now->IsAt(S(50, 40)));
    EXPECT_TRUE(walker->IsInMySoldierSquare());
    EXPECT_TRUE(m_Hash.IsOccupied(S(50, 40), _SMALL_CORPOREAL_));
    // A cell passed on the way must not stay occupied, or other walkers would go round an element
    // that is no longer there.
    EXPECT_FALSE(m_Hash.IsOccupied(S(47, 40), _SMALL_CORPOREAL_));
}
}  // namespace

namespace
{
TEST_F(CMovingElementStepTest, TheAIsTargetAndPathBecomeMovementCommands)
{
    CMovingElement* walker = Walker(40, 40);
    TAIVariable& order = walker->GetAIVariable(0);
    auto translate = [walker]() {
        walker->Lock();
        const bool result = walker->TranslateToLowLevel();
        walker->Unlock();
        return result;
    };
    // Nobody set a target: nothing to translate.
    m_Loopback->ClearCaptured();
    EXPECT_TRUE(translate());
    EXPECT_TRUE(m_Loopback->Captured().empty());

    // Standing on the target: the user's hold is sent once (the server's echo sets LastRecv 69).
    walker->SetAITargetLocation(S(40, 40));
    // Nothing remains to be translated when the walker is on its target, so the result is false
    // both times. The second call sends no further hold because the last command received already
    // is one.
    order.m_Verb = AI_VERB_USER_HOLD_POSITION;
    EXPECT_FALSE(translate());
    walker->SetLastRecv(mmHoldPositionCommand);
    EXPECT_FALSE(translate());
    EXPECT_EQ(SentOfType(mmHoldPositionCommand).size(), 1u);
    // Next to a target another walker stands on: a walking element is stopped.
    CMovingElement* blocker = Walker(41, 40);
    walker->SetAITargetLocation(blocker->GetPosition());
    order.m_Verb = AI_VERB_MOVE;
    walker->SetLastRecv(mmGoPosition);
    walker->SetWantsToAct(1);
    EXPECT_FALSE(translate());
    EXPECT_EQ(SentOfType(mmStopMovingCommand).size(), 1u);
    // Remove the blocker and end the walk, since the path below leads over the blocker's cell.
    blocker->SetPosition(NULLPOINT);
    walker->ResetWalkLoop();

    // A path along the row: the index runs N = 4 points ahead, and on as the walker comes near.
    CAllocator paths{static_cast<uint32_t>(sizeof(CPath) + 64 * sizeof(CMapLocation)), 4, 4, 0, 0, "Test Paths"};
    CPath* path = CPath::Create(paths, 16, walker->GetUniqueID());
    ASSERT_NE(path, nullptr);
    for (uint16_t i = 0; i < 10; ++i)
        path->GetPoint(i) = S(40 + i, 40);
    path->SetLength(10);
    // The walker takes over the reference from Create, so the test does not release the path; it
    // checks at the end that the chunk came back.
    walker->SetAIPath(path);
    walker->SetAITargetLocation(S(49, 40));
    order.m_Value = CVariant(S(49, 40));
    // The index aims four points past the last one achieved and stops at the final point: 0 + 4 =
    // 4, then 3 + 4 = 7, then 7 + 4 = 11, which is cut to 9. Each point sent is the path's cell at
    // that index, for example (44, 40) for index 4.
    struct TStep
    {
        const char* m_Name;
        CMapLocation m_Position;
        uint16_t m_Index;
        uint16_t m_LastAchieved;
        CMapLocation m_Sent;
    } steps[] = {
        {"first use", S(40, 40), 4, 0, S(44, 40)},
        {"one short of the point", S(43, 40), 7, 3, S(47, 40)},
        {"at the end", S(48, 40), 9, 7, S(49, 40)},
    };
    for (const TStep& s : steps)
    {
        SCOPED_TRACE(s.m_Name);
        walker->SetPosition(s.m_Position);
        m_Loopback->ClearCaptured();
        EXPECT_TRUE(translate());
        EXPECT_EQ(walker->GetAIPathIndex(), s.m_Index);
        EXPECT_EQ(walker->GetAILastAchievedPathIndex(), s.m_LastAchieved);
        const std::vector<TSent> sent = SentOfType(mmGoPosition);
        ASSERT_EQ(sent.size(), 1u);
        // Relative to where the walker stands now, with 4 as the third byte.
        EXPECT_EQ(sent[0].GetBody(), Relative(s.m_Position, s.m_Sent, 4));
    }
    // A path whose next point is far from the element is outdated: dropped.
    walker->SetAIPathIndex(0);
    walker->SetAILastAchievedPathIndex(0);
    walker->SetPosition(S(40, 80));
    walker->SetAITargetLocation(S(49, 80));
    EXPECT_FALSE(translate());
    EXPECT_EQ(walker->GetAIPath(), nullptr);
    EXPECT_EQ(walker->GetAIPathIndex(), 0);
    EXPECT_EQ(paths.GetAvailableChunks(), paths.GetTotalChunks());

    // Without a path, acting in parallel sends the formation command with look-ahead 6.
    CMovingElement* leader = Walker(44, 84);
    order.m_Verb = AI_VERB_ACT_PARALLEL;
    order.m_Value = CVariant(leader);
    // The offset -1 goes out as 0xFF, and the 6 before it is the look-ahead.
    order.m_Value.SetAuxData(-1, 2);
    m_Loopback->ClearCaptured();
    EXPECT_TRUE(translate());
    const std::vector<TSent> parallel = SentOfType(mmGoParallelToElement);
    ASSERT_EQ(parallel.size(), 1u);
    EXPECT_EQ(parallel[0].GetBody(), TBody().Id(leader->GetUniqueID()).U8(6).U8(0xFF).U8(2).Bytes());
}
}  // namespace

namespace
{
TEST_F(CMovingElementStepTest, ANewWalkPicksTheDetourRowThatArrives)
{
    // A long wall across the row, ending just above it: only turning to +y gets round soon.
    for (int32_t y = 28; y <= 41; ++y)
        Lay(c_Wall, {{42, y}});
    CMovingElement* walker = Walker(41, 40);
    struct TCase
    {
        // The way round takes four steps to come within range 1 of the destination. A look-ahead
        // of 3 is too short, so the answer is -1 and the walk keeps its default row; with 15 the
        // simulation arrives on row 1.
        int32_t m_LookAhead;
        int32_t m_Row;  // what the simulation answers
    } cases[] = {{3, -1}, {15, 1}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_LookAhead);
        Go(*walker, S(45, 40), 0, c.m_LookAhead);
        TWalkLoopData trial = walker->GetWalkLoopData();
        // Widened to 1 for the comparison, and the row set back to the default, so that the trial
        // does not start from a row already chosen.
        trial.m_DestRange = 1;
        trial.ClockWise = 1;
        EXPECT_EQ(walker->TryWalkLoop(&trial, c.m_LookAhead), c.m_Row);
        EXPECT_EQ(walker->GetWalkLoopData().ClockWise, c.m_Row < 0 ? 1 : c.m_Row);
    }
    // The row it picked gets there as simulated, never onto the wall.
    const std::vector<CMapLocation> trace = Walk(*walker, 20);
    EXPECT_EQ(trace, (std::vector<CMapLocation>{S(41, 41), S(42, 42), S(43, 41), S(44, 40), S(45, 40)}));
}
}  // namespace

namespace
{
TEST_F(CMovingElementStepTest, WalksTheClientCannotTakeAreDroppedNotAsserted)
{
    Lay(c_Wall, {{41, 40}});
    m_Costs[4].m_Cost = 200;  // a step dearer than the points can carry
    Lay(4, {{40, 41}});
    CMovingElement* walker = Walker(40, 40);
    EXPECT_FALSE(walker->IsHospitable(S(41, 40)));
    // Another flat cell, and then one that is merely expensive: a high cost does not make a cell
    // inhospitable.
    EXPECT_TRUE(walker->IsHospitable(S(39, 40)));
    EXPECT_TRUE(walker->IsHospitable(S(40, 41)));

    // An element without a test of its own asks the default unit element, both ways.
    CBaseElement* plain = Place<CBaseElement>(TUniqueID(m_NextID++, 0), 0);
    auto* queries = dynamic_cast<CRevPosHTQueries*>(walker->GetRevPos());
    ASSERT_NE(queries, nullptr);
    struct TAsked
    {
        const char* m_Name;
        CBaseElement* m_DefaultUnit;
        bool m_Wall;
    };
    // Asking falls back to the default unit, here the walker, which knows about the wall. With no
    // default unit, or when the default is the asking element itself, the answer is yes even for
    // the wall, and the question must not go round in a circle.
    const TAsked asked[] = {{"no default unit", nullptr, true},
                            {"the walker", walker, false},
                            {"itself, without a test", plain, true}};
    for (const TAsked& a : asked)
    {
        SCOPED_TRACE(a.m_Name);
        m_Core.m_DefaultUnitElement = a.m_DefaultUnit;
        EXPECT_EQ(plain->IsHospitable(S(41, 40)), a.m_Wall);
        EXPECT_EQ(plain->IsHospitable(queries, S(41, 40)), a.m_Wall);
        EXPECT_TRUE(plain->IsHospitable(S(39, 40)));
    }
    // Later steps and the teardown must not find a default unit that is about to go.
    m_Core.m_DefaultUnitElement = nullptr;

    // An absolute go command may name a cell far beyond what a walk can report.
    m_ExpectRecoverable = true;
    // The destination is 360 cells away. Accepting the command is right, as it may name any cell;
    // the walk is given up at the first tick, with one logged error and no movement.
    ASSERT_TRUE(Handle(*walker, mmGoAbsPosition, TBody().Id(m_Steps->GetUniqueID()).U32(400).U32(40).U8(0)));
    ASSERT_TRUE(walker->GetWantsToMove());
    m_Log.Clear();
    Tick(*walker);
    EXPECT_FALSE(walker->GetWantsToMove());
    EXPECT_EQ(walker->GetPosition(), S(40, 40));
    EXPECT_EQ(m_Log.Count("Recoverable error."), 1u);

    // The dear step leaves the largest debt instead of wrapping into a credit.
    Go(*walker, S(40, 42));
    // Row 1 is set by hand so that the step does not depend on what the start of the walk picked.
    walker->GetWalkLoopData().ClockWise = 1;
    Tick(*walker);
    EXPECT_EQ(walker->GetPosition(), S(40, 41));
    // The walker has 10 points and the step costs 200. The result of -190 does not fit a signed
    // byte, so the debt is held at -128.
    EXPECT_EQ(walker->GetCurrentMovementPoints(), -128);

    // A contained element does not walk, and lets go of a far destination.
    CMovingElement* carrier = Walker(44, 44);
    CMovingElement* rider = Walker(45, 44);
    carrier->ContainElement(*rider);
    struct TCase
    {
        CMapLocation m_Destination;
        bool m_Keeps;
    } cases[] = {{S(50, 50), true}, {S(70, 44), false}};
    // The near destination at (50, 50) is kept for later, the one 25 cells away in x is dropped.
    // The points stay at 10 in both cases, since no step was taken.
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Destination.x);
        rider->ChasePosition(c.m_Destination, 0, 0);
        rider->SetCurrentMovementPoints(10);
        rider->Lock();
        rider->MakeDependentTickAction();
        rider->Unlock();
        EXPECT_EQ(rider->GetWantsToMove(), c.m_Keeps);
        EXPECT_EQ(rider->GetCurrentMovementPoints(), 10);
    }
    EXPECT_TRUE(rider->Decontain(false, NULLPOINT, nullptr));
}

// The small engine operations the content rules lean on.
class ElementInlinesTest : public CMovingElementHashTest
{
};

TEST_F(ElementInlinesTest, ChaseElementByIdFindsTheElementOrLeavesTheWalk)
{
    CMovingElement* target = MakeWalker(TUniqueID(0x2040, 0), At(44, 44));
    CMovingElement* walker = MakeWalker(TUniqueID(0x2041, 0), At(41, 41));
    ASSERT_TRUE(walker->IsInActiveSquare());
    // The id is resolved first, and the walk then starts as with a pointer: the destination is the
    // target's cell at once, without waiting for a tick.
    EXPECT_TRUE(walker->ChaseElementById(target->GetUniqueID(), 3, 0));
    EXPECT_EQ(walker->GetWalkLoopData().m_DestElement, target);
    EXPECT_EQ(walker->GetWalkLoopData().m_DestRange, 3);
    EXPECT_EQ(walker->GetWalkLoopData().m_Destination, At(44, 44));
    EXPECT_TRUE(walker->GetWantsToMove());

    // A gone element (and no element at all) keeps the chase already under way.
    const TWalkView before = View(*walker);
    // A missing element must not end a running chase. The range is checked separately because it
    // is not in the view: a changed 1 instead of 3 would otherwise go unnoticed.
    for (const TUniqueID& id : {TUniqueID(0x2777, 0), NullElementID})
    {
        SCOPED_TRACE(id.Get64());
        EXPECT_FALSE(walker->ChaseElementById(id, 1, 0));
        EXPECT_EQ(View(*walker), before);
        EXPECT_EQ(walker->GetWalkLoopData().m_DestRange, 3);
    }
    // Nor does an idle element start walking.
    walker->ResetWalkLoop();
    EXPECT_FALSE(walker->ChaseElementById(TUniqueID(0x2777, 0), 1, 0));
    EXPECT_FALSE(walker->GetWantsToMove());
    EXPECT_EQ(walker->GetWalkLoopData().m_DestElement, nullptr);
}

TEST_F(ElementInlinesTest, AnAttackActionDropsElementAndTargetMapAndKeepsItsValues)
{
    CAnimationAction action;
    action.m_Element = TUniqueID(0x2040, 0);
    action.m_From = At(40, 40);
    action.m_To = At(43, 41);
    action.m_Value = 17;
    // Attacks carry four raw bytes. The call clears the element and the map of the target cell but
    // keeps its x and y, the starting cell and the value, so a caller may fill those in
    // beforehand.
    action.InitAttackWithParameters(9, 200, 3, 255);
    EXPECT_EQ(action.m_Type, aaeAttack);
    // The number is checked beside the name, so that reordering the enumeration is noticed.
    EXPECT_EQ(action.m_Type, 8);
    EXPECT_EQ(action.m_Element, NullElementID);
    EXPECT_EQ(action.m_To.Map, nullptr);
    EXPECT_EQ(action.m_To.x, 43);
    EXPECT_EQ(action.m_To.y, 41);
    EXPECT_EQ(action.m_From, At(40, 40));
    EXPECT_EQ(action.m_Value, 17);
    EXPECT_EQ(std::vector<uint8_t>(std::begin(action.m_Parameters), std::end(action.m_Parameters)),
              (std::vector<uint8_t>{9, 200, 3, 255}));
}

TEST_F(ElementInlinesTest, APlayerIsNeverHostileToItself)
{
    {
        // Held for the write alone and given up at the end of this block, before the hostility is
        // read.
        CCriticalSectionLock hold(m_Diplomacy.GetLock());
        ASSERT_NE(m_Diplomacy.SetRelation(*m_Client, m_Client->GetUniqueID(), 140, dtTemporary), nullptr);
    }
    // The table really holds 140 for the client against itself, so the 0 below comes from the
    // player's own rule and not from a missing entry.
    ASSERT_EQ(m_Diplomacy.GetHostility(*m_Client, *m_Client), 140);
    EXPECT_EQ(m_Client->GetHostilityTo(*m_Client), 0);
    EXPECT_EQ(m_Client->GetHostilityTo(*m_World), CPlayerElement::c_WorldHostility);
}
}  // namespace
