/*
 * Saves the state of registered subsystems to numbered set files and reads it back. Set 0 is being
 * written; finishing it shifts the sets up by one, so set 1 becomes the newest finished one.
 * RequestBackup leaves a request that BackupStep takes on a tick: it fills the timed buffers and
 * runs the immediate dumps, then DumpBuffers writes the buffers in slices and closes the sets.
 * CacheStep saves the cache subsystems independently, one slice per tick. Registration must be
 * over before StartDumpThread, and SetPlayer must precede the Restore of a player's sets.
 */
#include "bedrock/core/CBackUpSystem.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/clock/CClock.h"
#include "platform/files/CPathResolver.h"
#include "platform/files/Profile.h"
#include "platform/threads/CThread.h"

namespace
{
constexpr const char* c_ClientIni = "../DataFiles/Client.ini";
constexpr const char* c_Section = "Backup System";
constexpr uint32_t c_RetryWaitMs = 10;
// The longest time the dump thread waits before it looks at the exit flag again.
constexpr uint32_t c_DumpWaitMs = 10000;
constexpr uint32_t c_BackupNowPollMs = 1000;
// The state in a set's header. It is writing while data is being added, so an interrupted set can
// be told from a finished one.
constexpr uint32_t c_StateWriting = 1;
constexpr uint32_t c_StateComplete = 0;
// Set 0 being written and set 1 the newest finished one need two sets at least.
constexpr uint32_t c_MinNumberOfSets = 2;

// A setting may be negative; -1 cast directly would become 4294967295 and serve as a capacity.
uint32_t NonNegative(int32_t value)
{
    return value < 0 ? 0u : static_cast<uint32_t>(value);
}

// A file that is not there counts as removed or renamed, because the first rotations run before
// the older sets exist.
bool IsMissing(int error)
{
    return error == ENOENT;
}

// Removed, or not there; errno tells why not.
bool RemoveFile(const std::string& path)
{
    const bool done = std::remove(path.c_str()) == 0 || IsMissing(errno);
    if (done)
        NoteFileRemoved(path);
    return done;
}

// Returns true as well when `from` does not exist, but notes the change only for a rename that
// took place.
bool RenameFile(const std::string& from, const std::string& to)
{
    const bool renamed = std::rename(from.c_str(), to.c_str()) == 0;
    const bool done = renamed || IsMissing(errno);
    if (renamed)
    {
        NoteFileRemoved(from);
        NoteFileCreated(to);
    }
    return done;
}

uint64_t HashBytes(const std::vector<uint8_t>& bytes)
{
    // FNV-1a: only compares a slice with the same slice of the last set.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x100000001B3ull;
    return hash;
}
}  // namespace

// Begins the records of a new set 0. Deferring starts switched on only if the slices of set 1 are
// known, since the cache step compares with them. m_LastSet is left alone, because starting over
// does not change set 1.
void CBackUpSystem::TCacheSetMarks::StartSet()
{
    m_CurrentSet.clear();
    m_Untracked = false;
    m_Deferring = m_LastKnown;
    m_DeferredBytes = 0;
}

// m_LastKnown is cleared before StartSet, which copies it into m_Deferring. The next set is then
// written in full instead of being compared.
void CBackUpSystem::TCacheSetMarks::Forget()
{
    m_LastKnown = false;
    m_LastSet.clear();
    StartSet();
}

CBackupStream::~CBackupStream()
{
    (void)Close();
}

// Closes the current file first, so a stream holds at most one. Modes that begin with 'r', "r+b"
// included, need an existing file and therefore note no creation.
bool CBackupStream::Open(const std::string& path, const char* mode)
{
    (void)Close();
    m_File = std::fopen(path.c_str(), mode);
    if (m_File && mode[0] != 'r')
        NoteFileCreated(path);
    return m_File != nullptr;
}

// m_File is cleared even if fclose fails, because the handle must not be used after that call.
// Closing a stream without a file succeeds, so the call can be repeated.
bool CBackupStream::Close()
{
    if (!m_File)
        return true;
    const bool closed = std::fclose(m_File) == 0;
    m_File = nullptr;
    return closed;
}

size_t CBackupStream::Read(void* out, size_t size)
{
    return m_File && size ? std::fread(out, 1, size, m_File) : 0;
}

// A block shorter than requested means the end or an error, and ferror tells which. A file of 5000
// bytes comes as 4096 and 904; one of exactly 4096 needs a second read that returns 0.
bool CBackupStream::ReadToEnd(std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!m_File)
        return false;
    uint8_t block[4096];
    for (;;)
    {
        const size_t got = std::fread(block, 1, sizeof(block), m_File);
        bytes.insert(bytes.end(), block, block + got);
        if (got < sizeof(block))
            return std::ferror(m_File) == 0;
    }
}

// While capturing, bytes are collected in memory and the file is left as it is, so the cache step
// can examine a slice before deciding to write it. A file must be open in both modes. Writing 0
// bytes succeeds.
bool CBackupStream::Write(const void* data, size_t size)
{
    if (m_File && m_Capturing)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_Captured.insert(m_Captured.end(), bytes, bytes + size);
        return true;
    }
    return m_File && (size == 0 || std::fwrite(data, 1, size, m_File) == size);
}

void CBackupStream::BeginCapture()
{
    m_Captured.clear();
    m_Capturing = true;
}

// The reference is to the stream's own buffer, whose content lasts until the next BeginCapture
// clears it. Writes after this call reach the file again.
const std::vector<uint8_t>& CBackupStream::EndCapture()
{
    m_Capturing = false;
    return m_Captured;
}

bool CBackupStream::Seek(uint64_t position)
{
    return m_File && std::fseek(m_File, static_cast<long>(position), SEEK_SET) == 0;
}

bool CBackupStream::SeekToEnd()
{
    return m_File && std::fseek(m_File, 0, SEEK_END) == 0;
}

// Returns 0 at the start of a file, without a file and when ftell fails, so a 0 alone does not
// tell these apart.
uint64_t CBackupStream::Tell() const
{
    const long at = m_File ? std::ftell(m_File) : -1;
    return at < 0 ? 0 : static_cast<uint64_t>(at);
}

bool CBackupStream::Flush()
{
    return m_File && std::fflush(m_File) == 0;
}

bool CBackupStream::Failed() const
{
    return m_File && std::ferror(m_File) != 0;
}

