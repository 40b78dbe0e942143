/*
 * Manages the textures and vertex buffers that drawing refers to. Textures live in a slot table:
 * loading a path shares an existing slot by raising its usage count, and the last release returns
 * the slot to a free list for reuse. Vertex buffers belong to their callers but are registered
 * here by pointer, and filling one creates or enlarges its device buffer on demand. Before a
 * texture or buffer is released, the stage or stream memory used by the drawing setters is
 * cleared, so that a reused slot or address is not taken for one already bound.
 */
#include <algorithm>
#include <cstring>

#include "faceplate/graphics/device/C3DManager.h"
#include "groundwork/logger/Assert.h"
#include "platform/device/CGfxBuffers.h"
#include "platform/device/CGfxSurface.h"
#include "platform/device/CGfxTexture.h"
#include "platform/image/TextureFromFile.h"
#include "platform/text/Utf16.h"

namespace
{
// Slot names are file paths: they match whatever the letter case, and the same in every
// locale.
bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char16_t x = a[i], y = b[i];
        // Only A to Z are folded, so accented letters have to match exactly.
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}
}  // namespace

// Hands the registry entry back, so a manager must outlive the buffers registered with it.
// DestroyVertexBuffer clears both fields, which makes this a no-op after an explicit destroy.
TVertexBuffer::~TVertexBuffer()
{
    if (m_Manager && m_RegistryIndex >= 0)
        m_Manager->DestroyVertexBuffer(this);
}

int32_t C3DManager::FindTexture(std::u16string_view name) const
{
    CLock hold(*this);
    for (int32_t i = 0; i < m_TextureCount; ++i)
    {
        // Freed slots remain below m_TextureCount, so those without a texture have to be skipped.
        if (m_Textures[i].Texture && SameNameIgnoringCase(m_Textures[i].m_Name, name))
            return i;
    }
    return -1;
}

// Takes the most recently freed slot first, and raises m_TextureCount only when the free list is
// empty. If slot 3 and then slot 7 were freed, the next calls return 7, 3 and then a new index. A
// result of -1 means the table is full.
int32_t C3DManager::AllocateTextureSlot()
{
    CLock hold(*this);
    if (m_TextureFreeHead >= 0)
    {
        const int32_t index = m_TextureFreeHead;
        m_TextureFreeHead = m_TextureFreeLinks[index];
        m_TextureFreeLinks[index] = -1;
        return index;
    }
    // The last slot stays unused, as before; a full table refuses instead of stopping.
    if (m_TextureCount + 1 >= MAX_DEVICE_TEXTURES)
    {
        GLog(lmGraphics, lsSevere, "No device texture slot left: all %d are in use\n", MAX_DEVICE_TEXTURES - 1);
        return -1;
    }
    return m_TextureCount++;
}

// Gives a slot that never held a texture back to the free list.
static void FreeSlot(TTexture& slot, int32_t index, std::vector<int32_t>& links, int32_t& head)
{
    // Overwrites the slot without releasing anything, so its texture must already be gone;
    // ReleaseTexture drops its reference just before calling this.
    slot = TTexture{};
    links[index] = head;
    head = index;
}

// Returns the slot for a path, loading the file only if no slot has that name. Each successful
// call adds one use and needs its own ReleaseTexture. A full table or a failed load gives -1,
// which ReleaseTexture ignores.
int32_t C3DManager::LoadTexture(std::u16string_view path)
{
    CLock hold(*this);
    const int32_t found = FindTexture(path);
    if (found >= 0)
    {
        ++m_Textures[found].m_UsageCount;
        return found;
    }
    const int32_t index = AllocateTextureSlot();
    if (index < 0)
        return -1;
    TTexture& slot = m_Textures[index];
    TTextureFileInfo info;
    const TGfxResult result = CreateTextureFromFile(*m_Device, Utf16ToUtf8(path), false,
                                                    m_LowMemory ? gpDefault : gpManaged, &slot.Texture, &info);
    if (result != grOk)
    {
        // The file exists (its name was found): what its reader said goes to the log.
        if (result == grInvalidCall)
            GLog(lmGraphics, lsSevere, "Texture file %s cannot be read: %s\n", Utf16ToUtf8(path),
                 GetLastImageRefusal());
        else
            GLog(lmGraphics, lsSevere, "Texture file %s: the device refused its texture (%d)\n", Utf16ToUtf8(path),
                 int32_t(result));
        // A missing file must not keep its slot: asked for again and again it would fill the table.
        FreeSlot(slot, index, m_TextureFreeLinks, m_TextureFreeHead);
        return -1;
    }
    GLog(lmGraphics, lsDebug1, "Available memory after loading texture %s: %d\n", Utf16ToUtf8(path),
         int32_t(m_Device->GetAvailableTextureMem()));
    // RecreateTextures opens the file again by this name, and FindTexture shares the slot through
    // it.
    slot.m_Name.assign(path);
    slot.m_Width = uint16_t(info.m_Width);
    slot.m_Height = uint16_t(info.m_Height);
    slot.m_Format = info.m_Format;
    slot.Type = TTexture::texPlain;
    slot.m_UsageCount = 1;
    return index;
}

