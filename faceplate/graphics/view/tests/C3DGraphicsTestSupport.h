#pragma once
#include <memory>
#include <string>
#include <vector>
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/graphics/CAnimation.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/graphics/view/tests/TViewEngineFixture.h"
#include "platform/clock/CClock.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/recording/CRecordingGfxDevice.h"

// A view whose animation seams are counted, on the recording device.
class CTestView : public C3DGraphics
{
public:
    explicit CTestView(CClock* clock) : C3DGraphics(clock) {}

    int m_SequencesRegistered = 0;
    uint32_t m_HolderInTick = 0;  // the tick lock's holder mark when a record was taken
    int m_TerrainBuilds = 0;
    bool m_RealTerrain = false;  // builds the ground instead of only counting
    std::vector<CDrawableElement*> m_RecordsTaken;
    std::vector<uint8_t> m_EffectObjects;
    std::vector<bool> m_RenderLockHeldOnTerrain;

protected:
    CAnimation* TakeElementRecord(CDrawableElement& element, bool isGraphic) override
    {
        m_RecordsTaken.push_back(&element);
        m_HolderInTick = CoreGlobals->GetTimer()->GetLockHolder();
        return C3DGraphics::TakeElementRecord(element, isGraphic);
    }
    CAnimation* TakeEffectRecord(uint8_t effectObject, const CMapLocation& where) override
    {
        m_EffectObjects.push_back(effectObject);
        return C3DGraphics::TakeEffectRecord(effectObject, where);
    }
    void RegisterAnimationSequences() override
    {
        ++m_SequencesRegistered;
        C3DGraphics::RegisterAnimationSequences();
    }
    void UpdateTerrainSquare(Graphics::CRevPosHTGraphicSquare& square) override
    {
        ++m_TerrainBuilds;
        if (m_RealTerrain)
            C3DGraphics::UpdateTerrainSquare(square);
        else
            square.m_GraphicsInited = 1;
    }
};

// The smallest Gfx.ini the view starts from: every terrain in one alpha row, terrain 0's lists.
inline std::string MinimalGfxIni(const std::string& extra = {})
{
    std::string text = "[Terrain]\n";
    for (int row = 0; row < 16; ++row)
    {
        text += "Alpha" + std::to_string(row) + "=";
        for (int i = 0; i < 4; ++i)
            text += std::to_string(row * 4 + i) + " ";
        text += "\n";
    }
    text += "0-block=1 1 1\n0-pass=1 1 1\n0-subtypes=1 1 1 1\n";
    return text + extra;
}

// The engine with a view initialised on the recording device of a headless window; Gfx.ini
// is the minimal one plus what the test adds before StartView.
class TViewFixture : public TViewEngineFixture
{
protected:
    void SetUp() override
    {
        TViewEngineFixture::SetUp();
        m_PreviousLogger = GLogger;
        GLogger = &m_Log;
        m_Window = CGfxWindow::CreateHeadless(64, 64);
        // The interface roles have a graphics core; this engine's role has none.
        if (!m_Core.GetGraphicCore())
        {
            m_Graphics = std::make_unique<CGraphicCore>(&m_Clock);
            m_Core.m_GraphicCore = m_Graphics.get();
        }
        WriteDataFile("Settings.ini", "[Graphics]\nResolutionX=640\nResolutionY=480\nFullScreen=0\nWater=0\n");
    }
    void TearDown() override
    {
        m_View.reset();
        m_Window.reset();
        if (m_Graphics)
        {
            m_Graphics.reset();
            m_Core.m_GraphicCore = nullptr;
        }
        GLogger = m_PreviousLogger;
        TViewEngineFixture::TearDown();
    }
    // `device` false: the factory makes none.
    bool StartView(const std::string& gfxExtra = {}, bool device = true)
    {
        return StartViewWith(MinimalGfxIni(gfxExtra), device);
    }
    bool StartViewWith(const std::string& gfx, bool device = true)
    {
        WriteDataFile("Gfx.ini", gfx);
        m_View = std::make_unique<CTestView>(&m_Clock);
        m_View->SetDeviceFactory([this, device](CGfxWindow& window, const TGfxPresentParams& params) {
            std::unique_ptr<CGfxDevice> made;
            if (device)
            {
                made = CreateGfxDevice(gbkRecording, window, params, TGfxDeviceOptions{});
                m_Recording = static_cast<CRecordingGfxDevice*>(made.get());
            }
            return made;
        });
        return m_View->Init(m_Window.get());
    }
    CGraphicCore* Core() const { return m_Core.GetGraphicCore(); }

    CCaptureLogger m_Log;
    CLogger* m_PreviousLogger = nullptr;
    CVirtualClock m_Clock{1000};
    std::unique_ptr<CGraphicCore> m_Graphics;
    std::unique_ptr<CGfxWindow> m_Window;
    std::unique_ptr<CTestView> m_View;
    CRecordingGfxDevice* m_Recording = nullptr;
};
