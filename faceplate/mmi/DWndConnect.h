#pragma once
#include <cstdint>
#include <string>
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/CLoginScreen.h"
#include "faceplate/mmi/MMIHtmlReplySinks.h"
#include "faceplate/mmi/controls/DWnd.h"

class DButton;
class DInputBox;
class DValueLabel;

// The login window on the init desktop: name and password boxes, the remembered login, the
// client's and the server's versions and the server's status, polled every 20 s while the
// window shows. The controller reaches it as its login screen and the web replies' status
// sink; everything runs on the interface thread.
class FACEPLATE_API DWndConnect final : public DWnd, public CLoginScreen, public CServerStatusSink
{
public:
    static constexpr uint32_t c_PollIntervalMs = 20000;
    static constexpr int32_t c_SaveWarningCookie = 1;
    static constexpr int32_t c_OnlineBelowSeconds = 20;
    static constexpr uint32_t c_Compatible = 0xFFFFFFFE;
    static constexpr uint32_t c_Incompatible = 0xFFFF0000;

    DWndConnect();

    bool Show() override;                                                                                        // 1
    ~DWndConnect() override;                                                                                     // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    void OnSysDlgResult(int32_t button, int32_t cookie) override;                                                // 39

    void PollServerStatus();
    void OnServerStatus(bool ok, int32_t major, int32_t minor, int32_t build, uint32_t compatibility, bool online,
                        const std::u16string& motd) override;
    void Login();

    // CLoginScreen.
    bool GetDirectServer(std::u16string& address) const override;
    void SetLoginError(const std::u16string& text) override;
    void ShowLoginWindow(bool shown) override;

    DInputBox* GetNameBox() const { return m_NameBox; }
    DInputBox* GetPasswordBox() const { return m_PasswordBox; }
    DButton* GetSaveButton() const { return m_SaveButton; }
    DButton* GetOkButton() const { return m_OkButton; }
    DButton* GetCancelButton() const { return m_CancelButton; }
    DValueLabel* GetClientVersionLabel() const { return m_ClientVersion; }
    DValueLabel* GetServerVersionLabel() const { return m_ServerVersion; }
    DValueLabel* GetServerStatusLabel() const { return m_ServerStatus; }
    int32_t GetPendingRequests() const { return m_Pending; }
    bool IsSaveWarningDue() const { return m_SaveWarningDue; }
    const std::u16string& GetStatusPath() const { return m_StatusPath; }

private:
    // The login step of Enter and the OK button.
    void OnLoginAsked();
    // Name and password into settings.ini, the password sealed for this user.
    void StoreLogin();
    void LoadRememberedLogin();

    // Not owned: the window tree owns them.
    DValueLabel* m_ClientVersion = nullptr;
    DValueLabel* m_ServerVersion = nullptr;
    DValueLabel* m_ServerStatus = nullptr;
    DButton* m_OkButton = nullptr;
    DButton* m_CancelButton = nullptr;
    DButton* m_SaveButton = nullptr;
    DInputBox* m_NameBox = nullptr;
    DInputBox* m_PasswordBox = nullptr;
    DWnd* m_SaveLabel = nullptr;
    int32_t m_Pending = 0;
    uint32_t m_LastPoll = 0;
    bool m_VersionSeen = false;
    bool m_SaveWarningDue = false;
    std::u16string m_StatusPath;
    std::u16string m_OnlineText;
    std::u16string m_OfflineText;
    std::u16string m_CloseText;
    std::u16string m_MismatchText;
    std::u16string m_SaveWarningText;
};
