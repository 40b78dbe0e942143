/*
 * Drives CRaceUnit through its setters, its file reader and its message handlers, and compares the
 * results with the rank, race and equipment tables. Incoming messages go through Handle(), which
 * gives a body straight to HandleMessage(), except in one test that queues the message and lets
 * the tick carry it out. Outgoing requests are read back from the sent messages by their number. A
 * refusal shows in up to three places: the returned value, the count of recoverable errors in the
 * log, and state that stays as it was. Begin() comes first in every test, and the later fixtures
 * build on the first one.
 */
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <vector>
#include "bedrock/ai/CALSentence.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/city/CControlPoint.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/city/CSmithium.h"
#include "rulebook/city/CWorkShop.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/market/CEquipmentSystem.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/tests/TUnitKindFixture.h"

namespace
{
// Sample catalogue: weapons 0-3 the short sword at levels 0-3, 4-7 the long bow.
constexpr uint8_t c_Sword = 0;
constexpr uint8_t c_SwordPlusOne = 1;
// The level is part of the index: four indices make one base item, so the first index of the next
// base is 4.
constexpr uint8_t c_Bow = 4;
constexpr uint8_t c_None = CRaceUnit::c_NoEquipment;

// Base of the fixtures here. It makes race units standing at (40, 42), which is the square the
// reach checks of the later tests are measured from.
class CRaceUnitTest : public TUnitKindFixture
{
protected:
    // The colour affinity is the unit's race: it picks the row of the race table and, as the tests
    // below show, the primary trait of the same number. Race 2, the default, may wear equipment.
    CRaceUnit* Race(uint32_t low, uint8_t race = 2)
    {
        auto* unit = Fighter<CRaceUnit>(low, *m_Avatar, 40, 42);
        unit->SetColorAffinity(race);
        return unit;
    }
    // Each line in `traits` has to end with a line break, because the next key is appended
    // directly after it.
    std::string RaceKeys(const std::string& traits, const std::string& weapon)
    {
        return "[RACE UNIT CLASS PARAMETERS]\n" + traits + "NextRankSubtype=3\nWeapon=" + weapon + "\n";
    }
    // Returns what HandleMessage() returned, which means "handled" and not "carried out": a
    // malformed body is dropped and still gives true. The message is deleted here after the call,
    // so a test has nothing to free.
    bool Handle(CUnitElement& unit, uint16_t id, const std::vector<uint8_t>& body)
    {
        CMsg* msg = m_Msgs.WithBody(id, body, 0, unit.GetUniqueID());
        const bool handled = unit.HandleMessage(msg);
        CMsg_delete(msg);
        return handled;
    }
    // Counts over the whole log so far. Tests that provoke errors therefore take the count before
    // a step and compare the growth, not the total.
    size_t Recoverable() { return m_Log->Count("Recoverable error."); }
};

// Seize time depends on the given time and on the politics trait. In the table a politics of 5 or
// 10 leaves 100 at 100, while 25 brings it down to 70 and 60 to 36. A time of 0 stays 0, and the
// highest trait, 255, still leaves 97 of 200.
TEST_F(CRaceUnitTest, SeizeTimeFollowsPolitics)
{
    Begin();
    CRaceUnit* unit = Race(0x6101);
    struct TCase
    {
        uint8_t m_Politics;
        int32_t m_Time;
        int32_t m_Seize;
    };
    const TCase cases[] = {
        {25, 100, 70},
        {60, 100, 36},
        {5, 100, 100},
        {40, 50, 10},
        {5, 3, 3},
        {10, 100, 100},
        {41, 100, 40},
        {255, 200, 97},
        {9, 0, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.m_Politics) << " " << c.m_Time);
        // A trait's attribute index is the first trait's index plus the trait's own number.
        unit->SetCharAttributeUnchecked(CUnitElement::c_FirstTraitAttribute + CRaceUnit::POLITICS, c.m_Politics);
        EXPECT_EQ(unit->GetSeizeTime(c.m_Time), c.m_Seize);
    }
}

TEST_F(CRaceUnitTest, RankAdvanceNeedsTheNextRowsExperienceBelowTheClassMaximum)
{
    Begin();
    CRaceUnit* unit = Race(0x6102);
    // The cases below are written for a highest rank of 3; with another limit the third one would
    // expect the wrong answer.
    ASSERT_EQ(CRaceUnit::s_MaxRaceUnitRank, 3);
    const int32_t row3 = CFightingElement::s_RankTable[3].m_Experience;
    struct TCase
    {
        uint8_t m_Rank;
        int32_t m_Experience;
        bool m_Can;
    };
    // Reaching the threshold exactly is enough: at rank 2 the experience of row 3 allows the
    // advance and one point less does not. At rank 3 even 1000000 does not help, because there is
    // no higher rank to take.
    const TCase cases[] = {{2, row3, true}, {2, row3 - 1, false}, {3, 1000000, false}, {0, 0, true}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.m_Rank) << " " << c.m_Experience);
        unit->SetRank(c.m_Rank);
        // Short attribute 4 is the experience, written as a 32-bit value.
        unit->SetShortAttributeLong(4, c.m_Experience);
        // The last case expects an advance from rank 0 with no experience, which holds if row 1
        // asks for none. With a table that asks for more, the case is left out.
        if (c.m_Rank == 0 && CFightingElement::s_RankTable[1].m_Experience > 0)
            continue;
        EXPECT_EQ(unit->CanAdvanceRank(), c.m_Can);
    }
}

TEST_F(CRaceUnitTest, ReadingDerivesStatisticsFromTraitsRaceAndRank)
{
    Begin();
    ASSERT_NE(CUnitElement::s_EquipmentSystem, nullptr);
    // The sample race table: race 5 has life 120 %, attack 80 %, defence 120 %, 5 moves, 8 AP.
    const CRaceUnit::TRaceRow& row = CRaceUnit::s_RaceBaseTable[5];
    // The expectations below use 120 and 80 as plain numbers, so a changed table stops the test
    // here and not at some later, less obvious comparison.
    ASSERT_EQ(row.m_LifeFactor, 120);
    ASSERT_EQ(row.m_AttackFactor, 80);
    // Read as a prototype is: not placed.
    auto* unit = Make<CRaceUnit>(0x6103);
    // The race has to be set before the file is read, since the read works out life, attack and
    // defence with the factors of row 5.
    unit->SetColorAffinity(5);
    const std::string traits = "Materialism=1\nPolemics=20\nIndustrialism=30\nLight Engineering=300\nPolitics=4\n"
                               "Environmentalism=5\nExistentialism=10\n";
    ASSERT_TRUE(unit->ReadFromFile(UnitFile(RaceKeys(traits, "Short Sword")).c_str()));
    const auto effect = [](int32_t v) { return CUnitElement::GetRacialTraitEffect(v); };
    EXPECT_EQ(unit->GetTrait(CRaceUnit::LIGHT_ENGINEERING), 255);  // clamped
    EXPECT_EQ(unit->GetNextRankSubtype(), 3);
    EXPECT_EQ(unit->GetWeaponIndex(), c_Sword);
    EXPECT_EQ(unit->GetArmorIndex(), c_None);
    // The sword's bonus (2) over the trait's attack.
    EXPECT_EQ(unit->GetAttack(), (effect(20) * 80 / 100 + 2) & 0xFF);
    EXPECT_EQ(unit->GetDefense(), (effect(30) * 120 / 100) & 0xFF);
    const CFightingElement::TRankTableEntry& rank = CFightingElement::s_RankTable[2];
    // The order of the divisions matters, as each one drops its fraction: first the rank's
    // percentage is scaled by the race's 120 %, then the result by the trait's effect. A rank
    // percentage of 33 would become 39 in the first step, not 39.6.
    EXPECT_EQ(unit->GetMaxLife(), rank.m_LifePercent * 120 / 100 * effect(10) / 100);
    EXPECT_EQ(unit->GetLife(), unit->GetMaxLife());
    // Light engineering, clamped to 255 above, drives the sun power. The result is capped at
    // 32767, the largest signed 16-bit value.
    EXPECT_EQ(unit->GetMaxSunpower(), std::min(effect(255) * rank.m_SunpowerPercent / 100, 32767));
    EXPECT_EQ(unit->GetExperience(), std::max(rank.m_Experience, 0));
    EXPECT_EQ(unit->GetMaxActionPoints(), 8);
    EXPECT_EQ(unit->GetBaseMovementPoints(), 5);
    // For race 5 the trait number 5 is the primary one and has a higher or different limit of its
    // own; trait 0 falls under the common limit.
    EXPECT_EQ(unit->GetMaxAttribute(5), CRaceUnit::s_MaxPrimaryAttribute);
    EXPECT_EQ(unit->GetMaxAttribute(0), CRaceUnit::s_MaxAttribute);
    // A unit wearing no weapon carries one item more.
    EXPECT_EQ(unit->GetMaxItems(), CUnitElement::s_MaxItems);
    // The last argument is the prototype, the source of the values a bare unit has. Here the unit
    // stands in for its own prototype.
    unit->SetEquipment(c_None, c_None, c_None, unit);
    EXPECT_EQ(unit->GetMaxItems(), CUnitElement::s_MaxItems + 1);
}

