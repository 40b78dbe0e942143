/*
 * Adds a treasure type to a unit and drives its ticks. The value comes from the data file, travels
 * as one byte behind the unit's prototype part and is carried along by both copy methods.
 * ProcessTick hands RunTickStep two actions: the start-of-tick update, and the skill and movement
 * step.
 */
#include "rulebook/unit/CMonsterUnit.h"
#include <cstdio>
#include "groundwork/logger/Assert.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr const char* c_MonsterSection = "MONSTER UNIT CLASS PARAMETERS";
}  // namespace

CMonsterUnit::CMonsterUnit(TUniqueID id, bool aiWorld) : CUnitElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CMonsterUnit::CMonsterUnit(TElementSnapshot& kept) : CUnitElement(kept)
{
    SetType(c_ElementType);
}

CMonsterUnit::~CMonsterUnit() = default;

bool CMonsterUnit::ReadFromFile(const char* fileName)
{
    if (!CUnitElement::ReadFromFile(fileName))
        return false;
    // The default of -1 stands for a missing key and trips the assertion. A real value must fit 0
    // to 255, since it is stored in one byte.
    const int32_t treasure = GetElementInt(c_MonsterSection, "Treasure Type", -1, fileName, false);
    QV_ASSERT_TEXT(treasure != -1, "value!=-1", lmContent);
    SetTreasureType(static_cast<uint8_t>(treasure));
    return true;
}

bool CMonsterUnit::CreatePrototypeMessage(CMsg& msg)
{
    if (!CUnitElement::CreatePrototypeMessage(msg))
        return false;
    uint8_t* part = GetContentPrototypePart(msg, c_PrototypePartEnd, 1, false, "monster", GetUniqueID());
    if (!part)
        return false;
    part[0] = GetTreasureType();
    return true;
}

bool CMonsterUnit::InitPrototype(CMsg& msg)
{
    // Fetched before the unit's layer runs, so a message lacking the byte is refused before that
    // layer changes anything. Offset and size must match CreatePrototypeMessage.
    const uint8_t* part = GetContentPrototypePart(msg, c_PrototypePartEnd, 1, true, "monster", GetUniqueID());
    if (!part || !CUnitElement::InitPrototype(msg))
        return false;
    SetTreasureType(part[0]);
    return true;
}

void CMonsterUnit::CopyStateFrom(CMapLocatedElement& other)
{
    other.Lock();
    CUnitElement::CopyStateFrom(other);
    if (CMonsterUnit* monster = ContentCopySourceAs<CMonsterUnit, CUnitElement>(*this, other))
        SetTreasureType(monster->GetTreasureType());
    other.Unlock();
}

void CMonsterUnit::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    CUnitElement::CopyInstanceFrom(other);
    if (CMonsterUnit* monster = ContentCopySourceAs<CMonsterUnit, CUnitElement>(*this, other))
        SetTreasureType(monster->GetTreasureType());
    other.Unlock();
}

void CMonsterUnit::UpdateTickState()
{
    if (static_cast<int32_t>(GetElementState()) > esDead)
    {
        RegenerateSunpower();
        RegenerateLife();
    }
    CFightingElement::UpdateTickState();
    UpdateEffects();
    // The state is read afresh after the fighting update, not kept from the test above. The
    // negative divisor makes the change a loss: a maximum life of 200 gives -10.
    if (static_cast<int32_t>(GetElementState()) == c_WastingState)
    {
        Lock();
        (void)ChangeLife(GetUniqueID(), GetMaxLife() / -20);
        Unlock();
    }
}

bool CMonsterUnit::ProcessTick()
{
    const TTickAction independent = [](CLowLevelElement& element) {
        static_cast<CMonsterUnit&>(element).UpdateTickState();
        return true;
    };
    // The unit's own per-tick action.
    const TTickAction dependent = [](CLowLevelElement& element) {
        CMonsterUnit& monster = static_cast<CMonsterUnit&>(element);
        // Skill commands step before movement. The movement action is named by class, so no
        // override of it is chosen.
        monster.MakeSkillCommandStep();
        monster.CMovingElement::MakeDependentTickAction();
        return true;
    };
    return RunTickStep(independent, dependent);
}
