/*
 * Finds texture files by name, groups up to eight of them in one object that shows different
 * colours per affiliation, and works out the affiliation of a map element. LoadAffiliationTextures
 * fills m_Textures through the file search, SelectAffiliation points m_SelectedTexture at one
 * entry, and Apply binds that entry to a device stage, so loading comes before selecting and
 * selecting before drawing. The array owns one use of each texture it holds, while
 * m_SelectedTexture merely borrows. GetAffiliationIndex gathers facts about an element and
 * AffiliationFromFacts turns them into an index.
 */
#include "faceplate/graphics/textures/C3DTextureObject.h"

#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/textures/C3DAnimatedTexture.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/graphics/textures/FileNames.h"
#include "groundwork/logger/Assert.h"
#include "platform/files/CPathResolver.h"
#include "platform/files/Profile.h"
#include "platform/text/Utf16.h"

namespace
{
// Entry 0 is null, so LoadAffiliationTextures skips the named variant there and falls back to the
// bare name.
constexpr const char* c_Suffixes[tsMaxTextures] = {nullptr, "self", "friend", "foe", "non-engine", "sp1", "sp2", "sp3"};
// The order is the search order. Entry 0 also decides in FindTextureFileLogged that a file is an
// animation, so no other extension may go in front of it.
constexpr const char* c_Extensions[] = {".fca", ".dds", ".jpg", ".bmp", ".tga", ".png"};
constexpr uint8_t c_ItemType = 71;
constexpr uint8_t c_GraphicType = 14;
}  // namespace

// FindTextureFile with the miss logged or not.
static C3DBaseObject* FindTextureFileLogged(const char* name, const char* directory, bool logMissing);

// Null comes back for index 0 as well as for an index outside 0 to 7, so callers must check before
// using the text.
const char* GetAffiliationSuffix(int32_t index)
{
    return index >= 0 && index < tsMaxTextures ? c_Suffixes[index] : nullptr;
}

C3DTextureObject::C3DTextureObject()
{
    if (C3DContentManager* content = C3DContentManager::GetInstance())
        content->RegisterTextureObject(*this);
}

C3DTextureObject::~C3DTextureObject()
{
    QV_ASSERT_TEXT(m_UsageCount == 0, "m_UsageCount == 0", lmGraphics);
    // An index of -1 means the object holds no place in the content database, so there is nothing
    // to take out.
    if (m_TextureObjectIndex >= 0)
        if (C3DContentManager* content = C3DContentManager::GetInstance())
            content->UnregisterTextureObject(*this);
    for (C3DBaseObject*& texture : m_Textures)
        if (texture)
        {
            texture->Release();
            texture = nullptr;
        }
}

// The destructor is private, so dropping the last use is how an object ends. A caller must not
// touch the pointer after giving back its own use.
void C3DTextureObject::Release()
{
    QV_ASSERT_TEXT(m_UsageCount > 0, "m_UsageCount > 0", lmGraphics);
    if (--m_UsageCount == 0)
        delete this;
}

bool C3DTextureObject::IsAnimated() const
{
    return m_SelectedTexture && m_SelectedTexture->IsAnimated();
}

int32_t C3DTextureObject::GetAnimationTime() const
{
    return m_SelectedTexture ? m_SelectedTexture->GetAnimationTime() : 0;
}

// Tries the number, then the suffix, and for index 0 the bare name. With base "unit", index 1
// looks for "unit-1" and then "unit-self", while index 0 looks for "unit-0" and then "unit". The
// result reports index 0 alone; variants found without it stay in the array until the destructor
// releases them.
bool C3DTextureObject::LoadAffiliationTextures(const char* name, const char* directory)
{
    const std::string base = GetBaseFileName(name ? name : "");
    for (int32_t i = 0; i < tsMaxTextures; ++i)
    {
        // Loading over a filled slot would lose the use it owns, so this may run once per object.
        QV_ASSERT_TEXT(m_Textures[size_t(i)] == nullptr, "m_Textures[i] == NULL", lmGraphics);
        // The numbered and named variants are optional: only a missing base texture is worth a line.
        C3DBaseObject* texture = FindTextureFileLogged(StrPrintf("%s-%d", base, i).c_str(), directory, false);
        if (!texture && c_Suffixes[i])
            texture = FindTextureFileLogged(StrPrintf("%s-%s", base, c_Suffixes[i]).c_str(), directory, false);
        if (!texture && i == 0)
            texture = FindTextureFile(base.c_str(), directory);
        m_Textures[size_t(i)] = texture;
    }
    m_SelectedTexture = m_Textures[0];
    return m_SelectedTexture != nullptr;
}

