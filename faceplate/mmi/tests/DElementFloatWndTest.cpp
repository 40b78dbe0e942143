/*
 * Tests the floating text bubble: where it is placed over a screen point, when it expires, and
 * what happens once its element is gone. Expiry and hiding are decided while drawing, so the tests
 * move the fixture's clock or place the bubble and then call Draw before they look at the effect.
 */
#include <gtest/gtest.h>
#include "faceplate/mmi/DElementFloatWnd.h"
#include "faceplate/mmi/tests/TMMIFixture.h"

namespace
{
class DElementFloatWndTest : public TMMIFixture
{
protected:
    void SetUp() override
    {
        TMMIFixture::SetUp();
        ASSERT_TRUE(Start());
    }
    // EXPECT is used since a fatal assertion cannot stand in a function that returns a value. The
    // rectangle matters for its size, 900 - 326 = 574 by 758 - 733 = 25, because RectAt works out
    // the position anew.
    DElementFloatWnd* MakeBubble()
    {
        auto* bubble = new DElementFloatWnd();
        const TGfxRect rect{326, 733, 900, 758};
        EXPECT_TRUE(bubble->Create(u"dialog window", DS_RENDERTARGET | DS_SHOWTEXT | DS_EFFECTS, &rect, nullptr, 129));
        return bubble;
    }
};
}  // namespace

TEST_F(DElementFloatWndTest, TheBubbleSitsCentredOverThePointAndStacksUpwards)
{
    DElementFloatWnd* bubble = MakeBubble();
    struct TCase
    {
        const char* m_Name;
        const char16_t* m_Text;
        int32_t m_Stack;
        TGfxRect m_Rect;
    };
    // 574 wide, 25 high (12 for a short notice).
    const TCase cases[] = {
        {"a line", u"hello there", 0, {213, 188, 787, 213}},
        {"a short notice is half as high", u"hey", 0, {213, 194, 787, 206}},
        {"the second of a stack", u"hello there", 1, {213, 163, 787, 188}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        bubble->SetText(c.m_Text);
        bubble->SetStackIndex(c.m_Stack);
        const TGfxRect r = bubble->RectAt(500, 200);
        EXPECT_EQ(r.m_Left, c.m_Rect.m_Left);
        EXPECT_EQ(r.m_Top, c.m_Rect.m_Top);
        EXPECT_EQ(r.m_Right, c.m_Rect.m_Right);
        EXPECT_EQ(r.m_Bottom, c.m_Rect.m_Bottom);
    }
}

TEST_F(DElementFloatWndTest, DurationZeroNeverExpiresAndAnEndedOneFadesOut)
{
    DElementFloatWnd* forever = MakeBubble();
    DElementFloatWnd* brief = MakeBubble();
    // The last argument is the duration in milliseconds, and 0 means no end.
    forever->SetElement(NullElementID, false, 0xFF00FF00, 0);
    brief->SetElement(NullElementID, false, 0xFF00FF00, 1000);
    EXPECT_EQ(forever->GetTextFormat(), 20u);
    EXPECT_EQ(forever->GetTextColor(), 0xFF00FF00u);
    ASSERT_TRUE(forever->Show());
    ASSERT_TRUE(brief->Show());
    m_Clock.Advance(999);
    (void)brief->Draw(0, 0, 1.f, 1.f);
    EXPECT_EQ(brief->GetEffect(), DWnd::efFadeIn) << "not over yet";
    // This brings the total to 1001, just past the duration of 1000.
    m_Clock.Advance(2);
    (void)brief->Draw(0, 0, 1.f, 1.f);
    EXPECT_EQ(brief->GetEffect(), DWnd::efFadeOut);
    m_Clock.Advance(10000000);
    (void)forever->Draw(0, 0, 1.f, 1.f);
    EXPECT_NE(forever->GetEffect(), DWnd::efFadeOut);
    EXPECT_TRUE(forever->IsVisible());
}

TEST_F(DElementFloatWndTest, ABubbleWhoseElementIsGoneHides)
{
    DElementFloatWnd* bubble = MakeBubble();
    bubble->SetText(u"over a unit");
    // The test creates no element with this id, so the bubble is bound to something that cannot be
    // found. Binding with true also gives text format 21 instead of 20.
    bubble->SetElement(TUniqueID{0x7777, 0}, true, 0xFFFFFFFF, 0);
    EXPECT_EQ(bubble->GetTextFormat(), 21u);
    ASSERT_TRUE(bubble->Show());
    bubble->Place(*m_View, 640, 480);
    EXPECT_FALSE(bubble->IsPlaced());
    // It fades out where it last stood.
    (void)bubble->Draw(0, 0, 1.f, 1.f);
    EXPECT_EQ(bubble->GetEffect(), DWnd::efFadeOut);
    EXPECT_EQ(bubble->GetElement(), NullElementID) << "hiding unbinds";
}