// Creates the device texture from the size, format and type already stored in the slot, with a
// single level. Without support for dynamic textures the slot itself becomes texPlain, so later
// checks of Type see the kind really created.
bool C3DManager::CreateSlotTexture(int32_t index)
{
    TTexture& slot = m_Textures[index];
    if (slot.Type == TTexture::texDynamic && !m_DynamicTextures)
        slot.Type = TTexture::texPlain;
    uint32_t usage = 0;
    TGfxPool pool = gpManaged;
    if (slot.Type == TTexture::texDynamic)
    {
        usage = GUSAGE_DYNAMIC;
        pool = gpDefault;
    }
    else if (slot.Type == TTexture::texTarget)
    {
        usage = GUSAGE_RENDERTARGET;
        pool = gpDefault;
        slot.m_Recreated = 1;
    }
    return m_Device->CreateTexture(slot.m_Width, slot.m_Height, 1, usage, slot.m_Format, pool, &slot.Texture) == grOk;
}

int32_t C3DManager::CreateTexture(uint32_t width, uint32_t height, int32_t type, TGfxFormat format)
{
    CLock hold(*this);
    const int32_t index = AllocateTextureSlot();
    if (index < 0)
        return -1;
    // The slot is filled in first because CreateSlotTexture takes its parameters from there.
    TTexture& slot = m_Textures[index];
    slot.m_UsageCount = 1;
    slot.m_Width = uint16_t(width);
    slot.m_Height = uint16_t(height);
    slot.Type = type;
    slot.m_Format = format;
    const bool hr = CreateSlotTexture(index);
    QV_ASSERT_TEXT(hr, "hr == S_OK", lmGraphics);
    return index;
}

// Builds the textures of the listed slots anew, keeping their indices valid for whoever holds
// them. It stops at the first failure, leaving the rest of the list untouched.
bool C3DManager::RecreateTextures(const std::vector<int32_t>& released)
{
    for (const int32_t index : released)
    {
        TTexture& slot = m_Textures[index];
        if (slot.Type != TTexture::texPlain)
        {
            if (!CreateSlotTexture(index))
                return false;
            slot.m_Recreated = 1;
            continue;
        }
        // Loaded in low-memory mode: the file again, its own size and format, every level.
        TTextureFileInfo info;
        if (CreateTextureFromFile(*m_Device, Utf16ToUtf8(slot.m_Name), true, gpDefault, &slot.Texture, &info) != grOk)
            return false;
    }
    return true;
}

void C3DManager::ApplyTexture(int32_t index, uint32_t stage)
{
    CLock hold(*this);
    const TGfxResult hr = m_Device->SetTexture(stage, m_Textures[index].Texture);
    QV_ASSERT_TEXT(hr == grOk, "hr == S_OK", lmGraphics);
}

void C3DManager::ReleaseTexture(int32_t inTextureID)
{
    if (inTextureID < 0)
        return;
    CLock hold(*this);
    QV_ASSERT(m_Textures[inTextureID].Texture != NULL, lmGraphics);
    TTexture& slot = m_Textures[inTextureID];
    QV_ASSERT_TEXT(slot.m_UsageCount > 0, "m_UsageCount > 0", lmGraphics);
    // With a path loaded twice the count is 2, so the first release stops here and only the second
    // frees the texture.
    if (--slot.m_UsageCount > 0)
        return;
    // A stage still showing it would keep a texture alive that the slot no longer names.
    for (int32_t stage = 0; stage < MAX_MULTITEXTURE; ++stage)
    {
        if (m_StageTextures[stage] == inTextureID)
        {
            m_Device->SetTexture(uint32_t(stage), nullptr);
            // The index can soon belong to another texture. If the stage still remembered it,
            // SetTexture would take the new one for already bound and skip it.
            m_StageTextures[stage] = -1;
        }
    }
    slot.Texture->Release();
    FreeSlot(slot, inTextureID, m_TextureFreeLinks, m_TextureFreeHead);
}

std::pair<uint32_t, uint32_t> C3DManager::GetTextureSize(int32_t index) const
{
    CLock hold(*this);
    return {m_Textures[index].m_Width, m_Textures[index].m_Height};
}

