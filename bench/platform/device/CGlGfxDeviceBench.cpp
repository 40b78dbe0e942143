/*
 * Times drawing and texture uploads through the OpenGL device beside plain OpenGL calls doing the
 * same work. The benchmarks share one headless window and device, made on first use, and each
 * holds the device lock while it touches the context. Plain calls need the context made current
 * first, and the device is told afterwards that its context state is no longer valid. Scene costs
 * are reported per frame, upload costs as bytes per second.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxTexture.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/gl/CGlGfxDevice.h"
#include "platform/device/gl/tests/PlainGlReferenceScene.h"
#include "platform/device/tests/ReferenceScene.h"

// The reference scene through the device against the same geometry drawn with plain
// OpenGL in the same context; each frame ends when its drawing is finished. The device
// run also draws the baseline between its frames, so the ratio comes from the same run.
namespace
{
struct TBenchDevice
{
    // Declared before the device so that it is destroyed after it: members go in reverse order.
    std::unique_ptr<CGfxWindow> m_Window;
    std::unique_ptr<CGfxDevice> m_Device;
};

// The static is built by the first call and lives until the program ends, so the cost of making
// the device falls outside the timed loops.
TBenchDevice& SharedDevice()
{
    static TBenchDevice s_Bench = [] {
        TBenchDevice bench;
        bench.m_Window = CGfxWindow::CreateHeadless(TReferenceGeometry::c_Width, TReferenceGeometry::c_Height);
        TGfxDeviceOptions options;
        options.m_NoMultisample = true;
        bench.m_Device = CreateGfxDevice(gbkOpenGl, *bench.m_Window, TGfxPresentParams{}, options);
        return bench;
    }();
    return s_Bench;
}

// The cast holds because SharedDevice asks for the gbkOpenGl backend. A device that could not be
// made stays null through it, and the callers test for that.
CGlGfxDevice* GlDevice()
{
    return static_cast<CGlGfxDevice*>(SharedDevice().m_Device.get());
}

void BM_ReferenceSceneDevice(benchmark::State& state)
{
    CGlGfxDevice* device = GlDevice();
    if (!device)
    {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const TReferenceGeometry geometry = MakeReferenceGeometry(uint32_t(state.range(0)));
    CDeviceReferenceScene scene;
    CPlainGlReferenceScene plain;
    {
        // Held only while the scenes are made; drawBoth takes the lock again for each pair of
        // frames.
        CGfxDeviceLock hold(*device);
        if (!scene.Create(*device, geometry) || !device->MakeContextCurrent() || !plain.Create(geometry))
        {
            state.SkipWithError("scene not created");
            return;
        }
        device->InvalidateContextState();
    }
    // Device and baseline frames alternate, so a machine busy with other work slows both.
    using TClock = std::chrono::steady_clock;
    double deviceMs = 0;
    double plainMs = 0;
    uint32_t frame = 0;
    // Draws one device frame and one plain frame of the same number under one lock. The device's
    // share runs from start to middle, the plain share from middle to end.
    auto drawBoth = [&](bool timed) {
        CGfxDeviceLock hold(*device);
        const auto start = TClock::now();
        scene.DrawFrame(frame);
        // Waits until the device's drawing is done; otherwise its remaining work would be counted
        // in the plain share.
        device->Finish();
        const auto middle = TClock::now();
        // Keeps the baseline out of the benchmark's own time. The warm-up call passes false
        // because the timer may only be paused and resumed inside the benchmark loop.
        if (timed)
            state.PauseTiming();
        if (device->MakeContextCurrent())
        {
            plain.DrawFrame(frame);
            device->InvalidateContextState();
        }
        const auto end = TClock::now();
        if (timed)
        {
            deviceMs += std::chrono::duration<double, std::milli>(middle - start).count();
            plainMs += std::chrono::duration<double, std::milli>(end - middle).count();
            state.ResumeTiming();
        }
        ++frame;
    };
    // An untimed first pair keeps first-use costs out of both sums.
    drawBoth(false);
    for (auto _ : state)
        drawBoth(true);
    // At least 1, so the divisions below hold even when no iteration ran.
    const double frames = double(std::max<int64_t>(1, state.iterations()));
    state.counters["device_ms"] = deviceMs / frames;
    state.counters["plain_ms"] = plainMs / frames;
    // Above 1 the device is slower: 3 ms against 2 ms gives 1.5.
    state.counters["ratio"] = plainMs > 0 ? deviceMs / plainMs : 0;
    state.counters["triangles"] = geometry.GetTriangleCount();
    state.counters["draws"] = double(2 + geometry.m_ModelWorlds.size() + TReferenceGeometry::c_Windows);
    // Plain objects can only be deleted with their context current, and the lock from the last
    // frame is already released.
    CGfxDeviceLock hold(*device);
    if (device->MakeContextCurrent())
        plain.Destroy();
    device->InvalidateContextState();
}

void BM_ReferenceScenePlainGl(benchmark::State& state)
{
    CGlGfxDevice* device = GlDevice();
    if (!device)
    {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const TReferenceGeometry geometry = MakeReferenceGeometry(uint32_t(state.range(0)));
    // Held to the end of the function, so taking the lock is not part of the frame time here.
    CGfxDeviceLock hold(*device);
    if (!device->MakeContextCurrent())
    {
        state.SkipWithError("no context");
        return;
    }
    CPlainGlReferenceScene scene;
    if (!scene.Create(geometry))
    {
        state.SkipWithError("plain scene not created");
        return;
    }
    uint32_t frame = 0;
    scene.DrawFrame(frame++);
    for (auto _ : state)
        scene.DrawFrame(frame++);
    scene.Destroy();
    device->InvalidateContextState();
}

// Replacing a 256 x 256 texture: through a device lock (copy into the locked memory,
// upload at the unlock) against the plain upload of the same bytes.
void BM_TextureUpload(benchmark::State& state)
{
    CGlGfxDevice* device = GlDevice();
    if (!device)
    {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const bool dxt5 = state.range(0) != 0;
    const bool plain = state.range(1) != 0;
    constexpr uint32_t c_Size = 256;
    // DXT5 stores each 4 x 4 block in 16 bytes: 64 * 64 * 16 = 65536 bytes. The uncompressed
    // format takes 4 bytes a pixel: 256 * 256 * 4 = 262144.
    const size_t bytes = dxt5 ? size_t(c_Size / 4) * (c_Size / 4) * 16 : size_t(c_Size) * c_Size * 4;
    std::vector<uint8_t> source(bytes);
    for (size_t i = 0; i < bytes; ++i)
        source[i] = uint8_t(i * 31 + 7);
    CGfxDeviceLock hold(*device);
    if (plain)
    {
        if (!device->MakeContextCurrent())
        {
            state.SkipWithError("no context");
            return;
        }
        const uint32_t texture = CPlainGlReferenceScene::CreateUploadTexture(c_Size, dxt5);
        for (auto _ : state)
        {
            CPlainGlReferenceScene::Upload(texture, c_Size, dxt5, source.data(), bytes);
            // Finishing in each iteration, as the device branch does too, counts the upload itself
            // and not just the queuing of it.
            CPlainGlReferenceScene::Finish();
        }
        CPlainGlReferenceScene::DeleteTexture(texture);
        device->InvalidateContextState();
    }
    else
    {
        CGfxTexture* texture = nullptr;
        if (device->CreateTexture(c_Size, c_Size, 1, 0, dxt5 ? gfDxt5 : gfA8R8G8B8, gpManaged, &texture) != grOk)
        {
            state.SkipWithError("texture not created");
            return;
        }
        for (auto _ : state)
        {
            TGfxLockedRect locked;
            if (texture->LockRect(0, locked, nullptr, 0) != grOk)
                break;
            std::memcpy(locked.m_Bits, source.data(), bytes);
            texture->UnlockRect(0);
            device->Finish();
        }
        texture->Release();
    }
    // Bytes per second allow for the formats' different sizes, as a DXT5 upload moves a quarter of
    // the bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetLabel(std::string(dxt5 ? "DXT5" : "A8R8G8B8") + (plain ? " plain" : " device"));
}
}  // namespace

// Wall-clock time is used because waiting for the drawing to finish may take little processor
// time.
BENCHMARK(BM_ReferenceSceneDevice)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceScenePlainGl)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond)->UseRealTime();
// The first argument picks DXT5 (1) or A8R8G8B8 (0), the second the plain upload (1) or the
// device's (0).
BENCHMARK(BM_TextureUpload)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond)->UseRealTime();
