#pragma once
#include <cstdint>

// Result codes, formats, pools and usage of the device layer. Formats, multisample types
// and the depth-stencil format keep the numbers the renderer's data and logs use.

enum TGfxResult : int32_t
{
    grOk = 0,
    grNotReady,        // a query whose answer is not there yet
    grDeviceLost,      // the device is lost and cannot be reset yet
    grDeviceNotReset,  // the device can come back: Reset now
    grInvalidCall,     // a refused call (logged where refused)
    grOutOfMemory,
    grNotSupported,  // a feature this device does not offer (pixel shaders)
};

inline bool GfxSucceeded(TGfxResult result) { return result == grOk; }

constexpr uint32_t GfxFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

enum TGfxFormat : uint32_t
{
    gfUnknown = 0,
    gfA8R8G8B8 = 21,  // one 32-bit word per texel: bytes B, G, R, A in memory
    gfX8R8G8B8 = 22,  // as above, alpha ignored (reads as 255)
    gfD24S8 = 75,
    gfD24X8 = 77,
    gfIndex16 = 101,
    gfDxt1 = GfxFourCC('D', 'X', 'T', '1'),
    gfDxt3 = GfxFourCC('D', 'X', 'T', '3'),
    gfDxt5 = GfxFourCC('D', 'X', 'T', '5'),
};

bool GfxIsCompressedFormat(TGfxFormat format);
bool GfxIsDepthFormat(TGfxFormat format);
// Bytes from one row of texels (or of 4x4 blocks, for compressed formats) to the next
// in a tightly packed level; 0 for a format that has no colour rows.
uint32_t GfxRowPitch(TGfxFormat format, uint32_t width);
// Rows of the pitch above in a level of that height (a block row covers 4 texel rows).
uint32_t GfxRowCount(TGfxFormat format, uint32_t height);
const char* GfxFormatName(TGfxFormat format);

enum TGfxPool : uint32_t
{
    gpDefault = 0,    // dies with the device: released before Reset, recreated by its owner
    gpManaged = 1,    // kept by the device across a reset
    gpSystemMem = 2,  // plain memory: lockable, never drawn from
};

// Usage flags of textures and buffers.
enum : uint32_t
{
    GUSAGE_RENDERTARGET = 0x00000001,
    GUSAGE_DEPTHSTENCIL = 0x00000002,
    GUSAGE_WRITEONLY = 0x00000008,
    GUSAGE_DYNAMIC = 0x00000200,
};

// Lock flags.
enum : uint32_t
{
    GLOCK_READONLY = 0x00000010,
    GLOCK_DISCARD = 0x00002000,  // contents undefined after the lock (dynamic textures)
    GLOCK_NOOVERWRITE = 0x00001000,
};

// 0 none, 1 the non-maskable type with quality levels, 2 to 16 samples per pixel.
enum TGfxMultisample : uint32_t
{
    gmsNone = 0,
    gmsNonMaskable = 1,
    gmsMaxType = 16,
};

enum TGfxResourceType : uint32_t
{
    grtSurface = 1,
    grtTexture = 3,
    grtVertexBuffer = 6,
    grtIndexBuffer = 7,
    grtVertexDeclaration = 20,
    grtStateBlock = 21,
    grtQuery = 22,
};
