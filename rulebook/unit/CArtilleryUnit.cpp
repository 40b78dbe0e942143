/*
 * Queues model animations when an artillery unit's command changes. OnCommandStateChange sorts the
 * old and new command with IsCombatCommand and hands the sequences to QueueAction: from idle to an
 * attack it queues 7 and then 6, from idle to another non-combat command 6 alone, and out of
 * combat nothing.
 */
#include "rulebook/unit/CArtilleryUnit.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "groundwork/logger/Assert.h"

CArtilleryUnit::CArtilleryUnit(TUniqueID id, bool aiWorld) : CArtificialUnit(id, aiWorld)
{
    SetType(c_ElementType);
}

CArtilleryUnit::CArtilleryUnit(TElementSnapshot& kept) : CArtificialUnit(kept)
{
    SetType(c_ElementType);
}

CArtilleryUnit::~CArtilleryUnit() = default;

void CArtilleryUnit::CopyStateFrom(CMapLocatedElement& other)
{
    CArtificialUnit::CopyStateFrom(other);
    // The source's word is not taken over; a state copy starts again at zero.
    m_ArtilleryWord = 0;
}

bool CArtilleryUnit::IsCombatCommand(uint16_t command)
{
    return command == fmAttackElement || command == fmAttackElementBSAction || command == fmAttackPosition ||
           command == fmAttackPositionBSAction;
}

void CArtilleryUnit::QueueAction(int32_t kind)
{
    auto* action = new CAnimationAction;
    // Both ends are the unit's own position, so the action has no distance to cover.
    action->m_From = GetPosition();
    action->m_To = GetPosition();
    action->m_Element = NullElementID;
    action->m_Type = kind;
    AddAnimationAction(action);
}

void CArtilleryUnit::OnCommandStateChange(uint16_t oldCommand, uint16_t newCommand)
{
    QV_ASSERT_TEXT(CoreGlobals && CoreGlobals->IsMMIActive(), "CoreGlobals->IsMMIActive()", lmContent);
    QV_ASSERT_TEXT(oldCommand != newCommand, "OldState != NewState", lmContent);
    if (IsCombatCommand(oldCommand))
        return;
    if (IsCombatCommand(newCommand))
        QueueAction(c_DeployAction);
    QueueAction(c_AfterChangeAction);
}
