/*
 * Turns a text line per type and subtype into an object definition, keeps the definitions in a
 * table and binds object instances to them. GetDefinition fills an empty slot on first use:
 * LoadObjectDefinition takes the particle or the text-line path, leaves the result in m_Scratch,
 * and the caller moves it out with TakeScratch. A slot whose load fails holds the shared default
 * definition, so code that deletes a slot must first compare it with m_DefaultDefinition. Init
 * loads that default, so it has to run before lookups that rely on the fallback. Methods that hold
 * m_Lock call others that take it again, so the lock must allow re-entry by one thread.
 */
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DObject.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "groundwork/logger/Assert.h"
#include "platform/text/SNPrintf.h"
#include "platform/text/Utf16.h"

namespace
{
// The rotation key counts steps of this angle: "Rotation=3" becomes 3 * 1.5708 = 4.7124 radians.
constexpr float c_QuarterTurn = 3.1415927f * 0.5f;

// Only the first prefix.size() characters are compared, so a longer word such as "HidingX" still
// matches "Hiding". A word shorter than the prefix cannot match.
bool StartsWithNoCase(std::string_view word, std::string_view prefix)
{
    return word.size() >= prefix.size() && StrIEquals(word.substr(0, prefix.size()), prefix);
}

bool StartsWithAny(std::string_view word, std::initializer_list<std::string_view> prefixes)
{
    for (std::string_view prefix : prefixes)
        if (StartsWithNoCase(word, prefix))
            return true;
    return false;
}

// The value of a "key=value" word.
std::string ValueOf(std::string_view word)
{
    // Splits at the first '=', so "a=b=c" yields "b=c". With no '=' or nothing behind it the
    // result is empty, which the number readers below refuse.
    const size_t equals = word.find('=');
    return std::string(equals == std::string_view::npos ? std::string_view() : word.substr(equals + 1));
}

// Numbers are read with the checked converters: a scanner's overflow is undefined.
bool ReadFloatAt(const char*& at, float& out)
{
    char* end = nullptr;
    const float value = std::strtof(at, &end);
    // No number at this place: both the position and the output stay as they were, so a default
    // already in the field survives.
    if (end == at)
        return false;
    out = value;
    at = end;
    return true;
}

bool ReadFloat(const std::string& text, float& out)
{
    // Text after the number is ignored: "2.5abc" reads as 2.5 and still succeeds.
    const char* at = text.c_str();
    return ReadFloatAt(at, out);
}

// A decimal integer; one beyond 32 bits is refused.
bool ReadInt(const std::string& text, int32_t& out)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number look refused.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The value is compared while still 64 bits wide, so 3000000000 is refused here instead of
    // wrapping in the cast below. The output is untouched on refusal.
    if (end == text.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = int32_t(value);
    return true;
}

// "x,y": the second number only after a comma, as "%f,%f" reads it.
void ReadPair(const std::string& text, float& x, float& y)
{
    // "4,5" sets both numbers and "4" sets x alone. "4 ,5" also sets x alone, because the comma
    // has to follow the first number directly.
    const char* at = text.c_str();
    if (ReadFloatAt(at, x) && *at == ',')
    {
        ++at;
        (void)ReadFloatAt(at, y);
    }
}

// "%x,%f": a hexadecimal index (its low byte) and, when given, a size.
bool ReadIndexAndSize(const std::string& text, uint8_t& index, float* size)
{
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 16);
    if (end == text.c_str())
        return false;
    // Higher bits are dropped: "1a2" gives 0xa2.
    index = uint8_t(value);
    const char* at = end;
    // A null size means the caller has no use for a second number, and whatever follows the index
    // is then ignored.
    if (size && *at == ',')
    {
        ++at;
        (void)ReadFloatAt(at, *size);
    }
    return true;
}

