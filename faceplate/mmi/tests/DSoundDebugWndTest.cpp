#include <gtest/gtest.h>
#include <string>
#include "faceplate/mmi/DSoundDebugWnd.h"
#include "faceplate/mmi/controls/DList.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"

namespace
{
class DSoundDebugWndTest : public TMMIFixture
{
protected:
    void SetUp() override
    {
        TMMIFixture::SetUp();
        // The developer windows come with the whole window set.
        ASSERT_NO_FATAL_FAILURE(UseSampleWindowSet(true));
        ASSERT_TRUE(Start());
        EnterGame();
        m_Controller->SetAdminMode(1);
    }
};
}  // namespace

TEST_F(DSoundDebugWndTest, ListsTheKindsAndPlaysTheSelectedOne)
{
    DSoundDebugWnd* window = m_Controller->GetSoundDebugWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->IsVisible());
    Input().PressKey('Y', kmLCtrl);  // 25
    Pump();
    EXPECT_TRUE(window->IsVisible());
    DList* list = window->GetList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetLineCount(), 47);
    EXPECT_EQ(list->GetLine(0).m_Text, u"sndNoSoundType");
    EXPECT_EQ(list->GetLine(46).m_Text, u"sndSystemMarker");
    EXPECT_EQ(list->GetLine(40).m_Data, 40);

    // Nothing selected: nothing played.
    const size_t before = m_Sound->Count("PlayMMISound");
    window->Play();
    EXPECT_EQ(m_Sound->Count("PlayMMISound"), before);
    // A system kind plays without an element, whatever the god-mode window holds.
    list->SetSelection(40, false);
    window->OnNotify(window->GetPlayButton(), 0, 0);
    const std::vector<std::string> calls = m_Sound->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().rfind("PlayMMISoundDirect 40", 0), 0u) << calls.back();
    // An element kind without a chosen prototype plays without one too.
    list->SetSelection(3, false);
    window->Play();
    EXPECT_EQ(m_Sound->Calls().back().rfind("PlayMMISoundDirect 3", 0), 0u) << m_Sound->Calls().back();
}
