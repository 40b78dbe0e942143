#pragma once
#include <cstdint>
#include <string>
#include "tools/scripted-server/TScenario.h"

struct TScenarioOptions
{
    uint64_t m_PlayerId = 0x6000;  // the value of $player
};

// Reads the scenario text format (see README.md) into a TScenario and checks it whole
// before anything is played: ids must be registered, bodies must fit their registrations,
// checked fields must lie inside the largest body, values must fit their fields. The
// first fault is reported as "file:line: message". Stateless; any thread.
class CScenarioParser
{
public:
    [[nodiscard]] static bool ParseFile(const std::string& path, const TScenarioOptions& options, TScenario& out,
                                        std::string& error);
    // `fileName` only names the text in messages.
    [[nodiscard]] static bool ParseText(const std::string& fileName, const std::string& text,
                                        const TScenarioOptions& options, TScenario& out, std::string& error);
};
