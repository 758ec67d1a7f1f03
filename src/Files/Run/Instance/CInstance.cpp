// CInstance: construction and release, object binding, activation, image and path setters and copying.
#include "Files/Code/Instance/CInstance.h"

#include <cmath>

#include "Files/AssetModel/Sprite/SkeletonInstanceService.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/RunHookCall.h"
#include "Files/Run/SpriteServices.h"
#include "Files/Run/RunImage.h"
#include "Files/Run/RunInstances.h"
#include "Platform/Console.h"

namespace {

// Builds and tears down instances, ties them to an object definition, and holds the setters
// through which their drawing and collision state changes. SetObjectIndex and ChangeObject look
// the definition up and BindObject copies its settings, but ChangeObject leaves the object lists
// alone until RelinkToObject runs. Setters that alter the shape raise INSTANCE_FLAG_BBOX_DIRTY and
// report the instance to the collision tree. Path and timeline values live in a PathState
// allocated by the first write. DetachWeakRefs and the destructor both go through
// ReleaseEngineResources, so the pointers it frees are set to null.
KVObjectBase* g_InstancePrototype = nullptr;

// Made with the first instance.
KVObjectBase* InstancePrototype()
{
    if (g_InstancePrototype == nullptr) {
        g_InstancePrototype = Struct_CreatePrototype();
        g_InstancePrototype->className = "[[Instance]]";
    }
    return g_InstancePrototype;
}

// Touches just the given bits: with flags 5 and flag 4, switching off leaves 1 and switching on
// leaves 5.
void SetFlag(uint32_t& flags, uint32_t flag, bool on)
{
    flags = on ? (flags | flag) : (flags & ~flag);
}

}  // namespace

// Binds the object before the position is stored; SetObjectIndex leaves the box dirty, so the next
// box update works from the final x and y.
CInstance::CInstance(float px, float py, int32_t instanceId, int32_t objectIndexValue, bool addToObjectLists)
    : KVObjectBase(Variable_GetInstanceSlotCount(), KIND_UNSET)
{
    // -1 is also what GetAlarm answers for an index out of range.
    for (int32_t& value : alarm) {
        value = -1;
    }
    for (InstanceListNode& node : listNodes) {
        node.Init(this);
    }
    creationStep = Run_StepCounter;
    SetObjectIndex(objectIndexValue, addToObjectLists);
    x = px;
    y = py;
    imageIndex = 0.0f;
    xstart = xprevious = px;
    ystart = yprevious = py;
    id = instanceId;
    GC_RegisterObject(this, OBJECT_KIND_INSTANCE);
    prototype = InstancePrototype();
    // The prototype is stored after the instance was registered with the collector, so the store
    // is reported to it.
    GC_WriteBarrier(this, prototype);
}

// Releases once more even if DetachWeakRefs already did; the second pass finds the path state,
// skeletons and sequence already null.
CInstance::~CInstance()
{
    ReleaseEngineResources();
    // The room and object code may have queued it again while it was being released.
    CollisionTree_RemoveInstance(this);
}

// On the Free route this runs twice, first from DetachWeakRefs and then from the destructor. The
// object pointer survives it, so the object is asked to remove the instance each time.
void CInstance::ReleaseEngineResources()
{
    Run_ForgetInstance(this);
    DestroyPhysicsObject();
    delete pathState;
    pathState = nullptr;
    CollisionTree_RemoveInstance(this);
    if (object != nullptr) {
        object->RemoveInstance(this);
    }
    FreeSkeletons();
    // Dropped without a delete: Mark queues this pointer for the collector, which decides its
    // lifetime.
    sequenceInstance = nullptr;
}

// An instance owns both skeletons. Clearing the pointers keeps a later call from destroying the
// same skeleton twice.
void CInstance::FreeSkeletons()
{
    SkeletonInstance_Destroy(skeleton);
    skeleton = nullptr;
    SkeletonInstance_Destroy(collisionSkeleton);
    collisionSkeleton = nullptr;
}

