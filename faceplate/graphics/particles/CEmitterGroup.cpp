/*
 * Keeps an ordered list of emitter slots and runs them for one object instance at a time. RunGroup
 * pairs slot i with state i, looks up the slot's emitter in the store, settles start and end times
 * and hands over to Emit. Edits leave a restart flag on the slots, which the next RunGroup to
 * reach them acts on and clears.
 */
#include "faceplate/graphics/particles/CEmitterGroup.h"

#include "faceplate/graphics/motion/C3DViewServices.h"
#include "faceplate/graphics/particles/C3DParticleStore.h"
#include "platform/threads/CCriticalSection.h"

TEmitterSlot* CEmitterGroup::GetSlot(int32_t slot)
{
    return slot >= 0 && slot < GetSlotCount() ? m_Slots[size_t(slot)].get() : nullptr;
}

int32_t CEmitterGroup::GetEmitterIndex(int32_t slot) const
{
    return slot >= 0 && slot < GetSlotCount() ? m_Slots[size_t(slot)]->m_EmitterIndex : -1;
}

void CEmitterGroup::MarkAllChanged()
{
    for (const std::unique_ptr<TEmitterSlot>& slot : m_Slots)
        slot->m_Restart = 1;
}

bool CEmitterGroup::AddEmitter(int32_t emitterIndex, int32_t position)
{
    // The bounds match the store's table of 256 emitters.
    if (emitterIndex < 0 || emitterIndex > 255)
        return false;
    auto slot = std::make_unique<TEmitterSlot>();
    slot->m_EmitterIndex = emitterIndex;
    slot->m_Restart = 1;
    return InsertEmitter(std::move(slot), position);
}

bool CEmitterGroup::InsertEmitter(std::unique_ptr<TEmitterSlot> slot, int32_t position)
{
    // The limit of ten protects RunGroup, which indexes the fixed array of states by slot number
    // without a check. A refused slot is freed on return, since the caller has already given it
    // up.
    if (!slot || GetSlotCount() >= c_MaxSlots || position > GetSlotCount() || position < -1)
        return false;
    const auto at = position == -1 ? m_Slots.end() : m_Slots.begin() + position;
    m_Slots.insert(at, std::move(slot));
    return true;
}

std::unique_ptr<TEmitterSlot> CEmitterGroup::RemoveEmitter(int32_t slot)
{
    if (slot < 0 || slot >= GetSlotCount())
        return nullptr;
    C3DViewServices* view = C3DViewServices::GetCurrent();
    CCriticalSection* renderLock = view ? view->GetRenderLock() : nullptr;
    if (renderLock)
        renderLock->Enter();
    std::unique_ptr<TEmitterSlot> taken = std::move(m_Slots[size_t(slot)]);
    m_Slots.erase(m_Slots.begin() + slot);
    // Removing slot 1 of three moves slot 2 onto state 1, whose times belonged to the removed
    // slot; the restart sets them anew.
    MarkAllChanged();
    if (renderLock)
        renderLock->Leave();
    return taken;
}

void CEmitterGroup::RunGroup(const TEmitContext& context, C3DParticleStore& store, C3DObjectInstance& instance,
                             TStates& states, uint32_t time, std::vector<C3DAnimation*>& particles,
                             const TGfxMatrix* matrix)
{
    const int32_t now = int32_t(time);
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        TEmitterSlot& slot = *m_Slots[i];
        TEmitterState& state = states[i];
        // Only the low byte counts. Skipping here keeps a pending restart flag until the slot is
        // enabled.
        if (uint8_t(slot.m_Enabled) == 0)
            continue;
        CEmitter* emitter = store.GetEmitter(slot.m_EmitterIndex);
        if (!emitter)
            continue;
        if (slot.m_Restart)
        {
            // At now = 5000 with delay 100 and life 2000, emission starts at 5100 and ends at
            // 7100. A life of 0 also clears an end left from before.
            state.m_NextEmission = now + slot.m_Delay;
            state.m_EndTime = slot.m_Life != 0 ? now + slot.m_Delay + slot.m_Life : 0;
            slot.m_Restart = 0;
        }
        else if (state.m_EndTime != 0 && now >= state.m_EndTime)
        {
            // An ended slot stays silent until it is flagged to restart, as its end time is kept.
            continue;
        }
        emitter->Emit(context, instance, state, time, particles, matrix, slot);
    }
}
