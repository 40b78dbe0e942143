/*
 * Builds the small world the map tests run in and takes it down again. SetUp publishes the core
 * object with its tables, registers the element classes, prepares the squares and then creates the
 * maps and players, each step relying on earlier ones. Tests place units through the helpers and
 * look at the squares they land in. All elements created this way belong to the fixture until
 * TearDown.
 */
#pragma once
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CLowLevelElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/map/CRevPosHT.h"
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "bedrock/math/CMathLib.h"

// A spatial hash whose squares carry cell words, so sight can be tested on it.
class TCellHash : public CRevPosHT
{
public:
    // The size given to the base must be that of the type ConstructSquare builds, because the
    // object is constructed in memory the hash supplies.
    TCellHash(uint32_t poolSize, uint32_t logSize) : CRevPosHT(poolSize, logSize, sizeof(CRevPosHTCachedSquare)) {}
    CRevPosHTSquare* ConstructSquare(void* memory) override { return new (memory) CRevPosHTCachedSquare(*this); }
};

// An element of the tests: records what the tick step calls on it.
class TTestElement : public CLowLevelElement
{
public:
    using CLowLevelElement::CLowLevelElement;
    bool HandleMessage(CMsg* msg) override
    {
        m_Calls.push_back("message");
        m_Handled.push_back(msg);
        return true;
    }
    // Hands both static steps to the base, so the recorded order shows which of them ran and when.
    bool ProcessTick() override { return RunTickStep(&Independent, &Dependent); }
    void EndTickAction() override
    {
        m_Calls.push_back("end");
        CLowLevelElement::EndTickAction();
    }
    static bool Independent(CLowLevelElement& element)
    {
        static_cast<TTestElement&>(element).m_Calls.push_back("independent");
        return true;
    }
    static bool Dependent(CLowLevelElement& element)
    {
        static_cast<TTestElement&>(element).m_Calls.push_back("dependent");
        return true;
    }
    // Holds pointers to string literals: compare the texts, since == on the entries compares
    // addresses.
    std::vector<const char*> m_Calls;
    std::vector<CMsg*> m_Handled;
};

// A small world: a core object with the class registry and the element-ID table, two maps,
// the client's player and another player, and a spatial hash with a tiny pool.
class TMapFixture : public ::testing::Test
{
protected:
    static constexpr uint8_t c_UnitType = 5;

    // One own soldier takes nine squares, so two distant ones already exceed the default pool.
    explicit TMapFixture(uint32_t poolSize = 16, uint32_t logSize = 4) : m_Hash(new TCellHash(poolSize, logSize)) {}

    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        CoreGlobals = &m_Core;
        m_Core.m_EngineElementTypeMngr = &m_Types;
        m_Core.m_IDToPointerConverter = &m_IDs;
        m_Math.BuildTables();
        m_Core.m_MathLib = &m_Math;
        m_Types.RegisterElementClass(eetMap, 0, nullptr, sizeof(TTestElement), 0, "Map", "", 0.f, nullptr, 24, true);
        m_Types.RegisterElementClass(eetPlayer, 0, nullptr, sizeof(TTestElement), 0, "Player", "", 0.f, nullptr, 24,
                                     true);
        m_Types.RegisterElementClass(c_UnitType, eetMap, nullptr, sizeof(TTestElement), 0, "Unit", "", 0.f, nullptr,
                                     24, false);
        // Runs here, not in the hash's constructor, where a virtual call would not yet reach
        // TCellHash. A failure skips the test body, but TearDown still runs.
        ASSERT_TRUE(m_Hash->InitSquares());
        m_Map = Make(eetMap, 1);
        m_OtherMap = Make(eetMap, 2);
        m_Own = Make(eetPlayer, 0x2000);
        m_Foreign = Make(eetPlayer, 0x4000);
        // Makes this player's units the own soldiers; units of others leave the soldier counts at
        // 0.
        m_Hash->m_HTController = m_Own;
    }

    void TearDown() override
    {
        // Reverse order deletes units before the players and maps they refer to. The hash goes
        // afterwards, because a deleted element still takes itself out of its squares.
        for (auto it = m_Elements.rbegin(); it != m_Elements.rend(); ++it)
            delete static_cast<CEngineElement*>(*it);
        m_Elements.clear();
        m_Hash.reset();
        CoreGlobals = nullptr;
    }

    // `low` must be unique within a test, as it forms the element's id.
    TTestElement* Make(uint8_t type, uint32_t low)
    {
        TTestElement* element = new TTestElement(TUniqueID::FromParts(low, 0), &m_IDs, m_Hash.get());
        element->SetType(type);
        element->SetStateAndTicking(esPresent);
        m_Elements.push_back(element);
        return element;
    }
    // A unit of `controller` placed at (x, y) of the first map.
    TTestElement* Unit(CMapLocatedElement* controller, int32_t x, int32_t y, uint8_t width = 0)
    {
        // SetUp has made four elements, so the first unit gets 0x2004, clear of the own player's
        // 0x2000.
        TTestElement* unit = Make(c_UnitType, 0x2000 + static_cast<uint32_t>(m_Elements.size()));
        // Width and controller come before the position, so that placing already sees the corners
        // and the owner.
        unit->SetPositionoffsets(width, width);
        unit->ChangeController(*controller, false, false);
        unit->SetPosition(At(x, y));
        return unit;
    }
    CMapLocation At(int32_t x, int32_t y) const { return CMapLocation(m_Map, x, y); }
    // Returns null where no square has been placed; it does not place one.
    CRevPosHTSquare* Find(int32_t x, int32_t y) { return m_Hash->FindSquare(At(x, y)); }

    CCoreGlobals m_Core;
    EngineElementTypeMngr m_Types{nullptr, nullptr};
    CIDToPointerConverter m_IDs;
    CMathLib m_Math;
    std::unique_ptr<CRevPosHT> m_Hash;
    std::vector<TTestElement*> m_Elements;
    TTestElement* m_Map = nullptr;
    TTestElement* m_OtherMap = nullptr;
    TTestElement* m_Own = nullptr;
    TTestElement* m_Foreign = nullptr;
};
