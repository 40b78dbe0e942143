#pragma once

// The style every page starts from: the default display, margins and faces of the
// elements the game's pages use. litehtml ships none, so this is ours.
extern const char* const c_WebMasterStyleSheet;
