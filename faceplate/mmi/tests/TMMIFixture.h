#pragma once
#include <gtest/gtest.h>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/graphics/device/tests/GlFrameTestSupport.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/graphics/view/tests/C3DGraphicsTestSupport.h"
#include "faceplate/graphics/view/tests/TViewEngineFixture.h"
#include "faceplate/mmi/CMMIGlobals.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/MMIMessages.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "faceplate/sound/CSoundManagerBase.h"
#include "faceplate/sound/TSoundPosition.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/clock/CClock.h"
#include "platform/device/recording/CRecordingGfxDevice.h"
#include "platform/window/headless/CSyntheticInput.h"

// The repository's sample window file.
inline std::string SampleWindowFile()
{
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/DataFiles/Lang/English/MMI/MMIWnd.dat", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps every line, for any thread.
class CLineLogger final : public CLogger
{
public:
    void SetLogFileName(const char*) override {}
    void WriteLine(int, int, const char* text) override
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        m_Lines.emplace_back(text);
    }
    void WriteRecord(int, int, uint32_t, uint32_t, const uint64_t*) override {}
    bool Start() override { return true; }
    bool Poll() override { return true; }
    void Flush(int, int) override {}
    int GetThreshold(int) const override { return 0; }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        return m_Lines;
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
};

// A sound manager that keeps every call ("Init", "SfxPlay 1001 34 2 3 kind 1", ...). The
// interface thread calls it; tests read it once that thread is idle or gone.
class CRecordingSoundManager final : public CSoundManagerBase
{
public:
    void Init() override { Add("Init"); }
    void Shutdown() override { Add("Shutdown"); }
    void Quiet(int channel) override { Add("Quiet " + std::to_string(channel)); }
    void QuietAll() override { Add("QuietAll"); }
    void RegisterElementSound(uint8_t type, uint8_t subType, int kind, const char* names) override
    {
        Add("RegisterElementSound " + std::to_string(type) + " " + std::to_string(subType) + " " +
            std::to_string(kind) + " " + names);
    }
    void RegisterElementSfx(uint8_t type, uint8_t subType, int action, const char* names) override
    {
        Add("RegisterElementSfx " + std::to_string(type) + " " + std::to_string(subType) + " " +
            std::to_string(action) + " " + names);
    }
    void OnTick() override { Add("OnTick"); }
    void PlayLoadingMusic() override { Add("PlayLoadingMusic"); }
    void PlayMMISound(int kind, const TUniqueID& element, const TSoundPosition* position) override
    {
        Add("PlayMMISound " + std::to_string(kind) + " " + std::to_string(element.Get64()) + Where(position));
    }
    void PlayMMISoundDirect(int kind, const TSoundPosition* position) override
    {
        Add("PlayMMISoundDirect " + std::to_string(kind) + Where(position));
    }
    void SfxPlay(const TUniqueID& element, int type, int subType, int action,
                 const TSoundPosition* position) override
    {
        Add("SfxPlay " + std::to_string(element.Get64()) + " " + std::to_string(type) + " " +
            std::to_string(subType) + " " + std::to_string(action) + Where(position));
    }
    void SetListenerPosition(float x, float y, float z) override
    {
        Add("SetListenerPosition " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " " +
            std::to_string(int(z)));
    }
    void UnusedSlot13() override {}
    int GetVerbSound(int) override { return 0; }
    void EnableChannel(int) override {}
    void DisableChannel(int) override {}
    void DisableAll() override {}
    void SetVolume(int, int) override {}

    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Calls;
    }
    size_t Count(const std::string& prefix) const
    {
        size_t count = 0;
        for (const std::string& call : Calls())
            count += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }

private:
    static std::string Where(const TSoundPosition* position)
    {
        return position ? " kind " + std::to_string(position->m_Kind) : " none";
    }
    void Add(std::string call)
    {
        GLog(lmSound, lsMinor, "Sound call: %s\n", call);
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Calls.push_back(std::move(call));
    }
    mutable std::mutex m_Lock;
    std::vector<std::string> m_Calls;
};

