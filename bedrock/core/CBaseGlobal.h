#pragma once
#include <cstdint>
#include "bedrock/core/CCoreGlobals.h"

class CBaseElement;
class CPlayerElement;

// Base of the three libraries' globals objects; the host drives them through these 17
// operations (slot order is the host's contract). Construction attaches to the core object
// and makes it this library's CoreGlobals; destruction releases it. Everything is inline on
// purpose: each library compiles its own copy, so `CoreGlobals` below binds to that
// library's hidden pointer (inline members stay hidden); the type itself is visible so the
// libraries and the host agree on it. Host thread only.
class __attribute__((visibility("default"))) CBaseGlobal
{
public:
    explicit CBaseGlobal(CCoreGlobals* core)
    {
        CoreGlobals = core;
        if (CoreGlobals)
            CoreGlobals->Attach();
    }
    CBaseGlobal(const CBaseGlobal&) = delete;
    CBaseGlobal& operator=(const CBaseGlobal&) = delete;

    virtual ~CBaseGlobal()  // 0
    {
        if (CoreGlobals)
            CoreGlobals->Release();
        CoreGlobals = nullptr;
    }
    virtual void Start() {}                           // 1
    virtual void Poll() {}                            // 2
    virtual void OnPlayerIdKnown(CPlayerElement*) {}  // 3
    // The ignored arguments are kept for the table's shape; nobody reads them.
    virtual bool CheckElementPair(uint8_t, int32_t, CBaseElement*, CPlayerElement*, int32_t, int32_t,
                                  int32_t)  // 4
    {
        return true;
    }
    virtual void OnElementCreated(CBaseElement*) {}               // 5
    virtual void RegisterBackup() {}                              // 6
    virtual void UnusedSlot7() {}                                 // 7
    virtual void StopAI() {}                                      // 8
    virtual void Shutdown() {}                                    // 9
    virtual void OnNetworkDisconnected(int32_t) {}                // 10
    virtual void OnClientPlayerSet(CPlayerElement*) {}            // 11
    virtual void UnusedSlot12(int32_t) {}                         // 12
    virtual void OnConnectionStage5(CPlayerElement*) {}           // 13
    virtual void OnConnectionStage4(CPlayerElement*, int32_t) {}  // 14
    virtual void OnConnectionStage6(CPlayerElement*) {}           // 15
    virtual int32_t GetAIMachineIndex(const char*, bool& found)   // 16
    {
        found = false;
        return 0;
    }
};
