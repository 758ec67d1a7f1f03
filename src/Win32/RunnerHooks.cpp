// The start-up's installation of the hooks through which lower tiers call up.
#include "Win32/RunnerHooks.h"

#include "Files/Buffer/VertexBuffer.h"
#include "Files/Code/Script.h"
#include "Files/DS/DsBuiltins.h"
#include "Files/DS/DsDebugPages.h"
#include "Files/Debug/DebugMemory.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_Type.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/IO/InputClear.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Object/CObject.h"
#include "Files/Object/TimeLine.h"
#include "Files/Option/Options.h"
#include "Files/Room/Room.h"
#include "Files/Run/ErrorFraming.h"
#include "Files/Run/RoomChange.h"
#include "Files/Runner/RunnerReleaseMode.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptLoad.h"
#include "Files/Sprite/CSprite.h"
#include "Files/Support/Support_MessageBox.h"
#include "Platform/Console.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"
#include "Win32/ErrorReportDialog.h"
#include "Win32/GameChange.h"
#include "Win32/MainWindow.h"
#include "Win32/MessageBox.h"
#include "Win32/RunSubsystemHooks.h"
#include "Win32/Win32Messages.h"

namespace {

// A fatal error ends the game: the pending room change becomes the stop, then the game quits.
void StopGame()
{
    Run_SetPendingRoom(ROOM_PENDING_STOP);
    Win32_QuitGame();
}

// Names of the assets that value texts and error reports name; null for other reference kinds.
const char* AssetName(uint32_t tag, int32_t index)
{
    if (tag < ASSET_REF_TAG_BASE || tag > ASSET_REF_TAG_BASE + ASSET_TYPE_TILESET) {
        return nullptr;
    }
    return Asset_GetName(index, static_cast<int32_t>(tag - ASSET_REF_TAG_BASE));
}

// The asset a reference text names: the first asset of that name, when it is of the tag's type.
int32_t AssetIndex(uint32_t tag, const char* name)
{
    int32_t type = -1;
    const int32_t asset = Asset_FindByName(name, &type);
    return asset >= 0 && ASSET_REF_TAG_BASE + static_cast<uint32_t>(type) == tag ? asset : -1;
}

// Preparing the scripts stops running global scripts once one of them has ended the game.
bool GameEnding()
{
    return Run_GetPendingRoom() == ROOM_PENDING_END_GAME;
}

}  // namespace

void Win32_InstallHooks()
{
    Support_SetMessageBoxHook(&Win32_MessageBox);
    Error_SetReportHooks(ErrorReportHooks{&Error_FrameHeader, &Error_ShowDialog, &IO_Clear, &StopGame});
    Console_SetFileOpener(&LoadSave_OpenFileUTF8);
    Console_SetDebuggerSink(&Debug_ConsoleSink);
    MemoryManager_SetUsageHook(&Debug_GetMemoryUsage);
    VM_RouteMemoryFailures();
    JobManager_SetErrorRoutine(&VM_ErrorText);
    VM_SetMessageDrain(&Win32_ProcessMessages);
    Value_SetAssetNameReader(&AssetName);
    Value_SetAssetIndexReader(&AssetIndex);
    Value_SetRefExistsReader(&Ref_Exists);
    Option_SetLoadedListener(&GR_Draw_ApplyGameOptions);
    ScriptPrepareHooks prepare;
    prepare.gameEnding = &GameEnding;
    Script_SetPrepareHooks(prepare);
    GR_D3D_SetMessagePumpHook(&Win32_ProcessMessages);
    Run_InstallSubsystemHooks();
    Win32_InstallGameChangeHooks();
    Runner_SetGridChecksSwitch(&DS_SetGridBoundsChecks);
    Runner_SetVertexChecksSwitch(&VertexBuffer_SetChecked);
    DS_InstallDebugPages();
}
