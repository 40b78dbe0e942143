/*
 * Keeps the process's AI machines on disk through the back-up system, and registers the caches of
 * two spatial-hash levels there as well. Setup makes the missing pools and publishes the database
 * as the machine source; RegisterBackup hands over plain callbacks that find their object through
 * CoreGlobals at call time. A dump turns filed machines into transfer messages and those into
 * fixed-size records; a load runs the same path backwards and lets the registry make the machines.
 * Dumps go in slices, with m_BackupMachineIndex carrying the position between calls under the
 * registry's lock.
 */
#include "bedrock/ai/CAIKnowledgeDB.h"
#include <algorithm>
#include <new>
#include <string>
#include <vector>
#include "bedrock/ai/CAIMachinesList.h"
#include "bedrock/core/CBackUpSystem.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/map/CRevPosHTAI.h"
#include "bedrock/map/CRevPosHTCached.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/files/Profile.h"
#include "wirebus/CMsg.h"

// A record is 24 + 77 = 101 bytes, so a 4096-byte block holds 40 whole records (4040 bytes) and
// the last 56 bytes stay unused.
static_assert(CAIKnowledgeDB::c_LoadBlockSize / CAIKnowledgeDB::c_MachineRecordSize == 40);

namespace
{
constexpr const char* c_ClientIni = "../DataFiles/Client.ini";
constexpr const char* c_BackupSection = "Backup System";

// Joins prefix and key into one setting name: "Client" and "MachinesPerTick" read
// ClientMachinesPerTick. A missing setting gives 0, and a negative one becomes 0 because the cast
// would turn -1 into 4294967295.
uint32_t PerTick(const char* prefix, const char* key)
{
    const int32_t value = GetPrivateProfileInt(c_BackupSection, (std::string(prefix) + key).c_str(), 0, c_ClientIni);
    return value < 0 ? 0u : static_cast<uint32_t>(value);
}

// Null without a core object, or when the zoomed level is not of the cached kind; the callbacks
// then report failure.
CRevPosHTCached* ZoomedLevel()
{
    return CoreGlobals ? dynamic_cast<CRevPosHTCached*>(CoreGlobals->m_RevPosHTZoomed) : nullptr;
}

CRevPosHTCached* AILevel()
{
    return CoreGlobals ? CoreGlobals->m_RevPosHTAI : nullptr;
}

CAIKnowledgeDB* KnowledgeDB()
{
    return CoreGlobals ? CoreGlobals->m_AIKnowledgeDB : nullptr;
}

// The callbacks reach whatever the core object holds when the back-up system calls them.
bool LoadAStarCache(TBackupSubSystem& record)
{
    CRevPosHTCached* level = ZoomedLevel();
    return level && level->LoadSquares(record);
}

bool DumpAStarCache(TBackupSubSystem& record, bool& complete, uint32_t& count)
{
    CRevPosHTCached* level = ZoomedLevel();
    return level && level->DumpSquares(record, complete, count);
}

bool LoadZoomedMapCache(TBackupSubSystem& record)
{
    CRevPosHTCached* level = AILevel();
    return level && level->LoadSquares(record);
}

bool DumpZoomedMapCache(TBackupSubSystem& record, bool& complete, uint32_t& count)
{
    CRevPosHTCached* level = AILevel();
    return level && level->DumpSquares(record, complete, count);
}

bool LoadAIMachines(TBackupSubSystem& record)
{
    CAIKnowledgeDB* database = KnowledgeDB();
    return database && database->LoadMachines(record);
}

bool DumpAIMachines(TBackupSubSystem& record, bool& complete, uint32_t& count)
{
    CAIKnowledgeDB* database = KnowledgeDB();
    return database && database->DumpMachines(record, complete, count);
}

// A fresh message is zeroed: body bytes 16-19 are 0 and its variant is empty.
CMsg* NewTransferMsg()
{
    // The caller owns the message and must hand it to CMsg_delete.
    CMsg* msg = CMsg_new(CAIKnowledgeDB::c_TransferMsgTotalSize, CAIMachinesRegistry::c_TransferMsgId, 1);
    if (!msg)
        GLog(lmCore, lsSevere, "No Transfer AI Machine message: the machines cannot be backed up\n");
    return msg;
}

// The message from its type word on, as the record keeps it.
bool WriteRecord(CByteWriter& writer, const CMsg& msg)
{
    // 2 + 2 + 4 + 8 + 8 bytes make the 24-byte header, and the 77 body bytes follow. LoadRecord
    // reads the fields back in this order, so both must change together.
    return writer.WriteU16(msg.GetTypeWord()) && writer.WriteU16(msg.GetDataLen()) && writer.WriteU32(msg.GetSeq()) &&
           writer.WriteU64(msg.GetSourceServer()) && writer.WriteU64(msg.GetElementID()) &&
           writer.WriteBytes(msg.GetBody(), CAIMachinesRegistry::c_TransferMsgBody);
}
}  // namespace

CAIKnowledgeDB::CAIKnowledgeDB() = default;

