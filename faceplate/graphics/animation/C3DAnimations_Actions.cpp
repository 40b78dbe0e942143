/*
 * Turns one queued animation action into commands for the element's animation unit and, for ranged
 * kinds, into a prepared movement for a sub-object. AddAnimation switches on the action type:
 * moves, deaths and attacks queue commands, while shouts, graphic changes and forwarded actions
 * act at once. Remote attacks, casts and effects go through AddRangedAnimation, which finds both
 * ends with TargetOf and FirePosition and parks the flight or standing movement in
 * m_SubObjectMovement. That slot holds one movement until Process gives it to the detached
 * sub-unit. Cases ending in break also pass the action to the element's own movement.
 */
#include <cmath>
#include <numbers>

#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/graphics/CAnimPU.h"
#include "faceplate/graphics/animation/AnimationRandom.h"
#include "faceplate/graphics/animation/C3DAnimationSequences.h"
#include "faceplate/graphics/animation/C3DAnimations.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/motion/C3DViewServices.h"
#include "faceplate/graphics/motion/CMoveToPoint.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DObject.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/objects/K3OModel.h"
#include "groundwork/logger/Assert.h"
#include "platform/gfxmath/GfxMath.h"
#include "bedrock/messages/MsgReaders.h"

namespace
{
constexpr int32_t c_ShoutKind = 4;
constexpr int32_t c_DeathKind = 5;
constexpr int32_t c_AttackKind = 7;
constexpr int32_t c_RemoteAttackKind = 8;
constexpr int32_t c_CastKind = 9;
constexpr int32_t c_EffectKind = 10;
constexpr int32_t c_ForwardKind = 13;
constexpr uint8_t c_UnitType = 33;  // cetUnit
// Lift added to target heights and to the element's own end of a returning missile. FirePosition
// adds none itself, so an outgoing missile starts at the height that method reports.
constexpr float c_AboveGround = 0.1f;
const TFacing c_Upright{0.f, 1.f};

CMapLocatedElement* FindElement(const TUniqueID& id)
{
    return ElementCast<CMapLocatedElement>(FindElementByID(id));
}

// A failed append only means a full or refused queue, which the unit logs itself.
void Command(CAnimPU& unit, uint8_t command, uint8_t argument)
{
    (void)unit.AddCommand(command, argument);
}

C3DObjectCaches& Caches()
{
    return C3DContentManager::GetInstance()->GetCaches();
}

// Puts a fresh movement of `kind` at `where`, at `height`, facing up the map.
CMovement* PlacedMovement(int32_t kind, const AccurateLocation& where, float height, uint32_t time)
{
    CMovement* movement = Caches().CreateMovement(kind);
    // At this stage a missile starts and ends at the same point, so the caller still has to set
    // the real destination or a target element.
    if (kind == mkToPoint)
        static_cast<CMoveToPoint*>(movement)->SetDestination(where);
    movement->SetLocation(where);
    movement->Attach(nullptr, false, true);
    movement->SetHeight(height);
    // A missile takes its facing from its flight at the first update.
    movement->SetFacingDirection(kind == mkToPoint ? TFacing{} : c_Upright, time);
    return movement;
}
}  // namespace

// Resolves the action's target to a point and a height, preferring a found element over m_To. If
// the action gives neither an element nor a map, where keeps the caller's value and height is 0.
void C3DAnimations::TargetOf(const CAnimationAction& action, AccurateLocation& where, float& height,
                             CMapLocatedElement*& targetElement) const
{
    const C3DViewServices* view = C3DViewServices::GetCurrent();
    targetElement = FindElement(action.m_Element);
    height = 0.f;
    if (targetElement)
    {
        if (view)
            view->GetElementLocation(*targetElement, where, &height);
        else
            where = AccurateLocation(targetElement->GetPosition(), 0.5f, 0.5f);
        height += c_AboveGround + FlightHeightOf(targetElement);
    }
    else if (action.m_To.Map)
    {
        where = AccurateLocation(action.m_To, 0.5f, 0.5f);
        height = (view ? view->GetGroundHeight(where) : 0.f) + c_AboveGround;
    }
}