// Accepts a relative directory with no step upwards. An empty string, a leading slash of either
// kind, a drive prefix such as "C:" and a part equal to ".." are refused. Whole parts are
// compared, so "a/../b" is refused while "a..b" passes. After a trailing separator `start` equals
// the size, which gives one empty last part and ends the loop.
bool IsSafeSaveDir(const std::string& dir)
{
    if (dir.empty() || dir[0] == '/' || dir[0] == '\\' || (dir.size() > 1 && dir[1] == ':'))
        return false;
    size_t start = 0;
    while (start <= dir.size())
    {
        const size_t end = dir.find_first_of("/\\", start);
        const std::string part = dir.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

// The process role picks the pair of counts to read; other roles get no timed or immediate
// subsystem and one cache place. The 1 added to a cache count means that a setting of 0, or a
// negative one turned into 0, still leaves room for one cache. A NumberOfSets of 1 or -3 ends up
// as 2.
TBackupSettings ReadBackupSettings(const CCoreGlobals& core)
{
    TBackupSettings settings;
    const int32_t sets = core.GetConfigInt(c_Section, "NumberOfSets", 4, c_ClientIni);
    if (sets < static_cast<int32_t>(c_MinNumberOfSets))
        GLog(lmCore, lsSevere, "NumberOfSets %d of %s is below %u; %u sets are kept\n", sets, c_ClientIni,
             c_MinNumberOfSets, c_MinNumberOfSets);
    settings.m_NumberOfSets = std::max(c_MinNumberOfSets, NonNegative(sets));
    switch (core.GetProcessRole())
    {
    case prClient:
        settings.m_MaxBackedupSubSysCount = NonNegative(core.GetConfigInt(c_Section, "ClientSubSysCount", 0, c_ClientIni));
        settings.m_MaxCacheSubSysCount =
            NonNegative(core.GetConfigInt(c_Section, "ClientCacheSubSysCount", 0, c_ClientIni)) + 1;
        break;
    case prOfflineClient:
        settings.m_MaxBackedupSubSysCount = NonNegative(core.GetConfigInt(c_Section, "OfflineSubSysCount", 0, c_ClientIni));
        settings.m_MaxCacheSubSysCount =
            NonNegative(core.GetConfigInt(c_Section, "OfflineCacheSubSysCount", 0, c_ClientIni)) + 1;
        break;
    default:
        settings.m_MaxBackedupSubSysCount = 0;
        settings.m_MaxCacheSubSysCount = 1;
        break;
    }
    const std::string dir = GetPrivateProfileStdString(c_Section, "SaveDir", ".", c_ClientIni);
    if (IsSafeSaveDir(dir))
        settings.m_SaveDir = dir;
    else
        GLog(lmCore, lsSevere, "SaveDir %s of %s leaves the data folder; \".\" is used\n", dir, c_ClientIni);
    settings.m_DumpAffinity =
        static_cast<uint32_t>(GetPrivateProfileInt("Affinity", CBackUpSystem::c_DumpThreadName, 255, c_ClientIni));
    return settings;
}

// Set count and directory are checked again, because settings can arrive here without having come
// from ReadBackupSettings. The record arrays get their final size now. Registration fills them
// from index 0 and never reallocates them, so the steps and the dump thread can hold references
// into them. A tick callback is registered only for an array with at least one place.
CBackUpSystem::CBackUpSystem(CLowLevelTimer* timer, const TBackupSettings& settings, CClock* clock)
    : m_Timer(timer),
      m_Clock(clock ? *clock : GetPlatformClock()),
      m_NumberOfSets(std::max(c_MinNumberOfSets, settings.m_NumberOfSets)),
      m_MaxBackedupSubSysCount(settings.m_MaxBackedupSubSysCount),
      m_MaxCacheSubSysCount(settings.m_MaxCacheSubSysCount),
      m_SaveDir(IsSafeSaveDir(settings.m_SaveDir) ? settings.m_SaveDir : "."),
      m_DumpEvent(false, false, clock),
      m_DumpAffinity(settings.m_DumpAffinity)
{
    m_BackupSubSys.reset(new (std::nothrow) TBackupSubSystem[m_MaxBackedupSubSysCount]);
    m_CachedSubSys.reset(new (std::nothrow) TBackupSubSystem[m_MaxCacheSubSysCount]);
    m_CacheMarks.reset(new (std::nothrow) TCacheSetMarks[m_MaxCacheSubSysCount]);
    QV_ASSERT_TEXT(m_BackupSubSys && m_CachedSubSys, "m_BackupSubSys!=NULL", lmCore);
    if (m_Timer && m_MaxBackedupSubSysCount != 0)
    {
        m_Timer->RegisterTickCallback(&CBackUpSystem::BackupStepCallback, this);
        m_BackupStepRegistered = true;
    }
    if (m_Timer && m_MaxCacheSubSysCount != 0)
    {
        m_Timer->RegisterTickCallback(&CBackUpSystem::CacheStepCallback, this);
        m_CacheStepRegistered = true;
    }
}

CBackUpSystem::CBackUpSystem(const CCoreGlobals& core)
    : CBackUpSystem(core.GetTimer(), ReadBackupSettings(core), nullptr)
{
}

CBackUpSystem::~CBackUpSystem()
{
    // The flag is set before the event is closed, so a dump thread woken by the closing sees it
    // and leaves its loop. The thread is joined before the buffers and files go, because
    // DumpBuffers uses them.
    m_ExitFlag.store(true);
    m_DumpEvent.Close();
    if (m_DumpThread)
    {
        (void)m_DumpThread->Join();
        m_DumpThread.reset();
    }
    if (m_Timer && m_BackupStepRegistered)
        (void)m_Timer->UnregisterTickCallback(&CBackUpSystem::BackupStepCallback, this);
    if (m_Timer && m_CacheStepRegistered)
        (void)m_Timer->UnregisterTickCallback(&CBackUpSystem::CacheStepCallback, this);
    for (uint32_t i = m_BackupSubSysCount; i-- > 0;)
    {
        m_BackupSubSys[i].Buffer.reset();
        (void)m_BackupSubSys[i].File.Close();
    }
    for (uint32_t i = m_CacheSubSysCount; i-- > 0;)
    {
        m_CachedSubSys[i].Buffer.reset();
        (void)m_CachedSubSys[i].File.Close();
    }
}

bool CBackUpSystem::HasRoom(uint32_t count, uint32_t max, const char* what, const char* name) const
{
    // The flag stays set until StartDumpThread clears it, so this assertion stops a late
    // registration. The steps and the dump thread walk the arrays without a lock and rely on the
    // counts no longer changing.
    QV_ASSERT_TEXT(m_ExitFlag.load(), "m_ExitFlag", lmCore);
    if (count < max)
        return true;
    // The capacity is a setting; a full array refuses the subsystem instead of stopping.
    LogRecoverable(lmCore, "No room for %s back-up subsystem %s (%u of %u registered); it is not backed up\n", what,
                   name ? name : "", count, max);
    return false;
}

namespace
{
// The field is zeroed first and its last byte is never copied to, so the name is always
// terminated. A null name becomes empty and a long one is cut. GetSetPath builds the file name
// from this, so names in the same folder must still differ after the cut.
void SetName(TBackupSubSystem& record, const char* name)
{
    std::memset(record.Name, 0, sizeof(record.Name));
    if (name)
        std::strncpy(record.Name, name, TBackupSubSystem::c_NameSize - 1);
}
}  // namespace

// The unnamed first argument is ignored. There is no buffer, because BackupStep lets Dump write
// straight into the set file.
bool CBackUpSystem::RegisterImmediate(uintptr_t, uint8_t order, const char* name, TBackupSubSystem::TReadFunction read,
                                      TBackupSubSystem::TDumpFunction dump)
{
    if (!HasRoom(m_BackupSubSysCount, m_MaxBackedupSubSysCount, "immediate", name))
        return false;
    TBackupSubSystem& record = m_BackupSubSys[m_BackupSubSysCount];
    SetName(record, name);
    record.Kind = bkImmediate;
    record.Order = order;
    record.PerUser = true;
    record.Read = std::move(read);
    record.Dump = std::move(dump);
    m_MaxOrder = std::max(m_MaxOrder, order);
    GLog(lmCore, lsDebug9, "Registered %s for backup as immediate subsystem %d\n", record.Name, m_BackupSubSysCount);
    ++m_BackupSubSysCount;
    return true;
}

// Unlike the timed buffer this one has no room for a header, since the cache step writes what Dump
// passes to the stream and not the buffer itself. m_MaxOrder is not touched: Restore reads the
// caches before its ordered rounds, in the order they were registered.
bool CBackUpSystem::RegisterCache(uintptr_t context, const char* name, uint32_t chunkSize, uint32_t chunkCount,
                                  TBackupSubSystem::TReadFunction read, TBackupSubSystem::TDumpFunction dump,
                                  bool perUser)
{
    if (!HasRoom(m_CacheSubSysCount, m_MaxCacheSubSysCount, "cache", name))
        return false;
    TBackupSubSystem& record = m_CachedSubSys[m_CacheSubSysCount];
    SetName(record, name);
    record.Kind = bkCache;
    record.Context = context;
    record.ChunkSize = chunkSize;
    record.BufMaxChunkCount = chunkCount;
    record.Buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(chunkSize) * chunkCount]());
    QV_ASSERT_TEXT(record.Buffer, "m_CachedSubSys[m_CacheSubSysCount].Buffer!=NULL", lmCore);
    record.Read = std::move(read);
    record.Dump = std::move(dump);
    record.PerUser = perUser;
    GLog(lmCore, lsDebug9, "Registered %s for cache backup as system %d\n", record.Name, m_CacheSubSysCount);
    ++m_CacheSubSysCount;
    return true;
}

