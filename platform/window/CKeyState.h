#pragma once
#include <array>
#include <cstdint>

// The down and toggled bits of the 256 virtual keys. The queue keeps one as the state of
// the input message being handled (what GetKeyState answers); the input feed keeps the
// physical state each input message takes with it. The side-neutral VK_SHIFT, VK_CONTROL
// and VK_MENU follow their left and right keys.
class CKeyState
{
public:
    bool IsDown(uint8_t key) const { return (m_Down[key >> 6] >> (key & 63)) & 1; }
    bool IsToggled(uint8_t key) const { return (m_Toggled[key >> 6] >> (key & 63)) & 1; }
    // The high bit (a negative value) while down, the low bit while toggled.
    int16_t Get(uint8_t key) const;

    // A side-neutral modifier sets or clears its left key.
    void SetDown(uint8_t key, bool down);
    // A press that is not a repeat toggles the key (Caps Lock and the others show it).
    void Press(uint8_t key);
    void Release(uint8_t key) { SetDown(key, false); }
    void SetToggled(uint8_t key, bool toggled);
    void Clear();

    // MK_ flags of the buttons and of Shift and Ctrl.
    uint32_t GetMouseKeyFlags() const;

    bool operator==(const CKeyState& other) const = default;

private:
    static void SetBit(std::array<uint64_t, 4>& bits, uint8_t key, bool on);
    void UpdateNeutral(uint8_t left, uint8_t right, uint8_t neutral);

    std::array<uint64_t, 4> m_Down{};
    std::array<uint64_t, 4> m_Toggled{};
};