// An index that is out of range or has no texture falls back to the base texture: with slots 0 and
// 2 filled, index 3 selects slot 0.
void C3DTextureObject::SelectAffiliation(int32_t index)
{
    C3DBaseObject* wanted = index >= 0 && index < tsMaxTextures ? m_Textures[size_t(index)] : nullptr;
    m_SelectedTexture = wanted ? wanted : m_Textures[0];
    QV_ASSERT_TEXT(m_SelectedTexture != nullptr, "m_SelectedTexture != NULL", lmGraphics);
}

void C3DTextureObject::Apply(float frame, uint32_t stage) const
{
    C3DContentManager* content = C3DContentManager::GetInstance();
    if (!content || !content->GetManager())
        return;
    (void)content->GetManager()->SetTexture(m_SelectedTexture ? m_SelectedTexture->GetDeviceTexture(frame) : -1,
                                            stage);
}

C3DBaseObject* FindTextureFile(const char* name, const char* directory)
{
    return FindTextureFileLogged(name, directory, true);
}

// The flag silences the final "not found" line alone; refused names and references are logged
// either way.
static C3DBaseObject* FindTextureFileLogged(const char* name, const char* directory, bool logMissing)
{
    const std::string requested = name ? name : "";
    // Names come from data files: refuse what would overrun the tables or leave the folder.
    if (requested.size() >= C3DContentManager::MAX_TEXTURE_NAME_LEN)
    {
        GLog(lmGraphics, lsSevere, "Texture name too long (%d characters): %s\n", int32_t(requested.size()), requested);
        return nullptr;
    }
    // IsNameInsideFolder accepts an empty name, so emptiness needs its own test.
    if (requested.empty() || !IsNameInsideFolder(requested))
    {
        GLog(lmGraphics, lsSevere, "Texture name refused: %s\n", requested);
        return nullptr;
    }
    std::string lookup = requested;
    const std::string ref = StrPrintf("%s\\%s.ref", directory, requested);
    if (FileExists(ref))
    {
        char value[C3DContentManager::MAX_TEXTURE_NAME_LEN + 1] = {};
        GetPrivateProfileString("Reference", "File", "", value, sizeof value, ref.c_str());
        if (!IsNameInsideFolder(value) || value[0] == '\0')
        {
            GLog(lmGraphics, lsSevere, "Texture reference %s refused: \"%s\"\n", ref, value);
            return nullptr;
        }
        // The redirection is followed once: a ".ref" file for the new name is not looked up.
        lookup = value;
    }
    for (const char* extension : c_Extensions)
    {
        const std::string path = StrPrintf("%s\\%s%s", directory, lookup, extension);
        if (!FileExists(path))
            continue;
        C3DBaseObject* texture = nullptr;
        // Comparing pointers is enough, because the loop variable is a copy of the array's own
        // entry.
        if (extension == c_Extensions[0])
            texture = new C3DAnimatedTexture();
        else
            texture = new C3DRuntimeTexture();
        // A file that exists but fails to load ends the search, so a broken ".dds" is not replaced
        // by a ".jpg" beside it.
        if (!texture->Load(ResolvePath(path)))
        {
            texture->Release();
            return nullptr;
        }
        texture->SetName(requested);
        return texture;
    }
    if (logMissing)
        GLog(lmGraphics, lsSevere, "Texture not found: %s\n", requested);
    return nullptr;
}

// The tests run from strongest to weakest, so an item gives 0 whatever its hostility. For another
// player's element 0 to 63 gives 2 (friend), 64 to 127 gives 0 and 128 upwards gives 3 (foe).
int32_t AffiliationFromFacts(const TAffiliationFacts& facts)
{
    if (facts.m_IsItem)
        return 0;
    if (facts.m_IsGraphic)
        return 4;
    if (!facts.m_HasPlayer || facts.m_IsClientPlayer)
        return 1;
    if (facts.m_Hostility >= 128)
        return 3;
    if (facts.m_Hostility <= 63)
        return 2;
    return 0;
}

int32_t GetAffiliationIndex(CMapLocatedElement& element, bool useController)
{
    TAffiliationFacts facts;
    facts.m_IsItem = element.IsElementOfType(c_ItemType);
    facts.m_IsGraphic = !facts.m_IsItem && element.IsElementOfType(c_GraphicType);
    if (facts.m_IsItem || facts.m_IsGraphic)
        return AffiliationFromFacts(facts);
    CMapLocatedElement* owner = dynamic_cast<CMapLocatedElement*>(element.GetOwnerPtr());
    CMapLocatedElement* player = useController ? element.GetController() : owner;
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    // Without a client there is nobody to compare with, so the element counts as having no player
    // and gets index 1.
    facts.m_HasPlayer = player != nullptr && client != nullptr;
    facts.m_IsClientPlayer = player == client;
    // The hostility is towards the owner also when the controller was asked for.
    if (facts.m_HasPlayer && !facts.m_IsClientPlayer)
        facts.m_Hostility = owner ? client->GetHostilityTo(*owner) : NeutralHostility;
    return AffiliationFromFacts(facts);
}
