/*
 * Players are built directly in the tree and exercised through their own methods, through the
 * messages they send and through messages delivered to them. MakePlayer supplies players that
 * stand under the World root, and the message tests add a master and a blank player that takes
 * over what another one has written. Those tests compare whole bodies byte by byte, so a change to
 * a field's size, order or default shows up at once. The request counter is static, and a test
 * that depends on it has to set it first.
 */
#include <gtest/gtest.h>
#include <vector>
#include "bedrock/players/tests/TPlayerFixture.h"

namespace
{
const TUniqueID c_PlayerID(0x4000, 0x0002);
const TUniqueID c_MasterID(0x6000, 0);

class CPlayerElementTest : public TPlayerFixture
{
protected:
    // A player under the World root that owns and controls itself.
    CPlayerElement* MakePlayer(TUniqueID id)
    {
        // A test that is done with such a player takes it out of the tree with RemoveSubTree and
        // only then deletes it.
        CPlayerElement* player = Make<CPlayerElement>(id, CPlayerElement::c_ElementType);
        player->SetStateAndTicking(esPresent);
        m_World->InsertChild(*player, false);
        player->ChangeControllerOfSubTree(*player, false, false);
        return player;
    }
    TBody Id8(TBody body, TUniqueID id) { return body.Id(id); }
};

// Only the low thirteen bits count up, and the rest of the id is kept. 0x5FFE has 0x1FFE in those
// bits, so the next number, 0x1FFF, gives 0x5FFF, still below 0x6000 where the next block starts.
// 0x5FFF has no number left, and the answer is the null id instead of an id from the neighbouring
// block. The second part, 0x0102 in the first case, passes through untouched.
TEST_F(CPlayerElementTest, DeathObjectIdReplacesTheLowThirteenBits)
{
    struct TCase
    {
        const char* m_Name;
        TUniqueID m_Player;
        TUniqueID m_Death;
    } cases[] = {
        {"next number", TUniqueID(0x4000, 0x0102), TUniqueID(0x4001, 0x0102)},
        {"wraps inside the player's block", TUniqueID(0x5FFE, 0), TUniqueID(0x5FFF, 0)},
        {"all ones: none", TUniqueID(0x5FFF, 0), NullElementID},
        {"null player: none", NullElementID, NullElementID},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(CPlayerElement::GetDeathObjectID(c.m_Player), c.m_Death);
    }
}

TEST_F(CPlayerElementTest, DeathObjectLivesAndDiesWithThePlayer)
{
    // Read before the player exists, so that the comparison at the end also counts the chunks
    // taken for its death object.
    const uint32_t before = m_Allocator.GetAvailableChunks();
    CPlayerElement* player = MakePlayer(c_PlayerID);
    CBaseElement* death = player->GetDeathObject();
    ASSERT_NE(death, nullptr);
    EXPECT_EQ(death->GetUniqueID(), TUniqueID(0x4001, 0x0002));
    EXPECT_EQ(death->GetParent(), player);
    EXPECT_EQ(death->GetOwnerPtr(), player);
    // The death object is entered in the id table like other elements, so its id must be free when
    // the player is made.
    EXPECT_EQ(m_IDs.FindElement(death->GetUniqueID()), death);
    player->RemoveSubTree();
    delete player;
    // Deleting the player takes the death object with it, both from the id table and from the
    // allocator. Nobody else has to delete it.
    EXPECT_EQ(m_IDs.FindElement(TUniqueID(0x4001, 0x0002)), nullptr);
    EXPECT_EQ(m_Allocator.GetAvailableChunks(), before);

    // No id, no death object.
    CPlayerElement* anonymous = Make<CPlayerElement>(NullElementID, CPlayerElement::c_ElementType);
    EXPECT_EQ(anonymous->GetDeathObject(), nullptr);
    delete anonymous;
}

// The unit hangs under the player and the inner element under the unit, which shows that the kill
// goes down the whole subtree and not just to direct children.
TEST_F(CPlayerElementTest, KillSelfKillsWhatHangsAfterTheDeathObject)
{
    CPlayerElement* player = MakePlayer(c_PlayerID);
    CAttributeElement* unit = Make<CAttributeElement>(TUniqueID(0x4005, 2), c_UnitType);
    CAttributeElement* inner = Make<CAttributeElement>(TUniqueID(0x4006, 2), c_UnitType);
    for (CAttributeElement* element : {unit, inner})
        element->SetStateAndTicking(esPresent);
    player->InsertChild(*unit, true);
    unit->InsertChild(*inner, true);
    player->KillSelf();
    EXPECT_EQ(player->GetElementState(), esDead);
    EXPECT_EQ(unit->GetElementState(), esDead);
    EXPECT_EQ(inner->GetElementState(), esDead);
    // The death object does not share the fate of the others: they end as esDead, while it goes to
    // esDestroyed.
    EXPECT_EQ(player->GetDeathObject()->GetElementState(), esDestroyed);
}

// The call is safe to repeat for the same id: it returns the existing player, but sends another
// query each time. Two calls therefore give one log line and two queries.
TEST_F(CPlayerElementTest, DummyPlayerIsMadeOnceAndItsDataRequested)
{
    CPlayerElement* dummy = m_Client->CreateDummyPlayer(c_MasterID);
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->GetElementState(), esDummy);
    EXPECT_EQ(dummy->GetParent(), m_World);
    EXPECT_EQ(dummy->GetOwnerPtr(), dummy);
    EXPECT_EQ(dummy->GetController(), dummy);
    EXPECT_EQ(dummy->GetCurrentConnectionStage(), ecsNone);
    // Known now: nothing new, the data is asked for again.
    EXPECT_EQ(m_Client->CreateDummyPlayer(c_MasterID), dummy);
    const std::vector<TSent> queries = SentOfType(pmQueryServer);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].GetBody(), TBody().Id(c_MasterID).U32(2).Zeros(16).Bytes());
    // The message is addressed from the client's own element. The player that is asked about
    // appears only in the body.
    EXPECT_EQ(queries[0].GetElementID(), c_ClientID.Get64());
    EXPECT_EQ(m_Log.Count("Creating element for Dummy Player"), 1u);
}

