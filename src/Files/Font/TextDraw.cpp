// Text drawing: font and lines of the text, the vertical and horizontal alignment, and one pass per distance-field stage.
#include "Files/Font/TextDraw.h"

#include <cmath>

#include "Files/Font/CFontTD.h"
#include "Files/Font/FontSDF.h"
#include "Files/Font/TextLayout.h"
#include "Files/Graphics/DrawState.h"

namespace {

constexpr float kRadiansPerDegree = 3.14159265358979323846f / 180.0f;
// Alignment codes shared by both axes; other values leave the text at the top or left, without a
// shift.
constexpr int32_t kMiddle = 1;
constexpr int32_t kBottomOrRight = 2;

// The text cut into lines in the current font, with the separation resolved.
struct Prepared {
    // Borrowed from the text state, not owned.
    CFontTD* font = nullptr;
    TextLines lines;
    int32_t sep = 0;

    // The font is fetched first because a negative separation is replaced by its line height. Zero
    // is kept as given and puts all lines at the same height.
    Prepared(const char* text, int32_t sepIn, int32_t w)
    {
        font = GR_Text_GetFontObject();
        GR_Text_SplitLines(text, w, lines);
        sep = sepIn < 0 ? font->GetLineHeight() : sepIn;
    }
    // Widened to 64 bits so that count times separation is not computed in 32 bits.
    int64_t Count() const { return static_cast<int64_t>(lines.Count()); }
};

// Runs draw(shadowPass) once, or twice with a drop shadow first; distance-field fonts get their shader
// state around each pass.
template <typename Draw>
void RunPasses(CFontTD* font, const FontEffectParams* params, Draw draw)
{
    // With a shadow the loop runs passes 0 and 1, otherwise pass 1 alone, so the text itself is
    // drawn last and covers its shadow.
    const bool shadow = Font_NeedsShadowPass(font, params);
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
        const bool shadowPass = pass == 0;
        if (font->sdfEnabled) {
            Font_BeginSDF(font, shadowPass, params);
        }
        draw(shadowPass);
        // Closes the state opened before the draw, so the next pass selects its own shader from a
        // clean start.
        if (font->sdfEnabled) {
            Font_EndSDF();
        }
    }
}

// Integer horizontal shift of a line of the plain fronts.
float AlignShift(CFontTD& font, const uint32_t* line)
{
    // Widths are measured per line, so lines of different length are centred or right-aligned
    // independently. Halving is done on integers: a width of 7 shifts by -3.
    const int32_t halign = GR_Text_GetHAlign();
    if (halign != kMiddle && halign != kBottomOrRight) {
        return 0.0f;
    }
    const int32_t lw = font.GetLineWidth(line, 0.0f);
    return static_cast<float>(halign == kMiddle ? -(lw / 2) : -lw);
}

// The plain fronts: lines down from (x, y) at whole-pixel steps.
template <typename DrawLine>
void DrawUpright(Prepared& text, float x, float y, DrawLine drawLine)
{
    CFontTD& font = *text.font;
    const FontEffectParams& fx = font.effectParams;
    // Null parameters make the shadow decision fall to the font's own effects, the same ones the
    // offsets below are taken from.
    RunPasses(&font, nullptr, [&](bool shadowPass) {
        const float sx = shadowPass ? x + fx.dropShadowOffsetX : x;
        const float sy = shadowPass ? y + fx.dropShadowOffsetY : y;
        for (size_t i = 0; i < text.lines.Count(); ++i) {
            const uint32_t* line = text.lines.Text(i);
            // An empty line draws nothing but keeps its place, because the height of a line comes
            // from its index.
            if (*line == 0) {
                continue;
            }
            // The sum is formed in double and rounded to float once.
            const float top = static_cast<float>(static_cast<double>(sy) + static_cast<double>(i) * text.sep);
            drawLine(sx + AlignShift(font, line), top, line);
        }
    });
}

// The transformed fronts: lines along the rotated down axis, alignment along the rotated line.
template <typename DrawLine>
void DrawRotated(Prepared& text, float x, float y, float xscale, float yscale, float angle, DrawLine drawLine)
{
    CFontTD& font = *text.font;
    // With y growing downwards, text runs along (c, -s) and lines advance along (s, c). At 90
    // degrees the text climbs the screen and the next line lies to its right.
    const float a = angle * kRadiansPerDegree;
    const float s = std::sin(a);
    const float c = std::cos(a);
    const int32_t valign = GR_Text_GetVAlign();
    if (valign == kMiddle || valign == kBottomOrRight) {
        // Vertical alignment moves the start back along the rotated down axis: 3 lines with
        // separation 20 and yscale 2 span 120, so middle moves back 60 and bottom 120. It happens
        // once, before the passes, so the shadow shares it.
        const float down = static_cast<float>(text.Count() * text.sep) * yscale * (valign == kMiddle ? 0.5f : 1.0f);
        x -= down * s;
        y -= down * c;
    }
    // The font's own scale enters the glyph drawing and the shadow offset; line steps and
    // alignment below use the caller's scale alone.
    const float xs = xscale * font.scaleX;
    const float ys = yscale * font.scaleY;
    const int32_t halign = GR_Text_GetHAlign();
    RunPasses(&font, nullptr, [&](bool shadowPass) {
        // Copies local to the pass, so the shadow's offset does not carry over into the main pass.
        float sx = x;
        float sy = y;
        if (shadowPass) {
            const float ox = font.effectParams.dropShadowOffsetX * xs;
            const float oy = font.effectParams.dropShadowOffsetY * ys;
            // The shadow offset turns with the text: (4, 4) at scale 1 and 90 degrees becomes (4,
            // -4).
            sx += ox * c + oy * s;
            sy += -ox * s + oy * c;
        }
        for (size_t i = 0; i < text.lines.Count(); ++i) {
            const uint32_t* line = text.lines.Text(i);
            if (*line == 0) {
                continue;
            }
            const float down = static_cast<float>(static_cast<double>(i) * text.sep) * yscale;
            float lx = sx + down * s;
            float ly = sy + down * c;
            if (halign == kMiddle || halign == kBottomOrRight) {
                // The shift is negative, back along the text direction: width 100 at xscale 2
                // gives -100 for middle and -200 for right.
                const float along = -static_cast<float>(font.GetLineWidth(line, 0.0f)) * xscale *
                                    (halign == kMiddle ? 0.5f : 1.0f);
                lx += along * c;
                ly -= along * s;
            }
            drawLine(lx, ly, xs, ys, line);
        }
    });
}

}  // namespace