// A flag word: sets its option and answers true, or false for no flag of that name.
bool ApplyFlag(std::string_view word, TDefinitionLine& line, C3DObjectDefinition& into)
{
    // Each test is by prefix, so a new flag whose name begins with an existing one has to be
    // tested ahead of it. Words are applied in line order and the last one wins: "Add AlphaBlend"
    // ends as alpha blending, and a "ShadowSize=" after "NoShadow" gives the shadow back.
    // SortPolygons goes into the line, not the definition, because AttachModel hands it on when
    // the model is loaded or shared.
    if (StartsWithAny(word, {"SelfIllumination", "NoLighting"}))
        into.m_SelfIlluminated = 1;
    else if (StartsWithAny(word, {"Billboard", "OrientToCamera"}))
        into.m_Billboard = 1;
    else if (StartsWithNoCase(word, "Static"))
        into.m_Static = 1;
    else if (StartsWithNoCase(word, "Hiding"))
        into.m_Hiding = 1;
    else if (StartsWithNoCase(word, "Add"))
        into.m_BlendMode = bmAdd;
    else if (StartsWithNoCase(word, "AlphaBlend"))
        into.m_BlendMode = bmAlphaBlend;
    else if (StartsWithNoCase(word, "NoShadow"))
        into.m_ShadowSize = 0.0f;
    else if (StartsWithNoCase(word, "NoZ"))
        into.m_NoDepthTest = 1;
    else if (StartsWithNoCase(word, "NoRandomRotation"))
        into.m_NoRandomRotation = 1;
    else if (StartsWithNoCase(word, "NoRotation"))
        into.m_RotationAllowed = 0;
    else if (StartsWithNoCase(word, "SortPolygons"))
        line.m_SortPolygons = true;
    else if (StartsWithNoCase(word, "LoopingAnimation"))
        into.m_LoopingAnimation = 1;
    else if (StartsWithAny(word, {"AlwaysVisible", "NotFogged"}))
        into.m_AlwaysVisible = 1;
    else if (StartsWithNoCase(word, "SeenInFog"))
        into.m_SeenInFog = 1;
    else if (StartsWithNoCase(word, "NotSelectable"))
        into.m_Selectable = 0;
    else
        return false;
    return true;
}

// The caller logs an unknown key and carries on with the line, while a refused one makes it give
// up the whole line.
enum TKeyResult
{
    krApplied,
    krUnknown,
    krRefused,
};

// A "key=value" word. The prototype writer spells some keys short ("Rot=", "Step=").
TKeyResult ApplyKey(std::string_view word, TDefinitionLine& line, C3DObjectDefinition& into)
{
    const std::string value = ValueOf(word);
    int32_t number = 0;
    if (StartsWithAny(word, {"Rotation", "Facing", "Rot="}))
    {
        // Whole steps only: "Rotation=1.5" reads as 1. If no number is found, the rotation keeps
        // its earlier value.
        if (ReadInt(value, number))
            line.m_Rotation = float(number) * c_QuarterTurn;
    }
    else if (StartsWithAny(word, {"StepSize", "MovementSpeed", "Step="}))
        ReadFloat(value, line.m_StepSize);
    else if (StartsWithNoCase(word, "ShadowSize"))
        ReadFloat(value, into.m_ShadowSize);
    else if (StartsWithNoCase(word, "ShadowOffset"))
        ReadPair(value, line.m_ShadowOffsetX, line.m_ShadowOffsetY);
    else if (StartsWithNoCase(word, "WeaponScaling"))
        ReadFloat(value, into.m_WeaponScaling);
    else if (StartsWithNoCase(word, "FireTime"))
        ReadInt(value, into.m_FireTime);
    else if (StartsWithNoCase(word, "CastTime"))
        ReadInt(value, into.m_CastTime);
    else if (StartsWithNoCase(word, "Hover"))
    {
        // "%c%f": a letter, then the height.
        const char letter = value.empty() ? '\0' : value[0];
        // The first character is always taken as the letter: "Hover=T2.5" gives terrain mode and
        // height 2.5. An unknown letter is logged and leaves the mode alone, but the height behind
        // it is still read. An empty value changes nothing.
        if (letter)
        {
            if (letter == 'T')
                into.m_HoverMode = hmTerrain;
            else if (letter == 'W')
                into.m_HoverMode = hmWater;
            else if (letter == 'E')
                into.m_HoverMode = hmEffect;
            else
                GLog(lmGraphics, lsSevere, "Unknown effect position %c for %s\n", letter, line.m_ModelName);
        }
        if (letter)
            (void)ReadFloat(value.substr(1), into.m_HoverHeight);
    }
    else if (StartsWithNoCase(word, "Offset"))
    {
        GLog(lmGraphics, lsSevere, "Offset option no longer available (%s)\n", line.m_ModelName);
        // Ends the parse, so the element gets the default definition in place of one that lacks
        // its offset.
        return krRefused;
    }
    else if (StartsWithNoCase(word, "AffiliationTexture"))
        line.m_AffiliationTexture = value;
    else if (StartsWithNoCase(word, "ShadowTexture"))
        ReadIndexAndSize(value, into.m_ShadowTexture, nullptr);
    else if (StartsWithNoCase(word, "GroundTexture"))
        ReadIndexAndSize(value, into.m_GroundTexture, &into.m_GroundTextureSize);
    else if (StartsWithNoCase(word, "Texture"))
        line.m_Texture = value;
    else
        return krUnknown;
    // Also the answer when a known key has an unreadable number: the field keeps its value and no
    // message about an unknown parameter appears.
    return krApplied;
}