TEST_F(CPlayerElementTest, ElementRequestsBeforeTheCoreAreLimited)
{
    // The counter belongs to the class and not to one player, so it is set here instead of
    // trusting what earlier tests left behind. At the limit, the next request is already held
    // back.
    CPlayerElement::SetElementRequestCount(CPlayerElement::c_MaxElementRequestsBeforeCore);
    m_Client->GetAdditionalDataOfElement(c_MasterID);
    EXPECT_TRUE(SentOfType(pmQueryServer).empty());
    // The dummy scan toggles the counter: 1000000 (none) and back to 0 (50 more).
    (void)m_Client->GetDummyElements();
    // This value lies above the limit, so requests stay blocked after the first scan. Only the
    // second scan, which puts the counter back to 0, lets them through again.
    EXPECT_EQ(CPlayerElement::GetElementRequestCount(), 1000000);
    (void)m_Client->GetDummyElements();
    EXPECT_EQ(CPlayerElement::GetElementRequestCount(), 0);
    m_Client->GetAdditionalDataOfElement(c_MasterID);
    EXPECT_EQ(SentOfType(pmQueryServer).size(), 1u);
    // From the core stage on every request goes out.
    CPlayerElement::SetElementRequestCount(1000000);
    // The counter was just put back to its blocking value, so the request that follows can only go
    // out because of the connection stage.
    m_Client->SetCurrentConnectionStage(ecsCore);
    m_Client->GetAdditionalDataOfElement(c_MasterID);
    EXPECT_EQ(SentOfType(pmQueryServer).size(), 2u);
}

