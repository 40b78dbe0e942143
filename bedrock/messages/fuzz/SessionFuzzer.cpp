// libFuzzer entry of whole client sessions: each input is a sequence of server frames and
// ticks (TSessionFuzzInput.h) played after the fixed handshake on a fresh engine, which is
// then shut down, so faults of later messages, of ticks and of the tear-down are all found.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>
#include "bedrock/core/tests/EngineDataFiles.h"
#include "bedrock/messages/fuzz/TFuzzSession.h"
#include "bedrock/messages/fuzz/TSessionMutator.h"
#include "groundwork/logger/Assert.h"
#include "platform/files/Profile.h"
#include "platform/process/Process.h"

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
void WriteInstall(const std::filesystem::path& root)
{
    std::map<std::string, std::string> files = EngineDataFiles();
    // The smallest diplomacy table (one row, one column): building and freeing the default
    // one took about a third of each input's time, and a session of a few players needs no
    // more.
    const std::string smallest = "DiplomacyRow=0\nDiplomacyCol=0\n";
    std::string& client = files["Client.ini"];
    for (size_t at = client.find("]\n"); at != std::string::npos; at = client.find("]\n", at + smallest.size()))
        client.insert(at + 2, smallest);
    for (const auto& [name, text] : files)
    {
        const std::filesystem::path path = root / "DataFiles" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    std::filesystem::create_directories(root / "run");
}

char s_Install[] = "/tmp/qv-session-fuzz-XXXXXX";

// The install's run folder, made once and removed when the run ends; empty when it could
// not be made.
std::string MakeInstall()
{
    if (!mkdtemp(s_Install))
        return std::string();
    WriteInstall(s_Install);
    FlushPrivateProfileCache();
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(s_Install, error);
    });
    return std::string(s_Install) + "/run";
}
}  // namespace

// Each input runs in the install's run folder, and a crash is written while it is there:
// relative artifact paths become absolute ones, so the input that crashed is kept where the
// run was started.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    const std::string here = GetCurrentDirectory() + "/";
    bool prefixed = false;
    for (int i = 0; i < *argc; ++i)
    {
        std::string arg = (*argv)[i];
        for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path="})
        {
            const size_t length = std::strlen(flag);
            if (arg.compare(0, length, flag) != 0)
                continue;
            if (flag[1] == 'a')
                prefixed = true;
            if (arg.size() > length && arg[length] != '/')
                arg.insert(length, here);
        }
        args.push_back(arg);
    }
    if (!prefixed)
        args.push_back("-artifact_prefix=" + here);
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The engine reads "../DataFiles/..." from the run folder; libFuzzer's own paths (corpus,
    // artifacts) are relative to where it was started, so that is where each input ends.
    static const std::string run = MakeInstall();
    static const std::string started = GetCurrentDirectory();
    if (run.empty() || !SetCurrentDirectory(run))
        std::abort();
    {
        TFuzzSession session;
        if (!session.Start())
            std::abort();
        session.Play(data, size);
        session.Stop();
    }
    if (!SetCurrentDirectory(started))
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
