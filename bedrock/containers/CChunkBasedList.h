#pragma once
#include <cstdint>
#include <new>
#include <type_traits>
#include "bedrock/containers/TChunkBasedListData.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/Assert.h"

// One list node: a chunk of TChunkBasedListData<T>::c_ListAllocator. Its links, reference
// count and erased flag live in the chunk's record.
template <class T>
struct CChunkBasedListNode
{
    TChunkRecord* m_Record;
    T m_Value;
};

// Doubly linked list of T (a pointer type) whose nodes are reference-counted chunks: a node's
// next and previous links and every iterator hold one reference, so a node erased under an
// iterator stays valid (and is skipped by every walk) until the last holder moves on.
// No lock of its own: the owner's lock guards the list, its iterators and its counts.
// Needs a reference on TChunkBasedListData<T> for its whole life.
template <class T>
class CChunkBasedList
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "list values are plain words");

public:
    using TNode = CChunkBasedListNode<T>;
    using TData = TChunkBasedListData<T>;

    class iterator
    {
    public:
        iterator() = default;
        iterator(TChunkRecord* node, CChunkBasedList* list) : m_Node(node), m_List(list) { AddRef(m_Node); }
        iterator(const iterator& other) : m_Node(other.m_Node), m_List(other.m_List) { AddRef(m_Node); }
        iterator& operator=(const iterator& other)
        {
            AddRef(other.m_Node);
            TChunkRecord* old = m_Node;
            m_Node = other.m_Node;
            m_List = other.m_List;
            ReleaseNode(old);
            return *this;
        }
        ~iterator()
        {
            TChunkRecord* old = m_Node;
            m_Node = nullptr;
            m_List = nullptr;
            ReleaseNode(old);
        }

        T& operator*() const { return NodeOf(m_Node)->m_Value; }
        T operator->() const requires std::is_pointer_v<T> { return NodeOf(m_Node)->m_Value; }
        bool operator==(const iterator& other) const { return m_Node == other.m_Node; }
        bool operator!=(const iterator& other) const { return m_Node != other.m_Node; }

        iterator& Next() { return MoveTo(m_Node ? NextLive(m_Node) : nullptr); }
        iterator& Previous() { return MoveTo(m_Node ? PreviousLive(m_Node) : nullptr); }
        iterator PostIncrement()
        {
            iterator old(*this);
            Next();
            return old;
        }
        iterator PostDecrement()
        {
            iterator old(*this);
            Previous();
            return old;
        }
        iterator& operator++() { return Next(); }
        iterator& operator--() { return Previous(); }
        iterator operator++(int) { return PostIncrement(); }
        iterator operator--(int) { return PostDecrement(); }

        bool IsErased() const { return m_Node && (m_Node->m_Reference & TChunkRecord::c_ErasedFlag); }
        TChunkRecord* GetNode() const { return m_Node; }

    private:
        iterator& MoveTo(TChunkRecord* node)
        {
            if (!node)
                return *this;
            AddRef(node);
            TChunkRecord* old = m_Node;
            m_Node = node;
            ReleaseNode(old);
            return *this;
        }

        TChunkRecord* m_Node = nullptr;
        CChunkBasedList* m_List = nullptr;  // not owned
        friend class CChunkBasedList;
    };

    CChunkBasedList()
    {
        m_Sentinel = AllocateNode(T{});
        if (m_Sentinel)
        {
            SetNext(m_Sentinel, m_Sentinel);
            SetPrevious(m_Sentinel, m_Sentinel);
        }
        m_First = m_Sentinel;
    }
    ~CChunkBasedList()
    {
        if (!m_Sentinel)
            return;
        Clear();
        SetPrevious(m_Sentinel, nullptr);
        m_Sentinel->m_Next = nullptr;  // the self link is dropped with the last release
        ReleaseNode(m_Sentinel);
        m_Sentinel = m_First = nullptr;
    }
    CChunkBasedList(const CChunkBasedList&) = delete;
    CChunkBasedList& operator=(const CChunkBasedList&) = delete;

    // False when not even the sentinel could be had from the node allocator: every insert
    // is then refused.
    bool IsUsable() const { return m_Sentinel != nullptr; }
    uint32_t Size() const { return m_Count; }
    bool IsEmpty() const { return m_Count == 0; }

    iterator Begin() { return iterator(m_First, this); }
    iterator End() { return iterator(m_Sentinel, this); }
    iterator begin() { return Begin(); }
    iterator end() { return End(); }

    // Each returns an iterator on the new node, or End() when no node could be had.
    iterator PushBack(T value) { return Insert(End(), value); }
    iterator PushFront(T value) { return Insert(Begin(), value); }
    iterator Insert(const iterator& position, T value)
    {
        if (!m_Sentinel)
            return End();
        TChunkRecord* at = position.m_Node ? position.m_Node : m_Sentinel;
        // An erased position no longer has a place of its own: insert before its next live node.
        if (at->m_Reference & TChunkRecord::c_ErasedFlag)
            at = NextLive(at);
        TChunkRecord* node = AllocateNode(value);
        if (!node)
            return End();
        TChunkRecord* before = at->m_Previous;
        SetPrevious(node, before);
        SetNext(node, at);
        SetNext(before, node);
        SetPrevious(at, node);
        if (m_Count == 0 || at == m_First)
            m_First = node;
        ++m_Count;
        return iterator(node, this);
    }

    // Erases the iterator's node; the iterator is left on End(). Returns the next live node
    // (returnNext) or the previous one. End() and already erased nodes change nothing.
    iterator Erase(iterator& position, bool returnNext = true)
    {
        iterator result(position);
        TChunkRecord* erased = position.m_Node;
        if (!erased || erased == m_Sentinel)
            return result;
        TChunkRecord* left = PreviousLive(erased);
        TChunkRecord* right = NextLive(erased);
        if (!(erased->m_Reference & TChunkRecord::c_ErasedFlag))
        {
            erased->m_Reference |= TChunkRecord::c_ErasedFlag;
            if (erased == m_First)
                m_First = right;
            SetPrevious(right, left);
            SetNext(left, right);
            --m_Count;
        }
        result = iterator(returnNext ? right : left, this);
        position = End();
        return result;
    }

    void Clear()
    {
        if (!m_Sentinel)
            return;
        iterator it = Begin();
        while (m_First != m_Sentinel)
            it = Erase(it, true);
    }

    // Erases every node holding `value`; returns how many.
    uint32_t Remove(T value)
    {
        uint32_t removed = 0;
        for (iterator it = Begin(); it != End();)
        {
            if (*it == value)
            {
                it = Erase(it, true);
                ++removed;
            }
            else
                it.Next();
        }
        return removed;
    }

    // Reference count of a node (tests and diagnostics).
    static uint32_t RefCountOf(const iterator& it) { return it.m_Node ? it.m_Node->RefCount() : 0; }