// Sending a proposal does not set the relation here. It is the server's answer, delivered
// afterwards, that writes the hostility into the table.
TEST_F(CPlayerElementTest, ProposalAnswerAndWithdrawalTravelAsTheServerExpects)
{
    CPlayerElement* other = MakePlayer(c_PlayerID);
    m_Client->SendDiplomaticProposal(c_PlayerID, 150, dtSpecial);
    m_Client->SendDiplomaticProposal(c_ClientID, 150, dtSpecial);  // to itself: nothing
    std::vector<TSent> sent = SentOfType(pmSetDiplomaticProposal);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].GetElementID(), c_ClientID.Get64());
    // Proposer, target, hostility and kind make 18 bytes. The answer repeats them and adds one
    // more byte.
    EXPECT_EQ(sent[0].GetBody(), TBody().Id(c_ClientID).Id(c_PlayerID).U8(150).U8(dtSpecial).Bytes());

    // The server's answer sets the relation in the table.
    ASSERT_TRUE(Deliver(*m_Client, pmTransferDiplomaticData,
                        TBody().Id(c_ClientID).Id(c_PlayerID).U8(150).U8(dtSpecial).U8(150)));
    EXPECT_EQ(m_Diplomacy.GetHostility(*m_Client, *other), 150);

    // Without this the earlier proposal would be counted too, since a withdrawal uses the same
    // message type.
    m_Loopback->ClearCaptured();
    m_Client->SendRemoveDiplomacy(c_PlayerID);
    sent = SentOfType(pmSetDiplomaticProposal);
    ASSERT_EQ(sent.size(), 1u);
    // A withdrawal is a proposal with hostility 0 and kind 0.
    EXPECT_EQ(sent[0].GetBody(), TBody().Id(c_ClientID).Id(c_PlayerID).U8(0).U8(0).Bytes());

    // An answer above the highest hostility is dropped and changes nothing.
    m_ExpectRecoverable = true;
    ASSERT_TRUE(Deliver(*m_Client, pmTransferDiplomaticData,
                        TBody().Id(c_ClientID).Id(c_PlayerID).U8(150).U8(dtSpecial).U8(192)));
    // The refused answer differs from the accepted one only in its last byte, 192 instead of 150,
    // so the limit of 191 applies to that byte. The stored 150 remains.
    EXPECT_EQ(m_Diplomacy.GetHostility(*m_Client, *other), 150);
    EXPECT_EQ(m_Log.Count("Recoverable error."), 1u);

    // The clear message empties the player's relations.
    ASSERT_TRUE(Deliver(*m_Client, pmClearDiplomaticTable, TBody().Id(c_ClientID)));
    // After clearing, the pair falls back to a default. The test asks only that the old value is
    // gone, not which default applies.
    EXPECT_NE(m_Diplomacy.GetHostility(*m_Client, *other), 150);
}

// The prototype is registered for subtype 1 only. Subtype 0 of the same type is unknown, so the
// first request is logged and nothing is sent.
TEST_F(CPlayerElementTest, GenerationRequestCutsTheNameAndSkipsUnknownPrototypes)
{
    CAttributeElement* prototype = new CAttributeElement(NullElementID, false);
    prototype->SetType(c_UnitType);
    m_Types.RegisterPrototype(c_UnitType, 1, prototype, "Archer");
    m_Client->SendCreateNewElementMsg(c_UnitType, 0, c_ClientID, c_ClientID, NULLPOINT, false, u"x", 0, false);
    EXPECT_TRUE(SentOfType(pmGenerateElement).empty());
    EXPECT_EQ(m_Log.Count("Generation of an unknown prototype! type->5 subtype->0"), 1u);

    m_Client->SendCreateNewElementMsg(c_UnitType, 1, c_ClientID, c_ClientID, NULLPOINT, true,
                                      u"abcdefghijklmnopqrstuvwxyz0123", 77, true);
    const std::vector<TSent> sent = SentOfType(pmGenerateElement);
    ASSERT_EQ(sent.size(), 1u);
    // The request goes to the World element and not to the client. The client's id appears twice
    // in the body instead.
    EXPECT_EQ(sent[0].GetElementID(), WorldElementID.Get64());
    TBody expected;
    expected.Id(c_ClientID).Id(c_ClientID).U8(c_UnitType).U8(1).U32(77);
    // The four bits add up to 0x1D. NULLPOINT leaves the position bit out, and no position is
    // written into the body either.
    expected.U8(0x01 | 0x04 | 0x08 | 0x10);  // name, contained, request id, flag; no position
    // The name passed in has 30 characters. The first 23, up to "w", are kept, and the closing
    // zero fills the 24th place.
    for (char16_t c : std::u16string(u"abcdefghijklmnopqrstuvw"))
        expected.U16(c);
    expected.U16(0).Zeros(16);
    EXPECT_EQ(sent[0].GetBody(), expected.Bytes());
}

