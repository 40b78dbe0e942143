/*
 * Checks the interface controller's texts, fonts, message lines and bubbles, and the requests and
 * lookups it makes for game elements. The first tests run on the plain fixture; the later ones add
 * a small world with an order-keeping client player under the World root and a transport that
 * keeps sent messages in m_Sent. A test builds elements, calls the controller and reads the
 * outcome from its last message line, the bubble pool, m_Sent or the stored orders. Some tests
 * carry one record or element through several steps, so the order of those steps matters.
 */
#include <gtest/gtest.h>
#include "bedrock/ai/CALSentence.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/DElementFloatWnd.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CTraderUnit.h"
#include "wirebus/CComm.h"
#include "wirebus/transport/tests/TRecordingTransport.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/elements/CMovingElement.h"

namespace
{
using DMMIHandlerTextsTest = TMMIFixture;
}  // namespace

// The step grows in bands of positions: 1 below 10, 5 from 10, and 5000 from 55 on. Pairs such as
// 9 and 10 or 44 and 45 stand on both sides of an edge, so a band that starts one position early
// or late fails here.
TEST_F(DMMIHandlerTextsTest, AmountSteps)
{
    const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {9, 1}, {10, 5}, {19, 5}, {20, 10}, {30, 50}, {40, 100}, {44, 100}, {45, 500}, {50, 1000}, {54, 1000}, {55, 5000}, {1000, 5000}};
    for (const auto& [position, step] : cases)
    {
        // Names the position in a failure message, which would otherwise not tell which pair of
        // the table failed.
        SCOPED_TRACE(position);
        EXPECT_EQ(DMMIHandler::GetAmountStep(position), step);
    }
}

TEST_F(DMMIHandlerTextsTest, MissingTextsShowTheirKeysAndTheFourFontsExist)
{
    ASSERT_TRUE(Start());
    // A key without a text comes back as its own name in UTF-16, unless the caller passes a
    // fallback, which then takes its place.
    EXPECT_EQ(m_Controller->GetText("No Such Key Anywhere"), u"No Such Key Anywhere");
    EXPECT_EQ(m_Controller->GetText("No Such Key Anywhere", u"Fallback"), u"Fallback");
    // A set drops duplicates, so four entries at the end prove that no two fonts share a handle.
    std::set<int32_t> fonts;
    for (DMMIHandler::TFont font : {DMMIHandler::mfNormal, DMMIHandler::mfBold, DMMIHandler::mfBig, DMMIHandler::mfSmall})
    {
        EXPECT_GE(m_Controller->GetFont(font), 0);
        fonts.insert(m_Controller->GetFont(font));
    }
    EXPECT_EQ(fonts.size(), 4u);
    EXPECT_LE(m_Controller->GetManager()->GetFontCount(), C3DManager::MAX_FONTS);
}

