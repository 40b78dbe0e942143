/*
 * Turns the element tree into a scrollable player list. Create makes a fixed set of line windows
 * and a scroll bar, all children of the list. Build then walks the tree, filters and sorts the
 * hits into m_Entries, and Layout binds the entries from m_FirstEntry on to those same lines.
 * Scroll bar and wheel both end in OnNotify, which moves m_FirstEntry and lays out again without
 * rereading the tree, so the entries stay as they were at the last Build.
 */
#include "faceplate/mmi/DListPlayers.h"
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/messages/MsgReaders.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/MMIActionKinds.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "groundwork/logger/Assert.h"

using namespace MMIActionKinds;

namespace
{
constexpr uint32_t c_ScrollerFlags = DS_RENDERTARGET | DS_VISIBLE | DS_ENABLED;
constexpr uint32_t c_AvatarKeyBase = 196;

bool IsAdminMode(const DMMIHandler* controller)
{
    // Without a controller the level counts as 0, so the list behaves as for an ordinary player.
    // Only levels 1 and 2 pin the client's line; a higher level does not.
    const int32_t level = controller ? controller->GetAdminLevel() : 0;
    return level == 1 || level == 2;
}

// The player's own hostility towards the client, as the sort reads it.
int32_t HostilityTowardsClient(CPlayerElement& player, CPlayerElement& client)
{
    if (&player == &client)
        return 0;
    // The world element gets a fixed hostility without asking diplomacy, and the same value stands
    // in when there is no diplomacy object.
    if (player.GetUniqueID() == WorldElementID)
        return CPlayerElement::c_WorldHostility;
    CDiplomacy* diplomacy = CoreGlobals ? CoreGlobals->GetDiplomacy() : nullptr;
    return diplomacy ? diplomacy->GetHostility(player, client) : CPlayerElement::c_WorldHostility;
}
}  // namespace

DListPlayers::~DListPlayers() = default;

bool DListPlayers::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id,
                          int32_t maxLines, int32_t lineHeight)
{
    m_MaxLines = maxLines;
    m_LineHeight = lineHeight;
    m_FirstEntry = 0;
    m_Entries.clear();
    m_Entries.reserve(c_EntryStep);
    // The window has to be created before the lines and the bar, because they take it as their
    // parent and the bar's place is computed from m_Rect.
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    if (DMMIHandler* controller = DMMIHandler::GetInstance())
    {
        for (int32_t i = 0; i < c_Lines; ++i)
        {
            auto* line = dynamic_cast<DTreeLinePlayer*>(controller->CreateWndFromDat(u"Tree Unit Line Player", this, 0));
            m_Lines[size_t(i)] = line;
            if (!line)
                continue;
            // The colour follows the line window and not the entry, so the stripes stay in place
            // while the names scroll past. Lines start hidden until Layout gives them an entry.
            line->SetBackColors(i % 2 == 0 ? c_EvenBack : c_OddBack, c_NoColour, c_NoColour, c_NoColour);
            (void)line->Hide();
        }
    }
    const int32_t width = m_Rect.m_Right - m_Rect.m_Left;
    // The bar is 8 wide and ends 2 short of the right edge: a list 200 wide gets a bar from 190 to
    // 198, over its full height.
    const TGfxRect bar{width - 10, 0, width - 2, m_Rect.m_Bottom - m_Rect.m_Top};
    m_Scroller = new DScrollBar();
    (void)m_Scroller->Create(u"Player Scroller", c_ScrollerFlags, &bar, true, this, 0);
    m_Scroller->SetNotifyParent(true);
    return made;
}

bool DListPlayers::SetSearchText(std::u16string_view)
{
    return true;
}

int32_t DListPlayers::ClientHostilityTowards(CPlayerElement& client, CPlayerElement& player)
{
    // This is the client's view of the player, which decides the filter. The sort key uses the
    // opposite direction, the player's view of the client, and the two may differ.
    if (&player == &client)
        return 0;
    CDiplomacy* diplomacy = CoreGlobals ? CoreGlobals->GetDiplomacy() : nullptr;
    return diplomacy ? diplomacy->FindHostility(client, player) : -1;
}

void DListPlayers::AddEntry(CPlayerElement& player, uint32_t key)
{
    // Capacity is raised by c_EntryStep whenever it is used up, so 400 entries fit before the
    // first regrowth.
    if (m_Entries.size() == m_Entries.capacity())
        m_Entries.reserve(m_Entries.size() + c_EntryStep);
    DTreeLinePlayer::TPlayerRecord entry;
    // The record holds the id and a copy of the name, not a pointer, so it stays valid when the
    // element leaves the tree between two builds.
    entry.m_Player = player.GetUniqueID();
    entry.m_Name = player.GetName();
    entry.m_Key = key;
    m_Entries.push_back(std::move(entry));
}

