// Object binding, object changes, activation, image setters, alarms, copying and physics bodies.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Harness/InstanceTestSupport.h"
#include "Files/AssetModel/Physics/CPhysicsFixture.h"
#include "Files/AssetModel/Physics/CPhysicsObject.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Animation/CSkeletonInstance.h"
#include "Files/Animation/CSkeletonSprite.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Run/RunInstances.h"
#include "Harness/ScriptErrorCapture.h"

namespace {

// Checks how an instance takes its settings from an object, joins and leaves that object's lists,
// and carries image, alarm, path and physics state. Objects are set up before the instances,
// because construction looks the object up by index and reads its settings there and then. Object
// and activation changes run in two stages: the instance's own flags switch at once, while list
// membership waits for a deferred step that is imitated here by calling RelinkToObject or setting
// a flag by hand. The physics cases fill in the object's shape and the room's world first, then
// read the resulting body back from Box2D.
class BindingTest : public InstanceTest {};

// Builds a parent and a child and creates an instance of the child, so that inherited list
// membership shows up apart from direct membership.
TEST_F(BindingTest, ConstructionBindsTheObjectAndItsAncestors)
{
    int32_t sprite = AddSquareSprite();
    CObject* parent = AddObject(1, "parent");
    CObject* child =
        AddObject(2, "child", OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT | OBJECT_FLAG_MANAGED,
                  sprite, parent);
    // Depth and mask are set before MakeInstance because binding copies them into the instance
    // during construction.
    child->depth = -7;
    child->maskIndex = 5;
    CInstance* instance = MakeInstance(12, 34, 2);
    EXPECT_EQ(instance->object, child);
    EXPECT_EQ(instance->spriteIndex, sprite);
    EXPECT_EQ(instance->maskIndex, 5);
    EXPECT_EQ(instance->depth, -7.0f);
    EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_SOLID));
    EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_VISIBLE));
    EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_PERSISTENT));
    EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_MANAGED));
    EXPECT_EQ(instance->xstart, 12.0f);
    EXPECT_EQ(instance->yprevious, 34.0f);
    EXPECT_EQ(instance->gravityDirection, 270.0f);
    EXPECT_EQ(instance->imageBlend, 0xFFFFFFu);
    // An alarm that was never set reads as -1, not 0.
    EXPECT_EQ(instance->GetAlarm(0), -1);
    EXPECT_EQ(instance->kind, OBJECT_KIND_INSTANCE);
    ASSERT_NE(instance->prototype, nullptr);
    EXPECT_STREQ(instance->prototype->className, "[[Instance]]");
    // An object's own list holds direct instances, while the list of all instances also takes in
    // those of descendants. One child instance therefore gives the child 1 and 1, but the parent 0
    // and 1.
    EXPECT_EQ(child->ownInstances.count, 1);
    EXPECT_EQ(child->allInstances.count, 1);
    EXPECT_EQ(parent->ownInstances.count, 0);
    EXPECT_EQ(parent->allInstances.count, 1);
    // Destroying the instance has to undo the whole registration: the child's list, the ancestor's
    // list and the room's active list.
    DestroyInstance(instance);
    EXPECT_EQ(parent->allInstances.count, 0);
    EXPECT_EQ(child->ownInstances.count, 0);
    EXPECT_EQ(m_room->activeInstances.count, 0);
}

// An index with no object behind it is still remembered, so 99 stays 99 with a null object
// pointer. A negative index is stored as 0 instead.
TEST_F(BindingTest, MissingObjectLeavesTheInstanceUnbound)
{
    CInstance* instance = MakeInstance(0, 0, 99);
    EXPECT_EQ(instance->object, nullptr);
    EXPECT_EQ(instance->objectIndex, 99);
    CInstance* minusOne = MakeInstance(0, 0, -1);
    EXPECT_EQ(minusOne->objectIndex, 0);
}

