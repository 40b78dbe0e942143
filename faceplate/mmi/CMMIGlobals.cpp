/*
 * Owns the interface's controller and turns connection events into messages and load stages posted
 * to it. Events take the controller lock and do nothing once the controller is gone, so they may
 * still arrive after DeleteController. The constructor also routes the device layer's log lines
 * into the engine's log, and the destructor ends that.
 */
#include "faceplate/settings/SettingsKeys.h"
#include "faceplate/mmi/CMMIGlobals.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/MMIMessages.h"
#include "groundwork/logger/CLogger.h"
#include "platform/device/GfxLog.h"
#include "platform/files/Profile.h"

CMMIGlobals* CMMIGlobals::s_Current = nullptr;

namespace
{
constexpr const char* c_UserSettingsFile = "..\\DataFiles\\settings.ini";
constexpr const char* c_ConnectionFile = "../DataFiles/Connection.ini";

// The interface's load stages of the connection stages.
enum : int
{
    lsLoggedIn = 0,
    lsConnected = 3,
    lsDataLoadProgress = 4,
    lsDataLoaded = 5,
    lsGraphicsReady = 6,
};
// The device and window layers report into the engine's log while the front end runs.
void ForwardGfxLine(TGfxLogLevel level, const char* line)
{
    GLog(lmGraphics, int(level), "%s\n", line);
}
}  // namespace

CMMIGlobals::CMMIGlobals(CCoreGlobals* core) : CBaseGlobal(core)
{
    SetGfxLogSink(&ForwardGfxLine);
    // The sound manager made with the controller reads this byte.
    if (CoreGlobals)
        CoreGlobals->m_SoundEnabled = ReadSettingInt(SettingsKeys::SoundActive, 0, 0, c_UserSettingsFile) != 0;
    if (CoreGlobals)
        CoreGlobals->AddConfigFile(c_ConnectionFile);
    m_Controller = std::make_unique<DMMIHandler>();
    // Set only after the constructor has returned, so code running inside that constructor cannot
    // rely on s_Instance.
    DMMIHandler::s_Instance = m_Controller.get();
    m_Player = nullptr;
    s_Current = this;
}

CMMIGlobals::~CMMIGlobals()
{
    DeleteController();
    if (s_Current == this)
        s_Current = nullptr;
    SetGfxLogSink(nullptr);
}

DMMIHandler* CMMIGlobals::GetController() const
{
    // The lock covers reading the pointer, not its use: the result is dead once DeleteController
    // has run.
    std::lock_guard<std::mutex> hold(m_ControllerLock);
    return m_Controller.get();
}

void CMMIGlobals::DeleteController()
{
    // The controller is moved out under the lock but destroyed after it is released. Later events
    // then find null, and a destructor that reaches GetController does not block on a mutex this
    // thread holds.
    std::unique_ptr<DMMIHandler> controller;
    {
        std::lock_guard<std::mutex> hold(m_ControllerLock);
        controller = std::move(m_Controller);
    }
    if (!controller)
        return;
    // Cleared only when it still points to this controller, and before the controller is
    // destroyed, so no dead pointer stays behind.
    if (CoreGlobals && CoreGlobals->m_MMIController == controller.get())
        CoreGlobals->m_MMIController = nullptr;
    if (DMMIHandler::s_Instance == controller.get())
        DMMIHandler::s_Instance = nullptr;
    controller.reset();
    GLog(lmCore, lsSevere, "MMI Destroyed\n");
}

void CMMIGlobals::OnPlayerIdKnown(CPlayerElement* player)
{
    // A repeated report of the same player must not post the login stage again. A null player is
    // stored and passed to the core but posts no stage.
    if (player == m_Player)
        return;
    m_Player = player;
    // The server took the login: the loading music plays while the world loads.
    if (player)
    {
        std::lock_guard<std::mutex> hold(m_ControllerLock);
        if (m_Controller)
            m_Controller->PostLoadStage(lsLoggedIn, 0);
    }
    if (CoreGlobals)
        CoreGlobals->OnPlayerIdKnown(player);
}

void CMMIGlobals::OnNetworkDisconnected(int32_t)
{
    std::lock_guard<std::mutex> hold(m_ControllerLock);
    if (m_Controller)
        (void)m_Controller->PostMMIMessage(mwmDisconnected, 0, 0);
}

void CMMIGlobals::OnClientPlayerSet(CPlayerElement*)
{
    std::lock_guard<std::mutex> hold(m_ControllerLock);
    if (m_Controller)
        m_Controller->PostLoadStage(lsConnected, 0);
}

void CMMIGlobals::OnConnectionStage5(CPlayerElement*)
{
    std::lock_guard<std::mutex> hold(m_ControllerLock);
    if (m_Controller)
        m_Controller->PostLoadStage(lsDataLoaded, 0);
}

void CMMIGlobals::OnConnectionStage4(CPlayerElement*, int32_t count)
{
    std::lock_guard<std::mutex> hold(m_ControllerLock);
    if (m_Controller)
        m_Controller->PostLoadStage(lsDataLoadProgress, count);
}

void CMMIGlobals::OnConnectionStage6(CPlayerElement*)
{
    {
        // The inner block releases the lock before the log line is written.
        std::lock_guard<std::mutex> hold(m_ControllerLock);
        if (m_Controller)
            m_Controller->PostLoadStage(lsGraphicsReady, 0);
    }
    GLog(lmCore, lsMinor, "Graphics Init\n");
}

DMMIHandler* CreateMMIGlobals(CCoreGlobals* core, CMMIGlobals** out)
{
    // Ownership goes to the caller through `out`; without it the object is reachable only through
    // s_Current. The returned controller still belongs to the globals and must not be deleted by
    // the caller.
    CMMIGlobals* globals = new CMMIGlobals(core);
    if (out)
        *out = globals;
    DMMIHandler* controller = globals->GetController();
    if (core)
        core->m_MMIController = controller;
    return controller;
}