// Golden bytes of the player's four messages, applied to a fresh player and rebuilt.
class CPlayerElementMessagesTest : public CPlayerElementTest
{
protected:
    CPlayerElement* Player()
    {
        // The master has to exist before the Additional Data is applied, because its id is turned
        // into a pointer at that moment.
        m_Master = MakePlayer(c_MasterID);
        CPlayerElement* player = MakePlayer(c_PlayerID);
        // This stores the id only. GetMaster gives a pointer after the message below has been
        // applied.
        player->SetMasterID(c_MasterID);
        player->SetVassalCount(3);
        player->SetAdditionalDataWord(0xBEEF);
        for (int32_t i = 0; i < 3; ++i)
            player->SetPrototypeValue(i, -1 - i);
        player->SetLastTickedTick(5);
        // The master pointer comes from Additional Data.
        CMsg* additional = Inbound(emAdditionalData, TBody().Id(c_PlayerID).Zeros(2).Id(c_MasterID).U16(0xBEEF));
        EXPECT_TRUE(player->ApplyAdditionalDataMsg(*additional));
        CMsg_delete(additional);
        EXPECT_EQ(player->GetMaster(), m_Master);
        return player;
    }
    // A player without id (no death object) under the World root, owned by `owner`.
    CPlayerElement* Fresh(CPlayerElement* owner)
    {
        // Starting without an id makes the result readable: if the player has one later, it came
        // from the message.
        CPlayerElement* fresh = Make<CPlayerElement>(NullElementID, CPlayerElement::c_ElementType);
        m_World->InsertChild(*fresh, false);
        fresh->SetOwner(owner);
        fresh->SetLastTickedTick(5);
        return fresh;
    }
    // Set by Player(), so a test calls that before comparing with it.
    CPlayerElement* m_Master = nullptr;
};

TEST_F(CPlayerElementMessagesTest, CreatePrototypeGoldenBytesAndRoundTrip)
{
    CMsg* msg = Player()->BuildCreatePrototypeMsg();
    ASSERT_NE(msg, nullptr);
    TBody expected;
    // This head is 35 bytes long: a byte with the value 1, the id, type and subtype, and 24 zeros.
    expected.U8(1).Id(c_PlayerID).U8(CPlayerElement::c_ElementType).U8(0).Zeros(24);
    expected.U32(0).U32(0x0001000F).U32(0);  // prototype value, range 16 and corporeal 1, base word
    expected.U8(0);                          // attribute byte: no prototype name
    // The prototype values -1, -2 and -3 as 32-bit two's complement. Three different values also
    // reveal a wrong order.
    expected.U32(0xFFFFFFFF).U32(0xFFFFFFFE).U32(0xFFFFFFFD);
    EXPECT_EQ(BodyOf(*msg), expected.Bytes());
    // The sum is 35 bytes of head, 12 for the three base words, 1 attribute byte and 12 for the
    // prototype values.
    EXPECT_EQ(msg->GetDataLen(), 60);

    CPlayerElement* fresh = Fresh(m_Client);
    ASSERT_TRUE(fresh->ApplyCreatePrototypeMsg(*msg));
    EXPECT_EQ(fresh->GetPrototypeValue(2), -3);
    CMsg* again = fresh->BuildCreatePrototypeMsg();
    ASSERT_NE(again, nullptr);
    // The rebuilt body contains c_PlayerID, although the fresh player began without an id. This
    // shows that the id was taken from the message along with the values.
    EXPECT_EQ(BodyOf(*again), expected.Bytes());
    CMsg_delete(again);
    CMsg_delete(msg);
    // The fresh player leaves the tree before m_Loose receives it, so it is no longer reachable
    // from the World root.
    fresh->RemoveSubTree();
    m_Loose.push_back(fresh);
}

