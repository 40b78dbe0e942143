/*
 * Checks how genomes age, breed and replace one another inside a population, and how that looks
 * from the registry and from a thinking element. The population links its genomes into a used and
 * a free chain, and most tests read the order of those chains as the result. A genome that has
 * grown too old is replaced by a free one, bred from two used ones, which takes over its element.
 * Time comes from a timer tick that each test sets by hand. Later tests let a registry create the
 * population, so that lending, growth and return are covered too.
 */
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "bedrock/ai/CAIMachinesRegistry.h"
#include "bedrock/ai/CGenome.h"
#include "bedrock/ai/CGroupAI.h"
#include "bedrock/ai/CPersonalAI.h"
#include "bedrock/ai/CPopulation.h"
#include "bedrock/elements/tests/THighLevelFixture.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"

namespace
{
// Scores as the test sets it and records the parents it was bred from.
class TTestGenome : public CGenome
{
public:
    using CGenome::CGenome;
    int32_t GetScore() override { return m_Score; }
    // Replaces real breeding with something a test can verify: the parents are recorded and the
    // values are joined by XOR, so 0x0F and 0x3C give 0x33.
    void Combine(CGenome* parentA, CGenome* parentB) override
    {
        m_ParentA = parentA;
        m_ParentB = parentB;
        m_GenomeValue = static_cast<uint8_t>(parentA->m_GenomeValue ^ parentB->m_GenomeValue);
    }
    // The base genome answers false here, so a test genome has to say true to count as a finished
    // child.
    bool CompleteChild() override { return true; }

    int32_t m_Score = 0;
    CGenome* m_ParentA = nullptr;
    CGenome* m_ParentB = nullptr;
};

CBaseAIMachine* MakeTestGenome(int32_t classNumber, CAIMachinesList* pool)
{
    return new TTestGenome(classNumber, pool);
}

// Makes a machine that is no genome, for classes that do not evolve.
CBaseAIMachine* MakePlainMachine(int32_t classNumber, CAIMachinesList* pool)
{
    return new CBaseAIMachine(classNumber, pool);
}

constexpr int32_t c_GenomeClass = 4;
}  // namespace

// Elements, a timer whose tick the test sets, and a population of test genomes the test owns
// (the first `used` lent to elements of their own).
class CGenomeTest : public THighLevelFixture
{
protected:
    // The population holds pointers to the genomes, so it goes first. The genomes follow before
    // the base fixture is taken down, since some of them are still bound to elements.
    void TearDown() override
    {
        m_Population.reset();
        m_Genomes.clear();
        THighLevelFixture::TearDown();
    }

    void SetTick(uint32_t tick) { m_Timer->SetCurrentTimeTick(tick); }

    // Genome i gets id i, and the first `used` genomes are bound to elements 0x2001 + i, so genome
    // 5 belongs to element 0x2006. The fixed numbering lets the tests name genomes, elements and
    // log lines by index.
    void MakePopulation(int32_t count, int32_t used, const std::vector<int32_t>& scores = {})
    {
        m_Population = std::make_unique<CPopulation>(c_GenomeClass);
        for (int32_t i = 0; i < count; ++i)
        {
            m_Genomes.push_back(std::make_unique<TTestGenome>(c_GenomeClass, m_Population.get()));
            TTestGenome& genome = *m_Genomes.back();
            genome.m_UniqueID = TUniqueID(static_cast<uint32_t>(i), 0);
            // The score is set before the genome is added, because the population ranks genomes as
            // they arrive. Genomes beyond the end of the list keep score 0.
            if (static_cast<size_t>(i) < scores.size())
                genome.m_Score = scores[static_cast<size_t>(i)];
            m_Population->AddMachine(&genome);
        }
        for (int32_t i = 0; i < used; ++i)
        {
            CBaseAIMachine* lent = m_Population->TakeMachine();
            // Loans come from the front of the free chain, in the order in which the genomes were
            // added.
            ASSERT_EQ(lent, Genome(i));
            lent->Init(Thinking(0x2001 + static_cast<uint32_t>(i)), false);
        }
    }
    TTestGenome* Genome(int32_t index) { return m_Genomes[static_cast<size_t>(index)].get(); }
    // The machines of the chain that ends with `last`, first to last.
    static std::vector<CBaseAIMachine*> ChainEndingWith(CBaseAIMachine* last)
    {
        // Walks back to the head first and then forward, so the result does not depend on where in
        // the chain the walk started.
        std::vector<CBaseAIMachine*> chain;
        CBaseAIMachine* machine = last;
        while (machine->m_ListNode.m_Previous)
            machine = machine->m_ListNode.m_Previous;
        for (; machine; machine = machine->m_ListNode.m_Next)
            chain.push_back(machine);
        return chain;
    }
    std::vector<CBaseAIMachine*> Genomes(std::initializer_list<int32_t> indices)
    {
        std::vector<CBaseAIMachine*> machines;
        for (int32_t index : indices)
            machines.push_back(Genome(index));
        return machines;
    }

