#pragma once
#include <cstdint>
#include "faceplate/FaceplateExport.h"
#include "bedrock/identity/TUniqueID.h"

class CBaseElement;

// What the game windows (top bar, chat box, command bar) ask of the controller's actions and
// selection, in one place: the action starters land with the selection's own code, and these
// calls then forward to them. Interface thread only.
enum TWindowAction : int32_t
{
    waMove,
    waAttack,
    waGuard,
    waHoldPosition,
    waTrade,
};

FACEPLATE_API void WindowStartAction(TWindowAction action);
// Ends any pending action (the starter's buttons released).
FACEPLATE_API void WindowCancelAction();
// The activation of `verb` by `element` becomes the pending action.
FACEPLATE_API void WindowSetPendingVerb(int32_t verb, CBaseElement* element);
FACEPLATE_API void WindowStartHelpMode();
FACEPLATE_API void WindowSendOrder(CBaseElement* element, int32_t verb, int32_t value);
// The element the chat and the dialogs talk about; null clears it.
FACEPLATE_API void WindowSetCurrentElement(CBaseElement* element);
FACEPLATE_API TUniqueID WindowGetCurrentElement();
FACEPLATE_API int32_t WindowGetSelectionCount();
FACEPLATE_API TUniqueID WindowGetSelectionEntry(int32_t index);
FACEPLATE_API bool WindowGetGroupMode();
FACEPLATE_API void WindowShowOptionsDesktop();
// 0 .. count - 1 from the interface's random source (count above 0).
FACEPLATE_API int32_t WindowRandomIndex(int32_t count);
// Tests: the random source (null: the default).
FACEPLATE_API void WindowSetRandomSource(int32_t (*source)(int32_t count));
FACEPLATE_API void WindowSetGroupMode(bool on);
