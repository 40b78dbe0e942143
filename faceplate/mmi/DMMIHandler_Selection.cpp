/*
 * Keeps the player's current selection together with the numbered groups and map locations stored
 * in the settings file. Elements are held by id, and FindBase turns an id back into an element on
 * each use, so one that has vanished shows up as null. The first m_SelectionCount slots of
 * m_Selection are in use and run parallel to m_SelectionMarkers. StoreGroup copies the selection
 * into a group and saves it, while RecallGroup rebuilds the selection through ClearSelection and
 * SelectElement. PruneSelection drops what no longer belongs in the selection or the groups.
 */
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/mmi/DInfoUnit.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/SelectionTickPrune.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/files/Profile.h"
#include "platform/text/SNPrintf.h"

namespace
{
constexpr uint8_t c_FightingType = 32;
constexpr uint8_t c_UnitType = 33;
constexpr uint8_t c_HeroType = 35;
constexpr uint8_t c_TraderType = 43;
// States up to and including this one count as dead, so 15 is dead and 16 is alive.
constexpr int32_t c_DeadState = 15;
constexpr int c_SelectMineSound = 1;
constexpr int c_SelectOtherSound = 3;
constexpr int c_HeroHelpEvent = 15;
constexpr int c_TraderHelpEvent = 16;
// ParseUniqueID has to accept this text, because ClearGroups recognises an already cleared key by
// parsing it.
constexpr const char* c_NullIdText = "00";
constexpr const char* c_NullLocationText = "0,0,0";

// The tick lock for one scope, when there is a timer.
class TTickHold
{
public:
    TTickHold()
    {
        // Without globals or a timer the scope stays empty and the code runs without the lock.
        if (CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr)
            m_Scope.emplace(*timer, tlhNone);
    }

private:
    std::optional<CTickLockScope> m_Scope;
};

std::string IdText(const TUniqueID& id) { return StrPrintf("%I64X", id); }

bool Alive(const CBaseElement* element)
{
    return element && int32_t(element->GetElementState()) > c_DeadState;
}
}  // namespace

// Reads one to sixteen hexadecimal digits in either case; signs, spaces and a 0x prefix fail. On
// failure id keeps its old value, so callers preset it.
bool DMMIHandler::ParseUniqueID(std::u16string_view text, TUniqueID& id)
{
    // Sixteen digits of four bits fill the 64-bit value exactly; a seventeenth would push the
    // first one out.
    if (text.empty() || text.size() > 16)
        return false;
    uint64_t value = 0;
    for (const char16_t c : text)
    {
        uint32_t digit = 0;
        if (c >= u'0' && c <= u'9')
            digit = uint32_t(c - u'0');
        else if (c >= u'a' && c <= u'f')
            digit = uint32_t(c - u'a' + 10);
        else if (c >= u'A' && c <= u'F')
            digit = uint32_t(c - u'A' + 10);
        else
            return false;
        // For "1F" the value goes from 1 to 1 * 16 + 15 = 31.
        value = (value << 4) | digit;
    }
    id = TUniqueID::From64(value);
    return true;
}

CBaseElement* DMMIHandler::FindBase(const TUniqueID& id) const
{
    // The layer bits, not dynamic_cast: this runs for every selected unit on each change.
    return id == NullElementID ? nullptr : ElementCast<CBaseElement>(FindElement(id));
}

// Gives a number from 0 to range - 1, and 0 for an empty range, which would otherwise divide by
// zero.
uint32_t DMMIHandler::Random(uint32_t range)
{
    if (range == 0)
        return 0;
    if (m_Random)
        return m_Random(range) % range;
    // xorshift: the choice only has to vary.
    static uint32_t state = 0x9E3779B9u;
    // These shifts never turn a non-zero state into zero, where the sequence would stay stuck, so
    // the seed must not be zero.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state % range;
}

// Null for an index out of range, but also for a used slot whose element no longer exists.
CBaseElement* DMMIHandler::GetSelected(int32_t index) const
{
    if (index < 0 || index >= m_SelectionCount)
        return nullptr;
    return FindBase(m_Selection[size_t(index)]);
}

