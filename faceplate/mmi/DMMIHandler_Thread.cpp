/*
 * Runs the interface thread from start to end. ThreadMain brings up the window system, main
 * window, 3D view, fonts and windows in a fixed order, pumps messages until the loop ends, then
 * hands over to Teardown; a missing main window or view leads to AbandonStart instead. Four locks
 * divide the shared state: m_PostLock covers the queue and main window pointers, m_ViewLock the
 * ownership of the view, m_InputLock the end of the window system, and m_MMILock what a frame
 * reads, such as the manager, fonts and textures. Both ways out close the queue before draining it
 * and destroy the window system last.
 */
#include <pthread.h>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/settings/SettingsKeys.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DOptionsWnd.h"
#include "faceplate/mmi/DWndConnect.h"
#include "faceplate/mmi/MMIHtmlClient.h"
#include "faceplate/mmi/MMIMessages.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "faceplate/sound/CSoundManagerBase.h"
#include "groundwork/logger/CLogger.h"
#include "platform/device/CGfxDevice.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/files/CPathResolver.h"
#include "platform/files/Profile.h"
#include "platform/text/SNPrintf.h"
#include "platform/text/Utf16.h"
#include "platform/threads/CEvent.h"
#include "rulebook/framework/CContentGlobals.h"
#include "faceplate/mmi/DRadar.h"
#include "faceplate/mmi/MMICachedTexts.h"
#include "rulebook/world/CRegionalSystem.h"

namespace
{
// The same folder in two encodings: the narrow one goes to CreateFont, the wide one builds the
// path for the file check. Change both together, or the check looks in a different place from the
// font loader.
constexpr const char* c_FontFolder = "../DataFiles/qel/fonts/";
constexpr const char16_t* c_FontFolder16 = u"../DataFiles/qel/fonts/";
constexpr int32_t c_DebugMoveVerb = 8;
constexpr int32_t c_UserMoveVerb = 21;
constexpr uint32_t c_FontOutputPrecision = 4;
// Ends the drain after a fixed number of messages, even if PeekMessage keeps finding more.
constexpr uint32_t c_QueueDrainLimit = CWindowQueue::c_MaxMessages + 16;
}  // namespace

// The handle is nonzero only while ThreadMain runs. On a failed start it is already back at 0 when
// the event wakes the waiter, because ThreadMain returns before the event is set here.
uint32_t DMMIHandler::RunThread()
{
    m_ThreadHandle.store(uintptr_t(pthread_self()));
    ThreadMain();
    m_ThreadHandle.store(0);
    // Init waits for this event: a start that failed must end its wait too.
    m_InitEvent->Set();
    return 0;
}

// The order matters: the window system is made in step 6, the main window needs it, the view needs
// that window, and the fonts need the view's manager. Steps 7 and 8 are the only ones that give up
// the start; later failures are at most logged.
void DMMIHandler::ThreadMain()
{
    // 1, 2
    InitialiseControlHosting();
    // 3
    if (m_SoundManager)
        m_SoundManager->Init();
    // 4
    ReadMMISettings();
    // 5
    ReadDisplaySettings();
    // 6
    ChangeDisplayMode();
    // 7
    if (!CreateMainWindow())
        return AbandonStart();
    // 8
    if (!CreateView())
        return AbandonStart();
    // 9
    CreateFonts();
    // 10
    CenterViewOnWorld();
    // 11
    TakeDevice();
    // 12
    const uint32_t start = Now();
    // 13
    LoadCachedTexts();
    // 14
    CreateAllWindows();
    // 15
    GLog(lmMMI, lsDebug, "MMI windows creation time : %i ms\n", int32_t(Now() - start));
    // 16
    m_View->SetActive(false);
    // 17
    StartGraphicsThread();
    // 18
    LoadOptions();
    // 19
    (void)m_WindowSystem->SetFocus(m_MainWindow.load());
    // 20
    RegisterTickCallback();
    // 21
    (void)m_WindowSystem->GetQueue().SetTimer(m_MainWindow.load(), c_HoldTimerId, c_HoldTimerMs);
    // 22
    {
        CCriticalSectionLock hold(m_MMILock);
        SetState(msLogin);
    }
    // 23
    (void)m_WindowSystem->ShowWindow(m_MainWindow.load(), SW_SHOW);
    // 24
    m_Started.store(true);
    // m_Started is stored before the event is set, so a thread woken by this event already sees
    // true. AbandonStart never sets the flag.
    m_InitEvent->Set();
    // 25
    ShowLoginWindow();
    // 26
    (void)MessageLoop();
    Teardown();
}