// When the base class answers false, the sequence is not queued either, and the caller gets the
// same answer.
bool CInstance::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!KVObjectBase::Mark(markBits, bitCount)) {
        return false;
    }
    GC_QueueMark(sequenceInstance);
    return true;
}

// Links from the engine go first, then the variables, then the memory. The instance must not be
// touched after this returns.
void CInstance::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

// Does not call DetachWeakRefs as Free does. Engine resources are released by a separate call to
// it or by the destructor, and DeleteOrPark gets the deferred list to settle when the memory goes.
void CInstance::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}

void CInstance::DetachWeakRefs()
{
    ReleaseEngineResources();
    KVObjectBase::DetachWeakRefs();
}

// The two steps belong together: the flag makes UpdateBoundingBox recompute, and the tree call
// reports that the indexed box may be out of date.
void CInstance::MarkBoxDirtyAndMoved()
{
    instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    CollisionTree_MarkMoved(this);
}

void CInstance::SetSolid(bool solid)
{
    SetFlag(instanceFlags, INSTANCE_FLAG_SOLID, solid);
}

void CInstance::SetVisible(bool visible)
{
    SetFlag(instanceFlags, INSTANCE_FLAG_VISIBLE, visible);
}

void CInstance::SetPersistent(bool persistent)
{
    SetFlag(instanceFlags, INSTANCE_FLAG_PERSISTENT, persistent);
}

// Takes mask, solid, visible, persistent and sprite from the definition.
void CInstance::BindObject(CObject* definition)
{
    // Written directly and not through SetMaskIndex, because both callers end with
    // MarkBoxDirtyAndMoved.
    maskIndex = definition->maskIndex;
    if ((definition->flags & OBJECT_FLAG_SOLID) != 0) {
        SetSolid(true);
        MarkBoxDirtyAndMoved();
    } else {
        SetSolid(false);
        // A non-solid instance leaves the tree unless its object has collision events or is
        // tracked, or the mode that keeps all instances is on.
        bool tracked = (definition->flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TRACKED)) != 0;
        if (!g_CollisionAllInstancesMode && !tracked) {
            CollisionTree_RemoveInstance(this);
        }
    }
    SetVisible((definition->flags & OBJECT_FLAG_VISIBLE) != 0);
    SetPersistent((definition->flags & OBJECT_FLAG_PERSISTENT) != 0);
    // Returns early when the sprite is the same, so an instance changing to an object with an
    // equal sprite keeps its image index and skeleton.
    SetSpriteIndex(definition->spriteIndex);
    SetFlag(instanceFlags, INSTANCE_FLAG_MANAGED, (definition->flags & OBJECT_FLAG_MANAGED) != 0);
}

// Leaves the old object's list before the new object is looked up. If the index finds no object,
// the pointer becomes null and depth, mask, flags and sprite keep their values.
void CInstance::SetObjectIndex(int32_t index, bool addToObjectLists)
{
    // -1 is stored as object 0, so it binds to that object if there is one.
    objectIndex = index == -1 ? 0 : index;
    if (object != nullptr) {
        object->RemoveInstance(this);
    }
    object = Object_Find(objectIndex);
    if (object != nullptr) {
        // Without this flag the instance is still bound to the object but is not in its list.
        if (addToObjectLists) {
            object->AddInstance(this);
        }
        // Depth is taken here and not in BindObject, so ChangeObject keeps the instance's current
        // depth.
        depth = static_cast<float>(object->depth);
        BindObject(object);
    }
    MarkBoxDirtyAndMoved();
}

