#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include "bedrock/core/CBackUpSystem.h"
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/core/ProcessRole.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/mmi/CMMIGlobals.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "groundwork/logger/CLogger.h"
#include "host/CClientSession.h"
#include "rulebook/framework/CContentGlobals.h"
#include "host/CHostCoreGlobals.h"
#include "host/CHostOptions.h"
#include "host/script/CControllerScriptTarget.h"
#include "host/script/CInputScript.h"
#include "host/script/CInputScriptPlayer.h"
#include "platform/clock/CClock.h"
#include "platform/process/CrashHandler.h"
#include "platform/process/Process.h"
#include "wirebus/CComm.h"

namespace
{
// The working directory is a folder beside DataFiles, so "../DataFiles/..." resolves.
constexpr const char* c_RunFolder = "run";
constexpr int c_PollsBeforeShutdown = 3;
constexpr uint32_t c_ScreenshotTimeoutMs = 10000;
constexpr uint8_t c_MovingFamily = 12;
constexpr int32_t c_AliveAbove = 15;
// The exit code of a screenshot that could not be written.
constexpr int c_ScreenshotFailed = 4;
constexpr int c_GameEndExitCode = -1;
// What the login and the server status reply are checked against.
constexpr uint32_t c_CompatibilityValue = 1;

bool EnterRunFolder(const std::string& root, std::string& runFolder)
{
    std::error_code error;
    const std::filesystem::path base = std::filesystem::absolute(root, error);
    if (error || !std::filesystem::is_directory(base / "DataFiles", error))
    {
        std::fprintf(stderr, "quelvaris: no DataFiles folder in %s\n", root.c_str());
        return false;
    }
    const std::filesystem::path run = base / c_RunFolder;
    std::filesystem::create_directories(run, error);
    if (error || !SetCurrentDirectory(run.string()))
    {
        std::fprintf(stderr, "quelvaris: cannot work in %s\n", run.string().c_str());
        return false;
    }
    runFolder = run.string();
    return true;
}

// The code a library asked for, after its reason went to stderr: -1 is a game rule's end
// (the sun killed), any other a session that cannot go on, whose reason is the message.
int RequestedExitCode(const CCoreGlobals& core)
{
    if (core.GetRequestedExitCode() == c_GameEndExitCode)
        std::fprintf(stderr, "quelvaris: the client ends: %s (exit code %d)\n", core.GetProcessEndReason(),
                     core.GetRequestedExitCode());
    else
        std::fprintf(stderr, "quelvaris: %s\n", core.GetProcessEndReason());
    return core.GetRequestedExitCode();
}

// 0 only for a session that reached the playing stage and that the server ended.
int SessionExitCode(const CCoreGlobals& core, const CClientSession& session, CClientSession::TSessionEnd end,
                    int stage)
{
    if (end == CClientSession::seEndRequested)
        return RequestedExitCode(core);
    if (end == CClientSession::seInterfaceClosed)
    {
        std::fprintf(stderr, "quelvaris: the interface was closed; the session is ended (connection stage %d)\n",
                     stage);
        return 0;
    }
    if (session.ConsistencyFailed())
    {
        std::fprintf(stderr, "quelvaris: the server's consistency check failed; see the log\n");
        return 3;
    }
    if (end == CClientSession::seServerSilent)
    {
        std::fprintf(stderr, "quelvaris: the server went silent at connection stage %d; the session is ended\n",
                     stage);
        return 4;
    }
    if (end == CClientSession::seTimeUp)
    {
        std::fprintf(stderr, "quelvaris: the session time is up (connection stage %d reached)\n", stage);
        return 1;
    }
    if (!session.ReachedPlaying())
    {
        std::fprintf(stderr, "quelvaris: the session ended before the playing stage (connection stage %d reached)\n",
                     stage);
        return 3;
    }
    return 0;
}
// The map the client player's living elements stand on and the middle of their cells;
// null when none stands on a map. Read under the tick lock: the tick stages move them.
CMapLocation ClientElementsCentre(CCoreGlobals& core)
{
    CPlayerElement* player = core.GetClientPlayerElement();
    CHighLevelTimer* timer = core.GetTimer();
    if (!player || !timer)
        return NULLPOINT;
    CTickLockScope hold(*timer, tlhNone);
    CMapLocatedElement* map = nullptr;
    int64_t sumX = 0, sumY = 0, count = 0;
    for (CBaseElement* element = player->GetFirstChildOfType(c_MovingFamily, c_AliveAbove); element;
         element = element->GetNextSiblingOfType(c_MovingFamily, c_AliveAbove))
    {
        const CMapLocation& at = element->GetPosition();
        if (!at.Map || (map && at.Map != map))
            continue;
        map = at.Map;
        sumX += at.x;
        sumY += at.y;
        ++count;
    }
    return count ? CMapLocation(map, int32_t(sumX / count), int32_t(sumY / count)) : NULLPOINT;
}

// The interface's view centre: the one asked for on the map of the client's elements, or
// their middle; false while none of them stands on a map.
bool CentreView(CCoreGlobals& core, DMMIHandler& controller, const CHostOptions& options)
{
    const CMapLocation middle = ClientElementsCentre(core);
    if (!middle.Map)
        return false;
    controller.SetViewCentre(options.m_HasCentre ? CMapLocation(middle.Map, options.m_CentreX, options.m_CentreY)
                                                 : middle);
    return true;
}

// The input script, checked whole before anything plays: a relative name is taken from
// where the host was started, else from the install root.
bool ReadInputScript(const std::string& name, const std::string& root, CInputScript& script)
{
    std::error_code error;
    std::filesystem::path path(name);
    if (path.is_relative() && !std::filesystem::exists(path, error))
        path = std::filesystem::path(root) / path;
    std::string why;
    if (!script.ReadFile(path.string(), root, why))
    {
        std::fprintf(stderr, "quelvaris: the input script is refused: %s\n", why.c_str());
        return false;
    }
    return true;
}

// The screenshot of the session's last frame; false (reported) when it could not be written.
bool WriteScreenshot(CCoreGlobals& core, DMMIHandler& controller, const CHostOptions& options,
                     const std::string& file)
{
    (void)CentreView(core, controller, options);
    if (!controller.RequestScreenshot(file, c_ScreenshotTimeoutMs))
    {
        std::fprintf(stderr, "quelvaris: the screenshot %s could not be written\n", options.m_Screenshot.c_str());
        return false;
    }
    const auto [width, height] = controller.GetScreenSize();
    std::printf("Screenshot: %s %ux%u\n", options.m_Screenshot.c_str(), width, height);
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    // Before anything logs: a crash must not lose the log's last lines.
    (void)InstallCrashHandler();
    CHostOptions options;
    std::string error;
    if (!ParseHostOptions(argc, argv, options, error))
    {
        std::fprintf(stderr, "quelvaris: %s\n%s", error.c_str(), GetHostUsage(argv[0]).c_str());
        return 2;
    }
    if (options.m_Help)
    {
        std::printf("%s", GetHostUsage(argv[0]).c_str());
        return 0;
    }
    const std::string root = options.m_Root.empty() ? FindInstallRoot() : options.m_Root;
    if (root.empty())
    {
        std::fprintf(stderr, "quelvaris: no DataFiles folder found; give the install root with --root\n");
        return 2;
    }
    // The screenshot's name is the user's, relative to where the host was started.
    std::error_code pathError;
    const std::string screenshotFile =
        options.m_Screenshot.empty() ? std::string()
                                     : std::filesystem::absolute(options.m_Screenshot, pathError).string();
    CInputScript inputScript;
    if (!options.m_InputScript.empty())
    {
        if (options.m_Role != prClient)
        {
            std::fprintf(stderr, "quelvaris: --input-script needs the client role\n");
            return 2;
        }
        if (!ReadInputScript(options.m_InputScript, root, inputScript))
            return 2;
    }
    std::string runFolder;
    if (!EnterRunFolder(root, runFolder))
        return 2;

    const THostSettings settings{};
    CHostCoreGlobals core(options.m_Role, &settings);
    core.m_CompatibilityValue = c_CompatibilityValue;
    std::printf("quelvaris: role %s, working in %s\n", GetProcessRoleName(options.m_Role).c_str(), runFolder.c_str());

    CEngineCoreGlobals* engine = nullptr;
    // The engine's element chunk must fit the content classes too.
    CContentGlobals::AnnounceElementClasses(core);
    if (!CoreGlobalsCreate(&core, &engine) || !engine)
    {
        std::fprintf(stderr, "quelvaris: engine start-up failed; see the log in %s\n", runFolder.c_str());
        return 1;
    }
    // The content start-up reads member 24 (the engine's globals object).
    core.m_EngineGlobals = engine;
    CContentGlobals* content = nullptr;
    ContentGlobalsCreate(&core, &content);
    // The start-up log name depends on role and process only.
    const std::string logFile =
        runFolder + "/" + DescribeProcessRole(options.m_Role, GetCurrentProcessId(), false, false).m_LogFileName;
    if (!content)
    {
        std::fprintf(stderr, "quelvaris: content start-up failed; see the log in %s\n", runFolder.c_str());
        delete engine;
        core.m_EngineGlobals = nullptr;
        return 1;
    }
    core.m_ContentGlobals = content;
    // The client that shows its view runs the interface: its globals object and controller,
    // which the prototypes' interface resources reach when the content's post-load step
    // sends them again.
    CMMIGlobals* mmi = nullptr;
    DMMIHandler* controller = nullptr;
    if (options.m_Role == prClient && options.WantsView())
    {
        controller = CreateMMIGlobals(&core, &mmi);
        if (controller)
        {
            TMMIStartOptions start;
            start.m_Backend = options.m_Window ? wbSdl : wbHeadless;
            controller->SetStartOptions(std::move(start));
            core.SetInterfaceGlobals(mmi);
            content->PostLoad();
        }
        else
            std::fprintf(stderr, "quelvaris: the interface could not be made; the client runs without it\n");
    }
    // The libraries are driven through their host interface alone, engine first.
    CBaseGlobal* const libraries[] = {engine, content};
    auto forEach = [&libraries](auto call) {
        for (CBaseGlobal* globals : libraries)
            call(*globals);
    };
    // Back-up subsystems register once, before the dump thread starts (later ones are refused).
    forEach([](CBaseGlobal& globals) { globals.RegisterBackup(); });
    if (CBackUpSystem* backup = core.GetBackUpSystem())
        backup->StartDumpThread();
    forEach([](CBaseGlobal& globals) { globals.Start(); });
    int exitCode = 0;
    std::string logName = logFile;
    CComm* comm = core.GetComm();
    // Without --player-id the interface's login window may log in, and connects itself.
    const bool interfaceMayLogIn = controller && !options.m_HasPlayerId;
    if (options.m_Role == prClient && comm && !comm->IsStarted() && !interfaceMayLogIn)
    {
        const std::string peer = comm->GetTransport() ? comm->GetTransport()->GetPeerName() : std::string();
        GLog(lmCore, lsSevere, "Host: cannot connect to %s\n", peer);
        std::fprintf(stderr, "quelvaris: cannot connect to %s\n", peer.c_str());
        exitCode = 2;
    }
    else if (options.m_Role == prClient)
    {
        // The client talks to the server named in DataFiles/Connection.ini until it closes.
        CClientSession session(core, *engine, *content);
        session.SetInterface(mmi);
        // An input script needs the interface it plays on.
        const bool interfaceStarted = controller ? controller->Init(nullptr, 0) : options.m_InputScript.empty();
        const bool interfaceLogsIn = interfaceStarted && interfaceMayLogIn && controller && controller->HasLoginScreen();
        // The global caches load before the player is known (the per-user ones with it); the
        // interface's login reads them itself.
        CBackUpSystem* backup = core.GetBackUpSystem();
        if (backup && !interfaceLogsIn)
            backup->ReadCache();
        const auto interfaceRuns = [&] { return !controller || controller->IsThreadRunning(); };
        // The script plays from the interface's start, so it sees the login too.
        std::unique_ptr<CControllerScriptTarget> scriptTarget;
        std::unique_ptr<CInputScriptPlayer> scriptPlayer;
        if (interfaceStarted && controller && !options.m_InputScript.empty())
        {
            scriptTarget = std::make_unique<CControllerScriptTarget>(*controller);
            scriptPlayer = std::make_unique<CInputScriptPlayer>(inputScript, *scriptTarget, GetPlatformClock());
            if (!scriptPlayer->Start())
                std::fprintf(stderr, "quelvaris: the input script could not start\n");
        }
        if (!interfaceStarted)
        {
            std::fprintf(stderr,
                         "quelvaris: the interface did not start (no window, view or device); see the log\n");
            exitCode = 1;
        }
        else if (!interfaceLogsIn && comm && !comm->IsStarted())
        {
            const std::string peer = comm->GetTransport() ? comm->GetTransport()->GetPeerName() : std::string();
            GLog(lmCore, lsSevere, "Host: cannot connect to %s\n", peer);
            std::fprintf(stderr, "quelvaris: cannot connect to %s\n", peer.c_str());
            exitCode = 2;
        }
        else if (interfaceLogsIn && !session.WaitForInterfaceLogin(options.m_MaxSeconds, interfaceRuns))
        {
            // Closing the login window is the player's choice; anything else is a failure.
            if (interfaceRuns() && !core.IsProcessEndRequested())
            {
                std::fprintf(stderr, "quelvaris: no login from the interface; see the log\n");
                exitCode = 1;
            }
            else if (core.IsProcessEndRequested())
                exitCode = RequestedExitCode(core);
        }
        else if (!interfaceLogsIn && !session.Login(options.m_PlayerId))
        {
            std::fprintf(stderr, "quelvaris: login as player 0x%llX failed; see the log\n",
                         static_cast<unsigned long long>(options.m_PlayerId));
            exitCode = 1;
        }
        else
        {
            // The view shows the world from when the client's elements stand on a map, so that
            // what moves and smokes is drawn while it happens. The session lasts as long as
            // the interface.
            bool centred = false;
            const auto everyPoll = [&] {
                if (!controller)
                    return true;
                if (!centred)
                    centred = CentreView(core, *controller, options);
                return controller->IsThreadRunning();
            };
            const CClientSession::TSessionEnd end =
                session.Run(options.m_MaxSeconds, TSilenceSettings::Read(), everyPoll);
            // The last frame is the session's, not a step's.
            if (scriptPlayer)
                scriptPlayer->Stop();
            exitCode = SessionExitCode(core, session, end, core.GetHighestStage());
            if (!options.m_Screenshot.empty() &&
                (!controller || !WriteScreenshot(core, *controller, options, screenshotFile)))
            {
                if (!controller)
                    std::fprintf(stderr, "quelvaris: no screenshot: the interface did not run\n");
                exitCode = c_ScreenshotFailed;
            }
        }
        // The player ends before the controller goes; a failed step is why the session ended.
        if (scriptPlayer)
        {
            scriptPlayer->Stop();
            if (scriptPlayer->GetPlayState() == CInputScriptPlayer::psFailed)
            {
                std::fprintf(stderr, "quelvaris: %s (exit code %d)\n", scriptPlayer->GetMessage().c_str(),
                             scriptPlayer->GetExitCode());
                exitCode = scriptPlayer->GetExitCode();
            }
        }
        // Counted while the engine's threads run; read once the shutdown stopped them.
        session.Finish();
        // The interface ends first, while the engine's view services stand; once the timer
        // stopped no tick posts to it, and its controller goes.
        std::string interfaceStates;
        if (controller)
        {
            (void)controller->RequestQuit();
            interfaceStates = controller->DescribeStatesReached();
        }
        forEach([](CBaseGlobal& globals) { globals.StopAI(); });
        if (controller)
            controller->Shutdown();
        controller = nullptr;
        forEach([](CBaseGlobal& globals) { globals.Shutdown(); });
        std::string summary = session.Summary();
        if (!interfaceStates.empty())
            summary += ", interface states reached " + interfaceStates;
        std::printf("Summary: %s\n", summary.c_str());
        // The log was renamed for the player that logged in.
        const uint64_t playerId =
            interfaceLogsIn && core.GetKnownPlayerId() ? core.GetKnownPlayerId() : options.m_PlayerId;
        logName = runFolder + "/" + GetPlayerLogFileName(options.m_Role, playerId);
    }
    else
    {
        for (int i = 0; i < c_PollsBeforeShutdown && !core.IsProcessEndRequested(); ++i)
            forEach([](CBaseGlobal& globals) { globals.Poll(); });
        forEach([](CBaseGlobal& globals) { globals.Shutdown(); });
        if (core.IsProcessEndRequested())
            exitCode = RequestedExitCode(core);
    }
    // In the reverse order of their making: the interface's last lines and the content's
    // need the engine's logger, and the engine's tear-down deletes the content elements
    // still in the World tree.
    if (controller)
        controller->Shutdown();
    core.SetInterfaceGlobals(nullptr);
    delete static_cast<CBaseGlobal*>(mmi);
    delete static_cast<CBaseGlobal*>(content);
    core.m_ContentGlobals = nullptr;
    delete static_cast<CBaseGlobal*>(engine);
    core.m_EngineGlobals = nullptr;

    std::printf("Log: %s\n", logName.c_str());
    return exitCode;
}
