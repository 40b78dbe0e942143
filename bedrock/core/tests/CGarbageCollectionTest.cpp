/*
 * Tests the collector that ages the elements of an AI tree and deletes elements on request. The
 * main fixture builds real elements, gives the collector a visit budget and an ageing period, and
 * calls Tick with chosen tick numbers, so changes can be pinned to the exact tick. Requests enter
 * through the static message handler, wait in a queue and are served by the next Tick. Because the
 * collector may delete what a test created, the fixture tracks elements by id and table and looks
 * them up again. Teardown doubles as a leak check on message chunks. A derived fixture runs
 * requests and ageing on the distributor's thread.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "bedrock/core/CGarbageCollection.h"
#include "bedrock/core/tests/TEngineDataFixture.h"
#include "bedrock/distributor/CDistributor.h"
#include "bedrock/elements/tests/THighLevelFixture.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "platform/threads/CEvent.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsgRegistry.h"
#include "wirebus/transport/CLoopbackTransport.h"

namespace
{
constexpr uint16_t c_GarbageType = 33;
// Written D in the comments below: an element is first demoted once its last refresh is more than
// this many ticks old.
constexpr int32_t c_Period = 4;
}  // namespace

// An AI tree under its own root (AI element-ID table), main-World elements beside it, a
// communication object for the collector's message copies and a collector on the fixture's
// timer. Elements the test makes are deleted at the end unless the collector took them.
class CGarbageCollectionTest : public THighLevelFixture
{
protected:
    void SetUp() override
    {
        THighLevelFixture::SetUp();
        CComm* raw = nullptr;
        ASSERT_TRUE(CommCreate(nullptr, &raw));
        m_Comm.reset(raw);
        ASSERT_TRUE(m_Comm->GetRegistry().RegisterMsg(c_GarbageType, 8, 0, 10, false, false, 2, 0, 1, "GarbageCollect"));
        // The root carries the World id but lives in the AI table.
        m_AIRoot = Own(WorldElementID, true, nullptr, esPresent);
        m_Foreign = Make(eetPlayer, 0x4000, nullptr);
    }

    // The order matters: the collector goes first, because it is wired to the timer and the
    // distributor and may still hold queued copies that the chunk count below would report as
    // leaks. Elements follow, then the received messages, and the registry is inspected before
    // m_Comm, which owns it, is destroyed.
    void TearDown() override
    {
        m_Collector.reset();
        // Reverse order of creation deletes children before the parents they were inserted under.
        // The lookup by id skips elements the collector or the test has already deleted.
        for (auto it = m_Own.rbegin(); it != m_Own.rend(); ++it)
            if (CBaseElement* element = Alive(it->first, it->second))
                delete static_cast<CEngineElement*>(element);
        m_Own.clear();
        for (CMsg* msg : m_Received)
            CMsg_delete(msg);
        const CMsgAllocatorSet& outbound = m_Comm->GetRegistry().GetOutboundAllocator();
        EXPECT_EQ(outbound.GetAvailableChunks(), outbound.GetTotalChunks()) << "a message copy was not freed";
        m_Comm.reset();
        EXPECT_TRUE(m_Factory.AllFree());
        THighLevelFixture::TearDown();
    }

    // Replaces an earlier collector if there is one. The assignment builds the new object, then
    // destroys the old one, which takes back its tick callback and message handler. Start has to
    // come after that, or the old collector's cleanup would remove the new registration.
    CGarbageCollection& Collector(uint32_t perTick, int32_t period = c_Period)
    {
        m_Collector = std::make_unique<CGarbageCollection>(m_Timer.get(), &m_Distributor,
                                                           TGarbageSettings{perTick, period});
        m_Collector->SetAIRoot(m_AIRoot);
        m_Collector->Start();
        return *m_Collector;
    }

    // Creates an element in the AI or main-World table and records it for TearDown. With a null
    // parent it stays outside any tree. `lastOrderTick` is the refresh stamp that ageing is
    // measured from, so the default of 0 makes an element old at the high tick numbers the tests
    // use.
    CBaseElement* Own(TUniqueID id, bool ai, CBaseElement* parent, TElementState state, int32_t lastOrderTick = 0)
    {
        CBaseElement* element = new CBaseElement(id, ai);
        element->SetType(c_UnitType);
        element->SetStateAndTicking(state);
        element->SetLastOrderTick(lastOrderTick);
        if (parent)
            parent->InsertChild(*element, false);
        m_Own.emplace_back(id, ai);
        return element;
    }
    // An AI-tree element last refreshed at tick 0.
    CBaseElement* AI(uint32_t low, CBaseElement* parent, TElementState state = esThinking)
    {
        return Own(TUniqueID::FromParts(low, 0), true, parent ? parent : m_AIRoot, state);
    }
    // Returns null once the element is gone. The table has to be named because an AI element and a
    // main-World element can share one id. Tests use this before touching a pointer that a Tick
    // may have invalidated.
    CBaseElement* Alive(TUniqueID id, bool ai) const
    {
        return dynamic_cast<CBaseElement*>((ai ? m_AIIDs : m_IDs).GetPointer(id));
    }

    // A received "GarbageCollect" message naming `id` (packed), its body cut or padded to `bodySize`.
    CMsg* Request(TUniqueID id, size_t bodySize = 8)
    {
        // The packed id takes 5 bytes: 4 for the low part, 1 for the high part. The default size
        // pads it with 3 zero bytes, size 4 cuts off the high part and size 0 leaves no body. The
        // fixture keeps the message and frees it in TearDown, since the handler queues a copy.
        TBody body;
        body.U32(id.m_Low).U8(id.GetHighPart());
        std::vector<uint8_t> bytes = body.Bytes();
        bytes.resize(bodySize, 0);
        m_Received.push_back(m_Factory.WithBody(c_GarbageType, bytes));
        return m_Received.back();
    }
    CMsg* Pending(uint16_t type)
    {
        return CMsg_new(CMsg::c_HeaderSize + 8, type, 1);
    }

    TRecordingLogger m_Log;
    std::unique_ptr<CComm> m_Comm;
    TMsgFactory m_Factory;
    std::vector<CMsg*> m_Received;
    CDistributor m_Distributor;
    std::unique_ptr<CGarbageCollection> m_Collector;
    // Id plus table flag (true for AI) instead of pointers, which would dangle after a collection.
    std::vector<std::pair<TUniqueID, bool>> m_Own;
    CBaseElement* m_AIRoot = nullptr;
    CBaseElement* m_Foreign = nullptr;
};

TEST_F(CGarbageCollectionTest, StartWiresTickAndHandlerAndTearDownTakesThemBack)
{
    CGarbageCollection& collector = Collector(100);
    EXPECT_TRUE(m_Timer->HasTickCallback(&CGarbageCollection::TickCallback, &collector));
    EXPECT_EQ(m_Distributor.GetHandler(c_GarbageType), &CGarbageCollection::OnGarbageCollectMsg);

    // The timer's end of tick runs the collector with the tick number.
    CBaseElement* old = AI(0x10, nullptr);
    // The element was stamped at tick 0, so tick 5 gives an age of 5, the first value above D = 4.
    m_Timer->SetCurrentTimeTick(c_Period + 1);
    m_Timer->EndTick();
    EXPECT_EQ(old->GetElementState(), esDead);
    // A demotion writes the current tick into the stamp, so the next ageing period counts from
    // here.
    EXPECT_EQ(old->GetLastOrderTick(), c_Period + 1);

    // The registered handler queues a copy and consumes the message.
    EXPECT_TRUE(m_Distributor.GetHandler(c_GarbageType)(Request(TUniqueID(0x99, 0))));
    // Still queued, because the handler does not serve the request itself; that waits for a Tick.
    EXPECT_EQ(collector.GetQueuedRequestCount(), 1u);

    // `collector` dangles from here on; the check below takes its address and does not read
    // through it.
    m_Collector.reset();
    EXPECT_FALSE(m_Timer->HasTickCallback(&CGarbageCollection::TickCallback, &collector));
    EXPECT_EQ(m_Distributor.GetHandler(c_GarbageType), nullptr);
}

// ReadSettings is static and needs just a data directory for Client.ini, so no world, timer or
// collector is set up.
class CGarbageCollectionSettingsTest : public TEngineDataFixture
{
};

TEST_F(CGarbageCollectionSettingsTest, SettingsComeFromClientIniGarbageSection)
{
    struct TCase
    {
        const char* m_Section;
        uint32_t m_PerTick;
        int32_t m_Period;
    };
    // Zero and negative values are treated differently. A count of -5 becomes 0, which turns
    // ageing off. A period of 0 is kept as it is, while -1 falls back to 4.
    const TCase cases[] = {
        {"", 100, 4},
        {"[Garbage]\nElementsPerTick=7\nDualElementsTicksPerGarbageTime=3\n", 7, 3},
        {"[Garbage]\nElementsPerTick=0\nDualElementsTicksPerGarbageTime=0\n", 0, 0},
        // A negative count would make the walk endless; a negative period would age at once.
        {"[Garbage]\nElementsPerTick=-5\nDualElementsTicksPerGarbageTime=-1\n", 0, 4},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Section);
        WriteDataFile("Client.ini", c.m_Section);
        const TGarbageSettings settings = CGarbageCollection::ReadSettings();
        EXPECT_EQ(settings.m_ElementsPerTick, c.m_PerTick);
        EXPECT_EQ(settings.m_TicksPerGarbageTime, c.m_Period);
    }
}

// root -> A -> (A1, A2), B: two visits a tick go root A | A1 A2 | B, then wrap to root.
TEST_F(CGarbageCollectionTest, WalkVisitsABoundedStretchDepthFirstAndWrapsToTheRoot)
{
    CBaseElement* a = AI(0x10, nullptr);
    CBaseElement* a1 = AI(0x11, a);
    CBaseElement* a2 = AI(0x12, a);
    CBaseElement* b = AI(0x20, nullptr);
    // The budget of 2 counts every visited element, including the root, which is not aged.
    CGarbageCollection& collector = Collector(2);
    // State expected after one tick: the elements demoted so far, cumulatively, and the element
    // where the next tick resumes.
    struct TStep
    {
        std::vector<CBaseElement*> m_Demoted;
        TUniqueID m_Cursor;
    };
    // Every element below the root is stamped 0, so any visit from tick 100 on demotes it. Tick
    // 100 visits root and a, tick 101 a1 and a2, tick 102 b and then the root again, which leaves
    // the cursor on a.
    const TStep steps[] = {
        {{a}, a1->GetUniqueID()},
        {{a, a1, a2}, b->GetUniqueID()},
        {{a, a1, a2, b}, a->GetUniqueID()},
    };
    uint32_t tick = 100;
    for (const TStep& step : steps)
    {
        SCOPED_TRACE(tick);
        collector.Tick(tick++);
        for (CBaseElement* element : {a, a1, a2, b})
        {
            // Checking the elements not yet reached as well proves the budget: one visit too many
            // would show up as an early esDead.
            const bool demoted = std::find(step.m_Demoted.begin(), step.m_Demoted.end(), element) != step.m_Demoted.end();
            EXPECT_EQ(element->GetElementState(), demoted ? esDead : esThinking) << std::hex << element->GetUniqueID().m_Low;
        }
        EXPECT_EQ(collector.GetCursorID(), step.m_Cursor);
    }
    EXPECT_EQ(m_AIRoot->GetElementState(), esPresent);  // the root itself is never aged
}

// The budget of 3 makes the skip visible twice. If the walk entered the destroyed element's child,
// the child would be demoted, and it would also use up the third visit, leaving `after` untouched.
TEST_F(CGarbageCollectionTest, DestroyedElementSkipsItsSubTreeForThatPass)
{
    CBaseElement* dead = AI(0x10, nullptr, esDestroyed);
    CBaseElement* below = AI(0x11, dead);
    CBaseElement* after = AI(0x20, nullptr);
    Collector(3).Tick(100);  // root, dead (skips below), after
    EXPECT_EQ(below->GetElementState(), esThinking);
    EXPECT_EQ(after->GetElementState(), esDead);
    EXPECT_EQ(dead->GetElementState(), esDestroyed);
}

TEST_F(CGarbageCollectionTest, ZeroElementsPerTickAgesNothingButServesRequests)
{
    CBaseElement* old = AI(0x10, nullptr);
    CBaseElement* requested = Own(TUniqueID(0x30, 0), false, nullptr, esPresent);
    // With no visits allowed, any state change must come from the request queue.
    CGarbageCollection& collector = Collector(0);
    ASSERT_TRUE(CGarbageCollection::OnGarbageCollectMsg(Request(requested->GetUniqueID())));
    collector.Tick(1000);
    EXPECT_EQ(old->GetElementState(), esThinking);
    EXPECT_EQ(requested->GetElementState(), esGarbage);
    EXPECT_EQ(collector.GetQueuedRequestCount(), 0u);
}

// With D = 4 and a walk that reaches the element every tick: 15 after 5 ticks, 8 after 85,
// deleted after 165, and nothing in between.
TEST_F(CGarbageCollectionTest, UnrefreshedElementIsDemotedTwiceThenDeletedAtTheAgeingPeriods)
{
    constexpr int32_t c_Refreshed = 1000;
    const TUniqueID id(0x10, 0);
    CBaseElement* element = Own(id, true, m_AIRoot, esThinking, c_Refreshed);
    CBaseElement* child = AI(0x11, element, esPresent);
    child->SetLastOrderTick(1000000);  // refreshed "later": never ages here
    element->Lock();
    element->CreateThinkingMachines(true);
    element->Unlock();
    // Makes sure there are machines to lose, so the later check for 0 on reaching esGarbage proves
    // something.
    ASSERT_GT(element->GetAIMachinesNum(), 0);
    CGarbageCollection& collector = Collector(100);

    std::vector<std::pair<int32_t, int32_t>> changes;  // (ticks after refresh, new state or -1)
    TElementState seen = element->GetElementState();
    // Runs a little past the expected deletion at 165, so a late or missing deletion shows up as a
    // wrong list instead of an endless loop.
    for (int32_t after = 0; after <= 170; ++after)
    {
        collector.Tick(static_cast<uint32_t>(c_Refreshed + after));
        // Checked by id first, because this Tick may have deleted the element and left the pointer
        // dangling.
        if (!Alive(id, true))
        {
            changes.emplace_back(after, -1);
            break;
        }
        if (element->GetElementState() != seen)
        {
            seen = element->GetElementState();
            changes.emplace_back(after, seen);
            if (seen == esGarbage)
            {
                EXPECT_EQ(element->GetAIMachinesNum(), 0);
            }
        }
    }
    // The element is stamped 1000. At 1005 its age is 5, above D = 4, so it becomes esDead and is
    // stamped again. At 1085 another 80 ticks (20 x D) have passed and it becomes esGarbage; 80
    // more bring the deletion at 1165.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{5, esDead}, {85, esGarbage}, {165, -1}};
    EXPECT_EQ(changes, expected);
    // The child moved up to the root and is still walked.
    EXPECT_EQ(child->GetParent(), m_AIRoot);
    // The child outlives its deleted parent because its stamp lies ahead of the current tick, so
    // its age is negative.
    EXPECT_EQ(child->GetElementState(), esPresent);
}

TEST_F(CGarbageCollectionTest, RefreshedElementIsNeverDemotedWhateverItsState)
{
    CGarbageCollection& collector = Collector(100);
    uint32_t low = 0x10;
    for (TElementState state : {esDummy, esGarbage, esDead, esPresent, esThinking})
    {
        SCOPED_TRACE(static_cast<int>(state));
        CBaseElement* element = AI(low++, nullptr, state);
        // The stamp trails the tick by exactly D, the oldest age that still counts as refreshed.
        // The 200 ticks exceed the 80-tick wait of the later stages. Elements from earlier rounds
        // stay in the tree with stamp 695, so even at tick 699 they are no older than 4.
        for (uint32_t tick = 500; tick < 700; ++tick)
        {
            element->SetLastOrderTick(static_cast<int32_t>(tick - c_Period));
            collector.Tick(tick);
        }
        // `low` was already advanced when the element was made, hence the -1.
        ASSERT_EQ(Alive(TUniqueID(low - 1, 0), true), element);
        EXPECT_EQ(element->GetElementState(), state);
    }
}

// Step 4: the main-World element with the AI element's id, standing in a square last placed
// at tick 1000, is retired only outside active squares and more than 5 x D ticks later.
TEST_F(CGarbageCollectionTest, OldMainWorldTwinOutsideActiveSquaresIsRetired)
{
    struct TCase
    {
        const char* m_Name;
        bool m_OwnSoldier;  // its square stays active
        uint32_t m_Tick;
        bool m_Retired;
    };
    // With D = 4 the limit is 20 ticks after placement at 1000: tick 1021 is 21 ticks later and
    // retires the twin, tick 1020 is exactly 20 and does not. The third twin is 4000 ticks old and
    // survives through its active square alone.
    const TCase cases[] = {
        {"old, non-active square", false, 1000 + 5 * c_Period + 1, true},
        {"just 5 x D old", false, 1000 + 5 * c_Period, false},
        {"old, active square", true, 5000, false},
    };
    CGarbageCollection& collector = Collector(100);
    uint32_t low = 0x100;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const TUniqueID id(low, 0);
        low += 0x10;
        // Stamped with the tick about to run, so the mirror has age 0 and its own ageing cannot
        // disturb the result.
        CBaseElement* mirror = Own(id, true, m_AIRoot, esThinking, static_cast<int32_t>(c.m_Tick));
        // Same id as the mirror but in the main-World table; the shared id is how the collector
        // gets from one to the other.
        CBaseElement* twin = Own(id, false, nullptr, esPresent);
        twin->ChangeController(c.m_OwnSoldier ? *m_Player : *m_Foreign, false, false);
        // Must be set before SetPosition, because placing the twin stamps its square with the
        // hash's current tick.
        m_Hash.m_CurrentTick = 1000;
        twin->SetPosition(At(100 + static_cast<int32_t>(low), 100));
        ASSERT_TRUE(twin->IsInRevPos());
        m_Hash.ProcessSquareDeactivations();  // a foreign element's square goes non-active
        // Stops here if the square is not in the state the case is about, since the outcome below
        // would then mean nothing.
        ASSERT_EQ(twin->IsInActiveSquare(), c.m_OwnSoldier);

        collector.Tick(c.m_Tick);
        EXPECT_EQ(twin->GetElementState(), c.m_Retired ? esDead : esPresent);
        EXPECT_EQ(twin->IsInRevPos(), !c.m_Retired);
        EXPECT_EQ(mirror->GetElementState(), esThinking);  // refreshed at that tick
        EXPECT_EQ(m_Log.Count("Removing Old Element"), c.m_Retired ? 1u : 0u);
        // A retired twin has already left the map. One that survived must be taken off, or the
        // second case's twin, in a non-active square since tick 1000, would be old enough to be
        // retired at tick 5000 and add a log line to the third case.
        if (twin->IsInRevPos())
            twin->SetPosition(NULLPOINT);
        m_Log.Clear();
    }
}

TEST_F(CGarbageCollectionTest, RequestFreesPendingMessagesAndDeletesOnlyWhenTheElementAgrees)
{
    CBaseElement* element = Own(TUniqueID(0x30, 0), false, nullptr, esPresent);
    // Queued messages belong to the element once pushed; the collector has to free them even
    // though the element refuses deletion the first time.
    for (int i = 0; i < 3; ++i)
    {
        CMsg* msg = Pending(c_GarbageType);
        ASSERT_NE(msg, nullptr);
        element->PushMessage(msg);
    }
    CGarbageCollection& collector = Collector(0);

    // A present element first only turns to garbage (it refuses), its queue already freed.
    ASSERT_TRUE(CGarbageCollection::OnGarbageCollectMsg(Request(element->GetUniqueID())));
    collector.Tick(1);
    ASSERT_EQ(Alive(TUniqueID(0x30, 0), false), element);
    EXPECT_EQ(element->GetElementState(), esGarbage);
    EXPECT_TRUE(element->GetMsgQueue().IsEmpty());
    // Tick ran on this thread, so a lock it failed to release would show here.
    EXPECT_FALSE(element->IsLockedByThisThread());

    // Asked again it has no death object to hang under and is deleted.
    ASSERT_TRUE(CGarbageCollection::OnGarbageCollectMsg(Request(element->GetUniqueID())));
    collector.Tick(2);
    EXPECT_EQ(Alive(TUniqueID(0x30, 0), false), nullptr);
    // Neither the refusal nor the deletion counts as an error.
    EXPECT_EQ(m_Log.Count("Recoverable error."), 0u);
}

TEST_F(CGarbageCollectionTest, MalformedOrUnknownRequestsAreDroppedWithARecoverableLine)
{
    CBaseElement* bystander = Own(TUniqueID(0x30, 0), false, nullptr, esPresent);
    CGarbageCollection& collector = Collector(0);
    struct TCase
    {
        const char* m_Name;
        TUniqueID m_ID;
        size_t m_BodySize;
        // True if the handler accepts the request into the queue. False means the body was too
        // short for an id and the handler dropped it at once.
        bool m_Queued;
    };
    // A 4-byte body is one byte short of the packed id. The last three cases are well formed, so
    // they pass the handler and are turned down when the tick tries to serve them.
    const TCase cases[] = {
        {"empty body", bystander->GetUniqueID(), 0, false},
        {"body shorter than the packed id", bystander->GetUniqueID(), 4, false},
        {"unknown element", TUniqueID(0x31, 0), 8, true},
        {"null id", NullElementID, 8, true},
        {"the client player", m_Player->GetUniqueID(), 8, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Log.Clear();
        // The handler returns true even for a body it drops: the message counts as consumed either
        // way.
        EXPECT_TRUE(CGarbageCollection::OnGarbageCollectMsg(Request(c.m_ID, c.m_BodySize)));
        EXPECT_EQ(collector.GetQueuedRequestCount(), c.m_Queued ? 1u : 0u);
        collector.Tick(1);
        // Exactly one line per request, whether it was dropped in the handler or in Tick; the log
        // is cleared for each case to keep the counts apart.
        EXPECT_EQ(m_Log.Count("Recoverable error."), 1u);
        EXPECT_EQ(bystander->GetElementState(), esPresent);
        EXPECT_EQ(m_Player->GetElementState(), esPresent);
    }
}

// No Tick runs here, so freeing the two queued copies is left to the collector's destructor.
TEST_F(CGarbageCollectionTest, RequestsLeftAtTearDownAreFreed)
{
    CGarbageCollection& collector = Collector(0);
    ASSERT_TRUE(CGarbageCollection::OnGarbageCollectMsg(Request(TUniqueID(0x31, 0))));
    ASSERT_TRUE(CGarbageCollection::OnGarbageCollectMsg(Request(TUniqueID(0x32, 0))));
    EXPECT_EQ(collector.GetQueuedRequestCount(), 2u);
    m_Collector.reset();  // TearDown checks every copy came back
}

TEST_F(CGarbageCollectionTest, CursorElementDeletedOrMovedBetweenTicksIsNotFollowed)
{
    for (bool deleted : {true, false})
    {
        SCOPED_TRACE(deleted ? "deleted" : "moved out of the AI tree");
        // The second round needs fresh ids, because a and b of the first round stay alive in the
        // AI table until TearDown.
        CBaseElement* a = AI(deleted ? 0x10 : 0x20, nullptr);
        CBaseElement* cursor = AI(deleted ? 0x11 : 0x21, nullptr);
        CBaseElement* b = AI(deleted ? 0x12 : 0x22, nullptr);
        CGarbageCollection& collector = Collector(2);  // root, a | cursor, b
        collector.Tick(100);
        ASSERT_EQ(collector.GetCursorID(), cursor->GetUniqueID());
        // In one round the cursor's id no longer resolves. In the other it still does, but the
        // element is outside the tree, so finding the id alone is not enough to resume from it.
        if (deleted)
            delete static_cast<CEngineElement*>(cursor);
        else
            cursor->RemoveSubTree();
        // Starts again at the root: root, a (refreshed at 100, so unchanged).
        collector.Tick(101);
        // Restarting spends the budget on root and a. Since a was stamped at 100, its age is 1 and
        // it stays unchanged. The walk then rests on b, the next element left in the tree.
        EXPECT_EQ(collector.GetCursorID(), b->GetUniqueID());
        EXPECT_EQ(b->GetElementState(), esThinking);
        collector.Tick(102);
        EXPECT_EQ(b->GetElementState(), esDead);
        if (!deleted)
        {
            // The moved element still has stamp 0, so a single visit would have demoted it.
            EXPECT_EQ(cursor->GetElementState(), esThinking);
        }
        // Left under the shared root, these two would take up visits in the next round and shift
        // its cursor.
        for (CBaseElement* element : {a, b})
            element->RemoveSubTree();  // the next round builds its own tree
    }
}

// The walk would stop on an element its id does not find again; it visits it at once and
// rests on the next one instead.
TEST_F(CGarbageCollectionTest, CursorNeverRestsOnAnElementItsIdCannotFind)
{
    CBaseElement* a = AI(0x10, nullptr);
    // Sits between a and b, exactly where a budget of 2 would make the walk rest after tick 100.
    CBaseElement* anonymous = Own(NullElementID, true, m_AIRoot, esThinking);
    CBaseElement* b = AI(0x20, nullptr);
    CGarbageCollection& collector = Collector(2);  // root, a | (anonymous) ...
    collector.Tick(100);
    // Demoted as a third visit in the same tick, beyond the budget of 2.
    EXPECT_EQ(anonymous->GetElementState(), esDead);
    EXPECT_EQ(collector.GetCursorID(), b->GetUniqueID());
    // The extra visit covers just the anonymous element; b waits for the next tick.
    EXPECT_EQ(b->GetElementState(), esThinking);
    EXPECT_EQ(a->GetElementState(), esDead);
    anonymous->RemoveSubTree();
    delete static_cast<CEngineElement*>(anonymous);  // no id: the fixture cannot find it
}

// The collector wired to a running distributor: requests arrive over the loopback transport
// and are handled, like the tick that serves them, on the distributor's thread.
class CGarbageCollectionThreadTest : public CGarbageCollectionTest
{
protected:
    // A message type private to this fixture; it carries the tick number in its sequence field and
    // makes the distributor thread run the end of tick.
    static constexpr uint16_t c_EndTickType = 201;

    void SetUp() override
    {
        CGarbageCollectionTest::SetUp();
        // Set before any message can arrive, because the EndTick handler captures nothing and
        // reaches the fixture through this pointer.
        s_Test = this;
        auto loopback = std::make_unique<CLoopbackTransport>();
        // The raw pointer is taken before ownership moves to m_Comm, so tests can still inject
        // messages.
        m_Loopback = loopback.get();
        ASSERT_TRUE(m_Comm->SetTransport(std::move(loopback)));
        ASSERT_TRUE(m_Comm->GetRegistry().RegisterMsg(c_EndTickType, 4, 0, 0, false, false, 0, 0, 0, "EndTick"));
        ASSERT_TRUE(m_Comm->Start());
        TDistributorServices services;
        services.m_Inbound = &m_Comm->GetInboundQueue();
        services.m_Timer = m_Timer.get();
        services.m_IDTable = &m_IDs;
        // Messages passed to this callback must be freed here, or their inbound chunks would be
        // missing from the count in TearDown.
        services.m_PushToDummy = [](void*, CMsg* msg) { CMsg_delete(msg); };
        m_Distributor.SetServices(services);
        (void)m_Distributor.RegisterHandler(c_EndTickType, [](CMsg* msg) {
            s_Test->m_Timer->SetCurrentTimeTick(msg->GetSeq());
            s_Test->m_Timer->EndTick();
            // Signalled after EndTick has returned, so a waiting test sees the finished results of
            // the tick.
            s_Test->m_TickDone.Set();
            return true;
        });
    }
    void TearDown() override
    {
        // The distributor thread has to stop before anything else is checked or destroyed, since
        // its handlers use s_Test, the collector and the elements. The inbound count comes before
        // the base TearDown, which destroys m_Comm.
        m_Distributor.Stop();
        const CMsgAllocatorSet& inbound = m_Comm->GetRegistry().GetInboundAllocator();
        EXPECT_EQ(inbound.GetAvailableChunks(), inbound.GetTotalChunks()) << "a received message was not freed";
        s_Test = nullptr;
        CGarbageCollectionTest::TearDown();
    }
    void SendRequest(TUniqueID id)
    {
        // The low part goes out lowest byte first, so 0x30 becomes 30 00 00 00, followed by the
        // high part and 3 bytes of padding.
        const uint8_t body[8] = {uint8_t(id.m_Low), uint8_t(id.m_Low >> 8), uint8_t(id.m_Low >> 16),
                                 uint8_t(id.m_Low >> 24), id.GetHighPart(), 0, 0, 0};
        ASSERT_TRUE(m_Loopback->Inject(0, 0, NullElementID.Get64(), c_GarbageType, body, sizeof(body), 0));
    }
    // Runs the end of tick `tick` on the distributor thread and waits for it.
    void EndTick(uint32_t tick)
    {
        const uint8_t body[4] = {};
        // The last argument is the sequence number, which the handler reads back as the tick.
        ASSERT_TRUE(m_Loopback->Inject(0, 0, NullElementID.Get64(), c_EndTickType, body, sizeof(body), tick));
        // The bounded wait turns a stuck distributor thread into a failure instead of a hang. A
        // failed ASSERT leaves this helper but does not end the calling test.
        ASSERT_EQ(m_TickDone.Wait(20000), wrSignalled);
    }

    static CGarbageCollectionThreadTest* s_Test;
    CLoopbackTransport* m_Loopback = nullptr;  // owned by m_Comm
    CEvent m_TickDone{false, false};
};

CGarbageCollectionThreadTest* CGarbageCollectionThreadTest::s_Test = nullptr;

TEST_F(CGarbageCollectionThreadTest, RequestsAndAgeingRunOnTheDistributorThread)
{
    // Already esGarbage, so a single request deletes it; a present element would need two.
    CBaseElement* requested = Own(TUniqueID(0x30, 0), false, nullptr, esGarbage);
    CBaseElement* kept = Own(TUniqueID(0x31, 0), false, nullptr, esPresent);
    (void)AI(0x10, nullptr, esGarbage);
    // Started before the distributor, so the garbage handler is registered by the time messages
    // are dispatched.
    Collector(100);
    ASSERT_TRUE(m_Distributor.Start());
    SendRequest(requested->GetUniqueID());
    SendRequest(TUniqueID(0x99, 0));  // unknown: dropped
    // Injected after both requests, so they are already queued when this tick serves them. Tick 20
    // x 4 + 1 = 81 is also past the 80-tick wait of the AI element, which is in esGarbage with
    // stamp 0.
    EndTick(20 * c_Period + 1);
    EXPECT_EQ(Alive(TUniqueID(0x30, 0), false), nullptr);
    EXPECT_EQ(Alive(TUniqueID(0x10, 0), true), nullptr);  // aged out: state 8 and old
    EXPECT_EQ(kept->GetElementState(), esPresent);
    EXPECT_EQ(m_Collector->GetQueuedRequestCount(), 0u);
    // Both requests reached the handler; the unknown id accounts for the single error line below.
    EXPECT_EQ(m_Log.Count("Received Garbage Msg"), 2u);
    EXPECT_EQ(m_Log.Count("Recoverable error."), 1u);
}
