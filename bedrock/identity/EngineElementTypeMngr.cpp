/*
 * Keeps a table, indexed by element type, of how each class of element is built and which
 * prototype elements it offers, and rebuilds an existing element as another class in the same
 * memory. A class is registered after its parent, because it copies the parent's supported types
 * and, where asked, its default state and family; prototypes can then fill the slots this created.
 * Registration and retirement hold one shared mutex exclusively, and look-ups that lock hold it
 * shared. Methods built on other locking methods take no lock themselves. The destructor deletes
 * the default, prototype and retired elements.
 */
#include "bedrock/identity/EngineElementTypeMngr.h"
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <strings.h>
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/elements/TElementSnapshot.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/config/CConfiguration.h"
#include "groundwork/logger/Assert.h"

namespace
{
constexpr const char* c_CatalogName = "catalog.dat";
constexpr const char* c_CatalogSection = "PROTOTYPE FILES";
constexpr const char* c_ContentPrefix = "../DataFiles/Content/";
constexpr size_t c_MaxCatalogPathLen = 519;

std::string Truncated(const char* text, size_t limit)
{
    if (!text)
        return std::string();
    std::string value(text);
    if (value.size() > limit)
        value.resize(limit);
    return value;
}

// Keeps the low byte of each character, as the catalog's file names are 8-bit.
std::string Narrowed(const std::u16string& text, size_t limit)
{
    // The limit is tested before each character is added, so a limit of 0 gives an empty string. A
    // character above 0xFF loses its high byte: U+0141 becomes 0x41, the letter A.
    std::string value;
    for (char16_t c : text)
    {
        if (value.size() == limit)
            break;
        value.push_back(static_cast<char>(c & 0xFF));
    }
    return value;
}
}  // namespace

TPrototypeEntry::TPrototypeEntry() { ResetAIMachines(); }

void TPrototypeEntry::ResetAIMachines()
{
    for (uint8_t& machine : m_AIMachines)
        machine = NoAIMachine;
    m_NumOfAIMachines = 0;
}

EngineElementTypeMngr::EngineElementTypeMngr(const CAllocator* elementAllocator, CConfiguration* configuration)
    : m_ElementAllocator(elementAllocator), m_Configuration(configuration), m_ClassRegistry(new TClassEntry[MaxElementType]), m_Classes(m_ClassRegistry.get())
{
    // Before any registration each type supports just itself: row 5 holds a 1 in column 5 and 0
    // elsewhere.
    for (uint32_t t = 0; t < MaxElementType; ++t)
        for (uint32_t q = 0; q < MaxElementType; ++q)
            m_Classes[t].m_SupportedTypes[q].store(t == q ? 1 : 0, std::memory_order_relaxed);
}

EngineElementTypeMngr::~EngineElementTypeMngr()
{
    // An element may stand in several entries (a replaced prototype's slot, a default
    // element that is also a prototype): each is deleted once.
    std::vector<CEngineElement*> deleted;
    // Takes the slot by reference and nulls it even when the element was already deleted through
    // another slot, so no slot passed here keeps a dangling pointer. The test compares addresses
    // and never reads the element, which may be gone.
    auto deleteOnce = [&deleted](CEngineElement*& element) {
        if (element && std::find(deleted.begin(), deleted.end(), element) == deleted.end())
        {
            deleted.push_back(element);
            delete element;
        }
        element = nullptr;
    };
    for (int type = MaxElementType - 1; type >= 0; --type)
    {
        TClassEntry& entry = m_Classes[type];
        for (uint32_t sub = 0; entry.m_Prototypes && sub < entry.m_NumOfPrototypes; ++sub)
        {
            TPrototypeEntry& prototype = entry.m_Prototypes[sub];
            prototype.m_ClientExtraInfo.reset();
            // m_ListPosition has a meaning only once an element was entered in the slot, hence the
            // test of m_Element first. The list entry is emptied before the element it points to
            // is deleted.
            if (prototype.m_Element && prototype.m_ListPosition < m_PrototypeList.size())
                m_PrototypeList[prototype.m_ListPosition] = nullptr;
            deleteOnce(prototype.m_Element);
        }
        entry.m_DefaultEntry.m_ClientExtraInfo.reset();
        deleteOnce(entry.m_DefaultEntry.m_Element);
        entry.m_Prototypes.reset();
    }
    // Retired elements go last and through the same check, since one may also have stood in a
    // table entry and been deleted above.
    for (CEngineElement*& retired : m_Retired)
        deleteOnce(retired);
    m_PrototypeList.clear();
}