TEST_F(CPlayerElementMessagesTest, CreateInstanceGoldenBytesAndRoundTrip)
{
    CPlayerElement* player = Player();
    CMsg* msg = player->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    TBody expected;
    // The same layout as an ordinary creation message: world, controller, a null id, parent, then
    // owner and own id, which are equal because the player owns itself.
    expected.Id(WorldElementID).Id(c_PlayerID.GetOwnerID()).Id(NullElementID).Id(WorldElementID);
    expected.Id(TUniqueID::FromParts(c_PlayerID.GetLowPart(), c_PlayerID.GetHighPart())).Id(c_PlayerID);
    expected.U8(CPlayerElement::c_ElementType).U8(0).U32(esPresent);
    expected.U16(0x0001 | 0x0004 | 0x01E0).U8(0);  // id, corporeal 1, range 16
    expected.U8(0);                                // attribute byte
    expected.Id(c_MasterID).U16(3);
    EXPECT_EQ(BodyOf(*msg), expected.Bytes());
    // The layers below the player take 58 bytes. The master's id and the 16-bit vassal count add
    // 10.
    EXPECT_EQ(msg->GetDataLen(), 68);

    // The owner is part of this message, so the fresh player gets the original as its owner. With
    // another owner the rebuilt bytes would differ.
    CPlayerElement* fresh = Fresh(player);
    ASSERT_TRUE(fresh->InitInstance(*msg));
    EXPECT_EQ(fresh->GetMasterID(), c_MasterID);
    EXPECT_EQ(fresh->GetVassalCount(), 3);
    fresh->SetLastTickedTick(5);
    CMsg* again = fresh->BuildCreateInstanceMsg();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(BodyOf(*again), expected.Bytes());
    CMsg_delete(again);
    CMsg_delete(msg);
    fresh->RemoveSubTree();
    m_Loose.push_back(fresh);
}

// The two messages carry different things: the update brings the last received number, and the
// Additional Data brings the master and the extra word.
TEST_F(CPlayerElementMessagesTest, UpdateAndAdditionalDataGoldenBytesAndRoundTrip)
{
    CPlayerElement* player = Player();
    player->SetLastRecv(7);
    CMsg* update = player->BuildUpdateInstanceMsg();
    CMsg* additional = player->BuildAdditionalDataMsg();
    ASSERT_NE(update, nullptr);
    ASSERT_NE(additional, nullptr);
    // The update has 14 bytes: the id, the 16-bit number 7, one attribute byte and three zeros.
    const TBody expectedUpdate = TBody().Id(c_PlayerID).U16(7).U8(0).Zeros(3);
    // The player's part starts after the base and attribute bytes (body 10).
    const TBody expectedAdditional = TBody().Id(c_PlayerID).Zeros(2).Id(c_MasterID).U16(0xBEEF);
    EXPECT_EQ(BodyOf(*update), expectedUpdate.Bytes());
    EXPECT_EQ(BodyOf(*additional), expectedAdditional.Bytes());

    CPlayerElement* fresh = Fresh(m_Client);
    ASSERT_TRUE(fresh->ApplyAdditionalDataMsg(*additional));
    // The master arrives as an id and is found among the existing players, so the fresh player
    // points to the same object as the original.
    EXPECT_EQ(fresh->GetMaster(), m_Master);
    EXPECT_EQ(fresh->GetAdditionalDataWord(), 0xBEEF);
    ASSERT_TRUE(fresh->UpdateInstance(*update));
    EXPECT_EQ(fresh->GetLastRecv(), 7);
    CMsg_delete(update);
    CMsg_delete(additional);
    fresh->RemoveSubTree();
    m_Loose.push_back(fresh);
}

