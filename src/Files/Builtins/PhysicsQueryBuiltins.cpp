// The physics family's query rows: physics_test_overlap, physics_remove_fixture and physics_raycast with its hit structs.
#include "Files/Builtins/PhysicsQueryBuiltins.h"

#include "Files/AssetModel/Physics/CPhysicsObject.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/AssetModel/Physics/PhysicsAngles.h"
#include "Files/Builtins/PhysicsBuiltinSupport.h"

namespace {

// physics_test_overlap's object argument for the caller's own instance.
constexpr int32_t kOwnInstance = -1;
// physics_raycast's arguments: the ray and the targets, then the optional all-hits switch and
// maximum fraction.
constexpr int kRaycastRequired = 5;
constexpr int kRaycastAllHits = 5;
constexpr int kRaycastMaxFraction = 6;
constexpr float kWholeRay = 1.0f;
// A ray cast skips instances carrying both of these marks.
constexpr uint32_t kRaycastSkipped = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_EXCLUDED;

// Pairs the physics result with the id of the instance it came from, so a hit can be kept after
// the target walk has moved on.
struct RayHit {
    PhysicsRayHit hit;
    int32_t instance = 0;
};

// The ray in pixels, as read.
struct Ray {
    double x1, y1, x2, y2;
    // A limit on the ray as a fraction of its full length: 0.5 tests only the first half, while
    // the end point stays as given.
    float maxFraction;
};

// An argument passed as undefined counts as absent, so a script can skip the all-hits switch and
// still give a maximum fraction. The count is tested first so that args is not read past its end.
bool Present(int argc, RValue* args, int index)
{
    return argc > index && args[index].Kind() != KIND_UNDEFINED;
}

// The hit struct stored at the result array's length (the result made an array when it is none).
void AppendHit(RValue& result, const Ray& ray, const RayHit& found)
{
    // The array is made on the first hit only. Later calls for the same result find it and append,
    // which is how the all-hits mode collects its list.
    if (result.Kind() != KIND_ARRAY || result.arr == nullptr) {
        Script_ReturnNewArray(result);
    }
    RValue hit = RValue_MakeUndefined();
    KVObjectBase* members = Struct_Create(&hit);
    const double fraction = found.hit.fraction;
    members->AddReal("normalX", found.hit.normalX);
    members->AddReal("normalY", found.hit.normalY);
    // The hit point is interpolated from the pixel end points rather than converted back from
    // metres. With x1 = 100, x2 = 300 and a fraction of 0.25 it is 150.
    members->AddReal("hitpointX", ray.x1 + (ray.x2 - ray.x1) * fraction);
    members->AddReal("hitpointY", ray.y1 + (ray.y2 - ray.y1) * fraction);
    members->AddReal("fraction", fraction);
    members->AddInt("instance", found.instance);
    Script_ArrayPush(result, hit);
    // The local is freed only after the push, which reads the struct out of it.
    RValue_Free(&hit);
}

// The targets of the ids argument: one target, or each element of an array of targets.
template <class Visit>
void ForEachRayTarget(RValue* ids, CInstance* self, CInstance* other, Visit visit)
{
    // Self and other go along to the iterator so that a target can be resolved relative to the
    // calling event.
    const auto walk = [&](int32_t target) {
        CInstanceIterator instances;
        instances.Init(target, Instance_AsObject(self), Instance_AsObject(other), false);
        for (KVObjectBase* object = instances.Current(); object != nullptr; instances.Next(), object = instances.Current()) {
            if (object->kind != OBJECT_KIND_INSTANCE) {
                continue;
            }
            CInstance* instance = Object_AsInstance(object);
            // An instance with just one of the two marks is still tested. The body check is what
            // lets the visitor use physicsObject without a null test of its own.
            if ((instance->instanceFlags & kRaycastSkipped) != kRaycastSkipped && instance->physicsObject != nullptr) {
                visit(instance);
            }
        }
    };
    if (ids->Kind() != KIND_ARRAY) {
        walk(KVGetInt32(ids, 0));
        return;
    }
    RefArray* targets = ids->arr;
    // A null array has no targets, and each element is read as if it were a one-entry argument
    // list.
    for (int32_t i = 0; targets != nullptr && i < RefArray_Length(targets); ++i) {
        walk(KVGetInt32(RefArray_ElementAt(targets, i), 0));
    }
}

}  // namespace