CAIKnowledgeDB::~CAIKnowledgeDB()
{
    // The registry's end then deletes the machines without touching these cleared entries.
    for (int32_t classNumber = c_PoolCount; classNumber-- > 0;)
    {
        if (!GetPool(classNumber))
            continue;
        // Storing null makes SetPool delete the pool that was there.
        SetPool(classNumber, nullptr);
        GLog(lmCore, lsMinor, "deleted MachineDB[%d]\n", classNumber);
    }
    GLog(lmCore, lsMinor, "DID NOT Delete AI Mapping surface!!!\n");
}

// RegisterClass may later put another pool in place of one made here; SetPool then deletes this
// one.
void CAIKnowledgeDB::Init()
{
    for (int32_t classNumber = 0; classNumber < static_cast<int32_t>(c_PoolCount); ++classNumber)
        if (!GetPool(classNumber))
            SetPool(classNumber, new CAIMachinesList(classNumber));
}

bool CAIKnowledgeDB::Setup()
{
    // The pools come first, since becoming the machine source lets other code ask for machines.
    Init();
    SetAIMachineSource(this);
    m_SetUp = true;
    return true;
}

void CAIKnowledgeDB::RegisterBackup()
{
    CBackUpSystem* backup = CoreGlobals ? CoreGlobals->m_BackUpSystem : nullptr;
    if (!backup)
        return;
    const int32_t role = CoreGlobals->m_ProcessRole;
    if (role != prClient && role != prOfflineClient)
        return;
    const char* prefix = role == prClient ? "Client" : "Offline";
    const uint32_t zoomedSquares = PerTick(prefix, "ZoomedSquarePerTick");
    const uint32_t cachedSquares = PerTick(prefix, "CachedSquarePerTick");
    const uint32_t machines = PerTick(prefix, "MachinesPerTick");

    CMsg* mapInfo = CMsg_new(c_TransferMapInfoTotalSize, c_TransferMapInfoMsgId, 1);
    if (!mapInfo)
    {
        GLog(lmCore, lsSevere, "No Transfer Map Info message: the zoomed map caches are not backed up\n");
        return;
    }
    // The message is made only to learn its body length; the record header comes on top.
    const uint32_t squareChunk = mapInfo->GetDataLen() + c_RecordHeaderSize;
    CMsg_delete(mapInfo);
    (void)backup->RegisterCache(1, "AStarCache", squareChunk, cachedSquares, &LoadAStarCache, &DumpAStarCache, true);
    (void)backup->RegisterCache(1, "ZoomedMapCache", squareChunk, zoomedSquares, &LoadZoomedMapCache,
                                &DumpZoomedMapCache, true);

    // The two square caches stay registered if this message cannot be made; only the machines go
    // without a back-up.
    CMsg* transfer = NewTransferMsg();
    if (!transfer)
        return;
    // 77 + 24 gives 101, the c_MachineRecordSize that DumpMachines and LoadMachines assert for
    // ChunkSize.
    const uint32_t machineChunk = transfer->GetDataLen() + c_RecordHeaderSize;
    CMsg_delete(transfer);
    (void)backup->RegisterCache(1, "AIMachines", machineChunk, machines, &LoadAIMachines, &DumpAIMachines, true);
}

void CAIKnowledgeDB::TransferControl(const TUniqueID*) {}

// Writes one slice per call and goes on from m_BackupMachineIndex next time. With 250 machines and
// a BufMaxChunkCount of 100 the calls write 100, 100 and 50 records; the third reaches the end,
// sets complete and puts the index back to 0. The lock is held across the file write, so other
// threads that need the registry wait until the slice is out.
bool CAIKnowledgeDB::DumpMachines(TBackupSubSystem& record, bool& complete, uint32_t& count)
{
    CCriticalSectionLock lock(GetLock());
    QV_ASSERT_TEXT(record.File.IsOpen(), "Data->File!=NULL", lmCore);
    QV_ASSERT_TEXT(record.Buffer && record.ChunkSize == c_MachineRecordSize, "Data->ChunkSize==sizeof(Record)", lmCore);
    complete = false;
    count = 0;
    // Read afresh for each slice: new machines are filed at the end, so they join a dump under way
    // without moving those already written.
    const uint32_t size = GetAIMachineDBSize();
    // The database was emptied since the last slice.
    if (m_BackupMachineIndex > size)
        m_BackupMachineIndex = 0;
    const uint32_t start = m_BackupMachineIndex;
    GLog(lmCore, lsDebug6, "Dumping Machines to Disk from %d to %d\n", start, start + record.BufMaxChunkCount);
    CMsg* msg = NewTransferMsg();
    if (!msg)
        return false;
    // The index is at most size by now, so size - start cannot wrap below 0.
    const uint32_t end = start + std::min(record.BufMaxChunkCount, size - start);
    CByteWriter writer(record.Buffer.get(), static_cast<size_t>(record.ChunkSize) * record.BufMaxChunkCount);
    for (uint32_t i = start; i < end; ++i)
    {
        QV_ASSERT_TEXT((i - start) < record.BufMaxChunkCount, "(i-m_BackupMachineIndex)<Data->BufMaxChunkCount",
                       lmCoreAI);
        // GetFiledMachine finds a machine here because i is below the size read under the same
        // lock.
        const bool built = GetFiledMachine(i)->BuildInstanceMessage(*msg);
        QV_ASSERT_TEXT(built, "Machine->BuildInstanceMessage(Msg)", lmCoreAI);
        QV_ASSERT_TEXT(WriteRecord(writer, *msg), "AIMachines record fits the buffer", lmCoreAI);
    }
    m_BackupMachineIndex = end;
    CMsg_delete(msg);
    const uint32_t written = end - start;
    // With an empty database nothing is written, yet start equals size, so the call still succeeds
    // and reports complete.
    if (written != 0)
    {
        if (!record.File.Write(record.Buffer.get(), static_cast<size_t>(written) * record.ChunkSize))
        {
            GLog(lmCore, lsSevere, "ERROR - Backup FAILED (Squares)\n");
            return false;
        }
        count = written;
    }
    if (m_BackupMachineIndex == size)
    {
        m_BackupMachineIndex = 0;
        complete = true;
    }
    return true;
}

