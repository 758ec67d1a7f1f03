// Physics objects: an instance's body leaves its world when the object is destroyed.
#include "Files/AssetModel/Physics/CPhysicsObject.h"

#include "Files/AssetModel/Physics/CPhysicsWorld.h"

#include <box2d/box2d.h>

CPhysicsObject::CPhysicsObject(CPhysicsWorld* owner, int32_t fixture, CInstance* body, float ox, float oy)
    : world(owner), fixtureId(fixture), instance(body), offsetX(ox), offsetY(oy)
{
}

CPhysicsObject::~CPhysicsObject()
{
    if (world != nullptr) {
        world->DestroyBody(this);
    }
}

void CPhysicsObject::SetPosition(float x, float y)
{
    if (body == nullptr) {
        return;
    }
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float x, float y)
{
    if (body == nullptr) {
        return;
    }
    const bool moving = x != 0.0f || y != 0.0f;
    if (moving && body->GetType() == b2_staticBody) {
        body->SetType(b2_kinematicBody);
    }
    if (body->GetType() != b2_staticBody) {
        if (moving) {
            body->SetAwake(true);
        }
        body->SetLinearVelocity(b2Vec2(x, y));
    }
    body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float radians)
{
    if (body == nullptr) {
        return;
    }
    body->SetTransform(body->GetPosition(), radians);
    body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float radians)
{
    if (body == nullptr) {
        return;
    }
    if (body->GetType() != b2_staticBody) {
        if (radians != 0.0f) {
            body->SetAwake(true);
        }
        body->SetAngularVelocity(radians);
    }
    body->SetAwake(true);
}
