#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include "faceplate/sound/CZqAudioSegment.h"
#include "faceplate/sound/CZqMMISnd.h"

struct TSoundElement;

// The files of one (type, subtype, action): at most 50. Owned by the effects table.
struct TSfxEntry
{
    static constexpr int c_MaxFiles = 50;

    std::vector<std::string> m_Names;  // relative to "..\DataFiles\Sounds\"

    int GetCount() const { return static_cast<int>(m_Names.size()); }
};

// The effects player (channel 47): the sound of an element doing something, registered per
// element type, subtype and action. One (type, subtype, action) starts at most once between
// two sound-manager ticks. Its listener is the one the camera moves. Interface thread only.
class CZqSfx : public CZqAudioSegment
{
public:
    static constexpr int m_ArrSize = 146470;
    static constexpr int m_TypeNum = 96;
    static constexpr int m_SubTypeNum = 150;
    static constexpr int m_ActionNum = 9;
    // The attack effect of a race unit's weapon: (79, weapon byte, Attack).
    static constexpr int c_WeaponType = 79;
    static constexpr int c_Attack = 2;
    static constexpr int c_RemoteAttack = 8;

    // The random source of the picks (rand() when empty).
    explicit CZqSfx(TSoundRandom random = {});
    ~CZqSfx() override;

    // CZqAudioSegment::Init, then the search directory "..\DataFiles\Sounds\".
    int Init() override;  // 0

    // Adds the files `names` matches to the (type, subtype, action) entry, which exists
    // afterwards even when nothing matched; out-of-range arguments are refused with a log line.
    void RegisterSfx(uint8_t type, uint8_t subType, int action, const char* names);
    const char* SfxGetFname(int type, int subType, int action);
    // `element` may be null; a subtype whose low byte is 255 takes the element's type and
    // subtype.
    void SfxPlay(const TSoundElement* element, int type, int subType, int action,
                 const TSoundPosition* position);
    void ClearBusy();

    const TSfxEntry* FindEntry(int type, int subType, int action) const;
    size_t GetBusyCount() const { return m_Busy.size(); }

private:
    static int IndexOf(int type, int subType, int action);
    TSfxEntry& Entry(int index);

    std::unordered_map<int, std::unique_ptr<TSfxEntry>> m_Table;
    std::vector<int> m_Busy;  // table indexes played since the last tick
    TSoundRandom m_Random;
};
