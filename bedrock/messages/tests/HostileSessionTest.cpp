#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "bedrock/core/tests/TEngineDataFixture.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/messages/fuzz/TFuzzSession.h"
#include "platform/bytes/CByteWriter.h"

// Minimal server sequences that once crashed or stopped the client, played on a whole
// session (handshake, frames, ticks, shutdown). Each must be survived, and the refusal
// that stops it must be logged as a recoverable error.
namespace
{
constexpr uint64_t c_World = 0x1;
constexpr uint64_t c_Player = TFuzzSession::c_PlayerId;
constexpr uint64_t c_Server = TFuzzSession::c_ServerId;

using TSequence = std::function<void(TFuzzSession&)>;

struct TCase
{
    const char* m_Name;
    TSequence m_Play;
    const char* m_Refusal;  // part of the "Recoverable error." line expected, or null
};

std::vector<uint8_t> Id(uint64_t id)
{
    std::vector<uint8_t> body(8);
    for (int i = 0; i < 8; ++i)
        body[i] = static_cast<uint8_t>(id >> (8 * i));
    return body;
}

// The root of the tree that holds element `id`, or null when the ID table does not know it.
const CBTreeElement* RootOf(TFuzzSession& s, uint64_t id)
{
    const CBTreeElement* at = static_cast<const CBTreeElement*>(
        s.GetCore().GetIDToPointerConverter()->FindElement(TUniqueID::From64(id)));
    while (at && at->GetParent())
        at = at->GetParent();
    return at;
}

void PrintTo(const TCase& test, std::ostream* out)
{
    *out << test.m_Name;
}

const TCase c_Cases[] = {
    // A refused player creation took the element where its death object belongs, which the
    // tick list held, and freed it with itself; the next tick walked it.
    {"RefusedPlayerTookATickingElement",
     [](TFuzzSession& s) {
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6003, 11, 24, c_Player, c_Player, c_Player, 2));
         s.Tick();
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6002, 4, 24, 0, c_World, 0, 13));
         s.Tick();
         s.Tick();
         EXPECT_NE(s.GetCore().GetIDToPointerConverter()->FindElement(TUniqueID(0x6003, 0)), nullptr);
     },
     "without controller or owner"},
    // An element created as contained, then created again: taken out of the tree for its
    // new place, the walk up to its outermost container found no parent (it now leaves its
    // container first). The client player re-created below a dummy parent made in its own
    // subtree left the World tree.
    {"ContainedElementCreatedAgain",
     [](TFuzzSession& s) {
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6003, 11, 24, c_Player, c_Player, c_Player, 2, 0x0013));
         s.Tick();
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6003, 11, 24, c_Player, c_Player, c_Player, 2));
         s.Tick();
         s.Frame(19, c_World,
                 TFuzzSession::InstanceBody(c_Player, 4, 24, c_Player, 0x0B00003A00, 0x1600000, 13, 0x0013));
         s.Tick();
         const CBTreeElement* player = s.GetCore().GetClientPlayerElement();
         EXPECT_EQ(player->GetParent(), s.GetCore().GetGlobalRoot());
     },
     "below itself"},
    // A server element refused for its short cluster part stays a ticking dummy; made an
    // admin prototype it stayed on the tick list, whose node the registry freed again after
    // the timer at tear-down.
    {"PrototypeOfARefusedServerElement",
     [](TFuzzSession& s) {
         s.Frame(19, c_World, TFuzzSession::PlayerBody(0x7002, 8, 32));
         s.Tick();
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x7002, 6));
         s.Tick();
         // Its death object stays in the World tree instead of leaving it with the prototype.
         const CEngineElement* death = s.GetCore().GetIDToPointerConverter()->FindElement(TUniqueID(0x7003, 0));
         ASSERT_NE(death, nullptr);
         EXPECT_EQ(static_cast<const CBTreeElement*>(death)->GetParent(), s.GetCore().GetGlobalRoot());
     },
     "lacks the cluster part"},
    // The same server element's death object made the prototype: the player freed it at
    // tear-down, and the class registry freed it again.
    {"PrototypeOfADeathObject",
     [](TFuzzSession& s) {
         s.Frame(19, c_World, TFuzzSession::PlayerBody(0x7002, 8, 32));
         s.Tick();
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x7003, 6));
     },
     "lacks the cluster part"},
    // Prototypes belong to the World root; the server element is of the same class.
    {"PrototypeAimedAtTheServerElement",
     [](TFuzzSession& s) {
         s.Frame(18, c_Server, std::vector<uint8_t>(63, 1));
         s.Tick();
     },
     "not at the World root"},
    // The client player's death object, re-created under the World root by the server, was
    // deleted again by its player while the tear-down walk held it next.
    {"DeathObjectMovedAwayFromItsPlayer",
     [](TFuzzSession& s) {
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6001, 11, 24, c_Player, 0x6002, c_Player, 2));
         s.Frame(19, c_World,
                 TFuzzSession::InstanceBody(0x6000000000006002, 0, 0x02000000, c_Player, 0xF6006000, c_Player, 2,
                                            0x00E9));
         s.Tick();
     },
     nullptr},
    // The same, then a Kill Element of the World root: each player's kill walked on from its
    // death object beyond its own subtree, into the other player's, without end.
    {"KillOfTheWorldRootAfterAMovedDeathObject",
     [](TFuzzSession& s) {
         // Twice: an element under an unknown parent, then that parent re-created under
         // another unknown one, which leaves the element under the World root.
         for (uint64_t id : {uint64_t(0x6001), uint64_t(0x6003)})
         {
             s.Frame(19, c_World, TFuzzSession::InstanceBody(id, 11, 24, c_Player, id + 1, c_Player, 2));
             s.Frame(19, c_World,
                     TFuzzSession::InstanceBody(0x6000000000000000 | (id + 1), 0, 0x02000000, c_Player,
                                                0xF6000000 | (id + 1), c_Player, 2, 0x00E9));
             s.Tick();
         }
         s.Frame(21, c_World, Id(c_World));
         s.Tick();
     },
     nullptr},
    // The server resumes the timer just below 2^31: the AI level's and the animations' tick
    // arithmetic crosses the signed wrap (the AI level's own test covers its pass rule).
    {"TicksAcrossTheSignedWrap",
     [](TFuzzSession& s) {
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6003, 11, 24, c_Player, c_Player, c_Player, 2));
         s.Frame(30, c_World, TFuzzSession::ResumeBody(0x7FFFFFFD, TFuzzSession::c_TickPeriodMs));
         for (int i = 0; i < 8; ++i)
             s.Tick();
     },
     nullptr},
    // A prototype stays in the ID table under its id; an instance of that id took the
    // registry's template into the World tree, and both freed it at tear-down.
    {"InstanceOfAPrototype",
     [](TFuzzSession& s) {
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x7002, 8));
         s.Frame(19, c_World, TFuzzSession::ServerElementBody(0x7002));
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6004, 11, 24, c_Player, c_World, c_Player, 2));
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x6004, 11));
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6004, 11, 24, c_Player, c_World, c_Player, 2));
         s.Tick();
     },
     "names a prototype"},
    // One prototype registered for two subtypes, then replaced in the first: the replaced
    // one went to the World tree's death object while the other entry still held it, and
    // both the tree and the registry freed it at tear-down.
    {"PrototypeReplacedWhileInAnotherEntry",
     [](TFuzzSession& s) {
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x7002, 13, 0));
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x7002, 13, 1));
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x7004, 13, 0));
         s.Tick();
         const CEngineElement* kept = s.GetCore().GetIDToPointerConverter()->FindElement(TUniqueID(0x7002, 0));
         ASSERT_NE(kept, nullptr);
         EXPECT_EQ(static_cast<const CBTreeElement*>(kept)->GetParent(), nullptr);
         EXPECT_EQ(s.GetCore().GetEngineElementTypeMngr()->GetPrototype(13, 1), kept);
     },
     nullptr},
    // A refused server element's death object stays in the World tree when the element is
    // made a prototype; that prototype replaced by another is freed, and the death object,
    // made a prototype in turn, recorded its previous owner through the freed one.
    {"DeathObjectOfAReplacedPrototypeGetsAnOwner",
     [](TFuzzSession& s) {
         s.Frame(19, c_World, TFuzzSession::PlayerBody(0x7002, 8, 32));
         s.Tick();
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x7002, 8));
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x7004, 8));
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x7003, 6));
         s.Tick();
         const CEngineElement* made = s.GetCore().GetIDToPointerConverter()->FindElement(TUniqueID(0x7003, 0));
         ASSERT_NE(made, nullptr);
         EXPECT_EQ(made->GetPreviousOwnerID(), TUniqueID(0x7002, 0));
     },
     "lacks the player part"},
    // A player that garbage requests collected while an element still named it as owner;
    // the element, given another owner, read the previous owner's id from the freed one.
    // Now the World root takes the element over when its owner is collected.
    {"OwnerCollectedBeforeItsElement",
     [](TFuzzSession& s) {
         s.Frame(19, c_World, TFuzzSession::PlayerBody(0x6004, 2, 24));
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6008, 11, 24, c_Player, c_Player, 0x6004, 2));
         s.Tick();
         for (int request = 0; request < 2; ++request)
         {
             s.Frame(33, c_World, Id(0x6004));
             s.Tick();
         }
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6008, 11, 24, c_Player, c_Player, c_Player, 2));
         s.Tick();
         const CEngineElement* element = s.GetCore().GetIDToPointerConverter()->FindElement(TUniqueID(0x6008, 0));
         ASSERT_NE(element, nullptr);
         EXPECT_EQ(element->GetPreviousOwnerID(), WorldElementID);
     },
     nullptr},
    // A replaced player prototype was freed while the death object it had controlled, back
    // in the World tree, still named it; made a prototype in turn, the death object handed
    // the freed controller on.
    {"ControllerReplacedAsAPrototype",
     [](TFuzzSession& s) {
         s.Frame(19, c_World, TFuzzSession::ServerElementBody(0x7002));
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x7002, 8));
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x700A, 8));
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x7003, 6));
         s.Tick();
         EXPECT_NE(s.GetCore().GetIDToPointerConverter()->FindElement(TUniqueID(0x7002, 0)), nullptr);
     },
     "lacks the player part"},
    // A prototype made of another prototype's death object: the death object its new class
    // made went up to the first prototype, outside every tree, and was never freed.
    {"PrototypeOfAPrototypesDeathObject",
     [](TFuzzSession& s) {
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x7002, 8));
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x7003, 7));
         s.Tick();
         CIDToPointerConverter* table = s.GetCore().GetIDToPointerConverter();
         const CEngineElement* death = table->FindElement(TUniqueID(0x7004, 0));
         ASSERT_NE(death, nullptr);
         EXPECT_EQ(static_cast<const CBTreeElement*>(death)->GetParent(),
                   static_cast<const CBTreeElement*>(table->FindElement(TUniqueID(0x7003, 0))));
     },
     "lacks the player part"},
    // An element made a prototype under another subtype than its own, then created again:
    // the registry's template went back into the World tree, and both freed it at tear-down.
    {"InstanceOfAPrototypeOfAnotherSubtype",
     [](TFuzzSession& s) {
         std::vector<uint8_t> server = TFuzzSession::ServerElementBody(0x7002);
         server[49] = 4;
         s.Frame(19, c_World, server);
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x7002, 8));
         server[49] = 0;
         const std::vector<uint8_t> controller = Id(0x8000007002);
         std::copy(controller.begin(), controller.end(), server.begin() + 8);
         s.Frame(19, c_World, server);
         s.Tick();
         const CEngineElement* kept = s.GetCore().GetIDToPointerConverter()->FindElement(TUniqueID(0x7002, 0));
         ASSERT_NE(kept, nullptr);
         EXPECT_EQ(static_cast<const CBTreeElement*>(kept)->GetParent(), nullptr);
     },
     "names a prototype"},
    // A prototype whose death object the server had made, with an element below it: the
    // prototype took both out of the World tree, and nothing freed them.
    {"PrototypeTakesAServerMadeDeathObject",
     [](TFuzzSession& s) {
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6004, 11, 24, c_Player, c_Player, c_Player, 2));
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6008, 11, 24, c_Player, 0x6004, c_Player, 2));
         s.Tick();
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x6003, 7));
         s.Tick();
         EXPECT_EQ(RootOf(s, 0x6008), s.GetCore().GetGlobalRoot());
     },
     "lacks the player part"},
    // A garbage request naming a prototype: the collector freed the registry's template.
    {"GarbageRequestForAPrototype",
     [](TFuzzSession& s) {
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x7002, 8));
         s.Frame(33, c_World, Id(0x7002));
         s.Tick();
         EXPECT_NE(s.GetCore().GetIDToPointerConverter()->FindElement(TUniqueID(0x7002, 0)), nullptr);
     },
     "which the engine keeps"},
    // The client player created again below a prototype left the World tree with its
    // death object, and nothing freed them.
    {"ClientPlayerCreatedBelowAPrototype",
     [](TFuzzSession& s) {
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x6002, 3));
         s.Frame(19, c_World, TFuzzSession::InstanceBody(c_Player, 9, 24, c_World, 0x6002, c_Player, 8, 0x0105));
         s.Tick();
         EXPECT_EQ(s.GetCore().GetClientPlayerElement()->GetParent(), s.GetCore().GetGlobalRoot());
     },
     "as parent, controller or owner"},
    // An element whose controller is a prototype: the dummy parent made for it hung below
    // the template, and nothing freed it.
    {"ControllerIsAPrototype",
     [](TFuzzSession& s) {
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x6002, 7));
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6001, 12, 24, 0x6002, 0x7004, 0x6006, 4));
         s.Tick();
     },
     "as parent, controller or owner"},
    // A garbage request for a dummy parent of the client's that still held an element: the
    // collector deleted the dummy and the element went with it, out of every tree.
    {"CollectedDummyParentStillHoldingAnElement",
     [](TFuzzSession& s) {
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6002, 4, 8, c_Player, 0x6004, 0x6006, 13, 0x00E9));
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6008, 11, 24, c_Player, c_Player, 0x6004, 2));
         s.Tick();
         s.Frame(33, c_World, Id(0x6004));
         s.Tick();
         EXPECT_EQ(RootOf(s, 0x6002), s.GetCore().GetGlobalRoot());
     },
     "keeps child"},
    // The client player's death object made a prototype: collected elements of the client
    // were moved below the template, outside the World tree.
    {"DeathObjectMadeAPrototype",
     [](TFuzzSession& s) {
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x6001, 13));
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6006, 8, 24, c_Player, 0x6004, 0x6005, 2));
         s.Tick();
         s.Frame(33, c_World, Id(0x6004));
         s.Tick();
         EXPECT_EQ(s.GetCore().GetClientPlayerElement()->GetDeathObject(), nullptr);
     },
     "lacks the player part"},
    // A dummy controller that garbage requests collected while it still controlled an
    // element; a kill of the World root then read the freed controller.
    {"CollectedControllerStillControlling",
     [](TFuzzSession& s) {
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x7002, 9, 16, 0x6004, 0x7006, c_Player, 29, 0x00E9));
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x7006, 9, 32, c_Player, 0x6008, c_Player, 2));
         s.Tick();
         s.Frame(33, c_World, Id(0x6004));
         s.Tick();
         s.Frame(21, c_World, Id(c_World));
         s.Tick();
         const auto* element = dynamic_cast<const CMapLocatedElement*>(
             s.GetCore().GetIDToPointerConverter()->FindElement(TUniqueID(0x7002, 0)));
         ASSERT_NE(element, nullptr);
         EXPECT_EQ(element->GetController(), s.GetCore().GetGlobalRoot());
     },
     nullptr},
    // The client player re-created as contained below an unknown parent, then the World
    // root created again as contained: without a container, its position asked for its own
    // position again, without end. As the session fuzzer found it (records of
    // TSessionFuzzInput.h: a creation, a frame, a creation naming the World root). A
    // creation naming the World root is now refused before anything else.
    {"WorldRootCreatedAsContained",
     [](TFuzzSession& s) {
         static const uint8_t c_Records[] = {
             0x02, 0x4A, 0x07, 0x01, 0xE0, 0x01, 0x00, 0xE1, 0x01, 0x04, 0x01, 0x13, 0x00, 0x00, 0x45, 0x00,
             0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
             0x04, 0x00, 0x18, 0x00, 0x00, 0x00, 0x13, 0x00, 0x00, 0x3A, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00,
             0x00, 0x00, 0x60, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
             0x04, 0x00, 0x18, 0x00, 0x00, 0x00, 0x13, 0x00, 0x00, 0x3A, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00,
             0x00, 0x00, 0x60, 0x01, 0x00, 0x02, 0x16, 0x08, 0xE0, 0xE1, 0xC2, 0x02, 0x13, 0x00, 0x96, 0x00};
         s.Play(c_Records, sizeof c_Records);
         s.Tick();
     },
     "names the World root"},
    // Refused and odd creations of every kind, then kills and ticks: whatever they left
    // outside the trees is still freed at tear-down, so the leak check finds nothing.
    {"OddCreationsLeaveNothingAtTearDown",
     [](TFuzzSession& s) {
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6005, 11, 24, c_Player, 0x6006, c_Player, 2));
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6006, 0, 0x02000000, c_Player, 0x6008, c_Player, 2, 0x00E9));
         s.Frame(19, c_World, TFuzzSession::PlayerBody(0x7002, 8, 32));
         s.Tick();
         s.Frame(18, c_World, TFuzzSession::PrototypeBody(0x7003, 6));
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x6002, 4, 24, 0, c_World, 0, 13));
         s.Frame(19, c_World, TFuzzSession::InstanceBody(0x600A, 11, 24, c_Player, c_Player, c_Player, 2, 0x0013));
         s.Tick();
         s.Frame(21, c_World, Id(0x6005));
         s.Frame(33, c_World, Id(0x600A));
         s.Tick();
     },
     "lacks the cluster part"},
};

