/*
 * Keeps an element's identity and its own lock, and ties both to the element's lifetime. An
 * element with an id is filed in one ID table by its constructor, moves there when the id changes
 * and is taken out by its destructor. Re-typing breaks this cycle on purpose: the destructor hands
 * its fields to a snapshot, and the constructor that takes the snapshot picks them up, so the
 * table entry and the lock carry on.
 */
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CLowLevelElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/elements/TElementSnapshot.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/Assert.h"
#include "platform/threads/CCriticalSection.h"

CIDToPointerConverter* CEngineElement::GetIDTableOf(bool aiMirror)
{
    if (!CoreGlobals)
        return nullptr;
    return aiMirror ? CoreGlobals->GetAIIDToPointerConverter() : CoreGlobals->GetIDToPointerConverter();
}

CEngineElement::CEngineElement(TUniqueID id, CIDToPointerConverter* table)
    : CBTreeElement(false), m_UniqueID(id), m_Lock(new CCriticalSection), m_IDTable(table)
{
    // An element without an id needs no table, so only one with an id asserts that it has one.
    if (m_UniqueID != NullElementID)
    {
        QV_ASSERT(m_IDTable, lmCore);
        m_IDTable->AddElement(this);
    }
}

CEngineElement::CEngineElement(TUniqueID id) : CEngineElement(id, GetIDTableOf(false)) {}

CEngineElement::CEngineElement(TElementSnapshot& kept)
    : CBTreeElement(kept), m_ChunkRecord(kept.m_ChunkRecord), m_PreviousOwner(kept.m_PreviousOwner), m_Owner(kept.m_Owner), m_OwnerID(kept.m_OwnerID), m_UniqueID(kept.m_UniqueID), m_Lock(kept.m_Lock), m_ElementState(kept.m_ElementState), m_ElementType(kept.m_ElementType), m_SubType(kept.m_SubType), m_IDTable(kept.m_IDTable)
{
    // Ownership of the lock passes from the snapshot to this element, whose destructor will delete
    // it.
    kept.m_Lock = nullptr;
    QV_ASSERT(m_Lock, lmCore);
}

CEngineElement::~CEngineElement()
{
    // When re-typing, nothing is released: the element stays filed in its table and its lock may
    // still be held.
    if (TElementSnapshot* kept = GetRetypeSnapshot())
    {
        kept->m_ChunkRecord = m_ChunkRecord;
        kept->m_PreviousOwner = m_PreviousOwner;
        kept->m_Owner = m_Owner;
        kept->m_OwnerID = m_OwnerID;
        kept->m_UniqueID = m_UniqueID;
        kept->m_Lock = m_Lock;
        kept->m_ElementState = m_ElementState;
        kept->m_ElementType = m_ElementType;
        kept->m_SubType = m_SubType;
        kept->m_IDTable = m_IDTable;
        return;
    }
    if (m_UniqueID != NullElementID && m_IDTable)
        m_IDTable->RemoveElement(this);
    // The deleting thread may hold the lock: that is allowed.
    delete m_Lock;
    m_Lock = nullptr;
    GLog(lmCore, lsDebug9, "!Deleting! Element %I64X type %d state %d\n", m_UniqueID, m_ElementType,
         static_cast<int32_t>(m_ElementState));
}

// A destroying delete runs before the destructor. The chunk record is read and the tick list left
// while the object is still whole; after the destructor neither could be done.
void CEngineElement::operator delete(CEngineElement* element, std::destroying_delete_t)
{
    TChunkRecord* record = element->m_ChunkRecord;
    if (CLowLevelElement* ticking = ElementCast<CLowLevelElement>(element))
        ticking->LeaveTickList();
    element->~CEngineElement();
    if (record)
        record->m_Owner->FreeChunk(record);
    else
        ::operator delete(static_cast<void*>(element));
}

void CEngineElement::ChangeUniqueID(TUniqueID id)
{
    if (id == m_UniqueID)
        return;
    // The entry is taken out before the id changes, as it is filed under the old one. Changing to
    // NullElementID only removes it.
    if (m_UniqueID != NullElementID && m_IDTable)
        m_IDTable->RemoveElement(this);
    m_UniqueID = id;
    if (m_UniqueID != NullElementID)
    {
        QV_ASSERT(m_IDTable, lmCore);
        m_IDTable->AddElement(this);
    }
}

CEngineElement& CEngineElement::GetOwner() const
{
    QV_ASSERT(m_Owner, lmCore);
    return *m_Owner;
}

// With owner 5 replaced by owner 7, the previous owner becomes 5 and the kept owner id 7. Passing
// null next makes the previous owner 7 and the kept id empty. Taking a first owner leaves the
// previous one as it was.
void CEngineElement::SetOwner(CEngineElement* owner)
{
    // The old owner may already be gone: its id was kept when it took the element.
    if (m_Owner)
        m_PreviousOwner = m_OwnerID;
    m_Owner = owner;
    m_OwnerID = owner ? owner->GetUniqueID() : TUniqueID();
}

void CEngineElement::Lock() const { m_Lock->Enter(); }
void CEngineElement::Unlock() const { m_Lock->Leave(); }
bool CEngineElement::IsLockedByThisThread() const { return m_Lock->IsLockedByThisThread(); }

// The answer follows the stored type number, so it changes with SetType.
bool CEngineElement::IsElementOfType(uint8_t type) const
{
    QV_ASSERT(CoreGlobals && CoreGlobals->GetEngineElementTypeMngr(), lmCore);
    return CoreGlobals->GetEngineElementTypeMngr()->IsElementOfType(m_ElementType, type);
}
