/*
 * Reads prototype files from a type's data directory and hands their contents to elements, the
 * type registry and the interface. The operations for a whole type find the files through the
 * type's catalogue, make scratch elements of that type, set the subtype and call the overload that
 * takes one file. Values are looked up by GetElementString and its relatives, which try the named
 * file first and then, if asked to inherit, Default.dat of the type and of its parents. The
 * registry must already know the type's data directory and prototype count, since loading and
 * registration give up early without them.
 */
#include <cstdio>
#include <cstring>
#include <strings.h>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "groundwork/config/CConfiguration.h"
#include "groundwork/logger/Assert.h"
#include "platform/text/SNPrintf.h"

namespace
{
constexpr const char* c_BaseSection = "BASE CLASS PARAMETERS";
constexpr const char* c_CatalogName = "catalog.dat";
constexpr const char* c_CatalogSection = "PROTOTYPE FILES";
constexpr const char* c_DefaultFileName = "Default.dat";
constexpr const char* c_ConstantsFileName = "Constants.dat";
constexpr const char* c_AIMachinesSection = "AI MACHINES";
constexpr int32_t c_SizeOfSquare = 16;
constexpr uint32_t c_MaxPrototypeMachines = 15;
// A subtype is stored in one byte, so 256 covers every number from 0 to 255 and the casts to
// uint8_t lose nothing.
constexpr uint32_t c_MaxPrototypes = 256;

// A name's position is the corporeal state it stands for, so the order must follow the state
// constants and there must be a name for each state below _CORPOREAL_STATES_. BigCorporeal, at
// position 3, sets state 3.
const char* const c_CorporealNames[] = {"NonCorporeal", "SmallCorporeal", "StationaryCorporeal",
                                        "BigCorporeal", "FlyingCorporeal", "2x2Corporeal"};

CConfiguration* Configuration() { return CoreGlobals ? CoreGlobals->GetConfiguration() : nullptr; }
EngineElementTypeMngr* Types() { return CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr; }

// The file as the configuration knows it, read from disk on first use; null when missing.
const CConfigFile* OpenFile(const char* name)
{
    CConfiguration* configuration = Configuration();
    if (!configuration || !name || !*name)
        return nullptr;
    // Asking the configuration first means a file already loaded is not added again; the second
    // lookup below fetches the one just added.
    if (const CConfigFile* file = configuration->GetConfigurationFile(name))
        return file;
    if (!configuration->AddIniFile(name))
        return nullptr;
    return configuration->GetConfigurationFile(name);
}

// The value of the key: null when the file, section or key is missing.
const std::u16string* FindValue(const char* fileName, const char* section, const char* key)
{
    const CConfigFile* file = OpenFile(fileName);
    const CConfigSection* found = file ? file->GetSection(section) : nullptr;
    // The pointer leads to the string held by the configuration, not to a copy. A key that is
    // present with an empty value gives a pointer to an empty string, which the callers
    // distinguish from null.
    return found ? found->Find(key) : nullptr;
}

std::string Narrow(const std::u16string& text, size_t limit)
{
    std::string out;
    for (char16_t c : text)
    {
        if (out.size() >= limit)
            break;
        // Just the low byte of each character survives, so text outside Latin-1 is altered: U+0142
        // becomes 0x42, the letter B. File names, keys and numbers in plain ASCII pass unchanged.
        out.push_back(static_cast<char>(c & 0xFF));
    }
    return out;
}

// Default.dat of `type`'s data directory, then its parents', until type 0.
template <class TVisit>
void WalkDefaultFiles(uint8_t type, TVisit visit)
{
    EngineElementTypeMngr* types = Types();
    if (!types)
        return;
    // The step limit ends the walk even if the parent links form a loop. Type 0 is visited too,
    // because the test for it comes after the visit.
    for (uint32_t steps = 0; steps < MaxElementType; ++steps)
    {
        const std::string directory = types->GetDataDirectory(type);
        // A type without a data directory is skipped and the walk goes on to its parent. The
        // visitor returns true to stop, so the nearest type that has the value wins.
        if (!directory.empty() && visit((directory + c_DefaultFileName).c_str()))
            return;
        if (type == 0)
            return;
        type = types->GetParentType(type);
    }
}

bool ParseInt(const std::string& text, int32_t& value)
{
    unsigned int hex = 0;
    // Hexadecimal needs at least one character after the prefix: "0x1F" gives 31 and "0xFFFFFFFF"
    // gives -1 through the cast. Other text is read as decimal up to the first character that does
    // not fit, so "12abc" gives 12.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        if (std::sscanf(text.c_str() + 2, "%x", &hex) != 1)
            return false;
        value = static_cast<int32_t>(hex);
        return true;
    }
    return std::sscanf(text.c_str(), "%d", &value) == 1;
}
}  // namespace

