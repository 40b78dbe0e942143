/*
 * Delivers numbered messages to the avatar and checks what they do to its money, karma and
 * accounts, and what it sends or shows in turn; further tests cover powers, flux, county
 * collection and death. Bodies are put together field by field with TBody and handed over by
 * Deliver or DeliverWithHeader. The outcome is read from the avatar and its extra data, the
 * captured outgoing messages, the posts recorded for the interface, and the log. A malformed
 * message is expected to add one recoverable line and change nothing.
 */
#include <gtest/gtest.h>
#include "bedrock/ai/CVariant.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/players/CCountyPlayer.h"
#include "rulebook/world/CRegionalSystem.h"
#include "rulebook/players/tests/TAvatarFixture.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/world/CSunElement.h"

namespace
{
class CAvatarPlayerMessagesTest : public TAvatarFixture
{
protected:
    // The avatar's money, karma, flux, accounts and cooldown: what a dropped message leaves.
    struct TView
    {
        int32_t m_MFU;
        int32_t m_Karma;
        int16_t m_Flux;
        int32_t m_Accounts;
        bool operator==(const TView&) const = default;
    };
    // The account count is read from m_Extra and the rest from the avatar, so one comparison
    // covers both elements.
    TView View() { return {m_Avatar->GetMFU(), m_Avatar->GetKarma(), m_Avatar->GetFlux(), m_Extra->GetAccounts().m_Count}; }
    // An 8-byte ID and a 4-byte amount, 12 bytes in all: the body of messages 302 and 303.
    std::vector<uint8_t> ToAvatar(TUniqueID avatar, int32_t amount) { return TBody().Id(avatar).U32(amount); }
    uint8_t Power(const char* name) const { return m_Content->GetSkillSystem()->GetAvatarPowerIndexByName(name); }
    // A power takes two neighbouring attributes, its index and then its strength, so slot 1 writes
    // to the first power attribute plus 2 and plus 3. OnAttributesChanged comes last, when both
    // are in place, because the unchecked setters are used here.
    void GivePower(int32_t slot, const char* name, uint8_t strength)
    {
        m_Avatar->SetCharAttributeUnchecked(CAvatarPlayer::c_FirstPowerAttribute + 2 * slot, Power(name));
        m_Avatar->SetCharAttributeUnchecked(CAvatarPlayer::c_FirstPowerAttribute + 2 * slot + 1, strength);
        m_Avatar->OnAttributesChanged();
    }
    // The layout of message 305: avatar at byte 0, a zero byte at 8, kind at 9, county at 13 and
    // amount at 21, 25 bytes in all.
    std::vector<uint8_t> BankBody(TUniqueID avatar, uint32_t kind, TUniqueID county, int32_t amount)
    {
        return TBody().Id(avatar).U8(0).U32(kind).Id(county).U32(amount);
    }
    // For messages whose meaning also depends on the header: the bank message takes two values
    // from the source server, and a chat case needs its own serial. HandleMessage runs under the
    // avatar's lock, and the message is deleted here once its result is known.
    bool DeliverWithHeader(uint16_t id, const std::vector<uint8_t>& body, uint64_t source, uint32_t serial = 0)
    {
        CMsg* msg = m_Msgs.WithBody(id, body, serial, m_Avatar->GetUniqueID());
        msg->SetSourceServer(source);
        m_Avatar->Lock();
        const bool result = m_Avatar->HandleMessage(msg);
        m_Avatar->Unlock();
        CMsg_delete(msg);
        return result;
    }
    // The 62 bytes of message 134: sender at 0, addressee at 8, a word at 16, mode at 20, the
    // relayed flag at 21, 32 zero bytes for the two locations from 22, and the relay element at
    // 54.
    std::vector<uint8_t> ChatBody(uint8_t mode, uint8_t relayed, TUniqueID addressee, TUniqueID relay)
    {
        return TBody().Id(TUniqueID(0x4000, 0)).Id(addressee).U32(3).U8(mode).U8(relayed).Zeros(32).Id(relay);
    }
    // Both the code and the message type must match, so other posts to the interface do not
    // disturb the chat counts.
    size_t ChatPosts() const
    {
        size_t n = 0;
        for (const CRecordingMMIHandler::TPost& post : m_MMI.GetPosts())
            n += post.m_Code == mmcChatSignal && post.m_MessageType == 134 ? 1 : 0;
        return n;
    }
};

TEST_F(CAvatarPlayerMessagesTest, MoneyKarmaAndPurchasesChangeTheAvatar)
{
    const TUniqueID me = m_Avatar->GetUniqueID();
    EXPECT_TRUE(Deliver(*m_Avatar, 302, ToAvatar(me, 1000)));
    EXPECT_EQ(m_Avatar->GetMFU(), 1000);
    EXPECT_EQ(m_Log->Count("Received message to add MFU"), 1u);
    EXPECT_TRUE(Deliver(*m_Avatar, 303, ToAvatar(me, 500)));
    EXPECT_EQ(m_Avatar->GetKarma(), 1500);
    // The karma was 1000 before the message. At 1500 it has passed the 1352 that level 14 takes,
    // but not yet 8 x 14² = 1568, the next step.
    EXPECT_EQ(m_Avatar->GetLevel(5), 14);  // 8 x 13² = 1352

    // The price is the last word of the 34-byte body, after the ID, 20 zero bytes and two single
    // bytes. With 1000 MFU in hand, the calls below try a price of 0, one MFU too much, and
    // exactly the whole amount.
    const auto buy = [&](int32_t price) {
        return Deliver(*m_Avatar, 299, TBody().Id(me).Zeros(20).U8(33).U8(0).U32(static_cast<uint32_t>(price)));
    };
    EXPECT_FALSE(buy(0));
    EXPECT_FALSE(buy(1001));
    EXPECT_EQ(m_Avatar->GetMFU(), 1000);
    // The sound may be recorded in either of the two places, so their sum is compared, and only
    // for having grown.
    const size_t sounds = Posts(mmcElementSound, 0) + m_MMI.GetPosts().size();
    EXPECT_TRUE(buy(1000));
    EXPECT_EQ(m_Avatar->GetMFU(), 0);
    EXPECT_GT(Posts(mmcElementSound, 0) + m_MMI.GetPosts().size(), sounds);
    EXPECT_EQ(Recoverable(), 0u);

    // MFU stays within 0 .. MaxMFU; spending all of it leaves 0, one more is refused.
    m_Avatar->AddMFU(CAvatarPlayer::GetMaxMFU());
    m_Avatar->AddMFU(5);
    EXPECT_EQ(m_Avatar->GetMFU(), CAvatarPlayer::GetMaxMFU());
    EXPECT_TRUE(m_Avatar->SpendMFU(CAvatarPlayer::GetMaxMFU()));
    EXPECT_EQ(m_Avatar->GetMFU(), 0);
    EXPECT_FALSE(m_Avatar->SpendMFU(1));
    EXPECT_EQ(m_Avatar->GetMFU(), 0);
}

TEST_F(CAvatarPlayerMessagesTest, MalformedServerMessagesAreDroppedWithNothingChanged)
{
    auto* sun = Make<CSunElement>(0x6000);
    const TUniqueID me = m_Avatar->GetUniqueID();
    const TUniqueID unknown(0x7777, 0);
    struct TCase
    {
        const char* m_Name;
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
    };
    // The sun and the units are real elements of the wrong type, while 0x7777 names no element at
    // all, so both the lookup and the type check are tried. The short bodies stop inside the
    // message: 9 of 12 bytes for 303, 13 of 25 for 305 and 8 of 62 for 134.
    const TCase cases[] = {
        {"302 naming the sun", 302, ToAvatar(sun->GetUniqueID(), 1000)},
        {"302 naming nobody", 302, ToAvatar(unknown, 1000)},
        {"299 naming the sun", 299, TBody().Id(sun->GetUniqueID()).Zeros(20).U8(33).U8(0).U32(10)},
        {"303 of 9 bytes", 303, TBody().Id(me).U8(5)},
        {"303 naming a unit", 303, ToAvatar(m_A->GetUniqueID(), 5)},
        {"301 naming no unit", 301, TBody().Zeros(8).Id(unknown).Zeros(16)},
        {"301 naming a unit on the world map", 301, TBody().Zeros(8).Id(m_A->GetUniqueID()).Zeros(16)},
        {"304 naming no fighter", 304, TBody().Id(unknown).Id(m_Monsters->GetUniqueID())},
        {"304 naming no content player", 304, TBody().Id(m_B->GetUniqueID()).Id(m_A->GetUniqueID())},
        {"305 naming no avatar", 305, BankBody(sun->GetUniqueID(), 0, TUniqueID(0x8000, 0), 5)},
        {"305 cut short", 305, TBody().Id(me).U8(0).U32(0)},
        {"134 cut short", 134, TBody().Id(me)},
    };
    const TView before = View();
    size_t lines = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        (void)Deliver(*m_Avatar, c.m_Id, c.m_Body);
        // The counter goes up once per case, so a message that logs nothing, or logs twice, fails
        // under its own name.
        EXPECT_EQ(Recoverable(), ++lines);
        EXPECT_TRUE(View() == before);
    }
    EXPECT_EQ(ChatPosts(), 0u);
}

