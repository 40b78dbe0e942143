/*
 * Turns keys and characters into commands. OnKeyDown handles keys by their code and lets one key
 * have several effects, while OnChar handles quitting, the space bar and the admin control
 * characters, then passes the rest to DispatchCharacter. There the focus window comes first, then
 * the hover window or desktop, and the game's hotkeys last, only when nothing has the focus. Work
 * on elements mostly runs under the tick lock held by TTickHold, and the selection, the groups and
 * the pending action are shared with the mouse code.
 */
#include <functional>
#include <optional>
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/graphics/view/TPickInfo.h"
#include "faceplate/mmi/DInfoElementPanel.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/DDebugWnd.h"
#include "faceplate/mmi/DContentEditor.h"
#include "faceplate/mmi/DGodModeWnd.h"
#include "faceplate/mmi/DParticlesGrpWnd.h"
#include "faceplate/mmi/DParticlesWnd.h"
#include "faceplate/mmi/DSoundDebugWnd.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DTestWnd.h"
#include "faceplate/mmi/DTreeLine.h"
#include "faceplate/mmi/DTreeUnit.h"
#include "faceplate/mmi/DWndTree.h"
#include "faceplate/mmi/MMIAdminMessages.h"
#include "faceplate/mmi/MMIMessages.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/unit/CUnitElement.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint8_t c_AvatarType = 30;
constexpr uint8_t c_UnitType = 33;
constexpr uint8_t c_RaceUnitType = 34;
constexpr uint8_t c_TraderType = 43;
constexpr uint8_t c_AdminEyeType = 94;
constexpr int32_t c_DeadState = 15;
constexpr uint32_t c_AutoCastFlag = 0x400;
constexpr uint32_t c_Red = 0xFFFF0000;
constexpr uint32_t c_Green = 0xFF00FF00;
constexpr int32_t c_NoticeMs = 6500;
// Players' ids leave these bits to their elements.
constexpr uint32_t c_PlayerIdBits = 0x1FFF;
constexpr int32_t c_ViewZoomStep = 2;

// The tick lock for one scope, when there is a timer.
class TTickHold
{
public:
    TTickHold()
    {
        if (CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr)
            m_Scope.emplace(*timer, tlhNone);
    }

private:
    std::optional<CTickLockScope> m_Scope;
};

// The first window named `name` in the subtree, depth first.
DWnd* FindNamed(DWnd* root, std::u16string_view name)
{
    if (!root)
        return nullptr;
    if (root->GetName() == name)
        return root;
    for (DWnd* child : root->GetChildren())
        if (DWnd* found = FindNamed(child, name))
            return found;
    return nullptr;
}

// A null element is of no type, which lets callers pass a selection lookup straight in.
bool Is(const CBaseElement* element, uint8_t type) { return element && element->IsElementOfType(type); }
}  // namespace

// The colour is stored as a signed value with the same bits, so an opaque colour such as
// 0xFFFF0000 becomes a negative number.
void DMMIHandler::ShowColouredLine(const std::u16string& text, uint32_t colour)
{
    TMMIMessageRecord record;
    record.m_Text = text;
    record.m_Chat = true;
    record.m_Colour = int32_t(colour);
    record.m_Duration = c_NoticeMs;
    (void)ShowMessage(record);
}

// Null means the refusal has already been shown, so callers simply return. A non-null result also
// proves that CoreGlobals is set, which callers rely on when they use it without a test of their
// own.
CPlayerElement* DMMIHandler::AdminPlayerOrRefuse()
{
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    if (client && ClientIsAdmin())
        return client;
    ShowColouredLine(GetCachedText("Sys Admin Only"), c_Red);
    return nullptr;
}

void DMMIHandler::SendAdminMessage(CMsg* msg)
{
    if (msg)
        (void)CMsg_Send(msg, 1);
}

