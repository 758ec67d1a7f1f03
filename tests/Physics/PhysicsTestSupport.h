// Shared set-up of the physics tests: a room whose world has the runner's listener, physics objects with collision events, template bindings and frames of the world's step.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "Files/AssetModel/Physics/CPhysicsFixture.h"
#include "Files/AssetModel/Physics/CPhysicsObject.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Code/Script.h"
#include "Harness/DispatchTestSupport.h"

// A built-in variable's value as a script reads it (0 for a read that gives no number).
double PhysicsTest_Read(const char* name, CInstance* self, int32_t index = ARRAY_NO_INDEX);

class PhysicsTest : public DispatchTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The current room's world, made the way a room makes it (the runner's listener), with gravity
    // (0, 10) metres per second squared.
    CPhysicsWorld* MakeWorld(float pixelsToMetres = 0.1f, int32_t updateSpeed = 60);
    // A definition that uses physics, with the square sprite (no physics shape of its own).
    CObject* AddPhysicsObject(int32_t index, const char* name, CObject* parent = nullptr);
    // A collision event of a's with b, noting and running the action; then the pair set again.
    void AddCollision(CObject* a, CObject* b, int32_t action = -1);
    // Binds a fresh template the shape function sets up (metres), on the script road unless told,
    // and deletes the template; the binding id.
    int32_t Bind(CInstance* instance, const std::function<void(CPhysicsFixture*)>& shape, float density = 1.0f,
                 float xoff = 0.0f, float yoff = 0.0f, bool objectRoad = false);
    // A box of the half sizes in pixels.
    int32_t BindBox(CInstance* instance, float halfWidth, float halfHeight, float density = 1.0f);
    // The world's steps of that many frames.
    void Frames(int count, int32_t fps = 60);
    static double Read(const char* name, CInstance* self, int32_t index = ARRAY_NO_INDEX)
    {
        return PhysicsTest_Read(name, self, index);
    }
    // Collision events noted of the object's handler with instances of the other.
    static int CollisionEvents(int32_t object, int32_t other);

    float Scale() const { return m_world->pixelsToMetres; }
    CPhysicsWorld* m_world = nullptr;
    int32_t m_sprite = -1;
};

// A script number argument.
inline RValue N(double value)
{
    return RValue_MakeReal(value);
}
// A result's number; NaN for a result that is not a number (no result).
double PhysicsTest_Number(const RValue& value);

// The physics family registered, objects 0 "obj_self", 1 "obj_other" and 2 "obj_none" using physics,
// and self an instance of object 0 at (100, 100): the rows called as scripts call them.
class PhysicsRowsTest : public PhysicsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr);
    double CallNumber(const char* name, std::vector<RValue> args, CInstance* self = nullptr);

    CInstance* m_self = nullptr;
};
