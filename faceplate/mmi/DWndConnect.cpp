/*
 * Builds the login window's controls, fills them with the remembered login, and turns key and
 * button notifications into a login attempt. Show relies on Create having made the controls, and a
 * control that could not be made stays null, so pointers are tested before use. An attempt starts
 * in OnLoginAsked, which settles what is written to the settings file, and may pause for a dialog
 * answered in OnSysDlgResult before it reaches Login. PollServerStatus and OnServerStatus share a
 * pending count that lets one status request out at a time.
 */
#include "faceplate/mmi/DWndConnect.h"
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DirectConnectionIni.h"
#include "faceplate/mmi/MMIHtmlClient.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/DSysDlg.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"
#include "platform/files/Profile.h"
#include "platform/secret/CUserSecret.h"
#include "platform/text/SNPrintf.h"

namespace
{
constexpr const char* c_DatVersionIni = "../DataFiles/Core/DatVersion.ini";
constexpr const char* c_DebugIni = "../DataFiles/Debug.ini";
constexpr size_t c_StatusPathChars = 199;
constexpr size_t c_NameChars = 49;
constexpr int32_t c_EnterCode = 13;
constexpr int32_t c_TabCode = 9;
constexpr int32_t c_TwoButtonDialog = 1;
constexpr int32_t c_OneButtonDialog = 4;
// Must differ from c_SaveWarningCookie, or closing the mismatch box would start a login in
// OnSysDlgResult.
constexpr int32_t c_MismatchCookie = 0;
constexpr int32_t c_ServerStatusKind = 1;

DMMIHandler* Controller()
{
    return DMMIHandler::GetInstance();
}

std::u16string Text(const char* key)
{
    return Controller() ? Controller()->GetText(key) : std::u16string(key, key + std::char_traits<char>::length(key));
}

// Each byte becomes one UTF-16 unit of the same value; the uint8_t cast keeps 0xE9 at U+00E9 where
// a signed char would give 0xFFE9.
std::u16string Widen(std::string_view text)
{
    std::u16string wide;
    for (const char c : text)
        wide.push_back(char16_t(uint8_t(c)));
    return wide;
}

// Keeps the low byte of at most limit units; text up to U+00FF comes back unchanged through Widen.
std::string LowBytes(std::u16string_view text, size_t limit)
{
    std::string narrow;
    for (size_t i = 0; i < text.size() && i < limit; ++i)
        narrow.push_back(char(text[i] & 0xFF));
    return narrow;
}

std::u16string Version(int32_t major, int32_t minor, int32_t build)
{
    return StrPrintfW(u"%d.%02d.%03d", major, minor, build);
}

// Null stands for no controller, no window made or a window of another class; it is logged and the
// caller carries on without the control.
template <class T>
T* Child(DWnd* parent, const char16_t* section)
{
    DMMIHandler* controller = Controller();
    auto* made = controller ? dynamic_cast<T*>(controller->CreateWndFromDat(section, parent, 0)) : nullptr;
    if (!made)
        GLog(lmMMI, lsSevere, "The login window's %S is not of its class\n", std::u16string(section));
    return made;
}
}  // namespace

DWndConnect::DWndConnect()
    : m_OnlineText(Text("Connect Server Status Online")),
      m_OfflineText(Text("Connect Server Status Offline")),
      m_CloseText(Text("Connect Server Close")),
      m_MismatchText(Text("Connect Server Version Mismatch")),
      m_SaveWarningText(Text("Connect Save Warning"))
{
}

DWndConnect::~DWndConnect() = default;

// The base window comes first because the controls are made as its children. Its result is
// returned even when a control is missing.
bool DWndConnect::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool created = DWnd::Create(name, flags, rect, parent, id);
    // 1
    m_StatusPath = Widen(GetPrivateProfileStdString("connection", "SrvStatusUrl", "ERR", c_ConnectionIni))
                       .substr(0, c_StatusPathChars);
    // 2
    m_NameBox = Child<DInputBox>(this, u"Connect Name Input");
    m_PasswordBox = Child<DInputBox>(this, u"Connect Password Input");
    (void)Child<DWnd>(this, u"Connect Name Label");
    (void)Child<DWnd>(this, u"Connect Password Label");
    m_ClientVersion = Child<DValueLabel>(this, u"Connect Client Version Label");
    m_ServerVersion = Child<DValueLabel>(this, u"Connect Server Version Label");
    m_ServerStatus = Child<DValueLabel>(this, u"Connect Server Status Label");
    m_OkButton = Child<DButton>(this, u"Connect Ok btn");
    m_CancelButton = Child<DButton>(this, u"Connect Cancel btn");
    m_SaveButton = Child<DButton>(this, u"Connect Save btn");
    m_SaveLabel = Child<DWnd>(this, u"Connect Save Label");
    // 3
    if (m_PasswordBox)
        m_PasswordBox->SetPassword(true);
    return created;
}

