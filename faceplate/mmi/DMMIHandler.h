#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>
#include "bedrock/ai/CALSentence.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/mmi/CFrameStatistics.h"
#include "faceplate/mmi/TMMILogin.h"
#include "faceplate/mmi/ResManager.h"
#include "platform/threads/CCriticalSection.h"
#include "platform/threads/CThread.h"
#include "platform/device/GfxDeviceTypes.h"
#include "platform/window/CWindowSystem.h"
#include "platform/window/DisplayMode.h"

class C3DGraphics;
class C3DRuntimeTexture;
class C3DTextureObject;
class CCursor;
class CEngineElement;
class CEvent;
class CGfxDevice;
class CLoginScreen;
class MMIHtmlClient;
class CMsg;
class DContentEditor;
class DParticlesGrpWnd;
class DParticlesWnd;
class DDebugWnd;
class DGodModeWnd;
class DSoundDebugWnd;
class DTestWnd;
class CSoundManagerBase;
class CBaseElement;
class CALSentence;
struct TPickInfo;
class CMapLocatedElement;
class CPlayerElement;
class CSyntheticInput;
class DElementFloatWnd;
class DRadar;
class DRadarBack;
class DWndTree;
class DInfoDialog;
class DHelpWnd;
class DHeader;
class DHiveUnit;
class DInfoUnit;
class DSysDlg;
class DWebBrowserHost;
class DWndCreate;
class DWnd;
struct TDragPayload;
struct TMMISoundRecord;
struct TPickInfo;
struct TSoundPosition;

// How the interface thread makes its window and view; set by the host (or a test) before
// Init.
struct TMMIStartOptions
{
    TWindowBackend m_Backend = wbHeadless;
    // Headless only: window creation fails (a start that cannot make its window).
    bool m_HeadlessRefusesWindows = false;
    // The 3D view's device; empty: the device layer's OpenGL backend.
    C3DManager::TDeviceFactory m_DeviceFactory;
    // The 3D view; empty: a C3DGraphics.
    std::function<std::unique_ptr<C3DGraphics>()> m_ViewFactory;
    // False: only the desktops and the message windows, without MMI/MMIWnd.dat (tests of
    // other areas that bring no window definitions).
    bool m_BuildWindowSet = true;
    // The loading picture's number is this modulo 7; empty: a generator seeded from the time.
    std::function<uint32_t()> m_RandomSource;
};

// The kind of object a drag carries (m_DragObject's first word).
enum TDragKind : int32_t
{
    dkNone = 0,
    dkUnit = 1,
    dkItem = 2,
    dkResource = 3,
};

// What a window that starts a drag hands over: the kind, the dragged element and four words
// the dragging window supplies (a resource: its type, then the trader's cargo slot).
struct TDragObject
{
    int32_t m_Kind = dkNone;
    TUniqueID m_Element = NullElementID;  // looked up under the tick lock where it is used
    std::array<int32_t, 4> m_Extra{};
};

// What a line of text for the player carries (chat, notices).
struct TMMIMessageRecord
{
    std::u16string m_Text;
    TUniqueID m_Element;              // the element it is about, or null
    const CMsg* m_Message = nullptr;  // the received message it came from, or null
    std::u16string m_Prefix;
    bool m_Bubble = false;
    bool m_Chat = false;
    int32_t m_Colour = -1;
    int32_t m_Duration = 0;  // milliseconds
    bool m_WithName = false;
};

// The interface controller: owns the interface thread, which makes the main window and the
// 3D view, builds the windows, runs the message loop and alone touches windows. Other
// threads reach it through the posting slots, whose messages run on that thread; the
// graphics thread calls RenderFrame inside the view's frame. The MMI lock guards the state,
// the desktops and the window set against the frame. Lock order on the interface thread:
// the view's render lock, the timer's tick lock, the MMI lock, a window's lock; no view call
// that takes the view's flags or render lock, or waits for a frame, is made with the MMI
// lock held. Owned by CMMIGlobals; Shutdown ends the thread and deletes the controller.
class FACEPLATE_API DMMIHandler final : public DMMIHandlerInterface
{
public:
    static constexpr uint32_t c_InitWaitMs = 500;
    static constexpr uint32_t c_IdleWaitMs = 20;
    static constexpr uint32_t c_ContentReplyTimeoutMs = 8000;
    static constexpr uint32_t c_HintIdleMs = 1000;
    static constexpr int32_t c_CursorCount = 14;
    static constexpr const char* c_WindowClassName = "Main Quelvaris Client Window Class";
    static constexpr const char* c_WindowTitle = "Quelvaris Client";
    static constexpr const char* c_SettingsFile = "..\\DataFiles\\Settings.ini";
    static constexpr const char* c_MMIFile = "MMI/MMI.dat";

    enum TMMIState : int
    {
        msCreated = 0,
        msLogin = 1,
        msAvatarCreation = 2,
        msLoggingIn = 3,
        msGame = 4,
        msOptions = 5,
        msQuitting = 6,
    };
    enum TFont : int
    {
        mfNormal,
        mfBold,
        mfBig,
        mfSmall,
        mfCount,
    };

    // Host thread, inside CreateMMIGlobals: members, the sound manager, the cursors, the
    // settings the constructor reads.
    DMMIHandler();

    // Interface slots in order.
    void PostSetFlag(const TUniqueID& element, int value) override;                                           // 0
    void StateChangeNotify(const TUniqueID& element) override;                                                // 1
    bool RenderFrame(int32_t mode) override;                                                                  // 2
    void UnusedSlot3() override;                                                                              // 3
    void OnClientAvatarDied() override;                                                                       // 4
    void UnusedSlot5() override;                                                                              // 5
    bool PostMMIMessage(uint32_t code, TMMIParam first, TMMIParam second) override;                           // 6
    bool PostSoundEvent(const TUniqueID& element, uint8_t type, uint8_t object, uint8_t animation) override;  // 7
    void PostLoadStage(int stage, int value) override;                                                        // 8
    int GetState() const override;                                                                            // 9
    // Starts the interface thread and waits until it has its windows (true) or has ended
    // without them (false: no window, view or device could be made).
    bool Init(void* instance, int ignored) override;                                                      // 10
    uintptr_t GetThreadHandle() override;                                                                 // 11
    CWindow* GetHWnd() override;                                                                          // 12
    CResManager* GetResManager() override;                                                                // 13
    bool SetResourceData(int kind, uint8_t type, uint8_t subType, const void* data, int extra) override;  // 14
    void ReplaceElementInGroups(const TUniqueID& oldId, const TUniqueID& newId) override;                 // 15
    void SetAdminMode(int level) override;                                                                // 16
    bool GetAdminFlag() override;                                                                         // 17
    bool UnusedSlot18(int value) override;                                                                // 18
    void UnusedSlot19(int first, int second) override;                                                    // 19
    ~DMMIHandler() override;                                                                              // 20
    // Host thread: asks the interface thread to quit if it still runs, joins it, then
    // deletes the controller through its owner. Nothing may use the controller afterwards.
    void Shutdown() override;                                                                         // 21
    C3DRuntimeTexture* GetRenderTexture() override;                                                   // 22
    bool UnusedSlot23() override;                                                                     // 23
    void SetCursor(int index) override;                                                               // 24
    bool ShowHelpAt(DWnd* window, int32_t x, int32_t y) override;                                     // 25
    void ShowHint(CBaseElement* element, const char16_t* text, const char16_t* secondText) override;  // 26
    void HideHint() override;                                                                         // 27
    void DeleteInstance() override;                                                                   // 28
    void UnusedSlot29() override;                                                                     // 29

