// The scripted server: plays a scenario file against one client over loopback TCP, with
// an HTTP/1.0 responder beside it when asked.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include "platform/clock/CClock.h"
#include "tools/scripted-server/CHttpResponder.h"
#include "tools/scripted-server/CScenarioParser.h"
#include "tools/scripted-server/CScenarioPlayer.h"
#include "tools/scripted-server/CServerOptions.h"

int main(int argc, char** argv)
{
    TServerOptions options;
    std::string error;
    // A command line error goes to stderr with code 2, whereas requested help goes to stdout with
    // code 0.
    if (!CServerOptions::Parse(argc, argv, options, error))
    {
        std::fprintf(stderr, "scripted-server: %s\n%s", error.c_str(), CServerOptions::Usage());
        return 2;
    }
    if (options.m_Help)
    {
        std::fputs(CServerOptions::Usage(), stdout);
        return 0;
    }
    TScenario scenario;
    TScenarioOptions scenarioOptions;
    // Must be set before parsing, since the parser stores the player id among the scenario's
    // initial variable values.
    scenarioOptions.m_PlayerId = options.m_PlayerId;
    if (!CScenarioParser::ParseFile(options.m_Scenario, scenarioOptions, scenario, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::error_code folderError;
    // The overload with an error code returns false instead of throwing, so a missing folder and
    // one that cannot be examined end in the same message.
    if (options.m_Http && !std::filesystem::is_directory(options.m_HttpRoot, folderError))
    {
        std::fprintf(stderr, "scripted-server: --http-root %s is not a folder\n", options.m_HttpRoot.c_str());
        return 2;
    }
    FILE* record = nullptr;
    // Mode "w" empties an existing file. Opening it only after the scenario and the web folder
    // were accepted leaves an earlier record intact when either is refused.
    if (!options.m_Record.empty() && !(record = std::fopen(options.m_Record.c_str(), "w")))
    {
        std::fprintf(stderr, "scripted-server: cannot write %s\n", options.m_Record.c_str());
        return 2;
    }

    TPlayResult result;
    // Declared outside the block because the summary prints it after the responder is gone.
    uint32_t httpRequests = 0;
    {
        // Both write whole lines to the record, each with one call.
        std::unique_ptr<CHttpResponder> http;
        if (options.m_Http)
        {
            http = std::make_unique<CHttpResponder>(options.m_HttpRoot, GetPlatformClock(),
                                                    [record](const std::string& line) {
                                                        // Without --record the responder still serves pages
                                                        // and its lines are dropped here. The lambda holds a
                                                        // copy of the pointer, so the file has to stay open
                                                        // until the responder has stopped.
                                                        if (!record)
                                                            return;
                                                        std::fprintf(record, "%s\n", line.c_str());
                                                        // Flushing each line lets a reader follow the record
                                                        // while the scenario is still running.
                                                        std::fflush(record);
                                                    });
            if (!http->Listen(options.m_HttpPort) || !http->Start())
            {
                std::fprintf(stderr, "scripted-server: cannot listen on 127.0.0.1 port %u for HTTP\n",
                             options.m_HttpPort);
                if (record)
                    std::fclose(record);
                return 1;
            }
        }
        CScenarioPlayer player(scenario, GetPlatformClock());
        player.SetRecordFile(record);
        player.SetDefaultTimeout(options.m_TimeoutMs);
        if (!player.Listen(options.m_Port))
        {
            std::fprintf(stderr, "scripted-server: cannot listen on 127.0.0.1 port %u\n", options.m_Port);
            // The responder is already started and its callback writes to the record, so it must
            // go before the file is closed.
            http.reset();
            if (record)
                std::fclose(record);
            return 1;
        }
        // The web port first: who waits for "listening on port" has both then.
        if (http)
            std::printf("http listening on port %u\n", http->GetPort());
        // The port comes from the player and not from the options, because a requested 0 is
        // replaced by the free port that was taken.
        std::printf("listening on port %u\n", player.GetPort());
        // Output to a pipe is normally buffered in blocks. Without the flush, a program waiting
        // for this line might not see it while Play is waiting for the client.
        std::fflush(stdout);
        result = player.Play(options.m_ConnectTimeoutMs);
        if (http)
        {
            // Stopping first makes the count final before it is read.
            http->Stop();
            httpRequests = http->GetRequestCount();
        }
    }
    // The block above has ended, so the player and the responder, which both use this file, no
    // longer exist.
    if (record)
        std::fclose(record);

    std::printf("scenario %s: %s\n", options.m_Scenario.c_str(), result.m_Completed ? "completed" : "FAILED");
    if (!result.m_Completed)
    {
        std::printf("  %s\n", result.m_Failure.c_str());
        std::fprintf(stderr, "%s\n", result.m_Failure.c_str());
    }
    uint32_t received = 0;
    std::string byId;
    // Adds up the total and builds the list in one pass: entries (5, 2) and (9, 1), in that order,
    // give 3 messages and "2 of id 5, 1 of id 9".
    for (const auto& [id, count] : result.m_ReceivedById)
    {
        received += count;
        byId += (byId.empty() ? "" : ", ") + std::to_string(count) + " of id " + std::to_string(id);
    }
    std::printf("  client sent %u messages%s%s\n", received, byId.empty() ? "" : ": ", byId.c_str());
    std::printf("  server sent %u messages (%u ticks)\n", result.m_Sent, result.m_Ticks);
    // Shown only if there was a login request or a second connection, so plain scenarios keep the
    // short summary.
    if (result.m_LoginRequests || result.m_Connections > 1)
        std::printf("  client sent %u login requests over %u connections\n", result.m_LoginRequests,
                    result.m_Connections);
    if (options.m_Http)
        std::printf("  http requests answered %u\n", httpRequests);
    std::fflush(stdout);
    return result.m_Completed ? 0 : 1;
}
