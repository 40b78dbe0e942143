// The engine's scene through the view's frame on the OpenGL device headless at 1024 x 768:
// the hilly ground of three types the default camera sees, 400 units of the sample figure
// walking, 10 sample houses whose chimneys smoke (about 20 particles each) and 30 window
// quads that the interface draws with DrawQuads over it. The baseline draws the same ground
// vertices, meshes at the view's worlds, particle squares and window quads with plain
// OpenGL 3.3 in the same context; BM_EngineScene alternates its frames with baseline frames,
// so the ratio comes from the same run, and BM_EngineScenePlainGl times the baseline alone.
// BM_ParticleEmit: one round of emission and particle update per live particle at 100,
// 1,000 and 10,000, against a baseline of the same records' bare location reads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bedrock/elements/CAnimationRecords.h"
#include "bench/faceplate/graphics/SampleUnitMesh.h"
#include "bench/faceplate/graphics/view/TViewBenchWorld.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/graphics/terrain/TerrainHashes.h"
#include "faceplate/graphics/terrain/tests/TerrainGlTestSupport.h"
#include "faceplate/graphics/terrain/C3DFogOfWar.h"
#include "faceplate/graphics/terrain/C3DTerrainSquare.h"
#include "platform/device/gl/tests/PlainGlCommon.h"
#include "platform/device/gl/tests/PlainGlMeshScene.h"
#include "platform/device/gl/tests/PlainGlSpriteScene.h"
#include "platform/device/gl/tests/PlainGlTerrainScene.h"
#include "platform/image/ImageFile.h"

