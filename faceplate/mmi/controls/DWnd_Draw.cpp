/*
 * Draws a window tree in two passes. UpdateTree steps the fades and paints changed windows into
 * the shared texture through RenderToTexture; RenderTree then puts windows on the screen through
 * Draw, so it should follow UpdateTree. The passes are tied together by the window's dirty marks:
 * m_Dirty asks for a repaint of the texture, m_GeometryDirty for new vertices, and
 * m_DrawnSinceGeometry tells Draw that the texture has caught up. Both passes hold a window's lock
 * while they go down into its children. ReadTexel stands apart and reads single texels back from a
 * device texture.
 */
#include <algorithm>
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/CExposedTextureRects.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "groundwork/logger/Assert.h"
#include "platform/clock/CClock.h"
#include "platform/device/CGfxDevice.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxTexture.h"
#include "platform/gfxmath/GfxMath.h"
#include "platform/image/DxtDecoder.h"

namespace
{
constexpr int32_t c_BlendOff = 0;
constexpr int32_t c_BlendAlpha = 1;
// Bits 1, 2 and 4 of the write mask are the colour channels and 8 is alpha, so 7 leaves the
// target's alpha as it was.
constexpr uint32_t c_ColourOnly = 7;
constexpr uint32_t c_AllChannels = 15;
constexpr int32_t c_EffectSteps = 5;

// The texture rectangles drawn so far in the current update pass, in drawing order.
thread_local std::vector<TGfxRect>* t_DrawnThisPass = nullptr;

// Strict comparisons make the right and bottom edges exclusive: spans 0 to 10 and 10 to 20 only
// touch and do not overlap.
bool Overlaps(const TGfxRect& a, const TGfxRect& b)
{
    return a.m_Left < b.m_Right && b.m_Left < a.m_Right && a.m_Top < b.m_Bottom && b.m_Top < a.m_Bottom;
}

// Transparent black over `rects` of the bound target, through the viewport a clear covers.
void ClearTextureRects(CGfxDevice* device, const std::vector<TGfxRect>& rects)
{
    // The viewport is read first because it must be put back at the end; if it cannot be read,
    // nothing is cleared.
    TGfxViewport whole{};
    if (!device || device->GetViewport(whole) != grOk)
        return;
    // Summed in 64 bits, so that a large origin plus size cannot wrap round.
    const int64_t right = int64_t(whole.m_X) + whole.m_Width, bottom = int64_t(whole.m_Y) + whole.m_Height;
    for (const TGfxRect& r : rects)
    {
        const int64_t l = std::max<int64_t>(r.m_Left, whole.m_X), t = std::max<int64_t>(r.m_Top, whole.m_Y);
        const int64_t rr = std::min<int64_t>(r.m_Right, right), b = std::min<int64_t>(r.m_Bottom, bottom);
        // A rectangle wholly outside the viewport has no area left after clipping and is skipped.
        if (rr <= l || b <= t)
            continue;
        TGfxViewport part = whole;
        part.m_X = uint32_t(l);
        part.m_Y = uint32_t(t);
        part.m_Width = uint32_t(rr - l);
        part.m_Height = uint32_t(b - t);
        // If the narrowed viewport is refused the clear is skipped too, since it would wipe
        // whatever area is still set.
        if (device->SetViewport(part) == grOk)
            (void)device->Clear(GCLEAR_TARGET, 0, 1.f, 0);
    }
    (void)device->SetViewport(whole);
}
}  // namespace

void DWnd::FillQuad(std::array<TMMIVertex, 6>& quad, const TGfxRect& rect, const DTextureRect* coords,
                    uint32_t colour)
{
    const float l = float(rect.m_Left), t = float(rect.m_Top), r = float(rect.m_Right), b = float(rect.m_Bottom);
    const float u0 = coords ? coords->m_U0 : 0.f, v0 = coords ? coords->m_V0 : 0.f;
    const float u1 = coords ? coords->m_U1 : 0.f, v1 = coords ? coords->m_V1 : 0.f;
    // Top-left, top-right, bottom-left; bottom-left, top-right, bottom-right.
    quad[0] = {l, t, 0.f, 1.f, colour, u0, v0};
    quad[1] = {r, t, 0.f, 1.f, colour, u1, v0};
    quad[2] = {l, b, 0.f, 1.f, colour, u0, v1};
    // Both triangles reuse the very same two corners, so no gap can open along their shared
    // diagonal.
    quad[3] = quad[2];
    quad[4] = quad[1];
    quad[5] = {r, b, 0.f, 1.f, colour, u1, v1};
}

