// Physics worlds and the bodies of instances.
#include "Files/AssetModel/Physics/CPhysicsWorld.h"

#include "Files/AssetModel/Physics/CPhysicsFixture.h"
#include "Files/AssetModel/Physics/CPhysicsObject.h"
#include "Files/Code/Script.h"

CPhysicsWorld::CPhysicsWorld(float scale, int32_t speed) : pixelsToMetres(scale), updateSpeed(speed) {}

CPhysicsWorld::~CPhysicsWorld() = default;

CPhysicsObject* CPhysicsWorld::CreateBody(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY,
                                          bool /*flag*/)
{
    if (fixture == nullptr || instance == nullptr) {
        return nullptr;
    }
    auto* object = new CPhysicsObject(this, fixture->id, instance, offsetX, offsetY);
    object->positionX = instance->x + offsetX;
    object->positionY = instance->y + offsetY;
    ++bodyCount;
    return object;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object)
{
    if (object != nullptr && object->world == this) {
        object->world = nullptr;
        --bodyCount;
    }
}

void CPhysicsWorld::SetGravity(float x, float y)
{
    gravityX = x;
    gravityY = y;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* /*instance*/) const
{
    return 0;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* /*instance*/, int32_t /*point*/, float* /*x*/, float* /*y*/) const
{
    return false;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* /*instance*/, int32_t /*point*/, float* /*x*/, float* /*y*/) const
{
    return false;
}
