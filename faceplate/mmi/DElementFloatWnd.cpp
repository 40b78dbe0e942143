/*
 * Runs a floating text bubble in two passes per frame: Place resolves the element, projects it
 * onto the screen and leaves a rectangle and two flags, and Draw works from those results.
 * SetElement binds the bubble and Show starts its clock, so the duration counts from the last
 * Show, not from the binding. Hide drops the binding, so a hidden bubble needs its element set
 * again before it can follow. The window lock guards what the two passes share.
 */
#include "faceplate/mmi/DElementFloatWnd.h"
#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/messages/MsgReaders.h"
#include "faceplate/graphics/animation/C3DAnimations.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "platform/clock/CClock.h"

DElementFloatWnd::DElementFloatWnd() = default;

DElementFloatWnd::~DElementFloatWnd() = default;

bool DElementFloatWnd::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    // Kept apart from the window's own rectangle because Draw moves the window, while RectAt needs
    // the size given at creation.
    if (rect)
        m_CreatedRect = *rect;
    return DWnd::Create(name, flags, rect, parent, id);
}

bool DElementFloatWnd::Show()
{
    m_LastShow = PlatformGetTickCount();
    return DWnd::Show();
}

bool DElementFloatWnd::Hide()
{
    {
        // Draw calls Hide with this lock already held, so the lock must be one the same thread can
        // take twice.
        CCriticalSectionLock hold(m_Lock);
        m_Element = NullElementID;
    }
    return DWnd::Hide();
}

void DElementFloatWnd::SetElement(const TUniqueID& element, bool follow, uint32_t colour, int32_t durationMs)
{
    {
        CCriticalSectionLock hold(m_Lock);
        m_Element = element;
        m_Follow = follow;
        m_Duration = durationMs;
        m_StackIndex = 0;
        // Until the next Place the bubble has no position for its new element, so Draw must not
        // use the old rectangle.
        m_Placed = false;
    }
    SetTextFormat(follow ? 21 : 20);
    const std::array<uint32_t, 5> colours = GetTextColors();
    SetTextColors(colour, colours[2], colours[3], colours[4]);
}

bool DElementFloatWnd::IsFollowingShown() const
{
    CCriticalSectionLock hold(m_Lock);
    return m_Visible && m_Follow && m_Element != NullElementID;
}

TUniqueID DElementFloatWnd::GetElement() const
{
    CCriticalSectionLock hold(m_Lock);
    return m_Element;
}

TGfxRect DElementFloatWnd::RectAt(int32_t x, int32_t y) const
{
    // With a created size of 100 by 40, point (200, 100) and stack index 1, a text of five or more
    // characters gives {150, 40, 250, 80}. A shorter text halves the height to 20 and gives {150,
    // 70, 250, 90}.
    const int32_t w = m_CreatedRect.m_Right - m_CreatedRect.m_Left;
    int32_t h = m_CreatedRect.m_Bottom - m_CreatedRect.m_Top;
    if (GetText().size() < 5)
        h /= 2;
    const int32_t left = x - w / 2;
    const int32_t top = y - h / 2 - m_StackIndex * h;
    return {left, top, left + w, top + h};
}

void DElementFloatWnd::Place(C3DGraphics& view, int32_t screenWidth, int32_t screenHeight)
{
    if (!IsFollowingShown())
        return;
    const TUniqueID id = GetElement();
    bool placed = false;
    bool gone = false;
    TGfxRect where{};
    if (id != NullElementID)
    {
        CMapLocatedElement* element = dynamic_cast<CMapLocatedElement*>(FindElementByID(id));
        // The element (or what holds it) must be on the map and drawn.
        CDrawableElement* drawable = dynamic_cast<CDrawableElement*>(element);
        C3DAnimations* graphic =
            drawable ? dynamic_cast<C3DAnimations*>(drawable->GetAnimations()) : nullptr;
        gone = element == nullptr;
        int32_t x = 0, y = 0;
        if (element && element->IsInRevPos() && graphic && graphic->GetStateFlags() != 0 &&
            view.GetElementScreenPosition(*element, 1.f, x, y, false))
        {
            where = RectAt(x, y);
            // A bubble partly on the screen, or just touching its edge, still counts as placed.
            placed = !(where.m_Right < 0 || where.m_Left > screenWidth || where.m_Bottom < 0 ||
                       where.m_Top > screenHeight);
        }
    }
    CCriticalSectionLock hold(m_Lock);
    m_Placed = placed;
    // The lookup ran without the window lock, so the binding may have changed meanwhile; a missing
    // element counts only if it is still the bound one.
    m_ElementGone = gone && m_Element == id;
    m_PlacedRect = where;
}

bool DElementFloatWnd::Draw(int32_t x, int32_t y, float scaleX, float scaleY)
{
    // The signed difference keeps the timeout right when the tick counter wraps: shown at
    // 0xFFFFFF00 for 1000 ms, the deadline is 744, and tick 745 gives 1, which is past it.
    CCriticalSectionLock hold(m_Lock);
    // 1
    if (m_Duration != 0 && int32_t(PlatformGetTickCount() - (m_LastShow + uint32_t(m_Duration))) > 0)
    {
        (void)Hide();
        return false;
    }
    // 2: a bubble bound to an element is drawn only where Place put it; its element gone
    // or out of sight, it waits.
    if (m_ElementGone)
    {
        // Cleared so that one loss causes one hide. Hide has also dropped the element, so the code
        // below sees an unbound bubble.
        m_ElementGone = false;
        (void)Hide();
    }
    if (m_Follow)
    {
        // A bubble fading out stays where it was.
        const bool bound = m_Element != NullElementID && m_Placed;
        if (!bound && m_Effect != efFadeOut)
            return false;
        if (bound)
            (void)SetRect(m_PlacedRect.m_Left, m_PlacedRect.m_Top, m_PlacedRect.m_Right, m_PlacedRect.m_Bottom,
                          true);
    }
    // 3
    return DWnd::Draw(x, y, scaleX, scaleY);
}
