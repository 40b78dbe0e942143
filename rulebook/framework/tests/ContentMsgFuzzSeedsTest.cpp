#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "rulebook/framework/fuzz/TContentMsgFuzzInput.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/skills/CSkillSystem.h"

namespace
{
const std::filesystem::path c_Seeds = std::filesystem::path(QV_SOURCE_DIR) / "rulebook/framework/fuzz/seeds";

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// With QV_WRITE_CONTENT_SEEDS set, `input` is written anew as the seed `name`.
void WriteSeedWhenAsked(const char* name, const std::vector<uint8_t>& input)
{
    if (!std::getenv("QV_WRITE_CONTENT_SEEDS"))
        return;
    std::ofstream out(c_Seeds / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
}

// One fuzz record carrying `msg` for element `target`; the message is freed.
void AppendRecord(std::vector<uint8_t>& input, uint8_t kind, uint8_t target, CMsg* msg)
{
    ASSERT_NE(msg, nullptr);
    const uint32_t length = msg->GetDataLen();
    input.insert(input.end(), {kind, target, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)});
    input.insert(input.end(), msg->GetBody(), msg->GetBody() + length);
    CMsg_delete(msg);
}

// No line of `log` is a refusal; each one found is named.
void ExpectNoRecoverableError(const TRecordingLogger& log)
{
    EXPECT_EQ(log.Count("Recoverable error."), 0u);
    for (const std::string& line : log.m_Lines)
        if (line.rfind("Recoverable error.", 0) == 0)
            ADD_FAILURE() << line;
}
}  // namespace

// The checked-in seeds of the content message fuzzer, replayed in the ordinary build (and so
// under the sanitizers): "built-" seeds are the classes' own messages and apply without a
// complaint; "found-" seeds are inputs the fuzzer once stopped on.
class ContentMsgFuzzSeedsTest : public TContentElementFixture
{
protected:
    // Plays `input` without a world: every element it makes is gone at its end.
    void PlayLeavingNoElement(CAllocator& messages, const std::vector<uint8_t>& input)
    {
        CAllocator& elements = *m_Core.GetElementsAllocator();
        const uint32_t inUse = elements.GetTotalChunks() - elements.GetAvailableChunks();
        ContentMsgFuzzInput::Play(m_Core, messages, input.data(), input.size());
        EXPECT_EQ(elements.GetTotalChunks() - elements.GetAvailableChunks(), inUse);
    }

