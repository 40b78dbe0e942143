/*
 * Exercises the content layer's global object through a running test engine. A typical test calls
 * Start with a role, builds elements under the World root with Make, calls m_Content, and checks
 * the result, the log lines or what a recording economy or controller captured. Data files and
 * custom economies have to be in place before Start, because start-up consumes them. The
 * controller is the exception: it is swapped in after Start, and m_Core holds just a raw pointer
 * to it. Stop ends a run, so looping tests can start again with another role or file.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>
#include "bedrock/economy/CRecordingCityEconomy.h"
#include "bedrock/players/CAdminPlayerElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/players/COfflinePlayerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "rulebook/city/CBastilium.h"
#include "rulebook/city/CMilitiaUnit.h"
#include "rulebook/framework/ContentRegistrations.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CCountyPlayer.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/world/CPregenWorldMap.h"
#include "rulebook/world/CSunElement.h"
#include "rulebook/world/CWorldMap.h"
#include "bedrock/map/CMapTableRepository.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "wirebus/CMsg.h"

namespace
{
// The equipment catalogue alone cannot be created.
class TNoEquipmentEconomy : public CRecordingCityEconomy
{
public:
    // Overrides one step and inherits the rest, so the market system is still created and a
    // start-up that fails with this economy fails at the equipment step.
    bool CreateEquipmentSystem() override { return false; }
};

// Order matters: the start-up test compares this list element by element with the first five
// "Deleted " lines of the log. An added or removed entry also needs the literal 5 in that test
// changed.
const std::vector<std::string> c_ContentDeleted = {
    "Deleted Regional System",
    "Deleted Market System",
    "Deleted Skill System",
    "Deleted Name Generator",
    "Deleted Equipment System",
};

// Position of the first line at or after `from` that holds `text`; npos when none.
size_t FindLine(const std::vector<std::string>& lines, const std::string& text, size_t from = 0)
{
    // A `from` at or past the end skips the loop and gives npos, so a caller may pass the position
    // after the last line. The match is a substring match, which lets callers leave out timings
    // and other variable text.
    for (size_t at = from; at < lines.size(); ++at)
        if (lines[at].find(text) != std::string::npos)
            return at;
    return std::string::npos;
}
}  // namespace

// Adds two things to the shared fixture: a factory that places elements in the engine tree, and a
// replaceable recorder standing where the engine expects its interface controller.
class CContentGlobalsTest : public TContentFixture
{
protected:
    void TearDown() override
    {
        // m_Core does not own the recorder, m_MMI does. Clearing the pointer first means the base
        // tear-down runs without a controller and adds nothing to a recorder a test has already
        // examined.
        m_Core.m_MMIController = nullptr;
        TContentFixture::TearDown();
    }

    // An element of class T under the World root (so the engine's tear-down deletes it).
    template <class T>
    T* Make(uint32_t low, TElementState state = esThinking, CBTreeElement* parent = nullptr)
    {
        // The id is built from `low` with a zero second part. Ids are chosen by the caller and
        // differ within one run; looping tests can reuse 0x4000 because Stop comes between the
        // runs.
        T* element = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(low, 0), false);
        // EXPECT is used since ASSERT macros return without a value and so do not compile in a
        // function that returns T*.
        EXPECT_NE(element, nullptr);
        (parent ? parent : static_cast<CBTreeElement*>(m_Core.GetGlobalRoot()))->InsertChild(*element);
        // The state is set after the insertion, so even an element wanted as esDead enters the
        // tree first and is then switched.
        element->SetElementState(state);
        return element;
    }

    // A fresh recording controller as core object member 31.
    CRecordingMMIHandler& UseRecordingController()
    {
        // The assignment destroys the recorder of an earlier call, so a reference kept from that
        // call must not be used again. In return each call starts with empty records, and m_Core
        // is pointed at the new object on the next line.
        m_MMI = std::make_unique<CRecordingMMIHandler>();
        m_Core.m_MMIController = m_MMI.get();
        return *m_MMI;
    }

    // Owns the recorder for as long as the test object lives; null until UseRecordingController is
    // called.
    std::unique_ptr<CRecordingMMIHandler> m_MMI;
};

TEST_F(CContentGlobalsTest, StartUpRunsItsStepsInOrderAndTearsDownBeforeTheEngine)
{
    // Has to come before Start, because the checks below look for log lines written during
    // start-up itself.
    LogEverything();
    Start(prClient);
    EXPECT_EQ(ContentGlobals, m_Content);
    EXPECT_EQ(CUnitElement::s_SkillSystem, m_Content->GetSkillSystem());
    EXPECT_EQ(CAvatarPlayer::map_SkillSystem, m_Content->GetSkillSystem());
    EXPECT_NE(CUnitElement::s_EquipmentSystem, nullptr);
    ASSERT_NE(m_Core.GetDefaultUnitElement(), nullptr);
    // Type 33 is the unit element's entry in the type manager. The cast brings both sides to
    // CEngineElement*, so the same base pointer is compared and not two differently typed ones.
    EXPECT_EQ(static_cast<CEngineElement*>(m_Core.GetDefaultUnitElement()),
              m_Core.GetEngineElementTypeMngr()->GetDefaultElement(33));
    // Stopped here and not left to TearDown, so that the cleared static pointers and the "Deleted"
    // lines can be checked within the test.
    Stop();
    EXPECT_EQ(CUnitElement::s_SkillSystem, nullptr);
    EXPECT_EQ(CUnitElement::s_EquipmentSystem, nullptr);
    EXPECT_EQ(CAvatarPlayer::map_SkillSystem, nullptr);
    EXPECT_EQ(ContentGlobals, nullptr);

    const std::vector<std::string> lines = LogTexts(prClient);
    size_t at = 0;
    for (const char* step : {"Content Loaded with Graphics", "mili to load files", "AI Info for _ERROR_SKILL_",
                             "Market System: Finished reading constants", "Registered RaceUnit Constants",
                             "mili to load Constants", "Default element", "mili to load AI",
                             "RaceUnit MMI prototypes", "mili to Create Content Globals"})
    {
        SCOPED_TRACE(step);
        const size_t found = FindLine(lines, step, at);
        ASSERT_NE(found, std::string::npos);
        at = found + 1;
    }

    // rfind with position 0 can match only at the start of the line, which makes this a prefix
    // test and leaves out lines that merely contain the word.
    std::vector<std::string> deleted;
    for (const std::string& line : lines)
        if (line.rfind("Deleted ", 0) == 0)
            deleted.push_back(line);
    // Guards the begin() + 5 and deleted[5] below: the five content lines plus at least one engine
    // line must exist. That sixth line being "Deleted Diplomacy" shows that content is torn down
    // before the engine.
    ASSERT_GE(deleted.size(), c_ContentDeleted.size() + 1);
    EXPECT_EQ(std::vector<std::string>(deleted.begin(), deleted.begin() + 5), c_ContentDeleted);
    EXPECT_EQ(deleted[5], "Deleted Diplomacy");
}

TEST_F(CContentGlobalsTest, AFailedMarketOrEquipmentSystemStopsTheStartUp)
{
    // In this style the child process runs the test again from its beginning up to the death
    // statement, so Start happens only in the child and the parent has no engine running between
    // the two checks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto economy = std::make_unique<CRecordingCityEconomy>();
            economy->SetSystemsReadable(false);
            Start(prClient, std::move(economy));
        },
        "Assertion on Condition res");
    EXPECT_DEATH(Start(prClient, std::make_unique<TNoEquipmentEconomy>()), "Assertion on Condition res");
}

TEST_F(CContentGlobalsTest, RecordingEconomyRunsTheMarketAndEquipmentSteps)
{
    auto owned = std::make_unique<CRecordingCityEconomy>();
    CRecordingCityEconomy* economy = owned.get();
    Start(prClient, std::move(owned));
    const std::vector<std::string> calls = economy->GetCalls();
    const std::vector<std::string> expected = {"CreateMarketSystem", "CreateEquipmentSystem", "RegisterMarketMessages",
                                               "RegisterEquipmentMMIResources"};
    // Keeps the calls named in `expected` and drops the rest, while preserving their order.
    // Unrelated economy calls therefore do not matter, but a repeated, missing or swapped step
    // does.
    std::vector<std::string> steps;
    for (const std::string& call : calls)
        if (std::find(expected.begin(), expected.end(), call) != expected.end())
            steps.push_back(call);
    EXPECT_EQ(steps, expected);
    // Without its own equipment catalogue no element reaches one.
    EXPECT_EQ(CUnitElement::s_EquipmentSystem, nullptr);
}

TEST_F(CContentGlobalsTest, CheckElementPairAppliesEveryRuleThatMatches)
{
    Start(prClient);
    auto* county = Make<CCountyPlayer>(0x2000);
    auto* avatar = Make<CAvatarPlayer>(0x4000);
    auto* admin = Make<CAdminPlayerElement>(0x6000);
    auto* place = Make<CPlaceElement>(0x4001);
    auto* unit = Make<CRaceUnit>(0x4002);
    auto* dead = Make<CAvatarPlayer>(0x8000, esDead);
    auto* fortress = Make<CBastilium>(0x2001);
    // Each row gives a type to create, where, for whom, and the verdict. Being allowed by one rule
    // is not enough: type 70 for a county passes in the county itself, yet fails in a unit and
    // also fails for an avatar. The dead and null rows use type 85, which the "sun anywhere alive"
    // row shows to be accepted in a plain unit, so their refusal comes from the target or player
    // and not from the type.
    const struct
    {
        const char* m_Name;
        uint8_t m_Type;
        CBaseElement* m_Target;
        CPlayerElement* m_Player;
        bool m_Allowed;
    } cases[] = {
        {"dead target", 85, dead, avatar, false},
        {"null target", 85, nullptr, avatar, false},
        {"null player", 85, avatar, nullptr, false},
        {"sun anywhere alive", 85, unit, avatar, true},
        {"unit for a county", 34, county, county, false},
        {"unit for an avatar", 34, avatar, avatar, true},
        {"mine by a county", 70, county, county, true},
        {"mine by an avatar", 70, avatar, avatar, false},
        {"mineral county in county", 68, county, county, true},
        {"mineral in an avatar", 68, avatar, county, false},
        {"wandering effect county", 93, county, county, true},
        {"wandering effect avatar", 93, county, avatar, false},
        {"admin eye admin", 94, admin, admin, true},
        {"admin eye avatar", 94, admin, avatar, false},
        {"marker in a player", 87, avatar, avatar, true},
        {"marker in a place", 87, place, avatar, false},
        {"militia in a bastilium", 37, fortress, avatar, true},
        {"militia in an avatar", 37, avatar, avatar, false},
        {"item in a player", 71, avatar, avatar, true},
        {"item in a place", 76, place, avatar, false},
        {"place in a player", 48, avatar, avatar, true},
        {"place in a place", 49, place, avatar, true},
        {"place in a unit", 50, unit, avatar, false},
        // Listed types are checked by the family rules too: a mine is a place.
        {"mine by a county in a unit", 70, unit, county, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(m_Content->CheckElementPair(c.m_Type, 0, c.m_Target, c.m_Player, 0, 0, 0), c.m_Allowed);
    }
}

TEST_F(CContentGlobalsTest, OnElementCreatedRecountsTheBastiliumsMilitia)
{
    Start(prClient);
    auto* avatar = Make<CAvatarPlayer>(0x4000);
    // The avatar is made its own controller and then that of the bastilium as well, so both belong
    // to the same player before the militia is added.
    avatar->SetSubTreeController(avatar);
    auto* fortress = Make<CBastilium>(0x4001, esThinking, avatar);
    fortress->SetSubTreeController(avatar);
    auto* first = Make<CMilitiaUnit>(0x4002, esThinking, fortress);
    Make<CMilitiaUnit>(0x4003, esDead, fortress);
    auto* second = Make<CMilitiaUnit>(0x4004, esThinking, avatar);
    m_Content->OnElementCreated(first);
    // Three militia units exist, but only the two below the bastilium count. The esDead one is
    // included, so the recount goes by place in the tree and not by state.
    EXPECT_EQ(fortress->GetMilitiaCount(), 2);
    // A militia unit outside a bastilium changes nothing.
    fortress->SetMilitiaCount(7);
    // The count was set to 7 as a marker. A recount would put it back to 2, so finding 7
    // afterwards proves that the count was left alone.
    m_Content->OnElementCreated(second);
    EXPECT_EQ(fortress->GetMilitiaCount(), 7);
}

TEST_F(CContentGlobalsTest, OnConnectionStage6GreetsOrAnnouncesTheClientPlayer)
{
    // An avatar without a unit is announced and one with a unit is greeted, never both. The other
    // player kinds get neither, and admin and offline players switch the controller to admin mode
    // 2. The last row repeats the first with another role to show that the announcement depends on
    // the client role.
    const struct
    {
        const char* m_Name;
        int32_t m_Role;
        int m_Kind;  // 0 avatar, 1 avatar with a unit, 2 county, 3 admin, 4 offline
        bool m_Announced;
        bool m_Greeted;
        int m_AdminMode;
    } cases[] = {
        {"new avatar", prClient, 0, true, false, 0},
        {"avatar with a unit", prClient, 1, false, true, 0},
        {"county player", prClient, 2, false, false, 0},
        {"admin player", prClient, 3, false, false, 2},
        {"offline player", prClient, 4, false, false, 2},
        {"new avatar outside the client role", prOfflineClient, 0, false, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The role is fixed at start-up, so every row needs its own Start and Stop. The recorder
        // is installed afterwards and holds nothing from earlier rows.
        Start(c.m_Role);
        CRecordingMMIHandler& mmi = UseRecordingController();
        CPlayerElement* player = nullptr;
        switch (c.m_Kind)
        {
        case 0:
        case 1:
            player = Make<CAvatarPlayer>(0x4000);
            break;
        case 2: player = Make<CCountyPlayer>(0x4000); break;
        case 3: player = Make<CAdminPlayerElement>(0x4000); break;
        default: player = Make<COfflinePlayerElement>(0x4000); break;
        }
        player->SetSubTreeController(player);
        // The unit goes below the player, and before the stage 6 call, since its presence is what
        // turns the announcement into a greeting.
        if (c.m_Kind == 1)
            Make<CRaceUnit>(0x4001, esThinking, player);
        // Must be set before the call below: OnConnectionStage6 asserts that its argument is the
        // core's client player, as the test for a player of another type shows.
        m_Core.m_ClientPlayerElement = player;
        m_Content->OnConnectionStage6(player);
        // The flags are gathered over all posts, so neither order nor repetition matters. A
        // greeting may be any sound from 18 to 27, and it must carry the player's address as
        // second parameter; the announcement has the fixed notice 5 and sound 17.
        bool notice = false, announceSound = false, greeting = false;
        for (const auto& post : mmi.GetPosts())
        {
            notice = notice || (post.m_Code == mmcGameNotice && post.m_First == 5);
            announceSound = announceSound || (post.m_Code == mmcElementSound && post.m_First == 17);
            greeting = greeting || (post.m_Code == mmcElementSound && post.m_First >= 18 && post.m_First <= 27 &&
                                    post.m_Second == reinterpret_cast<TMMIParam>(player));
        }
        // The text bubble itself needs the avatar on the map (the engine's shout rule).
        EXPECT_EQ(notice, c.m_Announced);
        EXPECT_EQ(announceSound, c.m_Announced);
        EXPECT_EQ(greeting, c.m_Greeted);
        EXPECT_EQ(mmi.GetAdminMode(), c.m_AdminMode);
        // Stop deletes the elements in the tree, the player among them, so the core's pointer to
        // it is dropped first.
        m_Core.m_ClientPlayerElement = nullptr;
        m_Core.m_MMIController = nullptr;
        Stop();
    }
}

TEST_F(CContentGlobalsTest, OnConnectionStage6EndsTheSessionOnAPlayerOfAnotherType)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Start(prClient);
    auto* player = Make<CPlayerElement>(0x4000);
    m_Core.m_ClientPlayerElement = player;
    m_Content->OnConnectionStage6(player);
    // ASSERT because the exit code and reason below mean something only once an end was requested.
    // The request does not end the process at once; the call returns and the test goes on.
    ASSERT_TRUE(m_Core.IsProcessEndRequested());
    EXPECT_EQ(m_Core.GetRequestedExitCode(), 3);
    EXPECT_STREQ(m_Core.GetProcessEndReason(),
                 "the server made the client player a PlayerElement (2), which this client cannot play");
    auto* other = Make<CAvatarPlayer>(0x6000);
    // A perfectly playable avatar still dies here, since m_ClientPlayerElement still names the
    // first player. The check is on identity, not on type.
    EXPECT_DEATH(m_Content->OnConnectionStage6(other), "GetClientPlayerElement");
    m_Core.m_ClientPlayerElement = nullptr;
}

// Without "MaxElementSize" (no Client.ini, a garbled one, a value below the largest content
// class) the element chunk still fits every content class, and the client starts.
TEST_F(CContentGlobalsTest, ContentClassesFitWhateverClientIniSays)
{
    // Taken from the registration table and not written as a number, so a content class that grows
    // or is added raises the limit by itself.
    size_t largest = 0;
    for (const TContentTypeRow& row : GetContentTypeRows())
        largest = std::max(largest, row.m_ClassSize);
    const struct
    {
        const char* m_Name;
        const char* m_ClientIni;  // null: removed
    } cases[] = {
        {"removed", nullptr},
        {"garbled", "\x01\x02 \xff\xfe==\n"},
        {"too small", "[NoCommAlloc]\nMaxElementSize=1536\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Without this the "removed" row would run with whatever file is already there. remove()
        // does not throw when the file is absent.
        std::filesystem::remove(m_Root / "DataFiles" / "Client.ini");
        if (c.m_ClientIni)
            WriteDataFile("Client.ini", c.m_ClientIni);
        // Profile files are read through a cache. It is emptied after the file changes and before
        // Start, or a row could see the settings of the row before it.
        FlushPrivateProfileCache();
        Start(prNoCommClient);
        EXPECT_GE(m_Core.GetElementsAllocator()->ChunkSize(), largest);
        EXPECT_NE(m_Core.GetEngineElementTypeMngr()->GetDefaultElement(33), nullptr);
        Stop();
    }
}

TEST_F(CContentGlobalsTest, AIMachineNamesAreLookedUpExactly)
{
    Start(prNoCommClient);
    const struct
    {
        const char* m_Name;
        int32_t m_Index;
        bool m_Found;
    } cases[] = {
        {"_NULL_AI_MACHINE_", 0, true},
        {"", 1, true},
        {"_MOVEMENT_AI_MACHINE_", 3, true},
        {"_KPOCKET_AI_MACHINE_", 34, true},
        {"_AVATAR_PLAYER_AI_", 32, true},
        {"_kpocket_ai_machine_", 0, false},
        {"_NO_SUCH_MACHINE_", 0, false},
        {nullptr, 0, false},
    };
    // Called through the base class reference, which is how engine code that knows only
    // CBaseGlobal reaches the lookup.
    CBaseGlobal& globals = *m_Content;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name ? c.m_Name : "null");
        // Starts as the opposite of the expected answer, so a lookup that forgets to write `found`
        // fails. The flag is needed because a miss returns index 0, which is also the valid index
        // of "_NULL_AI_MACHINE_".
        bool found = !c.m_Found;
        EXPECT_EQ(globals.GetAIMachineIndex(c.m_Name, found), c.m_Index);
        EXPECT_EQ(found, c.m_Found);
    }
}

TEST_F(CContentGlobalsTest, RecordsAreFoundByBothKeysInTheirBucket)
{
    Start(prNoCommClient);
    // The bucket is (A * 35 + B * 7) & 0x1ff, giving 0 to 511. For (0, 74) that is 518 & 511 = 6,
    // and for (-1, -1) it is 470. The expected values are written with unsigned operands since the
    // same products in signed int would overflow, which is undefined.
    const struct
    {
        int32_t m_A;
        int32_t m_B;
        uint32_t m_Bucket;
    } cases[] = {{1, 0, 35}, {0, 1, 7}, {0, 74, 6}, {INT_MIN, INT_MAX, (0x80000000u * 35u + 0x7FFFFFFFu * 7u) & 0x1ff}, {-1, -1, (0xFFFFFFFFu * 35u + 0xFFFFFFFFu * 7u) & 0x1ff}};
    for (const auto& c : cases)
        EXPECT_EQ(CContentGlobals::RecordBucket(c.m_A, c.m_B), c.m_Bucket) << c.m_A << " " << c.m_B;
    TContentRecord* first = m_Content->FindOrCreateRecord(0, 74);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_KeyA, 0);
    EXPECT_EQ(first->m_KeyB, 74);
    // A mark in the payload, read back at the end to show that adding a record to the same bucket
    // neither replaced nor reset this one.
    first->m_Data[0] = 9;
    EXPECT_EQ(m_Content->FindOrCreateRecord(0, 74), first);
    // The keys are not interchangeable: (74, 0) gives 2590 & 511 = 30, another bucket than 6.
    EXPECT_NE(m_Content->FindOrCreateRecord(74, 0), first);
    // (0, 74) and (0, 74 + 512) share bucket 6 and stay two records.
    TContentRecord* sameBucket = m_Content->FindOrCreateRecord(0, 74 + 512);
    EXPECT_NE(sameBucket, first);
    EXPECT_EQ(m_Content->FindOrCreateRecord(0, 74)->m_Data[0], 9);
}

TEST_F(CContentGlobalsTest, PrototypeDescriptionFallsBackToTheRaceUnitThenToError)
{
    Start(prNoCommClient);
    EngineElementTypeMngr& classes = *m_Core.GetEngineElementTypeMngr();
    auto* raceUnit = dynamic_cast<CBaseElement*>(classes.GetDefaultElement(34));
    ASSERT_NE(raceUnit, nullptr);
    std::u16string text;
    // The sample has no race unit prototype of subtype 3: the default race unit describes itself.
    m_Content->GetPrototypeDescription(text, 34, 3, 1);
    EXPECT_EQ(text, raceUnit->GetDescription(1));
    // Type 250 gets the race unit's text too, so the fallback is tied to type 34 and not to the
    // type asked for. The last argument is passed on to GetDescription, 1 above and 0 here.
    m_Content->GetPrototypeDescription(text, 250, 0, 0);
    EXPECT_EQ(text, raceUnit->GetDescription(0));
    TPrototypeEntry* entry = classes.GetDefaultEntry(34);
    // Emptying the default entry of type 34 takes away the last fallback. The element is put back
    // before the check, so the type manager is whole again whatever the check says.
    CEngineElement* kept = entry->m_Element;
    entry->m_Element = nullptr;
    m_Content->GetPrototypeDescription(text, 34, 0, 0);
    entry->m_Element = kept;
    EXPECT_EQ(text, u"<ERROR>");
}

TEST_F(CContentGlobalsTest, PostLoadRegistersGraphicAndSoundNames)
{
    // Keys are hexadecimal subtypes, with or without 0x: "1A" is 0x1A and "0x03" is 3. "100" is
    // 256, which does not fit a byte and is logged. The empty value and the key that is no number
    // register nothing, and Store is listed without a section of its own.
    WriteDataFile("Gfx.ini", "[Types]\nRaceUnit=\nMineral=\nStore=\n"
                             "[RaceUnit]\n0=unit_a.k3o\n1A=model_b\n2=\nxyz=not_a_subtype\n100=not_a_byte\n"
                             "[Mineral]\n0x03=mineral.k3o\n");
    WriteDataFile("Sound.ini", "[Types]\nSunElement=\n[SunElement]\n0=dawn.wav\n");
    Start(prNoCommClient);
    struct TSeen
    {
        int m_Kind;
        int m_Type;
        int m_SubType;
        std::string m_Text;
        int m_Extra;
        bool operator==(const TSeen&) const = default;
    };
    for (bool sound : {false, true})
    {
        SCOPED_TRACE(sound);
        // A new recorder for each pass, so the second PostLoad is judged without the resources of
        // the first.
        CRecordingMMIHandler& mmi = UseRecordingController();
        m_Core.m_SoundEnabled = sound;
        m_Content->PostLoad();
        std::vector<TSeen> names;
        std::vector<TSeen> last;
        for (const auto& r : mmi.GetResources())
        {
            // Only names of kinds 10 and 11 for the three types under test are kept, because
            // PostLoad hands over other resources too. `last` takes everything, with the text
            // blanked and m_Number in place of m_Extra.
            if ((r.m_Kind == 10 || r.m_Kind == 11) && (r.m_Type == 34 || r.m_Type == 68 || r.m_Type == 85))
                names.push_back({r.m_Kind, r.m_Type, r.m_SubType, r.m_Text, r.m_Extra});
            last.push_back({r.m_Kind, r.m_Type, r.m_SubType, "", r.m_Number});
        }
        // The sample race unit's prototype file names its own model first.
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names[0].m_Type, 34);
        EXPECT_NE(names[0].m_Text.find("SampleUnit.k3o"), std::string::npos) << names[0].m_Text;
        // Dropped after its own check, so that what remains is exactly what the two ini files
        // contributed.
        names.erase(names.begin());
        std::vector<TSeen> expected = {{11, 34, 0, "unit_a.k3o", 0}, {11, 34, 0x1A, "model_b", 0}, {11, 68, 3, "mineral.k3o", 0}};
        // The sound line appears only while m_SoundEnabled is set; the graphic lines are the same
        // in both passes.
        if (sound)
            expected.push_back({10, 85, 0, "dawn.wav", 4});
        EXPECT_EQ(names, expected);
        // Keeps last.end() - 4 inside the vector. The tail check shows that the entries for types
        // 6 and 4 come after all the names.
        ASSERT_GE(last.size(), 4u);
        const std::vector<TSeen> tail(last.end() - 4, last.end());
        EXPECT_EQ(tail, (std::vector<TSeen>{{0, 6, 0, "", 0}, {4, 6, 0, "", 0}, {0, 4, 0, "", 0}, {4, 4, 0, "", 0}}));
    }
    // Without an interface controller nothing is handed on and nothing fails.
    m_Core.m_MMIController = nullptr;
    m_Content->PostLoad();
    Stop();
    const std::vector<std::string> lines = LogTexts(prNoCommClient);
    EXPECT_NE(FindLine(lines, "No section Store in file ../DataFiles/Gfx.ini"), std::string::npos);
    EXPECT_NE(FindLine(lines, "Subtype 100 of RaceUnit in file ../DataFiles/Gfx.ini is out of range"), std::string::npos);
}

// The shipped file gives the graphic types their lines: the default definition and the
// markers the view draws.
TEST_F(CContentGlobalsTest, PostLoadRegistersTheShippedGraphicLines)
{
    // No Gfx.ini is written here, so PostLoad reads the one the fixture provides, and the lines
    // are read back through the recorder's resource manager.
    Start(prNoCommClient);
    CRecordingMMIHandler& mmi = UseRecordingController();
    m_Content->PostLoad();
    CResManager* resources = mmi.GetResManager();
    EXPECT_EQ(resources->GetObjectDefinitionLine(14, 0), "SamplePlaceholder.k3o 1.0 NoRandomRotation");
    // Only presence is checked, so the files named for these subtypes may change. The int casts in
    // the message matter because a uint8_t would be printed as a character.
    for (const auto& [type, subType] : std::vector<std::pair<uint8_t, uint8_t>>{{14, 2}, {15, 17}, {15, 19}, {15, 23}, {15, 25}, {18, 1}, {19, 0}, {20, 0}})
        EXPECT_NE(resources->GetObjectDefinitionLine(type, subType), "") << int(type) << ", " << int(subType);
}

TEST_F(CContentGlobalsTest, PostLoadStopsOnAnUnregisteredClassName)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An unknown class name under [Types] is fatal, unlike a known class without a section, which
    // is just logged. The assertion fires inside Start, so start-up itself reads this file.
    WriteDataFile("Gfx.ini", "[Types]\nNoSuchClass=\n");
    EXPECT_DEATH(Start(prNoCommClient), "type != -1");
}

TEST_F(CContentGlobalsTest, TheSunIsKeptFromItsInstanceUntilItGoes)
{
    Start(prNoCommClient);
    auto* sun = Make<CSunElement>(0x7001);
    // Creating the element and putting it in the tree does not register it as the sun;
    // InitInstance does.
    EXPECT_EQ(m_Content->GetSunElement(), nullptr);
    // The sun's own creation message is fed back to it, which avoids building one by hand. The
    // test owns the message and frees it with CMsg_delete.
    CMsg* msg = sun->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    EXPECT_TRUE(sun->InitInstance(*msg));
    CMsg_delete(msg);
    EXPECT_EQ(m_Content->GetSunElement(), sun);
    // Out of the tree and the tick lists first, as the engine's tear-down takes elements.
    static_cast<CBTreeElement*>(sun)->RemoveSubTree();
    m_Core.GetTimer()->RemoveFromTickList(*sun);
    delete static_cast<CEngineElement*>(sun);
    // Deleting the sun must clear the pointer kept by the content object, or later users would
    // reach a freed element.
    EXPECT_EQ(m_Content->GetSunElement(), nullptr);
}

TEST_F(CContentGlobalsTest, MapsArePricedByTableZeroAndOnlyWorldMapsTakeCommands)
{
    Start(prNoCommClient);
    const CMapTableRepository& tables = *m_Core.GetMapTableRepository();
    auto* world = Make<CWorldMap>(0x4);
    auto* pregen = Make<CPregenWorldMap>(0x5);
    auto* place = Make<CPlaceElement>(0x4001);
    // The casts give the list one element type. A place is a CBaseMap as well and shares the
    // prices of table 0, so the two kinds differ here only in taking movement commands.
    for (CBaseMap* map : {static_cast<CBaseMap*>(world), static_cast<CBaseMap*>(pregen),
                          static_cast<CBaseMap*>(place)})
    {
        EXPECT_EQ(map->GetMovementCostTable(), tables.GetCostTable(0));
        EXPECT_EQ(map->GetTerrainEquivalenceTable(), tables.GetEquivalenceTable(0));
        EXPECT_EQ(map->GetFlyCost(), static_cast<uint16_t>(tables.GetFlyCost(0)));
        EXPECT_EQ(map->GetHeightCostFactor(), static_cast<uint16_t>(tables.GetChangingHeightCost(0)));
    }
    EXPECT_TRUE(world->AllowsMovementCommands());
    EXPECT_TRUE(pregen->AllowsMovementCommands());
    EXPECT_FALSE(place->AllowsMovementCommands());
    // The world map computes every cell.
    TTerrain terrain = 0;
    EXPECT_TRUE(world->GetTerrainAt(CMapLocation(world, 3, 4), terrain));
}
