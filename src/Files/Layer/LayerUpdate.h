// LayerUpdate: the running room's per-frame layer step (offsets and element animation).
#pragma once

class CRoom;

// Every layer's offset moves by its speed; backgrounds, sprites and tilemaps advance their frames.
void Layer_UpdateRoomLayers(CRoom* room);
