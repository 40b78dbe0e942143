#pragma once
#include <string>
#include <vector>

#include "platform/window/CursorFile.h"

// The interface pictures of DataFiles/qel: "MmiWnd.dds", "MmiIcons.dds",
// "MmiElementPics.dds" and "login_back.dds" (laid out as MmiAtlas.h says), the loading
// pictures "loading00.jpg" to "loading06.jpg", and the cursor files of the cursor table
// under "CRSRS/". Folders are created when missing; the same call always writes the same
// files. False, with a line on stderr, when a file cannot be written.
[[nodiscard]] bool GenerateMmiPictures(const std::string& folder);

// One cursor file of the cursor table: its name and its frames (one for ".cur").
struct TMmiCursor
{
    std::string m_Name;
    std::vector<TCursorImage> m_Frames;
    uint32_t m_Jiffies = 0;  // ".ani" frame time in sixtieths of a second
};

// The ten distinct files the fourteen entries of the cursor table name.
std::vector<TMmiCursor> BuildMmiCursors();
