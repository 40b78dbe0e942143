/*
 * Walks an element cell by cell toward a destination on a budget of movement points per tick, and
 * turns AI path points into go commands. The chase methods fill m_WalkLoopData and set
 * m_WantsToMove; the tick action then refreshes the destination and repeats WalkStep until the
 * points, the route or the distance run out. WalkStep picks a direction from the detour table,
 * GetStepCost prices it, and DoStep charges the points and moves the element. TryWalkLoop runs the
 * same WalkStep on copies of the walk data, so trial walks and real walks choose cells by the same
 * rules.
 */
#include <algorithm>
#include <bit>
#include <cstdlib>
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/elements/CPath.h"
#include "bedrock/map/CRevPosHTCached.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

namespace
{
// Turns tried for each detour row, in eighths of a turn added to the preferred direction.
constexpr int32_t c_DetourRows[6][8] = {
    {0, 1, -1, 2, -2, 3, -3, 4},
    {0, -1, 1, -2, 2, -3, 3, 4},
    {0, -2, 2, -3, 3, -1, 1, 4},
    {0, 2, -2, 3, -3, 1, -1, 4},
    {0, -3, 3, -1, 1, -2, 2, 4},
    {0, 3, -3, 1, -1, 2, -2, 4},
};
// Must equal the number of rows in c_DetourRows: TryWalkLoop counts up to it and WalkStep uses it
// as the bound for its index.
constexpr int32_t c_DetourRowCount = 6;
constexpr int32_t c_BlockedCost = c_ImpassableCost;
// Beyond this a contained element gives up its walk.
constexpr int32_t c_ContainedWalkReach = 15;
// AI path points farther than this (cells, max norm) are not walked to.
constexpr int32_t c_MaxPathPointDistance = 32;
// Negative so that callers can tell a wait from a dead end: the tick loop goes on for results
// above 0, while TryWalkLoop gives up a row on exactly 0.
constexpr float c_WaitingResult = -0.1f;

int32_t Sign(int64_t value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

// Ignores the maps of both cells, so callers compare those themselves. A diagonal neighbour gives
// 2, which is why tests for "at most 2" accept the cell itself and its eight neighbours.
int64_t SquaredDistance(const CMapLocation& a, const CMapLocation& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return dx * dx + dy * dy;
}

// A pair missing from the table also yields 0, the same as a real direction 0, so WalkStep rules
// out a delta of 0,0 before it calls this.
int32_t DirectionOf(int32_t dx, int32_t dy)
{
    for (int32_t d = 0; d < 8; ++d)
        if (c_DirectionOffsets[d][0] == dx && c_DirectionOffsets[d][1] == dy)
            return d;
    return 0;
}

int32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? static_cast<int32_t>(timer->GetCurrentTimeTick()) : 0;
}

int32_t PathSteps()
{
    const THostSettings* settings = CoreGlobals ? CoreGlobals->GetHostSettings() : nullptr;
    return settings ? settings->m_PathSteps : 0;
}

// When this holds, AdvanceAIPath accepts the new path point without simulating the walk to it.
bool SkipsPathWalkCheck()
{
    const THostSettings* settings = CoreGlobals ? CoreGlobals->GetHostSettings() : nullptr;
    return settings && settings->m_SeeAll != 0;
}

// The square's occupancy answer under its lock.
bool IsCellOccupied(CRevPosHTSquare& square, const CMapLocation& where, uint8_t state)
{
    // The lock lives until the return value has been computed, so the test runs entirely under it.
    CSquareLock lock(square, slcOccupancyTest);
    return square.IsOccupied(where, state);
}

// GetStepCost uses this to tell a blocker that may soon move on from one that stands still.
bool ExecutesMoveCommand(uint16_t lastRecv)
{
    return lastRecv == mmGoElement || lastRecv == mmGoPosition || lastRecv == mmGoAbsPosition ||
           lastRecv == mmGoParallelToElement;
}
}  // namespace

// Null unless the last command was to go parallel, so the speed bonus and the leader's animation
// rate do not apply to an ordinary chase.
CMovingElement* CMovingElement::GetLeader() const
{
    if (GetLastRecv() != mmGoParallelToElement)
        return nullptr;
    return ElementCast<CMovingElement>(m_WalkLoopData.m_DestElement);
}

// The lower of base and desired points sets the pace. A follower adds a fraction of its leader's
// pace so that it can close a gap: a shift of 2 would turn a leader's 12 points into 3 extra.
int32_t CMovingElement::GetMovementPointsPerTick()
{
    int32_t rate = std::min(GetBaseMovementPoints(), GetDesiredMovementPoints());
    if (CMovingElement* leader = GetLeader())
        rate += std::min(leader->GetBaseMovementPoints(), leader->GetDesiredMovementPoints()) >>
                LOG_MOVE_PARALLEL_SPEED_FACTOR;
    return rate;
}

// Adds one tick's income to the balance, which may be negative after a costly step. With a rate of
// 8, a debt of -17 goes to -9, -1 and then 7, and a step is possible again on the third tick.
bool CMovingElement::UpdateMovementPoints()
{
    // Capping at one tick's own rate keeps an idle element from saving up points for a burst of
    // steps.
    int32_t cap = std::min(GetBaseMovementPoints(), GetDesiredMovementPoints());
    // The doubled cap leaves room for the leader's bonus. With an own rate of 10 and a bonus of 5,
    // a balance of 0 rises to 15; the plain cap would cut it back to 10.
    if (GetLastRecv() == mmGoParallelToElement && m_WalkLoopData.m_DestElement)
        cap *= 2;
    const int32_t points = std::min(GetCurrentMovementPoints() + GetMovementPointsPerTick(), cap);
    // The count is a signed byte: a cap above 127 must not wrap into a debt.
    SetCurrentMovementPoints(static_cast<int8_t>(std::clamp(points, -128, 127)));
    return true;
}