// Copies a target texture's pixels into a system memory surface. A null *ioSurface is created to
// match and left with the caller, who can pass it again; a surface passed in must have the
// target's size and format.
void C3DManager::ReadRenderTarget(int32_t index, CGfxSurface** ioSurface)
{
    CLock hold(*this);
    TTexture& slot = m_Textures[index];
    QV_ASSERT(slot.Type == TTexture::texTarget, lmGraphics);
    if (!*ioSurface)
    {
        const TGfxResult hr =
            m_Device->CreateOffscreenPlainSurface(slot.m_Width, slot.m_Height, slot.m_Format, gpSystemMem, ioSurface);
        QV_ASSERT_TEXT(hr == grOk, "hr == S_OK", lmGraphics);
    }
    CGfxSurface* level = nullptr;
    QV_ASSERT_TEXT(slot.Texture->GetSurfaceLevel(0, &level) == grOk, "hr == S_OK", lmGraphics);
    const TGfxResult hr = m_Device->GetRenderTargetData(level, *ioSurface);
    // GetSurfaceLevel gave out a reference, which is returned before the result is checked.
    level->Release();
    QV_ASSERT_TEXT(hr == grOk, "hr == S_OK", lmGraphics);
}

// Records the buffer's address, so a registered TVertexBuffer must not move in memory. Freed
// entries are reused first; otherwise both vectors grow together by ten, as the links are indexed
// like the buffers.
void C3DManager::RegisterVertexBuffer(TVertexBuffer& buffer)
{
    int32_t index = m_VertexBufferFreeHead;
    if (index >= 0)
    {
        m_VertexBufferFreeHead = m_VertexBufferFreeLinks[index];
        m_VertexBufferFreeLinks[index] = -1;
    }
    else
    {
        if (m_NumVertexBuffers == int32_t(m_VertexBuffers.size()))
        {
            m_VertexBuffers.resize(m_VertexBuffers.size() + 10, nullptr);
            m_VertexBufferFreeLinks.resize(m_VertexBuffers.size(), -1);
        }
        index = m_NumVertexBuffers++;
    }
    m_VertexBuffers[index] = &buffer;
    buffer.m_RegistryIndex = index;
    buffer.m_Manager = this;
}

// Prepares a buffer that has no device buffer yet. With capacity 0 it only records the layout and
// registers, leaving the allocation to the first FillVertexBuffer. The vertex count returns to 0
// in either case.
void C3DManager::CreateVertexBuffer(TVertexBuffer* outBuffer, int32_t usage, uint32_t fvf, uint16_t vertexSize,
                                    int32_t capacity)
{
    CLock hold(*this);
    QV_ASSERT(outBuffer->m_Buffer == NULL, lmGraphics);
    if (capacity > 0)
    {
        const uint32_t bytes = uint32_t(capacity) * vertexSize;
        const TGfxResult hr = m_Device->CreateVertexBuffer(bytes, GUSAGE_WRITEONLY, fvf, VertexBufferPool(),
                                                           &outBuffer->m_Buffer);
        QV_ASSERT_TEXT(hr == grOk, "hr==S_OK", lmGraphics);
        if (usage == TVertexBuffer::bufMutable)
        {
            // The copy only grows while it exists, so the earlier vertices come along.
            std::vector<uint8_t> copy(bytes, 0);
            const size_t kept = std::min(outBuffer->m_SystemCopy.size(), copy.size());
            if (kept > 0)
                std::memcpy(copy.data(), outBuffer->m_SystemCopy.data(), kept);
            outBuffer->m_SystemCopy.swap(copy);
        }
        outBuffer->m_Capacity = capacity;
        outBuffer->m_BaseVertex = 0;
        // ReleaseVertexBuffer subtracts the same product from the same counter, so usage, vertex
        // size and capacity must not change while the device buffer exists.
        m_MemoryCounters[usage] += bytes;
    }
    outBuffer->m_FVF = fvf;
    outBuffer->m_Usage = usage;
    outBuffer->m_VertexSize = vertexSize;
    outBuffer->m_NumVertices = 0;
    if (outBuffer->m_RegistryIndex < 0)
        RegisterVertexBuffer(*outBuffer);
}