TEST_F(CAvatarPlayerMessagesTest, BankAccountsOpenOncePerCounty)
{
    const TUniqueID me = m_Avatar->GetUniqueID();
    const TUniqueID county(0x8000, 0);
    // The two values come from the header words at bytes 25 and 29.
    EXPECT_TRUE(DeliverWithHeader(305, BankBody(me, 0, county, 250), 0x0000000B0000000Aull));
    ASSERT_EQ(m_Extra->FindAccount(county), 0);
    const CAvatarPlayerExtraData::TAccount& cell = m_Extra->GetAccounts().m_Cells[0];
    EXPECT_EQ(cell.m_First, 10);
    EXPECT_EQ(cell.m_Second, 11);
    EXPECT_EQ(cell.m_Balance, 250);
    EXPECT_EQ(m_Log->Count("Adding Bank account on player 2000for county 8000"), 1u);
    // The same county again is logged and the account kept; kind 1 does nothing.
    EXPECT_TRUE(DeliverWithHeader(305, BankBody(me, 0, county, 999), 0));
    EXPECT_TRUE(DeliverWithHeader(305, BankBody(me, 1, TUniqueID(0xA000, 0), 999), 0));
    // All three deliveries return true and are logged as received, but only the first opens an
    // account. The count therefore stays 1 and the balance 250, not 999.
    EXPECT_EQ(m_Extra->GetAccounts().m_Count, 1);
    EXPECT_EQ(m_Extra->GetAccounts().m_Cells[0].m_Balance, 250);
    EXPECT_EQ(m_Log->Count("already has an account for county 8000"), 1u);
    EXPECT_EQ(m_Log->Count("Received bank account message"), 3u);
}