    // Before Init.
    void SetStartOptions(TMMIStartOptions options);
    // Replaces the sound manager the constructor made (tests); before Init.
    void SetSoundManager(std::unique_ptr<CSoundManagerBase> manager);
    CSoundManagerBase* GetSoundManager() const { return m_SoundManager.get(); }
    // Slot 13's manager with its icon sheets and rectangles, for the windows.
    ResManager& GetResources() { return m_ResManager; }

    // Any thread.
    // The interface thread has started and not yet ended.
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }
    // The interface thread is asked to quit as the player would (Quit on that thread);
    // false when its loop no longer takes messages.
    bool RequestQuit();
    // The next frame of the 3D view is written to `path` (PNG); false when there is no view
    // or no frame did so within `timeoutMs`.
    [[nodiscard]] bool RequestScreenshot(const std::string& path, uint32_t timeoutMs);
    // The view's next centre, kept over the world's centre that load stage 6 would set.
    void SetViewCentre(const CMapLocation& centre);
    // The interface's resolution (settings.ini [Graphics] ResolutionX, ResolutionY).
    std::pair<uint32_t, uint32_t> GetScreenSize() const { return {m_ScreenWidth, m_ScreenHeight}; }
    bool IsInterfaceShown() const { return m_InterfaceShown.load(); }
    // "ID=%I64X&Key=%d" once load stage 6 was handled, empty before.
    std::u16string GetWebQuery() const;
    // The window system of the interface thread, null while there is none. Its synthetic
    // input may be driven from any thread while it stands (PlaySyntheticInput).
    CWindowSystem* GetWindowSystem() const { return m_WindowSystemPointer.load(); }

    // What input scripts ask of the window tree, from any thread: read under the MMI lock,
    // each window under its own lock after it. The shown windows are the current desktop
    // and, depth first in child-list order, its visible descendants under visible parents.
    // The `index`-th (from 0) shown window named `name`; false when there is none.
    bool FindShownWindow(const std::string& name, int32_t index, TGfxRect& screenRect);
    bool IsWindowShown(const std::string& name);
    // Plays input through the window layer's synthetic input, then waits (at most
    // c_InputIdleWaitMs) for the interface thread to handle it; false when the window system
    // is gone or has no synthetic input.
    bool PlaySyntheticInput(const std::function<void(CSyntheticInput&)>& play);
    static constexpr uint32_t c_InputIdleWaitMs = 1000;

    // Interface thread.
    // The text of `key` in the general string table; the key itself when it is missing and
    // no default is given.
    std::u16string GetText(const char* key, const char16_t* defaultText = nullptr) const;
    std::u16string GetCachedText(const char* key) const;
    int32_t GetFont(TFont font) const { return m_Fonts[font]; }
    // Shows cursor `index` when it was loaded and is not shown already; `remember` makes it
    // the current cursor.
    void SetCursorIndex(int index, bool remember);
    int GetCursorIndex() const { return m_CursorIndex; }
    const CCursor* GetCursorEntry(int index) const;
    // Sets state 6, stops the view and ends the message loop.
    void Quit();
    // The desktop drawn and given input; null before the windows exist and after teardown.
    DWnd* GetCurrentDesktop() const { return m_CurrentDesktop; }
    void SetDesktop(DWnd* desktop);
    // Input routing's windows. Tests set them while the interface thread's loop is idle.
    void SetFocusWindow(DWnd* window) { m_FocusWindow = window; }
    void SetHoverWindow(DWnd* window) { m_HoverWindow = window; }
    DWnd* GetFocusWindow() const { return m_FocusWindow; }
    DWnd* GetHoverWindow() const { return m_HoverWindow; }

    // What the windows ask of the controller (interface thread).
    // The controller of this process, null outside its life.
    static DMMIHandler* GetInstance() { return s_Instance; }
    // The next window serial number; a given parent gets the window at the end of its list.
    int32_t RegisterWnd(DWnd* window, DWnd* parent);
    DWnd* GetGameDesktop() const { return m_GameDesktop.get(); }
    std::pair<int32_t, int32_t> GetMousePosition() const { return {m_MouseX, m_MouseY}; }
    // Held around every text measure of the windows.
    CCriticalSection& GetTextLock() { return m_TextLock; }
    C3DManager* GetManager() const { return m_Manager; }
    CGfxDevice* GetDevice() const { return m_Device; }
    // The font a new window starts with.
    int32_t GetCurrentFont() const { return m_Fonts[mfNormal]; }
    // Moves the window to the end of its parent's list under the parent's lock, so it draws
    // last; null for null.
    DWnd* BringToFront(DWnd* window);
    // Gives the focus to `window` (null: none).
    void SetFocusWnd(DWnd* window);
    // The window factory: a window of section `sectionName` of MMI/MMIWnd.dat under
    // `parent` (null: the game desktop); texture 0 is the window texture.
    DWnd* CreateWndFromDat(std::u16string_view sectionName, DWnd* parent, int32_t texture);
    // <key>_left ... of the section; null when incomplete or negative.
    std::unique_ptr<TGfxRect> ReadRect(const char* section, const char* key, DWnd* parent);
    // As ReadRect without a parent; a missing rectangle stops the program.
    TGfxRect GetRect(std::u16string_view section, std::u16string_view key);
    static uint32_t ParseStyleFlags(const std::string& text);
    static uint32_t ParseTextLayout(const std::string& text);
    // The font a "font" text names, -2 when it names none.
    int32_t ParseFontChoice(const std::string& text) const;
    // The design size from "General" "loc"; before the windows are built.
    void ReadDesignSize();
    std::pair<int32_t, int32_t> GetDesignSize() const { return {m_DesignWidth, m_DesignHeight}; }
    // Texts, notices and the element services.
    static constexpr int32_t c_MessageWindowCount = 100;
    static constexpr size_t c_NoticeEntries = 10;
    static constexpr int32_t c_SelectionSize = 12;
    static constexpr int32_t c_SelectionGroups = 10;
    // One remembered notice: when (0: empty) and where.
    struct TNoticeEntry
    {
        uint32_t m_Time = 0;
        const CMapLocatedElement* m_Map = nullptr;
        int32_t m_X = 0;
        int32_t m_Y = 0;
    };
    struct TSelectionGroup
    {
        std::array<TUniqueID, c_SelectionSize> m_Members{};
        int32_t m_Count = 0;
    };
    // The step of a quantity slider at `position`.
    static int32_t GetAmountStep(int32_t position);
    // True when the notice at `where` is to be shown (types 5, 6, 7); remembers it.
    bool FilterNotice(const CMapLocation& where, uint32_t now, int type);
    bool IsNearNotice(const TNoticeEntry& entry, const CMapLocatedElement* map, int32_t x, int32_t y,
                      uint32_t now) const;
    void ShowElementNotice(const CMapLocation& where, int type, const char16_t* text);
    const std::array<TNoticeEntry, c_NoticeEntries>& GetNoticesA() const { return m_NoticesA; }
    const std::array<TNoticeEntry, c_NoticeEntries>& GetNoticesB() const { return m_NoticesB; }
    int32_t GetNoticesShown() const { return m_NoticesShown; }
    void SetNoticeLimits(int32_t distance, int32_t timeMs)
    {
        m_MinBattleMarkersDistance = distance;
        m_MinBattleMarkersTimeDifference = timeMs;
    }
    // The bubble pool (owned by the game desktop); made with the windows.
    void CreateMessageWindows();
    DTestWnd* GetTestWindow() const { return m_TestWindow; }
    DDebugWnd* GetDebugWindow() const { return m_DebugWindow; }
    DContentEditor* GetContentEditor() const { return m_ContentEditor; }
    DParticlesWnd* GetParticlesWindow() const { return m_ParticlesWindow; }
    DParticlesGrpWnd* GetParticleGroupsWindow() const { return m_ParticleGroupsWindow; }
    DGodModeWnd* GetGodModeWindow() const { return m_GodModeWindow; }
    DSoundDebugWnd* GetSoundDebugWindow() const { return m_SoundDebugWindow; }
    const std::array<DElementFloatWnd*, c_MessageWindowCount>& GetMessageWindows() const { return m_MessageWindows; }
    // The last line ShowMessage built, and the kind of the last signal (-1: not shown).
    const std::u16string& GetLastMessageLine() const { return m_LastMessageLine; }
    int32_t GetLastSignalKind() const { return m_LastSignalKind; }
    std::u16string GetElementName(CBaseElement* element) const;
    bool IsElementMine(CBaseElement* element) const;
    // The player whose name equals `name` in length and, ignoring case, in its first 25
    // characters. The caller holds the tick lock.
    CBaseElement* FindElementByName(std::u16string_view name) const;
    static int32_t Distance(const CMapLocation& a, const CMapLocation& b);
    bool IsInSelection(CBaseElement* element) const;
    std::pair<bool, int32_t> GetSelectionIndex(CBaseElement* element) const;
    void PurgeGroup(int32_t group);
    // Message 21: the server is asked to delete the element.
    void RequestDeleteElement(CBaseElement* element);
    // Centres the view on the element (or what stands for it); true when the view moved.
    // Takes the tick lock itself.
    bool CenterOnElement(const TUniqueID& element);
    // Where the view goes for `element` while it shows map `shown`; nothing when it stays.
    // The caller holds the tick lock.
    static std::optional<CMapLocation> GetCentreFor(CBaseElement* element, const CMapLocatedElement* shown);
    // A fighting element set for a diplomatic step: its fighting-state flag set and its
    // counter above 0. The caller holds the tick lock.
    static bool IsFightingReady(CBaseElement* element);
    // The client player's order to change its diplomatic state towards `player` (not null).
    // The caller holds the tick lock.
    void ChangeDiplomacy(CBaseElement* player, int32_t value);
    // God mode: the server is asked for an instance of prototype (type, subtype) at `where`,
    // owned and placed as `element` decides; 1 when asked, 0 otherwise. Caller holds the
    // tick lock.
    int32_t RequestCreateElement(uint8_t type, uint8_t subtype, CBaseElement* element, const CMapLocation& where);
    // The fixed owner of new avatar and county players.
    static constexpr TUniqueID c_NewPlayerOwnerID = WorldElementID;
    // The selection's storage (its operations come with the actions).
    std::array<TUniqueID, c_SelectionSize>& EditSelection(int32_t& count)
    {
        count = m_SelectionCount;
        return m_Selection;
    }
    void SetSelectionCount(int32_t count) { m_SelectionCount = count; }
    TSelectionGroup& EditGroup(int32_t group) { return m_Groups[size_t(group)]; }
    // The signal of WM_USER+26 (handled and freed by the window procedure).
    void OnChatSignal(const CMsg& msg);

    // Selection, groups, saved locations and the armed action (DMMIHandler_Selection.cpp,
    // DMMIHandler_Actions.cpp, DMMIHandler_Keys.cpp). Interface thread; the callers that pass
    // elements hold the tick lock.
    static constexpr int32_t c_SavedLocations = 10;
    static constexpr uint32_t c_GroupsVersion = 0x1000100;
    static constexpr uint32_t c_RecallCentreMs = 1000;
    static constexpr int32_t c_OrderTimeLimit = 10000;
    enum TClickMode : int32_t
    {
        cmNone = 0,
        cmSignal = 1,
        cmMarker = 2,
        cmHelp = 3,
    };
    // What ApplyAction and ApplyActionTo answer besides an element's own result.
    static constexpr int32_t c_ActionRefused = -2;
    static constexpr int32_t c_ActionNotApplicable = -1;
    struct TSavedLocation
    {
        TUniqueID m_Map = NullElementID;
        int32_t m_X = 0;
        int32_t m_Y = 0;
    };
    // An id written as "%I64X": the whole text, 1 to 16 hexadecimal digits.
    static bool ParseUniqueID(std::u16string_view text, TUniqueID& id);
    // A number below `range`; the select sound's and the announcing member's choice.
    using TRandomSource = std::function<uint32_t(uint32_t range)>;
    void SetRandomSource(TRandomSource random) { m_Random = std::move(random); }
    uint32_t Random(uint32_t range);
    int32_t SelectElement(CBaseElement* element, bool add, bool announce);
    void DeselectElement(CBaseElement* element);
    void ClearSelection();
    CBaseElement* GetSingleSelected() const;
    CBaseElement* GetSelected(int32_t index) const;
    int32_t GetSelectionCount() const { return m_SelectionCount; }
    void RefreshSelectionInfo(bool refreshTree);
    void SetCurrentElement(CBaseElement* element, int32_t value, bool refresh);
    TUniqueID GetCurrentElement() const { return m_CurrentElement; }
    int32_t GetCurrentElementValue() const { return m_CurrentElementValue; }
    // Ctrl+digit and the digit.
    void StoreGroup(int32_t group);
    void RecallGroup(int32_t group);
    int32_t GetLastGroup() const { return m_LastGroup; }
    bool CheckGroupsOwner();
    void ClearGroups();
    void LoadGroups();
    void SaveGroup(int32_t group);
    void ClearLocations();
    void LoadLocations();
    void SaveLocation(int32_t index);
    const TSavedLocation& GetSavedLocation(int32_t index) const { return m_Locations[size_t(index)]; }
    TSavedLocation& EditSavedLocation(int32_t index) { return m_Locations[size_t(index)]; }

    const CALSentence& GetAction() const { return m_Action; }
    TUniqueID GetActionElement() const { return m_ActionElement; }
    int32_t GetClickMode() const { return m_ClickMode; }
    void SetGroupMode(bool on) { m_GroupMode = on; }
    bool GetGroupMode() const { return m_GroupMode; }
    // The modifier bit armed verbs carry: 256 in group mode, else 128.
    int32_t VerbModifier() const { return m_GroupMode ? 256 : 128; }
    int32_t GetDefaultMoveVerb() const { return m_OfflineTest ? 21 : m_MoveVerb; }
    bool GetInputSwitch() const { return m_InputSwitch; }
    void SetInputSwitch(bool on) { m_InputSwitch = on; }
    void ResetAction();
    void CancelAction();
    void SetPendingVerb(int32_t verb, CBaseElement* element);
    void SetActionTarget(const CVariant& target);
    void ClearActionTarget();
    void StartSignalMode();
    void StartMarkerMode();
    void StartHelpMode();
    void StartMoveAction();
    void StartGuardAction();
    void StartTakeCommandAction();
    void StartAttackAction();
    void StartTradeAction();
    void StartLoadUnitAction();
    void StartUnloadUnitAction();
    void StartHoldPositionAction();
    void StartTakeCommandOf(CBaseElement* element, CBaseElement* from);
    void StartDropItemAction(CBaseElement* item);
    void StartChangeFormation(int32_t formation, float value, CBaseElement* element);
    void StartChangeDuty(int32_t duty, CBaseElement* element);
    void SendOrder(CBaseElement* element, int32_t verb, int32_t value);
    bool SendItemInFocus(const CVariant& item);
    void OnWorldLeftClick(uint32_t keys, const TPickInfo& pick);
    void OnWorldRightClick(uint32_t keys, const TPickInfo& pick);
    bool SetActionTargetFromPick(const TPickInfo& pick);
    bool SetDefaultAction(const TPickInfo& pick);
    int32_t GetDefaultAction(CBaseElement* target, CALSentence& sentence);
    int32_t ApplyAction(uint32_t keys);
    void ApplyActionWithSound(CBaseElement* element, uint32_t keys);
    int32_t ApplyActionTo(CBaseElement* element, uint32_t keys);
    int32_t SendActionOrder(CBaseElement* element, bool queue);
    int32_t ExecuteAction(CBaseElement* element);
    bool ActivateSkill(CBaseElement* actor, const CVariant& target, uint32_t keys);
    // The system dialog's last question (its text key and type) while it has none of its
    // own window.
    const std::string& GetLastQuestion() const { return m_LastQuestion; }
    int32_t GetLastQuestionType() const { return m_LastQuestionType; }
    // Keys (DMMIHandler_Keys.cpp).
    int32_t GetAdminLevel() const { return m_AdminMode.load(); }
    bool IsGodModePlacement() const { return m_GodModePlacement; }
    // Whether the overlay shows the frame-rate line ([Graphics] "ShowFPS", flipped by Ctrl+F).
    bool GetFrameStatisticsSwitch()
    {
        CCriticalSectionLock hold(m_MMILock);
        return m_ShowFPS;
    }
    void OnKeyDown(uint32_t key, uint32_t data);
    void OnChar(uint32_t character, uint32_t data);
    // The chat input line's text, until the top bar's input box holds it.
    void SetChatInputText(std::u16string text) { m_ChatInputText = std::move(text); }
    const std::u16string& GetChatInputText() const { return m_ChatInputText; }

    // The device states of the interface's drawing, into the render texture or the screen.
    void SetRenderTarget2D(bool toTexture);
    // A window command that reached the root; true when the command is known.
    bool OnWndCommand(intptr_t command, intptr_t b, intptr_t c, intptr_t d, intptr_t e, intptr_t f);
    // A page waits for the content library's answer about `element`; after 8 s without it
    // the info dialog is told (kind 0, value 2).
    void LockElement(const TUniqueID& element);
    // A line for the player: the chat and the bubble over the element.
    bool ShowMessage(const TMMIMessageRecord& record);
    // The info dialog the window factory made (null before); not owned.
    DInfoDialog* GetInfoDialog() const { return m_InfoDialog; }
    void SetInfoDialog(DInfoDialog* dialog) { m_InfoDialog = dialog; }
    // Device texture slots of "MmiWnd.dds" and "MmiIcons.dds" (-1: not loaded).
    int32_t GetWindowTexture() const { return m_TextureSlots[0]; }
    int32_t GetIconTexture() const { return m_TextureSlots[1]; }
    // Whether `key` was down with the input message handled last; false without a window.
    bool IsKeyDown(int key) const;
    // Sound `sound` at the element (null: no element), positioned when the view shows it.
    void PlayElementSound(int sound, const TUniqueID& element, const float* position = nullptr);
    // The 3D view, null outside the interface thread's life.
    C3DGraphics* GetView() const { return m_View.get(); }

    // The radar (DRadar.cpp, DRadarBack.cpp); null until the window set has made "Radar Back".
    void SetRadarBack(DRadarBack* back);
    DRadarBack* GetRadarBack() const { return m_RadarBack; }
    DRadar* GetRadar() const { return m_Radar; }
    // The space key in the game without a focus window: the radar centres the view on its last
    // marker; false when there is none.
    bool CenterOnLastRadarMarker();
    bool HasFocus() const { return m_HasFocus; }

    // Login, web requests and load stages (DMMIHandler_Login.cpp). Interface thread.
    // The login window's login: blocks during the communication object's login call. The
    // outcome shows in the state and the login error text.
    void Login(const std::u16string& name, const std::u16string& password);
    // Straight into the game, for a local test server.
    void StartGame();
    std::u16string GetLoginErrorText() const { return m_LoginError; }
    // Code 5's suggested avatar name, for the avatar creation window.
    std::u16string GetSuggestedAvatarName() const { return m_SuggestedAvatarName; }
    // The avatar creation window of the creation desktop; null while there is none.
    DWndCreate* GetCreateWindow() const { return m_CreateWindow; }
    // One shot of `ms` on the interface thread, then the creation window's login.
    void StartAvatarLoginWait(uint32_t ms);
    // Null: no login window (or it went).
    void SetLoginScreen(CLoginScreen* screen) { m_LoginScreen.store(screen); }
    // Any thread: the login window is there to log in (the host then leaves the login to it).
    bool HasLoginScreen() const { return m_LoginScreen.load() != nullptr; }
    // Replaces the communication object's login (tests).
    void SetLoginCall(TMMILoginCall call) { m_LoginCall = std::move(call); }
    // Connection.ini [connection] Server: the host of every web request ("ERR" when unset).
    std::string GetWebHost() const;
    // The web requests; its sinks are the windows that take the replies.
    MMIHtmlClient& GetHtmlClient() { return *m_HtmlClient; }
    // A request to the web host for `kind` (MMIHtmlClient::Request with the web host and 80).
    bool RequestWeb(int32_t kind, const std::u16string& path, const std::u16string& query);
    // Browsers of web views made on the interface thread; each is pumped when a fetch
    // worker asks (PostWebPending, any thread).
    void RegisterWebHost(DWebBrowserHost* host);
    void UnregisterWebHost(DWebBrowserHost* host);
    void PostWebPending();
    // "Help Window", null while it is not made.
    DHelpWnd* GetHelpWindow() const { return m_HelpWindow; }
    // Once per session: the view centres on the client player, which becomes the current
    // element when none is set. Nothing after StartGame.
    void CenterOnPlayerOnce();
    // The cached text's key of a login result; null for 0 and 5, which show none.
    static const char* LoginResultTextKey(int code);

    // Desktops, states and the window set (DMMIHandler_Desktops.cpp). Interface thread.
    void ShowLoginDesktop();
    void ShowGameDesktop();
    void ShowOptionsDesktop();
    // The system dialog of the current desktop; null without a current desktop.
    DSysDlg* GetCurrentSysDlg();
    // The splash screen's message of the day.
    void SetLabelText(const char16_t* text);
    // The unit tree window ("Tree Unit Window"); null before the window set is made.
    DWnd* GetCommandWindow();
    DWndTree* GetTreeWindow() const { return m_TreeWindow; }
    // Rebuilds the unit tree and the player list; nothing without the tree window.
    void RefreshTree();
    // The game was started without a login (StartGame): the trees stay empty.
    bool IsGameStartedDirectly() const { return m_GameStartedDirectly; }
    // Invalidates each window that is not null under the MMI lock.
    void InvalidateUnderLock(std::initializer_list<DWnd*> windows);
    void DrawSelectionFrame(int32_t x, int32_t y);
    void HideSelectionFrame();
    DWnd* GetInitDesktop() const { return m_InitDesktop.get(); }
    DWnd* GetOptionsDesktop() const { return m_OptionsDesktop.get(); }
    DWnd* GetCreateDesktop() const { return m_CreateDesktop.get(); }
    // The windows the controller keeps from the window set; null before it and after teardown.
    DWnd* GetLoginWindow() const { return m_LoginWindow; }
    DWnd* GetSplashScreen() const { return m_SplashScreen; }
    DWnd* GetDirectServerBox() const { return m_DirectServerBox; }
    DWnd* GetLoginErrorLabel() const { return m_LoginErrorLabel; }
    DWnd* GetMotdLabel() const { return m_MotdLabel; }
    DWnd* GetLoadingLabel() const { return m_LoadingLabel; }
    DWnd* GetDragWindow() const { return m_DragWindow; }
    DWnd* GetHintWindow() const { return m_HintWindow; }
    DWnd* GetOptionsWindow() const { return m_OptionsWindow; }
    DWnd* GetSelectWindow(int32_t edge) const { return m_SelectWindows[size_t(edge)]; }
    // The named top-level window of the set (the header, the info dialog, ...), null for none.
    DWnd* GetTopWindow(std::u16string_view name) const;
    // "loading%02i.jpg" as chosen at start-up.
    const std::string& GetLoadingPictureName() const { return m_LoadingPicture; }
    static constexpr int32_t c_LoadingPictures = 7;
    static constexpr int32_t c_FrameSelectThreshold = 5;

    // Input routing, hover, focus and dragging (DMMIHandler_Input.cpp). Interface thread.
    // Null: the current desktop.
    void SetHoverWnd(DWnd* window);
    void EdgeScroll(bool stopAfter);
    void RubberBandSelect(uint32_t keys, int32_t x, int32_t y);
    // The first element of the highest rating that reaches `minimumRating` among the pick's.
    CBaseElement* PickElement(uint32_t keys, const TPickInfo& pick, bool mineOnly, int32_t minimumRating);
    int32_t GetPickPriority(uint32_t keys, CBaseElement* element, bool mineOnly);
    // What the pick rating depends on; RatePick is GetPickPriority's rule over them.
    struct TPickFacts
    {
        bool m_MineOnly = false;
        bool m_Mine = false;
        bool m_AdminWithCtrl = false;
        bool m_Hero = false;
        bool m_Item = false;
        bool m_Unit = false;
        bool m_Place = false;  // a control point, a place or an AI marker
        int32_t m_State = 0;
    };
    static int32_t RatePick(const TPickFacts& facts);
    // The scroll margin in pixels on every edge.
    int32_t GetEdgeMargin() const { return int32_t(m_ScreenWidth / 500 + 1); }
    TDragObject& EditDragObject() { return m_DragObject; }
    // A drag started in a window: pressed from the point.
    void StartDrag(const TDragObject& object, int32_t x, int32_t y);
    bool IsPressed() const { return m_Pressed; }
    uint32_t GetLastMoveTick() const { return m_LastInputTick; }
    // Off: no window is offered mouse or keyboard input (the interface's own switch).
    void SetInterfaceShown(bool on) { m_InterfaceShown.store(on); }
    // The controller's reorder flag: set while BringToFront moves a window.
    bool IsReordering() const { return m_Reordering; }
    // Every state the interface has been in, one bit per state (bit n: state n).
    uint32_t GetStatesReached() const { return m_StatesReached.load(); }
    // The states reached from 1 to 5, ascending: "1,3,4".
    std::string DescribeStatesReached() const;
    // The quit question, as Ctrl+Q asks it.
    void AskQuitQuestion() { AskQuit(); }
    // A mouse move as the window procedure hands it, made by the caller while the interface
    // thread's loop is idle (benchmarks).
    void HandleMouseMove(uint32_t keys, int32_t x, int32_t y) { OnMouseMove(keys, x, y); }

    // The system dialog and the controls' services (DMMIHandler_Controls.cpp). Interface
    // thread.
    // Shows the current desktop's dialog (the interface shown); null without a current
    // desktop or when it has no dialog.
    DSysDlg* ShowSysDlg(DWnd* owner, int type, const char16_t* text, int cookie);
    void SetSysDlgTexts(const char16_t* custom1, const char16_t* custom2, const char16_t* custom3);
    // The answer of a dialog shown without an owner; `type` is the cookie it was shown with.
    void OnSysDlgResult(int32_t button, int32_t type);
    // A drag button's press: the drag object, the press point and the drag window's icon and
    // number.
    void StartButtonDrag(const TDragPayload& payload, int32_t x, int32_t y, const TGfxRect& icon,
                         const std::u16string& number);
    bool IsButtonDragPressed() const { return m_ButtonDrag.m_Pressed; }
    std::pair<int32_t, int32_t> GetButtonDragPoint() const { return {m_ButtonDrag.m_X, m_ButtonDrag.m_Y}; }
    // Tests: the device slot of interface texture `texture` (0 the window texture that the
    // factory's texture 0 stands for, 1 the icons).
    void SetTextureSlot(size_t texture, int32_t slot) { m_TextureSlots[texture] = slot; }
    // 0 the window texture, 1 the icons, 2 the element pictures; -1 when not loaded.
    int32_t GetTextureSlot(size_t texture) const { return texture < m_TextureSlots.size() ? m_TextureSlots[texture] : -1; }
    // The top bar and the unit command bar of the window set, null before it has them.
    DHeader* GetHeader() const;
    DHiveUnit* GetHiveUnit() const;
    // The game desktop's "Info Screen" panel, null when it has none.
    DInfoUnit* GetInfoScreen() const;

