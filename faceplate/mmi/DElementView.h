#pragma once
#include <cstdint>
#include <optional>
#include "bedrock/identity/TUniqueID.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "platform/gfxmath/GfxMath.h"

class CBaseElement;

// One element's model, or a prototype's, drawn with a camera of its own in the window's
// rectangle, turning a full turn every 6 s while active. The model is the element's
// graphic type taken when it is set, so the frame reads no element; the window lock
// guards what SetElement and SetModel change.
class FACEPLATE_API DElementView : public DWnd
{
public:
    // A full turn every 6000 ms.
    static constexpr float c_RadiansPerMs = 3.14159265f / 3000.f;

    DElementView();
    ~DElementView() override;                                                                                    // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnRender(bool intoTexture) override;                                                                    // 71

    // A fighting element's model; false (and a blank view) for any other. The caller holds
    // the tick lock.
    bool SetElement(CBaseElement* element);
    bool SetModel(uint8_t type, uint8_t subtype);
    void SetActive(bool active);
    void LookAt(const TGfxVector3& eye, const TGfxVector3& target, const TGfxVector3& up);
    // Binds the instance to the model to draw.
    void UpdateModel();
    // The window's viewport clipped to the screen; none when its corner lies beyond it.
    std::optional<TGfxViewport> ClipViewport(int32_t screenWidth, int32_t screenHeight) const;
    // The view matrix at `now`, turned while active.
    TGfxMatrix GetViewMatrix(uint32_t now) const;

    bool IsModelSet() const { return m_ModelSet; }
    bool IsTurning() const { return m_Turning; }
    TUniqueID GetElement() const { return m_Element; }
    std::pair<uint8_t, uint8_t> GetModel() const { return {m_Type, m_Subtype}; }

private:
    TGfxMatrix m_World = MatrixIdentity();
    TGfxMatrix m_View = MatrixIdentity();
    TGfxViewport m_Viewport{0, 0, 0, 0, 0.f, 0.1f};
    C3DObjectInstance m_Instance;
    C3DObjectInstance* m_Drawn = nullptr;  // not owned: the instance drawn
    bool m_ModelSet = false;
    bool m_Turning = false;
    uint32_t m_TurnStart = 0;
    TUniqueID m_Element = NullElementID;
    uint8_t m_Type = 0;
    uint8_t m_Subtype = 0;
};
