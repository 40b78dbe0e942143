#include "rulebook/world/ElementNames.h"
#include <atomic>
#include <cstdio>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/world/CNameGenerator.h"

namespace
{
// One bit per (type, subtype): the interface names the same elements every frame, so a class
// without prototype would otherwise log a line each time. Any thread may name an element.
std::atomic<uint64_t> s_MissingPrototypeLogged[256 * 256 / 64];

bool FirstMissingPrototype(uint8_t type, uint8_t subType)
{
    const uint32_t key = static_cast<uint32_t>(type) << 8 | subType;
    const uint64_t bit = uint64_t{1} << (key % 64);
    return (s_MissingPrototypeLogged[key / 64].fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
}

CBaseElement* Prototype(uint8_t type, uint8_t subType)
{
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    auto* prototype = dynamic_cast<CBaseElement*>(types ? types->GetPrototype(type, subType) : nullptr);
    // The type and subtype come from server data: a class without prototype is named by the
    // interface instead of stopping the client.
    if (!prototype && FirstMissingPrototype(type, subType))
        LogRecoverable(lmContent, "No prototype of type %d subtype %d to name an element after\n", type,
                       subType);
    return prototype;
}

CResManager* Resources()
{
    DMMIHandlerInterface* mmi = CoreGlobals ? CoreGlobals->GetMMIController() : nullptr;
    return mmi ? mmi->GetResManager() : nullptr;
}

// The separated and unseparated texts of `section` that the id picks; false when the class
// has none.
bool PickTexts(CBaseElement& prototype, const TUniqueID& id, const char* section, const char* nonSepSection,
               std::u16string& separated, std::u16string& unseparated)
{
    const std::string file = prototype.GetContentStringFileName();
    const int32_t count = CoreGlobals->GetIntFromStringTable(section, "Num", 0, file.c_str());
    if (count == 0)
        return false;
    const int32_t index = NameTextIndex(id, prototype.IsElementOfType(eetPlayer), count);
    if (index < 0)
        return true;
    // Keys are at most 4 digits long.
    char key[16];
    std::snprintf(key, sizeof(key), "%d", index);
    key[4] = '\0';
    separated = CoreGlobals->GetStringFromStringTable(section, key, u"", file.c_str());
    unseparated = CoreGlobals->GetStringFromStringTable(nonSepSection, key, u"", file.c_str());
    return true;
}

// The caller looks the prototype up once per name, so a name asks for it once.
std::u16string PrefixOf(CBaseElement* prototype, const TUniqueID& id, uint8_t type, uint8_t subType)
{
    std::u16string prefix, nonSep;
    if (!prototype || !PickTexts(*prototype, id, "NamePrefix", "NonSepPrefix", prefix, nonSep))
    {
        CResManager* resources = Resources();
        prefix = resources ? resources->GetNamePrefix(type, subType) : std::u16string();
        nonSep.clear();
    }
    return prefix + (prefix.empty() ? u"" : u" ") + nonSep;
}

std::u16string SuffixOf(CBaseElement* prototype, const TUniqueID& id, uint8_t type, uint8_t subType)
{
    std::u16string suffix, nonSep;
    if (!prototype || !PickTexts(*prototype, id, "NameSuffix", "NonSepSuffix", suffix, nonSep))
    {
        CResManager* resources = Resources();
        suffix = resources ? resources->GetNameSuffix(type, subType) : std::u16string();
        nonSep.clear();
    }
    return nonSep + (suffix.empty() ? u"" : u" ") + suffix;
}
}  // namespace

int32_t NameTextIndex(const TUniqueID& id, bool playerClass, int32_t count)
{
    const int32_t low = static_cast<int32_t>(id.GetLowPart());
    const int32_t number = playerClass ? low >> 13 : low;
    if (count == 0)
        return -1;
    if (count == -1)
        return 0;  // INT32_MIN % -1 would overflow
    // The signed remainder: every client picks the same text, and a negative one names none.
    return number % count;
}

std::u16string GetElementPrefix(const TUniqueID& id, uint8_t type, uint8_t subType)
{
    return PrefixOf(Prototype(type, subType), id, type, subType);
}

std::u16string GetElementSuffix(const TUniqueID& id, uint8_t type, uint8_t subType)
{
    return SuffixOf(Prototype(type, subType), id, type, subType);
}

std::u16string WrapFullName(const std::u16string& baseName, const TUniqueID& id, uint8_t type, uint8_t subType,
                            int32_t variant)
{
    CBaseElement* prototype = Prototype(type, subType);
    if (prototype && prototype->UsesProtoName())
    {
        CResManager* resources = Resources();
        return resources ? resources->GetName(type, subType, static_cast<uint32_t>(variant)) : std::u16string();
    }
    return PrefixOf(prototype, id, type, subType) + baseName + SuffixOf(prototype, id, type, subType);
}

std::u16string GenerateFullNameFromId(const TUniqueID& id, uint8_t type, uint8_t subType)
{
    std::u16string base;
    if (ContentGlobals && ContentGlobals->GetNameGenerator())
        ContentGlobals->GetNameGenerator()->GenerateName(base, type, subType, id.GetLowPart(), id.GetHighPart());
    return WrapFullName(base, id, type, subType, 0);
}

std::u16string GetFullNameFromId(const TUniqueID& id, uint8_t type, uint8_t subType)
{
    CIDToPointerConverter* table = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    auto* element = dynamic_cast<CBaseElement*>(table && id != NullElementID ? table->FindElement(id) : nullptr);
    if (element && element->GetElementState() > esDummy)
        return element->GetName();
    return GenerateFullNameFromId(id, type, subType);
}