// std::isspace is undefined for negative values other than EOF, and a plain char above 127 may be
// negative, hence the cast.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

// Reads a model name, a size, then flags and keys in any order. "cube.3do 2 Static Rotation=1"
// gives size 2, the static flag and a rotation of 1.5708. The result is false when the name or
// size is missing or a key is refused. By then `into` may already be partly changed, so the caller
// has to discard it.
bool ParseDefinitionLine(const std::string& text, uint8_t type, uint8_t subType, TDefinitionLine& line,
                         C3DObjectDefinition& into)
{
    // The words are views into this copy, so it has to outlive the parse. A word that crosses the
    // length limit is cut there.
    const std::string copy = text.substr(0, C3DContentManager::MAX_LINE_LEN);
    size_t at = 0;
    // Moves `at` past the word it returns. At the end of the text it returns an empty view, which
    // is what stops the option loop below.
    auto nextWord = [&]() {
        while (at < copy.size() && IsSpace(copy[at]))
            ++at;
        const size_t start = at;
        while (at < copy.size() && !IsSpace(copy[at]))
            ++at;
        return std::string_view(copy).substr(start, at - start);
    };
    line = TDefinitionLine{};
    line.m_ModelName = std::string(nextWord());
    // The size is read as a number that may run into the next word, as a scanner would.
    bool haveSize = false;
    if (!line.m_ModelName.empty())
    {
        while (at < copy.size() && IsSpace(copy[at]))
            ++at;
        const char* begin = copy.c_str() + at;
        char* end = nullptr;
        const float size = std::strtof(begin, &end);
        if (end != begin)
        {
            haveSize = true;
            line.m_Size = size;
            // Advances only over the characters of the number, so in "2Static" the next word is
            // "Static".
            at += size_t(end - begin);
        }
    }
    if (!haveSize)
    {
        GLog(lmGraphics, lsSevere, "No parameters for type %x subtype %x\n", type, subType);
        if (!line.m_ModelName.empty())
            GLog(lmGraphics, lsSevere, "Object '%s' of type %x and subtype %x doesn't have a valid size\n",
                 line.m_ModelName, type, subType);
        else if (subType != 255)
            GLog(lmGraphics, lsSevere, "Empty definition line for type %x subtype %x\n", type, subType);
        // Subtype 255 with an empty line gets just the first, general message; other subtypes are
        // reported as empty as well.
        return false;
    }
    GLog(lmGraphics, lsDebug1, "Loading object with type 0x%x and subtype 0x%x, with name %s\n", type, subType,
         line.m_ModelName);
    for (std::string_view word = nextWord(); !word.empty(); word = nextWord())
    {
        // The writer puts the weapon scaling's number right after the key.
        if (word.find('=') == std::string_view::npos && StartsWithNoCase(word, "WeaponScaling"))
        {
            // 13 is the length of "WeaponScaling", so "WeaponScaling1.5" leaves "1.5". The prefix
            // test has already shown the word to be at least that long, so substr cannot throw.
            if (!ReadFloat(std::string(word.substr(13)), into.m_WeaponScaling))
                GLog(lmGraphics, lsSevere, "Unknown object parameter for %s: %s\n", line.m_ModelName, word);
            continue;
        }
        if (word.find('=') != std::string_view::npos)
        {
            const TKeyResult result = ApplyKey(word, line, into);
            if (result == krRefused)
                return false;
            if (result == krApplied)
                continue;
        }
        else if (ApplyFlag(word, line, into))
            continue;
        // An unknown word costs only this message; the rest of the line is still read and the
        // definition is still built.
        GLog(lmGraphics, lsSevere, "Unknown object parameter for %s: %s\n", line.m_ModelName, word);
    }
    return true;
}

