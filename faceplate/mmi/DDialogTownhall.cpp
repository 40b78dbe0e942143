#include "faceplate/mmi/DDialogTownhall.h"
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DScroller.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/city/CCityData.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/framework/TContentElementType.h"

namespace
{
constexpr uint8_t c_TownHallType = 56;
constexpr uint32_t c_LabelFlags = 0x62;
constexpr size_t c_StatusLength = 200;

struct TBlockRow
{
    const char* m_MainKey;
    int32_t m_Commodity;      // -1: none
    const char* m_SecondKey;  // a text in place of a commodity's name
    int32_t m_Icon;
};
constexpr TBlockRow c_BlockRows[DDialogTownhall::c_Blocks] = {
    {"Dialog City Knowledge", 5, nullptr, 1},
    {"Dialog City Militia", 2, nullptr, 2},
    {"Dialog City Industry", 1, nullptr, 3},
    {"Dialog City Population", 4, nullptr, 4},
    {"Dialog City Luxury", 3, nullptr, 5},
    {"Dialog City Tax Revenue", -1, "Dialog City Next Labor Day", 7},
    {"Dialog City Patron Name", -1, nullptr, 7},
    {"Dialog City MFU", -1, "Dialog City Patron Account", 7},
};

std::u16string Number(int64_t value)
{
    char16_t text[32] = {};
    (void)SNPrintfW(text, 31, u"%I64d", value);
    return text;
}

CContentGlobals* Content()
{
    return CoreGlobals ? CoreGlobals->GetContentGlobals() : nullptr;
}
}  // namespace

DDialogTownhall::DDialogTownhall() = default;

DDialogTownhall::~DDialogTownhall() = default;

int32_t DDialogTownhall::BarPosition(int32_t min, int32_t balance, int32_t max, int32_t stock)
{
    const int64_t v = std::clamp<int64_t>(stock, min, std::max(min, max));
    const int64_t mid = (int64_t(min) + max) / 2;
    // A balance point at either end of the bar would divide by zero: the bar shows the middle.
    if (v < balance)
        return balance == 0 ? int32_t(mid) : int32_t((v - min) * mid / balance);
    const int64_t upper = int64_t(max) - balance;
    return upper == 0 ? int32_t(mid) : int32_t((v - balance) * mid / upper + mid);
}

bool DDialogTownhall::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DDialogPage::Create(name, flags, rect, parent, id);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return made;
    m_PatronText = mmi->GetText("Dialog City Patron Player");
    m_NoControlText = mmi->GetText("Dialog City No Control Points");
    m_NormalText = mmi->GetText("Dialog City Normal");
    m_TooWeakText = mmi->GetText("Dialog City Too Weak");
    m_NoPatronText = mmi->GetText("Dialog City No Patron");
    m_NextPulseText = mmi->GetText("Dialog City Next Pulse");
    (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Bottom", this, 0);
    m_Shared = mmi->CreateWndFromDat(u"Dialog City Shared Button", this, 0);
    m_Patron = mmi->CreateWndFromDat(u"Dialog City Patron Button", this, 0);
    m_Withdraw = mmi->CreateWndFromDat(u"Dialog City Withdraw Button", this, 0);
    m_Level = mmi->CreateWndFromDat(u"Dialog City Level Button", this, 0);
    m_Close = mmi->CreateWndFromDat(u"Dialog Box Cancel", this, 0);
    const TGfxRect shared = m_Shared->GetRect();
    const int32_t width = m_Rect.m_Right - m_Rect.m_Left;
    const auto label = [this](const char16_t* labelName, const TGfxRect& r) {
        auto* w = new DLabel();
        (void)w->Create(labelName, c_LabelFlags, &r, this, 0);
        w->SetTextFormat(20);
        return w;
    };
    m_Status = label(u"CityStatus", TGfxRect{15, 3, shared.m_Left - 5, 32});
    m_Status->SetText(u"?");
    m_Status->SetTextColors(0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF);
    m_SharedLabel = label(u"CitySharedControl", TGfxRect{shared.m_Right, 3, width - 5, 32});
    m_SharedLabel->SetText(mmi->GetText("Dialog City Shared Control"));
    (void)m_Shared->Hide();
    (void)m_SharedLabel->Hide();
    auto* pulse = new DValueLabel();
    const TGfxRect pulseRect{35, 352, 215, 375};
    (void)pulse->CreateValueLabel(u"CityNextPulse", c_LabelFlags, &pulseRect, 85, this, 0);
    pulse->SetColors(DWnd::c_NoColour, c_Green);
    m_NextPulseLabel = pulse;
    for (int32_t i = 0; i < c_Blocks; ++i)
    {
        TBlock& block = m_Blocks[size_t(i)];
        const TBlockRow& row = c_BlockRows[i];
        block.m_Back = mmi->CreateWndFromDat(u"Dialog City Attribute Back", this, 0);
        const TGfxRect back = block.m_Back->GetRect();
        const int32_t height = back.m_Bottom - back.m_Top;
        (void)block.m_Back->Move(i % 2 == 0 ? 80 : 292, 33 + (i / 2) * (height + 4), true);
        block.m_Icon = mmi->CreateWndFromDat(u"Dialog City Attribute Icon", block.m_Back, 0);
        const TGfxRect icon = mmi->GetResources().GetIconRect(row.m_Icon, c_IconSheet);
        block.m_Icon->SetTexture(mmi->GetIconTexture(), &icon);
        block.m_Main = mmi->CreateWndFromDat(u"Dialog City Attribute MainLabel", block.m_Back, 0);
        block.m_Main->SetTextFormat(5);
        block.m_Second = mmi->CreateWndFromDat(u"Dialog City Attribute SecondLabel", block.m_Back, 0);
        (void)block.m_Second->SetFont(mmi->GetFont(DMMIHandler::mfSmall));
        block.m_Second->SetTextFormat(5);
        block.m_Second->SetTextColors(0xFF00FF14, 0xFF00FF14, 0xFF00FF14, 0xFF00FF14);
        if (i < c_BarBlocks)
        {
            block.m_BarBack = mmi->CreateWndFromDat(u"Dialog City Attribute BarBack", block.m_Back, 0);
            block.m_BarLocator = mmi->CreateWndFromDat(u"Dialog City Attribute BarLocator", block.m_Back, 0);
        }
        block.m_MainText = mmi->GetText(row.m_MainKey);
        if (row.m_SecondKey)
            block.m_SecondText = mmi->GetText(row.m_SecondKey);
        else if (row.m_Commodity >= 0 && Content())
            block.m_SecondText = Content()->GetCommodityName(unsigned(row.m_Commodity));
    }
    m_Blocks[5].m_BarMax = CTownHall::GetCycleLen();
    return made;
}

