#pragma once
#include <cstdint>
#include "bedrock/identity/TUniqueID.h"
#include "faceplate/mmi/controls/DWnd.h"

class C3DGraphics;

// A text bubble over an element: it follows the element's point on the screen, stacks
// above it by its index and hides itself once its duration has passed (0: never). It keeps
// the element's id and the view's frame looks the element up under the tick lock before
// the windows draw (Place), so Draw reads only what that pass left under the window lock.
class FACEPLATE_API DElementFloatWnd : public DWnd
{
public:
    DElementFloatWnd();

    bool Show() override;                                                                                        // 1
    bool Hide() override;                                                                                        // 2
    ~DElementFloatWnd() override;                                                                                // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    bool Draw(int32_t x, int32_t y, float scaleX, float scaleY) override;                                        // 35

    void SetElement(const TUniqueID& element, bool follow, uint32_t colour, int32_t durationMs);
    // Graphics thread, under the view's render lock and the tick lock, before the frame's
    // walks: where the bubble goes this frame, or that it is not drawn.
    void Place(C3DGraphics& view, int32_t screenWidth, int32_t screenHeight);
    // The rectangle of a bubble of the created size over screen point (x, y).
    TGfxRect RectAt(int32_t x, int32_t y) const;

    TUniqueID GetElement() const;
    // Shown and bound to an element it follows; under the window lock.
    bool IsFollowingShown() const;
    bool IsFollowing() const { return m_Follow; }
    int32_t GetDuration() const { return m_Duration; }
    uint32_t GetLastShow() const { return m_LastShow; }
    void SetStackIndex(int32_t index) { m_StackIndex = index; }
    const TGfxRect& GetCreatedRect() const { return m_CreatedRect; }
    // Set by Place: the element is shown and its bubble lies on the screen.
    bool IsPlaced() const { return m_Placed; }

private:
    TUniqueID m_Element = NullElementID;
    bool m_Follow = false;
    int32_t m_Duration = 0;
    uint32_t m_LastShow = 0;
    int32_t m_StackIndex = 0;
    TGfxRect m_CreatedRect{};
    bool m_Placed = false;
    bool m_ElementGone = false;  // the bound element no longer exists: the bubble hides
    TGfxRect m_PlacedRect{};
};
