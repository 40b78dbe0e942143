#pragma once
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include "bedrock/core/tests/EngineDataFiles.h"
#include "platform/files/Profile.h"
#include "platform/process/Process.h"

// A throw-away install: <temp>/DataFiles with the files a test names and <temp>/run as the
// working directory, so "../DataFiles/..." resolves as it does for the host. Each test runs
// in its own process, so changing the directory is safe here.
class TEngineDataFixture : public ::testing::Test
{
protected:
    // The settings the engine reads at start-up, as small as they can be.
    static std::map<std::string, std::string> DefaultFiles() { return EngineDataFiles(); }

    void SetUp() override
    {
        m_Previous = GetCurrentDirectory();
        char pattern[] = "/tmp/qv-core-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        std::filesystem::create_directories(m_Root / "run");
        for (const auto& [name, text] : DefaultFiles())
            WriteDataFile(name, text);
        ASSERT_TRUE(SetCurrentDirectory((m_Root / "run").string()));
    }

    void TearDown() override
    {
        (void)SetCurrentDirectory(m_Previous);
        std::error_code error;
        std::filesystem::remove_all(m_Root, error);
        FlushPrivateProfileCache();
    }

    void WriteDataFile(const std::string& name, const std::string& text)
    {
        WriteDataBytes(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    void WriteDataBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = m_Root / "DataFiles" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        FlushPrivateProfileCache();
    }

    // Lines of a log file in the run folder.
    std::vector<std::string> ReadRunFile(const std::string& name) const
    {
        std::ifstream in(m_Root / "run" / name);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::filesystem::path m_Root;
    std::string m_Previous;
};
