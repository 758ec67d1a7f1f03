// Benchmarks of text: splitting a megabyte of text into lines against a plain UTF-8 decode, and first-use rasterisation of glyphs.
#include "Files/Font/CFontTD.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/TextLayout.h"
#include "Files/Graphics/TextState.h"
#include "Files/Font/GlyphCache.h"
#include "Files/Base/LoadSave.h"
#include "Files/Support/UTF8.h"
#include "Files/Font/TextDraw.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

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

// Glyphs per text draw, all printable ASCII in turn on one line.
constexpr int kDrawnGlyphs = 10000;
constexpr char kFirstPrintable = '!';
constexpr int kPrintables = 94;

const std::string& GlyphLine()
{
    static const std::string text = [] {
        std::string made;
        for (int k = 0; k < kDrawnGlyphs; ++k) {
            made += static_cast<char>(kFirstPrintable + k % kPrintables);
        }
        return made;
    }();
    return text;
}

// The built-in font's glyphs (always on its sheet) drawn as one line; the batch is flushed each time.
void BM_TextDraw(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    GR_Text_SetFont(-1);
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_SetAlpha(1.0);
    const std::string& text = GlyphLine();
    for (auto _ : state) {
        GR_Text_Draw(0.0f, 0.0f, text.c_str(), -1, -1);
        VertexBuilder_Flush();
        VertexBuilder_BeginFrame();
    }
    BenchDevice_Wait();
    state.SetItemsProcessed(state.iterations() * kDrawnGlyphs);
}
BENCHMARK(BM_TextDraw)->Unit(benchmark::kMicrosecond);

// The anchor: the same quads, placed and textured beforehand, written straight into the batch.
void BM_TextDraw_Anchor(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    GR_Text_SetFont(-1);
    CFontTD* font = GR_Text_GetFontObject();
    const CTexture* sheet = font->GetTextureRecord();
    if (sheet == nullptr) {
        state.SkipWithError("no built-in font");
        return;
    }
    struct Quad {
        float points[8];
        float uv[4];
    };
    std::vector<Quad> quads;
    float pen = 0.0f;
    for (const char ch : GlyphLine()) {
        const FontGlyph* g = font->GetGlyph(static_cast<uint8_t>(ch), false);
        const float l = pen + g->offset - 1.0f, t = g->yoffset - 1.0f, r = l + g->w + 2.0f, b = t + g->h + 2.0f;
        quads.push_back({{l, t, r, t, r, b, l, b},
                         {(g->x - 1.0f) * sheet->texelWidth, (g->y - 1.0f) * sheet->texelHeight,
                          (g->x + g->w + 1.0f) * sheet->texelWidth, (g->y + g->h + 1.0f) * sheet->texelHeight}});
        pen += g->shift;
    }
    const uint32_t colours[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    for (auto _ : state) {
        for (const Quad& q : quads) {
            GR_EmitTexturedQuad(sheet->deviceTexture, q.points, q.uv[0], q.uv[1], q.uv[2], q.uv[3], colours);
        }
        VertexBuilder_Flush();
        VertexBuilder_BeginFrame();
    }
    BenchDevice_Wait();
    state.SetItemsProcessed(state.iterations() * kDrawnGlyphs);
}
BENCHMARK(BM_TextDraw_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace
