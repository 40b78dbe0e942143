/*
 * Drives the element info panel on a started desktop and checks which sections it runs, how it
 * lays out rows and cells, and what the owner label and name field show. A recording subclass
 * notes each section by name and then runs the real one, so a test sees both the call order and
 * its effect. Data goes one way: attributes are set on an element, the element is selected,
 * SetElement hands it to the panel, and the getters are read back. The selection has to come
 * before SetElement, because the panel tells one selected element from several by it.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "faceplate/mmi/DInfoElementPanel.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "faceplate/mmi/tests/TInfoPanelFixture.h"

namespace
{
// The panel with every section call written down before it runs.
class TRecordingPanel final : public DInfoElementPanel
{
public:
// The stringised method name is what the expectation tables hold, so renaming a section means
// renaming it there too. The name is stored before the base version runs, which would list a
// section ahead of any other section it called itself. Since the recorder still calls the base,
// the rows and buttons are filled as in the plain panel.
#define QV_RECORD(Section)                                                \
    void Section(int32_t& row, CBaseElement* element, bool mine) override \
    {                                                                     \
        m_Calls.push_back(#Section);                                      \
        DInfoElementPanel::Section(row, element, mine);                   \
    }
    QV_RECORD(FillAIMarker)
    QV_RECORD(FillControlPoint)
    QV_RECORD(FillFighting)
    QV_RECORD(FillUnit)
    QV_RECORD(FillRaceUnit)
    QV_RECORD(FillAvatar)
    QV_RECORD(FillTownHall)
    QV_RECORD(FillBastillium)
    QV_RECORD(FillTransport)
    QV_RECORD(FillTrader)
    QV_RECORD(FillMarketPlace)
    QV_RECORD(FillCityBuilding)
    QV_RECORD(FillItem)
    QV_RECORD(FillMineral)
    QV_RECORD(FillWildernessBuilding)
#undef QV_RECORD
    std::vector<std::string> m_Calls;
};

// Builds a fresh panel for each test, so neither a selection nor a half-typed name carries over
// from one test to the next.
class DInfoElementPanelTest : public TInfoPanelFixture
{
protected:
    void SetUp() override
    {
        TInfoPanelFixture::SetUp();
        // A failed start ends SetUp here, and gtest then skips the test body, so no test runs with
        // m_Panel still null.
        ASSERT_TRUE(Start());
        m_Panel = new TRecordingPanel();
        const TGfxRect where{878, 386, 1022, 632};
        (void)m_Panel->Create(u"Info Screen", DS_RENDERTARGET | DS_ENABLED | DS_SHOWBACK, &where, nullptr, 0);
    }
    // The panel showing `element` as the one selected.
    void Show(CBaseElement* element)
    {
        // The record is cleared between the selection and SetElement, so m_Calls holds only what
        // this one SetElement caused. Clearing it earlier would let in calls made while the
        // selection changed.
        Select({element});
        m_Panel->m_Calls.clear();
        m_Panel->SetElement(element);
    }
    std::vector<bool> RowsShown() const
    {
        std::vector<bool> shown;
        for (int32_t r = 0; r < DInfoElementPanel::c_Rows; ++r)
            shown.push_back(m_Panel->GetRow(r)->IsVisible());
        return shown;
    }
    TRecordingPanel* m_Panel = nullptr;  // owned by the desktop
};
}  // namespace

// Runs one element of each kind through the same panel object, so it also shows that sections and
// load buttons of the previous kind do not linger.
TEST_F(DInfoElementPanelTest, EachElementKindGetsItsSectionsInOrderAndOnlyMarkersAndTransportsTheLoadButtons)
{
    struct TCase
    {
        uint8_t m_Type;
        std::vector<std::string> m_Calls;
    };
    using V = std::vector<std::string>;
    // The expected lists run from the general section to the special one: a race unit gets
    // FillFighting, then FillUnit, then FillRaceUnit. The whole vector is compared, so an extra,
    // missing or swapped section fails. A content player expects an empty list, meaning that no
    // section runs for it.
    const TCase cases[] = {
        {CControlPoint::c_ElementType, V{"FillControlPoint"}},
        {CRaceUnit::c_ElementType, V{"FillFighting", "FillUnit", "FillRaceUnit"}},
        {CTraderUnit::c_ElementType, V{"FillFighting", "FillUnit", "FillTrader"}},
        {CTransportUnit::c_ElementType, V{"FillFighting", "FillUnit", "FillTransport"}},
        {CUnitElement::c_ElementType, V{"FillFighting", "FillUnit"}},
        {c_WildernessBuilding, V{"FillFighting", "FillWildernessBuilding"}},
        {CTownHall::c_ElementType, V{"FillFighting", "FillTownHall"}},
        {CMarketPlace::c_ElementType, V{"FillFighting", "FillMarketPlace"}},
        {CBastilium::c_ElementType, V{"FillFighting", "FillBastillium"}},
        {CCityBuilding::c_ElementType, V{"FillFighting", "FillCityBuilding"}},
        {CMineralElement::c_ElementType, V{"FillFighting", "FillMineral"}},
        {CPlaceElement::c_ElementType, V{"FillFighting"}},
        {CAvatarPlayer::c_ElementType, V{"FillAvatar"}},
        {CContentPlayer::c_ElementType, V{}},
        {CItemElement::c_ElementType, V{"FillItem"}},
        {CAIMarkerElement::c_ElementType, V{"FillAIMarker"}},
    };
    // Each element takes the next number, so the sixteen cases use 0x6100 to 0x610F and no two
    // share an ID.
    uint32_t low = 0x6100;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(int(c.m_Type));
        CBaseElement* element = nullptr;
        // The class to build is a template argument and cannot be taken from the run-time type
        // byte, hence one case per class. The default serves both CPlaceElement's own type and
        // c_WildernessBuilding. The latter is thus a plain CPlaceElement with another type byte,
        // and it still has to reach FillWildernessBuilding.
        switch (c.m_Type)
        {
        case CControlPoint::c_ElementType:
            element = Element<CControlPoint>(low++, c.m_Type, m_Client);
            break;
        case CRaceUnit::c_ElementType:
            element = Element<CRaceUnit>(low++, c.m_Type, m_Client);
            break;
        case CTraderUnit::c_ElementType:
            element = Element<CTraderUnit>(low++, c.m_Type, m_Client);
            break;
        case CTransportUnit::c_ElementType:
            element = Element<CTransportUnit>(low++, c.m_Type, m_Client);
            break;
        case CUnitElement::c_ElementType:
            element = Element<CUnitElement>(low++, c.m_Type, m_Client);
            break;
        case CTownHall::c_ElementType:
            element = Element<CTownHall>(low++, c.m_Type, m_Client);
            break;
        case CMarketPlace::c_ElementType:
            element = Element<CMarketPlace>(low++, c.m_Type, m_Client);
            break;
        case CBastilium::c_ElementType:
            element = Element<CBastilium>(low++, c.m_Type, m_Client);
            break;
        case CCityBuilding::c_ElementType:
            element = Element<CCityBuilding>(low++, c.m_Type, m_Client);
            break;
        case CMineralElement::c_ElementType:
            element = Element<CMineralElement>(low++, c.m_Type, m_Client);
            break;
        case CAvatarPlayer::c_ElementType:
            element = Player<CAvatarPlayer>(low++, c.m_Type, u"Other avatar");
            break;
        case CContentPlayer::c_ElementType:
            element = Player<CContentPlayer>(low++, c.m_Type, u"Other player");
            break;
        case CItemElement::c_ElementType:
            element = Element<CItemElement>(low++, c.m_Type, m_Client);
            break;
        case CAIMarkerElement::c_ElementType:
            element = Element<CAIMarkerElement>(low++, c.m_Type, m_Client);
            break;
        default:
            element = Element<CPlaceElement>(low++, c.m_Type, m_Client);
            break;
        }
        Show(element);
        EXPECT_EQ(m_Panel->m_Calls, c.m_Calls);
        // Both buttons follow the element type alone here; the transport and the marker are empty
        // and still show them.
        const bool loads = c.m_Type == CAIMarkerElement::c_ElementType || c.m_Type == CTransportUnit::c_ElementType;
        EXPECT_EQ(m_Panel->GetAddButton()->IsVisible(), loads);
        EXPECT_EQ(m_Panel->GetRemoveButton()->IsVisible(), loads);
        EXPECT_EQ(m_Panel->GetRowCount() % 2, 0) << "rows come in pairs";
    }
}

// Covers the view for several selected elements, where SetElement gets null and the panel works
// from the selection itself.
TEST_F(DInfoElementPanelTest, TwoSelectedShowTheTitleDisabledWithTheFirstAsTheBlueFocusCell)
{
    CUnitElement* first = Element<CUnitElement>(0x6101, CUnitElement::c_ElementType, m_Client);
    CUnitElement* second = Element<CUnitElement>(0x6102, CUnitElement::c_ElementType, m_Client);
    Select({first, second});
    // Select is used directly instead of the Show helper, which would narrow the selection to a
    // single element. Null stands for "no single element", not for "nothing selected".
    m_Panel->SetElement(nullptr);
    EXPECT_EQ(m_Panel->GetNameField()->GetText(), m_Controller->GetText("Info MultiSelect"));
    EXPECT_FALSE(m_Panel->GetNameField()->IsEnabled());
    EXPECT_FALSE(m_Panel->GetPortrait()->IsVisible());
    EXPECT_EQ(m_Panel->GetMultiElement(), first->GetUniqueID());
    // One cell per selected element, filled from index 0; the remaining cells must be hidden and
    // not merely empty.
    for (int32_t j = 0; j < DInfoElementPanel::c_Cells; ++j)
        EXPECT_EQ(m_Panel->GetCell(j).m_Row->IsVisible(), j < 2) << j;
    EXPECT_EQ(m_Panel->GetCell(0).m_Row->GetBackColor(), DInfoElementPanel::c_FocusCellColour);
    // A cell without the focus has back colour 0, so exactly one of the two visible cells is
    // marked.
    EXPECT_EQ(m_Panel->GetCell(1).m_Row->GetBackColor(), 0u);

    // The focus stays while it is selected and falls back to the first once it is not.
    Select({second, first});
    // The same two units in reverse order: the first unit now sits in cell 1. The focus is kept by
    // unique ID and not by position, so the blue colour has to move to cell 1 with it.
    m_Panel->SetElement(nullptr);
    EXPECT_EQ(m_Panel->GetMultiElement(), first->GetUniqueID());
    EXPECT_EQ(m_Panel->GetCell(1).m_Row->GetBackColor(), DInfoElementPanel::c_FocusCellColour);

    // A single element hides the cells; nothing selected hides the panel.
    Select({first});
    m_Panel->SetElement(first);
    EXPECT_FALSE(m_Panel->GetCell(0).m_Row->IsVisible());
    Select({});
    (void)m_Panel->Show();
    // The qualified name skips virtual dispatch and runs the DInfoMultiSelect version alone. The
    // panel was shown just before, so that finding it hidden proves something about this call.
    m_Panel->DInfoMultiSelect::SetElement(nullptr);
    EXPECT_FALSE(m_Panel->IsVisible());
    EXPECT_FALSE(m_Panel->GetNameWindow()->IsVisible());
}

TEST_F(DInfoElementPanelTest, TheOwnerLabelAndTheNameFieldFollowWhoseElementItIs)
{
    CUnitElement* theirs = Element<CUnitElement>(0x7101, CUnitElement::c_ElementType, m_Rival);
    Show(theirs);
    EXPECT_TRUE(m_Panel->GetOwnerLabel()->IsVisible());
    EXPECT_EQ(m_Panel->GetOwnerLabel()->GetText(), u"Rival");
    // With an owner label above it the name field spans 6 to 26; without one it spans 10 to 30.
    // The height stays 20 and the field only moves by 4, so a change to one edge needs the same
    // change to the other.
    EXPECT_EQ(m_Panel->GetNameField()->GetRect().m_Top, 6);
    EXPECT_EQ(m_Panel->GetNameField()->GetRect().m_Bottom, 26);
    EXPECT_FALSE(m_Panel->GetNameField()->IsEnabled());

    CHeroUnit* hero = Element<CHeroUnit>(0x6103, CHeroUnit::c_ElementType, m_Client, nullptr, u"Aldra");
    Show(hero);
    EXPECT_FALSE(m_Panel->GetOwnerLabel()->IsVisible());
    EXPECT_EQ(m_Panel->GetNameField()->GetRect().m_Top, 10);
    EXPECT_EQ(m_Panel->GetNameField()->GetRect().m_Bottom, 30);
    EXPECT_TRUE(m_Panel->GetNameField()->IsEnabled());
    // The expected text is taken from the controller and not from the literal name, so the test
    // holds whatever form the controller gives a hero's name. It is kept for the last check, when
    // the hero is shown again.
    const std::u16string shown = m_Controller->GetElementName(hero);
    EXPECT_EQ(m_Panel->GetNameField()->GetText(), shown);
    EXPECT_EQ(m_Panel->GetNameField()->GetTextColor(), DInfoMultiSelect::c_NameUnchanged);

    // A half-typed name survives a refresh of the same hero and turns green.
    m_Panel->GetNameField()->SetText(u"Ald");
    // SetElement is called without a new selection, which makes this a refresh of the element
    // already shown. Only in that case may the typed text stay.
    m_Panel->SetElement(hero);
    EXPECT_EQ(m_Panel->GetNameField()->GetText(), u"Ald");
    EXPECT_EQ(m_Panel->GetNameField()->GetTextColor(), DInfoMultiSelect::c_NameEdited);
    // Another element drops it.
    CUnitElement* other = Element<CUnitElement>(0x6104, CUnitElement::c_ElementType, m_Client, nullptr, u"Brin");
    Show(other);
    EXPECT_EQ(m_Panel->GetNameField()->GetText(), m_Controller->GetElementName(other));
    EXPECT_FALSE(m_Panel->GetNameField()->IsEnabled()) << "only a hero is renamed";
    // Coming back to the hero brings the full name and not the dropped "Ald", so the typed text is
    // not remembered per element.
    Show(hero);
    EXPECT_EQ(m_Panel->GetNameField()->GetText(), shown);
}

TEST_F(DInfoElementPanelTest, AnOddNumberOfRowsIsPaddedWithOneEmptyRow)
{
    struct TCase
    {
        const char* m_Name;
        int16_t m_Damage;
        uint8_t m_Radius;
        // Rows filled before padding. The row count expected from the panel is this number rounded
        // up to an even one.
        int32_t m_Used;
    };
    // Defense alone; defense and the five attack rows (the radius row kept but hidden at 0).
    const TCase cases[] = {{"no attack", 0, 0, 1}, {"attack with radius", 12, 3, 6}, {"attack without radius", 12, 0, 6}};
    uint32_t low = 0x6200;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CUnitElement* unit = Element<CUnitElement>(low++, CUnitElement::c_ElementType, m_Client);
        // Short attribute 3 and char attribute 5 are what the cases vary. A damage of 0 leaves out
        // all five attack rows, while a radius of 0 only hides the last of them.
        unit->StoreShortAttribute(3, c.m_Damage);
        unit->SetCharAttributeUnchecked(5, c.m_Radius);
        unit->SetCharAttributeUnchecked(10, 7);
        Show(unit);
        // One used row gives 1 + 1 = 2, six give 6 + 0 = 6.
        const int32_t padded = c.m_Used + c.m_Used % 2;
        EXPECT_EQ(m_Panel->GetRowCount(), padded);
        for (int32_t r = 0; r < DInfoElementPanel::c_Rows; ++r)
        {
            // Row 0 is defense and rows 1 to 5 belong to the attack, so the radius is row 5.
            // Hidden, it still counts: the row count stays 6 and no padding row is added in its
            // place.
            const bool hiddenRadius = c.m_Damage != 0 && c.m_Radius == 0 && r == 5;
            EXPECT_EQ(m_Panel->GetRow(r)->IsVisible(), r < padded && !hiddenRadius) << r;
        }
        EXPECT_EQ(m_Panel->GetRow(0)->GetText(), m_Controller->GetText("Info Defense"));
        // Rows count from 0, so the index m_Used is the first one after the filled rows: with one
        // used row, the padding is row 1. It is visible but has no text.
        if (c.m_Used % 2 == 1)
        {
            EXPECT_EQ(m_Panel->GetRow(c.m_Used)->GetText(), u"");
        }
    }
}
