/*
 * Does the 3D view's work for one tick: under the render lock it moves the tick clock on, applies
 * queued registrations, refreshes changed terrain squares, rebuilds the lists of visible elements
 * and turns world effects into animation records. Calls from other threads wait in queues guarded
 * by m_ThreadMutex, while a thread that holds the render lock changes the squares directly. The
 * order of steps matters, because the visible lists are read from squares that the earlier steps
 * fill. Animation records come from the content's caches, or from a plain store kept by the view
 * when there is no content.
 */
#include <algorithm>
#include <list>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/graphics/CAnimPU.h"
#include "bedrock/graphics/CAnimation.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/graphics/animation/C3DAnimationSequences.h"
#include "faceplate/graphics/animation/C3DAnimations.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/device/CGfxDevice.h"

namespace
{
constexpr int32_t c_LowestDrawnType = 14;
// The step from a changed location to its neighbours in DrainTerrainChanges. One step per axis
// lands in the adjoining square only while squares are this wide.
constexpr int32_t c_SquareSide = 16;
constexpr uint8_t c_SetParameterCommand = 4;
}  // namespace

void C3DGraphics::OnTick()
{
    if (!IsActive())
        return;
    // Held to the end of the tick. AddGraphicElement and RemoveGraphicElement test who owns it, so
    // calls made from inside the steps below take effect at once instead of queuing.
    CCriticalSectionLock render(m_RenderLock);
    // Shutdown runs on another thread under the render lock.
    if (!m_Initialised)
        return;
    m_Manager->LogMemory();
    GLog(lmGraphics, lsDebug1, "Available memory (on tick): %d\n", int32_t(m_Device->GetAvailableTextureMem()));
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    CGraphicCore* core = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr;
    GLog(lmCore, lsDebug, "***************Timer, TRY locked at:%d\n", int(tlhViewTick));
    // Stays empty when there is no timer, and the tick then runs without it. Being declared after
    // the render lock, it is destroyed first, so the two are released in reverse order.
    std::optional<CTickLockScope> tickLock;
    if (timer)
        tickLock.emplace(*timer, tlhViewTick);

    const uint32_t now = Now();
    // Read once, so the clock and the stamps put on records during this tick agree even if the
    // core moves on meanwhile.
    m_ViewTick = core ? uint32_t(core->m_LastTick.load()) : 0;
    UpdateTickClock(now);
    // Runs before the collection, so an element registered since the last tick is already in its
    // square when the squares are queried.
    DrainRegistrations();
    DrainTerrainChanges();
    CollectVisibleElements();
    TakeWorldEffects();

    GLog(lmCore, lsDebug, "***************Timer, try unlocked at:%d\n", int(tlhViewTick));
}

// Keeps m_ExpectedTick and the time it began, m_TickTime, in step with m_ViewTick, then derives
// m_ActionsEndTime from them. A zero in either means it has not been set yet.
void C3DGraphics::UpdateTickClock(uint32_t now)
{
    const uint32_t length = m_TickLength;
    // Advances by one tick at most per call and adds the nominal length instead of jumping to now,
    // which keeps tick starts evenly spaced. With a length of 100 and a start of 1000, now 1101
    // moves the start to 1100, while now 1100 changes nothing.
    if (m_ExpectedTick != 0 && m_TickTime != 0 && now > m_TickTime + length)
    {
        m_TickTime += length;
        ++m_ExpectedTick;
    }
    GLog(lmGraphics, lsDebug9,
         "**GFX TICK** Time=%u, TickTime=%u, TickLength=%u, ActionsEndTime=%u Tick=%u, ExpectedTick=%u\n", now,
         m_TickTime, length, m_ActionsEndTime, m_ViewTick, m_ExpectedTick);
    m_TickLengthFactor = 1.f;
    // The clock is ahead of the core, for instance because the step above counted a tick the core
    // has not reached. With 11 expected and a view tick of 10, it falls back to 10 and starts that
    // tick now.
    if (m_ExpectedTick == 0 || m_ViewTick < m_ExpectedTick)
    {
        GLog(lmGraphics, lsDebug9, "**GFX TICK** Reset ExpectedTick and TickTime\n");
        m_ExpectedTick = m_ViewTick;
        m_TickTime = now;
    }
    else if (m_ViewTick > m_ExpectedTick + 2)
    {
        // A lag of one or two ticks is tolerated: with 10 expected, a view tick of 12 keeps the
        // clock running and 13 restarts it here.
        GLog(lmGraphics, lsDebug9, "**GFX TICK** ExpectedTick lagged\n");
        m_ExpectedTick = m_ViewTick;
        m_TickTime = now;
    }
    else if (m_TickTime == 0)
    {
        m_TickTime = now;
    }
    const uint32_t span = uint32_t(float(length) * m_TickLengthFactor);
    m_ActionsEndTime = m_TickTime + span;
    // An end that is nearer than one span is pushed out by another. With a span of 100 and a tick
    // time of 1000, now 1030 leaves only 70, so the end moves from 1100 to 1200; at now 1000 it
    // stays 1100.
    if (m_ActionsEndTime - now < span)
        m_ActionsEndTime += span;
}