uint32_t CBaseElement::GetElementString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                        uint32_t size, const char* fileName, bool inherit)
{
    if (!buffer || size == 0)
        return 0;
    // The default goes in first, so the buffer holds a terminated string on every path from here,
    // including the early return when nothing is found.
    std::snprintf(buffer, size, "%s", defaultValue ? defaultValue : "");
    const std::u16string* value = FindValue(fileName, section, key);
    // Inheritance starts only when the key is absent. A key written with an empty value counts as
    // found, which lets a prototype blank out what its parents define and also replaces the
    // default with an empty string.
    if (!value && inherit)
        WalkDefaultFiles(GetType(), [&](const char* file) {
            value = FindValue(file, section, key);
            return value != nullptr;
        });
    if (!value)
        return 0;
    // One byte is kept back for the terminator, so the copy of size() + 1 bytes fits the buffer
    // exactly at worst.
    const std::string narrow = Narrow(*value, size - 1);
    std::memcpy(buffer, narrow.c_str(), narrow.size() + 1);
    QV_ASSERT_TEXT(std::strlen(buffer) < size, "strlen(lpReturnedString)<nSize", lmCore);
    // The result is the full length of the stored value, even when the buffer took less: a value
    // of 300 characters read into 255 bytes leaves 254 in the buffer and returns 300. It is 0 when
    // the default was used.
    return static_cast<uint32_t>(value->size());
}

uint32_t CBaseElement::GetElementStringW(const char* section, const char* key, const char16_t* defaultValue,
                                         char16_t* buffer, uint32_t size, const char* fileName, bool inherit)
{
    if (!buffer || size == 0)
        return 0;
    const std::u16string fallback = defaultValue ? defaultValue : u"";
    const std::u16string* value = FindValue(fileName, section, key);
    // Unlike the narrow version, an empty value counts as missing here: the walk goes on past it,
    // and the default is used if no file has text for the key.
    if ((!value || value->empty()) && inherit)
        WalkDefaultFiles(GetType(), [&](const char* file) {
            const std::u16string* found = FindValue(file, section, key);
            if (found && !found->empty())
                value = found;
            return found && !found->empty();
        });
    const std::u16string& chosen = value && !value->empty() ? *value : fallback;
    // Text longer than the buffer is cut to size - 1 characters, while the return value still
    // gives the full length of a value that was found.
    const size_t length = std::min<size_t>(chosen.size(), size - 1);
    chosen.copy(buffer, length);
    buffer[length] = 0;
    return value && !value->empty() ? static_cast<uint32_t>(value->size()) : 0;
}

const CConfigSection* CBaseElement::GetElementSection(const char* fileName, const char* section)
{
    // The section is taken whole from the first file that has it. Keys missing from it are not
    // filled in from a parent's section of the same name, and there is no flag to switch the walk
    // off.
    if (const CConfigFile* file = OpenFile(fileName))
        if (const CConfigSection* found = file->GetSection(section))
            return found;
    const CConfigSection* result = nullptr;
    WalkDefaultFiles(GetType(), [&](const char* name) {
        const CConfigFile* file = OpenFile(name);
        if (!file)
            return true;  // a Default.dat that cannot be opened ends the walk
        result = file->GetSection(section);
        return result != nullptr;
    });
    return result;
}

