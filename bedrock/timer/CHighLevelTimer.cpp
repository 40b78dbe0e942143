/*
 * Runs two AI loops beside the low-level timer. The decide loop lets elements think and sends
 * their orders, while the translate loop recalculates desires over the element tree, repeats
 * orders that have grown old and erases removed list entries. Both walk the shared decide list
 * with a cursor of their own, and m_Load tells them how much to take per batch and how long to
 * sleep. Stop clears m_AIRunning to end the loops, wakes them through m_Wake and joins them.
 */
#include "bedrock/timer/CHighLevelTimer.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CHighLevelElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "groundwork/logger/Assert.h"
#include "platform/clock/CClock.h"
#include "platform/files/Profile.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsgRegistry.h"

namespace
{
constexpr const char* c_ClientIni = "../DataFiles/Client.ini";
constexpr int32_t c_DefaultAffinity = 255;
// Recalculation passes over elements whose state is below this value.
constexpr int32_t c_RecalculateState = 16;

uint64_t AffinityOf(const char* threadName)
{
    // The cast to 32 bits comes before the widening to 64, so a negative setting leaves the upper
    // half zero instead of filling it with ones.
    return static_cast<uint32_t>(GetPrivateProfileInt("Affinity", threadName, c_DefaultAffinity, c_ClientIni));
}

bool IsAIFlagSet() { return CoreGlobals && CoreGlobals->IsAIActive(); }
}  // namespace

TAILoadSettings CHighLevelTimer::ReadSettings()
{
    // ClientTimer applies when both flags are set; a null CoreGlobals falls through to
    // OfflineTimer.
    const char* section =
        CoreGlobals && CoreGlobals->IsMMIActive() && CoreGlobals->IsAIActive() ? "ClientTimer" : "OfflineTimer";
    TAILoadSettings settings;
    settings.m_ThinkQuota = GetPrivateProfileInt(section, "NumOfThinkingPerSecond", 20, c_ClientIni);
    settings.m_TranslateQuota = GetPrivateProfileInt(section, "NumOfTranslatesPerSecond", 20, c_ClientIni);
    settings.m_SecondsBetweenTranslate = GetPrivateProfileInt(section, "NumOfSecondsBetweenTranslate", 5, c_ClientIni);
    settings.m_RecalculateQuota = GetPrivateProfileInt(section, "NumOfRecalcDesiresPerSecond", 50, c_ClientIni);
    settings.m_Balance = GetPrivateProfileInt(section, "Balance", 0, c_ClientIni) != 0;
    return settings;
}

// The settings are read during construction, so CoreGlobals and its flags have to be in place
// before the timer is created.
CHighLevelTimer::CHighLevelTimer(CClock* clock) : CHighLevelTimer(clock, ReadSettings()) {}

// Members are initialised in declaration order, so m_Clock has to be declared ahead of
// m_DecideList, which receives it.
CHighLevelTimer::CHighLevelTimer(CClock* clock, const TAILoadSettings& settings)
    : CLowLevelTimer(clock), m_Clock(clock ? clock : &GetPlatformClock()), m_Load(settings), m_DecideList(m_Clock)
{
}

CHighLevelTimer::~CHighLevelTimer()
{
    // The loops use members of this object, so they have to be joined before those are destroyed.
    Stop();
}

void CHighLevelTimer::Start()
{
    QV_ASSERT_TEXT(m_RunningThreads.load() == 0, "0", lmCore);
    CLowLevelTimer::Start();
    // This count stands for the base timer and is given back in Stop. An AI loop's count is added
    // before its thread starts, because the loop takes it off itself when it finishes; a failed
    // start takes it back on the spot.
    ++m_RunningThreads;
    // Set before the threads start, since a loop that found it false would end without a pass.
    m_AIRunning.store(true);
    if (!IsAIFlagSet())
        return;
    ++m_RunningThreads;
    if (!m_TranslateThread.Start([this] { return TranslateLoop(); }, AffinityOf("LowLevelAILoopThread")))
    {
        --m_RunningThreads;
        GLog(lmCore, lsSevere, "Could not start %s\n", "LowLevelAILoopThread");
    }
    ++m_RunningThreads;
    if (!m_DecideThread.Start([this] { return DecideLoop(); }, AffinityOf("HighLevelAILoopThread")))
    {
        --m_RunningThreads;
        GLog(lmCore, lsSevere, "Could not start %s\n", "HighLevelAILoopThread");
    }
    m_AIThreadsStarted = true;
}

