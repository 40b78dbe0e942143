// assetgen --out <folder>: writes the sample media files, the same ones every run.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/assetgen/AssetGen.h"

int main(int argc, char** argv)
{
    std::string out;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            out = argv[++i];
        else {
            std::fprintf(stderr, "usage: assetgen --out <folder>\n");
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: assetgen --out <folder>\n");
        return 2;
    }
    return GenerateSampleMedia(out) ? 0 : 1;
}
