#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "bedrock/graphics/C3DGraphicsServices.h"
#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/objects/C3DDeferredDraws.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "platform/threads/CCriticalSection.h"

class C3DManager;
class C3DObject;
class C3DObjectCaches;
class C3DObjectInstance;
class C3DParticleStore;
class C3DTextureObject;
class CGfxDevice;
class CResManager;

inline constexpr int32_t cetGraphics = 14;
inline constexpr int32_t cetMaxContentType = 96;
inline constexpr int32_t MAX_PARTICLE_TYPES = 208;

// The renderer's one store of graphic content: the device layer, the movement caches, the
// definition of every element type and subtype, the shared models and the named texture
// objects. Every table is guarded by the store's lock; lock order: a view's render lock
// before this one, never the other way.
class FACEPLATE_API C3DContentManager : public C3DContentServices
{
public:
    static constexpr int32_t MAX_TEXTURE_OBJECTS = 500;
    static constexpr size_t MAX_TEXTURE_NAME_LEN = 100;
    static constexpr int32_t MAX_OBJECTS = 500;
    static constexpr size_t MAX_LINE_LEN = 499;
    static constexpr int32_t MAX_AFFILIATIONS = 8;

    struct TModelSlot
    {
        C3DObject* m_Model = nullptr;
        int32_t m_NumReferences = 0;
    };

    // With its own device layer.
    C3DContentManager();
    // With a device layer the caller keeps.
    explicit C3DContentManager(C3DManager& manager);
    ~C3DContentManager() override;
    C3DContentManager(const C3DContentManager&) = delete;
    C3DContentManager& operator=(const C3DContentManager&) = delete;

    // The one instance while it lives.
    static C3DContentManager* GetInstance() { return s_Instance; }
    C3DManager* GetManager() const { return m_Manager; }
    C3DObjectCaches& GetCaches() { return *m_Caches; }
    // Emitters and emitter groups; under this store's lock.
    C3DParticleStore& GetParticles() { return *m_Particles; }
    CGfxDevice* GetDevice() const { return m_Device; }

    // Takes the device and builds the default definition (14, 0); false (logged) without it.
    bool Init();
    // Builds the scratch definition of (type, subtype); false leaves it unbuilt.
    bool LoadObjectDefinition(uint8_t type, uint8_t subType);
    bool ReloadDefinition(uint8_t type, uint8_t subType);
    // Loads on first use; the default definition for what does not load. Never null once
    // Init succeeded.
    C3DObjectDefinition* GetDefinition(uint8_t type, uint8_t subType);
    C3DObjectDefinition* GetDefaultDefinition() const { return m_DefaultDefinition; }
    void BindInstance(C3DObjectInstance& instance);
    void BindInstanceTo(C3DObjectInstance& instance, uint8_t type, uint8_t subType);
    // Before every use of an instance's definition: definitions can be reloaded.
    void RefreshInstance(C3DObjectInstance& instance);
    // A definition gives its model back; the last reference deletes it.
    void ReleaseModel(C3DObject* model);
    void SetAffiliationColour(int32_t affiliation, uint32_t colour);
    uint32_t GetAffiliationColour(int32_t affiliation) const;
    // Every definition but the default one, the particle sprites and the emitters.
    void UnloadDefinitions();

    // C3DContentServices: animations come back with the animation driver.
    void ReleaseAnimation(CAnimation* animation) override;

    // The index of the texture object of that name, shared (one more use) when it exists;
    // -1 when no file of it is found, the name is refused or the table is full.
    int32_t LoadTexture(const char* name, const char* path);
    // The same after stripping directory and extension from the file name; null when none.
    C3DTextureObject* GetTextureObject(const char* fileName, const char* path);
    C3DTextureObject* GetTextureObjectAt(int32_t index);
    const char* GetTextureName(int32_t index);
    uint32_t GetTextureObjectCount();

    // False (logged) when the table is full: the texture object then has index -1.
    bool RegisterTextureObject(C3DTextureObject& texture);
    void UnregisterTextureObject(C3DTextureObject& texture);

    // Where models load from (the media folder unless a test moves it).
    void SetMediaDirectory(const std::string& directory) { m_MediaDirectory = directory; }
    const std::string& GetMediaDirectory() const { return m_MediaDirectory; }
    // Where definition lines come from: the interface's resource manager unless set.
    void SetResManager(CResManager* resManager) { m_ResManager = resManager; }
    void SetParticleTexture(C3DTextureObject* texture);
    C3DTextureObject* GetParticleTexture() const { return m_ParticleTexture; }

