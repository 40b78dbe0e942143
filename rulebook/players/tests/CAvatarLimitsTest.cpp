/*
 * Checks how an avatar's karma decides its level, flux, unit slots and heroes, against the sample
 * constants. The fixture starts a world, and SetKarma puts the avatar at a chosen karma before
 * each check. A separate death test covers constants that must stop the load.
 */
#include <gtest/gtest.h>
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/skills/tests/TSkillWorldFixture.h"
#include "rulebook/unit/CHeroUnit.h"

namespace
{
// The sample constants: KarmaProtectionLevel 100, MinUnits 4, MinFlux 20, HeroPerUnitRatio 4,
// MaxKarma 200000; level row r has threshold 8 (r - 1)², unit level (r - 1) / 4 and flux
// level 2 (r - 1).
class CAvatarLimitsTest : public TSkillWorldFixture
{
protected:
    void SetUp() override
    {
        TSkillWorldFixture::SetUp();
        StartWorld();
    }
    void SetKarma(int32_t karma)
    {
        // Starting from zero makes the sum equal the argument, while AddKarma still applies its
        // own limits; the tests with -5 and 300000 rely on that.
        m_Avatar->SetShortAttributeLong(CAvatarPlayer::c_KarmaAttribute, 0);
        m_Avatar->AddKarma(karma);
    }
    CHeroUnit* Hero(CBTreeElement& parent, uint32_t low, int32_t state)
    {
        auto* hero = CreateElementInChunk<CHeroUnit>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(low, 0), false);
        parent.InsertChild(*hero);
        hero->SetElementState(static_cast<TElementState>(state));
        return hero;
    }
};

TEST_F(CAvatarLimitsTest, TheConstantsAreRead)
{
    EXPECT_EQ(CAvatarPlayer::s_KarmaProtectionLevel, 100);
    EXPECT_EQ(CAvatarPlayer::s_MinUnits, 4);
    EXPECT_EQ(CAvatarPlayer::s_MinFlux, 20);
    EXPECT_EQ(CAvatarPlayer::s_HeroPerUnitRatio, 4);
    EXPECT_EQ(CAvatarPlayer::s_MaxKarma, 200000);
    // Row 150 lies 149 steps above row 1: 8 x 149² = 177608, and 2 x 149 = 298.
    EXPECT_EQ(CAvatarPlayer::s_Levels[150].m_Threshold, 8 * 149 * 149);
    EXPECT_EQ(CAvatarPlayer::s_Levels[150].m_FluxLevel, 298);
}

TEST_F(CAvatarLimitsTest, LevelsFollowTheKarma)
{
    const struct
    {
        int32_t m_Karma;
        int32_t m_Row;
        int32_t m_MaxFlux;
        int32_t m_UnitSlots;
    } cases[] = {
        {0, 1, 20, 4},
        {7, 1, 20, 4},
        {8, 2, 22, 4},
        {1000, 12, 42, 6},       // 8 x 11² = 968
        {200000, 150, 275, 41},  // the flux level 298 stops at the byte's 255
    };
    // Karma 1000 lies between 968 and row 13's 8 x 12² = 1152, so the row is 12. That gives 20 +
    // 22 = 42 flux and 4 + 11 / 4 = 6 slots. Karma 200000 exceeds 8 x 150² = 180000, yet the row
    // stays at 150.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Karma);
        SetKarma(c.m_Karma);
        EXPECT_EQ(m_Avatar->GetLevel(5), c.m_Row);
        EXPECT_EQ(m_Avatar->GetLevel(0), c.m_Row - 1);
        EXPECT_EQ(m_Avatar->GetMaxFlux(), c.m_MaxFlux);
        EXPECT_EQ(m_Avatar->GetUnitSlots(), c.m_UnitSlots);
        // Whole heroes only: 4 and 6 slots both allow one, 41 allow ten.
        EXPECT_EQ(m_Avatar->GetMaxHeroes(), c.m_UnitSlots / 4);
    }
}