// The first match wins: no texture, then DS_DIFFUSEADD, then DS_DIFFUSEMULT. False means the stage
// was left alone; the caller hands the result to RestoreStageOperations after drawing, which puts
// plain modulation back.
bool DWnd::SetStageOperations(bool noTexture)
{
    CGfxDevice* device = m_Device;
    if (!device)
        return false;
    if (noTexture)
    {
        (void)device->SetTextureStageState(0, gtssColorOp, gtoSelectArg2);
        (void)device->SetTextureStageState(0, gtssAlphaOp, gtoSelectArg2);
        return true;
    }
    // A signed add computes a + b - 0.5, so a diffuse value of one half leaves the texture as it
    // is, and higher or lower values brighten or darken it.
    if (m_Flags & DS_DIFFUSEADD)
    {
        (void)device->SetTextureStageState(0, gtssColorOp, gtoAddSigned);
        (void)device->SetTextureStageState(0, gtssAlphaOp, gtoAddSigned);
        return true;
    }
    // Despite the flag's name the colour is not a plain product: a smooth add gives a + b - a * b,
    // so 0.5 and 0.5 make 0.75. Alpha is twice the product, so 0.5 and 0.5 make 0.5.
    if (m_Flags & DS_DIFFUSEMULT)
    {
        (void)device->SetTextureStageState(0, gtssColorOp, gtoAddSmooth);
        (void)device->SetTextureStageState(0, gtssAlphaOp, gtoModulate2x);
        return true;
    }
    return false;
}

void DWnd::RestoreStageOperations(bool changed)
{
    if (!changed || !m_Device)
        return;
    (void)m_Device->SetTextureStageState(0, gtssColorOp, gtoModulate);
    (void)m_Device->SetTextureStageState(0, gtssAlphaOp, gtoModulate);
}

// A negative texture leaves the current binding in place; callers pair it with
// SetStageOperations(true), which selects the second stage argument alone.
void DWnd::DrawQuad(const std::array<TMMIVertex, 6>& quad, int32_t texture)
{
    C3DManager* manager = Manager();
    if (!manager || !m_Device)
        return;
    manager->SetVertexFormat(c_VertexFormat, C3DManager::NoVertexDeclaration);
    if (texture >= 0)
        (void)manager->SetTexture(texture, 0);
    (void)m_Device->DrawPrimitiveUP(gptTriangleList, 2, quad.data(), sizeof(TMMIVertex));
    // The draw dropped the stream binding; the mirror must know.
    manager->SetStreamSource(nullptr, 0, 0, 0);
}

// The mask is ANDed with the colours. TextMask(0.5) is 0x7FFFFFFF, so an opaque 0xFFF0F0F0 becomes
// 0x7FF0F0F0. The shadow is drawn first so that the text covers it.
void DWnd::DrawWindowText(const TGfxRect& rect, uint32_t mask, int32_t shadowOffset, bool bothEdges)
{
    C3DManager* manager = Manager();
    if (!manager || m_Font < 0 || m_Font >= manager->GetFontCount())
        return;
    if (m_Shadow)
    {
        for (const int32_t step : {shadowOffset, -shadowOffset})
        {
            // Into the texture the shadow moves right, then down; on the screen it moves
            // out and in on all four edges.
            TGfxRect shadow = rect;
            // With an offset of 2 and bothEdges, the shadow is drawn at (+2, +2) and (-2, -2).
            // Without it, an offset of 1 gives one copy 1 to the right and, as step is then -1,
            // one copy 1 down.
            if (bothEdges)
                shadow = {rect.m_Left + step, rect.m_Top + step, rect.m_Right + step, rect.m_Bottom + step};
            else if (step > 0)
                shadow = {rect.m_Left + step, rect.m_Top, rect.m_Right + step, rect.m_Bottom};
            else
                shadow = {rect.m_Left, rect.m_Top - step, rect.m_Right, rect.m_Bottom - step};
            (void)manager->DrawText(m_Font, m_Text, shadow, m_TextFormat, m_ShadowColor & mask);
        }
    }
    (void)manager->DrawText(m_Font, m_Text, rect, m_TextFormat, m_TextColors[0] & mask);
    manager->ResetFontState();
}

