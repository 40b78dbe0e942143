#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "bedrock/core/CBackUpSystem.h"
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/core/PrototypeBackup.h"
#include "bedrock/core/tests/TEngineDataFixture.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "groundwork/checksum/Checksum.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/process/Process.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CTransport.h"

namespace
{
// These numbers form a chain in RegisterPlayerTypes: 11 is the parent of 2, and 2 is the parent of
// 4. An element counts as a player from type 2 downwards.
constexpr uint8_t c_PlayerType = 2;
constexpr uint8_t c_AttributeType = 11;
constexpr uint8_t c_OfflinePlayerType = 4;

// Keeps what each Create Prototype it handled carried.
class TRecordingElement : public CBaseElement
{
public:
    TRecordingElement(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld) {}
    bool HandleMessage(CMsg* msg) override
    {
        m_Lengths.push_back(msg->GetDataLen());
        // A message without data has no first byte to read, so 0 is stored and both lists stay the
        // same length.
        m_FirstBytes.push_back(msg->GetDataLen() ? msg->GetBody()[0] : 0);
        return true;
    }
    std::vector<uint16_t> m_Lengths;
    std::vector<uint8_t> m_FirstBytes;
};

// A transport that works until told to fail; counts what is asked of it.
class TFailingTransport : public CTransport
{
public:
    const char* GetName() const override { return "failing"; }
    bool Start(CTransportSink*) override { return true; }
    void Stop() override { ++m_Stops; }
    bool Send(CMsg* msg, uint32_t) override
    {
        // Send takes over the message, so it is freed here although nothing is transmitted;
        // otherwise each send would leak one.
        CMsg_delete(msg);
        return true;
    }
    bool Flush(uint32_t) override
    {
        ++m_Flushes;
        return true;
    }
    uint32_t GetBacklog() const override { return 0; }
    bool Poll() override
    {
        ++m_Polls;
        // A false result is how the transport reports that it has failed, and the tests switch it
        // on through m_Fail.
        return !m_Fail;
    }
    bool m_Fail = false;
    int m_Polls = 0;
    int m_Stops = 0;
    int m_Flushes = 0;
};

class EngineHostOperationsTest : public TEngineDataFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first because it prepares the directory that the next write goes
        // into. The settings file has to be replaced before CoreGlobalsCreate, which starts the
        // engine from it.
        TEngineDataFixture::SetUp();
        // No AI loop threads: these tests drive the distributor's work on their own thread.
        WriteDataFile("Quelvaris.ini", "[AI]\nActive=0\n[Lang]\nLang=English\n");
        // The role is set before the globals are created, so that they are built for it.
        m_Core.m_ProcessRole = prNoCommClient;
        m_Engine = CoreGlobalsCreate(&m_Core, nullptr);
        ASSERT_NE(m_Engine, nullptr);
        m_Core.m_EngineGlobals = m_Engine;
    }

    void TearDown() override
    {
        // The elements go while the engine they were made under is still up; Shutdown and the
        // delete follow.
        for (CEngineElement* element : m_Elements)
            delete element;
        m_Elements.clear();
        // TearDown also runs when an assertion in SetUp has failed, and then there may be no
        // engine to shut down.
        if (m_Engine)
        {
            m_Engine->Shutdown();
            delete m_Engine;
        }
        m_Engine = nullptr;
        TEngineDataFixture::TearDown();
    }

    // The player family as the engine registers it, where its classes are not built yet.
    void RegisterPlayerTypes()
    {
        EngineElementTypeMngr& classes = *m_Core.GetEngineElementTypeMngr();
        const struct
        {
            uint8_t m_Type;
            uint8_t m_Parent;
            const char* m_Name;
        } rows[] = {{c_AttributeType, 0, "AttributeElement"},
                    {c_PlayerType, c_AttributeType, "PlayerElement"},
                    {c_OfflinePlayerType, c_PlayerType, "OfflinePlayerElement"}};
        // The rows list each parent before its child, so a parent is known by the time it is
        // named. Types that are registered already are left as they are.
        for (const auto& row : rows)
            if (!classes.IsRegistered(row.m_Type))
                classes.RegisterElementClass(row.m_Type, row.m_Parent, &ElementFactory<CBaseElement>,
                                             sizeof(CBaseElement), 0, row.m_Name, "", 0.0f, nullptr, 24, false);
    }

    template <class T = CBaseElement>
    T* MakeElement(uint32_t low, uint8_t type, TElementState state)
    {
        T* element = CreateElement<T>(TUniqueID{low, 0}, false);
        EXPECT_NE(element, nullptr);
        // Type and state are set by hand, so a plain CBaseElement can pose as a player or as
        // garbage. The fixture keeps the pointer and deletes it, so tests must not.
        element->SetType(type);
        element->SetElementState(state);
        m_Elements.push_back(element);
        return element;
    }

    CCoreGlobals m_Core;
    CEngineCoreGlobals* m_Engine = nullptr;
    std::vector<CEngineElement*> m_Elements;
};

