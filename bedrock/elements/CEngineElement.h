#pragma once
#include <cstdint>
#include <new>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/identity/TElementState.h"
#include "bedrock/identity/TUniqueID.h"
#include "bedrock/elements/ElementCast.h"

class CCriticalSection;
struct TCreateInstanceBase;
struct TCreatePrototypeBase;
class CIDToPointerConverter;
struct TChunkRecord;

// The ID layer: identifier, life state, type and subtype, owner, the element's own lock and
// its entry in one element-ID table (the main one, or the AI mirror's). The lock is the
// element's lock for the whole system (re-entrant); it is a separate object so it survives
// re-typing while held. Elements live in chunks of the element allocator: `delete` runs the
// destructors and gives the chunk back through the stored record.
class BEDROCK_API CEngineElement : public CBTreeElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CEngineElement, CBTreeElement, eclEngine)
    // Registers in `table` unless `id` is NullElementID.
    CEngineElement(TUniqueID id, CIDToPointerConverter* table);
    // The same with the core object's main element-ID table.
    explicit CEngineElement(TUniqueID id);
    explicit CEngineElement(TElementSnapshot& kept);
    ~CEngineElement() override;

    // Deleting destructor: destroys the element and returns its chunk (an element that has
    // no chunk record came from the heap).
    static void operator delete(CEngineElement* element, std::destroying_delete_t);

    // The main table (false) or the AI mirror's (true) of the core object.
    static CIDToPointerConverter* GetIDTableOf(bool aiMirror);

    TChunkRecord* GetChunkRecord() const { return m_ChunkRecord; }
    void SetChunkRecord(TChunkRecord* record) { m_ChunkRecord = record; }

    const TUniqueID& GetUniqueID() const { return m_UniqueID; }
    // Moves the element to another identifier: out of its table under the old one, in
    // under the new one (unless null).
    void ChangeUniqueID(TUniqueID id);
    // The identifier a Create Instance or Create Prototype names; re-keys the ID table entry
    // of an element that has one.
    void AdoptMessageID(TUniqueID id);
    // The counter lies outside the table's key, so the entry stays.
    void SetRecycleCounter(uint16_t counter) { m_UniqueID.SetRecycleCounter(counter); }
    CIDToPointerConverter* GetIDTable() const { return m_IDTable; }

    TElementState GetElementState() const { return m_ElementState; }
    // Dead states and below (destroyed, dummies, prototypes, garbage).
    bool IsDead() const { return m_ElementState <= esDead; }
    uint8_t GetType() const { return m_ElementType; }
    uint8_t GetSubType() const { return m_SubType; }
    void SetType(uint8_t type) { m_ElementType = type; }
    void SetSubType(uint8_t subType) { m_SubType = subType; }

    CEngineElement* GetOwnerPtr() const { return m_Owner; }
    // The owner as a reference; the element must have one.
    CEngineElement& GetOwner() const;
    void SetOwner(CEngineElement* owner);
    const TUniqueID& GetPreviousOwnerID() const { return m_PreviousOwner; }
    // For classes whose messages carry the previous owner (items).
    void SetPreviousOwnerID(const TUniqueID& id) { m_PreviousOwner = id; }

    CCriticalSection& GetLock() const { return *m_Lock; }
    void Lock() const;
    void Unlock() const;
    bool IsLockedByThisThread() const;

    // True when the element's class is `type` or derives from it (class registry row).
    bool IsElementOfType(uint8_t type) const;

    // The ID layer's parts of the element messages (the lowest parts; each layer above
    // calls its base's first). The apply operations do not touch the element-ID table; a
    // prototype for a type or subtype the registry lacks is refused ("Recoverable error.").
    void WriteIDPrototypePart(TCreatePrototypeBase& part) const;
    [[nodiscard]] bool ApplyIDPrototypePart(const TCreatePrototypeBase& part);
    void WriteIDInstancePart(TCreateInstanceBase& part) const;
    [[nodiscard]] bool ApplyIDInstancePart(const TCreateInstanceBase& part);

protected:
    // Stores the state only; the layers above add ticking and notices.
    void SetElementStateValue(TElementState state) { m_ElementState = state; }

private:
    TChunkRecord* m_ChunkRecord = nullptr;
    TUniqueID m_PreviousOwner;
    CEngineElement* m_Owner = nullptr;  // not owned
    TUniqueID m_OwnerID;                // the owner's id, readable after the owner is gone
    TUniqueID m_UniqueID;
    CCriticalSection* m_Lock = nullptr;  // owned
    TElementState m_ElementState = esDestroyed;
    uint8_t m_ElementType = 0;
    uint8_t m_SubType = 0;
    CIDToPointerConverter* m_IDTable = nullptr;  // not owned
};
