// The panel's sections: what each element kind shows in the bars, rows and slots.
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "faceplate/mmi/DInfoElementPanel.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/MMIUtilities.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DDragButton.h"
#include "faceplate/mmi/controls/DStatusBar.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/city/CCityData.h"
#include "rulebook/city/CControlPoint.h"
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/market/CEquipmentSystem.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/place/CMineralElement.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CNPCPlayer.h"
#include "rulebook/skills/CEffect.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CMonsterUnit.h"
#include "rulebook/unit/CNPCUnit.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/CTraderUnit.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/world/CAIMarkerElement.h"

namespace
{
// Marks a value that is written as the caption of its own row. Sections with long captions use a
// pair of rows, caption left and value right.
constexpr uint32_t c_Cyan = 0xFF00FFFF;
constexpr int32_t c_SkillSheet = 7;
constexpr int32_t c_EffectSheet = 10;
constexpr int32_t c_ItemSheet = ResManager::c_ItemIconSheet;
constexpr int32_t c_ElementSheet = ResManager::c_ElementIconSheet;
constexpr uint8_t c_WeaponIconType = 79;
// This weapon byte means that no weapon slot is shown, and the items then start at slot 0.
constexpr uint8_t c_NoWeapon = 255;
// First cargo type that is refused, so 15 is the highest one FillTrader shows.
constexpr int32_t c_LastResource = 16;
constexpr int32_t c_StockCommodity = 4;
// Only in this state does the second bar show building progress.
constexpr int32_t c_BuildingState = 25;
// From this state upwards a mineral shows its output rows.
constexpr int32_t c_WorkingState = 26;

std::u16string Number(int32_t n)
{
    return StrPrintfW(u"%d", n);
}

void SetShown(DWnd* window, bool shown)
{
    if (window)
        (void)(shown ? window->Show() : window->Hide());
}

// Alive and not parked inside a place.
bool IsUsable(CBaseElement& unit)
{
    // State 16 passes and 15 does not. State 20 lies inside the accepted range and is taken out
    // separately.
    const int32_t state = int32_t(unit.GetElementState());
    return state >= 16 && state != 20;
}

ResManager* Resources()
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    return controller ? &controller->GetResources() : nullptr;
}

// Without a controller the rectangle is a default one, so callers need no check of their own.
TGfxRect TypeIcon(uint8_t type, uint8_t subType, int32_t sheet)
{
    ResManager* resources = Resources();
    return resources ? resources->GetTypeIconRect(type, subType, sheet) : TGfxRect{};
}

TGfxRect Icon(int32_t icon, int32_t sheet)
{
    ResManager* resources = Resources();
    return resources ? resources->GetIconRect(icon, sheet) : TGfxRect{};
}

// The controller's name for the element is preferred. Its own name serves only when there is no
// controller.
std::u16string NameOf(CBaseElement* element)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    return controller ? controller->GetElementName(element) : element->GetName();
}

// Each step to the market can be absent, and the result is then null. Callers leave names blank in
// that case.
CMarketSystem* Market()
{
    CContentGlobals* content = CoreGlobals ? CoreGlobals->GetContentGlobals() : nullptr;
    return content ? content->GetMarketSystem() : nullptr;
}
}  // namespace

// Places the experience between the threshold of this rank and that of the next. With thresholds
// of 100 and 300, an experience of 150 gives (150 - 100) * 100 / 200 = 25. Experience beyond the
// next threshold stays at 100.
int32_t DInfoElementPanel::RankProgress(int32_t experience, int32_t rank)
{
    // The rank is a byte of the server's: past the table, or on a step of no width, it is full.
    constexpr int32_t entries = int32_t(std::size(CFightingElement::s_RankTable));
    // The last rank has no next entry to measure against. This test also keeps both table reads
    // below within bounds.
    if (rank < 0 || rank + 1 >= entries)
        return 100;
    const int64_t from = CFightingElement::s_RankTable[rank].m_Experience;
    const int64_t to = CFightingElement::s_RankTable[rank + 1].m_Experience;
    // Two equal thresholds would otherwise mean a division by zero.
    if (to <= from)
        return 100;
    // The 64-bit product keeps a large experience from overflowing when it is multiplied by 100.
    const int64_t progress = (int64_t(experience) - from) * 100 / (to - from);
    return int32_t(std::min<int64_t>(progress, 100));
}

