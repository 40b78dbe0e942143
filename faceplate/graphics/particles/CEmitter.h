#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/camera/AccurateLocation.h"
#include "platform/gfxmath/GfxMath.h"

class C3DAnimation;
class C3DCamera;
class C3DObjectCaches;
class C3DObjectInstance;

// One slot of an emitter group: which emitter runs, when, where and in which colours.
// Zero colours and scales of (0, 0, 0) / (1, 1, 1) leave the emitter's own.
struct TEmitterSlot
{
    int32_t m_EmitterIndex = 0;
    int32_t m_Enabled = 0;
    int32_t m_Delay = 0;  // ms
    int32_t m_Life = 0;   // ms, 0 = no end
    std::array<float, 3> m_Offset{};
    std::array<float, 3> m_Scale{};
    std::array<float, 3> m_InitialScale{1.f, 1.f, 1.f};
    std::array<float, 3> m_Angles{};  // about x, y and z
    std::array<uint32_t, 4> m_Colors{};
    uint8_t m_Restart = 0;
};

// The running state of one slot in one object instance.
struct TEmitterState
{
    int32_t m_NextEmission = 0;       // ms, 0 = not started
    AccurateLocation m_LastLocation;  // the origin of the last particle
    float m_LastHeight = 0.f;
    int32_t m_LastRun = 0;  // ms, 0 = none
    std::array<float, 3> m_LastPoint{};
    int32_t m_EndTime = 0;  // ms, 0 = none
    AccurateLocation m_ObjectLocation;
};

// What an emission reads of the view: its main camera and the caches particles come from.
struct TEmitContext
{
    const C3DCamera* m_Camera = nullptr;
    C3DObjectCaches* m_Caches = nullptr;
};

// ARGB channels, lowest byte first.
inline uint8_t ColorBlue(uint32_t argb) { return uint8_t(argb); }
inline uint8_t ColorGreen(uint32_t argb) { return uint8_t(argb >> 8); }
inline uint8_t ColorRed(uint32_t argb) { return uint8_t(argb >> 16); }
inline uint8_t ColorAlpha(uint32_t argb) { return uint8_t(argb >> 24); }

// One kind of particle stream, read from its description line. Used on the graphics thread;
// the particle editor changes it under the view's render lock. Virtual operations keep their
// slot order.
class FACEPLATE_API CEmitter
{
public:
    static constexpr size_t c_MaxDescription = 1000;
    static constexpr int32_t c_MaxParticlesPerRun = 8;

    CEmitter() = default;
    virtual ~CEmitter() = default;

    virtual void Parse(const char* text);  // 0
    virtual void Emit(const TEmitContext& context, C3DObjectInstance& instance, TEmitterState& state,
                      uint32_t time, std::vector<C3DAnimation*>& particles, const TGfxMatrix* matrix,
                      const TEmitterSlot& slot);           // 1
    virtual TEmitterState NewState() const { return {}; }  // 2
    virtual int32_t GetKind() const { return 1; }          // 3

    // The spawn offset of a random location: within [-R, R] on each axis, and inside the
    // ellipsoid of R when the random sphere is set.
    std::array<float, 3> RandomOffset() const;

    uint8_t m_Index = 0;
    uint8_t m_Tag = 0;
    int32_t m_Interval = 1000;
    float m_Speed = 0.f;
    float m_Acceleration = 0.f;
    float m_Gravity = 0.f;
    float m_ParentSpeed = 0.f;
    float m_Spread = 0.f;
    std::array<float, 3> m_Location{};
    std::array<float, 3> m_RandomLocation{};
    int32_t m_RandomSphere = 0;
    int32_t m_Life = 1000;
    std::array<float, 3> m_FinalScale{};
    std::array<float, 3> m_InitialScale{1.f, 1.f, 1.f};
    int32_t m_FadeIn = 0;
    int32_t m_FadeOut = 0;
    std::array<uint32_t, 4> m_Colors{0xffffffu, 0xffffffffu, 0xffffffffu, 0xffffffu};
    float m_Rotation = 0.f;
    uint8_t m_ParticleType = 14;
    std::u16string m_Description = u"Emitter_bla_bla_bla";
};
