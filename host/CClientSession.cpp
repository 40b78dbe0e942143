/*
 * Runs one client session on the host thread, from login to the final counts. Login builds the
 * player from an id, while WaitForInterfaceLogin picks up the one the interface made; both go
 * through Attach, which announces the player, starts counting updates and starts the distributor.
 * Run then polls until an end condition holds and returns the reason. Finish has to come while the
 * timer, allocators and World tree still exist, because it copies their counts into members that
 * Summary prints afterwards.
 */
#include "host/CClientSession.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/distributor/CDistributor.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/CLowLevelElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/players/ClientPlayer.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/CLogger.h"
#include "host/CHostCoreGlobals.h"
#include "platform/clock/CClock.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/skills/CSkillSystem.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsgAllocatorSet.h"

namespace
{
// Pause between polls in the login wait, in the session loop and in the final wait for the
// disconnection.
constexpr uint32_t c_PollMs = 20;
// The engine registers types 0 to 13; the content library the ones above.
constexpr uint32_t c_FirstContentType = 14;
// Fighting elements and every class below them.
constexpr uint8_t c_FightingElementType = 32;
}  // namespace

// Keeps references only, so the three globals objects must outlive the session.
CClientSession::CClientSession(CHostCoreGlobals& core, CEngineCoreGlobals& engine, CBaseGlobal& content)
    : m_Core(core), m_Engine(engine), m_Content(content)
{
}

bool CClientSession::Login(uint64_t playerId)
{
    CPlayerElement* player = MakeClientPlayer(m_Core, TUniqueID::From64(playerId));
    if (!player)
        return false;
    GLog(lmCore, lsSevere, "Host: logged in as player %I64X\n", playerId);
    // True because the interface had no part in this login and still has to be told the player's
    // id.
    return Attach(player, true);
}

// Common end of both logins. The id is announced before the client player is set, to the engine
// first and then to the interface. With `tellInterface` false the interface gets only the second
// call, since it reported the id itself.
bool CClientSession::Attach(CPlayerElement* player, bool tellInterface)
{
    m_Player = player;
    CBaseGlobal& globals = m_Engine;
    globals.OnPlayerIdKnown(m_Player);
    globals.OnClientPlayerSet(m_Player);
    if (m_Interface && tellInterface)
        m_Interface->OnPlayerIdKnown(m_Player);
    if (m_Interface)
        m_Interface->OnClientPlayerSet(m_Player);

    if (m_Core.GetTimer())
    {
        // The engine's count is a running total, so the value before this session is kept and
        // subtracted later: 100 now and 130 at a tick's end give 30 updates seen. It is read
        // before the callback is registered, or an early tick could subtract a baseline not yet
        // set.
        m_UpdatesBefore = CLowLevelElement::GetUpdatesApplied();
        m_Core.GetTimer()->RegisterTickCallback(&CClientSession::CountTick, this);
        // Tells Finish that there is a callback to remove.
        m_Counting = true;
    }
    // Started last, so that the player is announced and the counting is in place before the
    // distributor runs. When the start fails, the tick callback stays registered until Finish
    // removes it.
    if (!m_Core.GetDistributor() || !m_Core.GetDistributor()->Start())
    {
        GLog(lmCore, lsSevere, "Host: the distributor did not start\n");
        return false;
    }
    return true;
}

// Waits for the player that the core object's OnPlayerIdKnown stores from the interface's thread.
// False when the time runs out, when `everyPoll` returns false, when a process end is requested or
// when Attach fails.
bool CClientSession::WaitForInterfaceLogin(uint32_t maxSeconds, const std::function<bool()>& everyPoll)
{
    GLog(lmCore, lsSevere, "Host: waiting for the login window's login\n");
    // The steady clock keeps the limit right when the system time is changed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
    while (std::chrono::steady_clock::now() < end)
    {
        m_Engine.Poll();
        m_Content.Poll();
        // Looked at before `everyPoll`, so a login that is already stored wins over an interface
        // that ends in the same round.
        if (CPlayerElement* player = m_Core.GetKnownPlayer())
        {
            GLog(lmCore, lsSevere, "Host: the interface logged in as player %I64X\n", player->GetUniqueID());
            return Attach(player, false);
        }
        if (everyPoll && !everyPoll())
        {
            GLog(lmCore, lsSevere, "Host: the interface ended before a login\n");
            return false;
        }
        if (m_Core.IsProcessEndRequested())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(c_PollMs));
    }
    GLog(lmCore, lsSevere, "Host: nobody logged in within %u s\n", maxSeconds);
    return false;
}

