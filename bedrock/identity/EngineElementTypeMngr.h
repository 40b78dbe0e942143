#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TElementState.h"
#include "groundwork/logger/Assert.h"

class CAllocator;
class CConfiguration;
class CEngineElement;
struct TElementSnapshot;

inline constexpr uint32_t MaxElementType = 255;       // types 0 to 254
inline constexpr uint32_t MaxElementTypeFamily = 15;  // at most 14 families are opened
inline constexpr uint32_t MaxPrototypeNameLen = 254;
inline constexpr uint32_t MaxPrototypePathLen = 259;
inline constexpr uint32_t PrototypeNameCompareLen = 24;
inline constexpr uint32_t MaxAIMachinesPerPrototype = 16;
inline constexpr uint8_t NoAIMachine = 255;
inline constexpr uint8_t InheritDefaultState = 255;  // RegisterElementClass: take the parent's

// Constructs an element of one class in `memory` from the kept state of the element that
// lived there (re-typing in place) and returns it.
using TElementFactory = CEngineElement* (*)(void* memory, TElementSnapshot& kept);

template <class T>
CEngineElement* ElementFactory(void* memory, TElementSnapshot& kept)
{
    return new (memory) T(kept);
}

// One subtype of a class (or the class itself, as its default entry).
struct BEDROCK_API TPrototypeEntry
{
    CEngineElement* m_Element = nullptr;  // owned by the registry
    uint32_t m_ListPosition = 0;          // in the registry's list of prototype elements
    std::string m_Name;                   // at most 254 characters
    std::string m_PrototypeFile;          // at most 259; empty when the catalog has none
    std::string m_StringFile;             // empty unless the class's files are content files
    uint8_t m_AIMachines[MaxAIMachinesPerPrototype];
    uint8_t m_NumOfAIMachines = 0;
    std::atomic<uint32_t> m_PrototypeValue{0};  // carried by Create Prototype (bytes 35-38 of the body)
    // Per-type text blocks the interface registers (created on first use).
    std::unique_ptr<std::array<std::string, MaxElementType>> m_ClientExtraInfo;

    TPrototypeEntry();
    void ResetAIMachines();
};

// The element class registry: one entry per element type with its factory, name, data
// directory, parent, family, default state, default element and prototypes, and the row of
// types it counts as. Owns prototype and default elements. Classes are registered at start-up,
// prototypes whenever a Create Prototype message is applied (distributor thread), and every
// thread reads it: a reader-writer lock guards entries and the family table; the type rows
// are atomic bytes so IsElementOfType takes no lock. Virtual operations keep their order.
class BEDROCK_API EngineElementTypeMngr
{
public:
    // `elementAllocator` (may be null) bounds the size of registered classes; `configuration`
    // (may be null) reads the prototype catalogs. Neither is owned.
    EngineElementTypeMngr(const CAllocator* elementAllocator, CConfiguration* configuration);
    virtual ~EngineElementTypeMngr();
    EngineElementTypeMngr(const EngineElementTypeMngr&) = delete;
    EngineElementTypeMngr& operator=(const EngineElementTypeMngr&) = delete;

    // Re-types `element` in place as `type`, keeping its address and kept state. An unknown
    // type is logged and the element is returned unchanged.
    virtual CEngineElement* CreateElementInstance(CEngineElement* element, uint8_t type);  // 0
    // `classSize` is sizeof the class; it must fit a chunk of the element allocator.
    // `defaultState` InheritDefaultState takes the parent's.
    virtual void RegisterElementClass(uint8_t type, uint8_t parentType, TElementFactory factory, size_t classSize,
                                      uint8_t numOfPrototypes, const char* name, const char* dataDirectory,
                                      float unusedValue, CEngineElement* defaultElement, uint8_t defaultState,
                                      bool opensNewFamily);  // 1
    virtual int GetTypeByName(const char* name) const;       // 2
    virtual void RegisterPrototype(uint8_t type, uint8_t subType, CEngineElement* element,
                                   const char* name);                                  // 3
    virtual int GetSubTypeByName(uint8_t type, const char* name) const;                // 4
    virtual TPrototypeEntry* GetPrototypeEntryByName(uint8_t type, const char* name);  // 5
    virtual TPrototypeEntry* GetPrototypeEntry(uint8_t type, uint8_t subType);         // 6
    virtual int GetRandomSubType(uint8_t type) const;                                  // 7
    virtual CEngineElement* GetRandomPrototype(uint8_t type) const;                    // 8

