/*
 * Keeps a sparse table of sound files keyed by element type, subtype and kind, and picks one file
 * when an element has to answer. Registration fills the entries. A play request goes from
 * PlayForElement through SndGetFname, which checks the busy list, picks a name and marks the
 * element busy for the file's estimated length, and then on to the base player. System sounds
 * bypass both the table and the busy list: their names are read from the ini file at each request.
 */
#include "faceplate/sound/CZqMMISnd.h"
#include <algorithm>
#include <cstdlib>
#include "bedrock/core/CCoreGlobals.h"
#include "faceplate/sound/SoundFilePatterns.h"
#include "faceplate/sound/SoundNames.h"
#include "faceplate/sound/TSoundElement.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"
#include "platform/text/Utf16.h"

namespace
{
// These two kinds step through their files in order; the others are picked at random.
constexpr int c_AlreadySelected = 2;
constexpr int c_NotMineAlreadySelected = 4;
constexpr uint32_t c_NameSize = 260;
}  // namespace

// The clock is kept by reference, so one passed in must outlive the player.
CZqMMISnd::CZqMMISnd(CClock* clock, TSoundRandom random)
    : m_Clock(clock ? *clock : GetPlatformClock()),
      m_Random(random ? std::move(random) : TSoundRandom([] { return static_cast<uint32_t>(std::rand()); }))
{
}

CZqMMISnd::~CZqMMISnd() = default;

// Packs the three numbers into one table key, the kind varying fastest: type 2, subtype 3, kind 6
// gives (2 * 151 + 3) * 39 + 6 = 11901. Keys are unique only while each number is in range, so
// RegisterSound and SndGetFname check the ranges first.
int CZqMMISnd::IndexOf(int type, int subType, int kind)
{
    return (type * (m_SubTypeNum + 1) + subType) * (m_SndTypeNum + 1) + kind;
}

// Creates the entry on first use, so a pick for something never registered leaves an empty entry
// behind.
TMMISoundEntry& CZqMMISnd::Entry(int index)
{
    std::unique_ptr<TMMISoundEntry>& entry = m_Table[index];
    if (!entry)
        entry = std::make_unique<TMMISoundEntry>();
    return *entry;
}

const TMMISoundEntry* CZqMMISnd::FindEntry(int type, int subType, int kind) const
{
    const auto found = m_Table.find(IndexOf(type, subType, kind));
    return found == m_Table.end() ? nullptr : found->second.get();
}

void CZqMMISnd::RegisterSound(uint8_t type, uint8_t subType, int kind, const char* names)
{
    // System sounds (39 to 46) come from Sound.ini, never from an element's data.
    if (type > m_TypeNum || subType > m_SubTypeNum || kind < 0 || kind > m_SndTypeNum)
    {
        GLog(lmSound, lsSevere,
             "reached registed sound with unknown sound type %d for element Type %d Subtype %d Requested "
             "name: %s\n",
             kind, type, subType, names ? names : "");
        return;
    }
    const int index = IndexOf(type, subType, kind);
    TMMISoundEntry& entry = Entry(index);
    ForEachSoundFile(
        names, "CZqMMISnd::RegisterSound()",
        [&](const std::string& name, uint64_t size) {
            const bool known = std::any_of(entry.m_Names.begin(), entry.m_Names.end(),
                                           [&](const std::string& held) { return StrIEquals(held, name); });
            // A file already held is passed over without ending the walk, so overlapping patterns
            // do not make it likelier to be picked.
            if (known)
                return true;
            if (entry.GetCount() >= TMMISoundEntry::c_MaxFiles)
            {
                GLog(lmSound, lsSevere,
                     "CZqMMISnd::RegisterSound(): %s for type %d subtype %d holds %d files; %s and further "
                     "ones are "
                     "dropped\n",
                     GetSoundKindName(kind), type, subType, TMMISoundEntry::c_MaxFiles, name);
                return false;
            }
            // Name and duration are pushed together because the pick uses one index for both
            // lists. A 24000-byte file counts as 2000 ms.
            entry.m_Names.push_back(name.substr(0, c_NameSize - 1));
            entry.m_Durations.push_back(static_cast<int>(std::min<uint64_t>(size / 12, 0x7FFFFFFF)));
            return true;
        });
}

