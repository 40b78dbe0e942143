#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/elements/TWalkLoopData.h"

class CPath;
class CVariant;

// The AI verb an element that leaves AI control is left with.
inline constexpr int32_t AI_VERB_HOLD_POSITION = 4;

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
// the ones it obeys. Everything runs with the element's lock held: the tick and the message
// handling on the distributor thread, the send operations also from the AI loops and the
// front end (they only read the element and post a message).
class BEDROCK_API CMovingElement : public CBaseMap
{
public:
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
    static constexpr size_t c_PrototypePartSize = 3;       // u16 move type, u8 base points
    static constexpr size_t c_InstancePartSize = 3;

    // Shift of the leader's speed while moving in formation ("Move Parallel Speed Factor").
    static int32_t LOG_MOVE_PARALLEL_SPEED_FACTOR;

    CMovingElement(TUniqueID id, bool aiWorld);
    explicit CMovingElement(TElementSnapshot& kept);
    ~CMovingElement() override;

    bool InitInstance(CMsg& msg) override;                                         // 3
    bool UpdateInstance(CMsg& msg) override;                                       // 4
    CMsg* BuildCreatePrototypeMsg() override;                                      // 6
    CMsg* BuildAdditionalDataMsg() override;                                       // 7
    CMsg* BuildCreateInstanceMsg() override;                                       // 8
    CMsg* BuildUpdateInstanceMsg() override;                                       // 9
    void CopyStateFrom(CMapLocatedElement& other) override;                        // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;                     // 11
    bool InitPrototype(CMsg& msg) override;                                        // 16
    bool InitAdditionalDataOfInstance(CMsg& msg) override;                         // 17
    bool CreatePrototypeMessage(CMsg& msg) override;                               // 18
    // Movement commands (62 to 71) and the Update Instance guard; the rest goes to the
    // low-level default. Bodies are checked before use; malformed ones are dropped (true).
    bool HandleMessage(CMsg* msg) override;                                        // 33
    bool ProcessTick() override;                                                   // 34
    void SetThinkingState(int32_t state) override;                                 // 37
    void CleanBeforeRecycling(bool keep) override;                                 // 50
    void LogElement(bool controlledByMe, int32_t severity) override;               // 52
    bool ReadFromFile(const char* fileName) override;                              // 56
    using CAttributeElement::ReadFromFile;
    bool ReadConstantsFromFile(const char* fileName) override;                     // 60
    using CBaseElement::ReadConstantsFromFile;
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override; // 75
    bool AdminIsShortAttributeReadOnly(int32_t index) override;                    // 96
    bool AdminIsCharAttributeReadOnly(int32_t index) override;                     // 97
    int32_t ParseCharAttributeName(const char* name) override;                     // 104
    int32_t ParseShortAttributeName(const char* name) override;                    // 105
    const char* GetCharAttributeName(int32_t place) override;                      // 107
    const char* GetShortAttributeName(int32_t place) override;                     // 108

    // The walk itself. These keep the walk state only; the steps (how far and over which
    // cells) are not built yet and do nothing.
    virtual void ChaseElement(CMapLocatedElement* target, uint8_t range, int32_t lookAhead);
    virtual void ChasePosition(const CMapLocation& where, uint8_t range, int32_t lookAhead);
    virtual void StopChase();
    // StopChase, and the element no longer acts on a command (LastRecv 0).
    virtual void ResetWalkLoop();
    // Earns the tick's movement points; no movement steps yet: nothing.
    virtual bool UpdateMovementPoints();
    // The server's step (message 65): one step toward `where`; no movement steps yet: nothing.
    virtual bool TakeServerStep(const CMapLocation& where, bool detourSide, uint8_t speed);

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
    void SetMoveType(uint16_t type) { SetShortAttributeUnchecked(0, static_cast<int16_t>(type)); }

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
    CMapLocatedElement* FindCommandElement(const TUniqueID& id) const;

    TWalkLoopData m_WalkLoopData;
    bool m_WantsToMove = false;
    CPath* mAI_Path = nullptr;                      // one reference held
    uint16_t mAI_PathIndex = 0;
    uint16_t mAI_LastAchievedPathIndex = 0;
    int32_t m_NextPathTick = 0;
    CMapLocation m_AITargetLocation;                // written by the AI's translation only
};
