#pragma once
#include <string>

// What the controller's login step needs of the login screen: the direct-server address box,
// the error label, and which of the login window and the splash screen shows. The login
// window registers itself (DMMIHandler::SetLoginScreen) and fills these; without one the
// login runs and its outcome shows in the state and GetLoginErrorText alone.
class CLoginScreen
{
public:
    virtual ~CLoginScreen() = default;
    // False when the window has no address box (Connection.ini DemoDirectConnection 0).
    virtual bool GetDirectServer(std::u16string& address) const = 0;
    virtual void SetLoginError(const std::u16string& text) = 0;
    // True: the login window shows and the splash screen hides; false: the reverse. Under
    // the MMI lock.
    virtual void ShowLoginWindow(bool shown) = 0;
};
