/*
 * Checks the unit command bar: binding a unit decides which buttons and automatic marks show and
 * whether the buttons can be used. SetUp registers the element classes and takes the bar from the
 * controller, and Unit makes elements with a given type, state and formation word for SetUnit to
 * read. The tests then call the bar directly, through SelectButton or OnNotify, and look at its
 * children. The bar holds a picture of the word rather than following it, so a later change shows
 * only after a right press on move.
 */
#include <gtest/gtest.h>
#include <string>
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/mmi/DHiveUnit.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/tests/TControlsFixture.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CTraderUnit.h"
#include "rulebook/unit/CUnitElement.h"

namespace
{
// The shipped command bar with the unit classes registered.
class DHiveUnitTest : public TControlsFixture
{
protected:
    std::string Sections() const override { return SampleWindowFile(); }
    bool BuildsWindowSet() const override { return true; }
    void SetUp() override
    {
        TControlsFixture::SetUp();
        auto* types = m_Core.GetEngineElementTypeMngr();
        // Registered from base to derived: every call names the parent type as its second
        // argument, so fighting element, unit and trader form one chain under the moving element.
        types->RegisterElementClass(CFightingElement::c_ElementType, CMovingElement::c_ElementType,
                                    &ElementFactory<CFightingElement>, sizeof(CFightingElement), 0, "FightingElement",
                                    "", 0.f, nullptr, esPresent, false);
        types->RegisterElementClass(CUnitElement::c_ElementType, CFightingElement::c_ElementType,
                                    &ElementFactory<CUnitElement>, sizeof(CUnitElement), 0, "Unit", "", 0.f, nullptr,
                                    esPresent, false);
        types->RegisterElementClass(CTraderUnit::c_ElementType, CUnitElement::c_ElementType,
                                    &ElementFactory<CTraderUnit>, sizeof(CTraderUnit), 0, "Trader", "", 0.f, nullptr,
                                    esPresent, false);
        m_Bar = m_Controller->GetHiveUnit();

        // A fatal failure in SetUp keeps gtest from running the test body, so the tests may use
        // the bar and these five buttons without checking for null.
        ASSERT_NE(m_Bar, nullptr);
        for (int32_t slot : {0, 1, 2, 3, 5})
            ASSERT_NE(m_Bar->GetButton(slot), nullptr) << slot;
        // This slot yields null, which is why the loops over buttons walk 0, 1, 2, 3 and 5 only.
        EXPECT_EQ(m_Bar->GetButton(DHiveUnit::hsTakeCommand), nullptr);
    }
    template <class T>
    T* Unit(uint32_t low, uint32_t behaviour, TElementState state = esPresent)
    {
        // The type, state and word must be in place before the element is handed to SetUnit,
        // because that is when the bar reads them.
        T* unit = TEngineElementsFixture::Make<T>(low);
        unit->SetType(T::c_ElementType);
        unit->SetStateAndTicking(state);
        unit->SetFormationWord(behaviour);
        return unit;
    }
    DHiveUnit* m_Bar = nullptr;
};
}  // namespace

TEST_F(DHiveUnitTest, BindingAUnitShowsItsButtonsMarksAndState)
{
    struct TCase
    {
        const char* m_Name;
        CBaseElement* m_Unit;
        bool m_Attack, m_Trade, m_MoveAuto, m_TradeAuto, m_Enabled;
    };
    // Bit 0x10 lights the move mark and bit 0x40 the trade mark, so 0x50 lights both. The trade
    // bit counts for a trader only: a plain unit with 0x40 shows no mark. State 20 and a dead unit
    // disable the buttons but hide neither the bar nor the attack button.
    const TCase cases[] = {
        {"unit", Unit<CUnitElement>(0x100, 0), true, false, false, false, true},
        {"unit, auto retreat", Unit<CUnitElement>(0x101, 0x10), true, false, true, false, true},
        {"unit, items bit alone", Unit<CUnitElement>(0x102, 0x40), true, false, false, false, true},
        {"trader", Unit<CTraderUnit>(0x103, 0x40), false, true, false, true, true},
        {"trader, both bits", Unit<CTraderUnit>(0x104, 0x50), false, true, true, true, true},
        {"state 20", Unit<CUnitElement>(0x105, 0, TElementState(20)), true, false, false, false, false},
        {"dead", Unit<CUnitElement>(0x106, 0, esDead), true, false, false, false, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // One bar serves all the rows, so a row also proves that the last unit's marks are gone:
        // "state 20" follows a trader that had both of them lit.
        m_Bar->SetUnit(c.m_Unit);
        EXPECT_TRUE(m_Bar->IsVisible());
        EXPECT_EQ(m_Bar->GetButton(DHiveUnit::hsAttack)->IsVisible(), c.m_Attack);
        EXPECT_EQ(m_Bar->GetButton(DHiveUnit::hsTrade)->IsVisible(), c.m_Trade);
        EXPECT_EQ(m_Bar->GetMoveAuto()->IsVisible(), c.m_MoveAuto);
        EXPECT_EQ(m_Bar->GetTradeAuto()->IsVisible(), c.m_TradeAuto);
        for (int32_t slot : {0, 1, 2, 3, 5})
            EXPECT_EQ(m_Bar->GetButton(slot)->IsEnabled(), c.m_Enabled) << slot;
    }
}

TEST_F(DHiveUnitTest, OneButtonIsPressedAtATime)
{
    // The cast is unchecked and relies on the slot having a button, so it must not be called for
    // the take command slot.
    auto pressed = [this](int32_t slot) {
        return static_cast<DButton*>(m_Bar->GetButton(slot))->IsDown();
    };
    m_Bar->SelectButton(DHiveUnit::hsAttack);
    EXPECT_TRUE(pressed(DHiveUnit::hsAttack));
    m_Bar->SelectButton(DHiveUnit::hsTrade);
    EXPECT_FALSE(pressed(DHiveUnit::hsAttack));
    EXPECT_TRUE(pressed(DHiveUnit::hsTrade));
    // Take command has no button: selecting it releases the others.
    m_Bar->SelectButton(DHiveUnit::hsTakeCommand);
    for (int32_t slot : {0, 1, 2, 3, 5})
        EXPECT_FALSE(pressed(slot)) << slot;
}

TEST_F(DHiveUnitTest, ARightPressOnMoveReadsTheUnitsFlagAgain)
{
    CUnitElement* unit = Unit<CUnitElement>(0x200, 0);
    m_Bar->SetUnit(unit);
    EXPECT_FALSE(m_Bar->GetMoveAuto()->IsVisible());
    // The order's effect sets the bit; the bar shows it at once.
    unit->SetFormationWord(0x10);
    m_Bar->OnNotify(m_Bar->GetButton(DHiveUnit::hsMove), DButton::c_RightPressEvent, 0);
    EXPECT_TRUE(m_Bar->GetMoveAuto()->IsVisible());
    // A right press on a button that takes none changes nothing.
    unit->SetFormationWord(0);
    // The mark staying lit although the word is now 0 is the proof that the defend button does not
    // read the unit again.
    m_Bar->OnNotify(m_Bar->GetButton(DHiveUnit::hsDefend), DButton::c_RightPressEvent, 0);
    EXPECT_TRUE(m_Bar->GetMoveAuto()->IsVisible());
}
