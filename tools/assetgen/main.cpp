// assetgen --out <folder> --sounds <folder>: writes the sample media files and the sample
// sounds (either or both), the same ones every run.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/assetgen/AssetGen.h"
#include "tools/assetgen/AssetSounds.h"

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: assetgen [--out <folder>] [--sounds <folder>]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv)
{
    std::string out;
    std::string sounds;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            out = argv[++i];
        else if (std::strcmp(argv[i], "--sounds") == 0 && i + 1 < argc)
            sounds = argv[++i];
        else
            return Usage();
    }
    if (out.empty() && sounds.empty())
        return Usage();
    bool ok = true;
    if (!out.empty())
        ok = GenerateSampleMedia(out) && ok;
    if (!sounds.empty())
        ok = GenerateSampleSounds(sounds) && ok;
    return ok ? 0 : 1;
}