// SetEquipment() takes the old item's bonus away and adds the new one's, so the attribute itself
// is changed and not computed from scratch. The range, speed, damage and type come from the weapon
// while one is worn and from the prototype when it is taken off.
TEST_F(CRaceUnitTest, EquipmentChangesAttributesByDifferences)
{
    Begin();
    const CEquipmentSystem& equipment = *CUnitElement::s_EquipmentSystem;
    const CWeapon& sword = equipment.GetWeapon(c_Sword);
    const CWeapon& bow = equipment.GetWeapon(c_Bow);
    // Both units are made alike and neither is armed afterwards except `unit`, so the prototype
    // keeps the bare values for the whole test.
    CRaceUnit* proto = Race(0x6104);
    CRaceUnit* unit = Race(0x6105);
    proto->SetAttackRadius(0);
    unit->SetAttackRadius(0);
    // Taken before the first weapon is put on; later steps are measured against these bare values.
    const uint8_t attack = unit->GetAttack(), speed = unit->GetAttackSpeed();
    const int16_t damage = unit->GetAttackDamage();
    // The expected state after one change. The attack sums in the table are not masked to a byte,
    // so they hold as long as the bare attack plus a bonus stays within 255.
    struct TStep
    {
        uint8_t m_Weapon;
        int32_t m_Range;
        int32_t m_Attack;
        int32_t m_Speed;
        int32_t m_Damage;
        int32_t m_Type;
    };
    // Each step from the previous one; back to none restores the prototype's values.
    const TStep steps[] = {
        {c_Bow, bow.GetRange(), attack + bow.GetAttackBonus(), bow.GetActionPoints(), bow.GetDamage(), bow.GetAttackType()},
        {c_Sword, sword.GetRange(), attack + sword.GetAttackBonus(), sword.GetActionPoints(), sword.GetDamage(),
         sword.GetAttackType()},
        {c_None, 1, attack, speed, damage, proto->GetAttackType()},
        {c_SwordPlusOne, 1, attack + equipment.GetWeapon(1).GetAttackBonus(), sword.GetActionPoints(),
         equipment.GetWeapon(1).GetDamage(), sword.GetAttackType()},
    };
    // The weapon of the previous step is still worn when the next one is set. Going from bow to
    // sword would show a wrong attack if the bow's bonus were left in, and the step to none would
    // show the leftovers of both.
    for (const TStep& s : steps)
    {
        SCOPED_TRACE(int(s.m_Weapon));
        unit->SetEquipment(s.m_Weapon, c_None, c_None, proto);
        EXPECT_EQ(unit->GetWeaponIndex(), s.m_Weapon);
        EXPECT_EQ(unit->GetAttackRange(), s.m_Range);
        EXPECT_EQ(unit->GetAttack(), s.m_Attack);
        EXPECT_EQ(unit->GetAttackSpeed(), s.m_Speed);
        EXPECT_EQ(unit->GetAttackDamage(), s.m_Damage);
        EXPECT_EQ(unit->GetAttackType(), s.m_Type);
    }
    // The bow's projectile shows on the unit.
    unit->SetEquipment(c_Bow, c_None, c_None, proto);
    EXPECT_EQ(unit->GetDisplayBytes()[0], bow.GetProjectile());
    EXPECT_EQ(unit->GetDisplayBytes()[2], bow.GetProjectileFlightSpeed());
    // Byte attributes wrap: a bonus over 255 comes back by the same difference.
    unit->SetEquipment(c_None, c_None, c_None, proto);
    // With the sword's bonus of 2 the byte goes from 255 to 257 & 0xFF = 1. Taking the sword off
    // subtracts 2 again and gives 255, so nothing is lost by the wrap. Clamping at 255 would break
    // this: the unit would come back with 253.
    unit->SetAttack(255);
    unit->SetEquipment(c_Sword, c_None, c_None, proto);
    EXPECT_EQ(unit->GetAttack(), (255 + sword.GetAttackBonus()) & 0xFF);
    unit->SetEquipment(c_None, c_None, c_None, proto);
    EXPECT_EQ(unit->GetAttack(), 255);
}

// Compares an item with the one worn in the same slot while leaving the level aside.
TEST_F(CRaceUnitTest, SameBaseEquipmentComparesTheItemBelowItsMasterworkLevel)
{
    Begin();
    CRaceUnit* unit = Race(0x6106);
    unit->SetEquipment(c_SwordPlusOne, c_None, c_None, unit);
    struct TCase
    {
        int32_t m_Kind;
        int32_t m_Index;
        bool m_Same;
    };
    // The unit wears weapon 1. Indices 0 and 3 belong to the same base sword and match; 4 is the
    // first bow and does not. Kinds 78 and 80 look at slots that are empty, where "none" matches
    // "none" but index 0 does not. For kind 81 the answer is false.
    const TCase cases[] = {{79, 0, true}, {79, 3, true}, {79, c_Bow, false}, {79, c_None, false}, {78, c_None, true}, {78, 0, false}, {80, c_None, true}, {81, 0, false}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Kind << " " << c.m_Index);
        EXPECT_EQ(unit->IsSameBaseEquipment(c.m_Kind, c.m_Index), c.m_Same);
    }
}