// Gives the point where a missile leaves the element: the model's LinkFirePos link, turned by the
// element's facing and added to its location. Both early returns leave the element's own location
// and height in place, so the caller gets a start point even without a model or a link.
void C3DAnimations::FirePosition(AccurateLocation& where, float& height)
{
    CMovement* movement = m_Instance.GetCurrentMovement();
    const C3DViewServices* view = C3DViewServices::GetCurrent();
    const C3DCamera* camera = view ? view->GetCamera() : nullptr;
    const float ownHeight = camera ? m_Instance.GetHeight(*camera) : (movement ? movement->GetHeight() : 0.f);
    where = movement ? movement->GetLocation() : AccurateLocation(m_Element->GetPosition(), 0.5f, 0.5f);
    height = ownHeight;
    const C3DObjectDefinition* definition = m_Instance.GetDefinition();
    const C3DObject* model = definition ? definition->GetModel() : nullptr;
    if (!model || !movement)
        return;
    // The link is read for the frame and animation shown now, while the action is being queued,
    // not for the pose at the moment the missile's object appears.
    const std::optional<TGfxMatrix> link = model->GetLinkMatrix(m_Instance.GetFrame(), m_Instance.GetAnimation(), LinkFirePos);
    if (!link)
        return;
    const float x = link->m[12];
    const float y = link->m[13];
    const TFacing& facing = movement->GetFacingDirection();
    // Facing (1, 0) leaves the link offset as it is, while facing (0, 1) turns an offset of (1, 0)
    // into (0*1 + 1*0, 0*0 - 1*1) = (0, -1). The facing must have length 1, or the offset would be
    // scaled as well.
    const float c = facing.x;
    const float s = facing.y;
    where.AddOffset(c * x + s * y, c * y - s * x);
    height = link->m[14] + ownHeight;
}

