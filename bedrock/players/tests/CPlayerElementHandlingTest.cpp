/*
 * Hand-built server messages are delivered to the client's player or to the World root, and the
 * element tree, the id table, the log and the outgoing queries are checked afterwards. CreateBody
 * writes a creation message byte by byte, Deliver passes it on, and Find or Tree reads back the
 * result. Tests that rename, move or kill a unit create it first, because a message about an
 * unknown id is refused. In the kill and chat tests the serial matters: a non-zero one marks a
 * message that has come back from the server, and the client treats it differently.
 */
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "bedrock/players/tests/TPlayerFixture.h"

namespace
{
// The second argument is zero in these four ids, so only the low part tells them apart. With the
// low thirteen bits cleared, 0x6010 and 0x6005 both give 0x6000, the owner's id, while 0x8000
// starts a different block.
const TUniqueID c_OwnerID(0x6000, 0);
const TUniqueID c_ControllerID(0x8000, 0);
const TUniqueID c_ParentID(0x6010, 0);
const TUniqueID c_UnitID(0x6005, 0);

// One element as the tree shows it: id, parent, owner, controller, type, state.
using TElementRow = std::tuple<uint64_t, uint64_t, uint64_t, uint64_t, int, int>;

class CPlayerElementHandlingTest : public TPlayerFixture
{
protected:
    // Null and an element without the CEngineElement layer both give 0, since dynamic_cast of a
    // null pointer is null again. Tree can therefore write a missing parent, owner or controller
    // into a row without testing for it first.
    static uint64_t IdOf(const CBTreeElement* element)
    {
        const CEngineElement* engine = dynamic_cast<const CEngineElement*>(element);
        return engine ? engine->GetUniqueID().Get64() : 0;
    }
    // Takes a snapshot in depth-first order, starting with the World root itself. Comparing two
    // snapshots shows an added or lost element as a different number of rows, and a change of
    // parent, owner, controller, type or state as a different row, so one comparison covers the
    // whole tree.
    std::vector<TElementRow> Tree() const
    {
        std::vector<TElementRow> rows;
        for (const CBTreeElement* at = m_World; at; at = at->GetNextTreeElementDFS())
        {
            const CMapLocatedElement* element = dynamic_cast<const CMapLocatedElement*>(at);
            rows.emplace_back(IdOf(element), IdOf(element->GetParent()), IdOf(element->GetOwnerPtr()),
                              IdOf(element->GetController()), element->GetType(),
                              static_cast<int>(element->GetElementState()));
        }
        return rows;
    }
    // Create Instance body of the base layers, no name, no position, then the attribute byte.
    static TBody CreateBody(TUniqueID id, uint8_t type, uint8_t subType, TUniqueID parent, TUniqueID owner,
                            TUniqueID controller, int32_t state = esPresent)
    {
        TBody body;
        // The order of the fields is the message format, so it must not be changed. Six ids of 8
        // bytes put the controller at byte 8, the parent at 24, the owner at 32 and the element's
        // own id at 40. Type and subtype follow at 48 and 49, the state at 50, the flag word at 54
        // and the attribute byte at 57, which makes 58 bytes. Tests below patch and cut the body
        // by these offsets.
        body.Id(WorldElementID).Id(controller).Id(NullElementID).Id(parent).Id(owner).Id(id);
        body.U8(type).U8(subType).U32(static_cast<uint32_t>(state)).U16(0x0001 | 0x0004 | 0x01E0).U8(0);
        body.U8(0);
        return body;
    }
    // Gives null both for an id that is not in the table and for an element that is no
    // CBaseElement, so callers check the result before using it.
    CBaseElement* Find(TUniqueID id) const { return dynamic_cast<CBaseElement*>(m_IDs.FindElement(id)); }
};

// None of the ids named in the message exists yet. Owner and controller are the same id, so a
// single dummy player has to fill both roles, and the unknown parent needs a dummy of its own.
TEST_F(CPlayerElementHandlingTest, CreationMakesOneDummyPlayerForOwnerAndControllerAndADummyParent)
{
    // The client is no connection manager: it hands the message to the World root.
    ASSERT_TRUE(Deliver(*m_Client, emCreateInstance,
                        CreateBody(c_UnitID, c_UnitType, 1, c_ParentID, c_OwnerID, c_OwnerID)));
    CAttributeElement* unit = dynamic_cast<CAttributeElement*>(Find(c_UnitID));
    CPlayerElement* owner = dynamic_cast<CPlayerElement*>(Find(c_OwnerID));
    CBaseElement* parent = Find(c_ParentID);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(unit->GetType(), c_UnitType);
    EXPECT_EQ(unit->GetSubType(), 1);
    EXPECT_EQ(unit->GetElementState(), esPresent);
    EXPECT_EQ(unit->GetParent(), parent);
    EXPECT_EQ(unit->GetOwnerPtr(), owner);
    EXPECT_EQ(unit->GetController(), owner);

    // The owner is known only by its id so far. It stands under the World root as its own owner
    // and controller, which ends the chain of owners there.
    EXPECT_EQ(owner->GetElementState(), esDummy);
    EXPECT_EQ(owner->GetParent(), m_World);
    EXPECT_EQ(owner->GetOwnerPtr(), owner);
    EXPECT_EQ(owner->GetController(), owner);

    // The dummy parent stays a plain base element under the controller.
    EXPECT_EQ(parent->GetType(), 0);
    EXPECT_EQ(parent->GetElementState(), esDummy);
    EXPECT_EQ(parent->GetParent(), owner);
    EXPECT_EQ(parent->GetOwnerPtr(), owner);

    EXPECT_EQ(m_Log.Count("Creating Dummy owner"), 1u);
    // Zero, because the owner is made first and the controller's id then finds that same player. A
    // count of 1 here would mean that the id was handled twice.
    EXPECT_EQ(m_Log.Count("Creating Dummy Controller"), 0u);
    EXPECT_EQ(m_Log.Count("Creating Dummy Parent"), 1u);
    const std::vector<TSent> queries = SentOfType(pmQueryServer);
    ASSERT_FALSE(queries.empty());
    // The query names the element whose data is wanted, then the number 2 and 16 zero bytes, 28
    // bytes in all.
    EXPECT_EQ(queries[0].GetBody(), TBody().Id(c_OwnerID).U32(2).Zeros(16).Bytes());
}

// The first message uses 0x8000 only as a parent, which gives a plain element of type 0. The
// second names the same id as controller, a role that needs a player.
TEST_F(CPlayerElementHandlingTest, ADummyParentMetAsControllerBecomesAPlayer)
{
    ASSERT_TRUE(Deliver(*m_World, emCreateInstance,
                        CreateBody(c_UnitID, c_UnitType, 1, c_ControllerID, c_OwnerID, c_OwnerID)));
    ASSERT_EQ(Find(c_ControllerID)->GetType(), 0);
    ASSERT_TRUE(Deliver(*m_World, emCreateInstance,
                        CreateBody(TUniqueID(0x6006, 0), c_UnitType, 1, c_OwnerID, c_OwnerID, c_ControllerID)));
    // The element is looked up again by its id instead of keeping the earlier pointer. The cast
    // succeeds only if a CPlayerElement now stands at that id.
    CPlayerElement* controller = dynamic_cast<CPlayerElement*>(Find(c_ControllerID));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetElementState(), esDummy);
    EXPECT_EQ(Find(TUniqueID(0x6006, 0))->GetController(), controller);
}