// Switches the definition at once but leaves the object lists as they are; RelinkToObject moves
// the instance later. Unlike SetObjectIndex, -1 is not mapped to 0.
void CInstance::ChangeObject(int32_t index)
{
    Run_NoteObjectChange(this);
    instanceFlags |= INSTANCE_FLAG_OBJECT_CHANGED;
    // Just the first object is remembered, since its list still holds the instance: for a change
    // from A to B to C before relinking, A is the one to leave.
    if (objectBeforeChange == nullptr) {
        objectBeforeChange = object;
    }
    objectIndex = index;
    object = Object_Find(index);
    if (object != nullptr) {
        BindObject(object);
    }
    // The physics body belongs to the old definition, so it is destroyed in each case and a new
    // fixture is made only if the new object uses physics.
    DestroyPhysicsObject();
    if (object != nullptr && object->UsesPhysics()) {
        CreatePhysicsFixture(Run_CurrentRoom);
    }
    MarkBoxDirtyAndMoved();
}

// Completes a ChangeObject and expects one to be pending. Without it nothing would be removed, yet
// the instance would be added to its object's list again.
void CInstance::RelinkToObject()
{
    if (objectBeforeChange != nullptr) {
        objectBeforeChange->RemoveInstance(this);
    }
    if (object != nullptr) {
        object->AddInstance(this);
    }
    objectBeforeChange = nullptr;
}

void CInstance::Unlink()
{
    Run_ForgetInstance(this);
    CollisionTree_RemoveInstance(this);
    if (object != nullptr) {
        object->RemoveInstance(this);
    }
    // With the pointer cleared, a later ReleaseEngineResources does not ask the object to remove
    // the instance again. objectIndex is kept.
    object = nullptr;
}

void CInstance::SetDeactivatedFlag(bool deactivated)
{
    bool was = HasFlag(INSTANCE_FLAG_DEACTIVATED);
    // A repeated request must not raise the two list-changed marks.
    if (was == deactivated) {
        return;
    }
    SetFlag(instanceFlags, INSTANCE_FLAG_DEACTIVATED, deactivated);
    Run_InstanceListsChanged = true;
    Run_ActivationListsChanged = true;
    // A returning instance has its box recomputed and is reported to the tree; a leaving one needs
    // neither.
    if (!deactivated) {
        MarkBoxDirtyAndMoved();
    }
}

void CInstance::Activate()
{
    if (!HasFlag(INSTANCE_FLAG_DEACTIVATED)) {
        return;
    }
    SetDeactivatedFlag(false);
    // Mirrors the test in Deactivate: activation is noted while the instance is marked as listed,
    // deactivation while it is not.
    if (HasFlag(INSTANCE_FLAG_ACTIVATION_LISTED)) {
        Run_NoteActivationChange(this);
    }
}

void CInstance::Deactivate()
{
    if (HasFlag(INSTANCE_FLAG_DEACTIVATED)) {
        return;
    }
    SetDeactivatedFlag(true);
    if (!HasFlag(INSTANCE_FLAG_ACTIVATION_LISTED)) {
        Run_NoteActivationChange(this);
    }
}

void CInstance::SetPosition(float newX, float newY)
{
    // An unchanged position costs nothing, except with a skeleton, where the box is marked on each
    // call.
    if (skeleton != nullptr || newX != x || newY != y) {
        instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
        x = newX;
        y = newY;
        CollisionTree_MarkMoved(this);
    }
}

void CInstance::SetImageAngle(float value)
{
    // NaN never compares equal, so it passes this test and is caught by the next one.
    if (value == imageAngle) {
        return;
    }
    if (std::isnan(value)) {
        // A NaN angle would poison the bounding box; the angle keeps its value.
        VM_Error("Attempting to set image angle to NaN");
        return;
    }
    imageAngle = value;
    UpdateSimpleDrawFlag();
    MarkBoxDirtyAndMoved();
}

// Zero and negative scales are stored as they are; the box code puts mirrored edges back in order.
void CInstance::SetImageXScale(float value)
{
    if (value != imageXScale) {
        imageXScale = value;
        UpdateSimpleDrawFlag();
        MarkBoxDirtyAndMoved();
    }
}

