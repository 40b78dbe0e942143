#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"
#include "platform/threads/CEvent.h"

class CClock;
class CCoreGlobals;
class CLowLevelTimer;
class CThread;

// The open file of one back-up set as the subsystems' callbacks see it. Owns its handle;
// closing drops the handle even when the close reports an error. Used by one thread at a
// time (the back-up system's steps hand it on).
class BEDROCK_API CBackupStream
{
public:
    CBackupStream() = default;
    ~CBackupStream();
    CBackupStream(const CBackupStream&) = delete;
    CBackupStream& operator=(const CBackupStream&) = delete;

    // fopen modes ("w+b", "r+b", "rb"). False (errno kept) when the file does not open.
    [[nodiscard]] bool Open(const std::string& path, const char* mode);
    // False when the close reported an error; closed either way.
    bool Close();
    bool IsOpen() const { return m_File != nullptr; }

    // Bytes actually read (short at the end of the file or on an error, see Failed).
    size_t Read(void* out, size_t size);
    // Everything from the position to the end. False on a read error.
    [[nodiscard]] bool ReadToEnd(std::vector<uint8_t>& bytes);
    // All bytes or false.
    [[nodiscard]] bool Write(const void* data, size_t size);
    [[nodiscard]] bool Seek(uint64_t position);
    [[nodiscard]] bool SeekToEnd();
    uint64_t Tell() const;
    [[nodiscard]] bool Flush();
    // A read or write error happened on this handle.
    bool Failed() const;
    // While capturing, Write collects the bytes in memory instead (an open file is still
    // required): the cache step looks at what a dump wrote before it reaches the disk.
    void BeginCapture();
    // The bytes written since BeginCapture; valid until the next capture.
    const std::vector<uint8_t>& EndCapture();

private:
    FILE* m_File = nullptr;
    bool m_Capturing = false;
    std::vector<uint8_t> m_Captured;
};

enum TBackupKind : uint8_t
{
    bkCache = 0,
    bkImmediate = 1,
    bkTimed = 2,
};

// One registered back-up subsystem. The callbacks get the record and read or write through
// its File; a timed subsystem's Fill writes its chunks into Buffer from byte 12 on, so buffer
// offsets equal file offsets. Owned by the back-up system.
struct TBackupSubSystem
{
    using TGetChunkCountFunction = std::function<uint32_t()>;
    // Writes records; sets complete when the set is finished and count to the records written.
    using TDumpFunction = std::function<bool(TBackupSubSystem& record, bool& complete, uint32_t& count)>;
    // Chunks written into Buffer.
    using TFillFunction = std::function<uint32_t(TBackupSubSystem& record)>;
    // Called with File at byte 12 of a valid set.
    using TReadFunction = std::function<bool(TBackupSubSystem& record)>;

    static constexpr uint32_t c_NameSize = 20;

    char Name[c_NameSize] = {};
    std::unique_ptr<uint8_t[]> Buffer;
    uint32_t ChunkSize = 0;
    uint32_t ChunkCount = 0;  // timed: chunks of the last fill; cache: records in this set
    uint32_t BufMaxChunkCount = 0;
    TBackupKind Kind = bkCache;
    uintptr_t Context = 0;
    uint8_t Order = 0;
    CBackupStream File;
    bool PerUser = false;
    TGetChunkCountFunction GetChunkCount;
    TDumpFunction Dump;
    TFillFunction Fill;
    TReadFunction Read;
};

// What the back-up system takes from the settings ("Backup System" of Client.ini and the
// process role).
struct TBackupSettings
{
    uint32_t m_NumberOfSets = 4;
    uint32_t m_MaxBackedupSubSysCount = 0;
    uint32_t m_MaxCacheSubSysCount = 1;
    std::string m_SaveDir = ".";
    uint64_t m_DumpAffinity = 255;
};

// The settings of `core`'s role; a SaveDir that would leave the data folder is refused
// (logged) and "." kept.
BEDROCK_API TBackupSettings ReadBackupSettings(const CCoreGlobals& core);
// True when `dir` stays inside the data folder: relative, no ".." component.
BEDROCK_API bool IsSafeSaveDir(const std::string& dir);