CResManager* C3DContentManager::ResManager() const
{
    // A manager set on this object takes precedence over the controller's. The result may be null,
    // which LoadLineDefinition turns into an empty line and so a failed load.
    if (m_ResManager)
        return m_ResManager;
    DMMIHandlerInterface* controller = GetMMIController();
    return controller ? controller->GetResManager() : nullptr;
}

bool C3DContentManager::Init()
{
    m_Device = m_Manager ? m_Manager->GetDevice() : nullptr;
    CCriticalSectionLock hold(m_Lock);
    // A second Init starts over: no slot may keep the default it replaces.
    if (m_DefaultDefinition)
    {
        // Has to run while m_DefaultDefinition still holds the old pointer: the unload compares
        // each slot with it, so that a definition shared by many slots is not deleted once per
        // slot.
        UnloadDefinitions();
        delete m_DefaultDefinition;
        m_DefaultDefinition = nullptr;
    }
    // Bypasses GetDefinition, which would fall back to the default that is only being made here.
    // The table slot for this pair stays empty until its first lookup.
    const bool loaded = LoadObjectDefinition(cetGraphics, 0);
    if (loaded)
        m_DefaultDefinition = TakeScratch();
    else
    {
        // Without it every element would lack a look; an empty one draws nothing instead.
        GLog(lmGraphics, lsSevere, "The default definition (type %x subtype %x) could not be loaded\n", cetGraphics, 0);
        m_Scratch.reset();
        m_DefaultDefinition = new C3DObjectDefinition();
        m_DefaultDefinition->m_Type = cetGraphics;
    }
    // False still leaves a usable manager: lookups fall back to the empty definition, and
    // DrawInstance returns early because it has no model.
    return loaded;
}

// Ownership passes to the caller, who stores the pointer in a table slot or as the default.
// Returns null when nothing is waiting.
C3DObjectDefinition* C3DContentManager::TakeScratch() { return m_Scratch.release(); }

// On success the new definition waits in m_Scratch until TakeScratch. A previous result that was
// not taken is destroyed first, so a load must be followed by its take before the next load
// starts.
bool C3DContentManager::LoadObjectDefinition(uint8_t type, uint8_t subType)
{
    CCriticalSectionLock hold(m_Lock);
    m_Scratch.reset();
    if (type >= cetMaxContentType)
    {
        GLog(lmGraphics, lsSevere, "No definition for type %x subtype %x: type out of range\n", type, subType);
        return false;
    }
    // These two types share particle models by subtype and do not read a definition line.
    if (type == 16 || type == 17)
        return LoadParticleDefinition(type, subType);
    return LoadLineDefinition(type, subType);
}

