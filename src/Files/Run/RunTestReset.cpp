// Run_ResetForTests: the runner core's resets in the order that frees users before what they use.
#include "Files/Run/RunTestReset.h"

#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Object/TimeLine.h"
#include "Files/Room/Room.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/SpriteServices.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/GameDescriptor.h"
#include "Files/Runner/GameFile.h"
#include "Files/Script/ScriptCode.h"

void Run_ResetForTests()
{
    Run_ResetLoopState();
    Run_ResetFrameState();
    Run_ResetGameState();
    Run_SetHooks(RunHooks{});
    Run_SetSpriteServices(SpriteServiceHooks{});
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    g_GameSpeed.fixedSpeed = 1;
    GameSpeed_SetFPS(&g_GameSpeed, 0.0);
    Room_Init();
    Room_LoadOrder(nullptr, 0);
    Script_Free();
    TimeLine_Free();
    Object_Free();
    // The unload also frees the code list, after the rooms, scripts and objects that name its blocks.
    GameFile_Unload();
    CodeChunks_ForgetPatchedImage();
    Code_SetGameMode(CodeGameMode::None);
    GameDescriptor_SetFiller(nullptr);
}
