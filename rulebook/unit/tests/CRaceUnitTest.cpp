#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "rulebook/city/CControlPoint.h"
#include "rulebook/city/CSmithium.h"
#include "rulebook/market/CEquipmentSystem.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/tests/TUnitKindFixture.h"

namespace
{
// Sample catalogue: weapons 0-3 the short sword at levels 0-3, 4-7 the long bow.
constexpr uint8_t c_Sword = 0;
constexpr uint8_t c_SwordPlusOne = 1;
constexpr uint8_t c_Bow = 4;
constexpr uint8_t c_None = CRaceUnit::c_NoEquipment;

class CRaceUnitTest : public TUnitKindFixture
{
protected:
    CRaceUnit* Race(uint32_t low, uint8_t race = 2)
    {
        auto* unit = Fighter<CRaceUnit>(low, *m_Avatar, 40, 42);
        unit->SetColorAffinity(race);
        return unit;
    }
    std::string RaceKeys(const std::string& traits, const std::string& weapon)
    {
        return "[RACE UNIT CLASS PARAMETERS]\n" + traits + "NextRankSubtype=3\nWeapon=" + weapon + "\n";
    }
    bool Handle(CUnitElement& unit, uint16_t id, const std::vector<uint8_t>& body)
    {
        CMsg* msg = m_Msgs.WithBody(id, body, 0, unit.GetUniqueID());
        const bool handled = unit.HandleMessage(msg);
        CMsg_delete(msg);
        return handled;
    }
    size_t Recoverable() { return m_Log->Count("Recoverable error."); }
};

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
        {25, 100, 70}, {60, 100, 36}, {5, 100, 100}, {40, 50, 10}, {5, 3, 3},
        {10, 100, 100}, {41, 100, 40}, {255, 200, 97}, {9, 0, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.m_Politics) << " " << c.m_Time);
        unit->SetCharAttributeUnchecked(CUnitElement::c_FirstTraitAttribute + CRaceUnit::POLITICS, c.m_Politics);
        EXPECT_EQ(unit->GetSeizeTime(c.m_Time), c.m_Seize);
    }
}

TEST_F(CRaceUnitTest, RankAdvanceNeedsTheNextRowsExperienceBelowTheClassMaximum)
{
    Begin();
    CRaceUnit* unit = Race(0x6102);
    ASSERT_EQ(CRaceUnit::s_MaxRaceUnitRank, 3);
    const int32_t row3 = CFightingElement::s_RankTable[3].m_Experience;
    struct TCase
    {
        uint8_t m_Rank;
        int32_t m_Experience;
        bool m_Can;
    };
    const TCase cases[] = {{2, row3, true}, {2, row3 - 1, false}, {3, 1000000, false}, {0, 0, true}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.m_Rank) << " " << c.m_Experience);
        unit->SetRank(c.m_Rank);
        unit->SetShortAttributeLong(4, c.m_Experience);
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
    ASSERT_EQ(row.m_LifeFactor, 120);
    ASSERT_EQ(row.m_AttackFactor, 80);
    // Read as a prototype is: not placed.
    auto* unit = Make<CRaceUnit>(0x6103);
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
    EXPECT_EQ(unit->GetMaxLife(), rank.m_LifePercent * 120 / 100 * effect(10) / 100);
    EXPECT_EQ(unit->GetLife(), unit->GetMaxLife());
    EXPECT_EQ(unit->GetMaxSunpower(), std::min(effect(255) * rank.m_SunpowerPercent / 100, 32767));
    EXPECT_EQ(unit->GetExperience(), std::max(rank.m_Experience, 0));
    EXPECT_EQ(unit->GetMaxActionPoints(), 8);
    EXPECT_EQ(unit->GetBaseMovementPoints(), 5);
    EXPECT_EQ(unit->GetMaxAttribute(5), CRaceUnit::s_MaxPrimaryAttribute);
    EXPECT_EQ(unit->GetMaxAttribute(0), CRaceUnit::s_MaxAttribute);
    // A unit wearing no weapon carries one item more.
    EXPECT_EQ(unit->GetMaxItems(), CUnitElement::s_MaxItems);
    unit->SetEquipment(c_None, c_None, c_None, unit);
    EXPECT_EQ(unit->GetMaxItems(), CUnitElement::s_MaxItems + 1);
}

