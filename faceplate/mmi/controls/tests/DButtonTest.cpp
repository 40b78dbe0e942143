/*
 * Drives push buttons and their draggable variant through presses, releases, hover changes and
 * section-based creation, then checks which events were reported and what state and look remain. A
 * recorder window owns the button and keeps the parameters of the reports by event, so a test
 * reads both how often an event came and what it carried. One test goes through synthetic input
 * and the hold timer; the others call the button's handlers directly, with no routing by the
 * controller in between. The drag tests also look at the controller's drag state and at the
 * separate drag window that the press fills in.
 */
#include <gtest/gtest.h>
#include <string>
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/mmi/MMIMessages.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DDragButton.h"
#include "faceplate/mmi/controls/tests/TControlsFixture.h"
#include "platform/window/WindowMessages.h"
#include "rulebook/unit/CTraderUnit.h"

namespace
{
class DButtonTest : public TControlsFixture
{
protected:
    // The class is a template parameter so that the drag button gets the same rectangle, looks and
    // switches as the plain one. Creation is checked with EXPECT because gtest's ASSERT macros
    // need a function returning void.
    template <class TButton = DButton>
    TButton* MakeButton(CNotifyRecorder* owner, bool pressGraphics, bool stick, bool autoRelease, bool timed,
                        uint32_t flags = DS_VISIBLE | DS_ENABLED | DS_RENDERTARGET | DS_SHOWBACK)
    {
        auto* button = new TButton();
        const TGfxRect rect{100, 100, 196, 124};
        EXPECT_TRUE(button->CreateButton(u"Button", flags, &rect, owner, 0, pressGraphics, stick, autoRelease, timed));
        // Four strips of 96 by 24 stacked in the window texture, the same size as the button. The
        // second is the pressed look, and the order matches the numeric order of the look
        // enumeration that the factory test walks.
        const TGfxRect looks[4] = {{0, 0, 96, 24}, {0, 24, 96, 48}, {0, 48, 96, 72}, {0, 72, 96, 96}};
        button->SetTextures(m_WindowTexture, &looks[0], &looks[1], &looks[2], &looks[3]);
        return button;
    }
};
using DDragButtonTest = DButtonTest;
}  // namespace