TEST_F(CAvatarPlayerMessagesTest, ChatSignalsAreRelayedByTheFilterAndTheDiplomacyTable)
{
    // A player that is given no relation to the avatar, for the row where the relay element is a
    // player but the diplomacy table has nothing on it.
    auto* stranger = Make<CMonsterPlayer>(0xE000);
    const TUniqueID me = m_Avatar->GetUniqueID();
    const TUniqueID other(0x4000, 0);
    struct TCase
    {
        const char* m_Name;
        int16_t m_Filter;
        uint8_t m_Mode;
        uint8_t m_Relayed;
        TUniqueID m_Relay;
        uint32_t m_Serial;
        TUniqueID m_Addressee;
        bool m_Sent;
        bool m_Shown;
    };
    // A filter of -1 has every bit set, so in those rows the filter cannot be what holds the
    // signal back; the mode, the relay element or the avatar's own signal is. The 0x20 and 0x40
    // rows set a single bit each, to show which one lets a signal pass. Only the last row,
    // addressed to the avatar with serial 7, is not shown either.
    const TCase cases[] = {
        {"mode 0: the interface only", -1, 0, 0, other, 0, other, false, true},
        {"mode 3, direct, bit 0x40 clear", 0x20, 3, 0, other, 0, other, false, true},
        {"mode 3, direct, hostility 160", 0x40, 3, 0, other, 0, other, true, true},
        {"mode 5, relayed, bit 0x20 set", 0x20, 5, 1, other, 0, other, true, true},
        {"mode 6 is not relayed", -1, 6, 0, other, 0, other, false, true},
        {"relay element without a relation", -1, 3, 0, stranger->GetUniqueID(), 0, other, false, true},
        {"relay element no player", -1, 3, 0, m_B->GetUniqueID(), 0, other, false, true},
        {"relay through the avatar itself (relation 0)", -1, 3, 0, me, 0, other, false, true},
        {"the avatar's own signal coming back", -1, 3, 0, other, 7, me, false, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Avatar->GetChatFilter()[0] = c.m_Filter;
        // Counted afresh for each row, because captured messages and posts pile up over the whole
        // test.
        const size_t sent = SentOfType(134).size();
        const size_t shown = ChatPosts();
        // The message counts as handled in every row, including those where nothing is relayed or
        // shown.
        EXPECT_TRUE(DeliverWithHeader(134, ChatBody(c.m_Mode, c.m_Relayed, c.m_Addressee, c.m_Relay), 0, c.m_Serial));
        EXPECT_EQ(SentOfType(134).size(), sent + (c.m_Sent ? 1 : 0));
        EXPECT_EQ(ChatPosts(), shown + (c.m_Shown ? 1 : 0));
        if (c.m_Sent)
        {
            // A relayed signal is rewritten, not passed on as it came: the avatar replaces 0x4000
            // as sender, the word at 16 changes from 3 to 5 and the mode becomes 1. The relay
            // element at byte 54 is kept.
            const std::vector<uint8_t> body = BodyOf(SentOfType(134).back());
            ASSERT_EQ(body.size(), 62u);
            EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + 8), Id(me));
            EXPECT_EQ(body[16], 5);
            EXPECT_EQ(body[20], 1);
            EXPECT_EQ(std::vector<uint8_t>(body.begin() + 54, body.end()), Id(c.m_Relay));
        }
    }
    // The interface got its own copies, whole.
    const std::vector<CRecordingMMIHandler::TPost> posts = m_MMI.GetPosts();
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back().m_MessageBody.size(), 62u);
}

