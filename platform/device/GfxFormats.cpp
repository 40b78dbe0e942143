/*
 * Answers size and naming questions about texel formats and vertex layouts from their codes alone,
 * without any state. Row pitch times row count gives the bytes of a tightly packed level, which is
 * how textures and surfaces size their memory. Unsupported formats and types yield 0 rather than
 * an error, so callers have to allow for it.
 */
#include "platform/device/GfxFormats.h"

#include "platform/device/GfxFvf.h"

bool GfxIsCompressedFormat(TGfxFormat format)
{
    return format == gfDxt1 || format == gfDxt3 || format == gfDxt5;
}

bool GfxIsDepthFormat(TGfxFormat format)
{
    return format == gfD24S8 || format == gfD24X8;
}

uint32_t GfxRowPitch(TGfxFormat format, uint32_t width)
{
    switch (format)
    {
    case gfA8R8G8B8:
    case gfX8R8G8B8:
        return width * 4;
    case gfDxt1:
        // Rounds up to whole 4x4 blocks, so a width of 5 takes 2 blocks, or 16 bytes in DXT1, and
        // a width of 1 still takes a full block.
        return (width + 3) / 4 * 8;
    case gfDxt3:
    case gfDxt5:
        return (width + 3) / 4 * 16;
    default:
        return 0;
    }
}

uint32_t GfxRowCount(TGfxFormat format, uint32_t height)
{
    return GfxIsCompressedFormat(format) ? (height + 3) / 4 : height;
}

const char* GfxFormatName(TGfxFormat format)
{
    switch (format)
    {
    case gfA8R8G8B8: return "A8R8G8B8";
    case gfX8R8G8B8: return "X8R8G8B8";
    case gfD24S8: return "D24S8";
    case gfD24X8: return "D24X8";
    case gfIndex16: return "INDEX16";
    case gfDxt1: return "DXT1";
    case gfDxt3: return "DXT3";
    case gfDxt5: return "DXT5";
    default: return "unknown";
    }
}

uint32_t GfxFvfVertexSize(uint32_t fvf)
{
    uint32_t size = 0;
    // The position is a value inside the mask, not a set of independent flags, so any other
    // combination of those bits gives size 0.
    switch (fvf & GFVF_POSITION_MASK)
    {
    case GFVF_XYZ: size = 12; break;
    case GFVF_XYZRHW: size = 16; break;
    default: return 0;
    }
    if (fvf & GFVF_NORMAL)
        size += 12;
    if (fvf & GFVF_PSIZE)
        size += 4;
    if (fvf & GFVF_DIFFUSE)
        size += 4;
    if (fvf & GFVF_SPECULAR)
        size += 4;
    // The texture-coordinate field holds a count, with 8 bytes per set: GFVF_XYZ, GFVF_NORMAL and
    // GFVF_TEX1 together give 12 + 12 + 8 = 32.
    size += ((fvf & GFVF_TEXCOUNT_MASK) >> GFVF_TEXCOUNT_SHIFT) * 8;
    return size;
}

uint32_t GfxDeclTypeSize(TGfxDeclType type)
{
    switch (type)
    {
    case gdtFloat1: return 4;
    case gdtFloat2: return 8;
    case gdtFloat3: return 12;
    case gdtFloat4: return 16;
    case gdtColor: return 4;
    default: return 0;
    }
}