void C3DGraphics::DrainTerrainChanges()
{
    // Held while the squares are rebuilt, so a change reported by a thread that takes this mutex
    // waits for the next tick and is not lost to the clear below.
    CCriticalSectionLock hold(m_ThreadMutex);
    for (const CMapLocation& where : m_TerrainChanges)
    {
        GLog(lmGraphics, lsDebug3, "Updating terrain modifier at (%d,%d)\n", where.x, where.y);
        // Visits the changed square and its eight neighbours: a change at (40,40) looks at x and y
        // of 24, 40 and 56.
        for (int32_t dx = -c_SquareSide; dx <= c_SquareSide; dx += c_SquareSide)
        {
            for (int32_t dy = -c_SquareSide; dy <= c_SquareSide; dy += c_SquareSide)
            {
                const CMapLocation at(where.Map, where.x + dx, where.y + dy);
                Graphics::CRevPosHTGraphicSquare* square = m_RevPos->FindSquare(at);
                // Squares without graphics can wait, since ApplyRegistration updates such a square
                // when an element is added to it.
                if (!square || !square->m_GraphicsInited)
                    continue;
                GLog(lmGraphics, lsDebug3, "Updating square at (%d,%d)\n", at.x, at.y);
                UpdateTerrainSquare(*square);
            }
        }
    }
    m_TerrainChanges.clear();
}

size_t C3DGraphics::GetPendingTerrainChanges()
{
    // The count is a snapshot and may be out of date once the lock is released.
    CCriticalSectionLock hold(m_ThreadMutex);
    return m_TerrainChanges.size();
}

size_t C3DGraphics::GetPendingRegistrations()
{
    CCriticalSectionLock hold(m_ThreadMutex);
    return m_Registrations.size();
}

// Rebuilds both lists from nothing. m_VisibleElements comes from the map's hash over the visible
// rectangle widened by c_VisibleMargin, m_GraphicElements from the view's own squares over the
// bare rectangle. A zero map in m_VisibleMin leaves both empty.
void C3DGraphics::CollectVisibleElements()
{
    const uint32_t now = Now();
    m_AIPathElement = nullptr;
    m_VisibleElements.clear();
    CRevPosHTQueries* hash = QueryHash();
    TSquareElementList found;
    if (hash && m_VisibleMin.Map)
    {
        const CMapLocation lower(m_VisibleMin.Map, m_VisibleMin.x - c_VisibleMargin, m_VisibleMin.y - c_VisibleMargin);
        const CMapLocation upper(m_VisibleMin.Map, m_VisibleMax.x + c_VisibleMargin, m_VisibleMax.y + c_VisibleMargin);
        (void)hash->GetElementsInRect(found, lower, upper, CRevPosHTQueries::c_AllLists, 2);
    }
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    const uint32_t tick = timer ? timer->GetCurrentTimeTick() : 0;
    std::vector<CMapLocatedElement*> covers;
    // Matches no key built from a non-negative type and subtype, so the first drawable element
    // looks its definition up.
    int32_t lastKey = -1;
    C3DObjectDefinition* definition = nullptr;
    for (CMapLocatedElement* element : found)
    {
        if (element->GetType() < c_LowestDrawnType || element->GetElementState() <= esGarbage)
            continue;
        CDrawableElement* drawable = dynamic_cast<CDrawableElement*>(element);
        if (!drawable)
            continue;
        (void)UpdateElementAnimations(drawable, now);
        // Neighbours mostly share a definition: the database's lock is taken once per kind.
        const int32_t key = drawable->GetGraphicType() << 8 | drawable->GetGraphicSubtype();
        // Type 14 with subtype 5 gives the key 14 x 256 + 5 = 3589. Without content the definition
        // stays null, so nothing counts as a cover and elements outside the active squares are
        // left out.
        if (key != lastKey && m_Content)
        {
            lastKey = key;
            definition = m_Content->GetDefinition(drawable->GetGraphicType(), drawable->GetGraphicSubtype());
        }
        // The animations were updated before this test, so the record of an element left out here
        // does not fall behind.
        if (!element->IsInActiveSquare() && !(definition && definition->m_SeenInFog))
            continue;
        drawable->SetLastVisibleTick(tick);
        if (definition && definition->m_Hiding)
        {
            covers.push_back(element);
            continue;
        }
        m_VisibleElements.push_back(element);
        if (element->GetType() != c_LowestDrawnType && drawable->GetAnimations())
            ClearSecondVisibility(*drawable->GetAnimations());
    }
    // Cover objects are drawn after the others.
    m_VisibleElements.insert(m_VisibleElements.end(), covers.begin(), covers.end());
    if (m_VisibleMin.Map)
        m_RevPos->ElementsInRect(m_GraphicElements, m_VisibleMin, m_VisibleMax);
    else
        m_GraphicElements.clear();
}

