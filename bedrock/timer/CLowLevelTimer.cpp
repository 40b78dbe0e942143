/*
 * Drives the element simulation one server tick at a time. OnServerTick reaches HandleServerTick,
 * which holds the tick lock while ProcessTick ticks the World root, walks the list of each stage
 * and lets EndTick run the callbacks and advance the tick number. A stage walk merges two sources
 * in id order, the listed elements and the pending messages, in the direction IsForwardTick gives
 * for the tick. Elements may join or leave a list during the walk, so insertion and removal share
 * m_WalkCursor, m_WalkChanged and the ticking index with it. Start must have put the World root at
 * the head of the lists, because the walk treats the head node as its boundary.
 */
#include "bedrock/timer/CLowLevelTimer.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/elements/CLowLevelElement.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/map/CRevPosHT.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/CMsgAllocatorSet.h"

namespace
{
// Binary log records of lmCore.
enum TTimerRecord : uint32_t
{
    // The values are explicit and have gaps because they go out as record ids; adding a record
    // must not shift the existing ones.
    clElementTicking = 0,
    clChangeTickStage = 5,
    clElementSkippingTick = 16,
    clTickListChanged = 17,
    clTickStart = 18,
    clTickEnd = 19,
    clTickStageStart = 20,
    clTickStageEnd = 21,
    clAddingNonTickingToTickingList = 22,
};

constexpr uint32_t c_ProcessRoleClient = 0;

CRevPosHT* MainRevPos()
{
    return CoreGlobals ? CRevPosHT::FromCoreGlobals(*CoreGlobals) : nullptr;
}

const char* NameOf(const CMsg* msg)
{
    return msg ? msg->GetName() : "No Msg";
}

// Needs a real message, unlike NameOf, which accepts null.
TUniqueID TargetOf(const CMsg* msg)
{
    return TUniqueID::From64(msg->GetElementID());
}

// The id the pending messages are compared with. A list without nodes (a tick before Start)
// has none: every pending message of the stage comes first.
TUniqueID WalkNextID(TTickElementList& list, const TTickElementList::iterator& next, bool nextIsEnd, bool forward)
{
    // Past the last node a forward walk compares against the highest id, so the messages still
    // pending come due. A backward walk ends on the head node, which is a real element, so its id
    // can be read as usual.
    if (forward && nextIsEnd)
        return c_HighestElementID;
    return list.IsEmpty() ? NullElementID : (*next)->GetUniqueID();
}
}  // namespace

CTickPendingMessages::~CTickPendingMessages() = default;

CLowLevelTimer::CLowLevelTimer(CClock* clock) : m_Clock(clock ? clock : &GetPlatformClock())
{
    // The list storage is shared and referenced here; the result is kept so that the destructor
    // releases only a reference that was obtained.
    m_ListDataReferenced = TChunkBasedListData<CLowLevelElement*>::CreateOrReference(64, 64, "Tick List Allocator");
    QV_ASSERT_TEXT(m_ListDataReferenced, "TickListAllocator", lmCore);
    m_TickReceivingElementList = new TTickElementList[c_TickStageCount];
    // Outside a walk the cursor rests on an end position, which is no element's node, so removing
    // an element then neither moves it nor flags a change.
    m_WalkCursor = m_TickReceivingElementList[c_TickStageCount - 1].End();
}

CLowLevelTimer::~CLowLevelTimer()
{
    m_HaltedEvent.Close();
    m_RunningEvent.Close();
    m_Running = false;
    if (m_LineOfSightRegistered)
        (void)UnregisterTickCallback(&CLowLevelTimer::LineOfSightPass, this);
    {
        CCriticalSectionLock lock(m_CallbackLock);
        m_TickCallbacks.clear();
    }
    // The cursor points into one of the lists, so it is cleared before they are deleted.
    m_WalkCursor = TTickElementList::iterator();
    // Elements can outlive the timer, so their iterators and stages are reset while the lists
    // still exist. The stage test passes over nodes an element does not own: Start pushes the
    // World root into the lists without setting its stage or iterator.
    for (int32_t stage = 0; stage < c_TickStageCount; ++stage)
        for (CLowLevelElement* element : m_TickReceivingElementList[stage])
            if (element->GetTickStage() == stage)
            {
                element->GetTickElementListIter() = TTickElementList::iterator();
                element->SetTickStage(etsNotInList);
            }
    delete[] m_TickReceivingElementList;
    m_TickReceivingElementList = nullptr;
    if (m_ListDataReferenced)
        TChunkBasedListData<CLowLevelElement*>::Release();
}