bool CBackUpSystem::RegisterTimed(uintptr_t context, uint8_t order, const char* name, uint32_t chunkSize,
                                  uint32_t chunkCount, TBackupSubSystem::TFillFunction fill,
                                  TBackupSubSystem::TReadFunction read,
                                  TBackupSubSystem::TGetChunkCountFunction getChunkCount)
{
    if (!HasRoom(m_BackupSubSysCount, m_MaxBackedupSubSysCount, "timed", name))
        return false;
    TBackupSubSystem& record = m_BackupSubSys[m_BackupSubSysCount];
    SetName(record, name);
    record.Kind = bkTimed;
    record.Context = context;
    record.Order = order;
    record.ChunkSize = chunkSize;
    record.BufMaxChunkCount = chunkCount;
    // The extra c_HeaderSize bytes in front make an offset in the buffer equal to the offset in
    // the set file. DumpBuffers depends on this when it uses one number for both.
    record.Buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(chunkSize) * chunkCount + c_HeaderSize]());
    QV_ASSERT_TEXT(record.Buffer, "m_BackupSubSys[m_BackupSubSysCount].Buffer!=NULL", lmCore);
    record.Fill = std::move(fill);
    record.Read = std::move(read);
    record.GetChunkCount = std::move(getChunkCount);
    record.PerUser = true;
    // Restore runs its rounds up to this value, so an order above it would never be read.
    m_MaxOrder = std::max(m_MaxOrder, order);
    GLog(lmCore, lsDebug9, "Registered %s for backup\n", record.Name);
    ++m_BackupSubSysCount;
    return true;
}

void CBackUpSystem::StartDumpThread()
{
    // A cleared flag means the system is already running, so a second call does nothing.
    if (!m_ExitFlag.load())
        return;
    // This must come before the thread starts, or its loop would see the flag still set and end at
    // once.
    m_ExitFlag.store(false);
    bool anyTimed = false;
    for (uint32_t i = 0; i < m_BackupSubSysCount; ++i)
        anyTimed = anyTimed || m_BackupSubSys[i].Kind == bkTimed;
    // With no timed subsystem there are no buffers to write, and BackupStep closes the sets itself
    // through DumpBuffers.
    if (!anyTimed)
        return;
    m_DumpThread.reset(new (std::nothrow) CThread(c_DumpThreadName));
    if (!m_DumpThread || !m_DumpThread->Start([this] { return DumpThreadBody(); }, m_DumpAffinity))
    {
        // The back-up step then writes the buffers itself.
        GLog(lmCore, lsSevere, "BACKUP SYSTEM: the %s thread could not be created\n", c_DumpThreadName);
        m_DumpThread.reset();
    }
}

// Only the set number differs between the files of one subsystem, which is what lets RotateSets
// work by renaming. With the directory ".", set 1 of a per-user record R is "../DataFiles/./R_1_"
// followed by the player's ID and ".dat"; a record that is not per user lies in the Global folder
// under NullElementID.
std::string CBackUpSystem::GetSetPath(const TBackupSubSystem& record, uint32_t set) const
{
    const TUniqueID id = record.PerUser ? m_PlayerID : NullElementID;
    return ResolvePath(StrPrintf("../DataFiles/%s%s/%s_%d_%I64X.dat", m_SaveDir, record.PerUser ? "" : "/Global",
                                 record.Name, static_cast<int32_t>(set), id.Get64()));
}

