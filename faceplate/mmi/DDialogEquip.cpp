/*
 * Lists the goods a city building offers the chosen unit, shows the details of one of them and
 * sends the order. Fill drives the page: it works out the kind of shop, lets one of the List
 * methods write the rows, restores the selection and scroll position, and then has the lines and
 * details redrawn. Rows are the offers, while lines are the few windows on screen, each holding
 * the number of the row it shows. ShowSelected alone decides whether OK may be pressed for a row,
 * from price, funds, purchase rights, a pending reply and a short lock-out. A smithium order waits
 * for OnContentReply, whereas unit orders relist at once.
 */
#include "faceplate/mmi/DDialogEquip.h"
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/DElementView.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/city/CSmithium.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/market/CEquipmentSystem.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/unit/CTraderUnit.h"

namespace
{
// Element type numbers that ShopOf and Fill pass to IsElementOfType.
constexpr uint8_t c_SmithiumType = 59;
constexpr uint8_t c_WorkShopType = 60;
constexpr uint8_t c_ParnassiumType = 61;
constexpr uint8_t c_AcademiumType = 63;
constexpr uint8_t c_FightingType = 32;
// Sheet numbers for the icon lookups. The unit sheet also sets the size of the icon in each line,
// whichever shop is open.
constexpr int32_t c_UnitIconSheet = 3;
constexpr int32_t c_EquipmentIconSheet = 4;
constexpr int32_t c_SkillIconSheet = 5;
// Texture slot of the large picture that the smithium shows in place of a model.
constexpr size_t c_PictureTexture = 2;
constexpr uint32_t c_LabelFlags = 0x62;
constexpr uint32_t c_LineFlags = 0x215A;
constexpr uint32_t c_FrameFlags = 0x214A;
constexpr uint32_t c_IconFlags = 0x162;
constexpr uint32_t c_IconTextFormat = 0xA;
constexpr uint32_t c_IconShadow = 0x96000000;
// Attribute of a race unit's prototype that is printed on its icon in the parnassium list.
constexpr int32_t c_LevelAttribute = 12;
// Models of graphic kind 4 stand on a base of this height in the view's model units.
constexpr float c_RaisedModelHeight = 1.0f;
constexpr uint8_t c_RaisedGraphicKind = 4;
// The CTraderUnit subtype that is viewed from the raised height as well, whatever its graphic
// kind.
constexpr uint8_t c_CarriageSubtype = 3;

// Null while the core or content globals are absent, so callers test the result before use.
CSkillSystem* Skills()
{
    CContentGlobals* content = CoreGlobals ? CoreGlobals->GetContentGlobals() : nullptr;
    return content ? content->GetSkillSystem() : nullptr;
}

// Asks for the prototype only once the type is known to be registered; otherwise the result is
// null, and callers then leave out what depends on it.
CEngineElement* Prototype(uint8_t type, uint8_t subtype)
{
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    return types && types->IsRegistered(type) ? types->GetPrototype(type, subtype) : nullptr;
}

// The piece of kind `kind` in `index` of its table; null for an empty or unknown slot.
const CWearable* Wearable(const CEquipmentSystem& system, int32_t kind, int32_t index)
{
    switch (kind)
    {
    case CWearable::c_ArmorKind:
        // The maximum is itself a valid index, hence <=. With a maximum of 4, index 4 gives a
        // piece, while 5 and -1 give null.
        return index >= 0 && index <= system.GetMaxArmor() ? &system.GetArmor(index) : nullptr;
    case CWearable::c_ShieldKind:
        return index >= 0 && index <= system.GetMaxShield() ? &system.GetShield(index) : nullptr;
    default:
        return system.FindWeapon(index);
    }
}

// The unit's current piece of a kind: armour, shield, else the weapon.
int32_t WornIndex(CRaceUnit& unit, int32_t kind)
{
    switch (kind)
    {
    case CWearable::c_ArmorKind:
        return unit.GetArmorIndex();
    case CWearable::c_ShieldKind:
        return unit.GetShieldIndex();
    default:
        return unit.GetWeaponIndex();
    }
}
}  // namespace

DDialogEquip::DDialogEquip() = default;

DDialogEquip::~DDialogEquip() = default;

// Sorts a building by its type number and, for three of the shops, by its class as well. The
// static_casts in the List methods and in Buy rest on that class test. The academium needs only
// the number, because its building is never cast. Null or any other building gives shNone.
DDialogEquip::TShop DDialogEquip::ShopOf(CBaseElement* building)
{
    if (!building)
        return shNone;
    if (building->IsElementOfType(c_SmithiumType) && dynamic_cast<CSmithium*>(building))
        return shSmithium;
    if (building->IsElementOfType(c_WorkShopType) && dynamic_cast<CCityShop*>(building))
        return shWorkShop;
    if (building->IsElementOfType(c_ParnassiumType) && dynamic_cast<CParnassium*>(building))
        return shParnassium;
    if (building->IsElementOfType(c_AcademiumType))
        return shAcademium;
    return shNone;
}

