#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include "bedrock/identity/TUniqueID.h"
#include "faceplate/sound/CZqAudioSegment.h"

class CClock;
struct TSoundElement;

// The files of one (type, subtype, kind): at most 50, each with its playing time taken as
// its size / 12 milliseconds. Owned by the interface-sound table.
struct TMMISoundEntry
{
    static constexpr int c_MaxFiles = 50;

    int m_Current = -1;  // the file picked last
    std::vector<int> m_Durations;
    std::vector<std::string> m_Names;  // relative to "..\DataFiles\Sounds\"

    int GetCount() const { return static_cast<int>(m_Names.size()); }
};

// Returns a random number; the players take it modulo the file count.
using TSoundRandom = std::function<uint32_t()>;

// The interface-sound player (channel 1): per-element acknowledgement sounds of kinds 1 to 38
// registered per element type and subtype, one sound per element at a time (the busy list),
// and the system sounds of kinds 39 to 46 named in Sound.ini. Interface thread only.
class CZqMMISnd : public CZqAudioSegment
{
public:
    static constexpr int m_ArrSize = 571233;
    static constexpr int m_TypeNum = 96;
    static constexpr int m_SubTypeNum = 150;
    static constexpr int m_SndTypeNum = 38;

    // The clock of the busy times (the process clock when null) and the random source of the
    // picks (rand() when empty).
    explicit CZqMMISnd(CClock* clock = nullptr, TSoundRandom random = {});
    ~CZqMMISnd() override;

    // Adds the files `names` matches to the (type, subtype, kind) entry; out-of-range
    // arguments are refused with a log line.
    void RegisterSound(uint8_t type, uint8_t subType, int kind, const char* names);
    void PlayForElement(int kind, const TSoundElement& element, const TSoundPosition* position);
    // The element's next file of `kind`, or null (busy, nothing registered, out of range).
    const char* SndGetFname(int kind, const TSoundElement& element);
    void PlaySystemSound(int kind, const TSoundPosition* position);
    void PurgeBusy();

    const TMMISoundEntry* FindEntry(int type, int subType, int kind) const;
    size_t GetBusyCount() const { return m_Busy.size(); }

private:
    static int IndexOf(int type, int subType, int kind);
    TMMISoundEntry& Entry(int index);

    std::unordered_map<int, std::unique_ptr<TMMISoundEntry>> m_Table;
    std::vector<std::pair<TUniqueID, uint32_t>> m_Busy;  // element, busy until (tick count)
    CClock& m_Clock;
    TSoundRandom m_Random;
};
