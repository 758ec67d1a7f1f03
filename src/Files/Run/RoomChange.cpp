// The pending room code and the current room index.
#include "Files/Run/RoomChange.h"

#include <atomic>

namespace {

int32_t g_currentRoomIndex = -1;

}  // namespace

std::atomic<int32_t> g_PendingRoom{ROOM_PENDING_NONE};

void Run_SetPendingRoom(int32_t code)
{
    g_PendingRoom.store(code, std::memory_order_release);
}

void Run_SetCurrentRoomIndex(int32_t index)
{
    g_currentRoomIndex = index;
}

int32_t Run_GetCurrentRoomIndex()
{
    return g_currentRoomIndex;
}