TEST_F(CPlayerElementHandlingTest, AContainedElementMadeAgainLeavesItsContainerQuietly)
{
    const TUniqueID carrierID(0x6020, 0);
    for (const TUniqueID& id : {carrierID, c_UnitID})
        ASSERT_TRUE(Deliver(*m_World, emCreateInstance, CreateBody(id, c_UnitType, 1, c_OwnerID, c_OwnerID, c_OwnerID)));
    auto* carrier = dynamic_cast<CMapLocatedElement*>(Find(carrierID));
    auto* unit = dynamic_cast<CMapLocatedElement*>(Find(c_UnitID));
    ASSERT_NE(carrier, nullptr);
    ASSERT_NE(unit, nullptr);
    carrier->ContainElement(*unit);
    ASSERT_TRUE(unit->IsContained());
    // Cleared so that the count at the end covers only the second creation.
    m_Log.Clear();

    // The server tells it again, contained in the same carrier.
    std::vector<uint8_t> again = CreateBody(c_UnitID, c_UnitType, 1, carrierID, c_OwnerID, c_OwnerID).Bytes();
    // Byte 54 is the start of the flag word, after 48 bytes of ids, 2 of type and subtype and 4 of
    // state. The added bit 0x02 marks the unit as contained.
    again[54] |= 0x02;
    ASSERT_TRUE(Deliver(*m_World, emCreateInstance, again));
    // The same object is kept and filled again, so pointers to the unit held elsewhere stay valid.
    EXPECT_EQ(Find(c_UnitID), unit);
    EXPECT_EQ(unit->GetParent(), carrier);
    EXPECT_TRUE(unit->IsContained());
    EXPECT_EQ(m_Log.Count("has no container"), 0u);
}

