/*
 * Covers a place from placeholder through building to work, along with its attack step, merging,
 * copies, data files, messages, graphics and AI numbers. Prototypes registered under a type and
 * subtype supply what a place lacks: a placeholder starts building from one, and a finished
 * building takes its attack values from one. Ticks drive the changes, with the build timer
 * deciding when building ends and the normal state deciding what follows. Four attributes, 17 to
 * 20, hold terrain, build timer, slot cost and normal state, and several tests follow them through
 * files, copies and messages.
 */
#include <gtest/gtest.h>
#include "bedrock/messages/ElementMessages.h"
#include <string>
#include <vector>
#include "rulebook/city/CTownHall.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/place/CStoreElement.h"

namespace
{
constexpr uint8_t c_Wilderness = 49;

// A place whose attack steps answer as told and count their calls.
class TAttackingPlace : public CPlaceElement
{
public:
    using CPlaceElement::CPlaceElement;
    // Counts the call and returns the preset answer, so a test can tell which step was chosen and
    // also make it fail.
    bool PerformAttackOnElement() override
    {
        ++m_ElementSteps;
        return m_Goes;
    }
    bool PerformAttackOnPosition() override
    {
        ++m_PositionSteps;
        return m_Goes;
    }
    bool m_Goes = true;
    int m_ElementSteps = 0;
    int m_PositionSteps = 0;
};
}  // namespace

class CPlaceElementTest : public TContentElementFixture
{
protected:
    // Registers a prototype under the given subtype, where places of that subtype find it in their
    // tick. Attack 40 and damage 12 are the values a finished building is expected to show.
    CPlaceElement* RegisterPrototype(uint8_t subType)
    {
        auto* prototype = CreateElementInChunk<CPlaceElement>(*m_Core.GetElementsAllocator(), NullElementID, false);
        prototype->SetType(c_Wilderness);
        prototype->SetSubType(subType);
        prototype->SetAttack(40);
        prototype->SetAttackDamage(12);
        prototype->SetVulnerability(1);
        Types().RegisterPrototype(c_Wilderness, subType, prototype, "Test Place");
        return prototype;
    }

    // The subtype decides which prototype the place finds. The normal state is left unset, so a
    // test that finishes a building without an error line has to set it first.
    CPlaceElement* MakePlace(uint32_t low, int32_t state, uint8_t subType = 0)
    {
        auto* place = Make<CPlaceElement>(low, static_cast<TElementState>(state));
        place->SetType(c_Wilderness);
        place->SetSubType(subType);
        return place;
    }
};

TEST_F(CPlaceElementTest, BuildTimerOneFinishesWithinTheTick)
{
    RegisterPrototype(0);
    struct TCase
    {
        const char* m_Name;
        uint8_t m_NormalState;
        int32_t m_Want;
        size_t m_Lines;
    };
    // The normal state is taken over only if it is one a finished place can have. Otherwise, as
    // with 0 or psBuilding itself, the place goes to work and logs one recoverable error.
    const TCase cases[] = {
        {"working", psWorking, psWorking, 0},
        {"suspended", psSuspended, psSuspended, 0},
        {"thinking", psWorkingAndThinking, psWorkingAndThinking, 0},
        // No prototype gave a normal state, or the server changed it: working, with a line.
        {"no normal state", 0, psWorking, 1},
        {"state 25", psBuilding, psWorking, 1},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TRecordingLogger log;
        CPlaceElement* place = MakePlace(0x6001, psBuilding);
        place->SetBuildTimer(1);
        place->SetNormalState(c.m_NormalState);
        // Cleared so that the 40 expected after the tick can only come from the prototype.
        place->SetAttack(0);
        place->UpdateTickState();
        EXPECT_EQ(static_cast<int32_t>(place->GetElementState()), c.m_Want);
        EXPECT_EQ(place->GetBuildTimer(), 0);
        EXPECT_EQ(place->GetAttack(), 40);
        EXPECT_EQ(place->GetAttackDamage(), 12);
        EXPECT_EQ(log.Count("Recoverable error."), c.m_Lines);
        EXPECT_EQ(log.Count("Assertion"), 0u);
    }
}

