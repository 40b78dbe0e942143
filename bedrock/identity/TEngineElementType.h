#pragma once
#include <cstdint>

// The engine's element types that the element layers test for (the class registry's rows
// decide what derives from them).
enum TEngineElementType : uint8_t
{
    eetMap = 1,
    eetPlayer = 2,
};
