// Room_Layers: the layer operations rooms call; until layers exist a room has none and these do what that means.
#pragma once

#include <cstdint>

class CInstance;
class CLayer;
class CRoom;
struct DataWords;

// Puts an instance that is on no layer onto the layer named by its layer id, else a dynamic layer
// of its depth (made when missing).
void Layer_AddInstance(CRoom* room, CInstance* instance);
// Puts the instance on the layer (its element made or reused) with the order value.
void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance, int32_t order);
// Takes the instance off its layer.
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
// Moves an instance's element between its layer's active and inactive chains by its deactivated flag.
void Layer_UpdateInstanceActivation(CRoom* room, CInstance* instance);
// The id of the layer that holds the instance's element; -1 when none.
int32_t Layer_GetInstanceLayerID(CRoom* room, int32_t instanceId);
CLayer* Layer_FindByID(CRoom* room, int32_t layerId);
// The depth of a layer.
int32_t Layer_GetDepth(const CLayer* layer);
// Copies every layer and element of the source room into the destination.
void Layer_CopyRoomLayers(CRoom* destination, CRoom* source);
// Creates the room's layers from the layer list of its ROOM record (checked: its entries are image
// offsets inside the image; empty: none).
void Layer_BuildFromRoomData(CRoom* room, const DataWords& layerList);
// Deletes every layer of the room and empties its layer list.
void Layer_DeleteRoomLayers(CRoom* room);
// One frame of layer offsets and element animation (the room's per-frame layer update).
void Layer_UpdateRoomLayers(CRoom* room);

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
