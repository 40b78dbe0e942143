#pragma once
#include <cstdint>
#include <memory>
#include "bedrock/containers/CChunkBasedList.h"
#include "bedrock/containers/CChunkBasedQueue.h"
#include "bedrock/identity/TElementState.h"
#include "bedrock/identity/TUniqueID.h"
#include "bedrock/map/CMapLocation.h"

class CBTreeElement;
class CEngineElement;
class CIDToPointerConverter;
class CCriticalSection;
class CLowLevelElement;
class CMapLocatedElement;
class CRevPosHT;
class CRevPosHTSquare;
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
    TUniqueID m_OwnerID;
    TUniqueID m_UniqueID;
    CCriticalSection* m_Lock = nullptr;
    TElementState m_ElementState = esDestroyed;
    uint8_t m_ElementType = 0;
    uint8_t m_SubType = 0;
    CIDToPointerConverter* m_IDTable = nullptr;

    // Map-located layer: position, container flag, controller and the spatial hash entry
    // (the element keeps its address, so the square lists stay right).
    uint8_t m_CorporealFlag = 1;
    bool m_Contained = false;
    CMapLocatedElement* m_Controller = nullptr;
    CMapLocation m_Position;
    uint8_t m_Positionoffsets = 0;
    uint8_t m_PaddedPositionoffsets = 0;
    TUniqueID m_TopContainerId{1, 0};
    CRevPosHTSquare* m_OccupiedSquare = nullptr;
    int32_t m_NumberOfOccupiedSquares = 0;
    bool m_OccupiesSingleSquare = false;
    CChunkBasedList<CMapLocatedElement*>::iterator m_SquareListPosition;
    CRevPosHT* m_RevPos = nullptr;
    bool m_MapLocatedKept = false;

    // Low-level layer: the pending messages and the place in the tick lists.
    CChunkBasedQueue m_MsgQueue;
    int32_t m_TickStage = 12;
    CChunkBasedList<CLowLevelElement*>::iterator m_TickElementListIter;
    uint64_t m_TickListKey = 0;

    // Layers above keep their fields in blocks of their own; a block nobody takes back (the
    // new class lacks the layer) frees what it holds.
    std::shared_ptr<void> m_HighLevelKept;
    std::shared_ptr<void> m_DrawableKept;
};