int32_t CBaseElement::GetElementInt(const char* section, const char* key, int32_t defaultValue, const char* fileName,
                                    bool inherit)
{
    char text[255];
    (void)GetElementString(section, key, "", text, sizeof(text), fileName, inherit);
    // The lookup above passes an empty default, so empty text means the key is absent or blank,
    // and both give the caller's default.
    if (!*text)
        return defaultValue;
    int32_t value = 0;
    const bool parsed = ParseInt(text, value);
    // Text that is no number trips the assertion and leaves the result at 0, not at the caller's
    // default.
    QV_ASSERT_TEXT(parsed, "rc == 1", lmCore);
    return value;
}

float CBaseElement::GetElementFloat(const char* section, const char* key, float defaultValue, const char* fileName,
                                    bool inherit)
{
    char text[255];
    (void)GetElementString(section, key, "", text, sizeof(text), fileName, inherit);
    if (!*text)
        return defaultValue;
    float value = 0.0f;
    const int rc = std::sscanf(text, "%f", &value);
    // As with the integer, text that does not parse trips the assertion and the result stays 0,
    // while a missing or blank key has already returned the default.
    QV_ASSERT_TEXT(rc == 1, "rc == 1", lmCore);
    return value;
}

std::string CBaseElement::GetContentFileName()
{
    EngineElementTypeMngr* types = Types();
    // The range check must come before the entry is fetched, since the entry is dereferenced
    // without a null test. A subtype beyond the registered ones has no file name.
    if (!types || GetSubType() >= types->GetNumOfPrototypes(GetType()))
        return std::string();
    return types->GetPrototypeEntry(GetType(), GetSubType())->m_PrototypeFile;
}

std::string CBaseElement::GetContentStringFileName()
{
    EngineElementTypeMngr* types = Types();
    if (!types || GetSubType() >= types->GetNumOfPrototypes(GetType()))
        return std::string();
    return types->GetPrototypeEntry(GetType(), GetSubType())->m_StringFile;
}

std::u16string CBaseElement::GetName()
{
    DMMIHandlerInterface* controller = GetMMIController();
    CResManager* resources = controller ? controller->GetResManager() : nullptr;
    // The name comes from the interface's resource manager, so without a controller or a manager
    // the element's name is empty.
    return resources ? resources->GetName(GetType(), GetSubType(), 0) : std::u16string();
}

bool CBaseElement::ReadFromFile(const char* fileName)
{
    // The lookups below inherit, so keys would still be answered by Default.dat; a missing
    // prototype file has to be caught here or it would go unnoticed.
    if (!OpenFile(fileName))
    {
        GLog(lmCore, lsCrash, "Prototype file %s wasn't found for type:%s subtype:%d", fileName ? fileName : "",
             GetTypeName(), GetSubType());
        QV_ASSERT_TEXT(false, "0", lmCore);
    }
    SetCorporealState(_SMALL_CORPOREAL_);
    char text[255];
    (void)GetElementString(c_BaseSection, "Corporeal", "", text, sizeof(text), fileName, true);
    QV_ASSERT_TEXT(*text, "Corporeal flag may not be empty", lmCore);
    bool named = false;
    // Names are compared without regard to case, and the position of the match becomes the state.
    for (uint8_t state = 0; state < _CORPOREAL_STATES_; ++state)
        if (strcasecmp(text, c_CorporealNames[state]) == 0)
        {
            SetCorporealState(state);
            named = true;
        }
    if (!named)
    {
        int32_t number = 0;
        QV_ASSERT_MSG(std::sscanf(text, "%d", &number) == 1, lmCore, "Bad corporeal flag in files");
        SetCorporealState(static_cast<uint8_t>(number));
    }

    const int32_t width = GetElementInt(c_BaseSection, "Width", 0, fileName, true);
    QV_ASSERT_TEXT(width <= c_SizeOfSquare && width >= 0, "(Width <= _SIZE_OF_SQUARE_) && (Width >= 0)", lmCore);
    // This check reads the corporeal state, so the flag has to be settled before the width is
    // looked at. A width other than 0 is accepted for stationary elements alone.
    QV_ASSERT_TEXT(width == 0 || GetCorporealState() == _STATIONARY_CORPOREAL_,
                   "(Width == 0) || (m_CorporealFlag == _STATIONARY_CORPOREAL_)", lmCore);
    // The offset is the distance from the first to the last position covered, one less than the
    // width. Padding adds its amount on both sides: Width 4 gives offset 3, and WidthPad 2 then
    // gives a padded offset of 3 + 2 * 2 = 7. Both are 0 when neither key is set.
    const int32_t offset = width == 0 ? 0 : width - 1;
    int32_t padded = offset;
    const int32_t pad = GetElementInt(c_BaseSection, "WidthPad", 0, fileName, true);
    if (pad != 0)
    {
        QV_ASSERT_TEXT(pad >= 0, "pad >= 0", lmCore);
        padded = offset + 2 * pad;
        QV_ASSERT_TEXT(padded < c_SizeOfSquare && padded >= 0, "(Width < _SIZE_OF_SQUARE_) && (Width >= 0)", lmCore);
    }
    SetPositionoffsets(static_cast<uint8_t>(offset), static_cast<uint8_t>(padded));

    (void)GetElementString(c_BaseSection, "LOSRange", "10", text, sizeof(text), fileName, true);
    int32_t range = 10;
    // The "10" passed as default covers a missing key, and this test covers a blank or unreadable
    // one. The clamp then keeps the range within 1 to 16, so 0 becomes 1 and 40 becomes 16.
    if (std::sscanf(text, "%d", &range) != 1)
        range = 10;
    range = std::max(1, std::min(16, range));
    SetLOSRange(static_cast<uint8_t>(range));
    return true;
}

