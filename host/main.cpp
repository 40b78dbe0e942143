#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include "bedrock/core/CBackUpSystem.h"
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/core/ProcessRole.h"
#include "host/CClientSession.h"
#include "rulebook/framework/CContentGlobals.h"
#include "host/CHostCoreGlobals.h"
#include "host/CHostOptions.h"
#include "platform/process/Process.h"

namespace
{
// The working directory is a folder beside DataFiles, so "../DataFiles/..." resolves.
constexpr const char* c_RunFolder = "run";
constexpr int c_PollsBeforeShutdown = 3;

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
}  // namespace

int main(int argc, char** argv)
{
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
    std::string runFolder;
    if (!EnterRunFolder(root, runFolder))
        return 2;

    const THostSettings settings{};
    CHostCoreGlobals core(options.m_Role, &settings);
    std::printf("quelvaris: role %s, working in %s\n", GetProcessRoleName(options.m_Role).c_str(), runFolder.c_str());

    CEngineCoreGlobals* engine = nullptr;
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
    if (options.m_Role == prClient)
    {
        // The client talks to the server named in DataFiles/Connection.ini until it closes.
        CClientSession session(core, *engine, *content);
        // The global caches load before the player is known (the per-user ones with it).
        if (CBackUpSystem* backup = core.GetBackUpSystem())
            backup->ReadCache();
        if (!session.Login(options.m_PlayerId))
        {
            std::fprintf(stderr, "quelvaris: login as player 0x%llX failed; see the log\n",
                         static_cast<unsigned long long>(options.m_PlayerId));
            exitCode = 1;
        }
        else if (!session.Run(options.m_MaxSeconds))
            exitCode = 1;
        else if (session.ConsistencyFailed())
        {
            std::fprintf(stderr, "quelvaris: the server's consistency check failed; see the log\n");
            exitCode = 3;
        }
        // Counted while the engine's threads run; read once the shutdown stopped them.
        session.Finish();
        forEach([](CBaseGlobal& globals) { globals.StopAI(); });
        forEach([](CBaseGlobal& globals) { globals.Shutdown(); });
        std::printf("Summary: %s\n", session.Summary().c_str());
        logName = runFolder + "/" + GetPlayerLogFileName(options.m_Role, options.m_PlayerId);
    }
    else
    {
        for (int i = 0; i < c_PollsBeforeShutdown; ++i)
            forEach([](CBaseGlobal& globals) { globals.Poll(); });
        forEach([](CBaseGlobal& globals) { globals.Shutdown(); });
    }
    // Content first: its lines need the engine's logger, and the engine's tear-down deletes
    // the content elements still in the World tree.
    delete static_cast<CBaseGlobal*>(content);
    core.m_ContentGlobals = nullptr;
    delete static_cast<CBaseGlobal*>(engine);
    core.m_EngineGlobals = nullptr;

    std::printf("Log: %s\n", logName.c_str());
    return exitCode;
}
