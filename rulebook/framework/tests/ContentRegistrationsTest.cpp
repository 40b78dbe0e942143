/*
 * Checks the table of content registrations, first as plain data and then against the registries
 * of a started client. ClassSteps folds the flat row sequence into one step per class row, and the
 * tests walk those steps to check parent order, message ids and body sizes. A small hand-written
 * sample of classes gives expected values that do not come from the table itself. The first three
 * tests read the rows alone, while the last three call Start(prClient) before they query the core.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "rulebook/framework/ContentRegistrations.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/skills/CSkillSystem.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/CMsgRegistry.h"

namespace
{
constexpr uint16_t c_CreateInstance = 19;
constexpr uint16_t c_CreatePrototype = 18;
constexpr uint16_t c_UpdateInstance = 20;
constexpr uint16_t c_AdditionalData = 58;

// A class row with the element messages and own messages that follow it in the sequence.
struct TClassStep
{
    // Points into the row table rather than holding a copy, so the table has to outlive the steps.
    const TContentTypeRow* m_Class;
    std::map<uint16_t, uint16_t> m_ElementBodies;  // element message id -> registered body
    std::vector<uint16_t> m_Own;                   // the class's own messages, in order
};

// Position in the sequence decides ownership: a message row belongs to the nearest class row
// before it. For example, a class row followed by 19, 18, 20, 58 and 302 becomes one step with
// four element bodies and 302 as its own message.
std::vector<TClassStep> ClassSteps()
{
    std::vector<TClassStep> steps;
    for (const TContentTypeRow& row : GetContentTypeRows())
    {
        if (row.m_Kind == TContentTypeRow::rkClass)
        {
            steps.push_back({&row, {}, {}});
            continue;
        }
        // Message rows ahead of the first class have no owner, and back() on an empty vector would
        // be undefined.
        if (steps.empty())
            continue;
        const bool element = row.m_Id == c_CreateInstance || row.m_Id == c_CreatePrototype ||
                             row.m_Id == c_UpdateInstance || row.m_Id == c_AdditionalData;
        // The first row of an element message sets the body size. A repeat of the same id within
        // the step keeps that size and is listed among the class's own messages instead.
        if (element && !steps.back().m_ElementBodies.count(row.m_Id))
            steps.back().m_ElementBodies[row.m_Id] = row.m_BodySize;
        else
            steps.back().m_Own.push_back(row.m_Id);
    }
    return steps;
}

// A few rows as the content's definition gives them.
struct TDefinedClass
{
    uint8_t m_Type;
    const char* m_Name;
    uint8_t m_Parent;
    const char* m_Directory;
    uint8_t m_Prototypes;
    uint16_t m_Bodies[4];  // Create Instance, Create Prototype, Update Instance, Additional Data
};
// Type numbers do not follow the parent order: TraderUnit is 43 but its parent is 44. Only the
// place in the row sequence shows that a parent comes first.
const TDefinedClass c_Defined[] = {
    {83, "WorldMap", 1, "", 0, {117, 67, 16, 13}},
    {30, "AvatarPlayer", 22, "../DataFiles/Content/Players/ContentPlayers/AvatarPlayers/", 25, {178, 216, 18, 27}},
    {32, "FightingElement", 12, "../DataFiles/Content/", 0, {132, 97, 38, 17}},
    {37, "MilitiaUnit", 36, "../DataFiles/Content/Units/NPCUnits/MilitiaUnits/", 25, {156, 135, 50, 20}},
    {43, "TraderUnit", 44, "../DataFiles/Content/Units/TraderUnits/", 20, {165, 147, 49, 19}},
    {56, "TownHall", 55, "../DataFiles/Content/City/TownHall/", 23, {147, 212, 42, 21}},
    {91, "CityData", 0, "../DataFiles/Content/City/CityData/", 1, {219, 65, 14, 11}},
};

// Takes ownership of the message, so the length has to be read before the delete. A null message
// counts as length 0.
size_t BodyOf(CMsg* msg)
{
    const size_t length = msg ? msg->GetDataLen() : 0;
    CMsg_delete(msg);
    return length;
}
}  // namespace

class ContentRegistrationsTest : public TContentFixture
{
};

TEST_F(ContentRegistrationsTest, EveryClassComesAfterItsParentWithItsFourElementMessagesOrNone)
{
    const std::vector<TClassStep> steps = ClassSteps();
    EXPECT_EQ(steps.size(), 62u);
    std::map<uint8_t, const TContentTypeRow*> seen;
    // All types are gathered before the main loop, so a parent whose row comes too late is still
    // known as a content class and fails the check, rather than passing as one of the engine's.
    std::set<uint8_t> contentTypes;
    for (const TClassStep& step : steps)
        contentTypes.insert(step.m_Class->m_Type);
    for (const TClassStep& step : steps)
    {
        const TContentTypeRow& row = *step.m_Class;
        SCOPED_TRACE(row.m_Name);
        EXPECT_LT(row.m_Type, MaxElementType);
        EXPECT_GT(row.m_Type, 0);
        EXPECT_NE(row.m_Factory, nullptr);
        EXPECT_GT(row.m_ClassSize, 0u);
        EXPECT_STRNE(row.m_Name, "");
        // A parent among the content classes is registered first; others are the engine's.
        if (contentTypes.count(row.m_ParentType))
        {
            EXPECT_TRUE(seen.count(row.m_ParentType)) << "parent " << int(row.m_ParentType);
        }
        // Registered again (a later part of the sequence), a class keeps its name and parent.
        if (const auto known = seen.find(row.m_Type); known != seen.end())
        {
            EXPECT_STREQ(known->second->m_Name, row.m_Name);
            EXPECT_EQ(known->second->m_ParentType, row.m_ParentType);
        }
        // Recorded only after the checks, so a class naming itself as parent is not found on its
        // first registration.
        seen[row.m_Type] = &row;
        // The map can hold only the four element ids, so a size of 4 means that each of them is
        // present.
        EXPECT_TRUE(step.m_ElementBodies.empty() || step.m_ElementBodies.size() == 4u) << step.m_ElementBodies.size();
    }
    // The sequence closes with 264 and 265.
    const std::vector<TContentTypeRow>& rows = GetContentTypeRows();
    // Must stop the test here: with fewer than two rows, size() - 2 would wrap around.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2].m_Id, 264);
    EXPECT_EQ(rows.back().m_Id, 265);
}

TEST_F(ContentRegistrationsTest, MessageRowsNameARegisteredContentMessageOnce)
{
    std::map<uint16_t, std::string> names;
    for (const TClassStep& step : ClassSteps())
        for (uint16_t id : step.m_Own)
        {
            SCOPED_TRACE(id);
            // emplace reports false for an id already in the map, so a repeat inside a single
            // class fails as well.
            EXPECT_TRUE(names.emplace(id, "").second) << "message " << id << " is in two classes' groups";
        }
    for (const TContentTypeRow& row : GetContentTypeRows())
    {
        if (row.m_Kind != TContentTypeRow::rkMessage)
            continue;
        SCOPED_TRACE(row.m_Id);
        EXPECT_STRNE(row.m_Name, "");
        // Element messages are the engine's ids; the content's own lie above them.
        if (row.m_Id != c_CreateInstance && row.m_Id != c_CreatePrototype && row.m_Id != c_UpdateInstance &&
            row.m_Id != c_AdditionalData)
        {
            EXPECT_GE(row.m_Id, 134);
            EXPECT_LT(row.m_Id, 320);
        }
    }
}

TEST_F(ContentRegistrationsTest, DefinedRowsAreAsTheContentDefinitionGivesThem)
{
    const std::vector<TClassStep> steps = ClassSteps();
    for (const TDefinedClass& c : c_Defined)
    {
        SCOPED_TRACE(c.m_Name);
        // Finds the first step of the type, so for a class registered more than once the earliest
        // registration is the one compared.
        const auto step = std::find_if(steps.begin(), steps.end(),
                                       [&c](const TClassStep& s) { return s.m_Class->m_Type == c.m_Type; });
        ASSERT_NE(step, steps.end());
        EXPECT_STREQ(step->m_Class->m_Name, c.m_Name);
        EXPECT_EQ(step->m_Class->m_ParentType, c.m_Parent);
        EXPECT_EQ(step->m_Class->m_NumOfPrototypes, c.m_Prototypes);
        // Whole maps are compared, so a missing element message fails just as a wrong size does.
        // WorldMap must give 18: 67, 19: 117, 20: 16 and 58: 13.
        const std::map<uint16_t, uint16_t> bodies = {{c_CreateInstance, c.m_Bodies[0]},
                                                     {c_CreatePrototype, c.m_Bodies[1]},
                                                     {c_UpdateInstance, c.m_Bodies[2]},
                                                     {c_AdditionalData, c.m_Bodies[3]}};
        EXPECT_EQ(step->m_ElementBodies, bodies);
    }
}

TEST_F(ContentRegistrationsTest, RegistryHoldsEachClassAsItsRowGivesIt)
{
    Start(prClient);
    const EngineElementTypeMngr& classes = *m_Core.GetEngineElementTypeMngr();
    EXPECT_EQ(m_Content->GetRegisteredClassCount(), 62u);
    for (const TClassStep& step : ClassSteps())
    {
        const TContentTypeRow& row = *step.m_Class;
        SCOPED_TRACE(row.m_Name);
        ASSERT_TRUE(classes.IsRegistered(row.m_Type));
        EXPECT_EQ(classes.GetTypeName(row.m_Type), row.m_Name);
        EXPECT_EQ(classes.GetParentType(row.m_Type), row.m_ParentType);
        EXPECT_EQ(classes.GetNumOfPrototypes(row.m_Type), row.m_NumOfPrototypes);
        // Both sides are booleans, so a default element must exist exactly when the row has a
        // maker for it; an unexpected one fails too.
        EXPECT_EQ(classes.GetDefaultElement(row.m_Type) != nullptr, row.m_MakeDefault != nullptr);
        if (CEngineElement* element = classes.GetDefaultElement(row.m_Type))
        {
            EXPECT_EQ(element->GetType(), row.m_Type);
        }
        if (row.m_OpensNewFamily)
        {
            // A round trip: the family the class belongs to must name this same class as its type.
            EXPECT_EQ(classes.GetFamilyType(classes.GetTypeFamily(row.m_Type)), row.m_Type);
        }
    }
    for (const TDefinedClass& c : c_Defined)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(classes.GetDataDirectory(c.m_Type), c.m_Directory);
    }
    EXPECT_EQ(classes.GetFamilyCount(), 14);
}

TEST_F(ContentRegistrationsTest, EachClassBuildsElementMessagesThatFitItsRegisteredBodies)
{
    Start(prClient);
    const EngineElementTypeMngr& classes = *m_Core.GetEngineElementTypeMngr();
    size_t checked = 0;
    for (const TClassStep& step : ClassSteps())
    {
        const TContentTypeRow& row = *step.m_Class;
        // Null both when the class has no default element and when that element is not
        // map-located; either way the class is skipped.
        auto* element = dynamic_cast<CMapLocatedElement*>(classes.GetDefaultElement(row.m_Type));
        if (!element || step.m_ElementBodies.empty())
            continue;
        SCOPED_TRACE(row.m_Name);
        const struct
        {
            uint16_t m_Id;
            size_t m_Built;
        } built[] = {{c_CreateInstance, BodyOf(element->BuildCreateInstanceMsg())},
                     {c_CreatePrototype, BodyOf(element->BuildCreatePrototypeMsg())},
                     {c_UpdateInstance, BodyOf(element->BuildUpdateInstanceMsg())},
                     {c_AdditionalData, BodyOf(element->BuildAdditionalDataMsg())}};
        // The registered size is an upper limit, so a shorter message passes. at() throws for an
        // absent id, which relies on a class having all four element messages or none.
        for (const auto& b : built)
            EXPECT_LE(b.m_Built, step.m_ElementBodies.at(b.m_Id)) << "message " << b.m_Id;
        ++checked;
    }
    // Keeps the test from passing merely because the loop skipped nearly every class.
    EXPECT_GT(checked, 40u);
}

TEST_F(ContentRegistrationsTest, TypeQueriesAndMessageLookUps)
{
    Start(prClient);
    const EngineElementTypeMngr& classes = *m_Core.GetEngineElementTypeMngr();
    // The list starts with 37 itself, since a type counts as its own ancestor, and goes on through
    // its parent 36 up to 0.
    for (uint8_t ancestor : {37, 36, 33, 32, 12, 1, 11, 0})
        EXPECT_TRUE(classes.IsElementOfType(37, ancestor)) << int(ancestor);
    EXPECT_FALSE(classes.IsElementOfType(37, 34));
    // Built on the unit element, registered below the artificial unit.
    EXPECT_TRUE(classes.IsElementOfType(43, 44));
    EXPECT_EQ(classes.GetTypeByName("CNPCPlayer"), 27);
    EXPECT_EQ(classes.GetTypeByName("aimarkerelement"), 87);

    CMsgRegistry& registry = m_Core.GetComm()->GetRegistry();
    // Two ids share one class name, so a name alone does not identify a message.
    EXPECT_STREQ(registry.GetName(230), "CUnitEnterPlaceEffectMsg");
    EXPECT_STREQ(registry.GetName(231), "CUnitEnterPlaceEffectMsg");
    EXPECT_TRUE(registry.IsRegistered(230) && registry.IsRegistered(231));
    // The sample skills and the placeholder: 4 x (skills + 32); the sample's 16 equipment entries: 4 x (16 + 1).
    ASSERT_EQ(registry.GetRegistrations(275).size(), 1u);
    // The size grows with the loaded skills: 10 skills would give 4 * (10 + 32) = 168 bytes.
    EXPECT_EQ(registry.GetRegistrations(275)[0].m_BodySize, 4 * (m_Content->GetSkillSystem()->GetNumOfSkills() + 32));
    ASSERT_EQ(registry.GetRegistrations(255).size(), 1u);
    EXPECT_EQ(registry.GetRegistrations(255)[0].m_BodySize, 68);
    // The receive boundary takes a Create Instance up to the largest class's body.
    EXPECT_EQ(registry.GetLargestBodySize(19), 219);
    // These ids lie within the content's range of 134 to 319, yet must stay unregistered, so the
    // range has gaps.
    for (uint16_t id : {135, 191, 201, 306, 313, 317})
        EXPECT_FALSE(registry.IsRegistered(id)) << id;
}
