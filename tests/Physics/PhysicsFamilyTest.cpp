// The physics family: its 100 rows in order, the errors and their order, the world, fixture, body and query rows, ray casts and a byte-code caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Files/AssetModel/Physics/PhysicsHooks.h"
#include "Files/Builtins/PhysicsFamily.h"
#include "Files/Code/CCode.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunInstances.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/ScriptErrorCapture.h"
#include "Physics/PhysicsTestSupport.h"

namespace {

// Ten pixels make a metre in these worlds, so a length given to a row as 5 reaches the library as
// 0.5. The expected shape sizes and body points in the tests follow from this factor.
constexpr float kScale = 0.1f;
// The error test compares these messages as the beginning of the captured text, so they may be
// followed by more but not preceded by anything. Rows that put their own name in front need a
// string built from both parts.
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kBindNoWorld = "Cannot bind a fixture if no physics world exists for the current room";
// A fixture id that the tests take to be unused. It stands for a lookup that fails, so the fixture
// check of a row can be told apart from its world check.
constexpr int32_t kMissing = 999999;

// One expected registry entry. The position in kRows matters as much as the fields, because the
// registration test compares entry i with the function registered under id i; a row moved or
// inserted shifts all the ids after it.
struct Row {
    const char* name;
    // The count stored in the registry, which is not a limit on what a call may pass:
    // physics_raycast is listed with 5 and is called below with 5, 6 and 7 arguments, and with
    // fewer to reach its own error.
    int32_t argumentCount;
};

// The family in registration order.
const Row kRows[] = {
    {"physics_world_create", 1}, {"physics_world_gravity", 2}, {"physics_world_update_speed", 1},
    {"physics_world_update_iterations", 1}, {"physics_world_draw_debug", 1}, {"physics_pause_enable", 1},
    {"physics_fixture_create", 0}, {"physics_fixture_set_kinematic", 1}, {"physics_fixture_set_awake", 2},
    {"physics_fixture_set_density", 2}, {"physics_fixture_set_restitution", 2}, {"physics_fixture_set_friction", 2},
    {"physics_fixture_set_collision_group", 2}, {"physics_fixture_set_sensor", 2},
    {"physics_fixture_set_linear_damping", 2}, {"physics_fixture_set_angular_damping", 2},
    {"physics_fixture_set_circle_shape", 2}, {"physics_fixture_set_box_shape", 3},
    {"physics_fixture_set_edge_shape", 5}, {"physics_fixture_set_polygon_shape", 1},
    {"physics_fixture_set_chain_shape", 2}, {"physics_fixture_add_point", 3}, {"physics_fixture_bind", 2},
    {"physics_fixture_bind_ext", 4}, {"physics_fixture_delete", 1}, {"physics_apply_force", 4},
    {"physics_apply_impulse", 4}, {"physics_apply_angular_impulse", 1}, {"physics_apply_local_force", 4},
    {"physics_apply_local_impulse", 4}, {"physics_apply_torque", 1}, {"physics_mass_properties", 4},
    {"physics_draw_debug", 0}, {"physics_test_overlap", 4}, {"physics_remove_fixture", 2},
    {"physics_get_friction", 1}, {"physics_get_density", 1}, {"physics_get_restitution", 1},
    {"physics_set_friction", 2}, {"physics_set_density", 2}, {"physics_set_restitution", 2},
    {"physics_joint_distance_create", 7}, {"physics_joint_rope_create", 8}, {"physics_joint_revolute_create", 11},
    {"physics_joint_prismatic_create", 13}, {"physics_joint_pulley_create", 12}, {"physics_joint_wheel_create", 12},
    {"physics_joint_gear_create", 5}, {"physics_joint_weld_create", 8}, {"physics_joint_friction_create", 7},
    {"physics_joint_enable_motor", 2}, {"physics_joint_get_value", 2}, {"physics_joint_set_value", 3},
    {"physics_joint_delete", 1}, {"physics_particle_create", 8}, {"physics_particle_delete", 1},
    {"physics_particle_delete_region_circle", 3}, {"physics_particle_delete_region_box", 4},
    {"physics_particle_delete_region_poly", 1}, {"physics_particle_set_flags", 2},
    {"physics_particle_set_category_flags", 2}, {"physics_particle_draw", 4}, {"physics_particle_draw_ext", 9},
    {"physics_particle_count", 0}, {"physics_particle_get_data", 2}, {"physics_particle_get_data_particle", 3},
    {"physics_particle_group_begin", 12}, {"physics_particle_group_circle", 2}, {"physics_particle_group_box", 3},
    {"physics_particle_group_polygon", 1}, {"physics_particle_group_add_point", 3}, {"physics_particle_group_end", 0},
    {"physics_particle_group_join", 2}, {"physics_particle_group_delete", 1}, {"physics_particle_group_count", 1},
    {"physics_particle_group_get_data", 3}, {"physics_particle_group_get_mass", 1},
    {"physics_particle_group_get_inertia", 1}, {"physics_particle_group_get_centre_x", 1},
    {"physics_particle_group_get_centre_y", 1}, {"physics_particle_group_get_vel_x", 1},
    {"physics_particle_group_get_vel_y", 1}, {"physics_particle_group_get_ang_vel", 1},
    {"physics_particle_group_get_x", 1}, {"physics_particle_group_get_y", 1}, {"physics_particle_group_get_angle", 1},
    {"physics_particle_set_group_flags", 2}, {"physics_particle_get_group_flags", 1},
    {"physics_particle_get_max_count", 0}, {"physics_particle_get_radius", 0}, {"physics_particle_get_density", 0},
    {"physics_particle_get_damping", 0}, {"physics_particle_get_gravity_scale", 0},
    {"physics_particle_set_max_count", 1}, {"physics_particle_set_radius", 1}, {"physics_particle_set_density", 1},
    {"physics_particle_set_damping", 1}, {"physics_particle_set_gravity_scale", 1}, {"physics_raycast", 5},
    {"physics_debug", 1},
};

double Number(const RValue& value)
{
    return PhysicsTest_Number(value);
}

// Reads a named number from the object at one position of a result array. A wrong element kind or
// a missing member gives NaN, which fails both EXPECT_EQ and EXPECT_NEAR, so such a result shows
// as a failed check. The element pointer is used without a test, so the index has to lie inside
// the array.
double Member(const RValue& holder, int32_t index, const char* name)
{
    const RValue* element = RefArray_ElementAt(holder.arr, index);
    const RValue* member = element->Kind() == KIND_OBJECT ? element->obj->FindVarByName(name) : nullptr;
    return member != nullptr ? Number(*member) : std::numeric_limits<double>::quiet_NaN();
}

// Calls the rows by name with m_self as the usual caller. The world, room and caller come from the
// base class; tests that need a body bind one themselves, because m_self starts without one.
class PhysicsFamilyTest : public PhysicsRowsTest {
protected:
    // Puts an instance with a box body into the world. The 5s are half sizes in pixels, so a box
    // made at x 120 spans 115 to 125 and measures one metre a side at kScale. The object index is
    // what the rows later accept as a target for all its instances.
    CInstance* Box(float x, float y, int32_t object, float density = 1.0f)
    {
        CInstance* instance = MakeInstance(x, y, object);
        BindBox(instance, 5, 5, density);
        return instance;
    }
};

// Empties the shared registry first, so that the family's ids start at 0 and the total is its own.
// The registry outlives this test, which is why the last three calls rebuild it with the functions
// the other tests dispatch through.
TEST_F(PhysicsFamilyTest, TheHundredRowsRegisterInOrderWithTheirCounts)
{
    Function_FreeAll();
    Function_Physics_Register();
    ASSERT_EQ(Function_Count(), 100);
    for (int32_t i = 0; i < 100; ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        // No row has a count of -2, so a lookup that succeeds without filling in the count fails
        // the comparison below.
        int32_t count = -2;
        ASSERT_TRUE(Function_Get(i, &name, &function, &count));
        EXPECT_STREQ(name, kRows[i].name) << i;
        EXPECT_EQ(count, kRows[i].argumentCount) << name;
        EXPECT_NE(function, nullptr) << name;
    }
    Function_FreeAll();
    DispatchTest_Install();
    Function_Physics_Register();
}

// Each row raises its first failing check only, in the order its checks run, and changes nothing.
TEST_F(PhysicsFamilyTest, ErrorsComeOneAtATimeInTheirOrder)
{
    // The setup lets several checks fail at once: m_self has a body, bare has none, and the
    // fixture exists but has no shape. A case that breaks two conditions shows by its single
    // message which one the row tests first.
    MakeWorld(kScale);
    BindBox(m_self, 5, 5);
    CInstance* bare = MakeInstance(0, 0, 2);
    const int32_t fixture = PhysicsFixture_Create()->id;
    CPhysicsWorld* world = m_world;
    // What the row finds when it runs: no current room, a room whose world pointer is null, or the
    // full setup. The number in the trace text is the position in this list.
    enum class Scene { NoRoom, NoWorld, World };
    struct Case {
        const char* name;
        std::vector<RValue> args;
        Scene scene;
        CInstance* self;
        const char* error;
        double result;  // NaN: no result
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    // These two strings must live until the loop is over, because their cases store the pointer
    // from c_str() and not a copy of the text.
    const std::string pause = std::string("physics_pause_enable() ") + kNoWorld;
    const std::string ray = std::string("physics_raycast() ") + kNoWorld;
    std::vector<Case> cases;
    cases.push_back({"physics_world_create", {N(0.1)}, Scene::NoRoom, m_self, kNoRoom, none});
    // The room is checked before the world in these three rows. They share one argument list, so
    // the two rows registered with a single argument receive a second one here.
    for (const char* name : {"physics_world_gravity", "physics_world_update_speed", "physics_world_update_iterations"}) {
        cases.push_back({name, {N(1), N(2)}, Scene::NoRoom, m_self, kNoRoom, none});
        cases.push_back({name, {N(1), N(2)}, Scene::NoWorld, m_self, kNoWorld, none});
    }
    cases.push_back({"physics_world_draw_debug", {N(1)}, Scene::NoWorld, m_self, kNoWorld, none});
    cases.push_back({"physics_pause_enable", {N(1)}, Scene::NoWorld, m_self, pause.c_str(), none});
    cases.push_back({"physics_draw_debug", {}, Scene::NoWorld, m_self, kNoWorld, none});
    cases.push_back({"physics_fixture_set_density", {N(kMissing), N(1)}, Scene::World, m_self, kNoFixture, none});
    // Both the fixture and the world are absent, and the fixture is reported. The next case
    // repeats the call with a real fixture and reaches the world check.
    cases.push_back({"physics_fixture_set_circle_shape", {N(kMissing), N(5)}, Scene::NoWorld, m_self, kNoFixture, none});
    cases.push_back({"physics_fixture_set_circle_shape", {N(fixture), N(5)}, Scene::NoWorld, m_self, kNoWorld, none});
    cases.push_back({"physics_fixture_add_point", {N(fixture), N(1), N(1)}, Scene::NoWorld, m_self, kNoWorld, none});
    cases.push_back({"physics_fixture_bind", {N(kMissing), N(-1)}, Scene::NoWorld, m_self, kNoFixture, none});
    // Binding has its own wording for an absent world, and the case above shows that an unknown
    // fixture is reported before it.
    cases.push_back({"physics_fixture_bind_ext", {N(fixture), N(-1), N(0), N(0)}, Scene::NoWorld, m_self, kBindNoWorld,
                     none});
    // With neither a body nor a world the body is reported first. The next case has the body, so
    // the same call gets as far as the world.
    cases.push_back({"physics_apply_force", {N(0), N(0), N(1), N(1)}, Scene::NoWorld, bare, kNoBody, none});
    cases.push_back({"physics_apply_force", {N(0), N(0), N(1), N(1)}, Scene::NoWorld, m_self, kNoWorld, none});
    cases.push_back({"physics_apply_angular_impulse", {N(1)}, Scene::NoWorld, m_self, kNoWorld, none});
    cases.push_back({"physics_apply_torque", {N(1)}, Scene::NoWorld, bare, kNoBody, none});
    // Torque needs a body but no world, unlike the angular impulse two cases above: no error is
    // expected. The library stores a torque until the next step, and no step runs here, so the
    // velocity compared at the end stays as it was.
    cases.push_back({"physics_apply_torque", {N(1)}, Scene::NoWorld, m_self, nullptr, none});
    cases.push_back({"physics_mass_properties", {N(1), N(0), N(0), N(1)}, Scene::NoWorld, bare, kNoBody, none});
    // A failing row may still give a result, and the value differs by row: -1 for reading a
    // property or removing a fixture, 0 for setting a property or testing an overlap. Scripts can
    // see these numbers, so they are part of the expected behaviour.
    cases.push_back({"physics_get_friction", {N(0)}, Scene::World, bare, kNoBody, -1});
    cases.push_back({"physics_set_friction", {N(0), N(1)}, Scene::World, bare, kNoBody, 0});
    cases.push_back({"physics_test_overlap", {N(0), N(0), N(0), N(-1)}, Scene::NoWorld, bare, kNoBody, 0});
    cases.push_back({"physics_test_overlap", {N(0), N(0), N(0), N(-1)}, Scene::NoWorld, m_self, kNoWorld, 0});
    cases.push_back({"physics_remove_fixture", {N(-1), N(0)}, Scene::NoWorld, m_self, kBindNoWorld, -1});
    // Two arguments and no world: the world is reported, so that check comes before the argument
    // count. The next case supplies the world and three arguments to reach the count.
    cases.push_back({"physics_raycast", {N(0), N(0)}, Scene::NoWorld, m_self, ray.c_str(), none});
    cases.push_back({"physics_raycast", {N(0), N(0), N(1)}, Scene::World, m_self,
                     "physics_raycast() :: must have at least 5 parameters", none});
    // NaN and infinity are listed because a plain test for scale <= 0 would let both through. The
    // world exists in this scene, so a scale accepted by mistake would also show in the
    // pixelsToMetres check at the end.
    for (const double scale : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        cases.push_back({"physics_world_create", {N(scale)}, Scene::World, m_self,
                         "The physics world scale must be a positive number", none});
    }
    // Taken before the loop so that the final checks can tell an untouched body from one that was
    // replaced or pushed.
    const b2Body* body = m_self->physicsObject->body;
    const b2Vec2 velocity = body->GetLinearVelocity();
    for (Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in scene " + std::to_string(static_cast<int>(c.scene)));
        // The world is hidden by clearing the room's pointer and is not deleted, so m_self keeps a
        // valid body through the cases without a world.
        m_room->physicsWorld = c.scene == Scene::World ? world : nullptr;
        Run_SetCurrentRoom(c.scene == Scene::NoRoom ? nullptr : m_room);
        ScriptErrorCapture errors;
        // The arguments are moved out because each case runs once; this is why the loop takes the
        // cases by non-const reference.
        const double got = CallNumber(c.name, std::move(c.args), c.self);
        // The room and world are put back before anything is checked. The ASSERT below leaves the
        // test at once, and teardown would otherwise start with the pointers of the failed case.
        Run_SetCurrentRoom(m_room);
        m_room->physicsWorld = world;
        if (c.error == nullptr) {
            EXPECT_TRUE(errors.Errors().empty());
        } else {
            ASSERT_EQ(errors.Errors().size(), 1u);
            // Searching backwards from position 0 can match nowhere but at the start, so this is a
            // prefix test.
            EXPECT_EQ(errors.Errors()[0].rfind(c.error, 0), 0u) << errors.Errors()[0];
        }
        // NaN is unequal to itself, so a case that expects no result needs isnan where the others
        // compare values.
        if (std::isnan(c.result)) {
            EXPECT_TRUE(std::isnan(got)) << got;
        } else {
            EXPECT_EQ(got, c.result);
        }
    }
    // Nothing changed: the world, its scale and the body.
    EXPECT_EQ(m_room->physicsWorld, world);
    EXPECT_EQ(world->pixelsToMetres, kScale);
    EXPECT_EQ(m_self->physicsObject->body, body);
    EXPECT_EQ(body->GetLinearVelocity(), velocity);
    // The shape, point and bind cases named this fixture while the world was hidden. A shape here
    // would mean that one of them had changed the template before raising its error.
    EXPECT_EQ(PhysicsFixture_Get(fixture)->GetShape(), nullptr);
}

// A script may create the world again in a room that has one. The same world must stay, because
// instances hold bodies that belong to it.
TEST_F(PhysicsFamilyTest, ASecondWorldCreationKeepsTheBodiesAndChangesOnlyTheScale)
{
    ASSERT_EQ(m_room->physicsWorld, nullptr);
    ScriptErrorCapture errors;
    Call("physics_world_create", {N(0.1)});
    CPhysicsWorld* world = m_room->physicsWorld;
    ASSERT_NE(world, nullptr);
    // The row made this world, not MakeWorld, so the base class pointer has to be set by hand
    // before its helpers are used.
    m_world = world;
    EXPECT_EQ(world->pixelsToMetres, 0.1f);
    // A new world takes its update speed from the game speed, cut to a whole number, and its
    // gravity starts at 10 along y.
    EXPECT_EQ(world->updateSpeed, static_cast<int32_t>(GameSpeed_GetFPS(&g_GameSpeed)));
    EXPECT_EQ(world->GetGravityY(), 10.0f);
    BindBox(m_self, 5, 5);
    const b2Body* body = m_self->physicsObject->body;
    Call("physics_world_create", {N(0.2)});
    EXPECT_EQ(m_room->physicsWorld, world);
    EXPECT_EQ(world->pixelsToMetres, 0.2f);
    EXPECT_EQ(m_self->physicsObject->body, body);
    // Vertex 2 of a library box is the corner with both half sizes positive. Five pixels at the
    // first scale of 0.1 are 0.5 metres; a body rebuilt at the new scale of 0.2 would show 1.0
    // here.
    EXPECT_NEAR(static_cast<const b2PolygonShape*>(body->GetFixtureList()->GetShape())->m_vertices[2].x, 0.5f, 1e-6)
        << "the body keeps its size";

    // Gravity is not converted from pixels: 1 and -2 come back unchanged although the scale is 0.2
    // by now.
    Call("physics_world_gravity", {N(1), N(-2)});
    Call("physics_world_update_speed", {N(120)});
    Call("physics_world_update_iterations", {N(4)});
    Call("physics_pause_enable", {N(1)});
    EXPECT_EQ(world->GetGravityX(), 1.0f);
    EXPECT_EQ(world->GetGravityY(), -2.0f);
    EXPECT_EQ(world->updateSpeed, 120);
    EXPECT_EQ(world->iterations, 4);
    EXPECT_TRUE(world->paused);
    Call("physics_pause_enable", {N(0)});
    EXPECT_FALSE(world->paused);
    // Assert reporting is read back without naming a world, so it belongs to the program and not
    // to this room. The second call leaves it off for the tests that follow.
    Call("physics_debug", {N(1)});
    EXPECT_TRUE(Physics_GetAssertReporting());
    Call("physics_debug", {N(0)});
    EXPECT_FALSE(Physics_GetAssertReporting());
    EXPECT_TRUE(errors.Errors().empty());
}

// Each case makes a fresh fixture, calls one row and inspects the template itself; no body is
// bound. Lengths are expected in metres, while density, damping and the other plain numbers pass
// through with no conversion but the narrowing to float.
TEST_F(PhysicsFamilyTest, FixtureRowsSetTheTemplateWithShapesInPixels)
{
    MakeWorld(kScale);
    struct Case {
        const char* name;
        std::vector<RValue> args;  // after the fixture
        // Runs while the fixture still exists. The loop looks the fixture up by id again for it,
        // so a check never holds a pointer from before the call.
        std::function<void(const CPhysicsFixture&)> check;
    };
    std::vector<Case> cases;
    cases.push_back({"physics_fixture_set_kinematic", {}, [](const CPhysicsFixture& f) { EXPECT_TRUE(f.kinematic); }});
    cases.push_back({"physics_fixture_set_awake", {N(0)}, [](const CPhysicsFixture& f) { EXPECT_FALSE(f.awake); }});
    cases.push_back({"physics_fixture_set_density", {N(2)},
                     [](const CPhysicsFixture& f) { EXPECT_EQ(f.definition.density, 2.0f); }});
    cases.push_back({"physics_fixture_set_restitution", {N(0.3)},
                     [](const CPhysicsFixture& f) { EXPECT_EQ(f.definition.restitution, 0.3f); }});
    cases.push_back({"physics_fixture_set_friction", {N(0.4)},
                     [](const CPhysicsFixture& f) { EXPECT_EQ(f.definition.friction, 0.4f); }});
    // The group is kept in 16 bits, so 70001 wraps to 70001 - 65536 = 4465. It is stored in the
    // definition's user data and not in the library's own filter.
    cases.push_back({"physics_fixture_set_collision_group", {N(70001)},
                     [](const CPhysicsFixture& f) { EXPECT_EQ(f.definition.userData.groupIndex, 4465); }});
    cases.push_back({"physics_fixture_set_sensor", {N(1)},
                     [](const CPhysicsFixture& f) { EXPECT_TRUE(f.definition.isSensor); }});
    cases.push_back({"physics_fixture_set_linear_damping", {N(0.5)},
                     [](const CPhysicsFixture& f) { EXPECT_EQ(f.linearDamping, 0.5f); }});
    cases.push_back({"physics_fixture_set_angular_damping", {N(0.6)},
                     [](const CPhysicsFixture& f) { EXPECT_EQ(f.angularDamping, 0.6f); }});
    cases.push_back({"physics_fixture_set_circle_shape", {N(10)}, [](const CPhysicsFixture& f) {
                         EXPECT_EQ(f.GetShapeType(), b2Shape::e_circle);
                         EXPECT_NEAR(f.GetShape()->m_radius, 1.0f, 1e-6);
                     }});
    // The arguments are half sizes: 10 and 20 pixels put the positive corner at (1, 2) metres,
    // which makes the whole box 2 by 4.
    cases.push_back({"physics_fixture_set_box_shape", {N(10), N(20)}, [](const CPhysicsFixture& f) {
                         const auto* box = static_cast<const b2PolygonShape*>(f.GetShape());
                         EXPECT_NEAR(box->m_vertices[2].x, 1.0f, 1e-6);
                         EXPECT_NEAR(box->m_vertices[2].y, 2.0f, 1e-6);
                     }});
    cases.push_back({"physics_fixture_set_edge_shape", {N(0), N(0), N(30), N(40)}, [](const CPhysicsFixture& f) {
                         const auto* edge = static_cast<const b2EdgeShape*>(f.GetShape());
                         EXPECT_NEAR(edge->m_vertex2.x, 3.0f, 1e-6);
                         EXPECT_NEAR(edge->m_vertex2.y, 4.0f, 1e-6);
                     }});
    // Choosing a chain sets its kind and whether it closes, and starts with no points. They have
    // to be added afterwards, one call each.
    cases.push_back({"physics_fixture_set_chain_shape", {N(1)}, [](const CPhysicsFixture& f) {
                         EXPECT_EQ(f.GetShapeType(), b2Shape::e_chain);
                         EXPECT_TRUE(f.chainLoop);
                         EXPECT_EQ(f.pointCount, 0);
                     }});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptErrorCapture errors;
        const double id = CallNumber("physics_fixture_create", {});
        ASSERT_NE(PhysicsFixture_Get(static_cast<int32_t>(id)), nullptr);
        // The table leaves out the fixture id because it is not known until the row above has run;
        // it goes in front as the first argument.
        std::vector<RValue> args{N(id)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Call(c.name, std::move(args));
        c.check(*PhysicsFixture_Get(static_cast<int32_t>(id)));
        EXPECT_TRUE(errors.Errors().empty());
        Call("physics_fixture_delete", {N(id)});
        EXPECT_EQ(PhysicsFixture_Get(static_cast<int32_t>(id)), nullptr);
        Call("physics_fixture_delete", {N(id)});
        EXPECT_TRUE(errors.Errors().empty()) << "an unknown id is ignored";
    }

    // Points in pixels on a polygon; a box refuses them.
    ScriptErrorCapture errors;
    const double polygon = CallNumber("physics_fixture_create", {});
    Call("physics_fixture_set_polygon_shape", {N(polygon)});
    Call("physics_fixture_add_point", {N(polygon), N(10), N(-20)});
    const CPhysicsFixture* fixture = PhysicsFixture_Get(static_cast<int32_t>(polygon));
    ASSERT_EQ(fixture->pointCount, 1);
    EXPECT_NEAR(fixture->points[0].x, 1.0f, 1e-6);
    EXPECT_NEAR(fixture->points[0].y, -2.0f, 1e-6);
    // The fixture changes from a polygon to a box, so the next point must be refused. Comparing
    // the whole list below also proves that the earlier calls on this fixture raised nothing.
    Call("physics_fixture_set_box_shape", {N(polygon), N(5), N(5)});
    Call("physics_fixture_add_point", {N(polygon), N(1), N(1)});
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{"The fixture must be a polygon shape, convex, ordered "
                                                        "clockwise and have no more than 8 points"});
}

// One bind call can reach several instances, but it has a single result. The object index 1 stands
// for all four instances made here, and the deactivated one must be passed over.
TEST_F(PhysicsFamilyTest, BindingReachesEveryUnmarkedInstanceAndGivesTheLastId)
{
    MakeWorld(kScale);
    const double fixture = CallNumber("physics_fixture_create", {});
    Call("physics_fixture_set_circle_shape", {N(fixture), N(5)});
    Call("physics_fixture_set_density", {N(fixture), N(1)});
    CInstance* first = MakeInstance(0, 0, 1);
    CInstance* second = MakeInstance(50, 0, 1);
    CInstance* third = MakeInstance(100, 0, 1);
    CInstance* marked = MakeInstance(150, 0, 1);
    marked->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    // The third's body already holds two bindings: its new one is id 2, the others' id 0.
    Call("physics_fixture_bind", {N(fixture), N(third->id)});
    Call("physics_fixture_bind", {N(fixture), N(third->id)});
    ScriptErrorCapture errors;
    // Each body numbers its bindings from 0, so 2 can come from the third instance alone. Had the
    // walk ended at the first or second, the result would be 0.
    EXPECT_EQ(CallNumber("physics_fixture_bind_ext", {N(fixture), N(1), N(10), N(0)}), 2.0);
    for (CInstance* instance : {first, second, third}) {
        ASSERT_NE(instance->physicsObject, nullptr);
        // The head of the list has to be read: the third body also holds two older circles whose
        // centres are at 0.
        const b2Fixture* last = instance->physicsObject->body->GetFixtureList();  // newest first
        EXPECT_NEAR(static_cast<const b2CircleShape*>(last->GetShape())->m_p.x, 1.0f, 1e-6) << "offset 10 pixels";
    }
    EXPECT_EQ(marked->physicsObject, nullptr);
    // The offset must not stay in the template. If it did, it would add up from one instance to
    // the next and move later binds of the same fixture too.
    EXPECT_EQ(static_cast<const b2CircleShape*>(PhysicsFixture_Get(static_cast<int32_t>(fixture))->GetShape())->m_p.x,
              0.0f);
    EXPECT_EQ(CallNumber("physics_fixture_bind", {N(fixture), N(2)}), -1.0) << "an object without instances";
    EXPECT_TRUE(errors.Errors().empty());
}

// The result is 1 when the deciding body lost the binding, 0 when it did not have it, and -1 when
// there was nobody to ask. None of these raises an error.
TEST_F(PhysicsFamilyTest, RemoveFixtureAnswersForTheLastInstanceWithABody)
{
    MakeWorld(kScale);
    CInstance* one = Box(0, 0, 1);
    const int32_t second = BindBox(one, 2, 2);
    ScriptErrorCapture errors;
    EXPECT_EQ(CallNumber("physics_remove_fixture", {N(one->id), N(7)}), 0.0);
    EXPECT_EQ(CallNumber("physics_remove_fixture", {N(2), N(0)}), -1.0) << "a target without instances";
    EXPECT_EQ(CallNumber("physics_remove_fixture", {N(one->id), N(second)}), 1.0);
    // One fixture is left out of two, so the removal took the binding that was named and nothing
    // else.
    EXPECT_EQ(one->physicsObject->body->GetFixtureList()->GetNext(), nullptr);
    // Every instance is asked; the last one with a body, without the binding by now, decides.
    CInstance* two = Box(50, 0, 1);
    MakeInstance(60, 0, 1);  // no body: not asked
    EXPECT_EQ(CallNumber("physics_remove_fixture", {N(two->id), N(0)}), 1.0);
    // The first instance still has binding 0 and loses it, then the second, emptied by the call
    // above, answers 0. A result of 0 for an object therefore does not mean that nothing was
    // removed.
    EXPECT_EQ(CallNumber("physics_remove_fixture", {N(1), N(0)}), 0.0);
    EXPECT_EQ(one->physicsObject->body->GetFixtureList(), nullptr) << "the first instance lost its binding";
    EXPECT_TRUE(errors.Errors().empty());
}

// The row tests the caller's body at a position and angle from the arguments, so the caller need
// not be there. Target -1 is the caller itself, which is why its own body counts as an overlap at
// 100 and not at 300.
TEST_F(PhysicsFamilyTest, OverlapTestsPlaceTheCallersBody)
{
    MakeWorld(kScale);
    BindBox(m_self, 5, 5);
    CInstance* other = Box(120, 100, 1);  // spans 115 to 125
    CInstance* gone = Box(200, 100, 1);
    // The body stays in the world at 200 and the flag alone takes the instance out. The last case
    // of the table lands right on it and must still find nothing.
    gone->instanceFlags |= INSTANCE_FLAG_EXCLUDED;
    struct Case {
        float x;
        int32_t object;
        double overlap;
    };
    const Case cases[] = {
        {100, -1, 1},   // its own body where it is
        {300, -1, 0},   // placed away from its own body
        {112, 1, 1},    // 107 to 117 against 115 to 125
        {100, 1, 0},
        {200, 1, 0},    // only the excluded instance there
    };
    ScriptErrorCapture errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " against " << c.object);
        EXPECT_EQ(CallNumber("physics_test_overlap", {N(c.x), N(100), N(0), N(c.object)}), c.overlap);
    }
    // Turned 45 degrees, the box reaches 7 pixels from its centre along the axes.
    EXPECT_EQ(CallNumber("physics_test_overlap", {N(109), N(100), N(45), N(other->id)}), 1.0);
    // Unturned, the right side is at 109 + 5 = 114 and misses the other box at 115. Turned by 45
    // degrees, a corner points along x and reaches 109 + 7.07 = 116.07, which is why the call
    // above expects an overlap.
    EXPECT_EQ(CallNumber("physics_test_overlap", {N(109), N(100), N(0), N(other->id)}), 0.0);
    EXPECT_TRUE(errors.Errors().empty());
}

