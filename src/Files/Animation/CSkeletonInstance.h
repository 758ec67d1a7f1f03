// CSkeletonInstance: the skeletal-animation state of one instance: pose, tracks and mixes, driven by frame numbers.
#pragma once

#include "Files/Animation/Runtime/SkeletonRuntime.h"

#include <cstdint>
#include <string>
#include <vector>

class CDS_List;
class CInstance;
class CSkeletonSkin;
class CSkeletonSprite;
class CSprite;
struct SkeletonInstanceService;
struct spAnimation;
struct spAnimationState;
struct spAnimationStateData;
struct spAttachment;
struct spSkeleton;
struct spSkeletonBounds;
struct spSkeletonData;
struct spTrackEntry;

// The difference between two frames below which an update counts them the same (compared in double).
constexpr double SKELETON_FRAME_CHANGE = 1e-5;

class CSkeletonInstance {
public:
    // Made from a skeleton sprite's record (held by a counted reference while this lives); without
    // data the state has no skeleton and answers nothing.
    explicit CSkeletonInstance(CSkeletonSprite* data);
    // A state of the same record as the source (see CopyFrom).
    CSkeletonInstance(const CSkeletonInstance& other);
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;
    virtual ~CSkeletonInstance();

    void Init(spSkeletonData* data);
    // Takes the source's tracks with their times, skin, custom attachments, shown attachments, mixes
    // and collision drawing, posed once at its frame, scale and angle.
    void CopyFrom(const CSkeletonInstance& source);
    // The record the state was made from (null for none).
    CSkeletonSprite* GetData() const { return m_record; }

    // Brings the skeleton to frame f with the scale and angle; true when the animation ran. With an
    // instance its event other 58 is performed, also when nothing changed.
    bool Update(float f, float xscale, float yscale, float angleDegrees, CInstance* instance, CSprite* sprite);
    void UpdateWorldAndBounds();
    // Update at the instance's drawn frame plus its pending step, as the current skeleton instance.
    void UpdateForInstance(CInstance* instance);

    // Track 0; no name takes the first animation. True when the change is mixed.
    bool SetAnimation(const char* name, bool loop, CInstance* instance);
    bool SetAnimationOnTrack(const char* name, int32_t track, bool loop, CInstance* instance);
    // A new skin object holding the named skins of the data (a missing name is told and skipped);
    // not applied.
    CSkeletonSkin* CreateSkin(const char* name, const char* const* names, int32_t count) const;
    // Shows the object's skin (holding the object while shown), slots back to their setup pose.
    void SetSkin(CSkeletonSkin* object);
    // Lets the skin object go; then the data's skin of that name (the default skin for none), slots
    // back to their setup pose; nothing more when the skeleton shows it already or there is none.
    void SetSkinByName(const char* name);
    // The skeleton's skin's name; empty without one.
    std::string GetSkinName() const;
    void ClearTrack(int32_t track, bool mixOut, float mixDuration);
    void SetMix(const char* from, const char* to, float duration);

    float GetAnimationFrameCount(CSprite* sprite, int32_t track) const;
    float GetTrackFrame(int32_t track) const;
    void SetTrackFrame(int32_t track, float frameNumber);
    std::string GetTrackAnimationName(int32_t track) const;
    bool IsTrackFinished(int32_t track) const;
    bool IsTrackLooping(int32_t track) const;
    float GetAnimationDuration(const char* name) const;
    int32_t GetAnimationFrames(const char* name) const;
    // Game-speed frames of the named event's keys in the animation; empty (with a warning) for none.
    std::vector<float> GetEventFrames(const char* animation, const char* event) const;
    // Scales the current frame (the instance's frame count changed under its image index).
    void ScaleAnimationTime(float factor) { frame *= factor; }

