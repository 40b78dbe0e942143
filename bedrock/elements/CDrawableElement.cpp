/*
 * Keeps a queue of animation actions and three lists of effects for the graphics side to read.
 * Most additions build an action and pass it to AddAnimationAction, which stamps it with the
 * current tick and appends it. Appending keeps the records in tick order, and the flushes by age
 * depend on that: they work from the front and stop at the first young record. A persistent effect
 * that is removed waits in a third list before deletion. Listed records belong to the element and
 * pass through the snapshot when its class changes.
 */
#include "bedrock/elements/CDrawableElement.h"
#include <algorithm>
#include <atomic>
#include <memory>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/elements/TElementSnapshot.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/graphics/C3DGraphicsServices.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "platform/clock/CClock.h"

namespace
{
std::atomic<uint32_t (*)()> s_GetLastTick{nullptr};
std::atomic<C3DContentServices*> s_Content{nullptr};

constexpr uint8_t c_UninitialisedByte = 0xcd;
// At tick 100 AddAnimationAction flushes with 95, and the flush itself allows one more tick, so
// actions stamped before 94 go.
constexpr int32_t c_ActionKeepTicks = 5;

int32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? static_cast<int32_t>(timer->GetCurrentTimeTick()) : 0;
}

// Ticks are the server's numbers and may lie anywhere: stepped back across the wrap.
int32_t TickMinus(int32_t tick, uint32_t count)
{
    return static_cast<int32_t>(static_cast<uint32_t>(tick) - count);
}
}  // namespace

struct TDrawableKept
{
    uint8_t m_GraphicType = 0;
    int32_t m_LastActionValue = 0;
    CMapLocation m_DrawnPosition = NULLPOINT;
    std::list<CAnimationEffect*> m_TemporaryEffects;
    std::list<CAnimationEffect*> m_PersistentEffects;
    std::list<CAnimationEffect*> m_RemovedEffects;
    std::list<CAnimationAction*> m_Actions;
    CAnimation* m_Animations = nullptr;
    uint8_t m_TreeExpanded = 0;

    ~TDrawableKept()
    {
        // Whatever the new class did not take back.
        for (CAnimationAction* action : m_Actions)
            delete action;
        for (auto* list : {&m_TemporaryEffects, &m_PersistentEffects, &m_RemovedEffects})
            for (CAnimationEffect* effect : *list)
                delete effect;
    }
};

void CDrawableElement::SetDrawableServices(const TDrawableServices& services)
{
    s_GetLastTick.store(services.m_GetLastTick);
    s_Content.store(services.m_Content);
}

int32_t CDrawableElement::GetGraphicsLastTick()
{
    uint32_t (*source)() = s_GetLastTick.load();
    return source ? static_cast<int32_t>(source()) : 0;
}

CDrawableElement::CDrawableElement(TUniqueID id, bool aiWorld) : CHighLevelElement(id, aiWorld) {}

CDrawableElement::CDrawableElement(TElementSnapshot& kept) : CHighLevelElement(kept)
{
    std::shared_ptr<TDrawableKept> layer = std::static_pointer_cast<TDrawableKept>(kept.m_DrawableKept);
    // Detached from the snapshot, the layer ends with this constructor, so its state can be taken
    // back only once.
    kept.m_DrawableKept.reset();
    if (layer)
    {
        m_GraphicType = layer->m_GraphicType;
        m_LastActionValue = layer->m_LastActionValue;
        m_DrawnPosition = layer->m_DrawnPosition;
        m_TreeExpanded = layer->m_TreeExpanded;
        // Swapping leaves the layer's lists empty; copying them would let its destructor delete
        // records this element still holds.
        m_TemporaryEffects.swap(layer->m_TemporaryEffects);
        m_PersistentEffects.swap(layer->m_PersistentEffects);
        m_RemovedEffects.swap(layer->m_RemovedEffects);
        m_Actions.swap(layer->m_Actions);
        m_Animations = layer->m_Animations;
    }
    if ((GetType() == 14 || GetType() == 15) && m_Animations)
        ReleaseAnimations();
    // Actions, temporary and persistent effects just taken back are deleted here. Only the removed
    // effects stay listed, to be flushed by age.
    FlushAllAnimations(false);
    m_GraphicSubtype = GetSubType();
    m_EffectPending = 0;
}

