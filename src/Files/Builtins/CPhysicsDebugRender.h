// CPhysicsDebugRender: the physics library's debug drawing and a body's debug canvas, drawn with the engine's lines, ellipses and triangles in room pixels.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

#include "Files/AssetModel/Physics/CPhysicsDebugCanvas.h"
#include "PhysicsParticles/PhysicsParticles.h"

class CPhysicsWorld;

// A library colour as an engine colour: each component times 256, truncated, its low 8 bits (so
// 1.0 gives 0).
uint32_t PhysicsDebug_Colour(const b2Color& colour);

// The library's callbacks convert metres to pixels with the world's scale and draw in the library's
// colour, putting the draw colour back afterwards; the canvas draws in the current colour.
class CPhysicsDebugRender : public b2Draw, public CPhysicsDebugCanvas, public b2ParticleDraw {
public:
    explicit CPhysicsDebugRender(const CPhysicsWorld* world) : m_world(world) {}

    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    // A filled fan from the first vertex; nothing below 3 vertices.
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    // Filled; the axis is not drawn.
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    // The x axis 0.4 metres long in red, then the y axis in blue.
    void DrawTransform(const b2Transform& transform) override;
    // A filled square of size pixels centred on the point.
    void DrawPoint(const b2Vec2& point, float size, const b2Color& colour) override;
    // Physics particles: an ellipse outline per particle in its own colour (bytes red, green, blue,
    // alpha), for the particle system's debug drawing.
    void DrawParticles(const b2Vec2* centres, float radius, const b2ParticleColor* colours, int32_t count) override;

    void Line(float x1, float y1, float x2, float y2) override;
    void EllipseOutline(float x1, float y1, float x2, float y2) override;

private:
    b2Vec2 Pixels(const b2Vec2& metres) const;
    float PixelsPerMetre() const;

    const CPhysicsWorld* m_world;
};
