#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/elements/TWalkLoopData.h"

class CPath;
class CRevPosHTSquare;
class CVariant;

// The AI verb an element that leaves AI control is left with.
inline constexpr int32_t AI_VERB_HOLD_POSITION = 4;
// AI verbs the movement translation tells apart.
inline constexpr int32_t AI_VERB_STAY = 6;
inline constexpr int32_t AI_VERB_ACT_PARALLEL = 7;
inline constexpr int32_t AI_VERB_USER_HOLD_POSITION = 22;

// Movement command messages; the low-level message type is the id, the target the element.
enum TMovingMsgId : uint16_t
{
    mmGoElement = 62,
    mmGoPosition = 63,
    mmGoAbsPosition = 64,
    mmGoPositionBSAction = 65,
    mmGoParallelToElement = 66,
    mmStopMovingCommand = 67,
    mmStopMovingBSAction = 68,
    mmHoldPositionCommand = 69,
    mmHoldPositionBSAction = 70,
    mmChangeDesiredMoveSpeed = 71,
};

// Type 12: everything that walks (the base of units, places and wandering effects). Holds
// the walk state, the movement points and move type (attributes char 0-2, short 0), the AI
// path, its layer of the element messages, the movement commands it sends to the server and
// the ones it obeys; walks cell by cell in the client's soldier squares and takes the server's
// steps elsewhere. Everything runs with the element's lock held: the tick, the walk and the
// message handling on the distributor thread, the AI translation on the AI loop thread, the
// send operations also from the front end (they only read the element and post a message).
// Cells are read through the spatial hash (its cached terrain) or the map, which lock themselves.
class BEDROCK_API CMovingElement : public CBaseMap
{
public:
    QV_ELEMENT_CLASS_LAYER(CMovingElement, CBaseMap, eclMoving)
    static constexpr uint8_t c_ElementType = 12;
    static constexpr uint8_t c_DefaultDesiredPoints = 127;
    // Wait tick after an order the AI must not reconsider until a new one comes.
    static constexpr int32_t c_NoAIReconsider = 0x40000000;
    // A go-position command farther than this (cells, max norm) is dropped.
    static constexpr int32_t c_MaxGoPositionDistance = 18;
    // Body lengths of the moving layer's element messages (Create Prototype and Create
    // Instance: after the map layer's part, see the offsets below).
    static constexpr size_t c_UpdateInstanceLength = 28;
    static constexpr size_t c_AdditionalDataLength = 12;
    static constexpr size_t c_PrototypePartSize = 3;  // u16 move type, u8 base points
    static constexpr size_t c_InstancePartSize = 3;

    // Shift of the leader's speed while moving in formation ("Move Parallel Speed Factor").
    static int32_t LOG_MOVE_PARALLEL_SPEED_FACTOR;

    CMovingElement(TUniqueID id, bool aiWorld);
    explicit CMovingElement(TElementSnapshot& kept);
    ~CMovingElement() override;

    bool InitInstance(CMsg& msg) override;                      // 3
    bool UpdateInstance(CMsg& msg) override;                    // 4
    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildAdditionalDataMsg() override;                    // 7
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool InitAdditionalDataOfInstance(CMsg& msg) override;      // 17
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    // Movement commands (62 to 71) and the Update Instance guard; the rest goes to the
    // low-level default. Bodies are checked before use; malformed ones are dropped (true).
    bool HandleMessage(CMsg* msg) override;  // 33
    bool ProcessTick() override;             // 34
    // The client's own walk of one tick, for an element in the client's soldier squares.
    void MakeDependentTickAction() override;  // 35
    // Ends a go-position walk that arrived.
    void EndTickAction() override;                  // 36
    void SetThinkingState(int32_t state) override;  // 37
    // Whether the element's move type can enter the cell (its cached terrain, else the map's).
    bool IsHospitable(CRevPosHTQueries* revPos, const CMapLocation& where) override;  // 22
    bool IsHospitable(const CMapLocation& where) override;                            // 23
    // Turns the AI's target and path into movement commands; AI loop thread, lock held.
    bool TranslateToLowLevel() override;                              // 47
    void CleanBeforeRecycling(bool keep) override;                    // 50
    void LogElement(bool controlledByMe, int32_t severity) override;  // 52
    bool ReadFromFile(const char* fileName) override;                 // 56
    using CAttributeElement::ReadFromFile;
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CBaseElement::ReadConstantsFromFile;
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override;  // 75
    bool AdminIsShortAttributeReadOnly(int32_t index) override;                     // 96
    bool AdminIsCharAttributeReadOnly(int32_t index) override;                      // 97
    int32_t ParseCharAttributeName(const char* name) override;                      // 104
    int32_t ParseShortAttributeName(const char* name) override;                     // 105
    const char* GetCharAttributeName(int32_t place) override;                       // 107
    const char* GetShortAttributeName(int32_t place) override;                      // 108