// Writes vertices, enlarging the buffer when needed. A mutable buffer accepts an offset and keeps
// its other vertices: with 10 present, writing 4 at offset 8 needs 12, enlarges a capacity of 10
// and leaves 12. Other kinds are replaced from the start and end up with inNumVertices.
void C3DManager::FillVertexBuffer(TVertexBuffer* ioBuffer, const void* vertices, int32_t inNumVertices,
                                  int32_t inVertexOffset)
{
    CLock hold(*this);
    QV_ASSERT(inNumVertices > 0, lmGraphics);
    QV_ASSERT(!(inVertexOffset > 0 && ioBuffer->m_Usage != TVertexBuffer::bufMutable), lmGraphics);
    QV_ASSERT(ioBuffer->m_VertexSize != 0, lmGraphics);
    const int32_t needed = inVertexOffset + inNumVertices;
    // A refill from the buffer's own copy: growing swaps the copy, so the pointer would dangle.
    const bool fromOwnCopy = ioBuffer->m_Usage == TVertexBuffer::bufMutable && inVertexOffset == 0 &&
                             !ioBuffer->m_SystemCopy.empty() && vertices == ioBuffer->m_SystemCopy.data();
    // CreateVertexBuffer resets the count to 0, so it is saved here and put back after
    // reallocation.
    const int32_t keptVertices = ioBuffer->m_NumVertices;
    if (!ioBuffer->m_Buffer || ioBuffer->m_Capacity < needed)
    {
        if (ioBuffer->m_Buffer)
            GLog(lmGraphics, lsDebug2, "Reallocate vertex buffer from %u to %u\n", uint32_t(ioBuffer->m_Capacity),
                 uint32_t(inNumVertices));
        ReleaseVertexBuffer(ioBuffer);
        CreateVertexBuffer(ioBuffer, ioBuffer->m_Usage, ioBuffer->m_FVF, ioBuffer->m_VertexSize,
                           std::max(needed, ioBuffer->m_Capacity));
        ioBuffer->m_NumVertices = keptVertices;
    }
    const size_t vertexSize = ioBuffer->m_VertexSize;
    void* locked = nullptr;
    QV_ASSERT_TEXT(ioBuffer->m_Buffer->Lock(0, 0, &locked, 0) == grOk, "hr==S_OK", lmGraphics);
    if (ioBuffer->m_Usage == TVertexBuffer::bufMutable)
    {
        if (!fromOwnCopy)
            std::memcpy(ioBuffer->m_SystemCopy.data() + size_t(inVertexOffset) * vertexSize, vertices,
                        size_t(inNumVertices) * vertexSize);
        ioBuffer->m_NumVertices = std::max(ioBuffer->m_NumVertices, needed);
        // The whole copy is uploaded, not just the new part, because a freshly created device
        // buffer holds none of the earlier vertices.
        std::memcpy(locked, ioBuffer->m_SystemCopy.data(), size_t(ioBuffer->m_NumVertices) * vertexSize);
    }
    else
    {
        std::memcpy(locked, vertices, size_t(inNumVertices) * vertexSize);
        ioBuffer->m_NumVertices = inNumVertices;
    }
    ioBuffer->m_Buffer->Unlock();
}

// Drops only the device buffer. Layout, capacity, vertex count and system copy stay, so a later
// FillVertexBuffer can rebuild it at no less than its former size.
void C3DManager::ReleaseVertexBuffer(TVertexBuffer* ioBuffer)
{
    CLock hold(*this);
    if (!ioBuffer->m_Buffer)
        return;
    m_MemoryCounters[ioBuffer->m_Usage] -= uint32_t(ioBuffer->m_VertexSize) * uint32_t(ioBuffer->m_Capacity);
    for (int32_t stream = 0; stream < MAX_STREAMS; ++stream)
    {
        // A stream still bound could hold a reference and break the count check below, and its
        // remembered address could match a later buffer, making SetStreamSource skip the binding.
        if (m_Streams[stream].m_Buffer == ioBuffer->m_Buffer)
        {
            m_Device->SetStreamSource(uint32_t(stream), nullptr, 0, 0);
            m_Streams[stream] = TStreamBinding{};
        }
    }
    const uint32_t count = ioBuffer->m_Buffer->Release();
    QV_ASSERT(count == 0, lmGraphics);
    ioBuffer->m_Buffer = nullptr;
}

// Goes further than ReleaseVertexBuffer by dropping the system copy and capacity too. The registry
// entry stays, so the buffer can be filled again.
void C3DManager::FreeVertexBuffer(TVertexBuffer* ioBuffer)
{
    ReleaseVertexBuffer(ioBuffer);
    ioBuffer->m_SystemCopy.clear();
    ioBuffer->m_SystemCopy.shrink_to_fit();
    ioBuffer->m_Capacity = 0;
    ioBuffer->m_NumVertices = 0;
}

void C3DManager::DestroyVertexBuffer(TVertexBuffer* ioBuffer)
{
    CLock hold(*this);
    FreeVertexBuffer(ioBuffer);
    const int32_t index = ioBuffer->m_RegistryIndex;
    ioBuffer->m_RegistryIndex = -1;
    ioBuffer->m_Manager = nullptr;
    // Only an entry that still points to this buffer goes on the free list. A second call finds
    // index -1 and cannot link the same entry twice.
    if (index >= 0 && index < int32_t(m_VertexBuffers.size()) && m_VertexBuffers[index] == ioBuffer)
    {
        m_VertexBuffers[index] = nullptr;
        m_VertexBufferFreeLinks[index] = m_VertexBufferFreeHead;
        m_VertexBufferFreeHead = index;
    }
}
