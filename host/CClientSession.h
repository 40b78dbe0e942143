#pragma once
#include <functional>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "host/CServerSilenceWatch.h"

class CBaseGlobal;
class CBTreeElement;
class CLowLevelElement;
class CPlayerElement;
class CEngineCoreGlobals;
class CHostCoreGlobals;

// The client role's session with the server: login (the client player element under the
// World root, controller of the main spatial hash), the distributor, polling until the
// server closes or the time runs out, and the summary. Host thread only; the engine's
// threads reach the host through the core object's relays.
class CClientSession
{
public:
    CClientSession(CHostCoreGlobals& core, CEngineCoreGlobals& engine, CBaseGlobal& content);
    // The interface's globals object, which the login tells of the player too; null without one.
    void SetInterface(CBaseGlobal* mmi) { m_Interface = mmi; }

    // Builds the client player with `playerId` and starts the distributor. False (logged)
    // when either fails.
    [[nodiscard]] bool Login(uint64_t playerId);
    enum TSessionEnd
    {
        seServerEnded,      // the server closed, the connection was lost or a consistency check failed
        seTimeUp,           // `maxSeconds` passed
        seServerSilent,     // the server sent nothing for the timeout of its stage
        seEndRequested,     // a game rule asked to end the client (CCoreGlobals::RequestProcessEnd)
        seInterfaceClosed,  // the player closed the interface
    };
    // Polls every 20 ms until the connection ends, a rule asks to end the client, the server
    // stays silent for too long
    // (`silence`; what the client waits for goes to the log and stdout every 10 s) or
    // `maxSeconds` pass. `everyPoll`, when given, runs on this thread after each poll; its
    // false (the interface has ended) ends the session.
    TSessionEnd Run(uint32_t maxSeconds, const TSilenceSettings& silence,
                    const std::function<bool()>& everyPoll = nullptr);
    // The session reached the playing stage (connection stage 6).
    bool ReachedPlaying() const;
    // "stages reached ..., ticks run ..., messages in ... out ..., elements in the World tree ...,
    // element updates seen ..., messages held ..., element chunks in use ..., content classes
    // registered ..., content elements ... (Name count, ...)".
    std::string Summary() const;
    // The server's consistency checks found the client out of step (the session ended).
    bool ConsistencyFailed() const;
    // Stops counting messages, notes whether the timer runs, how many received messages and
    // element chunks are still taken and which content elements the World tree holds; before
    // the engine shuts down (Summary reads the rest after it).
    void Finish();

private:
    // End-of-tick callback: adds the tick's flow counts before the timer restarts them.
    static void CountTick(void* session, uint32_t tick);
    // Logs and prints what a silent server keeps the client waiting for.
    void ReportWaiting(const CServerSilenceWatch& watch) const;
    // Takes the count of Update Instance messages that changed their element, which the
    // engine keeps as it applies them. Distributor thread, under the tick lock.
    void CountElementUpdates();
    void CountContentElements();

    CHostCoreGlobals& m_Core;
    CEngineCoreGlobals& m_Engine;
    CBaseGlobal& m_Content;
    CBaseGlobal* m_Interface = nullptr;  // not owned
    CPlayerElement* m_Player = nullptr;  // in the World tree, deleted with it
    bool m_Counting = false;
    bool m_TimerWasRunning = false;
    uint32_t m_MessagesHeld = 0;  // inbound message chunks taken at Finish
    uint32_t m_ElementChunksInUse = 0;
    // Types the content library registered, and "K (Name count, ...)" of its elements.
    uint32_t m_ContentClasses = 0;
    std::string m_ContentElements = "0";
    std::string m_SkillCounts = "skills 0, effects 0, avatar powers 0";
    // The engine's count when counting began, and the updates seen at the last tick's end.
    uint64_t m_UpdatesBefore = 0;
    std::atomic<uint64_t> m_UpdatesSeen{0};
};
