/*
 * Builds a small engine world for player tests and takes it apart again afterwards. SetUp wires
 * the core object to member services, starts messaging over a loopback, registers element classes
 * and then creates a world root with a client player below it. Tests add units through MakeUnit,
 * feed server messages in through Deliver and read what the client sent through SentOfType. Order
 * matters at both ends: classes are registered before elements are created, and TearDown deletes
 * the elements while the core object and the communication object still stand.
 */
#pragma once
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/core/EngineRegistrations.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/messages/MsgHelpers.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "groundwork/allocator/CAllocator.h"
#include "wirebus/CComm.h"
#include "wirebus/transport/CLoopbackTransport.h"

// A core object with the class registry (base, attribute, map, player, a connection-manager
// type and a unit type with two prototypes), the element-ID tables, an element allocator, a
// diplomacy table, and a started communication object on the loopback transport with the
// engine's message registrations. The World root is a player element of type 9 under
// WorldElementID; the client player (0x2000) hangs under it and controls itself.
class TPlayerFixture : public ::testing::Test
{
protected:
    static constexpr uint8_t c_MapType = 1;
    static constexpr uint8_t c_ConnectionManagerType = 9;
    static constexpr uint8_t c_UnitType = 5;
    static constexpr TUniqueID c_ClientID{0x2000, 0};

    void SetUp() override
    {
        CoreGlobals = &m_Core;
        m_Core.m_EngineElementTypeMngr = &m_Types;
        m_Core.m_IDToPointerConverter = &m_IDs;
        m_Core.m_AIIDToPointerConverter = &m_AIIDs;
        m_Core.m_ElementsAllocator = &m_Allocator;
        m_Core.m_Diplomacy = &m_Diplomacy;
        CPlayerElement::InstallPlayerServices(&m_Diplomacy);
        CPlayerElement::SetElementRequestCount(0);

        CComm* raw = nullptr;
        ASSERT_TRUE(CommCreate(nullptr, &raw));
        m_Comm.reset(raw);
        auto loopback = std::make_unique<CLoopbackTransport>();
        // The raw pointer is taken before the move empties the unique_ptr.
        m_Loopback = loopback.get();
        ASSERT_TRUE(m_Comm->SetTransport(std::move(loopback)));
        for (const TResolvedMsgRow& row : ResolveEngineMsgRows(0))
            (void)m_Comm->GetRegistry().RegisterMsg(row.m_Id, row.m_BodySize, row.m_P3, row.m_P4, row.m_P5,
                                                    row.m_VariableSize, row.m_P7, row.m_P8, row.m_P9, row.m_Name);
        ASSERT_TRUE(m_Comm->Start());

        // A parent type is registered before the types that name it. The factory ties a type
        // number to a C++ class, so the map and unit types both produce CAttributeElement objects.
        Register<CBaseElement>(0, 0, "BaseElement", 0, true);
        Register<CAttributeElement>(CAttributeElement::c_ElementType, 0, "AttributeElement", 0, true);
        Register<CAttributeElement>(c_MapType, CAttributeElement::c_ElementType, "BaseMap", 0, false);
        Register<CPlayerElement>(CPlayerElement::c_ElementType, CAttributeElement::c_ElementType, "PlayerElement", 1,
                                 true);
        Register<CPlayerElement>(c_ConnectionManagerType, CPlayerElement::c_ElementType, "ConnectionManagerElement", 1,
                                 true);
        Register<CAttributeElement>(c_UnitType, CAttributeElement::c_ElementType, "Unit", 2, false);

        m_World = CreateElementInChunk<CPlayerElement>(m_Allocator, WorldElementID, false);
        m_World->SetType(c_ConnectionManagerType);
        m_World->SetStateAndTicking(esPresent);
        m_World->ChangeController(*m_World, false, false);
        m_Client = CreateElementInChunk<CPlayerElement>(m_Allocator, c_ClientID, false);
        m_Client->SetStateAndTicking(esPresent);
        m_World->InsertChild(*m_Client, false);
        m_Client->ChangeControllerOfSubTree(*m_Client, false, false);
        m_Core.m_ClientPlayerElement = m_Client;
        // Whatever the setup sent is dropped here, so SentOfType reports what the test itself
        // caused.
        m_Loopback->ClearCaptured();
    }

    // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, so m_World and m_Comm may
    // still be null here and are tested before use.
    void TearDown() override
    {
        // Children first: a root must have lost its children before it goes.
        for (CEngineElement* loose : m_Loose)
            delete loose;
        m_Loose.clear();
        // The elements are collected before the first delete, because deleting during the walk
        // would pull nodes from under it. Players are appended last: a unit from MakeUnit names
        // the client as its owner, so the client has to outlive it.
        std::vector<CEngineElement*> elements;
        std::vector<CEngineElement*> players;
        if (m_World)
            for (CBTreeElement* at = m_World->GetFirstTreeElementWalkBack(); at; at = at->GetNextTreeElementWalkBack())
                (dynamic_cast<CPlayerElement*>(at) ? players : elements).push_back(dynamic_cast<CEngineElement*>(at));
        elements.insert(elements.end(), players.begin(), players.end());
        // Controllers go among the others: nobody names one any more.
        for (CEngineElement* element : elements)
            static_cast<CMapLocatedElement*>(element)->SetSubTreeController(nullptr);
        for (CEngineElement* element : elements)
            delete element;
        m_Core.m_ClientPlayerElement = nullptr;
        m_Diplomacy.SetParties(nullptr);
        if (m_Comm)
            m_Comm->Stop();
        m_Comm.reset();
        CoreGlobals = nullptr;
        // A logged line containing "Recoverable" fails the test even when its own checks passed.
        // The scan comes after the deletions, so what they log counts too.
        if (!m_ExpectRecoverable)
            for (const std::string& line : m_Log.m_Lines)
                if (line.find("Recoverable") != std::string::npos)
                    ADD_FAILURE() << line;
    }