// Gives the element a record if it has none, passes it to StartTickActions and stamps it, all
// under the element's lock so that a thread using the same lock never finds it half done. The
// result is 0 in every case.
int32_t C3DGraphics::UpdateElementAnimations(CDrawableElement* element, uint32_t time)
{
    QV_ASSERT_TEXT(element != nullptr, "Element", lmGraphics);
    CCriticalSectionLock hold(element->GetLock());
    CreateElementGraphic(*element);
    CAnimation* record = element->GetAnimations();
    QV_ASSERT_TEXT(record != nullptr, "Animation != NULL", lmGraphics);
    StartTickActions(*record, *element, time);
    StampRecord(*record);
    return 0;
}

// Takes a record once and leaves it with the element; later calls return at once. The caller must
// hold the element's lock, or two threads could each take a record.
void C3DGraphics::CreateElementGraphic(CDrawableElement& element)
{
    if (element.GetAnimations())
        return;
    CAnimation* record = TakeElementRecord(element, element.IsElementOfType(cetGraphics));
    element.SetAnimations(record);
}

void C3DGraphics::StampRecord(CAnimation& record)
{
    record.m_RendererWord0 = int32_t(m_ViewTick);
}

void C3DGraphics::TakeWorldEffects()
{
    CGraphicCore* core = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr;
    CDrawableElement* effects = core ? dynamic_cast<CDrawableElement*>(core->m_EffectElement) : nullptr;
    if (!effects)
        return;
    // One lock spans the reading and the flush, so an action queued by a thread that takes it
    // cannot slip in between and be flushed unseen.
    CCriticalSectionLock hold(effects->GetLock());
    std::list<CAnimationAction*> actions;
    effects->GetAnimationActions(actions, false);
    for (const CAnimationAction* action : actions)
    {
        if (action->m_Type != c_EffectActionKind)
            continue;
        const uint8_t effectObject = uint8_t(action->m_Value);
        CAnimation* record = TakeEffectRecord(effectObject, action->m_To);
        if (!record)
            continue;
        CAnimPU* unit = record->GetAP();
        // Command 4 sets parameter 3, which the effect sequence reads.
        if (unit && (!unit->AddCommand(c_SetParameterCommand, effectObject) || !unit->AddSequence(c_EffectSequence)))
            GLog(lmGraphics, lsSevere, "Effect %d could not start its sequence\n", int(effectObject));
        // Kept even when the unit refused its sequence; that failure is only logged.
        m_EffectRecords.push_back(record);
    }
    effects->FlushAllAnimations(false);
}

void C3DGraphics::AddGraphicElement(CBaseElement* element)
{
    CMapLocatedElement* located = dynamic_cast<CMapLocatedElement*>(element);
    if (!located)
        return;
    // The graphics thread inside its own tick or frame (the terrain announcing its
    // decorations) applies at once; other threads queue for the next tick or frame.
    if (m_RenderLock.IsLockedByThisThread())
    {
        ApplyRegistration(*located, located->GetPosition(), true);
        return;
    }
    CCriticalSectionLock hold(m_ThreadMutex);
    // The queue holds a bare pointer, so the element must live until the next drain or be
    // withdrawn through RemoveGraphicElement.
    m_Registrations.push_back(TRegistration{located, located->GetPosition(), true});
}

