#include <gtest/gtest.h>
#include <vector>
#include "rulebook/unit/tests/TTraderWorldFixture.h"

// A is the client's trader, B the other player's. The server notifies both sides of every
// step; "mine" is the side whose controller is the client's player.
class CTraderUnitNegotiationTest : public TTraderWorldFixture
{
protected:
    // An offer body: partner id, number, the first side's amounts and types, the second
    // side's, the money.
    std::vector<uint8_t> Offer(const CTraderUnit& partner, uint8_t number, int32_t money)
    {
        std::vector<uint8_t> body = Id(partner.GetUniqueID());
        body.push_back(number);
        body.insert(body.end(), {4, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0});
        const uint32_t m = static_cast<uint32_t>(money);
        body.insert(body.end(), {static_cast<uint8_t>(m), static_cast<uint8_t>(m >> 8), static_cast<uint8_t>(m >> 16),
                                 static_cast<uint8_t>(m >> 24)});
        return body;
    }
    std::vector<uint8_t> Accept(const CTraderUnit& partner, uint8_t number)
    {
        std::vector<uint8_t> body = Id(partner.GetUniqueID());
        body.push_back(number);
        return body;
    }
};

TEST_F(CTraderUnitNegotiationTest, MyOfferIsAcceptedAndApproved)
{
    // A's own offer comes back from the server to A.
    EXPECT_TRUE(Deliver(*m_Mine, tmNotifyTradeOffer, Offer(*m_Other, 1, 25)));
    EXPECT_EQ(m_Mine->GetTradeState(), OFFER_PENDING);
    ASSERT_NE(m_Mine->GetOffer(), nullptr);
    EXPECT_EQ(m_Mine->GetOffer()->m_Money, 25);
    EXPECT_EQ(m_Mine->GetOffer()->m_MyAmounts[0], 4);
    EXPECT_EQ(TradeNotices(*m_Mine, tnOfferRecorded), 1u);
    // B accepts: A must approve.
    EXPECT_TRUE(Deliver(*m_Other, tmNotifyTradeAccept, Accept(*m_Mine, 1)));
    EXPECT_EQ(m_Mine->GetTradeState(), FINAL_APPROVE);
    EXPECT_EQ(TradeNotices(*m_Mine, tnAccept), 1u);
    EXPECT_TRUE(m_Mine->SendTradeAcceptMsg(m_Other->GetUniqueID()));
    ASSERT_EQ(SentOfType(tmTradeAccept).size(), 1u);
    std::vector<uint8_t> accept = Id(m_Other->GetUniqueID());
    accept.push_back(1);
    EXPECT_EQ(BodyOf(SentOfType(tmTradeAccept)[0]), accept);
    // A's accept comes back: the trade is done.
    EXPECT_TRUE(Deliver(*m_Mine, tmNotifyTradeAccept, Accept(*m_Other, 1)));
    EXPECT_EQ(m_Mine->GetTradeState(), NOT_TRADING);
    EXPECT_EQ(m_Mine->GetOffer(), nullptr);
    EXPECT_EQ(TradeNotices(*m_Mine, tnCompleted), 1u);
}

TEST_F(CTraderUnitNegotiationTest, TheirOfferIsTakenOverWithSidesExchanged)
{
    // B's offer to A: A keeps it with the sides exchanged and the money negated.
    EXPECT_TRUE(Deliver(*m_Other, tmNotifyTradeOffer, Offer(*m_Mine, 7, 40)));
    EXPECT_EQ(m_Mine->GetTradeState(), OFFER_RECEIVED);
    ASSERT_NE(m_Mine->GetOffer(), nullptr);
    const CTraderUnit::TOffer& kept = *m_Mine->GetOffer();
    EXPECT_EQ(kept.m_Other, m_Other->GetUniqueID());
    EXPECT_EQ(kept.m_MyAmounts[0], 2);
    EXPECT_EQ(kept.m_MyResources[0], 3);
    EXPECT_EQ(kept.m_OtherAmounts[0], 4);
    EXPECT_EQ(kept.m_Money, -40);
    EXPECT_EQ(TradeNotices(*m_Mine, tnTradeRequest), 1u);
    EXPECT_EQ(m_Other->GetTradeState(), NOT_TRADING);
    // A accepts and its accept comes back; then B's approval ends it.
    EXPECT_TRUE(Deliver(*m_Mine, tmNotifyTradeAccept, Accept(*m_Other, 7)));
    EXPECT_EQ(m_Mine->GetTradeState(), WAIT_FOR_APPROVE);
    EXPECT_TRUE(Deliver(*m_Other, tmNotifyTradeAccept, Accept(*m_Mine, 7)));
    EXPECT_EQ(m_Mine->GetTradeState(), NOT_TRADING);
    EXPECT_EQ(TradeNotices(*m_Mine, tnAccept), 1u);
    EXPECT_EQ(TradeNotices(*m_Mine, tnCompleted), 1u);
}

