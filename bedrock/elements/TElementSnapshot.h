#pragma once
#include <cstdint>
#include "bedrock/containers/CChunkBasedQueue.h"
#include "bedrock/elements/TElementState.h"
#include "bedrock/elements/TUniqueID.h"

class CBTreeElement;
class CEngineElement;
class CIDToPointerConverter;
class CCriticalSection;
struct TChunkRecord;
struct TTreeLink;

// What survives re-typing an element in place. The class registry sets it on the element,
// runs the element's destructor (each layer moves its kept fields in here instead of
// releasing them) and constructs the new class from it in the same chunk (each layer's
// snapshot constructor takes its fields back). Each layer adds the fields it keeps.
struct TElementSnapshot
{
    // Tree layer.
    TTreeLink* m_NonActiveNext = nullptr;
    TTreeLink* m_NonActivePrevious = nullptr;
    CBTreeElement* m_Parent = nullptr;
    TTreeLink* m_ChildSentinel = nullptr;
    uint32_t m_ChildCount = 0;

    // ID layer.
    TChunkRecord* m_ChunkRecord = nullptr;
    TUniqueID m_PreviousOwner;
    CEngineElement* m_Owner = nullptr;
    TUniqueID m_UniqueID;
    CCriticalSection* m_Lock = nullptr;
    TElementState m_ElementState = esDestroyed;
    uint8_t m_ElementType = 0;
    uint8_t m_SubType = 0;
    CIDToPointerConverter* m_IDTable = nullptr;

    // Low-level layer: the pending messages.
    CChunkBasedQueue m_MsgQueue;
};