void CHighLevelTimer::Stop()
{
    if (!IsRunning())
        return;
    {
        // Clearing the flag under the lock closes the gap between a loop's check of the flag and
        // its wait. Otherwise the notification could fall into that gap and the loop would sleep
        // out its time.
        std::lock_guard<std::mutex> guard(m_WakeLock);
        m_AIRunning.store(false);
    }
    m_Wake.notify_all();
    CLowLevelTimer::Stop();
    --m_RunningThreads;
    // AI callbacks run on the decide thread, so calling Stop from one would make that thread join
    // itself.
    if (m_AIThreadsStarted)
    {
        (void)m_DecideThread.Join();
        (void)m_TranslateThread.Join();
        m_AIThreadsStarted = false;
    }
    GLog(lmCore, lsSevere, "High level threads stopped\n");
}

void CHighLevelTimer::WaitMs(uint32_t ms)
{
    // A stop wakes the loops at once instead of letting them sleep out the period.
    std::unique_lock<std::mutex> lock(m_WakeLock);
    (void)m_Clock->WaitFor(lock, m_Wake, ms, [this] { return !m_AIRunning.load(); });
}

int32_t CHighLevelTimer::GetCommLoad() const
{
    CComm* comm = CoreGlobals ? CoreGlobals->GetComm() : nullptr;
    // A missing communication object counts as load 0, which does not hold RaiseLoad back.
    return comm ? comm->GetLoadLevel() : 0;
}

uint32_t CHighLevelTimer::GetInboundFreeChunks() const
{
    CComm* comm = CoreGlobals ? CoreGlobals->GetComm() : nullptr;
    return comm ? comm->GetRegistry().GetInboundAllocator().GetAvailableChunks() : 0;
}

void CHighLevelTimer::InsertIntoDecideList(CHighLevelElement& element)
{
    QV_ASSERT_TEXT(element.IsControlledByClientPlayer(),
                   "&(Element.GetController())==&(CoreGlobals->GetClientPlayerElement())", lmCore);
    // Held from the search to the insertion, so the ancestor's entry cannot be erased in between.
    CCriticalSectionLock lock(m_DecideList.GetLock());
    // Without a registered thinking ancestor the element goes to the end. Otherwise it goes right
    // behind that ancestor, so a parent comes before its child in a lap: with marker, A, B in the
    // list, a child C of A gives marker, A, C, B, and a second child D gives marker, A, D, C, B.
    CDecideList::TPosition after = m_DecideList.GetMarker();
    for (CBTreeElement* up = element.GetParent(); up; up = up->GetParent())
    {
        CHighLevelElement* ancestor = ElementCast<CHighLevelElement>(up);
        if (!ancestor || ancestor->GetThinkingState() < eaitsGuidedByUser)
            continue;
        if (ancestor->GetThinkingRegistration().m_Valid)
        {
            after = ancestor->GetThinkingRegistration().m_Entry;
            GLog(lmCore, lsSevere, "+++++++++++++Adding %I64X After %I64X\n", element.GetUniqueID(),
                 ancestor->GetUniqueID());
        }
        // The nearest thinking ancestor settles the search even when it is not registered.
        break;
    }
    // Worked out for the log line alone. At the end of the list the marker stands in, and its null
    // element is logged as NullElementID.
    CDecideList::TPosition before = m_DecideList.IsMarker(after) ? m_DecideList.GetMarker() : std::next(after);
    if (before == m_DecideList.GetEntries().end())
        before = m_DecideList.GetMarker();
    const TUniqueID beforeID = before->m_Element ? before->m_Element->GetUniqueID() : NullElementID;
    GLog(lmCore, lsSevere, "+++++++++++++Adding %I64X Before %I64X\n", element.GetUniqueID(), beforeID);
    TThinkingRegistration& registration = element.GetThinkingRegistration();
    registration.m_Entry = m_DecideList.InsertAfter(after, element);
    registration.m_Valid = true;
}

