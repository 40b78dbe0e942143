/*
 * Checks how the AI machine database registers with the backup system, dumps its machines in
 * slices, reads them back and manages its pools. In the engine fixture, Build and Drop bracket the
 * life of one engine, so a test can start a second one over the same folder. Record and OpenRecord
 * prepare small files by hand, which lets single dump and load calls run without the backup
 * system's own steps. A second fixture runs with CoreGlobals null and covers the pools alone.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "bedrock/ai/CAIKnowledgeDB.h"
#include "bedrock/ai/CAIMachinesList.h"
#include "bedrock/core/CBackUpSystem.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/core/tests/TEngineDataFixture.h"
#include "bedrock/map/CRevPosHTAI.h"
#include "bedrock/map/CRevPosHTCached.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/text/SNPrintf.h"

namespace
{
namespace fs = std::filesystem;

// Lies beyond the pools 0 to 2 that Setup prepares, so the tests that file or load machines
// register it first.
constexpr int32_t c_Class = 5;
constexpr TUniqueID c_Player{0x6000, 0};

class TKnowledgeMachine : public CBaseAIMachine
{
public:
    using CBaseAIMachine::CBaseAIMachine;
};

CBaseAIMachine* MakeMachine(int32_t machineClass, CAIMachinesList* pool)
{
    return new TKnowledgeMachine(machineClass, pool);
}

// The defaults describe a record that loads, and a test spoils one field at a time. Member order
// matters to the brace lists below: {1, 9, 12, 2} sets id, class, importance and action and leaves
// type and length at their defaults.
struct TRecordFields
{
    uint32_t m_Id = 0;
    int32_t m_Class = c_Class;
    int32_t m_Importance = 0;
    int32_t m_Action = 0;
    // The message id sits in the low ten bits, which the round-trip test picks out with 0x3FF; 130
    // | 0x0400 is 0x0482.
    uint16_t m_Type = 130 | 0x0400;
    uint16_t m_DataLen = 77;
};

// One "AIMachines" record as a file holds it.
std::vector<uint8_t> Record(const TRecordFields& fields)
{
    // The bytes start at zero, so the variant and the genome value, which are not written below,
    // read as empty. The size is 101: a 24-byte header and the 77-byte body.
    std::vector<uint8_t> bytes(CAIKnowledgeDB::c_MachineRecordSize);
    CByteWriter writer(bytes.data(), bytes.size());
    // The id starts at body offset 32, which is 56 in the record. Its high word is written as 0,
    // and class, importance and action follow at 64, 68 and 72.
    EXPECT_TRUE(writer.WriteU16(fields.m_Type) && writer.WriteU16(fields.m_DataLen) && writer.Seek(24 + 32) &&
                writer.WriteU32(fields.m_Id) && writer.WriteU32(0) && writer.WriteI32(fields.m_Class) &&
                writer.WriteI32(fields.m_Importance) && writer.WriteI32(fields.m_Action));
    return bytes;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}
}  // namespace

// An engine in the client role over a throw-away data folder; the AI switch off at start-up
// (no AI tick), set by the tests that load.
class CAIKnowledgeDBTest : public TEngineDataFixture
{
protected:
    void TearDown() override
    {
        // Drop may already have run in the test body. It leaves m_Engine null, so the second
        // delete does nothing.
        Drop();
        TEngineDataFixture::TearDown();
    }

    void Build(int32_t role, const std::string& backupSection)
    {
        WriteDataFile("Quelvaris.ini", "[AI]\nActive=0\n[Lang]\nLang=English\n");
        // The section is appended to the fixture's default file, so the cases differ only in their
        // backup keys. Both ini files are written before the engine is created.
        WriteDataFile("Client.ini", DefaultFiles()["Client.ini"] + backupSection);
        m_Core.m_ProcessRole = role;
        m_Engine = CoreGlobalsCreate(&m_Core, nullptr);
        ASSERT_NE(m_Engine, nullptr);
        m_Core.m_EngineGlobals = m_Engine;
    }

    void Drop()
    {
        // The timer stops first, so that no tick meets an engine that is being deleted.
        if (m_Core.GetTimer())
            m_Core.GetTimer()->Stop();
        delete m_Engine;
        m_Engine = nullptr;
    }

    CAIKnowledgeDB& Database() { return *m_Core.GetAIKnowledgeDB(); }
    CBackUpSystem& Backup() { return *m_Core.GetBackUpSystem(); }

    // Gives a pointer into the backup system's own table, or null when no subsystem of that name
    // was registered.
    TBackupSubSystem* Find(const std::string& name)
    {
        for (uint32_t i = 0; i < Backup().GetCacheSubSysCount(); ++i)
            if (name == Backup().GetCacheSubSys(i).Name)
                return &Backup().GetCacheSubSys(i);
        return nullptr;
    }

    // Needed before a load too, since a record whose class is not registered is skipped.
    void RegisterClass()
    {
        ASSERT_TRUE(Database().RegisterClass(c_Class, "Knowledge", 0, &MakeMachine, nullptr, nullptr, nullptr, 0,
                                             nullptr));
    }

    // A record of the machines subsystem over a file of ours.
    void OpenRecord(TBackupSubSystem& record, uint32_t perTick, const std::vector<uint8_t>* content,
                    const char* mode = "w+b")
    {
        const fs::path path = m_Root / "machines.dat";
        // A file with content must be opened in a mode that keeps it, such as "rb", because the
        // default "w+b" would empty it again. Without content the default mode creates the file.
        if (content)
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(content->data()), static_cast<std::streamsize>(content->size()));
        }
        record.ChunkSize = CAIKnowledgeDB::c_MachineRecordSize;
        record.BufMaxChunkCount = perTick;
        // The extra byte keeps the buffer from being empty when perTick is 0.
        record.Buffer.reset(new uint8_t[static_cast<size_t>(perTick) * record.ChunkSize + 1]());
        ASSERT_TRUE(record.File.Open(path.string(), mode));
    }

    // Returns what follows the 12-byte file header, or nothing when the file is missing or shorter
    // than that. The state is assembled from bytes 4 to 7, lowest byte first.
    std::vector<uint8_t> SetData(const std::string& name, uint32_t set, uint32_t* state = nullptr)
    {
        // The name joins subsystem, set number and player id in hexadecimal, for example
        // AIMachines_1_6000.dat.
        std::ifstream in(m_Root / "DataFiles" / (name + "_" + std::to_string(set) + "_" + StrPrintf("%I64X", c_Player.Get64()) + ".dat"),
                         std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() < 12)
            return {};
        if (state)
            *state = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (bytes[7] << 24);
        return std::vector<uint8_t>(bytes.begin() + 12, bytes.end());
    }

    CCoreGlobals m_Core;
    CEngineCoreGlobals* m_Engine = nullptr;
};

TEST_F(CAIKnowledgeDBTest, RegistrationFollowsTheRoleWithItsKeysSizesAndCallbacks)
{
    // Client and offline keys carry different numbers, so reading the wrong role's keys would
    // show: 5, 3, 25 against 6, 4, 40.
    const std::string keys = "[Backup System]\nClientCacheSubSysCount=4\nOfflineCacheSubSysCount=4\n"
                             "ClientCachedSquarePerTick=5\nClientZoomedSquarePerTick=3\nClientMachinesPerTick=25\n"
                             "OfflineCachedSquarePerTick=6\nOfflineZoomedSquarePerTick=4\nOfflineMachinesPerTick=40\n";
    // The third case leaves the per-tick keys out: the subsystems are still registered, with a
    // count of 0. The last role registers none of them.
    const struct
    {
        int32_t m_Role;
        std::string m_Section;
        std::vector<uint32_t> m_PerTick;  // AStarCache, ZoomedMapCache, AIMachines; empty: none
    } cases[] = {
        {prClient, keys, {5, 3, 25}},
        {prOfflineClient, keys, {6, 4, 40}},
        {prClient, "[Backup System]\nClientCacheSubSysCount=4\n", {0, 0, 0}},
        {prNoCommClient, keys, {}},
    };
    const char* names[] = {"AStarCache", "ZoomedMapCache", "AIMachines"};
    // A machine chunk is the 24-byte header and the 77-byte body, 101 bytes together.
    const uint32_t sizes[] = {1084, 1084, 101};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_Role) + " " + c.m_Section);
        Build(c.m_Role, c.m_Section);
        m_Engine->RegisterBackup();
        if (c.m_PerTick.empty())
        {
            // This role's back-up registration does not reach the database; nor does it register.
            Database().RegisterBackup();
            for (const char* name : names)
                EXPECT_EQ(Find(name), nullptr);
            Drop();
            continue;
        }
        // The three subsystems checked here come after two others, hence five in all and the index
        // 2 + i.
        ASSERT_EQ(Backup().GetCacheSubSysCount(), 5u);
        for (uint32_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(names[i]);
            const TBackupSubSystem& record = Backup().GetCacheSubSys(2 + i);
            EXPECT_STREQ(record.Name, names[i]);
            EXPECT_EQ(record.ChunkSize, sizes[i]);
            EXPECT_EQ(record.BufMaxChunkCount, c.m_PerTick[i]);
            EXPECT_EQ(record.Kind, bkCache);
            EXPECT_EQ(record.Context, 1u);
            EXPECT_TRUE(record.PerUser);
            EXPECT_TRUE(record.Read && record.Dump);
        }
        // The case with 0 per tick is left out, as its dump would have no slice to move a cursor
        // by.
        if (c.m_Role == prClient && c.m_PerTick[0] != 0)
        {
            // Each square cache writes from its own level: the second zoomed level, then the AI level.
            CRevPosHTCached* zoomed = dynamic_cast<CRevPosHTCached*>(m_Core.GetRevPosHTZoomed());
            CRevPosHTCached* ai = m_Core.GetRevPosHTAI();
            ASSERT_TRUE(zoomed && ai);
            for (uint32_t i = 0; i < 2; ++i)
            {
                TBackupSubSystem& record = *Find(names[i]);
                ASSERT_TRUE(record.File.Open((m_Root / names[i]).string(), "w+b"));
                bool complete = false;
                uint32_t count = 0;
                EXPECT_TRUE(record.Dump(record, complete, count));
                (void)record.File.Close();
            }
            // One dump advances a cursor by one slice. The record named AStarCache moves the
            // zoomed level by 5 and ZoomedMapCache moves the AI level by 3, so swapped levels
            // would give 3 and 5.
            EXPECT_EQ(zoomed->GetDumpCursor(), 5u);
            EXPECT_EQ(ai->GetDumpCursor(), 3u);
        }
        // The next case builds its engine on the same m_Core, so this one has to be gone by then.
        Drop();
    }
}

TEST_F(CAIKnowledgeDBTest, MachinesGoThroughTheBackupSystemInSlicesAndComeBackIntoAFreshDatabase)
{
    const std::string section = "[Backup System]\nClientCacheSubSysCount=4\nClientMachinesPerTick=30\n";
    Build(prClient, section);
    RegisterClass();
    Database().ReplenishAll();
    ASSERT_EQ(Database().GetAIMachineDBSize(), 100u);
    // The values depend on the index, so a record in the wrong place shows up: machine 7 gets 1007
    // and 7, machine 12 gets 1012 and 3.
    for (uint32_t i = 0; i < 100; ++i)
    {
        CBaseAIMachine* machine = Database().GetFiledMachine(i);
        machine->m_OrderImportance = static_cast<int32_t>(1000 + i);
        machine->m_TargetAction = static_cast<int32_t>(i % 9);
    }
    m_Engine->RegisterBackup();
    Backup().StartDumpThread();
    // The player is set before the first step because the file name of the set carries its id.
    Backup().SetPlayer(c_Player);
    TBackupSubSystem& record = *Find("AIMachines");
    // At 30 machines a step, 100 machines take three full slices and a fourth of 10. The record's
    // chunk count and the database's index advance together.
    const uint32_t expected[] = {30, 60, 90};
    for (uint32_t written : expected)
    {
        Backup().CacheStep();
        EXPECT_EQ(record.ChunkCount, written);
        EXPECT_EQ(Database().GetBackupMachineIndex(), written);
    }
    Backup().CacheStep();  // the last 10 close the set
    // Back at 0, the index is ready for a new set to begin with the first machine.
    EXPECT_EQ(Database().GetBackupMachineIndex(), 0u);
    // Starts at 1, so the expected 0 must come from the file.
    uint32_t state = 1;
    const std::vector<uint8_t> data = SetData("AIMachines", 1, &state);
    EXPECT_EQ(state, 0u);
    ASSERT_EQ(data.size(), 100u * 101u);

    // Record 7, byte by byte.
    CByteReader reader(data.data() + 7 * 101, 101);
    uint16_t type = 0, length = 0;
    // zero and high start at 1 for the same reason: finding 0 shows that the bytes were really
    // read.
    uint32_t zero = 1, low = 0, high = 1;
    int32_t machineClass = 0, importance = 0, action = 0;
    uint8_t rest[25] = {};
    // After the header this looks at body offset 16, where no machine field lies, then at the
    // fields from body offset 32. The last 25 bytes are the 24 of the variant and the genome byte,
    // which bring the reader to the end of the record.
    ASSERT_TRUE(reader.ReadU16(type) && reader.ReadU16(length) && reader.Seek(24 + 16) && reader.ReadU32(zero) &&
                reader.Seek(24 + 32) && reader.ReadU32(low) && reader.ReadU32(high) && reader.ReadI32(machineClass) &&
                reader.ReadI32(importance) && reader.ReadI32(action) && reader.ReadBytes(rest, sizeof(rest)));
    EXPECT_EQ(type & 0x3FF, 130);
    EXPECT_EQ(length, 77);
    EXPECT_EQ(zero, 0u);
    EXPECT_EQ(TUniqueID(low, high), TUniqueID(7, 0));
    EXPECT_EQ(machineClass, c_Class);
    EXPECT_EQ(importance, 1007);
    EXPECT_EQ(action, 7);
    EXPECT_EQ(std::vector<uint8_t>(rest, rest + 25), std::vector<uint8_t>(25, 0));  // empty variant, genome 0
    EXPECT_EQ(reader.GetRemaining(), 0u);
    Drop();

    // A restarted client with the AI on reads the set back.
    Build(prClient, section);
    RegisterClass();
    // Build starts with the AI switched off, and a load reads nothing in that state, so the flag
    // is set before ReadCache.
    m_Core.m_AIActive = true;
    m_Engine->RegisterBackup();
    Backup().StartDumpThread();
    Backup().SetPlayer(c_Player);
    Backup().ReadCache();
    ASSERT_EQ(Database().GetAIMachineDBSize(), 100u);
    for (uint32_t i = 0; i < 100; ++i)
    {
        SCOPED_TRACE(i);
        const CBaseAIMachine* machine = Database().GetFiledMachine(i);
        EXPECT_EQ(machine->m_UniqueID, TUniqueID(i, 0));
        EXPECT_EQ(machine->m_AIMachineType, c_Class);
        EXPECT_EQ(machine->m_OrderImportance, static_cast<int32_t>(1000 + i));
        EXPECT_EQ(machine->m_TargetAction, static_cast<int32_t>(i % 9));
    }
    // The machines read back are also free in the pool of their class, not just present in the
    // filed list.
    EXPECT_EQ(Database().GetPool(c_Class)->GetFreeCount(), 100);
}

TEST_F(CAIKnowledgeDBTest, DumpSlicesEmptyDatabasesZeroPerTickAndShortWrites)
{
    Build(prClient, "");
    RegisterClass();
    {
        // Nothing filed: nothing written, the set is complete.
        TBackupSubSystem record;
        OpenRecord(record, 25, nullptr);
        bool complete = false;
        // Both outputs start with values opposite to the expected ones here and in the blocks
        // below, so the call itself has to set them.
        uint32_t count = 7;
        EXPECT_TRUE(Database().DumpMachines(record, complete, count));
        EXPECT_TRUE(complete);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(record.File.Tell(), 0u);
    }
    // Filed only now, because the block above needs an empty database.
    Database().ReplenishAll();
    {
        // No machines per tick: never a record, never complete.
        TBackupSubSystem record;
        OpenRecord(record, 0, nullptr);
        for (int tick = 0; tick < 3; ++tick)
        {
            bool complete = true;
            uint32_t count = 7;
            EXPECT_TRUE(Database().DumpMachines(record, complete, count));
            EXPECT_FALSE(complete);
            EXPECT_EQ(count, 0u);
        }
        EXPECT_EQ(record.File.Tell(), 0u);
    }
    {
        // A file that takes no writes: a failure, and the slice counts as done.
        const std::vector<uint8_t> none;
        TBackupSubSystem record;
        // The empty content makes the file exist, and "rb" opens it for reading only, so the write
        // fails.
        OpenRecord(record, 40, &none, "rb");
        TRecordingLogger log;
        bool complete = true;
        uint32_t count = 7;
        EXPECT_FALSE(Database().DumpMachines(record, complete, count));
        EXPECT_FALSE(complete);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(log.Count("ERROR - Backup FAILED"), 1u);
        // The index moved past the whole slice although the count is 0, so a following dump would
        // go on from machine 40.
        EXPECT_EQ(Database().GetBackupMachineIndex(), 40u);
    }
}

TEST_F(CAIKnowledgeDBTest, LoadSkipsRecordsThatDoNotFitAndIgnoresACutTail)
{
    Build(prClient, "");
    RegisterClass();
    // The spoiled records use id 1, the next index expected after the first record, except the one
    // that tests the index itself. Each is therefore refused for its single defect, and the final
    // record with id 1 still fits.
    std::vector<uint8_t> file;
    Append(file, Record({0, c_Class, 11, 1}));
    TRecordFields wrongType{1, c_Class, 12, 2};
    wrongType.m_Type = 131 | 0x0400;
    Append(file, Record(wrongType));
    TRecordFields shortBody{1, c_Class, 12, 2};
    shortBody.m_DataLen = 50;
    Append(file, Record(shortBody));
    TRecordFields longBody{1, c_Class, 12, 2};
    // Claims a body far longer than the 101-byte record that carries it.
    longBody.m_DataLen = 0xFFFF;
    Append(file, Record(longBody));
    Append(file, Record({1, 9, 12, 2}));        // class not registered
    Append(file, Record({1, 200, 12, 2}));      // no such class
    Append(file, Record({5, c_Class, 12, 2}));  // not the next index
    Append(file, Record({1, c_Class, 13, 3}));
    file.resize(file.size() + 30, 0xAB);  // a cut record

    {
        // The AI off: nothing read.
        m_Core.m_AIActive = false;
        TBackupSubSystem record;
        OpenRecord(record, 1, &file, "rb");
        // Passing over the load with the AI off counts as success, and the file position shows
        // that the file was not touched.
        EXPECT_TRUE(Database().LoadMachines(record));
        EXPECT_EQ(record.File.Tell(), 0u);
        EXPECT_EQ(Database().GetAIMachineDBSize(), 0u);
    }
    m_Core.m_AIActive = true;
    TBackupSubSystem record;
    OpenRecord(record, 1, &file, "rb");
    TRecordingLogger log;
    EXPECT_TRUE(Database().LoadMachines(record));
    // Six refused records and the cut tail give one line each.
    EXPECT_EQ(log.Count("Recoverable error."), 7u);
    EXPECT_EQ(log.Count("cut record of 30 bytes"), 1u);
    // Eight whole records less the six refused leave two, filed at 0 and 1.
    ASSERT_EQ(Database().GetAIMachineDBSize(), 2u);
    EXPECT_EQ(Database().GetFiledMachine(0)->m_OrderImportance, 11);
    EXPECT_EQ(Database().GetFiledMachine(1)->m_OrderImportance, 13);
    EXPECT_EQ(Database().GetFiledMachine(1)->m_TargetAction, 3);
}

// Without an engine: the pools the database prepares and what its end deletes.
class CAIKnowledgeDBPoolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The global outlives the test, so its value is kept here and put back in TearDown.
        m_PreviousCore = CoreGlobals;
        CoreGlobals = nullptr;
    }
    void TearDown() override
    {
        SetAIMachineSource(nullptr);
        CoreGlobals = m_PreviousCore;
    }
    CCoreGlobals* m_PreviousCore = nullptr;
};

TEST_F(CAIKnowledgeDBPoolsTest, InitPreparesThreePoolsAndTheEndDeletesThemLastFirst)
{
    // Declared outside the inner scope, so it is still recording while the database is destroyed.
    TRecordingLogger log;
    {
        CAIKnowledgeDB database;
        ASSERT_TRUE(database.Setup());
        for (int32_t c = 0; c < 3; ++c)
        {
            ASSERT_NE(database.GetPool(c), nullptr);
            EXPECT_EQ(database.GetPool(c)->GetClassNumber(), c);
        }
        EXPECT_EQ(database.GetPool(3), nullptr);
        // Kept for an address comparison only; registering the class replaces the prepared pool,
        // so the old pointer must not be followed afterwards.
        const CAIMachinesList* before = database.GetPool(1);
        ASSERT_TRUE(database.RegisterClass(1, "One", 0, &MakeMachine, nullptr, nullptr, nullptr, 0, nullptr));
        EXPECT_NE(database.GetPool(1), before);
        ASSERT_TRUE(database.RegisterClass(0, "Zero", 0, &MakeMachine, nullptr, nullptr, nullptr, 0, nullptr));
        database.ReplenishAll();
        EXPECT_EQ(database.GetPool(0)->GetFreeCount(), 100);
        TUniqueID controller(3, 0);
        database.TransferControl(&controller);
        // Drops the lines logged so far, so those compared below come from the database's end.
        log.Clear();
    }
    std::vector<std::string> lines;
    // Unrelated lines are filtered out while the order is kept, so the comparison proves that pool
    // 2 goes first and pool 0 last.
    for (const std::string& line : log.m_Lines)
        if (line.find("MachineDB") != std::string::npos || line.find("Mapping surface") != std::string::npos)
            lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"deleted MachineDB[2]\n", "deleted MachineDB[1]\n",
                                               "deleted MachineDB[0]\n", "DID NOT Delete AI Mapping surface!!!\n"}));
}
