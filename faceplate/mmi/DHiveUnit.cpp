/*
 * Fills the command bar with its buttons, fits them to one unit and turns presses into actions or
 * orders. Create must run first, since the rest works on the windows it stores in m_Slots, where a
 * missing one stays null and is skipped. SetUnit keeps the unit's id, not its pointer, and sets
 * buttons and marks from the unit's type, behaviour word and state. OnNotify looks the unit up
 * again by that id for a right press, sends the order and runs SetUnit once more; other presses
 * start an action in the handler.
 */
#include "faceplate/mmi/DHiveUnit.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/messages/MsgReaders.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DButton.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CTraderUnit.h"
#include "rulebook/unit/CUnitElement.h"

namespace
{
constexpr int32_t c_DisabledState = 20;

void ShowIf(DWnd* window, bool shown)
{
    if (!window)
        return;
    if (shown)
        (void)window->Show();
    else
        (void)window->Hide();
}
}  // namespace

DHiveUnit::~DHiveUnit() = default;

bool DHiveUnit::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return made;
    m_Slots[hsAttack] = mmi->CreateWndFromDat(u"Hive Unit Attack Btn", this, 0);
    m_Slots[hsDefend] = mmi->CreateWndFromDat(u"Hive Unit Defend Btn", this, 0);
    m_Slots[hsHold] = mmi->CreateWndFromDat(u"Hive Unit Hold Btn", this, 0);
    m_Slots[hsMove] = mmi->CreateWndFromDat(u"Hive Unit Move Btn", this, 0);
    m_Slots[hsTrade] = mmi->CreateWndFromDat(u"Hive Unit Trade Btn", this, 0);
    // Each mark is a child of its button, so without the button no mark is made and ShowIf later
    // passes over the null.
    if (m_Slots[hsMove])
        m_MoveAuto = mmi->CreateWndFromDat(u"Unit Screen Skill Auto", m_Slots[hsMove], 0);
    if (m_Slots[hsTrade])
        m_TradeAuto = mmi->CreateWndFromDat(u"Unit Screen Skill Auto", m_Slots[hsTrade], 0);
    for (int32_t slot : {hsMove, hsTrade})
        if (DButton* button = dynamic_cast<DButton*>(m_Slots[size_t(slot)]))
            button->SetRightClickNotify(true);
    return made;
}

void DHiveUnit::SetUnit(CBaseElement* unit)
{
    // 1
    m_Unit = unit ? unit->GetUniqueID() : NullElementID;
    // Without a unit the id alone is cleared; buttons, marks and visibility stay as they were.
    if (!unit)
        return;
    auto* fighting = dynamic_cast<CFightingElement*>(unit);
    const uint32_t behaviour = fighting ? fighting->GetFormationWord() : 0;
    // 2
    const bool trader = unit->IsElementOfType(CTraderUnit::c_ElementType);
    ShowIf(m_Slots[hsAttack], !trader);
    ShowIf(m_Slots[hsTrade], trader);
    // A unit that is no CFightingElement has behaviour 0 and so shows no mark. With 0x50 both bits
    // are set: the move mark shows on a CUnitElement, the trade mark on a trader.
    ShowIf(m_TradeAuto, trader && (behaviour & c_AutoItemsBit));
    // 3
    ShowIf(m_MoveAuto, unit->IsElementOfType(CUnitElement::c_ElementType) && (behaviour & c_AutoRetreatBit));
    // 4
    const int32_t state = int32_t(unit->GetElementState());
    // State 20 is excluded by name because the comparison with esDead alone does not rule it out.
    const bool enabled = state > int32_t(esDead) && state != c_DisabledState;
    for (DWnd* button : m_Slots)
        if (button)
            button->Enable(enabled, true);
    // 5
    Invalidate();
    (void)Show();
}

void DHiveUnit::SelectButton(int32_t slot)
{
    // A slot number without a button, such as -1 or hsTakeCommand, matches none and so releases
    // them all.
    for (int32_t n = 0; n < hsCount; ++n)
        if (DButton* button = dynamic_cast<DButton*>(m_Slots[size_t(n)]))
            button->SetPressed(n == slot);
}

void DHiveUnit::ReleaseAllButtons()
{
    SelectButton(-1);
}

void DHiveUnit::OnNotify(DWnd* sender, int32_t event, int32_t)
{
    // A null sender would compare equal to a slot whose button was not made.
    if (!sender)
        return;
    if (event == DButton::c_RightPressEvent)
    {
        // The other buttons give verb 0, and a right press on them ends below without an order or
        // an action.
        const int32_t verb = sender == m_Slots[hsMove]    ? c_RetreatVerb
                             : sender == m_Slots[hsTrade] ? c_AutoItemVerb
                                                          : 0;
        CBaseElement* unit = dynamic_cast<CBaseElement*>(FindElementByID(m_Unit));
        if (!verb || !unit || !unit->IsElementOfType(CUnitElement::c_ElementType))
            return;
        if (DMMIHandler* mmi = DMMIHandler::GetInstance())
            mmi->SendOrder(unit, verb, 0);
        // Reads the behaviour word again, so the marks follow the bits as they stand after the
        // order.
        SetUnit(unit);
        return;
    }
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return;
    if (sender == m_Slots[hsMove])
        mmi->StartMoveAction();
    else if (sender == m_Slots[hsDefend])
        mmi->StartGuardAction();
    else if (sender == m_Slots[hsAttack])
        mmi->StartAttackAction();
    else if (sender == m_Slots[hsTrade])
        mmi->StartTradeAction();
    else if (sender == m_Slots[hsHold])
        mmi->StartHoldPositionAction();
}
