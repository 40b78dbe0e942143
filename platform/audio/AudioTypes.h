#pragma once
#include <cstdint>

// The three outputs an audio device can be opened as.
enum TAudioOutputKind
{
    aokDevice = 0,   // the default output of the machine
    aokNull = 1,     // a mixer a pacing thread renders in real time and throws away
    aokCapture = 2,  // a mixer a caller renders on demand and reads back
};

// A position or direction in the mixer's right-handed coordinates.
struct TAudioVector
{
    float m_X = 0.0f;
    float m_Y = 0.0f;
    float m_Z = 0.0f;

    bool operator==(const TAudioVector& other) const = default;
};

// Where a voice plays: centred on the listener, or at a point with the inverse-distance
// model (clamped between the reference and the maximum distance).
struct TVoicePlacement
{
    bool m_Positioned = false;
    TAudioVector m_Position;
    float m_ReferenceDistance = 1.0f;
    float m_MaxDistance = 1.0e9f;
    float m_RolloffFactor = 1.0f;

    bool operator==(const TVoicePlacement& other) const = default;
};
