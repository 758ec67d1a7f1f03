// Physics bodies: body types, the object road's offsets, collision categories over collision pairs and parents, ray casts and overlap tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Harness/ScriptErrorCapture.h"
#include "Physics/PhysicsTestSupport.h"
#include "Platform/MemoryManager.h"

namespace {

// Checks how instances get their Box2D bodies and how those bodies then behave. Fixtures arrive by
// two routes: Bind and BindBox fill a template directly, while CreatePhysicsFixture builds one
// from the shape data stored in the object, which GiveCircle supplies for a round one. The tests
// then read the body's type, position and filter words, or run frames and look at where instances
// ended up and which collision events ran. Collisions between objects are registered before any
// fixture is bound, because binding is when an instance takes its category slot. Template points,
// body positions and overlap placements are in metres, while instances, BindBox sizes and rays are
// in pixels, at 0.1 metre to the pixel.
class PhysicsBodyTest : public PhysicsTest {
protected:
    // The object's physics block: a circle centred at (16, 16) of radius 10 pixels.
    static void GiveCircle(CObject* object, float density)
    {
        object->shapeKind = 0;
        object->pointCount = 2;
        object->shapePoints = static_cast<float*>(MEMORY_ALLOC(sizeof(float) * 4));
        // Two points of two floats each: the first pair is the centre, the third value is the
        // radius and the fourth is padding.
        const float points[4] = {16, 16, 10, 0};
        std::copy(points, points + 4, object->shapePoints);
        object->density = density;
        object->awake = true;
    }

