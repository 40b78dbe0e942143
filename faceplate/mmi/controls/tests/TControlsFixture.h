/*
 * Gives control tests a running controller whose window file and texture are known in advance, so
 * rectangles and colours can be worked out by hand. SetUp has to supply the window file before the
 * controller starts, and paints the texture once the device is there to hold it. A test then makes
 * its controls under an owner from MakeOwner, sends input with Play and reads what the owner
 * recorded. The recorder takes no lock, so its lists are to be read after Play returns, not while
 * input is still being handled.
 */
#pragma once
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "faceplate/mmi/controls/DWnd.h"
#include "faceplate/mmi/controls/tests/TWndFixture.h"
#include "groundwork/config/CConfiguration.h"

// What an owner of controls is told: notifications and system dialog answers.
class CNotifyRecorder : public DWnd
{
public:
    struct TNotice
    {
        // Kept as a plain pointer with no ownership: compare it freely, but do not follow it once
        // the sending window may have been freed.
        DWnd* m_Sender;
        int32_t m_Event;
        int32_t m_Param;
    };
    // Only records; the base class's handling is not called, so a notice goes no further than this
    // owner.
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override { m_Notices.push_back({sender, event, param}); }
    void OnSysDlgResult(int32_t button, int32_t cookie) override
    {
        m_Results.emplace_back(button, cookie);
        // Runs after the answer is stored, so a callback can already find its own result at the
        // end of m_Results. An empty callback is skipped.
        if (m_OnResult)
            m_OnResult();
    }
    // The params of the notices of `event`.
    std::vector<int32_t> Params(int32_t event) const
    {
        // Keeps arrival order and duplicates and mixes all senders; the result is empty when the
        // event never came. A test with several controls must look at m_Sender in m_Notices
        // itself.
        std::vector<int32_t> params;
        for (const TNotice& notice : m_Notices)
            if (notice.m_Event == event)
                params.push_back(notice.m_Param);
        return params;
    }
    std::vector<TNotice> m_Notices;
    // Button first, then cookie, in the order the answers arrived.
    std::vector<std::pair<int32_t, int32_t>> m_Results;
    std::function<void()> m_OnResult;
};

