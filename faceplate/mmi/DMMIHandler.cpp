/*
 * Controls the life of the interface thread and carries requests to it. Init starts the thread and
 * waits for its report; Shutdown, called from another thread, asks it to quit, joins it and
 * finally deletes the controller. Other threads reach the interface through Post, which needs both
 * the queue and the main window. PostMMIMessage and PostSoundEvent build on it and pass heap
 * records whose ownership moves only with a successful post. The remaining methods serve cursor,
 * hints, texts and element sounds, some of them under the MMI lock, the view lock or the view's
 * render lock.
 */
#include "faceplate/settings/SettingsKeys.h"
#include "faceplate/mmi/DMMIHandler.h"
#include <optional>
#include <pthread.h>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/CMMIGlobals.h"
#include "faceplate/mmi/DHintWnd.h"
#include "faceplate/mmi/MMIHtmlClient.h"
#include "faceplate/mmi/MMIMessages.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "faceplate/sound/CZqSoundManager.h"
#include "faceplate/sound/TSoundPosition.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"
#include "platform/files/Profile.h"
#include "platform/text/SNPrintf.h"
#include "platform/text/Utf16.h"
#include "platform/threads/CEvent.h"
#include "platform/window/CCursor.h"
#include "wirebus/CMsg.h"

DMMIHandler* DMMIHandler::s_Instance = nullptr;

namespace
{
constexpr const char* c_ProductIni = "../DataFiles/Quelvaris.ini";
constexpr const char* c_CursorFolder = "../DataFiles/qel/CRSRS/";
// The cursor table: normal, waiting, target, attack, pick, pick not possible, dialog, three
// more targets, enter a place, signal and marker clicks, help over an element with help,
// help elsewhere.
constexpr const char* c_CursorFiles[DMMIHandler::c_CursorCount] = {
    "normal.cur",
    "hourglass.ani",
    "crosstarget.ani",
    "attack.ani",
    "pick.ani",
    "pick_Greyed.cur",
    "dialog.ani",
    "crosstarget.ani",
    "crosstarget.ani",
    "crosstarget.ani",
    "enterplace.ani",
    "crosstarget.ani",
    "HelpEnabled.cur",
    "HelpDisabled.cur",
};
constexpr uint8_t c_FightingElementType = 32;
constexpr uint8_t c_OutOfLifeState = 3;
constexpr int c_StereoKind = 1;
constexpr int c_PositionedKind = 2;
}  // namespace

DMMIHandler::DMMIHandler()
{
    // 1 to 3: the members above; the MMI lock is a member.
    // 4
    m_SoundManager = std::make_unique<CZqSoundManager>();
    // 5
    m_ShowFPS = ReadSettingInt(SettingsKeys::ShowFPS) != 0;
    // Starts the input clock at construction, so the time since the last input has a defined start
    // before any input arrives.
    m_LastInputTick = Now();
    // 6: a missing or malformed file leaves its entry empty, with one line.
    for (int i = 0; i < c_CursorCount; ++i)
        m_Cursors[size_t(i)] = CCursor::LoadFromFile(std::string(c_CursorFolder) + c_CursorFiles[i]);
    // 7
    m_OfflineTest = GetPrivateProfileInt("AI", "TestOffline", 0, c_ProductIni) == 1;
    // Replies come back through slot 6; the web query goes narrow, as the web host reads it.
    m_HtmlClient = std::make_unique<MMIHtmlClient>(
        [this](uint32_t message, TWParam reply, TLParam request) {
            // Both callbacks capture this controller, so the web client must not call them once
            // the controller is being taken apart; the destructor shuts it down for that reason.
            return PostMMIMessage(message, TMMIParam(reply), TMMIParam(request));
        },
        [this] { return Utf16ToLatin1(GetWebQuery()); });
}

