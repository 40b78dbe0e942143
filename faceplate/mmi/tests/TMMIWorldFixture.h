/*
 * Builds a small populated world around the controller, so that a test can act on units and then
 * check what came of it. Results are read in two places: an order given to a unit or player ends
 * in its m_Orders, and a message sent through the core's comm ends in m_Sent. Hostility is
 * answered from a table that SetUp installs in the core. SetUp registers the element types, then
 * makes the players, the map and last the controller; TearDown takes the units off the map and
 * clears the core's pointers before the base teardown.
 */
#pragma once
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <utility>
#include <vector>
#include "bedrock/ai/CALSentence.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/graphics/view/TPickInfo.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/players/CContentPlayer.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/CTraderUnit.h"
#include "rulebook/unit/CUnitElement.h"
#include "wirebus/CComm.h"
#include "wirebus/transport/tests/TRecordingTransport.h"

// Players and units that keep the orders they are given.
template <class TBase>
class TOrderKeeping final : public TBase
{
public:
    TOrderKeeping(TUniqueID id, bool aiWorld) : TBase(id, aiWorld) {}
    // Does not call TBase, so an order is kept in order of arrival with its executeNow flag but
    // not carried out; the caller gets 0.
    int32_t ReplaceOrder(const CALSentence& sentence, bool executeNow) override
    {
        m_Orders.emplace_back(sentence, executeNow);
        return 0;
    }
    std::vector<std::pair<CALSentence, bool>> m_Orders;
};

// Hostility by pair of player ids; 96 (neutral) for pairs not given.
class TTableDiplomacy final : public CDiplomacy
{
public:
    TTableDiplomacy() : CDiplomacy(nullptr) {}
    // The key is ordered: (a, b) and (b, a) are separate entries, so a mutual relation needs both.
    int32_t GetHostility(CMapLocatedElement& a, CMapLocatedElement& b) override
    {
        const auto found = m_Table.find({a.GetUniqueID().Get64(), b.GetUniqueID().Get64()});
        return found == m_Table.end() ? 96 : found->second;
    }
    std::map<std::pair<uint64_t, uint64_t>, int32_t> m_Table;
};

