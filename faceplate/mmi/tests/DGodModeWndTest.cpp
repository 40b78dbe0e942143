/*
 * Tests the developer window that lists element types for placement: what it reports with nothing
 * selected, and how Ctrl+G switches it and the placement mode on and off. The fixture enters the
 * game and sets admin mode 1 before each test.
 */
#include <gtest/gtest.h>
#include <string>
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/mmi/DGodModeWnd.h"
#include "faceplate/mmi/controls/DList.h"
#include "faceplate/mmi/tests/TMMIWorldFixture.h"
#include "groundwork/config/CConfiguration.h"

namespace
{
class DGodModeWndTest : public TMMIWorldFixture
{
protected:
    void SetUp() override
    {
        TMMIWorldFixture::SetUp();
        // The developer windows come with the whole window set.
        ASSERT_NO_FATAL_FAILURE(UseSampleWindowSet(true));
        ASSERT_TRUE(Start());
        EnterGame();
        m_Controller->SetAdminMode(1);
    }
    // Pump runs before returning, so the caller can check the result of the key at once.
    void Press(uint8_t key)
    {
        Input().PressKey(key, kmLCtrl);
        Pump();
    }
};
}  // namespace

TEST_F(DGodModeWndTest, NothingSelectedReads255)
{
    DGodModeWnd* window = m_Controller->GetGodModeWindow();
    ASSERT_NE(window, nullptr);
    // 255 stands for no selection, so code that uses these values has to test for it before
    // treating them as a type.
    EXPECT_EQ(window->GetSelectedType(), 255);
    EXPECT_EQ(window->GetSelectedSubtype(), 255);
    // A window never created has no lists and reads the same.
    DGodModeWnd bare;
    EXPECT_EQ(bare.GetSelectedType(), 255);
    EXPECT_EQ(bare.GetSelectedSubtype(), 255);
}

TEST_F(DGodModeWndTest, CtrlGShowsTheWindowWithPlacementAndItsTypes)
{
    DGodModeWnd* window = m_Controller->GetGodModeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->IsVisible());
    Press('G');
    EXPECT_TRUE(window->IsVisible());
    EXPECT_TRUE(m_Controller->IsGodModePlacement());
    ASSERT_NE(window->GetTypeList(), nullptr);
    // Only types that have a prototype are listed, each with its type as the value.
    EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
    for (int32_t i = 0; i < window->GetTypeList()->GetLineCount(); ++i)
    {
        const DList::TLine& line = window->GetTypeList()->GetLine(i);
        EXPECT_TRUE(types.IsRegistered(uint8_t(line.m_Data)));
        // The name is widened character by character for the comparison, which is right only for
        // plain ASCII names.
        EXPECT_EQ(line.m_Text, std::u16string(types.GetTypeName(uint32_t(line.m_Data)).begin(),
                                              types.GetTypeName(uint32_t(line.m_Data)).end()));
    }
    Press('G');
    // Placement ends at once, while the window itself only begins to fade. That is why the effect
    // is checked here and not the visibility.
    EXPECT_FALSE(m_Controller->IsGodModePlacement());
    EXPECT_EQ(window->GetEffect(), DWnd::efFadeOut);
}
