// DataFileGameFixture: the run-loop tests' clock and stages around a loaded data-file game.
#include "DataFileGameFixture.h"

#include "Files/Object/ObjectLists.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunTestReset.h"
#include "RunTestClock.h"

// Brackets each test with resets of the run loop's shared state: a test starts with no current
// room, and tear-down drops what the game left.
void DataFileGameFixture::SetUp()
{
    DispatchTest::SetUp();
    RunTest_ResetAll();
    Unload();
    Run_SetCurrentRoom(nullptr);
    Run_SetCurrentRoomIndex(-1);
}

void DataFileGameFixture::TearDown()
{
    Run_ResetGameState();
    Unload();
    ObjectLists_Free();
    // SetUp cleared the current room, so the inherited one is put back before the base fixture
    // tears down.
    Run_SetCurrentRoom(m_room);
    RunTest_Finish();
    DispatchTest::TearDown();
}

void DataFileGameFixture::Unload()
{
    Run_ResetForTests();
    Room_SetServiceHooks(RoomServiceHooks{});
}