// With a player set, the per-user records are in scope; without one, the global records are.
// ReadCache can therefore run once for each scope without disturbing the other.
bool CBackUpSystem::InScope(const TBackupSubSystem& record) const
{
    return record.PerUser == (m_PlayerID != NullElementID);
}

// Rewrites mark and state in place and leaves the timestamp and the data behind them untouched.
// The file position is then 8, so a caller that wants to append has to seek to the end. The flush
// passes the state on to the system before more data follows.
bool CBackUpSystem::WriteHeader(CBackupStream& file, uint32_t state)
{
    uint8_t bytes[8];
    CByteWriter writer(bytes, sizeof(bytes));
    const bool built = writer.WriteU32(c_FormatMark) && writer.WriteU32(state);
    return built && file.Seek(0) && file.Write(bytes, sizeof(bytes)) && file.Flush();
}

// The timestamp lies right behind the 4-byte mark and the 4-byte state, hence offset 8.
bool CBackUpSystem::WriteTimestamp(CBackupStream& file, int32_t timestamp)
{
    uint8_t bytes[4];
    CByteWriter writer(bytes, sizeof(bytes));
    return writer.WriteI32(timestamp) && file.Seek(8) && file.Write(bytes, sizeof(bytes)) && file.Flush();
}

// Reads the fields without judging them; callers pass the result to IsValid. A file of 5 bytes
// fails, while one of exactly 8 yields its mark and state with -1 as the timestamp.
bool CBackUpSystem::ReadHeader(CBackupStream& file, THeader& header)
{
    uint8_t bytes[c_HeaderSize];
    if (!file.Seek(0))
        return false;
    const size_t got = file.Read(bytes, sizeof(bytes));
    if (got < 8)
        return false;
    // A set of only the mark and the state is valid; its timestamp is "none".
    CByteReader reader(bytes, got);
    header.m_Timestamp = -1;
    return reader.ReadU32(header.m_Mark) && reader.ReadU32(header.m_State) &&
           (got < c_HeaderSize || reader.ReadI32(header.m_Timestamp));
}

// Creates set 0 anew with the state writing. Mode "w+b" empties an existing file, so a set 0 worth
// keeping has to be rotated away first. On failure the stream is left closed, which BackupStep and
// CacheStep take as the sign to try again on a later run.
bool CBackUpSystem::OpenSet0(TBackupSubSystem& record)
{
    (void)record.File.Close();
    const std::string path = GetSetPath(record, 0);
    std::error_code ignored;
    // The error is ignored because a missing folder also makes the open below fail, and that
    // failure is logged.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    NoteFileCreated(std::filesystem::path(path).parent_path().string());
    if (!record.File.Open(path, "w+b"))
    {
        GLog(lmCore, lsSevere, "BACKUP SYSTEM: Unable to open file first time:%s (errno %d). Backup cancelled!\n", path,
             errno);
        m_Clock.Sleep(c_RetryWaitMs);
        if (!record.File.Open(path, "w+b"))
        {
            GLog(lmCore, lsSevere, "BACKUP SYSTEM: Unable to open file:%s (errno %d). Backup cancelled!\n", path, errno);
            return false;
        }
    }
    if (!WriteHeader(record.File, c_StateWriting) || !WriteTimestamp(record.File, m_Timestamp.load()))
    {
        GLog(lmCore, lsSevere, "BACKUP SYSTEM: Unable to write the header of %s (errno %d). Backup cancelled!\n", path,
             errno);
        (void)record.File.Close();
        return false;
    }
    return true;
}

// Tries twice, c_RetryWaitMs apart, so that a file held for a moment by another program does not
// stop the rotation. The file being absent counts as success.
bool CBackUpSystem::RemoveSet(const std::string& path)
{
    if (RemoveFile(path))
        return true;
    GLog(lmCore, lsSevere, "BACKUP SYSTEM: Unable to remove file first time:%s (errno %d). Backup cancelled!\n", path,
         errno);
    m_Clock.Sleep(c_RetryWaitMs);
    if (RemoveFile(path))
        return true;
    GLog(lmCore, lsSevere, "BACKUP SYSTEM: Unable to remove file:%s (errno %d). Backup cancelled!\n", path, errno);
    return false;
}

bool CBackUpSystem::RenameSet(const std::string& from, const std::string& to)
{
    if (RenameFile(from, to))
        return true;
    GLog(lmCore, lsSevere, "BACKUP SYSTEM: Unable to rename file first time:%s to %s (errno %d). Backup cancelled!\n",
         from, to, errno);
    m_Clock.Sleep(c_RetryWaitMs);
    if (RenameFile(from, to))
        return true;
    GLog(lmCore, lsSevere, "BACKUP SYSTEM: Unable to rename file:%s to %s (errno %d). Backup cancelled!\n", from, to,
         errno);
    return false;
}

// Shifts the sets up by one and opens an empty set 0. With 4 sets, 3 is removed, then 2 becomes 3,
// 1 becomes 2 and 0 becomes 1. Going from the highest number down keeps each target name free. The
// file is closed first because an open one cannot be renamed on every platform. After a failed
// step no new set 0 is opened, so the file that could not be moved is not truncated here.
bool CBackUpSystem::RotateSets(TBackupSubSystem& record)
{
    (void)record.File.Close();
    record.ChunkCount = 0;
    if (!RemoveSet(GetSetPath(record, m_NumberOfSets - 1)))
        return false;
    for (uint32_t n = m_NumberOfSets - 1; n >= 1; --n)
        if (!RenameSet(GetSetPath(record, n - 1), GetSetPath(record, n)))
            return false;
    return OpenSet0(record);
}

void CBackUpSystem::BackupStepCallback(void* system, uint32_t)
{
    static_cast<CBackUpSystem*>(system)->BackupStep();
}

void CBackUpSystem::CacheStepCallback(void* system, uint32_t)
{
    static_cast<CBackUpSystem*>(system)->CacheStep();
}

uint32_t CBackUpSystem::GetTickPeriod() const
{
    return m_Timer ? m_Timer->GetTickPeriod() : 0;
}

