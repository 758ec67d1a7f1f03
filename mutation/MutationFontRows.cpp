// The font row: font files added at run time, read through FreeType, their glyphs rasterised and measured.
#include "MutationReaders.h"

#include "Files/Font/CFontTD.h"
#include "Files/Font/Font_Main.h"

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

}  // namespace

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