    // With QV_WRITE_CONTENT_SEEDS set, the "built-" seeds are written anew first: each class's
    // four messages from a fresh element, then ticks; and a unit whose four effect slots the
    // server sets, ticked until they end.
    void WriteBuiltSeeds()
    {
        using namespace ContentMsgFuzzInput;
        std::vector<CMapLocatedElement*> elements = {
            ContentMsgFuzzInput::Make<CFightingElement>(m_Core, c_FirstID), ContentMsgFuzzInput::Make<CUnitElement>(m_Core, c_FirstID + 1),
            ContentMsgFuzzInput::Make<CPlaceElement>(m_Core, c_FirstID + 2), ContentMsgFuzzInput::Make<CStoreElement>(m_Core, c_FirstID + 3),
            ContentMsgFuzzInput::Make<CStoreStock>(m_Core, c_FirstID + 4)};
        const char* const names[] = {"fighting", "unit", "place", "store", "stock"};
        for (uint8_t k = 0; k < c_Elements; ++k)
        {
            std::vector<uint8_t> input = {3};
            AppendRecord(input, 0, k, elements[k]->BuildCreatePrototypeMsg());
            AppendRecord(input, 1, k, elements[k]->BuildCreateInstanceMsg());
            input.push_back(4);
            AppendRecord(input, 2, k, elements[k]->BuildUpdateInstanceMsg());
            AppendRecord(input, 3, k, elements[k]->BuildAdditionalDataMsg());
            input.insert(input.end(), {4, 4});
            std::ofstream out(c_Seeds / (std::string("built-") + names[k]), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
        }
        // The unit's four effect slots set by the server, then ticks until their timers end.
        std::vector<uint8_t> input = {5};
        AppendRecord(input, 1, 1, elements[1]->BuildCreateInstanceMsg());
        const char* const effects[] = {"Strength Of Stone", "Mending", "Sandstorm", "Borrowed Time"};
        std::vector<uint8_t> change = {0, 0, 0, 0, 0, 0, 0, 0, CUnitElement::c_ElementType, 12};
        for (uint8_t slot = 0; slot < CUnitElement::UE_MAX_EFFECTS; ++slot)
        {
            const uint8_t at = static_cast<uint8_t>(CUnitElement::c_FirstEffectAttribute + 3 * slot);
            const uint8_t values[] = {CUnitElement::s_SkillSystem->GetEffectIndexByName(effects[slot]), 3, 0x85};
            for (uint8_t i = 0; i < 3; ++i)
                change.insert(change.end(), {CHAR_ATTRIB, static_cast<uint8_t>(at + i), values[i], 0});
        }
        input.insert(input.end(), {c_ChangeAttributeKind, 1, static_cast<uint8_t>(change.size()), 0});
        input.insert(input.end(), change.begin(), change.end());
        input.insert(input.end(), {4, 4, 4, 4});
        std::ofstream out(c_Seeds / "built-effect-slots", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
        DeleteAll(elements);
        WriteWorldSeed();
        WriteUnitsSeed();
        WriteCitySeeds();
    }

    // The world's unit U with the thing T and the place P: U picks T up, uses it, drops it,
    // is ordered to pick it again, goes into P and out, and gives T to a fighter, which is
    // refused; then T's and P's own three layer messages.
    void WriteUnitsSeed()
    {
        using namespace ContentMsgFuzzInput;
        std::vector<uint8_t> input = {7};
        auto id = [](uint32_t low) { return std::vector<uint8_t>{static_cast<uint8_t>(low), static_cast<uint8_t>(low >> 8), 0, 0, 0, 0, 0, 0}; };
        auto cell = [](int32_t x, int32_t y) {
            std::vector<uint8_t> out;
            for (int32_t v : {x, y})
                for (int i = 0; i < 4; ++i)
                    out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
            return out;
        };
        auto join = [](std::vector<std::vector<uint8_t>> parts) {
            std::vector<uint8_t> out;
            for (const auto& part : parts)
                out.insert(out.end(), part.begin(), part.end());
            return out;
        };
        auto record = [&](uint16_t msgId, std::vector<uint8_t> body) {
            const auto which = static_cast<uint8_t>(std::find(std::begin(c_UnitItemMsgs), std::end(c_UnitItemMsgs), msgId) - c_UnitItemMsgs);
            input.insert(input.end(), {c_UnitItemKind, which, static_cast<uint8_t>(body.size()), 0});
            input.insert(input.end(), body.begin(), body.end());
            input.insert(input.end(), {4, 4});
        };
        record(207, id(c_WorldThingID));
        record(209, join({id(c_WorldThingID), {6, 1}}));
        record(208, id(c_WorldThingID));
        record(205, join({id(c_WorldThingID), {3}}));
        record(230, join({id(0), id(c_WorldPlaceID), cell(3, 3)}));
        record(232, {});
        record(233, join({id(0), id(c_WorldMapID), cell(42, 41)}));
        record(207, id(c_WorldThingID));
        record(203, join({id(c_FighterIDs[0]), id(c_WorldThingID)}));
        auto* thing = CreateElementInChunk<CItemElement>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(c_WorldThingID, 0), false);
        auto* place = CreateElementInChunk<CPlaceElement>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(c_WorldPlaceID, 0), false);
        const uint8_t kinds[3] = {c_UnitItemMsgCount, c_UnitItemMsgCount + 1, c_UnitItemMsgCount + 2};
        AppendRecord(input, c_UnitItemKind, kinds[0], thing->BuildCreateInstanceMsg());
        AppendRecord(input, c_UnitItemKind, kinds[1], thing->BuildUpdateInstanceMsg());
        AppendRecord(input, c_UnitItemKind, kinds[2], thing->BuildAdditionalDataMsg());
        AppendRecord(input, c_UnitItemKind, kinds[0] + 3, place->BuildCreateInstanceMsg());
        AppendRecord(input, c_UnitItemKind, kinds[1] + 3, place->BuildUpdateInstanceMsg());
        AppendRecord(input, c_UnitItemKind, kinds[2] + 3, place->BuildAdditionalDataMsg());
        input.insert(input.end(), {4, 4});
        delete thing;
        delete place;
        std::ofstream out(c_Seeds / "world-units", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    }

    // The city's six elements: each one's four layer messages from a fresh element, then the
    // server's 297 that starts the industry building, ticked until it is built; and the
    // market's four messages with full tables of factor 1.5, then a 257 cut short.
    void WriteCitySeeds()
    {
        using namespace ContentMsgFuzzInput;
        std::vector<CMapLocatedElement*> city = MakeCityElements(m_Core);
        std::vector<uint8_t> input = {9};
        for (uint8_t k = 0; k < c_CityElements; ++k)
        {
            const uint8_t at = static_cast<uint8_t>(c_CityMsgCount * k);
            AppendRecord(input, c_CityKind, at, city[k]->BuildCreatePrototypeMsg());
            AppendRecord(input, c_CityKind, at + 1, city[k]->BuildCreateInstanceMsg());
            AppendRecord(input, c_CityKind, at + 2, city[k]->BuildUpdateInstanceMsg());
            AppendRecord(input, c_CityKind, at + 3, city[k]->BuildAdditionalDataMsg());
        }
        DeleteAll(city);
        // Start flag, level 40, level value 7; the id is the industry building's.
        input.insert(input.end(), {c_CityKind, 4, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 40, 7, 0, 0, 0});
        input.insert(input.end(), 24, 4);
        std::ofstream(c_Seeds / "city-layers", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));

        const CMsgRegistry& registry = m_Core.GetComm()->GetRegistry();
        std::vector<uint8_t> market = {9};
        for (uint8_t which = 6; which < c_CityMsgCount; ++which)
        {
            const auto id = static_cast<uint16_t>(c_FirstMarketMsg + which - 6);
            const uint32_t length = id == 258 ? 12 : registry.GetLargestBodySize(id);
            market.insert(market.end(), {c_CityKind, which, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)});
            for (uint32_t i = 0; i < length / 4; ++i)
                market.insert(market.end(), {0x00, 0x00, 0xC0, 0x3F});  // 1.5f; 258: three values
        }
        market.insert(market.end(), {c_CityKind, 8, 3, 0, 1, 2, 3, 4});
        std::ofstream(c_Seeds / "city-market", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(market.data()), static_cast<std::streamsize>(market.size()));
    }

    // The fighters of the small world: B's blow struck on A (the client's), A's experience,
    // kamikaze on and off, B's killer named, then 65535 damage on B; then the fighters' own
    // three layer messages applied to A.
    void WriteWorldSeed()
    {
        using namespace ContentMsgFuzzInput;
        const CMsgRegistry& registry = m_Core.GetComm()->GetRegistry();
        std::vector<uint8_t> input = {7};
        // `which` of the world's messages for fighter `to`, naming fighter `named`, then `tail`.
        auto record = [&](uint16_t id, uint8_t to, uint8_t named, std::vector<uint8_t> tail) {
            const auto which = static_cast<uint8_t>(std::find(std::begin(c_FightingMsgs), std::end(c_FightingMsgs), id) - c_FightingMsgs);
            std::vector<uint8_t> body = {static_cast<uint8_t>(c_FighterIDs[named]), static_cast<uint8_t>(c_FighterIDs[named] >> 8), 0, 0, 0, 0, 0, 0};
            body.insert(body.end(), tail.begin(), tail.end());
            body.resize(std::max<size_t>(body.size(), registry.GetLargestBodySize(id)));
            input.insert(input.end(), {c_WorldKind, static_cast<uint8_t>(which + c_WorldMsgCount * to), static_cast<uint8_t>(body.size()), 0});
            input.insert(input.end(), body.begin(), body.end());
            input.insert(input.end(), {4, 4, 4});
        };
        record(fmAttackElementBSAction, 1, 0, {0, 0, 0, 0});
        record(fmAttackElement, 0, 1, {0});
        record(fmGainEXPEffect, 0, 0, {50, 0, 0, 0});
        record(fmKamikazeEffect, 0, 0, {1});
        record(fmKamikazeEffect, 0, 0, {0});
        record(fmSetKillerEffect, 1, 0, {});
        record(fmAttackElementBSEffect, 0, 1, {0xFF, 0xFF});
        auto* fighter = CreateElementInChunk<CFightingElement>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(c_FighterIDs[0], 0), false);
        AppendRecord(input, c_WorldKind, c_WorldFightingMsgCount, fighter->BuildCreateInstanceMsg());
        AppendRecord(input, c_WorldKind, c_WorldFightingMsgCount + 1, fighter->BuildUpdateInstanceMsg());
        AppendRecord(input, c_WorldKind, c_WorldFightingMsgCount + 2, fighter->BuildAdditionalDataMsg());
        input.insert(input.end(), {4, 4});
        delete fighter;
        std::ofstream out(c_Seeds / "world-fight", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    }
};

