/*
 * The base of the interface's windows: a tree in which each window keeps its rectangle in its
 * parent's coordinates. Mouse moves and buttons go down to the topmost suitable child under the
 * point, while notifications, commands, wheel turns and drops climb towards the root. Changes do
 * not draw; they set dirty marks through Invalidate and InvalidateGeometry. Create links a window
 * into the tree, Destroy unlinks it but leaves it its children, and the destructor frees whatever
 * is still below it. Controller, manager and device may be absent, so the code checks for them
 * before use.
 */
#include "faceplate/mmi/controls/DWnd.h"
#include <algorithm>
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/CExposedTextureRects.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"
#include "platform/text/SNPrintf.h"

namespace
{
// Compared with the top byte of a texel: 15 lets the mouse through, 16 is a hit.
constexpr uint32_t c_MinHitAlpha = 16;

// A fade ends on the graphics thread, which hides the window there.
bool IsShown(const DWnd& window)
{
    CCriticalSectionLock hold(window.GetLock());
    return window.IsVisible();
}

// Children are drawn first to last, so the last one under a point is the one seen there: the
// mouse, help and web-event walks ask from the last child back.
std::vector<DWnd*> TopmostFirst(std::vector<DWnd*> children)
{
    // The vector is a copy, so the window's own drawing order stays as it is.
    std::reverse(children.begin(), children.end());
    return children;
}
}  // namespace

C3DManager* DWnd::Manager()
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    return controller ? controller->GetManager() : nullptr;
}

CGfxDevice* DWnd::Device()
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    return controller ? controller->GetDevice() : nullptr;
}

DWnd::DWnd()
{
    m_Device = Device();
    DMMIHandler* controller = DMMIHandler::GetInstance();
    C3DRuntimeTexture* target = controller ? controller->GetRenderTexture() : nullptr;
    // The null rectangle stands for the whole render texture.
    if (target)
    {
        const auto [width, height] = target->GetSize();
        m_RenderRect.SetTexture(target->GetSlot(), int32_t(width), int32_t(height), nullptr);
    }
}