// The steps build on each other: the unit moves from the client to the tower and back, then
// changes its owner, and is killed last, because its state must still be esPresent when the
// returned kill is tried.
TEST_F(CPlayerElementHandlingTest, KillAndRehang)
{
    ASSERT_TRUE(Deliver(*m_World, emCreateInstance, CreateBody(c_UnitID, c_UnitType, 1, c_ClientID, c_ClientID, c_ClientID)));
    ASSERT_TRUE(Deliver(*m_World, emCreateInstance,
                        CreateBody(TUniqueID(0x2010, 0), c_UnitType, 1, c_ClientID, c_ClientID, c_ClientID)));
    CBaseElement* unit = Find(c_UnitID);
    CBaseElement* tower = Find(TUniqueID(0x2010, 0));
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->GetParent(), m_Client);

    // Parent change (type 2 of SpecialTreeChange), then the effect form back under the client.
    ASSERT_TRUE(Deliver(*m_Client, pmSpecialTreeChange,
                        TBody().Id(c_UnitID).Id(TUniqueID(0x2010, 0)).Id(NullElementID).U32(2)));
    EXPECT_EQ(unit->GetParent(), tower);
    ASSERT_TRUE(Deliver(*m_Client, pmChangeParentBSEffect, TBody().Id(c_UnitID).Id(c_ClientID)));
    EXPECT_EQ(unit->GetParent(), m_Client);
    // Owner change to a player not known yet: a dummy player.
    ASSERT_TRUE(Deliver(*m_Client, pmSpecialTreeChange,
                        TBody().Id(c_UnitID).Id(NullElementID).Id(c_OwnerID).U32(1)));
    ASSERT_NE(Find(c_OwnerID), nullptr);
    EXPECT_EQ(unit->GetOwnerPtr(), Find(c_OwnerID));

    // A returned kill (serial not 0) changes nothing; the server's own one kills.
    TBody kill;
    // A kill names its target by the low part of the id alone, followed by four more bytes.
    kill.U32(c_UnitID.m_Low).U8(0).Zeros(3);
    ASSERT_TRUE(Deliver(*m_Client, pmKillElement, kill, 5));
    EXPECT_EQ(unit->GetElementState(), esPresent);
    ASSERT_TRUE(Deliver(*m_Client, pmKillElement, kill));
    EXPECT_EQ(unit->GetElementState(), esDead);
}

