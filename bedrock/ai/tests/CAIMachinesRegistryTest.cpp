/*
 * Tests the machine registry on a temporary data tree with a real configuration: settings are
 * read, classes get a prototype and a pool, and machines then move between a pool's free chain and
 * their users. Ini files and role must be in place before a registry is constructed, because
 * capacity and directory are checked straight after construction. Machines are numbered by their
 * place in the database and stay filed there after release. The last two tests run such pools
 * through the knowledge database, with thinking elements as the users.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "bedrock/ai/CAIKnowledgeDB.h"
#include "bedrock/ai/CAIMachinesList.h"
#include "bedrock/ai/CAIMachinesRegistry.h"
#include "bedrock/ai/CTranferAIMAchineMsg.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/tests/THighLevelFixture.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/files/Profile.h"
#include "wirebus/CMsgRegistry.h"
#include "platform/files/CPathResolver.h"

namespace
{
// Keeps the profile it loaded; copies take the prototype's tag.
class TPoolMachine : public CBaseAIMachine
{
public:
    TPoolMachine(int32_t machineClass, CAIMachinesList* pool) : CBaseAIMachine(machineClass, pool) {}
    // Opens no file: it records the path, so a test can see which name the registry built, and
    // sets a tag that differs from the default 0.
    bool LoadProfile(const char* profileFile) override
    {
        m_Profile = profileFile;
        m_Tag = 77;
        return true;
    }
    // Takes over just the tag, so a filed machine with tag 77 proves that it was copied from a
    // prototype that had loaded its profile. The downcast holds because prototype and copies come
    // from the same factory.
    void CopyFromPrototype(const CBaseAIMachine& prototype) override
    {
        m_Tag = static_cast<const TPoolMachine&>(prototype).m_Tag;
    }
    std::string m_Profile;
    int32_t m_Tag = 0;
};

CBaseAIMachine* MakePoolMachine(int32_t machineClass, CAIMachinesList* pool)
{
    return new TPoolMachine(machineClass, pool);
}

// Relative to the run folder that SetUp makes current. The closing slash matters, since the
// expected path is this text with the file name directly behind it.
constexpr const char* c_Dir = "../DataFiles/Content/AIProfiles/";
}  // namespace

// A data tree in a temporary folder (Client.ini, Quelvaris.ini and the profile catalogue,
// the catalogue read through the real configuration) and a core object of the chosen role.
class CAIMachinesRegistryTest : public ::testing::Test
{
protected:
    // Builds the tree, enters it, reads the catalogue through a relative name and installs the
    // core object last, once its configuration is filled in.
    void SetUp() override
    {
        // In this style the child of a death test starts the program anew and runs the test again,
        // SetUp included, up to the statement that must die.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // A folder of its own: one named by the process id may be left over from a death
        // test's child (which stops before TearDown) with another test's Client.ini in it.
        std::string pattern = (std::filesystem::temp_directory_path() / "ai-registry-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer, and m_Root can take the name only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        std::filesystem::create_directories(m_Root / "DataFiles" / "Content" / "AIProfiles");
        std::filesystem::create_directories(m_Root / "run");
        m_OldDirectory = std::filesystem::current_path();
        std::filesystem::current_path(m_Root / "run");
        ForgetResolvedPaths();  // relative names start elsewhere now
        Write("Content/AIProfiles/catalog.dat", "[Profiles]\nSoldier=soldier.prf\n");
        ASSERT_TRUE(ConfigurationCreate(&m_Configuration));
        ASSERT_TRUE(m_Configuration->AddIniFile("../DataFiles/Content/AIProfiles/catalog.dat"));
        m_Core.m_Configuration = m_Configuration;
        m_PreviousCore = CoreGlobals;
        CoreGlobals = &m_Core;
    }

    // The global pointer goes back before the configuration behind m_Core is destroyed, and the
    // working directory before the tree is removed. The profile cache is flushed so that the next
    // test does not see this one's settings.
    void TearDown() override
    {
        CoreGlobals = m_PreviousCore;
        m_Configuration->Destroy();
        FlushPrivateProfileCache();
        std::filesystem::current_path(m_OldDirectory);
        ForgetResolvedPaths();  // relative names start elsewhere now
        std::filesystem::remove_all(m_Root);
    }

    // Replaces a whole file below DataFiles. The stream is a temporary that closes at the end of
    // its statement, so the text is written out before the cache is flushed.
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(m_Root / "DataFiles" / name) << text;
        FlushPrivateProfileCache();
    }

    // Passes no pool, which leaves the registry to make one. The assertion returns from this
    // helper alone, so after a failure the calling test still goes on.
    static void Register(CAIMachinesRegistry& registry, int32_t classNumber, const char* name = "Soldier")
    {
        ASSERT_TRUE(registry.RegisterClass(classNumber, name, 0, &MakePoolMachine, nullptr, nullptr, nullptr, 0,
                                           nullptr));
    }
    static CAIMachinesList& Pool(CAIMachinesRegistry& registry, int32_t classNumber)
    {
        return *registry.GetPool(classNumber);
    }

    std::filesystem::path m_Root;
    std::filesystem::path m_OldDirectory;
    CConfiguration* m_Configuration = nullptr;
    CCoreGlobals m_Core;
    CCoreGlobals* m_PreviousCore = nullptr;
    TRecordingLogger m_Log;
};

// Without a key a client gets room for 5000 machines and an offline client for 50000. The section
// follows the role: with ClientAlloc at 300 and OfflineAlloc at 7, the client gets 300 and the
// offline client 7.
TEST_F(CAIMachinesRegistryTest, CapacityAndProfileDirectoryComeFromTheSettingsOfTheRole)
{
    struct TCase
    {
        const char* m_Name;
        int32_t m_Role;
        const char* m_ClientIni;
        const char* m_QuelvarisIni;
        uint32_t m_Capacity;
        const char* m_Dir;
    };
    // The capacity is unsigned, so -3 must come out as 0 and not wrap round to a huge number. The
    // no-communication row sets just the offline key, so its 5000 proves that this key was
    // ignored.
    const std::vector<TCase> cases = {
        {"client, no key", prClient, "", "", 5000, c_Dir},
        {"offline, no key", prOfflineClient, "", "", 50000, c_Dir},
        {"no-communication client reads the client section", prNoCommClient, "[OfflineAlloc]\nMaxNumOfAIMachines=7\n",
         "", 5000, c_Dir},
        {"client key", prClient, "[ClientAlloc]\nMaxNumOfAIMachines=300\n[OfflineAlloc]\nMaxNumOfAIMachines=7\n",
         "[AI]\nAIProfilesDir=Profiles/\n", 300, "Profiles/"},
        {"offline key", prOfflineClient, "[ClientAlloc]\nMaxNumOfAIMachines=300\n[OfflineAlloc]\nMaxNumOfAIMachines=7\n",
         "", 7, c_Dir},
        {"negative capacity files nothing", prClient, "[ClientAlloc]\nMaxNumOfAIMachines=-3\n", "", 0, c_Dir},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        // Both files are rewritten for each row, even with empty text, so no key of the row before
        // remains.
        Write("Client.ini", test.m_ClientIni);
        Write("Quelvaris.ini", test.m_QuelvarisIni);
        m_Core.m_ProcessRole = test.m_Role;
        CAIMachinesRegistry registry;
        EXPECT_EQ(registry.GetMaxNumOfAIMachines(), test.m_Capacity);
        EXPECT_STREQ(registry.GetProfilesDir(), test.m_Dir);
        EXPECT_EQ(registry.GetAIMachineDBSize(), 0u);
        EXPECT_EQ(registry.GetClassCount(), 0u);
    }
}

// The registry enters its messages in the CMsgRegistry given to its constructor. The 77 of message
// 130 is also the shortest body that CreateMachineFromMessage accepts.
TEST_F(CAIMachinesRegistryTest, TheTwoMachineMessagesAreRegistered)
{
    CMsgRegistry messages;
    CAIMachinesRegistry registry(&messages);
    const std::vector<TMsgRegistration> transfer = messages.GetRegistrations(130);
    ASSERT_EQ(transfer.size(), 1u);
    EXPECT_EQ(transfer[0].m_BodySize, 77);
    EXPECT_EQ(transfer[0].m_P3, 50u);
    EXPECT_EQ(transfer[0].m_P4, 50u);
    EXPECT_TRUE(transfer[0].m_P5);
    EXPECT_TRUE(transfer[0].m_VariableSize);
    EXPECT_STREQ(messages.GetName(130), "Transfer AI Machine");
    const std::vector<TMsgRegistration> other = messages.GetRegistrations(132);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].m_BodySize, 172);
    EXPECT_TRUE(other[0].m_P5);
    EXPECT_FALSE(other[0].m_VariableSize);
    EXPECT_STREQ(messages.GetName(132), "");
}

// The class count is the highest number plus one, here 9 + 1 = 10, so it covers gaps: class 4 was
// not registered and reads as an empty name.
TEST_F(CAIMachinesRegistryTest, RegisteringAClassMakesItsPrototypeFromTheProfileAndAnEmptyPool)
{
    CAIMachinesRegistry registry;
    Register(registry, 3, "Soldier");
    Register(registry, 0, "Scout");  // not in the catalogue
    CAIMachinesList* own = new CAIMachinesList(9);
    ASSERT_TRUE(registry.RegisterClass(9, "Soldier", 5, &MakePoolMachine, nullptr, nullptr, nullptr, 1, own));

    EXPECT_EQ(registry.GetClassCount(), 10u);
    EXPECT_STREQ(registry.GetClassName(3), "Soldier");
    EXPECT_STREQ(registry.GetClassName(0), "Scout");
    EXPECT_STREQ(registry.GetClassName(4), "");
    EXPECT_EQ(registry.GetProfilePath(3), std::string(c_Dir) + "soldier.prf");
    // Without a catalogue entry the path is the bare directory, and registration still succeeds.
    EXPECT_EQ(registry.GetProfilePath(0), c_Dir);
    const TPoolMachine* prototype = static_cast<const TPoolMachine*>(registry.GetPrototype(3));
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->m_Profile, std::string(c_Dir) + "soldier.prf");
    // A prototype belongs to no pool and is not filed in the database, which is why the size is
    // still 0 after three registrations.
    EXPECT_EQ(prototype->m_List, nullptr);
    EXPECT_EQ(prototype->m_AIMachineType, 3);
    // A pool handed in is used (and owned), whatever the kind.
    EXPECT_EQ(registry.GetPool(9), own);
    CAIMachinesList& pool = Pool(registry, 3);
    EXPECT_EQ(pool.GetClassNumber(), 3);
    EXPECT_EQ(pool.GetCurrentUsed(), 0);
    EXPECT_EQ(pool.GetFreeCount(), 0);
    EXPECT_EQ(registry.GetAIMachineDBSize(), 0u);
}

// Class numbers run from 0 to 63. A number outside that range, a missing factory or a number
// already taken stops the process on an assertion instead of returning false. The dying statements
// run in child processes, so the parent's registry stays as it was for the next check.
TEST_F(CAIMachinesRegistryTest, LimitsOfRegistrationStopTheProcess)
{
    CAIMachinesRegistry registry;
    Register(registry, 0, "Scout");
    Register(registry, 63, "Last");
    EXPECT_DEATH((void)registry.RegisterClass(64, "Soldier", 0, &MakePoolMachine, nullptr, nullptr, nullptr, 0, nullptr),
                 "theType<_MAX_NUMBER_OF_AI_CLASSES_");
    EXPECT_DEATH((void)registry.RegisterClass(-1, "Soldier", 0, &MakePoolMachine, nullptr, nullptr, nullptr, 0, nullptr),
                 "theType<_MAX_NUMBER_OF_AI_CLASSES_");
    EXPECT_DEATH((void)registry.RegisterClass(5, "Soldier", 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
                 "newFunc!=NULL");
    for (int32_t taken : {0, 63})
    {
        SCOPED_TRACE(taken);
        EXPECT_DEATH((void)registry.RegisterClass(taken, "Again", 0, &MakePoolMachine, nullptr, nullptr, nullptr, 0,
                                                  nullptr),
                     "theType==0");
    }
}

// The first request finds 0 free, so 100 machines are made and one is handed out, leaving 99. The
// low part of a machine's id is its index in the database.
TEST_F(CAIMachinesRegistryTest, PoolsRefillInBatchesOfAHundredWhenFewerThanFiveAreFree)
{
    CAIMachinesRegistry registry;
    Register(registry, 3);
    CAIMachinesList& pool = Pool(registry, 3);
    std::vector<CBaseAIMachine*> taken;
    taken.push_back(registry.GetMachine(3));
    EXPECT_EQ(registry.GetAIMachineDBSize(), 100u);
    EXPECT_EQ(pool.GetFreeCount(), 99);
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < 100; ++i)
    {
        const TPoolMachine* machine = static_cast<const TPoolMachine*>(registry.GetFiledMachine(i));
        ASSERT_NE(machine, nullptr);
        EXPECT_EQ(machine->m_UniqueID, TUniqueID(i, 0));
        EXPECT_EQ(machine->m_List, &pool);
        EXPECT_EQ(machine->m_Tag, 77);  // copied from the prototype
        ids.insert(machine->m_UniqueID.m_Low);
    }
    EXPECT_EQ(ids.size(), 100u);
    EXPECT_EQ(taken[0], registry.GetFiledMachine(0));  // the free chain hands out in filing order

    // Takes 94 more, from 99 free down to 5, which makes 95 in use. The two requests after it
    // stand on either side of the refill limit.
    while (pool.GetFreeCount() > 5)
        taken.push_back(registry.GetMachine(3));
    taken.push_back(registry.GetMachine(3));  // 5 free: none made
    EXPECT_EQ(registry.GetAIMachineDBSize(), 100u);
    EXPECT_EQ(pool.GetFreeCount(), 4);
    taken.push_back(registry.GetMachine(3));  // 4 free: a batch first
    EXPECT_EQ(registry.GetAIMachineDBSize(), 200u);
    // 4 + 100 - 1 = 103. The machine handed out is still number 96, because a new batch joins the
    // chain behind the machines already waiting.
    EXPECT_EQ(pool.GetFreeCount(), 103);
    EXPECT_EQ(pool.GetCurrentUsed(), 97);
    EXPECT_EQ(taken.back(), registry.GetFiledMachine(96));

    for (CBaseAIMachine* machine : taken)
        registry.ReleaseMachine(machine);
    EXPECT_EQ(pool.GetCurrentUsed(), 0);
    EXPECT_EQ(pool.GetFreeCount(), 200);
}

// Replenish counts used and free machines together against the hundred, while GetMachine looks at
// the free ones alone. Class 1 therefore stays at 99 free with one in use, and class 4 goes from 0
// to 100.
TEST_F(CAIMachinesRegistryTest, ReplenishTopsPoolsUpToAHundred)
{
    CAIMachinesRegistry registry;
    Register(registry, 1);
    Register(registry, 4);
    CBaseAIMachine* machine = registry.GetMachine(1);
    registry.Replenish(registry.GetPool(1), 1);  // 1 used + 99 free: nothing to do
    EXPECT_EQ(registry.GetAIMachineDBSize(), 100u);
    m_Log.Clear();
    registry.Replenish(registry.GetPool(4), 1);  // another class's pool would never fill
    registry.Replenish(registry.GetPool(1), 2);  // a class that is not registered
    EXPECT_EQ(m_Log.Count("Cannot replenish"), 2u);
    EXPECT_EQ(registry.GetAIMachineDBSize(), 100u);
    registry.ReplenishAll();
    EXPECT_EQ(registry.GetAIMachineDBSize(), 200u);
    EXPECT_EQ(Pool(registry, 4).GetFreeCount(), 100);
    EXPECT_EQ(Pool(registry, 1).GetFreeCount(), 99);
    registry.ReleaseMachine(machine);
}

// A released machine loses its element and waits behind the other free ones. Releasing it a second
// time stops the process, because it already stands in the free chain.
TEST_F(CAIMachinesRegistryTest, ReleaseUnbindsAndReturnsTheMachineToTheEndOfTheFreeChain)
{
    CAIMachinesRegistry registry;
    Register(registry, 2);
    CBaseAIMachine* first = registry.GetMachine(2);
    CBaseAIMachine* second = registry.GetMachine(2);
    first->m_DecideElement = reinterpret_cast<CHighLevelElement*>(second);  // stands for a bound element
    registry.ReleaseMachine(first);
    EXPECT_EQ(first->m_DecideElement, nullptr);
    EXPECT_EQ(Pool(registry, 2).GetCurrentUsed(), 1);
    // 98 machines are handed out before the released one comes round again.
    std::vector<CBaseAIMachine*> taken;
    // After the release 99 are free, with first at the end. Taking 94 leaves five, namely four
    // others and then first, and no request in the loop finds fewer than five free, so no batch is
    // made.
    for (int32_t i = 0; i < 94; ++i)
        taken.push_back(registry.GetMachine(2));
    EXPECT_EQ(std::count(taken.begin(), taken.end(), first), 0);
    EXPECT_DEATH(registry.ReleaseMachine(first), "machine is in this chain");
    Pool(registry, 2).MoveToBack(second);
    for (CBaseAIMachine* machine : taken)
        registry.ReleaseMachine(machine);
    registry.ReleaseMachine(second);
}

// GetMachineByIndex takes a machine by its place in the database instead of from the front of the
// chain. It gives null for a machine in use and for an index beyond 99 here, so a machine does not
// get two users.
TEST_F(CAIMachinesRegistryTest, TheDatabaseIndexHandsOutOnlyFreeMachines)
{
    CAIMachinesRegistry registry;
    Register(registry, 2);
    CBaseAIMachine* used = registry.GetMachine(2);
    CAIMachinesList& pool = Pool(registry, 2);
    EXPECT_EQ(registry.GetMachineByIndex(0), nullptr);    // bound elsewhere
    EXPECT_EQ(registry.GetMachineByIndex(100), nullptr);  // beyond the database
    EXPECT_EQ(registry.GetMachineByIndex(0xFFFFFFFFu), nullptr);
    CBaseAIMachine* byIndex = registry.GetMachineByIndex(57);
    ASSERT_EQ(byIndex, registry.GetFiledMachine(57));
    EXPECT_EQ(pool.GetCurrentUsed(), 2);
    EXPECT_EQ(registry.GetMachineByIndex(57), nullptr);  // now handed out
    // Released like any machine handed out; the next GetMachine never returns it twice.
    registry.ReleaseMachine(byIndex);
    registry.ReleaseMachine(used);
    EXPECT_EQ(pool.GetCurrentUsed(), 0);
    EXPECT_EQ(pool.GetFreeCount(), 100);
}

// An unknown class gives null and a log line, whether its number is in range like 4 or out of
// range like 64. A lack of room is fatal for GetMachine: a batch needs size + 100 to be below the
// maximum.
TEST_F(CAIMachinesRegistryTest, UnknownClassesAreRefusedAndAFullDatabaseStops)
{
    Write("Client.ini", "[ClientAlloc]\nMaxNumOfAIMachines=250\n");
    CAIMachinesRegistry registry;
    Register(registry, 3);
    // The same object through its base interface; both ways in draw on the same pools.
    CAIMachineSource& source = registry;
    for (int32_t classNumber : {4, 64, -1, 1000})
    {
        SCOPED_TRACE(classNumber);
        m_Log.Clear();
        EXPECT_EQ(registry.GetMachine(classNumber), nullptr);
        EXPECT_EQ(source.CreateMachine(classNumber), nullptr);
        EXPECT_EQ(m_Log.Count("is not registered"), 2u);
        EXPECT_STREQ(source.GetMachineClassName(classNumber), "");
    }
    EXPECT_EQ(registry.GetAIMachineDBSize(), 0u);

    std::vector<CBaseAIMachine*> taken;
    for (int32_t i = 0; i < 192; ++i)  // two batches: 0+100 and 100+100 are below 250
        taken.push_back(source.CreateMachine(3));
    EXPECT_EQ(registry.GetAIMachineDBSize(), 200u);
    EXPECT_EQ(Pool(registry, 3).GetFreeCount(), 8);
    // With 192 of 200 taken, 8 are free. The loop takes four more and stops at 4, where the next
    // request needs a third batch; 200 + 100 is not below 250, so it stops the process.
    while (Pool(registry, 3).GetFreeCount() >= 5)
        taken.push_back(registry.GetMachine(3));
    EXPECT_DEATH((void)registry.GetMachine(3), "m_AIMachineDBSize\\+AI_MACHINE_LIST_DEFAULT_SIZE_ < m_MaxNumOfAIMachines");
    for (CBaseAIMachine* machine : taken)
        source.ReleaseMachine(machine);
}

// The pool must have no machine in use, or the process stops. Its free chain has to be emptied
// together with the database, since it would otherwise hand out deleted machines. Numbering then
// starts again at 0.
TEST_F(CAIMachinesRegistryTest, DeletingAllMachinesNeedsThemBackAndLeavesNoStaleMachineInAPool)
{
    CAIMachinesRegistry registry;
    Register(registry, 3);
    CBaseAIMachine* machine = registry.GetMachine(3);
    EXPECT_DEATH(registry.DeleteAllMachines(), "GetCurrentUsed\\(\\)==0");
    registry.ReleaseMachine(machine);
    registry.DeleteAllMachines();
    EXPECT_EQ(registry.GetAIMachineDBSize(), 0u);
    EXPECT_EQ(registry.GetFiledMachine(0), nullptr);
    EXPECT_EQ(Pool(registry, 3).GetFreeCount(), 0);
    // Under ASan a stale machine would show here.
    CBaseAIMachine* fresh = registry.GetMachine(3);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->m_UniqueID, TUniqueID(0, 0));
    EXPECT_EQ(registry.GetAIMachineDBSize(), 100u);
    registry.ReleaseMachine(fresh);
}

// Each refused row differs from the accepted message (id 0, class 3, length 77) in one field. The
// id has to equal the place the next machine will take, so with an empty database both (1, 0) and
// (0, 1) are wrong. A refusal gives null, logs one error and files nothing.
TEST_F(CAIMachinesRegistryTest, AMachineMessageMakesTheNextMachineAndMalformedBodiesAreDropped)
{
    CAIMachinesRegistry registry;
    Register(registry, 3);
    TMsgFactory messages;
    CMsg* msg = messages.New(CTranferAIMAchineMsg::c_MsgId, 100);
    // The length is set after the fields are written, so that a row can declare 76 or 0 bytes
    // although a full body was written.
    auto fill = [&](TUniqueID id, int32_t classNumber, uint16_t length) {
        CTranferAIMAchineMsg fields;
        fields.m_UniqueID = id;
        fields.m_AIMachineType = classNumber;
        fields.m_OrderImportance = 4;
        fields.m_TargetAction = AI_VERB_ATTACK;
        ASSERT_TRUE(fields.Write(*msg));
        msg->SetDataLen(length);
    };
    struct TCase
    {
        const char* m_Name;
        TUniqueID m_ID;
        int32_t m_Class;
        uint16_t m_Length;
    };
    const std::vector<TCase> refused = {
        {"short body", TUniqueID(0, 0), 3, 76},
        {"empty body", TUniqueID(0, 0), 3, 0},
        {"class 64", TUniqueID(0, 0), 64, 77},
        {"negative class", TUniqueID(0, 0), -5, 77},
        {"class not registered", TUniqueID(0, 0), 4, 77},
        {"id ahead of the database", TUniqueID(1, 0), 3, 77},
        {"id with a high part", TUniqueID(0, 1), 3, 77},
    };
    for (const TCase& test : refused)
    {
        SCOPED_TRACE(test.m_Name);
        m_Log.Clear();
        fill(test.m_ID, test.m_Class, test.m_Length);
        EXPECT_EQ(registry.CreateMachineFromMessage(*msg), nullptr);
        EXPECT_EQ(m_Log.Count("Recoverable error."), 1u);
        EXPECT_EQ(registry.GetAIMachineDBSize(), 0u);
    }
    fill(TUniqueID(0, 0), 3, 77);
    CBaseAIMachine* machine = registry.CreateMachineFromMessage(*msg);
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->m_UniqueID, TUniqueID(0, 0));
    EXPECT_EQ(machine->m_OrderImportance, 4);
    EXPECT_EQ(machine->m_TargetAction, AI_VERB_ATTACK);
    EXPECT_EQ(static_cast<TPoolMachine*>(machine)->m_Tag, 77);
    // One machine was made, not a batch of 100, and it lies in the free chain although its pointer
    // was returned. It is therefore not released here: releasing a free machine stops the process.
    EXPECT_EQ(Pool(registry, 3).GetFreeCount(), 1);
    CMsg_delete(msg);
}

// The class is registered and the body complete, so the limit of 0 is what causes the refusal. A
// message gets null and a log line, where GetMachine would stop the process.
TEST_F(CAIMachinesRegistryTest, FullDatabaseRefusesAMachineMessage)
{
    Write("Client.ini", "[ClientAlloc]\nMaxNumOfAIMachines=0\n");
    CAIMachinesRegistry registry;
    Register(registry, 3);
    TMsgFactory messages;
    CMsg* msg = messages.New(CTranferAIMAchineMsg::c_MsgId, 100);
    CTranferAIMAchineMsg fields;
    fields.m_AIMachineType = 3;
    ASSERT_TRUE(fields.Write(*msg));
    EXPECT_EQ(registry.CreateMachineFromMessage(*msg), nullptr);
    EXPECT_EQ(m_Log.Count("the machine database is full"), 1u);
    CMsg_delete(msg);
}

// Three workers run, since the test's own thread takes part: two compete for the pool of class 1,
// while class 2 files its batches in the same database.
TEST_F(CAIMachinesRegistryTest, TwoThreadsTakeAndReleaseMachinesConcurrently)
{
    CAIMachinesRegistry registry;
    Register(registry, 1);
    Register(registry, 2);
    // Every third round gives back the oldest machine held, so takes and releases interleave.
    // After 300 rounds 100 have been returned and 200 are still held for the last loop.
    auto work = [&registry](int32_t classNumber) {
        std::vector<CBaseAIMachine*> held;
        for (int32_t round = 0; round < 300; ++round)
        {
            held.push_back(registry.GetMachine(classNumber));
            if (round % 3 == 2)
            {
                registry.ReleaseMachine(held.front());
                held.erase(held.begin());
            }
        }
        for (CBaseAIMachine* machine : held)
            registry.ReleaseMachine(machine);
    };
    std::thread a(work, 1);
    std::thread b(work, 2);
    work(1);
    a.join();
    b.join();
    // Read after both joins, so no thread is still filing machines. A number given out twice would
    // make the set smaller than the database.
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < registry.GetAIMachineDBSize(); ++i)
        ids.insert(registry.GetFiledMachine(i)->m_UniqueID.m_Low);
    EXPECT_EQ(ids.size(), registry.GetAIMachineDBSize());
    EXPECT_EQ(Pool(registry, 1).GetCurrentUsed(), 0);
    EXPECT_EQ(Pool(registry, 2).GetCurrentUsed(), 0);
    // With nothing in use, the free counts must add up to the database size; a machine lost from a
    // chain or entered twice would break the sum.
    EXPECT_EQ(Pool(registry, 1).GetFreeCount() + Pool(registry, 2).GetFreeCount(),
              static_cast<int32_t>(registry.GetAIMachineDBSize()));
}

// The thinking elements take their machines from the knowledge database once it is set up.
class CAIKnowledgeDBMachinesTest : public THighLevelFixture
{
};

// The inner block ends the database's life before the last checks, because its destruction has to
// clear the global machine source.
TEST_F(CAIKnowledgeDBMachinesTest, ThinkingElementsTakeAndReturnMachinesOfTheDatabase)
{
    {
        CAIKnowledgeDB database;
        ASSERT_TRUE(database.RegisterClass(7, "Seven", 0, &MakePoolMachine, nullptr, nullptr, nullptr, 0, nullptr));
        ASSERT_TRUE(database.RegisterClass(9, "Nine", 0, &MakePoolMachine, nullptr, nullptr, nullptr, 0, nullptr));
        ASSERT_TRUE(database.Setup());
        EXPECT_EQ(GetAIMachineSource(), &database);
        CBaseElement* unit = Thinking(0x2001);
        // The first request makes the first batch, so its machine is number 0 of the database.
        // Finding the same object there proves that the element did not use the fixture's own
        // source.
        ASSERT_EQ(unit->GetAIMachine(0), database.GetFiledMachine(0));
        EXPECT_EQ(unit->GetAIMachine(1)->m_AIMachineType, 9);
        EXPECT_EQ(unit->GetAIMachine(0)->m_DecideElement, unit);
        EXPECT_EQ(database.GetPool(7)->GetCurrentUsed(), 1);
        EXPECT_EQ(database.GetPool(9)->GetCurrentUsed(), 1);
        // The element is locked around the deletion. Its machines are not destroyed: they go back
        // to their pools, and number 0 is still filed, with its element pointer cleared.
        unit->Lock();
        unit->DeleteThinkingMachines();
        unit->Unlock();
        EXPECT_EQ(database.GetPool(7)->GetCurrentUsed(), 0);
        EXPECT_EQ(database.GetPool(9)->GetCurrentUsed(), 0);
        EXPECT_EQ(database.GetFiledMachine(0)->m_DecideElement, nullptr);
    }
    // Gone with the database.
    EXPECT_EQ(GetAIMachineSource(), nullptr);
    SetAIMachineSource(&m_Source);
}

// One message is loaded twice, first while its machines still belong to the first element, then
// after they were returned. The pointers kept from the first element stay valid in between,
// because released machines remain filed.
TEST_F(CAIKnowledgeDBMachinesTest, MachinesConnectedByIdentityAreHandedOutOnceAndComeBack)
{
    CAIKnowledgeDB database;
    ASSERT_TRUE(database.RegisterClass(7, "Seven", 0, &MakePoolMachine, nullptr, nullptr, nullptr, 0, nullptr));
    ASSERT_TRUE(database.RegisterClass(9, "Nine", 0, &MakePoolMachine, nullptr, nullptr, nullptr, 0, nullptr));
    ASSERT_TRUE(database.Setup());
    CBaseElement* first = Thinking(0x2001);
    CBaseElement* second = Thinking(0x2002);
    const CBaseAIMachine* seven = first->GetAIMachine(0);
    const CBaseAIMachine* nine = first->GetAIMachine(1);
    TMsgFactory messages;
    CMsg* msg = messages.New(200, 60);
    msg->SetDataLen(60);
    first->Lock();
    ASSERT_TRUE(first->DumpAIToStream(*msg));
    first->Unlock();

    // Still bound to the first element: the second gets none of them.
    second->Lock();
    // The load reports success although it connects nothing: machines in use are passed over and
    // stay with their owner.
    EXPECT_TRUE(second->LoadAIFromStream(*msg));
    second->Unlock();
    EXPECT_EQ(second->GetAIMachinesNum(), 0);
    EXPECT_EQ(seven->m_DecideElement, first);

    first->Lock();
    first->DeleteThinkingMachines();
    first->Unlock();
    second->Lock();
    EXPECT_TRUE(second->LoadAIFromStream(*msg));
    second->Unlock();
    ASSERT_EQ(second->GetAIMachinesNum(), 2);
    EXPECT_EQ(second->GetAIMachine(0), seven);
    EXPECT_EQ(second->GetAIMachine(1), nine);
    EXPECT_EQ(database.GetPool(7)->GetCurrentUsed(), 1);
    EXPECT_EQ(database.GetPool(9)->GetCurrentUsed(), 1);
    second->Lock();
    second->DeleteThinkingMachines();
    second->Unlock();
    EXPECT_EQ(database.GetPool(7)->GetCurrentUsed(), 0);
    EXPECT_EQ(database.GetPool(9)->GetCurrentUsed(), 0);
    CMsg_delete(msg);
    // Done while the database is still alive, so the global source no longer refers to it when it
    // goes out of scope.
    SetAIMachineSource(&m_Source);
}
