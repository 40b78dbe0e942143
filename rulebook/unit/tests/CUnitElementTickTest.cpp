/*
 * Checks how a unit on the small test world runs its effects, item bonuses, skill orders and AI
 * figures. SetUp gives one unit three skill slots and puts an enemy two tiles away; the tests then
 * drive either a single step or a whole ProcessTick and read the state back. Outgoing orders are
 * judged by the messages the loopback captured, so a test that counts them clears the capture
 * first. SetEffect, UpdateEffects and ProcessTick are called between Lock and Unlock throughout.
 */
#include <gtest/gtest.h>
#include <list>
#include <vector>
#include "bedrock/ai/CVariant.h"
#include "bedrock/economy/TItemBonusWord.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"

namespace
{
constexpr uint8_t c_Thing = 72;
constexpr uint8_t c_UnitType = 33;
constexpr int32_t c_DefenseAttribute = 10;

// Splits the value lowest byte first, the order the message bodies are compared in: 2 becomes 2,
// 0, 0, 0.
std::vector<uint8_t> Bytes32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}
}  // namespace

// The unit's tick beyond the framework's steps: effect records, the items' bonuses, the skill
// sender and the skill command step, the AI numbers; on the small world with the sample skills.
class CUnitElementTickTest : public TFightingWorldFixture
{
protected:
    void SetUp() override
    {
        // The order matters here: the skill sections are written before Begin, and the units and
        // skill indices are asked for only after it.
        TFightingWorldFixture::SetUp();
        // Sun power 5, range 3.
        WriteSkills(Section("Bolt", "TargetedDamageSkill", "Polemics", "Damage Factors=-10, -2.0\n", "FightingElement",
                            "3, 0.0") +
                    Section("Bless", "TargetedEffectSkill", "Polemics",
                            "Effect=Strength Of Stone\nDuration Factors=5, 0.0\n", "UnitElement", "0, 0.0"));
        Begin();
        m_Unit = Unit<CUnitElement>(0x2101, *m_Avatar, 50, 50);
        m_Enemy = Monster(0x4101, 52, 50);
        m_Bolt = SkillIndex("Bolt");
        // Polemics 10: the most effective level 4, so the strength is the slot's level.
        m_Unit->SetCharAttributeUnchecked(CUnitElement::c_FirstTraitAttribute + sdPolemics, 10);
        Learn(*m_Unit, 0, m_Bolt, 3);
        // Slot 1 is counted among the unit's skills but holds skill index 0, which stands for no
        // skill. The sender test needs such a gap between two filled slots.
        Learn(*m_Unit, 1, 0, 1);
        Learn(*m_Unit, 2, SkillIndex("Bless"), 3);
    }
    // Makes an item and hands it to the holder, where it is carried but not yet in use; a test
    // that wants its bonuses must call TryUse. The words fill the long attribute halves in order,
    // so a list longer than NUM_OF_LONG_ATTRIBUTE_HALVES would lose its tail silently.
    CItemElement* CarriedThing(uint32_t low, CUnitElement& holder, std::vector<TItemBonusWord> words)
    {
        auto* item = Make<CItemElement>(low, esDead);
        item->SetType(c_Thing);
        item->SetOwner(m_Core.GetGlobalRoot());
        item->SetValidUser(c_UnitType);
        item->SetInvalidUser(CItemElement::c_NoInvalidUser);
        // The halves without a word get a default TItemBonusWord, so that each half is written and
        // none keeps what the item was made with.
        for (int32_t half = 0; half < NUM_OF_LONG_ATTRIBUTE_HALVES; ++half)
            item->SetLongAttribute(half, static_cast<int16_t>(half < static_cast<int32_t>(words.size())
                                                                  ? words[half].ToHalf()
                                                                  : TItemBonusWord{}.ToHalf()));
        // The item is put on the holder's own position before it is taken, and the check on the
        // parent below shows that the taking worked.
        item->SetPosition(holder.GetPosition());
        m_Placed.push_back(item);
        item->TakenBy(holder);
        EXPECT_EQ(item->GetParent(), &holder);
        return item;
    }
    // Looks an effect up by name. Index 0 means the name was not found; that fails the test but
    // does not stop it, so the caller still gets the 0.
    uint8_t Effect(const char* name) const
    {
        const uint8_t index = CUnitElement::s_SkillSystem->GetEffectIndexByName(name);
        EXPECT_NE(index, 0) << name;
        return index;
    }
    // Collects the three kinds of skill order. The result is grouped by message id and not by the
    // time of sending, so use it for counting or emptiness and not for order.
    std::vector<TCapturedMsg> SkillOrders() const
    {
        std::vector<TCapturedMsg> out;
        for (uint16_t id : {smActivateSkillOnElement, smActivateSkillOnAbsPosition, smActivateSkillOnSelf})
            for (const TCapturedMsg& msg : SentOfType(id))
                out.push_back(msg);
        return out;
    }