// Turns an element into an object of the given type's class at the same address. Callers must go
// on with the returned pointer, as the object passed in has been destroyed. For a type without a
// factory the element comes back untouched, with its old type.
CEngineElement* EngineElementTypeMngr::CreateElementInstance(CEngineElement* element, uint8_t type)
{
    QV_ASSERT_TEXT(element, "&theElement", lmCore);
    QV_ASSERT_TEXT(type < MaxElementType, "ElemenType<MaxElementType", lmCore);
    TElementFactory factory;
    {
        // The factory is copied out and the lock dropped before the destructor and the factory
        // run, so neither runs with m_Lock held and either may query this manager.
        std::shared_lock<std::shared_mutex> lock(m_Lock);
        factory = m_Classes[type].m_Factory;
    }
    if (!factory)
    {
        GLog(lmCore, lsMinor, "Create element instance got an unknown type %d\n", type);
        return element;
    }
    // Set before destruction, so the old object already carries the new type while its destructor
    // runs. The new object is given the type again after the factory returns.
    element->SetType(type);
    // Same chunk, same address: the old class moves what it keeps into the snapshot while
    // it is destroyed, the new one takes it back.
    void* memory = element;
    // Lives on this stack frame, so it outlasts both the destructor that fills it and the factory
    // that reads it. The old object must be told its address before it is destroyed.
    TElementSnapshot kept;
    element->SetRetypeSnapshot(&kept);
    element->~CEngineElement();
    CEngineElement* result = factory(memory, kept);
    QV_ASSERT_TEXT(static_cast<void*>(result) == memory, "factory constructs in place", lmCore);
    result->SetType(type);
    return result;
}