CBaseElement* DMMIHandler::GetSingleSelected() const
{
    return m_SelectionCount == 1 ? GetSelected(0) : nullptr;
}

// Returns the element's slot, which stays the same if it was already selected and add is set.
// c_SelectionSize, not a valid slot, tells that the selection was full and nothing was added.
int32_t DMMIHandler::SelectElement(CBaseElement* element, bool add, bool announce)
{
    QV_ASSERT_TEXT(element != nullptr, "element!=NULL", lmMMI);
    // Selecting ends a run of repeated recalls, so RecallGroup sets m_LastGroup again once it is
    // done.
    m_LastGroup = -1;
    if (add)
    {
        const auto [found, index] = GetSelectionIndex(element);
        if (found)
            return index;
    }
    else
        ClearSelection();
    // Has to come before AppendToSelection, which writes to the next slot without checking for
    // room.
    if (m_SelectionCount >= c_SelectionSize)
        return c_SelectionSize;
    const int32_t index = m_SelectionCount;
    AppendToSelection(element);
    CancelAction();
    // An element of another owner is heard in any state, an own one only while alive. Help needs a
    // selection of exactly one, so members added after the first do not call it up.
    if (announce)
    {
        if (!IsElementMine(element))
            PlayElementSound(c_SelectOtherSound, element->GetUniqueID());
        else if (Alive(element))
        {
            PlayElementSound(c_SelectMineSound, element->GetUniqueID());
            if (m_SelectionCount == 1 && element->IsElementOfType(c_HeroType))
                ShowEventHelp(c_HeroHelpEvent);
            else if (m_SelectionCount == 1 && element->IsElementOfType(c_TraderType))
                ShowEventHelp(c_TraderHelpEvent);
        }
    }
    return index;
}

void DMMIHandler::AppendToSelection(CBaseElement* element)
{
    const int32_t index = m_SelectionCount;
    m_Selection[size_t(index)] = element->GetUniqueID();
    CAnimationEffect& marker = m_SelectionMarkers[size_t(index)];
    // Slots are reused, so each starts from a fresh effect instead of the previous element's.
    marker = CAnimationEffect{};
    {
        CCriticalSectionLock hold(element->GetLock());
        element->AddAnimationEffect(&marker);
    }
    ++m_SelectionCount;
}

void DMMIHandler::DeselectElement(CBaseElement* element)
{
    QV_ASSERT_TEXT(element != nullptr, "element!=NULL", lmMMI);
    const auto [found, index] = GetSelectionIndex(element);
    if (!found)
        return;
    {
        CCriticalSectionLock hold(element->GetLock());
        element->RemoveAnimationEffect(&m_SelectionMarkers[size_t(index)]);
    }
    // Closes the gap so that the used slots stay contiguous and in order: with A, B, C selected
    // and B leaving, C moves to slot 1 and slot 2 becomes null.
    for (int32_t i = index; i + 1 < m_SelectionCount; ++i)
    {
        m_Selection[size_t(i)] = m_Selection[size_t(i + 1)];
        m_SelectionMarkers[size_t(i)] = m_SelectionMarkers[size_t(i + 1)];
    }
    --m_SelectionCount;
    m_Selection[size_t(m_SelectionCount)] = NullElementID;
    if (m_SelectionCount == 0)
        CancelAction();
}

// Resets the click mode, action, target and cursor as well, even when nothing was selected.
void DMMIHandler::ClearSelection()
{
    for (int32_t i = 0; i < m_SelectionCount; ++i)
    {
        // An element that is gone took its mark with it.
        if (CBaseElement* element = FindBase(m_Selection[size_t(i)]))
        {
            CCriticalSectionLock hold(element->GetLock());
            element->RemoveAnimationEffect(&m_SelectionMarkers[size_t(i)]);
        }
        m_Selection[size_t(i)] = NullElementID;
    }
    m_SelectionCount = 0;
    m_ClickMode = cmNone;
    CancelAction();
    ClearActionTarget();
    SetCursorIndex(0, true);
}

