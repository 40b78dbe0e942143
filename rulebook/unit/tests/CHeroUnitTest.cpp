/*
 * Checks how a hero unit turns glory points into trait gains, skill levels and a name, and how
 * these values pass through messages and copies. Tests call Begin first, build a hero with Hero,
 * usually set rank, skills and glory, and then act on it directly or through Handle, which
 * delivers a message body to the unit. Expected numbers start from the traits of 10 that Hero
 * writes and mostly from the costs of race 2, so a change to either shifts many assertions.
 * Several tests reuse one hero across a case table, and there the order of the cases matters.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/unit/tests/TUnitKindFixture.h"

namespace
{
class CHeroUnitTest : public TUnitKindFixture
{
protected:
    // Makes a hero for m_Avatar with a known base: the given race and seven traits at 10. The
    // expected values in the tests build on that 10, for example 10 + 4 = 14 after 20 points on
    // trait 2.
    CHeroUnit* Hero(uint32_t low, uint8_t race = 2)
    {
        auto* hero = Fighter<CHeroUnit>(low, *m_Avatar, 40, 42);
        hero->SetColorAffinity(race);
        for (int32_t t = 0; t < 7; ++t)
            hero->SetCharAttributeUnchecked(CUnitElement::c_FirstTraitAttribute + t, 10);
        return hero;
    }
    // Fills the four skill slots from (skill, level) pairs and empties the slots past the end of
    // `slots`. The unchecked setter is needed because SetCharAttribute refuses level 0 and so
    // could not empty a slot. Pass at most four pairs: further ones are not written but would
    // still raise the count.
    static void SetSkills(CHeroUnit& hero, const std::vector<std::pair<uint8_t, uint8_t>>& slots)
    {
        for (int32_t slot = 0; slot < 4; ++slot)
        {
            const auto entry = slot < static_cast<int32_t>(slots.size()) ? slots[slot] : std::pair<uint8_t, uint8_t>{};
            // A slot is two neighbouring attributes, the skill and then its level. The first pair
            // is 41 and 42, so slot 1 is 43 and 44, the numbers the tests read back.
            hero.SetCharAttributeUnchecked(CUnitElement::c_FirstSkillAttribute + 2 * slot, entry.first);
            hero.SetCharAttributeUnchecked(CUnitElement::c_FirstSkillAttribute + 2 * slot + 1, entry.second);
        }
        // The count is the number of pairs given, even when one of them is {0, 0}. Only a later
        // recount, such as the one OnAttributesChanged makes, brings it in line with the slots.
        hero.SetCharAttributeUnchecked(CUnitElement::c_NumSkillsAttribute, static_cast<uint8_t>(slots.size()));
    }
    // Delivers a body to the unit as message `id`, addressed with the unit's own ID. The result
    // says that the message was handled, not that it changed something: refused requests also
    // return true, so tests must look at the unit's values and the log.
    bool Handle(CUnitElement& unit, uint16_t id, const std::vector<uint8_t>& body)
    {
        CMsg* msg = m_Msgs.WithBody(id, body, 0, unit.GetUniqueID());
        const bool handled = unit.HandleMessage(msg);
        // The message belongs to this helper, which deletes it once the handler has returned.
        CMsg_delete(msg);
        return handled;
    }
    // A 215 body: trait points, skill, name length, then `name` (60 bytes or `size`).
    static std::vector<uint8_t> Spend(std::vector<int8_t> points, uint8_t skill, int32_t length,
                                      const std::u16string& name, size_t size = 60)
    {
        std::vector<uint8_t> body(size, 0);
        for (size_t i = 0; i < points.size() && i < 7; ++i)
            body[i] = static_cast<uint8_t>(points[i]);
        body[7] = skill;
        // The length is written low byte first and independently of `name`, so a test can claim
        // 100 characters or a negative count. The cast to unsigned makes -5 travel as FB FF FF FF.
        for (int b = 0; b < 4; ++b)
            body[8 + b] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * b));
        // Stops before a character whose two bytes would not both fit. Size 60 has room for 24
        // characters; size 16 takes two, since index 1 ends at byte 15 and index 2 would need byte
        // 17.
        for (size_t i = 0; i < name.size() && 12 + 2 * i + 1 < size; ++i)
        {
            body[12 + 2 * i] = static_cast<uint8_t>(name[i]);
            body[13 + 2 * i] = static_cast<uint8_t>(name[i] >> 8);
        }
        return body;
    }
    // Counts over the whole life of the log, so callers take the number before an action and
    // compare the difference.
    size_t Recoverable() { return m_Log->Count("Recoverable error."); }
    // A skill the sample skill system defines.
    static constexpr uint8_t c_Skill = 1;
};

TEST_F(CHeroUnitTest, TraitGainFollowsTheRacesCostRow)
{
    Begin();
    // The prices behind the table below rest on this base cost, so a changed constant stops the
    // test here instead of failing case by case.
    ASSERT_EQ(CHeroUnit::s_BaseRacialTraitCost, 10);
    ASSERT_EQ(CHeroUnit::s_MaxHeroUnitRank, 10);
    CHeroUnit* hero = Hero(0x6201, 2);
    struct TCase
    {
        uint8_t m_Race;
        int32_t m_Points;
        int32_t m_Trait;
        int32_t m_Gain;
    };
    // The gain is the points divided by the trait's price for that race, rounded down. For race 2,
    // 20 points buy 4 on trait 2 (5 each) and 2 on trait 0 (10 each), while 9 points on trait 0
    // buy nothing. The same trait 0 costs race 0 only 5, so 10 points give 2.
    const TCase cases[] = {
        {2, 20, 2, 4},
        {2, 20, 5, 1},
        {2, 20, 0, 2},
        {2, 9, 0, 0},
        {0, 10, 3, 0},
        {0, 10, 0, 2},
        {6, 30, 6, 3},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.m_Race) << " " << c.m_Points << " " << c.m_Trait);
        hero->SetColorAffinity(c.m_Race);
        EXPECT_EQ(static_cast<int32_t>(hero->GetTraitGain(c.m_Points, c.m_Trait)), c.m_Gain);
    }
}

TEST_F(CHeroUnitTest, SkillsAreLearnedWhileTheirLevelsStayBelowRankLessTwo)
{
    Begin();
    // The cases use skills 1, 2 and 3, so the system must hold more than three entries.
    ASSERT_GT(CUnitElement::s_SkillSystem->GetNumOfSkills(), 3u);
    CHeroUnit* hero = Hero(0x6202);
    struct TCase
    {
        const char* m_What;
        uint8_t m_Rank;
        std::vector<std::pair<uint8_t, uint8_t>> m_Slots;
        bool m_Can;
    };
    // The sum of all levels must stay below rank - 2. At rank 5 the limit is 3, so a sum of 3
    // fails and 2 passes. At rank 9 the limit is 7 and a sum of 4 would pass, so those two
    // refusals come from other rules: a skill stops at level 4, and a new skill needs a free slot.
    const TCase cases[] = {
        {"levels 3 at rank 5", 5, {{2, 3}}, false},
        {"levels 2 at rank 5", 5, {{2, 2}}, true},
        {"raising a known skill", 5, {{c_Skill, 2}}, true},
        {"known at level 4", 9, {{c_Skill, 4}}, false},
        {"four other skills", 9, {{2, 1}, {3, 1}, {2, 1}, {3, 1}}, false},
        {"none at rank 2", 2, {}, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        hero->SetRank(c.m_Rank);
        SetSkills(*hero, c.m_Slots);
        EXPECT_EQ(hero->CanLearnSkill(c_Skill), c.m_Can);
    }
    // Rank 9 leaves room for both calls below: the level sum goes from 1 to 2 and then to 3, under
    // the limit of 7.
    hero->SetRank(9);
    SetSkills(*hero, {{2, 1}});
    hero->SetGloryPoints(100);
    const int32_t cost = CHeroUnit::SkillCost(c_Skill);
    ASSERT_GE(cost, 0);
    EXPECT_TRUE(hero->LearnSkill(c_Skill));
    // Slot 0 is taken by skill 2, so the new skill lands in slot 1, at 43, with level 1 at 44.
    EXPECT_EQ(hero->GetCharAttribute(43), c_Skill);
    EXPECT_EQ(hero->GetCharAttribute(44), 1);
    EXPECT_EQ(hero->GetNumSkills(), 2);
    // Learning a skill the hero already has raises its level in the same slot instead of filling
    // another.
    EXPECT_TRUE(hero->LearnSkill(c_Skill));
    EXPECT_EQ(hero->GetCharAttribute(44), 2);
    // Each call charges the full cost, the raise as well as the first level.
    EXPECT_EQ(hero->GetGloryPoints(), 100 - 2 * cost);
}

TEST_F(CHeroUnitTest, GloryIsSpentOnTraitsWithinTheirMaximum)
{
    Begin();
    CHeroUnit* hero = Hero(0x6203, 2);
    hero->SetGloryPoints(50);
    CHeroUnit::TGloryRequest request;
    request.m_TraitPoints[2] = 20;
    request.m_TraitPoints[5] = 20;
    request.m_Name = u"Brand";
    ASSERT_TRUE(hero->SpendGloryPoints(request));
    // Trait 2 gains 20 / 5 = 4 and trait 5 gains 20 / 20 = 1. The 40 points spent leave 10 of the
    // 50.
    EXPECT_EQ(hero->GetTrait(2), 14);
    EXPECT_EQ(hero->GetTrait(5), 11);
    EXPECT_EQ(hero->GetGloryPoints(), 10);
    EXPECT_EQ(hero->GetName(), u"Brand");
    EXPECT_EQ(m_Log->Count("spent 20 glory points to raise ability 2 by 4"), 1u);

    struct TCase
    {
        const char* m_What;
        int32_t m_Trait;
        int32_t m_Points;
        int32_t m_Glory;
    };
    // Too little glory; a gain past the trait's maximum (primary 40, others 30).
    const TCase refused[] = {{"too little glory", 0, 20, 19}, {"past the primary maximum", 2, 140, 500}, {"past another maximum", 0, 210, 500}};
    // A refusal must leave both the trait and the glory as they were. Trait 2 stands at 14 here,
    // and 140 points would add 28 to reach 42, past 40. Trait 0 stands at 10, and 210 points would
    // add 21 to reach 31, past 30.
    for (const TCase& c : refused)
    {
        SCOPED_TRACE(c.m_What);
        hero->SetGloryPoints(c.m_Glory);
        CHeroUnit::TGloryRequest r;
        r.m_TraitPoints[c.m_Trait] = c.m_Points;
        const uint8_t before = hero->GetTrait(c.m_Trait);
        EXPECT_FALSE(hero->SpendGloryPoints(r));
        EXPECT_EQ(hero->GetTrait(c.m_Trait), before);
        EXPECT_EQ(hero->GetGloryPoints(), c.m_Glory);
    }
}

TEST_F(CHeroUnitTest, ServerGloryAndBannerMessagesAreBoundedAndChecked)
{
    Begin();
    CHeroUnit* hero = Hero(0x6204, 2);
    hero->SetRank(9);
    hero->SetGloryPoints(100);
    // A name length beyond the 23 characters: clamped, logged, the rest spent.
    const std::u16string longName(30, u'x');
    size_t before = Recoverable();
    EXPECT_TRUE(Handle(*hero, 215, Spend({0, 0, 10}, 0, 100, longName)));
    EXPECT_EQ(Recoverable(), before + 1);
    EXPECT_EQ(hero->GetName(), std::u16string(23, u'x'));
    // Ten points at 5 each raise trait 2 from 10 to 12, which shows that the bad name length did
    // not stop the rest of the request.
    EXPECT_EQ(hero->GetTrait(2), 12);
    // A negative length and a body too short for the name.
    before = Recoverable();
    EXPECT_TRUE(Handle(*hero, 215, Spend({}, 0, -5, u"")));
    EXPECT_TRUE(Handle(*hero, 215, Spend({}, 0, 10, u"abcdefghij", 16)));
    EXPECT_EQ(Recoverable(), before + 2);
    // The 16-byte body holds only two characters after its 12 leading bytes, so the name is cut to
    // what arrived although the length says 10.
    EXPECT_EQ(hero->GetName(), u"ab");

    struct TCase
    {
        const char* m_What;
        std::vector<uint8_t> m_Body;
    };
    // At level 4 the skill cannot be raised. Rank 9 allows a level sum below 7, so it is the level
    // cap that refuses it.
    SetSkills(*hero, {{c_Skill, 4}});
    // The first two bodies also carry ten affordable points for trait 2. They must stay unspent,
    // because a refused skill refuses the whole request.
    const TCase refused[] = {
        {"skill beyond the system", Spend({0, 0, 10}, 250, 0, u"")},
        {"skill above level 4", Spend({0, 0, 10}, c_Skill, 0, u"")},
        {"too short", {1, 2, 3}},
    };
    for (const TCase& c : refused)
    {
        SCOPED_TRACE(c.m_What);
        const int32_t glory = hero->GetGloryPoints();
        EXPECT_TRUE(Handle(*hero, 215, c.m_Body));
        EXPECT_EQ(hero->GetGloryPoints(), glory);
        EXPECT_EQ(hero->GetTrait(2), 12);
        EXPECT_EQ(hero->GetCharAttribute(42), 4);
    }

    // The banner index travels in four bytes, low byte first. An empty body is still handled, but
    // it logs one error and keeps banner 7.
    EXPECT_TRUE(Handle(*hero, 224, {7, 0, 0, 0}));
    EXPECT_EQ(hero->GetBanner(), 7);
    before = Recoverable();
    EXPECT_TRUE(Handle(*hero, 224, {}));
    EXPECT_EQ(hero->GetBanner(), 7);
    EXPECT_EQ(Recoverable(), before + 1);
}

TEST_F(CHeroUnitTest, RankAdvanceAddsGloryAndLifeAndKeepsThePrototype)
{
    Begin();
    CHeroUnit* hero = Hero(0x6205, 2);
    hero->SetRank(3);
    hero->SetGloryPoints(5);
    const int16_t life = hero->GetLife(), maxLife = hero->GetMaxLife();
    const uint8_t subType = hero->GetSubType();
    hero->AdvanceRank();
    EXPECT_EQ(hero->GetRank(), 4);
    const auto& rows = CFightingElement::s_RankTable;
    // Only the low 16 bits of the table value are added, read as a signed number, because glory
    // points are a short.
    EXPECT_EQ(hero->GetGloryPoints(), 5 + static_cast<int16_t>(rows[4].m_HeroValue & 0xFFFF));
    // Maximum life grows by the new rank's share less the old one's. Each share is rounded down at
    // each division, so they must be computed apart: with a factor of 130, 5 and 3 percent give 6
    // - 3 = 3, while the difference of 2 percent alone would give 2.
    const int32_t e = CUnitElement::GetRacialTraitEffect(10);
    const int32_t factor = CRaceUnit::s_RaceBaseTable[2].m_LifeFactor;
    EXPECT_EQ(hero->GetMaxLife(),
              maxLife + rows[4].m_LifePercent * factor / 100 * e / 100 - rows[3].m_LifePercent * factor / 100 * e / 100);
    // Only the maximum grows; the current life stays, so the hero is not healed by the advance.
    EXPECT_EQ(hero->GetLife(), life);
    EXPECT_EQ(hero->GetSubType(), subType);
    EXPECT_TRUE(hero->IsHeroUnit());
}
}  // namespace

namespace
{
TEST_F(CHeroUnitTest, TheClientsFallenHeroIsNoticed)
{
    Begin();
    // Counts the posts so far with this code and first value. The total never falls, so an
    // unchanged 1 after the second death proves that nothing was added.
    const auto notices = [&] {
        size_t count = 0;
        for (const auto& post : m_MMI.GetPosts())
            count += post.m_Code == mmcGameNotice && post.m_First == 6 ? 1 : 0;
        return count;
    };
    CHeroUnit* mine = Hero(0x6206);
    mine->KillSelf();
    EXPECT_EQ(notices(), 1u);
    // A hero of m_Monsters dies in the same way but must post no notice.
    auto* wild = Fighter<CHeroUnit>(0x6207, *m_Monsters, 44, 44);
    wild->KillSelf();
    EXPECT_EQ(notices(), 1u);
}
}  // namespace

namespace
{
TEST_F(CHeroUnitTest, TheBannerRequestIsSentOnlyForAChange)
{
    Begin();
    CHeroUnit* hero = Hero(0x6208);
    // Asking for the banner already shown counts as success but sends nothing.
    EXPECT_TRUE(hero->SendChangeBannerIndexMsg(hero->GetBanner()));
    EXPECT_TRUE(SentOfType(223).empty());
    EXPECT_TRUE(hero->SendChangeBannerIndexMsg(9));
    const auto sent = SentOfType(223);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ElementOf(sent[0]), hero->GetUniqueID().Get64());
    EXPECT_EQ(BodyOf(sent[0]), (std::vector<uint8_t>{9, 0, 0, 0}));
}
}  // namespace

namespace
{
// Returns the last `count` bytes, or an empty vector when the body is shorter, so that a short
// body fails the comparison instead of reading before its start.
std::vector<uint8_t> Tail(const std::vector<uint8_t>& body, size_t count)
{
    return count <= body.size() ? std::vector<uint8_t>(body.end() - static_cast<std::ptrdiff_t>(count), body.end())
                                : std::vector<uint8_t>{};
}

TEST_F(CHeroUnitTest, TheHeroLayerTravelsBehindTheRaceLayer)
{
    Begin();
    // A plain race unit serves as the measure: comparing against its sizes pins only what the hero
    // adds, whatever the lower layers contain.
    CRaceUnit* race = Fighter<CRaceUnit>(0x6210, *m_Avatar, 40, 43);
    CHeroUnit* source = Hero(0x6211);
    for (int32_t t = 0; t < 7; ++t)
        source->SetCharAttributeUnchecked(CUnitElement::c_FirstTraitAttribute + t, static_cast<uint8_t>(11 + t));
    SetSkills(*source, {{c_Skill, 2}, {3, 1}});
    source->SetCharAttributeUnchecked(CHeroUnit::c_BannerAttribute, 4);
    source->SetGloryPoints(0x0102);

    EXPECT_EQ(Take(source->BuildCreatePrototypeMsg()).size(), Take(race->BuildCreatePrototypeMsg()).size() + 1);
    const std::vector<uint8_t> instance = Take(source->BuildCreateInstanceMsg());
    ASSERT_EQ(instance.size(), Take(race->BuildCreateInstanceMsg()).size() + 26);
    // The 26 bytes are seven traits, the banner, four skill pairs, eight bytes that are zero here,
    // and the glory points with the low byte first, so 0x0102 ends the body as 02 01.
    const std::vector<uint8_t> layer = {11, 12, 13, 14, 15, 16, 17, 4, c_Skill, 2, 3, 1, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x01};
    EXPECT_EQ(Tail(instance, 26), layer);
    EXPECT_EQ(Take(source->BuildUpdateInstanceMsg()).size(), 49u);
    EXPECT_EQ(Take(source->BuildAdditionalDataMsg()).size(), 19u);

    CHeroUnit* target = Hero(0x6212);
    CMsg* msg = Received(emCreateInstance, instance);
    ASSERT_TRUE(target->InitInstance(*msg));
    CMsg_delete(msg);
    EXPECT_EQ(target->GetTrait(6), 17);
    EXPECT_EQ(target->GetBanner(), 4);
    EXPECT_EQ(target->GetCharAttribute(43), 3);
    EXPECT_EQ(target->GetNumSkills(), 2);
    EXPECT_EQ(target->GetGloryPoints(), 0x0102);

    // A body that ends inside the hero part changes nothing.
    CHeroUnit* untouched = Hero(0x6213);
    const size_t before = Recoverable();
    // Dropping the last byte cuts the glory points in half. The traits and the banner before them
    // are complete, yet they must not be taken over either.
    CMsg* cut = Received(emCreateInstance, std::vector<uint8_t>(instance.begin(), instance.end() - 1));
    EXPECT_FALSE(untouched->InitInstance(*cut));
    CMsg_delete(cut);
    EXPECT_EQ(untouched->GetBanner(), 0);
    EXPECT_EQ(untouched->GetTrait(6), 10);
    EXPECT_EQ(Recoverable(), before + 1);

    // Copies take the banner and the glory points; a new prototype takes its rank's glory.
    CHeroUnit* copy = Hero(0x6214);
    copy->CopyInstanceFrom(*target);
    EXPECT_EQ(copy->GetBanner(), 4);
    EXPECT_EQ(copy->GetGloryPoints(), 0x0102);
    CMsg* proto = Received(emCreatePrototype, Take(source->BuildCreatePrototypeMsg()));
    // The copy held 0x0102 from the instance copy; reading a prototype replaces that with the
    // table value for the rank the copy has at that moment.
    ASSERT_TRUE(copy->InitPrototype(*proto));
    CMsg_delete(proto);
    EXPECT_EQ(copy->GetGloryPoints(),
              static_cast<int16_t>(CFightingElement::s_RankTable[copy->GetRank()].m_HeroValue & 0xFFFF));
}

TEST_F(CHeroUnitTest, TheHerosAttributeWritesKeepTheirRanges)
{
    Begin();
    CHeroUnit* hero = Hero(0x6220, 2);
    const uint32_t skills = CUnitElement::s_SkillSystem->GetNumOfSkills();
    struct TCase
    {
        const char* m_What;
        int32_t m_Place;
        uint8_t m_Value;
        uint8_t m_Seen;
    };
    // The cases share one hero, and a refused write shows the value of the last accepted one.
    // Trait 33 therefore stays at 40 after 9 and 251, and the level at 42 stays at 4 after 5 and
    // 0. Reordering them changes the expected values.
    const TCase cases[] = {
        {"a trait within 10..250", 33, 40, 40},
        {"a trait below 10", 33, 9, 40},
        {"a trait above 250", 33, 251, 40},
        {"a skill the system has", 41, static_cast<uint8_t>(skills - 1), static_cast<uint8_t>(skills - 1)},
        {"a skill beyond the system", 41, static_cast<uint8_t>(skills), static_cast<uint8_t>(skills - 1)},
        {"level 4", 42, 4, 4},
        {"level 5", 42, 5, 4},
        {"level 0", 42, 0, 4},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        hero->SetCharAttribute(c.m_Place, c.m_Value);
        EXPECT_EQ(hero->GetCharAttribute(c.m_Place), c.m_Seen);
    }
    // A trait write moves what it drives, as the trait add does.
    const int32_t attack = hero->GetAttack();
    hero->SetCharAttribute(CUnitElement::c_FirstTraitAttribute + CRaceUnit::POLEMICS, 30);
    EXPECT_NE(hero->GetAttack(), attack);
    hero->AddToCharAttributeChecked(CUnitElement::c_FirstTraitAttribute + CRaceUnit::POLITICS, 3);
    EXPECT_EQ(hero->GetTrait(CRaceUnit::POLITICS), 13);
    hero->SetGloryPoints(32760);
    hero->AddToShortAttribute(CHeroUnit::c_GloryAttribute, 100);
    // 32760 + 100 would overflow a short, so the sum stops at 32767 instead of turning negative.
    EXPECT_EQ(hero->GetGloryPoints(), 32767);
    EXPECT_FALSE(hero->AdminIsShortAttributeReadOnly(CHeroUnit::c_GloryAttribute));
    EXPECT_FALSE(hero->AdminIsCharAttributeReadOnly(CHeroUnit::c_BannerAttribute));
    EXPECT_TRUE(hero->AdminIsCharAttributeReadOnly(14));

    // The skill count is the run of leading filled slots.
    SetSkills(*hero, {{c_Skill, 1}, {0, 0}, {3, 1}});
    hero->OnAttributesChanged();
    EXPECT_EQ(hero->GetNumSkills(), 1);

    uint8_t type = 0, subType = 0;
    // In these two states the type becomes 20 and the subtype comes from the hero's display bytes;
    // in esThinking the type passed in is kept.
    for (int32_t state : {14, 15})
    {
        hero->DecideGraphicType(35, 1, static_cast<TElementState>(state), type, subType);
        EXPECT_EQ(type, 20);
        EXPECT_EQ(subType, hero->GetDisplayBytes()[4]);
    }
    hero->DecideGraphicType(35, 1, esThinking, type, subType);
    EXPECT_EQ(type, 35);
}

TEST_F(CHeroUnitTest, TheGloryRequestIsSentOnlyWhenItSpendsSomethingAffordable)
{
    Begin();
    CHeroUnit* hero = Hero(0x6230, 2);
    hero->SetRank(9);
    hero->SetGloryPoints(60);
    SetSkills(*hero, {});
    CHeroUnit::TGloryRequest empty;
    // A request that spends nothing succeeds without a message.
    EXPECT_TRUE(hero->SendSpendGloryPointsMsg(empty));
    EXPECT_TRUE(SentOfType(214).empty());

    CHeroUnit::TGloryRequest request;
    request.m_TraitPoints[2] = 20;
    request.m_TraitPoints[5] = -2;  // travels, costs nothing
    request.m_Name = u"Abc";
    hero->SetGloryPoints(400);
    ASSERT_TRUE(hero->SendSpendGloryPointsMsg(request));
    auto sent = SentOfType(214);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ElementOf(sent[0]), hero->GetUniqueID().Get64());
    // The body is seven 16-bit trait values, the skill at 14, a four-byte name length at 15 and 48
    // bytes of name from 19, 67 in all. Trait 2 is at byte 4 and trait 5 at byte 10, where -2
    // becomes FE FF.
    std::vector<uint8_t> expected(67, 0);
    expected[4] = 20;
    expected[10] = 0xFE;
    expected[11] = 0xFF;
    expected[15] = 3;
    expected[19] = 'A';
    expected[21] = 'b';
    expected[23] = 'c';
    EXPECT_EQ(BodyOf(sent[0]), expected);

    // Too little glory, or a skill that cannot be learned: nothing goes out.
    hero->SetGloryPoints(19);
    // The request costs 20, so 19 is one short. The -2 on trait 5 gives nothing back; otherwise
    // the total of 18 would be affordable.
    EXPECT_FALSE(hero->SendSpendGloryPointsMsg(request));
    // The server prices skills; here the test does.
    const uint8_t priced = c_Skill;
    CSkill* skill = CUnitElement::s_SkillSystem->GetSkill(priced);
    ASSERT_NE(skill, nullptr);
    const uint8_t price = skill->GetCost();
    skill->SetCost(15);
    // The cost is asked for after SetCost, so the two limits below, one short and exactly enough,
    // follow the price set here.
    const int32_t cost = CHeroUnit::SkillCost(priced);
    hero->SetGloryPoints(cost - 1);
    EXPECT_FALSE(hero->SendLearnSkillMsg(priced));
    hero->SetGloryPoints(cost);
    ASSERT_TRUE(hero->SendLearnSkillMsg(priced));
    sent = SentOfType(214);
    ASSERT_EQ(sent.size(), 2u);
    std::vector<uint8_t> learn(67, 0);
    learn[14] = priced;
    EXPECT_EQ(BodyOf(sent[1]), learn);
    // The skill belongs to the shared skill system, so its old price is put back.
    skill->SetCost(price);
    EXPECT_FALSE(hero->SendLearnSkillMsg(200));
    EXPECT_EQ(SentOfType(214).size(), 2u);
}

TEST_F(CHeroUnitTest, TheServersGloryEffectSpendsOnlyForALiveHeroInView)
{
    Begin();
    CHeroUnit* hero = Hero(0x6240, 2);
    hero->SetGloryPoints(100);
    // Builds a 214 body that puts points on trait 2 only. Just the low byte of each character is
    // written, which is enough for the plain letters used here.
    const auto body = [](int16_t points, int32_t length, const std::u16string& name, size_t size = 67) {
        std::vector<uint8_t> b(size, 0);
        b[4] = static_cast<uint8_t>(points);
        b[5] = static_cast<uint8_t>(points >> 8);
        for (size_t i = 0; i < 4 && 15 + i < size; ++i)
            b[15 + i] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i));
        for (size_t i = 0; i < name.size() && 20 + 2 * i < size; ++i)
            b[19 + 2 * i] = static_cast<uint8_t>(name[i]);
        return b;
    };
    EXPECT_TRUE(Handle(*hero, 214, body(20, 2, u"Zo")));
    EXPECT_EQ(hero->GetTrait(2), 14);
    EXPECT_EQ(hero->GetGloryPoints(), 80);
    EXPECT_EQ(hero->GetName(), u"Zo");
    EXPECT_EQ(m_Log->Count("spent 20 glory points to raise ability 2 by 4"), 1u);

    struct TCase
    {
        const char* m_What;
        std::vector<uint8_t> m_Body;
        size_t m_Recoverable;
        int32_t m_Glory;
    };
    // A long name is cut to the body and to 23 characters; a short body is dropped.
    const TCase cases[] = {
        {"name length 100", body(10, 100, u"Yy"), 1, 70},
        {"negative name length", body(10, -4, u""), 1, 60},
        {"too short", body(10, 0, u"", 18), 1, 60},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        const size_t before = Recoverable();
        EXPECT_TRUE(Handle(*hero, 214, c.m_Body));
        EXPECT_EQ(Recoverable(), before + c.m_Recoverable);
        EXPECT_EQ(hero->GetGloryPoints(), c.m_Glory);
    }
    // A dead hero spends nothing.
    hero->SetElementState(esDead);
    EXPECT_TRUE(Handle(*hero, 214, body(10, 0, u"")));
    EXPECT_EQ(hero->GetGloryPoints(), 60);
}

TEST_F(CHeroUnitTest, AnEquipmentRejectionTellsTheInterface)
{
    Begin();
    CHeroUnit* hero = Hero(0x6250);
    // The posts are counted first, so that only the one caused by the rejection is measured.
    const size_t posts = Posts(mmcTradeEvent, 0);
    EXPECT_TRUE(Handle(*hero, 9, {220 & 0xFF, 0, 0, 0}));
    EXPECT_EQ(Posts(mmcTradeEvent, 0), posts + 1);
}
}  // namespace
