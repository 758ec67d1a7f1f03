// Shared set-up of the room tests.
#include "RoomFixture.h"

#include "Files/Room/Room.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/RunRooms.h"

namespace {

// Runs before and after each test, so that hooks, counters and carried instances do not pass from
// one test to the next.
void ResetRooms()
{
    Room_Init();
    Room_LoadOrder(nullptr, 0);
    Room_SetFirstRoomVisited(false);
    Room_ResetDestroyedCount();
    Room_SetLastInstanceId(INSTANCE_ID_BASE + 5000);
    Room_SetServiceHooks(RoomServiceHooks{});
    Run_FreeCarriedInstances();
}

}  // namespace

void RoomTest::SetUp()
{
    DispatchTest::SetUp();
    ResetRooms();
}

void RoomTest::TearDown()
{
    // The rooms go before the base tears down, the reverse of SetUp.
    ResetRooms();
    DispatchTest::TearDown();
}
