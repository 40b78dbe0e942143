#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/map/CMapLocation.h"
#include "faceplate/graphics/animation/C3DAnimation.h"

class CDrawableElement;
class CMapLocatedElement;
struct AccurateLocation;

// The animation driver of one drawn element: once a tick it takes the element's animation
// actions, once a frame it turns them into commands of its unit, paces moves so that a
// tick's moves fill the tick and shows the element's effects. Taken from the object caches
// for an element and kept with it; graphics thread only.
class FACEPLATE_API C3DAnimations : public C3DAnimation
{
public:
    static constexpr int32_t c_EffectSlots = 4;

    C3DAnimations();
    ~C3DAnimations() override;
    void Process(uint32_t time, uint32_t actionsEndTime, std::vector<C3DAnimation*>& newAnimations) override;
    void Draw(uint32_t time, int32_t drawType) override;

    void AttachToElement(CDrawableElement* element);
    void SetVisible(bool visible, uint32_t time);
    void SetPendingAnimation(uint8_t animation);
    void StartTickActions(uint32_t time);
    void HandleAction(CAnimationAction& action, uint32_t time, bool withAnimation);
    void HandleMoveAction(CAnimationAction& action, uint32_t time);
    void AddAnimation(CAnimationAction& action, uint32_t time);
    // Forgets the element (its record goes back to the caches): queue, effects and movements.
    void Detach();

    CDrawableElement* GetElement() const { return m_Element; }
    // Not 0 while the element is shown: in sight, or its definition is always drawn (the
    // instance's binding is refreshed first).
    uint8_t GetStateFlags();
    float GetActionCount() const { return m_ActionCount; }
    uint32_t GetActionEndTime() const { return m_ActionEndTime; }
    size_t GetQueuedActionCount() const { return m_ActionQueue.size(); }
    const std::list<std::unique_ptr<CAnimationAction>>& GetActionQueue() const { return m_ActionQueue; }
    uint8_t GetPendingAnimation() const { return m_PendingAnimation; }
    bool IsStarted() const { return m_Started != 0; }
    bool IsEffectHighlight() const { return m_EffectHighlight != 0; }
    // The effect record a unit's display action handed to its slot (null: none shown there).
    const CAnimationEffect* GetSlotEffect(uint32_t slot) const
    {
        return slot < uint32_t(c_EffectSlots) ? m_SlotEffects[slot] : nullptr;
    }
    uint16_t GetRecycleStamp() const { return m_RecycleStamp; }
    // The effect objects shown so far, by effect.
    size_t GetEffectInstanceCount() const { return m_EffectInstances.size(); }

    // The weight of an action: how much of a tick it takes. A move of speed 0 or less has none
    // that makes sense and is refused before it gets here.
    static float GetActionCount(const CAnimationAction& action);

    uint8_t m_Started = 0;
    uint8_t m_EffectHighlight = 0;
    uint8_t m_Hovered = 0;
    uint8_t m_Selected = 0;
    uint8_t m_PendingAnimation = 255;
    std::list<CAnimationEffect*> m_Effects;  // the element's, not owned
    // What each of a unit's effect slots shows; compared with the unit's, never read.
    const CAnimationEffect* m_SlotEffects[c_EffectSlots] = {};
    std::list<std::unique_ptr<CAnimationAction>> m_ActionQueue;
    uint32_t m_TickTime = 0;
    float m_ActionCount = 0.f;
    uint32_t m_ActionEndTime = 0;
    CMapLocation m_DirectModeLocation;
    uint16_t m_RecycleStamp = 0;

private:
    struct TEffectInstance
    {
        const CAnimationEffect* m_Effect = nullptr;
        std::unique_ptr<C3DObjectInstance> m_Instance;
    };

    // Steps of StartTickActions.
    void ResetFallenBehind();
    void ResetRecycled();
    void DropActions(bool keepGraphicChanges);
    void ResynchroniseEffects();
    // A display action's effect goes to `unit`'s slot while it is still the unit's effect
    // there (its lock held for the look).
    void HandEffectToSlot(CMapLocatedElement& unit, const CAnimationEffect* effect, uint32_t slot);
    // Refused moves log why; the others are queued.
    bool AcceptMove(const CAnimationAction& action) const;
    void Enqueue(std::unique_ptr<CAnimationAction> action);
    // Steps of AddAnimation.
    void TargetOf(const CAnimationAction& action, AccurateLocation& where, float& height,
                  CMapLocatedElement*& targetElement) const;
    bool AddRangedAnimation(CAnimationAction& action, uint32_t time);
    void FirePosition(AccurateLocation& where, float& height);
    // Steps of Process.
    void StartDetached(C3DAnimation* sub, uint32_t time, float& speed, std::vector<C3DAnimation*>& newAnimations);
    void StartCurrentAnimation(uint32_t time, float speed);
    void StepWalk(uint32_t time);
    void ShowEffects(uint32_t time, std::vector<C3DAnimation*>& newAnimations);
    float FlightHeightOf(const CMapLocatedElement* element) const;

    CDrawableElement* m_Element = nullptr;  // not owned
    std::vector<TEffectInstance> m_EffectInstances;
    uint32_t m_AnimationStart = 0;  // when the current animation was started
};
