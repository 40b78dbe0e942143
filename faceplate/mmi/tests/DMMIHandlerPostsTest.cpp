/*
 * Posts messages, sounds, positions and texts to the controller, pumps it, and checks the results
 * in the log and in the calls recorded by the sound and view objects. Posted data has to outlive
 * the caller's locals, and posted chat messages have to come back to their allocator, so several
 * tests check ownership along with the output. Others post while the interface thread is held up,
 * from several threads at once, or while the controller's loop is ending. A test has to pump after
 * posting and before it looks at results.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "bedrock/players/CAdminPlayerElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CMsg.h"

namespace
{
// The largest body the helpers write; each chunk below is sized for it plus the message header.
constexpr uint16_t c_MaxBody = 256;
constexpr uint32_t c_Chunk = MsgChunkBytes(CMsg::c_HeaderSize + c_MaxBody);

// Messages and records posted from other threads, as the engine and the content post them.
class DMMIHandlerPostsTest : public TMMIFixture
{
protected:
    // The configuration files are written before the controller is made, and the text file is
    // reloaded so that the offline text is found. The elements and their names also exist before
    // Init, and the final pump lets the work of starting up finish before a test begins to count
    // log lines.
    void SetUp() override
    {
        TMMIFixture::SetUp();
        WriteDataFile("Connection.ini", "[connection]\nServerPort=7979\n");
        WriteDataFile("Lang/English/Strings/MMIText.ini", "[Text]\nSys Player Is Offline=%s is offline\n");
        ASSERT_TRUE(m_Core.GetConfiguration()->ReloadFile("Strings/MMIText.ini"));
        m_Client = Make<CPlayerElement>(0x6000);
        m_Other = Make<CPlayerElement>(0x8000);
        m_Other->SetSubType(1);
        m_Admin = Make<CAdminPlayerElement>(0xA000);
        m_Admin->SetSubType(2);
        m_Core.m_ClientPlayerElement = m_Client;
        m_Client->SetElementName(u"Alice");
        m_Other->SetElementName(u"Bob");
        m_Admin->SetElementName(u"Root");
        m_Core.GetGlobalRoot()->SetElementName(u"World");
        MakeController();
        ASSERT_TRUE(m_Controller->Init(nullptr, 0));
        Pump();
    }
    // Messages still queued live in chunks of m_Messages, a member of this fixture, so they are
    // handled before it is destroyed. A test that has shut the controller down sets the pointer to
    // null and skips this.
    void TearDown() override
    {
        if (m_Controller)
            Pump();
        TMMIFixture::TearDown();
    }
    // A chat message (128) from `sender` to `addressee` on `channel`, `used` body bytes
    // (0: what the text needs).
    CMsg* Chat(TUniqueID sender, TUniqueID addressee, int32_t channel, const std::u16string& text,
               uint16_t used = 0)
    {
        // The body holds the sender at 0, the addressee at 8, the channel at 16 and the text from
        // 20 on as 16-bit units with a closing zero.
        CMsg* msg = Message(128);
        CByteWriter writer(msg->GetBody(), c_MaxBody);
        (void)WriteUniqueID(writer, sender);
        (void)WriteUniqueID(writer, addressee);
        (void)writer.WriteI32(channel);
        for (char16_t unit : text)
            (void)writer.WriteU16(uint16_t(unit));
        (void)writer.WriteU16(0);
        // 20 fixed bytes and 2 for the closing zero make 22, so "hi" gives 26. A nonzero `used`
        // only changes the stated length; the whole text is still in the buffer behind it.
        msg->SetDataLen(used ? used : uint16_t(22 + 2 * text.size()));
        return msg;
    }
    // An auto-reply (129): the player at 20, the kind at 28.
    CMsg* AutoReply(TUniqueID player, int32_t kind, uint16_t used = 32)
    {
        CMsg* msg = Message(129);
        // 8 bytes of id and 4 of kind fill offsets 20 to 31, so 32 is the full length.
        CByteWriter writer(msg->GetBody() + 20, 12);
        (void)WriteUniqueID(writer, player);
        (void)writer.WriteI32(kind);
        msg->SetDataLen(used);
        return msg;
    }
    CMsg* Message(uint16_t type)
    {
        CMsg* msg = CMsg::Construct(m_Messages.GetChunk(0), c_Chunk, type | CMsg::c_VariableSizeFlag, c_MaxBody, 2,
                                    "Chat", 1);
        EXPECT_NE(msg, nullptr);
        // The body is cleared so that bytes a test does not write have a known value.
        std::fill(msg->GetBody(), msg->GetBody() + c_MaxBody, 0);
        return msg;
    }
    // A successful post hands the message over: the controller gives the chunk back once it has
    // dealt with it, and the test must not free or reuse it.
    void PostMessageCopy(uint32_t code, CMsg* msg)
    {
        ASSERT_TRUE(m_Controller->PostMMIMessage(code, reinterpret_cast<TMMIParam>(msg), 0));
    }
    // True only when no chunk is out, so it means something only after a pump.
    bool AllMessagesFreed() const { return m_Messages.GetAvailableChunks() == m_Messages.GetTotalChunks(); }

    CAllocator m_Messages{c_Chunk, 32, 0, 0, 0, "Posted Test"};
    CPlayerElement* m_Client = nullptr;
    CPlayerElement* m_Other = nullptr;
    CAdminPlayerElement* m_Admin = nullptr;
};
}  // namespace

TEST_F(DMMIHandlerPostsTest, AChatLineIsPrefixedByItsChannel)
{
    const TUniqueID unknown = TUniqueID::FromParts(0x9999, 0);
    // Channels 1 and 7 share one label, as do 2 and 3, and a number above 7 gives "?". On channel
    // 0 the line names only the sender when the client is addressed, and both sides when the
    // client is the sender. An id with no element shows as "?" for an addressee and as the world's
    // name for a sender, but an admin client gets the id in hex, here 9999.
    const struct
    {
        const char* m_Name;
        CPlayerElement* m_Client;
        TUniqueID m_Sender;
        TUniqueID m_Addressee;
        int32_t m_Channel;
        const char* m_Line;
    } cases[] = {
        {"everyone", m_Client, m_Other->GetUniqueID(), WorldElementID, 1, "Bob - Sys AllKnown: hi"},
        {"all known", m_Client, m_Other->GetUniqueID(), WorldElementID, 7, "Bob - Sys AllKnown: hi"},
        {"union", m_Client, m_Other->GetUniqueID(), WorldElementID, 4, "Bob - Sys Union: hi"},
        {"friends", m_Client, m_Other->GetUniqueID(), WorldElementID, 5, "Bob - Sys Friends: hi"},
        {"enemies", m_Client, m_Other->GetUniqueID(), WorldElementID, 6, "Bob - Sys Enemies: hi"},
        {"system", m_Client, m_Other->GetUniqueID(), WorldElementID, 2, "Bob - Sys System: hi"},
        {"system again", m_Client, m_Other->GetUniqueID(), WorldElementID, 3, "Bob - Sys System: hi"},
        {"above 7", m_Client, m_Other->GetUniqueID(), WorldElementID, 8, "Bob - ?: hi"},
        {"private to me", m_Client, m_Other->GetUniqueID(), m_Client->GetUniqueID(), 0, "Bob: hi"},
        {"my own private", m_Client, m_Client->GetUniqueID(), m_Other->GetUniqueID(), 0, "Alice - Bob: hi"},
        {"mine to nobody known", m_Client, m_Client->GetUniqueID(), unknown, 0, "Alice - ?: hi"},
        {"an admin sees the id", m_Admin, m_Admin->GetUniqueID(), unknown, 0, "Root - 9999: hi"},
        {"a sender nobody knows", m_Client, unknown, WorldElementID, 1, "World - Sys AllKnown: hi"},
        {"an admin sees its id", m_Admin, unknown, WorldElementID, 1, "9999 - Sys AllKnown: hi"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Nothing may be pending when the client player is swapped, since a line is worded for
        // whoever is the client when it is handled.
        Pump();
        m_Core.m_ClientPlayerElement = c.m_Client;
        const std::string line = std::string("Chat line: ") + c.m_Line + "\n";
        // Two counts are needed because cases share a line: "Bob - Sys AllKnown: hi" is expected
        // twice, so its own count goes from 0 to 1 and later from 1 to 2. The overall count shows
        // that no second, different line was written.
        const size_t before = LogCount("Chat line: ");
        const size_t same = LogCount(line);
        PostMessageCopy(mmcChat, Chat(c.m_Sender, c.m_Addressee, c.m_Channel, u"hi"));
        Pump();
        EXPECT_EQ(LogCount("Chat line: "), before + 1);
        EXPECT_EQ(LogCount(line), same + 1);
    }
    m_Core.m_ClientPlayerElement = m_Client;
    EXPECT_TRUE(AllMessagesFreed());
    EXPECT_EQ(LogCount("Recoverable error."), 0u);
}

TEST_F(DMMIHandlerPostsTest, AnAutoReplyOfKindZeroSaysThePlayerIsOffline)
{
    // Kind 0 and kind 1 are both posted for the same player; only the first may write a line, yet
    // both messages must be freed.
    PostMessageCopy(mmcAutoReply, AutoReply(m_Other->GetUniqueID(), 0));
    PostMessageCopy(mmcAutoReply, AutoReply(m_Other->GetUniqueID(), 1));
    Pump();
    EXPECT_EQ(LogCount("Chat line: Bob is offline\n"), 1u);
    EXPECT_EQ(LogCount("Chat line: "), 1u);
    EXPECT_TRUE(AllMessagesFreed());
}

TEST_F(DMMIHandlerPostsTest, ShortCopiesFromTheServerAreDroppedAndFreed)
{
    // Each length is below what its kind needs: chat 22 bytes, which is an empty text with its
    // zero, an auto-reply 32 and a signal 62. Each case must log one error and still return its
    // chunk.
    const struct
    {
        const char* m_Name;
        uint32_t m_Code;
        uint16_t m_Type;
        uint16_t m_Used;
    } cases[] = {
        {"chat without its text", mmcChat, 128, 21},
        {"empty chat", mmcChat, 128, 0},
        {"auto-reply one byte short", mmcAutoReply, 129, 31},
        {"chat signal one byte short", mmcChatSignal, 134, 61},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const size_t before = LogCount("Recoverable error.");
        CMsg* msg = c.m_Type == 129 ? AutoReply(m_Other->GetUniqueID(), 0, c.m_Used) : Message(c.m_Type);
        if (c.m_Type != 129)
            msg->SetDataLen(c.m_Used);
        PostMessageCopy(c.m_Code, msg);
        Pump();
        EXPECT_EQ(LogCount("Recoverable error."), before + 1);
        EXPECT_TRUE(AllMessagesFreed());
    }
    // A text that runs to the body's end without its zero is still a line.
    PostMessageCopy(mmcChat, Chat(m_Other->GetUniqueID(), WorldElementID, 1, u"abc", 24));
    Pump();
    // Of the 24 bytes, 20 are fixed, which leaves 4 for the text: "a" and "b" are read, and the
    // "c" lying behind the stated length must not be.
    EXPECT_EQ(LogCount("Chat line: Bob - Sys AllKnown: ab\n"), 1u);
    EXPECT_EQ(LogCount("Chat line: "), 1u);
}

TEST_F(DMMIHandlerPostsTest, SoundsPlayThroughTheSoundManagerAtTheirElements)
{
    const std::string other = std::to_string(m_Other->GetUniqueID().Get64());
    // An element sound with an element goes out as PlayMMISound with that element's id; the next
    // post, with 0 in place of the element, becomes PlayMMISoundDirect.
    ASSERT_TRUE(m_Controller->PostMMIMessage(mmcElementSound, 35, reinterpret_cast<TMMIParam>(m_Other)));
    ASSERT_TRUE(m_Controller->PostMMIMessage(mmcElementSound, 17, 0));
    ASSERT_TRUE(m_Controller->PostSoundEvent(m_Other->GetUniqueID(), 34, 2, 3));
    TMMIVector3 listener{1.f, 2.f, 3.f};
    ASSERT_TRUE(m_Controller->PostMMIMessage(mmcListenerPosition, reinterpret_cast<TMMIParam>(&listener), 0));
    Pump();
    const std::vector<std::string> expected = {
        "PlayMMISound 35 " + other + " kind 1",
        "PlayMMISoundDirect 17 kind 1",
        "SfxPlay " + other + " 34 2 3 kind 1",
        "SetListenerPosition 1 2 3",
    };
    std::vector<std::string> played;
    // Init and OnTick come from running the sound manager, not from the posts, so they are left
    // out before the order is compared.
    for (const std::string& call : m_Sound->Calls())
        if (call != "Init" && call != "OnTick")
            played.push_back(call);
    EXPECT_EQ(played, expected);
}

TEST_F(DMMIHandlerPostsTest, ASoundAtAnElementThatIsGoneIsNotPlayedTwoThreads)
{
    CHighLevelTimer* timer = m_Core.GetTimer();
    ASSERT_NE(timer, nullptr);
    {
        // The interface thread waits on the tick lock in the first sound; meanwhile the
        // element of the second one leaves the id table.
        CTickLockScope tick(*timer, tlhNone);
        ASSERT_TRUE(m_Controller->PostSoundEvent(m_Other->GetUniqueID(), 34, 0, 1));
        ASSERT_TRUE(m_Controller->PostMMIMessage(mmcElementSound, 35, reinterpret_cast<TMMIParam>(m_Other)));
        // The removal happens with the tick lock still held, so the second sound is looked up only
        // after its element has left the table.
        m_Core.GetIDToPointerConverter()->RemoveElement(m_Other);
    }
    // The lock has been released at the end of the block above; pumping inside it would wait for a
    // thread that is itself waiting for the lock.
    Pump();
    EXPECT_EQ(m_Sound->Count("SfxPlay"), 1u);
    // The space at the end keeps PlayMMISoundDirect from being counted.
    EXPECT_EQ(m_Sound->Count("PlayMMISound "), 0u);
    // The element goes back into the table so that the teardown finds it as the set-up left it.
    m_Core.GetIDToPointerConverter()->AddElement(m_Other);
}

TEST_F(DMMIHandlerPostsTest, TheViewCentreTheDisconnectionAndTheGameStage)
{
    // A made-up address that is only compared here. It needs more than 32 bits, so a pointer cut
    // short on its way through the post would not match.
    CMapLocatedElement* const map = reinterpret_cast<CMapLocatedElement*>(uintptr_t(0x7ffe00001000));
    CMapLocation centre(map, 5, 1 << 20);
    ASSERT_TRUE(m_Controller->PostMMIMessage(mmcCenterLocation, reinterpret_cast<TMMIParam>(&centre), 0));
    // Overwriting the local before the pump proves that the post took a copy of the location.
    centre = NULLPOINT;
    Pump();
    ASSERT_FALSE(m_View->Centres().empty());
    EXPECT_EQ(m_View->Centres().back(), CMapLocation(map, 5, 1 << 20));

    ASSERT_TRUE(m_Controller->PostMMIMessage(WM_USER + 28, 0, 0));
    Pump();
    EXPECT_EQ(LogCount("System dialog (2): Sys Client Disconnected"), 1u);
    EXPECT_TRUE(m_Controller->IsInterfaceShown());

    // The query is empty until the game is entered; then it carries the client's id in hex, 0x6000
    // as 6000.
    EXPECT_TRUE(m_Controller->GetWebQuery().empty());
    EnterGame();
    EXPECT_EQ(m_Controller->GetCurrentDesktop()->GetName(), u"Game Desktop");
    EXPECT_EQ(m_Controller->GetWebQuery(), u"ID=6000&Key=0");
    EXPECT_EQ(m_View->Count("SetActive 1"), 1u);
    // A centre was given: the world's does not replace it.
    EXPECT_EQ(m_View->Centres().size(), 1u);
}

TEST_F(DMMIHandlerPostsTest, PostsFromThreeThreadsKeepTheirOrderAndLeakNothingTwoThreads)
{
    constexpr int c_Threads = 3;
    constexpr int c_Posts = 150;
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < c_Threads; ++t)
        threads.emplace_back([this, t, &refused] {
            for (int i = 0; i < c_Posts; ++i)
            {
                // These locals are gone by the next round, often before the post is handled, so
                // each post must copy what its pointer refers to. The vector carries thread and
                // round so that the order can be checked later.
                TMMIVector3 at{float(t), float(i), 0.f};
                const std::string log = "line " + std::to_string(i);
                CMapLocation centre(nullptr, t, i);
                const std::u16string text = u"bubble";
                TShoutRecord shout{NullElementID, 0, false, false, 100};
                // A braced list is evaluated from left to right, so the five posts of a round go
                // out in the order written.
                const bool posted[] = {
                    m_Controller->PostMMIMessage(mmcListenerPosition, reinterpret_cast<TMMIParam>(&at), 0),
                    m_Controller->PostMMIMessage(mmcLogText, reinterpret_cast<TMMIParam>(log.c_str()), 59),
                    m_Controller->PostMMIMessage(mmcCenterLocation, reinterpret_cast<TMMIParam>(&centre), 0),
                    m_Controller->PostMMIMessage(mmcTextBubble, reinterpret_cast<TMMIParam>(&text),
                                                 reinterpret_cast<TMMIParam>(&shout)),
                    m_Controller->PostSoundEvent(NullElementID, 1, 2, 3),
                };
                for (bool ok : posted)
                    refused += ok ? 0 : 1;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    Pump();
    EXPECT_EQ(refused.load(), 0);
    // Threads may interleave freely, but the rounds of one thread must arrive as 0, 1, 2 and so
    // on. next[t] is the round expected next, so a lost, doubled or swapped post fails, and each
    // must end at 150.
    std::vector<int> next(c_Threads, 0);
    for (const std::string& call : m_Sound->Calls())
    {
        int t = 0, i = 0, z = 0;
        // Calls of other kinds do not match the pattern and are passed over.
        if (std::sscanf(call.c_str(), "SetListenerPosition %d %d %d", &t, &i, &z) != 3)
            continue;
        ASSERT_LT(t, c_Threads);
        EXPECT_EQ(i, next[size_t(t)]) << "thread " << t;
        next[size_t(t)] = i + 1;
    }
    EXPECT_EQ(next, std::vector<int>(c_Threads, c_Posts));
    // 3 threads with 150 rounds each give 450 sounds.
    EXPECT_EQ(m_Sound->Count("SfxPlay"), size_t(c_Threads * c_Posts));

    // Posts racing the end of the loop are either handled, drained or refused and freed.
    std::thread late([this] {
        for (int i = 0; i < 2000; ++i)
        {
            TMMIVector3 at{};
            (void)m_Controller->PostMMIMessage(mmcListenerPosition, reinterpret_cast<TMMIParam>(&at), 0);
        }
    });
    EXPECT_TRUE(m_Controller->RequestQuit());
    // The late thread uses the controller, so it is joined before the controller is shut down.
    late.join();
    EXPECT_TRUE(WaitForThreadEnd());
    TMMIVector3 after{};
    EXPECT_FALSE(m_Controller->PostMMIMessage(mmcListenerPosition, reinterpret_cast<TMMIParam>(&after), 0));
    m_Controller->Shutdown();
    // With a null pointer the teardown does not pump a controller whose loop has ended.
    m_Controller = nullptr;
}

TEST_F(DMMIHandlerPostsTest, TheGlobalsEventSlotsPostFromTheDistributorTwoThreads)
{
    // The globals object added the connection settings to the configuration.
    EXPECT_EQ(m_Core.GetConfigInt("connection", "ServerPort", 0, "../DataFiles/Connection.ini"), 7979);
    CBaseGlobal& globals = *m_Globals;
    // The slots are called on a thread that is not the interface thread, as the event distributor
    // would. Joining it and then pumping makes sure that what they posted has been handled before
    // the log is read.
    std::thread distributor([&globals] {
        globals.OnClientPlayerSet(nullptr);
        globals.OnConnectionStage4(nullptr, 12);
        globals.OnConnectionStage5(nullptr);
        globals.OnNetworkDisconnected(0);
        globals.OnConnectionStage6(nullptr);
    });
    distributor.join();
    Pump();
    const int connected = LogIndex("Loading: Init Connected");
    const int progress = LogIndex("Loading: Init Data Loaded num");
    // The line break tells this line from "Init Data Loaded num", which begins the same way.
    const int loaded = LogIndex("Loading: Init Data Loaded\n");
    const int disconnected = LogIndex("System dialog (2): Sys Client Disconnected");
    // With the first index known to be 0 or more, the rising chain below also shows that the later
    // lines were written.
    ASSERT_GE(connected, 0);
    EXPECT_LT(connected, progress);
    EXPECT_LT(progress, loaded);
    EXPECT_LT(loaded, disconnected);
    EXPECT_GE(LogIndex("Graphics Init"), 0);
    // Stage 6 came after the disconnection and still brings the controller into the game.
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msGame);
    EXPECT_TRUE(m_Controller->IsInterfaceShown());
}
