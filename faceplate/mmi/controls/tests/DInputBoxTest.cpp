/*
 * Types into, clicks on and pastes into a text box through synthetic input and compares its text,
 * caret, focus and the events its owner receives. The helpers feed the input and then pump it, so
 * the effect is there when they return; the clock moves only when a test or a click advances it.
 * The box has two texts: its own GetText gives what was typed, while the same call through a DWnd
 * pointer gives what is shown, which a rendered frame brings up to date. Keys reach the box only
 * while it has the focus, so tests click it first.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/tests/TWndFixture.h"
#include "platform/window/WindowMessages.h"

namespace
{
// The owner of the box: keeps what the box reports.
class CBoxOwner final : public DWnd
{
public:
    // Keeps the events as pairs in order of arrival, so a test can compare the whole sequence and
    // also see that nothing was sent.
    void OnNotify(DWnd*, int32_t event, int32_t param) override { m_Seen.push_back({event, param}); }
    std::vector<std::pair<int32_t, int32_t>> m_Seen;
};

// A window that puts its text on the clipboard when pressed: the clipboard is the
// interface thread's.
class CClipboardSetter final : public DWnd
{
public:
    // Doing this in a press handler makes the pumped click run it on the interface thread. The
    // text must be in m_Clip before the click, and m_Stored then holds the result of the latest
    // press.
    bool OnLButtonDown(uint32_t, int32_t, int32_t) override
    {
        m_Stored = DMMIHandler::GetInstance()->GetWindowSystem()->SetClipboardText(m_Clip);
        return true;
    }
    std::u16string m_Clip;
    bool m_Stored = false;
};

// A box at (100, 100, 400, 130) under an owner, typed into through the synthetic input as
// a player would.
class DInputBoxTest : public TWndFixture
{
protected:
    void SetUp() override
    {
        TWndFixture::SetUp();
        // The owner covers the whole 640 by 480 area, so a click beside the box lands on another
        // window rather than on nothing.
        m_Owner = Make<CBoxOwner>(TGfxRect{0, 0, 640, 480});
        m_Box = Make<DInputBox>(TGfxRect{100, 100, 400, 130}, DS_VISIBLE | DS_ENABLED | DS_SHOWTEXT, m_Owner);
        // The owner sees no events without this, and the tests of m_Seen depend on it.
        m_Box->SetNotifyParent(true);
    }
    // Time passes first, so two presses at one place are no double click.
    void Click(uint8_t button, int32_t x, int32_t y)
    {
        m_Clock.Advance(1000);
        Input().Click(button, x, y);
        Pump();
    }
    // Focuses the box by a real click inside it. A failed ASSERT here leaves just this helper, and
    // the calling test goes on.
    void Focus()
    {
        Click(VK_LBUTTON, 150, 115);
        Pump();
        ASSERT_EQ(m_Controller->GetFocusWindow(), m_Box);
    }
    void Type(const char* text)
    {
        Input().TypeText(text);
        Pump();
    }
    void Press(uint8_t key, uint32_t modifiers = 0)
    {
        Input().PressKey(key, modifiers);
        Pump();
    }
    // Brings the shown text, the caret rectangle and the blinking up to date; tests of these call
    // it after their input.
    void Frame() { (void)m_Controller->RenderFrame(1); }

    CBoxOwner* m_Owner = nullptr;
    DInputBox* m_Box = nullptr;
};
}  // namespace

TEST_F(DInputBoxTest, EditingKeysAndTheCharactersSharingTheirCodesAreToldApartByTheKeyState)
{
    Focus();
    // "#", "$", "%", "'" and "." are the codes of End, Home, Left, Right and Delete.
    Type("ab.c");
    EXPECT_EQ(m_Box->GetText(), u"ab.c");
    struct TStep
    {
        const char* m_Name;
        uint8_t m_Key;  // 0: type m_Text instead
        const char* m_Text;
        const char16_t* m_Expected;
        int32_t m_Caret;
    };
    // The rows build on each other: each starts from the text and caret the one before left. After
    // two steps left the caret is at 2 in "ab.c", "%" makes it "ab%.c" with the caret at 3, and
    // Delete then removes the ".". Inserting or moving a row changes the expectations below it.
    const TStep steps[] = {
        {"left twice", VK_LEFT, nullptr, u"ab.c", 3},
        {"", VK_LEFT, nullptr, u"ab.c", 2},
        {"percent at the caret", 0, "%", u"ab%.c", 3},
        {"delete at the caret", VK_DELETE, nullptr, u"ab%c", 3},
        {"home", VK_HOME, nullptr, u"ab%c", 0},
        {"hash at the start", 0, "#", u"#ab%c", 1},
        {"left", VK_LEFT, nullptr, u"#ab%c", 0},
        {"left at 0 stays", VK_LEFT, nullptr, u"#ab%c", 0},
        {"end", VK_END, nullptr, u"#ab%c", 5},
        {"dollar and apostrophe appended", 0, "$'", u"#ab%c$'", 7},
        {"right at the end stays", VK_RIGHT, nullptr, u"#ab%c$'", 7},
        {"backspace", VK_BACK, nullptr, u"#ab%c$", 6},
        {"delete at the end removes nothing", VK_DELETE, nullptr, u"#ab%c$", 6},
    };
    for (const TStep& s : steps)
    {
        SCOPED_TRACE(s.m_Name);
        // A key code of 0 marks a row that types characters; otherwise the key is pressed and the
        // text pointer is null and not used.
        if (s.m_Key)
            Press(s.m_Key);
        else
            Type(s.m_Text);
        EXPECT_EQ(m_Box->GetText(), s.m_Expected);
        EXPECT_EQ(m_Box->GetCaret(), s.m_Caret);
    }
    // A "." typed while Delete is held edits as Delete does.
    Press(VK_HOME);
    // The key goes down and stays down, and this alone removes the "#" at the start. The "." that
    // follows then removes the "a" instead of being inserted.
    Input().KeyDown(VK_DELETE);
    Pump();
    EXPECT_EQ(m_Box->GetText(), u"ab%c$") << "the key itself";
    Type(".");
    Input().KeyUp(VK_DELETE);
    Pump();
    EXPECT_EQ(m_Box->GetText(), u"b%c$") << "the '.' while Delete is down";
    Press(VK_END);
    // From the end at 4 the key itself moves the caret to 3, and the "%" typed while it is held
    // moves it on to 2 without changing the text.
    Input().KeyDown(VK_LEFT);
    Pump();
    Type("%");
    Input().KeyUp(VK_LEFT);
    Pump();
    EXPECT_EQ(m_Box->GetText(), u"b%c$") << "the '%' while Left is down moves the caret";
    EXPECT_EQ(m_Box->GetCaret(), 2);
    EXPECT_TRUE(m_Owner->m_Seen.empty()) << "no event without notify every change";
}

TEST_F(DInputBoxTest, EnterTabAndEveryChangeReachTheOwner)
{
    Focus();
    Type("x");
    Press(VK_TAB);
    // The typed "x" has reported nothing, so the Tab is the first event.
    ASSERT_EQ(m_Owner->m_Seen.size(), 1u);
    // Event 6 carries the Tab character 9 and event 5 below the Return character 13.
    EXPECT_EQ(m_Owner->m_Seen[0], std::make_pair(6, 9));
    EXPECT_EQ(m_Controller->GetFocusWindow(), m_Box) << "Tab keeps the focus";
    Press(VK_RETURN);
    ASSERT_EQ(m_Owner->m_Seen.size(), 2u);
    EXPECT_EQ(m_Owner->m_Seen[1], std::make_pair(5, 13));
    EXPECT_EQ(m_Controller->GetFocusWindow(), nullptr) << "Enter ends the editing";
    EXPECT_EQ(m_Box->GetText(), u"x");

    // Every change: each handled character and Tab give event 7, Enter none; at the maximum
    // length a character is dropped but still reported.
    m_Owner->m_Seen.clear();
    m_Box->SetNotifyEveryChange(true);
    // The box still holds "x", so "y" and "z" fit and "w" is the character that is dropped.
    m_Box->SetMaxLength(3);
    // Enter has ended the editing above, so the box needs the focus again before it can be typed
    // into.
    Focus();
    Type("yzw");
    Press(VK_TAB);
    Press(VK_RETURN);
    EXPECT_EQ(m_Box->GetText(), u"xyz");
    // With every change reported, Tab arrives as event 7 in place of event 6, and the Enter after
    // it adds nothing.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{7, 'y'}, {7, 'z'}, {7, 'w'}, {7, 9}};
    EXPECT_EQ(m_Owner->m_Seen, expected);
    EXPECT_EQ(m_Controller->GetFocusWindow(), nullptr);
}

TEST_F(DInputBoxTest, EscapeRestoresTheInitialTextAndAPressElsewhereEndsTheEditing)
{
    // The initial text and the current text are set separately; Escape goes back to the first,
    // whatever was typed since.
    m_Box->SetInitialText(u"start");
    m_Box->SetText(u"start");
    EXPECT_EQ(m_Box->GetCaret(), 5);
    Focus();
    Press(VK_BACK);
    Press(VK_BACK);
    Type("op");
    EXPECT_EQ(m_Box->GetText(), u"staop");
    // Moves the caret away from the end, so the caret of 5 after Escape shows that it was set anew
    // and not merely left alone.
    Press(VK_LEFT);
    Press(VK_ESCAPE);
    EXPECT_EQ(m_Box->GetText(), u"start");
    EXPECT_EQ(m_Box->GetInitialText(), u"start");
    EXPECT_EQ(m_Box->GetCaret(), 5);
    EXPECT_EQ(m_Controller->GetFocusWindow(), nullptr);

    // Not focused: typing does nothing to it.
    Type("q");
    EXPECT_EQ(m_Box->GetText(), u"start");
    Focus();
    // The point lies outside the box, which ends at (400, 130), and hits the owner behind it.
    Click(VK_LBUTTON, 500, 300);
    EXPECT_EQ(m_Controller->GetFocusWindow(), nullptr);
    EXPECT_FALSE(m_Box->HasFocus());
}

TEST_F(DInputBoxTest, PasteStopsAtTheFirstControlCharacterAndKeepsToTheMaximumLength)
{
    // Stands in the corner away from the box, so pressing it does not touch the text being tested.
    auto* setter = Make<CClipboardSetter>(TGfxRect{0, 0, 50, 50}, DS_VISIBLE | DS_ENABLED, m_Owner);
    struct TCase
    {
        const char* m_Name;
        const char16_t* m_Clip;
        int32_t m_MaxLength;
        const char16_t* m_Expected;
    };
    // The room left is the maximum less the text already there: with "ab" and a maximum of 5,
    // three of the seven digits are taken. A control character ends the paste for good, so what
    // follows the line break or the tab is lost too.
    const TCase cases[] = {
        {"stops at the line break", u"hello\r\nworld", 60, u"abhello"},
        {"stops at a tab", u"one\ttwo", 60, u"abone"},
        {"cut to the room left", u"1234567", 5, u"ab123"},
        {"no room", u"zz", 2, u"ab"},
        {"wide text", u"\u00e9t\u00e9 \u4e2d", 60, u"ab\u00e9t\u00e9 \u4e2d"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        setter->m_Clip = c.m_Clip;
        Click(VK_LBUTTON, 10, 10);
        ASSERT_TRUE(setter->m_Stored);
        // The hover leaves the setter as the routing would once the mouse moves away.
        m_Controller->SetHoverWindow(nullptr);
        m_Box->SetText(u"ab");
        m_Box->SetMaxLength(c.m_MaxLength);
        Focus();
        // With the caret at the start, inserting at the caret and appending at the end give
        // different texts, so the expected "ab" in front proves the latter.
        Press(VK_HOME);
        Press('V', kmCtrl);
        EXPECT_EQ(m_Box->GetText(), c.m_Expected);
        EXPECT_EQ(m_Box->GetCaret(), 0) << "the text is appended at the end";
        // Ends the editing so that the next row starts without focus; the text it restores is
        // replaced at the start of that row.
        Press(VK_ESCAPE);
    }
}

TEST_F(DInputBoxTest, APasswordShowsOneAsteriskPerCharacterAndIsNeverLogged)
{
    m_Box->SetPassword(true);
    Focus();
    Type("s3cr3t!");
    Frame();
    // GetText is not overridden through the base pointer, so this reads the window's shown text,
    // while the call on the box gives the real one.
    DWnd* asWindow = m_Box;
    EXPECT_EQ(asWindow->GetText(), u"*******") << "the shown text";
    EXPECT_EQ(m_Box->GetText(), u"s3cr3t!");
    // The caret follows the asterisks: after the last one, one "W" wide.
    std::pair<int32_t, int32_t> stars{0, 0};
    std::pair<int32_t, int32_t> probe{0, 0};
    (void)m_Box->MeasureText(u"*******W", &stars);
    (void)m_Box->MeasureText(u"W", &probe);
    const TGfxRect caret = m_Box->GetCaretRect();
    // Measuring the asterisks together with a "W" and taking the "W" off again gives the place
    // behind the last asterisk, here counted from the box's left edge at 100.
    EXPECT_EQ(caret.m_Left, 100 + stars.first - probe.first);
    EXPECT_EQ(caret.m_Right, caret.m_Left + probe.first);
    EXPECT_EQ(caret.m_Top, 100);
    EXPECT_EQ(caret.m_Bottom, 130);
    EXPECT_EQ(LogCount("s3cr3t"), 0u);
}

TEST_F(DInputBoxTest, TheShownPartFollowsTheCaretInANarrowBox)
{
    // Only 60 pixels wide, so 26 letters cannot fit and the box has to choose which part to show.
    auto* narrow = Make<DInputBox>(TGfxRect{100, 200, 160, 230}, DS_VISIBLE | DS_ENABLED | DS_SHOWTEXT, m_Owner);
    Click(VK_LBUTTON, 120, 215);
    ASSERT_EQ(m_Controller->GetFocusWindow(), narrow);
    const std::string typed = "abcdefghijklmnopqrstuvwxyz";
    Type(typed.c_str());
    Frame();
    const std::u16string atEnd = static_cast<DWnd*>(narrow)->GetText();
    ASSERT_FALSE(atEnd.empty());
    ASSERT_LT(atEnd.size(), typed.size()) << "the box is too narrow for the whole text";
    // The shown text must be an unbroken tail of the typed one. If five letters fit, substr starts
    // at 26 - 5 = 21 and gives "vwxyz".
    EXPECT_EQ(atEnd, std::u16string(u"abcdefghijklmnopqrstuvwxyz").substr(typed.size() - atEnd.size()))
        << "the end of the text, with room for the caret";
    EXPECT_TRUE(narrow->MeasureText(atEnd + u"W", nullptr));
    // Adds the letter just before the shown part, in the example index 20, the "u". That this no
    // longer fits shows that the box displays as much as it can.
    EXPECT_FALSE(narrow->MeasureText(u"" + std::u16string(1, typed[typed.size() - atEnd.size() - 1]) + atEnd + u"W",
                                     nullptr));
    const TGfxRect caret = narrow->GetCaretRect();
    EXPECT_GT(caret.m_Left, 100);
    // One pixel past the right edge at 160 is accepted for the caret.
    EXPECT_LE(caret.m_Right, 160 + 1);

    Press(VK_HOME);
    Frame();
    const std::u16string atStart = static_cast<DWnd*>(narrow)->GetText();
    EXPECT_EQ(atStart.substr(0, 3), u"abc") << "the caret at 0 shows the start";
    EXPECT_EQ(narrow->GetCaretRect().m_Left, 100);
}

TEST_F(DInputBoxTest, TheFocusSetsTheEditFormatAndLosingItRestoresTheOld)
{
    // Set while the box has no focus, so this is the format that has to come back when the focus
    // is lost.
    m_Box->SetTextFormat(5);
    Focus();
    EXPECT_EQ(m_Box->GetTextFormat(), DInputBox::c_EditFormat);
    // A right press elsewhere takes the focus away too, not just a left one.
    Click(VK_RBUTTON, 600, 400);
    EXPECT_FALSE(m_Box->HasFocus());
    EXPECT_EQ(m_Box->GetTextFormat(), 5u) << "centred when not edited";
    Click(VK_RBUTTON, 150, 115);
    EXPECT_TRUE(m_Box->HasFocus()) << "a right press focuses too";
}

TEST_F(DInputBoxTest, TheCaretShowsAfterAKeyAndBlinks)
{
    Focus();
    Type("a");
    Frame();
    Frame();
    EXPECT_TRUE(m_Box->IsCaretShown());
    // Over two seconds of frames the caret goes and comes back.
    int changes = 0;
    bool last = m_Box->IsCaretShown();
    // 40 steps of 50 ms make two seconds. Three to five changes in that time mean one about every
    // 400 to 670 ms, which leaves room for where in its blink the caret starts.
    for (int i = 0; i < 40; ++i)
    {
        m_Clock.Advance(50);
        Frame();
        changes += m_Box->IsCaretShown() != last ? 1 : 0;
        last = m_Box->IsCaretShown();
    }
    EXPECT_GE(changes, 3);
    EXPECT_LE(changes, 5);
}

// Another thread's notice sets the text while the player types and frames are drawn.
TEST_F(DInputBoxTest, SetTextFromAnotherThreadWhileEditingTwoThreads)
{
    Focus();
    std::atomic<bool> stop{false};
    // Sets the text as fast as it can until told to stop, so calls fall between and into the edits
    // and frames below. Nothing between here and the join may leave the test early, because
    // destroying a thread that is still joinable ends the process.
    std::thread notices([&] {
        while (!stop.load())
            m_Box->SetText(u"notice");
    });
    for (int i = 0; i < 30; ++i)
    {
        Type("ab");
        Press(VK_LEFT);
        Press(VK_BACK);
        Frame();
    }
    stop.store(true);
    // The text and the caret are compared with each other below, which makes sense only once no
    // other thread can change them in between.
    notices.join();
    const std::u16string text = m_Box->GetText();
    EXPECT_GE(m_Box->GetCaret(), 0);
    EXPECT_LE(m_Box->GetCaret(), int32_t(text.size()));
    // How the two threads interleave is not fixed, so no exact text can be expected; it may just
    // hold letters from "notice" and the typed "ab".
    EXPECT_EQ(text.find_first_not_of(u"noticeab"), std::u16string::npos);
    Frame();
    // The frame after the join refreshes the shown part, which must not be longer than the final
    // text, as it could be if it still came from an earlier one.
    EXPECT_LE(static_cast<DWnd*>(m_Box)->GetText().size(), text.size());
}
