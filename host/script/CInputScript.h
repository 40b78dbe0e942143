#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TScriptStepKind
{
    sskWaitState,  // m_Number: the interface state; m_TimeoutMs
    sskWait,       // m_Number: milliseconds
    sskClick,      // m_Text: the window's name; m_Number: its index among the shown ones so named
    sskRightClick,
    sskWaitShown,   // m_Text: the window's name; m_TimeoutMs
    sskMove,        // m_Number, m_Y: a point in screen pixels
    sskType,        // m_Text: UTF-8 text
    sskKey,         // m_Key, m_Modifiers (kmShift, kmCtrl, kmAlt)
    sskScreenshot,  // m_Text: the PNG's absolute path, inside the install root
    sskQuit,
};

struct TScriptStep
{
    TScriptStepKind m_Kind = sskQuit;
    uint32_t m_Line = 0;
    std::string m_Source;  // the line as written, for messages
    std::string m_Text;
    int32_t m_Number = 0;
    int32_t m_Y = 0;
    uint32_t m_TimeoutMs = 0;
    uint8_t m_Key = 0;
    uint32_t m_Modifiers = 0;
};

// An input script: the steps of a small text file, one a line ("#" starts a comment), read
// whole and checked before any plays. The file is outside input: its size, its lines, its
// texts and numbers are bounded, every step and argument is known, and screenshots stay in
// the install root or its run folder. A refusal names the line.
class CInputScript
{
public:
    static constexpr size_t c_MaxFileBytes = 64 * 1024;
    static constexpr size_t c_MaxLineBytes = 512;
    static constexpr size_t c_MaxSteps = 4096;
    static constexpr size_t c_MaxTextBytes = 255;
    static constexpr uint32_t c_MaxMs = 600000;
    static constexpr uint32_t c_DefaultTimeoutMs = 30000;
    static constexpr int32_t c_MaxIndex = 999;
    static constexpr int32_t c_MaxCoordinate = 32767;
    static constexpr int32_t c_MaxState = 6;

    // `installRoot` is where screenshot paths are taken from; false with the reason in
    // `error` ("line N: ...") when the text is refused.
    [[nodiscard]] bool Parse(std::string_view text, const std::string& installRoot, std::string& error);
    [[nodiscard]] bool ReadFile(const std::string& path, const std::string& installRoot, std::string& error);

    const std::vector<TScriptStep>& GetSteps() const { return m_Steps; }

    // The key code of a virtual-key name ("VK_RETURN", "VK_A", "VK_F5"), 0 when unknown.
    static uint8_t KeyFromName(std::string_view name);

private:
    std::vector<TScriptStep> m_Steps;
};
