/*
 * Builds a column of test and administration buttons and turns a click into a notice, a change of
 * the 3D view or a message to the server. OnNotify finds which button sent the notification and
 * hands its index to Press, which checks the player's rights once and then acts on the
 * controller's selected element and chat input. The messages come from the static Build functions,
 * which write the body field by field; Send passes the result on. A button's position in the table
 * is its index everywhere, so the table, the switch and m_Buttons must stay in step.
 */
#include "faceplate/mmi/DDebugWnd.h"
#include "faceplate/mmi/MMIAdminMessages.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/players/CAdminPlayerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DTestWnd.h"
#include "faceplate/mmi/MMIActionKinds.h"
#include "faceplate/mmi/controls/DButton.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/place/CPlaceElement.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint32_t c_Red = 0xFFFF0000;
constexpr uint32_t c_Green = 0xFF00FF00;
constexpr uint32_t c_ButtonFlags = 114;
constexpr int32_t c_ButtonHeight = 20;
// A view centred on the map with this ID counts as outside, so the leave action refuses to go
// further up from it.
constexpr TUniqueID c_OuterMapID{4, 0};

// One entry of the button table. Its place there is the number Press switches on: the kill button
// stands at index 4 and is handled by case 4, so an entry inserted in the middle shifts the cases
// after it.
struct TButtonRow
{
    const char16_t* m_Text;
    // Press tests this before its switch, so the cases of such buttons may use the client player
    // without a null check.
    bool m_NeedsAdmin;
};

// The texts keep their historic spelling: scripts and habits look for them.
constexpr TButtonRow c_Buttons[DDebugWnd::c_ButtonCount] = {
    {u"html send test", false},
    {u"View inner map", false},
    {u"Leave inner map", false},
    {u"Set Element Name", true},
    {u"Kill Elemenet", true},
    {u"Get Server Info", true},
    {u"Broadcast system msg", true},
    {u"Move Element To Center", true},
    {u"Next Page", false},
    {u"Prev Page", false},
    {u"Consisteny On Element", true},
};

using MMIAdminMessages::Finished;
using MMIAdminMessages::WriteShortID;

// Wide units up to `limit`, then zeros to the end of the field.
void WriteUnits(CByteWriter& writer, std::u16string_view text, uint32_t limit, uint32_t field)
{
    // Testing the position against both the limit and the text's size stops reads past the end.
    // With limit 23 and field 24, a name of 30 units loses its last 7 and still ends in a zero.
    for (uint32_t i = 0; i < field; ++i)
        (void)writer.WriteU16(i < limit && i < text.size() ? uint16_t(text[i]) : 0);
}

// The controller must not be null; Press has tested it before the first call.
void Notice(DMMIHandler* controller, const std::u16string& text, uint32_t colour)
{
    TMMIMessageRecord record;
    record.m_Text = text;
    record.m_Chat = true;
    record.m_Colour = int32_t(colour);
    record.m_Duration = MMIActionKinds::c_NoticeMs;
    (void)controller->ShowMessage(record);
}

void Send(CMsg* msg)
{
    // The Build functions return null when no message could be made, and then nothing is sent.
    if (msg)
        (void)CMsg_Send(msg, 1);
}

bool IsAdminPlayer(CPlayerElement* player)
{
    // A missing player counts as no admin.
    return player && player->IsElementOfType(CAdminPlayerElement::c_ElementType);
}
}  // namespace

DDebugWnd::DDebugWnd() = default;

DDebugWnd::~DDebugWnd() = default;

bool DDebugWnd::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    if (!DWnd::Create(name, flags, rect, parent, id))
        return false;
    const TGfxRect own = GetRect();
    const int32_t width = own.m_Right - own.m_Left;
    for (int32_t i = 0; i < c_ButtonCount; ++i)
    {
        auto* button = new DButton();
        const std::string number = std::to_string(i);
        // Decimal digits are plain ASCII, so widening them one by one is enough.
        const std::u16string buttonName = u"button " + std::u16string(number.begin(), number.end());
        // Buttons stack from the top at full width: button 3 covers 60 to 80. The place follows
        // the index, so a button that fails to create leaves a gap and the others keep their
        // places.
        const TGfxRect where{0, c_ButtonHeight * i, width, c_ButtonHeight * i + c_ButtonHeight};
        if (!button->CreateButton(buttonName.c_str(), c_ButtonFlags, &where, this, 0, true, false, false, false))
        {
            // The slot in m_Buttons stays null, which GetButton then returns and OnNotify has to
            // allow for.
            delete button;
            continue;
        }
        button->SetTextColors(0xFFDCDCDC, 0xFFFAC8C8, 0xFFDC32FF, 0xFFFFFFFF);
        button->SetText(c_Buttons[i].m_Text);
        m_Buttons[size_t(i)] = button;
    }
    return true;
}

