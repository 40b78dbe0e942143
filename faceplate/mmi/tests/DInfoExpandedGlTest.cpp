#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/mmi/DInfoExpanded.h"
#include "faceplate/mmi/tests/TInfoPanelFixture.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/device/CGfxSurface.h"
#include "platform/device/CGfxTexture.h"
#include "platform/device/GfxFormats.h"
#include "platform/image/ImageFile.h"
#include "platform/image/PngWriter.h"

namespace
{
// A hero whose glory step buys one attribute point for one glory point.
class TOnePointHero final : public CHeroUnit
{
public:
    TOnePointHero(TUniqueID id, bool aiWorld) : CHeroUnit(id, aiWorld) {}
    int32_t GetBaseRacialTraitCost() override { return 10; }
    float GetTraitGain(int32_t points, int32_t) override { return float(points); }
    int32_t GetMaxAttribute(int32_t) override { return 100; }
};

// The expanded info screen drawn on the OpenGL device, headless, with the sample textures.
class DInfoExpandedGlTest : public TInfoPanelFixture
{
protected:
    void SetUp() override
    {
        TInfoPanelFixture::SetUp();
        // The sample's texts, so that the picture reads as a player sees it.
        std::ifstream texts(std::string(QV_SOURCE_DIR) + "/DataFiles/Lang/English/Strings/MMIText.ini");
        std::stringstream text;
        text << texts.rdbuf();
        WriteDataFile("Lang/English/Strings/MMIText.ini", text.str());
        (void)m_Core.GetConfiguration()->ReloadFile("Strings/MMIText.ini");
        WriteDataFile("Settings.ini", "[Graphics]\nResolutionX=1024\nResolutionY=768\nFullScreen=0\n"
                                      "ChangeResolution=0\n[Sound]\nActive=0\n");
        MakeController();
        TMMIStartOptions options;
        options.m_Backend = wbHeadless;
        options.m_DeviceFactory = [](CGfxWindow& window, const TGfxPresentParams& params) {
            return CreateGfxDevice(gbkOpenGl, window, params, TGfxDeviceOptions{});
        };
        options.m_ViewFactory = [] { return std::unique_ptr<C3DGraphics>(std::make_unique<CRecordingMMIView>()); };
        m_Controller->SetStartOptions(std::move(options));
        ASSERT_TRUE(m_Controller->Init(nullptr, 0));
        ASSERT_TRUE(Input().PumpUntilIdle());
        m_Controller->SetDesktop(m_Controller->GetGameDesktop());
        const char* files[] = {"MmiWnd.dds", "MmiIcons.dds", "MmiElementPics.dds"};
        for (size_t i = 0; i < std::size(files); ++i)
            m_Controller->SetTextureSlot(i, LoadTexture(files[i]));
    }
    void TearDown() override
    {
        if (m_Controller && m_Controller->GetManager())
            for (int32_t slot : m_Textures)
                m_Controller->GetManager()->ReleaseTexture(slot);
        TInfoPanelFixture::TearDown();
    }
    int32_t LoadTexture(const char* name)
    {
        TImage image;
        const std::string path = std::string(QV_SOURCE_DIR) + "/DataFiles/qel/" + name;
        EXPECT_TRUE(ReadImageFile(path, image)) << path;
        C3DManager& manager = *m_Controller->GetManager();
        const int32_t slot = manager.CreateTexture(image.m_Width, image.m_Height, TTexture::texPlain, image.m_Format);
        CGfxTexture* texture = manager.GetTextureSlot(slot).Texture;
        TGfxLockedRect locked;
        EXPECT_EQ(texture->LockRect(0, locked, nullptr, 0), grOk);
        const uint32_t pitch = GfxRowPitch(image.m_Format, image.m_Width);
        const uint32_t rows = GfxRowCount(image.m_Format, image.m_Height);
        for (uint32_t y = 0; y < rows && size_t(y + 1) * pitch <= image.m_Pixels.size(); ++y)
            std::memcpy(static_cast<uint8_t*>(locked.m_Bits) + y * uint32_t(locked.m_Pitch),
                        image.m_Pixels.data() + size_t(y) * pitch, pitch);
        (void)texture->UnlockRect(0);
        m_Textures.push_back(slot);
        return slot;
    }
    // One frame of the interface over a plain background, as 0xAARRGGBB pixels.
    std::vector<uint32_t> Draw(uint32_t& width, uint32_t& height)
    {
        CGfxDevice& device = *m_Controller->GetManager()->GetDevice();
        const auto size = m_Controller->GetScreenSize();
        width = size.first;
        height = size.second;
        (void)device.BeginScene();
        (void)device.Clear(GCLEAR_TARGET, 0xFF406080, 1.f, 0);
        (void)m_Controller->RenderFrame(1);
        (void)device.EndScene();
        std::vector<uint32_t> pixels(size_t(width) * height);
        CGfxSurface* back = nullptr;
        CGfxSurface* memory = nullptr;
        EXPECT_EQ(device.GetBackBuffer(&back), grOk);
        EXPECT_EQ(device.CreateOffscreenPlainSurface(width, height, gfA8R8G8B8, gpSystemMem, &memory), grOk);
        if (!back || !memory)
            return pixels;
        EXPECT_EQ(device.GetRenderTargetData(back, memory), grOk);
        TGfxLockedRect locked;
        EXPECT_EQ(memory->LockRect(locked, nullptr, GLOCK_READONLY), grOk);
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(&pixels[size_t(y) * width],
                        static_cast<const uint8_t*>(locked.m_Bits) + y * uint32_t(locked.m_Pitch), width * 4);
        (void)memory->UnlockRect();
        memory->Release();
        back->Release();
        for (uint32_t& p : pixels)
            p |= 0xFF000000;
        return pixels;
    }