TEST_F(DMMIHandlerTextsTest, ChatLinesCarryTheNameAndBubblesReuseTheOldest)
{
    ASSERT_TRUE(Start());
    // The array holds pointers, so the checks further down see each window as it is at that
    // moment.
    const std::array<DElementFloatWnd*, DMMIHandler::c_MessageWindowCount>& pool = m_Controller->GetMessageWindows();
    ASSERT_NE(pool[0], nullptr);
    EXPECT_EQ(pool[0]->GetParent(), m_Controller->GetGameDesktop()) << "the pool lives under the game desktop";
    EXPECT_EQ(pool[0]->GetFlags(), 0xA1u);
    EXPECT_EQ(pool[0]->GetTextColor(), 0xFF00C8FFu);

    CAttributeElement* speaker = Make<CAttributeElement>(0x2001);
    ASSERT_NE(speaker, nullptr);
    TMMIMessageRecord record;
    // The record carries only the id; the controller has to find the element by it to learn the
    // speaker's name.
    record.m_Element = speaker->GetUniqueID();
    record.m_Text = u"hello";
    record.m_Prefix = u"Union";
    record.m_Chat = true;
    record.m_WithName = true;
    EXPECT_TRUE(m_Controller->ShowMessage(record));
    // The prefix stands between name and text after a dash. Without a prefix the line is just the
    // name, a colon and the text, as OnlyAChatLineNamesItsElement shows.
    EXPECT_EQ(m_Controller->GetLastMessageLine(), speaker->GetName() + u" - Union: hello");

    // Without an element a bubble is refused.
    TMMIMessageRecord orphan;
    orphan.m_Text = u"nobody";
    orphan.m_Bubble = true;
    EXPECT_FALSE(m_Controller->ShowMessage(orphan));

    // A hundred bubbles fill the pool; the next one takes the one shown longest.
    record.m_Bubble = true;
    // The same record now asks for a bubble instead of a chat line. It keeps its speaker, without
    // which it would be refused like the orphan above.
    record.m_Chat = false;
    record.m_Colour = int32_t(0xFF112233);
    for (int i = 0; i < DMMIHandler::c_MessageWindowCount; ++i)
    {
        record.m_Text = u"line " + std::u16string(1, char16_t(u'0' + i % 10));
        ASSERT_TRUE(m_Controller->ShowMessage(record));
        // Moving the clock gives each bubble its own show time. With equal times there would be no
        // single oldest one to reuse.
        m_Clock.Advance(10);
    }
    for (DElementFloatWnd* bubble : pool)
        EXPECT_TRUE(bubble->IsVisible());
    // Read before the next bubble overwrites it. The clock has moved on by 10 after each bubble
    // since the first, so the reused window must get a later time.
    const uint32_t oldest = pool[0]->GetLastShow();
    record.m_Text = u"the newest";
    ASSERT_TRUE(m_Controller->ShowMessage(record));
    EXPECT_EQ(pool[0]->GetText(), u"the newest");
    EXPECT_GT(pool[0]->GetLastShow(), oldest);
    EXPECT_EQ(pool[0]->GetTextColor(), 0xFF112233u);
    EXPECT_EQ(pool[0]->GetRect().m_Left, 230);
    // The second oldest bubble keeps its text: one more message takes over one window, not the
    // whole pool.
    EXPECT_EQ(pool[1]->GetText(), u"line 1");
}

