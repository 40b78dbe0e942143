#pragma once
#include "faceplate/graphics/motion/CMovement.h"

// What an emitter gives a particle at launch. Speeds are cells per ms along the facing,
// heights per second; phases and life in ms; colours ARGB.
struct TParticleLaunch
{
    float m_VerticalSpeed = 0.f;
    float m_HorizontalSpeed = 0.f;
    float m_Acceleration = 0.f;
    float m_Gravity = 0.f;
    uint32_t m_Life = 0;
    float m_Rotation = 0.f;  // turns per second
    float m_InitialScale[3] = {1.f, 1.f, 1.f};
    float m_FinalScale[3] = {1.f, 1.f, 1.f};
    uint32_t m_FadeIn = 0;
    uint32_t m_FadeOut = 0;
    uint32_t m_Colors[4] = {};
    float m_DriftX = 0.f;  // cells per second
    float m_DriftY = 0.f;
};

// Kind 4: a particle in flight. It grows, spins, fades through four colours, accelerates
// along its facing, drifts and rises or falls, and is done after its lifetime.
class FACEPLATE_API CMoveParticle final : public CMovement
{
public:
    int32_t GetKind() const override { return mkParticle; }
    void Update(uint32_t time) override;

    // Starts a flight; the location, height and facing are the emitter's to set.
    void InitParticleMovement(const TParticleLaunch& launch);
    // The emitter's spread, kept for the particle editor's read-back.
    void SetSpread(float spread) { m_Spread = spread; }
    float GetSpread() const { return m_Spread; }
    float GetDriftX() const { return m_DriftX; }
    float GetDriftY() const { return m_DriftY; }
    float GetVerticalSpeed() const { return m_VerticalSpeed; }
    const uint32_t* GetColors() const { return m_Colors; }
    const float* GetLaunchScale() const { return m_LaunchScale; }

    // ARGB `a` to `b` channel by channel, `elapsed` ms into `span`.
    static uint32_t BlendColors(uint32_t a, uint32_t b, int64_t elapsed, int64_t span);

private:
    float m_Speed = 0.f;
    float m_VerticalSpeed = 0.f;
    float m_SpinPerSecond = 0.f;
    float m_ScaleGrowth[3] = {};
    float m_LaunchScale[3] = {1.f, 1.f, 1.f};
    uint32_t m_Phase1 = 0;
    uint32_t m_Phase2 = 0;
    float m_VerticalAcceleration = 0.f;
    float m_DriftX = 0.f;
    float m_DriftY = 0.f;
    uint32_t m_Lifetime = 0;
    uint32_t m_LaunchTime = 0;
    float m_LaunchHeight = 0.f;
    float m_Acceleration = 0.f;
    uint32_t m_Colors[4] = {};
    bool m_Launched = false;
    uint32_t m_LastUpdate = 0;
    float m_LastSeconds = 0.f;
    float m_Spread = 0.f;
};
