/*
 * Starts and stops a whole engine in different process roles over a throw-away data tree, and
 * checks what start-up puts into the core object and what tear-down takes out again. Build sets
 * the role and creates the engine; Finish starts it, polls once, shuts it down and deletes it. Log
 * lines about tear-down are read from the role's file after that. The core object belongs to the
 * fixture and serves again in tests that loop over roles or settings, so a round depends on the
 * one before having cleaned up.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "bedrock/ai/TALElementServices.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CBackUpSystem.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/core/EngineRegistrations.h"
#include "bedrock/core/tests/TEngineDataFixture.h"
#include "bedrock/distributor/CDistributor.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/CHighLevelElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CPath.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/map/CRevPosHTAI.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/allocator/CAllocator.h"
#include "platform/files/Profile.h"
#include "platform/process/Process.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"

namespace
{
// Counts the library attachments, as a host does.
class TTestCoreGlobals : public CCoreGlobals
{
public:
    // Counted up here and down in Release, so it is 1 while an engine is alive and 0 once it is
    // gone or start-up was refused.
    void Attach() override { ++m_Attached; }
    void Release() override { --m_Attached; }
    void OnDisconnected(CPlayerElement*) override { ++m_Disconnections; }
    int m_Attached = 0;
    int m_Disconnections = 0;
};

// The log order of a full tear-down in role 0, which has graphics as well as AI. The two element
// trees go before the ID tables and the allocator they live in, and the spatial hashes go from
// level 2 down to level 0, the one that does not depend on AI.
const std::vector<std::string> c_TearDownClient = {
    "Deleted Diplomacy",
    "Deleted all elements under the World tree",
    "Deleted Backup sub system",
    "Deleted all elements under the AI World tree",
    "Deleted Path allocator",
    "Deleted generic graphic core",
    "Deleted primary AI database",
    "Deleted Configfiles",
    "Deleted Map Repository",
    "Deleted dummy Element Collection",
    "Deleted Garbage Collection",
    "Deleted distributor",
    "Deleted Timer (low and High)",
    "Deleted Element Class Registry and class factory",
    "Deleted Mapping data structure (RevPosHT) 2",
    "Deleted Mapping data structure (RevPosHT) 1",
    "Deleted Mapping data structure (RevPosHT) 0",
    "Deleted AI ID to Pointer converter",
    "Deleted ID to Pointer converter",
    "Deleted elements allocator",
    "Deleted Math library",
};
}  // namespace

class CEngineCoreGlobalsTest : public TEngineDataFixture
{
protected:
    void TearDown() override
    {
        // An engine is left here when a test stopped at a failed assertion or never called Finish;
        // otherwise the pointer is null and the delete does nothing. It must go while m_Core,
        // which it works on, still exists.
        delete m_Engine;
        m_Engine = nullptr;
        TEngineDataFixture::TearDown();
    }

    // Builds the engine in `role`; false when start-up refused.
    bool Build(int32_t role)
    {
        // Set before creation, because start-up picks the services by it.
        m_Core.m_ProcessRole = role;
        // Starts out non-null, so that the value compared below must have been stored by the call,
        // for a refused start-up as well.
        CEngineCoreGlobals* out = reinterpret_cast<CEngineCoreGlobals*>(&m_Core);
        m_Engine = CoreGlobalsCreate(&m_Core, &out);
        EXPECT_EQ(out, m_Engine);
        m_Core.m_EngineGlobals = m_Engine;
        return m_Engine != nullptr;
    }

    // Needs an engine from a successful Build. Clearing the pointer keeps TearDown from deleting
    // the engine a second time.
    void Finish()
    {
        m_Engine->Start();
        m_Engine->Poll();
        m_Engine->Shutdown();
        delete m_Engine;
        m_Engine = nullptr;
    }

    // The "Deleted ..." texts of the role's log, in file order.
    std::vector<std::string> DeletedLines(int32_t role)
    {
        // The file name depends on the role and the process id, so it is asked for and not written
        // out.
        const std::string name = DescribeProcessRole(role, GetCurrentProcessId(), false, false).m_LogFileName;
        std::vector<std::string> lines;
        for (const std::string& line : ReadRunFile(name))
        {
            // Whatever a log line has before the text is dropped and lines without it are skipped,
            // so the result can be compared with a plain list.
            const size_t at = line.find("Deleted ");
            if (at != std::string::npos)
                lines.push_back(line.substr(at));
        }
        return lines;
    }

    TTestCoreGlobals m_Core;
    CEngineCoreGlobals* m_Engine = nullptr;
};

TEST_F(CEngineCoreGlobalsTest, RoleChoosesTheServicesThatExist)
{
    // The AI services exist in roles 0, 1 and 8, and the graphic core in role 0 alone.
    const struct
    {
        int32_t m_Role;
        bool m_AI;
        bool m_Graphics;
    } cases[] = {{0, true, true}, {1, true, false}, {2, false, false}, {3, false, false}, {4, false, false}, {5, false, false}, {6, false, false}, {7, false, false}, {8, true, false}, {9, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Role);
        // AI roles set the flag from Quelvaris.ini (Active=1); the others keep the host's.
        m_Core.m_AIActive = !c.m_AI;
        ASSERT_TRUE(Build(c.m_Role));
        EXPECT_EQ(m_Core.m_Attached, 1);
        EXPECT_EQ(CoreGlobals, &m_Core);
        EXPECT_EQ(pEngineCoreGlobals, m_Engine);
        // These are there in every role listed, the AI root and the AI ID table included; what
        // depends on AI or graphics is checked further down.
        for (const void* service : {(const void*)m_Core.GetComm(), (const void*)m_Core.GetDistributor(),
                                    (const void*)m_Core.GetTimer(), (const void*)m_Core.GetMathLib(),
                                    (const void*)m_Core.GetLogger(), (const void*)m_Core.GetEngineElementTypeMngr(),
                                    (const void*)m_Core.GetElementsAllocator(), (const void*)m_Core.GetRevPosHT(),
                                    (const void*)m_Core.GetIDToPointerConverter(), (const void*)m_Core.GetGlobalRoot(),
                                    (const void*)m_Core.GetDiplomacy(), (const void*)m_Core.GetMapTableRepository(),
                                    (const void*)m_Core.GetBackUpSystem(), (const void*)m_Core.GetPathAllocator(),
                                    (const void*)m_Core.GetAIIDToPointerConverter(), (const void*)m_Core.GetAIGlobalRoot(),
                                    (const void*)m_Core.GetConfiguration(), (const void*)m_Core.GetCountyRevPos(),
                                    (const void*)m_Engine->GetDummyElement(), (const void*)m_Engine->GetGarbageCollection()})
            EXPECT_NE(service, nullptr);
        EXPECT_EQ(m_Core.GetPathAllocator()->ChunkSize(), CPath::GetRecordSize());
        // A static hook that start-up sets. It would outlast the engine, so tear-down has to clear
        // it, which is checked after Finish.
        EXPECT_EQ(CHighLevelElement::GetPerceptionQuery(), &CRevPosHTQueries::PerceiveAround);
        EXPECT_EQ(m_Core.GetAIKnowledgeDB() != nullptr, c.m_AI);
        EXPECT_EQ(m_Core.GetRevPosHTAI() != nullptr, c.m_AI);
        EXPECT_EQ(m_Core.GetRevPosHTZoomed() != nullptr, c.m_AI);
        // True in each role but for different reasons: roles with AI began with false and read
        // Active=1, the others began with true and were left alone.
        EXPECT_TRUE(m_Core.IsAIActive());
        EXPECT_EQ(m_Core.GetGraphicCore() != nullptr, c.m_Graphics);
        Finish();
        EXPECT_EQ(CHighLevelElement::GetPerceptionQuery(), nullptr);
        // The core object is back in its starting state, which the next round relies on.
        EXPECT_EQ(m_Core.m_Attached, 0);
        EXPECT_EQ(CoreGlobals, nullptr);
        EXPECT_EQ(pEngineCoreGlobals, nullptr);
        EXPECT_EQ(m_Core.GetTimer(), nullptr);
        EXPECT_EQ(m_Core.GetMathLib(), nullptr);
        EXPECT_EQ(m_Core.GetComm(), nullptr);
        EXPECT_EQ(m_Core.GetLogger(), nullptr);
    }
}

TEST_F(CEngineCoreGlobalsTest, ZoomedLevelsChainUnderTheMainSpatialHash)
{
    // Role 0 has AI, without which two of the three levels would be null.
    ASSERT_TRUE(Build(0));
    CRevPosHTQueries* ai = m_Core.GetRevPosHTAI();
    CRevPosHTQueries* zoomed = m_Core.GetRevPosHTZoomed();
    // The levels form one chain: the zoomed one hangs under the AI level, that one under the main
    // hash, and the main hash has no parent.
    EXPECT_EQ(ai->GetParent(), m_Core.GetRevPosHT());
    EXPECT_EQ(ai->GetZoomStep(), 2u);
    EXPECT_EQ(zoomed->GetParent(), ai);
    EXPECT_EQ(zoomed->GetZoomStep(), 1u);
    EXPECT_EQ(m_Core.GetRevPosHT()->GetParent(), nullptr);
    EXPECT_EQ(m_Core.GetRevPosHT()->GetPoolSize(), 64u);
    for (CRevPosHTQueries* level : {m_Core.GetRevPosHT(), ai, zoomed})
        EXPECT_TRUE(level->AreSquaresInitialised());
}

TEST_F(CEngineCoreGlobalsTest, RootsAreWorldElementsOfBothTrees)
{
    ASSERT_TRUE(Build(8));
    CConnectionManagerElement* world = m_Core.GetGlobalRoot();
    CConnectionManagerElement* aiWorld = m_Core.GetAIGlobalRoot();
    ASSERT_TRUE(world && aiWorld);
    EXPECT_EQ(std::u16string(world->GetElementName()), u"World");
    EXPECT_EQ(world->GetElementState(), esPresent);
    // Both roots carry the same id. That works because each tree has its own table from id to
    // pointer; in a shared table one id could not lead to two roots.
    EXPECT_EQ(world->GetUniqueID(), WorldElementID);
    EXPECT_EQ(world->GetType(), 9);
    EXPECT_EQ(std::u16string(aiWorld->GetElementName()), u"System");
    EXPECT_EQ(aiWorld->GetElementState(), esGraphicInitial);
    EXPECT_EQ(aiWorld->GetUniqueID(), WorldElementID);
    // Each root sits in its own tree's element-ID table.
    EXPECT_EQ(m_Core.GetIDToPointerConverter()->GetPointer(WorldElementID), world);
    EXPECT_EQ(m_Core.GetAIIDToPointerConverter()->GetPointer(WorldElementID), aiWorld);
    // Dummy, roots, the roots' death objects and the registered classes' default elements
    // live in element chunks.
    uint32_t defaults = 0;
    // How many default elements there are depends on the registered classes, so they are counted
    // here. The lower bound below keeps the count from being zero unnoticed.
    for (uint32_t type = 0; type < MaxElementType; ++type)
        defaults += m_Core.GetEngineElementTypeMngr()->GetDefaultElement(static_cast<uint8_t>(type)) ? 1 : 0;
    EXPECT_GE(defaults, 1u);
    // The fixed five are the dummy element, the two roots and their two death objects; chunks in
    // use are the total less those available. With 3 default elements, for instance, 8 chunks
    // would be taken.
    EXPECT_EQ(m_Core.GetElementsAllocator()->GetTotalChunks() - m_Core.GetElementsAllocator()->GetAvailableChunks(),
              5u + defaults);
    // Chunks are never smaller than the largest element class, so a class that grows past 2368
    // bytes moves this number.
    EXPECT_EQ(m_Core.GetElementsAllocator()->ChunkSize(), 2368u);
}

TEST_F(CEngineCoreGlobalsTest, TearDownLogsEveryServiceInOrder)
{
    ASSERT_TRUE(Build(0));
    Finish();
    // The comparison covers wording, number and order, so a new service that logs its deletion has
    // to be entered in the list at its proper place.
    EXPECT_EQ(DeletedLines(0), c_TearDownClient);
}

TEST_F(CEngineCoreGlobalsTest, TearDownWithoutGraphicsOrAISkipsTheirLines)
{
    ASSERT_TRUE(Build(2));
    Finish();
    // Derived from the full list, so the order is kept in one place. Role 2 leaves out four lines:
    // graphics, the AI database and hash levels 2 and 1.
    std::vector<std::string> expected;
    for (const std::string& line : c_TearDownClient)
        if (line != "Deleted generic graphic core" && line != "Deleted primary AI database" &&
            line != "Deleted Mapping data structure (RevPosHT) 2" && line != "Deleted Mapping data structure (RevPosHT) 1")
            expected.push_back(line);
    EXPECT_EQ(DeletedLines(2), expected);
}

TEST_F(CEngineCoreGlobalsTest, TickCallbacksFollowTheRoleAndTheAISwitch)
{
    // Garbage collection, dummy element, diplomacy and the back-up system's cache step
    // always; the AI level only in role 0 with AI active.
    const struct
    {
        int32_t m_Role;
        const char* m_Active;
        size_t m_Callbacks;
        bool m_AIFlag;
    } cases[] = {{0, "1", 5, true}, {0, "0", 4, false}, {8, "1", 4, true}, {2, "1", 4, false}};
    // Four callbacks are there in each row and the fifth is the AI level. Role 8 has AI switched
    // on yet runs no AI level callback; role 2 does not take the setting up and keeps the false
    // given before Build.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_Role) + " Active=" + c.m_Active);
        // Start-up reads this file, so it is written before Build. It replaces the whole file,
        // which is why the language is given again.
        WriteDataFile("Quelvaris.ini", std::string("[AI]\nActive=") + c.m_Active + "\n[Lang]\nLang=English\n");
        m_Core.m_AIActive = false;
        ASSERT_TRUE(Build(c.m_Role));
        EXPECT_EQ(m_Core.GetTimer()->GetTickCallbackCount(), c.m_Callbacks);
        EXPECT_EQ(m_Core.IsAIActive(), c.m_AIFlag);
        if (c.m_Role == 0)
        {
            // Switching AI off does not remove the AI hash; what is missing then is its tick
            // callback.
            EXPECT_NE(m_Core.GetRevPosHTAI(), nullptr);
        }
        // A callback is looked up by function and object together, so the same function registered
        // for another object would not count.
        EXPECT_EQ(m_Core.GetTimer()->HasTickCallback(&CRevPosHTAI::ProcessAILevelCallback, m_Core.GetRevPosHTAI()),
                  c.m_Callbacks == 5);
        EXPECT_TRUE(m_Core.GetTimer()->HasTickCallback(&CBackUpSystem::CacheStepCallback, m_Core.GetBackUpSystem()));
        // Building the engine leaves the timer halted, so the registered callbacks wait until
        // Finish calls Start.
        EXPECT_TRUE(m_Core.GetTimer()->IsTimerHalted());
        EXPECT_NE(m_Core.GetDistributor()->GetHandler(16), nullptr);
        EXPECT_NE(m_Core.GetDistributor()->GetHandler(3), nullptr);
        EXPECT_NE(m_Core.GetDistributor()->GetHandler(33), nullptr);
        Finish();
    }
}

// The chunk size is the largest of three: the biggest class in the engine's type table, the
// biggest library class the host reports, and MaxElementSize from the section of the role.
TEST_F(CEngineCoreGlobalsTest, ElementChunkFitsTheLargestClassWhateverTheSettingsSay)
{
    // Taken from the type table, so the expectation follows the classes as they grow.
    size_t largest = 0;
    for (const TEngineTypeRow& row : GetEngineTypeRows())
        largest = std::max(largest, row.m_ClassSize);
    constexpr size_t c_Library = 3000;
    const struct
    {
        const char* m_Name;
        const char* m_ClientIni;  // null: no Client.ini at all
        size_t m_LibraryClass;    // the largest class the host tells of, 0: none
        size_t m_ChunkSize;
        const char* m_Line;  // the one line expected, null: none of these
    } cases[] = {
        {"no Client.ini", nullptr, 0, largest, "Settings file ../DataFiles/Client.ini not found"},
        {"key missing", "[NoCommAlloc]\nEstimatedNoElements=4\n", 0, largest, nullptr},
        {"not a number", "[NoCommAlloc]\nMaxElementSize=big\n", 0, largest, nullptr},
        {"too small", "[NoCommAlloc]\nMaxElementSize=16\n", 0, largest, "is below the largest element class"},
        {"negative", "[NoCommAlloc]\nMaxElementSize=-5\n", 0, largest, "is below the largest element class"},
        {"bigger", "[NoCommAlloc]\nMaxElementSize=8000\n", 0, 8000, nullptr},
        {"below a library class", "[NoCommAlloc]\nMaxElementSize=2368\n", c_Library, c_Library,
         "is below the largest element class, CLibraryClass of 3000 bytes; raised to 3000"},
        {"library class, key missing", "[NoCommAlloc]\n", c_Library, c_Library, nullptr},
        {"garbled", "\x01\x7f\xfe garbage =\n\x02\x03", 0, largest,
         "Settings file ../DataFiles/Client.ini does not parse (no [section] read); the defaults are used"},
        // Cut inside its first section name: read as some other section, or as none.
        {"truncated", "[NoCommAl", 0, largest, "; the defaults are used"},
        {"no section of the role", "[ClientAlloc]\nMaxElementSize=16\n", 0, largest,
         "Settings file ../DataFiles/Client.ini has no [NoCommAlloc]; the defaults are used"},
    };
    const std::string name = DescribeProcessRole(8, GetCurrentProcessId(), false, false).m_LogFileName;
    // With 2368 in the file and a library class of 3000, the size becomes 3000 and one line tells
    // of the raise; 8000 is above both and stands without a line. A value that is no number passes
    // silently for a missing key, while -5 is treated as a size that is too small.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Each round starts with neither settings nor log; lines of an earlier round would
        // otherwise be counted below.
        std::filesystem::remove(m_Root / "DataFiles" / "Client.ini");
        std::filesystem::remove(m_Root / "run" / name);
        if (c.m_ClientIni)
            WriteDataFile("Client.ini", c.m_ClientIni);
        // Settings may be cached from the round before, so the cache is dropped after the file has
        // changed and before start-up reads it.
        FlushPrivateProfileCache();
        m_Core.m_LargestLibraryClassSize = c.m_LibraryClass;
        m_Core.m_LargestLibraryClassName = c.m_LibraryClass ? "CLibraryClass" : nullptr;
        ASSERT_TRUE(Build(8));
        EXPECT_EQ(m_Core.GetElementsAllocator()->ChunkSize(), c.m_ChunkSize);
        Finish();
        size_t lines = 0;
        // Lines with either text are counted and must be the expected one. Where none is expected,
        // the check on the text lets a line pass and the count of 0 fails instead.
        for (const std::string& line : ReadRunFile(name))
            for (const char* part : {"is below the largest element class", "Settings file ../DataFiles/Client.ini"})
                if (line.find(part) != std::string::npos)
                {
                    ++lines;
                    EXPECT_TRUE(!c.m_Line || line.find(c.m_Line) != std::string::npos) << line;
                }
        EXPECT_EQ(lines, c.m_Line ? 1u : 0u);
    }
}

TEST_F(CEngineCoreGlobalsTest, TheTreeCheckStopsOnAQueuedElementInATickList)
{
    // The engine may have threads running, which a plain fork does not carry over. In this style
    // the death check runs the test afresh in a new process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Read at start-up, so it must be there before Build for the tree check to be registered.
    WriteDataFile("Debug.ini", "[Debug]\nValidTree=1\n");
    ASSERT_TRUE(Build(8));
    EXPECT_TRUE(m_Core.GetTimer()->HasTickCallback(&CEngineCoreGlobals::TreeCheckCallback, m_Engine));
    CConnectionManagerElement* world = m_Core.GetGlobalRoot();
    CBaseElement* element =
        CreateElementInChunk<CBaseElement>(*m_Core.GetElementsAllocator(), TUniqueID(0x3000, 0), false);
    ASSERT_NE(element, nullptr);
    world->InsertChild(*element, false);
    // Present: in the ticking list, nothing queued.
    element->SetElementState(esPresent);
    // The check concerns elements in a tick list, so being in one is a precondition here and not
    // the thing tested.
    ASSERT_NE(element->GetTickStage(), etsNotInList);
    // With nothing queued the check simply returns.
    CEngineCoreGlobals::TreeCheckCallback(m_Engine, 0);
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 4, 16, 1);
    ASSERT_NE(msg, nullptr);
    // The element is locked while its queue is touched, here and when the queue is emptied below.
    element->Lock();
    element->PushMessage(msg);
    element->Unlock();
    // Just the child process dies; in this one the message stays queued and has to be removed
    // later. The parentheses are escaped because the text is a regular expression.
    EXPECT_DEATH(CEngineCoreGlobals::TreeCheckCallback(m_Engine, 0),
                 "Assertion on Condition \\(tmpElement->IsMsgQueueEmpty\\(\\)\\)");
    // Below the present states it leaves the list: its queue may wait.
    element->SetElementState(TElementState(23));
    ASSERT_EQ(element->GetTickStage(), etsNotInList);
    CEngineCoreGlobals::TreeCheckCallback(m_Engine, 0);
    // Emptied before Finish, so that the element goes into tear-down with nothing waiting. The 1
    // is the message pushed above.
    element->Lock();
    EXPECT_EQ(element->DeleteQueuedMessages(), 1u);
    element->Unlock();
    Finish();
    WriteDataFile("Debug.ini", "");
    // The flag is static and survives the engine, so it is put back by hand to keep the check out
    // of later tests in this process.
    CEngineCoreGlobals::s_ValidTree = false;
}

// A negative growth is refused outright, unlike a negative MaxElementSize, which is raised. A
// refusal must leave nothing behind: no attachment, no global pointer and no service in the core
// object.
TEST_F(CEngineCoreGlobalsTest, NegativeAllocationSizeStopsStartUpCleanly)
{
    WriteDataFile("Client.ini", "[NoCommAlloc]\nNoElementsGrowth=-1\n");
    // Non-null on entry, so the null found afterwards must have been stored by the call.
    CEngineCoreGlobals* out = reinterpret_cast<CEngineCoreGlobals*>(&m_Core);
    m_Core.m_ProcessRole = 8;
    EXPECT_EQ(CoreGlobalsCreate(&m_Core, &out), nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_Core.m_Attached, 0);
    EXPECT_EQ(CoreGlobals, nullptr);
    EXPECT_EQ(pEngineCoreGlobals, nullptr);
    EXPECT_EQ(m_Core.GetMathLib(), nullptr);
    EXPECT_EQ(m_Core.GetComm(), nullptr);
    EXPECT_EQ(m_Core.GetLogger(), nullptr);
    EXPECT_EQ(m_Core.GetElementsAllocator(), nullptr);
    EXPECT_TRUE(DeletedLines(8).empty());
}

TEST_F(CEngineCoreGlobalsTest, DisconnectionHandlerConsumesOnlyALostConnection)
{
    ASSERT_TRUE(Build(8));
    // The handler is fetched and called directly, so no connection is needed.
    const TMsgHandler handler = m_Core.GetDistributor()->GetHandler(3);
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(m_Core.GetComm()->GetRegistry().RegisterMsg(3, 1, 0, 0, false, false, 0, 0, 0, "Disconnection"));
    // The single body byte is the reason. Reason 3 is consumed and reported to the host, while 0,
    // 1 and 4 return false and are not reported.
    const struct
    {
        uint8_t m_Reason;
        bool m_Consumed;
    } cases[] = {{3, true}, {0, false}, {1, false}, {4, false}};
    int expected = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Reason);
        CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 1, 3, 1);
        ASSERT_NE(msg, nullptr);
        msg->GetBody()[0] = c.m_Reason;
        EXPECT_EQ(handler(msg), c.m_Consumed);
        // A running total: 1 after the first row and still 1 after the last, so a reason that is
        // not consumed must not reach OnDisconnected.
        expected += c.m_Consumed ? 1 : 0;
        EXPECT_EQ(m_Core.m_Disconnections, expected);
        // The handler does not take the message over even when it consumes it.
        CMsg_delete(msg);
    }
}

TEST_F(CEngineCoreGlobalsTest, StartUpFillsTheAIConditionsTableFromTheLayers)
{
    ASSERT_TRUE(Build(prClient));
    // A set of function pointers that start-up fills and tear-down empties, hence the checks for
    // null at the end.
    const TALElementServices& services = GetALElementServices();
    ASSERT_NE(services.m_GetAIVariable, nullptr);
    ASSERT_NE(services.m_GetAIDataElement, nullptr);
    ASSERT_NE(services.m_GetAttribute, nullptr);
    ASSERT_NE(services.m_GetHostility, nullptr);
    CAttributeElement* element =
        CreateElementInChunk<CAttributeElement>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(0x4001, 0), false);
    ASSERT_NE(element, nullptr);
    // Set on the element and read back through the table, which shows that the pointer leads to
    // the element's own attributes. The value comes back in the third parameter and the result
    // tells whether there was one.
    element->SetShortAttribute(3, 250);
    int32_t value = 0;
    EXPECT_TRUE(services.m_GetAttribute(*element, 3, value));
    EXPECT_EQ(value, 250);
    // Every element has its 16 AI variables; the shared variant table's entries are empty.
    CVariant variable;
    // Indexes run from 0 to 15, so 15 is the last one accepted and 16 the first refused.
    EXPECT_TRUE(services.m_GetAIVariable(*element, 15, variable));
    EXPECT_FALSE(services.m_GetAIVariable(*element, 16, variable));
    EXPECT_EQ(services.m_GetAIDataElement(*element, 0), nullptr);
    EXPECT_EQ(services.m_GetAIDataElement(*element, 50), nullptr);
    // Owners the client does not hold are neutral.
    EXPECT_EQ(services.m_GetHostility(TUniqueID::FromParts(0x2000, 0), TUniqueID::FromParts(0x4000, 0)), 96);
    // The element was never put into the World tree, so tear-down would not reach it. It is
    // deleted here while its allocator still exists.
    delete static_cast<CEngineElement*>(element);
    Finish();
    EXPECT_EQ(GetALElementServices().m_GetAttribute, nullptr);
    EXPECT_EQ(GetALElementServices().m_GetHostility, nullptr);
}

TEST_F(CEngineCoreGlobalsTest, TearDownFreesAControllerBeforeTheMapItsUnitStandsOn)
{
    // The World's children go first to last: a player, a map, and a unit the player
    // controls standing on that map. Had the unit still been in the spatial hash, the map
    // would take it off with its controller already freed (the sanitizers report that read).
    ASSERT_TRUE(Build(prClient));
    CConnectionManagerElement* world = m_Core.GetGlobalRoot();
    CAllocator& chunks = *m_Core.GetElementsAllocator();
    auto* player = CreateElementInChunk<CPlayerElement>(chunks, TUniqueID::FromParts(0x4000, 0), false);
    auto* map = CreateElementInChunk<CBaseMap>(chunks, TUniqueID::FromParts(0x4001, 0), false);
    auto* unit = CreateElementInChunk<CAttributeElement>(chunks, TUniqueID::FromParts(0x4002, 0), false);
    ASSERT_TRUE(player && map && unit);
    player->SetType(eetPlayer);
    map->SetType(eetMap);
    // The order of insertion becomes the order of the children, and with it the order in which
    // they are freed.
    for (CLowLevelElement* child : {static_cast<CLowLevelElement*>(player), static_cast<CLowLevelElement*>(map),
                                    static_cast<CLowLevelElement*>(unit)})
    {
        child->SetStateAndTicking(esPresent);
        world->InsertChild(*child, false);
    }
    // The player becomes the controller of its own subtree and then of the unit, which leaves the
    // unit pointing at an element that is freed before it.
    player->ChangeControllerOfSubTree(*player, false, false);
    unit->SetSubTreeController(player);
    // Setting the position enters the unit in the spatial hash, which the next line confirms.
    // Without that entry the case under test would not arise.
    unit->SetPosition(CMapLocation(map, 40, 40));
    ASSERT_EQ(m_Core.GetRevPosHT()->GetElementsOnMap(*map), std::vector<CMapLocatedElement*>{unit});
    std::vector<CBTreeElement*> order;
    // The walk also passes whatever else hangs under World, so just these three are kept. Their
    // order is asserted because the case depends on the player going first and the map before the
    // unit.
    for (CBTreeElement* at = world->GetFirstTreeElementWalkBack(); at; at = at->GetNextTreeElementWalkBack())
        if (at == player || at == map || at == unit)
            order.push_back(at);
    ASSERT_EQ(order, (std::vector<CBTreeElement*>{player, map, unit}));
    // No check follows: tear-down itself is the test, and it passes by running to its end without
    // touching the freed player.
    Finish();
}