// The ray runs along y 100 through three boxes, with near faces at x 195, 295 and 395. The sixth
// argument chooses between all hits and the nearest, and the seventh shortens the ray.
TEST_F(PhysicsFamilyTest, RaysReturnEveryHitOrTheNearestOrNothing)
{
    MakeWorld(kScale);
    // Made far first: the walk does not meet the nearest body first.
    CInstance* far = Box(400, 100, 1);
    CInstance* near = Box(200, 100, 1);
    CInstance* middle = Box(300, 100, 1);
    ScriptErrorCapture errors;
    RValue all = Call("physics_raycast", {N(0), N(100), N(500), N(100), N(1), N(1)});
    ASSERT_EQ(all.Kind(), KIND_ARRAY);
    ASSERT_EQ(RefArray_Length(all.arr), 3);
    // The hits are collected and counted by id, not compared by position, so the test does not
    // depend on the order in which the library meets the boxes.
    std::vector<double> ids;
    for (int32_t i = 0; i < 3; ++i) {
        ids.push_back(Member(all, i, "instance"));
    }
    EXPECT_EQ(std::count(ids.begin(), ids.end(), static_cast<double>(near->id)), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), static_cast<double>(far->id)), 1);
    RValue_Free(&all);

    // An undefined sixth argument counts as false, so a script may leave it open and get the
    // single nearest hit.
    RValue nearest = Call("physics_raycast", {N(0), N(100), N(500), N(100), N(1), RValue_MakeUndefined()});
    ASSERT_EQ(nearest.Kind(), KIND_ARRAY);
    ASSERT_EQ(RefArray_Length(nearest.arr), 1);
    EXPECT_EQ(Member(nearest, 0, "instance"), near->id);
    // The ray enters the box at 200 - 5 = 195 of its 500 pixels, so the fraction is 0.39. The hit
    // point is back in pixels, and the normal points against the ray.
    EXPECT_NEAR(Member(nearest, 0, "fraction"), 195.0 / 500.0, 1e-5);
    EXPECT_NEAR(Member(nearest, 0, "hitpointX"), 195.0, 1e-3);
    EXPECT_EQ(Member(nearest, 0, "hitpointY"), 100.0);
    EXPECT_NEAR(Member(nearest, 0, "normalX"), -1.0, 1e-6);
    EXPECT_NEAR(Member(nearest, 0, "normalY"), 0.0, 1e-6);
    RValue_Free(&nearest);

    // An array of targets, and a maximum fraction that stops short of the nearer of them.
    RValue targets = RValue_MakeUndefined();
    Script_ReturnRealArray(targets, std::vector<double>{double(middle->id), double(far->id)}.data(), 2);
    RValue listed = Call("physics_raycast", {N(0), N(100), N(500), N(100), targets, N(0)});
    ASSERT_EQ(listed.Kind(), KIND_ARRAY);
    EXPECT_EQ(Member(listed, 0, "instance"), middle->id);
    RValue_Free(&listed);
    // Half of the ray ends at x 250, well before this target's face at 395. Asking for all hits
    // does not bring it back, and the result is undefined, not an empty array.
    RValue shortened = Call("physics_raycast", {N(0), N(100), N(500), N(100), N(far->id), N(1), N(0.5)});
    EXPECT_EQ(shortened.Kind(), KIND_UNDEFINED);

    // Nothing hit: the result is left as the caller set it; hits go after what an array holds.
    RValue missed = Call("physics_raycast", {N(0), N(0), N(500), N(0), N(1), N(1)});
    EXPECT_EQ(missed.Kind(), KIND_UNDEFINED);
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("physics_raycast", &id));
    // The row is called through its registry record so that the result can hold something
    // beforehand. The array of two must grow to three, with the hit at index 2 and the old numbers
    // in place.
    RValue held = RValue_MakeUndefined();
    const double two[] = {7, 8};
    Script_ReturnRealArray(held, two, 2);
    RValue args[] = {N(0), N(100), N(500), N(100), N(near->id)};
    // Five arguments are the fewest the row accepts; without the sixth it gives the nearest hit.
    Function_GetRecord(id)->function(held, m_self, nullptr, 5, args);
    ASSERT_EQ(RefArray_Length(held.arr), 3);
    EXPECT_EQ(Number(*RefArray_ElementAt(held.arr, 0)), 7.0);
    EXPECT_EQ(Member(held, 2, "instance"), near->id);
    RValue_Free(&held);
    EXPECT_TRUE(errors.Errors().empty());
}