    std::vector<int32_t> m_Textures;
};
}  // namespace

TEST_F(DInfoExpandedGlTest, TheManagementPanelShowsItsRowsAndThePendingAttribute)
{
    auto* screen = dynamic_cast<DInfoExpanded*>(m_Controller->CreateWndFromDat(u"Info Expanded Window", nullptr, 0));
    ASSERT_NE(screen, nullptr);
    // Drawn alone on the game desktop.
    for (DWnd* child : m_Controller->GetGameDesktop()->GetChildren())
        if (child != screen)
            (void)child->Hide();
    auto* hero = Element<TOnePointHero>(0x6400, CHeroUnit::c_ElementType, m_Client, nullptr, u"Aldo");
    hero->CAttributeElement::SetShortAttributeUnchecked(8, 12);
    for (int32_t i = 0; i < 7; ++i)
        hero->SetCharAttributeUnchecked(32 + i, uint8_t(20 + i));
    screen->SetTabs(DInfoExpanded::c_ManagePanel, 0, 0, 0, 0);
    (void)screen->Show();
    screen->SetElement(hero);
    auto* panel = dynamic_cast<DInfoManagePanel*>(screen->GetPanel(DInfoExpanded::c_ManagePanel));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->IsVisible());
    ASSERT_TRUE(panel->AddPoint(0));
    screen->SetElement(hero);

    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = Draw(width, height);
    std::filesystem::create_directories(QV_TEST_OUTPUT);
    const std::filesystem::path written = std::filesystem::path(QV_TEST_OUTPUT) / "DInfoManagePanel.png";
    ASSERT_TRUE(WritePngFile(written.string(), reinterpret_cast<const uint8_t*>(pixels.data()), width, height,
                             width * 4, true));
    const auto at = [&](int32_t x, int32_t y) { return pixels[size_t(y) * width + size_t(x)] & 0xFFFFFF; };
    // Each row's left edge shows its background: black for even rows, grey for odd ones.
    for (int32_t i = 0; i < DInfoManagePanel::c_Attributes; ++i)
    {
        const TGfxRect row = panel->GetRow(i)->GetScreenRect(false);
        ASSERT_LE(row.m_Right, int32_t(width));
        const uint32_t seen = at(row.m_Left + 1, row.m_Top + 1);
        const uint32_t wanted = i % 2 ? 0x5A5A5Au : 0x000000u;
        for (const uint32_t shift : {0u, 8u, 16u})
            EXPECT_NEAR(int((seen >> shift) & 0xFF), int((wanted >> shift) & 0xFF), 8) << i << " " << std::hex << seen;
    }
    // The pending attribute's value is written in green, the others are not.
    const auto greens = [&](int32_t i) {
        const TGfxRect row = panel->GetRow(i)->GetScreenRect(false);
        size_t count = 0;
        for (int32_t y = row.m_Top; y < row.m_Bottom; ++y)
            for (int32_t x = row.m_Left + 96; x < row.m_Left + 120; ++x)
            {
                const uint32_t p = at(x, y);
                count += ((p >> 8) & 0xFF) > 150 && (p >> 16) < 100 && (p & 0xFF) < 100 ? 1 : 0;
            }
        return count;
    };
    EXPECT_GT(greens(0), 5u);
    EXPECT_EQ(greens(1), 0u);
}