CLowLevelElement* CLowLevelTimer::GetWorldRoot() const
{
    return m_WorldRoot;
}

// Sets the start tick along with the current one. EndTick later advances only the current tick, so
// the start tick keeps the value last given here.
void CLowLevelTimer::SetCurrentTimeTick(uint32_t tick)
{
    m_CurrentTick.store(tick, std::memory_order_relaxed);
    m_StartTick = tick;
}

// Tick and period are written before the running event is set, so a thread released by it finds
// the new values. The halted event is reset first; Halt mirrors this order, so neither leaves both
// events set.
void CLowLevelTimer::Resume(uint32_t tick, uint32_t periodMs)
{
    SetCurrentTimeTick(tick);
    m_TickPeriod = periodMs;
    m_Halted.store(false, std::memory_order_relaxed);
    m_HaltedEvent.Reset();
    m_RunningEvent.Set();
}

void CLowLevelTimer::Halt()
{
    m_Halted.store(true, std::memory_order_relaxed);
    m_RunningEvent.Reset();
    m_HaltedEvent.Set();
}

// The holder is recorded only once the lock is owned, and LeaveTickLock clears it before letting
// go, so a departing thread cannot overwrite its successor's mark.
void CLowLevelTimer::EnterTickLock(uint32_t holder)
{
    m_TickLock.Enter();
    m_LockHolder.store(holder, std::memory_order_relaxed);
}

void CLowLevelTimer::LeaveTickLock()
{
    m_LockHolder.store(tlhNone, std::memory_order_relaxed);
    m_TickLock.Leave();
}

void CLowLevelTimer::Start()
{
    m_Running = true;
    CLowLevelElement* root = GetWorldRoot();
    QV_ASSERT_TEXT(root, "&CoreGlobals->GetGlobalRoot()", lmCore);
    for (int32_t stage = 0; stage < c_TickStageCount; ++stage)
    {
        TTickElementList& list = m_TickReceivingElementList[stage];
        // The head check lets Start run again after Stop, which leaves the lists alone, without
        // adding a second root node. The root gets no entry in m_TickingIndex, which is why
        // TickingListPlace treats low ids separately.
        if (list.IsEmpty() || *list.Begin() != root)
            (void)list.PushFront(root);
    }
    // RegisterTickCallback accepts duplicates, so this flag is what keeps a repeated Start from
    // running the pass twice per tick.
    if (!m_LineOfSightRegistered)
    {
        RegisterTickCallback(&CLowLevelTimer::LineOfSightPass, this);
        m_LineOfSightRegistered = true;
    }
}

void CLowLevelTimer::Stop()
{
    m_Running = false;
    if (m_LineOfSightRegistered)
        (void)UnregisterTickCallback(&CLowLevelTimer::LineOfSightPass, this);
    m_LineOfSightRegistered = false;
}

// No check for duplicates: a pair registered twice is called twice per tick and has to be
// unregistered twice.
void CLowLevelTimer::RegisterTickCallback(TTickCallback function, void* parameter)
{
    CCriticalSectionLock lock(m_CallbackLock);
    m_TickCallbacks.push_back({function, parameter});
}

// Removes the first matching pair only; false means that none was registered.
bool CLowLevelTimer::UnregisterTickCallback(TTickCallback function, void* parameter)
{
    CCriticalSectionLock lock(m_CallbackLock);
    for (auto it = m_TickCallbacks.begin(); it != m_TickCallbacks.end(); ++it)
        if (it->m_Function == function && it->m_Parameter == parameter)
        {
            m_TickCallbacks.erase(it);
            return true;
        }
    return false;
}