bool DDialogEquip::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DDialogPage::Create(name, flags, rect, parent, id);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return made;
    m_ItemText = mmi->GetText("Dialog Equip Item");
    m_MFUText = mmi->GetText("Dialog Equip MFU");
    m_BuyText = mmi->GetText("Dialog Equip Buy");
    m_CloseText = mmi->GetText("Dialog Equip Close");
    m_RaceText = mmi->GetText("Dialog Equip Race");
    m_SkillText = mmi->GetText("Dialog Equip Skill");
    m_LearnText = mmi->GetText("Dialog Equip Learn");
    m_GloryText = mmi->GetText("Dialog Equip GloryPoints");
    m_NotAvailableText = mmi->GetText("Dialog Equip Not Available");
    m_TotalMFUText = mmi->GetText("Dialog Equip Total MFU");
    m_TotalGPText = mmi->GetText("Dialog Equip Total GP");

    (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Bottom", this, 0);
    (void)mmi->CreateWndFromDat(u"Dialog Equip Seperator Title", this, 0);
    m_Ok = mmi->CreateWndFromDat(u"Dialog Box Ok", this, 0);
    m_Cancel = mmi->CreateWndFromDat(u"Dialog Box Cancel", this, 0);
    m_ScrollBar = mmi->CreateWndFromDat(u"Dialog Equip Scroller", this, 0);
    // The bar has to know how many rows fit on the page, the same c_Lines that Fill subtracts to
    // get the scroll range.
    if (auto* bar = dynamic_cast<DScrollBar*>(m_ScrollBar))
        bar->SetVisibleCount(c_Lines);
    (void)mmi->CreateWndFromDat(u"Dialog Equip Detail Seperator", this, 0);
    (void)mmi->CreateWndFromDat(u"Dialog Equip Detail Seperator2", this, 0);
    m_DetailIcon = mmi->CreateWndFromDat(u"Dialog Equip Detail Icon", this, 0);
    // The original rectangle is kept because the academium shrinks this window to the skill icon,
    // and the other shops must put it back.
    m_DetailIconRect = m_DetailIcon->GetRect();
    // Centres a 37 by 37 square in the detail icon. If that spans 230 to 290 across, the middle is
    // 260 and the square runs from 242 to 279.
    const int32_t left = (m_DetailIconRect.m_Left + m_DetailIconRect.m_Right) / 2 - 18;
    const int32_t top = (m_DetailIconRect.m_Top + m_DetailIconRect.m_Bottom) / 2 - 18;
    m_SkillIconRect = TGfxRect{left, top, left + 37, top + 37};
    m_DetailText = mmi->CreateWndFromDat(u"Dialog Equip Detail Text", this, 0);
    m_DetailText2 = mmi->CreateWndFromDat(u"Dialog Equip Detail Text2", this, 0);
    m_DetailName = mmi->CreateWndFromDat(u"Dialog Equip Detail Name", this, 0);
    m_Prev = mmi->CreateWndFromDat(u"Dialog Equip Desc Prev Button", this, 0);
    m_Next = mmi->CreateWndFromDat(u"Dialog Equip Desc Next Button", this, 0);

    // The headers start empty because their wording depends on the shop; Fill sets it. Their left
    // and right edges match those of the name and price labels in the lines.
    m_Headers[0] = MakeLabel(u"ListName", TGfxRect{80, 2, 192, 20}, this, std::u16string());
    m_Headers[1] = MakeLabel(u"ListPrice", TGfxRect{205, 2, 277, 20}, this, std::u16string());
    for (DWnd* header : m_Headers)
        (void)header->SetFont(mmi->GetFont(DMMIHandler::mfBold));

    const auto [iconWidth, iconHeight] = mmi->GetResources().GetIconSize(c_UnitIconSheet);
    // The icon begins 2 below the top of the line and is cut off 2 above its bottom if the sheet's
    // icons are taller than that.
    const int32_t iconBottom = std::min(2 + iconHeight, c_LineHeight - 2);
    // Centres the 18 high labels: half the line height less half the label height.
    const int32_t textTop = c_LineHeight / 2 - 9;
    for (int32_t i = 0; i < c_Lines; ++i)
    {
        const int32_t lineTop = c_LineTop + c_LineHeight * i;
        // Lines that would start at 329 or lower are not built. Their window pointers are not set
        // here, which is why code that walks m_Lines tests them.
        if (lineTop >= 329)
            break;
        TLine& line = m_Lines[size_t(i)];
        // The back is the parent of everything else in the line, so Fill hides a whole line by
        // hiding its back. It is also the sender by which LineOf recognises the line.
        auto* back = new DButton();
        const TGfxRect backRect{0, lineTop, c_LineWidth, lineTop + c_LineHeight};
        (void)back->CreateButton(u"LineParent", c_LineFlags, &backRect, this, 0, false, true, false, false);
        const uint32_t colour = i % 2 == 0 ? c_EvenLine : c_OddLine;
        back->SetBackColors(colour, colour, colour, colour);
        line.m_Back = back;
        // Marks the selected line. ShowSelected shows or hides it, and its rectangle is relative
        // to the back, so it is the same for each line.
        line.m_Frame = new DWnd();
        const TGfxRect frameRect{0, 0, c_LineWidth, c_LineHeight};
        (void)line.m_Frame->Create(u"LineParent", c_FrameFlags, &frameRect, back, 0);
        line.m_Frame->SetBackColors(c_FrameColour, c_FrameColour, c_FrameColour, c_FrameColour);
        line.m_Icon = new DWnd();
        const TGfxRect iconRect{4, 2, 4 + iconWidth, iconBottom};
        (void)line.m_Icon->Create(u"LineIcon", c_IconFlags, &iconRect, back, 0);
        line.m_Icon->SetTexture(mmi->GetIconTexture(), nullptr);
        (void)line.m_Icon->SetFont(mmi->GetFont(DMMIHandler::mfSmall));
        line.m_Icon->SetTextFormat(c_IconTextFormat);
        line.m_Icon->SetTextShadow(true, c_IconShadow);
        // Placeholders that FillLine replaces once a row is assigned to the line.
        line.m_Name = MakeLabel(u"LineName", TGfxRect{80, textTop, 192, textTop + 18}, back, u"?");
        line.m_Price = MakeLabel(u"LinePrices", TGfxRect{205, textTop, 277, textTop + 18}, back, u"0");
    }
    // Remembered so that FillLine can return a label to its normal colour after it has shown a row
    // that was too dear.
    m_DefaultTextColour = m_Lines[0].m_Name ? m_Lines[0].m_Name->GetTextColor() : c_NoColour;

    auto* money = new DValueLabel();
    const TGfxRect moneyRect{35, 352, 215, 375};
    (void)money->CreateValueLabel(u"MoneyLabel", c_LabelFlags, &moneyRect, 85, this, 0);
    money->SetColors(c_NoColour, 0xFF00FF00);
    m_MoneyLabel = money;

    m_View = new DElementView();
    const TGfxRect viewRect{223, 90, 549, 333};
    (void)m_View->Create(u"ElementView", DS_RENDERTARGET | DS_VISIBLE, &viewRect, this, 0);
    m_View->SetBackColors(0xFF000050, 0xFF000050, 0xFF000050, 0xFF000050);
    return made;
}

