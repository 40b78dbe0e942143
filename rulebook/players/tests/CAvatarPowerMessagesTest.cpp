/*
 * Checks an avatar's powers in two ways: by asking a power directly whether it may be used, and by
 * delivering the messages that perform a power or apply its effect. Each test starts from the same
 * scene: an own unit and a monster two cells apart on the world map, and an avatar with 100 flux.
 * Results are read back from the avatar's flux and cooldown, the monster's life and the log.
 * Powers are looked up by name, so the index put into a message follows the loaded skill table.
 */
#include <gtest/gtest.h>
#include "bedrock/ai/CVariant.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/skills/tests/TSkillWorldFixture.h"

namespace
{
class CAvatarPowerMessagesTest : public TSkillWorldFixture
{
protected:
    void SetUp() override
    {
        TSkillWorldFixture::SetUp();
        StartWorld();
        m_Mine = Mine(0x2001, 40, 40);
        m_Foe = Monster(0x4001, 42, 40);
        m_Avatar->SetFlux(100);
    }
    // Index 0 stands for a name that was not found. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value, so a wrong name is reported and the test
    // runs on with 0.
    uint8_t Power(const char* name) const
    {
        const uint8_t index = m_Content->GetSkillSystem()->GetAvatarPowerIndexByName(name);
        EXPECT_NE(index, 0) << name;
        return index;
    }
    CAvatarPower& PowerNamed(const char* name) const { return *m_Content->GetSkillSystem()->GetAvatarPower(Power(name)); }
    // The perform order on an element and the area effect share this body: target id, power index,
    // strength. The message id alone tells them apart.
    bool OnElement(uint16_t id, TUniqueID target, uint8_t power, uint8_t strength)
    {
        return Deliver(*m_Avatar, id, TBody().Id(target).U8(power).U8(strength));
    }