size_t CLowLevelTimer::GetTickCallbackCount() const
{
    CCriticalSectionLock lock(m_CallbackLock);
    return m_TickCallbacks.size();
}

bool CLowLevelTimer::HasTickCallback(TTickCallback function, void* parameter) const
{
    CCriticalSectionLock lock(m_CallbackLock);
    for (const TTickCallbackEntry& entry : m_TickCallbacks)
        if (entry.m_Function == function && entry.m_Parameter == parameter)
            return true;
    return false;
}

// Reports true even when there is no core object or timer; the message itself is not read.
bool CLowLevelTimer::OnServerTick(CMsg*)
{
    CLowLevelTimer* timer = CoreGlobals ? reinterpret_cast<CLowLevelTimer*>(CoreGlobals->GetTimer()) : nullptr;
    if (timer)
        (void)timer->HandleServerTick();
    return true;
}

void CLowLevelTimer::LogAllocatorFreeChunks(const char* when)
{
    CComm* comm = CoreGlobals ? CoreGlobals->GetComm() : nullptr;
    if (!comm)
        return;
    CMsgRegistry& registry = comm->GetRegistry();
    GLog(lmCore, lsDebug, "%s Tick Message Allocator Debugging: Inbound Allocator Free Chunks:%d\n", when,
         registry.GetInboundAllocator().GetAvailableChunks());
    GLog(lmCore, lsDebug, "%s Tick Message Allocator Debugging: outbound Allocator Free Chunks:%d\n", when,
         registry.GetOutboundAllocator().GetAvailableChunks());
}

bool CLowLevelTimer::HandleServerTick()
{
    const uint32_t now = m_Clock->GetTickCount();
    // The first tick has no predecessor, so its logged time covers just its own processing. Later
    // ones run from the end of the previous tick: if that ended at 1000 and this one arrives at
    // 1080 and ends at 1100, 100 is logged, against 20 had it been the first.
    if (!m_HavePreviousTickTime)
    {
        m_PreviousTickTime = now;
        m_HavePreviousTickTime = true;
    }
    GLog(lmCore, lsDebug, "***************Timer, TRY locked at:%d\n", 1);
    EnterTickLock(tlhServerTick);
    LogAllocatorFreeChunks("Before");
    ProcessTick();
    LogAllocatorFreeChunks("After");
    const uint32_t after = m_Clock->GetTickCount();
    GLog(lmGroundwork, lsDebug9, "&&&&& TickTime is %d mili (%ld) \n", TickElapsed(m_PreviousTickTime, after), after);
    m_PreviousTickTime = after;
    GLog(lmCore, lsDebug, "***************Timer, try unlocked at:%d\n", 1);
    LeaveTickLock();
    return true;
}

void CLowLevelTimer::ProcessTick()
{
    GLogRecord(lmCore, lsSevere, clTickStart, GetCurrentTimeTick());
    // The root is ticked here, ahead of all stages, because the stage walks never visit the head
    // node where it sits.
    if (CLowLevelElement* root = GetWorldRoot())
        TickElement(*root);
    for (int32_t stage = 0; stage < c_TickStageCount; ++stage)
        ProcessTickStage(stage);
    EndTick();
    // EndTick has already advanced the number, so one is taken off to match the start record: tick
    // 500 is logged as 500 at both ends.
    GLogRecord(lmCore, lsSevere, clTickEnd, GetCurrentTimeTick() - 1);
}

void CLowLevelTimer::TickElement(CLowLevelElement& element)
{
    GLogRecord(lmCore, lsDebug, clElementTicking, element.GetUniqueID().Get64(), element.GetLastRecv());
    m_CurrentElement = &element;
    m_CurrentID = element.GetUniqueID();
    CElementLock held(element);
    // Marked before ProcessTick runs, so that code reached from the element's own tick already
    // sees it as ticked: TransferDummyMessages then handles messages at once, and a stage walk
    // meeting it again skips it.
    element.SetLastTickedTick(static_cast<int32_t>(GetCurrentTimeTick()));
    (void)element.ProcessTick();
}