// LoadRememberedLogin has to run before the warning is decided, because it sets the save button
// that the decision reads. A remembered name presses the button, so no warning is due; otherwise
// the button is up and the first login with saving switched on asks first.
bool DWndConnect::Show()
{
    DMMIHandler* controller = Controller();
    // 1
    const int32_t version = CoreGlobals ? CoreGlobals->GetConfigInt("All", "Version", 0, c_DatVersionIni) : 0;
    if (m_ClientVersion)
        m_ClientVersion->SetValueText(Version(1, 1, version).c_str());
    // 2
    if (controller && m_NameBox)
        controller->SetFocusWnd(m_NameBox);
    // 3, 4
    LoadRememberedLogin();
    // 5
    m_SaveWarningDue = m_SaveButton && !m_SaveButton->IsDown();
    // 6
    return DWnd::Show();
}

// The stored name alone decides whether a login is remembered: when it is empty the save button is
// released and both boxes keep their text.
void DWndConnect::LoadRememberedLogin()
{
    const std::string name =
        GetPrivateProfileStdString("Connect", "Name", "", DMMIHandler::c_SettingsFile).substr(0, c_NameChars);
    if (name.empty())
    {
        if (m_SaveButton)
            m_SaveButton->SetPressed(false);
        return;
    }
    if (m_SaveButton)
        m_SaveButton->SetPressed(true);
    if (m_NameBox)
        m_NameBox->SetText(Widen(name));
    // Not cut to c_NameChars as the name is, since Unprotect needs the sealed value whole.
    const std::string stored = GetPrivateProfileStdString("Connect", "Password", "", DMMIHandler::c_SettingsFile);
    std::string password;
    // A value that does not open is the password itself; the next store seals it.
    if (!CUserSecret().Unprotect(stored, password))
        password = stored;
    if (m_PasswordBox)
        m_PasswordBox->SetText(Widen(password));
    std::fill(password.begin(), password.end(), '\0');
}

// If sealing fails the name is still written, with an empty password that replaces any older
// stored one.
void DWndConnect::StoreLogin()
{
    const std::string name = m_NameBox ? LowBytes(m_NameBox->GetText(), c_NameChars) : std::string();
    std::string password = m_PasswordBox ? LowBytes(m_PasswordBox->GetText(), c_NameChars) : std::string();
    std::string sealed;
    // Never in clear: without a usable key the password is not remembered.
    if (!password.empty() && !CUserSecret().Protect(password, sealed))
    {
        GLog(lmMMI, lsSevere, "The password could not be sealed for this user; it is not remembered\n");
        sealed.clear();
    }
    std::fill(password.begin(), password.end(), '\0');
    // The || stops at the first failure, so the password is written only after the name has been.
    // A failure is logged and does not hold up the login.
    if (!WritePrivateProfileString("Connect", "Name", name.c_str(), DMMIHandler::c_SettingsFile) ||
        !WritePrivateProfileString("Connect", "Password", sealed.c_str(), DMMIHandler::c_SettingsFile))
        GLog(lmMMI, lsSevere, "The login could not be remembered in %s\n", DMMIHandler::c_SettingsFile);
}

// Controls are told apart by address. The null tests on sender keep it from matching a control
// that was never made, whose pointer is null too.
void DWndConnect::OnNotify(DWnd* sender, int32_t, int32_t param)
{
    const bool fromName = sender && sender == m_NameBox;
    const bool fromPassword = sender && sender == m_PasswordBox;
    if (((fromName || fromPassword) && param == c_EnterCode) || (sender && sender == m_OkButton))
    {
        OnLoginAsked();
        return;
    }
    if (fromName && param == c_TabCode && m_PasswordBox)
    {
        m_PasswordBox->SetFocus();
        return;
    }
    if (fromPassword && param == c_TabCode && m_NameBox)
    {
        m_NameBox->SetFocus();
        return;
    }
    if (sender && sender == m_CancelButton)
    {
        DMMIHandler* controller = Controller();
        if (!controller)
            return;
        if (CoreGlobals && CoreGlobals->GetConfigInt("Debug", "SmallServer", 0, c_DebugIni) != 0)
            controller->StartGame();
        else
            controller->AskQuitQuestion();
    }
}

