// CFontTD: the line drawers, one textured quad per visible glyph into the batch (sprite fonts: one frame per glyph).
#include "Files/Font/CFontTD.h"

#include <cmath>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Graphics/TPageEntry.h"

namespace {

// Below this magnitude (degrees) a transformed line is placed without rotation.
constexpr float kRotationThreshold = 0.001f;
constexpr float kRadiansPerDegree = 3.14159265358979323846f / 180.0f;
constexpr uint32_t kSpace = 32;

// Where a drawer puts the one-texel border around a glyph: one pixel before the scaled offset (plain
// and laid-out drawers; the laid-out one leaves the top unscaled) or one texel scaled with the glyph.
enum class Border { Pixel, PixelUnscaledTop, Texel };

// The pen of a line: its position, the unit axes along and down the line, the scales, and the extra
// advance of the laid-out drawer.
struct Pen {
    float x = 0.0f;
    float y = 0.0f;
    float X[2] = {1.0f, 0.0f};
    float Y[2] = {0.0f, 1.0f};
    float xs = 1.0f;
    float ys = 1.0f;
    float separation = 0.0f;
    float gap = 0.0f;

    void Along(float d)
    {
        x += d * X[0];
        y += d * X[1];
    }
    void Down(float d)
    {
        x += d * Y[0];
        y += d * Y[1];
    }
    void Rotate(float degrees)
    {
        const float a = degrees * kRadiansPerDegree;
        X[0] = std::cos(a);
        X[1] = -std::sin(a);
        Y[0] = std::sin(a);
        Y[1] = std::cos(a);
    }
};

// The glyph texture, ready to draw from, with the page entry's place in it (bitmap fonts).
struct Sheet {
    CTexture* record = nullptr;
    int32_t id = -1;
    float left = 0.0f;
    float top = 0.0f;
};

bool SheetOf(const CFontTD& font, Sheet* sheet)
{
    CTexture* record = font.GetTextureRecord();
    if (record == nullptr) {
        return false;
    }
    sheet->id = font.texture != nullptr ? font.texture->texture : font.cacheTexture;
    // A texture outside groups that owns its device texture is ready; others may need loading first.
    if (record->deviceTexture == nullptr || record->shared != 0 || record->group >= 0) {
        record = GR_Texture_Get(sheet->id, false, false, false, true);
    }
    if (record == nullptr || record->deviceTexture == nullptr) {
        return false;
    }
    sheet->record = record;
    if (font.texture != nullptr) {
        sheet->left = font.texture->x;
        sheet->top = font.texture->y;
    }
    return true;
}

float SpreadOf(const CFontTD& font)
{
    return font.sdfEnabled ? static_cast<float>(font.sdfSpread) : 0.0f;
}

// Uncached glyphs of a font file keep x = y = -1: they advance without texels to draw.
bool HasTexels(const FontGlyph& g)
{
    return g.w > 0 && g.h > 0 && !(g.x == -1 && g.y == -1);
}

// visit(ch, glyph or null, kerning) for each character until visit answers false; a missing glyph
// breaks the kerning chain.
template <typename Visit>
void WalkLine(CFontTD& font, const uint32_t* line, Visit visit)
{
    const FontGlyph* previous = nullptr;
    for (; *line != 0; ++line) {
        const FontGlyph* glyph = font.GetGlyph(*line, true);
        const int32_t kerning = glyph != nullptr && previous != nullptr ? glyph->Kerning(previous->ch) : 0;
        previous = glyph;
        if (!visit(*line, glyph, kerning)) {
            return;
        }
    }
}

// The quad's top-left corner in the pen's frame, before the axes.
void GlyphCorner(const FontGlyph& g, float spread, Border border, const Pen& pen, float* cx, float* cy)
{
    if (border == Border::Texel) {
        *cx = (g.offset - spread - 1.0f) * pen.xs;
        *cy = (g.yoffset - spread - 1.0f) * pen.ys;
        return;
    }
    *cx = (g.offset - spread) * pen.xs - 1.0f;
    *cy = border == Border::Pixel ? (g.yoffset - spread) * pen.ys - 1.0f : g.yoffset - spread - 1.0f;
}

// One quad of the glyph's texels and their border; false when the batch has no room.
bool EmitGlyph(const Sheet& sheet, const FontGlyph& g, const Pen& pen, float cx, float cy, const uint32_t* colours)
{
    const float w = (g.w + 2.0f) * pen.xs;
    const float h = (g.h + 2.0f) * pen.ys;
    const float x0 = pen.x + cx * pen.X[0] + cy * pen.Y[0];
    const float y0 = pen.y + cx * pen.X[1] + cy * pen.Y[1];
    const float points[8] = {x0,
                             y0,
                             x0 + w * pen.X[0],
                             y0 + w * pen.X[1],
                             x0 + w * pen.X[0] + h * pen.Y[0],
                             y0 + w * pen.X[1] + h * pen.Y[1],
                             x0 + h * pen.Y[0],
                             y0 + h * pen.Y[1]};
    const CTexture& t = *sheet.record;
    const float left = sheet.left + g.x - 1.0f;
    const float top = sheet.top + g.y - 1.0f;
    return GR_EmitTexturedQuad(t.deviceTexture, points, left * t.texelWidth, top * t.texelHeight,
                               (left + g.w + 2.0f) * t.texelWidth, (top + g.h + 2.0f) * t.texelHeight, colours);
}

// The one-colour drawers of texture fonts.
void DrawQuads(CFontTD& font, Pen pen, Border border, const uint32_t* line, uint32_t colour, double alpha)
{
    Sheet sheet;
    if (!SheetOf(font, &sheet)) {
        return;
    }
    const uint32_t* shared = GR_GetQuadColours(colour, alpha);
    const uint32_t colours[4] = {shared[0], shared[1], shared[2], shared[3]};
    const float spread = SpreadOf(font);
    WalkLine(font, line, [&](uint32_t ch, const FontGlyph* g, int32_t kerning) {
        if (g != nullptr) {
            pen.Along(kerning * pen.xs);
            if (HasTexels(*g)) {
                float cx = 0.0f, cy = 0.0f;
                GlyphCorner(*g, spread, border, pen, &cx, &cy);
                if (!EmitGlyph(sheet, *g, pen, cx, cy, colours)) {
                    return false;
                }
            }
            pen.Along(g->shift * pen.xs + pen.separation);
        }
        if (ch == kSpace) {
            pen.Along(pen.gap);
        }
        return true;
    });
}

// The four colours of the glyph spanning t0 .. t1 of the line, TL, TR, BR, BL.
struct Gradient {
    uint32_t c1, c2, c3, c4;
    float lineWidth;

