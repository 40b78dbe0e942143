/*
 * Tests the device manager against a recording device, which logs the calls it receives instead of
 * drawing. Start, supplied by the shared fixture, creates the manager, optionally with adjusted
 * capabilities, queued device answers, creation flags and low-memory mode. The tests then call the
 * manager and compare the recorded calls, draws, bindings and log lines with expected ones. Much
 * of it concerns the manager's mirror of device state, which drops redundant calls and has to be
 * forgotten on a reset. Broken preconditions are checked with death tests, as they stop the
 * process.
 */
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/device/C3DStates.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "platform/device/CGfxBuffers.h"
#include "platform/device/CGfxSurface.h"
#include "platform/device/CGfxTexture.h"
#include "platform/font/FontFormat.h"

namespace
{
using TCalls = std::vector<std::string>;

// 20 bytes, laid out in the order c_RhwFvf implies: transformed position, then diffuse.
struct TRhw
{
    float x, y, z, rhw;
    uint32_t diffuse;
};
constexpr uint32_t c_RhwFvf = GFVF_XYZRHW | GFVF_DIFFUSE;

class C3DManagerTest : public ::testing::Test, public CRecordingManagerFixture
{
protected:
    // A static buffer of `count` vertices of the pre-transformed format.
    void MakeRhwBuffer(TVertexBuffer& buffer, int32_t count)
    {
        // The vertices are all alike because these tests look at counts, offsets and calls, not at
        // what would be drawn.
        std::vector<TRhw> vertices(size_t(count), TRhw{1, 2, 0.5f, 1, 0xffffffff});
        M().CreateVertexBuffer(&buffer, TVertexBuffer::bufStatic, c_RhwFvf, sizeof(TRhw), count);
        M().FillVertexBuffer(&buffer, vertices.data(), count, 0);
    }
    std::vector<uint16_t> Indices(const CGfxIndexBuffer* buffer) const
    {
        // Reinterprets the buffer's raw bytes as 16-bit indices; copying avoids any question of
        // alignment.
        const std::vector<uint8_t>& bytes = buffer->GetMemory();
        std::vector<uint16_t> indices(bytes.size() / 2);
        std::memcpy(indices.data(), bytes.data(), indices.size() * 2);
        return indices;
    }
};

TEST_F(C3DManagerTest, CreateBuildsTheDeclarationsAndEveryNamedSetup)
{
    ASSERT_TRUE(Start());
    for (int32_t i = 0; i < C3DManager::c_NumVertexDeclarations; ++i)
        EXPECT_NE(M().GetVertexDeclaration(i), nullptr) << i;
    EXPECT_EQ(C3DManager::GetDeclarationStreamCount(0), 2u);
    EXPECT_EQ(C3DManager::GetDeclarationStreamCount(1), 3u);
    EXPECT_EQ(C3DManager::GetDeclarationStreamCount(2), 2u);
    EXPECT_EQ(C3DManager::GetDeclarationStreamCount(3), 1u);
    EXPECT_EQ(C3DStates::m_Built, 1);
    for (int32_t i = 0; i < C3DStates::c_NumNamedSetups; ++i)
        EXPECT_NE(C3DStates::m_RenderStates[i], -1) << "set-up " << i;
    // 24 blocks: the default one that BuildNamedSetups records first, plus the 23 named ones.
    EXPECT_EQ(M().GetNumRenderStates(), 1 + C3DStates::c_NumNamedSetups);
    EXPECT_EQ(Rec().GetState().m_Fvf, uint32_t(GFVF_XYZ));
    EXPECT_EQ(M().GetMaxAnisotropy(), 16u);
    EXPECT_EQ(M().GetNumMultitexturing(), 8);
}

TEST_F(C3DManagerTest, NoDeviceMakesCreateFail)
{
    C3DManager manager;
    // A factory that returns null stands for a machine without a usable device. Create has to
    // report that through its result and the log, not by stopping.
    manager.SetDeviceFactory([](CGfxWindow&, const TGfxPresentParams&) { return std::unique_ptr<CGfxDevice>(); });
    EXPECT_FALSE(manager.Create(*m_Window, 64, 64, 0));
    EXPECT_TRUE(m_Log.Contains("3D device not found.\nAn OpenGL 3.3 device is required to run Quelvaris."));
    EXPECT_EQ(manager.GetDevice(), nullptr);
}

// m_Texts lists the messages in the order they must be logged, since the test joins them into one
// pattern.
struct TCapsCase
{
    const char* m_Name;
    std::function<void(TGfxCaps&)> m_Adjust;
    std::vector<const char*> m_Texts;
};

// The last row fails two checks at once and expects both messages before the stop, so a check that
// stopped at its own failure would break it.
TEST_F(C3DManagerTest, InadequateDevicesLogEachFailedCheckAndStopOnce)
{
    const TCapsCase cases[] = {
        {"small textures", [](TGfxCaps& c) { c.m_MaxTextureWidth = 1024; }, {"the 3D device must support 2048x2048 textures"}},
        {"one texture a pass", [](TGfxCaps& c) { c.m_MaxSimultaneousTextures = 1; }, {"must support at least 2 textures in one pass"}},
        {"powers of two only", [](TGfxCaps& c) { c.m_TexturePow2 = true; }, {"must support texture size not a power of 2"}},
        {"no colour write enable", [](TGfxCaps& c) { c.m_ColorWriteEnable = false; }, {"must support 'color write enable'"}},
        {"two failures",
         [](TGfxCaps& c) {
             c.m_MaxTextureWidth = 512;
             c.m_ColorWriteEnable = false;
         },
         {"2048x2048 textures", "'color write enable'"}},
    };
    // In this style the child runs the test binary afresh instead of continuing from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const TCapsCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        std::string pattern;
        // The gaps are written (.|\n)* so that they can span lines: the messages are separate log
        // lines with others possibly between them.
        for (const char* text : c.m_Texts)
            pattern += std::string(text) + "(.|\n)*";
        pattern += "!PrimitiveDevice(.|\n)*OpenGL 3.3 or better";
        // The child logs to standard error, where the death test reads.
        EXPECT_DEATH(
            {
                GLogger = nullptr;
                (void)Start(c.m_Adjust);
            },
            pattern);
    }
}