DWnd* DDebugWnd::GetButton(int32_t index) const
{
    return index >= 0 && index < c_ButtonCount ? m_Buttons[size_t(index)] : nullptr;
}

void DDebugWnd::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    (void)event;
    (void)param;
    // Without the null test a null sender would match the empty slot of a button that failed to
    // create. The event code plays no part, so whatever a button notifies counts as a press.
    for (int32_t i = 0; i < c_ButtonCount; ++i)
        if (sender && sender == m_Buttons[size_t(i)])
        {
            Press(i);
            return;
        }
}

void DDebugWnd::Press(int32_t button)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // The range test has to come before the table lookup below, and the controller is used without
    // further tests from here on.
    if (button < 0 || button >= c_ButtonCount || !controller || !CoreGlobals)
        return;
    CPlayerElement* client = CoreGlobals->GetClientPlayerElement();
    if (c_Buttons[button].m_NeedsAdmin && !IsAdminPlayer(client))
    {
        Notice(controller, u"Option Avilable only for admin", c_Red);
        return;
    }
    CBaseElement* selected = controller->GetSingleSelected();
    // The chat input doubles as the argument: the new name for button 3, the text to broadcast for
    // button 6.
    const std::u16string& input = controller->GetChatInputText();
    C3DGraphics* view = controller->GetView();
    switch (button)
    {
    case 1:
        if (!selected || !selected->IsElementOfType(CPlaceElement::c_ElementType))
        {
            Notice(controller, u"No valid place selected", c_Red);
            return;
        }
        Notice(controller, u"Entering view of " + selected->GetName(), c_Green);
        if (view)
        {
            const CMapLocation own = selected->GetPosition();
            // The selected place itself becomes the map of the new centre, while x and y are taken
            // over from its own position.
            view->SetCenterLocation(CMapLocation(selected, own.x, own.y));
        }
        return;
    case 2:
    {
        const CMapLocation centre = view ? view->GetCenterLocation() : CMapLocation();
        CBaseElement* map = dynamic_cast<CBaseElement*>(centre.Map);
        if (!map || map->GetUniqueID() == c_OuterMapID)
        {
            Notice(controller, u"Not viewing inner map", c_Red);
            return;
        }
        Notice(controller, u"Leaving view of " + map->GetName(), c_Green);
        // The way back from button 1: the new centre is where the inner map's own element stands,
        // so nested maps are left one level at a time.
        view->SetCenterLocation(map->GetPosition());
        return;
    }
    case 3:
        if (!selected)
            Notice(controller, u"No Elemenet Selected", c_Red);
        else if (!selected->IsElementOfType(CAttributeElement::c_ElementType))
            Notice(controller, u"Cant change name for selected element", c_Red);
        else if (input.empty())
            Notice(controller, u"Cant Nullify Name", c_Red);
        else
        {
            Send(BuildChangeName(client->GetUniqueID(), selected->GetUniqueID(), input));
            Notice(controller, u"Change Name Sent", c_Green);
        }
        return;
    case 4:
        if (!selected)
            Notice(controller, u"No Elemenet Selected", c_Red);
        else
            Send(BuildKillElement(client->GetUniqueID(), selected->GetUniqueID()));
        return;
    case 5:
        Send(BuildServerInfoRequest());
        Notice(controller, u"Server Status query Sent", c_Green);
        return;
    case 6:
        if (input.empty())
            Notice(controller, u"Can't send empty messages", c_Red);
        else
            Send(BuildBroadcast(client->GetUniqueID(), input));
        return;
    case 7:
    {
        if (!selected || !selected->IsInRevPos())
        {
            Notice(controller, u"No valid element selected", c_Red);
            return;
        }
        Notice(controller, u"Transporting Moving Element " + selected->GetName(), c_Green);
        const CMapLocation centre = view ? view->GetCenterLocation() : CMapLocation();
        const CBaseElement* map = dynamic_cast<const CBaseElement*>(centre.Map);
        // The target is the centre of the present view, on the map shown there. A centre without a
        // map element goes out with NullElementID.
        Send(BuildSetPosition(selected->GetUniqueID(), map ? map->GetUniqueID() : NullElementID, centre.x,
                              centre.y));
        return;
    }
    case 8:
        if (m_TestWindow)
            m_TestWindow->NextPage();
        return;
    case 9:
        if (m_TestWindow)
            m_TestWindow->PrevPage();
        return;
    case 10:
        if (!selected)
        {
            Notice(controller, u"No valid element selected", c_Red);
            return;
        }
        Notice(controller, u"Sending consistency for Element " + selected->GetName(), c_Green);
        Send(BuildConsistency(client->GetUniqueID(), selected->GetUniqueID()));
        // The element's local state is logged along with the request; the first argument tells
        // whether this client is its controller.
        selected->LogElement(selected->GetController() == client, lsStrongDebug);
        return;
    default: return;
    }
}