void DDialogEquip::Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
                        int32_t extra2)
{
    DDialogPage::Open(element, nonPlayer, parameter, extra1, extra2);
    // A fresh fill drops the state of the previous visit: the pending order, the lock-out, the
    // description page, the selection and the scroll position.
    Fill(true);
    if (m_View)
        m_View->SetActive(true);
}

// Rebuilds the rows from current prices and funds but keeps the selection, scroll position,
// lock-out and any order still awaiting its reply.
void DDialogEquip::Refresh()
{
    Fill(false);
    DDialogPage::Refresh();
}

// Switches OK and Cancel explicitly along with the page. Enabling turns OK on whatever is
// selected, so a call with true must be followed by ShowSelected, which Fill runs at its end.
void DDialogEquip::EnablePage(bool enable)
{
    Enable(enable, true);
    for (DWnd* w : {m_Ok, m_Cancel})
        if (w)
            w->Enable(enable, true);
}

// Ends a fill that cannot go on. The row count and selection are cleared before closing, so a
// later notification finds no row to select or buy.
void DDialogEquip::Refuse(const char* why)
{
    GLog(lmMMI, lsSevere, "%s: page closed\n", why);
    m_RowCount = 0;
    m_Selected = -1;
    Close();
}

// Takes the next slot of the fixed m_Rows array. The caller must have checked m_RowCount against
// c_MaxRows, as each list loop does. The slot is reset first because it may still hold an offer
// from an earlier fill.
DDialogEquip::TRow& DDialogEquip::AddRow()
{
    TRow& row = m_Rows[size_t(m_RowCount++)];
    row = TRow{};
    return row;
}

// Offers only better versions of what the unit already carries. False means that the element is
// not a race unit and makes Fill close the page; a missing market or equipment system gives an
// empty list and true.
bool DDialogEquip::ListSmithium(CBaseElement* building, int32_t materialism)
{
    auto* unit = dynamic_cast<CRaceUnit*>(GetElement());
    if (!unit || !unit->IsElementOfType(CRaceUnit::c_ElementType))
        return false;
    CMarketSystem* market = Market();
    const CEquipmentSystem* system = CUnitElement::s_EquipmentSystem;
    auto* smithium = static_cast<CSmithium*>(building);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!market || !system)
        return true;
    const int32_t count = market->GetEquipmentCount();
    for (int32_t i = 0; i < count && m_RowCount < c_MaxRows; ++i)
    {
        const TMarketEquipment& entry = market->GetEquipment(i);
        const int32_t kind = entry.m_Kind;
        // Pieces with a different base from the unit's own are left out; the level test below then
        // compares versions of the same base.
        if (!unit->IsSameBaseEquipment(kind, entry.m_EquipmentIndex))
            continue;
        const CWearable* offered = Wearable(*system, kind, entry.m_EquipmentIndex);
        const CWearable* worn = Wearable(*system, kind, WornIndex(*unit, kind));
        const int32_t level = offered ? offered->GetMasterworkLevel() : 0;
        // A missing piece counts as level 0. A unit wearing level 1 is not offered level 1 again,
        // but level 2 is listed and marked "+2 ".
        if (level <= (worn ? worn->GetMasterworkLevel() : 0))
            continue;
        TRow& row = AddRow();
        row.m_Price = smithium->GetEquipmentPrice(i, materialism);
        row.m_Kind = uint8_t(kind);
        row.m_Subtype = uint8_t(entry.m_EquipmentIndex);
        // The index in the market's table, not the row number. The two drift apart as soon as an
        // entry is skipped, and both the descriptions and the order need the market's index.
        row.m_ListIndex = i;
        row.m_Level = level > 0 ? FormatNumber(u"+%d ", level) : std::u16string();
        if (mmi)
        {
            ResManager& resources = mmi->GetResources();
            // A piece the content did not describe to the interface keeps the catalogue's name.
            row.m_Name = resources.HasRecord(row.m_Kind, row.m_Subtype) || !offered
                             ? resources.GetName(row.m_Kind, row.m_Subtype, 0)
                             : offered->GetName();
            row.m_Icon = resources.GetTypeIconRect(row.m_Kind, row.m_Subtype, c_EquipmentIconSheet);
        }
    }
    return true;
}

