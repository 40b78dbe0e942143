#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "faceplate/FaceplateExport.h"
#include "platform/threads/CCriticalSection.h"

class C3DManager;
class C3DTextureObject;

// The renderer's one store of graphic content; for now the device layer and the named
// texture objects. Every table is guarded by the store's lock.
class FACEPLATE_API C3DContentManager
{
public:
    static constexpr int32_t MAX_TEXTURE_OBJECTS = 500;
    static constexpr size_t MAX_TEXTURE_NAME_LEN = 100;

    // With its own device layer.
    C3DContentManager();
    // With a device layer the caller keeps.
    explicit C3DContentManager(C3DManager& manager);
    ~C3DContentManager();
    C3DContentManager(const C3DContentManager&) = delete;
    C3DContentManager& operator=(const C3DContentManager&) = delete;

    // The one instance while it lives.
    static C3DContentManager* GetInstance() { return s_Instance; }
    C3DManager* GetManager() const { return m_Manager; }

    // The index of the texture object of that name, shared (one more use) when it exists;
    // -1 when no file of it is found or the name is refused.
    int32_t LoadTexture(const char* name, const char* path);
    // The same after stripping directory and extension from the file name; null when none.
    C3DTextureObject* GetTextureObject(const char* fileName, const char* path);
    C3DTextureObject* GetTextureObjectAt(int32_t index);
    const char* GetTextureName(int32_t index);
    uint32_t GetTextureObjectCount();

    void RegisterTextureObject(C3DTextureObject& texture);
    void UnregisterTextureObject(C3DTextureObject& texture);

    CCriticalSection& GetLock() { return m_Lock; }

private:
    std::unique_ptr<C3DManager> m_OwnedManager;
    C3DManager* m_Manager;                   // the owned one or the caller's
    std::array<std::array<char, MAX_TEXTURE_NAME_LEN>, MAX_TEXTURE_OBJECTS> m_TextureNames{};
    std::array<C3DTextureObject*, MAX_TEXTURE_OBJECTS> m_TextureObjects{};
    uint32_t m_TextureObjectCount = 0;
    CCriticalSection m_Lock;

    static C3DContentManager* s_Instance;
};