// No control hosting here: the web view has its own layer.
void DMMIHandler::InitialiseControlHosting() {}
void DMMIHandler::EndControlHosting() {}

// Without CoreGlobals every value reads as 0, which gives the user move verb, no test window and
// zero for both marker limits. SendDebugMoveCommand = 1 selects verb 8, while 0 selects 21.
void DMMIHandler::ReadMMISettings()
{
    const auto read = [](const char* key) {
        return CoreGlobals ? CoreGlobals->GetIntFromStringTable("MMI", key, 0, c_MMIFile) : 0;
    };
    m_MoveVerb = read("SendDebugMoveCommand") != 0 ? c_DebugMoveVerb : c_UserMoveVerb;
    m_ShowTestWindow = read("ShowDMMITestWindow") != 0;
    m_MinBattleMarkersDistance = read("MinBattleMarkersDistance");
    m_MinBattleMarkersTimeDifference = read("MinBattleMarkersTimeDifference");
}

void DMMIHandler::ReadDisplaySettings()
{
    // Either setting alone is enough. The flag is also what RestoreDisplayMode tests later, so it
    // must not change between the two.
    m_ChangeDisplayMode = ReadSettingInt(SettingsKeys::ChangeResolution) != 0 ||
                          ReadSettingInt(SettingsKeys::FullScreen) != 0;
    m_ScreenHeight = uint32_t(ReadSettingInt(SettingsKeys::ResolutionY));
    m_ScreenWidth = uint32_t(ReadSettingInt(SettingsKeys::ResolutionX));
}

void DMMIHandler::ChangeDisplayMode()
{
    // The window system belongs to this thread: it is made first, as the mode needs it.
    TWindowSystemOptions options;
    options.m_Backend = m_StartOptions.m_Backend;
    options.m_HeadlessRefusesWindows = m_StartOptions.m_HeadlessRefusesWindows;
    // A failed creation is not reported here: CreateMainWindow finds the null pointer and returns
    // false, which abandons the start.
    m_WindowSystem = CWindowSystem::Create(options);
    m_WindowSystemPointer.store(m_WindowSystem.get());
    if (!m_WindowSystem || !m_ChangeDisplayMode)
        return;
    // The screen's own mode never changes: the main window goes full screen on the desktop.
    m_SavedDisplayMode = m_WindowSystem->GetDisplayMode();
    const TDisplayMode wanted{m_ScreenWidth, m_ScreenHeight, 32, true};
    // With a saved mode of 1920x1080 and the same size in the settings, no change is asked for. A
    // refused change is logged and the start goes on.
    if (!m_SavedDisplayMode.SameSize(wanted) && !m_WindowSystem->ChangeDisplayMode(wanted))
        GLog(lmMMI, lsSevere, "The display mode %ux%u could not be set\n", m_ScreenWidth, m_ScreenHeight);
}

bool DMMIHandler::CreateMainWindow()
{
    if (!m_WindowSystem)
        return false;
    TWindowCreateParams params;
    params.m_ClassName = c_WindowClassName;
    params.m_Title = c_WindowTitle;
    params.m_Width = m_ScreenWidth;
    params.m_Height = m_ScreenHeight;
    params.m_Proc = &DMMIHandler::MainWindowProc;
    CWindow* window = m_WindowSystem->CreateMainWindow(params);
    if (!window)
    {
        GLog(lmMMI, lsSevere, "The main window could not be created\n");
        return false;
    }
    window->SetUserData(this);
    {
        // Queue and window are published together under the exclusive lock, so a thread holding
        // m_PostLock sees both or neither. CloseQueue withdraws them in the same way.
        std::unique_lock<std::shared_mutex> hold(m_PostLock);
        m_Queue = &m_WindowSystem->GetQueue();
        m_MainWindow.store(window);
    }
    (void)m_WindowSystem->UpdateWindow(window);
    return true;
}

// The view stays in a local pointer until Init succeeds. On failure it is destroyed on return and
// m_View remains null, so AbandonStart has no view to shut down.
bool DMMIHandler::CreateView()
{
    std::unique_ptr<C3DGraphics> view =
        m_StartOptions.m_ViewFactory ? m_StartOptions.m_ViewFactory() : std::make_unique<C3DGraphics>();
    if (m_StartOptions.m_DeviceFactory)
        view->SetDeviceFactory(m_StartOptions.m_DeviceFactory);
    if (!view->Init(m_MainWindow.load()->GetGfxWindow()))
    {
        GLog(lmMMI, lsSevere, "The 3D view could not be started on the main window\n");
        return false;
    }
    // m_ViewLock is taken before m_MMILock. Code that needs both must keep this order, or two
    // threads can each wait for the lock the other holds.
    std::lock_guard<std::mutex> hold(m_ViewLock);
    m_View = std::move(view);
    // The view may be drawn from here on, and its frame reads these.
    CCriticalSectionLock frame(m_MMILock);
    // Both pointers are borrowed from m_View and must be cleared before it goes; ShutdownView does
    // that under the same lock.
    m_Manager = m_View->GetManager();
    m_FrameView = m_View.get();
    return true;
}

