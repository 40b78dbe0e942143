/*
 * Checks which units a transport takes aboard and how its capacity gets into it. The first test
 * changes one thing per candidate, such as owner, state, children or the seats left, and asks
 * CanLoadUnit before ContainUnit does the loading. The second sets the capacity from a unit file
 * and follows that one value through the prototype message, both copy calls and the metadata rows.
 */
#include <gtest/gtest.h>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/unit/CTransportUnit.h"
#include "rulebook/unit/tests/TUnitKindFixture.h"

namespace
{
class CTransportUnitTest : public TUnitKindFixture
{
};

TEST_F(CTransportUnitTest, LoadsLiveFreeUnitsOfItsOwnerUpToItsCapacity)
{
    Begin();
    auto* transport = Fighter<CTransportUnit>(0x5401, *m_Avatar, 50, 50);
    transport->SetCapacity(2);
    auto* first = Fighter<CUnitElement>(0x5402, *m_Avatar, 51, 50);
    auto* second = Fighter<CUnitElement>(0x5403, *m_Avatar, 51, 51);
    auto* third = Fighter<CUnitElement>(0x5404, *m_Avatar, 50, 51);
    auto* leader = Fighter<CUnitElement>(0x5405, *m_Avatar, 49, 50);
    auto* follower = Fighter<CUnitElement>(0x5406, *m_Avatar, 49, 51);
    auto* other = Fighter<CTransportUnit>(0x5407, *m_Avatar, 49, 49);
    auto* foreign = Fighter<CUnitElement>(0x5408, *m_Monsters, 50, 49);
    auto* dead = Fighter<CUnitElement>(0x5409, *m_Avatar, 51, 49);
    dead->SetElementState(esDead);
    // Gives leader a child that stays outside, which alone makes it unfit to load. The follower
    // itself is not tried.
    follower->ChangeParent(*leader, true);

    EXPECT_TRUE(transport->CanLoadUnit(*first));
    EXPECT_FALSE(transport->CanLoadUnit(*leader)) << "a unit with a child outside";
    EXPECT_FALSE(transport->CanLoadUnit(*other)) << "another transport";
    EXPECT_FALSE(transport->CanLoadUnit(*foreign)) << "another owner";
    EXPECT_FALSE(transport->CanLoadUnit(*dead));

    ASSERT_TRUE(transport->ContainUnit(*first));
    EXPECT_FALSE(transport->CanLoadUnit(*first)) << "already inside";
    // One of two seats is taken, so second still fits. Once it is in, third is refused for want of
    // room alone, as raising the capacity to 3 below lets it in.
    ASSERT_TRUE(transport->CanLoadUnit(*second));
    ASSERT_TRUE(transport->ContainUnit(*second));
    EXPECT_EQ(transport->GetLoadedUnitCount(), 2);
    EXPECT_FALSE(transport->CanLoadUnit(*third)) << "full";
    transport->SetCapacity(3);
    EXPECT_TRUE(transport->CanLoadUnit(*third));
}

TEST_F(CTransportUnitTest, CapacityComesFromTheFileTravelsAndCopies)
{
    Begin();
    auto* source = Make<CTransportUnit>(0x5501);
    ASSERT_TRUE(source->ReadFromFile(UnitFile("[TRANSPORT UNIT CLASS PARAMETERS]\nCapacity=4\n").c_str()));
    EXPECT_EQ(source->GetCapacity(), 4);
    const std::string without = UnitFile("");
    // The section is required: a file without it ends the process. The statement runs in a child
    // process, so the test itself goes on.
    EXPECT_DEATH((void)Make<CTransportUnit>(0x5502)->ReadFromFile(without.c_str()), "rc == 1");

    const std::vector<uint8_t> prototype = Take(source->BuildCreatePrototypeMsg());
    ASSERT_EQ(prototype.size(), 118u);
    // The capacity is the last of the 118 bytes, so the message cut by one byte below lacks
    // exactly this value. It must be refused with the capacity left at 0.
    EXPECT_EQ(prototype[117], 4);
    auto* received = Make<CTransportUnit>(0x5503);
    CMsg* msg = Received(emCreatePrototype, prototype);
    EXPECT_TRUE(received->InitPrototype(*msg));
    EXPECT_EQ(received->GetCapacity(), 4);
    CMsg_delete(msg);
    auto* untouched = Make<CTransportUnit>(0x5504);
    CMsg* cut = Received(emCreatePrototype, std::vector<uint8_t>(prototype.begin(), prototype.end() - 1));
    EXPECT_FALSE(untouched->InitPrototype(*cut));
    EXPECT_EQ(untouched->GetCapacity(), 0);
    CMsg_delete(cut);

    auto* state = Make<CTransportUnit>(0x5505);
    state->CopyStateFrom(*source);
    EXPECT_EQ(state->GetCapacity(), 4);
    auto* instance = Make<CTransportUnit>(0x5506);
    instance->CopyInstanceFrom(*source);
    EXPECT_EQ(instance->GetCapacity(), 4);

    CBaseElement::TMetaData rows[64];
    int32_t count = 0;
    source->GetMetaData(rows, count, 64);
    // Guards the index count - 1 used below: the capacity must be the last row written.
    ASSERT_GT(count, 0);
    EXPECT_EQ(rows[count - 1].m_Key, "Capacity");
    EXPECT_EQ(rows[count - 1].m_Section, "TRANSPORT UNIT CLASS PARAMETERS");
    EXPECT_EQ(rows[count - 1].m_AttributeIndex, CTransportUnit::c_CapacityAttribute);
}
}  // namespace