// Prepares the sub-object's movement and queues the matching commands. False means that the
// element has no movement or the target lies on another map; nothing is queued then, and
// AddAnimation skips the movement's HandleAction too.
bool C3DAnimations::AddRangedAnimation(CAnimationAction& action, uint32_t time)
{
    if (m_SubObjectMovement)
    {
        // Two ranged actions before the first one's sub-unit started: the newer one wins.
        LogRecoverable(lmGraphics, "Ranged action of %I64X while a sub-object is prepared: the old one is dropped\n",
                       m_Element->GetUniqueID());
        DropSubObjectMovement();
    }
    AccurateLocation target;
    float targetHeight = 0.f;
    CMapLocatedElement* targetElement = nullptr;
    TargetOf(action, target, targetHeight, targetElement);
    CMovement* own = m_Instance.GetCurrentMovement();
    const AccurateLocation ownWhere = own ? own->GetLocation() : AccurateLocation(m_Element->GetPosition(), 0.5f, 0.5f);
    // Scatter and flight work on plain coordinates, so both ends must share a map. The test also
    // guarantees that own is not null where ownHeight is computed further down.
    if (!own || target.Map != ownWhere.Map)
    {
        const CMapLocation at = m_Element->GetPosition();
        const CMapLocation gfx = ownWhere;
        const CMapLocation there = targetElement ? targetElement->GetPosition() : CMapLocation();
        GLog(lmGraphics, lsMinor,
             "Attack of element on another map: %I64X is attacking %I64X\t loc: (%p)%d,%d; gfx loc: (%p)%d,%d; "
             "target's loc: (%p)%d,%d; dest: (%p)%d,%d\n",
             m_Element->GetUniqueID(), action.m_Element, static_cast<const void*>(at.Map), at.x, at.y,
             static_cast<const void*>(gfx.Map), gfx.x, gfx.y, static_cast<const void*>(there.Map), there.x, there.y,
             static_cast<const void*>(action.m_To.Map), action.m_To.x, action.m_To.y);
        return false;
    }
    CAnimPU& unit = *GetAP();
    // An effect action gets gaStand, and StartDetached delays the object only for gaCast and
    // gaRemoteAttack.
    const uint8_t animation = action.m_Type == c_RemoteAttackKind ? uint8_t(gaRemoteAttack)
                              : action.m_Type == c_CastKind       ? uint8_t(gaCast)
                                                                  : uint8_t(gaStand);
    Command(unit, gacSetAnimation, animation);
    if (action.m_Type == c_RemoteAttackKind)
    {
        // The scatter radius is 0.5 without a target and grows with the target's position offsets.
        // A remainder of at most 172 divided by 173 keeps the distance below the radius: 86 with
        // radius 0.5 gives about 0.25.
        const float radius = targetElement ? float((targetElement->GetPositionoffsets() + 1) / 2) + 0.5f : 0.5f;
        const float distance = float(AnimationRand() % 173) / 173.f * radius;
        const float angle = float(AnimationRand() % 360) * std::numbers::pi_v<float> / 180.f;
        target.AddOffset(std::cos(angle) * distance, std::sin(angle) * distance);
    }
    GLog(lmGraphics, lsDebug9, "Set SubObjectMovement for RemoteAttack/Cast for anim %p\n",
         static_cast<const void*>(this));

    // Parameters 0 and 1 are the projectile and the explosion, and 0 means none. Parameter 3 packs
    // a flag in bit 0 and a value above it: 7 sets the flag and passes 3 on as gacSetParm5.
    const uint8_t projectile = action.m_Parameters[0];
    const uint8_t explosion = action.m_Parameters[1];
    const float flight = FlightHeightOf(m_Element);
    // An action aimed at the element itself launches nothing: it shows the explosion attached to
    // the element, or just the animation set above if there is no explosion.
    if (targetElement != m_Element)
    {
        const float ownHeight = own->GetHeight() + c_AboveGround + flight;
        if (projectile)
        {
            // With bit 0 set the missile runs backwards: it starts at the target's point and heads
            // for this element, so the two heights are swapped as well.
            if (action.m_Parameters[3] & 1)
            {
                auto* missile = static_cast<CMoveToPoint*>(PlacedMovement(mkToPoint, target, targetHeight, time));
                missile->SetHeights(targetHeight, ownHeight);
                missile->SetTargetElement(m_Element);
                m_SubObjectMovement = missile;
            }
            else
            {
                AccurateLocation start;
                float startHeight = 0.f;
                FirePosition(start, startHeight);
                auto* missile = static_cast<CMoveToPoint*>(PlacedMovement(mkToPoint, start, startHeight, time));
                missile->SetHeights(startHeight, targetHeight);
                // A remote attack lands where its scatter put it; the others follow their target.
                if (targetElement && action.m_Type != c_RemoteAttackKind)
                    missile->SetTargetElement(targetElement);
                else
                    missile->SetDestination(target);
                m_SubObjectMovement = missile;
            }
        }
        else if (targetElement)
        {
            CMovement* attached = Caches().CreateMovement(mkFollowElement);
            attached->Attach(targetElement, false, true);
            // The difference has to be taken before SetHeight replaces the height it is based on:
            // a movement at 2.0 and a targetHeight of 2.5 give an offset of 0.5.
            attached->SetHeightOffset(targetHeight - attached->GetHeight());
            attached->SetHeight(targetHeight);
            attached->SetFacingDirection(c_Upright, time);
            m_SubObjectMovement = attached;
        }
        else
        {
            m_SubObjectMovement = PlacedMovement(mkStatic, target, targetHeight, time);
        }
        // An explosion without a projectile is shown as a quick effect. The simple fire sequence
        // covers a projectile alone and also the case with neither.
        const uint8_t sequence = projectile && explosion ? uint8_t(ANIM_EXPLODING_OBJECT_FIRE)
                                 : explosion             ? uint8_t(ANIM_QUICK_EFFECT)
                                                         : uint8_t(ANIM_SIMPLE_OBJECT_FIRE);
        Command(unit, gacSetParm1, sequence);
        Command(unit, gacSetParm2, projectile);
        Command(unit, gacSetParm3, explosion);
        Command(unit, gacSetParm4, action.m_Parameters[2]);
        Command(unit, gacSetParm5, uint8_t(action.m_Parameters[3] >> 1));
        (void)unit.AddSequence(ANIM_REMOTE_ATTACK);
        unit.Log(true);
    }
    else if (explosion)
    {
        CMovement* attached = Caches().CreateMovement(mkFollowElement);
        attached->Attach(m_Element, false, true);
        attached->SetHeightOffset(c_AboveGround + flight);
        attached->SetHeight(attached->GetHeight() + c_AboveGround + flight);
        attached->SetFacingDirection(c_Upright, time);
        m_SubObjectMovement = attached;
        Command(unit, gacSetParm1, ANIM_QUICK_EFFECT);
        Command(unit, gacSetParm3, explosion);
        (void)unit.AddSequence(ANIM_REMOTE_ATTACK);
    }
    return true;
}