    static const b2FixtureUserData& Filter(CInstance* instance)
    {
        // The instance must already have a body with at least one fixture, as neither is checked;
        // with several fixtures, the newest one is read.
        return instance->physicsObject->body->GetFixtureList()->GetUserData();
    }
};

TEST_F(PhysicsBodyTest, TheFirstBindingChoosesTheBodyType)
{
    MakeWorld();
    AddPhysicsObject(0, "obj_body");
    struct Case {
        float density;
        bool kinematic;
        b2BodyType type;
    };
    // The kinematic flag matters only at density 0, where it picks kinematic over static; any
    // positive density here gives a dynamic body.
    for (const Case c : {Case{0.0f, false, b2_staticBody}, Case{0.0f, true, b2_kinematicBody},
                         Case{0.5f, true, b2_dynamicBody}, Case{0.5f, false, b2_dynamicBody}}) {
        SCOPED_TRACE(testing::Message() << c.density << (c.kinematic ? " kinematic" : ""));
        CInstance* instance = MakeInstance(0, 0, 0);
        const int32_t id = Bind(
            instance,
            [&](CPhysicsFixture* f) {
                f->SetCircleShape(1.0f);
                f->kinematic = c.kinematic;
            },
            c.density);
        EXPECT_EQ(id, 0);
        EXPECT_EQ(instance->physicsObject->body->GetType(), c.type);
        // A second binding adds a fixture and keeps the type.
        EXPECT_EQ(Bind(instance, [](CPhysicsFixture* f) { f->SetCircleShape(1.0f); }, c.density > 0.0f ? 0.0f : 1.0f), 1);
        // The second density is the opposite of the first, 0 after 0.5 and 1 after 0, so choosing
        // the type anew would show up here.
        EXPECT_EQ(instance->physicsObject->body->GetType(), c.type);
        DestroyInstance(instance);
    }
}

TEST_F(PhysicsBodyTest, TheObjectRoadKeepsTheOffsetBesideTheBodyAndTheInstanceFollowsIt)
{
    // Without gravity the body stays where the binding put it, so the frame below tests nothing
    // but the conversion back to the instance.
    MakeWorld()->SetGravity(0.0f, 0.0f);
    CObject* object = AddPhysicsObject(0, "obj_wheel");
    GiveCircle(object, 1.0f);
    CInstance* instance = MakeInstance(100, 100, 0);
    instance->SetImageAngle(90.0f);
    instance->CreatePhysicsFixture(m_room);
    ASSERT_NE(instance->physicsObject, nullptr);
    // Offset (-16, -16) rotated by the body angle -90 degrees is (-16, 16): the body at (116, 84).
    const b2Vec2 at = instance->physicsObject->body->GetPosition();
    EXPECT_NEAR(at.x, 11.6f, 1e-5);
    EXPECT_NEAR(at.y, 8.4f, 1e-5);
    // The offset is stored unturned, in pixels, and is turned by the current body angle whenever
    // it is applied.
    EXPECT_EQ(instance->physicsObject->offsetX, -16.0f);
    EXPECT_EQ(instance->physicsObject->offsetY, -16.0f);
    Frames(1);
    // The way back adds the turned offset: 116 - 16 = 100 and 84 + 16 = 100, so the instance
    // returns to where it started.
    EXPECT_NEAR(instance->x, 100.0f, 1e-4);
    EXPECT_NEAR(instance->y, 100.0f, 1e-4);
    EXPECT_NEAR(instance->imageAngle, 90.0f, 1e-4);

    // Without an offset the instance sits exactly at the body position over the scale.
    CInstance* plain = MakeInstance(0, 0, 0);
    BindBox(plain, 4, 4);
    plain->physicsObject->SetPosition(1.7f, 2.3f);
    Frames(1);
    // The comparison is exact, so the conversion has to divide by the float 0.1; multiplying by 10
    // may differ in the last bit.
    EXPECT_EQ(plain->x, 1.7f / 0.1f);
    EXPECT_EQ(plain->y, 2.3f / 0.1f);
}

TEST_F(PhysicsBodyTest, ObjectsWithoutCollisionEventsPassThroughEverything)
{
    MakeWorld();
    AddPhysicsObject(0, "obj_ghost");
    CInstance* floor = MakeInstance(100, 120, 0);
    BindBox(floor, 100, 10, 0.0f);
    CInstance* ball = MakeInstance(100, 100, 0);
    BindBox(ball, 5, 5);
    // No collision was registered for this object, so its fixtures belong to no category and
    // accept none.
    EXPECT_EQ(Filter(ball).categoryBits, 0u);
    EXPECT_EQ(Filter(ball).maskBits, 0u);
    Frames(60);
    // The floor is centred at 120 with a half height of 10, so its underside is at 130 and a ball
    // beyond 140 has gone right through.
    EXPECT_GT(ball->y, 140.0f);
    // The filter words keep Box2D from creating a contact at all, rather than having one ignored
    // later.
    EXPECT_EQ(m_world->GetWorld()->GetContactCount(), 0);
}

TEST_F(PhysicsBodyTest, PartnersShareMaskBitsAndChildrenWithAsManyPartnersShareTheParentsCategory)
{
    MakeWorld();
    CObject* ball = AddPhysicsObject(0, "obj_ball");
    CObject* wall = AddPhysicsObject(1, "obj_wall");
    CObject* brick = AddPhysicsObject(2, "obj_brick", wall);  // one partner, as its parent
    CObject* lone = AddPhysicsObject(3, "obj_lone", wall);    // two partners: its own category
    AddCollision(ball, wall);
    AddCollision(brick, ball);
    AddCollision(lone, ball);
    AddCollision(lone, lone);
    CInstance* instances[4];
    // The ball is bound first, when its partners have no category yet, so its mask has to be
    // completed as the wall and the lone object are bound.
    for (int32_t i = 0; i < 4; ++i) {
        instances[i] = MakeInstance(static_cast<float>(100 * i), 0, i);
        BindBox(instances[i], 4, 4);
    }
    const int32_t slots[4] = {instances[0]->physicsObject->categorySlot, instances[1]->physicsObject->categorySlot,
                              instances[2]->physicsObject->categorySlot, instances[3]->physicsObject->categorySlot};
    EXPECT_EQ(slots[2], slots[1]);
    EXPECT_NE(slots[3], slots[1]);
    EXPECT_NE(slots[0], slots[1]);
    const PhysicsCategory& ballEntry = m_world->GetCategoryEntry(slots[0]);
    const PhysicsCategory& wallEntry = m_world->GetCategoryEntry(slots[1]);
    const PhysicsCategory& loneEntry = m_world->GetCategoryEntry(slots[3]);
    // The shared entry keeps the index of the wall, which was bound first, and not that of the
    // brick.
    EXPECT_EQ(wallEntry.objectIndex, 1);
    // The ball has three partner objects but two bits, because the brick is covered by the wall's.
    EXPECT_EQ(ballEntry.mask, wallEntry.bit | loneEntry.bit);
    EXPECT_EQ(wallEntry.mask, ballEntry.bit);
    EXPECT_EQ(loneEntry.mask, ballEntry.bit | loneEntry.bit);
    // The ball was bound first: its fixture took the masks bound after it as well.
    EXPECT_EQ(Filter(instances[0]).maskBits, ballEntry.mask);
    EXPECT_EQ(Filter(instances[2]).categoryBits, wallEntry.bit);
}

// Categories past the 16th need the 32-bit filter words.
TEST_F(PhysicsBodyTest, TwentyOwnersAllCollideAndTheThirtyThirdIsRefused)
{
    MakeWorld();
    // One more than the number of bits in a 32-bit filter word, so that the last object finds none
    // free.
    constexpr int32_t kOwners = 33;
    std::vector<CObject*> objects;
    for (int32_t i = 0; i < kOwners; ++i) {
        objects.push_back(AddPhysicsObject(i, ("obj_" + std::to_string(i)).c_str()));
    }
    for (CObject* object : objects) {
        // Each object collides with its own kind, which gives all of them a reason to need a
        // separate category.
        AddHandler(object, EVENT_COLLISION, object->objectIndex);
    }
    ObjectLists_Free();
    // The handlers were added straight to the objects, so the pairs are rebuilt once for all of
    // them before the first fixture is bound.
    CreateColPairs();
    // For each of the first twenty: a box falling onto a floor of its own object.
    for (int32_t i = 0; i < 20; ++i) {
        const float x = static_cast<float>(i * 100);
        // A floor reaches 40 pixels either way and the columns stand 100 apart, which leaves a gap
        // of 20 between neighbours. Its top is at 195 and the box above starts with its underside
        // at 194, one pixel away.
        BindBox(MakeInstance(x, 200, i), 40, 5, 0.0f);
        BindBox(MakeInstance(x, 189, i), 5, 5);
    }
    Frames(30);
    for (int32_t i = 0; i < 20; ++i) {
        // Owners 17 to 20 are the telling ones, since their bits lie beyond the lower 16.
        EXPECT_GT(CollisionEvents(i, i), 0) << "owner " << i + 1;
    }
    ScriptErrorCapture errors;
    CInstance* refused = nullptr;
    // Twelve of these thirteen objects take the categories that are left, 21 to 32; the final one,
    // obj_32, gets none and is the instance kept in refused.
    for (int32_t i = 20; i < kOwners; ++i) {
        refused = MakeInstance(0, -500, i);
        BindBox(refused, 5, 5);
    }
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{"Unable to assign a collision category for object obj_32.\nConsider "
                                                        "using parenting to reduce collision overheads where possible."});
    // Running out of categories does not stop the binding: the body exists, but its slot is -1 and
    // its category bits are 0.
    ASSERT_NE(refused->physicsObject, nullptr);
    EXPECT_EQ(refused->physicsObject->categorySlot, -1);
    EXPECT_EQ(Filter(refused).categoryBits, 0u);
}