    uint32_t GetRenderTime() const { return m_RenderTime; }
    void SetRenderTime(uint32_t time) { m_RenderTime = time; }
    int32_t GetCurrentAffiliation() const { return m_CurrentAffiliation; }
    void SetCurrentAffiliation(int32_t affiliation) { m_CurrentAffiliation = affiliation; }

    // The model table, for the tests and the kinds' shared buffers.
    int32_t GetObjectCount();
    TModelSlot GetModelSlot(int32_t slot);
    const char* GetModelName(int32_t slot);

    CCriticalSection& GetLock() { return m_Lock; }

    // Drawing. Draw types: 0 plain (shadow passes), 1 lit, 2 and 3 coloured, 4 outline.
    void DrawInstance(C3DObjectInstance& instance, int32_t drawType, int32_t animation, uint32_t time,
                      bool keepBinding);
    // A part or piece of equipment of the object being drawn, in that object's affiliation.
    // Frame -1 takes the frame from `time`.
    void DrawDefinition(uint8_t type, uint8_t subType, uint32_t time, float frame, int32_t drawType,
                        int32_t animation, int32_t affiliation);
    // Between the two, transparent objects are put off to the end of the frame.
    void BeginDeferred();
    void FlushDeferred();
    bool IsDeferring() const { return m_DeferTransparent != 0; }
    // What follows draws at once; what was put off so far waits for FlushDeferred.
    void StopDeferring() { m_DeferTransparent = 0; }
    const C3DDeferredDraws& GetDeferredDraws() const { return m_Deferred; }

private:
    void DrawDeferred(const TDeferredDraw& record);
    explicit C3DContentManager(C3DManager* manager);
    CResManager* ResManager() const;
    // Steps of LoadObjectDefinition; under the lock.
    bool LoadParticleDefinition(uint8_t type, uint8_t subType);
    bool LoadLineDefinition(uint8_t type, uint8_t subType);
    bool AttachModel(const TDefinitionLine& line);
    bool CheckModelSize(const C3DObjectDefinition& definition);
    C3DObjectDefinition* TakeScratch();
    void Bind(C3DObjectInstance& instance, uint8_t type, uint8_t subType);

    std::unique_ptr<C3DObjectCaches> m_Caches;
    std::unique_ptr<C3DParticleStore> m_Particles;
    std::unique_ptr<C3DManager> m_OwnedManager;
    C3DManager* m_Manager;  // the owned one or the caller's
    CGfxDevice* m_Device = nullptr;
    uint32_t m_RenderTime = 0;
    std::array<uint32_t, MAX_AFFILIATIONS> m_AffiliationColours{};
    int32_t m_CurrentAffiliation = 0;
    std::array<std::array<char, MAX_TEXTURE_NAME_LEN>, MAX_TEXTURE_OBJECTS> m_TextureNames{};
    std::array<C3DTextureObject*, MAX_TEXTURE_OBJECTS> m_TextureObjects{};
    uint32_t m_TextureObjectCount = 0;
    std::array<std::string, MAX_OBJECTS> m_ObjectNames;
    std::array<TModelSlot, MAX_OBJECTS> m_ObjectList{};
    int32_t m_ObjectCount = 0;
    std::array<uint8_t, MAX_PARTICLE_TYPES> m_ParticleTypeFlags{};
    // The sprite models of the particle types: outside the model table, owned here.
    std::array<C3DObject*, MAX_PARTICLE_TYPES> m_ParticleModels{};
    C3DTextureObject* m_ParticleTexture = nullptr;
    std::unique_ptr<std::array<std::array<C3DObjectDefinition*, 256>, cetMaxContentType>> m_Definitions;
    std::unique_ptr<C3DObjectDefinition> m_Scratch;
    C3DObjectDefinition* m_DefaultDefinition = nullptr;
    uint8_t m_DeferTransparent = 0;
    C3DDeferredDraws m_Deferred;

    std::string m_MediaDirectory;
    CResManager* m_ResManager = nullptr;
    CCriticalSection m_Lock;

    static C3DContentManager* s_Instance;
};

// Reads a definition line (the prototype writer's words included) into `line` and the
// options of `into`. False (logged at lsSevere with the type and subtype) for a line the
// database refuses.
FACEPLATE_API bool ParseDefinitionLine(const std::string& text, uint8_t type, uint8_t subType, TDefinitionLine& line,
                                       C3DObjectDefinition& into);
