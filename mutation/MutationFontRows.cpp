// The font rows: the engine's own bitmap font records, and real TrueType and OpenType files from the system's font packages, added at run time through FreeType, their glyphs cached (plain and as distance fields) and measured.
#include "MutationReaders.h"

#include "Files/Font/CFontTD.h"
#include "Files/Font/Font_Main.h"

#include <cstdio>
#include <string>
#include <tuple>

namespace {

constexpr const char* kFontName = "added.bdf";
// The glyph range the font is added with: what a game's text asks of it.
constexpr int32_t kFirst = 32;
constexpr int32_t kLast = 127;

// The size fonts are added at (points) and the pixel height that is at the runner's 96 dots per
// inch: a bitmap font has to offer that strike.
constexpr float kPoints = 12.0f;
constexpr int kPixels = 16;

// A bitmap font in FreeType's BDF form, written here: two glyphs of kPixels rows, given as one row
// pattern each repeated down the glyph.
std::string BdfFont(const char* rowOfA, const char* rowOfV, int descent)
{
    const std::string pixels = std::to_string(kPixels);
    std::string font = "STARTFONT 2.1\nFONT -tandrel-mutation-medium-r-normal--" + pixels + "-120-96-96-c-80-iso10646-1\n"
                       "SIZE 12 96 96\nFONTBOUNDINGBOX 8 " + pixels + " 0 -" + std::to_string(descent) + "\n"
                       "STARTPROPERTIES 7\nPIXEL_SIZE " + pixels + "\nPOINT_SIZE 120\nRESOLUTION_X 96\nRESOLUTION_Y 96\n"
                       "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n"
                       "FONT_ASCENT " + std::to_string(kPixels - descent) + "\nENDPROPERTIES\nCHARS 2\n";
    for (const auto& [name, code, row] : {std::tuple{"A", 65, rowOfA}, std::tuple{"V", 86, rowOfV}}) {
        font += std::string("STARTCHAR ") + name + "\nENCODING " + std::to_string(code) + "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 " +
                pixels + " 0 -" + std::to_string(descent) + "\nBITMAP\n";
        for (int r = 0; r < kPixels; ++r) font += std::string(row) + "\n";
        font += "ENDCHAR\n";
    }
    return font + "ENDFONT\n";
}

MutationBytes Bytes(const std::string& text)
{
    return MutationBytes(text.begin(), text.end());
}

// Where the font packages install their files (seen from Wine's drive of the root), and the files the
// row reads, by what each brings: hinted TrueType outlines, a 'kern' table, and CFF outlines.
std::string g_fontFolder = "Z:\\usr\\share\\fonts";
struct FontFile {
    const char* path;     // under the folder
    const char* package;  // the Debian package that installs it
};
constexpr FontFile kFontFiles[] = {
    {"truetype\\dejavu\\DejaVuSansMono.ttf", "fonts-dejavu-core"},
    {"truetype\\dejavu\\DejaVuSans-ExtraLight.ttf", "fonts-dejavu-core"},
    {"opentype\\cantarell\\Cantarell-Regular.otf", "fonts-cantarell"},
};

// The ways font_add is asked for a file: point sizes (a small one, the common one, a large one) and
// glyph ranges (the ASCII range a game's text asks for, and every 16-bit code).
struct FontRequest {
    float points;
    int32_t first;
    int32_t last;
};
constexpr FontRequest kRequests[] = {{12.0f, 32, 127}, {7.5f, 0, 0xFFFF}, {48.0f, 32, 255}};
// Characters looked up in every font: letters with kerning pairs in the corpus fonts, a digit, an
// accented letter, a character beyond Latin-1 and one no corpus font has.
constexpr uint32_t kLookedUp[] = {'A', 'V', 'T', 'o', '7', 0xE9, 0x2014, 0xFFFD, 0x4E00};
constexpr int32_t kSpreads[] = {4, 16};

}  // namespace

void MutationFonts_SetFolder(const std::string& folder)
{
    g_fontFolder = folder;
}

std::vector<MutationBytes> MutationCorpus_FontFiles()
{
    std::vector<MutationBytes> corpus;
    for (const FontFile& font : kFontFiles) {
        const std::string path = g_fontFolder + "\\" + font.path;
        MutationBytes bytes = Mutation_ReadWholeFile(path);
        if (bytes.empty()) {
            std::printf("mutation: font-files: %s is missing (package %s): the row goes without it\n", path.c_str(),
                        font.package);
            continue;
        }
        corpus.push_back(std::move(bytes));
    }
    if (corpus.empty()) {
        std::printf("mutation: font-files: no font file under %s (--font-folder names another): the row is skipped\n",
                    g_fontFolder.c_str());
    }
    std::fflush(stdout);
    return corpus;
}

// The file added as font_add adds it, with a size and range picked by the input's length; its glyphs
// looked up and cached, measured with kerning, then cached again as distance fields at two spreads.
bool MutationFeed_FontFiles(const uint8_t* data, size_t size)
{
    const FontRequest& request = kRequests[size % std::size(kRequests)];
    const int32_t index = Font_AddFreeTypeFromMemory("corpus.ttf", data, size, request.points, false, false,
                                                     request.first, request.last);
    if (index < 0) {
        return false;
    }
    if (CFontTD* font = Font_Get(index)) {
        for (uint32_t ch : kLookedUp) {
            font->GetGlyph(ch, true);
            font->GetAdvance('A', ch);
        }
        for (int32_t spread : kSpreads) {
            font->SetSDFSpread(spread);
            font->EnableSDF(true);
            for (uint32_t ch : kLookedUp) font->GetGlyph(ch, true);
        }
        font->EnableSDF(false);
    }
    Font_Delete(index);
    return true;
}

std::vector<MutationBytes> MutationCorpus_Font()
{
    return {Bytes(BdfFont("3C", "42", 2)), Bytes(BdfFont("FF", "81", 4))};
}

void MutationBegin_Font()
{
    MutationBegin_Builtins();
    Font_Init();
}

bool MutationFeed_Font(const uint8_t* data, size_t size)
{
    const int32_t index = Font_AddFreeTypeFromMemory(kFontName, data, size, kPoints, false, false, kFirst, kLast);
    if (index < 0) {
        return false;
    }
    if (CFontTD* font = Font_Get(index)) {
        font->GetAdvance('A', 'V');
        font->GetGlyph('A', true);
        font->GetGlyph('V', true);
        font->GetGlyph('?', true);
    }
    Font_Delete(index);
    return true;
}

void MutationEnd_Font()
{
    Font_Free();
    MutationEnd_Builtins();
}
