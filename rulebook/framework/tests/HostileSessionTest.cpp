#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/messages/fuzz/TFuzzSession.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/fuzz/TContentFuzzSession.h"
#include "rulebook/framework/tests/TContentSessionFixture.h"
#include "wirebus/transport/CLoopbackTransport.h"

// Server sequences with content classes that once stopped the client, played on a whole
// session with the content library (handshake as an avatar, frames, ticks, shutdown). Each
// must be survived, and where a message is refused the refusal is a recoverable error.
namespace
{
constexpr uint64_t c_World = 0x1;
constexpr uint64_t c_Player = TFuzzSession::c_PlayerId;
constexpr uint64_t c_Server = TFuzzSession::c_ServerId;
constexpr uint64_t c_Map = 0x4;
constexpr uint64_t c_Container = c_Player + 0x10;
constexpr uint64_t c_Held = c_Player + 0x20;
constexpr int32_t c_X = 100, c_Y = 100;

constexpr uint8_t c_FighterType = 32, c_UnitType = 33, c_ItemType = 71, c_PlaceType = 48, c_WorldMapType = 83;
constexpr size_t c_FighterBody = 132, c_UnitBody = 147, c_ItemBody = 124, c_PlaceBody = 133;
constexpr uint16_t c_Contained = 0x01E3;  // identifier, contained, sight range
constexpr uint16_t c_Placed = 0x11E1;     // identifier, sight range, position
constexpr uint16_t c_KillElement = 21;
constexpr uint64_t c_Monster = 0xC000;
constexpr uint8_t c_MonsterPlayerType = 23;
constexpr size_t c_MonsterPlayerBody = 86;  // attribute, player, home location, two class bytes

std::vector<uint8_t> Id(uint64_t id)
{
    std::vector<uint8_t> body(8);
    for (int i = 0; i < 8; ++i)
        body[i] = static_cast<uint8_t>(id >> (8 * i));
    return body;
}

std::vector<uint8_t> WorldMapBody()
{
    return TFuzzSession::InstanceBody(c_Map, c_WorldMapType, 32, c_Server, c_World, c_Server, 4);
}

// `player`'s element of `type` at (c_X, c_Y) on the world map, the class's layers zero.
std::vector<uint8_t> PlacedBody(uint64_t id, uint8_t type, size_t size, uint64_t player = c_Player)
{
    std::vector<uint8_t> body = TFuzzSession::InstanceBody(id, type, 32, player, player, player, 0, c_Placed);
    CByteWriter out(body);
    (void)out.Seek(16);
    (void)out.WriteId(c_Map);
    (void)out.Seek(body.size());
    (void)out.WriteU8(0);  // no name
    (void)out.WriteI32(c_X);
    (void)out.WriteI32(c_Y);
    (void)out.WriteZeros(size - body.size());
    return body;
}

// The client's element of `type` held inside `container`.
std::vector<uint8_t> ContainedBody(uint64_t id, uint8_t type, uint64_t container, size_t size)
{
    return TFuzzSession::InstanceBody(id, type, 32, c_Player, container, c_Player, size - 56, c_Contained);
}

const CMapLocatedElement* Located(TFuzzSession& s, uint64_t id)
{
    return dynamic_cast<const CMapLocatedElement*>(
        s.GetCore().GetIDToPointerConverter()->FindElement(TUniqueID::From64(id)));
}

// The client player as a basic player (type 5, a class of no player this client plays):
// the player layer and a home location, 84 bytes.
std::vector<uint8_t> BasicPlayerBody()
{
    return TFuzzSession::InstanceBody(c_Player, 5, 24, c_Player, c_World, c_Player, 84 - 56);
}

// The records of a checked-in seed of the content session fuzzer.
std::vector<uint8_t> Seed(const char* name)
{
    std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / "rulebook/framework/fuzz/session-seeds" / name,
                     std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using TSequence = std::function<void(TFuzzSession&)>;

struct TCase
{
    const char* m_Name;
    TSequence m_Play;
    const char* m_Refusal;  // part of the "Recoverable error." line expected, or null
};

void PrintTo(const TCase& test, std::ostream* out)
{
    *out << test.m_Name;
}

// An element held inside a container that the server kills (or that dies with the World
// root): it leaves where its container stood, or, held by a player without a place, with no
// position at all; the spatial hash's check of a cell at (0, 0) stopped the client.
struct TKillCase
{
    const char* m_Name;
    uint8_t m_HeldType;
    size_t m_HeldBody;
    uint8_t m_ContainerType;  // 0: the client player holds it
    size_t m_ContainerBody;
    bool m_KillWorld;
};

const TKillCase c_Kills[] = {
    {"FighterInThePlayerKilledByTheServer", c_FighterType, c_FighterBody, 0, 0, false},
    {"UnitInThePlayerDiesWithTheWorldRoot", c_UnitType, c_UnitBody, 0, 0, true},
    {"ItemInThePlayerKilledByTheServer", c_ItemType, c_ItemBody, 0, 0, false},
    {"FighterInAUnitKilledByTheServer", c_FighterType, c_FighterBody, c_UnitType, c_UnitBody, false},
    {"ItemInAUnitDiesWithTheWorldRoot", c_ItemType, c_ItemBody, c_UnitType, c_UnitBody, true},
    {"UnitInAPlaceKilledByTheServer", c_UnitType, c_UnitBody, c_PlaceType, c_PlaceBody, false},
    {"FighterInAPlaceDiesWithTheWorldRoot", c_FighterType, c_FighterBody, c_PlaceType, c_PlaceBody, true},
};

void PlayKill(TFuzzSession& s, const TKillCase& c)
{
    s.Frame(19, c_World, WorldMapBody());
    s.Tick();
    const uint64_t container = c.m_ContainerType ? c_Container : c_Player;
    if (c.m_ContainerType)
        s.Frame(19, c_World, PlacedBody(c_Container, c.m_ContainerType, c.m_ContainerBody));
    s.Frame(19, c_World, ContainedBody(c_Held, c.m_HeldType, container, c.m_HeldBody));
    s.Tick();
    const CMapLocatedElement* held = Located(s, c_Held);
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->IsContained());
    const CMapLocation where = held->GetPosition();
    s.Frame(c_KillElement, c_World, Id(c.m_KillWorld ? c_World : container));
    s.Tick();
    s.Tick();
    // An item may die in its holder's hands; a fighting element or a unit leaves, and stands
    // where the container stood, or nowhere.
    held = Located(s, c_Held);
    if (!held)
        return;
    if (c.m_HeldType != c_ItemType)
    {
        EXPECT_FALSE(held->IsContained()) << "still held by what died";
    }
    if (held->IsContained())
        return;
    if (where.Map)
    {
        EXPECT_EQ(held->GetPosition(), where) << "left elsewhere than its container stood";
    }
    else
    {
        EXPECT_EQ(held->GetPosition().Map, nullptr) << "put down without a place";
    }
}

std::vector<TCase> Cases()
{
    std::vector<TCase> cases;
    for (const TKillCase& kill : c_Kills)
        cases.push_back({kill.m_Name, [&kill](TFuzzSession& s) { PlayKill(s, kill); }, nullptr});
    // The server made the client player again as another class and ran the stages again:
    // the client took the new class and stopped at stage 6 on a class it cannot play. The
    // timer runs, so the root takes each stage in a tick.
    cases.push_back({"ClientPlayerRetypedAndStagesRunAgain",
                     [](TFuzzSession& s) {
                         s.Frame(19, c_World, BasicPlayerBody());
                         s.Tick();
                         auto stage = [&s](uint8_t number, uint32_t count) {
                             s.Frame(1, c_World, TFuzzSession::StageBody(number, count));
                             s.Tick();
                         };
                         stage(3, 0);
                         for (uint32_t count = 0; count <= 5; ++count)
                             stage(4, count);
                         stage(5, 0);
                         stage(6, 0);
                         const CPlayerElement* player = s.GetCore().GetClientPlayerElement();
                         EXPECT_EQ(player->GetType(), ContentFuzzSession::c_AvatarType);
                         EXPECT_FALSE(s.GetCore().IsProcessEndRequested());
                     },
                     "would turn the client player"});
    // A monster player holding two of its units was killed: each dying unit went back to the
    // end of its owner's children, the very list the kill walked, so the walk never ended.
    cases.push_back({"MonsterPlayerWithTwoUnitsKilledByTheServer",
                     [](TFuzzSession& s) {
                         s.Frame(19, c_World, WorldMapBody());
                         s.Frame(19, c_World,
                                 TFuzzSession::InstanceBody(c_Monster, c_MonsterPlayerType, 24, c_Monster, c_World,
                                                            c_Monster, c_MonsterPlayerBody - 56));
                         const uint64_t units[] = {c_Monster + 0x10, c_Monster + 0x20};
                         for (uint64_t unit : units)
                             s.Frame(19, c_World, PlacedBody(unit, c_UnitType, c_UnitBody, c_Monster));
                         s.Tick();
                         for (uint64_t unit : units)
                             ASSERT_NE(Located(s, unit), nullptr);
                         s.Frame(c_KillElement, c_World, Id(c_Monster));
                         s.Tick();
                         s.Tick();
                         for (uint64_t unit : units)
                         {
                             const CMapLocatedElement* left = Located(s, unit);
                             EXPECT_TRUE(!left || left->GetElementState() <= esDead) << std::hex << unit;
                         }
                     },
                     nullptr});
    // A city building whose normal state (a byte of its layer) is 0 began its construction and
    // took state 0 while standing on the map. As the content session fuzzer found it: the
    // records of its seed.
    cases.push_back({"CityBuildingBuiltWithANormalStateOfNone",
                     [](TFuzzSession& s) {
                         const std::vector<uint8_t> records = Seed("regression-city-building-built-with-no-normal-state");
                         ASSERT_FALSE(records.empty());
                         s.Play(records.data(), records.size());
                     },
                     "is built with normal state 0"});
    // The World root made again with a low state: the client took it, and its flow control
    // never went out again. Sixty ticks make one round.
    cases.push_back({"WorldRootCreatedAgain",
                     [](TFuzzSession& s) {
                         s.Frame(19, c_World, TFuzzSession::InstanceBody(c_World, 9, 16, c_World, c_World, c_World, 13));
                         s.GetLoopback()->ClearCaptured();
                         s.GetLoopback()->SetCapture(true);
                         for (int i = 0; i < 61; ++i)
                             s.Tick();
                         bool flowControl = false;
                         // The message id: the low 10 bits of the header word at byte 17.
                         for (const TCapturedMsg& sent : s.GetLoopback()->Captured())
                             flowControl |= sent.m_Image.size() > 18 &&
                                            ((sent.m_Image[17] | (sent.m_Image[18] << 8)) & 0x3FF) == 57;
                         EXPECT_TRUE(flowControl) << "no flow control after the refusal";
                         s.GetLoopback()->SetCapture(false);
                     },
                     "names the World root"});
    return cases;
}

const std::vector<TCase> c_Cases = Cases();

class HostileSessionTest : public TContentSessionFixture, public ::testing::WithParamInterface<TCase>
{
};

TEST_P(HostileSessionTest, SequenceIsSurvivedAndRefused)
{
    const TCase& test = GetParam();
    TFuzzSession session(ContentFuzzSession::Libraries());
    ASSERT_TRUE(session.Start(true));
    test.m_Play(session);
    session.Tick();
    if (test.m_Refusal)
    {
        EXPECT_TRUE(Refused(session, test.m_Refusal)) << "no recoverable error with \"" << test.m_Refusal << "\"";
    }
    session.Stop();
    EXPECT_EQ(session.GetChunksLeft(), 0u) << "elements left outside every tree";
}

INSTANTIATE_TEST_SUITE_P(ContentSessions, HostileSessionTest, ::testing::ValuesIn(c_Cases),
                         [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.m_Name); });