// Each body row does to the caller's body what the library call it stands for does to a twin.
TEST_F(PhysicsFamilyTest, BodyRowsActAsTheirLibraryCallsWithPointsInPixels)
{
    // Without gravity the two bodies move by what the rows and library calls do to them and by
    // nothing else.
    MakeWorld(kScale)->SetGravity(0.0f, 0.0f);
    BindBox(m_self, 5, 5);
    CInstance* twin = Box(100, 100, 0);  // no collision partners: the two pass through each other
    struct Case {
        const char* name;
        std::vector<RValue> args;
        std::function<void(b2Body*)> library;
    };
    std::vector<Case> cases;
    // The point (105, 100) becomes (10.5, 10) metres, while the force of 30 is passed on unscaled.
    // Half a metre off the centre, the push turns the body as well as moving it.
    cases.push_back({"physics_apply_force", {N(105), N(100), N(0), N(30)},
                     [](b2Body* b) { b->ApplyForce(b2Vec2(0, 30), b2Vec2(10.5f, 10), true); }});
    cases.push_back({"physics_apply_impulse", {N(100), N(95), N(2), N(0)},
                     [](b2Body* b) { b->ApplyLinearImpulse(b2Vec2(2, 0), b2Vec2(10, 9.5f), true); }});
    // Here both the force and its point turn with the body. The earlier cases have already set
    // both bodies turning, so a row that read the values as world directions would part from the
    // twin.
    cases.push_back({"physics_apply_local_force", {N(5), N(0), N(0), N(30)}, [](b2Body* b) {
                         b->ApplyForce(b->GetWorldVector(b2Vec2(0, 30)), b->GetWorldPoint(b2Vec2(0.5f, 0)), true);
                     }});
    cases.push_back({"physics_apply_local_impulse", {N(0), N(-5), N(2), N(0)}, [](b2Body* b) {
                         b->ApplyLinearImpulse(b->GetWorldVector(b2Vec2(2, 0)), b->GetWorldPoint(b2Vec2(0, -0.5f)), true);
                     }});
    cases.push_back({"physics_apply_torque", {N(3)}, [](b2Body* b) { b->ApplyTorque(3, true); }});
    cases.push_back({"physics_apply_angular_impulse", {N(0.5)}, [](b2Body* b) { b->ApplyAngularImpulse(0.5f, true); }});
    // The arguments are the mass, the centre in pixels and the inertia. Only the centre is scaled,
    // 1 pixel to 0.1 metres.
    cases.push_back({"physics_mass_properties", {N(2), N(1), N(0), N(3)}, [](b2Body* b) {
                         b2MassData data{2.0f, b2Vec2(0.1f, 0), 3.0f};
                         b->SetMassData(&data);
                     }});
    ScriptErrorCapture errors;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        b2Body* mine = m_self->physicsObject->body;
        b2Body* theirs = twin->physicsObject->body;
        Call(c.name, std::move(c.args));
        c.library(theirs);
        // A force or torque becomes velocity in a step, so without this frame those cases would
        // compare two unmoved bodies.
        Frames(1);
        // Exact equality is intended: both bodies start alike and receive the same float values,
        // so a difference in scaling or order shows at once. The state carries over from case to
        // case, so one mismatch can make later cases fail too.
        EXPECT_EQ(mine->GetLinearVelocity(), theirs->GetLinearVelocity());
        EXPECT_EQ(mine->GetAngularVelocity(), theirs->GetAngularVelocity());
        EXPECT_EQ(mine->GetMass(), theirs->GetMass());
        EXPECT_EQ(mine->GetPosition(), theirs->GetPosition());
    }
    // Two bodies that never moved would also be equal, so this confirms that the calls had an
    // effect.
    EXPECT_NE(m_self->physicsObject->body->GetAngularVelocity(), 0.0f);
    EXPECT_TRUE(errors.Errors().empty());
}

