/*
 * Checks the deploy unit's target, a type and subtype pair: the slot cost it leads to, how it is
 * read from a file, and how it travels in messages and copies. The cost comes from the prototype
 * registered under that pair, so the first test registers its prototypes before it asks. The
 * second test sets the pair from key text and follows it through each route.
 */
#include <gtest/gtest.h>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/unit/CDeployUnit.h"
#include "rulebook/unit/CMonsterUnit.h"
#include "rulebook/unit/tests/TUnitKindFixture.h"

namespace
{
constexpr uint8_t c_Wilderness = 49;

class CDeployUnitTest : public TUnitKindFixture
{
protected:
    template <class T>
    T* Prototype(uint8_t type, uint8_t subType)
    {
        // The prototype has no id of its own; it is found by its type and subtype once it is
        // registered.
        auto* prototype = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), NullElementID, false);
        prototype->SetType(type);
        prototype->SetSubType(subType);
        m_Core.GetEngineElementTypeMngr()->RegisterPrototype(type, subType, prototype, "Target");
        return prototype;
    }
};

TEST_F(CDeployUnitTest, CostsTheUnitSlotsOfItsTargetPlacePrototype)
{
    Begin();
    Prototype<CPlaceElement>(c_Wilderness, 2)->SetUnitSlotCost(4);
    (void)Prototype<CMonsterUnit>(CMonsterUnit::c_ElementType, 1);
    struct TCase
    {
        const char* m_Name;
        uint8_t m_Type;
        uint8_t m_SubType;
        int32_t m_Slots;
    };
    // Only the place prototype gives its own cost of 4. A missing subtype, one far out of range, a
    // prototype of another class and no type at all fall back to one slot.
    const TCase cases[] = {
        {"a place prototype", c_Wilderness, 2, 4},
        {"no prototype of that subtype", c_Wilderness, 3, 1},
        {"a subtype beyond the type's", c_Wilderness, 200, 1},
        {"a prototype that is no place", CMonsterUnit::c_ElementType, 1, 1},
        {"no type", CDeployUnit::c_NoTargetType, 0, 1},
    };
    uint32_t low = 0x5800;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        auto* deploy = Make<CDeployUnit>(++low);
        deploy->SetTargetType(c.m_Type);
        deploy->SetTargetSubType(c.m_SubType);
        EXPECT_EQ(deploy->GetUnitSlotCost(), c.m_Slots);
    }
}

TEST_F(CDeployUnitTest, TargetKeysResolveTheTypeNameAndTravelAfterTheUnitsPart)
{
    Begin();
    auto* source = Make<CDeployUnit>(0x5901);
    ASSERT_TRUE(source->ReadFromFile(
        UnitFile("[DEPLOY UNIT CLASS PARAMETERS]\nTarget Type=WildernessBuilding\nTarget SubType=3\n").c_str()));
    EXPECT_EQ(source->GetTargetType(), c_Wilderness);
    EXPECT_EQ(source->GetTargetSubType(), 3);
    auto* nameless = Make<CDeployUnit>(0x5902);
    ASSERT_TRUE(nameless->ReadFromFile(
        UnitFile("[DEPLOY UNIT CLASS PARAMETERS]\nTarget Type=Nowhere\nTarget SubType=1\n").c_str()));
    // A type name that nobody registered is no read error: the file loads and the type becomes
    // c_NoTargetType.
    EXPECT_EQ(nameless->GetTargetType(), CDeployUnit::c_NoTargetType);
    const std::string noSubType = UnitFile("[DEPLOY UNIT CLASS PARAMETERS]\nTarget Type=WildernessBuilding\n");
    // A missing key is fatal, unlike an unknown name. EXPECT_DEATH runs its statement in a child
    // process, so the abort does not end this test.
    EXPECT_DEATH((void)Make<CDeployUnit>(0x5903)->ReadFromFile(noSubType.c_str()), "rc == 1");
    const std::string noType = UnitFile("[DEPLOY UNIT CLASS PARAMETERS]\nTarget SubType=1\n");
    EXPECT_DEATH((void)Make<CDeployUnit>(0x5904)->ReadFromFile(noType.c_str()), "strlen");

    const std::vector<uint8_t> prototype = Take(source->BuildCreatePrototypeMsg());
    // Byte 116 stays 0, then come the type at 117 and the subtype at 118, which makes 119 bytes.
    ASSERT_EQ(prototype.size(), 119u);
    EXPECT_EQ(prototype[116], 0);
    EXPECT_EQ(prototype[117], c_Wilderness);
    EXPECT_EQ(prototype[118], 3);
    auto* received = Make<CDeployUnit>(0x5905);
    // The built bytes go into a second unit, so writer and reader are checked against each other.
    // The test deletes the message itself.
    CMsg* msg = Received(emCreatePrototype, prototype);
    EXPECT_TRUE(received->InitPrototype(*msg));
    EXPECT_EQ(received->GetTargetType(), c_Wilderness);
    EXPECT_EQ(received->GetTargetSubType(), 3);
    CMsg_delete(msg);

    // A state copy and an instance copy are separate calls, and both have to carry the target
    // pair.
    auto* state = Make<CDeployUnit>(0x5906);
    state->CopyStateFrom(*source);
    auto* instance = Make<CDeployUnit>(0x5907);
    instance->CopyInstanceFrom(*source);
    for (CDeployUnit* copy : {state, instance})
    {
        EXPECT_EQ(copy->GetTargetType(), c_Wilderness);
        EXPECT_EQ(copy->GetTargetSubType(), 3);
    }
}
}  // namespace