// Refused while a back-up is waiting or running, so there is never more than one. The period
// divided by 10 gives the number of write passes: 250 gives 25, and anything below 10 gives 0,
// which DumpBuffers treats as one pass that writes everything.
bool CBackUpSystem::RequestBackup(uint32_t period)
{
    std::lock_guard<std::mutex> guard(m_RequestLock);
    if (m_BackupInProgress.load() || m_BackupRequested.load())
        return false;
    m_DumpSteps.store(period / 10);
    m_BackupRequested.store(true);
    return true;
}

// Takes a waiting request and collects the data on the calling thread. Buffers are enlarged first,
// then each subsystem gets an open set 0 and is filled or dumped, and finally the writing is
// handed on. m_BackupInProgress stays set until DumpBuffers has finished.
void CBackUpSystem::BackupStep()
{
    {
        // The lock makes the test and the change of both flags one step as seen by RequestBackup,
        // so no second request slips in between them.
        std::lock_guard<std::mutex> guard(m_RequestLock);
        if (!m_BackupRequested.load() || m_BackupInProgress.load() || m_ExitFlag.load())
            return;
        m_BackupInProgress.store(true);
        m_BackupRequested.store(false);
    }
    const uint32_t started = m_Clock.GetTickCount();
    for (uint32_t i = m_BackupSubSysCount; i-- > 0;)
    {
        TBackupSubSystem& record = m_BackupSubSys[i];
        if (record.Kind != bkTimed || !record.GetChunkCount)
            continue;
        // The subsystem is asked for its current size before anything is filled. The old content
        // can be dropped because Fill writes the buffer anew, and no dump is reading it, since the
        // last back-up has ended.
        const uint32_t needed = record.GetChunkCount();
        if (needed <= record.BufMaxChunkCount)
            continue;
        GLog(lmCore, lsSevere, "buffer too small size (%d chunks) new buffer allocated size (%d chunks) \n",
             record.BufMaxChunkCount, needed);
        uint8_t* bigger = new (std::nothrow) uint8_t[static_cast<size_t>(needed) * record.ChunkSize + c_HeaderSize]();
        QV_ASSERT_TEXT(bigger, "m_BackupSubSys[i].Buffer!=NULL", lmCore);
        record.Buffer.reset(bigger);
        record.BufMaxChunkCount = needed;
    }
    // One timestamp is shared by the sets of this back-up. Restore and SetPlayer compare it to
    // tell files that belong together.
    m_Timestamp.store(m_Timer ? static_cast<int32_t>(m_Timer->GetCurrentTimeTick()) : 0);
    for (uint32_t i = 0; i < m_BackupSubSysCount; ++i)
    {
        TBackupSubSystem& record = m_BackupSubSys[i];
        // A subsystem left without a set 0 (a failed open or write) gets a fresh one now.
        if (!record.File.IsOpen() && !OpenSet0(record))
            continue;
        const uint32_t began = m_Clock.GetTickCount();
        if (record.Kind == bkTimed)
        {
            if (!record.Fill)
            {
                GLog(lmCore, lsSevere, "Fill Buffer Function was not registered for subsyste %s\n", record.Name);
                continue;
            }
            GLogRecord(lmCore5, lsDebug5, blrStartedTimedSubsystemBackup, i);
            GLog(lmCore, lsDebug6, "Filling backup buffer for %s\n", record.Name);
            const uint32_t filled = record.Fill(record);
            if (filled > record.BufMaxChunkCount)
                LogRecoverable(lmCore, "%s filled %u chunks into a buffer of %u; the rest is not written\n",
                               record.Name, filled, record.BufMaxChunkCount);
            // Fill may report more chunks than the buffer holds. DumpBuffers multiplies this count
            // by the chunk size, so without the limit it would read past the end.
            record.ChunkCount = std::min(filled, record.BufMaxChunkCount);
            GLogRecord(lmCore5, lsDebug5, blrFinishedTimedSubsystemBackup, i);
            GLog(lmCore, lsSevere, "back up timed for %s is %u", record.Name,
                 TickElapsed(began, m_Clock.GetTickCount()));
        }
        else
        {
            if (!record.Dump)
            {
                GLog(lmCore, lsSevere, "Dump Function was not registered for subsyste %s\n", record.Name);
                continue;
            }
            GLogRecord(lmCore5, lsDebug5, blrStartingImmediateSubsystemBackup, i);
            bool complete = true;
            uint32_t count = 0;
            // Both header writes leave the position inside the header, so the seek to the end is
            // needed before Dump adds its data.
            if (WriteHeader(record.File, c_StateWriting) && WriteTimestamp(record.File, m_Timestamp.load()) &&
                record.File.SeekToEnd())
                (void)record.Dump(record, complete, count);
            else
                GLog(lmCore, lsSevere, "BACKUP SYSTEM: unable to write to %s dump file.", record.Name);
            GLogRecord(lmCore5, lsDebug5, blrFinishedImmediateSubsystemBackup, i);
            GLog(lmCore, lsSevere, "back up Immediate for %s is %u", record.Name,
                 TickElapsed(began, m_Clock.GetTickCount()));
        }
    }
    GLog(lmCore, lsSevere, "back up time is %u", TickElapsed(started, m_Clock.GetTickCount()));
    // Waking the thread comes last: from here on it uses the buffers, files and timestamp prepared
    // above.
    if (m_DumpThread)
        m_DumpEvent.Set();
    else
        DumpBuffers();  // no timed subsystem (or no thread): the sets close here
}

// Divides with rounding up, so that `steps` slices always cover the data: 10 bytes in 3 steps give
// 4, and 3 times 4 reaches 10. Slices are never below c_MinSliceSize, so small data is done before
// the last pass. Zero steps return the full size.
uint32_t CBackUpSystem::GetSliceSize(uint32_t dataBytes, uint32_t steps)
{
    if (steps == 0)
        return dataBytes;
    const uint32_t share = dataBytes / steps + (dataBytes % steps != 0 ? 1 : 0);
    return std::max(share, c_MinSliceSize);
}

// A timeout only leads back to the test of the exit flag; DumpBuffers runs when BackupStep has set
// the event. A failed wait ends the thread, as waiting again could spin.
uint32_t CBackUpSystem::DumpThreadBody()
{
    while (!m_ExitFlag.load())
    {
        const TWaitResult woken = m_DumpEvent.Wait(c_DumpWaitMs);
        if (woken == wrFailed)
            break;
        if (woken == wrTimeout || m_ExitFlag.load())
            continue;
        DumpBuffers();
    }
    return 0;
}