    // The walk. A new chase picks its detour row by simulating walks of `lookAhead` steps.
    virtual void ChaseElement(CMapLocatedElement* target, uint8_t range, int32_t lookAhead);
    // ChaseElement on the element the element-ID table holds under `id`. An id it does not
    // hold (the element is gone) starts no chase and leaves the walk as it was: false.
    bool ChaseElementById(const TUniqueID& id, int8_t range, int32_t lookAhead);
    virtual void ChasePosition(const CMapLocation& where, uint8_t range, int32_t lookAhead);
    virtual void StopChase();
    // StopChase, and the element no longer acts on a command (LastRecv 0).
    virtual void ResetWalkLoop();
    // Earns the tick's movement points (capped); true.
    virtual bool UpdateMovementPoints();
    // The server's step (message 65) to `where`, a neighbour cell; `control` is body byte 2
    // (bit 0 stop, bit 1 detour row, bits 2-7 speed). A step it cannot take is dropped (logged).
    virtual bool TakeServerStep(const CMapLocation& where, uint8_t control);
    // Points earned per tick: min(base, desired), plus a share of the leader's in formation.
    int32_t GetMovementPointsPerTick();
    // Re-aims the destination at the chased element (its nearest corner when it is big).
    void UpdateDestinationPosition();
    // The detour row (0 to 5) whose simulated walk of at most `maxSteps` steps arrives; 0 when
    // already there, -1 when none arrives. Nothing moves.
    int32_t TryWalkLoop(const TWalkLoopData* data, int32_t maxSteps);
    // One step of the walk from `p` toward data's destination: > 0 stepped (the move's speed),
    // 0 no free cell, < 0 waiting for a walker. In test mode only `p` and `data` change.
    float WalkStep(TWalkLoopData& data, CMapLocation& p, CRevPosHTSquare* square, bool test);
    // Advances the AI path index; whether the element should be sent on.
    bool AdvanceAIPath();

    static bool IsAtDestination(const CMapLocation& where, const TWalkLoopData& data, int32_t range);
    static bool IsWithinRangeOfElement(const CMapLocation& where, const CMapLocatedElement& element, int32_t range);

    // Send a movement command to the server; false when refused (nothing sent).
    bool SendGoCommand(CMapLocation where, int32_t lookAhead);
    bool SendGoCommand(CMapLocatedElement* target, int32_t lookAhead);
    bool SendGoAbsCommand(CMapLocation where, int32_t lookAhead);
    bool SendGoParallelCommand(CVariant& leader, int32_t lookAhead);
    bool SendStopMovingCommand();
    bool SendHoldPositionCommand();
    bool SendChangeSpeedCommand(uint8_t points);

    uint8_t GetBaseMovementPoints() { return GetCharAttribute(0); }
    int8_t GetCurrentMovementPoints() { return static_cast<int8_t>(GetCharAttribute(1)); }
    uint8_t GetDesiredMovementPoints() { return GetCharAttribute(2); }
    uint16_t GetMoveType() { return static_cast<uint16_t>(GetShortAttribute(0)); }
    void SetBaseMovementPoints(uint8_t points) { SetCharAttributeUnchecked(0, points); }
    void SetCurrentMovementPoints(int8_t points) { SetCharAttributeUnchecked(1, static_cast<uint8_t>(points)); }
    void SetDesiredMovementPoints(uint8_t points) { SetCharAttributeUnchecked(2, points); }
    // The layer's own store: classes above may refuse unchecked sets of their attributes.
    void SetMoveType(uint16_t type) { CAttributeElement::SetShortAttributeUnchecked(0, static_cast<int16_t>(type)); }