bool CLowLevelTimer::AtWalkEnd(TTickElementList& list, const TTickElementList::iterator& at, bool forward)
{
    return forward ? at == list.End() : at == list.Begin();
}

TTickElementList::iterator CLowLevelTimer::Neighbour(TTickElementList& list, const TTickElementList::iterator& at,
                                                     bool forward)
{
    // Next and Previous move the iterator they are called on, so a copy is stepped. At the walk's
    // end the position comes back unchanged.
    TTickElementList::iterator next(at);
    if (AtWalkEnd(list, at, forward))
        return next;
    return forward ? next.Next() : next.Previous();
}

void CLowLevelTimer::ProcessTickStage(int32_t stage)
{
    const uint32_t tick = GetCurrentTimeTick();
    GLogRecord(lmCore, lsSevere, clTickStageStart, stage, tick);
    m_CurrentStage = stage;
    m_WalkChanged = false;
    const bool forward = IsForwardTick(tick);
    TTickElementList& list = m_TickReceivingElementList[stage];
    CTickPendingMessages* pending = GetPendingMessages();

    // The cursor marks the last position done, not the next one to do. Forward starts on the head
    // and so steps past it; backward starts at the end and stops on reaching the head.
    TTickElementList::iterator cursor = forward ? list.Begin() : list.End();
    // Starts at the extreme id of the direction, so that the first elements are not taken for ones
    // already passed.
    m_CurrentID = forward ? WorldElementID : c_HighestElementID;
    for (;;)
    {
        TTickElementList::iterator next = Neighbour(list, cursor, forward);
        bool nextIsEnd = AtWalkEnd(list, next, forward);
        TUniqueID nextID = WalkNextID(list, next, nextIsEnd, forward);
        CMsg* msg = pending ? pending->PeekCurrentMsg(stage) : nullptr;
        if (nextIsEnd && !msg)
            break;

        // Published before any handler runs, so that RemoveFromTickList can move it if the node
        // under it goes away.
        m_WalkCursor = cursor;
        // Messages up to and including the next element's id come before that element. With
        // element 50 next in a forward walk, messages for 30 and 50 are handled now and one for 70
        // waits; in a backward walk 70 and 50 are handled and 30 waits.
        while (msg && (forward ? !(nextID < TargetOf(msg)) : !(TargetOf(msg) < nextID)))
        {
            (void)pending->MakeCurrentMsg(stage);
            GLog(lmCore, lsDebug5, "Tick Process dummy Msg %s for Element %I64X before current element %I64X\n",
                 msg->GetName(), TargetOf(msg), nextID);
            m_CurrentElement = nullptr;
            // The walk now counts as having reached the target id, even though no listed element
            // was visited; the check for passed elements below depends on this.
            m_CurrentID = TargetOf(msg);
            pending->HandleCurrentMsg(msg);
            msg = pending->PeekCurrentMsg(stage);
            if (msg)
                GLog(lmCore, lsDebug5, "Next Dummy Msg is %s - for element %I64X\n", NameOf(msg), TargetOf(msg));
            else
                GLog(lmCore, lsDebug5, "No Msg\n");
            // Handling may have moved the cursor (elements created or removed).
            cursor = m_WalkCursor;
            // The neighbour is looked up again because the handler may have inserted an element
            // right after the cursor or removed the one found before.
            next = Neighbour(list, cursor, forward);
            nextIsEnd = AtWalkEnd(list, next, forward);
            nextID = WalkNextID(list, next, nextIsEnd, forward);
        }
        // Not an exit yet: the top of the loop looks again for nodes and messages and leaves only
        // when both have run out.
        if (nextIsEnd)
            continue;

        cursor = next;
        m_WalkCursor = cursor;
        CLowLevelElement* element = *cursor;
        const TUniqueID id = element->GetUniqueID();
        // An element created behind the current id waits for a later tick. Forward with the cursor
        // on 20, a message for 40 creates element 30: it is the next node, but 30 is below 40, so
        // it is stepped over.
        const bool behind = forward ? id < m_CurrentID : m_CurrentID < id;
        if (element->GetLastTickedTick() == static_cast<int32_t>(tick) || behind)
            GLogRecord(lmCore, lsDebug, clElementSkippingTick, id.Get64());
        else
            TickElement(*element);
        // The element's node was removed during the walk, so the local cursor is stale and the
        // position RemoveFromTickList chose replaces it.
        if (m_WalkChanged)
        {
            GLogRecord(lmCore, lsDebug, clTickListChanged, m_CurrentID.Get64());
            m_WalkChanged = false;
            cursor = m_WalkCursor;
        }
    }
    m_WalkCursor = m_TickReceivingElementList[c_TickStageCount - 1].End();
    m_CurrentElement = nullptr;

    if (CRevPosHT* revPos = MainRevPos())
        revPos->ProcessSquareDeactivations();
    QV_ASSERT_TEXT(!pending || !pending->PeekCurrentMsg(stage),
                   "((CLowLevelDummyElement&)pEngineCoreGlobals->GetDummyElement()).PeekCurrentMsg(Stage)==NULL",
                   lmCore);
    GLogRecord(lmCore, lsSevere, clTickStageEnd, stage, tick);
}

