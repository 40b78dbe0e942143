/*
 * Sets up a shrunken DataFiles tree for tests that open fuzz sessions, and lets them check by log
 * text that a session refused something.
 */
#pragma once
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "bedrock/messages/fuzz/TFuzzSession.h"
#include "platform/files/Profile.h"
#include "rulebook/framework/tests/TContentInstall.h"

// A throw-away copy of the sample DataFiles, the working directory its run folder.
class TContentSessionFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Install.Prepare(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles"));
        m_Install.ShrinkAllocation();
        ASSERT_TRUE(m_Install.EnterRunFolder());
        FlushPrivateProfileCache();
    }

    // Only leaves the run folder; the copy is removed later, when the destructor of m_Install runs
    // Stop.
    void TearDown() override { (void)m_Install.LeaveRunFolder(); }

    bool Refused(TFuzzSession& session, const char* part) const
    {
        for (const std::string& line : session.GetLogger()->m_Lines)
            if (line.rfind("Recoverable error.", 0) == 0 && line.find(part) != std::string::npos)
                return true;
        return false;
    }

    TContentInstall m_Install;
};
