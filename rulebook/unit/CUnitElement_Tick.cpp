/*
 * Runs a unit's tick and keeps its table of effect records, one pointer per slot. The tick hands
 * two steps to RunTickStep: one for regeneration, fighting state and effects, one for the
 * dependent action. Making a record first drops the slot's old one, then queues a display action
 * that carries the new record and its slot. Recycling with keep false goes through the same drop,
 * so the table and the effect lists stay in step.
 */
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/elements/ElementCast.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/unit/UnitMessageBodies.h"

namespace
{
// An effect record is shown as a persistent effect of kind 1; the renderer finds the slot in
// the display action.
constexpr uint8_t c_EffectRecordKind = 1;
constexpr int32_t c_EffectDisplayAction = 4;
}  // namespace

bool CUnitElement::ProcessTick()
{
    const TTickAction independent = [](CLowLevelElement& element) {
        CUnitElement& unit = static_cast<CUnitElement&>(element);
        // Only a state above esDead regenerates; the fighting state and the effects below are
        // updated for the dead as well.
        if (static_cast<int32_t>(unit.GetElementState()) > esDead)
        {
            unit.RegenerateSunpower();
            unit.RegenerateLife();
        }
        unit.CFightingElement::UpdateTickState();
        unit.UpdateEffects();
        return true;
    };
    const TTickAction dependent = [](CLowLevelElement& element) {
        return static_cast<CUnitElement&>(element).MakeUnitDependentTickAction();
    };
    return RunTickStep(independent, dependent);
}

CAnimationEffect* CUnitElement::GetEffectRecord(int32_t slot) const
{
    QV_ASSERT_TEXT(slot >= 0 && slot < UE_MAX_EFFECTS, "Effect < UE_MAX_EFFECTS", lmContent);
    return m_EffectRecords[slot];
}

void CUnitElement::MakeEffectRecord(CBaseElement* source, int32_t slot, uint8_t kind)
{
    // The old record has to leave the lists while the slot still points to it; overwritten first,
    // it could no longer be found for removal.
    DropEffectRecord(slot);
    auto* record = new CAnimationEffect;
    record->m_EffectKind = c_EffectRecordKind;
    record->m_Temporary = 0;
    // The caller's kind picks the graphic, not the record's own effect kind, which is fixed above.
    record->m_GraphicEffect = kind;
    // From here the unit's effect lists own the record.
    AddAnimationEffect(record);
    record->m_Tick = 0;
    m_EffectRecords[slot] = record;
    auto* action = new CAnimationAction;
    action->m_Element = GetUniqueID();
    action->m_Type = c_EffectDisplayAction;
    action->m_Effect = record;
    action->m_EffectSlot = static_cast<uint32_t>(slot);
    CDrawableElement* shower = ElementCast<CDrawableElement>(source);
    // The source shows the action if it is another drawable with a real id; otherwise the unit
    // queues it itself.
    if (shower && shower != this && shower->GetUniqueID() != NullElementID)
    {
        shower->Lock();
        shower->AddAnimationAction(action);
        shower->Unlock();
    }
    else
        AddAnimationAction(action);
}

void CUnitElement::DropEffectRecord(int32_t slot)
{
    if (CAnimationEffect* record = m_EffectRecords[slot])
    {
        // Faded out by the lists, which free it once the renderer has let it go.
        RemoveAnimationEffect(record);
        m_EffectRecords[slot] = nullptr;
    }
}

void CUnitElement::CleanBeforeRecycling(bool keep)
{
    if (!keep)
    {
        for (int32_t slot = 0; slot < UE_MAX_EFFECTS; ++slot)
            if (m_EffectRecords[slot])
            {
                GLog(lmContent, lsDebug, "(%ld)unit %I64X needs cleanup effect %d before recycling\n",
                     static_cast<long>(UnitMsgBodies::CurrentTick()), GetUniqueID(), slot);
                DropEffectRecord(slot);
            }
        ReleaseAIPath();
    }
    m_AIPickDropItem = nullptr;
    CFightingElement::CleanBeforeRecycling(keep);
}