// Writes the timed buffers to their set 0 files in slices, one slice per subsystem in each pass,
// which spreads the disk load over many ticks. Only after the last pass are the sets closed. It
// runs on the dump thread, or inside BackupStep if there is none.
void CBackUpSystem::DumpBuffers()
{
    const int32_t timestamp = m_Timestamp.load();
    struct TProgress
    {
        uint32_t m_Total = 0;
        uint32_t m_Written = c_HeaderSize;
        uint32_t m_Slice = 0;
    };
    std::vector<TProgress> progress(m_BackupSubSysCount);
    const uint32_t steps = m_DumpSteps.load();
    for (uint32_t i = 0; i < m_BackupSubSysCount; ++i)
    {
        TBackupSubSystem& record = m_BackupSubSys[i];
        if (record.Kind != bkTimed || !record.File.IsOpen())
            continue;
        QV_ASSERT_TEXT(record.Buffer, "m_BackupSubSys[i].Buffer!=NULL", lmCore);
        QV_ASSERT_TEXT(record.BufMaxChunkCount != 0, "m_BackupSubSys[i].BufMaxChunkCount!=0", lmCore);
        QV_ASSERT_TEXT(record.ChunkSize != 0, "m_BackupSubSys[i].ChunkSize!=0", lmCore);
        // m_Total and m_Written both count from the start of the file, header included. With 3
        // chunks of 100 bytes, writing runs from c_HeaderSize to c_HeaderSize + 300. A record with
        // no chunks starts out finished.
        progress[i].m_Total = record.ChunkCount * record.ChunkSize + c_HeaderSize;
        progress[i].m_Slice = GetSliceSize(progress[i].m_Total - c_HeaderSize, steps);
        if (!WriteTimestamp(record.File, timestamp) || !record.File.Seek(c_HeaderSize))
            m_DumpFailed = true;
    }
    if (m_DumpFailed)
    {
        GLog(lmCore, lsSevere, "BACKUP FAILED\n");
        m_BackupInProgress.store(false);
        return;
    }
    const uint32_t passes = steps == 0 ? 1 : steps;
    uint32_t ran = 0;
    for (; ran < passes && !m_DumpFailed && !m_ExitFlag.load(); ++ran)
    {
        for (uint32_t i = 0; i < m_BackupSubSysCount && !m_DumpFailed; ++i)
        {
            TBackupSubSystem& record = m_BackupSubSys[i];
            TProgress& at = progress[i];
            if (record.Kind != bkTimed || !record.File.IsOpen() || at.m_Written >= at.m_Total)
                continue;
            // The last slice is shortened to what is left, so m_Written lands exactly on m_Total.
            const uint32_t end = std::min(at.m_Total, at.m_Written + at.m_Slice);
            GLog(lmCore, lsDebug6, "Dumping %d Bytes for subsystem %s to Disk\n", end - at.m_Written, record.Name);
            if (!record.File.Write(record.Buffer.get() + at.m_Written, end - at.m_Written))
            {
                GLog(lmCore, lsSevere, "BACKUP SYSTEM: unable to write to %s dump file.", record.Name);
                (void)record.File.Close();
                m_DumpFailed = true;
                break;
            }
            at.m_Written = end;
            if (at.m_Written == at.m_Total)
                GLog(lmCore, lsDebug6, "Finished backup for system %s\n", record.Name);
        }
        // Pausing for one tick period after each pass makes the number of passes set the length of
        // the dump.
        m_Clock.Sleep(GetTickPeriod());
    }
    // If writing failed or the system is shutting down, the sets keep the state writing and are
    // not rotated, so the older sets stay where they are.
    if (ran == passes && !m_DumpFailed && !m_ExitFlag.load())
    {
        CloseFinishedSets();
        m_LastCompleteTimestamp.store(timestamp);
        GLog(lmCore, lsDebug6, "Backup finished closing the set\n");
    }
    // Cleared last: BackupNow waits on it and may assume the dump is over, and a new request is
    // accepted from this moment.
    m_BackupInProgress.store(false);
}

// Marks each open set complete and moves it to number 1. The state is written after the data, and
// the file is closed before the rename. Immediate subsystems are finished here as well, so their
// sets change number along with the timed ones.
void CBackUpSystem::CloseFinishedSets()
{
    for (uint32_t i = 0; i < m_BackupSubSysCount; ++i)
    {
        TBackupSubSystem& record = m_BackupSubSys[i];
        if (!record.File.IsOpen())
            continue;  // skipped by this back-up; its set 0 stays incomplete
        if (!WriteHeader(record.File, c_StateComplete))
        {
            GLog(lmCore, lsSevere, "BACKUP SYSTEM: unable to write to %s dump file.", record.Name);
            (void)record.File.Close();
            continue;
        }
        (void)record.File.Close();
        (void)RotateSets(record);
    }
}

