// Shapes as batch vertices: untextured shapes batch with the default texture, at the current depth.
#include "Files/Graphics/DrawShapes.h"

#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

#include <algorithm>
#include <cmath>

namespace {

// Nudged edges move by this share of the offset so that whole-pixel edges cover their last pixel.
constexpr float NUDGE_SHARE = 0.01f;
// The arrow head's half width as a share of its length.
constexpr float ARROW_HALF_WIDTH = 1.0f / 3.0f;
// Button edges and inner inset.
constexpr uint32_t BUTTON_LIGHT = 0xFFFFFF;
// The darker edge colour; GR_Draw_Button swaps it with BUTTON_LIGHT to turn a raised look into a
// pressed one.
constexpr uint32_t BUTTON_DARK = 0x808080;
constexpr float BUTTON_INSET = 2.0f;
// Health bars: the amount range and its middle.
constexpr double HEALTH_FULL = 100.0;
// The colour ramp of the bar has two halves that meet here, each 50 units long.
constexpr double HEALTH_HALF = 50.0;

struct Point {
    float x, y;
};

// The result can be null, so each caller tests it and skips the shape. The count asked for must
// equal the number of vertices the caller then writes.
VertexColour* AllocColour(int32_t type, int32_t count)
{
    return static_cast<VertexColour*>(VertexBuilder_Alloc(type, GR_Draw_DefaultTexture(), kStrideColour, count));
}

VertexTextured* AllocTextured(int32_t type, int32_t count)
{
    return static_cast<VertexTextured*>(VertexBuilder_Alloc(type, GR_Draw_DefaultTexture(), kStrideTextured, count));
}

VertexColour ColourVertex(float x, float y, uint32_t colour)
{
    return {x, y, GR_GetDrawDepth(), colour};
}

// The first two floats stay zero since these shapes need no place in the texture. The position
// follows the colour here, while ColourVertex puts it first, so the two initialisers can't be
// exchanged.
VertexTextured TexturedVertex(float x, float y, uint32_t colour)
{
    return {0.0f, 0.0f, colour, x, y, GR_GetDrawDepth()};
}

// Puts the alpha byte of the current draw colour on a caller's colour. GR_Draw_GetColour already
// returns a word with that alpha, so its result is passed on without this step.
uint32_t WithDrawAlpha(uint32_t colour)
{
    return Colour_MakeWithAlpha(colour, GR_Draw_GetAlphaByte());
}

// Adds the current offsets to one point. Apply it once per point: the Core functions, EmitTriangle
// and EmitWideLine do it themselves and take raw coordinates, while EmitLine expects points
// already moved.
Point Offset(float x, float y)
{
    return {x + GR_Draw_GetOffsetX(), y + GR_Draw_GetOffsetY()};
}

// A right or bottom edge on a whole number moves by a hundredth of the offset.
float Nudge(float edge, float offset)
{
    // With offset 1, an edge at 10 becomes 10.01 and one at 10.5 stays as it is. With offset 0
    // nothing moves.
    return static_cast<float>(std::trunc(edge)) == edge ? edge + offset * NUDGE_SHARE : edge;
}

// Sorting comes first so that the nudge lands on the larger x and y, whichever way round the
// caller gave the corners. The values are changed in place.
void SortAndNudge(float* x1, float* y1, float* x2, float* y2)
{
    if (*x1 > *x2) std::swap(*x1, *x2);
    if (*y1 > *y2) std::swap(*y1, *y2);
    *x2 = Nudge(*x2, GR_Draw_GetOffsetX());
    *y2 = Nudge(*y2, GR_Draw_GetOffsetY());
}

void EmitLine(Point a, Point b, uint32_t colourA, uint32_t colourB)
{
    if (VertexColour* v = AllocColour(kPrimLineList, 2)) {
        v[0] = ColourVertex(a.x, a.y, colourA);
        v[1] = ColourVertex(b.x, b.y, colourB);
    }
}

// Builds the line as a quad of two triangles, pushed out by half the width on both sides. For
// (0,0) to (10,0) with width 4 the normal is (0,2), so the quad spans y from -2 to 2 before the
// offsets.
void EmitWideLine(float x1, float y1, float x2, float y2, float width, uint32_t colourA, uint32_t colourB)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a NaN length returns as well as a zero one; both would spoil
    // the division below.
    if (!(length > 0.0f)) {
        return;
    }
    const Point a = Offset(x1, y1);
    const Point b = Offset(x2, y2);
    const float nx = -dy * (width / 2.0f) / length;
    const float ny = dx * (width / 2.0f) / length;
    if (VertexColour* v = AllocColour(kPrimTriangleList, 6)) {
        v[0] = ColourVertex(a.x + nx, a.y + ny, colourA);
        v[1] = ColourVertex(b.x + nx, b.y + ny, colourB);
        v[2] = ColourVertex(b.x - nx, b.y - ny, colourB);
        // The second triangle shares the diagonal from v[2] to v[0], so those two vertices are
        // copied to close the quad.
        v[3] = v[2];
        v[4] = ColourVertex(a.x - nx, a.y - ny, colourA);
        v[5] = v[0];
    }
}

