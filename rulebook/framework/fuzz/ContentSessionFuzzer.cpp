// libFuzzer entry of whole client sessions with the content library: each input (the session
// fuzzer's records, bedrock/messages/fuzz/TSessionFuzzInput.h) is played after the handshake on
// a fresh engine and content library, which are then shut down, so content classes, their
// messages and what the server builds of them (containers, kills) meet the tick and the
// tear-down. The sample DataFiles are copied once; allocation sizes are cut down so that a
// start costs little.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "bedrock/messages/fuzz/TFuzzSession.h"
#include "bedrock/messages/fuzz/TSessionMutator.h"
#include "groundwork/logger/Assert.h"
#include "platform/files/Profile.h"
#include "platform/process/Process.h"
#include "rulebook/framework/fuzz/TContentFuzzSession.h"
#include "rulebook/framework/tests/TContentInstall.h"

// An assertion stop ends the process without a signal, which libFuzzer would not notice:
// here it aborts, so the input that reached it is kept as a crash.
void AssertionFailed(const char* condition, int module, const char* file, int line, const char* message)
{
    std::fprintf(stderr, "Assertion on Condition %s module %d file %s line %d%s%s\n", condition ? condition : "",
                 module, file ? file : "", line, message ? " With message :" : "", message ? message : "");
    std::abort();
}

namespace
{
TContentInstall* Install()
{
    static TContentInstall* install = [] {
        auto* made = new TContentInstall;
        if (!made->Prepare(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles"))
        {
            std::fprintf(stderr, "content session fuzzer: the sample DataFiles were not copied\n");
            std::abort();
        }
        made->ShrinkAllocation();
        return made;
    }();
    return install;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TContentInstall* install = Install();
    if (!install->EnterRunFolder())
        std::abort();
    FlushPrivateProfileCache();
    {
        TFuzzSession session(ContentFuzzSession::Libraries());
        if (!session.Start())
            std::abort();
        session.Play(data, size);
        session.Stop();
    }
    if (!install->LeaveRunFolder())
        std::abort();
    return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return SessionFuzzMutator::Mutate(data, size, maxSize, seed, LLVMFuzzerMutate);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* first, size_t firstSize, const uint8_t* second,
                                            size_t secondSize, uint8_t* out, size_t maxSize, unsigned int seed)
{
    return SessionFuzzMutator::CrossOver(first, firstSize, second, secondSize, out, maxSize, seed);
}
