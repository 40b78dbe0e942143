#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/ai/CAIMachinesRegistry.h"
#include "bedrock/identity/TUniqueID.h"

struct TBackupSubSystem;

// The primary AI knowledge database (member 26, roles 0, 1 and 8): the machine registry of
// the process, which also keeps the machines and the two coarse spatial-hash caches in the
// back-up system. Owned by the engine globals object; the dump and load run on the back-up
// system's paths under the registry's lock.
class BEDROCK_API CAIKnowledgeDB : public CAIMachinesRegistry
{
public:
    // One "AIMachines" record: message bytes 17 to 40 and the machine's body.
    static constexpr uint32_t c_RecordHeaderSize = 24;
    static constexpr uint32_t c_MachineRecordSize = c_RecordHeaderSize + c_TransferMsgBody;
    static constexpr uint32_t c_LoadBlockSize = 4096;
    static constexpr uint32_t c_TransferMsgTotalSize = 118;
    static constexpr uint32_t c_TransferMapInfoTotalSize = 1101;
    static constexpr uint16_t c_TransferMapInfoMsgId = 39;
    static constexpr uint32_t c_PoolCount = 3;

    CAIKnowledgeDB();
    ~CAIKnowledgeDB() override;
    CAIKnowledgeDB(const CAIKnowledgeDB&) = delete;
    CAIKnowledgeDB& operator=(const CAIKnowledgeDB&) = delete;

    // The empty pools of classes 0 to 2 (a class that already has one keeps it).
    void Init();
    // Init, then the machine source of the thinking elements.
    [[nodiscard]] bool Setup();
    bool IsSetUp() const { return m_SetUp; }

    // "AStarCache", "ZoomedMapCache" and "AIMachines" with the core object's back-up system;
    // client and offline-client roles only. Before the dump thread starts.
    virtual void RegisterBackup();                              // 9
    virtual void TransferControl(const TUniqueID* controller);  // 10
    // Appends the next slice of BufMaxChunkCount machines to the record's file.
    [[nodiscard]] virtual bool DumpMachines(TBackupSubSystem& record, bool& complete, uint32_t& count);  // 11
    // Makes the machines of the record's file from its position on. A record that does not
    // fit this database is logged and skipped; a cut record at the end is ignored.
    [[nodiscard]] virtual bool LoadMachines(TBackupSubSystem& record);  // 12

    uint32_t GetBackupMachineIndex() const { return m_BackupMachineIndex; }

private:
    // False (logged) when the record does not describe a machine message.
    bool LoadRecord(CMsg& msg, const uint8_t* bytes, uint32_t size, uint32_t number);

    uint32_t m_BackupMachineIndex = 0;
    bool m_SetUp = false;
};
