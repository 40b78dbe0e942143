#pragma once
#include <atomic>
#include <cstdint>
#include "bedrock/core/CCoreGlobals.h"

class CBaseGlobal;

// The host's core object: the process role, the host settings record and the host's side
// of the core object's operations. Owned by main; the libraries attach to it while their
// globals objects live. The connection-stage relays and the disconnection come from the
// distributor thread: they write the connection stage (member 3) and atomic flags that the
// host thread reads.
class CHostCoreGlobals final : public CCoreGlobals
{
public:
    CHostCoreGlobals(int32_t role, const THostSettings* settings);
    ~CHostCoreGlobals() override;

    void Attach() override;
    void Release() override;
    // The client player the interface's login made (the MMI thread): the host thread starts
    // the session with it.
    void OnPlayerIdKnown(CPlayerElement* player) override;
    void OnDisconnected(CPlayerElement* player) override;
    void OnConnectionStage3(CPlayerElement* player) override;
    void OnConnectionStage4(CPlayerElement* player, int count) override;
    void OnConnectionStage5(CPlayerElement* player) override;
    void OnConnectionStage6(CPlayerElement* player) override;
    // The content library's AI machine table; not found without content globals.
    int GetAIMachineClass(const char* name, bool& found) override;

    // The interface's globals object, which the relays reach too; null before and after it.
    void SetInterfaceGlobals(CBaseGlobal* mmi) { m_Interface.store(mmi); }

    CPlayerElement* GetKnownPlayer() const { return m_KnownPlayer.load(); }
    // Its id, which outlives the element; 0 before.
    uint64_t GetKnownPlayerId() const { return m_KnownPlayerId.load(); }
    int32_t GetAttachCount() const { return m_AttachCount; }
    bool IsDisconnected() const { return m_Disconnected.load(); }
    // Highest connection stage relayed so far.
    uint8_t GetHighestStage() const { return m_HighestStage.load(); }

private:
    void ReachStage(uint8_t stage);
    std::atomic<CPlayerElement*> m_KnownPlayer{nullptr};
    std::atomic<uint64_t> m_KnownPlayerId{0};
    // The three globals objects in the order the relays reach them (null entries skipped).
    template <class TCall>
    void Relay(TCall call);

    int32_t m_AttachCount = 0;
    std::atomic<bool> m_Disconnected{false};
    std::atomic<uint8_t> m_HighestStage{0};
    std::atomic<CBaseGlobal*> m_Interface{nullptr};  // not owned
};
