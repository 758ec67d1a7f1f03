// Benchmarks of text: splitting a megabyte of text into lines, against a plain UTF-8 decode of the same bytes.
#include "Files/Font/CFontTD.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/TextLayout.h"
#include "Files/Font/TextState.h"
#include "Files/Support/UTF8.h"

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

}  // namespace
