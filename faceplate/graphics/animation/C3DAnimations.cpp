/*
 * Keeps an element's queue of animation actions in step with the graphics tick. StartTickActions
 * first resets a driver that has fallen behind or whose element was recycled, then takes the
 * element's new actions, filters and queues them, and gives the movement a view of the queue.
 * HandleAction later plays one action, fixes its end time and passes moves on to the movement.
 * m_ActionCount links the two sides: Enqueue adds an action's weight and HandleAction subtracts
 * the same weight. An element must be attached before any of this, and Detach drops all that
 * refers to it.
 */
#include "faceplate/graphics/animation/C3DAnimations.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/graphics/C3DGraphicsServices.h"
#include "bedrock/identity/TElementState.h"
#include "bedrock/graphics/CAnimPU.h"
#include "faceplate/graphics/animation/C3DAnimationSequences.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/motion/C3DViewServices.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/objects/K3OModel.h"
#include "groundwork/logger/Assert.h"

namespace
{
// Actions of this type are dropped when a tick's actions are taken, and HandleAction ignores them
// too.
constexpr int32_t c_IgnoredKind = 3;
constexpr int32_t c_ForwardKind = 13;
constexpr uint8_t c_UnitType = 33;  // cetUnit
// Weights are fractions such as 1/3, so adding and subtracting them can leave a tiny negative
// rest; only a sum below this counts as an error.
constexpr float c_NegativeSlack = -0.0001f;
// Element states below this one set m_Dead.
constexpr int32_t c_FirstAliveState = 16;

const C3DViewServices* View()
{
    return C3DViewServices::GetCurrent();
}

C3DUnitServices* UnitServices()
{
    CGraphicCore* graphics = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr;
    return graphics ? graphics->GetUnitServices() : nullptr;
}

// Falls back to 1 when there is no view or its tick length is 0, so callers never work with a zero
// length.
uint32_t ViewTickLength()
{
    const C3DViewServices* view = View();
    const uint32_t length = view ? view->GetTickLength() : 0;
    return length ? length : 1;
}
}  // namespace

C3DAnimations::C3DAnimations() = default;

C3DAnimations::~C3DAnimations() = default;

// The weight is in ticks: a move of speed 0.5 takes 2, one of speed 2 takes 0.5. A change of
// graphic type takes no time, and other actions fill one tick. The speed test also guards the
// division.
float C3DAnimations::GetActionCount(const CAnimationAction& action)
{
    switch (action.m_Type)
    {
    case aaeMove: return action.m_MoveSpeed[0] > 0.f ? 1.f / action.m_MoveSpeed[0] : 0.f;
    case aaeUpdateGraphicType: return 0.f;
    default: return 1.f;
    }
}

// Brings a driver taken from the caches back to a blank state for its new element. A null element
// is accepted and leaves default values.
void C3DAnimations::AttachToElement(CDrawableElement* element)
{
    m_Element = element;
    m_PendingAnimation = GAC_DEFAULT_VALUE;
    m_EffectHighlight = 0;
    m_DirectModeLocation = CMapLocation();
    C3DAnimation::Reset(element ? element->GetGraphicType() : 0, element ? element->GetGraphicSubtype() : 0);
    m_ActionQueue.clear();
    m_ActionCount = 0.f;
    m_Effects.clear();
    m_EffectInstances.clear();
    std::fill(std::begin(m_SlotEffects), std::end(m_SlotEffects), nullptr);
    // Makes the next tick count as the first, so that an old m_LastTime isn't taken for a delay.
    m_Started = 0;
    m_AnimData.object = element ? element->GetGraphicSubtype() : GAC_DEFAULT_VALUE;
    m_AnimData.animation = GAC_DEFAULT_VALUE;
    m_AnimData.wait = G3D_WAIT_FOR_ANIMATION_END;
    // The element is attached before the movement is created, because a new movement starts on the
    // element's cell.
    m_Instance.AttachElement(element);
    m_Instance.CreateMovement();
    // StartTickActions compares this stamp to notice that the record now stands for another
    // element.
    m_RecycleStamp = element ? element->GetUniqueID().GetRecycleCounter() : 0;
}

// Clearing the queue deletes its actions, which the driver owns; m_Effects only borrows the
// element's records, so just the pointers go.
void C3DAnimations::Detach()
{
    m_ActionQueue.clear();
    m_ActionCount = 0.f;
    m_Effects.clear();
    m_EffectInstances.clear();
    DropSubObjectMovement();
    ResetAP();
    m_Instance.SetMovement(nullptr);
    m_Instance.AttachElement(nullptr);
    m_Element = nullptr;
}