CBaseElement* CBaseElement::MakeScratchElement()
{
    EngineElementTypeMngr* types = Types();
    CAllocator* allocator = CoreGlobals ? CoreGlobals->GetElementsAllocator() : nullptr;
    if (!types || !allocator)
        return nullptr;
    // The scratch element carries the null ID. It starts as a plain base element and is then
    // turned into one of this element's type, so virtual calls on it reach that type's overrides.
    // The caller owns the result and deletes it or passes it on; null means it could not be made.
    CBaseElement* element = CreateElementInChunk<CBaseElement>(*allocator, NullElementID, false);
    if (!element)
        return nullptr;
    element->CleanBeforeRecycling(false);
    return dynamic_cast<CBaseElement*>(types->CreateElementInstance(element, GetType()));
}

int32_t CBaseElement::ReadFromFile(std::list<CBaseElement*>& prototypes)
{
    EngineElementTypeMngr* types = Types();
    if (!types || types->GetNumOfPrototypes(GetType()) == 0)
        return 0;
    const std::string directory = types->GetDataDirectory(GetType());
    if (directory.empty())
        return 0;
    const std::string catalog = directory + c_CatalogName;
    int32_t found = 0;
    // All 256 numbers are tried, so a gap in the catalogue does not end the search; entries 0, 1
    // and 7 give three prototypes. Only a missing entry 0 trips the assertion.
    for (uint32_t sub = 0; sub < c_MaxPrototypes; ++sub)
    {
        const std::string key = StrPrintf("%d", sub);
        // The catalogue is read without inheritance, otherwise a type could pick up its parent's
        // prototypes as its own.
        char value[260];
        (void)GetElementString(c_CatalogSection, key.c_str(), "", value, sizeof(value), catalog.c_str(), false);
        if (!*value)
        {
            QV_ASSERT_MSG(sub != 0, lmCore, "No prototypes or no prototype 0!");
            continue;
        }
        // Entries are counted before loading, so the returned number can exceed the elements added
        // to the list when some could not be made or read.
        ++found;
        CBaseElement* element = MakeScratchElement();
        if (!element)
            continue;
        // The subtype is set before the file is read, because the reader and its log messages use
        // it.
        element->SetSubType(static_cast<uint8_t>(sub));
        const std::string path = directory + value;
        if (element->ReadFromFile(path.c_str()))
        {
            // From here the element belongs to whoever owns the list; one that failed to load is
            // deleted below instead.
            prototypes.push_back(element);
            GLog(lmContent, lsDebug, "Content Management: loaded prototype from file %s\n", path);
        }
        else
        {
            delete element;
            GLog(lmContent, lsSevere, "Content Management: failed to load prototype from file %s\n", path);
        }
    }
    return found;
}

