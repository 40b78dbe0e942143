/*
 * Checks how prototype elements get their data from configuration files: strings, numbers and
 * sections with inheritance, base parameters, the catalogue, AI machines and interface resources.
 * SetUp writes a small tree of .dat files to a new temporary folder, makes its Run folder the
 * current directory so that "../DataFiles" leads into that tree, and registers the types in a core
 * object published through CoreGlobals. The tests then call a template element for work on the
 * whole type, or a scratch element for a single subtype. TearDown releases the types before the
 * configuration and the core pointer, and removes the files last.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/files/CPathResolver.h"

namespace
{
// The host side of the machine names: "Guard" is class 4, "Scout" class 6.
class TPrototypeCore : public CCoreGlobals
{
public:
    int GetAIMachineClass(const char* name, bool& found) override
    {
        // An unknown name gives 0 with found false, so callers have to test found and not the
        // number.
        found = std::string(name) == "Guard" || std::string(name) == "Scout";
        return std::string(name) == "Guard" ? 4 : (found ? 6 : 0);
    }
};

// Two types with files: "Content" (10, data in Content/) and "Units" (11, parent 10, data
// in Content/Units/), written to a temporary tree and read through the real configuration.
class CBaseElementPrototypeTest : public ::testing::Test
{
protected:
    static constexpr uint8_t c_ContentType = 10;
    static constexpr uint8_t c_UnitType = 11;

    void SetUp() override
    {
        // This style starts the test program again for a death test, so SetUp runs in that child
        // too and makes a folder of its own.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // A fresh folder each time: a death test's child never reaches TearDown, and a later
        // process given the same id would read what it left.
        std::string pattern = (std::filesystem::temp_directory_path() / "prototype-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the writable buffer of the
        // string and not a literal.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        const std::filesystem::path content = m_Root / "DataFiles" / "Content";
        std::filesystem::create_directories(m_Root / "Run");
        std::filesystem::create_directories(content / "Units");
        // The top of the inheritance chain: values here are found when neither the prototype's
        // file nor Units/Default.dat has the key.
        Write(content / "Default.dat",
              "[BASE CLASS PARAMETERS]\nCorporeal=BigCorporeal\n[MMI]\nPortrait=9\nTree=1\nDialog=2\nSmallTree=3\n"
              "Hex=0x1F\nRatio=2.5\n");
        Write(content / "Units" / "Default.dat", "[BASE CLASS PARAMETERS]\nLOSRange=12\n[MMI]\nIcon=3\n");
        // The key is the subtype, and the gaps at 1, 3 and 4 show up any reader that counts
        // entries instead of using the key.
        Write(content / "Units" / "catalog.dat", "[PROTOTYPE FILES]\n0=Archer.dat\n2=Knight.dat\n5=Tower.dat\n");
        // Collects the edge cases: a LOSRange below the minimum, an empty Icon, a switch value
        // that is neither yes nor no, an unknown machine name, and an empty key 3 in front of a
        // valid key 4.
        Write(content / "Units" / "Archer.dat",
              "[BASE CLASS PARAMETERS]\nCorporeal=flyingcorporeal\nLOSRange=0\n[MMI]\nIcon=\n3DModel=archer.x\n"
              "3DModel Rotation=90\n3DModel No Rotation=Maybe\nLinkClass1=1A\n[AI MACHINES]\n0=Guard\n1=Dancer\n"
              "2=Scout\n3=\n4=Guard\n");
        // Has neither an MMI nor an AI MACHINES section, so its icon can come only from a default
        // file and its machine list is empty.
        Write(content / "Units" / "Knight.dat", "[BASE CLASS PARAMETERS]\nCorporeal=7\nLOSRange=40\n");
        Write(content / "Units" / "Tower.dat",
              "[BASE CLASS PARAMETERS]\nCorporeal=StationaryCorporeal\nWidth=3\nWidthPad=2\n");
        // The current directory belongs to the whole process, so it is kept here for TearDown to
        // restore.
        m_OldDirectory = std::filesystem::current_path();
        std::filesystem::current_path(m_Root / "Run");
        ForgetResolvedPaths();  // relative names start elsewhere now

        ASSERT_TRUE(ConfigurationCreate(&m_Configuration));
        CoreGlobals = &m_Core;
        m_Core.m_Configuration = m_Configuration;
        m_Core.m_EngineElementTypeMngr = m_Types.get();
        m_Core.m_IDToPointerConverter = &m_IDs;
        m_Core.m_ElementsAllocator = &m_Elements;
        m_Core.m_MMIController = &m_MMI;
        // Parents are registered before the types that name them, which builds the chain 11, 10,
        // 0.
        m_Types->RegisterElementClass(0, 0, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 0, "Base", "", 0.f,
                                      nullptr, 24, true);
        m_Types->RegisterElementClass(c_ContentType, 0, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 0,
                                      "Content", "../DataFiles/Content/", 0.f, nullptr, 24, true);
        m_Types->RegisterElementClass(c_UnitType, c_ContentType, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 6,
                                      "Units", "../DataFiles/Content/Units/", 0.f, nullptr, 24, false);
        // These subtypes match the keys of catalog.dat and are used as indexes into c_Names. The
        // type manager takes the elements over, and they go when it is reset.
        for (uint8_t sub : {0, 2, 5})
            m_Types->RegisterPrototype(c_UnitType, sub, new CBaseElement(NullElementID, false), c_Names[sub]);
        // Has a type but no file of its own; calls that concern every prototype of the type are
        // made on it.
        m_Template = new CBaseElement(NullElementID, false);
        m_Template->SetType(c_UnitType);
    }

    void TearDown() override
    {
        delete m_Template;
        m_Types.reset();  // its prototypes go while the core is set
        m_Configuration->Destroy();
        CoreGlobals = nullptr;
        // Leaves the temporary folder before it is deleted, since the process is still standing in
        // its Run folder.
        std::filesystem::current_path(m_OldDirectory);
        ForgetResolvedPaths();  // relative names start elsewhere now
        std::filesystem::remove_all(m_Root);
    }

    static void Write(const std::filesystem::path& path, const char* text) { std::ofstream(path) << text; }
    // Sets type and subtype only. No file is read and the registered prototype is not touched, so
    // each test gets an element without loaded values; m_Scratch owns it.
    CBaseElement* Prototype(uint8_t subType)
    {
        CBaseElement* element = new CBaseElement(NullElementID, false);
        element->SetType(c_UnitType);
        element->SetSubType(subType);
        m_Scratch.emplace_back(element);
        return element;
    }

    // Indexed by subtype; the empty entries fill the gaps of the catalogue.
    static constexpr const char* c_Names[6] = {"Archer", "", "Knight", "", "", "Tower"};
    static constexpr const char* c_Archer = "../DataFiles/Content/Units/Archer.dat";
    std::filesystem::path m_Root;
    std::filesystem::path m_OldDirectory;
    CConfiguration* m_Configuration = nullptr;
    TPrototypeCore m_Core;
    CAllocator m_Elements{2048, 8, 8, 0, 0, "Prototype Test"};
    std::unique_ptr<EngineElementTypeMngr> m_Types = std::make_unique<EngineElementTypeMngr>(nullptr, nullptr);
    CIDToPointerConverter m_IDs;
    CRecordingMMIHandler m_MMI;
    CBaseElement* m_Template = nullptr;
    struct TDelete
    {
        void operator()(CBaseElement* element) const { delete static_cast<CEngineElement*>(element); }
    };
    // Declared last, so it is destroyed first, while the allocator and the type manager's member
    // still exist. That happens after TearDown, when CoreGlobals is already null.
    std::vector<std::unique_ptr<CBaseElement, TDelete>> m_Scratch;
};
}  // namespace

TEST_F(CBaseElementPrototypeTest, StringsAreFoundInTheFileThenTheDefaultFilesUpTheTypeChain)
{
    struct TCase
    {
        const char* m_Name;
        const char* m_Section;
        const char* m_Key;
        bool m_Inherit;
        const char* m_Expected;
    };
    const TCase cases[] = {
        {"in the file", "MMI", "3DModel", true, "archer.x"},
        {"present but empty: empty, not inherited", "MMI", "Icon", true, ""},
        {"from the type's Default.dat", "BASE CLASS PARAMETERS", "LOSRange", true, "0"},
        {"from the parent type's Default.dat", "MMI", "Portrait", true, "9"},
        {"absent everywhere: the default", "MMI", "Nothing", true, "fallback"},
        {"no inheritance asked: the default", "MMI", "Portrait", false, "fallback"},
    };
    CBaseElement* archer = Prototype(0);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        char buffer[64];
        (void)archer->GetElementString(c.m_Section, c.m_Key, "fallback", buffer, sizeof(buffer), c_Archer, c.m_Inherit);
        EXPECT_STREQ(buffer, c.m_Expected);
    }
    char16_t wide[16];
    // The wide form inherits past an empty value.
    EXPECT_EQ(archer->GetElementStringW("MMI", "Icon", u"x", wide, 16, c_Archer, true), 1u);
    // The narrow form stops at the empty Icon of Archer.dat, but this one goes on to
    // Units/Default.dat and finds 3.
    EXPECT_EQ(std::u16string(wide), u"3");
    char small[4];
    // The result is the full length of "archer.x", 8, not the three characters that fit beside the
    // terminator. A result of at least the buffer size therefore means that the text was cut.
    EXPECT_EQ(archer->GetElementString("MMI", "3DModel", "", small, sizeof(small), c_Archer, true), 8u);
    EXPECT_STREQ(small, "arc");  // cut to the buffer, terminated
}

TEST_F(CBaseElementPrototypeTest, NumbersInheritAndReadHexadecimalAfterThePrefix)
{
    CBaseElement* archer = Prototype(0);
    // Neither Archer.dat nor Units/Default.dat has this key, so the search climbs two levels to
    // Content/Default.dat.
    EXPECT_EQ(archer->GetElementInt("MMI", "Hex", 0, c_Archer, true), 0x1F);
    // An empty value ends the search here as well: the answer is 77, although Units/Default.dat
    // holds 3.
    EXPECT_EQ(archer->GetElementInt("MMI", "Icon", 77, c_Archer, true), 77);  // empty: the default
    EXPECT_EQ(archer->GetElementInt("MMI", "Portrait", 0, c_Archer, true), 9);
    EXPECT_FLOAT_EQ(archer->GetElementFloat("MMI", "Ratio", 0.f, c_Archer, true), 2.5f);
    EXPECT_NE(archer->GetElementSection(c_Archer, "AI MACHINES"), nullptr);
    const CConfigSection* inherited = archer->GetElementSection(c_Archer, "Nope");
    EXPECT_EQ(inherited, nullptr);
    ASSERT_NE(archer->GetElementSection(c_Archer, "BASE CLASS PARAMETERS"), nullptr);
}

TEST_F(CBaseElementPrototypeTest, TheBaseParametersOfEachPrototypeFile)
{
    struct TCase
    {
        const char* m_File;
        uint8_t m_Corporeal;
        uint8_t m_Offset;
        uint8_t m_Padded;
        uint8_t m_Range;
    };
    // The range is kept within 1 to 16, so 0 becomes 1 and 40 becomes 16, while Tower has none and
    // takes 12 from Units/Default.dat. Corporeal accepts a name in any letter case or a plain
    // number. Files without a Width give 0 for both offsets.
    const TCase cases[] = {
        {"Archer.dat", _FLYING_CORPOREAL_, 0, 0, 1},      // LOSRange 0 is clamped up
        {"Knight.dat", 7, 0, 0, 16},                      // a number is kept; 40 clamped down
        {"Tower.dat", _STATIONARY_CORPOREAL_, 2, 6, 12},  // Width 3, WidthPad 2; inherited range
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_File);
        // The subtype is 0 for each file; the path passed to ReadFromFile decides what is loaded.
        CBaseElement* element = Prototype(0);
        EXPECT_TRUE(element->ReadFromFile(("../DataFiles/Content/Units/" + std::string(c.m_File)).c_str()));
        EXPECT_EQ(element->GetCorporealState(), c.m_Corporeal);
        EXPECT_EQ(element->GetPositionoffsets(), c.m_Offset);
        EXPECT_EQ(element->GetPaddedPositionoffsets(), c.m_Padded);
        EXPECT_EQ(element->GetLOSRange(), c.m_Range);
    }
}

TEST_F(CBaseElementPrototypeTest, LoadingATypeMakesOnePrototypePerCatalogueEntry)
{
    std::list<CBaseElement*> prototypes;
    // The result is the number of prototypes made, one for each of the three catalogue keys.
    EXPECT_EQ(m_Template->ReadFromFile(prototypes), 3);
    std::vector<uint8_t> subTypes;
    for (CBaseElement* prototype : prototypes)
    {
        subTypes.push_back(prototype->GetSubType());
        EXPECT_EQ(prototype->GetType(), c_UnitType);
        EXPECT_EQ(prototype->GetUniqueID(), NullElementID);
        // The list holds plain pointers that the caller owns, so they are handed to m_Scratch for
        // deletion.
        m_Scratch.emplace_back(prototype);
    }
    EXPECT_EQ(subTypes, (std::vector<uint8_t>{0, 2, 5}));
    const TPrototypeFileList files = m_Template->GetListOfPrototypeFiles();
    ASSERT_EQ(files.size(), 3u);
    // The second number is the catalogue key 2, not the position 1, and the path is the type's
    // folder joined with the file name.
    EXPECT_EQ(files[1], (std::pair<std::string, int32_t>{"../DataFiles/Content/Units/Knight.dat", 2}));
}

TEST_F(CBaseElementPrototypeTest, AIMachinesOfAPrototypeSkipUnknownNamesAndStopAtTheFirstEmptyKey)
{
    ASSERT_TRUE(m_Template->RegisterAIResources());
    const TPrototypeEntry* archer = m_Types->GetPrototypeEntry(c_UnitType, 0);
    // Guard gives 4, Dancer is unknown and leaves no gap, and Scout gives 6. The empty key 3 ends
    // the list, so the Guard at key 4 is not read and two classes remain.
    ASSERT_EQ(archer->m_NumOfAIMachines, 2);
    EXPECT_EQ(archer->m_AIMachines[0], 4);
    EXPECT_EQ(archer->m_AIMachines[1], 6);
    EXPECT_EQ(m_Types->GetPrototypeEntry(c_UnitType, 2)->m_NumOfAIMachines, 0);
    uint8_t classes[16];
    // Starts at a wrong value to show that the count is set to 0 even when the call returns false.
    uint8_t count = 9;
    EXPECT_FALSE(m_Template->ReadAIMachines("../DataFiles/Content/Units/Knight.dat", classes, count));
    EXPECT_EQ(count, 0);
}

TEST_F(CBaseElementPrototypeTest, InterfaceResourcesAreRegisteredWithInheritedNumbers)
{
    // Only subtype 0 gets a name, so subtype 2 can show what happens when one is missing.
    m_MMI.SetResourceName(c_UnitType, 0, 0, u"Archer");
    EXPECT_TRUE(m_Template->RegisterMMIResources());
    std::map<std::pair<int, int>, CRecordingMMIHandler::TResource> registered;
    for (const CRecordingMMIHandler::TResource& resource : m_MMI.GetResources())
        registered[std::make_pair(resource.m_SubType, resource.m_Kind)] = resource;
    // Indexing the map adds an empty entry for a pair that was not registered, so absence has to
    // be checked with count and not through this helper.
    auto at = [&](int subType, int kind) { return registered[std::make_pair(subType, kind)]; };
    EXPECT_EQ(at(0, 11).m_Text, " archer.x Rot=90");        // "Maybe" is no rotation switch
    // The file says 1A without a 0x prefix and it is still read as hexadecimal: 0x1A is 26.
    EXPECT_EQ(at(0, 13).m_Number, 0x1A);                    // LinkClass1
    EXPECT_EQ(at(0, 0).m_Number, 9);                        // Portrait from Content/
    EXPECT_EQ(registered.count(std::make_pair(0, 4)), 0u);  // Icon empty: not registered
    EXPECT_EQ(at(2, 4).m_Number, 3);                        // Icon from Units/
    // The scratch element has loaded no file, so its name has to be found through its type and
    // subtype.
    EXPECT_EQ(Prototype(0)->GetName(), u"Archer");
    EXPECT_EQ(Prototype(2)->GetName(), c_MissingResourceName);  // a placeholder, not a stop
    const TPrototypeEntry* knight = m_Types->GetPrototypeEntry(c_UnitType, 2);
    ASSERT_TRUE(knight->m_ClientExtraInfo);
    // Built with a length because a literal "\0" would convert to an empty string; the entry
    // expected here is one zero byte.
    EXPECT_EQ((*knight->m_ClientExtraInfo)[0], std::string(1, '\0'));
}