namespace
{
constexpr uint32_t c_Width = TViewBenchWorld::c_Width;
constexpr uint32_t c_Height = TViewBenchWorld::c_Height;
constexpr int32_t c_Units = 400;
constexpr int32_t c_Houses = 10;
constexpr int32_t c_WindowQuads = 30;
// The tick falls on frames 6, 12, 18 and so on; Tick divides the frame count by the same number to
// choose the direction of the step.
constexpr int32_t c_FramesPerTick = 6;
// Must describe TWindowQuad field for field: a position already in screen space with its rhw, then
// the colour.
constexpr uint32_t c_QuadFvf = GFVF_XYZRHW | GFVF_DIFFUSE;
const TGfxVector3 c_LightDirection{0.3f, 0.6f, -0.75f};

// Hills of three types, all seen.
class CHillGround final : public C3DTerrainSource
{
public:
    // Packs a cell into one word: the height in bits 0 to 7, the ground type from bit 8 and the
    // sight stamp from bit 16. Cell (1005, 1000) gets type (201 + 142) % 3 = 1, while (1000, 1000)
    // gets (200 + 142) % 3 = 0, so the types change every five cells in x and every seven in y.
    uint32_t GetCellWord(const CMapLocation& where) override
    {
        // The two waves add at most 9 either way, so the height stays between 119 and 137 and fits
        // its byte.
        const uint32_t height = uint32_t(128.f + 5.f * std::sin(float(where.x) * 0.35f) + 4.f * std::cos(float(where.y) * 0.3f));
        const uint32_t type = uint32_t(((where.x / 5) + (where.y / 7)) % 3);
        // The low byte of the current graphics tick makes the cell count as seen now; a fixed
        // stamp would fall behind as the ticks go on.
        const uint32_t stamp = BenchViewTick() & 0xFFu;
        return (height & 0xFFu) | (type << 8) | (stamp << 16);
    }
    // Has to be no lower than any height GetCellWord gives, and those end at 137.
    uint32_t GetHighestHeight(const CMapLocation&) override { return 140; }
    int32_t GetSquareStatus(const CMapLocation&) override { return c_SightStatus; }
};

// Four floats and one 32-bit colour, 20 bytes without padding. The vertex buffer takes sizeof of
// this as its stride, so a new field needs a change of c_QuadFvf too.
struct TWindowQuad
{
    float x, y, z, rhw;
    uint32_t diffuse;
};

// The interface's windows: 30 panels in a strip along the bottom and the right.
std::vector<TWindowQuad> WindowQuads()
{
    // Four vertices a quad in the order top left, top right, bottom left, bottom right, which
    // gives 120 vertices for 30 quads.
    std::vector<TWindowQuad> out;
    for (int32_t i = 0; i < c_WindowQuads; ++i)
    {
        // The first 20 panels run along the bottom from x = 12 to x = 962 at y = 708. The other
        // ten stand at x = 934 from y = 40 to y = 580 and end at 628, above the bottom strip.
        const float x = i < 20 ? float(i) * 50.f + 12.f : float(c_Width) - 90.f;
        const float y = i < 20 ? float(c_Height) - 60.f : float(i - 20) * 60.f + 40.f;
        // The step raises red by 3, green by 2 and blue by 1 for each panel. The last one, i = 29,
        // gets 0xc0776255: no channel overflows into the next, so the alpha stays 0xc0.
        const uint32_t colour = 0xc0202838u + uint32_t(i) * 0x00030201u;
        out.push_back({x, y, 0.f, 1.f, colour});
        out.push_back({x + 44.f, y, 0.f, 1.f, colour});
        out.push_back({x, y + 48.f, 0.f, 1.f, colour});
        out.push_back({x + 44.f, y + 48.f, 0.f, 1.f, colour});
    }
    return out;
}

// The world walking: every few frames a tick in which each unit steps one cell east or west.
class TEngineScene
{
public:
    // The quad buffer belongs to the view's manager, so it goes back here, before the member
    // m_World takes the view and its device down. Without a device there is nothing to give back.
    ~TEngineScene()
    {
        if (CGlGfxDevice* gl = m_World.Gl())
        {
            CGfxDeviceLock hold(*gl);
            if (m_Quads.m_Buffer)
                m_World.View().GetManager()->DestroyVertexBuffer(&m_Quads);
        }
    }
    // Returns null on success, otherwise the reason as text. The world has to start first, since
    // the quad buffer and the hook need its manager; the 240 frames of warm-up then run 40 ticks
    // with the windows already drawn.
    const char* Start()
    {
        TViewBenchWorld::TOptions options;
        options.m_Units = c_Units;
        options.m_Houses = c_Houses;
        options.m_Ground = &m_Ground;
        options.m_Climb = false;
        if (const char* error = m_World.Start(options))
            return error;
        C3DManager& manager = *m_World.View().GetManager();
        const std::vector<TWindowQuad> quads = WindowQuads();
        {
            CGfxDeviceLock hold(*m_World.Gl());
            manager.CreateVertexBuffer(&m_Quads, TVertexBuffer::bufStatic, c_QuadFvf, sizeof(TWindowQuad),
                                       int32_t(quads.size()));
            manager.FillVertexBuffer(&m_Quads, quads.data(), int32_t(quads.size()), 0);
        }
        // Sets every state the quads depend on, because the scene leaves its own behind: no depth
        // test, so they lie over the world, no lighting or texture, so the vertex colour shows as
        // it is, and blending for their alpha of 0xc0. Depth testing goes back on for what is
        // drawn next. The lambda holds this scene and the manager by reference, so it may run only
        // while both exist.
        m_World.MMI().SetRenderFrameHook([this, &manager] {
            CGfxDevice& device = *manager.GetDevice();
            (void)device.SetRenderState(grsZEnable, 0);
            (void)device.SetRenderState(grsLighting, 0);
            (void)device.SetRenderState(grsAlphaBlendEnable, 1);
            (void)device.SetTexture(0, nullptr);
            manager.DrawQuads(&m_Quads, c_WindowQuads, 0);
            (void)device.SetRenderState(grsZEnable, 1);
        });
        // Long enough for every chimney to fill with smoke.
        for (int32_t i = 0; i < 240; ++i)
            Frame();
        // QV_BENCH_PICTURE=<png> writes the scene once, to look at.
        if (const char* picture = std::getenv("QV_BENCH_PICTURE"))
        {
            // The request waits on a second thread while this one goes on drawing, so that there
            // are frames to take the picture from. The flag is set whether the request succeeds or
            // not, so a failed picture ends the loop too, and the join keeps the captured locals
            // alive until the writer is done.
            std::atomic<bool> done{false};
            std::thread writer([&] {
                (void)m_World.View().RequestScreenshot(picture, 5000);
                done = true;
            });
            while (!done)
                Frame();
            writer.join();
        }
        return nullptr;
    }
    // The tick comes before the drawing, so a step shows from the very frame it falls on.
    void Frame()
    {
        if (++m_Frames % c_FramesPerTick == 0)
            Tick();
        m_World.Frame();
    }
    void Tick()
    {
        // With n as the number of the tick, n % 4 of 0 or 1 goes east and 2 or 3 goes west. From
        // the first tick that gives east, west, west, east, east, west, so a unit swings between
        // one cell east and one cell west of its start and the block never leaves the camera.
        const bool east = m_Frames / c_FramesPerTick % 4 < 2;
        for (CMovingElement* unit : m_World.Units())
        {
            // Read before SetPosition, because the action needs both ends of the step.
            const CMapLocation from = unit->GetPosition();
            const CMapLocation to(from.Map, from.x + (east ? 1 : -1), from.y);
            auto* action = new CAnimationAction;
            action->m_Type = aaeMove;
            action->m_From = from;
            action->m_To = to;
            action->m_MoveSpeed[0] = 1.f;
            action->m_MoveSpeed[1] = 1.f;
            unit->SetPosition(to);
            unit->AddAnimationAction(action);
        }
        // Runs after the loop, so the view meets the steps of all units in one tick.
        m_World.Tick();
    }
    // What the frame before drew and how: counters of the draws and primitives it issued.
    void CountFrame(uint64_t& draws, uint64_t& primitives)
    {
        // Draws one more frame itself and takes the difference of the device's running counters
        // around it. That frame counts in m_Frames like any other, so it can bring a tick.
        const uint64_t d0 = m_World.Gl()->GetDrawCount(), p0 = m_World.Gl()->GetPrimitiveCount();
        Frame();
        draws = m_World.Gl()->GetDrawCount() - d0;
        primitives = m_World.Gl()->GetPrimitiveCount() - p0;
    }

