// CInstance: a live instance of an object definition: position, image, motion, alarms, path state, box and shape tests.
#pragma once

#include <cstdint>

#include "Files/Code/Instance/InstanceListNode.h"
#include "Files/Code/Instance/PathState.h"
#include "Files/Code/Struct/KVObjectBase.h"

class CCode;
class CObject;
class CPhysicsObject;
class CRoom;
class CSkeletonInstance;
class CSprite;
class ValueStream;
struct RotatedBox;

// Instance flags (the instanceFlags word).
constexpr uint32_t INSTANCE_FLAG_DESTROYED = 0x1;  // skipped by lookups and collision tests
constexpr uint32_t INSTANCE_FLAG_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_FLAG_CREATE_DONE = 0x4;
constexpr uint32_t INSTANCE_FLAG_BBOX_DIRTY = 0x8;  // bounding box must be recomputed
constexpr uint32_t INSTANCE_FLAG_VISIBLE = 0x10;
constexpr uint32_t INSTANCE_FLAG_SOLID = 0x20;
constexpr uint32_t INSTANCE_FLAG_PERSISTENT = 0x40;
constexpr uint32_t INSTANCE_FLAG_CLEANUP_DONE = 0x80;
constexpr uint32_t INSTANCE_FLAG_CARRIED = 0x100;  // carried into this room: no create event again
constexpr uint32_t INSTANCE_FLAG_PRECISE_SHAPE = 0x200;  // a precise collision shape is available
constexpr uint32_t INSTANCE_FLAG_ON_LAYER = 0x400;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_LOOP = 0x1000;
constexpr uint32_t INSTANCE_FLAG_OUTSIDE_ROOM = 0x2000;  // outside the room at the last test
constexpr uint32_t INSTANCE_FLAG_SIMPLE_DRAW = 0x4000;  // scales 1, angle 0, blend white, alpha 1
constexpr uint32_t INSTANCE_FLAG_IN_COLLISION_TREE = 0x8000;
constexpr uint32_t INSTANCE_FLAG_IN_SEQUENCE = 0x20000;
constexpr uint32_t INSTANCE_FLAG_OBJECT_CHANGED = 0x40000;  // changed by instance_change this step
constexpr uint32_t INSTANCE_FLAG_ACTIVATION_LISTED = 0x80000;  // held in the room's inactive list
constexpr uint32_t INSTANCE_FLAG_EXCLUDED = 0x100000;  // skipped like a destroyed instance
constexpr uint32_t INSTANCE_FLAG_MANAGED = 0x200000;
// The pending rollback destroy (INSTANCE_FLAG_EXCLUDED) runs the destroy events when carried out.
constexpr uint32_t INSTANCE_FLAG_PENDING_DESTROY_EVENTS = 0x400000;
// Bound by a sequence's instance track, until the sequence instance lets it go.
constexpr uint32_t INSTANCE_FLAG_SEQUENCE_BOUND = 0x800000;
// Drawn by the sequence that binds it (drawn_by_sequence), not by its layer; set from construction.
constexpr uint32_t INSTANCE_FLAG_DRAWN_BY_SEQUENCE = 0x1000000;
constexpr uint32_t INSTANCE_FLAG_COLLISION_SPACE_1 = 0x2000000;
// The same bit marks an instance on a UI layer, which receives every event, room change or not.
constexpr uint32_t INSTANCE_FLAG_ON_UI_LAYER = 0x2000000;
constexpr uint32_t INSTANCE_FLAG_COLLISION_SPACE_2 = 0x4000000;
// The same bit marks an instance on a UI layer of kind 4.
constexpr uint32_t INSTANCE_FLAG_ON_UI_LAYER_KIND4 = 0x4000000;

// Instances with any of these never take part in lookups or collisions.
constexpr uint32_t INSTANCE_FLAGS_GONE = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_EXCLUDED;

// Alarms per instance.
constexpr int32_t INSTANCE_ALARM_COUNT = 12;
// First instance id of room instances.
constexpr int32_t INSTANCE_ID_BASE = 100000;

// The three list nodes of an instance.
constexpr int INSTANCE_NODE_CHECK = 0;  // the collision index's check list
constexpr int INSTANCE_NODE_MOVED = 1;  // the collision index's moved list
constexpr int INSTANCE_NODE_OTHER = 2;
constexpr int INSTANCE_NODE_COUNT = 3;

