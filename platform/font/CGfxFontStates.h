#pragma once
#include <cstdint>
#include <vector>

class CGfxDevice;
class CGfxTexture;
class CGfxVertexBuffer;
class CGfxVertexDeclaration;

// The device states a text draw needs (alpha-blended, unlit, untested textured quads from
// stage 0), set for the draw and put back afterwards: the renderer mirrors what it set
// and skips unchanged requests, so text must leave no trace. Callers hold the device lock.
class CGfxFontStates
{
public:
    explicit CGfxFontStates(CGfxDevice& device) : m_Device(device) {}
    ~CGfxFontStates();
    CGfxFontStates(const CGfxFontStates&) = delete;
    CGfxFontStates& operator=(const CGfxFontStates&) = delete;

    [[nodiscard]] bool Apply();
    void Restore();

private:
    CGfxDevice& m_Device;                     // not owned
    bool m_Saved = false;
};