    TViewBenchWorld m_World;
    CHillGround m_Ground;
    TVertexBuffer m_Quads;
    // Counts the warm-up frames as well; both the rhythm of the ticks and the direction of the
    // walk come from it.
    int64_t m_Frames = 0;
};

// Accepts only images of four bytes a pixel in A8R8G8B8, as the callers copy the bytes on without
// converting them. On false the output arguments keep their old values.
bool ReadTexture(const std::string& name, uint32_t& width, uint32_t& height, std::vector<uint8_t>& texels)
{
    TImage image;
    if (!ReadImageFile(std::string(QV_SOURCE_DIR) + "/DataFiles/Media/" + name, image) ||
        image.m_Format != gfA8R8G8B8)
        return false;
    width = image.m_Width;
    height = image.m_Height;
    texels = std::move(image.m_Pixels);
    return true;
}

// The engine's scene and its plain baseline on one context. The baseline takes what the
// view drew in the last frame: the ground squares, the meshes' worlds, the particles'
// screen squares, and the same window quads.
struct TBothScenes
{
    // Declared first and so destroyed last: the plain scenes below live in the context that its
    // device owns.
    TEngineScene m_Engine;
    CPlainGlTerrainScene m_Terrain;
    CPlainGlMeshScene m_Units;
    CPlainGlMeshScene m_Houses;
    CPlainGlSpriteScene m_Sprites;
    uint32_t m_Fbo = 0;
    uint32_t m_Renderbuffers[2] = {};
    std::vector<TGfxMatrix> m_UnitWorlds, m_HouseWorlds;
    // Four vertices for each square, which is why the counters divide the size by 4.
    std::vector<CPlainGlSpriteScene::TVertex> m_Particles, m_Windows;
    TGfxMatrix m_ViewProjection = MatrixIdentity();
    size_t m_Squares = 0;

