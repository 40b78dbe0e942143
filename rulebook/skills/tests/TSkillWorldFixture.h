#pragma once
#include <memory>
#include <vector>
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CMonsterPlayer.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/tests/TSkillFixture.h"
#include "rulebook/unit/CMonsterUnit.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/world/CWorldMap.h"

// A small world on the skill fixture: the world map (id 4), the client's avatar with race
// units and a monster player with monster units, all on the map in the spatial hash, with
// the squares around the client's own units active; a recording interface controller and a
// recording logger. Messages are handed to an element under its lock, as the tick does.
class TSkillWorldFixture : public TSkillFixture
{
protected:
    static constexpr int16_t c_Life = 100;
    static constexpr int16_t c_Sunpower = 200;

    // The engine and the content on the skill files as they stand, then the world.
    CSkillSystem& StartWorld(int32_t hostility = 160)
    {
        CSkillSystem& skills = StartClient();
        m_Core.m_MMIController = &m_MMI;
        m_World = Make<CWorldMap>(4);
        m_Avatar = Make<CAvatarPlayer>(0x2000);
        m_Avatar->SetOwner(m_Avatar);
        m_Avatar->ChangeControllerOfSubTree(*m_Avatar, false, false);
        m_Core.m_ClientPlayerElement = m_Avatar;
        m_Core.GetRevPosHT()->m_HTController = m_Avatar;
        m_Monsters = Make<CMonsterPlayer>(0x4000);
        m_Monsters->SetOwner(m_Monsters);
        m_Monsters->ChangeControllerOfSubTree(*m_Monsters, false, false);
        CDiplomacy& diplomacy = *m_Core.GetDiplomacy();
        diplomacy.GetLock().Enter();
        diplomacy.SetRelation(*m_Avatar, m_Monsters->GetUniqueID(), hostility, 0);
        diplomacy.SetRelation(*m_Monsters, m_Avatar->GetUniqueID(), hostility, 0);
        diplomacy.GetLock().Leave();
        m_Log = std::make_unique<TRecordingLogger>();
        return skills;
    }

    void TearDown() override
    {
        // Out of the hash before the tree goes; the log and the controller are the test's.
        for (CMapLocatedElement* element : m_Placed)
            if (element->IsInRevPos())
                element->SetPosition(NULLPOINT);
        if (m_Core.GetRevPosHT())
        {
            m_Core.GetRevPosHT()->ProcessSquareDeactivations();
            m_Core.GetRevPosHT()->m_HTController = nullptr;
        }
        m_Core.m_ClientPlayerElement = nullptr;
        m_Core.m_MMIController = nullptr;
        m_Log.reset();
        TSkillFixture::TearDown();
    }

    // A living unit of `owner` at (x, y) on the world map with full life and sun power.
    template <class T>
    T* Unit(uint32_t low, CPlayerElement& owner, int32_t x, int32_t y)
    {
        T* unit = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(low, 0), false);
        static_cast<CBTreeElement&>(owner).InsertChild(*unit);
        unit->SetOwner(&owner);
        unit->SetElementState(esThinking);
        unit->ChangeControllerOfSubTree(owner, false, false);
        unit->SetMaxLife(c_Life);
        unit->SetLife(c_Life);
        unit->SetVulnerability(1);
        unit->SetMaxSunpower(c_Sunpower);
        unit->SetSunpower(c_Sunpower);
        unit->SetMaxActionPoints(10);
        unit->SetCurrentActionPoints(10);
        unit->SetPosition(CMapLocation(m_World, x, y));
        // Squares a newcomer opened close again unless own units stand near.
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        m_Placed.push_back(unit);
        return unit;
    }
    CRaceUnit* Mine(uint32_t low, int32_t x, int32_t y) { return Unit<CRaceUnit>(low, *m_Avatar, x, y); }
    CMonsterUnit* Monster(uint32_t low, int32_t x, int32_t y) { return Unit<CMonsterUnit>(low, *m_Monsters, x, y); }

    // Gives the unit `skill` in slot `slot` at `level`.
    static void Learn(CUnitElement& unit, int32_t slot, uint8_t skill, uint8_t level)
    {
        unit.SetCharAttributeUnchecked(CUnitElement::c_FirstSkillAttribute + 2 * slot, skill);
        unit.SetCharAttributeUnchecked(CUnitElement::c_FirstSkillAttribute + 2 * slot + 1, level);
        if (unit.GetNumSkills() <= slot)
            unit.SetCharAttributeUnchecked(CUnitElement::c_NumSkillsAttribute, static_cast<uint8_t>(slot + 1));
    }

    // A message with exactly `body`, handed to `element` under its lock, then freed.
    bool Deliver(CBaseElement& element, uint16_t id, const std::vector<uint8_t>& body)
    {
        CMsg* msg = m_Msgs.WithBody(id, body, 0, element.GetUniqueID());
        element.Lock();
        const bool result = element.HandleMessage(msg);
        element.Unlock();
        CMsg_delete(msg);
        return result;
    }
    // A skill word: index in the low byte, strength in bits 8-11.
    static uint32_t Word(uint8_t index, uint8_t strength) { return index | (static_cast<uint32_t>(strength) << 8); }
    uint8_t SkillIndex(const char* name) const
    {
        const uint8_t index = m_Content->GetSkillSystem()->GetSkillIndexByName(name);
        EXPECT_NE(index, 0) << name;
        return index;
    }
    CSkill& SkillNamed(const char* name) const { return *m_Content->GetSkillSystem()->GetSkill(SkillIndex(name)); }

    // The text bubbles queued on `element`, in order.
    static std::vector<std::u16string> Bubbles(CDrawableElement& element)
    {
        std::list<CAnimationAction*> actions;
        element.GetAnimationActions(actions, false);
        std::vector<std::u16string> texts;
        for (CAnimationAction* action : actions)
            if (action->m_Type == aaeTextBubble && action->m_Text)
                texts.push_back(*action->m_Text);
        return texts;
    }
    static size_t CountActions(CDrawableElement& element, int32_t type)
    {
        std::list<CAnimationAction*> actions;
        element.GetAnimationActions(actions, false);
        size_t n = 0;
        for (CAnimationAction* action : actions)
            n += action->m_Type == type ? 1 : 0;
        return n;
    }
    size_t Records(int module, uint32_t id) const
    {
        size_t n = 0;
        for (const TRecordingLogger::TRecord& record : m_Log->m_Records)
            n += record.m_Module == module && record.m_Id == id ? 1 : 0;
        return n;
    }
    static void ClearActions(CDrawableElement& element)
    {
        std::list<CAnimationAction*> actions;
        element.GetAnimationActionsAndClear(actions);
        for (CAnimationAction* action : actions)
            delete action;
    }
    size_t Posts(uint32_t code, TMMIParam first) const
    {
        size_t n = 0;
        for (const CRecordingMMIHandler::TPost& post : m_MMI.GetPosts())
            n += post.m_Code == code && post.m_First == first ? 1 : 0;
        return n;
    }

    CRecordingMMIHandler m_MMI;
    TMsgFactory m_Msgs;
    std::unique_ptr<TRecordingLogger> m_Log;
    CWorldMap* m_World = nullptr;
    CAvatarPlayer* m_Avatar = nullptr;
    CMonsterPlayer* m_Monsters = nullptr;
    std::vector<CMapLocatedElement*> m_Placed;
};
