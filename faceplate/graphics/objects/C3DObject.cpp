/*
 * Holds what the model kinds share: the name, the box, the emitter group slots and the one texture
 * reference, with neutral answers for kinds that have no animations or tracks. CreateObjectForName
 * picks the class; the caller then sets the name and calls Load, which derived kinds supply and
 * which can use the texture, box and group helpers here.
 */
#include "faceplate/graphics/objects/C3DObject.h"

#include <algorithm>
#include <cctype>

#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DMeshObject.h"
#include "faceplate/graphics/objects/C3DQuadObject.h"
#include "faceplate/graphics/objects/C3DSpriteObject.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "groundwork/logger/Assert.h"

C3DObject::~C3DObject()
{
    ReleaseTexture();
}

// Gives back the one use this model holds. Clearing the pointer lets a failed LoadTexture and the
// destructor both call it without a second release.
void C3DObject::ReleaseTexture()
{
    if (m_Texture)
    {
        m_Texture->Release();
        m_Texture = nullptr;
    }
}

int32_t C3DObject::GetAnimationTime(int32_t) const
{
    return 0;
}

// The speed is ignored: a model without its own rule plays at normal rate.
double C3DObject::GetAnimationSpeedFactor(double) const
{
    return 1.0;
}

const TGfxMatrix* C3DObject::GetEmitterMatrix(float, int32_t, int32_t) const
{
    return nullptr;
}

std::optional<TGfxMatrix> C3DObject::GetLinkMatrix(float, int32_t, int32_t) const
{
    return std::nullopt;
}

void C3DObject::SetModelAnimation(int32_t) {}

// Keeps at most 99 characters. Filling with zeros first supplies the terminator, since copy writes
// none, but it also means the view must not point into m_Name itself.
void C3DObject::SetName(std::string_view name)
{
    m_Name.fill('\0');
    name.copy(m_Name.data(), std::min(name.size(), MAX_NAME_LEN - 1));
}

void C3DObject::SetBox(const TGfxVector3& low, const TGfxVector3& high)
{
    m_Box = {low.x, low.y, low.z, high.x, high.y, high.z};
}

int32_t C3DObject::AddEmitterGroup(int32_t index)
{
    // A model file may name more groups than a model holds: the rest are not shown.
    if (m_EmitterGroupCount >= MAX_EMITTER_GROUPS)
    {
        GLog(lmGraphics, lsSevere, "Model %s: emitter group %d dropped, the model has %d already\n", GetName(), index,
             MAX_EMITTER_GROUPS);
        return -1;
    }
    m_EmitterGroups[size_t(m_EmitterGroupCount)] = index;
    // Returns the slot just filled and then counts it: the first group gets slot 0.
    return m_EmitterGroupCount++;
}

bool C3DObject::ComputeNormalisation(const void* vertices, size_t count, size_t stride, bool keepPosition)
{
    TGfxVector3 low{}, high{};
    // The corners go to locals first, so the box changes only on success.
    if (!ComputeK3ONormalisation(vertices, count, stride, keepPosition, m_BaseWidth, m_Size, m_Rotation,
                                 m_Normalisation, low, high))
        return false;
    SetBox(low, high);
    return true;
}

// The old texture is released before the new one is tried, so a failure leaves the model with
// none.
bool C3DObject::LoadTexture(const char* name)
{
    ReleaseTexture();
    m_Texture = new C3DTextureObject();
    C3DContentManager* content = C3DContentManager::GetInstance();
    if (m_Texture->LoadAffiliationTextures(name, content ? content->GetMediaDirectory().c_str() : c_MediaDirectory))
        return true;
    // An empty texture object would stop the first bind that selects an affiliation.
    ReleaseTexture();
    return false;
}

// The caller owns the new object, which has no name or data yet. An empty name yields null, and
// "rock.k3o" yields a mesh. The cast to unsigned char matters because toupper is undefined for
// negative values.
C3DObject* CreateObjectForName(std::string_view name)
{
    switch (name.empty() ? '\0' : std::toupper(static_cast<unsigned char>(name.back())))
    {
    case 'D':
    case 'L': return new C3DQuadObject();
    case 'O': return new C3DMeshObject();
    case 'R': return new C3DSpriteObject();
    default: return nullptr;
    }
}