    // Null when the subtype is beyond the class's prototype slots or has no element.
    CEngineElement* GetPrototype(uint8_t type, uint8_t subType) const;
    // True when `element` is the prototype of its own type and subtype: a template the
    // registry alone holds, never an instance.
    bool IsPrototype(const CEngineElement* element) const;
    // True when any prototype or default entry holds the element (one element may stand in
    // several entries), or it is a retired prototype.
    bool HoldsElement(const CEngineElement* element) const;
    // Keeps a replaced prototype until the registry goes: elements made from it may still
    // name it as controller or owner.
    void RetireElement(CEngineElement* element);
    std::string GetTypeName(uint32_t type) const;
    uint8_t GetNumOfPrototypes(uint32_t type) const;
    bool IsElementOfType(uint8_t type, uint8_t queriedType) const
    {
        QV_ASSERT(type < MaxElementType && queriedType < MaxElementType, lmCore);
        return m_Classes[type].m_SupportedTypes[queriedType].load(std::memory_order_acquire) != 0;
    }
    uint8_t GetTypeFamily(uint8_t type) const;
    uint8_t GetFamilyType(uint8_t family) const;
    uint8_t GetFamilyCount() const;
    bool IsRegistered(uint8_t type) const;
    uint8_t GetParentType(uint8_t type) const;
    TElementState GetDefaultState(uint8_t type) const;
    std::string GetDataDirectory(uint8_t type) const;
    CEngineElement* GetDefaultElement(uint8_t type) const;
    TPrototypeEntry* GetDefaultEntry(uint8_t type);
    // Elements registered as prototypes, in first-registration order.
    std::vector<CEngineElement*> GetPrototypeList() const;

    // For type and subtype bytes that come from a message: false, with a "Recoverable
    // error." line naming `what`, when the type is 255 or unregistered or the subtype lies
    // beyond its prototype slots. The asserting queries stay for the engine's own calls.
    [[nodiscard]] bool CheckMessageTypes(uint8_t type, uint8_t subType, const char* what) const;

private:
    struct TClassEntry
    {
        TElementFactory m_Factory = nullptr;
        uint8_t m_NumOfPrototypes = 0;
        std::unique_ptr<TPrototypeEntry[]> m_Prototypes;
        TPrototypeEntry m_DefaultEntry;
        std::atomic<uint8_t> m_SupportedTypes[MaxElementType];
        std::string m_Name;
        std::string m_DataDirectory;
        float m_UnusedValue = 0.0f;
        uint8_t m_FamilyIndex = 0;
        uint8_t m_ParentType = 0;
        TElementState m_DefaultState = esDestroyed;
        size_t m_ClassSize = 0;
    };

    void ReadCatalogEntry(TClassEntry& entry, TPrototypeEntry& prototype, uint8_t type, uint8_t subType);
    static bool NamesMatch(const std::string& entryName, const char* name, size_t length);

    const CAllocator* m_ElementAllocator;  // not owned
    CConfiguration* m_Configuration;       // not owned
    mutable std::shared_mutex m_Lock;
    uint8_t m_FamilyCount = 0;
    uint8_t m_FamilyTable[MaxElementTypeFamily] = {};
    std::vector<CEngineElement*> m_PrototypeList;
    std::vector<CEngineElement*> m_Retired;  // owned
    std::unique_ptr<TClassEntry[]> m_ClassRegistry;
    TClassEntry* m_Classes;  // m_ClassRegistry.get()
};