// Lists the market's artificial units without filtering, up to c_MaxRows; those too dear are only
// coloured by FillLine. Fill has already checked the element and the building.
void DDialogEquip::ListWorkShop(CBaseElement* building, int32_t materialism)
{
    CMarketSystem* market = Market();
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!market)
        return;
    const auto& shop = *static_cast<CCityShop*>(building);
    const int32_t count = market->GetArtificialUnitCount();
    for (int32_t i = 0; i < count && m_RowCount < c_MaxRows; ++i)
    {
        const TMarketArtificialUnit& unit = market->GetArtificialUnit(i);
        // Filled in by the price call but not used here; the page shows only the final price.
        int base = 0, markup = 0;
        TRow& row = AddRow();
        row.m_Price = market->GetArtificialUnitPrice(shop, i, materialism, base, markup);
        row.m_Kind = uint8_t(unit.m_Type);
        row.m_Subtype = uint8_t(unit.m_SubType);
        row.m_ListIndex = i;
        if (mmi)
        {
            row.m_Name = mmi->GetResources().GetName(row.m_Kind, row.m_Subtype, 0);
            row.m_Icon = mmi->GetResources().GetTypeIconRect(row.m_Kind, row.m_Subtype, c_UnitIconSheet);
        }
    }
}

// Lists the race units that have a price at this building. Fill has already checked the element
// and the building, so there is no failure to report.
void DDialogEquip::ListParnassium(CBaseElement* building, int32_t materialism)
{
    CMarketSystem* market = Market();
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!market)
        return;
    auto& shop = *static_cast<CParnassium*>(building);
    const int32_t count = market->GetRaceUnitCount();
    for (int32_t i = 0; i < count && m_RowCount < c_MaxRows; ++i)
    {
        const uint8_t subtype = uint8_t(market->GetRaceUnit(i).m_SubType);
        int base = 0, markup = 0;
        const int32_t price = market->GetRaceUnitPrice(shop, i, materialism, base, markup);
        // Tested before AddRow, so a unit without a positive price takes up no row.
        if (price <= 0)
            continue;
        TRow& row = AddRow();
        row.m_Price = price;
        row.m_Kind = CRaceUnit::c_ElementType;
        row.m_Subtype = subtype;
        row.m_ListIndex = i;
        if (auto* prototype = dynamic_cast<CAttributeElement*>(Prototype(CRaceUnit::c_ElementType, subtype)))
            row.m_Level = FormatNumber(u"%i ", prototype->GetCharAttribute(c_LevelAttribute));
        if (mmi)
        {
            row.m_Name = mmi->GetResources().GetName(row.m_Kind, subtype, 0);
            row.m_Icon = mmi->GetResources().GetTypeIconRect(row.m_Kind, subtype, c_UnitIconSheet);
        }
    }
}

// Lists the skills taught at this building, each at the next level the hero could reach. False
// means that the element is not a hero; without a skill system the list is empty and the result
// true.
bool DDialogEquip::ListAcademium(CBaseElement* building)
{
    auto* hero = dynamic_cast<CHeroUnit*>(GetElement());
    if (!hero || !hero->IsElementOfType(CHeroUnit::c_ElementType))
        return false;
    CSkillSystem* skills = Skills();
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!skills)
        return true;
    const uint32_t count = skills->GetNumOfSkills();
    // Skill number 0 is passed over, and so are missing skills and those that cost nothing.
    for (uint32_t s = 1; s < count && m_RowCount < c_MaxRows; ++s)
    {
        CSkill* skill = skills->GetSkill(s);
        if (!skill || skill->GetCost() == 0)
            continue;
        // The range is checked before narrowing to a byte. Otherwise -1 would turn into type 255
        // and 256 into type 0, and could match a building by accident.
        const auto taught = [&](int32_t type) { return type >= 0 && type < 256 && building->IsElementOfType(uint8_t(type)); };
        // The building must match the valid place and must not match the invalid one. A value
        // outside 0 to 255 in m_InvalidBuyPlace therefore excludes nothing.
        if (!taught(skill->m_ValidBuyPlace) || taught(skill->m_InvalidBuyPlace))
            continue;
        int32_t level = 0;
        for (int32_t slot = 0; slot < CUnitElement::UE_MAX_SKILLS; ++slot)
        {
            // Skills are stored as pairs of attributes, the skill number and then its level. Slot
            // 2 is thus found at c_FirstSkillAttribute + 4, with its level at + 5.
            const int32_t at = CUnitElement::c_FirstSkillAttribute + 2 * slot;
            if (hero->GetCharAttribute(at) == s)
                level = hero->GetCharAttribute(at + 1) + 1;
        }
        // Level is the one to be learnt. A skill held at 2 is offered as 3, one already at
        // c_MaxSkillLevel is dropped, and one not yet held stays 0 and gets no number on its icon.
        if (level > c_MaxSkillLevel)
            continue;
        TRow& row = AddRow();
        // A price of -1 keeps the skill in the list but marks it as out of reach: FillLine prints
        // the "not available" text and ShowSelected leaves OK disabled.
        row.m_Price = hero->CanLearnSkill(uint8_t(s)) ? int32_t(skill->GetCost()) : -1;
        row.m_Level = level > 0 ? FormatNumber(u"%d ", level) : std::u16string();
        // Skills have no kind, so the skill number in m_Subtype is what identifies the row when
        // Fill looks for the old selection.
        row.m_Kind = 0;
        row.m_Subtype = uint8_t(s);
        row.m_ListIndex = int32_t(s);
        row.m_Name = skill->GetName();
        if (mmi)
            row.m_Icon = mmi->GetResources().GetIconRect(skill->m_IconIndex, c_SkillIconSheet);
    }
    return true;
}