// Binary log records of module lmCore5, one value each: the subsystem's index.
enum TBackupLogRecord : uint32_t
{
    blrStartingCachedSubsystemBackup = 0,     // "starting cached subsystem %d backup function\n"
    blrFinishedCachedSubsystemBackup = 1,     // "finished cached subsyetem %d backup function\n"
    blrStartingImmediateSubsystemBackup = 2,  // "started immediate subsystem %d backup function\n"
    blrFinishedImmediateSubsystemBackup = 3,  // "finished immedaye subsystem %d backup function\n"
    blrStartedTimedSubsystemBackup = 4,       // "started timed subsystem %d backup function\n"
    blrFinishedTimedSubsystemBackup = 5,      // "finished timed subsystem %d backup function\n"
};

// Keeps client state in numbered sets of files (core object member 22): cache subsystems
// append on every tick, immediate ones write when a back-up is taken, timed ones fill a buffer
// that the "BackupSystemDump" thread writes out in slices. Registration and restore run on the
// host thread, the two steps as tick callbacks (distributor thread, tick lock); the dump thread
// touches the timed buffers and the sets' files only while a back-up is in progress, which
// m_BackupInProgress marks. m_RequestLock orders a request against the step that takes it.
class BEDROCK_API CBackUpSystem
{
public:
    static constexpr uint32_t c_FormatMark = 0x01000000u;
    static constexpr uint32_t c_HeaderSize = 12;
    static constexpr uint32_t c_MinSliceSize = 4096;
    static constexpr size_t c_MaxTrackedSlices = 4096;
    static constexpr const char* c_DumpThreadName = "BackupSystemDump";

    // `timer` (not owned, may be null in tests) gets the two steps; `clock` (not owned) null
    // takes the process clock.
    CBackUpSystem(CLowLevelTimer* timer, const TBackupSettings& settings, CClock* clock = nullptr);
    // Reads the settings of `core`'s role and takes its timer.
    explicit CBackUpSystem(const CCoreGlobals& core);
    virtual ~CBackUpSystem();
    CBackUpSystem(const CBackUpSystem&) = delete;
    CBackUpSystem& operator=(const CBackUpSystem&) = delete;

    // Registration before StartDumpThread. False (a "Recoverable error." line) when the
    // kind's array is full.
    virtual bool RegisterImmediate(uintptr_t context, uint8_t order, const char* name,
                                   TBackupSubSystem::TReadFunction read, TBackupSubSystem::TDumpFunction dump);  // 0
    virtual bool RegisterCache(uintptr_t context, const char* name, uint32_t chunkSize, uint32_t chunkCount,
                               TBackupSubSystem::TReadFunction read, TBackupSubSystem::TDumpFunction dump,
                               bool perUser);  // 1
    virtual bool RegisterTimed(uintptr_t context, uint8_t order, const char* name, uint32_t chunkSize,
                               uint32_t chunkCount, TBackupSubSystem::TFillFunction fill,
                               TBackupSubSystem::TReadFunction read,
                               TBackupSubSystem::TGetChunkCountFunction getChunkCount);  // 2
    virtual void StartDumpThread();                                                      // 3
    virtual void SetPlayer(TUniqueID player);                                            // 4
    virtual bool RequestBackup(uint32_t period);                                         // 5
    virtual bool Restore(int32_t* tick);                                                 // 6
    virtual void ReadCache();                                                            // 7
    virtual void BackupNow(bool reopen);                                                 // 8

    // The tick callbacks and what they run.
    static void BackupStepCallback(void* system, uint32_t tick);
    static void CacheStepCallback(void* system, uint32_t tick);
    void BackupStep();
    void CacheStep();

    // Bytes per dump pass for `dataBytes` after the header spread over `steps` passes.
    static uint32_t GetSliceSize(uint32_t dataBytes, uint32_t steps);
    // "../DataFiles/<SaveDir>[/Global]/<Name>_<set>_<id>.dat", resolved.
    std::string GetSetPath(const TBackupSubSystem& record, uint32_t set) const;

