/*
 * Drives one animated object from a queue of commands held in its CAnimPU. Process moves the
 * object, checks whether the current wait is over and, if so, has RunCommands fetch the next
 * animation data, pass on signals and wrap detached sub-units in new records for the caller.
 * m_AnimData carries the current object, animation and wait between these steps, and m_Instance
 * shows them. Records and sub-object movements come from the content manager's caches and are
 * handed back there.
 */
#include "faceplate/graphics/animation/C3DAnimation.h"

#include <memory>

#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/graphics/CAnimPU.h"
#include "faceplate/graphics/animation/AnimationRandom.h"
#include "faceplate/graphics/animation/C3DAnimationSequences.h"
#include "faceplate/graphics/animation/C3DAnimations.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/motion/C3DViewServices.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/objects/K3OModel.h"
#include "groundwork/logger/Assert.h"

namespace
{
constexpr uint8_t c_SubAnimationType = 14;
constexpr uint8_t c_NoObject = GAC_DEFAULT_VALUE;

C3DObjectCaches* Caches()
{
    C3DContentManager* content = C3DContentManager::GetInstance();
    return content ? &content->GetCaches() : nullptr;
}

const C3DCamera* ViewCamera()
{
    const C3DViewServices* view = C3DViewServices::GetCurrent();
    return view ? view->GetCamera() : nullptr;
}
}  // namespace

C3DAnimation::C3DAnimation() = default;

C3DAnimation::C3DAnimation(uint8_t type, uint8_t subtype)
{
    if (type != 0)
        m_Instance.SetType(type, subtype, gaStand);
}

C3DAnimation::~C3DAnimation()
{
    DropSubObjectMovement();
}

// The movement goes back to the caches rather than to delete. Clearing the pointer makes a
// repeated call harmless, as when the destructor follows Reset.
void C3DAnimation::DropSubObjectMovement()
{
    if (!m_SubObjectMovement)
        return;
    if (C3DObjectCaches* caches = Caches())
        caches->FreeMovement(m_SubObjectMovement);
    m_SubObjectMovement = nullptr;
}

void C3DAnimation::Reset(uint8_t type, uint8_t subtype)
{
    m_StartTime = 0;
    m_ShowOffTime = 0;
    m_LastTime = 0;
    m_Visible = 1;
    m_Highlight = 0;
    m_Selected = 0;
    m_VisibilityChangeTime = 0;
    m_Dead = 0;
    m_Owner = nullptr;
    m_DetachedDone = 0;
    DropSubObjectMovement();
    // The unit is reset before its current data is read, so m_AnimData starts from the cleared
    // state; without a unit it is zeroed.
    ResetAP();
    m_AnimData = HasAP() ? GetAP()->GetCurrent() : TAnimData{};
    // The instance must not keep pointing at a movement that DropSubObjectMovement may just have
    // freed.
    m_Instance.SetMovement(nullptr);
    m_Instance.Reset();
    m_Instance.SetType(type, subtype, gaStand);
}

// A definition marked m_AlwaysVisible overrides m_Visible; without a definition a hidden object
// stays hidden.
bool C3DAnimation::IsShown()
{
    if (m_Visible)
        return true;
    const C3DObjectDefinition* definition = m_Instance.GetDefinition();
    return definition && definition->m_AlwaysVisible;
}

// Falls back to the owner's element, one level up only, and may return null.
CDrawableElement* C3DAnimation::SoundElement() const
{
    if (CDrawableElement* element = m_Instance.GetElement())
        return element;
    return m_Owner ? m_Owner->m_Instance.GetElement() : nullptr;
}

void C3DAnimation::HandleSignals()
{
    // Both signals are cleared in one go, so a sound raised while the object is hidden is dropped,
    // not played later.
    const uint8_t raised = GetAP()->GetAndClearSignals(asDetachedDone | asSound);
    if ((raised & asSound) && IsShown())
    {
        const CDrawableElement* element = SoundElement();
        MMIPostSoundEvent(element ? element->GetUniqueID() : NullElementID, m_Instance.GetType(), m_AnimData.object,
                          m_AnimData.animation);
    }
    // Passed on even when hidden, because the owner may be waiting for it in Process.
    if ((raised & asDetachedDone) && m_Owner)
        m_Owner->m_DetachedDone = 1;
}