DMMIHandler::~DMMIHandler()
{
    // A thread that still runs uses what follows; Shutdown ends it first.
    if (m_Thread.IsRunning() && !m_Thread.IsCurrentThread())
    {
        (void)RequestQuit();
        (void)m_Thread.Join();
    }
    // Comes after the join and before the members go, as the client's callbacks post through this
    // object and read its web query.
    m_HtmlClient->Shutdown();
    // Released by hand so that the sound manager is really gone when the line below reports it,
    // and not only when the members are destroyed.
    m_SoundManager.reset();
    GLog(lmMMI, lsSevere, "Deleted Sound subsystem\n");
}

uint32_t DMMIHandler::Now() const
{
    return PlatformGetTickCount();
}

void DMMIHandler::SetStartOptions(TMMIStartOptions options)
{
    m_StartOptions = std::move(options);
}

void DMMIHandler::SetSoundManager(std::unique_ptr<CSoundManagerBase> manager)
{
    // The previous manager is destroyed here. A null manager is allowed: resource data for sounds
    // is then dropped and PlayElementSound does nothing.
    m_SoundManager = std::move(manager);
}

// Slots.

void DMMIHandler::PostSetFlag(const TUniqueID& element, int value)
{
    (void)Post(mwmSetFlag, TWParam(element.Get64()), TLParam(value));
}

void DMMIHandler::StateChangeNotify(const TUniqueID&) {}
void DMMIHandler::UnusedSlot3() {}
void DMMIHandler::OnClientAvatarDied() {}
void DMMIHandler::UnusedSlot5() {}

bool DMMIHandler::Post(uint32_t message, TWParam wParam, TLParam lParam)
{
    // The lock is shared, so several threads can post at once. The result is false without a queue
    // or a main window or when the queue refuses; whatever the parameters point to then still
    // belongs to the caller.
    std::shared_lock<std::shared_mutex> hold(m_PostLock);
    CWindow* window = m_MainWindow.load();
    return m_Queue && window && m_Queue->PostMessage(window, message, wParam, lParam);
}

bool DMMIHandler::PostMMIMessage(uint32_t code, TMMIParam first, TMMIParam second)
{
    // Three routes: codes with a payload travel as a heap copy, so the caller's data may go once
    // this returns; element sounds travel as an id; all other codes pass both values unchanged, so
    // a pointer in them must outlive the post.
    if (CodeCopiesPayload(code))
    {
        // The copy is the window procedure's once posted; a refused post frees it here.
        std::unique_ptr<TMMIPayload> copy = CopyPayload(code, first, second);
        TLParam lParam = TLParam(second);
        // For a text bubble the second parameter has to point into the copy, not at the caller's
        // data, so that it lives exactly as long as the payload. Without a second value it stays
        // 0.
        if (code == mmcTextBubble)
            lParam = copy && second ? TLParam(reinterpret_cast<uintptr_t>(&copy->m_Shout)) : 0;
        // Ownership is given up only after the post succeeded. Releasing earlier would leak the
        // copy on a refused post; not releasing would free it under the receiver.
        if (!Post(code, TWParam(reinterpret_cast<uintptr_t>(copy.get())), lParam))
            return false;
        (void)copy.release();
        return true;
    }
    if (code == mmcElementSound)
    {
        // Named by id now: the element may be gone when the interface thread plays it.
        const CBaseElement* element = reinterpret_cast<const CBaseElement*>(second);
        // A null element becomes NullElementID, which PlayElementSound plays without an element.
        const TUniqueID id = element ? element->GetUniqueID() : NullElementID;
        return Post(code, TWParam(first), TLParam(id.Get64()));
    }
    return Post(code, TWParam(first), TLParam(second));
}

bool DMMIHandler::PostSoundEvent(const TUniqueID& element, uint8_t type, uint8_t object, uint8_t animation)
{
    // The record follows the same rule as a message payload: the receiver owns it after a
    // successful post, and a refused post frees it here.
    std::unique_ptr<TMMISoundRecord> record(new TMMISoundRecord{element, type, object, animation});
    if (!Post(mwmSoundEvent, TWParam(reinterpret_cast<uintptr_t>(record.get())), 0))
        return false;
    (void)record.release();
    return true;
}

void DMMIHandler::PostLoadStage(int stage, int value)
{
    (void)PostMMIMessage(mwmLoadStage, TMMIParam(intptr_t(stage)), TMMIParam(intptr_t(value)));
}