void EngineElementTypeMngr::RegisterElementClass(uint8_t type, uint8_t parentType, TElementFactory factory,
                                                 size_t classSize, uint8_t numOfPrototypes, const char* name,
                                                 const char* dataDirectory, float unusedValue,
                                                 CEngineElement* defaultElement, uint8_t defaultState,
                                                 bool opensNewFamily)
{
    QV_ASSERT_TEXT(type < MaxElementType, "theType<MaxElementType", lmCore);
    QV_ASSERT_TEXT(parentType < MaxElementType, "theParentType<MaxElementType", lmCore);
    // New objects are built inside the allocator's fixed chunks, so a class larger than a chunk
    // would write past its end. Without an allocator there is no chunk size to check against.
    QV_ASSERT_TEXT(!m_ElementAllocator || classSize <= m_ElementAllocator->ChunkSize(),
                   "sizeof(ElementClass)<=ElementsAllocator->ChunkSize()", lmCore);
    std::unique_lock<std::shared_mutex> lock(m_Lock);
    TClassEntry& entry = m_Classes[type];
    const TClassEntry& parent = m_Classes[parentType];

    // The row starts as a copy of the parent's and then gains the type itself. With type 3 under 1
    // and type 5 under 3, row 5 ends with 1, 3 and 5 set. The copy is made once, so the parent has
    // to be registered first for its own ancestors to be passed down.
    for (uint32_t q = 0; q < MaxElementType; ++q)
        entry.m_SupportedTypes[q].store(parent.m_SupportedTypes[q].load(std::memory_order_relaxed),
                                        std::memory_order_relaxed);
    entry.m_SupportedTypes[type].store(1, std::memory_order_release);

    entry.m_Factory = factory;
    entry.m_ClassSize = classSize;
    entry.m_NumOfPrototypes = numOfPrototypes;
    // Registering a type again discards its earlier slots together with their names and paths.
    // With no prototypes the array is null, which is why walks over it elsewhere check the pointer
    // or rely on the count being 0.
    entry.m_Prototypes.reset(numOfPrototypes ? new TPrototypeEntry[numOfPrototypes] : nullptr);

    entry.m_UnusedValue = unusedValue;
    entry.m_ParentType = parentType;
    // An inherited state is resolved now and stored as a plain value, so a later change to the
    // parent's entry does not reach this type.
    entry.m_DefaultState =
        defaultState == InheritDefaultState ? parent.m_DefaultState : static_cast<TElementState>(defaultState);

    entry.m_Name = Truncated(name, MaxPrototypeNameLen);
    entry.m_DataDirectory = Truncated(dataDirectory, MaxPrototypePathLen);

    if (defaultElement)
        defaultElement->SetType(type);
    entry.m_DefaultEntry.m_Element = defaultElement;

    // Families are numbered in the order they are opened, and the table leads back from a number
    // to the type that opened it. If two exist and type 40 opens the next, m_FamilyTable[2]
    // becomes 40 and the type's index 2. Other types share their parent's index.
    if (opensNewFamily)
    {
        m_FamilyTable[m_FamilyCount] = type;
        entry.m_FamilyIndex = m_FamilyCount;
        ++m_FamilyCount;
        QV_ASSERT(m_FamilyCount<MaxElementTypeFamily, lmCore);
    }
    else
        entry.m_FamilyIndex = parent.m_FamilyIndex;

    entry.m_DefaultEntry.ResetAIMachines();
    for (uint32_t sub = 0; sub < numOfPrototypes; ++sub)
        entry.m_Prototypes[sub].ResetAIMachines();
}

// Compares without regard to case, over at most length characters. Within that length the end of
// the string counts too, so a shorter name does not match a longer one that merely begins with it.
bool EngineElementTypeMngr::NamesMatch(const std::string& entryName, const char* name, size_t length)
{
    // An unnamed entry (unregistered type or subtype) matches nothing.
    if (entryName.empty() || !name || !*name)
        return false;
    return strncasecmp(entryName.c_str(), name, length) == 0;
}

int EngineElementTypeMngr::GetTypeByName(const char* name) const
{
    if (!name)
        return -1;
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    // Passing npos as the length makes the comparison cover the whole name. Should two types share
    // a name, the lower type number wins.
    for (uint32_t type = 0; type < MaxElementType; ++type)
        if (NamesMatch(m_Classes[type].m_Name, name, std::string::npos))
            return static_cast<int>(type);
    return -1;
}

// Looks up the prototype's file in the catalog of the type's data directory, with the subtype
// number as the key. RegisterPrototype calls it with m_Lock held exclusively, so nothing called
// from here may take that lock again.
void EngineElementTypeMngr::ReadCatalogEntry(TClassEntry& entry, TPrototypeEntry& prototype, uint8_t type,
                                             uint8_t subType)
{
    const std::string& directory = entry.m_DataDirectory;
    std::string catalog = directory + c_CatalogName;
    if (catalog.size() > c_MaxCatalogPathLen)
        catalog.resize(c_MaxCatalogPathLen);
    std::string value;
    if (m_Configuration)
    {
        const std::string key = StrPrintf("%d", subType);
        value = Narrowed(m_Configuration->ReadSetting(catalog.c_str(), c_CatalogSection, key.c_str()),
                         MaxPrototypePathLen);
    }
    // A missing configuration ends here as well as a missing or empty setting. Both paths stay
    // empty, as RegisterPrototype cleared them, but the prototype itself remains registered.
    if (value.empty())
    {
        GLog(lmCore, lsSevere, "a prototype was registered which does not have a .dat file! (type:%d subType:%d)",
             type, subType);
        return;
    }
    // The directory must bring its own trailing separator, as the parts are simply joined. With
    // directory "../DataFiles/Content/Trees/" and value "oak.dat", the prototype file is
    // "../DataFiles/Content/Trees/oak.dat" and the string file "Strings/Trees/oak.dat". A
    // directory outside the content prefix gets no string file.
    prototype.m_PrototypeFile = Truncated((directory + value).c_str(), MaxPrototypePathLen);
    const size_t prefixLength = std::char_traits<char>::length(c_ContentPrefix);
    if (directory.size() >= prefixLength && strncasecmp(directory.c_str(), c_ContentPrefix, prefixLength) == 0)
        prototype.m_StringFile =
            Truncated(("Strings/" + directory.substr(prefixLength) + value).c_str(), MaxPrototypePathLen);
}