namespace
{
// A player that keeps the orders it is given instead of thinking about them.
class TOrderKeepingPlayer final : public CPlayerElement
{
public:
    TOrderKeepingPlayer(TUniqueID id, bool aiMirror) : CPlayerElement(id, aiMirror) {}
    // Stores a copy of the sentence with its flag and returns 0. Nothing is carried out, so a test
    // can read the order just as the controller gave it.
    int32_t ReplaceOrder(const CALSentence& sentence, bool executeNow) override
    {
        m_Orders.emplace_back(sentence, executeNow);
        return 0;
    }
    // In order of arrival, so index 0 is the first order given.
    std::vector<std::pair<CALSentence, bool>> m_Orders;
};

// A player whose name is longer than an element's own name buffer holds, as names given by
// the resource texts are.
class TLongNamedPlayer final : public CPlayerElement
{
public:
    TLongNamedPlayer(TUniqueID id, bool aiMirror) : CPlayerElement(id, aiMirror) {}
    // Both name getters return m_Name, so a lookup meets the full text whichever of the two it
    // asks.
    std::u16string GetName() override { return m_Name; }
    std::u16string GetBaseName() override { return m_Name; }
    std::u16string m_Name;
};

// The controller without its thread, on the engine with the content classes registered,
// a client player under the World root and a loopback transport that keeps what is sent.
class DMMIHandlerElementServicesTest : public TMMIFixture
{
protected:
    // Builds on the base fixture in steps: classes first, then the transport, then the client
    // player, and the controller last. A failed assertion here ends the set-up early and the test
    // body is skipped, but TearDown still runs.
    void SetUp() override
    {
        TMMIFixture::SetUp();
        m_Core.GetEngineElementTypeMngr()->RegisterElementClass(
            CFightingElement::c_ElementType, CMovingElement::c_ElementType, &ElementFactory<CFightingElement>,
            sizeof(CFightingElement), 0, "FightingElement", "", 0.f, nullptr, esPresent, false);
        m_Core.GetEngineElementTypeMngr()->RegisterElementClass(c_ContentPlayerType, CPlayerElement::c_ElementType,
                                                                &ElementFactory<CPlayerElement>, sizeof(CPlayerElement),
                                                                0, "ContentPlayer", "", 0.f, nullptr, esPresent, true);
        // The transport is in place before the communication starts. It records into m_Sent, a
        // member of this fixture, which still exists when TearDown stops the communication.
        ASSERT_TRUE(m_Core.GetComm()->SetTransport(std::make_unique<TRecordingTransport>(m_Sent)));
        ASSERT_TRUE(m_Core.GetComm()->Start());
        m_World = m_Core.GetGlobalRoot();
        ASSERT_NE(m_World, nullptr);
        m_Client = Make<TOrderKeepingPlayer>(0x6000);
        ASSERT_NE(m_Client, nullptr);
        m_Client->SetStateAndTicking(esPresent);
        m_World->InsertChild(*m_Client, false);
        m_Client->ChangeControllerOfSubTree(*m_Client, false, false);
        // Set before MakeController, so the controller has a client player from the moment it
        // exists.
        m_Core.m_ClientPlayerElement = m_Client;
        MakeController();
    }
    // The engine lets go of the client player before the base fixture cleans up, so the pointer
    // does not outlive the element. The communication is stopped last.
    void TearDown() override
    {
        m_Core.m_ClientPlayerElement = nullptr;
        TMMIFixture::TearDown();
        // A set-up that failed early may have left nothing to stop.
        if (m_Core.GetComm())
            m_Core.GetComm()->Stop();
    }
    // Adds a named player under the World root, in the present state. The name is set before the
    // insertion, so the player is never in the tree without it.
    TLongNamedPlayer* Player(uint32_t low, const char16_t* name)
    {
        TLongNamedPlayer* player = Make<TLongNamedPlayer>(low);
        player->SetStateAndTicking(esPresent);
        player->m_Name = name;
        m_World->InsertChild(*player, false);
        return player;
    }

    // Registered in SetUp for plain CPlayerElement objects; tests give it to players that should
    // count as content players.
    static constexpr uint8_t c_ContentPlayerType = 22;
    // Filled by the transport and never emptied by the fixture's own code, so a test that counts
    // messages clears it first.
    std::vector<TSentMsg> m_Sent;
    CConnectionManagerElement* m_World = nullptr;
    TOrderKeepingPlayer* m_Client = nullptr;
};
}  // namespace

// The body is eight bytes, low part first and each part little-endian: 0x89ABCDEF goes as EF CD AB
// 89. Of 0x00123456 only the lowest byte, 0x56, is kept, and it goes as 56 00 00 00.
TEST_F(DMMIHandlerElementServicesTest, DeletingAnElementSendsMessage21ToTheClientPlayer)
{
    // The high part goes widened to 32 bits; the recycle counter above it stays behind.
    CAttributeElement* doomed = CreateElement<CAttributeElement>(TUniqueID{0x89ABCDEF, 0x00123456}, false);
    ASSERT_NE(doomed, nullptr);
    // CreateElement is called directly because the test needs a chosen high part, so the element
    // is entered in the fixture's list by hand.
    m_Elements.push_back(doomed);
    // Drops whatever was sent while the world was built, so the count of one below belongs to the
    // deletion alone.
    m_Sent.clear();
    m_Controller->RequestDeleteElement(doomed);
    ASSERT_EQ(m_Sent.size(), 1u);
    EXPECT_EQ(m_Sent[0].m_Type, 21);
    EXPECT_EQ(m_Sent[0].m_Word, 1u);
    EXPECT_EQ(m_Sent[0].m_Target, m_Client->GetUniqueID().Get64());
    EXPECT_EQ(m_Sent[0].m_Body, (std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0x89, 0x56, 0x00, 0x00, 0x00}));
    // Without an element nothing goes.
    m_Controller->RequestDeleteElement(nullptr);
    EXPECT_EQ(m_Sent.size(), 1u);
}

