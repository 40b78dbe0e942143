#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "bedrock/ai/CVariant.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/elements/CConnectionManagerElement.h"
#include "bedrock/elements/CLowLevelDummyElement.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/elements/CPath.h"
#include "bedrock/elements/tests/TPlayerFixture.h"
#include "bedrock/map/CRevPosHTCached.h"
#include "groundwork/config/CConfiguration.h"

namespace
{
constexpr uint8_t c_WalkerType = 20;    // a content class standing for units

// A world map: movement commands are obeyed on it.
class TWorldMap : public CBaseMap
{
public:
    using CBaseMap::CBaseMap;
    bool AllowsMovementCommands() override { return true; }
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
        CMsg* msg = Inbound(id, body);
        if (!msg)
            return false;
        SetTargetElementID(*msg, element.GetUniqueID());
        element.Lock();
        const bool handled = element.HandleMessage(msg);
        element.Unlock();
        CMsg_delete(msg);
        return handled;
    }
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
        bool operator==(const TWalkView&) const = default;
    };
    static TWalkView View(const CMovingElement& walker)
    {
        return {walker.GetWalkLoopData().m_Destination, walker.GetWalkLoopData().m_DestElement, walker.GetWantsToMove(),
                walker.GetLastRecv(), walker.GetWantsToAct()};
    }

    TWorldMap* m_Map = nullptr;
    CBaseMap* m_Closed = nullptr;
    CMovingElement* m_Walker = nullptr;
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
    EXPECT_EQ(msg->GetDataLen(), 52u + part.GetAIMachineCount());
    CMovingElement copy(TUniqueID(0x2101, 0), false);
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
    if (!InstanceStateApplied())
        GTEST_SKIP() << "the high-level layer's Create Instance part is not built";
    m_Walker->SetMoveType(0x0102);
    m_Walker->SetBaseMovementPoints(11);
    CMsg* msg = m_Walker->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    TCreateInstanceBase part;
    ASSERT_TRUE(ParseElementMsg(*msg, part, NullElementID));
    const size_t end = part.GetElementSpecificData();
    ASSERT_EQ(msg->GetDataLen(), end + 5);
    EXPECT_EQ(msg->GetBody()[end + 2], 0x02);
    EXPECT_EQ(msg->GetBody()[end + 3], 0x01);
    EXPECT_EQ(msg->GetBody()[end + 4], 11);
    CMovingElement copy(TUniqueID(0x2101, 0), false);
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
        m_Walker->ResetWalkLoop();
        if (c.m_ByPosition)
            m_Walker->ChasePosition(At(45, 33), 3, 0);
        if (c.m_ByElement)
            m_Walker->ChaseElement(leader, 5, 0);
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
        const uint16_t flags = static_cast<uint16_t>(body[15] | (body[16] << 8));
        EXPECT_EQ((flags & 0x80) != 0, c.m_ByElement || c.m_ByPosition);
        EXPECT_EQ((flags & 0x100) != 0, c.m_ByPosition);
        if (!c.m_ByElement && !c.m_ByPosition)
        {
            EXPECT_EQ(flags & ~0x0001, 0);
        }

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
    m_Walker->ChaseElement(leader, 0, 0);
    CMsg* update = m_Walker->BuildUpdateInstanceMsg();
    CMsg* prototype = m_Walker->BuildCreatePrototypeMsg();
    CMsg* additional = m_Walker->BuildAdditionalDataMsg();
    CMsg* instance = m_Walker->BuildCreateInstanceMsg();
    ASSERT_TRUE(update && prototype && additional && instance);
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
        target->SetLastRecv(7);
        target->SetMoveType(0x44);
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
    body[15] = 0x81;    // wants to move, has a destination given as an element
    TBody id;
    id.Id(unknown);
    std::copy(id.Bytes().begin(), id.Bytes().end(), body.begin() + 19);
    const uint32_t children = m_World->GetChildCount();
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
        m_Walker->SetTickStartInMySoldierSquare(c.m_InMySquare);
        m_Log.Clear();
        m_Walker->Lock();
        (void)m_Walker->HandleMessage(msg);
        m_Walker->Unlock();
        EXPECT_EQ(m_Log.Count("Ignoring update instance"), c.m_Ignored ? 1u : 0u);
    }
    m_Walker->ChangeControllerOfSubTree(*m_Client, false, false);
    CMsg_delete(msg);
}

