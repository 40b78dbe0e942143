#pragma once
#include <new>
#include <type_traits>
#include <utility>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CEngineElement.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/Assert.h"

// Builds an element of class T in a chunk of `allocator` (no waiting) and stores the chunk
// record in it, so `delete` gives the chunk back. Null (and one log line) when no chunk is
// free and the allocator may not grow.
template <class T, class... TArgs>
T* CreateElementInChunk(CAllocator& allocator, TArgs&&... args)
{
    static_assert(std::is_base_of_v<CEngineElement, T>, "elements only");
    QV_ASSERT_TEXT(sizeof(T) <= allocator.ChunkSize(), "sizeof(Element)<=ElementsAllocator->ChunkSize()", lmCore);
    TChunkRecord* record = allocator.GetChunk(0);
    if (!record)
    {
        GLog(lmCore, lsSevere, "No free chunk in allocator %s for an element\n", allocator.GetName());
        return nullptr;
    }
    T* element = new (record->m_Chunk) T(std::forward<TArgs>(args)...);
    element->SetChunkRecord(record);
    return element;
}

// The same with the core object's element allocator.
template <class T, class... TArgs>
T* CreateElement(TArgs&&... args)
{
    QV_ASSERT(CoreGlobals && CoreGlobals->GetElementsAllocator(), lmCore);
    return CreateElementInChunk<T>(*CoreGlobals->GetElementsAllocator(), std::forward<TArgs>(args)...);
}
