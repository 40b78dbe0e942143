/*
 * Turns a parsed script into calls on the target, on the caller's thread through Play or on the
 * player's own through Start. Play hands each step to PlayStep, whose false has two meanings told
 * apart by the exit code: Fail has set it, or Stop came and it is still 0. Waits go through Pause,
 * which sleeps on m_Wake under m_Mutex so that Stop can cut them short.
 */
#include "host/script/CInputScriptPlayer.h"
#include <algorithm>
#include "groundwork/logger/CLogger.h"
#include "host/script/CInputScriptTarget.h"
#include "platform/clock/CClock.h"
#include "platform/window/WindowMessages.h"

CInputScriptPlayer::CInputScriptPlayer(const CInputScript& script, CInputScriptTarget& target, CClock& clock)
    : m_Script(script), m_Target(target), m_Clock(clock)
{
}

CInputScriptPlayer::~CInputScriptPlayer()
{
    // Joins the thread while the mutex, the condition variable and the message it uses still
    // exist: they are declared after m_Thread and so are destroyed before it.
    Stop();
}

bool CInputScriptPlayer::Start()
{
    if (m_PlayState.load() != psNotStarted)
        return false;
    // Set before the thread exists, so a caller does not see psNotStarted after a successful
    // Start.
    m_PlayState.store(psPlaying);
    return m_Thread.Start([this] {
        (void)Play();
        return uint32_t(0);
    });
}

void CInputScriptPlayer::Stop()
{
    {
        // Pause tests m_Stop and goes to sleep under this mutex. Without it here, the flag and the
        // notify could fall between the two, and the wait would run its full time.
        std::lock_guard<std::mutex> hold(m_Mutex);
        m_Stop.store(true);
    }
    m_Wake.notify_all();
    // A thread cannot join itself.
    if (!m_Thread.IsCurrentThread())
        (void)m_Thread.Join();
}

CInputScriptPlayer::TPlayState CInputScriptPlayer::Play()
{
    m_PlayState.store(psPlaying);
    for (const TScriptStep& step : m_Script.GetSteps())
    {
        if (!PlayStep(step))
        {
            if (m_ExitCode != 0)
            {
                GLog(lmCore, lsSevere, "%s\n", m_Message);
                m_PlayState.store(psFailed);
                m_Target.Quit();
            }
            else
                m_PlayState.store(psStopped);
            return m_PlayState.load();
        }
    }
    m_PlayState.store(psFinished);
    return psFinished;
}

bool CInputScriptPlayer::Fail(const TScriptStep& step, int code, const std::string& why)
{
    // A step cut short by Stop is no failure of the script.
    if (Stopping())
        return false;
    m_ExitCode = code;
    m_Message = "input script line " + std::to_string(step.m_Line) + " \"" + step.m_Source + "\": " + why;
    return false;
}

bool CInputScriptPlayer::Pause(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (ms > 0)
        (void)m_Clock.WaitFor(lock, m_Wake, ms, [this] { return m_Stop.load(); });
    return !m_Stop.load();
}

template <typename TDone>
bool CInputScriptPlayer::WaitUntil(uint32_t timeoutMs, TDone done)
{
    const uint32_t start = m_Clock.GetTickCount();
    for (;;)
    {
        // Asked before the time is looked at, so even a timeout of 0 gets one check.
        if (done())
            return true;
        const uint32_t elapsed = TickElapsed(start, m_Clock.GetTickCount());
        // The first test keeps the subtraction from wrapping below zero. The last sleep is cut to
        // what is left: a timeout of 50 sleeps 20, 20 and 10, then asks done once more before
        // giving up.
        if (elapsed >= timeoutMs || !Pause(std::min(c_PollMs, timeoutMs - elapsed)))
            return false;
    }
}

bool CInputScriptPlayer::PlayStep(const TScriptStep& step)
{
    if (Stopping())
        return false;
    const std::string timedOut = "timed out after " + std::to_string(step.m_TimeoutMs) + " ms";
    switch (step.m_Kind)
    {
    case sskWaitState:
    {
        int state = -1;
        if (WaitUntil(step.m_TimeoutMs, [&] { return (state = m_Target.GetState()) == step.m_Number; }))
            return true;
        return Fail(step, c_StepFailed, timedOut + " (the interface is in state " + std::to_string(state) + ")");
    }
    case sskWait:
        // Only Stop makes this false, so Fail is not called and the exit code stays 0.
        return Pause(uint32_t(step.m_Number));
    case sskWaitShown:
        if (WaitUntil(step.m_TimeoutMs, [&] { return m_Target.IsWindowShown(step.m_Text); }))
            return true;
        return Fail(step, c_StepFailed, timedOut + " (\"" + step.m_Text + "\" is not shown)");
    case sskClick:
    case sskRightClick:
    {
        CInputScriptTarget::TScreenRect window;
        if (!m_Target.FindShownWindow(step.m_Text, step.m_Number, window))
            return Fail(step, c_StepFailed,
                        "no window \"" + step.m_Text + "\" " + std::to_string(step.m_Number) + " is shown");
        // The middle, from half the width: 100 to 140 gives 120. Adding the two edges first could
        // overflow.
        const int32_t x = window.m_Left + (window.m_Right - window.m_Left) / 2;
        const int32_t y = window.m_Top + (window.m_Bottom - window.m_Top) / 2;
        if (!m_Target.Click(step.m_Kind == sskClick ? VK_LBUTTON : VK_RBUTTON, x, y))
            return Fail(step, c_StepFailed, "the interface takes no input");
        return true;
    }
    case sskMove:
        return m_Target.MoveMouse(step.m_Number, step.m_Y) ||
               Fail(step, c_StepFailed, "the interface takes no input");
    case sskType:
        return m_Target.TypeText(step.m_Text) || Fail(step, c_StepFailed, "the interface takes no input");
    case sskKey:
        return m_Target.PressKey(step.m_Key, step.m_Modifiers) ||
               Fail(step, c_StepFailed, "the interface takes no input");
    case sskScreenshot:
        if (m_Target.WriteScreenshot(step.m_Text, c_ScreenshotTimeoutMs))
        {
            GLog(lmCore, lsMinor, "Input script: screenshot %s\n", step.m_Text);
            return true;
        }
        return Fail(step, c_ScreenshotFailed, "the screenshot " + step.m_Text + " could not be written");
    case sskQuit:
        m_Target.Quit();
        return true;
    }
    return true;
}
