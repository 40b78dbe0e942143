/*
 * Covers how an element's full name is put together from a prefix, a base name and a suffix. The
 * id selects an entry from the class prototype's string file; where that gives nothing, the front
 * end is asked, and without a front end the text stays empty. The fixture registers a county
 * prototype and appends name texts to its file, while a recording handler plays the front end.
 * Tests that read the log stop the client first.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "platform/files/Profile.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/players/CCountyPlayer.h"
#include "rulebook/world/ElementNames.h"

class ElementNamesTest : public TContentFixture
{
protected:
    // The handler is a member of this fixture, so the core must let go of it before the base
    // teardown and before the fixture is destroyed.
    void TearDown() override
    {
        m_Core.m_MMIController = nullptr;
        TContentFixture::TearDown();
    }
    // A county player made the prototype of type 28, subtype 0.
    CBaseElement* CountyPrototype()
    {
        // From registration on the registry owns this element, so tests use the returned pointer
        // but must not delete it.
        auto* county = CreateElementInChunk<CCountyPlayer>(*m_Core.GetElementsAllocator(),
                                                           TUniqueID::FromParts(0x7000, 0), false);
        if (!county)
            return nullptr;
        // The registry owns its prototypes.
        EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
        types.RegisterPrototype(CCountyPlayer::c_ElementType, 0, county, "County");
        // The entry can be looked up only once the prototype is registered. Its string file is the
        // one WriteNameTexts later extends.
        if (TPrototypeEntry* entry = types.GetPrototypeEntry(CCountyPlayer::c_ElementType, 0))
            entry->m_StringFile = "../DataFiles/Content/Players/CountyPlayers/CountyNames.txt";
        return county;
    }
    // Appends the name texts to the content string file of `prototype`.
    void WriteNameTexts(CBaseElement* prototype, const std::string& text)
    {
        ASSERT_NE(prototype, nullptr);
        const std::string file = prototype->GetContentStringFileName();
        ASSERT_FALSE(file.empty());
        // The file name is relative to the run directory. Appending keeps the names already in the
        // file.
        std::ofstream out(m_Root / "run" / file, std::ios::app);
        // The leading line break makes the first section header start a line even if the file does
        // not end with one.
        out << "\n"
            << text;
        // The text has to be on disk before the cache is dropped; otherwise the next read could
        // bring back the file without it.
        out.close();
        FlushPrivateProfileCache();
    }
    CRecordingMMIHandler m_MMI;
};

TEST_F(ElementNamesTest, TheIdPicksTheTextsAndTheInterfaceFillsTheRest)
{
    Start(prNoCommClient);
    m_Core.m_MMIController = &m_MMI;
    CBaseElement* prototype = CountyPrototype();
    ASSERT_NE(prototype, nullptr);
    const uint8_t type = prototype->GetType(), subType = prototype->GetSubType();
    m_MMI.SetNameSuffix(type, subType, u"of the Wilds");
    // Entry 2 is empty under NamePrefix but filled under NonSepPrefix, whose text is joined
    // without a space: "GlenMill" against "Old Mill". Num=0 leaves the file without suffixes, so
    // the front end's is used.
    WriteNameTexts(prototype, "[NamePrefix]\nNum=4\n0=Old\n2=\n[NonSepPrefix]\n2=Glen\n[NameSuffix]\nNum=0\n");
    // Player number 10 gives 10 % 4 = 2, hence "Glen"; the 5 in the low 13 bits does not matter.
    // Number 4 wraps to entry 0. Number 1 picks an entry the file lacks, and the front end has no
    // prefix to offer either.
    const struct
    {
        uint32_t m_Low;
        const char16_t* m_Prefix;
        const char16_t* m_Full;
    } cases[] = {
        // A player class counts by player number: the id shifted right by 13.
        {0, u"Old ", u"Old Mill of the Wilds"},
        {4u << 13, u"Old ", u"Old Mill of the Wilds"},
        {10u << 13 | 5, u"Glen", u"GlenMill of the Wilds"},
        {0xFFFFC000u, u"", u"Mill of the Wilds"},  // player number -2: no text
        {1u << 13, u"", u"Mill of the Wilds"},
    };
    for (const auto& c : cases)
    {
        const TUniqueID id = TUniqueID::FromParts(c.m_Low, 0);
        EXPECT_EQ(GetElementPrefix(id, type, subType), c.m_Prefix) << c.m_Low;
        EXPECT_EQ(GetElementSuffix(id, type, subType), u" of the Wilds");
        EXPECT_EQ(WrapFullName(u"Mill", id, type, subType, 0), c.m_Full) << c.m_Low;
    }
}

TEST_F(ElementNamesTest, TextIndexesKeepTheSignedRemainder)
{
    // C++ division truncates towards zero, so -7 % 3 is -1, an index with no text. A count of 0
    // must be caught before the division and gives -1. The lowest int32 with a count of -1 would
    // overflow in a plain remainder, yet 0 is expected.
    const struct
    {
        TUniqueID m_Id;
        bool m_Player;
        int32_t m_Count;
        int32_t m_Index;
    } cases[] = {
        {TUniqueID::FromParts(7, 0), false, 3, 1},
        {TUniqueID::FromParts(0xFFFFFFF9u, 0), false, 3, -1},  // -7: no text
        {TUniqueID::FromParts(10u << 13, 0), true, 4, 2},
        {TUniqueID::FromParts(10u << 13 | 0x1FFF, 0), true, 4, 2},
        {TUniqueID::FromParts(5, 0), false, 0, -1},
        {TUniqueID::FromParts(0x80000000u, 0), false, -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameTextIndex(c.m_Id, c.m_Player, c.m_Count), c.m_Index) << c.m_Id.GetLowPart();
}

TEST_F(ElementNamesTest, AClassWithoutPrototypeIsNamedByTheInterface)
{
    Start(prNoCommClient);
    m_Core.m_MMIController = &m_MMI;
    m_MMI.SetNamePrefix(250, 9, u"Strange");
    m_MMI.SetNameSuffix(250, 9, u"thing");
    const TUniqueID id = TUniqueID::FromParts(0x1234, 0);
    // The separating space belongs to the text: after a prefix, before a suffix. Joining the parts
    // therefore needs no further spaces.
    EXPECT_EQ(GetElementPrefix(id, 250, 9), u"Strange ");
    EXPECT_EQ(GetElementSuffix(id, 250, 9), u" thing");
    EXPECT_EQ(WrapFullName(u"x", id, 250, 9, 0), u"Strange x thing");
    // Without a front end the same call must not fail; the base name comes back alone.
    m_Core.m_MMIController = nullptr;
    EXPECT_EQ(WrapFullName(u"x", id, 250, 9, 0), u"x") << "no interface: empty texts";
    Stop();
    size_t refused = 0;
    for (const auto& line : LogTexts(prNoCommClient))
        refused += line.find("Recoverable error. No prototype of type 250 subtype 9") != std::string::npos ? 1 : 0;
    // Several names were asked for above, with and without a front end, and together they may
    // leave only one line.
    EXPECT_EQ(refused, 1u) << "one line for the class, not one for each name asked for";
}

TEST_F(ElementNamesTest, AMissingPrototypeIsLoggedOncePerClass)
{
    Start(prNoCommClient);
    m_Core.m_MMIController = &m_MMI;
    // Classes no other test names: the log is kept for the process's life.
    const struct
    {
        uint8_t m_Type;
        uint8_t m_SubType;
    } names[] = {{32, 200}, {32, 200}, {32, 201}, {33, 200}, {32, 201}, {32, 200}};
    for (const auto& n : names)
        GenerateFullNameFromId(TUniqueID::FromParts(0x99, 0), n.m_Type, n.m_SubType);
    Stop();
    const struct
    {
        const char* m_Line;
        size_t m_Count;
    } expected[] = {
        {"Recoverable error. No prototype of type 32 subtype 200 to name an element after", 1},
        {"Recoverable error. No prototype of type 32 subtype 201 to name an element after", 1},
        {"Recoverable error. No prototype of type 33 subtype 200 to name an element after", 1},
    };
    const std::vector<std::string> log = LogTexts(prNoCommClient);
    for (const auto& e : expected)
    {
        size_t count = 0;
        for (const auto& line : log)
            count += line.find(e.m_Line) != std::string::npos ? 1 : 0;
        EXPECT_EQ(count, e.m_Count) << e.m_Line;
    }
}

TEST_F(ElementNamesTest, UnknownAndDummyIdsTakeTheGeneratedName)
{
    Start(prNoCommClient);
    const TUniqueID id = TUniqueID::FromParts(0x4321, 0);
    // No element is made with this id, so GetFullNameFromId has nothing to look up and must fall
    // back on the generated name. The name is compared with a second call instead of a fixed text;
    // what counts is that it depends on the id and class alone.
    const std::u16string generated = GenerateFullNameFromId(id, CCountyPlayer::c_ElementType, 0);
    EXPECT_EQ(GenerateFullNameFromId(id, CCountyPlayer::c_ElementType, 0), generated) << "same id, same name";
    EXPECT_EQ(GetFullNameFromId(id, CCountyPlayer::c_ElementType, 0), generated);
}