// The length of the whole message has to be checked before the lower layers read their part.
// Otherwise a refused message would leave a player with a new id but without its player fields.
TEST_F(CPlayerElementMessagesTest, ShortPlayerPartsAreDroppedBeforeAnyLayerApplies)
{
    m_ExpectRecoverable = true;
    CPlayerElement* player = Player();
    CMsg* full = player->BuildCreateInstanceMsg();
    ASSERT_NE(full, nullptr);
    std::vector<uint8_t> body = BodyOf(*full);
    CMsg_delete(full);
    // 67 of 68 bytes remain: the lower layers are complete, and only the vassal count lacks its
    // last byte.
    body.resize(body.size() - 1);
    body[40] = 0x99;  // another id, which must not be taken
    CPlayerElement* fresh = Fresh(m_Client);
    CMsg* shortInstance = Inbound(emCreateInstance, body);
    EXPECT_FALSE(fresh->InitInstance(*shortInstance));
    // Still null, although the bytes of the id were all present in the message.
    EXPECT_EQ(fresh->GetUniqueID(), NullElementID);
    // This body has 18 of the 20 bytes. The master's id is complete and only the final word is
    // missing, yet the master must not be set.
    CMsg* shortAdditional = Inbound(emAdditionalData, TBody().Id(c_PlayerID).Zeros(2).Id(c_MasterID));
    EXPECT_FALSE(fresh->ApplyAdditionalDataMsg(*shortAdditional));
    EXPECT_EQ(fresh->GetMaster(), nullptr);
    EXPECT_EQ(m_Log.Count("Recoverable error."), 2u);
    CMsg_delete(shortInstance);
    CMsg_delete(shortAdditional);
    fresh->RemoveSubTree();
    m_Loose.push_back(fresh);
}
}  // namespace

// Both ways of copying have to bring the prototype values along, so each gets its own target.
TEST_F(CPlayerElementTest, CopiesTakeThePrototypeValuesAndTheLayersBelow)
{
    CPlayerElement* source = MakePlayer(c_PlayerID);
    CPlayerElement* state = MakePlayer(TUniqueID(0x6000, 0));
    CPlayerElement* instance = MakePlayer(TUniqueID(0x8000, 0));
    source->SetPrototypeValue(0, 7);
    source->SetPrototypeValue(1, -3);
    state->CopyStateFrom(*source);
    instance->CopyInstanceFrom(*source);
    for (CPlayerElement* copy : {state, instance})
    {
        EXPECT_EQ(copy->GetPrototypeValue(0), 7);
        EXPECT_EQ(copy->GetPrototypeValue(1), -3);
    }
    for (CPlayerElement* player : {source, state, instance})
    {
        // Each player is taken out of the tree before it is deleted, so the World root keeps no
        // link to freed memory.
        player->RemoveSubTree();
        delete player;
    }
}

