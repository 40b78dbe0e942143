#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "faceplate/graphics/device/C3DManager.h"
#include "groundwork/logger/CLogger.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/recording/CRecordingGfxDevice.h"
#include "platform/text/Utf16.h"

// Keeps the log lines a test provokes, so it can look for the texts the code must log.
class CCaptureLogger final : public CLogger
{
public:
    void SetLogFileName(const char*) override {}
    // Frame and tick threads log at once in the threaded view tests.
    void WriteLine(int, int severity, const char* text) override
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        m_Lines.emplace_back(text);
        m_Severities.push_back(severity);
    }
    void WriteRecord(int, int, uint32_t, uint32_t, const uint64_t*) override {}
    bool Start() override { return true; }
    bool Poll() override { return true; }
    void Flush(int, int) override {}
    int GetThreshold(int) const override { return 0; }

    bool Contains(const std::string& part) const
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        for (const std::string& line : m_Lines)
        {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    // The lines holding `part`, with the severity each was logged at.
    std::vector<std::pair<std::string, int>> Find(const std::string& part) const
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        std::vector<std::pair<std::string, int>> found;
        for (size_t i = 0; i < m_Lines.size(); ++i)
            if (m_Lines[i].find(part) != std::string::npos)
                found.emplace_back(m_Lines[i], m_Severities[i]);
        return found;
    }
    std::vector<std::string> m_Lines;
    std::vector<int> m_Severities;

private:
    mutable std::mutex m_Mutex;
};

// A device manager on the recording device of a 64 x 64 headless window, the log captured.
class CRecordingManagerFixture
{
public:
    CRecordingManagerFixture();
    ~CRecordingManagerFixture();

    // Creates the manager: `adjust` changes the capabilities, `prepare` the fresh device.
    [[nodiscard]] bool Start(std::function<void(TGfxCaps&)> adjust = {},
                             std::function<void(CRecordingGfxDevice&)> prepare = {}, uint32_t flags = 0,
                             bool lowMemory = false);
    C3DManager& M() { return *m_Manager; }
    CRecordingGfxDevice& Rec() { return *m_Recording; }
    // The device calls `action` makes, only those starting with one of the prefixes.
    std::vector<std::string> CallsOf(const std::function<void()>& action, const std::vector<std::string>& prefixes);
    // A small A8R8G8B8 PNG file written for the test; its path.
    std::string WriteTextureFile(const std::string& name, uint32_t width, uint32_t height, uint32_t argb);

    CCaptureLogger m_Log;
    std::unique_ptr<CGfxWindow> m_Window;
    std::unique_ptr<C3DManager> m_Manager;
    CRecordingGfxDevice* m_Recording = nullptr;  // not owned: the manager's device

private:
    CLogger* m_PreviousLogger;
    std::string m_Folder;
};