// Unpacks one record into the reused message and has the registry make the machine. Of the record
// only the body goes into the message; number counts the records of this load from 0 and serves
// the log line.
bool CAIKnowledgeDB::LoadRecord(CMsg& msg, const uint8_t* bytes, uint32_t size, uint32_t number)
{
    CByteReader reader(bytes, size);
    uint16_t typeWord = 0;
    uint16_t dataLen = 0;
    uint32_t seq = 0;
    uint64_t source = 0;
    uint64_t target = 0;
    // seq, source and target are read only to move the reader on to the body at byte 24.
    if (!reader.ReadU16(typeWord) || !reader.ReadU16(dataLen) || !reader.ReadU32(seq) || !reader.ReadU64(source) ||
        !reader.ReadU64(target))
        return false;
    if ((typeWord & CMsg::c_TypeMask) != c_TransferMsgId || dataLen != c_TransferMsgBody)
    {
        LogRecoverable(lmCore, "AIMachines record %u of type %d with data length %d skipped\n", number,
                       typeWord & CMsg::c_TypeMask, dataLen);
        return false;
    }
    if (!reader.ReadBytes(msg.GetBody(), c_TransferMsgBody))
        return false;
    // The record's own line when it does not fit this database.
    return CreateMachineFromMessage(msg) != nullptr;
}

bool CAIKnowledgeDB::LoadMachines(TBackupSubSystem& record)
{
    // With the AI inactive the file is left unread, and that counts as success.
    if (!CoreGlobals || !CoreGlobals->m_AIActive)
        return true;
    CCriticalSectionLock lock(GetLock());
    QV_ASSERT_TEXT(record.File.IsOpen(), "Data->File!=NULL", lmCore);
    QV_ASSERT_TEXT(record.ChunkSize == c_MachineRecordSize, "Data->ChunkSize==sizeof(Record)", lmCore);
    const uint32_t perRead = c_LoadBlockSize / record.ChunkSize;
    // Reads ask for whole records only, so no record straddles two blocks.
    const size_t blockSize = static_cast<size_t>(perRead) * record.ChunkSize;
    CMsg* msg = NewTransferMsg();
    if (!msg)
        return false;
    std::vector<uint8_t> block(c_LoadBlockSize);
    uint32_t loaded = 0;
    uint32_t skipped = 0;
    bool ok = true;
    // A full block means there may be more; a short one ends the loop. 100 records are 10100 bytes
    // and arrive as 4040, 4040 and 2020, that is 40, 40 and 20 records. If the data ends exactly
    // on a block, the next read gives 0 bytes and the loop ends without a complaint.
    for (;;)
    {
        const size_t got = record.File.Read(block.data(), blockSize);
        const size_t records = got / record.ChunkSize;
        for (size_t i = 0; i < records; ++i)
            (LoadRecord(*msg, block.data() + i * record.ChunkSize, record.ChunkSize, loaded + skipped) ? loaded
                                                                                                       : skipped) += 1;
        if (got == blockSize)
            continue;
        // A short read is either an error or the end of the file, so the error is asked about
        // first. Machines made before it stay in the database.
        if (record.File.Failed())
        {
            GLog(lmCore, lsSevere, "AIMachines: reading the back-up failed after %u machines\n", loaded);
            ok = false;
        }
        else if (got % record.ChunkSize != 0)
        {
            LogRecoverable(lmCore, "AIMachines: a cut record of %u bytes at the end is ignored\n",
                           static_cast<uint32_t>(got % record.ChunkSize));
        }
        break;
    }
    CMsg_delete(msg);
    GLog(lmCore, lsDebug1, "AIMachines: loaded %u machines, skipped %u\n", loaded, skipped);
    return ok;
}