DWnd::~DWnd()
{
    if (m_Parent)
    {
        CCriticalSectionLock parent(m_Parent->m_Lock);
        auto& siblings = m_Parent->m_Children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    CCriticalSectionLock hold(m_Lock);
    // Destroy leaves the children owned, so a destroyed tree is freed here, once.
    std::vector<DWnd*> children;
    children.swap(m_Children);
    for (DWnd* child : children)
    {
        // Without a parent the child's destructor skips its own unlinking and does not reach back
        // into this window.
        child->m_Parent = nullptr;
        delete child;
    }
}

bool DWnd::SetFont(int32_t font)
{
    m_Font = font;
    return true;
}

// Answers false for a window that is already shown and not fading out. One caught in a fade-out is
// still visible, so it takes the second branch: the fade is cancelled and no fade-in starts. Only
// a hidden window with DS_EFFECTS fades in.
bool DWnd::Show()
{
    if (m_Visible && m_Effect != efFadeOut)
        return false;
    m_ShowTime = PlatformGetTickCount();
    // Enabling may walk up the tree, so it runs outside this window's lock: locks are only
    // ever taken from parent to child.
    if ((m_Flags & DS_EFFECTS) && !m_Visible)
        (void)StartEffect(efFadeIn);
    else
    {
        {
            CCriticalSectionLock hold(m_Lock);
            m_EffectStep = 0;
        }
        (void)SetVisible(true);
        CCriticalSectionLock hold(m_Lock);
        m_Effect = efNone;
    }
    Invalidate();
    return true;
}

bool DWnd::Hide()
{
    if (!m_Visible)
        return false;
    // Disabled before the fade starts, so the window is already out of use while it can still be
    // seen. DS_ENABLED stays in the flags, and SetVisible enables the window from it at the next
    // show.
    Enable(false, false);
    if (m_Flags & DS_EFFECTS)
        (void)StartEffect(efFadeOut);
    else
    {
        (void)SetVisible(false);
        CCriticalSectionLock hold(m_Lock);
        m_Effect = efNone;
    }
    return true;
}

bool DWnd::OnMessage(uintptr_t a, intptr_t b)
{
    return HandleMessage(a, b);
}

namespace
{
// Set while a window invalidates its children, so that they do not hand the redraw back up.
thread_local int t_ParentInvalidating = 0;
}  // namespace

// Marks the window and its visible children for redraw, or hands the job to the nearest ancestor
// with a background. That ancestor comes back down through its children with the counter above 0,
// so this window then marks itself instead of climbing again.
void DWnd::Invalidate()
{
    // A window without a background of its own would draw its text over what the texture
    // held (a shorter text, a caret blinked off): the panel that paints under it redraws.
    if (t_ParentInvalidating == 0 && m_Visible && (m_Flags & DS_REND2TEXTR) && !(m_Flags & DS_SHOWBACK))
    {
        for (DWnd* up = m_Parent; up; up = up->m_Parent)
        {
            if (up->m_Flags & DS_SHOWBACK)
            {
                if (up->m_Flags & DS_REND2TEXTR)
                {
                    up->Invalidate();
                    return;
                }
                // The search ends at the first background, even one that is not drawn into the
                // texture; this window then marks just itself and its children.
                break;
            }
        }
    }
    CCriticalSectionLock hold(m_Lock);
    m_Dirty = true;
    // A counter and not a flag, because the children do the same for theirs: it is back at 0 only
    // when the outermost call is done. It is kept per thread, so a call on another thread still
    // climbs.
    ++t_ParentInvalidating;
    for (DWnd* child : m_Children)
        if (child->m_Visible)
            child->Invalidate();
    --t_ParentInvalidating;
}

// Hidden children are marked too, unlike in Invalidate: their place on the screen moves with this
// window whether they are visible or not.
void DWnd::InvalidateGeometry()
{
    CCriticalSectionLock hold(m_Lock);
    for (DWnd* child : m_Children)
        child->InvalidateGeometry();
    m_GeometryDirty = true;
    m_Dirty = true;
}

void DWnd::Validate()
{
    CCriticalSectionLock hold(m_Lock);
    m_Dirty = false;
}

// Takes the window out of the tree without freeing it. It is reported to CExposedTextureRects
// first, while its parent and rectangle are still in place. After the call it has no name, serial
// or parent, but it still owns its children, so deleting it frees the whole subtree.
void DWnd::Destroy()
{
    if (IsShown(*this))
        CExposedTextureRects::AddWindow(*this);
    OnDestroy();
    // The loop needs a copy, because each child's Destroy removes that child from m_Children.
    std::vector<DWnd*> children = GetChildren();
    for (DWnd* child : children)
        child->Destroy();
    if (m_Parent)
    {
        CCriticalSectionLock parent(m_Parent->m_Lock);
        auto& siblings = m_Parent->m_Children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    CCriticalSectionLock hold(m_Lock);
    m_Name.clear();
    // The children stay owned: the destructor frees them (a destroyed child was unlinked
    // from this list above, so each is re-linked here to be freed with its parent).
    m_Children = std::move(children);
    for (DWnd* child : m_Children)
        child->m_Parent = this;
    m_Serial = 0;
    m_Parent = nullptr;
}

// Links the window first and fills in rectangle, flags, font and state afterwards; OnCreate comes
// last and finds all of them set. Without a parent the window goes under the game desktop, if
// there is a controller. The result tells whether the window has a serial other than 0.
bool DWnd::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // 1
    if (!parent && controller)
        parent = controller->GetGameDesktop();
    // 2: the quads live in the window and are drawn from memory.
    m_HasTextureQuad = (flags & DS_REND2TEXTR) != 0;
    m_HasScreenQuad = (flags & DS_RENDERTARGET) != 0;
    // 3
    if (flags & (DS_DIFFUSEADD | DS_DIFFUSEMULT))
        m_BackColors.fill(0x80000000);
    // 4
    m_Name = name ? std::u16string(name) : std::u16string(u"DefWndName");
    // 5
    if (controller)
        m_Serial = controller->RegisterWnd(this, parent);
    else if (parent)
    {
        CCriticalSectionLock hold(parent->m_Lock);
        parent->m_Children.push_back(this);
        m_Parent = parent;
    }
    // 6
    TGfxRect where = rect ? *rect : TGfxRect{};
    if (!rect)
        GLog(lmMMI, lsMinor, "Window %S has no rectangle\n", m_Name);
    // A rectangle that is too small grows to the right and downwards: left 50 and right 60 with a
    // least width of 40 gives right 90. With a least size of 0 a reversed rectangle becomes an
    // empty one.
    const auto [minWidth, minHeight] = GetMinSize();
    {
        CCriticalSectionLock hold(m_Lock);
        m_Flags = flags;
        if (where.m_Right - where.m_Left < minWidth)
            where.m_Right = where.m_Left + minWidth;
        if (where.m_Bottom - where.m_Top < minHeight)
            where.m_Bottom = where.m_Top + minHeight;
        m_Rect = where;
    }
    // 7
    m_Id = id;
    (void)SetFont(controller ? controller->GetCurrentFont() : -1);
    // 8
    m_Visible = (flags & DS_VISIBLE) != 0;
    // A window created hidden starts disabled even with DS_ENABLED; the flag takes effect when
    // SetVisible shows it.
    m_Enabled = m_Visible && (flags & DS_ENABLED) != 0;
    // 9
    OnCreate();
    return m_Serial != 0;
}

void DWnd::SetTexture(int32_t texture, const TGfxRect* rect)
{
    C3DManager* manager = Manager();
    // The size stays 0 without a manager or for a negative slot. SetRect then resets the whole
    // record, so m_Texture reads -1 and HitTest leaves out its alpha check.
    int32_t width = 0;
    int32_t height = 0;
    if (manager && texture >= 0)
    {
        const auto size = manager->GetTextureSize(texture);
        width = int32_t(size.first);
        height = int32_t(size.second);
    }
    {
        CCriticalSectionLock hold(m_Lock);
        m_TextureRect.SetTexture(texture, width, height, rect);
        m_renderTexture = &m_TextureRect;
    }
    InvalidateGeometry();
}

int32_t DWnd::GetTexture() const
{
    return m_TextureRect.m_Texture;
}

TGfxRect DWnd::GetTextureRect() const
{
    return m_TextureRect.m_Rect;
}

// Searches the subtree through enabled windows only, and a disabled one hides all that is below
// it. The match is tested before the enabled mark, so the window looked for may itself be
// disabled.
DWnd* DWnd::FindEnabled(DWnd* window, DWnd* lookedFor)
{
    if (!window)
        return nullptr;
    if (window == lookedFor)
        return window;
    if (!window->m_Enabled)
        return nullptr;
    for (DWnd* child : window->GetChildren())
        if (DWnd* found = FindEnabled(child, lookedFor))
            return found;
    return nullptr;
}

// With `persist` the choice also goes into DS_ENABLED and so outlives a hide and show; without it
// just the present state changes. OnEnable runs in either case, even when the state was the same
// before.
void DWnd::Enable(bool enable, bool persist)
{
    if (enable)
    {
        if (persist)
        {
            CCriticalSectionLock hold(m_Lock);
            m_Flags |= DS_ENABLED;
        }
        m_Enabled = true;
    }
    else
    {
        if (persist)
        {
            CCriticalSectionLock hold(m_Lock);
            m_Flags &= ~DS_ENABLED;
        }
        DMMIHandler* controller = DMMIHandler::GetInstance();
        DWnd* hover = controller ? controller->GetHoverWindow() : nullptr;
        if (m_Enabled && hover && FindEnabled(this, hover))
        {
            // Cleared before the mouse move is repeated: OnMouseMove passes over disabled
            // children, and with the mark still set it would find the same window again.
            m_Enabled = false;
            controller->SetHoverWindow(nullptr);
            // The hover is found again under the mouse.
            if (DWnd* desktop = controller->GetGameDesktop())
            {
                const auto [x, y] = controller->GetMousePosition();
                (void)desktop->OnMouseMove(0, x, y);
            }
        }
        else
            m_Enabled = false;
    }
    (void)OnEnable(m_Enabled);
}

TGfxRect DWnd::GetRect() const
{
    CCriticalSectionLock hold(m_Lock);
    return m_Rect;
}

bool DWnd::Move(int32_t x, int32_t y, bool absolute)
{
    const TGfxRect r = GetRect();
    return SetRect(x, y, r.m_Right + x - r.m_Left, r.m_Bottom + y - r.m_Top, absolute);
}

bool DWnd::CheckMinSize(int32_t left, int32_t top, int32_t right, int32_t bottom) const
{
    const auto [minWidth, minHeight] = GetMinSize();
    return right - left >= minWidth && bottom - top >= minHeight;
}

bool DWnd::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool absolute)
{
    TGfxRect next{left, top, right, bottom};
    const TGfxRect current = GetRect();
    if (absolute)
    {
        // An unchanged rectangle and one below the least size both answer false and leave the
        // window as it was.
        if ((next.m_Left == current.m_Left && next.m_Top == current.m_Top && next.m_Right == current.m_Right &&
             next.m_Bottom == current.m_Bottom) ||
            !CheckMinSize(left, top, right, bottom))
            return false;
    }
    else
    {
        // Each value is added to its own edge: 0, 0, 10, 5 on the rectangle 100, 100, 200, 150
        // gives 100, 100, 210, 155.
        next = {current.m_Left + left, current.m_Top + top, current.m_Right + right, current.m_Bottom + bottom};
        if (!CheckMinSize(next.m_Left, next.m_Top, next.m_Right, next.m_Bottom))
            return false;
    }
    // Reported before m_Rect changes, while the window still has its old place.
    if (IsShown(*this))
        CExposedTextureRects::AddWindow(*this);
    // One lock over both, so a frame sees the old or the new rectangle, never half of one.
    CCriticalSectionLock hold(m_Lock);
    InvalidateGeometry();
    m_Rect = next;
    return true;
}

