#pragma once
#include <cstdint>
#include "bedrock/ai/CALSentence.h"
#include "bedrock/elements/CBaseElement.h"
#include "rulebook/RulebookExport.h"

// Type 87: a small plan a player places for up to nine of its units: when the first
// sentence's condition holds they get its order, when the second's holds the second order.
// It runs on the client of its controlling player; others only mirror it. Units in a
// sanctuary are asked out first; a second order can send each unit to its nearest sanctuary.
class RULEBOOK_API CAIMarkerElement : public CBaseElement
{
public:
    static constexpr uint8_t c_ElementType = 87;
    static constexpr int32_t c_Targets = 9;
    static constexpr size_t c_PartAt = 8;  // Additional Data body offset
    static constexpr size_t c_AdditionalDataLength = 165;
    static constexpr int32_t c_SentenceImportance = 9000;
    static constexpr int32_t c_AddTarget = '-';
    static constexpr int32_t c_RemoveTarget = '.';

    enum TPhase : int32_t
    {
        mpIdle = 0,
        mpWaitFirst = 1,
        mpFirstMet = 2,
        mpWaitSecond = 3,
    };

    CAIMarkerElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CAIMarkerElement(TElementSnapshot& kept);
    ~CAIMarkerElement() override;

    CMsg* BuildAdditionalDataMsg() override;  // 7
    // A body too short for the marker's part is refused whole.
    bool InitAdditionalDataOfInstance(CMsg& msg) override;    // 17
    bool CreateAdditionalDataOfInstance(CMsg& msg) override;  // 19
    // 307 and 308 kill the marker; the rest to the base element.
    bool HandleMessage(CMsg* msg) override;  // 33
    bool ProcessTick() override;             // 34
    // Edits the targets with the unit the sentence's second operand names: "-" adds it,
    // "." removes it. 1 when the list changed.
    int32_t ReplaceOrder(const CALSentence& sentence, bool send) override;  // 40
    int32_t RecalculateDesiresFulfilment() override;                        // 46
    bool ReadConstantsFromFile(const char* fileName) override;              // 60
    using CBaseElement::ReadConstantsFromFile;

    bool SetFirstCondition(const CALSentence& sentence, bool send = false);
    bool SetSecondCondition(const CALSentence& sentence, bool send = false);
    bool SendKillMarkerMsg();
    // Empties targets that are no longer living units; tells the controller when one went
    // or when `send` asks for it.
    void RefreshTargets(bool send);
    // One step of the plan; only on the controlling player's own client.
    void MarkerStep();
    bool SecondConditionHolds() const;

    const CALSentence& GetFirstSentence() const { return m_First; }
    const CALSentence& GetSecondSentence() const { return m_Second; }
    int32_t GetPhase() const { return m_Phase; }
    void SetPhase(int32_t phase) { m_Phase = phase; }
    const TUniqueID& GetTarget(int32_t slot) const { return m_Targets[slot]; }
    void SetTarget(int32_t slot, const TUniqueID& id) { m_Targets[slot] = id; }
    int32_t GetDesireRadius() const { return m_DesireRadius; }

private:
    void Clear();
    static CALSentence EmptySentence();
    // The target's element when it still exists, else null.
    CEngineElement* TargetElement(int32_t slot) const;
    int32_t CountDeadTargets() const;
    void OrderTargets(const CALSentence& order, bool toNearestSanctuary);

    CALSentence m_First;
    CALSentence m_Second;
    int32_t m_Phase = mpIdle;
    TUniqueID m_Targets[c_Targets];
    int32_t m_DesireRadius = 0;
};