void DMMIHandler::CreateFonts()
{
    const auto readInt = [](const char* key, int32_t fallback) {
        return CoreGlobals ? CoreGlobals->GetIntFromStringTable("MMI", key, fallback, c_MMIFile) : fallback;
    };
    const std::u16string face =
        CoreGlobals ? CoreGlobals->GetStringFromStringTable("MMI", "FontName", u"", c_MMIFile) : std::u16string();
    // 2: the interface's own font files lie in the fonts folder and are found there by their
    // face name; a named file that is missing is said once and changes nothing.
    const std::u16string fileName =
        CoreGlobals ? CoreGlobals->GetStringFromStringTable("MMI", "FontFileName", u"", c_MMIFile) : std::u16string();
    if (!fileName.empty())
    {
        // One unit longer than the limit passed below and filled with zeros, which leaves room for
        // the terminator after a path of 200 units.
        char16_t path[201] = {};
        (void)SNPrintfW(path, 200, u"%s%s", std::u16string(c_FontFolder16), fileName);
        if (!FileExists(Utf16ToUtf8(path)))
            GLog(lmMMI, lsMinor, "Font file %S is missing; the fonts are looked up by face name\n", std::u16string(path));
    }
    // Each row gives the slot in m_Fonts, the two keys and the fallback weight. With neither key
    // set, mfBold gets size 16 and weight 700, and mfSmall gets size 16 and weight 500.
    const struct
    {
        TFont m_Font;
        const char* m_SizeKey;
        const char* m_WeightKey;
        int32_t m_Weight;
    } fonts[] = {
        {mfNormal, "FontSize", "FontWeight", 500},
        {mfBold, "BoldFontSize", "BoldFontWeight", 700},
        {mfBig, "BigFontSize", "BigFontWeight", 500},
        {mfSmall, "SmallFontSize", "SmallFontWeight", 500},
    };
    // Held over the whole loop, so a frame that takes this lock never meets a half-filled font
    // table. m_Manager is used without a null test: CreateView must have succeeded first.
    CCriticalSectionLock frame(m_MMILock);
    for (const auto& font : fonts)
        m_Fonts[font.m_Font] =
            m_Manager->CreateFont(readInt(font.m_SizeKey, 16), 0, uint32_t(readInt(font.m_WeightKey, font.m_Weight)),
                                  false, 0, c_FontOutputPrecision, 0, 0, face, c_FontFolder);
}

void DMMIHandler::CenterViewOnWorld()
{
    CContentGlobals* content = CoreGlobals ? CoreGlobals->GetContentGlobals() : nullptr;
    CRegionalSystem* regions = content ? content->GetRegionalSystem() : nullptr;
    // A missing link anywhere in the chain ends in NULLPOINT, so the single test of Map below
    // covers all these cases.
    const CMapLocation centre = regions ? regions->GetMapCenter() : NULLPOINT;
    // Before the world map exists there is no map to centre on.
    if (centre.Map)
        m_View->SetCenterLocation(centre);
}

void DMMIHandler::TakeDevice()
{
    CCriticalSectionLock hold(m_MMILock);
    m_Device = m_Manager ? m_Manager->GetDevice() : nullptr;
}

void DMMIHandler::LoadCachedTexts()
{
    for (const char* key : c_CachedTextKeys)
        m_CachedTexts[key] = GetText(key);
}

// A thread that does not start is only logged; the interface still goes on to its message loop.
void DMMIHandler::StartGraphicsThread()
{
    CGraphicCore* graphics = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr;
    // 0 also when only the affinity was refused: the thread then runs anyway.
    if (graphics && graphics->Start() == 0 && !graphics->IsGraphicsThreadRunning())
        GLog(lmMMI, lsSevere, "The graphics thread did not start\n");
}

// The user's saved settings are in force from the start, before the options are first shown.
void DMMIHandler::LoadOptions()
{
    if (auto* options = dynamic_cast<DOptionsWnd*>(m_OptionsWindow))
        options->LoadSettings();
}

void DMMIHandler::RegisterTickCallback()
{
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    if (!timer)
        return;
    // KillTimers must unregister with this same pair of function and context. The flag tells it
    // whether there is anything to unregister.
    timer->RegisterTickCallback(&DMMIHandler::EngineTickCallback, this);
    m_TickCallbackRegistered = true;
}

