// Writes the built-in game's data file: MakeGameData <font file> <output path>. Refuses art with a near-red texel.
#include "GameArt.h"
#include "GameDataFile.h"
#include "GameFont.h"

#include "Harness/DataFileWriter.h"

#include <cstdio>

// Renders the font, builds the art, scans every page of both for a texel too near pure red, and
// only then saves the file, so refused art never reaches the output path.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakeGameData <font file> <data file>\n");
        return 2;
    }
    GameFontSheet font;
    if (!GameFont_Render(argv[1], &font)) {
        return 1;
    }
    const GameArtSet art = GameArt_Build();
    std::vector<const GameImage*> pages;
    for (const GameImage& page : art.pages) {
        pages.push_back(&page);
    }
    // The font sheet goes last, so in the message below its page number equals the count of art
    // pages. The list holds pointers into art and font, which must outlive it.
    pages.push_back(&font.sheet);
    for (size_t page = 0; page < pages.size(); ++page) {
        const long texel = GameArt_FindRedTexel(pages[page]->rgba);
        if (texel >= 0) {
            std::fprintf(stderr, "MakeGameData: page %zu texel %ld is too near pure red\n", page, texel);
            return 1;
        }
    }
    if (!DataFile_Save(GameData_Build(art, font), argv[2])) {
        std::fprintf(stderr, "MakeGameData: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