// Range 0 demands the exact cell, larger ranges a circle around it. Range 1 also takes the
// diagonal neighbours, whose squared distance of 2 lies outside that circle.
bool CMovingElement::IsAtDestination(const CMapLocation& where, const TWalkLoopData& data, int32_t range)
{
    const CMapLocation& destination = data.m_Destination;
    if (where.Map != destination.Map)
        return false;
    if (range == 0)
        return where.x == destination.x && where.y == destination.y;
    return SquaredDistance(where, destination) <= int64_t(range) * range ||
           (range == 1 && where.DistanceLMax(destination) <= 1);
}

// Measures to the edge of the cells the element covers, which run from -lo to hi around its
// position on both axes. With w = 1 that is 0 to 1, so a cell 3 to the right is 2 away; with w = 2
// it is -1 to 1.
bool CMovingElement::IsWithinRangeOfElement(const CMapLocation& where, const CMapLocatedElement& element,
                                            int32_t range)
{
    const CMapLocation position = element.GetPosition();
    if (where.Map != position.Map)
        return false;
    const int64_t w = element.GetPositionoffsets();
    const int64_t hi = (w + 1) / 2;
    const int64_t lo = w / 2;
    auto outside = [hi, lo](int64_t d) { return d > hi ? d - hi : (d < -lo ? d + lo : 0); };
    const int64_t dx = outside(int64_t(where.x) - position.x);
    const int64_t dy = outside(int64_t(where.y) - position.y);
    // As in IsAtDestination, range 1 includes a cell that touches the covered area at a corner.
    return dx * dx + dy * dy <= int64_t(range) * range || (range == 1 && std::llabs(dx) == 1 && std::llabs(dy) == 1);
}

// Ends the trial walks. A chased element is measured by its present position and extent, not by
// the m_Destination stored in the data.
bool CMovingElement::HasArrived(const CMapLocation& where, const TWalkLoopData& data) const
{
    if (data.m_DestElement)
        return IsWithinRangeOfElement(where, *data.m_DestElement, data.m_DestRange);
    return IsAtDestination(where, data, data.m_DestRange);
}

bool CMovingElement::IsHospitable(CRevPosHTQueries* revPos, const CMapLocation& where)
{
    CBaseMap* map = ElementCast<CBaseMap>(where.Map);
    if (!map)
        return false;
    // The cached square answers first; without a cache the map is asked, and a cell it does not
    // know counts as inhospitable.
    TTerrain terrain = 0;
    if (CRevPosHTCached* cached = dynamic_cast<CRevPosHTCached*>(revPos))
        terrain = cached->GetCachedSquare(where, false)->GetCellWord(where);
    else if (!map->GetTerrainAt(where, terrain))
        return false;
    // Asks whether the cell can be entered at all: the origin terrain is passed as 0 and the step
    // as not diagonal, so the number is no price for a real step.
    return map->GetMovementCost(0, terrain, false, GetMoveType()) < c_ImpassableCost;
}

bool CMovingElement::IsHospitable(const CMapLocation& where)
{
    return IsHospitable(dynamic_cast<CRevPosHTQueries*>(GetRevPos()), where);
}

// Fills the cells with x as the outer index: entry (dx + 1) * 3 + (dy + 1). The centre is entry 4
// and a step of 1,-1 reads entry 6. GetStepCost and TakeServerStep index by this rule, so both
// sources must keep the order.
void CMovingElement::ReadNeighbourhood(const CMapLocation& where, uint32_t out[9])
{
    if (CRevPosHTCached* cached = dynamic_cast<CRevPosHTCached*>(GetRevPos()))
    {
        cached->GetCellNeighbourhood(where, out);
        return;
    }
    CBaseMap* map = ElementCast<CBaseMap>(where.Map);
    uint32_t n = 0;
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dy = -1; dy <= 1; ++dy)
        {
            TTerrain terrain = CBaseMap::c_UnknownTerrain;
            // Set again on failure so that nothing a failed lookup may have written into terrain
            // reaches the caller.
            if (!map || !map->GetTerrainAt(where.Offset(dx, dy), terrain))
                terrain = CBaseMap::c_UnknownTerrain;
            out[n++] = terrain;
        }
}

// Replaces the whole walk, including the last step and the parallel offsets. Outside an active
// square or without base points no trial runs, and ClockWise keeps its default.
void CMovingElement::ChaseElement(CMapLocatedElement* target, uint8_t range, int32_t lookAhead)
{
    GLogRecord(lmCore4, lsDebug9, 23, GetUniqueID().Get64(), target ? target->GetUniqueID().Get64() : 0,
               static_cast<uint64_t>(range));
    m_WalkLoopData = TWalkLoopData();
    m_WalkLoopData.m_DestElement = target;
    m_WalkLoopData.m_Destination = target ? target->GetPosition() : NULLPOINT;
    m_WalkLoopData.m_DestRange = range;
    m_WantsToMove = true;
    if (!target || !IsInActiveSquare() || GetBaseMovementPoints() == 0)
        return;
    const TWalkLoopData trial = m_WalkLoopData;
    const int32_t row = TryWalkLoop(&trial, lookAhead);
    // The row that reached the target in the trial becomes the first detour row of the real walk.
    // A result of -1, no route within lookAhead steps, falls back to row 1.
    m_WalkLoopData.ClockWise = static_cast<int8_t>(row < 0 ? 1 : row);
}

