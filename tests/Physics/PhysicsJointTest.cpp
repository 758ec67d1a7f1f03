// Joints: the nine kinds made from the built-ins' arguments with every field read and written, motors, ropes and springs in motion, gears, deletion by every road, ids, and the library's failed checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Files/AssetModel/Physics/CPhysicsJoint.h"
#include "Files/AssetModel/Physics/PhysicsHooks.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"
#include "Physics/PhysicsTestSupport.h"
#include "Platform/Console.h"

namespace {

// Checks physics joints at several levels together: the numbered fields a script reads and writes,
// the registry that finds a joint by id, and the library joint underneath, which works in metres
// and radians. The fixture places two boxes in a world without gravity, and small makers join them
// with fixed arguments. Tests pass joints around by id and look them up afresh, so a deleted joint
// shows as a null lookup. The motion tests step the world with Frames and measure the distance
// between the boxes. The deletion tests follow what disappears along with a joint, a body or a
// world.
constexpr float kPi = 3.1415927f;
constexpr float kRadiansPerDegree = kPi / 180.0f;
// Metres per pixel: the boxes' 60 pixel gap is 6 metres to the library, and a 10 pixel box is 1
// metre wide.
constexpr float kScale = 0.1f;
// Fields run from 0 to 24, so 25 is the first number outside the range.
constexpr int kFieldCount = 25;

// A starts at (100, 100) and B at (160, 100), both dynamic until a test changes that. A test that
// destroys a box must clear or replace its pointer, because A() and B() read through it.
class PhysicsJointTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        // Without gravity the boxes move only when a test pushes them or a joint pulls them. The
        // world comes before the boxes because their bodies live in it.
        MakeWorld(kScale)->SetGravity(0.0f, 0.0f);
        AddPhysicsObject(0, "obj_link");
        m_a = Box(100, 100);
        m_b = Box(160, 100);
    }
    void TearDown() override
    {
        // The reporting switch outlives a single test, so it goes off here even when a failed
        // assertion left a test early with it on.
        Physics_SetAssertReporting(false);
        PhysicsTest::TearDown();
    }

    // A dynamic 10 x 10 pixel box (1 kg at density 1).
    CInstance* Box(float x, float y, float density = 1.0f)
    {
        CInstance* instance = MakeInstance(x, y, 0);
        BindBox(instance, 5, 5, density);
        return instance;
    }
    // Read from the instance on every call, so the result follows a body that has been removed or
    // bound again.
    CPhysicsObject* A() const { return m_a->physicsObject; }
    CPhysicsObject* B() const { return m_b->physicsObject; }
    // An id with no joint records a failure and gives -12345, which no expectation here accepts,
    // so the test can go on without a null joint. Leaving out the world means the reading uses the
    // joint's own.
    static float Value(int32_t id, int32_t field, const CPhysicsWorld* current = nullptr)
    {
        const CPhysicsJoint* joint = PhysicsJoint_Get(id);
        EXPECT_NE(joint, nullptr) << id;
        return joint != nullptr ? PhysicsJoint_GetValue(joint, field, current) : -12345.0f;
    }
    static void Write(int32_t id, int32_t field, float value)
    {
        PhysicsJoint_SetValue(PhysicsJoint_Get(id), field, value, nullptr);
    }
    // The cast is unchecked: the caller names the library type that matches the joint's kind. A
    // rope is a b2DistanceJoint, so both kinds share that type.
    template <class Joint>
    static Joint* Library(int32_t id)
    {
        return static_cast<Joint*>(PhysicsJoint_Get(id)->joint);
    }
    // Pinned midway between the boxes with limits on, a motor of torque 10 and speed 1 running,
    // and no collision between the two. Degrees become radians here because creation takes
    // radians, while fields 19 and 20 read back in degrees.
    int32_t Revolute(float lowerDegrees = -45.0f, float upperDegrees = 45.0f)
    {
        return m_world->CreateRevoluteJoint(A(), B(), 130, 100, lowerDegrees * kRadiansPerDegree,
                                            upperDegrees * kRadiansPerDegree, true, 10, 1, true, false);
    }
    // Slides along x with limits of -10 and 20 pixels and a running motor of force 5 and speed 2.
    // A null body stands for B, since a default argument cannot call the member B().
    int32_t Prismatic(CPhysicsObject* b = nullptr)
    {
        return m_world->CreatePrismaticJoint(A(), b != nullptr ? b : B(), 130, 100, 1, 0, -10, 20, true, 5, 2, true,
                                             false);
    }
    int32_t Distance() { return m_world->CreateDistanceJoint(A(), B(), 100, 100, 160, 100, false); }
    // Pixels between the two body positions. It equals a joint's length only where the joint is
    // anchored at those positions, as in the rope and spring tests.
    float Separation() const { return b2Distance(A()->body->GetPosition(), B()->body->GetPosition()) / kScale; }

    CInstance* m_a = nullptr;
    CInstance* m_b = nullptr;
};