// Three ranks share a tier and add one image each. Rank 3 gives tier 0 with 3 images; rank 5 gives
// k = 4, so tier 1 with 4 - 3 + 1 = 2 images. The tier has no upper limit here, so the caller
// clamps it.
std::pair<int32_t, int32_t> DInfoElementPanel::RankImages(int32_t rank)
{
    if (rank <= 0)
        return {0, 0};
    const int32_t k = rank - 1;
    const int32_t tier = k / 3;
    return {tier, k - 3 * tier + 1};
}

// Gives a slot a complete new content, so nothing of its last user remains. The index must be from
// 0 to 5.
void DInfoElementPanel::SetSlot(int32_t slot, const TGfxRect& icon, const std::u16string& text,
                                const std::u16string& help, bool draggable)
{
    DDragButton* button = m_ItemSlots[size_t(slot)];
    if (!button)
        return;
    button->SetTextures(IconTexture(), &icon, nullptr, nullptr, nullptr);
    button->SetText(text);
    (void)button->SetHelpText(help);
    button->SetDraggable(draggable);
    // A payload left from an earlier element would let the player drag something the slot no
    // longer shows. Sections add the new payload after this call.
    button->ClearDragData();
    m_SlotElements[size_t(slot)] = NullElementID;
}

// The emptied slots stay visible as blank places; hiding is up to ShowItemSlots. If `from` is
// already 6, nothing happens.
void DInfoElementPanel::FillLeftSlots(int32_t from, int32_t sheet)
{
    for (int32_t i = from; i < c_Slots; ++i)
        SetSlot(i, Icon(0, sheet), u"", u"", false);
}

// Sets the life bar and adds the defence and attack rows that units, buildings and minerals have
// in common. The sections that follow continue after these rows or, like FillTownHall, start over.
void DInfoElementPanel::FillFighting(int32_t& row, CBaseElement* element, bool mine)
{
    auto* fighting = dynamic_cast<CFightingElement*>(element);
    if (!fighting)
        return;
    // 1
    if (fighting->GetVulnerability() == 0 && !mine)
    {
        HideAllBars();
        return;
    }
    // 2
    const int32_t life = fighting->GetLife(), maxLife = fighting->GetMaxLife();
    if (m_Bars[0])
        m_Bars[0]->SetValue(life, maxLife);
    if (m_BarLabels[0])
        m_BarLabels[0]->SetCaptionAndPair(Text("Info Life").c_str(), life, maxLife, c_NoColour);
    // 3
    AddNumberRow(row, Text("Info Defense"), fighting->GetDefense());
    // 4
    ShowBars(true, false, false, false);
    // 5
    if (fighting->GetAttackDamage() != 0)
    {
        // Elements without attack damage skip this block and use one row; the others use six.
        AddNumberRow(row, Text("Info Attack"), fighting->GetAttack());
        AddNumberRow(row, Text("Info Damage"), fighting->GetAttackDamage());
        AddNumberRow(row, Text("Info Attack Speed"), fighting->GetAttackSpeed());
        AddNumberRow(row, Text("Info Range"), fighting->GetAttackRange());
        AddNumberRow(row, Text("Info Attack Radius"), fighting->GetAttackRadius());
        // The radius row is added first and hidden when it is 0. It keeps its place in the count,
        // so the rows after it stay in their columns, and SetElement does not show it again
        // because it hides only rows behind the count.
        if (fighting->GetAttackRadius() == 0 && row - 1 < c_Rows)
            (void)m_Rows[size_t(row - 1)]->Hide();
        // Only the text is set here. Whether the label is visible is decided by the later ShowBars
        // calls, where it follows the third bar.
        if (mine && element->IsElementOfType(CRaceUnit::c_ElementType) && m_LevelLabel)
            m_LevelLabel->SetCaptionAndNumber(Text("Info Race XP").c_str(), fighting->GetExperience(), c_NoColour);
    }
}