void CHighLevelTimer::RemoveFromDecideList(CHighLevelElement& element)
{
    CCriticalSectionLock lock(m_DecideList.GetLock());
    TThinkingRegistration& registration = element.GetThinkingRegistration();
    // A repeated removal ends here, because the first one cleared m_Valid.
    if (!registration.m_Valid)
        return;
    m_DecideList.MarkRemoved(registration.m_Entry);
    // The entry keeps the element until the translate loop erases it, so the element may
    // still be decided meanwhile; the registration rests on the marker.
    registration.m_Entry = m_DecideList.GetMarker();
    registration.m_Valid = false;
}

void CHighLevelTimer::DetachFromDecideList(CHighLevelElement& element)
{
    // Every entry that still names the element (its own and removed ones not yet erased)
    // forgets it. The wait for the loops runs without the list's lock, which they need to
    // let go of the element.
    {
        CCriticalSectionLock lock(m_DecideList.GetLock());
        // Reset first, so that a descendant inserted from now on no longer takes this element's
        // entry as its anchor.
        element.GetThinkingRegistration() = TThinkingRegistration{m_DecideList.GetMarker(), false};
    }
    m_DecideList.DetachElement(element);
}

void CHighLevelTimer::RegisterAICallback(TAICallback function, void* parameter)
{
    CCriticalSectionLock lock(m_AICallbackLock);
    m_AICallbacks.push_back({function, parameter});
}

bool CHighLevelTimer::UnregisterAICallback(TAICallback function, void* parameter)
{
    CCriticalSectionLock lock(m_AICallbackLock);
    // The first match ends the search, so a pair registered twice has to be unregistered twice.
    for (auto it = m_AICallbacks.begin(); it != m_AICallbacks.end(); ++it)
        if (it->m_Function == function && it->m_Parameter == parameter)
        {
            m_AICallbacks.erase(it);
            return true;
        }
    return false;
}

void CHighLevelTimer::StartClock()
{
    CCriticalSectionLock lock(m_ClockLock);
    m_ClockStart = m_Clock->GetTickCount();
}

int32_t CHighLevelTimer::StopClock()
{
    CCriticalSectionLock lock(m_ClockLock);
    // m_ClockStart is left as it is, so two stops in a row both measure from the same start.
    const uint32_t difference = TickElapsed(m_ClockStart, m_Clock->GetTickCount());
    ++m_ClockCount;
    m_ClockTotal += difference;
    return static_cast<int32_t>(difference);
}

void CHighLevelTimer::ResetClock()
{
    CCriticalSectionLock lock(m_ClockLock);
    m_ClockStart = m_ClockTotal = m_ClockCount = 0;
}

int32_t CHighLevelTimer::GetAverageClock()
{
    CCriticalSectionLock lock(m_ClockLock);
    // -1 means that nothing has been measured yet. The average rounds down: 30 and 41 ms give 35.
    return m_ClockCount == 0 ? -1 : static_cast<int32_t>(m_ClockTotal / m_ClockCount);
}

