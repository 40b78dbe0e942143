/*
 * Declares the state a monument adds to a control point: one counter per monument, saved in its
 * instance message, and one seize time for the class.
 */
#pragma once
#include <cstdint>
#include "rulebook/city/CControlPoint.h"
#include "rulebook/RulebookExport.h"

// Type 90: a control point with a seize time of its own and a counter that runs with the
// sun's phases.
class RULEBOOK_API CMonument : public CControlPoint
{
public:
    static constexpr uint8_t c_ElementType = 90;
    // Must match the single 32-bit value that InitInstance reads and BuildCreateInstanceMsg
    // writes.
    static constexpr size_t c_CounterBytes = 4;
    static constexpr size_t c_AdditionalDataLength = 11;
    static constexpr size_t c_UpdateInstanceLength = 14;
    // Added to the length the base message already has, unlike the two lengths above, which are
    // passed as they stand.
    static constexpr size_t c_PrototypeSpare = 2;

    CMonument(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CMonument(TElementSnapshot& kept);
    ~CMonument() override;

    bool InitInstance(CMsg& msg) override;  // 3
    bool AcceptsInstanceMsg(CMsg& msg) override;
    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildAdditionalDataMsg() override;                    // 7
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool ProcessTick() override;                                // 34
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CControlPoint::ReadConstantsFromFile;

    void CompleteSeize() override;
    int32_t GetTimeToControl() const override;

    void RunCounterStep();
    int32_t GetMonumentCounter() const { return m_MonumentCounter; }
    void SetMonumentCounter(int32_t counter) { m_MonumentCounter = counter; }

    // Holds 10 until ReadConstantsFromFile replaces it.
    static int32_t s_TimeToControl;

private:
    // Ticks left in the current round; at 0 the next step reloads it.
    int32_t m_MonumentCounter = 0;
};
