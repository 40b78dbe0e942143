#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "faceplate/FaceplateExport.h"

class C3DBaseObject;
class CMapLocatedElement;

inline constexpr int32_t tsMaxTextures = 8;
inline constexpr const char* c_MediaDirectory = "..\\DataFiles\\Media";

// The file-name suffix of each affiliation index; index 0 (neutral) has none.
FACEPLATE_API const char* GetAffiliationSuffix(int32_t index);

// A named texture of the content database: one texture per affiliation, so that the same
// model shows its own, friendly, neutral and hostile colours. Registers itself with the
// content database while it lives.
class FACEPLATE_API C3DTextureObject final
{
public:
    static constexpr const char* c_UnnamedText = "Not created through C3DContentManager::LoadTexture";

    C3DTextureObject();
    C3DTextureObject(const C3DTextureObject&) = delete;
    C3DTextureObject& operator=(const C3DTextureObject&) = delete;

    bool IsAnimated() const;                                      // 0
    int32_t GetAnimationTime() const;                             // 1
    double GetAnimationSpeedFactor(double) const { return 1.0; }  // 2

    void AddUsage() { ++m_UsageCount; }
    void Release();
    int32_t GetUsageCount() const { return m_UsageCount; }

    void SetName(std::string_view name) { m_Name.assign(name); }
    const std::string& GetName() const { return m_Name; }
    // Every affiliation's file of `name`'s base name in `directory`; true when index 0 exists.
    bool LoadAffiliationTextures(const char* name, const char* directory);
    void SelectAffiliation(int32_t index);
    void Apply(float frame, uint32_t stage) const;

    C3DBaseObject* GetTexture(int32_t index) const { return m_Textures[size_t(index)]; }
    C3DBaseObject* GetSelectedTexture() const { return m_SelectedTexture; }
    int32_t GetTextureObjectIndex() const { return m_TextureObjectIndex; }
    void SetTextureObjectIndex(int32_t index) { m_TextureObjectIndex = index; }

private:
    ~C3DTextureObject();

    std::array<C3DBaseObject*, tsMaxTextures> m_Textures{};
    C3DBaseObject* m_SelectedTexture = nullptr;
    int32_t m_TextureObjectIndex = -1;
    int32_t m_UsageCount = 1;
    std::string m_Name = c_UnnamedText;
};

// The texture factory: a new texture (one use) for `name` in `directory`, following a
// ".ref" file's redirection and trying ".fca", ".dds", ".jpg", ".bmp", ".tga", ".png" in
// that order; null (logged) when none exists, the name is too long or leaves the folder.
FACEPLATE_API C3DBaseObject* FindTextureFile(const char* name, const char* directory = c_MediaDirectory);

// What an affiliation index follows from: the relation of the drawn element to the client.
struct TAffiliationFacts
{
    bool m_IsItem = false;
    bool m_IsGraphic = false;
    bool m_HasPlayer = false;
    bool m_IsClientPlayer = false;
    int32_t m_Hostility = 0;  // of the client's player towards the element's owner
};
FACEPLATE_API int32_t AffiliationFromFacts(const TAffiliationFacts& facts);
// 0 to 4 for an element: items 0, graphic elements 4, own or no player 1, else by hostility.
FACEPLATE_API int32_t GetAffiliationIndex(CMapLocatedElement& element, bool useController);
