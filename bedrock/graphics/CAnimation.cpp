/*
 * Creates the command unit on first request and deletes it with the animation, so an animation
 * never asked for one carries none.
 */
#include "bedrock/graphics/CAnimation.h"
#include <new>
#include "bedrock/graphics/CAnimPU.h"
#include "groundwork/logger/Assert.h"

CAnimation::~CAnimation()
{
    DeleteAP();
}

CAnimPU* CAnimation::GetAP()
{
    if (!m_AP)
    {
        m_AP = new (std::nothrow) CAnimPU();
        if (!m_AP)
            GLog(lmGraphics, lsSevere, "No memory for an animation command unit\n");
    }
    return m_AP;
}

void CAnimation::SetAP(CAnimPU* unit)
{
    QV_ASSERT_TEXT(m_AP == nullptr, "m_AP == NULL", lmGraphics);
    m_AP = unit;
}

void CAnimation::ResetAP()
{
    if (m_AP)
        m_AP->Reset();
}

void CAnimation::DeleteAP()
{
    delete m_AP;
    m_AP = nullptr;
}

bool CAnimation::IsDeleted() const
{
    // True once the unit has run gacDelete, until a reset; without a unit it is false.
    return m_AP && m_AP->GetCurrent().deleted;
}
