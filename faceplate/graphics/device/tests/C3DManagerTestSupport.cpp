/*
 * Runs a device manager on a recording device, so a test can read back the calls and states it
 * caused. Start gives the manager a factory; the manager owns the device made there, and Rec()
 * only borrows it. Start must therefore come before Rec() or CallsOf.
 */
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"

#include <filesystem>
#include <unistd.h>

#include "platform/image/PngWriter.h"

CRecordingManagerFixture::CRecordingManagerFixture() : m_PreviousLogger(GLogger)
{
    GLogger = &m_Log;
    m_Window = CGfxWindow::CreateHeadless(64, 64);
    m_Folder = (std::filesystem::temp_directory_path() / ("c3dmanager-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(m_Folder);
}

// The manager goes first, while its window, the capturing log and the folder still exist. The
// global logger is put back before m_Log is destroyed as a member.
CRecordingManagerFixture::~CRecordingManagerFixture()
{
    m_Manager.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_Folder, ignored);
    GLogger = m_PreviousLogger;
}

bool CRecordingManagerFixture::Start(std::function<void(TGfxCaps&)> adjust,
                                     std::function<void(CRecordingGfxDevice&)> prepare, uint32_t flags,
                                     bool lowMemory)
{
    m_Manager = std::make_unique<C3DManager>();
    m_Manager->SetLowMemory(lowMemory);
    // Each run of the factory points m_Recording at the newest device and lets `prepare` act on it
    // before the manager receives it.
    m_Manager->SetDeviceFactory([this, adjust, prepare](CGfxWindow& window, const TGfxPresentParams& params) {
        TGfxDeviceOptions options;
        options.m_AdjustCaps = adjust;
        std::unique_ptr<CGfxDevice> device = CreateGfxDevice(gbkRecording, window, params, options);
        m_Recording = static_cast<CRecordingGfxDevice*>(device.get());
        if (prepare)
            prepare(*m_Recording);
        return device;
    });
    return m_Manager->Create(*m_Window, 64, 64, flags);
}

std::vector<std::string> CRecordingManagerFixture::CallsOf(const std::function<void()>& action,
                                                           const std::vector<std::string>& prefixes)
{
    Rec().ClearCalls();
    action();
    std::vector<std::string> kept;
    for (const std::string& call : Rec().GetCalls())
    {
        for (const std::string& prefix : prefixes)
        {
            if (call.compare(0, prefix.size(), prefix) == 0)
            {
                kept.push_back(call);
                // A call fitting two prefixes is kept once.
                break;
            }
        }
    }
    return kept;
}

std::string CRecordingManagerFixture::WriteTextureFile(const std::string& name, uint32_t width, uint32_t height,
                                                       uint32_t argb)
{
    // Widened before multiplying, so a large size does not wrap in 32 bits.
    std::vector<uint32_t> pixels(size_t(width) * height, argb);
    const std::string path = m_Folder + "/" + name;
    if (!WritePngFile(path, reinterpret_cast<const uint8_t*>(pixels.data()), width, height, width * 4, true))
        return {};
    return path;
}
