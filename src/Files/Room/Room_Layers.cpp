// Room_Layers: rooms have no layers yet, so instances stay off layers and there is nothing to copy or animate.
#include "Files/Room/Room_Layers.h"

#include "Files/Room/CRoom.h"

void Layer_AddInstance(CRoom* /*room*/, CInstance* /*instance*/) {}

void Layer_AddInstanceToLayer(CRoom* /*room*/, CLayer* /*layer*/, CInstance* /*instance*/, int32_t /*order*/) {}

void Layer_RemoveInstance(CRoom* /*room*/, CInstance* /*instance*/) {}

void Layer_UpdateInstanceActivation(CRoom* /*room*/, CInstance* /*instance*/) {}

int32_t Layer_GetInstanceLayerID(CRoom* /*room*/, int32_t /*instanceId*/)
{
    return -1;
}

CLayer* Layer_FindByID(CRoom* /*room*/, int32_t /*layerId*/)
{
    return nullptr;
}

int32_t Layer_GetDepth(const CLayer* /*layer*/)
{
    return 0;
}

void Layer_CopyRoomLayers(CRoom* /*destination*/, CRoom* /*source*/) {}

void Layer_BuildFromRoomData(CRoom* /*room*/, const uint8_t* /*layerList*/) {}

void Layer_DeleteRoomLayers(CRoom* room)
{
    room->firstLayer = nullptr;
    room->lastLayer = nullptr;
    room->layerCount = 0;
}

void Layer_UpdateRoomLayers(CRoom* /*room*/) {}
