/*
 * Keeps the tables of shared models and named texture objects, and sets up and tears down the
 * store around them. Both tables hand out slot numbers that stay put: a freed slot becomes a hole,
 * so the counts are upper bounds for a loop and not numbers of live entries. LoadTexture finds or
 * creates a texture object, and RegisterTextureObject and UnregisterTextureObject give out and
 * take back its slot. Uses are counted: whoever loads a texture or holds a model gives it back
 * once. The table methods take m_Lock themselves.
 */
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/particles/C3DParticleStore.h"

#include <cstring>

#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/objects/C3DObject.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "faceplate/graphics/textures/FileNames.h"
#include "groundwork/logger/Assert.h"
#include "platform/device/CGfxDevice.h"
#include "platform/text/Utf16.h"

C3DContentManager* C3DContentManager::s_Instance = nullptr;

// Null tells the private constructor to build a device layer of its own; the public one below
// takes a reference, so a caller cannot ask for that by accident.
C3DContentManager::C3DContentManager() : C3DContentManager(nullptr) {}

C3DContentManager::C3DContentManager(C3DManager& manager) : C3DContentManager(&manager) {}

C3DContentManager::C3DContentManager(C3DManager* manager)
    : m_Caches(std::make_unique<C3DObjectCaches>()), m_Particles(std::make_unique<C3DParticleStore>()), m_Manager(manager), m_Definitions(std::make_unique<std::array<std::array<C3DObjectDefinition*, 256>, cetMaxContentType>>()), m_MediaDirectory(c_MediaDirectory)
{
    if (!m_Manager)
    {
        m_OwnedManager = std::make_unique<C3DManager>();
        m_Manager = m_OwnedManager.get();
    }
    m_AffiliationColours.fill(0xFFFFFFFFu);
    for (auto& row : *m_Definitions)
        row.fill(nullptr);
    // Set last, so code run while the caches and the particle store are built does not get this
    // instance from GetInstance. A later store replaces an earlier one here.
    s_Instance = this;
}

C3DContentManager::~C3DContentManager()
{
    // Definitions go first because they hold references to models. UnloadDefinitions spares the
    // default one, which is therefore deleted by hand before the model table is checked for
    // leftovers.
    UnloadDefinitions();
    delete m_DefaultDefinition;
    m_DefaultDefinition = nullptr;
    if (m_ParticleTexture)
        m_ParticleTexture->Release();
    m_ParticleTexture = nullptr;
    // Models only definitions held are gone with them; anything left is a leak to report.
    for (int32_t i = 0; i < m_ObjectCount; ++i)
        if (m_ObjectList[size_t(i)].m_Model)
            GLog(lmGraphics, lsSevere, "Model %s still has %d references at shut-down\n", m_ObjectNames[size_t(i)],
                 m_ObjectList[size_t(i)].m_NumReferences);
    // A newer store may have taken the place meanwhile; its entry must stay.
    if (s_Instance == this)
        s_Instance = nullptr;
}

void C3DContentManager::ReleaseAnimation(CAnimation* animation)
{
    m_Caches->ReleaseAnimation(animation);
}

// Takes over the caller's use: none is added here, and it is released on replacement or in the
// destructor. Null just clears. Since the old use is released before the new pointer is stored,
// passing the texture already held needs a further use.
void C3DContentManager::SetParticleTexture(C3DTextureObject* texture)
{
    CCriticalSectionLock hold(m_Lock);
    if (m_ParticleTexture)
        m_ParticleTexture->Release();
    m_ParticleTexture = texture;
}

void C3DContentManager::SetAffiliationColour(int32_t affiliation, uint32_t colour)
{
    QV_ASSERT(affiliation >= 0 && affiliation < MAX_AFFILIATIONS, lmGraphics);
    CCriticalSectionLock hold(m_Lock);
    m_AffiliationColours[size_t(affiliation)] = colour;
}

// Out of range gives opaque white, the colour each affiliation starts with, whereas the setter
// asserts.
uint32_t C3DContentManager::GetAffiliationColour(int32_t affiliation) const
{
    return affiliation >= 0 && affiliation < MAX_AFFILIATIONS ? m_AffiliationColours[size_t(affiliation)] : 0xFFFFFFFFu;
}

int32_t C3DContentManager::GetObjectCount()
{
    CCriticalSectionLock hold(m_Lock);
    return m_ObjectCount;
}

// Returns a copy, and an empty slot for a number out of range. The copy adds no reference to the
// model.
C3DContentManager::TModelSlot C3DContentManager::GetModelSlot(int32_t slot)
{
    CCriticalSectionLock hold(m_Lock);
    return slot >= 0 && slot < m_ObjectCount ? m_ObjectList[size_t(slot)] : TModelSlot{};
}

// Points into the table, so the text holds as long as the slot keeps its model.
const char* C3DContentManager::GetModelName(int32_t slot)
{
    CCriticalSectionLock hold(m_Lock);
    return slot >= 0 && slot < m_ObjectCount ? m_ObjectNames[size_t(slot)].c_str() : "";
}

void C3DContentManager::ReleaseModel(C3DObject* model)
{
    if (!model)
        return;
    CCriticalSectionLock hold(m_Lock);
    const int32_t slot = model->GetSlotIndex();
    // A model with a negative index is not in the table and has no count here, so it is left
    // alone.
    if (slot < 0)
        return;
    QV_ASSERT(slot < m_ObjectCount && m_ObjectList[size_t(slot)].m_Model == model, lmGraphics);
    TModelSlot& entry = m_ObjectList[size_t(slot)];
    if (--entry.m_NumReferences > 0)
        return;
    delete entry.m_Model;
    entry = TModelSlot{};
    m_ObjectNames[size_t(slot)].clear();
    // The count drops when the last slot is freed, by one. With slots 0 to 2 in use, releasing 1
    // leaves the count at 3 and a hole; releasing 2 then makes it 2, with the hole still inside.
    if (slot == m_ObjectCount - 1)
        --m_ObjectCount;
}