// Taking away any one of hardware transform, multiple streams or stream offsets has to bring the
// manager down to software processing, with a log line giving the reason.
TEST_F(C3DManagerTest, VertexProcessingFollowsTransformStreamsAndOffsets)
{
    struct TCase
    {
        const char* m_Name;
        bool m_Hardware;
        uint32_t m_Streams;
        bool m_Offsets;
        C3DManager::TVertexProcessing m_Expected;
        const char* m_Text;
    } cases[] = {
        {"full device", true, 8, true, C3DManager::vpMixed, nullptr},
        {"no transform", false, 8, true, C3DManager::vpSoftware, "No hardware T&L available -- using software"},
        {"one stream", true, 1, true, C3DManager::vpSoftware, "Device supports only 1 stream"},
        {"no stream offsets", true, 8, false, C3DManager::vpSoftware, "Device doesn't support stream offset"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Without this, a message logged by an earlier row could satisfy the check for this one.
        m_Log.m_Lines.clear();
        ASSERT_TRUE(Start([&](TGfxCaps& caps) {
            caps.m_HardwareTransformAndLight = c.m_Hardware;
            caps.m_MaxStreams = c.m_Streams;
            caps.m_StreamOffset = c.m_Offsets;
        }));
        EXPECT_EQ(M().GetVertexProcessing(), c.m_Expected);
        if (c.m_Text)
        {
            EXPECT_TRUE(m_Log.Contains(c.m_Text));
        }
        // Ends this row's manager before the next Start makes another.
        m_Manager.reset();
    }
}

// No multisample answer is queued, so the probe finds nothing although antialiasing was asked for.
// The wish is still remembered, but switching it on, off or over must not touch the device.
TEST_F(C3DManagerTest, FailedMultisampleProbeLeavesTheAntialiasingStatesAlone)
{
    ASSERT_TRUE(Start({}, {}, C3DManager::c_AntialiasingFlag));
    EXPECT_EQ(M().GetPresentParams().m_MultiSampleType, gmsNone);
    EXPECT_EQ(M().GetAntialiasingQuality(), 0);
    EXPECT_TRUE(M().IsAntialiasingWanted());
    const TCalls calls = CallsOf(
        [&] {
            M().SetAntialiasing(true);
            M().ToggleAntialiasing();
            M().ToggleAntialiasing();
            M().SetAntialiasing(false);
        },
        {"SetRenderState 161", "SetRenderState 176"});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Rec().FindCall("SetRenderState 176"), -1);
}

TEST_F(C3DManagerTest, MultisampleProbeChoosesTheHighestTypeFound)
{
    ASSERT_TRUE(Start(
        {},
        [](CRecordingGfxDevice& device) {
            // Each queued answer is a type and its number of quality levels. Type 4 is the highest
            // found and has 2 levels, so the quality used is the last one, 1. Type 3 was not
            // queued, which the log shows as quality -1.
            device.QueueMultisampleAnswer(gmsNonMaskable, 4);
            device.QueueMultisampleAnswer(TGfxMultisample(2), 3);
            device.QueueMultisampleAnswer(TGfxMultisample(4), 2);
        },
        C3DManager::c_AntialiasingFlag));
    EXPECT_EQ(M().GetPresentParams().m_MultiSampleType, TGfxMultisample(4));
    EXPECT_EQ(M().GetPresentParams().m_MultiSampleQuality, 1u);
    EXPECT_EQ(Rec().GetPresentParams().m_MultiSampleType, TGfxMultisample(4));
    EXPECT_EQ(M().GetAntialiasingQuality(), 3);
    EXPECT_TRUE(m_Log.Contains("Found AA 4,1 Windowed"));
    EXPECT_TRUE(m_Log.Contains("Failed AA 3,-1 Windowed"));
    EXPECT_TRUE(m_Log.Contains("Supported AA 4,1 Windowed"));
    // Wanted and possible: switched off at creation, then on and off by the view.
    EXPECT_EQ(Rec().GetRenderState(grsMultisampleAntialias), 0u);
    M().SetAntialiasing(true);
    EXPECT_EQ(Rec().GetRenderState(grsMultisampleAntialias), 1u);
    EXPECT_EQ(Rec().GetRenderState(grsAntialiasedLineEnable), 1u);
    // Toggling changes the wish itself, not just the device state. That is why the
    // SetAntialiasing(true) further down no longer turns anything on.
    M().ToggleAntialiasing();
    EXPECT_EQ(Rec().GetRenderState(grsMultisampleAntialias), 0u);
    EXPECT_FALSE(M().IsAntialiasingWanted());
    M().SetAntialiasing(true);
    EXPECT_EQ(Rec().GetRenderState(grsMultisampleAntialias), 0u);
}

// m_Before brings the mirror to a known state and its calls are not compared. m_Action is what
// gets recorded, and m_Prefixes limits the comparison to the calls the row is about.
struct TMirrorCase
{
    const char* m_Name;
    std::function<void(C3DManager&)> m_Before;
    std::function<void(C3DManager&)> m_Action;
    std::vector<std::string> m_Prefixes;
    TCalls m_Expected;
};