    CUnitElement* m_Unit = nullptr;
    CMonsterUnit* m_Enemy = nullptr;
    uint8_t m_Bolt = 0;
};

TEST_F(CUnitElementTickTest, AnEffectsRecordIsShownWhileItRunsAndFadesWhenItEnds)
{
    const uint8_t stone = Effect("Strength Of Stone");
    // Actions left over from the setup would spoil the count of exactly one display action below.
    ClearActions(*m_Unit);
    ClearActions(*m_Enemy);
    struct TCase
    {
        const char* m_Name;
        CBaseElement* m_Source;
        CDrawableElement* m_Shower;
    };
    // The display action is queued on the source element when there is one, and on the affected
    // unit otherwise. In both cases it names the affected unit, which also keeps the record among
    // its persistent effects.
    const TCase cases[] = {{"no source", nullptr, m_Unit}, {"a source element", m_Enemy, m_Enemy}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Unit->Lock();
        ASSERT_TRUE(m_Unit->SetEffect(c.m_Source, stone, 2, 0));
        m_Unit->Unlock();
        // The slot is looked up and not assumed: it is 1 if the effect is found there, else 0.
        const int32_t slot = m_Unit->GetEffectType(1) == stone ? 1 : 0;
        CAnimationEffect* record = m_Unit->GetEffectRecord(slot);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_EffectKind, 1);
        EXPECT_EQ(record->m_Temporary, 0);
        // The display action carries the record and the slot, with the unit's id.
        std::list<CAnimationAction*> actions;
        c.m_Shower->GetAnimationActions(actions, false);
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions.front()->m_Type, 4);
        EXPECT_EQ(actions.front()->m_Effect, record);
        EXPECT_EQ(actions.front()->m_EffectSlot, static_cast<uint32_t>(slot));
        EXPECT_EQ(actions.front()->m_Element, m_Unit->GetUniqueID());
        EXPECT_EQ(m_Unit->GetPersistentEffects().back(), record);
        // The effect was set with a timer of 2, so the two updates below are just enough to bring
        // it to 0.
        ClearActions(*c.m_Shower);
        // Two ticks: the timer runs out and the record leaves the slot and the shown effects.
        for (uint32_t tick : {200u, 201u})
            InTick(tick, [&] {
                m_Unit->Lock();
                m_Unit->UpdateEffects();
                m_Unit->Unlock();
            });
        EXPECT_EQ(m_Unit->GetEffectType(slot), 0);
        EXPECT_EQ(m_Unit->GetEffectRecord(slot), nullptr);
        EXPECT_TRUE(m_Unit->GetPersistentEffects().empty());
    }
}

