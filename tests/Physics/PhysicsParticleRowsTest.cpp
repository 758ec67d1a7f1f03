// The physics family's particle rows: each row's no-world text and the getters' -1, particles and groups made and read in pixels and degrees, the export's bytes, polygon regions from ds_lists, flags and parameters, and byte code calling the rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/CCode.h"
#include "Files/DS/CDS_List.h"
#include "Files/DS/DsStore.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/ScriptErrorCapture.h"
#include "Physics/PhysicsTestSupport.h"

namespace {

// Metres to a pixel: 10 pixels make 1 metre. The rows are called with pixels, while values read
// straight from the library are in metres, so a particle at pixel 50 stands at 5.0 there.
constexpr float kScale = 0.1f;
constexpr const char* kNoWorld = "The current room does not have a physics world representation";

// What the no-world test needs to know of a row. The label is kept apart from the name because
// several texts differ from the name they are called by: physics_particle_draw_ext reports itself
// as physics_particles_draw.
struct ParticleRow {
    const char* name;
    // The number of arguments the row is called with; the no-world test passes this many zeros.
    int32_t registered;
    const char* label;  // the no-world text's label; null: the row's name
    bool getter;        // -1 before the world check
};

// In registration order.
const ParticleRow kParticleRows[] = {
    {"physics_particle_create", 8, "physics_particle_create", true},
    {"physics_particle_delete", 1, "physics_particle_delete", false},
    {"physics_particle_delete_region_circle", 3, "physics_particle_delete_region_circle", false},
    {"physics_particle_delete_region_box", 4, "physics_particle_delete_region_box", false},
    {"physics_particle_delete_region_poly", 1, "physics_particle_delete_region_poly", false},
    {"physics_particle_set_flags", 2, nullptr, false},
    {"physics_particle_set_category_flags", 2, nullptr, false},
    {"physics_particle_draw", 4, "physics_particles_draw", false},
    {"physics_particle_draw_ext", 9, "physics_particles_draw", false},
    {"physics_particle_count", 0, "physics_particle_count", true},
    {"physics_particle_get_data", 2, "physics_particle_data", true},
    {"physics_particle_get_data_particle", 3, "physics_particle_get_data_particle", true},
    {"physics_particle_group_begin", 12, "physics_particle_group_begin", false},
    {"physics_particle_group_circle", 2, "physics_particle_group_circle", false},
    {"physics_particle_group_box", 3, "physics_particle_group_box", false},
    {"physics_particle_group_polygon", 1, "physics_particle_group_polygon", false},
    {"physics_particle_group_add_point", 3, "physics_particle_group_add_point", false},
    {"physics_particle_group_end", 0, "physics_particle_group_end", true},
    {"physics_particle_group_join", 2, "physics_particle_group_join", false},
    {"physics_particle_group_delete", 1, "physics_particle_group_delete", false},
    {"physics_particle_group_count", 1, "physics_particle_group_count", true},
    {"physics_particle_group_get_data", 3, "physics_particle_group_get_data", true},
    {"physics_particle_group_get_mass", 1, "physics_particle_group_get_mass", true},
    {"physics_particle_group_get_inertia", 1, "physics_particle_group_get_inertia", true},
    {"physics_particle_group_get_centre_x", 1, "physics_particle_group_get_centre_x", true},
    {"physics_particle_group_get_centre_y", 1, "physics_particle_group_get_centre_y", true},
    {"physics_particle_group_get_vel_x", 1, "physics_particle_group_get_vel_x", true},
    {"physics_particle_group_get_vel_y", 1, "physics_particle_group_get_vel_y", true},
    {"physics_particle_group_get_ang_vel", 1, nullptr, true},
    {"physics_particle_group_get_x", 1, "physics_particle_group_get_x", true},
    {"physics_particle_group_get_y", 1, "physics_particle_group_get_y", true},
    {"physics_particle_group_get_angle", 1, "physics_particle_group_get_angle", true},
    {"physics_particle_set_group_flags", 2, nullptr, false},
    {"physics_particle_get_group_flags", 1, nullptr, true},
    {"physics_particle_get_max_count", 0, "physics_particle_max_count", true},
    {"physics_particle_get_radius", 0, "physics_particle_radius", true},
    {"physics_particle_get_density", 0, "physics_particle_density", true},
    {"physics_particle_get_damping", 0, "physics_particle_damping", true},
    {"physics_particle_get_gravity_scale", 0, "physics_particle_gravity_scale", true},
    {"physics_particle_set_max_count", 1, "physics_particle_set_max_count", false},
    {"physics_particle_set_radius", 1, "physics_particle_set_radius", false},
    {"physics_particle_set_density", 1, nullptr, false},
    {"physics_particle_set_damping", 1, "physics_particle_set_damping", false},
    {"physics_particle_set_gravity_scale", 1, "physics_particle_set_gravity_scale", false},
};

RValue Text(const char* text)
{
    return RowArg_Text(text);
}

class PhysicsParticleRowsTest : public PhysicsRowsTest {
protected:
    // The base fixture is set up first because MakeWorld needs its room. Without gravity the
    // particles stay where a test puts them, so the steps that carry out deletions move nothing
    // out of a region. The radius of 5 pixels gives the 7.5 pixel grid step that the counts and
    // positions below rest on.
    void SetUp() override
    {
        PhysicsRowsTest::SetUp();
        MakeWorld(kScale)->SetGravity(0.0f, 0.0f);
        Call("physics_particle_set_radius", {N(5)});
    }
    // The library's own system, for checking in metres and raw buffers what the rows take and
    // report in pixels.
    b2ParticleSystem& System() const { return *m_world->GetParticleSystem(); }
    // The row takes the flags first, but here they follow the velocity so that most calls can
    // leave them out. Returns the new particle's index, or -1 when the system is full.
    double Particle(double x, double y, double vx = 0, double vy = 0, double flags = 0, double colour = 0xFFFFFF,
                    double alpha = 1, double category = 0)
    {
        return CallNumber("physics_particle_create",
                          {N(flags), N(x), N(y), N(vx), N(vy), N(colour), N(alpha), N(category)});
    }
    // A 20 x 20 pixel box group at (x, y): 9 particles 7.5 pixels apart.
    double BoxGroup(double x, double y, double angle = 0, double vx = 0, double vy = 0, double spin = 0,
                    double groupFlags = 0)
    {
        // Starts the definition that the shape call fills and the end call turns into particles,
        // so the three calls must keep this order. The last value is the category, 4, which the
        // export test looks for in the group's particles.
        Call("physics_particle_group_begin",
             {N(0), N(groupFlags), N(x), N(y), N(angle), N(vx), N(vy), N(spin), N(0x00FF00), N(1), N(1), N(4)});
        // Half sizes: 10 pixels are 1.0 metre to either side, which with a step of 0.75 metres
        // gives grid places at -0.75, 0 and 0.75, three on each axis. The text in the third place
        // shows that this argument is left alone.
        Call("physics_particle_group_box", {N(10), N(10), Text("not read")});
        return CallNumber("physics_particle_group_end", {});
    }
    // Makes a growing buffer of 64 bytes with an alignment of 1, so fields are packed without
    // gaps. The index goes to the caller, who has to delete the buffer with it.
    IBuffer* NewBuffer(int32_t* index)
    {
        *index = Buffer_Create(64, buffer_grow, 1);
        return Buffer_Get(*index);
    }
};

// Without a world each row raises "<label>() The current room ..." and nothing else; getters leave
// -1, the others no result.
TEST_F(PhysicsParticleRowsTest, EachRowRaisesItsOwnNoWorldText)
{
    // Only the room's pointer is cleared; m_world still holds the world, so it can be put back
    // after the loop.
    m_room->physicsWorld = nullptr;
    for (const ParticleRow& row : kParticleRows) {
        SCOPED_TRACE(row.name);
        std::vector<RValue> args(static_cast<size_t>(row.registered), N(0));
        // A fresh capture for each row, so the comparison below sees this row's texts alone.
        ScriptErrorCapture errors;
        const double result = CallNumber(row.name, std::move(args));
        const std::string label = row.label != nullptr ? row.label : row.name;
        // Comparing the whole list makes a second error fail as well as a wrong or absent one.
        EXPECT_EQ(errors.Errors(), std::vector<std::string>{label + "() " + kNoWorld});
        if (row.getter) {
            EXPECT_EQ(result, -1.0);
        } else {
            // A row that leaves no result comes back from CallNumber as NaN, which cannot be
            // mistaken for the getters' -1.
            EXPECT_TRUE(std::isnan(result)) << result;
        }
    }
    m_room->physicsWorld = m_world;
}

TEST_F(PhysicsParticleRowsTest, ParticlesAreMadeCountedFlaggedAndDeleted)
{
    ScriptErrorCapture errors;
    // Indices count up from 0 in the order of creation. The categories are 1, 2, 1 and, by
    // default, 0, so a call for category 1 has to reach particles 0 and 2 and pass over the
    // others.
    EXPECT_EQ(Particle(0, 0, 0, 0, 0, 0xFFFFFF, 1, 1), 0.0);
    EXPECT_EQ(Particle(100, 0, 0, 0, 0, 0xFFFFFF, 1, 2), 1.0);
    EXPECT_EQ(Particle(200, 0, 0, 0, 0, 0xFFFFFF, 1, 1), 2.0);
    EXPECT_EQ(Particle(300, 0), 3.0);
    EXPECT_EQ(CallNumber("physics_particle_count", {}), 4.0);
    Call("physics_particle_set_category_flags", {N(1), N(0x40)});
    // 4294967295 is 2^32 - 1: the number has to arrive as an unsigned 32-bit value with its top
    // bit kept.
    Call("physics_particle_set_flags", {N(3), N(4294967295.0)});
    const uint32_t* flags = System().GetFlagsBuffer();
    EXPECT_EQ((std::vector<uint32_t>{flags[0], flags[1], flags[2], flags[3]}),
              (std::vector<uint32_t>{0x40, 0, 0x40, 0xFFFFFFFF}));
    // All bits set include the library's own b2_zombieParticle, which marks a particle for
    // removal. Clearing them makes the box call below the reason particle 3 goes.
    Call("physics_particle_set_flags", {N(3), N(0)});
    Call("physics_particle_delete", {N(1)});
    // The regions have a radius or half size of 1 pixel around one particle each, while the
    // particles stand 100 pixels apart, so neither can reach a neighbour.
    Call("physics_particle_delete_region_circle", {N(200), N(0), N(1)});
    Call("physics_particle_delete_region_box", {N(300), N(0), N(1), N(1)});
    // Deleting only marks particles; the next step removes them. Particles 1, 2 and 3 are marked
    // by three different rows, which leaves 4 - 3 = 1.
    Frames(1);
    EXPECT_EQ(CallNumber("physics_particle_count", {}), 1.0);
    EXPECT_TRUE(errors.Errors().empty());
}

// Group queries in pixels and degrees; the angle given in degrees reads back as the library holds
// it (negated on the way in, not back).
TEST_F(PhysicsParticleRowsTest, GroupsAreReadInPixelsAndDegrees)
{
    ScriptErrorCapture errors;
    const double group = BoxGroup(100, 200, 30, 10, 20, 45, 0x10);
    ASSERT_EQ(group, 0.0);
    // The mass of one particle, from which the group's values follow. For the inertia, six of the
    // nine particles lie 0.75 metres off the centre along x and six along y: 12 x 0.5625 = 6.75
    // times this mass. Turning the group by 30 degrees changes no distance, so the angle does not
    // enter.
    const float m = System().GetParticleMass();
    struct Case {
        const char* name;
        double value;
        // In the unit of the value; 0 asks for an exact match, as for counts and flags.
        double tolerance;
    };
    const Case cases[] = {
        {"physics_particle_group_count", 9, 0},
        {"physics_particle_group_get_x", 100, 1e-4},
        {"physics_particle_group_get_y", 200, 1e-4},
        {"physics_particle_group_get_angle", -30, 1e-4},
        {"physics_particle_group_get_centre_x", 100, 1e-3},
        {"physics_particle_group_get_centre_y", 200, 1e-3},
        {"physics_particle_group_get_vel_x", 10, 1e-3},
        {"physics_particle_group_get_vel_y", 20, 1e-3},
        {"physics_particle_group_get_ang_vel", 45, 1e-3},
        {"physics_particle_group_get_mass", 9.0 * m, 1e-5},
        {"physics_particle_group_get_inertia", 6.75 * m, 1e-5},
        {"physics_particle_get_group_flags", 0x10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(CallNumber(c.name, {N(group)}), c.value, c.tolerance);
        // A bad or empty slot reads 0.
        EXPECT_EQ(CallNumber(c.name, {N(7)}), 0.0);
        EXPECT_EQ(CallNumber(c.name, {N(-1)}), 0.0);
    }
    // The new flags replace the old ones: the 0x10 given at creation is gone and 3 is read back.
    Call("physics_particle_set_group_flags", {N(group), N(0x3)});
    EXPECT_EQ(CallNumber("physics_particle_get_group_flags", {N(group)}), 3.0);
    EXPECT_TRUE(errors.Errors().empty());
}

// Arguments that a shape row is given but does not use are passed as texts that are no numbers;
// reading one as a number would show up as an error or a wrong shape.
TEST_F(PhysicsParticleRowsTest, GroupShapesReadOnlyTheirOwnArguments)
{
    ScriptErrorCapture errors;
    Call("physics_particle_group_begin", {N(0), N(0), N(0), N(0), N(0), N(0), N(0), N(0), N(0), N(1), N(1), N(0)});
    Call("physics_particle_group_circle", {N(8), Text("not read")});
    // 8 pixels x 0.1 = 0.8 metres. No group is ended with this circle, so the polygon that
    // replaces it becomes the first group, in slot 0.
    EXPECT_NEAR(m_world->GetParticleGroupDef().shape->m_radius, 0.8f, 1e-6f);
    Call("physics_particle_group_polygon", {Text("not read")});
    for (const auto& point : std::vector<std::pair<double, double>>{{-20, -20}, {20, -20}, {0, 20}}) {
        Call("physics_particle_group_add_point", {N(point.first), N(point.second), Text("not read")});
    }
    const double triangle = CallNumber("physics_particle_group_end", {});
    EXPECT_EQ(triangle, 0.0);
    // How many grid places fall inside a triangle is left open; that there are some is enough
    // here.
    EXPECT_GT(CallNumber("physics_particle_group_count", {N(triangle)}), 0.0);
    // Choosing the polygon shape starts an empty outline. The triangle's three points are not
    // carried over, so ending the group makes nothing.
    Call("physics_particle_group_polygon", {N(0)});
    EXPECT_EQ(CallNumber("physics_particle_group_end", {}), -1.0) << "a polygon without points";
    EXPECT_TRUE(errors.Errors().empty());
}

TEST_F(PhysicsParticleRowsTest, GroupsAreJoinedAndDeletedBySlot)
{
    const double a = BoxGroup(0, 0);
    const double b = BoxGroup(200, 0);
    // The second group's 9 particles go over to the first, 9 + 9 = 18, and its slot empties, so
    // its count reads 0.
    Call("physics_particle_group_join", {N(a), N(b)});
    EXPECT_EQ(CallNumber("physics_particle_group_count", {N(a)}), 18.0);
    EXPECT_EQ(CallNumber("physics_particle_group_count", {N(b)}), 0.0);
    Call("physics_particle_group_delete", {N(a)});
    EXPECT_EQ(CallNumber("physics_particle_group_count", {N(a)}), 0.0);
    // The slot is empty as soon as the group is deleted, but its particles stay in the system
    // until this step.
    Frames(1);
    EXPECT_EQ(CallNumber("physics_particle_count", {}), 0.0);
    EXPECT_EQ(BoxGroup(0, 0), 0.0) << "slot 0 is free again";
}

// Flags u32, position and velocity two f32 each in pixels, colour u32 0xAARRGGBB, category s32.
TEST_F(PhysicsParticleRowsTest, TheExportWritesTheMaskedFieldsAndPutsThePositionBack)
{
    ScriptErrorCapture errors;
    // Values chosen to differ in every field: two flag bits, a colour with three unlike bytes, an
    // alpha that truncates to 127 (0x7F), and a negative category to show the sign survives.
    Particle(10, 20, 30, 40, 0x104, 0x332211, 0.5, -9);
    Particle(50, 60);
    Particle(70, 80);
    int32_t index = -1;
    IBuffer* buffer = NewBuffer(&index);
    // Starting at 4 shows that the export begins at the buffer's position and not at its start.
    buffer->Seek(BUFFER_SEEK_START, 4);
    // 31 sets the five lowest mask bits, one for each field, which makes 4 + 8 + 8 + 4 + 4 = 28
    // bytes, the seven words read below.
    Call("physics_particle_get_data_particle", {N(0), N(index), N(31)});
    EXPECT_EQ(buffer->position, 4u);
    uint32_t words[7];
    std::memcpy(words, buffer->data + 4, sizeof words);
    float floats[4];
    // The floats begin 4 bytes after the flags, at 4 + 4 = 8, and fill words 1 to 4; the colour
    // and the category follow as words 5 and 6.
    std::memcpy(floats, buffer->data + 8, sizeof floats);
    EXPECT_EQ(words[0], 0x104u);
    EXPECT_NEAR(floats[0], 10.0f, 1e-4f);
    EXPECT_NEAR(floats[1], 20.0f, 1e-4f);
    EXPECT_NEAR(floats[2], 30.0f, 1e-4f);
    EXPECT_NEAR(floats[3], 40.0f, 1e-4f);
    // The script's colour 0x332211 has red in its lowest byte, the export has blue there, so the
    // three bytes come out reversed below the alpha 0x7F.
    EXPECT_EQ(words[5], 0x7F112233u);
    EXPECT_EQ(static_cast<int32_t>(words[6]), -9);

    // Mask 2 of all three: 24 bytes from the position, which stays.
    std::memset(buffer->data, 0xEE, buffer->size);
    buffer->Seek(BUFFER_SEEK_START, 0);
    // The result is -1 after a successful export too, so only the bytes in the buffer tell success
    // from refusal.
    EXPECT_EQ(CallNumber("physics_particle_get_data", {N(index), N(2)}), -1.0);
    EXPECT_EQ(buffer->position, 0u);
    float positions[6];
    std::memcpy(positions, buffer->data, sizeof positions);
    // Two floats for each particle, so entries 4 and 5 are the third particle's x and y.
    EXPECT_NEAR(positions[4], 70.0f, 1e-4f);
    EXPECT_NEAR(positions[5], 80.0f, 1e-4f);
    EXPECT_EQ(buffer->data[24], 0xEE) << "nothing past the 24 bytes";

    // Nothing at all: mask 0, one past the last particle, a group's empty or bad slot.
    std::memset(buffer->data, 0xEE, buffer->size);
    EXPECT_EQ(CallNumber("physics_particle_get_data", {N(index), N(0)}), -1.0);
    // The three particles have the indices 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(CallNumber("physics_particle_get_data_particle", {N(3), N(index), N(31)}), -1.0);
    EXPECT_EQ(CallNumber("physics_particle_get_data_particle", {N(-1), N(index), N(31)}), -1.0);
    EXPECT_EQ(CallNumber("physics_particle_group_get_data", {N(0), N(index), N(31)}), -1.0);
    // The 0xEE fill is still in place, so none of the four calls wrote at the position.
    EXPECT_EQ(buffer->data[0], 0xEE);

    const double group = BoxGroup(100, 100);
    // Mask 16 selects the category alone: 9 particles x 4 bytes = 36 bytes, so byte 36 must keep
    // its fill. The three single particles made earlier have other categories and must not appear.
    Call("physics_particle_group_get_data", {N(group), N(index), N(16)});
    int32_t categories[9];
    std::memcpy(categories, buffer->data, sizeof categories);
    for (const int32_t category : categories) {
        EXPECT_EQ(category, 4);
    }
    EXPECT_EQ(buffer->data[36], 0xEE);
    EXPECT_TRUE(errors.Errors().empty());

    // A buffer that does not exist, after the world check.
    Buffer_Delete(index);
    for (const auto& row : std::vector<std::pair<const char*, std::vector<RValue>>>{
             {"physics_particle_get_data", {N(index), N(1)}},
             {"physics_particle_get_data_particle", {N(0), N(index), N(1)}},
             {"physics_particle_group_get_data", {N(group), N(index), N(1)}}}) {
        SCOPED_TRACE(row.first);
        EXPECT_EQ(CallNumber(row.first, row.second), -1.0);
        EXPECT_EQ(errors.Errors(), std::vector<std::string>{"Illegal Buffer Index"});
        // Emptied after each row, so the next comparison again expects exactly one text.
        errors.Clear();
    }
}

// The list holds x1, y1, x2, y2 ...: its size / 2 points (numbers or texts of numbers).
TEST_F(PhysicsParticleRowsTest, PolygonRegionsComeFromADsList)
{
    BoxGroup(0, 0);  // particles at -7.5, 0, 7.5 on each axis
    const int32_t list = CreateDsList();
    CDS_List* points = DS_GetList(list);
    ScriptErrorCapture errors;
    Call("physics_particle_delete_region_poly", {N(list)});  // empty: nothing
    // Nine values make 9 / 2 = 4 points, and 999 is dropped. The points span x from -10 to 10 and
    // y from -10 to -5, which takes in the three particles at y = -7.5 and leaves 9 - 3 = 6. One
    // coordinate is a text, to show that it is read as the number it spells.
    const std::vector<RValue> values = {N(-10), N(-10), N(10), N(-10), N(10), Text("-5"), N(-10), N(-5), N(999)};
    for (const RValue& value : values) {
        points->Add(&value);
    }
    Call("physics_particle_delete_region_poly", {N(list)});
    Frames(1);
    EXPECT_EQ(CallNumber("physics_particle_count", {}), 6.0) << "the top row of three, the odd value left out";
    EXPECT_TRUE(errors.Errors().empty());
    // An index that names no list raises the error, unlike the empty list above, which passes
    // silently.
    Call("physics_particle_delete_region_poly", {N(list + 100)});
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{"Data structure with index does not exist."});
    for (RValue value : values) {
        RValue_Free(&value);
    }
}

// Refused values raise no script error: the old value simply stays, which is why each refusal is
// checked by reading the parameter back.
TEST_F(PhysicsParticleRowsTest, ParametersAreReadAndWrittenWithTheirRefusals)
{
    ScriptErrorCapture errors;
    EXPECT_NEAR(CallNumber("physics_particle_get_radius", {}), 5.0, 1e-5);
    EXPECT_NEAR(System().GetRadius(), 0.5f, 1e-7f);
    Call("physics_particle_set_radius", {N(0)});
    Call("physics_particle_set_radius", {N(-3)});
    EXPECT_NEAR(CallNumber("physics_particle_get_radius", {}), 5.0, 1e-5) << "refused";
    Call("physics_particle_set_density", {N(2)});
    Call("physics_particle_set_damping", {N(0.5)});
    Call("physics_particle_set_gravity_scale", {N(-1)});
    // 2, 0.5 and -1 are exact as floats, so these can be compared without a tolerance, unlike the
    // radius, which is scaled on the way in and out.
    EXPECT_EQ(CallNumber("physics_particle_get_density", {}), 2.0);
    EXPECT_EQ(CallNumber("physics_particle_get_damping", {}), 0.5);
    EXPECT_EQ(CallNumber("physics_particle_get_gravity_scale", {}), -1.0);
    // A maximum of 0 sets no limit: two particles are made under it.
    EXPECT_EQ(CallNumber("physics_particle_get_max_count", {}), 0.0);
    Particle(0, 0);
    Particle(100, 0);
    Call("physics_particle_set_max_count", {N(1)});
    Call("physics_particle_set_max_count", {N(-1)});
    EXPECT_EQ(CallNumber("physics_particle_get_max_count", {}), 0.0) << "below the count, or negative: refused";
    // A maximum equal to the present count of 2 is accepted and leaves the system full, so neither
    // a particle nor a group can be made afterwards.
    Call("physics_particle_set_max_count", {N(2)});
    EXPECT_EQ(CallNumber("physics_particle_get_max_count", {}), 2.0);
    EXPECT_EQ(Particle(200, 0), -1.0);
    EXPECT_EQ(BoxGroup(0, 100), -1.0);
    EXPECT_TRUE(errors.Errors().empty());
}

// Byte code calls the rows through the registry: a particle made and counted.
TEST_F(PhysicsParticleRowsTest, ByteCodeMakesAndCountsParticles)
{
    // The last argument is pushed first.
    std::string program;
    // Read from the end, these are flags 0, x 50, y 40, velocity 0 and 0, colour 16711680
    // (0xFF0000), alpha 1 and category 0. The colour is pure blue, since blue is the highest of
    // its three bytes.
    for (const char* value : {"0", "1", "16711680", "0", "0", "40", "50", "0"}) {
        // Each number is pushed as a double and then converted to a variable, the form in which
        // the call takes its arguments.
        program += "push.d " + std::string(value) + "\nconv.d.v\n";
    }
    // popz.v drops the new particle's index from the stack, so the value returned is the count, 1,
    // and not the index, 0.
    program += "call.i physics_particle_create 8\npopz.v\ncall.i physics_particle_count 0\nret.v\n";
    CCode* code = DispatchTest_MakeCode(program, "particle_code");
    ScriptErrorCapture errors;
    RValue result = RValue_MakeUndefined();
    EXPECT_TRUE(Code_Execute(m_self, m_self, code, &result, 0));
    EXPECT_EQ(PhysicsTest_Number(result), 1.0);
    RValue_Free(&result);
    delete code;
    ASSERT_EQ(System().GetParticleCount(), 1);
    // 50 and 40 pixels x 0.1 are 5 and 4 metres; swapped or reversed arguments would show here.
    EXPECT_NEAR(System().GetPositionBuffer()[0].x, 5.0f, 1e-6f);
    EXPECT_NEAR(System().GetPositionBuffer()[0].y, 4.0f, 1e-6f);
    EXPECT_EQ(System().GetColorBuffer()[0].b, 0xFF);
    EXPECT_TRUE(errors.Errors().empty());
}

}  // namespace