// Each row makes requests that partly repeat what the device already has and lists the calls that
// should still get through. A missing call would mean a stale mirror, an extra one a lost saving.
TEST_F(C3DManagerTest, TheMirrorSkipsWhatTheDeviceAlreadyHas)
{
    ASSERT_TRUE(Start());
    TVertexBuffer buffer;
    MakeRhwBuffer(buffer, 4);
    const int32_t slot = M().CreateTexture(4, 4, TTexture::texPlain, gfA8R8G8B8);
    // Recorded calls name a texture by its serial number, so the expected text has to be built at
    // run time.
    const std::string texName = "tex#" + std::to_string(M().GetTextureSlot(slot).Texture->GetSerial());
    const TMirrorCase cases[] = {
        {"blend mode 1 twice", [](C3DManager&) {}, [](C3DManager& m) {
             m.SetBlendMode(1);
             m.SetBlendMode(1); }, {"SetRenderState"}, {"SetRenderState 27 1", "SetRenderState 19 5", "SetRenderState 20 6"}},
        {"blend mode 0 then additive", [](C3DManager& m) { m.SetBlendMode(1); }, [](C3DManager& m) {
             // Turning blending off sends one state and leaves the blend factors alone; mode 2
             // then sends the switch and both factors.
             m.SetBlendMode(0);
             m.SetBlendMode(2); }, {"SetRenderState"}, {"SetRenderState 27 0", "SetRenderState 27 1", "SetRenderState 19 5", "SetRenderState 20 2"}},
        {"default set-up after a set-up with a mask, twice", [](C3DManager& m) { m.ApplyNamedSetup(1); }, [](C3DManager& m) {
             // Set-up 1 redirects a texture coordinate. The default set-up is sent both times:
             // unlike a named one, it is not skipped when repeated.
             m.ApplyNamedSetup(-1);
             m.ApplyNamedSetup(-1); }, {"ApplyStateBlock"}, {"ApplyStateBlock sb", "ApplyStateBlock sb"}},
        {"a named set-up twice", [](C3DManager& m) { m.ApplyNamedSetup(-2); }, [](C3DManager& m) {
             // Three requests, but only two blocks applied.
             m.ApplyNamedSetup(5);
             m.ApplyNamedSetup(5);
             m.ApplyNamedSetup(-2); }, {"ApplyStateBlock"}, {"ApplyStateBlock sb", "ApplyStateBlock sb"}},
        {"same stream binding, another stride",
         [&](C3DManager& m) { m.SetStreamSource(buffer.m_Buffer, sizeof(TRhw), 1, 8); },
         [&](C3DManager& m) { m.SetStreamSource(buffer.m_Buffer, 4, 1, 8); },
         {"SetStreamSource"},
         {}},
        {"lights on and off with lighting off", [](C3DManager& m) { m.SetLighting(false); }, [](C3DManager& m) {
             // 0x05 is lights 0 and 2. The repeat sends nothing, and a mask of 0 switches lighting
             // off as a whole without disabling the two lights one by one.
             m.SetLights(0x05);
             m.SetLights(0x05);
             m.SetLights(0); }, {"SetRenderState 137", "LightEnable"}, {"SetRenderState 137 1", "LightEnable 0 1", "LightEnable 2 1", "SetRenderState 137 0"}},
        {"a light a zero mask left on goes off", [](C3DManager& m) {
             // Lights 0 and 1 are still enabled on the device after the zero mask. Asking for 0x01
             // therefore turns lighting on and light 1 off, and has nothing to send for light 0.
             m.SetLights(0x03);
             m.SetLights(0); }, [](C3DManager& m) { m.SetLights(0x01); }, {"SetRenderState 137", "LightEnable"}, {"SetRenderState 137 1", "LightEnable 1 0"}},
        {"the same texture, then none twice", [&](C3DManager& m) { m.SetTexture(slot, 0); }, [&](C3DManager& m) {
             // The stages are tracked separately: unbinding stage 0 is sent once, and the same
             // slot on stage 1 is a new binding.
             m.SetTexture(slot, 0);
             m.SetTexture(-1, 0);
             m.SetTexture(-1, 0);
             m.SetTexture(slot, 1); }, {"SetTexture"}, {"SetTexture 0 null", "SetTexture 1 " + texName}},
        {"vertex format then the same, then a declaration", [](C3DManager& m) { m.SetVertexFormat(c_RhwFvf, -1); }, [](C3DManager& m) {
             // The unchanged vertex format sends nothing, and moving to a declaration needs no
             // SetFVF call to clear the old format.
             m.SetVertexFormat(c_RhwFvf, -1);
             m.SetVertexFormat(0, 2);
             m.SetVertexFormat(0, 2); }, {"SetFVF", "SetVertexDeclaration"}, {"SetVertexDeclaration decl"}},
    };
    for (const TMirrorCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Runs outside CallsOf, so its calls do not mix with the ones compared.
        c.m_Before(M());
        TCalls calls = CallsOf([&] { c.m_Action(M()); }, c.m_Prefixes);
        // Block and declaration names carry creation numbers: compare up to the number.
        for (std::string& call : calls)
        {
            if (call.rfind("ApplyStateBlock sb", 0) == 0)
                call = "ApplyStateBlock sb";
            if (call.rfind("SetVertexDeclaration decl", 0) == 0)
                call = "SetVertexDeclaration decl";
        }
        EXPECT_EQ(calls, c.m_Expected);
        // Leave the mirror in a known state for the next row.
        M().SetBlendMode(0);
        M().SetLights(0);
        M().ApplyNamedSetup(-2);
    }
    EXPECT_EQ(M().GetCurrentSetup(), -2);
    // Set-up 1 has a non-zero coordinate mask, so going back to the default has to clear the mask
    // as well as the current number.
    M().ApplyNamedSetup(1);
    M().ApplyNamedSetup(-1);
    EXPECT_EQ(M().GetCurrentSetup(), -2);
    EXPECT_EQ(M().GetCurrentTexCoordMask(), 0);
    M().ReleaseTexture(slot);
}

// The two halves of the assertion must differ. Passing both a format and a declaration makes both
// false, passing neither makes both true, and either way the process stops.
TEST_F(C3DManagerTest, VertexFormatWantsExactlyOneOfFvfAndDeclaration)
{
    ASSERT_TRUE(Start());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The assertion's own text as a regular expression, with its brackets and caret escaped.
    const char* text = "\\(inFVF == 0\\) \\^ \\(inDeclaration == NoVertexDeclaration\\)";
    EXPECT_DEATH(M().SetVertexFormat(c_RhwFvf, 0), text);
    EXPECT_DEATH(M().SetVertexFormat(0, C3DManager::NoVertexDeclaration), text);
}

TEST_F(C3DManagerTest, SlotsAreSharedByPathWhateverTheLetterCase)
{
    ASSERT_TRUE(Start());
    const std::string path = WriteTextureFile("Grass.png", 8, 4, 0xff00ff00);
    ASSERT_FALSE(path.empty());
    std::string upper = path;
    // The directories are upper-cased too, so on a case-sensitive file system the second load can
    // only succeed by finding the slot. The cast is needed because toupper is undefined for
    // negative values.
    for (char& c : upper)
        c = char(toupper(static_cast<unsigned char>(c)));
    const int32_t first = M().LoadTexture(Utf8ToUtf16(path));
    ASSERT_GE(first, 0);
    EXPECT_EQ(M().LoadTexture(Utf8ToUtf16(upper)), first);
    EXPECT_EQ(M().GetTextureSlot(first).m_UsageCount, 2);
    EXPECT_EQ(M().GetTextureSize(first), std::make_pair(8u, 4u));
    EXPECT_TRUE(m_Log.Contains("Available memory after loading texture"));
    // Takes a slot after `first`, so freeing `first` leaves a hole in the table instead of
    // shortening it.
    const int32_t other = M().CreateTexture(16, 16, TTexture::texDynamic, gfA8R8G8B8);
    // Two loads count as two uses: the first release must leave the texture alive, and the second
    // empties the slot and its name.
    M().ReleaseTexture(first);
    EXPECT_NE(M().GetTextureSlot(first).Texture, nullptr);
    M().ReleaseTexture(first);
    EXPECT_EQ(M().GetTextureSlot(first).Texture, nullptr);
    EXPECT_TRUE(M().GetTextureSlot(first).m_Name.empty());
    EXPECT_EQ(M().FindTexture(Utf8ToUtf16(path)), -1);
    // The freed slot is handed out before a new one.
    const int32_t count = M().GetTextureCount();
    EXPECT_EQ(M().CreateTexture(4, 4, TTexture::texPlain, gfA8R8G8B8), first);
    EXPECT_EQ(M().GetTextureCount(), count);
    M().ReleaseTexture(first);
    M().ReleaseTexture(other);
}

