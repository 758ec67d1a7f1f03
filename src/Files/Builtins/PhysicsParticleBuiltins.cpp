// The physics family's particle rows: each finds the current room's world first (its own no-world text), then reads its arguments and calls the world's particle operations in pixels and degrees.
#include "Files/Builtins/PhysicsParticleBuiltins.h"

#include <vector>

#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/AssetModel/Physics/PhysicsAngles.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Builtins/PhysicsBuiltinSupport.h"
#include "Files/Builtins/PhysicsParticleDraw.h"
#include "Files/Builtins/PhysicsParticleExport.h"
#include "Files/DS/CDS_List.h"
#include "Files/DS/DsStore.h"

namespace {

// The kind of reference SpriteArgument accepts. KVGetRef gets it together with the sprite slot
// count and table, so it has to stay matched to sprites and not to another asset kind.
constexpr uint32_t kSpriteRefTag = 0x1000001;
// What a getter answers before (and instead of) its value when a check fails.
constexpr double kNoAnswer = -1.0;

// The current room's world, or null with "<label>() The current room does not have a physics world
// representation" raised; rows without a label of their own use their name.
CPhysicsWorld* World(const char* label = nullptr)
{
    // A null label falls back to the name of the running function, so the error text then follows
    // whatever name that function was registered under.
    return Physics_WorldOrError(label != nullptr ? label : RFunction_GetName());
}

// A getter's world: the result is -1 first.
CPhysicsWorld* GetterWorld(RValue& result, const char* label = nullptr)
{
    // Written before the world lookup, so each early return in a getter leaves -1 in the result
    // without setting it again. A getter that succeeds overwrites it.
    Script_ReturnReal(result, kNoAnswer);
    return World(label);
}

// Reads an argument in single precision, as Box2D keeps its values. Whole numbers are exact up to
// 16777216; beyond that, neighbouring values start to merge.
float F(RValue* args, int index)
{
    return KVGetFloat(args, index);
}

// Used for indices, categories and counts, where negative numbers have to survive the read.
int32_t I(RValue* args, int index)
{
    return KVGetInt32(args, index);
}

// Used for type masks and flag words, so that bit 31 is an ordinary flag and not a sign.
uint32_t U(RValue* args, int index)
{
    return KVGetUint32(args, index);
}

// A buffer argument (a reference or a number), or null with "Illegal Buffer Index" raised.
IBuffer* BufferArgument(RValue* args, int index)
{
    // The reference is read without a slot count to check it against, so the null test on
    // Buffer_Get is what catches a bad index here.
    IBuffer* buffer = Buffer_Get(KVGetRefUnbounded(args, index, kRefBuffer, nullptr, false, false));
    if (buffer == nullptr) {
        VM_ErrorText("Illegal Buffer Index");
    }
    // Null is still returned after the error is raised, so callers have to test the pointer before
    // using it.
    return buffer;
}

// A group's value in script units; 0 for a bad or empty slot.
using GroupRead = double (*)(const b2ParticleGroup& group, float scale);

// Shared body of the group getters. It finds the world, looks up the group from argument 0 and
// hands it to the reader with the world's scale. The reader is never called with a missing group,
// so it can take a reference. A null label makes the error use the row's own name.
void ReadGroup(RValue& result, RValue* args, const char* label, GroupRead read)
{
    if (const CPhysicsWorld* world = GetterWorld(result, label)) {
        const b2ParticleGroup* group = world->GetParticleGroup(I(args, 0));
        // Two different failures give two different answers: with no world the result stays -1,
        // while a missing group overwrites it with 0. A script therefore can't tell a missing
        // group from a real value of 0.
        Script_ReturnReal(result, group != nullptr ? read(*group, world->pixelsToMetres) : 0.0);
    }
}

// The group reads: a value as the library keeps it, an angle or turn rate in degrees (as the library
// turns, not negated back), and one axis of a vector from metres to pixels.
template <auto Get>
double GroupValue(const b2ParticleGroup& group, float)
{
    // Get is a member function pointer fixed at compile time, so each getter gets its own plain
    // function that fits GroupRead. The scale goes unused but must stay in the signature. Integer
    // counts and 32-bit flags convert to double exactly.
    return static_cast<double>((group.*Get)());
}

// For angles and turn rates: a quarter turn, about 1.5708 radians, reads as 90. The sign is the
// library's own.
template <auto Get>
double GroupDegrees(const b2ParticleGroup& group, float)
{
    return static_cast<double>((group.*Get)() * PHYSICS_DEGREES_PER_RADIAN);
}

// For positions and velocities, picking one axis of the returned vector. The scale is metres per
// pixel, so dividing gives pixels: with a scale of 0.1, a coordinate of 3.2 metres reads as 32.
template <auto Get, float b2Vec2::*Axis>
double GroupPixels(const b2ParticleGroup& group, float scale)
{
    return static_cast<double>((group.*Get)().*Axis / scale);
}

// The drawing rows' sprite, after the world: null (nothing drawn) for a deleted one.
const CSprite* SpriteArgument(RValue* args, int index)
{
    // Unlike the buffer lookup, this raises no error text of its own when Sprite_Get gives null;
    // the drawing rows just skip the draw.
    return Sprite_Get(KVGetRef(args, index, kSpriteRefTag, Sprite_SlotCount(), Sprite_SlotTable(), false, false));
}

// Used by both drawing rows, so a missing world is reported under this one name from the extended
// row as well.
constexpr const char* kDrawLabel = "physics_particles_draw";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Particles

BUILTIN_FUNCTION(F_PhysicsParticleCreate)
{
    if (CPhysicsWorld* world = GetterWorld(result, "physics_particle_create")) {
        // The value CreateParticle returns replaces the -1 set by GetterWorld. The first argument
        // is read unsigned because it is a flag word.
        Script_ReturnReal(result, world->CreateParticle(U(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4),
                                                        I(args, 5), F(args, 6), I(args, 7)));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleDelete)
{
    // Rows that answer nothing use World rather than GetterWorld, so they leave the result
    // untouched and simply return when there is no world.
    if (CPhysicsWorld* world = World("physics_particle_delete")) {
        world->DeleteParticle(I(args, 0));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleDeleteRegionCircle)
{
    if (CPhysicsWorld* world = World("physics_particle_delete_region_circle")) {
        world->DeleteParticlesInCircle(F(args, 0), F(args, 1), F(args, 2));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleDeleteRegionBox)
{
    if (CPhysicsWorld* world = World("physics_particle_delete_region_box")) {
        world->DeleteParticlesInBox(F(args, 0), F(args, 1), F(args, 2), F(args, 3));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleDeleteRegionPoly)
{
    CPhysicsWorld* world = World("physics_particle_delete_region_poly");
    if (world == nullptr) {
        return;
    }
    // A missing list, or one with fewer than two values, holds no complete point, so nothing is
    // deleted and no error is raised here.
    const CDS_List* list = DS_GetList(I(args, 0));
    if (list == nullptr || list->Size() < 2) {
        return;
    }
    // x1, y1, x2, y2 ...: size / 2 points.
    const int32_t points = list->Size() / 2;
    // Sized from whole points, so an odd last value is dropped: a list of 7 values gives 3 points
    // and 6 floats. The vector lives until the row returns, which covers the call that reads it.
    std::vector<float> coordinates(static_cast<size_t>(points) * 2);
    for (int32_t k = 0; k < points * 2; ++k) {
        coordinates[static_cast<size_t>(k)] = static_cast<float>(RValue_ToReal(list->GetValue(k)));
    }
    // The second argument counts points, not floats. Passing the vector's size would make the
    // callee read twice as far as the data goes.
    world->DeleteParticlesInPolygon(coordinates.data(), points);
}

BUILTIN_FUNCTION(F_PhysicsParticleSetFlags)
{
    if (CPhysicsWorld* world = World()) {
        // Here the first argument picks one particle; in the category row below, the same position
        // holds a category and can touch many particles.
        world->SetParticleFlags(I(args, 0), U(args, 1));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleSetCategoryFlags)
{
    if (CPhysicsWorld* world = World()) {
        world->SetParticleFlagsByCategory(I(args, 0), U(args, 1));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleDraw)
{
    const CPhysicsWorld* world = World(kDrawLabel);
    if (world == nullptr) {
        return;
    }
    // The mask and category are read into locals first, so their conversion errors come in
    // argument order and before the sprite lookup. Function call arguments have no fixed
    // evaluation order in C++.
    const uint32_t typeMask = U(args, 0);
    const int32_t category = I(args, 1);
    if (const CSprite* sprite = SpriteArgument(args, 2)) {
        PhysicsWorld_DrawParticleSprites(*world, typeMask, category, *sprite, I(args, 3));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleDrawExt)
{
    const CPhysicsWorld* world = World(kDrawLabel);
    if (world == nullptr) {
        return;
    }
    const uint32_t typeMask = U(args, 0);
    const int32_t category = I(args, 1);
    if (const CSprite* sprite = SpriteArgument(args, 2)) {
        // The script's angle is in degrees and the drawing code turns in radians, so 90 becomes
        // about 1.5708. The colour is read as a signed integer and cast, which keeps its bits
        // unchanged.
        PhysicsWorld_DrawParticleSpritesExt(*world, typeMask, category, *sprite, I(args, 3), F(args, 4), F(args, 5),
                                            F(args, 6) * PHYSICS_RADIANS_PER_DEGREE, static_cast<uint32_t>(I(args, 7)),
                                            F(args, 8));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleCount)
{
    if (const CPhysicsWorld* world = GetterWorld(result, "physics_particle_count")) {
        // An empty system answers 0, which stays distinct from the -1 given when there is no
        // world.
        Script_ReturnReal(result, world->GetParticleSystem()->GetParticleCount());
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleGetData)
{
    const CPhysicsWorld* world = GetterWorld(result, "physics_particle_data");
    // The buffer is looked up only once a world is found, so a room without physics raises the
    // world error and not a second one about the buffer.
    IBuffer* buffer = world != nullptr ? BufferArgument(args, 0) : nullptr;
    if (buffer != nullptr) {
        // The range is half-open, from 0 up to but not including the count. The data goes into the
        // buffer; the row's result stays -1 even then.
        PhysicsWorld_GetParticleData(*world, buffer, U(args, 1), 0, world->GetParticleSystem()->GetParticleCount());
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleGetDataParticle)
{
    const CPhysicsWorld* world = GetterWorld(result, "physics_particle_get_data_particle");
    IBuffer* buffer = world != nullptr ? BufferArgument(args, 1) : nullptr;
    if (buffer != nullptr) {
        // Arguments run index, buffer, mask, but the buffer is checked first, so a bad buffer is
        // reported before the index is read.
        const int32_t index = I(args, 0);
        // One past the last particle writes nothing (the end is checked against the count).
        const int32_t end = index < INT32_MAX ? index + 1 : index;
        // Index 5 covers the range 5 to 6, one particle. At INT32_MAX the end equals the index,
        // which avoids signed overflow and leaves an empty range.
        PhysicsWorld_GetParticleData(*world, buffer, U(args, 2), index, end);
    }
}

// ---------------------------------------------------------------------------------------------
// Groups

BUILTIN_FUNCTION(F_PhysicsParticleGroupBegin)
{
    if (CPhysicsWorld* world = World("physics_particle_group_begin")) {
        // Starts a group description that the world holds between script calls: the shape rows
        // below take no group id, and the end row takes no arguments at all.
        world->BeginParticleGroup(U(args, 0), U(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                  F(args, 7), I(args, 8), F(args, 9), F(args, 10), I(args, 11));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupCircle)
{
    if (CPhysicsWorld* world = World("physics_particle_group_circle")) {
        world->SetParticleGroupCircle(F(args, 0));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupBox)
{
    if (CPhysicsWorld* world = World("physics_particle_group_box")) {
        world->SetParticleGroupBox(F(args, 0), F(args, 1));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupPolygon)
{
    if (CPhysicsWorld* world = World("physics_particle_group_polygon")) {
        // Takes no coordinates; the outline comes from the add-point row, one point per call.
        world->SetParticleGroupPolygon();
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupAddPoint)
{
    if (CPhysicsWorld* world = World("physics_particle_group_add_point")) {
        world->AddParticleGroupPoint(F(args, 0), F(args, 1));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupEnd)
{
    if (CPhysicsWorld* world = GetterWorld(result, "physics_particle_group_end")) {
        // The value EndParticleGroup returns replaces the -1, so this is the row of the sequence
        // that gives the script an answer.
        Script_ReturnReal(result, world->EndParticleGroup());
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupJoin)
{
    if (CPhysicsWorld* world = World("physics_particle_group_join")) {
        world->JoinParticleGroups(I(args, 0), I(args, 1));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupDelete)
{
    if (CPhysicsWorld* world = World("physics_particle_group_delete")) {
        world->DeleteParticleGroup(I(args, 0));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupCount)
{
    ReadGroup(result, args, "physics_particle_group_count", GroupValue<&b2ParticleGroup::GetParticleCount>);
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupGetData)
{
    const CPhysicsWorld* world = GetterWorld(result, "physics_particle_group_get_data");
    if (world == nullptr) {
        return;
    }
    const b2ParticleGroup* group = world->GetParticleGroup(I(args, 0));
    IBuffer* buffer = BufferArgument(args, 1);
    // A missing group is passed over silently, but a bad buffer has already raised its error by
    // now, even if the group is missing too.
    if (buffer != nullptr && group != nullptr) {
        // A group's particles lie side by side in the system's buffers, so a start and a count
        // describe them: a buffer index of 40 with 10 particles gives the range 40 to 50, end
        // excluded.
        PhysicsWorld_GetParticleData(*world, buffer, U(args, 2), group->GetBufferIndex(),
                                     group->GetBufferIndex() + group->GetParticleCount());
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupGetMass)
{
    ReadGroup(result, args, "physics_particle_group_get_mass", GroupValue<&b2ParticleGroup::GetMass>);
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupGetInertia)
{
    // Mass and inertia are passed on in the library's metre-based units; the pixel scale is not
    // applied to them.
    ReadGroup(result, args, "physics_particle_group_get_inertia", GroupValue<&b2ParticleGroup::GetInertia>);
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupGetCentreX)
{
    // The centre is the group's centre of mass. The x and y rows further down read GetPosition,
    // the origin of the group's transform, so the two pairs can differ.
    ReadGroup(result, args, "physics_particle_group_get_centre_x",
              GroupPixels<&b2ParticleGroup::GetCenter, &b2Vec2::x>);
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupGetCentreY)
{
    ReadGroup(result, args, "physics_particle_group_get_centre_y",
              GroupPixels<&b2ParticleGroup::GetCenter, &b2Vec2::y>);
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupGetVelX)
{
    // Velocity uses the same division as positions, which turns metres per second into pixels per
    // second.
    ReadGroup(result, args, "physics_particle_group_get_vel_x",
              GroupPixels<&b2ParticleGroup::GetLinearVelocity, &b2Vec2::x>);
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupGetVelY)
{
    ReadGroup(result, args, "physics_particle_group_get_vel_y",
              GroupPixels<&b2ParticleGroup::GetLinearVelocity, &b2Vec2::y>);
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupGetAngVel)
{
    ReadGroup(result, args, nullptr, GroupDegrees<&b2ParticleGroup::GetAngularVelocity>);
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupGetX)
{
    ReadGroup(result, args, "physics_particle_group_get_x", GroupPixels<&b2ParticleGroup::GetPosition, &b2Vec2::x>);
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupGetY)
{
    ReadGroup(result, args, "physics_particle_group_get_y", GroupPixels<&b2ParticleGroup::GetPosition, &b2Vec2::y>);
}

BUILTIN_FUNCTION(F_PhysicsParticleGroupGetAngle)
{
    ReadGroup(result, args, "physics_particle_group_get_angle", GroupDegrees<&b2ParticleGroup::GetAngle>);
}

BUILTIN_FUNCTION(F_PhysicsParticleSetGroupFlags)
{
    if (CPhysicsWorld* world = World()) {
        if (b2ParticleGroup* group = world->GetParticleGroup(I(args, 0))) {
            // Replaces the whole flag word instead of adding to it. To add flag 2 to a group that
            // has flag 1, a script passes 3.
            group->SetGroupFlags(U(args, 1));
        }
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleGetGroupFlags)
{
    // A missing group answers 0, the same as a group with no flags set.
    ReadGroup(result, args, nullptr, GroupValue<&b2ParticleGroup::GetGroupFlags>);
}

// ---------------------------------------------------------------------------------------------
// Parameters

BUILTIN_FUNCTION(F_PhysicsParticleGetMaxCount)
{
    if (const CPhysicsWorld* world = GetterWorld(result, "physics_particle_max_count")) {
        // In LiquidFun a maximum of 0 means the count is not limited.
        Script_ReturnReal(result, world->GetParticleSystem()->GetMaxParticleCount());
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleGetRadius)
{
    if (const CPhysicsWorld* world = GetterWorld(result, "physics_particle_radius")) {
        // The radius is a length, so it goes through the world's own accessor, as its setter does.
        // Density, damping and gravity scale go straight to the particle system without
        // conversion.
        Script_ReturnReal(result, world->GetParticleRadius());
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleGetDensity)
{
    if (const CPhysicsWorld* world = GetterWorld(result, "physics_particle_density")) {
        Script_ReturnReal(result, world->GetParticleSystem()->GetDensity());
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleGetDamping)
{
    if (const CPhysicsWorld* world = GetterWorld(result, "physics_particle_damping")) {
        Script_ReturnReal(result, world->GetParticleSystem()->GetDamping());
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleGetGravityScale)
{
    if (const CPhysicsWorld* world = GetterWorld(result, "physics_particle_gravity_scale")) {
        Script_ReturnReal(result, world->GetParticleSystem()->GetGravityScale());
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleSetMaxCount)
{
    // Refused below the count there is, or negative (it would cut live particles).
    if (CPhysicsWorld* world = World("physics_particle_set_max_count")) {
        world->GetParticleSystem()->SetMaxParticleCount(I(args, 0));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleSetRadius)
{
    // Refused unless positive and finite.
    if (CPhysicsWorld* world = World("physics_particle_set_radius")) {
        world->SetParticleRadius(F(args, 0));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleSetDensity)
{
    if (CPhysicsWorld* world = World()) {
        world->GetParticleSystem()->SetDensity(F(args, 0));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleSetDamping)
{
    if (CPhysicsWorld* world = World("physics_particle_set_damping")) {
        world->GetParticleSystem()->SetDamping(F(args, 0));
    }
}

BUILTIN_FUNCTION(F_PhysicsParticleSetGravityScale)
{
    if (CPhysicsWorld* world = World("physics_particle_set_gravity_scale")) {
        // A plain multiplier on the world's gravity: 1 leaves it as it is, 0 lets particles float
        // and 0.5 halves the pull.
        world->GetParticleSystem()->SetGravityScale(F(args, 0));
    }
}
