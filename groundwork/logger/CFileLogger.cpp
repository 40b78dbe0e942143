/*
 * Filters log lines by module and severity, formats each as one line of text and writes it to a
 * file through a fixed memory buffer. Lines logged before Start wait in m_Pending; once the file
 * is open they go to m_Buffer, which is written out by Poll, by Flush, on closing and when it is
 * full. m_Lock guards this state, and methods ending in Locked expect the caller to hold it. The
 * descriptor, fill level and last tick are atomic because FlushOnCrash reads them in a signal
 * handler without the lock.
 */
#include "groundwork/logger/CFileLogger.h"
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <cstring>
#include <string_view>
#include "groundwork/logger/Assert.h"
#include "platform/clock/CClock.h"
#include "platform/files/CPathResolver.h"
#include "platform/files/Profile.h"
#include "platform/process/CrashHandler.h"
#include "platform/process/Process.h"
#include "platform/threads/CThread.h"

namespace
{
int ClampThreshold(int severity)
{
    if (severity < lsDebug)
        return lsDebug;
    return severity > lsCrash ? lsCrash : severity;
}

std::string CurrentThreadName()
{
    std::string name = CThread::GetCurrentName();
    if (name.empty())
    {
        char buffer[32] = {};
        if (pthread_getname_np(pthread_self(), buffer, sizeof(buffer)) == 0)
            name = buffer;
    }
    if (name.empty())
        name = "-";
    // Blanks separate the fields of a line, so a name such as "IO worker" is written as
    // "IO_worker" to stay one field.
    for (char& c : name)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            c = '_';
    return name;
}

std::string Prefix(uint32_t tick, int module, int severity)
{
    std::string line = std::to_string(tick);
    line += ' ';
    line += CurrentThreadName();
    line += ' ';
    line += GetLogModuleName(module);
    line += ' ';
    line += GetLogSeverityName(severity);
    line += ' ';
    return line;
}

void AppendEscaped(std::string& line, std::string_view text)
{
    // Callers often end their formats with "\n"; the entry's own line break replaces it.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    // A record's text starts with a bare '#', so ordinary text starting with one gets a backslash.
    // Doubling real backslashes below keeps an escaped line break distinct from a backslash and an
    // n in the text.
    if (!text.empty() && text.front() == '#')
        line += '\\';
    for (char c : text)
    {
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else if (c != '\r')
            line += c;
    }
}

void FormatMismatchToLog(const char* format)
{
    LogRecoverable(lmGroundwork, "A format does not match its arguments: \"%s\"", format);
}
}  // namespace

CFileLogger::CFileLogger(const char* thresholdFile)
{
    for (auto& threshold : m_Thresholds)
        threshold.store(c_DefaultThreshold, std::memory_order_relaxed);
    if (thresholdFile)
        LoadThresholds(thresholdFile);
}

CFileLogger::~CFileLogger()
{
    // Flush runs before the lock is taken because it takes m_Lock itself, and a std::mutex is not
    // recursive. The crash callback is withdrawn before the file closes, as it holds a pointer to
    // this object.
    Flush(0, 0);
    if (m_CrashFlushRegistered)
        UnregisterCrashFlush(&CFileLogger::FlushOnCrash, this);
    std::lock_guard<std::mutex> guard(m_Lock);
    CloseLocked();
}

void CFileLogger::LoadThresholds(const char* file)
{
    const int fallback = ClampThreshold(GetPrivateProfileInt(c_ThresholdSection, "Default", c_DefaultThreshold, file));
    m_DefaultThreshold.store(fallback, std::memory_order_relaxed);
    for (int module = 0; module < lmMaxModule; ++module)
    {
        // Default applies first, then the key with the module's number, then the key with its
        // name, so the name wins where both are present. The result is clamped when it is stored.
        int value = GetPrivateProfileInt(c_ThresholdSection, std::to_string(module).c_str(), fallback, file);
        value = GetPrivateProfileInt(c_ThresholdSection, GetLogModuleName(module), value, file);
        m_Thresholds[module].store(ClampThreshold(value), std::memory_order_relaxed);
    }
}

void CFileLogger::SetThreshold(int module, int severity)
{
    if (module >= 0 && module < lmMaxModule)
        m_Thresholds[module].store(ClampThreshold(severity), std::memory_order_relaxed);
}