// The order of the checks decides the reason when several hold in one round: a closed interface
// comes before a requested end, and that before a disconnection. Those first two return at once;
// the other ends leave the loop and are sorted out below it.
CClientSession::TSessionEnd CClientSession::Run(uint32_t maxSeconds, const TSilenceSettings& silence,
                                                const std::function<bool()>& everyPoll)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
    bool reported = false;
    uint32_t reportedAt = 0;
    // The watch starts on the same platform clock that Check is given later; the steady clock
    // above serves only the session's time limit.
    CServerSilenceWatch watch(silence, GetPlatformClock().GetTickCount());
    bool silent = false;
    while (std::chrono::steady_clock::now() < end)
    {
        m_Engine.Poll();
        m_Content.Poll();
        if (everyPoll && !everyPoll())
        {
            GLog(lmCore, lsSevere, "Host: the interface has ended; the session ends\n");
            return seInterfaceClosed;
        }
        if (m_Core.IsProcessEndRequested())
        {
            GLog(lmCore, lsSevere, "Host: ending the client as requested: %s\n", m_Core.GetProcessEndReason());
            return seEndRequested;
        }
        if (m_Core.IsDisconnected())
            break;
        CComm* comm = m_Core.GetComm();
        // Total of received messages, by which the watch can tell a silent server; 0 while there
        // is no comm object or histogram.
        const uint64_t messagesIn =
            comm && comm->GetInboundHistogram() ? comm->GetInboundHistogram()->GetTotalMessages() : 0;
        const uint32_t tick = m_Core.GetTimer() ? m_Core.GetTimer()->GetCurrentTimeTick() : 0;
        const CServerSilenceWatch::TVerdict verdict =
            watch.Check(GetPlatformClock().GetTickCount(), messagesIn, tick, ReachedPlaying());
        // A waiting verdict only reports and the polling goes on; a silent one ends the session.
        if (verdict == CServerSilenceWatch::svWaiting)
            ReportWaiting(watch);
        else if (verdict == CServerSilenceWatch::svSilent)
        {
            GLog(lmCore, lsSevere, "Host: the server sent nothing for %u s at connection stage %d; the session ends\n",
                 watch.GetWaitedMs() / 1000, int(m_Core.GetHighestStage()));
            silent = true;
            break;
        }
        // What arrived before the connection was lost is still handled, in order; the
        // disconnection message comes last.
        if (m_Engine.IsCommFailed() && (!comm || comm->GetInboundQueue().GetCount() == 0))
            break;
        // `reported` limits this to the first round that sees the failure. Otherwise each poll
        // would move `reportedAt` forward and the wait below would never run out.
        if (!reported && ConsistencyFailed())
        {
            // The failure report leaves while the connection stays a little longer.
            reported = true;
            reportedAt = GetPlatformClock().GetTickCount();
        }
        // A later failure may ask for a longer wait (the square check does).
        const CConnectionManagerElement* world = m_Core.GetGlobalRoot();
        // With the failure noted at tick 100000 and a wait of 5000 ms, the loop ends at the first
        // poll from 105000 on. The wait is read again each round, so an increase takes effect at
        // once.
        if (reported && world &&
            TickElapsed(reportedAt, GetPlatformClock().GetTickCount()) >= world->GetConsistencyReportWaitMs())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(c_PollMs));
    }
    // Has to return before the wait below: the silent server is not among the conditions for
    // `ended`, so without a disconnection it would come out as time up.
    if (silent)
        return seServerSilent;
    // The disconnection message may still be on its way through the distributor; after a
    // lost connection it comes, later on a loaded machine.
    const int waits = m_Engine.IsCommFailed() ? 250 : 50;
    // 250 rounds of 20 ms give about 5 s after a lost connection, 50 rounds about 1 s otherwise.
    // The loop stops as soon as the disconnection is relayed and is skipped when it already was.
    for (int i = 0; i < waits && !m_Core.IsDisconnected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(c_PollMs));
    // Checked again after the wait, so a disconnection that arrives during it turns a session that
    // ran out of time into one the server ended.
    const bool ended = m_Core.IsDisconnected() || m_Engine.IsCommFailed() || ConsistencyFailed();
    GLog(lmCore, lsSevere, ended ? "Host: the server ended the session\n" : "Host: session time is up\n");
    return ended ? seServerEnded : seTimeUp;
}

