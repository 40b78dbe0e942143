#pragma once
#include <cstdint>
#include <string>

// What an input script plays against: the interface's state, its windows by name and the
// window layer's input. Called from the player's thread; each call is safe there.
class CInputScriptTarget
{
public:
    struct TScreenRect
    {
        int32_t m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;  // screen pixels
    };

    virtual ~CInputScriptTarget() = default;
    // -1 when the interface no longer runs.
    virtual int GetState() = 0;
    // The `index`-th (from 0) shown window named `name`; false when there is none.
    virtual bool FindShownWindow(const std::string& name, int32_t index, TScreenRect& rect) = 0;
    virtual bool IsWindowShown(const std::string& name) = 0;
    // Input: false when it could not be given (the interface is gone).
    virtual bool MoveMouse(int32_t x, int32_t y) = 0;
    // VK_LBUTTON or VK_RBUTTON at the point.
    virtual bool Click(uint8_t button, int32_t x, int32_t y) = 0;
    virtual bool TypeText(const std::string& utf8) = 0;
    virtual bool PressKey(uint8_t key, uint32_t modifiers) = 0;
    // The next frame, interface over world, to `path`; false when none was written in time.
    virtual bool WriteScreenshot(const std::string& path, uint32_t timeoutMs) = 0;
    // Ends the interface as the player would.
    virtual void Quit() = 0;
};