CDrawableElement::~CDrawableElement()
{
    // A class change moves everything into the snapshot and returns before the clean-up below,
    // because the next object takes over the animations and records.
    if (TElementSnapshot* kept = GetRetypeSnapshot())
    {
        std::shared_ptr<TDrawableKept> layer = std::make_shared<TDrawableKept>();
        layer->m_GraphicType = m_GraphicType;
        layer->m_LastActionValue = m_LastActionValue;
        layer->m_DrawnPosition = m_DrawnPosition;
        layer->m_TreeExpanded = m_TreeExpanded;
        layer->m_TemporaryEffects.swap(m_TemporaryEffects);
        layer->m_PersistentEffects.swap(m_PersistentEffects);
        layer->m_RemovedEffects.swap(m_RemovedEffects);
        layer->m_Actions.swap(m_Actions);
        layer->m_Animations = m_Animations;
        kept->m_DrawableKept = layer;
        return;
    }
    LeaveAILoops();
    ReleaseAnimations();
    FlushAllAnimations(false);
    // The removed effects are the element's too.
    DeleteEffects(m_RemovedEffects);
}

void CDrawableElement::ReleaseAnimations()
{
    if (!m_Animations)
        return;
    if (C3DContentServices* content = s_Content.load())
        content->ReleaseAnimation(m_Animations);
    m_Animations = nullptr;
}

void CDrawableElement::DeleteEffects(std::list<CAnimationEffect*>& effects)
{
    for (CAnimationEffect* effect : effects)
        delete effect;
    effects.clear();
}

void CDrawableElement::TreeChangeNotify()
{
    DMMIHandlerInterface* controller = GetMMIController();
    // Posted only while the controller's state is above 0; StateChangeNotify reports in any state.
    if (controller && controller->GetState() > 0)
        controller->PostSetFlag(GetUniqueID(), 0);
}

void CDrawableElement::StateChangeNotify()
{
    if (DMMIHandlerInterface* controller = GetMMIController())
        controller->StateChangeNotify(GetUniqueID());
}

// Maps type and subtype one to one and ignores the state. The two-argument overload feeds it the
// element's own values.
void CDrawableElement::DecideGraphicType(uint8_t type, uint8_t subType, TElementState, uint8_t& graphicType,
                                         uint8_t& graphicSubtype)
{
    graphicType = type;
    graphicSubtype = subType;
}

void CDrawableElement::DecideGraphicType(uint8_t& graphicType, uint8_t& graphicSubtype)
{
    DecideGraphicType(GetType(), GetSubType(), GetElementState(), graphicType, graphicSubtype);
}

void CDrawableElement::SetGraphicType(uint8_t graphicType, uint8_t graphicSubtype, uint8_t)
{
    m_GraphicType = graphicType;
    m_GraphicSubtype = graphicSubtype;
}

void CDrawableElement::SetGraphicTypeFromType()
{
    uint8_t type = 0, subType = 0;
    DecideGraphicType(type, subType);
    SetGraphicType(type, subType, 0);
}

// Takes ownership of the action. A contained element passes it to its parent, and so on upwards,
// until a holder is not contained or has no drawable parent; the tick stamp and m_LastActionValue
// are set there, not here.
void CDrawableElement::AddAnimationAction(CAnimationAction* action)
{
    QV_ASSERT(action, lmGraphics);
    if (IsContained())
        if (CDrawableElement* container = ElementCast<CDrawableElement>(GetParent()))
        {
            // The parent's queue is changed under the parent's lock, held until the nested call
            // returns.
            CElementLock held(*container);
            container->AddAnimationAction(action);
            return;
        }
    const int32_t tick = CurrentTick();
    FlushAnimationsBefore(TickMinus(tick, c_ActionKeepTicks));
    action->m_Tick = tick;
    m_Actions.push_back(action);
    m_LastActionValue = action->m_Value;
    GLog(lmGraphics, lsDebug2, "Adding animation for Element %I64X has %d(tick=%ld) from %ld,%ld to %ld,%ld\n",
         GetUniqueID(), action->m_Type, tick, action->m_From.x, action->m_From.y, action->m_To.x, action->m_To.y);
}

void CDrawableElement::AddTemporaryGraphicEffect(uint8_t effect)
{
    CAnimationAction* action = new CAnimationAction;
    action->m_From = action->m_To = GetPosition();
    action->m_Element = GetUniqueID();
    action->m_Type = aaeTemporaryEffect;
    action->m_Parameters[1] = effect;
    AddAnimationAction(action);
}