// A name matches when its length is equal and its first 25 characters agree without regard to
// case. With 31 characters, "...wxy-other" still finds "...wxy-first", since the two differ only
// from the 27th character on.
TEST_F(DMMIHandlerElementServicesTest, FindingAPlayerByNameComparesTwentyFiveCharacters)
{
    const std::u16string longName = u"Abcdefghijklmnopqrstuvwxy-first";  // 31 characters
    CPlayerElement* first = Player(0x7001, longName.c_str());
    CPlayerElement* shortOne = Player(0x7002, u"Bob");
    struct TCase
    {
        const char* m_Name;
        std::u16string m_Wanted;
        CBaseElement* m_Found;
    };
    const TCase cases[] = {
        {"the whole name", longName, first},
        {"other case", u"ABCDEFGHIJKLMNOPQRSTUVWXY-FIRST", first},
        {"a difference after the 25th character", u"Abcdefghijklmnopqrstuvwxy-other", first},
        {"a difference at the 25th character", u"AbcdefghijklmnopqrstuvwxZ-first", nullptr},
        {"the first 25 characters alone (other length)", longName.substr(0, 25), nullptr},
        {"a short name", u"bob", shortOne},
        {"a prefix of a short name", u"Bo", nullptr},
        {"empty", u"", nullptr},
    };
    // Both players stay in the world for all cases, so a short name is also compared with the long
    // one and must not match it.
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(m_Controller->FindElementByName(c.m_Wanted), c.m_Found);
    }
}

// The change is not applied directly but handed to the client player as one order for immediate
// execution. The first variable carries the other player's id, the second the new state, here 77
// as a number easy to recognise.
TEST_F(DMMIHandlerElementServicesTest, ADiplomacyChangeIsTheClientPlayersReplacingOrder)
{
    CPlayerElement* other = Player(0x7003, u"Other");
    m_Controller->ChangeDiplomacy(other, 77);
    ASSERT_EQ(m_Client->m_Orders.size(), 1u);
    // The binding refers into m_Orders, so no further order may be added while it is in use:
    // growth of the vector could move the pair.
    const auto& [sentence, now] = m_Client->m_Orders[0];
    EXPECT_TRUE(now);
    EXPECT_EQ(sentence.Verb, AI_VERB_CHANGE_DIPLOMATIC_STATE);
    EXPECT_EQ(sentence.Var1.GetType(), alvtElementID);
    EXPECT_EQ(sentence.Var1.GetElementID(), other->GetUniqueID());
    EXPECT_EQ(sentence.Var2.GetType(), alvtInteger);
    EXPECT_EQ(sentence.Var2.GetWord(), 77u);
    EXPECT_EQ(sentence.Importance, 2);
    EXPECT_EQ(sentence.ConditionKind, alcAlways);
}

TEST_F(DMMIHandlerElementServicesTest, FightingReadinessNeedsTheFlagAndACounter)
{
    struct TCase
    {
        uint8_t m_Flag;
        int32_t m_Counter;
        bool m_Ready;
    };
    // Any non-zero flag will do, even 0x80 alone, but the counter must be above zero: 0 and -3
    // both fail although the flag is set.
    const TCase cases[] = {{1, 1, true}, {0x80, 5, true}, {0, 5, false}, {1, 0, false}, {1, -3, false}};
    uint32_t low = 0x3000;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_Flag) + " " + std::to_string(c.m_Counter));
        // The id is raised before use, so the cases get 0x3001, 0x3002 and so on, and no two
        // fighters share one.
        CFightingElement* fighter = Make<CFightingElement>(++low);
        ASSERT_NE(fighter, nullptr);
        fighter->SetType(CFightingElement::c_ElementType);
        fighter->SetFightingStateFlag(c.m_Flag);
        fighter->SetFightingStateCounter(c.m_Counter);
        EXPECT_EQ(DMMIHandler::IsFightingReady(fighter), c.m_Ready);
    }
    // An element of another class and a null pointer are answered with false, so callers need not
    // check first.
    EXPECT_FALSE(DMMIHandler::IsFightingReady(Make<CAttributeElement>(0x3100)));
    EXPECT_FALSE(DMMIHandler::IsFightingReady(nullptr));
}

