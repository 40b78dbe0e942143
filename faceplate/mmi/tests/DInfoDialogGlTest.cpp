#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>
#include "bedrock/core/CGraphicCore.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/DDialogBuySell.h"
#include "faceplate/mmi/DDialogEquip.h"
#include "faceplate/mmi/DDialogTownhall.h"
#include "faceplate/mmi/tests/TInfoDialogFixture.h"
#include "platform/clock/CClock.h"
#include "platform/window/headless/CSyntheticInput.h"
#include "platform/device/CGfxSurface.h"
#include "platform/image/PngWriter.h"
#include "rulebook/city/CSmithium.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/unit/CRaceUnit.h"

namespace
{
constexpr uint32_t c_Width = 1024;
constexpr uint32_t c_Height = 768;
const std::filesystem::path c_OutputDir = QV_TEST_OUTPUT;

// The interface started headless on the OpenGL device over the trader world, the dialog
// made by the factory on the game desktop, and frames read back from the back buffer.
class DInfoDialogGlTest : public TInfoDialogFixture
{
protected:
    void StartController() override
    {
        WriteDataFile("Settings.ini", "[Graphics]\nResolutionX=1024\nResolutionY=768\nFullScreen=0\n"
                                      "ChangeResolution=0\n[Sound]\nActive=0\n");
        SetPlatformClock(&m_Clock);
        m_Controller = CreateMMIGlobals(&m_Core, &m_Globals);
        ASSERT_NE(m_Controller, nullptr);
        TMMIStartOptions options;
        options.m_Backend = wbHeadless;
        options.m_BuildWindowSet = false;
        options.m_DeviceFactory = [](CGfxWindow& window, const TGfxPresentParams& params) {
            return CreateGfxDevice(gbkOpenGl, window, params, TGfxDeviceOptions{});
        };
        m_Controller->SetStartOptions(std::move(options));
        ASSERT_TRUE(m_Controller->Init(nullptr, 0));
        ASSERT_TRUE(m_Controller->GetWindowSystem()->GetSyntheticInput()->PumpUntilIdle());
        // The frames are this test's: the graphics thread draws the view no more.
        if (CGraphicCore* graphics = m_Core.GetGraphicCore(); graphics && m_Controller->GetView())
            graphics->RemoveView(m_Controller->GetView());
        m_Controller->SetDesktop(m_Controller->GetGameDesktop());
        m_Dialog = dynamic_cast<DInfoDialog*>(
            m_Controller->CreateWndFromDat(u"Info Dialog", m_Controller->GetGameDesktop(), 0));
    }
    void TearDown() override
    {
        TInfoDialogFixture::TearDown();
        SetPlatformClock(nullptr);
    }
    std::vector<uint32_t> Pixels()
    {
        CGfxDevice& device = *m_Controller->GetManager()->GetDevice();
        (void)device.BeginScene();
        (void)device.Clear(GCLEAR_TARGET, 0xFF203040, 1.f, 0);
        (void)m_Controller->RenderFrame(1);
        (void)device.EndScene();
        CGfxSurface* back = nullptr;
        EXPECT_EQ(device.GetBackBuffer(&back), grOk);
        CGfxSurface* memory = nullptr;
        EXPECT_EQ(device.CreateOffscreenPlainSurface(c_Width, c_Height, gfA8R8G8B8, gpSystemMem, &memory), grOk);
        EXPECT_EQ(device.GetRenderTargetData(back, memory), grOk);
        TGfxLockedRect locked;
        EXPECT_EQ(memory->LockRect(locked, nullptr, GLOCK_READONLY), grOk);
        std::vector<uint32_t> pixels(size_t(c_Width) * c_Height);
        for (uint32_t y = 0; y < c_Height; ++y)
            std::memcpy(&pixels[size_t(y) * c_Width], static_cast<const uint8_t*>(locked.m_Bits) + y * uint32_t(locked.m_Pitch),
                        c_Width * 4);
        (void)memory->UnlockRect();
        memory->Release();
        back->Release();
        return pixels;
    }
    // Frames until the fades end and `ready` holds (a loaded machine may need more of them
    // to compose the pages), the last one written as a picture.
    std::vector<uint32_t> Draw(const std::string& file,
                               const std::function<bool(const std::vector<uint32_t>&)>& ready = nullptr)
    {
        std::vector<uint32_t> pixels;
        for (int i = 0; i < 60 && (i < 8 || (ready && !ready(pixels))); ++i)
        {
            m_Clock.Advance(100);
            pixels = Pixels();
        }
        std::filesystem::create_directories(c_OutputDir);
        std::vector<uint32_t> opaque(pixels);
        for (uint32_t& p : opaque)
            p |= 0xFF000000;
        EXPECT_TRUE(WritePngFile((c_OutputDir / file).string(), reinterpret_cast<const uint8_t*>(opaque.data()),
                                 c_Width, c_Height, c_Width * 4, true));
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int32_t x, int32_t y)
    {
        return pixels[size_t(y) * c_Width + size_t(x)] & 0x00FFFFFF;
    }
    // Pixels brighter than the background's and the lines' colours: text.
    static size_t Lit(const std::vector<uint32_t>& pixels, const TGfxRect& r)
    {
        size_t lit = 0;
        for (int32_t y = std::max(r.m_Top, 0); y < std::min(r.m_Bottom, int32_t(c_Height)); ++y)
            for (int32_t x = std::max(r.m_Left, 0); x < std::min(r.m_Right, int32_t(c_Width)); ++x)
                lit += ((At(pixels, x, y) >> 8) & 0xFF) > 0xA0 ? 1 : 0;
        return lit;
    }
    TGfxRect Screen(DWnd* window) const { return window->GetScreenRect(false); }
    CVirtualClock m_Clock{100000};
};
}  // namespace