    CRaceUnit* m_Mine = nullptr;
    CMonsterUnit* m_Foe = nullptr;
};

TEST_F(CAvatarPowerMessagesTest, CanActivateChecksInOrder)
{
    CAvatarPower& lance = PowerNamed("Sun Lance");
    CWorldMap* other = Make<CWorldMap>(9);
    CMonsterUnit* dead = Monster(0x4002, 43, 40);
    dead->SetElementState(esDead);
    const CVariant foe(static_cast<CMapLocatedElement*>(m_Foe));
    struct TCase
    {
        const char* m_Name;
        uint8_t m_Cooldown;
        int16_t m_Flux;
        CVariant m_Target;
        int32_t m_Result;
    };
    // Apart from the last row, each row spoils one condition and leaves the others met, so the
    // result names the check that refused. The flux rows mark the limit of the lance: 49 is
    // refused and 50 is allowed. The own unit is alive and on the map, so it gets as far as the
    // hostility check.
    const TCase cases[] = {
        {"cooldown running", 3, 100, foe, srCannotUseNow},
        {"too little flux", 0, 49, foe, srCannotUseNow},
        {"off the world map", 0, 100, CVariant(CMapLocation(other, 5, 5)), srNotOnWorldMap},
        {"no valid target", 0, 100, CVariant(static_cast<CMapLocatedElement*>(dead)), srInvalidTarget},
        {"own unit, outside the power's window", 0, 100, CVariant(static_cast<CMapLocatedElement*>(m_Mine)),
         srHostilityOutside},
        {"a foe", 0, 50, foe, srAllowed},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Avatar->SetPowerCooldown(c.m_Cooldown);
        m_Avatar->SetFlux(c.m_Flux);
        EXPECT_EQ(lance.CanActivate(*m_Avatar, 2, c.m_Target), c.m_Result);
    }
    // One line, because the first row alone has a cooldown; the refusal for too little flux gives
    // the same result without this text.
    EXPECT_EQ(m_Log->Count("Avatar 2000 unable to activate power due to cooldown (3)"), 1u);
    // The area power allows any position on the world map.
    EXPECT_EQ(PowerNamed("Sun Storm").CanActivate(*m_Avatar, 2, CVariant(CMapLocation(m_World, 5, 5))), srAllowed);
}

TEST_F(CAvatarPowerMessagesTest, PowersPerformSpendFluxAndStartTheCooldown)
{
    CAvatarPower& lance = PowerNamed("Sun Lance");
    // 278: the damage at the message's strength, then the flux and the cooldown.
    EXPECT_TRUE(OnElement(smPerformPowerOnElement, m_Foe->GetUniqueID(), Power("Sun Lance"), 2));
    // The damage is a signed change that is added to the life, not subtracted from it.
    EXPECT_EQ(m_Foe->GetLife(), c_Life + lance.GetDamage(2));
    EXPECT_EQ(m_Avatar->GetFlux(), 100 - lance.GetSunpower());
    EXPECT_EQ(m_Avatar->GetPowerCooldown(), static_cast<uint8_t>(lance.GetCooldown()));
    EXPECT_EQ(m_Log->Count("Avatar2000 got order to Perform Power index:"), 1u);
    // 279: the target effect at the position; too little flux is not taken, the order stands.
    m_Avatar->SetPowerCooldown(0);
    // The position form has a longer body than the element form: avatar id, map id, the
    // coordinates 45 and 46, then power and strength.
    EXPECT_TRUE(Deliver(*m_Avatar, smPerformPowerOnAbsPosition,
                        TBody().Id(m_Avatar->GetUniqueID()).Id(m_World->GetUniqueID()).U32(45).U32(46).U8(Power("Sun Storm")).U8(1)));
    EXPECT_EQ(m_Avatar->GetFlux(), 0);
    EXPECT_EQ(m_Log->Count("got order to Perform Power on abs pos('BS') index:"), 1u);
    m_Avatar->SetPowerCooldown(0);
    // With the flux at 0 the lance cannot be paid for, yet the order is carried out and the
    // cooldown starts again. The server's order is thus not put through the flux check that
    // CanActivate makes.
    EXPECT_TRUE(OnElement(smPerformPowerOnElement, m_Foe->GetUniqueID(), Power("Sun Lance"), 0));
    EXPECT_EQ(m_Avatar->GetFlux(), 0);
    EXPECT_EQ(m_Avatar->GetPowerCooldown(), static_cast<uint8_t>(lance.GetCooldown()));
    // 281: the area power's damage on the element.
    const int16_t before = m_Foe->GetLife();
    // The life is compared with a value read just before, since the lance orders above have
    // already acted on the same monster.
    EXPECT_TRUE(OnElement(smPowerEffect, m_Foe->GetUniqueID(), Power("Sun Storm"), 1));
    EXPECT_EQ(m_Foe->GetLife(), before + PowerNamed("Sun Storm").GetDamage(1));
    EXPECT_EQ(m_Log->Count("Avatar 2000 recieved BS area power effect on element 4001 (BS)"), 1u);
    EXPECT_EQ(m_Log->Count("Recoverable error."), 0u);
}

TEST_F(CAvatarPowerMessagesTest, BadIndexesStrengthsAndElementsAreDropped)
{
    const uint8_t lance = Power("Sun Lance");
    const uint8_t storm = Power("Sun Storm");
    // With indexes counted from 0, the number of powers is the first index past the table.
    const uint8_t beyond = static_cast<uint8_t>(m_Content->GetSkillSystem()->GetNumOfPowers());
    struct TCase
    {
        const char* m_Name;
        uint16_t m_Id;
        TUniqueID m_Element;
        uint8_t m_Power;
        uint8_t m_Strength;
    };
    const TCase cases[] = {
        {"power beyond the table", smPerformPowerOnElement, m_Foe->GetUniqueID(), beyond, 1},
        {"strength above 15", smPerformPowerOnElement, m_Foe->GetUniqueID(), lance, 16},
        {"unknown target", smPerformPowerOnElement, TUniqueID(0x4999, 0), lance, 1},
        {"target no fighting element", smPerformPowerOnElement, m_Monsters->GetUniqueID(), lance, 1},
        {"the area power's body is too short", smPerformPowerOnElement, m_Foe->GetUniqueID(), storm, 1},
        {"effect on an unknown element", smPowerEffect, TUniqueID(0x4999, 0), storm, 1},
        {"effect on no fighting element", smPowerEffect, m_Monsters->GetUniqueID(), storm, 1},
        {"effect of a power without one", smPowerEffect, m_Foe->GetUniqueID(), lance, 1},
        {"effect strength above 15", smPowerEffect, m_Foe->GetUniqueID(), storm, 200},
    };
    // Running total of error lines. Raising it by one for each delivery proves that every bad
    // message logs exactly one error, which a single count at the end could not show.
    size_t lines = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Deliver still returns true for a dropped message, so the drop shows in the log line and
        // in the unchanged flux, cooldown and life.
        EXPECT_TRUE(OnElement(c.m_Id, c.m_Element, c.m_Power, c.m_Strength));
        EXPECT_EQ(m_Log->Count("Recoverable error."), ++lines);
        EXPECT_EQ(m_Avatar->GetFlux(), 100);
        EXPECT_EQ(m_Avatar->GetPowerCooldown(), 0);
        EXPECT_EQ(m_Foe->GetLife(), c_Life);
    }
    // A body cut before the strength.
    EXPECT_TRUE(Deliver(*m_Avatar, smPerformPowerOnElement, TBody().Id(m_Foe->GetUniqueID()).U8(lance)));
    EXPECT_EQ(m_Log->Count("Recoverable error."), ++lines);
    EXPECT_EQ(m_Foe->GetLife(), c_Life);
}

