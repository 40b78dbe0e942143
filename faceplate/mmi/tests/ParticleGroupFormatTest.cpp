/*
 * Checks the text that the particle groups window writes for emitter slots, and how it derives
 * section names. Slots go out through FormatSlotLine and come back through ParseEmitterSlotLine,
 * so the two have to agree on the order of the fields, their spelling and the base of the numbers.
 */
#include <gtest/gtest.h>
#include <string>
#include "faceplate/graphics/particles/C3DParticleStore.h"
#include "faceplate/graphics/particles/CEmitter.h"
#include "faceplate/mmi/DParticlesGrpWnd.h"

// The groups window's slot lines read back through the view's slot reader.
TEST(ParticleGroupFormatTest, SlotLinesReadBackThroughTheViewsReader)
{
    TEmitterSlot written;
    written.m_EmitterIndex = 0x2b;
    written.m_Enabled = 1;
    written.m_Delay = 250;
    written.m_Life = 4000;
    // Two decimals hold these vectors exactly, which is why they can be compared for equality
    // after the round trip.
    written.m_Offset = {1.25f, -0.5f, 3.f};
    written.m_Scale = {2.f, 2.f, 0.5f};
    written.m_InitialScale = {0.75f, 1.f, 1.5f};
    // 90 degrees are 1.5707963 radians, written as 1.57. This is the one value here that loses
    // digits, so it is checked against 1.57 after reading.
    written.m_Angles = {90 * DParticlesGrpWnd::c_Radians, 0.f, -0.25f};
    written.m_Colors = {0x80ff0000u, 0x0000ff00u, 0xff0000ffu, 0x12345678u};
    const std::string line = DParticlesGrpWnd::FormatSlotLine(written);
    EXPECT_EQ(line, "0,0x2b;Active=1 Delay=250 Life=4000 Trans=(1.25,-0.50,3.00) Scale=(2.00,2.00,0.50) "
                    "InitScale=(0.75,1.00,1.50) Angle=(1.57,0.00,-0.25) color0=0x80ff0000 color1=0x0000ff00 "
                    "color2=0xff0000ff color3=0x12345678 ");
    EXPECT_FLOAT_EQ(written.m_Angles[0], 1.5707963f);
    TEmitterSlot read;
    ASSERT_TRUE(ParseEmitterSlotLine(line.c_str(), read));
    EXPECT_EQ(read.m_EmitterIndex, 0x2b);
    EXPECT_EQ(read.m_Enabled, 1);
    EXPECT_EQ(read.m_Delay, 250);
    EXPECT_EQ(read.m_Life, 4000);
    EXPECT_EQ(read.m_Offset, written.m_Offset);
    EXPECT_EQ(read.m_Scale, written.m_Scale);
    EXPECT_EQ(read.m_InitialScale, written.m_InitialScale);
    EXPECT_FLOAT_EQ(read.m_Angles[0], 1.57f);
    EXPECT_FLOAT_EQ(read.m_Angles[2], -0.25f);
    EXPECT_EQ(read.m_Colors, written.m_Colors);
    // Written again from what was read, the line is the same.
    EXPECT_EQ(DParticlesGrpWnd::FormatSlotLine(read), line);
}

TEST(ParticleGroupFormatTest, SlotIndexesAreWrittenToReadBackOrNotAtAll)
{
    // Indexes up to 0xff are written as 0x and two digits, those from 0x100 to 0xffff as bare hex
    // digits. The reader has to take both as hexadecimal: "100" comes back as 256. A negative
    // index or one above 0xffff gives an empty line instead of one that would read back wrong.
    const struct
    {
        int32_t m_Index;
        const char* m_Head;  // empty: the slot is not written
    } rows[] = {
        {0, "0,0x00;"},
        {0xff, "0,0xff;"},
        {0x100, "0,100;"},
        {0x1ff, "0,1ff;"},
        {0xffff, "0,ffff;"},
        {0x10000, ""},
        {-1, ""},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.m_Index);
        TEmitterSlot slot;
        slot.m_EmitterIndex = r.m_Index;
        const std::string line = DParticlesGrpWnd::FormatSlotLine(slot);
        // Handled before the prefix check, because an empty prefix would match whatever line was
        // written.
        if (*r.m_Head == 0)
        {
            EXPECT_EQ(line, "");
            continue;
        }
        // Searching backwards from position 0 can match at the start of the line and nowhere else.
        EXPECT_EQ(line.rfind(r.m_Head, 0), 0u) << line;
        TEmitterSlot read;
        ASSERT_TRUE(ParseEmitterSlotLine(line.c_str(), read));
        EXPECT_EQ(read.m_EmitterIndex, r.m_Index);
    }
}

TEST(ParticleGroupFormatTest, SectionsAreTheNamesLowBytesCutTo40)
{
    EXPECT_EQ(DParticlesGrpWnd::SectionOf(u"EmitterGroup 0x03"), "EmitterGroup 0x03");
    EXPECT_EQ(DParticlesGrpWnd::SectionOf(std::u16string(50, u'g')), std::string(40, 'g'));
    // The low byte of U+0141 is 0x41, the letter A.
    EXPECT_EQ(DParticlesGrpWnd::SectionOf(u"\u0141x"), "Ax");
}
