/*
 * Checks that an emitter written by DParticlesWnd as a Gfx.ini line comes back unchanged through
 * C3DParticleStore, apart from the losses the tests spell out. FormatEmitterLine gives the fields
 * and DescriptionPart the text behind them; a test joins the two and hands the line to ReadBack.
 * ReadBack stores it in the file, reloads the configuration and asks a new store for the emitter.
 * Further tests feed hand-written lines with reordered or missing fields, and descriptions that
 * look like fields.
 */
#include <gtest/gtest.h>
#include <string>
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/graphics/particles/C3DParticleStore.h"
#include "faceplate/graphics/particles/CEmitter.h"
#include "faceplate/graphics/view/GfxSettings.h"
#include "faceplate/graphics/view/tests/TViewEngineFixture.h"
#include "faceplate/mmi/DParticlesWnd.h"
#include "groundwork/config/CConfiguration.h"

namespace
{
// The editor's Gfx.ini values read back through the view's own reader.
class EmitterLineFormatTest : public TViewEngineFixture
{
protected:
    void SetUp() override
    {
        TViewEngineFixture::SetUp();
        // A line names its particle type, as GraphicsParticlesAdditive for 17, so the types used
        // here need their names registered before a line is written or read. Types that are
        // already registered are skipped.
        EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
        for (const auto& [type, name] : {std::pair<uint8_t, const char*>{14, "Graphics"},
                                         {16, "GraphicsParticles"},
                                         {17, "GraphicsParticlesAdditive"}})
            if (!types.IsRegistered(type))
                types.RegisterElementClass(type, 0, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 8, name,
                                           "../DataFiles/", 0.f, nullptr, 24, false);
    }
    // `value` as the line of emitter 0x10, read by a fresh store.
    CEmitter ReadBack(const std::string& value)
    {
        // The order matters: the file is written, then the configuration reloads it, then a new
        // store reads it. Without the reload a second call in the same test could see the line of
        // the first.
        WriteDataFile("Gfx.ini", "[Emitters]\n0x10=" + value + "\n");
        (void)m_Core.GetConfiguration()->ReloadFile(c_GfxSettingsFile);
        C3DParticleStore store;
        CEmitter* read = store.GetEmitter(0x10);
        EXPECT_NE(read, nullptr) << value;
        // Returned as a copy, because the store that handed out the pointer ends with this
        // function. A missing emitter has already failed the check above, and a default one lets
        // the test run on.
        return read ? *read : CEmitter();
    }
};

// Paired fields such as fade in and fade out, or initial and final scale, hold different values,
// so a swap between them would show.
CEmitter Sample()
{
    CEmitter e;
    e.m_Tag = 0x2a;
    e.m_ParticleType = 17;
    e.m_Interval = 120;
    e.m_Speed = 1.5f;
    e.m_Acceleration = -0.3f;
    e.m_Gravity = 2.3f;
    e.m_Life = 1500;
    e.m_Spread = 0.0123f;
    e.m_ParentSpeed = 0.25f;
    e.m_FinalScale = {1.5f, 2.f, 0.25f};
    e.m_InitialScale = {0.5f, 0.75f, 1.f};
    e.m_FadeIn = 300;
    e.m_FadeOut = 900;
    e.m_Location = {1.f, -2.5f, 3.f};
    e.m_RandomLocation = {0.5f, 0.5f, 0.f};
    e.m_Rotation = -1.2f;
    // The first colour has its top bit set and the last a zero top byte, so the text must carry
    // all 32 bits without a sign.
    e.m_Colors = {0x80ff0000u, 0x4000ff00u, 0x200000ffu, 0x00ffffffu};
    e.m_RandomSphere = 1;
    return e;
}
}  // namespace

TEST_F(EmitterLineFormatTest, WrittenLinesReadBackThroughTheViewsReader)
{
    const CEmitter written = Sample();
    const std::string line = DParticlesWnd::FormatEmitterLine(written) + DParticlesWnd::DescriptionPart(u"Big Fire");
    // rfind with position 0 can match at the very start alone, which makes this a prefix test.
    EXPECT_EQ(line.rfind("0,0x2a,Particle_type=GraphicsParticlesAdditive; Freq=120 Speed=1.5 Accel=-0.3 Grav=2 ", 0),
              0u)
        << line;
    const CEmitter read = ReadBack(line);
    EXPECT_EQ(read.m_Tag, 0x2a);
    EXPECT_EQ(read.m_ParticleType, 17);
    EXPECT_EQ(read.m_Interval, 120);
    EXPECT_FLOAT_EQ(read.m_Speed, 1.5f);
    EXPECT_FLOAT_EQ(read.m_Acceleration, -0.3f);
    // Gravity is written without decimals.
    EXPECT_FLOAT_EQ(read.m_Gravity, 2.f);
    EXPECT_EQ(read.m_Life, 1500);
    EXPECT_FLOAT_EQ(read.m_Spread, 0.0123f);
    EXPECT_FLOAT_EQ(read.m_ParentSpeed, 0.25f);
    // Exact comparison works here because halves and quarters survive decimal text. Values such as
    // -0.3 and 0.0123 get the tolerance of EXPECT_FLOAT_EQ instead.
    EXPECT_EQ(read.m_FinalScale, written.m_FinalScale);
    EXPECT_EQ(read.m_InitialScale, written.m_InitialScale);
    EXPECT_EQ(read.m_FadeIn, 300);
    EXPECT_EQ(read.m_FadeOut, 900);
    EXPECT_EQ(read.m_Location, written.m_Location);
    EXPECT_EQ(read.m_RandomLocation, written.m_RandomLocation);
    EXPECT_FLOAT_EQ(read.m_Rotation, -1.2f);
    EXPECT_EQ(read.m_Colors, written.m_Colors);
    EXPECT_EQ(read.m_RandomSphere, 1);
    // The reader lower-cases the value, description included.
    EXPECT_EQ(read.m_Description, u"big fire");
    // Written again, the line is the same up to the description's case.
    EXPECT_EQ(DParticlesWnd::FormatEmitterLine(read), DParticlesWnd::FormatEmitterLine(written));
}