CMsg* DDebugWnd::BuildChangeName(const TUniqueID& player, const TUniqueID& element, std::u16string_view name)
{
    // The body holds 8 bytes of short ID and 24 two-byte units, 56 bytes in all.
    const uint32_t body = 8 + 2 * c_NameUnits;
    CMsg* msg = MMIAdminMessages::NewMessage(c_ChangeNameMsg, body, player);
    if (!msg)
        return nullptr;
    CByteWriter writer(msg->GetBody(), body);
    (void)WriteShortID(writer, element);
    // The last unit stays the terminating zero.
    WriteUnits(writer, name, c_NameUnits - 1, c_NameUnits);
    return Finished(msg, writer);
}

CMsg* DDebugWnd::BuildKillElement(const TUniqueID& player, const TUniqueID& element)
{
    CMsg* msg = MMIAdminMessages::NewMessage(c_KillElementMsg, 8, player);
    if (!msg)
        return nullptr;
    CByteWriter writer(msg->GetBody(), 8);
    (void)WriteShortID(writer, element);
    return Finished(msg, writer);
}

CMsg* DDebugWnd::BuildServerInfoRequest()
{
    // The world element's ID is passed where the rename, kill and chat messages pass the player's,
    // so the request needs no arguments.
    CMsg* msg = MMIAdminMessages::NewMessage(c_RequestMsg, 24, WorldElementID);
    if (!msg)
        return nullptr;
    CByteWriter writer(msg->GetBody(), 24);
    (void)writer.WriteU32(4);
    (void)writer.WriteU32(0);
    (void)writer.WriteU32(2);
    return Finished(msg, writer);
}

CMsg* DDebugWnd::BuildSetPosition(const TUniqueID& element, const TUniqueID& map, int32_t x, int32_t y)
{
    // The 26 bytes are two short IDs of 8, two coordinates of 4 and two single bytes. A new field
    // must raise the size here and in the writer alike.
    CMsg* msg = MMIAdminMessages::NewMessage(c_SetPositionMsg, 26, WorldElementID);
    if (!msg)
        return nullptr;
    CByteWriter writer(msg->GetBody(), 26);
    (void)WriteShortID(writer, element);
    (void)WriteShortID(writer, map);
    (void)writer.WriteU32(uint32_t(x));
    (void)writer.WriteU32(uint32_t(y));
    (void)writer.WriteU8(1);
    (void)writer.WriteU8(16);
    return Finished(msg, writer);
}

CMsg* DDebugWnd::BuildBroadcast(const TUniqueID& player, std::u16string_view text)
{
    // 20 fixed bytes, a short ID of 8 and three 32-bit fields, come before 117 units and a
    // terminating zero: 256 bytes.
    const uint32_t body = 20 + 2 * (c_BroadcastUnits + 1);
    CMsg* msg = MMIAdminMessages::NewMessage(c_ChatMsg, body, player);
    if (!msg)
        return nullptr;
    CByteWriter writer(msg->GetBody(), body);
    (void)WriteShortID(writer, WorldElementID);
    (void)writer.WriteU32(0);
    (void)writer.WriteU32(0);
    (void)writer.WriteU32(uint32_t(c_BroadcastKind));
    // Unlike the rename, the limit here does not include the zero; the field is one unit longer
    // than the limit.
    WriteUnits(writer, text, c_BroadcastUnits, c_BroadcastUnits + 1);
    const size_t units = text.size() < c_BroadcastUnits ? text.size() : c_BroadcastUnits;
    // A message of variable size is cut to its used part: the 20 fixed bytes, the text and its
    // zero. A text of 5 units gives 32 bytes, a full one of 117 gives 256, the whole body.
    if (msg->IsVariableSize())
        msg->SetDataLen(uint16_t(22 + 2 * units));
    return Finished(msg, writer);
}

CMsg* DDebugWnd::BuildConsistency(const TUniqueID& player, const TUniqueID& element)
{
    CMsg* msg = MMIAdminMessages::NewMessage(c_ConsistencyMsg, 24, player);
    if (!msg)
        return nullptr;
    CByteWriter writer(msg->GetBody(), 24);
    (void)WriteShortID(writer, element);
    return Finished(msg, writer);
}
