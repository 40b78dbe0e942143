#include "faceplate/graphics/motion/C3DObjectCaches.h"

#include "groundwork/logger/Assert.h"

namespace
{
const char* const c_UnknownMoveType = "!\"Unknown move type\"";
}

C3DObjectCaches::C3DObjectCaches() = default;
C3DObjectCaches::~C3DObjectCaches() = default;

CMovement* C3DObjectCaches::CreateMovement(int32_t kind)
{
    CMovement* movement = nullptr;
    switch (kind) {
    case mkStatic: movement = m_StaticMovements.Take(); break;
    case mkFollowElement: movement = m_FollowMovements.Take(); break;
    case mkToPoint: movement = m_ToPointMovements.Take(); break;
    case mkUnit: movement = m_UnitMovements.Take(); break;
    case mkParticle: movement = m_ParticleMovements.Take(); break;
    default: QV_ASSERT_TEXT(false, c_UnknownMoveType, lmGraphics);
    }
    movement->Reset();
    return movement;
}

void C3DObjectCaches::FreeMovement(CMovement* movement)
{
    switch (movement->GetKind()) {
    case mkStatic: m_StaticMovements.GiveBack(static_cast<CMoveStatic*>(movement)); break;
    case mkFollowElement: m_FollowMovements.GiveBack(static_cast<CMoveFollowElement*>(movement)); break;
    case mkToPoint: m_ToPointMovements.GiveBack(static_cast<CMoveToPoint*>(movement)); break;
    case mkUnit: m_UnitMovements.GiveBack(static_cast<CMoveUnit*>(movement)); break;
    case mkParticle: m_ParticleMovements.GiveBack(static_cast<CMoveParticle*>(movement)); break;
    default: QV_ASSERT_TEXT(false, c_UnknownMoveType, lmGraphics);
    }
}
