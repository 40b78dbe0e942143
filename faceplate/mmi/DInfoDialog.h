#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include "bedrock/identity/TUniqueID.h"
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/controls/DWnd.h"

class CBaseElement;
class DDialogPage;

// The chat box's size mode as the info dialog sees it: the dialog makes the chat small while
// it is open and puts the player's mode back when it closes.
class FACEPLATE_API CChatModeTarget
{
public:
    virtual ~CChatModeTarget() = default;
    virtual int32_t GetMode() const = 0;
    virtual void SetMode(int32_t mode, bool save) = 0;
};

// Page indices of the info dialog.
enum TDialogPage : int32_t
{
    dtCityGeneral = 0,
    dtCityDevelop = 1,
    dtCityStock = 2,
    dtCityPopulation = 3,
    dtCityDefense = 4,
    dtBuySell = 5,
    dtStorePrice = 6,
    dtEquip = 7,
    dtTrade = 8,
    dtDiplomacy = 9,
    dtSanctuary = 10,
    dtMineral = 11,
    dtGeneralInfo = 12,
    dtMapInfo = 13,
    dtMAXdialogs = 14,
};

// The one window in which the player deals with an element of the world: fourteen pages of
// which one shows, with up to six tabs for the pages that fit the element. Made once by the
// window factory and kept by the controller; interface thread, with the timer's tick lock
// held around the opens, refreshes and replies, which read elements.
class FACEPLATE_API DInfoDialog : public DWnd
{
public:
    static constexpr int32_t c_Tabs = 6;
    static constexpr int32_t c_TabTop = 48;
    static constexpr int32_t c_TabLeft = 5;
    static constexpr int32_t c_TabGap = 2;
    static constexpr uint32_t c_TabFlags = 0x170;
    static constexpr uint32_t c_PageFlags = 0x51;

    DInfoDialog();
    bool Hide() override;                                                                                        // 2
    ~DInfoDialog() override;                                                                                     // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    bool SetVisible(bool visible) override;                                                                      // 46
    // True when a page opened.
    virtual bool OpenFor(CBaseElement* element, CBaseElement* nonPlayer, int32_t page, int32_t parameter,
                         int32_t extra1, int32_t extra2);  // 72
    virtual void RefreshPages(int32_t ignored);            // 73
    virtual void SetTitle(std::u16string_view text);       // 74

    // Negative entries leave their position without a tab.
    void SetVisibleTabs(int32_t t0, int32_t t1, int32_t t2, int32_t t3, int32_t t4, int32_t t5);
    void OnContentReply(CBaseElement* element, int32_t kind, int32_t value);
    // The trade page's state, set before the dialog opens on it.
    void SetTradeState(int32_t state);

    // The chat box (not owned; null: none) and the mode it gets back on closing.
    void SetChatBox(CChatModeTarget* chat) { m_ChatBox = chat; }
    int32_t GetRememberedChatMode() const { return m_ChatMode; }
    void SetRememberedChatMode(int32_t mode) { m_ChatMode = mode; }

    // Shown and not fading out after a close.
    bool IsOpen() const { return IsVisible() && GetEffect() != efFadeOut; }
    DDialogPage* GetPage(int32_t index) const;
    DDialogPage* GetCurrentPage() const { return m_CurrentPage; }
    DWnd* GetTabButton(int32_t i) const { return m_TabButtons[size_t(i)]; }
    int32_t GetTabPage(int32_t i) const { return m_TabPages[size_t(i)]; }
    int32_t GetTabParameter(int32_t i) const { return m_TabParameters[size_t(i)]; }
    bool IsTabPressed(int32_t i) const { return m_TabPressed[size_t(i)]; }
    DWnd* GetCloseButton() const { return m_CloseButton; }
    DWnd* GetTitleLabel() const { return m_TitleLabel; }
    const TUniqueID& GetElementID() const { return m_ElementID; }
    const TUniqueID& GetNonPlayerID() const { return m_NonPlayerID; }
    // The page a double click on `element` in the world opens it on: -1 the tabs its kind
    // chooses, c_NoPage none. The caller holds the tick lock.
    static constexpr int32_t c_NoPage = -2;
    static int32_t PageForDoubleClick(CBaseElement& element);
    // The page of an index, null outside 0 to 13.
    static const char16_t* PageWindowName(int32_t index);

private:
    CBaseElement* Element() const;
    CBaseElement* NonPlayer() const;
    // The page choice of an open on page -1; -1 when nothing fits (the dialog then hides).
    bool ChooseTabs(CBaseElement* element, CBaseElement* nonPlayer, int32_t& parameter);
    void RestoreChatMode();
    void SetPressed(int32_t tab, bool pressed);

    DWnd* m_CloseButton = nullptr;  // owned through the window tree
    DDialogPage* m_CurrentPage = nullptr;
    std::array<DDialogPage*, dtMAXdialogs> m_Pages{};
    std::array<DWnd*, c_Tabs> m_TabButtons{};
    std::array<int32_t, c_Tabs> m_TabPages{-1, -1, -1, -1, -1, -1};
    std::array<int32_t, c_Tabs> m_TabParameters{};
    // The tabs' pressed states as the dialog set them.
    std::array<bool, c_Tabs> m_TabPressed{};
    TUniqueID m_ElementID = NullElementID;
    TUniqueID m_NonPlayerID = NullElementID;
    DWnd* m_TitleLabel = nullptr;
    int32_t m_ChatMode = 0;
    CChatModeTarget* m_ChatBox = nullptr;  // not owned
};