// The tests run one after another and most do not return, so one key can act more than once:
// Delete can remove the selected elements, reach the view as a debug key and then go to the focus
// window.
void DMMIHandler::OnKeyDown(uint32_t key, uint32_t data)
{
    m_LastKey = key;
    const bool shift = KeyHeld(VK_SHIFT);
    const bool ctrl = KeyHeld(VK_CONTROL);
    const bool alt = KeyHeld(VK_MENU);
    const bool admin = m_AdminMode.load() != 0;
    // The desktop holding the focus counts as none, so the view's keys go on working.
    const bool noFocus = !m_FocusWindow || m_FocusWindow == m_CurrentDesktop;
    if (key == VK_DELETE && m_GodModePlacement)
    {
        TTickHold tick;
        // The requests go out before the selection is cleared, because the loop reads the elements
        // from it.
        for (int32_t i = 0; i < m_SelectionCount; ++i)
            RequestDeleteElement(GetSelected(i));
        ClearSelection();
        RefreshSelectionInfo(true);
    }
    if (key == VK_F4 && alt)
    {
        AskQuit();
        return;
    }
    if (key >= VK_F1 && key <= VK_F4)
    {
        // Maps F1 to F4 to the skills 0 to 3.
        const int32_t n = int32_t(key - VK_F1);
        TTickHold tick;
        CUnitElement* unit =
            Is(GetSelected(0), c_UnitType) ? dynamic_cast<CUnitElement*>(GetSelected(0)) : nullptr;
        // Shift with a unit selected orders auto-casting, and only for a skill whose flags allow
        // it. Without Shift, or with something other than a unit first in the selection, the key
        // presses the matching button in the info panel.
        if (shift && unit)
        {
            CSkill* skill = n < int32_t(unit->GetNumSkills()) ? unit->GetSkill(n) : nullptr;
            if (skill && (skill->GetFlags() & c_AutoCastFlag))
                SendOrder(unit, AI_VERB_AUTO_CAST_SKILL, n);
            RefreshSelectionInfo(false);
        }
        else if (DWnd* panel = FindNamed(m_GameDesktop.get(), u"Info Screen"))
        {
            // The info panel's skill buttons live in the skills window beside it.
            auto* info = dynamic_cast<DInfoElementPanel*>(panel);
            // A panel of another type is searched by name instead, where F3 looks for "Unit Screen
            // Skill Button2".
            DWnd* button = info ? info->GetSkillButton(n) : FindNamed(panel, StrPrintfW(u"Unit Screen Skill Button%d", n));
            if (button && button->IsEnabled())
                panel->OnNotify(button, 2, 0);
        }
    }
    if (ctrl && admin && m_View && (key == VK_OEM_4 || key == VK_OEM_6))
        m_View->Reconfigure(key == VK_OEM_4 ? 0 : 2);
    // Delete and Insert reach the view for everyone, other keys only for an admin holding Shift.
    if ((key == VK_DELETE || key == VK_INSERT || (shift && admin)) && noFocus && m_View)
        m_View->OnDebugKey(int32_t(key));
    if (key == VK_HOME && noFocus && m_View)
        CenterViewOnWorld();
    if ((key == VK_PRIOR || key == VK_NEXT) && noFocus && m_View)
        m_View->Zoom(key == VK_PRIOR ? -c_ViewZoomStep : c_ViewZoomStep);
    if (ctrl && key >= '0' && key <= '9')
        StoreGroup(int32_t(key - '0'));
    // F5 to F8 are the saved locations 0 to 3: Ctrl stores the centre of the view, and the key
    // alone goes back to it.
    if (key >= VK_F5 && key <= VK_F8 && m_View)
    {
        const int32_t n = int32_t(key - VK_F5);
        TSavedLocation& entry = m_Locations[size_t(n)];
        if (ctrl)
        {
            const CMapLocation centre = m_View->GetCenterLocation();
            const CEngineElement* map = dynamic_cast<const CEngineElement*>(centre.Map);
            // Keeps the map's id and not its pointer, since the map may be gone by the time the
            // location is recalled.
            entry = TSavedLocation{map ? map->GetUniqueID() : NullElementID, centre.x, centre.y};
            SaveLocation(n);
        }
        else
        {
            std::optional<CMapLocation> target;
            {
                // The map is looked up under the tick lock, but the view is moved only after its
                // release, as the view's lock belongs before the timer's.
                TTickHold tick;
                CMapLocatedElement* map = dynamic_cast<CMapLocatedElement*>(FindBase(entry.m_Map));
                // A coordinate of 0 marks an empty entry, so recalling a location that was not
                // stored leaves the view where it is.
                if (map && entry.m_X != 0 && entry.m_Y != 0)
                    target = CMapLocation(map, entry.m_X, entry.m_Y);
            }
            if (target)
                m_View->SetCenterLocation(*target);
        }
    }
    // Windows sends no character for these keys, so the focus window gets the key code through
    // OnChar. The codes overlap with characters: VK_DELETE has the same value as a full stop, so
    // the receiver has to tell them apart.
    if ((key == VK_END || key == VK_HOME || key == VK_LEFT || key == VK_RIGHT || key == VK_DELETE) &&
        m_FocusWindow &&
        KeyHeld(int(key)))
    {
        // Returning here also skips the edge scroll, so Left and Right move a text cursor without
        // moving the view.
        if (m_FocusWindow->OnChar(key, data) || m_FocusWindow->IsModal())
            return;
    }
    EdgeScroll(false);
}

