#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "groundwork/config/CIndexFile.h"

// A packed data file (".zqb"), little-endian:
//   4 bytes "ZQPK", u32 version (1), u32 file count, then per file
//   u32 name length (1 to c_MaxNameLength), the registered name (UTF-8, normalised),
//   u32 content length (at most c_MaxContentLength), the file's bytes as on disk,
//   and last a u32 CRC-32 (DSCalc) of every byte before it, which is the pack's signature.
// A pack that is truncated, has trailing bytes, a wrong checksum or a length out of range is
// refused as a whole.
struct TPackedEntry
{
    std::string m_Name;
    std::string m_Content;
};

constexpr uint32_t c_PackVersion = 1;
constexpr uint32_t c_MaxNameLength = 1024;
constexpr uint32_t c_MaxContentLength = 64u << 20;

std::vector<uint8_t> BuildPackImage(const std::vector<TPackedEntry>& entries);
// False, with one "Recoverable error." line naming `source`, when the image is refused.
[[nodiscard]] bool ParsePackImage(const uint8_t* data, size_t size, const char* source,
                                  std::vector<TPackedEntry>& out, uint32_t& signature);
// Reads every file an index lists into a pack image (the packing tool's work). False, with a
// log line, when the index or one of its files cannot be read.
[[nodiscard]] bool BuildPackFromIndex(std::string_view indexName, TIndexKind kind, const char* baseDirectory,
                                      std::vector<uint8_t>& image);