TEST_F(DInfoDialogGlTest, TheTownHallOpensWithSixTabsAndItsBlocks)
{
    CTownHall* hall = Fighter<CTownHall>(0x7401, *m_Monsters, 43, 43);
    hall->Data().m_ResourceStock[5] = 300;
    hall->Data().m_CityMFU = 4200;
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        ASSERT_TRUE(m_Dialog->OpenFor(m_Mine, hall, -1, 0, 0, 0));
    }
    auto* page = static_cast<DDialogTownhall*>(m_Dialog->GetPage(dtCityGeneral));
    const std::vector<uint32_t> pixels = Draw("DInfoDialog-townhall.png", [&](const std::vector<uint32_t>& drawn) {
        return Lit(drawn, Screen(page->GetBlock(0).m_Back)) > 20u;
    });
    // The tab row: each of the six buttons shows its page's name.
    for (int32_t i = 0; i < DInfoDialog::c_Tabs; ++i)
    {
        EXPECT_TRUE(m_Dialog->GetTabButton(i)->IsVisible());
        EXPECT_GT(Lit(pixels, Screen(m_Dialog->GetTabButton(i))), 10u) << "tab " << i;
    }
    const TGfxRect dialog = Screen(m_Dialog);
    EXPECT_EQ(At(pixels, dialog.m_Left - 4, dialog.m_Top + 10), 0x203040u) << "beside the dialog";
    // The first block's texts and the red status line.
    EXPECT_GT(Lit(pixels, Screen(page->GetBlock(0).m_Back)), 20u);
    size_t red = 0;
    const TGfxRect status = Screen(page->GetStatusLabel());
    for (int32_t y = status.m_Top; y < status.m_Bottom; ++y)
        for (int32_t x = status.m_Left; x < status.m_Right; ++x)
            red += ((At(pixels, x, y) >> 16) & 0xFF) > 0xA0 && ((At(pixels, x, y) >> 8) & 0xFF) < 0x40 ? 1 : 0;
    EXPECT_GT(red, 20u) << "the status in red";
}

namespace
{
// Each channel within 6 levels.
bool Near(uint32_t seen, uint32_t wanted)
{
    for (int shift : {0, 8, 16})
    {
        const int a = int((seen >> shift) & 0xFF);
        const int b = int((wanted >> shift) & 0xFF);
        if (a - b > 6 || b - a > 6)
            return false;
    }
    return true;
}
}  // namespace

TEST_F(DInfoDialogGlTest, TheBuySellPageShowsItsLinesInBothColours)
{
    StockCell(0, 1, 10, 6, 20);
    StockCell(1, 2, 5, 3, 7);
    StockCell(2, 3, 7, 4, 9);
    m_Mine->SetCell(0, 8, 2);
    m_Mine->SetCell(1, 5, 4);
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        ASSERT_TRUE(m_Dialog->OpenFor(m_Mine, m_Store, -1, 0, 0, 0));
    }
    auto* page = static_cast<DDialogBuySell*>(m_Dialog->GetPage(dtBuySell));
    ASSERT_EQ(page->GetRowCount(), 3);
    const std::vector<uint32_t> pixels = Draw("DDialogBuySell.png", [&](const std::vector<uint32_t>& drawn) {
        const TGfxRect r = Screen(page->GetLine(1).m_Back);
        return Near(At(drawn, r.m_Right - 4, r.m_Top + 3), 0x5A5A5Au);
    });
    // The line colour modulates the window texture, which is nearly white there.
    const uint32_t colours[2] = {0x000000u, 0x5A5A5Au};
    for (int32_t j = 0; j < 2; ++j)
    {
        const TGfxRect r = Screen(page->GetLine(j).m_Back);
        const uint32_t seen = At(pixels, r.m_Right - 4, r.m_Top + 3);
        EXPECT_TRUE(Near(seen, colours[j])) << "line " << j << std::hex << ": " << seen;
    }
}