TEST_F(CAvatarPowerMessagesTest, ACooldownOfThreeRefusesForThreeTicks)
{
    CAvatarPower& lance = PowerNamed("Sun Lance");
    const CVariant foe(static_cast<CMapLocatedElement*>(m_Foe));
    m_Avatar->SetPowerCooldown(3);
    // The check comes before the tick, so the four passes see cooldowns of 3, 2, 1 and 0. The
    // fourth tick then runs on a cooldown that is already 0 and must leave it there.
    const int32_t expected[] = {srCannotUseNow, srCannotUseNow, srCannotUseNow, srAllowed};
    for (int32_t result : expected)
    {
        EXPECT_EQ(lance.CanActivate(*m_Avatar, 1, foe), result);
        m_Avatar->Lock();
        (void)m_Avatar->ProcessTick();
        m_Avatar->Unlock();
    }
    EXPECT_EQ(m_Avatar->GetPowerCooldown(), 0);
}

TEST_F(CAvatarPowerMessagesTest, SpendFluxRefusesMoreThanIsLeft)
{
    // Each pair is the amount and the flux left after it, starting from 100: 30 leaves 70, 71 is
    // refused and leaves 70, 70 leaves 0. Spending 0 succeeds with nothing left, and a negative
    // amount gives flux back.
    const std::pair<int16_t, int16_t> spends[] = {{30, 70}, {71, 70}, {70, 0}, {0, 0}, {-5, 5}};
    for (const auto& [amount, left] : spends)
    {
        SCOPED_TRACE(amount);
        EXPECT_EQ(m_Avatar->SpendFlux(amount), amount != 71);
        EXPECT_EQ(m_Avatar->GetFlux(), left);
    }
    // 32767 is the highest 16-bit value; giving back 5 would make 32772, so the flux has to stop
    // at the limit instead of turning negative.
    m_Avatar->SetFlux(32767);
    EXPECT_TRUE(m_Avatar->SpendFlux(-5));
    EXPECT_EQ(m_Avatar->GetFlux(), 32767);
}
}  // namespace
