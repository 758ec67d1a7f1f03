// The physics family's fixture rows: templates by id, their settings, shapes in pixels, binding to every unmarked instance of a target, and deletion.
#include "Files/Builtins/PhysicsFixtureBuiltins.h"

#include "Files/AssetModel/Physics/CPhysicsFixture.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Builtins/PhysicsBuiltinSupport.h"

namespace {

// The template of argument 0, or null with E3 raised.
CPhysicsFixture* FixtureOrError(RValue* args)
{
    // Scripts hold template ids, not pointers, so the template is looked up again on every call.
    CPhysicsFixture* fixture = PhysicsFixture_Get(KVGetInt32(args, 0));
    if (fixture == nullptr) {
        VM_ErrorText(PHYSICS_ERROR_NO_FIXTURE);
    }
    return fixture;
}

// The template and the current world's scale for a shape in pixels: E3, then E1.
CPhysicsFixture* FixtureForShape(RValue* args, float* scale)
{
    // The template is checked before the world, so a bad id without a world raises only the
    // fixture error. On either failure the caller's scale is left alone.
    CPhysicsFixture* fixture = FixtureOrError(args);
    if (fixture == nullptr) {
        return nullptr;
    }
    const CPhysicsWorld* world = Physics_WorldOrError();
    if (world == nullptr) {
        return nullptr;
    }
    *scale = world->pixelsToMetres;
    return fixture;
}

// A template setting from argument 1.
template <class Set>
void SetFixture(RValue* args, Set set)
{
    // The setters read argument 1 inside set, so for an unknown id the value is not converted at
    // all.
    if (CPhysicsFixture* fixture = FixtureOrError(args)) {
        set(fixture);
    }
}

// Binds the template to every unmarked instance of the target (E3, then E5), with the offset of
// arguments 2 and 3 when asked: the last binding id, -1 when the target named none.
void Bind(RValue& result, CInstance* self, CInstance* other, RValue* args, bool withOffset)
{
    // Both error exits below leave the result as it came in, which differs from the -1 given when
    // the target matches nothing.
    CPhysicsFixture* fixture = FixtureOrError(args);
    if (fixture == nullptr) {
        return;
    }
    // The silent lookup is used because binding has its own error text for a missing world, where
    // Physics_WorldOrError would raise the general one.
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr) {
        VM_ErrorText(PHYSICS_ERROR_BIND_NO_WORLD);
        return;
    }
    // Arguments 2 and 3 are touched only when the offset is wanted, so the plain bind works with
    // two arguments. The offset goes to BindFixture unscaled, unlike the lengths in the shape
    // functions.
    const float xoff = withOffset ? KVGetFloat(args, 2) : 0.0f;
    const float yoff = withOffset ? KVGetFloat(args, 3) : 0.0f;
    int32_t id = -1;
    Physics_ForEachTarget(KVGetInt32(args, 1), self, other, [&](CInstance* instance) {
        // Each binding overwrites the id of the one before: three instances bound as 10, 11 and 12
        // return 12. Returning false keeps the walk going to the next instance.
        id = world->BindFixture(fixture, instance, xoff, yoff, false);
        return false;
    });
    Script_ReturnReal(result, id);
}

}  // namespace

BUILTIN_FUNCTION(F_PhysicsFixtureCreate)
{
    Script_ReturnReal(result, PhysicsFixture_Create()->id);
}

BUILTIN_FUNCTION(F_PhysicsFixtureSetKinematic)
{
    // There is no value argument: the call can only switch the setting on, and no other function
    // here switches it off.
    SetFixture(args, [](CPhysicsFixture* fixture) { fixture->kinematic = true; });
}

BUILTIN_FUNCTION(F_PhysicsFixtureSetAwake)
{
    // The lambda keeps only the argument pointer. That is enough because SetFixture runs it before
    // returning.
    SetFixture(args, [args](CPhysicsFixture* fixture) { fixture->awake = KVGetBool(args, 1); });
}

BUILTIN_FUNCTION(F_PhysicsFixtureSetDensity)
{
    SetFixture(args, [args](CPhysicsFixture* fixture) { fixture->definition.density = KVGetFloat(args, 1); });
}

BUILTIN_FUNCTION(F_PhysicsFixtureSetRestitution)
{
    SetFixture(args, [args](CPhysicsFixture* fixture) { fixture->definition.restitution = KVGetFloat(args, 1); });
}

