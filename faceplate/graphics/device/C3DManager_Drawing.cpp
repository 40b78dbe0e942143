/*
 * Passes drawing state and draw calls on to the graphics device while remembering what was last
 * set, such as stage textures, blend mode, lights, vertex format, streams and indices. Several
 * setters compare a request with that memory and skip a repeat, so device state changed by another
 * path leaves the memory stale. Draw methods bind format, streams and indices through these
 * setters, then issue the call, splitting large quad and grid batches to fit 16-bit indices.
 * Methods holding CLock call others that take it again, so the lock must let its holder re-enter.
 */
#include <algorithm>
#include <bit>

#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/device/C3DStates.h"
#include "groundwork/logger/Assert.h"
#include "platform/device/CGfxBuffers.h"
#include "platform/device/CGfxStateBlock.h"
#include "platform/device/CGfxSurface.h"
#include "platform/device/CGfxTexture.h"
#include "platform/font/CGfxFont.h"
#include "platform/font/FontFormat.h"

namespace
{
// Maps a grid size to its place in m_SquareIndices and m_SquareCapacity. Sizes other than 3 and 16
// give -1, which the getters turn into null or 0 and DrawSquares stops on.
int32_t SquareSlot(int32_t squareSize)
{
    return squareSize == 3 ? 0 : squareSize == 16 ? 1
                                                  : -1;
}
}  // namespace

// Appends a font and returns its index in m_Fonts, the handle that DrawText and MeasureText take.
// Equal requests are not merged: each call uses up one of the MAX_FONTS places. An empty
// fontFolder selects c_DefaultFontFolder.
int32_t C3DManager::CreateFont(int32_t height, uint32_t width, uint32_t weight, bool italic, uint32_t charSet,
                               uint32_t outputPrecision, uint32_t quality, uint32_t pitchAndFamily,
                               std::u16string_view faceName, std::string_view fontFolder)
{
    CLock hold(*this);
    QV_ASSERT(m_FontCount < MAX_FONTS, lmGraphics);
    CGfxFont* font = nullptr;
    const TGfxResult hr = CGfxFont::Create(*m_Device, height, width, weight, 1, italic, charSet, outputPrecision,
                                           quality, pitchAndFamily, faceName, &font,
                                           fontFolder.empty() ? std::string_view(c_DefaultFontFolder) : fontFolder);
    QV_ASSERT_TEXT(hr == grOk, "SUCCEEDED(hr)", lmGraphics);
    m_Fonts[m_FontCount] = font;
    return m_FontCount++;
}

void C3DManager::ResetFontState()
{
    CLock hold(*this);
    m_CurrentFont = -1;
}

int32_t C3DManager::DrawText(int32_t font, std::u16string_view text, const TGfxRect& rect, uint32_t format,
                             uint32_t argb)
{
    CLock hold(*this);
    QV_ASSERT(font >= 0 && font < m_FontCount, lmGraphics);
    m_CurrentFont = font;
    TGfxRect target = rect;
    return m_Fonts[font]->DrawText(text, target, format, argb);
}

// Gets the size by running the normal text call with DT_CALCRECT, which writes the needed extent
// into rect instead of drawing. The colour therefore has no effect, and m_CurrentFont is left
// alone.
std::pair<int32_t, int32_t> C3DManager::MeasureText(int32_t font, std::u16string_view text, uint32_t format)
{
    CLock hold(*this);
    QV_ASSERT(font >= 0 && font < m_FontCount, lmGraphics);
    TGfxRect rect{0, 0, 1, 1};
    m_Fonts[font]->DrawText(text, rect, format | DT_CALCRECT, 0xffffffff);
    return {RectWidth(rect), RectHeight(rect)};
}

