/*
 * Gives tests of thinking elements a small world of their own. SetUp wires the fixture's tables,
 * spatial hash, timer and machine source into the global core object, registers four element
 * classes and makes a map and a player. Tests then add elements with Make or Thinking and read
 * back what the stub machines counted and recorded. Machines and timer share one virtual clock, so
 * the test sets what a decision costs in time, not the computer. TearDown undoes the wiring in a
 * set order: timer, elements, then the globals.
 */
#pragma once
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include "bedrock/ai/CBaseAIMachine.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/map/CRevPosHTSquare.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "platform/clock/CClock.h"

// A machine of fixed cost: each decision advances the test clock by m_CostMs and is counted;
// orders are recorded. Used only under its element's lock.
class TStubMachine : public CBaseAIMachine
{
public:
    TStubMachine(int32_t machineType, CVirtualClock* clock, uint32_t costMs)
        : CBaseAIMachine(machineType, nullptr), m_Clock(clock), m_CostMs(costMs)
    {
    }
    bool Decide() override
    {
        (void)DecidingElement();  // asserts the element's lock is held here
        // With a cost of 5, three decisions move the clock by 15 ms; a cost of 0 or a null clock
        // leaves time alone.
        if (m_Clock && m_CostMs)
            m_Clock->Advance(m_CostMs);
        ++m_Decisions;
        m_Perceived = m_DecideElement->GetPerceptionList();
        return m_DecideResult;
    }
    // Counts a breach of the lock rule instead of failing, and still records the order, so a test
    // can check afterwards that m_LockOrderFaults is 0.
    int32_t ProcessOrder(CALSentence& sentence) override
    {
        // Machines run with the element's lock and never inside the orders lock.
        if (!DecidingElement()->IsLockedByThisThread() || m_DecideElement->IsOrdersLockedByThisThread())
            ++m_LockOrderFaults;
        m_Orders.push_back(sentence);
        return m_OrderResult;
    }
    CVirtualClock* m_Clock;
    uint32_t m_CostMs;
    // Atomic, so a test can poll it without the element's lock while another thread decides; the
    // plain members below have no such protection.
    std::atomic<int32_t> m_Decisions{0};
    std::vector<CMapLocatedElement*> m_Perceived;
    std::vector<CALSentence> m_Orders;
    int32_t m_LockOrderFaults = 0;
    bool m_DecideResult = true;
    int32_t m_OrderResult = 0;
};

// The machine registry of the tests: every class number makes a stub machine.
class TStubMachineSource : public CAIMachineSource
{
public:
    CBaseAIMachine* CreateMachine(int32_t machineClass) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // Clock and cost are copied at this moment: a later change of m_CostMs in the source
        // reaches new machines, not existing ones.
        m_Machines.push_back(std::make_unique<TStubMachine>(machineClass, m_Clock, m_CostMs));
        // The id carries the machine's place in the list, the number GetMachineByIndex takes: the
        // first machine gets 0, the third gets 2.
        m_Machines.back()->m_UniqueID = TUniqueID(static_cast<uint32_t>(m_Machines.size() - 1), 0);
        return m_Machines.back().get();
    }
    // The machine is detached and counted but not deleted, so tests can still read its records and
    // the indexes of the others do not shift.
    void ReleaseMachine(CBaseAIMachine* machine) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        machine->m_DecideElement = nullptr;
        ++m_Released;
    }
    CBaseAIMachine* GetMachineByIndex(uint32_t index) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return index < m_Machines.size() ? m_Machines[index].get() : nullptr;
    }
    const char* GetMachineClassName(int32_t) override { return "StubMachine"; }

    std::mutex m_Lock;
    std::vector<std::unique_ptr<TStubMachine>> m_Machines;
    int32_t m_Released = 0;
    CVirtualClock* m_Clock = nullptr;
    uint32_t m_CostMs = 0;
};

