/*
 * Tests the table that keeps a hostility, a proposal and a relation type for ordered pairs of
 * players. Relations get in as transfer messages or as temporary ones made when GetHostility finds
 * nothing; the tests then read them back by pair, by state, by hostility or as a signature. Calls
 * the table makes on the players land in TRecordingParties, where proposals and notifications are
 * checked. The fixture installs the core object, the player type and the partner-list pool before
 * it builds the table, and TearDown releases the table before the players and the pool.
 */
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "bedrock/containers/TChunkBasedListData.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CLowLevelElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "groundwork/checksum/Checksum.h"

namespace
{
constexpr uint16_t c_TransferMsg = 34;

// Records what the table asks of the players; the client controls the ids in m_Client.
class TRecordingParties : public CDiplomacyParties
{
public:
    // Ids are kept as plain numbers, so a record stays readable whatever happens to the player
    // object.
    struct TProposal
    {
        uint64_t m_From;
        uint64_t m_To;
        int32_t m_Value;
        TDiplomacyType m_Type;
    };
    // Both arguments are ignored: one value serves for all pairs, and a test changes m_Default to
    // move it.
    int32_t GetDefaultHostility(uint8_t, uint8_t) const override { return m_Default; }
    bool IsClientControlled(const CMapLocatedElement& player) const override
    {
        // m_Client starts empty, so no player counts as the client's until a test enters its id.
        return m_Client.count(player.GetUniqueID().Get64()) != 0;
    }
    void SendDiplomaticProposal(CMapLocatedElement& player, TUniqueID other, int32_t value,
                                TDiplomacyType type) override
    {
        m_Proposals.push_back({player.GetUniqueID().Get64(), other.Get64(), value, type});
    }
    void DiplomacyChangeNotify(CMapLocatedElement&, CMapLocatedElement&, int32_t value, int32_t oldValue,
                               bool) override
    {
        // Stored as new value, then old: a drop from 100 to 20 is {20, 100}.
        m_Changes.push_back({value, oldValue});
    }
    void ShowEraseNotice() override { ++m_EraseNotices; }

    int32_t m_Default = 96;
    std::set<uint64_t> m_Client;
    std::vector<TProposal> m_Proposals;
    std::vector<std::pair<int32_t, int32_t>> m_Changes;
    int m_EraseNotices = 0;
};

// Owns the players and the services the table works with. Raw pointers such as m_A are borrowed
// from m_Players and are dead after TearDown.
class CDiplomacyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoreGlobals = &m_Core;
        m_Core.m_EngineElementTypeMngr = &m_Types;
        m_Core.m_IDToPointerConverter = &m_IDs;
        m_Types.RegisterElementClass(eetPlayer, 0, nullptr, sizeof(CLowLevelElement), 0, "Player", "", 0.f, nullptr,
                                     24, true);
        // A shared pool, so this reference is given back by the Release in TearDown.
        ASSERT_TRUE(TChunkBasedListData<CMapLocatedElement*>::CreateOrReference(16, 16));  // partner lists
        m_Table = std::make_unique<CDiplomacy>(nullptr);
        m_Table->SetParties(&m_Parties);
        // The ids ascend from A to C, which the signature image test relies on when it lays out
        // the sorted nodes.
        m_A = Player(0x2000);
        m_B = Player(0x4000);
        m_C = Player(0x6000);
    }
    void TearDown() override
    {
        // The table goes while the players still exist, and the players go while the core object
        // is still installed.
        m_Table.reset();
        m_Players.clear();
        TChunkBasedListData<CMapLocatedElement*>::Release();
        // The global points into this fixture, so it must not outlast it.
        CoreGlobals = nullptr;
        // Checked last: by now each message a test made must have been handed to CMsg_delete.
        EXPECT_TRUE(m_Msgs.AllFree());
    }
    CMapLocatedElement* Player(uint32_t low)
    {
        // Passing m_IDs enters the player under its id, which lets the table get from an id in a
        // message to a player. Growing the vector moves the owners and not the players, so
        // pointers returned earlier stay valid.
        m_Players.push_back(std::make_unique<CLowLevelElement>(TUniqueID::FromParts(low, 0), &m_IDs, nullptr));
        m_Players.back()->SetType(eetPlayer);
        return m_Players.back().get();
    }
    // Message 34 from the server for (a, b), applied to a.
    bool Transfer(CMapLocatedElement* a, TUniqueID b, uint32_t proposal, uint32_t type, uint32_t hostility)
    {
        // The body is the receiving player, the partner, then proposal, type and hostility. The
        // first id is taken from a, so this helper cannot make a message that names a different
        // receiver.
        CMsg* msg = m_Msgs.WithBody(c_TransferMsg, TBody().Id(a->GetUniqueID()).Id(b).U8(proposal).U8(type).U8(hostility));
        const bool applied = m_Table->ApplyTransferredData(*a, *msg);
        // The table does not take the message over, whether it applies it or not, so it is freed
        // here in both cases.
        CMsg_delete(msg);
        return applied;
    }
    uint32_t Signature(CMapLocatedElement* player, uint32_t* count = nullptr)
    {
        return m_Table->ComputeSignature(player->GetUniqueID(), count, nullptr);
    }

    TRecordingLogger m_Log;
    CCoreGlobals m_Core;
    EngineElementTypeMngr m_Types{nullptr, nullptr};
    CIDToPointerConverter m_IDs;
    TRecordingParties m_Parties;
    TMsgFactory m_Msgs;
    // Held by pointer so that TearDown can destroy it ahead of the other members.
    std::unique_ptr<CDiplomacy> m_Table;
    std::vector<std::unique_ptr<CLowLevelElement>> m_Players;
    CMapLocatedElement* m_A = nullptr;
    CMapLocatedElement* m_B = nullptr;
    CMapLocatedElement* m_C = nullptr;
};
}  // namespace

