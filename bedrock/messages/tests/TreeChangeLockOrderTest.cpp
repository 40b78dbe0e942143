#include <gtest/gtest.h>
#include <vector>
#include "bedrock/core/tests/TEngineDataFixture.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/messages/fuzz/TFuzzSession.h"
#include "platform/bytes/CByteWriter.h"

// A tree change that names a parent inside a container off the map hangs that container
// under the controller, and the element inside it: element locks must be taken container
// first, the order in which a later controller change of the container's subtree takes them.
// Played single-threaded; the thread sanitizer reports an inverted order as a potential
// deadlock.
namespace
{
constexpr uint64_t c_World = 0x1;
constexpr uint64_t c_Player = TFuzzSession::c_PlayerId;
constexpr uint64_t c_Container = 0x6003;
constexpr uint64_t c_Inside = 0x6004;
constexpr uint64_t c_Element = 0x6005;
constexpr uint64_t c_Server = TFuzzSession::c_ServerId;
constexpr uint16_t c_Contained = 0x01E3;
constexpr uint32_t c_ParentChange = 2;

class TreeChangeLockOrderTest : public TEngineDataFixture
{
protected:
    void SetUp() override
    {
        TEngineDataFixture::SetUp();
        ASSERT_TRUE(m_Session.Start());
    }

    void TearDown() override
    {
        m_Session.Stop();
        TEngineDataFixture::TearDown();
    }

    const CMapLocatedElement* Find(uint64_t id)
    {
        return ElementCast<const CMapLocatedElement>(
            m_Session.GetCore().GetIDToPointerConverter()->FindElement(TUniqueID::From64(id)));
    }

    // The container at the World root, an element contained in it, the element naming
    // that one as its parent, then the container moved under another player (which hands
    // its subtree to that player's control under the container's lock).
    void Play()
    {
        m_Session.Frame(19, c_World, TFuzzSession::InstanceBody(c_Container, 11, 24, c_Player, c_World, c_Player, 2));
        m_Session.Tick();
        m_Session.Frame(19, c_World,
                        TFuzzSession::InstanceBody(c_Inside, 11, 24, c_Player, c_Container, c_Player, 2, c_Contained));
        m_Session.Tick();
        m_Session.Frame(19, c_World, TFuzzSession::InstanceBody(c_Element, 11, 24, c_Player, c_Inside, c_Player, 2));
        m_Session.Tick();
        std::vector<uint8_t> change;
        CByteWriter out(change);
        for (uint64_t id : {c_Container, c_Server, uint64_t(0)})
            (void)out.WriteId(id);
        (void)out.WriteU32(c_ParentChange);
        m_Session.Frame(26, c_World, change);
        m_Session.Tick();
    }

    TFuzzSession m_Session;
};

TEST_F(TreeChangeLockOrderTest, ContainerOfTheNamedParentTakesTheElementAlong)
{
    Play();
    const CMapLocatedElement* container = Find(c_Container);
    const CMapLocatedElement* inside = Find(c_Inside);
    const CMapLocatedElement* element = Find(c_Element);
    ASSERT_TRUE(container && inside && element);
    EXPECT_EQ(container->GetParent(), Find(c_Server));
    EXPECT_EQ(inside->GetParent(), container);
    EXPECT_TRUE(inside->IsContained());
    EXPECT_EQ(element->GetParent(), inside);
    EXPECT_EQ(element->GetController(), Find(c_Server));
}

TEST_F(TreeChangeLockOrderTest, ParentBelowTheElementItselfStaysWhereItIs)
{
    // A player made below its own death object (which the making puts below it): taking the
    // death object out from under the player to hold it would turn the two round.
    constexpr uint64_t c_Other = 0x6010;
    constexpr uint64_t c_OthersDeath = 0x6011;
    m_Session.Frame(19, c_World,
                    TFuzzSession::InstanceBody(c_Other, 5, 24, c_Player, c_OthersDeath, c_Player, 2 + 8 + 2 + 1));
    m_Session.Tick();
    const CMapLocatedElement* player = Find(c_Other);
    const CMapLocatedElement* death = Find(c_OthersDeath);
    ASSERT_TRUE(player && death);
    EXPECT_EQ(player->GetParent(), m_Session.GetCore().GetGlobalRoot());
    EXPECT_EQ(death->GetParent(), player);
}
}  // namespace
