#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "faceplate/FaceplateExport.h"

class C3DManager;
class CGfxDevice;

// The texture-stage set-ups the drawing code selects by number. Each is written as a short
// text ("mod-se2(dif,tex);"), parsed into stage states while a state block records, and
// kept as that block. Built at device creation and again after every reset; called with
// the device lock held (the device manager's own calls take it).
class FACEPLATE_API C3DStates
{
public:
    static constexpr int32_t c_NumNamedSetups = 23;

    // Sets the stage states the text describes and disables the stage after the last one;
    // returns the number of stages. A malformed text is a programming error and stops.
    static int32_t Parse(CGfxDevice& device, std::string_view text, int32_t& outMask);
    static void BuildNamedSetups(C3DManager& manager);
    // The device was reset or released: its blocks are gone.
    static void Invalidate();
    static const char* GetSetupText(int32_t index);

    static std::array<int32_t, c_NumNamedSetups> m_RenderStates;  // state block, -1 refused
    static std::array<int32_t, c_NumNamedSetups> m_TexCoordMasks;
    static int32_t m_DefaultState;
    static uint8_t m_Built;
};