TEST_F(CAvatarPlayerMessagesTest, ChatSignalsAndCommandsGoOutAsTheServerReadsThem)
{
    const TUniqueID me = m_Avatar->GetUniqueID();
    // The second location has no map. Its place in the body then holds the null ID, but its
    // coordinates 7 and 8 are still sent.
    EXPECT_TRUE(m_Avatar->SendChatSignal(TUniqueID(0x4000, 0), CMapLocation(m_World, 5, 6), CMapLocation(nullptr, 7, 8), 9));
    ASSERT_EQ(SentOfType(134).size(), 1u);
    const TCapturedMsg chat = SentOfType(134)[0];
    EXPECT_EQ(ElementOf(chat), me.Get64());
    const std::vector<uint8_t> want = TBody().Id(me).Id(TUniqueID(0x4000, 0)).U32(9).U8(0).U8(1).Id(m_World->GetUniqueID()).U32(5).U32(6).Id(NullElementID).U32(7).U32(8).Id(NullElementID);
    EXPECT_EQ(BodyOf(chat), want);
    EXPECT_TRUE(m_Avatar->SendReleaseUnitsMsg(1, 2, 3, -1));
    ASSERT_EQ(SentOfType(300).size(), 1u);
    // The four arguments are the first four words, and -1 travels as 0xFFFFFFFF. The body is 32
    // bytes long, so 16 more follow them.
    const std::vector<uint8_t> release = BodyOf(SentOfType(300)[0]);
    ASSERT_EQ(release.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(release.begin(), release.begin() + 16),
              TBody().U32(1).U32(2).U32(3).U32(0xFFFFFFFFu).operator const std::vector<uint8_t>&());
    EXPECT_TRUE(m_Avatar->SendProduceMarkerMsg(m_A, 4, 5));
    ASSERT_EQ(SentOfType(298).size(), 1u);
    EXPECT_EQ(BodyOf(SentOfType(298)[0]), TBody().Id(m_A->GetUniqueID()).U32(4).U32(5).operator const std::vector<uint8_t>&());
    // The chat filter goes to the server in the Additional Data.
    const int16_t filter = 0x60;
    m_Avatar->SetChatFilter(&filter);
    ASSERT_EQ(SentOfType(58).size(), 1u);
    // Setting the filter sends the whole Additional Data at once; byte 23 is the low byte of the
    // 16-bit filter.
    const std::vector<uint8_t> additional = BodyOf(SentOfType(58)[0]);
    ASSERT_EQ(additional.size(), CAvatarPlayer::c_AdditionalDataLength);
    EXPECT_EQ(additional[23], 0x60);
    EXPECT_EQ(ElementOf(SentOfType(58)[0]), me.Get64());
}