bool C3DContentManager::LoadParticleDefinition(uint8_t type, uint8_t subType)
{
    if (subType >= MAX_PARTICLE_TYPES)
    {
        GLog(lmGraphics, lsSevere, "No definition for type %x subtype %x: no particle type of that number\n", type,
             subType);
        return false;
    }
    // Nothing needs building, so this succeeds with m_Scratch empty. GetDefinition and
    // ReloadDefinition reach this method only with the slot empty.
    if (m_ParticleTypeFlags[subType] && (*m_Definitions)[type][subType])
        return true;
    auto definition = std::make_unique<C3DObjectDefinition>();
    definition->m_Type = type;
    definition->m_SubType = subType;
    // The flag says that the model for this subtype is already loaded, perhaps for the other
    // particle type, so the file is read once and both types use the one model.
    if (m_ParticleTypeFlags[subType])
        definition->ShareModel(m_ParticleModels[subType], 1.0f, 0.0f, 1.0f, false);
    else
    {
        // Subtype 26 reads "0x1a.par".
        const std::string name = StrPrintf("0x%02x.par", int32_t(subType));
        if (!definition->LoadModel(name.c_str(), m_MediaDirectory.c_str(), 1.0f, 0.0f, 1.0f, false) ||
            !definition->m_Model)
            return false;
        // Particle models live in m_ParticleModels and not in m_ObjectList, so they carry no slot
        // number.
        definition->m_Model->SetSlotIndex(-1);
        m_ParticleModels[subType] = definition->m_Model;
    }
    // The sheet is the view's; each definition holds a use of it.
    if (definition->m_TextureObject && !definition->m_TextureIsModels)
        definition->m_TextureObject->Release();
    definition->m_TextureObject = m_ParticleTexture;
    definition->m_TextureIsModels = 0;
    if (m_ParticleTexture)
        m_ParticleTexture->AddUsage();
    definition->m_BlendMode = type == 16 ? bmAlphaBlend : bmAdd;
    definition->m_Billboard = 1;
    definition->m_SelfIlluminated = 1;
    definition->m_Static = 1;
    definition->m_NoRandomRotation = 1;
    definition->m_Selectable = 0;
    definition->m_FireTime = 0;
    definition->m_CastTime = 0;
    definition->m_ShadowOffsetX = 0.0f;
    definition->m_ShadowOffsetY = 0.0f;
    definition->m_RotationAllowed = 1;
    definition->m_LinkClassSubtypes.fill(-1);
    // Set after the last step that can fail, so a failed load leaves the flag clear and the next
    // attempt reads the file again.
    m_ParticleTypeFlags[subType] = 1;
    m_Scratch = std::move(definition);
    return true;
}

bool C3DContentManager::LoadLineDefinition(uint8_t type, uint8_t subType)
{
    CResManager* resources = ResManager();
    // Without a resource manager the text is empty, and the parse below then fails for want of a
    // name and size.
    const std::string text = resources ? resources->GetObjectDefinitionLine(type, subType) : std::string();
    auto definition = std::make_unique<C3DObjectDefinition>();
    definition->m_Type = type;
    definition->m_SubType = subType;
    TDefinitionLine line;
    if (!ParseDefinitionLine(text, type, subType, line, *definition))
        return false;
    // AttachModel works on m_Scratch, so the definition moves there first. If the model is refused
    // it has to be cleared again, or a half-built definition would be left for TakeScratch.
    m_Scratch = std::move(definition);
    if (!AttachModel(line))
    {
        m_Scratch.reset();
        return false;
    }
    C3DObjectDefinition& built = *m_Scratch;
    if (!line.m_Texture.empty())
    {
        const int32_t index = LoadTexture(line.m_Texture.c_str(), m_MediaDirectory.c_str());
        // A texture that cannot be loaded gives a negative index, and the definition then keeps
        // the one it got with its model.
        if (index >= 0)
        {
            if (built.m_TextureObject && !built.m_TextureIsModels)
                built.m_TextureObject->Release();
            built.m_TextureObject = GetTextureObjectAt(index);
            built.m_TextureIsModels = 0;
        }
    }
    if (!line.m_AffiliationTexture.empty())
    {
        const int32_t index = LoadTexture(line.m_AffiliationTexture.c_str(), m_MediaDirectory.c_str());
        if (index >= 0)
        {
            if (built.m_AffiliationTexture)
                built.m_AffiliationTexture->Release();
            built.m_AffiliationTexture = GetTextureObjectAt(index);
        }
    }
    for (int32_t i = 0; i < MAX_LINK_CLASS; ++i)
        built.m_LinkClassSubtypes[size_t(i)] = resources ? resources->GetLinkClassSubtype(type, subType, uint32_t(i)) : -1;
    // Has to follow AttachModel, which supplies the model and box. A mesh starts from the middle
    // of its box less the model's offset; other kinds start at zero. With box ends -1 and 3 and an
    // offset of 0.5, x becomes 1 - 0.5 = 0.5, and "ShadowOffset=0.25,0" then raises it to 0.75.
    built.m_ShadowOffsetX = 0.0f;
    built.m_ShadowOffsetY = 0.0f;
    if (built.m_Model && built.m_Model->GetKind() == okMesh)
    {
        built.m_ShadowOffsetX = (built.m_Box[0] + built.m_Box[3]) * 0.5f - built.m_Model->m_Offset[0];
        built.m_ShadowOffsetY = (built.m_Box[1] + built.m_Box[4]) * 0.5f - built.m_Model->m_Offset[1];
    }
    built.m_ShadowOffsetX += line.m_ShadowOffsetX;
    built.m_ShadowOffsetY += line.m_ShadowOffsetY;
    return true;
}