// Rebuilds the whole page. With fresh set it starts from a clean state; otherwise it carries over
// the selection and scroll position. An element or building of the wrong sort ends in Refuse,
// which skips the remaining steps.
void DDialogEquip::Fill(bool fresh)
{
    // 1
    bool kept = false;
    uint8_t keptKind = 0, keptSubtype = 0;
    int32_t position = m_ScrollPosition;
    if (!fresh)
    {
        if (m_Selected >= 0 && m_Selected < m_RowCount)
        {
            // The kind and subtype are saved rather than the row number, since the new list may be
            // shorter or in a different order.
            kept = true;
            keptKind = m_Rows[size_t(m_Selected)].m_Kind;
            keptSubtype = m_Rows[size_t(m_Selected)].m_Subtype;
        }
    }
    else
    {
        m_Waiting = false;
        m_Purchased = false;
        m_PurchaseTime = 0;
        m_DescriptionPage = 1;
        // Has to come before the details are shown, because ShowSelected keeps OK disabled while
        // the page itself is disabled.
        EnablePage(true);
        position = 0;
    }
    // 2
    CBaseElement* element = GetElement();
    CBaseElement* building = GetNonPlayer();
    // Used for prices when the element is not a fighting unit with a trade value of its own.
    int32_t materialism = c_DefaultMaterialism;
    auto* unit = element && element->IsElementOfType(c_FightingType) ? dynamic_cast<CUnitElement*>(element) : nullptr;
    if (unit)
        materialism = unit->GetTradeMaterialism(*unit);
    // 3
    m_RowCount = 0;
    // Kept for the later steps and for Buy, which compares it with the building again before
    // sending anything.
    m_Shop = ShopOf(building);
    const std::u16string* headers[2] = {&m_ItemText, &m_MFUText};
    const std::u16string* ok = &m_BuyText;
    // If either one is gone, the page stays open with an empty list instead of being refused.
    if (element && building)
    {
        switch (m_Shop)
        {
        case shWorkShop:
            // The order is sent through CRaceUnit, so any other element is turned away before
            // something is listed for it.
            if (!dynamic_cast<CRaceUnit*>(element) || !element->IsElementOfType(CRaceUnit::c_ElementType))
                return Refuse("Illegal element type for DDialogEquip (WorkShop)");
            ListWorkShop(building, materialism);
            break;
        case shSmithium:
            if (!ListSmithium(building, materialism))
                return Refuse("Illegal element type for DDialogEquip (Smithium)");
            break;
        case shParnassium:
            if (!dynamic_cast<CRaceUnit*>(element) || !element->IsElementOfType(CRaceUnit::c_ElementType))
                return Refuse("Illegal element type for DDialogEquip (Parnassium)");
            headers[0] = &m_RaceText;
            ListParnassium(building, materialism);
            break;
        case shAcademium:
            headers[0] = &m_SkillText;
            headers[1] = &m_GloryText;
            ok = &m_LearnText;
            // This check also covers the cast to CHeroUnit further down, where the glory points
            // are read.
            if (!ListAcademium(building))
                return Refuse("m_element->IsElementOfType(cetHeroUnit)");
            break;
        case shNone:
            return Refuse("Illegal nonPlayer type for DDialogEquip (Init)");
        }
    }
    for (size_t i = 0; i < m_Headers.size(); ++i)
        if (m_Headers[i])
            m_Headers[i]->SetText(*headers[i]);
    if (m_Ok)
        m_Ok->SetText(*ok);
    if (m_Cancel)
        m_Cancel->SetText(m_CloseText);
    // 4
    m_Selected = -1;
    // Looks for the remembered offer in the new rows. If it has gone, for example because the unit
    // now wears that piece, nothing is selected.
    if (kept)
        for (int32_t r = 0; r < m_RowCount; ++r)
            if (m_Rows[size_t(r)].m_Kind == keptKind && m_Rows[size_t(r)].m_Subtype == keptSubtype)
            {
                m_Selected = r;
                break;
            }
    // 5
    for (int32_t j = 0; j < c_Lines; ++j)
        if (DWnd* back = m_Lines[size_t(j)].m_Back)
            (void)(j < m_RowCount ? back->Show() : back->Hide());
    if (m_RowCount <= c_Lines)
        SetScroll(0, 0, false);
    else
    {
        const int32_t max = m_RowCount - c_Lines;
        // The old position is cut to the new range. With c_Lines + 3 rows the range is 0 to 3, so
        // a former position of 5 becomes 3.
        SetScroll(max, std::min(position, max), true);
    }
    // 6
    if (m_Shop == shAcademium)
        m_Money = element ? static_cast<CHeroUnit*>(element)->GetGloryPoints() : 0;
    else
        m_Money = element ? PlayerMoney(element->GetOwnerPtr()) : 0;
    // 7
    ShowRowsFrom(m_ScrollPosition);
    // Comes after the lines have been assigned, because the selection frame depends on each line's
    // row and on whether its back is visible. Both steps need m_Money, so the funds are read
    // before them.
    ShowSelected();
    InvalidateDialog();
}

