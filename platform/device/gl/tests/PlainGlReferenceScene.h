#pragma once
#include <cstdint>
#include <vector>

#include "platform/device/tests/ReferenceScene.h"

// The reference scene drawn with plain OpenGL 3.3 calls and one hand-written program, as
// the baseline the device is measured against. The caller holds the device lock and has
// made the device's context current; the scene draws into a framebuffer of its own of the
// scene's size. No OpenGL type shows here.
class CPlainGlReferenceScene
{
public:
    ~CPlainGlReferenceScene();
    [[nodiscard]] bool Create(const TReferenceGeometry& geometry);
    // Clear, the four passes, and wait until the drawing is finished.
    void DrawFrame(uint32_t frame);
    void Destroy();
    // The last frame as ARGB words, row 0 the top row.
    std::vector<uint32_t> ReadPixels() const;

    // The plain uploads BM_TextureUpload compares with: a 2D texture of the size, then
    // replacing its level 0 from bytes (A8R8G8B8 or DXT5 blocks).
    static uint32_t CreateUploadTexture(uint32_t size, bool dxt5);
    static void Upload(uint32_t texture, uint32_t size, bool dxt5, const uint8_t* bytes, size_t byteCount);
    static void DeleteTexture(uint32_t texture);
    static void Finish();

private:
    const TReferenceGeometry* m_Geometry = nullptr;
    uint32_t m_Program = 0;
    uint32_t m_Vao = 0;
    uint32_t m_Fbo = 0;
    uint32_t m_Renderbuffers[2] = {};
    uint32_t m_Buffers[7] = {};   // terrain v/i, model v/i, particles, quad indices, windows
    uint32_t m_Textures[7] = {};  // terrain, four model textures, particle, window
    int32_t m_WorldLocation = -1;
    int32_t m_ModeLocation = -1;
    std::vector<TParticleVertex> m_Particles;
};
