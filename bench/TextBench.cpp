// Benchmarks of text: splitting a megabyte of text into lines against a plain UTF-8 decode, and first-use rasterisation of glyphs.
#include "Files/Font/CFontTD.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/TextLayout.h"
#include "Files/Font/TextState.h"
#include "Files/Font/GlyphCache.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/UTF8.h"

#include "BenchDevice.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr size_t kTextBytes = 1 << 20;

// Words of ASCII and two-byte characters, with a line break every few words.
const std::string& MegabyteText()
{
    static const std::string text = [] {
        const char* words[] = {"alpha ", "beta ", "gr\xC3\xBC\xC3\x9F ", "delta\n", "epsilon ", "\xC3\xA9t\xC3\xA9\r\n"};
        std::string made;
        for (size_t k = 0; made.size() < kTextBytes; ++k) {
            made += words[k % 6];
        }
        return made;
    }();
    return text;
}

// A table font with every character below 0x100 advancing 9 pixels, selected for the run.
class BenchFont {
public:
    BenchFont()
    {
        auto* font = new CFontTD();
        std::vector<FontGlyph*> glyphs;
        for (uint16_t ch = 32; ch < 0x100; ++ch) {
            FontGlyph* glyph = font->NewGlyph(0);
            glyph->ch = ch;
            glyph->w = 8;
            glyph->h = 16;
            glyph->shift = 9;
            glyphs.push_back(glyph);
        }
        font->SetGlyphs(glyphs);
        font->lineHeight = 16;
        Font_ResetTable(1);
        Font_SetSlot(0, font, "fnt_bench");
        GR_Text_SetFont(0);
    }
    ~BenchFont()
    {
        GR_Text_Reset();
        Font_Free();
    }
};

void BM_TextSplitLines(benchmark::State& state)
{
    BenchFont font;
    const std::string& text = MegabyteText();
    TextLines lines;
    for (auto _ : state) {
        GR_Text_SplitLines(text.c_str(), -1, lines);
        benchmark::DoNotOptimize(lines.Count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextSplitLines)->Unit(benchmark::kMillisecond);

void BM_TextSplitLines_Anchor(benchmark::State& state)
{
    const std::string& text = MegabyteText();
    std::vector<uint32_t> decoded;
    for (auto _ : state) {
        decoded.clear();
        for (const char* cursor = text.c_str(); *cursor != '\0';) {
            decoded.push_back(UTF8_GetChar(&cursor));
        }
        decoded.push_back(0);
        benchmark::DoNotOptimize(decoded.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextSplitLines_Anchor)->Unit(benchmark::kMillisecond);

// Characters rasterised per iteration: the printable ASCII set and Latin-1 letters.
constexpr uint32_t kFirstRasterised = 33;
constexpr uint32_t kLastRasterised = 0xFF;

// Each iteration empties the glyph cache and rasterises every character again: the time per glyph
// (items) is the cost of a character's first use.
void BM_TextFirstUseRasterise(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    // The system's DejaVu fonts stand beside a pretend game so that the bundle holds them.
    LoadSave_SetGamePath("Z:\\usr\\share\\fonts\\truetype\\dejavu\\game.win");
    Font_Init();
    CFontTD* font = Font_Get(Font_AddFreeType("DejaVuSans.ttf", 16.0f, false, false, 32, 255));
    if (font == nullptr) {
        state.SkipWithError("DejaVuSans.ttf is missing");
        LoadSave_Reset();
        return;
    }
    int64_t glyphs = 0;
    for (auto _ : state) {
        GlyphCache_Layout(*font->GetCache());
        for (uint32_t ch = kFirstRasterised; ch <= kLastRasterised; ++ch) {
            benchmark::DoNotOptimize(font->GetGlyph(ch, true));
            ++glyphs;
        }
    }
    BenchDevice_Wait();
    state.SetItemsProcessed(glyphs);
    Font_Free();
    LoadSave_Reset();
}
BENCHMARK(BM_TextFirstUseRasterise)->Unit(benchmark::kMillisecond);

}  // namespace