    std::unique_ptr<CPopulation> m_Population;
    std::vector<std::unique_ptr<TTestGenome>> m_Genomes;
};

TEST_F(CGenomeTest, AGenomeIsBornAtTheCurrentTickAndRebornAtEveryInit)
{
    SetTick(500);
    CGenome genome(c_GenomeClass, nullptr);
    EXPECT_EQ(genome.m_BirthTick, 500);
    EXPECT_EQ(genome.m_GenomeValue, 0);
    SetTick(900);
    CBaseElement* unit = Thinking(0x2001);
    genome.Init(unit, false);
    // Init sets the birth tick again, from 500 to 900, so a genome's age counts from its latest
    // binding and not from its construction.
    EXPECT_EQ(genome.m_BirthTick, 900);
    // The decision record is the element's first AI variable.
    EXPECT_EQ(genome.GetDecisionRecord(), &unit->GetAIVariable(0));
    EXPECT_EQ(unit->GetAIVariable(0).m_Value, CVariant(static_cast<CMapLocatedElement*>(unit)));
    EXPECT_EQ(genome.GetScore(), 0);
    EXPECT_FALSE(genome.CompleteChild());
}

TEST_F(CGenomeTest, AfterThirtySixHundredTicksTheGenomeHandsItsElementToABredSuccessor)
{
    SetTick(1000);
    MakePopulation(11, 8);
    TTestGenome* old = Genome(5);
    CHighLevelElement* element = old->m_DecideElement;
    // Target and action are stored in the machine and must be copied to the successor, while the
    // record set below is stored in the element and must simply not be reset.
    old->m_TargetAction = AI_VERB_ATTACK;
    old->m_Target = CVariant(static_cast<CMapLocatedElement*>(m_Player));
    element->GetAIVariable(0).m_Verb = AI_VERB_MOVE;
    element->GetAIVariable(0).m_Score = 1.5f;

    // The age is exactly 3600 here, 4600 - 1000, which is not yet enough; one tick later it is.
    SetTick(4600);
    EXPECT_EQ(old->LearnAndImprove(), old);
    EXPECT_EQ(old->m_DecideElement, element);

    SetTick(4601);
    TRecordingLogger log;
    CBaseAIMachine* successor = old->LearnAndImprove();
    ASSERT_NE(successor, old);
    EXPECT_EQ(log.Count("Element: 2006 Evolved machine from ID:5 to ID:8"), 1u);
    // All scores are 0, so the first of the free genomes 8, 9 and 10 is chosen.
    EXPECT_EQ(successor, Genome(8));
    EXPECT_EQ(successor->m_DecideElement, element);
    EXPECT_EQ(successor->m_TargetAction, AI_VERB_ATTACK);
    EXPECT_EQ(successor->m_Target, CVariant(static_cast<CMapLocatedElement*>(m_Player)));
    EXPECT_EQ(Genome(8)->m_BirthTick, 4601);
    // The element's decision record is kept for the successor.
    EXPECT_EQ(successor->GetDecisionRecord(), &element->GetAIVariable(0));
    EXPECT_EQ(element->GetAIVariable(0).m_Verb, AI_VERB_MOVE);
    EXPECT_EQ(element->GetAIVariable(0).m_Score, 1.5f);
    EXPECT_EQ(old->m_DecideElement, nullptr);
    // One genome left the used chain and one joined it, so 8 used and 3 free remain from the 11.
    EXPECT_EQ(m_Population->GetCurrentUsed(), 8);
    EXPECT_EQ(m_Population->GetFreeCount(), 3);
    // The fresh successor is young again.
    EXPECT_EQ(successor->LearnAndImprove(), successor);
}

