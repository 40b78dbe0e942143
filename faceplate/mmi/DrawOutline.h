#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include "faceplate/mmi/controls/DWnd.h"

class C3DManager;
class CGfxDevice;

// The outlines the radar and the map page draw over their pictures: a ring of five points (the
// fifth repeats the first) in an inner colour, with the same ring one pixel out at each corner
// in an outer colour, so that it reads on light and dark ground alike. Graphics thread.
using TOutlineVertices = std::array<TMMIVertex, 10>;

// Corner `i` (0 to 4) at `x`, `y` in screen pixels: inner vertex `i`, outer vertex 5 + `i`.
void SetOutlineCorner(TOutlineVertices& vertices, size_t i, float x, float y, uint32_t inner, uint32_t outer);
// The outer ring, then the inner, as line strips with the vertex colours alone; `antialiased`
// turns line smoothing on for them.
void DrawOutline(CGfxDevice& device, C3DManager& manager, const TOutlineVertices& vertices, bool antialiased);
