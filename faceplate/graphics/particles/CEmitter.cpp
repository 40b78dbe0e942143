/*
 * Turns a description line into the settings of a particle stream and, run after run, launches the
 * particles that have fallen due. Parse fills the members from key=value words; Emit combines them
 * with the slot's overrides and appends new particles to the caller's list. What must outlast a
 * run sits in TEmitterState: the next due time, where the last particle left, and where the object
 * stood. From these Emit spreads overdue particles along the way travelled, so a slow frame does
 * not drop them on one spot.
 */
#include "faceplate/graphics/particles/CEmitter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "bedrock/graphics/CAnimPU.h"
#include "faceplate/graphics/animation/AnimationRandom.h"
#include "faceplate/graphics/animation/C3DAnimation.h"
#include "faceplate/graphics/animation/C3DAnimationSequences.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/motion/CMoveParticle.h"
#include "faceplate/graphics/motion/CMoveToPoint.h"
#include "faceplate/graphics/objects/C3DObject.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"

namespace
{
// Draws of the random sphere before the last one is pulled onto the ellipsoid.
constexpr int c_SphereDraws = 8;

// Yields 0 to 2 inclusive, as a remainder of 32767 gives exactly 2. RandomOffset relies on this
// range: it multiplies by R and subtracts R to centre the result on zero.
float Rand2()
{
    return float(AnimationRand() % 32768u) * 2.f / 32767.f;
}

// Writes `out` only when three numbers read, so a broken triple such as "loc=(1,2)" leaves the
// earlier value whole.
bool Read3(const char* at, const char* format, std::array<float, 3>& out)
{
    float a, b, c;
    if (std::sscanf(at, format, &a, &b, &c) != 3)
        return false;
    out = {a, b, c};
    return true;
}

// The facing turn of the emitting object.
void Turn(float& x, float& y, const TFacing& facing)
{
    // Maps the local y axis onto the facing: facing (0, 1) changes nothing, while facing (1, 0)
    // takes the point (0, 1) to (1, 0). Both results are computed before either is stored, since
    // ty still needs the old x.
    const float tx = facing.x * y + facing.y * x;
    const float ty = facing.y * y - facing.x * x;
    x = tx;
    y = ty;
}

float Lerp(float a, float b, float f)
{
    return a + (b - a) * f;
}
}  // namespace

// Numeric keys that are missing or do not read leave their members as they were. Colours 1 to 3
// are the exception, as they are filled in after the scan.
void CEmitter::Parse(const char* text)
{
    if (!text)
        return;
    // At most 1000 characters are read and the rest is cut. Lowering the whole line makes the keys
    // case-blind, and the description therefore comes out in lower case as well.
    std::string line(text, strnlen(text, c_MaxDescription));
    for (char& c : line)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t description = line.find("description=");
    if (description != std::string::npos)
    {
        const std::string rest = line.substr(description + std::strlen("description="));
        m_Description.assign(rest.begin(), rest.end());
        // Where char is signed, a byte such as 0xe9 has been widened to 0xffe9; this cuts it back
        // to 0x00e9.
        for (char16_t& c : m_Description)
            c = char16_t(static_cast<unsigned char>(c));
    }
    bool colorSeen[4] = {};
    for (size_t at = 0; at < line.size(); ++at)
    {
        // A key counts only at the start of the line or after a space. Otherwise "parentspeed=2"
        // would match again at "speed=2", and "initscale=" at "scale=".
        if (at != 0 && line[at - 1] != ' ')
            continue;
        const char* p = line.c_str() + at;
        int32_t i = 0, j = 0;
        float f = 0;
        unsigned int x = 0;
        if (std::sscanf(p, "freq=%d", &i) == 1)
            m_Interval = i;
        else if (std::sscanf(p, "speed=%f", &f) == 1)
            m_Speed = f;
        else if (std::sscanf(p, "accel=%f", &f) == 1)
            m_Acceleration = f;
        else if (std::sscanf(p, "grav=%f", &f) == 1)
            m_Gravity = f;
        else if (std::sscanf(p, "parentspeed=%f", &f) == 1)
            m_ParentSpeed = f;
        else if (std::sscanf(p, "spread=%f", &f) == 1)
            m_Spread = f;
        else if (Read3(p, "loc=(%f,%f,%f)", m_Location) || Read3(p, "randloc=(%f,%f,%f)", m_RandomLocation))
            continue;
        else if (std::sscanf(p, "life=%d", &i) == 1)
            m_Life = i;
        else if (Read3(p, "scale=(%f,%f,%f)", m_FinalScale) || Read3(p, "initscale=(%f,%f,%f)", m_InitialScale))
            continue;
        else if (std::sscanf(p, "fade=(%d,%d)", &i, &j) == 2)
        {
            m_FadeIn = i;
            m_FadeOut = j;
        }
        else if (std::sscanf(p, "rot=%f", &f) == 1)
            m_Rotation = f;
        else if (std::strncmp(p, "color", 5) == 0 && p[5] >= '0' && p[5] <= '3' && p[6] == '=' &&
                 std::sscanf(p + 7, "%x", &x) == 1)
        {
            m_Colors[size_t(p[5] - '0')] = x;
            colorSeen[p[5] - '0'] = true;
        }
    }
    if (line.find("randsphere") != std::string::npos)
        m_RandomSphere = 1;
    // Ascending order lets a colour carry on through the gaps: with only color0=A and color2=B
    // given, the four become A, A, B, B.
    for (int c = 1; c < 4; ++c)
        if (!colorSeen[c])
            m_Colors[size_t(c)] = m_Colors[size_t(c - 1)];
    // Intervals of 0 to 19 ms are raised to 20; at 0 the emission time in Emit could stand still
    // between particles. Negative values pass unchanged.
    if (m_Interval >= 0 && m_Interval < 20)
        m_Interval = 20;
}

