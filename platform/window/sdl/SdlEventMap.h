#pragma once
#include <cstdint>

#include <SDL2/SDL.h>

#include "platform/window/InputEvent.h"

// SDL2's events in the window layer's terms. Pure functions, so the mapping is tested
// without a window.

// The virtual key of a key: letters by the layout's symbol (as the key is labelled),
// everything else by its place on the keyboard. 0 for keys without one.
uint8_t SdlKeyToVirtualKey(SDL_Keycode key, SDL_Scancode scancode);
bool IsSdlKeyExtended(SDL_Scancode scancode);
uint32_t SdlModifiersToKeyModifiers(uint16_t modifiers);

// False for events the layer does not use, and for events of another window than
// windowId (0 takes every window's).
bool TranslateSdlEvent(const SDL_Event& event, uint32_t windowId, TInputEvent& out);