    void Corners(float p, float advance, uint32_t* out) const
    {
        // A line of no width has nothing to spread the colours over: every glyph takes the start.
        const double t0 = lineWidth != 0.0f ? p / lineWidth : 0.0;
        const double t1 = lineWidth != 0.0f ? (p + advance) / lineWidth : 0.0;
        out[0] = Colour_Merge(c1, c2, t0);
        out[1] = Colour_Merge(c1, c2, t1);
        out[2] = Colour_Merge(c4, c3, t1);
        out[3] = Colour_Merge(c4, c3, t0);
    }
};

// The colour drawers of texture fonts, through the general textured-quad routine. The transformed one
// scales the border and offsets with the glyph; the plain one places the quad at the unscaled offsets.
void DrawGeneral(CFontTD& font, Pen pen, float angle, bool scaledCorner, const uint32_t* line,
                 const Gradient& gradient, double alpha)
{
    Sheet sheet;
    if (!SheetOf(font, &sheet)) {
        return;
    }
    const float spread = SpreadOf(font);
    const float radians = angle * kRadiansPerDegree;
    float p = 0.0f;
    WalkLine(font, line, [&](uint32_t, const FontGlyph* g, int32_t kerning) {
        if (g == nullptr) {
            return true;
        }
        pen.Along(kerning * pen.xs);
        const float advance = g->shift * pen.xs;
        if (HasTexels(*g)) {
            uint32_t c[4];
            gradient.Corners(p, advance, c);
            float cx = g->offset - spread - 1.0f;
            float cy = g->yoffset - spread - 1.0f;
            if (scaledCorner) {
                cx *= pen.xs;
                cy *= pen.ys;
            }
            const float x = pen.x + cx * pen.X[0] + cy * pen.Y[0];
            const float y = pen.y + cx * pen.X[1] + cy * pen.Y[1];
            if (!GR_Texture_DrawGeneral(sheet.id, sheet.left + g->x - 1.0f, sheet.top + g->y - 1.0f, g->w + 2.0f,
                                        g->h + 2.0f, x, y, pen.xs, pen.ys, radians,
                                        c[0], c[1], c[2], c[3], alpha)) {
                return false;
            }
        }
        pen.Along(advance);
        p += advance;
        return true;
    });
}

// Sprite fonts: the frame of a glyph (its w), or null.
TPageEntry* FrameOf(const CSprite& sprite, const FontGlyph& g)
{
    if (sprite.tpes == nullptr || g.w < 0 || g.w >= sprite.frameCount) {
        return nullptr;
    }
    return sprite.tpes[g.w];
}

// Sprite fonts, one colour: each frame drawn with its origin at the pen plus the glyph's offsets.
void DrawFrames(CFontTD& font, const CSprite& sprite, Pen pen, float angle, const uint32_t* line, uint32_t colour,
                double alpha)
{
    const float radians = angle * kRadiansPerDegree;
    WalkLine(font, line, [&](uint32_t ch, const FontGlyph* g, int32_t) {
        if (g != nullptr) {
            TPageEntry* frame = FrameOf(sprite, *g);
            if (ch != kSpace && frame != nullptr) {
                const float ox = g->offset * pen.xs;
                const float oy = g->yoffset * pen.ys;
                GR_TPE_Draw(frame, static_cast<float>(sprite.xorigin), static_cast<float>(sprite.yorigin),
                            pen.x + ox * pen.X[0] + oy * pen.Y[0], pen.y + ox * pen.X[1] + oy * pen.Y[1], pen.xs,
                            pen.ys, radians, colour, alpha);
            }
            pen.Along(g->shift * pen.xs + pen.separation);
        }
        if (ch == kSpace) {
            pen.Along(pen.gap);
        }
        return true;
    });
}

// Sprite fonts, four colours: the pen is moved back by the origin and each frame drawn whole.
void DrawFramesGeneral(CFontTD& font, const CSprite& sprite, Pen pen, float angle, const uint32_t* line,
                       const Gradient& gradient, double alpha)
{
    pen.Along(-sprite.xorigin * pen.xs);
    pen.Down(-sprite.yorigin * pen.ys);
    const float radians = angle * kRadiansPerDegree;
    float p = 0.0f;
    WalkLine(font, line, [&](uint32_t ch, const FontGlyph* g, int32_t) {
        if (g == nullptr) {
            return true;
        }
        const float advance = g->shift * pen.xs;
        TPageEntry* frame = FrameOf(sprite, *g);
        if (ch != kSpace && frame != nullptr) {
            uint32_t c[4];
            gradient.Corners(p, advance, c);
            const float ox = g->offset * pen.xs;
            const float oy = g->yoffset * pen.ys;
            GR_TPE_DrawGeneral(frame, 0.0f, 0.0f, static_cast<float>(sprite.width), static_cast<float>(sprite.height),
                               pen.x + ox * pen.X[0] + oy * pen.Y[0], pen.y + ox * pen.X[1] + oy * pen.Y[1], pen.xs,
                               pen.ys, radians, c[0], c[1], c[2], c[3], alpha);
        }
        pen.Along(advance);
        p += advance;
        return true;
    });
}

}  // namespace

