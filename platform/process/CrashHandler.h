#pragma once
#include <cstddef>
#include "platform/PlatformExport.h"

// What runs when the process crashes (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT): every
// registered flush, in the order registered, then the action that was installed before
// the handler (the default action unless a tool such as a sanitizer put its own), so the
// process still dies of the same signal. A flush runs inside a signal handler: it may only
// make async-signal-safe calls (write, no locks, no allocation). Process-wide.
using TCrashFlush = void (*)(void* context, int signal);

// Installs the handler for the five signals; repeated calls do nothing. False when the
// system refused one.
PLATFORM_PROCESS_WIDE bool InstallCrashHandler();
// At most c_MaxCrashFlushes at a time. False when the table is full.
PLATFORM_PROCESS_WIDE bool RegisterCrashFlush(TCrashFlush flush, void* context);
PLATFORM_PROCESS_WIDE void UnregisterCrashFlush(TCrashFlush flush, void* context);
constexpr size_t c_MaxCrashFlushes = 8;

// The signal's name ("SIGSEGV"), or "signal" for another one. Async-signal-safe.
PLATFORM_PROCESS_WIDE const char* GetCrashSignalName(int signal);
// Writes all of `size` bytes to `fd`, retrying short and interrupted writes.
// Async-signal-safe.
PLATFORM_PROCESS_WIDE bool CrashWriteAll(int fd, const char* data, size_t size);