// Takes one step from the unit. With no commands left it falls back to standing, or to the dead
// pose; otherwise it stores the next data and appends a record to newAnimations for each detached
// unit.
void C3DAnimation::RunCommands(uint32_t time, std::vector<C3DAnimation*>& newAnimations)
{
    CAnimPU* unit = GetAP();
    if (unit->GetCommandCount() == 0)
    {
        m_AnimData.animation = m_Dead ? uint8_t(gaDead) : uint8_t(gaStand);
        m_AnimData.wait = G3D_WAIT_FOR_ANIMATION_END;
        // Due 5000 to 14999 ms from now: at time 20000 with a remainder of 1234 it is 26234. A
        // value of 0 means that no show-off is planned.
        if (!m_Dead)
            m_ShowOffTime = time + 5000 + AnimationRand() % 10000;
        return;
    }
    std::vector<std::unique_ptr<CAnimPU>> detached;
    TAnimData data = unit->NextAnimation(detached);
    C3DObjectCaches* caches = Caches();
    for (std::unique_ptr<CAnimPU>& sub : detached)
    {
        // Units not taken over are freed with the vector.
        if (!caches)
            break;
        C3DAnimation* animation = caches->TakeGraphicRecord(c_SubAnimationType, c_NoObject);
        // The record's own unit is deleted before the detached one takes its place; release()
        // hands over ownership.
        animation->DeleteAP();
        animation->SetAP(sub.release());
        newAnimations.push_back(animation);
    }
    // A unit that never set an object keeps the one the instance shows.
    if (data.object == c_NoObject)
        data.object = m_AnimData.object;
    // Compared with the old m_AnimData, so this must come before it is overwritten below.
    const bool newObject = data.object != m_AnimData.object;
    if (newObject || data.animation != m_AnimData.animation)
    {
        if (newObject && data.object != c_NoObject)
            m_Instance.SetSubtype(data.object, data.animation == GAC_DEFAULT_VALUE ? int32_t(gaStand) : data.animation);
        m_Instance.StartAnimation(time, 1.0f);
    }
    m_AnimData = data;
    // Must follow the assignment, since the sound event reports the object and animation from
    // m_AnimData.
    HandleSignals();
    m_ShowOffTime = 0;
}

void C3DAnimation::RestartAnimation(uint32_t time, float speed)
{
    if (m_AnimData.animation != GAC_DEFAULT_VALUE)
        m_Instance.SetAnimation(m_AnimData.animation);
    m_Instance.StartAnimation(time, speed);
}

void C3DAnimation::RunEmittersIfShown(uint32_t time, std::vector<C3DAnimation*>& newAnimations)
{
    if (m_Instance.GetCurrentMovement() && IsShown())
        m_Instance.RunEmitters(time, newAnimations);
}