// The controller on the recording device with a window file of the test's own (the scroll
// bar's parts, the system dialog's, a button and a list), designed at the screen's 640 x 480,
// and a window texture of four button looks, the scroll bar's parts and a dialog field.
class TControlsFixture : public TWndFixture
{
protected:
    // The tex rectangles must agree with WindowTexel. The test button is 96 x 24 on screen and in
    // the texture, and its pressed look at rows 24 to 48 is the second band there. Each key needs
    // its own "\n", since the adjacent literals join into one string.
    static constexpr const char* c_Sections =
        "[General]\nloc_left=0\nloc_top=0\nloc_right=640\nloc_bottom=480\n"
        "[Test Button]\ntype=DButton\nflags=DS_RENDERTARGET|DS_VISIBLE|DS_ENABLED|DS_SHOWTEXT|DS_SHOWBACK\n"
        "loc_left=10\nloc_top=10\nloc_right=106\nloc_bottom=34\n"
        "texNormal_left=0\ntexNormal_top=0\ntexNormal_right=96\ntexNormal_bottom=24\n"
        "texPressed_left=0\ntexPressed_top=24\ntexPressed_right=96\ntexPressed_bottom=48\n"
        "texOver_left=0\ntexOver_top=48\ntexOver_right=96\ntexOver_bottom=72\n"
        "texDisabled_left=0\ntexDisabled_top=72\ntexDisabled_right=96\ntexDisabled_bottom=96\n"
        "StickMode=1\nAutoReleaseStick=1\nAutoTimedClick=0\n"
        "[Test Drag Button]\ntype=DDragButton\nflags=DS_RENDERTARGET|DS_VISIBLE|DS_ENABLED|DS_SHOWBACK\n"
        "loc_left=10\nloc_top=40\nloc_right=42\nloc_bottom=72\nAutoPressGfx=0\n"
        "texNormal_left=0\ntexNormal_top=0\ntexNormal_right=32\ntexNormal_bottom=32\n"
        "[Test List]\ntype=DList\nflags=DS_RENDERTARGET|DS_VISIBLE|DS_ENABLED|DS_SHOWBACK|DS_NOTEXTURE\n"
        "loc_left=20\nloc_top=7\nloc_right=220\nloc_bottom=200\nLineHeight=18\nSelectable=1\n"
        "[Test Scroll Bar]\ntype=DScrollBar\nflags=DS_VISIBLE|DS_ENABLED\n"
        "loc_left=300\nloc_top=20\nloc_right=316\nloc_bottom=152\n"
        "[Drag Drop Window]\ntype=DWnd\nflags=DS_RENDERTARGET|DS_ALPHABLENDT|DS_SHOWTEXT|DS_SHOWBACK\n"
        "loc_left=0\nloc_top=0\nloc_right=37\nloc_bottom=37\n"
        "texNormal_left=0\ntexNormal_top=0\ntexNormal_right=37\ntexNormal_bottom=37\n"
        "[ScrollBar Button Scroll Up]\ntype=DButton\n"
        "flags=DS_RENDERTARGET|DS_VISIBLE|DS_ENABLED|DS_SHOWTEXT|DS_SHOWBACK\n"
        "loc_left=0\nloc_top=0\nloc_right=16\nloc_bottom=16\n"
        "texNormal_left=96\ntexNormal_top=0\ntexNormal_right=112\ntexNormal_bottom=16\nAutoTimedClick=1\n"
        "[ScrollBar Button Scroll Down]\ntype=DButton\n"
        "flags=DS_RENDERTARGET|DS_VISIBLE|DS_ENABLED|DS_SHOWTEXT|DS_SHOWBACK\n"
        "loc_left=0\nloc_top=0\nloc_right=16\nloc_bottom=16\n"
        "texNormal_left=112\ntexNormal_top=0\ntexNormal_right=128\ntexNormal_bottom=16\nAutoTimedClick=1\n"
        "[ScrollBar Button Scroll Left]\ntype=DButton\n"
        "flags=DS_RENDERTARGET|DS_VISIBLE|DS_ENABLED|DS_SHOWTEXT|DS_SHOWBACK\n"
        "loc_left=0\nloc_top=0\nloc_right=16\nloc_bottom=16\n"
        "texNormal_left=96\ntexNormal_top=0\ntexNormal_right=112\ntexNormal_bottom=16\nAutoTimedClick=1\n"
        "[ScrollBar Button Scroll Right]\ntype=DButton\n"
        "flags=DS_RENDERTARGET|DS_VISIBLE|DS_ENABLED|DS_SHOWTEXT|DS_SHOWBACK\n"
        "loc_left=0\nloc_top=0\nloc_right=16\nloc_bottom=16\n"
        "texNormal_left=112\ntexNormal_top=0\ntexNormal_right=128\ntexNormal_bottom=16\nAutoTimedClick=1\n"
        "[ScrollBar Vertical Scroller]\ntype=DScroller\nflags=DS_RENDERTARGET|DS_VISIBLE|DS_ENABLED|DS_SHOWBACK\n"
        "loc_left=0\nloc_top=0\nloc_right=16\nloc_bottom=64\n"
        "texNormal_left=96\ntexNormal_top=16\ntexNormal_right=112\ntexNormal_bottom=80\nscroll_axis=1\n"
        "scroll_range=0\n"
        "[ScrollBar Horizontal Scroller]\ntype=DScroller\nflags=DS_RENDERTARGET|DS_VISIBLE|DS_ENABLED|DS_SHOWBACK\n"
        "loc_left=0\nloc_top=0\nloc_right=64\nloc_bottom=16\n"
        "texNormal_left=96\ntexNormal_top=16\ntexNormal_right=112\ntexNormal_bottom=80\nscroll_axis=0\n"
        "scroll_range=0\n"
        "[SysDlg Window]\ntype=DSysDlg\nflags=DS_RENDERTARGET|DS_ENABLED|DS_REND2TEXTR|DS_EFFECTS|DS_SHOWBACK\n"
        "loc_left=120\nloc_top=300\nloc_right=520\nloc_bottom=440\n"
        "texNormal_left=0\ntexNormal_top=96\ntexNormal_right=64\ntexNormal_bottom=128\n"
        "[SysDlg Text]\ntype=DLabel\nflags=DS_VISIBLE|DS_SHOWTEXT|DS_REND2TEXTR\n"
        "loc_left=14\nloc_top=10\nloc_right=386\nloc_bottom=92\ntextPosition=DT_CENTER|DT_VCENTER|DT_WORDBREAK\n"
        "font=Bold\n"
        "[SysDlg Button]\ntype=DButton\nflags=DS_VISIBLE|DS_ENABLED|DS_SHOWTEXT|DS_REND2TEXTR|DS_SHOWBACK\n"
        "loc_left=0\nloc_top=104\nloc_right=96\nloc_bottom=128\n"
        "texNormal_left=0\ntexNormal_top=0\ntexNormal_right=96\ntexNormal_bottom=24\n"
        "texPressed_left=0\ntexPressed_top=24\ntexPressed_right=96\ntexPressed_bottom=48\n"
        "texOver_left=0\ntexOver_top=48\ntexOver_right=96\ntexOver_bottom=72\n"
        "texDisabled_left=0\ntexDisabled_top=72\ntexDisabled_right=96\ntexDisabled_bottom=96\n"
        "textPosition=DT_CENTER|DT_VCENTER\n";

