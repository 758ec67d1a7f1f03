// Writes the demo game's data file: MakeDemo <output path>.
#include "DemoGame.h"

#include "Harness/DataFileWriter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeDemo <data.win>\n");
        return 2;
    }
    if (!DataFile_Save(DemoGame_Build(), argv[1])) {
        std::fprintf(stderr, "MakeDemo: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
