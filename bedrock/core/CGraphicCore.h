#pragma once
#include "bedrock/BedrockExport.h"

// The graphics core (member 30, client role only): the registered views and the
// "GraphicsThread" that drives them. Operation 2 stops that thread; this form has no views
// and no thread yet, so stopping only records it. Owned by the engine globals object.
class BEDROCK_API CGraphicCore
{
public:
    CGraphicCore();
    virtual ~CGraphicCore();
    CGraphicCore(const CGraphicCore&) = delete;
    CGraphicCore& operator=(const CGraphicCore&) = delete;

    virtual bool StartGraphicsThread();                                        // 0
    virtual bool IsGraphicsThreadRunning() const;                              // 1
    virtual void StopGraphicsThread();                                         // 2

private:
    bool m_ThreadRunning = false;
};