// Gives each cache subsystem one Dump call per tick and treats its output as the next slice of set
// 0. While the slices match those of set 1, nothing is written. If set 1 consisted of A, B, C and
// this round brings A, B, X, the first two ticks only count bytes; the third copies A and B from
// set 1 and appends X. If the whole round matches, set 1 already holds the result and no rotation
// takes place.
void CBackUpSystem::CacheStep()
{
    for (uint32_t i = 0; i < m_CacheSubSysCount && !m_ExitFlag.load(); ++i)
    {
        TBackupSubSystem& record = m_CachedSubSys[i];
        TCacheSetMarks& marks = m_CacheMarks[i];
        if (!record.Dump)
            continue;
        if (!record.File.IsOpen() && !OpenSet0(record))
        {
            // Without a set 0 the comparison starts afresh, so the next set is written in full.
            marks.Forget();
            continue;
        }
        GLogRecord(lmCore5, lsDebug5, blrStartingCachedSubsystemBackup, i);
        bool complete = false;
        uint32_t count = 0;
        // Capturing keeps the slice out of the file until it has been compared.
        record.File.BeginCapture();
        bool dumped = record.Dump(record, complete, count);
        const std::vector<uint8_t>& slice = record.File.EndCapture();
        const TSliceMark mark{slice.size(), HashBytes(slice), count};
        // The index of this slice within its set; it is compared with the slice at the same index
        // of set 1.
        const size_t at = marks.m_CurrentSet.size();
        // A match needs equal size, hash and chunk count. A set that ends here must also end at
        // the same slice: if set 1 had 3 slices and this one completes after 2, the contents
        // differ and the set has to be written.
        if (dumped && marks.m_Deferring && at < marks.m_LastSet.size() && marks.m_LastSet[at] == mark &&
            (!complete || at + 1 == marks.m_LastSet.size()))
        {
            // Still what set 1 holds: nothing to write, and a set that ends so is set 1 again.
            record.ChunkCount += count;
            marks.m_CurrentSet.push_back(mark);
            marks.m_DeferredBytes += slice.size();
            if (complete)
            {
                record.ChunkCount = 0;
                marks.StartSet();
            }
            GLogRecord(lmCore5, lsDebug5, blrFinishedCachedSubsystemBackup, i);
            continue;
        }
        // This is the first slice that differs, so the matching ones skipped so far have to be in
        // the file before it.
        if (dumped && marks.m_Deferring && marks.m_DeferredBytes != 0)
            dumped = CopyFromSet1(record, marks.m_DeferredBytes);
        marks.m_Deferring = false;
        // A set without records still carries the state it was opened with, and is at its end.
        const bool nothingYet = record.ChunkCount == 0 && slice.empty();
        // The state goes back to writing before the slice is appended, and to complete only after
        // it, so a stop in between leaves a set marked as unfinished.
        dumped = dumped && (nothingYet || (WriteHeader(record.File, c_StateWriting) && record.File.SeekToEnd() &&
                                           record.File.Write(slice.data(), slice.size())));
        if (!dumped)
        {
            (void)record.File.Close();
            (void)OpenSet0(record);
            // The set starts over empty, so a completion reported with the failed slice must not
            // close it below.
            complete = false;
            record.ChunkCount = 0;
            marks.StartSet();
        }
        else
        {
            record.ChunkCount += count;
            // A set that never completes must not grow the marks without end.
            if (marks.m_CurrentSet.size() < c_MaxTrackedSlices)
                marks.m_CurrentSet.push_back(mark);
            else
                marks.m_Untracked = true;
            // Marking the set complete after each slice makes what has been saved so far readable,
            // even if the program stops before the set is finished.
            if (record.ChunkCount != 0)
                (void)WriteHeader(record.File, c_StateComplete);
        }
        // Closing a set without records would push a readable set out for one that is never read
        // (an empty pass completes on every tick).
        if (complete && record.ChunkCount != 0)
        {
            (void)WriteTimestamp(record.File, m_Timestamp.load());
            (void)record.File.Close();
            // What was just written is now set 1, so its marks become the basis for the next
            // comparison. If the rotation failed or slices went unrecorded, the marks do not
            // describe set 1 and are dropped. m_LastKnown is set before StartSet, which copies it.
            if (RotateSets(record) && !marks.m_Untracked)
            {
                marks.m_LastSet.swap(marks.m_CurrentSet);
                marks.m_LastKnown = true;
                marks.StartSet();
            }
            else
                marks.Forget();
        }
        else if (complete)
            marks.StartSet();
        GLogRecord(lmCore5, lsDebug5, blrFinishedCachedSubsystemBackup, i);
    }
}

// Appends the first `bytes` bytes of set 1's data, header not counted, to set 0. They are the
// slices the cache step skipped, in the same order. A short read counts as a failure, because set
// 1 must hold at least that much.
bool CBackUpSystem::CopyFromSet1(TBackupSubSystem& record, uint64_t bytes)
{
    CBackupStream set1;
    if (!set1.Open(GetSetPath(record, 1), "rb") || !set1.Seek(c_HeaderSize) || !record.File.SeekToEnd())
    {
        GLog(lmCore, lsSevere, "BACKUP SYSTEM: Unable to copy %s set 1 into set 0 (errno %d)\n", record.Name, errno);
        return false;
    }
    uint8_t block[16384];
    while (bytes > 0)
    {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(bytes, sizeof(block)));
        if (set1.Read(block, want) != want || !record.File.Write(block, want))
        {
            GLog(lmCore, lsSevere, "BACKUP SYSTEM: Unable to copy %s set 1 into set 0 (errno %d)\n", record.Name,
                 errno);
            return false;
        }
        bytes -= want;
    }
    return true;
}

// Goes from set 0 upwards and takes the first valid set as the newest, removing the invalid ones
// on the way. The chosen set is renamed to set 0 and left open behind its header. If set 0 is
// unfinished and set 1 is good, 0 is removed and 1 takes its place. Returns false if no set is
// usable or a file operation fails.
bool CBackUpSystem::FindValidCacheSet(TBackupSubSystem& record)
{
    for (uint32_t set = 0; set < m_NumberOfSets; ++set)
    {
        const std::string path = GetSetPath(record, set);
        CBackupStream probe;
        if (!probe.Open(path, "rb"))
            continue;
        THeader header;
        const bool valid = ReadHeader(probe, header) && IsValid(header);
        (void)probe.Close();
        if (!valid)
        {
            GLog(lmCore, lsMinor, "BACKUP SYSTEM: %s is incomplete or no back-up set; removed\n", path);
            if (!RemoveSet(path))
                return false;
            continue;
        }
        // The lower numbers were missing or have just been removed, so the name of set 0 is free.
        if (set != 0 && !RenameSet(path, GetSetPath(record, 0)))
            return false;
        const std::string set0 = GetSetPath(record, 0);
        if (!record.File.Open(set0, "r+b") || !record.File.Seek(c_HeaderSize))
        {
            GLog(lmCore, lsSevere, "BACKUP SYSTEM: Unable to open file:%s (errno %d). Backup cancelled!\n", set0, errno);
            (void)record.File.Close();
            return false;
        }
        return true;
    }
    return false;
}

// Read starts right behind the header, so it sees the data as Dump or the buffer supplied it.
void CBackUpSystem::ReadSubsystem(TBackupSubSystem& record)
{
    const bool read = record.Read && record.File.Seek(c_HeaderSize) && record.Read(record);
    if (read)
        GLog(lmCore, lsDebug6, "Read backup succesfully of %s\n", record.Name);
    else
        GLog(lmCore, lsSevere, "Failed reading backup of %s\n", record.Name);
}

