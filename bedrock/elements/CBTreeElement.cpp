/*
 * Keeps elements in an ordered tree whose child lists are circular, run through the elements' own
 * links and are closed by a heap-allocated sentinel that the parent owns. AppendChild and
 * UnlinkFromParent do the relinking and keep count and parent pointer in step; the moves check
 * first, relink through these two and then call TreeChangeNotify. SwapSubTree exchanges links
 * directly instead. The walks keep no state and find the next element from the current links
 * alone.
 */
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/elements/TElementSnapshot.h"
#include "groundwork/logger/Assert.h"

CBTreeElement::CBTreeElement(bool /*aiMirror*/)
{
    // An empty list is the sentinel linked to itself, so AppendChild and UnlinkFromParent need no
    // special case for the first or last child.
    m_ListOfChildren.m_Sentinel = new TTreeLink;
    m_ListOfChildren.m_Sentinel->m_NonActiveNext = m_ListOfChildren.m_Sentinel;
    m_ListOfChildren.m_Sentinel->m_NonActivePrevious = m_ListOfChildren.m_Sentinel;
}

CBTreeElement::CBTreeElement(TElementSnapshot& kept)
{
    m_NonActiveNext = kept.m_NonActiveNext;
    m_NonActivePrevious = kept.m_NonActivePrevious;
    m_Parent = kept.m_Parent;
    m_ListOfChildren.m_Sentinel = kept.m_ChildSentinel;
    m_ListOfChildren.m_Count = kept.m_ChildCount;
    // Ownership of the sentinel passes back here; clearing the snapshot's pointer leaves it one
    // owner.
    kept.m_ChildSentinel = nullptr;
    QV_ASSERT(m_ListOfChildren.m_Sentinel, lmCore);
}

CBTreeElement::~CBTreeElement()
{
    if (TElementSnapshot* kept = m_RetypeSnapshot)
    {
        // Re-typing: neighbours and children keep pointing at this address.
        kept->m_NonActiveNext = m_NonActiveNext;
        kept->m_NonActivePrevious = m_NonActivePrevious;
        kept->m_Parent = m_Parent;
        kept->m_ChildSentinel = m_ListOfChildren.m_Sentinel;
        kept->m_ChildCount = m_ListOfChildren.m_Count;
        // Skips RemoveSelf and the delete below: the sentinel now belongs to the snapshot, and the
        // neighbours must stay linked.
        return;
    }
    // Children move up to the parent. A root still holding children (the server built it
    // so) lets them go as roots of their own: they must not point at a freed parent.
    RemoveSelf();
    if (!m_ListOfChildren.empty())
    {
        LogRecoverable(lmCore, "Tree root deleted with %u children; they are detached\n",
                       static_cast<uint32_t>(m_ListOfChildren.m_Count));
        while (CBTreeElement* child = GetFirstChild())
        {
            child->UnlinkFromParent();
            child->TreeChangeNotify();
        }
    }
    delete m_ListOfChildren.m_Sentinel;
}

void CBTreeElement::TreeChangeNotify() {}

CBTreeElement* CBTreeElement::GetFirstChild() const
{
    if (m_ListOfChildren.m_Count == 0)
        return nullptr;
    return ChildOrNull(m_ListOfChildren.m_Sentinel->m_NonActiveNext);
}

CBTreeElement* CBTreeElement::GetLastChild() const
{
    if (m_ListOfChildren.m_Count == 0)
        return nullptr;
    return ChildOrNull(m_ListOfChildren.m_Sentinel->m_NonActivePrevious);
}

CBTreeElement* CBTreeElement::GetNextSibling() const
{
    // The last child's next link is the parent's sentinel, so the end test has to be made by the
    // parent.
    if (!m_Parent || !m_NonActiveNext)
        return nullptr;
    return m_Parent->ChildOrNull(m_NonActiveNext);
}

CBTreeElement* CBTreeElement::GetPreviousSibling() const
{
    if (!m_Parent || !m_NonActivePrevious)
        return nullptr;
    return m_Parent->ChildOrNull(m_NonActivePrevious);
}

bool CBTreeElement::IsAncestorOf(const CBTreeElement& other) const
{
    for (const CBTreeElement* up = other.m_Parent; up; up = up->m_Parent)
        if (up == this)
            return true;
    return false;
}

void CBTreeElement::AppendChild(CBTreeElement& child)
{
    // The child must already be unlinked, as its old links are overwritten. In an empty list
    // `last` is the sentinel itself, and the child becomes both first and last.
    TTreeLink* sentinel = m_ListOfChildren.m_Sentinel;
    TTreeLink* last = sentinel->m_NonActivePrevious;
    child.m_NonActivePrevious = last;
    child.m_NonActiveNext = sentinel;
    last->m_NonActiveNext = &child;
    sentinel->m_NonActivePrevious = &child;
    ++m_ListOfChildren.m_Count;
    child.m_Parent = this;
}