// The small numbers are the control characters that Ctrl with a letter produces, counted from A =
// 1, so 17 is Ctrl+Q. A case that returns keeps the character from the windows; one that breaks
// lets it go on to DispatchCharacter.
void DMMIHandler::OnChar(uint32_t character, uint32_t data)
{
    const bool game = m_State.load() == msGame;
    if (character == 17)
    {
        AskQuit();
        return;
    }
    // Does not return, so the space also reaches the hover window or the desktop.
    if (character == ' ' && game && !m_FocusWindow)
        (void)CenterOnLastRadarMarker();
    if (m_AdminMode.load() != 0)
    {
        switch (character)
        {
        case 19:
            // Outside placement mode the character is treated like any other and goes on to the
            // windows.
            if (!m_GodModePlacement)
                break;
            if (AdminPlayerOrRefuse())
                SendAdminMessage(MMIAdminMessages::BuildClusterBackup(CoreGlobals->GetServerElementID()));
            return;
        case 7:
            if (m_GodModeWindow)
            {
                // A window fading out counts as hidden.
                const bool shown = m_GodModeWindow->IsVisible() && m_GodModeWindow->GetEffect() != DWnd::efFadeOut;
                (void)(shown ? m_GodModeWindow->Hide() : m_GodModeWindow->Show());
                // Placement follows the window: it goes on when the window is shown and off when
                // it is hidden. Without the window the flag is toggled by itself.
                m_GodModePlacement = !shown;
            }
            else
                m_GodModePlacement = !m_GodModePlacement;
            // The lines are posted as bare pointers. They are string literals and outlive the
            // message, which a local buffer would not. The second parameter packs the module in
            // the low byte and the severity above it.
            if (m_GodModePlacement && CoreGlobals && CoreGlobals->IsMMIActive())
                for (const char* line : {"God Mode Active:", " * Right mouse click to add unit",
                                         " * Delete key to delete selected"})
                    (void)PostMMIMessage(mwmLogText, reinterpret_cast<TMMIParam>(line),
                                         TMMIParam(lmMMI + 256 * lsSevere));
            return;
        case 5:
            OpenContentEditor();
            return;
        case 26:
        {
            if (!AdminPlayerOrRefuse())
                return;
            TUniqueID id = NullElementID;
            // A player's id has its low 13 bits clear: 0x4000 passes and 0x4001 is refused as the
            // id of something else. The typed text stays in place after a refusal, so it can be
            // corrected.
            if (!ParseUniqueID(m_ChatInputText, id) || (id.GetLowPart() & c_PlayerIdBits) != 0)
            {
                ShowColouredLine(u"Cant understand requested ID :" + m_ChatInputText, c_Red);
                return;
            }
            // With the upper parts zero, only the short form was typed, and the server's own id is
            // added: 0x4000 becomes the server's id plus 0x4000.
            const bool completed = id.GetHighPart() == 0 && id.m_High == 0;
            if (completed)
                id = TUniqueID::From64(id.Get64() + CoreGlobals->GetServerElementID().Get64());
            m_ChatInputText.clear();
            ShowColouredLine(StrPrintfW(u"Fetching player %I64X", id) +
                                 (completed ? u"(ServerCompleted)" : u"") + u" Please wait!",
                             c_Green);
            SendAdminMessage(MMIAdminMessages::BuildPlayerRequest(id));
            return;
        }
        case 24:
        {
            CPlayerElement* client = AdminPlayerOrRefuse();
            if (!client || !m_View)
                return;
            // Asked from the view before the tick lock is taken, in keeping with the order of view
            // first and timer second.
            const CMapLocation where = m_View->ScreenToLocation(m_MouseX, m_MouseY);
            TTickHold tick;
            // An existing eye is moved to the spot under the mouse, and a new one is requested
            // only when the player has none.
            if (CBaseElement* eye = client->GetFirstChildOfType(c_AdminEyeType, c_DeadState))
            {
                const CEngineElement* map = dynamic_cast<const CEngineElement*>(where.Map);
                SendAdminMessage(MMIAdminMessages::BuildSetPosition(client->GetUniqueID(), eye->GetUniqueID(),
                                                                    map ? map->GetUniqueID() : NullElementID,
                                                                    where.x, where.y));
            }
            else
                (void)RequestCreateElement(c_AdminEyeType, 0, client, where);
            return;
        }
        case 6:
        {
            // The overlay reads the flag and counts frames under this lock.
            CCriticalSectionLock hold(m_MMILock);
            m_ShowFPS = !m_ShowFPS;
            if (m_TestWindow)
                m_TestWindow->ResetStats();
            return;
        }
        case 1:
        {
            CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
            if (!client)
                return;
            TTickHold tick;
            // Sends one request per selected element, last to first. An element without a
            // controller is sent with the null id in its place.
            for (int32_t i = m_SelectionCount - 1; i >= 0; --i)
            {
                CBaseElement* element = GetSelected(i);
                if (!element)
                    continue;
                const CMapLocatedElement* controller = element->GetController();
                const CEngineElement* controlling = dynamic_cast<const CEngineElement*>(controller);
                SendAdminMessage(MMIAdminMessages::BuildAIStatesRequest(
                    client->GetUniqueID(), controlling ? controlling->GetUniqueID() : NullElementID,
                    element->GetUniqueID()));
            }
            return;
        }
        case 18:
            if (!m_TestWindow)
                break;
            if (m_View)
                m_View->SetActive(!m_View->IsActive());
            return;
        case 4:
            // The two windows are toggled independently, so if only one was open they swap.
            for (DWnd* window : {static_cast<DWnd*>(m_TestWindow), static_cast<DWnd*>(m_DebugWindow)})
                if (window)
                {
                    // A window fading out counts as hidden.
                    const bool shown = window->IsVisible() && window->GetEffect() != DWnd::efFadeOut;
                    (void)(shown ? window->Hide() : window->Show());
                }
            return;
        case 25:
            if (m_SoundDebugWindow)
            {
                const bool shown =
                    m_SoundDebugWindow->IsVisible() && m_SoundDebugWindow->GetEffect() != DWnd::efFadeOut;
                (void)(shown ? m_SoundDebugWindow->Hide() : m_SoundDebugWindow->Show());
            }
            return;
        case 20:
        case 21:
            if (DWnd* window = character == 20 ? static_cast<DWnd*>(m_ParticlesWindow)
                                               : static_cast<DWnd*>(m_ParticleGroupsWindow))
            {
                const bool shown = window->IsVisible() && window->GetEffect() != DWnd::efFadeOut;
                (void)(shown ? window->Hide() : window->Show());
            }
            return;
        default: break;
        }
    }
    DispatchCharacter(character, data);
}

