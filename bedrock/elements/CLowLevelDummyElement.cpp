#include "bedrock/elements/CLowLevelDummyElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"

bool CLowLevelDummyElement::s_DummyCreated = false;

CLowLevelDummyElement::CLowLevelDummyElement(TUniqueID id, CHighLevelTimer* timer)
    : CEngineElement(id, CEngineElement::GetIDTableOf(false)), m_Timer(timer)
{
    QV_ASSERT_TEXT(id == NullElementID, "newID==NullElementID", lmCore);
    QV_ASSERT_TEXT(!s_DummyCreated, "DummyCreated==false", lmCore);
    s_DummyCreated = true;
    if (m_Timer)
        m_Timer->RegisterTickCallback(&CLowLevelDummyElement::TickCheckCallback, this);
}

CLowLevelDummyElement::~CLowLevelDummyElement()
{
    if (m_Timer)
        (void)m_Timer->UnregisterTickCallback(&CLowLevelDummyElement::TickCheckCallback, this);
    s_DummyCreated = false;
}

void CLowLevelDummyElement::TickCheckCallback(void*, uint32_t) {}
