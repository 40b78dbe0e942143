/*
 * Checks which element the view reports as hovered when a house and a unit stand on the same cell,
 * and the neighbouring queries: zoom, screen point to location, pick info, selection rectangle and
 * projection. The hover tests call Start, then Place, then HoverUnit, which aims the mouse and
 * runs the frame that picks. On a recording device the pixels or query counts must be queued
 * before that frame, because it consumes them in list order. The OpenGL runs queue nothing and
 * depend on what is really drawn.
 */
#include <gtest/gtest.h>
#include "bedrock/elements/CBaseElement.h"
#include "faceplate/graphics/view/TPickInfo.h"
#include "faceplate/graphics/view/tests/C3DGraphicsFrameTestSupport.h"

namespace
{
constexpr uint32_t c_Width = 320;
constexpr uint32_t c_Height = 240;
// Queued as the read-back pixel of a candidate that shows; a hidden candidate is queued as 0.
constexpr uint32_t c_Shows = 0xff0000ffu;

// The order matters: the parameterised test casts GetParam() / 2 to this type, so a new backend
// also needs two more values in the Range below.
enum TBackend
{
    pbReadBack,  // recording device without queries: the pick target is read back
    pbQueries,   // recording device answering the queries
    pbOpenGl,    // real sample counts
};

// The hover pick over a house (cover) and a unit standing at it, with real models.
class C3DGraphicsPickingTest : public TFrameFixture, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        TFrameFixture::SetUp();
        m_Window = CGfxWindow::CreateHeadless(c_Width, c_Height);
        // The resolution repeats c_Width and c_Height as text, so the three must change together.
        WriteDataFile("Settings.ini", "[Graphics]\nResolutionX=320\nResolutionY=240\nFullScreen=0\nWater=0\n");
    }
    // The camera limits here feed the zoom test: heights stay within 10 to 30, and a step of ten
    // tenths is 1.0. unitOptions is appended to the unit's definition line only.
    bool Start(TBackend backend, const std::string& unitOptions = {})
    {
        if (!StartFrameView("[Camera]\nDefaultRotation=0\nHeight=12\nZoomStepTenths=10\nMaxHeight=30\nMinHeight=10\n",
                            backend == pbOpenGl))
            return false;
        m_Frame->m_RealPick = true;
        // Refusing queries is what drives the pick to read its target back. The null check covers
        // a backend without a recording device.
        if (m_Recording)
            m_Recording->SetRefuseQueries(backend == pbReadBack);
        m_View->GetContentDatabase()->SetMediaDirectory(std::string(QV_SOURCE_DIR) + "/DataFiles/Media");
        // Subtype 2 is the house, which Place asks for by number; the unit is created without
        // naming a subtype.
        return DefineLine(c_UnitType, 1, "SampleUnit.k3o 1.0 " + unitOptions) &&
               DefineLine(c_UnitType, 2, "SamplePlaceholder.k3o 3.0 Hiding");
    }
    // The house and the unit on the same cell, in the order asked; frames until both are drawn.
    void Place(bool houseFirst)
    {
        // Both branches use the same ids and cells, so only the order of creation differs.
        if (houseFirst)
        {
            m_House = Unit(0x5002, 40, 40, m_Foe, 2);
            m_Unit = Unit(0x5000, 40, 40, m_Client);
        }
        else
        {
            m_Unit = Unit(0x5000, 40, 40, m_Client);
            m_House = Unit(0x5002, 40, 40, m_Foe, 2);
        }
        for (int i = 0; i < 3; ++i)
            RunFrame();
    }
    // Puts the mouse over the unit's middle and runs one frame.
    void HoverUnit()
    {
        // Starting from -1 lets the two range checks also catch a projection that succeeds without
        // giving a point on the screen.
        int32_t x = -1, y = -1;
        ASSERT_TRUE(m_View->GetElementScreenPosition(*m_Unit, 0.5f, x, y, false));
        ASSERT_GE(x, 0);
        ASSERT_GE(y, 0);
        m_View->SetMousePosition(x, y);
        RunFrame();
    }
    // Needs an element that already has a record, so call it after Place has run its frames.
    C3DObjectInstance* InstanceOf(CMapLocatedElement* element) { return &RecordOf(*element)->GetInstance(); }

    CMovingElement* m_Unit = nullptr;
    CMovingElement* m_House = nullptr;
};
}  // namespace