// The second creation differs from the first only in its state. If it were applied, a living unit
// of the client would fall back to a dummy, so it is logged and left out.
TEST_F(CPlayerElementHandlingTest, StateTwoDoesNotOverrideAnElementOfTheClient)
{
    ASSERT_TRUE(Deliver(*m_World, emCreateInstance, CreateBody(c_UnitID, c_UnitType, 1, c_ClientID, c_ClientID, c_ClientID)));
    ASSERT_TRUE(Deliver(*m_World, emCreateInstance,
                        CreateBody(c_UnitID, c_UnitType, 1, c_ClientID, c_ClientID, c_ClientID, esDummyWithType)));
    EXPECT_EQ(Find(c_UnitID)->GetElementState(), esPresent);
    EXPECT_EQ(m_Log.Count("Ignoring override of element with esDummyWithType"), 1u);
}

TEST_F(CPlayerElementHandlingTest, ChangeNameAndAttributesReachTheElement)
{
    ASSERT_TRUE(Deliver(*m_World, emCreateInstance, CreateBody(c_UnitID, c_UnitType, 1, c_ClientID, c_ClientID, c_ClientID)));
    TBody name;
    // The text travels as 16-bit units closed by a zero. The zero ends the name and is not part of
    // it: three units on the wire give the two characters of "Ze".
    name.Id(c_UnitID).U16('Z').U16('e').U16(0);
    ASSERT_TRUE(Deliver(*m_Client, pmChangeName, name));
    EXPECT_EQ(dynamic_cast<CAttributeElement*>(Find(c_UnitID))->GetName(), u"Ze");
}

// Every case must leave the tree exactly as it was. The bodies are broken in different ways:
// unknown ids, values out of range, missing bytes, or roles an element cannot fill, such as being
// its own parent or a unit being an owner.
TEST_F(CPlayerElementHandlingTest, MalformedMessagesAreDroppedAndChangeNothing)
{
    m_ExpectRecoverable = true;
    ASSERT_TRUE(Deliver(*m_World, emCreateInstance, CreateBody(c_UnitID, c_UnitType, 1, c_ClientID, c_ClientID, c_ClientID)));
    m_Loopback->ClearCaptured();
    const TUniqueID unknown(0x2777, 0);
    TBody killUnknown;
    killUnknown.U32(unknown.m_Low).U8(0).Zeros(3);
    TBody shortCreate = CreateBody(TUniqueID(0x2011, 0), c_UnitType, 1, c_ClientID, c_ClientID, c_ClientID);
    // Fifty of the 58 bytes end just after the subtype, so the state and everything behind it are
    // missing.
    std::vector<uint8_t> truncated(shortCreate.Bytes().begin(), shortCreate.Bytes().begin() + 50);
    struct TCase
    {
        const char* m_Name;
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
    } cases[] = {
        {"update of an unknown element", emUpdateInstance, TBody().Id(unknown).U16(1).U8(1).Zeros(3)},
        {"kill of an unknown element", pmKillElement, killUnknown},
        {"tree change of type 3", pmSpecialTreeChange, TBody().Id(c_UnitID).Id(c_ClientID).Id(c_ClientID).U32(3)},
        {"hostility above 191", pmTransferDiplomaticData,
         TBody().Id(c_ClientID).Id(c_OwnerID).U8(1).U8(dtSpecial).U8(200)},
        {"creation without controller", emCreateInstance,
         CreateBody(TUniqueID(0x2011, 0), c_UnitType, 1, c_ClientID, c_ClientID, NullElementID)},
        {"creation of type 255", emCreateInstance,
         CreateBody(TUniqueID(0x2011, 0), 255, 0, c_ClientID, c_ClientID, c_ClientID)},
        {"creation cut short", emCreateInstance, truncated},
        {"creation under itself", emCreateInstance,
         CreateBody(TUniqueID(0x2011, 0), c_UnitType, 1, TUniqueID(0x2011, 0), c_ClientID, c_ClientID)},
        {"creation owned by a unit", emCreateInstance,
         CreateBody(TUniqueID(0x2011, 0), c_UnitType, 1, c_ClientID, c_UnitID, c_ClientID)},
        {"set position on no map", pmSetPosition, TBody().Id(c_UnitID).Id(c_UnitID).U32(1).U32(1).Zeros(2)},
        {"reply cut short", pmReply, TBody().U32(7).Zeros(10)},
        {"AI states for an unknown element", pmAITransferAIMachineStates, TBody().Zeros(21).Id(unknown).Zeros(88)},
    };
    // Taken once, before the loop: since no case may change anything, the same snapshot serves
    // them all, and a change left behind by one case would also show in those after it.
    const std::vector<TElementRow> before = Tree();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Log.Clear();
        m_Loopback->ClearCaptured();
        (void)Deliver(*m_Client, c.m_Id, c.m_Body);
        // The outcome is judged by the log, the tree and the captured messages, not by what
        // Deliver returns. A query sent here would mean that a dummy had been started for a
        // message that was then refused.
        EXPECT_GE(m_Log.Count("Recoverable error."), 1u);
        EXPECT_EQ(Tree(), before);
        EXPECT_TRUE(SentOfType(pmQueryServer).empty());
    }
}

