/*
 * Tests the trade page of the info dialog: how it merges two cargos into rows, what its buttons
 * send, and how server replies move its state. Each test opens the page with a starting trade
 * state, drives it through notifications or replies made under the tick lock, then reads back
 * rows, labels, buttons and captured messages. An offer's amount is signed from the client's side:
 * positive is received, negative is given. Captured messages pile up within a test, so counts are
 * compared with a value taken before the click.
 */
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "faceplate/mmi/DDialogTrade.h"
#include "faceplate/mmi/tests/TInfoDialogFixture.h"
#include "platform/bytes/CByteWriter.h"

namespace
{
// The client's trader carries 5 of resource 1 and 3 of resource 2; the monster player's
// trader beside it 4 of resource 2 and 6 of resource 3.
class DDialogTradeTest : public TInfoDialogFixture
{
protected:
    // SetCell takes the cell index, then the quantity, then the resource. Both traders hold
    // resource 2, but in different cells (1 and 0), which lets the tests tell a row index from a
    // cell index.
    void SetUp() override
    {
        TInfoDialogFixture::SetUp();
        m_Mine->SetCell(0, 5, 1);
        m_Mine->SetCell(1, 3, 2);
        m_Other->SetCell(0, 4, 2);
        m_Other->SetCell(1, 6, 3);
    }
    DDialogTrade* Page() const { return static_cast<DDialogTrade*>(m_Dialog->GetPage(dtTrade)); }
    // Hiding first makes this usable again after a case that closed the dialog or left it in
    // another state. The state is set before opening because the page takes its starting state
    // from the dialog. The ASSERT leaves only this helper, not the calling test.
    void Open(int32_t state, CBaseElement* other = nullptr)
    {
        (void)m_Dialog->Hide();
        m_Dialog->SetTradeState(state);
        ASSERT_TRUE(OpenFor(m_Mine, other ? other : m_Other, dtTrade));
    }
    // The scope object holds the tick lock until the call has returned. Click and Reply both go
    // through here, and a new test that notifies the page or delivers a reply should do the same.
    void Locked(const std::function<void()>& call)
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        call();
    }
    // On the amount buttons param sets the step as well: the tests get 1 from 0, 5 from 10, and at
    // least 7 from 60, which is enough to run into either limit.
    void Click(DWnd* button, int32_t param = 0)
    {
        Locked([&] { Page()->OnNotify(button, 2, param); });
    }
    void Reply(int32_t kind, int32_t value)
    {
        Locked([&] { m_Dialog->OnContentReply(m_Mine, kind, value); });
    }
    // Offer and Accept enabled; Cancel always is while the page is open.
    std::pair<bool, bool> Buttons() const
    {
        EXPECT_TRUE(Page()->GetCancelButton()->IsEnabled());
        return {Page()->GetOfferButton()->IsEnabled(), Page()->GetAcceptButton()->IsEnabled()};
    }
    // The other trader's offer as the server hands it on: it gives `gives` of its cells
    // and asks for `asks` of the client trader's, with `money`.
    void ReceiveOffer(const std::vector<uint8_t>& gives, const std::vector<uint8_t>& asks, int32_t money)
    {
        CMsg* msg = CMsg_new(uint32_t(CMsg::c_HeaderSize + CTraderUnit::c_OfferBody), tmNotifyTradeOffer, 1);
        ASSERT_NE(msg, nullptr);
        // The order of the writes is the layout: both halves of the receiving trader's id, one
        // byte, four blocks of six bytes, then the money as 32 bits. Amounts and resources
        // alternate, first for the giving trader and then for the asked one.
        CByteWriter writer(msg->GetBody(), CTraderUnit::c_OfferBody);
        (void)writer.WriteU32(m_Mine->GetUniqueID().GetLowPart());
        (void)writer.WriteU32(m_Mine->GetUniqueID().GetHighPart());
        (void)writer.WriteU8(1);
        // Cells beyond the end of the vector go out as 0, so {0, 2} is written as 0, 2, 0, 0, 0,
        // 0. Every block must fill six bytes or the later fields would shift.
        for (int32_t i = 0; i < 6; ++i)
            (void)writer.WriteU8(i < int32_t(gives.size()) ? gives[size_t(i)] : 0);
        for (int32_t i = 0; i < 6; ++i)
            (void)writer.WriteU8(m_Other->GetCellResource(i));
        for (int32_t i = 0; i < 6; ++i)
            (void)writer.WriteU8(i < int32_t(asks.size()) ? asks[size_t(i)] : 0);
        for (int32_t i = 0; i < 6; ++i)
            (void)writer.WriteU8(m_Mine->GetCellResource(i));
        (void)writer.WriteI32(money);
        // The message is addressed to the offering trader, while its body names the client's
        // trader, so it is m_Other that handles it and m_Mine whose state changes.
        msg->SetElementID(m_Other->GetUniqueID().Get64());
        {
            // The inner block limits the lock to the handling, so it is released before the
            // message is deleted and the state is read.
            CCriticalSectionLock hold(m_Other->GetLock());
            (void)m_Other->HandleMessage(msg);
        }
        CMsg_delete(msg);
        ASSERT_EQ(m_Mine->GetTradeState(), OFFER_RECEIVED);
    }
};
}  // namespace

