/*
 * Tests of a page that shows how the client's avatar stands with another player, as five states
 * numbered 0 to 4, and lets the user propose a different one. The fixture swaps the core's
 * diplomacy object for one that answers from tables, which a test fills before it opens the page.
 * Clicks on the state and apply buttons then change the selection, the labels and the proposal
 * message sent. The mapping from relation value to state and the choice of the apply label are
 * static rules, checked without opening the page. Clan data is tested both through a loopback HTTP
 * server and with replies handed straight to the HTML client.
 */
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "bedrock/core/CDiplomacy.h"
#include "faceplate/mmi/DDialogDiplomacy.h"
#include "faceplate/mmi/MMIHtmlClient.h"
#include "faceplate/mmi/MMIUtilities.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "faceplate/mmi/tests/TInfoDialogFixture.h"
#include "platform/http/tests/CLoopbackHttpServer.h"
#include "rulebook/players/CAvatarPlayer.h"

namespace
{
using TPair = std::pair<uint64_t, uint64_t>;

// Hostility, proposals and state types by pair of player ids; unset pairs are neutral, with
// no proposal and the default state type.
class TProposalDiplomacy final : public CDiplomacy
{
public:
    // The base gets null here; the three overrides below use nothing but the tables and the two
    // ids.
    TProposalDiplomacy() : CDiplomacy(nullptr) {}
    // The fallback 96 maps to state 2, so an unset pair shows the middle state.
    int32_t GetHostility(CMapLocatedElement& a, CMapLocatedElement& b) override { return Find(m_Hostility, a, b, 96); }
    int32_t GetProposal(const CMapLocatedElement& a, const CMapLocatedElement& b) override
    {
        // -1 stands for no proposal. DiplomacyValueToLevel turns it into state 2 as well.
        return Find(m_Proposal, a, b, -1);
    }
    int32_t GetStateType(const CMapLocatedElement& a, const CMapLocatedElement& b) override
    {
        return Find(m_StateType, a, b, 2);
    }
    // The key is an ordered pair: (a, b) and (b, a) are separate entries. This is what keeps the
    // avatar's own offer apart from the one the other player made.
    static int32_t Find(const std::map<TPair, int32_t>& table, const CMapLocatedElement& a,
                        const CMapLocatedElement& b, int32_t otherwise)
    {
        const auto found = table.find({a.GetUniqueID().Get64(), b.GetUniqueID().Get64()});
        return found == table.end() ? otherwise : found->second;
    }
    std::map<TPair, int32_t> m_Hostility;
    std::map<TPair, int32_t> m_Proposal;
    std::map<TPair, int32_t> m_StateType;
};

// The client's avatar, a rival avatar (0x8000) and the monster player, whose relations the
// page reads from a table the test sets.
class DDialogDiplomacyTest : public TInfoDialogFixture
{
protected:
    void SetUp() override
    {
        TInfoDialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_Rival = Make<CAvatarPlayer>(0x8000);
        m_Rival->SetOwner(m_Rival);
        m_Rival->ChangeControllerOfSubTree(*m_Rival, false, false);
        m_Rival->SetElementName(u"Rival");
        m_Avatar->SetElementName(u"Me");
        // The core borrows a member of this fixture from here on, so the old pointer is kept and
        // has to go back before the fixture is destroyed.
        m_KeptDiplomacy = m_Core.m_Diplomacy;
        m_Core.m_Diplomacy = &m_Table;
    }
    void TearDown() override
    {
        // The pointer is null when SetUp stopped early; the core's object was then never replaced
        // and must not be overwritten with null. Otherwise it is restored first, so the base
        // TearDown runs with the original object.
        if (m_KeptDiplomacy)
            m_Core.m_Diplomacy = m_KeptDiplomacy;
        TInfoDialogFixture::TearDown();
    }
    DDialogDiplomacy* Page() const { return static_cast<DDialogDiplomacy*>(m_Dialog->GetPage(dtDiplomacy)); }
    void Open(CBaseElement* shown)
    {
        // Hiding first makes every call a new open, with the clan request and the display name
        // starting over. Opening the same player twice relies on this.
        if (m_Dialog->IsOpen())
            (void)m_Dialog->Hide();
        ASSERT_TRUE(OpenFor(m_Avatar, shown, dtDiplomacy));
        ASSERT_EQ(m_Dialog->GetCurrentPage(), Page());
    }
    void Click(DWnd* sender)
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        // Event 2 is the click the page's handler expects, sent while the tick lock is held.
        Page()->OnNotify(sender, 2, 0);
    }
    void Relation(CPlayerElement& a, CPlayerElement& b, std::map<TPair, int32_t>& table, int32_t value)
    {
        // Fills one direction only; a mutual relation takes two calls with the players swapped.
        table[{a.GetUniqueID().Get64(), b.GetUniqueID().Get64()}] = value;
    }
    // The shown windows among the page's five state parts.
    std::vector<bool> Highlights() const
    {
        std::vector<bool> shown;
        for (int32_t n = 0; n < DDialogDiplomacy::c_States; ++n)
            shown.push_back(Page()->GetHighlight(n)->IsVisible());
        return shown;
    }
    std::vector<bool> Pressed() const
    {
        std::vector<bool> pressed;
        for (int32_t n = 0; n < DDialogDiplomacy::c_States; ++n)
            pressed.push_back(Page()->GetStateButton(n)->IsDown());
        return pressed;
    }
    int32_t LeftOf(DWnd* window) const { return window->GetRect().m_Left; }
    int32_t ButtonLeft(int32_t state) const { return Page()->GetStateButton(state)->GetRect().m_Left; }