void CDrawableElement::AddTemporaryGraphicEffect(CMapLocatedElement& other, uint8_t p0, uint8_t effect, uint8_t p2,
                                                 uint8_t p3)
{
    CAnimationAction* action = new CAnimationAction;
    action->m_From = GetPosition();
    action->m_To = other.GetPosition();
    // The action names the other element yet goes into this element's queue.
    action->m_Element = other.GetUniqueID();
    action->m_Type = aaeTemporaryEffect;
    action->m_Parameters[0] = p0;
    action->m_Parameters[1] = effect;
    action->m_Parameters[2] = p2;
    action->m_Parameters[3] = p3;
    AddAnimationAction(action);
}

// The type is decided now, not when the action is read. FlushAnimationsBefore skips such an
// action, so it stays queued until GetAnimationActionsAndClear or FlushAllAnimations takes it.
void CDrawableElement::AddUpdateGraphicTypeAction()
{
    uint8_t type = 0, subType = 0;
    DecideGraphicType(type, subType);
    QV_ASSERT_TEXT(type != c_UninitialisedByte && subType != c_UninitialisedByte, "Type!=0xcd && Subtype!=0xcd",
                   lmGraphics);
    CAnimationAction* action = new CAnimationAction;
    action->m_Element = NullElementID;
    action->m_Type = aaeUpdateGraphicType;
    action->m_GraphicSubtype = subType;
    action->m_GraphicType = type;
    action->m_Word1 = 255;
    action->m_Word2 = 1;
    AddAnimationAction(action);
}

void CDrawableElement::GraphicShout(CMapLocatedElement* target, const std::u16string& text, bool first, bool second,
                                    uint32_t durationMs, int32_t value)
{
    // A target for which IsInRevPos is false drops the shout silently; no target means the element
    // itself.
    if (target && !target->IsInRevPos())
        return;
    CAnimationAction* action = new CAnimationAction;
    action->m_Element = target ? target->GetUniqueID() : GetUniqueID();
    action->m_Type = aaeTextBubble;
    action->m_Shout.reset(new TShoutRecord{action->m_Element, value, first, second, durationMs});
    action->m_Text.reset(new std::u16string(text));
    AddAnimationAction(action);
}

// Shares aaeTextBubble with GraphicShout but fills m_Effect and m_EffectSlot instead of m_Shout
// and m_Text, so the type alone does not tell the two apart.
void CDrawableElement::AddEffectDisplayAction(CAnimationEffect* effect, uint32_t slot)
{
    CAnimationAction* action = new CAnimationAction;
    action->m_Element = GetUniqueID();
    action->m_Type = aaeTextBubble;
    action->m_Effect = effect;
    action->m_EffectSlot = slot;
    AddAnimationAction(action);
}

void CDrawableElement::AddAnimationEffect(CAnimationEffect* effect)
{
    QV_ASSERT(effect, lmGraphics);
    // Kind 0 only sets a flag: the record is not listed, so the element does not own it, and
    // RemoveAnimationEffect clears the flag again.
    if (effect->m_EffectKind == 0)
    {
        m_EffectPending = 1;
        return;
    }
    const int32_t tick = CurrentTick();
    effect->m_Tick = tick;
    // A record that is fading out and shown again has one owner list only.
    m_RemovedEffects.remove(effect);
    if (effect->m_Temporary)
        m_TemporaryEffects.push_back(effect);
    else
    {
        // Showing a listed effect again moves it to the end; a second entry would be deleted
        // twice.
        m_PersistentEffects.remove(effect);
        m_PersistentEffects.push_back(effect);
    }
    FlushRemovedEffectsBefore(tick);
}

void CDrawableElement::RemoveAnimationEffect(CAnimationEffect* effect)
{
    QV_ASSERT(effect, lmGraphics);
    if (effect->m_EffectKind == 0)
    {
        m_EffectPending = 0;
        return;
    }
    // The size tells whether the effect was listed. Temporary effects are not searched, so they
    // end at the return below.
    const size_t before = m_PersistentEffects.size();
    m_PersistentEffects.remove(effect);
    if (before == m_PersistentEffects.size())
        return;  // not shown here: the record stays its holder's
    // Restamped so that its age counts from the removal and the list stays in tick order.
    effect->m_Tick = CurrentTick();
    m_RemovedEffects.push_back(effect);
}

