#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/particles/CEmitter.h"

class C3DParticleStore;

// A named set of emitter slots that a model's emitter point runs. Runs on the graphics
// thread; the particle editor changes it under the view's render lock.
class FACEPLATE_API CEmitterGroup
{
public:
    static constexpr int32_t c_MaxSlots = 10;
    using TStates = std::array<TEmitterState, c_MaxSlots>;

    explicit CEmitterGroup(std::u16string name) : m_Name(std::move(name)) {}

    std::u16string GetName() const { return m_Name; }
    int32_t GetSlotCount() const { return int32_t(m_Slots.size()); }
    // Null outside the slots.
    TEmitterSlot* GetSlot(int32_t slot);
    int32_t GetEmitterIndex(int32_t slot) const;
    void MarkAllChanged();

    // A new disabled slot, to restart; position -1 appends. False when full, the position is
    // beyond the slots or the index is not 0 to 255.
    bool AddEmitter(int32_t emitterIndex, int32_t position);
    bool InsertEmitter(std::unique_ptr<TEmitterSlot> slot, int32_t position);
    // Under the view's render lock; every slot restarts, since instances keep their running
    // states by slot number. Null outside the slots.
    std::unique_ptr<TEmitterSlot> RemoveEmitter(int32_t slot);

    void RunGroup(const TEmitContext& context, C3DParticleStore& store, C3DObjectInstance& instance,
                  TStates& states, uint32_t time, std::vector<C3DAnimation*>& particles, const TGfxMatrix* matrix);

private:
    std::u16string m_Name;
    std::vector<std::unique_ptr<TEmitterSlot>> m_Slots;
};