// The object pointer and the flags taken from the object change immediately, but the instance
// stays in the old object's lists until RelinkToObject runs.
TEST_F(BindingTest, ChangeObjectDefersTheListMoveUntilRelink)
{
    CObject* from = AddObject(1, "from");
    // Created with the solid flag alone, so the change must both set solid and clear visible on
    // the instance.
    CObject* to = AddObject(2, "to", OBJECT_FLAG_SOLID);
    CInstance* instance = MakeInstance(0, 0, 1);
    instance->ChangeObject(2);
    EXPECT_EQ(instance->object, to);
    EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_OBJECT_CHANGED));
    EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_SOLID));
    EXPECT_FALSE(instance->HasFlag(INSTANCE_FLAG_VISIBLE));
    // The old object is kept because the instance still sits in its lists, and the relink needs to
    // know which lists to leave.
    EXPECT_EQ(instance->objectBeforeChange, from);
    EXPECT_EQ(from->allInstances.count, 1);
    EXPECT_EQ(to->allInstances.count, 0);
    ASSERT_EQ(Run_GetObjectChangeCount(), 1);
    // A second change before the relink must not replace the remembered object: the lists still
    // hold the instance under "from", whatever it has been switched to since.
    instance->ChangeObject(1);
    EXPECT_EQ(Run_GetObjectChangeCount(), 1);  // listed once
    EXPECT_EQ(instance->objectBeforeChange, from);  // the first object is kept
    instance->ChangeObject(2);
    // Moves the instance from the lists of "from" to those of "to", then clears the remembered
    // object so that a later change starts afresh.
    instance->RelinkToObject();
    EXPECT_EQ(from->allInstances.count, 0);
    EXPECT_EQ(to->allInstances.count, 1);
    EXPECT_EQ(instance->objectBeforeChange, nullptr);
}

// Only real changes of state raise the lists-changed flag and enter the deferred list, and an
// instance is entered there once however often it is switched.
TEST_F(BindingTest, ActivationChangesAreNotedOnce)
{
    AddObject(0, "thing");
    CInstance* instance = MakeInstance(0, 0, 0);
    // Cleared by hand so that a later true can only come from the calls below, not from creating
    // the instance.
    Run_InstanceListsChanged = false;
    instance->Activate();  // already active
    EXPECT_FALSE(Run_InstanceListsChanged);
    instance->Deactivate();
    EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_DEACTIVATED));
    EXPECT_TRUE(Run_InstanceListsChanged);
    EXPECT_EQ(Run_GetActivationChangeCount(), 1);
    instance->Deactivate();
    EXPECT_EQ(Run_GetActivationChangeCount(), 1);
    instance->instanceFlags |= INSTANCE_FLAG_ACTIVATION_LISTED;  // now held in the inactive list
    // Reactivating clears the deactivated flag, but the entry made by Deactivate is reused, so the
    // count stays at 1.
    instance->Activate();
    EXPECT_FALSE(instance->HasFlag(INSTANCE_FLAG_DEACTIVATED));
    EXPECT_EQ(Run_GetActivationChangeCount(), 1);
    DestroyInstance(instance);
    EXPECT_EQ(Run_GetActivationChangeCount(), 0);  // a freed instance leaves every deferred list
}

// After the first explicit update, the setters maintain the flag themselves: a scale other than 1
// or a non-zero angle drops it, and returning the scale to 1 brings it back.
TEST_F(BindingTest, ImageSettersKeepTheSimpleDrawFlag)
{
    CInstance* instance = MakeInstance(0, 0, 0);
    instance->UpdateSimpleDrawFlag();
    EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_SIMPLE_DRAW));
    instance->SetImageXScale(2.0f);
    EXPECT_FALSE(instance->HasFlag(INSTANCE_FLAG_SIMPLE_DRAW));
    instance->SetImageXScale(1.0f);
    EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_SIMPLE_DRAW));
    instance->SetImageAngle(30.0f);
    EXPECT_FALSE(instance->HasFlag(INSTANCE_FLAG_SIMPLE_DRAW));
    ScriptErrorCapture errors;
    instance->SetImageAngle(std::nanf(""));
    EXPECT_EQ(errors.LastError(), "Attempting to set image angle to NaN");
    EXPECT_EQ(instance->imageAngle, 30.0f);  // a NaN angle is not stored
}