// Resolves the ID through the element's own table, or the one from GetIDTableOf if it has none. An
// unknown ID returns false and leaves the current walk as it was.
bool CMovingElement::ChaseElementById(const TUniqueID& id, int8_t range, int32_t lookAhead)
{
    CIDToPointerConverter* table = GetIDTable() ? GetIDTable() : GetIDTableOf(false);
    CMapLocatedElement* target =
        table && id != NullElementID ? ElementCast<CMapLocatedElement>(table->FindElement(id)) : nullptr;
    if (!target)
    {
        GLog(lmCore4, lsDebug, "element %I64X cannot chase element %I64X: not known\n", GetUniqueID(), id);
        return false;
    }
    ChaseElement(target, static_cast<uint8_t>(range), lookAhead);
    return true;
}

void CMovingElement::ChasePosition(const CMapLocation& where, uint8_t range, int32_t lookAhead)
{
    GLogRecord(lmCore4, lsDebug9, 24, GetUniqueID().Get64(), static_cast<uint64_t>(range));
    m_WalkLoopData = TWalkLoopData();
    m_WalkLoopData.m_Destination = where;
    m_WalkLoopData.m_DestRange = range;
    m_WantsToMove = true;
    if (!IsInActiveSquare() || GetBaseMovementPoints() == 0)
        return;
    TWalkLoopData trial = m_WalkLoopData;
    // The trial may end beside the destination, so a destination cell that is occupied just now
    // does not make every row fail. The real walk keeps range 0.
    if (range == 0)
        trial.m_DestRange = 1;
    const int32_t row = TryWalkLoop(&trial, lookAhead);
    m_WalkLoopData.ClockWise = static_cast<int8_t>(row < 0 ? 1 : row);
}

void CMovingElement::StopChase()
{
    GLogRecord(lmCore4, lsSevere, 25, GetUniqueID().Get64());
    // Resetting the whole record also drops the pointer to the chased element and the memory of
    // the last step.
    m_WalkLoopData = TWalkLoopData();
    m_WantsToMove = false;
}

// Clears the last command as well as the walk. GetLeader then returns null, and
// TranslateToLowLevel may send a new go command even when AdvanceAIPath reports no progress.
void CMovingElement::ResetWalkLoop()
{
    StopChase();
    SetWantsToAct(0);
    SetLastRecv(0);
    GLogRecord(lmCore, lsDebug9, 8, GetUniqueID().Get64());
}

void CMovingElement::UpdateDestinationPosition()
{
    QV_ASSERT_TEXT(m_WalkLoopData.m_DestElement, "m_WalkLoopData.m_DestElement", lmCore);
    const CMapLocatedElement& target = *m_WalkLoopData.m_DestElement;
    // These targets are walked to by their position; larger ones by the corner nearest to the
    // walker.
    if (target.GetPositionoffsets() == 0 || target.GetCorporealState() == _2X2_CORPOREAL_)
    {
        m_WalkLoopData.m_Destination = target.GetPosition();
        return;
    }
    const CMapLocation position = GetPosition();
    CMapLocation nearest = target.GetCorner(3);
    int64_t best = SquaredDistance(nearest, position);
    for (int corner = 2; corner >= 0; --corner)
    {
        const CMapLocation candidate = target.GetCorner(corner);
        const int64_t distance = SquaredDistance(candidate, position);
        // The strict comparison keeps the corner found earlier, so of equally near corners the one
        // with the highest number wins and the choice is the same on repeated calls.
        if (distance < best)
        {
            best = distance;
            nearest = candidate;
        }
    }
    m_WalkLoopData.m_Destination = nearest;
}

// Simulates the walk once per detour row, restarting from the present position, and returns the
// first row that arrives. Returns 0 when already there and -1 when no row arrives within maxSteps.
// Neither the element nor the caller's data changes.
int32_t CMovingElement::TryWalkLoop(const TWalkLoopData* data, int32_t maxSteps)
{
    QV_ASSERT(data, lmCore);
    const CMapLocation start = GetPosition();
    if (HasArrived(start, *data))
        return 0;
    CRevPosHTSquare* square = GetOccupiedSquare();
    for (int32_t row = 0; row < c_DetourRowCount; ++row)
    {
        TWalkLoopData trial = *data;
        trial.ClockWise = static_cast<int8_t>(row);
        CMapLocation p = start;
        for (int32_t step = 0; step < maxSteps; ++step)
        {
            // A wait returns a negative value, so it uses up one of the steps without moving p,
            // and the row goes on.
            if (WalkStep(trial, p, square, true) == 0.0f)
                break;
            if (HasArrived(p, trial))
                return row;
        }
    }
    return -1;
}