TEST_F(ContentMsgFuzzSeedsTest, EverySeedPlaysToTheEnd)
{
    if (std::getenv("QV_WRITE_CONTENT_SEEDS"))
        WriteBuiltSeeds();
    CAllocator messages{MsgChunkBytes(CMsg::c_HeaderSize + ContentMsgFuzzInput::c_MaxBody), 4, 4, 0, 0, "Seeds"};
    CAllocator& elements = *m_Core.GetElementsAllocator();
    ContentMsgFuzzInput::TContentFuzzWorld world;
    ASSERT_TRUE(world.Build(m_Core));
    size_t built = 0;
    for (const auto& entry : std::filesystem::directory_iterator(c_Seeds))
    {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const std::vector<uint8_t> input = ReadFile(entry.path());
        const uint32_t inUse = elements.GetTotalChunks() - elements.GetAvailableChunks();
        TRecordingLogger log;
        ContentMsgFuzzInput::Play(m_Core, messages, input.data(), input.size(), &world);
        EXPECT_EQ(elements.GetTotalChunks() - elements.GetAvailableChunks(), inUse);
        if (name == "world-units")
        {
            EXPECT_EQ(log.Count("has been taken by element"), 2u);
            EXPECT_EQ(log.Count("has been dropped to 40,41"), 1u);
            EXPECT_EQ(log.Count("Giving item to a non unit element"), 1u);
        }
        if (name == "guard-tower")
        {
            // No prototype of its subtype here: both 297s and the construction keep its
            // strength, each with a line.
            EXPECT_EQ(log.Count("GuardTower 7148 has no prototype of subtype 0"), 3u);
            EXPECT_EQ(log.Count("its guard tower part needs 92"), 1u);
        }
        if (name.rfind("built-", 0) == 0)
        {
            ++built;
            ExpectNoRecoverableError(log);
            // The slots the server set run out in the ticks.
            if (name == "built-effect-slots")
            {
                EXPECT_EQ(log.Count("needs to remove effect"), 4u);
            }
        }
    }
    EXPECT_EQ(built, ContentMsgFuzzInput::c_Elements + 1);
    EXPECT_EQ(messages.GetAvailableChunks(), messages.GetTotalChunks());
    world.Destroy(m_Core);
}