TEST_F(CGenomeTest, WithFewerThanEightInUseTheOldGenomeStaysBound)
{
    SetTick(0);
    MakePopulation(10, 7);
    // The age of 3601 would be enough, so the count of seven in use is the only thing that
    // prevents a change.
    SetTick(3601);
    const std::vector<CBaseAIMachine*> used = ChainEndingWith(Genome(6));
    const std::vector<CBaseAIMachine*> free = ChainEndingWith(Genome(9));
    CHighLevelElement* element = Genome(3)->m_DecideElement;
    EXPECT_EQ(Genome(3)->LearnAndImprove(), Genome(3));
    EXPECT_EQ(Genome(3)->m_DecideElement, element);
    EXPECT_EQ(ChainEndingWith(Genome(6)), used);
    EXPECT_EQ(ChainEndingWith(Genome(9)), free);
    // The first free genome was never bred into, so the refusal comes before any breeding.
    EXPECT_EQ(Genome(7)->m_ParentA, nullptr);
    EXPECT_EQ(m_Population->Evolve(Genome(0)), Genome(0));
}

TEST_F(CGenomeTest, BreedingUsesTheTwoLongestUsedIntoTheEarliestLeastScoringFree)
{
    // Free genomes 8, 9, 10 score 5, 3, 3; those in use score more.
    MakePopulation(11, 8, {9, 9, 9, 9, 9, 9, 9, 9, 5, 3, 3});
    Genome(0)->m_GenomeValue = 0x0F;
    Genome(1)->m_GenomeValue = 0x3C;
    CHighLevelElement* element = Genome(5)->m_DecideElement;

    // Genomes 9 and 10 tie at the lowest score, 3, and 9 stands earlier in the free chain. The
    // parents 0 and 1 are the head of the used chain.
    CGenome* successor = m_Population->Evolve(Genome(5));
    ASSERT_EQ(successor, Genome(9));
    EXPECT_EQ(Genome(9)->m_ParentA, Genome(0));
    EXPECT_EQ(Genome(9)->m_ParentB, Genome(1));
    EXPECT_EQ(Genome(9)->m_GenomeValue, 0x33);
    EXPECT_EQ(Genome(9)->m_DecideElement, element);
    // The parents move to the end of the used chain, so that other genomes get their turn at
    // breeding, and the child is added behind them. Genome 5 has left for the end of the free
    // chain.
    EXPECT_EQ(ChainEndingWith(Genome(9)), Genomes({2, 3, 4, 6, 7, 0, 1, 9}));
    EXPECT_EQ(ChainEndingWith(Genome(5)), Genomes({8, 10, 5}));
    EXPECT_EQ(Genome(5)->m_DecideElement, nullptr);

    // When the evolving genome is a parent, it still leaves for the free chain.
    CGenome* next = m_Population->Evolve(Genome(2));
    // The free genomes now score 5, 3 and 9 for 8, 10 and 5, so 10 is the lowest.
    ASSERT_EQ(next, Genome(10));
    EXPECT_EQ(Genome(10)->m_ParentA, Genome(2));
    EXPECT_EQ(Genome(10)->m_ParentB, Genome(3));
    // Only parent 3 moves back within the used chain. Parent 2 is the genome being replaced and
    // ends up last among the free ones.
    EXPECT_EQ(ChainEndingWith(Genome(10)), Genomes({4, 6, 7, 0, 1, 9, 3, 10}));
    EXPECT_EQ(ChainEndingWith(Genome(2)), Genomes({8, 5, 2}));
}

TEST_F(CGenomeTest, ThePopulationKeepsItsBestTwoGenomesAsTheyAreAdded)
{
    MakePopulation(4, 0, {4, 2, 7, 5});
    // Scores arrive as 4, 2, 7, 5: the 7 takes first place from the 4, and the 5 then takes second
    // place from it. The chain itself stays in order of arrival and is not sorted.
    EXPECT_EQ(m_Population->GetBestGenome(), Genome(2));
    EXPECT_EQ(m_Population->GetSecondBestGenome(), Genome(3));
    EXPECT_EQ(ChainEndingWith(Genome(3)), Genomes({0, 1, 2, 3}));
}

