// CPhysicsFixture: a fixture template (shape and material) that physics bodies are made from, and the fixture table.
#pragma once

#include <cstdint>

// Shapes of a fixture template.
enum PhysicsShapeKind : int32_t {
    PHYSICS_SHAPE_NONE = -1,
    PHYSICS_SHAPE_CIRCLE = 0,
    PHYSICS_SHAPE_POLYGON = 1,
};

class CPhysicsFixture {
public:
    // A new template with the next id (ids start at 1 and are never reused), entered in the table.
    CPhysicsFixture();
    ~CPhysicsFixture();
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    // A circle of the radius, replacing any shape.
    void SetCircle(float radius);
    // An empty polygon, replacing any shape; AddPoint appends its vertices.
    void BeginPolygon();
    void AddPoint(float x, float y);

    int32_t id;
    int32_t shapeKind = PHYSICS_SHAPE_NONE;
    float radius = 0.0f;
    float* points = nullptr;  // pointCount (x, y) pairs
    int32_t pointCount = 0;
    float density = 0.0f;
    float restitution = 0.0f;
    int16_t collisionGroup = 0;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float friction = 0.0f;
    bool sensor = false;
    bool awake = false;
    bool kinematic = false;
};

// The template with the id, or null.
CPhysicsFixture* CPhysicsFixture_Find(int32_t id);
// Deletes the template with the id; false when there is none.
bool CPhysicsFixture_Delete(int32_t id);
