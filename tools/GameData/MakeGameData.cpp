// Writes the built-in game's data file: MakeGameData <output path>. Refuses art with a near-red texel.
#include "GameArt.h"
#include "GameDataFile.h"

#include "Harness/DataFileWriter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeGameData <data file>\n");
        return 2;
    }
    const GameArtSet art = GameArt_Build();
    for (size_t page = 0; page < art.pages.size(); ++page) {
        const long texel = GameArt_FindRedTexel(art.pages[page].rgba);
        if (texel >= 0) {
            std::fprintf(stderr, "MakeGameData: page %zu texel %ld is too near pure red\n", page, texel);
            return 1;
        }
    }
    if (!DataFile_Save(GameData_Build(art), argv[1])) {
        std::fprintf(stderr, "MakeGameData: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
