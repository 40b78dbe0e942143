/*
 * Checks how a status bar turns a value and a maximum into a shape and a colour. SetValue does
 * both: it shortens the window's own rectangle to the share, keeping the full one for the next
 * call, and picks or blends the background colour byte by byte. The three colours are fixed at
 * creation, where a missing one is filled in. The bars have no parent, so each test deletes its
 * own.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include "faceplate/mmi/controls/DStatusBar.h"
#include "faceplate/mmi/controls/tests/TWndFixture.h"

namespace
{
using DStatusBarTest = TWndFixture;

// Each colour has its own non-zero channel and a different alpha, so a mixed-up byte or colour
// shows in the result.
constexpr uint32_t c_Full = 0xFF640000;
constexpr uint32_t c_Medium = 0x80006400;
constexpr uint32_t c_Low = 0x10000064;
// 100 wide and 40 high: sideways a percentage is its own length in pixels, while 30 of 100 up or
// down is 12.
const TGfxRect c_Rect{10, 20, 110, 60};

bool Same(const TGfxRect& a, const TGfxRect& b)
{
    return a.m_Left == b.m_Left && a.m_Top == b.m_Top && a.m_Right == b.m_Right && a.m_Bottom == b.m_Bottom;
}
}  // namespace

TEST_F(DStatusBarTest, TheBarCoversTheShareOfTheValueFromItsEdge)
{
    struct TCase
    {
        const char* m_Name;
        int32_t m_Alignment;
        int32_t m_Value;
        int32_t m_Maximum;
        TGfxRect m_Rect;
    };
    // From the right, 30 of 100 leaves 110 - 30 = 80 as the left edge; from the bottom, 60 - 12 =
    // 48 as the top. Values are held to 0 .. maximum and the length is rounded down: 100 x
    // 2000000000 / 2100000000 = 95.2 gives 95, so the right edge is 105.
    const TCase cases[] = {
        {"left, 30 of 100", DStatusBar::sbaLeft, 30, 100, {10, 20, 40, 60}},
        {"right, 30 of 100", DStatusBar::sbaRight, 30, 100, {80, 20, 110, 60}},
        {"top, 30 of 100", DStatusBar::sbaTop, 30, 100, {10, 20, 110, 32}},
        {"bottom, 30 of 100", DStatusBar::sbaBottom, 30, 100, {10, 48, 110, 60}},
        {"0 of 0 is empty", DStatusBar::sbaLeft, 0, 0, {10, 20, 10, 60}},
        {"above the maximum is full", DStatusBar::sbaLeft, 500, 100, {10, 20, 110, 60}},
        {"below 0 is empty", DStatusBar::sbaRight, -5, 100, {110, 20, 110, 60}},
        {"money: the product passes 32 bits", DStatusBar::sbaLeft, 2000000000, 2100000000, {10, 20, 105, 60}},
        {"an unknown alignment grows from the left", 7, 50, 100, {10, 20, 60, 60}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        auto* bar = new DStatusBar();
        ASSERT_TRUE(bar->CreateStatusBar(u"Bar", DS_VISIBLE | DS_ENABLED, &c_Rect, c.m_Alignment, nullptr, 0, c_Full,
                                         c_Medium, c_Low));
        bar->SetValue(c.m_Value, c.m_Maximum);
        EXPECT_TRUE(Same(bar->GetRect(), c.m_Rect))
            << bar->GetRect().m_Left << "," << bar->GetRect().m_Top << "," << bar->GetRect().m_Right << ","
            << bar->GetRect().m_Bottom;
        EXPECT_TRUE(Same(bar->GetFullRect(), c_Rect));
        delete bar;
    }
}

TEST_F(DStatusBarTest, TheColourGoesFromLowThroughMediumToFullByteByByte)
{
    auto* bar = new DStatusBar();
    ASSERT_TRUE(bar->CreateStatusBar(u"Bar", DS_VISIBLE, &c_Rect, 0, nullptr, 0, c_Full, c_Medium, c_Low));
    // With maximum 100: half 50; 0 to 24 low, 25 to 49 low into medium, 50 to 100 medium into full.
    struct TCase
    {
        int32_t m_Value;
        int32_t m_Maximum;
        uint32_t m_Colour;
    };
    // Low into medium takes 25 steps from 25: at 30 it is 5/25 of the way, so alpha is 0x10 + 112
    // x 5 / 25 = 38 = 0x26, green 20 and blue 80. Medium into full takes 50 steps: at 75 it is
    // half way, with red and green both 50 = 0x32.
    const TCase cases[] = {
        {0, 100, c_Low},
        {24, 100, c_Low},
        {25, 100, c_Low},  // the blend starts at 0
        {30, 100, 0x26001450},
        {49, 100, 0x7B006004},
        {50, 100, c_Medium},
        {75, 100, 0xBF323200},
        {99, 100, 0xFC620200},
        {100, 100, c_Full},
        {150, 100, c_Full},
        {0, 0, c_Low},
        // A bar of maximum 1 is empty or full, never medium.
        {1, 1, c_Full},
        {1, 0, c_Full},
        // Large maxima blend in 64 bits.
        {1500000000, 2000000000, 0xBF323200},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_Value) + " of " + std::to_string(c.m_Maximum));
        bar->SetValue(c.m_Value, c.m_Maximum);
        EXPECT_EQ(bar->GetBackColor(), c.m_Colour) << std::hex << bar->GetBackColor();
        EXPECT_EQ(bar->GetBackColors()[1], c.m_Colour) << "the normal colour";
    }
    // Over the whole range each byte lies between those of the two colours blended, and
    // moves one way only.
    const auto byteOf = [](uint32_t colour, int shift) { return int((colour >> shift) & 0xFF); };
    uint32_t previous = c_Low;
    for (int32_t v = 0; v <= 100; ++v)
    {
        SCOPED_TRACE(v);
        bar->SetValue(v, 100);
        const uint32_t colour = bar->GetBackColor();
        const uint32_t from = v < 50 ? c_Low : c_Medium;
        const uint32_t to = v < 50 ? c_Medium : c_Full;
        for (int shift = 0; shift < 32; shift += 8)
        {
            const int lo = std::min(byteOf(from, shift), byteOf(to, shift));
            const int hi = std::max(byteOf(from, shift), byteOf(to, shift));
            EXPECT_GE(byteOf(colour, shift), lo);
            EXPECT_LE(byteOf(colour, shift), hi);
            // 50 starts a new pair, but the step from 49 still belongs to the old one: green rises
            // from 0x60 to 0x64, though from medium to full it falls.
            if (v != 50)
            {
                const int step = byteOf(colour, shift) - byteOf(previous, shift);
                const int way = byteOf(to, shift) - byteOf(from, shift);
                // The sign turns the steps of a falling byte positive; a step of 0 is allowed
                // because rounding can repeat a value.
                EXPECT_GE(step * (way < 0 ? -1 : 1), 0) << "byte " << shift / 8;
            }
        }
        if (v < 25)
        {
            EXPECT_EQ(colour, c_Low);
        }
        previous = colour;
    }
    delete bar;
}

TEST_F(DStatusBarTest, MissingColoursTakeTheNextOneUpAndTheBarIsPassive)
{
    struct TCase
    {
        const char* m_Name;
        uint32_t m_Flags;
        uint32_t m_Full, m_Medium, m_Low;
        uint32_t m_ExpectedFull, m_ExpectedMedium, m_ExpectedLow;
    };
    // Gaps are filled from the top down: full first, then medium from full, then low from medium,
    // so one given colour can reach all three. With DS_DIFFUSEMULT the background stands in as
    // 0x80000000. A given colour is kept, like c_Low in the last case.
    const TCase cases[] = {
        {"all given", 0, c_Full, c_Medium, c_Low, c_Full, c_Medium, c_Low},
        {"low from medium", 0, c_Full, c_Medium, DWnd::c_NoColour, c_Full, c_Medium, c_Medium},
        {"medium and low from full", 0, c_Full, DWnd::c_NoColour, DWnd::c_NoColour, c_Full, c_Full, c_Full},
        {"full from the background", DS_DIFFUSEMULT, DWnd::c_NoColour, DWnd::c_NoColour, c_Low, 0x80000000, 0x80000000,
         c_Low},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        auto* bar = new DStatusBar();
        // Looked at before Create, so this is the constructor's own choice of flags.
        EXPECT_FALSE(bar->GetFlags() & DS_ENABLED);
        ASSERT_TRUE(bar->CreateStatusBar(u"Bar", DS_VISIBLE | c.m_Flags, &c_Rect, DStatusBar::sbaBottom, nullptr, 0,
                                         c.m_Full, c.m_Medium, c.m_Low));
        const std::array<uint32_t, 3> expected{c.m_ExpectedFull, c.m_ExpectedMedium, c.m_ExpectedLow};
        EXPECT_EQ(bar->GetColours(), expected);
        EXPECT_EQ(bar->GetAlignment(), DStatusBar::sbaBottom);
        EXPECT_FALSE(bar->IsEnabled()) << "only the section's flags enable it";
        delete bar;
    }
}