int64_t CHighLevelTimer::RunDecideBatch(CDecideList::TPosition& cursor)
{
    // A new lap begins by stepping off the marker. On an empty list Next wraps straight back to it
    // and the batch reports 0.
    if (m_DecideList.IsMarker(cursor))
    {
        m_DecideList.Next(cursor);
        if (m_DecideList.GetElementCount() <= 1)
            return 0;
    }
    int64_t count = 0;
    for (;;)
    {
        CDecideList::TPosition taken;
        if (CHighLevelElement* element = m_DecideList.Take(cursor, taken))
        {
            if (m_DecideList.LockTaken(taken, *element))
            {
                // Read under the element's lock, since the element may have stopped thinking while
                // its entry was still in the list.
                if (element->GetThinkingState() >= eaitsGuidedByUser)
                {
                    (void)element->Decide();
                    (void)element->TranslateToLowLevel();
                    // Restarts the interval that RunTranslateBatch measures, so the translate loop
                    // does not repeat the order right away.
                    element->SetLastOrderTick(static_cast<int32_t>(GetCurrentTimeTick()));
                }
                element->Unlock();
            }
            m_DecideList.Drop(taken);
        }
        // Entries count whether or not their element was decided. With a quota of 20 and 50
        // entries the batches of a lap report 20, 20 and 10, and the last one, below the quota,
        // closes the measurement in AccountDecidePass.
        ++count;
        if (m_DecideList.IsMarker(cursor) || count >= m_Load.GetThinkQuota())
            break;
    }
    return count;
}

int64_t CHighLevelTimer::RunTranslateBatch(CDecideList::TPosition& cursor)
{
    if (m_DecideList.IsMarker(cursor))
    {
        m_DecideList.Next(cursor);
        if (m_DecideList.GetElementCount() <= 1)
            return 0;
    }
    const int64_t secondsBetween = m_Load.GetSecondsBetweenTranslate();
    int64_t count = 0;
    for (;;)
    {
        CDecideList::TPosition taken;
        if (CHighLevelElement* element = m_DecideList.Take(cursor, taken))
        {
            if (m_DecideList.LockTaken(taken, *element))
            {
                if (element->GetThinkingState() >= eaitsGuidedByUser)
                {
                    QV_ASSERT_TEXT(element->IsControlledByClientPlayer(),
                                   "&(element->GetController())==&(CoreGlobals->GetClientPlayerElement())", lmAICore);
                    const int64_t tick = GetCurrentTimeTick();
                    // With an interval of 5 and a last order at tick 100, the element is due from
                    // tick 105 on. Only elements sent here count towards the quota, so a batch
                    // with few due ones walks on to the marker.
                    if (tick >= secondsBetween + element->GetLastOrderTick())
                    {
                        (void)element->TranslateToLowLevel();
                        element->SetLastOrderTick(static_cast<int32_t>(tick));
                        ++count;
                        GLog(lmAICore, lsDebug6, "low level sending element %I64X in state %d number %d\n",
                             element->GetUniqueID(), element->GetElementState(), count);
                    }
                }
                element->Unlock();
            }
            m_DecideList.Drop(taken);
        }
        // Take sets taken for entries without an element too, so detached ones are erased here as
        // well. This has to follow Unlock and Drop: the erase waits for the holders, and the
        // decide loop may hold this entry while it keeps trying for the element's lock.
        if (!m_DecideList.IsMarker(taken) && m_DecideList.IsRemoved(taken))
            m_DecideList.EraseWhenUnreferenced(taken);
        if (m_DecideList.IsMarker(cursor) || count >= m_Load.GetTranslateQuota())
            break;
    }
    return count;
}