// Does no interface work itself: the tick is posted as a message and handled when the message loop
// dispatches it.
void DMMIHandler::EngineTickCallback(void* controller, uint32_t tick)
{
    (void)static_cast<DMMIHandler*>(controller)->Post(mwmTick, 0, TLParam(tick));
}

void DMMIHandler::ShowLoginWindow()
{
    ShowLoginDesktop();
}

// Peeking without removal leaves the message for GetMessage, so idle waiting happens in
// WaitMessage, limited by c_IdleWaitMs. The loop ends when GetMessage returns false, and that
// message's WParam becomes the result.
int DMMIHandler::MessageLoop()
{
    CWindowQueue& queue = m_WindowSystem->GetQueue();
    TWindowMsg msg;
    for (;;)
    {
        if (!queue.PeekMessage(msg, pmNoRemove))
        {
            // Ends early on a post, a backend event or the next timer.
            (void)queue.WaitMessage(c_IdleWaitMs);
            continue;
        }
        if (!queue.GetMessage(msg))
            return int(msg.m_WParam);
        (void)queue.TranslateMessage(msg);
        (void)queue.DispatchMessage(msg);
    }
}

// Producers stop before what they feed: the web client first, then posting, then the timers, and
// only then is the queue drained. Textures and desktops go while the view still exists.
void DMMIHandler::Teardown()
{
    // Whatever ended the loop, nothing is drawn and nothing new is taken from here on.
    {
        CCriticalSectionLock hold(m_MMILock);
        SetState(msQuitting);
    }
    // No web reply is posted from here on, and no worker is left.
    m_HtmlClient->Shutdown();
    CloseQueue();
    // 1
    ShutdownRadar();
    // 2
    if (m_SoundManager)
        m_SoundManager->Shutdown();
    // 3
    KillTimers();
    // Comes after CloseQueue and KillTimers, so that what is freed here is not followed by new
    // messages.
    DrainQueue();
    // 4
    GLog(lmCore, lsSevere, "Sound Subsystem Finished\n");
    // 5
    ReleaseTextures();
    // 6
    DeleteDesktops();
    // 7
    ShutdownView();
    // 8
    if (CoreGlobals)
        CoreGlobals->OnMMIThreadEnded();
    // 9
    {
        std::lock_guard<std::mutex> hold(m_ViewLock);
        m_View.reset();
    }
    // 10
    RestoreDisplayMode();
    // 11, 12
    EndControlHosting();
    DestroyWindowSystem();
}

// Must run before DeleteDesktops, which sets both pointers tested here to null.
void DMMIHandler::ShutdownRadar()
{
    if (m_Radar)
        m_Radar->Shutdown();
    // The radar's clicks reach this controller no more.
    if (m_RadarBack)
        DRadar::SetActions(TRadarActions{});
}

void DMMIHandler::KillTimers()
{
    // Queue and window come from the window system itself, because CloseQueue has already cleared
    // m_Queue and m_MainWindow.
    CWindowQueue& queue = m_WindowSystem->GetQueue();
    CWindow* main = m_WindowSystem->GetMainWindow();
    (void)queue.KillTimer(main, c_TickTimerId);
    (void)queue.KillTimer(main, c_HoldTimerId);
    (void)queue.KillTimer(main, c_AvatarLoginTimerId);
    // No engine tick may post to a queue that is going away.
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    if (timer && m_TickCallbackRegistered)
    {
        // The callback is removed and the flag cleared within one hold of the timer's tick lock.
        CTickLockScope tick(*timer, tlhNone);
        (void)timer->UnregisterTickCallback(&DMMIHandler::EngineTickCallback, this);
        m_TickCallbackRegistered = false;
    }
}

void DMMIHandler::ReleaseTextures()
{
    CCriticalSectionLock hold(m_MMILock);
    // One index serves both arrays, so m_TextureSlots needs at least as many entries as
    // m_Textures. A slot of -1 goes with an empty texture.
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        if (m_Textures[i])
            m_Textures[i]->Release();
        m_Textures[i] = nullptr;
        m_TextureSlots[i] = -1;
    }
    if (m_RenderTarget)
        m_RenderTarget->Release();
    m_RenderTarget = nullptr;
}