void CZqMMISnd::PurgeBusy()
{
    const uint32_t now = m_Clock.GetTickCount();
    m_Busy.erase(std::remove_if(m_Busy.begin(), m_Busy.end(),
                                [now](const auto& busy) { return TickIsBefore(busy.second, now); }),
                 m_Busy.end());
}

const char* CZqMMISnd::SndGetFname(int kind, const TSoundElement& element)
{
    if (kind < 0 || kind > m_SndTypeNum || element.m_Type > m_TypeNum || element.m_SubType > m_SubTypeNum)
        return nullptr;
    PurgeBusy();
    const auto busy = std::find_if(m_Busy.begin(), m_Busy.end(),
                                   [&](const auto& entry) { return entry.first == element.m_ID; });
    // Busy is per element, not per kind: while one sound's time runs, every other kind is refused
    // too, and the sequence reset below is not reached.
    if (busy != m_Busy.end())
    {
        GLog(lmSound, lsDebug1,
             "CZqMMISnd::SndGetFname(): more then 1 for sound %s for type %d subtype %d Element %I64X\n",
             GetSoundKindName(kind), element.m_Type, element.m_SubType, element.m_ID);
        return nullptr;
    }
    // Any other sound of the element starts its already-selected sequence over.
    if (kind != c_AlreadySelected)
    {
        const auto sequence = m_Table.find(IndexOf(element.m_Type, element.m_SubType, c_AlreadySelected));
        if (sequence != m_Table.end())
            sequence->second->m_Current = -1;
    }
    TMMISoundEntry& entry = Entry(IndexOf(element.m_Type, element.m_SubType, kind));
    const char* picked = nullptr;
    int duration = 0;
    if (entry.GetCount() > 0)
    {
        // With m_Current at -1 and three files, successive picks are 0, 1, 2 and then 0 again. The
        // random kinds may repeat a file.
        if (kind == c_AlreadySelected || kind == c_NotMineAlreadySelected)
            entry.m_Current = (entry.m_Current + 1) % entry.GetCount();
        else
            entry.m_Current = static_cast<int>(m_Random() % static_cast<uint32_t>(entry.GetCount()));
        picked = entry.m_Names[entry.m_Current].c_str();
        duration = entry.m_Durations[entry.m_Current];
    }
    // The element is marked even when no file was found, then with a duration of 0. The unsigned
    // sum may wrap past 32 bits, so end times must not be compared with a plain less-than.
    m_Busy.emplace_back(element.m_ID, m_Clock.GetTickCount() + static_cast<uint32_t>(duration));
    if (!picked)
        GLog(lmSound, lsMinor,
             "CZqMMISnd::SndGetFname(): No parameters for sound %s for type %d subtype %d\n",
             GetSoundKindName(kind), element.m_Type, element.m_SubType);
    return picked;
}

void CZqMMISnd::PlayForElement(int kind, const TSoundElement& element, const TSoundPosition* position)
{
    if (const char* name = SndGetFname(kind, element))
        (void)AudioPlayFile(name, 0, position, 0);
}

void CZqMMISnd::PlaySystemSound(int kind, const TSoundPosition* position)
{
    if (kind < 0 || kind >= c_SoundKindCount)
        return;
    char value[c_NameSize] = {};
    if (CoreGlobals)
        (void)CoreGlobals->GetConfigString("System Sounds", GetSoundKindName(kind), "", value, c_NameSize,
                                           c_SoundIni);
    std::string word(value);
    const size_t start = word.find_first_not_of(" \t");
    // Keeps the first word only: " ding.wav  50" gives "ding.wav". Without a trailing blank the
    // length is huge and substr runs to the end.
    word = start == std::string::npos ? std::string()
                                      : word.substr(start, word.find_first_of(" \t", start) - start);
    if (word.empty())
        GLog(lmSound, lsMinor, "CZqMMISnd::SndGetFname(): No parameters for sound file %s\n",
             GetSoundKindName(kind));
    (void)AudioPlayFile(word.c_str(), 0, position, 0);
}
