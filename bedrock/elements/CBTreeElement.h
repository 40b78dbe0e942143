#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"

struct TElementSnapshot;

// One link pair of an intrusive child list. A child list is circular through the children's
// own links, with a bare link as its sentinel; a child always has both links set, an element
// without a parent has both clear.
struct TTreeLink
{
    TTreeLink* m_NonActiveNext = nullptr;
    TTreeLink* m_NonActivePrevious = nullptr;
};

// The tree layer of every element: parent, ordered children (appended at the end) and the
// walks over the tree. The tree has no lock: it changes on the distributor thread during a
// tick (timer lock) or under the element's lock in garbage collection.
// Virtual operations keep their slot order: 0 the destructor, 1 TreeChangeNotify.
class BEDROCK_API CBTreeElement : protected TTreeLink
{
public:
    explicit CBTreeElement(bool aiMirror);
    // Re-typing in place: takes links, parent and children back from the snapshot.
    explicit CBTreeElement(TElementSnapshot& kept);
    virtual ~CBTreeElement();         // 0
    virtual void TreeChangeNotify();  // 1
    // The class layers (TElementClassLayer bits) this object has; a bare tree node has none.
    virtual uint32_t GetClassLayers() const { return 0; }
    CBTreeElement(const CBTreeElement&) = delete;
    CBTreeElement& operator=(const CBTreeElement&) = delete;

    CBTreeElement* GetParent() const { return m_Parent; }
    CBTreeElement* GetFirstChild() const;
    CBTreeElement* GetLastChild() const;
    CBTreeElement* GetNextSibling() const;
    CBTreeElement* GetPreviousSibling() const;
    uint32_t GetChildCount() const { return m_ListOfChildren.m_Count; }
    bool HasParentLinks() const { return m_NonActiveNext || m_NonActivePrevious; }
    bool IsAncestorOf(const CBTreeElement& other) const;

    // Appends `element` (which must have no parent and not be this) as the last child.
    void InsertChild(CBTreeElement& element);
    // Leaves the current parent (if any) and becomes the last child of `newParent`.
    void ChangeParent(CBTreeElement& newParent);
    // Leaves the tree; the children move up to the old parent. False for a root.
    bool RemoveSelf();
    // Leaves the parent together with the whole subtree. Nothing for a root.
    void RemoveSubTree();
    bool RemoveSelf2() { return true; }
    CBTreeElement* SearchSubTree(TUniqueID, void* /*creator*/) const { return nullptr; }
    // Exchanges the places (parent and position) of this element and `other`. Refused
    // (false) when one is an ancestor of the other, since that would make a cycle.
    bool SwapSubTree(CBTreeElement& other);

    // Walks; each returns the next element or null at the end.
    CBTreeElement* GetNextTreeElementDFS() const;
    CBTreeElement* GetNextTreeElementDFSAfterSubTree() const;
    CBTreeElement* GetFirstTreeElementWalkBack() const;
    CBTreeElement* GetNextTreeElementWalkBack() const;

protected:
    // While an element is being re-typed, the snapshot its layers' destructors fill.
    TElementSnapshot* GetRetypeSnapshot() const { return m_RetypeSnapshot; }
    void SetRetypeSnapshot(TElementSnapshot* snapshot) { m_RetypeSnapshot = snapshot; }

private:
    struct TChildList
    {
        TTreeLink* m_Sentinel = nullptr;  // owned; its links are the first and last child
        uint32_t m_Count = 0;
        bool empty() const { return m_Count == 0; }
    };

    static CBTreeElement* FromLink(TTreeLink* link) { return static_cast<CBTreeElement*>(link); }
    CBTreeElement* ChildOrNull(TTreeLink* link) const
    {
        return link == m_ListOfChildren.m_Sentinel ? nullptr : FromLink(link);
    }
    void AppendChild(CBTreeElement& child);  // links only: count, parent
    void UnlinkFromParent();                 // links, count and parent

    CBTreeElement* m_Parent = nullptr;
    TChildList m_ListOfChildren;
    TElementSnapshot* m_RetypeSnapshot = nullptr;

    friend class EngineElementTypeMngr;
};