// A core object with registry, element-ID tables, a spatial hash, a recording interface, a
// high-level timer on a virtual clock, stub machines and the client's player element.
class THighLevelFixture : public ::testing::Test
{
protected:
    static constexpr uint8_t c_UnitType = 5;

    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        CoreGlobals = &m_Core;
        m_Core.m_EngineElementTypeMngr = &m_Types;
        m_Core.m_IDToPointerConverter = &m_IDs;
        m_Core.m_AIIDToPointerConverter = &m_AIIDs;
        m_Core.m_RevPosHT = &m_Hash;
        m_Core.m_MMIController = &m_MMI;
        m_Core.m_AIActive = true;
        m_Timer = std::make_unique<CHighLevelTimer>(&m_Clock, m_Settings);
        m_Core.m_Timer = m_Timer.get();
        m_Source.m_Clock = &m_Clock;
        SetAIMachineSource(&m_Source);
        // As the engine installs it at start-up.
        CHighLevelElement::SetPerceptionQuery(&CRevPosHTQueries::PerceiveAround);
        m_Types.RegisterElementClass(0, 0, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 0, "Base", "", 0.f,
                                     nullptr, 24, true);
        m_Types.RegisterElementClass(eetMap, 0, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 0, "Map", "",
                                     0.f, nullptr, 24, true);
        m_Types.RegisterElementClass(eetPlayer, 0, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 0, "Player",
                                     "", 0.f, nullptr, 24, true);
        m_Types.RegisterElementClass(c_UnitType, 0, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 0, "Unit",
                                     "", 0.f, nullptr, 24, false);
        // Machine number 0 is class 7 and number 1 is class 9 for these three types; the map type
        // gets none here.
        for (uint8_t type : {uint8_t(0), uint8_t(eetPlayer), c_UnitType})
        {
            TPrototypeEntry* entry = m_Types.GetDefaultEntry(type);
            entry->m_AIMachines[0] = 7;
            entry->m_AIMachines[1] = 9;
            entry->m_NumOfAIMachines = 2;
        }
        // A failure here ends SetUp early and skips the test body, but TearDown still runs and
        // copes with an empty element list.
        ASSERT_TRUE(m_Hash.InitSquares());
        m_Map = Make(eetMap, 1, nullptr);
        m_Player = Make(eetPlayer, 0x2000, nullptr);
        m_Core.m_ClientPlayerElement = reinterpret_cast<CPlayerElement*>(m_Player);
        m_Player->ChangeController(*m_Player, false, false);
        m_Hash.m_HTController = m_Player;
        m_Player->SetThinkingState(eaitsClientElement);
    }

    void TearDown() override
    {
        // The timer goes first: its tick lists may still name elements.
        if (m_Timer)
            m_Timer->Stop();
        m_Core.m_Timer = nullptr;
        m_Timer.reset();
        // Newest first: a parent has to exist before Make can put a child under it, so that child
        // is deleted before its parent.
        for (auto it = m_Elements.rbegin(); it != m_Elements.rend(); ++it)
            delete static_cast<CEngineElement*>(*it);
        m_Elements.clear();
        // Cleared after the elements, so their destructors can still reach the machine source and
        // the core object.
        SetAIMachineSource(nullptr);
        CHighLevelElement::SetPerceptionQuery(nullptr);
        CoreGlobals = nullptr;
    }

    // An element of `type` under `parent` (the World when null), at the given state.
    CBaseElement* Make(uint8_t type, uint32_t low, CBaseElement* parent, TElementState state = esPresent)
    {
        // Ids 1 and 0x2000 belong to the map and the player made in SetUp, so tests need other
        // values.
        CBaseElement* element = new CBaseElement(TUniqueID::FromParts(low, 0), false);
        element->SetType(type);
        element->SetStateAndTicking(state);
        if (parent)
            parent->InsertChild(*element, false);
        m_Elements.push_back(element);
        return element;
    }
    // A thinking unit of the client with its machines.
    CBaseElement* Thinking(uint32_t low, CBaseElement* parent = nullptr)
    {
        CBaseElement* unit = Make(c_UnitType, low, parent, esThinking);
        unit->Lock();
        unit->ChangeController(*m_Player, false, false);
        unit->Unlock();
        return unit;
    }
    CMapLocation At(int32_t x, int32_t y) const { return CMapLocation(m_Map, x, y); }
    TStubMachine* Machine(CHighLevelElement& element, int32_t number)
    {
        // The cast holds because the installed source makes nothing but TStubMachine.
        return static_cast<TStubMachine*>(element.GetAIMachine(number));
    }

    CCoreGlobals m_Core;
    EngineElementTypeMngr m_Types{nullptr, nullptr};
    CIDToPointerConverter m_IDs;
    CIDToPointerConverter m_AIIDs;
    CRevPosHTQueries m_Hash{16, 4, nullptr, 0, sizeof(CRevPosHTSquare)};
    CRecordingMMIHandler m_MMI;
    CVirtualClock m_Clock;
    TAILoadSettings m_Settings;
    std::unique_ptr<CHighLevelTimer> m_Timer;
    TStubMachineSource m_Source;
    // Owns the elements; m_Map and m_Player also point to entries of this list and must not be
    // deleted on their own.
    std::vector<CBaseElement*> m_Elements;
    CBaseElement* m_Map = nullptr;
    CBaseElement* m_Player = nullptr;
};