// Whether the fields travel depends on the direction: from base type to base type and from derived
// type to base type they do, from base type into a derived type they do not.
TEST_F(CPlayerElementTest, PatronFieldsStartEmptyAndTravelWithCopiesFromTheSameFamily)
{
    CPlayerElement* source = MakePlayer(c_PlayerID);
    EXPECT_EQ(source->GetPatronID(), NullElementID);
    EXPECT_EQ(source->GetPatronCityCount(), 0);
    const TUniqueID patron(0x7001, 0x03);
    source->StorePatronID(patron);
    // A negative count checks that the number keeps its sign when it is copied.
    source->SetPatronCityCount(-2);

    // A player of a derived type takes them too; a base-type copy into the derived type is
    // not allowed and leaves the target's own fields.
    CPlayerElement* state = MakePlayer(TUniqueID(0x6000, 0));
    CPlayerElement* instance = MakePlayer(TUniqueID(0x8000, 0));
    CPlayerElement* derived = MakePlayer(TUniqueID(0xA000, 0));
    // The object is still a plain CPlayerElement. The type number alone makes it count as derived.
    derived->SetType(c_ConnectionManagerType);
    derived->SetPatronCityCount(5);
    state->CopyStateFrom(*source);
    instance->CopyInstanceFrom(*source);
    derived->CopyStateFrom(*source);
    for (CPlayerElement* copy : {state, instance})
    {
        EXPECT_EQ(copy->GetPatronID(), patron);
        EXPECT_EQ(copy->GetPatronCityCount(), -2);
    }
    // The target keeps both of its values, the empty patron and the 5 set above, so the copy does
    // not take over just one of them.
    EXPECT_EQ(derived->GetPatronID(), NullElementID);
    EXPECT_EQ(derived->GetPatronCityCount(), 5);

    derived->StorePatronID(TUniqueID(0x7002, 0));
    // The target holds the first patron and -2 from the earlier copy, so this also shows that
    // existing values are overwritten.
    state->CopyInstanceFrom(*derived);
    EXPECT_EQ(state->GetPatronID(), TUniqueID(0x7002, 0));
    EXPECT_EQ(state->GetPatronCityCount(), 5);
    for (CPlayerElement* player : {source, state, instance, derived})
    {
        player->RemoveSubTree();
        delete player;
    }
}

namespace
{
TEST_F(CPlayerElementTest, HostilityToItselfTheWorldAndAnotherPlayer)
{
    CPlayerElement* other = MakePlayer(c_PlayerID);
    EXPECT_EQ(m_Client->GetHostilityTo(*m_Client), 0);
    EXPECT_EQ(m_Client->GetHostilityTo(*m_World), NeutralHostility);
    {
        // The lock is held while the relation is written and released at the closing brace, before
        // the hostility is read.
        CCriticalSectionLock hold(m_Diplomacy.GetLock());
        ASSERT_NE(m_Diplomacy.SetRelation(*m_Client, c_PlayerID, 140, dtTemporary), nullptr);
    }
    EXPECT_EQ(m_Client->GetHostilityTo(*other), 140);
    other->RemoveSubTree();
    delete other;
}

// Three answers have to be kept apart: 0 for the player itself, -1 when the table has no entry for
// the pair, and otherwise the stored value.
TEST_F(CPlayerElementTest, ProposedHostilityIsZeroForItselfAndMinusOneWithoutAnEntry)
{
    CPlayerElement* other = MakePlayer(c_PlayerID);
    CPlayerElement* stranger = MakePlayer(TUniqueID(0x9000, 0));
    EXPECT_EQ(m_Client->GetProposedHostility(*m_Client), 0);
    EXPECT_EQ(m_Client->GetProposedHostility(*other), -1);
    {
        CCriticalSectionLock hold(m_Diplomacy.GetLock());
        ASSERT_NE(m_Diplomacy.SetRelation(*m_Client, c_PlayerID, 150, dtTemporary), nullptr);
    }
    EXPECT_EQ(m_Client->GetProposedHostility(*other), 150);
    // The entry made for one player does not affect another. Without an entry of its own, this
    // pair still gives -1.
    EXPECT_EQ(m_Client->GetProposedHostility(*stranger), -1);
    for (CPlayerElement* player : {other, stranger})
    {
        player->RemoveSubTree();
        delete player;
    }
}
}  // namespace
