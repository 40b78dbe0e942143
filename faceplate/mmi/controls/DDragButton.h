#pragma once
#include <array>
#include <cstdint>
#include "bedrock/identity/TUniqueID.h"
#include "faceplate/mmi/controls/DButton.h"

// What a drag button hands to the controller when a drag starts: the kind (1 a unit to take
// under command, 2 an item, 3 a trader's resource), the dragged element (the unit, the
// item, the trader), and four words of the dragging window (a resource: its type, then the
// trader's cargo slot). The element is kept by id and looked up when the drag starts.
struct TDragPayload
{
    static constexpr int32_t c_Resource = 3;
    int32_t m_Kind = 0;
    TUniqueID m_Element = NullElementID;
    std::array<int32_t, 4> m_Extra{};
};

// A button that can also start dragging its payload onto the world or another window; a
// drag button without payload is a plain button, one that is not draggable ignores presses.
class FACEPLATE_API DDragButton : public DButton
{
public:
    static constexpr uint8_t c_ResourceElementType = 95;
    static constexpr int32_t c_ResourceIconSheet = 4;
    static constexpr uint32_t c_DragBackColour = 0x80808080;
    static constexpr uint32_t c_DragFrameColour = 0x80323264;

    DDragButton() = default;

    bool OnLButtonUp(uint32_t keys, int32_t x, int32_t y) override;    // 58
    bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y) override;  // 59

    void SetDragData(const TDragPayload& payload);
    void ClearDragData() { m_HasPayload = false; }
    void SetDraggable(bool draggable) { m_Draggable = draggable; }
    bool HasDragData() const { return m_HasPayload; }
    bool IsDraggable() const { return m_Draggable; }
    const TDragPayload& GetDragData() const { return m_Payload; }

private:
    TDragPayload m_Payload;
    bool m_HasPayload = false;
    bool m_Draggable = true;
};