    // Gives back the plain objects while the engine's device still exists. Start can fail at any
    // step, so the device may be missing and the target may not have been made.
    ~TBothScenes()
    {
        CGlGfxDevice* gl = m_Engine.m_World.Gl();
        if (!gl)
            return;
        CGfxDeviceLock hold(*gl);
        // OpenGL deletes names in the current context, so without it the calls would miss these
        // objects or hit those of another context.
        if (gl->MakeContextCurrent())
        {
            m_Terrain.Destroy();
            m_Units.Destroy();
            m_Houses.Destroy();
            m_Sprites.Destroy();
            if (m_Fbo)
                DestroyPlainTarget(m_Fbo, m_Renderbuffers);
        }
        // The plain calls change the context behind the device's back, and the engine's own
        // teardown still has to work through that device.
        gl->InvalidateContextState();
    }

    // The engine's scene has to be warm before Capture, which reads what its last frame drew. The
    // images, meshes and squares are gathered in memory first; the lock and the context are taken
    // only for the upload.
    const char* Start()
    {
        if (const char* error = m_Engine.Start())
            return error;
        C3DGraphics& view = m_Engine.m_World.View();
        const std::string media = std::string(QV_SOURCE_DIR) + "/DataFiles/Media";
        CPlainGlMeshScene::TMesh unit, house;
        if (!ReadSampleMesh(media, "SampleUnit", unit) || !ReadSampleMesh(media, "SampleHouse", house))
            return "sample meshes not read";
        CPlainGlTerrainScene::TTexture atlas, masks;
        uint32_t sheetWidth = 0, sheetHeight = 0;
        std::vector<uint8_t> sheet, bytes;
        if (!ReadTexture("Particles.png", sheetWidth, sheetHeight, sheet))
            return "particle sheet not read";
        for (auto [name, texture] : {std::pair{"Terrains.png", &atlas}, std::pair{"TerrainAlpha.png", &masks}})
        {
            if (!ReadTexture(name, texture->m_Width, texture->m_Height, bytes))
                return "terrain textures not read";
            // One 32-bit texel for four bytes: an image of 256 x 256 has 262,144 bytes and makes
            // 65,536 texels.
            texture->m_Texels.resize(bytes.size() / 4);
            std::memcpy(texture->m_Texels.data(), bytes.data(), bytes.size());
        }
        Capture();
        const std::vector<CPlainGlTerrainScene::TSquare> squares = TerrainSquares();
        m_Squares = squares.size();
        CGlGfxDevice& gl = *m_Engine.m_World.Gl();
        CGfxDeviceLock hold(gl);
        // The chain stops at the first failure, and the destructor then cleans up whatever had
        // been created.
        if (!gl.MakeContextCurrent() || !m_Terrain.Create(squares, atlas, masks, c_Width, c_Height) ||
            !m_Units.Create(unit, c_Width, c_Height) || !m_Houses.Create(house, c_Width, c_Height) ||
            !m_Sprites.Create(c_Width, c_Height, sheetWidth, sheetHeight, sheet, 4096))
            return "plain scene not created";
        CreatePlainTarget(c_Width, c_Height, m_Fbo, m_Renderbuffers);
        gl.InvalidateContextState();
        (void)view;
        return nullptr;
    }