// A unit is centred on only if it stands on the map shown, and another player stands for its
// units. The client player is the reverse case: its own position is used when it lies on a
// different map.
TEST_F(DMMIHandlerElementServicesTest, TheViewCentresOnWhatStandsForTheElement)
{
    CBaseElement* shown = Make<CBaseElement>(0x4000);
    shown->SetType(1);
    shown->SetStateAndTicking(esPresent);
    CBaseElement* elsewhere = Make<CBaseElement>(0x4100);
    elsewhere->SetType(1);
    elsewhere->SetStateAndTicking(esPresent);
    // Makes a unit owned by the given player and places it in that player's subtree. A null map
    // leaves the unit without any position.
    const auto fighter = [&](uint32_t low, CPlayerElement& owner, CBaseElement* map, int32_t x, int32_t y) {
        CFightingElement* unit = Make<CFightingElement>(low);
        unit->SetType(CFightingElement::c_ElementType);
        unit->SetStateAndTicking(esPresent);
        unit->SetOwner(&owner);
        owner.InsertChild(*unit, false);
        if (map)
            unit->SetPosition(CMapLocation(map, x, y));
        return unit;
    };
    TLongNamedPlayer* other = Player(0x7001, u"Other");
    TLongNamedPlayer* lonely = Player(0x7002, u"Lonely");
    // The other player's first unit stands elsewhere, its second on the map shown.
    CFightingElement* away = fighter(0x7101, *other, elsewhere, 5, 5);
    // Inserted after the unit that stands elsewhere. The player can give 12, 34 only if the search
    // passes over the first unit and goes on.
    CFightingElement* here = fighter(0x7102, *other, shown, 12, 34);
    CFightingElement* unplaced = fighter(0x7103, *lonely, nullptr, 0, 0);
    for (CPlayerElement* player : std::initializer_list<CPlayerElement*>{other, lonely, m_Client})
        player->SetType(c_ContentPlayerType);
    m_Client->SetPosition(CMapLocation(elsewhere, 70, 80));

    struct TCase
    {
        const char* m_Name;
        CBaseElement* m_Element;
        std::optional<CMapLocation> m_Centre;
    };
    const TCase cases[] = {
        {"nothing", nullptr, std::nullopt},
        {"a unit on the map shown", here, CMapLocation(shown, 12, 34)},
        {"a unit on another map", away, std::nullopt},
        {"a unit on no map without a container", unplaced, std::nullopt},
        {"a player: its first unit that can be centred on", other, CMapLocation(shown, 12, 34)},
        {"a player without such a unit", lonely, std::nullopt},
        {"the client player: its own place off the map shown", m_Client, CMapLocation(elsewhere, 70, 80)},
        {"a plain element", shown, std::nullopt},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The second argument is the map shown; whether a unit can be centred on is judged against
        // it.
        const std::optional<CMapLocation> centre = DMMIHandler::GetCentreFor(c.m_Element, shown);
        // Ends the test if only one side has a value, so the expected value may be read below
        // whenever the result has one.
        ASSERT_EQ(centre.has_value(), c.m_Centre.has_value());
        if (centre)
        {
            EXPECT_EQ(*centre, *c.m_Centre);
        }
    }
    // The client player's own place on the map shown is no reason to move.
    m_Client->SetPosition(CMapLocation(shown, 1, 1));
    EXPECT_FALSE(DMMIHandler::GetCentreFor(m_Client, shown).has_value());
    // Without a map shown nothing lies on it.
    EXPECT_FALSE(DMMIHandler::GetCentreFor(here, nullptr).has_value());
    // Takes the three placed elements off their maps before the fixture removes elements. The
    // lonely player's unit was never placed and needs no reset.
    for (CMapLocatedElement* placed : std::initializer_list<CMapLocatedElement*>{away, here, m_Client})
        placed->SetPosition(NULLPOINT);
}

