/*
 * Turns game events into what the player sees and hears: chat lines, floating bubbles, radar
 * markers, sounds and help pages. OnChatSignal decodes a server signal, resolves its ids to names
 * under the tick lock, and then hands it to ShowElementNotice or marks the radar itself.
 * ShowMessage is the shared path for chat lines and bubbles, also used by trade events and
 * creation requests. The rest answers questions about elements, such as ownership, selection slot
 * or the place to centre on, and sends create, delete and diplomacy requests on behalf of the
 * client player.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include "bedrock/ai/CALSentence.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/mmi/DElementFloatWnd.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/DHelpWnd.h"
#include "faceplate/mmi/DHeader.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/graphics/view/TPickInfo.h"
#include "faceplate/mmi/DRadar.h"
#include "faceplate/mmi/DRadarBack.h"
#include "faceplate/mmi/MMIMessages.h"
#include "faceplate/sound/CSoundManagerBase.h"
#include "faceplate/sound/TSoundPosition.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/clock/CClock.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CCityPlayer.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CTraderUnit.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr int32_t c_StereoKind = 1;
// The signal's fields end at body offset 61.
constexpr uint32_t c_ChatSignalMinBody = 62;
// These numbers go to IsElementOfType, and RequestCreateElement also compares some of them
// directly with the type asked for.
constexpr uint8_t c_PlayerType = 2;
constexpr uint8_t c_ContentPlayerType = 22;
constexpr uint8_t c_AvatarPlayerType = 30;
constexpr uint8_t c_FightingType = 32;
constexpr uint8_t c_CountyPlayerType = 28;
constexpr uint8_t c_CityPlayerType = 29;
constexpr uint8_t c_TraderType = 43;
constexpr uint8_t c_ItemType = 71;
constexpr uint8_t c_AIMarkerType = 87;
constexpr int32_t c_TradeTextLength = 512;
constexpr int32_t c_CreateTextLength = 100;
constexpr int32_t c_OrderImportance = 2;
constexpr int32_t c_TestWindowModule = 60;
// A container chain deeper than this is not followed further.
constexpr int c_CentreDepth = 16;
constexpr int c_AvatarMessageSound = 39;
constexpr int c_SignalSound = 46;
constexpr uint32_t c_BubbleColourDefault = 0xFF00C8FF;
// FindElementByName compares no more characters than this, so longer names of equal length that
// differ only further on count as the same.
constexpr size_t c_NameCompareLength = 25;
// Buffers of this length are declared one character larger, for the terminator.
constexpr int32_t c_SignalTextLength = 199;
constexpr uint16_t c_DeleteElementMsg = 21;
// The size of the whole message; the body gets what CMsg::c_HeaderSize leaves of it.
constexpr uint32_t c_DeleteElementSize = 49;
const TGfxRect c_BubbleRect{230, 185, 630, 225};

std::u16string NameOrUnknown(CBaseElement* element)
{
    return element ? element->GetName() : std::u16string(u"UNKNOWN");
}

// The avatar's option flags, all bits for any other client player.
uint32_t NotificationFlags(CPlayerElement* client)
{
    // An avatar without a chat filter gets 0, which switches off every notice tied to a bit,
    // whereas a missing client leaves them all on.
    CAvatarPlayer* avatar = client && client->IsElementOfType(c_AvatarPlayerType)
                                ? dynamic_cast<CAvatarPlayer*>(client)
                                : nullptr;
    if (!avatar)
        return 0xFFFFFFFF;
    const int16_t* flags = avatar->GetChatFilter();
    // Going through uint16_t avoids sign extension: a filter of -1 gives 0xFFFF, not 0xFFFFFFFF.
    return flags ? uint32_t(uint16_t(*flags)) : 0;
}
}  // namespace

// Maps a position to the amount step that applies there. Position 29 fails the tests against 10
// and 20 and passes the one against 30, giving 10; from 55 on the step is 5000.
int32_t DMMIHandler::GetAmountStep(int32_t position)
{
    struct TStep
    {
        int32_t m_Below;
        int32_t m_Step;
    };
    // Has to stay sorted by m_Below, since the first row that fits wins.
    constexpr TStep steps[] = {{10, 1}, {20, 5}, {30, 10}, {40, 50}, {45, 100}, {50, 500}, {55, 1000}};
    for (const TStep& step : steps)
        if (position < step.m_Below)
            return step.m_Step;
    return 5000;
}

// Near means close in both space and time, so an old notice at the very same spot is not near.
bool DMMIHandler::IsNearNotice(const TNoticeEntry& entry, const CMapLocatedElement*, int32_t x, int32_t y, uint32_t now) const
{
    // Differences in 64 bits and squares in floating point: coordinates far apart overflow
    // 32-bit differences and 64-bit squares.
    const double dx = double(int64_t(x) - entry.m_X);
    const double dy = double(int64_t(y) - entry.m_Y);
    // The fraction is cut off, so a distance of 9.9 counts as 9 and is still below a limit of 10.
    const uint64_t distance = uint64_t(std::sqrt(dx * dx + dy * dy));
    return distance < uint64_t(uint32_t(m_MinBattleMarkersDistance)) &&
           now - entry.m_Time < uint32_t(m_MinBattleMarkersTimeDifference);
}

// Decides whether a notice is to be shown and remembers it if so. Type 6 is kept in m_NoticesA,
// types 5 and 7 in m_NoticesB, and the latter take precedence: they mute type 6 nearby and clear
// it from its table. Other types are refused.
bool DMMIHandler::FilterNotice(const CMapLocation& where, uint32_t now, int type)
{
    const uint32_t limit = uint32_t(m_MinBattleMarkersTimeDifference);
    // A time of 0 marks an empty entry. One aged exactly the limit is neither near nor expired, so
    // it stays but does not mute anything.
    const auto expired = [&](const TNoticeEntry& e) { return e.m_Time != 0 && now - e.m_Time > limit; };
    // Near: refreshed and false; else stored in the chosen slot and true.
    const auto scanAndStore = [&](std::array<TNoticeEntry, c_NoticeEntries>& table, bool store) {
        for (TNoticeEntry& entry : table)
        {
            if (entry.m_Time == 0)
                continue;
            if (IsNearNotice(entry, where.Map, where.x, where.y, now))
            {
                // The entry moves to the new place and time, so a steady stream of notices stays
                // muted until it pauses or moves away.
                entry = {now, where.Map, where.x, where.y};
                return std::optional<bool>(false);
            }
            if (expired(entry))
                entry = {};
        }
        // An empty result means nothing near was found and nothing stored. Only a call with store
        // false can get it, so the results of the other calls are dereferenced without a test.
        if (!store)
            return std::optional<bool>();
        // The first empty entry, unless an expired one comes later (the last of those);
        // else the oldest.
        int chosen = -1;
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].m_Time == 0 && chosen < 0)
                chosen = int(i);
        int lastExpired = -1;
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].m_Time != 0 && expired(table[i]))
                lastExpired = int(i);
        if (lastExpired > chosen)
            chosen = lastExpired;
        if (chosen < 0)
        {
            chosen = 0;
            // The signed difference orders ticks across a wrap: 0xFFFFFFF0 minus 0x10 is -32, so
            // the entry from before the wrap counts as older.
            for (size_t i = 1; i < table.size(); ++i)
                if (int32_t(table[i].m_Time - table[size_t(chosen)].m_Time) < 0)
                    chosen = int(i);
        }
        table[size_t(chosen)] = {now, where.Map, where.x, where.y};
        return std::optional<bool>(true);
    };
    if (type == 6)
    {
        // This call stores nothing, so a value can only be false: a type 5 or 7 notice nearby
        // already covers the place.
        if (std::optional<bool> near = scanAndStore(m_NoticesB, false); near)
            return false;
        return *scanAndStore(m_NoticesA, true);
    }
    if (type == 5 || type == 7)
    {
        // Near entries leave this table, so that a later type 6 notice at this place is judged by
        // m_NoticesB first.
        for (TNoticeEntry& entry : m_NoticesA)
            if (entry.m_Time != 0 && (IsNearNotice(entry, where.Map, where.x, where.y, now) || expired(entry)))
                entry = {};
        return *scanAndStore(m_NoticesB, true);
    }
    return false;
}

// The option bit is tested before FilterNotice, so a notice the player has switched off takes no
// slot and cannot mute a later one. A null text picks the standard wording for the type.
void DMMIHandler::ShowElementNotice(const CMapLocation& where, int type, const char16_t* text)
{
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    // 1
    if ((type == 6 || type == 7) && client && client->IsElementOfType(c_AvatarPlayerType) &&
        !(NotificationFlags(client) & 0x8))
        return;
    // 2
    if (!FilterNotice(where, Now(), type))
        return;
    // 3
    std::u16string shown = text ? std::u16string(text)
                                : GetCachedText(type == 6   ? "Sys Enemy Sighted Marker"
                                                : type == 7 ? "Sys Under Attack Marker"
                                                            : "Sys My Marker");
    // 4
    GLog(lmMMI, lsDebug, "Notice %d at %d,%d: %S\n", type, where.x, where.y, shown);
    if (m_Radar)
        m_Radar->AddMarker(where, shown, shown, type, false, DRadar::c_OrdinaryLifetime, false, false);
    // Counts the notices that passed the filter, with or without a radar to mark them on.
    ++m_NoticesShown;
    // 5
    const int sound = type == 6 ? 37 : type == 7 ? 36
                                   : type == 5   ? 38
                                                 : 0;
    if (sound)
        PlayElementSound(sound, client ? client->GetUniqueID() : NullElementID);
}

// Connects the radar's clicks to this handler, and with a null back replaces them by empty
// actions. The callbacks capture this, so they have to be withdrawn before the handler is
// destroyed.
void DMMIHandler::SetRadarBack(DRadarBack* back)
{
    m_RadarBack = back;
    m_Radar = back ? back->GetRadar() : nullptr;
    TRadarActions actions;
    if (back)
    {
        // Interface thread, as the radar's clicks.
        const auto pick = [](const CMapLocation& where) {
            TPickInfo info;
            info.m_Location = where;
            return info;
        };
        actions.m_ClickMode = [this] { return GetClickMode(); };
        // pick is a local, so it is captured by value; the callbacks are used after this call has
        // returned.
        actions.m_WorldLeftClick = [this, pick](const CMapLocation& where) { OnWorldLeftClick(0, pick(where)); };
        actions.m_WorldRightClick = [this, pick](const CMapLocation& where) { OnWorldRightClick(0, pick(where)); };
        actions.m_StartSignalMode = [this] { StartSignalMode(); };
        actions.m_ResetAction = [this] { ResetAction(); };
        // The dialog is tested at click time, so it may come or go after the actions were set.
        actions.m_OpenMapPage = [this] {
            if (!m_InfoDialog)
                return;
            CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
            std::optional<CTickLockScope> tick;
            if (timer)
                tick.emplace(*timer, tlhNone);
            (void)m_InfoDialog->OpenFor(nullptr, nullptr, dtMapInfo, 3, 0, 0);
        };
    }
    DRadar::SetActions(std::move(actions));
}

bool DMMIHandler::CenterOnLastRadarMarker()
{
    return m_Radar && m_Radar->CenterOnLastMarker();
}

// Resolves names under the tick lock, then plays and shows without it. Returns false only when a
// bubble is wanted for an element that cannot be found, and then no chat line is added either.
// Having no window for the bubble still counts as success.
bool DMMIHandler::ShowMessage(const TMMIMessageRecord& record)
{
    std::u16string name;
    bool hasName = false;
    bool avatar = false;
    bool item = false;
    bool onMap = false;
    // Only a chat line carries the name: a bubble shows the text alone, and naming an
    // element whose class the client lacks would log an error for nothing shown.
    const bool named = record.m_WithName && record.m_Chat;
    {
        CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
        std::optional<CTickLockScope> tick;
        if (timer)
            tick.emplace(*timer, tlhNone);
        CBaseElement* element = dynamic_cast<CBaseElement*>(FindElement(record.m_Element));
        // An item counts as no element, but its bubble is not refused.
        item = element && element->IsElementOfType(c_ItemType);
        onMap = element && element->IsInRevPos();
        if (element && !item)
        {
            // Only avatars of other players trigger the message sound; the client's own stays
            // silent.
            avatar = element->IsElementOfType(c_AvatarPlayerType) && !IsClientPlayer(element);
            if (named)
            {
                name = NameOf(element);
                hasName = true;
            }
        }
        else
        {
            if (!item && record.m_Bubble)
                return false;
            // Without an element, or for an item, the name comes from the message: an admin sees
            // the sender's raw id, everyone else the name of the global root.
            if (named && record.m_Message)
            {
                const TUniqueID sender = ReadBodyID(*record.m_Message, 0);
                if (ClientIsAdmin())
                    name = StrPrintfW(u"%I64X", sender);
                else if (CoreGlobals && CoreGlobals->GetGlobalRoot())
                    name = NameOf(CoreGlobals->GetGlobalRoot());
                hasName = true;
            }
        }
    }
    // Played once the tick lock is left: the sound device may take its time.
    if (avatar && m_SoundManager)
    {
        TSoundPosition stereo;
        stereo.m_Kind = c_StereoKind;
        m_SoundManager->PlayMMISoundDirect(c_AvatarMessageSound, &stereo);
    }
    // 1
    std::u16string line = record.m_Text;
    // The parts join as "Guard - Trade: Hello", or as "Guard: Hello" when the prefix is empty.
    // Without a name the prefix is left out as well.
    if (hasName)
    {
        line = name;
        if (!record.m_Prefix.empty())
            line += u" - " + record.m_Prefix;
        line += u": " + record.m_Text;
    }
    m_LastMessageLine = line;
    // 2
    if (record.m_Chat)
    {
        if (DHeader* header = GetHeader())
            header->AddChatLine(line, record.m_Element, record.m_Message, uint32_t(record.m_Colour));
        else
            GLog(lmMMI, lsMinor, "Chat line: %S\n", line);
    }
    // 3
    if (!record.m_Bubble)
        return true;
    // 4
    DElementFloatWnd* bubble = ChooseBubble(record.m_Element);
    if (!bubble)
        return true;
    // 5
    const TUniqueID bound = onMap ? record.m_Element : NullElementID;
    // 6, 7
    bubble->SetText(record.m_Text, nullptr, uint32_t(record.m_Colour));
    (void)bubble->SetRect(c_BubbleRect.m_Left, c_BubbleRect.m_Top, c_BubbleRect.m_Right, c_BubbleRect.m_Bottom,
                          true);
    // 8
    bubble->SetElement(bound, record.m_Bubble, uint32_t(record.m_Colour), record.m_Duration);
    (void)bubble->Show();
    return true;
}

// Takes the first window that is hidden or already belongs to the element, and failing that the
// one shown longest ago, whose text is then replaced. The null id matches no window, so unrelated
// messages without an element do not overwrite each other while another window is hidden. Null
// comes back only when there are no windows.
DElementFloatWnd* DMMIHandler::ChooseBubble(const TUniqueID& element)
{
    DElementFloatWnd* oldest = nullptr;
    const uint32_t now = Now();
    for (DElementFloatWnd* bubble : m_MessageWindows)
    {
        if (!bubble)
            continue;
        if (!bubble->IsVisible() || (element != NullElementID && bubble->GetElement() == element))
            return bubble;
        // Ages are compared instead of times, which holds across a wrap. At 1000, windows shown at
        // 400 and 700 are 600 and 300 old, so the first is taken.
        if (!oldest || now - bubble->GetLastShow() > now - oldest->GetLastShow())
            oldest = bubble;
    }
    return oldest;
}

// Writes each new window into its slot through a reference to the pointer. The rectangle here is
// provisional, as ShowMessage sets another before showing a bubble.
void DMMIHandler::CreateMessageWindows()
{
    for (DElementFloatWnd*& bubble : m_MessageWindows)
    {
        // Owned by the game desktop, which a null parent names.
        bubble = new DElementFloatWnd();
        const TGfxRect rect{326, 733, 900, 758};
        (void)bubble->Create(u"dialog window", DS_RENDERTARGET | DS_SHOWTEXT | DS_EFFECTS, &rect, nullptr, 129);
        bubble->SetText(u"message Wnd", nullptr, c_BubbleColourDefault);
        bubble->SetTextShadow(true, 0x96000000);
        bubble->SetTextFormat(21);
    }
}

bool DMMIHandler::HasFollowingBubble() const
{
    for (const DElementFloatWnd* bubble : m_MessageWindows)
        if (bubble && bubble->IsFollowingShown())
            return true;
    return false;
}

// Placement needs the frame view, so nothing moves until there is one; empty slots are skipped.
void DMMIHandler::PlaceMessageWindows()
{
    if (!m_FrameView)
        return;
    for (DElementFloatWnd* bubble : m_MessageWindows)
        if (bubble)
            bubble->Place(*m_FrameView, int32_t(m_ScreenWidth), int32_t(m_ScreenHeight));
}

// Everything that needs elements is resolved under the tick lock, and the text is formatted
// afterwards from the copied names. In the body the sender is at 0, the addressee at 8, the
// channel at 16, the type at 20 and the flag at 21. Two locations of 16 bytes follow at 22 and 38,
// then the concerned element at 54, whose 8 bytes end at 61.
void DMMIHandler::OnChatSignal(const CMsg& msg)
{
    // The server's signal: every field read below lies within body offset 61.
    if (!BodyHolds(msg, c_ChatSignalMinBody, lmMMI, TUniqueID::From64(msg.GetElementID()), "Chat signal"))
        return;
    // echo is in the header, not the body. When it is non-zero the client is taken as the sender,
    // whatever id the body gives.
    CByteReader header(msg.GetImage(), CMsg::c_HeaderSize);
    uint32_t echo = 0;
    (void)header.Skip(4);
    (void)header.ReadU32(echo);
    const TUniqueID senderId = ReadBodyID(msg, 0);
    const TUniqueID addresseeId = ReadBodyID(msg, 8);
    CByteReader body(msg.GetBody(), msg.GetDataLen());
    int32_t channel = 0;
    uint8_t type = 0, flag = 0;
    (void)body.Skip(16);
    (void)body.ReadI32(channel);
    (void)body.ReadU8(type);
    (void)body.ReadU8(flag);
    // Two locations (map id, x, y); a body that ends early leaves them null.
    uint64_t maps[2] = {};
    int32_t cells[4] = {};
    // The && keeps the reads in order and stops at the first that fails.
    for (int i = 0; i < 2; ++i)
        (void)(body.ReadU64(maps[i]) && body.ReadI32(cells[2 * i]) && body.ReadI32(cells[2 * i + 1]));
    const TUniqueID concernedId = ReadBodyID(msg, 54);
    CMapLocation first = NULLPOINT, second = NULLPOINT;

    std::u16string senderName, concernedName, addressee;
    bool hasSender = false, addresseeIsSender = false;
    int32_t kind = 4;
    uint32_t flags = 0xFFFFFFFF;
    {
        CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
        std::optional<CTickLockScope> tick;
        if (timer)
            tick.emplace(*timer, tlhNone);
        CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
        // 1, 2
        flags = NotificationFlags(client);
        for (int i = 0; i < 2; ++i)
        {
            CMapLocatedElement* map = dynamic_cast<CMapLocatedElement*>(FindElement(TUniqueID::From64(maps[i])));
            (i == 0 ? first : second) = map ? CMapLocation(map, cells[2 * i], cells[2 * i + 1]) : NULLPOINT;
        }
        CBaseElement* sender =
            echo ? client : dynamic_cast<CBaseElement*>(FindElement(senderId));
        CBaseElement* target = dynamic_cast<CBaseElement*>(FindElement(addresseeId));
        CBaseElement* concerned = dynamic_cast<CBaseElement*>(FindElement(concernedId));
        hasSender = sender != nullptr;
        // Also true when neither element can be found, as both are null then.
        addresseeIsSender = target == sender;
        // 3
        senderName = NameOrUnknown(sender);
        // Values up to 31 give kind 2, 32 to 127 kind 1, and 128 or more kind 3. SignalDiplomacy
        // returns 64, so a content player gets 1; any other sender keeps 4.
        if (sender && sender->IsElementOfType(c_ContentPlayerType))
        {
            const int32_t value = SignalDiplomacy(client, sender);
            kind = value > 31 ? (value < 128 ? 1 : 3) : 2;
        }
        // 4
        concernedName = NameOrUnknown(concerned);
        // 5
        switch (channel)
        {
        case 0:
            // "Sys Self" replaces the client's own name only when someone else is the sender.
            addressee = target && target == client && target != sender ? GetCachedText("Sys Self")
                                                                       : NameOrUnknown(target);
            break;
        case 1: addressee = GetCachedText("Sys AllKnown"); break;
        case 4: addressee = GetCachedText("Sys Union"); break;
        case 5: addressee = GetCachedText("Sys Friends"); break;
        case 6: addressee = GetCachedText("Sys Enemies"); break;
        default: addressee = GetCachedText("Sys System"); break;
        }
    }
    // 6: the place names come with the name generator.
    const std::u16string firstRegion, secondRegion;
    // 7
    char16_t text[c_SignalTextLength + 1] = {};
    bool shown = true;
    // The message's flag chooses which option bit applies. With options of 0x4, a type 2 signal is
    // hidden when flag is set, since 0x2 is tested, and shown when it is clear.
    const auto bitFor = [&](uint32_t withFlag, uint32_t without) { return (flags & (flag ? withFlag : without)) != 0; };
    switch (type)
    {
    case 1:
        shown = bitFor(0x80, 0x100);
        kind = 5;
        (void)SNPrintfW(text, c_SignalTextLength, GetCachedText("Sys Signal Help Request").c_str(), senderName,
                        concernedName, firstRegion);
        break;
    case 2:
    case 4:
        shown = bitFor(0x2, 0x4);
        kind = 5;
        (void)SNPrintfW(text, c_SignalTextLength,
                        GetCachedText(type == 2 ? "Sys Signal City Attacked" : "Sys Signal ControlPoint Attacked")
                            .c_str(),
                        senderName, firstRegion, concernedName);
        break;
    case 5:
        shown = bitFor(0x2, 0x4);
        kind = 5;
        (void)SNPrintfW(text, c_SignalTextLength, GetCachedText("Sys Signal Monumnet Attacked").c_str(), firstRegion,
                        concernedName);
        break;
    default:
        // The client's own signal names the addressee, unless that is the client itself; in the
        // other cases the text names the sender. The sound is left out for a signal the client
        // sent.
        if (echo && !addresseeIsSender)
            (void)SNPrintfW(text, c_SignalTextLength, GetCachedText("Sys Signal Player Echo").c_str(), addressee,
                            secondRegion);
        else
            (void)SNPrintfW(text, c_SignalTextLength, GetCachedText("Sys Signal Player").c_str(), senderName,
                            secondRegion);
        if (!hasSender || !echo)
            PlayElementSound(c_SignalSound, NullElementID);
        break;
    }
    // 8
    m_LastSignalKind = shown ? kind : -1;
    if (!shown)
        return;
    // 9
    GLog(lmMMI, lsMinor, "Chat line: %S\n", std::u16string(text));
    // 10, 11
    if (kind == 5)
        ShowElementNotice(first, 5, text);
    else
    {
        // These kinds do not pass through FilterNotice, so repeated signals from one place each
        // add a marker.
        GLog(lmMMI, lsDebug, "Signal marker %d at %d,%d\n", kind, first.x, first.y);
        char16_t title[c_SignalTextLength + 1] = {};
        (void)SNPrintfW(title, c_SignalTextLength, GetText("Sys Marker Owner").c_str(), senderName, secondRegion);
        if (m_Radar)
            m_Radar->AddMarker(first, title, text, kind, false, DRadar::c_OrdinaryLifetime, false, false);
    }
}

int32_t DMMIHandler::SignalDiplomacy(CPlayerElement* client, CBaseElement* sender) const
{
    (void)client;
    (void)sender;
    // The relation table comes with the diplomacy services; until then everyone is neutral.
    return 64;
}

// Goes from the trader through its offer to the other trader and on to that one's owner. Null
// stands for a broken link as well as for an owner who is no avatar or is the client.
CBaseElement* DMMIHandler::TradePartnerOwner(CBaseElement* element) const
{
    CTraderUnit* trader = element && element->IsElementOfType(c_TraderType) ? dynamic_cast<CTraderUnit*>(element)
                                                                            : nullptr;
    const CTraderUnit::TOffer* offer = trader ? trader->GetOffer() : nullptr;
    CBaseElement* partner = offer ? dynamic_cast<CBaseElement*>(FindElement(offer->m_Other)) : nullptr;
    if (!partner || !partner->IsElementOfType(c_TraderType))
        return nullptr;
    CBaseElement* owner = dynamic_cast<CBaseElement*>(partner->GetOwnerPtr());
    if (!owner || !owner->IsElementOfType(c_AvatarPlayerType) || IsClientPlayer(owner))
        return nullptr;
    return owner;
}

// Kind 2 is an offer and kind 6 a cancellation, and both leave a chat line. Other kinds show
// nothing but still reach a content reply that waits for this element.
void DMMIHandler::OnTradeEvent(const TUniqueID& element, int kind, int value)
{
    std::u16string line;
    {
        CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
        std::optional<CTickLockScope> tick;
        if (timer)
            tick.emplace(*timer, tlhNone);
        CBaseElement* found = dynamic_cast<CBaseElement*>(FindElement(element));
        if (kind == 2)
        {
            // A partner owner can only come from an existing element, which is why found is used
            // below without a test in that case.
            CBaseElement* partnerOwner = TradePartnerOwner(found);
            if (partnerOwner)
            {
                char16_t text[c_TradeTextLength + 1] = {};
                (void)SNPrintfW(text, c_TradeTextLength, GetCachedText("Sys Trade Offer Received").c_str(),
                                found->GetName(), partnerOwner->GetName());
                line = text;
            }
            else
                line = found ? GetCachedText("Sys Trade Offer Send Prefix") + u" " + found->GetName()
                             : GetCachedText("Sys Trade Without Element");
        }
        else if (kind == 6)
            line = GetCachedText("Sys Trade Canceled");
    }
    // The dialog and the message come after the tick lock is left; ShowMessage takes it again for
    // itself.
    if (kind == 6 && m_InfoDialog)
        (void)m_InfoDialog->Hide();
    if (kind == 2 || kind == 6)
    {
        TMMIMessageRecord record;
        record.m_Text = line;
        record.m_Chat = true;
        record.m_Duration = 6500;
        record.m_WithName = true;
        (void)ShowMessage(record);
    }
    if (element != NullElementID && element == m_ContentReplyElement)
    {
        // Cleared before delivery, so that a new wait set up during the delivery is not erased
        // afterwards.
        m_ContentReplyElement = NullElementID;
        DeliverContentReply(element, kind, value);
    }
}

// For an avatar, a cleared option bit 0x1 mutes events from 5 up, while lower ones are shown
// regardless. Event 15 gives the query "?EventID=15".
void DMMIHandler::ShowEventHelp(int eventId)
{
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    if (client && client->IsElementOfType(c_AvatarPlayerType) && !(NotificationFlags(client) & 0x1) && eventId >= 5)
        return;
    char16_t query[500] = {};
    (void)SNPrintfW(query, 499, u"?EventID=%d", eventId);
    if (m_HelpWindow)
        m_HelpWindow->ShowHelp(query, eventId);
    else
        GLog(lmMMI, lsDebug, "Event help %S: there is no help window\n", std::u16string(query));
}

// Gives an empty name for null, where NameOrUnknown gives a visible one.
std::u16string DMMIHandler::GetElementName(CBaseElement* element) const
{
    return element ? element->GetName() : std::u16string();
}

// An element without an owner is compared itself, so the client player counts as its own.
bool DMMIHandler::IsElementMine(CBaseElement* element) const
{
    QV_ASSERT_TEXT(element != nullptr, "Element!=NULL", lmMMI);
    CEngineElement* owner = element->GetOwnerPtr();
    const CEngineElement* whose = owner ? owner : element;
    return CoreGlobals && whose == CoreGlobals->GetClientPlayerElement();
}

// Looks among players only and ignores case for the letters A to Z, not for others. The subtree of
// an element that is not a player is skipped whole, so a player below one is not found. The root
// itself is not tested.
CBaseElement* DMMIHandler::FindElementByName(std::u16string_view name) const
{
    if (name.empty() || !CoreGlobals || !CoreGlobals->GetGlobalRoot())
        return nullptr;
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    CBTreeElement* root = CoreGlobals->GetGlobalRoot();
    for (CBTreeElement* node = root->GetFirstChild(); node;)
    {
        CBaseElement* element = dynamic_cast<CBaseElement*>(node);
        if (!element || !element->IsElementOfType(c_PlayerType))
        {
            node = node->GetNextTreeElementDFSAfterSubTree();
            // The next node may lie outside the root's subtree, and that ends the search.
            if (node && !root->IsAncestorOf(*node))
                break;
            continue;
        }
        if (element->GetName().size() == name.size())
        {
            const std::u16string other = element->GetBaseName();
            bool same = true;
            for (size_t i = 0; i < c_NameCompareLength && same; ++i)
            {
                // Past its end a name reads as zeros, so a shorter one mismatches, and two names
                // ending together finish the loop early.
                const char16_t a = i < other.size() ? other[i] : u'\0';
                const char16_t b = i < name.size() ? name[i] : u'\0';
                same = lower(a) == lower(b);
                if (a == u'\0' && b == u'\0')
                    break;
            }
            if (same)
                return element;
        }
        node = node->GetNextTreeElementDFS();
        if (node && !root->IsAncestorOf(*node))
            break;
    }
    return nullptr;
}

// Straight-line distance with the fraction cut off: from 0,0 to 3,4 it is 5. The 64-bit
// differences cannot overflow, and the cap is needed because converting a double beyond INT32_MAX
// to int32_t is undefined.
int32_t DMMIHandler::Distance(const CMapLocation& a, const CMapLocation& b)
{
    const double dx = double(int64_t(a.x) - b.x);
    const double dy = double(int64_t(a.y) - b.y);
    return int32_t(std::min(std::sqrt(dx * dx + dy * dy), double(INT32_MAX)));
}

// Tells whether the element's direct parent is selected. Being selected itself does not count
// here; GetSelectionIndex answers that.
bool DMMIHandler::IsInSelection(CBaseElement* element) const
{
    if (!element)
        return false;
    const CBTreeElement* parent = element->GetParent();
    for (int32_t i = 0; i < m_SelectionCount; ++i)
        if (parent && dynamic_cast<const CBTreeElement*>(FindElement(m_Selection[size_t(i)])) == parent)
            return true;
    return false;
}

// The index means something only together with true, since 0 is also a valid slot.
std::pair<bool, int32_t> DMMIHandler::GetSelectionIndex(CBaseElement* element) const
{
    if (!element)
        return {false, 0};
    for (int32_t i = 0; i < m_SelectionCount; ++i)
        if (m_Selection[size_t(i)] == element->GetUniqueID())
            return {true, i};
    return {false, 0};
}

// Removes members that are missing or whose state is 15 or below, the same limit the selection
// code uses. The change stays in memory, as nothing is saved here.
void DMMIHandler::PurgeGroup(int32_t group)
{
    if (group < 0 || group >= c_SelectionGroups)
        return;
    TSelectionGroup& g = m_Groups[size_t(group)];
    // Runs backwards so that what moves into a gap has already been checked. Removing slot 1 of A,
    // B, C puts C there and leaves a count of 2 with slot 2 null.
    for (int32_t i = g.m_Count - 1; i >= 0; --i)
    {
        CEngineElement* member = FindElement(g.m_Members[size_t(i)]);
        if (member && int32_t(member->GetElementState()) > 15)
            continue;
        for (int32_t j = i; j + 1 < g.m_Count; ++j)
            g.m_Members[size_t(j)] = g.m_Members[size_t(j + 1)];
        --g.m_Count;
        g.m_Members[size_t(g.m_Count)] = NullElementID;
    }
}

// Only sends a request; the element is not removed here. The message is issued under the client's
// id, and its body names the element with the low half of the id first.
void DMMIHandler::RequestDeleteElement(CBaseElement* element)
{
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    if (!element || !client)
        return;
    CMsg* msg = CMsg_new(c_DeleteElementSize, c_DeleteElementMsg, 1);
    if (!msg)
        return;
    msg->SetElementID(client->GetUniqueID().Get64());
    CByteWriter writer(msg->GetBody(), c_DeleteElementSize - CMsg::c_HeaderSize);
    (void)writer.WriteU32(element->GetUniqueID().GetLowPart());
    (void)writer.WriteU32(element->GetUniqueID().GetHighPart());
    (void)CMsg_Send(msg, 1);
}

namespace
{
// Two missing maps do not count as equal, so a position without a map lies nowhere.
bool LiesOn(const CMapLocation& where, const CMapLocatedElement* map)
{
    return where.Map && where.Map == map;
}

// Where the view goes for `element` while it shows `shown`; nothing when it stays.
std::optional<CMapLocation> CentreOf(CBaseElement* element, const CMapLocatedElement* shown, int depth)
{
    // A null shown map matches nothing: LiesOn wants a map.
    if (!element || depth > c_CentreDepth)
        return {};
    // A city is represented by its town hall, and only while the hall is on the map being shown.
    if (element->IsElementOfType(c_CityPlayerType))
    {
        CCityPlayer* city = dynamic_cast<CCityPlayer*>(element);
        CBaseElement* hall = city ? city->GetTownHall() : nullptr;
        if (hall && LiesOn(hall->GetPosition(), shown))
            return hall->GetPosition();
        return {};
    }
    if (element->IsElementOfType(c_ContentPlayerType))
    {
        CBTreeElement* root = CoreGlobals ? CoreGlobals->GetGlobalRoot() : nullptr;
        // The first owned fighting unit that yields a centre wins, so tree order decides among
        // several. Units on other maps yield none, and the search goes on.
        for (CBTreeElement* node = root; node; node = node->GetNextTreeElementDFS())
        {
            if (node != root && !root->IsAncestorOf(*node))
                break;
            CBaseElement* unit = dynamic_cast<CBaseElement*>(node);
            if (unit && unit != element && unit->IsElementOfType(c_FightingType) && unit->GetOwnerPtr() == element)
                if (std::optional<CMapLocation> centre = CentreOf(unit, shown, depth + 1))
                    return centre;
        }
        // Reached when no unit gave a centre. This is the one branch that returns a position off
        // the shown map, and it is kept to the client's own player.
        const bool client = CoreGlobals && element == CoreGlobals->GetClientPlayerElement();
        if (client && element->GetPosition().Map && !LiesOn(element->GetPosition(), shown))
            return element->GetPosition();
        return {};
    }
    if (!element->IsElementOfType(c_FightingType) && !element->IsElementOfType(c_AIMarkerType))
        return {};
    if (!element->IsContained() && element->GetOwnPosition().Map)
        return LiesOn(element->GetOwnPosition(), shown) ? std::optional<CMapLocation>(element->GetOwnPosition())
                                                        : std::nullopt;
    // A contained element takes the centre of its outermost container, so if that is a city the
    // view goes to the town hall. An element that is its own outermost container ends here instead
    // of recursing on itself.
    CBaseElement* container = dynamic_cast<CBaseElement*>(&element->GetOutermostContainer());
    if (container && container != element)
        return CentreOf(container, shown, depth + 1);
    return {};
}
}  // namespace

std::optional<CMapLocation> DMMIHandler::GetCentreFor(CBaseElement* element, const CMapLocatedElement* shown)
{
    return CentreOf(element, shown, 0);
}

// Returns false and leaves the view where it is when there is no view, the id is null or
// GetCentreFor finds no place.
bool DMMIHandler::CenterOnElement(const TUniqueID& id)
{
    C3DGraphics* view = m_View.get();
    if (!view || id == NullElementID)
        return false;
    const CMapLocation shown = view->GetCenterLocation();
    std::optional<CMapLocation> centre;
    {
        CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
        std::optional<CTickLockScope> tick;
        if (timer)
            tick.emplace(*timer, tlhNone);
        centre = GetCentreFor(dynamic_cast<CBaseElement*>(FindElement(id)), shown.Map);
    }
    // The view takes its own locks; the tick lock is left first.
    if (!centre)
        return false;
    view->SetCenterLocation(*centre);
    return true;
}

// Ready takes both a set state flag and a counter above zero; null or an element of another type
// is not ready.
bool DMMIHandler::IsFightingReady(CBaseElement* element)
{
    CFightingElement* fighter = element && element->IsElementOfType(c_FightingType)
                                    ? dynamic_cast<CFightingElement*>(element)
                                    : nullptr;
    return fighter && fighter->GetFightingStateFlag() != 0 && fighter->GetFightingStateCounter() > 0;
}

// Gives the client player an order carrying the other player's id and the new value; the relation
// itself is not changed here.
void DMMIHandler::ChangeDiplomacy(CBaseElement* player, int32_t value)
{
    QV_ASSERT_TEXT(player != nullptr, "player!=NULL", lmMMI);
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    if (!client)
    {
        GLog(lmMMI, lsMinor, "Diplomacy change towards %I64X without a client player\n", player->GetUniqueID());
        return;
    }
    // The sentence carries no time limit of its own: the order form has none.
    const CALSentence sentence(alcAlways,
                               CVariant::MakeElementID(player->GetUniqueID(), player->GetType(), player->GetSubType()),
                               CVariant::MakeWord(alvtInteger, uint32_t(value)), AI_VERB_CHANGE_DIPLOMATIC_STATE,
                               c_OrderImportance);
    // The sentence is complete by now, so the client's lock is held only while the order is
    // replaced.
    CCriticalSectionLock hold(client->GetLock());
    (void)client->ReplaceOrder(sentence, true);
}

// Returns 1 once the request has been sent, which does not mean that the element exists yet, and 0
// when nothing was sent.
int32_t DMMIHandler::RequestCreateElement(uint8_t type, uint8_t subtype, CBaseElement* element,
                                          const CMapLocation& where)
{
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    if (!element)
        return 0;
    // The subtype is checked against the count first, so GetPrototype is not called with one out
    // of range.
    if (!client || !types || subtype >= types->GetNumOfPrototypes(type) || !types->GetPrototype(type, subtype))
    {
        // The text is posted as a bare pointer, which works because a string literal lives as long
        // as the program.
        if (CoreGlobals && CoreGlobals->IsMMIActive())
            (void)PostMMIMessage(mwmLogText, reinterpret_cast<TMMIParam>("No Such Prototype."),
                                 TMMIParam(c_TestWindowModule));
        return 0;
    }
    TUniqueID owner;
    // These two player types get c_NewPlayerOwnerID instead of an existing owner. Otherwise a
    // given player becomes the owner, and any other element passes on its own owner, or the null
    // id if it has none.
    if (type == c_AvatarPlayerType || type == c_CountyPlayerType)
        owner = c_NewPlayerOwnerID;
    else if (element->IsElementOfType(c_PlayerType))
        owner = element->GetUniqueID();
    else
        owner = element->GetOwnerPtr() ? element->GetOwnerPtr()->GetUniqueID() : NullElementID;
    CBaseElement* prototype = dynamic_cast<CBaseElement*>(types->GetPrototype(type, subtype));
    const bool playerPrototype = prototype && prototype->IsElementOfType(c_PlayerType);
    // New players go directly under the world, whatever element was given; anything else becomes a
    // child of that element.
    const TUniqueID parent = playerPrototype ? WorldElementID : element->GetUniqueID();

    char16_t ids[c_CreateTextLength + 1] = {};
    (void)SNPrintfW(ids, c_CreateTextLength, u"subtype->>%d Owner->%I64X Parent->%I64X", int32_t(subtype), owner,
                    parent);
    const std::string typeName = types->GetTypeName(type);
    TMMIMessageRecord record;
    record.m_Text = u"Sending request to create" + std::u16string(typeName.begin(), typeName.end()) + ids +
                    u" Please wait!";
    record.m_Chat = true;
    record.m_Colour = int32_t(0xFF00FF00);
    record.m_Duration = 6500;
    record.m_WithName = true;
    (void)ShowMessage(record);
    client->SendCreateNewElementMsg(type, subtype, parent, owner, where, false, nullptr, 0, false);
    return 1;
}