// AddToRacialTrait() changes a trait and moves the statistic that depends on it by the difference
// between the old and the new contribution. Bonuses from elsewhere that are already in the
// statistic stay in it.
TEST_F(CRaceUnitTest, TraitsMoveTheStatisticsTheyDrive)
{
    Begin();
    CRaceUnit* unit = Race(0x6107, 1);
    // All seven traits start from 10, so effect(10) is the old contribution in each difference
    // below.
    for (int32_t t = 0; t < 7; ++t)
        unit->SetCharAttributeUnchecked(CUnitElement::c_FirstTraitAttribute + t, 10);
    unit->SetMaxSunpower(500);
    unit->SetSunpower(500);
    const auto effect = [](int32_t v) { return CUnitElement::GetRacialTraitEffect(v); };
    const CRaceUnit::TRaceRow& race = CRaceUnit::s_RaceBaseTable[1];
    const CFightingElement::TRankTableEntry& rank = CFightingElement::s_RankTable[unit->GetRank()];
    const int32_t attack = unit->GetAttack(), defence = unit->GetDefense(), life = unit->GetMaxLife();

    unit->AddToRacialTrait(CRaceUnit::POLEMICS, 5);
    // Both contributions are rounded down before they are subtracted. With effects of 104 and 101
    // at a factor of 80 % this gives 83 - 80 = 3, while 80 % of the difference would give 2.
    EXPECT_EQ(unit->GetAttack(),
              (attack + effect(15) * race.m_AttackFactor / 100 - effect(10) * race.m_AttackFactor / 100) & 0xFF);
    unit->AddToRacialTrait(CRaceUnit::INDUSTRIALISM, 2);
    EXPECT_EQ(unit->GetDefense(),
              (defence + effect(12) * race.m_DefenceFactor / 100 - effect(10) * race.m_DefenceFactor / 100) & 0xFF);
    unit->AddToRacialTrait(CRaceUnit::BLACK_SUN, 4);
    EXPECT_EQ(unit->GetMaxLife(), life + effect(14) * rank.m_LifePercent / 100 - effect(10) * rank.m_LifePercent / 100);
    // Lowering a trait lowers the current value with its maximum.
    unit->AddToRacialTrait(CRaceUnit::LIGHT_ENGINEERING, -10);
    // The trait falls from 10 to 0, hence effect(0). The unit starts with 500 of 500, so the
    // current sun power has to come down as far as the maximum does.
    const int32_t sun = 500 + effect(0) * rank.m_SunpowerPercent / 100 - effect(10) * rank.m_SunpowerPercent / 100;
    EXPECT_EQ(unit->GetMaxSunpower(), sun);
    EXPECT_EQ(unit->GetSunpower(), std::min(sun, 500));
    unit->AddToRacialTrait(CRaceUnit::POLITICS, 7);
    EXPECT_EQ(unit->GetTrait(CRaceUnit::POLITICS), 17);
}

// A body the unit cannot use is reported once as a recoverable error and then dropped. The handler
// still returns true, and neither the weapon nor the attack may move.
TEST_F(CRaceUnitTest, MalformedServerMessagesAreDroppedWithNothingChanged)
{
    Begin();
    CRaceUnit* unit = Race(0x6108);
    unit->SetEquipment(c_Sword, c_None, c_None, unit);
    const uint8_t attack = unit->GetAttack();
    // A body of `size` zero bytes with the element id copied in at `at`. The caller has to leave
    // room for the whole id, as the copy does not check the size.
    const auto withId = [](const TUniqueID& id, size_t at, size_t size) {
        std::vector<uint8_t> body(size, 0);
        const std::vector<uint8_t> bytes = Id(id);
        std::copy(bytes.begin(), bytes.end(), body.begin() + static_cast<std::ptrdiff_t>(at));
        return body;
    };
    struct TCase
    {
        const char* m_What;
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
    };
    // In message 221 the weapon, armour and shield indices are at bytes 8, 9 and 10, behind eight
    // bytes that stay zero here.
    std::vector<uint8_t> beyond(12, 0);
    beyond[8] = 200;  // no such weapon
    beyond[9] = c_None;
    beyond[10] = c_None;
    // The id is at byte 4 in message 220, behind the equipment indices, but at byte 0 in 241.
    // "Names a unit" gives the id of an element that exists but is of the wrong kind, which has to
    // be refused just like an id that nobody has.
    const TCase cases[] = {
        {"221 weapon beyond the table", 221, beyond},
        {"221 too short", 221, {1, 2, 3}},
        {"220 unknown smithium", 220, withId(TUniqueID::FromParts(0x9999, 0), 4, 16)},
        {"220 names a unit", 220, withId(m_B->GetUniqueID(), 4, 16)},
        {"241 names a unit", 241, withId(m_B->GetUniqueID(), 0, 12)},
        {"241 unknown", 241, withId(TUniqueID::FromParts(0x9998, 0), 0, 12)},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        // Taken anew for each case, so each one has to add exactly one error.
        const size_t before = Recoverable();
        EXPECT_TRUE(Handle(*unit, c.m_Id, c.m_Body));
        EXPECT_EQ(Recoverable(), before + 1);
        EXPECT_EQ(unit->GetWeaponIndex(), c_Sword);
        EXPECT_EQ(unit->GetAttack(), attack);
    }
    // A well-formed 221 takes the bow.
    std::vector<uint8_t> bow(12, 0);
    bow[8] = c_Bow;
    bow[9] = c_None;
    bow[10] = c_None;
    EXPECT_TRUE(Handle(*unit, 221, bow));
    // The same layout as the refused body, with an index the table has, is taken. This shows that
    // the refusals above came from their contents and not from the message number.
    EXPECT_EQ(unit->GetWeaponIndex(), c_Bow);
}
// The server's seize action attaches the unit to the control point with the body's countdown;
// a second unit cannot take a point that already has one attached.
TEST_F(CRaceUnitTest, ASeizeActionAttachesTheUnitToTheControlPoint)
{
    Begin();
    CRaceUnit* unit = Race(0x6110);
    CRaceUnit* other = Race(0x6111);
    auto* point = Make<CControlPoint>(0x6112);
    // The id is followed by the countdown, lowest byte first: a time of 3 becomes 3, 0, 0, 0.
    const auto seize = [&](int32_t time) {
        std::vector<uint8_t> body = Id(point->GetUniqueID());
        for (int shift = 0; shift < 32; shift += 8)
            body.push_back(static_cast<uint8_t>(static_cast<uint32_t>(time) >> shift));
        return body;
    };
    EXPECT_TRUE(Handle(*unit, 241, seize(3)));
    EXPECT_EQ(point->GetAttachedUnitID(), unit->GetUniqueID());
    EXPECT_EQ(point->GetSeizeCountdown(), 3);
    // The second unit's message is handled without an error, but the point keeps both the first
    // unit and its countdown of 3; the 5 is not taken over.
    EXPECT_TRUE(Handle(*other, 241, seize(5)));
    EXPECT_EQ(point->GetAttachedUnitID(), unit->GetUniqueID());
    EXPECT_EQ(point->GetSeizeCountdown(), 3);
    EXPECT_EQ(Recoverable(), 0u);
}
}  // namespace

namespace
{
// Adds no members of its own; it names the group of message tests and is the base of the seize
// fixture.
class CRaceUnitMessagesTest : public CRaceUnitTest
{
};

// The request is checked by the unit before it is sent, so a refusal shows as a false return and
// as no further message 220.
TEST_F(CRaceUnitMessagesTest, EquipmentRequestsReachTheServerOnlyFromBesideASmithium)
{
    Begin();
    // The shop is made live, given to the unit's own player and put at (41, 42), one square from
    // the unit. The first request needs this; the refused cases then change the race, the weapon
    // or the position.
    auto* smithium = Make<CSmithium>(0x5991);
    smithium->SetOwner(m_Avatar);
    smithium->ChangeControllerOfSubTree(*m_Avatar, false, false);
    smithium->SetNormalState(32);
    smithium->SetElementState(esThinking);
    smithium->SetLife(10);
    // Four different bytes, so the comparison of the sent body also shows the byte order.
    smithium->SetLastUpdateTime(0x01020304);
    smithium->SetPosition(CMapLocation(m_World, 41, 42));
    m_Core.GetRevPosHT()->ProcessSquareDeactivations();
    m_Placed.push_back(smithium);
    CRaceUnit* unit = Race(0x6109);
    ASSERT_TRUE(unit->SendChangeUnitEquipmentMsg(*smithium, c_Bow, c_None, c_None));
    const auto sent = SentOfType(220);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ElementOf(sent[0]), unit->GetUniqueID().Get64());
    // The body is 16 bytes: three equipment indices and a zero, the eight bytes of the shop's id,
    // and the shop's last update time with the lowest byte first, so 0x01020304 goes out as 4, 3,
    // 2, 1.
    std::vector<uint8_t> expected = {c_Bow, c_None, c_None, 0};
    const std::vector<uint8_t> id = Id(smithium->GetUniqueID());
    expected.insert(expected.end(), id.begin(), id.end());
    expected.insert(expected.end(), {4, 3, 2, 1});
    EXPECT_EQ(BodyOf(sent[0]), expected);