TPrototypeFileList CBaseElement::GetListOfPrototypeFiles()
{
    TPrototypeFileList files;
    EngineElementTypeMngr* types = Types();
    if (!types)
        return files;
    const std::string directory = types->GetDataDirectory(GetType());
    const CConfigFile* catalog = OpenFile((directory + c_CatalogName).c_str());
    const CConfigSection* section = catalog ? catalog->GetSection(c_CatalogSection) : nullptr;
    if (!section)
        return files;
    // Files are listed in the order the section holds them, and subtypes are not checked against
    // the registry. Callers must reject numbers out of range before using them as a subtype.
    for (const CConfigSection::TEntry& entry : section->GetEntries())
    {
        int32_t subType = 0;
        const int rc = std::sscanf(entry.first.c_str(), "%d", &subType);
        QV_ASSERT_TEXT(rc == 1, "rc == 1", lmCore);
        std::string path = directory + Narrow(entry.second, MaxPrototypePathLen);
        // The limit on the file name alone is not enough, because the directory comes in front of
        // it; the joined path is cut again to the same length.
        if (path.size() > MaxPrototypePathLen)
            path.resize(MaxPrototypePathLen);
        files.emplace_back(path, subType);
    }
    return files;
}

bool CBaseElement::ReadAIMachines(const char* fileName, uint8_t* classes, uint8_t& count)
{
    // The count is cleared before anything can fail, so a caller that passes the registry's own
    // counter is left with no machines when the section is missing.
    count = 0;
    const CConfigFile* file = OpenFile(fileName);
    const CConfigSection* section = file ? file->GetSection(c_AIMachinesSection) : nullptr;
    if (!section || !classes || !CoreGlobals)
        return false;
    for (uint32_t i = 0;; ++i)
    {
        const std::string key = StrPrintf("%d", i);
        const std::u16string* value = section->Find(key.c_str());
        // Keys must run 0, 1, 2 without a gap, as the first missing or empty one ends the list.
        // Inheritance plays no part here.
        if (!value || value->empty())
            break;
        const std::string name = Narrow(*value, MaxPrototypeNameLen);
        bool known = false;
        const int machineClass = CoreGlobals->GetAIMachineClass(name.c_str(), known);
        if (!known)
        {
            GLog(lmCore, lsSevere, "Machine %s Not Found on file %s\n", name, fileName);
            // An unknown machine is skipped without leaving a hole: with keys 0 and 2 known and 1
            // unknown, classes[0] and classes[1] are filled and the count is 2.
            continue;
        }
        // The prototype record and the Create Prototype message hold at most 15.
        if (count >= c_MaxPrototypeMachines)
        {
            GLog(lmCore, lsSevere, "Machine %s refused on file %s: a prototype holds at most %d\n", name, fileName,
                 c_MaxPrototypeMachines);
            continue;
        }
        classes[count++] = static_cast<uint8_t>(machineClass);
    }
    return true;
}

bool CBaseElement::RegisterAIResources(const char* fileName)
{
    EngineElementTypeMngr* types = Types();
    if (!types || GetSubType() >= types->GetNumOfPrototypes(GetType()))
        return false;
    TPrototypeEntry* entry = types->GetPrototypeEntry(GetType(), GetSubType());
    entry->ResetAIMachines();
    // The reader fills the registry's record in place, which is why the record is reset first and
    // why its array must have room for 15 classes.
    return ReadAIMachines(fileName, entry->m_AIMachines, entry->m_NumOfAIMachines);
}

bool CBaseElement::RegisterAIResources()
{
    EngineElementTypeMngr* types = Types();
    if (!types || types->GetNumOfPrototypes(GetType()) == 0 || types->GetDataDirectory(GetType()).empty())
        return false;
    CBaseElement* scratch = MakeScratchElement();
    if (!scratch)
        return false;
    // The scratch element is locked while its methods run, as callers of element operations must
    // do.
    CElementLock held(*scratch);
    for (const auto& [path, subType] : GetListOfPrototypeFiles())
    {
        // The catalogue may name more subtypes than the registry holds. Such an entry is logged
        // and skipped, and the cast to uint8_t is made only after this check.
        if (subType < 0 || subType >= types->GetNumOfPrototypes(GetType()))
        {
            GLog(lmCore, lsSevere, "Catalog entry %d of type %s lies beyond its prototypes\n", subType, GetTypeName());
            continue;
        }
        scratch->SetSubType(static_cast<uint8_t>(subType));
        (void)scratch->RegisterAIResources(path.c_str());
    }
    // The lock object outlives the delete below, so it has to let go of the element while the
    // element still exists.
    held.Unlock();
    delete scratch;
    return true;
}

