/*
 * Edits text at a caret and shows the part of it that fits. OnChar and the setters change the text
 * state under the window lock and set m_Changed; the next Update runs Layout, which derives the
 * visible part and the caret rectangle, and OnRender draws the caret there. The base window's text
 * is therefore output, rewritten by every layout, while m_EditText is the source. Notifications,
 * focus changes and redraw requests from key input wait until the lock is released.
 */
#include "faceplate/mmi/controls/DInputBox.h"
#include <algorithm>
#include <utility>
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "platform/clock/CClock.h"
#include "platform/window/CWindowQueue.h"
#include "platform/window/CWindowSystem.h"
#include "platform/window/WindowMessages.h"

namespace
{
constexpr uint32_t c_Tab = 9;
constexpr uint32_t c_LineFeed = 10;
constexpr uint32_t c_Enter = 13;
constexpr uint32_t c_Escape = 27;
// Equal to c_Escape, but OnChar handles Escape earlier, so the lowest code it inserts is 28.
constexpr uint32_t c_FirstCharacter = 27;
constexpr int32_t c_EventEnter = 5;
constexpr int32_t c_EventTab = 6;
constexpr int32_t c_EventChanged = 7;
// Appended when measuring: it makes trailing blanks count and keeps room for a caret at the end.
const std::u16string c_Probe = u"W";

// The editing keys share their codes with "#", "$", "%", "'" and ".": only the key state of
// the message being handled tells them apart.
bool IsKeyDown(uint8_t key)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    CWindowSystem* system = controller ? controller->GetWindowSystem() : nullptr;
    // A negative state means the key is down. Without a window system the key counts as up, and
    // code 36 is typed as "$" instead of acting as Home.
    return system && system->GetQueue().GetKeyState(key) < 0;
}

void ClearFocus(DWnd* box)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // The owner may have moved the focus while handling the notification; that choice must stand.
    if (controller && controller->GetFocusWindow() == box)
        controller->SetFocusWnd(nullptr);
}
}  // namespace

DInputBox::DInputBox()
{
    m_TextFormat = c_EditFormat;
}

DInputBox::~DInputBox() = default;

void DInputBox::SetText(std::u16string_view text)
{
    {
        CCriticalSectionLock hold(m_Lock);
        // Not cut to m_MaxLength. A longer text stays whole, but typing and pasting add nothing
        // until it is shortened.
        m_EditText.assign(text);
        m_Caret = int32_t(m_EditText.size());
        m_Changed = true;
    }
    Invalidate();
}

void DInputBox::SetInitialText(std::u16string_view text)
{
    {
        CCriticalSectionLock hold(m_Lock);
        // The edited text is untouched until Escape copies this over it.
        m_InitialText.assign(text);
        m_Changed = true;
    }
    Invalidate();
}

std::u16string DInputBox::GetText()
{
    CCriticalSectionLock hold(m_Lock);
    return m_EditText;
}

std::u16string DInputBox::GetInitialText()
{
    CCriticalSectionLock hold(m_Lock);
    return m_InitialText;
}

int32_t DInputBox::GetCaret()
{
    CCriticalSectionLock hold(m_Lock);
    return m_Caret;
}

TGfxRect DInputBox::GetCaretRect()
{
    CCriticalSectionLock hold(m_Lock);
    return m_CaretRect;
}

void DInputBox::SetPassword(bool on)
{
    {
        CCriticalSectionLock hold(m_Lock);
        m_Password = on;
        m_Changed = true;
    }
    Invalidate();
}

bool DInputBox::ReadClipboard(std::u16string& text)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    CWindowSystem* system = controller ? controller->GetWindowSystem() : nullptr;
    std::u16string clipboard;
    if (!system || !system->GetClipboardText(clipboard))
        return false;
    // "ab", a line break and "cd" yield just "ab", which keeps the field to one line.
    const auto end =
        std::find_if(clipboard.begin(), clipboard.end(), [](char16_t c) { return c < c_FirstCharacter; });
    text.append(clipboard.begin(), end);
    return true;
}