class HostileSessionTest : public TEngineDataFixture, public ::testing::WithParamInterface<TCase>
{
protected:
    void SetUp() override
    {
        TEngineDataFixture::SetUp();
        // The AI level's tick runs (the session keeps the AI threads off).
        WriteDataFile("Quelvaris.ini", "[AI]\nActive=1\n[Lang]\nLang=English\n");
        ASSERT_TRUE(m_Session.Start(true));
    }

    void TearDown() override
    {
        m_Session.Stop();
        TEngineDataFixture::TearDown();
    }

    // Every element a tick list holds is the one the ID table knows by its id.
    void ExpectTickListsLive()
    {
        CHighLevelTimer* timer = m_Session.GetCore().GetTimer();
        CIDToPointerConverter* table = m_Session.GetCore().GetIDToPointerConverter();
        for (int32_t stage = 0; stage < c_TickStageCount; ++stage)
        {
            TTickElementList& list = timer->GetTickList(stage);
            for (TTickElementList::iterator at = list.Begin(); at != list.End(); ++at)
            {
                if (!*at)
                    continue;
                EXPECT_EQ(table->FindElement((*at)->GetUniqueID()), static_cast<CEngineElement*>(*at))
                    << "stage " << stage;
            }
        }
    }

    TFuzzSession m_Session;
};

TEST_P(HostileSessionTest, SequenceIsSurvivedAndRefused)
{
    const TCase& test = GetParam();
    test.m_Play(m_Session);
    m_Session.Tick();
    ExpectTickListsLive();
    if (test.m_Refusal)
    {
        bool refused = false;
        for (const std::string& line : m_Session.GetLogger()->m_Lines)
            refused |= line.rfind("Recoverable error.", 0) == 0 && line.find(test.m_Refusal) != std::string::npos;
        EXPECT_TRUE(refused) << "no recoverable error with \"" << test.m_Refusal << "\"";
    }
    // Faults of the tear-down show here.
    m_Session.Stop();
    EXPECT_EQ(m_Session.GetChunksLeft(), 0u) << "elements left outside every tree";
}

INSTANTIATE_TEST_SUITE_P(FaultClasses, HostileSessionTest, ::testing::ValuesIn(c_Cases),
                         [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.m_Name); });
}  // namespace