TEST_F(CAvatarPlayerMessagesTest, PowersAreActivatedBySlotOnElementsAndPositions)
{
    SetKarma(200000);
    m_Avatar->SetFlux(200);
    GivePower(0, "Sun Lance", 1);
    GivePower(1, "Sun Storm", 2);
    ASSERT_EQ(m_Avatar->GetNumOfPowers(), 2);
    // m_Sent is the type of the message expected: 276 for a power used on an element, 277 for one
    // used on a position, and 0 when the activation must be refused.
    struct TCase
    {
        const char* m_Name;
        int32_t m_Slot;
        CVariant m_Target;
        uint16_t m_Sent;
    };
    const TCase cases[] = {
        {"own slot 0 on a foe", 0, CVariant(static_cast<CMapLocatedElement*>(m_B)), 276},
        {"own slot 1 on a position", 1, CVariant(CMapLocation(m_World, 45, 46)), 277},
        {"an integer target", 0, CVariant::MakeWord(alvtInteger, 5), 0},
        {"an empty own slot", 2, CVariant(static_cast<CMapLocatedElement*>(m_B)), 0},
        {"general slot 4 on a position", 4, CVariant(CMapLocation(m_World, 2, 2)), 277},
        {"beyond the general powers", 5, CVariant(static_cast<CMapLocatedElement*>(m_B)), 0},
        {"beyond every slot", 12, CVariant(static_cast<CMapLocatedElement*>(m_B)), 0},
        {"position off the world map", 1, CVariant(CMapLocation(Make<CWorldMap>(9), 5, 5)), 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const size_t before = SentOfType(276).size() + SentOfType(277).size();
        // The result and the traffic have to agree: true with one new message, false with none.
        EXPECT_EQ(m_Avatar->ActivatePower(c.m_Slot, c.m_Target), c.m_Sent != 0);
        EXPECT_EQ(SentOfType(276).size() + SentOfType(277).size(), before + (c.m_Sent ? 1 : 0));
    }
    // The first 276 comes from the first row: the target's ID, slot 0 and three zero bytes. The
    // first 277, checked next, is from the second row: the map's ID, the position 45, 46 and slot
    // 1.
    EXPECT_EQ(BodyOf(SentOfType(276)[0]), TBody().Id(m_B->GetUniqueID()).U8(0).Zeros(3).operator const std::vector<uint8_t>&());
    EXPECT_EQ(BodyOf(SentOfType(277)[0]),
              TBody().Id(m_World->GetUniqueID()).U32(45).U32(46).U8(1).Zeros(3).operator const std::vector<uint8_t>&());

    // The AI's verbs 63 on name the slots; verb 62 is the high-level layer's.
    TAIVariable& order = m_Avatar->GetAIVariable(0);
    // Verb 63 stands for slot 0, so this order repeats the first row of the table. It is cleared
    // to AI_VERB_NONE once translated, and the count of 276 messages goes from 1 to 2.
    order.m_Verb = 63;
    order.m_Value = CVariant(static_cast<CMapLocatedElement*>(m_B));
    EXPECT_TRUE(m_Avatar->TranslateToLowLevel());
    EXPECT_EQ(order.m_Verb, AI_VERB_NONE);
    EXPECT_EQ(SentOfType(276).size(), 2u);
    // The variable still holds m_B as its target, so a 276 would go out here if 62 were taken for
    // a slot.
    order.m_Verb = 62;
    (void)m_Avatar->TranslateToLowLevel();
    EXPECT_EQ(SentOfType(276).size(), 2u);
}

TEST_F(CAvatarPlayerMessagesTest, FluxRegeneratesOnTheAvatarsScheduleBySunAndRace)
{
    SetKarma(200000);
    auto* sun = Make<CSunElement>(0x6000);
    ContentGlobals->SetSunElement(sun);
    ASSERT_EQ(sun->GetColor(), 0);
    // Every 10 ticks, shifted by the player number (1 for 0x2000): ticks 9, 19, 29 ...
    struct TCase
    {
        uint8_t m_Race;
        uint32_t m_Tick;
        int16_t m_Gain;
    };
    // With player number 1 a tick is due when tick + 1 divides by 10, so 9 and 19 pay and 10 does
    // not. Under a sun of color 0, race 0 gains 2 and races 1 and 6 gain 1, while races 3 and 7
    // gain nothing although 29 and 59 are due.
    const TCase cases[] = {{0, 9, 2}, {0, 10, 0}, {0, 19, 2}, {3, 29, 0}, {1, 39, 1}, {6, 49, 1}, {7, 59, 0}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Tick);
        m_Avatar->SetCharAttributeUnchecked(CAvatarPlayer::c_RaceAffiliationAttribute, c.m_Race);
        // Set back to 10 in every row, so that the gains do not add up from row to row.
        m_Avatar->SetFlux(10);
        m_Timer->SetCurrentTimeTick(c.m_Tick);
        m_Avatar->Lock();
        (void)m_Avatar->ProcessTick();
        m_Avatar->Unlock();
        EXPECT_EQ(m_Avatar->GetFlux(), 10 + c.m_Gain);
    }
    // Another client's avatar regenerates on that client only.
    m_Avatar->SetCharAttributeUnchecked(CAvatarPlayer::c_RaceAffiliationAttribute, 0);
    m_Core.m_ClientPlayerElement = m_Monsters;
    m_Avatar->SetFlux(10);
    // Tick 69 is due, as 69 + 1 = 70, and race 0 would gain 2, so the unchanged flux comes from
    // m_Monsters being the client's player.
    m_Timer->SetCurrentTimeTick(69);
    m_Avatar->Lock();
    (void)m_Avatar->ProcessTick();
    m_Avatar->Unlock();
    EXPECT_EQ(m_Avatar->GetFlux(), 10);
    m_Core.m_ClientPlayerElement = m_Avatar;
    // The sun was set through a global, so it is taken out again before the test ends.
    ContentGlobals->SetSunElement(nullptr);
}

