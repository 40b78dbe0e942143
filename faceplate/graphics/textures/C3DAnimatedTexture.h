#pragma once
#include <vector>

#include "faceplate/graphics/textures/C3DBaseObject.h"

// Numbered image files played in a loop, listed by an ".fca" file. Without frames it binds
// no texture and has a cycle of 0: callers guard "time mod cycle".
class FACEPLATE_API C3DAnimatedTexture final : public C3DBaseObject
{
public:
    static constexpr int32_t c_MaxFrames = 100;

    C3DAnimatedTexture() = default;

    bool IsAnimated() const override { return true; }
    int32_t GetAnimationTime() const override { return m_Frames.empty() ? 0 : m_CycleMillis; }
    ~C3DAnimatedTexture() override;
    bool Load(const std::string& path) override;
    // The frame for a point of the cycle, 0 <= t < 1; -1 without frames.
    int32_t GetDeviceTexture(float t) const override;

    int32_t GetFrameCount() const { return int32_t(m_Frames.size()); }

private:
    std::vector<int32_t> m_Frames;  // device slots
    int32_t m_CycleMillis = 0;
};
