// Rooms: the rooms table with names, the ROOM chunk, the room order, rooms made at run time and the id counters.
#pragma once

#include <cstdint>
#include <vector>

class CCode;
class CRoom;

// Loading.
void Room_Init();
// The ROOM chunk; false only with a damaged chunk (reported).
bool Room_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// The header's room order (count room indices); an empty one frees the order.
bool Room_LoadOrder(const uint32_t* order, uint32_t count);
bool Room_Prepare();
void Room_Free();

// Queries.
CRoom* Room_Get(int32_t index);
bool Room_Exists(int32_t index);
int32_t Room_Count();
int32_t Room_CountExisting();
const char* Room_GetName(int32_t index);
int32_t Room_FindByName(const char* name);
void Room_GetAssetIds(std::vector<int32_t>* ids);
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);
bool Room_SharesFirstRoomData(const CRoom* room);

// Rooms made while the game runs.
int32_t Room_Add();
int32_t Room_Duplicate(int32_t source);
bool Room_Assign(int32_t destination, int32_t source);

// Every instance and instance record takes the next value of this counter (incremented, then used).
int32_t Room_NextInstanceId();
void Room_SetLastInstanceId(int32_t id);
// A placed instance's code (creation or pre-creation) by its index in the code chunk, -1 none: the
// position of its entry in the code list (an empty entry for -1), and that entry's code back.
int32_t Room_RegisterInstanceCode(int32_t codeIndex);
class CCode* Room_GetInstanceCode(int32_t position);
int32_t Room_GetLastInstanceId();
void Room_SetLastTileId(int32_t id);
int32_t Room_GetLastTileId();

// Instances marked destroyed and not yet reaped: the destroy code notes each, the reap takes them.
void Room_NoteInstanceDestroyed();
void Room_NoteInstanceReaped();
int32_t Room_GetDestroyedCount();
void Room_ResetDestroyedCount();

// Whether the first room of the room order has had its first visit (its creation order is then
// the live copy's, no longer the asset's).
bool Room_FirstRoomVisited();
void Room_SetFirstRoomVisited(bool visited);

// Script-visible ids of creation codes (code index + 100000), or -1: of a room's code block, and of the
// code-list position an instance record names (a position naming no block gives -1).
int32_t Room_CodeBlockId(const CCode* code);
int32_t Room_CodePositionId(int32_t position);