    // The instance's box (left, top, right, bottom) from the posed bounding polygons; false without any.
    // Every collision test first poses the skeleton at the frame, then tests room points relative to
    // (x, y) against the turned polygons; a skeleton without polygons collides with nothing.
    bool ComputeBoundingBox(float* box, float f, float x, float y, float xscale, float yscale, float angleDegrees);
    // shape: one of the SKELETON_SHAPE_ kinds.
    bool CollideShape(int32_t shape, float f, float x, float y, float xscale, float yscale, float angleDegrees,
                      float x1, float y1, float x2, float y2);
    bool CollisionPoint(float f, float x, float y, float xscale, float yscale, float angleDegrees, float px, float py);
    bool CollisionLine(float f, float x, float y, float xscale, float yscale, float angleDegrees, float x1, float y1,
                       float x2, float y2);
    // Crossings of the diagonal and the four sides only: a box wholly inside a polygon does not collide.
    bool CollisionRectangle(float f, float x, float y, float xscale, float yscale, float angleDegrees, float x1,
                            float y1, float x2, float y2);
    // The whole points of the ellipse's box inside it, limited to the polygons' box.
    bool CollisionEllipse(float f, float x, float y, float xscale, float yscale, float angleDegrees, float x1,
                          float y1, float x2, float y2);
    // The other's polygon edges crossing this skeleton's polygons.
    bool CollisionSkeleton(float f, float x, float y, float xscale, float yscale, float angleDegrees,
                           CSkeletonInstance* other, float otherFrame, float otherX, float otherY, float otherXScale,
                           float otherYScale, float otherAngle);
    // The whole points of the overlap with box (the other instance's) solid in the sprite frame's mask.
    bool CollisionSpriteMask(float f, float x, float y, float xscale, float yscale, float angleDegrees, CSprite* sprite,
                             const float* box, int32_t spriteFrame, float spriteX, float spriteY, float spriteXScale,
                             float spriteYScale, float spriteAngle);
    // Queries of the turned polygons as they are (world transforms recomputed, the animation not stepped).
    bool GetBounds(float* minX, float* minY, float* maxX, float* maxY);
    int32_t GetBoundsCount();
    // False for an index outside 0 .. count - 1; points are (x, y) pairs owned by the state.
    bool GetBoundsPolygon(int32_t index, const char** name, int32_t* pointCount, const float** points);

    // Attachments. Slot and attachment names may be null (nothing found).
    // In any skin of the data for the slot (unless customOnly), then among the custom attachments.
    bool FindAttachment(const char* slotName, const char* name, bool customOnly) const;
    // The current skin's, else the first other skin's in data order, else the custom one; none found
    // changes nothing; a null name clears the slot. Tells the console without skeleton or skin.
    void SetAttachment(const char* slotName, const char* name, bool customOnly);
    std::string GetSlotAttachment(const char* slotName) const;
    void ReplaceSlotAttachments(const spAttachment* old, spAttachment* replacement);
    // What one custom attachment is made of: a region of a texture placed on its slot's bone.
    struct CustomAttachment {
        const char* name = nullptr;
        const char* pageName = "";
        int32_t texture = -1;
        int32_t width = 0;
        int32_t height = 0;
        float uMin = 0.0f, vMin = 0.0f, uMax = 0.0f, vMax = 0.0f;
        float x = 0.0f, y = 0.0f, scaleX = 1.0f, scaleY = 1.0f, rotation = 0.0f;
        spColor colour = {1.0f, 1.0f, 1.0f, 1.0f};
    };
    // A frame of a sprite (wrapped into its frames) as a custom attachment; colour red in the low byte.
    void CreateAttachmentFromSprite(const char* name, const CSprite* sprite, int32_t frame, float originX,
                                    float originY, float xscale, float yscale, float rotation, uint32_t colour,
                                    float alpha, bool replace);
    // A name already used is replaced (slots showing it show the new one at once) or a run-time error.
    void AddCustomAttachment(const CustomAttachment& made, bool replace);
    bool RemoveCustomAttachment(const char* name);