// A focus window that takes the character, or is modal, ends it here. Otherwise the hover window
// or the desktop sees it too, and their answer does not stop the hotkeys below.
void DMMIHandler::DispatchCharacter(uint32_t character, uint32_t data)
{
    if (m_FocusWindow && (m_FocusWindow->OnChar(character, data) || m_FocusWindow->IsModal()))
        return;
    if (m_HoverWindow)
        (void)m_HoverWindow->OnChar(character, data);
    else if (m_CurrentDesktop)
        (void)m_CurrentDesktop->OnChar(character, data);
    // The focus is read again because a window may have taken it while handling the character,
    // which must then not act as a hotkey as well.
    if (m_FocusWindow || m_State.load() != msGame)
        return;
    switch (character)
    {
    case 9: m_InputSwitch = !m_InputSwitch; return;
    case 27:
        ResetAction();
        CancelAction();
        return;
    case 13:
        // Enter moves the focus to the header window only while the switch flipped by Tab is on.
        if (m_InputSwitch)
            if (DWnd* header = FindNamed(m_GameDesktop.get(), u"Header Window"))
                SetFocusWnd(header);
        return;
    case '+':
    case '=': CycleUnitTree(true); return;
    case '-':
    case '_': CycleUnitTree(false); return;
    default: break;
    }
    if (character >= '0' && character <= '9')
    {
        const int32_t group = int32_t(character - '0');
        TTickHold tick;
        PurgeGroup(group);
        RecallGroup(group);
        return;
    }
    TTickHold tick;
    CBaseElement* first = GetSelected(0);
    // The first selected element decides for the whole selection: if it is foreign or missing, no
    // order starts.
    if (!first || !IsElementMine(first))
        return;
    CBaseElement* single = GetSingleSelected();
    // Setting this bit turns an upper-case letter into lower case, 'A' (0x41) into 'a' (0x61).
    // Control characters cannot become letters this way: 1 turns into 0x21.
    switch (character | 0x20)
    {
    case 'a': StartAttackAction(); break;
    case 'g': StartGuardAction(); break;
    case 'h': StartHoldPositionAction(); break;
    case 'm': StartMoveAction(); break;
    case 'l':
        if (Is(single, c_RaceUnitType))
            StartTakeCommandAction();
        break;
    case 't':
        if (Is(single, c_TraderType))
            StartTradeAction();
        break;
    case 'e':
    {
        CAvatarPlayer* avatar =
            dynamic_cast<CAvatarPlayer*>(CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr);
        if (!avatar || !Is(avatar, c_AvatarType))
            break;
        // Each selected element is judged by itself: foreign ones are skipped, and so are those
        // whose outermost container has no map or stands directly in the world. The rest are
        // released from the place they are in.
        for (int32_t i = 0; i < m_SelectionCount; ++i)
        {
            CBaseElement* element = GetSelected(i);
            if (!element || !IsElementMine(element))
                continue;
            const CMapLocatedElement* map = element->GetOutermostContainer().GetPosition().Map;
            const CEngineElement* mapElement = dynamic_cast<const CEngineElement*>(map);
            if (!mapElement || mapElement->GetUniqueID() == WorldElementID)
                continue;
            // The message takes 32-bit values, so both ids are sent as a low and a high half.
            const TUniqueID place = mapElement->GetUniqueID();
            const TUniqueID unit = element->GetUniqueID();
            (void)avatar->SendReleaseUnitsMsg(int32_t(place.GetLowPart()), int32_t(place.GetHighPart()),
                                              int32_t(unit.GetLowPart()), int32_t(unit.GetHighPart()));
        }
        break;
    }
    default: break;
    }
}