// Slot numbers are reused, and the mirror compares slot numbers. If releasing left the old number
// on stage 0, binding the new texture in the same slot would look like a repeat and never reach
// the device.
TEST_F(C3DManagerTest, AFreedSlotShownOnAStageIsUnboundSoItsNextTextureShows)
{
    ASSERT_TRUE(Start());
    const int32_t slot = M().CreateTexture(4, 4, TTexture::texPlain, gfA8R8G8B8);
    M().SetTexture(slot, 0);
    M().ReleaseTexture(slot);
    EXPECT_EQ(M().GetStageTexture(0), -1);
    EXPECT_EQ(Rec().GetTexture(0), nullptr);
    const int32_t next = M().CreateTexture(8, 8, TTexture::texPlain, gfA8R8G8B8);
    ASSERT_EQ(next, slot);
    M().SetTexture(next, 0);
    EXPECT_EQ(Rec().GetTexture(0), M().GetTextureSlot(next).Texture);
    M().ReleaseTexture(next);
}

// One thread works on textures and blend modes, the other on vertex buffers and set-ups, both
// through the same manager. The checks at the end look for leftovers: a texture still held, vertex
// memory still counted, a stream still bound.
TEST_F(C3DManagerTest, TwoThreadsShareTheTablesAndTheMirror)
{
    ASSERT_TRUE(Start());
    auto textures = [&] {
        for (int i = 0; i < 500; ++i)
        {
            const int32_t slot = M().CreateTexture(4, 4, TTexture::texPlain, gfA8R8G8B8);
            M().SetTexture(slot, uint32_t(i % 2));
            M().SetBlendMode(i % 3);
            // Released while still bound to a stage, so unbinding races with the other thread's
            // work as well.
            M().ReleaseTexture(slot);
        }
    };
    auto buffers = [&] {
        const uint32_t vertices[4] = {1, 2, 3, 4};
        for (int i = 0; i < 500; ++i)
        {
            // Lives for one round only. Its destructor has to give up the buffer and take it off
            // stream 1.
            TVertexBuffer buffer;
            // Room for two vertices although four follow, so the fill has to grow the buffer each
            // time.
            M().CreateVertexBuffer(&buffer, TVertexBuffer::bufMutable, 0, 4, 2);
            M().FillVertexBuffer(&buffer, vertices, 4, 0);
            M().SetStreamSource(buffer.m_Buffer, 4, 1, 0);
            M().ApplyNamedSetup(i % C3DStates::c_NumNamedSetups);
        }
    };
    std::thread first(textures), second(buffers);
    first.join();
    second.join();
    EXPECT_LE(M().GetTextureCount(), 2);
    for (int32_t i = 0; i < M().GetTextureCount(); ++i)
        EXPECT_EQ(M().GetTextureSlot(i).Texture, nullptr);
    EXPECT_EQ(M().GetMemoryCounter(1), 0u);
    EXPECT_EQ(M().GetStreamBuffer(1), nullptr);
}

// A failed load must not keep the slot it took. With 1001 failures in a row a leak would be plain,
// yet at most one slot may exist afterwards and the next texture must get number 0.
TEST_F(C3DManagerTest, FailedLoadsGiveTheirSlotBack)
{
    ASSERT_TRUE(Start());
    for (int i = 0; i < 1001; ++i)
        ASSERT_EQ(M().LoadTexture(u"/nowhere/missing.png"), -1);
    EXPECT_LE(M().GetTextureCount(), 1);
    const int32_t slot = M().CreateTexture(4, 4, TTexture::texPlain, gfA8R8G8B8);
    EXPECT_EQ(slot, 0);
    M().ReleaseTexture(slot);
}

TEST_F(C3DManagerTest, AFullSlotTableRefusesInsteadOfStopping)
{
    ASSERT_TRUE(Start());
    std::vector<int32_t> slots;
    // The table gives out one slot fewer than MAX_DEVICE_TEXTURES, in ascending order while none
    // are freed.
    for (int32_t i = 0; i < C3DManager::MAX_DEVICE_TEXTURES - 1; ++i)
    {
        slots.push_back(M().CreateTexture(1, 1, TTexture::texPlain, gfA8R8G8B8));
        ASSERT_EQ(slots.back(), i);
    }
    // Running out is an ordinary failure here: both ways of getting a slot return -1 and the
    // process goes on.
    EXPECT_EQ(M().CreateTexture(1, 1, TTexture::texPlain, gfA8R8G8B8), -1);
    EXPECT_EQ(M().LoadTexture(u"/nowhere/else.png"), -1);
    EXPECT_TRUE(m_Log.Contains("No device texture slot left"));
    // Freeing a slot in the middle makes the table usable again, and that very number comes back.
    // It is in use once more when the final loop releases it.
    M().ReleaseTexture(slots[500]);
    EXPECT_EQ(M().CreateTexture(1, 1, TTexture::texPlain, gfA8R8G8B8), 500);
    for (int32_t slot : slots)
        M().ReleaseTexture(slot);
}

// Follows a mutable buffer through growth. Four vertices of 4 bytes count as 16 bytes; writing two
// at position 6 needs room for 8, so the counter moves to 32.
TEST_F(C3DManagerTest, MutableBuffersGrowAndKeepTheirVertices)
{
    ASSERT_TRUE(Start());
    TVertexBuffer buffer;
    M().CreateVertexBuffer(&buffer, TVertexBuffer::bufMutable, 0, 4, 4);
    EXPECT_EQ(M().GetMemoryCounter(1), 16u);
    const uint32_t first[4] = {1, 2, 3, 4};
    M().FillVertexBuffer(&buffer, first, 4, 0);
    const uint32_t later[2] = {7, 8};
    M().FillVertexBuffer(&buffer, later, 2, 6);
    EXPECT_EQ(buffer.m_Capacity, 8);
    EXPECT_EQ(buffer.m_NumVertices, 8);
    EXPECT_EQ(M().GetMemoryCounter(1), 32u);
    std::vector<uint32_t> contents(8);
    std::memcpy(contents.data(), buffer.m_Buffer->GetMemory().data(), 32);
    // The old vertices survive the move, and positions 4 and 5, which nothing wrote, read as zero.
    EXPECT_EQ(contents, (std::vector<uint32_t>{1, 2, 3, 4, 0, 0, 7, 8}));
    EXPECT_TRUE(m_Log.Contains("Reallocate vertex buffer from 4 to 2"));
    // An overwrite inside keeps the count.
    M().FillVertexBuffer(&buffer, later, 2, 0);
    EXPECT_EQ(buffer.m_NumVertices, 8);
    M().DestroyVertexBuffer(&buffer);
    EXPECT_EQ(M().GetMemoryCounter(1), 0u);
}