// A small world for the selection and the actions: the client player (0x6000) with units,
// a trader and a place, an enemy player (0x7000, hostile 200) with a unit, a neutral one
// (0x8000, 96) with a unit, and a map to stand on. The controller has no thread unless a
// test starts it; what is sent is kept in m_Sent.
class TMMIWorldFixture : public TMMIFixture
{
protected:
    using TUnit = TOrderKeeping<CUnitElement>;
    using TPlayer = TOrderKeeping<CContentPlayer>;
    void SetUp() override
    {
        TMMIFixture::SetUp();
        EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
        // Each class gets the same CAttributeElement factory, whatever its type; the fixture's own
        // elements come from Make with their real class instead.
        const auto add = [&types](uint8_t type, uint8_t parent, size_t size, const char* name, bool family) {
            types.RegisterElementClass(type, parent, &ElementFactory<CAttributeElement>, uint32_t(size), 0,
                                       name, "", 0.f, nullptr, esPresent, family);
        };
        // A class registered here comes before those that name it as parent: fighting element,
        // then unit, then race unit and trader.
        add(CFightingElement::c_ElementType, CMovingElement::c_ElementType, sizeof(CFightingElement),
            "FightingElement", false);
        add(CUnitElement::c_ElementType, CFightingElement::c_ElementType, sizeof(CUnitElement), "UnitElement",
            false);
        add(CRaceUnit::c_ElementType, CUnitElement::c_ElementType, sizeof(CRaceUnit), "RaceUnit", false);
        add(CTraderUnit::c_ElementType, CUnitElement::c_ElementType, sizeof(CTraderUnit), "TraderUnit",
            false);
        add(CPlaceElement::c_ElementType, CFightingElement::c_ElementType, sizeof(CPlaceElement),
            "PlaceElement", false);
        add(CContentPlayer::c_ElementType, CPlayerElement::c_ElementType, sizeof(CContentPlayer),
            "ContentPlayer", true);
        // The table is a member of the fixture, so the core's own pointer is kept here and put
        // back in TearDown.
        m_PreviousDiplomacy = m_Core.m_Diplomacy;
        m_Core.m_Diplomacy = &m_Diplomacy;
        ASSERT_TRUE(m_Core.GetComm()->SetTransport(std::make_unique<TRecordingTransport>(m_Sent)));
        ASSERT_TRUE(m_Core.GetComm()->Start());
        // Player inserts under this root, so it is fetched before the first player is made.
        m_World = m_Core.GetGlobalRoot();
        ASSERT_NE(m_World, nullptr);
        m_Client = Player(0x6000);
        m_Core.m_ClientPlayerElement = m_Client;
        m_Enemy = Player(0x7000);
        m_Neutral = Player(0x8000);
        // Entered in both directions. The neutral player gets no entry, so a lookup with 0x8000
        // falls through to 96.
        Hostility(m_Enemy, m_Client, 200);
        Hostility(m_Client, m_Enemy, 200);
        m_Map = Make<CBaseElement>(0x5000);
        m_Map->SetType(1);
        m_Map->SetStateAndTicking(esPresent);
        m_Core.GetRevPosHT()->m_HTController = m_Client;
        m_World->InsertChild(*m_Map, false);
        // Makes the controller without Init, so no interface thread runs yet. A test that calls
        // Start goes through MakeController again, which does not repeat the call below;
        // m_RandomSource is what it passes on.
        MakeController();
        m_Controller->SetRandomSource([](uint32_t) { return 0u; });
    }
    void TearDown() override
    {
        // Touched from the test's thread only while no interface thread runs. The pointer is null
        // when an ASSERT ended SetUp early, since TearDown runs even then.
        if (m_Controller && !m_Controller->IsThreadRunning())
            m_Controller->ClearSelection();
        m_Core.m_Diplomacy = m_PreviousDiplomacy;
        // Units leave the map first, so that the deactivations below are processed with nothing of
        // this fixture still standing on a square.
        for (CMapLocatedElement* element : m_Placed)
            element->SetPosition(NULLPOINT);
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        m_Core.GetRevPosHT()->m_HTController = nullptr;
        m_Core.m_ClientPlayerElement = nullptr;
        // Shuts the controller down while the comm still runs; the comm is stopped only
        // afterwards.
        TMMIFixture::TearDown();
        if (m_Core.GetComm())
            m_Core.GetComm()->Stop();
    }
    TPlayer* Player(uint32_t low)
    {
        TPlayer* player = Make<TPlayer>(low);
        player->SetType(CContentPlayer::c_ElementType);
        player->SetStateAndTicking(esPresent);
        m_World->InsertChild(*player, false);
        // A player is its own controller; Unit later hands its units to the same player.
        player->ChangeControllerOfSubTree(*player, false, false);
        return player;
    }
    void Hostility(CPlayerElement* from, CPlayerElement* to, int32_t value)
    {
        // Sets one direction only and overwrites an earlier value for the same pair.
        m_Diplomacy.m_Table[{from->GetUniqueID().Get64(), to->GetUniqueID().Get64()}] = value;
    }
    // A thinking unit of `owner` (type 33 unless told) standing at (x, y) on the map.
    TUnit* Unit(uint32_t low, CPlayerElement* owner, uint8_t type = CUnitElement::c_ElementType,
                int32_t x = 10, int32_t y = 10)
    {
        // Owner, parent and controller are three separate links, and all are set to `owner` here.
        // The position defaults to (10, 10), so units made without coordinates share one spot.
        TUnit* unit = Make<TUnit>(low);
        unit->SetType(type);
        unit->SetOwner(owner);
        owner->InsertChild(*unit, false);
        unit->ChangeControllerOfSubTree(*owner, false, false);
        unit->SetStateAndTicking(esThinking);
        unit->SetPosition(CMapLocation(m_Map, x, y));
        // Remembered so that TearDown can take the unit off the map.
        m_Placed.push_back(unit);
        return unit;
    }
    CMapLocation At(int32_t x, int32_t y) const { return CMapLocation(m_Map, x, y); }
    std::vector<TSentMsg> SentOfType(uint16_t type) const
    {
        // Copies the matches in the order they were sent; empty when none has this type.
        std::vector<TSentMsg> out;
        for (const TSentMsg& msg : m_Sent)
            if (msg.m_Type == type)
                out.push_back(msg);
        return out;
    }

    TTableDiplomacy m_Diplomacy;
    CDiplomacy* m_PreviousDiplomacy = nullptr;
    std::vector<TSentMsg> m_Sent;
    CConnectionManagerElement* m_World = nullptr;
    TPlayer* m_Client = nullptr;
    TPlayer* m_Enemy = nullptr;
    TPlayer* m_Neutral = nullptr;
    CBaseElement* m_Map = nullptr;
    std::vector<CMapLocatedElement*> m_Placed;
};
