/*
 * Loads an image file into a new device texture, with one texture level for each loaded level. The
 * levels are read first, then the texture is created from the top one's size and format, then each
 * level is locked, copied and unlocked. The caller's pointer stays null unless everything
 * succeeds.
 */
#include "platform/image/TextureFromFile.h"

#include <cstring>
#include <vector>

#include "platform/device/CGfxDevice.h"
#include "platform/device/CGfxTexture.h"
#include "platform/image/TextureFile.h"

TGfxResult CreateTextureFromFile(CGfxDevice& device, std::string_view path, bool fullChain, TGfxPool pool,
                                 CGfxTexture** texture, TTextureFileInfo* info)
{
    if (!texture)
        return grInvalidCall;
    *texture = nullptr;
    std::vector<TImage> levels;
    if (!LoadTextureLevels(path, fullChain, levels))
        return grInvalidCall;
    const TImage& top = levels[0];
    CGfxTexture* created = nullptr;
    TGfxResult result =
        device.CreateTexture(top.m_Width, top.m_Height, uint32_t(levels.size()), 0, top.m_Format, pool, &created);
    if (result != grOk)
        return result;
    for (uint32_t level = 0; level < levels.size(); ++level)
    {
        const TImage& image = levels[level];
        TGfxLockedRect locked;
        result = created->LockRect(level, locked, nullptr, 0);
        if (result != grOk)
        {
            // The half-filled texture has not been handed out yet, so it is released here.
            created->Release();
            return result;
        }
        const size_t rowBytes = GfxRowPitch(image.m_Format, image.m_Width);
        const uint32_t rows = GfxRowCount(image.m_Format, image.m_Height);
        // Copied row by row because the locked pitch may exceed the packed row. For DXT a row is a
        // row of blocks: a level 16 high has 4.
        for (uint32_t row = 0; row < rows; ++row)
            std::memcpy(static_cast<uint8_t*>(locked.m_Bits) + size_t(row) * locked.m_Pitch,
                        image.m_Pixels.data() + row * rowBytes, rowBytes);
        created->UnlockRect(level);
    }
    if (info)
        *info = {top.m_Width, top.m_Height, top.m_Format, uint32_t(levels.size())};
    *texture = created;
    return grOk;
}