// Adds what units have beyond FillFighting: sunpower, effect icons and, for the player's own
// units, inventory and skills. It replaces the bar choice of FillFighting, so it has to run after
// it.
void DInfoElementPanel::FillUnit(int32_t& row, CBaseElement* element, bool mine)
{
    auto* unit = dynamic_cast<CUnitElement*>(element);
    if (!unit)
        return;
    // 1
    const int32_t sunpower = unit->GetSunpower(), maxSunpower = unit->GetMaxSunpower();
    // A unit without sunpower leaves the second bar's old values alone, since ShowBars below hides
    // that bar.
    if (maxSunpower != 0)
    {
        if (m_Bars[1])
            m_Bars[1]->SetValue(sunpower, maxSunpower);
        if (m_BarLabels[1])
            m_BarLabels[1]->SetCaptionAndPair(Text("Info Sunpower").c_str(), sunpower, maxSunpower, c_NoColour);
    }
    // 2
    ShowBars(true, maxSunpower != 0, element->IsElementOfType(CRaceUnit::c_ElementType), false);
    // 3
    for (int32_t e = 0; e < c_EffectIcons; ++e)
    {
        DWnd* icon = m_EffectIcons[size_t(e)];
        // The type is tested first, and an effect is fetched only where it is not 0. Both a zero
        // type and a missing effect hide the icon.
        CEffect* effect = unit->GetEffectType(e) != 0 ? unit->GetEffect(e) : nullptr;
        if (!effect)
        {
            (void)icon->Hide();
            continue;
        }
        const TGfxRect rect = Icon(effect->GetIconIndex(), c_EffectSheet);
        icon->SetTexture(IconTexture(), &rect);
        (void)icon->SetHelpText(StrPrintfW(u"%s:%s", effect->GetName(), effect->GetTooltip()));
        // With c_BlinkTimer at 4, a timer of 5 shows a steady icon and a timer of 4 a blinking
        // one. The flag is set both ways, so an icon taken over by a fresh effect stops blinking.
        if (auto* blinking = dynamic_cast<DEffectIcon*>(icon))
            blinking->SetBlinking(unit->GetEffectTimer(e) <= c_BlinkTimer);
        (void)icon->Show();
    }
    // 4
    const bool inventory = mine && !element->IsElementOfType(CNPCUnit::c_ElementType) &&
                           !element->IsElementOfType(CMonsterUnit::c_ElementType) &&
                           !element->IsElementOfType(CTraderUnit::c_ElementType);
    // Traders leave here too, with their slots hidden. FillTrader fills the slots with cargo and
    // shows them again.
    if (!inventory)
    {
        // 5
        ShowItemSlots(0, false, false, false);
        return;
    }
    if (m_ItemCaption)
        m_ItemCaption->SetText(Text("Info Inventory"));
    int32_t slot = 0;
    const uint8_t weapon = unit->GetCharAttribute(49);
    CEquipmentSystem* equipment = CUnitElement::s_EquipmentSystem;
    // A race unit's weapon takes slot 0 and moves the items to slots 1 to 5. It is no child
    // element, so it gets no payload and no slot id and can't be dragged.
    if (element->IsElementOfType(CRaceUnit::c_ElementType) && weapon != c_NoWeapon)
    {
        std::u16string text, help;
        // For a weapon the equipment system does not have, the icon is still shown, but without
        // bonus and name.
        if (equipment && equipment->HasWeapon(weapon))
        {
            const CWeapon& entry = equipment->GetWeapon(weapon);
            // A bonus of 2 appears as "+2 "; zero or less leaves the text empty.
            if (entry.GetAttackBonus() >= 1)
                text = StrPrintfW(u"+%d ", entry.GetAttackBonus());
            help = entry.GetName();
        }
        SetSlot(0, TypeIcon(c_WeaponIconType, weapon, c_ItemSheet), text, help, false);
        slot = 1;
    }
    const bool usable = IsUsable(*element);
    // Walks the unit's item children in order and stops when the slots are full, so with a weapon
    // only the first five items appear.
    for (CBaseElement* child = element->GetFirstChildOfType(CItemElement::c_ElementType, -1);
         child && slot < c_Slots; child = child->GetNextSiblingOfType(CItemElement::c_ElementType, -1))
    {
        SetSlot(slot, TypeIcon(child->GetType(), child->GetSubType(), c_ItemSheet), u"", NameOf(child), usable);
        TDragPayload payload;
        payload.m_Kind = 2;
        payload.m_Element = child->GetUniqueID();
        // SetSlot clears drag data and slot id, so both are written after it and not before.
        m_ItemSlots[size_t(slot)]->SetDragData(payload);
        m_SlotElements[size_t(slot)] = child->GetUniqueID();
        ++slot;
    }
    FillLeftSlots(slot, c_ItemSheet);
    ShowItemSlots(c_Slots, usable, true, false);
    // ShowItemSlots has just given all slots the same drag setting. This takes it away again from
    // the slots without a payload, which are the weapon and the empty ones.
    for (int32_t i = 0; i < c_Slots; ++i)
        m_ItemSlots[size_t(i)]->SetDraggable(m_ItemSlots[size_t(i)]->HasDragData() && usable);
    FillSkillButtons(row, element, mine);
}