// The world seed reaches what needs squares: B's blow finds A on its active square and is
// struck (not only shown in a direction), and the last blow kills B; each input starts with
// fresh fighters, so the seed played twice does the same.
TEST_F(ContentMsgFuzzSeedsTest, WorldSeedFightsOnActiveSquares)
{
    CAllocator messages{MsgChunkBytes(CMsg::c_HeaderSize + ContentMsgFuzzInput::c_MaxBody), 4, 4, 0, 0, "Seeds"};
    ContentMsgFuzzInput::TContentFuzzWorld world;
    ASSERT_TRUE(world.Build(m_Core));
    const std::vector<uint8_t> input = ReadFile(c_Seeds / "world-fight");
    ASSERT_FALSE(input.empty());
    auto records = [](const TRecordingLogger& log, uint32_t id) {
        size_t n = 0;
        for (const TRecordingLogger::TRecord& record : log.m_Records)
            n += record.m_Module == lmContent3 && record.m_Id == id ? 1 : 0;
        return n;
    };
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        TRecordingLogger log;
        ContentMsgFuzzInput::Play(m_Core, messages, input.data(), input.size(), &world);
        EXPECT_EQ(records(log, 2), 1u);  // struck on the target's square
        EXPECT_EQ(records(log, 3), 0u);  // shown in a direction only
        EXPECT_EQ(records(log, 4), 1u);
        EXPECT_EQ(log.Count("Recoverable error."), 0u);
        EXPECT_EQ(world.m_Fighters[0], nullptr);
    }
    world.Destroy(m_Core);
}