// Selects the next or previous line of the unit tree relative to the present selection, wrapping
// around at the ends, and centres the view on it.
void DMMIHandler::CycleUnitTree(bool forward)
{
    DTreeUnit* tree = m_TreeWindow ? m_TreeWindow->GetTree() : nullptr;
    if (!tree)
        return;
    TTickHold tick;
    const std::vector<TTreeLineData>& lines = tree->GetRecords();
    const int32_t count = int32_t(lines.size());
    // With as many elements selected as there are lines, there is nothing left to step to.
    if (count == 0 || count == m_SelectionCount)
        return;
    const auto selected = [this](const TTreeLineData& line) {
        for (int32_t i = 0; i < m_SelectionCount; ++i)
            if (m_Selection[size_t(i)] == line.m_Element)
                return true;
        return false;
    };
    // Finds the first and last selected line. Stepping forward starts from the last and backward
    // from the first, so the step leaves the selected range.
    int32_t lowest = -1, highest = -1;
    for (int32_t i = 0; i < count; ++i)
        if (selected(lines[size_t(i)]))
        {
            lowest = lowest < 0 ? i : lowest;
            highest = i;
        }
    int32_t target = -1;
    // With none of the lines selected, forward begins at the top and backward at the bottom.
    if (lowest < 0)
        target = forward ? 0 : count - 1;
    else if (m_SelectionCount > 1 && lowest == 0 && highest == count - 1)
    {
        // A selection reaching both ends of the list: its first or last gap.
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t at = forward ? i : count - 1 - i;
            if (!selected(lines[size_t(at)]))
            {
                target = at;
                break;
            }
        }
    }
    else
        target = forward ? (highest + 1) % count : (lowest + count - 1) % count;
    // Still -1 when the search found no gap, which can happen when the selection also holds
    // elements outside the list.
    if (target < 0)
        return;
    // Copied by value, since the lines belong to the tree and the id is still needed after the
    // selection has changed.
    const TUniqueID id = lines[size_t(target)].m_Element;
    CBaseElement* element = dynamic_cast<CBaseElement*>(FindElementByID(id));
    if (!element)
        return;
    (void)SelectElement(element, KeyHeld(VK_SHIFT), true);
    (void)CenterOnElement(id);
    RefreshSelectionInfo(true);
}

