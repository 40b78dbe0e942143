#pragma once
#include "faceplate/graphics/textures/C3DBaseObject.h"
#include "platform/device/GfxDeviceTypes.h"

class CGfxTexture;

// A texture in one device slot, loaded from a file or created at run time.
class FACEPLATE_API C3DRuntimeTexture final : public C3DBaseObject
{
public:
    enum TLockMode
    {
        lmRead = 0,
        lmWrite = 1,
    };

    C3DRuntimeTexture() = default;

    bool IsAnimated() const override { return false; }
    ~C3DRuntimeTexture() override;
    // Shared by path with every other user of the same file.
    bool Load(const std::string& path) override;
    int32_t GetDeviceTexture(float) const override { return m_Slot; }

    bool Create(uint32_t width, uint32_t height, TGfxFormat format);
    bool CreateRenderTarget(uint32_t width, uint32_t height, TGfxFormat format);
    bool CreateDynamic(uint32_t width, uint32_t height, TGfxFormat format);
    // Level 0 under the device lock; a failed lock stops the program.
    void Lock(TGfxLockedRect& outLocked, int32_t mode, const TGfxRect* rect);
    void Unlock();
    std::pair<uint32_t, uint32_t> GetSize() const;
    CGfxTexture* GetD3DTexture(float frame) const;
    int32_t GetSlot() const { return m_Slot; }

private:
    bool CreateSlot(uint32_t width, uint32_t height, int32_t type, TGfxFormat format, const char* name);

    int32_t m_Slot = -1;
    CGfxTexture* m_LockedTexture = nullptr;  // not counted: the slot keeps it
};