// Fills one slot that RegisterElementClass made, so the class must be registered first with enough
// prototypes. A replaced element is not deleted here; an element handed to RetireElement is
// deleted with the manager.
void EngineElementTypeMngr::RegisterPrototype(uint8_t type, uint8_t subType, CEngineElement* element,
                                              const char* name)
{
    QV_ASSERT_TEXT(type != 0, "theType != 0", lmCore);
    QV_ASSERT_TEXT(type < MaxElementType, "theType<MaxElementType", lmCore);
    std::unique_lock<std::shared_mutex> lock(m_Lock);
    TClassEntry& entry = m_Classes[type];
    QV_ASSERT_TEXT(subType < entry.m_NumOfPrototypes, "theSubType<m_ClassRegistry[theType].NumOfPrototypes", lmCore);
    TPrototypeEntry& prototype = entry.m_Prototypes[subType];
    // A replacement takes over the old element's place in the list, so the positions stored in
    // other entries stay right and the list does not grow.
    if (prototype.m_Element)
        m_PrototypeList[prototype.m_ListPosition] = element;
    else
    {
        prototype.m_ListPosition = static_cast<uint32_t>(m_PrototypeList.size());
        m_PrototypeList.push_back(element);
    }
    prototype.m_Element = element;
    prototype.ResetAIMachines();
    prototype.m_Name = Truncated(name, MaxPrototypeNameLen);
    prototype.m_PrototypeFile.clear();
    prototype.m_StringFile.clear();
    if (entry.m_DataDirectory.empty())
        return;
    ReadCatalogEntry(entry, prototype, type, subType);
}

// Only the first PrototypeNameCompareLen characters count, unlike in GetTypeByName, so longer
// names that agree up to there are the same name here. The lowest matching subtype is returned, or
// -1.
int EngineElementTypeMngr::GetSubTypeByName(uint8_t type, const char* name) const
{
    QV_ASSERT_TEXT(type < MaxElementType, "theType<MaxElementType", lmCore);
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    const TClassEntry& entry = m_Classes[type];
    for (uint32_t sub = 0; sub < entry.m_NumOfPrototypes; ++sub)
        if (NamesMatch(entry.m_Prototypes[sub].m_Name, name, PrototypeNameCompareLen))
            return static_cast<int>(sub);
    return -1;
}

TPrototypeEntry* EngineElementTypeMngr::GetPrototypeEntryByName(uint8_t type, const char* name)
{
    const int sub = GetSubTypeByName(type, name);
    // Must be tested before the cast below, which would turn -1 into subtype 255.
    if (sub < 0)
        return nullptr;
    return GetPrototypeEntry(type, static_cast<uint8_t>(sub));
}

// The pointer leads into the type's prototype array, which RegisterElementClass replaces, so it is
// good only until that type is registered again.
TPrototypeEntry* EngineElementTypeMngr::GetPrototypeEntry(uint8_t type, uint8_t subType)
{
    QV_ASSERT_TEXT(type < MaxElementType, "theType<MaxElementType", lmCore);
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    TClassEntry& entry = m_Classes[type];
    QV_ASSERT_TEXT(subType < entry.m_NumOfPrototypes, "theSubType<m_ClassRegistry[theType].NumOfPrototypes", lmCore);
    return &entry.m_Prototypes[subType];
}

