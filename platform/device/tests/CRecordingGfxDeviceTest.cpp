/*
 * Exercises a graphics device that logs its calls as text and keeps resource contents in memory,
 * checking the log, the state it reports and the results it returns for bad input. Each test
 * starts from a fresh 64x48 device, which a test can swap for one with other options. What
 * hardware would decide, such as device loss, query answers and read-back pixels, is staged
 * through the Simulate and Queue calls before the call that reports it. Bindings and state blocks
 * hold their own references, so a resource goes away only once these are gone as well as the
 * caller's.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/device/CGfxBuffers.h"
#include "platform/device/CGfxQuery.h"
#include "platform/device/CGfxStateBlock.h"
#include "platform/device/CGfxSurface.h"
#include "platform/device/CGfxTexture.h"
#include "platform/device/CGfxVertexDeclaration.h"
#include "platform/device/GfxShaderAssembler.h"
#include "platform/device/recording/CRecordingGfxDevice.h"
#include "platform/device/tests/GfxTestHelpers.h"

namespace
{
class CRecordingGfxDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override { Make({}); }
    // Replaces the current device, so a test that wants its own options must call this before
    // creating resources: raw pointers taken from the earlier device would outlive it.
    void Make(const TGfxDeviceOptions& options)
    {
        TGfxPresentParams params;
        params.m_BackBufferWidth = 64;
        params.m_BackBufferHeight = 48;
        m_Device = std::make_unique<CRecordingGfxDevice>(params, options);
    }
    CRecordingGfxDevice& Gfx() { return *m_Device; }

    // Uses EXPECT because gtest's ASSERT cannot return from a non-void function; a failed creation
    // is therefore reported but the test runs on. Four vertices of 28 bytes make a 112-byte
    // buffer. The caller owns the reference and must release it.
    CGfxVertexBuffer* MakeVertices(uint32_t count, TGfxPool pool = gpManaged)
    {
        CGfxVertexBuffer* buffer = nullptr;
        EXPECT_EQ(Gfx().CreateVertexBuffer(count * sizeof(TRhwVertex), GUSAGE_WRITEONLY, c_RhwFvf, pool, &buffer), grOk);
        return buffer;
    }

    std::unique_ptr<CRecordingGfxDevice> m_Device;
};

TEST_F(CRecordingGfxDeviceTest, TheCallTraceOfAShortFrame)
{
    CGfxVertexBuffer* buffer = MakeVertices(4);
    CGfxTexture* texture = MakeTexture(Gfx(), 2, 2, std::vector<uint32_t>(4, 0xffffffff));
    // Creating and filling the resources also goes through the device, so the log is emptied here
    // to let the comparison start exactly at BeginScene.
    Gfx().ClearCalls();
    Gfx().BeginScene();
    Gfx().Clear(GCLEAR_TARGET | GCLEAR_ZBUFFER, 0xff102030, 1.0f, 0);
    Gfx().SetRenderState(grsAlphaBlendEnable, 1);
    Gfx().SetTexture(0, texture);
    Gfx().SetFVF(c_RhwFvf);
    Gfx().SetStreamSource(0, buffer, 0, sizeof(TRhwVertex));
    Gfx().DrawPrimitive(gptTriangleStrip, 0, 2);
    Gfx().EndScene();
    Gfx().Present();
    // The comparison is exact, in order and in text form: enum values appear as numbers and the
    // clear colour as eight hex digits, so renumbering an enum or changing the format breaks it.
    // Serials are read from the objects, as they depend on what was created before.
    const std::vector<std::string> expected = {
        "BeginScene",
        "Clear 3 FF102030 1 0",
        "SetRenderState 27 1",
        "SetTexture 0 tex#" + std::to_string(texture->GetSerial()),
        "SetFVF 144",
        "SetStreamSource 0 vb#" + std::to_string(buffer->GetSerial()) + " 0 28",
        "DrawPrimitive 5 0 2",
        "EndScene",
        "Present",
    };
    EXPECT_EQ(Gfx().GetCalls(), expected);
    ASSERT_EQ(Gfx().GetDraws().size(), 1u);
    // A strip of n triangles reads n + 2 vertices, so two primitives record 4.
    EXPECT_EQ(Gfx().GetDraws()[0].m_NumVertices, 4u);
    EXPECT_EQ(Gfx().GetRenderState(grsAlphaBlendEnable), 1u);
    EXPECT_EQ(Gfx().GetTexture(0), texture);
    EXPECT_EQ(Gfx().GetStream(0).m_Buffer, buffer);
    // The bindings hold references, so they are dropped first and the releases below can really
    // end both objects.
    Gfx().SetTexture(0, nullptr);
    Gfx().SetStreamSource(0, nullptr, 0, 0);
    texture->Release();
    buffer->Release();
}

TEST_F(CRecordingGfxDeviceTest, ResetWaitsForDefaultPoolResourcesAndStateBlocks)
{
    CGfxTexture* managed = MakeTexture(Gfx(), 2, 2, {0xff010203, 0xff040506, 0xff070809, 0xff0a0b0c});
    // The default pool is what makes this texture block the reset; the managed one above stays
    // alive throughout without doing so.
    CGfxTexture* dynamic = MakeTexture(Gfx(), 2, 2, std::vector<uint32_t>(4, 0xffabcdef), gpDefault, GUSAGE_DYNAMIC);
    ASSERT_NE(dynamic, nullptr);
    // Records one state only to have a live block. Its value does not matter here.
    Gfx().BeginStateBlock();
    Gfx().SetRenderState(grsLighting, 0);
    CGfxStateBlock* block = nullptr;
    ASSERT_EQ(Gfx().EndStateBlock(&block), grOk);
    // Set after recording has ended, so it reaches the device itself and gives the reset something
    // to put back to 1.
    Gfx().SetRenderState(grsZWriteEnable, 0);

    const TGfxPresentParams params = Gfx().GetPresentParams();
    // The device moves from lost to not-reset to working. Only SimulateDeviceRegain leaves the
    // first stage, and only a successful Reset leaves the second.
    Gfx().SimulateDeviceLoss();
    EXPECT_EQ(Gfx().Present(), grDeviceLost);
    EXPECT_EQ(Gfx().TestCooperativeLevel(), grDeviceLost);
    EXPECT_EQ(Gfx().Reset(params), grDeviceLost);  // not yet
    Gfx().SimulateDeviceRegain();
    EXPECT_EQ(Gfx().TestCooperativeLevel(), grDeviceNotReset);
    EXPECT_EQ(Gfx().Reset(params), grInvalidCall);  // the dynamic texture lives
    // The two blockers are released one at a time, with a Reset tried between them, so that each
    // is shown to refuse the reset by itself.
    EXPECT_EQ(dynamic->Release(), 0u);
    EXPECT_EQ(Gfx().Reset(params), grInvalidCall);  // the state block lives
    EXPECT_EQ(block->Release(), 0u);
    ASSERT_EQ(Gfx().Reset(params), grOk);
    EXPECT_EQ(Gfx().TestCooperativeLevel(), grOk);
    EXPECT_EQ(Gfx().GetRenderState(grsZWriteEnable), 1u);  // states back at their defaults
    EXPECT_EQ(Gfx().Present(), grOk);

    // Managed contents survive.
    TGfxLockedRect locked;
    ASSERT_EQ(managed->LockRect(0, locked, nullptr, GLOCK_READONLY), grOk);
    uint32_t texel;
    // One pitch down and 4 bytes in is row 1, column 1 of the 2x2 texture: the fourth value given
    // to MakeTexture.
    std::memcpy(&texel, static_cast<const uint8_t*>(locked.m_Bits) + locked.m_Pitch + 4, 4);
    EXPECT_EQ(texel, 0xff0a0b0cu);
    managed->UnlockRect(0);
    managed->Release();

    // A default-pool texture made again starts without the old contents.
    CGfxTexture* again = nullptr;
    ASSERT_EQ(Gfx().CreateTexture(2, 2, 1, 0, gfA8R8G8B8, gpDefault, &again), grOk);
    ASSERT_EQ(again->LockRect(0, locked, nullptr, 0), grOk);
    std::memcpy(&texel, locked.m_Bits, 4);
    // Checks only that the old texel is gone; what a new default-pool texture holds is left open.
    EXPECT_NE(texel, 0xffabcdefu);
    again->UnlockRect(0);
    again->Release();
}

TEST_F(CRecordingGfxDeviceTest, ABindingKeepsAReleasedResourceUntilUnbound)
{
    CGfxTexture* texture = MakeTexture(Gfx(), 2, 2, std::vector<uint32_t>(4, 0));
    Gfx().SetTexture(1, texture);
    EXPECT_EQ(texture->Release(), 0u);  // the answer counts the caller's only
    // FindCall answers -1 when nothing in the log matches, so the texture still exists although
    // the caller's count is 0.
    EXPECT_EQ(Gfx().FindCall("Destroy"), -1);
    EXPECT_EQ(Gfx().GetTexture(1), texture);
    // Gives up the last reference. From here on the texture pointer must not be used.
    Gfx().SetTexture(1, nullptr);
    EXPECT_NE(Gfx().FindCall("Destroy tex#"), -1);
}

TEST_F(CRecordingGfxDeviceTest, LocksHandBackTheResourcesMemory)
{
    CGfxTexture* texture = nullptr;
    ASSERT_EQ(Gfx().CreateTexture(8, 4, 2, 0, gfA8R8G8B8, gpManaged, &texture), grOk);
    EXPECT_EQ(texture->GetLevelCount(), 2u);
    // Edges are left, top, right, bottom, with right and bottom exclusive: columns 2 and 3 of rows
    // 1 and 2.
    TGfxRect rect{2, 1, 4, 3};
    TGfxLockedRect locked;
    ASSERT_EQ(texture->LockRect(0, locked, &rect, 0), grOk);
    // The pitch is that of the whole level, 8 texels of 4 bytes, even though the locked rectangle
    // is 2 texels wide.
    EXPECT_EQ(locked.m_Pitch, 32);
    std::memset(locked.m_Bits, 0x7f, 4);
    TGfxLockedRect twice;
    // A level takes one lock at a time; the first must be closed by UnlockRect before the next can
    // succeed.
    EXPECT_EQ(texture->LockRect(0, twice, nullptr, 0), grInvalidCall);
    texture->UnlockRect(0);
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, GLOCK_READONLY), grOk);
    const uint8_t* bytes = static_cast<const uint8_t*>(locked.m_Bits);
    // The partial lock's pointer began at byte 32 + 8 = 40. Byte 36, one texel to the left, still
    // has the zero a new texture starts with.
    EXPECT_EQ(bytes[1 * 32 + 2 * 4], 0x7f);  // row 1, column 2
    EXPECT_EQ(bytes[1 * 32 + 1 * 4], 0);
    texture->UnlockRect(0);
    // The right edge 9 lies beyond the width of 8, so the rectangle is refused rather than
    // clipped.
    TGfxRect outside{6, 0, 9, 1};
    EXPECT_EQ(texture->LockRect(0, locked, &outside, 0), grInvalidCall);
    EXPECT_EQ(texture->LockRect(0, locked, nullptr, GLOCK_DISCARD), grInvalidCall);  // not dynamic
    texture->Release();

    CGfxTexture* dynamic = nullptr;
    ASSERT_EQ(Gfx().CreateTexture(4, 4, 1, GUSAGE_DYNAMIC, gfA8R8G8B8, gpDefault, &dynamic), grOk);
    ASSERT_EQ(dynamic->LockRect(0, locked, nullptr, GLOCK_DISCARD), grOk);
    // Discard overwrites the memory with something non-zero, so code that wrongly counts on the
    // old contents shows up in tests.
    EXPECT_NE(static_cast<const uint8_t*>(locked.m_Bits)[0], 0);  // undefined, not the old zeros
    dynamic->UnlockRect(0);
    dynamic->Release();

    CGfxTexture* target = nullptr;
    ASSERT_EQ(Gfx().CreateTexture(4, 4, 1, GUSAGE_RENDERTARGET, gfA8R8G8B8, gpDefault, &target), grOk);
    EXPECT_EQ(target->LockRect(0, locked, nullptr, 0), grInvalidCall);
    target->Release();

    CGfxVertexBuffer* buffer = MakeVertices(2);
    void* data = nullptr;
    // Offset and size are in bytes, so this locks the second of the two vertices; bytes 27 and 28
    // below are the two sides of that boundary.
    ASSERT_EQ(buffer->Lock(28, 28, &data, 0), grOk);
    std::memset(data, 0x11, 28);
    buffer->Unlock();
    EXPECT_EQ(buffer->GetMemory()[27], 0);
    EXPECT_EQ(buffer->GetMemory()[28], 0x11);
    // 30 + 28 = 58 runs past the 56-byte buffer. The pointer still held the earlier lock's
    // address, so the null check proves that a refused lock clears it.
    EXPECT_EQ(buffer->Lock(30, 28, &data, 0), grInvalidCall);
    EXPECT_EQ(data, nullptr);
    buffer->Release();
}

TEST_F(CRecordingGfxDeviceTest, DrawRangeRefusals)
{
    CGfxVertexBuffer* buffer = MakeVertices(4);
    CGfxIndexBuffer* indices = nullptr;
    ASSERT_EQ(Gfx().CreateIndexBuffer(6 * 2, 0, gfIndex16, gpManaged, &indices), grOk);
    void* data = nullptr;
    // A size of 0 asks for the whole buffer, here 12 bytes for six 16-bit indices.
    ASSERT_EQ(indices->Lock(0, 0, &data, 0), grOk);
    const uint16_t values[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(data, values, sizeof values);
    indices->Unlock();
    struct TCase
    {
        const char* m_Name;
        bool m_Bind;
        bool m_Indexed;
        int32_t m_Base;
        uint32_t m_Start;
        uint32_t m_Primitives;
        TGfxResult m_Result;
    };
    // The strip starting at vertex 1 needs vertices 1 to 4, but the buffer ends at 3. Two
    // triangles from index 3 need 3 + 6 = 9 indices out of 6. Base 1 turns index 3 into vertex 4,
    // and base -1 turns index 0 into vertex -1.
    const TCase cases[] = {
        {"all four vertices", true, false, 0, 0, 2, grOk},
        {"one vertex past the end", true, false, 0, 1, 2, grInvalidCall},
        {"no vertex format", false, false, 0, 0, 1, grInvalidCall},
        {"indexed inside", true, true, 0, 0, 2, grOk},
        {"indexed past the index buffer", true, true, 0, 3, 2, grInvalidCall},
        {"base vertex pushes index 3 out", true, true, 1, 0, 2, grInvalidCall},
        {"negative base vertex", true, true, -1, 0, 1, grInvalidCall},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Only the format depends on m_Bind; stream and indices are bound in each case, so the
        // missing format is the sole reason for that refusal.
        Gfx().SetFVF(c.m_Bind ? c_RhwFvf : 0);
        Gfx().SetStreamSource(0, buffer, 0, sizeof(TRhwVertex));
        Gfx().SetIndices(indices);
        // All cases share one device and its totals keep growing, so each case compares against
        // figures taken just before its own draw.
        const size_t draws = Gfx().GetDraws().size();
        const uint64_t counted = Gfx().GetDrawCount(), primitives = Gfx().GetPrimitiveCount();
        const TGfxResult result = c.m_Indexed
                                      ? Gfx().DrawIndexedPrimitive(gptTriangleList, c.m_Base, 0, 4, c.m_Start, c.m_Primitives)
                                      : Gfx().DrawPrimitive(gptTriangleStrip, c.m_Start, c.m_Primitives);
        EXPECT_EQ(result, c.m_Result);
        EXPECT_EQ(Gfx().GetDraws().size(), draws + (c.m_Result == grOk ? 1 : 0));
        // The frame figures count only what reached the backend.
        EXPECT_EQ(Gfx().GetDrawCount(), counted + (c.m_Result == grOk ? 1 : 0));
        EXPECT_EQ(Gfx().GetPrimitiveCount(), primitives + (c.m_Result == grOk ? c.m_Primitives : 0));
    }
    // A declaration's streams count too: stream 1 unbound refuses the draw.
    const TGfxVertexElement elements[] = {{0, 0, gdtFloat3, gduPosition, 0}, {1, 0, gdtFloat2, gduTexCoord, 0}};
    CGfxVertexDeclaration* declaration = nullptr;
    ASSERT_EQ(Gfx().CreateVertexDeclaration(elements, 2, &declaration), grOk);
    Gfx().SetVertexDeclaration(declaration);
    // Stream 0 is still bound from the loop, which leaves the missing stream 1 as the only cause
    // of the refusal.
    EXPECT_EQ(Gfx().DrawPrimitive(gptTriangleList, 0, 1), grInvalidCall);
    // A stride of 8 fits the two floats the declaration reads from this stream; three vertices
    // take 24 of the buffer's 112 bytes.
    Gfx().SetStreamSource(1, buffer, 0, 8);
    EXPECT_EQ(Gfx().DrawPrimitive(gptTriangleList, 0, 1), grOk);
    Gfx().SetVertexDeclaration(nullptr);
    Gfx().SetStreamSource(0, nullptr, 0, 0);
    Gfx().SetStreamSource(1, nullptr, 0, 0);
    Gfx().SetIndices(nullptr);
    declaration->Release();
    indices->Release();
    buffer->Release();
}

TEST_F(CRecordingGfxDeviceTest, CapabilityOverrides)
{
    TGfxDeviceOptions options;
    // The hook edits the caps at construction, and the calls below show that the device enforces
    // the edited values instead of merely reporting them.
    options.m_AdjustCaps = [](TGfxCaps& caps) {
        caps.m_MaxStreams = 1;
        caps.m_StreamOffset = false;
        caps.m_DynamicTextures = false;
        caps.m_MaxTextureWidth = 1024;
    };
    Make(options);
    EXPECT_EQ(Gfx().GetDeviceCaps().m_MaxStreams, 1u);
    CGfxVertexBuffer* buffer = MakeVertices(4);
    // With one stream allowed, index 0 is the only valid one. The next call fails on its non-zero
    // offset alone, as the call after it succeeds with offset 0.
    EXPECT_EQ(Gfx().SetStreamSource(1, buffer, 0, 28), grInvalidCall);
    EXPECT_EQ(Gfx().SetStreamSource(0, buffer, 28, 28), grInvalidCall);
    EXPECT_EQ(Gfx().SetStreamSource(0, buffer, 0, 28), grOk);
    CGfxTexture* texture = nullptr;
    EXPECT_EQ(Gfx().CreateTexture(4, 4, 1, GUSAGE_DYNAMIC, gfA8R8G8B8, gpDefault, &texture), grInvalidCall);
    EXPECT_EQ(Gfx().CreateTexture(2048, 4, 1, 0, gfA8R8G8B8, gpManaged, &texture), grInvalidCall);
    // Both failed creations, the dynamic one and the one 2048 wide against a limit of 1024, leave
    // the output pointer null, so there is nothing to release.
    EXPECT_EQ(texture, nullptr);
    Gfx().SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

TEST_F(CRecordingGfxDeviceTest, QueuedAnswersForQueriesMultisampleAndReadBack)
{
    // Starts at 99 so that the 0 below must have been written by the call that refuses.
    uint32_t levels = 99;
    EXPECT_EQ(Gfx().CheckDeviceMultiSampleType(gfX8R8G8B8, true, gmsNonMaskable, &levels), grNotSupported);
    EXPECT_EQ(levels, 0u);
    Gfx().QueueMultisampleAnswer(gmsNonMaskable, 4);
    EXPECT_EQ(Gfx().CheckDeviceMultiSampleType(gfX8R8G8B8, true, gmsNonMaskable, &levels), grOk);
    EXPECT_EQ(levels, 4u);

    CGfxQuery* query = nullptr;
    ASSERT_EQ(Gfx().CreateQuery(gqtOcclusion, &query), grOk);
    // The second argument is how many polls answer grNotReady before the value 100 is handed out.
    // Polling before Issue fails without using up any of them.
    Gfx().QueueQueryResult(100, 2);
    uint32_t count = 0;
    EXPECT_EQ(query->GetData(count), grInvalidCall);  // never issued
    query->Issue(GISSUE_BEGIN);
    query->Issue(GISSUE_END);
    EXPECT_EQ(query->GetData(count), grNotReady);
    EXPECT_EQ(query->GetData(count), grNotReady);
    EXPECT_EQ(query->GetData(count), grOk);
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(query->GetData(count), grOk);  // the answer stays
    query->Issue(GISSUE_BEGIN);
    query->Issue(GISSUE_END);
    // The query was issued again and is pending when the device goes, so its poll reports the loss
    // instead of grNotReady.
    Gfx().SimulateDeviceLoss();
    EXPECT_EQ(query->GetData(count), grDeviceLost);
    query->Release();

    // Regain and Reset must both succeed before the read-back part, in that order.
    Gfx().SimulateDeviceRegain();
    ASSERT_EQ(Gfx().Reset(Gfx().GetPresentParams()), grOk);
    CGfxSurface* backBuffer = nullptr;
    ASSERT_EQ(Gfx().GetBackBuffer(&backBuffer), grOk);
    CGfxSurface* memory = nullptr;
    ASSERT_EQ(Gfx().CreateOffscreenPlainSurface(64, 48, gfA8R8G8B8, gpSystemMem, &memory), grOk);
    // Two pixels are queued for a 64x48 surface; the rest of the copy is filled with zeros, which
    // the third pixel checks.
    Gfx().QueueReadBackPixels({0x11223344, 0x55667788});
    ASSERT_EQ(Gfx().GetRenderTargetData(backBuffer, memory), grOk);
    TGfxLockedRect locked;
    ASSERT_EQ(memory->LockRect(locked, nullptr, GLOCK_READONLY), grOk);
    uint32_t pixels[3];
    std::memcpy(pixels, locked.m_Bits, sizeof pixels);
    EXPECT_EQ(pixels[0], 0x11223344u);
    EXPECT_EQ(pixels[1], 0x55667788u);
    EXPECT_EQ(pixels[2], 0u);
    memory->UnlockRect();
    CGfxSurface* wrongSize = nullptr;
    ASSERT_EQ(Gfx().CreateOffscreenPlainSurface(32, 48, gfA8R8G8B8, gpSystemMem, &wrongSize), grOk);
    // The destination must match the source's size: 32 columns cannot take the back buffer's 64.
    EXPECT_EQ(Gfx().GetRenderTargetData(backBuffer, wrongSize), grInvalidCall);
    wrongSize->Release();
    memory->Release();
    backBuffer->Release();
}

TEST_F(CRecordingGfxDeviceTest, StateBlockRecordsWithoutApplyingAndHoldsItsTexture)
{
    CGfxTexture* texture = MakeTexture(Gfx(), 1, 1, {0xffffffff});
    ASSERT_EQ(Gfx().BeginStateBlock(), grOk);
    // Recordings do not nest, and the refused second call leaves the first one running.
    EXPECT_EQ(Gfx().BeginStateBlock(), grInvalidCall);
    // The value 0 differs from the 1 this stage starts with, so the checks can tell a recorded
    // state from an applied one.
    Gfx().SetTextureStageState(1, gtssTexCoordIndex, 0);
    Gfx().SetTexture(2, texture);
    CGfxStateBlock* block = nullptr;
    ASSERT_EQ(Gfx().EndStateBlock(&block), grOk);
    EXPECT_EQ(Gfx().GetTextureStageState(1, gtssTexCoordIndex), 1u);
    EXPECT_EQ(Gfx().GetTexture(2), nullptr);
    texture->Release();  // the block keeps it
    ASSERT_EQ(block->Apply(), grOk);
    EXPECT_EQ(Gfx().GetTextureStageState(1, gtssTexCoordIndex), 0u);
    EXPECT_EQ(Gfx().GetTexture(2), texture);
    // After Apply both the stage and the block hold the texture, so both must let go before its
    // destruction shows in the log.
    Gfx().SetTexture(2, nullptr);
    block->Release();
    EXPECT_NE(Gfx().FindCall("Destroy tex#"), -1);
}

TEST_F(CRecordingGfxDeviceTest, PixelShadersAreNotOffered)
{
    // A non-null dummy that is never dereferenced; it lets the null check below prove that the
    // failed creation cleared the pointer.
    CGfxPixelShader* shader = reinterpret_cast<CGfxPixelShader*>(1);
    const uint32_t code[] = {0xffff0101, 0x0000ffff};
    EXPECT_EQ(Gfx().CreatePixelShader(code, &shader), grNotSupported);
    EXPECT_EQ(shader, nullptr);
    // Setting null means no shader, which stays allowed even though none can be created.
    EXPECT_EQ(Gfx().SetPixelShader(nullptr), grOk);
    EXPECT_EQ(Gfx().SetVertexShader(nullptr), grOk);
    EXPECT_EQ(Gfx().GetDeviceCaps().m_PixelShaderVersion, 0u);
    // Filled beforehand so that the emptiness check shows the failed call clears old contents.
    std::vector<uint32_t> assembled = {1, 2};
    EXPECT_EQ(AssembleShaderFromFile("../datafiles/media/water.psh", assembled), grNotSupported);
    EXPECT_TRUE(assembled.empty());
}
}  // namespace
