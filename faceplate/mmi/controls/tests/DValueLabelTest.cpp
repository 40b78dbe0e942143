/*
 * Drives a label that carries a caption itself and shows a value in a child label, through
 * creation, the setters for numbers, pairs and texts, the two colours, and font and visibility.
 * The tests build it through one helper, keep a pointer to the child and compare both windows
 * after a call. Font and visibility have to reach both, while the colours of caption and value
 * stay apart.
 */
#include <gtest/gtest.h>
#include <climits>
#include "faceplate/mmi/controls/DValueLabel.h"
#include "faceplate/mmi/controls/tests/TWndFixture.h"

namespace
{
class DValueLabelTest : public TWndFixture
{
protected:
    // The rectangle is 200 by 20, so the default indent of 30 puts the value at {30, 0, 200, 20}
    // within the label. The string given here is not the caption, which stays empty until a
    // caption setter is called. The caller has to delete the label.
    DValueLabel* MakeLabel(uint32_t flags, int32_t indent = 30)
    {
        auto* label = new DValueLabel();
        const TGfxRect rect{20, 40, 220, 60};
        EXPECT_TRUE(label->CreateValueLabel(u"Gold", flags, &rect, indent, nullptr, 7));
        return label;
    }
};

bool Same(const TGfxRect& a, const TGfxRect& b)
{
    return a.m_Left == b.m_Left && a.m_Top == b.m_Top && a.m_Right == b.m_Right && a.m_Bottom == b.m_Bottom;
}
}  // namespace

TEST_F(DValueLabelTest, TheValueIsAChildLabelFromTheIndentWithoutBackground)
{
    DValueLabel* label = MakeLabel(DS_VISIBLE | DS_SHOWTEXT | DS_SHOWBACK | DS_REND2TEXTR);
    DLabel* value = label->GetValueLabel();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(label->GetChildren(), std::vector<DWnd*>{value});
    EXPECT_EQ(value->GetParent(), label);
    EXPECT_EQ(value->GetName(), u"DefWndName");
    EXPECT_EQ(value->GetId(), 0);
    EXPECT_EQ(label->GetId(), 7);
    // Of the four flags given, DS_SHOWBACK is the one the child does not take over.
    EXPECT_EQ(value->GetFlags(), uint32_t(DS_VISIBLE | DS_SHOWTEXT | DS_REND2TEXTR)) << "drawn without background";
    EXPECT_TRUE(Same(value->GetRect(), TGfxRect{30, 0, 200, 20}));
    EXPECT_LT(value->GetSerial(), label->GetSerial()) << "the value is made first";
    EXPECT_FALSE(label->IsEnabled());
    EXPECT_FALSE(value->IsEnabled());
    // The tree frees the child with the label.
    delete label;
}

TEST_F(DValueLabelTest, NumbersPairsAndTextsKeepTheColourUnlessOneIsGiven)
{
    DValueLabel* label = MakeLabel(DS_VISIBLE | DS_SHOWTEXT);
    DLabel* value = label->GetValueLabel();
    const uint32_t standard = value->GetTextColor();
    struct TCase
    {
        const char* m_Name;
        void (*m_Set)(DValueLabel&);
        const char16_t* m_Caption;
        const char16_t* m_Value;
        uint32_t m_Colour;  // c_NoColour: the colour before
    };
    // The rows run on one label and build on each other, so their order matters: the plain pair
    // expects the colour given two rows before it, and the null caption expects the "Gold:" of the
    // row before.
    const TCase cases[] = {
        {"number without colour", [](DValueLabel& l) { l.SetNumber(7); }, u"", u"7", DWnd::c_NoColour},
        {"number with colour", [](DValueLabel& l) { l.SetNumber(-12, 0xFF00FF00); }, u"", u"-12", 0xFF00FF00},
        {"number, none keeps it", [](DValueLabel& l) { l.SetNumber(7, DWnd::c_NoColour); }, u"", u"7", 0xFF00FF00},
        {"pair", [](DValueLabel& l) { l.SetPair(3, 40); }, u"", u"3/40", 0xFF00FF00},
        {"widest pair", [](DValueLabel& l) { l.SetPair(INT_MIN, INT_MAX, 0xFFFF0000); }, u"",
         u"-2147483648/2147483647", 0xFFFF0000},
        {"text", [](DValueLabel& l) { l.SetValueText(u"none", 0xFFFEFEFE); }, u"", u"none", 0xFFFEFEFE},
        {"no text keeps the text", [](DValueLabel& l) { l.SetValueText(nullptr); }, u"", u"none", 0xFFFEFEFE},
        {"caption and number", [](DValueLabel& l) { l.SetCaptionAndNumber(u"Gold:", 5, DWnd::c_NoColour); },
         u"Gold:", u"5", 0xFFFEFEFE},
        {"no caption keeps it", [](DValueLabel& l) { l.SetCaptionAndPair(nullptr, 1, 2, DWnd::c_NoColour); },
         u"Gold:", u"1/2", 0xFFFEFEFE},
        {"caption and text", [](DValueLabel& l) { l.SetCaptionAndText(u"State:", u"peace", 0xFF00FF00); },
         u"State:", u"peace", 0xFF00FF00},
    };
    // Carries the expected colour from row to row. A row marked c_NoColour leaves it as it was, so
    // SetPair(3, 40) still expects 0xFF00FF00.
    uint32_t colour = standard;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        c.m_Set(*label);
        if (c.m_Colour != DWnd::c_NoColour)
            colour = c.m_Colour;
        EXPECT_EQ(label->GetText(), c.m_Caption);
        EXPECT_EQ(value->GetText(), c.m_Value);
        EXPECT_EQ(value->GetTextColor(), colour);
    }
    EXPECT_EQ(label->GetTextColor(), standard) << "the caption's colour is its own";
    // Both windows are marked clean here, so that the dirty value label found below can only come
    // from SetColors.
    label->Validate();
    value->Validate();
    // The first colour is the caption's and the second the value's; c_NoColour leaves that one
    // unchanged.
    label->SetColors(DWnd::c_NoColour, 0xFF123456);
    EXPECT_EQ(value->GetTextColor(), 0xFF123456u);
    EXPECT_EQ(label->GetTextColor(), standard);
    EXPECT_TRUE(value->IsDirty()) << "the new colour is drawn";
    label->SetColors(0xFF654321, DWnd::c_NoColour);
    EXPECT_EQ(label->GetTextColor(), 0xFF654321u);
    EXPECT_EQ(value->GetTextColor(), 0xFF123456u);
    delete label;
}

TEST_F(DValueLabelTest, FontShowAndHideReachTheValueToo)
{
    // Without DS_VISIBLE both labels start hidden, and without DS_EFFECTS Show and Hide take
    // effect at once instead of fading.
    DValueLabel* label = MakeLabel(DS_SHOWTEXT);
    DLabel* value = label->GetValueLabel();
    EXPECT_EQ(value->GetFont(), label->GetFont()) << "the controller's font at creation";
    const int32_t bold = m_Controller->GetFont(DMMIHandler::mfBold);
    EXPECT_TRUE(label->SetFont(bold));
    EXPECT_EQ(value->GetFont(), bold);
    EXPECT_EQ(label->GetFont(), bold);
    EXPECT_FALSE(label->IsVisible());
    EXPECT_FALSE(value->IsVisible());
    (void)label->Show();
    EXPECT_TRUE(label->IsVisible());
    EXPECT_TRUE(value->IsVisible());
    (void)label->Hide();
    EXPECT_FALSE(label->IsVisible());
    EXPECT_FALSE(value->IsVisible());
    delete label;
}
