#pragma once
#include <cstddef>
#include <cstdint>
#include "bedrock/elements/CBaseElement.h"
#include "rulebook/RulebookExport.h"

class CPlayerElement;

// Type 89: a point of a city that a player's unit seizes by staying near it while a
// countdown runs; who holds the points decides who may become the city's patron.
class RULEBOOK_API CControlPoint : public CBaseElement
{
public:
    static constexpr uint8_t c_ElementType = 89;
    static constexpr uint16_t c_AbortSeizeMsg = 243;
    static constexpr uint16_t c_OverrideControllingPlayerMsg = 244;
    static constexpr size_t c_OverrideBody = 16;
    // The five words of the Create Instance part.
    static constexpr size_t c_PartBytes = 20;
    static constexpr size_t c_AdditionalDataLength = 10;
    static constexpr size_t c_UpdateInstanceLength = 13;
    static constexpr uint32_t c_ShoutMs = 1500;
    static constexpr uint32_t c_PatronshipNotice = 1051;
    static constexpr int32_t c_PatronshipHint = 7;
    static constexpr uint32_t c_RecordSeizeCompleted = 13;
    static constexpr uint32_t c_RecordSeizeAborted = 14;
    static constexpr uint32_t c_RecordUnitAttached = 15;
    static constexpr uint32_t c_RecordOverridden = 16;

    CControlPoint(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CControlPoint(TElementSnapshot& kept);
    ~CControlPoint() override;

    bool InitInstance(CMsg& msg) override;  // 3
    // A part that does not fit is refused before the element is re-made.
    bool AcceptsInstanceMsg(CMsg& msg) override;
    CMsg* BuildAdditionalDataMsg() override;                    // 7
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool HandleMessage(CMsg* msg) override;                     // 33
    bool ProcessTick() override;                                // 34
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CBaseElement::ReadConstantsFromFile;

    virtual void OverrideControllingPlayer(TUniqueID player);
    virtual void CompleteSeize();
    virtual int32_t GetTimeToControl() const;

    // Starts a seize unless the attached unit is still known.
    void AttachUnit(TUniqueID unit, TUniqueID player, int32_t time);
    // False when a unit is attached (known or not).
    bool AttachUnit(const CBaseElement* unit, int32_t time);
    // Whether `player` may take this point: a county's point anyone may, and one held by the
    // player itself or by a player whose relation to it is below 32 or above 127.
    bool ValidatePossibleOwner(const CPlayerElement* player) const;

    void RunSeizeCountdown();
    void CheckAttachedUnit();

    const TUniqueID& GetAttachedUnitID() const { return m_AttachedUnitID; }
    const TUniqueID& GetAttachedPlayerID() const { return m_AttachedPlayerID; }
    int32_t GetSeizeCountdown() const { return m_SeizeCountdown; }
    const TUniqueID& GetPreviousControllerID() const { return m_PreviousControllerID; }

    static int32_t s_TimeToControl;
    static int32_t s_DistanceFromControlPoint;
    static uint8_t s_TakeControlProjectile;
    static uint8_t s_TakeControlExplosion;
    static uint8_t s_TakeControlFlightSpeed;
    static uint8_t s_TakeControlFlightType;

protected:
    // Reads the five words from `part` (c_PartBytes long).
    void ReadPart(const uint8_t* part);
    void WritePart(uint8_t* part) const;
    // The built Create Instance with room for `extra` bytes after the five words; null when
    // it has none. `part` returns where the five words start.
    CMsg* BuildInstanceWithPart(size_t extra, uint8_t*& part);
    void CopyPartFrom(const CControlPoint& other);
    void ResetSeize();

private:
    void SetControllingPlayer(TUniqueID player);
    void PostPatronshipHint();
    bool HandleOverride(CMsg& msg);
    void CopyFrom(CMapLocatedElement& other, bool instance);

    TUniqueID m_AttachedUnitID = NullElementID;
    TUniqueID m_AttachedPlayerID = NullElementID;
    int32_t m_SeizeCountdown = -1;
    TUniqueID m_PreviousControllerID = NullElementID;
};
