#pragma once
#include <cstdint>
#include "bedrock/map/CRevPosHTCached.h"

class CBTreeElement;
class CBaseElement;

// The AI level of the spatial hash (member 12, client roles only): a cached level over the main
// hash where each group of nearby elements stands as one representative per type family, made
// in the AI world. Built and deleted by the engine globals object; ProcessAILevel runs as a
// timer tick callback. Elements are locked while merged; squares as in the base hash.
class BEDROCK_API CRevPosHTAI : public CRevPosHTCached
{
public:
    // A pass handles at most this many leaders.
    static constexpr int32_t c_PassWork = 100;
    // An element is taken again only when its last pass is more than this many ticks old.
    static constexpr int32_t c_PassInterval = 4;
    static constexpr int32_t c_GroupRadius = 16;
    // Squared distance from its parent beyond which a client element forms a group of its own.
    static constexpr int32_t c_DetachedDistance2 = 256;
    static constexpr uint32_t c_DeactivationBound = 1638;
    static constexpr uint8_t c_MaxLOSRange = 16;

    CRevPosHTAI(uint32_t poolSize, uint32_t logHashSize, CRevPosHTQueries* parent, uint32_t zoomStep,
                uint32_t squareSize);
    ~CRevPosHTAI() override;

    // Slot 0 of this level is the pass, not the pool validation.
    void ValidateActiveList() override;  // 0
    // Representatives are small: single-square membership, no near squares.
    void AddElement(CMapLocatedElement& element) override;     // 2
    void RemoveElement(CMapLocatedElement& element) override;  // 3
    CRevPosHTSquare* ConstructSquare(void* memory) override;   // 9

    // One pass over the element tree, resuming where the last one stopped.
    virtual void ProcessAILevel();

    // Tick callback form of ProcessAILevel (parameter: the level).
    static void ProcessAILevelCallback(void* level, uint32_t tick);

    uint32_t GetPassTick() const { return m_PassTick; }
    CBTreeElement* GetPassCursor() const { return m_Cursor; }
    // Leaders handled by the last pass (the work count without the wrap).
    int32_t GetLastPassWork() const { return m_LastPassWork; }

private:
    void ProcessLeader(CBaseElement& leader);
    void MergeGroup(CBaseElement& leader, CBaseElement* const* members, uint32_t count);
    // The member's representative, made or refreshed at the member's place on this level
    // (member locked by the caller).
    CBaseElement* MakeRepresentative(CBaseElement& member);
    bool IsDue(const CBaseElement& element) const;

    CBTreeElement* m_Cursor = nullptr;  // not owned; timer thread only
    TUniqueID m_CursorID;               // checked against the ID table before the cursor is used
    uint32_t m_PassTick = 0;
    int32_t m_LastPassWork = 0;
};