TEST_F(CUnitElementTickTest, RemovingAndRecyclingDropTheRecords)
{
    const uint8_t stone = Effect("Strength Of Stone");
    m_Unit->Lock();
    // Two effects are needed to fill both slots, so that one can be removed by hand while the
    // other is left for the recycling.
    ASSERT_TRUE(m_Unit->SetEffect(nullptr, stone, 9, 0));
    ASSERT_TRUE(m_Unit->SetEffect(nullptr, Effect("Far Sight"), 9, 0));
    m_Unit->Unlock();
    // The argument is a slot and not an effect type; the record in slot 0 has to survive.
    m_Unit->RemoveEffect(1);
    EXPECT_EQ(m_Unit->GetEffectRecord(1), nullptr);
    EXPECT_NE(m_Unit->GetEffectRecord(0), nullptr);
    // The logger must exist before the recycling, since it is there to catch the complaint about
    // the effect still sitting in slot 0. That leftover is reported once and then dropped together
    // with its record.
    TRecordingLogger log;
    m_Unit->CleanBeforeRecycling(false);
    EXPECT_EQ(m_Unit->GetEffectRecord(0), nullptr);
    EXPECT_TRUE(m_Unit->GetPersistentEffects().empty());
    EXPECT_EQ(log.Count("needs cleanup effect 0 before recycling"), 1u);
}

TEST_F(CUnitElementTickTest, CarriedItemsInUseAddTheirBonusesBesideTheEffects)
{
    // Bonus words and GetAttributeBonus use the combined index, which is the plain character
    // attribute number shifted by c_FirstCharCombinedIndex.
    const int32_t defense = c_FirstCharCombinedIndex + c_DefenseAttribute;
    const int32_t polemics = c_FirstCharCombinedIndex + CUnitElement::c_FirstTraitAttribute + sdPolemics;
    // The same attribute may appear in several words of one item and the words add up: defence
    // gets 3 + 1 = 4, polemics gets -2.
    CItemElement* used = CarriedThing(0x2301, *m_Unit,
                                      {{static_cast<uint8_t>(defense), 3}, {static_cast<uint8_t>(polemics), -2}, {static_cast<uint8_t>(defense), 1}});
    // This item is carried but never used. Its 50 is large enough to stand out if carried items
    // were counted: the defence bonus would be 54 and not 4.
    CItemElement* idle = CarriedThing(0x2302, *m_Unit, {{static_cast<uint8_t>(defense), 50}});
    ASSERT_TRUE(used->TryUse(m_Unit));
    ASSERT_FALSE(idle->IsUsed());
    EXPECT_EQ(m_Unit->GetAttributeBonus(defense), 4);
    EXPECT_EQ(m_Unit->GetAttributeBonus(polemics), -2);
    EXPECT_EQ(m_Unit->GetAttributeBonus(c_FirstCharCombinedIndex + 11), 0);
    // Strength of stone adds 2 to the defence: both shares count.
    m_Unit->Lock();
    ASSERT_TRUE(m_Unit->SetEffect(nullptr, Effect("Strength Of Stone"), 9, 0));
    m_Unit->Unlock();
    EXPECT_EQ(m_Unit->GetAttributeBonus(defense), 6);
    // The base trait score takes the items' share (and the command bonus of its colour) back out.
    m_Unit->SetColorAffinity(sdPolemics);
    // Attribute 17 holds the command bonus, which counts for the colour set just above. The
    // polemics value is 10, so the base score is 10 - (-2) - 3 = 9: taking out a negative item
    // share raises it.
    m_Unit->SetCharAttributeUnchecked(17, 3);
    EXPECT_EQ(m_Unit->GetBaseTraitScore(sdPolemics), 10 + 2 - 3);
    // No item word and no colour bonus touches this trait, so its base score is simply the
    // attribute.
    EXPECT_EQ(m_Unit->GetBaseTraitScore(sdEnlightment), m_Unit->GetCharAttribute(35));
}

