/*
 * Drives one element's animation frame by frame. Process advances the running animation and checks
 * m_AnimData.wait, the condition under which the next step may begin. Once it is met, queued unit
 * commands run first and then queued actions, until a new wait is set or nothing is left, and
 * StartCurrentAnimation starts the result. StartDetached gives a new sub-unit the movement held in
 * m_SubObjectMovement. StepWalk moves the element and chains walk actions, ShowEffects keeps one
 * object for each effect shown that way, and Draw paints those objects after the element.
 */
#include <algorithm>

#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/graphics/CAnimPU.h"
#include "faceplate/graphics/animation/AnimationRandom.h"
#include "faceplate/graphics/animation/C3DAnimationSequences.h"
#include "faceplate/graphics/animation/C3DAnimations.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/motion/C3DViewServices.h"
#include "faceplate/graphics/motion/CMoveToPoint.h"
#include "faceplate/graphics/motion/CMoveUnit.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/objects/K3OModel.h"
#include "groundwork/logger/Assert.h"

namespace
{
constexpr uint8_t c_EffectObjectType = 15;
constexpr uint8_t c_ShownAsObject = 1;
constexpr float c_MinSpeedUp = 0.01f;
constexpr float c_MaxSpeedUp = 9999.f;
const TFacing c_Upright{0.f, 1.f};

// Without a view, or with a length of 0, the result is 1, because callers divide by it.
uint32_t TickLength()
{
    const C3DViewServices* view = C3DViewServices::GetCurrent();
    const uint32_t length = view ? view->GetTickLength() : 0;
    return length ? length : 1;
}

const C3DCamera* Camera()
{
    const C3DViewServices* view = C3DViewServices::GetCurrent();
    return view ? view->GetCamera() : nullptr;
}

void FreeRecords(std::vector<C3DAnimation*>& records)
{
    if (C3DContentManager* content = C3DContentManager::GetInstance())
        for (C3DAnimation* record : records)
            content->GetCaches().FreeRecord(record);
    records.clear();
}

bool IsGraphicElementType(uint8_t type)
{
    return type == 14 || type == 15;
}
}  // namespace

// Binds a fresh sub-unit to the prepared movement and sets when its object appears. Process calls
// this only while m_SubObjectMovement is set. The chosen rate goes back through speed, so that the
// cast or fire animation runs at the rate the delay was worked out for.
void C3DAnimations::StartDetached(C3DAnimation* sub, uint32_t time, float& speed,
                                  std::vector<C3DAnimation*>& newAnimations)
{
    CAnimPU* unit = sub->GetAP();
    unit->ParseParms();
    sub->m_Owner = this;
    const C3DObjectDefinition* definition = m_Instance.GetDefinition();
    const bool animated = m_Instance.IsAnimated();
    int32_t delay = 0;
    if (m_AnimData.animation == gaCast)
    {
        // A time of -1 selects the fallback: a cast then releases at the end of its animation and
        // a remote attack halfway through, so an 800 ms remote attack has a delay of 400 ms.
        // Without an animation the fallback is 0.
        delay = definition ? definition->m_CastTime : -1;
        if (delay == -1)
            delay = animated ? m_Instance.GetAnimationTime() : 0;
    }
    else if (m_AnimData.animation == gaRemoteAttack)
    {
        delay = definition ? definition->m_FireTime : -1;
        if (delay == -1)
            delay = animated ? m_Instance.GetAnimationTime() / 2 : 0;
    }
    speed = float(90 + AnimationRand() % 30) / 100.f;
    const int32_t animationTime = animated ? m_Instance.GetAnimationTime() : 0;
    if (float(animationTime) * speed > float(TickLength()))
        speed = float(animationTime) / float(TickLength());
    // The attack plays `speed` times as fast, so its fire point comes that much sooner: a
    // delay stretched instead would start the missile's object long after the missile landed.
    sub->m_StartTime = time + uint32_t(std::max(0.f, float(delay) / speed));
    CMovement* movement = m_SubObjectMovement;
    // Clearing the member hands the movement over. If it stayed set, the next ranged action would
    // drop a movement the sub-unit still uses.
    m_SubObjectMovement = nullptr;
    sub->m_Instance.SetMovement(movement);
    if (movement->GetKind() == mkToPoint)
    {
        // The missile leaves at once; only its object waits for the delay.
        const uint8_t flightSpeed = unit->GetParm(252);
        // Parameter 252 counts in steps of 0.0001, and 0 stands for the default of 100, which
        // gives 0.01.
        const float missileSpeed = float(flightSpeed ? flightSpeed : 100) * 0.0001f;
        static_cast<CMoveToPoint*>(movement)->Launch(missileSpeed, float(unit->GetParm(251)) * 0.2f, 0.f);
    }
    newAnimations.push_back(sub);
}

