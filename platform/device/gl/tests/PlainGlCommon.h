#pragma once
#include <cstdint>

// What the plain OpenGL baselines of the benchmarks share; the caller has made the context
// current. No OpenGL type shows here.
// The linked program of the two sources; 0 when it does not link.
uint32_t LinkPlainProgram(const char* vertexSource, const char* fragmentSource);
// A framebuffer of its own with an RGBA8 colour and a depth-stencil render buffer.
void CreatePlainTarget(uint32_t width, uint32_t height, uint32_t& outFramebuffer, uint32_t outRenderbuffers[2]);
void DestroyPlainTarget(uint32_t& framebuffer, uint32_t renderbuffers[2]);
// Binds the target and clears it with depth testing on, no blending, stencil or culling.
void BeginPlainFrame(uint32_t framebuffer, uint32_t width, uint32_t height, float red, float green, float blue);
// Waits until the frame's drawing is finished.
void FinishPlainFrame();