// Answers in three ways: the price of a free step, the negated price when the walker should wait,
// or c_BlockedCost. For a moving blocker the tick decides: if its low ID bits are 5, tick 13 (low
// bits 5) reports blocked so that WalkStep looks for a detour, while ticks 14 to 20 report a wait.
int32_t CMovingElement::GetStepCost(int32_t cx, int32_t cy, const CMapLocation& p, const uint32_t cells[9],
                                    const CRevPosHTSquare* square)
{
    GLogRecord(lmCore4, lsDebug, 2, static_cast<int64_t>(cx), static_cast<int64_t>(cy));
    const CBaseMap* map = ElementCast<const CBaseMap>(p.Map);
    if (!map)
        return c_BlockedCost;
    // Entry 4 is the cell being left; a product other than 0 means both coordinates change, a
    // diagonal step.
    const int32_t cost = map->GetMovementCost(cells[4], cells[(cx + 1) * 3 + (cy + 1)], cx * cy != 0, GetMoveType());
    if (cost >= c_BlockedCost)
        return c_BlockedCost;
    CRevPosHTQueries* hash = dynamic_cast<CRevPosHTQueries*>(GetRevPos());
    const CMapLocation target = p.Offset(cx, cy);
    const uint8_t state = GetCorporealState();
    if (!hash || !hash->IsOccupied(target, state))
        return cost;
    // The mask limits the query to the walker's own corporeal state, and a state out of range
    // gives an empty mask in place of an oversized shift. An occupied cell that yields no element
    // here ends as blocked.
    TSquareElementList onCell;
    (void)hash->GetElementsOnCell(target, onCell, state < _CORPOREAL_STATES_ ? 1u << state : 0u);
    CMapLocatedElement* first = onCell.IsEmpty() ? nullptr : *onCell.Begin();
    // A simulated walk may pass the cell the walker still stands on: that cell is free to it.
    if (first == this)
        return cost;
    if (first && first->IsElementOfType(c_ElementType))
    {
        const CMovingElement* walker = ElementCast<const CMovingElement>(first);
        // Waiting pays off just for a walker in the same square that is carrying out a go command;
        // other blockers are obstacles to walk around.
        if (!walker || walker->GetOccupiedSquare() != square || !ExecutesMoveCommand(walker->GetLastRecv()))
            return c_BlockedCost;
        // Walkers of one square take turns: most ticks this one waits for the other to move on.
        if (((static_cast<uint32_t>(CurrentTick()) ^ walker->GetUniqueID().GetLowPart()) & 7) != 0)
            return -cost;
    }
    GLogRecord(lmCore4, lsDebug, 4);
    return c_BlockedCost;
}

// Once a follower is drawn within one cell of its destination, it is animated at the leader's
// pace. Further away it shows its own catch-up rate. This affects the drawing speed, not the
// points charged.
int32_t CMovingElement::GetAnimationRate()
{
    CMovingElement* leader = GetLeader();
    if (leader && GetDrawnPosition().Map == m_WalkLoopData.m_Destination.Map &&
        SquaredDistance(m_WalkLoopData.m_Destination, GetDrawnPosition()) <= 2)
        return std::min(leader->GetBaseMovementPoints(), leader->GetDesiredMovementPoints());
    return GetMovementPointsPerTick();
}

void CMovingElement::QueueMoveAction(const CMapLocation& from, const CMapLocation& to, float speed)
{
    CRevPosHT* hash = GetRevPos();
    const CRevPosHTSquare* square = hash ? hash->FindSquare(to) : nullptr;
    // Without an active target square the move is drawn at one tile per tick, whatever speed the
    // caller computed.
    if (!square || square->GetStatus() < SQUARE_ACTIVE)
        speed = 1.0f;
    CAnimationAction* action = new CAnimationAction;
    action->m_From = from;
    action->m_To = to;
    action->m_Element = NullElementID;
    action->m_Type = aaeMove;
    action->m_Value = GetDirection(from, to);
    action->m_MoveSpeed[0] = speed;
    action->m_MoveSpeed[1] = speed;
    static constexpr const char* c_MoveActionLine =
        "(%ld)element %I64X adding a move action from %d,%d to %d,%d with a speed of %f tiles per tick\n";
    GLog(lmCore, lsDebug, c_MoveActionLine, CurrentTick(), GetUniqueID(), from.x, from.y, to.x, to.y,
         static_cast<double>(speed));
    AddAnimationAction(action);
}

// Makes one step for both local walks and server steps, without looking at terrain or occupancy;
// callers settle that first. The balance may go negative: 3 points and a cost of 10 leave -7, and
// a rate of 5 gives a result of 0.5 cells per tick. A refusal returns false with position and
// points unchanged.
bool CMovingElement::DoStep(int32_t cx, int32_t cy, int32_t cost, int32_t rate, float& result)
{
    QV_ASSERT_TEXT(!((cx == 0) && (cy == 0)), "!((xDelta == 0) && (yDelta == 0))", lmCore);
    QV_ASSERT_TEXT((std::abs(cx) <= 1) && (std::abs(cy) <= 1), "(abs(xDelta) <= 1) && (abs(yDelta) <= 1)", lmCore);
    const CMapLocation from = GetPosition();
    const CMapLocation to = from.Offset(cx, cy);
    CRevPosHT* hash = GetRevPos();
    if (IsBigElement() || IsContained() || !from.Map)
    {
        // The hash moves only single-square elements cell by cell.
        GLog(lmCore, lsSevere, "element %I64X cannot step from %d,%d (big, contained or off the map)\n", GetUniqueID(),
             from.x, from.y);
        result = 0.0f;
        return false;
    }
    // The lower bound of 1 keeps a cost of 0 from dividing by zero.
    result = static_cast<float>(rate) / static_cast<float>(std::max(cost, 1));
    // A step costing more than the points can carry leaves the largest debt, not a wrapped credit.
    SetCurrentMovementPoints(static_cast<int8_t>(std::max(GetCurrentMovementPoints() - cost, -128)));
    GLogRecord(lmCore4, lsDebug9, 8, static_cast<int64_t>(CurrentTick()), GetUniqueID().Get64(),
               static_cast<int64_t>(from.x), static_cast<int64_t>(from.y), static_cast<int64_t>(to.x),
               static_cast<int64_t>(to.y), static_cast<int64_t>(cx), static_cast<int64_t>(cy),
               static_cast<int64_t>(GetCurrentMovementPoints()),
               static_cast<int64_t>(std::min(GetBaseMovementPoints(), GetDesiredMovementPoints())));
    // A registered element has to move through the hash, so that occupancy follows its position.
    // The assertion after the walk in MakeDependentTickAction expects the new cell to be occupied.
    if (hash && IsInRevPos())
        hash->MoveElement(*this, to);
    else
        SetPosition(to);
    return true;
}

