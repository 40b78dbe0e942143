/*
 * Builds the compact form of a tree line and a vertical stack of such lines. The compact line
 * makes one set of small child windows and leaves the filling to the base class. The stack creates
 * its lines once, after which callers choose how many are visible and pass each record on by
 * index. A line that could not be created stays null in its slot and is skipped from then on.
 */
#include "bedrock/elements/CBaseElement.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DTreeLine.h"
#include "faceplate/mmi/controls/DStatusBar.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

DTreeLineSmall::DTreeLineSmall() = default;

DTreeLineSmall::~DTreeLineSmall() = default;

bool DTreeLineSmall::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DTreeLine::Create(name, flags, rect, parent, id);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return made;
    const TGfxRect whole = GetRect();
    m_Highlight = mmi->CreateWndFromDat(u"Tree Highlight", this, 0);
    if (m_Highlight)
        (void)m_Highlight->SetRect(0, 0, whole.m_Right - whole.m_Left, whole.m_Bottom - whole.m_Top, true);
    const auto make = [&](const char16_t* section) { return mmi->CreateWndFromDat(section, this, 0); };
    m_Icon = make(u"Tree Line Icon Small");
    m_LifeBar = dynamic_cast<DStatusBar*>(make(u"Tree Line Life Bar Small"));
    m_SunpowerBar = dynamic_cast<DStatusBar*>(make(u"Tree Line Sunpower Bar Small"));
    m_UnderAttack = make(u"Tree Line Under Attack Window Small");
    // The small line has one window for both sizes, so these pointers share it; hiding it through
    // one name hides it for the others as well.
    m_UnderAttackNormal = m_UnderAttack;
    m_UnderAttackMedium = m_UnderAttack;
    m_Ally = make(u"Tree Line Ally Window Small");
    m_TradeWanted = make(u"Tree Line Trade Wanted Window Small");
    m_TradeWantedNormal = m_TradeWanted;
    m_TradeWantedMedium = m_TradeWanted;
    m_BannerIcon = make(u"Tree Line Banner Icon Small");
    m_InjuredSign = make(u"Tree Line Injured Sign Small");
    m_LevelSign = make(u"Tree Line Level Sign Small");
    return made;
}

void DTreeLineSmall::Invalidate()
{
    // The size must be set before the base repaint, which would otherwise work with the size left
    // from earlier.
    m_IconSize = isSmall;
    DTreeLine::Invalidate();
}

DTreeLineMulti::DTreeLineMulti() = default;

DTreeLineMulti::~DTreeLineMulti() = default;

bool DTreeLineMulti::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return made;
    int32_t top = 0;
    // The loop variable is a reference to the slot, so the assignment stores the new line in
    // m_Lines.
    for (DTreeLineSmall*& line : m_Lines)
    {
        line = dynamic_cast<DTreeLineSmall*>(mmi->CreateWndFromDat(u"Tree Unit Small Line Window", this, 0));
        if (!line)
        {
            GLog(lmMMI, lsSevere, "Tree Unit Small Line Window is not a small tree line\n");
            // The top is not advanced for a failed line, so the next one takes its place and no
            // hole appears.
            continue;
        }
        const TGfxRect r = line->GetRect();
        (void)line->SetRect(r.m_Left, top, r.m_Right, top + (r.m_Bottom - r.m_Top), true);
        // One unit is left between lines: with a height of 20 the tops are 0, 21 and 42.
        top += r.m_Bottom - r.m_Top + 1;
    }
    return made;
}

// A count of 2 shows slots 0 and 1 and hides the rest, so lines left from a longer list disappear.
// Texts are not touched.
void DTreeLineMulti::ShowCount(int32_t count)
{
    QV_ASSERT_TEXT(count >= 0 && count <= MAX_MULTI_UNITS, "count>=0 && count<=MAX_MULTI_UNITS", lmMMI);
    for (int32_t i = 0; i < MAX_MULTI_UNITS; ++i)
        if (DTreeLineSmall* line = m_Lines[size_t(i)])
            (void)(i < count ? line->Show() : line->Hide());
}

// The index must be below MAX_MULTI_UNITS. This does not make the line visible; ShowCount does
// that.
void DTreeLineMulti::SetLine(int32_t index, const TTreeLineData& record, int32_t mode)
{
    QV_ASSERT_TEXT(index >= 0 && index < MAX_MULTI_UNITS, "index>=0 && index<MAX_MULTI_UNITS", lmMMI);
    if (DTreeLineSmall* line = m_Lines[size_t(index)])
        line->SetText(record, mode);
}
