// Shared set-up of the physics tests.
#include "Physics/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

#include "Files/AssetModel/Physics/PhysicsHooks.h"
#include "Files/Builtins/PhysicsFamily.h"
#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/BuiltinVariables/BuiltinVariableTable.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"
#include "Harness/BuiltinRowCall.h"

// The base fixture comes up first here and goes down last in TearDown. The sprite index kept in
// m_sprite is the one AddPhysicsObject gives to each object it adds.
void PhysicsTest::SetUp()
{
    DispatchTest::SetUp();
    Variable_BuiltIn_Init();
    m_sprite = AddSquareSprite();
}

void PhysicsTest::TearDown()
{
    ObjectLists_Free();
    // Just a copy of the room's pointer, so it is cleared and not deleted. Scale, Bind and Frames
    // go through it and need a MakeWorld call first.
    m_world = nullptr;
    DispatchTest::TearDown();
}

CPhysicsWorld* PhysicsTest::MakeWorld(float pixelsToMetres, int32_t updateSpeed)
{
    // Scale and gravity go onto the room before CreatePhysicsWorld, which builds the world from
    // them.
    m_room->physicsPixelsToMetres = pixelsToMetres;
    m_room->physicsGravityX = 0;
    m_room->physicsGravityY = 10;
    m_room->CreatePhysicsWorld(updateSpeed);
    m_world = m_room->physicsWorld;
    return m_world;
}

CObject* PhysicsTest::AddPhysicsObject(int32_t index, const char* name, CObject* parent)
{
    CObject* object = AddObject(index, name, OBJECT_FLAGS_INITIAL, m_sprite, parent);
    object->usesPhysics = true;
    return object;
}

void PhysicsTest::AddCollision(CObject* a, CObject* b, int32_t action)
{
    AddHandler(a, EVENT_COLLISION, b->objectIndex, action);
    // The pairs are built again after the handler is added, so that they take in the new one.
    ObjectLists_Free();
    CreateColPairs();
}

int32_t PhysicsTest::Bind(CInstance* instance, const std::function<void(CPhysicsFixture*)>& shape, float density,
                          float xoff, float yoff, bool objectRoad)
{
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    shape(fixture);
    // Set after the shape function has run, so the density argument wins over one the function may
    // set.
    fixture->definition.density = density;
    const int32_t id = m_world->BindFixture(fixture, instance, xoff, yoff, objectRoad);
    // The template's work ends with the binding; the id returned names the binding, not this
    // template.
    PhysicsFixture_Delete(fixture->id);
    return id;
}

int32_t PhysicsTest::BindBox(CInstance* instance, float halfWidth, float halfHeight, float density)
{
    // Half sizes turn from pixels to metres: 5 pixels at 0.1 gives 0.5, a box one metre wide.
    const float scale = Scale();
    return Bind(instance, [&](CPhysicsFixture* f) { f->SetBoxShape(halfWidth * scale, halfHeight * scale); }, density);
}

void PhysicsTest::Frames(int count, int32_t fps)
{
    for (int i = 0; i < count; ++i) {
        m_world->Update(fps, false);
    }
}

double PhysicsTest_Read(const char* name, CInstance* self, int32_t index)
{
    const int32_t id = Variable_BuiltIn_Find(name);
    // An unknown name fails the test without stopping it: out stays unset and the result is 0.
    EXPECT_GE(id, 0) << name;
    RValue out = RValue_MakeUnset();
    if (id >= 0) {
        Variable_BuiltIn_Get(self, id, index, &out);
    }
    // The number is copied out before the value is freed.
    const double value = out.Kind() == KIND_NUMBER ? out.real : 0.0;
    RValue_Free(&out);
    return value;
}

int PhysicsTest::CollisionEvents(int32_t object, int32_t other)
{
    int count = 0;
    for (const EventNote& note : g_eventNotes) {
        // The comparison adds 1 or 0. The subtype is the other object's index, as AddCollision
        // registers it.
        count += note.event.type == EVENT_COLLISION && note.event.objectIndex == object && note.event.subtype == other;
    }
    return count;
}

double PhysicsTest_Number(const RValue& value)
{
    // NaN equals no number, so a missing result cannot pass for an expected 0.
    return value.Kind() == KIND_NUMBER ? value.real : std::numeric_limits<double>::quiet_NaN();
}

void PhysicsRowsTest::SetUp()
{
    PhysicsTest::SetUp();
    int32_t id = -1;
    // One row stands for the whole family: when it is found, the family is not registered a second
    // time.
    if (!Function_Find("physics_world_create", &id)) {
        Function_Physics_Register();
    }
    AddPhysicsObject(0, "obj_self");
    AddPhysicsObject(1, "obj_other");
    AddPhysicsObject(2, "obj_none");
    m_self = MakeInstance(100, 100, 0);
}

void PhysicsRowsTest::TearDown()
{
    Physics_SetAssertReporting(false);
    // A test may have made another room current, so the fixture's own is put back before the base
    // tear-down.
    Run_SetCurrentRoom(m_room);
    PhysicsTest::TearDown();
}

RValue PhysicsRowsTest::Call(const char* name, std::vector<RValue> args, CInstance* self)
{
    // Without a self the call runs as m_self, the instance SetUp made.
    return Builtin_CallRow(name, std::move(args), self != nullptr ? self : m_self);
}

double PhysicsRowsTest::CallNumber(const char* name, std::vector<RValue> args, CInstance* self)
{
    RValue result = Call(name, std::move(args), self);
    const double value = PhysicsTest_Number(result);
    RValue_Free(&result);
    return value;
}