// The 3D view with the calls the controller makes on it counted. Any thread.
class CRecordingMMIView final : public C3DGraphics
{
public:
    void Zoom(int32_t steps) override
    {
        Add("Zoom " + std::to_string(steps));
        C3DGraphics::Zoom(steps);
    }
    void SetActive(bool active) override
    {
        Add(active ? "SetActive 1" : "SetActive 0");
        C3DGraphics::SetActive(active);
    }
    void SetCenterLocation(const CMapLocation& location) override
    {
        Add("SetCenterLocation " + std::to_string(location.x) + "," + std::to_string(location.y));
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Centres.push_back(location);
        C3DGraphics::SetCenterLocation(location);
    }
    void OnDebugKey(int32_t key) override
    {
        Add("OnDebugKey " + std::to_string(key));
        C3DGraphics::OnDebugKey(key);
    }
    void Refresh() override
    {
        Add("Refresh");
        C3DGraphics::Refresh();
    }
    void SetMousePosition(int32_t x, int32_t y) override
    {
        Add("SetMousePosition " + std::to_string(x) + "," + std::to_string(y));
        C3DGraphics::SetMousePosition(x, y);
    }
    void SetSelectionRect(const TViewRect& r) override
    {
        Add("SetSelectionRect " + std::to_string(r.m_Left) + "," + std::to_string(r.m_Top) + "," +
            std::to_string(r.m_Right) + "," + std::to_string(r.m_Bottom));
        C3DGraphics::SetSelectionRect(r);
    }
    void ScrollLeft() override
    {
        Add("ScrollLeft");
        C3DGraphics::ScrollLeft();
    }
    void ScrollRight() override
    {
        Add("ScrollRight");
        C3DGraphics::ScrollRight();
    }
    void ScrollUp() override
    {
        Add("ScrollUp");
        C3DGraphics::ScrollUp();
    }
    void ScrollDown() override
    {
        Add("ScrollDown");
        C3DGraphics::ScrollDown();
    }
    void StopScrolling() override
    {
        Add("StopScrolling");
        C3DGraphics::StopScrolling();
    }
    // The calls made since `from` whose text starts with `prefix`.
    std::vector<std::string> CallsFrom(size_t from, const std::string& prefix) const
    {
        std::vector<std::string> made;
        const std::vector<std::string> calls = Calls();
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i].rfind(prefix, 0) == 0)
                made.push_back(calls[i]);
        return made;
    }
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Calls;
    }
    size_t Count(const std::string& call) const
    {
        size_t count = 0;
        for (const std::string& made : Calls())
            count += made == call ? 1 : 0;
        return count;
    }
    std::vector<CMapLocation> Centres() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Centres;
    }

private:
    void Add(std::string call)
    {
        GLog(lmGraphics, lsMinor, "View call: %s\n", call);
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Calls.push_back(std::move(call));
    }
    mutable std::mutex m_Lock;
    std::vector<std::string> m_Calls;
    std::vector<CMapLocation> m_Centres;
};

// A window that counts what reaches it and takes the wheel when told to.
class CRecordingWindow final : public DWnd
{
public:
    bool OnMouseWheel(uint32_t, int32_t delta, int32_t, int32_t) override
    {
        m_Wheel.push_back(delta);
        return m_TakesWheel;
    }
    bool OnLButtonUp(uint32_t, int32_t, int32_t) override
    {
        ++m_LeftUps;
        return true;
    }
    bool OnLButtonDblClk(uint32_t, int32_t, int32_t) override
    {
        ++m_DoubleClicks;
        return true;
    }
    bool OnChar(uint32_t character, uint32_t) override
    {
        m_Characters.push_back(char16_t(character));
        return true;
    }
    bool m_TakesWheel = false;
    std::vector<int32_t> m_Wheel;
    int m_LeftUps = 0;
    int m_DoubleClicks = 0;
    std::u16string m_Characters;
};

// Runs its action on the interface thread when a character reaches it, as a window's
// handler would.
class CActionWindow final : public DWnd
{
public:
    bool OnChar(uint32_t, uint32_t) override
    {
        if (m_Action)
            m_Action();
        return true;
    }
    std::function<void()> m_Action;
};