void CInstance::SetImageYScale(float value)
{
    if (value != imageYScale) {
        imageYScale = value;
        UpdateSimpleDrawFlag();
        MarkBoxDirtyAndMoved();
    }
}

// A negative mask means that collisions use the sprite. The mask's skeleton is not exchanged here
// but in GetMaskSkeleton, on the next box update.
void CInstance::SetMaskIndex(int32_t value)
{
    if (value != maskIndex) {
        instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
        maskIndex = value;
        CollisionTree_MarkMoved(this);
    }
}

void CInstance::SetSpriteIndex(int32_t value)
{
    if (value == spriteIndex) {
        return;
    }
    // -1 marks the count as unknown, so GetImageIndexForDraw does not rescale the image index
    // against the previous sprite's frames.
    lastFrameCount = -1.0f;
    spriteIndex = value;
    SkeletonInstance_Destroy(skeleton);
    skeleton = nullptr;
    CSprite* sprite = Sprite_Get(value);
    if (sprite != nullptr && sprite->kind == SPRITE_KIND_SKELETON) {
        skeleton = SkeletonInstance_Create(sprite->skeleton);
    }
    float frames = sprite != nullptr ? static_cast<float>(sprite->frameCount) : 0.0f;
    // Image 5.7 stays valid with 6 frames, since 5 is below 6, but restarts at 0 with 5 frames. A
    // missing sprite counts as 0 frames.
    if (std::trunc(imageIndex) >= frames) {
        imageIndex = 0.0f;
    }
    // Runs after the image index is settled because the sequence position is derived from it.
    StartSequenceHead();
    skeletonFrameAdvance = 0.0f;
    MarkBoxDirtyAndMoved();
}

void CInstance::StartSequenceHead()
{
    // A sprite whose frames come from its own sequence plays from the frames key of the image shown.
    RunSpriteAnimation animation{};
    int32_t key = 0;
    float fraction = 0.0f;
    const SpriteServiceHooks& sprites = Run_GetSpriteServices();
    // The order matters: the animation hook fills the structure that the later conditions read. If
    // one condition fails, the sequence values stay untouched.
    if (!HookTable_Call(sprites, &SpriteServiceHooks::animation, spriteIndex, &animation) || !animation.hasFramesTrack ||
        !Run_SequenceKeyForImage(imageIndex, GetImageNumber(), animation.keyCount, &key, &fraction)) {
        return;
    }
    float start = 0.0f;
    float length = 0.0f;
    HookTable_Call(sprites, &SpriteServiceHooks::sequenceKey, spriteIndex, key, &start, &length);
    // A key starting at 10 with length 4 and fraction 0.5 puts the head at 12.
    sequenceValues[0] = start + fraction * length;
}

void CInstance::SetAlarm(int32_t index, int32_t value)
{
    if (index >= 0 && index < INSTANCE_ALARM_COUNT) {
        alarm[index] = value;
    }
}

int32_t CInstance::GetAlarm(int32_t index) const
{
    return index >= 0 && index < INSTANCE_ALARM_COUNT ? alarm[index] : -1;
}

// Has to follow a change to one of these five values. The comparisons are exact, so an angle of
// 360 does not count as simple although it looks the same as 0.
void CInstance::UpdateSimpleDrawFlag()
{
    bool simple = imageXScale == 1.0f && imageYScale == 1.0f && imageAngle == 0.0f && imageBlend == 0xFFFFFF &&
                  imageAlpha == 1.0f;
    SetFlag(instanceFlags, INSTANCE_FLAG_SIMPLE_DRAW, simple);
}

// The setters come through here and allocate; the getters do not, and answer defaults while there
// is no state. The instance owns the result.
PathState* CInstance::GetPathState()
{
    if (pathState == nullptr) {
        pathState = new PathState();
    }
    return pathState;
}

void CInstance::SetPathIndex(int32_t value)
{
    GetPathState()->pathIndex = value;
}