void C3DAnimations::SetVisible(bool visible, uint32_t time)
{
    const uint8_t value = visible ? 1 : 0;
    const bool changed = value != m_Visible;
    m_Visible = value;
    const C3DObjectDefinition* definition = m_Instance.GetDefinition();
    // Holds a time only directly after a real change: showing a hidden element at 500 stores 500,
    // and repeating the call at 600 stores 0. Objects that are always drawn keep 0, as their
    // visibility never really changes.
    m_VisibilityChangeTime = changed && !(definition && definition->m_AlwaysVisible) ? time : 0;
}

// A request made while anything but a standing animation is current is ignored, not kept for
// later.
void C3DAnimations::SetPendingAnimation(uint8_t animation)
{
    if (m_AnimData.animation == gaStand || m_AnimData.animation == gaStandShowOff)
        m_PendingAnimation = animation;
}

void C3DAnimations::DropActions(bool keepGraphicChanges)
{
    for (auto it = m_ActionQueue.begin(); it != m_ActionQueue.end();)
    {
        if (keepGraphicChanges && (*it)->m_Type == aaeUpdateGraphicType)
            ++it;
        else
            it = m_ActionQueue.erase(it);
    }
    // Summed anew from what is left, so that the count always matches the queue; kept graphic
    // changes weigh 0.
    m_ActionCount = 0.f;
    for (const auto& action : m_ActionQueue)
        m_ActionCount += GetActionCount(*action);
}

// Empties each slot whose effect is no longer the one the unit reports there. Without unit
// services nothing can be confirmed, so all filled slots are emptied. The stored pointer is only
// compared, since its record may already be gone.
void C3DAnimations::ResynchroniseEffects()
{
    C3DUnitServices* units = UnitServices();
    for (uint32_t slot = 0; slot < uint32_t(c_EffectSlots); ++slot)
    {
        const CAnimationEffect* shown = m_SlotEffects[slot];
        if (!shown || !m_Element)
            continue;
        // The unit lets an effect go from its lists when the slot changes; here only the
        // slot is forgotten.
        if (units && units->GetSlotEffect(*m_Element, int32_t(slot)) == shown)
            continue;
        GLog(lmContent, lsDebug, "(%ld)unit %I64X needs to resync effects: effect %d deleted and reset\n",
             long(CDrawableElement::GetGraphicsLastTick()), m_Element->GetUniqueID(), int32_t(slot));
        m_SlotEffects[slot] = nullptr;
    }
}

// The slot written is the one in the driver of `unit`, which need not be this driver's element. If
// the unit has replaced the effect by now, the slot is emptied instead of showing an outdated one.
void C3DAnimations::HandEffectToSlot(CMapLocatedElement& unit, const CAnimationEffect* effect, uint32_t slot)
{
    C3DUnitServices* units = UnitServices();
    CDrawableElement* drawable = ElementCast<CDrawableElement>(&unit);
    auto* driver = drawable ? dynamic_cast<C3DAnimations*>(drawable->GetAnimations()) : nullptr;
    if (!units || !driver || slot >= uint32_t(c_EffectSlots))
        return;
    unit.Lock();
    const bool current = units->GetSlotEffect(unit, int32_t(slot)) == effect;
    unit.Unlock();
    driver->m_SlotEffects[slot] = current ? effect : nullptr;
}

// Catches up by skipping: what was queued is given up and the element is shown where it stands
// now. Needs m_Element.
void C3DAnimations::ResetFallenBehind()
{
    // Queued changes of graphic type survive, as the element would otherwise keep its old look.
    DropActions(true);
    m_Element->FlushOldAnimations();
    // A fresh walk movement stands on the element's cell: arrived.
    m_Instance.CreateMovement();
    GLog(lmGraphics, lsDebug9, "###TICK### Reset element animation for %I64X\n", m_Element->GetUniqueID());
    ResetAP();
    DropSubObjectMovement();
    m_AnimData = TAnimData{GAC_DEFAULT_VALUE, GAC_DEFAULT_VALUE, GAC_DEFAULT_VALUE, false};
    m_Instance.Reset();
    m_PendingAnimation = GAC_DEFAULT_VALUE;
    if (m_Element->IsElementOfType(c_UnitType))
        ResynchroniseEffects();
}