TEST_F(CUnitElementTickTest, TheSkillSenderRefusesWhatCannotBeCastAndSendsEachTargetsForm)
{
    m_Loopback->ClearCaptured();
    struct TRefusal
    {
        const char* m_Name;
        int32_t m_Slot;
        uint8_t m_Cooldown;
        int16_t m_Sunpower;
        bool m_DeadTarget;
    };
    // Each row breaks one condition and leaves the others fit for casting, so a refusal can be put
    // down to that condition. The learnt slots are 0 to 2, which makes 3 the first slot beyond
    // them, and a sun power of 4 is one short of the cost of 5.
    const TRefusal refusals[] = {
        {"a slot beyond the skills", 3, 0, 200, false},
        {"a slot without a skill", 1, 0, 200, false},
        {"the cooldown runs", 0, 2, 200, false},
        {"too little sun power", 0, 0, 4, false},
        {"a target the skill refuses", 0, 0, 200, true},
    };
    for (const TRefusal& c : refusals)
    {
        SCOPED_TRACE(c.m_Name);
        // All three values are set anew in each pass, so that a cooldown or a dead target from one
        // row does not cause the refusal in the next.
        m_Unit->SetCooldown(c.m_Cooldown);
        m_Unit->SetSunpower(c.m_Sunpower);
        m_Enemy->SetElementState(c.m_DeadTarget ? esDead : esThinking);
        EXPECT_FALSE(m_Unit->SendActivateSkillOnAbsPositionMsg(c.m_Slot, CVariant(m_Enemy), 6));
    }
    EXPECT_TRUE(SkillOrders().empty());
    // The last row left the enemy dead, so the unit and its target are made fit again before the
    // sends that must succeed.
    m_Unit->SetCooldown(0);
    m_Unit->SetSunpower(200);
    m_Enemy->SetElementState(esThinking);

    ASSERT_TRUE(m_Unit->SendActivateSkillOnAbsPositionMsg(0, CVariant(m_Enemy), 6));
    const std::vector<TCapturedMsg> onElement = SentOfType(smActivateSkillOnElement);
    ASSERT_EQ(onElement.size(), 1u);
    // The body takes 13 bytes: 8 for the target's id, 1 for the argument 6 and 4 for the slot.
    // That leaves 41 bytes in front of it, the same as in the self order below, where 45 - 4 = 41.
    EXPECT_EQ(onElement[0].m_Image.size(), 54u);
    EXPECT_EQ(ElementOf(onElement[0]), m_Unit->GetUniqueID().Get64());
    std::vector<uint8_t> want = Id(m_Enemy->GetUniqueID());
    want.push_back(6);
    for (uint8_t b : Bytes32(0))
        want.push_back(b);
    EXPECT_EQ(BodyOf(onElement[0]), want);

    // A skill aimed at elements refuses a location; one on the unit itself goes as 268.
    EXPECT_FALSE(m_Unit->SendActivateSkillOnAbsPositionMsg(0, CVariant(CMapLocation(m_World, 51, 49)), 6));
    EXPECT_TRUE(SentOfType(smActivateSkillOnAbsPosition).empty());
    // Bless sits in slot 2. The self order carries the slot alone; neither the target nor the 6
    // goes into its body.
    ASSERT_TRUE(m_Unit->SendActivateSkillOnAbsPositionMsg(2, CVariant(static_cast<CMapLocatedElement*>(m_Unit)), 6));
    const std::vector<TCapturedMsg> onSelf = SentOfType(smActivateSkillOnSelf);
    ASSERT_EQ(onSelf.size(), 1u);
    EXPECT_EQ(onSelf[0].m_Image.size(), 45u);
    EXPECT_EQ(BodyOf(onSelf[0]), Bytes32(2));
}