// Goes by the highest stage, which is never lowered, so it stays true once stage 6 was reached.
bool CClientSession::ReachedPlaying() const
{
    return m_Core.GetHighestStage() >= 6;
}

void CClientSession::ReportWaiting(const CServerSilenceWatch& watch) const
{
    // Whole seconds, rounded down: 12900 ms is shown as 12.
    const uint32_t seconds = watch.GetWaitedMs() / 1000;
    const std::string line =
        watch.IsWaitingForTicks()
            ? StrPrintf("waiting for the server's ticks: none for %u s", seconds)
            : StrPrintf("waiting for the server: connection stage %d reached, no message for %u s",
                        int(m_Core.GetHighestStage()), seconds);
    GLog(lmCore, lsSevere, "Host: %s\n", line);
    std::printf("quelvaris: %s\n", line.c_str());
    // Standard output may be a pipe or a file, where the line would otherwise sit in the buffer.
    std::fflush(stdout);
}

// Static because the timer calls a plain function with a pointer. `session` is the `this` given at
// registration in Attach; the tick number is not needed.
void CClientSession::CountTick(void* session, uint32_t)
{
    auto* self = static_cast<CClientSession*>(session);
    self->CountElementUpdates();
}

void CClientSession::CountElementUpdates()
{
    // Stores the whole difference instead of adding to it, so calling it twice counts nothing
    // double. Relaxed order is enough, as no other data is published through this counter.
    m_UpdatesSeen.store(CLowLevelElement::GetUpdatesApplied() - m_UpdatesBefore, std::memory_order_relaxed);
}

bool CClientSession::ConsistencyFailed() const
{
    const CConnectionManagerElement* world = m_Core.GetGlobalRoot();
    // No World root means no failure, so this can be asked at any point of the session.
    return world && world->HasConsistencyFailed();
}

void CClientSession::Finish()
{
    // Function and pointer must be the pair registered in Attach. The timer is tested again
    // because it may be gone by now.
    if (m_Counting && m_Core.GetTimer())
        (void)m_Core.GetTimer()->UnregisterTickCallback(&CClientSession::CountTick, this);
    // Cleared so that a second Finish does not unregister again.
    m_Counting = false;
    // Noted now because Summary prints it after the engine has shut down; no timer counts as
    // halted.
    m_TimerWasRunning = m_Core.GetTimer() && !m_Core.GetTimer()->IsTimerHalted();
    // A message or element that is never given back shows here exactly, where resident
    // memory would hide it among the pools' growth.
    if (CComm* comm = m_Core.GetComm())
    {
        CMsgAllocatorSet& inbound = comm->GetRegistry().GetInboundAllocator();
        // Chunks taken are all chunks less the free ones: 64 in total with 60 available leaves 4
        // messages held.
        m_MessagesHeld = inbound.GetTotalChunks() - inbound.GetAvailableChunks();
    }
    if (CAllocator* elements = m_Core.GetElementsAllocator())
        m_ElementChunksInUse = elements->GetTotalChunks() - elements->GetAvailableChunks();
    CountContentElements();
}