bool C3DManager::SetTexture(int32_t slot, uint32_t inStage)
{
    CLock hold(*this);
    QV_ASSERT_TEXT(int32_t(inStage) < m_NumMultitexturing && inStage < uint32_t(MAX_MULTITEXTURE),
                   "inStage < m_NumMultitexturing && inStage < MAX_MULTITEXTURE", lmGraphics);
    if (m_StageTextures[inStage] == slot)
        return true;
    if (slot < 0)
        m_Device->SetTexture(inStage, nullptr);
    else
        ApplyTexture(slot, inStage);
    // ReleaseTexture relies on this entry to find the stages that still show a slot it is about to
    // free.
    m_StageTextures[inStage] = slot;
    return true;
}

void C3DManager::SetLighting(bool on)
{
    CLock hold(*this);
    m_Device->SetRenderState(grsLighting, on ? 1 : 0);
    m_Lighting = on ? 1 : 0;
}

// Makes the set of active lights equal to the low eight bits of mask. An empty mask switches
// lighting off as a whole but leaves the single lights enabled in the device, which is why
// m_EnabledLights is kept apart from m_LightMask.
void C3DManager::SetLights(uint32_t mask)
{
    CLock hold(*this);
    mask &= 0xff;
    // This must precede the comparison below: SetLighting(false) can be called directly and leaves
    // m_LightMask unchanged, and asking for the same mask again still has to bring lighting back.
    if (mask != 0 && !m_Lighting)
        SetLighting(true);
    if (mask == m_LightMask)
        return;
    if (mask != 0)
    {
        // Against what the device has on: a zero mask before this one left its lights on.
        for (uint32_t light = 0; light < uint32_t(MAX_LIGHTS); ++light)
        {
            const uint32_t bit = 1u << light;
            // Only differing bits reach the device. With m_EnabledLights 0b0011 and mask 0b0110,
            // light 0 goes off, light 1 is left alone and light 2 comes on.
            if ((mask & bit) != (m_EnabledLights & bit))
                m_Device->LightEnable(light, (mask & bit) != 0);
        }
        m_EnabledLights = mask;
    }
    else
    {
        SetLighting(false);
    }
    m_PreviousLightMask = m_LightMask;
    m_LightMask = mask;
}

// Works from m_LightMask, the last requested set, not from m_EnabledLights. Removing the last
// light yields mask 0, so SetLights then turns lighting off altogether.
void C3DManager::EnableLight(uint32_t inIndex, bool on)
{
    CLock hold(*this);
    QV_ASSERT(inIndex < MAX_LIGHTS, lmGraphics);
    const uint32_t bit = 1u << inIndex;
    SetLights(on ? (m_LightMask | bit) : (m_LightMask & ~bit));
}

void C3DManager::SetLight(uint32_t inIndex, const TGfxLight& light)
{
    CLock hold(*this);
    QV_ASSERT(inIndex < MAX_LIGHTS, lmGraphics);
    m_Device->SetLight(inIndex, light);
}

void C3DManager::SetBlendMode(int32_t mode)
{
    CLock hold(*this);
    if (mode == m_BlendMode)
        return;
    // Only mode 0 has blending disabled, so the enable is needed just when leaving it; a change
    // between 1 and 2 touches the factors alone.
    if (m_BlendMode == 0)
        m_Device->SetRenderState(grsAlphaBlendEnable, 1);
    switch (mode)
    {
    case 0:
        m_Device->SetRenderState(grsAlphaBlendEnable, 0);
        break;
    case 1:
        // Ordinary transparency: a source alpha of 0.25 gives a quarter of the new colour plus
        // three quarters of what is already there.
        m_Device->SetRenderState(grsSrcBlend, gbSrcAlpha);
        m_Device->SetRenderState(grsDestBlend, gbInvSrcAlpha);
        break;
    case 2:
        // Additive: the alpha-weighted source is added to the full destination, so drawing never
        // darkens the picture.
        m_Device->SetRenderState(grsSrcBlend, gbSrcAlpha);
        m_Device->SetRenderState(grsDestBlend, gbOne);
        break;
    default:
        QV_ASSERT(mode >= 0 && mode <= 2, lmGraphics);
    }
    m_BlendMode = mode;
}