void CInstance::SetPathPosition(float value)
{
    // 1.25 becomes 1 and -0.5 becomes 0. NaN becomes 0 too, because fmax returns the operand that
    // is a number.
    GetPathState()->position = std::fmin(std::fmax(value, 0.0f), 1.0f);
}

void CInstance::SetPathPositionPrevious(float value)
{
    GetPathState()->positionPrevious = std::fmin(std::fmax(value, 0.0f), 1.0f);
}

void CInstance::SetPathSpeed(float value)
{
    GetPathState()->speed = value;
}

void CInstance::SetPathScale(float value)
{
    GetPathState()->scale = value;
}

void CInstance::SetPathOrientation(float value)
{
    GetPathState()->orientation = value;
}

void CInstance::SetPathEndAction(int32_t value)
{
    GetPathState()->endAction = value;
}

void CInstance::SetPathOrigin(float originX, float originY)
{
    PathState* state = GetPathState();
    state->originX = originX;
    state->originY = originY;
}

void CInstance::SetTimelineIndex(int32_t value)
{
    GetPathState()->timelineIndex = value;
}

void CInstance::SetTimelinePrevious(float value)
{
    GetPathState()->timelinePrevious = value;
}

void CInstance::SetTimelinePosition(float value)
{
    GetPathState()->timelinePosition = value;
}

void CInstance::SetTimelineSpeed(float value)
{
    GetPathState()->timelineSpeed = value;
}

int32_t CInstance::GetPathIndex() const
{
    return pathState != nullptr ? pathState->pathIndex : -1;
}

float CInstance::GetPathPosition() const
{
    return pathState != nullptr ? pathState->position : 0.0f;
}

float CInstance::GetPathPositionPrevious() const
{
    return pathState != nullptr ? pathState->positionPrevious : 0.0f;
}

float CInstance::GetPathSpeed() const
{
    return pathState != nullptr ? pathState->speed : 0.0f;
}

float CInstance::GetPathScale() const
{
    // The default is 1, not 0, so that a missing path state means unscaled.
    return pathState != nullptr ? pathState->scale : 1.0f;
}

float CInstance::GetPathOrientation() const
{
    return pathState != nullptr ? pathState->orientation : 0.0f;
}

int32_t CInstance::GetPathEndAction() const
{
    return pathState != nullptr ? pathState->endAction : 0;
}

// Not a pure query: a skeleton that no longer matches the current sprite's data is destroyed here,
// so pointers obtained earlier may dangle after the call.
bool CInstance::IsSkeletonValid()
{
    if (skeleton == nullptr) {
        return false;
    }
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite != nullptr && sprite->kind == SPRITE_KIND_SKELETON && sprite->skeleton != nullptr &&
        SkeletonInstance_IsMadeFrom(skeleton, sprite->skeleton)) {
        return true;
    }
    SkeletonInstance_Destroy(skeleton);
    skeleton = nullptr;
    return false;
}

CSkeletonInstance* CInstance::GetSkeleton()
{
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr || sprite->kind != SPRITE_KIND_SKELETON || sprite->skeleton == nullptr) {
        // Called for its side effect, which is to drop a skeleton left over from an earlier
        // sprite.
        IsSkeletonValid();
        return nullptr;
    }
    // The check has already cleared a stale skeleton, so creating one here does not leak.
    if (!IsSkeletonValid()) {
        skeleton = SkeletonInstance_Create(sprite->skeleton);
    }
    return skeleton;
}

int32_t CInstance::GetImageNumber()
{
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr) {
        return 0;
    }
    if (sprite->kind == SPRITE_KIND_SKELETON) {
        // The skeleton's frame count is a float and is cut to a whole number here, while
        // GetImageIndexForDraw uses the fraction.
        return static_cast<int32_t>(SkeletonInstance_GetFrameCount(GetSkeleton(), sprite, 0));
    }
    return sprite->frameCount;
}