TEST_F(CUnitElementTickTest, AnAISkillOrderDoneGoesBackToAutoCastAndTheUnitHoldsItsPlace)
{
    struct TCase
    {
        const char* m_Name;
        int32_t m_SkillVerb;
        bool m_MMIActive;
        int32_t m_WantSkillVerb;
        int32_t m_WantMovementVerb;
    };
    // A finished AI skill order turns verb 63 into 62. The movement verb, 8 beforehand, becomes 4
    // with the interface active and 5 without it. With no AI skill order both verbs stay as they
    // were.
    const TCase cases[] = {
        {"AI skill verb, interface up", 63, true, 62, 4},
        {"AI skill verb, no interface", 63, false, 62, 5},
        {"no AI skill order", 0, true, 0, 8},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Core.m_MMIActive = c.m_MMIActive;
        m_Unit->GetAIVariable(CUnitElement::c_AISkillOrder).m_Verb = c.m_SkillVerb;
        m_Unit->GetAIVariable(CUnitElement::c_AIMovementOrder).m_Verb = 8;
        // Activating the skill uses up points and starts the cooldown, so all of this is refilled
        // for each case. The enemy's life is restored too, or the damage would add up over the
        // cases.
        m_Unit->SetCooldown(0);
        m_Unit->SetSunpower(200);
        m_Unit->SetCurrentActionPoints(10);
        m_Unit->SetCurrentMovementPoints(120);
        m_Enemy->SetLife(c_Life);
        InTick(300, [&] {
            m_Unit->Lock();
            ASSERT_TRUE(m_Unit->ActivateSkill(0, CVariant(m_Enemy)));
            // The command step acts on the last received message, so the id is set by hand here in
            // place of a delivered order.
            m_Unit->SetLastRecv(smActivateSkillOnElement);
            m_Unit->MakeSkillCommandStep();
            m_Unit->Unlock();
        });
        EXPECT_EQ(m_Unit->GetAIVariable(CUnitElement::c_AISkillOrder).m_Verb, c.m_WantSkillVerb);
        const TAIVariable& movement = m_Unit->GetAIVariable(CUnitElement::c_AIMovementOrder);
        EXPECT_EQ(movement.m_Verb, c.m_WantMovementVerb);
        // The movement value is checked only where the order was rewritten; an untouched order
        // need not hold the unit's position.
        if (c.m_WantMovementVerb != 8)
        {
            EXPECT_EQ(movement.m_Value.GetPosition(), m_Unit->GetPosition());
        }
    }
    // The last case leaves the flag set, so it is put back.
    m_Core.m_MMIActive = false;
}

TEST_F(CUnitElementTickTest, TheAINumbersWeighTheStrongestSkill)
{
    m_Unit->SetDefense(10);
    m_Unit->SetLife(100);
    m_Unit->SetCharAttributeUnchecked(CUnitElement::c_EnvironmentalismAttribute, 20);
    m_Unit->SetAttack(20);
    m_Unit->SetAttackDamage(30);
    m_Unit->SetAttackSpeed(4);
    m_Unit->SetMaxActionPoints(10);
    m_Unit->SetAttackRange(1);
    m_Unit->RecalculateDesiresFulfilment();
    // With these inputs m is 7200 and o is 3750 + 0.1 = 3750.1. Entry 0 is their product, about 27
    // million, and entry 1 is a million times o / m, about 520847. Changing a setter above means
    // working both figures out again.
    const float m = 60.0f * 120.0f;
    const float o = 50.0f * 30.0f * 10.0f / 4.0f + 0.1f;
    const TAIDesires& desires = m_Unit->GetDesires();
    EXPECT_GE(desires.m_Count, 3);
    EXPECT_EQ(desires.m_Entries[0].m_Kind, 0);
    EXPECT_FLOAT_EQ(desires.m_Entries[0].m_Fulfilment, m * o);
    EXPECT_EQ(desires.m_Entries[1].m_Kind, 1);
    EXPECT_FLOAT_EQ(desires.m_Entries[1].m_Fulfilment, 1000000.0f * o / m);
    // A unit with skills weighs them (kind 3); the radius is the skill's range at least.
    EXPECT_EQ(desires.m_Entries[2].m_Kind, 3);
    EXPECT_GE(m_Unit->GetDesireRadius(), 4);
    // Without skills: the experience (kind 5).
    m_Unit->SetCharAttributeUnchecked(CUnitElement::c_NumSkillsAttribute, 0);
    m_Unit->RecalculateDesiresFulfilment();
    EXPECT_EQ(m_Unit->GetDesires().m_Entries[2].m_Kind, 5);
    EXPECT_EQ(m_Unit->GetDesireRadius(), 4);
    // No strength left: nothing weighs.
    m_Unit->SetLife(-70);
    m_Unit->RecalculateDesiresFulfilment();
    EXPECT_FLOAT_EQ(m_Unit->GetDesires().m_Entries[1].m_Fulfilment, 0.0f);
    EXPECT_FLOAT_EQ(m_Unit->GetDesires().m_Entries[2].m_Fulfilment, 0.0f);
}