TEST_F(EmitterLineFormatTest, LinesOfEveryShapeRead)
{
    struct TCase
    {
        const char* m_Value;
        int32_t m_Interval;
        std::array<uint32_t, 4> m_Colors;
        uint8_t m_Type;
        int32_t m_RandomSphere;
    };
    // Rows also pin the defaults: without Freq the interval is 1000, and without any colour all
    // four are 0xffffff. With color0=0x1 and color2=0x3 the result is 1, 1, 3, 3. RandSphere is a
    // bare word that counts as 1 when present.
    const TCase cases[] = {
        // Fields in another order.
        {"0,0x01,Particle_type=GraphicsParticles; color0=0x11 Life=700 Freq=300 Grav=1 color3=0x44 color2=0x33 "
         "color1=0x22",
         300,
         {0x11, 0x22, 0x33, 0x44},
         16,
         0},
        // Missing colours take the one before.
        {"0,0x01,Particle_type=Graphics; Freq=50 color0=0xff0000ff", 50, {0xff0000ff, 0xff0000ff, 0xff0000ff, 0xff0000ff}, 14, 0},
        {"0,0x01,Particle_type=Graphics; color0=0x1 color2=0x3", 1000, {0x1, 0x1, 0x3, 0x3}, 14, 0},
        // A frequency below 20 is raised to 20.
        {"0,0x01,Particle_type=Graphics; Freq=5 RandSphere", 20, {0xffffff, 0xffffff, 0xffffff, 0xffffff}, 14, 1},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Value);
        const CEmitter read = ReadBack(c.m_Value);
        EXPECT_EQ(read.m_Interval, c.m_Interval);
        EXPECT_EQ(read.m_Colors, c.m_Colors);
        EXPECT_EQ(read.m_ParticleType, c.m_Type);
        EXPECT_EQ(read.m_RandomSphere, c.m_RandomSphere);
        // What the editor writes of it reads back the same.
        const CEmitter again = ReadBack(DParticlesWnd::FormatEmitterLine(read));
        // Compared with the first reading, not with the row: defaults and the raised frequency are
        // settled by then, so an interval of 20 that began as 5 must stay 20.
        EXPECT_EQ(again.m_Interval, read.m_Interval);
        EXPECT_EQ(again.m_Colors, read.m_Colors);
        EXPECT_EQ(again.m_ParticleType, read.m_ParticleType);
        EXPECT_EQ(again.m_RandomSphere, read.m_RandomSphere);
    }
}

TEST_F(EmitterLineFormatTest, DescriptionsAreCutAndKeptOnTheirLine)
{
    // The key is written even for an empty text, which lets the reader tell empty from absent.
    EXPECT_EQ(DParticlesWnd::DescriptionPart(u""), "Description=");
    // 150 characters go in and 100 come out; the length of the key itself is not counted.
    EXPECT_EQ(DParticlesWnd::DescriptionPart(std::u16string(150, u'a')), "Description=" + std::string(100, 'a'));
    // A line break would start a new key in the file.
    EXPECT_EQ(DParticlesWnd::DescriptionPart(u"a\nb\rc"), "Description=a b c");
    // U+00E9 leaves as the single byte 0xe9, not as the two bytes of UTF-8.
    EXPECT_EQ(DParticlesWnd::DescriptionPart(u"\u00e9t\u00e9"), "Description=\xe9t\xe9");
}

TEST_F(EmitterLineFormatTest, DescriptionsReadBackWithoutTouchingTheFields)
{
    // An equals sign comes back as a space, so the text no longer holds anything shaped like a
    // field.
    const struct
    {
        std::u16string m_Description;
        std::u16string m_Read;
    } rows[] = {
        // The reader finds its keys anywhere in the value.
        {u"Fast freq=5 grav=9", u"fast freq 5 grav 9"},
        {u"a=b", u"a b"},
        // An empty one stays empty instead of coming back as the default.
        {u"", u""},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(std::string(r.m_Description.begin(), r.m_Description.end()));
        CEmitter written = Sample();
        // 300 and 0 are chosen to clash with the first description: were its text read as fields,
        // the interval would be 20 (5 raised to the minimum) and the gravity 9.
        written.m_Interval = 300;
        written.m_Gravity = 0.f;
        const CEmitter read =
            ReadBack(DParticlesWnd::FormatEmitterLine(written) + DParticlesWnd::DescriptionPart(r.m_Description));
        EXPECT_EQ(read.m_Description, r.m_Read);
        EXPECT_EQ(read.m_Interval, 300);
        EXPECT_EQ(read.m_Gravity, 0.f);
    }
}