float CInstance::GetImageIndexForDraw()
{
    if (!IsSkeletonValid()) {
        return imageIndex;
    }
    CSprite* sprite = Sprite_Get(spriteIndex);
    // No null check is needed: IsSkeletonValid answers true only if the sprite exists.
    float frames = sprite->kind == SPRITE_KIND_SKELETON ? SkeletonInstance_GetFrameCount(skeleton, sprite, 0)
                                                        : static_cast<float>(sprite->frameCount);
    if (frames > 0.0f) {
        // Keeps the relative place in the animation when its length changes. From 20 to 30 frames
        // the factor is 1.5, so image 4 becomes 6 and the skeleton's time is scaled alike.
        if (lastFrameCount > 0.0f && lastFrameCount != frames) {
            float factor = frames / lastFrameCount;
            imageIndex *= factor;
            SkeletonInstance_ScaleTime(skeleton, factor);
        }
        lastFrameCount = frames;
    }
    return imageIndex;
}

void CInstance::CopyFrom(CInstance* source, bool addToObjectLists)
{
    if (object != nullptr) {
        // Has to happen before the object pointer is overwritten below, or the old object would
        // keep this instance in its list.
        object->RemoveInstance(this);
    }
    lastFrameCount = -1.0f;
    id = source->id;
    spriteIndex = source->spriteIndex;
    for (int i = 0; i < 3; ++i) {
        sequenceValues[i] = source->sequenceValues[i];
    }
    imageIndex = source->imageIndex;
    skeletonFrameAdvance = source->skeletonFrameAdvance;
    imageSpeed = source->imageSpeed;
    imageXScale = source->imageXScale;
    imageYScale = source->imageYScale;
    imageAngle = source->imageAngle;
    imageAlpha = source->imageAlpha;
    imageBlend = source->imageBlend;
    maskIndex = source->maskIndex;
    depth = source->depth;
    x = source->x;
    y = source->y;
    xstart = source->xstart;
    ystart = source->ystart;
    xprevious = source->xprevious;
    yprevious = source->yprevious;
    direction = source->direction;
    speed = source->speed;
    friction = source->friction;
    gravityDirection = source->gravityDirection;
    gravity = source->gravity;
    hspeed = source->hspeed;
    vspeed = source->vspeed;
    // Reports the copy to the tree when the source's box is stale. Otherwise the box copied below
    // is taken as current.
    if (source->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) {
        MarkBoxDirtyAndMoved();
    }
    for (int i = 0; i < 4; ++i) {
        bbox[i] = source->bbox[i];
    }
    objectIndex = source->objectIndex;
    object = source->object;
    if (addToObjectLists && object != nullptr) {
        object->AddInstance(this);
    }
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) {
        alarm[i] = source->alarm[i];
    }
    CopyVarsFrom(source, false);
    // Replaces the whole flag word, including what was set above, so the copy ends up with the
    // source's dirty flag.
    instanceFlags = source->instanceFlags;
    if (const PathState* path = source->pathState) {
        SetPathIndex(path->pathIndex);
        SetPathPosition(path->position);
        SetPathSpeed(path->speed);
        SetPathScale(path->scale);
        SetPathOrientation(path->orientation);
        SetPathEndAction(path->endAction);
        // The direct access relies on the setters above having allocated the path state.
        pathState->positionPrevious = path->positionPrevious;
        SetTimelineIndex(path->timelineIndex);
        SetTimelinePrevious(path->timelinePrevious);
        SetTimelinePosition(path->timelinePosition);
        SetTimelineSpeed(path->timelineSpeed);
    }
    creationCode = source->creationCode;
    preCreationCode = source->preCreationCode;
    // The copy's own skeletons are freed first, and the source's are duplicated and not shared,
    // because each instance destroys the ones it holds.
    FreeSkeletons();
    skeleton = SkeletonInstance_Copy(source->skeleton);
    collisionSkeleton = SkeletonInstance_Copy(source->collisionSkeleton);
}

