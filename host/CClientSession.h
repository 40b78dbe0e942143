#pragma once
#include <atomic>
#include <cstdint>
#include <string>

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
    CClientSession(CHostCoreGlobals& core, CEngineCoreGlobals& engine);

    // Builds the client player with `playerId` and starts the distributor. False (logged)
    // when either fails.
    [[nodiscard]] bool Login(uint64_t playerId);
    // Polls every 20 ms until the connection ends or `maxSeconds` pass; true when the server
    // ended it.
    bool Run(uint32_t maxSeconds);
    // "stages reached ..., ticks run ..., messages in ... out ..., elements in the World tree ...".
    std::string Summary() const;
    // The server's consistency checks found the client out of step (the session ended).
    bool ConsistencyFailed() const;
    // Stops counting messages and notes whether the timer runs; before the engine shuts down
    // (Summary reads the rest after it).
    void Finish();

private:
    // End-of-tick callback: adds the tick's flow counts before the timer restarts them.
    static void CountTick(void* session, uint32_t tick);

    CHostCoreGlobals& m_Core;
    CEngineCoreGlobals& m_Engine;
    CPlayerElement* m_Player = nullptr;      // in the World tree, deleted with it
    bool m_Counting = false;
    bool m_TimerWasRunning = false;
    std::atomic<uint64_t> m_MessagesIn{0};   // added on the distributor thread
    std::atomic<uint64_t> m_MessagesOut{0};
};
