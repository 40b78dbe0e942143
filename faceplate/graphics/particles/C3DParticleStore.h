#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/particles/CEmitter.h"
#include "faceplate/graphics/particles/CEmitterGroup.h"

inline constexpr const char* c_ParticlesFile = "../DataFiles/particles.ini";

// The content database's emitters (by index, from Gfx.ini [Emitters]) and emitter groups
// (by position and name, from particles.ini), each made on first use. Guarded by the
// database's lock when the caller holds it; takes no lock of its own.
class FACEPLATE_API C3DParticleStore
{
public:
    static constexpr int32_t c_MaxEmitters = 256;
    static constexpr uint32_t c_EmitterLineChars = 1000;
    static constexpr uint32_t c_GroupLineChars = 500;
    static constexpr size_t c_SectionChars = 40;

    C3DParticleStore();
    ~C3DParticleStore();
    C3DParticleStore(const C3DParticleStore&) = delete;
    C3DParticleStore& operator=(const C3DParticleStore&) = delete;

    // Null (logged where the line is refused) when Gfx.ini gives none.
    CEmitter* GetEmitter(int32_t index);
    // Null for an empty entry, and (logged) when the line no longer gives one.
    CEmitter* ReloadEmitter(int32_t index);
    // The particle editor's: `emitter` takes entry `index` (the one there is freed); null for
    // an index outside the table.
    CEmitter* ReplaceEmitter(int32_t index, std::unique_ptr<CEmitter> emitter);
    bool HasEmitter(int32_t index) const
    {
        return index >= 0 && index < c_MaxEmitters && m_Emitters[size_t(index)] != nullptr;
    }

    // Never null; a name without a section is an empty group.
    std::unique_ptr<CEmitterGroup> LoadEmitterGroup(const std::u16string& name);
    CEmitterGroup* GetEmitterGroupByName(const std::u16string& name);
    int32_t FindEmitterGroup(const std::u16string& name) const;
    // Group n, or the group named "EmitterGroup 0x%02x" with n.
    CEmitterGroup* GetEmitterGroup(int32_t n);
    CEmitterGroup* ReloadEmitterGroup(int32_t n);
    int32_t GetEmitterGroupCount() const { return int32_t(m_GroupIndex.size()); }
    std::u16string GetEmitterGroupName(int32_t n) const;

private:
    std::array<std::unique_ptr<CEmitter>, c_MaxEmitters> m_Emitters;
    std::vector<std::unique_ptr<CEmitterGroup>> m_EmitterGroups;
    std::map<std::u16string, int32_t> m_GroupIndex;
};

// A slot line of particles.ini: the head "n,index;" and the keys after it.
FACEPLATE_API bool ParseEmitterSlotLine(const char* line, TEmitterSlot& slot);
