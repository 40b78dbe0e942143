/*
 * Exercises the element class registry: derivation, families and default states, prototypes by
 * number and name, checks on message types, re-typing in place, and prototype files read from a
 * catalog. The base fixture publishes its own registry, element allocator and identifier table
 * through CoreGlobals. Its Register helper enters classes whose factory builds CSecondKind, so an
 * element created as CFirstKind can be told from its re-typed successor. Where a test builds a
 * hierarchy, parents are registered before the classes that take state or family from them. The
 * catalog fixture adds a temporary directory tree and a configuration object, which its test hands
 * to a second registry.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/elements/TElementSnapshot.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/threads/CCriticalSection.h"
#include "platform/files/CPathResolver.h"

namespace
{
// Two small element classes. Both carry a message queue the way the low-level layer does,
// so re-typing must hand it over.
class CFirstKind : public CEngineElement
{
public:
    CFirstKind(TUniqueID id, CIDToPointerConverter* table) : CEngineElement(id, table) {}
    // The base is built first from the same snapshot; the queue is then moved out of it, so the
    // new element takes over the waiting records.
    explicit CFirstKind(TElementSnapshot& kept) : CEngineElement(kept), m_Queue(std::move(kept.m_MsgQueue)) {}
    // While an element is being re-typed GetRetypeSnapshot returns the snapshot, and the queue has
    // to go there before m_Queue is destroyed, or the next class would start without its messages.
    // In an ordinary destruction the pointer is null and records are popped until none is left.
    ~CFirstKind() override
    {
        if (TElementSnapshot* kept = GetRetypeSnapshot())
            kept->m_MsgQueue = std::move(m_Queue);
        else
            while (m_Queue.PopRecord())
                ;
    }
    virtual int Kind() const { return 1; }
    CChunkBasedQueue m_Queue;
};

// Its one constructor takes a snapshot, so it is built by re-typing. Kind shows that virtual calls
// reach the new class, and m_Extra that the derived constructor really ran in the old memory.
class CSecondKind : public CFirstKind
{
public:
    explicit CSecondKind(TElementSnapshot& kept) : CFirstKind(kept), m_Extra("second") {}
    int Kind() const override { return 2; }
    std::string m_Extra;
};

// Register passes sizeof(CSecondKind) to a registry bounded by this chunk size, so members added
// to the test classes must keep them within 256 bytes.
constexpr uint32_t c_ChunkSize = 256;

class EngineElementTypeMngrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Core.m_EngineElementTypeMngr = &m_Registry;
        m_Core.m_ElementsAllocator = &m_Elements;
        m_Core.m_IDToPointerConverter = &m_Table;
        CoreGlobals = &m_Core;
    }
    // The globals point at members of this fixture, so they are cleared before those members are
    // destroyed.
    void TearDown() override { CoreGlobals = nullptr; }

    // Enters a class named "Class" plus its number, for example "Class20", without a default
    // element. The default state 24 is esPresent, and the four prototype slots stay empty until a
    // test fills them.
    void Register(uint8_t type, uint8_t parent, bool newFamily = false, uint8_t defaultState = 24,
                  uint8_t prototypes = 4, const char* directory = "")
    {
        const std::string name = "Class" + std::to_string(type);
        m_Registry.RegisterElementClass(type, parent, &ElementFactory<CSecondKind>, sizeof(CSecondKind), prototypes,
                                        name.c_str(), directory, 0.0f, nullptr, defaultState, newFamily);
    }

    // Declaration order matters: the registry comes last and is destroyed first, while the
    // allocator and table behind the prototypes it owns still exist. Its null configuration means
    // that no catalog is read here.
    CAllocator m_Elements{c_ChunkSize, 8, 8, 0, 0, "Element Allocator"};
    CIDToPointerConverter m_Table;
    CCoreGlobals m_Core;
    EngineElementTypeMngr m_Registry{&m_Elements, nullptr};
};

TEST_F(EngineElementTypeMngrTest, DerivationChainDefaultStateAndFamilies)
{
    // The chain is 20 from 5 from 1 from 0. Type 1 inherits state 15 from 0 and type 20 inherits
    // 32 from 5; types 0 and 5 open families 0 and 1, and the other two join the family of their
    // parent.
    Register(0, 0, true, 15);
    Register(1, 0, false, InheritDefaultState);
    Register(5, 1, true, 32);
    Register(20, 5, false, InheritDefaultState);

    struct TCase
    {
        uint8_t m_Type, m_Queried;
        bool m_Is;
    };
    // A type counts as itself and as each of its ancestors, but not the other way round: 20 is a
    // 1, while 1 is not a 20. Type 2 is unregistered and matches nothing.
    const TCase cases[] = {{20, 0, true}, {20, 1, true}, {20, 5, true}, {20, 20, true}, {20, 2, false}, {1, 20, false}, {0, 0, true}, {0, 1, false}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.m_Type) << " is " << int(c.m_Queried));
        EXPECT_EQ(m_Registry.IsElementOfType(c.m_Type, c.m_Queried), c.m_Is);
    }
    EXPECT_EQ(m_Registry.GetDefaultState(1), esDead) << "255 takes the parent's state";
    EXPECT_EQ(m_Registry.GetDefaultState(20), esThinking);
    EXPECT_EQ(m_Registry.GetTypeFamily(1), 0);
    EXPECT_EQ(m_Registry.GetTypeFamily(20), 1);
    EXPECT_EQ(m_Registry.GetFamilyType(1), 5);
    EXPECT_EQ(m_Registry.GetFamilyCount(), 2);

    EXPECT_EQ(m_Registry.GetTypeByName("CLASS20"), 20);
    EXPECT_EQ(m_Registry.GetTypeByName("NoSuchClass"), -1);
    EXPECT_EQ(m_Registry.GetTypeByName(""), -1) << "an empty name must not match an unregistered type";
    EXPECT_EQ(m_Registry.GetTypeByName(nullptr), -1);

    // Here the question goes through the element, which carries type 20 without having been
    // re-typed; it must get the same answers as the registry gives for 20.
    CFirstKind element(TUniqueID::FromParts(3, 0), &m_Table);
    element.SetType(20);
    EXPECT_TRUE(element.IsElementOfType(0));
    EXPECT_FALSE(element.IsElementOfType(2));
}

TEST_F(EngineElementTypeMngrTest, FourteenFamiliesAtMost)
{
    // The threadsafe style runs the test again from its start in a new process for each death
    // check, rather than continuing from a fork. Googletest restores its flags after each test, so
    // a test that needs the style sets it itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint8_t type = 0; type < 14; ++type)
        Register(type, 0, true);
    Register(20, 13, false);
    EXPECT_EQ(m_Registry.GetFamilyCount(), 14);
    EXPECT_EQ(m_Registry.GetFamilyType(13), 13);
    EXPECT_EQ(m_Registry.GetTypeFamily(20), 13) << "a class without a family of its own takes its parent's";
    // Types 0 to 13 have used up all fourteen families, so a fifteenth must fail. The valid family
    // numbers are 0 to 13, which makes 14 the first one refused by GetFamilyType.
    EXPECT_DEATH(Register(14, 0, true), "m_FamilyCount<MaxElementTypeFamily");
    EXPECT_DEATH(m_Registry.GetFamilyType(14), "TypeFamily<m_FamilyCount");
}

TEST_F(EngineElementTypeMngrTest, ClassesMustFitAnElementChunk)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the size argument is too large, at 257 bytes against a chunk of 256, so no oversized
    // class has to exist. Matching "ChunkSize" makes sure the process died of the size.
    EXPECT_DEATH(m_Registry.RegisterElementClass(3, 0, &ElementFactory<CSecondKind>, c_ChunkSize + 1, 1, "Big", "",
                                                 0.0f, nullptr, 24, false),
                 "ChunkSize");
}

TEST_F(EngineElementTypeMngrTest, PrototypesByNameNumberAndReplacement)
{
    Register(0, 0, true);
    Register(7, 0, false, 24, 3);
    CFirstKind* first = CreateElement<CFirstKind>(NullElementID, &m_Table);
    CFirstKind* second = CreateElement<CFirstKind>(NullElementID, &m_Table);
    CFirstKind* other = CreateElement<CFirstKind>(NullElementID, &m_Table);
    ASSERT_TRUE(first && second && other);
    // Subtype 2 is registered before subtype 0 so that the list shows registration order, not
    // subtype order. Registering subtype 0 twice then puts second in the place of first instead of
    // adding a third entry.
    m_Registry.RegisterPrototype(7, 2, other, "Other");
    m_Registry.RegisterPrototype(7, 0, first, "Heavy Cavalry Of The Northern Marches");
    m_Registry.RegisterPrototype(7, 0, second, "Heavy Cavalry Of The Northern Marches II");
    EXPECT_EQ(m_Registry.GetPrototype(7, 0), second);
    EXPECT_EQ(m_Registry.GetPrototypeList(), (std::vector<CEngineElement*>{other, second}))
        << "a replaced prototype keeps its first position";
    EXPECT_EQ(m_Registry.GetPrototype(7, 3), nullptr) << "beyond the slots";
    // Type 255 is one past the table; it comes in server data and is refused, not asserted on.
    EXPECT_EQ(m_Registry.GetPrototype(255, 0), nullptr);
    EXPECT_EQ(m_Registry.GetNumOfPrototypes(255), 0);

    struct TCase
    {
        const char* m_Name;
        int m_SubType;
    };
    // Names are compared without regard to case over 24 characters at most, here up to "Heavy
    // Cavalry Of The Nor". A shorter name must match in full, so "Heavy" alone finds nothing.
    const TCase cases[] = {{"heavy cavalry of the northern marches II", 0},
                           {"HEAVY CAVALRY OF THE NORTXXXXXXXX", 0},  // differs after 24 characters
                           {"Other", 2},
                           {"Heavy", -1},
                           {"", -1}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(m_Registry.GetSubTypeByName(7, c.m_Name), c.m_SubType);
    }
    EXPECT_EQ(m_Registry.GetPrototypeEntryByName(7, "other")->m_Element, other);
    EXPECT_EQ(m_Registry.GetPrototypeEntryByName(7, "nothing"), nullptr);
    // The draw is random, so it is repeated: an even choice among all three slots would miss
    // subtype 1 in twenty draws only about 3 times in 10000.
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(m_Registry.GetRandomSubType(7), 1) << "subtype 1 has no element";
    EXPECT_EQ(m_Registry.GetRandomSubType(0), -1) << "no prototypes at all";
    // The elements other and second are still registered and belong to the registry, so they must
    // not be deleted here.
    delete first;  // replaced prototypes are their holder's to delete
}

TEST_F(EngineElementTypeMngrTest, MessageTypesAreRefusedNotAsserted)
{
    Register(0, 0, true);
    Register(7, 0, false, 24, 3);
    testing::internal::CaptureStderr();
    // Three slots allow subtypes 0 to 2. The refusals that follow are one for a subtype past the
    // slots, one for an unregistered type and one for type 255, and each has to log one line.
    EXPECT_TRUE(m_Registry.CheckMessageTypes(7, 2, "Create Prototype"));
    EXPECT_FALSE(m_Registry.CheckMessageTypes(7, 3, "Create Prototype"));
    EXPECT_FALSE(m_Registry.CheckMessageTypes(8, 0, "Create Prototype"));
    EXPECT_FALSE(m_Registry.CheckMessageTypes(255, 0, "Create Prototype"));
    const std::string log = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    // Searching again from at + 1 moves past the match just counted; starting from at would find
    // it forever.
    for (size_t at = log.find("Recoverable error."); at != std::string::npos; at = log.find("Recoverable error.", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << log;
}

TEST_F(EngineElementTypeMngrTest, RetypingKeepsIdLockTreeQueueAndAddress)
{
    Register(0, 0, true);
    Register(9, 0, false);
    // Recycle counter 3 makes the high word 0x301, so the later lookup by full identifier also
    // shows that the counter survived.
    const TUniqueID id = TUniqueID::FromParts(0x4001, 1, 3);
    CFirstKind* parent = CreateElement<CFirstKind>(TUniqueID::FromParts(1, 1), &m_Table);
    CFirstKind* before = CreateElement<CFirstKind>(TUniqueID::FromParts(2, 1), &m_Table);
    CFirstKind* element = CreateElement<CFirstKind>(id, &m_Table);
    CFirstKind* after = CreateElement<CFirstKind>(TUniqueID::FromParts(3, 1), &m_Table);
    CFirstKind* child = CreateElement<CFirstKind>(TUniqueID::FromParts(4, 1), &m_Table);
    // Inserted in this order, element has a sibling on both sides, so the links into it and out of
    // it can both be checked after re-typing.
    for (CFirstKind* sibling : {before, element, after})
        parent->InsertChild(*sibling);
    element->InsertChild(*child);
    element->SetOwner(parent);
    element->SetSubType(2);
    CAllocator messages(16, 2, 0, 0, 0, "Queue Chunks");
    TChunkRecord* queued[2] = {messages.GetChunk(0), messages.GetChunk(0)};
    element->m_Queue.PushRecord(queued[0]);
    element->m_Queue.PushRecord(queued[1]);
    TChunkRecord* chunk = element->GetChunkRecord();
    CCriticalSection* lock = &element->GetLock();

    // The lock is held across the call on purpose: it must stay the same object with the same
    // owner although the element around it is destroyed and built anew.
    element->Lock();
    CEngineElement* retyped = m_Registry.CreateElementInstance(element, 9);
    // The pointers are compared as void* because only the address is meant to be the same. The old
    // object has ended, so the test goes on through the returned pointer.
    ASSERT_EQ(static_cast<void*>(retyped), static_cast<void*>(element)) << "the address is kept";
    CSecondKind* second = static_cast<CSecondKind*>(retyped);
    EXPECT_EQ(second->Kind(), 2);
    EXPECT_EQ(second->m_Extra, "second");
    EXPECT_EQ(second->GetType(), 9);
    EXPECT_EQ(second->GetSubType(), 2);
    EXPECT_EQ(second->GetUniqueID(), id);
    EXPECT_EQ(m_Table.GetPointer(id), second) << "still registered";
    EXPECT_EQ(&second->GetLock(), lock);
    EXPECT_TRUE(second->IsLockedByThisThread()) << "the held lock survives";
    second->Unlock();
    EXPECT_EQ(second->GetChunkRecord(), chunk);
    EXPECT_EQ(second->GetOwnerPtr(), parent);
    EXPECT_EQ(second->GetParent(), parent);
    EXPECT_EQ(before->GetNextSibling(), second);
    EXPECT_EQ(second->GetNextSibling(), after);
    EXPECT_EQ(second->GetFirstChild(), child);
    EXPECT_EQ(child->GetParent(), second);
    // Both records must come out once and in the order they were pushed, which shows that the
    // queue was moved rather than drained by the old destructor.
    ASSERT_EQ(second->m_Queue.Size(), 2u);
    EXPECT_EQ(second->m_Queue.PopRecord(), queued[0]);
    EXPECT_EQ(second->m_Queue.PopRecord(), queued[1]);
    // The queue is empty again, so the records go back to the allocator they came from before it
    // leaves scope.
    for (TChunkRecord* record : queued)
        messages.FreeChunk(record);

    testing::internal::CaptureStderr();
    // Type 10 was not registered. The element must not be destroyed before that is noticed, so the
    // same pointer comes back and Kind still answers 2.
    EXPECT_EQ(m_Registry.CreateElementInstance(second, 10), second) << "unknown types change nothing";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Create element instance got an unknown type 10"),
              std::string::npos);
    EXPECT_EQ(second->Kind(), 2);

    // Children go before their parents: child hangs under second, and after, second and before
    // hang under parent. The table and the allocator must then be as empty as at the start.
    for (CFirstKind* leaf : {child, after})
        delete leaf;
    delete second;
    delete before;
    delete parent;
    EXPECT_EQ(m_Table.GetCount(), 0u);
    EXPECT_EQ(m_Elements.GetAvailableChunks(), m_Elements.GetTotalChunks()) << "every chunk went back";
}

// A catalog fixture on disk, read through the real configuration object. The data
// directory sits under "../DataFiles/Content/" as seen from a working folder beside it.
class EngineElementTypeMngrCatalogTest : public EngineElementTypeMngrTest
{
protected:
    void SetUp() override
    {
        EngineElementTypeMngrTest::SetUp();
        // A fresh folder each time: a death test's child never reaches TearDown, and a later
        // process given the same id would read what it left.
        std::string pattern = (std::filesystem::temp_directory_path() / "catalog-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters, so pattern has to be a
        // modifiable string and holds the real path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        std::filesystem::create_directories(m_Root / "Run");
        std::filesystem::create_directories(m_Root / "DataFiles" / "Content" / "Units");
        // Keys are subtypes. Subtype 1 is left out to exercise a missing file, and the spaces
        // around the second equals sign must not end up in the name. The temporary stream closes
        // at the end of the statement, so the file is complete before it is read.
        std::ofstream(m_Root / "DataFiles" / "Content" / "Units" / "catalog.dat")
            << "; units\n[PROTOTYPE FILES]\n0=Archer.dat\n2 = Knight.dat\n";
        m_OldDirectory = std::filesystem::current_path();
        std::filesystem::current_path(m_Root / "Run");
        ForgetResolvedPaths();  // relative names start elsewhere now
        ASSERT_TRUE(ConfigurationCreate(&m_Configuration));
        ASSERT_TRUE(m_Configuration->AddIniFile("../DataFiles/Content/Units/catalog.dat"));
    }
    void TearDown() override
    {
        // Null if SetUp stopped before the configuration was created.
        if (m_Configuration)
            m_Configuration->Destroy();
        // The working folder lies inside the tree about to be deleted, so the old directory is
        // restored first.
        std::filesystem::current_path(m_OldDirectory);
        ForgetResolvedPaths();  // relative names start elsewhere now
        std::filesystem::remove_all(m_Root);
        EngineElementTypeMngrTest::TearDown();
    }

    std::filesystem::path m_Root;
    std::filesystem::path m_OldDirectory;
    CConfiguration* m_Configuration = nullptr;
};

TEST_F(EngineElementTypeMngrCatalogTest, PrototypeFilesComeFromTheCatalog)
{
    // The fixture's own registry has no configuration, so the test makes one that does. It is
    // destroyed when the test body ends, before TearDown destroys the configuration it points to.
    EngineElementTypeMngr registry(&m_Elements, m_Configuration);
    registry.RegisterElementClass(0, 0, &ElementFactory<CSecondKind>, sizeof(CSecondKind), 0, "Base", "", 0.0f,
                                  nullptr, 24, true);
    registry.RegisterElementClass(30, 0, &ElementFactory<CSecondKind>, sizeof(CSecondKind), 3, "RaceUnit",
                                  "../DataFiles/Content/Units/", 0.0f, nullptr, 32, false);
    const char* names[] = {"Archer", "Scout", "Knight"};
    testing::internal::CaptureStderr();
    // Subtype 1 has no catalog entry: that is logged, but the prototype is registered all the same
    // and is found by name below.
    for (uint8_t sub = 0; sub < 3; ++sub)
        registry.RegisterPrototype(30, sub, CreateElement<CFirstKind>(NullElementID, &m_Table), names[sub]);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("a prototype was registered which does not have a .dat file! (type:30 subType:1)"),
              std::string::npos)
        << log;

    struct TCase
    {
        uint8_t m_SubType;
        const char* m_File;
        const char* m_Strings;
    };
    // The prototype file is the data directory followed by the catalog's name. For the string file
    // the leading "../DataFiles/Content/" gives way to "Strings/", so Units/Archer.dat keeps its
    // subfolder. Without a catalog entry both stay empty.
    const TCase cases[] = {
        {0, "../DataFiles/Content/Units/Archer.dat", "Strings/Units/Archer.dat"},
        {1, "", ""},
        {2, "../DataFiles/Content/Units/Knight.dat", "Strings/Units/Knight.dat"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(int(c.m_SubType));
        const TPrototypeEntry* entry = registry.GetPrototypeEntry(30, c.m_SubType);
        EXPECT_EQ(entry->m_PrototypeFile, c.m_File);
        EXPECT_EQ(entry->m_StringFile, c.m_Strings);
        // Index 15 is the last of the 16 slots, so this catches a reset that stops short of the
        // end.
        EXPECT_EQ(entry->m_AIMachines[15], NoAIMachine);
        EXPECT_EQ(registry.GetSubTypeByName(30, names[c.m_SubType]), c.m_SubType) << "found by name";
        EXPECT_EQ(registry.GetPrototypeEntry(30, c.m_SubType), registry.GetPrototypeEntryByName(30, names[c.m_SubType]));
    }
    EXPECT_EQ(registry.GetTypeByName("raceunit"), 30);
    EXPECT_EQ(registry.GetTypeName(30), "RaceUnit");
}
}  // namespace