void CBTreeElement::UnlinkFromParent()
{
    if (!m_Parent)
        return;
    if (m_NonActiveNext && m_NonActivePrevious)
    {
        m_NonActivePrevious->m_NonActiveNext = m_NonActiveNext;
        m_NonActiveNext->m_NonActivePrevious = m_NonActivePrevious;
        // Done before m_Parent is cleared, since the count is reached through it.
        --m_Parent->m_ListOfChildren.m_Count;
    }
    m_NonActiveNext = m_NonActivePrevious = nullptr;
    m_Parent = nullptr;
}

void CBTreeElement::InsertChild(CBTreeElement& element)
{
    // Parents come from the server: an element already in a tree, or this one, is refused.
    if (&element == this || element.m_NonActiveNext != nullptr || element.m_NonActivePrevious != nullptr)
    {
        LogRecoverable(lmCore, "Tree insert of a node %s; refused\n", &element == this ? "under itself" : "already linked");
        return;
    }
    AppendChild(element);
    element.TreeChangeNotify();
}

void CBTreeElement::ChangeParent(CBTreeElement& newParent)
{
    // Checked before unlinking, so a refused move leaves the tree as it was. Naming the current
    // parent is allowed and moves this element to the end of its list.
    if (&newParent == this || IsAncestorOf(newParent))
    {
        LogRecoverable(lmCore, "Tree move of a node under itself or its own subtree; refused\n");
        return;
    }
    UnlinkFromParent();
    newParent.AppendChild(*this);
    TreeChangeNotify();
}

bool CBTreeElement::RemoveSelf()
{
    if (!m_Parent)
    {
        GLog(lmCore, lsDebug1, " trying to delete the root\n");
        return false;
    }
    CBTreeElement* parent = m_Parent;
    UnlinkFromParent();
    // The children go to the end of the parent's list, not into the vacated place: [A, this, B]
    // with children x and y becomes [A, B, x, y].
    while (CBTreeElement* child = GetFirstChild())
    {
        child->UnlinkFromParent();
        parent->AppendChild(*child);
        child->TreeChangeNotify();
    }
    TreeChangeNotify();
    return true;
}

void CBTreeElement::RemoveSubTree()
{
    if (!m_Parent)
    {
        GLog(lmCore, lsDebug1, " trying to delete the root (subtree remove)\n");
        return;
    }
    UnlinkFromParent();
    TreeChangeNotify();
}

bool CBTreeElement::SwapSubTree(CBTreeElement& other)
{
    if (&other == this)
        return true;
    if (IsAncestorOf(other) || other.IsAncestorOf(*this))
    {
        GLog(lmCore, lsSevere, "SwapSubTree refused: one element is an ancestor of the other\n");
        return false;
    }
    // Stand-in links hold both places, so adjacent siblings swap correctly.
    auto replace = [](TTreeLink& from, TTreeLink& to) {
        to.m_NonActiveNext = from.m_NonActiveNext;
        to.m_NonActivePrevious = from.m_NonActivePrevious;
        // A root has no links: two nulls are copied and no neighbour is touched.
        if (to.m_NonActiveNext)
        {
            to.m_NonActivePrevious->m_NonActiveNext = &to;
            to.m_NonActiveNext->m_NonActivePrevious = &to;
        }
        from.m_NonActiveNext = from.m_NonActivePrevious = nullptr;
    };
    TTreeLink mine;
    TTreeLink theirs;
    // For siblings [A, B] and A.SwapSubTree(B) the list goes [mine, B], [mine, theirs], [B,
    // theirs], [B, A]. Each list loses one link and gains one, so the counts need no change.
    replace(*this, mine);
    replace(other, theirs);
    replace(mine, other);
    replace(theirs, *this);
    CBTreeElement* parent = m_Parent;
    m_Parent = other.m_Parent;
    other.m_Parent = parent;
    TreeChangeNotify();
    other.TreeChangeNotify();
    return true;
}

CBTreeElement* CBTreeElement::GetNextTreeElementDFS() const
{
    if (CBTreeElement* child = GetFirstChild())
        return child;
    return GetNextTreeElementDFSAfterSubTree();
}

CBTreeElement* CBTreeElement::GetNextTreeElementDFSAfterSubTree() const
{
    // Climbs until an ancestor has a later sibling. The climb ends at the root of the whole tree,
    // not where the walk began, so a caller walking one subtree must check for its end.
    for (const CBTreeElement* at = this; at; at = at->m_Parent)
        if (CBTreeElement* sibling = at->GetNextSibling())
            return sibling;
    return nullptr;
}

CBTreeElement* CBTreeElement::GetFirstTreeElementWalkBack() const
{
    // Start of the children-before-parent walk: for R with children A (holding x, y) and B the
    // order is x, y, A, B, R, whereas the DFS walk gives R, A, x, y, B.
    const CBTreeElement* at = this;
    while (CBTreeElement* child = at->GetFirstChild())
        at = child;
    return const_cast<CBTreeElement*>(at);
}

CBTreeElement* CBTreeElement::GetNextTreeElementWalkBack() const
{
    if (!m_Parent)
        return nullptr;
    CBTreeElement* sibling = GetNextSibling();
    if (!sibling)
        return m_Parent;
    return sibling->GetFirstTreeElementWalkBack();
}
