// Physics objects: an instance's body leaves its world when the object is destroyed.
#include "Files/AssetModel/Physics/CPhysicsObject.h"

#include "Files/AssetModel/Physics/CPhysicsWorld.h"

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