// Toggles the editor and chooses what it opens on: the prototype chosen in a visible god-mode
// window, otherwise the single selected element, the element under the mouse or the client's
// player, in that order.
void DMMIHandler::OpenContentEditor()
{
    if (!m_ContentEditor)
        return;
    if (m_ContentEditor->IsVisible() && m_ContentEditor->GetEffect() != DWnd::efFadeOut)
    {
        (void)m_ContentEditor->Hide();
        return;
    }
    // A visible god-mode window settles the matter: without both a type and a subtype chosen the
    // editor opens empty, and the selection is not considered.
    if (m_GodModeWindow && m_GodModeWindow->IsVisible())
    {
        const uint8_t type = m_GodModeWindow->GetSelectedType();
        const uint8_t subtype = m_GodModeWindow->GetSelectedSubtype();
        if (type != DGodModeWnd::c_NoneSelected && subtype != DGodModeWnd::c_NoneSelected)
            m_ContentEditor->OpenPrototype(type, subtype);
        else
            m_ContentEditor->Init(nullptr, false);
        return;
    }
    CBaseElement* element = GetSingleSelected();
    if (!element && m_View)
    {
        CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
        if (timer)
        {
            m_View->Lock();
            {
                CTickLockScope tick(*timer, tlhNone);
                TPickInfo pick;
                // Passing 0 for the keys leaves out the admin's Ctrl rule, so the ordinary ratings
                // decide even though Ctrl is held for this command.
                element = Pick(m_MouseX, m_MouseY, pick) ? PickElement(0, pick, false, 0) : nullptr;
            }
            m_View->Unlock();
        }
    }
    if (!element && CoreGlobals)
        element = CoreGlobals->GetClientPlayerElement();
    m_ContentEditor->Init(element, false);
}