    void SetUp() override
    {
        // Skips TWndFixture::SetUp on purpose: that one starts the controller at once, before the
        // window file below is registered.
        TMMIFixture::SetUp();
        // The controller runs an interface thread, and this style runs a death test in a freshly
        // executed process instead of a bare fork of a threaded one.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        WriteDataFile("MMI/MMIWnd.dat", Sections());
        ASSERT_TRUE(m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMIWnd.dat"));
        // Must be set before Start. The override in a derived fixture is reached because SetUp
        // runs after construction.
        m_WindowSet = BuildsWindowSet();
        ASSERT_TRUE(Start());
        m_Desktop = m_Controller->GetGameDesktop();
        ASSERT_NE(m_Desktop, nullptr);
        m_Controller->SetDesktop(m_Desktop);
        // MakeTexture also lists the device slot in m_TextureSlots, which is how TearDown comes to
        // release it.
        m_WindowTexture = MakeTexture(128, 128, &WindowTexel);
        m_Controller->SetTextureSlot(0, m_WindowTexture);
    }
    // The window file the test starts with.
    virtual std::string Sections() const { return c_Sections; }
    // Whether the start builds the whole window set from it.
    virtual bool BuildsWindowSet() const { return false; }
    // Four button looks in bands of 24 rows, the scroll bar's parts on the right, a dialog
    // field below.
    static uint32_t WindowTexel(uint32_t x, uint32_t y)
    {
        if (x < 96 && y < 96)
        {
            // Each band is 24 rows with a two-texel edge. Row 30 gives 30 % 24 = 6, so it is
            // inside, and 30 / 24 = 1 picks the second look; row 46 gives 22 and is edge.
            const bool edge = x < 2 || x >= 94 || y % 24 < 2 || y % 24 >= 22;
            const uint32_t looks[4] = {0xFF3060A0, 0xFF203060, 0xFF5090D0, 0xFF606060};
            return edge ? 0xFFE0D0A0 : looks[y / 24];
        }
        // Columns 96 and 112 both give x % 16 = 0, so each of the two 16-texel buttons gets its
        // own left edge.
        if (x >= 96 && y < 16)
            return (x % 16 < 2 || y < 2) ? 0xFFE0D0A0 : 0xFF406080;
        // Rows below 16 were taken above, so this is the scroller's rows 16 to 79. The order of
        // these tests matters.
        if (x >= 96 && y < 80)
            return 0xFFC0A060;
        if (x >= 96 && y < 96)
            return 0xFF202020;
        // Only rows from 96 on get here. The field is 64 x 32 with a two-texel border, and
        // everything to its right has the border colour too: (100, 110) gives 0xFFD0C090.
        const bool border = x < 2 || y < 98 || x >= 62 || y >= 126;
        return border ? 0xFFD0C090 : 0xFF203870;
    }
    // A recorder under the desktop at `rect`: the owner of the controls made with it.
    CNotifyRecorder* MakeOwner(const TGfxRect& rect = TGfxRect{0, 0, 640, 480})
    {
        // The window tree owns the recorder, so a test must not delete it.
        return Make<CNotifyRecorder>(rect, DS_VISIBLE | DS_ENABLED);
    }
    // Plays through the window layer and waits until the interface thread has handled it.
    void Play(const std::function<void(CSyntheticInput&)>& steps) { ASSERT_TRUE(m_Controller->PlaySyntheticInput(steps)); }
    static std::pair<int32_t, int32_t> Centre(const DWnd& window)
    {
        const TGfxRect r = window.GetScreenRect(false);
        // Whole-number division: edges 10 and 106 give 58, and an odd sum drops its half.
        return {(r.m_Left + r.m_Right) / 2, (r.m_Top + r.m_Bottom) / 2};
    }
    // The interface thread ends: the device slots it would find still used go first.
    void ReleaseTextures()
    {
        for (int32_t slot : m_TextureSlots)
            Manager().ReleaseTexture(slot);
        // Emptied so that TearDown does not release the same slots a second time. m_WindowTexture
        // keeps its old number and must not be used afterwards.
        m_TextureSlots.clear();
    }
    static bool Same(const TGfxRect& a, const TGfxRect& b)
    {
        // Exact comparison of the four edges, with no tolerance and no reordering of swapped
        // edges.
        return a.m_Left == b.m_Left && a.m_Top == b.m_Top && a.m_Right == b.m_Right && a.m_Bottom == b.m_Bottom;
    }
    // The device slot from MakeTexture, not the controller's texture slot 0 it is assigned to; -1
    // until SetUp has made it.
    int32_t m_WindowTexture = -1;
};