    template <class T>
    void Register(uint8_t type, uint8_t parent, const char* name, uint8_t prototypes, bool newFamily)
    {
        m_Types.RegisterElementClass(type, parent, &ElementFactory<T>, sizeof(T), prototypes, name, "", 0.f, nullptr,
                                     esPresent, newFamily);
    }

    // An element of class T registered in the main table, not yet in the tree.
    template <class T>
    T* Make(TUniqueID id, uint8_t type)
    {
        // The caller has to insert the element into the tree or add it to m_Loose, since TearDown
        // looks nowhere else for elements to delete.
        T* element = CreateElementInChunk<T>(m_Allocator, id, false);
        element->SetType(type);
        return element;
    }

    // A unit owned and controlled by the client, under it, in state 24.
    CAttributeElement* MakeUnit(TUniqueID id)
    {
        CAttributeElement* unit = Make<CAttributeElement>(id, c_UnitType);
        unit->SetSubType(1);
        unit->SetOwner(m_Client);
        unit->SetStateAndTicking(esPresent);
        m_Client->InsertChild(*unit, true);
        return unit;
    }

    CMsg* Inbound(uint16_t id, const std::vector<uint8_t>& body, uint32_t serial = 0)
    {
        // The allocation covers header plus body. The caller owns the result and frees it with
        // CMsg_delete, as Deliver does.
        CMsg* msg = CMsg_new(CMsg::c_HeaderSize + static_cast<uint32_t>(body.size()), id, 1);
        EXPECT_NE(msg, nullptr);
        if (!msg)
            return nullptr;
        // The length passes through a 16-bit cast, so a variable-size body must stay within 65535
        // bytes.
        if (msg->IsVariableSize())
            msg->SetDataLen(static_cast<uint16_t>(body.size()));
        std::copy(body.begin(), body.end(), msg->GetBody());
        msg->SetSerial(serial);
        return msg;
    }
    // Hands a server message to `player` and frees it.
    bool Deliver(CPlayerElement& player, uint16_t id, const std::vector<uint8_t>& body, uint32_t serial = 0)
    {
        CMsg* msg = Inbound(id, body, serial);
        if (!msg)
            return false;
        // The player stays locked while the handler runs. The message is freed afterwards, so a
        // test must not keep pointers into it.
        player.Lock();
        const bool handled = player.HandleMessage(msg);
        player.Unlock();
        CMsg_delete(msg);
        return handled;
    }
    static std::vector<uint8_t> BodyOf(const CMsg& msg)
    {
        return std::vector<uint8_t>(msg.GetBody(), msg.GetBody() + msg.GetDataLen());
    }
    // What the client sent, read from the captured images (header 41 bytes, then the body).
    struct TSent
    {
        std::vector<uint8_t> m_Image;
        // The type word is stored low byte first: 0x34 followed by 0x12 gives 0x1234, before the
        // mask drops the bits outside c_TypeMask.
        uint16_t GetType() const { return static_cast<uint16_t>((m_Image[17] | (m_Image[18] << 8)) & CMsg::c_TypeMask); }
        uint64_t GetElementID() const
        {
            uint64_t id = 0;
            // Runs from the highest byte down to rebuild a little-endian number: for bytes 00 20
            // and six zeros, id stays 0 until i = 1 makes it 0x20, and i = 0 turns that into
            // 0x2000.
            for (int i = 7; i >= 0; --i)
                id = (id << 8) | m_Image[CMsg::c_OffElementID + i];
            return id;
        }
        std::vector<uint8_t> GetBody() const { return std::vector<uint8_t>(m_Image.begin() + CMsg::c_HeaderSize, m_Image.end()); }
    };
    std::vector<TSent> SentOfType(uint16_t id) const
    {
        std::vector<TSent> out;
        for (const TCapturedMsg& msg : m_Loopback->Captured())
        {
            TSent sent{msg.m_Image};
            // The size test has to come first, because GetType indexes the image without a check.
            if (sent.m_Image.size() >= CMsg::c_HeaderSize && sent.GetType() == id)
                out.push_back(sent);
        }
        return out;
    }

    TRecordingLogger m_Log;
    CCoreGlobals m_Core;
    EngineElementTypeMngr m_Types{nullptr, nullptr};
    CIDToPointerConverter m_IDs;
    CIDToPointerConverter m_AIIDs;
    // Player and attribute elements both come from this allocator. As a member it outlives the
    // elements, which TearDown deletes.
    CAllocator m_Allocator{static_cast<uint32_t>(sizeof(CPlayerElement)), 32, 32, 0, 0, "Test Elements"};
    CDiplomacy m_Diplomacy{nullptr};
    std::unique_ptr<CComm> m_Comm;
    CLoopbackTransport* m_Loopback = nullptr;  // owned by m_Comm
    CPlayerElement* m_World = nullptr;
    CPlayerElement* m_Client = nullptr;
    std::vector<CEngineElement*> m_Loose;  // elements outside the tree, deleted last
    // A test that provokes a recoverable error on purpose sets this to keep TearDown from failing
    // it.
    bool m_ExpectRecoverable = false;
};