std::u16string DWnd::GetText() const
{
    CCriticalSectionLock hold(m_Lock);
    return m_Text;
}

void DWnd::SetTextFormat(uint32_t format)
{
    CCriticalSectionLock hold(m_Lock);
    m_TextFormat = format;
}

// Slot 0 is the colour in use; 1 to 4 are normal, over, pressed and disabled, and OnMouseEnter,
// OnMouseLeave and OnEnable copy one of them to slot 0. A missing over or disabled colour becomes
// normal, a missing pressed colour becomes over: red, none, blue, none fills slots 1 to 4 with
// red, red, blue, red. The window is not marked for redraw here, so the caller has to do it.
void DWnd::SetTextColors(uint32_t normal, uint32_t over, uint32_t pressed, uint32_t disabled)
{
    CCriticalSectionLock hold(m_Lock);
    m_TextColors[1] = normal;
    m_TextColors[2] = over == c_NoColour ? normal : over;
    m_TextColors[3] = pressed == c_NoColour ? m_TextColors[2] : pressed;
    m_TextColors[4] = disabled == c_NoColour ? normal : disabled;
    m_TextColors[0] = normal;
}

void DWnd::SetTextShadow(bool on, uint32_t colour)
{
    CCriticalSectionLock hold(m_Lock);
    m_Shadow = on;
    if (colour != c_NoColour)
        m_ShadowColor = colour;
}

