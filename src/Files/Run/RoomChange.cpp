// The pending room code and the current room index.
#include "Files/Run/RoomChange.h"

#include <atomic>

namespace {

std::atomic<int32_t> g_pendingRoom{ROOM_PENDING_NONE};
int32_t g_currentRoomIndex = -1;

}  // namespace

void Run_SetPendingRoom(int32_t code)
{
    g_pendingRoom.store(code, std::memory_order_release);
}

int32_t Run_GetPendingRoom()
{
    return g_pendingRoom.load(std::memory_order_acquire);
}

void Run_SetCurrentRoomIndex(int32_t index)
{
    g_currentRoomIndex = index;
}

int32_t Run_GetCurrentRoomIndex()
{
    return g_currentRoomIndex;
}