// The owner and parent in a creation request follow from the type created and the element it is
// created under. The ids are read from the message line, where they stand in hexadecimal without a
// prefix, so 0x6000 shows as 6000.
TEST_F(DMMIHandlerElementServicesTest, CreationRequestsNameOwnerAndParentByWhatIsCreated)
{
    constexpr uint8_t c_UnitType = 33;
    constexpr uint8_t c_AvatarType = 30;
    EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
    // The unit class is registered with 3 subtypes but gets prototypes only for 0 and 1. Subtype 2
    // is therefore an empty place, and 7 lies past the end.
    types.RegisterElementClass(c_UnitType, CAttributeElement::c_ElementType, &ElementFactory<CAttributeElement>,
                               sizeof(CAttributeElement), 3, "Unit", "", 0.f, nullptr, esPresent, false);
    types.RegisterElementClass(c_AvatarType, CPlayerElement::c_ElementType, &ElementFactory<CPlayerElement>,
                               sizeof(CPlayerElement), 1, "AvatarPlayer", "", 0.f, nullptr, esPresent, true);
    // The registry owns its prototypes; subtype 2 of the unit has none.
    for (uint8_t subtype : {uint8_t(0), uint8_t(1)})
    {
        CAttributeElement* prototype = CreateElement<CAttributeElement>(TUniqueID{0x9000u + subtype, 0}, false);
        prototype->SetType(c_UnitType);
        prototype->SetSubType(subtype);
        types.RegisterPrototype(c_UnitType, subtype, prototype, "Soldier");
    }
    CPlayerElement* avatar = CreateElement<CPlayerElement>(TUniqueID{0x9100, 0}, false);
    avatar->SetType(c_AvatarType);
    types.RegisterPrototype(c_AvatarType, 0, avatar, "Avatar");

    CAttributeElement* unit = Make<CAttributeElement>(0x6001);
    unit->SetOwner(m_Client);
    m_Client->InsertChild(*unit, false);
    CAttributeElement* ownerless = Make<CAttributeElement>(0x6002);
    // The location has no map, and requests still go out with it.
    const CMapLocation where(nullptr, 11, 22);
    struct TCase
    {
        const char* m_Name;
        uint8_t m_Type, m_Subtype;
        CBaseElement* m_Element;
        int32_t m_Result;
        // Null marks a request that must be refused.
        const char16_t* m_Ids;  // the owner and parent the line names
    };
    const TCase cases[] = {
        {"a unit under a unit: its owner's and its own id", c_UnitType, 1, unit, 1, u"Owner->6000 Parent->6001"},
        {"a unit under a player: the player owns it", c_UnitType, 0, m_Client, 1, u"Owner->6000 Parent->6000"},
        {"an avatar: the fixed owner under the World root", c_AvatarType, 0, unit, 1, u"Owner->1 Parent->1"},
        {"an element without owner", c_UnitType, 0, ownerless, 1, u"Owner->0 Parent->6002"},
        {"a subtype without prototype", c_UnitType, 2, unit, 0, nullptr},
        {"a subtype beyond the prototypes", c_UnitType, 7, unit, 0, nullptr},
        {"no element", c_UnitType, 0, nullptr, 0, nullptr},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Each case starts with no messages, so the count of one below cannot come from the case
        // before.
        m_Sent.clear();
        // Kept to show that a refusal leaves the message line alone as well as sending nothing.
        const std::u16string before = m_Controller->GetLastMessageLine();
        EXPECT_EQ(m_Controller->RequestCreateElement(c.m_Type, c.m_Subtype, c.m_Element, where), c.m_Result);
        if (!c.m_Ids)
        {
            EXPECT_TRUE(m_Sent.empty());
            EXPECT_EQ(m_Controller->GetLastMessageLine(), before);
            continue;
        }
        ASSERT_EQ(m_Sent.size(), 1u);
        EXPECT_EQ(m_Sent[0].m_Type, 23);
        const std::u16string line = m_Controller->GetLastMessageLine();
        // The line is searched for parts, as the rest of its wording is not fixed by this test.
        EXPECT_NE(line.find(u"Sending request to create"), std::u16string::npos);
        EXPECT_NE(line.find(c.m_Ids), std::u16string::npos);
        EXPECT_NE(line.find(u" Please wait!"), std::u16string::npos);
    }
}

