/*
 * Tests the merge, deploy, fuzzify and mining skills in a small world with one caster owned by the
 * avatar. CanActivate is asked whether a target fits; effects run directly through ApplyToElement
 * or Perform, or from a message through OnElement. What happened is read from the log, the
 * recording economy and a mineral that notes its miner. SetUp puts the economy in place before
 * StartWorld and makes the caster after it.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include "bedrock/ai/CVariant.h"
#include "bedrock/economy/CRecordingCityEconomy.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "rulebook/items/CResourceItem.h"
#include "rulebook/place/CMineralElement.h"
#include "rulebook/skills/CContentSkills.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/skills/tests/TSkillWorldFixture.h"
#include "rulebook/unit/CDeployUnit.h"

namespace
{
// A deposit that remembers who started mining it.
class TTestMineral : public CMineralElement
{
public:
    using CMineralElement::CMineralElement;
    // Does not call the base class, so no mining begins. Player and strength are those of the
    // latest call, while m_Starts counts them all.
    void StartMining(CPlayerElement* player, int32_t strength) override
    {
        m_Player = player;
        m_Strength = strength;
        ++m_Starts;
    }
    CPlayerElement* m_Player = nullptr;
    int32_t m_Strength = -1;
    int32_t m_Starts = 0;
};

class CContentSkillTest : public TSkillWorldFixture
{
protected:
    void SetUp() override
    {
        TSkillWorldFixture::SetUp();
        auto economy = std::make_unique<CRecordingCityEconomy>();
        m_Economy = economy.get();
        m_StartEconomy = std::move(economy);
        StartWorld();
        m_Caster = Mine(0x2001, 40, 40);
    }
    // Gives the element to the avatar, owner and controller both, before it goes on the map, and
    // notes it in m_Placed.
    template <class T>
    T* Placed(uint32_t low, int32_t x, int32_t y)
    {
        T* element = Make<T>(low);
        element->SetOwner(m_Avatar);
        element->ChangeControllerOfSubTree(*m_Avatar, false, false);
        element->SetPosition(CMapLocation(m_World, x, y));
        m_Placed.push_back(element);
        return element;
    }
    // Hands the message straight to the skill, with the caster locked for the call. The body holds
    // the target's id, one word that packs skill index and strength, and four zero bytes.
    bool OnElement(CSkill& skill, CMapLocatedElement& target, uint8_t strength)
    {
        const std::vector<uint8_t> body =
            TBody().Id(target.GetUniqueID()).U32(Word(skill.GetIndex(), strength)).Zeros(4);
        CMsg* msg = m_Msgs.WithBody(smSkillActionOnElement, body, 0, m_Caster->GetUniqueID());
        m_Caster->Lock();
        const bool result = skill.OnActionOnElement(*m_Caster, *msg);
        m_Caster->Unlock();
        CMsg_delete(msg);
        return result;
    }
    // Compares whole strings, arguments included: "FuzzifyResource 3001 3" is not counted as a
    // call with strength 4.
    size_t Calls(const std::string& call) const
    {
        const std::vector<std::string> calls = m_Economy->GetCalls();
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }

    CRecordingCityEconomy* m_Economy = nullptr;
    CRaceUnit* m_Caster = nullptr;
};

TEST_F(CContentSkillTest, MergeKeepsItsOwnStateWindowAndRefusesACrowd)
{
    auto& merge = static_cast<CMergeSkill&>(SkillNamed("Merge"));
    // The file's 20..30 is the merge window; valid targets take 9..255.
    EXPECT_EQ(merge.m_MergeMinState, 20);
    EXPECT_EQ(merge.m_MergeMaxState, 30);
    EXPECT_EQ(merge.m_MinValidState, 9);
    EXPECT_EQ(merge.m_MaxValidState, 255);

    // Units taking part in a merge stand in the non-corporeal list of the cell.
    const auto joiner = [this](uint32_t low, int32_t state) {
        CRaceUnit* unit = Mine(low, 41, 40);
        unit->ChangeCorporealFlag(_NON_CORPOREAL_);
        unit->SetElementState(static_cast<TElementState>(state));
        return unit;
    };
    CRaceUnit* target = joiner(0x2101, 25);
    const CVariant onTarget(static_cast<CMapLocatedElement*>(target));
    // A target must pass both windows. State 25 lies in 20..30 and in 9..255; 10 and 31 lie only
    // in the wider one; 8 lies in neither.
    const struct
    {
        const char* m_Name;
        int32_t m_State;
        int32_t m_Result;
    } windows[] = {
        {"inside the merge window", 25, srAllowed},
        {"valid target, outside the merge window", 10, srInvalidTarget},
        {"above the merge window", 31, srInvalidTarget},
        {"below the valid-target window", 8, srInvalidTarget},
    };
    for (const auto& c : windows)
    {
        SCOPED_TRACE(c.m_Name);
        target->SetElementState(static_cast<TElementState>(c.m_State));
        EXPECT_EQ(merge.CanActivate(*m_Caster, 1, onTarget), c.m_Result);
    }
    // Puts the target back inside the merge window after the last case left it at 8.
    target->SetElementState(esBuilding);

    // With the target, four on the cell merge; a fifth makes a crowd. Units outside the
    // window do not count.
    (void)joiner(0x2102, 20);
    (void)joiner(0x2103, 30);
    (void)joiner(0x2104, 40);
    // States 20 and 30 are the ends of the window and count, 40 does not: with the target that
    // makes three. The unit at 21 makes four, still allowed; the one at 22 makes five and the
    // skill refuses.
    EXPECT_EQ(merge.CanActivate(*m_Caster, 1, onTarget), srAllowed);
    (void)joiner(0x2105, 21);
    EXPECT_EQ(merge.CanActivate(*m_Caster, 1, onTarget), srAllowed);
    (void)joiner(0x2106, 22);
    EXPECT_EQ(merge.CanActivate(*m_Caster, 1, onTarget), srKindRefuses);
}

TEST_F(CContentSkillTest, MergeOnACellWithNobodyInTheListRefuses)
{
    auto& merge = static_cast<CMergeSkill&>(SkillNamed("Merge"));
    // A corporeal target is not in the list the merge reads: an empty list.
    CRaceUnit* target = Mine(0x2101, 41, 40);
    // The state fits the merge window, so the refusal comes from the empty list and not from the
    // target's state.
    target->SetElementState(esBuilding);
    const size_t before = m_Log->Count("Recoverable error.");
    EXPECT_EQ(merge.CanActivate(*m_Caster, 1, CVariant(static_cast<CMapLocatedElement*>(target))), srInvalidTarget);
    EXPECT_EQ(m_Log->Count("Recoverable error."), before + 1);
}

TEST_F(CContentSkillTest, DeployUsesTheDeployUnitsOwnPrototypeAndRemovesIt)
{
    auto& deploy = static_cast<CDeploySkill&>(SkillNamed("Deploy"));
    EngineElementTypeMngr& classes = *m_Core.GetEngineElementTypeMngr();
    auto* prototype = CreateElementInChunk<CRaceUnit>(*m_Core.GetElementsAllocator(), NullElementID, false);
    prototype->SetSubType(3);
    classes.RegisterPrototype(CRaceUnit::c_ElementType, 3, prototype, "Deploy Target");

    CDeployUnit* unit = Unit<CDeployUnit>(0x2201, *m_Avatar, 42, 40);
    // On a cell whose terrain the prototype may stand on, as the engine's own search finds it.
    CMapLocation hospitable;
    // Stops the test if no such place is found, because the allowed case below needs ground that
    // suits the prototype.
    ASSERT_NE(m_Core.GetRevPosHT()->FindNearestPlace(hospitable, *prototype, unit->GetPosition(), 16, false), NULLPOINT);
    unit->SetPosition(hospitable);
    const CVariant self(static_cast<CMapLocatedElement*>(unit));
    const struct
    {
        const char* m_Name;
        uint8_t m_Type;
        uint8_t m_SubType;
        int32_t m_Result;
    } cases[] = {
        {"the unit's own prototype, whatever the skill names", CRaceUnit::c_ElementType, 3, srAllowed},
        {"a subtype without a prototype", CRaceUnit::c_ElementType, 4, srInvalidTarget},
        {"an unknown class from the server", 250, 0, srInvalidTarget},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Class and subtype are read from the unit's own attributes, so changing these two bytes
        // changes the answer while the skill stays as it is.
        unit->SetCharAttributeUnchecked(CDeploySkill::c_DeployTypeAttribute, c.m_Type);
        unit->SetCharAttributeUnchecked(CDeploySkill::c_DeploySubTypeAttribute, c.m_SubType);
        EXPECT_EQ(deploy.CanActivate(*unit, 1, self), c.m_Result);
    }
    EXPECT_GE(m_Log->Count("Recoverable error."), 1u);

    // Range 0: the deploy unit deploys itself and is removed.
    unit->SetCharAttributeUnchecked(CDeploySkill::c_DeployTypeAttribute, CRaceUnit::c_ElementType);
    // The last case left class 250 in the unit, so both attributes go back to the registered
    // prototype before the skill is performed.
    unit->SetCharAttributeUnchecked(CDeploySkill::c_DeploySubTypeAttribute, 3);
    unit->Lock();
    EXPECT_TRUE(deploy.Perform(*unit, 1, true));
    unit->Unlock();
    // The deploying unit itself ends in state 13, and the log line names it by its id, 2201, as
    // the target.
    EXPECT_EQ(static_cast<int32_t>(unit->GetElementState()), 13);
    EXPECT_EQ(m_Log->Count("activated 'Deploy' at strength 1 on 2201"), 1u);
}

TEST_F(CContentSkillTest, FuzzifyAndMineCallTheirServices)
{
    CSkill& fuzzify = SkillNamed("Fuzzify");
    CSkill& mine = SkillNamed("Mine Mineral");
    CResourceItem* item = Placed<CResourceItem>(0x3001, 41, 41);
    TTestMineral* mineral = Placed<TTestMineral>(0x3002, 39, 40);
    CMonsterUnit* foe = Monster(0x4001, 41, 39);

    EXPECT_TRUE(fuzzify.ApplyToElement(*m_Caster, m_Avatar, *item, 3));
    EXPECT_EQ(Calls("FuzzifyResource 3001 3"), 1u);
    // Strength 4 instead of 3 keeps this call apart from the one before in the record.
    EXPECT_TRUE(OnElement(fuzzify, *item, 4));
    EXPECT_EQ(Calls("FuzzifyResource 3001 4"), 1u);

    // The player passed in is not the caster's owner, which shows that ApplyToElement hands on its
    // argument. Through the message below, the player is the avatar, who owns the caster.
    EXPECT_TRUE(mine.ApplyToElement(*m_Caster, m_Monsters, *mineral, 2));
    EXPECT_EQ(mineral->m_Player, m_Monsters);
    EXPECT_EQ(mineral->m_Strength, 2);
    EXPECT_TRUE(OnElement(mine, *mineral, 5));
    EXPECT_EQ(mineral->m_Player, m_Avatar);
    EXPECT_EQ(mineral->m_Strength, 5);
    EXPECT_EQ(mineral->m_Starts, 2);

    // Targets of the wrong class: dropped with a line, no service called.
    const size_t before = m_Log->Count("Recoverable error.");
    // Only this call reports the wrong class by returning false; the other three return true
    // although nothing was done.
    EXPECT_FALSE(fuzzify.ApplyToElement(*m_Caster, m_Avatar, *foe, 3));
    EXPECT_TRUE(OnElement(fuzzify, *foe, 3));
    EXPECT_TRUE(OnElement(mine, *foe, 3));
    EXPECT_TRUE(mine.ApplyToElement(*m_Caster, m_Avatar, *foe, 3));
    // Four refused calls but three lines: one of them refuses without logging.
    EXPECT_EQ(m_Log->Count("Recoverable error."), before + 3);
    const std::vector<std::string> calls = m_Economy->GetCalls();
    // Both matches are the two calls made on the item above, so the wrong target added none.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.rfind("FuzzifyResource", 0) == 0; }),
              2);
    EXPECT_EQ(mineral->m_Starts, 2);
}

TEST_F(CContentSkillTest, ElementTargetsAreChecked)
{
    CSkill& fuzzify = SkillNamed("Fuzzify");
    CResourceItem* item = Placed<CResourceItem>(0x3001, 41, 41);
    EXPECT_EQ(fuzzify.CanActivate(*m_Caster, 1, CVariant(static_cast<CMapLocatedElement*>(item))), srAllowed);
    // The caster is an element, but no resource, so its class alone rules it out.
    EXPECT_EQ(fuzzify.CanActivate(*m_Caster, 1, CVariant(static_cast<CMapLocatedElement*>(m_Caster))),
              srInvalidTarget);
    // The item stands on this very square, yet a location does not stand for the element on it.
    EXPECT_EQ(fuzzify.CanActivate(*m_Caster, 1, CVariant(CMapLocation(m_World, 41, 41))), srInvalidTarget);
}
}  // namespace
