#include <functional>
#include <mutex>
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "platform/text/Utf16.h"
#include "platform/window/headless/CSyntheticInput.h"

namespace
{
// Visits `window`, shown, and its shown subtree depth first in child-list order; the
// visitor returns true to stop. The caller holds the MMI lock, which keeps the tree as it
// is; no window lock is held across the walk, as the geometry reads take their own going up.
bool VisitShownTree(DWnd& window, const std::function<bool(DWnd&)>& visit)
{
    if (visit(window))
        return true;
    for (DWnd* child : window.GetChildren())
        if (child && child->IsVisible() && VisitShownTree(*child, visit))
            return true;
    return false;
}
}  // namespace

bool DMMIHandler::FindShownWindow(const std::string& name, int32_t index, TGfxRect& screenRect)
{
    if (index < 0)
        return false;
    CCriticalSectionLock hold(m_MMILock);
    if (!m_CurrentDesktop)
        return false;
    int32_t seen = 0;
    const std::u16string wanted = Utf8ToUtf16(name);
    // A desktop is never visible itself: it is shown while it is the current one.
    return VisitShownTree(*m_CurrentDesktop, [&](DWnd& window) {
        if (window.GetName() != wanted || seen++ != index)
            return false;
        screenRect = window.GetScreenRect(false);
        return true;
    });
}

bool DMMIHandler::IsWindowShown(const std::string& name)
{
    TGfxRect ignored;
    return FindShownWindow(name, 0, ignored);
}

bool DMMIHandler::PlaySyntheticInput(const std::function<void(CSyntheticInput&)>& play)
{
    // The interface thread destroys its window system under this lock and takes no other
    // lock meanwhile; this thread holds no other one either.
    std::lock_guard<std::mutex> hold(m_InputLock);
    CWindowSystem* system = m_WindowSystemPointer.load();
    CSyntheticInput* input = system ? system->GetSyntheticInput() : nullptr;
    if (!input)
        return false;
    play(*input);
    // A loop busy for longer (a blocking login) takes it later; the input stays queued. A
    // loop that is ending never goes idle again.
    constexpr uint32_t c_SliceMs = 20;
    for (uint32_t waited = 0; waited < c_InputIdleWaitMs && m_State.load() != msQuitting; waited += c_SliceMs)
    {
        if (input->PumpUntilIdle(c_SliceMs))
            break;
    }
    return true;
}