// Keeps the page's own copy of range and position in step with the bar; OnNotify and OnMouseWheel
// work from that copy.
void DDialogEquip::SetScroll(int32_t max, int32_t position, bool enabled)
{
    m_ScrollMax = max;
    m_ScrollPosition = position;
    SetScrollBar(m_ScrollBar, max, position, enabled);
}

void DDialogEquip::ShowRowsFrom(int32_t position)
{
    AssignRows(m_Lines, m_RowCount, position, [this](int32_t line) { FillLine(line); });
}

// Writes one row into its line. Which row is taken from m_Row, so that must be set first; a line
// whose row is outside the list is left untouched.
void DDialogEquip::FillLine(int32_t index)
{
    if (index < 0 || index >= c_Lines)
        return;
    TLine& line = m_Lines[size_t(index)];
    if (line.m_Row < 0 || line.m_Row >= m_RowCount)
        return;
    const TRow& row = m_Rows[size_t(line.m_Row)];
    if (line.m_Icon)
    {
        DMMIHandler* mmi = DMMIHandler::GetInstance();
        line.m_Icon->SetTexture(mmi ? mmi->GetIconTexture() : -1, &row.m_Icon);
        line.m_Icon->SetText(row.m_Level);
    }
    // Negative prices and those above the funds get the warning colour. With 100 in hand, a price
    // of 100 is still normal and 101 is not.
    const uint32_t colour = row.m_Price < 0 || row.m_Price > m_Money ? c_TooDear : m_DefaultTextColour;
    if (line.m_Name)
    {
        line.m_Name->SetText(row.m_Name);
        line.m_Name->SetTextColors(colour, colour, colour, colour);
    }
    if (line.m_Price)
    {
        line.m_Price->SetText(row.m_Price == -1 ? m_NotAvailableText : FormatNumber(u"%i", row.m_Price));
        line.m_Price->SetTextColors(colour, colour, colour, colour);
    }
    if (line.m_Back)
        (void)line.m_Back->Show();
}

// True from a purchase until c_PurchaseLockMs have passed, that last millisecond included. It is
// tested when ShowSelected runs, so OK comes back with the first redraw after that time.
bool DDialogEquip::InLockOut() const
{
    return m_Purchased && PlatformGetTickCount() - m_PurchaseTime <= c_PurchaseLockMs;
}

bool DDialogEquip::IsOkEnabled() const
{
    return m_Ok && m_Ok->IsEnabled();
}