// TEST_F works on this parameterised fixture as long as the test does not call GetParam.
TEST_F(C3DGraphicsPickingTest, ZoomMovesTheTargetHeightByStepsWithinTheLimits)
{
    ASSERT_TRUE(Start(pbReadBack));
    struct TCase
    {
        float from;
        int32_t steps;
        float expected;
    };
    // With a step of 1.0, 28 + 3 = 31 is held at 30 and 11 - 5 = 6 is raised to 10, while 20 - 2 =
    // 18 passes unclamped and zero steps leave 20.
    for (const TCase& c : {TCase{28.f, 3, 30.f}, TCase{20.f, -2, 18.f}, TCase{11.f, -5, 10.f}, TCase{20.f, 0, 20.f}})
    {
        m_View->SetTargetHeight(c.from);
        m_View->Zoom(c.steps);
        EXPECT_FLOAT_EQ(m_View->GetTargetHeight(), c.expected) << c.from << " " << c.steps;
    }
}

TEST_F(C3DGraphicsPickingTest, ScreenPointsOutsideTheResolutionGiveTheNullLocation)
{
    ASSERT_TRUE(Start(pbReadBack));
    RunFrame();
    // 320 and 240 are the first values past the right and bottom edges, since valid points end at
    // 319 and 239.
    for (const auto& [x, y] : {std::pair{-1, 10}, {10, -1}, {320, 10}, {10, 240}, {5000, 5000}})
        EXPECT_EQ(m_View->ScreenToLocation(x, y), NULLPOINT) << x << "," << y;
    const CMapLocation middle = m_View->ScreenToLocation(160, 120);
    EXPECT_EQ(middle.Map, m_Map);
    EXPECT_NEAR(middle.x, 40, 2);
    EXPECT_NEAR(middle.y, 40, 2);
}

// Parameter: backend * 2 + (house first).
TEST_P(C3DGraphicsPickingTest, TheUnitBehindAHouseWinsOverItWhateverTheListOrder)
{
    // For example, parameter 3 gives backend 1, pbQueries, with the house first.
    const TBackend backend = TBackend(GetParam() / 2);
    const bool houseFirst = GetParam() % 2 != 0;
    ASSERT_TRUE(Start(backend));
    Place(houseFirst);
    if (backend == pbReadBack)
    {
        // One pixel for each candidate. Both show, so visibility alone cannot decide between them.
        m_Recording->QueueReadBackPixels({c_Shows});
        m_Recording->QueueReadBackPixels({c_Shows});
    }
    else if (backend == pbQueries)
    {
        // Whichever candidate is asked first gets 5 and the other 3. The unit must win either way,
        // so the larger count must not decide.
        m_Recording->QueueQueryResult(5, 2);
        m_Recording->QueueQueryResult(3);
    }
    HoverUnit();
    // Both must be candidates, otherwise the unit would win merely for lack of a rival.
    EXPECT_EQ(RecordOf(*m_House)->m_PickCandidate, 1);
    EXPECT_EQ(RecordOf(*m_Unit)->m_PickCandidate, 1);
    EXPECT_EQ(m_View->GetHoveredInstance(), InstanceOf(m_Unit));
    EXPECT_EQ(RecordOf(*m_Unit)->m_Highlight, 1);
    TPickInfo info;
    // The point passed is not the hovered one: the answer comes from the last hover pick, and it
    // lists the unit alone although the house was a candidate too.
    ASSERT_TRUE(m_View->GetPickInfo(0, 0, info));
    ASSERT_EQ(info.m_Elements.size(), 1u);
    EXPECT_EQ(info.m_Elements[0], dynamic_cast<CBaseElement*>(m_Unit));
    EXPECT_EQ(info.m_Location.Map, m_Map);
}
// Range excludes its end, so this runs 0 to 5: three backends with two orders each.
INSTANTIATE_TEST_SUITE_P(Backends, C3DGraphicsPickingTest, ::testing::Range(0, 6));

TEST_F(C3DGraphicsPickingTest, ACandidateTheGroundHidesIsNotHoveredAndTheCoverIsTakenInstead)
{
    ASSERT_TRUE(Start(pbReadBack));
    Place(true);
    // The house shows; the unit's pixel fails the ground's depth test. Answers go in list order.
    const std::vector<CMapLocatedElement*>& drawn = m_View->GetDrawnElements();
    // The order is read from the drawn list instead of being assumed from Place, because a swapped
    // pair of answers would hide the house and show the unit.
    const bool houseFirst = !drawn.empty() && drawn.front() == m_House;
    m_Recording->QueueReadBackPixels({houseFirst ? c_Shows : 0u});
    m_Recording->QueueReadBackPixels({houseFirst ? 0u : c_Shows});
    HoverUnit();
    EXPECT_EQ(m_View->GetHoveredInstance(), InstanceOf(m_House));
    EXPECT_EQ(RecordOf(*m_Unit)->m_Highlight, 0);
    // Counted by queries: the unit counts no sample, the house one.
    m_Recording->SetRefuseQueries(false);
    // The mouse still lies over the unit, so a plain frame picks again, this time by queries. The
    // house gets 1 and the unit 0, whichever is asked first.
    m_Recording->QueueQueryResult(houseFirst ? 1 : 0, 3);
    m_Recording->QueueQueryResult(houseFirst ? 0 : 1);
    RunFrame();
    EXPECT_EQ(m_View->GetHoveredInstance(), InstanceOf(m_House));
}

