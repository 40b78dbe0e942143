/*
 * Fills one row of the unit tree from a live element and turns mouse input on that row into game
 * actions. SetText stores a record that holds the element by id, Invalidate looks the element up
 * again and hands it to one of four virtual fill methods, and each of these sets child windows
 * through ShowIf. Elements are read under the timer's tick lock: drawing checks that this thread
 * already holds it, while the click and drop handlers take it themselves. One refresh callback and
 * one fallback set of icon rectangles are shared between lines. A fill must decide on every sign
 * it touches, shown or hidden, because the windows keep their state from the previous element.
 */
#include "faceplate/mmi/DTreeLine.h"
#include <algorithm>
#include <memory>
#include <optional>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/graphics/view/TPickInfo.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/mmi/DInfoUnit.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DStatusBar.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/CTraderUnit.h"
#include "rulebook/unit/CUnitElement.h"

namespace
{
constexpr const char* c_MMIFile = "MMI/MMI.dat";
// Inclusive upper bound: FillUnit draws a race unit with an element state of 15 or lower with the
// dead icon, and one with 16 by its type icon.
constexpr int32_t c_DeadFrom = 15;
// Element type that a left click selects directly instead of starting a drag.
constexpr uint8_t c_PlayerType = 2;

// Holds the one callback that the lines share. As a function-local static it is built on first
// use, so it does not depend on the initialisation order of other files; it stays empty until
// SetTreeRefresh is called.
std::function<void()>& TreeRefresh()
{
    static std::function<void()> s_Refresh;
    return s_Refresh;
}

// Gives null for the null id, for an id that is no longer found and for an object that is not a
// CBaseElement. Callers resolve the id on each use instead of keeping the pointer, since the
// element may be gone by the next event.
CBaseElement* Resolve(const TUniqueID& id)
{
    return id == NullElementID ? nullptr : dynamic_cast<CBaseElement*>(FindElementByID(id));
}

bool IsOfType(const CBaseElement* element, uint8_t type)
{
    return element && element->IsElementOfType(type);
}

CPlayerElement* ClientPlayer()
{
    return CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
}

// The client is tested first: without that test, an element with no owner would match a missing
// client, null against null.
bool IsClientsElement(CBaseElement* element)
{
    CPlayerElement* client = ClientPlayer();
    return client && element && element->GetOwnerPtr() == client;
}

// The hostility of `from` towards `to` by the player rule (0 for one player, neutral towards
// the World element).
int32_t HostilityOf(CMapLocatedElement& from, CMapLocatedElement& to)
{
    CDiplomacy* diplomacy = CoreGlobals ? CoreGlobals->GetDiplomacy() : nullptr;
    // Without a diplomacy table only an element compared with itself counts as friendly; every
    // other pair gets the World hostility.
    if (!diplomacy)
        return &from == &to ? 0 : CPlayerElement::c_WorldHostility;
    return CPlayerElement::HostilityBetween(*diplomacy, from, to);
}

// What `player` last proposed to `other` (the table's second value), 0 for itself.
int32_t ProposalOf(CMapLocatedElement& player, CMapLocatedElement& other)
{
    if (&player == &other)
        return 0;
    // A missing table gives -1, which callers compare with a hostility like any other value.
    CDiplomacy* diplomacy = CoreGlobals ? CoreGlobals->GetDiplomacy() : nullptr;
    return diplomacy ? diplomacy->GetProposal(player, other) : -1;
}

bool IsDialogOpen(DMMIHandler& mmi)
{
    return mmi.GetInfoDialog() && mmi.GetInfoDialog()->IsOpen();
}

// Builds the pick that a click on the element in the world would give, so the tree can reuse the
// controller's world click handlers. An element without a map position leaves the location at its
// default.
TPickInfo PickOf(CBaseElement& element)
{
    TPickInfo pick;
    pick.m_Elements.push_back(&element);
    if (auto* located = dynamic_cast<CMapLocatedElement*>(&element))
        pick.m_Location = located->GetPositionRec();
    return pick;
}

int32_t ReadMMIInt(const char* key, int32_t fallback)
{
    return CoreGlobals ? CoreGlobals->GetIntFromStringTable("MMI", key, fallback, c_MMIFile) : fallback;
}

// Reads elements on the interface thread: the tick lock where there is a timer.
class TTickHold
{
public:
    // The scope is emplaced only when a timer exists, and the optional's destructor releases it.
    // Declare a TTickHold before the first element is resolved and keep it alive while the pointer
    // is used.
    TTickHold()
    {
        if (CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr)
            m_Scope.emplace(*timer, tlhNone);
    }

private:
    std::optional<CTickLockScope> m_Scope;
};
}  // namespace