void C3DAnimations::StartCurrentAnimation(uint32_t time, float speed)
{
    const uint32_t tickLength = TickLength();
    const int32_t sinceLast = ElapsedMs(time, m_AnimationStart);
    // A frame late by less than a tick keeps the animations on the tick's beat.
    uint32_t start = time;
    // With the last start at 1000, a tick of 500 and the time now 1530, the gap of 530 lies
    // between one and two ticks, so the start is set back to 1500. In other cases, and when
    // nothing was started before, the real time is used.
    if (m_AnimationStart != 0 && sinceLast >= int32_t(tickLength) && sinceLast < int32_t(2 * tickLength))
        start = m_AnimationStart + tickLength;
    // Must come before the length is read, so that it is the length of the new animation.
    if (m_AnimData.animation != GAC_DEFAULT_VALUE)
        m_Instance.SetAnimation(m_AnimData.animation);
    const int32_t animationTime = m_Instance.IsAnimated() ? m_Instance.GetAnimationTime() : 0;
    float s = speed;
    if (m_AnimData.animation == gaStand)
        s = float(100 + AnimationRand() % 25) / 100.f;
    else if (m_AnimData.animation == gaAttack)
    {
        s = float(90 + AnimationRand() % 30) / 100.f;
        // The attack has to fit into one tick: 1500 ms at rate 1.0 in a 1000 ms tick raises the
        // rate to 1.5, which plays it in exactly 1000 ms.
        if (float(animationTime) / s > float(tickLength))
            s = float(animationTime) / float(tickLength);
    }
    else
        GLog(lmGraphics, lsDebug9, "*** Start animation %d of length %d with speedup %f (tick time %d) at time %u\n",
             m_AnimData.animation, animationTime, s, tickLength, start);
    m_Instance.StartAnimation(start, s);
    m_AnimationStart = start;
}

// Moves the element and decides how a walk ends. During a walk Process only repeats the cycle; it
// is this method that changes the wait to G3D_WAIT_FOR_ANIMATION_END, which lets the last cycle
// finish before the next action is taken.
void C3DAnimations::StepWalk(uint32_t time)
{
    CMovement* movement = m_Instance.GetCurrentMovement();
    if (!movement)
        return;
    if (m_AnimData.animation != gaWalk)
    {
        if (movement->GetKind() == mkUnit && !movement->IsDone())
            movement->Update(time);
        return;
    }
    if (movement->IsDone() && !m_ActionQueue.empty())
    {
        CAnimationAction& next = *m_ActionQueue.front();
        GLog(lmGraphics, lsDebug9, "*!**** More actions at %u. next Action is %d ******\n", time, next.m_Type);
        if (next.m_Type != aaeMove)
        {
            GLog(lmGraphics, lsDebug9, "*!**** Action is not Move %u ******\n", time);
            m_AnimData.wait = G3D_WAIT_FOR_ANIMATION_END;
        }
        else if (movement->GetKind() == mkUnit)
        {
            // The next move is taken on in this same frame, so the walk goes on without a pause.
            // It is handled while still at the front, because next refers to it and pop_front
            // destroys it.
            HandleAction(next, time, false);
            m_ActionQueue.pop_front();
            m_AnimData.wait = G3D_WAIT_FOR_WALK;
            GLog(lmGraphics, lsDebug9, "*!**** Action is Move %u ******\n", time);
        }
    }
    movement->Update(time);
    if (movement->GetKind() == mkUnit && m_Instance.IsAnimated())
    {
        const C3DObjectDefinition* definition = m_Instance.GetDefinition();
        const double factor = definition ? definition->GetAnimationSpeedFactor(
                                               static_cast<CMoveUnit*>(movement)->GetActionSpeed())
                                         : 1.0;
        float speedUp = float(factor);
        // The negated test also catches NaN, for which both comparisons are false. A factor of
        // 12000 becomes 9999, while 0 and NaN become 0.01.
        if (!(speedUp >= c_MinSpeedUp && speedUp < 10000.f))
        {
            LogRecoverable(lmGraphics, "Walk speed-up %f of %I64X clamped\n", speedUp, m_Element->GetUniqueID());
            speedUp = speedUp >= c_MinSpeedUp ? c_MaxSpeedUp : c_MinSpeedUp;
        }
        m_Instance.ContinueAnimation(time, speedUp);
    }
    if (movement->IsDone())
        m_AnimData.wait = G3D_WAIT_FOR_ANIMATION_END;
}