void C3DAnimations::AddAnimation(CAnimationAction& action, uint32_t time)
{
    GLog(lmGraphics, lsDebug2, "###AddAnimation### ActionType=%d for tick %d at time %u\n", action.m_Type,
         action.m_Tick, time);
    CAnimPU& unit = *GetAP();
    CMovement* movement = m_Instance.GetCurrentMovement();
    switch (action.m_Type)
    {
    case aaeMove:
    {
        // The walk movement snaps onto the new map by itself; there is no walk to show.
        if (movement && movement->GetLocation().Map != action.m_From.Map)
        {
            LogRecoverable(lmGraphics, "Move of %I64X starts on another map than it is drawn on: not walked\n",
                           m_Element->GetUniqueID());
            return;
        }
        // A unit already walking only queues another wait on the walk, so the start sequence is
        // not played again between two moves. Either way the method returns before the shared
        // HandleAction call.
        if (m_AnimData.animation == gaWalk)
            (void)unit.AddAnimationAndWait(gaWalk, G3D_WAIT_FOR_WALK);
        else
            (void)unit.AddSequence(ANIM_START_WALKING);
        return;
    }
    case c_ShoutKind:
    {
        CMapLocatedElement* target = FindElement(action.m_Element);
        if (!target)
        {
            LogRecoverable(lmGraphics, "Shout of %I64X for unknown element %I64X skipped\n", m_Element->GetUniqueID(),
                           action.m_Element);
            break;
        }
        if (action.m_Shout)
        {
            // The interface copies both; a layer below the base element posts the same bubble.
            if (CBaseElement* speaker = ElementCast<CBaseElement>(m_Element))
                speaker->MMIShout(action.m_Shout.get(), action.m_Text.get());
            else
                (void)MMIPostMessage(mmcTextBubble, reinterpret_cast<TMMIParam>(action.m_Text.get()),
                                     reinterpret_cast<TMMIParam>(action.m_Shout.get()));
            action.m_Text.reset();
        }
        if (action.m_Effect && target->IsElementOfType(c_UnitType))
            HandEffectToSlot(*target, action.m_Effect, action.m_EffectSlot);
        break;
    }
    case c_DeathKind:
        GLog(lmGraphics, lsDebug9, "AddAnimation aaeDeath for %I64X\n", m_Element->GetUniqueID());
        (void)unit.AddAnimationSignalAndWait(gaDie, asSound, G3D_WAIT_FOR_ANIMATION_END);
        break;
    case c_AttackKind: (void)unit.AddSequence(ANIM_ATTACK); break;
    case c_RemoteAttackKind:
    case c_CastKind:
    case c_EffectKind:
        if (!AddRangedAnimation(action, time))
            return;
        break;
    case aaeUpdateGraphicType:
        m_Element->SetGraphicType(action.m_GraphicType, action.m_GraphicSubtype, 0);
        m_Instance.UpdateFromElement();
        if (action.m_Word2)
            m_Instance.CreateMovement();
        break;
    case c_ForwardKind:
    {
        // The inner action goes to the target's driver, which plays it from its own queue in its
        // own turn.
        CMapLocatedElement* target = FindElement(action.m_Element);
        CDrawableElement* drawable = ElementCast<CDrawableElement>(target);
        auto* driver = drawable ? dynamic_cast<C3DAnimations*>(drawable->GetAnimations()) : nullptr;
        if (!driver || !action.m_Forwarded)
        {
            LogRecoverable(lmGraphics, "Forwarded action of %I64X for %I64X without a driver: dropped\n",
                           m_Element->GetUniqueID(), action.m_Element);
            break;
        }
        // Elements are reused, so the driver must still belong to this element and to its current
        // use, which the recycle counter tells apart. Otherwise a stale action would play on a
        // different unit.
        if (driver->m_Element != drawable || driver->m_RecycleStamp != drawable->GetUniqueID().GetRecycleCounter())
        {
            GLog(lmGraphics, lsDebug9, "Forwarded action for recycled element %I64X dropped\n", action.m_Element);
            break;
        }
        // Count first: after the move below m_Forwarded is null and can no longer be read. The
        // other driver's count has to grow together with its queue.
        driver->m_ActionCount += GetActionCount(*action.m_Forwarded);
        driver->m_ActionQueue.push_back(std::move(action.m_Forwarded));
        break;
    }
    default: break;
    }
    GLog(lmGraphics, lsDebug9, "C3DAnimations::AddAnimation default handling\n");
    if (movement)
        movement->HandleAction(action, time, m_ActionEndTime);
}