TEST_F(CAvatarLimitsTest, LivingHeroesAnywhereBelowTheAvatarCount)
{
    SetKarma(0);  // one hero
    EXPECT_TRUE(m_Avatar->CanHaveMoreHeroes());
    // The heroes hang below a unit, not directly below the avatar, so the count has to look deeper
    // than the avatar's own children.
    CRaceUnit* unit = Mine(0x2001, 40, 40);
    (void)Hero(*unit, 0x2101, 14);  // dying: not counted
    EXPECT_TRUE(m_Avatar->CanHaveMoreHeroes());
    (void)Hero(*unit, 0x2102, 32);  // a level down
    EXPECT_FALSE(m_Avatar->CanHaveMoreHeroes());
    SetKarma(1000);  // six slots: still one hero
    EXPECT_FALSE(m_Avatar->CanHaveMoreHeroes());
    SetKarma(8 * 31 * 31);  // row 32: unit level 7, eleven slots, two heroes
    EXPECT_TRUE(m_Avatar->CanHaveMoreHeroes());
}

TEST_F(CAvatarLimitsTest, FluxAndKarmaStayWithinTheirLimits)
{
    SetKarma(1000);  // maximum flux 42
    const struct
    {
        int16_t m_Flux;
        int32_t m_Amount;
        bool m_IgnoreCap;
        int16_t m_Want;
    } fluxes[] = {
        {10, 5, false, 15},
        {40, 5, false, 42},
        {40, 5, true, 45},
        {10, -20, false, 0},
        {32000, 5000, true, 32767},
    };
    for (const auto& c : fluxes)
    {
        // SetFlux must store values above the maximum of 42, or the last case could not start at
        // 32000. There 32000 + 5000 = 37000 stops at the 16-bit limit even with the cap ignored.
        m_Avatar->SetFlux(c.m_Flux);
        m_Avatar->AddFlux(c.m_Amount, c.m_IgnoreCap);
        EXPECT_EQ(m_Avatar->GetFlux(), c.m_Want) << c.m_Flux << " + " << c.m_Amount;
    }

    SetKarma(-5);
    EXPECT_EQ(m_Avatar->GetKarma(), 0);
    SetKarma(300000);
    EXPECT_EQ(m_Avatar->GetKarma(), 200000);

    // Leaving the protection (karma 100 or less) tells the interface once.
    SetKarma(90);
    EXPECT_TRUE(m_Avatar->IsKarmaProtected());
    // Counted after the karma is back at 90, so notices from the earlier jumps are left out.
    const size_t before = Posts(mmcGameNotice, 20);
    m_Avatar->AddKarma(10);
    EXPECT_TRUE(m_Avatar->IsKarmaProtected());
    m_Avatar->AddKarma(1);
    EXPECT_FALSE(m_Avatar->IsKarmaProtected());
    m_Avatar->AddKarma(50);
    EXPECT_EQ(Posts(mmcGameNotice, 20), before + 1);
}

// GoogleTest runs suites whose names end in DeathTest before the others.
class CAvatarConstantsDeathTest : public TSkillFixture
{
};

TEST_F(CAvatarConstantsDeathTest, AMissingOrFailingConstantStopsTheLoad)
{
    const char* file = "Content/Players/ContentPlayers/AvatarPlayers/Constants.dat";
    const struct
    {
        const char* m_Text;
        const char* m_Assertion;
    } cases[] = {
        {"[AVATARPLAYER CLASS CONSTANTS]\nKarmaProtectionLevel=100\n", "s_UnitSlotsOfCity != -1"},
        {"[AVATARPLAYER CLASS CONSTANTS]\nKarmaProtectionLevel=1\nUnitSlotsOfCity=2\nMinUnits=4\nMinFlux=20\n"
         "MaxUnits=3\n",
         "s_MaxUnits >= s_MinUnits"},
    };
    // The first text lacks UnitSlotsOfCity, which leaves it at -1; the second sets MaxUnits to 3,
    // below the MinUnits of 4. The load dies in a child process, so this one lives on to the next
    // case.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Assertion);
        WriteDataFile(file, c.m_Text);
        EXPECT_DEATH(StartClient(), Literally(c.m_Assertion));
    }
}
}  // namespace
