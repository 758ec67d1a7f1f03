// Getters and setters of the phy_ variables: the instance's body in metres and radians, shown in pixels and degrees.
#include "Files/BuiltinVariables/PhysicsVariables.h"

#include <box2d/box2d.h>

#include <cmath>

#include "Files/AssetModel/Physics/CPhysicsObject.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/BuiltinVariables/VariableConvert.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunInstances.h"

namespace {

// Angles convert with pi as an f32, as the body's own maths does.
constexpr float PHYSICS_PI = 3.1415927f;
// About 57.29578 in f32. A body angle of 1.5707964 radians times this reads as 90 degrees.
constexpr float DEGREES_PER_RADIAN = 180.0f / PHYSICS_PI;

// Folds two cases into one null: an instance with no physics object, and a physics object that
// holds no body. The instance itself must not be null, because it is dereferenced at once.
b2Body* Body(const CInstance* self)
{
    return self->physicsObject != nullptr ? self->physicsObject->body : nullptr;
}

// The room's world when the instance also has a body.
CPhysicsWorld* RoomWorld(const CInstance* self)
{
    // The room is tested before its world, since the second test reads through the first. The body
    // test is part of the same condition so that a non-null result lets ReadWorld use Body(self)
    // without another check.
    if (Run_CurrentRoom == nullptr || Run_CurrentRoom->physicsWorld == nullptr || Body(self) == nullptr) {
        return nullptr;
    }
    return Run_CurrentRoom->physicsWorld;
}

// Leaves the body out of the test, unlike RoomWorld, so the contact getters can use it for an
// instance without one.
CPhysicsWorld* CurrentWorld()
{
    return Run_CurrentRoom != nullptr ? Run_CurrentRoom->physicsWorld : nullptr;
}

// Returns true so a getter can store its number and report success in one statement. In these
// accessors false is returned only after VM_Error has been raised.
bool ReturnReal(RValue* out, double value)
{
    RValue_SetReal(out, value);
    return true;
}

// Body reads: undefined without a body.
template <typename Read>
bool ReadBody(const CInstance* self, RValue* out, Read read)
{
    b2Body* body = Body(self);
    if (body == nullptr) {
        // A missing body is not an error when reading: the script gets undefined and carries on.
        // Writing the same variable raises an error in CheckSetter instead.
        RValue_SetUndefined(out);
        return true;
    }
    return ReturnReal(out, read(body));
}

// Room-world reads in pixels: undefined without a world or body.
template <typename Read>
bool ReadWorld(const CInstance* self, RValue* out, Read read)
{
    CPhysicsWorld* world = RoomWorld(self);
    if (world == nullptr) {
        RValue_SetUndefined(out);
        return true;
    }
    // The scale counts metres per pixel, so the read callbacks divide by it. With a scale of 0.1,
    // a body at 5 metres reads as 50 pixels. Body(self) cannot be null here because RoomWorld has
    // tested it.
    return ReturnReal(out, read(Body(self), world->pixelsToMetres));
}

// Converts between Box2D's velocity per second and the phy_speed variables' distance per step. The
// game speed is fetched at each call, so after a change of speed the same velocity reads as a
// different phy_speed.
double StepsPerSecond()
{
    return GameSpeed_GetFPS(&g_GameSpeed);
}

// Setter checks, in order: the room's world (room-world setters only), then the physics object.
enum class Needs { Body, RoomWorld };

// Has three outcomes. False means an error was raised. True with skip set means the write is to be
// dropped quietly. True with skip clear promises a body and, for Needs::RoomWorld, also a current
// room with a world. The setter callbacks rely on that promise and test nothing themselves.
bool CheckSetter(CInstance* self, Needs needs, bool* skip)
{
    *skip = false;
    // Setters that need no pixel scale pass Needs::Body and bypass this block, so damping or
    // rotation can be written whatever the state of the current room.
    if (needs == Needs::RoomWorld) {
        // Having no room at all drops the write, while a room without a world is an error. This
        // return comes before the body test, so an instance without a body raises nothing here
        // either.
        if (Run_CurrentRoom == nullptr) {
            *skip = true;
            return true;
        }
        if (Run_CurrentRoom->physicsWorld == nullptr) {
            VM_Error("Can not set any physics properties as physics has not been in this room.");
            return false;
        }
    }
    if (Body(self) == nullptr) {
        // The name falls back to an empty string because a null pointer must not reach the %s in
        // the message.
        VM_Error("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
                 self->object != nullptr && self->object->name != nullptr ? self->object->name : "");
        return false;
    }
    return true;
}

// Runs the callback only once CheckSetter has passed, which is why the callbacks dereference
// physics->body, and in room-world setters Run_CurrentRoom->physicsWorld, directly. The value is
// converted inside the callback, so a refused or skipped write never converts it. A setter that
// uses the world's scale must pass Needs::RoomWorld, or it could dereference a null room.
template <typename Apply>
bool WriteBody(CInstance* self, Needs needs, RValue* value, Apply apply)
{
    bool skip = false;
    if (!CheckSetter(self, needs, &skip)) {
        return false;
    }
    // A skipped write still returns true, so the script's assignment counts as done.
    if (!skip) {
        apply(self->physicsObject, value);
    }
    return true;
}

// Serves the four contact variables: normal picks the contact normal over the contact point, and
// yAxis picks which component is stored. The name is used only in the error text.
bool ReadContact(CInstance* self, int32_t index, RValue* out, const char* name, bool normal, bool yAxis)
{
    // Tested before the world, so a negative index is an error even in a room without physics. An
    // index that is too high is left for the world's lookup to turn down.
    if (index < 0) {
        VM_Error("Invalid index passed to %s %d", name, index);
        return false;
    }
    CPhysicsWorld* world = CurrentWorld();
    float x = 0.0f;
    float y = 0.0f;
    // With no world, or when a lookup below returns false, out is not written and keeps what the
    // caller had in it. This differs from ReadBody and ReadWorld, which store undefined.
    if (world == nullptr) {
        return true;
    }
    if (normal) {
        if (world->GetCollisionNormal(self, index, &x, &y)) {
            RValue_SetReal(out, yAxis ? y : x);
        }
        return true;
    }
    if (world->GetCollisionPoint(self, index, &x, &y)) {
        RValue_SetReal(out, yAxis ? y : x);
    }
    return true;
}

}  // namespace