bool DInputBox::OnFocus(bool got)
{
    {
        CCriticalSectionLock hold(m_Lock);
        if (got)
        {
            // The format in use before the focus came is kept here and put back when the focus
            // goes.
            m_SavedFormat = m_TextFormat;
            m_TextFormat = c_EditFormat;
            m_CaretShown = false;
            m_EffectStep = 0;
            m_LastKeyTime = PlatformGetTickCount();
        }
        else
            m_TextFormat = m_SavedFormat;
        m_Changed = true;
    }
    Invalidate();
    return DWnd::OnFocus(got);
}

bool DInputBox::OnLButtonDown(uint32_t, int32_t x, int32_t y)
{
    if (HitTest(x, y))
    {
        SetFocus();
        return true;
    }
    // A press elsewhere ends the editing and goes on.
    if (DMMIHandler* controller = DMMIHandler::GetInstance())
        controller->SetFocusWnd(nullptr);
    return false;
}

bool DInputBox::OnRButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    return OnLButtonDown(keys, x, y);
}

bool DInputBox::OnChar(uint32_t code, uint32_t)
{
    if (!m_HasFocus || !m_Enabled)
        return true;
    std::u16string pasted;
    // Read before the lock is taken, so no clipboard call runs under it.
    if (code == c_PasteCode)
        (void)ReadClipboard(pasted);
    // Notifications and the focus go after the lock: they reach the parent, whose lock
    // comes before this one.
    int32_t event = -1;
    bool endEditing = false;
    {
        CCriticalSectionLock hold(m_Lock);
        const int32_t length = int32_t(m_EditText.size());
        if (code == c_Tab)
        {
            if (!m_NotifyEveryChange)
                event = c_EventTab;
        }
        else if (code == c_LineFeed || code == c_Enter)
        {
            // When every change is reported, Enter sends no event but still ends the editing.
            if (!m_NotifyEveryChange)
                event = c_EventEnter;
            endEditing = true;
        }
        else if (code == c_Escape)
        {
            // Escape reports nothing in either mode; the owner only sees the focus go.
            m_EditText = m_InitialText;
            m_Caret = int32_t(m_EditText.size());
            endEditing = true;
        }
        else
        {
            if (code == VK_HOME && IsKeyDown(VK_HOME))
                m_Caret = 0;
            else if (code == VK_END && IsKeyDown(VK_END))
                m_Caret = length;
            else if (code == VK_BACK && IsKeyDown(VK_BACK))
            {
                // The caret stays within 0 and the text length. In "abc" with the caret at 2,
                // index 1 goes, leaving "ac" and the caret at 1.
                if (m_Caret > 0)
                    m_EditText.erase(size_t(--m_Caret), 1);
            }
            else if (code == VK_DELETE && IsKeyDown(VK_DELETE))
            {
                if (m_Caret < length)
                    m_EditText.erase(size_t(m_Caret), 1);
            }
            else if (code == VK_LEFT && IsKeyDown(VK_LEFT))
                m_Caret = std::max(m_Caret - 1, 0);
            else if (code == VK_RIGHT && IsKeyDown(VK_RIGHT))
                m_Caret = std::min(m_Caret + 1, length);
            else if (code == c_PasteCode)
            {
                // With 58 of 60 characters used, two of the pasted ones are taken. The maximum of
                // 0 covers a text already over the limit, where a negative room would turn into a
                // huge count.
                const int32_t room = std::max(m_MaxLength - length, 0);
                m_EditText.append(pasted, 0, size_t(room));
            }
            else if (code >= c_FirstCharacter && code <= 0xFFFF && length < m_MaxLength)
            {
                m_EditText.insert(size_t(m_Caret), 1, char16_t(code));
                ++m_Caret;
            }
            // Reported for every code that gets here, even one that only moved the caret or found
            // the box full.
            if (m_NotifyEveryChange)
                event = c_EventChanged;
        }
        // In this mode Tab arrives as a change, and the code passed along tells it apart.
        if (code == c_Tab && m_NotifyEveryChange)
            event = c_EventChanged;
        m_Changed = true;
        m_EffectStep = 0;
        m_LastKeyTime = PlatformGetTickCount();
    }
    // The event goes out while the box still has the focus; ClearFocus follows.
    if (event >= 0)
        OnNotify(this, event, int32_t(code));
    if (endEditing)
        ClearFocus(this);
    Invalidate();
    return true;
}

