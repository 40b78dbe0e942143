#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/animation/C3DAnimations.h"

#include "bedrock/elements/CDrawableElement.h"
#include "groundwork/logger/Assert.h"

namespace
{
const char* const c_UnknownMoveType = "!\"Unknown move type\"";
constexpr int32_t cetGraphicsParticlesAdditive = 17;
}  // namespace

C3DObjectCaches::C3DObjectCaches() : m_GraphicRecords(500), m_ElementRecords(200) {}
C3DObjectCaches::~C3DObjectCaches() = default;

CMovement* C3DObjectCaches::CreateMovement(int32_t kind)
{
    CMovement* movement = nullptr;
    switch (kind)
    {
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
    switch (movement->GetKind())
    {
    case mkStatic: m_StaticMovements.GiveBack(static_cast<CMoveStatic*>(movement)); break;
    case mkFollowElement: m_FollowMovements.GiveBack(static_cast<CMoveFollowElement*>(movement)); break;
    case mkToPoint: m_ToPointMovements.GiveBack(static_cast<CMoveToPoint*>(movement)); break;
    case mkUnit: m_UnitMovements.GiveBack(static_cast<CMoveUnit*>(movement)); break;
    case mkParticle: m_ParticleMovements.GiveBack(static_cast<CMoveParticle*>(movement)); break;
    default: QV_ASSERT_TEXT(false, c_UnknownMoveType, lmGraphics);
    }
}

C3DAnimation* C3DObjectCaches::TakeGraphicRecord(uint8_t type, uint8_t subtype)
{
    QV_ASSERT_TEXT(type <= cetGraphicsParticlesAdditive, "inType <= cetGraphicsParticlesAdditive", lmGraphics);
    C3DAnimation* record = m_GraphicRecords.Take();
    record->Reset(type, subtype);
    return record;
}

C3DAnimations* C3DObjectCaches::TakeElementRecord(CDrawableElement* element)
{
    QV_ASSERT_TEXT(element && element->GetType() > cetGraphicsParticlesAdditive,
                   "inElement->GetElementType() > cetGraphicsParticlesAdditive", lmGraphics);
    C3DAnimations* driver = m_ElementRecords.Take();
    driver->AttachToElement(element);
    return driver;
}

void C3DObjectCaches::FreeRecord(C3DAnimation* record)
{
    if (record->m_Cache == &m_GraphicRecords)
    {
        record->Reset(0, 0);
        record->DeleteAP();
        m_GraphicRecords.GiveBack(record);
        return;
    }
    auto* driver = static_cast<C3DAnimations*>(record);
    driver->Detach();
    driver->DeleteAP();
    m_ElementRecords.GiveBack(driver);
}

void C3DObjectCaches::ReleaseAnimation(CAnimation* animation)
{
    auto* record = dynamic_cast<C3DAnimation*>(animation);
    if (!record || (record->m_Cache != &m_GraphicRecords && record->m_Cache != &m_ElementRecords))
    {
        GLog(lmGraphics, lsSevere, "Animation %p released to caches it does not come from\n",
             static_cast<const void*>(animation));
        return;
    }
    const std::thread::id graphics = m_GraphicsThread.load();
    if (graphics == std::thread::id() || graphics == std::this_thread::get_id())
    {
        FreeRecord(record);
        return;
    }
    std::lock_guard<std::mutex> hold(m_ReleaseLock);
    m_QueuedReleases.push_back(record);
}

std::vector<C3DAnimation*> C3DObjectCaches::TakeQueuedReleases()
{
    std::vector<C3DAnimation*> taken;
    std::lock_guard<std::mutex> hold(m_ReleaseLock);
    taken.swap(m_QueuedReleases);
    return taken;
}

void C3DObjectCaches::ApplyQueuedReleases()
{
    for (C3DAnimation* record : TakeQueuedReleases())
        FreeRecord(record);
}