bool CBaseElement::ReadConstantsFromFile()
{
    EngineElementTypeMngr* types = Types();
    const std::string directory = types ? types->GetDataDirectory(GetType()) : std::string();
    // Without a registry the directory is empty and the bare file name is passed on. The virtual
    // overload does the reading.
    return ReadConstantsFromFile((directory + c_ConstantsFileName).c_str());
}

std::string CBaseElement::GetClientExtraInfo(uint8_t number)
{
    if (number != 0 || !CoreGlobals)
        return std::string();
    // The general entry serves as the default for the subtype's own, so a subtype can differ
    // either way: with "Default Help" at 1, a subtype entry of 0 still gives a zero byte.
    const int32_t fallback = CoreGlobals->GetIntFromStringTable("Help", "Default Help", 0, "MMI/Help.dat");
    const int32_t help = CoreGlobals->GetIntFromStringTable("Help", GetSubTypeName().c_str(), fallback, "MMI/Help.dat");
    return std::string(1, help != 0 ? '\1' : '\0');
}

bool CBaseElement::RegisterMMIResources()
{
    EngineElementTypeMngr* types = Types();
    if (!types || types->GetNumOfPrototypes(GetType()) == 0 || types->GetDataDirectory(GetType()).empty())
        return false;
    CBaseElement* scratch = MakeScratchElement();
    if (!scratch)
        return false;
    for (const auto& [path, subType] : GetListOfPrototypeFiles())
    {
        if (subType < 0 || subType >= types->GetNumOfPrototypes(GetType()))
        {
            GLog(lmCore, lsSevere, "Catalog entry %d of type %s lies beyond its prototypes\n", subType, GetTypeName());
            continue;
        }
        scratch->SetSubType(static_cast<uint8_t>(subType));
        (void)scratch->RegisterMMIResources(path.c_str());
        TPrototypeEntry* entry = types->GetPrototypeEntry(GetType(), static_cast<uint8_t>(subType));
        // The array is created on first registration and reused later, with one string for each
        // possible element type.
        if (!entry->m_ClientExtraInfo)
            entry->m_ClientExtraInfo.reset(new std::array<std::string, MaxElementType>());
        // Slots from the element's own type down to 0 are filled, and higher ones are not touched.
        // The counter is signed because a uint8_t could not drop below 0 and the loop would not
        // end.
        for (int32_t n = GetType(); n >= 0; --n)
            (*entry->m_ClientExtraInfo)[n] = scratch->GetClientExtraInfo(static_cast<uint8_t>(n));
    }
    delete scratch;
    return true;
}

