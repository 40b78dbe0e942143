/*
 * Tests DRadarMarker alone and as a child of the radar: the colour of its kind, the rule for being
 * in use, where its clicks go and when it is shown. Markers are added through the radar and found
 * again in its arrays under its lock; the click test then calls the mouse handlers directly and
 * reads which places the followed view was asked to centre on.
 */
#include <gtest/gtest.h>
#include "faceplate/mmi/tests/TRadarFixture.h"

namespace
{
class DRadarMarkerTest : public TRadarFixture
{
protected:
    // Finds the new marker by its place, so a test must not add two at the same one. The first
    // marker is returned after a failure only because the function has to return a reference.
    DRadarMarker& Add(DRadar& radar, int32_t x, int32_t y, int32_t kind = 4)
    {
        radar.AddMarker(At(x, y), u"t", u"t", kind, false, DRadar::c_OrdinaryLifetime, false, false);
        CCriticalSectionLock hold(radar.GetLock());
        for (DRadarMarker* marker : radar.GetMarkers())
            if (marker->IsInUse() && marker->m_Location == At(x, y))
                return *marker;
        ADD_FAILURE() << "no marker at " << x << "," << y;
        return *radar.GetMarkers()[0];
    }
};
}  // namespace

TEST_F(DRadarMarkerTest, KindsHaveTheirColours)
{
    // Kind 99 has no colour of its own and gets that of kinds 0 and 1.
    const std::pair<int32_t, uint32_t> cases[] = {{0, 0xFFFFF200}, {1, 0xFFFFF200}, {2, 0xFF00FF00}, {3, 0xFFFF0000}, {4, 0xFF00FFFF}, {5, 0xFF9E0B0E}, {6, 0xFFFF0000}, {7, 0xFFFF0000}, {99, 0xFFFFF200}};
    for (const auto& [kind, colour] : cases)
    {
        SCOPED_TRACE(kind);
        EXPECT_EQ(DRadarMarker::KindColour(kind), colour);
    }
}

TEST_F(DRadarMarkerTest, AMarkerIsInUseWithAKindUnlessAStationaryOneIsOutside)
{
    DRadarMarker marker;
    EXPECT_FALSE(marker.IsInUse());
    marker.m_Kind = 4;
    EXPECT_TRUE(marker.IsInUse());
    marker.m_Stationary = true;
    EXPECT_FALSE(marker.IsInUse()) << "stationary and outside";
    marker.m_Inside = true;
    EXPECT_TRUE(marker.IsInUse());
    // Frozen and the lifetime are set first so that Free has something to clear.
    marker.m_Frozen = true;
    marker.m_Lifetime = 3;
    marker.Free();
    EXPECT_FALSE(marker.IsInUse());
    EXPECT_FALSE(marker.m_Frozen || marker.m_Stationary || marker.m_Inside);
    EXPECT_EQ(marker.m_Lifetime, 0);
}

// A marker inside the map takes a left click as the radar would; an arrow at the edge
// centres the view on its place with a double click; a right click is the world's.
TEST_F(DRadarMarkerTest, ClicksOnMarkersGoToTheRadarOrToTheirPlace)
{
    DRadar& radar = MakeRadar();
    radar.Refresh();
    CMapLocation rightClicked;
    TRadarActions actions;
    actions.m_WorldRightClick = [&](const CMapLocation& where) { rightClicked = where; };
    DRadar::SetActions(actions);

    DRadarMarker& inside = Add(radar, 260, 270);
    const TGfxRect r = inside.GetRect();
    EXPECT_TRUE(inside.m_Inside);
    // The area starts at cell 192, so cell 260 is pixel 68, and the 12-pixel marker is centred on
    // it. The click six pixels in from its corner therefore means cell (260, 270) again.
    EXPECT_EQ(r.m_Left, 68 - 6);
    (void)inside.OnLButtonDown(0, r.m_Left + 6, r.m_Top + 6);
    ASSERT_EQ(m_Followed.Asked().size(), 1u);
    EXPECT_EQ(m_Followed.Asked()[0], At(260, 270));
    (void)inside.OnLButtonDblClk(0, r.m_Left, r.m_Top);
    EXPECT_EQ(m_Followed.Asked().size(), 1u) << "a double click inside does nothing";

    DRadarMarker& edge = Add(radar, 1000, 250);
    EXPECT_FALSE(edge.m_Inside);
    // Cell 1000 would be pixel 808; the arrow is held at 128 - 12 = 116.
    EXPECT_EQ(edge.GetRect().m_Left, 116);
    (void)edge.OnLButtonDown(0, 120, 60);
    EXPECT_EQ(m_Followed.Asked().size(), 1u) << "an arrow takes no left click";
    (void)edge.OnLButtonDblClk(0, 120, 60);
    ASSERT_EQ(m_Followed.Asked().size(), 2u);
    EXPECT_EQ(m_Followed.Asked()[1], At(1000, 250));
    (void)edge.OnRButtonUp(0, 120, 60);
    EXPECT_EQ(rightClicked, At(1000, 250));
    // The actions are static and capture the local rightClicked, so they are emptied before it
    // goes.
    DRadar::SetActions(TRadarActions{});
}

// Markers on another map or hidden ones are not shown; a stationary marker outside the
// area is not shown and is free.
TEST_F(DRadarMarkerTest, HiddenOtherMapAndOutsideStationaryMarkersAreNotShown)
{
    DRadar& radar = MakeRadar();
    radar.Refresh();
    CBaseElement* other = Make<CBaseElement>(0x4100);
    other->SetType(1);
    // After the kind come stationary, lifetime, hidden and frozen. The place lies in the viewed
    // area, so only the different map keeps this marker from showing.
    radar.AddMarker(CMapLocation(other, 256, 256), u"o", u"o", 4, false, 15, false, false);
    radar.AddMarker(At(256, 256), u"h", u"h", 4, false, 15, true, false);
    radar.AddMarker(At(900, 900), u"s", u"s", 1, true, 1, false, false);
    radar.AddMarker(At(250, 250), u"c", u"c", 2, true, 1, false, false);
    CCriticalSectionLock hold(radar.GetLock());
    int shown = 0;
    for (DRadarMarker* marker : radar.GetMarkers())
        shown += marker->IsVisible() ? 1 : 0;
    EXPECT_EQ(shown, 0);
    // Stationary markers have an array of their own, so the count above did not see the visible
    // one at (250, 250).
    ASSERT_EQ(radar.GetStationaryMarkers().size(), 8u);
    int cities = 0;
    for (DRadarMarker* marker : radar.GetStationaryMarkers())
    {
        cities += marker->IsVisible() ? 1 : 0;
        if (marker->m_Text == u"s")
        {
            EXPECT_FALSE(marker->IsInUse()) << "outside: free again";
        }
    }
    EXPECT_EQ(cities, 1);
}