TEST_F(PhysicsBodyTest, RayCastsAndOverlapTestsReachEveryChildOfAChain)
{
    MakeWorld();
    AddPhysicsObject(0, "obj_track");
    CInstance* track = MakeInstance(0, 0, 0);
    // Three segments: (0, 0) to (4, 0) to (8, 0) to (8, 4) metres.
    Bind(
        track,
        [](CPhysicsFixture* f) {
            f->SetChainShape(false);
            for (const b2Vec2& p : {b2Vec2(0, 0), b2Vec2(4, 0), b2Vec2(8, 0), b2Vec2(8, 4)}) {
                f->AddPoint(p.x, p.y);
            }
        },
        0.0f);
    // A ray from the right (pixels) hits the last segment, from either side.
    for (const float from : {120.0f, 40.0f}) {
        // The ray runs an equal distance past x = 80, from 120 to 40 or the other way round. It
        // meets the segment at 8 metres halfway, hence the fraction 0.5, and the normal points
        // back to the side it came from.
        const PhysicsRayHit hit = track->physicsObject->RayCast(from, 20, 80 + (80 - from), 20, 1.0f);
        ASSERT_TRUE(hit.hit) << from;
        EXPECT_NEAR(hit.fraction, 0.5f, 1e-5) << from;
        EXPECT_NEAR(hit.normalX, from > 80 ? 1.0f : -1.0f, 1e-5) << from;
    }
    // This ray stops at x = 100, which is 20 pixels short of the segment.
    EXPECT_FALSE(track->physicsObject->RayCast(120, 20, 100, 20, 1.0f).hit);

    CInstance* box = MakeInstance(0, 0, 0);
    BindBox(box, 5, 5);
    // Placed across the last segment only.
    EXPECT_TRUE(m_world->TestOverlap(box, track, 8.0f, 2.0f, 0.0f));
    // At (6, 2) the half-metre box covers x from 5.5 to 6.5 and y from 1.5 to 2.5, inside the bend
    // but touching no segment.
    EXPECT_FALSE(m_world->TestOverlap(box, track, 6.0f, 2.0f, 0.0f));
    // Here the box covers y from -0.3 to 0.7 and crosses the first segment. The position comes
    // from the arguments and not from where the box stands.
    EXPECT_TRUE(m_world->TestOverlap(box, track, 2.0f, 0.2f, 0.0f));
    CInstance* bare = MakeInstance(0, 0, 0);
    // An instance without a body overlaps nothing, even at a place where the box did.
    EXPECT_FALSE(m_world->TestOverlap(bare, track, 8.0f, 2.0f, 0.0f));
}