private:
    static TNode* NodeOf(TChunkRecord* record) { return static_cast<TNode*>(record->m_Chunk); }

    static void AddRef(TChunkRecord* node)
    {
        if (node)
            ++node->m_Reference;  // bits 0-30; the erased flag is kept
    }

    static TChunkRecord* NextLive(TChunkRecord* node)
    {
        TChunkRecord* next = node->m_Next;
        while (next && (next->m_Reference & TChunkRecord::c_ErasedFlag))
            next = next->m_Next;
        return next ? next : node;  // only a torn-down sentinel has no links
    }
    static TChunkRecord* PreviousLive(TChunkRecord* node)
    {
        TChunkRecord* previous = node->m_Previous;
        while (previous && (previous->m_Reference & TChunkRecord::c_ErasedFlag))
            previous = previous->m_Previous;
        return previous ? previous : node;
    }

    static void SetNext(TChunkRecord* node, TChunkRecord* target)
    {
        AddRef(target);
        TChunkRecord* old = node->m_Next;
        node->m_Next = target;
        ReleaseNode(old);
    }
    static void SetPrevious(TChunkRecord* node, TChunkRecord* target)
    {
        AddRef(target);
        TChunkRecord* old = node->m_Previous;
        node->m_Previous = target;
        ReleaseNode(old);
    }

    static TChunkRecord* AllocateNode(T value)
    {
        CAllocator* allocator = TData::c_ListAllocator;
        QV_ASSERT_TEXT(allocator && sizeof(TNode) <= allocator->ChunkSize(),
                       "NumberOfBytes<=c_ListAllocator->ChunkSize()", lmCore);
        TChunkRecord* record = allocator->GetChunk(0);
        if (!record)
            return nullptr;
        new (record->m_Chunk) TNode{record, value};
        record->m_Next = nullptr;
        record->m_Previous = nullptr;
        record->m_Reference = 0;
        return record;
    }

    // Drops one reference. A node that reaches 0 drops its two links and goes back to its
    // allocator; a chain of erased nodes is released iteratively, with the dead nodes
    // still to finish stacked through their own (already handled) next field.
    static uint32_t ReleaseNode(TChunkRecord* node)
    {
        if (!node)
            return 0;
        QV_ASSERT_TEXT(node->RefCount() != 0, "Info->RefCount", lmCore);
        const uint32_t remaining = --node->m_Reference & TChunkRecord::c_CountMask;
        if (remaining != 0)
            return remaining;
        TChunkRecord* stack = nullptr;
        TChunkRecord* current = node;  // has just reached 0
        for (;;)
        {
            if (current)
            {
                TChunkRecord* next = current->m_Next;
                current->m_Next = stack;
                stack = current;
                current = nullptr;
                if (next)
                {
                    QV_ASSERT_TEXT(next->RefCount() != 0, "Info->RefCount", lmCore);
                    if ((--next->m_Reference & TChunkRecord::c_CountMask) == 0)
                        current = next;
                }
                continue;
            }
            if (!stack)
                break;
            if (TChunkRecord* previous = stack->m_Previous)
            {
                stack->m_Previous = nullptr;
                QV_ASSERT_TEXT(previous->RefCount() != 0, "Info->RefCount", lmCore);
                if ((--previous->m_Reference & TChunkRecord::c_CountMask) == 0)
                    current = previous;
                continue;
            }
            TChunkRecord* done = stack;
            stack = done->m_Next;
            done->m_Next = nullptr;
            done->m_Reference = 0;
            done->m_Owner->FreeChunk(done);
        }
        return 0;
    }

    uint32_t m_Count = 0;
    TChunkRecord* m_Sentinel = nullptr;
    TChunkRecord* m_First = nullptr;
};