// The window members are plain pointers into trees owned by the four desktops. They are all
// cleared before any desktop is destroyed, under the lock, so no frame can follow one to a deleted
// window.
void DMMIHandler::DeleteDesktops()
{
    CCriticalSectionLock hold(m_MMILock);
    m_CurrentDesktop = nullptr;
    m_FocusWindow = nullptr;
    m_HoverWindow = nullptr;
    // The window set goes with its desktops.
    if (m_LoginScreen.load() == dynamic_cast<CLoginScreen*>(dynamic_cast<DWndConnect*>(m_LoginWindow)))
        SetLoginScreen(nullptr);
    // Compared while m_LoginWindow is still set, so this must stay above the line that clears it.
    // A sink that points to some other window is left alone.
    if (m_HtmlClient->Sinks().m_Connect == dynamic_cast<DWndConnect*>(m_LoginWindow))
        m_HtmlClient->Sinks().m_Connect = nullptr;
    m_LoginWindow = m_DirectServerBox = m_SplashScreen = m_MotdLabel = m_LoadingLabel = m_LoginErrorLabel = nullptr;
    m_SelectWindows.fill(nullptr);
    m_DragWindow = m_HintWindow = m_OptionsWindow = nullptr;
    m_SysDlgs.fill(nullptr);
    m_TopWindows.clear();
    m_MessageWindows.fill(nullptr);
    m_InfoDialog = nullptr;
    m_RadarBack = nullptr;
    m_Radar = nullptr;
    m_TreeWindow = nullptr;
    m_HelpWindow = nullptr;
    m_CreateWindow = nullptr;
    m_HtmlClient->Sinks().m_Create = nullptr;
    // The list holds addresses because a unique_ptr cannot be copied into it. A desktop that was
    // never made is skipped, and Destroy runs before the object is deleted.
    for (std::unique_ptr<DWnd>* desktop : {&m_InitDesktop, &m_GameDesktop, &m_OptionsDesktop, &m_CreateDesktop})
    {
        if (*desktop)
            (*desktop)->Destroy();
        desktop->reset();
    }
}

void DMMIHandler::ShutdownView()
{
    // No frame draws the interface from here on; the device goes with the view.
    {
        CCriticalSectionLock hold(m_MMILock);
        m_Device = nullptr;
        m_Manager = nullptr;
        m_FrameView = nullptr;
    }
    // Waits for a frame in progress, which takes the MMI lock: not held here.
    m_View->Shutdown();
}

// m_SavedDisplayMode is filled exactly when the first two conditions hold, so an unset mode is
// never applied. The call is also made when the sizes matched at the start and nothing was
// changed.
void DMMIHandler::RestoreDisplayMode()
{
    if (m_ChangeDisplayMode && m_WindowSystem && !m_WindowSystem->ChangeDisplayMode(m_SavedDisplayMode))
        GLog(lmMMI, lsSevere, "The display mode could not be restored\n");
}

// Copes with a start that stopped at any point. If no window system was made, CloseQueue finds a
// null queue, DrainQueue returns at once and RestoreDisplayMode does nothing. The sound manager
// was initialised in step 3, before either failure, so it is shut down here too.
void DMMIHandler::AbandonStart()
{
    if (m_View)
    {
        m_View->Shutdown();
        std::lock_guard<std::mutex> hold(m_ViewLock);
        m_View.reset();
    }
    CloseQueue();
    DrainQueue();
    RestoreDisplayMode();
    if (m_SoundManager)
        m_SoundManager->Shutdown();
    DestroyWindowSystem();
    // Init returns false on this: the state stays 0.
}

// The exclusive lock waits for threads that hold m_PostLock shared. Only the pointer is dropped:
// the queue stays with the window system, where DrainQueue still reaches it.
void DMMIHandler::CloseQueue()
{
    std::unique_lock<std::shared_mutex> hold(m_PostLock);
    if (m_Queue)
        m_Queue->Close();
    m_Queue = nullptr;
    m_MainWindow.store(nullptr);
}

void DMMIHandler::DrainQueue()
{
    if (!m_WindowSystem)
        return;
    CWindowQueue& queue = m_WindowSystem->GetQueue();
    TWindowMsg msg;
    // Messages are removed without being dispatched, so no handler runs during shutdown. What a
    // message carries in its parameters has to be freed here, or it would leak.
    for (uint32_t i = 0; i < c_QueueDrainLimit && queue.PeekMessage(msg, pmRemove); ++i)
        FreeMMIPayload(msg.m_Message, msg.m_WParam, msg.m_LParam);
}

void DMMIHandler::DestroyWindowSystem()
{
    std::lock_guard<std::mutex> hold(m_InputLock);
    // Cleared before the object is destroyed and under m_InputLock, so a thread that reads the
    // pointer while holding that lock gets either a live window system or null.
    m_WindowSystemPointer.store(nullptr);
    m_WindowSystem.reset();
}
