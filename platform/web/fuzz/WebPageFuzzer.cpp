// libFuzzer entry: every input is a page for the document container (litehtml and our
// drawing): laid out, its pictures handed back as small images, drawn at two scroll
// positions, clicked and hovered. Only a crash or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/device/GfxLog.h"
#include "platform/web/CWebDocumentContainer.h"

namespace
{
void Quiet(TGfxLogLevel, const char*) {}

TImage SmallImage(size_t seed)
{
    TImage image;
    image.m_Width = 1 + uint32_t(seed % 7);
    image.m_Height = 1 + uint32_t(seed % 5);
    image.m_Pixels.assign(size_t(image.m_Width) * image.m_Height * 4, uint8_t(seed * 37));
    return image;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_Quiet = (SetGfxLogSink(&Quiet), true);
    (void)s_Quiet;
    static CWebDocumentContainer s_Page;  // fonts stay open between inputs, as in the view
    s_Page.SetViewSize(200, 150);
    s_Page.Load(std::string(reinterpret_cast<const char*>(data), size), "http://web.example/dir/page.html?ID=1");
    size_t seed = size;
    for (const std::string& url : s_Page.TakeImageRequests())
        s_Page.AddImage(url, SmallImage(seed++));
    s_Page.Render();

    TWebPicture picture;
    picture.Resize(200, 150);
    s_Page.Draw(picture, 0, 0);
    s_Page.Draw(picture, int32_t(size % 300), int32_t(size % 700));
    if (picture.m_Pixels.size() != size_t(200) * 150 * 4)
        __builtin_trap();
    (void)s_Page.MouseOver(int32_t(size % 200), 20, int32_t(size % 200), 20);
    (void)s_Page.ClickAt(30, int32_t(size % 150), 30, int32_t(size % 150));
    (void)s_Page.TakeLinkClick();
    (void)s_Page.DocumentWidth();
    (void)s_Page.DocumentHeight();
    return 0;
}
