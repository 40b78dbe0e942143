/*
 * Tests the view that shows an element's model in a small window: which elements it accepts, how
 * its viewport is cut to the screen, and how the model turns while the view is active. The view
 * matrix is asked for at a given time, so the turning test passes its times in and does not move
 * the clock.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "bedrock/elements/CAttributeElement.h"
#include "faceplate/mmi/DElementView.h"
#include "faceplate/mmi/tests/TMMIFixture.h"

namespace
{
class DElementViewTest : public TMMIFixture
{
protected:
    void SetUp() override
    {
        TMMIFixture::SetUp();
        ASSERT_TRUE(Start());
    }
    DElementView* MakeView(const TGfxRect& rect)
    {
        auto* view = new DElementView();
        EXPECT_TRUE(view->Create(u"Element View", DS_VISIBLE | DS_RENDERTARGET, &rect, nullptr, 0));
        return view;
    }
};
}  // namespace

TEST_F(DElementViewTest, OnlyAFightingElementSetsTheModel)
{
    DElementView* view = MakeView(TGfxRect{10, 10, 110, 110});
    // A model is set first, so that the refused element below has something to clear.
    ASSERT_TRUE(view->SetModel(34, 2));
    EXPECT_TRUE(view->IsModelSet());
    EXPECT_EQ(view->GetModel(), std::make_pair(uint8_t(34), uint8_t(2)));
    CAttributeElement* plain = Make<CAttributeElement>(0x3001);
    // A refusal is more than a false result: the model set before is dropped as well, so the old
    // one does not stay on view.
    EXPECT_FALSE(view->SetElement(plain));
    EXPECT_FALSE(view->IsModelSet()) << "the view goes blank";
    EXPECT_FALSE(view->SetElement(nullptr));
}

TEST_F(DElementViewTest, TheViewportIsClippedToTheScreen)
{
    struct TCase
    {
        const char* m_Name;
        TGfxRect m_Rect;
        bool m_Drawn;
        uint32_t m_Width, m_Height;
    };
    // The fixture's screen is 640 x 480.
    const TCase cases[] = {
        {"inside", {10, 20, 110, 70}, true, 100, 50},
        {"over the right and bottom edges", {600, 400, 700, 500}, true, 39, 79},
        {"corner beyond the screen", {640, 100, 700, 200}, false, 0, 0},
        {"corner below the screen", {100, 480, 200, 500}, false, 0, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        DElementView* view = MakeView(c.m_Rect);
        const std::optional<TGfxViewport> viewport = view->ClipViewport(640, 480);
        // Fatal, because the block below may read the viewport only when there is one.
        ASSERT_EQ(viewport.has_value(), c.m_Drawn);
        if (viewport)
        {
            EXPECT_EQ(viewport->m_X, uint32_t(c.m_Rect.m_Left));
            EXPECT_EQ(viewport->m_Width, c.m_Width);
            EXPECT_EQ(viewport->m_Height, c.m_Height);
            EXPECT_FLOAT_EQ(viewport->m_MaxZ, 0.1f);
        }
    }
}

TEST_F(DElementViewTest, TurningIsAFullTurnEverySixSeconds)
{
    DElementView* view = MakeView(TGfxRect{10, 10, 110, 110});
    const uint32_t start = m_Clock.GetTickCount();
    // Taken while the view is inactive, so the time of 1500 has no effect and this is the unturned
    // matrix that the others are compared with.
    const TGfxMatrix still = view->GetViewMatrix(start + 1500);
    view->SetActive(true);
    EXPECT_TRUE(view->IsTurning());
    const TGfxMatrix half = view->GetViewMatrix(start + 3000);
    const TGfxMatrix full = view->GetViewMatrix(start + 6000);
    // 3000 of 6000 milliseconds is half a turn, or pi about the Z axis, multiplied in ahead of the
    // unturned view. The tolerance absorbs the rounding of float sines and cosines.
    const TGfxMatrix expectedHalf = MatrixMultiply(MatrixRotationZ(3.14159265f), still);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR(half.m[r * 4 + c], expectedHalf.m[r * 4 + c], 1e-4f);
            EXPECT_NEAR(full.m[r * 4 + c], still.m[r * 4 + c], 1e-4f);
        }
    view->SetActive(false);
    // At 4000 an active view would stand at 240 degrees, so a match with the unturned matrix shows
    // that deactivating drops the angle and does not freeze it.
    const TGfxMatrix stopped = view->GetViewMatrix(start + 4000);
    EXPECT_NEAR(stopped.m[0], still.m[0], 1e-6f);
}