    // The last frame's worlds and particle squares.
    void Capture()
    {
        // Replaces the lists of the frame before, so the baseline follows the walking units and
        // the drifting smoke. It only reads the view's data and makes no OpenGL call.
        TViewBenchWorld& world = m_Engine.m_World;
        m_UnitWorlds = world.MeshWorlds(TViewBenchWorld::c_UnitType);
        m_HouseWorlds = world.MeshWorlds(TViewBenchWorld::c_HouseType);
        m_ViewProjection = world.ViewProjection();
        m_Particles.clear();
        for (CAnimation* animation : world.View().GetEffectRecords())
        {
            // The view's effect records may be of other classes or hold other render data. Only
            // those with screen sprites have corners to copy, so the rest is passed over.
            C3DAnimation* record = dynamic_cast<C3DAnimation*>(animation);
            const C3DRenderData* data = record ? record->GetInstance().GetCurrentRenderData() : nullptr;
            if (!data || data->GetKind() != rdSpriteScreen)
                continue;
            for (const TScreenVertex& v : static_cast<const C3DSpriteScreenData*>(data)->m_Vertices)
                m_Particles.push_back({v.x, v.y, v.z, v.u, v.v, v.m_Colour});
        }
        // The texture coordinates stay zero because the engine's hook draws these quads without a
        // texture.
        m_Windows.clear();
        for (const TWindowQuad& q : WindowQuads())
            m_Windows.push_back({q.x, q.y, q.z, 0.f, 0.f, q.diffuse});
    }

    // Lists the ground by squares of 16 x 16 cells over the view's visible range, for the one
    // upload in Start.
    std::vector<CPlainGlTerrainScene::TSquare> TerrainSquares()
    {
        C3DGraphics& view = m_Engine.m_World.View();
        const AccurateLocation& centre = view.GetCamera().GetCenterLocation();
        // The whole cell and the fraction together give the exact camera centre; the cell alone
        // could be off by almost one cell.
        const float cx = float(centre.x) + centre.m_FractionX, cy = float(centre.y) + centre.m_FractionY;
        const CMapLocation& lower = view.GetVisibleMin();
        const CMapLocation& upper = view.GetVisibleMax();
        const uint32_t fog = view.GetFogOfWar() ? view.GetFogOfWar()->GetFogColour() : 0x80000000u;
        std::vector<CPlainGlTerrainScene::TSquare> out;
        // Clearing the low four bits rounds down to a square's corner. A range from 1003 to 1050
        // visits 992, 1008, 1024 and 1040, so squares that are only partly visible at either end
        // are included.
        for (int32_t y = lower.y & ~15; y <= upper.y; y += 16)
            for (int32_t x = lower.x & ~15; x <= upper.x; x += 16)
            {
                const CMapLocation corner(lower.Map, x, y);
                // Squares the view does not hold are left out, so the baseline has no ground that
                // the engine lacks.
                if (Graphics::C3DTerrainSquare* square = view.GetTerrainHash().FindTerrainSquare(corner))
                    out.push_back(PlainTerrainSquare(*square, corner, cx, cy, fog));
            }
        return out;
    }

