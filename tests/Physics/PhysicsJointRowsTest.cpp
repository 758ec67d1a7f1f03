// The physics family's joint rows: the checks in their order (the instances, the world, the bodies), each kind made from its row's arguments in pixels and degrees, and the rows over existing joints.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Files/AssetModel/Physics/CPhysicsJoint.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/ScriptErrorCapture.h"
#include "Physics/PhysicsTestSupport.h"

namespace {

constexpr float kScale = 0.1f;
// Stands for an instance or a joint that does not exist. The creation cases also use the next
// number, to tell a missing second instance from a missing first.
constexpr int32_t kMissing = 999999;
constexpr const char* kNoWorld = "The current room does not have a physics world representation";

struct CreateRow {
    const char* name;
    int32_t registered;
    // Kept apart from the name because the two can differ: the rope row reports itself as
    // physics_rope_distance_create.
    const char* missingBody;  // the row's text when a body is missing, before ": An instance ..."
    // The gear row's first two values are placeholders for joint ids, which the test that makes a
    // gear replaces with real ones.
    std::vector<double> args;  // after the two instances: arguments that make a joint
    PhysicsJointKind kind;
};

// Self at (100, 100), the other at (200, 100).
const std::vector<CreateRow>& CreateRows()
{
    static const std::vector<CreateRow> rows = {
        {"physics_joint_distance_create", 7, "physics_joint_distance_create", {100, 100, 200, 100, 0},
         PhysicsJointKind::Distance},
        {"physics_joint_rope_create", 8, "physics_rope_distance_create", {100, 100, 200, 100, 150, 0},
         PhysicsJointKind::Rope},
        {"physics_joint_revolute_create", 11, "physics_joint_revolute_create", {150, 100, -45, 45, 1, 10, 1, 1, 0},
         PhysicsJointKind::Revolute},
        {"physics_joint_prismatic_create", 13, "physics_joint_prismatic_create",
         {150, 100, 1, 0, -10, 10, 1, 5, 1, 1, 0}, PhysicsJointKind::Prismatic},
        {"physics_joint_pulley_create", 12, "physics_joint_pulley_create", {100, 50, 200, 50, 0, 0, 0, 0, 1, 0},
         PhysicsJointKind::Pulley},
        {"physics_joint_wheel_create", 12, "physics_joint_wheel_create", {150, 100, 0, 1, 1, 10, 1, 4, 0.7, 0},
         PhysicsJointKind::Wheel},
        {"physics_joint_gear_create", 5, "physics_joint_gear_create", {0, 0, 2}, PhysicsJointKind::Gear},
        {"physics_joint_weld_create", 8, "physics_joint_weld_create", {150, 100, 90, 0, 0, 0}, PhysicsJointKind::Weld},
        {"physics_joint_friction_create", 7, "physics_joint_friction_create", {150, 100, 1, 1, 0},
         PhysicsJointKind::Friction},
    };
    return rows;
}

// Gives each test a world and three instances: self and m_other have bodies, while m_bare has none
// and serves the missing-body cases.
class PhysicsJointRowsTest : public PhysicsRowsTest {
protected:
    void SetUp() override
    {
        PhysicsRowsTest::SetUp();
        // Without gravity nothing pulls the bodies away from the positions the joint arguments are
        // written for.
        MakeWorld(kScale)->SetGravity(0.0f, 0.0f);
        BindBox(m_self, 5, 5);
        // The last argument is the object index, by which a test can name this instance as 1.
        m_other = MakeInstance(200, 100, 1);
        BindBox(m_other, 5, 5);
        m_bare = MakeInstance(300, 100, 2);
    }
    // Puts the two instance arguments in front of a row's remaining ones, all as numbers.
    static std::vector<RValue> Args(double a, double b, const std::vector<double>& rest)
    {
        std::vector<RValue> args{N(a), N(b)};
        for (const double value : rest) {
            args.push_back(N(value));
        }
        return args;
    }

    CInstance* m_other = nullptr;
    CInstance* m_bare = nullptr;
};

// Each creation row raises only its first failing check, in order: the first instance, the second
// ("Unable to find instance: %d"), the world (even when bodies are missing too), then a body.
TEST_F(PhysicsJointRowsTest, CreationChecksComeInTheirOrder)
{
    // Keeps the world at hand, since the cases without one clear the room's pointer and must put
    // it back.
    CPhysicsWorld* world = m_world;
    for (const CreateRow& row : CreateRows()) {
        SCOPED_TRACE(row.name);
        const std::string body = std::string(row.missingBody) + ": An instance does not have an associated physics "
                                                                "representation";
        struct Case {
            double a;
            double b;
            bool withWorld;
            std::string error;
        };
        // Each case leaves a later check failing where it can, so the text shows which check came
        // first. With both instances missing, 999999 is reported; with -1 resolving to self, the
        // second one's 1000000 is. The third case has neither a world nor bodies and must name the
        // world.
        const Case cases[] = {
            {kMissing, kMissing, true, "Unable to find instance: 999999"},
            {-1, kMissing + 1, true, "Unable to find instance: 1000000"},
            {static_cast<double>(m_bare->id), static_cast<double>(m_bare->id), false, kNoWorld},
            {-1, static_cast<double>(m_bare->id), true, body},
            {static_cast<double>(m_bare->id), -1, true, body},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.error);
            m_room->physicsWorld = c.withWorld ? world : nullptr;
            ScriptErrorCapture errors;
            // The remaining arguments would make a joint, so the -1 comes from the failing check
            // alone.
            EXPECT_EQ(CallNumber(row.name, Args(c.a, c.b, row.args)), -1.0);
            m_room->physicsWorld = world;
            EXPECT_EQ(errors.Errors(), std::vector<std::string>{c.error});
        }
    }
    EXPECT_EQ(PhysicsJoint_GetCount(), 0) << "nothing made";
}

