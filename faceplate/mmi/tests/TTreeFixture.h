/*
 * Fills the tree window and the player list with elements whose names, ranks in the tree and
 * hostility the test chooses, and reads back what the two lists hold. Unit, Other and City make
 * the elements, Rebuild has the tree collect its records, and Order and Names turn records into
 * plain ids and names to compare. The diplomacy table sits in the core from SetUp to TearDown. The
 * calls run on the test's thread, so they rely on the interface thread being idle.
 */
#pragma once
#include <gtest/gtest.h>
#include <map>
#include <utility>
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CMovingElement.h"
#include "faceplate/mmi/DListPlayers.h"
#include "faceplate/mmi/DTreeUnit.h"
#include "faceplate/mmi/DWndTree.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "faceplate/mmi/tests/TGameWindowsFixture.h"
#include "rulebook/players/CCityPlayer.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/world/CAIMarkerElement.h"

// Hostility by pair of player ids: GetHostility answers 96 for a pair not given, FindHostility
// -1 (no relation recorded).
class TTreeDiplomacy final : public CDiplomacy
{
public:
    TTreeDiplomacy() : CDiplomacy(nullptr) {}
    int32_t GetHostility(CMapLocatedElement& a, CMapLocatedElement& b) override
    {
        const auto found = m_Table.find({a.GetUniqueID().Get64(), b.GetUniqueID().Get64()});
        return found == m_Table.end() ? 96 : found->second;
    }
    // Reads the same ordered pairs as GetHostility. A recorded 96 gives 96 from both, while a
    // missing pair gives 96 there and -1 here, so only this one tells the two cases apart.
    int32_t FindHostility(const CMapLocatedElement& a, const CMapLocatedElement& b) override
    {
        const auto found = m_Table.find({a.GetUniqueID().Get64(), b.GetUniqueID().Get64()});
        return found == m_Table.end() ? -1 : found->second;
    }
    std::map<std::pair<uint64_t, uint64_t>, int32_t> m_Table;
};

// A unit whose name the test gives.
template <class TBase>
class TNamedUnit final : public TBase
{
public:
    TNamedUnit(TUniqueID id, bool aiWorld) : TBase(id, aiWorld) {}
    std::u16string GetName() override { return m_Name; }
    std::u16string m_Name = u"Unit";
};

// A city that gives m_Name as both its full and its base name, so a test sees the same text
// whichever one is asked for.
class TNamedCity final : public CCityPlayer
{
public:
    TNamedCity(TUniqueID id, bool aiWorld) : CCityPlayer(id, aiWorld) {}
    std::u16string GetName() override { return m_Name; }
    std::u16string GetBaseName() override { return m_Name; }
    std::u16string m_Name = u"City";
};

