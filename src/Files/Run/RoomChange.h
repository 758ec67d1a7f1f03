// The pending room code that the run loop acts on after each frame, and the index of the current room.
#pragma once

#include <atomic>
#include <cstdint>

// Pending room codes; 0 and above name the room to switch to.
constexpr int32_t ROOM_PENDING_NONE = -1;
constexpr int32_t ROOM_PENDING_END_GAME = -100;
constexpr int32_t ROOM_PENDING_RESTART = -200;
constexpr int32_t ROOM_PENDING_LOAD_GAME = -300;
// Stop: a fatal error, a room that does not exist, another game requested.
constexpr int32_t ROOM_PENDING_STOP = -400;

// Any thread may request the stop (an aborting error report); the run loop reads it on the main thread.
void Run_SetPendingRoom(int32_t code);
// Read by every event dispatch, so inline.
extern std::atomic<int32_t> g_PendingRoom;
inline int32_t Run_GetPendingRoom()
{
    return g_PendingRoom.load(std::memory_order_acquire);
}

// The index of the room being run (the built-in "room"); -1 before the first room.
void Run_SetCurrentRoomIndex(int32_t index);
int32_t Run_GetCurrentRoomIndex();