// Body state.

VARIABLE_GETTER(GV_PhyRotation)
{
    // Not wrapped here, so a body angle of two full turns reads as about 720 and not 0.
    return ReadBody(self, out, [](b2Body* body) { return body->GetAngle() * DEGREES_PER_RADIAN; });
}
VARIABLE_SETTER(SV_PhyRotation)
{
    return WriteBody(self, Needs::Body, value, [](CPhysicsObject* physics, RValue* v) {
        // The number is handed to SetAngle as the script wrote it. No degree conversion takes
        // place here, unlike in the getter, so adding one would need a look at what SetAngle
        // expects.
        const double number = Variable_ToNumber(v);
        physics->SetAngle(static_cast<float>(number));
    });
}
VARIABLE_GETTER(GV_PhyAngularVelocity)
{
    return ReadBody(self, out, [](b2Body* body) { return body->GetAngularVelocity() * DEGREES_PER_RADIAN; });
}
VARIABLE_SETTER(SV_PhyAngularVelocity)
{
    return WriteBody(self, Needs::Body, value, [](CPhysicsObject* physics, RValue* v) {
        const double number = Variable_ToNumber(v);
        // As with the rotation, the number goes to the physics object unconverted, only narrowed
        // to f32.
        physics->SetAngularVelocity(static_cast<float>(number));
    });
}
VARIABLE_GETTER(GV_PhyAngularDamping)
{
    // Damping has no length or angle in it, so neither the getter nor the setter applies a scale,
    // and no room is needed.
    return ReadBody(self, out, [](b2Body* body) { return body->GetAngularDamping(); });
}
VARIABLE_SETTER(SV_PhyAngularDamping)
{
    return WriteBody(self, Needs::Body, value, [](CPhysicsObject* physics, RValue* v) {
        const double number = Variable_ToNumber(v);
        // Damping is set on the Box2D body directly, whereas rotation, position and velocity go
        // through methods of CPhysicsObject. Keep to those methods for the latter, so that
        // whatever the object does there is not bypassed.
        physics->body->SetAngularDamping(static_cast<float>(number));
    });
}
VARIABLE_GETTER(GV_PhyLinearDamping)
{
    return ReadBody(self, out, [](b2Body* body) { return body->GetLinearDamping(); });
}
VARIABLE_SETTER(SV_PhyLinearDamping)
{
    return WriteBody(self, Needs::Body, value, [](CPhysicsObject* physics, RValue* v) {
        const double number = Variable_ToNumber(v);
        physics->body->SetLinearDamping(static_cast<float>(number));
    });
}
VARIABLE_GETTER(GV_PhyBullet)
{
    return ReadBody(self, out, [](b2Body* body) { return body->IsBullet() ? 1.0 : 0.0; });
}
VARIABLE_SETTER(SV_PhyBullet)
{
    // In Box2D a bullet body also gets continuous collision against other dynamic bodies, which
    // stops fast ones from passing through each other but costs more time per step.
    return WriteBody(self, Needs::Body, value,
                     [](CPhysicsObject* physics, RValue* v) { physics->body->SetBullet(Variable_FlagC(v)); });
}
VARIABLE_GETTER(GV_PhyFixedRotation)
{
    return ReadBody(self, out, [](b2Body* body) { return body->IsFixedRotation() ? 1.0 : 0.0; });
}
VARIABLE_SETTER(SV_PhyFixedRotation)
{
    // When the flag changes, Box2D also zeroes the angular velocity and recomputes the mass data.
    // A script that sets both should therefore write phy_angular_velocity after this one.
    return WriteBody(self, Needs::Body, value,
                     [](CPhysicsObject* physics, RValue* v) { physics->body->SetFixedRotation(Variable_FlagC(v)); });
}
// Box2D calls a body taking part in the simulation enabled.
VARIABLE_GETTER(GV_PhyActive)
{
    return ReadBody(self, out, [](b2Body* body) { return body->IsEnabled() ? 1.0 : 0.0; });
}
VARIABLE_SETTER(SV_PhyActive)
{
    // Box2D asserts that the world is not locked when a body is enabled or disabled, so this must
    // not run from inside a world step. Disabling also destroys the body's contacts.
    return WriteBody(self, Needs::Body, value,
                     [](CPhysicsObject* physics, RValue* v) { physics->body->SetEnabled(Variable_FlagC(v)); });
}
VARIABLE_GETTER(GV_PhyMass)
{
    return ReadBody(self, out, [](b2Body* body) { return body->GetMass(); });
}
// About the body's origin: the inertia about the centre plus the mass moved out to the local centre.
VARIABLE_GETTER(GV_PhyInertia)
{
    // With a mass of 2, an inertia of 1 about the centre and a local centre 3 metres from the
    // origin, this gives 1 + 2 * 9 = 19.
    return ReadBody(self, out, [](b2Body* body) { return body->GetInertia(); });
}
VARIABLE_GETTER(GV_PhyDynamic)
{
    // A static body reads 0 here and 0 in GV_PhyKinematic as well; that pair of zeros is how a
    // script can recognise one.
    return ReadBody(self, out, [](b2Body* body) { return body->GetType() == b2_dynamicBody ? 1.0 : 0.0; });
}
VARIABLE_GETTER(GV_PhyKinematic)
{
    return ReadBody(self, out, [](b2Body* body) { return body->GetType() == b2_kinematicBody ? 1.0 : 0.0; });
}
VARIABLE_GETTER(GV_PhySleeping)
{
    // Box2D keeps the opposite flag, so awake maps to 0 and asleep to 1.
    return ReadBody(self, out, [](b2Body* body) { return body->IsAwake() ? 0.0 : 1.0; });
}