TEST_F(CPlaceElementTest, BuildingCountsDownWithItsRecords)
{
    RegisterPrototype(0);
    TRecordingLogger log;
    CPlaceElement* place = MakePlace(0x6101, psBuilding);
    place->SetBuildTimer(3);
    place->SetNormalState(psWorking);
    // The timer goes 3, 2, 1, 0 over three ticks. The third one writes both a tick record and the
    // finished record, which gives the counts of 3 and 1 below.
    place->UpdateTickState();
    EXPECT_EQ(place->GetBuildTimer(), 2);
    EXPECT_EQ(static_cast<int32_t>(place->GetElementState()), psBuilding);
    place->UpdateTickState();
    place->UpdateTickState();
    EXPECT_EQ(static_cast<int32_t>(place->GetElementState()), psWorking);
    EXPECT_EQ(log.CountRecords(CPlaceElement::c_RecordBuildTick), 3u);
    EXPECT_EQ(log.CountRecords(CPlaceElement::c_RecordBuildFinished), 1u);
}

TEST_F(CPlaceElementTest, APlaceholderWithoutPrototypeStaysOneWithALine)
{
    TRecordingLogger log;
    // No prototype is registered for subtype 7. The place keeps its state and tries again on the
    // next tick, so two ticks leave two lines.
    CPlaceElement* place = MakePlace(0x6201, psPlaceholder, 7);
    place->UpdateTickState();
    place->UpdateTickState();
    EXPECT_EQ(static_cast<int32_t>(place->GetElementState()), psPlaceholder);
    EXPECT_EQ(log.Count("stays a placeholder"), 2u);
    EXPECT_EQ(log.Count("Assertion"), 0u);
}

TEST_F(CPlaceElementTest, AFreePlaceholderStartsBuildingFromItsPrototype)
{
    CPlaceElement* prototype = RegisterPrototype(3);
    prototype->SetCorporealState(2);
    CPlaceElement* place = MakePlace(0x6301, psPlaceholder, 3);
    place->SetMaxLife(90);
    place->SetLife(1);
    place->SetAttack(8);
    // One tick fills the life up to its maximum, takes corporeal state and vulnerability from the
    // prototype and clears the attack values, which come back when the building is finished. The
    // timer starts at 20, the value that counts as 0 percent built.
    place->UpdateTickState();
    EXPECT_EQ(static_cast<int32_t>(place->GetElementState()), psBuilding);
    EXPECT_EQ(place->GetBuildTimer(), 20);
    EXPECT_EQ(place->GetCorporealState(), 2);
    EXPECT_EQ(place->GetLife(), 90);
    EXPECT_EQ(place->GetAttack(), 0);
    EXPECT_EQ(place->GetAttackDamage(), 0);
    EXPECT_EQ(place->GetVulnerability(), 1);
}