// One "Prototype" record: the image from the type word on, padded to the record size.
std::vector<uint8_t> PrototypeRecord(uint32_t recordSize, uint16_t type, uint16_t dataLen, uint64_t target,
                                     uint8_t firstBodyByte)
{
    // The header takes 2 + 2 + 4 + 8 + 8 = 24 bytes and one body byte follows, so a record needs
    // at least 25 bytes. The length field is written as given, even if it is larger than the
    // record can hold, because a test relies on such a record.
    std::vector<uint8_t> bytes(recordSize, 0);
    CByteWriter writer(bytes.data(), bytes.size());
    EXPECT_TRUE(writer.WriteU16(static_cast<uint16_t>(type | CMsg::c_VariableSizeFlag)));
    EXPECT_TRUE(writer.WriteU16(dataLen));
    EXPECT_TRUE(writer.WriteU32(7));  // sequence
    EXPECT_TRUE(writer.WriteU64(0));  // source server
    EXPECT_TRUE(writer.WriteU64(target));
    EXPECT_TRUE(writer.WriteU8(firstBodyByte));
    return bytes;
}
}  // namespace

TEST_F(EngineHostOperationsTest, CheckElementPairTruthTable)
{
    // The checks follow the parent chain, so the types must be registered before any pair is
    // compared.
    RegisterPlayerTypes();
    CBaseElement* base = MakeElement(0x100, 0, esGraphicInitial);
    CBaseElement* garbage = MakeElement(0x101, 0, esGarbage);
    CBaseElement* player = MakeElement(0x2000, c_PlayerType, esGraphicInitial);
    CBaseElement* offline = MakeElement(0x4000, c_OfflinePlayerType, esGraphicInitial);
    // The attribute type is the parent of the player type. Being an ancestor does not make it a
    // player, and one case below depends on that.
    CBaseElement* attribute = MakeElement(0x102, c_AttributeType, esGraphicInitial);
    // The asking player must be of the player family and the element must exist and not be
    // garbage. If the given type is a player type, the element has to be a player too, though not
    // of that exact type: type 4 with an element of type 2 passes. An unregistered type is treated
    // like any type that is no player.
    const struct
    {
        const char* m_Name;
        uint8_t m_Type;
        CEngineElement* m_Element;
        CEngineElement* m_Player;
        bool m_Expected;
    } cases[] = {
        {"no element", 0, nullptr, player, false},
        {"element in state 8, type no player", 0, garbage, player, false},
        {"element in state 8, type a player", c_PlayerType, garbage, player, false},
        {"no player", 0, base, nullptr, false},
        {"player that is no player", 0, base, attribute, false},
        {"type no player", 0, base, player, true},
        {"type no player, offline player asks", c_AttributeType, base, offline, true},
        {"player type, element no player", c_PlayerType, base, player, false},
        {"player type, element a player", c_PlayerType, offline, player, true},
        {"derived player type, element the base player", c_OfflinePlayerType, player, offline, true},
        {"unregistered type", 250, base, player, true},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        EXPECT_EQ(CEngineCoreGlobals::CheckElementPairOf(test.m_Type, test.m_Element, test.m_Player), test.m_Expected);
    }
}