    struct TCase
    {
        const char* m_What;
        uint8_t m_Race;
        uint8_t m_Weapon;
        int32_t m_X;
    };
    // Race 6 of the sample table wears nothing.
    const TCase refused[] = {{"wears nothing", 6, c_Bow, 41}, {"weapon beyond the table", 2, 200, 41}, {"out of reach", 2, c_Bow, 100}};
    for (const TCase& c : refused)
    {
        SCOPED_TRACE(c.m_What);
        // Race and position are set again in each case, so that a case differs from a good request
        // in one point and the refusal can be put down to it. The last shop stands 60 squares
        // away.
        unit->SetColorAffinity(c.m_Race);
        smithium->SetPosition(CMapLocation(m_World, c.m_X, 42));
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        EXPECT_FALSE(unit->SendChangeUnitEquipmentMsg(*smithium, c.m_Weapon, c_None, c_None));
        // Still the one message from the accepted request.
        EXPECT_EQ(SentOfType(220).size(), 1u);
    }
}

// Message 220 coming from the server settles the payment. The weapon worn is not changed by it;
// that is what message 221 does.
TEST_F(CRaceUnitMessagesTest, TheServersEquipmentChangePaysAtTheSmithium)
{
    Begin();
    auto* smithium = Make<CSmithium>(0x5992);
    smithium->SetElementState(esThinking);
    for (int j = 0; j < 16; ++j)
        smithium->SetStock(j, 100);
    smithium->SetBaseValues(100, 100);
    CRaceUnit* unit = Race(0x610A);
    unit->SetEquipment(c_Sword, c_None, c_None, unit);
    // The same layout as the request the unit sends, with an update time of zero.
    const auto body = [&](uint8_t weapon) {
        std::vector<uint8_t> b = {weapon, c_None, c_None, 0};
        const std::vector<uint8_t> id = Id(smithium->GetUniqueID());
        b.insert(b.end(), id.begin(), id.end());
        b.insert(b.end(), {0, 0, 0, 0});
        return b;
    };
    const int32_t price = smithium->GetEquipmentPrice(c_SwordPlusOne, unit->GetTradeMaterialism(*unit));
    // A price of zero would make a purchase and a mere display look alike in the money checked
    // below.
    ASSERT_GT(price, 0);
    // Adds the difference to what the avatar already has, so that it owns exactly the price plus
    // 5. After one purchase 5 must be left.
    m_Avatar->AddMFU(price + 5 - m_Avatar->GetMFU());
    // The same base sword at a better level is bought; another base item is only shown.
    EXPECT_TRUE(Handle(*unit, 220, body(c_SwordPlusOne)));
    EXPECT_EQ(m_Avatar->GetMFU(), 5);
    EXPECT_TRUE(Handle(*unit, 220, body(c_Bow)));
    // The bow is a different base item from the sword worn, so no money is taken although the
    // message is handled.
    EXPECT_EQ(m_Avatar->GetMFU(), 5);
    // Too little money refuses.
    EXPECT_FALSE(Handle(*unit, 220, body(c_SwordPlusOne)));
    // A race that wears nothing ignores it.
    unit->SetColorAffinity(6);
    // The avatar can pay again now, so the unchanged money below is due to the race and not to an
    // empty purse.
    m_Avatar->AddMFU(price);
    EXPECT_TRUE(Handle(*unit, 220, body(c_SwordPlusOne)));
    EXPECT_EQ(m_Avatar->GetMFU(), 5 + price);
    // Still the sword from the start, although one purchase of the better one went through.
    EXPECT_EQ(unit->GetWeaponIndex(), c_Sword);
}
}  // namespace

namespace
{
// Values outside the range are pulled to the nearer end and not refused.
TEST_F(CRaceUnitTest, ExperienceStaysWithinZeroAndTheLastRanksThreshold)
{
    Begin();
    CRaceUnit* unit = Race(0x610B);
    // Row 13 holds the last rank's threshold, which is the upper end for experience.
    const int32_t last = CFightingElement::s_RankTable[13].m_Experience;
    struct TCase
    {
        int32_t m_Set;
        int32_t m_Got;
    };
    // 50 is set a second time at the end to show that a clamped value leaves no trace on the next
    // one.
    for (const TCase& c : {TCase{50, 50}, TCase{last + 1000, last}, TCase{-20, 0}, TCase{50, 50}})
    {
        SCOPED_TRACE(c.m_Set);
        unit->SetExperience(c.m_Set);
        EXPECT_EQ(unit->GetExperience(), c.m_Got);
    }
}
}  // namespace