void CFontTD::DrawLine(float x, float y, const uint32_t* line, uint32_t colour, double alpha)
{
    Pen pen;
    pen.x = x;
    pen.y = y - ascenderOffset * scaleY;
    pen.xs = scaleX;
    pen.ys = scaleY;
    if (spriteIndex >= 0) {
        if (const CSprite* sprite = Sprite_Get(spriteIndex)) {
            DrawFrames(*this, *sprite, pen, 0.0f, line, colour, alpha);
        }
        return;
    }
    DrawQuads(*this, pen, Border::Pixel, line, colour, alpha);
}

void CFontTD::DrawLineColour(float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, double alpha)
{
    Pen pen;
    pen.x = x;
    pen.y = y - ascenderOffset * scaleY;
    pen.xs = scaleX;
    pen.ys = scaleY;
    const Gradient gradient{c1, c2, c3, c4, static_cast<float>(GetLineWidth(line, 0.0f))};
    if (spriteIndex >= 0) {
        if (const CSprite* sprite = Sprite_Get(spriteIndex)) {
            DrawFramesGeneral(*this, *sprite, pen, 0.0f, line, gradient, alpha);
        }
        return;
    }
    DrawGeneral(*this, pen, 0.0f, false, line, gradient, alpha);
}

void CFontTD::DrawLineTransformed(float x, float y, const uint32_t* line, float xs, float ys, float angle,
                                  uint32_t colour, double alpha)
{
    Pen pen;
    pen.x = x;
    pen.y = y;
    pen.xs = xs;
    pen.ys = ys;
    const bool rotated = std::fabs(angle) >= kRotationThreshold;
    if (rotated) {
        pen.Rotate(angle);
    }
    if (spriteIndex >= 0) {
        const CSprite* sprite = Sprite_Get(spriteIndex);
        if (sprite == nullptr) {
            return;
        }
        pen.Down(-ascenderOffset * ys);
        if (rotated) {
            // The frames are drawn about their origin: the pen moves to it first.
            pen.Along(sprite->xorigin * xs);
            pen.Down(sprite->yorigin * ys);
        }
        DrawFrames(*this, *sprite, pen, angle, line, colour, alpha);
        return;
    }
    pen.Down(-ascenderOffset * ys);
    DrawQuads(*this, pen, Border::Texel, line, colour, alpha);
}

