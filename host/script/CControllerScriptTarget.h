#pragma once
#include "host/script/CInputScriptTarget.h"

class DMMIHandler;

// The interface controller as an input script's target: its state, its window tree by
// name and the synthetic input of its window layer, each asked from the player's thread
// through the controller's own thread-safe calls. The controller outlives the player.
class CControllerScriptTarget final : public CInputScriptTarget
{
public:
    explicit CControllerScriptTarget(DMMIHandler& controller) : m_Controller(controller) {}

    int GetState() override;
    bool FindShownWindow(const std::string& name, int32_t index, TScreenRect& rect) override;
    bool IsWindowShown(const std::string& name) override;
    bool MoveMouse(int32_t x, int32_t y) override;
    bool Click(uint8_t button, int32_t x, int32_t y) override;
    bool TypeText(const std::string& utf8) override;
    bool PressKey(uint8_t key, uint32_t modifiers) override;
    bool WriteScreenshot(const std::string& path, uint32_t timeoutMs) override;
    void Quit() override;

private:
    DMMIHandler& m_Controller;  // not owned
};