// A miss answers 96 and stores a temporary relation in both directions. As A belongs to the
// client, a proposal with the default hostility goes out; m_Default is 40 here so that the value
// proposed and the 96 returned cannot be confused.
TEST_F(CDiplomacyTest, MissingPairBecomesTemporaryBothWaysAndClientSideProposesDefault)
{
    m_Parties.m_Client = {m_A->GetUniqueID().Get64()};
    m_Parties.m_Default = 40;
    EXPECT_EQ(m_Table->GetHostility(*m_A, *m_B), 96);
    EXPECT_EQ(m_Table->GetStateType(*m_A, *m_B), dtTemporary);
    EXPECT_EQ(m_Table->GetStateType(*m_B, *m_A), dtTemporary);
    EXPECT_EQ(m_Table->FindHostility(*m_B, *m_A), 96);
    ASSERT_EQ(m_Parties.m_Proposals.size(), 1u);
    EXPECT_EQ(m_Parties.m_Proposals[0].m_From, m_A->GetUniqueID().Get64());
    EXPECT_EQ(m_Parties.m_Proposals[0].m_To, m_B->GetUniqueID().Get64());
    EXPECT_EQ(m_Parties.m_Proposals[0].m_Value, 40);
    EXPECT_EQ(m_Parties.m_Proposals[0].m_Type, dtTemporary);
    EXPECT_EQ(m_Log.CountRecords(2), 1u);

    // Known pairs are answered from the table; nothing is proposed again.
    EXPECT_EQ(m_Table->GetHostility(*m_B, *m_A), 96);
    EXPECT_EQ(m_Parties.m_Proposals.size(), 1u);
    // These three look without creating anything: a pair that is not in the table gives -1, -1 and
    // dtErase.
    EXPECT_EQ(m_Table->FindHostility(*m_A, *m_C), -1);
    EXPECT_EQ(m_Table->GetProposal(*m_A, *m_C), -1);
    EXPECT_EQ(m_Table->GetStateType(*m_A, *m_C), dtErase);
}

