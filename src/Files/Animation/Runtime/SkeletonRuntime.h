// SkeletonRuntime: the skeletal-animation runtime's C interface: atlas, skeleton data, poses, animation state, bounds.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- memory: the engine routes every allocation of the runtime through its own manager ----
typedef void* (*spMallocHook)(size_t size, const char* file, int line);
typedef void (*spFreeHook)(void* ptr);
typedef void* (*spReallocHook)(void* ptr, size_t size);
void _spSetDebugMalloc(spMallocHook hook);
void _spSetFree(spFreeHook hook);
void _spSetRealloc(spReallocHook hook);
// Allocation through the installed hooks, for records the program makes for the runtime (events).
void* _spMalloc(size_t size, const char* file, int line);
void _spFree(void* ptr);

typedef struct spColor {
    float r, g, b, a;
} spColor;
void spColor_setFromFloats(spColor* self, float r, float g, float b, float a);
void spColor_setFromColor(spColor* self, const spColor* other);
void spColor_clamp(spColor* self);

// ---- atlas ----
typedef struct spAtlas spAtlas;

typedef struct spAtlasPage {
    const spAtlas* atlas;
    const char* name;
    int width, height;
    int pma; // premultiplied alpha
    void* rendererObject;
    struct spAtlasPage* next;
} spAtlasPage;

typedef struct spAtlasRegion {
    const char* name;
    int x, y, width, height;
    float u, v, u2, v2;
    int offsetX, offsetY;
    int originalWidth, originalHeight;
    int index;
    int degrees; // 0 or 90 (rotated)
    spAtlasPage* page;
    struct spAtlasRegion* next;
} spAtlasRegion;

struct spAtlas {
    spAtlasPage* pages;
    spAtlasRegion* regions;
    void* rendererObject;
};

// Reads atlas text; each page is handed to _spAtlasPage_createTexture (directory + name) in file order.
spAtlas* spAtlas_create(const char* text, int length, const char* dir, void* rendererObject);
void spAtlas_dispose(spAtlas* self);
spAtlasRegion* spAtlas_findRegion(const spAtlas* self, const char* name);
spAtlasPage* spAtlasPage_create(spAtlas* atlas, const char* name);
spAtlasRegion* spAtlasRegion_create(void);


// ---- skeleton data ----
typedef enum spTransformMode {
    SP_TRANSFORMMODE_NORMAL = 0,
    SP_TRANSFORMMODE_ONLYTRANSLATION = 1,
    SP_TRANSFORMMODE_NOROTATIONORREFLECTION = 2,
    SP_TRANSFORMMODE_NOSCALE = 3,
    SP_TRANSFORMMODE_NOSCALEORREFLECTION = 4,
} spTransformMode;

typedef enum spBlendMode {
    SP_BLEND_MODE_NORMAL = 0,
    SP_BLEND_MODE_ADDITIVE = 1,
    SP_BLEND_MODE_MULTIPLY = 2,
    SP_BLEND_MODE_SCREEN = 3,
} spBlendMode;

typedef struct spBoneData {
    int index;
    const char* name;
    struct spBoneData* parent;
    float length;
    float x, y, rotation, scaleX, scaleY, shearX, shearY;
    spTransformMode transformMode;
} spBoneData;

typedef struct spSlotData {
    int index;
    const char* name;
    spBoneData* boneData;
    const char* attachmentName;
    spColor color;
    spColor* darkColor; // null without a second colour
    spBlendMode blendMode;
} spSlotData;

typedef enum spAttachmentType {
    SP_ATTACHMENT_REGION = 0,
    SP_ATTACHMENT_BOUNDING_BOX = 1,
    SP_ATTACHMENT_MESH = 2,
    SP_ATTACHMENT_LINKED_MESH = 3,
    SP_ATTACHMENT_PATH = 4,
    SP_ATTACHMENT_POINT = 5,
    SP_ATTACHMENT_CLIPPING = 6,
} spAttachmentType;

typedef struct spAttachment {
    const char* name;
    spAttachmentType type;
    int refCount;
} spAttachment;