// colours: top-left, top-right, bottom-right, bottom-left, as whole vertex words.
void EmitRectangle(float x1, float y1, float x2, float y2, const uint32_t* colours, bool outline)
{
    // Only the second corner takes the offset, unlike in the other shapes. At offset 1 a right
    // edge given as 10 becomes 11, and the nudge then makes it 11.01; the left edge keeps its
    // value.
    x2 += GR_Draw_GetOffsetX();
    y2 += GR_Draw_GetOffsetY();
    SortAndNudge(&x1, &y1, &x2, &y2);
    // The colours are bound to positions after the sort, so colours[0] is at the smallest x and y
    // even when the caller gave the corners in reverse.
    const VertexTextured corners[4] = {TexturedVertex(x1, y1, colours[0]), TexturedVertex(x2, y1, colours[1]),
                                       TexturedVertex(x2, y2, colours[2]), TexturedVertex(x1, y2, colours[3])};
    if (!outline) {
        if (VertexTextured* v = AllocTextured(kPrimTriangleList, 6)) {
            const int order[6] = {0, 1, 2, 2, 3, 0};
            for (int i = 0; i < 6; ++i) v[i] = corners[order[i]];
        }
        return;
    }
    if (VertexTextured* v = AllocTextured(kPrimLineStrip, 5)) {
        // The fifth point repeats corner 0, since a line strip doesn't close itself.
        const int order[5] = {0, 1, 2, 3, 0};
        for (int i = 0; i < 5; ++i) v[i] = corners[order[i]];
    }
    // The corner pixels are lit whatever the rasteriser's line rules leave out.
    if (VertexTextured* v = AllocTextured(kPrimPointList, 4)) {
        std::copy(corners, corners + 4, v);
    }
}

void EmitRectangleOneColour(float x1, float y1, float x2, float y2, uint32_t colour, bool outline)
{
    const uint32_t colours[4] = {colour, colour, colour, colour};
    EmitRectangle(x1, y1, x2, y2, colours, outline);
}

// Reads three points and three matching colours. It adds the offsets itself, so callers pass raw
// coordinates.
void EmitTriangle(const Point* p, const uint32_t* colours, bool outline)
{
    Point q[3];
    for (int i = 0; i < 3; ++i) q[i] = Offset(p[i].x, p[i].y);
    if (!outline) {
        if (VertexTextured* v = AllocTextured(kPrimTriangleList, 3)) {
            for (int i = 0; i < 3; ++i) v[i] = TexturedVertex(q[i].x, q[i].y, colours[i]);
        }
        return;
    }
    if (VertexTextured* v = AllocTextured(kPrimLineStrip, 4)) {
        // The index wraps at 3, so the fourth vertex repeats the first and closes the outline.
        for (int i = 0; i < 4; ++i) v[i] = TexturedVertex(q[i % 3].x, q[i % 3].y, colours[i % 3]);
    }
}

}  // namespace