// Works in three rounds: find the newest valid set of each cache in scope, read it, then rotate it
// to set 1 so that a new set 0 can be written without losing it. Caches without a Dump function
// are read but not rotated, since nothing writes new sets for them.
void CBackUpSystem::ReadCache()
{
    for (uint32_t i = 0; i < m_CacheSubSysCount; ++i)
    {
        TBackupSubSystem& record = m_CachedSubSys[i];
        if (!InScope(record))
            continue;
        (void)record.File.Close();
        (void)FindValidCacheSet(record);
    }
    // Only the scope just searched: another scope's open file is a set being written.
    for (uint32_t i = 0; i < m_CacheSubSysCount; ++i)
    {
        TBackupSubSystem& record = m_CachedSubSys[i];
        THeader header;
        if (!InScope(record) || !record.File.IsOpen())
            continue;
        if (ReadHeader(record.File, header) && IsValid(header))
            ReadSubsystem(record);
        (void)record.File.Close();
    }
    for (uint32_t i = 0; i < m_CacheSubSysCount; ++i)
        if (InScope(m_CachedSubSys[i]) && m_CachedSubSys[i].Dump)
        {
            // What was read becomes set 1, unknown to the cache step.
            m_CacheMarks[i].Forget();
            (void)RotateSets(m_CachedSubSys[i]);
        }
}

// Reads the caches first, then looks for the newest set in which every timed and immediate
// subsystem has a valid file. On success `tick` receives that set's timestamp. If no such set
// exists it becomes 0, the files are rotated and the result is false. With no timed or immediate
// subsystem registered, `tick` keeps its value.
bool CBackUpSystem::Restore(int32_t* tick)
{
    QV_ASSERT(tick, lmCore);
    // Holds the caller's tick while the caches are read and is replaced by the set's timestamp at
    // the end.
    m_RestoredTimestamp = *tick;
    ReadCache();
    if (m_BackupSubSysCount == 0)
        return true;
    bool found = false;
    uint32_t foundSet = 0;
    int32_t restored = 0;
    // Ends at the first set that qualifies and leaves its files open for the reading below.
    // Without a player the search is skipped, since these records are saved per player.
    for (uint32_t set = 0; set < m_NumberOfSets && m_PlayerID != NullElementID && !found; ++set)
    {
        bool all = true;
        for (uint32_t i = 0; i < m_BackupSubSysCount; ++i)
        {
            TBackupSubSystem& record = m_BackupSubSys[i];
            THeader header;
            const bool valid = record.File.Open(GetSetPath(record, set), "r+b") && ReadHeader(record.File, header) &&
                               IsValid(header);
            // The first subsystem's timestamp stands for the set; the others are compared with it
            // before they are read.
            if (valid && i == 0)
                restored = header.m_Timestamp;
            all = all && valid;
        }
        found = all;
        foundSet = set;
        if (!found)
            for (uint32_t i = 0; i < m_BackupSubSysCount; ++i)
                (void)m_BackupSubSys[i].File.Close();
    }
    if (!found)
    {
        *tick = 0;
        for (uint32_t i = 0; i < m_BackupSubSysCount; ++i)
            (void)RotateSets(m_BackupSubSys[i]);
        return false;
    }
    *tick = restored;
    // The timer is set back before the Read functions run, so they already see the restored time.
    if (m_Timer)
        m_Timer->SetCurrentTimeTick(static_cast<uint32_t>(restored));
    bool result = true;
    // Lower orders are read first, and equal orders in the order of registration. The counter is
    // wider than the 8-bit order, because an 8-bit one could never pass a maximum of 255 and the
    // loop would not end.
    for (uint32_t order = 0; order <= m_MaxOrder; ++order)
        for (uint32_t i = 0; i < m_BackupSubSysCount; ++i)
        {
            TBackupSubSystem& record = m_BackupSubSys[i];
            if (record.Order != order)
                continue;
            THeader header;
            // A file from another back-up is not read and makes the result false, but the
            // remaining subsystems are still restored.
            if (ReadHeader(record.File, header) && header.m_Timestamp == restored)
            {
                const bool read = record.Read && record.File.Seek(c_HeaderSize) && record.Read(record);
                GLog(lmCore, read ? lsDebug6 : lsSevere,
                     read ? "Read backup succesfully of %s\n" : "Failed reading backup of %s\n", record.Name);
                result = result && read;
            }
            else
            {
                GLog(lmCore, lsSevere, "Failed reading backup of %s (wrong timestamp)\n", record.Name);
                result = false;
            }
            (void)record.File.Close();
            // A restored set 0 is kept as set 1: a fresh set 0 would truncate the only copy.
            (void)(foundSet == 0 ? RotateSets(record) : OpenSet0(record));
        }
    m_RestoredTimestamp = restored;
    return result;
}

// Sets the ID from which the per-user paths are built, then removes each set number whose files do
// not all exist, pass IsValid and carry one timestamp. If one of three subsystems lacks its set 2,
// set 2 is removed for all three, so Restore cannot mix back-ups.
void CBackUpSystem::SetPlayer(TUniqueID player)
{
    m_PlayerID = player;
    for (uint32_t set = 0; set < m_NumberOfSets && m_BackupSubSysCount != 0; ++set)
    {
        bool consistent = true;
        int32_t first = 0;
        for (uint32_t i = 0; i < m_BackupSubSysCount && consistent; ++i)
        {
            // The probe is closed at the end of each round, before RemoveSet touches the files.
            CBackupStream probe;
            THeader header;
            consistent = probe.Open(GetSetPath(m_BackupSubSys[i], set), "rb") && ReadHeader(probe, header) &&
                         IsValid(header) && (i == 0 || header.m_Timestamp == first);
            if (i == 0)
                first = header.m_Timestamp;
        }
        if (!consistent)
            for (uint32_t i = 0; i < m_BackupSubSysCount; ++i)
                (void)RemoveSet(GetSetPath(m_BackupSubSys[i], set));
    }
}

// Runs a back-up at once on the calling thread and returns when it is over. With `reopen`, set 0
// of each timed and immediate subsystem is started anew first, which discards what it held. If a
// timed subsystem still has no open file, nothing is started.
void CBackUpSystem::BackupNow(bool reopen)
{
    if (reopen)
        for (uint32_t i = 0; i < m_BackupSubSysCount; ++i)
            (void)OpenSet0(m_BackupSubSys[i]);
    for (uint32_t i = 0; i < m_BackupSubSysCount; ++i)
        if (m_BackupSubSys[i].Kind == bkTimed && !m_BackupSubSys[i].File.IsOpen())
            return;
    (void)RequestBackup(0);
    // Called directly instead of waiting for a tick. A period of 0 was requested, so the buffers
    // go out in a single pass; if another request was already waiting, that one runs with its own
    // period.
    BackupStep();
    // The dump may be running on its own thread, so the end is polled, and the return can come up
    // to c_BackupNowPollMs late.
    while (m_BackupInProgress.load())
        m_Clock.Sleep(c_BackupNowPollMs);
}