// Positions and velocities in pixels.

VARIABLE_GETTER(GV_PhyPositionX)
{
    // This is the body's origin. The centre of mass is read by GV_PhyComX and differs whenever the
    // local centre is not zero.
    return ReadWorld(self, out, [](b2Body* body, float scale) { return body->GetPosition().x / scale; });
}
VARIABLE_SETTER(SV_PhyPositionX)
{
    return WriteBody(self, Needs::RoomWorld, value, [](CPhysicsObject* physics, RValue* v) {
        const double number = Variable_ToNumber(v);
        const float scale = Run_CurrentRoom->physicsWorld->pixelsToMetres;
        // SetPosition takes both coordinates in metres, so the other one is read back from the
        // body unconverted. With a scale of 0.1, writing 50 moves the body to x = 5 metres and
        // leaves y alone. The product is formed as a double and narrowed once at the end.
        physics->SetPosition(static_cast<float>(number * scale), physics->body->GetPosition().y);
    });
}
VARIABLE_GETTER(GV_PhyPositionY)
{
    return ReadWorld(self, out, [](b2Body* body, float scale) { return body->GetPosition().y / scale; });
}
VARIABLE_SETTER(SV_PhyPositionY)
{
    return WriteBody(self, Needs::RoomWorld, value, [](CPhysicsObject* physics, RValue* v) {
        const double number = Variable_ToNumber(v);
        const float scale = Run_CurrentRoom->physicsWorld->pixelsToMetres;
        // The mirror of the x setter: x is passed back unchanged and only y is scaled.
        physics->SetPosition(physics->body->GetPosition().x, static_cast<float>(number * scale));
    });
}
VARIABLE_GETTER(GV_PhyPositionXprevious)
{
    CInstance* instance = self;
    // The earlier position is kept on the physics object, not on the Box2D body, so the body
    // argument goes unused. It is held in metres like the live one, hence the same division.
    // ReadWorld calls this only with a body present, which means physicsObject is not null.
    return ReadWorld(self, out, [instance](b2Body*, float scale) { return instance->physicsObject->previousX / scale; });
}
VARIABLE_GETTER(GV_PhyPositionYprevious)
{
    CInstance* instance = self;
    return ReadWorld(self, out, [instance](b2Body*, float scale) { return instance->physicsObject->previousY / scale; });
}
VARIABLE_GETTER(GV_PhyComX)
{
    // The centre of mass in world space moves around the origin as the body turns, so this can
    // change while phy_position_x stays the same.
    return ReadWorld(self, out, [](b2Body* body, float scale) { return body->GetWorldCenter().x / scale; });
}
VARIABLE_GETTER(GV_PhyComY)
{
    return ReadWorld(self, out, [](b2Body* body, float scale) { return body->GetWorldCenter().y / scale; });
}
VARIABLE_GETTER(GV_PhyLinearVelocityX)
{
    // In pixels per second. GV_PhySpeedX reports the same velocity per step.
    return ReadWorld(self, out, [](b2Body* body, float scale) { return body->GetLinearVelocity().x / scale; });
}
VARIABLE_SETTER(SV_PhyLinearVelocityX)
{
    return WriteBody(self, Needs::RoomWorld, value, [](CPhysicsObject* physics, RValue* v) {
        const double number = Variable_ToNumber(v);
        const float scale = Run_CurrentRoom->physicsWorld->pixelsToMetres;
        // Velocity is set as a whole vector, so the y part is read back to keep it. Only the x
        // part is converted from pixels to metres.
        physics->SetLinearVelocity(static_cast<float>(number * scale), physics->body->GetLinearVelocity().y);
    });
}
VARIABLE_GETTER(GV_PhyLinearVelocityY)
{
    return ReadWorld(self, out, [](b2Body* body, float scale) { return body->GetLinearVelocity().y / scale; });
}
VARIABLE_SETTER(SV_PhyLinearVelocityY)
{
    return WriteBody(self, Needs::RoomWorld, value, [](CPhysicsObject* physics, RValue* v) {
        const double number = Variable_ToNumber(v);
        const float scale = Run_CurrentRoom->physicsWorld->pixelsToMetres;
        physics->SetLinearVelocity(physics->body->GetLinearVelocity().x, static_cast<float>(number * scale));
    });
}
VARIABLE_GETTER(GV_PhySpeedX)
{
    // At a scale of 0.1 and 60 steps per second, 12 metres per second is 120 pixels per second,
    // which reads as 2 pixels per step.
    return ReadWorld(self, out,
                     [](b2Body* body, float scale) { return body->GetLinearVelocity().x / scale / StepsPerSecond(); });
}
VARIABLE_SETTER(SV_PhySpeedX)
{
    return WriteBody(self, Needs::RoomWorld, value, [](CPhysicsObject* physics, RValue* v) {
        const double number = Variable_ToNumber(v);
        const float scale = Run_CurrentRoom->physicsWorld->pixelsToMetres;
        // Undoes the getter's two divisions: writing 2 at a scale of 0.1 and 60 steps per second
        // sets 2 * 0.1 * 60 = 12 metres per second. The velocity stays at 12 if the game speed
        // changes later, so phy_speed_x then reads differently.
        physics->SetLinearVelocity(static_cast<float>(number * scale * StepsPerSecond()),
                                   physics->body->GetLinearVelocity().y);
    });
}
VARIABLE_GETTER(GV_PhySpeedY)
{
    return ReadWorld(self, out,
                     [](b2Body* body, float scale) { return body->GetLinearVelocity().y / scale / StepsPerSecond(); });
}
VARIABLE_SETTER(SV_PhySpeedY)
{
    return WriteBody(self, Needs::RoomWorld, value, [](CPhysicsObject* physics, RValue* v) {
        const double number = Variable_ToNumber(v);
        const float scale = Run_CurrentRoom->physicsWorld->pixelsToMetres;
        physics->SetLinearVelocity(physics->body->GetLinearVelocity().x,
                                   static_cast<float>(number * scale * StepsPerSecond()));
    });
}
VARIABLE_GETTER(GV_PhySpeed)
{
    return ReadWorld(self, out, [](b2Body* body, float scale) {
        // Each component is narrowed to f32 before it is squared, so the root is taken in f32 too.
        // Components of 3 and 4 pixels per step give 5. The result has no sign or direction.
        const auto sx = static_cast<float>(body->GetLinearVelocity().x / scale / StepsPerSecond());
        const auto sy = static_cast<float>(body->GetLinearVelocity().y / scale / StepsPerSecond());
        return std::sqrt(sx * sx + sy * sy);
    });
}

// The contact of the collision being reported; the instance need not have a body.

VARIABLE_GETTER(GV_PhyCollisionPoints)
{
    // Only the world is required. Without one the count is undefined and not 0, so a script
    // comparing it with a number must allow for that.
    CPhysicsWorld* world = CurrentWorld();
    if (world == nullptr) {
        RValue_SetUndefined(out);
        return true;
    }
    return ReturnReal(out, world->GetCollisionPointCount(self));
}
// The two flags are normal and yAxis, in that order. Each name string has to match the variable it
// serves, because it appears in the message for a negative index.
VARIABLE_GETTER(GV_PhyCollisionX) { return ReadContact(self, index, out, "phy_collision_x", false, false); }
VARIABLE_GETTER(GV_PhyCollisionY) { return ReadContact(self, index, out, "phy_collision_y", false, true); }
VARIABLE_GETTER(GV_PhyColNormalX) { return ReadContact(self, index, out, "phy_col_normal_x", true, false); }
VARIABLE_GETTER(GV_PhyColNormalY) { return ReadContact(self, index, out, "phy_col_normal_y", true, true); }