void CLowLevelTimer::EndTick()
{
    // The callbacks run from a copy with the lock released, so they may register or unregister
    // callbacks themselves. Such changes count from the next tick; an entry removed during this
    // loop is still called once more.
    std::vector<TTickCallbackEntry> callbacks;
    {
        CCriticalSectionLock lock(m_CallbackLock);
        callbacks = m_TickCallbacks;
    }
    const uint32_t tick = GetCurrentTimeTick();
    for (const TTickCallbackEntry& entry : callbacks)
        entry.m_Function(entry.m_Parameter, tick);
    // Advanced after the callbacks, which therefore get the number of the tick just processed. The
    // position table keeps its own copy, which has to move in step.
    m_CurrentTick.store(tick + 1, std::memory_order_relaxed);
    if (CRevPosHT* revPos = MainRevPos())
        revPos->m_CurrentTick.store(tick + 1, std::memory_order_relaxed);
    if (CComm* comm = CoreGlobals ? CoreGlobals->GetComm() : nullptr)
        for (CMsgFlowHistogram* histogram : {comm->GetInboundHistogram(), comm->GetOutboundHistogram()})
            if (histogram && histogram->IsEnabled())
                histogram->PrintReport();
}

// Hands the element the pending messages of the current stage that are addressed to it, stopping
// at the first one for another id.
void CLowLevelTimer::TransferDummyMessages(CLowLevelElement& element)
{
    CTickPendingMessages* pending = GetPendingMessages();
    if (!pending)
        return;
    const uint32_t tick = GetCurrentTimeTick();
    for (CMsg* msg = pending->PeekCurrentMsg(m_CurrentStage); msg && TargetOf(msg).SamePartsAs(element.GetUniqueID());
         msg = pending->PeekCurrentMsg(m_CurrentStage))
    {
        const bool ticked = element.GetLastTickedTick() == static_cast<int32_t>(tick);
        GLog(lmCore, lsDebug9,
             ticked ? "Update instance: Processing msg %s to element %I64X at state %d\n"
                    : "Update instance: Pushing msg %s to element %I64X at state %d\n",
             msg->GetName(), element.GetUniqueID(), static_cast<int32_t>(element.GetElementState()));
        CMsg* taken = pending->TakeCurrentMsg(m_CurrentStage);
        // An element that has had its turn this tick handles the message immediately, and the
        // message is deleted here. Otherwise it goes to PushMessage and must not be deleted here.
        if (ticked)
        {
            (void)element.HandleMessage(taken);
            CMsg_delete(taken);
        }
        else
            element.PushMessage(taken);
    }
}

