#include <gtest/gtest.h>
#include <mutex>
#include <vector>
#include "faceplate/mmi/tests/TMMIWorldFixture.h"

namespace
{
// A view whose band catches what the test says, in that order; it keeps the band it was asked.
class TCatchingView final : public C3DGraphics
{
public:
    void GetElementsInRect(const TViewRect& rect, std::vector<CBaseElement*>& elements) override
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Asked = rect;
        elements = m_Caught;
    }
    void Catch(std::vector<CBaseElement*> caught)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Caught = std::move(caught);
    }
    TViewRect Asked()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Asked;
    }

private:
    std::mutex m_Lock;
    std::vector<CBaseElement*> m_Caught;
    TViewRect m_Asked{};
};

// The rubber band on release over the small world, with the interface started on a view
// that answers the band from a list.
class DMMIHandlerRubberBandTest : public TMMIWorldFixture
{
protected:
    void SetUp() override
    {
        TMMIWorldFixture::SetUp();
        TMMIStartOptions options;
        options.m_BuildWindowSet = false;
        options.m_Backend = wbHeadless;
        options.m_DeviceFactory = [](CGfxWindow& window, const TGfxPresentParams& params) {
            return CreateGfxDevice(gbkRecording, window, params, TGfxDeviceOptions{});
        };
        options.m_ViewFactory = [this] {
            auto view = std::make_unique<TCatchingView>();
            m_Band = view.get();
            return std::unique_ptr<C3DGraphics>(std::move(view));
        };
        m_Controller->SetStartOptions(std::move(options));
        ASSERT_TRUE(m_Controller->Init(nullptr, 0));
        Pump();
        ASSERT_NE(m_Band, nullptr);
    }
    std::vector<TUniqueID> Selected() const
    {
        std::vector<TUniqueID> ids;
        for (int32_t i = 0; i < m_Controller->GetSelectionCount(); ++i)
            ids.push_back(m_Controller->GetSelected(i)->GetUniqueID());
        return ids;
    }
    static std::vector<TUniqueID> Ids(const std::vector<TUnit*>& units)
    {
        std::vector<TUniqueID> ids;
        for (TUnit* unit : units)
            ids.push_back(unit->GetUniqueID());
        return ids;
    }

    TCatchingView* m_Band = nullptr;  // the interface's
};
}  // namespace

TEST_F(DMMIHandlerRubberBandTest, TheBandSelectsUpToTwelveOwnLiveUnitsAndKeepsTheSelectionWhenItCatchesNothing)
{
    std::vector<TUnit*> mine;
    for (uint32_t i = 0; i < 14; ++i)
        mine.push_back(Unit(0x6100 + i, m_Client));
    TUnit* theirs = Unit(0x7100, m_Enemy);
    TUnit* dead = Unit(0x6200, m_Client);
    dead->SetElementState(esDead);
    CPlaceElement* place = Make<CPlaceElement>(0x6300);
    place->SetType(CPlaceElement::c_ElementType);
    place->SetOwner(m_Client);
    m_Client->InsertChild(*place, false);
    place->SetStateAndTicking(esThinking);

    const std::vector<TUnit*> first(mine.begin(), mine.begin() + 3);
    const std::vector<TUnit*> twelve(mine.begin(), mine.begin() + 12);
    const std::vector<TUnit*> firstWithTwo = {mine[0], mine[1], mine[2], mine[12], mine[13]};
    struct TCase
    {
        const char* m_Name;
        std::vector<TUnit*> m_Before;
        std::vector<CBaseElement*> m_Caught;
        uint32_t m_Keys;
        std::vector<TUniqueID> m_After;
    };
    const TCase cases[] = {
        {"foreign, dead and a place are passed over", {}, {theirs, dead, place, mine[0], mine[1], mine[2]}, 0, Ids(first)},
        {"twelve at most, in the band's order", {}, std::vector<CBaseElement*>(mine.begin(), mine.end()), 0, Ids(twelve)},
        {"without Shift the band replaces the selection", first, {mine[12], mine[13]}, 0, Ids({mine[12], mine[13]})},
        {"with Shift it adds, and a member is not taken twice", first, {mine[1], mine[12], mine[13]}, MK_SHIFT, Ids(firstWithTwo)},
        {"a band that catches nothing keeps the selection", first, {}, 0, Ids(first)},
        {"a band of only foreign units empties it", first, {theirs}, 0, {}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Controller->ClearSelection();
        for (TUnit* unit : c.m_Before)
            (void)m_Controller->SelectElement(unit, true, false);
        m_Band->Catch(c.m_Caught);
        // From the press point (the origin here) to the release.
        m_Controller->RubberBandSelect(c.m_Keys, 300, 200);
        const TViewRect asked = m_Band->Asked();
        EXPECT_EQ(asked.m_Left, 0);
        EXPECT_EQ(asked.m_Top, 0);
        EXPECT_EQ(asked.m_Right, 300);
        EXPECT_EQ(asked.m_Bottom, 200);
        EXPECT_EQ(Selected(), c.m_After);
    }
}

// The band cancels a pending action once it has taken a unit, as one selection by hand does;
// a band that takes nothing new leaves the action armed.
TEST_F(DMMIHandlerRubberBandTest, ABandThatTakesUnitsCancelsThePendingAction)
{
    std::vector<TUnit*> mine;
    for (uint32_t i = 0; i < 4; ++i)
        mine.push_back(Unit(0x6400 + i, m_Client));
    const int32_t verb = 7;  // any armed verb

    (void)m_Controller->SelectElement(mine[0], true, false);
    m_Controller->SetPendingVerb(verb, mine[0]);
    m_Band->Catch({mine[0]});
    m_Controller->RubberBandSelect(MK_SHIFT, 300, 200);
    EXPECT_EQ(m_Controller->GetAction().Verb, verb) << "nothing new taken";

    m_Band->Catch({mine[1], mine[2], mine[3]});
    m_Controller->RubberBandSelect(MK_SHIFT, 300, 200);
    EXPECT_EQ(m_Controller->GetAction().Verb, AI_VERB_NONE);
    EXPECT_EQ(Selected(), Ids(mine));

    m_Controller->SetPendingVerb(verb, mine[0]);
    m_Band->Catch({mine[3]});
    m_Controller->RubberBandSelect(0, 300, 200);
    EXPECT_EQ(m_Controller->GetAction().Verb, AI_VERB_NONE) << "the selection was replaced";
    EXPECT_EQ(Selected(), Ids({mine[3]}));
}
