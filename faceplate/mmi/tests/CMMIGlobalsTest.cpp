/*
 * Checks the life of the globals object that CreateMMIGlobals builds on a host core: what is set
 * before the controller exists, where the pointers are stored, and what deletion takes back. The
 * fixture saves the process-wide CoreGlobals and GLogger, puts a line logger in place and restores
 * both at the end. A test makes its object through Create() and either deletes it and nulls
 * m_Globals, or leaves it to TearDown. Results are read from the counting core, from the stored
 * pointers and from the logged lines.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <thread>
#include "bedrock/core/tests/TEngineDataFixture.h"
#include "faceplate/mmi/CMMIGlobals.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "faceplate/sound/CZqSoundManager.h"

namespace
{
// A host core object that counts what the globals object calls on it.
class CCountingCore final : public CCoreGlobals
{
public:
    void Attach() override { ++m_Attached; }
    void Release() override { --m_Attached; }
    void OnPlayerIdKnown(CPlayerElement* player) override { m_Players.push_back(player); }
    // A balance, not a total: 1 while a globals object is attached and 0 again once it has
    // released the core.
    int m_Attached = 0;
    std::vector<CPlayerElement*> m_Players;
};

// The globals object on a bare core object in a throw-away install.
class CMMIGlobalsTest : public TEngineDataFixture
{
protected:
    void SetUp() override
    {
        TEngineDataFixture::SetUp();
        // Saved because creation points CoreGlobals at m_Core and deletion leaves it null, which
        // would otherwise leak into later tests.
        m_PreviousCore = CoreGlobals;
        m_PreviousLogger = GLogger;
        GLogger = &m_Log;
    }
    void TearDown() override
    {
        // Runs while GLogger still points at m_Log, since the destructor logs. After a test that
        // nulled m_Globals this deletes null, which does nothing.
        delete static_cast<CBaseGlobal*>(m_Globals);
        CoreGlobals = m_PreviousCore;
        GLogger = m_PreviousLogger;
        TEngineDataFixture::TearDown();
    }
    DMMIHandler* Create()
    {
        DMMIHandler* controller = CreateMMIGlobals(&m_Core, &m_Globals);
        EXPECT_NE(m_Globals, nullptr);
        return controller;
    }

    CLineLogger m_Log;
    CLogger* m_PreviousLogger = nullptr;
    CCoreGlobals* m_PreviousCore = nullptr;
    CCountingCore m_Core;
    CMMIGlobals* m_Globals = nullptr;
};
}  // namespace

TEST_F(CMMIGlobalsTest, TheSoundSwitchIsSetBeforeTheControllerExists)
{
    const struct
    {
        const char* m_Name;
        const char* m_Settings;  // null: no settings.ini
        bool m_Sound;
    } cases[] = {
        {"no settings.ini", nullptr, true},
        {"no [Sound] section", "[Graphics]\nResolutionX=800\n", true},
        {"Active missing", "[Sound]\nVolume=3\n", true},
        {"Active=0", "[Sound]\nActive=0\n", false},
        {"Active=1", "[Sound]\nActive=1\n", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Makes the null case really run without a file; remove() on a missing file is no error.
        std::filesystem::remove(m_Root / "DataFiles" / "settings.ini");
        if (c.m_Settings)
            WriteDataFile("settings.ini", c.m_Settings);
        // The same file name is rewritten for each case, so a cached copy would answer with the
        // previous case's text.
        FlushPrivateProfileCache();
        // Starts from the opposite of the expected value, so a factory that left the switch alone
        // would fail. For Active=0 it starts as true and must end as false.
        m_Core.m_SoundEnabled = !c.m_Sound;
        DMMIHandler* controller = Create();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(m_Core.IsSoundEnabled(), c.m_Sound);
        // The sound manager made its players only with the byte set.
        auto* sound = dynamic_cast<CZqSoundManager*>(controller->GetSoundManager());
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->GetMusic() != nullptr, c.m_Sound);
        delete static_cast<CBaseGlobal*>(m_Globals);
        // Keeps TearDown from deleting the object a second time if a later case stops early.
        m_Globals = nullptr;
    }
}

TEST_F(CMMIGlobalsTest, TheFactoryStoresTheControllerAndTheDestructorTakesItAway)
{
    DMMIHandler* controller = Create();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(m_Core.GetMMIController(), controller);
    EXPECT_EQ(m_Globals->GetController(), controller);
    EXPECT_EQ(CMMIGlobals::GetCurrent(), m_Globals);
    EXPECT_EQ(m_Core.m_Attached, 1);
    EXPECT_EQ(CoreGlobals, &m_Core);
    EXPECT_EQ(controller->GetState(), 0);

    delete static_cast<CBaseGlobal*>(m_Globals);
    m_Globals = nullptr;
    EXPECT_EQ(m_Core.GetMMIController(), nullptr);
    EXPECT_EQ(m_Core.m_Attached, 0);
    EXPECT_EQ(CoreGlobals, nullptr);
    EXPECT_EQ(CMMIGlobals::GetCurrent(), nullptr);
    const std::vector<std::string> lines = m_Log.Lines();
    const auto sound = std::find(lines.begin(), lines.end(), "Deleted Sound subsystem\n");
    const auto destroyed = std::find(lines.begin(), lines.end(), "MMI Destroyed\n");
    ASSERT_NE(sound, lines.end());
    // Needed before the order check: if this line were missing, its iterator would be end() and
    // the sound line would still compare as earlier.
    ASSERT_NE(destroyed, lines.end());
    EXPECT_LT(sound, destroyed);
}

TEST_F(CMMIGlobalsTest, AControllerDeletedThroughItsOwnerIsNotDeletedAgain)
{
    DMMIHandler* controller = Create();
    ASSERT_NE(controller, nullptr);
    // Never started: Shutdown has no thread to join and deletes through the owner.
    controller->Shutdown();
    EXPECT_EQ(m_Globals->GetController(), nullptr);
    EXPECT_EQ(m_Core.GetMMIController(), nullptr);
    delete static_cast<CBaseGlobal*>(m_Globals);
    m_Globals = nullptr;
    // Counts instead of searching, because a second deletion of the controller would show up only
    // as a second line.
    size_t destroyed = 0;
    for (const std::string& line : m_Log.Lines())
        destroyed += line == "MMI Destroyed\n" ? 1 : 0;
    EXPECT_EQ(destroyed, 1u);
}

TEST_F(CMMIGlobalsTest, TheSamePlayerTwiceReachesTheCoreOnce)
{
    (void)Create();
    // Made-up addresses are enough here: the counting core stores and compares the pointers and
    // does not follow them.
    auto* first = reinterpret_cast<CPlayerElement*>(uintptr_t(0x1000));
    auto* second = reinterpret_cast<CPlayerElement*>(uintptr_t(0x2000));
    CBaseGlobal& globals = *m_Globals;
    globals.OnPlayerIdKnown(first);
    globals.OnPlayerIdKnown(first);
    globals.OnPlayerIdKnown(second);
    globals.OnPlayerIdKnown(second);
    // Only a repeat of the player just reported is held back, so the first player goes through
    // again after the second. Five calls become three.
    globals.OnPlayerIdKnown(first);
    EXPECT_EQ(m_Core.m_Players, (std::vector<CPlayerElement*>{first, second, first}));
}