TEST_F(CMovingElementTest, EachMovementCommandIsObeyed)
{
    CMovingElement* leader = MakeWalker(TUniqueID(0x2011, 0), At(50, 50));
    const CMapLocation start = At(40, 40);
    struct TCase
    {
        const char* m_Name;
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
        TWalkView m_Expected;
        bool m_Handled;
    } cases[] = {
        {"go to a position 5 cells away", 63, Relative(start, At(45, 38), 3), {At(45, 38), nullptr, true, 63, 1}, true},
        {"go to a position 18 cells away", 63, Relative(start, At(58, 40), 3), {At(58, 40), nullptr, true, 63, 1},
         true},
        {"go to a position 19 cells away", 63, Relative(start, At(40, 21), 3), {NULLPOINT, nullptr, false, 0, 0}, true},
        {"go to where it stands", 63, Relative(start, start, 3), {NULLPOINT, nullptr, false, 0, 0}, true},
        {"go to an absolute position", 64, TBody().Id(m_Map->GetUniqueID()).U32(300).U32(7).U8(2),
         {At(300, 7), nullptr, true, 64, 1}, true},
        {"follow a leader", 66, TBody().Id(leader->GetUniqueID()).U8(1).U8(0xFE).U8(3),
         {At(50, 50), leader, true, 66, 1}, true},
        {"follow an unknown leader", 66, TBody().Id(TUniqueID(0x7777, 0)).U8(1).U8(0).U8(0),
         {NULLPOINT, nullptr, false, 0, 0}, true},
        {"chase an element not in an active square", 62, TBody().Id(leader->GetUniqueID()).U8(1),
         {NULLPOINT, nullptr, false, 0, 0}, true},
        {"stop moving", 67, {}, {NULLPOINT, nullptr, false, 0, 0}, true},
        {"stop moving (server)", 68, {}, {NULLPOINT, nullptr, false, 0, 0}, true},
        {"hold position", 69, {}, {NULLPOINT, nullptr, false, 69, 0}, true},
        {"hold position (server)", 70, {}, {NULLPOINT, nullptr, false, 70, 0}, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Walker->ResetWalkLoop();
        EXPECT_EQ(Handle(*m_Walker, c.m_Id, c.m_Body), c.m_Handled);
        EXPECT_EQ(View(*m_Walker), c.m_Expected);
    }
    // A stop ends a walk in progress.
    ASSERT_TRUE(Handle(*m_Walker, 63, Relative(start, At(45, 38), 3)));
    ASSERT_TRUE(Handle(*m_Walker, 67, {}));
    EXPECT_EQ(View(*m_Walker), (TWalkView{NULLPOINT, nullptr, false, 0, 0}));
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
    struct TCase
    {
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
    } cases[] = {{62, TBody().Zeros(8)},
                 {63, {1, 1}},
                 {64, TBody().Zeros(16)},
                 {64, TBody().Id(TUniqueID(0x7777, 0)).U32(3).U32(3).U8(0)},    // no such map
                 {65, {1, 1}},
                 {66, TBody().Zeros(10)},
                 {71, {}}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Id << " with " << c.m_Body.size() << " bytes");
        m_Walker->ResetWalkLoop();
        m_Walker->SetDesiredMovementPoints(12);
        m_Log.Clear();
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
        std::vector<uint8_t> body(id == 64 ? 17 : id == 66 ? 11 : id == 62 ? 9 : id <= 65 ? 3 : id == 71 ? 1 : 0, 0);
        if (id == 63 || id == 65)
            body = Relative(At(40, 40, m_Closed), At(42, 42, m_Closed), 0);
        const bool movement = id <= 68;
        const bool handled = Handle(*onClosed, id, body);
        if (movement)
            EXPECT_FALSE(handled);
        else
            EXPECT_TRUE(handled);
    }
    // A contained element logs and ignores position commands.
    m_Walker->ContainElement(*onClosed);
    EXPECT_TRUE(Handle(*onClosed, 63, Relative(At(40, 40), At(42, 42), 0)));
    EXPECT_FALSE(Handle(*onClosed, 64, TBody().Id(m_Map->GetUniqueID()).U32(3).U32(3).U8(0)));
    EXPECT_FALSE(Handle(*onClosed, 65, Relative(At(40, 40), At(41, 41), 0)));
    EXPECT_EQ(m_Log.Count("received movement command for contained element"), 2u);
    EXPECT_FALSE(onClosed->GetWalkLoopData().HasDestination());
    EXPECT_TRUE(onClosed->Decontain(false, NULLPOINT, nullptr));
}

