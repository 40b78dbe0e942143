#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include "host/script/CInputScript.h"
#include "platform/threads/CThread.h"

class CClock;
class CInputScriptTarget;

// Plays an input script's steps in order on a thread of its own, against a target, with
// waits on the given clock. A step that cannot be played (a wait that timed out, a window
// that is missing or not shown, input the interface no longer takes) ends the play with
// exit code 5, an unwritten screenshot with 4; either way the interface is asked to quit
// and the outcome names the step. Stop (any thread but the player's) ends a play that is
// still going and joins it.
class CInputScriptPlayer
{
public:
    static constexpr int c_StepFailed = 5;
    static constexpr int c_ScreenshotFailed = 4;
    static constexpr uint32_t c_PollMs = 20;
    static constexpr uint32_t c_ScreenshotTimeoutMs = 10000;

    enum TPlayState
    {
        psNotStarted,
        psPlaying,
        psFinished,  // every step played
        psStopped,   // Stop came first
        psFailed,    // GetExitCode, GetMessage
    };

    CInputScriptPlayer(const CInputScript& script, CInputScriptTarget& target, CClock& clock);
    ~CInputScriptPlayer();
    CInputScriptPlayer(const CInputScriptPlayer&) = delete;
    CInputScriptPlayer& operator=(const CInputScriptPlayer&) = delete;

    [[nodiscard]] bool Start();
    void Stop();
    // Plays on the calling thread until the end, a failure or Stop.
    TPlayState Play();

    TPlayState GetPlayState() const { return m_PlayState.load(); }
    // After the play: 0, or the failed step's exit code, and the line that says why.
    int GetExitCode() const { return m_ExitCode; }
    const std::string& GetMessage() const { return m_Message; }

private:
    // False when the step failed (m_ExitCode, m_Message set) or Stop came.
    bool PlayStep(const TScriptStep& step);
    bool Fail(const TScriptStep& step, int code, const std::string& why);
    // Waits until `done` holds, polling, at most timeoutMs; false on timeout or Stop.
    template <typename TDone>
    bool WaitUntil(uint32_t timeoutMs, TDone done);
    // Sleeps `ms` unless Stop comes; false on Stop.
    bool Pause(uint32_t ms);
    bool Stopping() const { return m_Stop.load(); }

    const CInputScript& m_Script;
    CInputScriptTarget& m_Target;
    CClock& m_Clock;
    CThread m_Thread{"InputScript"};
    std::atomic<TPlayState> m_PlayState{psNotStarted};
    std::atomic<bool> m_Stop{false};
    std::mutex m_Mutex;  // with m_Wake: Stop ends a wait at once
    std::condition_variable m_Wake;
    // Written by the playing thread; read once it has ended.
    int m_ExitCode = 0;
    std::string m_Message;
};
