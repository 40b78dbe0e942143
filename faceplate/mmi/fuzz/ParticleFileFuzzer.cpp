// libFuzzer entry: the first byte picks the reader, the rest is one line of Gfx.ini [Emitters]
// or of a particles.ini group. What a reader took is written back with the editors' writers
// and read again: the second writing must equal the first (up to case: the emitter reader
// lower-cases its value), or a saved file would drift each time the editor saves it.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include "faceplate/graphics/particles/C3DParticleStore.h"
#include "faceplate/graphics/particles/CEmitter.h"
#include "faceplate/mmi/DParticlesGrpWnd.h"
#include "faceplate/mmi/DParticlesWnd.h"

namespace
{
std::string EmitterText(const CEmitter& emitter)
{
    std::string text =
        DParticlesWnd::FormatEmitterLine(emitter) + DParticlesWnd::DescriptionPart(emitter.m_Description);
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The readers take a C string: the line ends at its first zero, as a file's line would.
    const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) == 0)
    {
        CEmitter first;
        first.Parse(line.c_str());
        const std::string written = EmitterText(first);
        CEmitter second;
        second.Parse(written.c_str());
        if (EmitterText(second) != written)
            __builtin_trap();
    }
    else
    {
        TEmitterSlot first;
        if (!ParseEmitterSlotLine(line.c_str(), first))
            return 0;
        const std::string written = DParticlesGrpWnd::FormatSlotLine(first);
        // The reader also takes a signed number ("-0x1"): an index no line can carry is not
        // written, and every other one is.
        const bool writable =
            first.m_EmitterIndex >= 0 && first.m_EmitterIndex <= DParticlesGrpWnd::c_MaxSlotEmitterIndex;
        if (written.empty() != !writable)
            __builtin_trap();
        if (!writable)
            return 0;
        TEmitterSlot second;
        if (!ParseEmitterSlotLine(written.c_str(), second) ||
            second.m_EmitterIndex != first.m_EmitterIndex || DParticlesGrpWnd::FormatSlotLine(second) != written)
            __builtin_trap();
    }
    return 0;
}