// Fills the class count, the skill text and the element list for Summary. Without the type
// registry or the World root it returns early and they keep their earlier values.
void CClientSession::CountContentElements()
{
    const EngineElementTypeMngr* classes = m_Core.GetEngineElementTypeMngr();
    CConnectionManagerElement* world = m_Core.GetGlobalRoot();
    if (!classes || !world)
        return;
    // Both arrays are indexed by element type, and `dead` counts a part of `alive`, not a separate
    // group.
    uint32_t alive[MaxElementType] = {};
    uint32_t dead[MaxElementType] = {};
    // The content object is known here only by its base class; if it is another kind or has no
    // skill system, the skill text keeps its zeros.
    if (auto* content = dynamic_cast<CContentGlobals*>(&m_Content); content && content->GetSkillSystem())
    {
        const CSkillSystem& skills = *content->GetSkillSystem();
        m_SkillCounts = StrPrintf("skills %u, effects %u, avatar powers %u", skills.GetNumOfSkills(),
                                  skills.GetNumOfEffects(), skills.GetNumOfPowers());
    }
    // Set back to 0 so that a repeated call does not add to the old count.
    m_ContentClasses = 0;
    for (uint32_t type = c_FirstContentType; type < MaxElementType; ++type)
        m_ContentClasses += classes->IsRegistered(static_cast<uint8_t>(type));
    uint32_t total = 0;
    // Depth-first walk over the whole tree, starting with the root itself; a null next element
    // ends it.
    for (const CBTreeElement* at = world; at; at = at->GetNextTreeElementDFS())
    {
        // Tree nodes need not be engine elements, so the cast may give null and the node is
        // skipped, as are the engine's own types and unregistered ones.
        const auto* element = dynamic_cast<const CEngineElement*>(at);
        if (!element || element->GetType() < c_FirstContentType || !classes->IsRegistered(element->GetType()))
            continue;
        ++alive[element->GetType()];
        // Only fighters die: items rest at their default state, which is below the dead line.
        dead[element->GetType()] += element->IsElementOfType(c_FightingElementType) && element->GetElementState() <= esDead;
        ++total;
    }
    std::string list;
    for (uint32_t type = c_FirstContentType; type < MaxElementType; ++type)
    {
        if (!alive[type])
            continue;
        list += StrPrintf("%s%s %u", list.empty() ? "" : ", ", classes->GetTypeName(type), alive[type]);
        if (dead[type])
            list += StrPrintf(" (%u dead)", dead[type]);
    }
    // Three elements of a type named A, one of them dead, and two of a type B give "5 (A 3 (1
    // dead), B 2)", in order of type number. With no elements it is just "0".
    m_ContentElements = StrPrintf("%u", total) + (list.empty() ? "" : " (" + list + ")");
}

// Combines values read now with those Finish stored, so it belongs after Finish. A timer, comm
// object or World root that is gone counts as 0.
std::string CClientSession::Summary() const
{
    CHighLevelTimer* timer = m_Core.GetTimer();
    // Ticks since the start, not the tick number: started at 1200 and now at 1500 gives 300.
    const uint32_t ticks = timer ? timer->GetCurrentTimeTick() - timer->GetStartTick() : 0;
    CComm* comm = m_Core.GetComm();
    // The histograms' own reports restart their per-id counts; the totals run on.
    const uint64_t in = comm && comm->GetInboundHistogram() ? comm->GetInboundHistogram()->GetTotalMessages() : 0;
    const uint64_t out = comm && comm->GetOutboundHistogram() ? comm->GetOutboundHistogram()->GetTotalMessages() : 0;
    uint32_t elements = 0;
    // Counts each node, the root and the engine's own elements included, so it can exceed the
    // content total.
    if (CConnectionManagerElement* world = m_Core.GetGlobalRoot())
        for (const CBTreeElement* at = world; at; at = at->GetNextTreeElementDFS())
            ++elements;
    const CConnectionManagerElement* world = m_Core.GetGlobalRoot();
    // The arguments must keep the order of the format text. The 64-bit counts are cast to signed
    // to suit %I64d.
    return StrPrintf("stages reached %d (client player %d), ticks run %u, timer %s, messages in %I64d out %I64d, "
                     "elements in the World tree %u, element updates seen %I64d, messages held %u, "
                     "element chunks in use %u, content classes registered %u, content elements %s, %s",
                     m_Core.GetHighestStage(), world ? world->GetClientConnectionStage() : 0, ticks,
                     m_TimerWasRunning ? "running" : "halted", static_cast<int64_t>(in),
                     static_cast<int64_t>(out), elements, static_cast<int64_t>(m_UpdatesSeen.load()), m_MessagesHeld,
                     m_ElementChunksInUse, m_ContentClasses, m_ContentElements, m_SkillCounts);
}
