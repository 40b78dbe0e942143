// Packs the files an index lists into one packed data file, under the names the
// configuration gives them when it reads the index loose:
//   zqpack <index.zqx> <out.zqb>                          a data index
//   zqpack --strings <base folder> <index.zqx> <out.zqb>  a string-table index (the index
//                                                        and its files relative to the base)
#include <cstdio>
#include <cstring>
#include <vector>
#include "groundwork/config/CPackedFile.h"
#include "platform/files/CPathResolver.h"

namespace
{
int Usage()
{
    fprintf(stderr, "usage: zqpack [--strings <base folder>] <index.zqx> <out.zqb>\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv)
{
    TIndexKind kind = ikData;
    const char* base = nullptr;
    int next = 1;
    if (argc > 1 && std::strcmp(argv[1], "--strings") == 0)
    {
        if (argc < 3)
            return Usage();
        kind = ikStrings;
        base = argv[2];
        next = 3;
    }
    if (argc - next != 2)
        return Usage();
    std::vector<uint8_t> image;
    if (!BuildPackFromIndex(argv[next], kind, base, image))
    {
        fprintf(stderr, "zqpack: cannot pack %s\n", argv[next]);
        return 1;
    }
    if (!WriteFileAtomically(argv[next + 1], image.data(), image.size()))
    {
        fprintf(stderr, "zqpack: cannot write %s\n", argv[next + 1]);
        return 1;
    }
    printf("zqpack: %s written (%zu bytes)\n", argv[next + 1], image.size());
    return 0;
}
