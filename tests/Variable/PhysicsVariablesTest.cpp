// The phy_ variables over a body in a real physics world: requirements, errors in their order, scale and game speed.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>

#include "Files/AssetModel/Physics/CPhysicsFixture.h"
#include "Files/AssetModel/Physics/CPhysicsObject.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Run/GameSpeed.h"
#include "Variable/VariableTestSupport.h"

namespace {

constexpr float kScale = 0.1f;  // metres per pixel
// Links the two velocity units: phy_linear_velocity is in pixels per second, while phy_speed is in
// pixels per step, 60 times smaller.
constexpr double kStepsPerSecond = 60.0;

// Fixes the game speed at 60 for every test, since the phy_speed results depend on it, and resets
// it afterwards because it is global.
class PhysicsVariablesTest : public VariableTest {
protected:
    void SetUp() override
    {
        VariableTest::SetUp();
        GameSpeed_SetFixed(&g_GameSpeed, true);
        GameSpeed_SetFPS(&g_GameSpeed, kStepsPerSecond);
    }
    void TearDown() override
    {
        VariableTest::TearDown();
        GameSpeed_Reset(&g_GameSpeed);
    }

    // The room's world and a 1 x 1 metre box body for the instance at (1, 2) metres, bound as a
    // script binds it.
    b2Body* AttachBody(b2BodyType type)
    {
        m_room->physicsWorld = new CPhysicsWorld(kScale, static_cast<int32_t>(kStepsPerSecond));
        // Set before binding, so that the body starts there: 10 and 20 pixels * 0.1 are 1 and 2
        // metres.
        m_self->x = 10.0f;
        m_self->y = 20.0f;
        CPhysicsFixture* box = PhysicsFixture_Create();
        // These are half sizes, so the box is 1 x 1 metre. With density 1 its mass is 1, as a
        // later test expects.
        box->SetBoxShape(0.5f, 0.5f);
        box->definition.density = type == b2_dynamicBody ? 1.0f : 0.0f;
        box->kinematic = type == b2_kinematicBody;
        EXPECT_EQ(m_room->physicsWorld->BindFixture(box, m_self, 0.0f, 0.0f, false), 0);
        // The fixture is only needed for binding. The body stays usable after it is deleted.
        PhysicsFixture_Delete(box->id);
        // Box2D's world owns the body, so tests must not delete it.
        return m_self->physicsObject->body;
    }
};

TEST_F(PhysicsVariablesTest, WithoutABodyReadsAreUndefinedAndWritesNameTheObject)
{
    // Reading without a body is not an error, it just gives undefined. Only writes are refused
    // with a message.
    for (const char* name : {"phy_rotation", "phy_mass", "phy_active", "phy_position_x", "phy_speed"}) {
        EXPECT_EQ(Get(name, m_self).Kind(), KIND_UNDEFINED) << name;
    }
    EXPECT_FALSE(SetReal("phy_rotation", m_self, 10));
    EXPECT_EQ(m_errors->LastError(),
              "Can not set the physics property for object \"obj_thing\", as physics have not been enabled for this "
              "object.");
}

TEST_F(PhysicsVariablesTest, RoomWorldSettersCheckTheWorldFirst)
{
    // Both the world and the body are missing here. The position setter reports the missing world
    // first, while the rotation setter below reports the object.
    EXPECT_FALSE(SetReal("phy_position_x", m_self, 10));
    EXPECT_EQ(m_errors->LastError(), "Can not set any physics properties as physics has not been in this room.");
    m_errors->Clear();
    EXPECT_FALSE(SetReal("phy_rotation", m_self, 10));  // a body setter: the object error instead
    EXPECT_NE(m_errors->LastError().find("physics have not been enabled"), std::string::npos);
}

TEST_F(PhysicsVariablesTest, PositionsAndVelocitiesAreScaledToPixels)
{
    b2Body* body = AttachBody(b2_dynamicBody);
    // 50 pixels * 0.1 is 5 metres. Writing x must leave y at its 2 metres.
    EXPECT_TRUE(SetReal("phy_position_x", m_self, 50));
    EXPECT_FLOAT_EQ(body->GetPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(body->GetPosition().y, 2.0f);
    EXPECT_NEAR(GetReal("phy_position_x", m_self), 50, 1e-4);

    body->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
    EXPECT_NEAR(GetReal("phy_linear_velocity_x", m_self), 30, 1e-4);
    // 3 m/s is 30 pixels per second, and 30 / 60 is 0.5 pixels per step.
    EXPECT_NEAR(GetReal("phy_speed_x", m_self), 0.5, 1e-6);
    EXPECT_NEAR(GetReal("phy_speed", m_self), 0.5, 1e-6);

    EXPECT_TRUE(SetReal("phy_speed_y", m_self, 1));
    // The same conversion backwards: 1 pixel per step * 60 * 0.1 is 6 m/s.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, 6.0f);
    EXPECT_TRUE(SetReal("phy_rotation", m_self, 90));
    // Degrees become radians with the sign unchanged, so 90 is +pi / 2.
    EXPECT_NEAR(body->GetAngle(), 1.5707964f, 1e-6);
    EXPECT_NEAR(GetReal("phy_rotation", m_self), 90, 1e-4);
    EXPECT_EQ(GetReal("phy_dynamic", m_self), 1);
    EXPECT_NEAR(GetReal("phy_mass", m_self), 1.0, 1e-6);
}

TEST_F(PhysicsVariablesTest, StaticBodiesTurnKinematicOnlyForAVelocity)
{
    b2Body* body = AttachBody(b2_staticBody);
    EXPECT_TRUE(SetReal("phy_linear_velocity_x", m_self, 0));
    EXPECT_EQ(body->GetType(), b2_staticBody);
    // Accepted, but Box2D ignores velocities on static bodies and this setter does not change the
    // type, so the body stays still.
    EXPECT_TRUE(SetReal("phy_angular_velocity", m_self, 90));
    EXPECT_EQ(body->GetAngularVelocity(), 0.0f);
    // Only a linear velocity other than zero makes the body kinematic. The type has to change
    // before the velocity is set, or Box2D would drop it.
    EXPECT_TRUE(SetReal("phy_linear_velocity_x", m_self, 10));
    EXPECT_EQ(body->GetType(), b2_kinematicBody);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 1.0f);
    EXPECT_EQ(GetReal("phy_kinematic", m_self), 1);
}

TEST_F(PhysicsVariablesTest, FlagsFollowRuleC)
{
    b2Body* body = AttachBody(b2_dynamicBody);
    struct Case {
        double assigned;
        bool on;
    };
    // A value must be above one half to count as true, so 0.5 is off and 0.6 is on. Negative
    // values are off.
    for (const Case c : {Case{0.5, false}, Case{0.6, true}, Case{-1, false}, Case{2, true}}) {
        SetReal("phy_bullet", m_self, c.assigned);
        EXPECT_EQ(body->IsBullet(), c.on) << c.assigned;
        SetReal("phy_fixed_rotation", m_self, c.assigned);
        EXPECT_EQ(body->IsFixedRotation(), c.on) << c.assigned;
        SetReal("phy_active", m_self, c.assigned);
        EXPECT_EQ(body->IsEnabled(), c.on) << c.assigned;
        EXPECT_EQ(GetReal("phy_active", m_self), c.on ? 1 : 0);
    }
}

TEST_F(PhysicsVariablesTest, ContactReadsRefuseNegativeIndices)
{
    AttachBody(b2_dynamicBody);
    bool ok = true;
    Get("phy_collision_x", m_self, -1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(m_errors->LastError(), "Invalid index passed to phy_collision_x -1");
    Get("phy_col_normal_y", m_self, -2, &ok);
    EXPECT_EQ(m_errors->LastError(), "Invalid index passed to phy_col_normal_y -2");
    // No contact is being reported: the read succeeds and leaves the result as it was.
    RValue out = Get("phy_collision_y", m_self, 0, &ok);
    EXPECT_TRUE(ok);
    // Get hands back its untouched starting value, which is unset and not undefined.
    EXPECT_EQ(out.Kind(), KIND_UNSET);
    EXPECT_EQ(GetReal("phy_collision_points", m_self), 0);
}

}  // namespace