// Corner order of a region's offsets, world vertices and uvs.
enum { SP_VERTEX_BLX = 0, SP_VERTEX_BLY, SP_VERTEX_ULX, SP_VERTEX_ULY, SP_VERTEX_URX, SP_VERTEX_URY, SP_VERTEX_BRX, SP_VERTEX_BRY };

typedef struct spRegionAttachment {
    spAttachment super;
    const char* path;
    float x, y, scaleX, scaleY, rotation, width, height;
    spColor color;
    void* rendererObject; // the atlas region
    int regionOffsetX, regionOffsetY, regionWidth, regionHeight, regionOriginalWidth, regionOriginalHeight;
    float offset[8];
    float uvs[8];
} spRegionAttachment;

// Vertices without bones are (x, y) pairs in the slot bone's space; weighted ones are, per vertex,
// the bone count n in `bones` followed by n bone indexes, and n (x, y, weight) triples in `vertices`.
typedef struct spVertexAttachment {
    spAttachment super;
    int bonesCount;
    int* bones;
    int verticesCount;
    float* vertices;
    int worldVerticesLength;
} spVertexAttachment;

typedef struct spMeshAttachment {
    spVertexAttachment super;
    void* rendererObject; // the atlas region
    const char* path;
    int regionOffsetX, regionOffsetY, regionWidth, regionHeight, regionOriginalWidth, regionOriginalHeight;
    float regionU, regionV, regionU2, regionV2;
    int regionDegrees;
    float* regionUVs;
    float* uvs;
    int trianglesCount;
    unsigned short* triangles;
    spColor color;
    int hullLength;
    float width, height;
    struct spMeshAttachment* parentMesh; // set for a linked mesh, which shares the parent's geometry
} spMeshAttachment;

typedef struct spBoundingBoxAttachment {
    spVertexAttachment super;
    spColor color;
} spBoundingBoxAttachment;

typedef struct spClippingAttachment {
    spVertexAttachment super;
    spSlotData* endSlot;
    spColor color;
} spClippingAttachment;

void spAttachment_dispose(spAttachment* self);
void spRegionAttachment_updateOffset(spRegionAttachment* self);
void spRegionAttachment_setUVs(spRegionAttachment* self, float u, float v, float u2, float v2, int degrees);
void spMeshAttachment_updateUVs(spMeshAttachment* self);

typedef struct spSkinEntry {
    int slotIndex;
    const char* name;
    spAttachment* attachment;
    struct spSkinEntry* next;
} spSkinEntry;

typedef struct spSkin {
    const char* name;
    spSkinEntry* entries;
} spSkin;

spSkin* spSkin_create(const char* name);
void spSkin_dispose(spSkin* self);
// The skin holds a counted reference to the attachment; an entry of the same slot and name is replaced.
void spSkin_setAttachment(spSkin* self, int slotIndex, const char* name, spAttachment* attachment);
spAttachment* spSkin_getAttachment(const spSkin* self, int slotIndex, const char* name);
spSkinEntry* spSkin_getAttachments(const spSkin* self);
// Copies every entry of other; meshes come over as linked meshes of the original.
void spSkin_copySkin(spSkin* self, const spSkin* other);

typedef struct spEventData {
    const char* name;
    int intValue;
    float floatValue;
    const char* stringValue;
    const char* audioPath;
    float volume, balance;
} spEventData;

typedef struct spEvent {
    spEventData* data;
    float time;
    int intValue;
    float floatValue;
    const char* stringValue;
    float volume, balance;
} spEvent;


// ---- animations ----
typedef enum spTimelineType {
    SP_TIMELINE_ROTATE = 0,
    SP_TIMELINE_TRANSLATE,
    SP_TIMELINE_SCALE,
    SP_TIMELINE_SHEAR,
    SP_TIMELINE_ATTACHMENT,
    SP_TIMELINE_RGBA,
    SP_TIMELINE_RGBA2,
    SP_TIMELINE_DRAWORDER,
    SP_TIMELINE_EVENT,
} spTimelineType;