TEST_F(CPlaceElementTest, DependentActionTakesOneAttackStepOfItsCommand)
{
    struct TCase
    {
        const char* m_Name;
        uint8_t m_WantsToAct;
        int8_t m_Points;
        uint16_t m_Command;
        bool m_Goes;
        bool m_WantResult;
        int m_WantElement;
        int m_WantPosition;
        uint16_t m_WantCommand;
    };
    // Command 192 takes the element step and 195 the position step. A failed step clears the
    // command to 0, while a command that is neither, such as 197, stays even with m_Goes false.
    // The result is false only for a place that does not want to act; having no points still
    // returns true.
    const TCase cases[] = {
        {"does not act", 0, 5, 192, true, false, 0, 0, 192},
        {"no points", 1, 0, 192, true, true, 0, 0, 192},
        {"attack element", 1, 5, 192, true, true, 1, 0, 192},
        {"attack position", 1, 5, 195, true, true, 0, 1, 195},
        {"element step fails", 1, 5, 192, false, true, 1, 0, 0},
        {"position step fails", 1, 5, 195, false, true, 0, 1, 0},
        {"other command", 1, 5, 197, false, true, 0, 0, 197},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        auto* place = Make<TAttackingPlace>(0x6401);
        place->SetWantsToAct(c.m_WantsToAct);
        place->SetCurrentActionPoints(c.m_Points);
        place->SetLastRecv(c.m_Command);
        place->m_Goes = c.m_Goes;
        EXPECT_EQ(place->MakePlaceDependentTickAction(), c.m_WantResult);
        EXPECT_EQ(place->m_ElementSteps, c.m_WantElement);
        EXPECT_EQ(place->m_PositionSteps, c.m_WantPosition);
        EXPECT_EQ(place->GetLastRecv(), c.m_WantCommand);
    }
}

TEST_F(CPlaceElementTest, MergeElementTakesTheLargerAttackAndTownHallsRangeEight)
{
    auto* own = Make<CPlaceElement>(0x6501);
    auto* other = Make<CPlaceElement>(0x6502);
    own->SetAttackRange(3);
    other->SetAttackRange(5);
    other->SetMaxLife(10);
    other->SetLife(10);
    // Neither place has an attack, so the floor of 1 applies to attack and damage. The range stays
    // at the place's own 3 although the other one has 5.
    own->MergeElement(*other, 2);
    // Attack and damage are at least 1.
    EXPECT_EQ(own->GetAttack(), 1);
    EXPECT_EQ(own->GetAttackDamage(), 1);
    EXPECT_EQ(own->GetAttackRange(), 3);
    EXPECT_EQ(own->GetMaxLife(), 10);
    auto* hall = Make<CTownHall>(0x6503);
    hall->SetAttackRange(2);
    // A town hall ends at range 8 whatever the two ranges were, here 2 and 5.
    hall->MergeElement(*other, 2);
    EXPECT_EQ(hall->GetAttackRange(), 8);
}

TEST_F(CPlaceElementTest, UnitSlotCostAndCopiesTakeThePlaceBytes)
{
    CPlaceElement* prototype = RegisterPrototype(4);
    const uint8_t display[6] = {9, 8, 7, 6, 5, 4};
    // The display bytes are set on the prototype alone and not on the source, yet the target has
    // to show them after either copy.
    prototype->SetPlaceDisplayBytes(display);
    CPlaceElement* source = MakePlace(0x6601, psWorking, 4);
    source->SetTerrainBelowPlace(0x45);
    source->SetBuildTimer(11);
    source->SetUnitSlotCost(3);
    source->SetNormalState(psWorkingAndThinking);
    source->SetAttack(33);
    EXPECT_EQ(source->GetUnitSlotCost(), 3);
    for (bool instance : {false, true})
    {
        SCOPED_TRACE(instance ? "instance" : "state");
        CPlaceElement* target = MakePlace(0x6602, psWorking);
        if (instance)
            target->CopyInstanceFrom(*source);
        else
            target->CopyStateFrom(*source);
        // These are the place's own four attributes: terrain, build timer, slot cost and normal
        // state.
        for (int32_t place = 17; place <= 20; ++place)
            EXPECT_EQ(target->GetCharAttribute(place), source->GetCharAttribute(place)) << place;
        EXPECT_EQ(target->GetAttack(), 33);
        EXPECT_EQ(std::vector<uint8_t>(target->GetPlaceDisplayBytes(), target->GetPlaceDisplayBytes() + 6),
                  std::vector<uint8_t>(display, display + 6));
    }
}