// A given rectangle or colour counts as a change even if it equals the old one; a text counts only
// when it differs. Setting the same text again and again therefore causes no redraw.
void DWnd::SetText(std::u16string_view text, const TGfxRect* rect, uint32_t colour)
{
    bool changed = false;
    {
        CCriticalSectionLock hold(m_Lock);
        if (rect)
        {
            m_TextRect = *rect;
            changed = true;
        }
        else
            m_TextRect = m_Rect;
        if (colour != c_NoColour)
        {
            SetTextColors(colour, c_NoColour, c_NoColour, c_NoColour);
            changed = true;
        }
        if (m_Text != text)
        {
            m_Text.assign(text);
            changed = true;
        }
    }
    // Done after the lock is released, since Invalidate may climb to an ancestor and take its
    // lock.
    if (changed)
        Invalidate();
}

void DWnd::SetTextNumber(int32_t n, const TGfxRect* rect, uint32_t colour)
{
    // The longest number, -2147483648, takes 11 characters and the terminator.
    char16_t buffer[20];
    (void)SNPrintfW(buffer, 20, u"%i", n);
    SetText(buffer, rect, colour);
}

bool DWnd::SetHelpText(std::u16string_view text)
{
    m_HelpText.assign(text);
    m_HasHelp = !m_HelpText.empty();
    return m_HasHelp;
}

// Answers whether the text fits the window's width; the height is reported but not checked. An
// empty text, or one that cannot be measured for want of a controller, manager or font, has the
// size 0 x 0. The measuring itself runs under the controller's text lock.
bool DWnd::MeasureText(std::u16string_view text, std::pair<int32_t, int32_t>* size)
{
    std::pair<int32_t, int32_t> measured{0, 0};
    bool fits = true;
    if (!text.empty())
    {
        DMMIHandler* controller = DMMIHandler::GetInstance();
        C3DManager* manager = Manager();
        if (controller && manager && m_Font >= 0)
        {
            CCriticalSectionLock hold(controller->GetTextLock());
            measured = manager->MeasureText(m_Font, text, m_TextFormat);
        }
        const TGfxRect r = GetRect();
        fits = r.m_Right - r.m_Left >= measured.first;
    }
    if (size)
        *size = measured;
    return fits;
}

// Splits a text into the part that goes on this line and the rest, after a blank where possible. A
// text that fits is taken whole. Otherwise `fit` gets at least one character, so repeated calls on
// the rest come to an end.
void DWnd::FitTextToWidth(std::u16string_view text, std::u16string& fit, std::u16string& rest)
{
    // 1
    if (MeasureText(text, nullptr))
    {
        fit.assign(text);
        rest.clear();
        return;
    }
    // 2
    std::pair<int32_t, int32_t> whole{0, 0};
    (void)MeasureText(text, &whole);
    const TGfxRect r = GetRect();
    const int32_t width = r.m_Right - r.m_Left;
    const int32_t length = int32_t(text.size());
    // A text narrower in pixels than in characters would make the per-character width 0.
    const int32_t perCharacter = std::max<int32_t>(1, whole.first / std::max<int32_t>(1, length));
    // A first guess from the average width: 40 characters over 400 pixels make 10 each, so a
    // window 120 wide starts at 120 / 10 + 4 = 16. The 4 allows for characters narrower than the
    // average, and the loop counts down until the piece fits.
    int32_t n = std::min(length, width / perCharacter + 4);
    while (n > 1 && !MeasureText(text.substr(0, size_t(n)), nullptr))
        --n;
    n = std::max<int32_t>(n, 1);
    // 3
    const size_t firstBlank = text.find(u' ');
    size_t cut = 0;
    // With no blank among the first n characters the word itself is cut, at n - 1 but not below 1.
    if (firstBlank == std::u16string_view::npos || int32_t(firstBlank) > n - 1)
        cut = size_t(std::max<int32_t>(n - 1, 1));
    else
    {
        // 4
        size_t lastFitting = std::u16string_view::npos;
        // Starting at 1 keeps a blank at the very front from being the place of the cut.
        size_t position = 1;
        while (true)
        {
            const size_t blank = text.find(u' ', position);
            if (blank == std::u16string_view::npos)
                break;
            if (!MeasureText(text.substr(0, blank), nullptr))
                break;
            // The last blank with a fitting text before it wins. In "one two three" with room for
            // "one two" the blanks are at 3 and 7, so the cut is 8: the blank stays at the end of
            // `fit`, and "three" is the rest.
            lastFitting = blank;
            position = blank + 1;
        }
        cut = lastFitting == std::u16string_view::npos ? size_t(std::max<int32_t>(n - 1, 1)) : lastFitting + 1;
    }
    // 5
    cut = std::min(cut, text.size());
    fit.assign(text.substr(0, cut));
    rest.assign(text.substr(cut));
}