// With the save button up, the stored login is blanked and the login goes ahead. With it down, a
// due warning opens the dialog and OnSysDlgResult finishes the attempt; otherwise the login is
// stored and sent at once.
void DWndConnect::OnLoginAsked()
{
    // 1
    if (!m_SaveButton || !m_SaveButton->IsDown())
    {
        if (!WritePrivateProfileString("Connect", "Name", "", DMMIHandler::c_SettingsFile) ||
            !WritePrivateProfileString("Connect", "Password", "", DMMIHandler::c_SettingsFile))
            GLog(lmMMI, lsSevere, "The remembered login could not be cleared in %s\n", DMMIHandler::c_SettingsFile);
        Login();
        return;
    }
    // 2
    if (m_SaveWarningDue)
    {
        if (DMMIHandler* controller = Controller())
            (void)controller->ShowSysDlg(this, c_TwoButtonDialog, m_SaveWarningText.c_str(), c_SaveWarningCookie);
        return;
    }
    // 3
    StoreLogin();
    Login();
}

// Button 0 stores the login and ends the warning until Show decides it again. Another button logs
// in without storing and leaves the warning due for the next attempt.
void DWndConnect::OnSysDlgResult(int32_t button, int32_t cookie)
{
    if (cookie != c_SaveWarningCookie)
        return;
    if (button == 0)
    {
        StoreLogin();
        m_SaveWarningDue = false;
    }
    Login();
}

// Sends whatever the boxes hold and stores nothing. DWndCreate::OnLoginWaitOver also calls it, to
// log in after an avatar has been made.
void DWndConnect::Login()
{
    if (DMMIHandler* controller = Controller())
        controller->Login(m_NameBox ? m_NameBox->GetText() : std::u16string(),
                          m_PasswordBox ? m_PasswordBox->GetText() : std::u16string());
}

void DWndConnect::PollServerStatus()
{
    DMMIHandler* controller = Controller();
    // 1
    const uint32_t now = PlatformGetTickCount();
    // The unsigned difference survives the wrap of the tick count: from 0xFFFFFF00 to 0x00000100
    // it gives 512 ms.
    if (!controller || m_Pending >= 1 || !IsVisible() || !IsEnabled() || now - m_LastPoll <= c_PollIntervalMs)
        return;
    // 2
    if (!controller->RequestWeb(c_ServerStatusKind, m_StatusPath, u""))
        return;
    // 3
    ++m_Pending;
    // Set only once RequestWeb has accepted the request, so a refused one is tried again at the
    // next call and not after the interval.
    m_LastPoll = now;
}

// The message text is shown for a good reply in whatever state the window is, but the labels and
// the mismatch box need the login state and a visible, enabled window. The pending count drops for
// a failed reply too; without that, polling would stop for good.
void DWndConnect::OnServerStatus(bool ok, int32_t major, int32_t minor, int32_t build, uint32_t compatibility,
                                 bool online, const std::u16string& motd)
{
    DMMIHandler* controller = Controller();
    if (ok && controller)
    {
        // 2
        controller->SetLabelText(motd.c_str());
        // 3
        if (IsVisible() && IsEnabled() && controller->GetState() == DMMIHandler::msLogin)
        {
            // The build number is shown but not compared, so 1.01.007 and 1.01.012 can both be
            // compatible. Without CoreGlobals the answer is incompatible.
            const bool compatible =
                major == 1 && minor == 1 && CoreGlobals && compatibility == CoreGlobals->GetCompatibilityValue();
            if (m_ServerVersion)
            {
                m_ServerVersion->SetValueText(Version(major, minor, build).c_str(),
                                              compatible ? c_Compatible : c_Incompatible);
                (void)m_ServerVersion->Show();
            }
            if (m_ServerStatus)
            {
                m_ServerStatus->SetValueText(online ? m_OnlineText.c_str() : m_OfflineText.c_str(),
                                             online ? c_Compatible : c_Incompatible);
                (void)m_ServerStatus->Show();
            }
            // Only the first reply shown can open the box, as m_VersionSeen is set after it
            // whatever its outcome; later mismatches just colour the label.
            if (!compatible && !m_VersionSeen)
            {
                controller->SetSysDlgTexts(m_CloseText.c_str(), nullptr, nullptr);
                (void)controller->ShowSysDlg(this, c_OneButtonDialog, m_MismatchText.c_str(), c_MismatchCookie);
            }
            m_VersionSeen = true;
        }
    }
    // 4
    --m_Pending;
}

// False leaves address untouched and means there is no such box; an empty box still gives true
// with an empty address.
bool DWndConnect::GetDirectServer(std::u16string& address) const
{
    DMMIHandler* controller = Controller();
    auto* box = controller ? dynamic_cast<DInputBox*>(controller->GetDirectServerBox()) : nullptr;
    if (!box)
        return false;
    address = box->GetText();
    return true;
}

void DWndConnect::SetLoginError(const std::u16string& text)
{
    DMMIHandler* controller = Controller();
    if (DWnd* label = controller ? controller->GetLoginErrorLabel() : nullptr)
        label->SetText(text);
}

// The controller shows and hides this window and the splash screen itself.
void DWndConnect::ShowLoginWindow(bool) {}
