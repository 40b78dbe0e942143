/*
 * Keeps one device slot, filled from a file or created empty, and gives access to its texture's
 * pixels. Loading or creating must succeed before Lock, which asserts that there is a slot. Lock
 * remembers the texture it locked so that Unlock can undo the lock on that same texture.
 */
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"

#include "faceplate/graphics/device/C3DManager.h"
#include "groundwork/logger/Assert.h"
#include "platform/device/CGfxTexture.h"
#include "platform/text/Utf16.h"

C3DRuntimeTexture::~C3DRuntimeTexture()
{
    if (m_Slot >= 0)
        if (C3DManager* manager = Manager())
            manager->ReleaseTexture(m_Slot);
}

bool C3DRuntimeTexture::Load(const std::string& path)
{
    C3DManager* manager = Manager();
    // SetName cuts names to 259 characters, so a longer path is refused instead of being stored
    // shortened.
    if (!manager || path.size() >= c_MaxNameLength)
    {
        GLog(lmGraphics, lsSevere, "Texture file %s cannot be loaded\n", path);
        return false;
    }
    m_Slot = manager->LoadTexture(Utf8ToUtf16(path));
    SetName(path);
    return m_Slot >= 0;
}

// The three public creators differ only in the slot type and the name they pass here. The name is
// set even when no slot was obtained, so only the result tells success.
bool C3DRuntimeTexture::CreateSlot(uint32_t width, uint32_t height, int32_t type, TGfxFormat format,
                                   const char* name)
{
    C3DManager* manager = Manager();
    if (!manager)
        return false;
    m_Slot = manager->CreateTexture(width, height, type, format);
    SetName(name);
    return m_Slot >= 0;
}

bool C3DRuntimeTexture::Create(uint32_t width, uint32_t height, TGfxFormat format)
{
    return CreateSlot(width, height, TTexture::texPlain, format, "Created at runtime");
}

bool C3DRuntimeTexture::CreateRenderTarget(uint32_t width, uint32_t height, TGfxFormat format)
{
    return CreateSlot(width, height, TTexture::texTarget, format, "Created at runtime as render target");
}

bool C3DRuntimeTexture::CreateDynamic(uint32_t width, uint32_t height, TGfxFormat format)
{
    return CreateSlot(width, height, TTexture::texDynamic, format, "Created at runtime as dynamic");
}

void C3DRuntimeTexture::Lock(TGfxLockedRect& outLocked, int32_t mode, const TGfxRect* rect)
{
    C3DManager* manager = Manager();
    QV_ASSERT(manager && m_Slot >= 0, lmGraphics);
    CGfxDevice* device = manager->GetDevice();
    // The device lock is taken only if this thread doesn't hold it yet, and only then given back,
    // so a caller's own lock survives the call.
    const bool take = device && !device->IsLockedByThisThread();
    if (take)
        device->LockDevice();
    CGfxTexture* texture = manager->GetTextureSlot(m_Slot).Texture;
    // Reading asks for read-only access. Writing to a dynamic texture discards the old contents,
    // so the writer has to fill the whole area it needs; other textures are written with no flags.
    uint32_t flags = 0;
    if (mode == lmRead)
        flags = GLOCK_READONLY;
    else if (manager->GetTextureSlot(m_Slot).Type == TTexture::texDynamic)
        flags = GLOCK_DISCARD;
    const TGfxResult hr = texture ? texture->LockRect(0, outLocked, rect, flags) : grInvalidCall;
    if (hr == grOk)
        m_LockedTexture = texture;
    // The device lock covers just the LockRect call and is given back before a failure is
    // reported, while the texture itself stays locked until Unlock.
    if (take)
        device->UnlockDevice();
    if (hr != grOk)
    {
        GLog(lmGraphics, lsCrash, "stack dump - copy me as well %x, %d\n", uint32_t(hr), mode);
        QV_ASSERT_TEXT(hr == grOk, "hr == S_OK", lmGraphics);
    }
}

void C3DRuntimeTexture::Unlock()
{
    CGfxTexture* texture = m_LockedTexture;
    C3DManager* manager = Manager();
    CGfxDevice* device = manager ? manager->GetDevice() : nullptr;
    const bool take = device && !device->IsLockedByThisThread();
    if (take)
        device->LockDevice();
    // Without a remembered texture, the one now in the slot is unlocked instead.
    if (!texture && manager && m_Slot >= 0)
        texture = manager->GetTextureSlot(m_Slot).Texture;
    if (texture)
        (void)texture->UnlockRect(0);
    m_LockedTexture = nullptr;
    if (take)
        device->UnlockDevice();
}

std::pair<uint32_t, uint32_t> C3DRuntimeTexture::GetSize() const
{
    C3DManager* manager = Manager();
    if (!manager || m_Slot < 0)
        return {0, 0};
    return manager->GetTextureSize(m_Slot);
}

CGfxTexture* C3DRuntimeTexture::GetD3DTexture(float) const
{
    C3DManager* manager = Manager();
    // The pointer is handed out without adding a reference.
    return manager && m_Slot >= 0 ? manager->GetTextureSlot(m_Slot).Texture : nullptr;
}
