// The terrain square build and the fog update on a hilly world with three terrain types,
// without a device (the meshes are built, no buffer is filled). Each is reported per square
// at 1, 16 and 64 squares, beside a baseline of the same run that only reads the squares'
// 20 x 20 cell words through the cell window, the read both of them start with.
// The terrain frame: the squares a 1024 x 768 view shows at the default camera, drawn by the
// terrain pass on the OpenGL device headless, against the same vertices drawn with plain
// OpenGL 3.3 and one two-texture program in the same context. BM_TerrainFrameDevice
// alternates its frames with baseline frames, so the ratio comes from the same run;
// BM_TerrainFramePlainGl times the baseline alone. Each frame ends when its drawing is done.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/terrain/C3DTerrainDrawer.h"
#include "faceplate/graphics/terrain/tests/TerrainGlTestSupport.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/gl/CGlGfxDevice.h"
#include "platform/device/gl/tests/PlainGlTerrainScene.h"
#include "bench/faceplate/graphics/TGlContentScene.h"
#include "platform/image/ImageFile.h"

#include "bedrock/map/CMapLocation.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/camera/C3DTerrainSource.h"
#include "faceplate/graphics/objects/K3OQuietLogger.h"
#include "faceplate/graphics/terrain/C3DFogOfWar.h"
#include "faceplate/graphics/terrain/C3DTerrainBuilder.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/graphics/view/C3DTerrainTables.h"
#include <cstring>

namespace
{
using namespace Graphics;

// Hills of three types; `m_Shift` moves the hills so that every build sees new data.
class CHillWorld final : public C3DTerrainSource
{
public:
    uint32_t GetCellWord(const CMapLocation& where) override
    {
        const int32_t x = where.x + m_Shift;
        const uint32_t height = uint32_t(128 + ((x * 7 + where.y * 3) % 23) - 11);
        const uint32_t type = uint32_t(((x / 5) + (where.y / 7)) % 3);
        const uint32_t stamp = uint32_t(m_Tick - uint32_t((x + where.y) % 5)) & 0xFFu;
        return (height & 0xFFu) | (type << 8) | (stamp << 16);
    }
    uint32_t GetHighestHeight(const CMapLocation&) override { return 140; }
    int32_t GetSquareStatus(const CMapLocation&) override { return c_SightStatus; }

    int32_t m_Shift = 0;
    uint32_t m_Tick = 10;
};

struct TScene
{
    CK3OQuietLogger m_Quiet;  // without a device every fog texture is refused with a line
    CHillWorld m_World;
    C3DTerrainTables m_Tables;
    C3DTerrainGrid m_Grid;
    C3DTerrainBuilder m_Builder{&m_World, m_Tables, m_Grid, nullptr};
    C3DFogOfWar m_Fog{&m_World};
    std::vector<std::unique_ptr<C3DTerrainSquare>> m_Squares;