BUILTIN_FUNCTION(F_PhysicsTestOverlap)
{
    // The answer is zero from the start, so the error returns and a walk that finds no overlap
    // need not set it.
    Script_ReturnReal(result, 0.0);
    CInstance* caller = Instance_IfInstance(self);
    // This check stays ahead of the target code, which uses caller without testing it.
    if (Physics_SelfObject(self) == nullptr) {
        VM_ErrorText(PHYSICS_ERROR_NO_BODY);
        return;
    }
    const CPhysicsWorld* world = Physics_WorldOrError();
    if (world == nullptr) {
        return;
    }
    // Positions arrive in pixels and are multiplied into metres, so at a scale of 0.1 an x of 250
    // is tested at 25.
    const float scale = world->pixelsToMetres;
    const float x = KVGetFloat(args, 0) * scale;
    const float y = KVGetFloat(args, 1) * scale;
    const float angle = KVGetFloat(args, 2) * PHYSICS_RADIANS_PER_DEGREE;
    const int32_t object = KVGetInt32(args, 3);
    const int32_t target = object == kOwnInstance ? caller->id : object;
    // The callback returns false to go on to the next instance and true once an overlap has
    // settled the answer.
    Physics_ForEachTarget(target, self, other, [&](CInstance* instance) {
        if (!world->TestOverlap(caller, instance, x, y, angle)) {
            return false;
        }
        Script_ReturnReal(result, 1.0);
        return true;
    });
}

BUILTIN_FUNCTION(F_PhysicsRemoveFixture)
{
    // Three answers are possible: -1 when no world exists or no target has a body, 0 when the
    // deciding body did not remove the binding, and 1 when it did.
    Script_ReturnReal(result, -1.0);
    if (Physics_CurrentWorld() == nullptr) {
        VM_ErrorText(PHYSICS_ERROR_BIND_NO_WORLD);
        return;
    }
    const int32_t binding = KVGetInt32(args, 1);
    Physics_ForEachTarget(KVGetInt32(args, 0), self, other, [&](CInstance* instance) {
        // The last instance with a body decides.
        if (instance->physicsObject != nullptr) {
            Script_ReturnReal(result, instance->physicsObject->RemoveFixture(binding) ? 1.0 : 0.0);
        }
        return false;
    });
}

// Casts one ray at each target's body in turn. The result is written only by AppendHit, so a ray
// that meets nothing leaves it as it was on entry instead of giving an empty array.
BUILTIN_FUNCTION(F_PhysicsRaycast)
{
    if (Physics_WorldOrError("physics_raycast") == nullptr) {
        return;
    }
    if (argc < kRaycastRequired) {
        VM_ErrorText("physics_raycast() :: must have at least 5 parameters");
        return;
    }
    // The ends are kept as doubles for the hit point calculation and narrowed to float only for
    // the cast itself.
    Ray ray{KVGetReal(args, 0), KVGetReal(args, 1), KVGetReal(args, 2), KVGetReal(args, 3), kWholeRay};
    const bool allHits = Present(argc, args, kRaycastAllHits) && KVGetBool(args, kRaycastAllHits);
    if (Present(argc, args, kRaycastMaxFraction)) {
        ray.maxFraction = KVGetFloat(args, kRaycastMaxFraction);
    }
    // Its hit.hit member tells whether a hit has been kept yet, so the first one is taken whatever
    // its fraction. Later ones must be strictly closer: fractions 0.6, 0.4 and 0.4 leave the
    // second, so a tie goes to the earlier target.
    RayHit nearest;
    ForEachRayTarget(&args[4], self, other, [&](CInstance* instance) {
        const PhysicsRayHit hit =
            instance->physicsObject->RayCast(static_cast<float>(ray.x1), static_cast<float>(ray.y1),
                                             static_cast<float>(ray.x2), static_cast<float>(ray.y2), ray.maxFraction);
        if (!hit.hit) {
            return;
        }
        // Hits are stored in the order the targets are walked, not by distance, and an instance
        // reached through two array elements is stored twice.
        if (allHits) {
            AppendHit(result, ray, RayHit{hit, instance->id});
        } else if (!nearest.hit.hit || hit.fraction < nearest.hit.fraction) {
            nearest = RayHit{hit, instance->id};
        }
    });
    // In all-hits mode everything is already in the result, so only the nearest-hit mode appends
    // here, giving an array of one struct.
    if (!allHits && nearest.hit.hit) {
        AppendHit(result, ray, nearest);
    }
}