// An offer is stored with the trader that receives it, and the line shown for it names that trader
// and the avatar behind the other one. The same event gives a different line for a trader without
// an offer and for no element at all.
TEST_F(DMMIHandlerElementServicesTest, AnOfferFromAnotherAvatarsTraderNamesBothSides)
{
    // SetUp only makes the controller. This test posts messages to it, so it is initialised first
    // and the input is run until idle.
    ASSERT_TRUE(m_Controller->Init(nullptr, 0));
    ASSERT_TRUE(Input().PumpUntilIdle());
    EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
    types.RegisterElementClass(CTraderUnit::c_ElementType, CAttributeElement::c_ElementType,
                               &ElementFactory<CTraderUnit>, sizeof(CTraderUnit), 0, "TraderUnit", "", 0.f, nullptr,
                               esPresent, false);
    types.RegisterElementClass(CAvatarPlayer::c_ElementType, CPlayerElement::c_ElementType,
                               &ElementFactory<CAvatarPlayer>, sizeof(CAvatarPlayer), 0, "AvatarPlayer", "", 0.f,
                               nullptr, esPresent, true);
    CAvatarPlayer* rival = Make<CAvatarPlayer>(0x8000);
    rival->SetType(CAvatarPlayer::c_ElementType);
    rival->SetStateAndTicking(esPresent);
    rival->SetElementName(u"Rival");
    m_World->InsertChild(*rival, false);
    // Makes a trader owned by the given player, in that player's subtree, so the player can be
    // reached from the unit.
    const auto trader = [&](uint32_t low, CPlayerElement& owner) {
        CTraderUnit* unit = Make<CTraderUnit>(low);
        unit->SetStateAndTicking(esPresent);
        unit->SetOwner(&owner);
        owner.InsertChild(*unit, false);
        return unit;
    };
    CTraderUnit* mine = trader(0x6010, *m_Client);
    CTraderUnit* theirs = trader(0x8010, *rival);
    // SetUp made this call while the client had no trader yet. It is repeated now so that it
    // covers the new unit in the subtree.
    m_Client->ChangeControllerOfSubTree(*m_Client, false, false);
    rival->ChangeControllerOfSubTree(*rival, false, false);
    // The rival's offer reaches the client's trader as the server hands it on.
    const auto offer = [&](CTraderUnit& from, CTraderUnit& to) {
        // The body holds the receiver's id as two 32-bit parts, then one byte. The sender is not
        // in the body but in the message's element id.
        CMsg* msg = CMsg_new(uint32_t(CMsg::c_HeaderSize + CTraderUnit::c_OfferBody), tmNotifyTradeOffer, 1);
        // In a lambda this assertion leaves only the lambda. The check for a stored offer after
        // the call is what stops the test.
        ASSERT_NE(msg, nullptr);
        CByteWriter writer(msg->GetBody(), CTraderUnit::c_OfferBody);
        (void)writer.WriteU32(to.GetUniqueID().GetLowPart());
        (void)writer.WriteU32(to.GetUniqueID().GetHighPart());
        (void)writer.WriteU8(1);
        msg->SetElementID(from.GetUniqueID().Get64());
        (void)from.HandleMessage(msg);
        // The message stays with this lambda, which deletes it once the handler has returned.
        CMsg_delete(msg);
    };
    offer(*theirs, *mine);
    ASSERT_NE(mine->GetOffer(), nullptr);
    ASSERT_EQ(mine->GetOffer()->m_Other, theirs->GetUniqueID());

    // The install's text may lack the fields; whatever it holds is filled with both names.
    char16_t text[513] = {};
    (void)SNPrintfW(text, 512, m_Controller->GetCachedText("Sys Trade Offer Received").c_str(), mine->GetName(),
                    std::u16string(u"Rival"));
    // The buffer starts zeroed and has one unit more than the limit passed to the formatter, so
    // this copy ends at a terminator.
    const std::u16string received = text;
    struct TCase
    {
        const char* m_Name;
        TUniqueID m_Element;
        std::u16string m_Line;
    };
    const TCase cases[] = {
        {"the rival's offer", mine->GetUniqueID(), received},
        {"a trader without an offer", theirs->GetUniqueID(),
         m_Controller->GetCachedText("Sys Trade Offer Send Prefix") + u" " + theirs->GetName()},
        {"no element", NullElementID, m_Controller->GetCachedText("Sys Trade Without Element")},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        ASSERT_TRUE(m_Controller->PostMMIMessage(mwmTradeEvent, TMMIParam(c.m_Element.Get64()), 2));
        // Posting only queues the event; the line changes when the queue is pumped.
        Pump();
        EXPECT_EQ(m_Controller->GetLastMessageLine(), c.m_Line);
    }
    // The trader still has its offer from above, yet 6 gives the cancel text where 2 gave the
    // offer: the second parameter chooses the line.
    ASSERT_TRUE(m_Controller->PostMMIMessage(mwmTradeEvent, TMMIParam(mine->GetUniqueID().Get64()), 6));
    Pump();
    EXPECT_EQ(m_Controller->GetLastMessageLine(), m_Controller->GetCachedText("Sys Trade Canceled"));
}

