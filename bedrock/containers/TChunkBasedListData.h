#pragma once
#include <cstdint>
#include <mutex>
#include "bedrock/BedrockExport.h"
#include "groundwork/allocator/CAllocator.h"

template <class T>
struct CChunkBasedListNode;

// The node allocator shared by every CChunkBasedList<T> of the process, with the count of
// its owners. Owners take a reference (creating the allocator on the first) and release it
// (the last release deletes it). Any thread; c_RefLock guards the pair.
template <class T>
struct TChunkBasedListData
{
    static CAllocator* c_ListAllocator;
    static uint32_t c_AllocatorRef;
    static std::mutex c_RefLock;

    // False when the allocator could not be created (no reference is taken then).
    [[nodiscard]] static bool CreateOrReference(uint32_t initialChunks, uint32_t growth,
                                                const char* name = "Chunk Based List Allocator")
    {
        std::lock_guard<std::mutex> guard(c_RefLock);
        if (c_AllocatorRef == 0)
        {
            c_ListAllocator = new CAllocator(sizeof(CChunkBasedListNode<T>), initialChunks, growth, 0, 0, name);
            if (!c_ListAllocator)
                return false;
        }
        ++c_AllocatorRef;
        return true;
    }

    static void Release()
    {
        std::lock_guard<std::mutex> guard(c_RefLock);
        if (c_AllocatorRef == 0)
            return;
        if (--c_AllocatorRef == 0)
        {
            delete c_ListAllocator;
            c_ListAllocator = nullptr;
        }
    }
};

template <class T>
CAllocator* TChunkBasedListData<T>::c_ListAllocator = nullptr;
template <class T>
uint32_t TChunkBasedListData<T>::c_AllocatorRef = 0;
template <class T>
std::mutex TChunkBasedListData<T>::c_RefLock;

// The instantiations the engine shares with the other libraries: one allocator per process.
class CBaseElement;
class CMapLocatedElement;
class CAnimation;
class CGraphicView;
struct TDiplomaticNode;
extern template struct BEDROCK_API TChunkBasedListData<CBaseElement*>;
extern template struct BEDROCK_API TChunkBasedListData<CMapLocatedElement*>;
extern template struct BEDROCK_API TChunkBasedListData<CAnimation*>;
extern template struct BEDROCK_API TChunkBasedListData<CGraphicView*>;
extern template struct BEDROCK_API TChunkBasedListData<TDiplomaticNode*>;