// Tries one step toward data.m_Destination. A positive result means p has advanced, a negative one
// that a moving walker is in the way, and 0 that there is no step to take. With test set, just p
// and data change; otherwise the element moves too, and p must start at its position.
float CMovingElement::WalkStep(TWalkLoopData& data, CMapLocation& p, CRevPosHTSquare* square, bool test)
{
    const int32_t dx = Sign(int64_t(data.m_Destination.x) - p.x);
    const int32_t dy = Sign(int64_t(data.m_Destination.y) - p.y);
    if (dx == 0 && dy == 0)
        return 0.0f;
    const int32_t preferred = DirectionOf(dx, dy);
    // Kept so that a wait or a dead end can put the last step back, leaving data as it was before
    // the call.
    const int8_t lastX = data.m_LastStepX;
    const int8_t lastY = data.m_LastStepY;
    uint32_t cells[9];
    ReadNeighbourhood(p, cells);
    GLogRecord(lmCore4, lsDebug, 1, static_cast<int64_t>(p.x), static_cast<int64_t>(p.y));
    // The server's walk state carries three bits; rows beyond the table walk as row 1.
    const int32_t row = data.ClockWise >= 0 && data.ClockWise < c_DetourRowCount ? data.ClockWise : 1;
    // If the straight way leads right back, the straight entry and the two turns after it are
    // skipped. Rows 0 and 1 then start with a quarter turn; rows 2 to 5 have no entries left and
    // the step fails.
    const int32_t first = (lastX == -dx && lastY == -dy) ? 3 : 0;
    // Rows 0 and 1 can try all eight directions. Rows 2 to 5 stop after three: row 2 tries
    // straight on, then a quarter turn to one side and to the other.
    const int32_t tries = row < 2 ? 8 : 3;
    for (int32_t i = first; i < tries; ++i)
    {
        // The remainder of a negative number is negative in C++, hence the second step: turn -3
        // from direction 1 gives -2, and adding 8 makes it 6.
        const int32_t d = (((c_DetourRows[row][i] + preferred) % 8) + 8) % 8;
        const int32_t cx = c_DirectionOffsets[d][0];
        const int32_t cy = c_DirectionOffsets[d][1];
        // Undoing the last step is ruled out, or the walker could swing between two cells forever
        // in front of an obstacle. A last step of 0,0 excludes no direction.
        if (cx == -lastX && cy == -lastY)
            continue;
        data.m_LastStepX = static_cast<int8_t>(cx);
        data.m_LastStepY = static_cast<int8_t>(cy);
        const int32_t cost = GetStepCost(cx, cy, p, cells, square);
        if (cost < 0)
        {
            GLogRecord(lmCore4, lsDebug, 6);
            data.m_LastStepX = lastX;
            data.m_LastStepY = lastY;
            return c_WaitingResult;
        }
        if (cost < c_BlockedCost)
        {
            // Leaves 0 or 1, so rows 2 to 5 govern a single step. From rows 0 and 1 a detour keeps
            // its side: row 0 with turn -1 (i = 2) gives 1, the row that tries -1 first. A
            // straight step (i = 0) swaps the two rows.
            data.ClockWise = static_cast<int8_t>(1 - ((row ^ i) & 1));
            p = p.Offset(cx, cy);
            if (test)
            {
                GLogRecord(lmCore4, lsDebug, 3, std::bit_cast<uint32_t>(1.0f));
                return 1.0f;
            }
            // Position and animation speed are read before DoStep, which changes the position the
            // queued move has to start from.
            const CMapLocation from = GetPosition();
            const float speed = static_cast<float>(GetAnimationRate()) / static_cast<float>(cost);
            float result = 0.0f;
            if (DoStep(cx, cy, cost, GetMovementPointsPerTick(), result))
                QueueMoveAction(from, from.Offset(cx, cy), speed);
            GLogRecord(lmCore4, lsDebug, 3, std::bit_cast<uint32_t>(result));
            return result;
        }
        GLogRecord(lmCore4, lsDebug, 5);
    }
    GLogRecord(lmCore4, lsDebug, 7);
    data.m_LastStepX = lastX;
    data.m_LastStepY = lastY;
    return 0.0f;
}