TEST_F(CPlaceElementTest, ThePlacesTickRunsItsBuildStep)
{
    RegisterPrototype(0);
    CPlaceElement* place = MakePlace(0x6701, psBuilding);
    place->SetBuildTimer(1);
    place->SetNormalState(psWorking);
    (void)place->ProcessTick();
    EXPECT_EQ(static_cast<int32_t>(place->GetElementState()), psWorking);
}

namespace
{
// The place keys follow their section header directly and the MMI section comes after them, so the
// keys must end with a line break or the next header would run into the last value.
std::string PlaceFile(const std::string& place, const std::string& mmi = "[MMI]\nBuild Model0=7\n")
{
    return "[BASE CLASS PARAMETERS]\nCorporeal=2\nName=Tester\n[MOVEMENT CLASS PARAMETERS]\nMove Type=0x1\n"
           "Move Point Base=6\n[FIGHTING CLASS PARAMETERS]\nMaximum Wounds=80\nAttack Damage=12\nAttack Radius=0\n"
           "Attack Range=1\nAttack=5\nDefense=9\nRank=2\n[PLACE ELEMENT PARAMETERS]\n" +
           place + mmi;
}
}  // namespace

TEST_F(CPlaceElementTest, ClassParametersGiveTerrainPassabilitySlotCostAndNormalState)
{
    struct TCase
    {
        const char* m_Name;
        const char* m_Keys;
        uint8_t m_Terrain;
        uint8_t m_Cost;
        uint8_t m_State;
    };
    // A terrain that is not marked passable gets 0x40 added, so 5 becomes 0x45, and a passable
    // value of 0 counts as not marked. With a nonzero value the number is kept as given, here 33.
    // Without a terrain key the result is 127, and without a cost key the cost is 1.
    const TCase cases[] = {
        {"nothing given", "NormalState=Working\n", 127, 1, psWorking},
        {"terrain, impassable", "Terrain Below Place=5\nNormalState=Suspended\n", 0x45, 1, psSuspended},
        {"passable 0", "Terrain Below Place=5\nTerrain Below Place Passable=0\nNormalState=Working\n", 0x45, 1,
         psWorking},
        {"passable", "Terrain Below Place=33\nTerrain Below Place Passable=3\nUnit Slot Cost=4\n"
                     "NormalState=WorkingAndThinking\n",
         33, 4, psWorkingAndThinking},
    };
    uint32_t file = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const std::string name = "Content/Places/WildernessBuildings/Probe" + std::to_string(++file) + ".dat";
        WriteDataFile(name, PlaceFile(c.m_Keys));
        CPlaceElement* place = MakePlace(0x6100 + file, psWorking);
        ASSERT_TRUE(place->ReadFromFile(("../DataFiles/" + name).c_str()));
        EXPECT_EQ(place->GetTerrainBelowPlace(), c.m_Terrain);
        EXPECT_EQ(place->GetUnitSlotCostAttribute(), c.m_Cost);
        EXPECT_EQ(place->GetUnitSlotCost(), c.m_Cost);
        EXPECT_EQ(place->GetNormalState(), c.m_State);
        EXPECT_EQ(place->GetCharAttribute(0), 0);
    }
}

TEST_F(CPlaceElementTest, MissingBuildModelsRepeatThePreviousOne)
{
    WriteDataFile("Content/Places/WildernessBuildings/Models.dat",
                  PlaceFile("NormalState=Working\n",
                            "[MMI]\nBuild Effect=0x1A2\nBuild Model0=7\nBuild Model1=9\nBuild Model3=11\n"));
    CPlaceElement* place = MakePlace(0x6201, psWorking);
    (void)place->RegisterMMIResources("../DataFiles/Content/Places/WildernessBuildings/Models.dat");
    const uint8_t* bytes = place->GetPlaceDisplayBytes();
    // Byte 0 is the build effect cut to eight bits, so 0x1A2 becomes 0xA2, and byte 1 is 254 when
    // the file gives nothing for it. The last four are the models: model 2 is missing and repeats
    // the 9 of model 1.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + CPlaceElement::c_DisplayBytes),
              (std::vector<uint8_t>{0xA2, 254, 7, 9, 9, 11}));
    // The string is built with an explicit length, so a zero among the bytes would not cut it
    // short.
    EXPECT_EQ(place->GetClientExtraInfo(48), std::string(reinterpret_cast<const char*>(bytes), 6));
}

