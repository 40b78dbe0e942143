#pragma once
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/map/CRevPosHTCached.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/DRadar.h"
#include "faceplate/mmi/DRadarMarker.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/files/Profile.h"

// A view whose centre the test sets; it keeps where it was asked to centre. Any thread.
class CCentreView final : public CGraphicView
{
public:
    bool Init(void*) override { return true; }
    void Shutdown() override {}
    void SetCenterLocation(const CMapLocation& location) override
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        m_Asked.push_back(location);
    }
    CMapLocation GetCenterLocation() override
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        return m_Centre;
    }
    bool GetPickInfo(int32_t, int32_t, TPickInfo&) override { return false; }
    void ScrollLeft() override {}
    void ScrollRight() override {}
    void ScrollUp() override {}
    void ScrollDown() override {}
    void StopScrolling() override {}
    void Invalidate() override {}
    void Refresh() override {}
    void OnTick() override {}
    void Render(float) override {}
    void AddGraphicElement(CBaseElement*) override {}
    void RemoveGraphicElement(CBaseElement*) override {}
    CEvent* GetFrameEvent() override { return nullptr; }

    void SetCentre(const CMapLocation& centre)
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        m_Centre = centre;
    }
    std::vector<CMapLocation> Asked()
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        return m_Asked;
    }

private:
    std::mutex m_Mutex;
    CMapLocation m_Centre;
    std::vector<CMapLocation> m_Asked;
};

// The engine with a map (0x4000), the client player (0x2000) and a radar of 128 x 128
// pixels centred on (256, 256), following a view the test moves; the screen corners map
// to a fixed quadrilateral. No controller unless a test starts one.
class TRadarFixture : public TMMIFixture
{
protected:
    static constexpr int32_t c_Centre = 256;
    // The colour table: index 5 is 0x808080 (dim 0x404040), index 2 0x2040A0.
    static std::string MapColours()
    {
        return "[MapColor]\n2=" + std::to_string(0x2040A0) + "\n5=" + std::to_string(0x808080) +
               "\n7=" + std::to_string(0x20A040) + "\n";
    }

    void SetUp() override
    {
        TMMIFixture::SetUp();
        m_Map = Make<CBaseElement>(0x4000);
        m_Map->SetType(1);
        m_Map->SetStateAndTicking(esPresent);
        m_Client = Make<CPlayerElement>(0x2000);
        m_Client->SetStateAndTicking(esPresent);
        m_Core.m_ClientPlayerElement = m_Client;
        // Init reads the colours again from the same file.
        WriteDataFile("Gfx.ini", MinimalGfxIni() + MapColours());
        FlushPrivateProfileCache();
        DRadar::LoadMapColours(DRadar::c_GfxFile);
        m_Followed.SetCentre(At(c_Centre, c_Centre));
    }
    void TearDown() override
    {
        m_Radar.reset();
        for (CMapLocatedElement* element : m_Placed)
            element->SetPosition(NULLPOINT);
        Main().ProcessSquareDeactivations();
        m_Core.m_ClientPlayerElement = nullptr;
        TMMIFixture::TearDown();
    }
    CMapLocation At(int32_t x, int32_t y) const { return CMapLocation(m_Map, x, y); }
    // The controller with the sample window definitions, on the recording device or the
    // OpenGL one (headless); its game desktop is current.
    bool StartWithSampleWindows(bool openGl)
    {
        WriteDataFile("MMI/MMIWnd.dat", SampleWindowFile());
        if (!m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMIWnd.dat"))
            return false;
        if (openGl ? !StartOnOpenGl(true) : !Start())
            return false;
        m_Controller->SetDesktop(m_Controller->GetGameDesktop());
        return m_Controller->GetGameDesktop() != nullptr;
    }
    CRevPosHTCached& Main() { return *dynamic_cast<CRevPosHTCached*>(m_Core.GetRevPosHT()); }
    // The square of cell (x, y), placed with zero cells; `active` makes it seen.
    CRevPosHTCachedSquare& Square(int32_t x, int32_t y, bool active)
    {
        CRevPosHTCachedSquare* square = Main().GetCachedSquare(At(x, y), false);
        EXPECT_NE(square, nullptr);
        {
            CSquareLock hold(*square, slcPlacing);
            for (uint32_t i = 0; i < CRevPosHTCachedSquare::c_CellCount; ++i)
                square->SetCellWordAt(i, 0);
        }
        // The hash's lock comes before a square's: activate without the square's lock.
        if (active)
            square->Activate();
        return *square;
    }
    static uint32_t Word(uint32_t height, uint32_t colour, uint32_t stamp)
    {
        return (height & 0xFF) | (colour & 0xFF) << 8 | (stamp & 0xFF) << 16;
    }
    // Every cell of the square at (x, y) gets `word`.
    void Fill(int32_t x, int32_t y, bool active, uint32_t word)
    {
        CRevPosHTCachedSquare& square = Square(x, y, active);
        for (uint32_t i = 0; i < CRevPosHTCachedSquare::c_CellCount; ++i)
            square.SetCellWordAt(i, word);
    }
    // An element of `type` owned by `owner` standing at (x, y).
    CBaseElement* Place(uint32_t low, uint8_t type, CEngineElement* owner, int32_t x, int32_t y)
    {
        CBaseElement* element = Make<CBaseElement>(low);
        element->SetType(type);
        element->SetStateAndTicking(esPresent);
        element->SetOwner(owner);
        element->ChangeController(*m_Client, false, false);
        element->SetPosition(At(x, y));
        m_Placed.push_back(element);
        return element;
    }
    void SetHostility(CPlayerElement& towards, int32_t hostility)
    {
        CDiplomacy& diplomacy = *m_Core.GetDiplomacy();
        CCriticalSectionLock hold(diplomacy.GetLock());
        (void)diplomacy.SetRelation(*m_Client, towards.GetUniqueID(), hostility, 0);
    }
    DRadar& MakeRadar(DWnd* parent = nullptr, uint32_t flags = DS_RENDERTARGET | DS_VISIBLE | DS_ENABLED | DS_SHOWBACK,
                      TGfxRect rect = TGfxRect{0, 0, 128, 128})
    {
        auto* radar = new DRadar();
        radar->SetFollowedView(&m_Followed);
        // The camera sees a trapezoid around the centre, wider at the bottom.
        radar->SetCornerPicker([this](float x, float y) {
            const bool right = x > 0.f, bottom = y > 0.f;
            const int32_t half = bottom ? 30 : 20;
            return At(c_Centre + (right ? half : -half), c_Centre + (bottom ? 20 : -20));
        });
        EXPECT_TRUE(radar->Create(u"Radar Window", flags, &rect, parent, 0) || !DMMIHandler::GetInstance());
        if (!parent)
            m_Radar.reset(radar);
        return *radar;
    }
    uint32_t Pixel(const DRadar& radar, int32_t x, int32_t y) const
    {
        return radar.GetPixels()[size_t(y) * DRadar::c_MapSize + size_t(x)];
    }

    CBaseElement* m_Map = nullptr;
    CPlayerElement* m_Client = nullptr;
    CCentreView m_Followed;
    std::unique_ptr<DRadar> m_Radar;
    std::vector<CMapLocatedElement*> m_Placed;
};