// Getting this element's name leaves a report in the log, so the log count shows whether a message
// asked for the name at all.
TEST_F(DMMIHandlerElementServicesTest, OnlyAChatLineNamesItsElement)
{
    ASSERT_TRUE(m_Controller->Init(nullptr, 0));
    ASSERT_TRUE(Input().PumpUntilIdle());
    // A fighting element whose prototype the server never sent, as a lair's regained life
    // shows over it every tick.
    CFightingElement* lair = Make<CFightingElement>(0x7201);
    lair->SetType(CFightingElement::c_ElementType);
    lair->SetStateAndTicking(esPresent);
    m_World->InsertChild(*lair, false);
    const char* missing = "No prototype of type 32 subtype 0";
    TMMIMessageRecord record;
    record.m_Element = lair->GetUniqueID();
    record.m_Text = u"5";
    record.m_Bubble = true;
    // Set for the bubble too, to show that the flag alone does not make the controller fetch a
    // name.
    record.m_WithName = true;
    ASSERT_TRUE(m_Controller->ShowMessage(record));
    EXPECT_EQ(m_Controller->GetMessageWindows()[0]->GetText(), u"5");
    EXPECT_EQ(LogCount(missing), 0u) << "a bubble carries no name";

    // A chat line does name it; the missing prototype is reported once for the one name.
    record.m_Chat = true;
    record.m_Text = u"hello";
    ASSERT_TRUE(m_Controller->ShowMessage(record));
    EXPECT_EQ(LogCount(missing), 1u);
    // The log was counted before this line, as the test's own GetName call could add a report.
    EXPECT_EQ(m_Controller->GetLastMessageLine(), lair->GetName() + u": hello");
}
