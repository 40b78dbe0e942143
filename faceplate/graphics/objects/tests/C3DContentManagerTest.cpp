/*
 * Checks how object definition lines are parsed and how the content database turns them into
 * shared models, textures and bound instances. Some tests call ParseDefinitionLine directly; the
 * others store a line in a recording controller and let the database fetch it when a (type,
 * subtype) slot is first looked up or reloaded. The default definition comes from the line of slot
 * (cetGraphics, 0), so that line and the media directory must be set before Init. Refusals are
 * checked through the device fixture's log, which gathers lines for the whole test unless it is
 * cleared. The last fixture produces its lines through an element's own registration instead of
 * writing them by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bedrock/elements/CBaseElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/elements/tests/TEngineElementsFixture.h"
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DObject.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "platform/files/Profile.h"
#include "platform/text/SNPrintf.h"

namespace
{
// One step of the Rotation option, a quarter turn in radians: Rotation=1 must read as this value
// and Facing=2 as twice it.
constexpr float c_HalfPi = 3.1415927f * 0.5f;

// What a line gives; NaN leaves a value unchecked.
struct TLineCase
{
    const char* m_Line;
    bool m_Accepted;
    // Compared for refused lines too: the parser hands back the name it read even when it then
    // refuses the line, and an empty one for an empty line.
    const char* m_Name;
    float m_Size;
    float m_Rotation;
    float m_StepSize;
    float m_ShadowSize;
    float m_WeaponScaling;
    int32_t m_HoverMode;
    float m_HoverHeight;
    uint8_t m_Static;
    const char* m_Logged;  // a log line the case must write, or null
};

// Stands in the refused rows, where the parsed numbers mean nothing. NaN equals nothing, itself
// included, so ExpectNear has to look for it with isnan and not with a comparison.
constexpr float c_Any = NAN;

// An accepted row spells out every option, so it also proves that the ones its line leaves out
// keep their defaults: rotation 0, step, shadow size and weapon scaling 1, no hover, not static.
// The first row reads as size 2.5, one quarter turn, shadow size 0 from NoShadow and static 1.
// Accepted rows with a log text show that an unknown option or hover letter is reported without
// losing the line.
const TLineCase c_Lines[] = {
    {"unit.k3o 2.5 Rotation=1 NoShadow Static", true, "unit.k3o", 2.5f, c_HalfPi, 1.f, 0.f, 1.f, 0, 0.f, 1, nullptr},
    // The prototype writer's short keys.
    {" unit.k3o 1 Rot=1", true, "unit.k3o", 1.f, c_HalfPi, 1.f, 1.f, 1.f, 0, 0.f, 0, nullptr},
    {" unit.k3o 1 Step=0.5", true, "unit.k3o", 1.f, 0.f, 0.5f, 1.f, 1.f, 0, 0.f, 0, nullptr},
    {" unit.k3o 1 WeaponScaling1.5", true, "unit.k3o", 1.f, 0.f, 1.f, 1.f, 1.5f, 0, 0.f, 0, nullptr},
    {"unit.k3o 1 WeaponScaling=1.5", true, "unit.k3o", 1.f, 0.f, 1.f, 1.f, 1.5f, 0, 0.f, 0, nullptr},
    {" unit.k3o 1 Emitter=smoke", true, "unit.k3o", 1.f, 0.f, 1.f, 1.f, 1.f, 0, 0.f, 0,
     "Unknown object parameter for unit.k3o: Emitter=smoke"},
    {"unit.k3o 1 Hover=W1.5", true, "unit.k3o", 1.f, 0.f, 1.f, 1.f, 1.f, hmWater, 1.5f, 0, nullptr},
    {"unit.k3o 1 Hover=E2", true, "unit.k3o", 1.f, 0.f, 1.f, 1.f, 1.f, hmEffect, 2.f, 0, nullptr},
    {"unit.k3o 1 Hover=X1", true, "unit.k3o", 1.f, 0.f, 1.f, 1.f, 1.f, hmTerrain, 1.f, 0,
     "Unknown effect position X for unit.k3o"},
    {"unit.k3o 3 Facing=2 MovementSpeed=0.25 ShadowSize=2", true, "unit.k3o", 3.f, 2 * c_HalfPi, 0.25f, 2.f, 1.f, 0,
     0.f, 0, nullptr},
    {"unit.k3o 1 static", true, "unit.k3o", 1.f, 0.f, 1.f, 1.f, 1.f, 0, 0.f, 1, nullptr},
    // A number beyond 32 bits leaves the option as it was.
    {"unit.k3o 1 Rotation=99999999999", true, "unit.k3o", 1.f, 0.f, 1.f, 1.f, 1.f, 0, 0.f, 0, nullptr},
    // Refused: the default definition stands in.
    {" unit.k3o 1 Offset=1,1", false, "unit.k3o", c_Any, c_Any, c_Any, c_Any, c_Any, 0, 0.f, 0,
     "Offset option no longer available"},
    {"unit.k3o", false, "unit.k3o", c_Any, c_Any, c_Any, c_Any, c_Any, 0, 0.f, 0,
     "Object 'unit.k3o' of type 22 and subtype 5 doesn't have a valid size"},
    {"unit.k3o big", false, "unit.k3o", c_Any, c_Any, c_Any, c_Any, c_Any, 0, 0.f, 0,
     "No parameters for type 22 subtype 5"},
    {"", false, "", c_Any, c_Any, c_Any, c_Any, c_Any, 0, 0.f, 0, "No parameters for type 22 subtype 5"},
};

// The definition lines the shipped Gfx.ini holds for the graphic types: (type, subtype, line).
struct TShippedLine
{
    uint8_t m_Type, m_SubType;
    std::string m_Line;
};
// Walks the five graphic sections of the ini file and returns each key's line with the type number
// paired to its section here. The expectations inside report on the calling test, which still gets
// the lines read so far.
std::vector<TShippedLine> ShippedLines()
{
    const std::string file = std::string(QV_SAMPLE_MEDIA) + "/../Gfx.ini";
    const std::pair<const char*, uint8_t> types[] = {
        {"Graphics", 14}, {"GraphicsEffect", 15}, {"Parts", 18}, {"Banners", 19}, {"Ruins", 20}};
    std::vector<TShippedLine> lines;
    for (const auto& [name, type] : types)
    {
        // The "Types" section must list the name with an empty value. The default "missing" tells
        // that apart from a name that is not there at all.
        EXPECT_EQ(GetPrivateProfileStdString("Types", name, "missing", file.c_str()), "") << name;
        std::vector<char> keys(4096);
        // A null key asks for all key names of the section, each ended by a null character and
        // laid end to end in the buffer. All names of a section together must fit in its 4096
        // characters.
        const uint32_t length = GetPrivateProfileString(name, nullptr, "", keys.data(), uint32_t(keys.size()), file.c_str());
        // Stepping by the name's length plus one lands on the next name: after "1F" at offset 0
        // comes offset 3. The loop ends at the returned length or at an empty name, whichever
        // comes first.
        for (const char* key = keys.data(); key < keys.data() + length && *key; key += std::strlen(key) + 1)
        {
            // Keys are subtypes in hexadecimal, so "1F" is 31. A key that does not start with a
            // hexadecimal digit makes stoul throw, which fails the test.
            const uint32_t subType = uint32_t(std::stoul(key, nullptr, 16));
            // The cast below keeps only the low byte, so a key of 100 (256) would pass for subtype
            // 0 without this check.
            EXPECT_LT(subType, 256u) << name << " " << key;
            lines.push_back({type, uint8_t(subType), GetPrivateProfileStdString(name, key, "", file.c_str())});
        }
    }
    return lines;
}

// Compares within 1e-6, as the rotation goes through a multiplication and need not match to the
// last bit. The line is put in the message to tell which row failed.
void ExpectNear(float expected, float actual, const char* what, const char* line)
{
    if (!std::isnan(expected))
    {
        EXPECT_NEAR(actual, expected, 1e-6f) << what << " of \"" << line << "\"";
    }
}

// The database on the recording device, its lines from a recording controller.
class C3DContentManagerTest : public ::testing::Test
{
protected:
    // Leaves the database without a definition line and without a call to Init, so that each test
    // can set up its own default first or see what happens without one.
    void SetUp() override
    {
        ASSERT_TRUE(m_Device.Start());
        m_Content = std::make_unique<C3DContentManager>(m_Device.M());
        m_Content->SetResManager(m_MMI.GetResManager());
    }
    // The database goes first, while the device and the controller it points to are still alive.
    void TearDown() override { m_Content.reset(); }

    // Stores the text under resource kind 11, where the database looks for a slot's definition
    // line. A slot that is already loaded does not notice a new line until ReloadDefinition is
    // called for it.
    void Line(uint8_t type, uint8_t subType, const std::string& text)
    {
        (void)m_MMI.SetResourceData(11, type, subType, text.c_str(), 0);
    }
    // Searches everything logged since the start of the test or the last clearing, so a negative
    // check also covers all earlier steps.
    bool Logged(const std::string& part) const { return m_Device.m_Log.Contains(part); }

    CRecordingManagerFixture m_Device;
    CRecordingMMIHandler m_MMI;
    std::unique_ptr<C3DContentManager> m_Content;
};

TEST_F(C3DContentManagerTest, DefinitionLinesGiveTheirOptions)
{
    for (const TLineCase& c : c_Lines)
    {
        SCOPED_TRACE(c.m_Line);
        // Without this a message from an earlier row could satisfy the log check of a later one.
        m_Device.m_Log.m_Lines.clear();
        // Both results are made afresh for each row; otherwise an option set by one line would
        // still be set when the next one leaves it out.
        TDefinitionLine line;
        C3DObjectDefinition definition;
        // Type and subtype serve the messages, which print them in hexadecimal: 0x22 and 5 give
        // the "type 22 subtype 5" of the table.
        EXPECT_EQ(ParseDefinitionLine(c.m_Line, 0x22, 5, line, definition), c.m_Accepted);
        EXPECT_EQ(line.m_ModelName, c.m_Name);
        if (c.m_Logged)
        {
            EXPECT_TRUE(Logged(c.m_Logged)) << c.m_Logged;
        }
        // A refused line may have filled in some options before it failed, so its values are not
        // compared.
        if (!c.m_Accepted)
            continue;
        ExpectNear(c.m_Size, line.m_Size, "size", c.m_Line);
        ExpectNear(c.m_Rotation, line.m_Rotation, "rotation", c.m_Line);
        ExpectNear(c.m_StepSize, line.m_StepSize, "step size", c.m_Line);
        ExpectNear(c.m_ShadowSize, definition.m_ShadowSize, "shadow size", c.m_Line);
        ExpectNear(c.m_WeaponScaling, definition.m_WeaponScaling, "weapon scaling", c.m_Line);
        EXPECT_EQ(definition.m_HoverMode, c.m_HoverMode);
        ExpectNear(c.m_HoverHeight, definition.m_HoverHeight, "hover height", c.m_Line);
        EXPECT_EQ(definition.m_Static, c.m_Static);
    }
}

// Gives one line nearly all the keys and flags at once, which also shows that they do not disturb
// each other. The second line takes the other spellings of some flags: NoLighting and
// SelfIllumination set the same field, as do OrientToCamera and Billboard, and NotFogged and
// AlwaysVisible.
TEST_F(C3DContentManagerTest, EveryKeyAndFlagSetsItsOption)
{
    TDefinitionLine line;
    C3DObjectDefinition d;
    ASSERT_TRUE(ParseDefinitionLine(
        "tree.k3o 3.5 ShadowOffset=0.5,-0.25 FireTime=300 CastTime=450 ShadowTexture=1f,9 GroundTexture=a,2.5 "
        "Texture=Bark AffiliationTexture=Flag NoLighting OrientToCamera Hiding AlphaBlend NoZ NoRandomRotation "
        "NoRotation SortPolygons LoopingAnimation NotFogged SeenInFog NotSelectable",
        14, 1, line, d));
    EXPECT_FLOAT_EQ(line.m_Size, 3.5f);
    EXPECT_FLOAT_EQ(line.m_ShadowOffsetX, 0.5f);
    EXPECT_FLOAT_EQ(line.m_ShadowOffsetY, -0.25f);
    EXPECT_EQ(d.m_FireTime, 300);
    EXPECT_EQ(d.m_CastTime, 450);
    // Texture numbers are hexadecimal even without a prefix: "1f" is 31 and "a" is 10. The part
    // after the comma of GroundTexture is a plain decimal size.
    EXPECT_EQ(d.m_ShadowTexture, 0x1F);
    EXPECT_EQ(d.m_GroundTexture, 0x0A);
    EXPECT_FLOAT_EQ(d.m_GroundTextureSize, 2.5f);
    EXPECT_EQ(line.m_Texture, "Bark");
    EXPECT_EQ(line.m_AffiliationTexture, "Flag");
    EXPECT_EQ(d.m_SelfIlluminated, 1);
    EXPECT_EQ(d.m_Billboard, 1);
    EXPECT_EQ(d.m_Hiding, 1);
    EXPECT_EQ(d.m_BlendMode, bmAlphaBlend);
    EXPECT_EQ(d.m_NoDepthTest, 1);
    EXPECT_EQ(d.m_NoRandomRotation, 1);
    // NoRotation and NotSelectable clear fields that start at 1, unlike the other flags here, so 0
    // is the sign that they were read.
    EXPECT_EQ(d.m_RotationAllowed, 0);
    EXPECT_TRUE(line.m_SortPolygons);
    EXPECT_EQ(d.m_LoopingAnimation, 1);
    EXPECT_EQ(d.m_AlwaysVisible, 1);
    EXPECT_EQ(d.m_SeenInFog, 1);
    EXPECT_EQ(d.m_Selectable, 0);

    // Untouched options keep their defaults; Add is the additive blend.
    C3DObjectDefinition plain;
    ASSERT_TRUE(ParseDefinitionLine("fx.k3o 1 Add SelfIllumination Billboard AlwaysVisible", 15, 2, line, plain));
    EXPECT_EQ(plain.m_BlendMode, bmAdd);
    EXPECT_EQ(plain.m_SelfIlluminated, 1);
    EXPECT_EQ(plain.m_Billboard, 1);
    EXPECT_EQ(plain.m_AlwaysVisible, 1);
    EXPECT_EQ(plain.m_Selectable, 1);
    EXPECT_EQ(plain.m_RotationAllowed, 1);
    // -1 marks a time or a link class that no line has set, which keeps it apart from a real 0.
    EXPECT_EQ(plain.m_FireTime, -1);
    EXPECT_FLOAT_EQ(plain.m_ShadowSize, 1.f);
    EXPECT_EQ(plain.m_LinkClassSubtypes[0], -1);
}

// A line longer than the database reads is cut, not overrun.
TEST_F(C3DContentManagerTest, ALongLineIsCutAtItsLimit)
{
    std::string text = "unit.k3o 2";
    // Each " Static" adds 7 characters, and the loop stops while the text is at most 6 short of
    // the limit. The resize below therefore adds at least one space, so the cut word cannot run
    // into the last "Static".
    while (text.size() + 7 <= C3DContentManager::MAX_LINE_LEN - 6)
        text += " Static";
    // The last word starts five characters before the limit.
    text.resize(C3DContentManager::MAX_LINE_LEN - 5, ' ');
    text += "NoShadowAndMore" + std::string(3000, 'x');
    TDefinitionLine line;
    C3DObjectDefinition d;
    ASSERT_TRUE(ParseDefinitionLine(text, 0x22, 1, line, d));
    // Shows that the words before the cut were still read, so the line was shortened and not
    // dropped.
    EXPECT_EQ(d.m_Static, 1);
    EXPECT_FLOAT_EQ(d.m_ShadowSize, 1.f);  // the cut word reads "NoSha", no flag
    EXPECT_TRUE(Logged("Unknown object parameter for unit.k3o: NoSha"));
}

// Lines of scrambled words and bytes are read or refused, never past their text.
TEST_F(C3DContentManagerTest, ScrambledLinesAreReadOrRefused)
{
    // Mixes valid words with keys that lack their value, numbers out of range, a doubtful "nan"
    // and "0x", and bytes that are not text, so that joining them at random reaches the parser's
    // odd paths.
    const char* words[] = {"unit.k3o", "2.5", "Rotation=", "Rot=", "Hover=", "Hover=W", "ShadowOffset=1,",
                           "=", "Texture=", "WeaponScaling", "1e40", "-7", "GroundTexture=ff,", "NoShadow",
                           "Offset", "\xff\xfe", "nan", "0x", "ShadowTexture=,", "\t", "Add="};
    // A fixed seed makes every run produce the same 3000 lines, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after a few steps (the lowest just
        // alternates), so the upper 16 are used. The unsigned product may wrap, which is well
        // defined.
        return seed >> 16;
    };
    for (int i = 0; i < 3000; ++i)
    {
        std::string text;
        // Gives 0 to 11 pieces; with 0 the line is empty and must be refused.
        const uint32_t count = next() % 12;
        for (uint32_t w = 0; w < count; ++w)
        {
            // About one piece in four is a single byte of any value, a null character included, so
            // the text may hold a null before its end.
            if (next() % 4 == 0)
                text.push_back(char(next() % 256));
            else
                text += words[next() % (sizeof words / sizeof words[0])];
            // A space follows only about two pieces in three. The rest run together, which makes
            // words such as "Rot=2.5" as well as nonsense.
            if (next() % 3)
                text.push_back(' ');
        }
        TDefinitionLine line;
        C3DObjectDefinition d;
        if (ParseDefinitionLine(text, 0x22, uint8_t(i), line, d))
        {
            // Whatever the rest of the line looks like, acceptance promises a model name, and one
            // no longer than the part of the line that is read.
            EXPECT_FALSE(line.m_ModelName.empty()) << text;
            EXPECT_LE(line.m_ModelName.size(), C3DContentManager::MAX_LINE_LEN);
        }
    }
}

// Whatever fails, a definition comes back: the default one.
TEST_F(C3DContentManagerTest, RefusedDefinitionsFallBackToTheDefault)
{
    // Init loads the default from this slot, so the line has to be there before the call.
    Line(cetGraphics, 0, "SamplePlaceholder.k3o 1");
    m_Content->Init();
    C3DObjectDefinition* fallback = m_Content->GetDefaultDefinition();
    ASSERT_NE(fallback, nullptr);
    Line(0x22, 1, "unit.k3o");  // a name and no size
    Line(0x22, 2, "unit.k3o 1 Offset=1,1");
    Line(0x22, 3, "unit.x 1");       // no kind of that letter
    Line(0x22, 4, "missing.k3o 1");  // no such file
    struct TCase
    {
        // The first four slots have the faulty lines above and the next two have none. The last
        // four have no usable slot or particle: types 96 and 200 lie beyond the table, and
        // subtypes 208 and 255 are not particle numbers.
        uint8_t m_Type, m_SubType;
    } cases[] = {{0x22, 1}, {0x22, 2}, {0x22, 3}, {0x22, 4}, {0x22, 5}, {0x22, 255}, {96, 0}, {200, 3}, {16, 208}, {17, 255}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.m_Type) << ", " << int(c.m_SubType));
        // The pointer itself is compared: a refused slot shares the one default and gets no copy
        // of it.
        EXPECT_EQ(m_Content->GetDefinition(c.m_Type, c.m_SubType), fallback);
        // The slot keeps the default: a second look does not load again.
        EXPECT_EQ(m_Content->GetDefinition(c.m_Type, c.m_SubType), fallback);
    }
    EXPECT_TRUE(Logged("No parameters for type 22 subtype 5"));
    EXPECT_TRUE(Logged("Empty definition line for type 22 subtype 5"));
    // Subtype 255 without a line also falls back to the default, but without this message, unlike
    // subtype 5.
    EXPECT_FALSE(Logged("Empty definition line for type 22 subtype ff"));
    EXPECT_TRUE(Logged("Unknown object type for 'unit.x' (type 22 subtype 3)"));
    // The numbers are logged in hexadecimal: type 96 appears as 60 here, and type 16 with subtype
    // 208 as "type 10 subtype d0" below.
    EXPECT_TRUE(Logged("type 60 subtype 0: type out of range"));
    EXPECT_TRUE(Logged("type 10 subtype d0: no particle type of that number"));
    // Reloading a slot that holds the default keeps the default alive.
    EXPECT_FALSE(m_Content->ReloadDefinition(0x22, 2));
    EXPECT_EQ(m_Content->GetDefinition(0x22, 2), fallback);
    // Reads through the pointer on purpose: if the failed reload had freed the shared default, a
    // memory checker would stop here.
    EXPECT_EQ(fallback->m_Type, cetGraphics);
    // So does a second Init: the slots let go of the default it replaces.
    m_Content->Init();
    // From here on the default is fetched anew, since the second Init replaced the object that the
    // old pointer named.
    EXPECT_EQ(m_Content->GetDefinition(0x22, 2), m_Content->GetDefaultDefinition());
    EXPECT_EQ(m_Content->GetDefaultDefinition()->m_Type, cetGraphics);
}

// Every shipped line reads; the default and the markers the view draws are there.
TEST_F(C3DContentManagerTest, TheShippedGraphicLinesRead)
{
    // Collects which slots the file fills, so that the ones needed at the end can be looked up
    // whatever their order in the file.
    std::set<std::pair<int, int>> present;
    for (const TShippedLine& shipped : ShippedLines())
    {
        SCOPED_TRACE(shipped.m_Line);
        TDefinitionLine line;
        C3DObjectDefinition d;
        EXPECT_TRUE(ParseDefinitionLine(shipped.m_Line, shipped.m_Type, shipped.m_SubType, line, d));
        // The log is not cleared between lines, so one unknown parameter fails this check for all
        // lines after it too; the first trace reported names the line at fault.
        EXPECT_FALSE(Logged("Unknown object parameter"));
        present.insert({shipped.m_Type, shipped.m_SubType});
    }
    for (const auto& needed : std::vector<std::pair<int, int>>{{14, 0}, {14, 2}, {15, 17}, {15, 19}, {15, 23}, {15, 25}})
        EXPECT_TRUE(present.count(needed)) << needed.first << ", " << needed.second;
}

// Without its own line the default is an empty definition: never null, draws nothing.
TEST_F(C3DContentManagerTest, WithoutTheDefaultLineInitStillGivesADefinition)
{
    // No line was stored for the default, so Init reports failure, yet it must leave a definition
    // that lookups can return.
    EXPECT_FALSE(m_Content->Init());
    EXPECT_TRUE(Logged("The default definition (type e subtype 0) could not be loaded"));
    C3DObjectDefinition* fallback = m_Content->GetDefinition(0x22, 1);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback, m_Content->GetDefaultDefinition());
    EXPECT_EQ(fallback->GetModel(), nullptr);

    // Binding has to work with the empty definition as well: the instance gets the definition but
    // no texture, as there is no model or texture object to take one from.
    C3DObjectInstance instance;
    instance.m_Type = 0x22;
    instance.m_SubType = 1;
    instance.m_Affiliation = 3;
    m_Content->BindInstance(instance);
    EXPECT_EQ(instance.m_Definition, fallback);
    EXPECT_EQ(instance.m_Texture, nullptr);
    // BindInstance uses the type and subtype already in the instance, while BindInstanceTo writes
    // the new ones into it first.
    m_Content->BindInstanceTo(instance, 0x23, 4);
    EXPECT_EQ(instance.m_Type, 0x23);
    EXPECT_EQ(instance.m_SubType, 4);
    EXPECT_EQ(instance.m_Definition, fallback);
}

TEST_F(C3DContentManagerTest, AffiliationColoursAreKeptPerSide)
{
    // All eight colours are set before the first is read back. As each holds its own side number,
    // two sides sharing one place would show up as a wrong value.
    for (int32_t side = 0; side < 8; ++side)
        m_Content->SetAffiliationColour(side, 0xFF000000u | uint32_t(side));
    for (int32_t side = 0; side < 8; ++side)
        EXPECT_EQ(m_Content->GetAffiliationColour(side), 0xFF000000u | uint32_t(side));
}

// The table has 500 slots, but its count stays below 500: the 500th object is refused.
TEST_F(C3DContentManagerTest, TheFiveHundredthTextureObjectIsRefused)
{
    std::vector<C3DTextureObject*> textures;
    // Constructing a texture object enters it in the database's table. The loop makes 499 of them,
    // which take the indices 0 to 498 in order.
    for (int32_t i = 0; i < C3DContentManager::MAX_TEXTURE_OBJECTS - 1; ++i)
    {
        textures.push_back(new C3DTextureObject());
        ASSERT_EQ(textures.back()->GetTextureObjectIndex(), i);
    }
    EXPECT_FALSE(Logged("Too many texture objects"));
    // The object itself is still made; it only has no slot, which the index -1 tells. It must be
    // released like any other.
    C3DTextureObject* refused = new C3DTextureObject();
    EXPECT_EQ(refused->GetTextureObjectIndex(), -1);
    EXPECT_TRUE(Logged("Too many texture objects (499)"));
    // Loading one more by name gives none, not a stop.
    const std::string file = m_Device.WriteTextureFile("Extra.png", 4, 4, 0xFF112233u);
    // Cuts the file name off the path, because LoadTexture takes the texture's name and its folder
    // separately.
    const std::string folder = file.substr(0, file.find_last_of('/'));
    EXPECT_EQ(m_Content->LoadTexture("Extra", folder.c_str()), -1);
    refused->Release();
    // Releasing the object without a slot must not lower the count.
    EXPECT_EQ(m_Content->GetTextureObjectCount(), 499u);

    // A freed slot is taken again.
    textures[7]->Release();
    C3DTextureObject* again = new C3DTextureObject();
    EXPECT_EQ(again->GetTextureObjectIndex(), 7);
    // Puts the new object in the place of the released one, so that the loop below releases each
    // object exactly once.
    textures[7] = again;
    for (C3DTextureObject* texture : textures)
        texture->Release();
}

// The database over the sample media: definitions with real models. Skipped in a build
// without the model kinds.
class C3DContentManagerModelTest : public C3DContentManagerTest
{
protected:
    // The media directory and the default's line come before Init, which loads the default's model
    // from them. Skipping here keeps the test body from running, so the tests below may rely on
    // the default having a model.
    void SetUp() override
    {
        C3DContentManagerTest::SetUp();
        m_Content->SetMediaDirectory(QV_SAMPLE_MEDIA);
        Line(cetGraphics, 0, "SamplePlaceholder.k3o 1");
        m_Content->Init();
        if (!m_Content->GetDefaultDefinition()->GetModel())
            GTEST_SKIP() << "no model kinds in this build";
    }
    // A model table slot's reference count, by the model's name.
    int32_t References(const std::string& name)
    {
        // One model name can fill several slots, one for each size and turn, so the references of
        // all of them are added up. The name is compared with its case, unlike in the database.
        int32_t total = 0;
        for (int32_t i = 0; i < m_Content->GetObjectCount(); ++i)
            if (name == m_Content->GetModelName(i))
                total += m_Content->GetModelSlot(i).m_NumReferences;
        return total;
    }
    // Counts how many separate copies of a model the table holds: one for each different size or
    // turn in use.
    int32_t Slots(const std::string& name)
    {
        int32_t slots = 0;
        for (int32_t i = 0; i < m_Content->GetObjectCount(); ++i)
            slots += name == m_Content->GetModelName(i) ? 1 : 0;
        return slots;
    }
};

// Follows the reference counts through loading, reloading and unloading. The first four lines give
// SampleUnit 4 references in 3 slots: two on the shared one, one on the turned and one on the
// larger model.
TEST_F(C3DContentManagerModelTest, DefinitionsShareAModelOfTheSameNameSizeAndTurn)
{
    Line(0x22, 1, "SampleUnit.k3o 2");
    Line(0x22, 2, "sampleunit.K3O 2 Static");  // names compare without case
    Line(0x22, 3, "SampleUnit.k3o 2 Rotation=1");
    Line(0x22, 4, "SampleUnit.k3o 3");
    C3DObjectDefinition* a = m_Content->GetDefinition(0x22, 1);
    C3DObjectDefinition* b = m_Content->GetDefinition(0x22, 2);
    ASSERT_NE(a, m_Content->GetDefaultDefinition());
    ASSERT_NE(a->GetModel(), nullptr);
    EXPECT_EQ(a->GetModel(), b->GetModel());
    // The second definition is counted too, though its line spells the name differently, because
    // the shared slot keeps the name it was first loaded under.
    EXPECT_EQ(References("SampleUnit.k3o"), 2);
    EXPECT_EQ(Slots("SampleUnit.k3o"), 1);
    C3DObjectDefinition* turned = m_Content->GetDefinition(0x22, 3);
    C3DObjectDefinition* larger = m_Content->GetDefinition(0x22, 4);
    EXPECT_NE(turned->GetModel(), a->GetModel());
    EXPECT_NE(larger->GetModel(), a->GetModel());
    EXPECT_EQ(Slots("SampleUnit.k3o"), 3);
    // The quarter turn swaps the box's extents and keeps it ordered.
    EXPECT_NEAR(turned->m_Box[3] - turned->m_Box[0], a->m_Box[4] - a->m_Box[1], 1e-4f);
    EXPECT_NEAR(turned->m_Box[4] - turned->m_Box[1], a->m_Box[3] - a->m_Box[0], 1e-4f);
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(turned->m_Box[size_t(i)], turned->m_Box[size_t(i) + 3]) << i;
    EXPECT_FLOAT_EQ(a->m_ObjectSize, 2.f);
    EXPECT_GT(a->m_Size, 0.f);

    // A reload hands its reference back; the last one frees the slot.
    Line(0x22, 2, "SampleTree.k3o 3");
    EXPECT_TRUE(m_Content->ReloadDefinition(0x22, 2));
    // Of the 4 references one moved to the tree, and the shared slot stays because the first
    // definition still uses it.
    EXPECT_EQ(References("SampleUnit.k3o"), 3);
    const int32_t count = m_Content->GetObjectCount();
    Line(0x22, 4, "SampleTree.k3o 3");
    EXPECT_TRUE(m_Content->ReloadDefinition(0x22, 4));
    // Slot 4 held the only reference to the larger model, so that copy leaves the table, while
    // both tree lines share one model.
    EXPECT_EQ(Slots("SampleUnit.k3o"), 2);
    EXPECT_EQ(References("SampleTree.k3o"), 2);
    EXPECT_LE(m_Content->GetObjectCount(), count + 1);
    m_Content->UnloadDefinitions();
    EXPECT_EQ(References("SampleUnit.k3o"), 0);
    EXPECT_EQ(References("SampleTree.k3o"), 0);
    // The default definition outlives an unload; the next look loads again.
    EXPECT_EQ(References("SamplePlaceholder.k3o"), 1);
    // The definitions from before the unload are not used again; this lookup loads the slot anew
    // from its stored line.
    EXPECT_NE(m_Content->GetDefinition(0x22, 1)->GetModel(), nullptr);
    EXPECT_EQ(References("SampleUnit.k3o"), 1);
}

TEST_F(C3DContentManagerModelTest, ADefinitionTakesItsLinkClassesTexturesAndShadowOffset)
{
    // Stored below under resource kind 12 as the first link class of the slot. The four classes
    // without a value must read as -1.
    const int32_t weaponClass = 0x4F;
    (void)m_MMI.SetResourceData(12, 0x22, 1, &weaponClass, 0);
    Line(0x22, 1, "SampleUnit.k3o 2 ShadowOffset=0.5,-0.25 AffiliationTexture=SampleBanner");
    Line(0x22, 2, "SampleUnit.k3o 2 Texture=SampleHouse");
    Line(0x22, 3, "SampleUnit.k3o 2 Texture=NoSuchTexture");
    C3DObjectDefinition* unit = m_Content->GetDefinition(0x22, 1);
    ASSERT_NE(unit->GetModel(), nullptr);
    EXPECT_EQ(unit->m_LinkClassSubtypes, (std::array<int32_t, MAX_LINK_CLASS>{weaponClass, -1, -1, -1, -1}));
    const C3DObject& model = *unit->GetModel();
    // The shadow offset is the middle of the box, less the model's own offset, plus the line's
    // value. With a box from -1 to 3 and a model offset of 0.5, the line's 0.5 would give 1 - 0.5
    // + 0.5 = 1.
    EXPECT_NEAR(unit->m_ShadowOffsetX, (unit->m_Box[0] + unit->m_Box[3]) * 0.5f - model.m_Offset[0] + 0.5f, 1e-5f);
    EXPECT_NEAR(unit->m_ShadowOffsetY, (unit->m_Box[1] + unit->m_Box[4]) * 0.5f - model.m_Offset[1] - 0.25f, 1e-5f);
    ASSERT_NE(unit->GetAffiliationTexture(), nullptr);
    EXPECT_EQ(unit->GetAffiliationTexture()->GetName(), "SampleBanner");
    // Without a Texture option the definition uses the model's texture, and the flag records that
    // it is borrowed from there.
    EXPECT_EQ(unit->GetTextureObject(), model.GetTexture());
    EXPECT_EQ(unit->m_TextureIsModels, 1);

    C3DObjectDefinition* house = m_Content->GetDefinition(0x22, 2);
    // The texture is not part of what makes two models the same: both definitions share the model
    // and differ only in the texture object they draw with.
    EXPECT_EQ(house->GetModel(), unit->GetModel());
    ASSERT_NE(house->GetTextureObject(), nullptr);
    EXPECT_EQ(house->GetTextureObject()->GetName(), "SampleHouse");
    EXPECT_EQ(house->m_TextureIsModels, 0);
    // A texture that does not load leaves the model's own.
    EXPECT_EQ(m_Content->GetDefinition(0x22, 3)->GetTextureObject(), model.GetTexture());

    // An instance gets its side's texture, again after the definition is reloaded.
    C3DObjectInstance instance;
    instance.m_Affiliation = 3;
    // The instance's side picks one texture out of the definition's texture object, here the one
    // for side 3.
    m_Content->BindInstanceTo(instance, 0x22, 1);
    EXPECT_EQ(instance.m_Definition, unit);
    ASSERT_NE(instance.m_Texture, nullptr);
    EXPECT_EQ(instance.m_Texture, model.GetTexture()->GetTexture(3));
    EXPECT_TRUE(m_Content->ReloadDefinition(0x22, 1));
    // After a reload the instance may still hold the old definition and texture, so it must be
    // refreshed before either is used. The old definition pointer is not read again below.
    m_Content->RefreshInstance(instance);
    EXPECT_NE(instance.m_Definition, nullptr);
    EXPECT_EQ(instance.m_Definition, m_Content->GetDefinition(0x22, 1));
    EXPECT_EQ(instance.m_Texture, instance.m_Definition->GetTextureObject()->GetTexture(3));

    // Flat squares and meshes side by side: a flat square's shadow offset starts at 0.
    Line(0x22, 6, "PathMarker.quad 0.6 ShadowOffset=0.1,0.2");
    C3DObjectDefinition* marker = m_Content->GetDefinition(0x22, 6);
    ASSERT_NE(marker->GetModel(), nullptr);
    EXPECT_EQ(marker->GetModel()->GetKind(), okQuad);
    // The value comes straight from the line here, with no box middle or model offset added as for
    // the mesh above.
    EXPECT_FLOAT_EQ(marker->m_ShadowOffsetX, 0.1f);
    EXPECT_FLOAT_EQ(marker->m_ShadowOffsetY, 0.2f);
}

TEST_F(C3DContentManagerModelTest, ParticleTypesShareOneSpritePerSubtype)
{
    C3DTextureObject* sheet = m_Content->GetTextureObject("Particles", QV_SAMPLE_MEDIA);
    ASSERT_NE(sheet, nullptr);
    // Has to be set before the first particle definition is loaded, as those definitions take this
    // sheet for their texture.
    m_Content->SetParticleTexture(sheet);
    // No lines are stored for types 16 and 17: the database makes these definitions itself from
    // the subtype. The two types share the sprite and differ in their blend mode.
    C3DObjectDefinition* alpha = m_Content->GetDefinition(16, 5);
    C3DObjectDefinition* additive = m_Content->GetDefinition(17, 5);
    ASSERT_NE(alpha, m_Content->GetDefaultDefinition());
    ASSERT_NE(alpha->GetModel(), nullptr);
    EXPECT_EQ(alpha->GetModel()->GetKind(), okSprite);
    EXPECT_EQ(additive->GetModel(), alpha->GetModel());
    EXPECT_NE(m_Content->GetDefinition(16, 6)->GetModel(), alpha->GetModel());
    EXPECT_EQ(alpha->m_BlendMode, bmAlphaBlend);
    EXPECT_EQ(additive->m_BlendMode, bmAdd);
    for (C3DObjectDefinition* d : {alpha, additive})
    {
        EXPECT_EQ(d->GetTextureObject(), sheet);
        EXPECT_EQ(d->m_Billboard, 1);
        EXPECT_EQ(d->m_SelfIlluminated, 1);
        EXPECT_EQ(d->m_Static, 1);
        EXPECT_EQ(d->m_NoRandomRotation, 1);
        EXPECT_EQ(d->m_Selectable, 0);
        EXPECT_EQ(d->m_FireTime, 0);
        EXPECT_EQ(d->m_CastTime, 0);
        EXPECT_EQ(d->m_RotationAllowed, 1);
        EXPECT_EQ(d->m_LinkClassSubtypes[0], -1);
        EXPECT_FLOAT_EQ(d->m_ShadowOffsetX, 0.f);
    }
    // Sprites stay out of the model table; they go with an unload, the sheet stays.
    EXPECT_EQ(References("0x05.par"), 0);
    m_Content->UnloadDefinitions();
    // The definitions have given back their uses of the sheet, and the one that remains keeps it
    // alive for the next load.
    EXPECT_EQ(sheet->GetUsageCount(), 1);
    EXPECT_EQ(m_Content->GetDefinition(17, 5)->m_BlendMode, bmAdd);
}

// 500 models fit the table; one more is refused with a line and drawn as the default.
TEST_F(C3DContentManagerModelTest, TheModelTableRefusesItsFiveHundredAndFirstModel)
{
    // The default definition took one slot already.
    const int32_t free = C3DContentManager::MAX_OBJECTS - m_Content->GetObjectCount();
    for (int32_t i = 0; i < free; ++i)
    {
        // Spreads the running number over type and subtype: 300 becomes type 0x31, subtype 44.
        // Types 0x30 and 0x31 cover the whole loop, which leaves 0x40 for the extra lines.
        const uint8_t type = uint8_t(0x30 + i / 256), subType = uint8_t(i % 256);
        // Each square has a name of its own; equal names of the same size would share one slot and
        // never fill the table.
        Line(type, subType, StrPrintf("Square%03d.quad 1", i));
        ASSERT_NE(m_Content->GetDefinition(type, subType), m_Content->GetDefaultDefinition()) << i;
    }
    EXPECT_EQ(m_Content->GetObjectCount(), C3DContentManager::MAX_OBJECTS);
    EXPECT_FALSE(Logged("Too many objects"));
    Line(0x40, 0, "OneMore.quad 1");
    EXPECT_EQ(m_Content->GetDefinition(0x40, 0), m_Content->GetDefaultDefinition());
    EXPECT_TRUE(Logged("Too many objects: OneMore.quad of type 40 subtype 0 refused"));
    // A model already in the table is still shared.
    Line(0x40, 1, "Square007.quad 1");
    // This needs no free slot, since name, size and turn match a square that is already there, so
    // a full table does not stop it.
    EXPECT_NE(m_Content->GetDefinition(0x40, 1), m_Content->GetDefaultDefinition());
    // A freed slot is taken again.
    Line(0x30, 9, "SampleTree.k3o 1");
    // The slot's old square has no other user, so its place is free for the tree and the table is
    // exactly full again.
    EXPECT_TRUE(m_Content->ReloadDefinition(0x30, 9));
    EXPECT_EQ(m_Content->GetObjectCount(), C3DContentManager::MAX_OBJECTS);
}

// Every shipped line loads its model and textures from the sample media.
TEST_F(C3DContentManagerModelTest, TheShippedGraphicLinesLoadTheirModels)
{
    // All lines are stored before the first lookup, so each slot loads from its shipped line.
    const std::vector<TShippedLine> lines = ShippedLines();
    for (const TShippedLine& shipped : lines)
        Line(shipped.m_Type, shipped.m_SubType, shipped.m_Line);
    // The set-up already loaded this slot from the placeholder line, so only a reload makes it
    // take the shipped one.
    ASSERT_TRUE(m_Content->ReloadDefinition(cetGraphics, 0));
    for (const TShippedLine& shipped : lines)
    {
        SCOPED_TRACE(shipped.m_Line);
        C3DObjectDefinition* d = m_Content->GetDefinition(shipped.m_Type, shipped.m_SubType);
        // Slot (cetGraphics, 0) is the default itself; for any other slot, getting the default
        // would mean that its line was refused.
        if (shipped.m_Type != cetGraphics || shipped.m_SubType != 0)
        {
            EXPECT_NE(d, m_Content->GetDefaultDefinition());
        }
        ASSERT_NE(d->GetModel(), nullptr);
        EXPECT_NE(d->GetTextureObject(), nullptr);
    }
}

// A size of 0 gives a model of no extent: refused, the default drawn.
TEST_F(C3DContentManagerModelTest, AModelOfNoSizeIsRefused)
{
    Line(0x22, 1, "SampleUnit.k3o 0");
    EXPECT_EQ(m_Content->GetDefinition(0x22, 1), m_Content->GetDefaultDefinition());
    // The refused model must not keep a slot in the table either.
    EXPECT_EQ(Slots("SampleUnit.k3o"), 0);
}

// The graphics thread binds while an interface thread reloads and makes texture objects:
// every table is taken under the database's lock.
TEST_F(C3DContentManagerTest, TwoThreadsBindAndReloadTogether)
{
    Line(cetGraphics, 0, "SamplePlaceholder.k3o 1");
    m_Content->SetMediaDirectory(QV_SAMPLE_MEDIA);
    m_Content->Init();
    // Even subtypes get a flat square and odd ones a tree, so both kinds of model are shared,
    // dropped and loaded again during the run.
    for (uint8_t subType = 0; subType < 40; ++subType)
        Line(0x22, subType, subType % 2 ? "SampleTree.k3o 3" : "PathMarker.quad 1");
    std::thread reloader([&] {
        for (int round = 0; round < 3; ++round)
            for (uint8_t subType = 0; subType < 40; ++subType)
            {
                (void)m_Content->ReloadDefinition(0x22, subType);
                // Takes and frees a slot in the texture table while the other thread may be
                // loading textures into it.
                C3DTextureObject* texture = new C3DTextureObject();
                texture->Release();
            }
    });
    // Belongs to this thread alone; what the two threads share is the database and its tables.
    C3DObjectInstance instance;
    for (int round = 0; round < 3; ++round)
        for (uint8_t subType = 0; subType < 40; ++subType)
        {
            m_Content->BindInstanceTo(instance, 0x22, subType);
            // Only the pointer is looked at, because the other thread may reload the definition it
            // names at any moment.
            EXPECT_NE(instance.m_Definition, nullptr);
            m_Content->RefreshInstance(instance);
        }
    // The thread uses the database and the fixture, so it must have ended before the test does.
    reloader.join();
    for (uint8_t subType = 0; subType < 40; ++subType)
        EXPECT_NE(m_Content->GetDefinition(0x22, subType), nullptr);
}

// The prototype writer's lines, through the real registration of an element's interface
// resources, read back by the database's parser.
class C3DContentManagerPrototypeTest : public TEngineElementsFixture
{
protected:
    static constexpr uint8_t c_Type = 0x3A;

    void SetUp() override
    {
        TEngineElementsFixture::SetUp();
        // The core gets a plain pointer to this fixture's controller, and the element registers
        // its resources through it.
        m_Core.m_MMIController = &m_MMI;
        m_Core.GetEngineElementTypeMngr()->RegisterElementClass(
            c_Type, 0, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 8, "ModelTest",
            "../DataFiles/Content/ModelTest/", 0.f, nullptr, 24, false);
    }
    void TearDown() override
    {
        // The controller is a member of this fixture and dies before the base fixture, so the core
        // must let go of it first.
        m_Core.m_MMIController = nullptr;
        TEngineElementsFixture::TearDown();
    }

    // The line registered for a prototype file of these "MMI" keys.
    std::string Register(uint8_t subType, const std::string& keys)
    {
        // Each subtype has a file of its own, such as Proto3.dat, so that no case reads the keys
        // of another.
        const std::string file = "Content/ModelTest/Proto" + std::to_string(subType) + ".dat";
        // The "MMI" section comes last, so the keys added at the end fall into it.
        WriteDataFile(file, "[BASE CLASS PARAMETERS]\nCorporeal=1\n[MMI]\nPortrait=1\nIcon=2\nTree=3\nDialog=4\n"
                            "SmallTree=5\n" +
                                keys);
        CBaseElement element(NullElementID, false);
        element.SetType(c_Type);
        element.SetSubType(subType);
        EXPECT_TRUE(element.RegisterMMIResources(("../DataFiles/" + file).c_str()));
        // Returns what the controller recorded, so the test sees the text exactly as the database
        // would get it.
        return m_MMI.GetResManager()->GetObjectDefinitionLine(c_Type, subType);
    }

    CRecordingMMIHandler m_MMI;
};

TEST_F(C3DContentManagerPrototypeTest, TheWritersLinesReadBack)
{
    // The two weapon scaling cases differ in where the size ends up. With a separate scale key the
    // writer puts WeaponScaling1.5 before the size, so the word after the name is no number and
    // the line is refused. With the size written into the model key it comes first and the line is
    // accepted.
    struct TCase
    {
        const char* m_Keys;
        // The writer puts a space before each part, so the line starts with one, and it keeps its
        // own order: Static comes before NoShadow even where the file lists them the other way
        // round.
        const char* m_Line;  // as the writer writes it
        float m_Rotation, m_StepSize, m_WeaponScaling, m_HoverHeight;
        int32_t m_HoverMode;
        float m_ShadowSize;
        uint8_t m_Static;
        bool m_Accepted;
    } cases[] = {
        {"3DModel=unit.k3o\n3DModel Scale=2.5\n3DModel Rotation=1\n3DModel No Shadow=NoShadow\n"
         "3DModel Static=Static\n",
         " unit.k3o 2.5 Rot=1 Static NoShadow", c_HalfPi, 1.f, 1.f, 0.f, 0, 0.f, 1, true},
        {"3DModel=unit.k3o\n3DModel Scale=1\n3DModel Step=0.5\n", " unit.k3o 1 Step=0.5", 0.f, 0.5f, 1.f, 0.f, 0, 1.f, 0,
         true},
        {"3DModel=unit.k3o\n3DModel Weapon Scaling=1.5\n3DModel Scale=1\n", " unit.k3o WeaponScaling1.5 1", 0.f, 1.f,
         1.5f, 0.f, 0, 1.f, 0, false},
        {"3DModel=unit.k3o 1\n3DModel Weapon Scaling=1.5\n", " unit.k3o 1 WeaponScaling1.5", 0.f, 1.f, 1.5f, 0.f, 0,
         1.f, 0, true},
        {"3DModel=unit.k3o\n3DModel Scale=1\n3DModel Hover=W1.5\n", " unit.k3o 1 Hover=W1.5", 0.f, 1.f, 1.f, 1.5f,
         hmWater, 1.f, 0, true},
        {"3DModel=unit.k3o\n3DModel Scale=1\n3DModel Hover=X1\n", " unit.k3o 1 Hover=X1", 0.f, 1.f, 1.f, 1.f, 0, 1.f, 0,
         true},
        {"3DModel=unit.k3o\n3DModel Scale=1\n3DModel Emitter=smoke\n", " unit.k3o 1 Emitter=smoke", 0.f, 1.f, 1.f, 0.f,
         0, 1.f, 0, true},
        {"3DModel=unit.k3o\n3DModel Scale=1\n3DModel Offset=1,1\n", " unit.k3o 1 Offset=1,1", 0.f, 1.f, 1.f, 0.f, 0, 1.f,
         0, false},
    };
    uint8_t subType = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Keys);
        const std::string written = Register(subType, c.m_Keys);
        EXPECT_EQ(written, c.m_Line);
        TDefinitionLine line;
        C3DObjectDefinition d;
        // The subtype moves on only here, after Register has used it, so that both calls of a case
        // see the same number.
        EXPECT_EQ(ParseDefinitionLine(written, c_Type, subType++, line, d), c.m_Accepted);
        if (!c.m_Accepted)
            continue;
        EXPECT_EQ(line.m_ModelName, "unit.k3o");
        EXPECT_NEAR(line.m_Rotation, c.m_Rotation, 1e-6f);
        EXPECT_FLOAT_EQ(line.m_StepSize, c.m_StepSize);
        EXPECT_FLOAT_EQ(d.m_WeaponScaling, c.m_WeaponScaling);
        EXPECT_EQ(d.m_HoverMode, c.m_HoverMode);
        EXPECT_FLOAT_EQ(d.m_HoverHeight, c.m_HoverHeight);
        EXPECT_FLOAT_EQ(d.m_ShadowSize, c.m_ShadowSize);
        EXPECT_EQ(d.m_Static, c.m_Static);
    }
    // A class nobody registered has no line.
    EXPECT_EQ(m_MMI.GetResManager()->GetObjectDefinitionLine(c_Type, 200), "");
}

TEST_F(C3DContentManagerPrototypeTest, LinkClassesComeFromTheSameFile)
{
    (void)Register(9, "3DModel=unit.k3o 1\nLinkClass0=1A\nLinkClass3=0x2\nLinkClass4=-1\nLinkClass5=7\n");
    CResManager* resources = m_MMI.GetResManager();
    // Values are hexadecimal with or without a prefix: 1A is 26 and 0x2 is 2. Classes 1 and 2 have
    // no key and class 4 says -1, so all three read as -1. LinkClass5 lies beyond the five that
    // are checked.
    const int32_t expected[5] = {0x1A, -1, -1, 2, -1};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(resources->GetLinkClassSubtype(c_Type, 9, i), expected[i]) << i;
    // Subtype 8 was not registered in this test, which reads the same as a class without a value.
    EXPECT_EQ(resources->GetLinkClassSubtype(c_Type, 8, 0), -1);
}
}  // namespace
