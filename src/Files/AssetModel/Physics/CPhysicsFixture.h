// CPhysicsFixture: a fixture template (a shape with the fixture and body settings bound with it) and the process-wide template table.
#pragma once

#include <cstdint>

#include <box2d/box2d.h>

// What a template's shape is ready for when a binding asks (FinishShape).
enum class PhysicsShapeState {
    Ready,
    None,            // no shape, or one the library cannot hold
    TooFewVertices,  // a polygon under 3 distinct points or without area
};

class CPhysicsFixture {
public:
    // Use PhysicsFixture_Create, which enters the template in the table under the next id.
    explicit CPhysicsFixture(int32_t templateId);
    ~CPhysicsFixture();
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    // Shapes, in metres; each replaces the previous shape and frees the point array. A size the
    // library cannot hold (not above 0, an edge no longer than the slop, anything not finite) leaves
    // the template without a shape.
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    // Empty outlines that AddPoint fills: polygons up to 32 points, chains growing as needed.
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // Appends an outline point (metres). A polygon refuses a 33rd point and raises an error when
    // the outline so far is not convex and clockwise on screen (the point stays); other shapes
    // refuse points; without a shape an error is raised. False when refused.
    bool AddPoint(float x, float y);

    // Run before each binding: a polygon takes its vertices from the points, a chain is built.
    PhysicsShapeState FinishShape();
    // The finished shape (null when none).
    const b2Shape* GetShape() const { return m_shape; }
    b2Shape::Type GetShapeType() const;
    // A chain of the template's outline shifted by the offset, in either winding; false when the
    // outline has too few points left once points closer than the library allows are merged.
    bool BuildChain(b2ChainShape* chain, b2Vec2 offset, bool reversed) const;

    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool awake = true;
    int32_t pointCount = 0;
    int32_t pointCapacity = 0;
    b2Vec2* points = nullptr;  // metres; null when the shape keeps no point list
    bool kinematic = false;
    bool chainLoop = false;
    int32_t id;
    // Friction 0.2, category 1 and mask 0xFFFF (in the user data, the engine's 32-bit filter); its
    // shape is the template's own.
    b2FixtureDef definition;

private:
    void ClearShape();
    void ReservePoints(int32_t capacity);
    bool OutlineIsConvex() const;

    b2Shape* m_shape = nullptr;  // owned
    bool m_polygonOutline = false;
};

// Whether the library's polygon Set can hold the points (at most the library's polygon vertex
// count): None when one is not finite, TooFewVertices under 3 distinct points or without area (Set
// would make a 2-metre box instead).
PhysicsShapeState PhysicsPolygon_Check(const b2Vec2* points, int32_t count);

// A new template with the next id (ids start at 1 and are never reused), entered in the table.
CPhysicsFixture* PhysicsFixture_Create();
// The template with the id, or null.
CPhysicsFixture* PhysicsFixture_Get(int32_t id);
// Removes the template from the table and deletes it; false when there is none.
bool PhysicsFixture_Delete(int32_t id);

enum class PhysicsFixtureClear {
    NodesOnly,  // the table forgets its templates
    All,        // program exit: the templates go too
};
void PhysicsFixture_ClearTable(PhysicsFixtureClear mode);