// Frames hold frameEntries floats each, the time first; stepped[i] holds frame i's value until the next key.
typedef struct spTimeline {
    spTimelineType type;
    int index; // bone or slot index (-1 for draw order and events)
    int frameCount;
    int frameEntries;
    float* frames;
    unsigned char* stepped;
} spTimeline;

typedef struct spAttachmentTimeline {
    spTimeline super;
    char** attachmentNames; // per frame, null for none
} spAttachmentTimeline;

typedef struct spDrawOrderTimeline {
    spTimeline super;
    int slotsCount;
    int** drawOrders; // per frame, null for the setup order
} spDrawOrderTimeline;

typedef struct spEventTimeline {
    spTimeline super;
    spEvent** events; // per frame
} spEventTimeline;

typedef struct spTimelineArray {
    int size;
    spTimeline** items;
} spTimelineArray;

typedef struct spAnimation {
    const char* name;
    float duration;
    spTimelineArray* timelines;
} spAnimation;

typedef struct spSkeletonData {
    int bonesCount;
    spBoneData** bones;
    int slotsCount;
    spSlotData** slots;
    int skinsCount;
    spSkin** skins;
    spSkin* defaultSkin;
    int eventsCount;
    spEventData** events;
    int animationsCount;
    spAnimation** animations;
    float x, y, width, height;
    const char* version;
    const char* hash;
} spSkeletonData;

void spSkeletonData_dispose(spSkeletonData* self);
spBoneData* spSkeletonData_findBone(const spSkeletonData* self, const char* name);
spSlotData* spSkeletonData_findSlot(const spSkeletonData* self, const char* name);
spSkin* spSkeletonData_findSkin(const spSkeletonData* self, const char* name);
spEventData* spSkeletonData_findEvent(const spSkeletonData* self, const char* name);
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* self, const char* name);

// ---- attachment loading ----
typedef struct spAttachmentLoader {
    spAtlas* atlas;
    const char* error1;
    const char* error2;
} spAttachmentLoader;
typedef spAttachmentLoader spAtlasAttachmentLoader;

spAtlasAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas);
// A region or mesh takes the atlas region named by path; null with error1/error2 set when there is none.
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* self, spSkin* skin, spAttachmentType type,
                                                  const char* name, const char* path);
void spAttachmentLoader_dispose(spAttachmentLoader* self);

typedef struct spSkeletonJson {
    float scale;
    spAttachmentLoader* attachmentLoader;
    const char* error;
    int ownsLoader;
} spSkeletonJson;

spSkeletonJson* spSkeletonJson_create(spAtlas* atlas);
void spSkeletonJson_dispose(spSkeletonJson* self);
// Null on failure, with the reader's error text in self->error.
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* json);

// ---- posed skeleton ----
typedef struct spSkeleton spSkeleton;

typedef struct spBone {
    spBoneData* data;
    spSkeleton* skeleton;
    struct spBone* parent;
    float x, y, rotation, scaleX, scaleY, shearX, shearY;
    float a, b, worldX;
    float c, d, worldY;
} spBone;

typedef struct spSlot {
    spSlotData* data;
    spBone* bone;
    spColor color;
    spColor* darkColor;
    spAttachment* attachment;
} spSlot;

struct spSkeleton {
    spSkeletonData* data;
    int bonesCount;
    spBone** bones;
    spBone* root;
    int slotsCount;
    spSlot** slots;
    spSlot** drawOrder;
    spSkin* skin;
    spColor color;
    float scaleX, scaleY;
    float x, y;
};

// 1 (the start): world y grows downwards.
void spBone_setYDown(int yDown);
int spBone_isYDown(void);
void spBone_setToSetupPose(spBone* self);
float spBone_getWorldRotationX(const spBone* self);
float spBone_getWorldRotationY(const spBone* self);
float spBone_getWorldScaleX(const spBone* self);
float spBone_getWorldScaleY(const spBone* self);
void spBone_worldToLocal(const spBone* self, float worldX, float worldY, float* localX, float* localY);
void spBone_localToWorld(const spBone* self, float localX, float localY, float* worldX, float* worldY);

