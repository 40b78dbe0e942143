/*
 * Keeps two bit sets over the virtual keys, one for down and one for toggled. Changes to a down
 * bit go through SetDown, which recomputes the side-neutral modifier from its two sides, so the
 * queries can read any entry directly.
 */
#include "platform/window/CKeyState.h"

#include "platform/window/WindowMessages.h"

int16_t CKeyState::Get(uint8_t key) const
{
    // Down and toggled together give 0x8001, which is negative as int16_t.
    return int16_t((IsDown(key) ? 0x8000u : 0u) | (IsToggled(key) ? 1u : 0u));
}

void CKeyState::SetBit(std::array<uint64_t, 4>& bits, uint8_t key, bool on)
{
    // Key 0xA0 (160) is bit 32 of word 2.
    const uint64_t mask = uint64_t(1) << (key & 63);
    if (on)
        bits[key >> 6] |= mask;
    else
        bits[key >> 6] &= ~mask;
}

void CKeyState::UpdateNeutral(uint8_t left, uint8_t right, uint8_t neutral)
{
    // Releasing one Shift while the other is held leaves VK_SHIFT down.
    SetBit(m_Down, neutral, IsDown(left) || IsDown(right));
}

void CKeyState::SetDown(uint8_t key, bool down)
{
    // Must come before the bit is set: a neutral bit written directly would be lost at the next
    // recomputation.
    switch (key)
    {
    case VK_SHIFT:
        key = VK_LSHIFT;
        break;
    case VK_CONTROL:
        key = VK_LCONTROL;
        break;
    case VK_MENU:
        key = VK_LMENU;
        break;
    default:
        break;
    }
    SetBit(m_Down, key, down);
    if (key == VK_LSHIFT || key == VK_RSHIFT)
        UpdateNeutral(VK_LSHIFT, VK_RSHIFT, VK_SHIFT);
    else if (key == VK_LCONTROL || key == VK_RCONTROL)
        UpdateNeutral(VK_LCONTROL, VK_RCONTROL, VK_CONTROL);
    else if (key == VK_LMENU || key == VK_RMENU)
        UpdateNeutral(VK_LMENU, VK_RMENU, VK_MENU);
}

void CKeyState::Press(uint8_t key)
{
    SetToggled(key, !IsToggled(key));
    SetDown(key, true);
}

void CKeyState::SetToggled(uint8_t key, bool toggled)
{
    SetBit(m_Toggled, key, toggled);
}

void CKeyState::Clear()
{
    m_Down = {};
    m_Toggled = {};
}

uint32_t CKeyState::GetMouseKeyFlags() const
{
    uint32_t flags = 0;
    if (IsDown(VK_LBUTTON))
        flags |= MK_LBUTTON;
    if (IsDown(VK_RBUTTON))
        flags |= MK_RBUTTON;
    if (IsDown(VK_MBUTTON))
        flags |= MK_MBUTTON;
    if (IsDown(VK_SHIFT))
        flags |= MK_SHIFT;
    if (IsDown(VK_CONTROL))
        flags |= MK_CONTROL;
    return flags;
}
