/*
 * Checks how tree elements link, unlink and walk: removal with and without the children, both walk
 * orders, parent changes, swaps, refused links and destruction. Named nodes push their name into a
 * list held by the fixture when TreeChangeNotify reaches them, and the tests compare that list and
 * the child order with literal names. Tests that check notices clear the list once their tree is
 * built, so only the calls under test count. Nodes made on the stack are owned by their scope,
 * while those from Make belong to the test that asked for them.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bedrock/elements/CBTreeElement.h"
#include "groundwork/logger/CLogger.h"

namespace
{
// A tree node that names itself and records TreeChangeNotify calls.
class CNamed : public CBTreeElement
{
public:
    CNamed(std::string name, std::vector<std::string>* notices) : CBTreeElement(false), m_Name(std::move(name)), m_Notices(notices) {}
    void TreeChangeNotify() override
    {
        // A null list turns recording off, for tests that look at links or visiting order alone.
        if (m_Notices)
            m_Notices->push_back(m_Name);
    }
    std::string m_Name;
    std::vector<std::string>* m_Notices;
};

// The cast is unchecked, so every element passed in must be a CNamed. Null gives "-", which lets a
// missing element appear in a comparison instead of crashing it.
std::string NameOf(const CBTreeElement* element) { return element ? static_cast<const CNamed*>(element)->m_Name : "-"; }

std::vector<std::string> Children(const CBTreeElement& parent)
{
    std::vector<std::string> names;
    for (CBTreeElement* child = parent.GetFirstChild(); child; child = child->GetNextSibling())
        names.push_back(NameOf(child));
    return names;
}

// Keeps every line, whatever its severity.
class CLineLogger : public CLogger
{
public:
    void SetLogFileName(const char*) override {}
    void WriteLine(int module, int severity, const char* text) override
    {
        // The text is stored as it came, line feed included, behind the two numbers.
        m_Lines.push_back(StrPrintf("%d %d %s", module, severity, text));
    }
    void WriteRecord(int, int, uint32_t, uint32_t, const uint64_t*) override {}
    bool Start() override { return true; }
    bool Poll() override { return true; }
    void Flush(int, int) override {}
    int GetThreshold(int) const override { return lsDebug; }
    std::vector<std::string> m_Lines;
};

class CBTreeElementTest : public ::testing::Test
{
protected:
    // The fixture keeps no record of the node, so the test has to delete it.
    CNamed* Make(const char* name) { return new CNamed(name, &m_Notices); }
    std::vector<std::string> m_Notices;
};

TEST_F(CBTreeElementTest, RemoveSelfMovesChildrenUpInOrder)
{
    CNamed p("P", &m_Notices), x("X", &m_Notices), e("E", &m_Notices), y("Y", &m_Notices);
    CNamed a("A", &m_Notices), b("B", &m_Notices);
    // E goes in between X and Y, so its removal has to join a sibling on each side.
    for (CNamed* child : {&x, &e, &y})
        p.InsertChild(*child);
    e.InsertChild(a);
    e.InsertChild(b);
    EXPECT_EQ(p.GetChildCount(), 3u);
    m_Notices.clear();

    EXPECT_TRUE(e.RemoveSelf());
    // The children are appended behind the last sibling and do not take E's old place: X E Y, with
    // A and B under E, becomes X Y A B.
    EXPECT_EQ(Children(p), (std::vector<std::string>{"X", "Y", "A", "B"}));
    EXPECT_EQ(p.GetChildCount(), 4u);
    EXPECT_EQ(a.GetParent(), &p);
    EXPECT_EQ(b.GetParent(), &p);
    EXPECT_EQ(e.GetParent(), nullptr);
    EXPECT_EQ(e.GetFirstChild(), nullptr);
    EXPECT_FALSE(e.HasParentLinks());
    // Each node whose parent changed is notified once, the children as they move and the removed
    // element last. X and Y keep their parent and hear nothing.
    EXPECT_EQ(m_Notices, (std::vector<std::string>{"A", "B", "E"}));
}

TEST_F(CBTreeElementTest, RootRefusesRemovalAndLogs)
{
    CNamed root("R", &m_Notices), child("C", &m_Notices);
    root.InsertChild(child);
    m_Notices.clear();
    CLineLogger logger;
    // The logger is a local object behind a global pointer, so the pointer is cleared right after
    // the two calls.
    GLogger = &logger;
    EXPECT_FALSE(root.RemoveSelf());
    root.RemoveSubTree();
    GLogger = nullptr;
    // This prefix ends in a space and the message begins with one, so the expected lines hold two
    // spaces in a row.
    const std::string core = std::to_string(lmCore) + " " + std::to_string(lsDebug1) + " ";
    EXPECT_EQ(logger.m_Lines, (std::vector<std::string>{core + " trying to delete the root\n",
                                                        core + " trying to delete the root (subtree remove)\n"}));
    EXPECT_EQ(Children(root), (std::vector<std::string>{"C"}));
    EXPECT_TRUE(m_Notices.empty());
    child.RemoveSelf();
}

TEST_F(CBTreeElementTest, RemoveSubTreeTakesTheChildrenAlong)
{
    CNamed p("P", &m_Notices), e("E", &m_Notices), a("A", &m_Notices), y("Y", &m_Notices);
    p.InsertChild(e);
    p.InsertChild(y);
    e.InsertChild(a);
    m_Notices.clear();
    // A stays linked to E and its parent does not change, so E alone is notified.
    e.RemoveSubTree();
    EXPECT_EQ(Children(p), (std::vector<std::string>{"Y"}));
    EXPECT_EQ(Children(e), (std::vector<std::string>{"A"}));
    EXPECT_EQ(e.GetParent(), nullptr);
    EXPECT_EQ(m_Notices, (std::vector<std::string>{"E"}));
    p.InsertChild(e);  // allowed again: its links are clear
    EXPECT_EQ(Children(p), (std::vector<std::string>{"Y", "E"}));
    // Going from the leaf upwards means no removal finds children that it would have to move.
    a.RemoveSelf();
    e.RemoveSelf();
    y.RemoveSelf();
}

TEST_F(CBTreeElementTest, WalksVisitInDepthFirstAndChildrenFirstOrder)
{
    CNamed r("R", nullptr), a("A", nullptr), a1("A1", nullptr), a2("A2", nullptr), b("B", nullptr), b1("B1", nullptr);
    r.InsertChild(a);
    r.InsertChild(b);
    a.InsertChild(a1);
    a.InsertChild(a2);
    b.InsertChild(b1);

    std::vector<std::string> dfs;
    for (const CBTreeElement* at = &r; at; at = at->GetNextTreeElementDFS())
        dfs.push_back(NameOf(at));
    EXPECT_EQ(dfs, (std::vector<std::string>{"R", "A", "A1", "A2", "B", "B1"}));
    // The step skips A1 and A2 and lands on A's next sibling. From B1 the search climbs through B
    // to the root without finding a sibling, and so ends in null.
    EXPECT_EQ(NameOf(a.GetNextTreeElementDFSAfterSubTree()), "B");
    EXPECT_EQ(b1.GetNextTreeElementDFSAfterSubTree(), nullptr) << "the last element of the tree";

    std::vector<std::string> back;
    // This walk begins at A1, the leaf reached by following first children down from R, and gives
    // each parent after its children.
    for (const CBTreeElement* at = r.GetFirstTreeElementWalkBack(); at; at = at->GetNextTreeElementWalkBack())
        back.push_back(NameOf(at));
    EXPECT_EQ(back, (std::vector<std::string>{"A1", "A2", "A", "B1", "B", "R"}));

    CNamed alone("L", nullptr);
    EXPECT_EQ(alone.GetNextTreeElementDFS(), nullptr);
    EXPECT_EQ(alone.GetFirstTreeElementWalkBack(), &alone);
    EXPECT_EQ(alone.GetNextTreeElementWalkBack(), nullptr);
    for (CNamed* leaf : {&a1, &a2, &b1, &a, &b})
        leaf->RemoveSelf();
}

TEST_F(CBTreeElementTest, ChangeParentSwapAndDestruction)
{
    CNamed p("P", &m_Notices), q("Q", &m_Notices);
    CNamed* a = Make("A");
    CNamed* b = Make("B");
    CNamed* c = Make("C");
    p.InsertChild(*a);
    p.InsertChild(*b);
    q.InsertChild(*c);

    b->ChangeParent(q);
    EXPECT_EQ(Children(p), (std::vector<std::string>{"A"}));
    EXPECT_EQ(Children(q), (std::vector<std::string>{"C", "B"}));

    // Each takes the other's exact position: C stands where A was in P, and A comes before B in Q,
    // where C was.
    EXPECT_TRUE(a->SwapSubTree(*c));
    EXPECT_EQ(Children(p), (std::vector<std::string>{"C"}));
    EXPECT_EQ(Children(q), (std::vector<std::string>{"A", "B"}));
    // Neighbours are a case of their own, since the sibling links to be exchanged point at the two
    // elements themselves.
    EXPECT_TRUE(a->SwapSubTree(*b)) << "adjacent siblings";
    EXPECT_EQ(Children(q), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(q.GetChildCount(), 2u);
    a->InsertChild(p);
    EXPECT_FALSE(a->SwapSubTree(p)) << "an element cannot trade places with its descendant";
    // P is a stack object and must not be below A when the loop further down deletes Q's children.
    p.RemoveSelf();

    // Deleting an element moves its children up, as RemoveSelf does.
    b->InsertChild(*Make("D"));
    delete b;
    EXPECT_EQ(Children(q), (std::vector<std::string>{"A", "D"}));
    // A still holds C (P's child moved up to A when P left); C moves up again when A goes.
    for (CBTreeElement* child = q.GetFirstChild(); child; child = q.GetFirstChild())
        delete child;
    // The loop deletes A, which leaves D and C, then D, then C. It asks for the first child anew
    // each time because a deletion frees the current node and can append others.
    EXPECT_EQ(q.GetChildCount(), 0u);
    (void)c;
}

TEST_F(CBTreeElementTest, LinksThatWouldBreakTheTreeAreRefused)
{
    // Parents come from the server: a node already linked, a node under itself and a move
    // into the own subtree leave the tree as it was.
    CNamed p("P", nullptr), q("Q", nullptr), a("A", nullptr), b("B", nullptr);
    p.InsertChild(a);
    a.InsertChild(b);
    q.InsertChild(a);
    q.InsertChild(q);
    a.ChangeParent(b);
    a.ChangeParent(a);
    // The refused calls give no result that is checked here; the unchanged chain P, A, B and the
    // empty Q are the evidence.
    EXPECT_EQ(Children(p), (std::vector<std::string>{"A"}));
    EXPECT_EQ(Children(a), (std::vector<std::string>{"B"}));
    EXPECT_EQ(q.GetChildCount(), 0u);
    b.RemoveSelf();
    a.RemoveSelf();
}

TEST_F(CBTreeElementTest, DeletedRootLetsItsChildrenGo)
{
    // C outlives the root. A root has no parent to pass its children to, so its destructor has to
    // clear C's links or C would point at freed memory.
    CNamed c("C", nullptr);
    {
        auto* root = new CNamed("R", nullptr);
        root->InsertChild(c);
        delete root;
    }
    EXPECT_EQ(c.GetParent(), nullptr);
    EXPECT_EQ(c.GetNextSibling(), nullptr);
}
}  // namespace
