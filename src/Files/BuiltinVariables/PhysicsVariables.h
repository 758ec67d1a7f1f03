// Getters and setters of the physics variables of the instance's body and the room's world.
#pragma once

#include "Files/BuiltinVariables/VariableAccessors.h"

// Declares the accessor functions through which scripts read and write an instance's physics body.
// A getter leaves its answer in an output value and a setter applies the value it is given; both
// return false only after raising an error. Variables with a getter alone, such as mass, centre of
// mass and the contact data, cannot be written through these functions. Quantities involving
// length also depend on the current room's physics world, which supplies the scale between pixels
// and metres.
VARIABLE_GETTER(GV_PhyRotation);
VARIABLE_SETTER(SV_PhyRotation);
VARIABLE_GETTER(GV_PhyPositionX);
VARIABLE_SETTER(SV_PhyPositionX);
VARIABLE_GETTER(GV_PhyPositionY);
VARIABLE_SETTER(SV_PhyPositionY);
VARIABLE_GETTER(GV_PhyAngularVelocity);
VARIABLE_SETTER(SV_PhyAngularVelocity);
VARIABLE_GETTER(GV_PhyLinearVelocityX);
VARIABLE_SETTER(SV_PhyLinearVelocityX);
VARIABLE_GETTER(GV_PhyLinearVelocityY);
VARIABLE_SETTER(SV_PhyLinearVelocityY);
VARIABLE_GETTER(GV_PhySpeedX);
VARIABLE_SETTER(SV_PhySpeedX);
VARIABLE_GETTER(GV_PhySpeedY);
VARIABLE_SETTER(SV_PhySpeedY);
VARIABLE_GETTER(GV_PhyAngularDamping);
VARIABLE_SETTER(SV_PhyAngularDamping);
VARIABLE_GETTER(GV_PhyLinearDamping);
VARIABLE_SETTER(SV_PhyLinearDamping);
VARIABLE_GETTER(GV_PhyBullet);
VARIABLE_SETTER(SV_PhyBullet);
VARIABLE_GETTER(GV_PhyFixedRotation);
VARIABLE_SETTER(SV_PhyFixedRotation);
VARIABLE_GETTER(GV_PhyActive);
VARIABLE_SETTER(SV_PhyActive);
VARIABLE_GETTER(GV_PhyMass);
VARIABLE_GETTER(GV_PhyInertia);
VARIABLE_GETTER(GV_PhyComX);
VARIABLE_GETTER(GV_PhyComY);
VARIABLE_GETTER(GV_PhySpeed);
VARIABLE_GETTER(GV_PhyDynamic);
VARIABLE_GETTER(GV_PhyKinematic);
VARIABLE_GETTER(GV_PhySleeping);
VARIABLE_GETTER(GV_PhyPositionXprevious);
VARIABLE_GETTER(GV_PhyPositionYprevious);
VARIABLE_GETTER(GV_PhyCollisionPoints);
VARIABLE_GETTER(GV_PhyCollisionX);
VARIABLE_GETTER(GV_PhyCollisionY);
VARIABLE_GETTER(GV_PhyColNormalX);
VARIABLE_GETTER(GV_PhyColNormalY);
