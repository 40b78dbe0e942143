#pragma once

// Where a sound plays, as the interface controller builds it for every request and the sound
// manager passes it on unchanged: kind 0 mono, 1 stereo (no position), any other kind at
// (x, y, z) in the 3D view's coordinates (the controller uses 2). A null pointer means stereo.
struct TSoundPosition
{
    int m_Kind = 1;
    float m_X = 0.0f;
    float m_Y = 0.0f;
    float m_Z = 0.0f;
};