    CAvatarPlayer* m_Rival = nullptr;
    TProposalDiplomacy m_Table;
    CDiplomacy* m_KeptDiplomacy = nullptr;
};
}  // namespace

TEST_F(DDialogDiplomacyTest, RelationValuesMapToTheFiveStates)
{
    // The cases stand on both sides of each edge: 31 and 32, 63 and 64, 127 and 128, 128 and 129.
    // The scales run against each other, since a higher value means a lower state, and state 1 is
    // tested by the single value 128. The -1 of a missing proposal gives 2, like the neutral 96.
    const std::pair<int32_t, int32_t> cases[] = {{-1, 2}, {0, 4}, {31, 4}, {32, 3}, {63, 3}, {64, 2}, {96, 2}, {127, 2}, {128, 1}, {129, 0}, {191, 0}};
    for (const auto& [value, level] : cases)
        EXPECT_EQ(DiplomacyValueToLevel(value), level) << value;
    // Each proposed value reads back as its own state.
    for (int32_t n = 0; n < DDialogDiplomacy::c_States; ++n)
        EXPECT_EQ(DiplomacyValueToLevel(DDialogDiplomacy::c_ProposedValues[size_t(n)]), n);
}

TEST_F(DDialogDiplomacyTest, TheApplyLabelFollowsTheFirstRuleThatFits)
{
    struct TCase
    {
        // All four are states from 0 to 4, not relation values; a proposal equal to the current
        // state amounts to none.
        int32_t m_Selected, m_Current, m_Mine, m_Their;
        const char* m_Key;  // null: hidden
    };
    // A selection below the current state is declared, even when it is already the player's own
    // proposal, as in {1, 2, 1, 3}. Above the current state, the label is hidden for one's own
    // offer, Accept for the other player's and Offer for the rest. On the current state itself,
    // withdrawing one's own offer goes before rejecting the other's: {2, 2, 3, 3} fits both and
    // gives Withdraw.
    const TCase cases[] = {
        {2, 2, 2, 2, nullptr},
        {3, 2, 3, 2, nullptr},
        {0, 2, 2, 2, "Info Diplomacy Declare"},
        {1, 2, 1, 3, "Info Diplomacy Declare"},
        {2, 2, 3, 2, "Info Diplomacy Withdraw"},
        {2, 2, 3, 3, "Info Diplomacy Withdraw"},
        {3, 2, 2, 3, "Info Diplomacy Accept"},
        {2, 2, 2, 3, "Info Diplomacy Reject"},
        {4, 2, 2, 2, "Info Diplomacy Offer"},
        {4, 2, 2, 3, "Info Diplomacy Offer"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Selected << c.m_Current << c.m_Mine << c.m_Their);
        const char* key = DDialogDiplomacy::ApplyLabelKey(c.m_Selected, c.m_Current, c.m_Mine, c.m_Their);
        if (!c.m_Key)
            EXPECT_EQ(key, nullptr);
        else
        {
            ASSERT_NE(key, nullptr);
            EXPECT_STREQ(key, c.m_Key);
        }
    }
}