// Runs in three stages: move, decide whether the current animation is finished, then emit. The
// decision depends on m_AnimData.wait, which names the end of the animation, of the movement or of
// a detached animation.
void C3DAnimation::Process(uint32_t time, uint32_t, std::vector<C3DAnimation*>& newAnimations)
{
    CMovement* movement = m_Instance.GetCurrentMovement();
    if (movement)
    {
        if (movement->GetKind() != mkStatic)
            movement->Update(time);
        const AccurateLocation& where = movement->GetLocation();
        if (where.x <= 0 || where.y <= 0)
        {
            // A missile scattered over the map's edge: nothing sensible to draw it on.
            LogRecoverable(lmGraphics, "Sub-animation %p left the map at %d,%d: deleted\n",
                           static_cast<const void*>(this), where.x, where.y);
            CAnimPU* unit = GetAP();
            // Drops the pending commands and runs a lone delete, so m_AnimData holds its result
            // when Process returns.
            unit->Reset();
            std::vector<std::unique_ptr<CAnimPU>> none;
            if (unit->AddCommand(gacDelete, 0))
                m_AnimData = unit->NextAnimation(none);
            return;
        }
    }
    CAnimPU* unit = GetAP();
    const C3DObjectDefinition* definition = m_Instance.GetDefinition();
    const bool still = (definition && definition->m_Static) || !m_Instance.IsAnimated();
    // A still object takes this short way if it has no commands or asRelease is raised. With
    // commands and no asRelease it goes on to the full handling below.
    if (still && !(unit->GetCommandCount() != 0 && (unit->GetSignals() & asRelease) == 0))
    {
        if (unit->GetCommandCount() != 0 && m_AnimData.wait == G3D_WAIT_FOR_MOVE_END && movement &&
            movement->IsDone())
        {
            // Clearing the signal sends the remaining commands through the full handling on the
            // next call, unless it is raised again.
            unit->GetAndClearSignals(asRelease);
            std::vector<C3DAnimation*> fresh;
            RunCommands(time, fresh);
            newAnimations.insert(newAnimations.end(), fresh.begin(), fresh.end());
        }
        RunEmittersIfShown(time, newAnimations);
        return;
    }

    bool needed = false;
    if (m_AnimData.animation == GAC_DEFAULT_VALUE)
    {
        // Nothing has been chosen yet, so commands are fetched at once.
        needed = true;
        m_LastTime = time;
    }
    else
    {
        // Advanced whatever the wait is for, so the animation keeps playing while a movement or a
        // detached animation finishes.
        const bool ended = m_Instance.AdvanceAnimation(time);
        if (ended && m_AnimData.wait == G3D_WAIT_FOR_ANIMATION_END)
            needed = true;
        else if (m_AnimData.wait == G3D_WAIT_FOR_MOVE_END && movement && movement->IsDone())
            needed = true;
        else if (m_AnimData.wait == G3D_WAIT_FOR_DETACHED_ANIM_END && m_DetachedDone)
        {
            // Used up here, so one finished sub-animation ends one wait.
            m_DetachedDone = 0;
            needed = true;
        }
    }
    if (needed)
    {
        m_AnimData.wait = GAC_DEFAULT_VALUE;
        // Runs through commands that set no wait within this one call, until one sets a wait or
        // the queue is empty.
        while (m_AnimData.wait == GAC_DEFAULT_VALUE && unit->GetCommandCount() != 0)
        {
            std::vector<C3DAnimation*> fresh;
            RunCommands(time, fresh);
            if (!fresh.empty())
            {
                // Only the element's driver starts sub-units: one more here would never be driven.
                LogRecoverable(lmGraphics, "Sub-animation %p detached %d sub-units: deleted\n",
                               static_cast<const void*>(this), int32_t(fresh.size()));
                if (C3DObjectCaches* caches = Caches())
                    for (C3DAnimation* extra : fresh)
                        caches->FreeRecord(extra);
            }
        }
        // Still no wait means the queue is empty. A show-off that is due plays once and clears its
        // time; with no time set, RunCommands takes its empty branch and plans the next one;
        // otherwise the current animation repeats. With 26234 planned, standing repeats until it
        // ends at or after that time.
        if (m_AnimData.wait == GAC_DEFAULT_VALUE)
        {
            if (m_ShowOffTime != 0 && ElapsedMs(time, m_ShowOffTime) >= 0 && !m_Dead)
            {
                m_AnimData.animation = gaStandShowOff;
                m_AnimData.wait = G3D_WAIT_FOR_ANIMATION_END;
                m_ShowOffTime = 0;
            }
            else if (m_ShowOffTime == 0)
            {
                std::vector<C3DAnimation*> none;
                RunCommands(time, none);
            }
            else
            {
                m_AnimData.wait = G3D_WAIT_FOR_ANIMATION_END;
            }
        }
        // Restarts even an unchanged animation, which is what makes standing repeat.
        RestartAnimation(time, 1.0f);
    }
    if (m_AnimData.animation == GAC_DEFAULT_VALUE)
    {
        LogRecoverable(lmGraphics, "Animation %p has no animation at %u: standing\n", static_cast<const void*>(this),
                       time);
        m_AnimData.animation = gaStand;
    }
    m_Instance.SetAnimation(m_AnimData.animation);
    m_LastTime = time;
    RunEmittersIfShown(time, newAnimations);
}

// Draws the animation last set on the instance; Process has already applied the time.
void C3DAnimation::Draw(uint32_t, int32_t drawType)
{
    m_Instance.Draw(ViewCamera(), drawType, m_Instance.GetAnimation(), 0);
}