void C3DManager::SetDepthBias(uint32_t steps)
{
    CLock hold(*this);
    if (!m_DepthBiasSupported)
        return;
    const float bias = -(float(steps) * 0.00002f);
    // Render states are 32-bit integers, so the float's bit pattern is passed; converting the
    // value would turn a small bias into 0. Five steps give -(5 * 0.00002) = -0.0001.
    m_Device->SetRenderState(grsDepthBias, std::bit_cast<uint32_t>(bias));
}

// Starts recording device state into a block until EndStateBlock. Only calls that reach the device
// are recorded, and a setter that finds its value already current makes no such call.
void C3DManager::BeginStateBlock()
{
    CLock hold(*this);
    QV_ASSERT_TEXT(m_Device->BeginStateBlock() == grOk, "hr == S_OK", lmGraphics);
}

int32_t C3DManager::EndStateBlock()
{
    CLock hold(*this);
    QV_ASSERT(m_NumRenderStates < MAX_RENDER_STATES, lmGraphics);
    CGfxStateBlock* block = nullptr;
    QV_ASSERT_TEXT(m_Device->EndStateBlock(&block) == grOk, "hr == S_OK", lmGraphics);
    // ValidateDevice judges the states currently set, and recording does not set them, so the
    // block has to be applied first.
    block->Apply();
    uint32_t passes = 0;
    if (m_Device->ValidateDevice(&passes) != grOk)
    {
        block->Release();
        return -1;
    }
    // Only a validated block takes a place. A refused one was released above and reported as -1,
    // the value that ApplyNamedSetup asserts against.
    m_RenderStates[m_NumRenderStates] = block;
    return m_NumRenderStates++;
}

void C3DManager::ApplyStateBlock(int32_t index)
{
    CLock hold(*this);
    QV_ASSERT(index >= 0 && index < m_NumRenderStates, lmGraphics);
    m_RenderStates[index]->Apply();
}

// Switches to one of the setups in C3DStates. A value of -1 selects no setup and at most applies
// the default block; -2 only forgets the current setup, so the next request is applied even if it
// names the same one.
void C3DManager::ApplyNamedSetup(int32_t inState)
{
    CLock hold(*this);
    QV_ASSERT(inState >= -2 && inState < C3DStates::c_NumNamedSetups, lmGraphics);
    QV_ASSERT(inState < 0 || C3DStates::m_RenderStates[inState] != -1, lmGraphics);
    if (inState == m_CurrentSetup)
        return;
    if (inState == -2)
    {
        m_CurrentSetup = -2;
        return;
    }
    // The mask is compared with the one the previous setup left. A change of mask, or an unknown
    // setup (-2), goes through the default block first; two setups with equal masks skip that
    // reset.
    const int32_t mask = inState >= 0 ? C3DStates::m_TexCoordMasks[inState] : 0;
    // The default block puts every stage's texture coordinates back to its own set.
    if ((mask != m_CurrentTexCoordMask || m_CurrentSetup == -2) && C3DStates::m_DefaultState >= 0)
        ApplyStateBlock(C3DStates::m_DefaultState);
    if (inState == -1)
    {
        m_CurrentSetup = -2;
    }
    else
    {
        ApplyStateBlock(C3DStates::m_RenderStates[inState]);
        m_CurrentSetup = inState;
    }
    m_CurrentTexCoordMask = mask;
}

void C3DManager::SetObjectSaturation(int32_t inValue)
{
    QV_ASSERT(inValue >= 0 && inValue <= 2, lmGraphics);
    m_ObjectSaturation = inValue;
}

