#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock/CClock.h"
#include "platform/window/CWindowSystem.h"
#include "platform/window/headless/CSyntheticInput.h"

// What the window procedure saw of one message, with the key state at its dispatch.
struct TSeenMsg
{
    uint32_t m_Message = 0;
    TWParam m_WParam = 0;
    TLParam m_LParam = 0;
    uint32_t m_Time = 0;
    bool m_Shift = false;
    bool m_Ctrl = false;
    bool m_Alt = false;
    bool m_LButton = false;
    std::u16string m_Composition;  // WM_IME_COMPOSITION's result string
};

// A headless window system on a virtual clock, made on the calling thread (which becomes
// the window thread), with a main window whose procedure records every message. WM_CLOSE
// is recorded and kept from destroying the window unless m_DefaultClose is set.
class CWindowFixture
{
public:
    explicit CWindowFixture(TWindowSystemOptions options = {});
    ~CWindowFixture();

    CSyntheticInput& Input() { return *m_System->GetSyntheticInput(); }
    CWindowQueue& Queue() { return m_System->GetQueue(); }
    // Dispatches what is there (window thread); returns the messages seen meanwhile.
    std::vector<TSeenMsg> Pump();
    std::vector<TSeenMsg> Seen() const;
    std::vector<TSeenMsg> SeenOnly(uint32_t message) const;
    static std::vector<uint32_t> Ids(const std::vector<TSeenMsg>& seen);

    CVirtualClock m_Clock{1000};
    std::unique_ptr<CWindowSystem> m_System;
    CWindow* m_Window = nullptr;
    bool m_DefaultClose = false;
    // Called after recording; its result is the procedure's.
    std::function<TLResult(CWindow*, uint32_t, TWParam, TLParam)> m_Handler;

private:
    TLResult Proc(CWindow* window, uint32_t message, TWParam wParam, TLParam lParam);

    mutable std::mutex m_SeenMutex;
    std::vector<TSeenMsg> m_Seen;  // guarded by m_SeenMutex
    size_t m_PumpedUpTo = 0;
};
