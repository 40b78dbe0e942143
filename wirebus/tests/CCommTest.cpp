/*
 * Drives a communication object end to end through its transport. Frames injected into the
 * loopback are checked as they come out of the inbound queue, and sent messages are checked in the
 * loopback's capture list or after being reflected back. The tests share the fixture's m_Comm and
 * m_Loopback, except the null-transport test, which builds its own object. A popped message
 * belongs to the test and has to be deleted, while a sent one is given up to CMsg_Send. Several
 * tests end by comparing available with total chunks, so a leaked message shows up as a
 * difference.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "platform/bytes/CByteWriter.h"
#include "platform/clock/CClock.h"
#include "wirebus/tests/CommFixture.h"
#include "wirebus/transport/CNullTransport.h"

namespace
{
// Header bytes 4-40 and a body, written field by field.
std::vector<uint8_t> Payload(uint16_t typeWord, uint16_t dataLen, size_t bodySize, uint8_t wireHandler = 0)
{
    // The header is 41 bytes and its first 4 are not part of the payload, which leaves 37. The
    // writes below fill exactly those: 4+2+1+4+1+1+2+2+4+8+8. Payload index 0 is therefore image
    // byte 4. dataLen and bodySize are separate parameters so that a caller can make them
    // disagree.
    std::vector<uint8_t> payload(37 + bodySize, 0);
    CByteWriter writer(payload.data(), payload.size());
    writer.WriteU32(7);       // serial
    writer.WriteU16(0xFFFF);  // maximum data length as the sender had it
    writer.WriteU8(0);
    writer.WriteU32(0xDEADBEEF);  // the sender's name pointer
    writer.WriteU8(0);
    writer.WriteU8(wireHandler);
    writer.WriteU16(typeWord);
    writer.WriteU16(dataLen);
    writer.WriteU32(99);                     // sequence
    writer.WriteU64(0x0000000300000004ull);  // source server
    writer.WriteU64(0x0000000100000002ull);  // target
    // Body bytes count up from 1, so a 12-byte body holds 1 to 12, which lets a test spot a
    // shifted copy by its first and last byte. In longer bodies the cast wraps the value after
    // 255.
    for (size_t i = 0; i < bodySize; ++i)
        writer.WriteU8(static_cast<uint8_t>(i + 1));
    return payload;
}

using CCommTest = CommFixture;
}  // namespace

TEST_F(CCommTest, InjectedMessageArrivesWithLocalHandlerAndName)
{
    CInboundQueue& queue = m_Comm->GetInboundQueue();
    EXPECT_FALSE(queue.GetEvent().IsSet());
    // The wire claims handler type 77 and a name pointer; neither is taken.
    const std::vector<uint8_t> payload = Payload(c_Fixed | 0x0400, 12, 12, 77);
    // The type word has bit 0x0400 set although c_Fixed is registered as a fixed-size type, so the
    // checks on the popped message can tell whether the receiver believes the registry or the
    // wire.
    ASSERT_TRUE(m_Loopback->InjectPayload(payload.data(), payload.size()));
    const uint8_t body[] = {9, 8, 7};
    ASSERT_TRUE(m_Loopback->Inject(0, 0x10, 0x0000000200000005ull, c_Variable, body, sizeof(body), 42));
    EXPECT_EQ(queue.GetCount(), 2u);
    EXPECT_TRUE(queue.GetEvent().IsSet());

    CMsg* first = queue.Pop();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetType(), c_Fixed);
    EXPECT_FALSE(first->IsVariableSize());  // from the local registry, not the wire's bit 10
    EXPECT_EQ(first->GetHandlerType(), 2);
    EXPECT_STREQ(first->GetName(), "Update Instance");
    // The OR is zero only if all four name bytes are, so nothing of the 0xDEADBEEF on the wire has
    // reached the image.
    EXPECT_EQ(first->GetImage()[11] | first->GetImage()[12] | first->GetImage()[13] | first->GetImage()[14], 0);
    EXPECT_EQ(first->GetMaxDataLen(), 12);  // what the chunk holds, not the wire's 0xFFFF
    EXPECT_EQ(first->GetSerial(), 7u);
    EXPECT_EQ(first->GetSeq(), 99u);
    EXPECT_EQ(first->GetSourceServer(), 0x0000000300000004ull);
    EXPECT_EQ(first->GetElementID(), 0x0000000100000002ull);
    EXPECT_EQ(first->GetData()[0], 1);
    EXPECT_EQ(first->GetData()[11], 12);
    // One message is still queued, so the event has to stay set. It clears with the pop that
    // empties the queue, as checked after the second one.
    EXPECT_TRUE(queue.GetEvent().IsSet());
    CMsg_delete(first);

    CMsg* second = queue.Pop();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetType(), c_Variable);
    EXPECT_TRUE(second->IsVariableSize());
    EXPECT_EQ(second->GetDataLen(), 3);
    EXPECT_EQ(second->GetSeq(), 42u);
    EXPECT_EQ(second->GetElementID(), 0x0000000200000005ull);
    EXPECT_EQ(second->GetData()[2], 7);
    EXPECT_FALSE(queue.GetEvent().IsSet());
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_EQ(queue.Pop(), nullptr);
    CMsg_delete(second);
}

TEST_F(CCommTest, MalformedFramesAreDroppedAndLogged)
{
    struct TCase
    {
        const char* m_Name;
        std::vector<uint8_t> m_Payload;
        const char* m_Reason;
    };
    // Each row breaks one rule, and m_Reason is the log text that tells which check refused it.
    // 0xFC00 | 21 has unregistered id 21 in its low ten bits with the bits above them set. The
    // 65536-byte body cannot be stated in the 16-bit length field, so it carries 0xFFFF and must
    // be refused for its size rather than for the mismatch. Sizes 13 and 134 agree with their own
    // length field and fail only against the registry.
    const TCase cases[] = {
        {"unknown id", Payload(21, 4, 4), "unregistered type id"},
        {"id in the upper bits only", Payload(0xFC00 | 21, 4, 4), "unregistered type id"},
        {"body above 65535 bytes", Payload(c_Variable, 0xFFFF, 65536), "longer than 65535"},
        {"truncated body", Payload(c_Fixed, 12, 6), "data length differs"},
        {"body longer than its length", Payload(c_Fixed, 12, 14), "data length differs"},
        {"fixed size not registered", Payload(c_Fixed, 13, 13), "fits no registration"},
        {"variable above the largest", Payload(c_Variable, 134, 134), "fits no registration"},
        {"shorter than a header", std::vector<uint8_t>(20, 0), "shorter than a header"},
        {"empty", {}, "shorter than a header"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Capturing anew for each row keeps an earlier row's log text from satisfying a later
        // row's search. The capture has to be closed before the next one starts.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(m_Loopback->InjectPayload(c.m_Payload.data(), c.m_Payload.size()));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Recoverable error."), std::string::npos) << log;
        EXPECT_NE(log.find(c.m_Reason), std::string::npos) << log;
        EXPECT_EQ(m_Comm->GetInboundQueue().GetCount(), 0u);
    }
    // Whatever the point at which a frame was refused, no inbound chunk may remain taken.
    EXPECT_EQ(m_Comm->GetRegistry().GetInboundAllocator().GetAvailableChunks(),
              m_Comm->GetRegistry().GetInboundAllocator().GetTotalChunks());
}

TEST_F(CCommTest, SentMessagesAreCapturedWithSerialsAndWord)
{
    CMsg* stamped = CMsg_new(CMsg::c_HeaderSize + 12, c_Fixed, 1);
    // Created with room for 133 bytes and then cut to 2, so the captured frame shows that the
    // current data length is sent and not the maximum: 41 + 2 bytes.
    CMsg* ownSerial = CMsg_new(CMsg::c_HeaderSize + 133, c_Variable, 1);
    ASSERT_TRUE(stamped && ownSerial);
    stamped->SetElementID(0x0000000100000009ull);
    stamped->GetData()[0] = 0x5A;
    // A new message has serial 0. This one is given 77 and must keep it, while the other is left
    // at 0 and must be given a serial by the send.
    ownSerial->SetSerial(77);
    ownSerial->SetDataLen(2);
    EXPECT_TRUE(CMsg_Send(stamped, 0));
    EXPECT_TRUE(CMsg_Send(ownSerial, 1));
    const std::vector<TCapturedMsg> sent = m_Loopback->Captured();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].m_Word, 0u);
    EXPECT_EQ(sent[0].GetType(), c_Fixed);
    EXPECT_NE(sent[0].GetSerial(), 0u);
    EXPECT_EQ(sent[0].GetElementID(), 0x0000000100000009ull);
    ASSERT_EQ(sent[0].m_Image.size(), 41u + 12u);
    EXPECT_EQ(sent[0].GetBody()[0], 0x5A);
    // Bytes 0-3 and 11-14 are the places of the chunk record and the name, which are kept beside
    // the image. They must go out as zero so that no local pointer reaches the wire.
    for (size_t i : {0, 1, 2, 3, 11, 12, 13, 14})
        EXPECT_EQ(sent[0].m_Image[i], 0) << "byte " << i;
    EXPECT_EQ(sent[1].m_Word, 1u);
    EXPECT_EQ(sent[1].GetSerial(), 77u);
    EXPECT_EQ(sent[1].GetDataLen(), 2);
    EXPECT_EQ(sent[1].m_Image.size(), 41u + 2u);
    // Neither message is deleted here, so full availability shows that sending has returned both
    // chunks.
    CMsgAllocatorSet& outbound = m_Comm->GetRegistry().GetOutboundAllocator();
    EXPECT_EQ(outbound.GetAvailableChunks(), outbound.GetTotalChunks());
}

TEST_F(CCommTest, LostConnectionQueuesTheDisconnectionMessage)
{
    // Poll gives 1 while the connection stands and 0 once it is lost.
    EXPECT_EQ(m_Comm->Poll(), 1);
    m_Loopback->LoseConnection();
    m_Loopback->LoseConnection();  // reported once
    EXPECT_EQ(m_Comm->Poll(), 0);
    CInboundQueue& queue = m_Comm->GetInboundQueue();
    ASSERT_EQ(queue.GetCount(), 1u);
    CMsg* msg = queue.Pop();
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->GetType(), CComm::c_DisconnectionType);
    // An assertion rather than an expectation, because the next line reads the first body byte.
    ASSERT_GE(msg->GetDataLen(), 1);
    EXPECT_EQ(msg->GetData()[0], 3);
    EXPECT_EQ(msg->GetElementID(), 0u);
    EXPECT_EQ(msg->GetSerial(), 0u);
    CMsg_delete(msg);
}

TEST_F(CCommTest, LoadLevelFollowsTheInboundBacklog)
{
    const uint8_t body[12] = {};
    struct TStep
    {
        uint32_t m_QueuedAfter;
        int m_Level;
    };
    // The steps sit on both sides of each threshold: the level rises at 64, 256 and 1024 waiting
    // messages, and one message fewer still gives the lower level.
    const TStep steps[] = {{0, 0}, {63, 0}, {64, 1}, {255, 1}, {256, 2}, {1023, 2}, {1024, 3}};
    uint32_t queued = 0;
    for (const TStep& step : steps)
    {
        SCOPED_TRACE(step.m_QueuedAfter);
        // queued carries over from step to step, so just the difference is injected. Going from 64
        // to 255 adds 191 messages, and the whole table adds 1024. The rows must therefore stay in
        // ascending order.
        for (; queued < step.m_QueuedAfter; ++queued)
            ASSERT_TRUE(m_Loopback->Inject(0, 0, 1, c_Fixed, body, sizeof(body)));
        EXPECT_EQ(m_Comm->GetLoadLevel(), step.m_Level);
    }
}

TEST_F(CCommTest, HistogramsCountPerIdAndReportResets)
{
    CMsgFlowHistogram* inbound = m_Comm->GetInboundHistogram();
    CMsgFlowHistogram* outbound = m_Comm->GetOutboundHistogram();
    EXPECT_FALSE(outbound->IsEnabled());
    // The enabled switch is the second 32-bit word.
    outbound->SetEnabled(true);
    // This reads the raw object memory, so moving the switch within the histogram breaks the test
    // even if IsEnabled still works.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(outbound)[1], 1u);
    inbound->SetEnabled(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(CMsg_Send(CMsg_new(CMsg::c_HeaderSize + 12, c_Fixed, 1), 0));
    const uint8_t body[5] = {};
    ASSERT_TRUE(m_Loopback->Inject(0, 0, 1, c_Variable, body, sizeof(body)));
    EXPECT_EQ(outbound->GetMessages(c_Fixed), 3u);
    // Three bodies of 12 bytes make 36; headers are not counted.
    EXPECT_EQ(outbound->GetBytes(c_Fixed), 36u);
    EXPECT_EQ(inbound->GetMessages(c_Variable), 1u);
    testing::internal::CaptureStderr();
    outbound->PrintReport();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Outbound message flow: 3 messages, 36 body bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("id 20 (Update Instance) 3 messages"), std::string::npos) << log;
    // Printing the report clears the counts per id but leaves the running total, so a second
    // report covers just the messages since the first.
    EXPECT_EQ(outbound->GetMessages(c_Fixed), 0u);
    EXPECT_EQ(outbound->GetTotalMessages(), 3u) << "the total runs on across reports";
    outbound->SetEnabled(false);
    EXPECT_TRUE(CMsg_Send(CMsg_new(CMsg::c_HeaderSize + 12, c_Fixed, 1), 0));
    EXPECT_EQ(outbound->GetMessages(c_Fixed), 0u);
    EXPECT_EQ(outbound->GetTotalMessages(), 4u) << "the total counts while disabled too";
    // The injected message is still waiting in the inbound queue and is freed here.
    CMsg_delete(m_Comm->GetInboundQueue().Pop());
}

TEST_F(CCommTest, TransportIsFixedOnceStarted)
{
    // The fixture's object is already running, so the call must fail and leave the loopback in
    // place.
    EXPECT_FALSE(m_Comm->SetTransport(std::make_unique<CNullTransport>()));
    EXPECT_EQ(m_Comm->GetTransport(), m_Loopback);
}

TEST(CCommNullTransport, SendsVanishAndNothingArrives)
{
    CComm* raw = nullptr;
    ASSERT_TRUE(CommCreate(nullptr, &raw));
    // CommCreate hands back a bare pointer. Wrapping it at once means that a failing assertion
    // below still destroys the object.
    std::unique_ptr<CComm> comm(raw);
    // The transport has to be set before Start, since a started object refuses a new one.
    ASSERT_TRUE(comm->SetTransport(std::make_unique<CNullTransport>()));
    ASSERT_TRUE(comm->Start());
    ASSERT_TRUE(comm->GetRegistry().RegisterMsg(57, 12, 1, 1, false, false, 9, 0, 0, "CFlowControlMsg"));
    // 53 is the 41-byte header plus the 12-byte body registered for id 57. The send succeeds
    // although nothing receives it, and the chunk must still come back, as the last check shows.
    EXPECT_TRUE(CMsg_Send(CMsg_new(53, 57, 1), 1));
    EXPECT_EQ(comm->Poll(), 1);
    EXPECT_TRUE(comm->FlushOutbound());
    EXPECT_EQ(comm->GetLoadLevel(), 0);
    EXPECT_EQ(comm->GetInboundQueue().GetCount(), 0u);
    CMsgAllocatorSet& outbound = comm->GetRegistry().GetOutboundAllocator();
    EXPECT_EQ(outbound.GetAvailableChunks(), outbound.GetTotalChunks());
}

TEST_F(CCommTest, MessagesFromManyThreadsAllComeBack)
{
    // Reflecting, every send runs the frame encoder and the receive validation.
    m_Loopback->SetCapture(false);
    m_Loopback->SetReflect(true);
    constexpr int c_Threads = 4;
    constexpr int c_PerThread = 400;
    CInboundQueue& queue = m_Comm->GetInboundQueue();
    std::atomic<int> received{0};
    std::atomic<bool> sendersDone{false};
    std::thread consumer([&] {
        for (;;)
        {
            CMsg* msg = queue.Pop();
            if (msg)
            {
                EXPECT_EQ(msg->GetDataLen(), msg->GetType() == c_Fixed ? 12 : 5);
                CMsg_delete(msg);
                received.fetch_add(1);
                continue;
            }
            // The order of the two reads matters. Once sendersDone is seen as true the senders
            // have been joined and can add nothing more, so a count of zero read afterwards is
            // final. Read the other way round, a message could arrive between the two and be left
            // behind.
            if (sendersDone.load() && queue.GetCount() == 0)
                return;
            // The wait is bounded, so the loop looks at sendersDone again even if no event comes.
            queue.GetEvent().Wait(10);
        }
    });
    std::vector<std::thread> senders;
    for (int t = 0; t < c_Threads; ++t)
        senders.emplace_back([t] {
            for (int i = 0; i < c_PerThread; ++i)
            {
                // Neighbouring messages of a thread alternate between fixed and variable, and t
                // shifts the pattern so that the threads start on different types.
                const bool fixed = (i + t) % 2 == 0;
                CMsg* msg = CMsg_new(CMsg::c_HeaderSize + (fixed ? 12 : 133), fixed ? c_Fixed : c_Variable, 1);
                ASSERT_NE(msg, nullptr);
                if (!fixed)
                    msg->SetDataLen(5);
                // The thread index goes into the upper 32 bits and the message index into the
                // lower, so no two messages share a target: t = 2, i = 5 gives 0x0000000200000005.
                msg->SetElementID(static_cast<uint64_t>(t) << 32 | static_cast<uint32_t>(i));
                EXPECT_TRUE(CMsg_Send(msg, 0));
            }
        });
    for (std::thread& sender : senders)
        sender.join();
    // Set after the joins, because the consumer takes this flag to mean that no more sends will
    // happen. The event is then set to end a wait early.
    sendersDone.store(true);
    queue.GetEvent().Set();
    consumer.join();
    EXPECT_EQ(received.load(), c_Threads * c_PerThread);
    CMsgRegistry& registry = m_Comm->GetRegistry();
    EXPECT_EQ(registry.GetInboundAllocator().GetAvailableChunks(), registry.GetInboundAllocator().GetTotalChunks());
    EXPECT_EQ(registry.GetOutboundAllocator().GetAvailableChunks(), registry.GetOutboundAllocator().GetTotalChunks());
}

// The reader is told to wait while the inbound queue is at its bound; the pause and the
// resumption are logged, but a pause line at most once a second: the pauses in between
// are counted into the next one.
TEST_F(CCommTest, ReadingPausesAreLoggedAtMostOnceASecond)
{
    CVirtualClock clock(5000);
    // The clock is a local object, so it has to be uninstalled with SetPlatformClock(nullptr)
    // before this function returns.
    SetPlatformClock(&clock);
    CInboundQueue& queue = m_Comm->GetInboundQueue();
    // One message fills the queue; the byte bound of 0 means no bound.
    queue.SetBounds(1, 0);
    const uint8_t body[12] = {};
    const auto fill = [&] { ASSERT_TRUE(m_Loopback->Inject(0, 0, 0x2000, c_Fixed, body, sizeof(body))); };
    const auto empty = [&] {
        TInboundChain taken = queue.TakeAll();
        while (CMsg* msg = taken.PopFront())
        {
            // Taken messages still count as queued until they are noted as dispatched, so this
            // call goes with each message popped from the chain.
            queue.NoteDispatched();
            CMsg_delete(msg);
        }
    };
    testing::internal::CaptureStderr();
    EXPECT_TRUE(m_Comm->WaitForRoom(0));
    fill();
    EXPECT_FALSE(m_Comm->WaitForRoom(0));  // paused: logged
    EXPECT_FALSE(m_Comm->WaitForRoom(0));  // still the same pause
    clock.Advance(40);
    empty();
    EXPECT_TRUE(m_Comm->WaitForRoom(0));  // resumed: logged
    // The first pause was logged at 5000 and the clock now stands at 5040. These three pauses fall
    // at 5140, 5240 and 5340, all less than 1000 ms after that line, so they are counted and not
    // logged.
    for (int i = 0; i < 3; ++i)
    {
        clock.Advance(100);
        fill();
        EXPECT_FALSE(m_Comm->WaitForRoom(0));  // within the second: counted only
        empty();
        EXPECT_TRUE(m_Comm->WaitForRoom(0));
    }
    // Moves the clock to 6340, which is 1340 ms after the last pause line, so the next pause is
    // logged again and carries the count of three.
    clock.Advance(1000);
    fill();
    EXPECT_FALSE(m_Comm->WaitForRoom(0));  // logged, with the three counted
    empty();
    EXPECT_TRUE(m_Comm->WaitForRoom(0));
    const std::string log = testing::internal::GetCapturedStderr();
    SetPlatformClock(nullptr);
    const auto count = [&log](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Inbound queue full (1 messages"), 2u) << log;
    EXPECT_EQ(count("reading resumed after 40 ms"), 1u) << log;
    // Two resumption lines for five resumptions: those that end an unlogged pause are not logged
    // either.
    EXPECT_EQ(count("reading resumed"), 2u) << log;
    EXPECT_EQ(count("Reading paused 3 more times since the last such line"), 1u) << log;
}