// Each kind made with the arguments a script gives its creation built-in (pixels, degrees turned to
// radians), and the fields it reads: given fields as listed, every other field from 7 up as 0.
TEST_F(PhysicsJointTest, EachKindIsMadeFromTheBuiltinArgumentsAndReadsItsOwnFields)
{
    struct Case {
        const char* name;
        PhysicsJointKind kind;
        std::function<int32_t()> make;
        // Fields 0 to 6 that are not listed go unchecked, while an unlisted field from 7 up must
        // read exactly 0.
        std::map<int32_t, float> fields;
        std::function<void(int32_t)> library;  // what the library joint holds
    };
    const Case cases[] = {
        {"revolute", PhysicsJointKind::Revolute, [&] { return Revolute(); },
         {{0, 130}, {1, 100}, {2, 130}, {3, 100}, {4, 0}, {5, 0}, {6, 0}, {7, 1}, {8, 0}, {9, 0}, {10, 10},
          {19, -45}, {20, 45}, {21, 1}},
         [](int32_t id) {
             EXPECT_NEAR(Library<b2RevoluteJoint>(id)->GetLowerLimit(), -kPi / 4, 1e-6);
             EXPECT_TRUE(Library<b2RevoluteJoint>(id)->IsMotorEnabled());
         }},
        {"prismatic", PhysicsJointKind::Prismatic, [&] { return Prismatic(); },
         {{0, 130}, {1, 100}, {7, 2}, {11, 0}, {12, 0}, {13, 0}, {14, 5}},
         [](int32_t id) {
             // Translation limits are pixels, the axis a direction.
             EXPECT_NEAR(Library<b2PrismaticJoint>(id)->GetLowerLimit(), -1.0f, 1e-6);
             EXPECT_NEAR(Library<b2PrismaticJoint>(id)->GetUpperLimit(), 2.0f, 1e-6);
             EXPECT_EQ(Library<b2PrismaticJoint>(id)->GetLocalAxisA().x, 1.0f);
         }},
        {"distance", PhysicsJointKind::Distance, [&] { return Distance(); },
         {{0, 100}, {1, 100}, {2, 160}, {3, 100}, {15, 60}, {17, 0}, {18, 0}},
         [](int32_t id) {
             // Rigid: held at the anchors' distance both ways.
             EXPECT_NEAR(Library<b2DistanceJoint>(id)->GetMinLength(), 6.0f, 1e-5);
             EXPECT_NEAR(Library<b2DistanceJoint>(id)->GetMaxLength(), 6.0f, 1e-5);
             EXPECT_EQ(Library<b2DistanceJoint>(id)->GetStiffness(), 0.0f);
         }},
        {"rope", PhysicsJointKind::Rope, [&] { return m_world->CreateRopeJoint(A(), B(), 100, 100, 160, 100, 80, false); },
         {{0, 100}, {2, 160}, {15, 0}, {17, 0}, {18, 0}, {22, 80}},
         [](int32_t id) {
             // A rope is a distance joint with no stiffness and a range from almost nothing up to
             // its maximum, so it pulls only when fully stretched. Field 15 still reads 0 for it,
             // since its length is field 22.
             auto* rope = Library<b2DistanceJoint>(id);
             EXPECT_EQ(rope->GetType(), e_distanceJoint);
             EXPECT_EQ(rope->GetMinLength(), b2_linearSlop);
             EXPECT_NEAR(rope->GetMaxLength(), 8.0f, 1e-5);
             EXPECT_NEAR(rope->GetLength(), 8.0f, 1e-5);
             EXPECT_EQ(rope->GetStiffness(), 0.0f);
         }},
        // Body anchors in each body's frame, in pixels: (5, 0) from A's centre.
        {"pulley", PhysicsJointKind::Pulley,
         [&] { return m_world->CreatePulleyJoint(A(), B(), 100, 50, 160, 50, 5, 0, 0, 0, 1, false); },
         {{0, 105}, {1, 100}, {2, 160}, {3, 100}, {15, std::sqrt(5.0f * 5.0f + 50.0f * 50.0f)}, {16, 50}},
         [](int32_t id) {
             // The ground anchor at y 50 is 5 metres. A's own anchor lies at (105, 100), 5 across
             // and 50 down from the ground anchor, which gives a length of about 50.25. B's hangs
             // straight down, giving 50.
             EXPECT_NEAR(Library<b2PulleyJoint>(id)->GetGroundAnchorA().y, 5.0f, 1e-6);
             EXPECT_EQ(Library<b2PulleyJoint>(id)->GetRatio(), 1.0f);
         }},
        {"wheel", PhysicsJointKind::Wheel,
         [&] { return m_world->CreateWheelJoint(A(), B(), 160, 100, 0, 1, true, 3, 4, 2, 0.5f, false); },
         {{0, 160}, {1, 100}, {7, 4}, {9, 0}, {10, 3}, {11, 0}, {12, 0}, {17, 0.5f}, {18, 2}},
         [&](int32_t id) {
             float stiffness = 0.0f;
             float damping = 0.0f;
             // The expected values come from the same library formula, fed with frequency 2 and
             // damping ratio 0.5 and the bodies' present masses, so they can be compared exactly.
             b2LinearStiffness(stiffness, damping, 2.0f, 0.5f, A()->body, B()->body);
             EXPECT_EQ(Library<b2WheelJoint>(id)->GetStiffness(), stiffness);
             EXPECT_EQ(Library<b2WheelJoint>(id)->GetDamping(), damping);
             EXPECT_FALSE(Library<b2WheelJoint>(id)->IsLimitEnabled());
         }},
        {"weld", PhysicsJointKind::Weld,
         [&] { return m_world->CreateWeldJoint(A(), B(), 130, 100, 30 * kRadiansPerDegree, 1, 0.25f, false); },
         {{0, 130}, {8, 30 * kRadiansPerDegree}, {17, 0.25f}, {18, 1}},
         [&](int32_t id) {
             float stiffness = 0.0f;
             float damping = 0.0f;
             // A weld's spring resists turning, so its stiffness comes from the bodies' rotational
             // inertia instead of their masses.
             b2AngularStiffness(stiffness, damping, 1.0f, 0.25f, A()->body, B()->body);
             EXPECT_EQ(Library<b2WeldJoint>(id)->GetStiffness(), stiffness);
             EXPECT_GT(stiffness, 0.0f);
         }},
        {"friction", PhysicsJointKind::Friction,
         [&] { return m_world->CreateFrictionJoint(A(), B(), 130, 100, 7, 8, true); },
         {{0, 130}, {23, 8}, {24, 7}},
         [](int32_t id) { EXPECT_TRUE(PhysicsJoint_Get(id)->joint->GetCollideConnected()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put to sleep first, so that finding both awake afterwards can only be the work of the
        // creation call.
        A()->body->SetAwake(false);
        B()->body->SetAwake(false);
        const int32_t id = c.make();
        // Creation answers -1 when it fails. The assertion stops the test there, before the
        // lookups below use the id.
        ASSERT_GT(id, 0);
        const CPhysicsJoint* joint = PhysicsJoint_Get(id);
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->kind, c.kind);
        EXPECT_EQ(joint->world, m_world);
        EXPECT_TRUE(A()->body->IsAwake() && B()->body->IsAwake()) << "creation wakes both bodies";
        for (int32_t field = 0; field < kFieldCount; ++field) {
            const auto given = c.fields.find(field);
            if (given != c.fields.end()) {
                EXPECT_NEAR(Value(id, field), given->second, 1e-3) << "field " << field;
            } else if (field >= 7) {
                EXPECT_EQ(Value(id, field), 0.0f) << "field " << field;
            }
        }
        // One number below the range, the first above it and one far beyond must all read as 0.
        for (const int32_t outside : {-1, 25, 1000}) {
            EXPECT_EQ(Value(id, outside), 0.0f);
        }
        c.library(id);
        // Removing the joint gives the next case a pair of boxes that nothing else holds together.
        EXPECT_TRUE(m_world->DeleteJoint(id));
    }
}

// Writes take pixels and degrees where the fields read them; a kind's missing fields, the read-only
// fields and fields outside 7 to 24 change nothing.
TEST_F(PhysicsJointTest, WritesReadBackAsWrittenAndOthersChangeNothing)
{
    struct Case {
        const char* name;
        std::function<int32_t()> make;
        int32_t field;
        float value;
        float readBack;
    };
    const auto rope = [&] { return m_world->CreateRopeJoint(A(), B(), 100, 100, 160, 100, 80, false); };
    const auto wheel = [&] { return m_world->CreateWheelJoint(A(), B(), 160, 100, 0, 1, true, 3, 4, 2, 0.5f, false); };
    const auto weld = [&] { return m_world->CreateWeldJoint(A(), B(), 130, 100, 0, 1, 0.25f, false); };
    const auto friction = [&] { return m_world->CreateFrictionJoint(A(), B(), 130, 100, 7, 8, false); };
    const auto revolute = [&] { return Revolute(); };
    const auto prismatic = [&] { return Prismatic(); };
    const auto distance = [&] { return Distance(); };
    // Where a write is refused, the last column is what the joint held before, such as 130 for the
    // anchor, or 0 for a field the kind lacks. The limit writes of 60 and -30 keep the lower limit
    // below the upper one, as the other stays at -45 or 45.
    const Case cases[] = {
        {"revolute motor speed", revolute, 7, 3, 3},
        {"revolute max motor torque", revolute, 10, 20, 20},
        {"revolute upper limit", revolute, 20, 60, 60},
        {"revolute lower limit", revolute, 19, -30, -30},
        {"revolute limit off below a half", revolute, 21, 0.4f, 0},
        {"revolute limit on above a half", revolute, 21, 0.6f, 1},
        {"revolute angle is read-only", revolute, 8, 1, 0},
        {"revolute anchor is read-only", revolute, 0, 5, 130},
        {"prismatic motor speed", prismatic, 7, -1, -1},
        {"prismatic max motor force", prismatic, 14, 9, 9},
        {"prismatic max torque is not its field", prismatic, 10, 9, 0},
        {"distance longer", distance, 15, 80, 80},
        {"distance shorter", distance, 15, 40, 40},
        {"distance damping ratio", distance, 17, 0.7f, 0.7f},
        {"distance frequency", distance, 18, 3, 3},
        {"distance has no limit field", distance, 21, 1, 0},
        {"rope maximum", rope, 22, 100, 100},
        {"rope has no length field", rope, 15, 100, 0},
        {"wheel motor speed", wheel, 7, 6, 6},
        {"wheel max motor torque", wheel, 10, 5, 5},
        {"wheel damping ratio", wheel, 17, 0.9f, 0.9f},
        {"wheel frequency", wheel, 18, 4, 4},
        {"weld frequency", weld, 18, 5, 5},
        {"friction max torque", friction, 23, 4, 4},
        {"friction max force", friction, 24, 6, 6},
        {"fields past 24 are ignored", friction, 25, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t id = c.make();
        Write(id, c.field, c.value);
        EXPECT_NEAR(Value(id, c.field), c.readBack, 1e-3);
        EXPECT_TRUE(m_world->DeleteJoint(id));
    }

    // A rigid distance joint keeps its minimum and maximum at the written length either way; a
    // frequency makes it a spring and 0 makes it rigid again.
    const int32_t id = Distance();
    auto* joint = Library<b2DistanceJoint>(id);
    // From 60, one length goes up and the other down. The library clamps the minimum and maximum
    // against each other, so setting them in one fixed order would leave one of them behind in one
    // direction.
    for (const float pixels : {80.0f, 40.0f}) {
        Write(id, 15, pixels);
        EXPECT_NEAR(joint->GetMinLength(), pixels * kScale, 1e-5);
        EXPECT_NEAR(joint->GetMaxLength(), pixels * kScale, 1e-5);
    }
    // As a spring the joint must be free to stretch and shrink, so the range opens fully and
    // stiffness alone draws it to its length.
    Write(id, 18, 2);
    EXPECT_EQ(joint->GetMinLength(), b2_linearSlop);
    EXPECT_EQ(joint->GetMaxLength(), b2_maxFloat);
    EXPECT_GT(joint->GetStiffness(), 0.0f);
    Write(id, 15, 50);
    EXPECT_NEAR(joint->GetLength(), 5.0f, 1e-5);
    EXPECT_EQ(joint->GetMaxLength(), b2_maxFloat) << "a spring's length leaves its limits";
    // Going rigid again closes the range on the current length, the 50 pixels just written, and
    // not on the 60 it was made with.
    Write(id, 18, 0);
    EXPECT_NEAR(joint->GetMinLength(), 5.0f, 1e-5);
    EXPECT_NEAR(joint->GetMaxLength(), 5.0f, 1e-5);
    EXPECT_EQ(joint->GetStiffness(), 0.0f);
}

TEST_F(PhysicsJointTest, ReadingsFollowTheBodiesAndTheWorldTheyAreReadIn)
{
    const int32_t revolute = Revolute(-90, 90);
    // The motor and the spring are both off, so the wheel's readings come from the bodies alone.
    const int32_t wheel = m_world->CreateWheelJoint(A(), B(), 160, 100, 0, 1, false, 0, 0, 0, 0, false);
    CInstance* c = Box(100, 200);
    const int32_t prismatic = Prismatic(c->physicsObject);

    B()->body->SetTransform(B()->body->GetPosition(), 0.3f);
    // The joint angle reads in radians, unlike the limits in fields 19 and 20, which read in
    // degrees.
    EXPECT_NEAR(Value(revolute, 8), 0.3f, 1e-6);
    // C was made at x 10 metres, so this slides it 1 metre along the axis. Field 11 gives that as
    // 10 pixels, while field 12 leaves the speed in metres, at 0.5.
    c->physicsObject->body->SetTransform(b2Vec2(11.0f, 20.0f), 0.0f);
    c->physicsObject->body->SetLinearVelocity(b2Vec2(0.5f, 0.0f));
    EXPECT_NEAR(Value(prismatic, 11), 10.0f, 1e-4);
    EXPECT_NEAR(Value(prismatic, 12), 0.5f, 1e-5);
    // The wheel's joint speed is how fast the bodies turn apart.
    A()->body->SetAngularVelocity(1.0f);
    B()->body->SetAngularVelocity(3.0f);
    EXPECT_NEAR(Value(wheel, 12), 2.0f, 1e-6);

    // Anchors and reactions read in another world use its scale and step; without one, the joint's.
    Frames(1);
    // Scale and step rate both differ from the joint's world, so a reading that ignored the world
    // passed in would show. An anchor at 13 metres reads 65 here and 130 in the joint's own world.
    CPhysicsWorld other(0.2f, 30);
    const b2Vec2 anchor = PhysicsJoint_Get(revolute)->joint->GetAnchorA();
    EXPECT_NEAR(Value(revolute, 0, &other), anchor.x / 0.2f, 1e-4);
    EXPECT_NEAR(Value(revolute, 0), anchor.x / kScale, 1e-4);
    const b2Joint* joint = PhysicsJoint_Get(prismatic)->joint;
    EXPECT_EQ(Value(prismatic, 4, &other), joint->GetReactionForce(1.0f / 30.0f).x);
    EXPECT_EQ(Value(prismatic, 4), joint->GetReactionForce(1.0f / 60.0f).x);
    // The motor readings take the joint's own world's step.
    EXPECT_EQ(Value(prismatic, 13, &other), Library<b2PrismaticJoint>(prismatic)->GetMotorForce(1.0f / 60.0f));
}

TEST_F(PhysicsJointTest, MotorsSwitchOnTheirThreeKindsAndWakeTheBodies)
{
    const int32_t motored[] = {
        Revolute(),
        Prismatic(),
        m_world->CreateWheelJoint(A(), B(), 160, 100, 0, 1, true, 3, 4, 0, 0, false),
    };
    // Only the three motored kinds are passed in, so the default branch can only meet a wheel
    // joint.
    const auto enabled = [](int32_t id) {
        const b2Joint* joint = PhysicsJoint_Get(id)->joint;
        switch (joint->GetType()) {
        case e_revoluteJoint:
            return static_cast<const b2RevoluteJoint*>(joint)->IsMotorEnabled();
        case e_prismaticJoint:
            return static_cast<const b2PrismaticJoint*>(joint)->IsMotorEnabled();
        default:
            return static_cast<const b2WheelJoint*>(joint)->IsMotorEnabled();
        }
    };
    for (const int32_t id : motored) {
        SCOPED_TRACE(id);
        // All three were made with the motor running, so it goes off first to make the later
        // switch a real change.
        PhysicsJoint_EnableMotor(PhysicsJoint_Get(id), false);
        EXPECT_FALSE(enabled(id));
        A()->body->SetAwake(false);
        B()->body->SetAwake(false);
        PhysicsJoint_EnableMotor(PhysicsJoint_Get(id), true);
        EXPECT_TRUE(enabled(id));
        EXPECT_TRUE(A()->body->IsAwake() && B()->body->IsAwake());
    }
    // Other kinds are left alone (asleep).
    const int32_t distance = Distance();
    // Making the distance joint woke both boxes, so they are put to sleep after it and not before.
    A()->body->SetAwake(false);
    B()->body->SetAwake(false);
    PhysicsJoint_EnableMotor(PhysicsJoint_Get(distance), true);
    EXPECT_FALSE(A()->body->IsAwake());
}

// Below its maximum a rope lets the body fall freely; at its maximum it holds it.
TEST_F(PhysicsJointTest, ARopeIsSlackBelowItsMaximumAndHoldsThere)
{
    m_world->SetGravity(0.0f, 10.0f);
    // A static body stays put under gravity, so all the movement measured is B's.
    A()->body->SetType(b2_staticBody);
    B()->body->SetTransform(b2Vec2(10.0f, 13.0f), 0.0f);  // 30 pixels below A
    const int32_t rope = m_world->CreateRopeJoint(A(), B(), 100, 100, 100, 130, 50, false);
    ASSERT_GT(rope, 0);
    Frames(1);
    // One step of gravity 10 at 60 steps a second adds 10 / 60, or about 0.167, with nothing taken
    // off by the rope.
    EXPECT_NEAR(B()->body->GetLinearVelocity().y, 1.0f / 6.0f, 1e-5) << "free fall while slack";
    // The slack is 20 pixels, or 2 metres, which takes about 0.63 seconds or 38 frames to fall.
    // The remaining frames let the body come to rest at the end of the rope.
    Frames(120);
    EXPECT_NEAR(Separation(), 50.0f, 0.6f);
    EXPECT_NEAR(B()->body->GetLinearVelocity().y, 0.0f, 0.05f);

    // A rigid distance joint of the same start holds the body where it was.
    m_world->DeleteJoint(rope);
    B()->body->SetTransform(b2Vec2(10.0f, 13.0f), 0.0f);
    // Moving a body keeps its velocity, so that is cleared as well and both joints start from
    // rest.
    B()->body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    m_world->CreateDistanceJoint(A(), B(), 100, 100, 100, 130, false);
    Frames(120);
    EXPECT_NEAR(Separation(), 30.0f, 0.6f);
}

// Thrown apart, a spring swings about its length; a rigid joint keeps its length.
TEST_F(PhysicsJointTest, ASpringOscillatesAboutItsLengthWhereARigidJointHoldsIt)
{
    A()->body->SetType(b2_staticBody);
    for (const float frequency : {0.0f, 1.0f}) {
        SCOPED_TRACE(frequency);
        // The body goes back before the joint is made, since the library stores anchors relative
        // to where the bodies stand at creation.
        B()->body->SetTransform(b2Vec2(16.0f, 10.0f), 0.0f);
        B()->body->SetLinearVelocity(b2Vec2(10.0f, 0.0f));
        const int32_t id = Distance();
        // Frequency 0 leaves the joint rigid and 1 turns it into a spring. The damping ratio stays
        // 0, so the swing is not damped on purpose.
        Write(id, 18, frequency);
        float shortest = 1e9f;
        float longest = 0.0f;
        int crossings = 0;
        // The throw is away from A, so the first frame is already beyond 60 and must not count as
        // a crossing.
        bool beyond = true;
        for (int frame = 0; frame < 150; ++frame) {
            Frames(1);
            const float d = Separation();
            shortest = std::min(shortest, d);
            longest = std::max(longest, d);
            crossings += (d > 60.0f) != beyond;
            beyond = d > 60.0f;
        }
        if (frequency > 0.0f) {
            // About 1.6 periods of amplitude v / omega = 1.6 metres.
            EXPECT_GT(longest, 70.0f);
            // An amplitude of about 16 pixels around 60 would ideally reach 76 and 44. The bounds
            // of 70 and 50 leave room for what the stepping takes off the swing.
            EXPECT_LT(shortest, 50.0f);
            EXPECT_GE(crossings, 3);
        } else {
            // The throw points straight along the joint, so a rigid joint has to cancel all of it.
            EXPECT_NEAR(longest, 60.0f, 0.5f);
            EXPECT_NEAR(shortest, 60.0f, 0.5f);
        }
        m_world->DeleteJoint(id);
    }
}

// The spring follows the bodies' masses: its stiffness is taken again before each step.
TEST_F(PhysicsJointTest, SpringsFollowMassChangesBeforeEachStep)
{
    const int32_t id = m_world->CreateWeldJoint(A(), B(), 130, 100, 0, 2, 0.5f, false);
    const float before = Library<b2WeldJoint>(id)->GetStiffness();
    // B's inertia grows fourfold. For two equal boxes the combined inertia is half of one box's,
    // and now it is four fifths, so the stiffness should rise by a factor of 1.6.
    B()->SetDensity(0, 4.0f);
    Frames(1);
    float stiffness = 0.0f;
    float damping = 0.0f;
    b2AngularStiffness(stiffness, damping, 2.0f, 0.5f, A()->body, B()->body);
    EXPECT_EQ(Library<b2WeldJoint>(id)->GetStiffness(), stiffness);
    EXPECT_EQ(Library<b2WeldJoint>(id)->GetDamping(), damping);
    // Guards the comparisons above: had the density not altered the inertia, they would pass
    // without any update taking place.
    EXPECT_NE(stiffness, before);
}

// The revolute joint links A and B, the prismatic one A and C, and the distance joint B and C. The
// gear is made on B and C, so A touches both geared joints without touching the gear.
TEST_F(PhysicsJointTest, GearsJoinOnlyRevoluteAndPrismaticJointsAndGoFirstWhenOneOfThemGoes)
{
    CInstance* c = Box(100, 200);
    const int32_t revolute = Revolute();
    const int32_t prismatic = Prismatic(c->physicsObject);
    const int32_t distance = m_world->CreateDistanceJoint(B(), c->physicsObject, 160, 100, 100, 200, false);
    const auto gear = [&](int32_t one, int32_t two) {
        return m_world->CreateGearJoint(B(), c->physicsObject, PhysicsJoint_Get(one), PhysicsJoint_Get(two), 2.0f);
    };
    const int32_t joints = m_world->GetWorld()->GetJointCount();
    EXPECT_EQ(gear(revolute, distance), -1);
    EXPECT_EQ(gear(distance, prismatic), -1);
    EXPECT_EQ(m_world->CreateGearJoint(B(), c->physicsObject, PhysicsJoint_Get(revolute), nullptr, 2.0f), -1);
    // Refused gears must leave nothing behind in the library world either.
    EXPECT_EQ(m_world->GetWorld()->GetJointCount(), joints);

    // Deleting a joint under a gear deletes the gear first; the world steps on.
    const int32_t made = gear(revolute, prismatic);
    ASSERT_GT(made, 0);
    EXPECT_EQ(PhysicsJoint_Get(made)->kind, PhysicsJointKind::Gear);
    EXPECT_EQ(PhysicsJoint_Get(made)->joint->GetType(), e_gearJoint);
    EXPECT_TRUE(m_world->DeleteJoint(revolute));
    EXPECT_EQ(PhysicsJoint_Get(made), nullptr);
    // The gear made four joints of the three. Deleting the revolute joint takes both it and the
    // gear, leaving two.
    EXPECT_EQ(m_world->GetWorld()->GetJointCount(), joints - 1);
    // The surviving joint must drop the gear from its list, or deleting it later would reach for a
    // gear that is gone.
    EXPECT_TRUE(PhysicsJoint_Get(prismatic)->gears.empty());
    Frames(2);

    // Through a body: A carries both geared joints but not the gear, which sits on B and C (the
    // library would leave it stepping through the deleted joints).
    const int32_t again = Revolute();
    const int32_t second = gear(again, prismatic);
    ASSERT_GT(second, 0);
    DestroyInstance(m_a);
    m_a = nullptr;
    EXPECT_EQ(PhysicsJoint_Get(again), nullptr);
    EXPECT_EQ(PhysicsJoint_Get(prismatic), nullptr);
    EXPECT_EQ(PhysicsJoint_Get(second), nullptr);
    EXPECT_NE(PhysicsJoint_Get(distance), nullptr);
    // Only the distance joint between B and C is left, as it neither touches A nor belongs to the
    // gear.
    EXPECT_EQ(m_world->GetWorld()->GetJointCount(), 1);
    Frames(2);
}

TEST_F(PhysicsJointTest, AnInstanceLosesItsJointsWithItsBodyByEveryRoad)
{
    // The count covers joints of every world, so the test compares against its starting value and
    // does not assume 0.
    const int32_t before = PhysicsJoint_GetCount();
    const int32_t first = Revolute();
    const int32_t second = Distance();
    EXPECT_EQ(PhysicsJoint_GetCount(), before + 2);
    DestroyInstance(m_b);
    m_b = nullptr;
    EXPECT_EQ(PhysicsJoint_Get(first), nullptr);
    EXPECT_EQ(PhysicsJoint_Get(second), nullptr);
    EXPECT_EQ(PhysicsJoint_GetCount(), before);
    EXPECT_EQ(m_world->GetWorld()->GetJointCount(), 0);

    // Destroyed during a frame: the next step takes the body and its joints.
    m_b = Box(160, 100);
    const int32_t third = Distance();
    // Only the flag is set, so the instance itself stays valid: the step removes its body, and the
    // test can clear the flag and bind a new one below.
    m_b->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    Frames(1);
    EXPECT_EQ(m_b->physicsObject, nullptr);
    EXPECT_EQ(PhysicsJoint_Get(third), nullptr);

    // A world's end forgets all of its joints.
    m_b->instanceFlags &= ~INSTANCE_FLAG_DESTROYED;
    BindBox(m_b, 5, 5);
    const int32_t fourth = Distance();
    const int32_t fifth = Revolute();
    // Replaces the current world, which ends the old one with both joints still in it.
    MakeWorld(kScale);
    EXPECT_EQ(PhysicsJoint_Get(fourth), nullptr);
    EXPECT_EQ(PhysicsJoint_Get(fifth), nullptr);
    EXPECT_EQ(PhysicsJoint_GetCount(), before);
}

TEST_F(PhysicsJointTest, IdsCountUpAndAreNeverReused)
{
    const int32_t first = Distance();
    const int32_t second = Revolute();
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(PhysicsJoint_FindByJoint(PhysicsJoint_Get(second)->joint), PhysicsJoint_Get(second));
    EXPECT_TRUE(m_world->DeleteJoint(second));
    // A second delete of the same id finds nothing and reports false.
    EXPECT_FALSE(m_world->DeleteJoint(second));
    EXPECT_EQ(PhysicsJoint_Get(second), nullptr);
    // The number freed by the deletion is passed over, so an old id kept by a script cannot come
    // to mean a new joint.
    EXPECT_EQ(Distance(), second + 1);
}

// A joint is deleted in the world holding it, whichever world is asked.
TEST_F(PhysicsJointTest, DeletionHappensInTheJointsOwnWorld)
{
    CPhysicsWorld other(kScale, 60);
    CInstance* c = MakeInstance(0, 0, 0);
    CInstance* d = MakeInstance(50, 0, 0);
    for (CInstance* instance : {c, d}) {
        CPhysicsFixture* fixture = PhysicsFixture_Create();
        fixture->SetBoxShape(0.5f, 0.5f);
        fixture->definition.density = 1.0f;
        other.BindFixture(fixture, instance, 0, 0, false);
        // The fixture serves only as a pattern for binding, so it can go once the body has been
        // made from it.
        PhysicsFixture_Delete(fixture->id);
    }
    // Bodies of two worlds cannot be joined.
    EXPECT_EQ(m_world->CreateDistanceJoint(A(), c->physicsObject, 0, 0, 0, 0, false), -1);
    EXPECT_EQ(other.GetWorld()->GetJointCount(), 0);
    const int32_t theirs = other.CreateDistanceJoint(c->physicsObject, d->physicsObject, 0, 0, 50, 0, false);
    const int32_t ours = Distance();
    // Asked of the fixture's world for a joint held by the other one. Ids come from a single
    // registry, which is how the joint is found and its own world identified.
    EXPECT_TRUE(m_world->DeleteJoint(theirs));
    EXPECT_EQ(other.GetWorld()->GetJointCount(), 0);
    EXPECT_EQ(m_world->GetWorld()->GetJointCount(), 1);
    EXPECT_NE(PhysicsJoint_Get(ours), nullptr);
    // The instances go while their world still exists, since that world is a local and ends with
    // the test.
    for (CInstance* instance : {c, d}) {
        DestroyInstance(instance);
    }
}

// Reporting off, a failed library check (limits the wrong way round) changes nothing else; on, it
// is raised once the library call has returned, so the world stays usable.
TEST_F(PhysicsJointTest, FailedLibraryChecksAreSilentUntilReportingIsOn)
{
    // The upper limit is exactly 0.5 radians, about 28.6 degrees, so a lower limit of 30 degrees
    // or more breaks the library's rule.
    const int32_t id = Revolute(-45, 0.5f / kRadiansPerDegree);
    {
        ScriptErrorCapture errors;
        ConsoleCapture console(&ErrorConsole);
        Write(id, 19, 30);
        EXPECT_TRUE(errors.Errors().empty());
        EXPECT_EQ(console.Text(), "");
        // The write still takes effect: 30 degrees is 0.5236 radians, now above the upper limit of
        // 0.5, which stays as it was.
        EXPECT_NEAR(Library<b2RevoluteJoint>(id)->GetLowerLimit(), 0.5236f, 1e-4);
        EXPECT_NEAR(Library<b2RevoluteJoint>(id)->GetUpperLimit(), 0.5f, 1e-6);
    }
    Physics_SetAssertReporting(true);
    {
        ScriptErrorCapture errors;
        Write(id, 19, 31);
        // The script error carries the text of the failed condition itself.
        EXPECT_EQ(errors.Errors(), std::vector<std::string>{"lower <= upper"});
        EXPECT_NEAR(Library<b2RevoluteJoint>(id)->GetLowerLimit(), 31 * kRadiansPerDegree, 1e-6);
        // Reported once: the next clean write raises nothing.
        Write(id, 19, 10);
        EXPECT_EQ(errors.Errors().size(), 1u);
    }
    {
        // Thrown as a script error unwinds, the library world is unlocked and takes new bodies.
        ScriptErrorCapture errors(ScriptErrorCapture::kThrow);
        const int32_t count = PhysicsJoint_GetCount();
        // The limits are given as 20 and -10, so the check fails while the joint is being created.
        EXPECT_THROW(m_world->CreatePrismaticJoint(A(), B(), 130, 100, 1, 0, 20, -10, true, 0, 0, false, false),
                     ScriptErrorThrown);
        EXPECT_EQ(PhysicsJoint_GetCount(), count + 1) << "the joint was made before the raise";
        EXPECT_FALSE(m_world->GetWorld()->IsLocked());
        // Making a body needs an unlocked world, so this shows that the raise left nothing half
        // done.
        CInstance* c = Box(300, 300);
        EXPECT_NE(c->physicsObject, nullptr);
    }
    Physics_SetAssertReporting(false);
    ScriptErrorCapture errors;
    // 40 degrees is about 0.7 radians, again past the upper limit, and with reporting off it
    // raises nothing.
    Write(id, 19, 40);
    EXPECT_TRUE(errors.Errors().empty());
}

}  // namespace
