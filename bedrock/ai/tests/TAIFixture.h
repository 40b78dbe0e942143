/*
 * Provides the elements, map and global state that the AI operand tests run on. SetUp saves the
 * core pointer and the element services and puts its own in place; TearDown deletes the elements
 * and then restores both. Elements come from Make or MakeAt, register with one shared table and
 * belong to the fixture.
 */
#pragma once
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "bedrock/ai/TALElementServices.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CMapLocatedElement.h"

// An element whose state, type and owner a test sets directly.
class TAITestElement : public CMapLocatedElement
{
public:
    TAITestElement(TUniqueID id, CIDToPointerConverter* table, uint8_t type = 30, TElementState state = esPresent)
        : CMapLocatedElement(id, table, nullptr)
    {
        SetType(type);
        SetElementStateValue(state);
    }
    void SetState(TElementState state) { SetElementStateValue(state); }
};

// A core object with an element-ID table and a few elements on one map, without the rest of
// the engine. CoreGlobals points at it for the test's length.
class TAIFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousCore = CoreGlobals;
        CoreGlobals = &m_Core;
        m_Core.m_IDToPointerConverter = &m_Table;
        m_PreviousServices = GetALElementServices();
        // Tests start with no services, whatever was installed before; one that needs them sets
        // its own.
        SetALElementServices(TALElementServices{});
        m_Map = Make(TUniqueID(0x10, 0), 1);
    }

    void TearDown() override
    {
        // Detaches every child before anything is deleted, so no element is destroyed while still
        // linked into a tree. Going backwards takes later elements first and the map, made in
        // SetUp, last.
        for (auto it = m_Elements.rbegin(); it != m_Elements.rend(); ++it)
        {
            CBTreeElement* element = *it;
            if (element->GetParent())
                element->RemoveSubTree();
        }
        for (auto it = m_Elements.rbegin(); it != m_Elements.rend(); ++it)
            delete static_cast<CEngineElement*>(*it);
        m_Elements.clear();
        SetALElementServices(m_PreviousServices);
        // Cleared only after the deletions, so the table is still reachable through CoreGlobals
        // while elements are destroyed.
        m_Core.m_IDToPointerConverter = nullptr;
        CoreGlobals = m_PreviousCore;
    }

    // The fixture keeps ownership: a test must not delete the returned element.
    TAITestElement* Make(TUniqueID id, uint8_t type = 30, TElementState state = esPresent)
    {
        TAITestElement* element = new TAITestElement(id, &m_Table, type, state);
        m_Elements.push_back(element);
        return element;
    }

    TAITestElement* MakeAt(TUniqueID id, int32_t x, int32_t y, TAITestElement* parent = nullptr)
    {
        TAITestElement* element = Make(id);
        element->SetPosition(CMapLocation(m_Map, x, y));
        if (parent)
            parent->InsertChild(*element, false);
        return element;
    }

    CCoreGlobals m_Core;
    CCoreGlobals* m_PreviousCore = nullptr;
    // Elements get its address, so it must outlive them; TearDown deletes them before the members
    // go.
    CIDToPointerConverter m_Table;
    TALElementServices m_PreviousServices;
    TAITestElement* m_Map = nullptr;
    std::vector<CBTreeElement*> m_Elements;
};
