#pragma once
#include <cstdint>
#include <string>

// The host's command line.
struct CHostOptions
{
    int32_t m_Role = 0;
    std::string m_Root;            // install root (holds DataFiles); empty: find it
    uint64_t m_PlayerId = 0x6000;  // the client player's id (the server's login answer)
    bool m_HasPlayerId = false;    // --player-id given: the host logs in itself
    uint32_t m_MaxSeconds = 600;   // a session that outlives this is shut down
    bool m_Help = false;
    std::string m_Screenshot;  // a PNG of the world written when the session ends
    bool m_Window = false;     // the view in an SDL2 window, not headless
    bool m_HasCentre = false;  // --center given
    int32_t m_CentreX = 0, m_CentreY = 0;
    std::string m_InputScript;  // steps played on the interface

    // Whether the client shows its 3D view (and runs the interface).
    bool WantsView() const { return !m_Screenshot.empty() || m_Window || !m_InputScript.empty(); }
};

// False with a message in `error` for an unknown option or a bad value.
[[nodiscard]] bool ParseHostOptions(int argc, char** argv, CHostOptions& options, std::string& error);
std::string GetHostUsage(const char* program);
// The install root: the nearest folder holding DataFiles, searched upwards from the
// executable's folder and then from the current directory; empty when there is none.
std::string FindInstallRoot();
