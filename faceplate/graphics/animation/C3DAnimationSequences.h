#pragma once
#include <cstdint>

#include "bedrock/graphics/TAnimPartDef.h"
#include "faceplate/FaceplateExport.h"

// The command sequences that give actions their look, by table index.
enum TAnimSequence : uint8_t
{
    ANIM_STAND_AND_SHOW_OFF = 0,
    ANIM_START_WALKING = 1,
    ANIM_ATTACK = 2,
    ANIM_REMOTE_ATTACK = 3,
    ANIM_SIMPLE_OBJECT_FIRE = 4,
    ANIM_EXPLODING_OBJECT_FIRE = 5,
    ANIM_PARTICLE = 6,
    ANIM_QUICK_EFFECT = 7,
    ANIM_NUM_SEQUENCES = 8,
};

// What a gacWait waits for.
enum TAnimWait : uint8_t
{
    G3D_WAIT_FOR_MOVE_END = 2,
    G3D_WAIT_FOR_WALK = 4,
    G3D_WAIT_FOR_ANIMATION_END = 5,
    G3D_WAIT_FOR_DETACHED_ANIM_END = 6,
};

// Signal bits of the sequences.
enum TAnimSignal : uint8_t
{
    asDetachedDone = 1,  // a sub-unit is done, or its missile hit
    asSound = 2,         // play the animation's sound
    asRelease = 4,       // a waiting sub-animation may go on
};

// The registered definition of a sequence (the table lives as long as the program).
FACEPLATE_API const TAnimPartDef& GetAnimationSequence(uint8_t sequence);
// Registers the sequences and the command debug names with the command units; at view
// start-up, before any unit runs. False when a definition is refused.
FACEPLATE_API bool RegisterAnimationSequences();