// Sets all four buttons each time, with or without a skill, so no button keeps the skill of an
// earlier unit.
void DInfoElementPanel::FillSkillButtons(int32_t&, CBaseElement* element, bool mine)
{
    auto* unit = dynamic_cast<CUnitElement*>(element);
    if (!unit)
        return;
    // 1
    const int32_t count =
        element->IsElementOfType(CTraderUnit::c_ElementType) ? 0 : std::min<int32_t>(unit->GetNumSkills(), c_SkillButtons);
    const bool usable = IsUsable(*element);
    // Bit i marks skill i as automatic. A value of 5 has bits 0 and 2 set and shows the mark on
    // the first and third button.
    const uint32_t automatic = unit->GetFormationWord();
    for (int32_t i = 0; i < c_SkillButtons; ++i)
    {
        DButton* button = m_SkillButtons[size_t(i)];
        if (!button)
            continue;
        CSkill* skill = i < count ? unit->GetSkill(i) : nullptr;
        if (skill)
        {
            // 2
            const TGfxRect icon = Icon(skill->m_IconIndex, c_SkillSheet);
            button->SetTextures(IconTexture(), &icon, nullptr, nullptr, nullptr);
            // The number appears only for skills that cost sunpower, and it is the skill's
            // strength, not its cost.
            button->SetText(skill->GetSunpower() != 0 ? StrPrintfW(u"%d ", unit->GetSkillStrength(i)) : u"");
            SetShown(m_SkillAuto[size_t(i)], (automatic >> i) & 1);
            (void)button->SetHelpText(skill->GetName() + u": " + skill->GetDescription());
            button->SetEventString(true, skill->GetEventString().c_str());
            // All conditions must hold together: the unit is usable and the player's own, no
            // cooldown is running, and its sunpower covers the cost. Sunpower equal to the cost is
            // enough.
            button->Enable(usable && mine && unit->GetCooldown() == 0 && unit->GetSunpower() >= skill->GetSunpower(),
                           true);
            button->SetHitWhenDisabled(true);
        }
        else
        {
            // 3
            const TGfxRect icon = Icon(0, c_SkillSheet);
            button->SetTextures(IconTexture(), &icon, nullptr, nullptr, nullptr);
            button->SetText(u"");
            (void)button->SetHelpText(u"");
            button->Enable(false, true);
            // Unlike a skill that is merely unavailable, an empty button takes no hits while
            // disabled, and its event is removed as well.
            button->SetHitWhenDisabled(false);
            button->SetEventString(false, nullptr);
            SetShown(m_SkillAuto[size_t(i)], false);
        }
        // 4
        (void)button->Show();
        // The empty buttons are shown too, so the row of four keeps its shape.
        button->Invalidate();
    }
}

// Runs after FillFighting and FillUnit and makes the final choice of bars for a race unit.
// Progress and experience are shown only for the player's own units, the rank images for all.
void DInfoElementPanel::FillRaceUnit(int32_t&, CBaseElement* element, bool mine)
{
    auto* unit = dynamic_cast<CFightingElement*>(element);
    if (!unit)
        return;
    const int32_t rank = unit->GetRank();
    const int32_t experience = unit->GetExperience();
    if (mine)
    {
        // 1
        const int32_t progress = RankProgress(experience, rank);
        if (m_Bars[2])
            m_Bars[2]->SetValue(progress, 100);
        if (m_BarLabels[2])
            m_BarLabels[2]->SetCaptionAndText(Text("Info Next Level").c_str(), StrPrintfW(u"%d%%", progress).c_str(),
                                              c_NoColour);
        ShowBars(true, true, true, false);
    }
    else
        ShowBars(true, true, false, false);  // 2
    // 3: tiers past the last keep the last.
    const auto [tier, count] = RankImages(rank);
    // With four tiers, a rank of 13 gives tier 4 and uses the rectangle of tier 3. The image count
    // is not affected.
    const TGfxRect& rect = m_RankTiers[size_t(std::min(tier, int32_t(m_RankTiers.size()) - 1))];
    for (int32_t i = 0; i < c_RankImages; ++i)
    {
        DWnd* image = m_RankImages[size_t(i)];
        if (!image)
            continue;
        if (i < count)
            image->SetTexture(m_RankTexture, &rect);
        // Rank 0 has a count of 0, so all images are hidden.
        SetShown(image, i < count);
    }
    // 4
    auto* owner = dynamic_cast<CAvatarPlayer*>(element->GetOwnerPtr());
    // Promotion is offered at rank 3 exactly, once the experience reaches the threshold of rank 4,
    // and only while the owner may have more heroes. In other cases the line below hides the
    // button, so it never outlives its conditions.
    const bool promote = owner && owner->IsElementOfType(CAvatarPlayer::c_ElementType) && owner->CanHaveMoreHeroes() &&
                         rank == 3 && experience >= CFightingElement::s_RankTable[4].m_Experience;
    SetShown(m_Promote, promote);
}