TEST_F(C3DGraphicsPickingTest, DeadUnitsAreNeverCandidates)
{
    ASSERT_TRUE(Start(pbReadBack));
    Place(false);
    // The unit dies only after Place, so it already has the record that the checks below read.
    m_Unit->SetStateAndTicking(esDead);
    // A single answer is enough, as the house is the only candidate left.
    m_Recording->QueueReadBackPixels({c_Shows});
    HoverUnit();
    EXPECT_EQ(RecordOf(*m_Unit)->m_PickCandidate, 0);
    EXPECT_EQ(m_View->GetHoveredInstance(), InstanceOf(m_House));
}

TEST_F(C3DGraphicsPickingTest, UnselectableUnitsAreNeverCandidates)
{
    ASSERT_TRUE(Start(pbReadBack, "NotSelectable"));
    Place(false);
    m_Recording->QueueReadBackPixels({c_Shows});
    HoverUnit();
    EXPECT_EQ(RecordOf(*m_Unit)->m_PickCandidate, 0);
    EXPECT_EQ(m_View->GetHoveredInstance(), InstanceOf(m_House));
}

TEST_F(C3DGraphicsPickingTest, ThePickInfoStaysUntouchedBeforeTheFirstHoverPick)
{
    ASSERT_TRUE(Start(pbReadBack));
    TPickInfo info;
    // A recognisable location, so that any write by the failing call would show. No frame has run
    // yet, hence there is no pick to report.
    info.m_Location = Cell(7, 7);
    EXPECT_FALSE(m_View->GetPickInfo(0, 0, info));
    EXPECT_TRUE(info.m_Elements.empty());
    EXPECT_EQ(info.m_Location, Cell(7, 7));
}

TEST_F(C3DGraphicsPickingTest, ElementsInARectangleAreThoseWhoseCentreLiesInsideAndTheRubberBandEnds)
{
    ASSERT_TRUE(Start(pbReadBack));
    Place(true);
    // The small corner rectangle holds neither centre; the large one reaches past the whole 320 by
    // 240 screen and so holds both.
    for (const auto& [rect, expected] : {std::pair{TViewRect{0, 0, 4, 4}, size_t(0)},
                                         std::pair{TViewRect{-1000, -1000, 2000, 2000}, size_t(2)}})
    {
        m_View->SetSelectionRect(TViewRect{10, 10, 200, 200});
        RunFrame();
        std::vector<CBaseElement*> found;
        m_View->GetElementsInRect(rect, found);
        EXPECT_EQ(found.size(), expected);
        // The band is over: the next frame picks again.
        const int picks = m_Frame->m_Picks;
        RunFrame();
        EXPECT_EQ(m_Frame->m_Picks, picks + 1);
    }
}

TEST_F(C3DGraphicsPickingTest, AnElementInsideAPlacesInteriorSoundsFromThePlacesMapElement)
{
    ASSERT_TRUE(Start(pbReadBack));
    RunFrame();
    CMovingElement* place = Unit(0x5100, 43, 41, m_Foe);
    CMovingElement* inside = Make<CMovingElement>(0x5101);
    inside->SetStateAndTicking(esPresent);
    // The place itself serves as the map here, so (3, 3) is a cell of its interior and not of the
    // ground.
    inside->SetPosition(CMapLocation(place, 3, 3));
    float out[3] = {};
    ASSERT_TRUE(m_View->ProjectLocation(*inside, out));
    const AccurateLocation& centre = m_View->GetCamera().GetCenterLocation();
    // The expected point is the middle of the place's cell, 43 + 0.5, relative to the camera's
    // centre. Using the interior cell would give 3.5 instead.
    EXPECT_FLOAT_EQ(out[0], 43.5f - (float(centre.x) + centre.m_FractionX));
    EXPECT_FLOAT_EQ(out[1], 41.5f - (float(centre.y) + centre.m_FractionY));
    // A map that is on no map the camera shows gives nothing.
    CMovingElement* nowhere = Make<CMovingElement>(0x5102);
    // This element is present but never gets a position, so the search outwards from `lost` ends
    // without reaching the camera's map.
    nowhere->SetStateAndTicking(esPresent);
    CMovingElement* lost = Make<CMovingElement>(0x5103);
    lost->SetStateAndTicking(esPresent);
    lost->SetPosition(CMapLocation(nowhere, 1, 1));
    EXPECT_FALSE(m_View->ProjectLocation(*lost, out));
    // Both leave the elements serving as their maps before the fixture is torn down.
    inside->SetPosition(NULLPOINT);
    lost->SetPosition(NULLPOINT);
}