// A frame position survives a sprite change if the new sprite still has that frame. Going from
// four frames to two, 1.5 is kept, but 3.2 lies past the end and falls back to 0.
TEST_F(BindingTest, SpriteChangesResetTheFrameOnlyWhenOutOfRange)
{
    int32_t four = AddSprite(0, 0, 7, 7, 0, 0, SPRITE_COLLISION_RECTANGLE, 4);
    int32_t two = AddSprite(0, 0, 7, 7, 0, 0, SPRITE_COLLISION_RECTANGLE, 2);
    CInstance* instance = MakeInstance(0, 0, 0);
    instance->SetSpriteIndex(four);
    instance->imageIndex = 1.5f;
    instance->SetSpriteIndex(two);
    EXPECT_EQ(instance->imageIndex, 1.5f);
    instance->SetSpriteIndex(four);
    instance->imageIndex = 3.2f;
    instance->SetSpriteIndex(two);
    EXPECT_EQ(instance->imageIndex, 0.0f);
    EXPECT_EQ(instance->GetImageNumber(), 2);
    // With no sprite the frame count is 0, so code that divides by it or wraps around it must
    // handle that case.
    instance->SetSpriteIndex(-1);
    EXPECT_EQ(instance->GetImageNumber(), 0);
}

// Assigning a sprite of the skeleton kind makes the instance create its own skeleton object, and
// taking the sprite away removes it again.
TEST_F(BindingTest, SkeletonSpritesGiveAnInstanceASkeleton)
{
    int32_t index = AddSprite(0, 0, 7, 7, 0, 0, SPRITE_COLLISION_SKELETON, SPRITE_SKELETON_FRAME_COUNT);
    CSprite* sprite = Sprite_Get(index);
    // Kind and skeleton data must be in place before SetSpriteIndex, since the skeleton is already
    // expected right after that call.
    sprite->kind = SPRITE_KIND_SKELETON;
    sprite->skeleton = new CSkeletonSprite();
    CInstance* instance = MakeInstance(50, 60, 0);
    instance->SetSpriteIndex(index);
    ASSERT_NE(instance->skeleton, nullptr);
    EXPECT_EQ(instance->GetSkeleton(), instance->skeleton);
    EXPECT_TRUE(instance->UsesSkeletonCollision());
    instance->UpdateBoundingBox(true);
    // A skeleton without collision attachments has no box: a point at the instance's position.
    EXPECT_EQ(instance->bbox[BOX_LEFT], 50.0f);
    EXPECT_EQ(instance->bbox[BOX_RIGHT], 50.0f);
    EXPECT_EQ(instance->bbox[BOX_BOTTOM], 60.0f);
    EXPECT_FALSE(instance->HasFlag(INSTANCE_FLAG_PRECISE_SHAPE));
    // Even the instance's exact position does not count as a hit, because a skeleton with no
    // collision attachments has no shape to touch.
    EXPECT_FALSE(instance->CollisionPoint(50, 60, true));
    instance->SetSpriteIndex(-1);
    EXPECT_EQ(instance->skeleton, nullptr);
}

// Valid alarm numbers run from 0 to 11. Writes to 12 and -1 are dropped without touching a
// neighbour, and reading them gives -1, the same as an unset alarm.
TEST_F(BindingTest, AlarmsOutsideTheTwelveAreIgnored)
{
    CInstance* instance = MakeInstance(0, 0, 0);
    instance->SetAlarm(11, 30);
    instance->SetAlarm(12, 40);
    instance->SetAlarm(-1, 50);
    EXPECT_EQ(instance->GetAlarm(11), 30);
    EXPECT_EQ(instance->GetAlarm(12), -1);
    EXPECT_EQ(instance->GetAlarm(-1), -1);
}