// Runs one tick of walking: refresh the destination, drop walks that cannot go on, then step while
// points last. The message queue must be empty by now.
void CMovingElement::MakeDependentTickAction()
{
    QV_ASSERT_TEXT(GetMsgQueue().IsEmpty(), "m_Ryc_MsgQueue.IsEmpty()", lmCore);
    const bool checkCell = GetCorporealState() == _SMALL_CORPOREAL_ && IsInActiveSquare() && !IsContained();
    if (checkCell)
        QV_ASSERT_TEXT(IsCellOccupied(*GetOccupiedSquare(), GetPosition(), _SMALL_CORPOREAL_),
                       "GetOccupiedSquare()->IsOccupied(GetPosition(),_SMALL_CORPOREAL_)", lmCore);
    if (!m_WantsToMove)
    {
        EndTickAction();
        return;
    }
    if (CMapLocatedElement* chased = m_WalkLoopData.m_DestElement)
    {
        GLogRecord(lmCore, lsDebug5, 13, chased->GetUniqueID().Get64());
        const TElementState state = chased->GetElementState();
        // A target that has left the active squares or the neighbourhood, or is a mere dummy, ends
        // the chase, since its position is no longer a usable goal.
        if (!chased->IsInActiveSquare() || !IsNeighbor(*chased) || state == esDummy || state == esDummyWithType)
        {
            GLogRecord(lmCore4, lsDebug, 11, GetUniqueID().Get64(), chased->GetUniqueID().Get64());
            ResetWalkLoop();
            return;
        }
        // Overwrites the destination from the target's present position, so the parallel offset
        // added below starts afresh every tick and does not accumulate.
        UpdateDestinationPosition();
        if (GetLastRecv() == mmGoParallelToElement)
        {
            m_WalkLoopData.m_Destination =
                m_WalkLoopData.m_Destination.Offset(m_WalkLoopData.m_ParallelOffsetX, m_WalkLoopData.m_ParallelOffsetY);
            GLogRecord(lmCore, lsDebug5, 14, static_cast<int64_t>(m_WalkLoopData.m_ParallelOffsetX),
                       static_cast<int64_t>(m_WalkLoopData.m_ParallelOffsetY),
                       static_cast<int64_t>(m_WalkLoopData.m_Destination.x),
                       static_cast<int64_t>(m_WalkLoopData.m_Destination.y));
        }
    }
    const CMapLocation position = GetPosition();
    // A contained element does not step; it keeps its walk until the destination is too far off.
    if (IsContained())
    {
        if (position.DistanceLMax(m_WalkLoopData.m_Destination) > c_ContainedWalkReach)
            ResetWalkLoop();
        return;
    }
    if (position.DistanceLMax(m_WalkLoopData.m_Destination) >= _MAX_SERALIZE_DISTANCE_)
    {
        // An absolute go command may name any cell; a walk that far cannot be reported back.
        LogRecoverable(lmCore, "element %I64X at %d,%d drops its walk to %d,%d: beyond %d cells\n", GetUniqueID(),
                       position.x, position.y, m_WalkLoopData.m_Destination.x, m_WalkLoopData.m_Destination.y,
                       _MAX_SERALIZE_DISTANCE_);
        ResetWalkLoop();
        return;
    }
    CRevPosHTSquare* square = GetOccupiedSquare();
    CMapLocation p = position;
    GLogRecord(lmCore4, lsDebug, 0, GetUniqueID().Get64(), static_cast<int64_t>(m_WalkLoopData.m_Destination.x),
               static_cast<int64_t>(m_WalkLoopData.m_Destination.y), static_cast<uint64_t>(GetLastRecv()),
               static_cast<int64_t>(m_WalkLoopData.ClockWise));
    // One point is enough to start a step, and the last one may run into debt: 5 points at a cost
    // of 3 give two steps, leaving 2 and then -1.
    while (GetCurrentMovementPoints() > 0)
    {
        if (IsAtDestination(p, m_WalkLoopData, m_WalkLoopData.m_DestRange))
            break;
        // Written as a negated comparison so that both a dead end (0) and a wait (negative) end
        // this tick's walk.
        if (!(WalkStep(m_WalkLoopData, p, square, false) > 0.0f))
            break;
    }
    // Asked again because the walk may have carried the element into a square that is not active,
    // where occupancy is not checked.
    if (checkCell && IsInActiveSquare())
        QV_ASSERT_TEXT(IsCellOccupied(*GetOccupiedSquare(), GetPosition(), _SMALL_CORPOREAL_),
                       "GetOccupiedSquare()->IsOccupied(GetPosition(),_SMALL_CORPOREAL_)", lmCore);
    EndTickAction();
}

// Runs the base class part first, then ends a finished walk to a position. A chase or a parallel
// walk stays in place at its destination, so it resumes when the target moves on.
void CMovingElement::EndTickAction()
{
    CBaseMap::EndTickAction();
    if (!IsAtDestination(GetPosition(), m_WalkLoopData, m_WalkLoopData.m_DestRange))
        return;
    GLogRecord(lmCore4, lsDebug9, 26);
    const uint16_t lastRecv = GetLastRecv();
    if (lastRecv == mmGoPosition || lastRecv == mmGoAbsPosition)
    {
        GLogRecord(lmCore4, lsDebug, 9, GetUniqueID().Get64(), static_cast<int64_t>(m_WalkLoopData.m_Destination.x),
                   static_cast<int64_t>(m_WalkLoopData.m_Destination.y));
        ResetWalkLoop();
    }
}

// Carries out one step decided by the server. Bit 1 of control is the detour row, the bits above
// it are the speed, and bit 0 is just logged: 42 means speed 10, row 1 and a low bit of 0. Returns
// true for dropped steps too.
bool CMovingElement::TakeServerStep(const CMapLocation& where, uint8_t control)
{
    const CMapLocation position = GetPosition();
    const int64_t dx = int64_t(where.x) - position.x;
    const int64_t dy = int64_t(where.y) - position.y;
    if ((dx == 0 && dy == 0) || std::llabs(dx) > 1 || std::llabs(dy) > 1 || !position.Map)
    {
        LogRecoverable(lmCore, "Go Position BS Action for %I64X from %d,%d to %d,%d is no step; dropped\n",
                       GetUniqueID(), position.x, position.y, where.x, where.y);
        return true;
    }
    if (IsBigElement() || GetElementState() <= esDummyWithType)
    {
        LogRecoverable(lmCore, "Go Position BS Action for %I64X, which cannot step (state %d); dropped\n",
                       GetUniqueID(), static_cast<int32_t>(GetElementState()));
        return true;
    }
    const CBaseMap* map = ElementCast<const CBaseMap>(position.Map);
    uint32_t cells[9];
    ReadNeighbourhood(position, cells);
    const int32_t cx = static_cast<int32_t>(dx);
    const int32_t cy = static_cast<int32_t>(dy);
    // The price sets the charge and the animation speed here; it does not decide whether the step
    // is made.
    const int32_t cost =
        map ? map->GetMovementCost(cells[4], cells[(cx + 1) * 3 + (cy + 1)], cx * cy != 0, GetMoveType())
            : c_BlockedCost;
    const int32_t speed = control >> 2;
    float result = 0.0f;
    if (DoStep(cx, cy, cost, speed, result))
        QueueMoveAction(position, where, static_cast<float>(speed) / static_cast<float>(std::max(cost, 1)));
    // Recorded so that a later local WalkStep continues from this step and does not turn straight
    // back.
    m_WalkLoopData.m_LastStepX = static_cast<int8_t>(cx);
    m_WalkLoopData.m_LastStepY = static_cast<int8_t>(cy);
    m_WalkLoopData.ClockWise = static_cast<int8_t>((control >> 1) & 1);
    const CMapLocation now = GetPosition();
    GLogRecord(lmCore4, lsDebug, 16, GetUniqueID().Get64(), static_cast<int64_t>(cx), static_cast<int64_t>(cy),
               static_cast<int64_t>(now.x), static_cast<int64_t>(now.y), static_cast<uint64_t>(control & 1));
    return true;
}

