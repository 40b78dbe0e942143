/*
 * Passes the steps of an input script on to the interface controller. Queries copy the
 * controller's answer into the script's own types, while mouse and keyboard steps are wrapped in a
 * lambda that the controller applies to its synthetic input.
 */
#include "host/script/CControllerScriptTarget.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "platform/window/headless/CSyntheticInput.h"

int CControllerScriptTarget::GetState()
{
    // -1 stands for an interface whose thread has ended, so a stale state is not reported.
    return m_Controller.IsThreadRunning() ? m_Controller.GetState() : -1;
}

bool CControllerScriptTarget::FindShownWindow(const std::string& name, int32_t index, TScreenRect& rect)
{
    TGfxRect found;
    // On failure `rect` keeps what the caller had in it.
    if (!m_Controller.FindShownWindow(name, index, found))
        return false;
    rect = {found.m_Left, found.m_Top, found.m_Right, found.m_Bottom};
    return true;
}

bool CControllerScriptTarget::IsWindowShown(const std::string& name)
{
    return m_Controller.IsWindowShown(name);
}

bool CControllerScriptTarget::MoveMouse(int32_t x, int32_t y)
{
    return m_Controller.PlaySyntheticInput([=](CSyntheticInput& input) { input.MoveMouse(x, y); });
}

bool CControllerScriptTarget::Click(uint8_t button, int32_t x, int32_t y)
{
    return m_Controller.PlaySyntheticInput([=](CSyntheticInput& input) { input.Click(button, x, y); });
}

bool CControllerScriptTarget::TypeText(const std::string& utf8)
{
    // Captures the text by reference, so the lambda must not be used after this call returns.
    return m_Controller.PlaySyntheticInput([&](CSyntheticInput& input) { input.TypeText(utf8); });
}

bool CControllerScriptTarget::PressKey(uint8_t key, uint32_t modifiers)
{
    return m_Controller.PlaySyntheticInput([=](CSyntheticInput& input) { input.PressKey(key, modifiers); });
}

bool CControllerScriptTarget::WriteScreenshot(const std::string& path, uint32_t timeoutMs)
{
    return m_Controller.RequestScreenshot(path, timeoutMs);
}

void CControllerScriptTarget::Quit()
{
    (void)m_Controller.RequestQuit();
}
