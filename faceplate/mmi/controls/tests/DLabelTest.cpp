/*
 * Checks that a label takes its enabled state from the flags given to Create: without DS_ENABLED
 * it stays disabled and refuses clicks, even after Hide and Show.
 */
#include <gtest/gtest.h>
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/tests/TWndFixture.h"

namespace
{
using DLabelTest = TWndFixture;
}  // namespace

TEST_F(DLabelTest, ALabelIsDisabledUnlessItsFlagsEnableIt)
{
    auto* label = new DLabel();
    EXPECT_EQ(label->GetTextFormat(), 4u) << "vertically centred, left-aligned";
    EXPECT_FALSE(label->GetFlags() & DS_ENABLED);
    ASSERT_TRUE(label->Create(u"Passive", DS_VISIBLE | DS_SHOWTEXT, nullptr, nullptr, 0));
    EXPECT_FALSE(label->IsEnabled());
    EXPECT_FALSE(label->AcceptsClicks());
    (void)label->Hide();
    (void)label->Show();
    EXPECT_FALSE(label->IsEnabled()) << "showing does not enable it";

    auto* enabled = new DLabel();
    ASSERT_TRUE(enabled->Create(u"Enabled", DS_VISIBLE | DS_ENABLED, nullptr, nullptr, 0));
    EXPECT_TRUE(enabled->IsEnabled());
    // Both were created without a parent, so the test deletes them itself.
    delete label;
    delete enabled;
}
