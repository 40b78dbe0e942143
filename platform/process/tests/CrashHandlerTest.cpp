/*
 * Checks the crash handler by letting a forked child die of a real signal while its flushes report
 * through a pipe, which the parent reads after the child has ended. A second test fills the flush
 * table in the test process itself, without a crash, and empties it again.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include "platform/process/CrashHandler.h"

namespace
{
int s_Pipe[2];

// Writes the order it ran in and the signal to the pipe.
void Note(void* context, int signal)
{
    char text[2] = {*static_cast<const char*>(context), static_cast<char>('0' + signal % 10)};
    (void)CrashWriteAll(s_Pipe[1], text, sizeof(text));
}
}  // namespace

TEST(CrashHandlerTest, FlushesRunInOrderThenThePreviousActionEndsTheProcess)
{
    ASSERT_EQ(pipe(s_Pipe), 0);
    static const char first = 'a', second = 'b', gone = 'x';
    // The child registers and crashes in its own copy of the process, so the parent's flush table
    // stays empty for the next test.
    const pid_t child = fork();
    if (child == 0)
    {
        // The previous action is the default one: death by the signal.
        signal(SIGFPE, SIG_DFL);
        (void)InstallCrashHandler();
        (void)InstallCrashHandler();
        (void)RegisterCrashFlush(&Note, const_cast<char*>(&first));
        (void)RegisterCrashFlush(&Note, const_cast<char*>(&gone));
        (void)RegisterCrashFlush(&Note, const_cast<char*>(&second));
        // All three share one function, so the context alone picks the slot to free.
        UnregisterCrashFlush(&Note, const_cast<char*>(&gone));
        raise(SIGFPE);
        _exit(0);
    }
    // If the parent kept its write end open, read would block forever when the child had written
    // nothing.
    close(s_Pipe[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    char text[16] = {};
    const ssize_t got = read(s_Pipe[0], text, sizeof(text));
    close(s_Pipe[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGFPE);
    // SIGFPE is 8 on Linux, so the pipe should hold a8b8. The 16-byte buffer leaves room for an
    // extra flush to show in the count.
    const char expected[] = {'a', static_cast<char>('0' + SIGFPE % 10), 'b', static_cast<char>('0' + SIGFPE % 10)};
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof(expected)));
    EXPECT_EQ(std::memcmp(text, expected, sizeof(expected)), 0);
}

TEST(CrashHandlerTest, TheFlushTableHoldsItsSizeAndFreedSlotsAreReused)
{
    int contexts[c_MaxCrashFlushes + 1];
    const TCrashFlush flush = [](void*, int) {};
    size_t registered = 0;
    for (int& context : contexts)
        registered += RegisterCrashFlush(flush, &context);
    EXPECT_EQ(registered, c_MaxCrashFlushes);
    // Freeing one slot in the middle of the full table lets the ninth context in.
    UnregisterCrashFlush(flush, &contexts[3]);
    EXPECT_TRUE(RegisterCrashFlush(flush, &contexts[c_MaxCrashFlushes]));
    for (int& context : contexts)
        UnregisterCrashFlush(flush, &context);
    EXPECT_TRUE(RegisterCrashFlush(flush, &contexts[0]));
    UnregisterCrashFlush(flush, &contexts[0]);
}
