/*
 * Gathers screen rectangles in one shared list until Take hands over the whole batch. AddWindow
 * first walks the window and its shown children under their own locks, and has released those
 * before Add takes the list's lock.
 */
#include <algorithm>
#include "faceplate/mmi/controls/CExposedTextureRects.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "platform/threads/CCriticalSection.h"

namespace
{
// Past this many places (no pass while the interface is hidden) they become one.
constexpr size_t c_MaxRects = 64;

// The window's own visibility is not tested, only that of its children, so one already hidden
// still counts.
bool DrawsIntoTexture(DWnd& window)
{
    if (window.GetFlags() & DS_REND2TEXTR)
        return true;
    CCriticalSectionLock hold(window.GetLock());
    for (DWnd* child : window.GetChildren())
    {
        CCriticalSectionLock childHold(child->GetLock());
        if (child->IsVisible() && DrawsIntoTexture(*child))
            return true;
    }
    return false;
}

struct TExposed
{
    CCriticalSection m_Lock;
    std::vector<TGfxRect> m_Rects;
};

TExposed& Exposed()
{
    static TExposed exposed;
    return exposed;
}
}  // namespace

void CExposedTextureRects::Add(const TGfxRect& rect)
{
    // An empty rectangle covers nothing, yet would stretch the merged one below.
    if (rect.m_Right <= rect.m_Left || rect.m_Bottom <= rect.m_Top)
        return;
    TExposed& exposed = Exposed();
    CCriticalSectionLock hold(exposed.m_Lock);
    if (exposed.m_Rects.size() >= c_MaxRects)
    {
        // The union may cover more than its parts: {0,0,10,10} and {20,5,30,40} become
        // {0,0,30,40}.
        TGfxRect all = rect;
        for (const TGfxRect& r : exposed.m_Rects)
            all = {std::min(all.m_Left, r.m_Left), std::min(all.m_Top, r.m_Top), std::max(all.m_Right, r.m_Right),
                   std::max(all.m_Bottom, r.m_Bottom)};
        exposed.m_Rects.assign(1, all);
        return;
    }
    exposed.m_Rects.push_back(rect);
}

void CExposedTextureRects::AddWindow(DWnd& window)
{
    if (!window.GetParent() || !DrawsIntoTexture(window))
        return;
    Add(window.GetScreenRect(true));
}

std::vector<TGfxRect> CExposedTextureRects::Take()
{
    TExposed& exposed = Exposed();
    std::vector<TGfxRect> rects;
    CCriticalSectionLock hold(exposed.m_Lock);
    // Swapping under the lock empties the list without losing a rectangle added meanwhile.
    rects.swap(exposed.m_Rects);
    return rects;
}