// Brings the detail area, the selection frames, OK, the cursor and the funds label into line with
// m_Selected. Call it after a change to the selection, the description page or the assigned rows.
void DDialogEquip::ShowSelected()
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    // Assumed until the avatar check for units says otherwise, so a refusal for one unit does not
    // carry over to the next selection.
    m_CanPurchase = true;
    const bool selected = m_Selected >= 0 && m_Selected < m_RowCount;
    // 1
    if (!selected)
    {
        for (DWnd* w : {m_DetailIcon, m_DetailText, m_DetailText2, m_DetailName, static_cast<DWnd*>(m_View)})
            if (w)
                (void)w->Hide();
    }
    else
    {
        const TRow& row = m_Rows[size_t(m_Selected)];
        CMarketSystem* market = Market();
        const auto setTexts = [&](const std::u16string& first, const std::u16string& second) {
            if (m_DetailText)
                m_DetailText->SetText(first);
            if (m_DetailText2)
                m_DetailText2->SetText(second);
        };
        for (DWnd* w : {m_DetailText, m_DetailText2, m_DetailName})
            if (w)
                (void)w->Show();
        if (m_DetailName)
            m_DetailName->SetText(row.m_Name);
        switch (m_Shop)
        {
        case shSmithium:
            // 2
            if (m_DetailIcon)
            {
                // Puts back the full size, which a visit to the academium may have reduced to the
                // skill icon.
                const TGfxRect& r = m_DetailIconRect;
                (void)m_DetailIcon->SetRect(r.m_Left, r.m_Top, r.m_Right, r.m_Bottom, true);
                const TGfxRect picture = mmi ? mmi->GetResources().GetPictureRect(row.m_Kind, row.m_Subtype) : TGfxRect{};
                m_DetailIcon->SetTexture(mmi ? mmi->GetTextureSlot(c_PictureTexture) : -1, &picture);
                (void)m_DetailIcon->Show();
            }
            if (market)
                setTexts(market->GetEquipmentDescription(row.m_ListIndex, 0),
                         market->GetEquipmentDescription(row.m_ListIndex, m_DescriptionPage));
            if (m_View)
                (void)m_View->Hide();
            break;
        case shWorkShop:
        case shParnassium:
        {
            // 3
            if (m_DetailIcon)
            {
                const TGfxRect& r = m_DetailIconRect;
                (void)m_DetailIcon->SetRect(r.m_Left, r.m_Top, r.m_Right, r.m_Bottom, true);
                (void)m_DetailIcon->Hide();
            }
            CEngineElement* prototype = Prototype(row.m_Kind, row.m_Subtype);
            if (m_View)
            {
                (void)m_View->SetElement(dynamic_cast<CBaseElement*>(prototype));
                (void)m_View->Show();
            }
            CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
            // Only an avatar is asked whether it may buy the unit; for other players the price and
            // the funds decide.
            if (client && client->IsElementOfType(CAvatarPlayer::c_ElementType))
                if (auto* avatar = dynamic_cast<CAvatarPlayer*>(client))
                    m_CanPurchase = avatar->CanBuyUnit(row.m_Kind, row.m_Subtype);
            if (m_Shop == shWorkShop)
            {
                float h = 0.f;
                auto* drawable = dynamic_cast<CDrawableElement*>(prototype);
                if (drawable && drawable->GetGraphicType() == c_RaisedGraphicKind)
                    h = c_RaisedModelHeight;
                else if (prototype && prototype->IsElementOfType(CTraderUnit::c_ElementType) &&
                         row.m_Subtype == c_CarriageSubtype)
                    h = 1.f;
                // Adding h to both points lifts the view without tilting it. With h at 1 they are
                // (0, 4, 2.5) and (0, 0, 1.5); with h at 0 they are (0, 4, 1.5) and (0, 0, 0.5).
                if (m_View)
                    m_View->LookAt({0.f, 4.f, h + 1.5f}, {0.f, 0.f, h + 0.5f}, {0.f, 0.f, 1.f});
                if (market)
                    setTexts(market->GetArtificialUnitDescription(row.m_ListIndex, 0),
                             market->GetArtificialUnitDescription(row.m_ListIndex, m_DescriptionPage));
            }
            else
            {
                if (m_View)
                    m_View->LookAt({0.f, 2.5f, 1.f}, {0.f, 0.f, 0.5f}, {0.f, 0.f, 1.f});
                if (market)
                    setTexts(market->GetRaceUnitDescription(row.m_ListIndex, 0),
                             market->GetRaceUnitDescription(row.m_ListIndex, m_DescriptionPage));
            }
            break;
        }
        case shAcademium:
        {
            // 4
            if (m_DetailIcon)
            {
                const TGfxRect& r = m_SkillIconRect;
                (void)m_DetailIcon->SetRect(r.m_Left, r.m_Top, r.m_Right, r.m_Bottom, true);
                m_DetailIcon->SetTexture(mmi ? mmi->GetIconTexture() : -1, &row.m_Icon);
                (void)m_DetailIcon->Show();
            }
            CSkillSystem* skills = Skills();
            if (CSkill* skill = skills ? skills->GetSkill(row.m_ListIndex) : nullptr)
            {
                (void)skill->GetDescription();
                // Both parts of a skill's text are shown together, so m_DescriptionPage plays no
                // role here.
                setTexts(skill->GetDescriptionPart(0), skill->GetDescriptionPart(1));
            }
            if (m_View)
                (void)m_View->Hide();
            break;
        }
        case shNone:
            // 5: Fill closes the page before a selection can exist.
            GLog(lmMMI, lsSevere, "Unknown element type for DDialogEquip\n");
            break;
        }
    }
    // 6
    for (const TLine& line : m_Lines)
        if (line.m_Frame)
        {
            // The visibility test is needed because a line hidden by Fill may still hold the
            // number of a row from an earlier list.
            const bool on = selected && line.m_Back && line.m_Back->IsVisible() && line.m_Row == m_Selected;
            (void)(on ? line.m_Frame->Show() : line.m_Frame->Hide());
        }
    // 7
    const bool lockedOut = InLockOut();
    // Without a selection the price is -1, which the test below rejects along with skills that
    // cannot be learnt.
    const int32_t price = selected ? m_Rows[size_t(m_Selected)].m_Price : -1;
    // Every condition must hold at once. A price of 0 passes, and so does one equal to the funds.
    const bool enable = m_CanPurchase && !m_Waiting && selected && !lockedOut && IsEnabled() && price >= 0 &&
                        price <= m_Money;
    if (m_Ok)
        m_Ok->Enable(enable, true);
    // 8
    if (mmi)
    {
        // The normal cursor is restored only if the busy one is showing, so a cursor set by
        // someone else is left alone.
        if (lockedOut)
            mmi->SetCursorIndex(c_BusyCursor, true);
        else if (mmi->GetCursorIndex() == c_BusyCursor)
            mmi->SetCursorIndex(0, true);
    }
    // 9
    if (auto* label = dynamic_cast<DValueLabel*>(m_MoneyLabel))
        label->SetCaptionAndNumber(m_Shop == shAcademium ? m_TotalGPText.c_str() : m_TotalMFUText.c_str(), m_Money,
                                   c_NoColour);
}

