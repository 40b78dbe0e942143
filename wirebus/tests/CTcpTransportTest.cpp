/*
 * Runs the TCP transport over real local sockets and checks what the communication objects on top
 * of it deliver, log and report. Some tests join two such objects, while others put a bare socket
 * on one side so that they can send malformed, cut or badly timed bytes. Frame and GoodFrame build
 * those bytes by hand, and WaitPop collects what the reader has placed in the inbound queue. The
 * listener is set up on a port the system picks, and that port is read before the transport moves
 * into its owner. Message types must be registered before traffic starts, since frames are checked
 * against the registrations.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "platform/bytes/CByteWriter.h"
#include "platform/net/CTcpSocket.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CControlFrame.h"
#include "wirebus/transport/CTcpTransport.h"

namespace
{
constexpr uint16_t c_Ping = 200;  // fixed 8 bytes
constexpr uint16_t c_Text = 201;  // variable up to 300 bytes
// Upper limit for each blocking step. A passing run seldom waits that long, so a large value costs
// time only when something fails.
constexpr uint32_t c_WaitMs = 10000;

// Both ends of a connection need the same registrations. The handler numbers 2 and 5 given here
// are the ones the round trip test expects on received messages. A failed ASSERT leaves this
// helper only; the calling test carries on.
void Register(CMsgRegistry& registry)
{
    ASSERT_TRUE(registry.RegisterMsg(c_Ping, 8, 1, 1, false, false, 2, 0, 0, "Ping"));
    ASSERT_TRUE(registry.RegisterMsg(c_Text, 300, 1, 1, false, true, 5, 0, 0, "Text"));
}

// Waits for the next inbound message (null after c_WaitMs).
CMsg* WaitPop(CComm& comm)
{
    // The queue is tried before the event, so a message that is already there is returned without
    // waiting. A signal only prompts another Pop; if that finds nothing the loop waits again, with
    // the full time limit starting anew.
    CInboundQueue& queue = comm.GetInboundQueue();
    for (;;)
    {
        if (CMsg* msg = queue.Pop())
            return msg;
        if (queue.GetEvent().Wait(c_WaitMs) != wrSignalled)
            return nullptr;
    }
}

// A frame: length, header bytes 4-40 and the body, as a peer writes it.
std::vector<uint8_t> Frame(uint32_t length, uint16_t typeWord, uint16_t dataLen, size_t bodySize, uint32_t serial = 0)
{
    // 4 bytes of length word, 37 of header (offsets 4 to 40) and the body, so an 8-byte body gives
    // a frame of 49 bytes.
    std::vector<uint8_t> frame(4 + 37 + bodySize, 0);
    CByteWriter writer(frame.data(), frame.size());
    // The length, like the data length further down, is written as given and never derived from
    // bodySize. That lets a test state sizes that contradict the bytes that follow.
    writer.WriteU32(length);
    writer.WriteU32(serial);
    writer.WriteZeros(8);  // 8-15
    writer.WriteU8(0);     // 16
    writer.WriteU16(typeWord);
    writer.WriteU16(dataLen);
    writer.WriteZeros(20);  // 21-40
    // Body byte i holds 0xA0 + i, reduced to 8 bits. Byte 0 is 0xA0, and byte 299 is 160 + 299 =
    // 459, which wraps to 203.
    for (size_t i = 0; i < bodySize; ++i)
        writer.WriteU8(static_cast<uint8_t>(0xA0 + i));
    return frame;
}

// The length word counts what follows it and not itself: 37 + 8 = 45 for a frame of 49 bytes.
std::vector<uint8_t> GoodFrame(uint32_t serial)
{
    return Frame(37 + 8, c_Ping, 8, 8, serial);
}

// A listening communication object and a raw socket connected to it, to write frames a
// real client would never send.
class RawPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Server = std::make_unique<CComm>(nullptr);
        CComm::SetCurrent(m_Server.get());  // cleared when it is deleted
        Register(m_Server->GetRegistry());
        auto listener = std::make_unique<CTcpTransport>();
        // Port 0 asks the system for a free port, so tests running side by side do not collide.
        ASSERT_TRUE(listener->ListenOn("127.0.0.1", 0));
        // Read while `listener` still owns the transport; the move into SetTransport leaves the
        // pointer null.
        const uint16_t port = listener->GetListenPort();
        ASSERT_NE(port, 0);
        ASSERT_TRUE(m_Server->SetTransport(std::move(listener)));
        ASSERT_TRUE(m_Server->Start());
        ASSERT_TRUE(m_Peer.Connect("127.0.0.1", port, c_WaitMs));
    }

    // A failed ASSERT ends this helper and marks the test as failed, but the test body goes on
    // with its next statement.
    void Write(const std::vector<uint8_t>& bytes)
    {
        ASSERT_EQ(m_Peer.SendAll(bytes.data(), bytes.size(), c_WaitMs), nrOk);
    }

    // Members are destroyed in reverse order, so the peer socket goes before the server it talks
    // to.
    std::unique_ptr<CComm> m_Server;
    CTcpSocket m_Peer;
};
}  // namespace

// Three client threads send at once and the server must receive all 600 messages, with the order
// kept within each thread. One message then travels the other way, and finally the client stops
// and the server has to notice.
TEST(CTcpTransportTest, RoundTripBetweenTwoThreadsBothWays)
{
    auto server = std::make_unique<CComm>(nullptr);
    Register(server->GetRegistry());
    auto listener = std::make_unique<CTcpTransport>();
    ASSERT_TRUE(listener->ListenOn("127.0.0.1", 0));
    const uint16_t port = listener->GetListenPort();
    ASSERT_TRUE(server->SetTransport(std::move(listener)));
    ASSERT_TRUE(server->Start());

    CComm* raw = nullptr;
    // CMsg_new and CMsg_Send take no communication object, so it matters which one is current. The
    // client comes from CommCreate, whereas the server is constructed directly and never passed to
    // SetCurrent here.
    ASSERT_TRUE(CommCreate(nullptr, &raw));
    std::unique_ptr<CComm> client(raw);
    Register(client->GetRegistry());
    auto connection = std::make_unique<CTcpTransport>();
    ASSERT_TRUE(connection->SetServer("localhost", port));
    ASSERT_TRUE(client->SetTransport(std::move(connection)));
    ASSERT_TRUE(client->Start());

    constexpr int c_Threads = 3;
    constexpr int c_PerThread = 200;
    std::vector<std::thread> senders;
    for (int t = 0; t < c_Threads; ++t)
        senders.emplace_back([t] {
            // Even values of i send a fixed Ping, odd ones a Text. The receiving loop works out
            // type, handler, name and length from i alone.
            for (int i = 0; i < c_PerThread; ++i)
            {
                CMsg* msg = CMsg_new(CMsg::c_HeaderSize + (i % 2 ? 300 : 8), i % 2 ? c_Text : c_Ping, 1);
                // Inside the lambda a failed ASSERT returns from this thread's function only. The
                // missing messages then show up as a timeout in the receiving loop.
                ASSERT_NE(msg, nullptr);
                // The thread number goes in the upper 32 bits and the index in the lower: thread
                // 2, message 5 becomes 0x0000000200000005. The receiver splits it again to know
                // whom to check.
                msg->SetElementID((uint64_t(t) << 32) | uint32_t(i));
                msg->SetSeq(uint32_t(i));
                // The message is allocated for 300 bytes and then cut to i bytes, 1 to 199, so
                // that many different lengths of the variable type cross the wire.
                if (i % 2)
                    msg->SetDataLen(static_cast<uint16_t>(i));
                for (uint16_t b = 0; b < msg->GetDataLen(); ++b)
                    msg->GetData()[b] = static_cast<uint8_t>(t + b);
                EXPECT_TRUE(CMsg_Send(msg, 1));
            }
        });
    // All senders must be finished before the flush, otherwise the backlog could grow again before
    // it is compared with 0.
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_TRUE(client->FlushOutbound());
    EXPECT_EQ(client->GetTransport()->GetBacklog(), 0u);

    // Holds the next index expected from each thread. Messages of different threads may interleave
    // freely, but within one thread the indices must run 0, 1, 2 without a gap.
    std::vector<int> next(c_Threads, 0);
    for (int n = 0; n < c_Threads * c_PerThread; ++n)
    {
        CMsg* msg = WaitPop(*server);
        ASSERT_NE(msg, nullptr) << "after " << n;
        const int t = static_cast<int>(msg->GetElementID() >> 32);
        const int i = static_cast<int>(msg->GetElementID() & 0xFFFFFFFFu);
        ASSERT_TRUE(t >= 0 && t < c_Threads);
        EXPECT_EQ(i, next[t]++) << "each thread's messages keep their order";
        EXPECT_EQ(msg->GetType(), i % 2 ? c_Text : c_Ping);
        EXPECT_EQ(msg->GetHandlerType(), i % 2 ? 5 : 2);
        EXPECT_STREQ(msg->GetName(), i % 2 ? "Text" : "Ping");
        EXPECT_EQ(msg->GetDataLen(), i % 2 ? i : 8);
        EXPECT_EQ(msg->GetSeq(), uint32_t(i));
        // The senders set no serial, so a nonzero one must have been assigned on the way. The
        // answer further down sets 555 itself and must keep it.
        EXPECT_NE(msg->GetSerial(), 0u);
        // The guard keeps the index below from becoming -1 if a wrong length of 0 arrives. For
        // thread 2 and i = 199 the last byte is 2 + 198 = 200.
        if (msg->GetDataLen() > 0)
        {
            EXPECT_EQ(msg->GetData()[msg->GetDataLen() - 1], static_cast<uint8_t>(t + msg->GetDataLen() - 1));
        }
        CMsg_delete(msg);
    }

    // And back: the server answers with a message of its own.
    CMsg* answer = CMsg_new(CMsg::c_HeaderSize + 8, c_Ping, 1);
    ASSERT_NE(answer, nullptr);
    answer->SetSerial(555);
    answer->SetSourceServer(0x0000000100000001ull);
    answer->GetData()[7] = 0x77;
    EXPECT_TRUE(server->Send(answer, 0));
    CMsg* got = WaitPop(*client);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->GetSerial(), 555u);
    EXPECT_EQ(got->GetSourceServer(), 0x0000000100000001ull);
    EXPECT_EQ(got->GetData()[7], 0x77);
    CMsg_delete(got);
    // Poll gives 1 while the connection stands, and 0 on the server once the loss has been
    // reported.
    EXPECT_EQ(client->Poll(), 1);
    EXPECT_EQ(server->Poll(), 1);

    // The client hangs up: the server learns it through the disconnection message.
    client->Stop();
    CMsg* lost = WaitPop(*server);
    ASSERT_NE(lost, nullptr);
    // The loss arrives through the same queue as ordinary messages and is told apart by type 3
    // with 3 as its first data byte.
    EXPECT_EQ(lost->GetType(), 3);
    EXPECT_EQ(lost->GetData()[0], 3);
    CMsg_delete(lost);
    EXPECT_EQ(server->Poll(), 0);
    client.reset();
    server.reset();
}

// Each of the four bad frames has a length word that matches the bytes actually written, so the
// reader can step over it and find the next frame. The good frame at the end proves that the
// stream is still in step.
TEST_F(RawPeerTest, BadFramesAreDroppedAndTheStreamGoesOn)
{
    testing::internal::CaptureStderr();
    Write(Frame(37 + 4, 999, 4, 4));           // unknown id
    // Ping is registered with a fixed size of 8, so a consistent frame with 9 data bytes still
    // matches nothing.
    Write(Frame(37 + 9, c_Ping, 9, 9));        // size fits no registration
    Write(Frame(37 + 8, c_Ping, 4, 8));        // data length differs from the body
    std::vector<uint8_t> tooShort(4 + 20, 0);  // a 20-byte frame: shorter than a header
    // The length word is little-endian, so setting its first byte alone gives 20.
    tooShort[0] = 20;
    Write(tooShort);
    Write(GoodFrame(31));
    CMsg* msg = WaitPop(*m_Server);
    // The capture is ended before the first ASSERT, which could otherwise leave the test with
    // stderr still redirected. The text is also needed for the failure messages.
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(msg, nullptr) << log;
    EXPECT_EQ(msg->GetSerial(), 31u);
    EXPECT_EQ(msg->GetData()[0], 0xA0);
    CMsg_delete(msg);
    size_t lines = 0;
    // Counts the log entries by searching on from one past the last hit. Four are expected, one
    // for each dropped frame and none for the good one.
    for (size_t at = log.find("Recoverable error."); at != std::string::npos; at = log.find("Recoverable error.", at + 1))
        ++lines;
    EXPECT_EQ(lines, 4u) << log;
    EXPECT_NE(log.find("unregistered type id"), std::string::npos) << log;
    EXPECT_EQ(m_Server->Poll(), 1);
    EXPECT_EQ(m_Server->GetInboundQueue().GetCount(), 0u);
}

// Here the length word itself cannot be believed, so there is no known place where the next frame
// would begin. The connection is given up instead of one frame being skipped.
TEST_F(RawPeerTest, UntrustworthyLengthClosesTheConnection)
{
    testing::internal::CaptureStderr();
    // 37 + 65536 = 65573, one more than a header plus the largest data length a 16-bit field can
    // state. No body is sent, so the length word alone must trigger the refusal.
    Write(Frame(37 + 65536, c_Text, 0, 0));
    CMsg* msg = WaitPop(*m_Server);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(msg, nullptr) << log;
    EXPECT_EQ(msg->GetType(), 3);
    EXPECT_EQ(msg->GetData()[0], 3);
    CMsg_delete(msg);
    EXPECT_NE(log.find("Recoverable error. Frame length 65573"), std::string::npos) << log;
    EXPECT_EQ(m_Server->Poll(), 0);
    // Sends after the loss are dropped, not queued for ever.
    CMsg* late = CMsg_new(CMsg::c_HeaderSize + 8, c_Ping, 1);
    ASSERT_NE(late, nullptr);
    EXPECT_FALSE(m_Server->Send(late, 0));
    EXPECT_EQ(m_Server->GetTransport()->GetBacklog(), 0u);
}

TEST_F(RawPeerTest, TruncatedFrameIsDroppedAndTheLossReported)
{
    testing::internal::CaptureStderr();
    std::vector<uint8_t> frame = GoodFrame(5);
    // Leaves 46 of 49 bytes while the length word still announces 45 after itself, so the reader
    // is 3 bytes short when the peer closes.
    frame.resize(frame.size() - 3);
    Write(frame);
    m_Peer.Close();
    CMsg* msg = WaitPop(*m_Server);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(msg, nullptr) << log;
    EXPECT_EQ(msg->GetType(), 3) << "only the disconnection message arrives";
    CMsg_delete(msg);
    EXPECT_NE(log.find("Recoverable error. Truncated frame"), std::string::npos) << log;
    EXPECT_EQ(m_Server->GetInboundQueue().GetCount(), 0u);
}

// A peer that writes while we stop must still read everything we sent: closing with its
// bytes unread would reset the connection and could throw away what it had not read yet.
TEST_F(RawPeerTest, StopLeavesThePeerEverythingSentAndReadsWhatItStillWrites)
{
    constexpr int c_Count = 2000;
    // The peer reads nothing during this loop: 2000 frames of 49 bytes, 98000 bytes in all, are
    // sent before it takes the first.
    for (int i = 0; i < c_Count; ++i)
    {
        CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 8, c_Ping, 1);
        ASSERT_NE(msg, nullptr);
        msg->SetSeq(uint32_t(i));
        ASSERT_TRUE(m_Server->Send(msg, 0));
    }
    ASSERT_TRUE(m_Server->FlushOutbound());
    // Stop gets a thread of its own, so that this one can write and read as the peer while the
    // stop is in progress.
    std::thread stopper([this] { m_Server->Stop(); });
    // Gives Stop time to get under way, so that the frame written next arrives during it and not
    // before.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Write(GoodFrame(77));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    int frames = 0;
    std::vector<uint8_t> frame(4 + 37 + 8);
    // Runs until a receive fails, which is expected when the server has ended its side after the
    // last frame. The count then shows whether any were lost.
    while (m_Peer.ReceiveAll(frame.data(), frame.size(), c_WaitMs) == nrOk)
    {
        EXPECT_EQ(frame[0], 37 + 8);
        ++frames;
    }
    EXPECT_EQ(frames, c_Count);
    m_Peer.Close();
    stopper.join();
    // Pop is enough after the join: Stop has returned, so there is nothing further to wait for.
    CMsg* late = m_Server->GetInboundQueue().Pop();
    ASSERT_NE(late, nullptr) << "what the peer wrote while we stopped is still read";
    EXPECT_EQ(late->GetSerial(), 77u);
    CMsg_delete(late);
}

// At its bound the inbound queue stops the reader: what waits stays put while the peer keeps
// writing (TCP holds it back), and once the queue is emptied reading resumes. Every frame
// arrives, in order, and the pause and the resumption are logged.
TEST_F(RawPeerTest, ReadingPausesAtTheQueueBoundAndResumesWithNothingLost)
{
    constexpr uint32_t c_Frames = 4000;
    constexpr uint32_t c_Bound = 50;
    // One read takes up to 256 KiB: the queue can pass its bound by that much.
    constexpr uint32_t c_Overshoot = 256 * 1024 / (4 + 37 + 300) + 1;
    CInboundQueue& queue = m_Server->GetInboundQueue();
    // The bound is set before the writer starts, so the whole stream is read under it.
    queue.SetBounds(c_Bound, 0);
    testing::internal::CaptureStderr();
    std::vector<uint8_t> stream;
    for (uint32_t serial = 1; serial <= c_Frames; ++serial)
    {
        const std::vector<uint8_t> frame = Frame(37 + 300, c_Text, 300, 300, serial);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // Sending needs its own thread: once reading pauses and the socket buffers fill, SendAll
    // blocks until this thread empties the queue. The stream is used by reference and must live
    // until the join.
    std::thread writer([&] { EXPECT_EQ(m_Peer.SendAll(stream.data(), stream.size(), c_WaitMs), nrOk); });

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(c_WaitMs);
    while (queue.GetCount() < c_Bound && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Lets a read that was under way when the bound was reached finish, so that the sampled count
    // is a settled one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uint32_t held = queue.GetCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(queue.GetCount(), held) << "nothing is read while the queue is full";
    EXPECT_GE(held, c_Bound);
    // Each frame is 341 bytes, so a read of 262144 bytes holds 768 whole ones. One more allows for
    // a frame begun in an earlier read, which gives 769 and a limit of 50 + 769 = 819.
    EXPECT_LE(held, c_Bound + c_Overshoot);
    EXPECT_TRUE(queue.IsFull());

    uint32_t next = 1;
    while (next <= c_Frames)
    {
        if (queue.GetEvent().Wait(c_WaitMs) != wrSignalled)
            break;
        // Takes everything queued in one go, which brings the count below the bound and lets
        // reading resume. The messages now belong to this loop, which deletes each one.
        TInboundChain taken = queue.TakeAll();
        while (CMsg* msg = taken.PopFront())
        {
            EXPECT_EQ(msg->GetSerial(), next);
            EXPECT_EQ(msg->GetDataLen(), 300u);
            EXPECT_EQ(msg->GetData()[299], static_cast<uint8_t>(0xA0 + 299));
            ++next;
            queue.NoteDispatched();
            CMsg_delete(msg);
        }
    }
    // Everything since the thread started uses EXPECT or break, never ASSERT, so this join is
    // always reached. Destroying a thread that is still joinable would end the process.
    writer.join();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(next, c_Frames + 1) << "frames lost";
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_NE(log.find("reading paused"), std::string::npos) << log;
    EXPECT_NE(log.find("reading resumed"), std::string::npos) << log;
    EXPECT_EQ(m_Server->Poll(), 1);
}

// Frames arrive many to a read and split anywhere; a frame whose rest never comes is a loss.
TEST(CTcpTransportTest, FramesSplitAnywhereAreJoinedAndAStalledFrameIsALoss)
{
    auto server = std::make_unique<CComm>(nullptr);
    CComm::SetCurrent(server.get());
    Register(server->GetRegistry());
    auto listener = std::make_unique<CTcpTransport>();
    ASSERT_TRUE(listener->ListenOn("127.0.0.1", 0));
    // Set before the transport moves into the server. The stalled frame at the end relies on these
    // short times, since its peer stays connected.
    listener->SetTimeouts(1000, 300);
    const uint16_t port = listener->GetListenPort();
    ASSERT_TRUE(server->SetTransport(std::move(listener)));
    ASSERT_TRUE(server->Start());
    CTcpSocket peer;
    ASSERT_TRUE(peer.Connect("127.0.0.1", port, c_WaitMs));

    std::vector<uint8_t> stream;
    for (uint32_t serial = 1; serial <= 3; ++serial)
    {
        const std::vector<uint8_t> frame = GoodFrame(serial);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // Cut inside the first length word and inside the third frame's body.
    const size_t cuts[] = {2, stream.size() - 5, stream.size()};
    // Three frames of 49 bytes make 147, so the cuts at 2, 142 and 147 send pieces of 2, 140 and 5
    // bytes.
    size_t from = 0;
    for (size_t cut : cuts)
    {
        ASSERT_EQ(peer.SendAll(stream.data() + from, cut - from, c_WaitMs), nrOk);
        from = cut;
        // The pause makes it likely that each piece arrives in a read of its own. It has to stay
        // well below the timeouts set above, or the gap would count as a stall.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (uint32_t serial = 1; serial <= 3; ++serial)
    {
        CMsg* msg = WaitPop(*server);
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(msg->GetSerial(), serial);
        CMsg_delete(msg);
    }

    testing::internal::CaptureStderr();
    const std::vector<uint8_t> half = GoodFrame(4);
    // Half of 49 is 24 bytes: the complete length word and 20 of the 45 bytes it announces. The
    // socket stays open, so only the timeout can turn this into a loss.
    ASSERT_EQ(peer.SendAll(half.data(), half.size() / 2, c_WaitMs), nrOk);
    CMsg* lost = WaitPop(*server);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(lost, nullptr) << log;
    EXPECT_EQ(lost->GetType(), 3) << "the stalled frame is never delivered";
    CMsg_delete(lost);
    EXPECT_NE(log.find("Recoverable error. Truncated frame"), std::string::npos) << log;
}

// SetServer takes numeric addresses and "localhost" and refuses other host names, an address with
// a port attached, and empty or null text.
TEST(CTcpTransportSettings, AddressesNeedNoLookUp)
{
    struct TCase
    {
        const char* m_Address;
        bool m_Accepted;
    };
    const TCase cases[] = {
        {"127.0.0.1", true},
        {"::1", true},
        {"localhost", true},
        {"10.1.2.3", true},
        {"game.example.org", false},
        {"", false},
        {"127.0.0.1:80", false},
        {nullptr, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Address ? c.m_Address : "(null)");
        // A new transport for each case, so an address accepted earlier cannot influence the next
        // result.
        CTcpTransport transport;
        EXPECT_EQ(transport.SetServer(c.m_Address, 7878), c.m_Accepted);
    }
    CTcpTransport transport;
    // The address is one accepted above, so only port 0 can be the reason for the refusal.
    EXPECT_FALSE(transport.SetServer("127.0.0.1", 0));
}

TEST(CTcpTransportSettings, RefusedConnectionFailsStart)
{
    // A port that was just free: nothing listens there.
    uint16_t port = 0;
    {
        // The probe exists only to learn a free port number; leaving the block destroys it and
        // releases the port before the transport tries to connect.
        CTcpSocket probe;
        ASSERT_TRUE(probe.Listen("127.0.0.1", 0));
        port = probe.GetLocalPort();
    }
    CComm comm(nullptr);
    auto transport = std::make_unique<CTcpTransport>();
    ASSERT_TRUE(transport->SetServer("127.0.0.1", port));
    transport->SetTimeouts(2000, 2000);
    ASSERT_TRUE(comm.SetTransport(std::move(transport)));
    EXPECT_FALSE(comm.Start());
    EXPECT_FALSE(comm.IsStarted());
    EXPECT_EQ(comm.Poll(), 1) << "nothing started has nothing that failed: a login may connect later";
    EXPECT_EQ(comm.GetInboundQueue().GetCount(), 0u) << "a connection never made is not a lost one";
}

namespace
{
// Reads one frame from a raw socket: its length word and payload.
bool ReadFrame(CTcpSocket& socket, uint32_t& word, std::vector<uint8_t>& payload)
{
    uint8_t head[4];
    if (socket.ReceiveAll(head, 4, c_WaitMs) != nrOk)
        return false;
    // Assembles the word from its lowest byte up, independent of the byte order of the machine.
    word = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    // The top bit marks a control frame and is not part of the size: 0x80000003 means 3 payload
    // bytes.
    payload.resize(word & 0x7FFFFFFFu);
    return socket.ReceiveAll(payload.data(), payload.size(), c_WaitMs) == nrOk;
}

// The marker is the first body byte. A raw peer finds it at payload offset 37, right after the
// header.
void SendPing(CComm& comm, uint8_t marker)
{
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 8, c_Ping, 1);
    ASSERT_NE(msg, nullptr);
    msg->GetData()[0] = marker;
    EXPECT_TRUE(comm.Send(msg, 0));
}

// The first four bytes read as 0x80000003, the control mark plus a size of 3. The payload is kind
// 7 in two bytes and then the marker, at offset 2.
std::vector<uint8_t> ControlFrame(uint8_t marker)
{
    return {3, 0, 0, 0x80, 7, 0, marker};
}
}  // namespace

// A control frame leaves between the messages sent before and after it, also when all of
// them wait for the peer; after the peer, the listener takes the next one on the same port.
TEST(CTcpTransportTest, ControlFramesKeepTheirPlaceAndTheListenerTakesTheNextPeer)
{
    auto server = std::make_unique<CComm>(nullptr);
    CComm::SetCurrent(server.get());
    Register(server->GetRegistry());
    auto owned = std::make_unique<CTcpTransport>();
    // Ownership moves to the server below. This plain pointer stays usable for as long as the
    // server keeps the transport.
    CTcpTransport* listener = owned.get();
    ASSERT_TRUE(listener->ListenOn("127.0.0.1", 0));
    const uint16_t port = listener->GetListenPort();
    ASSERT_TRUE(server->SetTransport(std::move(owned)));
    ASSERT_TRUE(server->Start());

    SendPing(*server, 1);
    ASSERT_TRUE(listener->SendControl(ControlFrame(0xC1)));
    SendPing(*server, 2);
    SendPing(*server, 3);
    ASSERT_TRUE(listener->SendControl(ControlFrame(0xC2)));
    EXPECT_EQ(listener->GetBacklog(), 5u) << "nothing goes before the peer comes";
    EXPECT_FALSE(listener->SendControl({1, 0, 0, 0, 0})) << "a game length word is not a control frame";

    std::vector<int> order;
    {
        // The block ends the first peer's socket before EndPeer is called and the listener is
        // started again.
        CTcpSocket peer;
        ASSERT_TRUE(peer.Connect("127.0.0.1", port, c_WaitMs));
        for (int i = 0; i < 5; ++i)
        {
            uint32_t word = 0;
            std::vector<uint8_t> payload;
            ASSERT_TRUE(ReadFrame(peer, word, payload));
            // Both frame types are reduced to their marker, so a single list shows the order in
            // which they left.
            order.push_back(CControlFrame::IsControlWord(word) ? payload.at(2) : payload.at(37));
        }
        EXPECT_TRUE(server->FlushOutbound());
    }
    // EndPeer followed by Start on the transport itself readies it for another peer. ListenOn is
    // not repeated, and the second peer connects to the same port.
    listener->EndPeer();
    ASSERT_TRUE(listener->Start(server.get()));
    EXPECT_EQ(order, (std::vector<int>{1, 0xC1, 2, 3, 0xC2}));

    CTcpSocket second;
    ASSERT_TRUE(second.Connect("127.0.0.1", port, c_WaitMs));
    SendPing(*server, 4);
    uint32_t word = 0;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(ReadFrame(second, word, payload));
    EXPECT_FALSE(CControlFrame::IsControlWord(word));
    EXPECT_EQ(payload.at(37), 4);
    second.Close();
    server.reset();
}