TEST_F(CGenomeTest, BreedingFromAnotherClassOrPoolingAnotherMachineStopsTheProcess)
{
    TTestGenome child(c_GenomeClass, nullptr);
    TTestGenome same(c_GenomeClass, nullptr);
    TTestGenome other(c_GenomeClass + 1, nullptr);
    SetTick(77);
    // One genome may serve as both parents. Breeding also sets the child's birth tick to the
    // current one.
    EXPECT_TRUE(child.BreedFrom(&same, &same));
    EXPECT_EQ(child.m_BirthTick, 77);
    EXPECT_DEATH((void)child.BreedFrom(&same, &other), "Assertion on Condition 0");
    CPopulation population(c_GenomeClass);
    CBaseAIMachine plain(c_GenomeClass, &population);
    // The class number matches, but the object is not a CGenome: the population checks the actual
    // type as well.
    EXPECT_DEATH(population.AddMachine(&plain), "CGenome");
    EXPECT_DEATH(population.AddMachine(nullptr), "Assertion on Condition machine");
}

TEST_F(CGenomeTest, TheGenomeValueTravelsInTheLastByteOfTheMachineMessage)
{
    TMsgFactory messages;
    TTestGenome genome(c_GenomeClass, nullptr);
    genome.m_UniqueID = TUniqueID(12, 0);
    genome.m_GenomeValue = 0xA7;
    CMsg* msg = messages.New(CTranferAIMAchineMsg::c_MsgId, 100);
    msg->SetDataLen(10);
    ASSERT_TRUE(genome.BuildInstanceMessage(*msg));
    ASSERT_EQ(msg->GetDataLen(), 77);
    // Index 76 is the last byte of the 77-byte body, the one that the base machine leaves
    // untouched.
    EXPECT_EQ(msg->GetBody()[76], 0xA7);

    TTestGenome copy(c_GenomeClass, nullptr);
    copy.m_UniqueID = TUniqueID(12, 0);
    ASSERT_TRUE(copy.ApplyInstanceMessage(*msg));
    EXPECT_EQ(copy.m_GenomeValue, 0xA7);
    // A body without the genome byte changes nothing.
    msg->SetDataLen(76);
    copy.m_GenomeValue = 3;
    // With 76 bytes the genome byte lies outside the message, so the whole body is refused and the
    // value 3 stays.
    EXPECT_FALSE(copy.ApplyInstanceMessage(*msg));
    EXPECT_EQ(copy.m_GenomeValue, 3);
    CMsg_delete(msg);
}

TEST_F(CGenomeTest, AnEvolvingClassGetsAPopulationThatLendsUntilNinetyPercentAreUsed)
{
    CAIMachinesRegistry registry;
    ASSERT_TRUE(registry.RegisterClass(c_GenomeClass, "Evolving", 0, &MakeTestGenome, nullptr, nullptr, nullptr, 1,
                                       nullptr));
    // Uses the same factory as the evolving class. The 0 in place of the 1 is what gives this
    // class an ordinary pool.
    ASSERT_TRUE(registry.RegisterClass(2, "Plain", 0, &MakeTestGenome, nullptr, nullptr, nullptr, 0, nullptr));
    CPopulation* population = dynamic_cast<CPopulation*>(registry.GetPool(c_GenomeClass));
    ASSERT_NE(population, nullptr);
    EXPECT_EQ(dynamic_cast<CPopulation*>(registry.GetPool(2)), nullptr);
    EXPECT_TRUE(population->IsFull());  // empty: the first loan makes a hundred

    std::vector<CBaseAIMachine*> lent;
    for (int32_t i = 0; i < 90; ++i)
    {
        lent.push_back(registry.GetMachine(c_GenomeClass));
        ASSERT_NE(lent.back(), nullptr);
        EXPECT_EQ(lent.back()->m_List, population);
    }
    // With 89 of 100 in use the 90th was lent directly.
    EXPECT_EQ(registry.GetAIMachineDBSize(), 100u);
    // 90 of 100 in use reaches the limit, so the next loan adds another hundred first. After it 91
    // of 200 are used, well below 180, and 109 are free.
    EXPECT_TRUE(population->IsFull());
    lent.push_back(registry.GetMachine(c_GenomeClass));
    EXPECT_EQ(registry.GetAIMachineDBSize(), 200u);
    EXPECT_EQ(population->GetCurrentUsed(), 91);
    EXPECT_EQ(population->GetFreeCount(), 109);
    EXPECT_FALSE(population->IsFull());

    // Taken back like any pool: to the end of the free chain.
    registry.ReleaseMachine(lent[4]);
    EXPECT_EQ(population->GetCurrentUsed(), 90);
    EXPECT_EQ(lent[4]->m_ListNode.m_Next, nullptr);
    EXPECT_EQ(lent[4]->m_DecideElement, nullptr);
    // Machine 4 has already gone back and must not be released a second time.
    for (CBaseAIMachine* machine : lent)
        if (machine != lent[4])
            registry.ReleaseMachine(machine);
    EXPECT_EQ(population->GetCurrentUsed(), 0);
    EXPECT_EQ(population->GetFreeCount(), 200);
}

