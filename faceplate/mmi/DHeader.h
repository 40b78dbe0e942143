#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include "bedrock/identity/TUniqueID.h"
#include "faceplate/mmi/controls/DWnd.h"

class CMsg;
class DButton;
class DChatBox;
class DInputBox;
class DLabel;

// The bar along the top of the game: the avatar's name and counters, the time and sun
// colour, the options, help, player info and group-mode buttons and one button per avatar
// power. It owns the chat box and performs its input line. Interface thread; refreshed once a
// second by the controller's tick.
class FACEPLATE_API DHeader : public DWnd
{
public:
    static constexpr int32_t c_PowerButtons = 8;
    static constexpr int32_t c_SunRects = 7;
    static constexpr int32_t c_SunElementLow = 6;
    static constexpr int32_t c_ActivateSkillVerb = 63;
    static constexpr int32_t c_TargetCursor = 9;
    static constexpr uint32_t c_DefaultColour = 0xFFFFFFFF;

    DHeader() = default;
    ~DHeader() override;                                                                                         // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26

    void Refresh();
    void ReleaseModeButtons();
    void AddChatLine(std::u16string_view text, const TUniqueID& sender, const CMsg* message, uint32_t colour);
    // Performs the chat input line typed in `channel` (12: speech of a selected unit).
    void SendChatInput(int32_t channel);
    // The MFU label's colour for `mfu` of `maxMfu`.
    static uint32_t MfuColour(int32_t mfu, int32_t maxMfu);

    DChatBox* GetChatBox() const { return m_ChatBox; }
    DButton* GetPowerButton(int32_t k) const { return m_PowerButtons[size_t(k)]; }
    int32_t GetPowerSlot(int32_t k) const { return m_PowerSlots[size_t(k)]; }
    DLabel* GetNameLabel() const { return m_NameLabel; }
    DLabel* GetMfuLabel() const { return m_MfuLabel; }
    DLabel* GetFluxLabel() const { return m_FluxLabel; }
    DLabel* GetUnitsLabel() const { return m_UnitsLabel; }
    DLabel* GetKarmaLabel() const { return m_KarmaLabel; }
    DWnd* GetTimeWindow() const { return m_TimeWindow; }
    DWnd* GetHelpButton() const { return m_HelpButton; }
    DWnd* GetPlayerInfoButton() const { return m_PlayerInfoButton; }
    DWnd* GetGroupModeButton() const { return m_GroupModeButton; }

private:
    // The access code the whole line matches, ignoring case: the admin level it sets, else -1.
    static int32_t AdminLevelOf(std::u16string_view line);
    // "/Tell name, text" and its kin: false when the line has none of the prefixes.
    bool SendPrivateTo(std::u16string_view rest);
    void SendPrivate(const TUniqueID& recipient, std::u16string_view text);
    void Notice(const std::u16string& text);

    DChatBox* m_ChatBox = nullptr;
    DWnd* m_OptionsButton = nullptr;
    DWnd* m_HelpButton = nullptr;
    DWnd* m_PlayerInfoButton = nullptr;
    DInputBox* m_ChatInput = nullptr;  // the chat box's
    DWnd* m_SunColour = nullptr;
    DWnd* m_TimeWindow = nullptr;
    std::array<TGfxRect, c_SunRects> m_SunRects{};
    DLabel* m_NameLabel = nullptr;
    DLabel* m_MfuLabel = nullptr;
    DLabel* m_FluxLabel = nullptr;
    DLabel* m_UnitsLabel = nullptr;
    DLabel* m_KarmaLabel = nullptr;
    DWnd* m_GroupModeButton = nullptr;
    std::array<DButton*, c_PowerButtons> m_PowerButtons{};
    std::array<int32_t, c_PowerButtons> m_PowerSlots{};
};