namespace
{
// A Create Instance or Create Prototype body's trailing bytes.
std::vector<uint8_t> Tail(const std::vector<uint8_t>& body, size_t count)
{
    // Asking for more bytes than there are gives an empty vector, so the comparison fails plainly
    // and no iterator is moved in front of the body.
    return count <= body.size() ? std::vector<uint8_t>(body.end() - static_cast<std::ptrdiff_t>(count), body.end())
                                : std::vector<uint8_t>{};
}

// Follows the race part of a unit through both messages, first as bytes and then into fresh units,
// and ends with damaged instance bodies.
TEST_F(CRaceUnitTest, TheRaceLayersTravelInThePrototypeAndInstanceMessages)
{
    Begin();
    // A unit without the race layer gives the length to compare with. The race unit's extra bytes
    // are the difference: 4 in the prototype, 10 in the instance.
    CUnitElement* plain = Fighter<CUnitElement>(0x6120, *m_Avatar, 40, 43);
    CRaceUnit* source = Race(0x6121);
    source->SetEquipment(c_Bow, 2, c_None, source);
    source->SetNextRankSubtype(7);
    source->SetMaxSunpower(0x0123);
    source->SetAttackDamage(0x0456);
    // Attribute 17 holds the command bonus. Its 5 is found again in the low half of the byte 0x45
    // below.
    source->SetCharAttributeUnchecked(17, 5);

    const std::vector<uint8_t> prototype = Take(source->BuildCreatePrototypeMsg());
    ASSERT_EQ(prototype.size(), Take(plain->BuildCreatePrototypeMsg()).size() + 4);
    EXPECT_EQ(Tail(prototype, 4), (std::vector<uint8_t>{c_Bow, 2, c_None, 7}));
    const std::vector<uint8_t> instance = Take(source->BuildCreateInstanceMsg());
    ASSERT_EQ(instance.size(), Take(plain->BuildCreateInstanceMsg()).size() + 10);
    // Maximum sun power, two unwritten bytes, damage, then the bonus and the weapon.
    EXPECT_EQ(Tail(instance, 10), (std::vector<uint8_t>{0x23, 0x01, 0, 0, 0x56, 0x04, 0x45, 0, 0, 0}));
    EXPECT_EQ(Take(source->BuildUpdateInstanceMsg()).size(), 48u);
    EXPECT_EQ(Take(source->BuildAdditionalDataMsg()).size(), 18u);

    // The target has no equipment and no next rank before the message, so the values checked next
    // were brought by it.
    CRaceUnit* target = Race(0x6122);
    CMsg* protoMsg = Received(emCreatePrototype, prototype);
    ASSERT_TRUE(target->InitPrototype(*protoMsg));
    CMsg_delete(protoMsg);
    EXPECT_EQ(target->GetWeaponIndex(), c_Bow);
    EXPECT_EQ(target->GetArmorIndex(), 2);
    EXPECT_EQ(target->GetNextRankSubtype(), 7);

    // The instance: the bonus lands on the primary trait and the weapon's speed and mask.
    CRaceUnit* placed = Race(0x6123);
    // Trait 2 is the primary one for race 2. It is set to 20 first, so that the bonus of 5 from
    // the message is visible as 25.
    placed->SetCharAttributeUnchecked(CUnitElement::c_FirstTraitAttribute + 2, 20);
    CMsg* whole = Received(emCreateInstance, instance);
    ASSERT_TRUE(placed->InitInstance(*whole));
    CMsg_delete(whole);
    const CWeapon& bow = CUnitElement::s_EquipmentSystem->GetWeapon(c_Bow);
    EXPECT_EQ(placed->GetMaxSunpower(), 0x0123);
    EXPECT_EQ(placed->GetAttackDamage(), 0x0456);
    // The weapon is split over two bytes: its low four bits are the high half of 0x45, the rest is
    // in the byte after it. For the bow that is 4 and 0.
    EXPECT_EQ(placed->GetWeaponIndex(), c_Bow);
    EXPECT_EQ(placed->GetCommandBonus(), 5);
    EXPECT_EQ(placed->GetTrait(2), 25);
    EXPECT_EQ(placed->GetAttackSpeed(), bow.GetActionPoints());
    EXPECT_EQ(placed->GetAttackCorporeality(), bow.GetAttackCorporeality(1));
    EXPECT_EQ(placed->GetDisplayBytes()[0], bow.GetProjectile());

    // One change to a good instance body and what the unit must look like afterwards. m_Cut is the
    // number of bytes taken off the end.
    struct TCase
    {
        const char* m_What;
        size_t m_Cut;
        uint8_t m_SunHigh;
        uint8_t m_Weapon;
        int32_t m_Sun;
        uint8_t m_WeaponSeen;
    };
    // A set top bit means the greatest sun power; an unknown weapon is none.
    const TCase cases[] = {{"top bit", 0, 0x80, c_Bow, 32767, c_Bow},
                           {"unknown weapon", 0, 0x01, 200, 0x0123, c_None},
                           {"cut", 1, 0x01, c_Bow, -1, c_None}};
    uint32_t low = 0x6124;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        std::vector<uint8_t> body = instance;
        // The race part is the last 10 bytes. Within it, byte 1 is the high byte of the maximum
        // sun power and bytes 6 and 7 hold the bonus and the weapon.
        const size_t part = body.size() - 10;
        body[part + 1] = c.m_SunHigh;
        // Weapon 200 is 0xC8, so byte 6 becomes 0x85 and byte 7 becomes 0x0C. The bonus of 5 stays
        // in the low half.
        body[part + 6] = static_cast<uint8_t>(((c.m_Weapon & 0x0F) << 4) | 5);
        body[part + 7] = static_cast<uint8_t>(c.m_Weapon >> 4);
        body.resize(body.size() - c.m_Cut);
        CRaceUnit* unit = Race(low++);
        // A mark that none of the bodies carries. The cut body has to leave it in place, which
        // shows that nothing was read from a part that is too short.
        unit->SetMaxSunpower(-1);
        const size_t before = Recoverable();
        CMsg* msg = Received(emCreateInstance, body);
        EXPECT_EQ(unit->InitInstance(*msg), c.m_Cut == 0);
        CMsg_delete(msg);
        // With 0x80 as its high byte the value is 0x8023, which is negative as a signed 16-bit
        // number; the unit takes 32767 for it. A high byte of 0x01 gives 0x0123.
        EXPECT_EQ(unit->GetMaxSunpower(), c.m_Sun);
        EXPECT_EQ(unit->GetWeaponIndex(), c.m_WeaponSeen);
        // An error is due when the weapon sent is not the weapon worn: for the unknown weapon and
        // for the cut body. The unknown weapon costs the unit that item alone, as InitInstance()
        // still succeeds.
        EXPECT_EQ(Recoverable(), before + (c.m_WeaponSeen == c.m_Weapon ? 0u : 1u));
    }
}

// Both ways of copying have to bring the race layer along, so the same checks run for
// CopyStateFrom() and CopyInstanceFrom().
TEST_F(CRaceUnitTest, CopiesCarryTheEquipmentAndTheNextRank)
{
    Begin();
    CRaceUnit* source = Race(0x6130);
    // Armour 1 and shield 0 differ from "none", so a copy that left a slot out would be noticed.
    // Index 0 is a real item, not an empty slot.
    source->SetEquipment(c_Sword, 1, 0, source);
    source->SetNextRankSubtype(9);
    source->SetCharAttributeUnchecked(CUnitElement::c_FirstTraitAttribute + 4, 33);
    for (bool state : {false, true})
    {
        SCOPED_TRACE(state);
        CRaceUnit* copy = Race(state ? 0x6131 : 0x6132);
        if (state)
            copy->CopyStateFrom(*source);
        else
            copy->CopyInstanceFrom(*source);
        EXPECT_EQ(copy->GetWeaponIndex(), c_Sword);
        EXPECT_EQ(copy->GetArmorIndex(), 1);
        EXPECT_EQ(copy->GetShieldIndex(), 0);
        EXPECT_EQ(copy->GetNextRankSubtype(), 9);
        EXPECT_EQ(copy->GetTrait(4), 33);
    }
    // A plain unit is no race unit's source.
    CUnitElement* plain = Fighter<CUnitElement>(0x6133, *m_Avatar, 40, 43);
    CRaceUnit* untouched = Race(0x6134);
    untouched->CopyInstanceFrom(*plain);
    // The unit keeps the values it was made with: no weapon and no next rank.
    EXPECT_EQ(untouched->GetWeaponIndex(), c_None);
    EXPECT_EQ(untouched->GetNextRankSubtype(), 0);
}

// The general attribute setters go by index, yet they have to keep the same limits and side
// effects as the named ones.
TEST_F(CRaceUnitTest, AttributeAccessKeepsTheRaceUnitsRules)
{
    Begin();
    CRaceUnit* unit = Race(0x6140);
    const int32_t last = CFightingElement::s_RankTable[13].m_Experience;
    unit->SetShortAttributeLong(4, last + 5);
    EXPECT_EQ(unit->GetExperience(), last);
    unit->SetShortAttributeLong(4, -3);
    EXPECT_EQ(unit->GetExperience(), 0);

    // Weapon writes: worn by a race that wears equipment, ignored beyond the table or else.
    unit->SetCharAttribute(CRaceUnit::c_WeaponAttribute, c_Bow);
    EXPECT_EQ(unit->GetWeaponIndex(), c_Bow);
    // Writing the index through the attribute also puts the weapon on: the range follows, not just
    // the stored number.
    EXPECT_EQ(unit->GetAttackRange(), CUnitElement::s_EquipmentSystem->GetWeapon(c_Bow).GetRange());
    unit->SetCharAttribute(CRaceUnit::c_WeaponAttribute, 200);
    EXPECT_EQ(unit->GetWeaponIndex(), c_Bow);
    unit->SetColorAffinity(6);
    unit->SetCharAttribute(CRaceUnit::c_WeaponAttribute, c_Sword);
    EXPECT_EQ(unit->GetWeaponIndex(), c_Bow);
    // Back to a race that may wear equipment, after the write under race 6 was ignored.
    unit->SetColorAffinity(2);

    // Short and char attributes are numbered separately, so an index means nothing without
    // m_Short.
    struct TReadOnly
    {
        bool m_Short;
        int32_t m_Index;
        bool m_ReadOnly;
    };
    for (const TReadOnly& c : {TReadOnly{true, 3, true}, TReadOnly{true, 4, false}, TReadOnly{false, 5, true},
                               TReadOnly{false, 9, true}, TReadOnly{false, 14, true}, TReadOnly{false, 49, false}})
    {
        SCOPED_TRACE(testing::Message() << c.m_Short << " " << c.m_Index);
        EXPECT_EQ(c.m_Short ? unit->AdminIsShortAttributeReadOnly(c.m_Index)
                            : unit->AdminIsCharAttributeReadOnly(c.m_Index),
                  c.m_ReadOnly);
    }

    // Movement points are signed; sun power stays within its maximum.
    unit->SetCurrentMovementPoints(3);
    // Char attribute 1 holds the current movement points. 3 - 5 has to read as -2 and not as 254,
    // which an unsigned byte would give.
    unit->AddToCharAttributeChecked(1, -5);
    EXPECT_EQ(unit->GetCurrentMovementPoints(), -2);
    unit->SetMaxSunpower(50);
    unit->SetSunpower(40);
    // Short attribute 7 is the sun power. 40 + 30 is cut to the maximum of 50, and 50 - 80 then
    // stops at 0.
    unit->AddToShortAttribute(7, 30);
    EXPECT_EQ(unit->GetSunpower(), 50);
    unit->AddToShortAttribute(7, -80);
    EXPECT_EQ(unit->GetSunpower(), 0);

    // The three equipment attributes have to survive the way from index to name and back.
    for (int32_t place = 49; place <= 51; ++place)
        EXPECT_EQ(unit->ParseCharAttributeName(unit->GetCharAttributeName(place)), place);
    EXPECT_STREQ(unit->GetCharAttributeName(50), "RaceUnitArmor");
    CBaseElement::TMetaData table[128];
    int32_t count = 0;
    unit->GetMetaData(table, count, 128);
    // Without this check an empty table would make the next lines read in front of its first
    // entry.
    ASSERT_GT(count, 0);
    EXPECT_EQ(table[count - 1].m_Key, "Weapon");
    EXPECT_EQ(table[count - 1].m_AttributeIndex, CRaceUnit::c_WeaponAttribute);
}