int DMMIHandler::GetState() const
{
    return m_State.load();
}

bool DMMIHandler::Init(void* instance, int)
{
    // The event doubles as the mark of an earlier call and is not reset here, so a second Init is
    // refused even when the first one failed.
    if (m_InitEvent)
    {
        GLog(lmMMI, lsSevere, "DMMIHandler::Init refused: the interface was started before\n");
        return false;
    }
    // 1, 2
    UnusedSlot29();
    m_Instance = instance;
    // 3
    m_InitEvent = std::make_unique<CEvent>(false, false);
    // 4: the thread priority (5) is the system's.
    if (!m_Thread.Start([this] { return RunThread(); }))
    {
        GLog(lmMMI, lsSevere, "DMMIHandler::Init: the interface thread could not be started\n");
        return false;
    }
    // 6: the thread signals once its windows exist, or when it ends without them.
    while (m_InitEvent->Wait(c_InitWaitMs) != wrSignalled)
    {
        // A timeout alone does not end the wait; a slow start is waited for as long as the thread
        // lives. The check catches a thread that ended without signalling. As the event is also
        // set on failure, the result comes from m_Started and not from the wait.
        if (!m_Thread.IsRunning())
            break;
    }
    // 7
    return m_Started.load();
}

uintptr_t DMMIHandler::GetThreadHandle()
{
    return m_ThreadHandle.load();
}

CWindow* DMMIHandler::GetHWnd()
{
    return m_MainWindow.load();
}

CResManager* DMMIHandler::GetResManager()
{
    return &m_ResManager;
}

bool DMMIHandler::SetResourceData(int kind, uint8_t type, uint8_t subType, const void* data, int extra)
{
    constexpr int c_ElementSoundKind = 9;
    constexpr int c_ElementSfxKind = 10;
    // Sound names go to the sound manager, everything else to the resource manager. These two
    // kinds report true even when there is no manager or no data and nothing was registered.
    if (kind == c_ElementSoundKind || kind == c_ElementSfxKind)
    {
        if (m_SoundManager && data)
        {
            const char* names = static_cast<const char*>(data);
            if (kind == c_ElementSoundKind)
                m_SoundManager->RegisterElementSound(type, subType, extra, names);
            else
                m_SoundManager->RegisterElementSfx(type, subType, extra, names);
        }
        return true;
    }
    return m_ResManager.Store(kind, type, subType, data, extra);
}

void DMMIHandler::SetAdminMode(int level)
{
    m_AdminMode.store(level);
}

bool DMMIHandler::GetAdminFlag()
{
    return false;
}

bool DMMIHandler::UnusedSlot18(int)
{
    return true;
}

void DMMIHandler::UnusedSlot19(int, int) {}

void DMMIHandler::Shutdown()
{
    // The interface thread cannot join itself, so the call is refused there and changes nothing.
    if (m_Thread.IsCurrentThread())
    {
        GLog(lmMMI, lsSevere, "DMMIHandler::Shutdown refused on the interface thread\n");
        return;
    }
    // The quit request goes through Post and so needs m_MainWindow; that is why the window pointer
    // is cleared only after the join.
    if (m_Thread.IsRunning())
        (void)RequestQuit();
    (void)m_Thread.Join();
    // 1
    m_MainWindow.store(nullptr);
    {
        // The lock is a member, so its scope has to close before DeleteInstance destroys the
        // object that holds it.
        CCriticalSectionLock hold(m_MMILock);
        m_Device = nullptr;
        // 2: a thread that never tore down leaves its desktop.
        if (m_CurrentDesktop)
        {
            // Destroy runs while the desktop objects still exist; the plain pointer is cleared
            // before their owners are reset, so it never points at a deleted desktop.
            m_CurrentDesktop->Destroy();
            m_CurrentDesktop = nullptr;
            m_InitDesktop.reset();
            m_GameDesktop.reset();
            m_OptionsDesktop.reset();
            m_CreateDesktop.reset();
        }
    }
    // 3: the controller is gone after this.
    DeleteInstance();
}

