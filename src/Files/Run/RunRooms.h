// The run loop's room state that rooms read: the live room copies and the instances carried into the next room.
#pragma once

#include <cstdint>

#include "Files/Platform/cOwningArrayDelete.h"

class CInstance;
class CRoom;

// One slot per room index: the live copy of the room, or null.
cOwningArrayDelete<CRoom*>& Run_GetLiveRooms();

// The instances moving into the next room, each with a copy of its layer's name (null for a
// dynamic layer). Slots may be cleared (null) while the count stays.
void Run_CarryInstance(CInstance* instance);
int32_t Run_GetCarriedCount();
CInstance* Run_GetCarriedInstance(int32_t index);
const char* Run_GetCarriedLayerName(int32_t index);
void Run_ClearCarriedSlot(int32_t index);
// Count 0, the layer names freed, both arrays sized to the room-change size.
void Run_ResetCarried();
// Count 0, the layer names and both arrays freed (the instances belong to the collector).
void Run_FreeCarriedInstances();