// The trait contains the bonus, so a new bonus has to take the old one out before it goes in.
// Otherwise repeated messages would pile up on the trait.
TEST_F(CRaceUnitTest, TheCommandBonusMovesFromTheOldToTheNewValueOnThePrimaryTrait)
{
    Begin();
    CRaceUnit* unit = Race(0x6150, 3);
    unit->SetCharAttributeUnchecked(CUnitElement::c_FirstTraitAttribute + 3, 20);
    // Message 219 is the unit's id followed by one byte with the bonus.
    const auto bonus = [&](uint8_t value) {
        std::vector<uint8_t> body = Id(unit->GetUniqueID());
        body.push_back(value);
        return body;
    };
    // The byte sent, the bonus kept and the trait after it, starting from a trait of 20. The
    // second byte, 0x19, counts as 9: 24 - 4 + 9 = 29. The last step, 0, gives the 20 back.
    struct TStep
    {
        uint8_t m_Byte;
        int32_t m_Bonus;
        int32_t m_Trait;
    };
    // Only the low four bits count.
    for (const TStep& s : {TStep{4, 4, 24}, TStep{0x19, 9, 29}, TStep{0, 0, 20}})
    {
        SCOPED_TRACE(int(s.m_Byte));
        EXPECT_TRUE(Handle(*unit, 219, bonus(s.m_Byte)));
        EXPECT_EQ(unit->GetCommandBonus(), s.m_Bonus);
        EXPECT_EQ(unit->GetTrait(3), s.m_Trait);
    }
    const size_t before = Recoverable();
    // The id without the bonus byte is too short: one error, and the trait stays.
    EXPECT_TRUE(Handle(*unit, 219, Id(unit->GetUniqueID())));
    EXPECT_EQ(Recoverable(), before + 1);
    EXPECT_EQ(unit->GetTrait(3), 20);
}
}  // namespace

namespace
{
// Adds control points and shops next to the race units. The bodies of messages 240 and 292 both
// start with the other element's id, which Named() puts in front.
class CRaceUnitSeizeTest : public CRaceUnitMessagesTest
{
protected:
    // A live element of `owner` at (x, 42), next to the race units at (40, 42).
    template <class T>
    T* Beside(uint32_t low, CPlayerElement& owner, int32_t x = 41)
    {
        auto* element = Make<T>(low);
        element->SetOwner(&owner);
        element->ChangeControllerOfSubTree(owner, false, false);
        // The normal state is set for place elements; for other types the call is not even
        // compiled.
        if constexpr (std::is_base_of_v<CPlaceElement, T>)
            element->SetNormalState(32);
        element->SetElementState(esThinking);
        element->SetPosition(CMapLocation(m_World, x, 42));
        // Run after the position is set and before the element is used, as in the other tests that
        // place something by hand.
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        m_Placed.push_back(element);
        return element;
    }
    static std::vector<uint8_t> Named(const TUniqueID& id, std::vector<uint8_t> rest)
    {
        std::vector<uint8_t> body = Id(id);
        body.insert(body.end(), rest.begin(), rest.end());
        return body;
    }
};

TEST_F(CRaceUnitSeizeTest, TheSeizeRequestNamesAPointTheOwnerMayTake)
{
    Begin();
    CRaceUnit* unit = Race(0x6160);
    auto* own = Beside<CControlPoint>(0x6161, *m_Avatar);
    // The second argument is sent with its low four bits alone: 0x36 goes out as 0x06.
    ASSERT_TRUE(unit->SendSeizeControlMsg(*own, 0x36));
    const auto sent = SentOfType(240);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ElementOf(sent[0]), unit->GetUniqueID().Get64());
    EXPECT_EQ(BodyOf(sent[0]), Named(own->GetUniqueID(), {0x06}));
    // No controller, or no control point at all: nothing is sent.
    auto* nobodys = Make<CControlPoint>(0x6162);
    EXPECT_FALSE(unit->SendSeizeControlMsg(*nobodys, 6));
    // The unit itself is passed as the target, which is an element but not a control point.
    EXPECT_FALSE(unit->SendSeizeControlMsg(*unit, 6));
    EXPECT_EQ(SentOfType(240).size(), 1u);
}