void DInfoElementPanel::FillAvatar(int32_t& row, CBaseElement* element, bool mine)
{
    auto* avatar = dynamic_cast<CAvatarPlayer*>(element);
    if (!avatar)
        return;
    // 1
    if (!(m_CurrentID == m_PreviousID))
    {
        ResetButtons();
        m_SlotElements.fill(NullElementID);
    }
    // 2
    AddNumberRow(row, Text("Info Flux"), avatar->GetFlux());
    AddNumberRow(row, Text("Info Karma"), avatar->GetKarma());
    AddNumberRow(row, Text("Info Fuzz"), avatar->GetMFU());
    AddNumberRow(row, Text("Info Glory"), 0);
    // 3
    if (!mine)
        ShowItemSlots(0, false, false, false);
}

// Shows three pairs of rows, caption on the left and value on the right in colour. The pairs take
// six rows, so they fit without padding.
void DInfoElementPanel::FillTownHall(int32_t& row, CBaseElement* element, bool)
{
    auto* hall = dynamic_cast<CTownHall*>(element);
    if (!hall)
        return;
    // 1
    row = 0;
    // 2
    CCityData* city = hall->GetCityData();
    AddRow(row, Text("Info Population Short"), u"", c_NoColour);
    AddRow(row, Number(city ? int32_t(city->GetRecord().m_TotalPopulation) : 0), u"", c_Cyan);
    AddRow(row, Text("Info Contract"), u"", c_NoColour);
    std::u16string patron;
    if (CPlayerElement* player = hall->GetPatron())
        patron = player->GetName();
    else
        patron = hall->GetPatronId() == NullElementID ? Text("Info None") : Text("Info Yes");
    AddRow(row, patron, u"", c_Cyan);
    CContentGlobals* content = CoreGlobals ? CoreGlobals->GetContentGlobals() : nullptr;
    AddRow(row, content ? content->GetCommodityName(c_StockCommodity) : u"", u"", c_NoColour);
    AddRow(row, Number(city ? city->GetRecord().m_ResourceStock[c_StockCommodity] : 0), u"", c_Cyan);
    // 3
    if (m_ItemCaption)
        m_ItemCaption->SetText(Text("Info Population"));
    // This also removes the life bar that FillFighting has shown.
    HideAllBars();
}

// Keeps the life bar of FillFighting and adds the level, which it reads from attribute 23.
void DInfoElementPanel::FillBastillium(int32_t&, CBaseElement* element, bool)
{
    auto* place = dynamic_cast<CAttributeElement*>(element);
    if (!place)
        return;
    SetShown(m_BarLabels[1], false);
    m_LevelLabel->SetCaptionAndNumber(Text("Info Level").c_str(), place->GetCharAttribute(23), c_NoColour);
    (void)m_LevelLabel->Show();
    ShowItemSlots(0, false, false, false);
}

void DInfoElementPanel::FillMarketPlace(int32_t&, CBaseElement* element, bool)
{
    auto* place = dynamic_cast<CAttributeElement*>(element);
    if (!place)
        return;
    if (m_ItemCaption)
        m_ItemCaption->SetText(Text("Info Commodities"));
    // The level comes from the same attribute 23 as in FillBastillium, and the label again needs
    // its own Show.
    m_LevelLabel->SetCaptionAndNumber(Text("Info Level").c_str(), place->GetCharAttribute(23), c_NoColour);
    (void)m_LevelLabel->Show();
}

// Chooses between life alone and life with building progress. It sets the first two bars directly
// and leaves the other two and the level label alone, so callers hide those themselves.
void DInfoElementPanel::SetBuildBar(CBaseElement* element)
{
    auto* place = dynamic_cast<CPlaceElement*>(element);
    if (place && int32_t(element->GetElementState()) == c_BuildingState)
    {
        const int32_t time = place->GetBuildTime();
        if (m_Bars[1])
            m_Bars[1]->SetValue(place->GetBuildPercent() * time / 100, time);
        if (m_BarLabels[1])
            m_BarLabels[1]->SetCaptionAndText(Text("Info Mineral Building").c_str(), u"", c_NoColour);
        for (int32_t i = 0; i < 2; ++i)
        {
            SetShown(m_Bars[size_t(i)], true);
            SetShown(m_BarLabels[size_t(i)], true);
        }
        return;
    }
    SetShown(m_Bars[0], true);
    SetShown(m_BarLabels[0], true);
    SetShown(m_Bars[1], false);
    SetShown(m_BarLabels[1], false);
}