// Selects either a vertex format code or a declaration index: exactly one must be given, with 0
// and NoVertexDeclaration meaning absent. The pair is remembered, so consecutive draws with the
// same layout need no device call.
void C3DManager::SetVertexFormat(uint32_t inFVF, int32_t inDeclaration)
{
    CLock hold(*this);
    QV_ASSERT((inFVF == 0) ^ (inDeclaration == NoVertexDeclaration), lmGraphics);
    if (inFVF == m_CurrentFvf && inDeclaration == m_CurrentDeclaration)
        return;
    if (inFVF != 0)
    {
        m_Device->SetFVF(inFVF);
        m_CurrentFvf = inFVF;
        m_CurrentDeclaration = inDeclaration;
    }
    else
    {
        QV_ASSERT(inDeclaration >= 0 && inDeclaration < c_NumVertexDeclarations, lmGraphics);
        QV_ASSERT_MSG(m_Declarations[inDeclaration] != nullptr, lmGraphics, "The device has too few streams");
        m_Device->SetVertexDeclaration(m_Declarations[inDeclaration]);
        m_CurrentFvf = 0;
        m_CurrentDeclaration = inDeclaration;
    }
}

void C3DManager::SetStreamSource(CGfxVertexBuffer* buffer, uint32_t stride, uint32_t inStream, uint32_t offsetBytes)
{
    CLock hold(*this);
    QV_ASSERT(inStream < MAX_STREAMS, lmGraphics);
    TStreamBinding& bound = m_Streams[inStream];
    if (bound.m_Buffer == buffer && bound.m_Offset == offsetBytes)
        return;
    m_Device->SetStreamSource(inStream, buffer, offsetBytes, stride);
    bound.m_Buffer = buffer;
    bound.m_Offset = offsetBytes;
}

// Takes no lock, since the draw methods calling it hold one. The stream offset stays 0 because
// those draws pass their start vertex in the draw call itself.
void C3DManager::BindForDraw(const TVertexBuffer& buffer)
{
    SetVertexFormat(buffer.m_FVF, NoVertexDeclaration);
    SetStreamSource(buffer.m_Buffer, buffer.m_VertexSize, 0, 0);
}

void C3DManager::BindIndices(CGfxIndexBuffer* indices)
{
    if (indices == m_CurrentIndices)
        return;
    m_Device->SetIndices(indices);
    m_CurrentIndices = indices;
}

// The device adds baseVertex to each index, which lets one buffer of small indices serve any part
// of a vertex buffer.
void C3DManager::DrawIndexed(TGfxPrimitiveType type, int32_t baseVertex, uint32_t numVertices, uint32_t numPrimitives)
{
    const TGfxResult hr = m_Device->DrawIndexedPrimitive(type, baseVertex, 0, numVertices, 0, numPrimitives);
    QV_ASSERT_TEXT(hr == grOk, "hr == S_OK", lmGraphics);
}

// Draws from a single stream. The offset counts vertices from the buffer's own start: offset 10
// with m_BaseVertex 100 begins at vertex 110. Null indices select a plain draw, in which
// numVertices goes unused.
void C3DManager::DrawVertexBuffer(const TVertexBuffer* inVertexBuffer, CGfxIndexBuffer* indices, TGfxPrimitiveType type,
                                  int32_t inVertexOffset, uint32_t numVertices, uint32_t numPrimitives)
{
    CLock hold(*this);
    QV_ASSERT(inVertexBuffer != NULL, lmGraphics);
    QV_ASSERT(inVertexBuffer->m_NumVertices > 0, lmGraphics);
    QV_ASSERT(inVertexOffset < inVertexBuffer->m_NumVertices, lmGraphics);
    BindForDraw(*inVertexBuffer);
    const int32_t start = inVertexOffset + inVertexBuffer->m_BaseVertex;
    if (indices)
    {
        BindIndices(indices);
        DrawIndexed(type, start, numVertices, numPrimitives);
        return;
    }
    const TGfxResult hr = m_Device->DrawPrimitive(type, uint32_t(start), numPrimitives);
    QV_ASSERT_TEXT(hr == grOk, "hr == S_OK", lmGraphics);
}

