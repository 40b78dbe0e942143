#include "bedrock/distributor/CDistributor.h"
#include "groundwork/logger/CLogger.h"

CDistributor::CDistributor() = default;
CDistributor::~CDistributor() = default;

bool CDistributor::Start()
{
    m_Running = true;
    return true;
}

void CDistributor::Stop()
{
    m_Running = false;
}

TMsgHandler CDistributor::RegisterHandler(uint32_t type, TMsgHandler handler)
{
    if (type >= c_HandlerCount)
    {
        GLog(lmCore, lsSevere, "Distributor: refused handler of message type %u (types end at %u)\n", type,
             c_HandlerCount - 1);
        return nullptr;
    }
    TMsgHandler previous = m_Handlers[type];
    m_Handlers[type] = handler;
    return previous;
}