TEST_F(EngineHostOperationsTest, PrototypeBackupReadsCompleteRecordsAndSkipsBadOnes)
{
    // The record the engine registers: 24 header bytes and the data of an empty Create
    // Prototype message of 104 bytes.
    const uint32_t recordSize = GetPrototypeRecordSize();
    EXPECT_EQ(recordSize, 24u + 63u);
    TRecordingElement* target = MakeElement<TRecordingElement>(0x300, 0, esGraphicInitial);
    const uint64_t id = target->GetUniqueID().Get64();
    // The most data one record can hold, here 87 - 24 = 63 bytes. A length of 63 must be applied
    // and 64 must be skipped.
    const uint16_t maxLen = static_cast<uint16_t>(recordSize - 24);

    std::vector<uint8_t> file;
    auto add = [&file](const std::vector<uint8_t>& bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); };
    add(PrototypeRecord(recordSize, 18, 47, id, 0xA1));
    add(PrototypeRecord(recordSize, 19, 47, id, 0xB2));                                 // not a Create Prototype
    add(PrototypeRecord(recordSize, 18, static_cast<uint16_t>(maxLen + 1), id, 0xC3));  // beyond the record
    add(PrototypeRecord(recordSize, 18, maxLen, id, 0xD4));
    // The file ends inside the next record.
    std::vector<uint8_t> tail = PrototypeRecord(recordSize, 18, 10, id, 0xE5);
    // Adds 43 of 87 bytes. Such a remainder is neither applied nor counted as skipped, and the
    // read still succeeds.
    file.insert(file.end(), tail.begin(), tail.begin() + recordSize / 2);

    CByteReader stream(file.data(), file.size());
    TPrototypeBackupResult result;
    {
        // Kept in a scope of its own, so the recorder covers this read only. The two matches are
        // the wrong type and the excessive length.
        const TRecordingLogger log;
        ASSERT_TRUE(ReadPrototypeBackup(stream, recordSize, &result));
        EXPECT_EQ(log.Count("Recoverable error. Prototype back-up record"), 2u);
    }
    EXPECT_EQ(result.m_Applied, 2u);
    EXPECT_EQ(result.m_Skipped, 2u);
    // Only the first and the fourth record arrive, in file order. The bad ones between them do not
    // end the read.
    EXPECT_EQ(target->m_Lengths, (std::vector<uint16_t>{47, maxLen}));
    EXPECT_EQ(target->m_FirstBytes, (std::vector<uint8_t>{0xA1, 0xD4}));
    EXPECT_EQ(m_Core.GetPrototypeChecksum(), result.m_Checksum);
    // The signature covers each applied record from its type word to the end of its data.
    std::vector<uint8_t> signed_;
    const std::vector<uint8_t> first = PrototypeRecord(recordSize, 18, 47, id, 0xA1);
    const std::vector<uint8_t> last = PrototypeRecord(recordSize, 18, maxLen, id, 0xD4);
    // The first record contributes 24 + 47 = 71 of its 87 bytes, so its padding is left out. The
    // last one is full and counts whole, which makes 158 signed bytes. Skipped records add
    // nothing.
    signed_.insert(signed_.end(), first.begin(), first.begin() + 24 + 47);
    signed_.insert(signed_.end(), last.begin(), last.end());
    EXPECT_EQ(result.m_Checksum, DSCalc(signed_.data(), signed_.size()));
}