void DInfoElementPanel::FillCityBuilding(int32_t&, CBaseElement* element, bool)
{
    // 1
    SetBuildBar(element);
    // 2
    for (int32_t i = 2; i < c_Bars; ++i)
    {
        SetShown(m_Bars[size_t(i)], false);
        SetShown(m_BarLabels[size_t(i)], false);
    }
    // Hidden for all city buildings first; the industry buildings below show it again, so this
    // must come before them.
    SetShown(m_LevelLabel, false);
    ShowItemSlots(0, false, true, false);
    // 3
    auto* place = dynamic_cast<CAttributeElement*>(element);
    // Only industry buildings have their level shown.
    if (place && element->IsElementOfType(CIndustryBuilding::c_ElementType))
    {
        m_LevelLabel->SetCaptionAndNumber(Text("Info Level").c_str(), place->GetCharAttribute(23), c_NoColour);
        (void)m_LevelLabel->Show();
    }
}

// Works like FillCityBuilding, but shows no level and leaves the item slots alone.
void DInfoElementPanel::FillWildernessBuilding(int32_t&, CBaseElement* element, bool)
{
    SetBuildBar(element);
    for (int32_t i = 2; i < c_Bars; ++i)
    {
        SetShown(m_Bars[size_t(i)], false);
        SetShown(m_BarLabels[size_t(i)], false);
    }
    SetShown(m_LevelLabel, false);
}

// The rows and the second bar depend on the mineral's state. The special resource and the total
// left are shown in all states.
void DInfoElementPanel::FillMineral(int32_t& row, CBaseElement* element, bool)
{
    auto* mineral = dynamic_cast<CMineralElement*>(element);
    if (!mineral)
        return;
    const int32_t state = int32_t(element->GetElementState());
    // Clears the upper bars and the level label. It has to run before the last step, which shows
    // the level label and the third bar's label again without that bar.
    const auto hideRest = [&] {
        for (int32_t i = 2; i < c_Bars; ++i)
        {
            SetShown(m_Bars[size_t(i)], false);
            SetShown(m_BarLabels[size_t(i)], false);
        }
        SetShown(m_LevelLabel, false);
    };
    // 1
    if (state == 17)
        AddNumberRow(row, Text("Info Mineral Level"), mineral->GetCharAttribute(21));
    if (state >= c_WorkingState)
    {
        // 2
        AddNumberRow(row, Text("Info Mineral Power"), mineral->GetCharAttribute(27));
        // The pairs below need their caption in the left column. If FillFighting added only the
        // defence, the power row ends the line and nothing is added; if it added no row, a blank
        // follows the power.
        Pad(row);
        AddRow(row, Text("Info Mineral Free Slots"), u"", c_NoColour);
        AddRow(row, Number(mineral->GetFreeSlots(CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr)), u"",
               c_Cyan);
        AddRow(row, Text("Info Mineral Special Percent"), u"", c_NoColour);
        // The attribute counts tenths of a percent, so 125 is shown as "12.5% ".
        AddRow(row, StrPrintfW(u"%.1f%% ", mineral->GetCharAttribute(24) / 10.0), u"", c_Cyan);
        if (m_Bars[1])
            m_Bars[1]->SetValue(mineral->GetShortAttribute(7), mineral->GetCurrentMaxScore());
        SetShown(m_Bars[1], true);
        SetShown(m_BarLabels[1], true);
        hideRest();
        if (m_BarLabels[1])
            m_BarLabels[1]->SetCaptionAndText(Text("Info Mineral Current").c_str(), u"", c_NoColour);
    }
    else
    {
        // 3
        const bool building = state == c_BuildingState;
        if (building)
        {
            const int32_t time = mineral->GetBuildTime();
            if (m_Bars[1])
                m_Bars[1]->SetValue(mineral->GetBuildPercent() * time / 100, time);
            if (m_BarLabels[1])
                m_BarLabels[1]->SetCaptionAndText(Text("Info Mineral Building").c_str(), u"", c_NoColour);
        }
        SetShown(m_Bars[1], building);
        SetShown(m_BarLabels[1], building);
        hideRest();
    }
    // 4: the special resource is a byte of the server's; the market names only its own.
    std::u16string special;
    CMarketSystem* market = Market();
    const int32_t resource = mineral->GetCharAttribute(23);
    // Valid resources run from 1 to one below the market's count. For 0 or a larger byte the name
    // stays blank and the market is not asked.
    if (market && resource >= 1 && resource < market->GetResourceCount())
        special = market->GetResourceShortName(resource);
    m_LevelLabel->SetCaptionAndText(Text("Info Mineral Special").c_str(), special.c_str(), c_NoColour);
    (void)m_LevelLabel->Show();
    if (m_BarLabels[2])
    {
        m_BarLabels[2]->SetCaptionAndNumber(Text("Info Mineral Total Left").c_str(), mineral->GetShortAttribute(6),
                                            c_NoColour);
        (void)m_BarLabels[2]->Show();
    }
}