// The first transfer fills both directions with the same hostility. From then on a transfer sets
// values for its own direction alone, while a change of type moves the pair as a whole.
TEST_F(CDiplomacyTest, ServerRelationsMoveBetweenTablesKeepingValuesAndNotifyOnlyOnChange)
{
    ASSERT_TRUE(Transfer(m_A, m_B->GetUniqueID(), 90, dtDefault, 100));
    EXPECT_EQ(m_Table->FindHostility(*m_A, *m_B), 100);
    EXPECT_EQ(m_Table->FindHostility(*m_B, *m_A), 100);
    EXPECT_EQ(m_Table->GetProposal(*m_A, *m_B), 90);
    EXPECT_TRUE(m_Parties.m_Changes.empty());  // a new pair notifies nobody

    // The other direction changes on its own.
    ASSERT_TRUE(Transfer(m_B, m_A->GetUniqueID(), 80, dtDefault, 20));
    EXPECT_EQ(m_Table->FindHostility(*m_B, *m_A), 20);
    EXPECT_EQ(m_Table->FindHostility(*m_A, *m_B), 100);
    ASSERT_EQ(m_Parties.m_Changes.size(), 1u);
    EXPECT_EQ(m_Parties.m_Changes[0], std::make_pair(20, 100));

    // Type 3: both directions go to the special table with their values kept.
    ASSERT_TRUE(Transfer(m_A, m_B->GetUniqueID(), 50, dtSpecial, 150));
    EXPECT_EQ(m_Table->GetStateType(*m_A, *m_B), dtSpecial);
    EXPECT_EQ(m_Table->GetStateType(*m_B, *m_A), dtSpecial);
    EXPECT_EQ(m_Table->FindHostility(*m_A, *m_B), 150);
    EXPECT_EQ(m_Table->GetProposal(*m_A, *m_B), 50);
    // B's direction came along with the 20 and 80 it had, although the message carried 150 and 50
    // for A's.
    EXPECT_EQ(m_Table->FindHostility(*m_B, *m_A), 20);
    EXPECT_EQ(m_Table->GetProposal(*m_B, *m_A), 80);
    CDiplomacy::TPartnerList partners;
    // The state range includes both ends, so equal bounds ask for a single state.
    m_Table->CollectPartnersByState(partners, m_A->GetUniqueID(), dtSpecial, dtSpecial);
    ASSERT_EQ(partners.Size(), 1u);
    EXPECT_EQ(*partners.Begin(), m_B);
    // Collecting replaces the contents of the list: B, found by the call above, is no longer in
    // it.
    m_Table->CollectPartnersByState(partners, m_A->GetUniqueID(), dtTemporary, dtDefault);
    EXPECT_EQ(partners.Size(), 0u);

    // Same hostility: touched, not notified.
    m_Parties.m_Changes.clear();
    m_Log.Clear();
    ASSERT_TRUE(Transfer(m_A, m_B->GetUniqueID(), 50, dtSpecial, 150));
    EXPECT_TRUE(m_Parties.m_Changes.empty());
    EXPECT_EQ(m_Log.CountRecords(17), 1u);
    EXPECT_EQ(m_Log.CountRecords(18), 0u);

    // Back to type 2: out of the special table again.
    ASSERT_TRUE(Transfer(m_A, m_B->GetUniqueID(), 50, dtDefault, 150));
    // An upper bound of 255 takes in dtSpecial and whatever lies above it, so an empty result
    // shows that the pair has left.
    m_Table->CollectPartnersByState(partners, m_A->GetUniqueID(), dtSpecial, 255);
    EXPECT_EQ(partners.Size(), 0u);
    EXPECT_EQ(m_Table->FindHostility(*m_B, *m_A), 20);
}

// One erase message clears both directions and shows one notice. The repeat still counts as
// applied but finds neither direction, hence the two log lines.
TEST_F(CDiplomacyTest, EraseRemovesBothDirectionsAndASecondEraseOnlyLogs)
{
    ASSERT_TRUE(Transfer(m_A, m_B->GetUniqueID(), 90, dtSpecial, 100));
    ASSERT_TRUE(Transfer(m_A, m_B->GetUniqueID(), 0, dtErase, 0));
    EXPECT_EQ(m_Table->FindHostility(*m_A, *m_B), -1);
    EXPECT_EQ(m_Table->FindHostility(*m_B, *m_A), -1);
    EXPECT_EQ(m_Parties.m_EraseNotices, 1);
    EXPECT_EQ(m_Log.Count("Could not find diplomatic node"), 0u);
    ASSERT_TRUE(Transfer(m_A, m_B->GetUniqueID(), 0, dtErase, 0));
    EXPECT_EQ(m_Log.Count("Could not find diplomatic node"), 2u);
}

