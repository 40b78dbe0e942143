// libFuzzer entry of the content element messages (the input format is in
// TContentMsgFuzzInput.h). The engine and the content library start once, on a copy of the
// sample DataFiles, and stay for the whole run with the small world the fighters stand in; the working directory is the run folder only
// while an input plays, so the fuzzer's own relative paths keep their meaning.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include "bedrock/messages/fuzz/TFuzzSession.h"
#include "rulebook/framework/fuzz/TContentMsgFuzzInput.h"
#include "rulebook/framework/tests/TContentInstall.h"

namespace
{
ContentMsgFuzzInput::TContentFuzzWorld& World()
{
    static ContentMsgFuzzInput::TContentFuzzWorld world;
    return world;
}

TContentInstall* Install()
{
    static TContentInstall* install = [] {
        auto* made = new TContentInstall;
        if (!made->Prepare(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles") || !made->Start(prNoCommClient))
        {
            std::fprintf(stderr, "content fuzzer: the engine or the content library did not start\n");
            std::abort();
        }
        CCoreGlobals& core = made->Core();
        // Lines are formatted (so the formatter sees every argument) and dropped; QV_FUZZ_LOG=1
        // echoes them.
        auto* logger = new CSessionLogger;
        logger->m_Echo = std::getenv("QV_FUZZ_LOG") != nullptr;
        delete core.m_Logger;
        core.m_Logger = logger;
        GLogger = core.m_Logger;
        if (!World().Build(core))
        {
            std::fprintf(stderr, "content fuzzer: the small world was not built\n");
            std::abort();
        }
        (void)made->LeaveRunFolder();
        return made;
    }();
    return install;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ContentMsgFuzzInput;
    static CAllocator messages{MsgChunkBytes(CMsg::c_HeaderSize + c_MaxBody), 4, 4, 0, 0, "Fuzz Messages"};
    TContentInstall* install = Install();
    // Assertions end the process without a signal: with QV_FUZZ_LAST set, each input is kept
    // in that file first, so the one that stopped it can be replayed.
    static const char* last = std::getenv("QV_FUZZ_LAST");
    if (last)
        if (FILE* file = std::fopen(last, "wb"))
        {
            std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
    if (!install->EnterRunFolder())
        std::abort();
    Play(install->Core(), messages, data, size, &World());
    (void)install->LeaveRunFolder();
    return 0;
}