// Passes an event on with its first sender unchanged: to the target if one is set, otherwise to
// the parent. With m_Notify off it ends here.
void DWnd::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    if (!m_Notify)
        return;
    if (m_NotifyTarget)
        m_NotifyTarget->OnNotify(sender, event, param);
    else if (m_Parent)
        m_Parent->OnNotify(sender, event, param);
}

bool DWnd::OnHelpClick(int32_t x, int32_t y)
{
    for (DWnd* child : TopmostFirst(GetChildren()))
    {
        if (child->HitTest(x, y))
        {
            if (child->OnHelpClick(x, y))
                return true;
            // The children further back are covered at this point and are not asked; this window's
            // own help comes next.
            break;
        }
    }
    if (!m_HasHelp)
        return false;
    ShowHelp(x, y);
    return true;
}

void DWnd::SetNotifyParent(bool on)
{
    m_Notify = on;
}

bool DWnd::GetNotifyParent() const
{
    return m_Notify;
}

void DWnd::SetHitWhenDisabled(bool on)
{
    m_HitWhenDisabled = on;
}

bool DWnd::AcceptsClicks() const
{
    return m_HitWhenDisabled || m_Enabled;
}

// Notifying is switched on even for a null target; events then go to the parent.
void DWnd::SetNotifyTarget(DWnd* target)
{
    m_Notify = true;
    m_NotifyTarget = target;
}

DWnd* DWnd::GetNotifyTarget() const
{
    return m_NotifyTarget;
}

void DWnd::SetBackColors(uint32_t normal, uint32_t over, uint32_t pressed, uint32_t disabled)
{
    CCriticalSectionLock hold(m_Lock);
    if (normal != c_NoColour)
        m_BackColors[1] = normal;
    m_BackColors[2] = over == c_NoColour ? normal : over;
    m_BackColors[3] = pressed == c_NoColour ? m_BackColors[2] : pressed;
    m_BackColors[4] = disabled == c_NoColour ? m_BackColors[1] : disabled;
    m_BackColors[0] = m_BackColors[1];
    m_GeometryDirty = true;
    Invalidate();
}

uint32_t DWnd::GetBackColor() const
{
    return m_BackColors[0];
}

void DWnd::SetTexturePos(int32_t x, int32_t y)
{
    if ((m_Flags & (DS_RENDERTARGET | DS_REND2TEXTR)) != (DS_RENDERTARGET | DS_REND2TEXTR))
        return;
    // The first call counts as a move whatever the coordinates, because until then the window had
    // no texture position of its own.
    if (IsShown(*this) && (!m_HasTexturePos || x != m_TextureX || y != m_TextureY))
        CExposedTextureRects::AddWindow(*this);
    CCriticalSectionLock hold(m_Lock);
    m_TextureX = x;
    m_TextureY = y;
    m_HasTexturePos = true;
}

void DWnd::OnSysDlgResult(int32_t, int32_t) {}

bool DWnd::HasEvent(int32_t x, int32_t y)
{
    for (DWnd* child : TopmostFirst(GetChildren()))
    {
        if (child->HitTest(x, y))
        {
            if (child->HasEvent(x, y))
                return true;
            break;
        }
    }
    return m_RaisesEvents;
}

// The topmost child under the point answers first, and an empty answer falls back to this window
// if it raises events. Without a set string one is built from the name: "Main Menu" gives
// "EventString=Main_Menu&EventID=1".
std::u16string DWnd::GetEventString(int32_t x, int32_t y)
{
    std::u16string answer;
    for (DWnd* child : TopmostFirst(GetChildren()))
    {
        if (child->HitTest(x, y))
        {
            answer = child->GetEventString(x, y);
            break;
        }
    }
    if (!answer.empty() || !m_RaisesEvents)
        return answer;
    if (!m_EventString.empty())
        return m_EventString;
    std::u16string name = m_Name;
    std::replace(name.begin(), name.end(), u' ', u'_');
    return u"EventString=" + name + StrPrintfW(u"&EventID=%i", 1);
}

void DWnd::ShowHelp(int32_t, int32_t)
{
    if (DMMIHandler* controller = DMMIHandler::GetInstance())
        controller->ShowHint(nullptr, m_HelpText.c_str(), nullptr);
}

