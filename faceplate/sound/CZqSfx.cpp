/*
 * Picks a random file for an element type, subtype and action and plays it, with a second, weapon
 * sound for attacking race units. RegisterSfx fills a sparse table. SfxPlay asks SfxGetFname for
 * each file, and that call also records the table index as busy, so the same combination is
 * refused until ClearBusy empties the list. The owner must therefore call ClearBusy regularly, or
 * a combination sounds only once.
 */
#include "faceplate/sound/CZqSfx.h"
#include <algorithm>
#include <cstdlib>
#include "faceplate/sound/SoundFilePatterns.h"
#include "faceplate/sound/SoundNames.h"
#include "faceplate/sound/TSoundElement.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/Utf16.h"

namespace
{
constexpr size_t c_NameSize = 260;
constexpr int c_SubTypeFromElement = 255;
}  // namespace

CZqSfx::CZqSfx(TSoundRandom random)
    : m_Random(random ? std::move(random) : TSoundRandom([] { return static_cast<uint32_t>(std::rand()); }))
{
}

CZqSfx::~CZqSfx() = default;

int CZqSfx::Init()
{
    const int result = CZqAudioSegment::Init();
    SetSearchDirectory(c_SoundsFolder);
    return result;
}

// The action varies fastest: type 79, subtype 5, action 2 gives (79 * 151 + 5) * 10 + 2 = 119342.
// An out-of-range number could land on another combination's key, so check the ranges before
// calling.
int CZqSfx::IndexOf(int type, int subType, int action)
{
    return (type * (m_SubTypeNum + 1) + subType) * (m_ActionNum + 1) + action;
}

// The entry lives on the heap, so references to it and to its names stay valid when the table
// grows.
TSfxEntry& CZqSfx::Entry(int index)
{
    std::unique_ptr<TSfxEntry>& entry = m_Table[index];
    if (!entry)
        entry = std::make_unique<TSfxEntry>();
    return *entry;
}

const TSfxEntry* CZqSfx::FindEntry(int type, int subType, int action) const
{
    const auto found = m_Table.find(IndexOf(type, subType, action));
    return found == m_Table.end() ? nullptr : found->second.get();
}

void CZqSfx::RegisterSfx(uint8_t type, uint8_t subType, int action, const char* names)
{
    if (type > m_TypeNum || subType > m_SubTypeNum || action < 0 || action > m_ActionNum)
    {
        GLog(lmSound, lsSevere,
             "reached registed sound with unknown sound type %d for element Type %d Subtype %d Requested "
             "name: %s\n",
             action, type, subType, names ? names : "");
        return;
    }
    TSfxEntry& entry = Entry(IndexOf(type, subType, action));
    ForEachSoundFile(names, "CZqSfx::RegisterSfx()",
                     [&](const std::string& name, uint64_t) {
                         const bool known =
                             std::any_of(entry.m_Names.begin(), entry.m_Names.end(),
                                         [&](const std::string& held) { return StrIEquals(held, name); });
                         // Tested before the limit, so a file already held does not set off the
                         // full-entry message.
                         if (known)
                             return true;
                         if (entry.GetCount() >= TSfxEntry::c_MaxFiles)
                         {
                             GLog(lmSound, lsSevere,
                                  "CZqSfx::RegisterSfx(): %s for type %d subtype %d holds %d files; %s and "
                                  "further ones are dropped\n",
                                  GetSfxActionName(action), type, subType, TSfxEntry::c_MaxFiles, name);
                             return false;
                         }
                         entry.m_Names.push_back(name.substr(0, c_NameSize - 1));
                         return true;
                     });
}

// The returned pointer belongs to the entry and holds only until more names are registered for it.
const char* CZqSfx::SfxGetFname(int type, int subType, int action)
{
    if (action < 0 || action > m_ActionNum || type < 0 || type > m_TypeNum || subType < 0 ||
        subType > m_SubTypeNum)
        return nullptr;
    const int index = IndexOf(type, subType, action);
    TSfxEntry& entry = Entry(index);
    if (std::find(m_Busy.begin(), m_Busy.end(), index) != m_Busy.end())
    {
        GLog(lmSound, lsDebug1,
             "CZqSfx::SfxGetFname(): more then 1 %s sound  for type %d subtype %d index %d\n",
             GetSfxActionName(action), type, subType, index);
        return nullptr;
    }
    // Marked before the count is checked, so a combination without files is also logged only once
    // between two clears.
    m_Busy.push_back(index);
    if (entry.GetCount() == 0)
    {
        GLog(lmSound, lsMinor, "CZqSfx::SfxGetFname(): No parameters for sound %s for type %d subtype %d \n",
             GetSfxActionName(action), type, subType);
        return nullptr;
    }
    return entry.m_Names[m_Random() % static_cast<uint32_t>(entry.GetCount())].c_str();
}

void CZqSfx::SfxPlay(const TSoundElement* element, int type, int subType, int action,
                     const TSoundPosition* position)
{
    // Without an element such a subtype stays as it is, and SfxGetFname refuses it because 255 is
    // above 150.
    if (element && (subType & 0xFF) == c_SubTypeFromElement)
    {
        type = element->m_Type;
        subType = element->m_SubType;
    }
    const char* files[2] = {SfxGetFname(type, subType, action), nullptr};
    // Both attack actions use the weapon's entry for action 2. The weapon sound has its own busy
    // index, so it can still play when the unit's own sound is refused.
    if (element && element->m_IsRaceUnit && (action == c_Attack || action == c_RemoteAttack))
        files[1] = SfxGetFname(c_WeaponType, element->m_Weapon, c_Attack);
    for (const char* file : files)
    {
        if (!file || !*file)
            continue;
        const std::string name = file;
        GLog(lmSound, lsDebug1, "CZqSfx::SfxPlay() playing sound file %s\n", name);
        (void)AudioPlayFile(name.c_str(), 0, position, 0);
    }
}

void CZqSfx::ClearBusy()
{
    m_Busy.clear();
}