// Moves the target index along the AI path and returns true when a go command to it is worth
// sending. The last achieved index never passes the target index. The look-ahead must be at least
// 1, or the index could not get ahead of the achieved one.
bool CMovingElement::AdvanceAIPath()
{
    CPath* path = mAI_Path;
    QV_ASSERT(path, lmAICore);
    const int32_t length = path->GetLength();
    const int32_t steps = PathSteps();
    const int32_t tick = CurrentTick();
    const CMapLocation position = GetPosition();
    int32_t index = mAI_PathIndex;
    int32_t last = mAI_LastAchievedPathIndex;
    bool advanced = false;
    // Index 0 marks a path not yet started: aim PathSteps points ahead, or at the last point if
    // the path is shorter, and set the deadline for getting there.
    if (index == 0)
    {
        CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
        SetAIWaitTick(tick + (timer ? timer->GetLoad().GetSecondsBetweenTranslate() : 0) + steps);
        index = std::min(steps, length - 1);
        QV_ASSERT_TEXT(!last, "!mAI_LastAchievedPathIndex", lmAICore);
        advanced = true;
    }
    else if (index < length - 1)
    {
        // Searches back from the target for a point already reached, down to the middle of the
        // stretch. With last 4 and index 12 it looks at 12 to 8; with index 5 just at 5. The bound
        // is at least 1 because index is, so i - 1 stays valid.
        const int32_t low = std::min(std::max((last + index) / 2, last + 2), index);
        for (int32_t i = index; i >= low; --i)
        {
            QV_ASSERT_TEXT(i >= 1, "i>=1", lmAICore);
            // A point counts as reached from its own cell or any of the eight around it.
            if (SquaredDistance(path->GetPoint(static_cast<uint16_t>(i)), position) > 2)
                continue;
            // Standing exactly on the point before is the better match, so progress is counted to
            // there.
            if (path->GetPoint(static_cast<uint16_t>(i - 1)) == position)
                --i;
            last = i;
            index = std::min(i + steps, length - 1);
            QV_ASSERT_TEXT(last < index, "mAI_LastAchievedPathIndex<mAI_PathIndex", lmAICore);
            advanced = true;
            break;
        }
    }
    QV_ASSERT_TEXT(last <= index, "mAI_LastAchievedPathIndex<=mAI_PathIndex", lmAICore);
    mAI_PathIndex = static_cast<uint16_t>(index);
    mAI_LastAchievedPathIndex = static_cast<uint16_t>(last);
    if (!advanced)
    {
        // Without progress, nothing changes until the deadline has passed. Then the target moves
        // halfway back, from 12 to 8 when 4 was reached; a gap below 2 has no point in between.
        if (GetAIWaitTick() >= tick || index < last + 2)
            return false;
        index = (last + index) / 2;
        QV_ASSERT_TEXT(last < index, "mAI_LastAchievedPathIndex<mAI_PathIndex", lmAICore);
        mAI_PathIndex = static_cast<uint16_t>(index);
        return true;
    }
    if (SkipsPathWalkCheck())
        return true;
    // Tests a path point with a simulated walk. Ending within range 1 saves a step, so a point
    // eight cells off in a straight line needs seven.
    auto walks = [&](int32_t at) {
        TWalkLoopData trial;
        trial.m_Destination = path->GetPoint(static_cast<uint16_t>(at));
        trial.m_DestRange = 1;
        trial.m_ParallelOffsetX = m_WalkLoopData.m_ParallelOffsetX;
        trial.m_ParallelOffsetY = m_WalkLoopData.m_ParallelOffsetY;
        return TryWalkLoop(&trial, steps - 1) >= 0;
    };
    if (walks(index))
        return true;
    // If the far point cannot be walked to, a point at most two past the last achieved one is
    // tried. The nearer index stays set even when that fails too.
    index = std::min(index, last + 2);
    mAI_PathIndex = static_cast<uint16_t>(index);
    return walks(index);
}