// The record is the same but its identity is new, so unlike ResetFallenBehind this also drops
// graphic changes and effect objects, which belonged to the former element.
void C3DAnimations::ResetRecycled()
{
    GLog(lmGraphics, lsDebug9, "###TICK### Reset recycled element animation for %I64X\n", m_Element->GetUniqueID());
    m_Instance.AttachElement(m_Element);
    m_Instance.CreateMovement();
    m_Instance.Reset();
    DropActions(false);
    m_EffectInstances.clear();
    ResetAP();
    DropSubObjectMovement();
    m_AnimData = TAnimData{GAC_DEFAULT_VALUE, GAC_DEFAULT_VALUE, GAC_DEFAULT_VALUE, false};
    // Without the new stamp the driver would be reset again on every tick.
    m_RecycleStamp = m_Element->GetUniqueID().GetRecycleCounter();
    m_PendingAnimation = GAC_DEFAULT_VALUE;
    if (m_Element->IsElementOfType(c_UnitType))
        ResynchroniseEffects();
}

bool C3DAnimations::AcceptMove(const CAnimationAction& action) const
{
    // Moves come from the server's rules: a bad one is skipped and the walk snaps back at the
    // next synchronisation.
    if (!(action.m_MoveSpeed[1] > 0.f))
    {
        LogRecoverable(lmGraphics, "Move of %I64X with PercentOfMovement %f skipped\n", m_Element->GetUniqueID(),
                       action.m_MoveSpeed[1]);
        return false;
    }
    if (!(action.m_MoveSpeed[0] > 0.f))
    {
        LogRecoverable(lmGraphics, "Move of %I64X with speed %f skipped\n", m_Element->GetUniqueID(),
                       action.m_MoveSpeed[0]);
        return false;
    }
    // A step reaches a neighbouring cell at most: 10,10 to 11,10 passes, 10,10 to 12,10 is
    // refused.
    if (action.m_From.Map != action.m_To.Map || action.m_From.DistanceLMax(action.m_To) > 1)
    {
        LogRecoverable(lmGraphics, "Move of %I64X from %d,%d to %d,%d is no step on one map: skipped\n",
                       m_Element->GetUniqueID(), action.m_From.x, action.m_From.y, action.m_To.x, action.m_To.y);
        return false;
    }
    return true;
}

// Takes ownership. The weight must come from GetActionCount, as HandleAction subtracts what that
// returns.
void C3DAnimations::Enqueue(std::unique_ptr<CAnimationAction> action)
{
    const float weight = GetActionCount(*action);
    m_ActionCount += weight;
    GLog(lmGraphics, lsDebug2, "###TICK ACTION### m_ActionCount=%f, Action=%d, For Tick %d\n", m_ActionCount,
         action->m_Type, action->m_Tick);
    if (action->m_Type == aaeMove)
        GLog(lmGraphics, lsDebug2, "###TICK MOVE### Speed=%f, Percent=%f, Source=%d,%d, Target=%d,%d\n",
             action->m_MoveSpeed[0], action->m_MoveSpeed[1], action->m_From.x, action->m_From.y, action->m_To.x,
             action->m_To.y);
    // The pointer is moved last because the log lines above still read the action.
    m_ActionQueue.push_back(std::move(action));
}

// The order matters: resets come before the new actions are fetched, or they would throw those
// away, and the movement is synchronised last, when the queue is complete.
void C3DAnimations::StartTickActions(uint32_t time)
{
    if (!m_Element)
        return;
    const C3DViewServices* view = View();
    const uint32_t tick = view ? view->GetGraphicsTick() : uint32_t(CDrawableElement::GetGraphicsLastTick());
    if (!m_ActionQueue.empty())
        GLog(lmGraphics, lsDebug2, "###StartTickActions for %I64X at time %u, tick %d; ActionCount=%d\n",
             m_Element->GetUniqueID(), time, tick, int32_t(m_ActionQueue.size()));
    if (!m_Effects.empty())
        GLog(lmGraphics, lsDebug2, "###StartTickEffects for %I64X at time %u, tick %d; ActionCount=%d\n",
             m_Element->GetUniqueID(), time, tick, int32_t(m_Effects.size()));
    const bool firstTick = m_Started == 0;
    m_Started = 1;
    m_Dead = m_Element->GetElementState() < c_FirstAliveState ? 1 : 0;
    m_TickTime = time;

    if (m_Element->GetUniqueID().GetRecycleCounter() == m_RecycleStamp)
    {
        // Slow means that more than a tick has passed since m_LastTime; the first tick has no
        // earlier time to compare with.
        const bool slow = !firstTick && ElapsedMs(time, m_LastTime) > int32_t(ViewTickLength());
        // The signed difference stays right when the counter wraps. An element last visible at
        // tick 100 is in order at 101 (difference 0) and counts as unseen at 102 (difference -1).
        const bool unseen = int32_t(m_Element->GetLastVisibleTick() + 1 - tick) < 0;
        if (slow || unseen)
            ResetFallenBehind();
    }
    else
    {
        ResetRecycled();
    }

    std::list<CAnimationAction*> fresh;
    m_Element->GetAnimationActionsAndClear(fresh);
    m_Element->GetAnimationEffects(m_Effects);
    m_Instance.UpdateFromElement();

    // In direct mode moves aren't animated; the movement is placed by position below.
    const bool direct = view && view->GetMoveMode() >= 0;
    for (CAnimationAction* raw : fresh)
    {
        // Ownership is taken before the filters, so that skipped actions are deleted.
        std::unique_ptr<CAnimationAction> action(raw);
        if (action->m_Type == c_IgnoredKind || (direct && action->m_Type == aaeMove))
            continue;
        if (action->m_Type == aaeMove && !AcceptMove(*action))
            continue;
        Enqueue(std::move(action));
    }

    CMovement* movement = m_Instance.GetCurrentMovement();
    if (direct && movement)
    {
        // Uses the position noted on the previous tick, so the drawn element trails by one tick;
        // the first time, when no map is noted yet, the current position serves. The offsets of
        // 0.5 put it in the middle of the cell.
        const CMapLocation previous = m_DirectModeLocation.Map ? m_DirectModeLocation : m_Element->GetPosition();
        movement->SetLocation(AccurateLocation(previous, 0.5f, 0.5f));
        m_DirectModeLocation = m_Element->GetPosition();
    }
    if (movement)
    {
        // The movement gets borrowed pointers in queue order; m_ActionQueue remains the owner.
        std::vector<const CAnimationAction*> copy;
        copy.reserve(m_ActionQueue.size());
        for (const auto& action : m_ActionQueue)
            copy.push_back(action.get());
        movement->SynchronizeTick(m_TickTime, std::move(copy));
    }
}