C3DRuntimeTexture* DMMIHandler::GetRenderTexture()
{
    return m_RenderTarget;
}

bool DMMIHandler::UnusedSlot23()
{
    return true;
}

void DMMIHandler::SetCursor(int index)
{
    // Remembers the index as the current choice, unlike a call to SetCursorIndex with remember
    // false, which changes only what is shown.
    SetCursorIndex(index, true);
}

bool DMMIHandler::ShowHelpAt(DWnd* window, int32_t x, int32_t y)
{
    // The window gets the first chance. True means it handled the click; otherwise, also without a
    // window, a hint still showing is hidden.
    if (window && window->OnHelpClick(x, y))
        return true;
    HideHint();
    return false;
}

// Without the window set there is no hint window and hints show nowhere.
void DMMIHandler::ShowHint(CBaseElement* element, const char16_t* text, const char16_t* secondText)
{
    auto* hint = dynamic_cast<DHintWnd*>(m_HintWindow);
    if (!hint)
        return;
    // Windows brought to the front since it last showed would cover it.
    if (!hint->IsVisible())
        (void)BringToFront(hint);
    (void)hint->ShowHint(element, text, secondText, m_MouseX, m_MouseY);
}

void DMMIHandler::HideHint()
{
    if (m_HintWindow && m_HintWindow->IsVisible())
        (void)m_HintWindow->Hide();
}

void DMMIHandler::DeleteInstance()
{
    // When the global object holds this controller, it must do the deleting, or it would keep a
    // dangling pointer and could delete it twice.
    if (CMMIGlobals* owner = CMMIGlobals::GetCurrent(); owner && owner->GetController() == s_Instance)
    {
        owner->DeleteController();
        return;
    }
    DMMIHandler* instance = s_Instance;
    // Cleared before the delete, so code that runs during destruction does not find a
    // half-destroyed controller through s_Instance.
    s_Instance = nullptr;
    delete instance;
}

void DMMIHandler::UnusedSlot29() {}

// Services.

bool DMMIHandler::RequestQuit()
{
    return Post(mwmQuit, 0, 0);
}

bool DMMIHandler::RequestScreenshot(const std::string& path, uint32_t timeoutMs)
{
    // The lock is held for the whole request, so the view cannot be replaced under this lock while
    // the screenshot is being asked for.
    std::lock_guard<std::mutex> hold(m_ViewLock);
    return m_View && m_View->RequestScreenshot(path, timeoutMs);
}

void DMMIHandler::SetViewCentre(const CMapLocation& centre)
{
    std::lock_guard<std::mutex> hold(m_ViewLock);
    // Without a view the centre is dropped and m_ViewCentred stays unchanged, so the flag is set
    // only after a view has really received a centre.
    if (!m_View)
        return;
    m_View->SetCenterLocation(centre);
    m_ViewCentred.store(true);
}

std::u16string DMMIHandler::GetWebQuery() const
{
    CCriticalSectionLock hold(const_cast<CCriticalSection&>(m_MMILock));
    // Returns a copy taken under the lock, so the caller can use it after the lock is released.
    return m_WebQuery;
}

std::u16string DMMIHandler::GetText(const char* key, const char16_t* defaultText) const
{
    // Without the core there is no string table, so the default text is used, or the key itself
    // widened character by character: the key "Close" without a default gives u"Close". With the
    // core the same fallback is handed to the table lookup.
    if (!CoreGlobals)
        return defaultText ? defaultText : std::u16string(key, key + std::char_traits<char>::length(key));
    if (defaultText)
        return CoreGlobals->GetStringFromStringTable(key, defaultText);
    const std::u16string keyText(key, key + std::char_traits<char>::length(key));
    return CoreGlobals->GetStringFromStringTable(key, keyText.c_str());
}

std::u16string DMMIHandler::GetCachedText(const char* key) const
{
    auto it = m_CachedTexts.find(key);
    // A key missing from the cache is looked up in full each time; the result is not added.
    return it == m_CachedTexts.end() ? GetText(key) : it->second;
}