    explicit TScene(int64_t count)
    {
        for (int64_t i = 0; i < count; ++i)
            m_Squares.push_back(std::make_unique<C3DTerrainSquare>());
    }
    // A map the readers only pass on (no square hash, no elements here): never dereferenced.
    static CMapLocatedElement* Map()
    {
        static char s_Map;
        return reinterpret_cast<CMapLocatedElement*>(&s_Map);
    }
    static CMapLocation Corner(size_t i) { return CMapLocation(Map(), int32_t(i % 8) * 16, int32_t(i / 8) * 16); }
};

void Report(benchmark::State& state, int64_t squares)
{
    state.SetItemsProcessed(state.iterations() * squares);
    state.counters["us_per_square"] = benchmark::Counter(
        double(state.iterations() * squares) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CellWindowRead(benchmark::State& state)
{
    TScene scene(state.range(0));
    for (auto _ : state)
        for (size_t i = 0; i < scene.m_Squares.size(); ++i)
        {
            const CMapLocation corner = TScene::Corner(i);
            const C3DCellWindow window(&scene.m_World, corner.Offset(-2, -2), 20, 20);
            uint32_t sum = 0;
            for (int32_t x = 0; x < 20; ++x)
                for (int32_t y = 0; y < 20; ++y)
                    sum += window.ReadCell(corner.x - 2 + x, corner.y - 2 + y, false, 0);
            benchmark::DoNotOptimize(sum);
        }
    Report(state, state.range(0));
}
BENCHMARK(BM_CellWindowRead)->Arg(1)->Arg(16)->Arg(64);

// range(1): 1 when the data change before every build, 0 when they stay (compared only).
void BM_TerrainSquareBuild(benchmark::State& state)
{
    TScene scene(state.range(0));
    for (size_t i = 0; i < scene.m_Squares.size(); ++i)
        scene.m_Builder.Build(TScene::Corner(i), *scene.m_Squares[i]);
    for (auto _ : state)
    {
        if (state.range(1))
            ++scene.m_World.m_Shift;
        for (size_t i = 0; i < scene.m_Squares.size(); ++i)
            benchmark::DoNotOptimize(scene.m_Builder.Build(TScene::Corner(i), *scene.m_Squares[i]));
    }
    Report(state, state.range(0));
}
BENCHMARK(BM_TerrainSquareBuild)->ArgsProduct({{1, 16, 64}, {0, 1}});

// Every iteration is the next view tick: the bits from the stamps and the ageing. Without a
// device no texture is made (the attempt is refused at once), so no texels are written.
void BM_FogUpdate(benchmark::State& state)
{
    TScene scene(state.range(0));
    uint32_t tick = 10;
    for (auto _ : state)
    {
        scene.m_World.m_Tick = ++tick;
        for (size_t i = 0; i < scene.m_Squares.size(); ++i)
            scene.m_Fog.UpdateSquareFog(TScene::Corner(i), *scene.m_Squares[i], tick * 100, tick);
    }
    Report(state, state.range(0));
}
BENCHMARK(BM_FogUpdate)->Arg(1)->Arg(16)->Arg(64);

constexpr uint32_t c_Width = 1024;
constexpr uint32_t c_Height = 768;
constexpr uint32_t c_FogColour = 0x80000000u;

class CPlaceholderLines final : public CResManager
{
public:
    std::u16string GetName(uint8_t, uint8_t, uint32_t) override { return u""; }
    std::string GetObjectDefinitionLine(uint8_t type, uint8_t subType) override
    {
        return type == 14 && subType == 0 ? "SamplePlaceholder.k3o 1.0" : "";
    }
    int32_t GetLinkClassSubtype(uint8_t, uint8_t, uint32_t) override { return -1; }
};

// The visible squares of the view's default camera (height 20 at 45 degrees, turned by 10,
// a 45-degree field; other heights give more or fewer squares), built with their fog, on the
// OpenGL device.
struct TFrameScene : TGlContentScene<CPlaceholderLines>
{
    CHillWorld m_World;
    C3DTerrainTables m_Tables;
    C3DTerrainGrid m_Grid;
    std::unique_ptr<C3DFogOfWar> m_Fog;
    std::unique_ptr<C3DTerrainBuilder> m_Builder;
    std::unique_ptr<C3DTerrainSquareHash> m_Hash;
    std::unique_ptr<C3DTerrainDrawer> m_Drawer;
    std::vector<C3DTextureObject*> m_Textures;
    C3DRuntimeTexture* m_FullFog = nullptr;
    C3DTerrainDrawer::TFrame m_Frame;
    std::vector<CMapLocation> m_Corners;

    TFrameScene() : TGlContentScene(c_Width, c_Height) {}
    ~TFrameScene()
    {
        m_Drawer.reset();
        m_Hash.reset();
        m_Builder.reset();
        m_Fog.reset();
        if (m_FullFog)
            m_FullFog->Release();
        for (C3DTextureObject* texture : m_Textures)
            texture->Release();
        // The database goes before the terrain's world and tables.
        StopContent();
    }

    C3DBaseObject* Texture(const char* name)
    {
        C3DTextureObject* texture = m_Content->GetTextureObject(name, QV_MEDIA_DIR);
        if (!texture)
            return nullptr;
        m_Textures.push_back(texture);
        return texture->GetSelectedTexture();
    }

    const char* Start(float height)
    {
        if (const char* missing = StartContent())
            return missing;
        CGfxDevice& device = *m_Manager.GetDevice();
        LookAtTerrain(m_Manager, m_Camera, &m_World, c_Width, c_Height,
                      AccurateLocation(CMapLocation(TScene::Map(), 200, 200), 0.5f, 0.5f), height, 0xff595959);

        // The visible cells: the screen's border picked on the ground, widened by a cell.
        int32_t minX = 1 << 30, minY = 1 << 30, maxX = -(1 << 30), maxY = -(1 << 30);
        for (int32_t k = 0; k < 8; ++k)
        {
            const float points[4][2] = {{float(c_Width * k / 8), 0.f},
                                        {float(c_Width), float(c_Height * k / 8)},
                                        {float(c_Width * (8 - k) / 8), float(c_Height)},
                                        {0.f, float(c_Height * (8 - k) / 8)}};
            for (const auto& point : points)
            {
                AccurateLocation at;
                m_Camera.PickLocation(point[0], point[1], false, at, nullptr);
                minX = std::min(minX, at.x);
                minY = std::min(minY, at.y);
                maxX = std::max(maxX, at.x);
                maxY = std::max(maxY, at.y);
            }
        }
        m_Frame.m_Lower = CMapLocation(TScene::Map(), minX - 1, minY - 1);
        m_Frame.m_Upper = CMapLocation(TScene::Map(), maxX + 2, maxY + 2);
        m_Frame.m_CentreX = 200.5f;
        m_Frame.m_CentreY = 200.5f;
        m_Frame.m_DrawShadows = false;

        m_Fog = std::make_unique<C3DFogOfWar>(&m_World);
        m_Fog->SetFogColour(c_FogColour);
        m_Builder = std::make_unique<C3DTerrainBuilder>(&m_World, m_Tables, m_Grid, &m_Manager);
        m_Hash = std::make_unique<C3DTerrainSquareHash>(12, 8);
        m_Hash->Init();
        m_Drawer = std::make_unique<C3DTerrainDrawer>(m_Manager, *m_Hash, *m_Fog, *m_Builder);
        m_FullFog = new C3DRuntimeTexture();
        if (!m_FullFog->Create(1, 1, gfA8R8G8B8))
            return "no fog texture";
        C3DTerrainDrawer::TTextures textures;
        textures.m_Terrains = Texture("Terrains");
        textures.m_TerrainAlpha = Texture("TerrainAlpha");
        textures.m_FullFog = m_FullFog;
        if (!textures.m_Terrains || !textures.m_TerrainAlpha)
            return "no terrain textures";
        m_Drawer->SetTextures(textures);
        CGfxDeviceLock hold(device);
        for (int32_t y = m_Frame.m_Lower.y & ~15; y < m_Frame.m_Upper.y; y += 16)
            for (int32_t x = m_Frame.m_Lower.x & ~15; x < m_Frame.m_Upper.x; x += 16)
            {
                const CMapLocation corner(TScene::Map(), x, y);
                C3DTerrainSquare& square = *m_Hash->FindOrGenerateTerrainSquare(corner);
                (void)m_Builder->Build(corner, square);
                m_Fog->UpdateSquareFog(corner, square, 1000, m_World.m_Tick);
                m_Corners.push_back(corner);
            }
        return nullptr;
    }

    void Frame()
    {
        CGfxDevice& device = *m_Manager.GetDevice();
        CGfxDeviceLock hold(device);
        (void)device.Clear(GCLEAR_TARGET | GCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        (void)device.BeginScene();
        m_Drawer->DrawTerrain(5000, m_Frame, {});
        (void)device.EndScene();
        m_Gl->Finish();
    }

    // What the drawer draws, for the baseline: each square's layers, place and fog texels.
    std::vector<CPlainGlTerrainScene::TSquare> PlainSquares()
    {
        std::vector<CPlainGlTerrainScene::TSquare> out;
        for (const CMapLocation& corner : m_Corners)
            out.push_back(PlainTerrainSquare(*m_Hash->FindTerrainSquare(corner), corner, m_Frame.m_CentreX,
                                             m_Frame.m_CentreY, c_FogColour));
        return out;
    }
};

bool PlainTexture(const char* name, CPlainGlTerrainScene::TTexture& out)
{
    TImage image;
    if (!ReadImageFile(std::string(QV_MEDIA_DIR) + "/" + name, image) || image.m_Format != gfA8R8G8B8)
        return false;
    out.m_Width = image.m_Width;
    out.m_Height = image.m_Height;
    out.m_Texels.resize(size_t(image.m_Width) * image.m_Height);
    std::memcpy(out.m_Texels.data(), image.m_Pixels.data(), out.m_Texels.size() * 4);
    return true;
}

struct TBothFrames
{
    TFrameScene m_Device;
    CPlainGlTerrainScene m_Plain;
    TGfxMatrix m_ViewProjection = MatrixIdentity();

    ~TBothFrames()
    {
        if (m_Device.m_Gl)
            (void)m_Device.InPlainGl([&] {
                m_Plain.Destroy();
                return true;
            });
    }

    const char* Start(float height)
    {
        if (const char* error = m_Device.Start(height))
            return error;
        CPlainGlTerrainScene::TTexture atlas, masks;
        if (!PlainTexture("Terrains.png", atlas) || !PlainTexture("TerrainAlpha.png", masks))
            return "terrain textures not read";
        m_ViewProjection = MatrixMultiply(m_Device.m_Camera.GetViewMatrix(), m_Device.m_Camera.GetProjectionMatrix());
        const std::vector<CPlainGlTerrainScene::TSquare> squares = m_Device.PlainSquares();
        if (!m_Device.InPlainGl([&] { return m_Plain.Create(squares, atlas, masks, c_Width, c_Height); }))
            return "plain scene not created";
        return nullptr;
    }

    void PlainFrame()
    {
        (void)m_Device.InPlainGl([&] {
            m_Plain.DrawFrame(m_ViewProjection, c_TerrainSun);
            return true;
        });
    }
};

void BM_TerrainFrameDevice(benchmark::State& state)
{
    TBothFrames frames;
    if (const char* error = frames.Start(float(state.range(0))))
        return state.SkipWithError(error);
    using TClock = std::chrono::steady_clock;
    double deviceMs = 0;
    double plainMs = 0;
    frames.m_Device.Frame();
    frames.PlainFrame();
    for (auto _ : state)
    {
        const auto start = TClock::now();
        frames.m_Device.Frame();
        const auto middle = TClock::now();
        state.PauseTiming();
        frames.PlainFrame();
        const auto end = TClock::now();
        deviceMs += std::chrono::duration<double, std::milli>(middle - start).count();
        plainMs += std::chrono::duration<double, std::milli>(end - middle).count();
        state.ResumeTiming();
    }
    const double count = double(std::max<int64_t>(1, state.iterations()));
    state.counters["device_ms"] = deviceMs / count;
    state.counters["plain_ms"] = plainMs / count;
    state.counters["ratio"] = plainMs > 0 ? deviceMs / plainMs : 0;
    state.counters["squares"] = double(frames.m_Device.m_Corners.size());
}
// range(0): the camera's height; 20 is the view's default.
BENCHMARK(BM_TerrainFrameDevice)->Arg(10)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TerrainFramePlainGl(benchmark::State& state)
{
    TBothFrames frames;
    if (const char* error = frames.Start(float(state.range(0))))
        return state.SkipWithError(error);
    frames.PlainFrame();
    for (auto _ : state)
        frames.PlainFrame();
    state.counters["squares"] = double(frames.m_Device.m_Corners.size());
}
BENCHMARK(BM_TerrainFramePlainGl)->Arg(10)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