void C3DAnimations::ShowEffects(uint32_t time, std::vector<C3DAnimation*>& newAnimations)
{
    CMovement* movement = m_Instance.GetCurrentMovement();
    if (movement)
        m_Instance.RunEmitters(time, newAnimations);
    // Effects taken off the element take their objects with them.
    std::erase_if(m_EffectInstances, [&](const TEffectInstance& shown) {
        // Only pointers are compared and the effect itself is not read, so it may already have
        // been deleted.
        return std::find(m_Effects.begin(), m_Effects.end(), shown.m_Effect) == m_Effects.end();
    });
    if (!movement)
        return;
    for (const CAnimationEffect* effect : m_Effects)
    {
        if (effect->m_EffectKind != c_ShownAsObject)
            continue;
        auto shown = std::find_if(m_EffectInstances.begin(), m_EffectInstances.end(),
                                  [&](const TEffectInstance& candidate) { return candidate.m_Effect == effect; });
        if (shown == m_EffectInstances.end())
        {
            // The object is made when the effect is first seen and gets its height offset once;
            // its location and facing are renewed on each later call.
            TEffectInstance made{effect, std::make_unique<C3DObjectInstance>()};
            made.m_Instance->SetType(c_EffectObjectType, uint8_t(effect->m_GraphicEffect), gaStand);
            made.m_Instance->StartAnimation(time);
            CMovement* standing = made.m_Instance->GetMovement(mkStatic);
            standing->SetHeightOffset(FlightHeightOf(m_Element));
            m_EffectInstances.push_back(std::move(made));
            // push_back invalidates the iterators, so shown has to be taken anew.
            shown = m_EffectInstances.end() - 1;
        }
        CMovement* standing = shown->m_Instance->GetMovement(mkStatic);
        standing->SetLocation(movement->GetLocation());
        standing->SetFacingDirection(c_Upright, time);
        shown->m_Instance->RunEmitters(time, newAnimations);
        shown->m_Instance->AdvanceAnimation(time);
    }
}

