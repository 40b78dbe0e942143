/*
 * Takes a player from the login window into the game and serves the web views and web requests on
 * the way. Login narrows the typed text, makes the blocking login call and branches on the answer
 * code: 0 leads to OnLoggedIn, 5 to OpenAvatarCreation, and the rest to OnLoginRefused. Desktop
 * and state changes are made under m_MMILock, but the login call itself runs outside it. The
 * avatar creation desktop lives until the next login has been answered, and Login removes it
 * before acting on that answer.
 */
#include <algorithm>
#include "bedrock/core/CBackUpSystem.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/players/ClientPlayer.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/CLoginScreen.h"
#include "faceplate/mmi/CMMIGlobals.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DWebBrowserHost.h"
#include "faceplate/mmi/DWndCreate.h"
#include "faceplate/mmi/DirectConnectionIni.h"
#include "faceplate/mmi/MMIHtmlClient.h"
#include "faceplate/mmi/MMIMessages.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "faceplate/sound/CSoundManagerBase.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/files/Profile.h"
#include "wirebus/CComm.h"

namespace
{
// Longer account names, passwords and direct server names are cut to this many characters.
constexpr size_t c_LoginFieldChars = 49;
constexpr size_t c_LoginTextBytes = 256;
constexpr size_t c_SuggestedNameChars = 25;
constexpr size_t c_WebHostChars = 256;
constexpr int32_t c_WebPort = 80;
constexpr int c_HourglassCursor = 1;
constexpr int c_NormalCursor = 0;

// Each character's low byte, as the server expects the login and the web query.
std::string LowBytes(std::u16string_view text, size_t limit)
{
    // Only the low byte survives, with no UTF-8 conversion: U+0142 becomes 0x42, 'B'. The result
    // therefore has one byte per UTF-16 unit, up to the limit.
    std::string narrow;
    for (size_t i = 0; i < text.size() && i < limit; ++i)
        narrow.push_back(char(text[i] & 0xFF));
    return narrow;
}

// The communication object's login with the controller's buffers.
void CommLogin(const TMMILoginRequest& request, TMMILoginAnswer& answer)
{
    CComm* comm = CoreGlobals ? CoreGlobals->GetComm() : nullptr;
    // The missing object is reported as an answer code, so Login handles it like a reply from the
    // server.
    if (!comm)
    {
        GLog(lmMMI, lsSevere, "Login: there is no communication object\n");
        answer.m_Code = CComm::c_LoginNoServer;
        return;
    }
    // Both buffers start zeroed, so the answer's strings are empty when the call writes nothing
    // into them.
    char text[c_LoginTextBytes] = {};
    char16_t name[c_SuggestedNameChars] = {};
    answer.m_Code = comm->Login(request.m_Name.c_str(), request.m_Password.c_str(), request.m_Compatibility,
                                request.m_Checksum, request.m_Host.c_str(), &answer.m_Value, text, sizeof(text), name,
                                c_SuggestedNameChars);
    answer.m_Text = text;
    answer.m_SuggestedName = name;
    // The id is asked for only after a successful login; with other codes it stays 0.
    answer.m_PlayerId = answer.m_Code == 0 ? comm->GetPlayerId() : 0;
}
}  // namespace

// Returns null for 0 and 5 because they are not refusals: Login sends them to OnLoggedIn and
// OpenAvatarCreation. The -1 that OnLoggedIn uses for a player it could not make falls to the
// default text.
const char* DMMIHandler::LoginResultTextKey(int code)
{
    switch (code)
    {
    case 0:
    case 5: return nullptr;
    case 1: return "General Login Already Connected";
    case 2: return "General Login No Server";
    case 3: return "General Login Bad Password";
    case 4: return "General Login Bad Account";
    case 8: return "General Login Avatar Being Created";
    case 9: return "General Login Invalid Version";
    case 10: return "General Login Invalid Config Version";
    default: return "General Login Unknown Error";
    }
}