// Returns the node before which an element with this id belongs, or the list's end to append.
TTickElementList::iterator CLowLevelTimer::TickingListPlace(const TUniqueID& id)
{
    TTickElementList& list = m_TickReceivingElementList[c_TickingStage];
    const bool backward = !IsForwardTick(GetCurrentTimeTick());
    TTickElementList::iterator at = list.End();
    const CLowLevelElement* root = GetWorldRoot();
    if (root && !(root->GetUniqueID() < id))
    {
        // The World root's node is not indexed; ids at or below it sit at the list's head.
        at = list.Begin();
        while (at != list.End() && (*at)->GetUniqueID() < id)
            at.Next();
    }
    else
    {
        const uint64_t key = id.GetKey40();
        // A server hands out ascending ids: the common case is the list's end.
        if (m_TickingIndex.empty() || std::prev(m_TickingIndex.end())->first < key)
            return at;
        // Finds the first indexed key not below the new one. With keys 10, 20 and 30, key 25 lands
        // before the node of 30, while 40 has already returned the list's end above.
        const auto first = m_TickingIndex.lower_bound(key);
        at = first->second->GetTickElementListIter();
    }
    // A node with an equal id is put on the side the walk leaves behind: before the existing one
    // on a forward tick, after it on a backward tick. If the existing element is being ticked, its
    // twin is not reached in the same walk.
    if (backward && at != list.End() && (*at)->GetUniqueID() == id)
        at.Next();
    return at;
}

void CLowLevelTimer::InsertIntoTickList(CLowLevelElement& element)
{
    // Elements in state 23 or lower are logged and left out, so callers cannot assume that the
    // element is listed afterwards.
    if (element.GetElementState() <= 23)
    {
        GLogRecord(lmCore, lsDebug3, clAddingNonTickingToTickingList, element.GetUniqueID().Get64());
        return;
    }
    QV_ASSERT_TEXT(element.GetTickStage() == etsNotInList, "Element.GetTickStage()==etsNotInList", lmCore);
    TTickElementList& list = m_TickReceivingElementList[c_TickingStage];
    const TUniqueID id = element.GetUniqueID();
    const uint64_t key = id.GetKey40();
    // The place is looked up before the index gains this key; otherwise the lookup could find the
    // element being inserted.
    const TTickElementList::iterator at = TickingListPlace(id);
    element.GetTickElementListIter() = list.Insert(at, &element);
    element.SetTickStage(c_TickingStage);
    // The key is stored with the element because ForgetTickingIndexEntry searches by this stored
    // value rather than by the current id.
    element.SetTickListKey(key);
    QV_ASSERT_TEXT(element.GetTickElementListIter() != list.End() && *element.GetTickElementListIter() == &element,
                   "((CLowLevelElement*)*(Element.m_TickElementListIter)) == &Element", lmCore);
    QV_ASSERT_TEXT(list.Size() > 0, "m_TickReceivingElementList[NewStage].Size()>0", lmCore);
    const auto [entry, added] = m_TickingIndex.try_emplace(key, &element);
    // The index must name the first node of a key. If A holds the key and B was inserted directly
    // before A, the entry switches to B; if B went in after A, it stays with A.
    if (!added && at == entry->second->GetTickElementListIter())
        entry->second = &element;
}

// Must run while the element's node is still in the list, because the successor is found by
// stepping from it.
void CLowLevelTimer::ForgetTickingIndexEntry(CLowLevelElement& element)
{
    const auto entry = m_TickingIndex.find(element.GetTickListKey());
    // When another element is the key's first node, removing this one leaves the index correct.
    if (entry == m_TickingIndex.end() || entry->second != &element)
        return;
    // The next node of the same key becomes the key's first.
    TTickElementList& list = m_TickReceivingElementList[c_TickingStage];
    TTickElementList::iterator next(element.GetTickElementListIter());
    next.Next();
    CLowLevelElement* follower = next != list.End() ? *next : nullptr;
    // The follower takes over only if it is in the ticking stage with the same key and its own
    // iterator names this very node. That rules out a node its element does not own, such as the
    // root's.
    if (follower && follower->GetTickStage() == c_TickingStage && follower->GetTickListKey() == entry->first &&
        follower->GetTickElementListIter() == next)
        entry->second = follower;
    else
        m_TickingIndex.erase(entry);
}