void GR_Draw_Point(float x, float y)
{
    const Point p = Offset(x, y);
    if (VertexColour* v = AllocColour(kPrimPointList, 1)) *v = ColourVertex(p.x, p.y, GR_Draw_GetColour());
}

void GR_Draw_PointColour(float x, float y, uint32_t colour)
{
    const Point p = Offset(x, y);
    if (VertexColour* v = AllocColour(kPrimPointList, 1)) *v = ColourVertex(p.x, p.y, WithDrawAlpha(colour));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2)
{
    EmitLine(Offset(x1, y1), Offset(x2, y2), GR_Draw_GetColour(), GR_Draw_GetColour());
}

void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2)
{
    EmitLine(Offset(x1, y1), Offset(x2, y2), WithDrawAlpha(colour1), WithDrawAlpha(colour2));
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width)
{
    EmitWideLine(x1, y1, x2, y2, width, GR_Draw_GetColour(), GR_Draw_GetColour());
}

void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2)
{
    EmitWideLine(x1, y1, x2, y2, width, WithDrawAlpha(colour1), WithDrawAlpha(colour2));
}

// Draws the full line and then a filled head whose tip is at (x2, y2). A line from (0,0) to (10,0)
// with size 3 gives a head with base corners (7,1) and (7,-1). A start equal to the end draws
// nothing, as there is no direction for the head.
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f)) {
        return;
    }
    // The head can't be longer than the line, so with a large size its base is at the start point.
    const float head = std::min(length, size);
    const float hx = dx * head / length;
    const float hy = dy * head / length;
    // GR_Draw_Line and EmitTriangle each add the offsets, so the points here must stay without
    // them or line and head would part.
    GR_Draw_Line(x1, y1, x2, y2);
    const Point points[3] = {{x2 - hx - hy * ARROW_HALF_WIDTH, y2 - hy + hx * ARROW_HALF_WIDTH},
                             {x2, y2},
                             {x2 - hx + hy * ARROW_HALF_WIDTH, y2 - hy - hx * ARROW_HALF_WIDTH}};
    const uint32_t colour = GR_Draw_GetColour();
    const uint32_t colours[3] = {colour, colour, colour};
    EmitTriangle(points, colours, false);
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    EmitRectangleOneColour(x1, y1, x2, y2, GR_Draw_GetColour(), outline);
}

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, bool outline)
{
    const uint32_t colours[4] = {WithDrawAlpha(colour1), WithDrawAlpha(colour2), WithDrawAlpha(colour3),
                                 WithDrawAlpha(colour4)};
    EmitRectangle(x1, y1, x2, y2, colours, outline);
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float radiusX, float radiusY, bool outline)
{
    // The nudge happens before the offsets here, as GR_Draw_RoundRectCore adds them to both
    // corners. At offset 1 a right edge of 10 goes to 10.01 and then 11.01.
    SortAndNudge(&x1, &y1, &x2, &y2);
    GR_Draw_RoundRectCore(x1, y1, x2, y2, radiusX, radiusY, GR_Draw_GetColour(), GR_Draw_GetColour(), outline);
}

