/*
 * Checks how a change of life is applied and shown: its bounds, the number over the source or the
 * target, the colour, the notices and the killer's id. The last test sends skill damage to the sun
 * power instead, where none of the life rules apply. The fixture builds one unit of the client and
 * one monster beside it. The counts of posts and records run on through a test, so an unchanged
 * count means that nothing new was sent.
 */
#include <gtest/gtest.h>
#include <string>
#include "rulebook/skills/tests/TSkillWorldFixture.h"

namespace
{
class CChangeLifeTest : public TSkillWorldFixture
{
protected:
    void SetUp() override
    {
        TSkillWorldFixture::SetUp();
        // The injured percentage is a static shared by all fighters, so it is kept here and put
        // back in TearDown; otherwise the 30 would leak into other tests.
        m_Kept = CFightingElement::s_InjuredThreshHoldPer;
        CFightingElement::s_InjuredThreshHoldPer = 30;
    }
    // The world with one unit of the client and one monster beside it.
    void Begin()
    {
        StartWorld();
        m_Mine = Mine(0x2001, 40, 40);
        m_Foe = Monster(0x4001, 42, 40);
    }
    void TearDown() override
    {
        CFightingElement::s_InjuredThreshHoldPer = m_Kept;
        TSkillWorldFixture::TearDown();
    }
    // The bubbles of one change: over the source when it stands in the hash, else its own.
    static std::vector<std::u16string> Shown(CDrawableElement& source, CDrawableElement& target)
    {
        std::vector<std::u16string> texts = Bubbles(source);
        if (&source != &target)
            for (const std::u16string& text : Bubbles(target))
                texts.push_back(text);
        return texts;
    }
    // Searches from the back, so the latest action with a shout decides and actions without one
    // are passed over. It returns 0 when no shout is queued.
    static uint32_t LastColour(CDrawableElement& element)
    {
        std::list<CAnimationAction*> actions;
        element.GetAnimationActions(actions, false);
        for (auto it = actions.rbegin(); it != actions.rend(); ++it)
            if ((*it)->m_Shout)
                return static_cast<uint32_t>((*it)->m_Shout->m_Value);
        return 0;
    }

    CRaceUnit* m_Mine = nullptr;
    CMonsterUnit* m_Foe = nullptr;
    uint8_t m_Kept = 0;
};

TEST_F(CChangeLifeTest, TheLifeChangesWithinItsBoundsAndShowsTheMagnitude)
{
    Begin();
    struct TCase
    {
        const char* m_Name;
        uint8_t m_Vulnerability;
        int16_t m_Life;
        int32_t m_Amount;
        bool m_Result;
        int16_t m_LifeAfter;
        const char16_t* m_Text;  // null: nothing shown
    };
    // The result is false when the target ends up dead or the change is refused; a change of 0
    // still returns true but shows nothing. The text is the amount asked for, not the life gained:
    // 80 + 50 stops at 100 and still shows 50. The magnitude of INT32_MIN is 2147483648, one more
    // than an int32_t can hold, so it must be worked out in a wider or unsigned type.
    const TCase cases[] = {
        {"invulnerable to harm", 0, 80, -5, false, 80, nullptr},
        {"invulnerable can be healed", 0, 80, 5, true, 85, u"5"},
        {"heal capped at MaxLife", 1, 80, 50, true, 100, u"50"},
        {"hit", 1, 80, -16, true, 64, u"16"},
        {"nothing", 1, 80, 0, true, 80, nullptr},
        {"already dead", 1, 0, 10, false, 0, nullptr},
        {"the most negative amount", 1, 80, INT32_MIN, false, 0, u"2147483648"},
    };
    uint32_t low = 0x4100;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Each case gets a fresh monster, so the bubbles read below come from this one change.
        CMonsterUnit* target = Monster(low++, 44, 44);
        target->SetVulnerability(c.m_Vulnerability);
        target->SetLife(c.m_Life);
        // An unknown source: the number shows over the target itself.
        EXPECT_EQ(target->ChangeLife(TUniqueID(0x7777, 0), c.m_Amount), c.m_Result);
        EXPECT_EQ(target->GetLife(), c.m_LifeAfter);
        const std::vector<std::u16string> shown = Bubbles(*target);
        if (c.m_Text)
            EXPECT_EQ(shown, std::vector<std::u16string>{c.m_Text});
        else
            EXPECT_TRUE(shown.empty());
    }
}

TEST_F(CChangeLifeTest, AKillingHitNamesTheCasterAsKiller)
{
    Begin();
    // Life 20 less 30 stops at 0, while the bubble still shows the full 30.
    m_Foe->SetLife(20);
    m_Foe->Lock();
    EXPECT_FALSE(m_Foe->ChangeLife(m_Mine->GetUniqueID(), -30));
    m_Foe->Unlock();
    EXPECT_EQ(m_Foe->GetLife(), 0);
    EXPECT_EQ(m_Foe->GetAttackerID(), m_Mine->GetUniqueID());
    EXPECT_LE(static_cast<int32_t>(m_Foe->GetElementState()), esDead);
    // The source stands in the hash: the number is shown over it, addressed to the target.
    EXPECT_EQ(Bubbles(*m_Mine), std::vector<std::u16string>{u"30"});
    EXPECT_TRUE(Bubbles(*m_Foe).empty());
    // Dead: nothing changes any more.
    EXPECT_FALSE(m_Foe->ChangeLife(m_Mine->GetUniqueID(), 50));
    EXPECT_EQ(m_Foe->GetLife(), 0);
    // One record in all: the refused heal of the dead unit adds none.
    EXPECT_EQ(Records(lmContent3, 28), 1u);
}