void CFontTD::DrawLineTransformedColour(float x, float y, const uint32_t* line, float xs, float ys, float angle,
                                        uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double alpha)
{
    Pen pen;
    pen.x = x;
    pen.y = y;
    pen.xs = xs;
    pen.ys = ys;
    pen.Rotate(angle);
    pen.Down(-ascenderOffset * ys);
    const Gradient gradient{c1, c2, c3, c4, static_cast<float>(GetLineWidth(line, 0.0f))};
    if (spriteIndex >= 0) {
        if (const CSprite* sprite = Sprite_Get(spriteIndex)) {
            DrawFramesGeneral(*this, *sprite, pen, angle, line, gradient, alpha);
        }
        return;
    }
    DrawGeneral(*this, pen, angle, true, line, gradient, alpha);
}

void CFontTD::DrawLineLaidOut(float x, float y, const uint32_t* line, uint32_t colour, double alpha, float separation,
                              float gap, bool baseline)
{
    Pen pen;
    pen.x = x;
    pen.y = y;
    pen.xs = scaleX;
    pen.ys = scaleY;
    pen.separation = separation;
    pen.gap = gap;
    if (baseline) {
        pen.Down(static_cast<float>(lineHeight - ascender - ascenderOffset) * scaleY);
    }
    if (spriteIndex >= 0) {
        if (const CSprite* sprite = Sprite_Get(spriteIndex)) {
            pen.Along(sprite->xorigin * scaleX);
            pen.Down(sprite->yorigin * scaleY);
            DrawFrames(*this, *sprite, pen, 0.0f, line, colour, alpha);
        }
        return;
    }
    DrawQuads(*this, pen, Border::PixelUnscaledTop, line, colour, alpha);
}
