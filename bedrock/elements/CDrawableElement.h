#pragma once
#include <cstdint>
#include <list>
#include <string>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/elements/CHighLevelElement.h"
#include "bedrock/elements/ElementCast.h"

class C3DContentServices;
class CMsg;
class CAnimation;

// What the drawable layer asks of the graphics core: the last tick handed to the views and
// the content database that takes animations back. Installed by the graphics core before
// views run; entries left null read as tick 0 and no database.
struct TDrawableServices
{
    uint32_t (*m_GetLastTick)() = nullptr;
    C3DContentServices* m_Content = nullptr;  // not owned
};

// The hand-over point between game rules and renderer: the animation actions and effects the
// tick queues on the element, the model (graphic type and subtype) that draws it, its
// CAnimation and the notices that tell the interface about tree and state changes. Queuing
// and taking both happen with the element's lock held; the element owns every queued record.
// Virtual operations 48 and 49.
class BEDROCK_API CDrawableElement : public CHighLevelElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CDrawableElement, CHighLevelElement, eclDrawable)
    CDrawableElement(TUniqueID id, bool aiWorld);
    explicit CDrawableElement(TElementSnapshot& kept);
    ~CDrawableElement() override;

    void TreeChangeNotify() override;       // 1
    bool InitInstance(CMsg& msg) override;  // 3
    virtual void DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                                   uint8_t& graphicSubtype);  // 48
    virtual void StateChangeNotify();                         // 49

    void DecideGraphicType(uint8_t& graphicType, uint8_t& graphicSubtype);
    void SetGraphicType(uint8_t graphicType, uint8_t graphicSubtype, uint8_t unused);
    void SetGraphicTypeFromType();
    uint8_t GetGraphicType() const { return m_GraphicType; }
    uint8_t GetGraphicSubtype() const { return m_GraphicSubtype; }

    // Takes ownership of `action` (a contained element queues on its container).
    void AddAnimationAction(CAnimationAction* action);
    void AddTemporaryGraphicEffect(uint8_t effect);
    void AddTemporaryGraphicEffect(CMapLocatedElement& other, uint8_t p0, uint8_t effect, uint8_t p2, uint8_t p3);
    void AddUpdateGraphicTypeAction();
    // A bubble over `target` (the speaker itself when null), only while the target is in the
    // spatial hash.
    void GraphicShout(CMapLocatedElement* target, const std::u16string& text, bool first, bool second,
                      uint32_t durationMs, int32_t value);
    // The units' effect display: a kind-4 action carrying `effect` (not owned by the action)
    // and its effect slot, queued on this element.
    void AddEffectDisplayAction(CAnimationEffect* effect, uint32_t slot);
    void AddAnimationEffect(CAnimationEffect* effect);
    void RemoveAnimationEffect(CAnimationEffect* effect);

    // The queued actions (still owned here); with `onlyLast` those of the tick before the
    // graphics core's last tick.
    void GetAnimationActions(std::list<CAnimationAction*>& out, bool onlyLast) const;
    // Hands every queued action to the caller, who owns them from now on.
    void GetAnimationActionsAndClear(std::list<CAnimationAction*>& out);
    void GetAnimationEffects(std::list<CAnimationEffect*>& out);
    void FlushAnimationsBefore(int32_t tick);
    void FlushEffectsBefore(int32_t tick);
    void FlushRemovedEffectsBefore(int32_t tick);
    void FlushOldAnimations();
    void FlushOldEffects();
    void FlushOldRemovedEffects();
    void FlushAllAnimations(bool keepEffects);

    CAnimation* GetAnimations() const { return m_Animations; }
    void SetAnimations(CAnimation* animations) { m_Animations = animations; }
    // The graphics tick at which the view last collected the element as visible (the view's).
    uint32_t GetLastVisibleTick() const { return m_LastVisibleTick; }
    void SetLastVisibleTick(uint32_t tick) { m_LastVisibleTick = tick; }
    // The unit tree's collapse state of the element (interface only, never sent).
    bool IsTreeExpanded() const { return m_TreeExpanded != 0; }
    void SetTreeExpanded(bool expanded) { m_TreeExpanded = expanded ? 1 : 0; }
    int32_t GetLastActionValue() const { return m_LastActionValue; }
    const CMapLocation& GetDrawnPosition() const { return m_DrawnPosition; }
    void SetDrawnPosition(const CMapLocation& where) { m_DrawnPosition = where; }
    bool IsEffectPending() const { return m_EffectPending != 0; }
    size_t GetQueuedActionCount() const { return m_Actions.size(); }
    const std::list<CAnimationEffect*>& GetPersistentEffects() const { return m_PersistentEffects; }
    const std::list<CAnimationEffect*>& GetTemporaryEffects() const { return m_TemporaryEffects; }
    const std::list<CAnimationEffect*>& GetRemovedEffects() const { return m_RemovedEffects; }

    static void SetDrawableServices(const TDrawableServices& services);
    static int32_t GetGraphicsLastTick();

private:
    void ReleaseAnimations();
    static void DeleteEffects(std::list<CAnimationEffect*>& effects);

    uint8_t m_GraphicSubtype = 0;
    uint8_t m_GraphicType = 0;
    int32_t m_LastActionValue = 0;
    CMapLocation m_DrawnPosition = NULLPOINT;
    std::list<CAnimationEffect*> m_TemporaryEffects;
    std::list<CAnimationEffect*> m_PersistentEffects;
    std::list<CAnimationEffect*> m_RemovedEffects;
    std::list<CAnimationAction*> m_Actions;
    CAnimation* m_Animations = nullptr;  // not owned: the content database's
    uint8_t m_EffectPending = 0;
    uint8_t m_Reserved8 = 0;
    int32_t m_Reserved32 = 0;
    uint32_t m_LastVisibleTick = 0;
    uint8_t m_TreeExpanded = 0;
};