// Fills a source with values that differ from the defaults, copies it, and checks which parts are
// duplicated, which are shared and which stay at their starting value.
TEST_F(BindingTest, CopyTakesStateVariablesAndPathButNotThePathOrigin)
{
    CObject* object = AddObject(3, "copied");
    CInstance* source = MakeInstance(10, 20, 3);
    source->SetSpeed(4.0f);
    // Speed 4 at 90 degrees points up the screen, and y grows downwards, so the copied vertical
    // speed is expected to be -4.
    source->SetDirection(90.0f);
    source->SetAlarm(2, 17);
    source->imageBlend = 0x00FF00;
    source->SetPathIndex(5);
    source->SetPathPosition(0.5f);
    source->SetPathOrigin(99, 98);
    // Written straight into the path state so that the previous position (0.25) differs from the
    // current one (0.5) and a mix-up between the two would show.
    source->pathState->positionPrevious = 0.25f;
    // Shared, never run here: any address stands for a code block.
    static int preCreationStandIn = 0;
    CCode* preCreation = reinterpret_cast<CCode*>(&preCreationStandIn);
    source->preCreationCode = preCreation;
    source->AddString("name", "original");
    source->AddReal("hp", 12);
    source->instanceFlags |= INSTANCE_FLAG_PERSISTENT;

    CInstance* copy = MakeInstance(0, 0, 0, false);
    copy->CopyFrom(source, true);
    // The id is copied as well, so two instances share one id until the end of this test.
    EXPECT_EQ(copy->id, source->id);
    EXPECT_EQ(copy->x, 10.0f);
    EXPECT_EQ(copy->vspeed, -4.0f);
    EXPECT_EQ(copy->GetAlarm(2), 17);
    EXPECT_EQ(copy->imageBlend, 0x00FF00u);
    EXPECT_EQ(copy->object, object);
    // Copying also binds the copy to the source's object, which raises the count from 1 to 2.
    EXPECT_EQ(object->allInstances.count, 2);
    EXPECT_EQ(copy->instanceFlags, source->instanceFlags);
    EXPECT_EQ(copy->GetPathIndex(), 5);
    EXPECT_EQ(copy->GetPathPosition(), 0.5f);
    EXPECT_EQ(copy->GetPathPositionPrevious(), 0.25f);
    // The source's origin was 99, so 0 shows that the origin is left behind while index and
    // position are carried over.
    EXPECT_EQ(copy->pathState->originX, 0.0f);
    // The code block is compared by address alone: the copy points to the same block and does not
    // duplicate it.
    EXPECT_EQ(copy->preCreationCode, preCreation);
    ASSERT_NE(copy->FindVarByName("name"), nullptr);
    EXPECT_STREQ(RValue_StringText(copy->FindVarByName("name")), "original");
    copy->AddReal("hp", 3);  // the copy's variables are its own
    EXPECT_EQ(source->FindVarByName("hp")->real, 12.0);
    copy->id = m_nextId++;  // keep the ids distinct for the fixture's clean-up
}

// Follows a circle shape from the object's points to a Box2D fixture, then goes through the
// failing cases and checks that no fixture template is left over.
TEST_F(BindingTest, CircleBodyTakesItsCentreAndRadiusFromTheShape)
{
    int32_t sprite = AddSquareSprite();
    CObject* object = AddObject(4, "ball", OBJECT_FLAGS_INITIAL, sprite);
    object->usesPhysics = true;
    object->shapeKind = 0;
    // Each point is two floats, so two points need the four floats allocated below.
    object->pointCount = 2;
    object->shapePoints = static_cast<float*>(MEMORY_ALLOC(sizeof(float) * 4));
    const float points[4] = {16, 16, 10, 0};  // centre, then a vertex whose x is the radius
    std::copy(points, points + 4, object->shapePoints);
    object->density = 0.5f;
    m_room->physicsWorld = new CPhysicsWorld(0.1f, 30);
    b2World* world = m_room->physicsWorld->GetWorld();
    CInstance* instance = MakeInstance(100, 100, 4);
    // Mirrored: the radius stays positive (a negative one turns the body's box inside out).
    instance->SetImageXScale(-2.0f);
    instance->SetImageYScale(-2.0f);
    // Creating a template here reveals the current id. Ids run upwards, so the one the binding
    // makes for itself is the next.
    const int32_t templatesBefore = PhysicsFixture_Create()->id;
    instance->CreatePhysicsFixture(m_room);
    ASSERT_NE(instance->physicsObject, nullptr);
    const b2Fixture* fixture = instance->physicsObject->body->GetFixtureList();
    ASSERT_EQ(fixture->GetType(), b2Shape::e_circle);
    EXPECT_FLOAT_EQ(fixture->GetShape()->m_radius, 2.0f);  // 0.1 metres per pixel x 10 x 2
    EXPECT_EQ(fixture->GetDensity(), 0.5f);
    // A density above zero gives a body that moves; the polygon test below has the opposite case.
    EXPECT_EQ(instance->physicsObject->body->GetType(), b2_dynamicBody);
    EXPECT_EQ(instance->physicsObject->offsetX, 32.0f);
    EXPECT_EQ(world->GetBodyCount(), 1);
    // The binding's own template is gone again.
    EXPECT_EQ(PhysicsFixture_Get(templatesBefore + 1), nullptr);
    PhysicsFixture_Delete(templatesBefore);

    // Leaving the permanent roots destroys the body.
    GC_RemoveRoot(instance);
    EXPECT_EQ(instance->physicsObject, nullptr);
    EXPECT_EQ(world->GetBodyCount(), 0);
    // Rooted again before the instance is used for the failing cases below.
    GC_AddRoot(instance);

    ScriptErrorCapture errors;
    // The scales are now -2 across and 1 down. A circle cannot be stretched into an ellipse, so
    // the old body is not replaced and an error naming the object is raised.
    instance->SetImageYScale(1.0f);
    instance->RecreatePhysicsBody(m_room);
    EXPECT_EQ(instance->physicsObject, nullptr);
    EXPECT_EQ(errors.LastError(), "Image scale for physics object using circle collision should not vary across axes: ball\n");
    // With one point there is a centre but no radius vertex. The y scale goes back to -2 so that
    // the scale error cannot hide the shape error.
    object->pointCount = 1;
    instance->SetImageYScale(-2.0f);
    instance->RecreatePhysicsBody(m_room);
    EXPECT_EQ(errors.LastError(), "Corrupt shape data for ball\n");
    EXPECT_EQ(instance->physicsObject, nullptr);
    // Every road out of the binding deleted its template.
    const int32_t next = PhysicsFixture_Create()->id;
    for (int32_t id = templatesBefore; id < next; ++id) {
        EXPECT_EQ(PhysicsFixture_Get(id), nullptr) << id;
    }
    PhysicsFixture_Delete(next);
}