TEST_F(CDiplomacyTest, MalformedTransfersAreDroppedAndChangeNothing)
{
    ASSERT_TRUE(Transfer(m_A, m_B->GetUniqueID(), 90, dtDefault, 100));
    // The signature covers the player's lasting relations, so comparing it after each case shows
    // that none was added, lost or altered.
    const uint32_t before = Signature(m_A);
    struct TCase
    {
        const char* m_Name;
        std::vector<uint8_t> m_Body;
    };
    // A good body has one byte each for proposal, type and hostility after the two ids. Hostility
    // 192 is already out of range, 0x8000 belongs to no player made here, and in the last row the
    // first id is C while the message is applied to A.
    const TCase cases[] = {
        {"short body", TBody().Id(m_A->GetUniqueID()).Id(m_B->GetUniqueID()).U8(1).U8(2)},
        {"long body", TBody().Id(m_A->GetUniqueID()).Id(m_B->GetUniqueID()).U8(1).U8(2).U8(3).U8(4)},
        {"hostility 192", TBody().Id(m_A->GetUniqueID()).Id(m_B->GetUniqueID()).U8(1).U8(2).U8(192)},
        {"hostility 255", TBody().Id(m_A->GetUniqueID()).Id(m_B->GetUniqueID()).U8(1).U8(3).U8(255)},
        {"unknown partner", TBody().Id(m_A->GetUniqueID()).Id(TUniqueID::FromParts(0x8000, 0)).U8(1).U8(2).U8(5)},
        {"pair of one player", TBody().Id(m_A->GetUniqueID()).Id(m_A->GetUniqueID()).U8(1).U8(2).U8(5)},
        {"not the receiving player", TBody().Id(m_C->GetUniqueID()).Id(m_B->GetUniqueID()).U8(1).U8(2).U8(5)},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Log.Clear();
        // Built without Transfer, which could not produce a body of the wrong length or with
        // another receiver.
        CMsg* msg = m_Msgs.WithBody(c_TransferMsg, c.m_Body);
        EXPECT_FALSE(m_Table->ApplyTransferredData(*m_A, *msg));
        CMsg_delete(msg);
        EXPECT_EQ(m_Log.Count("Recoverable error."), 1u);
        EXPECT_EQ(Signature(m_A), before);
        EXPECT_EQ(m_Table->FindHostility(*m_A, *m_B), 100);
        EXPECT_EQ(m_Table->FindHostility(*m_A, *m_A), -1);
    }
    EXPECT_TRUE(m_Parties.m_Changes.empty());
}

// The log line depends on the receiver: A is the client's and gives one record, while the same
// relation for B adds none. The hostility is stored even though the relation is temporary.
TEST_F(CDiplomacyTest, TemporaryRelationFromServerIsKeptAndReportedForClientPlayers)
{
    m_Parties.m_Client = {m_A->GetUniqueID().Get64()};
    ASSERT_TRUE(Transfer(m_A, m_B->GetUniqueID(), 90, dtTemporary, 100));
    EXPECT_EQ(m_Table->FindHostility(*m_A, *m_B), 100);
    EXPECT_EQ(m_Log.Count("Got temporary diplomacy from server!"), 1u);
    ASSERT_TRUE(Transfer(m_B, m_A->GetUniqueID(), 90, dtTemporary, 100));
    EXPECT_EQ(m_Log.Count("Got temporary diplomacy from server!"), 1u);
}