// Draws a point in the box and, with the random sphere set, draws again while it lies outside the
// ellipsoid. With three non-zero radii about 48% of draws miss, so eight misses in a row come
// roughly once in 380 calls, and the limit keeps the loop finite.
std::array<float, 3> CEmitter::RandomOffset() const
{
    std::array<float, 3> r{};
    for (int draw = 0; draw < c_SphereDraws; ++draw)
    {
        float inside = 0.f;
        for (size_t a = 0; a < 3; ++a)
        {
            const float R = m_RandomLocation[a];
            r[a] = Rand2() * R - R;
            // An axis of radius 0 has offset 0 and is left out of the sum, which avoids a division
            // by zero.
            if (R != 0.f)
                inside += (r[a] / R) * (r[a] / R);
        }
        if (!m_RandomSphere || inside <= 1.f)
            return r;
        if (draw == c_SphereDraws - 1)
        {
            // Scaling by this puts the point on the surface: for R = (1, 1, 1) a draw of (1, 1, 1)
            // gives inside = 3 and ends near (0.58, 0.58, 0.58).
            const float pull = 1.f / std::sqrt(inside);
            for (float& v : r)
                v *= pull;
        }
    }
    return r;
}

void CEmitter::Emit(const TEmitContext& context, C3DObjectInstance& instance, TEmitterState& state, uint32_t time,
                    std::vector<C3DAnimation*>& particles, const TGfxMatrix* matrix, const TEmitterSlot& slot)
{
    CMovement* movement = instance.GetCurrentMovement();
    if (!matrix || !movement || !context.m_Camera || !context.m_Caches)
        return;
    const AccurateLocation current = movement->GetLocation();
    if (current.Map != context.m_Camera->GetCenterLocation().Map)
        return;
    const int32_t now = int32_t(time);
    float h = instance.GetHeight(*context.m_Camera);
    if (state.m_NextEmission == 0)
    {
        // First run of this state, unless RunGroup has already set the times for a restart. The
        // delay also moves the end, so the slot's life counts from its first emission.
        state.m_NextEmission = now + slot.m_Delay;
        if (slot.m_Life != 0)
            state.m_EndTime = now + slot.m_Delay + slot.m_Life;
    }
    const int32_t interval = m_Interval;
    int32_t step = interval;
    // A backlog above seven intervals is stretched over the eight particles a run may launch: with
    // interval 50 and 700 ms overdue the step becomes 100, giving emissions at 0, 100 and so on up
    // to 700.
    if (now - state.m_NextEmission > 7 * interval)
        step = (now - state.m_NextEmission) / 7;

    const std::array<float, 3> point{(*matrix)(3, 0), (*matrix)(3, 1), (*matrix)(3, 2)};
    // The due time was stored as the last particle's time plus the interval, so this gets that
    // time back. It belongs with m_LastLocation and m_LastPoint, the start of the path
    // interpolated below; a location of (0, 0) counts as none yet.
    const int32_t lastEmission = state.m_NextEmission - interval;
    const bool interpolate = state.m_LastRun != 0 && lastEmission < now &&
                             state.m_LastLocation.Map == current.Map &&
                             !(state.m_LastLocation.x == 0 && state.m_LastLocation.y == 0);
    const TFacing facing = movement->GetFacingDirection();

    // Parent motion is the same for every particle of this run.
    float parentX = 0.f, parentY = 0.f;
    if (movement->GetKind() == mkToPoint)
    {
        const float speed = static_cast<const CMoveToPoint*>(movement)->GetSpeed() * 1000.f * m_ParentSpeed;
        parentX = speed * facing.x;
        parentY = speed * facing.y;
    }
    else if (state.m_LastRun != 0 && state.m_LastRun != now && state.m_ObjectLocation.Map == current.Map)
    {
        // Other movements have their speed measured from the object's shift since the last run.
        // The condition above rules out a change of map and a zero time difference, which would
        // divide by zero.
        float dx = 0.f, dy = 0.f;
        current.DifferenceTo(state.m_ObjectLocation, dx, dy);
        // Cells per second, as the arc's speed above.
        const float perSecond = 1000.f / float(now - state.m_LastRun) * m_ParentSpeed;
        parentX = dx * perSecond;
        parentY = dy * perSecond;
    }

    std::array<uint32_t, 4> colors{};
    // Chosen colour by colour, so a slot may replace one and keep the emitter's other three.
    for (size_t c = 0; c < 4; ++c)
        colors[c] = slot.m_Colors[c] != 0 ? slot.m_Colors[c] : m_Colors[c];
    // Scales are taken over whole, not axis by axis: a slot scale of (0, 0, 2) replaces the
    // emitter's three values, zeros included.
    const bool ownFinal = slot.m_Scale == std::array<float, 3>{0.f, 0.f, 0.f};
    const bool ownInitial = slot.m_InitialScale == std::array<float, 3>{1.f, 1.f, 1.f};
    const std::array<float, 3>& finalScale = ownFinal ? m_FinalScale : slot.m_Scale;
    const std::array<float, 3>& initialScale = ownInitial ? m_InitialScale : slot.m_InitialScale;

    AccurateLocation origin = current;
    std::array<float, 3> emitterPoint = state.m_LastPoint;
    int32_t emission = state.m_NextEmission;
    int32_t emitted = 0;
    bool any = false;
    int32_t lastTime = emission;
    while (emission <= now && emitted < c_MaxParticlesPerRun)
    {
        ++emitted;
        // The eighth particle, or the single one of a stream slower than 500 ms, is dated `now`.
        // The next due time is counted from there, which drops the remaining backlog.
        const bool last = emitted == c_MaxParticlesPerRun || interval > 500;
        if (last)
            emission = now;

        float height = h;
        if (interpolate)
        {
            // With the last particle at 1000, now = 1100 and interval 50, the particle due at 1050
            // gets J = 0.5 and the one due at 1100 gets J = 1, the current point.
            const float span = float(now - lastEmission);
            const float J = span > 0.f ? 1.f - float(now - emission) / span : 1.f;
            origin.MoveBetween(state.m_LastLocation, current, J);
            for (size_t a = 0; a < 3; ++a)
                emitterPoint[a] = Lerp(state.m_LastPoint[a], point[a], J);
            height = Lerp(state.m_LastHeight, h, J);
        }
        else
        {
            origin = current;
            emitterPoint = state.m_LastPoint;
        }

        std::array<float, 3> spawn{};
        const std::array<float, 3> random = RandomOffset();
        for (size_t a = 0; a < 3; ++a)
            spawn[a] = m_Location[a] + slot.m_Offset[a] + random[a] + emitterPoint[a];
        Turn(spawn[0], spawn[1], facing);

        TGfxVector4 lifted = Vec4Transform(TGfxVector4{0.f, 0.f, 1.f, 1.f}, *matrix);
        TGfxVector3 direction{lifted.x, lifted.y, lifted.z};
        if (slot.m_Angles[0] != 0.f || slot.m_Angles[1] != 0.f || slot.m_Angles[2] != 0.f)
            direction = Vec3TransformNormal(
                direction, MatrixRotationYawPitchRoll(slot.m_Angles[1], slot.m_Angles[0], slot.m_Angles[2]));
        // A zero vector is divided by 1 instead, so it stays zero rather than becoming NaN.
        float length = Vec3Length(direction);
        if (length == 0.f)
            length = 1.f;
        direction = {direction.x / length * m_Speed, direction.y / length * m_Speed, direction.z / length * m_Speed};
        Turn(direction.x, direction.y, facing);
        // Added after the turn because the parent's motion is already in map axes; adding it
        // earlier would turn it a second time.
        direction.x += parentX;
        direction.y += parentY;

        C3DAnimation* particle = context.m_Caches->TakeGraphicRecord(m_ParticleType, m_Index);
        if (!particle)
            break;
        C3DObjectInstance& shown = particle->GetInstance();
        CMoveParticle* flight = static_cast<CMoveParticle*>(context.m_Caches->CreateMovement(mkParticle));
        TParticleLaunch launch;
        launch.m_VerticalSpeed = direction.z;
        launch.m_DriftX = direction.x;
        launch.m_DriftY = direction.y;
        launch.m_Acceleration = m_Acceleration;
        launch.m_Gravity = m_Gravity;
        // Clamped before the cast, since a life of -1 would otherwise become 4294967295 ms. The
        // fade times below get the same treatment.
        launch.m_Life = uint32_t(std::max(0, m_Life));
        launch.m_Rotation = m_Rotation;
        for (size_t a = 0; a < 3; ++a)
        {
            launch.m_InitialScale[a] = initialScale[a];
            launch.m_FinalScale[a] = finalScale[a];
        }
        launch.m_FadeIn = uint32_t(std::max(0, m_FadeIn));
        launch.m_FadeOut = uint32_t(std::max(0, m_FadeOut));
        std::copy(colors.begin(), colors.end(), launch.m_Colors);
        flight->InitParticleMovement(launch);
        flight->SetSpread(m_Spread);
        shown.SetMovement(flight);

        AccurateLocation at = origin;
        at.AddOffset(spawn[0], spawn[1]);
        at.Normalize();
        flight->SetLocation(at);
        float particleHeight = spawn[2] + height;
        const C3DObjectDefinition* definition = shown.GetDefinition();
        if (definition && definition->m_HoverMode == hmEffect)
        {
            const C3DObjectDefinition* own = instance.GetDefinition();
            const C3DObject* model = own ? own->m_Model : nullptr;
            // The extent comes from the emitting object's model, the factor from the particle's
            // definition: an extent of 2 with a hover height of 0.5 adds 1.
            if (model)
                particleHeight += (model->GetBox()[5] - model->GetBox()[2]) * definition->m_HoverHeight;
        }
        flight->SetHeight(particleHeight);
        float angle = std::atan2(direction.y, direction.x);
        // Without spread the particle faces its drift, give or take a little: -10 to 9 half
        // degrees, so -5 to +4.5 degrees. With spread the drift is ignored and the facing is one
        // of 100 directions, 3.6 degrees apart.
        if (m_Spread == 0.f)
            angle += float(int32_t(AnimationRand() % 20u) - 10) * std::numbers::pi_v<float> / 360.f;
        else
            angle = float(AnimationRand() % 100u) / 100.f * 2.f * std::numbers::pi_v<float>;
        flight->SetFacingDirection(TFacing{std::cos(angle), std::sin(angle)}, time);

        CAnimPU* unit = particle->GetAP();
        if (!unit->AddCommand(gacSetObject, m_Index) || !unit->AddSequence(ANIM_PARTICLE))
        {
            // The record has not joined `particles`, so the caller could not give it back; it is
            // returned here.
            context.m_Caches->FreeRecord(particle);
            break;
        }
        particles.push_back(particle);
        any = true;
        lastTime = emission;
        if (last)
            break;
        emission += step;
    }
    if (any)
    {
        // Saved only after a launch. If none succeeded the due time stays put, and the next run
        // tries the backlog again.
        state.m_LastPoint = emitterPoint;
        state.m_LastLocation = origin;
        state.m_NextEmission = lastTime + interval;
    }
    // Saved even when nothing was due, because the parent's speed is measured from run to run, not
    // from particle to particle.
    state.m_ObjectLocation = current;
    state.m_LastRun = now;
    state.m_LastHeight = h;
}