int CFileLogger::GetThreshold(int module) const
{
    if (module < 0 || module >= lmMaxModule)
        return m_DefaultThreshold.load(std::memory_order_relaxed);
    return m_Thresholds[module].load(std::memory_order_relaxed);
}

std::string CFileLogger::GetLogFileName() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_FileName;
}

std::string CFileLogger::FormatTextLine(uint32_t tick, int module, int severity, const char* text)
{
    std::string line = Prefix(tick, module, severity);
    AppendEscaped(line, text ? text : "");
    return line;
}

void CFileLogger::SetLogFileName(const char* name)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    const std::string next = name ? name : "";
    // Opening truncates the file, so setting the same name again must not get past this point.
    if (next == m_FileName)
        return;
    m_FileName = next;
    if (!m_Started)
        return;
    // The log is renamed once the player is known: the old file ends, the new one goes on.
    CloseLocked();
    m_Failed = !OpenLocked();
}

bool CFileLogger::OpenLocked()
{
    if (m_FileName.empty())
        return false;
    const std::string path = ResolvePath(m_FileName);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
        NoteFileCreated(path);
    if (fd < 0)
    {
        std::string line = FormatTextLine(PlatformGetTickCount(), lmGroundwork, lsSevere,
                                          ("Cannot open the log file " + m_FileName).c_str());
        fprintf(stderr, "%s\n", line.c_str());
        return false;
    }
    m_Fd.store(fd);
    // Registered once and kept across renames, since the callback reads the current descriptor
    // itself.
    if (!m_CrashFlushRegistered)
        m_CrashFlushRegistered = RegisterCrashFlush(&CFileLogger::FlushOnCrash, this);
    return true;
}

void CFileLogger::CloseLocked()
{
    const int fd = m_Fd.load();
    if (fd < 0)
        return;
    if (!WriteOutLocked())
        m_Failed = true;
    // The descriptor is withdrawn before it is closed, so a crash in between does not write to a
    // closed or reused number.
    m_Fd.store(-1);
    close(fd);
}

bool CFileLogger::WriteLocked(const char* data, size_t size)
{
    return CrashWriteAll(m_Fd.load(), data, size);
}

bool CFileLogger::WriteOutLocked()
{
    const size_t used = m_Used.load();
    if (used == 0 || m_Fd.load() < 0)
        return true;
    const bool ok = WriteLocked(m_Buffer, used);
    // Emptied even after a failed write: those lines are lost, but new ones find room. A crash
    // between the write and this reset repeats lines rather than losing them.
    m_Used.store(0);
    return ok;
}

void CFileLogger::FlushOnCrash(void* logger, int signal)
{
    auto* self = static_cast<CFileLogger*>(logger);
    const int fd = self->m_Fd.load();
    if (fd < 0)
        return;
    (void)CrashWriteAll(fd, self->m_Buffer, self->m_Used.load());
    // The line is built by hand: formatting allocates, which a signal handler may not.
    char line[160];
    size_t at = 0;
    const auto add = [&line, &at](const char* text) {
        while (*text && at < sizeof(line) - 1)
            line[at++] = *text++;
    };
    char digits[16];
    size_t count = 0;
    // Digits come out last first, 120 as '0', '2', '1', and the next loop reverses them. The test
    // of count makes a tick of 0 still give one digit.
    for (uint32_t tick = self->m_LastTick.load(); count == 0 || tick != 0; tick /= 10)
        digits[count++] = static_cast<char>('0' + tick % 10);
    while (count > 0 && at < sizeof(line) - 1)
        line[at++] = digits[--count];
    // The dash takes the place of the thread name, so the line keeps the fields that Prefix
    // writes.
    add(" - ");
    add(GetLogModuleName(lmGroundwork));
    add(" ");
    add(GetLogSeverityName(lsCrash));
    add(" Crash: ");
    add(GetCrashSignalName(signal));
    add("; the process stops\n");
    (void)CrashWriteAll(fd, line, at);
    fsync(fd);
}