TEST_F(CDiplomacyTest, TransitivityFollowsIdsDefaultsAndSpecialProposals)
{
    CMapLocatedElement* dummy = Player(0xA000);  // state 0: not there for transitivity
    // Players are made in state 0 and do not count for transitivity until they are present. The
    // cast is there because SetStateAndTicking is called on CLowLevelElement.
    for (CMapLocatedElement* p : {m_A, m_B, m_C})
        static_cast<CLowLevelElement*>(p)->SetStateAndTicking(esPresent);
    // Ids that lead to no present player give -1: a near miss such as 0x4001, the null id, the
    // dummy still in state 0 and an id never used. Asking about the player itself gives 0.
    EXPECT_EQ(m_Table->GetRelationByTransitivity(*m_A, TUniqueID::FromParts(0x4001, 0)), -1);
    EXPECT_EQ(m_Table->GetRelationByTransitivity(*m_A, NullElementID), -1);
    EXPECT_EQ(m_Table->GetRelationByTransitivity(*m_A, m_A->GetUniqueID()), 0);
    EXPECT_EQ(m_Table->GetRelationByTransitivity(*m_A, dummy->GetUniqueID()), -1);
    EXPECT_EQ(m_Table->GetRelationByTransitivity(*m_A, TUniqueID::FromParts(0xC000, 0)), -1);
    EXPECT_EQ(m_Table->GetRelationByTransitivity(*m_A, m_B->GetUniqueID()), 96);  // no special node

    ASSERT_TRUE(Transfer(m_A, m_B->GetUniqueID(), 40, dtSpecial, 10));
    // The relation stays as it is for this check and the next. Lowering the default hostility from
    // 96 to 10 is enough to take the answer from 96 to 32, so the row follows the default and not
    // the 10 stored in the relation.
    EXPECT_EQ(m_Table->GetRelationByTransitivity(*m_A, m_B->GetUniqueID()), 96);  // row 1, column 0
    m_Parties.m_Default = 10;
    EXPECT_EQ(m_Table->GetRelationByTransitivity(*m_A, m_B->GetUniqueID()), 32);  // row 0, column 0
    // At 64 the proposal is just past the limit, and the answer no longer comes from a row and
    // column: it is 10 where a proposal of 40 gave 32.
    ASSERT_TRUE(Transfer(m_A, m_B->GetUniqueID(), 64, dtSpecial, 10));
    EXPECT_EQ(m_Table->GetRelationByTransitivity(*m_A, m_B->GetUniqueID()), 10);  // proposal above 63
}

