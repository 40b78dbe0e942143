#pragma once
#include <cstdint>
#include "bedrock/core/CCoreGlobals.h"

// The host's core object: the process role, the host settings record and the host's side
// of the core object's operations. Owned by main; the libraries attach to it while their
// globals objects live. Host thread, except the notifications the engine sends from its
// own threads (they only log).
class CHostCoreGlobals final : public CCoreGlobals
{
public:
    CHostCoreGlobals(int32_t role, const THostSettings* settings);
    ~CHostCoreGlobals() override;

    void Attach() override;
    void Release() override;
    void OnDisconnected(CPlayerElement* player) override;

    int32_t GetAttachCount() const { return m_AttachCount; }

private:
    int32_t m_AttachCount = 0;
};
