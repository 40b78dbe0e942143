/*
 * Checks how the particle store builds emitters and groups from ini text, caches them, reloads
 * them and reports lines it refuses. The fixture writes both files and swaps in a capturing logger
 * before each test; the store then reads on first use, so a test may still replace a file before
 * its first lookup. Most expectations follow from the two text blocks at the top, and the last
 * test runs on the data files of the source tree instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "bedrock/elements/CBaseElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/graphics/particles/C3DParticleStore.h"
#include "faceplate/graphics/view/tests/TViewEngineFixture.h"
#include "groundwork/config/CConfiguration.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"

namespace
{
// Registered in SetUp under the name "TestParticles", so the line for 0x07 can name its type
// instead of numbering it.
constexpr uint8_t c_ParticleType = 16;

// Each line stands for one outcome in the emitter test: a type by number, a type replaced by 14, a
// type by name, an unknown name, two refused first fields and a line without keys. The second
// field is the tag, read as hex with or without 0x.
const char* const c_Gfx =
    "[Emitters]\n"
    "0x05=0,1f,Particle_type=17; freq=50 speed=1\n"
    "0x06=0,1f,Particle_type=12; freq=50\n"
    "0x07=0,0x02,Particle_type=TestParticles; Freq=300 Description=by name\n"
    "0x08=0,2,Particle_type=NoSuchType; speed=1\n"
    "0x09=-1,0,Particle_type=14; freq=40\n"
    "0x0a=2,0,Particle_type=14; freq=40\n"
    "0x0b=0,3,Particle_type=14\n";

// Smoke holds a third key beyond its Size of 2 to show that the size decides, and its second slot
// gives values that differ from the defaults. The last section is there to be found by number.
const char* const c_Particles =
    "[Smoke]\n"
    "Size=2\n"
    "0x00=0,0x05; Active=1 Delay=100 Life=0 Trans=(0.00,0.00,1.50) Scale=(0.00,0.00,0.00) "
    "InitScale=(1.00,1.00,1.00) Angle=(0.00,0.00,0.00) color0=0x00000000 color1=0x00000000 "
    "color2=0x00000000 color3=0x00000000\n"
    "0x01=0,0x0b; Active=0 Delay=0 Life=2000 Trans=(1.00,2.00,3.00) Scale=(2.00,2.00,2.00) "
    "InitScale=(0.50,0.50,0.50) Angle=(0.10,0.20,0.30) color0=0x80ff0000 color1=0x00000001 "
    "color2=0x00000002 color3=0x00000003\n"
    "0x02=0,0x06; Active=1 Delay=0 Life=0\n"
    "[Wide]\n"
    "size=1\n"
    "0x00=12,0x7f;Active=1 Delay=5\n"
    "[EmitterGroup 0x03]\n"
    "size=1\n"
    "0x00=0,0x07; Active=1\n";

class C3DParticleStoreTest : public TViewEngineFixture
{
protected:
    void SetUp() override
    {
        TViewEngineFixture::SetUp();
        // The old logger is kept because m_Log dies with the fixture; a global pointer left on it
        // would dangle.
        m_Previous = GLogger;
        GLogger = &m_Log;
        WriteDataFile("Gfx.ini", c_Gfx);
        WriteDataFile("particles.ini", c_Particles);
        // Must come before the first lookup of emitter 7, whose type name is resolved against the
        // registered classes.
        m_Core.GetEngineElementTypeMngr()->RegisterElementClass(c_ParticleType, 0, &ElementFactory<CBaseElement>,
                                                                sizeof(CBaseElement), 8, "TestParticles",
                                                                "../DataFiles/", 0.f, nullptr, 24, false);
    }
    void TearDown() override
    {
        // Runs before the members are destroyed. m_Store is declared ahead of m_Log and so
        // outlives it, which makes it necessary to put the old logger back here.
        GLogger = m_Previous;
        TViewEngineFixture::TearDown();
    }
    // Searches the messages captured since the fixture was made, so a match may stem from an
    // earlier step of the same test.
    bool Logged(const std::string& part) const
    {
        return std::any_of(m_Log.m_Lines.begin(), m_Log.m_Lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

    C3DParticleStore m_Store;
    CCaptureLogger m_Log;
    CLogger* m_Previous = nullptr;
};

TEST_F(C3DParticleStoreTest, EmittersComeFromTheirGfxLines)
{
    struct TCase
    {
        int32_t m_Index;
        bool m_Made;
        uint8_t m_Tag;
        uint8_t m_Type;
        int32_t m_Interval;
        const char* m_Logged;
    };
    // Index 12 has no line, and -1 and 256 lie just outside the table. A null m_Logged means that
    // the log is not checked, not that it must be silent: index 10 is refused by its first field
    // of 2 without a message being asked for.
    const TCase cases[] = {
        {5, true, 0x1f, 17, 50, nullptr},
        {6, true, 0x1f, 14, 50, nullptr},
        {7, true, 0x02, c_ParticleType, 300, nullptr},
        {8, false, 0, 0, 0, "particle_type != -1"},
        {9, false, 0, 0, 0, "EmitterType>0"},
        {10, false, 0, 0, 0, nullptr},
        {11, true, 0x03, 14, 1000, nullptr},
        {12, false, 0, 0, 0, nullptr},
        {-1, false, 0, 0, 0, nullptr},
        {256, false, 0, 0, 0, nullptr},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Index);
        CEmitter* emitter = m_Store.GetEmitter(c.m_Index);
        ASSERT_EQ(emitter != nullptr, c.m_Made);
        if (c.m_Logged)
        {
            EXPECT_TRUE(Logged(c.m_Logged));
        }
        if (!emitter)
            continue;
        EXPECT_EQ(emitter->m_Index, c.m_Index);
        EXPECT_EQ(emitter->m_Tag, c.m_Tag);
        EXPECT_EQ(emitter->m_ParticleType, c.m_Type);
        EXPECT_EQ(emitter->m_Interval, c.m_Interval);
        // The same pointer shows that the emitter was kept and not built again.
        EXPECT_EQ(m_Store.GetEmitter(c.m_Index), emitter);
    }
    EXPECT_EQ(m_Store.GetEmitter(7)->m_Description, u"by name");
    // A line without a description keeps the default one.
    EXPECT_EQ(m_Store.GetEmitter(11)->m_Description, u"Emitter_bla_bla_bla");
}

TEST_F(C3DParticleStoreTest, ReloadingAnEmitterReadsItsLineAgain)
{
    EXPECT_EQ(m_Store.ReloadEmitter(5), nullptr);  // never made: nothing read
    ASSERT_NE(m_Store.GetEmitter(5), nullptr);
    // A change made by hand, so that getting 50 back proves the line was read afresh.
    m_Store.GetEmitter(5)->m_Interval = 999;
    CEmitter* again = m_Store.ReloadEmitter(5);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_Interval, 50);

    // The type name is now unknown, so the line is refused. The configuration has to reload the
    // file before the store can see the new text.
    WriteDataFile("Gfx.ini", "[Emitters]\n0x05=0,1f,Particle_type=Gone; freq=50\n");
    ASSERT_TRUE(m_Core.GetConfiguration()->ReloadFile("../DataFiles/Gfx.ini"));
    EXPECT_EQ(m_Store.ReloadEmitter(5), nullptr);
    EXPECT_TRUE(Logged("res!=NULL"));
    // The failed reload does not leave the old emitter in place, and a fresh lookup meets the same
    // refused line.
    EXPECT_EQ(m_Store.GetEmitter(5), nullptr);
}

TEST_F(C3DParticleStoreTest, GroupsReadTheirSlotsFromParticlesIni)
{
    CEmitterGroup* smoke = m_Store.GetEmitterGroupByName(u"Smoke");
    ASSERT_NE(smoke, nullptr);
    // Size 2: the third key is not read.
    ASSERT_EQ(smoke->GetSlotCount(), 2);
    const TEmitterSlot& first = *smoke->GetSlot(0);
    EXPECT_EQ(first.m_EmitterIndex, 5);
    EXPECT_EQ(first.m_Enabled, 1);
    EXPECT_EQ(first.m_Delay, 100);
    EXPECT_EQ(first.m_Offset, (std::array<float, 3>{0.f, 0.f, 1.5f}));
    const TEmitterSlot& second = *smoke->GetSlot(1);
    EXPECT_EQ(second.m_EmitterIndex, 11);
    EXPECT_EQ(second.m_Enabled, 0);
    EXPECT_EQ(second.m_Life, 2000);
    EXPECT_EQ(second.m_Scale, (std::array<float, 3>{2.f, 2.f, 2.f}));
    EXPECT_EQ(second.m_InitialScale, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(second.m_Angles, (std::array<float, 3>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(second.m_Colors, (std::array<uint32_t, 4>{0x80ff0000u, 1u, 2u, 3u}));
    // Slots read from the file carry no restart flag; they start through Emit, which sets the
    // times when the state has no next emission yet.
    EXPECT_EQ(second.m_Restart, 0);

    // A head of another width still reads its keys.
    CEmitterGroup* wide = m_Store.GetEmitterGroupByName(u"Wide");
    ASSERT_EQ(wide->GetSlotCount(), 1);
    EXPECT_EQ(wide->GetSlot(0)->m_EmitterIndex, 0x7f);
    EXPECT_EQ(wide->GetSlot(0)->m_Delay, 5);

    // No section: an empty group, kept and indexed.
    CEmitterGroup* none = m_Store.GetEmitterGroupByName(u"Nowhere");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetSlotCount(), 0);
    // Smoke and Wide took positions 0 and 1, so the group without a section lands at 2 and still
    // counts.
    EXPECT_EQ(m_Store.FindEmitterGroup(u"Nowhere"), 2);
    EXPECT_EQ(m_Store.GetEmitterGroupByName(u"Nowhere"), none);
    EXPECT_EQ(m_Store.GetEmitterGroupCount(), 3);
}

TEST_F(C3DParticleStoreTest, GroupsAreFoundByPositionAndNameAndReloadInPlace)
{
    CEmitterGroup* smoke = m_Store.GetEmitterGroupByName(u"Smoke");
    (void)m_Store.GetEmitterGroupByName(u"Wide");
    EXPECT_EQ(m_Store.GetEmitterGroup(0), smoke);
    EXPECT_EQ(m_Store.FindEmitterGroup(u"Missing"), -1);

    // Only positions 0 and 1 are filled, so 3 falls back to the name "EmitterGroup 0x03". The
    // group is stored at the next free position, 2, and is reachable there as well.
    CEmitterGroup* third = m_Store.GetEmitterGroup(3);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetName(), u"EmitterGroup 0x03");
    EXPECT_EQ(m_Store.FindEmitterGroup(u"EmitterGroup 0x03"), 2);
    EXPECT_EQ(m_Store.GetEmitterGroup(2), third);
    EXPECT_EQ(third->GetSlotCount(), 1);
    EXPECT_EQ(m_Store.GetEmitterGroupName(2), u"EmitterGroup 0x03");
    EXPECT_EQ(m_Store.GetEmitterGroupName(7), u"");

    // The edited delay must give way to the 100 of the file. After the reload the test reads only
    // `reloaded`, since the group behind `smoke` may have been replaced.
    smoke->GetSlot(0)->m_Delay = 12345;
    CEmitterGroup* reloaded = m_Store.ReloadEmitterGroup(0);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->GetName(), u"Smoke");
    EXPECT_EQ(reloaded->GetSlot(0)->m_Delay, 100);
    EXPECT_EQ(m_Store.GetEmitterGroup(0), reloaded);
    EXPECT_EQ(m_Store.FindEmitterGroup(u"Smoke"), 0);
    EXPECT_EQ(m_Store.GetEmitterGroupCount(), 3);
    // Unlike GetEmitterGroup, a reload does not fall back to a name: with three groups, 3 is
    // simply out of range.
    EXPECT_EQ(m_Store.ReloadEmitterGroup(3), nullptr);
    EXPECT_EQ(m_Store.ReloadEmitterGroup(-1), nullptr);
}

TEST_F(C3DParticleStoreTest, SlotLinesThatDoNotReadAreLoggedAndKeptEmpty)
{
    // The first line has no head, the second lacks the semicolon and the third has a value that is
    // not a number. Huge has a size but no keys.
    WriteDataFile("particles.ini", "[Broken]\nsize=3\n0x00=nothing here\n0x01=0,0x05\n0x02=0,0x05; Active=x\n"
                                   "[Huge]\nsize=99999\n");
    // Lines that fail still take up a slot, so later ones keep their numbers.
    ASSERT_EQ(m_Store.GetEmitterGroupByName(u"Broken")->GetSlotCount(), 3);
    EXPECT_TRUE(Logged("does not read"));
    const TEmitterSlot& bad = *m_Store.GetEmitterGroup(0)->GetSlot(2);
    // The head was read before the bad key, so the index stands while Active stays at its default
    // of 0.
    EXPECT_EQ(bad.m_EmitterIndex, 5);
    EXPECT_EQ(bad.m_Enabled, 0);
    // Only as many slots as a group holds are read.
    EXPECT_EQ(m_Store.GetEmitterGroupByName(u"Huge")->GetSlotCount(), CEmitterGroup::c_MaxSlots);
    EXPECT_TRUE(Logged("only 10 are read"));
}
// A file that cannot be opened gives an empty string. The test below would then stop at its check
// for a slot count above 0.
std::string SourceFile(const std::string& name)
{
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/DataFiles/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(C3DParticleStoreTest, TheShippedGroupsRunEmittersThatExist)
{
    WriteDataFile("Gfx.ini", SourceFile("Gfx.ini"));
    WriteDataFile("particles.ini", SourceFile("particles.ini"));
    // Goes from group to slot to emitter, as RunGroup does, so a slot pointing at a missing or
    // refused line fails here.
    for (const char16_t* name : {u"smoke", u"sparks"})
    {
        CEmitterGroup* group = m_Store.GetEmitterGroupByName(name);
        ASSERT_GT(group->GetSlotCount(), 0);
        for (int32_t i = 0; i < group->GetSlotCount(); ++i)
        {
            EXPECT_EQ(group->GetSlot(i)->m_Enabled, 1);
            CEmitter* emitter = m_Store.GetEmitter(group->GetEmitterIndex(i));
            ASSERT_NE(emitter, nullptr);
            EXPECT_TRUE(emitter->m_ParticleType == 16 || emitter->m_ParticleType == 17);
            // Emit turns a negative life into 0, so a shipped emitter needs a positive one to give
            // its particles time.
            EXPECT_GT(emitter->m_Life, 0);
        }
    }
    EXPECT_EQ(m_Store.GetEmitter(0x0e)->m_Description, u"chimney smoke");
    EXPECT_EQ(m_Store.GetEmitter(0x0e)->m_RandomSphere, 1);
    // Leaving out the first letter matches both "Emitter" and "emitter", so a message with either
    // spelling fails the test.
    EXPECT_FALSE(Logged("mitter"));
}
}  // namespace