// Message 240 gives the unit a lasting command, and the unit's step carries it out. The test goes
// through refusal, acceptance, attachment and the end of the command.
TEST_F(CRaceUnitSeizeTest, TheSeizeCommandWalksToThePointAndAttachesWithTheAdjustedTime)
{
    Begin();
    CRaceUnit* unit = Race(0x6170);
    // At 25 politics shortens the seize time, so the adjusted countdown can be told from the
    // point's own time.
    unit->SetCharAttributeUnchecked(CUnitElement::c_FirstTraitAttribute + CRaceUnit::POLITICS, 25);
    auto* point = Beside<CControlPoint>(0x6171, *m_Monsters);
    auto* far = Beside<CControlPoint>(0x6172, *m_Monsters, 100);

    struct TCase
    {
        const char* m_What;
        std::vector<uint8_t> m_Body;
        size_t m_Recoverable;
        uint16_t m_Command;
    };
    // A body that is malformed or names the wrong thing counts as a recoverable error. A point
    // that is merely too far away does not; it has a log line of its own, which is checked after
    // the loop.
    const TCase refused[] = {
        {"unknown", Named(TUniqueID::FromParts(0x9990, 0), {3}), 1, 0},
        {"not a control point", Named(m_B->GetUniqueID(), {3}), 1, 0},
        {"too short", Id(point->GetUniqueID()), 1, 0},
        {"too far", Named(far->GetUniqueID(), {3}), 0, 0},
    };
    for (const TCase& c : refused)
    {
        SCOPED_TRACE(c.m_What);
        const size_t before = Recoverable();
        EXPECT_TRUE(Handle(*unit, 240, c.m_Body));
        EXPECT_EQ(Recoverable(), before + c.m_Recoverable);
        // 0 means that no command is pending.
        EXPECT_EQ(unit->GetLastRecv(), c.m_Command);
        EXPECT_EQ(unit->GetSeizeTargetID(), NullElementID);
    }
    EXPECT_EQ(m_Log->Count("which is too far"), 1u);

    EXPECT_TRUE(Handle(*unit, 240, Named(point->GetUniqueID(), {0x13})));
    // The accepted command is kept as the last message received, together with the target and the
    // wish to act; the step below works from these.
    EXPECT_EQ(unit->GetLastRecv(), 240);
    EXPECT_TRUE(unit->GetWantsToAct());
    EXPECT_EQ(unit->GetSeizeTargetID(), point->GetUniqueID());
    EXPECT_EQ(m_Log->Count("received message Seize control point"), 1u);

    unit->Lock();
    EXPECT_TRUE(unit->MakeUnitDependentTickAction());
    unit->Unlock();
    EXPECT_EQ(point->GetAttachedUnitID(), unit->GetUniqueID());
    // The countdown is the point's own time to control after the unit's politics have been
    // applied.
    EXPECT_EQ(point->GetSeizeCountdown(), unit->GetSeizeTime(point->GetTimeToControl()));

    // Once the point is the owner's, the step ends the command.
    point->ChangeControllerOfSubTree(*m_Avatar, false, false);
    unit->Lock();
    EXPECT_TRUE(unit->MakeUnitDependentTickAction());
    unit->Unlock();
    // Ending the command clears the three things that accepting it had set.
    EXPECT_EQ(unit->GetLastRecv(), 0);
    EXPECT_FALSE(unit->GetWantsToAct());
    EXPECT_EQ(unit->GetSeizeTargetID(), NullElementID);
    // A point of the owner already is not commanded at all.
    EXPECT_TRUE(Handle(*unit, 240, Named(point->GetUniqueID(), {0})));
    EXPECT_EQ(unit->GetLastRecv(), 0);
}

// The same seizure by the regular way: the message is queued under the unit's lock, and one tick
// both handles it and takes the step, with no direct call from the test.
TEST_F(CRaceUnitSeizeTest, TheUnitsTickCarriesTheSeizeOut)
{
    Begin();
    CRaceUnit* unit = Race(0x6175);
    auto* point = Beside<CControlPoint>(0x6176, *m_Monsters);
    unit->Lock();
    Queue(*unit, 240, Named(point->GetUniqueID(), {0}));
    unit->Unlock();
    Tick(100);
    EXPECT_EQ(point->GetAttachedUnitID(), unit->GetUniqueID());
    EXPECT_EQ(point->GetSeizeCountdown(), unit->GetSeizeTime(point->GetTimeToControl()));
}

// An order from the AI is turned into message 240, the same request that SendSeizeControlMsg()
// makes.
TEST_F(CRaceUnitSeizeTest, TheAIsActivateOrderOnAControlPointSendsTheSeizeRequest)
{
    Begin();
    CRaceUnit* unit = Race(0x6180);
    auto* point = Beside<CControlPoint>(0x6181, *m_Avatar);
    TAIVariable& order = unit->GetAIVariable(CUnitElement::c_AIPickDropOrder);
    // Verb 39 with a control point as its value is the order to activate it. The pointer is stored
    // as CMapLocatedElement, so the cast has to stay.
    order.m_Verb = 39;
    order.m_Value = CVariant(static_cast<CMapLocatedElement*>(point));
    unit->Lock();
    EXPECT_TRUE(unit->TranslateToLowLevel());
    unit->Unlock();
    const auto sent = SentOfType(240);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(BodyOf(sent[0]), Named(point->GetUniqueID(), {6}));
    EXPECT_EQ(m_Log->Count("sends Seizecontrol msg for"), 1u);
    // A unit of another kind activates nothing.
    CUnitElement* plain = Fighter<CUnitElement>(0x6182, *m_Avatar, 40, 43);
    TAIVariable& other = plain->GetAIVariable(CUnitElement::c_AIPickDropOrder);
    other.m_Verb = 39;
    other.m_Value = CVariant(static_cast<CMapLocatedElement*>(point));
    plain->Lock();
    (void)plain->TranslateToLowLevel();
    plain->Unlock();
    // The plain unit had the same order, and the count has not grown.
    EXPECT_EQ(SentOfType(240).size(), 1u);
    // Clears both orders, so that neither unit goes on holding one that names the point.
    order.m_Verb = AI_VERB_NONE;
    other.m_Verb = AI_VERB_NONE;
}

TEST_F(CRaceUnitSeizeTest, BuyRequestsCarryTheShopTheRowAndItsUpdateTime)
{
    Begin();
    const CMarketSystem* market = ContentGlobals ? ContentGlobals->GetMarketSystem() : nullptr;
    ASSERT_NE(market, nullptr);
    ASSERT_GT(market->GetRaceUnitCount(), 0);
    CRaceUnit* unit = Race(0x6190);
    auto* shop = Beside<CParnassium>(0x6191, *m_Avatar);
    shop->SetLastUpdateTime(0x0A0B0C0D);
    // The last row is the highest one that is valid; the first refused one comes right after it.
    const int32_t row = market->GetRaceUnitCount() - 1;
    // Whether the avatar may buy this unit depends on the data, so the avatar is asked and the
    // request has to give the same answer.
    const bool canBuy = m_Avatar->CanBuyUnit(CRaceUnit::c_ElementType,
                                             static_cast<uint8_t>(market->GetRaceUnit(row).m_SubType));
    EXPECT_EQ(unit->SendBuyRaceUnitMsg(*shop, row), canBuy);
    if (canBuy)
    {
        const auto sent = SentOfType(292);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(ElementOf(sent[0]), unit->GetUniqueID().Get64());
        // The shop's id, the row with its low byte first, and the shop's update time: 0x0A0B0C0D
        // goes out as 0D, 0C, 0B, 0A.
        EXPECT_EQ(BodyOf(sent[0]), Named(shop->GetUniqueID(), {static_cast<uint8_t>(row), 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A}));
    }
    // Counted here because the request above may or may not have been sent.
    const size_t sent = SentOfType(292).size();
    // Rows beyond the market are refused before anything is asked.
    for (int32_t bad : {-1, market->GetRaceUnitCount()})
        EXPECT_FALSE(unit->SendBuyRaceUnitMsg(*shop, bad));
    for (int32_t bad : {-1, market->GetArtificialUnitCount()})
        EXPECT_FALSE(unit->SendBuyArtificialUnitMsg(*shop, bad));
    EXPECT_EQ(SentOfType(292).size(), sent);
    // A unit of a player that is not an avatar asks nobody.
    auto* wild = Fighter<CRaceUnit>(0x6192, *m_Monsters, 40, 43);
    // The avatar's permission is not asked for this player, so the request goes out and the count
    // grows by one.
    EXPECT_TRUE(wild->SendBuyRaceUnitMsg(*shop, row));
    EXPECT_EQ(SentOfType(292).size(), sent + 1);
}