TEST_F(CRaceUnitTest, EquipmentChangesAttributesByDifferences)
{
    Begin();
    const CEquipmentSystem& equipment = *CUnitElement::s_EquipmentSystem;
    const CWeapon& sword = equipment.GetWeapon(c_Sword);
    const CWeapon& bow = equipment.GetWeapon(c_Bow);
    CRaceUnit* proto = Race(0x6104);
    CRaceUnit* unit = Race(0x6105);
    proto->SetAttackRadius(0);
    unit->SetAttackRadius(0);
    const uint8_t attack = unit->GetAttack(), speed = unit->GetAttackSpeed();
    const int16_t damage = unit->GetAttackDamage();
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
    unit->SetAttack(255);
    unit->SetEquipment(c_Sword, c_None, c_None, proto);
    EXPECT_EQ(unit->GetAttack(), (255 + sword.GetAttackBonus()) & 0xFF);
    unit->SetEquipment(c_None, c_None, c_None, proto);
    EXPECT_EQ(unit->GetAttack(), 255);
}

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
    const TCase cases[] = {{79, 0, true}, {79, 3, true}, {79, c_Bow, false}, {79, c_None, false},
                           {78, c_None, true}, {78, 0, false}, {80, c_None, true}, {81, 0, false}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Kind << " " << c.m_Index);
        EXPECT_EQ(unit->IsSameBaseEquipment(c.m_Kind, c.m_Index), c.m_Same);
    }
}

TEST_F(CRaceUnitTest, TraitsMoveTheStatisticsTheyDrive)
{
    Begin();
    CRaceUnit* unit = Race(0x6107, 1);
    for (int32_t t = 0; t < 7; ++t)
        unit->SetCharAttributeUnchecked(CUnitElement::c_FirstTraitAttribute + t, 10);
    unit->SetMaxSunpower(500);
    unit->SetSunpower(500);
    const auto effect = [](int32_t v) { return CUnitElement::GetRacialTraitEffect(v); };
    const CRaceUnit::TRaceRow& race = CRaceUnit::s_RaceBaseTable[1];
    const CFightingElement::TRankTableEntry& rank = CFightingElement::s_RankTable[unit->GetRank()];
    const int32_t attack = unit->GetAttack(), defence = unit->GetDefense(), life = unit->GetMaxLife();

    unit->AddToRacialTrait(CRaceUnit::POLEMICS, 5);
    EXPECT_EQ(unit->GetAttack(),
              (attack + effect(15) * race.m_AttackFactor / 100 - effect(10) * race.m_AttackFactor / 100) & 0xFF);
    unit->AddToRacialTrait(CRaceUnit::INDUSTRIALISM, 2);
    EXPECT_EQ(unit->GetDefense(),
              (defence + effect(12) * race.m_DefenceFactor / 100 - effect(10) * race.m_DefenceFactor / 100) & 0xFF);
    unit->AddToRacialTrait(CRaceUnit::BLACK_SUN, 4);
    EXPECT_EQ(unit->GetMaxLife(), life + effect(14) * rank.m_LifePercent / 100 - effect(10) * rank.m_LifePercent / 100);
    // Lowering a trait lowers the current value with its maximum.
    unit->AddToRacialTrait(CRaceUnit::LIGHT_ENGINEERING, -10);
    const int32_t sun = 500 + effect(0) * rank.m_SunpowerPercent / 100 - effect(10) * rank.m_SunpowerPercent / 100;
    EXPECT_EQ(unit->GetMaxSunpower(), sun);
    EXPECT_EQ(unit->GetSunpower(), std::min(sun, 500));
    unit->AddToRacialTrait(CRaceUnit::POLITICS, 7);
    EXPECT_EQ(unit->GetTrait(CRaceUnit::POLITICS), 17);
}

TEST_F(CRaceUnitTest, MalformedServerMessagesAreDroppedWithNothingChanged)
{
    Begin();
    CRaceUnit* unit = Race(0x6108);
    unit->SetEquipment(c_Sword, c_None, c_None, unit);
    const uint8_t attack = unit->GetAttack();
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
    std::vector<uint8_t> beyond(12, 0);
    beyond[8] = 200;  // no such weapon
    beyond[9] = c_None;
    beyond[10] = c_None;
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
    const auto seize = [&](int32_t time) {
        std::vector<uint8_t> body = Id(point->GetUniqueID());
        for (int shift = 0; shift < 32; shift += 8)
            body.push_back(static_cast<uint8_t>(static_cast<uint32_t>(time) >> shift));
        return body;
    };
    EXPECT_TRUE(Handle(*unit, 241, seize(3)));
    EXPECT_EQ(point->GetAttachedUnitID(), unit->GetUniqueID());
    EXPECT_EQ(point->GetSeizeCountdown(), 3);
    EXPECT_TRUE(Handle(*other, 241, seize(5)));
    EXPECT_EQ(point->GetAttachedUnitID(), unit->GetUniqueID());
    EXPECT_EQ(point->GetSeizeCountdown(), 3);
    EXPECT_EQ(Recoverable(), 0u);
}
}  // namespace