std::string DMMIHandler::GetWebHost() const
{
    std::string host = GetPrivateProfileStdString("connection", "Server", "ERR", c_ConnectionIni);
    if (host.size() > c_WebHostChars)
        host.resize(c_WebHostChars);
    return host;
}

// The list holds bare pointers and does not own them, so a host has to be unregistered before it
// is destroyed. Null and repeated registrations are ignored, which keeps a host from being pumped
// twice in one pass.
void DMMIHandler::RegisterWebHost(DWebBrowserHost* host)
{
    if (host && std::find(m_WebHosts.begin(), m_WebHosts.end(), host) == m_WebHosts.end())
        m_WebHosts.push_back(host);
}

void DMMIHandler::UnregisterWebHost(DWebBrowserHost* host)
{
    m_WebHosts.erase(std::remove(m_WebHosts.begin(), m_WebHosts.end(), host), m_WebHosts.end());
}

// The exchange returns the old flag: the first caller sees false and posts, later ones see true
// and leave. If posting fails the flag is lowered again, otherwise no later call would ever post.
void DMMIHandler::PostWebPending()
{
    // One wake-up until the interface thread has taken it.
    if (!m_WebPending.exchange(true) && !Post(mwmWebPending, 0, 0))
        m_WebPending.store(false);
}

void DMMIHandler::PumpWebHosts()
{
    // Lowered before the pumping, so an event that arrives during the walk can post a new wake-up.
    // Lowering it afterwards could lose that event.
    m_WebPending.store(false);
    // An event may make or remove web views: each is looked for again before its pump.
    const std::vector<DWebBrowserHost*> hosts = m_WebHosts;
    // Walking a copy keeps the iteration valid while m_WebHosts changes. A host registered during
    // the walk waits for the next pass.
    for (DWebBrowserHost* host : hosts)
        if (std::find(m_WebHosts.begin(), m_WebHosts.end(), host) != m_WebHosts.end())
            (void)host->Pump();
}

bool DMMIHandler::RequestWeb(int32_t kind, const std::u16string& path, const std::u16string& query)
{
    const std::string host = GetWebHost();
    return m_HtmlClient->Request(host, host, path, query, kind, c_WebPort);
}

