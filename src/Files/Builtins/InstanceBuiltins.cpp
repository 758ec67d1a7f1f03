// The instance built-ins over the running room: they resolve targets, call the commands and give instance references.
#include "Files/Builtins/InstanceBuiltins.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/CObject.h"
#include "Files/Option/Options.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/InstanceActivation.h"
#include "Files/Run/InstanceDestroy.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/Run_Command.h"

namespace {

// The object reference tag: its index names an object target.
constexpr uint32_t kObjectRefTag = 0x01000000;
// What instance_create_depth gives when nothing was made (not noone).
constexpr int32_t kCreateFailedId = -1;

// Null becomes a reference to noone, so scripts get an instance reference either way.
void ReturnInstance(RValue& result, const CInstance* instance)
{
    result = RValue_MakeRef(INSTANCE_REF_TAG, instance != nullptr ? instance->id : INSTANCE_NOONE);
}

// Structs share KIND_OBJECT with instances, so the object's own kind must be checked before a cast
// to CInstance.
bool IsInstanceValue(const RValue& value)
{
    return value.Kind() == KIND_OBJECT && value.obj != nullptr && value.obj->kind == OBJECT_KIND_INSTANCE;
}

// The kind is tested before the cast, since an iterator or a caller can supply a struct, which has
// no instance flags. One bit of the INSTANCE_FLAGS_INACTIVE mask is enough to make an instance
// inactive.
bool IsActive(const KVObjectBase* object)
{
    return object != nullptr && object->kind == OBJECT_KIND_INSTANCE &&
           (static_cast<const CInstance*>(object)->instanceFlags & INSTANCE_FLAGS_INACTIVE) == 0;
}

bool IsActiveInstance(const CInstance* instance)
{
    // The cast only satisfies Instance_AsObject's parameter; IsActive takes the object as const.
    return instance != nullptr && IsActive(Instance_AsObject(const_cast<CInstance*>(instance)));
}

// The n-th active instance the target names (from 0), or null.
CInstance* FindActive(int32_t target, CInstance* self, CInstance* other, int32_t n)
{
    // Without this, a negative n would walk all the instances and count further away from 0.
    if (n < 0) {
        return nullptr;
    }
    CInstanceIterator walk;
    walk.Init(target, Instance_AsObject(self), Instance_AsObject(other), false);
    for (KVObjectBase* object = walk.Current(); object != nullptr; walk.Next(), object = walk.Current()) {
        // IsActive comes first, so inactive instances do not use up the count. For n = 1 over
        // active A, inactive B and active C, A lowers n to 0, B is passed over and C is returned.
        if (IsActive(object) && n-- == 0) {
            return static_cast<CInstance*>(object);
        }
    }
    return nullptr;
}

// The optional fifth argument of the create built-ins: a struct, or none.
KVObjectBase* ReadCreateStruct(int argc, RValue* args)
{
    // The count is tested first because args[4] may only be read when it was passed.
    if (argc <= 4 || args[4].Kind() == KIND_UNDEFINED) {
        return nullptr;
    }
    if (args[4].Kind() == KIND_OBJECT && args[4].obj != nullptr) {
        return args[4].obj;
    }
    VM_Error("argument 5 needs to be a struct");
    return nullptr;
}

// Shared by the script built-in and the compiled-code entry, which differ only in how a value that
// is not an instance becomes a number: readAsInt picks RValue_ToInt32, otherwise KVGetInt32 is
// used.
void DestroyTarget(CInstance* self, CInstance* other, const RValue* first, bool performEvents, bool readAsInt)
{
    // Without a first argument the target stays -1, the caller itself.
    int32_t target = -1;
    if (first != nullptr) {
        target = IsInstanceValue(*first) ? static_cast<CInstance*>(first->obj)->id
                 : readAsInt             ? RValue_ToInt32(first)
                                         : KVGetInt32(const_cast<RValue*>(first), 0);
    }
    Instance_Destroy(self, other, target, performEvents, false);
}

// The space argument at exactly spaceCount arguments, else the caller's (or the running code's).
int32_t ReadSpace(CInstance* self, int argc, RValue* args, int spaceCount)
{
    // The space is the last of exactly spaceCount arguments. With spaceCount 2 it is args[1], and
    // a call with one or three arguments uses the caller's space.
    return argc == spaceCount ? KVGetInt32(args, spaceCount - 1) : CollisionTree_IndexOf(Instance_IfInstance(self));
}

// Neither destroyed nor pending a rollback destroy.
bool NotGone(const CInstance* instance)
{
    // Being deactivated does not count as gone, which is what lets KeepCaller and
    // instance_activate_object bring such an instance back.
    return (instance->instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_EXCLUDED)) == 0;
}