namespace
{
class CRaceUnitMessagesTest : public CRaceUnitTest
{
};

TEST_F(CRaceUnitMessagesTest, EquipmentRequestsReachTheServerOnlyFromBesideASmithium)
{
    Begin();
    auto* smithium = Make<CSmithium>(0x5991);
    smithium->SetOwner(m_Avatar);
    smithium->ChangeControllerOfSubTree(*m_Avatar, false, false);
    smithium->SetNormalState(32);
    smithium->SetElementState(static_cast<TElementState>(32));
    smithium->SetLife(10);
    smithium->SetLastUpdateTime(0x01020304);
    smithium->SetPosition(CMapLocation(m_World, 41, 42));
    m_Core.GetRevPosHT()->ProcessSquareDeactivations();
    m_Placed.push_back(smithium);
    CRaceUnit* unit = Race(0x6109);
    ASSERT_TRUE(unit->SendChangeUnitEquipmentMsg(*smithium, c_Bow, c_None, c_None));
    const auto sent = SentOfType(220);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ElementOf(sent[0]), unit->GetUniqueID().Get64());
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
    const TCase refused[] = {{"wears nothing", 6, c_Bow, 41}, {"weapon beyond the table", 2, 200, 41},
                             {"out of reach", 2, c_Bow, 100}};
    for (const TCase& c : refused)
    {
        SCOPED_TRACE(c.m_What);
        unit->SetColorAffinity(c.m_Race);
        smithium->SetPosition(CMapLocation(m_World, c.m_X, 42));
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        EXPECT_FALSE(unit->SendChangeUnitEquipmentMsg(*smithium, c.m_Weapon, c_None, c_None));
        EXPECT_EQ(SentOfType(220).size(), 1u);
    }
}

TEST_F(CRaceUnitMessagesTest, TheServersEquipmentChangePaysAtTheSmithium)
{
    Begin();
    auto* smithium = Make<CSmithium>(0x5992);
    smithium->SetElementState(static_cast<TElementState>(32));
    for (int j = 0; j < 16; ++j)
        smithium->SetStock(j, 100);
    smithium->SetBaseValues(100, 100);
    CRaceUnit* unit = Race(0x610A);
    unit->SetEquipment(c_Sword, c_None, c_None, unit);
    const auto body = [&](uint8_t weapon) {
        std::vector<uint8_t> b = {weapon, c_None, c_None, 0};
        const std::vector<uint8_t> id = Id(smithium->GetUniqueID());
        b.insert(b.end(), id.begin(), id.end());
        b.insert(b.end(), {0, 0, 0, 0});
        return b;
    };
    const int32_t price = smithium->GetEquipmentPrice(c_SwordPlusOne, unit->GetTradeMaterialism(*unit));
    ASSERT_GT(price, 0);
    m_Avatar->AddMFU(price + 5 - m_Avatar->GetMFU());
    // The same base sword at a better level is bought; another base item is only shown.
    EXPECT_TRUE(Handle(*unit, 220, body(c_SwordPlusOne)));
    EXPECT_EQ(m_Avatar->GetMFU(), 5);
    EXPECT_TRUE(Handle(*unit, 220, body(c_Bow)));
    EXPECT_EQ(m_Avatar->GetMFU(), 5);
    // Too little money refuses.
    EXPECT_FALSE(Handle(*unit, 220, body(c_SwordPlusOne)));
    // A race that wears nothing ignores it.
    unit->SetColorAffinity(6);
    m_Avatar->AddMFU(price);
    EXPECT_TRUE(Handle(*unit, 220, body(c_SwordPlusOne)));
    EXPECT_EQ(m_Avatar->GetMFU(), 5 + price);
    EXPECT_EQ(unit->GetWeaponIndex(), c_Sword);
}
}  // namespace

namespace
{
TEST_F(CRaceUnitTest, ExperienceStaysWithinZeroAndTheLastRanksThreshold)
{
    Begin();
    CRaceUnit* unit = Race(0x610B);
    const int32_t last = CFightingElement::s_RankTable[13].m_Experience;
    struct TCase
    {
        int32_t m_Set;
        int32_t m_Got;
    };
    for (const TCase& c : {TCase{50, 50}, TCase{last + 1000, last}, TCase{-20, 0}, TCase{50, 50}})
    {
        SCOPED_TRACE(c.m_Set);
        unit->SetExperience(c.m_Set);
        EXPECT_EQ(unit->GetExperience(), c.m_Got);
    }
}
}  // namespace
