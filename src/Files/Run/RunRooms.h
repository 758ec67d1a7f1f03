// The run loop's room state that rooms read: the live room copies and the instances carried into the next room.
#pragma once

#include <cstdint>

#include "Files/Platform/cOwningArrayDelete.h"

class CInstance;
class CRoom;

// One slot per room index: the live copy of the room, or null.
cOwningArrayDelete<CRoom*>& Run_GetLiveRooms();

// The instances moving into the next room (filled by the room change).
void Run_CarryInstance(CInstance* instance);
int32_t Run_GetCarriedCount();
CInstance* Run_GetCarriedInstance(int32_t index);
// Empties the list (the instances belong to the collector).
void Run_FreeCarriedInstances();