void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float radiusX, float radiusY, uint32_t centre,
                             uint32_t edge, bool outline)
{
    SortAndNudge(&x1, &y1, &x2, &y2);
    GR_Draw_RoundRectCore(x1, y1, x2, y2, radiusX, radiusY, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

// Collects the outline as four arcs around the middle, then draws it as a strip or as triangles
// from the middle to each pair of neighbouring points. Neither the sort nor the nudge is done
// here; the absolute width and height allow corners in any order.
void GR_Draw_RoundRectCore(float x1, float y1, float x2, float y2, float radiusX, float radiusY, uint32_t centre,
                           uint32_t edge, bool outline)
{
    const Point a = Offset(x1, y1);
    const Point b = Offset(x2, y2);
    const float w = std::fabs(b.x - a.x);
    const float h = std::fabs(b.y - a.y);
    const Point mid = {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f};
    // The radius arguments act as the full width and height of the corner ellipse, since they are
    // halved below. With a width of 100 and radiusX 10, ix is 45 and the arc adds 5, which reaches
    // the edge at 50. The limit to w and h keeps the shifts from going negative.
    const float rx = std::min(w, radiusX);
    const float ry = std::min(h, radiusY);
    const float ix = w / 2.0f - rx / 2.0f;
    const float iy = h / 2.0f - ry / 2.0f;
    const int32_t p = GR_Draw_GetCirclePrecision();
    // Each quarter arc keeps both of its end angles, so the straight edges join the arcs.
    const float shiftX[4] = {ix, -ix, -ix, ix};
    const float shiftY[4] = {iy, iy, -iy, -iy};
    // Room for the highest precision: four arcs of 64 / 4 + 1 points make 68, and the closing
    // point makes 69. Raising the precision limit grows the array with it.
    Point points[CIRCLE_PRECISION_MAX + 5];
    int32_t n = 0;
    for (int quarter = 0; quarter < 4; ++quarter) {
        // Both ends are inclusive, so precision 24 gives 7 points per quarter and 28 in all. The
        // split is exact because the precision is a multiple of 4.
        for (int32_t k = quarter * p / 4; k <= (quarter + 1) * p / 4; ++k) {
            points[n++] = {mid.x + shiftX[quarter] + rx * GR_Draw_CircleCos(k) / 2.0f,
                           mid.y + shiftY[quarter] + ry * GR_Draw_CircleSin(k) / 2.0f};
        }
    }
    // Repeats the first point, which closes the strip and gives the last triangle its second rim
    // point.
    points[n++] = points[0];
    if (outline) {
        if (VertexTextured* v = AllocTextured(kPrimLineStrip, n)) {
            for (int32_t i = 0; i < n; ++i) v[i] = TexturedVertex(points[i].x, points[i].y, edge);
        }
        return;
    }
    // One triangle for each pair of neighbouring points: at precision 24, n is 29, so 28 triangles
    // and 84 vertices.
    if (VertexTextured* v = AllocTextured(kPrimTriangleList, (n - 1) * 3)) {
        for (int32_t i = 0; i + 1 < n; ++i) {
            v[3 * i] = TexturedVertex(mid.x, mid.y, centre);
            v[3 * i + 1] = TexturedVertex(points[i].x, points[i].y, edge);
            v[3 * i + 2] = TexturedVertex(points[i + 1].x, points[i + 1].y, edge);
        }
    }
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline)
{
    GR_Draw_EllipseCore(x1, y1, x2, y2, GR_Draw_GetColour(), GR_Draw_GetColour(), outline);
}

void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    GR_Draw_EllipseCore(x1, y1, x2, y2, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

// The ellipse fills the box between the two corners, in any order, as the half axes are absolute
// values. The rim is taken from the shared cosine and sine tables, so the circle precision in
// force at the call sets the number of segments.
void GR_Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    const Point a = Offset(x1, y1);
    const Point b = Offset(x2, y2);
    const Point mid = {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f};
    const float rx = std::fabs(b.x - a.x) / 2.0f;
    const float ry = std::fabs(b.y - a.y) / 2.0f;
    const int32_t p = GR_Draw_GetCirclePrecision();
    const auto rim = [&](int32_t k, uint32_t colour) {
        return ColourVertex(mid.x + rx * GR_Draw_CircleCos(k), mid.y + ry * GR_Draw_CircleSin(k), colour);
    };
    if (outline) {
        // One vertex more than the precision: the last table entry is a full turn and brings the
        // strip back to its start.
        if (VertexColour* v = AllocColour(kPrimLineStrip, p + 1)) {
            for (int32_t k = 0; k <= p; ++k) v[k] = rim(k, edge);
        }
        return;
    }
    if (VertexColour* v = AllocColour(kPrimTriangleList, p * 3)) {
        for (int32_t k = 0; k < p; ++k) {
            v[3 * k] = ColourVertex(mid.x, mid.y, centre);
            v[3 * k + 1] = rim(k, edge);
            // On the last step k + 1 equals the precision, which the tables still hold, so no wrap
            // is needed.
            v[3 * k + 2] = rim(k + 1, edge);
        }
    }
}

void GR_Draw_Circle(float x, float y, float radius, bool outline)
{
    // The box is built before the offsets, which the core adds to both corners; the centre moves
    // by the offset and the radius stays the same.
    GR_Draw_EllipseCore(x - radius, y - radius, x + radius, y + radius, GR_Draw_GetColour(), GR_Draw_GetColour(), outline);
}

void GR_Draw_CircleColour(float x, float y, float radius, uint32_t centre, uint32_t edge, bool outline)
{
    GR_Draw_EllipseCore(x - radius, y - radius, x + radius, y + radius, WithDrawAlpha(centre), WithDrawAlpha(edge),
                        outline);
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline)
{
    const Point points[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    const uint32_t colour = GR_Draw_GetColour();
    const uint32_t colours[3] = {colour, colour, colour};
    EmitTriangle(points, colours, outline);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, bool outline)
{
    const Point points[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    const uint32_t colours[3] = {WithDrawAlpha(colour1), WithDrawAlpha(colour2), WithDrawAlpha(colour3)};
    EmitTriangle(points, colours, outline);
}

// Two triangles split the box along the diagonal from bottom left to top right, one for the top
// and left edges and one for the bottom and right.
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up)
{
    const uint32_t light = WithDrawAlpha(BUTTON_LIGHT);
    const uint32_t dark = WithDrawAlpha(BUTTON_DARK);
    const uint32_t first = up ? light : dark;
    const uint32_t second = up ? dark : light;
    const Point upper[3] = {{x1, y1}, {x2, y1}, {x1, y2}};
    const Point lower[3] = {{x1, y2}, {x2, y1}, {x2, y2}};
    const uint32_t firstColours[3] = {first, first, first};
    const uint32_t secondColours[3] = {second, second, second};
    EmitTriangle(upper, firstColours, false);
    EmitTriangle(lower, secondColours, false);
    // Drawn last so that it covers the middle of both triangles and leaves only the edges visible.
    // It uses the current draw colour.
    GR_Draw_Rectangle(x1 + BUTTON_INSET, y1 + BUTTON_INSET, x2 - BUTTON_INSET, y2 - BUTTON_INSET, false);
}

// Draws the optional back first, then the filled part over it. The back's border is drawn only
// together with the back; showBorder alone frames just the filled part.
void GR_Draw_HealthBar(float x1, float y1, float x2, float y2, double amount, uint32_t backColour, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder)
{
    const uint32_t border = WithDrawAlpha(0);
    if (showBack) {
        EmitRectangleOneColour(x1, y1, x2, y2, WithDrawAlpha(backColour), false);
        if (showBorder) EmitRectangleOneColour(x1, y1, x2, y2, border, true);
    }
    // NaN counts as empty.
    const double a = amount > 0.0 ? std::min(amount, HEALTH_FULL) : 0.0;
    // An empty bar ends here, after the back is drawn, so neither a zero-width fill nor its border
    // appears.
    if (a == 0.0) {
        return;
    }
    const auto t = static_cast<float>(a / HEALTH_FULL);
    float bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
    // One edge moves and the opposite one stays fixed. For x from 0 to 100 and amount 25,
    // direction 1 fills 75 to 100 and the default fills 0 to 25.
    switch (direction) {
    case 1: bx1 = x2 - (x2 - x1) * t; break;
    case 2: by2 = y1 + (y2 - y1) * t; break;
    case 3: by1 = y2 - (y2 - y1) * t; break;
    default: bx2 = x1 + (x2 - x1) * t; break;
    }
    // Amount 25 merges minColour and midColour at 0.5, and 75 merges midColour and maxColour at
    // 0.5. At exactly 50 the first branch is taken with a share of 1.
    const uint32_t colour = a <= HEALTH_HALF ? Colour_Merge(minColour, midColour, a / HEALTH_HALF)
                                             : Colour_Merge(midColour, maxColour, (a - HEALTH_HALF) / HEALTH_HALF);
    EmitRectangleOneColour(bx1, by1, bx2, by2, WithDrawAlpha(colour), false);
    if (showBorder) EmitRectangleOneColour(bx1, by1, bx2, by2, border, true);
}