void C3DManager::DrawMultiStream(int32_t declaration, const TVertexBuffer* const* inVertexBuffers,
                                 const int32_t* inVertexOffsets, CGfxIndexBuffer* indices, TGfxPrimitiveType inType,
                                 uint32_t inNumVertices, uint32_t inNumPrimitives)
{
    CLock hold(*this);
    QV_ASSERT(inVertexBuffers != NULL && inVertexOffsets != NULL, lmGraphics);
    QV_ASSERT(declaration != NoVertexDeclaration, lmGraphics);
    const uint32_t streams = GetDeclarationStreamCount(declaration);
    QV_ASSERT(streams > 0, lmGraphics);
    // Every stream is checked before the first device change.
    for (uint32_t s = 0; s < streams; ++s)
    {
        QV_ASSERT(inVertexBuffers[s]->m_NumVertices > 0, lmGraphics);
        QV_ASSERT(inVertexOffsets[s] < inVertexBuffers[s]->m_NumVertices, lmGraphics);
    }
    SetVertexFormat(0, declaration);
    for (uint32_t s = 0; s < streams; ++s)
    {
        const TVertexBuffer& buffer = *inVertexBuffers[s];
        // Streams may start at different vertices, which one start vertex in the draw call cannot
        // express, so the start goes into each byte offset and the draw begins at 0. Offset 10
        // plus base 100 at 32 bytes a vertex gives 3520.
        const uint32_t offset = uint32_t(inVertexOffsets[s] + buffer.m_BaseVertex) * buffer.m_VertexSize;
        SetStreamSource(buffer.m_Buffer, buffer.m_VertexSize, s, offset);
    }
    TGfxResult hr;
    if (indices)
    {
        BindIndices(indices);
        hr = m_Device->DrawIndexedPrimitive(inType, 0, 0, inNumVertices, 0, inNumPrimitives);
    }
    else
    {
        hr = m_Device->DrawPrimitive(inType, 0, inNumPrimitives);
    }
    if (hr != grOk)
        GLog(lmGraphics, lsSevere, "hr=%x; inType %d, inNumVertices %d, inNumPrimitives %d\n", uint32_t(hr),
             int32_t(inType), int32_t(inNumVertices), int32_t(inNumPrimitives));
    QV_ASSERT_TEXT(hr == grOk, "hr == S_OK", lmGraphics);
}

// Replaces ioIndices with a new buffer of count 16-bit indices. Nothing is carried over from the
// old one, so fill has to write all of them while the buffer is locked.
void C3DManager::BuildIndexBuffer(CGfxIndexBuffer*& ioIndices, uint32_t count,
                                  const std::function<void(uint16_t*)>& fill)
{
    // If m_CurrentIndices kept the released buffer's address, a new buffer created at that address
    // would look already bound and BindIndices would skip it.
    if (m_CurrentIndices == ioIndices)
        BindIndices(nullptr);
    if (ioIndices)
    {
        ioIndices->Release();
        ioIndices = nullptr;
    }
    const uint32_t bytes = count * uint32_t(sizeof(uint16_t));
    QV_ASSERT_TEXT(m_Device->CreateIndexBuffer(bytes, GUSAGE_WRITEONLY, gfIndex16, gpManaged, &ioIndices) == grOk,
                   "hr == S_OK", lmGraphics);
    void* locked = nullptr;
    QV_ASSERT_TEXT(ioIndices->Lock(0, 0, &locked, 0) == grOk, "hr == S_OK", lmGraphics);
    fill(static_cast<uint16_t*>(locked));
    ioIndices->Unlock();
}

// The buffer only grows. A quad's indices do not depend on the total, so a large buffer also
// serves smaller draws.
void C3DManager::EnsureQuadIndices(int32_t numQuads)
{
    if (m_QuadCapacity >= numQuads)
        return;
    BuildIndexBuffer(m_QuadIndices, uint32_t(numQuads) * 6, [numQuads](uint16_t* index) {
        for (int32_t j = 0; j < numQuads; ++j)
        {
            // Corners are stored in strip order, so quad 1 becomes triangles 4, 5, 6 and 5, 7, 6.
            // That order gives both the same winding, matching the strip DrawQuads uses for a
            // single quad.
            const uint16_t first = uint16_t(4 * j);
            const uint16_t quad[6] = {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 1),
                                      uint16_t(first + 3), uint16_t(first + 2)};
            index = std::copy(std::begin(quad), std::end(quad), index);
        }
    });
    m_QuadCapacity = numQuads;
    GLog(lmGraphics, lsDebug2, "C3DManager::DrawQuads created quad buffer of size %d\n", numQuads);
}

