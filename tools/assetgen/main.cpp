// assetgen --out <folder> --sounds <folder> --qel <folder> --mmi <folder>: writes the sample
// media files, the sample sounds, the interface pictures and cursors, and the window
// definitions (any of them), the same ones every run.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/assetgen/AssetGen.h"
#include "tools/assetgen/AssetMmi.h"
#include "tools/assetgen/AssetMmiWindows.h"
#include "tools/assetgen/AssetSounds.h"

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: assetgen [--out <folder>] [--sounds <folder>] [--qel <folder>] [--mmi <folder>]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv)
{
    std::string out;
    std::string sounds;
    std::string qel;
    std::string mmi;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            out = argv[++i];
        else if (std::strcmp(argv[i], "--sounds") == 0 && i + 1 < argc)
            sounds = argv[++i];
        else if (std::strcmp(argv[i], "--qel") == 0 && i + 1 < argc)
            qel = argv[++i];
        else if (std::strcmp(argv[i], "--mmi") == 0 && i + 1 < argc)
            mmi = argv[++i];
        else
            return Usage();
    }
    if (out.empty() && sounds.empty() && qel.empty() && mmi.empty())
        return Usage();
    bool ok = true;
    if (!out.empty())
        ok = GenerateSampleMedia(out) && ok;
    if (!sounds.empty())
        ok = GenerateSampleSounds(sounds) && ok;
    if (!qel.empty())
        ok = GenerateMmiPictures(qel) && ok;
    if (!mmi.empty())
        ok = GenerateMmiWindowFile(mmi) && ok;
    return ok ? 0 : 1;
}