// Icons ---------------------------------------------------------------------------------

TTreeLineIcons TTreeLineIcons::Read()
{
    TTreeLineIcons icons;
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    // Returns with m_Read still false, which lets Shared try again once there is a controller.
    if (!mmi)
        return icons;
    const auto read = [&](const std::string& section) {
        // ReadRect hands over ownership of the rectangle; it is copied out here and freed when the
        // lambda returns.
        std::unique_ptr<TGfxRect> rect = mmi->ReadRect(section.c_str(), "texNormal", nullptr);
        return rect ? *rect : TGfxRect{};
    };
    for (size_t i = 0; i < icons.m_Rank.size(); ++i)
        icons.m_Rank[i] = read("Tree Line Rank" + std::to_string(i));
    icons.m_TradeDialog = read("Tree Unit Trade Dialog Def");
    for (size_t i = 0; i < icons.m_Diplomacy.size(); ++i)
        icons.m_Diplomacy[i] = read("Tree Line Diplomacy" + std::to_string(i));
    for (size_t i = 0; i < icons.m_Formation.size(); ++i)
        icons.m_Formation[i] = read("Tree Line Formation" + std::to_string(i));
    for (size_t i = 0; i < icons.m_GroupDuty.size(); ++i)
        icons.m_GroupDuty[i] = read("Tree Line GroupDuty" + std::to_string(i));
    icons.m_Read = true;
    return icons;
}

const TTreeLineIcons& TTreeLineIcons::Shared()
{
    // The static object is filled in place, so references handed out before the controller existed
    // see the real rectangles later. Once m_Read is set the window file is not read again through
    // this path.
    static TTreeLineIcons s_Icons;
    if (!s_Icons.m_Read && DMMIHandler::GetInstance())
        s_Icons = Read();
    return s_Icons;
}

// DTreeLine -----------------------------------------------------------------------------

DTreeLine::DTreeLine()
{
    // Without the core globals both settings fall back to their defaults, a name length of 5 and
    // 16 banners.
    m_MaxNameLength = NameLengthFromSetting(ReadMMIInt("MaxTreeNameLength", c_DefaultMaxNameLength));
    m_BannerCount = BannerCountFromSetting(ReadMMIInt("BannerCount", c_DefaultBannerCount));
}

int32_t DTreeLine::NameLengthFromSetting(int32_t setting)
{
    // A negative length must not get through: SetText converts it to size_t, where it would become
    // huge and leave the name uncut. A length of 0 is allowed and reduces a non-empty name to the
    // three dots.
    return std::clamp(setting, 0, c_LongestNameLength);
}

int32_t DTreeLine::BannerCountFromSetting(int32_t setting)
{
    // A count of 0 would leave the banner cell undefined.
    return std::max(setting, 1);
}

DTreeLine::~DTreeLine() = default;

void DTreeLine::SetTreeRefresh(std::function<void()> refresh)
{
    TreeRefresh() = std::move(refresh);
}

// Does nothing until a tree window has registered its callback.
void DTreeLine::RefreshTreeWindow()
{
    if (TreeRefresh())
        TreeRefresh()();
}

bool DTreeLine::IsBlinkTick()
{
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer && (timer->GetCurrentTimeTick() & 1) != 0;
}

bool DTreeLine::CanReadElements()
{
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return !timer || timer->GetTickLock().IsLockedByThisThread();
}

// Steps through 2, 3, 4, 0 and back to 2. A value outside this cycle, such as 1, enters it at 2.
int32_t DTreeLine::NextFormation(int32_t formation)
{
    switch (formation)
    {
    case 2:
        return 3;
    case 3:
        return 4;
    case 4:
        return 0;
    case 0:
        return 2;
    default:
        return 2;
    }
}