void DListPlayers::Build(int32_t filter)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    CPlayerElement* client = ClientPlayer();
    // 1
    m_Entries.clear();
    if ((controller && controller->IsGameStartedDirectly()) || !client)
        return;
    // 2
    const bool admin = IsAdminMode(controller);
    if (admin)
        AddEntry(*client, c_AvatarKeyBase);
    // Is 1 in an admin mode and 0 otherwise; the sort starts at this offset and so cannot move the
    // client's line.
    const size_t pinned = m_Entries.size();
    // 3, 4
    CBTreeElement* root = CoreGlobals ? CoreGlobals->GetGlobalRoot() : nullptr;
    for (CBTreeElement* node = root ? root->GetFirstChild() : nullptr; node;)
    {
        auto* player = dynamic_cast<CPlayerElement*>(node);
        if (!player || !player->IsElementOfType(CPlayerElement::c_ElementType))
        {
            // Anything that is not a player is skipped with its whole subtree, so players are
            // found only beneath the root or beneath other players.
            node = node->GetNextTreeElementDFSAfterSubTree();
            continue;
        }
        // Step on before the filters below, since each of their continue statements relies on node
        // already being the next one.
        node = node->GetNextTreeElementDFS();
        // Drops the client, players outside the content player type, and those whose own type is
        // exactly that type; only types derived from it go on.
        if (player == client || !player->IsElementOfType(c_ContentPlayerType) ||
            player->GetType() == c_ContentPlayerType)
            continue;
        const bool city = player->IsElementOfType(c_CityPlayerType);
        const bool avatar = player->IsElementOfType(c_AvatarType);
        const int32_t h = ClientHostilityTowards(*client, *player);
        const bool byDiplomacy = avatar && h != -1 &&
                                 (((filter & c_Peace) && h < c_Friendly) ||
                                  ((filter & c_Neutral) && h >= c_Friendly && h < c_Hostile) ||
                                  ((filter & c_War) && h >= c_Hostile));
        // Cities need the c_Cities bit. In an admin mode that bit also lets in everything else
        // that got this far, whatever its hostility. Otherwise an avatar needs a recorded relation
        // in a band whose bit is set.
        if (!(((filter & c_Cities) && (city || admin)) || byDiplomacy))
            continue;
        // Larger keys come first. An avatar with hostility 0 gets 196 and one with 50 gets 146,
        // both ahead of a city with 1 and of the rest with 0.
        const uint32_t key = city     ? 1u
                             : avatar ? c_AvatarKeyBase - uint32_t(HostilityTowardsClient(*player, *client))
                                      : 0u;
        AddEntry(*player, key);
    }
    // 5: the client's own line stays first in an admin mode.
    std::stable_sort(m_Entries.begin() + std::ptrdiff_t(pinned), m_Entries.end(),
                     [](const DTreeLinePlayer::TPlayerRecord& a, const DTreeLinePlayer::TPlayerRecord& b) {
                         if (a.m_Key != b.m_Key)
                             return a.m_Key > b.m_Key;
                         // Equal keys fall back to the name, ascending; entries equal in both keep
                         // their tree order because the sort is stable.
                         return a.m_Name < b.m_Name;
                     });
    Layout();
}

void DListPlayers::Layout()
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    const int32_t count = int32_t(m_Entries.size());
    // The highest first entry that still fills the list: 10 entries with m_MaxLines 7 give 3,
    // while 5 entries give -2, which is treated as 0. A list that shrank pulls m_FirstEntry back
    // into this range.
    const int32_t last = count - m_MaxLines;
    if (last < 1)
        m_FirstEntry = 0;
    m_FirstEntry = std::min(m_FirstEntry, std::max(last, 0));
    if (m_Scroller)
    {
        m_Scroller->SetRange(0, std::max(last, 0));
        m_Scroller->SetPosition(m_FirstEntry);
        (void)m_Scroller->Show();
    }
    const bool admin = IsAdminMode(controller);
    const int32_t height = m_Rect.m_Bottom - m_Rect.m_Top;
    int32_t y = 0;
    int32_t i = 0;
    for (; i < c_Lines && y < height; ++i)
    {
        // In an admin mode the top line shows entry 0 at every scroll position; the other lines
        // follow m_FirstEntry as usual.
        const int32_t index = admin && i == 0 ? 0 : m_FirstEntry + i;
        if (index >= count)
            break;
        DTreeLinePlayer* line = m_Lines[size_t(i)];
        if (!line)
            continue;
        auto* player = dynamic_cast<CBaseElement*>(FindElementByID(m_Entries[size_t(index)].m_Player));
        QV_ASSERT_TEXT(!player || player->IsElementOfType(CPlayerElement::c_ElementType),
                       "m_data[tmpLine].element->IsElementOfType(eetPlayer)", lmMMI);
        line->SetPlayer(m_Entries[size_t(index)]);
        (void)line->Move(0, y, true);
        (void)line->Show();
        // The next line starts below the real height of this one, so filling stops when the list's
        // height is used up, even with lines left.
        const TGfxRect r = line->GetRect();
        y += r.m_Bottom - r.m_Top;
    }
    // Continues from where the loop above stopped, so lines without an entry do not keep showing
    // an old one.
    for (; i < c_Lines; ++i)
        if (m_Lines[size_t(i)])
            (void)m_Lines[size_t(i)]->Hide();
}

void DListPlayers::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    if (sender && sender == m_Scroller && event == 1)
    {
        const int32_t last = std::max(0, int32_t(m_Entries.size()) - m_MaxLines);
        // The range is worked out again from the current entries, so a position from the bar
        // cannot lead past the end of the list.
        m_FirstEntry = std::clamp(param, 0, last);
        Layout();
        Invalidate();
        return;
    }
    DWnd::OnNotify(sender, event, param);
}

bool DListPlayers::OnMouseWheel(uint32_t, int32_t delta, int32_t, int32_t)
{
    if (!m_Scroller || delta == 0)
        return true;
    // A negative delta scrolls one entry down, a positive one up, whatever its size. The value is
    // then read back from the bar and sent through OnNotify, so wheel and bar share one path.
    m_Scroller->SetPosition(m_Scroller->GetValue() + (delta < 0 ? 1 : -1));
    OnNotify(m_Scroller, 1, m_Scroller->GetValue());
    return true;
}