TEST_F(DDialogDiplomacyTest, OnTheLocalPlayerItselfEverythingIsAllianceAndNothingToApply)
{
    // The table has no entry for the avatar with itself, and the fallback 96 would give state 2.
    // The page has to recognise its own player to arrive at 4.
    Open(m_Avatar);
    DDialogDiplomacy* page = Page();
    EXPECT_EQ(page->GetShownPlayerID(), m_Avatar->GetUniqueID());
    EXPECT_EQ(page->GetSelected(), 4);
    EXPECT_EQ(Highlights(), (std::vector<bool>{false, false, false, false, true}));
    // State 4 is selected but also current, and the current state is highlighted instead of
    // pressed, so no button is down.
    EXPECT_EQ(Pressed(), (std::vector<bool>(5, false)));
    EXPECT_FALSE(page->GetOfferIndicator()->IsVisible());
    EXPECT_FALSE(page->GetApplyButton()->IsVisible());
    EXPECT_EQ(page->GetStateLabel()->GetText(), u"Me " + Text("Info Diplomacy Info Alliance"));
    const TGfxRect icon = page->GetStateIcon()->GetTextureRect();
    const TGfxRect alliance = page->GetStateButton(4)->GetNormalTextureRect();
    EXPECT_EQ(std::vector<int32_t>({icon.m_Left, icon.m_Top, icon.m_Right, icon.m_Bottom}),
              std::vector<int32_t>({alliance.m_Left, alliance.m_Top, alliance.m_Right, alliance.m_Bottom}));
    for (int32_t n = 0; n < DDialogDiplomacy::c_States; ++n)
        EXPECT_TRUE(page->GetStateButton(n)->IsEnabled()) << n;
    // Another state selected: the button goes under it, and declares.
    Click(page->GetStateButton(1));
    // State 1 lies below the current state 4, which is why the label becomes Declare.
    EXPECT_EQ(page->GetSelected(), 1);
    EXPECT_EQ(Pressed(), (std::vector<bool>{false, true, false, false, false}));
    ASSERT_TRUE(page->GetApplyButton()->IsVisible());
    EXPECT_EQ(page->GetApplyButton()->GetText(), Text("Info Diplomacy Declare"));
    EXPECT_EQ(LeftOf(page->GetApplyButton()), ButtonLeft(1));
    // Proposing to oneself sends nothing.
    const size_t before = SentOfType(pmSetDiplomaticProposal).size();
    Click(page->GetApplyButton());
    EXPECT_EQ(SentOfType(pmSetDiplomaticProposal).size(), before);
}