TEST_F(CTraderUnitNegotiationTest, CounterOfferAndCancels)
{
    EXPECT_TRUE(Deliver(*m_Mine, tmNotifyTradeOffer, Offer(*m_Other, 1, 0)));
    EXPECT_TRUE(m_Mine->SendTradeCancelMsg(m_Other->GetUniqueID()));
    ASSERT_EQ(SentOfType(tmTradeCancel).size(), 1u);
    EXPECT_EQ(BodyOf(SentOfType(tmTradeCancel)[0]), Id(m_Other->GetUniqueID()));
    // B counters while A's offer is pending.
    EXPECT_TRUE(Deliver(*m_Other, tmNotifyTradeOffer, Offer(*m_Mine, 2, 5)));
    EXPECT_EQ(m_Mine->GetTradeState(), OFFER_RECEIVED);
    EXPECT_EQ(TradeNotices(*m_Mine, tnCounterOffer), 1u);
    // A's counter-offer comes back: pending again.
    EXPECT_TRUE(Deliver(*m_Mine, tmNotifyTradeOffer, Offer(*m_Other, 4, 6)));
    EXPECT_EQ(m_Mine->GetTradeState(), OFFER_PENDING);
    // B cancels: A is reset (kind 6).
    EXPECT_TRUE(Deliver(*m_Other, tmNotifyTradeCancel, Id(m_Mine->GetUniqueID())));
    EXPECT_EQ(m_Mine->GetTradeState(), NOT_TRADING);
    EXPECT_EQ(m_Mine->GetOffer(), nullptr);
    EXPECT_EQ(TradeNotices(*m_Mine, tnOtherCancelled), 1u);
    // A cancels its own (kind 7).
    EXPECT_TRUE(Deliver(*m_Mine, tmNotifyTradeOffer, Offer(*m_Other, 3, 0)));
    EXPECT_TRUE(Deliver(*m_Mine, tmNotifyTradeCancel, Id(m_Other->GetUniqueID())));
    EXPECT_EQ(m_Mine->GetTradeState(), NOT_TRADING);
    EXPECT_EQ(TradeNotices(*m_Mine, tnMineCancelled), 1u);
    // A cancel for a trader that is not the client's is ignored.
    CTraderUnit* third = Trader(0x5002, *m_Monsters, 42, 40);
    EXPECT_TRUE(Deliver(*m_Other, tmNotifyTradeCancel, Id(third->GetUniqueID())));
    EXPECT_EQ(TradeNotices(*third, tnOtherCancelled), 0u);
}

TEST_F(CTraderUnitNegotiationTest, BrokenStepsAreDroppedWithTheStateKept)
{
    EXPECT_TRUE(Deliver(*m_Other, tmNotifyTradeOffer, Offer(*m_Mine, 7, 40)));
    ASSERT_EQ(m_Mine->GetTradeState(), OFFER_RECEIVED);
    struct TCase
    {
        const char* m_Name;
        CTraderUnit* m_Handler;
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
        size_t m_Recoverable;
    };
    const std::vector<TCase> cases = {
        {"repeated offer number", m_Other, tmNotifyTradeOffer, Offer(*m_Mine, 7, 1), 1},
        {"accept with the wrong number", m_Mine, tmNotifyTradeAccept, Accept(*m_Other, 8), 1},
        {"partner that is not a trader", m_Other, tmNotifyTradeOffer, [&] {
             std::vector<uint8_t> body = Id(m_A->GetUniqueID());
             body.resize(37);
             return body;
         }(),
         1},
        {"my own offer to another partner than the kept one", m_Mine, tmNotifyTradeOffer, [&] {
             std::vector<uint8_t> body = Offer(*m_Other, 9, 0);
             const std::vector<uint8_t> other = Id(m_Store->GetUniqueID());
             std::copy(other.begin(), other.end(), body.begin());
             return body;
         }(),
         1},
        {"short body", m_Other, tmNotifyTradeOffer, std::vector<uint8_t>(20, 0), 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TRecordingLogger log;
        EXPECT_TRUE(Deliver(*c.m_Handler, c.m_Id, c.m_Body));
        EXPECT_EQ(m_Mine->GetTradeState(), OFFER_RECEIVED);
        ASSERT_NE(m_Mine->GetOffer(), nullptr);
        EXPECT_EQ(m_Mine->GetOffer()->m_Number, 7);
        EXPECT_EQ(m_Mine->GetOffer()->m_Money, -40);
        EXPECT_EQ(log.Count("Recoverable error."), c.m_Recoverable);
    }
}