int EngineElementTypeMngr::GetRandomSubType(uint8_t type) const
{
    QV_ASSERT_TEXT(type < MaxElementType, "theType<MaxElementType", lmCore);
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    const TClassEntry& entry = m_Classes[type];
    uint32_t registered = 0;
    // Slots exist from the class's registration on, but stay empty until RegisterPrototype fills
    // them, so the filled ones have to be counted.
    for (uint32_t sub = 0; sub < entry.m_NumOfPrototypes; ++sub)
        if (entry.m_Prototypes[sub].m_Element)
            ++registered;
    if (registered == 0)
        return -1;  // would divide by zero
    const uint8_t start = static_cast<uint8_t>(static_cast<uint32_t>(std::rand()) % registered);
    // Starts at the random slot and goes once round all of them, wrapping at the end, until it
    // meets a filled one. With 5 slots and start 3 the order is 3, 4, 0, 1, 2.
    for (uint32_t step = 0; step < entry.m_NumOfPrototypes; ++step)
    {
        const uint32_t sub = (start + step) % entry.m_NumOfPrototypes;
        if (entry.m_Prototypes[sub].m_Element)
            return static_cast<int>(sub);
    }
    return -1;
}

CEngineElement* EngineElementTypeMngr::GetRandomPrototype(uint8_t type) const
{
    const int sub = GetRandomSubType(type);
    return sub < 0 ? nullptr : GetPrototype(type, static_cast<uint8_t>(sub));
}

// Other elements can carry the same type and subtype as a prototype, so the address decides.
// Checking the type first keeps GetPrototype from logging an out-of-range one.
bool EngineElementTypeMngr::IsPrototype(const CEngineElement* element) const
{
    return element && element->GetType() < MaxElementType &&
           GetPrototype(element->GetType(), element->GetSubType()) == element;
}

// Searches by address alone and never reads the element. A match as default, prototype or retired
// element means that the destructor will delete it.
bool EngineElementTypeMngr::HoldsElement(const CEngineElement* element) const
{
    if (!element)
        return false;
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    for (uint32_t type = 0; type < MaxElementType; ++type)
    {
        const TClassEntry& entry = m_Classes[type];
        if (entry.m_DefaultEntry.m_Element == element)
            return true;
        for (uint32_t sub = 0; entry.m_Prototypes && sub < entry.m_NumOfPrototypes; ++sub)
            if (entry.m_Prototypes[sub].m_Element == element)
                return true;
    }
    return std::find(m_Retired.begin(), m_Retired.end(), element) != m_Retired.end();
}

// Hands the element over to be deleted with the manager rather than now. Null and repeated calls
// change nothing.
void EngineElementTypeMngr::RetireElement(CEngineElement* element)
{
    std::unique_lock<std::shared_mutex> lock(m_Lock);
    if (element && std::find(m_Retired.begin(), m_Retired.end(), element) == m_Retired.end())
        m_Retired.push_back(element);
}

CEngineElement* EngineElementTypeMngr::GetPrototype(uint8_t type, uint8_t subType) const
{
    // Types and subtypes come from server data: one past the table is a refusal, not a stop.
    if (type >= MaxElementType)
    {
        LogRecoverable(lmCore, "No element type %d to look a prototype up in\n", type);
        return nullptr;
    }
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    const TClassEntry& entry = m_Classes[type];
    // Also covers a type that was never given prototypes, as its count is 0. A slot that exists
    // but is still empty gives null too, so callers cannot tell these cases apart.
    if (subType >= entry.m_NumOfPrototypes)
        return nullptr;
    return entry.m_Prototypes[subType].m_Element;
}

std::string EngineElementTypeMngr::GetTypeName(uint32_t type) const
{
    QV_ASSERT_TEXT(type < MaxElementType, "ElemenType<MaxElementType", lmCore);
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    return m_Classes[type].m_Name;
}