    uint32_t GetNumberOfSets() const { return m_NumberOfSets; }
    uint32_t GetBackupSubSysCount() const { return m_BackupSubSysCount; }
    uint32_t GetMaxBackedupSubSysCount() const { return m_MaxBackedupSubSysCount; }
    uint32_t GetCacheSubSysCount() const { return m_CacheSubSysCount; }
    uint32_t GetMaxCacheSubSysCount() const { return m_MaxCacheSubSysCount; }
    TBackupSubSystem& GetBackupSubSys(uint32_t index) { return m_BackupSubSys[index]; }
    TBackupSubSystem& GetCacheSubSys(uint32_t index) { return m_CachedSubSys[index]; }
    uint8_t GetMaxOrder() const { return m_MaxOrder; }
    bool IsBackupInProgress() const { return m_BackupInProgress.load(); }
    bool IsBackupRequested() const { return m_BackupRequested.load(); }
    uint32_t GetDumpSteps() const { return m_DumpSteps.load(); }
    int32_t GetTimestamp() const { return m_Timestamp.load(); }
    int32_t GetLastCompleteTimestamp() const { return m_LastCompleteTimestamp.load(); }
    int32_t GetRestoredTimestamp() const { return m_RestoredTimestamp; }
    TUniqueID GetPlayerID() const { return m_PlayerID; }
    const std::string& GetSaveDir() const { return m_SaveDir; }
    bool HasDumpThread() const { return m_DumpThread != nullptr; }

private:
    struct THeader
    {
        uint32_t m_Mark = 0;
        uint32_t m_State = 0;
        int32_t m_Timestamp = 0;
    };
    // One Dump call's share of a cache set: its bytes (size and hash) and records.
    struct TSliceMark
    {
        uint64_t m_Size = 0;
        uint64_t m_Hash = 0;
        uint32_t m_Count = 0;
        bool operator==(const TSliceMark&) const = default;
    };
    // What the cache step knows of one cache subsystem's sets. While the set being written
    // matches the last complete one (set 1) slice for slice, none of it is written: a set
    // that ends the same is dropped, one that turns out different first gets the matching
    // part copied from set 1.
    struct TCacheSetMarks
    {
        bool m_LastKnown = false;
        std::vector<TSliceMark> m_LastSet;
        std::vector<TSliceMark> m_CurrentSet;
        bool m_Deferring = false;
        uint64_t m_DeferredBytes = 0;
        // A set of more slices than c_MaxTrackedSlices is not compared with the next one.
        bool m_Untracked = false;

        void StartSet();
        void Forget();
    };

    bool HasRoom(uint32_t count, uint32_t max, const char* what, const char* name) const;
    bool InScope(const TBackupSubSystem& record) const;
    bool OpenSet0(TBackupSubSystem& record);
    bool RotateSets(TBackupSubSystem& record);
    bool RemoveSet(const std::string& path);
    bool RenameSet(const std::string& from, const std::string& to);
    static bool WriteHeader(CBackupStream& file, uint32_t state);
    static bool WriteTimestamp(CBackupStream& file, int32_t timestamp);
    // At least the mark and the state (the timestamp is -1 without its 4 bytes); valid needs
    // the mark and state 0.
    static bool ReadHeader(CBackupStream& file, THeader& header);
    static bool IsValid(const THeader& header) { return header.m_Mark == c_FormatMark && header.m_State == 0; }
    bool FindValidCacheSet(TBackupSubSystem& record);
    // Appends the first `bytes` data bytes of set 1 to set 0.
    bool CopyFromSet1(TBackupSubSystem& record, uint64_t bytes);
    void ReadSubsystem(TBackupSubSystem& record);
    uint32_t DumpThreadBody();
    // One wake-up of the dump thread (or the inline finish when there is none).
    void DumpBuffers();
    void CloseFinishedSets();
    uint32_t GetTickPeriod() const;

    CLowLevelTimer* m_Timer;  // not owned
    CClock& m_Clock;          // not owned
    uint8_t m_MaxOrder = 0;
    uint32_t m_NumberOfSets;
    uint32_t m_BackupSubSysCount = 0;
    uint32_t m_MaxBackedupSubSysCount;
    std::unique_ptr<TBackupSubSystem[]> m_BackupSubSys;
    uint32_t m_CacheSubSysCount = 0;
    uint32_t m_MaxCacheSubSysCount;
    std::unique_ptr<TBackupSubSystem[]> m_CachedSubSys;
    std::unique_ptr<TCacheSetMarks[]> m_CacheMarks;  // beside m_CachedSubSys; cache step only
    std::atomic<bool> m_BackupInProgress{false};
    std::atomic<bool> m_BackupRequested{false};
    TUniqueID m_PlayerID = NullElementID;
    std::string m_SaveDir;
    std::atomic<uint32_t> m_DumpSteps{0};
    std::atomic<int32_t> m_Timestamp{-1};
    std::atomic<int32_t> m_LastCompleteTimestamp{-1};
    int32_t m_RestoredTimestamp = -1;
    std::unique_ptr<CThread> m_DumpThread;
    std::atomic<bool> m_ExitFlag{true};
    CEvent m_DumpEvent;
    uint64_t m_DumpAffinity;
    std::mutex m_RequestLock;
    bool m_DumpFailed = false;  // remembered for the dump thread's life
    bool m_BackupStepRegistered = false;
    bool m_CacheStepRegistered = false;
};