// Null without a desktop or a fitting child; a child with the right name but another class is
// passed over and the search goes on.
DInfoUnit* DMMIHandler::GetInfoScreen() const
{
    // A view, so the name's length is not counted again for every child.
    constexpr std::u16string_view name = u"Info Screen";
    if (m_GameDesktop)
        for (DWnd* child : m_GameDesktop->GetChildren())
            if (child->GetName() == name)
                if (auto* info = dynamic_cast<DInfoUnit*>(child))
                    return info;
    return nullptr;
}

// An empty selection hides the info screen, any other shows it. The tree is refreshed after this
// tick scope ends.
void DMMIHandler::RefreshSelectionInfo(bool refreshTree)
{
    // The info screen shows the selection.
    if (DInfoUnit* info = GetInfoScreen())
    {
        TTickHold tick;
        if (m_SelectionCount == 0)
            (void)info->Hide();
        else
        {
            if (!info->IsVisible())
                (void)info->Show();
            info->SetElement(nullptr);
        }
    }
    if (refreshTree)
        RefreshTree();
}

// A null element clears the current one. The refresh runs while m_CurrentElement still holds the
// previous id.
void DMMIHandler::SetCurrentElement(CBaseElement* element, int32_t value, bool refresh)
{
    if (refresh)
    {
        RefreshSelectionInfo(true);
        m_LastGroup = -1;
    }
    m_CurrentElement = element ? element->GetUniqueID() : NullElementID;
    m_CurrentElementValue = value;
    CancelAction();
}

// Overwrites the group with the fighting elements of the selection. With nothing selected the
// group becomes empty, and that is saved too.
void DMMIHandler::StoreGroup(int32_t group)
{
    if (group < 0 || group >= c_SelectionGroups)
        return;
    {
        TTickHold tick;
        TSelectionGroup& g = m_Groups[size_t(group)];
        g = TSelectionGroup{};
        if (m_SelectionCount == 0)
            m_LastGroup = -1;
        else
        {
            for (int32_t i = 0; i < m_SelectionCount; ++i)
            {
                CBaseElement* element = GetSelected(i);
                if (element && element->IsElementOfType(c_FightingType))
                    g.m_Members[size_t(g.m_Count++)] = element->GetUniqueID();
            }
            // The voice is drawn from the whole selection, including elements that did not go into
            // the group.
            if (CBaseElement* speaker = GetSelected(int32_t(Random(uint32_t(m_SelectionCount)))))
                PlayElementSound(IsElementMine(speaker) ? c_SelectMineSound : c_SelectOtherSound,
                                 speaker->GetUniqueID());
            m_LastGroup = group;
        }
    }
    // Written after the tick lock is released, so file access does not lengthen the time it is
    // held.
    SaveGroup(group);
}

// An empty group leaves the selection as it is. Recalling the same group again within
// c_RecallCentreMs also centres the view on its first member.
void DMMIHandler::RecallGroup(int32_t group)
{
    if (group < 0 || group >= c_SelectionGroups || m_Groups[size_t(group)].m_Count == 0)
        return;
    // Selecting forgets the last group, so it is read first.
    const int32_t last = m_LastGroup;
    TUniqueID first = NullElementID;
    {
        TTickHold tick;
        ClearSelection();
        const TSelectionGroup& g = m_Groups[size_t(group)];
        // An index into the members, so if that member is gone the group comes back without a
        // sound.
        const int32_t speaker = int32_t(Random(uint32_t(g.m_Count)));
        for (int32_t i = 0; i < g.m_Count; ++i)
            if (CBaseElement* member = FindBase(g.m_Members[size_t(i)]))
                (void)SelectElement(member, true, i == speaker);
        first = g.m_Members[0];
        RefreshSelectionInfo(true);
    }
    const uint32_t now = Now();
    const uint32_t previous = m_GroupRecallTicks[size_t(group)];
    m_GroupRecallTicks[size_t(group)] = now;
    // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 it is
    // 32.
    if (last == group && now - previous < c_RecallCentreMs)
        (void)CenterOnElement(first);
    m_LastGroup = group;
}