    // Opaque ground and meshes come first, then the smoke that blends over them, then the windows
    // on top, as in the engine's frame. The lock is held throughout, as the context is shared with
    // the engine's device.
    void PlainFrame()
    {
        CGlGfxDevice& gl = *m_Engine.m_World.Gl();
        CGfxDeviceLock hold(gl);
        if (!gl.MakeContextCurrent())
            return;
        BeginPlainFrame(m_Fbo, c_Width, c_Height, 0.f, 0.f, 0.f);
        m_Terrain.Draw(m_ViewProjection, c_TerrainSun);
        m_Units.Draw(m_UnitWorlds, m_ViewProjection, c_LightDirection);
        m_Houses.Draw(m_HouseWorlds, m_ViewProjection, c_LightDirection);
        m_Sprites.Draw(m_Particles, true);
        m_Sprites.Draw(m_Windows, false);
        FinishPlainFrame();
        // Without this the next engine frame would rely on states that the plain calls have since
        // changed.
        gl.InvalidateContextState();
    }
};

void BM_EngineScene(benchmark::State& state)
{
    TBothScenes scenes;
    if (const char* error = scenes.Start())
        return state.SkipWithError(error);
    // Capture runs between the two timed parts, so its cost is in neither. The squares are not
    // captured again: the camera stays where it was when Start uploaded them.
    TimeAgainstBaseline(
        state, "engine", [&] { scenes.m_Engine.Frame(); }, [&] { scenes.Capture(); }, [&] { scenes.PlainFrame(); });
    uint64_t draws = 0, primitives = 0;
    // The draws, the triangles and the drawn elements come from this extra frame after the timing,
    // while the particle count is that of the last Capture.
    scenes.m_Engine.CountFrame(draws, primitives);
    state.counters["draws"] = double(draws);
    state.counters["triangles"] = double(primitives);
    state.counters["drawn"] = double(scenes.m_Engine.m_World.Drawn());
    state.counters["squares"] = double(scenes.m_Squares);
    state.counters["particles"] = double(scenes.m_Particles.size() / 4);
}

void BM_EngineScenePlainGl(benchmark::State& state)
{
    TBothScenes scenes;
    if (const char* error = scenes.Start())
        return state.SkipWithError(error);
    // One frame outside the timing, so that work done only at the first draw is not counted. The
    // loop then repeats the scene captured in Start, in which nothing moves.
    scenes.PlainFrame();
    for (auto _ : state)
        scenes.PlainFrame();
    state.counters["meshes"] = double(scenes.m_UnitWorlds.size() + scenes.m_HouseWorlds.size());
    state.counters["particles"] = double(scenes.m_Particles.size() / 4);
}

// Houses standing alone (no element, no drawing), each running the smoke group of its
// chimney; every round is 16 ms of the particles' time: the emission of what is due, the
// update of every live particle and the release of the finished ones, as the view's frame
// does with its effect records.
class TParticleRun
{
public:
    // The records go back to the content database's caches, so this has to happen while m_World
    // still has its view. The instances that emitted them go after them.
    ~TParticleRun()
    {
        if (C3DContentManager* content = m_World.View().GetContentDatabase())
            for (C3DAnimation* record : m_Live)
                content->GetCaches().FreeRecord(record);
        m_Live.clear();
        m_Instances.clear();
    }
    const char* Start(int32_t particles)
    {
        TViewBenchWorld::TOptions options;
        options.m_Houses = 1;  // registers the house's model
        options.m_Climb = false;
        if (const char* error = m_World.Start(options))
            return error;
        const AccurateLocation centre = m_World.View().GetCamera().GetCenterLocation();
        // About 40 live particles a chimney: two slots of a 120 ms stream that lives 2.4 s.
        const int32_t houses = std::max(1, (particles + 20) / 40);
        for (int32_t i = 0; i < houses; ++i)
        {
            auto instance = std::make_unique<C3DObjectInstance>();
            instance->SetType(TViewBenchWorld::c_HouseType, 1, gaStand);
            AccurateLocation at = centre;
            // Rows of 32 houses, 3 cells apart, around the camera centre: house 0 is offset by
            // (-48, -24) and house 33 by (-45, -21).
            at.AddOffset(float(i % 32) * 3.f - 48.f, float(i / 32) * 3.f - 24.f);
            CMovement* movement = instance->GetMovement(mkStatic);
            movement->SetLocation(at);
            movement->SetFacingDirection(TFacing{0.f, 1.f}, 0);
            m_Instances.push_back(std::move(instance));
        }
        // The 300 rounds that follow cover 4.8 s, two lifetimes of a particle, so by the end about
        // as many finish as are emitted and the live count is steady.
        m_Time = 100000;
        for (int32_t i = 0; i < 300; ++i)
            Round();
        return m_Live.empty() ? "no particle was emitted" : nullptr;
    }
    void Round()
    {
        m_Time += 16;
        std::vector<C3DAnimation*> made;
        // New particles join m_Live before the update below, so one that is due now is updated in
        // the round it was emitted in.
        for (const auto& instance : m_Instances)
            instance->RunEmitters(m_Time, made);
        m_Live.insert(m_Live.end(), made.begin(), made.end());
        // Emptied because the list is used again for what Process makes. Without this the
        // particles just emitted would be appended a second time at the end of the round, and
        // later freed twice.
        made.clear();
        // Records whose start time is still ahead stay in the list untouched. Process writes to
        // `made` and not to m_Live, so the loop's iterators stay valid.
        for (C3DAnimation* record : m_Live)
            if (!record->IsDeleted() && record->GetStartTime() <= m_Time)
                record->Process(m_Time, m_Time, made);
        C3DObjectCaches& caches = m_World.View().GetContentDatabase()->GetCaches();
        // The predicate also frees the record. That works because remove_if calls it exactly once
        // for each element, and the erase afterwards drops the leftover pointers without following
        // them.
        const auto finished = std::remove_if(m_Live.begin(), m_Live.end(), [&caches](C3DAnimation* record) {
            if (!record->IsDeleted())
                return false;
            caches.FreeRecord(record);
            return true;
        });
        m_Live.erase(finished, m_Live.end());
        // Records made during the update are added after the sweep and get their first update in
        // the next round.
        m_Live.insert(m_Live.end(), made.begin(), made.end());
    }
    // What any update must do at least: each live record's location read.
    float Touch() const
    {
        // The sum has no meaning of its own; it gives the reads a result the caller can keep from
        // being optimised away.
        float sum = 0.f;
        for (C3DAnimation* record : m_Live)
            if (CMovement* movement = record->GetInstance().GetCurrentMovement())
                sum += movement->GetLocation().m_FractionX;
        return sum;
    }
    size_t Live() const { return m_Live.size(); }

private:
    TViewBenchWorld m_World;
    std::vector<std::unique_ptr<C3DObjectInstance>> m_Instances;
    // Holds the records from their emission until FreeRecord; the pointers do not free them by
    // themselves.
    std::vector<C3DAnimation*> m_Live;
    uint32_t m_Time = 0;
};

void BM_ParticleEmit(benchmark::State& state)
{
    TParticleRun run;
    if (const char* error = run.Start(int32_t(state.range(0))))
        return state.SkipWithError(error);
    using TClock = std::chrono::steady_clock;
    double roundNs = 0, touchNs = 0, particles = 0;
    for (auto _ : state)
    {
        // Own clock readings, because the library reports one time for the loop and the ratio
        // needs two.
        const auto start = TClock::now();
        run.Round();
        const auto middle = TClock::now();
        state.PauseTiming();
        benchmark::DoNotOptimize(run.Touch());
        const auto end = TClock::now();
        // Adds up the live count of each round, so dividing the total time by it weighs rounds by
        // their size: 200 rounds of 1,000 particles count as 200,000 updates.
        particles += double(run.Live());
        roundNs += std::chrono::duration<double, std::nano>(middle - start).count();
        touchNs += std::chrono::duration<double, std::nano>(end - middle).count();
        state.ResumeTiming();
    }
    // Keeps the divisions below defined if no particle was alive in any round.
    const double live = std::max(1.0, particles);
    state.counters["live"] = particles / double(std::max<int64_t>(1, state.iterations()));
    state.counters["ns_per_particle"] = roundNs / live;
    state.counters["baseline_ns_per_particle"] = touchNs / live;
    state.counters["ratio"] = touchNs > 0 ? roundNs / touchNs : 0;
}
}  // namespace

// Few iterations: each frame is milliseconds, and the world takes a second to build.
BENCHMARK(BM_EngineScene)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
// Real time, because a frame includes waiting for the graphics card, which CPU time would leave
// out.
BENCHMARK(BM_EngineScenePlainGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
// The 200 rounds move the particles' time on by 3.2 s, longer than one lifetime, so emission and
// release both take part.
BENCHMARK(BM_ParticleEmit)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(200);
