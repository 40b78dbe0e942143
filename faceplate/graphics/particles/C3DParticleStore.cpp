/*
 * Loads particle emitters and emitter groups from settings text on first request and keeps them
 * for later calls. Emitters sit in fixed slots by index; groups are appended to a list, with a map
 * from full name to position. Both are owned here and handed out as raw pointers, which end when
 * the entry is reloaded or replaced. A reload rereads the text into the same place, so indices
 * stay good.
 */
#include "faceplate/graphics/particles/C3DParticleStore.h"

#include <cstdio>
#include <cstring>

#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/graphics/view/GfxSettings.h"
#include "groundwork/logger/CLogger.h"
#include "platform/files/Profile.h"
#include "platform/text/Utf16.h"

namespace
{
constexpr int32_t c_DefaultParticleType = 14;

// The name is cut in UTF-16 units before conversion. Two long names with the same beginning
// therefore read one section, yet are cached as separate groups, since the map uses the full name.
std::string SectionOf(const std::u16string& name)
{
    return Utf16ToUtf8(std::u16string_view(name).substr(0, C3DParticleStore::c_SectionChars));
}

// At least two hex digits: 5 gives "0x05" and 300 gives "0x12c".
std::string KeyOf(int32_t index)
{
    char key[16];
    std::snprintf(key, sizeof key, "0x%02x", unsigned(index));
    return key;
}

// The element type of a Gfx.ini particle type: a number, or a registered type name before ";".
int32_t ParticleTypeOf(const char* value, int32_t& emitterType, unsigned int& tag)
{
    int32_t type = -1;
    // A type name makes the last %d fail, so the count is 2 and the line is scanned again for
    // text, which fills the first two values anew.
    if (std::sscanf(value, "%d,%x,Particle_type=%d", &emitterType, &tag, &type) == 3)
        return type;
    char name[C3DParticleStore::c_EmitterLineChars] = {};
    if (std::sscanf(value, "%d,%x,Particle_type=%999s", &emitterType, &tag, name) != 3)
        return -1;
    // %s stops only at white space, so a description that follows directly is still attached:
    // "abc;def" becomes "abc".
    if (char* end = std::strchr(name, ';'))
        *end = '\0';
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    return types ? types->GetTypeByName(name) : -1;
}
}  // namespace

C3DParticleStore::C3DParticleStore() = default;
C3DParticleStore::~C3DParticleStore() = default;

CEmitter* C3DParticleStore::GetEmitter(int32_t index)
{
    // Failures are not cached: a line that gives no emitter is read, and logged where it applies,
    // again on the next call.
    if (index < 0 || index >= c_MaxEmitters)
        return nullptr;
    if (m_Emitters[size_t(index)])
        return m_Emitters[size_t(index)].get();
    const std::string key = KeyOf(index);
    char value[c_EmitterLineChars] = {};
    if (CoreGlobals)
        (void)CoreGlobals->GetConfigString("Emitters", key.c_str(), "", value, c_EmitterLineChars, c_GfxSettingsFile);
    if (value[0] == '\0')
        return nullptr;
    int32_t emitterType = -1;
    unsigned int tag = 0;
    const int32_t particleType = ParticleTypeOf(value, emitterType, tag);
    if (particleType == -1)
    {
        GLog(lmGraphics, lsSevere, "Emitter %s: unknown particle type in \"%s\" (particle_type != -1)\n", key, value);
        return nullptr;
    }
    if (emitterType < 0)
    {
        GLog(lmGraphics, lsSevere, "Emitter %s: Unkown graphic emitter type (only 0 supported) (EmitterType>0)\n", key);
        return nullptr;
    }
    // Positive emitter types give no emitter and no log entry; negative ones were logged above.
    if (emitterType != 0)
        return nullptr;
    auto emitter = std::make_unique<CEmitter>();
    emitter->m_Index = uint8_t(index);
    // Only the low byte of the tag is kept, so 0x1ff is stored as 0xff.
    emitter->m_Tag = uint8_t(tag);
    const char* description = std::strchr(value, ';');
    emitter->Parse(description ? description + 1 : nullptr);
    // Types 16 and 17 are kept and any other becomes the default, so 20 ends up as 14. An unknown
    // name has already returned as -1.
    emitter->m_ParticleType =
        (particleType == 16 || particleType == 17) ? uint8_t(particleType) : uint8_t(c_DefaultParticleType);
    m_Emitters[size_t(index)] = std::move(emitter);
    return m_Emitters[size_t(index)].get();
}

CEmitter* C3DParticleStore::ReloadEmitter(int32_t index)
{
    if (index < 0 || index >= c_MaxEmitters || !m_Emitters[size_t(index)])
        return nullptr;
    // The slot has to be empty, or GetEmitter would return the cached emitter. Pointers to the old
    // one are invalid from here, even if the new read fails; the slot then stays empty and a later
    // GetEmitter tries again.
    m_Emitters[size_t(index)].reset();
    CEmitter* reloaded = GetEmitter(index);
    if (!reloaded)
        GLog(lmGraphics, lsSevere, "Emitter %s no longer reads (res!=NULL)\n", KeyOf(index));
    return reloaded;
}

// Takes ownership and stamps the slot number on the emitter, destroying the one that was there. A
// bad index or null leaves the store unchanged.
CEmitter* C3DParticleStore::ReplaceEmitter(int32_t index, std::unique_ptr<CEmitter> emitter)
{
    if (index < 0 || index >= c_MaxEmitters || !emitter)
        return nullptr;
    emitter->m_Index = uint8_t(index);
    m_Emitters[size_t(index)] = std::move(emitter);
    return m_Emitters[size_t(index)].get();
}

