// The physics debug renderer: library shapes, segments, transforms and points as engine lines, ellipses and triangles, in the library's colours.
#include "Files/Builtins/CPhysicsDebugRender.h"

#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DrawShapes.h"
#include "Files/Graphics/DrawState.h"

namespace {

// A library colour component becomes a byte by this factor (its low 8 bits kept).
constexpr float kColourScale = 256.0f;
constexpr uint32_t kByteMask = 0xFF;
// A transform's axes are drawn this long, in metres.
constexpr float kAxisLength = 0.4f;
// Engine colours hold red in the lowest byte and blue in the third, the reverse of the usual web
// order.
constexpr uint32_t kAxisXColour = 0x0000FF;  // red
constexpr uint32_t kAxisYColour = 0xFF0000;  // blue

// The conversion goes through int32 first because casting a negative float straight to unsigned is
// undefined. A component of 0.5 gives 128; -0.25 gives -64, whose low byte is 192.
int32_t ColourByte(float component)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(component * kColourScale)) & kByteMask);
}

// The draw colour for one callback, put back when it ends.
class ColourScope {
public:
    // The old colour is read in the initialiser, before the body replaces it; swapping the two
    // would save the new colour.
    explicit ColourScope(uint32_t colour) : m_saved(GR_Draw_GetColour()) { GR_Draw_SetColour(colour); }
    ~ColourScope() { GR_Draw_SetColour(m_saved); }
    // Copying is barred because a second copy would put the colour back again at a time of its
    // own.
    ColourScope(const ColourScope&) = delete;
    ColourScope& operator=(const ColourScope&) = delete;

private:
    uint32_t m_saved;
};

}  // namespace

uint32_t PhysicsDebug_Colour(const b2Color& colour)
{
    return Colour_MakeRGB(ColourByte(colour.r), ColourByte(colour.g), ColourByte(colour.b));
}

float CPhysicsDebugRender::PixelsPerMetre() const
{
    // The world stores metres per pixel, so the factor is its reciprocal: 0.1 gives 10 pixels per
    // metre. It is read afresh on each call, so a changed scale applies to the next shape.
    return 1.0f / m_world->pixelsToMetres;
}

b2Vec2 CPhysicsDebugRender::Pixels(const b2Vec2& metres) const
{
    return PixelsPerMetre() * metres;
}

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour)
{
    const ColourScope scope(PhysicsDebug_Colour(colour));
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2 from = Pixels(vertices[i]);
        // The remainder closes the outline: with 4 vertices the last edge, i = 3, runs to vertex
        // (3 + 1) % 4 = 0.
        const b2Vec2 to = Pixels(vertices[(i + 1) % count]);
        GR_Draw_Line(from.x, from.y, to.x, to.y);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour)
{
    const ColourScope scope(PhysicsDebug_Colour(colour));
    if (count < 3) {
        return;
    }
    const b2Vec2 first = Pixels(vertices[0]);
    // Five vertices give the triangles (0,1,2), (0,2,3) and (0,3,4). A fan from one corner fills
    // the shape correctly if it is convex.
    for (int32 i = 1; i + 1 < count; ++i) {
        const b2Vec2 b = Pixels(vertices[i]);
        const b2Vec2 c = Pixels(vertices[i + 1]);
        GR_Draw_Triangle(first.x, first.y, b.x, b.y, c.x, c.y, false);
    }
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour)
{
    const ColourScope scope(PhysicsDebug_Colour(colour));
    const b2Vec2 at = Pixels(centre);
    // The radius needs the same scale as the centre. At 10 pixels per metre, a centre of (2, 3)
    // and a radius of 0.5 give the box from (15, 25) to (25, 35).
    const float r = radius * PixelsPerMetre();
    GR_Draw_Ellipse(at.x - r, at.y - r, at.x + r, at.y + r, true);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour)
{
    const ColourScope scope(PhysicsDebug_Colour(colour));
    const b2Vec2 at = Pixels(centre);
    const float r = radius * PixelsPerMetre();
    GR_Draw_Ellipse(at.x - r, at.y - r, at.x + r, at.y + r, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour)
{
    const ColourScope scope(PhysicsDebug_Colour(colour));
    const b2Vec2 from = Pixels(p1);
    const b2Vec2 to = Pixels(p2);
    GR_Draw_Line(from.x, from.y, to.x, to.y);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& transform)
{
    // The scope saves the caller's colour and sets red. The later switch to blue bypasses it, and
    // its destructor still restores the caller's colour.
    const ColourScope scope(kAxisXColour);
    const b2Vec2 at = Pixels(transform.p);
    // The axis length is added while still in metres, then converted, so the drawn axes grow and
    // shrink with the world's scale.
    const b2Vec2 xEnd = Pixels(transform.p + kAxisLength * transform.q.GetXAxis());
    GR_Draw_Line(at.x, at.y, xEnd.x, xEnd.y);
    GR_Draw_SetColour(kAxisYColour);
    const b2Vec2 yEnd = Pixels(transform.p + kAxisLength * transform.q.GetYAxis());
    GR_Draw_Line(at.x, at.y, yEnd.x, yEnd.y);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& point, float size, const b2Color& colour)
{
    const ColourScope scope(PhysicsDebug_Colour(colour));
    const b2Vec2 at = Pixels(point);
    // The size is already in pixels and is not scaled, so a point keeps its size whatever the
    // world's scale.
    const float half = size / 2.0f;
    const float x1 = at.x - half;
    const float y1 = at.y - half;
    const float x2 = at.x + half;
    const float y2 = at.y + half;
    // The two triangles share the diagonal from (x1, y1) to (x2, y2) and together cover the
    // square.
    GR_Draw_Triangle(x1, y1, x2, y1, x2, y2, false);
    GR_Draw_Triangle(x1, y1, x2, y2, x1, y2, false);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const b2ParticleColor* colours,
                                        int32_t count)
{
    // Setting the current colour again changes nothing; the scope is here to restore it after the
    // loop has set one colour per particle.
    const ColourScope scope(GR_Draw_GetColour());
    const float r = radius * PixelsPerMetre();
    for (int32_t i = 0; i < count; ++i) {
        // The particle's red, green and blue bytes as an engine colour (its alpha is not drawn).
        GR_Draw_SetColour(Colour_MakeRGB(colours[i].r, colours[i].g, colours[i].b));
        const b2Vec2 at = Pixels(centres[i]);
        GR_Draw_Ellipse(at.x - r, at.y - r, at.x + r, at.y + r, true);
    }
}

void CPhysicsDebugRender::Line(float x1, float y1, float x2, float y2)
{
    // The canvas calls get coordinates that are passed on unconverted, and they neither set nor
    // restore a colour.
    GR_Draw_Line(x1, y1, x2, y2);
}

void CPhysicsDebugRender::EllipseOutline(float x1, float y1, float x2, float y2)
{
    GR_Draw_Ellipse(x1, y1, x2, y2, true);
}