bool DWnd::UpdateTree()
{
    CCriticalSectionLock hold(m_Lock);
    // The windows share one texture: a window drawn again paints over the later windows it
    // overlaps, so those draw again after it, and only those (the radar draws every frame).
    std::vector<TGfxRect> drawn;
    // Only the outermost call supplies the list; nested calls add to it. Every return must put the
    // old pointer back, or it would be left pointing at a dead local.
    std::vector<TGfxRect>* const outer = t_DrawnThisPass;
    if (!outer)
    {
        t_DrawnThisPass = &drawn;
        // Where a window left, the windows still there draw again over a cleared place.
        if (!m_Parent)
        {
            // Only a root takes the exposed places. They start the list, so windows overlapping
            // them are repainted just as if something had been drawn there.
            drawn = CExposedTextureRects::Take();
            if (!drawn.empty())
                ClearTextureRects(m_Device ? m_Device : Device(), drawn);
        }
    }
    if (m_Parent)
    {
        // A hidden window ends the walk here: its children are not visited and its effect does not
        // advance.
        if (!m_Visible)
        {
            t_DrawnThisPass = outer;
            return true;
        }
        (void)Update();
        std::vector<TGfxRect>& before = *t_DrawnThisPass;
        // Update has already run, so a dirty mark it sets is honoured in this same pass.
        if ((m_Flags & DS_REND2TEXTR) && (m_Dirty || !before.empty()))
        {
            const TGfxRect place = GetScreenRect(true);
            // For example, with A, B and C in drawing order and only A dirty: A is painted and its
            // place listed; B overlaps A, so it is painted and listed too; C is left alone if it
            // touches neither.
            if (!m_Dirty && std::any_of(before.begin(), before.end(),
                                        [&place](const TGfxRect& r) { return Overlaps(place, r); }))
                m_Dirty = true;
            if (m_Dirty)
            {
                (void)RenderToTexture();
                before.push_back(place);
            }
        }
    }
    // Children come after their parent, so a repainted parent is already in the list and the
    // children over it are painted again on top.
    for (DWnd* child : m_Children)
        if (child->m_Visible)
            (void)child->UpdateTree();
    t_DrawnThisPass = outer;
    return true;
}

// True when anything of the subtree was drawn to the screen.
bool DWnd::RenderTree()
{
    CCriticalSectionLock hold(m_Lock);
    bool drew = false;
    if (m_Parent)
    {
        if (!m_Visible)
            return false;
        if (m_Flags & DS_RENDERTARGET)
            drew = Draw(0, 0, 1.f, 1.f);
    }
    // The child is called before `drew` is tested; the other way round, the short circuit would
    // skip every sibling after the first one that drew.
    for (DWnd* child : m_Children)
        if (child->m_Visible)
            drew = child->RenderTree() || drew;
    return drew;
}

bool DWnd::Update()
{
    if (m_Effect != efNone)
        StepEffect();
    else if (m_Alpha != 1.f)
    {
        // An alpha left over from an effect that no longer runs goes back to opaque. Alpha is
        // baked into the vertex colours, so the geometry has to be rebuilt.
        m_Alpha = 1.f;
        InvalidateGeometry();
    }
    // Counted after StepEffect, so a newly started effect sees step 0 first.
    ++m_EffectStep;
    m_LastUpdate = PlatformGetTickCount();
    return true;
}

