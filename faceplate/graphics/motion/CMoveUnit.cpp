#include "faceplate/graphics/motion/CMoveUnit.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "groundwork/logger/Assert.h"

namespace
{
constexpr int32_t c_AttackKind = 7;        // aaeAttack
constexpr int32_t c_RemoteAttackKind = 8;  // aaeRemoteAttack
constexpr int32_t c_CastKind = 9;          // aaeCast

float Length(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

// Records carry whole numbers: a float goes as its bits.
uint32_t FloatBits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

TFacing Normalised(float x, float y)
{
    const float length = Length(x, y);
    return TFacing{x / length, y / length};
}
}  // namespace

void CMoveUnit::SetFacingDirection(const TFacing& direction, uint32_t time)
{
    if (!m_FacingDirection.IsSet())
    {
        m_FacingDirection = direction;
        m_TurnEndTime = 0;
        return;
    }
    m_TargetFacing = direction;
    m_TurnStartTime = time;
    const float a0 = std::atan2(m_FacingDirection.y, m_FacingDirection.x);
    const float a1 = std::atan2(direction.y, direction.x);
    float d = a1 - a0;
    const float pi = std::numbers::pi_v<float>;
    if (d > pi)
        d -= 2.f * pi;
    else if (d <= -pi)
        d += 2.f * pi;
    if (std::fabs(d) <= 0.01f)
    {
        m_TurnEndTime = 0;
        m_FacingDirection = direction;
        return;
    }
    m_TurnStartAngle = a0;
    m_TurnDirection = d > 0.f ? 1.f : -1.f;
    m_TurnEndTime = time + uint32_t(std::fabs(d) / c_TurnPerMs);
    // A turn may not end on 0, which means "not turning".
    if (m_TurnEndTime == 0)
        m_TurnEndTime = 1;
    GLog(lmGraphics, lsDebug5,
         "SetFacingDirection: Current: %f,%f; New %f,%f; CurAngle %f, NewAngle %f, AngleDiff %f, RotationDirection %f; "
         "StartTime %u, EndTime %u\n",
         m_FacingDirection.x, m_FacingDirection.y, direction.x, direction.y, a0, a1, d, m_TurnDirection,
         m_TurnStartTime, m_TurnEndTime);
}

void CMoveUnit::MoveAction(const CAnimationAction& action, uint32_t time, uint32_t startTime)
{
    const uint64_t elementId = m_Element ? m_Element->GetUniqueID().Get64() : 0;
    GLogRecord(lmGraphics, lsDebug9, 4, time, startTime, m_CurrentLocation.x, m_CurrentLocation.y, action.m_From.x,
               action.m_From.y, action.m_To.x, action.m_To.y);
    GLogRecord(lmGraphics, lsDebug9, 5, FloatBits(action.m_MoveSpeed[0]), FloatBits(action.m_MoveSpeed[1]), elementId);
    bool started = false;
    if (m_Done)
    {
        m_Done = 0;
        GLogRecord(lmGraphics, lsDebug9, 6, time, elementId);
        m_LastUpdateTime = time;
        started = true;
    }
    m_Destination = AccurateLocation(action.m_To, 0.5f, 0.5f);
    if (m_CurrentLocation.Map != m_Destination.Map)
        SetLocation(AccurateLocation(action.m_From, 0.5f, 0.5f));
    // A step from one map onto another (into a place) has no way between: it arrives.
    if (m_CurrentLocation.Map != m_Destination.Map)
        SetLocation(m_Destination);

    const bool diagonal = action.m_From.x != action.m_To.x && action.m_From.y != action.m_To.y;
    m_ActionSpeed = action.m_MoveSpeed[0] * (diagonal ? 1.5f : 1.f);
    // The speed is the server's: a bad one is survived, not asserted.
    if (!(m_ActionSpeed > 0.f && m_ActionSpeed < 10.f))
    {
        LogRecoverable(lmGraphics, "Move speed %f out of range for %I64X\n", m_ActionSpeed,
                       m_Element ? m_Element->GetUniqueID() : TUniqueID());
        m_ActionSpeed = m_ActionSpeed >= 10.f ? 9.99f : 0.01f;
    }
    m_PendingSpeedStart = startTime;
    m_CurrentSpeed = m_ActionSpeed / float(TickLength());
    const int32_t startsIn = ElapsedMs(startTime, time);
    GLogRecord(lmGraphics, lsDebug9, 7, FloatBits(m_CurrentSpeed), FloatBits(m_ActionSpeed), started, diagonal, startsIn > 1 ? startsIn : 1);

    float vx = 0.f;
    float vy = 0.f;
    m_Destination.DifferenceTo(m_CurrentLocation, vx, vy);
    if (vx != 0.f || vy != 0.f)
    {
        m_DirectionOfTravel = Normalised(vx, vy);
        SetFacingDirection(m_DirectionOfTravel, time);
    }
    m_CurrentActionType = uint8_t(action.m_Type);
    m_LastUpdateTime = time;
    if (Length(vx, vy) < c_StopDistance)
        m_Done = 1;
}

void CMoveUnit::PrivateHandleAction(const CAnimationAction& action, uint32_t time)
{
    m_Done = 1;
    if (!m_RotationAllowed)
        return;
    if (action.m_Type != c_AttackKind && action.m_Type != c_RemoteAttackKind && action.m_Type != c_CastKind)
        return;
    if (action.m_To.Map != m_CurrentLocation.Map)
        return;
    float vx = 0.f;
    float vy = 0.f;
    AccurateLocation(action.m_To, 0.5f, 0.5f).DifferenceTo(m_CurrentLocation, vx, vy);
    if (vx == 0.f && vy == 0.f)
    {
        GLog(lmGraphics, lsSevere, "Attack (%d) action had source==target (at CMoveUnit::PrivateHandleAction)\n",
             action.m_Type);
        return;
    }
    SetFacingDirection(Normalised(vx, vy), time);
}

void CMoveUnit::Update(uint32_t time)
{
    if (m_SyncPosition.Map != nullptr && m_SyncPosition.Map != m_CurrentLocation.Map)
    {
        // The element changed map since the last synchronisation (entered a place, its
        // container moved): there is no path between the two maps to walk.
        SnapToSynchronisedPosition();
        return;
    }
    if (m_TurnEndTime != 0)
    {
        if (ElapsedMs(time, m_TurnEndTime) > 0)
        {
            m_FacingDirection = m_TargetFacing;
            m_TurnEndTime = 0;
        }
        else
        {
            const float angle =
                m_TurnStartAngle + m_TurnDirection * float(ElapsedMs(time, m_TurnStartTime)) * c_TurnPerMs;
            m_FacingDirection = TFacing{std::cos(angle), std::sin(angle)};
            GLog(lmGraphics, lsMinor, " new facing direction: %f,%f\n", m_FacingDirection.x, m_FacingDirection.y);
        }
    }
    // A standing unit only turns.
    if (m_Done)
        return;
    if (m_CurrentSpeed == 0.f)
    {
        GLog(lmGraphics, lsDebug9, "###MOVING### Speed is 0\n");
        return;
    }
    if (m_PendingSpeedStart != 0 && ElapsedMs(time, m_PendingSpeedStart) > 0)
    {
        const uint32_t speedStart = m_PendingSpeedStart;
        m_PendingSpeedStart = 0;
        Walk(speedStart);
        m_LastUpdateTime = speedStart;
        m_CurrentSpeed = m_ActionSpeed / float(TickLength());
        if (m_Done)
            return;
    }
    Walk(time);
}

void CMoveUnit::Walk(uint32_t time)
{
    const float step = m_CurrentSpeed * float(ElapsedMs(time, m_LastUpdateTime));
    m_CurrentLocation.AddOffset(m_DirectionOfTravel.x * step, m_DirectionOfTravel.y * step);
    m_Height = GroundHeight(m_CurrentLocation);
    m_LastUpdateTime = time;
    if (!m_FacingDirection.IsSet())
        m_FacingDirection = TFacing{0.f, 1.f};

    float vx = 0.f;
    float vy = 0.f;
    m_Destination.DifferenceTo(m_CurrentLocation, vx, vy);
    const float distance = Length(vx, vy);
    if (distance < c_StopDistance)
    {
        GLog(lmGraphics, lsDebug9, "###MOVE - stop (close to target)\n");
        m_Done = 1;
    }
    else if (vx * m_DirectionOfTravel.x + vy * m_DirectionOfTravel.y < 0.f)
    {
        GLog(lmGraphics, lsDebug9, "###MOVE - stop (passed target by %f)\n", distance);
        m_Done = 1;
        if (distance > 1.f)
        {
            m_DirectionOfTravel = Normalised(vx, vy);
            SetFacingDirection(m_DirectionOfTravel, time);
        }
    }
}

void CMoveUnit::SynchronizeTick(uint32_t time, std::vector<const CAnimationAction*>)
{
    if (!m_Element)
        return;
    m_SyncPosition = m_Element->GetPosition();
    const int32_t delta = ElapsedMs(time, m_LastUpdateTime);
    const bool behind = !m_Done && delta > int32_t(TickLength());
    if (!behind && m_SyncPosition.Map == m_CurrentLocation.Map)
        return;
    GLog(lmGraphics, lsDebug9, "###RESET LOCATION### TimeDelta=%d, m_CurrentLocation=%d,%d, NewLocation=%d,%d\n", delta,
         m_CurrentLocation.x, m_CurrentLocation.y, m_SyncPosition.x, m_SyncPosition.y);
    SnapToSynchronisedPosition();
}

void CMoveUnit::SnapToSynchronisedPosition()
{
    SetLocation(AccurateLocation(m_SyncPosition, 0.5f, 0.5f));
    m_Done = 1;
    m_TurnEndTime = 0;
    m_Destination = m_CurrentLocation;
}