// The duty sits in the top four bits of the value, and the result is the plain number, not shifted
// back: 0x20000005 >> 28 is 2, so the next duty is 3. Duty 3 and anything above it return to 0.
int32_t DTreeLine::NextDuty(uint32_t duty)
{
    if (duty > 0x4FFFFFFF)
        return 0;
    switch (duty >> 28)
    {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 3;
    default:
        return 0;
    }
}

// Maps the formation to an index into the four formation rectangles; 0 and unknown formations
// share icon 3.
int32_t DTreeLine::FormationIcon(int32_t formation)
{
    switch (formation)
    {
    case 2:
        return 1;
    case 3:
        return 0;
    case 4:
        return 2;
    default:
        return 3;
    }
}

int32_t DTreeLine::DutyIcon(uint32_t duty)
{
    // Keeps the index below within the four entries, as 0x3FFFFFFF >> 28 is 3. Larger values get
    // icon 1, the same as duty 0.
    if (duty > 0x3FFFFFFF)
        return 1;
    // Indexed by duty, giving the icon number: 0x20000000 is duty 2 and shows icon 0.
    constexpr int32_t c_Icons[4] = {1, 2, 0, 3};
    return c_Icons[duty >> 28];
}

const TTreeLineIcons& DTreeLine::Icons() const
{
    return m_Icons ? *m_Icons : TTreeLineIcons::Shared();
}

CBaseElement* DTreeLine::GetElement() const
{
    return Resolve(m_Record.m_Element);
}

bool DTreeLine::IsSelected() const
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi || m_Record.m_Element == NullElementID)
        return false;
    // The selection value must match too, so two lines that name the same element with different
    // values are not highlighted together.
    if (mmi->GetCurrentElement() == m_Record.m_Element &&
        mmi->GetCurrentElementValue() == m_Record.m_SelectionValue)
        return true;
    // The multiple selection stores ids without a value, so only a line whose value is 0 can be
    // matched against it.
    if (m_Record.m_SelectionValue != 0)
        return false;
    int32_t count = 0;
    const auto& selection = mmi->EditSelection(count);
    // Bounded by the reported count and by the container's size, whichever is smaller.
    for (int32_t i = 0; i < count && i < int32_t(selection.size()); ++i)
        if (selection[size_t(i)] == m_Record.m_Element)
            return true;
    return false;
}

bool DTreeLine::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    // The result comes from the base window alone. The two signs made below may stay null without
    // a controller, which ShowIf tolerates.
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    if (DMMIHandler* mmi = DMMIHandler::GetInstance())
    {
        m_PromoteSign = mmi->CreateWndFromDat(u"Tree Line Promote", this, 0);
        m_SanctuarySign = mmi->CreateWndFromDat(u"Tree Line Sanctuary", this, 0);
    }
    return made;
}

void DTreeLine::SetText(const TTreeLineData& record, int32_t mode)
{
    // The record is stored first because GetElement resolves the id from m_Record.
    m_Record = record;
    m_Mode = mode;
    CBaseElement* element = CanReadElements() ? GetElement() : nullptr;
    // The names passed in are not kept: they are cleared if the element is gone or the tick lock
    // is not held, and otherwise replaced by the element's own name.
    if (!element)
    {
        m_Record.m_FullName.clear();
        m_Record.m_Text.clear();
        return;
    }
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    m_Record.m_FullName = mmi ? mmi->GetElementName(element) : element->GetName();
    // Lengths count UTF-16 units. With a limit of 5, "Scout" stays whole and "Warrior" becomes
    // "Warri...", so the shown text can be three units longer than the limit.
    if (int32_t(m_Record.m_FullName.size()) <= m_MaxNameLength)
        m_Record.m_Text = m_Record.m_FullName;
    else
        m_Record.m_Text = m_Record.m_FullName.substr(0, size_t(m_MaxNameLength)) + u"...";
}

int32_t DTreeLine::WindowTexture()
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    return mmi ? mmi->GetWindowTexture() : -1;
}

// Accepts null, because not every kind of line has every child window, and calls Show or Hide only
// on a real change.
void DTreeLine::ShowIf(DWnd* window, bool shown)
{
    if (window && window->IsVisible() != shown)
        (void)(shown ? window->Show() : window->Hide());
}

