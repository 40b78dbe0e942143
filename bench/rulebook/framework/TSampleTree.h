#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include "platform/files/Profile.h"
#include "platform/process/Process.h"

// A copy of the sample tree with a run folder beside it, as the host works; the repository
// stays clean. The working directory is the run folder while it lives. Lives for one
// benchmark; QV_SOURCE_DIR names the repository.
class TSampleTree
{
public:
    TSampleTree()
    {
        char pattern[] = "/tmp/qv-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        m_Root = pattern;
        std::error_code error;
        std::filesystem::copy(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles", m_Root / "DataFiles",
                              std::filesystem::copy_options::recursive, error);
        std::filesystem::create_directories(m_Root / "run", error);
        m_Previous = GetCurrentDirectory();
        m_Ready = !error && SetCurrentDirectory((m_Root / "run").string());
        FlushPrivateProfileCache();
    }
    ~TSampleTree()
    {
        if (!m_Previous.empty())
            (void)SetCurrentDirectory(m_Previous);
        std::error_code error;
        if (!m_Root.empty())
            std::filesystem::remove_all(m_Root, error);
    }
    TSampleTree(const TSampleTree&) = delete;
    TSampleTree& operator=(const TSampleTree&) = delete;
    bool IsReady() const { return m_Ready; }

private:
    std::filesystem::path m_Root;
    std::string m_Previous;
    bool m_Ready = false;
};
