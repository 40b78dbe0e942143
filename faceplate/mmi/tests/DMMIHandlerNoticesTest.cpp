/*
 * Checks which notices and chat signals the controller lets through to the player. The first tests
 * drive the repeat filter with clock values of their own and read its two tables back: enemy
 * sightings (type 6) are kept in table A, attacks (type 7) in table B. The last two tests hand raw
 * signal messages to the controller and read the last signal kind, first with no client player,
 * then with an avatar whose flag bits switch signals and notices on and off.
 */
#include <gtest/gtest.h>
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "wirebus/CMsg.h"

namespace
{
class DMMIHandlerNoticesTest : public TMMIFixture
{
protected:
    void SetUp() override
    {
        TMMIFixture::SetUp();
        MakeController();
    }
    static CMapLocation At(int32_t x, int32_t y) { return CMapLocation(nullptr, x, y); }
    // A slot with time 0 counts as empty, so a notice has to carry a nonzero time to be counted
    // here.
    int Filled(const std::array<DMMIHandler::TNoticeEntry, DMMIHandler::c_NoticeEntries>& table) const
    {
        int n = 0;
        for (const auto& entry : table)
            n += entry.m_Time != 0 ? 1 : 0;
        return n;
    }
};
}  // namespace

TEST_F(DMMIHandlerNoticesTest, TheRepeatFilterAsSequences)
{
    m_Controller->SetNoticeLimits(16, 30000);
    struct TStep
    {
        const char* m_Name;
        uint32_t m_Now;
        int m_Type;
        int32_t m_X, m_Y;
        bool m_Shown;
        int m_InA, m_InB;
    };
    // With radius 16 and time limit 30000, (105, 100) is 5 away from the first sighting and is a
    // repeat. The attack at (101, 101) removes that near sighting from table A but leaves the one
    // at (500, 500), hence 1 and 1. At 40000 even the newest entry, the attack of 4000, is 36000
    // old, so both tables drop what they held and only the new sighting remains.
    const TStep steps[] = {
        {"first enemy sighting", 1000, 6, 100, 100, true, 1, 0},
        {"the same place again", 2000, 6, 105, 100, false, 1, 0},
        {"far away", 3000, 6, 500, 500, true, 2, 0},
        {"under attack near the first empties it", 4000, 7, 101, 101, true, 1, 1},
        {"a sighting near the attack is filtered by it", 5000, 6, 100, 100, false, 1, 1},
        {"a want-sanctuary notice near the attack", 6000, 5, 99, 99, false, 1, 1},
        {"after the time limit the place is new", 40000, 6, 100, 100, true, 1, 0},
        {"another type is never shown", 41000, 3, 0, 0, false, 1, 0},
    };
    for (const TStep& s : steps)
    {
        SCOPED_TRACE(s.m_Name);
        EXPECT_EQ(m_Controller->FilterNotice(At(s.m_X, s.m_Y), s.m_Now, s.m_Type), s.m_Shown);
        EXPECT_EQ(Filled(m_Controller->GetNoticesA()), s.m_InA);
        EXPECT_EQ(Filled(m_Controller->GetNoticesB()), s.m_InB);
    }
}

TEST_F(DMMIHandlerNoticesTest, WithoutRadiusAndTimeEveryNoticePassesAndTakesTheLastExpiredSlot)
{
    m_Controller->SetNoticeLimits(0, 0);
    // The clock moves on by 1 each round, which is past a time limit of 0, so the entry before has
    // expired and slot 0 is used again.
    for (uint32_t now = 1000; now < 1010; ++now)
    {
        SCOPED_TRACE(now);
        EXPECT_TRUE(m_Controller->FilterNotice(At(7, 7), now, 6));
        EXPECT_EQ(Filled(m_Controller->GetNoticesA()), 1) << "every earlier entry had expired";
        EXPECT_EQ(m_Controller->GetNoticesA()[0].m_Time, now);
    }
}

TEST_F(DMMIHandlerNoticesTest, AFullTableTakesTheOldestEntry)
{
    m_Controller->SetNoticeLimits(1, 100000);
    // The places lie 10 apart with a radius of 1, so none is taken for a repeat, and at time 2000
    // the oldest entry is only 1000 old, so none has expired either. The next notice must
    // therefore push one out.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(m_Controller->FilterNotice(At(i * 10, 0), uint32_t(1000 + i), 6));
    ASSERT_TRUE(m_Controller->FilterNotice(At(500, 500), 2000, 6));
    EXPECT_EQ(m_Controller->GetNoticesA()[0].m_Time, 2000u) << "the entry of time 1000 was the oldest";
    EXPECT_EQ(m_Controller->GetNoticesA()[0].m_X, 500);
}

TEST_F(DMMIHandlerNoticesTest, FarCoordinatesSquareWithoutOverflow)
{
    m_Controller->SetNoticeLimits(16, 30000);
    // From -2000000000 to 2000000000 is 4000000000; its square, 1.6e19, is above the signed 64-bit
    // maximum of about 9.2e18. A wrapped result could pass for a near place.
    const DMMIHandler::TNoticeEntry entry{1000, nullptr, -2000000000, 0};
    // A difference of 4e9 overflows 32 bits and its square 64.
    EXPECT_FALSE(m_Controller->IsNearNotice(entry, nullptr, 2000000000, 0, 1001));
    // 15 apart is inside the radius of 16, and the entry is only 1 old, so the far-off coordinates
    // alone do not make it miss.
    EXPECT_TRUE(m_Controller->IsNearNotice(entry, nullptr, -2000000000 + 15, 0, 1001));
    EXPECT_EQ(DMMIHandler::Distance(At(0, 0), At(3, 4)), 5);
}

