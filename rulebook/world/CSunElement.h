#pragma once
#include <cstdint>
#include <string>
#include "bedrock/elements/CBaseElement.h"
#include "rulebook/RulebookExport.h"

// Type 85: the game's clock and the colour of the sun. Counts down the ticks of the current
// colour and moves through the six colours, telling the front end of each change. Its
// instance initialisation makes it the content globals object's sun element; it stops being
// that when it goes.
class RULEBOOK_API CSunElement : public CBaseElement
{
public:
    static constexpr uint8_t c_ElementType = 85;
    static constexpr int32_t c_Colors = 6;
    static constexpr size_t c_InstancePartBytes = 12;
    static constexpr uint32_t c_ColorChangeSound = 28;
    static constexpr uint32_t c_FirstColorNotice = 9;
    static constexpr size_t c_TimeNameChars = 49;
    static constexpr int32_t c_KillExitCode = -1;

    CSunElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CSunElement(TElementSnapshot& kept);
    ~CSunElement() override;

    // A colour outside 0 to 5 refuses the whole message: later rules index tables with it.
    bool InitInstance(CMsg& msg) override;    // 3
    CMsg* BuildCreateInstanceMsg() override;  // 8
    // The sun has no prototypes: refused.
    bool InitPrototype(CMsg& msg) override;           // 16
    bool CreatePrototypeMessage(CMsg& msg) override;  // 18
    bool ProcessTick() override;                      // 34
    // The server ends a game by killing its sun: the client ends with it, through the
    // host's orderly shutdown (exit code c_KillExitCode).
    void KillSelf() override;                                   // 51
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    bool AcceptsInstanceMsg(CMsg& msg) override;

    void AdvanceClock();
    // "Day d, hh:mm" or "hh:mm" (hours not wrapped), with " (ticks)" after it on request.
    static std::u16string GetTimeName(int32_t ticks, bool showTicks, bool showDay, bool ceilMinute);

    int32_t GetColor() const { return m_Color; }
    int32_t GetNextColor() const { return m_NextColor; }
    int32_t GetTicksLeft() const { return m_TicksLeft; }
    void SetTicksLeft(int32_t ticks) { m_TicksLeft = ticks; }
    int32_t GetValueOne() const { return m_ValueOne; }
    int32_t GetValueTwo() const { return m_ValueTwo; }

    static int32_t s_SunMinute;
    static int32_t s_SunHour;
    static int32_t s_SunDay;
    static int32_t s_SunPhase;

private:
    struct TSunPart
    {
        int32_t m_Color = 0;
        int16_t m_TicksLeft = 0;
        int16_t m_ValueOne = 0;
        int16_t m_ValueTwo = 0;
    };
    // The sun's part of a Create Instance; false (logged) when it is short or its colour is
    // outside the six.
    bool ReadSunPart(CMsg& msg, TSunPart& sun);
    void SetDefaults();

    int32_t m_Color = 0;
    int32_t m_NextColor = 1;
    int32_t m_TicksLeft = 0;
    int32_t m_ValueOne = 1;
    int32_t m_ValueTwo = 9997;
};