void DMMIHandler::Login(const std::u16string& name, const std::u16string& password)
{
    // 1, 2
    SetCursorIndex(c_HourglassCursor, true);
    CLoginScreen* screen = m_LoginScreen.load();
    // The previous attempt's error is cleared first, so it does not stay on the screen during this
    // one.
    m_LoginError.clear();
    if (screen)
        screen->SetLoginError(m_LoginError);
    const std::string account = LowBytes(name, c_LoginFieldChars);
    // 3
    std::u16string directServer;
    if (screen && screen->GetDirectServer(directServer))
        (void)WriteDirectConnectionIni(LowBytes(directServer, c_LoginFieldChars).c_str(), account.c_str());
    // 4
    {
        // The lock ends with this block, so RenderFrame, which needs it too, is not held up while
        // the login call blocks. Hover and focus are dropped because they may point into the
        // desktop being left.
        CCriticalSectionLock hold(m_MMILock);
        SetDesktop(m_InitDesktop.get());
        SetState(msLoggingIn);
        m_HoverWindow = nullptr;
        m_FocusWindow = nullptr;
        ShowLoginWindowOnly(false);
    }
    // 5: the password lives in these buffers for the call only and is never logged.
    TMMILoginAnswer answer;
    // An empty name is refused here with the bad account code, without asking the server, and then
    // takes the same path as a server's refusal.
    if (name.empty())
        answer.m_Code = 4;
    else
    {
        if (CBackUpSystem* backup = CoreGlobals ? CoreGlobals->GetBackUpSystem() : nullptr)
            backup->ReadCache();
        TMMILoginRequest request;
        request.m_Name = account;
        request.m_Password = LowBytes(password, c_LoginFieldChars);
        request.m_Compatibility = CoreGlobals ? CoreGlobals->GetCompatibilityValue() : 0;
        request.m_Checksum = CoreGlobals ? CoreGlobals->GetPrototypeChecksum() : 0;
        request.m_Host = GetWebHost();
        // Name and password are the user's secrets: neither is logged.
        GLog(lmMMI, lsMinor, "Login at %s\n", request.m_Host);
        // When m_LoginCall is set, it replaces the communication object and must fill the answer
        // itself.
        if (m_LoginCall)
            m_LoginCall(request, answer);
        else
            CommLogin(request, answer);
        std::fill(request.m_Password.begin(), request.m_Password.end(), '\0');
    }
    m_LoginValue = answer.m_Value;
    // At most 255 characters are kept, which is what the 256-byte buffer in CommLogin holds beside
    // its terminator. An answer from m_LoginCall gets the same bound.
    m_LoginText = answer.m_Text.substr(0, c_LoginTextBytes - 1);
    // 6
    {
        CCriticalSectionLock hold(m_MMILock);
        if (m_CreateDesktop)
        {
            // The lock was released during the call, so the current desktop is checked again; it
            // must not be left pointing at the one about to be destroyed.
            if (m_CurrentDesktop == m_CreateDesktop.get())
                SetDesktop(m_InitDesktop.get());
            m_CreateDesktop->Destroy();
            m_CreateDesktop.reset();
            // The last slot holds the dialog that OpenAvatarCreation made inside this desktop, so
            // the pointer is dropped with it.
            m_SysDlgs.back() = nullptr;
        }
        m_CreateWindow = nullptr;
        // The web client keeps its own pointer to the creation window; it is cleared under the
        // same lock as m_CreateWindow so that no reply reaches a window that is gone.
        m_HtmlClient->Sinks().m_Create = nullptr;
        (void)m_WindowSystem->GetQueue().KillTimer(m_MainWindow.load(), c_AvatarLoginTimerId);
    }
    GLog(lmMMI, lsMinor, "Login answered %d\n", answer.m_Code);
    if (answer.m_Code == 0)
        OnLoggedIn(answer.m_PlayerId);
    else if (answer.m_Code == 5)
        OpenAvatarCreation(answer.m_SuggestedName);
    else
        OnLoginRefused(answer.m_Code);
}

// A zero from SetTimer means failure, which is only logged. Login kills the timer with this same
// id once it has an answer.
void DMMIHandler::StartAvatarLoginWait(uint32_t ms)
{
    if (m_WindowSystem->GetQueue().SetTimer(m_MainWindow.load(), c_AvatarLoginTimerId, ms) == 0)
        GLog(lmMMI, lsSevere, "The login after the avatar's creation could not be timed\n");
}

// The player id is split into 32 low bits and 8 high bits: 0x0500000012 gives 0x00000012 and 0x05.
// Bits from 40 upwards are dropped.
void DMMIHandler::OnLoggedIn(uint64_t playerId)
{
    // 1: the loading music starts when the player arrives (load stage 0, posted by the
    // globals object), which the host's own login shares.
    // 2: a low part and an 8-bit high part.
    const TUniqueID id = TUniqueID::FromParts(uint32_t(playerId), uint8_t(playerId >> 32));
    // 3
    CPlayerElement* player = CoreGlobals ? MakeClientPlayer(*CoreGlobals, id) : nullptr;
    // The player is also null when CoreGlobals is, so the code after this return can use
    // CoreGlobals without another check.
    if (!player)
    {
        // Nothing to play with: back to the login window.
        GLog(lmMMI, lsSevere, "Login: the client player %I64X could not be made\n", id);
        OnLoginRefused(-1);
        return;
    }
    // Exactly one of the two is told: the current globals object if this controller is its own,
    // otherwise the core globals directly.
    if (CMMIGlobals* owner = CMMIGlobals::GetCurrent(); owner && owner->GetController() == this)
        owner->OnPlayerIdKnown(player);
    else
        CoreGlobals->OnPlayerIdKnown(player);
    // 4
    const CIDToPointerConverter* table = CoreGlobals->GetIDToPointerConverter();
    QV_ASSERT_TEXT(table && CoreGlobals->GetRevPosHT()->m_HTController == table->FindElement(id),
                   "CoreGlobals->GetRevPosHT().m_HTController == ID2Element(TmpID)", lmCore);
    // 5: the state stays 3 until the load stages.
    GLog(lmCore, lsSevere, "Player %I64X Connected to server\n", id);
}