const CCursor* DMMIHandler::GetCursorEntry(int index) const
{
    // Null has two causes, an index outside the table or a cursor file that did not load.
    // SetCursorIndex then leaves the shown cursor as it is.
    return index >= 0 && index < c_CursorCount ? m_Cursors[size_t(index)].get() : nullptr;
}

void DMMIHandler::SetCursorIndex(int index, bool remember)
{
    const CCursor* cursor = GetCursorEntry(index);
    // The window system is called only on a real change, which keeps repeated calls with the same
    // index cheap.
    if (cursor && index != m_ShownCursor && m_WindowSystem)
    {
        m_WindowSystem->SetCursor(cursor);
        m_ShownCursor = index;
    }
    // The index is remembered even when nothing could be shown, for example because the window
    // system does not exist yet, so m_CursorIndex and m_ShownCursor can differ.
    if (remember)
        m_CursorIndex = index;
}

void DMMIHandler::Quit()
{
    // The view is made inactive and the state set to msQuitting before the quit message is posted,
    // so both already hold when the message loop receives it.
    if (m_View)
        m_View->SetActive(false);
    {
        CCriticalSectionLock hold(m_MMILock);
        SetState(msQuitting);
    }
    if (m_WindowSystem)
        m_WindowSystem->GetQueue().PostQuitMessage(0);
}

void DMMIHandler::LockElement(const TUniqueID& element)
{
    // Only records the element and the time; a second call replaces both.
    m_ContentReplyElement = element;
    m_ContentReplyTick = Now();
}

CEngineElement* DMMIHandler::FindElement(const TUniqueID& id) const
{
    return FindElementByID(id);
}

bool DMMIHandler::IsClientPlayer(const CBaseElement* element) const
{
    const CBaseElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    // The test for null keeps a null element from matching when there is no client player either.
    return element && client == element;
}

bool DMMIHandler::ClientIsAdmin() const
{
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    return client && client->GetAdminLevel() != 0;
}

std::u16string DMMIHandler::NameOf(CBaseElement* element) const
{
    return element ? element->GetName() : std::u16string();
}

TSoundPosition DMMIHandler::SoundPositionOf(const TUniqueID& id)
{
    TSoundPosition position;
    // Plain stereo is the answer for every case that does not reach the assignment below: no view,
    // no timer, a null id, an element that is gone or fails a check.
    position.m_Kind = c_StereoKind;
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    if (!m_View || !timer || id == NullElementID)
        return position;
    // The view's order: its render lock, then the timer's; the camera is the frame's.
    m_View->Lock();
    {
        CTickLockScope tick(*timer, tlhNone);
        CBaseElement* element = dynamic_cast<CBaseElement*>(FindElement(id));
        float where[3] = {};
        // A position in space needs an element of the fighting type that has a place on the map,
        // is not in state 3 and can be projected by the view. The cheap checks come first and the
        // projection last.
        if (element && element->IsElementOfType(c_FightingElementType) && element->GetPositionRec() != NULLPOINT &&
            uint32_t(element->GetElementState()) != c_OutOfLifeState && m_View->ProjectLocation(*element, where))
        {
            position = TSoundPosition{c_PositionedKind, where[0], where[1], where[2]};
        }
    }
    // The tick scope has closed by now, so the locks are released in reverse order. The view's
    // lock is released by hand, so nothing between Lock and here may return early.
    m_View->Unlock();
    return position;
}

void DMMIHandler::PlayElementSound(int sound, const TUniqueID& element, const float* position)
{
    if (!m_SoundManager)
        return;
    // A position from the caller wins over the element's own and avoids the locks of
    // SoundPositionOf. Without one the element is looked up, and a null id ends in plain stereo.
    TSoundPosition where = position ? TSoundPosition{c_PositionedKind, position[0], position[1], position[2]}
                                    : SoundPositionOf(element);
    // The element is still passed on when the caller gave the position; only a null id takes the
    // direct path, which has no element to name.
    if (element != NullElementID)
        m_SoundManager->PlayMMISound(sound, element, &where);
    else
        m_SoundManager->PlayMMISoundDirect(sound, &where);
}
