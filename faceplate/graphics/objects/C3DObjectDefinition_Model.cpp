/*
 * Gives a graphic definition its model, either loaded by name or handed over ready-made, and
 * passes animation and draw calls on to it. LoadModel and ShareModel both end in TakeModel, which
 * copies the model's texture and box into the definition and derives its sizes. Without a model
 * the queries give neutral answers and Draw does nothing.
 */
#include <algorithm>
#include <string>

#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DMeshObject.h"
#include "faceplate/graphics/objects/C3DObject.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "faceplate/graphics/textures/FileNames.h"
#include "groundwork/logger/Assert.h"

namespace
{
// What the definition takes from its model once it is loaded or shared.
void TakeModel(C3DObjectDefinition& definition, float size, float stepSize)
{
    C3DObject& model = *definition.m_Model;
    definition.m_ObjectSize = size;
    // Only a texture the definition holds itself is released here. Once m_TextureIsModels is set,
    // the pointer is borrowed from the model, and the destructor leaves it alone too.
    if (definition.m_TextureObject && !definition.m_TextureIsModels)
        definition.m_TextureObject->Release();
    definition.m_TextureObject = model.GetTexture();
    definition.m_TextureIsModels = 1;
    definition.m_Box = model.GetBox();
    // The box holds the low x, y, z and then the high x, y, z, so entry 5 is the top. The flat
    // square's box of -0.5 to 0.5 gives a height of 0 and a size of 1.
    definition.m_ModelHeight = definition.m_Box[5];
    definition.m_Size = std::max(definition.m_Box[3] - definition.m_Box[0], definition.m_Box[4] - definition.m_Box[1]);
    definition.m_StepLength = size * stepSize;
    C3DContentManager* content = C3DContentManager::GetInstance();
    CGfxDevice* device = content && content->GetManager() ? content->GetManager()->GetDevice() : nullptr;
    GLog(lmGraphics, lsDebug2, "Available memory: %d\n", device ? int32_t(device->GetAvailableTextureMem()) : 0);
}
}  // namespace

bool C3DObjectDefinition::IsAnimated() const
{
    return m_Model && m_Model->IsAnimated();
}

int32_t C3DObjectDefinition::GetAnimationTime(int32_t animation) const
{
    return m_Model ? m_Model->GetAnimationTime(animation) : 0;
}

double C3DObjectDefinition::GetAnimationSpeedFactor(double speed) const
{
    if (!m_Model || m_Model->GetKind() != okMesh)
        return 1.0;
    // The kind check above makes this cast valid. A walk rate of 2 with a step length of 0.5 gives
    // a stride of 1, so a speed of 3 plays the walk at factor 3.
    const double stride = double(static_cast<const C3DMeshObject*>(m_Model)->GetWalkRate()) * m_StepLength;
    // A step size of 0 would make the walk infinitely fast.
    return stride > 0 ? speed / stride : 1.0;
}

C3DObjectDefinition::~C3DObjectDefinition()
{
    // A model can be shared by several definitions, so it goes back to the content manager and is
    // not deleted here.
    if (m_Model)
        if (C3DContentManager* content = C3DContentManager::GetInstance())
            content->ReleaseModel(m_Model);
    if (m_TextureObject && !m_TextureIsModels)
        m_TextureObject->Release();
    if (m_AffiliationTexture)
        m_AffiliationTexture->Release();
}

bool C3DObjectDefinition::LoadModel(const char* fileName, const char* directory, float size, float rotation,
                                    float stepSize, bool sortPolygons)
{
    const std::string name = fileName ? fileName : "";
    // A name that fails the folder check ends like an unknown type: no object is created.
    C3DObject* model = IsNameInsideFolder(name) ? CreateObjectForName(name) : nullptr;
    if (!model)
    {
        GLog(lmGraphics, lsSevere, "Unknown object type for '%s'\n", name);
        return false;
    }
    // These must be set before Load, which may depend on them: the flat square finds its texture
    // by the name.
    model->SetSize(size);
    model->SetName(name);
    model->SetRotation(rotation);
    model->SetSortPolygons(sortPolygons);
    if (!model->Load(directory))
    {
        // Nothing else refers to the new object yet, so it can be deleted directly. The
        // definition's own fields are still untouched.
        delete model;
        GLog(lmGraphics, lsSevere, "Failed to load object %s\n", name);
        return false;
    }
    m_Model = model;
    TakeModel(*this, size, stepSize);
    return true;
}

void C3DObjectDefinition::ShareModel(C3DObject* model, float size, float rotation, float stepSize, bool sortPolygons)
{
    // The model is found by name, size and turn; a line that asks another polygon order
    // gets the one the model was loaded with.
    if (rotation != model->GetRotation() || sortPolygons != model->GetSortPolygons())
        GLog(lmGraphics, lsSevere, "Model %s shared with another %s: it keeps its own\n", model->GetName(),
             rotation != model->GetRotation() ? "rotation" : "polygon sorting");
    m_Model = model;
    TakeModel(*this, size, stepSize);
}

void C3DObjectDefinition::Draw(float frame, C3DObjectInstance* instance, int32_t drawType)
{
    if (!m_Model)
        return;
    // ShareModel does not pass its size to the model, so a shared mesh gets this definition's size
    // before each draw.
    if (m_Model->GetKind() == okMesh)
        m_Model->SetSize(m_ObjectSize);
    m_Model->Draw(frame, instance, drawType);
}