// The player records reach the avatar, its extra data and the marker: money and karma for
// the avatar (their bodies addressed to it), a bank account, a chat signal, the marker's
// Additional Data and its kill message, each with ticks between; nothing is left behind.
TEST_F(ContentMsgFuzzSeedsTest, PlayerRecordsReachTheAvatarAndTheMarker)
{
    using namespace ContentMsgFuzzInput;
    CAllocator messages{MsgChunkBytes(CMsg::c_HeaderSize + c_MaxBody), 4, 4, 0, 0, "Seeds"};
    std::vector<uint8_t> input = {2};
    // `which` of the player messages for `element` (0 avatar, 1 extra data, 2 marker).
    auto record = [&](uint16_t id, uint8_t element, bool toAvatar, std::vector<uint8_t> body) {
        const auto which = static_cast<uint8_t>(std::find(std::begin(c_PlayerMsgs), std::end(c_PlayerMsgs), id) - c_PlayerMsgs);
        const auto selector = static_cast<uint8_t>(which + c_PlayerMsgCount * element + (toAvatar ? 0 : c_PlayerMsgCount * 3));
        input.insert(input.end(), {c_PlayerKind, selector, static_cast<uint8_t>(body.size()), 0});
        input.insert(input.end(), body.begin(), body.end());
        input.insert(input.end(), {4, 4});
    };
    std::vector<uint8_t> amount(12, 0);
    amount[8] = 100;
    record(302, 0, true, amount);
    record(303, 0, true, amount);
    std::vector<uint8_t> bank(25, 0);
    bank[13] = 0x00, bank[14] = 0x80;  // county 0x8000
    bank[21] = 50;
    record(305, 0, true, bank);
    record(134, 0, false, std::vector<uint8_t>(62, 0));
    std::vector<uint8_t> marker(165, 0);
    marker[0] = static_cast<uint8_t>(c_MarkerID), marker[1] = static_cast<uint8_t>(c_MarkerID >> 8);
    marker[29] = alcAlways;
    record(emAdditionalData, 2, false, marker);
    record(307, 2, false, {});
    WriteSeedWhenAsked("player-messages", input);
    TRecordingLogger log;
    PlayLeavingNoElement(messages, input);
    EXPECT_EQ(log.Count("Received message to add MFU"), 1u);
    EXPECT_EQ(log.Count("Received message to add Karma"), 1u);
    EXPECT_EQ(log.Count("Adding Bank account on player"), 1u);
    EXPECT_EQ(log.Count("Recoverable error."), 0u);
    EXPECT_EQ(messages.GetAvailableChunks(), messages.GetTotalChunks());
}