void DTreeLine::ShowTypeIcon(CBaseElement* element, int32_t icon)
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!m_Icon || !mmi)
        return;
    const ResManager& resources = mmi->GetResources();
    // A negative icon asks for the element's own type and subtype. With no element the negative
    // value is raised to 0, so the sheet's first icon appears; an icon of 0 or more wins even when
    // an element is given.
    const TGfxRect rect = element && icon < 0
                              ? resources.GetTypeIconRect(element->GetType(), element->GetSubType(), m_IconSize)
                              : resources.GetIconRect(std::max(icon, 0), m_IconSize);
    m_Icon->SetTexture(mmi->GetIconTexture(), &rect);
    ShowIf(m_Icon, true);
}

// Covers the four state signs only; the ally, under attack and trade windows are left to the
// calling fill method.
void DTreeLine::HideSigns()
{
    for (DWnd* sign : {m_InjuredSign, m_SanctuarySign, m_LevelSign, m_PromoteSign})
        ShowIf(sign, false);
}

void DTreeLine::Invalidate()
{
    // Changing a child during a fill can invalidate this line again. The flag sends such a nested
    // call straight to the base class, which stops endless recursion; it must be set before the
    // first ShowIf and cleared after Fill.
    if (m_Filling || !CanReadElements())
    {
        DWnd::Invalidate();
        return;
    }
    m_Filling = true;
    ShowIf(m_Highlight, IsSelected());
    (void)SetHelpText(m_Record.m_FullName);
    Fill(GetElement());
    m_Filling = false;
    DWnd::Invalidate();
}

// The order of the tests decides the method, as an element may answer to more than one type. An
// element whose exact type is cetContentPlayer is kept out of the player branch, and it goes to
// FillOther, as does null.
void DTreeLine::Fill(CBaseElement* element)
{
    if (IsOfType(element, cetUnitElement))
        FillUnit(element);
    else if (IsOfType(element, cetPlaceElement))
        FillPlace(element);
    else if (element && element->IsElementOfType(cetContentPlayer) && element->GetType() != cetContentPlayer)
        FillPlayer(element);
    else
        FillOther(element);
}

void DTreeLine::FillOther(CBaseElement* element)
{
    HideSigns();
    // The casts give the list a single element type; without them the braces mix DStatusBar and
    // DWnd pointers and the loop does not compile.
    for (DWnd* window : {static_cast<DWnd*>(m_LifeBar), static_cast<DWnd*>(m_SunpowerBar), m_UnderAttack, m_Ally,
                         m_TradeWanted, m_BannerIcon})
        ShowIf(window, false);
    ShowTypeIcon(element, element ? -1 : 0);
}