// Unlike a mutable buffer, a static one takes its vertex count from the latest fill: 3 after 6,
// with the capacity unchanged.
TEST_F(C3DManagerTest, StaticFillsSetTheCountAndReleaseUnbindsStreams)
{
    ASSERT_TRUE(Start());
    TVertexBuffer buffer;
    MakeRhwBuffer(buffer, 6);
    EXPECT_EQ(buffer.m_NumVertices, 6);
    const TRhw three[3] = {};
    M().FillVertexBuffer(&buffer, three, 3, 0);
    EXPECT_EQ(buffer.m_NumVertices, 3);
    EXPECT_EQ(buffer.m_Capacity, 6);
    // One buffer on two streams at different offsets. Releasing it has to clear both, in the
    // mirror and on the device, or a later draw would refer to a dead buffer.
    M().SetStreamSource(buffer.m_Buffer, sizeof(TRhw), 2, 0);
    M().SetStreamSource(buffer.m_Buffer, sizeof(TRhw), 5, 40);
    ASSERT_EQ(Rec().GetStream(2).m_Buffer, buffer.m_Buffer);
    M().ReleaseVertexBuffer(&buffer);
    EXPECT_EQ(buffer.m_Buffer, nullptr);
    EXPECT_EQ(M().GetStreamBuffer(2), nullptr);
    EXPECT_EQ(M().GetStreamBuffer(5), nullptr);
    EXPECT_EQ(Rec().GetStream(2).m_Buffer, nullptr);
    EXPECT_EQ(Rec().GetStream(5).m_Buffer, nullptr);
    // Releasing drops the device buffer but keeps the record registered with its size and format,
    // which is what lets the next fill create it again.
    EXPECT_GE(buffer.m_RegistryIndex, 0);
    // Filling again creates it again.
    M().FillVertexBuffer(&buffer, three, 3, 0);
    EXPECT_NE(buffer.m_Buffer, nullptr);
}

TEST_F(C3DManagerTest, TheRegistryGrowsInTensAndReusesFreedEntries)
{
    ASSERT_TRUE(Start());
    // Held by pointer because the manager is given each record's address, which a growing vector
    // of records would change.
    std::vector<std::unique_ptr<TVertexBuffer>> buffers;
    for (int i = 0; i < 11; ++i)
    {
        buffers.push_back(std::make_unique<TVertexBuffer>());
        M().CreateVertexBuffer(buffers.back().get(), TVertexBuffer::bufStatic, c_RhwFvf, sizeof(TRhw), 0);
        EXPECT_EQ(buffers.back()->m_RegistryIndex, i);
        // The eleventh record overflows the first ten entries and extends the registry by another
        // ten.
        EXPECT_EQ(M().GetVertexBufferRegistrySize(), i < 10 ? 10 : 20);
    }
    buffers[3].reset();  // the record's destructor gives its entry back
    TVertexBuffer again;
    M().CreateVertexBuffer(&again, TVertexBuffer::bufStatic, c_RhwFvf, sizeof(TRhw), 0);
    EXPECT_EQ(again.m_RegistryIndex, 3);
    // Eleven were registered, one was freed and its entry taken again, so neither the count nor
    // the size moves.
    EXPECT_EQ(M().GetRegisteredVertexBufferCount(), 11);
    EXPECT_EQ(M().GetVertexBufferRegistrySize(), 20);
}

// A single quad is four vertices of a strip and needs no index buffer. From two quads up, a shared
// index buffer is built, large enough for the biggest request so far.
TEST_F(C3DManagerTest, QuadsDrawAStripForOneAndIndexedListsForMore)
{
    ASSERT_TRUE(Start());
    TVertexBuffer buffer;
    MakeRhwBuffer(buffer, 16);
    M().DrawQuads(&buffer, 1, 4);
    ASSERT_EQ(Rec().GetDraws().size(), 1u);
    EXPECT_EQ(Rec().GetDraws()[0].m_Type, gptTriangleStrip);
    EXPECT_EQ(Rec().GetDraws()[0].m_StartVertex, 4u);
    EXPECT_EQ(Rec().GetDraws()[0].m_PrimitiveCount, 2u);
    EXPECT_EQ(M().GetQuadIndexBuffer(), nullptr);

    M().DrawQuads(&buffer, 3, 4);
    ASSERT_EQ(Rec().GetDraws().size(), 2u);
    const TGfxDrawCall& list = Rec().GetDraws()[1];
    EXPECT_TRUE(list.m_Indexed);
    EXPECT_EQ(list.m_Type, gptTriangleList);
    // The first vertex goes into the draw's base vertex, so the shared indices can start at 0 for
    // any position in the buffer.
    EXPECT_EQ(list.m_BaseVertex, 4);
    EXPECT_EQ(list.m_NumVertices, 12u);
    EXPECT_EQ(list.m_PrimitiveCount, 6u);
    ASSERT_NE(M().GetQuadIndexBuffer(), nullptr);
    // Quad q uses 4q plus 0, 1, 2 and 1, 3, 2. Three quads make 18 indices, 6 triangles.
    EXPECT_EQ(Indices(M().GetQuadIndexBuffer()),
              (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6, 8, 9, 10, 9, 11, 10}));
    EXPECT_TRUE(m_Log.Contains("C3DManager::DrawQuads created quad buffer of size 3"));
    // Fewer quads reuse the buffer; more rebuild it.
    CGfxIndexBuffer* built = M().GetQuadIndexBuffer();
    M().DrawQuads(&buffer, 2, 0);
    EXPECT_EQ(M().GetQuadIndexBuffer(), built);
    M().DrawQuads(&buffer, 4, 0);
    // Compares the capacity and not the pointer, since a new buffer could be given the old one's
    // address.
    EXPECT_EQ(M().GetQuadIndexCapacity(), 4);
}