CTownHall* DDialogTownhall::Hall() const
{
    CBaseElement* hall = GetNonPlayer();
    return hall && hall->IsElementOfType(c_TownHallType) ? dynamic_cast<CTownHall*>(hall) : nullptr;
}

void DDialogTownhall::Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
                           int32_t extra2)
{
    DDialogPage::Open(element, nonPlayer, parameter, extra1, extra2);
    Enable(true, true);
    for (DWnd* w : {m_Patron, m_Close})
        if (w)
            w->Enable(true, true);
    CTownHall* hall = Hall();
    if (!hall)
    {
        // The page choice opens this page on town halls only.
        GLog(lmMMI, lsSevere, "Town hall page refused: m_nonPlayer->IsElementOfType(cetTownHall) does not hold\n");
        Close();
        return;
    }
    if (m_Shared)
        m_Shared->Enable(false, true);
    Refresh();
}

void DDialogTownhall::SetValue(TBlock& block, const std::u16string& main, const std::u16string& second)
{
    if (block.m_Main)
        block.m_Main->SetText(block.m_MainText + u" " + main);
    if (block.m_Second)
        block.m_Second->SetText(second.empty() ? block.m_SecondText : block.m_SecondText + u" " + second);
}

void DDialogTownhall::PlaceBar(TBlock& block)
{
    if (auto* locator = dynamic_cast<DScroller*>(block.m_BarLocator))
    {
        locator->SetRange(block.m_BarMin, block.m_BarMax);
        locator->SetPosition(block.m_BarPosition);
    }
}