void spSlot_setAttachment(spSlot* self, spAttachment* attachment);
void spSlot_setToSetupPose(spSlot* self);

spSkeleton* spSkeleton_create(spSkeletonData* data);
void spSkeleton_dispose(spSkeleton* self);
void spSkeleton_updateWorldTransform(const spSkeleton* self);
void spSkeleton_setToSetupPose(const spSkeleton* self);
void spSkeleton_setBonesToSetupPose(const spSkeleton* self);
void spSkeleton_setSlotsToSetupPose(const spSkeleton* self);
spBone* spSkeleton_findBone(const spSkeleton* self, const char* name);
spSlot* spSkeleton_findSlot(const spSkeleton* self, const char* name);
// Without an old skin the new one's attachments named by the slots' setup attachments are attached;
// with one, each attached attachment of the old skin is swapped for the new skin's of the same name.
void spSkeleton_setSkin(spSkeleton* self, spSkin* skin);
int spSkeleton_setSkinByName(spSkeleton* self, const char* skinName);
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* name);
spAttachment* spSkeleton_getAttachmentForSlotName(const spSkeleton* self, const char* slotName, const char* name);
int spSkeleton_setAttachment(spSkeleton* self, const char* slotName, const char* attachmentName);

void spRegionAttachment_computeWorldVertices(const spRegionAttachment* self, const spBone* bone, float* vertices,
                                             int offset, int stride);
void spVertexAttachment_computeWorldVertices(const spVertexAttachment* self, const spSlot* slot, int start, int count,
                                             float* worldVertices, int offset, int stride);

// ---- animation state ----
typedef enum spEventType {
    SP_ANIMATION_START = 0,
    SP_ANIMATION_INTERRUPT = 1,
    SP_ANIMATION_END = 2,
    SP_ANIMATION_COMPLETE = 3,
    SP_ANIMATION_DISPOSE = 4,
    SP_ANIMATION_EVENT = 5,
} spEventType;

typedef struct spAnimationState spAnimationState;
typedef struct spTrackEntry spTrackEntry;
typedef void (*spAnimationStateListener)(spAnimationState* state, spEventType type, spTrackEntry* entry,
                                         spEvent* event);

struct spTrackEntry {
    spAnimation* animation;
    spTrackEntry* mixingFrom;
    spTrackEntry* mixingTo;
    int trackIndex;
    int loop;
    float trackTime, trackLast, trackEnd, timeScale, alpha;
    float mixTime, mixDuration;
    float animationLast; // animation time of the last apply (-1 before the first)
    int started;
    void* rendererObject;
};

typedef struct spMixEntry spMixEntry;

typedef struct spAnimationStateData {
    spSkeletonData* skeletonData;
    float defaultMix;
    spMixEntry* entries;
} spAnimationStateData;

spAnimationStateData* spAnimationStateData_create(spSkeletonData* skeletonData);
void spAnimationStateData_dispose(spAnimationStateData* self);
void spAnimationStateData_setMix(spAnimationStateData* self, spAnimation* from, spAnimation* to, float duration);
void spAnimationStateData_setMixByName(spAnimationStateData* self, const char* fromName, const char* toName,
                                       float duration);
// Every mix of source set in self by the animations' names (those self's data lacks are skipped).
void spAnimationStateData_copyMixes(spAnimationStateData* self, const spAnimationStateData* source);
float spAnimationStateData_getMix(const spAnimationStateData* self, const spAnimation* from, const spAnimation* to);

// The most tracks a state holds; higher track indexes are refused.
#define SP_ANIMATION_STATE_MAX_TRACKS 64

struct spAnimationState {
    spAnimationStateData* data;
    int tracksCount;
    spTrackEntry** tracks;
    spAnimationStateListener listener;
    float timeScale;
    void* rendererObject;
};