// Offers a single action, dropping the item, and only while it is carried by one of the player's
// own race units.
void DInfoElementPanel::FillItem(int32_t&, CBaseElement* element, bool)
{
    // 1
    HideAllBars();
    // 2
    auto* parent = dynamic_cast<CBaseElement*>(element->GetParent());
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (!parent || !parent->IsElementOfType(CRaceUnit::c_ElementType) || !controller || !controller->IsElementMine(parent))
        return;
    if (m_ItemCaption)
        m_ItemCaption->SetText(Text("Info Actions"));
    SetSlot(0, Icon(0, c_ItemSheet), Text("Info Drop"), Text("Info Drop Hint"), true);
    // A count of 1 hides the other five slots, and the text of the first is kept.
    ShowItemSlots(1, true, true, false);
}

// Lists the units inside the transport. FillFighting and FillUnit have already run, so this takes
// down their bars and replaces the inventory they put into the slots.
void DInfoElementPanel::FillTransport(int32_t&, CBaseElement* element, bool mine)
{
    // 1
    if (m_ItemCaption)
        m_ItemCaption->SetText(Text("Info Units"));
    HideAllBars();
    // 2
    int32_t slot = 0;
    // The walk ends with the last unit or with the sixth slot, whichever comes first.
    for (CBaseElement* child = element->GetFirstChildOfType(CUnitElement::c_ElementType, -1); child && slot < c_Slots;
         child = child->GetNextSiblingOfType(CUnitElement::c_ElementType, -1))
    {
        SetSlot(slot, TypeIcon(child->GetType(), child->GetSubType(), c_ElementSheet), u"", NameOf(child), mine);
        // The id lets the slot be traced back to its unit; SetSlot has just cleared the old one.
        m_SlotElements[size_t(slot)] = child->GetUniqueID();
        ++slot;
    }
    FillLeftSlots(slot, c_ElementSheet);
    // 3
    ShowItemSlots(c_Slots, mine, false, false);
}

// Works like FillTransport, but the entries are targets stored as ids, which must be looked up.
void DInfoElementPanel::FillAIMarker(int32_t&, CBaseElement* element, bool mine)
{
    auto* marker = dynamic_cast<CAIMarkerElement*>(element);
    if (!marker)
        return;
    // 1
    if (m_ItemCaption)
        m_ItemCaption->SetText(Text("Info Commanders"));
    HideAllBars();
    // 2
    int32_t slot = 0;
    for (int32_t t = 0; t < CAIMarkerElement::c_Targets && slot < c_Slots; ++t)
    {
        CBaseElement* target = Lookup(marker->GetTarget(t));
        // A target that can't be found takes no slot, so the ones after it move up and a slot
        // number need not match the target number.
        if (!target)
            continue;
        SetSlot(slot, TypeIcon(target->GetType(), target->GetSubType(), c_ElementSheet), u"", NameOf(target), mine);
        m_SlotElements[size_t(slot)] = target->GetUniqueID();
        ++slot;
    }
    FillLeftSlots(slot, c_ElementSheet);
    // 3
    ShowItemSlots(c_Slots, mine, false, false);
}

