#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/window/WindowMessages.h"

class CGfxWindow;
class CWindowQueue;
class CWindowSystem;

// The window procedure: called on the window's thread for each dispatched message.
using TWindowProc = std::function<TLResult(CWindow* window, uint32_t message, TWParam wParam, TLParam lParam)>;

// The record of the main window: its names, its size in interface pixels, its procedure,
// and the visible and focus states. The window system owns it for its whole life, so a
// pointer to it stays valid in messages still queued after DestroyWindow; IsDestroyed
// then says so and dispatching to it does nothing. Created and changed on the window's
// thread; the visible and focus states may be read from any thread.
class CWindow
{
public:
    CWindow(CWindowSystem& system, std::string className, std::string title, uint32_t width, uint32_t height,
            TWindowProc proc);
    ~CWindow();
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    const std::string& GetClassName() const { return m_ClassName; }
    const std::string& GetTitle() const { return m_Title; }
    // The client size the interface draws and places the pointer in (the resolution it was
    // created with), whatever size the window has on the screen.
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    bool IsVisible() const { return m_Visible.load(); }
    bool HasFocus() const { return m_Focus.load(); }
    bool IsDestroyed() const { return m_Destroyed.load(); }

    // What the device is created for (the SDL2 window or a headless target). It lives as
    // long as the window system, so a device released after DestroyWindow is still safe.
    CGfxWindow* GetGfxWindow() const { return m_GfxWindow.get(); }
    CWindowSystem& GetSystem() const { return m_System; }
    CWindowQueue& GetQueue() const;

    // A word for the owner (the window procedure's object).
    void SetUserData(void* data) { m_UserData = data; }
    void* GetUserData() const { return m_UserData; }

    // Window layer only.
    TLResult CallProc(uint32_t message, TWParam wParam, TLParam lParam);
    void SetGfxWindow(std::unique_ptr<CGfxWindow> window);
    void SetVisible(bool visible) { m_Visible.store(visible); }
    void SetFocus(bool focus) { m_Focus.store(focus); }
    void MarkDestroyed();
    void* GetBackendWindow() const { return m_BackendWindow; }
    void SetBackendWindow(void* window) { m_BackendWindow = window; }

private:
    CWindowSystem& m_System;
    std::string m_ClassName;
    std::string m_Title;
    uint32_t m_Width;
    uint32_t m_Height;
    TWindowProc m_Proc;
    std::unique_ptr<CGfxWindow> m_GfxWindow;
    void* m_BackendWindow = nullptr;  // SDL_Window*, owned by the backend
    void* m_UserData = nullptr;       // not owned
    std::atomic<bool> m_Visible{false};
    std::atomic<bool> m_Focus{false};
    std::atomic<bool> m_Destroyed{false};
};