TEST_F(DInfoDialogGlTest, TheControllersTimeOutReachesThePageUnderTheTickLock)
{
    StockCell(0, 1, 10, 6, 20);
    m_Avatar->SetShortAttributeLong(0, 500);
    auto* page = static_cast<DDialogBuySell*>(m_Dialog->GetPage(dtBuySell));
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        ASSERT_TRUE(m_Dialog->OpenFor(m_Mine, m_Store, -1, 0, 0, 0));
        page->StepBuy(0, 2);
        page->OnNotify(page->GetOkButton(), 2, 0);
    }
    ASSERT_FALSE(page->IsEnabled()) << "waiting for the shop";
    CSyntheticInput& input = *m_Controller->GetWindowSystem()->GetSyntheticInput();
    // The hold timer checks every 250 ms; the reply is given up after 8000.
    for (uint32_t spent = 0; spent <= DMMIHandler::c_ContentReplyTimeoutMs + 500; spent += 250)
    {
        ASSERT_TRUE(input.AdvanceClock(250));
        ASSERT_TRUE(input.PumpUntilIdle());
    }
    EXPECT_TRUE(page->IsEnabled()) << "the time-out starts a fresh deal";
    EXPECT_EQ(page->GetAmount(1), 0);
    EXPECT_EQ(m_Controller->GetLastMessageLine(), Text("Dialog BuySell Invalid Transaction"));
    size_t delivered = 0;
    for (const std::string& line : m_Log->m_Lines)
    {
        EXPECT_EQ(line.find("without the tick lock"), std::string::npos) << line;
        delivered += line.find("Content reply for") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(delivered, 1u);
}

TEST_F(DInfoDialogGlTest, TheEquipmentPageShowsTheChosenLineAndWhatIsTooDear)
{
    auto* smithium = Fighter<CSmithium>(0x7501, *m_Monsters, 41, 39);
    smithium->SetNormalState(32);
    smithium->SetElementState(static_cast<TElementState>(32));
    for (int j = 0; j < 16; ++j)
        smithium->SetStock(j, 100);
    smithium->SetBaseValues(100, 100);
    auto* unit = Fighter<CRaceUnit>(0x7502, *m_Avatar, 40, 39);
    unit->SetCharAttribute(CRaceUnit::c_WeaponAttribute, 0);
    unit->SetCharAttribute(CRaceUnit::c_ArmorAttribute, CRaceUnit::c_NoEquipment);
    unit->SetCharAttribute(CRaceUnit::c_ShieldAttribute, CRaceUnit::c_NoEquipment);
    auto* page = static_cast<DDialogEquip*>(m_Dialog->GetPage(dtEquip));
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        ASSERT_TRUE(m_Dialog->OpenFor(unit, smithium, -1, 0, 0, 0));
        ASSERT_GE(page->GetRowCount(), 3);
        // Only the first entry is paid for.
        m_Avatar->SetShortAttributeLong(0, page->GetRow(0).m_Price);
        page->Fill(false);
        page->OnNotify(page->GetLine(0).m_Back, 2, 1);
    }
    ASSERT_GT(page->GetRow(2).m_Price, page->GetRow(0).m_Price);
    // The frame's blue, through the window texture's nearly white corner.
    const auto blue = [](uint32_t p) { return (p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x30 && (p >> 16) < 0x30; };
    const std::vector<uint32_t> pixels = Draw("DDialogEquip.png", [&](const std::vector<uint32_t>& drawn) {
        const TGfxRect r = Screen(page->GetLine(0).m_Back);
        return blue(At(drawn, r.m_Right - 4, r.m_Top + 3));
    });
    // The chosen line in the frame's blue, the next in the odd lines' grey.
    const TGfxRect chosen = Screen(page->GetLine(0).m_Back);
    EXPECT_TRUE(blue(At(pixels, chosen.m_Right - 4, chosen.m_Top + 3)))
        << std::hex << At(pixels, chosen.m_Right - 4, chosen.m_Top + 3);
    const TGfxRect odd = Screen(page->GetLine(1).m_Back);
    EXPECT_TRUE(Near(At(pixels, odd.m_Right - 4, odd.m_Top + 3), 0x5A5A5Au));
    // The dear entry's price in its red, the affordable one's not.
    const auto reddish = [&](const TGfxRect& r) {
        size_t n = 0;
        for (int32_t y = r.m_Top; y < r.m_Bottom; ++y)
            for (int32_t x = r.m_Left; x < r.m_Right; ++x)
            {
                const uint32_t p = At(pixels, x, y);
                n += ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0x40 && ((p >> 8) & 0xFF) < 0x90 ? 1 : 0;
            }
        return n;
    };
    EXPECT_GT(reddish(Screen(page->GetLine(2).m_Price)), 5u);
    EXPECT_EQ(reddish(Screen(page->GetLine(0).m_Price)), 0u);
    // The details of the chosen entry: its name in the detail name.
    EXPECT_GT(Lit(pixels, Screen(page->GetDetailName())), 10u);
}