// Message 292 names the shop, and its kind decides the answer: a workshop posts a trade event to
// the interface, a parnassium does not.
TEST_F(CRaceUnitSeizeTest, TheServersPurchaseAnswersByTheKindOfShop)
{
    Begin();
    CRaceUnit* unit = Race(0x61A0);
    auto* parnassium = Beside<CParnassium>(0x61A1, *m_Avatar);
    auto* workshop = Beside<CWorkShop>(0x61A2, *m_Avatar, 39);
    auto* far = Beside<CParnassium>(0x61A3, *m_Avatar, 100);
    // Stands within reach, so that being dead is the one reason to refuse it.
    auto* dead = Beside<CWorkShop>(0x61A4, *m_Avatar, 41);
    dead->SetElementState(esDead);
    const std::vector<uint8_t> rest(8, 0);
    struct TCase
    {
        const char* m_What;
        TUniqueID m_Shop;
        bool m_Handled;
        size_t m_Recoverable;
        size_t m_Posts;
    };
    // A shop that exists but cannot serve makes the handler return false without an error. An id
    // that is unknown or belongs to a unit is a bad message: true, and one recoverable error.
    const TCase cases[] = {
        {"parnassium", parnassium->GetUniqueID(), true, 0, 0},
        {"workshop", workshop->GetUniqueID(), true, 0, 1},
        {"out of reach", far->GetUniqueID(), false, 0, 0},
        {"dead", dead->GetUniqueID(), false, 0, 0},
        {"unknown", TUniqueID::FromParts(0x9991, 0), true, 1, 0},
        {"a unit", m_B->GetUniqueID(), true, 1, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        const size_t before = Recoverable();
        // Only events carrying the workshop's id are counted, before and after, so just the second
        // case may add one.
        const size_t posts = Posts(mmcTradeEvent, static_cast<TMMIParam>(workshop->GetUniqueID().Get64()));
        EXPECT_EQ(Handle(*unit, 292, Named(c.m_Shop, rest)), c.m_Handled);
        EXPECT_EQ(Recoverable(), before + c.m_Recoverable);
        EXPECT_EQ(Posts(mmcTradeEvent, static_cast<TMMIParam>(workshop->GetUniqueID().Get64())), posts + c.m_Posts);
    }
    const size_t before = Recoverable();
    // The id without the eight bytes after it is too short.
    EXPECT_TRUE(Handle(*unit, 292, Id(parnassium->GetUniqueID())));
    EXPECT_EQ(Recoverable(), before + 1);
}

TEST_F(CRaceUnitSeizeTest, RejectionsOfEquipmentAndPurchasesAreTold)
{
    Begin();
    CRaceUnit* unit = Race(0x61B0);
    // The event for a rejected equipment change is posted while the interface is active; the same
    // message is sent again later with it switched off.
    m_Core.m_MMIActive = true;
    const size_t posts = Posts(mmcTradeEvent, 0);
    // The rejected id sits in the low ten bits.
    EXPECT_TRUE(Handle(*unit, 9, {220 & 0xFF, static_cast<uint8_t>((220 >> 8) | 0xFC), 0, 0}));
    // The upper six bits of the 16-bit field were all set and had to be ignored for the id to be
    // read as 220.
    EXPECT_EQ(Posts(mmcTradeEvent, 0), posts + 1);
    m_Core.m_MMIActive = false;
    EXPECT_TRUE(Handle(*unit, 9, {220 & 0xFF, 0, 0, 0}));
    EXPECT_EQ(Posts(mmcTradeEvent, 0), posts + 1);
    // 292 needs more than one byte: 0x24, then 0x01. This rejection is written to the log, even
    // with the interface off.
    EXPECT_TRUE(Handle(*unit, 9, {292 & 0xFF, 292 >> 8, 0, 0}));
    EXPECT_EQ(m_Log->Count("Received a reject on buying a unit"), 1u);
    const size_t before = Recoverable();
    EXPECT_TRUE(Handle(*unit, 9, {1}));
    EXPECT_EQ(Recoverable(), before + 1);
}
}  // namespace

namespace
{
// AdvanceRank() takes the statistics of the next rank's prototype and then puts back what belongs
// to this unit. The two are given different values throughout, so each check shows which side a
// value came from.
TEST_F(CRaceUnitTest, PromotionTakesTheNextRanksPrototypeAndKeepsWhatTheUnitEarned)
{
    Begin();
    constexpr uint8_t c_NextSubtype = 12;
    auto* next = CreateElementInChunk<CRaceUnit>(*m_Core.GetElementsAllocator(), NullElementID, false);
    next->SetSubType(c_NextSubtype);
    next->SetColorAffinity(2);
    Arm(*next);
    next->SetRank(3);
    next->SetMaxLife(150);
    next->SetLife(150);
    next->SetMaxSunpower(90);
    next->SetSunpower(90);
    next->SetAttackRange(1);
    // The prototype has armour but no weapon, the unit a weapon but no armour. After the promotion
    // the unit must have both.
    next->SetEquipment(c_None, 1, c_None, next);
    next->SetShortAttributeLong(4, 0);
    // Registered under the subtype that SetNextRankSubtype() gives the unit below; this is how the
    // prototype is found.
    m_Core.GetEngineElementTypeMngr()->RegisterPrototype(CRaceUnit::c_ElementType, c_NextSubtype, next, "Next Rank");

    CRaceUnit* unit = Race(0x61C0);
    unit->SetRank(2);
    unit->SetNextRankSubtype(c_NextSubtype);
    unit->SetAttackRange(1);
    unit->SetEquipment(c_Bow, c_None, c_None, next);
    unit->SetMaxLife(100);
    // The unit lacks 40 life and, further down, 30 sun power. What it lacks has to stay lacking
    // after the promotion.
    unit->SetLife(60);
    unit->SetMaxSunpower(50);
    unit->SetSunpower(20);
    unit->SetShortAttributeLong(4, 777);
    unit->SetFormationWord(0x35000001);
    // A command left over from before, which the promotion has to drop.
    unit->SetLastRecv(240);
    unit->SetWantsToAct(1);
    auto* item = Make<CItemElement>(0x61C1, esDead);
    item->SetType(71);
    item->SetValidUser(CUnitElement::c_ElementType);
    item->SetInvalidUser(CItemElement::c_NoInvalidUser);
    item->SetPosition(CMapLocation(m_World, 40, 42));
    m_Core.GetRevPosHT()->ProcessSquareDeactivations();
    m_Placed.push_back(item);
    item->TakenBy(*unit);
    // The item is carried and in use before the promotion, and has to be both afterwards.
    ASSERT_TRUE(item->TryUse(unit));

    unit->AdvanceRank();
    const CWeapon& bow = CUnitElement::s_EquipmentSystem->GetWeapon(c_Bow);
    EXPECT_EQ(unit->GetRank(), 3);
    EXPECT_EQ(unit->GetWeaponIndex(), c_Bow);
    EXPECT_EQ(unit->GetArmorIndex(), 1);
    // The range is the bow's and not the prototype's 1, so the kept weapon was applied to the new
    // statistics.
    EXPECT_EQ(unit->GetAttackRange(), bow.GetRange());
    EXPECT_EQ(unit->GetExperience(), 777);
    EXPECT_EQ(unit->GetFormationWord(), 0x35000001u);
    EXPECT_EQ(unit->GetMaxLife(), 150);
    // Life grows by as much as the maximum does: 60 + 50 = 110 of 150. Sun power does the same, 20
    // + 40 = 60 of 90.
    EXPECT_EQ(unit->GetLife(), 60 + 150 - 100);
    EXPECT_EQ(unit->GetMaxSunpower(), 90);
    EXPECT_EQ(unit->GetSunpower(), 90 + 20 - 50);
    EXPECT_EQ(unit->GetLastRecv(), 0);
    EXPECT_FALSE(unit->GetWantsToAct());
    EXPECT_TRUE(item->IsUsed());
    EXPECT_EQ(item->GetParent(), unit);

    // Without a prototype for the next rank the unit stays as it is.
    unit->SetNextRankSubtype(99);
    unit->AdvanceRank();
    // Nothing is registered under subtype 99, so rank and weapon stay and the log gets one line.
    EXPECT_EQ(unit->GetRank(), 3);
    EXPECT_EQ(unit->GetWeaponIndex(), c_Bow);
    EXPECT_EQ(m_Log->Count("cannot advance"), 1u);
}
}  // namespace
