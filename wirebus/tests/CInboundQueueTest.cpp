#include <gtest/gtest.h>
#include <vector>
#include "wirebus/CInboundQueue.h"
#include "wirebus/tests/CommFixture.h"

namespace
{
class CInboundQueueTest : public CommFixture
{
protected:
    CMsg* Make(uint32_t serial)
    {
        CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 12, c_Fixed, 1);
        EXPECT_NE(msg, nullptr);
        msg->SetSerial(serial);
        return msg;
    }
    TInboundChain Chain(std::initializer_list<uint32_t> serials)
    {
        TInboundChain chain;
        for (uint32_t serial : serials)
            chain.Append(Make(serial));
        return chain;
    }
    // Serials of a chain, freeing its messages.
    static std::vector<uint32_t> Drain(TInboundChain& chain, CInboundQueue& queue)
    {
        std::vector<uint32_t> serials;
        while (CMsg* msg = chain.PopFront())
        {
            serials.push_back(msg->GetSerial());
            queue.NoteDispatched();
            CMsg_delete(msg);
        }
        return serials;
    }

    CInboundQueue m_Queue;
};
}  // namespace

// Chains go in with one operation each, keep their order, and come out whole; what a taker
// holds still counts until it has been dispatched, and a chain put back goes in front.
TEST_F(CInboundQueueTest, ChainsKeepTheirOrderAndTheCountsFollowThem)
{
    TInboundChain first = Chain({1, 2, 3});
    const uint64_t bytes = first.m_Bytes;
    EXPECT_EQ(first.m_Count, 3u);
    EXPECT_EQ(bytes, 3u * TInboundChain::BytesOf(*CMsg::FromRecord(first.m_Head)));
    m_Queue.PushChain(first);
    EXPECT_TRUE(first.IsEmpty());
    m_Queue.Push(Make(4));
    TInboundChain empty;
    m_Queue.PushChain(empty);
    EXPECT_EQ(m_Queue.GetCount(), 4u);
    EXPECT_EQ(m_Queue.GetBytes(), bytes / 3 * 4);
    EXPECT_TRUE(m_Queue.GetEvent().IsSet());

    TInboundChain taken = m_Queue.TakeAll();
    EXPECT_FALSE(m_Queue.GetEvent().IsSet());
    EXPECT_EQ(m_Queue.GetBytes(), 0u);
    EXPECT_EQ(m_Queue.GetCount(), 4u) << "taken, not yet dispatched";
    CMsg* one = taken.PopFront();
    EXPECT_EQ(one->GetSerial(), 1u);
    m_Queue.NoteDispatched();
    CMsg_delete(one);
    EXPECT_EQ(m_Queue.GetCount(), 3u);

    // A stopping taker puts the rest back in front of what arrived meanwhile.
    m_Queue.Push(Make(5));
    m_Queue.PushFront(taken);
    EXPECT_EQ(m_Queue.GetCount(), 4u);
    EXPECT_EQ(m_Queue.Pop()->GetSerial(), 2u);  // Pop still takes one at a time
    TInboundChain rest = m_Queue.TakeAll();
    EXPECT_EQ(Drain(rest, m_Queue), (std::vector<uint32_t>{3, 4, 5}));
    EXPECT_EQ(m_Queue.GetCount(), 0u);
    EXPECT_TRUE(m_Queue.TakeAll().IsEmpty());
    m_Queue.Clear();
}

TEST_F(CInboundQueueTest, BoundsInMessagesOrBytesTellTheReaderToWait)
{
    const uint32_t each = TInboundChain::BytesOf(*Make(0));
    m_Queue.Clear();
    struct TCase
    {
        const char* m_Name;
        uint32_t m_MaxMessages;
        uint64_t m_MaxBytes;
        uint32_t m_FullAt;  // messages queued when it turns full; 0: never
    };
    const TCase cases[] = {
        {"no bounds", 0, 0, 0},
        {"three messages", 3, 0, 3},
        {"two messages' bytes", 0, 2ull * each, 2},
        {"the smaller bound holds", 5, 2ull * each + 1, 3},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Queue.SetBounds(c.m_MaxMessages, c.m_MaxBytes);
        for (uint32_t n = 1; n <= 6; ++n)
        {
            m_Queue.Push(Make(n));
            const bool full = c.m_FullAt && n >= c.m_FullAt;
            EXPECT_EQ(m_Queue.IsFull(), full) << n;
            EXPECT_EQ(m_Queue.WaitForRoom(0), !full) << n;
        }
        // Nothing is refused at the bound, and taking everything makes room at once.
        TInboundChain taken = m_Queue.TakeAll();
        EXPECT_EQ(taken.m_Count, 6u);
        EXPECT_FALSE(m_Queue.IsFull());
        EXPECT_TRUE(m_Queue.WaitForRoom(0));
        Drain(taken, m_Queue);
    }
}