class CInstance : public KVObjectBase {
public:
    // A new instance at (x, y) bound to the object (added to its instance lists when asked),
    // registered with the collector as kind 1 and linked to the shared "[[Instance]]" prototype.
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists);
    // Leaves the run loop's lists, the collision index and its object's lists; frees the path record,
    // physics object and skeletons.
    ~CInstance() override;

    // Slot 3: the base mark, then the sequence instance is queued.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;
    // Slot 6: releases the variables and deletes the instance (main thread).
    void Free(bool keepSmallMap) override;
    // Slot 7: empties the variables on the collector thread and parks the instance on the deferred
    // list; it is deleted by the main thread, since deletion touches rooms and object tables.
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;
    // Slot 8: releases the instance's engine resources, then clears its weak references.
    void DetachWeakRefs() override;

    // Object binding.
    void SetObjectIndex(int32_t objectIndex, bool addToObjectLists);
    void ChangeObject(int32_t objectIndex);
    void RelinkToObject();
    void Unlink();

    // Activation.
    void SetDeactivatedFlag(bool deactivated);
    void Activate();
    void Deactivate();

    // Setters that keep derived state (direction and speeds, box flag, collision index) consistent.
    void SetPosition(float newX, float newY);
    void SetHSpeed(float value);
    void SetVSpeed(float value);
    void SetSpeed(float value);
    void SetDirection(float value);
    void AddMotion(float motionDirection, float motionSpeed);
    void SetImageAngle(float value);
    void SetImageXScale(float value);
    void SetImageYScale(float value);
    void SetMaskIndex(int32_t value);
    void SetSpriteIndex(int32_t value);
    void SetSolid(bool solid);
    void SetVisible(bool visible);
    void SetPersistent(bool persistent);
    void SetAlarm(int32_t index, int32_t value);
    int32_t GetAlarm(int32_t index) const;
    void UpdateSimpleDrawFlag();
    void UpdateDirectionAndSpeed();
    void UpdateHVSpeed();

    // Path and time-line state; setters create the record on first use.
    PathState* GetPathState();  // creating it
    void SetPathIndex(int32_t value);
    void SetPathPosition(float value);  // clamped to [0, 1]
    void SetPathPositionPrevious(float value);  // clamped to [0, 1]
    void SetPathSpeed(float value);
    void SetPathScale(float value);
    void SetPathOrientation(float value);
    void SetPathEndAction(int32_t value);
    void SetPathOrigin(float originX, float originY);
    void SetTimelineIndex(int32_t value);
    void SetTimelinePrevious(float value);
    void SetTimelinePosition(float value);
    void SetTimelineSpeed(float value);
    // Readers answer the values of a new record when there is none, except the path scale: 1.
    int32_t GetPathIndex() const;
    float GetPathPosition() const;
    float GetPathPositionPrevious() const;
    float GetPathSpeed() const;
    float GetPathScale() const;
    float GetPathOrientation() const;
    int32_t GetPathEndAction() const;

    // path_start (path -1 is path_end); one step of path motion (true when an end was reached with a
    // non-zero speed); friction and gravity of one step.
    void StartPath(int32_t path, float pathSpeed, float scale, float orientation, bool relative, int32_t endAction);
    bool AdvancePath();
    void ApplyFrictionAndGravity();

    // Image.
    float GetImageIndexForDraw();
    int32_t GetImageNumber();
    CSkeletonInstance* GetSkeleton();

    // instance_copy: takes the source's state (a new id is the caller's business).
    void CopyFrom(CInstance* source, bool addToObjectLists);

    // Physics: a body in the room's world when the object uses physics.
    void CreatePhysicsFixture(CRoom* room);
    void RecreatePhysicsBody(CRoom* room);
    // Destroys the physics object (removing the body from its world).
    void DestroyPhysicsObject();

    // The saved-game record. Loading checks every count and value against the data left; a bad
    // record raises a run-time error and gives false.
    void SaveToBuffer(ValueStream* stream);
    bool LoadFromBuffer(ValueStream* stream, bool addToObjectLists);

    // Bounding box and collision shape tests.
    void ComputeBoundingBox(bool notify);
    void UpdateBoundingBox(bool notify);
    bool CollisionPoint(float px, float py, bool precise);
    bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionInstance(CInstance* other, bool precise);
    static bool CollisionSkeletonInstance(CInstance* a, CInstance* b, bool precise);
    void GetRotatedBox(RotatedBox* box);

    // Skeleton helpers of the box and the tests.
    bool IsSkeletonValid();
    CSkeletonInstance* GetMaskSkeleton();
    CSkeletonInstance* GetCollisionSkeleton();
    bool UsesSkeletonCollision();
    float GetCollisionFrame(bool consumeAdvance);

    // The mask sprite when mask_index names one, else the sprite; null when neither exists.
    CSprite* GetCollisionSprite() const;
    bool IsGone() const { return (instanceFlags & INSTANCE_FLAGS_GONE) != 0; }
    bool HasFlag(uint32_t flag) const { return (instanceFlags & flag) != 0; }
    void MarkBoxDirtyAndMoved();

    // Fields, in this order.
    uint64_t creationStep = 0;
    CObject* object = nullptr;
    CPhysicsObject* physicsObject = nullptr;
    CSkeletonInstance* skeleton = nullptr;
    CSkeletonInstance* collisionSkeleton = nullptr;
    KVObjectBase* sequenceInstance = nullptr;
    uint32_t instanceFlags = INSTANCE_FLAG_DRAWN_BY_SEQUENCE;
    int32_t id = 0;
    int32_t objectIndex = 0;
    int32_t spriteIndex = -1;
    float sequenceValues[3] = {0.0f, 0.0f, 1.0f};  // image animation of sprites with an embedded sequence
    float imageIndex = 0.0f;
    float skeletonFrameAdvance = 0.0f;  // frames still to apply to a skeleton's animation
    float imageSpeed = 1.0f;
    float imageXScale = 1.0f;
    float imageYScale = 1.0f;
    float imageAngle = 0.0f;
    float imageAlpha = 1.0f;
    uint32_t imageBlend = 0xFFFFFF;
    float x = 0.0f;
    float y = 0.0f;
    float xstart = 0.0f;
    float ystart = 0.0f;
    float xprevious = 0.0f;
    float yprevious = 0.0f;
    float direction = 0.0f;
    float speed = 0.0f;
    float friction = 0.0f;
    float gravityDirection = 270.0f;
    float gravity = 0.0f;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    float bbox[4] = {};  // left, top, right, bottom
    int32_t alarm[INSTANCE_ALARM_COUNT];
    int32_t reservedInt[2] = {-1, -1};  // kept for the parts that use them
    PathState* pathState = nullptr;
    CCode* creationCode = nullptr;  // the instance's creation code from its room record
    CCode* preCreationCode = nullptr;  // its pre-creation code
    CObject* objectBeforeChange = nullptr;
    int32_t layer = -1;
    int32_t maskIndex = -1;
    // Under the mouse at the last enter/leave check: bit 0 under, bit 1 not under, bits 2 and 3 set
    // when bit 0 or bit 1 changed at that check. A new instance is not under the mouse.
    uint16_t mouseOverState = 2;
    CInstance* next = nullptr;  // the room's instance list
    CInstance* previous = nullptr;
    InstanceListNode listNodes[INSTANCE_NODE_COUNT];
    float depth = 0.0f;
    float lastFrameCount = -1.0f;  // a skeleton animation's frame count when image_index was last scaled
    int32_t collisionPassStamp = -1;
    // The enter/leave pass that last checked the instance (each instance once per pass).
    uint64_t mouseOverPass = 0;
    // The rollback frame at which a pending rollback destroy was requested.
    int64_t pendingDestroyFrame = -1;

private:
    void BindObject(CObject* definition);
    void ReleaseEngineResources();
    void FreeSkeletons();
    // Puts the embedded-sequence head at the frames key of the image shown (sprites with their own sequence).
    void StartSequenceHead();
    bool PathEndReached(float previous, float stepped);
    bool CollisionCommonChecks(CSprite** sprite);
    bool CollisionPreciseShape(int kind, float x1, float y1, float x2, float y2);
};
