// Room_Layers: the layer operations rooms call, installed by the shell from the layer code; the animation steps.
#pragma once

#include <cstdint>

class CInstance;
class CLayer;
class CRoom;
struct DataWords;

// Null entries do what a room without layers means: instances stay off layers, nothing is copied,
// built or animated.
struct RoomLayerHooks {
    // An instance on no layer goes onto the layer of its layer id, else a dynamic layer of its depth.
    void (*addInstance)(CRoom* room, CInstance* instance) = nullptr;
    void (*addInstanceToLayer)(CRoom* room, CLayer* layer, CInstance* instance, int32_t order) = nullptr;
    void (*removeInstance)(CRoom* room, CInstance* instance) = nullptr;
    // The instance moved between the room's active and inactive lists.
    void (*reorderInstanceElement)(CRoom* room, CInstance* instance) = nullptr;
    int32_t (*instanceLayerId)(CRoom* room, int32_t instanceId) = nullptr;
    CLayer* (*findById)(CRoom* room, int32_t layerId) = nullptr;
    CLayer* (*findByName)(CRoom* room, const char* name) = nullptr;
    int32_t (*layerDepth)(const CLayer* layer) = nullptr;
    void (*copyRoomLayers)(CRoom* destination, CRoom* source) = nullptr;
    // The room's layers from the layer list of its ROOM record (entries are image offsets inside
    // the image); false for damaged layer data, which fails the room.
    bool (*buildFromRoomData)(CRoom* room, const DataWords& layerList) = nullptr;
    // Every layer of the room goes (UI layers are held for the next room) and its maps empty.
    void (*freeAll)(CRoom* room) = nullptr;
    // One frame of layer offsets and element animation.
    void (*updateRoomLayers)(CRoom* room) = nullptr;
    // The run loop's deferred changes in the current room: an instance's new depth moves it to the
    // layer of that depth; a queued element is removed (only an element of that room).
    void (*moveInstanceToDepth)(CInstance* instance) = nullptr;
    void (*removeQueuedElement)(CRoom* room, void* element) = nullptr;
    // Instances carried into the next room: the name of the instance's layer (null for a dynamic
    // layer), and the layer of the new room a carried instance goes to (by that name, made when
    // missing; -1 none).
    const char* (*carriedLayerName)(CInstance* instance) = nullptr;
    int32_t (*layerForCarried)(CInstance* instance, const char* layerName) = nullptr;
    // Takes the instance off its layer in the current room; puts it on the layer (and takes the
    // layer's depth).
    void (*removeFromCurrentRoom)(CInstance* instance) = nullptr;
    void (*placeInCurrentRoom)(CInstance* instance, int32_t layer) = nullptr;
    // The room's end: its layers go; its UI layers are held for the next room.
    void (*endRoom)(CRoom* room) = nullptr;
    void (*stashUILayers)(CRoom* room) = nullptr;
};

void Room_SetLayerHooks(const RoomLayerHooks& hooks);
const RoomLayerHooks& Room_GetLayerHooks();

void RoomLayers_AddInstance(CRoom* room, CInstance* instance);
void RoomLayers_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance, int32_t order);
void RoomLayers_RemoveInstance(CRoom* room, CInstance* instance);
void RoomLayers_ReorderInstanceElement(CRoom* room, CInstance* instance);
// -1 when none.
int32_t RoomLayers_GetInstanceLayerID(CRoom* room, int32_t instanceId);
CLayer* RoomLayers_FindByID(CRoom* room, int32_t layerId);
// Case-insensitive; null when none.
CLayer* RoomLayers_FindByName(CRoom* room, const char* name);
int32_t RoomLayers_GetDepth(const CLayer* layer);
void RoomLayers_Copy(CRoom* destination, CRoom* source);
bool RoomLayers_BuildFromRoomData(CRoom* room, const DataWords& layerList);
void RoomLayers_FreeAll(CRoom* room);
void RoomLayers_Update(CRoom* room);

// The per-frame animation steps of layer elements, at fps game frames per second.
// A background element: speed type 1 advances by the image speed per frame, other types per second
// (nothing at fps 0); then one wrap into 0 .. frameCount.
float Layer_AdvanceBackgroundImage(float imageIndex, float imageSpeed, int32_t speedType, double fps, int32_t frameCount);
// A sprite element: the sprite's playback speed per game frame (speed type 1) or per second, times
// the element's image speed; nothing at fps 0; one wrap.
float Layer_AdvanceSpriteImage(float imageIndex, float playbackSpeed, int32_t speedType, float elementSpeed, double fps,
                               int32_t frameCount);
// A tilemap's animation position: one tile-set frame per frameTimeMicroseconds, reduced modulo the
// frame count. A frame time of 0 or less, or fps 0, advances nothing.
double Layer_AdvanceTilemapFrame(double position, int64_t frameTimeMicroseconds, double fps, int32_t frameCount);