TEST_F(EngineHostOperationsTest, PrototypeBackupSetIsReadThroughTheBackUpSystem)
{
    const uint32_t recordSize = GetPrototypeRecordSize();
    TRecordingElement* target = MakeElement<TRecordingElement>(0x301, 0, esGraphicInitial);
    // The file opens with three 32-bit values, 12 bytes in all, and the records follow without
    // gaps.
    std::vector<uint8_t> file(12);
    CByteWriter header(file.data(), file.size());
    ASSERT_TRUE(header.WriteU32(CBackUpSystem::c_FormatMark) && header.WriteU32(0) && header.WriteI32(5));
    for (uint8_t first : {0x11, 0x22})
    {
        const std::vector<uint8_t> record = PrototypeRecord(recordSize, 18, 20, target->GetUniqueID().Get64(), first);
        file.insert(file.end(), record.begin(), record.end());
    }
    // The file has to be in place before ReadCache looks for it.
    WriteDataBytes("Global/Prototype_2_0.dat", file);
    m_Engine->RegisterBackup();
    CBackUpSystem& backup = *m_Core.GetBackUpSystem();
    ASSERT_EQ(backup.GetCacheSubSysCount(), 1u);  // role 8: "Prototype" only
    // The registered chunk size has to equal the record size, or the reader would cut the file at
    // the wrong places.
    EXPECT_EQ(backup.GetCacheSubSys(0).ChunkSize, recordSize);
    backup.ReadCache();
    // Different first bytes show that both records came through, and in the order of the file.
    EXPECT_EQ(target->m_FirstBytes, (std::vector<uint8_t>{0x11, 0x22}));
    EXPECT_NE(m_Core.GetPrototypeChecksum(), 0u);
    EXPECT_TRUE(std::filesystem::exists(m_Root / "DataFiles" / "Global" / "Prototype_0_0.dat"));
}

TEST_F(EngineHostOperationsTest, EmptyPrototypeBackupGivesTheEmptyChecksum)
{
    CByteReader stream(nullptr, 0);
    TPrototypeBackupResult result;
    // A stream without any records is a valid backup: the call reports success and does not treat
    // it as an error.
    ASSERT_TRUE(ReadPrototypeBackup(stream, GetPrototypeRecordSize(), &result));
    EXPECT_EQ(result.m_Applied, 0u);
    EXPECT_EQ(result.m_Checksum, 0u);  // CRC-32 of no bytes
}

TEST_F(EngineHostOperationsTest, LogTakesThePlayersNameOnceTheIdIsKnown)
{
    m_Engine->RenameLogForPlayer(TUniqueID{0x6000, 0});
    GLog(lmCore, lsSevere, "after the rename\n");
    // The line may still be buffered, so it is flushed before the file is read back.
    m_Core.GetLogger()->Flush(0, 0);
    // Role 8 keeps the history client's name at start but takes the "BlaType" one now.
    bool found = false;
    // The player id appears in the file name in hexadecimal, so 0x6000 gives 6000.
    for (const std::string& line : ReadRunFile("BlaType(8)-6000.BLG"))
        found = found || line.find("after the rename") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(EngineHostOperationsTest, DisconnectionHandlerConsumesOnlyReasonThree)
{
    const struct
    {
        uint8_t m_Reason;
        bool m_Consumed;
    } cases[] = {{3, true}, {0, false}, {1, false}, {4, false}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(static_cast<int>(test.m_Reason));
        // Room for the header and one byte of data, which is the reason code that the handler
        // looks at.
        CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 1, CComm::c_DisconnectionType, 1);
        ASSERT_NE(msg, nullptr);
        msg->GetBody()[0] = test.m_Reason;
        EXPECT_EQ(CEngineCoreGlobals::OnDisconnectionMsg(msg), test.m_Consumed);
        // The handler does not take the message over, whether it consumes it or not, so the caller
        // frees it in both cases.
        CMsg_delete(msg);
    }
}

TEST_F(EngineHostOperationsTest, FailedCommunicationIsStoppedButKept)
{
    auto owned = std::make_unique<TFailingTransport>();
    // The communication object owns the transport after the move. This plain pointer stays usable
    // because that object is kept, even after the failure.
    TFailingTransport* transport = owned.get();
    ASSERT_TRUE(m_Core.GetComm()->SetTransport(std::move(owned)));
    m_Engine->Start();
    CComm* comm = m_Core.GetComm();
    // A poll that succeeds comes first, to show that the failed state comes from the transport and
    // is not there from the start.
    m_Engine->Poll();
    EXPECT_FALSE(m_Engine->IsCommFailed());
    transport->m_Fail = true;
    m_Engine->Poll();
    EXPECT_TRUE(m_Engine->IsCommFailed());
    // Other threads may still hold the object: it stays, stopped, and is not polled again.
    EXPECT_EQ(m_Core.GetComm(), comm);
    EXPECT_EQ(transport->m_Stops, 1);
    const int polls = transport->m_Polls;
    m_Engine->Poll();
    // An unchanged count proves that a poll after the failure no longer reaches the transport.
    EXPECT_EQ(transport->m_Polls, polls);
    EXPECT_EQ(comm->GetLoadLevel(), 0);
    EXPECT_NE(m_Core.GetLogger(), nullptr);
}