bool DWnd::StopEffect()
{
    m_Effect = efNone;
    return true;
}

void DWnd::OnEffectStart() {}

bool DWnd::SetVisible(bool visible)
{
    if (!visible && IsShown(*this))
        CExposedTextureRects::AddWindow(*this);
    {
        CCriticalSectionLock hold(m_Lock);
        m_Visible = visible;
    }
    // The enabled state follows the visible one while DS_ENABLED stays untouched, so it still says
    // what to restore. A window without a parent keeps its enabled state when hidden.
    if (!visible && m_Parent)
        Enable(false, false);
    else if (visible && (m_Flags & DS_ENABLED))
        Enable(true, false);
    return false;
}

// Climbs to the root, which hands the command to the controller.
void DWnd::OnCommand(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e, intptr_t f)
{
    if (m_Parent)
        m_Parent->OnCommand(a, b, c, d, e, f);
    else if (DMMIHandler* controller = DMMIHandler::GetInstance())
        controller->OnWndCommand(a, b, c, d, e, f);
}

bool DWnd::OnEnable(bool enabled)
{
    // Picks the slot to copy into slot 0: 4 when disabled, 2 when the last mouse position known
    // here is inside the window, otherwise 1. If both colours already match, nothing is redrawn.
    size_t target = 1;
    if (!enabled)
        target = 4;
    else if (HitTest(m_LastMouseX, m_LastMouseY))
        target = 2;
    CCriticalSectionLock hold(m_Lock);
    if (m_BackColors[0] == m_BackColors[target] && m_TextColors[0] == m_TextColors[target])
        return false;
    m_BackColors[0] = m_BackColors[target];
    m_TextColors[0] = m_TextColors[target];
    m_GeometryDirty = true;
    Invalidate();
    return false;
}

bool DWnd::OnFocus(bool got)
{
    if (got)
        BringToFront();
    return true;
}

bool DWnd::HandleMessage(uintptr_t, intptr_t)
{
    return false;
}

void DWnd::OnDestroy() {}

void DWnd::OnCreate() {}

void DWnd::OnHoldTimer(uint32_t, int32_t, int32_t) {}

// Makes the innermost enabled window under the point the hover window. Each level offers the move
// to its topmost enabled child there; if there is none, or the child answers false, the window
// takes the hover itself. The position is kept for OnEnable.
bool DWnd::OnMouseMove(uint32_t keys, int32_t x, int32_t y)
{
    if (m_HasFocus && !HitTest(x, y))
        return false;
    m_InsideMouseMove = true;
    bool taken = false;
    for (DWnd* child : TopmostFirst(GetChildren()))
    {
        if (child->m_Enabled && child->HitTest(x, y))
        {
            taken = child->OnMouseMove(keys, x, y);
            break;
        }
    }
    m_LastMouseX = x;
    m_LastMouseY = y;
    if (!taken)
    {
        DMMIHandler* controller = DMMIHandler::GetInstance();
        // The controller is told only when the hover changes, so moves within one window do not
        // repeat the call.
        if (controller && controller->GetHoverWindow() != this)
            controller->SetHoverWnd(this);
        taken = true;
    }
    m_InsideMouseMove = false;
    return taken;
}

// Climbs until some window handles the wheel; the root answers false.
bool DWnd::OnMouseWheel(uint32_t keys, int32_t delta, int32_t x, int32_t y)
{
    return m_Parent ? m_Parent->OnMouseWheel(keys, delta, x, y) : false;
}

bool DWnd::OnMouseEnter()
{
    if (!m_Enabled)
        return true;
    CCriticalSectionLock hold(m_Lock);
    // Text and back colour are compared separately, so a window with the same colour for both
    // states is not redrawn.
    if (m_TextColors[2] != m_TextColors[0])
    {
        m_TextColors[0] = m_TextColors[2];
        Invalidate();
    }
    if (m_BackColors[2] != m_BackColors[0])
    {
        m_BackColors[0] = m_BackColors[2];
        // A back colour needs the geometry mark as well, while a text colour needs just the
        // redraw.
        m_GeometryDirty = true;
        Invalidate();
    }
    return true;
}

bool DWnd::OnMouseLeave()
{
    if (!m_Enabled)
        return true;
    CCriticalSectionLock hold(m_Lock);
    if (m_TextColors[1] != m_TextColors[0])
    {
        m_TextColors[0] = m_TextColors[1];
        Invalidate();
    }
    if (m_BackColors[1] != m_BackColors[0])
    {
        m_BackColors[0] = m_BackColors[1];
        m_GeometryDirty = true;
        Invalidate();
    }
    return true;
}

namespace
{
// The first child under the point that `accepts` takes gets the call.
template <class TAccepts, class TCall>
bool OfferFirstChild(const std::vector<DWnd*>& children, int32_t x, int32_t y, TAccepts accepts, TCall call)
{
    for (DWnd* child : TopmostFirst(children))
    {
        // A child that `accepts` refuses is passed over, so a window beneath it can still get the
        // call.
        if (accepts(*child) && child->HitTest(x, y))
        {
            (void)call(*child);
            // One child gets the call and its answer is dropped: the result is true even when no
            // child was hit.
            break;
        }
    }
    return true;
}
}  // namespace