TEST_F(C3DManagerTest, SquaresFollowTheGridIndexFormula)
{
    ASSERT_TRUE(Start());
    TVertexBuffer buffer;
    // 289 is 17 * 17, the corner points of one 16x16 grid, so there is room for two of the larger
    // size.
    MakeRhwBuffer(buffer, 2 * 289);
    M().DrawSquares(&buffer, 3, 2, 0);
    ASSERT_EQ(Rec().GetDraws().size(), 1u);
    // Two 3x3 grids have 2 * 16 corner points and 2 * 9 cells of two triangles each.
    EXPECT_EQ(Rec().GetDraws()[0].m_NumVertices, 32u);
    EXPECT_EQ(Rec().GetDraws()[0].m_PrimitiveCount, 36u);
    EXPECT_TRUE(m_Log.Contains("C3DManager::DrawSquares created Square buffer of size 2 for square size 3"));
    for (const int32_t n : {3, 16})
    {
        SCOPED_TRACE(n);
        M().DrawSquares(&buffer, n, 2, 0);
        const std::vector<uint16_t> indices = Indices(M().GetSquareIndexBuffer(n));
        ASSERT_EQ(indices.size(), size_t(2 * n * n * 6));
        size_t i = 0;
        for (int32_t j = 0; j < 2; ++j)
        {
            for (int32_t k = 0; k < n; ++k)
            {
                for (int32_t l = 0; l < n; ++l)
                {
                    // The top left corner of a cell. For n = 3, the third cell in the first row of
                    // the second grid has d = 16 + 2 = 18, with triangles 18, 19, 22 and 19, 23,
                    // 22.
                    const int32_t d = j * (n + 1) * (n + 1) + k * (n + 1) + l;
                    const int32_t expected[6] = {d, d + 1, d + n + 1, d + 1, d + n + 2, d + n + 1};
                    for (int32_t e : expected)
                        ASSERT_EQ(indices[i++], e) << "grid " << j << " row " << k << " column " << l;
                }
            }
        }
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each grid size has an index buffer of its own, and a size without one stops the process.
    EXPECT_DEATH(M().DrawSquares(&buffer, 5, 1, 0), "Unsupported square size");
}

// Indices are 16 bits wide, so a draw can reach 65536 vertices at most. Larger requests are split
// into draws that reuse the same indices with a higher base vertex.
TEST_F(C3DManagerTest, DrawsBeyondSixteenBitIndicesGoOutInPieces)
{
    ASSERT_TRUE(Start());
    TVertexBuffer quads;
    const int32_t numQuads = C3DManager::c_MaxQuadsPerDraw + 10;
    MakeRhwBuffer(quads, 4 * numQuads + 8);
    M().DrawQuads(&quads, numQuads, 8);
    ASSERT_EQ(Rec().GetDraws().size(), 2u);
    EXPECT_EQ(Rec().GetDraws()[0].m_BaseVertex, 8);
    EXPECT_EQ(Rec().GetDraws()[0].m_PrimitiveCount, uint32_t(2 * C3DManager::c_MaxQuadsPerDraw));
    // The second piece starts where the first ended, past the 8 vertices skipped at the front. Its
    // 10 quads give 40 vertices and 20 triangles.
    EXPECT_EQ(Rec().GetDraws()[1].m_BaseVertex, 8 + 4 * C3DManager::c_MaxQuadsPerDraw);
    EXPECT_EQ(Rec().GetDraws()[1].m_NumVertices, 40u);
    EXPECT_EQ(Rec().GetDraws()[1].m_PrimitiveCount, 20u);
    EXPECT_EQ(M().GetQuadIndexCapacity(), C3DManager::c_MaxQuadsPerDraw);
    const std::vector<uint16_t> indices = Indices(M().GetQuadIndexBuffer());
    // The last quad's indices end with its third corner, one below its highest index, 65535. So a
    // full draw uses the whole 16-bit range.
    EXPECT_EQ(indices.back(), 65534);

    struct TCase
    {
        int32_t m_Size;
        // The most whole grids that fit in 65536 vertices. Size 16 has 289 points a grid: 226
        // grids make 65314 and 227 would make 65603. Size 3 has 16 points, and 4096 grids fit
        // exactly.
        int32_t m_PerDraw;
    } sizes[] = {{16, 226}, {3, 4096}};
    for (const TCase& c : sizes)
    {
        SCOPED_TRACE(c.m_Size);
        EXPECT_EQ(C3DManager::MaxGridsPerDraw(c.m_Size), c.m_PerDraw);
        const int32_t perGrid = (c.m_Size + 1) * (c.m_Size + 1);
        TVertexBuffer grids;
        MakeRhwBuffer(grids, perGrid * (c.m_PerDraw + 4));
        Rec().ClearCalls();
        // The draws are counted from here, so the check holds whatever earlier draws are still in
        // the list.
        const size_t before = Rec().GetDraws().size();
        M().DrawSquares(&grids, c.m_Size, c.m_PerDraw + 4, 0);
        ASSERT_EQ(Rec().GetDraws().size(), before + 2);
        const TGfxDrawCall& second = Rec().GetDraws()[before + 1];
        EXPECT_EQ(second.m_BaseVertex, perGrid * c.m_PerDraw);
        EXPECT_EQ(second.m_PrimitiveCount, uint32_t(2 * c.m_Size * c.m_Size * 4));
        EXPECT_EQ(M().GetSquareIndexCapacity(c.m_Size), c.m_PerDraw);
    }
}

// The record's m_BaseVertex is added to the offset passed in: 2 + 3 gives start vertex 5, and 2 +
// 0 gives 2. The second draw uses the same format and buffer, so only the draw call itself is
// recorded.
TEST_F(C3DManagerTest, DrawVertexBufferBindsOnceAndAddsTheBaseVertex)
{
    ASSERT_TRUE(Start());
    TVertexBuffer buffer;
    MakeRhwBuffer(buffer, 12);
    buffer.m_BaseVertex = 2;
    const TCalls calls = CallsOf(
        [&] {
            M().DrawVertexBuffer(&buffer, nullptr, gptTriangleList, 3, 6, 2);
            M().DrawVertexBuffer(&buffer, nullptr, gptTriangleList, 0, 3, 1);
        },
        {"SetFVF", "SetStreamSource", "DrawPrimitive"});
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "SetFVF 44");
    // The rest of the call holds the buffer's serial number, which is not fixed, so only the
    // beginning is compared.
    EXPECT_EQ(calls[1].rfind("SetStreamSource 0 vb#", 0), 0u);
    EXPECT_EQ(calls[2], "DrawPrimitive 4 5 2");
    EXPECT_EQ(calls[3], "DrawPrimitive 4 2 1");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Offset 12 in a buffer of 12 vertices is the first one out of range.
    EXPECT_DEATH(M().DrawVertexBuffer(&buffer, nullptr, gptTriangleList, 12, 3, 1),
                 "inVertexOffset < inVertexBuffer->m_NumVertices");
}