    const TWalkLoopData& GetWalkLoopData() const { return m_WalkLoopData; }
    TWalkLoopData& GetWalkLoopData() { return m_WalkLoopData; }
    bool GetWantsToMove() const { return m_WantsToMove; }
    void SetWantsToMove(bool wants) { m_WantsToMove = wants; }
    // The element takes over the caller's reference; the previous path is released.
    void SetAIPath(CPath* path);
    CPath* GetAIPath() const { return mAI_Path; }
    void ReleaseAIPath();
    uint16_t GetAIPathIndex() const { return mAI_PathIndex; }
    void SetAIPathIndex(uint16_t index) { mAI_PathIndex = index; }
    uint16_t GetAILastAchievedPathIndex() const { return mAI_LastAchievedPathIndex; }
    void SetAILastAchievedPathIndex(uint16_t index) { mAI_LastAchievedPathIndex = index; }
    int32_t GetNextPathTick() const { return m_NextPathTick; }
    const CMapLocation& GetAITargetLocation() const { return m_AITargetLocation; }
    void SetAITargetLocation(const CMapLocation& where) { m_AITargetLocation = where; }

    // Where this layer's part starts (Create Prototype: body offset counted from the base
    // element's part; Create Instance: from the element-specific data). Update Instance
    // carries it at fixed bytes 13 to 27.
    static constexpr size_t GetMovingPrototypeOffset() { return CBaseMap::GetCreatePrototypeOffset(); }
    static constexpr size_t GetMovingInstanceOffset() { return CBaseMap::GetCreateInstanceOffset(); }

private:
    void InitWalkState();
    // A new command message for this element (header id set), or null.
    CMsg* NewCommand(uint16_t id, uint16_t body) const;
    bool SendCommand(CMsg* msg, int32_t waitTick);
    int32_t TranslateWaitTick() const;
    // The chased element of an Update Instance, a placeholder when it is not known yet.
    CMapLocatedElement* FindOrMakeDestElement(const TUniqueID& id);
    bool RefusesMovementCommands() const;
    // Arrival of a walk: the chased element's area or the destination, within the range.
    bool HasArrived(const CMapLocation& where, const TWalkLoopData& data) const;
    // The terrain words of the 3 x 3 cells around `where` (x outer, y inner).
    void ReadNeighbourhood(const CMapLocation& where, uint32_t out[9]);
    // The cost of a step (cx, cy) from `p`: 0x4000 blocked, negative: wait for a walker.
    int32_t GetStepCost(int32_t cx, int32_t cy, const CMapLocation& p, const uint32_t cells[9],
                        const CRevPosHTSquare* square);
    // The speed that the move actions of the client's own walk show.
    int32_t GetAnimationRate();
    void QueueMoveAction(const CMapLocation& from, const CMapLocation& to, float speed);
    // Pays `cost` and moves one cell; `result` is rate / cost. False (logged) when the element
    // cannot step (big, contained or off the map): nothing changes.
    bool DoStep(int32_t cx, int32_t cy, int32_t cost, int32_t rate, float& result);
    CMovingElement* GetLeader() const;
    CMapLocatedElement* FindCommandElement(const TUniqueID& id) const;

    TWalkLoopData m_WalkLoopData;
    bool m_WantsToMove = false;
    CPath* mAI_Path = nullptr;  // one reference held
    uint16_t mAI_PathIndex = 0;
    uint16_t mAI_LastAchievedPathIndex = 0;
    int32_t m_NextPathTick = 0;
    CMapLocation m_AITargetLocation = NULLPOINT;  // the AI's move target (no machine sets it yet)
};
