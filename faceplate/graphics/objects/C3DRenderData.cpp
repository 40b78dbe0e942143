/*
 * Puts an instance's world matrix on the graphics device before it is drawn, and does nothing when
 * there is no device.
 */
#include "faceplate/graphics/objects/C3DRenderData.h"

#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/objects/C3DContentManager.h"

void C3DWorldMatrixData::Apply() const
{
    C3DContentManager* content = C3DContentManager::GetInstance();
    if (CGfxDevice* device = content && content->GetManager() ? content->GetManager()->GetDevice() : nullptr)
        (void)device->SetTransform(gtsWorld, m_World);
}