void C3DManager::DrawQuads(const TVertexBuffer* buffer, int32_t numQuads, int32_t startVertex)
{
    CLock hold(*this);
    QV_ASSERT(buffer != NULL, lmGraphics);
    QV_ASSERT(buffer->m_NumVertices > 0, lmGraphics);
    if (numQuads <= 0)
        return;
    BindForDraw(*buffer);
    const int32_t start = startVertex + buffer->m_BaseVertex;
    // Four vertices already form a strip of two triangles, so a single quad needs no index buffer.
    if (numQuads == 1)
    {
        const TGfxResult hr = m_Device->DrawPrimitive(gptTriangleStrip, uint32_t(start), 2);
        QV_ASSERT_TEXT(hr == grOk, "hr == S_OK", lmGraphics);
        return;
    }
    // Past 16,384 quads the 16-bit indices would wrap: the draw goes out in pieces.
    EnsureQuadIndices(std::min(numQuads, c_MaxQuadsPerDraw));
    BindIndices(m_QuadIndices);
    // Only the base vertex moves between pieces, so each reuses the same indices. 40,000 quads go
    // out as 16,384, 16,384 and 7,232, beginning 0, 65,536 and 131,072 vertices past start.
    for (int32_t done = 0; done < numQuads;)
    {
        const int32_t count = std::min(numQuads - done, c_MaxQuadsPerDraw);
        DrawIndexed(gptTriangleList, start + 4 * done, uint32_t(4 * count), uint32_t(2 * count));
        done += count;
    }
}

// Tells how many whole grids 16-bit indices can reach. Size 3 has 4 * 4 = 16 vertices, giving 4096
// grids; size 16 has 289, giving 226 grids with 65,313 as the highest index.
int32_t C3DManager::MaxGridsPerDraw(int32_t squareSize)
{
    const int32_t perGrid = (squareSize + 1) * (squareSize + 1);
    return 65536 / perGrid;
}

CGfxIndexBuffer* C3DManager::GetSquareIndexBuffer(int32_t squareSize) const
{
    const int32_t slot = SquareSlot(squareSize);
    return slot < 0 ? nullptr : m_SquareIndices[slot];
}

int32_t C3DManager::GetSquareIndexCapacity(int32_t squareSize) const
{
    const int32_t slot = SquareSlot(squareSize);
    return slot < 0 ? 0 : m_SquareCapacity[slot];
}

void C3DManager::EnsureSquareIndices(int32_t slot, int32_t n, int32_t numGrids)
{
    if (m_SquareCapacity[slot] >= numGrids)
        return;
    BuildIndexBuffer(m_SquareIndices[slot], uint32_t(numGrids) * uint32_t(n * n) * 6, [n, numGrids](uint16_t* out) {
        const int32_t row = n + 1;
        for (int32_t j = 0; j < numGrids; ++j)
        {
            for (int32_t k = 0; k < n; ++k)
            {
                for (int32_t l = 0; l < n; ++l)
                {
                    // Index of the cell's first corner: whole grids, then rows, then columns. For
                    // n = 3, grid 1, row 2, column 1 it is 16 + 8 + 1 = 25, giving triangles 25,
                    // 26, 29 and 26, 30, 29.
                    const int32_t d = j * row * row + k * row + l;
                    const uint16_t cell[6] = {uint16_t(d), uint16_t(d + 1), uint16_t(d + row), uint16_t(d + 1),
                                              uint16_t(d + row + 1), uint16_t(d + row)};
                    out = std::copy(std::begin(cell), std::end(cell), out);
                }
            }
        }
    });
    m_SquareCapacity[slot] = numGrids;
    GLog(lmGraphics, lsDebug2, "C3DManager::DrawSquares created Square buffer of size %d for square size %d\n",
         numGrids, n);
}

