#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "faceplate/mmi/DTreeLine.h"
#include "faceplate/mmi/controls/DWnd.h"

class CPlayerElement;
class DScrollBar;

// The vertical list of the other players, cities and avatars, chosen by the diplomacy
// filter and sorted by key and name, in seven lines; in an admin mode the client player
// stays on the first line. Interface thread; Build reads the element tree and its caller
// holds the tick lock.
class FACEPLATE_API DListPlayers final : public DWnd
{
public:
    static constexpr int32_t c_Lines = 7;
    static constexpr int32_t c_EntryStep = 400;
    static constexpr uint32_t c_EvenBack = 0xFF000000;
    static constexpr uint32_t c_OddBack = 0xFF5A5A5A;
    // Filter bits the list reads.
    static constexpr int32_t c_Cities = 1;
    static constexpr int32_t c_Peace = 4;
    static constexpr int32_t c_Neutral = 8;
    static constexpr int32_t c_War = 16;

    DListPlayers() = default;
    ~DListPlayers() override;
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;              // 26
    bool OnMouseWheel(uint32_t keys, int32_t delta, int32_t x, int32_t y) override;  // 55
    virtual bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id,
                        int32_t maxLines, int32_t lineHeight);  // 72
    using DWnd::Create;
    virtual void Layout();                            // 73
    virtual bool SetSearchText(std::u16string_view);  // 74

    void Build(int32_t filter);

    const std::vector<DTreeLinePlayer::TPlayerRecord>& GetEntries() const { return m_Entries; }
    int32_t GetFirstEntry() const { return m_FirstEntry; }
    DTreeLinePlayer* GetLine(int32_t i) const { return m_Lines[size_t(i)]; }
    DScrollBar* GetScrollBar() const { return m_Scroller; }

private:
    void AddEntry(CPlayerElement& player, uint32_t key);
    // 0 for `player` itself, -1 without a recorded relation.
    static int32_t ClientHostilityTowards(CPlayerElement& client, CPlayerElement& player);

    int32_t m_MaxLines = 0;
    int32_t m_LineHeight = 0;
    int32_t m_FirstEntry = 0;
    std::vector<DTreeLinePlayer::TPlayerRecord> m_Entries;
    std::array<DTreeLinePlayer*, c_Lines> m_Lines{};  // children
    DScrollBar* m_Scroller = nullptr;                 // child
};