void C3DAnimations::Process(uint32_t time, uint32_t, std::vector<C3DAnimation*>& newAnimations)
{
    if (!m_Element)
        return;
    CAnimPU* unit = GetAP();
    CMovement* movement = m_Instance.GetCurrentMovement();
    const C3DObjectDefinition* definition = m_Instance.GetDefinition();
    // Short path for the graphic types when nothing can animate: only emitters and movement run.
    // Queued commands rule it out, because this path returns without running them.
    if (IsGraphicElementType(m_Instance.GetType()) && ((definition && definition->m_Static) || !m_Instance.IsAnimated()) &&
        unit->GetCommandCount() == 0)
    {
        if (movement && IsShown())
            m_Instance.RunEmitters(time, newAnimations);
        if (movement && movement->GetKind() != mkStatic)
            movement->Update(time);
        return;
    }

    bool needed = false;
    if (m_AnimData.animation == GAC_DEFAULT_VALUE)
    {
        needed = true;
        m_LastTime = time;
    }
    else
    {
        const bool ended = m_Instance.AdvanceAnimation(time);
        if (ended && m_AnimData.wait == G3D_WAIT_FOR_WALK)
        {
            // One step sound per walk cycle; the next cycle is counted from here.
            MMIPostSoundEvent(m_Element->GetUniqueID(), m_Instance.GetType(), m_AnimData.object, m_AnimData.animation);
            m_Instance.ContinueAnimation(time, m_Instance.GetSpeed());
        }
        // Each kind of wait has its own condition. The end of a walk cycle does not start anything
        // new, and m_DetachedDone is cleared so that it ends one wait only. Standing is cut short
        // as soon as an action is queued.
        if (ended && m_AnimData.wait == G3D_WAIT_FOR_ANIMATION_END)
            needed = true;
        else if (m_AnimData.wait == G3D_WAIT_FOR_MOVE_END && movement && movement->IsDone())
            needed = true;
        else if (m_AnimData.wait == G3D_WAIT_FOR_DETACHED_ANIM_END && m_DetachedDone)
        {
            m_DetachedDone = 0;
            needed = true;
        }
        else if (m_AnimData.animation == gaStand && !m_ActionQueue.empty())
            needed = true;
    }

    float speed = 1.0f;
    if (needed)
    {
        m_AnimData.wait = GAC_DEFAULT_VALUE;
        // Runs until something sets a wait or both queues are empty. Commands go before actions,
        // so what one action queued is worked off before the next action is taken.
        for (;;)
        {
            if (unit->GetCommandCount() != 0)
            {
                std::vector<C3DAnimation*> fresh;
                RunCommands(time, fresh);
                if (!fresh.empty())
                {
                    if (fresh.size() != 1 || !m_SubObjectMovement)
                    {
                        LogRecoverable(lmGraphics, "%I64X detached %d sub-units with%s a prepared movement: deleted\n",
                                       m_Element->GetUniqueID(), int32_t(fresh.size()),
                                       m_SubObjectMovement ? "" : "out");
                        FreeRecords(fresh);
                    }
                    else
                        StartDetached(fresh.front(), time, speed, newAnimations);
                }
                if (m_AnimData.wait != GAC_DEFAULT_VALUE)
                {
                    m_PendingAnimation = GAC_DEFAULT_VALUE;
                    break;
                }
                continue;
            }
            if (m_ActionQueue.empty())
                break;
            if (m_SubObjectMovement)
            {
                LogRecoverable(lmGraphics, "%I64X has a prepared sub-object nobody took: dropped\n",
                               m_Element->GetUniqueID());
                DropSubObjectMovement();
            }
            // The action leaves the queue before it is handled, so it stays alive even if handling
            // changes the queue, for example by appending to it.
            std::unique_ptr<CAnimationAction> action = std::move(m_ActionQueue.front());
            m_ActionQueue.pop_front();
            HandleAction(*action, time, true);
        }
        // Both queues ran dry without a wait, so m_PendingAnimation, if set, is played once.
        // Unlike in the loop, RunCommands is called here even with nothing queued.
        if (m_AnimData.wait == GAC_DEFAULT_VALUE)
        {
            if (m_PendingAnimation != GAC_DEFAULT_VALUE)
            {
                (void)unit->AddAnimationAndWait(m_PendingAnimation, G3D_WAIT_FOR_ANIMATION_END);
                m_PendingAnimation = GAC_DEFAULT_VALUE;
            }
            std::vector<C3DAnimation*> fresh;
            RunCommands(time, fresh);
            if (!fresh.empty())
            {
                LogRecoverable(lmGraphics, "%I64X detached %d sub-units without an action: deleted\n",
                               m_Element->GetUniqueID(), int32_t(fresh.size()));
                FreeRecords(fresh);
            }
        }
        StartCurrentAnimation(time, speed);
    }
    // Comes after the start, so that a walk begun in this frame already moves in it.
    StepWalk(time);

    if (m_AnimData.animation == GAC_DEFAULT_VALUE)
    {
        LogRecoverable(lmGraphics, "%I64X has no animation at %u: standing\n", m_Element->GetUniqueID(), time);
        m_AnimData.animation = gaStand;
    }
    // A stand chosen just above has not reached the instance yet, since StartCurrentAnimation
    // passes over GAC_DEFAULT_VALUE.
    m_Instance.SetAnimation(m_AnimData.animation);
    m_LastTime = time;
    if (IsShown())
        ShowEffects(time, newAnimations);
}

void C3DAnimations::Draw(uint32_t time, int32_t drawType)
{
    C3DAnimation::Draw(time, drawType);
    m_EffectHighlight = m_Element && m_Element->IsEffectPending() && m_Instance.GetAffiliation() == 1 ? 1 : 0;
    if (!IsShown())
        return;
    for (TEffectInstance& shown : m_EffectInstances)
        shown.m_Instance->Draw(Camera(), 1, shown.m_Instance->GetAnimation(), 0);
}