int64_t CHighLevelTimer::RunRecalculateBatch()
{
    CLowLevelElement* root = GetWorldRoot();
    if (!root)
        return 0;
    // The walk reads the element tree, which the tick changes under the tick lock, so the
    // batch runs only while the tick lock is free and takes element locks only if free: the
    // loop never waits while it holds the tick lock (the tick and the root's handlers take
    // element locks first). Between batches the cursor is an identifier, so a collected
    // element cannot leave it dangling.
    CCriticalSection& tickLock = GetTickLock();
    if (!tickLock.TryEnter())
        return 0;
    CIDToPointerConverter* ids = root->GetIDTable();
    CBTreeElement* node = root;
    // The walk starts again at the root when the last one reached the end or when the remembered
    // element is no longer in the table.
    if (m_RecalculateCursor != NullElementID && ids)
        if (CEngineElement* found = ids->FindElement(m_RecalculateCursor))
            node = found;
    const int64_t quota = m_Load.GetRecalculateQuota();
    int64_t count = 0;
    while (node && count < quota)
    {
        CHighLevelElement* element = ElementCast<CHighLevelElement>(node);
        if (element && element->GetElementState() >= c_RecalculateState)
        {
            // Busy elements wait for the next pass.
            const CElementLock held(*element, std::try_to_lock);
            if (held)
            {
                element->RecalculateDesiresFulfilment();
                if (CHighLevelElement* representative = element->GetRepresentative())
                    representative->RecalculateDesiresFulfilment();
            }
        }
        node = node->GetNextTreeElementDFS();
        // Skipped and busy nodes count too, so the quota bounds the number of nodes visited under
        // the tick lock.
        ++count;
    }
    CEngineElement* next = node ? ElementCast<CEngineElement>(node) : nullptr;
    m_RecalculateCursor = next ? next->GetUniqueID() : NullElementID;
    tickLock.Leave();
    return count;
}

uint32_t CHighLevelTimer::DecideLoop()
{
    // The loop carries this reference along the list until Release. Without it the entry under the
    // cursor could be erased during the sleep.
    CDecideList::TPosition cursor = m_DecideList.Begin();
    while (m_AIRunning.load())
    {
        const uint32_t start = m_Clock->GetTickCount();
        const int64_t decided = RunDecideBatch(cursor);
        const int64_t elapsed = TickElapsed(start, m_Clock->GetTickCount());
        const int32_t commLoad = GetCommLoad();
        const uint32_t sleep = m_Load.AccountDecidePass(decided, elapsed, GetTickPeriod(), commLoad);
        WaitMs(sleep);
        GLog(lmCore, lsDebug9,
             "High Level loop passed %d elements of %d in %d milliseconds. Message allocaor (Inbound) has %d Free "
             "Chunks. CommLoad is %d\n",
             decided, m_DecideList.GetElementCount(), elapsed, GetInboundFreeChunks(), commLoad);
        // The copy lets callbacks run without the lock, and a changed registration applies from
        // the next copy. They come after the wait, so a stop during it still lets them run once
        // more before the loop condition is read.
        std::vector<TAICallbackEntry> callbacks;
        {
            CCriticalSectionLock lock(m_AICallbackLock);
            callbacks = m_AICallbacks;
        }
        for (const TAICallbackEntry& entry : callbacks)
            entry.m_Function(entry.m_Parameter, GetCurrentTimeTick());
        ++m_DecidePasses;
    }
    --m_RunningThreads;
    m_DecideList.Release(cursor);
    GLog(lmCore, lsSevere, "High Level Timer thread (Decide) has finished\n");
    return 0;
}

uint32_t CHighLevelTimer::TranslateLoop()
{
    CDecideList::TPosition cursor = m_DecideList.Begin();
    while (m_AIRunning.load())
    {
        const uint32_t start = m_Clock->GetTickCount();
        const int64_t recalculated = RunRecalculateBatch();
        const int64_t translated = RunTranslateBatch(cursor);
        // One measurement spans both batches, so AccountTranslatePass derives the spare time of
        // either from the same figure.
        const int64_t elapsed = TickElapsed(start, m_Clock->GetTickCount());
        GLog(lmCore, lsDebug9, "Low Level loop translate sent %d elements in %d milliseconds\n", translated, elapsed);
        const uint32_t sleep =
            m_Load.AccountTranslatePass(translated, recalculated, elapsed, GetTickPeriod(), GetCommLoad());
        WaitMs(sleep);
        ++m_TranslatePasses;
    }
    --m_RunningThreads;
    m_DecideList.Release(cursor);
    GLog(lmCore, lsSevere, "High Level Timer thread (Translate,Recalculate Desires) has finished\n");
    return 0;
}
