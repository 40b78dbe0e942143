#include "faceplate/graphics/motion/CMoveParticle.h"

#include <algorithm>
#include <numbers>

void CMoveParticle::InitParticleMovement(const TParticleLaunch& launch)
{
    m_VerticalSpeed = launch.m_VerticalSpeed;
    m_Speed = launch.m_HorizontalSpeed;
    m_Acceleration = launch.m_Acceleration;
    m_VerticalAcceleration = launch.m_Gravity;
    m_Lifetime = launch.m_Life;
    m_SpinPerSecond = launch.m_Rotation;
    const float lifeSeconds = float(launch.m_Life) / 1000.f;
    for (int i = 0; i < 3; ++i)
    {
        m_LaunchScale[i] = launch.m_InitialScale[i];
        m_ScaleGrowth[i] =
            lifeSeconds > 0.f ? (launch.m_FinalScale[i] - launch.m_InitialScale[i]) / lifeSeconds : 0.f;
    }
    m_ScaleX = m_LaunchScale[0];
    m_ScaleY = m_LaunchScale[1];
    m_ScaleZ = m_LaunchScale[2];
    m_SpinAngle = 0.f;
    m_Phase1 = launch.m_FadeIn;
    m_Phase2 = launch.m_FadeOut;
    std::copy(std::begin(launch.m_Colors), std::end(launch.m_Colors), m_Colors);
    m_Color = m_Colors[0];
    m_DriftX = launch.m_DriftX;
    m_DriftY = launch.m_DriftY;
    m_Launched = false;
    m_LastSeconds = 0.f;
    m_Done = 0;
}

uint32_t CMoveParticle::BlendColors(uint32_t a, uint32_t b, int64_t elapsed, int64_t span)
{
    if (elapsed >= span)
        return b;
    if (elapsed < 0)
        return a;
    const float f = float(elapsed) / float(span);
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const float ca = float((a >> shift) & 0xFFu);
        const float cb = float((b >> shift) & 0xFFu);
        const float channel = std::clamp(ca + (cb - ca) * f, 0.f, 255.f);
        result |= uint32_t(channel) << shift;
    }
    return result;
}

void CMoveParticle::Update(uint32_t time)
{
    if (!m_Launched)
    {
        m_Launched = true;
        m_LaunchTime = time;
        m_LaunchHeight = m_Height;
        m_LastUpdate = time;
    }
    const int64_t e = ElapsedMs(time, m_LaunchTime);
    const float t = float(e) / 1000.f;
    m_ScaleX = std::max(0.f, m_LaunchScale[0] + m_ScaleGrowth[0] * t);
    m_ScaleY = std::max(0.f, m_LaunchScale[1] + m_ScaleGrowth[1] * t);
    m_ScaleZ = std::max(0.f, m_LaunchScale[2] + m_ScaleGrowth[2] * t);
    m_SpinAngle = t * m_SpinPerSecond * std::numbers::pi_v<float>;

    const int64_t p1 = m_Phase1;
    const int64_t p2 = m_Phase2;
    const int64_t life = m_Lifetime;
    if (e <= 0)
        m_Color = m_Colors[0];
    else if (e < p1)
        m_Color = BlendColors(m_Colors[0], m_Colors[1], e, p1);
    else if (e < p1 + p2)
        m_Color = BlendColors(m_Colors[1], m_Colors[2], e - p1, p2);
    else if (e < life)
        m_Color = BlendColors(m_Colors[2], m_Colors[3], e - p1 - p2, life - p1 - p2);

    const float sinceLast = float(ElapsedMs(time, m_LastUpdate));
    const float along = 0.5f * m_Acceleration * (t * t - m_LastSeconds * m_LastSeconds) + m_Speed * sinceLast;
    m_CurrentLocation.AddOffset(m_FacingDirection.x * along + m_DriftX * sinceLast / 1000.f,
                                m_FacingDirection.y * along + m_DriftY * sinceLast / 1000.f);
    m_Height = m_LaunchHeight + m_VerticalSpeed * t + 0.5f * m_VerticalAcceleration * t * t;

    m_LastSeconds = t;
    m_LastUpdate = time;
    if (ElapsedMs(time, m_LaunchTime + m_Lifetime) > 0)
        m_Done = 1;
}