// Button releases and the right press ask AcceptsClicks, the left press and the double clicks ask
// IsEnabled. A disabled window with m_HitWhenDisabled thus gets the left release without the
// press.
bool DWnd::OnLButtonUp(uint32_t keys, int32_t x, int32_t y)
{
    return OfferFirstChild(
        GetChildren(), x, y, [](const DWnd& w) { return w.AcceptsClicks(); },
        [&](DWnd& w) { return w.OnLButtonUp(keys, x, y); });
}

bool DWnd::OnLButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    return OfferFirstChild(
        GetChildren(), x, y, [](const DWnd& w) { return w.IsEnabled(); },
        [&](DWnd& w) { return w.OnLButtonDown(keys, x, y); });
}

bool DWnd::OnRButtonUp(uint32_t keys, int32_t x, int32_t y)
{
    return OfferFirstChild(
        GetChildren(), x, y, [](const DWnd& w) { return w.AcceptsClicks(); },
        [&](DWnd& w) { return w.OnRButtonUp(keys, x, y); });
}

bool DWnd::OnRButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    return OfferFirstChild(
        GetChildren(), x, y, [](const DWnd& w) { return w.AcceptsClicks(); },
        [&](DWnd& w) { return w.OnRButtonDown(keys, x, y); });
}

bool DWnd::OnLButtonDblClk(uint32_t keys, int32_t x, int32_t y)
{
    return OfferFirstChild(
        GetChildren(), x, y, [](const DWnd& w) { return w.IsEnabled(); },
        [&](DWnd& w) { return w.OnLButtonDblClk(keys, x, y); });
}

bool DWnd::OnRButtonDblClk(uint32_t keys, int32_t x, int32_t y)
{
    return OfferFirstChild(
        GetChildren(), x, y, [](const DWnd& w) { return w.IsEnabled(); },
        [&](DWnd& w) { return w.OnRButtonDblClk(keys, x, y); });
}

bool DWnd::OnChar(uint32_t, uint32_t)
{
    return true;
}

bool DWnd::OnKeyUp(uint32_t, uint32_t)
{
    return true;
}

bool DWnd::OnDrop(uint32_t keys, int32_t x, int32_t y, DWnd* dragged)
{
    return m_Parent ? m_Parent->OnDrop(keys, x, y, dragged) : false;
}

// Create enlarges a rectangle below this size, while SetRect refuses it.
std::pair<int32_t, int32_t> DWnd::GetMinSize() const
{
    return {0, 0};
}

void DWnd::OnRender(bool) {}

// Sets up a root window, which has no parent and starts hidden. With no flags set, a later Show
// brings it up without a fade.
bool DWnd::InitDesktop(std::u16string_view name, const TGfxRect& rect)
{
    CCriticalSectionLock hold(m_Lock);
    m_Visible = false;
    m_Name.assign(name);
    m_Parent = nullptr;
    DMMIHandler* controller = DMMIHandler::GetInstance();
    m_Serial = controller ? controller->RegisterWnd(this, nullptr) : 0;
    m_Rect = rect;
    m_Id = 0;
    m_Flags = 0;
    return true;
}

TGfxRect DWnd::ClientToParent(const TGfxRect& rect, bool useTexturePos) const
{
    if (!m_Parent)
        return rect;
    CCriticalSectionLock hold(m_Lock);
    const bool atTexture = useTexturePos && m_HasTexturePos;
    const int32_t dx = atTexture ? m_TextureX : m_Rect.m_Left;
    const int32_t dy = atTexture ? m_TextureY : m_Rect.m_Top;
    return {rect.m_Left + dx, rect.m_Top + dy, rect.m_Right + dx, rect.m_Bottom + dy};
}

TGfxRect DWnd::ClientToScreen(const TGfxRect& rect, bool useTexturePos) const
{
    const TGfxRect moved = ClientToParent(rect, useTexturePos);
    // The texture position counts for this window alone; its ancestors are taken at their
    // rectangles.
    return m_Parent ? m_Parent->ClientToScreen(moved, false) : moved;
}

TGfxRect DWnd::GetScreenRect(bool useTexturePos) const
{
    TGfxRect r;
    {
        CCriticalSectionLock hold(m_Lock);
        r = m_Rect;
        if (useTexturePos && m_HasTexturePos)
            r = {m_TextureX, m_TextureY, m_TextureX + m_Rect.m_Right - m_Rect.m_Left,
                 m_TextureY + m_Rect.m_Bottom - m_Rect.m_Top};
    }
    // Each ancestor adds its own offset and the root adds none: 10, 10 to 30, 20 in a parent at
    // 100, 50 directly below the root becomes 110, 60 to 130, 70.
    for (const DWnd* ancestor = m_Parent; ancestor; ancestor = ancestor->m_Parent)
        r = ancestor->ClientToParent(r, useTexturePos);
    return r;
}

