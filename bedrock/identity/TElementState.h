#pragma once
#include <cstdint>

// Life state of an element. States are compared by order, never only by equality. The
// values without a name of their own in the system carry names here so callers need no
// bare numbers (esPrototype, esGraphicInitial, esPresent, esThinking).
enum TElementState : int32_t
{
    esDestroyed = 0,
    esDummy = 1,
    esDummyWithType = 2,
    esPrototype = 3,  // set when a Create Prototype message is applied
    esGarbage = 8,    // states below must not be in the spatial hash
    esDead = 15,
    esReadyForGarbage = 15,
    esGraphicInitial = 16,  // initial state of a graphic element
    esPresent = 24,         // lowest fully present state: ticks from here on
    esBuilding = 25,
    esThinking = 32,  // lowest state in which the client's own elements think
};