TEST_F(C3DManagerTest, MultiStreamDrawsBindEveryStreamOfTheDeclaration)
{
    ASSERT_TRUE(Start());
    TVertexBuffer positions, coordinates;
    // 48 zero floats are 192 bytes: exactly the eight 24-byte positions, and more than the 64
    // bytes the coordinates need.
    std::vector<float> data(6 * 8, 0.f);
    M().CreateVertexBuffer(&positions, TVertexBuffer::bufStatic, 0, 24, 8);
    M().FillVertexBuffer(&positions, data.data(), 8, 0);
    M().CreateVertexBuffer(&coordinates, TVertexBuffer::bufStatic, 0, 8, 8);
    M().FillVertexBuffer(&coordinates, data.data(), 8, 0);
    const TVertexBuffer* buffers[2] = {&positions, &coordinates};
    // Offsets are given in vertices, while the device takes bytes: 2 * 24 = 48 for the positions
    // and 1 * 8 = 8 for the coordinates.
    const int32_t offsets[2] = {2, 1};
    M().DrawMultiStream(0, buffers, offsets, nullptr, gptTriangleList, 3, 1);
    EXPECT_EQ(M().GetCurrentDeclaration(), 0);
    EXPECT_EQ(Rec().GetStream(0).m_Offset, 48u);
    EXPECT_EQ(Rec().GetStream(1).m_Offset, 8u);
    EXPECT_EQ(Rec().GetStream(1).m_Stride, 8u);
    ASSERT_EQ(Rec().GetDraws().size(), 1u);
}

struct TResetCase
{
    const char* m_Name;
    bool m_LowMemory;
};

// Runs a whole reset in both memory modes. Normally file textures and static buffers keep their
// device objects. In low-memory mode they do not: the file texture comes back as a new object,
// while static buffers are emptied and left for their owner to fill. Dynamic textures, targets and
// filled mutable buffers are rebuilt by the manager in either mode.
TEST_F(C3DManagerTest, ResetRebuildsWhatDiesWithTheDevice)
{
    for (const TResetCase c : {TResetCase{"managed", false}, TResetCase{"low memory", true}})
    {
        SCOPED_TRACE(c.m_Name);
        ASSERT_TRUE(Start({}, {}, 0, c.m_LowMemory));
        const std::string path = WriteTextureFile("Rock.png", 8, 8, 0xff808080);
        const int32_t file = M().LoadTexture(Utf8ToUtf16(path));
        const int32_t dynamic = M().CreateTexture(8, 8, TTexture::texDynamic, gfA8R8G8B8);
        const int32_t target = M().CreateTexture(8, 8, TTexture::texTarget, gfA8R8G8B8);
        ASSERT_GE(file, 0);
        EXPECT_EQ(M().GetTextureSlot(target).m_Recreated, 1);
        // Serial numbers tell a rebuilt object from a kept one, which addresses cannot do
        // reliably.
        auto serial = [&](int32_t slot) { return M().GetTextureSlot(slot).Texture->GetSerial(); };
        const uint32_t fileSerial = serial(file), dynamicSerial = serial(dynamic), targetSerial = serial(target);

        TVertexBuffer still, moving, unfilled;
        MakeRhwBuffer(still, 4);
        const uint32_t values[3] = {10, 20, 30};
        M().CreateVertexBuffer(&moving, TVertexBuffer::bufMutable, 0, 4, 3);
        M().FillVertexBuffer(&moving, values, 3, 0);
        // Has capacity but no vertices, so there is nothing for a reset to restore; in low-memory
        // mode it ends up without a buffer.
        M().CreateVertexBuffer(&unfilled, TVertexBuffer::bufMutable, 0, 4, 5);
        const uint32_t stillSerial = still.m_Buffer->GetSerial();

        // The mirror full of bindings that a reset must forget.
        M().SetTexture(target, 0);
        M().SetTexture(file, 1);
        M().SetStreamSource(moving.m_Buffer, 4, 3, 0);
        M().SetVertexFormat(0, 1);
        M().ApplyNamedSetup(3);
        M().SetLights(0x3);
        M().SetBlendMode(1);
        // The reset arrives with a texture target still open, so the manager has to let go of that
        // as well.
        M().BeginRenderToTexture(target, nullptr);

        Rec().SimulateDeviceLoss();
        Rec().SimulateDeviceRegain();
        ASSERT_TRUE(M().Reset());

        EXPECT_NE(serial(dynamic), dynamicSerial);
        EXPECT_NE(serial(target), targetSerial);
        EXPECT_EQ(M().GetTextureSlot(dynamic).m_Recreated, 1);
        EXPECT_EQ(M().GetTextureSlot(target).Texture->GetPool(), gpDefault);
        if (c.m_LowMemory)
        {
            EXPECT_NE(serial(file), fileSerial);
            EXPECT_EQ(M().GetTextureSlot(file).Texture->GetPool(), gpDefault);
            // The full chain of an 8x8 texture: 8, 4, 2 and 1.
            EXPECT_EQ(M().GetTextureSlot(file).Texture->GetLevelCount(), 4u);
            // The record is wiped down to its vertex size, so filling it is not enough afterwards;
            // it has to be created again, as is done before the draw below.
            EXPECT_EQ(still.m_VertexSize, 0);
            EXPECT_EQ(still.m_Buffer, nullptr);
            EXPECT_EQ(still.m_NumVertices, 0);
            EXPECT_EQ(still.m_Capacity, 0);
            EXPECT_EQ(unfilled.m_Buffer, nullptr);
        }
        else
        {
            EXPECT_EQ(serial(file), fileSerial);
            EXPECT_EQ(still.m_Buffer->GetSerial(), stillSerial);
            EXPECT_EQ(still.m_VertexSize, sizeof(TRhw));
        }
        ASSERT_NE(moving.m_Buffer, nullptr);
        std::vector<uint32_t> contents(3);
        std::memcpy(contents.data(), moving.m_Buffer->GetMemory().data(), 12);
        // The vertices passed to the earlier fill have to come back with the new buffer, without
        // the caller supplying them again.
        EXPECT_EQ(contents, (std::vector<uint32_t>{10, 20, 30}));
        EXPECT_EQ(moving.m_NumVertices, 3);

        // The reset device has no bindings. A mirror entry that survived would make the manager
        // skip a call the device needs.
        for (uint32_t stage = 0; stage < 8; ++stage)
            EXPECT_EQ(M().GetStageTexture(stage), -1);
        for (uint32_t stream = 0; stream < 8; ++stream)
            EXPECT_EQ(M().GetStreamBuffer(stream), nullptr);
        EXPECT_EQ(M().GetCurrentFvf(), 0u);
        EXPECT_EQ(M().GetCurrentDeclaration(), C3DManager::NoVertexDeclaration);
        EXPECT_EQ(M().GetCurrentSetup(), -2);
        EXPECT_EQ(M().GetLightMask(), 0u);
        // The device came back without blending: asking for it again must reach the device.
        EXPECT_EQ(M().GetBlendMode(), 0);
        M().SetBlendMode(1);
        EXPECT_EQ(Rec().GetRenderState(grsAlphaBlendEnable), 1u);
        M().SetLights(0x1);
        EXPECT_TRUE(Rec().GetState().m_LightEnabled[0]);
        EXPECT_EQ(M().GetNumRenderStates(), 1 + C3DStates::c_NumNamedSetups);
        for (int32_t i = 0; i < C3DStates::c_NumNamedSetups; ++i)
            EXPECT_NE(C3DStates::m_RenderStates[i], -1);
        // Drawing works on the rebuilt device.
        M().ApplyNamedSetup(3);
        M().SetTexture(target, 0);
        if (c.m_LowMemory)
        {
            M().CreateVertexBuffer(&still, TVertexBuffer::bufStatic, c_RhwFvf, sizeof(TRhw), 4);
            const TRhw four[4] = {};
            M().FillVertexBuffer(&still, four, 4, 0);
        }
        M().DrawQuads(&still, 1, 0);

        M().ReleaseTexture(file);
        M().ReleaseTexture(dynamic);
        M().ReleaseTexture(target);
        m_Manager.reset();
    }
}

