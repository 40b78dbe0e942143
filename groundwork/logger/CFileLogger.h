#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include "groundwork/logger/CLogger.h"
#include "groundwork/logger/LogTypes.h"

// The logger behind LoggerCreate. Every entry of a ".BLG" file is one text line:
//   <tick ms> <thread> <module name> <severity name> <text>
//   <tick ms> <thread> <module name> <severity name> #REC <record id> <argument> ...
// Thread names have blanks replaced by '_'; record ids are decimal, arguments upper-case
// hexadecimal without prefix. In a text, '\' is written "\\", a line break "\n" and a
// leading '#' "\#", so each entry stays one line and no text reads as a record.
// Lines logged before Start are kept in memory and written when the file opens; after it
// they gather in a buffer of our own that Poll and Flush write out, and that the platform's
// crash handler writes out with plain system calls when the process crashes.
// Any thread; m_Lock guards the file and the pending lines, thresholds are atomics.
class CFileLogger final : public CLogger
{
public:
    static constexpr const char* c_DefaultThresholdFile = "../DataFiles/Debug.ini";
    static constexpr const char* c_ThresholdSection = "LogThresholds";
    // Shown by default: lsMinor and above. Debug levels are off unless the ini turns them on.
    static constexpr int c_DefaultThreshold = lsMinor;
    static constexpr size_t c_MaxPendingBytes = 8u << 20;
    static constexpr size_t c_BufferBytes = 64u << 10;

    // Reads the thresholds from `thresholdFile` (null: none, every module at the default).
    explicit CFileLogger(const char* thresholdFile = c_DefaultThresholdFile);
    ~CFileLogger() override;

    void SetLogFileName(const char* name) override;
    void WriteLine(int module, int severity, const char* text) override;
    void WriteRecord(int module, int severity, uint32_t recordId, uint32_t argumentCount,
                     const uint64_t* arguments) override;
    bool Start() override;
    bool Poll() override;
    void Flush(int reason, int flags) override;
    int GetThreshold(int module) const override;

    // Section "LogThresholds": key "Default", then per module its name ("lmCore") or its
    // number ("7"); values are severities. Thresholds are capped at lsCrash so that
    // crash lines are never filtered out.
    void LoadThresholds(const char* file);
    void SetThreshold(int module, int severity);
    std::string GetLogFileName() const;

    // The line as written to the file, without the line break (also used for stderr).
    static std::string FormatTextLine(uint32_t tick, int module, int severity, const char* text);

private:
    bool OpenLocked();
    void CloseLocked();
    void EmitLocked(const std::string& line);
    bool WriteLocked(const char* data, size_t size);
    bool WriteOutLocked();
    // Inside a signal handler: the buffered lines and one crash line, no lock taken.
    static void FlushOnCrash(void* logger, int signal);

    mutable std::mutex m_Lock;
    std::string m_FileName;
    std::atomic<int> m_Fd{-1};
    char m_Buffer[c_BufferBytes];
    // Published after the bytes are copied, so a crash writes only whole lines.
    std::atomic<size_t> m_Used{0};
    std::atomic<uint32_t> m_LastTick{0};
    bool m_CrashFlushRegistered = false;
    bool m_Started = false;
    bool m_Failed = false;
    std::string m_Pending;
    uint32_t m_DroppedLines = 0;
    std::atomic<int> m_DefaultThreshold{c_DefaultThreshold};
    std::atomic<int> m_Thresholds[lmMaxModule];
};

// Makes `logger` GLogger and routes format mismatches of the platform formatter to it.
void InstallProcessLogger(CLogger* logger);
bool IsProcessMismatchHandlerInstalled();