TEST_F(PhysicsBodyTest, ObjectShapeKindsMakeCirclesAndPolygonsOrNothing)
{
    MakeWorld();
    struct Case {
        int32_t kind;
        b2Shape::Type type;  // e_typeCount: no body
    };
    for (const Case c : {Case{0, b2Shape::e_circle}, Case{1, b2Shape::e_polygon}, Case{2, b2Shape::e_polygon},
                         Case{3, b2Shape::e_typeCount}}) {
        SCOPED_TRACE(c.kind);
        CObject* object = AddPhysicsObject(c.kind, "obj_kind");
        object->shapeKind = c.kind;
        object->pointCount = 4;
        object->shapePoints = static_cast<float*>(MEMORY_ALLOC(sizeof(float) * 8));
        // The same eight floats serve every kind. Read as a circle they give the centre (-5, -5)
        // and radius 5; read as a polygon they form a square that runs clockwise on screen, as an
        // outline must.
        const float square[8] = {-5, -5, 5, -5, 5, 5, -5, 5};
        std::copy(square, square + 8, object->shapePoints);
        CInstance* instance = MakeInstance(100, 100, c.kind);
        ScriptErrorCapture errors;
        instance->CreatePhysicsFixture(m_room);
        if (c.type == b2Shape::e_typeCount) {
            EXPECT_EQ(instance->physicsObject, nullptr);
            EXPECT_EQ(errors.LastError(), "No fixture shape data present for obj_kind\n");
        } else {
            ASSERT_NE(instance->physicsObject, nullptr);
            EXPECT_EQ(instance->physicsObject->body->GetFixtureList()->GetType(), c.type);
        }
        DestroyInstance(instance);
    }
}