// Properties are changed on a fixture already bound to the caller, found by the id that binding
// returned. Setting gives 0 whether the binding exists or not, so the mass and the read-back
// values have to tell the two apart.
TEST_F(PhysicsFamilyTest, FixturePropertiesByBindingId)
{
    MakeWorld(kScale);
    const int32_t binding = BindBox(m_self, 5, 5);
    const float mass = m_self->physicsObject->body->GetMass();
    ScriptErrorCapture errors;
    EXPECT_EQ(CallNumber("physics_set_density", {N(binding + 5), N(3)}), 0.0);
    EXPECT_EQ(m_self->physicsObject->body->GetMass(), mass) << "a missing binding changes nothing";
    EXPECT_EQ(CallNumber("physics_get_density", {N(binding + 5)}), 0.0);
    EXPECT_EQ(CallNumber("physics_set_density", {N(binding), N(3)}), 0.0);
    // The library does not update a body's mass when a fixture's density changes, so three times
    // the mass shows that the row has it recalculated.
    EXPECT_NEAR(m_self->physicsObject->body->GetMass(), 3.0f * mass, 1e-5);
    struct Case {
        const char* set;
        const char* get;
        double value;
    };
    for (const Case c : {Case{"physics_set_density", "physics_get_density", 3}, Case{"physics_set_friction", "physics_get_friction", 0.75},
                         Case{"physics_set_restitution", "physics_get_restitution", 0.5}}) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(CallNumber(c.set, {N(binding), N(c.value)}), 0.0);
        EXPECT_NEAR(CallNumber(c.get, {N(binding)}), c.value, 1e-6);
    }
    EXPECT_TRUE(errors.Errors().empty());
}