ActivationRegion ReadRegion(RValue* args)
{
    const float left = KVGetFloat(args, 0);
    const float top = KVGetFloat(args, 1);
    // Scripts pass a width and height, while the region stores edges: left 10 and width 50 give
    // right 60. The last value chooses between acting inside and outside the region.
    return ActivationRegion{left, top, left + KVGetFloat(args, 2), top + KVGetFloat(args, 3), KVGetBool(args, 4)};
}

// A caller that asked to be left alone is active again.
void KeepCaller(CInstance* self, bool notme)
{
    // Code may run without an instance as its caller, so null must be expected here.
    CInstance* caller = Instance_IfInstance(self);
    if (notme && caller != nullptr && NotGone(caller)) {
        caller->Activate();
    }
}

// Sprite-less instances are decided by their position.
void ActivateRegionCallback(CInstance* instance, const ActivationRegion* region)
{
    bool outside = false;
    // A mask alone is enough for the box test, even when the instance has no sprite of its own.
    if (Sprite_Exists(instance->spriteIndex) || Sprite_Exists(instance->maskIndex)) {
        outside = Activation_BoxOutside(instance, *region);
    } else {
        // The comparisons are strict, so a point exactly on an edge is inside: with right 60, x =
        // 60 is inside and x = 61 is outside.
        outside = region->top > instance->y || instance->x > region->right || region->left > instance->x ||
                  instance->y > region->bottom;
    }
    // The inequality covers both modes. With region->inside true it takes instances that are not
    // outside; with false it takes those that are.
    if (outside != region->inside && Activation_IsCandidate(instance)) {
        instance->Activate();
    }
}

}  // namespace

BUILTIN_FUNCTION(F_InstanceDeactivateAll)
{
    // The list is fetched once before the loop, so each instance's flags are looked at again just
    // before it is deactivated.
    for (CInstance* instance : Instance_ListActiveInSpace(ReadSpace(self, argc, args, 2))) {
        if ((instance->instanceFlags & INSTANCE_FLAGS_INACTIVE) == 0) {
            instance->Deactivate();
        }
    }
    // The caller is deactivated with the rest and then brought back if the first argument asks for
    // it.
    KeepCaller(self, KVGetBool(args, 0));
}

BUILTIN_FUNCTION(F_InstanceDeactivateObject)
{
    const int32_t space = ReadSpace(self, argc, args, 2);
    CInstanceIterator walk;
    walk.Init(KVGetInt32(args, 0), Instance_AsObject(self), Instance_AsObject(other), false);
    // Matches are gathered first and deactivated afterwards, so the iterator never walks over
    // instances that are changing state beneath it.
    std::vector<CInstance*> found;
    for (KVObjectBase* object = walk.Current(); object != nullptr; walk.Next(), object = walk.Current()) {
        if (IsActive(object) && CollisionTree_InTree(static_cast<CInstance*>(object), space)) {
            found.push_back(static_cast<CInstance*>(object));
        }
    }
    for (CInstance* instance : found) {
        instance->Deactivate();
    }
}

BUILTIN_FUNCTION(F_InstanceDeactivateRegion)
{
    const ActivationRegion region = ReadRegion(args);
    for (CInstance* instance : Instance_ListActiveInSpace(ReadSpace(self, argc, args, 7))) {
        // Uses the box test for every instance; the fallback to the position in
        // ActivateRegionCallback does not apply here.
        if (Activation_BoxOutside(instance, region) != region.inside) {
            instance->Deactivate();
        }
    }
    CInstance* caller = Instance_IfInstance(self);
    // The caller needs restoring only if it is now deactivated; a caller the region spared is left
    // alone.
    if (caller != nullptr && caller->HasFlag(INSTANCE_FLAG_DEACTIVATED)) {
        KeepCaller(self, KVGetBool(args, 5));
    }
}

BUILTIN_FUNCTION(F_InstanceActivateAll)
{
    for (CInstance* instance : Instance_ListDeactivatedInSpace(ReadSpace(self, argc, args, 1), nullptr, nullptr)) {
        if (Activation_IsCandidate(instance)) {
            // The change is noted while the instance still carries its deactivated flag. This loop
            // clears the flag directly instead of calling Activate.
            Run_NoteActivationChange(instance);
            instance->SetDeactivatedFlag(false);
        }
    }
}