TEST_F(CAvatarPlayerMessagesTest, CountyPlayersAreCollectedOnceFromTheLiveElements)
{
    auto* county = Make<CCountyPlayer>(0x8000);
    ASSERT_NE(ContentGlobals->GetRegionalSystem()->RegisterCounty(*county, CMapLocation(m_World, 40, 40)), nullptr);
    CRaceUnit* second = Mine(0x2030, 43, 41);
    CRaceUnit* dead = Mine(0x2031, 44, 41);
    dead->SetElementState(esDead);
    // The avatar is put in the list beforehand to show that old entries are dropped. Two live
    // units stand for the same county, yet it must appear once.
    std::list<CEngineElement*> counties = {m_Avatar};
    m_Avatar->CollectCountyPlayers(counties);
    EXPECT_EQ(counties, std::list<CEngineElement*>{county});
    // Without live elements in the hash the list stays empty.
    for (CBaseElement* unit : {static_cast<CBaseElement*>(m_A), static_cast<CBaseElement*>(second)})
        unit->SetElementState(esGarbage);
    // The dead unit is the one left that is not garbage, so the empty list also shows that it does
    // not count. The county itself is still registered.
    m_Avatar->CollectCountyPlayers(counties);
    EXPECT_TRUE(counties.empty());
}

TEST_F(CAvatarPlayerMessagesTest, TheClientsAvatarDyingTellsTheInterface)
{
    // A second avatar that is its own owner but not the client's player: its death must not reach
    // the interface, and only then does the client's own avatar die.
    auto* other = Make<CAvatarPlayer>(0xA000);
    other->SetOwner(other);
    other->KillSelf();
    EXPECT_EQ(m_MMI.GetClientAvatarDeaths(), 0);
    m_Avatar->KillSelf();
    EXPECT_EQ(m_MMI.GetClientAvatarDeaths(), 1);
    EXPECT_EQ(m_Log->Count("Player 2000 has Died"), 1u);
}
}  // namespace
