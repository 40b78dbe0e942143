#pragma once
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/core/ProcessRole.h"
#include "bedrock/economy/CCityEconomyServices.h"
#include "platform/files/Profile.h"
#include "platform/process/Process.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/market/CContentCityEconomy.h"

// The real engine and content start-up on a throw-away copy of the sample DataFiles, with
// <temp>/run as the working directory. Each test runs in its own process, so changing the
// directory is safe here. Tests may rewrite data files before Start.
class TContentFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetCurrentDirectory();
        char pattern[] = "/tmp/qv-content-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        std::error_code error;
        std::filesystem::copy(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles", m_Root / "DataFiles",
                              std::filesystem::copy_options::recursive, error);
        ASSERT_FALSE(error) << error.message();
        std::filesystem::create_directories(m_Root / "run");
        ASSERT_TRUE(SetCurrentDirectory((m_Root / "run").string()));
        FlushPrivateProfileCache();
    }

    void TearDown() override
    {
        Stop();
        (void)SetCurrentDirectory(m_Previous);
        std::error_code error;
        std::filesystem::remove_all(m_Root, error);
        FlushPrivateProfileCache();
    }

    void WriteDataFile(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = m_Root / "DataFiles" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        FlushPrivateProfileCache();
    }

    void AppendDataFile(const std::string& name, const std::string& text)
    {
        std::ofstream out(m_Root / "DataFiles" / name, std::ios::binary | std::ios::app);
        out << text;
        out.close();
        FlushPrivateProfileCache();
    }

    // Every log line of every module.
    void LogEverything() { AppendDataFile("Debug.ini", "\n[LogThresholds]\nDefault=0\n"); }

    // The engine in `role`, then the content library with `economy` (its own when null).
    void Start(int32_t role, std::unique_ptr<CCityEconomyServices> economy = nullptr)
    {
        (void)TContentInstall::StartEngineAndContent(m_Core, role, std::move(economy), m_Engine, m_Content);
        ASSERT_NE(m_Engine, nullptr);
        ASSERT_NE(m_Content, nullptr);
    }

    // Shuts both down, content first, as the host does.
    void Stop() { TContentInstall::StopEngineAndContent(m_Core, m_Engine, m_Content); }

    // The log lines of the role's log file, with the pid, module and severity cut off.
    std::vector<std::string> LogTexts(int32_t role) const
    {
        const std::string name = DescribeProcessRole(role, GetCurrentProcessId(), false, false).m_LogFileName;
        std::ifstream in(m_Root / "run" / name);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
        {
            // "<tick> <program> <module> <severity> <text>"
            size_t at = 0;
            for (int field = 0; field < 4 && at != std::string::npos; ++field)
                at = line.find(' ', at == 0 ? 0 : at + 1);
            lines.push_back(at == std::string::npos ? line : line.substr(at + 1));
        }
        return lines;
    }

    std::filesystem::path m_Root;
    std::string m_Previous;
    CCoreGlobals m_Core;
    CEngineCoreGlobals* m_Engine = nullptr;
    CContentGlobals* m_Content = nullptr;
};
