#include <gtest/gtest.h>
#include <memory>
#include "faceplate/mmi/DMarker.h"
#include "faceplate/mmi/tests/TRadarFixture.h"

namespace
{
// The list over a radar of the fixture, without the controller.
class DMarkerTest : public TRadarFixture
{
protected:
    void SetUp() override
    {
        TRadarFixture::SetUp();
        DRadar& radar = MakeRadar();
        radar.Refresh();
        m_List = std::make_unique<DMarker>();
        const TGfxRect rect{688, 200, 864, 380};
        (void)m_List->Create(u"Markers Window", DS_ENABLED, &rect, nullptr, 0);
        m_List->SetRadar(&radar, nullptr);
        radar.SetMarkersList(m_List.get());
    }
    void TearDown() override
    {
        m_Radar->SetMarkersList(nullptr);
        m_List.reset();
        TRadarFixture::TearDown();
    }
    void Add(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const std::u16string text = u"marker " + std::u16string(1, char16_t(u'A' + m_Added++));
            m_Radar->AddMarker(At(250 + m_Added, 250), text, text, 4, false, 15, false, false);
        }
    }
    std::u16string Line(int i) const { return m_List->GetLines()[size_t(i)].m_Label->GetText(); }
    bool LineShown(int i) const { return m_List->GetLines()[size_t(i)].m_Button->IsVisible(); }

    std::unique_ptr<DMarker> m_List;
    int m_Added = 0;
};
}  // namespace

// In-use markers first, five lines, the scroller's range beyond the first five.
TEST_F(DMarkerTest, TheListShowsTheMarkersInUseAndScrolls)
{
    Add(7);
    m_List->Invalidate();
    EXPECT_EQ(m_List->GetInUse(), 7);
    EXPECT_EQ(m_List->GetScrollRange(), 2);
    for (int i = 0; i < DMarker::c_Lines; ++i)
        EXPECT_TRUE(LineShown(i)) << i;
    m_List->OnNotify(m_List->GetScroller(), 1, 2);
    EXPECT_EQ(m_List->GetFirstLine(), 2);
    m_List->OnNotify(m_List->GetScroller(), 1, 9);
    EXPECT_EQ(m_List->GetFirstLine(), 2) << "clamped to the range";

    // One marker expires: the list gets shorter and the free one goes to the end.
    {
        CCriticalSectionLock hold(m_Radar->GetLock());
        m_Radar->GetMarkers()[0]->Free();
    }
    m_List->OnNotify(m_List->GetScroller(), 1, 0);
    EXPECT_EQ(m_List->GetInUse(), 6);
    EXPECT_EQ(m_List->GetScrollRange(), 1);
    std::u16string texts;
    for (int i = 0; i < DMarker::c_Lines; ++i)
        texts += Line(i) + u";";
    EXPECT_EQ(texts.find(u"marker A"), std::u16string::npos) << "the freed marker is not listed";
}

TEST_F(DMarkerTest, FewMarkersHideTheRemainingLines)
{
    Add(2);
    m_List->Invalidate();
    EXPECT_TRUE(LineShown(0));
    EXPECT_TRUE(LineShown(1));
    EXPECT_FALSE(LineShown(2));
    EXPECT_FALSE(LineShown(4));
    EXPECT_EQ(m_List->GetScrollRange(), 0);
}

// The show button hides a marker when released, the freeze button freezes it while
// pressed; a double click on a line centres the view on its marker.
TEST_F(DMarkerTest, TheLineButtonsSetHiddenAndFrozenAndADoubleClickCentres)
{
    Add(1);
    m_List->Invalidate();
    const DMarker::TLine& line = m_List->GetLines()[0];
    EXPECT_TRUE(line.m_ShowPressed);
    EXPECT_FALSE(line.m_FreezePressed);
    DRadarMarker* marker = m_Radar->GetMarkers()[0];
    m_List->OnNotify(line.m_Show, 2, 0);
    m_List->OnNotify(line.m_Freeze, 2, 0);
    {
        CCriticalSectionLock hold(m_Radar->GetLock());
        EXPECT_TRUE(marker->m_Hidden);
        EXPECT_TRUE(marker->m_Frozen);
    }
    m_Radar->Refresh();
    EXPECT_FALSE(marker->IsVisible()) << "hidden from the map";
    m_List->OnNotify(line.m_Show, 2, 0);
    EXPECT_FALSE(marker->m_Hidden);
    m_List->OnNotify(line.m_Button, 3, 0);
    ASSERT_EQ(m_Followed.Asked().size(), 1u);
    EXPECT_EQ(m_Followed.Asked()[0], At(251, 250));
    // A notice in the update pass refreshes the list after the radar's lock is left.
    Add(1);
    m_Radar->Refresh();
    EXPECT_EQ(m_List->GetInUse(), 2);
}