void CDrawableElement::GetAnimationActions(std::list<CAnimationAction*>& out, bool onlyLast) const
{
    out.clear();
    // With the graphics' last tick at 100, onlyLast picks the actions stamped 99. The pointers
    // stay the element's and die with the flush that reaches them.
    const int32_t wanted = TickMinus(GetGraphicsLastTick(), 1);
    for (CAnimationAction* action : m_Actions)
        if (!onlyLast || action->m_Tick == wanted)
            out.push_back(action);
}

void CDrawableElement::GetAnimationActionsAndClear(std::list<CAnimationAction*>& out)
{
    // Ownership moves to the caller, and out keeps what it already held, unlike in
    // GetAnimationActions.
    out.splice(out.end(), m_Actions);
}

void CDrawableElement::GetAnimationEffects(std::list<CAnimationEffect*>& out)
{
    const int32_t lastTick = GetGraphicsLastTick();
    // Flushing first keeps deleted records out of the result. With last tick 100 it drops stamps
    // before 99 and the loop below stops at 100, which leaves the temporary effects stamped 99.
    FlushEffectsBefore(lastTick);
    out.clear();
    out.insert(out.end(), m_PersistentEffects.begin(), m_PersistentEffects.end());
    for (CAnimationEffect* effect : m_TemporaryEffects)
    {
        if (effect->m_Tick >= lastTick)
            break;
        out.push_back(effect);
    }
}

void CDrawableElement::FlushAnimationsBefore(int32_t tick)
{
    for (auto it = m_Actions.begin(); it != m_Actions.end();)
    {
        CAnimationAction* action = *it;
        // The first young action ends the search. The test uses tick - 1: for 95, stamps before 94
        // go.
        if (!TickIsBefore(uint32_t(action->m_Tick), uint32_t(TickMinus(tick, 1))))
            break;
        // Stepped over, not deleted, so a type change is not lost to age and the actions behind it
        // are still tested.
        if (action->m_Type == aaeUpdateGraphicType)
        {
            ++it;
            continue;
        }
        GLog(lmGraphics, lsDebug, "Removing animation for element %I64X for %ld\n", GetUniqueID(), action->m_Tick);
        delete action;
        it = m_Actions.erase(it);
    }
    FlushEffectsBefore(tick);
}

void CDrawableElement::FlushEffectsBefore(int32_t tick)
{
    while (!m_TemporaryEffects.empty() &&
           TickIsBefore(uint32_t(m_TemporaryEffects.front()->m_Tick), uint32_t(TickMinus(tick, 1))))
    {
        delete m_TemporaryEffects.front();
        m_TemporaryEffects.pop_front();
    }
}

void CDrawableElement::FlushRemovedEffectsBefore(int32_t tick)
{
    while (!m_RemovedEffects.empty() &&
           TickIsBefore(uint32_t(m_RemovedEffects.front()->m_Tick), uint32_t(TickMinus(tick, 1))))
    {
        delete m_RemovedEffects.front();
        m_RemovedEffects.pop_front();
    }
}

// Ages are measured here by the graphics' last tick, not by the timer's current tick as when an
// action is added.
void CDrawableElement::FlushOldAnimations() { FlushAnimationsBefore(GetGraphicsLastTick()); }
void CDrawableElement::FlushOldEffects() { FlushEffectsBefore(GetGraphicsLastTick()); }
void CDrawableElement::FlushOldRemovedEffects() { FlushRemovedEffectsBefore(GetGraphicsLastTick()); }

// Deletes queued type changes too, which the flush by age spares. The removed effects are not
// touched, so the destructor deletes them itself.
void CDrawableElement::FlushAllAnimations(bool keepEffects)
{
    for (CAnimationAction* action : m_Actions)
    {
        if (action->m_Type != aaeUpdateGraphicType)
            GLog(lmGraphics, lsMinor, "FlushAllAnimations: Deleted a Replace action for element %I64X\n",
                 GetUniqueID());
        delete action;
    }
    m_Actions.clear();
    if (keepEffects)
        return;
    DeleteEffects(m_TemporaryEffects);
    DeleteEffects(m_PersistentEffects);
}
