#pragma once
#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include "faceplate/mmi/DWebView.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/http/tests/CLoopbackHttpServer.h"

// The controller over the sample window definitions, with the web host on a loopback HTTP
// server of the test. Web views made on the test thread fire their events when the test
// pumps them (the interface thread is idle meanwhile).
class TWebViewFixture : public TMMIFixture
{
protected:
    void SetUp() override
    {
        TMMIFixture::SetUp();
        ASSERT_TRUE(m_Server.Start());
        WriteDataFile("Connection.ini", "[connection]\nServer=" + m_Server.HostText() + "\n");
        const std::string windows = SampleWindowFile();
        ASSERT_FALSE(windows.empty());
        WriteDataFile("MMI/MMIWnd.dat", windows);
        ASSERT_TRUE(m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMIWnd.dat"));
    }
    void TearDown() override
    {
        TMMIFixture::TearDown();
        m_Server.Stop();
    }
    // Pumps `view` until it is no longer loading (real time: a real socket answers).
    static bool WaitLoaded(DWebView& view, uint32_t timeoutMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        do
        {
            (void)view.PumpBrowser();
            if (!view.IsLoading())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    // A page whose body is `width` x `height` pixels of one colour on a white margin-less
    // background.
    static std::string SizedPage(const char* title, int width, int height)
    {
        return std::string("<html><head><title>") + title +
               "</title><style>body { margin: 0; background-color: #FFFFFF; }</style></head><body>"
               "<div style=\"width: " +
               std::to_string(width) + "px; height: " + std::to_string(height) +
               "px; background-color: #3060C0;\"></div></body></html>";
    }
    void ServePage(const std::string& path, const std::string& html)
    {
        m_Server.Serve(path, 200, "text/html", html);
    }

    CLoopbackHttpServer m_Server;
};