TEST_F(CPlaceElementTest, BuildProgressPicksTheGraphic)
{
    CPlaceElement* place = MakePlace(0x6301, psBuilding);
    const uint8_t display[CPlaceElement::c_DisplayBytes] = {3, 200, 7, 8, 9, 10};
    place->SetPlaceDisplayBytes(display);
    struct TCase
    {
        int32_t m_State;
        uint8_t m_Timer;
        int32_t m_Percent;
        uint8_t m_Type;
        // Each tick off the timer is worth 5 percent of a build time of 20, so 5 left means 15 x 5
        // = 75. A timer of 30 lies outside that range and counts as finished, not as a negative
        // percent. A placeholder shows display byte 1, which is 200, and a working place keeps the
        // 49 and 2 passed in.
        uint8_t m_Subtype;
    } cases[] = {
        {psBuilding, 5, 75, 21, 3},
        {psBuilding, 20, 0, 21, 0},
        {psBuilding, 0, 100, 21, 3},
        {psBuilding, 30, 100, 21, 3},
        {psPlaceholder, 20, 0, 21, 200},
        {psWorking, 0, 100, 49, 2},
        {15, 0, 100, 20, place->GetDisplayBytes()[4]},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_State << " " << int(c.m_Timer));
        place->SetBuildTimer(c.m_Timer);
        EXPECT_EQ(place->GetBuildPercent(), c.m_Percent);
        uint8_t type = 0;
        uint8_t subtype = 0;
        place->DecideGraphicType(49, 2, static_cast<TElementState>(c.m_State), type, subtype);
        EXPECT_EQ(type, c.m_Type);
        EXPECT_EQ(subtype, c.m_Subtype);
    }
    // Turning back clears attack, vulnerability and corporeal state, which a later start of
    // building has to supply again.
    place->TurnToPlaceholder();
    EXPECT_EQ(static_cast<int32_t>(place->GetElementState()), psPlaceholder);
    EXPECT_EQ(place->GetAttack(), 0);
    EXPECT_EQ(place->GetVulnerability(), 0);
    EXPECT_EQ(place->GetCorporealState(), 0);
}

TEST_F(CPlaceElementTest, CreatePrototypeCarriesThePlaceBytesAfterTheFightingLayer)
{
    RegisterPrototype(2);
    CPlaceElement* source = MakePlace(0x6701, psWorking, 2);
    source->SetTerrainBelowPlace(0x45);
    source->SetBuildTimer(11);
    source->SetUnitSlotCost(3);
    source->SetNormalState(psWorkingAndThinking);
    source->SetMaxLife(90);
    CMsg* built = source->BuildCreatePrototypeMsg();
    ASSERT_NE(built, nullptr);
    const std::vector<uint8_t> body(built->GetBody(), built->GetBody() + built->GetDataLen());
    CMsg_delete(built);
    // 80 bytes of the layers below come first, then the place's four in attribute order: terrain
    // 0x45, timer 11, cost 3 and normal state 32.
    ASSERT_EQ(body.size(), 84u);
    EXPECT_EQ(std::vector<uint8_t>(body.begin() + 80, body.end()), (std::vector<uint8_t>{0x45, 11, 3, 32}));

    CPlaceElement* target = MakePlace(0x6702, psWorking, 2);
    CMsg* msg = Received(emCreatePrototype, body);
    EXPECT_TRUE(target->InitPrototype(*msg));
    CMsg_delete(msg);
    for (int32_t place = 17; place <= 20; ++place)
        EXPECT_EQ(target->GetCharAttribute(place), source->GetCharAttribute(place)) << place;
    EXPECT_EQ(target->GetMaxLife(), 90);

    // One byte short of the place bytes: no layer applied.
    CPlaceElement* untouched = MakePlace(0x6703, psWorking, 2);
    // The length is checked before a lower layer is applied: the maximum life belongs to an
    // earlier part of the body that is complete, and it still has to stay 0.
    CMsg* cut = Received(emCreatePrototype, std::vector<uint8_t>(body.begin(), body.end() - 1));
    EXPECT_FALSE(untouched->InitPrototype(*cut));
    CMsg_delete(cut);
    EXPECT_EQ(untouched->GetMaxLife(), 0);
    EXPECT_EQ(untouched->GetNormalState(), 0);
}