// True when the stored groups are not this client's: the version differs, or the owner's id is
// unreadable or names another player. SaveGroup with a negative index writes both keys.
bool DMMIHandler::CheckGroupsOwner()
{
    // Base 16, since SaveGroup writes the version with %X.
    const uint32_t version = uint32_t(std::strtoul(
        GetPrivateProfileStdString("General", "Version", "0", c_SettingsFile).c_str(), nullptr, 16));
    TUniqueID who = NullElementID;
    const std::string whoText = GetPrivateProfileStdString("General", "Who", "", c_SettingsFile);
    const bool parsed = ParseUniqueID(std::u16string(whoText.begin(), whoText.end()), who);
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    const TUniqueID mine = client ? client->GetUniqueID() : NullElementID;
    return version != c_GroupsVersion || !parsed || who != mine;
}

// Resets the groups in the settings file only; m_Groups keeps its content.
void DMMIHandler::ClearGroups()
{
    for (int32_t g = 0; g < c_SelectionGroups; ++g)
    {
        const std::string section = StrPrintf("Group%d", g);
        for (int32_t key = 0; key < c_SelectionSize; ++key)
        {
            const std::string name = std::to_string(key);
            TUniqueID id = NullElementID;
            const std::string text =
                GetPrivateProfileStdString(section.c_str(), name.c_str(), c_NullIdText, c_SettingsFile);
            // A key that already reads as the null id is spared a write, while one that cannot be
            // parsed is overwritten.
            if (ParseUniqueID(std::u16string(text.begin(), text.end()), id) && id == NullElementID)
                continue;
            if (!WritePrivateProfileString(section.c_str(), name.c_str(), c_NullIdText, c_SettingsFile))
                GLog(lmMMI, lsMinor, "Settings: %s could not be written\n", section);
        }
    }
}

// Replaces m_Groups with what the settings file holds. Ids without a living element behind them in
// FindBase are skipped, and the others are packed without gaps.
void DMMIHandler::LoadGroups()
{
    TTickHold tick;
    for (int32_t g = c_SelectionGroups - 1; g >= 0; --g)
    {
        TSelectionGroup& group = m_Groups[size_t(g)];
        group = TSelectionGroup{};
        const std::string section = StrPrintf("Group%d", g);
        for (int32_t key = c_SelectionSize - 1; key >= 0; --key)
        {
            const std::string text = GetPrivateProfileStdString(section.c_str(), std::to_string(key).c_str(),
                                                                c_NullIdText, c_SettingsFile);
            TUniqueID id = NullElementID;
            if (!ParseUniqueID(std::u16string(text.begin(), text.end()), id) || id == NullElementID)
                continue;
            if (FindBase(id))
                group.m_Members[size_t(group.m_Count++)] = id;
        }
    }
}

// A negative index writes the keys CheckGroupsOwner compares, a valid one that group's members,
// and a larger one nothing.
void DMMIHandler::SaveGroup(int32_t group)
{
    bool written = true;
    if (group < 0)
    {
        CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
        // The &= does not short-circuit, so the remaining keys are still written after one has
        // failed.
        written &= WritePrivateProfileString("General", "Version", StrPrintf("%X", c_GroupsVersion).c_str(),
                                             c_SettingsFile);
        written &= WritePrivateProfileString(
            "General", "Who", IdText(client ? client->GetUniqueID() : NullElementID).c_str(), c_SettingsFile);
    }
    else if (group < c_SelectionGroups)
    {
        const TSelectionGroup& g = m_Groups[size_t(group)];
        const std::string section = StrPrintf("Group%d", group);
        for (int32_t key = c_SelectionSize - 1; key >= 0; --key)
        {
            // Unused keys get the null id; otherwise members of an earlier, larger group would
            // come back on loading.
            const TUniqueID id = key < g.m_Count ? g.m_Members[size_t(key)] : NullElementID;
            written &= WritePrivateProfileString(section.c_str(), std::to_string(key).c_str(),
                                                 IdText(id).c_str(), c_SettingsFile);
        }
    }
    if (!written)
        GLog(lmMMI, lsMinor, "Settings: group %d could not be written\n", group);
}

void DMMIHandler::ClearLocations()
{
    for (int32_t key = c_SavedLocations - 1; key >= 0; --key)
    {
        if (!WritePrivateProfileString("Locations", std::to_string(key).c_str(), c_NullLocationText,
                                       c_SettingsFile))
            GLog(lmMMI, lsMinor, "Settings: location %d could not be written\n", key);
        m_Locations[size_t(key)] = TSavedLocation{};
    }
}