BUILTIN_FUNCTION(F_PhysicsFixtureSetFriction)
{
    SetFixture(args, [args](CPhysicsFixture* fixture) { fixture->definition.friction = KVGetFloat(args, 1); });
}

BUILTIN_FUNCTION(F_PhysicsFixtureSetCollisionGroup)
{
    SetFixture(args, [args](CPhysicsFixture* fixture) {
        // The group is narrowed to 16 bits, so values should stay within -32768 to 32767; 40000
        // would end up as -25536.
        fixture->definition.userData.groupIndex = static_cast<int16_t>(KVGetInt32(args, 1));
    });
}

BUILTIN_FUNCTION(F_PhysicsFixtureSetSensor)
{
    SetFixture(args, [args](CPhysicsFixture* fixture) { fixture->definition.isSensor = KVGetBool(args, 1); });
}

BUILTIN_FUNCTION(F_PhysicsFixtureSetLinearDamping)
{
    SetFixture(args, [args](CPhysicsFixture* fixture) { fixture->linearDamping = KVGetFloat(args, 1); });
}

BUILTIN_FUNCTION(F_PhysicsFixtureSetAngularDamping)
{
    SetFixture(args, [args](CPhysicsFixture* fixture) { fixture->angularDamping = KVGetFloat(args, 1); });
}

BUILTIN_FUNCTION(F_PhysicsFixtureSetCircleShape)
{
    float scale = 0.0f;
    if (CPhysicsFixture* fixture = FixtureForShape(args, &scale)) {
        // Pixels become metres before the shape is stored: at 0.1 metres per pixel, a radius of 32
        // is passed as 3.2. The template keeps the scaled size, so the scale is that of the room
        // current at this call.
        fixture->SetCircleShape(KVGetFloat(args, 1) * scale);
    }
}

BUILTIN_FUNCTION(F_PhysicsFixtureSetBoxShape)
{
    float scale = 0.0f;
    if (CPhysicsFixture* fixture = FixtureForShape(args, &scale)) {
        fixture->SetBoxShape(KVGetFloat(args, 1) * scale, KVGetFloat(args, 2) * scale);
    }
}

BUILTIN_FUNCTION(F_PhysicsFixtureSetEdgeShape)
{
    float scale = 0.0f;
    if (CPhysicsFixture* fixture = FixtureForShape(args, &scale)) {
        // All four numbers are in pixels, so each one needs the scale.
        fixture->SetEdgeShape(KVGetFloat(args, 1) * scale, KVGetFloat(args, 2) * scale, KVGetFloat(args, 3) * scale,
                              KVGetFloat(args, 4) * scale);
    }
}

BUILTIN_FUNCTION(F_PhysicsFixtureSetPolygonShape)
{
    // No length is given yet, so no world is needed. The points follow through
    // F_PhysicsFixtureAddPoint, which does the scaling.
    SetFixture(args, [](CPhysicsFixture* fixture) { fixture->SetPolygonShape(); });
}

BUILTIN_FUNCTION(F_PhysicsFixtureSetChainShape)
{
    SetFixture(args, [args](CPhysicsFixture* fixture) { fixture->SetChainShape(KVGetBool(args, 1)); });
}

BUILTIN_FUNCTION(F_PhysicsFixtureAddPoint)
{
    float scale = 0.0f;
    CPhysicsFixture* fixture = FixtureForShape(args, &scale);
    // The null test also keeps errors single: FixtureForShape has already reported a missing
    // template or world, so the text below is only for a point that AddPoint refused.
    if (fixture != nullptr && !fixture->AddPoint(KVGetFloat(args, 1) * scale, KVGetFloat(args, 2) * scale)) {
        VM_ErrorText("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
    }
}

BUILTIN_FUNCTION(F_PhysicsFixtureBind)
{
    Bind(result, self, other, args, false);
}

BUILTIN_FUNCTION(F_PhysicsFixtureBindExt)
{
    Bind(result, self, other, args, true);
}

BUILTIN_FUNCTION(F_PhysicsFixtureDelete)
{
    // The id goes straight to the deletion without FixtureOrError, so this function raises no
    // missing-fixture error of its own.
    PhysicsFixture_Delete(KVGetInt32(args, 0));
}