namespace
{
// A host whose settings record takes the AI transfer messages.
struct TTransferTakingSettings : THostSettings
{
    bool HandleAITransferMsg(CMsg& msg) const override
    {
        m_Seen.push_back(msg.GetDataLen());
        return true;
    }
    // Mutable because the handler it is filled from is a const method.
    mutable std::vector<uint16_t> m_Seen;
};
}  // namespace

TEST_F(EngineHostOperationsTest, AITransferMessagesReachTheHostSettingsRecord)
{
    RegisterPlayerTypes();
    CPlayerElement* player = MakeElement<CPlayerElement>(0x2000, c_PlayerType, esGraphicInitial);
    const auto deliver = [player](uint16_t bodySize, uint32_t serial) {
        CMsg* msg = CMsg_new(CMsg::c_HeaderSize + bodySize, pmAITransferData, 1);
        EXPECT_NE(msg, nullptr);
        if (!msg)
            return false;
        // The data length is set explicitly, since it is the value the settings record notes down
        // and the test compares.
        msg->SetDataLen(bodySize);
        msg->SetSerial(serial);
        // The message is handled with the player locked, and the lock is released before the
        // message is freed.
        player->Lock();
        const bool handled = player->HandleMessage(msg);
        player->Unlock();
        CMsg_delete(msg);
        return handled;
    };
    // The default record takes none of them.
    EXPECT_FALSE(deliver(24, 0));
    TTransferTakingSettings host;
    m_Core.m_HostSettings = &host;
    for (const uint16_t size : {uint16_t(24), uint16_t(64), uint16_t(112)})
        EXPECT_TRUE(deliver(size, 0));
    // An echo of the client's own is not the server's.
    EXPECT_TRUE(deliver(24, 5));
    // The message with serial 5 was reported as handled but never reached the host, so its 24 does
    // not appear a second time.
    EXPECT_EQ(host.m_Seen, (std::vector<uint16_t>{24, 64, 112}));
    // The settings record is a local of this test, while the core lives on into TearDown, so the
    // pointer is cleared before the record goes.
    m_Core.m_HostSettings = nullptr;
}

TEST_F(EngineHostOperationsTest, TypesWithoutADefaultElementAreLeftOutOfTheContentLoads)
{
    EngineElementTypeMngr& classes = *m_Core.GetEngineElementTypeMngr();
    EXPECT_EQ(classes.GetDefaultElement(5), nullptr);
    // Counted from the type manager itself, so the expected number follows whatever set of types
    // is registered.
    uint32_t defaults = 0;
    for (uint32_t type = 0; type < MaxElementType; ++type)
        defaults += classes.GetDefaultElement(static_cast<uint8_t>(type)) ? 1 : 0;
    WriteDataFile("Content/MovingElements/Constants.dat", "[MOVING CLASS CONSTANTS]\nMove Parallel Speed Factor=3\n");
    // Created just before the load, so that only lines logged from here on are counted.
    const TRecordingLogger log;
    m_Engine->LoadConstants();
    // One line per type that has a default element, and none for the others. A type without one
    // would otherwise push the count above this number.
    EXPECT_EQ(log.Count("Constants"), defaults);
    for (const char* name : {"BasicPlayer", "BaseMap"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(log.Count(std::string("Registered ") + name + " Constants"), 0u);
    }
    EXPECT_EQ(log.Count("Registered PlayerElement Constants"), 1u);
}
