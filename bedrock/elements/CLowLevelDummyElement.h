#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/CEngineElement.h"

class CHighLevelTimer;

// The dummy element collection: holds messages for elements not known yet until the tick
// walk hands them on. One per process, built with NullElementID in an element allocator
// chunk by start-up; it registers its end-of-tick check with the timer and takes it back on
// destruction. The held queues arrive with the low-level element layer.
class BEDROCK_API CLowLevelDummyElement : public CEngineElement
{
public:
    CLowLevelDummyElement(TUniqueID id, CHighLevelTimer* timer);
    ~CLowLevelDummyElement() override;

    static bool IsDummyCreated() { return s_DummyCreated; }
    static void TickCheckCallback(void* dummy, uint32_t tick);

private:
    static bool s_DummyCreated;
    CHighLevelTimer* m_Timer;                // not owned
};