// A line is dropped only when both conditions hold: the serial is not 0 and the sender is the
// client. The cases change one of them at a time, so neither can be left out unnoticed.
TEST_F(CPlayerElementHandlingTest, ChatEchoesOfTheClientsOwnLinesAreDroppedBySender)
{
    CRecordingMMIHandler mmi;
    m_Core.m_MMIController = &mmi;
    const TUniqueID other(0x4000, 0);
    // Chat body: sender, recipient, kind, then the text "Hi" and its zero.
    const auto chat = [](TUniqueID sender, TUniqueID recipient) {
        return TBody().Id(sender).Id(recipient).U32(0).U16('H').U16('i').U16(0).Bytes();
    };
    struct TCase
    {
        const char* m_Name;
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
        uint32_t m_Serial;
        bool m_Posted;
    } cases[] = {
        {"the client's own line echoed", pmChat, chat(c_ClientID, other), 7, false},
        {"another's line to the client, echoed", pmChat, chat(other, c_ClientID), 7, true},
        {"the client's line not as an echo", pmChat, chat(c_ClientID, other), 0, true},
        {"an auto reply echoed from the client", pmAutoReply,
         TBody().Id(c_ClientID).Id(other).Zeros(16).Bytes(), 3, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The recorder is not emptied between cases, so each case compares with the number of
        // posts before it.
        const size_t before = mmi.GetPosts().size();
        // A dropped echo still counts as handled, so the result is true whether or not anything is
        // posted.
        EXPECT_TRUE(Deliver(*m_Client, c.m_Id, c.m_Body, c.m_Serial));
        const std::vector<CRecordingMMIHandler::TPost> posts = mmi.GetPosts();
        ASSERT_EQ(posts.size(), before + (c.m_Posted ? 1u : 0u));
        if (c.m_Posted)
        {
            EXPECT_EQ(posts.back().m_MessageType, c.m_Id);
            EXPECT_EQ(posts.back().m_MessageBody, c.m_Body);
        }
    }
    // An echo too short to name its sender is refused.
    m_ExpectRecoverable = true;
    const size_t before = mmi.GetPosts().size();
    // Four bytes cannot hold the 8-byte sender id, so the message is refused before anyone is
    // compared.
    EXPECT_TRUE(Deliver(*m_Client, pmChat, TBody().U32(1).Bytes(), 7));
    EXPECT_EQ(mmi.GetPosts().size(), before);
    EXPECT_EQ(m_Log.Count("Recoverable error."), 1u);
    // The handler is a local object and ends with this function, so the core must not keep its
    // address.
    m_Core.m_MMIController = nullptr;
}
}  // namespace