BUILTIN_FUNCTION(F_InstanceActivateObject)
{
    const int32_t target = KVGetInt32(args, 0);
    // -1 is the caller and -2 the other instance. Both are handled without a search, so the space
    // argument plays no part for them.
    if (target == -1 || target == -2) {
        CInstance* named = Instance_IfInstance(target == -1 ? self : other);
        if (named != nullptr && NotGone(named)) {
            named->Activate();
        }
        return;
    }
    // Numbers from INSTANCE_ID_BASE up are instance ids, so one lookup replaces the search, again
    // without regard to the space.
    if (target >= INSTANCE_ID_BASE) {
        CInstance* named = Instance_Find(target);
        if (named != nullptr && Activation_IsCandidate(named)) {
            named->Activate();
        }
        return;
    }
    // -3 means all instances. Other negative numbers, such as -4, name nothing.
    if (target != -3 && target < 0) {
        return;
    }
    for (CInstance* instance : Instance_ListDeactivatedInSpace(ReadSpace(self, argc, args, 2), nullptr, nullptr)) {
        // Children of the named object match too. An instance without its object pointer can only
        // be compared by its exact object index.
        const bool named = target == -3 || (instance->object != nullptr ? instance->object->IsOrDescendsFrom(target)
                                                                        : instance->objectIndex == target);
        if (named && Activation_IsCandidate(instance)) {
            instance->Activate();
        }
    }
}

BUILTIN_FUNCTION(F_InstanceActivateRegion)
{
    const ActivationRegion region = ReadRegion(args);
    // The callback does the work on each listed instance, so the returned list is not needed.
    Instance_ListDeactivatedInSpace(ReadSpace(self, argc, args, 6), &ActivateRegionCallback, &region);
}

BUILTIN_FUNCTION(F_InstanceFind)
{
    ReturnInstance(result, FindActive(KVGetInt32(args, 0), self, other, KVGetInt32(args, 1)));
}

BUILTIN_FUNCTION(F_InstanceExists)
{
    // Set first, so each early return below means that the instance does not exist.
    Script_ReturnBool(result, false);
    const RValue& value = args[0];
    int32_t target = 0;
    if (value.Kind() == KIND_OBJECT) {
        if (!IsInstanceValue(value)) {
            return;
        }
        target = static_cast<CInstance*>(value.obj)->id;
    } else if (value.Kind() == KIND_REF) {
        // A reference keeps its tag in the upper 32 bits and its index in the lower 32.
        // 0x0100000000000005 has the tag 0x01000000 and names object 5. Other tags are turned
        // away, or the index of some other resource would pass for an object.
        const auto tag = static_cast<uint32_t>(static_cast<uint64_t>(value.i64) >> 32);
        if (tag != INSTANCE_REF_TAG && tag != kObjectRefTag) {
            return;
        }
        target = static_cast<int32_t>(static_cast<uint32_t>(value.i64));
    } else if (value.Kind() == KIND_UNDEFINED || value.Kind() == KIND_ARRAY) {
        return;
    } else {
        target = KVGetInt32(args, 0);
    }
    // FindActive skips inactive instances, so a deactivated one does not exist for this built-in.
    Script_ReturnBool(result, FindActive(target, self, other, 0) != nullptr);
}

BUILTIN_FUNCTION(F_InstanceNumber)
{
    const int32_t target = KVGetInt32(args, 0);
    int32_t count = 0;
    // These targets depend on who is calling, and Command_InstanceNumber is not given self or
    // other. The answer is 0 or 1.
    if (target == -1 || target == -2) {
        count = IsActiveInstance(target == -1 ? self : other) ? 1 : 0;
    } else {
        count = Command_InstanceNumber(target);
    }
    result = RValue_MakeReal(count);
}

BUILTIN_FUNCTION(F_InstanceNearest)
{
    ReturnInstance(result, Command_InstanceNearest(KVGetFloat(args, 0), KVGetFloat(args, 1), KVGetInt32(args, 2)));
}

BUILTIN_FUNCTION(F_InstanceFurthest)
{
    ReturnInstance(result, Command_InstanceFurthest(KVGetFloat(args, 0), KVGetFloat(args, 1), KVGetInt32(args, 2)));
}