// Vertical alignment counts one line height plus the steps between lines. With 3 lines, height 20
// and separation 24, middle moves up 10 + 24 = 34 and bottom 68. The integer divisions keep the
// shift in whole pixels.
void GR_Text_Draw(float x, float y, const char* text, int32_t sep, int32_t w)
{
    Prepared prepared(text, sep, w);
    const int32_t valign = GR_Text_GetVAlign();
    const int64_t n = prepared.Count();
    const int64_t lh = prepared.font->GetLineHeight();
    if (valign == kMiddle) {
        y -= static_cast<float>(lh / 2 + (n - 1) * prepared.sep / 2);
    } else if (valign == kBottomOrRight) {
        y -= static_cast<float>(lh + (n - 1) * prepared.sep);
    }
    // Colour and alpha are read once, so both passes and all lines use the same values.
    const uint32_t colour = GR_Draw_GetColour();
    const double alpha = GR_Draw_GetAlpha();
    DrawUpright(prepared, x, y, [&](float lx, float ly, const uint32_t* line) {
        prepared.font->DrawLine(lx, ly, line, colour, alpha);
    });
}

void GR_Text_DrawColour(float x, float y, const char* text, int32_t sep, int32_t w, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4, double alpha)
{
    Prepared prepared(text, sep, w);
    const int32_t valign = GR_Text_GetVAlign();
    // Here the block is count times separation, with no line height term: 3 lines at separation 24
    // span 72, so middle moves up 36, not the 34 GR_Text_Draw gives for a line height of 20.
    const int64_t span = prepared.Count() * prepared.sep;
    if (valign == kMiddle) {
        y -= static_cast<float>(span / 2);
    } else if (valign == kBottomOrRight) {
        y -= static_cast<float>(span);
    }
    DrawUpright(prepared, x, y, [&](float lx, float ly, const uint32_t* line) {
        // Each line receives the same four colours, so a gradient starts over on every line.
        prepared.font->DrawLineColour(lx, ly, line, c1, c2, c3, c4, alpha);
    });
}

// The position is passed on unaligned, since both alignments depend on the angle, and DrawRotated
// applies them along the turned axes. The angle is in degrees.
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t sep, int32_t w, float xscale, float yscale,
                             float angle)
{
    Prepared prepared(text, sep, w);
    const uint32_t colour = GR_Draw_GetColour();
    const double alpha = GR_Draw_GetAlpha();
    DrawRotated(prepared, x, y, xscale, yscale, angle,
                [&](float lx, float ly, float xs, float ys, const uint32_t* line) {
                    prepared.font->DrawLineTransformed(lx, ly, line, xs, ys, angle, colour, alpha);
                });
}

// Alpha comes from the argument here, not from the draw state as in GR_Text_DrawTransformed.
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t sep, int32_t w, float xscale,
                                   float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                   double alpha)
{
    Prepared prepared(text, sep, w);
    DrawRotated(prepared, x, y, xscale, yscale, angle,
                [&](float lx, float ly, float xs, float ys, const uint32_t* line) {
                    prepared.font->DrawLineTransformedColour(lx, ly, line, xs, ys, angle, c1, c2, c3, c4, alpha);
                });
}

// The lines arrive already split and placed, so neither alignment nor a line step is applied here;
// the current font draws them and should be the one they were laid out with.
void GR_Text_DrawLaidOut(float x, float y, const TextLines& lines, float separation,
                         const FontEffectParams* effectParams, bool baseline)
{
    CFontTD* font = GR_Text_GetFontObject();
    // The same choice between given parameters and the font's own is made for the shadow decision,
    // through the pointer passed to RunPasses, so decision and offset agree.
    const FontEffectParams& fx = effectParams != nullptr ? *effectParams : font->effectParams;
    const uint32_t colour = GR_Draw_GetColour();
    const double alpha = GR_Draw_GetAlpha();
    RunPasses(font, effectParams, [&](bool shadowPass) {
        const float sx = shadowPass ? x + fx.dropShadowOffsetX : x;
        const float sy = shadowPass ? y + fx.dropShadowOffsetY : y;
        for (size_t i = 0; i < lines.Count(); ++i) {
            const uint32_t* line = lines.Text(i);
            if (*line != 0) {
                // Text and placement share one index, so an empty line is skipped without
                // disturbing the others.
                const TextLines::Line& placed = lines.lines[i];
                font->DrawLineLaidOut(sx + placed.x, sy + placed.y, line, colour, alpha, separation, placed.gap,
                                      baseline);
            }
        }
    });
}