TEST_F(CChangeLifeTest, TheColourAndNoticesFollowTheOwner)
{
    Begin();
    // The client's unit is hit: red and the hit notice.
    EXPECT_TRUE(m_Mine->ChangeLife(TUniqueID(0x7777, 0), -5));
    EXPECT_EQ(LastColour(*m_Mine), CFightingElement::s_RedTextColor);
    EXPECT_EQ(Posts(mmcGameNotice, 17), 1u);
    // Another player's unit: the second red, no notice.
    EXPECT_TRUE(m_Foe->ChangeLife(TUniqueID(0x7777, 0), -5));
    EXPECT_EQ(LastColour(*m_Foe), CFightingElement::s_Red2TextColor);
    EXPECT_EQ(Posts(mmcGameNotice, 17), 1u);
    // A heal is blue whoever owns the unit.
    EXPECT_TRUE(m_Mine->ChangeLife(TUniqueID(0x7777, 0), 5));
    EXPECT_EQ(LastColour(*m_Mine), CFightingElement::s_BlueTextColor);
    EXPECT_EQ(Posts(mmcGameNotice, 17), 1u);
}

TEST_F(CChangeLifeTest, TheInjuredNoticeComesOnceOnCrossingTheThreshold)
{
    Begin();
    m_Mine->SetMaxLife(250);
    // Life starts at 100, above the threshold of 75, which is 30 percent of 250.
    m_Mine->SetLife(100);
    ASSERT_EQ(m_Mine->GetInjuredThreshold(), 75);
    // The cast to CFightingElement comes first because a base class may lie at another address
    // inside the object; the post is compared with exactly that pointer.
    const TMMIParam self = reinterpret_cast<TMMIParam>(static_cast<CFightingElement*>(m_Mine));
    // Life runs 100, 76, 75, 65, 125, 65. Reaching 75 gives the first notice, the drop to 65 gives
    // none as the unit is already injured, and the heal to 125 lets the next fall count again.
    const std::pair<int32_t, size_t> hits[] = {{-24, 0u}, {-1, 1u}, {-10, 1u}, {60, 1u}, {-60, 2u}};
    for (const auto& [amount, notices] : hits)
    {
        SCOPED_TRACE(amount);
        EXPECT_TRUE(m_Mine->ChangeLife(m_Foe->GetUniqueID(), amount));
        EXPECT_EQ(Posts(mmcElementSound, 35), notices);
        EXPECT_EQ(Posts(mmcGameNotice, 23), notices);
    }
    for (const CRecordingMMIHandler::TPost& post : m_MMI.GetPosts())
    {
        if (post.m_Code == mmcElementSound)
        {
            EXPECT_EQ(post.m_Second, self);
        }
    }
    // Not the client's: no injured notice.
    m_Foe->SetMaxLife(250);
    m_Foe->SetLife(100);
    // The monster falls from 100 to 50, past the same threshold of 75, yet the count stays at 2.
    EXPECT_TRUE(m_Foe->ChangeLife(m_Mine->GetUniqueID(), -50));
    EXPECT_EQ(Posts(mmcGameNotice, 23), 2u);
}

TEST_F(CChangeLifeTest, SunPowerDamageSkipsTextDeathAndVulnerability)
{
    WriteSkills(Section("Drain Sun", "TargetedDamageSkill", "Polemics",
                        "Damage Factors=-150, 0.0\nSunPowerDamage=1\n", "UnitElement"));
    Begin();
    CRaceUnit* caster = m_Mine;
    CMonsterUnit* target = m_Foe;
    // Vulnerability 0 would refuse harm to the life; the sun power must fall by 150 all the same.
    target->SetVulnerability(0);
    CSkill& skill = SkillNamed("Drain Sun");
    target->Lock();
    EXPECT_TRUE(skill.ApplySkillDamage(caster->GetUniqueID(), *target, skill.GetDamage(1)));
    target->Unlock();
    EXPECT_EQ(target->GetSunpower(), c_Sunpower - 150);
    EXPECT_EQ(target->GetLife(), c_Life);
    EXPECT_GT(static_cast<int32_t>(target->GetElementState()), esDead);
    EXPECT_TRUE(Bubbles(*caster).empty());
    EXPECT_TRUE(Bubbles(*target).empty());
    // A server message can name a fighting element that is no unit: refused, nothing changed.
    auto* world = static_cast<CMapLocatedElement*>(m_World);
    EXPECT_FALSE(skill.ApplySkillDamage(caster->GetUniqueID(), *world, -5));
    EXPECT_EQ(m_Log->Count("Recoverable error."), 1u);
}
}  // namespace