// Draws grids of squareSize by squareSize cells. Each grid has its own (n + 1) * (n + 1) vertices,
// stored row by row, and neighbouring grids share none. Large batches are split as in DrawQuads,
// but at whole grids.
void C3DManager::DrawSquares(const TVertexBuffer* buffer, int32_t squareSize, int32_t numGrids, int32_t startVertex)
{
    CLock hold(*this);
    const int32_t slot = SquareSlot(squareSize);
    QV_ASSERT_MSG(slot >= 0, lmGraphics, "Unsupported square size");
    QV_ASSERT(buffer != NULL, lmGraphics);
    QV_ASSERT(buffer->m_NumVertices > 0, lmGraphics);
    if (numGrids <= 0)
        return;
    BindForDraw(*buffer);
    const int32_t n = squareSize;
    const int32_t perGrid = (n + 1) * (n + 1);
    const int32_t maxGrids = MaxGridsPerDraw(n);
    EnsureSquareIndices(slot, n, std::min(numGrids, maxGrids));
    BindIndices(m_SquareIndices[slot]);
    const int32_t start = startVertex + buffer->m_BaseVertex;
    for (int32_t done = 0; done < numGrids;)
    {
        const int32_t count = std::min(numGrids - done, maxGrids);
        DrawIndexed(gptTriangleList, start + perGrid * done, uint32_t(perGrid * count), uint32_t(2 * n * n * count));
        done += count;
    }
}

void C3DManager::BeginRenderToTexture(int32_t TextureID, CGfxSurface* depthSurface)
{
    CLock hold(*this);
    QV_ASSERT(TextureID >= 0 && TextureID < m_TextureCount, lmGraphics);
    QV_ASSERT(m_Textures[TextureID].Type == TTexture::texTarget, lmGraphics);
    // A second call without EndRenderToTexture in between drops the earlier surface here, so the
    // member holds at most one reference.
    if (m_RenderToTextureSurface)
    {
        m_RenderToTextureSurface->Release();
        m_RenderToTextureSurface = nullptr;
    }
    // Without a depth surface of its own the texture is drawn without one: the screen's may be
    // multisampled where a texture never is, and that pair cannot be drawn at all.
    m_Device->SetDepthStencilSurface(depthSurface);
    QV_ASSERT_TEXT(m_Textures[TextureID].Texture->GetSurfaceLevel(0, &m_RenderToTextureSurface) == grOk,
                   "hr == S_OK", lmGraphics);
    m_Device->SetRenderTarget(0, m_RenderToTextureSurface);
}

// Goes back to m_BackBuffer and m_DepthStencil, even when no texture target was begun.
void C3DManager::EndRenderToTexture()
{
    CLock hold(*this);
    if (m_RenderToTextureSurface)
    {
        m_RenderToTextureSurface->Release();
        m_RenderToTextureSurface = nullptr;
    }
    m_Device->SetRenderTarget(0, m_BackBuffer);
    m_Device->SetDepthStencilSurface(m_DepthStencil);
}

// Switching off clears the device states at once. Switching on only flips the flag; the states
// follow with the next SetAntialiasing(true).
void C3DManager::ToggleAntialiasing()
{
    CLock hold(*this);
    // Without a multisample type there is nothing to switch.
    if (m_AntialiasingWanted && m_AntialiasingQuality > 0)
    {
        m_Device->SetRenderState(grsAntialiasedLineEnable, 0);
        m_Device->SetRenderState(grsMultisampleAntialias, 0);
    }
    m_AntialiasingWanted = m_AntialiasingWanted ? 0 : 1;
}

void C3DManager::SetAntialiasing(bool on)
{
    CLock hold(*this);
    if (!m_AntialiasingWanted || m_AntialiasingQuality <= 0)
        return;
    m_Device->SetRenderState(grsAntialiasedLineEnable, on ? 1 : 0);
    m_Device->SetRenderState(grsMultisampleAntialias, on ? 1 : 0);
}
