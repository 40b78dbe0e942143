#pragma once
#include <array>
#include <cstdint>
#include <string>
#include "bedrock/core/CDiplomacyParties.h"
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/DDialogPage.h"
#include "faceplate/mmi/MMIHtmlReplySinks.h"

class CPlayerElement;
class DButton;
class DValueLabel;

// The relation between the local player and another one: five states from war to alliance,
// the one in force highlighted, either side's pending offer marked, and a button that
// proposes the selected state with a label telling what that means for the pair. For an
// avatar the player's clan and full name are asked of the web host once per open.
class FACEPLATE_API DDialogDiplomacy : public DDialogPage, public CClanInfoSink
{
public:
    static constexpr int32_t c_States = 5;
    // The value proposed for each state, war first.
    static constexpr std::array<int32_t, c_States> c_ProposedValues{191, 128, 96, 63, 16};
    static constexpr TDiplomacyType c_ProposalType = dtDefault;
    // The table's state types from this one on leave the buttons off.
    static constexpr int32_t c_FixedStateType = 4;

    DDialogDiplomacy();
    ~DDialogDiplomacy() override;                                                                                // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    void Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
              int32_t extra2) override;  // 72
    void Refresh() override;             // 73

    // A clan reply of the web host (interface thread).
    void SetClanInfo(uint32_t idLow, uint32_t idHigh, const std::u16string& clanName,
                     const std::u16string& fullName) override;

    // The apply button's label key for the selected state against the three levels; null
    // when the button is hidden.
    static const char* ApplyLabelKey(int32_t selected, int32_t current, int32_t mine, int32_t their);

    int32_t GetSelected() const { return m_Selected; }
    const TUniqueID& GetShownPlayerID() const { return m_ShownID; }
    const std::u16string& GetDisplayName() const { return m_DisplayName; }
    bool IsClanPending() const { return m_ClanPending; }
    DButton* GetStateButton(int32_t state) const { return m_StateButtons[size_t(state)]; }
    DWnd* GetHighlight(int32_t state) const { return m_Highlights[size_t(state)]; }
    DWnd* GetApplyButton() const { return m_Apply; }
    DWnd* GetOfferIndicator() const { return m_Indicator; }
    DWnd* GetStateLabel() const { return m_StateLabel; }
    DWnd* GetStateIcon() const { return m_StateIcon; }
    DValueLabel* GetClanLabel() const { return m_ClanLabel; }
    DWnd* GetCloseButton() const { return m_Close; }

private:
    CPlayerElement* ShownPlayer() const;
    // Moves `window` to the left edge of the state button, keeping its top.
    void MoveToState(DWnd* window, int32_t state);
    void SendClanRequest(CPlayerElement& shown, CPlayerElement& client);
    void Redraw();

    std::array<DButton*, c_States> m_StateButtons{};
    std::array<DWnd*, c_States> m_Highlights{};
    DWnd* m_StateLabel = nullptr;
    DValueLabel* m_ClanLabel = nullptr;
    DWnd* m_StateIcon = nullptr;
    DWnd* m_Indicator = nullptr;
    DWnd* m_Apply = nullptr;
    DWnd* m_Close = nullptr;
    int32_t m_Selected = 2;
    TUniqueID m_ShownID = NullElementID;
    std::u16string m_DeclareText;
    std::u16string m_OfferText;
    std::u16string m_AcceptText;
    std::u16string m_OfferedText;
    std::u16string m_MyOfferText;
    std::u16string m_WithdrawText;
    std::u16string m_RejectText;
    std::u16string m_ClanLoadingText;
    std::u16string m_ClanEmptyText;
    std::array<std::u16string, c_States> m_StateTexts;
    std::u16string m_DisplayName;
    bool m_ClanPending = false;
    std::u16string m_ClanUrl;
};
