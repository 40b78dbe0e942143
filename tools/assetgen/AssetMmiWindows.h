#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetgen/MmiAtlas.h"

// One section of MMI/MMIWnd.dat: a window's type, style flags, rectangle keys, texture
// rectangles (cut from the picture `m_Texture`) and its other keys, in the order they are
// written.
struct TMmiSection
{
    std::string m_Name;
    std::string m_Comment;  // written above the section, for the next reader
    std::string m_Type;
    uint32_t m_Flags = 0;
    bool m_HasFlags = false;
    std::vector<std::pair<std::string, int32_t>> m_Location;  // "loc_left", ...
    TMmiTexture m_Texture = mtWindow;
    std::vector<std::pair<std::string, TMmiRect>> m_TextureRects;  // "texNormal", ...
    std::vector<std::pair<std::string, std::string>> m_Keys;       // "text", "font", extras
};

// Every section of the sample window definitions, in file order.
const std::vector<TMmiSection>& GetMmiWindowSections();
// The text of MMI/MMIWnd.dat.
std::string FormatMmiWindowFile();
// Writes "MMIWnd.dat" into `folder` (created when missing). False, with a line on stderr,
// when it cannot.
[[nodiscard]] bool GenerateMmiWindowFile(const std::string& folder);

// The names of the DS_ style flags by bit, as the factory reads them.
const char* GetMmiFlagName(uint32_t bit);