void DMMIHandler::OpenAvatarCreation(const std::u16string& suggestedName)
{
    {
        CCriticalSectionLock hold(m_MMILock);
        // 1
        m_CreateDesktop = std::make_unique<DWnd>();
        m_CreateDesktop->InitDesktop(u"Create Desktop", TGfxRect{0, 0, int32_t(m_ScreenWidth), int32_t(m_ScreenHeight)});
        // 2: without window definitions (tests) the desktop stays empty.
        if (m_WindowSetBuilt)
        {
            // The cast gives null when the definition builds another kind of window. The desktop
            // is still shown then, without a creation window, and the sink stays null.
            m_CreateWindow = dynamic_cast<DWndCreate*>(
                CreateWndFromDat(u"CreateDesktop dialogue", m_CreateDesktop.get(), 0));
            if (!m_CreateWindow)
                GLog(lmMMI, lsSevere, "CreateDesktop dialogue is not an avatar creation window\n");
            m_HtmlClient->Sinks().m_Create = m_CreateWindow;
            m_SysDlgs.back() = CreateWndFromDat(u"SysDlg Window", m_CreateDesktop.get(), 0);
        }
        // 3
        SetState(msAvatarCreation);
        // 4
        m_SuggestedAvatarName = suggestedName;
        if (m_CreateWindow)
            m_CreateWindow->SetInitialName(suggestedName);
        // 5
        if (m_CreateWindow)
            (void)m_CreateWindow->Show();
        // Made current last, when the windows and the initial name are in place, all under one
        // lock.
        SetDesktop(m_CreateDesktop.get());
    }
    SetCursorIndex(c_NormalCursor, true);
}

void DMMIHandler::OnLoginRefused(int code)
{
    // 1
    CLoginScreen* screen = m_LoginScreen.load();
    m_LoginError = GetCachedText(LoginResultTextKey(code));
    if (screen)
        screen->SetLoginError(m_LoginError);
    GLog(lmMMI, lsMinor, "Login refused (%d): %S\n", code, m_LoginError);
    // 2
    {
        CCriticalSectionLock hold(m_MMILock);
        SetState(msLogin);
        // No desktop is set here, since Login has already made the initial one current.
        ShowLoginWindowOnly(true);
    }
    // 3
    SetCursorIndex(c_NormalCursor, true);
}

void DMMIHandler::StartGame()
{
    // 1
    {
        CCriticalSectionLock hold(m_MMILock);
        SetState(msGame);
        SetDesktop(m_GameDesktop.get());
        // This flag makes CenterOnPlayerOnce return at once, so the view stays centred on the
        // world.
        m_GameStartedDirectly = true;
        // One tick runs right away instead of after the timer's first period.
        Tick(0, 0);
        (void)m_WindowSystem->GetQueue().SetTimer(m_MainWindow.load(), c_TickTimerId, c_TickTimerMs);
    }
    // 2, 3: the view's own locks, outside the MMI lock.
    m_View->SetActive(true);
    CenterViewOnWorld();
}

void DMMIHandler::CenterOnPlayerOnce()
{
    if (m_GameStartedDirectly || m_CentredOnPlayer)
        return;
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    // A missing player or a failed centring leaves m_CentredOnPlayer false, so a later call tries
    // again.
    if (!client || !CenterOnElement(client->GetUniqueID()))
        return;
    m_CentredOnPlayer = true;
    // An element that is already current is kept, together with its action and target.
    if (m_CurrentElement == NullElementID)
    {
        m_CurrentElement = client->GetUniqueID();
        CancelAction();
        ClearActionTarget();
    }
}