namespace
{
constexpr const char* c_MMISection = "MMI";
constexpr const char* c_SoundsSection = "SOUNDS";

struct TModelKey
{
    const char* m_Key;
    const char* m_Prefix;
};
// Table order is the order of the pieces in the model string, and each prefix goes before its
// value. With "3DModel" set to tank, "3DModel Scale" to 2 and "3DModel Rotation" to 90, the string
// is " tank 2 Rot=90".
const TModelKey c_ModelKeys[] = {
    {"3DModel", " "},
    {"3DModel Weapon Scaling", " WeaponScaling"},
    {"3DModel Scale", " "},
    {"3DModel Rotation", " Rot="},
    {"3DModel Step", " Step="},
    {"3DModel Shadow Size", " ShadowSize="},
    {"3DModel Hover", " Hover="},
    {"3DModel Offset", " Offset="},
    {"3DModel Emitter", " Emitter="},
    {"3DModel Ground Texture", " GroundTexture="},
    {"3DModel Self Illumination", " "},
    {"3DModel Billboard", " "},
    {"3DModel Static", " "},
    {"3DModel Hiding", " "},
    {"3DModel Add", " "},
    {"3DModel Alpha Blend", " "},
    {"3DModel No Shadow", " "},
    {"3DModel No Random Rotation", " "},
    {"3DModel No Rotation", " "},
    {"3DModel Looping Animation", " "},
    {"3DModel Seen In Fog", " "},
    {"3DModel Texture", " Texture="},
    {"3DModel Affiliation Texture", " AffiliationTexture="},
};

struct TNumberKey
{
    const char* m_Key;
    int m_Kind;
};
// The second value is the resource kind passed to the interface. It does not follow the table
// order, so it must move together with its key.
const TNumberKey c_NumberKeys[] = {{"Portrait", 0}, {"Icon", 4}, {"Tree", 1}, {"Dialog", 3}, {"SmallTree", 2}};

// Position plus one is the sound number given to the interface, from 1 for sndUnitSelect to 38 for
// sndUnitCityAttacked. Inserting a name renumbers those after it, and the loop bound of 38 must
// match the table.
const char* const c_UnitSounds[] = {
    "sndUnitSelect", "sndUnitSelectAlreadySelected", "sndUnitSelectNotMine", "sndUnitSelectNotMineAlreadySelected",
    "sndUnitSelectMove", "sndUnitSelectMoveGo", "sndUnitSelectAttack", "sndUnitSelectAttackGo",
    "sndUnitSelectPickup", "sndUnitSelectPickupGo", "sndUnitSelectDefend", "sndUnitSelectDefendGo",
    "sndUnitSelectBuild", "sndUnitSelectBuildGo", "sndUnitSelectRefuse", "sndUnitIllegalCommand",
    "sndUnitWelcome0", "sndUnitWelcome1", "sndUnitWelcome2", "sndUnitWelcome3", "sndUnitWelcome4",
    "sndUnitWelcome5", "sndUnitWelcome6", "sndUnitWelcome7", "sndUnitWelcome8", "sndUnitWelcome9",
    "sndUnitWelcome10", "sndUnitSunIsChanging", "sndUnitNewUnit", "sndUnitPromote", "sndUnitGainRank",
    "sndUnitInventoryFull", "sndUnitCantPick", "sndUnitPickFuzz", "sndUnitWounded", "sndUnitForcesAttacked",
    "sndUnitEnemySighted", "sndUnitCityAttacked"};
// These are numbered from 0, unlike the unit sounds, and are looked up with "sndSfx" in front, so
// Walk is read from sndSfxWalk and registered as number 1.
const char* const c_EffectSounds[] = {"StandShowOff", "Walk", "Attack", "Die", "Stand",
                                      "Dead", "Cast", "Attention", "RemoteAttack"};
}  // namespace

