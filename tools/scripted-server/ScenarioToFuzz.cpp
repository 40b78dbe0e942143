// scenario-to-fuzz <scenario.scn> <output>: writes what the scenario sends as an input of the
// session fuzzer (frames and ticks, loops unrolled), for its seed corpus. Expectations,
// sleeps and answers are left out; the output stops at a size the fuzzer still mutates well.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include "bedrock/messages/fuzz/TSessionFuzzInput.h"
#include "tools/scripted-server/CBodyEncoder.h"
#include "tools/scripted-server/CScenarioParser.h"

namespace
{
// The size is tested before an append, not during it, so the last frame may carry the output past
// this limit.
constexpr size_t c_MaxInput = 4096;

// Appends to `out` and calls itself for loop bodies, with `vars` shared by all levels so that an
// inner send sees the outer counters. True also covers stopping early at the size limit; false
// means an expression or body could not be encoded, with the reason in `error`.
bool Convert(const std::vector<TCommand>& commands, std::vector<int64_t>& vars, std::vector<uint8_t>& out,
             std::string& error)
{
    for (const TCommand& command : commands)
    {
        if (out.size() >= c_MaxInput)
            return true;
        if (command.m_Kind == cmSend)
        {
            const TSendSpec& spec = command.m_Send;
            int64_t target = 0, serial = 0;
            std::vector<uint8_t> body;
            // No client message is being answered here, so the inbound body passed is empty.
            // `body` is new for each send because Encode appends to what it is given.
            if (!CBodyEncoder::Evaluate(spec.m_Target, vars, TInboundBody(), 8, target, error) ||
                !CBodyEncoder::Evaluate(spec.m_Serial, vars, TInboundBody(), 4, serial, error) ||
                !CBodyEncoder::Encode(spec.m_Body, vars, TInboundBody(), body, error))
                return false;
            SessionFuzzInput::AppendFrame(out, spec.m_Id, static_cast<uint64_t>(target),
                                          static_cast<uint32_t>(serial), body);
        }
        else if (command.m_Kind == cmTick)
            for (uint32_t k = 0; k < command.m_Count && out.size() < c_MaxInput; ++k)
                SessionFuzzInput::AppendTick(out);
        else if (command.m_Kind == cmLoop)
            for (uint32_t i = 0; i < command.m_Count && out.size() < c_MaxInput; ++i)
            {
                // The counter runs from 0, so a loop of 3 sends with 0, 1 and 2, and the variable
                // keeps the 2 afterwards. A negative slot means that the loop has no counter and
                // must not be used as an index.
                if (command.m_Slot >= 0)
                    vars[command.m_Slot] = i;
                // If the nested call fills the output it returns true, and the loop condition then
                // ends this level too.
                if (!Convert(command.m_Body, vars, out, error))
                    return false;
            }
    }
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <scenario.scn> <output>\n", argv[0]);
        return 2;
    }
    TScenario scenario;
    std::string error;
    if (!CScenarioParser::ParseFile(argv[1], TScenarioOptions(), scenario, error))
    {
        std::fprintf(stderr, "scenario-to-fuzz: %s\n", error.c_str());
        return 1;
    }
    // A copy, because loops overwrite their counters while the parsed scenario stays as it was.
    std::vector<int64_t> vars = scenario.m_InitialValues;
    std::vector<uint8_t> out;
    if (!Convert(scenario.m_Commands, vars, out, error))
    {
        std::fprintf(stderr, "scenario-to-fuzz: %s\n", error.c_str());
        return 1;
    }
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return file ? 0 : 1;
}
