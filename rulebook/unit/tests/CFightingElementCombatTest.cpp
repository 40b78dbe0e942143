/*
 * Checks the fighting rules: the damage formula, action points, choice of target, striking back,
 * death, attack animations, experience and the numbers the AI uses. The tests place fighters of
 * two players, mostly m_A against m_B, and either call one rule directly or queue a blow and run
 * whole ticks. Several tests change the same fighters step by step, so later checks build on
 * earlier ones. The action lists, log counts and fixed tick numbers show what a step has done.
 */
#include <gtest/gtest.h>
#include <list>
#include <vector>
#include "rulebook/framework/Dice.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"

namespace
{
class CFightingElementCombatTest : public TFightingWorldFixture
{
protected:
    // Picks the queued actions of one type, in queue order. It deletes none of them, so the
    // pointers are good only while the element keeps its actions.
    static std::vector<CAnimationAction*> Actions(CDrawableElement& element, int32_t type)
    {
        std::list<CAnimationAction*> actions;
        element.GetAnimationActions(actions, false);
        std::vector<CAnimationAction*> out;
        for (CAnimationAction* action : actions)
            if (action->m_Type == type)
                out.push_back(action);
        return out;
    }
};

TEST_F(CFightingElementCombatTest, TheDamageFormulaWrapsAsTheServerDoes)
{
    EXPECT_EQ(CFightingElement::DamageDieFaces(0, 0), 153);
    EXPECT_EQ(CFightingElement::DamageDieFaces(255, 255), 239);
    EXPECT_EQ(CFightingElement::DamageDieFaces(20, 10), 213);
    struct TCase
    {
        int32_t m_Roll, m_Factor, m_Damage, m_Want;
    };
    // The expected values follow from roll x factor x damage in wrapping 32 bits, divided by
    // 32768, rounded down and negated. 153 x 128 x 30 = 587520 gives 17.9, so -17. 100 x 256 x -1
    // = -25600 gives -0.78, which rounds down to -1, so 1. For 239 x 384 x 32767 the product wraps
    // to -1287743104, which gives -39299 and so 39299. Wider arithmetic or rounding towards zero
    // would break these cases.
    const TCase cases[] = {
        {128, 128, 100, -50},
        {1, 128, 1, 0},
        {153, 128, 30, -17},
        {239, 384, 32767, 39299},   // above 2^31: the signed product turns negative
        {239, 640, 32767, -21883},  // above 2^32: wraps
        {100, 256, -1, 1},          // negative attack damage
        {5, 0, 100, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CFightingElement::ScaleDamage(c.m_Roll, c.m_Factor, c.m_Damage), c.m_Want)
            << c.m_Roll << " " << c.m_Factor << " " << c.m_Damage;

    // In a tick the roll is the deterministic die of the ticking element.
    Begin();
    // Sets the table entry that this pair of fighters uses, so that the factor expected below is
    // 192.
    CFightingElement::DAMAGE_FACTORS[0][0] = 192;
    for (uint32_t tick = 100; tick < 104; ++tick)
    {
        // Neither start value can pass: with rolls up to 213 the damage lies between -37 and 0,
        // and a roll of 0 fails the check for at least 1. The checks therefore also prove that the
        // step ran.
        int32_t got = 1, roll = 0;
        InTick(tick, [&] {
            got = m_A->ComputeDamage(*m_B);
            // Asking for the die again in the same tick must give the roll ComputeDamage used,
            // which is how both sides can reach the same damage.
            roll = RollDie(213, 1);
        });
        EXPECT_GE(roll, 1);
        EXPECT_LE(roll, 213);
        EXPECT_EQ(got, CFightingElement::ScaleDamage(roll, 192, 30)) << tick;
    }
}

TEST_F(CFightingElementCombatTest, ActionPointsComeBackEachTickAndAttacksSpendThem)
{
    Begin();
    struct TCase
    {
        int8_t m_Max, m_Current, m_Want;
    };
    // The maximum is added and the sum is capped at that maximum. 5 + 10 = 15 becomes 10, and -15
    // + 10 = -5 stays in debt. 127 + 127 = 254 does not fit an int8_t, so the sum must be taken in
    // a wider type before the cap. A negative maximum takes points away: 0 - 5 = -5.
    const TCase cases[] = {{10, 5, 10}, {0, -120, -120}, {10, -15, -5}, {-5, 0, -5}, {127, 127, 127}, {10, 10, 10}};
    for (const TCase& c : cases)
    {
        m_A->SetMaxActionPoints(c.m_Max);
        m_A->SetCurrentActionPoints(c.m_Current);
        m_A->UpdateTickState();
        EXPECT_EQ(m_A->GetCurrentActionPoints(), c.m_Want) << int(c.m_Max) << " " << int(c.m_Current);
    }
    // Outside an attack the attacker is forgotten.
    m_A->SetAttackerID(m_Monsters->GetUniqueID());
    // 63 stands for a command other than the attack; with fcAttackElement below, the same attacker
    // is kept.
    m_A->SetLastRecv(63);
    m_A->UpdateTickState();
    EXPECT_EQ(m_A->GetAttackerID(), NullElementID);
    m_A->SetAttackerID(m_Monsters->GetUniqueID());
    m_A->SetLastRecv(fcAttackElement);
    m_A->UpdateTickState();
    EXPECT_EQ(m_A->GetAttackerID(), m_Monsters->GetUniqueID());
}

// One reported blow starts the fight: A loses life, takes on the attack command with B as its
// destination and remembers B's player as the attacker. The later ticks get no new message, so the
// damage to B comes from that command alone.
TEST_F(CFightingElementCombatTest, ABlowIsAnsweredAndTheFightGoesOnTickByTick)
{
    Begin();
    m_A->SetAttackSpeed(20);
    m_A->SetMaxActionPoints(10);
    m_A->SetCurrentActionPoints(5);
    // The server reports B's blow on A: struck on the client, A strikes back on its own.
    Queue(*m_B, fmAttackElementBSAction, [&] {
        // The body is the id of the unit struck, followed by five zero bytes.
        std::vector<uint8_t> body = Id(m_A->GetUniqueID());
        body.insert(body.end(), {0, 0, 0, 0, 0});
        return body;
    }());
    Tick(200);
    EXPECT_LT(m_A->GetLife(), c_Life);
    EXPECT_EQ(Actions(*m_B, 7).size(), 1u);  // B's close attack shown
    EXPECT_EQ(m_A->GetLastRecv(), fcAttackElement);
    EXPECT_EQ(m_A->GetWantsToAct(), 1);
    EXPECT_EQ(m_A->GetWalkLoopData().m_DestElement, m_B);
    EXPECT_EQ(m_A->GetAttackerID(), m_Monsters->GetUniqueID());
    EXPECT_GE(Records(lmContent3, 22), 1u);
    // A hits B in its own step (this tick or the next ones) and pays its attack speed once:
    // 5 + 10 capped at 10, less 20; at 0 points it waits.
    int8_t lowest = m_A->GetCurrentActionPoints();
    for (uint32_t tick = 201; tick < 204; ++tick)
    {
        Tick(tick);
        lowest = std::min(lowest, m_A->GetCurrentActionPoints());
    }
    EXPECT_LT(m_B->GetLife(), c_Life);
    EXPECT_EQ(lowest, -10);
    EXPECT_GE(Actions(*m_A, 7).size(), 1u);
}

// A unit's tick hands an attack command to the fighting step (CUnitElement's dependent
// step): struck by a blow the server reports, the unit strikes back on its own.
TEST_F(CFightingElementCombatTest, AUnitStruckByABlowStrikesBack)
{
    Begin();
    auto* unit = Fighter<CUnitElement>(0x2002, *m_Avatar, 41, 41);
    // The attack costs less than the 10 points at hand, so the unit can pay for its blow at once.
    unit->SetAttackSpeed(5);
    unit->SetCurrentActionPoints(10);
    Queue(*m_B, fmAttackElementBSAction, [&] {
        std::vector<uint8_t> body = Id(unit->GetUniqueID());
        body.insert(body.end(), {0, 0, 0, 0, 0});
        return body;
    }());
    Tick(200);
    EXPECT_LT(unit->GetLife(), c_Life);
    EXPECT_EQ(unit->GetLastRecv(), fcAttackElement);
    EXPECT_EQ(unit->GetWalkLoopData().m_DestElement, m_B);
    for (uint32_t tick = 201; tick < 204; ++tick)
        Tick(tick);
    EXPECT_LT(m_B->GetLife(), c_Life) << "the unit did not strike back";
    EXPECT_GE(Actions(*unit, 7).size(), 1u);
}

TEST_F(CFightingElementCombatTest, TargetsAreValidatedAndTheGreatestIdIsChosen)
{
    Begin();
    struct TCase
    {
        const char* m_Name;
        void (*m_Change)(CFightingElement&);
        bool m_Valid;
    };
    // Each change spoils one condition of an otherwise valid enemy. These fighters stay in the
    // world, and the untouched one, 0x4100, is found again by the search further down.
    const TCase cases[] = {
        {"an enemy", [](CFightingElement&) {}, true},
        {"dead", [](CFightingElement& t) { t.SetElementState(esDead); }, false},
        {"invulnerable", [](CFightingElement& t) { t.SetVulnerability(0); }, false},
        {"non-corporeal, outside the mask", [](CFightingElement& t) { t.ChangeCorporealFlag(_NON_CORPOREAL_); }, false},
    };
    uint32_t low = 0x4100;
    for (const TCase& c : cases)
    {
        CFightingElement* target = Fighter(low++, *m_Monsters, 41, 41);
        c.m_Change(*target);
        EXPECT_EQ(m_A->ValidateTarget(*target), c.m_Valid) << c.m_Name;
    }
    CFightingElement* friendUnit = Fighter(0x2002, *m_Avatar, 39, 40);
    EXPECT_FALSE(m_A->ValidateTarget(*friendUnit));
    // Damage 0 does not make the target invalid; only CanDamage turns false. The 30 is put back
    // before the search for a new target.
    m_A->SetAttackDamage(0);
    EXPECT_TRUE(m_A->ValidateTarget(*m_B));
    EXPECT_FALSE(m_A->CanDamage(*m_B));
    m_A->SetAttackDamage(30);

    // The enemy's fighters around: the greatest id wins, the high part first.
    CFightingElement* highFive = Fighter(5, *m_Monsters, 42, 42, 1);
    CFightingElement* lowNine = Fighter(9, *m_Monsters, 43, 42);
    CFightingElement* unarmed = Fighter(0x99, *m_Monsters, 42, 43, 2);
    // With high part 2 this fighter has the greatest id of all, so it would be chosen if the
    // search did not pass over fighters without an attack.
    unarmed->SetAttack(0);
    // The search looks for fighters of the player held as attacker, so this id has to be set
    // first.
    m_A->SetAttackerID(m_Monsters->GetUniqueID());
    EXPECT_EQ(m_A->FindNewTarget(), highFive);
    // Once the best candidate is dead, the same search has to move on to the next id.
    highFive->SetElementState(esDead);
    // Then the greatest low part of high part 0: the first case's enemy, not 9.
    CFightingElement* next = m_A->FindNewTarget();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetUniqueID(), TUniqueID::FromParts(0x4100, 0));
    EXPECT_NE(next, lowNine);
    // Another player's fighters are not the enemy.
    m_A->SetAttackerID(m_Avatar->GetUniqueID());
    EXPECT_EQ(m_A->FindNewTarget(), nullptr);
}

TEST_F(CFightingElementCombatTest, CanAttackTakesAnyPickedElement)
{
    Begin();
    CFightingElement* dead = Fighter(0x4201, *m_Monsters, 42, 40);
    dead->SetElementState(esDead);
    CFightingElement* ghost = Fighter(0x4202, *m_Monsters, 42, 41);
    ghost->ChangeCorporealFlag(_NON_CORPOREAL_);
    CUnitElement* enemyUnit = Fighter<CUnitElement>(0x4203, *m_Monsters, 43, 40);
    CFightingElement* own = Fighter(0x2003, *m_Avatar, 39, 41);
    struct TCase
    {
        const char* m_Name;
        // The target is held as a plain map element, since a picked element need not be a fighter
        // and may be null. CanAttack has to sort out both cases itself.
        CMapLocatedElement* m_Target;
        bool m_Attackable;
    };
    const TCase cases[] = {
        {"an enemy fighter", m_B, true},
        {"an enemy unit, a class above the fighter", enemyUnit, true},
        {"a dead enemy", dead, false},
        {"an enemy outside the attack mask", ghost, false},
        {"an own fighter", own, false},
        {"a player element, not a fighter", m_Monsters, false},
        {"nothing picked", nullptr, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(m_A->CanAttack(c.m_Target), c.m_Attackable);
    }
}

TEST_F(CFightingElementCombatTest, AnIdleFighterAnswersOnlyWhenItCan)
{
    Begin();
    struct TCase
    {
        const char* m_Name;
        void (*m_Change)(CFightingElement&);
        bool m_Answers;
    };
    // Each case after the first takes away one condition for answering: being idle, a usable
    // state, damage or an attack value. The busy unit keeps its command 63.
    const TCase cases[] = {
        {"idle and armed", [](CFightingElement&) {}, true},
        {"busy", [](CFightingElement& u) { u.SetWantsToAct(1); u.SetLastRecv(63); }, false},
        {"placeholder state", [](CFightingElement& u) { u.SetElementState(static_cast<TElementState>(20)); }, false},
        {"no damage", [](CFightingElement& u) { u.SetAttackDamage(0); }, false},
        {"no attack", [](CFightingElement& u) { u.SetAttack(0); }, false},
    };
    uint32_t low = 0x2100;
    for (const TCase& c : cases)
    {
        CFightingElement* unit = Fighter(low++, *m_Avatar, 40, 41);
        c.m_Change(*unit);
        // Called directly and without a tick, so only the decision to answer is tested. Both the
        // command and the remembered attacker must change, or neither.
        unit->RespondToAttack(*m_B);
        EXPECT_EQ(unit->GetLastRecv() == fcAttackElement, c.m_Answers) << c.m_Name;
        EXPECT_EQ(unit->GetAttackerID() == m_Monsters->GetUniqueID(), c.m_Answers) << c.m_Name;
    }
}

TEST_F(CFightingElementCombatTest, ADeathKeepsTheKillerShowsTheCorpseAndHandsChildrenOn)
{
    Begin();
    CFightingElement* carried = Fighter(0x4200, *m_Monsters, 45, 45);
    // Hung under B before the death, so that B dies while it still has a child to hand on.
    carried->ChangeParent(*m_B, true);
    m_B->SetDisplayBytes(std::vector<uint8_t>{5, 0, 0, 0, 3, 9}.data());
    // The killer has to be set before KillSelf, which keeps the id only if that element is known;
    // the unknown id at the end of the test is replaced by NullElementID.
    m_B->SetAttackerID(m_A->GetUniqueID());
    m_Timer->SetCurrentTimeTick(321);
    m_B->Lock();
    m_B->KillSelf();
    m_B->Unlock();
    EXPECT_EQ(m_B->GetElementState(), esDead);
    EXPECT_EQ(m_B->GetAttackerID(), m_A->GetUniqueID());
    EXPECT_EQ(m_B->GetKillTime(), 321);
    // The corpse is non-corporeal, which also takes it out of the default attack mask.
    EXPECT_EQ(m_B->GetCorporealState(), _NON_CORPOREAL_);
    const std::vector<CAnimationAction*> death = Actions(*m_B, 5);
    ASSERT_EQ(death.size(), 1u);
    EXPECT_EQ(death[0]->m_To, m_B->GetPosition());
    // The unit it carried went to the owner, with the line.
    EXPECT_EQ(carried->GetParent(), static_cast<CBTreeElement*>(m_Monsters));
    EXPECT_EQ(m_Log->Count("shouldnt have child"), 1u);
    EXPECT_EQ(m_B->GetParent(), static_cast<CBTreeElement*>(m_Monsters));

    // A killer the client does not know is forgotten.
    CFightingElement* other = Fighter(0x4201, *m_Monsters, 46, 45);
    other->SetAttackerID(TUniqueID(0xDEAD, 0));
    other->KillSelf();
    EXPECT_EQ(other->GetAttackerID(), NullElementID);
}

// The killing blow may be worked out before the attacker's own step. In the tick of the death the
// attacker still shows its attack and pays for it; one tick later it pays nothing and drops the
// command.
TEST_F(CFightingElementCombatTest, AnAreaAttackerShowsTheBlowThatKilledItsTargetOnce)
{
    Begin();
    m_A->SetAttackType(atArea);
    m_A->SetAttackRange(1);
    m_A->SetAttackRadius(1);
    m_A->SetMaxActionPoints(10);
    m_A->SetCurrentActionPoints(10);
    // The chase, the command and the wish to act are set by hand, as if the attack were already
    // under way when B dies.
    m_A->ChaseElement(m_B, 1, 6);
    m_A->SetLastRecv(fcAttackElement);
    m_A->SetWantsToAct(1);
    m_Timer->SetCurrentTimeTick(400);
    m_B->SetAttackerID(m_A->GetUniqueID());
    m_B->KillSelf();
    // Clears what the setup and the death may have queued, so the count of one below belongs to
    // the attack step.
    ClearActions(*m_A);
    EXPECT_TRUE(m_A->PerformAttackOnElement());
    // 10 points less the cost of 4 leave 6; the next tick must leave that 6 untouched.
    EXPECT_EQ(m_A->GetCurrentActionPoints(), 6);
    EXPECT_EQ(Actions(*m_A, aaeAttack).size(), 1u);
    m_Timer->SetCurrentTimeTick(401);
    EXPECT_TRUE(m_A->PerformAttackOnElement());
    EXPECT_EQ(m_A->GetCurrentActionPoints(), 6);
    EXPECT_EQ(m_A->GetLastRecv(), 0);
    EXPECT_EQ(m_A->GetAttackerID(), NullElementID);
}

TEST_F(CFightingElementCombatTest, TheAttackAnimationsFollowTheAttackType)
{
    Begin();
    m_A->SetDisplayBytes(std::vector<uint8_t>{7, 8, 9, 10, 0, 0}.data());
    struct TCase
    {
        uint8_t m_Type;
        int32_t m_Kind;  // 0: none
    };
    // A close attack is shown as kind 7, ranged and area attacks as aaeAttack, and type atNone
    // queues nothing.
    const TCase cases[] = {{atNone, 0}, {atClose, 7}, {atRanged, aaeAttack}, {atArea, aaeAttack}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(int(c.m_Type));
        ClearActions(*m_A);
        m_A->SetAttackType(c.m_Type);
        m_A->ShowAttackOnElement(*m_B);
        std::list<CAnimationAction*> actions;
        m_A->GetAnimationActions(actions, false);
        // The case without an animation stops here, because front() on an empty list is undefined.
        if (c.m_Kind == 0)
        {
            EXPECT_TRUE(actions.empty());
            continue;
        }
        ASSERT_EQ(actions.size(), 1u);
        const CAnimationAction& action = *actions.front();
        EXPECT_EQ(action.m_Type, c.m_Kind);
        EXPECT_EQ(action.m_Element, m_B->GetUniqueID());
        EXPECT_EQ(action.m_From, m_A->GetPosition());
        EXPECT_EQ(action.m_To, m_B->GetPosition());
        EXPECT_EQ(action.m_Value, GetDirection(m_A->GetPosition(), m_B->GetPosition()));
        // Only this kind carries the first four display bytes as parameters, 7 to 10 as set above.
        if (c.m_Kind == aaeAttack)
        {
            EXPECT_EQ(std::vector<uint8_t>(action.m_Parameters, action.m_Parameters + 4),
                      (std::vector<uint8_t>{7, 8, 9, 10}));
        }
    }
    ClearActions(*m_A);
    // A blow in a direction has no target: the given direction is kept as it is, negative values
    // too, and the element id stays null.
    m_A->ShowAttackInDirection(-3);
    const std::vector<CAnimationAction*> blow = Actions(*m_A, 7);
    ASSERT_EQ(blow.size(), 1u);
    EXPECT_EQ(blow[0]->m_Value, -3);
    EXPECT_EQ(blow[0]->m_Element, NullElementID);
}

TEST_F(CFightingElementCombatTest, ExperienceStaysWithinTheRankTable)
{
    Begin();
    const int32_t top = CFightingElement::s_RankTable[13].m_Experience;
    ASSERT_GT(top, 0);
    // Values below 0 become 0 and values above the last rank's experience become that top value,
    // up to INT32_MAX.
    const std::pair<int32_t, int32_t> cases[] = {{50, 50}, {-5, 0}, {top + 1, top}, {INT32_MAX, top}, {0, 0}};
    for (const auto& [given, kept] : cases)
    {
        m_A->SetExperience(given);
        EXPECT_EQ(m_A->GetExperience(), kept) << given;
    }
}

TEST_F(CFightingElementCombatTest, TheAINumbersAndTheGraphicOfTheDead)
{
    Begin();
    m_A->SetLife(50);
    m_A->SetMaxLife(100);
    m_A->SetDefense(50);
    m_A->SetAttack(70);
    m_A->SetAttackDamage(10);
    m_A->SetMaxActionPoints(4);
    m_A->SetAttackSpeed(8);
    m_A->SetRank(3);
    m_A->SetAttackRange(2);
    m_A->RecalculateDesiresFulfilment();
    const TAIDesires& desires = m_A->GetDesires();
    // m = 50 x 100 = 5000; o = 100 x 10 x 4 / 8 + 0.1 = 500.1.
    EXPECT_EQ(desires.m_Count, 3);
    EXPECT_FLOAT_EQ(desires.m_Entries[0].m_Fulfilment, 5000.0f * 500.1f);
    EXPECT_FLOAT_EQ(desires.m_Entries[1].m_Fulfilment, 1000000.0f * 500.1f / 5000.0f);
    EXPECT_EQ(desires.m_Entries[2].m_Kind, 5);
    EXPECT_FLOAT_EQ(desires.m_Entries[2].m_Fulfilment, 3.0f);
    EXPECT_EQ(m_A->GetDesireRadius(), 4);

    // Copied from the entry worked out at life 50; the estimates below are expected as fractions
    // of this value, whatever life a case sets.
    const float s = desires.m_Entries[0].m_Fulfilment;
    struct TCase
    {
        int16_t m_Life;
        int32_t m_Change;
        uint8_t m_Vulnerability;
        float m_Want;
    };
    // The change is first cut to what the life can take, then divided by the present life. 25 / 50
    // gives 0.5; 80 is cut to the 50 left below the maximum and gives 1; -80 is cut to -50 and
    // gives -1. The cases at life 90 and life 10 give 0, as do harm to an invulnerable fighter and
    // a life of 0.
    const TCase cases[] = {
        {50, 25, 1, s * 0.5f},
        {90, 20, 1, 0.0f},
        {50, 80, 1, s * 1.0f},  // capped at the maximum
        {10, -20, 1, 0.0f},
        {50, -80, 1, -s},
        {50, -10, 0, 0.0f},
        {0, 10, 1, 0.0f},
    };
    // The last case leaves m_A at life 0 with vulnerability 1, and the attack estimates after the
    // loop run in that state; the life does not hold them at 0.
    for (const TCase& c : cases)
    {
        m_A->SetLife(c.m_Life);
        m_A->SetVulnerability(c.m_Vulnerability);
        EXPECT_FLOAT_EQ(m_A->EstimateChangeInDesiresFulfilment(2, c.m_Change), c.m_Want)
            << c.m_Life << " " << c.m_Change;
    }
    // Another attribute: Attack (char 8) from 70 to 35 halves; from 0 nothing to scale.
    EXPECT_FLOAT_EQ(m_A->EstimateChangeInDesiresFulfilment(16 + 8, -35), -0.5f * s);
    // With an attack of 0 there is nothing to divide by, so the estimate has to be 0 and not
    // infinite.
    m_A->SetAttack(0);
    EXPECT_FLOAT_EQ(m_A->EstimateChangeInDesiresFulfilment(16 + 8, 5), 0.0f);

    uint8_t type = 0, subType = 0;
    // State 13 replaces the given pair 34 and 2 with 14 and 5, while esDead returns the pair as
    // given. The second call reuses the same variables, so it must write both of them.
    m_A->DecideGraphicType(34, 2, static_cast<TElementState>(13), type, subType);
    EXPECT_EQ(std::make_pair(type, subType), std::make_pair(uint8_t(14), uint8_t(5)));
    m_A->DecideGraphicType(34, 2, esDead, type, subType);
    EXPECT_EQ(std::make_pair(type, subType), std::make_pair(uint8_t(34), uint8_t(2)));
}
}  // namespace
