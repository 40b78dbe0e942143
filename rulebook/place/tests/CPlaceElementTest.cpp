#include <gtest/gtest.h>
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
    own->MergeElement(*other, 2);
    // Attack and damage are at least 1.
    EXPECT_EQ(own->GetAttack(), 1);
    EXPECT_EQ(own->GetAttackDamage(), 1);
    EXPECT_EQ(own->GetAttackRange(), 3);
    EXPECT_EQ(own->GetMaxLife(), 10);
    auto* hall = Make<CTownHall>(0x6503);
    hall->SetAttackRange(2);
    hall->MergeElement(*other, 2);
    EXPECT_EQ(hall->GetAttackRange(), 8);
}

TEST_F(CPlaceElementTest, UnitSlotCostAndCopiesTakeThePlaceBytes)
{
    CPlaceElement* prototype = RegisterPrototype(4);
    const uint8_t display[6] = {9, 8, 7, 6, 5, 4};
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
