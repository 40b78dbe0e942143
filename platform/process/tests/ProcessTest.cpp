/*
 * Compares the process id with getpid and checks FatalStop's exit code in a death test's child.
 */
#include "platform/process/Process.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
TEST(ProcessTest, IdAndFatalStop)
{
    EXPECT_EQ(GetCurrentProcessId(), static_cast<uint32_t>(getpid()));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FatalStop(3), testing::ExitedWithCode(3), "");
}
}  // namespace
