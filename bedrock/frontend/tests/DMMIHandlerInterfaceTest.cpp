/*
 * Checks the MMI helpers, the copying of payloads and the resource manager against a recording
 * controller. The fixture points CoreGlobals at its own core object, and a test that goes through
 * the helpers installs the recorder there first; tests of the resource manager alone call the
 * recorder directly. Most tests post or register a few values and then compare the recorder's
 * lists entry by entry, in posting order. Sizes are asserted before the lists are indexed, so a
 * missing post ends the test instead of reading past the end.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "groundwork/allocator/CAllocator.h"
#include "wirebus/CMsg.h"

namespace
{
// A core object of its own, the previous one restored afterwards; the controller is
// installed only by the tests that want one.
class DMMIHandlerInterfaceTest : public ::testing::Test
{
protected:
    // GetMMIController reads this global on each call, so swapping the pointer redirects all the
    // helpers at once.
    void SetUp() override
    {
        m_Previous = CoreGlobals;
        CoreGlobals = &m_Core;
    }
    // Also undoes the null that one test stores in CoreGlobals.
    void TearDown() override { CoreGlobals = m_Previous; }

    // The recorder is a fixture member, so the stored address stays good for the whole test body.
    void InstallController() { m_Core.m_MMIController = &m_MMI; }

    CCoreGlobals* m_Previous = nullptr;
    CCoreGlobals m_Core;
    CRecordingMMIHandler m_MMI;
};

// The ids differ in both parts, so a call that mixes up its two elements shows in the comparisons.
const TUniqueID c_ElementA = TUniqueID::FromParts(0x2001, 0);
const TUniqueID c_ElementB = TUniqueID::FromParts(0x2002, 1);
}  // namespace

TEST_F(DMMIHandlerInterfaceTest, HelpersDoNothingWithoutAController)
{
    struct TCase
    {
        const char* m_Name;
        std::function<void(DMMIHandlerInterfaceTest&)> m_Setup;
    };
    // One case for each null check in GetMMIController: the core object's member is null in the
    // first, the global itself in the second.
    const TCase cases[] = {
        {"core object without member 31", [](DMMIHandlerInterfaceTest&) {}},
        {"no core object", [](DMMIHandlerInterfaceTest&) { CoreGlobals = nullptr; }},
    };
    TMMIVector3 where{1.0f, 2.0f, 3.0f};
    const int32_t number = 7;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Set again for each case, so that a case which clears the global does not leak into the
        // next one.
        CoreGlobals = &m_Core;
        c.m_Setup(*this);
        EXPECT_EQ(GetMMIController(), nullptr);
        // A copying code and a plain one are both tried; the answer is false before any payload is
        // built.
        EXPECT_FALSE(MMIPostMessage(mmcListenerPosition, reinterpret_cast<TMMIParam>(&where), 0));
        EXPECT_FALSE(MMIPostMessage(mmcGameNotice, 17, 0));
        MMIPostSetFlag(c_ElementA);
        MMIStateChangeNotify(c_ElementA);
        EXPECT_EQ(MMIGetState(), 0);
        EXPECT_FALSE(MMISetResourceData(0, 1, 2, &number, 0));
        MMIReplaceElementInGroups(c_ElementA, c_ElementB);
        MMISetAdminMode(2);
        MMIClientAvatarDied();
    }
    // The recorder was not installed, so a count above 0 would mean that a helper reached it some
    // other way.
    EXPECT_EQ(m_MMI.GetClientAvatarDeaths(), 0);
}

TEST_F(DMMIHandlerInterfaceTest, HelpersReachTheControllerOfTheCoreObject)
{
    InstallController();
    EXPECT_EQ(GetMMIController(), &m_MMI);
    // State 4 differs from the 0 that MMIGetState answers without a controller, so the value must
    // come from the recorder.
    m_MMI.SetState(4);
    EXPECT_EQ(MMIGetState(), 4);
    // Flags are posted as A then B and state notices as B then A, so a helper wired to the wrong
    // operation gives a list in the wrong order.
    MMIPostSetFlag(c_ElementA);
    MMIPostSetFlag(c_ElementB);
    MMIStateChangeNotify(c_ElementB);
    MMIStateChangeNotify(c_ElementA);
    MMIReplaceElementInGroups(c_ElementA, c_ElementB);
    // The null id is passed on like any other, without being filtered out.
    MMIReplaceElementInGroups(c_ElementB, NullElementID);
    MMISetAdminMode(2);
    // Two calls must count as two; repeated notices are not merged.
    MMIClientAvatarDied();
    MMIClientAvatarDied();
    EXPECT_EQ(m_MMI.GetClientAvatarDeaths(), 2);
    EXPECT_TRUE(MMIPostMessage(mmcGameNotice, 23, 0));
    EXPECT_TRUE(MMIPostMessage(mmcElementSound, 35, 99));

    EXPECT_EQ(m_MMI.GetFlagPosts(), (std::vector<TUniqueID>{c_ElementA, c_ElementB}));
    EXPECT_EQ(m_MMI.GetStateNotices(), (std::vector<TUniqueID>{c_ElementB, c_ElementA}));
    const auto replacements = m_MMI.GetReplacements();
    ASSERT_EQ(replacements.size(), 2u);
    EXPECT_EQ(replacements[0], std::make_pair(c_ElementA, c_ElementB));
    EXPECT_EQ(replacements[1], std::make_pair(c_ElementB, NullElementID));
    EXPECT_EQ(m_MMI.GetAdminMode(), 2);
    const auto posts = m_MMI.GetPosts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].m_Code, static_cast<uint32_t>(mmcGameNotice));
    EXPECT_EQ(posts[0].m_First, 23u);
    EXPECT_EQ(posts[1].m_Code, static_cast<uint32_t>(mmcElementSound));
    EXPECT_EQ(posts[1].m_First, 35u);
    EXPECT_EQ(posts[1].m_Second, 99u);
}

TEST_F(DMMIHandlerInterfaceTest, CopyingCodesPostACopyTheCallerMayFreeAtOnce)
{
    InstallController();
    // Each payload lives on the heap and is freed (or overwritten) right after the post,
    // so a post that kept the caller's pointer reads freed memory.
    {
        auto* vector = new TMMIVector3{1.5f, -2.0f, 1e6f};
        // This code has no use for a second record, so the 5 must arrive unchanged.
        EXPECT_TRUE(MMIPostMessage(mmcListenerPosition, reinterpret_cast<TMMIParam>(vector), 5));
        delete vector;
    }
    // A made-up address that the test only stores and compares. It needs more than 32 bits, so a
    // location copied with a narrower pointer would not compare equal.
    CMapLocatedElement* const map = reinterpret_cast<CMapLocatedElement*>(uintptr_t(0x7ffe12345678));
    {
        // The whole location: a map pointer above 4 GiB and both cells.
        auto* location = new CMapLocation(map, -7, 1 << 20);
        EXPECT_TRUE(MMIPostMessage(mmcCenterLocation, reinterpret_cast<TMMIParam>(location), 0));
        *location = CMapLocation{};
        delete location;
    }
    {
        // Short strings may be held inside the string object, where even a bytewise copy could
        // pass; this one needs its own heap buffer, which is gone after the delete.
        auto* text = new std::u16string(u"A text long enough to live outside the string object");
        // The two flags differ, so swapping them in the copy would show.
        auto* shout = new TShoutRecord{c_ElementA, 9, true, false, 2500};
        EXPECT_TRUE(MMIPostMessage(mmcTextBubble, reinterpret_cast<TMMIParam>(text), reinterpret_cast<TMMIParam>(shout)));
        delete text;
        delete shout;
    }
    {
        // Narrow text, widened byte by byte (bytes above 127 stay themselves, not negative).
        const char source[] = "Log line \xe9!";
        auto* chars = new char[sizeof(source)];
        std::memcpy(chars, source, sizeof(source));
        // The second parameter packs module 59 and severity 10 as 59 + 2560 = 2619 and has to
        // arrive as that number.
        EXPECT_TRUE(MMIPostMessage(mmcLogText, reinterpret_cast<TMMIParam>(chars), 59 + 256 * 10));
        delete[] chars;
    }

    const auto posts = m_MMI.GetPosts();
    ASSERT_EQ(posts.size(), 4u);
    for (const auto& post : posts)
    {
        SCOPED_TRACE(post.m_Code);
        ASSERT_TRUE(post.m_Payload);
        EXPECT_EQ(post.m_Payload->m_Code, post.m_Code);
        // The posted parameter is the address of the copy, not the caller's pointer, which is
        // already freed.
        EXPECT_EQ(post.m_First, reinterpret_cast<TMMIParam>(post.m_Payload.get()));
    }
    EXPECT_EQ(posts[0].m_Code, static_cast<uint32_t>(mmcListenerPosition));
    EXPECT_EQ(posts[0].m_Payload->m_Vector.m_X, 1.5f);
    EXPECT_EQ(posts[0].m_Payload->m_Vector.m_Y, -2.0f);
    EXPECT_EQ(posts[0].m_Payload->m_Vector.m_Z, 1e6f);
    EXPECT_EQ(posts[0].m_Second, 5u);
    EXPECT_EQ(posts[1].m_Payload->m_Location, CMapLocation(map, -7, 1 << 20));
    EXPECT_EQ(posts[2].m_Payload->m_Text, u"A text long enough to live outside the string object");
    // The second parameter is redirected as well. It points into the same payload, so freeing the
    // payload releases text and record together.
    EXPECT_EQ(posts[2].m_Second, reinterpret_cast<TMMIParam>(&posts[2].m_Payload->m_Shout));
    EXPECT_EQ(posts[2].m_Payload->m_Shout.m_Target, c_ElementA);
    EXPECT_EQ(posts[2].m_Payload->m_Shout.m_Value, 9);
    EXPECT_TRUE(posts[2].m_Payload->m_Shout.m_First);
    EXPECT_FALSE(posts[2].m_Payload->m_Shout.m_Second);
    EXPECT_EQ(posts[2].m_Payload->m_Shout.m_DurationMs, 2500u);
    EXPECT_EQ(posts[3].m_Payload->m_Text, u"Log line \u00e9!");
    EXPECT_EQ(posts[3].m_Second, TMMIParam(59 + 256 * 10));
}

// Covers both ways past the copying: codes that carry plain values, and copying codes whose first
// parameter is null.
TEST_F(DMMIHandlerInterfaceTest, OtherCodesAndNullPayloadsPostTheValuesAsTheyAre)
{
    InstallController();
    // Parameters are pointer-wide: a value above 2^32 must not be cut to 32 bits.
    const TMMIParam wide = (TMMIParam(0x12345678u) << 32) | 0x9abcdef0u;
    // All bits but the lowest are set, so any narrowing of the second parameter changes it.
    const TMMIParam wideSecond = ~TMMIParam(0) - 1;
    struct TCase
    {
        const char* m_Name;
        uint32_t m_Code;
        TMMIParam m_First;
        TMMIParam m_Second;
    };
    // In the text bubble case the second value is no real pointer. It must not be read, which
    // holds because CopyPayload returns on the null text before it looks at the record. The null
    // chat signal must likewise pass through without being treated as a message.
    const TCase cases[] = {
        {"sound event at an element", mmcElementSound, wide, wideSecond},
        {"game notice", mmcGameNotice, 17, 0},
        {"trade event names the element by id", mmcTradeEvent, TMMIParam(c_ElementB.Get64()), 7},
        {"handed-over code with a null message", mmcChatSignal, 0, 1},
        {"unknown code", 4711, wide, wideSecond},
        {"copying code with null record", mmcListenerPosition, 0, wideSecond},
        {"text bubble with null text", mmcTextBubble, 0, wide},
        {"log line with null text", mmcLogText, 0, 0},
    };
    for (const TCase& c : cases)
        EXPECT_TRUE(MMIPostMessage(c.m_Code, c.m_First, c.m_Second));
    const auto posts = m_MMI.GetPosts();
    ASSERT_EQ(posts.size(), std::size(cases));
    for (size_t i = 0; i < posts.size(); ++i)
    {
        SCOPED_TRACE(cases[i].m_Name);
        EXPECT_EQ(posts[i].m_Code, cases[i].m_Code);
        EXPECT_EQ(posts[i].m_First, cases[i].m_First);
        EXPECT_EQ(posts[i].m_Second, cases[i].m_Second);
        // No payload may be attached, since nothing was copied for these posts.
        EXPECT_FALSE(posts[i].m_Payload);
    }
}

TEST_F(DMMIHandlerInterfaceTest, HandedOverMessagesAreReadThenFreed)
{
    constexpr uint16_t c_Body = 24;
    // Room for the header and the full 24-byte body, whatever part of it a case later uses.
    constexpr uint32_t c_Chunk = MsgChunkBytes(CMsg::c_HeaderSize + c_Body);
    CAllocator messages{c_Chunk, 4, 0, 0, 0, "Handed-over Test"};
    InstallController();
    struct TCase
    {
        const char* m_Name;
        uint32_t m_Code;
        uint16_t m_Type;
        uint16_t m_Used;
    };
    // The used lengths cover most of the body, a small odd part and none of it.
    const TCase cases[] = {
        {"chat", mmcChat, 128, 20},
        {"auto-reply", mmcAutoReply, 129, 9},
        {"chat signal", mmcChatSignal, 134, 0},
    };
    for (const TCase& c : cases)
    {
        // The variable-size flag is added to the type here, yet the recorded type is later
        // compared with the bare number.
        CMsg* msg = CMsg::Construct(messages.GetChunk(0), c_Chunk, c.m_Type | CMsg::c_VariableSizeFlag, c_Body, 3,
                                    "Chat", 1);
        ASSERT_NE(msg, nullptr);
        // Counting from 1 keeps each body byte different from zero, so a cleared or unread byte
        // stands out.
        for (uint16_t i = 0; i < c_Body; ++i)
            msg->GetBody()[i] = static_cast<uint8_t>(i + 1);
        // The whole body was filled first, so bytes past the used length hold data too. With 9
        // used, the record must end after the value 9 and leave out 10 to 24.
        msg->SetDataLen(c.m_Used);
        // The test does not free the message after a successful post, because ownership has moved
        // to the receiver.
        EXPECT_TRUE(MMIPostMessage(c.m_Code, reinterpret_cast<TMMIParam>(msg), 1));
    }
    // Every message went back to its allocator: a leak or a double free shows here.
    EXPECT_EQ(messages.GetAvailableChunks(), messages.GetTotalChunks());
    // The messages are back in their allocator by now, so the type and body compared below must
    // have been copied out before the free.
    const auto posts = m_MMI.GetPosts();
    ASSERT_EQ(posts.size(), std::size(cases));
    for (size_t i = 0; i < posts.size(); ++i)
    {
        SCOPED_TRACE(cases[i].m_Name);
        EXPECT_EQ(posts[i].m_Code, cases[i].m_Code);
        EXPECT_EQ(posts[i].m_Second, 1u);
        EXPECT_EQ(posts[i].m_MessageType, cases[i].m_Type);
        std::vector<uint8_t> body;
        for (uint16_t b = 0; b < cases[i].m_Used; ++b)
            body.push_back(static_cast<uint8_t>(b + 1));
        EXPECT_EQ(posts[i].m_MessageBody, body);
    }
}

// Looks at the copy twice: built directly by CopyPayload, then attached to a post.
TEST_F(DMMIHandlerInterfaceTest, TextBubbleWithoutARecordCopiesOnlyTheText)
{
    const std::u16string text = u"Alone";
    std::unique_ptr<TMMIPayload> copy =
        DMMIHandlerInterface::CopyPayload(mmcTextBubble, reinterpret_cast<TMMIParam>(&text), 0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->m_Text, u"Alone");
    // Compared with a default record, so the check follows if the defaults of TShoutRecord change.
    EXPECT_EQ(copy->m_Shout.m_Target, TShoutRecord{}.m_Target);
    EXPECT_EQ(copy->m_Shout.m_DurationMs, 0u);

    InstallController();
    EXPECT_TRUE(MMIPostMessage(mmcTextBubble, reinterpret_cast<TMMIParam>(&text), 0));
    const auto posts = m_MMI.GetPosts();
    ASSERT_EQ(posts.size(), 1u);
    ASSERT_TRUE(posts[0].m_Payload);
    // The parameter stays 0 instead of pointing at the default m_Shout, which lets the receiver
    // tell that no record was given.
    EXPECT_EQ(posts[0].m_Second, 0u);
}

TEST_F(DMMIHandlerInterfaceTest, ResourceDataIsRecordedByKind)
{
    InstallController();
    const int32_t number = -12345;
    const char* graphic = "Models/Keep.gr2";
    const char16_t* name = u"Keep";
    struct TCase
    {
        const char* m_Name;
        int m_Kind;
        const void* m_Data;
        int m_Extra;
        std::string m_Text;
        std::u16string m_WideText;
        int32_t m_Number;
    };
    // The kind decides how the untyped pointer is read: narrow text for 10 and 11, a 32-bit number
    // for 0 and 4, UTF-16 text for 7. The result fields that do not belong to the kind must stay
    // empty or 0, as all of them do for null data.
    const TCase cases[] = {
        {"graphic resource name", 11, graphic, 0, graphic, u"", 0},
        {"sound name", 10, "Sounds/Horn", 4, "Sounds/Horn", u"", 0},
        {"resource number 0", 0, &number, 0, "", u"", number},
        {"resource number 4", 4, &number, 0, "", u"", number},
        {"name", 7, name, 0, "", name, 0},
        {"null data", 11, nullptr, 0, "", u"", 0},
    };
    // Type 3 and subtype 9 differ, so exchanging them on the way would fail the checks.
    for (const TCase& c : cases)
        EXPECT_TRUE(MMISetResourceData(c.m_Kind, 3, 9, c.m_Data, c.m_Extra));
    const auto resources = m_MMI.GetResources();
    ASSERT_EQ(resources.size(), std::size(cases));
    for (size_t i = 0; i < resources.size(); ++i)
    {
        SCOPED_TRACE(cases[i].m_Name);
        EXPECT_EQ(resources[i].m_Kind, cases[i].m_Kind);
        EXPECT_EQ(resources[i].m_Type, 3);
        EXPECT_EQ(resources[i].m_SubType, 9);
        EXPECT_EQ(resources[i].m_Extra, cases[i].m_Extra);
        EXPECT_EQ(resources[i].m_Text, cases[i].m_Text);
        EXPECT_EQ(resources[i].m_WideText, cases[i].m_WideText);
        EXPECT_EQ(resources[i].m_Number, cases[i].m_Number);
    }
}

// No controller is installed, since the names are set and read on the recorder itself.
TEST_F(DMMIHandlerInterfaceTest, ResourceManagerNamesAndTheMissingName)
{
    TRecordingLogger log;
    m_MMI.SetResourceName(5, 1, 0, u"Pikeman");
    m_MMI.SetResourceName(5, 2, 0, u"Archer");
    CResManager* names = m_MMI.GetResManager();
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->GetName(5, 1, 0), u"Pikeman");
    EXPECT_EQ(names->GetName(5, 2, 0), u"Archer");
    // Names that are found log nothing, so the 3 counted at the end comes from the three misses,
    // one line each.
    EXPECT_EQ(log.Count("Recoverable error."), 0u);
    // Type, subtype and index each part of the key.
    EXPECT_EQ(names->GetName(5, 1, 1), c_MissingResourceName);
    // The registered pair 5 and 1 turned round: a key that ignored the order of type and subtype
    // would find Pikeman here.
    EXPECT_EQ(names->GetName(1, 5, 0), c_MissingResourceName);
    EXPECT_EQ(names->GetName(6, 1, 0), c_MissingResourceName);
    EXPECT_EQ(log.Count("Recoverable error."), 3u);
}

// The graphics ask for what the content library registered: the last kind 11 line of a
// class and its link classes 0 to 4 (kinds 12 to 16); nothing registered is empty or -1.
TEST_F(DMMIHandlerInterfaceTest, ResourceManagerAnswersDefinitionLinesAndLinkClasses)
{
    // Indexed by kind - 12, so kind 12 registers 0x1A and kind 16 registers 2. The sixth value
    // goes with kind 17, which is accepted but not read back below, where the link index stops at
    // 4.
    const int32_t classes[] = {0x1A, 3, 9, 0x40, 2, 5};
    for (int kind = 12; kind <= 17; ++kind)
        EXPECT_TRUE(m_MMI.SetResourceData(kind, 0x22, 1, &classes[kind - 12], 0));
    EXPECT_TRUE(m_MMI.SetResourceData(11, 0x22, 1, " old.k3o 1", 0));
    EXPECT_TRUE(m_MMI.SetResourceData(11, 0x22, 1, " unit.k3o 2 Rot=1", 0));
    EXPECT_TRUE(m_MMI.SetResourceData(11, 0x22, 2, "house.k3o 4", 0));
    CResManager* resources = m_MMI.GetResManager();
    // The second registration replaced the first, and the leading blank is kept.
    EXPECT_EQ(resources->GetObjectDefinitionLine(0x22, 1), " unit.k3o 2 Rot=1");
    EXPECT_EQ(resources->GetObjectDefinitionLine(0x22, 2), "house.k3o 4");
    EXPECT_EQ(resources->GetObjectDefinitionLine(0x22, 3), "");
    EXPECT_EQ(resources->GetObjectDefinitionLine(0x23, 1), "");
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(resources->GetLinkClassSubtype(0x22, 1, i), classes[i]) << i;
        // Subtype 2 has a definition line but no link classes, so one does not imply the other.
        EXPECT_EQ(resources->GetLinkClassSubtype(0x22, 2, i), -1) << i;
    }
    // A base resource manager knows no lines.
    class CNames : public CResManager
    {
    public:
        // GetName is the only operation a resource manager must implement; the two answers checked
        // below are the base class defaults.
        std::u16string GetName(uint8_t, uint8_t, uint32_t) override { return u""; }
    } names;
    EXPECT_EQ(names.GetObjectDefinitionLine(0x22, 1), "");
    EXPECT_EQ(names.GetLinkClassSubtype(0x22, 1, 0), -1);
}

// Four threads post through the helpers and read a name at the same time, with no lock of their
// own; any locking is up to the controller.
TEST_F(DMMIHandlerInterfaceTest, EngineThreadsPostAndReadNamesConcurrently)
{
    InstallController();
    m_MMI.SetResourceName(5, 1, 0, u"Pikeman");
    constexpr int c_Threads = 4;
    constexpr int c_Posts = 200;
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and the vector keeps its size while they run, so
    // the counters need no lock.
    std::vector<int> wrongNames(c_Threads, 0);
    // The thread number is captured by value because the loop goes on changing t while the threads
    // run.
    for (int t = 0; t < c_Threads; ++t)
        threads.emplace_back([t, &wrongNames] {
            for (int i = 0; i < c_Posts; ++i)
            {
                if (GetMMIController()->GetResManager()->GetName(5, 1, 0) != u"Pikeman")
                    ++wrongNames[t];
                // Lengths run from 1 to 40 and start over: i = 39 gives 40 and i = 40 gives 1. The
                // string dies at the end of the pass, so the post must hold its own text by then.
                const std::string text(static_cast<size_t>(i % 40 + 1), 'x');
                (void)MMIPostMessage(mmcLogText, reinterpret_cast<TMMIParam>(text.c_str()), TMMIParam(t));
                (void)MMIPostMessage(mmcElementSound, TMMIParam(i), TMMIParam(t));
            }
        });
    // All threads are joined before the results are read, so the counters and the list of posts
    // are final.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrongNames, std::vector<int>(c_Threads, 0));

    // Each thread's posts keep its order and its copies.
    const auto posts = m_MMI.GetPosts();
    // Two posts a pass, 4 threads and 200 passes make 1600.
    ASSERT_EQ(posts.size(), size_t(2 * c_Threads * c_Posts));
    // The pass expected next from each thread. Posts of different threads may interleave freely,
    // so order is checked per thread only.
    std::vector<int> next(c_Threads, 0);
    for (const auto& post : posts)
    {
        // The second parameter carries the thread number, which sorts the mixed list back into its
        // threads.
        const int t = static_cast<int>(post.m_Second);
        ASSERT_LT(t, c_Threads);
        // The log text comes first in a pass and does not advance the counter; the sound post
        // after it does. With next[t] at 45 the text must be 6 long, the sound must carry 45, and
        // then 46 is expected.
        if (post.m_Code == mmcLogText)
        {
            ASSERT_TRUE(post.m_Payload);
            EXPECT_EQ(post.m_Payload->m_Text.size(), size_t(next[t] % 40 + 1));
            continue;
        }
        EXPECT_EQ(post.m_First, TMMIParam(next[t]));
        ++next[t];
    }
    // Each counter must end at 200, so no thread's sound posts were lost or credited to another.
    EXPECT_EQ(next, std::vector<int>(c_Threads, c_Posts));
}