TEST_F(CGenomeTest, GroupAndPersonalMachinesKeepTheBaseBehaviour)
{
    CGroupAI group(3, nullptr);
    CPersonalAI personal(3, nullptr);
    // Neither kind evolves: learning hands back the same machine, so the element keeps it.
    EXPECT_EQ(group.LearnAndImprove(), &group);
    EXPECT_EQ(personal.LearnAndImprove(), &personal);
    EXPECT_TRUE(group.ReservedQuery(1, 2));
    EXPECT_TRUE(personal.ReservedQuery(1, 2));
}

TEST_F(CGenomeTest, AThinkingElementTakesTheSuccessorInItsMachinesPlace)
{
    // Class 7 evolves, class 9 (the units' second machine) does not.
    CAIMachinesRegistry registry;
    ASSERT_TRUE(registry.RegisterClass(7, "Evolving", 0, &MakeTestGenome, nullptr, nullptr, nullptr, 1, nullptr));
    ASSERT_TRUE(registry.RegisterClass(9, "Plain", 0, &MakePlainMachine, nullptr, nullptr, nullptr, 0, nullptr));
    // Has to be installed before the units are made, since they get their machines from the
    // current source. Eight units bring the population to the number in use that breeding needs.
    SetAIMachineSource(&registry);
    SetTick(100);
    std::vector<CBaseElement*> units;
    for (uint32_t i = 0; i < 8; ++i)
        units.push_back(Thinking(0x2001 + i));
    CBaseElement* unit = units[2];
    CBaseAIMachine* old = unit->GetAIMachine(0);
    CBaseAIMachine* plain = unit->GetAIMachine(1);
    ASSERT_EQ(old->m_AIMachineType, 7);

    // The machines were bound at tick 100, so 3700 is an age of exactly 3600 and the unit keeps
    // its machine; tick 3701 makes the change.
    SetTick(3700);
    unit->Lock();
    (void)unit->Decide();
    EXPECT_EQ(unit->GetAIMachine(0), old);
    SetTick(3701);
    (void)unit->Decide();
    CBaseAIMachine* successor = unit->GetAIMachine(0);
    EXPECT_NE(successor, old);
    EXPECT_EQ(successor->m_DecideElement, unit);
    EXPECT_EQ(successor->m_AIMachineType, 7);
    EXPECT_EQ(unit->GetAIMachine(1), plain);  // a plain machine learns nothing
    EXPECT_EQ(old->m_DecideElement, nullptr);
    unit->Unlock();

    // Taking the machines back returns both genomes to the population's free chain.
    CAIMachinesList* population = registry.GetPool(7);
    EXPECT_EQ(population->GetCurrentUsed(), 8);
    for (CBaseElement* each : units)
    {
        each->Lock();
        each->DeleteThinkingMachines();
        each->Unlock();
    }
    EXPECT_EQ(population->GetCurrentUsed(), 0);
    // Eight loans never reached the ninety percent limit, so the pool still has its first hundred
    // genomes.
    EXPECT_EQ(population->GetFreeCount(), 100);
    // The registry is local to this test, so the pointer to it is cleared before it is destroyed.
    SetAIMachineSource(nullptr);
}