// The shipped window set with its tree window, the unit and player classes, a diplomacy
// table and the client avatar "Me" (0x6000) to build units under. The interface thread is
// idle while a test calls the windows.
class TTreeFixture : public TGameWindowsFixture
{
protected:
    void SetUp() override
    {
        // Runs first because the tree window fetched below comes from the controller.
        TGameWindowsFixture::SetUp();
        EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
        const auto add = [&types](uint8_t type, uint8_t parent, size_t size, const char* name, bool family) {
            types.RegisterElementClass(type, parent, &ElementFactory<CAttributeElement>, uint32_t(size), 0, name, "",
                                       0.f, nullptr, esPresent, family);
        };
        // Parents are registered before the classes below them: fighting element, unit, race unit,
        // hero. The marker has parent 0, and the city hangs under the content player type, which
        // is not registered here.
        add(CFightingElement::c_ElementType, CMovingElement::c_ElementType, sizeof(CFightingElement),
            "FightingElement", false);
        add(CUnitElement::c_ElementType, CFightingElement::c_ElementType, sizeof(CUnitElement), "UnitElement", false);
        add(CRaceUnit::c_ElementType, CUnitElement::c_ElementType, sizeof(CRaceUnit), "RaceUnit", false);
        add(CHeroUnit::c_ElementType, CRaceUnit::c_ElementType, sizeof(CHeroUnit), "HeroUnit", false);
        add(CAIMarkerElement::c_ElementType, 0, sizeof(CAIMarkerElement), "AIMarker", false);
        add(CCityPlayer::c_ElementType, c_ContentPlayerType, sizeof(CCityPlayer), "CityPlayer", true);
        m_PreviousDiplomacy = m_Core.m_Diplomacy;
        m_Core.m_Diplomacy = &m_Diplomacy;
        // Looked up once for the controller that exists now; a test that makes another controller
        // has to fetch all three again.
        m_Window = m_Controller->GetTreeWindow();
        ASSERT_NE(m_Window, nullptr);
        m_Tree = m_Window->GetTree();
        m_Players = m_Window->GetPlayerList();
        ASSERT_NE(m_Tree, nullptr);
        ASSERT_NE(m_Players, nullptr);
    }
    void TearDown() override
    {
        // Put back before the base teardown, so that the core no longer points at this fixture's
        // table while the rest is taken down.
        m_Core.m_Diplomacy = m_PreviousDiplomacy;
        TGameWindowsFixture::TearDown();
    }
    // A race unit (or `type`) of the client under `parent` (null: the client), alive.
    TNamedUnit<CHeroUnit>* Unit(uint32_t low, CBaseElement* parent = nullptr, uint8_t type = CRaceUnit::c_ElementType)
    {
        // The object is a CHeroUnit whatever `type` says; only the type set on the next line
        // differs, by default that of a race unit.
        auto* unit = MakeElement<TNamedUnit<CHeroUnit>>(low);
        unit->SetType(type);
        unit->SetOwner(m_Client);
        (parent ? parent : m_Client)->InsertChild(*unit, false);
        unit->ChangeControllerOfSubTree(*m_Client, false, false);
        unit->SetStateAndTicking(esThinking);
        // The maximum comes first, so that the life of 100 lies within it; the unit starts with
        // full life.
        unit->SetMaxLife(100);
        unit->SetLife(100);
        // Starts expanded; a test of a collapsed branch has to turn this off itself.
        unit->SetTreeExpanded(true);
        return unit;
    }
    TChatAvatar* Other(uint32_t low, const char16_t* name, int32_t clientTowardsIt)
    {
        TChatAvatar* avatar = Avatar(low, name);
        // A negative value records nothing, leaving FindHostility at -1 and GetHostility at 96,
        // whereas 0 is recorded as a real value. Only the client's side is entered, so the
        // avatar's own view of the client stays unrecorded.
        if (clientTowardsIt >= 0)
            m_Diplomacy.m_Table[{m_Client->GetUniqueID().Get64(), avatar->GetUniqueID().Get64()}] = clientTowardsIt;
        return avatar;
    }
    TNamedCity* City(uint32_t low, const char16_t* name)
    {
        auto* city = MakeElement<TNamedCity>(low);
        city->SetType(CCityPlayer::c_ElementType);
        city->SetStateAndTicking(esPresent);
        city->m_Name = name;
        // Goes under the world root, not under the client, and gets no owner. The name is already
        // set by then.
        m_World->InsertChild(*city, false);
        return city;
    }
    // Sorts by skLeadership unless told otherwise. Call it after changing elements and before
    // Order, which only copies the records the tree holds.
    void Rebuild(int32_t key = DTreeUnit::skLeadership) { m_Tree->Rebuild(nullptr, 0, key); }
    // The element ids of the records, in their order.
    std::vector<uint32_t> Order() const
    {
        std::vector<uint32_t> ids;
        // Keeps the low part of the id, the same number a test passes as `low`, so a unit made
        // with 0x6001 is listed as 0x6001.
        for (const TTreeLineData& record : m_Tree->GetRecords())
            ids.push_back(record.m_Element.GetLowPart());
        return ids;
    }
    // The names in the player list, in list order; units in the tree are not among them.
    std::vector<std::u16string> Names() const
    {
        std::vector<std::u16string> names;
        for (const DTreeLinePlayer::TPlayerRecord& entry : m_Players->GetEntries())
            names.push_back(entry.m_Name);
        return names;
    }

    // The core points at this table during a test, so an entry added later counts from the next
    // lookup.
    TTreeDiplomacy m_Diplomacy;
    CDiplomacy* m_PreviousDiplomacy = nullptr;
    DWndTree* m_Window = nullptr;
    DTreeUnit* m_Tree = nullptr;
    DListPlayers* m_Players = nullptr;
};