BUILTIN_FUNCTION(F_InstanceCreateDepth)
{
    KVObjectBase* createStruct = ReadCreateStruct(argc, args);
    // Scripts pass x, y, depth, object, while the command wants the object first.
    CInstance* made = Command_CreateInstanceDepth(KVGetInt32(args, 3), KVGetFloat(args, 0), KVGetFloat(args, 1),
                                                  KVGetInt32(args, 2), nullptr, createStruct);
    result = RValue_MakeRef(INSTANCE_REF_TAG, made != nullptr ? made->id : kCreateFailedId);
}

BUILTIN_FUNCTION(F_InstanceCreateLayer)
{
    KVObjectBase* createStruct = ReadCreateStruct(argc, args);
    const int32_t objectIndex = KVGetInt32(args, 3);
    const float x = KVGetFloat(args, 0);
    const float y = KVGetFloat(args, 1);
    // A string names the layer, and any other value is read as its number.
    CInstance* made = args[2].Kind() == KIND_STRING
                          ? Command_CreateInstanceLayerName(objectIndex, x, y, KVGetString(args, 2), nullptr, createStruct)
                          : Command_CreateInstanceLayer(objectIndex, x, y, KVGetInt32(args, 2), nullptr, createStruct);
    ReturnInstance(result, made);
}

BUILTIN_FUNCTION(F_InstanceCopy)
{
    // Without a copy the result is the plain number -1; a successful copy replaces it with an
    // instance reference.
    result = RValue_MakeReal(-1.0);
    if (Run_CurrentRoom == nullptr) {
        return;
    }
    if (self == nullptr || Instance_AsObject(self)->kind != OBJECT_KIND_INSTANCE) {
        // Reading a struct as an instance would corrupt the copy: no copy at all.
        VM_Error("instance_copy : source is not an instance");
        return;
    }
    const int32_t id = Room_NextInstanceId();
    auto* copy = new CInstance(self->x, self->y, id, self->objectIndex, true);
    copy->CopyFrom(self, true);
    // Set again after CopyFrom, so the copy keeps its own id whatever was copied from the source.
    copy->id = id;
    // The source's layer flag came along with the other flags, but the copy has not been put on a
    // layer itself.
    copy->instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
    Run_CurrentRoom->AddInstance(copy);
    Run_InstanceListsChanged = true;
    if (KVGetBool(args, 0)) {
        PerformEventGuarded(copy, copy, EVENT_PRE_CREATE, 0);
        // The flag is set between the two events, so the create event already sees it.
        copy->instanceFlags |= INSTANCE_FLAG_CREATE_DONE;
        PerformEventGuarded(copy, copy, EVENT_CREATE, 0);
    }
    ReturnInstance(result, copy);
}

BUILTIN_FUNCTION(F_InstanceChange)
{
    if (!Option_Get().deprecatedAllowed) {
        VM_Error("Calling instance_change when it is marked as deprecated");
        return;
    }
    if (self == nullptr || Instance_AsObject(self)->kind != OBJECT_KIND_INSTANCE) {
        VM_Error("instance_change() can only be called from an instance\n");
        return;
    }
    const char* reason = nullptr;
    if (self->object != nullptr && (self->object->flags & OBJECT_FLAG_MANAGED) != 0 &&
        Room_ManagedObjectLocked(&reason)) {
        VM_Error("Unable to change managed object: %s", reason != nullptr ? reason : "");
    }
    Command_ChangeInstance(self, KVGetInt32(args, 0), KVGetBool(args, 1));
}

BUILTIN_FUNCTION(F_InstanceDestroy)
{
    // Events run unless a second argument says otherwise.
    const bool performEvents = argc < 2 || KVGetBool(args, 1);
    DestroyTarget(self, other, argc >= 1 ? &args[0] : nullptr, performEvents, false);
}

// Here args is an array of pointers to values, so args[0] is passed on as it is, where the script
// built-in passes &args[0].
void KVC_InstanceDestroy(CInstance* self, CInstance* other, int32_t argc, RValue** args)
{
    const bool performEvents = argc < 2 || RValue_ToBool(args[1]);
    DestroyTarget(self, other, argc >= 1 ? args[0] : nullptr, performEvents, true);
}

BUILTIN_FUNCTION(F_InstanceIdGet)
{
    int32_t n = KVGetInt32(args, 0);
    CInstance* found = nullptr;
    if (Run_CurrentRoom != nullptr && n >= 0) {
        // Walks the room's active list from its start and counts each entry without looking at its
        // flags, unlike FindActive. n = 2 gives the third entry, and an n past the end gives
        // noone.
        for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr; instance = instance->next) {
            if (n-- == 0) {
                found = instance;
                break;
            }
        }
    }
    ReturnInstance(result, found);
}