    // Slots: colour as 0xFF000000 + blue, green, red bytes (-1 without the slot); alpha 1 without it.
    int32_t GetSlotColour(const char* slotName) const;
    float GetSlotAlpha(const char* slotName) const;
    void SetSlotColour(const char* slotName, uint32_t colour);
    void SetSlotAlpha(const char* slotName, float alpha);
    // A new map (name, bone, attachment) per slot, appended to the list by index.
    void ListSlotStates(CDS_List* list) const;

    // Bones through ds_maps (false without the bone or the map; the map is used under "DsMutex").
    // Setup values (the data's, shared by every instance of the sprite): "length", "x", "y", "angle",
    // "xscale", "yscale" and "parent".
    bool GetBoneData(const char* boneName, int32_t mapIndex) const;
    bool SetBoneData(const char* boneName, int32_t mapIndex);
    // Current values, with the world position in the room of the instance ("worldX", "worldY").
    bool GetBoneState(const CInstance* instance, const char* boneName, int32_t mapIndex) const;
    // A world position the map moves sets the local position through the parent; else "x" and "y".
    bool SetBoneState(const CInstance* instance, const char* boneName, int32_t mapIndex);

    // Letting go of a state inside its own update or draw parks it until the outermost one returns.
    void Release();
    // Counts the updates and draws a state is inside of (see Release).
    class BusyScope {
    public:
        explicit BusyScope(CSkeletonInstance* skeleton);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        CSkeletonInstance* m_skeleton;
    };

    // Frames a second of the sprite (its own speed, or the game's) and the seconds one lasts; both 0
    // when the speed gives no step.
    static float FramesPerSecond(const CSprite* sprite);
    static float SecondsPerFrame(const CSprite* sprite);
    // The operations the code below the animation code reaches skeleton instances through.
    static const SkeletonInstanceService* Service();

    float frame = 0.0f;
    int32_t direction = 0;
    float lastEventFrame = 0.0f;
    uint8_t drawCollision = 0;
    uint8_t dirty = 0;
    float angle = 0.0f;
    int32_t customAttachmentCount = 0;
    spAttachment** customAttachments = nullptr;
    void** customAtlases = nullptr;
    spSkeleton* skeleton = nullptr;
    spSkeletonBounds* bounds = nullptr;
    spSkeletonBounds* rotatedBounds = nullptr;
    spAnimation* currentAnimation = nullptr;
    spAnimationState* state = nullptr;
    spAnimationStateData* stateData = nullptr;
    spSkeletonData* skeletonData = nullptr;
    CSkeletonSkin* skin = nullptr;

private:
    // The valid entry of a track: inside 0 to the bound, below the state's count, with an entry.
    spTrackEntry* TrackEntry(int32_t track) const;
    spAnimation* FindAnimation(const char* name) const;
    void StepBackward(float dt);
    spAttachment* FindCustomAttachment(const char* name, int32_t* index) const;
    spAttachment* LookUpAttachment(const spSlot* slot, const char* name, bool customOnly) const;
    bool CanSetAttachment(const char* slotName, const char* name) const;
    spSlot* FindSlot(const char* slotName) const;
    spBone* FindBone(const char* name) const;
    // The skeleton shows no skin and the object loses this state's reference.
    void ReleaseSkinObject();
    void CopyCustomAttachments(const CSkeletonInstance& source);
    void CopySlotAttachments(const CSkeletonInstance& source);
    // Poses at the frame for a collision test; true when there are polygons to test.
    bool Pose(float f, float xscale, float yscale, float angleDegrees);
    void RestoreTracks(const CSkeletonInstance& other);

    CSkeletonSprite* m_record = nullptr;
    int32_t m_busy = 0;
    bool m_parked = false;
};

// Set when an update is at the frame the last event-gated one reached, so its keys' events are not told again.
extern bool g_SkeletonFrameUnchanged;