TEST_F(C3DManagerTest, AResetLeavesNoDefaultPoolResourceBehind)
{
    // The device refuses a reset while any default-pool resource is held: a slot, buffer
    // or block the reset path forgot would stop the process here.
    ASSERT_TRUE(Start({}, {}, 0, true));
    // In low-memory mode static buffers are in the default pool too, so the target and the buffer
    // together cover textures and vertices.
    const int32_t target = M().CreateTexture(16, 16, TTexture::texTarget, gfA8R8G8B8);
    TVertexBuffer buffer;
    MakeRhwBuffer(buffer, 8);
    // A block recorded outside the named set-ups; a reset has to give this one up as well.
    M().BeginStateBlock();
    M().GetDevice()->SetRenderState(grsZEnable, 0);
    EXPECT_GE(M().EndStateBlock(), 0);
    // Repeated because each reset must also release what the previous one rebuilt.
    for (int i = 0; i < 3; ++i)
    {
        Rec().SimulateDeviceLoss();
        Rec().SimulateDeviceRegain();
        ASSERT_TRUE(M().Reset());
    }
    EXPECT_EQ(Rec().TestCooperativeLevel(), grOk);
    M().ReleaseTexture(target);
}

TEST_F(C3DManagerTest, TextDrawsThroughTheFontsAndMeasures)
{
    ASSERT_TRUE(Start());
    const int32_t font = M().CreateFont(16, 0, 400, false, 0, 4, 0, 0, u"Arial");
    EXPECT_EQ(font, 0);
    const int32_t height = M().DrawText(font, u"Quelvaris", TGfxRect{0, 0, 64, 64}, DT_LEFT, 0xffffffff);
    EXPECT_GT(height, 0);
    EXPECT_FALSE(Rec().GetDraws().empty());
    const auto size = M().MeasureText(font, u"Quelvaris", DT_SINGLELINE);
    EXPECT_GT(size.first, 20);
    // Drawing and measuring have to agree on the height of the same line.
    EXPECT_EQ(size.second, height);
    const auto empty = M().MeasureText(font, u"", DT_SINGLELINE);
    // The rectangle (0, 0, 1, 1) shrinks to the nothing it bounds.
    EXPECT_EQ(empty, std::make_pair(0, 0));
    // Asking for the same font again still takes a new entry, so the table fills up and one more
    // request stops the process.
    for (int i = 1; i < C3DManager::MAX_FONTS; ++i)
        EXPECT_EQ(M().CreateFont(12, 0, 400, false, 0, 4, 0, 0, u"Arial"), i);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(M().CreateFont(12, 0, 400, false, 0, 4, 0, 0, u"Arial"), "m_FontCount < MAX_FONTS");
}

TEST_F(C3DManagerTest, RenderToTextureSwapsTheTargetAndReadsItBack)
{
    ASSERT_TRUE(Start());
    const int32_t target = M().CreateTexture(16, 8, TTexture::texTarget, gfA8R8G8B8);
    // Kept only for comparison, to see that ending the texture pass restores exactly this surface.
    CGfxSurface* backBuffer = Rec().GetState().m_RenderTarget;
    M().BeginRenderToTexture(target, nullptr);
    EXPECT_NE(Rec().GetState().m_RenderTarget, backBuffer);
    M().EndRenderToTexture();
    EXPECT_EQ(Rec().GetState().m_RenderTarget, backBuffer);
    // The recording device renders nothing, so the pixels it is to return are queued beforehand,
    // one for each of the 16 * 8.
    Rec().QueueReadBackPixels(std::vector<uint32_t>(16 * 8, 0xff112233));
    CGfxSurface* copy = nullptr;
    M().ReadRenderTarget(target, &copy);
    ASSERT_NE(copy, nullptr);
    TGfxLockedRect locked;
    ASSERT_EQ(copy->LockRect(locked, nullptr, GLOCK_READONLY), grOk);
    EXPECT_EQ(*static_cast<const uint32_t*>(locked.m_Bits), 0xff112233u);
    copy->UnlockRect();
    copy->Release();
    M().ReleaseTexture(target);
}

TEST_F(C3DManagerTest, DepthBiasAndSaturation)
{
    ASSERT_TRUE(Start());
    M().SetDepthBias(5);
    float bias = 0;
    const uint32_t bits = Rec().GetRenderState(grsDepthBias);
    // The bias is a float stored bit for bit in an integer render state; copying the bits recovers
    // it. A setting of 5 becomes -0.0001.
    std::memcpy(&bias, &bits, 4);
    EXPECT_FLOAT_EQ(bias, -0.0001f);
    // 1 is the value before anything is set. The accepted range is 0 to 2, and 3 stops the
    // process.
    EXPECT_EQ(M().GetObjectSaturation(), 1);
    M().SetObjectSaturation(2);
    EXPECT_EQ(M().GetObjectSaturation(), 2);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(M().SetObjectSaturation(3), "inValue >= 0 && inValue <= 2");
}
}  // namespace