void CFileLogger::EmitLocked(const std::string& line)
{
    if (m_Fd.load() >= 0)
    {
        m_LastTick.store(PlatformGetTickCount());
        const size_t used = m_Used.load();
        if (used + line.size() + 1 > c_BufferBytes)
        {
            if (!WriteOutLocked())
                m_Failed = true;
        }
        // A line longer than the whole buffer goes straight to the file. The check above has
        // already written out the buffered lines, which keeps the order.
        if (line.size() + 1 > c_BufferBytes)
        {
            if (!WriteLocked(line.data(), line.size()) || !WriteLocked("\n", 1))
                m_Failed = true;
            return;
        }
        const size_t at = m_Used.load();
        std::memcpy(m_Buffer + at, line.data(), line.size());
        m_Buffer[at + line.size()] = '\n';
        // The fill level moves last, so a crash flush sees whole lines only.
        m_Used.store(at + line.size() + 1);
        return;
    }
    if (m_Started)
        return;  // the file failed; Poll reports it
    if (m_Pending.size() + line.size() + 1 > c_MaxPendingBytes)
    {
        ++m_DroppedLines;
        return;
    }
    m_Pending += line;
    m_Pending += '\n';
}

void CFileLogger::WriteLine(int module, int severity, const char* text)
{
    if (!Admits(module, severity))
        return;
    const std::string line = FormatTextLine(PlatformGetTickCount(), module, severity, text);
    std::lock_guard<std::mutex> guard(m_Lock);
    EmitLocked(line);
}

void CFileLogger::WriteRecord(int module, int severity, uint32_t recordId, uint32_t argumentCount,
                              const uint64_t* arguments)
{
    if (!Admits(module, severity))
        return;
    std::string line = Prefix(PlatformGetTickCount(), module, severity);
    // Id 12 with the arguments 255 and 16 gives "#REC 12 FF 10". The '#' is added without
    // AppendEscaped, so it stays bare; with null arguments only the id follows.
    line += "#REC ";
    line += std::to_string(recordId);
    char hex[24];
    for (uint32_t i = 0; arguments && i < argumentCount; ++i)
    {
        snprintf(hex, sizeof(hex), " %llX", static_cast<unsigned long long>(arguments[i]));
        line += hex;
    }
    std::lock_guard<std::mutex> guard(m_Lock);
    EmitLocked(line);
}

bool CFileLogger::Start()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Started)
        return !m_Failed;
    m_Started = true;
    if (m_FileName.empty())
        m_FileName = "Log-" + std::to_string(GetCurrentProcessId()) + ".BLG";
    m_Failed = !OpenLocked();
    if (m_Failed)
        return false;
    // Pending lines go straight to the file before anything reaches the buffer, which keeps them
    // in order. If opening failed above, they stay in m_Pending and Flush sends them to stderr.
    if (!m_Pending.empty() && !WriteLocked(m_Pending.data(), m_Pending.size()))
        m_Failed = true;
    m_Pending.clear();
    m_Pending.shrink_to_fit();
    if (m_DroppedLines)
    {
        EmitLocked(FormatTextLine(PlatformGetTickCount(), lmGroundwork, lsSevere,
                                  StrPrintf("%u lines logged before the start were dropped", m_DroppedLines).c_str()));
        m_DroppedLines = 0;
    }
    return !m_Failed;
}

bool CFileLogger::Poll()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // m_Failed stays set until SetLogFileName opens another file, so one failed write keeps Poll
    // returning false from then on.
    if (!WriteOutLocked())
        m_Failed = true;
    return !m_Failed;
}

void CFileLogger::Flush(int /*reason*/, int /*flags*/)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Fd.load() < 0 && !m_Pending.empty())
    {
        // A fatal stop before Start: write what is pending where it can go.
        if (!m_Started && OpenLocked())
        {
            // A later Start must not open the file again, because that would truncate what is
            // written here.
            m_Started = true;
            if (!WriteLocked(m_Pending.data(), m_Pending.size()))
                m_Failed = true;
        }
        else
            fwrite(m_Pending.data(), 1, m_Pending.size(), stderr);
        m_Pending.clear();
    }
    if (!WriteOutLocked())
        m_Failed = true;
}

void InstallProcessLogger(CLogger* logger)
{
    GLogger = logger;
    // A null logger also takes the handler away, so format mismatches are no longer sent to the
    // log.
    SetFormatMismatchHandler(logger ? &FormatMismatchToLog : nullptr);
}

bool IsProcessMismatchHandlerInstalled()
{
    return GetFormatMismatchHandler() == &FormatMismatchToLog;
}
