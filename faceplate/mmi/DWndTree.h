#pragma once
#include <array>
#include <cstdint>
#include "faceplate/mmi/controls/DWnd.h"

class DListPlayers;
class DTreeUnit;

// The game desktop's unit tree with its formation and sort buttons, and the player list in
// a window of its own with the diplomacy filter buttons. Refresh rebuilds both under the
// timer's tick lock, so it is called without the MMI lock or a window's lock held.
// Interface thread.
class FACEPLATE_API DWndTree final : public DWnd
{
public:
    enum TFilterBit : int32_t
    {
        pfCities = 1,
        pfClan = 2,
        pfPeace = 4,
        pfNeutral = 8,
        pfWar = 16,
    };
    static constexpr int32_t c_InitialFilter = pfClan | pfPeace | pfNeutral | pfWar;
    static constexpr size_t c_SortButtons = 3;
    static constexpr size_t c_FilterButtons = 5;

    DWndTree() = default;
    ~DWndTree() override;
    void Invalidate() override;                                                                                  // 5
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y) override;                                            // 59

    void Refresh();

    DWnd* GetPlayerWindow() const { return m_PlayerWindow; }
    DTreeUnit* GetTree() const { return m_Tree; }
    DListPlayers* GetPlayerList() const { return m_Players; }
    DWnd* GetFormationButton() const { return m_Formation; }
    // Leadership, race, life.
    DWnd* GetSortButton(size_t i) const { return m_SortButtons[i]; }
    // Cities, clan, war, neutral, peace.
    DWnd* GetFilterButton(size_t i) const { return m_FilterButtons[i]; }
    int32_t GetSortKey() const { return m_SortKey; }
    int32_t GetFilter() const { return m_Filter; }

private:
    DWnd* m_PlayerWindow = nullptr;                        // the game desktop's
    DTreeUnit* m_Tree = nullptr;                           // child
    DListPlayers* m_Players = nullptr;                     // the player window's child
    DWnd* m_Formation = nullptr;                           // child
    std::array<DWnd*, c_SortButtons> m_SortButtons{};      // children
    std::array<DWnd*, c_FilterButtons> m_FilterButtons{};  // the player window's children
    int32_t m_SortKey = 0;
    int32_t m_Filter = c_InitialFilter;
};
