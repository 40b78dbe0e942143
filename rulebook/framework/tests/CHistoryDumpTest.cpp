/*
 * Tests how the client dumps selected elements to the History backup subsystem and reads them
 * back. Most tests start a client, register the subsystem and build a small tree; Fill then has
 * the content write records into the subsystem's buffer and returns copies of them. ReadFile takes
 * the opposite path, putting record bytes in a file behind a blank header and running the reader
 * on it. Each record is a 24-byte message head and a data area of fixed size, so tests can check
 * or damage it at known offsets.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "bedrock/core/CBackUpSystem.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "rulebook/city/CMonument.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/place/CMineralElement.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/unit/CRaceUnit.h"
#include "wirebus/CMsg.h"

namespace
{
// Builds the value from the highest byte down, so the bytes count as little-endian whatever the
// host's order or the pointer's alignment.
uint64_t ReadId(const uint8_t* at)
{
    uint64_t value = 0;
    for (int b = 7; b >= 0; --b)
        value = value << 8 | at[b];
    return value;
}

uint16_t ReadU16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}
}  // namespace

class CHistoryDumpTest : public TContentFixture
{
protected:
    // A null parent places the element under the global root. The low id part must differ between
    // elements of one test.
    template <class T>
    T* Make(uint32_t low, CBTreeElement* parent, uint8_t subType = 0)
    {
        T* element = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(low, 0), false);
        EXPECT_NE(element, nullptr);
        (parent ? parent : static_cast<CBTreeElement*>(m_Core.GetGlobalRoot()))->InsertChild(*element);
        element->SetSubType(subType);
        element->SetElementState(esThinking);
        return element;
    }

    // The avatar (a content player) with a mineral, a monument and a plain unit.
    void BuildTree()
    {
        m_Avatar = Make<CAvatarPlayer>(0x4000, nullptr, 2);
        // Makes the avatar its own controller, so the World id that the dump test finds in its
        // controller field must come from the rewriting.
        m_Avatar->SetSubTreeController(m_Avatar);
        m_Mineral = Make<CMineralElement>(0x4001, m_Avatar, 1);
        m_Monument = Make<CMonument>(0x4002, m_Avatar, 3);
        m_Unit = Make<CRaceUnit>(0x4003, m_Avatar);
        for (CMapLocatedElement* element : {static_cast<CMapLocatedElement*>(m_Mineral),
                                            static_cast<CMapLocatedElement*>(m_Monument),
                                            static_cast<CMapLocatedElement*>(m_Unit)})
            element->SetOwner(m_Avatar);
    }

    // Expecting exactly one subsystem also proves that a repeated RegisterBackup adds no second
    // one.
    TBackupSubSystem& History()
    {
        CBackUpSystem& backup = *m_Core.GetBackUpSystem();
        EXPECT_EQ(backup.GetBackupSubSysCount(), 1u);
        TBackupSubSystem& record = backup.GetBackupSubSys(0);
        EXPECT_STREQ(record.Name, "History");
        return record;
    }

    // The records a fill wrote, each L + 24 bytes.
    std::vector<std::vector<uint8_t>> Fill(TBackupSubSystem& record)
    {
        const uint32_t count = m_Content->WriteHistoryDump(record);
        std::vector<std::vector<uint8_t>> records;
        // Records follow the header at a fixed stride, whatever their data length: with 12 header
        // bytes and 243-byte records, the third starts at 498. They are copied out, so a later
        // fill can't change an earlier result.
        const uint8_t* at = record.Buffer.get() + CBackUpSystem::c_HeaderSize;
        for (uint32_t i = 0; i < count; ++i, at += record.ChunkSize)
            records.emplace_back(at, at + record.ChunkSize);
        return records;
    }

    // Writes a set file (12-byte header, then `bytes`) and reads it with the History reader.
    bool ReadFile(TBackupSubSystem& record, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (m_Root / "run" / "history.dat").string();
        std::vector<uint8_t> image(CBackUpSystem::c_HeaderSize, 0);
        image.insert(image.end(), bytes.begin(), bytes.end());
        // Mode "w+b" empties the file, so nothing of a previous damaged case remains behind the
        // new bytes.
        EXPECT_TRUE(record.File.Open(path, "w+b"));
        EXPECT_TRUE(record.File.Write(image.data(), image.size()));
        // The reader starts at the current file position, which must be the first record and not
        // the header.
        EXPECT_TRUE(record.File.Seek(CBackUpSystem::c_HeaderSize));
        const bool read = m_Content->ReadHistoryDump(record);
        record.File.Close();
        return read;
    }

    size_t CountLines(const std::vector<std::string>& lines, const std::string& text) const
    {
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&text](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }

    // These point to elements made with the core's allocator, so the tests don't delete them and
    // use them only before Stop.
    CAvatarPlayer* m_Avatar = nullptr;
    CMineralElement* m_Mineral = nullptr;
    CMonument* m_Monument = nullptr;
    CRaceUnit* m_Unit = nullptr;
};

TEST_F(CHistoryDumpTest, RegistersTheTimedSubsystemInTheClientRoleOnly)
{
    Start(prClient);
    m_Content->RegisterBackup();
    m_Content->RegisterBackup();
    TBackupSubSystem& record = History();
    EXPECT_EQ(record.Kind, bkTimed);
    EXPECT_EQ(record.Order, 35);
    EXPECT_EQ(m_Content->GetHistoryDataLength(), 219u);
    EXPECT_EQ(record.ChunkSize, 219u + 24u);
    EXPECT_EQ(record.BufMaxChunkCount, CContentGlobals::c_HistoryChunkCount);
    Stop();
    for (int32_t role : {prOfflineClient, prHistoryClient, prNoCommClient, prServer})
    {
        // The ini setting asks for four offline subsystems, yet none of these roles may end up
        // with a History entry.
        SCOPED_TRACE(role);
        AppendDataFile("Client.ini", "\n[Backup System]\nOfflineSubSysCount=4\n");
        Start(role);
        m_Content->RegisterBackup();
        EXPECT_EQ(m_Core.GetBackUpSystem()->GetBackupSubSysCount(), 0u);
        Stop();
    }
}

TEST_F(CHistoryDumpTest, DumpKeepsMineralsMonumentsAndContentPlayersWithTheIdsRewritten)
{
    Start(prClient);
    m_Content->RegisterBackup();
    BuildTree();
    TBackupSubSystem& record = History();
    // A buffer full of an earlier fill's bytes: the tails must not carry them on.
    std::memset(record.Buffer.get(), 0xAB, static_cast<size_t>(record.ChunkSize) * 4 + CBackUpSystem::c_HeaderSize);
    const std::vector<std::vector<uint8_t>> records = Fill(record);
    ASSERT_EQ(records.size(), 3u);
    const uint64_t expectedIds[] = {m_Avatar->GetUniqueID().Get64(), m_Mineral->GetUniqueID().Get64(),
                                    m_Monument->GetUniqueID().Get64()};
    for (size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE(i);
        const std::vector<uint8_t>& r = records[i];
        // The mask keeps the low ten bits as the type, leaving out the variable-size bit, 1024,
        // stored in the same word.
        EXPECT_EQ(ReadU16(&r[0]) & 0x3FF, 19);
        const uint16_t length = ReadU16(&r[2]);
        // Must be fatal: a longer length would push the start of the tail check below past the end
        // of the record, as 24 + 219 is its full size.
        ASSERT_LE(length, 219);
        EXPECT_EQ(ReadId(&r[16]), WorldElementID.Get64());  // the message goes to the World root
        EXPECT_EQ(ReadId(&r[24 + 40]), expectedIds[i]);     // the element's own id
        EXPECT_EQ(ReadId(&r[32]), WorldElementID.Get64());  // controller
        if (i == 0)
            EXPECT_EQ(ReadId(&r[48]), WorldElementID.Get64());  // a player's parent
        else
            EXPECT_EQ(ReadId(&r[48]), m_Avatar->GetUniqueID().Get64());
        EXPECT_TRUE(std::all_of(r.begin() + 24 + length, r.end(), [](uint8_t b) { return b == 0; }));
    }
    // The writer never goes past the buffer it was given.
    record.BufMaxChunkCount = 2;
    EXPECT_EQ(Fill(record).size(), 2u);
}

TEST_F(CHistoryDumpTest, ReadingTheDumpBackRestoresTheElements)
{
    LogEverything();
    Start(prClient);
    m_Content->RegisterBackup();
    BuildTree();
    TBackupSubSystem& record = History();
    const std::vector<std::vector<uint8_t>> written = Fill(record);
    ASSERT_EQ(written.size(), 3u);
    std::vector<uint8_t> file;
    for (const auto& r : written)
        file.insert(file.end(), r.begin(), r.end());
    // Elements the client changed since; reading puts back what the dump holds.
    m_Mineral->SetSubType(7);
    m_Monument->SetSubType(9);
    m_Avatar->SetSubType(4);
    // The sub types now differ from the dump, so the values checked next can only come from
    // reading the file.
    ASSERT_TRUE(ReadFile(record, file));
    EXPECT_EQ(m_Mineral->GetSubType(), 1);
    EXPECT_EQ(m_Monument->GetSubType(), 3);
    EXPECT_EQ(m_Avatar->GetSubType(), 2);
    // A second dump gives the same records: every layer built so far came back.
    EXPECT_EQ(Fill(record), written);
    Stop();
    EXPECT_EQ(CountLines(LogTexts(prClient), "Read 3 Elements for backup system History Dump"), 1u);
}

TEST_F(CHistoryDumpTest, DamagedFilesAreReadUpToTheFault)
{
    LogEverything();
    Start(prClient);
    m_Content->RegisterBackup();
    BuildTree();
    TBackupSubSystem& record = History();
    const std::vector<std::vector<uint8_t>> written = Fill(record);
    ASSERT_EQ(written.size(), 3u);
    const struct
    {
        const char* m_Name;
        int m_Damage;   // 0 cut short, 1 another type word, 2 over-long data, 3 unknown element
        size_t m_Read;  // records read before the reader stopped or skipped
        const char* m_Line;
    } cases[] = {
        {"cut short", 0, 1, "is cut short"},
        {"another type word", 1, 1, "has type word 1044"},  // 20 with the variable-size bit
        {"over-long data length", 2, 1, "data length 220"},
        {"unknown element", 3, 3, "which the client does not hold; skipped"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Every file opens with the intact avatar record, so one element is read before the
        // damaged one is reached.
        std::vector<uint8_t> file = written[0];
        std::vector<uint8_t> second = written[1];
        switch (c.m_Damage)
        {
        case 0: second.resize(second.size() / 2); break;
        // Only the low byte changes. The high byte keeps the variable-size bit, so the word reads
        // 1024 + 20 = 1044.
        case 1: second[0] = 20; break;
        // One more than the 219 bytes a record's data area can hold.
        case 2: second[2] = 220; break;
        default:
            // Changes the lowest byte of the element's own id, and below that the target id, so
            // neither names an element in the tree. The framing stays valid, which lets the reader
            // go on to the third record.
            second[24 + 40] = 0x77;
            second[16] = 0x77;
            second[17] = 0x55;
            break;
        }
        file.insert(file.end(), second.begin(), second.end());
        if (c.m_Damage == 3)
            file.insert(file.end(), written[2].begin(), written[2].end());
        // Damage is no failure to the caller: the reader returns true in all four cases and
        // reports the fault in the log.
        EXPECT_TRUE(ReadFile(record, file));
    }
    Stop();
    const std::vector<std::string> lines = LogTexts(prClient);
    for (const auto& c : cases)
        EXPECT_EQ(CountLines(lines, c.m_Line), 1u) << c.m_Name;
    EXPECT_EQ(CountLines(lines, "Recoverable error. History record"), 4u);
    // The three files that stop at the fault count one element each. The unknown element's file
    // counts 3, so a skipped record is included in the total.
    EXPECT_EQ(CountLines(lines, "Read 1 Elements for backup system History Dump"), 3u);
    EXPECT_EQ(CountLines(lines, "Read 3 Elements for backup system History Dump"), 1u);
}

TEST_F(CHistoryDumpTest, MoreQualifyingElementsThanTheBufferAskForALargerOne)
{
    Start(prClient);
    m_Content->RegisterBackup();
    BuildTree();
    EXPECT_EQ(m_Content->GetHistoryMaxRecords(), CContentGlobals::c_HistoryChunkCount);
    // As many minerals as the default buffer holds, on top of the avatar, mineral and monument,
    // give extra + 3. The plain unit is not counted, and with only those three the default size
    // stands.
    const uint32_t extra = CContentGlobals::c_HistoryChunkCount;
    for (uint32_t i = 0; i < extra; ++i)
        Make<CMineralElement>(0x10000 + i * 0x2000, nullptr);
    EXPECT_EQ(m_Content->GetHistoryMaxRecords(), extra + 3);
}