// Names from the server's messages (a prototype's, a race unit's and what it logs of its
// prototype) go into log lines: bytes outside printable ASCII arrive escaped, so every line
// stays text.
class ServerTextLogTest : public TContentSessionFixture
{
};

TEST_F(ServerTextLogTest, ServerNamesReachTheLogAsText)
{
    TFuzzSession session(ContentFuzzSession::Libraries());
    ASSERT_TRUE(session.Start(true));
    std::vector<uint8_t> prototype = TFuzzSession::PrototypeBody(c_Server + 0x10, 34, 0);
    const uint8_t name[] = {'S', 'p', 0xC3, 0xA9, 0x01, 0xFF, 0x1B, '[', '2', 'J'};
    std::copy(std::begin(name), std::end(name), prototype.begin() + 11);
    prototype.resize(212, 0);
    session.Frame(18, c_World, prototype);
    session.Frame(19, c_World, WorldMapBody());
    session.Frame(19, c_World, PlacedBody(c_Container, 34, 157));
    session.Tick();
    session.Tick();
    size_t escaped = 0;
    for (const std::string& line : session.GetLogger()->m_Lines)
    {
        escaped += line.find("Sp\\xC3\\xA9\\x01\\xFF\\x1B[2J") != std::string::npos;
        for (size_t i = 0; i + 1 < line.size(); ++i)
        {
            const auto byte = static_cast<unsigned char>(line[i]);
            ASSERT_TRUE((byte >= 0x20 && byte < 0x7F) || byte == '\t') << "byte " << int(byte) << " in: " << line;
        }
    }
    EXPECT_GE(escaped, 1u) << "the prototype's name was not logged";
    session.Stop();
}

// The handshake makes the client player a class no part of this client plays (a basic
// player; or the login named another player than the one the server made): the session
// ends in order with exit code 3 and the reason, instead of stopping at stage 6.
class ClientPlayerClassTest : public TContentSessionFixture
{
};

TEST_F(ClientPlayerClassTest, UnplayableClientPlayerEndsTheSessionInOrder)
{
    TFuzzSession::TLibraries libraries = ContentFuzzSession::Libraries();
    libraries.m_ClientPlayerBody = BasicPlayerBody();
    TFuzzSession session(std::move(libraries));
    ASSERT_TRUE(session.Start(true));
    ASSERT_TRUE(session.GetCore().IsProcessEndRequested());
    EXPECT_EQ(session.GetCore().GetRequestedExitCode(), 3);
    EXPECT_STREQ(session.GetCore().GetProcessEndReason(),
                 "the server made the client player a BasicPlayer (5), which this client cannot play");
    session.Tick();
    session.Stop();
}
}  // namespace