int32_t C3DContentManager::LoadTexture(const char* name, const char* path)
{
    QV_ASSERT(name && path, lmGraphics);
    // Names come from definition lines and Gfx.ini: a long one is refused, not fatal.
    if (std::strlen(name) >= MAX_TEXTURE_NAME_LEN)
    {
        GLog(lmGraphics, lsSevere, "Texture name too long (%d characters): %s\n", int32_t(std::strlen(name)), name);
        return -1;
    }
    // Held from the search to the naming of the new slot, so two threads asking for one name
    // cannot both create it.
    CCriticalSectionLock hold(m_Lock);
    // Names are compared without regard to case and the path is not compared at all: a name
    // already loaded from another path gives that same object. Each hit adds a use that the caller
    // has to release.
    for (uint32_t i = 0; i < m_TextureObjectCount; ++i)
        if (m_TextureObjects[i] && StrIEquals(m_TextureNames[i].data(), name))
        {
            m_TextureObjects[i]->AddUsage();
            return int32_t(i);
        }
    C3DTextureObject* texture = new C3DTextureObject();
    // After construction the object has its slot, or index -1 if RegisterTextureObject refused it
    // for lack of room.
    if (texture->GetTextureObjectIndex() < 0 || !texture->LoadAffiliationTextures(name, path))
    {
        texture->Release();
        return -1;
    }
    const int32_t index = texture->GetTextureObjectIndex();
    // Copies at most 99 characters. The last byte of each row starts as zero and is not written
    // here, so the name stays terminated.
    std::strncpy(m_TextureNames[size_t(index)].data(), name, MAX_TEXTURE_NAME_LEN - 1);
    texture->SetName(m_TextureNames[size_t(index)].data());
    CGfxDevice* device = m_Manager ? m_Manager->GetDevice() : nullptr;
    GLog(lmGraphics, lsDebug2, "Available memory: %d\n", device ? int32_t(device->GetAvailableTextureMem()) : 0);
    return index;
}

// Each successful call holds a use for the caller. That use also keeps the slot filled between the
// two calls, which lock separately.
C3DTextureObject* C3DContentManager::GetTextureObject(const char* fileName, const char* path)
{
    const int32_t index = LoadTexture(GetBaseFileName(fileName ? fileName : "").c_str(), path);
    return index >= 0 ? GetTextureObjectAt(index) : nullptr;
}

// Adds no use, unlike GetTextureObject. A hole gives null, as does an index out of range.
C3DTextureObject* C3DContentManager::GetTextureObjectAt(int32_t index)
{
    CCriticalSectionLock hold(m_Lock);
    return index >= 0 && uint32_t(index) < m_TextureObjectCount ? m_TextureObjects[size_t(index)] : nullptr;
}

const char* C3DContentManager::GetTextureName(int32_t index)
{
    CCriticalSectionLock hold(m_Lock);
    return index >= 0 && uint32_t(index) < m_TextureObjectCount ? m_TextureNames[size_t(index)].data() : "";
}

uint32_t C3DContentManager::GetTextureObjectCount()
{
    CCriticalSectionLock hold(m_Lock);
    return m_TextureObjectCount;
}

// Stores a pointer without taking ownership. Holes are reused from the top down before the table
// grows: with 5 slots counted and 1 and 3 empty, the next object gets 3. So a full count refuses
// an object only when there is no hole.
bool C3DContentManager::RegisterTextureObject(C3DTextureObject& texture)
{
    CCriticalSectionLock hold(m_Lock);
    int32_t slot = -1;
    for (int32_t i = int32_t(m_TextureObjectCount) - 1; i >= 0; --i)
        if (!m_TextureObjects[size_t(i)])
        {
            slot = i;
            break;
        }
    if (slot < 0)
    {
        // The count stays below the table size, so 499 objects at most; one more is local
        // data asking too much, refused rather than fatal.
        if (m_TextureObjectCount >= uint32_t(MAX_TEXTURE_OBJECTS - 1))
        {
            GLog(lmGraphics, lsSevere, "Too many texture objects (%d): %s refused\n", int32_t(m_TextureObjectCount),
                 texture.GetName());
            texture.SetTextureObjectIndex(-1);
            return false;
        }
        slot = int32_t(m_TextureObjectCount++);
    }
    m_TextureObjects[size_t(slot)] = &texture;
    // The slot has no name until LoadTexture has loaded the files and fills it in.
    m_TextureNames[size_t(slot)][0] = '\0';
    texture.SetTextureObjectIndex(slot);
    return true;
}

// Leaves the count alone even for the last slot, so the indices others hold stay valid and
// RegisterTextureObject can fill the hole.
void C3DContentManager::UnregisterTextureObject(C3DTextureObject& texture)
{
    CCriticalSectionLock hold(m_Lock);
    const int32_t index = texture.GetTextureObjectIndex();
    QV_ASSERT(index >= 0 && uint32_t(index) < m_TextureObjectCount && m_TextureObjects[size_t(index)] == &texture,
              lmGraphics);
    m_TextureObjects[size_t(index)] = nullptr;
    m_TextureNames[size_t(index)][0] = '\0';
    texture.SetTextureObjectIndex(-1);
}