// Shows the cargo cells, one per slot. FillUnit has hidden the slots of a trader, so they are
// shown again at the end.
void DInfoElementPanel::FillTrader(int32_t&, CBaseElement* element, bool)
{
    auto* trader = dynamic_cast<CTraderUnit*>(element);
    if (!trader)
        return;
    // 1
    if (m_ItemCaption)
        m_ItemCaption->SetText(Text("Info Merchandise"));
    // 2
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    // Ownership is found by comparing the trader's owner with the local player. Both are cast to
    // their common base so that the pointers can be compared. Without a local player nothing
    // counts as owned.
    const bool mine = client && static_cast<CEngineElement*>(element->GetOwnerPtr()) == static_cast<CEngineElement*>(client);
    const bool usable = IsUsable(*element);
    const int32_t capacity = trader->GetCharAttribute(CTraderUnit::c_CellCapAttribute);
    CMarketSystem* market = Market();
    // The cell number is also the slot number, so CTraderUnit::c_Cells must not exceed c_Slots. An
    // empty cell leaves a blank in its place and the others do not move up.
    for (int32_t c = 0; c < CTraderUnit::c_Cells; ++c)
    {
        const int32_t amount = trader->GetCharAttribute(CTraderUnit::c_FirstAmountAttribute + c);
        const int32_t type = trader->GetCharAttribute(CTraderUnit::c_FirstResourceAttribute + c);
        // Another player's trader shows all its cells as empty, whatever it carries.
        bool filled = mine && type != 0 && amount != 0;
        // A type of 16 or more is logged and then treated like an empty cell, so a bad value costs
        // one cell and not the whole display.
        if (filled && type >= c_LastResource)
        {
            GLog(lmMMI, lsMinor, "Recoverable error. Cargo cell %d of a trader holds resource type %d\n", c, type);
            filled = false;
        }
        if (!filled)
        {
            SetSlot(c, Icon(0, c_ItemSheet), u"", u"", false);
            continue;
        }
        std::u16string name;
        // A type the market does not have keeps its icon and amount, but the help text has no
        // name.
        if (market && type < market->GetResourceCount())
            name = market->GetResourceName(type);
        SetSlot(c, TypeIcon(DDragButton::c_ResourceElementType, uint8_t(type), c_ItemSheet), Number(amount),
                StrPrintfW(u"%s (%i/%i)", name, amount, capacity), usable);
        TDragPayload payload;
        payload.m_Kind = TDragPayload::c_Resource;
        payload.m_Element = element->GetUniqueID();
        // The payload names the trader as its element, and the type and cell number tell which
        // part of the cargo is dragged.
        payload.m_Extra[0] = type;
        payload.m_Extra[1] = c;
        m_ItemSlots[size_t(c)]->SetDragData(payload);
    }
    // The slots are shown one by one because ShowItemSlots would give all of them the same drag
    // setting, while here the empty cells must stay fixed.
    for (DDragButton* slot : m_ItemSlots)
        SetShown(slot, true);
}

// Shows who holds the point and, while a takeover is running, who will get it and how long that
// takes.
void DInfoElementPanel::FillControlPoint(int32_t& row, CBaseElement* element, bool)
{
    auto* point = dynamic_cast<CControlPoint*>(element);
    if (!point)
        return;
    // 1
    Pad(row);
    // 2
    const auto playerName = [&](CEngineElement* player) {
        auto* named = dynamic_cast<CBaseElement*>(player);
        // A null player, an object that is no element and an NPC player all show as none.
        if (!named || named->IsElementOfType(CNPCPlayer::c_ElementType))
            return Text("Info None");
        return named->GetName();
    };
    // 3
    AddRow(row, Text("Info Controller"), u"", c_NoColour);
    AddRow(row, playerName(element->GetOwnerPtr()), u"", c_Cyan);
    // 4
    const int32_t counter = point->GetSeizeCountdown();
    // This clears the bars of a takeover that has ended, so it must come before the return below.
    HideAllBars();
    // A negative countdown means that no takeover is running, and a countdown of 0 still shows the
    // successor.
    if (counter < 0)
        return;
    // An unknown successor shows as none.
    CBaseElement* seizer = Lookup(point->GetAttachedUnitID());
    AddRow(row, Text("Info Successor"), u"", c_NoColour);
    AddRow(row, playerName(seizer ? seizer->GetOwnerPtr() : nullptr), u"", c_Cyan);
    const int32_t time = point->GetTimeToControl();
    if (m_Bars[3])
        m_Bars[3]->SetValue(counter, time);
    if (m_BarLabels[3])
        m_BarLabels[3]->SetCaptionAndPair(Text("Info Time Left").c_str(), counter, time, c_NoColour);
    // The fourth bar may appear because the second one was hidden above; the two are not shown
    // together.
    SetShown(m_Bars[3], true);
    SetShown(m_BarLabels[3], true);
}