bool CBaseElement::RegisterMMIResources(const char* fileName)
{
    const uint8_t type = GetType();
    const uint8_t subType = GetSubType();
    // One buffer serves every lookup below, so a value that is needed later must be copied out
    // before the next read.
    std::vector<char> text(2048);

    std::string model;
    for (const TModelKey& key : c_ModelKeys)
    {
        const uint32_t room = std::strcmp(key.m_Key, "3DModel") == 0 ? 2048 : 255;
        (void)GetElementString(c_MMISection, key.m_Key, "", text.data(), room, fileName, true);
        if (!text[0])
            continue;
        // This key counts only when its value is exactly NoRotation; other text adds nothing to
        // the model string.
        if (std::strcmp(key.m_Key, "3DModel No Rotation") == 0 && std::strcmp(text.data(), "NoRotation") != 0)
            continue;
        model += key.m_Prefix;
        model += text.data();
    }
    (void)MMISetResourceData(11, type, subType, model.c_str(), 0);

    for (int32_t i = 0; i < 6; ++i)
    {
        const std::string key = StrPrintf("LinkClass%d", i);
        (void)GetElementString(c_MMISection, key.c_str(), "", text.data(), 255, fileName, false);
        unsigned int number = 0;
        // Link classes are hexadecimal and belong to this file alone, without inheritance.
        // FFFFFFFF reads as -1 and is treated as no link. The six keys use kinds 12 to 17.
        if (text[0] && std::sscanf(text.data(), "%x", &number) == 1 && static_cast<int32_t>(number) != -1)
        {
            const int32_t value = static_cast<int32_t>(number);
            (void)MMISetResourceData(12 + i, type, subType, &value, 0);
        }
    }

    bool result = true;
    for (const TNumberKey& key : c_NumberKeys)
    {
        (void)GetElementString(c_MMISection, key.m_Key, "", text.data(), 255, fileName, true);
        int32_t value = 0;
        // A missing or unreadable number makes the method return false, but the remaining keys are
        // still registered.
        if (std::sscanf(text.data(), "%d", &value) != 1)
        {
            result = false;
            continue;
        }
        (void)MMISetResourceData(key.m_Kind, type, subType, &value, 0);
    }

    const std::u16string errorName = CoreGlobals ? CoreGlobals->GetStringFromStringTable("MMI_Name ErrorName", u"") : u"";
    const std::u16string errorPrefix =
        CoreGlobals ? CoreGlobals->GetStringFromStringTable("MMI_NamePrefix ErrorNamePrefix", u"") : u"";
    const std::u16string errorSuffix =
        CoreGlobals ? CoreGlobals->GetStringFromStringTable("MMI_NameSuffix ErrorNameSuffix", u"") : u"";
    for (int32_t index = 0; index <= 4; ++index)
    {
        const std::string key = index == 0 ? std::string("Name") : StrPrintf("Name%d", index);
        (void)GetElementString(c_MMISection, key.c_str(), "", text.data(), 255, fileName, true);
        // The plain name is registered even when its key is missing, with the error name in its
        // place. Name1 to Name4 are optional and skipped when absent.
        if (!text[0] && index != 0)
            continue;
        const std::u16string name =
            text[0] && CoreGlobals ? CoreGlobals->GetStringFromStringTable(text.data(), errorName.c_str()) : errorName;
        (void)MMISetResourceData(6, type, subType, name.c_str(), index);
    }
    const struct
    {
        const char* m_Key;
        int m_Kind;
        const std::u16string* m_Error;
    } affixes[] = {{"NamePrefix", 7, &errorPrefix}, {"NameSuffix", 8, &errorSuffix}};
    for (const auto& affix : affixes)
    {
        (void)GetElementString(c_MMISection, affix.m_Key, "", text.data(), 255, fileName, true);
        if (!text[0])
            continue;
        std::u16string name =
            CoreGlobals ? CoreGlobals->GetStringFromStringTable(text.data(), affix.m_Error->c_str()) : *affix.m_Error;
        // A name the string table lacks is a data slip: the error text stands in for it.
        if (name == *affix.m_Error)
            LogRecoverable(lmCore, "Interface name %s of %s (type %s subtype %d) is not in the string table\n",
                           text.data(), affix.m_Key, GetTypeName(), subType);
        (void)MMISetResourceData(affix.m_Kind, type, subType, name.c_str(), 0);
    }

    if (CoreGlobals && CoreGlobals->IsSoundEnabled())
    {
        (void)GetElementString(c_SoundsSection, "SoundFilePrefix", "", text.data(), 2048, fileName, false);
        // The prefix is copied because registerSound overwrites the shared buffer. It is read from
        // this file without inheritance, yet it also goes in front of sound names inherited from a
        // Default.dat.
        const std::string prefix = text.data();
        auto registerSound = [&](const std::string& key, int kind, int number, const char* missing) {
            (void)GetElementString(c_SoundsSection, key.c_str(), "", text.data(), 2048, fileName, true);
            // A sound that is absent is only logged at debug level and does not change the
            // method's result.
            if (!text[0])
            {
                GLog(lmSound, lsDebug9, missing, key, GetTypeName(), LogSafeText(GetSubTypeName()));
                return;
            }
            const std::string sound = prefix + text.data();
            (void)MMISetResourceData(kind, type, subType, sound.c_str(), number);
        };
        for (int32_t i = 0; i < 38; ++i)
            registerSound(c_UnitSounds[i], 9, i + 1, "Base RegisterMMIResources: No %s Sound for type %s subtype %s\n");
        for (int32_t i = 0; i < 9; ++i)
            registerSound(StrPrintf("sndSfx%s", c_EffectSounds[i]), 10, i,
                          "FightingElementRegisterMMIResources: No %s Sound for type %s subtype %s\n");
    }
    return result;
}