void DDialogTownhall::Refresh()
{
    CTownHall* hall = Hall();
    if (hall)
    {
        CCityData* cityData = hall->GetCityData();
        const TCityDataRecord record = cityData ? cityData->GetRecord() : TCityDataRecord{};
        CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
        CContentGlobals* content = Content();
        // 1
        if (auto* dialog = dynamic_cast<DInfoDialog*>(m_Parent))
        {
            auto* owner = dynamic_cast<CBaseElement*>(hall->GetOwnerPtr());
            std::u16string title = owner ? owner->GetName() : std::u16string();
            title += u" ";
            if (content)
                title += content->GetCityTypeName(hall->GetCharAttribute(12));
            title += u" - " + hall->GetName();
            dialog->SetTitle(title);
        }
        // 2
        CPlayerElement* patron = hall->GetPatron();
        if (client && patron == client)
        {
            m_Status->SetText(m_PatronText);
            (void)m_Patron->Hide();
        }
        else if (client && hall->CanTakePatronship(client))
        {
            m_Status->SetText(m_NormalText);
            m_Status->SetTextColors(c_Green, c_Green, c_Green, c_Green);
            (void)m_Patron->Show();
        }
        else
        {
            (void)m_Patron->Hide();
            m_Status->SetTextColors(c_Red, c_Red, c_Red, c_Red);
            auto* avatar = client && client->IsElementOfType(cetAvatarPlayer) ? dynamic_cast<CAvatarPlayer*>(client)
                                                                              : nullptr;
            if (avatar && !avatar->CanTakeCity())
                m_Status->SetText(m_TooWeakText);
            else
            {
                char16_t text[c_StatusLength + 1] = {};
                (void)SNPrintfW(text, c_StatusLength, m_NoControlText.c_str(),
                                client ? hall->GetNumberOfSiezedControlPoints(client, true) : 0,
                                CTownHall::GetMinAlliedControlPointsForPatron());
                m_Status->SetText(text);
            }
        }
        // 3
        if (!client || hall->GetControlLevelForPlayer(client) < 1)
        {
            (void)m_Withdraw->Hide();
            (void)m_Level->Hide();
        }
        else
        {
            (void)m_Withdraw->Show();
            (void)m_Level->Show();
            m_Withdraw->Enable(record.m_PatronAccount != 0, true);
            m_Level->Enable(hall->CanRaiseLevel(), true);
        }
        // 4
        if (m_ElementID == NullElementID)
            for (DWnd* w : {m_Withdraw, m_Level, m_Patron})
                (void)w->Hide();
        // 5
        const int32_t mains[5] = {record.m_KnowledgeLevel, record.m_MilitiaLevel, record.m_TotalDevelLevel,
                                  record.m_TotalPopulation, record.m_LuxuryLevel};
        CMarketSystem* market = content ? content->GetMarketSystem() : nullptr;
        for (int32_t i = 0; i < 5; ++i)
        {
            TBlock& block = m_Blocks[size_t(i)];
            const int32_t commodity = c_BlockRows[i].m_Commodity;
            const int32_t stock = record.m_ResourceStock[commodity];
            SetValue(block, Number(mains[i]), Number(stock));
            if (market)
            {
                const TCommodityStockRule& rule = market->GetStockRule(commodity);
                block.m_BarMin = rule.m_Min;
                block.m_BarMax = rule.m_Max;
                block.m_BarPosition = BarPosition(rule.m_Min, rule.m_BalancePoint, rule.m_Max, stock);
            }
        }
        // 6
        const int32_t untilCycle = hall->GetTimeUntilNextCycle();
        m_Blocks[5].m_BarMax = CTownHall::GetCycleLen();
        m_Blocks[5].m_BarPosition = CTownHall::GetCycleLen() - untilCycle;
        SetValue(m_Blocks[5], Number(hall->GetNextTaxAmount()), Number(untilCycle));
        SetValue(m_Blocks[7], Number(record.m_CityMFU), Number(record.m_PatronAccount));
        auto* patronElement = dynamic_cast<CBaseElement*>(static_cast<CEngineElement*>(patron));
        SetValue(m_Blocks[6], patronElement ? patronElement->GetName() : m_NoPatronText, std::u16string());
        for (int32_t i = 0; i < c_BarBlocks; ++i)
            PlaceBar(m_Blocks[size_t(i)]);
        // 7
        m_NextPulse = hall->GetTimeUntilNextPulse();
        if (auto* pulse = dynamic_cast<DValueLabel*>(m_NextPulseLabel))
            pulse->SetCaptionAndNumber(m_NextPulseText.c_str(), m_NextPulse, DWnd::c_NoColour);
        // 8
        if (m_Parent)
            m_Parent->Invalidate();
    }
    DDialogPage::Refresh();
}

void DDialogTownhall::OnNotify(DWnd* sender, int32_t, int32_t)
{
    if (!sender)
        return;
    if (sender == m_Close)
    {
        if (m_Parent)
            (void)m_Parent->Hide();
        return;
    }
    CTownHall* hall = Hall();
    CBaseElement* element = GetElement();
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!hall || !element)
        return;
    if (sender == m_Patron)
    {
        auto* owner = dynamic_cast<CPlayerElement*>(element->GetOwnerPtr());
        if (owner && hall->CanTakePatronship(owner))
        {
            hall->SendTakePatronshipMsg(element);
            if (mmi)
                mmi->LockElement(hall->GetUniqueID());
            m_Patron->Enable(false, true);
        }
    }
    else if (sender == m_Withdraw)
        hall->SendWithdrawlMsg(element);
    else if (sender == m_Level)
        hall->SendRaiseLevelMsg(element);
    else if (sender == m_Shared)
    {
        const bool shared = hall->GetCityData() && hall->GetCityData()->GetRecord().m_SharedControl != 0;
        hall->SendShareControlMsg(element, !shared);
        m_Shared->Enable(false, true);
        if (mmi)
            mmi->LockElement(hall->GetUniqueID());
    }
}

void DDialogTownhall::OnContentReply(CBaseElement* element, int32_t, int32_t)
{
    if (!element || element->GetUniqueID() != m_NonPlayerID)
        return;
    Open(GetElement(), GetNonPlayer(), m_Parameter, 0, 0);
}