// Does nothing for an element that is in no list, so a repeated call is harmless.
void CLowLevelTimer::RemoveFromTickList(CLowLevelElement& element)
{
    const int32_t stage = element.GetTickStage();
    if (stage == etsNotInList || stage < 0 || stage >= c_TickStageCount)
        return;
    TTickElementList& list = m_TickReceivingElementList[stage];
    TTickElementList::iterator& node = element.GetTickElementListIter();
    // The cursor steps against the walk's direction, so that the next step lands on the removed
    // node's successor. Forward over 10, 20, 30 with 20 removed, it goes back to 10 and 30
    // follows. This has to happen before the erase.
    if (m_WalkCursor == node)
    {
        m_WalkChanged = true;
        if (IsForwardTick(GetCurrentTimeTick()))
            m_WalkCursor.Previous();
        else
            m_WalkCursor.Next();
    }
    if (stage == c_TickingStage)
        ForgetTickingIndexEntry(element);
    (void)list.Erase(node);
    // No reference into the list stays behind: prototypes and default elements outlive the timer.
    node = TTickElementList::iterator();
    element.SetTickStage(etsNotInList);
}

// Moves an element from whatever stage list it is in to the ticking list. Removal comes first
// because insertion asserts that the element is unlisted; if its state is too low for insertion,
// it ends up in no list.
void CLowLevelTimer::RegisterTickingElement(CLowLevelElement& element)
{
    GLogRecord(lmCore, lsDebug8, clChangeTickStage, element.GetUniqueID().Get64(), element.GetTickStage(),
               c_TickingStage);
    if (element.GetTickStage() == c_TickingStage)
        return;
    RemoveFromTickList(element);
    InsertIntoTickList(element);
}

// Tick callback that refreshes line of sight on the client. It walks the tree depth first from the
// player's element up to its next sibling, and does nothing in other process roles or without a
// player.
void CLowLevelTimer::LineOfSightPass(void*, uint32_t)
{
    if (!CoreGlobals || CoreGlobals->GetProcessRole() != static_cast<int32_t>(c_ProcessRoleClient))
        return;
    CBTreeElement* player = reinterpret_cast<CBTreeElement*>(CoreGlobals->GetClientPlayerElement());
    if (!player)
        return;
    // The client player's player element sits above the line-of-sight layer.
    CBTreeElement* end = player->GetNextSibling();
    CBTreeElement* current = player;
    while (current && current != end)
    {
        CLOSElement* element = ElementCast<CLOSElement>(current);
        // An element of another type is passed over by itself; its children are still visited.
        if (!element)
        {
            current = current->GetNextTreeElementDFS();
            continue;
        }
        // State, containment and squares change only on this thread (message handlers and
        // the tick), so only the update, which the view reads, takes the element's lock.
        if (element->GetElementState() <= esDead)
        {
            // Here the whole subtree is skipped, not just the element.
            current = current->GetNextTreeElementDFSAfterSubTree();
            continue;
        }
        // Contained elements and those occupying no squares get no update, but the walk still goes
        // on into their children.
        if (!element->IsContained() && element->GetNumberOfOccupiedSquares() != 0)
        {
            CElementLock held(*element);
            element->UpdateLineOfSight();
            CMapLocatedElement* map = element->GetPosition().Map;
            if (CLOSElement* mapElement = ElementCast<CLOSElement>(map))
                if (mapElement->IsInRevPos())
                {
                    // Taken while the element's lock is still held, so the order is element first,
                    // then map. The map is updated again for each qualifying element on it.
                    CElementLock mapHeld(*mapElement);
                    mapElement->UpdateLineOfSight();
                }
        }
        current = current->GetNextTreeElementDFS();
    }
}
