#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/controls/DWnd.h"

class DWebView;

// The help window ("Help Window"): help pages of the web help service, queued by kind
// (1 a window's help, 3 a help-mode world click, other numbers game events; 15 to 24 the
// first-time hints, each shown once until the history is cleared, mirrored in settings.ini
// [FirstTimeHint]). It shows itself once its page has loaded. Interface thread; the queue
// is guarded by the window's lock.
class FACEPLATE_API DHelpWnd : public DWnd
{
public:
    static constexpr int32_t c_FirstHintKind = 15;
    static constexpr int32_t c_LastHintKind = 24;
    static constexpr size_t c_FirstTimeFlags = 11;
    static constexpr const char* c_HintSection = "FirstTimeHint";
    static constexpr const char16_t* c_PageSuffix = u"&InternalInt=-1";
    struct TPage
    {
        int32_t m_Kind = 0;
        std::u16string m_Query;
    };

    DHelpWnd();

    bool Show() override;                                                                                        // 1
    bool Hide() override;                                                                                        // 2
    ~DHelpWnd() override;                                                                                        // 3
    void Invalidate() override;                                                                                  // 5
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26

    void ShowHelp(std::u16string_view query, int32_t kind);
    void ClearHistory();
    void Next();

    // What the window holds, for its owner and tests.
    std::deque<TPage> GetQueue() const;
    bool IsHintPending(size_t index) const { return index < c_FirstTimeFlags && m_FirstTime[index]; }
    DWebView* GetWebView() const { return m_WebView; }
    const std::u16string& GetHelpAddress() const { return m_HelpAddress; }
    DWnd* GetHeader() const { return m_Header; }
    // The page text a query becomes: encoded for the request line, then the suffix.
    static std::u16string PageText(std::u16string_view query);

private:
    // True when the page went into the queue.
    bool AddPage(TPage page);
    void NavigateToFirst();
    // Kinds 4 and 5: the info dialog's information page shows the help page.
    void ShowInDialog(const std::u16string& pageText);
    void MarkFirstHintShown();
    static const char* SettingsFile();

    DWnd* m_TopSkin = nullptr;  // children
    DWnd* m_BottomSkin = nullptr;
    DWnd* m_TitleSeparator = nullptr;
    DWnd* m_OptionsSeparator = nullptr;
    DWnd* m_Header = nullptr;
    DWnd* m_QuitButton = nullptr;
    DWnd* m_NextButton = nullptr;
    DWebView* m_WebView = nullptr;
    std::u16string m_HelpAddress;
    std::array<bool, c_FirstTimeFlags> m_FirstTime{true, true, true, true, true, true, true, true, true, true, true};
    std::deque<TPage> m_Queue;  // under m_Lock; the first page is the one shown
};
