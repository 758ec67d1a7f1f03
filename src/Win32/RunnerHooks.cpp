// The start-up's installation of the hooks through which lower tiers call up.
#include "Win32/RunnerHooks.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Base/LoadSave.h"
#include "Files/Buffer/Builtins/VertexBufferBuiltins.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Builtins/TypeBuiltins.h"
#include "Files/Builtins/VariableClone.h"
#include "Files/Code/ScriptHost.h"
#include "Files/DS/Builtins/DsBuiltins.h"
#include "Files/DS/DsDebugPages.h"
#include "Files/Debug/DebugCommandTable.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugMemory.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/Debug/Overlay/OverlayLibrary.h"
#include "Files/Debug/DebugShellHooks.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/CameraViews.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/IO/GamepadDInput.h"
#include "Files/IO/GamepadJoystick.h"
#include "Files/IO/GamepadXInput.h"
#include "Files/IO/InputClear.h"
#include "Files/Layer/GUIViewMatrices.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerHooks.h"
#include "Files/Layer/RoomDrawPass.h"
#include "Files/Object/CObject.h"
#include "Files/Object/TimeLine.h"
#include "Files/Option/Options.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/ErrorFraming.h"
#include "Files/Run/InstanceDestroy.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunStages.h"
#include "Files/Runner/GameDescriptor.h"
#include "Files/Runner/GameFile.h"
#include "Files/Runner/RunnerReleaseMode.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptLoad.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Support/Support_MessageBox.h"
#include "Files/Tables/GameChunkTable.h"
#include "Files/Tables/DebuggerCommands.h"
#include "Files/Tables/FrameStages.h"
#include "Files/Tags/TagManager.h"
#include "Platform/Console.h"
#include "Platform/JobManager.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"
#include "PhysicsParticles/PhysicsParticles.h"
#include "UILayers/UILayerLookup.h"
#include "Win32/DebugShellServices.h"
#include "Win32/ErrorReportDialog.h"
#include "Win32/ExtensionHooks.h"
#include "Win32/GameChange.h"
#include "Win32/HookedInput.h"
#include "Win32/MainWindow.h"
#include "Win32/MessageBox.h"
#include "Win32/RunSubsystemHooks.h"
#include "Win32/RunnerShutdown.h"
#include "Win32/Win32Messages.h"
#include "game/KVCGame.h"
#include "multiplayer/RollbackFrame.h"
#include "multiplayer/RollbackState.h"
#include "multiplayer/lib/SyncTestBackend.h"
#include "wallpaper/WallpaperLink.h"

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

// An instance leaving the permanent roots first loses its physics body.
void DestroyPhysicsOnRootRemoval(KVObjectBase* object)
{
    static_cast<CInstance*>(object)->DestroyPhysicsObject();
}

// Self may be a struct when an error report asks: only instances have an id.
int32_t ReadInstanceId(const KVObjectBase* object)
{
    return object->kind == OBJECT_KIND_INSTANCE ? static_cast<const CInstance*>(object)->id : -1;
}

// Tag keys hold a script's slot, where the asset tables name scripts by id (lower numbers are built-ins).
const char* TaggedAssetName(int32_t index, int32_t type)
{
    if (type == ASSET_TYPE_SCRIPT) {
        return Script_Exists(index) ? Script_GetName(index) : nullptr;
    }
    return Asset_GetName(index, type);
}

int32_t CameraId(const CCamera* camera)
{
    return camera != nullptr ? camera->GetID() : -1;
}

