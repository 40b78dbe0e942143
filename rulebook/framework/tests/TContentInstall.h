#pragma once
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/core/ProcessRole.h"
#include "platform/files/Profile.h"
#include "platform/process/Process.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/market/CContentCityEconomy.h"

// The engine and the content library started on a throw-away copy of the sample DataFiles,
// with <temp>/run as the working directory, for programs without a test fixture (benchmarks,
// fuzzers). `Prepare` copies the tree (files may then be changed), `Start` starts both.
class TContentInstall
{
public:
    TContentInstall() = default;
    ~TContentInstall() { Stop(); }
    TContentInstall(const TContentInstall&) = delete;
    TContentInstall& operator=(const TContentInstall&) = delete;

    bool Prepare(const std::filesystem::path& dataFiles)
    {
        char pattern[] = "/tmp/qv-content-XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        m_Root = pattern;
        std::error_code error;
        std::filesystem::copy(dataFiles, m_Root / "DataFiles", std::filesystem::copy_options::recursive, error);
        std::filesystem::create_directories(m_Root / "run", error);
        return !error;
    }

    void AppendDataFile(const std::string& name, const std::string& text)
    {
        std::ofstream out(m_Root / "DataFiles" / name, std::ios::binary | std::ios::app);
        out << text;
    }

    // Fuzzers start the engine for every input: the smallest diplomacy table (one row, one
    // column) in every allocation section of Client.ini, whose default takes about a third
    // of a start, and fewer squares per spatial hash.
    void ShrinkAllocation()
    {
        const std::filesystem::path file = m_Root / "DataFiles" / "Client.ini";
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        std::string out;
        size_t at = 0;
        while (at < text.size())
        {
            size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            std::string line = text.substr(at, end - at);
            at = end;
            for (const char* key : {"SizeOfRevPosDataTable=", "SizeOfRevPosZoomedDataTable="})
                if (line.rfind(key, 0) == 0)
                    line = std::string(key) + "1024\n";
            out += line;
            if (line.size() > 2 && line[0] == '[' && line.find("Alloc") != std::string::npos)
                out += "DiplomacyRow=0\nDiplomacyCol=0\n";
        }
        std::ofstream(file, std::ios::binary | std::ios::trunc) << out;
    }

    bool Start(int32_t role)
    {
        m_Previous = GetCurrentDirectory();
        if (!SetCurrentDirectory((m_Root / "run").string()))
            return false;
        FlushPrivateProfileCache();
        return StartEngineAndContent(m_Core, role, nullptr, m_Engine, m_Content);
    }

    // Content first, as the host does; then the copy goes.
    void Stop()
    {
        StopEngineAndContent(m_Core, m_Engine, m_Content);
        if (!m_Previous.empty())
            (void)SetCurrentDirectory(m_Previous);
        m_Previous.clear();
        std::error_code error;
        if (!m_Root.empty())
            std::filesystem::remove_all(m_Root, error);
        m_Root.clear();
        FlushPrivateProfileCache();
    }

    // The engine in `role`, then the content library with `economy` (its own when null).
    static bool StartEngineAndContent(CCoreGlobals& core, int32_t role, std::unique_ptr<CCityEconomyServices> economy,
                                      CEngineCoreGlobals*& engine, CContentGlobals*& content)
    {
        core.m_ProcessRole = role;
        CContentGlobals::AnnounceElementClasses(core);
        engine = CoreGlobalsCreate(&core, nullptr);
        if (!engine)
            return false;
        core.m_EngineGlobals = engine;
        if (!economy)
            economy = std::make_unique<CContentCityEconomy>();
        content = CContentGlobals::Create(&core, std::move(economy));
        core.m_ContentGlobals = content;
        return content != nullptr;
    }

    // Shuts both down, content first, as the host does.
    static void StopEngineAndContent(CCoreGlobals& core, CEngineCoreGlobals*& engine, CContentGlobals*& content)
    {
        if (engine)
            engine->Shutdown();
        delete content;
        content = nullptr;
        core.m_ContentGlobals = nullptr;
        delete engine;
        engine = nullptr;
        core.m_EngineGlobals = nullptr;
    }

    // A program whose own paths are relative (a fuzzer's corpus) works in its own folder and
    // enters the run folder only while the engine runs.
    bool EnterRunFolder()
    {
        if (m_Previous.empty())
            m_Previous = GetCurrentDirectory();
        return SetCurrentDirectory((m_Root / "run").string());
    }
    bool LeaveRunFolder() { return m_Previous.empty() || SetCurrentDirectory(m_Previous); }

    CCoreGlobals& Core() { return m_Core; }
    CContentGlobals& Content() { return *m_Content; }

private:
    std::filesystem::path m_Root;
    std::string m_Previous;
    CCoreGlobals m_Core;
    CEngineCoreGlobals* m_Engine = nullptr;
    CContentGlobals* m_Content = nullptr;
};