bool DWnd::RenderToTexture()
{
    CCriticalSectionLock hold(m_Lock);
    // The dirty mark is cleared before any drawing, so a mark set while drawing survives for the
    // next pass.
    C3DManager* manager = Manager();
    // 1
    m_Dirty = false;
    // 2
    if ((m_Flags & DS_SHOWBACK) && manager && m_Device)
    {
        const bool noTexture = (m_Flags & DS_NOTEXTURE) != 0;
        if (m_Flags & DS_NOALPHATEST)
            (void)m_Device->SetRenderState(grsAlphaTestEnable, 0);
        if (m_Flags & DS_NOALPHAWRITE)
            (void)m_Device->SetRenderState(grsColorWriteEnable, c_ColourOnly);
        if (m_Flags & DS_ALPHABLENDT)
            manager->SetBlendMode(c_BlendAlpha);
        if (!noTexture)
            QV_ASSERT_TEXT(m_renderTexture, "m_renderTexture", lmMMI);
        const bool changed = SetStageOperations(noTexture);
        if (m_GeometryDirty)
        {
            const TGfxRect place = GetScreenRect(true);
            m_RenderRect.SetRect(&place);
            // A window that also goes to the screen keeps its geometry dirty, because Draw still
            // has to build the screen quad and clears the mark itself. Others have no later step,
            // so it is cleared here.
            if (m_Flags & DS_RENDERTARGET)
                m_DrawnSinceGeometry = true;
            else
                m_GeometryDirty = false;
            FillQuad(m_TextureVertices, m_RenderRect.m_Rect, noTexture ? nullptr : m_renderTexture,
                     m_BackColors[0]);
        }
        DrawQuad(m_TextureVertices, noTexture ? -1 : m_renderTexture->m_Texture);
        // The states changed above are set back one by one, so that they do not leak into the next
        // window's drawing.
        if (m_Flags & DS_ALPHABLENDT)
            manager->SetBlendMode(c_BlendOff);
        RestoreStageOperations(changed);
        if (m_Flags & DS_NOALPHATEST)
            (void)m_Device->SetRenderState(grsAlphaTestEnable, 1);
        if (m_Flags & DS_NOALPHAWRITE)
            (void)m_Device->SetRenderState(grsColorWriteEnable, c_AllChannels);
    }
    // 3
    if ((m_Flags & DS_SHOWTEXT) && !m_Text.empty() && m_Font >= 0)
    {
        const TGfxRect place = m_Parent ? m_Parent->ClientToScreen(m_Rect, true) : m_Rect;
        // The full mask keeps the fade out of the texture; Draw applies alpha when it copies the
        // texture to the screen, and doing both would fade twice.
        DrawWindowText(place, 0xFFFFFFFF, 1, false);
    }
    // 4
    OnRender(true);
    return true;
}