// The city seed is the classes' own messages: they apply without a complaint, and the 297 that
// follows starts the placeholder, which the ticks build.
TEST_F(ContentMsgFuzzSeedsTest, CitySeedBuildsTheIndustryBuilding)
{
    CAllocator messages{MsgChunkBytes(CMsg::c_HeaderSize + ContentMsgFuzzInput::c_MaxBody), 4, 4, 0, 0, "Seeds"};
    const std::vector<uint8_t> input = ReadFile(c_Seeds / "city-layers");
    ASSERT_FALSE(input.empty());
    TRecordingLogger log;
    ContentMsgFuzzInput::Play(m_Core, messages, input.data(), input.size());
    EXPECT_EQ(log.Count("Is Being Built"), 1u);
    ExpectNoRecoverableError(log);
    EXPECT_EQ(messages.GetAvailableChunks(), messages.GetTotalChunks());
}

// The trade seed reaches the traders, the store and the mineral through their queues: the
// trade effect and the transaction effect are taken, and the mineral's cut Create Instance is
// the one refusal.
TEST_F(ContentMsgFuzzSeedsTest, TradeSeedReachesTheTradeElements)
{
    CAllocator messages{MsgChunkBytes(CMsg::c_HeaderSize + ContentMsgFuzzInput::c_MaxBody), 4, 4, 0, 0, "Seeds"};
    ContentMsgFuzzInput::TContentFuzzWorld world;
    ASSERT_TRUE(world.Build(m_Core));
    const std::vector<uint8_t> input = ReadFile(c_Seeds / "trade-messages");
    ASSERT_FALSE(input.empty());
    TRecordingLogger log;
    ContentMsgFuzzInput::Play(m_Core, messages, input.data(), input.size(), &world);
    EXPECT_EQ(log.Count("Received Trade Effect Msg"), 1u);
    EXPECT_EQ(log.Count("Received new trade Request"), 1u);
    EXPECT_EQ(log.Count("got a drop resource effect"), 1u);
    EXPECT_EQ(log.Count("Recoverable error."), 1u);
    for (const std::string& line : log.m_Lines)
    {
        if (line.rfind("Recoverable error.", 0) == 0)
        {
            EXPECT_NE(line.find("element 7224"), std::string::npos) << line;
        }
    }
    world.Destroy(m_Core);
}

// The control point seed hands the point to the avatar and the monument to a player the
// client did not know; the short 244 and the one naming no point are the refusals.
TEST_F(ContentMsgFuzzSeedsTest, ControlPointSeedReachesThePoints)
{
    CAllocator messages{MsgChunkBytes(CMsg::c_HeaderSize + ContentMsgFuzzInput::c_MaxBody), 4, 4, 0, 0, "Seeds"};
    const std::vector<uint8_t> input = ReadFile(c_Seeds / "control-point-messages");
    ASSERT_FALSE(input.empty());
    TRecordingLogger log;
    ContentMsgFuzzInput::Play(m_Core, messages, input.data(), input.size());
    EXPECT_EQ(log.Count("Creating element for Dummy Player A123"), 1u);
    EXPECT_EQ(log.Count("Recoverable error."), 2u);
    EXPECT_EQ(log.Count("message 244 to"), 1u);
    EXPECT_EQ(log.Count("which is no control point"), 1u);
    EXPECT_EQ(messages.GetAvailableChunks(), messages.GetTotalChunks());
}