TEST_F(DMMIHandlerNoticesTest, SignalMessagesAreCheckedBeforeTheirFieldsAreRead)
{
    ASSERT_TRUE(Start());
    // The signal types without a client player (every notification bit set): the attack
    // and help signals are notices (kind 5), the others markers of the sender's kind.
    const struct
    {
        uint8_t m_Type;
        uint8_t m_Flag;
        int32_t m_Kind;
    } cases[] = {{1, 0, 5}, {1, 1, 5}, {2, 0, 5}, {4, 1, 5}, {5, 0, 5}, {3, 0, 4}, {9, 1, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.m_Type));
        // 62 body bytes are just enough for a signal to be accepted; the type is read at offset 20
        // and the flag at 21.
        CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 62, 131, 1);
        ASSERT_NE(msg, nullptr);
        msg->GetBody()[20] = c.m_Type;
        msg->GetBody()[21] = c.m_Flag;
        m_Controller->OnChatSignal(*msg);
        EXPECT_EQ(m_Controller->GetLastSignalKind(), c.m_Kind);
        CMsg_delete(msg);
    }
    // One byte short: refused before any field, nothing shown.
    CMsg* shortMsg = CMsg_new(CMsg::c_HeaderSize + 61, 131, 1);
    ASSERT_NE(shortMsg, nullptr);
    shortMsg->GetBody()[20] = 2;
    const size_t errors = LogCount("Recoverable error.");
    // The last case left kind 4, while the type 2 written above would give 5, so a message that
    // was read in spite of its length would show up as a change.
    const int32_t before = m_Controller->GetLastSignalKind();
    m_Controller->OnChatSignal(*shortMsg);
    EXPECT_EQ(m_Controller->GetLastSignalKind(), before);
    EXPECT_EQ(LogCount("Recoverable error."), errors + 1);
    CMsg_delete(shortMsg);
}

TEST_F(DMMIHandlerNoticesTest, AnAvatarsNotificationFlagsFilterSignalsAndNotices)
{
    m_Core.GetEngineElementTypeMngr()->RegisterElementClass(
        CAvatarPlayer::c_ElementType, CPlayerElement::c_ElementType, &ElementFactory<CAvatarPlayer>,
        sizeof(CAvatarPlayer), 0, "AvatarPlayer", "", 0.f, nullptr, esPresent, true);
    CAvatarPlayer* avatar = Make<CAvatarPlayer>(0x6000);
    ASSERT_NE(avatar, nullptr);
    avatar->SetType(CAvatarPlayer::c_ElementType);
    m_Core.m_ClientPlayerElement = avatar;
    // The notices below all use the place (1, 1). Limits of 0 keep the repeat filter from hiding
    // one that the flags let through.
    m_Controller->SetNoticeLimits(0, 0);
    struct TCase
    {
        int16_t m_Flags;
        uint8_t m_Type;
        uint8_t m_Flag;
        int32_t m_Kind;  // -1: dropped
    };
    // The flag byte picks the bit for types 1, 2 and 5: type 1 wants 0x100 with flag 0 and 0x80
    // with flag 1, types 2 and 5 want 0x4 and 0x2. Type 4 with flag 0 wants 0x4. Types 3 and 9
    // pass with no bit set. A dropped signal sets the last kind to -1, unlike a short message,
    // which leaves it as it was.
    const TCase cases[] = {
        {0, 1, 0, -1},
        {0x100, 1, 0, 5},
        {0x100, 1, 1, -1},
        {0x80, 1, 1, 5},
        {0x80, 1, 0, -1},
        {0, 2, 0, -1},
        {0x4, 2, 0, 5},
        {0x4, 2, 1, -1},
        {0x2, 2, 1, 5},
        {0x4, 4, 0, 5},
        {0x2, 4, 0, -1},
        {0x4, 5, 0, 5},
        {0x2, 5, 1, 5},
        {0, 5, 1, -1},
        {0, 3, 0, 4},
        {0x1FF, 2, 0, 5},
        {0, 9, 1, 4},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_Flags) + " type " + std::to_string(c.m_Type) + " flag " +
                     std::to_string(c.m_Flag));
        avatar->SetChatFilter(&c.m_Flags);
        CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 62, 131, 1);
        ASSERT_NE(msg, nullptr);
        msg->GetBody()[20] = c.m_Type;
        msg->GetBody()[21] = c.m_Flag;
        m_Controller->OnChatSignal(*msg);
        EXPECT_EQ(m_Controller->GetLastSignalKind(), c.m_Kind);
        CMsg_delete(msg);
    }
    // Enemy and attack notices want bit 3; the others do not.
    const struct
    {
        // 0xF7 is the low byte with only 0x8 cleared, which shows that no other low bit can stand
        // in for it.
        int16_t m_Flags;
        int m_Type;
        bool m_Shown;
    } notices[] = {{0, 6, false}, {0, 7, false}, {0, 5, true}, {0x8, 6, true}, {0x8, 7, true}, {0xF7, 7, false}};
    for (const auto& n : notices)
    {
        SCOPED_TRACE(std::to_string(n.m_Flags) + " notice " + std::to_string(n.m_Type));
        avatar->SetChatFilter(&n.m_Flags);
        const int32_t before = m_Controller->GetNoticesShown();
        m_Controller->ShowElementNotice(At(1, 1), n.m_Type, u"seen");
        EXPECT_EQ(m_Controller->GetNoticesShown(), before + (n.m_Shown ? 1 : 0));
    }
    // The core must not go on pointing at this avatar while the fixture is torn down.
    m_Core.m_ClientPlayerElement = nullptr;
}