TEST_F(DDialogDiplomacyTest, OffersShowOnTheirStateAndTheApplyButtonSaysWhatTheSelectionMeans)
{
    // 96 is state 2 and the proposed 63 is state 3. The page therefore opens with 2 highlighted as
    // the state in force and 3 pressed as the selection, because a pending offer of one's own is
    // selected first.
    Relation(*m_Avatar, *m_Rival, m_Table.m_Hostility, 96);
    Relation(*m_Avatar, *m_Rival, m_Table.m_Proposal, 63);
    Open(m_Rival);
    DDialogDiplomacy* page = Page();
    // Truce in force, the local player's peace offer pending and selected.
    EXPECT_EQ(page->GetSelected(), 3);
    EXPECT_EQ(Highlights(), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_EQ(Pressed(), (std::vector<bool>{false, false, false, true, false}));
    ASSERT_TRUE(page->GetOfferIndicator()->IsVisible());
    EXPECT_EQ(page->GetOfferIndicator()->GetText(), Text("Info Diplomacy My Offer"));
    EXPECT_EQ(LeftOf(page->GetOfferIndicator()), ButtonLeft(3));
    EXPECT_FALSE(page->GetApplyButton()->IsVisible()) << "the selection is already offered";
    EXPECT_EQ(page->GetStateLabel()->GetText(), u"Rival " + Text("Info Diplomacy Info Truce"));

    struct TStep
    {
        // -1 means no click: the step refreshes the page instead, so that it picks up a changed
        // table.
        int32_t m_Click;
        int32_t m_TheirProposal;  // -2: unchanged
        int32_t m_Selected;
        const char* m_Apply;  // null: hidden
        const char* m_Indicator;
        int32_t m_IndicatorAt;
    };
    // The steps build on each other, with the current state 2 and the own offer 3 throughout. In
    // the fourth, the rival's 16 reads as state 4, and its offer takes over the indicator while
    // the selection stays at 0. Selecting 4 then matches that offer and gives Accept. In the last
    // step both offers are pending on the current state, and Withdraw wins over Reject.
    const TStep steps[] = {
        {2, -2, 2, "Info Diplomacy Withdraw", "Info Diplomacy My Offer", 3},
        {2, -2, 2, "Info Diplomacy Withdraw", "Info Diplomacy My Offer", 3},  // again: only released
        {0, -2, 0, "Info Diplomacy Declare", "Info Diplomacy My Offer", 3},
        {-1, 16, 0, "Info Diplomacy Declare", "Info Diplomacy Offered", 4},
        {4, -2, 4, "Info Diplomacy Accept", "Info Diplomacy Offered", 4},
        {2, -2, 2, "Info Diplomacy Withdraw", "Info Diplomacy Offered", 4},
    };
    for (const TStep& s : steps)
    {
        SCOPED_TRACE(testing::Message() << "click " << s.m_Click << " their " << s.m_TheirProposal);
        // The marker is -2 because -1 is already a table value, the one for no proposal.
        if (s.m_TheirProposal != -2)
            Relation(*m_Rival, *m_Avatar, m_Table.m_Proposal, s.m_TheirProposal);
        if (s.m_Click >= 0)
            Click(page->GetStateButton(s.m_Click));
        else
            Refresh();
        EXPECT_EQ(page->GetSelected(), s.m_Selected);
        ASSERT_EQ(page->GetApplyButton()->IsVisible(), s.m_Apply != nullptr);
        if (s.m_Apply)
        {
            EXPECT_EQ(page->GetApplyButton()->GetText(), Text(s.m_Apply));
            // The apply button stands under the selected state, whereas the indicator below stands
            // under the offered one, so the two can be apart.
            EXPECT_EQ(LeftOf(page->GetApplyButton()), ButtonLeft(s.m_Selected));
        }
        EXPECT_EQ(page->GetOfferIndicator()->GetText(), Text(s.m_Indicator));
        EXPECT_EQ(LeftOf(page->GetOfferIndicator()), ButtonLeft(s.m_IndicatorAt));
    }
    EXPECT_FALSE(page->GetStateButton(2)->IsDown()) << "the current state is never pressed";

    // Apply proposes the selected state's value.
    Click(page->GetStateButton(4));
    // Messages add up over the test, so the click is judged by the growth of the count.
    const size_t before = SentOfType(pmSetDiplomaticProposal).size();
    Click(page->GetApplyButton());
    const std::vector<TCapturedMsg> sent = SentOfType(pmSetDiplomaticProposal);
    ASSERT_EQ(sent.size(), before + 1);
    const std::vector<uint8_t> body = BodyOf(sent.back());
    // The two players' ids, the value and the kind.
    ASSERT_GE(body.size(), 18u);
    // Bytes 0 to 7 hold the first id and are not compared. Bytes 8 to 15 are the rival's id 0x8000
    // with the low byte first, byte 16 is the proposed value 16 for state 4, and byte 17 is the
    // kind, 2.
    EXPECT_EQ(std::vector<uint8_t>(body.begin() + 8, body.begin() + 18),
              (std::vector<uint8_t>{0x00, 0x80, 0, 0, 0, 0, 0, 0, 16, 2}));
}

TEST_F(DDialogDiplomacyTest, TheStateButtonsAreOffForAPlayerWithoutDiplomacyOrAFixedState)
{
    struct TCase
    {
        const char* m_Name;
        bool m_Monsters;
        int32_t m_StateType;
        bool m_Enabled;
    };
    // State type 4 switches the buttons off while 3 leaves them on. The monsters have the ordinary
    // type 2, so theirs are off because of the player and not the type.
    const TCase cases[] = {
        {"an avatar", false, 2, true},
        {"an avatar at state type 3", false, 3, true},
        {"an avatar at state type 4", false, 4, false},
        {"the monsters", true, 2, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The cast gives the conditional a common pointer type, to which the rival's pointer then
        // converts.
        CPlayerElement* other = c.m_Monsters ? static_cast<CPlayerElement*>(m_Monsters) : m_Rival;
        Relation(*m_Avatar, *other, m_Table.m_StateType, c.m_StateType);
        Open(other);
        for (int32_t n = 0; n < DDialogDiplomacy::c_States; ++n)
            EXPECT_EQ(Page()->GetStateButton(n)->IsEnabled(), c.m_Enabled) << n;
    }
    // A unit's page shows its owner.
    Open(m_Other);
    EXPECT_EQ(Page()->GetShownPlayerID(), m_Monsters->GetUniqueID());
}

TEST_F(DDialogDiplomacyTest, AnAvatarsClanIsAskedForOncePerOpenAndOnlyForAvatars)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.Start());
    server.Serve("/clan.txt", 200, "text/plain", "PlayerID=8000\n");
    // The address must be in the file before the first open, since opening an avatar's page
    // already sends the request.
    WriteDataFile("Connection.ini", "[connection]\nServer=" + server.HostText() + "\n");
    // The monsters come first, so a request made for them would show up in the final count of two.
    Open(m_Monsters);
    EXPECT_FALSE(Page()->GetClanLabel()->IsVisible());
    EXPECT_FALSE(Page()->IsClanPending());
    Open(m_Rival);
    EXPECT_TRUE(Page()->GetClanLabel()->IsVisible());
    EXPECT_EQ(Page()->GetClanLabel()->GetValueLabel()->GetText(), Text("Clan Loading"));
    EXPECT_FALSE(Page()->IsClanPending()) << "asked on the open's refresh";
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    // These refreshes happen within one open and must add no request; the Open after them hides
    // the dialog first and so asks once more.
    Refresh();
    Refresh();
    Open(m_Rival);
    ASSERT_TRUE(server.WaitForRequests(2, 5000));
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u) << "none for the monsters, none for the refreshes";
    for (const std::string& request : requests)
        EXPECT_EQ(request.rfind("GET /clan.txt?PlayerID=8000&SelfID=2000 HTTP/1.0\r\n", 0), 0u) << request;
}