TEST_F(CUnitElementTickTest, TheWholeTickRegainsCountsDownAndCarriesOutTheCommand)
{
    // A pick order on the item under the unit and a running effect, in one tick.
    auto* item = Make<CItemElement>(0x2401, esDead);
    item->SetType(c_Thing);
    item->SetOwner(m_Core.GetGlobalRoot());
    item->SetValidUser(c_UnitType);
    item->SetPosition(m_Unit->GetPosition());
    m_Placed.push_back(item);
    m_Unit->Lock();
    ASSERT_TRUE(m_Unit->SetEffect(nullptr, Effect("Strength Of Stone"), 5, 0));
    m_Unit->SetCooldown(2);
    // The body is built in place by a lambda called at once: the item's 8 id bytes, then one byte
    // of 6.
    Queue(*m_Unit, umPickItem, [&] {
        std::vector<uint8_t> body = Id(item->GetUniqueID());
        body.push_back(6);
        return body;
    }());
    m_Unit->Unlock();
    m_Timer->SetCurrentTimeTick(400);
    m_Unit->Lock();
    EXPECT_TRUE(m_Unit->ProcessTick());
    m_Unit->Unlock();
    // A single tick takes one off the cooldown, 2 to 1, and one off the effect timer, 5 to 4.
    EXPECT_EQ(m_Unit->GetCooldown(), 1);
    EXPECT_EQ(m_Unit->GetEffectTimer(m_Unit->GetEffectType(1) != 0 ? 1 : 0), 4);
    EXPECT_EQ(item->GetParent(), m_Unit);
    // A last received id of 0 means the order was used up and will not be carried out again in the
    // next tick.
    EXPECT_EQ(m_Unit->GetLastRecv(), 0);
}

TEST_F(CUnitElementTickTest, AnAISkillOrderIsSentOnlyWithinReach)
{
    // This monster stands 40 tiles from the unit, against 2 tiles for the usual enemy and a skill
    // range of 3.
    CMonsterUnit* far = Monster(0x4102, 90, 50);
    struct TCase
    {
        const char* m_Name;
        CMonsterUnit* m_Target;
        size_t m_Sent;
    };
    const TCase cases[] = {{"within the skill's range", m_Enemy, 1}, {"far beyond it", far, 0}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Loopback->ClearCaptured();
        // The order is taken by reference, so the verb and the target go straight into the unit's
        // own AI variable and replace those of the previous case.
        TAIVariable& order = m_Unit->GetAIVariable(CUnitElement::c_AISkillOrder);
        order.m_Verb = 63;
        order.m_Value = CVariant(c.m_Target);
        m_Unit->Lock();
        (void)m_Unit->TranslateToLowLevel();
        m_Unit->Unlock();
        const std::vector<TCapturedMsg> sent = SentOfType(smActivateSkillOnElement);
        ASSERT_EQ(sent.size(), c.m_Sent);
        if (c.m_Sent)
        {
            // Byte 8 is the first one after the target's 8 id bytes.
            EXPECT_EQ(BodyOf(sent[0])[8], 6);
        }
    }
}
