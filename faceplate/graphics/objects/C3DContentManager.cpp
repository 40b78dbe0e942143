#include "faceplate/graphics/objects/C3DContentManager.h"

#include <cstring>

#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "faceplate/graphics/textures/FileNames.h"
#include "groundwork/logger/Assert.h"
#include "platform/device/CGfxDevice.h"
#include "platform/text/Utf16.h"

C3DContentManager* C3DContentManager::s_Instance = nullptr;

C3DContentManager::C3DContentManager()
    : m_OwnedManager(std::make_unique<C3DManager>()), m_Manager(m_OwnedManager.get())
{
    s_Instance = this;
}

C3DContentManager::C3DContentManager(C3DManager& manager) : m_Manager(&manager)
{
    s_Instance = this;
}

C3DContentManager::~C3DContentManager()
{
    if (s_Instance == this)
        s_Instance = nullptr;
}

int32_t C3DContentManager::LoadTexture(const char* name, const char* path)
{
    QV_ASSERT(name && path, lmGraphics);
    // Names come from definition lines and Gfx.ini: a long one is refused, not fatal.
    if (std::strlen(name) >= MAX_TEXTURE_NAME_LEN) {
        GLog(lmGraphics, lsSevere, "Texture name too long (%d characters): %s\n", int32_t(std::strlen(name)), name);
        return -1;
    }
    CCriticalSectionLock hold(m_Lock);
    for (uint32_t i = 0; i < m_TextureObjectCount; ++i)
        if (m_TextureObjects[i] && StrIEquals(m_TextureNames[i].data(), name)) {
            m_TextureObjects[i]->AddUsage();
            return int32_t(i);
        }
    C3DTextureObject* texture = new C3DTextureObject();
    if (!texture->LoadAffiliationTextures(name, path)) {
        texture->Release();
        return -1;
    }
    const int32_t index = texture->GetTextureObjectIndex();
    std::strncpy(m_TextureNames[size_t(index)].data(), name, MAX_TEXTURE_NAME_LEN - 1);
    texture->SetName(m_TextureNames[size_t(index)].data());
    CGfxDevice* device = m_Manager ? m_Manager->GetDevice() : nullptr;
    GLog(lmGraphics, lsDebug2, "Available memory: %d\n", device ? int32_t(device->GetAvailableTextureMem()) : 0);
    return index;
}

C3DTextureObject* C3DContentManager::GetTextureObject(const char* fileName, const char* path)
{
    const int32_t index = LoadTexture(GetBaseFileName(fileName ? fileName : "").c_str(), path);
    return index >= 0 ? GetTextureObjectAt(index) : nullptr;
}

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

void C3DContentManager::RegisterTextureObject(C3DTextureObject& texture)
{
    CCriticalSectionLock hold(m_Lock);
    int32_t slot = -1;
    for (int32_t i = int32_t(m_TextureObjectCount) - 1; i >= 0; --i)
        if (!m_TextureObjects[size_t(i)]) {
            slot = i;
            break;
        }
    if (slot < 0) {
        QV_ASSERT_TEXT(m_TextureObjectCount < MAX_TEXTURE_OBJECTS - 1, "m_TextureObjectCount < MAX_TEXTURE_OBJECTS",
                       lmGraphics);
        slot = int32_t(m_TextureObjectCount++);
    }
    m_TextureObjects[size_t(slot)] = &texture;
    m_TextureNames[size_t(slot)][0] = '\0';
    texture.SetTextureObjectIndex(slot);
}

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