// Gives the definition in m_Scratch a model, sharing a loaded one when name, size and rotation all
// agree and loading it into a free slot otherwise.
bool C3DContentManager::AttachModel(const TDefinitionLine& line)
{
    C3DObjectDefinition& definition = *m_Scratch;
    // The kind follows the name's last letter; a name of no kind is a data slip, not a stop.
    const char last = char(std::tolower(static_cast<unsigned char>(line.m_ModelName.back())));
    if (last != 'd' && last != 'l' && last != 'o' && last != 'r')
    {
        GLog(lmGraphics, lsSevere, "Unknown object type for '%s' (type %x subtype %x)\n", line.m_ModelName,
             definition.m_Type, definition.m_SubType);
        return false;
    }
    for (int32_t i = 0; i < m_ObjectCount; ++i)
    {
        C3DObject* model = m_ObjectList[size_t(i)].m_Model;
        // The same name at another rotation or size takes a slot of its own. Step size and polygon
        // sorting are not compared, only passed on to ShareModel.
        if (model && StrIEquals(m_ObjectNames[size_t(i)], line.m_ModelName) && model->GetRotation() == line.m_Rotation &&
            model->GetSize() == line.m_Size)
        {
            definition.ShareModel(model, line.m_Size, line.m_Rotation, line.m_StepSize, line.m_SortPolygons);
            ++m_ObjectList[size_t(i)].m_NumReferences;
            return CheckModelSize(definition);
        }
    }
    int32_t slot = -1;
    // m_ObjectCount is the end of the used range, and slots within it may be empty. The last empty
    // one is reused; with none, the model goes at the end if MAX_OBJECTS allows.
    for (int32_t i = m_ObjectCount - 1; i >= 0; --i)
        if (!m_ObjectList[size_t(i)].m_Model)
        {
            slot = i;
            break;
        }
    if (slot < 0)
    {
        if (m_ObjectCount >= MAX_OBJECTS)
        {
            GLog(lmGraphics, lsSevere, "Too many objects: %s of type %x subtype %x refused\n", line.m_ModelName,
                 definition.m_Type, definition.m_SubType);
            return false;
        }
        slot = m_ObjectCount;
    }
    QV_ASSERT(m_ObjectList[size_t(slot)].m_NumReferences == 0, lmGraphics);
    if (!definition.LoadModel(line.m_ModelName.c_str(), m_MediaDirectory.c_str(), line.m_Size, line.m_Rotation,
                              line.m_StepSize, line.m_SortPolygons) ||
        !definition.m_Model)
        return false;
    // The slot is written only after a successful load, so a failure leaves it free and the count
    // unchanged. The first reference is this definition's own.
    definition.m_Model->SetSlotIndex(slot);
    m_ObjectList[size_t(slot)] = TModelSlot{definition.m_Model, 1};
    m_ObjectNames[size_t(slot)] = line.m_ModelName;
    // A reused slot already lies inside the range; only an appended one extends it.
    if (slot == m_ObjectCount)
        ++m_ObjectCount;
    return CheckModelSize(definition);
}

bool C3DContentManager::CheckModelSize(const C3DObjectDefinition& definition)
{
    // Written as "greater than zero" so that NaN is refused too, along with zero and negative
    // sizes.
    if (definition.m_Size > 0.0f)
        return true;
    GLog(lmGraphics, lsSevere, "Object %s of type %x subtype %x refused: its size comes out %f\n",
         definition.m_Model ? definition.m_Model->GetName() : "", definition.m_Type, definition.m_SubType,
         double(definition.m_Size));
    return false;
}