// Sends the order for the selected row. It tests neither price nor lock-out, so callers must make
// sure that OK is enabled. False means that nothing suitable was selected or that the send call
// reported failure.
bool DDialogEquip::Buy()
{
    if (m_Selected < 0 || m_Selected >= m_RowCount)
        return false;
    // A copy, because Fill rewrites m_Rows further down.
    const TRow row = m_Rows[size_t(m_Selected)];
    CBaseElement* element = GetElement();
    CBaseElement* building = GetNonPlayer();
    // The building is sorted again because the static_casts below are only valid if it is still
    // the kind of shop the list was made for.
    if (!element || !building || ShopOf(building) != m_Shop)
        return false;
    auto* unit = element->IsElementOfType(CRaceUnit::c_ElementType) ? dynamic_cast<CRaceUnit*>(element) : nullptr;
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    switch (m_Shop)
    {
    case shSmithium:
    {
        if (!unit)
            return false;
        const bool sent = unit->SendChangeUnitEquipmentMsg(*static_cast<CSmithium*>(building),
                                                           uint8_t(row.m_ListIndex), CRaceUnit::c_NoEquipment,
                                                           CRaceUnit::c_NoEquipment);
        // Holds OK back until OnContentReply arrives for this building, even if the lock-out runs
        // out earlier.
        m_Waiting = true;
        if (mmi)
            mmi->LockElement(building->GetUniqueID());
        // Done directly because this path does not run ShowSelected.
        if (m_Ok)
            m_Ok->Enable(false, true);
        m_Purchased = true;
        m_PurchaseTime = PlatformGetTickCount();
        return sent;
    }
    case shWorkShop:
    {
        if (!unit)
            return false;
        const bool sent = unit->SendBuyArtificialUnitMsg(*static_cast<CCityShop*>(building), row.m_ListIndex);
        // Stamped before the list is made again, so OK comes back disabled for the lock-out.
        m_Purchased = true;
        m_PurchaseTime = PlatformGetTickCount();
        // Relists with the bought unit still selected, and through ShowSelected applies the
        // lock-out just stamped.
        Fill(false);
        return sent;
    }
    case shParnassium:
    {
        if (!unit)
            return false;
        const bool sent = unit->SendBuyRaceUnitMsg(*static_cast<CCityShop*>(building), row.m_ListIndex);
        m_Purchased = true;
        m_PurchaseTime = PlatformGetTickCount();
        Refresh();
        Fill(false);
        return sent;
    }
    case shAcademium:
    {
        auto* hero = element->IsElementOfType(CHeroUnit::c_ElementType) ? dynamic_cast<CHeroUnit*>(element) : nullptr;
        // For skills m_ListIndex is the skill number itself, and it is the hero rather than a race
        // unit that sends the order.
        return hero && hero->SendLearnSkillMsg(uint8_t(row.m_ListIndex));
    }
    case shNone:
        break;
    }
    return false;
}

// Finds the line whose back sent the notification; -1 for null or any other window.
int32_t DDialogEquip::LineOf(DWnd* sender) const
{
    for (int32_t i = 0; i < c_Lines; ++i)
        if (sender && m_Lines[size_t(i)].m_Back == sender)
            return i;
    return -1;
}

// Redraws the parent rather than only this page; without a parent nothing happens.
void DDialogEquip::InvalidateDialog()
{
    if (m_Parent)
        m_Parent->Invalidate();
}

// Handles the buttons and the scroll bar first and takes any other sender for a line.
// Notifications from windows that are not a line's back, or from lines without a valid row, are
// dropped.
void DDialogEquip::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    if (!sender || HideOnCancel(sender, m_Cancel))
        return;
    if (sender == m_Ok)
    {
        (void)Buy();
        return;
    }
    if (sender == m_Prev || sender == m_Next)
    {
        // The page only moves between 1 and 2, so Prev on 1 and Next on 2 change nothing.
        if (sender == m_Prev && m_DescriptionPage == 2)
            m_DescriptionPage = 1;
        else if (sender == m_Next && m_DescriptionPage == 1)
            m_DescriptionPage = 2;
        ShowSelected();
        InvalidateDialog();
        return;
    }
    if (sender == m_ScrollBar)
    {
        // The selection stays on its row while scrolling. ShowSelected then moves the frame to the
        // line now showing that row, or hides it if the row is out of sight.
        m_ScrollPosition = std::clamp(param, 0, m_ScrollMax);
        ShowRowsFrom(m_ScrollPosition);
        ShowSelected();
        InvalidateDialog();
        return;
    }
    const int32_t line = LineOf(sender);
    if (line < 0)
        return;
    const int32_t row = m_Lines[size_t(line)].m_Row;
    if (row < 0 || row >= m_RowCount)
        return;
    if (event == 3)
    {
        // Event 3 on a line acts like OK, under the same conditions. Buy works on m_Selected, not
        // on the row found here, so the line must have been selected by an earlier event.
        if (IsOkEnabled())
            (void)Buy();
        return;
    }
    if (row != m_Selected)
    {
        // A newly selected offer starts at its first description page, whatever page the last one
        // was on.
        m_DescriptionPage = 1;
        m_Selected = row;
        ShowSelected();
        InvalidateDialog();
    }
}

// Turns the wheel movement into a new position and sends it down the same path as the scroll bar,
// where it is clamped and the lines are redrawn.
bool DDialogEquip::OnMouseWheel(uint32_t, int32_t delta, int32_t, int32_t)
{
    // The bar's notification moves the list.
    OnNotify(m_ScrollBar, 1, WheelScroll(m_ScrollBar, m_ScrollPosition, m_ScrollMax, delta));
    return true;
}

// Ends the wait for an order once the reply for this page's building arrives; replies for other
// elements are ignored.
void DDialogEquip::OnContentReply(CBaseElement* element, int32_t, int32_t)
{
    if (!element || element->GetUniqueID() != m_NonPlayerID)
        return;
    m_Waiting = false;
    if (m_Shop == shSmithium)
    {
        // The smithium's lock-out ends with the reply instead of running its time, and the dialog
        // is hidden with nothing selected.
        m_Purchased = false;
        m_PurchaseTime = 0;
        m_Selected = -1;
        if (m_Parent)
            (void)m_Parent->Hide();
    }
    // Enabled before the fill, since ShowSelected checks the page's state when it decides about
    // OK.
    EnablePage(true);
    Fill(false);
}
