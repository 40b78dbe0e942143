#include "faceplate/graphics/objects/C3DObjectDefinition.h"

#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DObject.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "groundwork/logger/Assert.h"

// The model kinds come with their own files; until then no model loads and every
// definition with a model file falls back to the default one.

bool C3DObjectDefinition::IsAnimated() const { return m_Model && m_Model->IsAnimated(); }

int32_t C3DObjectDefinition::GetAnimationTime(int32_t animation) const
{
    return m_Model ? m_Model->GetAnimationTime(animation) : 0;
}

double C3DObjectDefinition::GetAnimationSpeedFactor(double) const { return 1.0; }

C3DObjectDefinition::~C3DObjectDefinition()
{
    if (m_Model)
        if (C3DContentManager* content = C3DContentManager::GetInstance())
            content->ReleaseModel(m_Model);
    if (m_TextureObject && !m_TextureIsModels)
        m_TextureObject->Release();
    if (m_AffiliationTexture)
        m_AffiliationTexture->Release();
}

bool C3DObjectDefinition::LoadModel(const char* fileName, const char*, float, float, float, bool)
{
    GLog(lmGraphics, lsSevere, "Failed to load object %s\n", fileName ? fileName : "");
    return false;
}

void C3DObjectDefinition::ShareModel(C3DObject* model, float size, float, float stepSize, bool)
{
    m_Model = model;
    m_ObjectSize = size;
    m_StepLength = size * stepSize;
}

void C3DObjectDefinition::Draw(float, C3DObjectInstance*, int32_t) {}