TEST_F(DDialogDiplomacyTest, AClanReplyFillsTheShownPlayersLabelAndName)
{
    // The page is registered as the client's diplomacy sink, so a reply passed to OnReply below
    // reaches it without a server.
    EXPECT_EQ(m_Controller->GetHtmlClient().Sinks().m_Diplomacy, Page());
    Open(m_Rival);
    TMMIHtmlRequest request;
    request.m_Kind = TMMIHtmlRequest::hkPlayerClan;
    request.m_Succeeded = true;
    struct TCase
    {
        const char* m_Name;
        const char* m_Reply;
        bool m_Hidden;
        std::u16string m_Clan;
        std::u16string m_DisplayName;
    };
    // The cases share one page and run in order, each starting from what the last one left. A
    // reply for 8001 is ignored because 8000 is shown. An empty clan name gives the text for no
    // clan, while an empty full name leaves "Ann" standing. The reply to a hidden page is dropped,
    // so "Bears" and "Bo" never appear.
    const TCase cases[] = {
        {"another player's", "PlayerID=8001\nClanName=\"Wolves\"\n", false, Text("Clan Loading"), u"Rival"},
        {"clan and name", "PlayerID=8000\nClanName=\"Wolves\"\nFullName=\"Ann\"\n", false, u"Wolves", u"Ann"},
        {"no clan, no name", "PlayerID=8000\nClanName=\"\"\nFullName=\"\"\n", false, Text("Clan Empty"), u"Ann"},
        {"while hidden", "PlayerID=8000\nClanName=\"Bears\"\nFullName=\"Bo\"\n", true, Text("Clan Empty"), u"Ann"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        if (c.m_Hidden)
            (void)m_Dialog->Hide();
        m_Controller->GetHtmlClient().OnReply(c.m_Reply, request);
        EXPECT_EQ(Page()->GetClanLabel()->GetValueLabel()->GetText(), c.m_Clan);
        EXPECT_EQ(Page()->GetDisplayName(), c.m_DisplayName);
    }
    Open(m_Rival);
    EXPECT_EQ(Page()->GetDisplayName(), u"Rival") << "each open starts from the element's name";
}
