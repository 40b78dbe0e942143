#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The benchmarks' baseline for the PNG writer: one libpng simplified-API write to memory of
// B, G, R rows (`pitch` bytes apart) into a buffer sized for the worst case. Returns the
// PNG's size, 0 when libpng refuses.
size_t PlainPngWriteBgr(const uint8_t* rows, uint32_t width, uint32_t height, size_t pitch, std::vector<uint8_t>& out);