void C3DGraphics::RemoveGraphicElement(CBaseElement* element)
{
    CMapLocatedElement* located = dynamic_cast<CMapLocatedElement*>(element);
    if (!located)
        return;
    if (m_RenderLock.IsLockedByThisThread())
    {
        ApplyRegistration(*located, located->GetPosition(), false);
        return;
    }
    CCriticalSectionLock hold(m_ThreadMutex);
    // An addition still queued is cancelled: the element may be gone by the next tick.
    const auto queued = std::find_if(m_Registrations.begin(), m_Registrations.end(),
                                     [located](const TRegistration& r) { return r.m_Add && r.m_Element == located; });
    // Only additions are matched. After remove, add, remove between two drains, the last call
    // cancels the addition and the first removal stays queued, so the element still leaves its old
    // square.
    if (queued != m_Registrations.end())
    {
        m_Registrations.erase(queued);
        return;
    }
    m_Registrations.push_back(TRegistration{located, located->GetPosition(), false});
}

void C3DGraphics::DrainRegistrations()
{
    std::vector<TRegistration> pending;
    {
        // The mutex covers only the swap, so other threads are not held up while the entries are
        // applied in the order they came.
        CCriticalSectionLock hold(m_ThreadMutex);
        pending.swap(m_Registrations);
    }
    for (const TRegistration& registration : pending)
        ApplyRegistration(*registration.m_Element, registration.m_Where, registration.m_Add);
}

void C3DGraphics::ApplyRegistration(CMapLocatedElement& element, const CMapLocation& where, bool add)
{
    // The position was taken when the call came: a removed element is not read again.
    if (add)
    {
        Graphics::CRevPosHTGraphicSquare* square = m_RevPos->FindOrGenerateSquare(where);
        if (!square->m_GraphicsInited)
            UpdateTerrainSquare(*square);
        square->AddElement(element);
        return;
    }
    // Looks the square up without generating one, since a new square would have nothing to remove.
    Graphics::CRevPosHTGraphicSquare* square = m_RevPos->FindSquare(where);
    if (!square)
    {
        GLog(lmGraphics, lsSevere, "Remove Element on Pos %ld,%ld didnt have a square\n", long(where.x),
             long(where.y));
        return;
    }
    (void)square->RemoveElement(element);
}

CAnimation* C3DGraphics::TakeElementRecord(CDrawableElement& element, bool isGraphic)
{
    if (!m_Content)
    {
        // Each plain record is its own allocation, so the returned pointer stays valid while
        // m_OwnRecords grows.
        m_OwnRecords.push_back(std::make_unique<CAnimation>());
        return m_OwnRecords.back().get();
    }
    C3DObjectCaches& caches = m_Content->GetCaches();
    // A graphic element's record is asked for by type and subtype and tied to the element
    // afterwards; other elements get a driver requested for the element itself.
    if (isGraphic)
    {
        C3DAnimation* record = caches.TakeGraphicRecord(element.GetGraphicType(), element.GetGraphicSubtype());
        record->GetInstance().AttachElement(&element);
        record->GetInstance().CreateMovement();
        return record;
    }
    C3DAnimations* driver = caches.TakeElementRecord(&element);
    driver->GetInstance().CreateMovement();
    return driver;
}

void C3DGraphics::StartTickActions(CAnimation& record, CDrawableElement&, uint32_t time)
{
    // Records of another class, such as the plain ones made without content, have no actions to
    // start and are left as they are.
    if (C3DAnimations* driver = dynamic_cast<C3DAnimations*>(&record))
        driver->StartTickActions(time);
}

CAnimation* C3DGraphics::TakeEffectRecord(uint8_t effectObject, const CMapLocation& where)
{
    if (!m_Content)
    {
        m_OwnRecords.push_back(std::make_unique<CAnimation>());
        return m_OwnRecords.back().get();
    }
    C3DAnimation* record = m_Content->GetCaches().TakeGraphicRecord(uint8_t(cetGraphics), effectObject);
    // No element carries the effect, so its movement is attached to nothing and takes its place
    // from the action's position.
    if (CMovement* movement = record->GetInstance().GetMovement(0))
    {
        movement->Attach(nullptr, false, false);
        movement->SetLocation(AccurateLocation(where, 0.5f, 0.5f));
    }
    return record;
}

void C3DGraphics::ClearSecondVisibility(CAnimation&) {}

void C3DGraphics::RegisterAnimationSequences()
{
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    if (!::RegisterAnimationSequences())
        GLog(lmGraphics, lsSevere, "The animation sequences were refused\n");
}