std::pair<int32_t, int32_t> DWnd::ScreenToClient(int32_t x, int32_t y, bool useTexturePos) const
{
    for (const DWnd* w = this; w; w = w->m_Parent)
    {
        CCriticalSectionLock hold(w->m_Lock);
        const bool atTexture = useTexturePos && w->m_HasTexturePos;
        x -= atTexture ? w->m_TextureX : w->m_Rect.m_Left;
        y -= atTexture ? w->m_TextureY : w->m_Rect.m_Top;
    }
    return {x, y};
}

// All four edges belong to the window, so neighbours that share an edge are both hit there and the
// topmost wins. With DS_CLIPALPHA and a texture, a point over a nearly transparent texel misses.
bool DWnd::HitTest(int32_t x, int32_t y) const
{
    if (!m_Visible)
        return false;
    const TGfxRect r = GetScreenRect(false);
    if (x < r.m_Left || x > r.m_Right || y < r.m_Top || y > r.m_Bottom)
        return false;
    if ((m_Flags & DS_CLIPALPHA) && m_renderTexture && m_renderTexture->m_Texture >= 0)
    {
        const auto [cx, cy] = ScreenToClient(x, y, false);
        return (GetAlphaAt(cx, cy) >> 24) >= c_MinHitAlpha;
    }
    return true;
}

uint32_t DWnd::GetAlphaAt(int32_t x, int32_t y) const
{
    const TGfxRect r = GetRect();
    const int32_t width = r.m_Right - r.m_Left;
    const int32_t height = r.m_Bottom - r.m_Top;
    // HitTest lets the right and bottom edges through, where x equals the width or y the height;
    // such points read as opaque instead of fetching a texel beyond the rectangle. A window of
    // width or height 0 also ends here, before the divisions.
    if (x < 0 || y < 0 || x >= width || y >= height || !m_renderTexture)
        return 0xFFFFFFFF;
    // Scales the point from window to texture: x 50 in a window 200 wide, over a texture rectangle
    // from 10 to 110, reads column 10 + 100 * 50 / 200 = 35.
    const TGfxRect& t = m_renderTexture->m_Rect;
    // 64-bit products: a texture rectangle times a window size may pass 32 bits.
    const int32_t tx = t.m_Left + int32_t(int64_t(t.m_Right - t.m_Left) * x / width);
    const int32_t ty = t.m_Top + int32_t(int64_t(t.m_Bottom - t.m_Top) * y / height);
    return ReadTexel(m_renderTexture->m_Texture, tx, ty);
}

// Only a change calls OnMouseEnter or OnMouseLeave and returns its answer; a repeated state is
// simply returned.
bool DWnd::SetMouseOver(bool over)
{
    const bool old = m_MouseOver;
    m_MouseOver = over;
    if (!old && over)
        return OnMouseEnter();
    if (old && !over)
        return OnMouseLeave();
    return old;
}

bool DWnd::SetHasFocus(bool focus)
{
    // The new state is stored before OnFocus runs, so a handler that asks sees it already.
    const bool old = m_HasFocus;
    m_HasFocus = focus;
    if (old != focus)
        return OnFocus(focus);
    return old;
}

void DWnd::SetFocus()
{
    if (m_HasFocus)
        return;
    if (DMMIHandler* controller = DMMIHandler::GetInstance())
        controller->SetFocusWnd(this);
}

void DWnd::BringToFront()
{
    if (DMMIHandler* controller = DMMIHandler::GetInstance())
        controller->BringToFront(this);
    else if (m_Parent)
        m_Parent->MoveToEnd(this);
}

void DWnd::MoveToEnd(DWnd* child)
{
    CCriticalSectionLock hold(m_Lock);
    auto it = std::find(m_Children.begin(), m_Children.end(), child);
    if (it == m_Children.end())
        return;
    // Already drawn last, so no redraw is needed.
    if (it + 1 == m_Children.end())
        return;
    m_Children.erase(it);
    m_Children.push_back(child);
    // Windows that were drawn after it covered it in the shared texture: it draws again on
    // top of them (its children follow, as they overlap it).
    CCriticalSectionLock childHold(child->m_Lock);
    child->m_Dirty = true;
}

void DWnd::SetEventString(bool raisesEvents, const char16_t* text)
{
    // A null text keeps the old string, so events can be switched off and on without losing it.
    if (text)
        m_EventString = text;
    m_RaisesEvents = raisesEvents;
}

// Hands out a copy, so that a walk can call into children without holding the lock and is not
// upset when a handler reorders the list. The pointers do not keep a child alive.
std::vector<DWnd*> DWnd::GetChildren()
{
    CCriticalSectionLock hold(m_Lock);
    return m_Children;
}