private:
    // Puts `element` last in the selection with its marker, no questions asked: the caller
    // checked that it is not in and that there is room, and cancels the action itself.
    void AppendToSelection(CBaseElement* element);
    void OnLoggedIn(uint64_t playerId);
    void OpenAvatarCreation(const std::u16string& suggestedName);
    void OnLoginRefused(int code);
    // The thread: its entry, the start-up in the order it runs and the teardown.
    uint32_t RunThread();
    void ThreadMain();
    void InitialiseControlHosting();
    void ReadMMISettings();
    void ReadDisplaySettings();
    void ChangeDisplayMode();
    [[nodiscard]] bool CreateMainWindow();
    [[nodiscard]] bool CreateView();
    void CreateFonts();
    void CenterViewOnWorld();
    void TakeDevice();
    void LoadCachedTexts();
    void CreateAllWindows();
    void StartGraphicsThread();
    void LoadOptions();
    void RegisterTickCallback();
    void ShowLoginWindow();
    int MessageLoop();
    void Teardown();
    void ShutdownRadar();
    void KillTimers();
    void ReleaseTextures();
    void DeleteDesktops();
    void ShutdownView();
    void RestoreDisplayMode();
    void EndControlHosting();
    // A start that could not make its window, view or device: what it made goes again.
    void AbandonStart();
    // The loop is over: posts are refused and what is still queued is freed.
    void CloseQueue();
    void DrainQueue();
    void DestroyWindowSystem();
    static void EngineTickCallback(void* controller, uint32_t tick);

    // Posting.
    bool Post(uint32_t message, TWParam wParam, TLParam lParam);

    // The window procedure and its parts.
    static TLResult MainWindowProc(CWindow* window, uint32_t message, TWParam wParam, TLParam lParam);
    TLResult WndProc(CWindow* window, uint32_t message, TWParam wParam, TLParam lParam);
    // True when the message was one of the posted messages (its payload freed).
    bool HandleUserMessage(uint32_t message, TWParam wParam, TLParam lParam);
    void OnSetFocus();
    void OnKillFocus();
    void OnKeyUpMessage(TWParam key, TLParam data);
    bool OnImeComposition(TLParam kinds);
    void OnMouseWheel(TWParam wParam, TLParam lParam);
    void OnHoldTimer();
    void OnSoundEvent(const TMMISoundRecord& record);
    void OnChatMessage(const CMsg& msg);
    void OnAutoReplyMessage(const CMsg& msg);
    void OnDisconnected();

    // Services of the windows and the game that later parts fill; each does the least that
    // keeps the order above whole.
    void OnMouseMove(uint32_t keys, int32_t x, int32_t y);
    void OnLButtonDown(uint32_t keys, int32_t x, int32_t y);
    void OnLButtonUp(uint32_t keys, int32_t x, int32_t y);
    void OnLButtonDblClk(uint32_t keys, int32_t x, int32_t y);
    void OnRButtonDown(uint32_t keys, int32_t x, int32_t y);
    void OnRButtonUp(uint32_t keys, int32_t x, int32_t y);
    // The focus window, unless it is modal the hover window, then the current desktop, until
    // one takes the input.
    bool RouteInput(const std::function<bool(DWnd&)>& offer);
    void AskQuit();
    void Tick(TWParam value, TLParam tick);
    void OnLoadStage(int stage, int value);
    void OnTradeEvent(const TUniqueID& element, int kind, int value);
    void ShowEventHelp(int eventId);
    DElementFloatWnd* ChooseBubble(const TUniqueID& element);
    // Graphics thread, before the walks: the bubbles that follow elements find them. Under
    // the MMI lock.
    bool HasFollowingBubble() const;
    void PlaceMessageWindows();
    int32_t SignalDiplomacy(CPlayerElement* client, CBaseElement* sender) const;
    void ShowSysDlg(const std::u16string& text, int type);
    void DeliverContentReply(const TUniqueID& element, int kind, int value);
    void PollServerStatus();
    void PumpWebHosts();
    void SetLoadingLabel(const std::u16string& text);
    // A pick under the mouse in the game: the element's hint, else the hint hides.
    void HintUnderMouse();

    // The window set's parts (DMMIHandler_Desktops.cpp).
    void LoadWindowTextures();
    void CreateLoginWindows();
    void CreateGameWindows();
    void CreateDebugWindows();
    DWnd* CreateDirect(DWnd* window, const char16_t* name, uint32_t flags, const TGfxRect& rect, DWnd* parent);
    // Shows the login window and hides the splash screen (true), or the reverse; under the
    // MMI lock.
    void ShowLoginWindowOnly(bool shown);
    DWnd* SysDlgOf(const DWnd* desktop) const;

    // Input routing's parts (DMMIHandler_Input.cpp).
    enum TRouted
    {
        rtFocus,  // the focus window took it or keeps input
        rtHover,  // the hover window took it
        rtWorld,  // the desktop had it, or no window was asked
    };
    TRouted RouteMouse(const std::function<bool(DWnd&)>& offer, int32_t x, int32_t y, bool move);
    // The view's pick at the last frame's hover point, null without a view.
    bool Pick(int32_t x, int32_t y, TPickInfo& pick);
    void ChooseWorldCursor(uint32_t keys, int32_t x, int32_t y);
    void SetHelpCursor(TRouted routed, int32_t x, int32_t y);
    void DropOnWorld();
    void PlaceGodModeElement();
    // Ctrl+E: the editor hides, or opens on the god-mode choice or on the element in view.
    void OpenContentEditor();
    bool IsInfoDialogShown() const;

    // The armed verb, 0 for none.
    int32_t GetPendingVerb() const { return m_Action.Verb; }

    // Rendering.
    void DrawFrameStatistics();

    uint32_t Now() const;
    bool IsClientPlayer(const CBaseElement* element) const;
    bool ClientIsAdmin() const;
    std::u16string NameOf(CBaseElement* element) const;
    // The position of a sound at the element: kind 2 when the view shows it, else kind 1.
    TSoundPosition SoundPositionOf(const TUniqueID& element);
    CEngineElement* FindElement(const TUniqueID& id) const;
    // The avatar owning the trade partner of trader `element`, when it is not the client player;
    // the caller holds the tick lock.
    CBaseElement* TradePartnerOwner(CBaseElement* element) const;

    // Thread and window.
    void* m_Instance = nullptr;  // kept for the window class; unused here
    TMMIStartOptions m_StartOptions;
    CThread m_Thread{"MMIThread"};
    std::atomic<uintptr_t> m_ThreadHandle{0};
    std::unique_ptr<CEvent> m_InitEvent;
    std::atomic<bool> m_Started{false};             // reached state 1 with every window
    std::unique_ptr<CWindowSystem> m_WindowSystem;  // interface thread only
    std::atomic<CWindowSystem*> m_WindowSystemPointer{nullptr};
    // Held while other threads play synthetic input and while the window system goes.
    std::mutex m_InputLock;
    // Posts from any thread go through m_Queue while the post lock is held shared; the
    // interface thread clears it under the exclusive lock before the queue goes.
    mutable std::shared_mutex m_PostLock;
    CWindowQueue* m_Queue = nullptr;
    std::atomic<CWindow*> m_MainWindow{nullptr};
    CCriticalSection m_MMILock;
    std::atomic<int> m_State{msCreated};
    std::atomic<uint32_t> m_StatesReached{0};
    // Under the MMI lock where the desktop changes with it.
    void SetState(int state)
    {
        m_State.store(state);
        m_StatesReached.fetch_or(1u << uint32_t(state));
    }
    std::atomic<bool> m_InterfaceShown{true};
    bool m_HasFocus = false;
    bool m_Resized = false;
    bool m_SwallowNextLButtonUp = false;
    uint32_t m_LastInputTick = 0;
    int32_t m_MouseX = 150;
    int32_t m_MouseY = 150;
    float m_KeyRepeatValue = 0.f;
    std::atomic<bool> m_Flag{true};  // set by slot 0 through WM_USER+5
    uint32_t m_LastKey = 0;
    bool m_TickCallbackRegistered = false;
    uint32_t m_Ticks = 0;

    // Rendering.
    CGfxDevice* m_Device = nullptr;   // the view's; under the MMI lock
    C3DManager* m_Manager = nullptr;  // the view's
    // The view lives while the interface thread runs; m_ViewLock keeps it alive for a
    // host-thread screenshot.
    mutable std::mutex m_ViewLock;
    std::unique_ptr<C3DGraphics> m_View;
    C3DGraphics* m_FrameView = nullptr;           // the view while the frame may use it; under m_MMILock
    C3DRuntimeTexture* m_RenderTarget = nullptr;  // one use held
    std::array<int32_t, mfCount> m_Fonts{-1, -1, -1, -1};
    // "MmiWnd.dds", "MmiIcons.dds", "MmiElementPics.dds", "login_back.dds", the loading picture.
    std::array<C3DTextureObject*, 5> m_Textures{};
    std::array<int32_t, 5> m_TextureSlots{-1, -1, -1, -1, -1};
    CFrameStatistics m_FrameStatistics;
    // Owned by the game desktop.
    DTestWnd* m_TestWindow = nullptr;
    DDebugWnd* m_DebugWindow = nullptr;
    DContentEditor* m_ContentEditor = nullptr;
    DParticlesWnd* m_ParticlesWindow = nullptr;
    DParticlesGrpWnd* m_ParticleGroupsWindow = nullptr;
    DGodModeWnd* m_GodModeWindow = nullptr;
    DSoundDebugWnd* m_SoundDebugWindow = nullptr;

    // Windows: the four desktops, the current one, the focus and hover windows.
    std::unique_ptr<DWnd> m_InitDesktop;
    std::unique_ptr<DWnd> m_GameDesktop;
    std::unique_ptr<DWnd> m_OptionsDesktop;
    std::unique_ptr<DWnd> m_CreateDesktop;
    DWndCreate* m_CreateWindow = nullptr;  // the creation desktop's
    DWnd* m_CurrentDesktop = nullptr;
    DWnd* m_FocusWindow = nullptr;  // not owned
    DWnd* m_HoverWindow = nullptr;  // not owned

    // Services.
    std::unique_ptr<CSoundManagerBase> m_SoundManager;
    ResManager m_ResManager;
    std::array<std::unique_ptr<CCursor>, c_CursorCount> m_Cursors;
    int m_CursorIndex = 0;
    int m_ShownCursor = -1;
    std::map<std::string, std::u16string> m_CachedTexts;
    CCriticalSection m_TextLock;
    int32_t m_WindowCounter = 1;
    int32_t m_DesignWidth = 0;
    int32_t m_DesignHeight = 0;
    std::array<TNoticeEntry, c_NoticeEntries> m_NoticesA{};  // type 6
    std::array<TNoticeEntry, c_NoticeEntries> m_NoticesB{};  // types 5 and 7
    int32_t m_NoticesShown = 0;
    std::array<DElementFloatWnd*, c_MessageWindowCount> m_MessageWindows{};  // not owned
    std::u16string m_LastMessageLine;
    int32_t m_LastSignalKind = -1;
    std::array<TUniqueID, c_SelectionSize> m_Selection{};
    int32_t m_SelectionCount = 0;
    std::array<TSelectionGroup, c_SelectionGroups> m_Groups{};
    std::u16string m_WebQuery;  // under m_MMILock
    std::atomic<bool> m_ViewCentred{false};
    DRadarBack* m_RadarBack = nullptr;  // the game desktop's
    DRadar* m_Radar = nullptr;          // the radar back's

    // Settings.
    int32_t m_MoveVerb = 21;
    bool m_ShowTestWindow = false;
    int32_t m_MinBattleMarkersDistance = 0;
    int32_t m_MinBattleMarkersTimeDifference = 0;
    bool m_ChangeDisplayMode = false;
    bool m_ShowFPS = false;
    bool m_OfflineTest = false;
    uint32_t m_ScreenWidth = 1024;
    uint32_t m_ScreenHeight = 768;
    TDisplayMode m_SavedDisplayMode;

    // Game interaction.
    DInfoDialog* m_InfoDialog = nullptr;  // owned through the window tree
    TUniqueID m_ContentReplyElement = NullElementID;
    uint32_t m_ContentReplyTick = 0;
    std::atomic<int> m_AdminMode{0};

    // Login and web requests.
    std::atomic<CLoginScreen*> m_LoginScreen{nullptr};  // not owned
    TMMILoginCall m_LoginCall;
    std::u16string m_LoginError;
    std::u16string m_SuggestedAvatarName;
    uint16_t m_LoginValue = 0;
    std::string m_LoginText;  // the login's 256-character buffer
    bool m_GameStartedDirectly = false;
    DWndTree* m_TreeWindow = nullptr;  // owned through the window tree
    bool m_CentredOnPlayer = false;
    std::unique_ptr<MMIHtmlClient> m_HtmlClient;
    std::vector<DWebBrowserHost*> m_WebHosts;  // not owned; interface thread
    std::atomic<bool> m_WebPending{false};
    DHelpWnd* m_HelpWindow = nullptr;  // not owned: the game desktop's

    // The window set (not owned: each lives under its desktop).
    DWnd* m_LoginWindow = nullptr;
    DWnd* m_DirectServerBox = nullptr;
    DWnd* m_SplashScreen = nullptr;
    DWnd* m_MotdLabel = nullptr;
    DWnd* m_LoadingLabel = nullptr;
    DWnd* m_LoginErrorLabel = nullptr;
    std::array<DWnd*, 4> m_SelectWindows{};  // right, left, top, bottom edge
    DWnd* m_DragWindow = nullptr;
    DWnd* m_HintWindow = nullptr;
    DWnd* m_OptionsWindow = nullptr;
    // The system dialogs of the game, init, options and avatar-creation desktops.
    std::array<DWnd*, 4> m_SysDlgs{};
    std::vector<DWnd*> m_TopWindows;
    bool m_WindowSetBuilt = false;
    std::string m_LoadingPicture;

    // Input routing.
    TDragObject m_DragObject;
    bool m_Pressed = false;
    int32_t m_PressX = 0;
    int32_t m_PressY = 0;
    bool m_Reordering = false;

    // Selection and actions.
    bool KeyHeld(int key) const;
    CBaseElement* FindBase(const TUniqueID& id) const;
    // A starter's refusal while nothing is selected (a command-bar button can ask).
    bool RefuseEmptySelection(const char* what);
    void StartVerb(int32_t verb, int32_t cursor, int32_t sound);
    // The command bar shows the starter's button pressed alone.
    void SelectCommandButton(int32_t slot);
    int32_t ApplyToSelection(uint32_t keys);
    bool WarCheck(uint32_t keys);
    bool TargetFromPickForVerb(const TPickInfo& pick, int32_t verb, CBaseElement* actor);
    void LeavePlace(CBaseElement* element);
    // False when no dialog could ask.
    bool AskSystemQuestion(const char* key, int32_t type);
    void DispatchCharacter(uint32_t character, uint32_t data);
    void CycleUnitTree(bool forward);
    // The tick's pruning of the selection and the groups.
    void PruneSelection();
    void SendAdminMessage(CMsg* msg);
    void ShowColouredLine(const std::u16string& text, uint32_t colour);
    // The client player when it is an admin player; else "Sys Admin Only" shows.
    CPlayerElement* AdminPlayerOrRefuse();
    std::array<CAnimationEffect, c_SelectionSize> m_SelectionMarkers{};
    std::vector<CBaseElement*> m_BandElements;  // the last rubber band's catch, kept for its capacity
    std::array<uint32_t, c_SelectionGroups> m_GroupRecallTicks{};
    int32_t m_LastGroup = -1;
    std::array<TSavedLocation, c_SavedLocations> m_Locations{};
    TUniqueID m_CurrentElement = NullElementID;
    int32_t m_CurrentElementValue = 0;
    CALSentence m_Action;
    TUniqueID m_ActionElement = NullElementID;
    int32_t m_ClickMode = cmNone;
    bool m_GroupMode = false;
    bool m_InputSwitch = false;
    // The pair a skill's war question was asked for.
    TUniqueID m_QuestionActor = NullElementID;
    CVariant m_QuestionTarget;
    std::string m_LastQuestion;
    int32_t m_LastQuestionType = -1;
    TRandomSource m_Random;
    bool m_GodModePlacement = false;
    std::u16string m_ChatInputText;

    // A drag a button started (until the input routing's drag object takes it).
    struct TButtonDrag
    {
        int32_t m_Kind = 0;
        TUniqueID m_Element = NullElementID;
        std::array<int32_t, 4> m_Extra{};
        int32_t m_X = 0;
        int32_t m_Y = 0;
        bool m_Pressed = false;
    };
    TButtonDrag m_ButtonDrag;

    // The controller DeleteInstance deletes.
    static DMMIHandler* s_Instance;
    friend class CMMIGlobals;
    // The dialog stops the view's edge scrolling when it opens.
    friend class DSysDlg;
};