TEST_F(CMovingElementTest, SendingCommandsBuildsTheirBodies)
{
    CMovingElement* leader = MakeWalker(TUniqueID(0x2011, 0), At(50, 50));
    CVariant formation(leader);
    formation.SetAuxData(-4, 6);
    struct TCase
    {
        const char* m_Name;
        uint16_t m_Id;
        bool (*m_Send)(CMovingElement&, CMovingElement&, CVariant&, const CMapLocation&);
        std::vector<uint8_t> m_Body;
        int32_t m_WaitTick;    // -1: the translate wait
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
        {"hold position", 69,
         [](CMovingElement& w, CMovingElement&, CVariant&, const CMapLocation&) { return w.SendHoldPositionCommand(); },
         {}, CMovingElement::c_NoAIReconsider},
        {"change speed", 71,
         [](CMovingElement& w, CMovingElement&, CVariant&, const CMapLocation&) { return w.SendChangeSpeedCommand(9); },
         {9}, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Loopback->ClearCaptured();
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
    m_Walker->SetWantsToAct(1);
    EXPECT_TRUE(m_Walker->SendStopMovingCommand());
    EXPECT_EQ(SentOfType(67).size(), 1u);
}

TEST_F(CMovingElementTest, CommandsAlreadyInForceAreNotSentAgain)
{
    const CMapLocation target = At(44, 44);
    ASSERT_TRUE(Handle(*m_Walker, 63, Relative(At(40, 40), target, 0)));
    m_Loopback->ClearCaptured();
    EXPECT_FALSE(m_Walker->SendGoCommand(target, 0));
    EXPECT_TRUE(m_Walker->SendGoCommand(At(45, 44), 0));
    EXPECT_FALSE(m_Walker->SendGoCommand(At(45, 44, m_Closed), 0));    // another map
    // After a stop the same destination is sent again.
    ASSERT_TRUE(Handle(*m_Walker, 67, {}));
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
    CAllocator paths{static_cast<uint32_t>(sizeof(CPath) + 64 * sizeof(CMapLocation)), 4, 4, 0, 0, "Test Paths"};
    CPath* path = CPath::Create(paths, 32, c_WalkerID);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(CPath::Create(paths, 200, c_WalkerID), nullptr);
    path->GetPoint(31) = At(1, 2);
    path->AddRef();
    m_Walker->SetAIPath(path);
    m_Walker->SetAIPathIndex(3);
    m_Walker->SetThinkingState(eaitsNotThinking);
    EXPECT_EQ(m_Walker->GetAIPath(), nullptr);
    EXPECT_EQ(m_Walker->GetAIPathIndex(), 0);
    EXPECT_EQ(path->GetReferenceCount(), 1);
    m_Walker->SetAIPath(path);
    m_Walker->CleanBeforeRecycling(true);
    EXPECT_EQ(m_Walker->GetAIPath(), path);
    m_Walker->CleanBeforeRecycling(false);
    EXPECT_EQ(m_Walker->GetAIPath(), nullptr);
    EXPECT_EQ(paths.GetAvailableChunks(), paths.GetTotalChunks());
    CPath::Release(nullptr);
    EXPECT_EQ(m_Log.Count("Delete of NULL Path"), 1u);
}

TEST_F(CMovingElementTest, AttributeNamesAndEditorRows)
{
    EXPECT_EQ(m_Walker->ParseCharAttributeName("movingelementdesiredmovmentpoints"), 2);
    EXPECT_EQ(m_Walker->ParseShortAttributeName("MOVINGELEMENTMOVETYPE"), 0);
    EXPECT_EQ(m_Walker->ParseAttributeName("MovingElementCurrentMovmentPoints"), c_FirstCharCombinedIndex + 1);
    EXPECT_EQ(m_Walker->ParseCharAttributeName("Speed"), -1);
    EXPECT_STREQ(m_Walker->GetCharAttributeName(0), "MovingElementBaseMovmentPoints");
    EXPECT_STREQ(m_Walker->GetShortAttributeName(1), "<Unknown>");
    EXPECT_FALSE(m_Walker->AdminIsShortAttributeReadOnly(0));
    EXPECT_TRUE(m_Walker->AdminIsShortAttributeReadOnly(1));
    EXPECT_FALSE(m_Walker->AdminIsCharAttributeReadOnly(2));
    EXPECT_TRUE(m_Walker->AdminIsCharAttributeReadOnly(3));

    CBaseElement::TMetaData rows[16];
    int32_t count = 0;
    m_Walker->GetMetaData(rows, count, 16);
    ASSERT_GE(count, 4);
    const CBaseElement::TMetaData& current = rows[count - 1];
    EXPECT_EQ(rows[count - 4].m_Key, "Move Type");
    EXPECT_EQ(current.m_Key, "Current Point");
    EXPECT_EQ(current.m_Section, "MOVEMENT CLASS PARAMETERS");
    EXPECT_EQ(current.m_AttributeStorage, 4);
    EXPECT_EQ(current.m_AttributeIndex, 1);
    // No row past the caller's room.
    int32_t few = 0;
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
    source->ChaseElement(m_Walker, 4, 0);
    source->GetWalkLoopData().ClockWise = 3;

    CMovingElement* state = MakeWalker(TUniqueID(0x2021, 0), At(40, 40));
    state->ChasePosition(At(41, 41), 0, 0);
    state->SetLastRecv(63);
    state->CopyStateFrom(*source);
    EXPECT_EQ(state->GetBaseMovementPoints(), 13);
    EXPECT_EQ(state->GetDesiredMovementPoints(), 10);
    EXPECT_EQ(state->GetCurrentMovementPoints(), 0);
    EXPECT_EQ(state->GetMoveType(), 0x8001);
    EXPECT_EQ(View(*state), (TWalkView{NULLPOINT, nullptr, false, 0, 0}));

    CMovingElement* instance = MakeWalker(TUniqueID(0x2022, 0), At(40, 40));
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
        m_Root = std::filesystem::temp_directory_path() / ("moving-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Root);
        ASSERT_TRUE(ConfigurationCreate(&m_Configuration));
        m_Core.m_Configuration = m_Configuration;
    }
    void TearDown() override
    {
        m_Core.m_Configuration = nullptr;
        if (m_Configuration)
            m_Configuration->Destroy();
        std::filesystem::remove_all(m_Root);
        CMovingElementTest::TearDown();
    }
    std::string Write(const char* name, const std::string& text)
    {
        const std::filesystem::path path = m_Root / name;
        std::ofstream(path) << text;
        return path.string();
    }

    std::filesystem::path m_Root;
    CConfiguration* m_Configuration = nullptr;
};

TEST_F(CMovingElementFileTest, PrototypeAndConstantsFilesFillTheMovingLayer)
{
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
        EXPECT_EQ(prototype->GetCurrentMovementPoints(), 7);
        EXPECT_EQ(prototype->GetDesiredMovementPoints(), CMovingElement::c_DefaultDesiredPoints);
    }
    const std::string constants = Write("Constants.dat", "[MOVING CLASS CONSTANTS]\nMove Parallel Speed Factor=3\n");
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
        m_Core.m_RevPosHT = &m_Hash;
        ASSERT_TRUE(m_Hash.InitSquares());
        CMovingElementTest::SetUp();
    }
    void WorldReady() override { m_Hash.m_HTController = m_Client; }
    void TearDown() override
    {
        // Elements leave the hash before the tree goes.
        for (CMovingElement* walker : m_Walkers)
            if (walker->IsInRevPos() && !walker->IsContained())
                walker->SetPosition(NULLPOINT);
        CMovingElementTest::TearDown();
        m_Hash.m_HTController = nullptr;
    }

    CRevPosHTCached m_Hash{64, 6, nullptr, 0, CRevPosHTCached::c_CachedSquareSize};
};

TEST_F(CMovingElementHashTest, ANeighbourInAnActiveSquareIsChased)
{
    CMovingElement* target = MakeWalker(TUniqueID(0x2030, 0), At(52, 52));
    CMovingElement* walker = MakeWalker(TUniqueID(0x2031, 0), At(41, 41));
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
    EXPECT_TRUE(walker->ProcessTick());
    walker->Unlock();
    EXPECT_TRUE(walker->GetTickStartInMySoldierSquare());
    EXPECT_EQ(walker->GetDesiredMovementPoints(), 5);
    EXPECT_EQ(m_Log.CountRecords(11), 1u);
}
}  // namespace