// Turns the current AI verb and path into at most one low-level command per call. Arrival is
// handled first, then a missing or trivial path, then the next path point, and at the path's end
// the verb's own target.
bool CMovingElement::TranslateToLowLevel()
{
    TAIVariable& variable = GetAIVariable(0);
    const int32_t state = variable.m_Verb;
    const CMapLocation position = GetPosition();
    const CMapLocation& target = m_AITargetLocation;
    const int32_t steps = PathSteps();
    auto holdOrStop = [&]() {
        if (state == AI_VERB_HOLD_POSITION || state == AI_VERB_USER_HOLD_POSITION)
            (void)SendHoldPositionCommand();
        else
            (void)SendStopMovingCommand();
        return false;
    };
    // An element off every map, or a target on another, has nothing to walk to here.
    const bool sameMap = position.Map && target.Map == position.Map;
    if (sameMap && state != AI_VERB_ACT_PARALLEL)
    {
        int64_t d = SquaredDistance(position, target);
        // Brings a diagonal neighbour from 2 down to 1, so the test below covers all eight
        // surrounding cells.
        if (d == 2)
            d = position.DistanceLMax(target);
        if (d <= 1)
        {
            if (position == target)
            {
                if (mAI_Path)
                    mAI_LastAchievedPathIndex = std::max(mAI_LastAchievedPathIndex, mAI_PathIndex);
                return holdOrStop();
            }
            CRevPosHTQueries* hash = dynamic_cast<CRevPosHTQueries*>(GetRevPos());
            if (hash && hash->IsOccupied(target, GetCorporealState()))
            {
                // The walker stops beside an occupied target, so just the point before counts as
                // achieved. Signed arithmetic lets index 0 become -1, which the maximum then
                // discards.
                if (mAI_Path)
                    mAI_LastAchievedPathIndex = static_cast<uint16_t>(
                        std::max<int32_t>(mAI_LastAchievedPathIndex, int32_t(mAI_PathIndex) - 1));
                return holdOrStop();
            }
        }
    }
    if (!sameMap)
        return true;
    // A path of one point offers nothing to follow. A parallel walk needs no path and is sent
    // straight away.
    if (!mAI_Path || mAI_Path->GetLength() <= 1)
    {
        if (state == AI_VERB_ACT_PARALLEL)
        {
            (void)SendGoParallelCommand(variable.m_Value, 6);
            return true;
        }
        if (!mAI_Path)
            return false;
        GLogRecord(lmCore3, lsDebug7, 5, GetUniqueID().Get64(), static_cast<uint64_t>(mAI_PathIndex),
                   static_cast<uint64_t>(mAI_Path->GetLength()));
        return false;
    }
    QV_ASSERT_TEXT(mAI_Path->GetCreator() == GetUniqueID(), "mAI_Path->Creator == GetUniqueID()", lmAICore);
    const int32_t length = mAI_Path->GetLength();
    // Whoever shortened the path since must not leave the index beyond it.
    mAI_PathIndex = static_cast<uint16_t>(std::min<int32_t>(mAI_PathIndex, length - 1));
    // Follows the clamp of the target index, since AdvanceAIPath asserts that the achieved index
    // does not exceed it.
    mAI_LastAchievedPathIndex = std::min(mAI_LastAchievedPathIndex, mAI_PathIndex);
    const CMapLocation next = mAI_Path->GetPoint(mAI_PathIndex);
    GLogRecord(lmCore3, lsDebug3, 1, GetUniqueID().Get64(), static_cast<int64_t>(position.x),
               static_cast<int64_t>(position.y), static_cast<uint64_t>(mAI_PathIndex),
               static_cast<uint64_t>(mAI_LastAchievedPathIndex), static_cast<uint64_t>(length),
               static_cast<int64_t>(mAI_Path->m_Time), static_cast<int64_t>(next.x), static_cast<int64_t>(next.y));
    // No progress normally means the running command still serves. After a hold command, or with
    // no last command, the element is not under way, so the go command is sent regardless.
    if (!AdvanceAIPath() && GetLastRecv() != mmHoldPositionCommand && GetLastRecv() != 0)
        return false;
    // Read again because AdvanceAIPath may have changed the index; the point fetched before it was
    // for the log.
    const CMapLocation point = mAI_Path->GetPoint(mAI_PathIndex);
    // Logs before releasing, as the path must not be read afterwards. Both indices return to 0
    // because AdvanceAIPath takes 0 as a fresh path and asserts that nothing has been achieved on
    // it.
    auto dropOutdated = [&]() {
        GLogRecord(lmCore3, lsSevere, 6, GetUniqueID().Get64(), static_cast<int64_t>(mAI_Path->m_KeptCount));
        ReleaseAIPath();
        mAI_PathIndex = 0;
        mAI_LastAchievedPathIndex = 0;
        return false;
    };
    // Points short of the last are walked to as they are; at the last one the verb's value decides
    // what to head for.
    if (mAI_PathIndex < length - 1)
    {
        if (point.DistanceLMax(position) > c_MaxPathPointDistance)
            return dropOutdated();
        GLogRecord(lmCore3, lsDebug3, 4, GetUniqueID().Get64(), static_cast<int64_t>(position.x),
                   static_cast<int64_t>(position.y), static_cast<int64_t>(point.x), static_cast<int64_t>(point.y),
                   static_cast<uint64_t>(mAI_PathIndex), static_cast<uint64_t>(mAI_LastAchievedPathIndex),
                   static_cast<uint64_t>(length));
        return SendGoCommand(point, steps);
    }
    if (state == AI_VERB_ACT_PARALLEL)
    {
        (void)SendGoParallelCommand(variable.m_Value, 6);
        return true;
    }
    // Heading for the element itself lets the walk follow it if it has moved since the path was
    // made.
    if (variable.m_Value.GetType() == alvtElement)
    {
        CMapLocatedElement* element = variable.m_Value.GetElement();
        if (!element || element == this)
            return false;
        GLogRecord(lmCore3, lsDebug3, 2, GetUniqueID().Get64(), static_cast<int64_t>(position.x),
                   static_cast<int64_t>(position.y), element->GetUniqueID().Get64());
        return SendGoCommand(element, steps);
    }
    const CMapLocation end = variable.m_Value.GetPosition();
    if (end == position)
        return false;
    if (point.DistanceLMax(position) > c_MaxPathPointDistance)
        return dropOutdated();
    GLogRecord(lmCore3, lsDebug3, 3, GetUniqueID().Get64(), static_cast<int64_t>(position.x),
               static_cast<int64_t>(position.y), static_cast<int64_t>(end.x), static_cast<int64_t>(end.y));
    (void)SendGoCommand(point, steps);
    // The outcome of the send is dropped here; the verb alone decides the return value, which is
    // false for AI_VERB_STAY.
    return state != AI_VERB_STAY;
}
