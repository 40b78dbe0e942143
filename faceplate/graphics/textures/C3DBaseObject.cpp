/*
 * Counts the uses of an object and binds its current device slot to a texture stage. The derived
 * class supplies the slot, and the manager is looked up on every call instead of being stored.
 */
#include "faceplate/graphics/textures/C3DBaseObject.h"

#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "groundwork/logger/Assert.h"
#include "platform/device/CGfxDevice.h"

C3DBaseObject::~C3DBaseObject()
{
    QV_ASSERT_TEXT(m_UsageCount == 0, "m_UsageCount == 0", lmGraphics);
}

void C3DBaseObject::Release()
{
    QV_ASSERT_TEXT(m_UsageCount > 0, "m_UsageCount > 0", lmGraphics);
    // The object must come from new, and a caller must not touch it after giving up its use.
    if (--m_UsageCount == 0)
        delete this;
}

void C3DBaseObject::ApplyToStage(uint32_t stage, float frame)
{
    QV_ASSERT_TEXT(frame >= 0.f && frame < 1.f, "inFrame>=0 && inFrame<1", lmGraphics);
    C3DManager* manager = Manager();
    if (!manager)
        return;
    const int32_t slot = GetDeviceTexture(frame);
    // Unbinding keeps the stage from drawing with the texture bound before.
    if (slot < 0)
    {
        if (CGfxDevice* device = manager->GetDevice())
            (void)device->SetTexture(stage, nullptr);
    }
    else
        manager->ApplyTexture(slot, stage);
}

C3DManager* C3DBaseObject::Manager()
{
    C3DContentManager* content = C3DContentManager::GetInstance();
    return content ? content->GetManager() : nullptr;
}
