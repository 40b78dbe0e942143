#pragma once
#include <cstdint>
#include <vector>

#include "bedrock/graphics/CAnimation.h"
#include "bedrock/graphics/TAnimPartDef.h"
#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/motion/TCache.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"

class CMovement;

// One drawn object the view animates: an element's driver (C3DAnimations) or a detached
// sub-animation (a missile, an explosion, an effect object) that runs a command unit of its
// own. Taken from the object caches; lives on the graphics thread only. Virtual operations
// keep their slot order.
class FACEPLATE_API C3DAnimation : public CAnimation, public TCachedObject
{
public:
    C3DAnimation();
    C3DAnimation(uint8_t type, uint8_t subtype);
    ~C3DAnimation() override;  // 0
    // One frame. Detached sub-animations are appended to `newAnimations`; the caller owns them.
    virtual void Process(uint32_t time, uint32_t actionsEndTime, std::vector<C3DAnimation*>& newAnimations);  // 1
    virtual void Draw(uint32_t time, int32_t drawType);                                                       // 2

    void Reset(uint8_t type, uint8_t subtype);
    // One step of the command unit (or the standing or dead default when it has none).
    void RunCommands(uint32_t time, std::vector<C3DAnimation*>& newAnimations);

    C3DObjectInstance& GetInstance() { return m_Instance; }
    const TAnimData& GetAnimData() const { return m_AnimData; }
    uint32_t GetStartTime() const { return m_StartTime; }
    uint32_t GetShowOffTime() const { return m_ShowOffTime; }
    C3DAnimation* GetOwner() const { return m_Owner; }
    bool IsDetachedDone() const { return m_DetachedDone != 0; }
    CMovement* GetSubObjectMovement() const { return m_SubObjectMovement; }
    bool IsVisible() const { return m_Visible != 0; }
    uint32_t GetVisibilityChangeTime() const { return m_VisibilityChangeTime; }
    // Visible, or drawn whatever the view says.
    bool IsShown();

    TAnimData m_AnimData;
    uint32_t m_StartTime = 0;
    uint32_t m_ShowOffTime = 0;
    uint32_t m_LastTime = 0;
    uint8_t m_Visible = 1;
    uint8_t m_Highlight = 0;      // the frame's highlight (selection or hover)
    uint8_t m_PickCandidate = 0;  // under the mouse at the last hover pick
    uint8_t m_Selected = 0;       // among the interface's selected units
    uint32_t m_VisibilityChangeTime = 0;
    uint8_t m_Dead = 0;
    C3DAnimation* m_Owner = nullptr;  // not owned: the driver that detached this
    uint8_t m_DetachedDone = 0;
    CMovement* m_SubObjectMovement = nullptr;  // from the caches, until a sub-unit takes it
    C3DObjectInstance m_Instance;

protected:
    // The sub-object movement goes back to the caches.
    void DropSubObjectMovement();
    void HandleSignals();
    // The element the sounds of this object belong to (the owner's for a sub-animation).
    CDrawableElement* SoundElement() const;
    void RunEmittersIfShown(uint32_t time, std::vector<C3DAnimation*>& newAnimations);
    // Starts the animation that m_AnimData names at `time` with `speed`.
    void RestartAnimation(uint32_t time, float speed);
};
