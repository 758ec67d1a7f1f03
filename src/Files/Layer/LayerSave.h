// LayerSave: a room's layers in the saved-game stream.
#pragma once

#include <cstdint>

class CRoom;
class IBuffer;

// The layer count and every layer of the room in list order.
void Layer_SerialiseRoom(CRoom* room, IBuffer* buffer);
// Reads one layer exactly as the writer writes it and adds it to the room; false when the record
// does not read whole (a count the bytes left cannot hold, a cut text or element).
bool Layer_Deserialise(CRoom* room, IBuffer* buffer);