// Rooms reach the camera table for their views, the sequences for their records' sequence lists, the
// display's GUI scaling and the rollback layer's managed-object lock.
RoomServiceHooks RoomServices()
{
    RoomServiceHooks hooks;
    hooks.createCameraFromViewEntry = [](const uint32_t* entry) {
        return CameraId(g_CameraManager.CreateFromRoomView(entry));
    };
    hooks.cloneCamera = [](int32_t id) { return CameraId(g_CameraManager.CloneCamera(id)); };
    hooks.markRoomCameras = [] { g_CameraManager.MarkRoomCameras(); };
    hooks.loadRoomSequences = SequenceManager_LoadRoomSequences;
    hooks.resetGuiScaling = GUI_ResetSettings;
    hooks.viewRectangle = Camera_ViewRectangle;
    hooks.sequenceEvent = SequenceManager_EventForCurrentRoom;
    hooks.managedObjectLocked = Rollback_ManagedObjectLocked;
    return hooks;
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

// The physics particles' memory comes from the memory manager; their invariants are checked as
// every other one is (when the checks are on).
void* ParticleAllocate(size_t bytes)
{
    return MEMORY_ALLOC(bytes);
}

void ParticleRelease(void* block)
{
    MEMORY_FREE(block);
}

void ParticleCheckFailed(const char* condition, const char* file, int line)
{
    if (Support_AssertionsActive()) {
        Support_AssertionFailed(condition, file, line);
    }
}

// The ground tier: message box, consoles, memory figures and the job manager's errors; the audio
// library's invariant checks, which stand beside the tiers; the physics particles' memory and checks.
void InstallFoundationHooks()
{
    PhysicsParticles_SetHooks(b2ParticleHooks{&ParticleAllocate, &ParticleRelease, &ParticleCheckFailed});
    Audio_InstallPlatformAsserts();
    Support_SetMessageBoxHook(&Win32_MessageBox);
    Console_SetFileOpener(&LoadSave_OpenFileUTF8);
    Console_SetDebuggerSink(&Debug_ConsoleSink);
    MemoryManager_SetUsageHook(&Debug_GetMemoryUsage);
    JobManager_SetErrorRoutine(&VM_ErrorText);
}

// The script core: error reports, memory failures, the unhandled-exception release, the message
// drain, what values and the collector ask of assets and instances, and variable copies.
void InstallScriptCoreHooks()
{
    Error_SetReportHooks(ErrorReportHooks{&Error_FrameHeader, &Error_ShowDialog, &IO_Clear, &StopGame});
    VM_RouteMemoryFailures();
    VM_SetUnhandledShutdown(&Runner_Shutdown);
    VM_SetMessageDrain(&Win32_ProcessMessages);
    Value_SetAssetNameReader(&AssetName);
    Value_SetInstanceIdReader(&ReadInstanceId);
    GC_SetInstanceRootRemovalHook(&DestroyPhysicsOnRootRemoval);
    Value_SetAssetIndexReader(&AssetIndex);
    Value_SetRefExistsReader(&Ref_Exists);
    Option_SetLoadedListener(&GR_Draw_ApplyGameOptions);
    ScriptPrepareHooks prepare;
    prepare.waitForDebugger = &Debug_WaitForConnection;
    prepare.gameEnding = &GameEnding;
    Script_SetPrepareHooks(prepare);
    // Instance and object copies clone their variables one level deep.
    KVObjectBase::SetVariableCloner(&Variables_CopyInto);
}

// The debugger link: the window and input services it uses and the table of its commands.
void InstallDebuggerHooks()
{
    Debug_SetShellHooks(Win32_DebugShellServices());
    Debug_SetCommandTable(&DebuggerCommands_Get());
}

// The runner core and the subsystems it calls: the run loop's services and its stage table, the
// loader's chunk table, the rooms' camera services, the sprite table's release, the tag manager's
// asset look-ups, game_change, the release-mode switches.
void InstallRunnerHooks()
{
    GR_D3D_SetMessagePumpHook(&Win32_ProcessMessages);
    Run_InstallSubsystemHooks();
    Run_SetFrameStages(&FrameStages_Get());
    GameFile_SetChunkTable(GameChunkTable_Get());
    Room_SetServiceHooks(RoomServices());
    Room_SetLayerHooks(Layer_RoomHooks());
    // A game without a sprite chunk makes and deletes sprites too: their textures, frame bitmaps,
    // sequences and shapes are released through the sprite code from the start.
    Sprite_ListenForDeletes();
    Layer_SetInstanceDestroyer(&Command_Destroy);
    // The room drawing lays the UI layers out for each view and for the GUI.
    Room_SetUILayoutListener(&UILayer_LayoutAll);
    TagManager_SetAssetHooks(TagManagerAssetHooks{&TaggedAssetName, &Asset_FindByName});
    GR_D3D_SetTextureUnboundListener(&Texture_LogFlushed);
    TextureLoadManager_SetUnpackedListener(&Texture_LogUnpacked);
    Win32_InstallGameChangeHooks();
    Runner_SetGridChecksSwitch(&DS_SetGridBoundsChecks);
    Runner_SetVertexChecksSwitch(&VertexBuffer_SetChecked);
    DS_InstallDebugPages();
    Win32_InstallExtensionHooks();
    // The gamepad back ends reach the system through one seam each.
    Gamepad_SetXInputLoader(&XInput_LoadSystemLibrary);
    DInput_SetCreator(&DInput_CreateSystem);
    Joystick_SetCalls(Joystick_SystemCalls());
    // The wallpaper's subscriptions switch the shell's desktop mouse hook.
    Wallpaper_SetMouseHookSwitch(&Win32_HookMouseInput);
    // The debug overlay joins the renderer's graphics set-up and every frame's scene.
    DebugOverlay_InstallLibrary();
    // A sync test that finds the game not deterministic stops it.
    SyncTest_SetMismatchHandler(&Rollback_StopOnMismatch);
}

}  // namespace

void Win32_InstallHooks()
{
    InstallFoundationHooks();
    InstallScriptCoreHooks();
    InstallRunnerHooks();
    InstallDebuggerHooks();
    // The program carries the compiled game; a load binds it only to the game's own data file.
    GameDescriptor_SetFiller(&KVC_FillGameDescriptor);
}