// The instances by -1 (self), -2 (other), an object index (its first instance) or an id; each row
// makes its kind, with angles in degrees.
TEST_F(PhysicsJointRowsTest, EachRowMakesItsKindBetweenTheInstancesItNames)
{
    ScriptErrorCapture errors;
    // The gear needs two existing joints, and Box2D accepts only revolute or prismatic ones.
    // Making them also tries the other ways to name an instance: object index 1 is m_other, and 0
    // is self.
    const double first = CallNumber("physics_joint_revolute_create", Args(-1, 1, {150, 100, 0, 0, 0, 0, 0, 0, 0}));
    RValue made = Builtin_CallRow("physics_joint_revolute_create", Args(0, -2, {150, 100, 0, 0, 0, 0, 0, 0, 0}), m_self,
                                  m_other);
    const double second = PhysicsTest_Number(made);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    // physics_joint_gear_create's joints are the two just made.
    for (const CreateRow& row : CreateRows()) {
        SCOPED_TRACE(row.name);
        std::vector<double> rest = row.args;
        if (row.kind == PhysicsJointKind::Gear) {
            rest = {first, second, 2};
        }
        // Called directly so that m_other can be passed as the other instance, which -2 refers to.
        RValue result = Builtin_CallRow(row.name, Args(-1, -2, rest), m_self, m_other);
        const double id = PhysicsTest_Number(result);
        ASSERT_GT(id, 0);
        const CPhysicsJoint* joint = PhysicsJoint_Get(static_cast<int32_t>(id));
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->kind, row.kind);
        if (row.kind != PhysicsJointKind::Gear) {  // a gear's bodies are those its joints move
            // The order counts: the first instance named supplies body A and the second body B.
            EXPECT_EQ(joint->joint->GetBodyA(), m_self->physicsObject->body);
            EXPECT_EQ(joint->joint->GetBodyB(), m_other->physicsObject->body);
        }
    }
    EXPECT_TRUE(errors.Errors().empty());
}

TEST_F(PhysicsJointRowsTest, RevoluteLimitsAndTheWeldAngleAreDegrees)
{
    ScriptErrorCapture errors;
    // The limits go in as -45 and 45 degrees and must come back from values 19 and 20 unchanged,
    // neither swapped nor negated.
    const double revolute = CallNumber("physics_joint_revolute_create",
                                       Args(-1, m_other->id, {150, 100, -45, 45, 1, 10, 1, 1, 0}));
    EXPECT_NEAR(CallNumber("physics_joint_get_value", {N(revolute), N(19)}), -45.0, 1e-4);
    EXPECT_NEAR(CallNumber("physics_joint_get_value", {N(revolute), N(20)}), 45.0, 1e-4);
    const double weld = CallNumber("physics_joint_weld_create", Args(-1, m_other->id, {150, 100, 90, 0, 0, 0}));
    EXPECT_NEAR(CallNumber("physics_joint_get_value", {N(weld), N(8)}), 3.1415927 / 2, 1e-6) << "radians, not negated";
    EXPECT_TRUE(errors.Errors().empty());
}

TEST_F(PhysicsJointRowsTest, RowsOverJointsNeedAnExistingJoint)
{
    ScriptErrorCapture errors;
    // Both instances have bodies, so the call passes the earlier checks and fails on the joints it
    // names.
    const double gear = CallNumber("physics_joint_gear_create", Args(-1, m_other->id, {kMissing, kMissing, 1}));
    EXPECT_EQ(gear, -1.0);
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{"A joint does not exist"});
    // Captured errors add up, so the list is emptied for each comparison to see just its own
    // call's error.
    errors.Clear();
    const std::vector<std::pair<const char*, std::vector<RValue>>> rows = {
        {"physics_joint_enable_motor", {N(kMissing), N(1)}},
        {"physics_joint_get_value", {N(kMissing), N(7)}},
        {"physics_joint_set_value", {N(kMissing), N(7), N(1)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        // With no joint to work on, these rows give no usable number, unlike the creation rows
        // with their -1.
        EXPECT_TRUE(std::isnan(CallNumber(row.first, row.second)));
        EXPECT_EQ(errors.Errors(), std::vector<std::string>{"A joint does not exist"});
        errors.Clear();
    }

    // Made with the motor off and its speed at 0, so the values read below can come only from the
    // calls in between.
    const double id =
        CallNumber("physics_joint_revolute_create", Args(-1, m_other->id, {150, 100, 0, 0, 0, 10, 0, 0, 0}));
    Call("physics_joint_set_value", {N(id), N(7), N(2)});
    EXPECT_NEAR(CallNumber("physics_joint_get_value", {N(id), N(7)}), 2.0, 1e-6);
    Call("physics_joint_enable_motor", {N(id), N(1)});
    // The downcast is valid because this id came from the revolute row.
    const auto* motor = static_cast<const b2RevoluteJoint*>(PhysicsJoint_Get(static_cast<int32_t>(id))->joint);
    EXPECT_TRUE(motor->IsMotorEnabled());
    Call("physics_joint_delete", {N(kMissing)});  // ignored
    Call("physics_joint_delete", {N(id)});
    EXPECT_EQ(PhysicsJoint_Get(static_cast<int32_t>(id)), nullptr);
    EXPECT_TRUE(errors.Errors().empty());
    m_room->physicsWorld = nullptr;
    // The joint is already gone, and with a world a missing id is ignored. The error therefore
    // shows that the world is checked before the joint is looked up.
    Call("physics_joint_delete", {N(id)});
    m_room->physicsWorld = m_world;
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{kNoWorld});
}

}  // namespace