// A raise that throws out of the binding still deletes the binding's template.
TEST_F(PhysicsBodyTest, AnObjectOutlineThatThrowsLeavesNoTemplateBehind)
{
    MakeWorld();
    CObject* object = AddPhysicsObject(0, "obj_bent");
    object->shapeKind = 2;
    object->pointCount = 3;
    object->shapePoints = static_cast<float*>(MEMORY_ALLOC(sizeof(float) * 6));
    // The winding makes the third point be refused, so the error is raised while the binding's
    // template still exists.
    const float anticlockwise[6] = {0, 0, 0, 10, 10, 10};
    std::copy(anticlockwise, anticlockwise + 6, object->shapePoints);
    CInstance* instance = MakeInstance(100, 100, 0);
    // A throwaway template reveals the counter. Ids are not reused, so the template made inside
    // CreatePhysicsFixture must get before + 1, and looking that id up afterwards shows whether it
    // was left in the table.
    const int32_t before = PhysicsFixture_Create()->id;
    PhysicsFixture_Delete(before);
    {
        // In this mode a raised error leaves as an exception; the block ends the capture before
        // the checks that follow.
        ScriptErrorCapture errors(ScriptErrorCapture::kThrow);
        EXPECT_ANY_THROW(instance->CreatePhysicsFixture(m_room));
    }
    EXPECT_EQ(PhysicsFixture_Get(before + 1), nullptr);
    EXPECT_EQ(instance->physicsObject, nullptr);
}

// Forces and impulses reach dynamic bodies only; the local forms turn with the body.
TEST_F(PhysicsBodyTest, ImpulsesMoveDynamicBodiesAndLocalOnesTurnWithTheBody)
{
    MakeWorld()->SetGravity(0.0f, 0.0f);
    AddPhysicsObject(0, "obj_puck");
    CInstance* wall = MakeInstance(0, 0, 0);
    BindBox(wall, 5, 5, 0.0f);
    CInstance* puck = MakeInstance(300, 300, 0);
    BindBox(puck, 5, 5);  // 1 kilogram
    // After this turn the body's own x axis points along the world's y axis, so a local push along
    // x must show up in y.
    puck->physicsObject->SetAngle(90.0f);
    b2Body* body = puck->physicsObject->body;
    // An impulse or force through the centre of mass adds no spin, which keeps the velocities
    // below simple to predict.
    const b2Vec2 centre = body->GetWorldCenter();
    puck->physicsObject->ApplyLocalImpulse(0.0f, 0.0f, 2.0f, 0.0f);
    EXPECT_NEAR(body->GetLinearVelocity().x, 0.0f, 1e-5);
    EXPECT_NEAR(body->GetLinearVelocity().y, 2.0f, 1e-5);
    puck->physicsObject->ApplyImpulse(centre.x, centre.y, 1.0f, 0.0f);
    // An impulse of 1 on 1 kilogram adds a velocity of 1 at once, without a frame having to run.
    EXPECT_NEAR(body->GetLinearVelocity().x, 1.0f, 1e-5);
    wall->physicsObject->ApplyImpulse(0.0f, 0.0f, 1.0f, 0.0f);
    wall->physicsObject->ApplyForce(0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(wall->physicsObject->body->GetLinearVelocity().x, 0.0f);
    // A force acts through every sub-step of the frame and is gone after it.
    m_world->updateSpeed = 120;
    // Starting from rest leaves the force as the sole source of the speed measured next.
    body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    puck->physicsObject->ApplyForce(centre.x, centre.y, 6.0f, 0.0f);
    Frames(1);
    // A force of 6 on 1 kilogram for a sixtieth of a second gives 0.1. Each of the two sub-steps
    // adds 0.05, so clearing the force after the first would give half.
    EXPECT_NEAR(body->GetLinearVelocity().x, 0.1f, 1e-5);
    Frames(1);
    // The speed is unchanged after another frame, which shows that the force did not carry over.
    EXPECT_NEAR(body->GetLinearVelocity().x, 0.1f, 1e-5);
}

}  // namespace