TEST_F(CDiplomacyTest, SignatureIgnoresTemporaryNodesAndDependsOnlyOnTheSet)
{
    // Starts at 99 so that the 0 checked below must have been written by the call.
    uint32_t count = 99;
    const uint32_t empty = Signature(m_A, &count);
    EXPECT_EQ(count, 0u);
    (void)m_Table->GetHostility(*m_A, *m_B);
    (void)m_Table->GetHostility(*m_A, *m_C);
    // The two lookups above have stored temporary relations, which are left out of both the sum
    // and the count.
    EXPECT_EQ(Signature(m_A, &count), empty);
    EXPECT_EQ(count, 0u);

    // C is entered before B here and after it in the second table, so a sum that followed the
    // order of entry would differ.
    ASSERT_TRUE(Transfer(m_A, m_C->GetUniqueID(), 1, dtSpecial, 7));
    ASSERT_TRUE(Transfer(m_A, m_B->GetUniqueID(), 2, dtDefault, 8));
    const uint32_t first = Signature(m_A, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_NE(first, empty);

    // The same relations entered in the other order in a fresh table sign the same.
    CDiplomacy other(nullptr);
    // Built by hand because Transfer applies its message to m_Table. The three bytes are proposal,
    // type and hostility, with type 2 for dtDefault and 3 for dtSpecial.
    CMsg* toB = m_Msgs.WithBody(c_TransferMsg, TBody().Id(m_A->GetUniqueID()).Id(m_B->GetUniqueID()).U8(2).U8(2).U8(8));
    CMsg* toC = m_Msgs.WithBody(c_TransferMsg, TBody().Id(m_A->GetUniqueID()).Id(m_C->GetUniqueID()).U8(1).U8(3).U8(7));
    EXPECT_TRUE(other.ApplyTransferredData(*m_A, *toB));
    EXPECT_TRUE(other.ApplyTransferredData(*m_A, *toC));
    CMsg_delete(toB);
    CMsg_delete(toC);
    EXPECT_EQ(other.ComputeSignature(m_A->GetUniqueID(), nullptr, nullptr), first);

    // A single step of hostility, from 8 to 9, must be enough to change the signature.
    ASSERT_TRUE(Transfer(m_A, m_B->GetUniqueID(), 2, dtDefault, 9));
    EXPECT_NE(Signature(m_A), first);
}

TEST_F(CDiplomacyTest, SignatureCoversTheSortedThirtyTwoByteImages)
{
    ASSERT_TRUE(Transfer(m_A, m_C->GetUniqueID(), 1, dtSpecial, 7));
    ASSERT_TRUE(Transfer(m_A, m_B->GetUniqueID(), 2, dtDefault, 8));
    // In a node hostility comes before proposal, the other way round from the message: 8 and 2
    // here are the 2 and 8 passed to Transfer.
    TDiplomaticNode b{m_A->GetUniqueID(), m_B->GetUniqueID(), 8, 2, 0, dtDefault};
    TDiplomaticNode c{m_A->GetUniqueID(), m_C->GetUniqueID(), 7, 1, 0, dtSpecial};
    // Two nodes of 32 bytes, with B's first: sorting puts partner 0x4000 ahead of 0x6000, although
    // C was entered first.
    uint8_t image[64];
    b.ToBytes(image);
    c.ToBytes(image + 32);
    // Written out by hand so that a layout change in ToBytes is caught. Low bytes come first:
    // 0x2000 is 00 20, the partner follows at offset 8, hostility 8 at 16, proposal 2 at 20 and
    // type 2 at 28.
    const uint8_t golden[32] = {0x00, 0x20, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0, 0, 0, 0, 0, 0,
                                8, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(image, image + 32), std::vector<uint8_t>(golden, golden + 32));
    // The sum runs over the 64 bytes alone, with no count or header in it.
    EXPECT_EQ(Signature(m_A), DSCalc(image, sizeof image));
}

TEST_F(CDiplomacyTest, ClearPlayerRemovesItsRelationsAndTheirMirrorsOnly)
{
    ASSERT_TRUE(Transfer(m_A, m_B->GetUniqueID(), 1, dtSpecial, 7));
    ASSERT_TRUE(Transfer(m_A, m_C->GetUniqueID(), 2, dtDefault, 8));
    // A has no part in this relation, so both its directions must survive while the four entries
    // that involve A go.
    ASSERT_TRUE(Transfer(m_B, m_C->GetUniqueID(), 2, dtDefault, 9));
    m_Table->ClearPlayer(m_A->GetUniqueID());
    for (auto [x, y] : {std::pair{m_A, m_B}, {m_B, m_A}, {m_A, m_C}, {m_C, m_A}})
        EXPECT_EQ(m_Table->FindHostility(*x, *y), -1);
    EXPECT_EQ(m_Table->FindHostility(*m_B, *m_C), 9);
    EXPECT_EQ(m_Table->FindHostility(*m_C, *m_B), 9);
    EXPECT_EQ(m_Log.CountRecords(5), 2u);
}

// B sits in the special table and C in the default one, so finding two partners shows that the
// walk went through both.
TEST_F(CDiplomacyTest, PartnersByHostilityWalkBothTables)
{
    ASSERT_TRUE(Transfer(m_A, m_B->GetUniqueID(), 1, dtSpecial, 150));
    ASSERT_TRUE(Transfer(m_A, m_C->GetUniqueID(), 2, dtDefault, 120));
    CDiplomacy::TPartnerList partners;
    m_Table->CollectPartnersByHostility(partners, m_A->GetUniqueID(), 100, 191, eetPlayer);
    EXPECT_EQ(partners.Size(), 2u);
    // Raising the lower bound to 130 drops C at 120 and keeps B at 150.
    m_Table->CollectPartnersByHostility(partners, m_A->GetUniqueID(), 130, 191, eetPlayer);
    ASSERT_EQ(partners.Size(), 1u);
    EXPECT_EQ(*partners.Begin(), m_B);
    // The last argument filters on the partner's element type; both partners are players, so
    // asking for maps finds none.
    m_Table->CollectPartnersByHostility(partners, m_A->GetUniqueID(), 100, 191, eetMap);
    EXPECT_EQ(partners.Size(), 0u);
    m_Table->CollectPartnersByState(partners, m_A->GetUniqueID(), dtDefault, dtSpecial);
    EXPECT_EQ(partners.Size(), 2u);
    // B is A's one special partner, which makes the random choice certain. C has default relations
    // alone and gets the null id.
    EXPECT_EQ(m_Table->GetRandomSpecialPartner(m_A->GetUniqueID()), m_B->GetUniqueID());
    EXPECT_EQ(m_Table->GetRandomSpecialPartner(m_C->GetUniqueID()), NullElementID);
}
