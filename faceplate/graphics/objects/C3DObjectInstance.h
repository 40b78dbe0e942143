#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/objects/C3DRenderData.h"
#include "faceplate/graphics/particles/CEmitterGroup.h"
#include "platform/device/GfxDeviceTypes.h"

class C3DAnimation;
class C3DBaseObject;
class C3DCamera;
class C3DObjectDefinition;
class CDrawableElement;
class CMovement;

// One drawable use of a graphic definition: an element on the map, an attached part, an
// effect or a window's preview model. Belongs to the thread that draws it; binding goes
// through the content database, which may reload definitions under it, so every use of the
// definition refreshes the binding first.
class FACEPLATE_API C3DObjectInstance
{
public:
    // Rows of emitter running state an instance keeps (groups, and emitters in each).
    static constexpr int32_t c_EmitterGroupRows = 10;
    static constexpr int32_t c_EmittersPerRow = 10;

    C3DObjectInstance();
    virtual ~C3DObjectInstance();
    C3DObjectInstance(const C3DObjectInstance&) = delete;
    C3DObjectInstance& operator=(const C3DObjectInstance&) = delete;

    void Reset();
    void SetType(uint8_t type, uint8_t subtype, int32_t animation);
    void SetSubtype(uint8_t subtype, int32_t animation);
    void Attach(CDrawableElement* element, uint8_t subtype);
    void AttachElement(CDrawableElement* element);
    void UpdateFromElement();
    void SetAffiliation(int32_t affiliation);

    C3DObjectDefinition* GetDefinition();
    bool IsAnimated();
    int32_t GetAnimationTime();
    void SetAnimation(int32_t animation) { m_Animation = animation; }
    void StartAnimation(uint32_t time);
    void StartAnimation(uint32_t time, float speed);
    void ContinueAnimation(uint32_t time, float speed);
    void SetAnimationTime(uint32_t time);
    // True when the animation has run past its end.
    bool AdvanceAnimation(uint32_t time);

    void CreateMovement();
    CMovement* GetMovement(int32_t kind);
    // The old movement goes back to the caches.
    void SetMovement(CMovement* movement);
    // The render data when it is of `kind` (other kinds are deleted); may be null.
    C3DRenderData* GetRenderData(int32_t kind);
    // The render data of T's kind, made when there is none.
    template <class T>
    T& UseRenderData()
    {
        T* data = static_cast<T*>(GetRenderData(T().GetKind()));
        if (!data)
        {
            m_RenderData = std::make_unique<T>();
            data = static_cast<T*>(m_RenderData.get());
        }
        return *data;
    }

    void ComputeScreenRect(const C3DCamera& camera);
    bool IsCentreInRect(const C3DCamera& camera, const TGfxRect& rect);
    bool HitTest(const C3DCamera& camera, int32_t x, int32_t y);
    float GetHeight(const C3DCamera& camera);
    // Runs the model's first emitter groups; the particles they emit go to `newAnimations`.
    void RunEmitters(uint32_t time, std::vector<C3DAnimation*>& newAnimations);
    CEmitterGroup::TStates& GetEmitterStates(int32_t row) { return m_EmitterStates[size_t(row)]; }
    void Draw(const C3DCamera* camera, int32_t drawType, int32_t animation, uint32_t time);

    // What the content database and the model kinds read and set.
    CDrawableElement* GetElement() const { return m_Element; }
    CMovement* GetCurrentMovement() const { return m_Movement; }
    C3DObjectDefinition* GetBoundDefinition() const { return m_Definition; }
    C3DBaseObject* GetTexture() const { return m_Texture; }
    int32_t GetAnimation() const { return m_Animation; }
    float GetFrame() const { return m_Frame; }
    void SetFrame(float frame) { m_Frame = frame; }
    float GetSpeed() const { return m_Speed; }
    int32_t GetAffiliation() const { return m_Affiliation; }
    uint8_t GetType() const { return m_Type; }
    uint8_t GetSubtype() const { return m_SubType; }
    const C3DRenderData* GetCurrentRenderData() const { return m_RenderData.get(); }
    bool IsVisible() const { return m_Visible != 0; }
    bool IsRectValid() const { return m_RectValid != 0; }
    const TGfxRect& GetScreenRect() const { return m_ScreenRect; }
    void SetScreenRect(const TGfxRect& rect) { m_ScreenRect = rect; }
    bool IsHoverCandidate() const { return m_HoverCandidate != 0; }
    void SetHoverCandidate(bool on) { m_HoverCandidate = on ? 1 : 0; }

    // The binding: the content database sets these and reads the affiliation and type.
    int32_t m_Affiliation = 0;
    uint8_t m_Type = 0;
    uint8_t m_SubType = 0;
    C3DObjectDefinition* m_Definition = nullptr;
    C3DBaseObject* m_Texture = nullptr;  // the definition's, for the affiliation

private:
    void FreeMovement();

    CDrawableElement* m_Element = nullptr;  // not owned
    CMovement* m_Movement = nullptr;        // from the content database's caches
    int32_t m_Animation = 4;                // gaStand
    float m_Frame = 0;
    float m_StartFrame = 0;
    uint32_t m_StartTime = 0;
    float m_Speed = 1.0f;
    std::unique_ptr<C3DRenderData> m_RenderData;
    uint8_t m_HoverCandidate = 0;
    uint8_t m_Visible = 1;
    uint8_t m_RectValid = 0;
    TGfxRect m_ScreenRect{};
    std::array<CEmitterGroup::TStates, c_EmitterGroupRows> m_EmitterStates{};
};
