#pragma once
#include <vector>
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/map/CRevPosHT.h"

// The spatial hash that answers area and occupancy queries: elements in a rectangle or on a
// cell, whether a cell is taken, whether an element fits somewhere and where the nearest or
// a random free place is. Built and deleted by the engine globals object (main and zoomed
// levels). Queries run on any thread and hold one square lock at a time, never the hash
// lock; every area is bounded (radii and limits above c_MaxQueryRadius are clamped, wider
// rectangles refused). Virtual operations keep their order after CRevPosHT's.
class BEDROCK_API CRevPosHTQueries : public CRevPosHT
{
public:
    // Largest radius, spiral limit or distance a query walks.
    static constexpr int32_t c_MaxQueryRadius = 256;
    // Rounds of FindRandomPlace beyond the first.
    static constexpr int32_t c_MaxRandomRounds = 32;
    // A list mask with every corporeal state's list.
    static constexpr uint32_t c_AllLists = (1u << _CORPOREAL_STATES_) - 1;

    CRevPosHTQueries(uint32_t poolSize, uint32_t logHashSize, CRevPosHTQueries* parent, uint32_t zoomStep,
                     uint32_t squareSize);
    ~CRevPosHTQueries() override;

    // The high-level elements' perception: GetElementsAround on the hash of the element's
    // outermost container, at its position, every list, any square status. Nothing when that
    // hash answers no queries.
    static void PerceiveAround(const CMapLocatedElement& self, int32_t radius, std::vector<CMapLocatedElement*>& out);

    // Fills `result` with the elements above garbage state in the rectangle (corners
    // included) from the masked lists (bit i: corporeal state i) of the placed squares whose
    // status is at least `minimumStatus`. A big element counts when its box overlaps the
    // rectangle, once. False (logged, list empty) for a rectangle wider than 2 x
    // c_MaxQueryRadius + 1 cells.
    [[nodiscard]] virtual bool GetElementsInRect(TSquareElementList& result, const CMapLocation& lowerLeft,
                                                 const CMapLocation& upperRight, uint32_t listMask,
                                                 int32_t minimumStatus);  // 11
    // The square of side 2 x radius + 1 around a location; the radius is clamped.
    [[nodiscard]] virtual bool GetElementsAround(const CMapLocation& where, TSquareElementList& result,
                                                 int32_t radius, uint32_t listMask, int32_t minimumStatus);  // 12
    // The elements standing on the cell (or whose box covers it), whatever their state; returns
    // the status of the cell's square, 0 when it is not placed.
    virtual int32_t GetElementsOnCell(const CMapLocation& where, TSquareElementList& result,
                                      uint32_t listMask);  // 13
    // Moves an element to the list (and footprint) of `state`; the element stores the state.
    virtual void ChangeCorporealState(CMapLocatedElement& element, uint8_t state);  // 14
    // Whether an element in `state` would stand on a taken cell; false off placed squares.
    virtual bool IsOccupied(const CMapLocation& where, uint8_t state);  // 15
    // Any small-corporeal occupancy from (x - before, y - before) to (x + after, y + after).
    virtual bool IsAreaOccupied(const CMapLocation& where, int32_t before, int32_t after);  // 16
    // Every cell of the element's footprint at `where` (the footprint byte when `useFootprint`,
    // else the padded one) is free for its state and hospitable to it.
    virtual bool CanPlace(CMapLocatedElement& element, const CMapLocation& where, bool useFootprint);  // 17
    // The same without the occupancy test; `usePadding` picks the padded footprint byte.
    virtual bool CanPlaceIgnoringOccupancy(CMapLocatedElement& element, const CMapLocation& where,
                                           bool usePadding);  // 18
    // The nearest cell (spiral of limit 2 x limit) that a step from terrain word 0 may enter for
    // the movement type; NULLPOINT when none. Also stored in `result`.
    virtual CMapLocation FindNearestPassableCell(CMapLocation& result, uint16_t movementType,
                                                 const CMapLocation& start, int32_t limit);  // 19
    // The nearest cell where the element may stand; NULLPOINT when none within the limit.
    // `evenIfNonCorporeal` must be false.
    virtual CMapLocation FindNearestPlace(CMapLocation& result, CMapLocatedElement& element,
                                          const CMapLocation& start, int32_t limit,
                                          bool evenIfNonCorporeal);  // 20
    // A random cell between the minimum and maximum distance (growing by 20 per round) where
    // the element may stand; NULLPOINT when none. Draws come from CMathLib::HashRandom.
    virtual CMapLocation FindRandomPlace(CMapLocation& result, CMapLocatedElement& element,
                                         const CMapLocation& centre, int32_t minimumDistance,
                                         int32_t maximumDistance, int32_t rounds, bool evenIfNonCorporeal,
                                         bool usePaddedFootprint);  // 21
    virtual CMapLocation FindNearestPlace(CMapLocation& result, CMapLocatedElement& element,
                                          const CMapLocation& start, int32_t limit);  // 22
    // The element nearest to the location within the square of side `size` around it (only
    // distances below size² + 1); the earlier found wins a tie; null when none.
    virtual CMapLocatedElement* FindNearestElement(const CMapLocation& where, int32_t size, uint32_t listMask,
                                                   int32_t minimumStatus);  // 23

    uint32_t GetPoolSize() const { return m_PoolSize; }
    uint32_t GetLogHashSize() const { return m_LogHashSize; }
    CRevPosHTQueries* GetParent() const { return m_Parent; }
    uint32_t GetZoomStep() const { return m_ZoomStep; }
    bool AreSquaresInitialised() const { return GetSizeOfSquareDataTable() != 0; }

    // Tick callback form of ValidateActiveList (parameter: the level).
    static void ValidateActiveListCallback(void* level, uint32_t tick);

    bool m_SendConsistencyToClients = false;

private:
    // The walk of the spiral searches: calls `accept` on each candidate until it answers true.
    template <class TAccept>
    static CMapLocation Spiral(const CMapLocation& start, int32_t limit, int32_t ySign, TAccept&& accept);
    // One draw of FindRandomPlace (0 to 32767).
    int32_t DrawRandom(const CMapLocatedElement& element, const CMapLocation& centre, uint32_t draw);

    uint32_t m_PoolSize;
    uint32_t m_LogHashSize;
    CRevPosHTQueries* m_Parent;  // not owned
    uint32_t m_ZoomStep;
};