// Mirroring one axis turns the order of the outline around, so the vertices have to be fed to the
// fixture in reverse to keep their winding.
TEST_F(BindingTest, PolygonBodyReversesItsVerticesWhenMirrored)
{
    int32_t sprite = AddSquareSprite();
    CObject* object = AddObject(5, "box", OBJECT_FLAGS_INITIAL, sprite);
    object->usesPhysics = true;
    object->shapeKind = 1;
    object->pointCount = 3;
    object->shapePoints = static_cast<float*>(MEMORY_ALLOC(sizeof(float) * 6));
    const float points[6] = {0, 0, 10, 0, 10, 20};
    std::copy(points, points + 6, object->shapePoints);
    m_room->physicsWorld = new CPhysicsWorld(0.5f, 30);
    CInstance* instance = MakeInstance(0, 0, 5);
    instance->SetImageXScale(-1.0f);
    // Reversed, the mirrored outline is still clockwise on screen: no concave-outline error.
    ScriptErrorCapture errors;
    instance->CreatePhysicsFixture(m_room);
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{});
    ASSERT_NE(instance->physicsObject, nullptr);
    const auto* polygon = static_cast<const b2PolygonShape*>(instance->physicsObject->body->GetFixtureList()->GetShape());
    ASSERT_EQ(polygon->m_count, 3);
    // Compared as a set because Box2D may start the polygon at another vertex; only the positions
    // matter here. For example, point (10, 20) mirrors to (-10, 20) and becomes (-5, 10) in
    // metres.
    std::set<std::pair<float, float>> vertices;
    for (int32_t i = 0; i < polygon->m_count; ++i) {
        vertices.emplace(polygon->m_vertices[i].x, polygon->m_vertices[i].y);
    }
    // x mirrored, 0.5 metres per pixel; density 0 and not kinematic: a static body.
    EXPECT_EQ(vertices, (std::set<std::pair<float, float>>{{-5.0f, 10.0f}, {-5.0f, 0.0f}, {0.0f, 0.0f}}));
    EXPECT_EQ(instance->physicsObject->body->GetType(), b2_staticBody);
    // Without a world, or without a sprite, nothing is made.
    instance->RecreatePhysicsBody(nullptr);
    EXPECT_EQ(instance->physicsObject, nullptr);
    instance->SetSpriteIndex(-1);
    instance->CreatePhysicsFixture(m_room);
    EXPECT_EQ(instance->physicsObject, nullptr);
}

}  // namespace