// The position and scale arguments are ignored; the place comes from the window's own rectangle.
bool DWnd::Draw(int32_t, int32_t, float, float)
{
    CCriticalSectionLock hold(m_Lock);
    // 1: a composed panel waits until its content is in the texture again.
    const uint32_t composed = DS_REND2TEXTR | DS_SHOWBACK;
    // Without this wait the new screen quad would show a part of the texture where the content has
    // not been painted yet.
    if (m_GeometryDirty && (m_Flags & composed) == composed && !m_DrawnSinceGeometry)
        return false;
    m_DrawnSinceGeometry = false;
    // 2
    float alpha = m_Alpha;
    const bool blinking = (m_Flags & DS_BLINKING) != 0;
    if (blinking)
    {
        // One blink lasts a second: hidden for 250 ms, rising for 250, full for 250, falling for
        // 250. At t = 375 alpha is 125 / 250, half of m_Alpha, and so it is at t = 875. The shared
        // clock keeps blinking windows in step.
        const uint32_t t = PlatformGetTickCount() % 1000;
        if (t < 250)
            alpha = 0.f;
        else if (t < 500)
            alpha = float(t - 250) * m_Alpha / 250.f;
        else if (t < 750)
            alpha = m_Alpha;
        else
            alpha = float(1000 - t) * m_Alpha / 250.f;
    }
    const bool intoTexture = (m_Flags & DS_REND2TEXTR) != 0;
    // 3
    if (m_Flags & DS_SHOWBACK)
    {
        // A composed window always needs the shared texture here, even if its own background has
        // none.
        const bool noTexture = (m_Flags & DS_NOTEXTURE) && !intoTexture;
        const bool changed = SetStageOperations(noTexture);
        // Blinking changes alpha with time, and alpha lives in the vertices, so the quad is
        // rebuilt on each draw.
        if (blinking || m_GeometryDirty)
        {
            const TGfxRect place = GetScreenRect(false);
            DTextureRect coords;
            if (m_HasTexturePos)
            {
                // The content stays where the texture position put it.
                coords = m_RenderRect;
                // SetRect moves the record to the screen place, so the texture coordinates had to
                // be copied before it.
                m_RenderRect.SetRect(&place);
            }
            else
            {
                m_RenderRect.SetRect(&place);
                coords = m_RenderRect;
            }
            m_GeometryDirty = false;
            const DTextureRect* source = nullptr;
            uint32_t colour = m_BackColors[0];
            if (noTexture)
                source = nullptr;
            else if (!intoTexture)
            {
                QV_ASSERT_TEXT(m_renderTexture, "m_renderTexture", lmMMI);
                source = m_renderTexture;
            }
            else
            {
                source = &coords;
                // RenderToTexture has already applied the back colour; white keeps it from being
                // applied again.
                colour = 0xFFFFFFFF;
            }
            // Only the alpha byte is scaled: 0x80FFFFFF at alpha 0.5 becomes 0x40FFFFFF.
            if (alpha != 1.f)
                colour = (colour & 0x00FFFFFF) | (uint32_t(float(colour >> 24) * alpha) << 24);
            FillQuad(m_ScreenVertices, m_RenderRect.m_Rect, source, colour);
        }
        int32_t texture = -1;
        if (!noTexture)
            texture = intoTexture ? m_RenderRect.m_Texture : (m_renderTexture ? m_renderTexture->m_Texture : -1);
        DrawQuad(m_ScreenVertices, texture);
        RestoreStageOperations(changed);
    }
    // 4
    if ((m_Flags & DS_SHOWTEXT) && !intoTexture && !m_Text.empty() && m_Font >= 0)
    {
        // Composed windows do not get here, as their text is already part of the texture.
        const uint32_t mask = TextMask(alpha);
        const TGfxRect place = m_Parent ? m_Parent->ClientToScreen(m_Rect, false) : m_Rect;
        DrawWindowText(place, mask, 2, true);
    }
    // 5
    OnRender(false);
    return true;
}

// Returns false when that effect is already running, so asking again does not restart it.
bool DWnd::StartEffect(TEffect kind)
{
    if (kind == m_Effect)
        return false;
    // Disabling may move the hover through the game desktop: outside this window's lock.
    Enable(false, false);
    {
        CCriticalSectionLock hold(m_Lock);
        // Needed for a fade-out as well: UpdateTree skips hidden windows, so the effect would
        // never advance.
        m_Visible = true;
        // Switching from one running effect to another keeps the step count, so the new one runs
        // only the steps that are left.
        if (m_Effect == efNone)
            m_EffectStep = 0;
        m_Effect = kind;
    }
    // Called after the lock's scope has closed, so an override does not run under a lock taken
    // here.
    OnEffectStart();
    return true;
}

