#include "faceplate/graphics/objects/C3DObject.h"

#include "faceplate/graphics/textures/C3DTextureObject.h"

C3DObject::~C3DObject()
{
    if (m_Texture)
        m_Texture->Release();
}

int32_t C3DObject::GetAnimationTime(int32_t) const { return 0; }

double C3DObject::GetAnimationSpeedFactor(double) const { return 1.0; }

const TGfxMatrix* C3DObject::GetEmitterMatrix(float, int32_t, int32_t) const { return nullptr; }

std::optional<TGfxMatrix> C3DObject::GetLinkMatrix(float, int32_t, int32_t) const { return std::nullopt; }

void C3DObject::SetModelAnimation(int32_t) {}

int32_t C3DObject::AddEmitterGroup(int32_t index)
{
    if (m_EmitterGroupCount >= MAX_EMITTER_GROUPS)
        return -1;
    m_EmitterGroups[size_t(m_EmitterGroupCount)] = index;
    return m_EmitterGroupCount++;
}
