#include "faceplate/mmi/DTestWnd.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "platform/clock/CClock.h"
#include "platform/text/SNPrintf.h"

namespace
{
constexpr uint32_t c_LabelFlags = 98;
}  // namespace

DTestWnd::DTestWnd()
{
    m_LogThresholds.fill(uint8_t(lsMinor));
    ResetStats();
}

DTestWnd::~DTestWnd() = default;

bool DTestWnd::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    if (!DWnd::Create(name, flags, rect, parent, id))
        return false;
    const TGfxRect own = GetRect();
    const TGfxRect whole{0, 0, own.m_Right - own.m_Left, own.m_Bottom - own.m_Top};
    auto* label = new DWnd();
    if (!label->Create(u"test label", c_LabelFlags, &whole, this, 0))
    {
        delete label;
        return true;
    }
    label->SetTextFormat(0);
    m_Label = label;
    return true;
}

bool DTestWnd::OnChar(uint32_t, uint32_t)
{
    return true;
}

void DTestWnd::OnFrame()
{
    m_Stats.OnFrame(PlatformGetTickCount());
}

void DTestWnd::AddLogLine(uint8_t module, int32_t severity, std::u16string_view text)
{
    if (module >= m_LogThresholds.size() || severity < int32_t(m_LogThresholds[module]))
        return;
    if (m_LogLines.size() >= c_MaxLogLines)
        m_LogLines.pop_front();
    m_LogLines.emplace_back(text);
}

void DTestWnd::SetLogThreshold(uint8_t module, uint8_t threshold)
{
    if (module < m_LogThresholds.size())
        m_LogThresholds[module] = threshold;
}

std::u16string DTestWnd::BuildText()
{
    const uint32_t tick = CoreGlobals && CoreGlobals->GetTimer() ? CoreGlobals->GetTimer()->GetCurrentTimeTick() : 0;
    std::u16string text = StrPrintfW(u"Page %d Current Tick-%d\n", m_Page, int32_t(tick));
    DMMIHandler* controller = DMMIHandler::GetInstance();
    m_Selected = controller ? controller->GetSingleSelected() : nullptr;
    if (!m_Selected || m_Page != 0)
        return text;
    const CMapLocation at = m_Selected->GetPosition();
    text += u"Element is:";
    text += m_Selected->IsInRevPos() ? u"InRevPos" : u"NOT INREVPOS!!!";
    text += u"\nname:" + m_Selected->GetName() + u"\n";
    text += StrPrintfW(u"ElemID:%I64X\n", m_Selected->GetUniqueID());
    text += StrPrintfW(u"Position %lu,%lu\n", uint32_t(at.x), uint32_t(at.y));
    return text;
}

void DTestWnd::Invalidate()
{
    if (m_Label)
    {
        const std::u16string text = BuildText();
        if (text != m_Label->GetText())
            m_Label->SetText(text);
    }
    DWnd::Invalidate();
}