// The engine with the interface controller made by its factory on a headless window, the
// recording device and a recording view, a recording sound manager and a virtual process
// clock. Start runs Init; the teardown shuts the controller down and deletes the globals.
class TMMIFixture : public TViewEngineFixture
{
protected:
    void SetUp() override
    {
        TViewEngineFixture::SetUp();
        m_PreviousLogger = GLogger;
        GLogger = &m_Log;
        SetPlatformClock(&m_Clock);
        WriteDataFile("Gfx.ini", MinimalGfxIni());
        WriteSettings("");
    }
    void TearDown() override
    {
        if (m_Controller)
            m_Controller->Shutdown();
        m_Controller = nullptr;
        delete static_cast<CBaseGlobal*>(m_Globals);
        m_Globals = nullptr;
        // The globals object released this library's core pointer.
        CoreGlobals = &m_Core;
        SetPlatformClock(nullptr);
        GLogger = m_PreviousLogger;
        TViewEngineFixture::TearDown();
    }
    // Settings.ini: a 640 x 480 window in the desktop's mode unless `extra` lines of
    // [Graphics] say otherwise, sound off.
    void WriteSettings(const std::string& extra, const std::string& sound = "[Sound]\nActive=0\n")
    {
        const std::string mode = extra.find("ChangeResolution") == std::string::npos ? "ChangeResolution=0\n" : "";
        WriteDataFile("Settings.ini",
                      "[Graphics]\nResolutionX=640\nResolutionY=480\nFullScreen=0\n" + mode + extra + sound);
    }
    // The globals object and its controller with the test seams; no thread yet.
    void MakeController(bool refuseWindow = false, bool device = true)
    {
        // A second make (a test's Start after its fixture's) replaces the first.
        if (m_Globals)
        {
            if (m_Controller)
                m_Controller->Shutdown();
            m_Controller = nullptr;
            delete static_cast<CBaseGlobal*>(m_Globals);
            m_Globals = nullptr;
            CoreGlobals = &m_Core;
        }
        m_Controller = CreateMMIGlobals(&m_Core, &m_Globals);
        ASSERT_NE(m_Controller, nullptr);
        auto sound = std::make_unique<CRecordingSoundManager>();
        m_Sound = sound.get();
        m_Controller->SetSoundManager(std::move(sound));
        TMMIStartOptions options;
        options.m_Backend = wbHeadless;
        options.m_HeadlessRefusesWindows = refuseWindow;
        options.m_DeviceFactory = [this, device](CGfxWindow& window, const TGfxPresentParams& params) {
            std::unique_ptr<CGfxDevice> made;
            if (device)
            {
                made = CreateGfxDevice(gbkRecording, window, params, TGfxDeviceOptions{});
                m_Device = static_cast<CRecordingGfxDevice*>(made.get());
            }
            return made;
        };
        options.m_ViewFactory = [this] {
            auto view = std::make_unique<CRecordingMMIView>();
            m_View = view.get();
            return std::unique_ptr<C3DGraphics>(std::move(view));
        };
        options.m_BuildWindowSet = m_WindowSet;
        options.m_RandomSource = m_RandomSource;
        m_Controller->SetStartOptions(std::move(options));
    }
    // Make and Init; true when the interface runs and is idle.
    bool Start()
    {
        MakeController();
        if (!m_Controller->Init(nullptr, 0))
            return false;
        // What the start posted to itself (the focus, the first paint) is handled first.
        return Input().PumpUntilIdle();
    }
    // Make and Init on the OpenGL device of a headless window, the view still the recording
    // one: the pixel tests' start. True when the interface runs and is idle.
    bool StartOnOpenGl(bool buildWindowSet = false)
    {
        MakeController();
        TMMIStartOptions options;
        options.m_Backend = wbHeadless;
        options.m_BuildWindowSet = buildWindowSet;
        options.m_DeviceFactory = OpenGlDeviceFactory();
        options.m_ViewFactory = [this] {
            auto view = std::make_unique<CRecordingMMIView>();
            m_View = view.get();
            return std::unique_ptr<C3DGraphics>(std::move(view));
        };
        m_Controller->SetStartOptions(std::move(options));
        return m_Controller->Init(nullptr, 0) && Input().PumpUntilIdle();
    }
    // The whole window set, made from the repository's sample window file; `testWindow` adds
    // the developer test window. Before Start.
    void UseSampleWindowSet(bool testWindow = false)
    {
        m_WindowSet = true;
        const std::string windows = SampleWindowFile();
        ASSERT_FALSE(windows.empty());
        WriteDataFile("MMI/MMIWnd.dat", windows);
        ASSERT_TRUE(m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMIWnd.dat"));
        if (!testWindow)
            return;
        WriteDataFile("MMI/MMI.dat", "[MMI]\nShowDMMITestWindow=1\n");
        ASSERT_TRUE(m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMI.dat"));
    }
    CSyntheticInput& Input() { return *m_Controller->GetWindowSystem()->GetSyntheticInput(); }
    // Waits until the interface thread has handled everything queued.
    void Pump() { ASSERT_TRUE(Input().PumpUntilIdle()); }
    // Moves virtual time in steps no longer than the hold timer, letting it fire each time.
    void Advance(uint32_t ms)
    {
        while (ms > 0)
        {
            const uint32_t step = ms < c_HoldTimerMs ? ms : c_HoldTimerMs;
            ASSERT_TRUE(Input().AdvanceClock(step));
            Pump();
            ms -= step;
        }
    }
    // Waits (real time, bounded) until the interface thread has ended.
    bool WaitForThreadEnd()
    {
        for (int i = 0; i < 500 && m_Controller->IsThreadRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !m_Controller->IsThreadRunning();
    }
    size_t LogCount(const std::string& part) const
    {
        size_t count = 0;
        for (const std::string& line : m_Log.Lines())
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }
    // The index of the first log line holding `part`, -1 when none does.
    int LogIndex(const std::string& part) const
    {
        const std::vector<std::string> lines = m_Log.Lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(part) != std::string::npos)
                return int(i);
        return -1;
    }
    void EnterGame()
    {
        m_Controller->PostLoadStage(6, 0);
        Pump();
        ASSERT_EQ(m_Controller->GetState(), DMMIHandler::msGame);
    }

    CLineLogger m_Log;
    CLogger* m_PreviousLogger = nullptr;
    CVirtualClock m_Clock{100000};
    CMMIGlobals* m_Globals = nullptr;
    DMMIHandler* m_Controller = nullptr;
    CRecordingSoundManager* m_Sound = nullptr;  // the controller's
    CRecordingMMIView* m_View = nullptr;        // the interface thread's
    CRecordingGfxDevice* m_Device = nullptr;    // the view's
    // The whole window set needs window definitions; other tests start without them.
    bool m_WindowSet = false;
    std::function<uint32_t()> m_RandomSource;
};