// Byte code calls the rows through the registry: a body bound to self and pushed.
TEST_F(PhysicsFamilyTest, ByteCodeMakesABodyAndPushesIt)
{
    MakeWorld(kScale)->SetGravity(0.0f, 0.0f);
    const int32_t fixture = PhysicsFixture_Create()->id;
    const std::string f = std::to_string(fixture);
    // Arguments are pushed last first: the fixture id goes on just before its call, and the
    // impulse pushes 0, 2, 100, 100 for the point (100, 100) and the impulse (2, 0). Each value is
    // converted to a variant first, and popz drops the result each call leaves.
    const std::string program =
        "push.d 5\nconv.d.v\npush.d 5\nconv.d.v\npush.i " + f + "\nconv.i.v\ncall.i physics_fixture_set_box_shape 3\n"
        "popz.v\npush.d 1\nconv.d.v\npush.i " + f + "\nconv.i.v\ncall.i physics_fixture_set_density 2\npopz.v\n"
        "push.i -1\nconv.i.v\npush.i " + f + "\nconv.i.v\ncall.i physics_fixture_bind 2\npopz.v\n"
        "push.d 0\nconv.d.v\npush.d 2\nconv.d.v\npush.d 100\nconv.d.v\npush.d 100\nconv.d.v\n"
        "call.i physics_apply_impulse 4\npopz.v\nexit.i\n";
    CCode* code = DispatchTest_MakeCode(program, "physics_code");
    ScriptErrorCapture errors;
    RValue result = RValue_MakeUndefined();
    EXPECT_TRUE(Code_Execute(m_self, m_self, code, &result, 0));
    RValue_Free(&result);
    delete code;
    ASSERT_NE(m_self->physicsObject, nullptr);
    // The box is one metre square with density 1, so it weighs 1 kg and an impulse of 2 gives 2
    // metres a second. An impulse changes the velocity at once, so no frame has to run, and
    // applied at the centre it adds no spin.
    EXPECT_NEAR(m_self->physicsObject->body->GetLinearVelocity().x, 2.0f, 1e-5) << "an impulse of 2 on 1 kg";
    EXPECT_TRUE(errors.Errors().empty());
}

}  // namespace