// Deletes the definition before building its successor, so an instance bound to the old one must
// be bound again before its definition is used. A false result means the slot now holds the
// default.
bool C3DContentManager::ReloadDefinition(uint8_t type, uint8_t subType)
{
    if (type >= cetMaxContentType)
    {
        GLog(lmGraphics, lsSevere, "No definition for type %x subtype %x: type out of range\n", type, subType);
        return false;
    }
    CCriticalSectionLock hold(m_Lock);
    C3DObjectDefinition*& slot = (*m_Definitions)[type][subType];
    if (slot != m_DefaultDefinition)
        delete slot;
    // The slot must be empty during the load: LoadParticleDefinition returns early, without
    // building anything, when it finds one filled.
    slot = nullptr;
    const bool loaded = LoadObjectDefinition(type, subType);
    C3DObjectDefinition* built = loaded ? TakeScratch() : nullptr;
    m_Scratch.reset();
    slot = built ? built : m_DefaultDefinition;
    if (type == cetGraphics && subType == 0 && built)
    {
        // The default definition itself was reloaded: every fallback slot follows it.
        for (auto& row : *m_Definitions)
            for (C3DObjectDefinition*& other : row)
                if (other == m_DefaultDefinition)
                    other = built;
        // Only now does no table slot refer to the old default, so it can be deleted.
        delete m_DefaultDefinition;
        m_DefaultDefinition = built;
    }
    return loaded;
}

// The manager keeps ownership of the returned pointer, which stays valid until that definition is
// reloaded or unloaded.
C3DObjectDefinition* C3DContentManager::GetDefinition(uint8_t type, uint8_t subType)
{
    CCriticalSectionLock hold(m_Lock);
    if (type >= cetMaxContentType)
    {
        GLog(lmGraphics, lsSevere, "No definition for type %x subtype %x: type out of range\n", type, subType);
        return m_DefaultDefinition;
    }
    C3DObjectDefinition*& slot = (*m_Definitions)[type][subType];
    if (!slot)
    {
        // The default is this pair's definition already, so it is put in the slot instead of being
        // loaded a second time.
        if (type == cetGraphics && subType == 0 && m_DefaultDefinition)
            slot = m_DefaultDefinition;
        else if (LoadObjectDefinition(type, subType))
            slot = TakeScratch();
        // A failure is remembered by storing the default, so a bad line is not parsed and logged
        // again at each lookup. ReloadDefinition is the way to try it again.
        if (!slot)
            slot = m_DefaultDefinition;
        m_Scratch.reset();
    }
    return slot;
}

void C3DContentManager::Bind(C3DObjectInstance& instance, uint8_t type, uint8_t subType)
{
    CCriticalSectionLock hold(m_Lock);
    C3DObjectDefinition* definition = GetDefinition(type, subType);
    instance.m_Definition = definition;
    instance.m_Texture = nullptr;
    if (definition && definition->m_TextureObject)
    {
        // The selection is state of a texture object that many instances may share, so it is made
        // just before the selected texture is read and stored in the instance.
        definition->m_TextureObject->SelectAffiliation(instance.m_Affiliation);
        instance.m_Texture = definition->m_TextureObject->GetSelectedTexture();
    }
}

void C3DContentManager::BindInstance(C3DObjectInstance& instance)
{
    QV_ASSERT(instance.m_Affiliation >= 0 && instance.m_Affiliation < tsMaxTextures, lmGraphics);
    Bind(instance, instance.m_Type, instance.m_SubType);
}

void C3DContentManager::BindInstanceTo(C3DObjectInstance& instance, uint8_t type, uint8_t subType)
{
    // The new type and subtype go in first, because the binding reads them back from the instance.
    instance.m_Type = type;
    instance.m_SubType = subType;
    BindInstance(instance);
}

void C3DContentManager::RefreshInstance(C3DObjectInstance& instance)
{
    // Looks the definition up afresh, without the affiliation check that BindInstance makes.
    // DrawInstance does this for each draw that does not keep its binding, which is how an
    // instance picks up a reloaded definition.
    Bind(instance, instance.m_Type, instance.m_SubType);
}

void C3DContentManager::UnloadDefinitions()
{
    CCriticalSectionLock hold(m_Lock);
    for (auto& row : *m_Definitions)
        for (C3DObjectDefinition*& definition : row)
        {
            // The shared default is only taken out of the slots here; Init deletes it when it
            // starts over.
            if (definition != m_DefaultDefinition)
                delete definition;
            definition = nullptr;
        }
    m_Scratch.reset();
    // Must be cleared together with the models below: a flag left set would make
    // LoadParticleDefinition share a null model.
    m_ParticleTypeFlags.fill(0);
    for (C3DObject*& model : m_ParticleModels)
    {
        delete model;
        model = nullptr;
    }
}
