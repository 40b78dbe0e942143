#pragma once
#include <gtest/gtest.h>
#include <vector>
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "platform/device/CGfxTexture.h"

// The controller running on the recording device, its game desktop current; windows made
// here are the game desktop's (the tree frees them). The interface thread is idle while a
// test touches them.
class TWndFixture : public TMMIFixture
{
protected:
    void SetUp() override
    {
        TMMIFixture::SetUp();
        ASSERT_TRUE(Start());
        m_Desktop = m_Controller->GetGameDesktop();
        ASSERT_NE(m_Desktop, nullptr);
        m_Controller->SetDesktop(m_Desktop);
    }
    void TearDown() override
    {
        if (m_Controller && m_Controller->GetManager())
            for (int32_t slot : m_TextureSlots)
                m_Controller->GetManager()->ReleaseTexture(slot);
        TMMIFixture::TearDown();
    }
    // A window of `flags` at `rect` under `parent` (null: the game desktop).
    template <class TWindow = DWnd>
    TWindow* Make(const TGfxRect& rect, uint32_t flags = DS_VISIBLE | DS_ENABLED, DWnd* parent = nullptr,
                  const char16_t* name = u"Test Window")
    {
        TWindow* window = new TWindow();
        EXPECT_TRUE(window->Create(name, flags, &rect, parent, 0));
        return window;
    }
    C3DManager& Manager() { return *m_Controller->GetManager(); }
    // A managed A8R8G8B8 texture whose texel (x, y) is `texel(x, y)`.
    template <class TTexel>
    int32_t MakeTexture(uint32_t width, uint32_t height, TTexel texel)
    {
        const int32_t slot = Manager().CreateTexture(width, height, TTexture::texPlain, gfA8R8G8B8);
        EXPECT_GE(slot, 0);
        m_TextureSlots.push_back(slot);
        CGfxTexture* texture = Manager().GetTextureSlot(slot).Texture;
        TGfxLockedRect locked;
        EXPECT_EQ(texture->LockRect(0, locked, nullptr, 0), grOk);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                const uint32_t argb = texel(x, y);
                uint8_t* p = static_cast<uint8_t*>(locked.m_Bits) + y * uint32_t(locked.m_Pitch) + x * 4;
                p[0] = uint8_t(argb);
                p[1] = uint8_t(argb >> 8);
                p[2] = uint8_t(argb >> 16);
                p[3] = uint8_t(argb >> 24);
            }
        (void)texture->UnlockRect(0);
        return slot;
    }
    DWnd* m_Desktop = nullptr;
    std::vector<int32_t> m_TextureSlots;
};

// Counts what reaches it and how often it is freed.
class CCountingWnd : public DWnd
{
public:
    explicit CCountingWnd(int* deleted = nullptr) : m_Deleted(deleted) {}
    ~CCountingWnd() override
    {
        if (m_Deleted)
            ++*m_Deleted;
    }
    bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y) override
    {
        ++m_Downs;
        return DWnd::OnLButtonDown(keys, x, y);
    }
    std::pair<int32_t, int32_t> GetMinSize() const override { return m_MinSize; }
    int* m_Deleted = nullptr;
    int m_Downs = 0;
    std::pair<int32_t, int32_t> m_MinSize{0, 0};
};
