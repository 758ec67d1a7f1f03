// CInstance physics: the body an instance of a physics object takes from its object's physics block.
#include "Files/Code/Instance/CInstance.h"

#include <cmath>

#include "Files/AssetModel/Physics/CPhysicsFixture.h"
#include "Files/AssetModel/Physics/CPhysicsObject.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Platform/Console.h"

namespace {

// Image scales of a circle body must agree this closely (the circle cannot be stretched).
constexpr float kCircleScaleTolerance = 0.0001f;

// Object shape kinds of the physics block.
constexpr int32_t kShapeCircle = 0;
constexpr int32_t kShapeBox = 1;
constexpr int32_t kShapePolygon = 2;

// The short-lived template of one binding, deleted however the binding ends (a raise may throw).
class TemplateScope {
public:
    TemplateScope() : m_fixture(PhysicsFixture_Create()) {}
    ~TemplateScope() { PhysicsFixture_Delete(m_fixture->id); }
    TemplateScope(const TemplateScope&) = delete;
    TemplateScope& operator=(const TemplateScope&) = delete;
    CPhysicsFixture* operator->() const { return m_fixture; }
    CPhysicsFixture* Get() const { return m_fixture; }

private:
    CPhysicsFixture* m_fixture;
};

}  // namespace

void CInstance::DestroyPhysicsObject()
{
    delete physicsObject;
    physicsObject = nullptr;
}

void CInstance::CreatePhysicsFixture(CRoom* room)
{
    if (object == nullptr || !object->UsesPhysics() || !Sprite_Exists(spriteIndex) || room == nullptr ||
        room->physicsWorld == nullptr) {
        return;
    }
    CPhysicsWorld* world = room->physicsWorld;
    const char* name = object->name != nullptr ? object->name : "";
    if (object->pointCount <= 0 || object->shapePoints == nullptr) {
        ErrorConsole->Output("Physics data with no vertices found, ignoring\n");
        return;
    }
    const float scale = world->pixelsToMetres;
    const float* points = object->shapePoints;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    TemplateScope fixture;
    if (object->shapeKind == kShapeCircle) {
        if (object->pointCount < 2) {
            VM_Error("Corrupt shape data for %s\n", name);
            return;
        }
        if (!(std::fabs(imageXScale - imageYScale) < kCircleScaleTolerance)) {
            VM_Error("Image scale for physics object using circle collision should not vary across axes: %s\n", name);
            return;
        }
        offsetX = -points[0] * imageXScale;
        offsetY = -points[1] * imageXScale;
        // A mirrored instance keeps a real radius: a negative one turns the body's box inside out.
        fixture->SetCircleShape(points[2] * scale * std::fabs(imageXScale));
    } else if (object->shapeKind == kShapeBox || object->shapeKind == kShapePolygon) {
        fixture->SetPolygonShape();
        // A mirrored outline keeps its winding when walked backwards.
        const bool mirrored = imageXScale * imageYScale < 0.0f;
        for (int32_t i = 0; i < object->pointCount; ++i) {
            const int32_t k = mirrored ? object->pointCount - 1 - i : i;
            fixture->AddPoint(points[2 * k] * scale * imageXScale, points[2 * k + 1] * scale * imageYScale);
        }
    }
    b2FixtureDef& definition = fixture->definition;
    definition.density = object->density;
    definition.restitution = object->restitution;
    definition.friction = object->friction;
    definition.isSensor = object->sensor;
    definition.userData.groupIndex = static_cast<int16_t>(object->collisionGroup);
    fixture->linearDamping = object->linearDamping;
    fixture->angularDamping = object->angularDamping;
    fixture->awake = object->awake;
    fixture->kinematic = object->kinematic;
    world->BindFixture(fixture.Get(), this, offsetX, offsetY, true);
}

void CInstance::RecreatePhysicsBody(CRoom* room)
{
    DestroyPhysicsObject();
    if (object != nullptr && object->UsesPhysics()) {
        CreatePhysicsFixture(room);
    }
}
