// The physics family's body rows: the caller's body takes forces and impulses at points in pixels, its mass data, and reads and writes its bindings' friction, density and restitution.
#include "Files/Builtins/PhysicsBodyBuiltins.h"

#include "Files/AssetModel/Physics/CPhysicsObject.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Builtins/PhysicsBuiltinSupport.h"

namespace {

// The caller's physics object, or null with E2 raised.
CPhysicsObject* BodyOrError(CInstance* self)
{
    CPhysicsObject* object = Physics_SelfObject(self);
    if (object == nullptr) {
        VM_ErrorText(PHYSICS_ERROR_NO_BODY);
    }
    return object;
}

// The caller's physics object and the current world's scale: E2, then E1.
CPhysicsObject* BodyInWorld(CInstance* self, float* scale)
{
    CPhysicsObject* object = BodyOrError(self);
    if (object == nullptr) {
        return nullptr;
    }
    const CPhysicsWorld* world = Physics_WorldOrError();
    if (world == nullptr) {
        return nullptr;
    }
    *scale = world->pixelsToMetres;
    return object;
}

// A push at a point in pixels with an unscaled amount: ApplyForce and its siblings.
using PointPush = void (CPhysicsObject::*)(float, float, float, float);

void Push(CInstance* self, RValue* args, PointPush push)
{
    float scale = 0.0f;
    if (CPhysicsObject* object = BodyInWorld(self, &scale)) {
        (object->*push)(KVGetFloat(args, 0) * scale, KVGetFloat(args, 1) * scale, KVGetFloat(args, 2),
                        KVGetFloat(args, 3));
    }
}

// A binding's property: -1 first, E2, then the value (0 for an unknown id).
using PropertyRead = float (CPhysicsObject::*)(int32_t) const;

void ReadProperty(RValue& result, CInstance* self, RValue* args, PropertyRead read)
{
    Script_ReturnReal(result, -1.0);
    if (const CPhysicsObject* object = BodyOrError(self)) {
        Script_ReturnReal(result, (object->*read)(KVGetInt32(args, 0)));
    }
}

// A binding's property written: 0, E2, then the value (an unknown id changes nothing).
using PropertyWrite = void (CPhysicsObject::*)(int32_t, float);

void WriteProperty(RValue& result, CInstance* self, RValue* args, PropertyWrite write)
{
    Script_ReturnReal(result, 0.0);
    if (CPhysicsObject* object = BodyOrError(self)) {
        (object->*write)(KVGetInt32(args, 0), KVGetFloat(args, 1));
    }
}

}  // namespace

BUILTIN_FUNCTION(F_PhysicsApplyForce)
{
    Push(self, args, &CPhysicsObject::ApplyForce);
}

BUILTIN_FUNCTION(F_PhysicsApplyImpulse)
{
    Push(self, args, &CPhysicsObject::ApplyImpulse);
}

BUILTIN_FUNCTION(F_PhysicsApplyAngularImpulse)
{
    float scale = 0.0f;
    if (CPhysicsObject* object = BodyInWorld(self, &scale)) {
        object->ApplyAngularImpulse(KVGetFloat(args, 0));
    }
}

BUILTIN_FUNCTION(F_PhysicsApplyLocalForce)
{
    Push(self, args, &CPhysicsObject::ApplyLocalForce);
}

BUILTIN_FUNCTION(F_PhysicsApplyLocalImpulse)
{
    Push(self, args, &CPhysicsObject::ApplyLocalImpulse);
}

BUILTIN_FUNCTION(F_PhysicsApplyTorque)
{
    if (CPhysicsObject* object = BodyOrError(self)) {
        object->ApplyTorque(KVGetFloat(args, 0));
    }
}

BUILTIN_FUNCTION(F_PhysicsMassProperties)
{
    float scale = 0.0f;
    if (CPhysicsObject* object = BodyInWorld(self, &scale)) {
        object->SetMassData(KVGetFloat(args, 0), KVGetFloat(args, 1) * scale, KVGetFloat(args, 2) * scale,
                            KVGetFloat(args, 3));
    }
}

BUILTIN_FUNCTION(F_PhysicsGetFriction)
{
    ReadProperty(result, self, args, &CPhysicsObject::GetFriction);
}

BUILTIN_FUNCTION(F_PhysicsGetDensity)
{
    ReadProperty(result, self, args, &CPhysicsObject::GetDensity);
}

BUILTIN_FUNCTION(F_PhysicsGetRestitution)
{
    ReadProperty(result, self, args, &CPhysicsObject::GetRestitution);
}

BUILTIN_FUNCTION(F_PhysicsSetFriction)
{
    WriteProperty(result, self, args, &CPhysicsObject::SetFriction);
}

BUILTIN_FUNCTION(F_PhysicsSetDensity)
{
    WriteProperty(result, self, args, &CPhysicsObject::SetDensity);
}

BUILTIN_FUNCTION(F_PhysicsSetRestitution)
{
    WriteProperty(result, self, args, &CPhysicsObject::SetRestitution);
}