// Chooses the state sign from one of four cases in order: inside a sanctuary, inside a mineral,
// life above the injured threshold, and injured. The first match wins, so a wounded unit in a
// sanctuary shows the sanctuary sign and not the injured one. Trade sign, bars, banner and type
// icon follow whichever case was taken.
void DTreeLine::FillUnit(CBaseElement* element)
{
    auto* unit = dynamic_cast<CUnitElement*>(element);
    if (!unit)
    {
        FillOther(element);
        return;
    }
    CPlayerElement* client = ClientPlayer();
    // 1
    ShowIf(m_LifeBar, true);
    ShowIf(m_SunpowerBar, true);
    ShowIf(m_Ally, false);
    ShowIf(m_UnderAttack, m_Record.m_Alert != 0);
    // The map a unit stands on can itself be an element, which the casts below test. A null or
    // ordinary map fails both tests and leaves the choice to the unit's life.
    const CMapLocation where = unit->GetPositionRec();
    const bool mine = IsClientsElement(unit);
    // Remember which sign was shown, so that the dead icon further down can take it away again.
    bool levelShown = false, injuredShown = false;
    if (IsOfType(dynamic_cast<CBaseElement*>(where.Map), cetSanctuary))
    {
        // 2
        ShowIf(m_SanctuarySign, true);
        for (DWnd* sign : {m_InjuredSign, m_LevelSign, m_PromoteSign})
            ShowIf(sign, false);
    }
    else if (IsOfType(dynamic_cast<CBaseElement*>(where.Map), cetMineral))
    {
        // 3
        ShowIf(m_SanctuarySign, false);
        auto* owner = dynamic_cast<CMapLocatedElement*>(unit->GetOwnerPtr());
        // Tells whose unit is in the mineral: the ally sign stands for an owner with a hostility
        // of 31 or less towards the client.
        ShowIf(m_Ally, owner && client && HostilityOf(*owner, *client) <= c_AllyHostilityMax);
        if (mine)
        {
            // The client's own units also pass the hostility test, so the ally sign is taken back
            // and the sanctuary sign marks them instead.
            ShowIf(m_Ally, false);
            ShowIf(m_SanctuarySign, true);
        }
        for (DWnd* sign : {m_InjuredSign, m_LevelSign, m_PromoteSign})
            ShowIf(sign, false);
    }
    else if (unit->GetLife() > unit->GetMaxLife() * CFightingElement::s_InjuredThreshHoldPer / 100)
    {
        // 4
        ShowIf(m_SanctuarySign, false);
        // Reached only with life strictly above the threshold share of the maximum; life exactly
        // at the threshold counts as injured.
        ShowIf(m_InjuredSign, false);
        auto* race = IsOfType(unit, cetRaceUnit) ? dynamic_cast<CRaceUnit*>(unit) : nullptr;
        // A unit that can advance in rank gets the level sign, which excludes the promote sign.
        // Summoned units never get the level sign here.
        if (race && !race->IsSummoned() && race->CanAdvanceRank())
        {
            ShowIf(m_LevelSign, true);
            ShowIf(m_PromoteSign, false);
            levelShown = true;
        }
        else
        {
            ShowIf(m_LevelSign, false);
            auto* avatar = race && IsOfType(dynamic_cast<CBaseElement*>(race->GetOwnerPtr()), cetAvatarPlayer)
                               ? dynamic_cast<CAvatarPlayer*>(race->GetOwnerPtr())
                               : nullptr;
            // Needs all of these: an avatar player as owner, rank 3, at least the experience of
            // rank table entry 4, and the avatar's own permission. The avatar test comes first and
            // also guards race, since avatar is null whenever race is.
            const bool promote = avatar && race->GetRank() == c_PromoteRank &&
                                 race->GetExperience() >= CFightingElement::s_RankTable[c_PromoteRankEntry].m_Experience &&
                                 avatar->CanPromote();
            ShowIf(m_PromoteSign, promote);
        }
    }
    else
    {
        // 5
        ShowIf(m_SanctuarySign, false);
        ShowIf(m_LevelSign, false);
        ShowIf(m_PromoteSign, false);
        ShowIf(m_InjuredSign, true);
        injuredShown = true;
    }
    // 6
    auto* trader = mine && IsOfType(unit, CTraderUnit::c_ElementType) ? dynamic_cast<CTraderUnit*>(unit) : nullptr;
    // The trader pointer is set only for the client's own units, so another player's pending offer
    // is not revealed.
    ShowIf(m_TradeWanted, trader && trader->GetTradeState() == OFFER_RECEIVED);
    // 7
    if (m_LifeBar)
        m_LifeBar->SetValue(unit->GetLife(), unit->GetMaxLife());
    if (m_SunpowerBar)
        m_SunpowerBar->SetValue(unit->GetSunpower(), unit->GetMaxSunpower());
    // 8
    if (IsOfType(unit, cetRaceUnit))
    {
        auto* hero = IsOfType(unit, cetHeroUnit) ? dynamic_cast<CHeroUnit*>(unit) : nullptr;
        const int32_t banner = hero ? hero->GetBanner() : 0;
        if (banner == 0)
            ShowIf(m_BannerIcon, false);
        else if (m_BannerIcon)
        {
            // Banners are numbered from 1, lie side by side 36 wide and wrap after m_BannerCount.
            // With 16 banners, number 2 gives 1 * 36 + 1 = 37, so the cell runs from 37 to 73;
            // number 17 wraps to the first cell at 1.
            const int32_t left = ((banner - 1) % m_BannerCount) * c_BannerWidth + 1;
            m_BannerCell = TGfxRect{left, c_BannerTop, left + c_BannerWidth, c_BannerBottom};
            m_BannerIcon->SetTexture(WindowTexture(), &m_BannerCell);
            ShowIf(m_BannerIcon, true);
        }
        if (int32_t(unit->GetElementState()) <= c_DeadFrom)
        {
            // A negative or missing icon number is not involved here: the null element and icon 51
            // pick the dead picture straight from the sheet.
            ShowTypeIcon(nullptr, c_DeadIcon);
            if (injuredShown)
                ShowIf(m_InjuredSign, false);
            if (levelShown)
                ShowIf(m_LevelSign, false);
            // Leaving here keeps the type icon at the end from replacing the dead icon.
            return;
        }
    }
    else
        ShowIf(m_BannerIcon, false);
    // 9
    ShowTypeIcon(unit);
}

