/*
 * Gives the texture tests a content database, a recording device and a temporary media folder,
 * with helpers that write, change and delete files there. Paths and profiles are cached by the
 * platform layer, so every helper that alters the folder ends in Changed. Find goes through the
 * real search and wraps the result so that its use is released automatically.
 */
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/textures/C3DBaseObject.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "platform/files/CPathResolver.h"
#include "platform/files/Profile.h"
#include "platform/image/ImageWriters.h"
#include "platform/image/PngWriter.h"

// A content database on the recording device, over a media folder the test fills.
class CTextureFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device.Start());
        m_Content = std::make_unique<C3DContentManager>(m_Device.M());
        // The process id keeps test programs that run at the same time out of each other's
        // folders; whatever an earlier process with the same id left is removed first.
        m_Media = (std::filesystem::temp_directory_path() / ("qv-media-" + std::to_string(getpid()))).string();
        std::filesystem::remove_all(m_Media);
        std::filesystem::create_directories(m_Media);
    }
    void TearDown() override
    {
        // The database goes while the device it was built on is still alive.
        m_Content.reset();
        std::filesystem::remove_all(m_Media);
        ForgetResolvedPaths();
        FlushPrivateProfileCache();
    }

    // A 4 x 4 image of one colour in the format the extension names.
    void Image(const std::string& file, uint32_t argb = 0xFF336699u)
    {
        // Sixteen pixels are the whole 4 x 4 image; the 16 passed to the PNG writer is the length
        // of one row in bytes, 4 pixels of 4 bytes.
        const std::vector<uint32_t> pixels(16, argb);
        const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
        const std::string path = m_Media + "/" + file;
        const std::string extension = std::filesystem::path(file).extension().string();
        bool written = false;
        if (extension == ".png")
            written = WritePngFile(path, bytes, 4, 4, 16, true);
        else if (extension == ".dds")
            written = WriteDdsFile(path, bytes, 4, 4, gfDxt1);
        else if (extension == ".jpg")
            written = WriteJpegFile(path, bytes, 4, 4, 90);
        else if (extension == ".bmp")
            written = WriteBmpFile(path, bytes, 4, 4);
        else if (extension == ".tga")
            written = WriteTgaFile(path, bytes, 4, 4);
        // An extension without a branch above leaves the flag false and fails here.
        ASSERT_TRUE(written) << file;
        Changed();
    }
    void Text(const std::string& file, const std::string& text)
    {
        // The stream is a temporary, so the file is flushed and closed before the caches are
        // dropped.
        std::ofstream(m_Media + "/" + file) << text;
        Changed();
    }
    void Remove(const std::string& file)
    {
        std::filesystem::remove(m_Media + "/" + file);
        Changed();
    }
    static void Changed()
    {
        ForgetResolvedPaths();
        FlushPrivateProfileCache();
    }
    // The file a texture's device slot was loaded from (its last component).
    std::string FileOf(const C3DBaseObject* texture, float frame = 0.f)
    {
        // Empty text stands for no texture as well as for one without a device slot, so tables of
        // expected names can use "" for both.
        if (!texture || texture->GetDeviceTexture(frame) < 0)
            return "";
        const std::u16string& name = m_Device.M().GetTextureSlot(texture->GetDeviceTexture(frame)).m_Name;
        return std::filesystem::path(Utf16ToUtf8(name)).filename().string();
    }
    struct TRelease
    {
        void operator()(C3DBaseObject* texture) const
        {
            if (texture)
                texture->Release();
        }
    };
    using TTexture = std::unique_ptr<C3DBaseObject, TRelease>;
    TTexture Find(const std::string& name) { return TTexture(FindTextureFile(name.c_str(), m_Media.c_str())); }

    // Declared before the database so that it is destroyed after it.
    CRecordingManagerFixture m_Device;
    std::unique_ptr<C3DContentManager> m_Content;
    std::string m_Media;
};