TEST_F(DDialogTradeTest, TheRowsJoinBothCargosAndTheAmountsStayWithinThem)
{
    Open(0);
    DDialogTrade* page = Page();
    EXPECT_EQ(page->GetTradeState(), 0);
    EXPECT_EQ(Buttons(), std::make_pair(true, false));
    ASSERT_EQ(page->GetRowCount(), 3);
    // Type, own quantity, other quantity. Resource 2 is in both cargos and still makes one row,
    // with 3 on the client's side and 4 on the other's.
    const int32_t expected[3][3] = {{1, 5, 0}, {2, 3, 4}, {3, 0, 6}};
    for (int32_t r = 0; r < 3; ++r)
    {
        SCOPED_TRACE(r);
        EXPECT_EQ(page->GetRow(r).m_Type, expected[r][0]);
        EXPECT_EQ(page->GetRow(r).m_Own, expected[r][1]);
        EXPECT_EQ(page->GetRow(r).m_Other, expected[r][2]);
    }
    for (int32_t j = 0; j < DDialogTrade::c_Lines; ++j)
        EXPECT_EQ(page->GetLine(j).m_Back->IsVisible(), j < 3) << j << ": the money line is off between non-avatars";
    // Three rows fit on the lines of the page, so there is nothing to scroll.
    EXPECT_EQ(page->GetScrollMax(), 0);

    struct TCase
    {
        const char* m_Name;
        bool m_Increase;
        int32_t m_Line;
        int32_t m_Repeat;
        int32_t m_Offer;
        const char16_t* m_Amount;
        const char16_t* m_Own;
        const char16_t* m_Other;
    };
    // The cases build on each other, since the page is not reopened between them. Resource 2 goes
    // from 0 to +1, up to +4, then down to -3. The quantities shown are those after the trade: at
    // +4 the client would have 3 + 4 = 7 and the other 4 - 4 = 0.
    const TCase cases[] = {
        {"one more of resource 2", true, 1, 0, 1, u"+1", u"4", u"3"},
        {"no more than the other holds", true, 1, 60, 4, u"+4", u"7", u"0"},
        {"down to minus the own quantity", false, 1, 60, -3, u"-3", u"0", u"7"},
        {"nothing of resource 1 to receive", true, 0, 60, 0, u"0", u"5", u"0"},
        {"nothing of resource 3 to give", false, 2, 60, 0, u"0", u"0", u"6"},
        {"resource 3 received", true, 2, 10, 5, u"+5", u"5", u"1"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const DDialogTrade::TLine& line = page->GetLine(c.m_Line);
        Click(c.m_Increase ? line.m_Increase : line.m_Decrease, c.m_Repeat);
        EXPECT_EQ(page->GetRow(c.m_Line).m_Offer, c.m_Offer);
        EXPECT_EQ(line.m_Amount->GetText(), c.m_Amount);
        EXPECT_EQ(line.m_OwnQuantity->GetText(), c.m_Own);
        EXPECT_EQ(line.m_OtherQuantity->GetText(), c.m_Other);
    }
    // Resource 2 given back to -3: three from the own second cell, five taken from the
    // other's second cell.
    Click(page->GetLine(1).m_Decrease, 60);
    // Turns the signed row amounts into amounts per cell, which GetGiven and GetTaken then return.
    // Row 1 stands at -3 and row 2 at +5, left there by the last case.
    ASSERT_TRUE(page->UpdateTradeAmounts());
    EXPECT_EQ(page->GetGiven(), (std::array<uint8_t, 6>{0, 3, 0, 0, 0, 0}));
    EXPECT_EQ(page->GetTaken(), (std::array<uint8_t, 6>{0, 5, 0, 0, 0, 0}));
}

TEST_F(DDialogTradeTest, AnOfferSendsMessage248AndWaitsWithTheTraderLocked)
{
    Open(0);
    Click(Page()->GetLine(1).m_Decrease, 0);
    // Param 10 asks for 5 of resource 3, and the click before it gives 1 of resource 2.
    Click(Page()->GetLine(2).m_Increase, 10);
    const size_t before = SentOfType(tmTradeOffer).size();
    Click(Page()->GetOfferButton());
    const std::vector<TCapturedMsg> sent = SentOfType(tmTradeOffer);
    ASSERT_EQ(sent.size(), before + 1);
    std::vector<uint8_t> body = Id(m_Other->GetUniqueID());
    // After the other trader's id come the given amounts (1 from cell 1), the client's resources
    // (1, 2), the taken amounts (5 from cell 1), the other's resources (2, 3) and four zero bytes
    // of money.
    for (const uint8_t b : {0, 1, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0})
        body.push_back(b);
    EXPECT_EQ(BodyOf(sent.back()), body);
    EXPECT_EQ(ElementOf(sent.back()), m_Mine->GetUniqueID().Get64());
    EXPECT_EQ(Page()->GetTradeState(), 3);
    EXPECT_EQ(Buttons(), std::make_pair(false, false));
    EXPECT_FALSE(Page()->GetLine(0).m_Increase->IsEnabled());
}

// In these cases kind 0 carries a result in its value: 2 is the time-out, which leaves a waiting
// page waiting, and 1 is a refusal, which puts it back to state 0. The other kinds are sent with
// value 0.
TEST_F(DDialogTradeTest, TheRepliesMoveTheStateAsTheExchangeGoes)
{
    struct TCase
    {
        const char* m_Name;
        int32_t m_State;
        int32_t m_Kind;
        int32_t m_Value;
        int32_t m_After;  // -1: the dialog closed
        std::pair<bool, bool> m_Buttons;
        const char* m_Text;  // shown on closing
    };
    const TCase cases[] = {
        {"own offer acknowledged", 3, 1, 0, 4, {false, false}, nullptr},
        {"own offer: the time-out waits on", 3, 0, 2, 3, {false, false}, nullptr},
        {"a counter-offer", 4, 3, 0, 5, {true, true}, nullptr},
        {"the final offer", 4, 4, 0, 6, {false, true}, nullptr},
        {"the other's cancel notice is not the end", 4, 6, 0, 4, {false, false}, nullptr},
        {"acknowledged offer: the time-out waits on", 4, 0, 2, 4, {false, false}, nullptr},
        {"an unexpected kind resumes the page", 4, 2, 0, 0, {true, false}, nullptr},
        {"a refusal resumes the page", 3, 0, 1, 0, {true, false}, nullptr},
        {"own acceptance acknowledged", 7, 1, 0, 8, {false, false}, nullptr},
        {"acceptance: the time-out waits on", 8, 0, 2, 8, {false, false}, nullptr},
        {"completed", 8, 5, 0, -1, {false, false}, "Dialog Trade Complete Success"},
        {"cancelled by the server", 5, 7, 0, -1, {false, false}, "Dialog Trade Canceled By Server"},
        {"a reply while answering changes nothing", 2, 3, 0, 2, {true, true}, nullptr},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        Open(0);
        // The waits begin where an offer or an acceptance left the page.
        if (c.m_State == 3 || c.m_State == 4)
            Click(Page()->GetOfferButton());
        // The acknowledgement moves state 3 to 4, so both waiting states are reached by the page's
        // own path instead of being set.
        if (c.m_State == 4)
            Reply(1, 0);
        if (c.m_State != 3 && c.m_State != 4)
        {
            // The remaining states are forced, and the buttons have to be set to match, because
            // the expected pairs include what a reply leaves untouched.
            Page()->SetTradeState(c.m_State);
            Locked([&] { Page()->EnableInterface(c.m_State == 2 || c.m_State == 5); });
            if (c.m_State == 2)
                Page()->GetAcceptButton()->Enable(true, true);
            if (c.m_State == 7 || c.m_State == 8)
            {
                Page()->GetOfferButton()->Enable(false, true);
                Page()->GetAcceptButton()->Enable(false, true);
            }
        }
        ASSERT_EQ(Page()->GetTradeState(), c.m_State);
        Reply(c.m_Kind, c.m_Value);
        // A closed dialog is judged by its last message line. The continue is needed because the
        // button check expects an open page.
        if (c.m_After < 0)
        {
            EXPECT_FALSE(m_Dialog->IsOpen());
            EXPECT_EQ(m_Controller->GetLastMessageLine(), Text(c.m_Text));
            continue;
        }
        EXPECT_TRUE(m_Dialog->IsOpen());
        EXPECT_EQ(Page()->GetTradeState(), c.m_After);
        EXPECT_EQ(Buttons(), c.m_Buttons);
    }
    // Another trader's reply is not the page's.
    Open(0);
    Click(Page()->GetOfferButton());
    // Kind 1 from the client's own trader would have moved state 3 to 4, so staying at 3 shows
    // that the sender is checked.
    Locked([&] { m_Dialog->OnContentReply(m_Other, 1, 0); });
    EXPECT_EQ(Page()->GetTradeState(), 3);
}

TEST_F(DDialogTradeTest, AReceivedOfferIsShownAndAcceptedAndCancelStaysSilentAfterAnAcceptance)
{
    // The other gives 2 of resource 3 and asks 1 of resource 1 and 50 MFU.
    ReceiveOffer({0, 2}, {1}, 50);
    Open(DDialogTrade::tsAnswering);
    DDialogTrade* page = Page();
    EXPECT_EQ(Buttons(), std::make_pair(true, true));
    EXPECT_EQ(page->GetRow(0).m_Offer, -1);
    EXPECT_EQ(page->GetRow(1).m_Offer, 0);
    EXPECT_EQ(page->GetRow(2).m_Offer, 2);
    EXPECT_EQ(page->GetRow(DDialogTrade::c_MoneyRow).m_Offer, -50);
    // A changed amount takes Accept away until the next answer.
    Click(page->GetLine(1).m_Increase);
    EXPECT_EQ(Buttons(), std::make_pair(true, false));
    Click(page->GetLine(1).m_Decrease);
    // Putting the amount back does not count as an answer, so the test enables Accept by hand
    // before clicking it.
    page->GetAcceptButton()->Enable(true, true);
    const size_t accepts = SentOfType(tmTradeAccept).size();
    Click(page->GetAcceptButton());
    EXPECT_EQ(SentOfType(tmTradeAccept).size(), accepts + 1);
    EXPECT_EQ(page->GetTradeState(), 7);
    EXPECT_EQ(Buttons(), std::make_pair(false, false));
    const size_t cancels = SentOfType(tmTradeCancel).size();
    Click(page->GetCancelButton());
    EXPECT_EQ(SentOfType(tmTradeCancel).size(), cancels) << "the acceptance stands";
    EXPECT_FALSE(m_Dialog->IsOpen());
    // Answering instead: Cancel tells the other side.
    Open(DDialogTrade::tsAnswering);
    Click(Page()->GetCancelButton());
    EXPECT_EQ(SentOfType(tmTradeCancel).size(), cancels + 1);
    EXPECT_FALSE(m_Dialog->IsOpen());
}

TEST_F(DDialogTradeTest, TwoOwnTradersAcceptWithAnOfferAndTheReplyCompletes)
{
    CTraderUnit* second = Trader(0x3002, *m_Avatar, 40, 39);
    second->SetCell(0, 2, 4);
    // No page is asked for here, and the dialog must pick the trade page by itself for two traders
    // of the same player.
    ASSERT_TRUE(OpenFor(m_Mine, second));
    ASSERT_EQ(m_Dialog->GetCurrentPage(), Page());
    EXPECT_EQ(Page()->GetTradeState(), 1);
    EXPECT_EQ(Buttons(), std::make_pair(false, true));
    Click(Page()->GetLine(2).m_Increase, 10);
    EXPECT_EQ(Buttons(), std::make_pair(false, true)) << "own traders keep Accept";
    const size_t offers = SentOfType(tmTradeOffer).size();
    // Between own traders Accept sends an offer message and the state stays 1, so only the
    // disabled buttons show that a reply is awaited.
    Click(Page()->GetAcceptButton());
    EXPECT_EQ(SentOfType(tmTradeOffer).size(), offers + 1);
    EXPECT_EQ(Page()->GetTradeState(), 1);
    EXPECT_EQ(Buttons(), std::make_pair(false, false));
    Reply(0, 2);
    EXPECT_EQ(Buttons(), std::make_pair(false, true)) << "the time-out gives the page back";
    Click(Page()->GetAcceptButton());
    // The acknowledgement alone completes this trade, with no kind 5 reply as in an exchange with
    // another player.
    Reply(1, 0);
    EXPECT_FALSE(m_Dialog->IsOpen());
    EXPECT_EQ(m_Controller->GetLastMessageLine(), Text("Dialog Trade Complete Success"));
}

// OpenFor returns true in both cases although the dialog ends up closed, so its result does not
// tell whether the page stayed. Each side is tried once with an element that is no trader.
TEST_F(DDialogTradeTest, APageOpenedWithoutTwoTradersCloses)
{
    (void)m_Dialog->Hide();
    EXPECT_TRUE(OpenFor(m_A, m_Other, dtTrade));
    EXPECT_FALSE(m_Dialog->IsOpen());
    EXPECT_TRUE(OpenFor(m_Mine, m_Store, dtTrade));
    EXPECT_FALSE(m_Dialog->IsOpen());
}