// Measures the text with the probe behind it and takes the probe's width off: 40 for both less 12
// for the probe gives 28. caretWidth must therefore be the probe's width in the same font.
int32_t DInputBox::WidthBefore(const std::u16string& text, int32_t caretWidth)
{
    if (text.empty())
        return 0;
    std::pair<int32_t, int32_t> size{0, 0};
    (void)MeasureText(text + c_Probe, &size);
    return size.first - caretWidth;
}

void DInputBox::Layout()
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    C3DManager* manager = Manager();
    // 1
    int32_t caretWidth = 0;
    if (controller && manager && m_Font >= 0 && m_Font < manager->GetFontCount())
    {
        CCriticalSectionLock text(controller->GetTextLock());
        caretWidth = manager->MeasureText(m_Font, c_Probe, m_TextFormat).first;
    }
    // 2
    std::u16string shown;
    size_t caret = 0;
    {
        CCriticalSectionLock hold(m_Lock);
        // Works on a copy, so the lock is not held while measuring. One asterisk per character
        // keeps caret positions valid for a password.
        shown = m_Password ? std::u16string(m_EditText.size(), u'*') : m_EditText;
        caret = size_t(std::clamp<int32_t>(m_Caret, 0, int32_t(m_EditText.size())));
    }
    // 3
    const bool focused = m_HasFocus;
    const std::u16string probe = focused ? c_Probe : std::u16string();
    const auto fits = [this](const std::u16string& text) { return MeasureText(text, nullptr); };
    size_t start = 0;
    // A focused box must also fit the probe, which leaves space for the caret. If all fits, the
    // text is shown from its first character.
    if (!fits(shown + probe))
    {
        if (caret < shown.size())
        {
            // Say six of ten characters fit. With the caret at 7 the tail fits, and start moves
            // back to 4, filling the box. With the caret at 2 the tail is too long, so start
            // becomes 1 and the character before the caret stays visible.
            start = caret;
            if (!fits(shown.substr(start) + probe))
                start = caret > 0 ? caret - 1 : 0;
            else
                while (start > 0 && fits(shown.substr(start - 1) + probe))
                    --start;
        }
        else
        {
            // Start 0 has just failed. Characters are dropped from the front until the end of the
            // text fits.
            start = 1;
            while (start < shown.size() && !fits(shown.substr(start) + c_Probe))
                ++start;
            // An empty text that did not fit would leave start at 1, and substr throws past the
            // end.
            start = std::min(start, shown.size());
        }
    }
    const std::u16string part = shown.substr(start);
    // 4
    const size_t at = caret - std::min(caret, start);
    int32_t left = 0;
    int32_t right = 0;
    // Inside the text the caret spans the character it stands on; at the end it is as wide as the
    // probe.
    if (at < part.size())
    {
        left = WidthBefore(part.substr(0, at), caretWidth);
        right = WidthBefore(part.substr(0, at + 1), caretWidth);
    }
    else
    {
        left = WidthBefore(part, caretWidth);
        right = left + caretWidth;
    }
    const TGfxRect own = GetRect();
    const TGfxRect caretRect = ClientToScreen(TGfxRect{left, 0, right, own.m_Bottom - own.m_Top}, false);
    // 5
    DWnd::SetText(part);
    CCriticalSectionLock hold(m_Lock);
    m_CaretRect = caretRect;
    m_Changed = false;
}

bool DInputBox::Update()
{
    // Several edits between two updates cost a single layout.
    if (m_Changed)
        Layout();
    // On for 500 ms of each 1000; a redraw is requested only when the state flips.
    const bool shown = uint32_t(m_LastKeyTime - m_LastUpdate) % c_BlinkPeriodMs < c_CaretOnMs;
    if (shown != m_CaretShown)
    {
        m_CaretShown = shown;
        Invalidate();
    }
    return DWnd::Update();
}

void DInputBox::OnRender(bool)
{
    if (!m_HasFocus || !m_Enabled || !m_CaretShown)
        return;
    C3DManager* manager = Manager();
    if (!manager || m_Font < 0 || m_Font >= manager->GetFontCount())
        return;
    (void)manager->DrawText(m_Font, u"____", m_CaretRect, c_CaretFormat, m_TextColors[1]);
    manager->ResetFontState();
}
