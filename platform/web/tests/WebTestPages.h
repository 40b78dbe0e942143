#pragma once
#include <cstdint>

#include "platform/image/Image.h"

// The page the web tests lay out: a heading, a bordered box, a picture, a list and a
// link, placed where the tests look for them.
inline constexpr uint32_t c_PageBackground = 0xFFF0E8D0;
inline constexpr uint32_t c_BoxBorder = 0xFFC00000;
inline constexpr uint32_t c_BoxFill = 0xFF2050A0;
inline constexpr int32_t c_BoxX = 320, c_BoxY = 20;           // 200 x 60 inside a 4-pixel border
inline constexpr int32_t c_PictureX = 320, c_PictureY = 120;  // 40 x 30
inline constexpr int32_t c_LinkX = 330, c_LinkY = 200;
inline constexpr int32_t c_ListX = 8, c_ListY = 100;

inline constexpr const char* c_TestPage = R"html(<!DOCTYPE html>
<html><head><title>  Clan
  Information </title>
<style>
body { background-color: #F0E8D0; margin: 8px; color: #202020; }
h1 { margin: 0; color: #103060; }
#box { position: absolute; left: 320px; top: 20px; width: 200px; height: 60px;
       border: 4px solid #C00000; background-color: #2050A0; }
#picture { position: absolute; left: 320px; top: 120px; }
#link { position: absolute; left: 330px; top: 200px; }
ul { position: absolute; left: 8px; top: 100px; margin: 0; padding-left: 24px; }
</style>
<script>document.write("never run");</script>
</head><body>
<h1>Clan Empty</h1>
<div id="box"></div>
<img id="picture" src="pictures/red.png" width="40" height="30">
<ul><li>First</li><li>Second</li><li>Third</li></ul>
<a id="link" href="../next.html?from=info">The next page</a>
</body></html>)html";

// A picture of one colour (0xAARRGGBB), 8 x 8.
inline TImage TestPicture(uint32_t argb)
{
    TImage image;
    image.m_Width = 8;
    image.m_Height = 8;
    for (int i = 0; i < 64; ++i)
        image.m_Pixels.insert(image.m_Pixels.end(), {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)});
    return image;
}