void DTreeLine::FillPlace(CBaseElement* element)
{
    HideSigns();
    // If the cast fails the life bar is still shown, with the value it had before.
    auto* place = dynamic_cast<CFightingElement*>(element);
    ShowIf(m_LifeBar, true);
    if (m_LifeBar && place)
        m_LifeBar->SetValue(place->GetLife(), place->GetMaxLife());
    ShowIf(m_SunpowerBar, false);
    ShowIf(m_Ally, false);
    ShowIf(m_UnderAttack, m_Record.m_Alert != 0);
    ShowIf(m_TradeWanted, false);
    ShowIf(m_BannerIcon, false);
    ShowTypeIcon(element);
}

void DTreeLine::FillPlayer(CBaseElement* element)
{
    HideSigns();
    ShowIf(m_LifeBar, false);
    ShowIf(m_SunpowerBar, false);
    ShowIf(m_BannerIcon, false);
    ShowIf(m_UnderAttack, m_Record.m_Alert != 0);
    CPlayerElement* client = ClientPlayer();
    auto* player = dynamic_cast<CMapLocatedElement*>(element);
    // Compared after converting to CBaseElement, so both sides point to the same base object.
    const bool local = client && element == static_cast<CBaseElement*>(client);
    // Stays true for the client's own line and when there is no client to compare with.
    bool ally = true;
    // The World element is never shown as an ally, whatever its hostility; other players must be
    // at 31 or below.
    if (!local && player && client)
        ally = !(player->GetUniqueID() == WorldElementID || HostilityOf(*player, *client) > c_AllyHostilityMax);
    ShowIf(m_Ally, ally);
    bool tradeWanted = false;
    if (!local && player && client)
        tradeWanted = ProposalOf(*player, *client) != HostilityOf(*client, *player);
    ShowIf(m_TradeWanted, tradeWanted);
    ShowTypeIcon(element);
}

bool DTreeLine::OnMouseMove(uint32_t keys, int32_t x, int32_t y)
{
    if (m_Record.m_InTree != 0)
    {
        // The unit tree scrolls while an element is dragged over the lines.
        DWnd* tree = GetParent();
        // Skips the enclosing lines, since a compact line sits inside a DTreeLineMulti, and stops
        // at the first ancestor of another kind. The coordinates are passed on unchanged.
        while (tree && (dynamic_cast<DTreeLine*>(tree) || dynamic_cast<DTreeLineMulti*>(tree)))
            tree = tree->GetParent();
        if (tree)
            (void)tree->OnMouseMove(keys, x, y);
    }
    return DWnd::OnMouseMove(keys, x, y);
}

bool DTreeLine::OnLButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return DWnd::OnLButtonDown(keys, x, y);
    // Held until the method returns, so the element stays readable through the controller calls
    // and the tree refresh.
    TTickHold tick;
    CBaseElement* element = GetElement();
    // Players and lines with a selection value are selected at once and never dragged.
    if (element && (element->IsElementOfType(c_PlayerType) || m_Record.m_SelectionValue != 0))
    {
        mmi->SetCurrentElement(element, m_Record.m_SelectionValue, !IsDialogOpen(*mmi));
        RefreshTreeWindow();
        return true;
    }
    // A fighting element starts a drag on the button press itself, so a plain click also passes
    // through here. The drag object carries the id, and OnDrop resolves it again.
    if (IsOfType(element, cetFightingElement))
    {
        TDragObject drag;
        drag.m_Kind = dkUnit;
        drag.m_Element = element->GetUniqueID();
        mmi->StartDrag(drag, x, y);
        if (DWnd* icon = mmi->GetDragWindow())
        {
            const TGfxRect rect =
                mmi->GetResources().GetTypeIconRect(element->GetType(), element->GetSubType(), c_DragIconSize);
            icon->SetTexture(mmi->GetIconTexture(), &rect);
            icon->SetText(u"");
        }
        // With the information dialog open the press only starts the drag and does not act as a
        // click in the world.
        if (!IsDialogOpen(*mmi))
            mmi->OnWorldLeftClick(keys, PickOf(*element));
    }
    RefreshTreeWindow();
    return true;
}

