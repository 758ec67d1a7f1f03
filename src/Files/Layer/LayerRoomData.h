// LayerRoomData: a stored room's layers built from the game data, and their copy into the running room.
#pragma once

#include <cstdint>

class CRoom;
struct DataWords;

// Builds the layers and elements of a stored room from its layer list (entries are image offsets of
// layer records). Every offset, count, name and list is checked against the image first; false for
// damaged data (reported once), with the layers read so far kept for the room's clean-up.
bool Layer_BuildFromRoomData(CRoom* room, const DataWords& layerList);
// Replaces the destination's layers by copies of the source's (same ids, nothing built).
void Layer_CopyRoomLayers(CRoom* destination, CRoom* source);