// An entry is filled only when all three parts parse, so a damaged line gives an empty location
// and not a half-read one.
void DMMIHandler::LoadLocations()
{
    for (int32_t key = c_SavedLocations - 1; key >= 0; --key)
    {
        TSavedLocation& entry = m_Locations[size_t(key)];
        entry = TSavedLocation{};
        const std::string text = GetPrivateProfileStdString("Locations", std::to_string(key).c_str(),
                                                            c_NullLocationText, c_SettingsFile);
        // "%ld,%ld,%I64X": two 32-bit values and the map's id, nothing else.
        const size_t first = text.find(',');
        // For "120,-45,1F" the commas are at 3 and 7, giving 120, -45 and 1F. Without a first
        // comma second is npos too, so one test covers both.
        const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
        if (second == std::string::npos)
            continue;
        const auto number = [](const std::string& part, int32_t& out) {
            // Eleven characters hold the longest 32-bit value, -2147483648.
            if (part.empty() || part.size() > 11)
                return false;
            char* end = nullptr;
            const long long value = std::strtoll(part.c_str(), &end, 10);
            if (*end != '\0' || value < INT32_MIN || value > INT32_MAX)
                return false;
            out = int32_t(value);
            return true;
        };
        const std::string idText = text.substr(second + 1);
        TSavedLocation read;
        if (!number(text.substr(0, first), read.m_X) ||
            !number(text.substr(first + 1, second - first - 1), read.m_Y) ||
            !ParseUniqueID(std::u16string(idText.begin(), idText.end()), read.m_Map))
            continue;
        entry = read;
    }
}

void DMMIHandler::SaveLocation(int32_t index)
{
    if (index < 0 || index >= c_SavedLocations)
        return;
    const TSavedLocation& entry = m_Locations[size_t(index)];
    const std::string text = StrPrintf("%ld,%ld,%I64X", entry.m_X, entry.m_Y, entry.m_Map);
    if (!WritePrivateProfileString("Locations", std::to_string(index).c_str(), text.c_str(), c_SettingsFile))
        GLog(lmMMI, lsMinor, "Settings: location %d could not be written\n", index);
}

// Changes m_Groups only, not the selection or the settings file. If the new element cannot be
// found, the old id stays.
void DMMIHandler::ReplaceElementInGroups(const TUniqueID& oldId, const TUniqueID& newId)
{
    TTickHold tick;
    if (!FindBase(newId))
        return;
    for (TSelectionGroup& group : m_Groups)
        for (int32_t i = 0; i < group.m_Count; ++i)
            if (group.m_Members[size_t(i)] == oldId)
                group.m_Members[size_t(i)] = newId;
}

// Works in three passes: slots without an element, elements SelectionToPrune rules out, then group
// members. The second dereferences what the first has verified, so the order matters.
void DMMIHandler::PruneSelection()
{
    TTickHold tick;
    // An element that is gone leaves first: nothing else can be asked of it.
    for (int32_t i = m_SelectionCount - 1; i >= 0; --i)
    {
        // Going backwards, the slots that shift down have already been checked, so none is
        // skipped.
        if (FindBase(m_Selection[size_t(i)]))
            continue;
        for (int32_t j = i; j + 1 < m_SelectionCount; ++j)
        {
            m_Selection[size_t(j)] = m_Selection[size_t(j + 1)];
            m_SelectionMarkers[size_t(j)] = m_SelectionMarkers[size_t(j + 1)];
        }
        m_Selection[size_t(--m_SelectionCount)] = NullElementID;
    }
    std::vector<TSelectedElement> described;
    std::vector<CBaseElement*> elements;
    for (int32_t i = 0; i < m_SelectionCount; ++i)
    {
        elements.push_back(GetSelected(i));
        described.push_back(DescribeSelected(*elements.back()));
    }
    // The indices refer to the lists as gathered; passing the element keeps them right while
    // DeselectElement shifts the slots.
    for (const size_t index : SelectionToPrune(described))
        DeselectElement(elements[index]);
    for (int32_t g = 0; g < c_SelectionGroups; ++g)
        PurgeGroup(g);
}