spAnimationState* spAnimationState_create(spAnimationStateData* data);
void spAnimationState_dispose(spAnimationState* self);
void spAnimationState_update(spAnimationState* self, float delta);
// Poses the skeleton from every track, then notifies the events its keys passed; 0 when no track applied.
int spAnimationState_apply(spAnimationState* self, spSkeleton* skeleton);
void spAnimationState_clearTrack(spAnimationState* self, int trackIndex);
void spAnimationState_clearTracks(spAnimationState* self);
// Null for a track outside 0 to the bound or no animation.
spTrackEntry* spAnimationState_setAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop);
spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* self, int trackIndex, const char* name, int loop);
spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* self, int trackIndex, float mixDuration);
spTrackEntry* spAnimationState_getCurrent(const spAnimationState* self, int trackIndex);

// Animation time of an entry: wrapped when looping, held at the end otherwise.
float spTrackEntry_getAnimationTime(const spTrackEntry* self);

// ---- bounds ----
typedef struct spPolygon {
    float* vertices;
    int count;
    int capacity;
} spPolygon;

typedef struct spSkeletonBounds {
    int count;
    spBoundingBoxAttachment** boundingBoxes;
    spPolygon** polygons;
    float minX, minY, maxX, maxY;
    int capacity;
} spSkeletonBounds;

spSkeletonBounds* spSkeletonBounds_create(void);
void spSkeletonBounds_dispose(spSkeletonBounds* self);
// Gathers the world polygons of the attached bounding boxes; updateAabb computes the box.
void spSkeletonBounds_update(spSkeletonBounds* self, spSkeleton* skeleton, int updateAabb);
int spSkeletonBounds_aabbContainsPoint(const spSkeletonBounds* self, float x, float y);
int spSkeletonBounds_aabbIntersectsSegment(const spSkeletonBounds* self, float x1, float y1, float x2, float y2);
int spPolygon_containsPoint(const spPolygon* self, float x, float y);
int spPolygon_intersectsSegment(const spPolygon* self, float x1, float y1, float x2, float y2);
spBoundingBoxAttachment* spSkeletonBounds_containsPoint(const spSkeletonBounds* self, float x, float y);
spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(const spSkeletonBounds* self, float x1, float y1, float x2,
                                                            float y2);
spPolygon* spSkeletonBounds_getPolygon(const spSkeletonBounds* self, const spBoundingBoxAttachment* box);

// ---- clipping ----
typedef struct spFloatArray {
    int size;
    int capacity;
    float* items;
} spFloatArray;

typedef struct spUnsignedShortArray {
    int size;
    int capacity;
    unsigned short* items;
} spUnsignedShortArray;

// The clip attachment's polygon as convex parts (itself when convex, else triangles cut from it).
typedef struct spSkeletonClipping {
    spClippingAttachment* clipAttachment;
    int polygonsCount;
    spFloatArray** polygons;
    spFloatArray* clippedVertices;  // (x, y) pairs
    spFloatArray* clippedUVs;       // (u, v) pairs, one per clipped vertex
    spUnsignedShortArray* clippedTriangles;
} spSkeletonClipping;

spSkeletonClipping* spSkeletonClipping_create(void);
void spSkeletonClipping_dispose(spSkeletonClipping* self);
// Starts clipping with the slot's clip attachment; returns the number of convex parts (0 when already clipping).
int spSkeletonClipping_clipStart(spSkeletonClipping* self, spSlot* slot, spClippingAttachment* clip);
// Ends clipping when slot is the clip attachment's end slot; clipEnd2 ends it whatever the slot.
void spSkeletonClipping_clipEnd(spSkeletonClipping* self, spSlot* slot);
void spSkeletonClipping_clipEnd2(spSkeletonClipping* self);
int spSkeletonClipping_isClipping(const spSkeletonClipping* self);
// Clips triangles (indexes into vertices, stride floats apart; uvs in pairs) into the clipped arrays.
void spSkeletonClipping_clipTriangles(spSkeletonClipping* self, const float* vertices, int verticesLength,
                                      const unsigned short* triangles, int trianglesLength, const float* uvs,
                                      int stride);

#ifdef __cplusplus
}
#endif

#include "Files/Animation/Runtime/SkeletonRuntimeHost.h"