// Held two seconds through the window layer, the button clicks on the press and then on every
// hold tick once half a second has passed; the release adds nothing.
TEST_F(DButtonTest, ATimedClickRepeatsOnTheHoldTimerAfterHalfASecond)
{
    CNotifyRecorder* owner = MakeOwner();
    DButton* button = MakeButton(owner, true, false, false, true);
    const auto [x, y] = Centre(*button);
    // The init-captures copy the two structured bindings into ordinary closure members, because
    // C++17 does not allow a structured binding to be captured by name.
    Play([x = x, y = y](CSyntheticInput& input) {
        input.MoveMouse(x, y);
        input.PressButton(VK_LBUTTON);
    });
    // The rest of the test relies on the press having been routed to the button, so a wrong hover
    // window ends it here.
    ASSERT_EQ(m_Controller->GetHoverWindow(), button);
    EXPECT_EQ(owner->Params(DButton::c_ClickEvent), std::vector<int32_t>{0}) << "the press clicks at once";
    // The clock stops exactly on the half second, which fixes the boundary: at 500 ms there is
    // still just the click of the press.
    Advance(500);
    EXPECT_EQ(owner->Params(DButton::c_ClickEvent).size(), 1u) << "nothing in the first half second";
    Advance(1500);
    Play([](CSyntheticInput& input) { input.ReleaseButton(VK_LBUTTON); });
    // The parameter numbers the clicks of one hold, 0 for the press and then counting up. Six
    // repeats in the remaining 1500 ms are one per 250 ms on average.
    EXPECT_EQ(owner->Params(DButton::c_ClickEvent), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(button->IsPressed());
}

// Press, release, leave and SetPressed(false) in order; the clicks and the state they leave.
TEST_F(DButtonTest, PressesReleasesAndStickModeAsATable)
{
    // One row is one button's whole life: its two mode switches, the steps to run, and the number
    // of clicks and the down state expected at the end.
    struct TCase
    {
        const char* m_Name;
        bool m_Stick;
        // Varied together with stick mode only; the rows without stick mode leave it false.
        bool m_AutoRelease;
        const char* m_Steps;  // d press, u release, l mouse leaves, p SetPressed(false)
        size_t m_Clicks;
        bool m_Down;
    };
    // The same steps "dudu" tell the two stick modes apart. Without auto-release the first press
    // clicks and sticks and the second is ignored, so one click and still down; with it the second
    // press clicks again and frees the button, so two clicks and up. In "dpd" the middle step
    // frees the button without a click, and the second press then sticks it again.
    const TCase cases[] = {
        {"a click on release", false, false, "du", 1, false},
        {"press, move out, release outside", false, false, "dlu", 0, false},
        {"stick: the press clicks and sticks", true, false, "d", 1, true},
        {"stick without auto-release ignores presses while stuck", true, false, "dudu", 1, true},
        {"only SetPressed(false) frees it", true, false, "dpd", 2, true},
        {"stick with auto-release: a second press releases and clicks", true, true, "dudu", 2, false},
        {"SetPressed outside stick mode changes nothing", false, false, "p", 0, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CNotifyRecorder* owner = MakeOwner();
        DButton* button = MakeButton(owner, true, c.m_Stick, c.m_AutoRelease, false);
        // A letter other than d, u or l falls through to the last branch and runs as
        // SetPressed(false), so a new kind of step needs its own branch.
        for (const char* step = c.m_Steps; *step; ++step)
        {
            // The point (110, 110) lies inside the button, also for the release after a leave.
            // What cancels that click is the change of the mouse-over state, which the leave step
            // produces by setting it to true and then to false.
            if (*step == 'd')
                (void)button->OnLButtonDown(MK_LBUTTON, 110, 110);
            else if (*step == 'u')
                (void)button->OnLButtonUp(0, 110, 110);
            else if (*step == 'l')
            {
                (void)button->SetMouseOver(true);
                (void)button->SetMouseOver(false);
            }
            else
                button->SetPressed(false);
        }
        EXPECT_EQ(owner->Params(DButton::c_ClickEvent).size(), c.m_Clicks);
        // Clicks that do not come from the hold timer carry 0, also the second one of a row.
        for (int32_t param : owner->Params(DButton::c_ClickEvent))
            EXPECT_EQ(param, 0);
        EXPECT_EQ(button->IsDown(), c.m_Down);
        // Owner and button are made anew for each row, so neither clicks nor a stuck state carry
        // over. The owner is destroyed as a window before its memory is released.
        owner->Destroy();
        delete owner;
    }
}

TEST_F(DButtonTest, PressGraphicsColoursAndTheDisabledLook)
{
    CNotifyRecorder* owner = MakeOwner();
    auto* button = new DButton();
    // The text colour is in place before CreateButton, which is why the shared helper is not used
    // here. The disabled text colour expected below is worked out from this value.
    button->SetTextColors(0xFF204080, DWnd::c_NoColour, DWnd::c_NoColour, DWnd::c_NoColour);
    const TGfxRect rect{100, 100, 196, 124};
    ASSERT_TRUE(button->CreateButton(u"Button", DS_VISIBLE | DS_ENABLED | DS_RENDERTARGET | DS_SHOWBACK, &rect, owner,
                                     0, true, false, false, false));
    const TGfxRect looks[4] = {{0, 0, 96, 24}, {0, 24, 96, 48}, {0, 48, 96, 72}, {0, 72, 96, 96}};
    // Without a pressed rectangle the shown look stays the normal one during a press, so further
    // down the back colour alone tells the two states apart.
    button->SetTextures(m_WindowTexture, &looks[0], nullptr, &looks[2], &looks[3]);
    // The flag goes with the press graphics: it is set here, goes away while the button is
    // disabled and returns when it is enabled. A button created without press graphics does not
    // have it.
    EXPECT_TRUE(button->GetFlags() & DS_DIFFUSEMULT);
    EXPECT_EQ(button->GetBackColors()[3], 0x800000FFu) << "pressed";
    EXPECT_EQ(button->GetBackColors()[4], 0xFF646464u) << "disabled";
    // Alpha kept, bytes halved (0x10, 0x20, 0x40), red and blue exchanged.
    EXPECT_EQ(button->GetTextColors()[4], 0xFF402010u);
    EXPECT_TRUE(Same(button->GetLook(DButton::blPressed).m_Rect, looks[0])) << "a missing look is the normal one";
    EXPECT_EQ(button->GetShownLook(), DButton::blNormal);

    button->Enable(false, false);
    // Disabling has to change three things together: the flag, the shown look and the current back
    // colour, which now is entry 4 of the table checked above.
    EXPECT_FALSE(button->GetFlags() & DS_DIFFUSEMULT);
    EXPECT_EQ(button->GetShownLook(), DButton::blDisabled);
    EXPECT_EQ(button->GetBackColor(), 0xFF646464u);
    // The frame draws it without the smooth addition.
    m_Device->ClearCalls();
    (void)m_Controller->RenderFrame(1);
    // The call list was emptied just before the frame, so calls made while the button was still
    // enabled cannot be found here.
    for (const std::string& call : m_Device->GetCalls())
        EXPECT_NE(call, "SetTextureStageState 0 1 11");

    button->Enable(true, false);
    EXPECT_TRUE(button->GetFlags() & DS_DIFFUSEMULT);
    EXPECT_EQ(button->GetShownLook(), DButton::blNormal);
    // The normal back colour, half transparent black. The press below changes the blue byte from
    // 00 to FF and keeps the alpha of 80.
    EXPECT_EQ(button->GetBackColor(), 0x80000000u);
    (void)button->OnLButtonDown(MK_LBUTTON, 110, 110);
    EXPECT_EQ(button->GetShownLook(), DButton::blNormal) << "the missing pressed look is the normal one";
    EXPECT_EQ(button->GetBackColor(), 0x800000FFu);
    (void)button->Hide();
    EXPECT_FALSE(button->IsPressed()) << "hiding drops the press";
    EXPECT_FALSE(button->IsDown());
    EXPECT_EQ(button->GetShownLook(), DButton::blDisabled) << "a hidden window is disabled";
}

TEST_F(DButtonTest, DoubleClickAndRightPressNotify)
{
    CNotifyRecorder* owner = MakeOwner();
    DButton* button = MakeButton(owner, false, false, false, false);
    EXPECT_FALSE(button->GetFlags() & DS_DIFFUSEMULT);
    // The handler returns true whether or not the owner wants the report, so the return value says
    // nothing about a notification.
    EXPECT_TRUE(button->OnRButtonDown(MK_RBUTTON, 110, 110));
    EXPECT_TRUE(owner->Params(DButton::c_RightPressEvent).empty()) << "only when the owner asks";
    button->SetRightClickNotify(true);
    (void)button->OnRButtonDown(MK_RBUTTON, 110, 110);
    (void)button->OnLButtonDblClk(MK_LBUTTON, 110, 110);
    // A single entry, although the button was pressed twice with the right button: the press
    // before the switch was turned on is not reported afterwards.
    EXPECT_EQ(owner->Params(DButton::c_RightPressEvent), std::vector<int32_t>{0});
    EXPECT_EQ(owner->Params(DButton::c_DoubleClickEvent), std::vector<int32_t>{0});
    // A notify target takes the reports instead of the parent.
    CNotifyRecorder* target = MakeOwner();
    button->SetNotifyTarget(target);
    (void)button->OnLButtonDown(MK_LBUTTON, 110, 110);
    (void)button->OnLButtonUp(0, 110, 110);
    EXPECT_EQ(target->Params(DButton::c_ClickEvent), std::vector<int32_t>{0});
    // This covers the whole test, so it also shows that the double click above reported no
    // ordinary click to the owner.
    EXPECT_TRUE(owner->Params(DButton::c_ClickEvent).empty());
}

TEST_F(DDragButtonTest, WithoutPayloadItIsAButtonAndUndraggableItIgnoresPresses)
{
    CNotifyRecorder* owner = MakeOwner();
    auto* button = MakeButton<DDragButton>(owner, true, false, false, false);
    (void)button->OnLButtonDown(MK_LBUTTON, 110, 110);
    (void)button->OnLButtonUp(0, 110, 110);
    EXPECT_EQ(owner->Params(DButton::c_ClickEvent), std::vector<int32_t>{0});
    EXPECT_FALSE(m_Controller->IsButtonDragPressed()) << "no drag without payload";

    // The payload is set after dragging is switched off, so the next press has something to drag
    // and is stopped by the switch alone.
    button->SetDraggable(false);
    TDragPayload payload;
    payload.m_Kind = 2;
    button->SetDragData(payload);
    // The press is consumed, yet the button does not go down, and the release after it therefore
    // adds no click to the one from the first half.
    EXPECT_TRUE(button->OnLButtonDown(MK_LBUTTON, 110, 110));
    EXPECT_FALSE(button->IsPressed());
    (void)button->OnLButtonUp(0, 110, 110);
    EXPECT_EQ(owner->Params(DButton::c_ClickEvent).size(), 1u);
    EXPECT_FALSE(m_Controller->IsButtonDragPressed());
}

// A resource's icon is the type icon of element type 95 with the resource as subtype in
// sheet 4; a cargo slot outside the six cells shows no number.
TEST_F(DDragButtonTest, AResourcePayloadStartsADragWithItsTypeIcon)
{
    const int32_t icons = MakeTexture(256, 256, [](uint32_t, uint32_t) { return 0xFF808080u; });
    m_Controller->SetTextureSlot(1, icons);
    // The drag window is created by its section name and is not handed to the button. It has to
    // exist before the press, which sets its texture, rectangle and text.
    DWnd* drag = m_Controller->CreateWndFromDat(u"Drag Drop Window", nullptr, 0);
    ASSERT_NE(drag, nullptr);
    // Text left over from an earlier drag. The press must overwrite it with an empty string when
    // there is no amount to show.
    drag->SetText(u"stale");
    CNotifyRecorder* owner = MakeOwner();
    auto* button = MakeButton<DDragButton>(owner, true, false, false, false);
    TDragPayload payload;
    payload.m_Kind = TDragPayload::c_Resource;
    // The first entry is the resource, used as the icon's subtype, and the second the cargo slot.
    // Slot 9 is outside 0 to 5, so no amount appears.
    payload.m_Extra = {7, 9, 0, 0};
    button->SetDragData(payload);
    (void)button->OnLButtonDown(MK_LBUTTON, 120, 115);
    EXPECT_TRUE(m_Controller->IsButtonDragPressed());
    // The drag starts from the point given to the press handler, not from the corner or the middle
    // of the button.
    EXPECT_EQ(m_Controller->GetButtonDragPoint(), std::make_pair(120, 115));
    const TGfxRect icon = m_Controller->GetResources().GetTypeIconRect(95, 7, 4);
    EXPECT_TRUE(Same(drag->GetTextureRect(), icon));
    EXPECT_EQ(drag->GetTexture(), icons);
    EXPECT_EQ(drag->GetText(), u"");
    EXPECT_TRUE(button->IsPressed()) << "the button's own press runs after";
    button->ClearDragData();
    EXPECT_FALSE(button->HasDragData());
}

// A trader's resource shows the amount in the cargo cell the payload names.
TEST_F(DDragButtonTest, ATradersResourceShowsTheAmountOfItsCargoCell)
{
    // The element class has to be registered before the trader is made, since creation goes
    // through the registered factory.
    m_Core.GetEngineElementTypeMngr()->RegisterElementClass(
        CTraderUnit::c_ElementType, CAttributeElement::c_ElementType, &ElementFactory<CTraderUnit>, sizeof(CTraderUnit),
        0, "TraderUnit", "", 0.f, nullptr, esPresent, false);
    CTraderUnit* trader = TEngineElementsFixture::Make<CTraderUnit>(0x6010);
    ASSERT_NE(trader, nullptr);
    // Cell 2 holds an amount of 17 of resource 7, which matches the resource and the slot in the
    // payload below.
    trader->SetCell(2, 17, 7);
    DWnd* drag = m_Controller->CreateWndFromDat(u"Drag Drop Window", nullptr, 0);
    ASSERT_NE(drag, nullptr);
    CNotifyRecorder* owner = MakeOwner();
    auto* button = MakeButton<DDragButton>(owner, true, false, false, false);
    TDragPayload payload;
    payload.m_Kind = TDragPayload::c_Resource;
    // The payload refers to the trader by its unique ID, and the button looks the amount up during
    // the press.
    payload.m_Element = trader->GetUniqueID();
    payload.m_Extra = {7, 2, 0, 0};
    button->SetDragData(payload);
    (void)button->OnLButtonDown(MK_LBUTTON, 120, 115);
    EXPECT_EQ(drag->GetText(), u"17");
    (void)button->OnLButtonUp(0, 120, 115);
    // Slot 6 is the first one past the six cells 0 to 5. The drag window still says "17" from the
    // press before, so the empty text shows that it was cleared.
    payload.m_Extra = {7, 6, 0, 0};
    button->SetDragData(payload);
    (void)button->OnLButtonDown(MK_LBUTTON, 120, 115);
    EXPECT_EQ(drag->GetText(), u"") << "past the sixth cell";
}

TEST_F(DButtonTest, TheFactoryReadsTheFourLooksAndTheSwitches)
{
    DWnd* made = m_Controller->CreateWndFromDat(u"Test Button", nullptr, 0);
    // The section decides which class is built, so the cast checks the type as well as the
    // creation.
    auto* button = dynamic_cast<DButton*>(made);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsStickMode());
    EXPECT_FALSE(button->IsTimedClick());
    EXPECT_TRUE(button->HasPressGraphics()) << "AutoPressGfx defaults to 1";
    const TGfxRect looks[4] = {{0, 0, 96, 24}, {0, 24, 96, 48}, {0, 48, 96, 72}, {0, 72, 96, 96}};
    for (int32_t look = 0; look < 4; ++look)
    {
        SCOPED_TRACE(look);
        EXPECT_TRUE(Same(button->GetLook(DButton::TLook(look)).m_Rect, looks[look]));
        EXPECT_EQ(button->GetLook(DButton::TLook(look)).m_Texture, m_WindowTexture);
    }
    EXPECT_TRUE(Same(button->GetNormalTextureRect(), looks[0]));
    EXPECT_EQ(button->GetBorderSize(), std::make_pair(5, 5));
    // Stick with auto-release: down, then up again, each a click.
    (void)button->OnLButtonDown(MK_LBUTTON, 20, 20);
    EXPECT_TRUE(button->IsDown());
    (void)button->OnLButtonDown(MK_LBUTTON, 20, 20);
    // There is no release between the two presses: in this mode the second press itself frees the
    // button.
    EXPECT_FALSE(button->IsDown());

    auto* drag = dynamic_cast<DDragButton*>(m_Controller->CreateWndFromDat(u"Test Drag Button", nullptr, 0));
    ASSERT_NE(drag, nullptr);
    // This section switches the press graphics off, which shows that the default of 1 seen on the
    // first button can be overridden.
    EXPECT_FALSE(drag->HasPressGraphics());
    EXPECT_TRUE(drag->IsDraggable());
    EXPECT_TRUE(Same(drag->GetLook(DButton::blDisabled).m_Rect, TGfxRect{0, 0, 32, 32}));
}