bool DTreeLine::OnRButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    if (DMMIHandler* mmi = DMMIHandler::GetInstance())
    {
        TTickHold tick;
        CBaseElement* element = GetElement();
        // An open information dialog suppresses the world action, but the base window still gets
        // the click below.
        if (element && !IsDialogOpen(*mmi))
            mmi->OnWorldRightClick(keys, PickOf(*element));
    }
    return DWnd::OnRButtonDown(keys, x, y);
}

bool DTreeLine::OnLButtonDblClk(uint32_t keys, int32_t x, int32_t y)
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    // Tests the id and not the element: a line whose element has since gone still consumes the
    // double click further down.
    if (!mmi || m_Record.m_Element == NullElementID)
        return DWnd::OnLButtonDblClk(keys, x, y);
    (void)mmi->CenterOnElement(m_Record.m_Element);
    TTickHold tick;
    CBaseElement* element = GetElement();
    CPlayerElement* client = ClientPlayer();
    if (!element)
        return true;
    auto* trader = IsClientsElement(element) && IsOfType(element, CTraderUnit::c_ElementType) ? dynamic_cast<CTraderUnit*>(element)
                                                                                              : nullptr;
    // The client's own trader with an offer opens the trade dialog with the other party. The click
    // counts as handled even when that party can no longer be resolved or there is no dialog.
    if (trader && trader->GetTradeState() == OFFER_RECEIVED)
    {
        const CTraderUnit::TOffer* offer = trader->GetOffer();
        CBaseElement* partner = offer ? Resolve(offer->m_Other) : nullptr;
        if (partner && mmi->GetInfoDialog())
        {
            // The trade state is set before the dialog is opened for the pair.
            mmi->GetInfoDialog()->SetTradeState(2);
            (void)mmi->GetInfoDialog()->OpenFor(trader, partner, dtTrade, 0, 0, 0);
        }
        return true;
    }
    auto* player = dynamic_cast<CMapLocatedElement*>(element);
    // The same comparison that lights the trade sign in FillPlayer, so the panel opens for the
    // lines that show a pending proposal.
    if (player && client && element != static_cast<CBaseElement*>(client) &&
        element->IsElementOfType(cetContentPlayer) && element->GetType() != cetContentPlayer &&
        ProposalOf(*player, *client) != HostilityOf(*client, *player))
    {
        if (DWnd* desktop = mmi->GetGameDesktop())
            for (DWnd* child : desktop->GetChildren())
                if (auto* info = dynamic_cast<DInfoUnit*>(child))
                {
                    info->ShowSubPanel();
                    // Only the first DInfoUnit on the desktop is used, and the child list is not
                    // walked any further after the call.
                    break;
                }
    }
    return true;
}

bool DTreeLine::OnDrop(uint32_t keys, int32_t x, int32_t y, DWnd* dragged)
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi || mmi->EditDragObject().m_Kind != dkUnit)
        return DWnd::OnDrop(keys, x, y, dragged);
    TTickHold tick;
    CBaseElement* dropped = Resolve(mmi->EditDragObject().m_Element);
    CBaseElement* element = GetElement();
    // The dropped unit must belong to the client, and the target must be another of the client's
    // elements or the client player itself. Anything else, including a unit dropped on its own
    // line, goes to the base window.
    if (!dropped || !element || dropped == element || !IsClientsElement(dropped) ||
        !(IsClientsElement(element) || element == static_cast<CBaseElement*>(ClientPlayer())))
        return DWnd::OnDrop(keys, x, y, dragged);
    // Dropping on the player's line names the unit as its own target instead of placing it under
    // another element.
    if (element->IsElementOfType(cetContentPlayer))
        mmi->StartTakeCommandOf(dropped, dropped);
    else
        mmi->StartTakeCommandOf(dropped, element);
    RefreshTreeWindow();
    return true;
}