bool ParseEmitterSlotLine(const char* line, TEmitterSlot& slot)
{
    int32_t n = 0;
    unsigned int index = 0;
    if (!line || std::sscanf(line, "%d,%4x;", &n, &index) != 2)
        return false;
    slot.m_EmitterIndex = int32_t(index);
    // The scan counts two values even when the ";" is missing, so it is looked for separately. On
    // this failure the emitter index has already been stored.
    const char* keys = std::strchr(line, ';');
    if (!keys)
        return false;
    // Scanning stops at the first key that doesn't match, so keys must come in this order and
    // later fields keep their earlier values: "Active=1 Life=5" sets only m_Enabled. The colours
    // start from the slot's own values for the same reason, and a short line still counts as read.
    unsigned int c0 = slot.m_Colors[0], c1 = slot.m_Colors[1], c2 = slot.m_Colors[2], c3 = slot.m_Colors[3];
    (void)std::sscanf(keys + 1,
                      " Active=%d Delay=%d Life=%d Trans=(%f,%f,%f) Scale=(%f,%f,%f) InitScale=(%f,%f,%f) "
                      "Angle=(%f,%f,%f) color0=%x color1=%x color2=%x color3=%x",
                      &slot.m_Enabled, &slot.m_Delay, &slot.m_Life, &slot.m_Offset[0], &slot.m_Offset[1],
                      &slot.m_Offset[2], &slot.m_Scale[0], &slot.m_Scale[1], &slot.m_Scale[2],
                      &slot.m_InitialScale[0], &slot.m_InitialScale[1], &slot.m_InitialScale[2], &slot.m_Angles[0],
                      &slot.m_Angles[1], &slot.m_Angles[2], &c0, &c1, &c2, &c3);
    slot.m_Colors = {c0, c1, c2, c3};
    return true;
}

// Never returns null: a missing section or an unreadable or negative size gives a group with no
// slots.
std::unique_ptr<CEmitterGroup> C3DParticleStore::LoadEmitterGroup(const std::u16string& name)
{
    auto group = std::make_unique<CEmitterGroup>(name);
    const std::string section = SectionOf(name);
    char value[c_GroupLineChars] = {};
    (void)GetPrivateProfileString(section.c_str(), "size", "", value, c_GroupLineChars, c_ParticlesFile);
    int32_t size = 0;
    if (std::sscanf(value, "%d", &size) != 1 || size < 0)
        size = 0;
    if (size > CEmitterGroup::c_MaxSlots)
    {
        GLog(lmGraphics, lsSevere, "Emitter group %s: %d slots, only %d are read\n", section, size,
             CEmitterGroup::c_MaxSlots);
        size = CEmitterGroup::c_MaxSlots;
    }
    for (int32_t i = 0; i < size; ++i)
    {
        char line[c_GroupLineChars] = {};
        (void)GetPrivateProfileString(section.c_str(), KeyOf(i).c_str(), "", line, c_GroupLineChars, c_ParticlesFile);
        auto slot = std::make_unique<TEmitterSlot>();
        // A line that doesn't read is logged but its slot is still inserted, so one bad line does
        // not shorten the group.
        if (!ParseEmitterSlotLine(line, *slot))
            GLog(lmGraphics, lsSevere, "Emitter group %s: slot %s \"%s\" does not read\n", section, KeyOf(i), line);
        (void)group->InsertEmitter(std::move(slot), -1);
    }
    return group;
}

CEmitterGroup* C3DParticleStore::GetEmitterGroupByName(const std::u16string& name)
{
    const int32_t found = FindEmitterGroup(name);
    if (found >= 0)
        return m_EmitterGroups[size_t(found)].get();
    // An empty group for an unknown name is cached too, so later calls find it without reading
    // again. Growing the list moves only the owning pointers, and groups handed out earlier stay
    // where they are.
    m_EmitterGroups.push_back(LoadEmitterGroup(name));
    const int32_t index = int32_t(m_EmitterGroups.size()) - 1;
    m_GroupIndex[name] = index;
    return m_EmitterGroups.back().get();
}

int32_t C3DParticleStore::FindEmitterGroup(const std::u16string& name) const
{
    const auto found = m_GroupIndex.find(name);
    return found == m_GroupIndex.end() ? -1 : found->second;
}

// Past the end of the list, the number becomes a name and the group goes to the next free
// position. With two groups loaded, asking for 5 loads "EmitterGroup 0x05" at position 2.
CEmitterGroup* C3DParticleStore::GetEmitterGroup(int32_t n)
{
    if (n >= 0 && n < int32_t(m_EmitterGroups.size()))
        return m_EmitterGroups[size_t(n)].get();
    char name[32];
    std::snprintf(name, sizeof name, "EmitterGroup 0x%02x", unsigned(n));
    return GetEmitterGroupByName(Utf8ToUtf16(name));
}

CEmitterGroup* C3DParticleStore::ReloadEmitterGroup(int32_t n)
{
    if (n < 0 || n >= int32_t(m_EmitterGroups.size()))
        return nullptr;
    // The name is copied because the group holding it is about to be replaced. Position and map
    // entry stay valid, but pointers to the old group do not.
    const std::u16string name = m_EmitterGroups[size_t(n)]->GetName();
    m_EmitterGroups[size_t(n)] = LoadEmitterGroup(name);
    return m_EmitterGroups[size_t(n)].get();
}

// Unlike GetEmitterGroup, this loads nothing; a number outside the list gives an empty name.
std::u16string C3DParticleStore::GetEmitterGroupName(int32_t n) const
{
    if (n < 0 || n >= int32_t(m_EmitterGroups.size()))
        return {};
    return m_EmitterGroups[size_t(n)]->GetName();
}