// Plays one action but leaves it in m_ActionQueue, so removing it is up to the caller.
void C3DAnimations::HandleAction(CAnimationAction& action, uint32_t time, bool withAnimation)
{
    if (action.m_Type == c_IgnoredKind)
        return;
    GLog(lmGraphics, lsDebug2, "###HANDLE ACTION### m_ActionCount=%f, ActionType=%d, QueueSize=%d\n", m_ActionCount,
         action.m_Type, int32_t(m_ActionQueue.size()));
    const float weight = GetActionCount(action);
    // With a tick length of 600, a move of speed 2 weighs 0.5 and ends 300 after `time`. Set
    // before the move is handled, which reads it.
    m_ActionEndTime = time + uint32_t(std::lround(weight * float(ViewTickLength())));
    if (withAnimation)
        AddAnimation(action, time);
    if (action.m_Type == aaeMove)
    {
        GLog(lmGraphics, lsDebug9, "Handle action aaeMove for element %I64X at time %d\n",
             m_Element ? m_Element->GetUniqueID() : TUniqueID(), time);
        GLog(lmGraphics, lsDebug9, "###ACT### Dest=%d,%d, inTime=%u\n", action.m_To.x, action.m_To.y, time);
        HandleMoveAction(action, time);
    }
    m_ActionCount -= weight;
    // Small rounding remainders stay in the count; a larger shortfall is logged and cleared so
    // that it can't distort later sums.
    if (m_ActionCount < c_NegativeSlack)
    {
        LogRecoverable(lmGraphics, "Action weight of %I64X went below zero (%f): reset\n",
                       m_Element ? m_Element->GetUniqueID() : TUniqueID(), m_ActionCount);
        m_ActionCount = 0.f;
    }
}

void C3DAnimations::HandleMoveAction(CAnimationAction& action, uint32_t time)
{
    if (action.m_Type != aaeMove)
        return;
    // A step that follows another finds the walk already current and leaves it running, so the
    // stride isn't restarted at each cell.
    if (m_AnimData.animation != gaWalk)
        m_Instance.StartAnimation(0);
    GLog(lmGraphics, lsDebug9, "C3DAnimations::HandleMoveAction end\n");
    if (CMovement* movement = m_Instance.GetCurrentMovement())
        movement->HandleAction(action, time, m_ActionEndTime);
}

// Gives 0 for a null element, without a view, and for anything that isn't flying.
float C3DAnimations::FlightHeightOf(const CMapLocatedElement* element) const
{
    const C3DViewServices* view = View();
    return element && view && element->GetCorporealState() == _FLYING_CORPOREAL_ ? view->GetFlightHeight() : 0.f;
}

// An always visible definition gives a result other than 0 even while m_Visible is 0.
uint8_t C3DAnimations::GetStateFlags()
{
    const C3DObjectDefinition* definition = m_Instance.GetDefinition();
    return uint8_t(m_Visible | (definition ? definition->m_AlwaysVisible : 0));
}