void DWnd::StepEffect()
{
    if (m_Effect == efFadeOut)
    {
        if (m_EffectStep >= c_EffectSteps)
        {
            // The window is hidden next, and alpha goes back to 1 so that it is opaque when shown
            // again.
            m_Alpha = 1.f;
            InvalidateGeometry();
            m_Effect = efNone;
            // Hands over the place the window leaves, so that a later root UpdateTree clears it
            // and repaints what lies there.
            CExposedTextureRects::AddWindow(*this);
            m_Visible = false;
            (void)SetVisible(false);
        }
        else
        {
            // Steps 0 to 4 give 1, 0.8, 0.6, 0.4 and 0.2; step 5 takes the branch above and hides
            // the window.
            m_Alpha = float(c_EffectSteps - m_EffectStep) / float(c_EffectSteps);
            InvalidateGeometry();
        }
    }
    else if (m_Effect == efFadeIn)
    {
        if (m_EffectStep >= c_EffectSteps)
        {
            m_Alpha = 1.f;
            InvalidateGeometry();
            m_Effect = efNone;
            m_Visible = true;
            (void)SetVisible(true);
        }
        else
        {
            // Steps 0 to 4 give 0, 0.2, 0.4, 0.6 and 0.8; step 5 finishes at 1.
            m_Alpha = float(m_EffectStep) / float(c_EffectSteps);
            InvalidateGeometry();
        }
    }
}

// Opaque white has the same value as the failure result, so a caller cannot tell the two apart.
uint32_t DWnd::ReadTexel(int32_t texture, int32_t x, int32_t y)
{
    C3DManager* manager = Manager();
    if (!manager || texture < 0 || texture >= manager->GetTextureCount() || x < 0 || y < 0)
        return 0xFFFFFFFF;
    CGfxDevice* device = manager->GetDevice();
    if (!device)
        return 0xFFFFFFFF;
    // Held from the slot lookup to the unlock, so the texture is found, checked and read under one
    // device lock.
    CGfxDeviceLock hold(*device);
    CGfxTexture* gfx = manager->GetTextureSlot(texture).Texture;
    if (!gfx || !gfx->IsLockable() || uint32_t(x) >= gfx->GetWidth() || uint32_t(y) >= gfx->GetHeight())
        return 0xFFFFFFFF;
    const TGfxFormat format = gfx->GetFormat();
    // The 4 x 4 block holding the texel.
    const int32_t bx = x & ~3, by = y & ~3;
    // Compressed formats can only be locked in whole blocks. For x = 9 in a texture 10 wide, the
    // block runs from 8 to 10, cut at the edge, and the texel is column 1 in it.
    const TGfxRect block{bx, by, std::min<int32_t>(bx + 4, int32_t(gfx->GetWidth())),
                         std::min<int32_t>(by + 4, int32_t(gfx->GetHeight()))};
    TGfxLockedRect locked;
    if (gfx->LockRect(0, locked, &block, 0) != grOk)
        return 0xFFFFFFFF;
    uint32_t colour = 0xFFFFFFFF;
    const uint8_t* bits = static_cast<const uint8_t*>(locked.m_Bits);
    if (format == gfA8R8G8B8 || format == gfX8R8G8B8)
    {
        // Rows are stepped by the pitch, which may be larger than the width times 4.
        const uint8_t* p = bits + size_t(y - by) * size_t(locked.m_Pitch) + size_t(x - bx) * 4;
        colour = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        // The fourth byte has no meaning in this format, so alpha is forced to opaque.
        if (format == gfX8R8G8B8)
            colour |= 0xFF000000;
    }
    else if (format == gfDxt1 || format == gfDxt3 || format == gfDxt5)
    {
        // A DXT1 block packs its 16 texels into 8 bytes, a DXT3 or DXT5 block into 16.
        const size_t blockBytes = format == gfDxt1 ? 8 : 16;
        uint8_t out[4 * 4 * 4] = {};
        // The block is unpacked to four rows of 16 bytes, which is the stride used below. If
        // decoding fails, the result stays 0xFFFFFFFF.
        if (DecodeDxt(format, bits, blockBytes, 4, 4, out, 16))
        {
            const uint8_t* p = out + size_t(y - by) * 16 + size_t(x - bx) * 4;
            colour = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }
    }
    (void)gfx->UnlockRect(0);
    // Other formats also arrive here with 0xFFFFFFFF, after the same unlock.
    return colour;
}