TEST_F(CPlaceElementTest, EditorRowsAndAINumbers)
{
    CPlaceElement* place = MakePlace(0x6704, psWorking);
    CBaseElement::TMetaData rows[64];
    int32_t count = 0;
    place->GetMetaData(rows, count, 64);
    ASSERT_GE(count, 2);
    // The place adds its rows behind those of its base, so they are read from the end and the test
    // does not depend on how many come before.
    EXPECT_EQ(rows[count - 2].m_Key, "Unit Cost");
    EXPECT_EQ(rows[count - 2].m_Label, "Unit Slot Cost");
    EXPECT_EQ(rows[count - 2].m_AttributeStorage, 1);
    // Index 19 is the slot cost among attributes 17 to 20, so an editor change lands where
    // GetUnitSlotCost reads.
    EXPECT_EQ(rows[count - 2].m_AttributeIndex, 19);
    EXPECT_EQ(rows[count - 1].m_Key, "Terrain");
    EXPECT_EQ(rows[count - 1].m_Section, "PLACE ELEMENT PARAMETERS");

    struct TCase
    {
        int16_t m_Life;
        float m_Defence;
        float m_Attack;
    };
    // Life 100, defence 10, attack 20, damage 5, action points 4, speed 2: m = 6000, o = 500.1.
    for (const TCase c : {TCase{100, 6000.0f * 500.1f, 1000000.0f * 500.1f / 6000.0f}, TCase{0, 0.0f, 0.0f}})
    {
        place->SetLife(c.m_Life);
        place->SetDefense(10);
        place->SetAttack(20);
        place->SetAttackDamage(5);
        place->SetMaxActionPoints(4);
        place->SetAttackSpeed(2);
        place->SetAttackRange(1);
        place->RecalculateDesiresFulfilment();
        const auto& desires = place->GetDesires();
        EXPECT_GE(desires.m_Count, 2);
        EXPECT_EQ(desires.m_Entries[0].m_Kind, 0);
        EXPECT_FLOAT_EQ(desires.m_Entries[0].m_Fulfilment, c.m_Defence);
        EXPECT_EQ(desires.m_Entries[1].m_Kind, 7);
        EXPECT_FLOAT_EQ(desires.m_Entries[1].m_Fulfilment, c.m_Attack);
        EXPECT_EQ(place->GetDesireRadius(), 3);
    }
}

TEST_F(CPlaceElementTest, TheSampleHutIsAWorkingImpassablePlace)
{
    CPlaceElement* hut = MakePlace(0x6705, psWorking);
    // Reads the sample from the data directory instead of writing a probe, so a change to Hut.dat
    // has to be matched here. The terrain 0x43 is 3 with the 0x40 of an impassable place.
    ASSERT_TRUE(hut->ReadFromFile("../DataFiles/Content/Places/WildernessBuildings/Hut.dat"));
    EXPECT_EQ(hut->GetNormalState(), psWorking);
    EXPECT_EQ(hut->GetTerrainBelowPlace(), 0x43);
    EXPECT_EQ(hut->GetUnitSlotCost(), 1);
    EXPECT_EQ(hut->GetMaxLife(), 400);
}
