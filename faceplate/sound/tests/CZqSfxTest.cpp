/*
 * Checks which files the effects player starts for a type, subtype and action, mostly by the line
 * it logs per started file. Registration fills an entry, SfxPlay looks it up and starts a file,
 * and the entry then stays busy until ClearBusy. Tests that play the same entry twice therefore
 * clear the busy marks in between, or the second request would be refused for that reason alone.
 */
#include "faceplate/sound/CZqSfx.h"
#include "faceplate/sound/TSoundElement.h"
#include "faceplate/sound/tests/TSoundFixture.h"

namespace
{
// The effects player on the capture output, its files under DataFiles/Sounds.
class CZqSfxTest : public TSoundFixture
{
protected:
    void SetUp() override
    {
        TSoundFixture::SetUp();
        ASSERT_EQ(m_Player.Init(), 0);
        // The files have to exist before a test registers them, because a pattern that matches no
        // file leaves its entry empty.
        for (const char* name : {"walk.wav", "remote.wav", "attack.wav", "die.wav", "bow.wav"})
            WriteSound(name, Constant(441, 7000));
    }
    void TearDown() override
    {
        // The player is a member and outlives TearDown, so it is closed here while the fixture's
        // log and core object are still in place.
        m_Player.Close();
        TSoundFixture::TearDown();
    }
    size_t Played(const std::string& file) const
    {
        return CountLines("CZqSfx::SfxPlay() playing sound file " + file);
    }

    CZqSfx m_Player;
};

TEST_F(CZqSfxTest, AnEffectStartsOnceBetweenTwoTicks)
{
    m_Player.RegisterSfx(40, 2, 1, "walk.wav");
    m_Player.SfxPlay(nullptr, 40, 2, 1, nullptr);
    EXPECT_GT(Left(Render(100), 50), 0.0f);
    m_Player.SfxPlay(nullptr, 40, 2, 1, nullptr);
    // The second request came with the entry still busy, so it only logged the refusal.
    EXPECT_EQ(Played("walk.wav"), 1u);
    EXPECT_TRUE(
        m_Log.Contains("CZqSfx::SfxGetFname(): more then 1 Walk sound  for type 40 subtype 2 index 60421\n"));
    m_Player.ClearBusy();
    m_Player.SfxPlay(nullptr, 40, 2, 1, nullptr);
    EXPECT_EQ(Played("walk.wav"), 2u);
}

TEST_F(CZqSfxTest, SubtypeTwoFiftyFiveTakesTheElementsTypeAndSubtype)
{
    m_Player.RegisterSfx(40, 2, 1, "walk.wav");
    TSoundElement unit;
    unit.m_ID = TUniqueID{0x2001, 0};
    unit.m_Type = 40;
    unit.m_SubType = 2;
    m_Player.SfxPlay(&unit, 0, 255, 1, nullptr);
    EXPECT_EQ(Played("walk.wav"), 1u);
    m_Player.ClearBusy();
    // The low byte of 0x1FF is 255, so this request also takes type 40 and subtype 2 from the
    // unit.
    m_Player.SfxPlay(&unit, 0, 0x1FF, 1, nullptr);
    EXPECT_EQ(Played("walk.wav"), 2u);
    // Without an element 255 is a subtype beyond the table.
    m_Player.ClearBusy();
    m_Player.SfxPlay(nullptr, 40, 255, 1, nullptr);
    EXPECT_EQ(Played("walk.wav"), 2u);
}

TEST_F(CZqSfxTest, AnAttackingRaceUnitAlsoSoundsItsWeapon)
{
    m_Player.RegisterSfx(34, 3, 8, "remote.wav");
    m_Player.RegisterSfx(34, 3, 2, "attack.wav");
    m_Player.RegisterSfx(34, 3, 3, "die.wav");
    // A weapon's sound is found under type 79 with the weapon number as subtype: m_Weapon 7 leads
    // to this entry, under action 2 even when the unit's own action is 8.
    m_Player.RegisterSfx(79, 7, 2, "bow.wav");
    TSoundElement unit;
    unit.m_ID = TUniqueID{0x2001, 0};
    unit.m_Type = 34;
    unit.m_SubType = 3;
    unit.m_IsRaceUnit = true;
    unit.m_Weapon = 7;
    const struct
    {
        int m_Action;
        std::vector<std::string> m_Files;
    } cases[] = {{8, {"remote.wav", "bow.wav"}}, {2, {"attack.wav", "bow.wav"}}, {3, {"die.wav"}}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.m_Action);
        m_Log.m_Lines.clear();
        // Without this the bow entry would still be busy from the first row, and the second would
        // log attack.wav alone.
        m_Player.ClearBusy();
        m_Player.SfxPlay(&unit, 34, 3, row.m_Action, nullptr);
        std::vector<std::string> played;
        // The prefix is 37 characters long; 38 also takes off the one character after the name.
        for (const std::string& line : m_Log.m_Lines)
            if (line.rfind("CZqSfx::SfxPlay() playing sound file ", 0) == 0)
                played.push_back(line.substr(37, line.size() - 38));
        EXPECT_EQ(played, row.m_Files);
    }
    // Another class attacking plays only its own effect.
    unit.m_IsRaceUnit = false;
    m_Log.m_Lines.clear();
    m_Player.ClearBusy();
    m_Player.SfxPlay(&unit, 34, 3, 8, nullptr);
    EXPECT_EQ(Played("bow.wav"), 0u);
}

TEST_F(CZqSfxTest, OutOfRangeRequestsAreSilentAndUnregisteredOnesSayNoParameters)
{
    m_Log.m_Lines.clear();
    // Each row puts one number outside its bound: type 97, subtype 151, action 10, type -1. None
    // may log or leave a busy mark.
    for (const auto& [type, subType, action] : {std::tuple{97, 0, 1}, {0, 151, 1}, {40, 2, 10}, {-1, 0, 0}})
        m_Player.SfxPlay(nullptr, type, subType, action, nullptr);
    EXPECT_TRUE(m_Log.m_Lines.empty());
    EXPECT_EQ(m_Player.GetBusyCount(), 0u);
    m_Player.SfxPlay(nullptr, 40, 2, 6, nullptr);
    EXPECT_TRUE(
        m_Log.Contains("CZqSfx::SfxGetFname(): No parameters for sound Cast for type 40 subtype 2 \n"));
    // The entry exists after the failed request, although nothing was registered for it.
    EXPECT_NE(m_Player.FindEntry(40, 2, 6), nullptr);
}

TEST_F(CZqSfxTest, RegistrationMakesTheEntryAndRefusesWhatIsOutOfRange)
{
    m_Player.RegisterSfx(40, 2, 4, "nothing*.wav");
    ASSERT_NE(m_Player.FindEntry(40, 2, 4), nullptr);
    EXPECT_EQ(m_Player.FindEntry(40, 2, 4)->GetCount(), 0);
    m_Player.RegisterSfx(40, 2, 4, "walk.wav WALK.WAV die.wav");
    // Names are separated by spaces and compared without regard to case, so WALK.WAV is a
    // duplicate of walk.wav and is dropped.
    EXPECT_EQ(m_Player.FindEntry(40, 2, 4)->m_Names, (std::vector<std::string>{"walk.wav", "die.wav"}));
    m_Player.RegisterSfx(97, 2, 4, "walk.wav");
    m_Player.RegisterSfx(40, 151, 4, "walk.wav");
    m_Player.RegisterSfx(40, 2, 10, "walk.wav");
    EXPECT_EQ(CountLines("reached registed sound with unknown sound type"), 3u);
}
}  // namespace