uint8_t EngineElementTypeMngr::GetNumOfPrototypes(uint32_t type) const
{
    if (type >= MaxElementType)
    {
        // The 0 returned for an unknown type makes loops over its subtypes run zero times.
        LogRecoverable(lmCore, "No element type %d to count prototypes of\n", type);
        return 0;
    }
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    return m_Classes[type].m_NumOfPrototypes;
}

uint8_t EngineElementTypeMngr::GetTypeFamily(uint8_t type) const
{
    // The supported-type flags are atomic, so this check can read one before the lock is taken.
    QV_ASSERT_TEXT(type < MaxElementType && m_Classes[type].m_SupportedTypes[type].load(std::memory_order_acquire),
                   "m_ClassRegistry[ElementRealType].SupportedTypes[ElementRealType]", lmCore);
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    return m_Classes[type].m_FamilyIndex;
}

uint8_t EngineElementTypeMngr::GetFamilyType(uint8_t family) const
{
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    // Checked under the lock because registration changes m_FamilyCount and the table together.
    QV_ASSERT_TEXT(family < m_FamilyCount, "TypeFamily<m_FamilyCount", lmCore);
    return m_FamilyTable[family];
}

uint8_t EngineElementTypeMngr::GetFamilyCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    return m_FamilyCount;
}

bool EngineElementTypeMngr::IsRegistered(uint8_t type) const
{
    if (type >= MaxElementType)
        return false;
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    return m_Classes[type].m_Factory != nullptr;
}

uint8_t EngineElementTypeMngr::GetParentType(uint8_t type) const
{
    QV_ASSERT_TEXT(type < MaxElementType, "theType<MaxElementType", lmCore);
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    return m_Classes[type].m_ParentType;
}

TElementState EngineElementTypeMngr::GetDefaultState(uint8_t type) const
{
    QV_ASSERT_TEXT(type < MaxElementType, "theType<MaxElementType", lmCore);
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    return m_Classes[type].m_DefaultState;
}

std::string EngineElementTypeMngr::GetDataDirectory(uint8_t type) const
{
    QV_ASSERT_TEXT(type < MaxElementType, "theType<MaxElementType", lmCore);
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    return m_Classes[type].m_DataDirectory;
}

CEngineElement* EngineElementTypeMngr::GetDefaultElement(uint8_t type) const
{
    QV_ASSERT_TEXT(type < MaxElementType, "theType<MaxElementType", lmCore);
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    return m_Classes[type].m_DefaultEntry.m_Element;
}

// The entry sits in the class table itself, which is allocated once in the constructor, so the
// pointer stays valid for the manager's life, even when the type is registered again.
TPrototypeEntry* EngineElementTypeMngr::GetDefaultEntry(uint8_t type)
{
    QV_ASSERT_TEXT(type < MaxElementType, "theType<MaxElementType", lmCore);
    return &m_Classes[type].m_DefaultEntry;
}

// Returns a copy made under the lock, so a caller can walk it while other threads register
// prototypes; later registrations do not show up in it.
std::vector<CEngineElement*> EngineElementTypeMngr::GetPrototypeList() const
{
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    return m_PrototypeList;
}

// Screens a type and subtype pair before it is used as an index, logging a refusal under the given
// label, or "message" when that is null. It holds no lock itself, since the methods it calls each
// take m_Lock.
bool EngineElementTypeMngr::CheckMessageTypes(uint8_t type, uint8_t subType, const char* what) const
{
    if (type >= MaxElementType || !IsRegistered(type))
    {
        LogRecoverable(lmCore, "%s: element type %d is not registered\n", what ? what : "message", type);
        return false;
    }
    // With 5 prototypes, subtypes 0 to 4 pass and 5 is refused; with none, every subtype is.
    // Passing shows only that the slot exists, so GetPrototype may still return null for it.
    if (subType >= GetNumOfPrototypes(type))
    {
        LogRecoverable(lmCore, "%s: subtype %d beyond the %d prototypes of type %d\n", what ? what : "message",
                       subType, GetNumOfPrototypes(type), type);
        return false;
    }
    return true;
}
