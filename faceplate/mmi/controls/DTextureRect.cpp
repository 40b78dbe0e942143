/*
 * Binds a texture and turns a pixel rectangle of it into texture coordinates, dividing by the
 * stored texture size.
 */
#include "faceplate/mmi/controls/DTextureRect.h"

void DTextureRect::SetRect(const TGfxRect* rect)
{
    if (m_Width <= 0 || m_Height <= 0)
    {
        // Nothing to divide by: the record stays at its defaults.
        *this = DTextureRect();
        return;
    }
    m_Rect = rect ? *rect : TGfxRect{0, 0, m_Width, m_Height};
    // Left 10 in a texture 100 wide gives 10.5 / 100 = 0.105.
    m_U0 = (float(m_Rect.m_Left) + 0.5f) / float(m_Width);
    m_V0 = (float(m_Rect.m_Top) + 0.5f) / float(m_Height);
    m_U1 = (float(m_Rect.m_Right) + 0.5f) / float(m_Width);
    m_V1 = (float(m_Rect.m_Bottom) + 0.5f) / float(m_Height);
}

void DTextureRect::SetTexture(int32_t texture, int32_t width, int32_t height, const TGfxRect* rect)
{
    m_Texture = texture;
    m_Width = width;
    m_Height = height;
    SetRect(rect);
}
