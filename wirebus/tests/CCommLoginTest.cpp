/*
 * Tests the login of a communication object over loopback TCP, together with the encoding of the
 * control frames that carry it. The fixture builds a CComm with a TCP transport, while a scripted
 * peer accepts connections on its own thread, records the frames it reads and writes back chosen
 * bytes. A test starts the peer first, because its port goes into the transport, and then compares
 * the login's outputs, the peer's record and the inbound queue. The frame tests need no connection
 * and call the encoder and decoder directly.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "platform/bytes/CByteWriter.h"
#include "platform/clock/CClock.h"
#include "platform/net/CTcpSocket.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CControlFrame.h"
#include "wirebus/transport/CTcpTransport.h"

namespace
{
constexpr uint16_t c_Ping = 200;  // a game message, fixed 8 bytes
// An upper limit for waits that normally end much sooner; reaching it means a failure.
constexpr uint32_t c_WaitMs = 10000;
constexpr uint64_t c_Player = 0x0000000500026000ull;

// Reads four bytes with the lowest first. Each is widened to 32 unsigned bits before its shift, so
// a top byte of 0x80, the control bit, does not run into the sign of an int.
uint32_t LengthWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The text has 19 bytes and the name 6 UTF-16 units, the last of them outside ASCII. The layout
// tests below count on these lengths.
TLoginAnswer Answer(int32_t code, uint64_t player = c_Player)
{
    TLoginAnswer answer;
    answer.m_Code = code;
    answer.m_PlayerId = player;
    answer.m_Value = 0x1234;
    answer.m_Text = "ID=5000026000&Key=7";
    answer.m_SuggestedName = u"Alvar\u00e9";
    return answer;
}

std::vector<uint8_t> AnswerFrame(const TLoginAnswer& answer)
{
    std::vector<uint8_t> frame;
    // EXPECT rather than ASSERT, because a fatal assertion can just be used in a function that
    // returns void.
    EXPECT_TRUE(CControlFrame::EncodeLoginAnswer(answer, frame));
    return frame;
}

// What a peer read on one connection: the frames in order, control ones marked.
struct TPeerFrame
{
    bool m_Control = false;
    std::vector<uint8_t> m_Payload;
};

// A server on loopback TCP that takes connections one after another. For each, `reply`
// is given the connection's number (0 based) and the login request's payload and returns
// the bytes to write back (empty: none); with m_CloseAfterReply the connection then ends.
// The thread owns the sockets; what it read is copied out under m_Lock.
class CLoginPeer
{
public:
    using TReply = std::function<std::vector<uint8_t>(int connection, const std::vector<uint8_t>& request)>;

    explicit CLoginPeer(TReply reply) : m_Reply(std::move(reply))
    {
        // Listening starts before the thread does, so GetPort is valid once the constructor is
        // done, and a client may connect before the first Accept.
        EXPECT_TRUE(m_Listener.Listen("127.0.0.1", 0));
        m_Thread = std::thread([this] { Run(); });
    }
    ~CLoginPeer()
    {
        // The flag must be set before the join, or the thread would go on serving. Its waits for a
        // connection and for a length word run in slices of 50 ms, so it looks at the flag often.
        m_Stop.store(true);
        m_Thread.join();
    }

    uint16_t GetPort() const { return m_Listener.GetLocalPort(); }
    std::vector<std::vector<TPeerFrame>> Connections() const
    {
        std::lock_guard lock(m_Lock);
        return m_Connections;
    }
    // Waits until connection `index` has `count` frames or has ended.
    bool WaitFor(size_t index, size_t count, bool ended = false) const
    {
        // Polls every 5 ms until the deadline. With `ended` set, both the frames and the end of
        // the connection are required. Connections are served one at a time, so more than `index`
        // ended ones means that this one has ended.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(c_WaitMs);
        while (std::chrono::steady_clock::now() < end)
        {
            {
                // The lock is held in this inner block alone and released before the sleep;
                // otherwise the peer's thread could hardly record anything.
                std::lock_guard lock(m_Lock);
                if (m_Connections.size() > index && m_Connections[index].size() >= count &&
                    (!ended || m_Ended.size() > index))
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // This flag and m_AfterReply are read on the peer's thread after a reply, so a test sets them
    // before the client connects.
    std::atomic<bool> m_CloseAfterReply{false};
    // Bytes written after the reply (a game frame, say), before the connection goes on.
    std::vector<uint8_t> m_AfterReply;

private:
    // Serves one connection to its end before accepting the next, which is what makes the
    // connection number match the index in m_Connections.
    void Run()
    {
        for (int connection = 0; !m_Stop.load(); ++connection)
        {
            CTcpSocket socket;
            TNetResult accepted = nrTimeout;
            while (!m_Stop.load() && (accepted = m_Listener.Accept(socket, 50)) == nrTimeout)
            {
            }
            // Covers a failed Accept and also a stop during the wait, which leaves the result at
            // nrTimeout.
            if (accepted != nrOk)
                return;
            {
                // The entry must exist before Serve runs, since Serve records into the last one.
                std::lock_guard lock(m_Lock);
                m_Connections.emplace_back();
            }
            Serve(connection, socket);
            std::lock_guard lock(m_Lock);
            m_Ended.push_back(connection);
        }
    }

    // Reads frames until the client closes, the peer is stopped, or a reply was sent with
    // m_CloseAfterReply set. Game frames and later control frames are recorded without an answer.
    void Serve(int connection, CTcpSocket& socket)
    {
        bool replied = false;
        while (!m_Stop.load())
        {
            uint8_t word[4];
            TNetResult got = nrTimeout;
            while (!m_Stop.load() && (got = socket.ReceiveAll(word, 4, 50)) == nrTimeout)
            {
            }
            if (got != nrOk)
                return;
            const uint32_t length = LengthWord(word);
            TPeerFrame frame;
            // The top bit of the length word marks a control frame and is masked off to get the
            // size: 0x80000004 announces a control payload of 4 bytes.
            frame.m_Control = CControlFrame::IsControlWord(length);
            frame.m_Payload.resize(length & ~CControlFrame::c_ControlFlag);
            if (socket.ReceiveAll(frame.m_Payload.data(), frame.m_Payload.size(), c_WaitMs) != nrOk)
                return;
            {
                // Recorded before the reply goes out, so a client that has its answer can count on
                // its request being in the list.
                std::lock_guard lock(m_Lock);
                m_Connections.back().push_back(frame);
            }
            if (frame.m_Control && !replied)
            {
                replied = true;
                // Runs on the peer's thread and without m_Lock. The tests let it fill a local
                // variable and read that after Login has returned, which is after the reply was
                // sent.
                const std::vector<uint8_t> reply = m_Reply(connection, frame.m_Payload);
                if (!reply.empty() && socket.SendAll(reply.data(), reply.size(), c_WaitMs) != nrOk)
                    return;
                if (!m_AfterReply.empty())
                    (void)socket.SendAll(m_AfterReply.data(), m_AfterReply.size(), c_WaitMs);
                if (m_CloseAfterReply.load())
                    return;
            }
        }
    }

    TReply m_Reply;
    CTcpSocket m_Listener;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
    mutable std::mutex m_Lock;
    std::vector<std::vector<TPeerFrame>> m_Connections;  // guarded by m_Lock
    std::vector<int> m_Ended;                            // guarded by m_Lock
};

// The outputs of one login, with buffers of the sizes the interface gives.
struct TLoginRun
{
    // The outputs start with values that no test expects back, so an output that Login left alone
    // shows up in the comparison. The buffers hold the longest text of 255 bytes and the longest
    // name of 24 units, each with its null.
    int m_Code = -100;
    uint16_t m_Value = 0xFFFF;
    char m_Text[256] = "untouched";
    char16_t m_Name[25] = u"untouched";
};

// Owns the communication object under test. Connect prepares it without opening the connection; a
// test then calls Start, or leaves that to Login.
class CCommLoginTest : public ::testing::Test
{
protected:
    void Connect(uint16_t port)
    {
        m_Comm = std::make_unique<CComm>(nullptr);
        CComm::SetCurrent(m_Comm.get());
        ASSERT_TRUE(m_Comm->GetRegistry().RegisterMsg(c_Ping, 8, 1, 1, false, false, 2, 0, 0, "Ping"));
        // Fully configured before it is moved into the communication object, as the fixture keeps
        // no pointer to it.
        auto transport = std::make_unique<CTcpTransport>();
        ASSERT_TRUE(transport->SetServer("127.0.0.1", port));
        transport->SetTimeouts(2000, 2000);
        ASSERT_TRUE(m_Comm->SetTransport(std::move(transport)));
    }

    // The compatibility value, checksum and host are fixed, and a test compares them with what the
    // peer decoded. The default name and password are distinctive enough to search for in the log.
    TLoginRun Login(const char* name = "guest3", const char* password = "s3cret!pw")
    {
        TLoginRun run;
        run.m_Code = m_Comm->Login(name, password, 0x1A, 0xCAFE, "127.0.0.1:8080", &run.m_Value, run.m_Text,
                                   sizeof(run.m_Text), run.m_Name, 25);
        return run;
    }

    // Sends one game message through the communication object.
    void SendPing(uint8_t marker)
    {
        CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 8, c_Ping, 1);
        ASSERT_NE(msg, nullptr);
        msg->GetData()[0] = marker;
        // Send takes the message over, so it is not deleted here.
        EXPECT_TRUE(m_Comm->Send(msg, 1));
    }

    std::unique_ptr<CComm> m_Comm;
};

// Builds a game frame by hand: a length word, 37 header bytes and 8 body bytes. The word holds 45,
// as it does not count its own 4 bytes, and the control bit stays clear. The header's parts are 4
// + 9 + 2 + 2 + 20 bytes, with the type and body size in the two 16-bit fields. The marker is the
// first body byte; the other seven stay zero.
std::vector<uint8_t> PingFrame(uint8_t marker)
{
    std::vector<uint8_t> frame(4 + 37 + 8, 0);
    CByteWriter writer(frame.data(), frame.size());
    writer.WriteU32(37 + 8);
    writer.WriteU32(0);
    writer.WriteZeros(9);
    writer.WriteU16(c_Ping);
    writer.WriteU16(8);
    writer.WriteZeros(20);
    writer.WriteU8(marker);
    return frame;
}
}  // namespace

// The byte layout both sides speak, and both records read back as they were written.
TEST_F(CCommLoginTest, LoginFramesRoundTripWithTheirLayout)
{
    const TLoginAnswer answer = Answer(5);
    std::vector<uint8_t> frame;
    ASSERT_TRUE(CControlFrame::EncodeLoginAnswer(answer, frame));
    // The payload adds up to 50 bytes, which with the length word makes a frame of 54. These 22
    // bytes end just before the text, so the name's length byte stands at 22 + 19 = 41.
    const std::vector<uint8_t> head = {
        2 + 4 + 8 + 2 + 2 + 19 + 1 + 12, 0, 0, 0x80,  // length word with the control bit
        2, 0,                                         // kind: login answer
        5, 0, 0, 0,                                   // code
        0x00, 0x60, 0x02, 0x00, 5, 0, 0, 0,           // player id: low, then high
        0x34, 0x12,                                   // value
        19, 0};                                       // text length
    ASSERT_GE(frame.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + head.size()), head);
    // The mask takes the control bit off, leaving the payload's 50.
    EXPECT_EQ(frame.size(), 4u + (LengthWord(frame.data()) & 0x7FFFFFFF));
    EXPECT_EQ(frame[head.size() + 19], 6) << "name length in UTF-16 units";
    EXPECT_EQ(frame[frame.size() - 2], 0xE9) << "U+00E9 little-endian";
    TLoginAnswer back;
    // Starts as a refusal, so that cvAccepted afterwards must have been written by the decoder.
    TControlVerdict verdict = cvTooShort;
    // The decoder gets the payload alone, without the 4-byte length word.
    ASSERT_TRUE(CControlFrame::DecodeLoginAnswer(frame.data() + 4, frame.size() - 4, back, verdict));
    EXPECT_EQ(verdict, cvAccepted);
    EXPECT_EQ(back.m_Code, 5);
    EXPECT_EQ(back.m_PlayerId, c_Player);
    EXPECT_EQ(back.m_Value, 0x1234);
    EXPECT_EQ(back.m_Text, answer.m_Text);
    EXPECT_EQ(back.m_SuggestedName, answer.m_SuggestedName);

    TLoginRequest request;
    // 49 bytes is the longest name allowed. The host's 256 bytes do not fit a one-byte length, so
    // this also exercises the high byte of its 16-bit length.
    request.m_Name = std::string(49, 'n');
    request.m_Password = "pw";
    request.m_Compatibility = 0x01020304;
    request.m_Checksum = 0xA0B0C0D0;
    request.m_Host = std::string(256, 'h');
    frame.clear();
    ASSERT_TRUE(CControlFrame::EncodeLoginRequest(request, frame));
    // The payload is 2 + 1 + 49 + 1 + 2 + 8 + 2 + 256 = 321 bytes, where the 8 are the
    // compatibility value and the checksum.
    EXPECT_EQ(LengthWord(frame.data()), 0x80000000u | (2 + 1 + 49 + 1 + 2 + 8 + 2 + 256));
    EXPECT_EQ(frame[4], 1) << "kind: login request";
    EXPECT_EQ(frame[6], 49);
    TLoginRequest read;
    ASSERT_TRUE(CControlFrame::DecodeLoginRequest(frame.data() + 4, frame.size() - 4, read, verdict));
    EXPECT_EQ(read.m_Name, request.m_Name);
    EXPECT_EQ(read.m_Password, "pw");
    EXPECT_EQ(read.m_Compatibility, request.m_Compatibility);
    EXPECT_EQ(read.m_Checksum, request.m_Checksum);
    EXPECT_EQ(read.m_Host, request.m_Host);

    // Over the limits nothing is written.
    frame.clear();
    // One byte over the limit of 49, and below one unit over the name's limit of 24. The frame was
    // cleared first, so a partly written record would show.
    request.m_Password = std::string(50, 'p');
    EXPECT_FALSE(CControlFrame::EncodeLoginRequest(request, frame));
    TLoginAnswer tooLong = Answer(0);
    tooLong.m_SuggestedName = std::u16string(25, u'x');
    EXPECT_FALSE(CControlFrame::EncodeLoginAnswer(tooLong, frame));
    EXPECT_TRUE(frame.empty());
}

// Damages one well-formed payload in several ways and checks which reason the decoder gives. Where
// two reasons could apply, the cases also fix which one is found first.
TEST_F(CCommLoginTest, MalformedAnswersAreRefusedWithTheirReason)
{
    std::vector<uint8_t> good;
    ASSERT_TRUE(CControlFrame::EncodeLoginAnswer(Answer(0), good));
    const std::vector<uint8_t> payload(good.begin() + 4, good.end());
    // Offset 16, after kind, code, player id and value. The name's length byte follows the 2-byte
    // text length and the 19 text bytes, at 37.
    const size_t textLengthAt = 2 + 4 + 8 + 2;
    const size_t nameLengthAt = textLengthAt + 2 + 19;
    struct TCase
    {
        const char* m_Name;
        std::vector<uint8_t> m_Payload;
        TControlVerdict m_Verdict;
    };
    // The entries that start as the plain payload are damaged below by their index, so a new case
    // belongs at the end or those indices must move. The login request has 14 bytes, too few for
    // an answer, yet is refused for its kind: that is checked before the rest.
    std::vector<TCase> cases = {
        {"empty", {}, cvTooShort},
        {"kind only", {2, 0}, cvTooShort},
        {"a login request", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, cvWrongKind},
        {"trailing byte", payload, cvTrailingBytes},
        {"text longer than 255", payload, cvFieldTooLong},
        {"text length past the end", payload, cvTooShort},
        {"name longer than 24", payload, cvFieldTooLong},
        {"name cut in a unit", std::vector<uint8_t>(payload.begin(), payload.end() - 1), cvTooShort},
    };
    cases[3].m_Payload.push_back(0);
    // Low byte 0 and high byte 1 make 256, one over the limit. The payload has nothing like 256
    // bytes left, so the limit is checked before the remaining length.
    cases[4].m_Payload[textLengthAt] = 0;
    cases[4].m_Payload[textLengthAt + 1] = 1;  // 256
    // Within the limit of 255 but past the end, as 18 + 200 is more than the payload's 50 bytes.
    cases[5].m_Payload[textLengthAt] = 200;
    // One over the limit of 24; again the limit wins, though just 12 bytes follow.
    cases[6].m_Payload[nameLengthAt] = 25;
    // Every cut short of the whole payload is refused too.
    for (size_t size = 0; size < payload.size(); ++size)
    {
        // A marker value: a refused decode must leave the caller's record as it was, even when the
        // cut falls after the code.
        TLoginAnswer out;
        out.m_Code = 99;
        TControlVerdict verdict = cvAccepted;
        EXPECT_FALSE(CControlFrame::DecodeLoginAnswer(payload.data(), size, out, verdict)) << size;
        EXPECT_EQ(out.m_Code, 99) << "left untouched";
    }
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TLoginAnswer out;
        // Starts as accepted, so the decoder has to write the reason itself.
        TControlVerdict verdict = cvAccepted;
        EXPECT_FALSE(CControlFrame::DecodeLoginAnswer(c.m_Payload.data(), c.m_Payload.size(), out, verdict));
        EXPECT_EQ(verdict, c.m_Verdict) << CControlFrame::DescribeVerdict(verdict);
    }
}

// Random answers and requests, most of them then damaged (cut, lengthened, a byte changed):
// each is refused or read as a record that encodes back to the very same bytes.
TEST_F(CCommLoginTest, RandomPayloadsAreRefusedOrReadBackExactly)
{
    // A xorshift generator with a fixed seed, so each run makes the same payloads and a failing
    // round can be repeated. The state must not be zero, since shifts and exclusive-ors would keep
    // it there.
    uint32_t state = 0x2545F491u;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    int accepted = 0, acceptedRequests = 0;
    for (int round = 0; round < 20000; ++round)
    {
        const size_t textLength = next() % 8, nameLength = next() % 6;
        std::vector<uint8_t> payload(21 + textLength + 2 * nameLength);
        for (uint8_t& byte : payload)
            byte = static_cast<uint8_t>(next());
        // The kind and both length bytes are set to plausible values, as random ones would nearly
        // always be refused at once. The text length stands at 16 and the name length right behind
        // the text, at 18 + textLength.
        payload[0] = 2;
        payload[1] = 0;
        payload[16] = static_cast<uint8_t>(textLength);
        payload[17] = 0;
        payload[18 + textLength] = static_cast<uint8_t>(nameLength);
        switch (next() % 4)
        {
        case 0: break;
        // The remainder is smaller than the size, so this cuts off at least one byte.
        case 1: payload.resize(next() % payload.size()); break;
        case 2: payload.push_back(static_cast<uint8_t>(next())); break;
        default: payload[next() % payload.size()] = static_cast<uint8_t>(next()); break;
        }
        TLoginAnswer answer;
        TControlVerdict verdict = cvAccepted;
        if (CControlFrame::DecodeLoginAnswer(payload.data(), payload.size(), answer, verdict))
        {
            ++accepted;
            std::vector<uint8_t> frame;
            // Whatever the decoder accepts must be within the encoder's limits, and the equal
            // bytes show that it neither skipped nor altered anything.
            ASSERT_TRUE(CControlFrame::EncodeLoginAnswer(answer, frame));
            EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 4, frame.end()), payload);
        }
        else
            EXPECT_NE(verdict, cvAccepted);
        // The same bytes as a request (what the server reads): kind 1, and the name's and
        // password's length bytes where a request has them.
        payload[0] = 1;
        // The name's length stands at offset 2 and the password's right behind the name, at 3 plus
        // the name's length. A cut payload may end before either.
        if (payload.size() > 2)
            payload[2] = static_cast<uint8_t>(next() % 8);
        if (payload.size() > 3u + payload[2])
            payload[3 + payload[2]] = static_cast<uint8_t>(next() % 8);
        // Mostly a host length that fills the rest exactly.
        const size_t hostAt = payload.size() > 3u + payload[2] ? 12u + payload[2] + payload[3 + payload[2]] : 0;
        // The host length follows the 8 bytes of compatibility value and checksum, so with a name
        // of 3 and a password of 4 it stands at 12 + 3 + 4 = 19. About one time in four it keeps
        // its random value, which exercises refusals.
        if (hostAt && hostAt + 2 <= payload.size() && next() % 4 != 0)
        {
            // In a payload of 30 bytes with the host length at 19, the host gets 30 - 19 - 2 = 9
            // bytes. Payloads here have at most 39 bytes, so the low byte is enough.
            payload[hostAt] = static_cast<uint8_t>(payload.size() - hostAt - 2);
            payload[hostAt + 1] = 0;
        }
        TLoginRequest request;
        if (CControlFrame::DecodeLoginRequest(payload.data(), payload.size(), request, verdict))
        {
            ++acceptedRequests;
            std::vector<uint8_t> frame;
            ASSERT_TRUE(CControlFrame::EncodeLoginRequest(request, frame));
            EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 4, frame.end()), payload);
        }
    }
    // Without these two checks the test would also pass if the decoders refused everything.
    EXPECT_GT(accepted, 0) << "the generator reaches well-formed answers too";
    EXPECT_GT(acceptedRequests, 0);
}

// A login goes out before the game messages sent after it, the answer never reaches the
// inbound queue, and the game frames after it do.
TEST_F(CCommLoginTest, LoginAnswersItsOutputsAndGameFramesFollowInOrder)
{
    std::vector<uint8_t> request;
    CLoginPeer peer([&](int, const std::vector<uint8_t>& payload) {
        request = payload;
        return AnswerFrame(Answer(0));
    });
    // Written directly behind the answer, so the client's receive side has to tell the two frames
    // apart in one stream.
    peer.m_AfterReply = PingFrame(0x77);
    Connect(peer.GetPort());
    ASSERT_TRUE(m_Comm->Start());
    EXPECT_EQ(m_Comm->GetPlayerId(), 0u);

    // Captures what is logged during the login, to show that neither the password nor the account
    // name is in it.
    testing::internal::CaptureStderr();
    const TLoginRun run = Login();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.m_Code, 0);
    EXPECT_EQ(run.m_Value, 0x1234);
    EXPECT_STREQ(run.m_Text, "ID=5000026000&Key=7");
    EXPECT_EQ(std::u16string(run.m_Name), u"Alvar\u00e9");
    EXPECT_EQ(m_Comm->GetPlayerId(), c_Player);
    EXPECT_TRUE(m_Comm->IsLoggedIn());
    EXPECT_EQ(log.find("s3cret!pw"), std::string::npos) << log;
    EXPECT_EQ(log.find("guest3"), std::string::npos) << "the account name is the user's too: " << log;

    TLoginRequest read;
    TControlVerdict verdict = cvTooShort;
    ASSERT_TRUE(CControlFrame::DecodeLoginRequest(request.data(), request.size(), read, verdict))
        << CControlFrame::DescribeVerdict(verdict);
    EXPECT_EQ(read.m_Name, "guest3");
    EXPECT_EQ(read.m_Password, "s3cret!pw");
    EXPECT_EQ(read.m_Compatibility, 0x1Au);
    EXPECT_EQ(read.m_Checksum, 0xCAFEu);
    EXPECT_EQ(read.m_Host, "127.0.0.1:8080");

    SendPing(1);
    // Two frames are expected, the login request and then the ping. The peer records them in the
    // order of arrival.
    ASSERT_TRUE(peer.WaitFor(0, 2));
    const std::vector<TPeerFrame> frames = peer.Connections()[0];
    EXPECT_TRUE(frames[0].m_Control);
    EXPECT_FALSE(frames[1].m_Control);

    // Only the game frame is queued.
    CInboundQueue& queue = m_Comm->GetInboundQueue();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(c_WaitMs);
    while (queue.GetCount() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Exactly one: if the login answer were queued as well, the count or the type checked below
    // would be wrong.
    ASSERT_EQ(queue.GetCount(), 1u);
    CMsg* msg = queue.Pop();
    EXPECT_EQ(msg->GetType(), c_Ping);
    EXPECT_EQ(msg->GetData()[0], 0x77);
    CMsg_delete(msg);

    // A second login on this connection is refused here, without a word to the server.
    EXPECT_EQ(Login().m_Code, CComm::c_LoginAlreadyConnected);
    EXPECT_TRUE(m_Comm->IsStarted());
    // Gives a stray second request time to arrive before the peer's frames are counted again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(peer.Connections()[0].size(), 2u);
}

// Login connects by itself, cuts what is too long and what does not fit the buffers.
TEST_F(CCommLoginTest, LoginConnectsWhenNotConnectedAndCutsToTheBuffers)
{
    std::vector<uint8_t> request;
    CLoginPeer peer([&](int, const std::vector<uint8_t>& payload) {
        request = payload;
        TLoginAnswer answer = Answer(0);
        answer.m_Text = std::string(255, 't');
        return AnswerFrame(answer);
    });
    Connect(peer.GetPort());
    // Connect has just prepared the transport, so the connection seen below is Login's own work.
    ASSERT_FALSE(m_Comm->IsStarted());
    const std::string longName(80, 'n');
    TLoginRun run;
    // Both buffers are prefilled and smaller than the answer. Of the 255 text bytes 7 fit before
    // the null, and of the name's 6 units 3 do.
    char shortText[8] = "xxxxxxx";
    char16_t shortName[4] = u"xxx";
    // The password, host and value pointers are null. The first two must reach the server as empty
    // strings, and the value is simply not handed back.
    run.m_Code = m_Comm->Login(longName.c_str(), nullptr, 1, 2, nullptr, nullptr, shortText, sizeof(shortText),
                               shortName, 4);
    EXPECT_EQ(run.m_Code, 0);
    EXPECT_TRUE(m_Comm->IsStarted());
    EXPECT_STREQ(shortText, "ttttttt");
    EXPECT_EQ(std::u16string(shortName), u"Alv");
    TLoginRequest read;
    TControlVerdict verdict = cvTooShort;
    ASSERT_TRUE(CControlFrame::DecodeLoginRequest(request.data(), request.size(), read, verdict));
    // The 80 characters are cut to the 49 that a request can carry, instead of the login being
    // refused.
    EXPECT_EQ(read.m_Name, std::string(49, 'n'));
    EXPECT_EQ(read.m_Password, "");
    EXPECT_EQ(read.m_Host, "");
}

// Whatever the server answers short of a usable success, the connection closes, nothing is
// queued, and the code comes back as the caller must show it.
TEST_F(CCommLoginTest, RefusalsAndBadAnswersCloseTheConnection)
{
    // Puts a correct length word before any payload, so the frame is read whole and the login
    // answer in it is what gets judged.
    const auto withPayload = [](std::vector<uint8_t> payload) {
        std::vector<uint8_t> frame(4);
        CByteWriter(frame.data(), 4).WriteU32(0x80000000u | static_cast<uint32_t>(payload.size()));
        frame.insert(frame.end(), payload.begin(), payload.end());
        return frame;
    };
    struct TCase
    {
        const char* m_Name;
        std::vector<uint8_t> m_Reply;
        bool m_Close;  // the peer hangs up after its reply
        int m_Code;
    };
    // The cases fall into three groups. A non-zero code from the server comes back unchanged, even
    // outside 0 to 10. An answer that cannot be used, such as a success with a null player or a
    // high part of 0x100, one over 255, gives c_LoginBadAnswer. A connection that breaks without a
    // readable answer gives c_LoginNoServer; the length there is 0x80001000, a control frame of
    // 4096 bytes.
    const TCase cases[] = {
        {"bad password", AnswerFrame(Answer(3)), false, 3},
        {"avatar needed, then hung up", AnswerFrame(Answer(5)), true, 5},
        {"code outside 0 to 10", AnswerFrame(Answer(42)), false, 42},
        {"negative code", AnswerFrame(Answer(-7)), false, -7},
        {"malformed answer", withPayload({2, 0, 0, 0}), false, CComm::c_LoginBadAnswer},
        {"another control kind", withPayload({9, 0}), false, CComm::c_LoginBadAnswer},
        {"null player", AnswerFrame(Answer(0, 0)), false, CComm::c_LoginBadAnswer},
        {"player's high part above 8 bits", AnswerFrame(Answer(0, 0x0000010000006000ull)), false,
         CComm::c_LoginBadAnswer},
        {"control length beyond the limit", {0, 0x10, 0, 0x80, 2, 0}, false, CComm::c_LoginNoServer},
        {"hung up without an answer", {}, true, CComm::c_LoginNoServer},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CLoginPeer peer([&](int, const std::vector<uint8_t>&) { return c.m_Reply; });
        peer.m_CloseAfterReply.store(c.m_Close);
        Connect(peer.GetPort());
        ASSERT_TRUE(m_Comm->Start());
        const TLoginRun run = Login();
        EXPECT_EQ(run.m_Code, c.m_Code);
        EXPECT_FALSE(m_Comm->IsStarted());
        EXPECT_FALSE(m_Comm->IsLoggedIn());
        EXPECT_EQ(m_Comm->GetPlayerId(), 0u);
        EXPECT_EQ(m_Comm->Poll(), 1) << "closed on purpose, not failed";
        EXPECT_EQ(m_Comm->GetInboundQueue().GetCount(), 0u) << "no disconnection message for a failed login";
        // Waits for the recorded request and the end of the connection. Where m_Close is false the
        // peer keeps reading, so the end must come from the client.
        EXPECT_TRUE(peer.WaitFor(0, 1, true)) << "the client closed its end";
        if (c.m_Code == 3)
        {
            EXPECT_EQ(run.m_Value, 0x1234);
            EXPECT_STREQ(run.m_Text, "ID=5000026000&Key=7") << "a refusal's text is passed on";
        }
        if (c.m_Code == CComm::c_LoginBadAnswer || c.m_Code == CComm::c_LoginNoServer)
        {
            // The outputs are cleared in these cases, not left at the values that TLoginRun
            // started with.
            EXPECT_EQ(run.m_Value, 0);
            EXPECT_STREQ(run.m_Text, "");
            EXPECT_EQ(run.m_Name[0], 0);
        }
        // Ends this case's client before its peer goes out of scope and the next pair is built.
        m_Comm.reset();
    }
}

// After a refusal the next login connects again, on the same communication object.
TEST_F(CCommLoginTest, ASecondLoginAfterARefusalConnectsAgain)
{
    // The connection's number picks the answer: the first is refused with 3, the second succeeds.
    CLoginPeer peer([](int connection, const std::vector<uint8_t>&) {
        return AnswerFrame(Answer(connection == 0 ? 3 : 0));
    });
    Connect(peer.GetPort());
    ASSERT_TRUE(m_Comm->Start());
    EXPECT_EQ(Login("guest3", "wrong").m_Code, 3);
    EXPECT_FALSE(m_Comm->IsStarted());
    EXPECT_EQ(Login("guest3", "right").m_Code, 0);
    EXPECT_TRUE(m_Comm->IsStarted());
    EXPECT_EQ(m_Comm->GetPlayerId(), c_Player);
    // The second login must have come in on a connection of its own, index 1, as the refusal
    // closed the first.
    ASSERT_TRUE(peer.WaitFor(1, 1));
    const auto connections = peer.Connections();
    ASSERT_EQ(connections.size(), 2u);
    SendPing(9);
    ASSERT_TRUE(peer.WaitFor(1, 2));
    EXPECT_FALSE(peer.Connections()[1][1].m_Control) << "the session goes on over the new connection";
}

TEST_F(CCommLoginTest, NoServerAnswersTwo)
{
    uint16_t port = 0;
    {
        // Listening on port 0 yields a free port number; when the block ends the socket is gone,
        // so nobody listens there.
        CTcpSocket probe;
        ASSERT_TRUE(probe.Listen("127.0.0.1", 0));
        port = probe.GetLocalPort();
    }
    Connect(port);
    EXPECT_FALSE(m_Comm->Start());
    EXPECT_EQ(m_Comm->Poll(), 1);
    EXPECT_EQ(Login().m_Code, CComm::c_LoginNoServer);
    EXPECT_EQ(Login().m_Code, CComm::c_LoginNoServer) << "and again: each try connects anew";
    EXPECT_FALSE(m_Comm->IsStarted());
}

// A server that takes the request and says nothing: the login gives up after the timeout,
// measured on the login clock.
TEST_F(CCommLoginTest, ASilentServerTimesOutOnTheClock)
{
    CLoginPeer peer([](int, const std::vector<uint8_t>&) { return std::vector<uint8_t>(); });
    Connect(peer.GetPort());
    // Stands in for real time, so the test passes through the whole timeout without waiting for
    // it.
    CVirtualClock clock;
    m_Comm->SetLoginClock(&clock);
    std::atomic<int> code{-100};
    // Login blocks until it has a result, so it runs on a thread of its own while this one moves
    // the clock. The value -100 means that it has not returned yet.
    std::thread login([&] { code.store(Login().m_Code); });
    // The request has arrived before any virtual time passes, so what runs out is the wait for the
    // answer.
    ASSERT_TRUE(peer.WaitFor(0, 1));
    // The timeout comes from the settings; whatever it is, a minute of virtual time passes it.
    for (int i = 0; i < 600 && code.load() == -100; ++i)
    {
        // Time moves on just when somebody waits on the clock; steps made earlier could be used up
        // before the login begins its wait. The second condition ends the loop if the login
        // returns meanwhile.
        while (clock.GetWaiterCount() == 0 && code.load() == -100)
            std::this_thread::yield();
        clock.Advance(100);
    }
    login.join();
    EXPECT_EQ(code.load(), CComm::c_LoginNoServer);
    EXPECT_GT(clock.GetTickCount(), 0u);
    EXPECT_FALSE(m_Comm->IsStarted());
    EXPECT_TRUE(peer.WaitFor(0, 1, true));
}

// A loss right after a successful answer is not swallowed by the login: the session that
// began has ended, and the engine learns it from the disconnection message.
TEST_F(CCommLoginTest, ALossJustAfterTheAnswerQueuesTheDisconnection)
{
    CLoginPeer peer([](int, const std::vector<uint8_t>&) { return AnswerFrame(Answer(0)); });
    // The peer hangs up directly after a valid success, so the loss may reach the client while
    // Login is still finishing.
    peer.m_CloseAfterReply.store(true);
    Connect(peer.GetPort());
    EXPECT_EQ(Login().m_Code, 0);
    CInboundQueue& queue = m_Comm->GetInboundQueue();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(c_WaitMs);
    while (queue.GetCount() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(queue.GetCount(), 1u);
    CMsg* msg = queue.Pop();
    EXPECT_EQ(msg->GetType(), CComm::c_DisconnectionType);
    CMsg_delete(msg);
    EXPECT_FALSE(m_Comm->IsLoggedIn());
}

// A control frame nobody waits for is dropped and the stream stays framed.
TEST_F(CCommLoginTest, AnUnaskedControlFrameIsDroppedAndTheStreamGoesOn)
{
    // A plain listener instead of CLoginPeer, which writes nothing until it has read a control
    // frame; here the client sends none.
    CTcpSocket listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
    Connect(listener.GetLocalPort());
    // Start can succeed before Accept is called, because the system completes connections to a
    // listening socket by itself.
    ASSERT_TRUE(m_Comm->Start());
    CTcpSocket peer;
    ASSERT_EQ(listener.Accept(peer, c_WaitMs), nrOk);
    std::vector<uint8_t> bytes = AnswerFrame(Answer(0));
    const std::vector<uint8_t> ping = PingFrame(5);
    // Both frames go out in one write. The ping is recognised just when dropping the control frame
    // consumed exactly its announced length.
    bytes.insert(bytes.end(), ping.begin(), ping.end());
    testing::internal::CaptureStderr();
    ASSERT_EQ(peer.SendAll(bytes.data(), bytes.size(), c_WaitMs), nrOk);
    CInboundQueue& queue = m_Comm->GetInboundQueue();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(c_WaitMs);
    while (queue.GetCount() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(queue.GetCount(), 1u);
    CMsg* msg = queue.Pop();
    EXPECT_EQ(msg->GetType(), c_Ping);
    CMsg_delete(msg);
    // The dropped answer was a valid success with a player id, yet it must not log anybody in.
    EXPECT_EQ(m_Comm->GetPlayerId(), 0u);
    EXPECT_NE(log.find("Recoverable error. Dropped a control frame of"), std::string::npos) << log;
    EXPECT_EQ(m_Comm->Poll(), 1);
}
