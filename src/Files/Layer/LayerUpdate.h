// LayerUpdate: the running room's per-frame layer step (offsets and element animation).
#pragma once

class CRoom;

// Every layer's offset moves by its speed; backgrounds and sprites advance their frames. Tilemaps
// animate once tile sets with frame times are loaded.
void Layer_UpdateRoomLayers(CRoom* room);