// The race seed reaches the race unit and the hero through their queues: the race unit takes
// the first weapon and seizes the control point, the hero spends glory on two traits and
// takes a banner, and each unit's own four layer messages apply; the equipment change at no
// smithium and the seizure of no control point are the refusals.
TEST_F(ContentMsgFuzzSeedsTest, RaceSeedReachesTheRaceUnitAndTheHero)
{
    using namespace ContentMsgFuzzInput;
    CAllocator messages{MsgChunkBytes(CMsg::c_HeaderSize + c_MaxBody), 4, 4, 0, 0, "Seeds"};
    std::vector<uint8_t> input = {2};
    // `id` for unit `unit` (0 the race unit, 1 the hero), its element id made to name `named`.
    auto record = [&](uint16_t id, uint8_t unit, uint8_t named, std::vector<uint8_t> body) {
        const auto which = static_cast<uint8_t>(std::find(std::begin(c_RaceMsgs), std::end(c_RaceMsgs), id) - c_RaceMsgs);
        const auto selector = static_cast<uint8_t>(which + c_RaceMsgCount * (unit + c_RaceUnits * named));
        input.insert(input.end(), {c_RaceKind, selector, static_cast<uint8_t>(body.size()), 0});
        input.insert(input.end(), body.begin(), body.end());
        input.insert(input.end(), {4, 4});
    };
    const std::vector<uint8_t> self = {static_cast<uint8_t>(c_RaceFirstID), static_cast<uint8_t>(c_RaceFirstID >> 8),
                                       0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> equipment = self;
    equipment.insert(equipment.end(), {0, CRaceUnit::c_NoEquipment, CRaceUnit::c_NoEquipment, 0});
    record(221, 0, 0, equipment);
    std::vector<uint8_t> seize(8, 0);
    seize.insert(seize.end(), {3, 0, 0, 0});
    record(241, 0, 2, seize);
    std::vector<uint8_t> glory = {0, 0, 20, 0, 0, 20, 0, 0};
    glory.resize(60, 0);
    record(215, 1, 0, glory);
    record(224, 1, 0, {3, 0, 0, 0});
    std::vector<uint8_t> unknownShop = {1, CRaceUnit::c_NoEquipment, CRaceUnit::c_NoEquipment, 0};
    unknownShop.resize(16, 0);
    unknownShop[4] = 0x99;
    record(220, 0, 0, unknownShop);
    record(241, 0, 0, seize);
    {
        // The units' own layer messages, from units of the same ids.
        auto* raceUnit = CreateElementInChunk<CRaceUnit>(*m_Core.GetElementsAllocator(),
                                                         TUniqueID::FromParts(c_RaceFirstID, 0), false);
        auto* hero = CreateElementInChunk<CHeroUnit>(*m_Core.GetElementsAllocator(),
                                                     TUniqueID::FromParts(c_RaceFirstID + 1, 0), false);
        CRaceUnit* const units[c_RaceUnits] = {raceUnit, hero};
        for (uint8_t unit = 0; unit < c_RaceUnits; ++unit)
        {
            const auto at = static_cast<uint8_t>(c_RaceMsgCount - 4 + c_RaceMsgCount * unit);
            AppendRecord(input, c_RaceKind, at, units[unit]->BuildCreatePrototypeMsg());
            AppendRecord(input, c_RaceKind, at + 1, units[unit]->BuildCreateInstanceMsg());
            AppendRecord(input, c_RaceKind, at + 2, units[unit]->BuildUpdateInstanceMsg());
            AppendRecord(input, c_RaceKind, at + 3, units[unit]->BuildAdditionalDataMsg());
        }
        delete raceUnit;
        delete hero;
    }
    input.insert(input.end(), {4, 4});
    WriteSeedWhenAsked("race-hero-messages", input);
    TRecordingLogger log;
    PlayLeavingNoElement(messages, input);
    EXPECT_EQ(log.Count("Setting equip for 71C0 0 255 255"), 1u);
    EXPECT_EQ(log.Count("element 71C0 attaches to control point 7130"), 1u);
    EXPECT_EQ(log.Count("race unit 71C1 spent 20 glory points to raise ability 2 by 4"), 1u);
    EXPECT_EQ(log.Count("race unit 71C1 spent 20 glory points to raise ability 5 by 1"), 1u);
    EXPECT_EQ(log.Count("Recoverable error."), 2u);
    EXPECT_EQ(log.Count("no smithium known here"), 1u);
    EXPECT_EQ(log.Count("no live control point known here"), 1u);
    for (const std::string& line : log.m_Lines)
        if (line.rfind("Recoverable error.", 0) == 0 && line.find("smithium") == std::string::npos &&
            line.find("control point") == std::string::npos)
            ADD_FAILURE() << line;
    EXPECT_EQ(messages.GetAvailableChunks(), messages.GetTotalChunks());
}

// With the small world the race records' units stand beside the control point and the
// smithium: the server hands the point to the monsters, the race unit's seizure passes the
// reach test and its tick attaches it, and the hero's purchase at the smithium passes the
// reach test before the shop refuses it; the market place off the map is out of reach.
TEST_F(ContentMsgFuzzSeedsTest, RaceSeedOnTheMapSeizesAndReachesTheSmithium)
{
    using namespace ContentMsgFuzzInput;
    CAllocator messages{MsgChunkBytes(CMsg::c_HeaderSize + c_MaxBody), 4, 4, 0, 0, "Seeds"};
    ContentMsgFuzzInput::TContentFuzzWorld world;
    ASSERT_TRUE(world.Build(m_Core));
    std::vector<uint8_t> input = {2};
    auto id = [](uint32_t low) {
        return std::vector<uint8_t>{static_cast<uint8_t>(low), static_cast<uint8_t>(low >> 8), 0, 0, 0, 0, 0, 0};
    };
    auto append = [&](uint8_t kind, uint8_t selector, std::vector<uint8_t> body) {
        input.insert(input.end(), {kind, selector, static_cast<uint8_t>(body.size()), 0});
        input.insert(input.end(), body.begin(), body.end());
        input.insert(input.end(), {4, 4});
    };
    auto race = [&](uint16_t msgId, uint8_t unit, uint8_t named, std::vector<uint8_t> body) {
        const auto which = static_cast<uint8_t>(std::find(std::begin(c_RaceMsgs), std::end(c_RaceMsgs), msgId) - c_RaceMsgs);
        append(c_RaceKind, static_cast<uint8_t>(which + c_RaceMsgCount * (unit + c_RaceUnits * named)), std::move(body));
    };
    // 244 addressed to the control point: the monsters hold it now.
    std::vector<uint8_t> override = id(0);
    const std::vector<uint8_t> monsters = id(c_WorldMonstersID);
    override.insert(override.end(), monsters.begin(), monsters.end());
    append(c_ControlPointKind, 4, override);
    std::vector<uint8_t> seize = id(0);
    seize.push_back(0);
    race(240, 0, 2, seize);
    std::vector<uint8_t> purchase = id(0);
    purchase.resize(16, 0);
    race(292, 1, 1, purchase);
    race(292, 0, 3, purchase);
    WriteSeedWhenAsked("race-hero-on-the-map", input);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        TRecordingLogger log;
        ContentMsgFuzzInput::Play(m_Core, messages, input.data(), input.size(), &world);
        EXPECT_EQ(log.Count("element 71C0 received message Seize control point 7130"), 1u);
        EXPECT_EQ(log.Count("which is too far"), 0u);
        size_t attached = 0;
        for (const TRecordingLogger::TRecord& record : log.m_Records)
            attached += record.m_Module == lmContentCity && record.m_Id == CControlPoint::c_RecordUnitAttached &&
                                record.m_Arguments.size() == 4 && record.m_Arguments[2] == c_RaceFirstID
                            ? 1
                            : 0;
        EXPECT_EQ(attached, 1u);
        EXPECT_EQ(log.Count("unit purchase of 71C1 at 71C2: the shop sells no units"), 1u);
        EXPECT_EQ(log.Count("unit purchase of 71C0 at 7198: the shop is dead or out of reach"), 1u);
        ExpectNoRecoverableError(log);
    }
    EXPECT_EQ(messages.GetAvailableChunks(), messages.GetTotalChunks());
    world.Destroy(m_Core);
}
