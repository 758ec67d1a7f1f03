// The program's start-up installs every hook table: each entry whose subsystem exists is set, the others are listed as waiting.
#include "Files/Code/Script.h"
#include "Files/Code/Error/ErrorReport.h"
#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Debug/DebugCommandTable.h"
#include "Files/Debug/DebugShellHooks.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Tables/GameChunkTable.h"
#include "Files/Layer/RoomDrawPass.h"
#include "Files/Option/Options.h"
#include "Files/Room/RoomServices.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunStages.h"
#include "Files/Run/SpriteServices.h"
#include "Files/Runner/ChunkLoaders.h"
#include "Files/Runner/GameFile.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Tables/DebuggerCommands.h"
#include "Files/Tables/FrameStages.h"
#include "Files/Tags/TagManager.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "PhysicsParticles/PhysicsParticles.h"
#include "UILayers/UILayerLookup.h"
#include "Win32/HookedInput.h"
#include "wallpaper/WallpaperLink.h"
#include "multiplayer/RollbackFrame.h"
#include "multiplayer/lib/SyncTestBackend.h"
#include "Win32/RunnerHooks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Clears the program's hook tables, runs Win32_InstallHooks once and then checks what it has set.
// A table made of pointers is turned into a list of HookEntry, a size check makes sure that the
// list is complete, and ExpectInstalledUnlessWaiting compares it with the names that may still be
// unset. Some hooks are read through their setter, which hands back the hook it held, so reading
// them also takes them out. The tables are state shared by the whole test program, so the order of
// emptying, installing and checking matters, and most hooks taken out for a look are put back.
struct HookEntry {
    const char* name;
    bool set;
};

// Makes the name and the check from the same token, so a failure message cannot name another entry
// than the one tested: HOOK_ENTRY(run, physicsStep) gives HookEntry{"physicsStep",
// (run).physicsStep != nullptr}. The entry must be something that compares with nullptr.
#define HOOK_ENTRY(table, entry) HookEntry{#entry, (table).entry != nullptr}

// Entries whose subsystems are not built yet. A name leaves its list in the change that builds the
// subsystem and installs the entry.
const std::set<std::string> kWaitingRunEntries = {};
// Stage rows whose subsystems are not built yet: the stage table has no row of these names.
const std::set<std::string> kWaitingStageRows = {};
// An empty set lets no entry off: each one in the table has to be installed.
const std::set<std::string> kWaitingRoomEntries = {};
const std::set<std::string> kWaitingSequenceInstanceEntries = {};

// Every table the start-up fills, emptied first so that only the start-up can fill it again.
void EmptyTables()
{
    // Whatever was installed earlier in this process has to go first. Otherwise an entry that
    // Win32_InstallHooks forgot could still be set from before, and its check would pass.
    Run_SetHooks(RunHooks{});
    Run_SetSpriteServices(SpriteServiceHooks{});
    // The stage table is handed over by pointer, so null takes it away as a whole;
    // ExpectProgramStageTable later looks for the address of the program's own table.
    Run_SetFrameStages(nullptr);
    Room_SetLayerHooks(RoomLayerHooks{});
    Error_SetReportHooks(ErrorReportHooks{});
    Support_SetGameChangeHooks(GameChangeHooks{});
    Room_SetServiceHooks(RoomServiceHooks{});
    SequenceInstance_SetHooks(SequenceInstanceHooks{});
    TagManager_SetAssetHooks(TagManagerAssetHooks{});
    GameFile_SetChunkTable(GameChunkTable{});
    // From here on many hooks are single functions instead of tables, and null is their empty
    // state.
    GC_SetInstanceRootRemovalHook(nullptr);
    Value_SetInstanceIdReader(nullptr);
    Value_SetAssetNameReader(nullptr);
    Value_SetAssetIndexReader(nullptr);
    Value_SetRefExistsReader(nullptr);
    Option_SetLoadedListener(nullptr);
    Console_SetDebuggerSink(nullptr);
    Console_SetFileOpener(nullptr);
    MemoryManager_SetUsageHook(nullptr);
    MemoryManager_SetAllocFailureHook(nullptr);
    Wallpaper_SetMouseHookSwitch(nullptr);
    DebugView_SetOverlayListener(DebugOverlayListener{});
    Debug_SetShellHooks(DebugShellHooks{});
    Debug_SetCommandTable(nullptr);
    PhysicsParticles_SetHooks(b2ParticleHooks{});
    SyncTest_SetMismatchHandler(nullptr);
}

// Reports each entry whose state does not match the waiting list, in both directions, so the list
// cannot fall behind the code. The checks are not fatal: one run names all the entries that are
// wrong.
void ExpectInstalledUnlessWaiting(const std::vector<HookEntry>& entries, const std::set<std::string>& waiting)
{
    std::set<std::string> names;
    for (const HookEntry& entry : entries) {
        names.insert(entry.name);
        const bool isWaiting = waiting.count(entry.name) != 0;
        // Exactly one of the two may be true. An entry that is set and still listed as waiting
        // fails, and so does one that is neither set nor listed.
        EXPECT_NE(entry.set, isWaiting) << entry.name
                                        << (isWaiting ? " is installed now: take it off the waiting list"
                                                      : " is not installed by the start-up");
    }
    // Catches a waiting name that is misspelt or whose entry has been renamed or removed; the loop
    // above would never meet it.
    for (const std::string& name : waiting) {
        EXPECT_EQ(names.count(name), 1u) << name << " is no entry of the table";
    }
}

// The start-up hands the runner core the program's stage table: every row names one step or gate, and no
// row stands for a subsystem not built yet.
void ExpectProgramStageTable()
{
    const FrameStageTable& stages = Run_GetFrameStages();
    // Compares addresses, so a copy with the same rows would not do. A failure leaves this
    // function only, and the caller goes on with the other tables.
    ASSERT_EQ(&stages, &FrameStages_Get());
    // RUN_STAGE_LISTS holds pointers to members of FrameStageTable, and stages.*list picks the
    // list that each one stands for. A list added to the table is checked here only once it is in
    // RUN_STAGE_LISTS as well.
    for (RunStageList FrameStageTable::* list : RUN_STAGE_LISTS) {
        EXPECT_FALSE((stages.*list).empty());
        for (const RunStage& row : stages.*list) {
            // Fatal, because the lines below print the name and build a std::string from it, which
            // a null pointer does not allow.
            ASSERT_NE(row.name, nullptr);
            // A row has either a step to run or a gate to ask: both set fails, and so does
            // neither.
            EXPECT_NE(row.run == nullptr, row.gate == nullptr) << row.name;
            EXPECT_EQ(kWaitingStageRows.count(row.name), 0u) << row.name << " is built now: take it off the waiting list";
        }
    }
}

TEST(HookInstall, TheProgramsStartUpInstallsEveryTable)
{
    // This must come before the installation; the other way round it would wipe what the test is
    // about to check.
    EmptyTables();
    Win32_InstallHooks();

    const RunHooks& run = Run_GetHooks();
    const std::vector<HookEntry> runEntries = {
        HOOK_ENTRY(run, measuredFrameTime), HOOK_ENTRY(run, wallpaperIsOccluded),
        HOOK_ENTRY(run, timingBarBegin), HOOK_ENTRY(run, timingBarEnd), HOOK_ENTRY(run, debugRoomSwitch),
        HOOK_ENTRY(run, debugGameRestarted),
        HOOK_ENTRY(run, httpReapThreads), HOOK_ENTRY(run, asyncRequests),
        HOOK_ENTRY(run, particleSystemDepthChanged), HOOK_ENTRY(run, physicsStep),
    };
    // The table holds nothing but pointers, so its size gives the number of its entries: the ten
    // listed here make 80 bytes in a 64-bit build. An eleventh pointer in RunHooks makes that 88,
    // and the test stops here until the entry is listed above. The check is fatal because the
    // entry-by-entry check cannot report an entry it was never given. The other tables below are
    // held to their lists in the same way.
    ASSERT_EQ(runEntries.size() * sizeof(void*), sizeof(RunHooks)) << "an entry of RunHooks is missing here";
    ExpectInstalledUnlessWaiting(runEntries, kWaitingRunEntries);
    ExpectProgramStageTable();

    const SpriteServiceHooks& sprites = Run_GetSpriteServices();
    const std::vector<HookEntry> spriteEntries = {
        HOOK_ENTRY(sprites, animation), HOOK_ENTRY(sprites, sequenceImageAt), HOOK_ENTRY(sprites, sequenceKey),
        HOOK_ENTRY(sprites, sequenceWrapHead), HOOK_ENTRY(sprites, queueMessageEvents),
    };
    ASSERT_EQ(spriteEntries.size() * sizeof(void*), sizeof(SpriteServiceHooks))
        << "an entry of SpriteServiceHooks is missing here";
    // The empty waiting set means that each sprite service has to be installed; a service that may
    // be missing needs a named set like the ones at the top.
    ExpectInstalledUnlessWaiting(spriteEntries, {});

    const RoomServiceHooks& room = Room_GetServiceHooks();
    const std::vector<HookEntry> roomEntries = {
        HOOK_ENTRY(room, createCameraFromViewEntry), HOOK_ENTRY(room, cloneCamera), HOOK_ENTRY(room, markRoomCameras),
        HOOK_ENTRY(room, loadRoomSequences), HOOK_ENTRY(room, resetGuiScaling), HOOK_ENTRY(room, managedObjectLocked),
        HOOK_ENTRY(room, viewRectangle), HOOK_ENTRY(room, sequenceEvent),
    };
    ASSERT_EQ(roomEntries.size() * sizeof(void*), sizeof(RoomServiceHooks)) << "an entry of RoomServiceHooks is missing here";
    ExpectInstalledUnlessWaiting(roomEntries, kWaitingRoomEntries);

    const RoomLayerHooks& layers = Room_GetLayerHooks();
    const std::vector<HookEntry> layerEntries = {
        HOOK_ENTRY(layers, addInstance), HOOK_ENTRY(layers, addInstanceToLayer), HOOK_ENTRY(layers, removeInstance),
        HOOK_ENTRY(layers, reorderInstanceElement), HOOK_ENTRY(layers, instanceLayerId), HOOK_ENTRY(layers, findById),
        HOOK_ENTRY(layers, findByName),
        HOOK_ENTRY(layers, layerDepth), HOOK_ENTRY(layers, copyRoomLayers), HOOK_ENTRY(layers, buildFromRoomData),
        HOOK_ENTRY(layers, freeAll), HOOK_ENTRY(layers, updateRoomLayers), HOOK_ENTRY(layers, moveInstanceToDepth),
        HOOK_ENTRY(layers, removeQueuedElement), HOOK_ENTRY(layers, carriedLayerName),
        HOOK_ENTRY(layers, layerForCarried), HOOK_ENTRY(layers, removeFromCurrentRoom),
        HOOK_ENTRY(layers, placeInCurrentRoom), HOOK_ENTRY(layers, endRoom), HOOK_ENTRY(layers, stashUILayers),
    };
    ASSERT_EQ(layerEntries.size() * sizeof(void*), sizeof(RoomLayerHooks)) << "an entry of RoomLayerHooks is missing here";
    // No waiting set here either, so a new layer hook has to be installed in the same change that
    // adds it.
    ExpectInstalledUnlessWaiting(layerEntries, {});

    const SequenceInstanceHooks& sequenceInstances = SequenceInstance_GetHooks();
    const std::vector<HookEntry> sequenceInstanceEntries = {
        HOOK_ENTRY(sequenceInstances, pauseSounds), HOOK_ENTRY(sequenceInstances, resumeSounds),
        HOOK_ENTRY(sequenceInstances, releaseTrackInstances), HOOK_ENTRY(sequenceInstances, releaseTrackOwned),
        HOOK_ENTRY(sequenceInstances, scriptObject),
        HOOK_ENTRY(sequenceInstances, fromScriptObject), HOOK_ENTRY(sequenceInstances, overrideObject),
        HOOK_ENTRY(sequenceInstances, prepareTrackInstances), HOOK_ENTRY(sequenceInstances, prepareAudioEmitters),
        HOOK_ENTRY(sequenceInstances, stopSounds), HOOK_ENTRY(sequenceInstances, evaluateAudioTrack),
        HOOK_ENTRY(sequenceInstances, evaluateInstanceTrack), HOOK_ENTRY(sequenceInstances, evaluateParticleTrack),
        HOOK_ENTRY(sequenceInstances, queueGraphicSpriteEvents), HOOK_ENTRY(sequenceInstances, queueEvents),
        HOOK_ENTRY(sequenceInstances, clearEventQueues), HOOK_ENTRY(sequenceInstances, deliverEvents),
        HOOK_ENTRY(sequenceInstances, trackInstanceAt), HOOK_ENTRY(sequenceInstances, trackParticleSystemAt),
    };
    ASSERT_EQ(sequenceInstanceEntries.size() * sizeof(void*), sizeof(SequenceInstanceHooks))
        << "an entry of SequenceInstanceHooks is missing here";
    ExpectInstalledUnlessWaiting(sequenceInstanceEntries, kWaitingSequenceInstanceEntries);

    const DebugShellHooks& debugShell = Debug_GetShellHooks();
    const std::vector<HookEntry> debugShellEntries = {
        HOOK_ENTRY(debugShell, processMessages), HOOK_ENTRY(debugShell, quitReceived),
        HOOK_ENTRY(debugShell, leftButtonDown), HOOK_ENTRY(debugShell, setPickMode),
        HOOK_ENTRY(debugShell, pickInstanceUnderMouse), HOOK_ENTRY(debugShell, bringWindowToFront),
        HOOK_ENTRY(debugShell, isFullscreen),
    };
    ASSERT_EQ(debugShellEntries.size() * sizeof(void*), sizeof(DebugShellHooks))
        << "an entry of DebugShellHooks is missing here";
    ExpectInstalledUnlessWaiting(debugShellEntries, {});
    // The command table is handed over by pointer, so this checks that it is the program's own
    // table and not just some table.
    EXPECT_EQ(Debug_GetCommandTable(), &DebuggerCommands_Get());
    // These hooks are a part of the command table and have no getter of their own, so they are
    // reached through the table that was installed.
    const DebugDataHooks& debugData = Debug_GetCommandTable()->data;
    const std::vector<HookEntry> debugDataEntries = {
        HOOK_ENTRY(debugData, writeRenderState), HOOK_ENTRY(debugData, writeUICreationCodes),
        HOOK_ENTRY(debugData, readTexture), HOOK_ENTRY(debugData, listTextures),
    };
    ASSERT_EQ(debugDataEntries.size() * sizeof(void*), sizeof(DebugDataHooks))
        << "an entry of DebugDataHooks is missing here";
    ExpectInstalledUnlessWaiting(debugDataEntries, {});

    const ErrorReportHooks& errors = Error_GetReportHooks();
    const std::vector<HookEntry> errorEntries = {
        HOOK_ENTRY(errors, frameHeader), HOOK_ENTRY(errors, askPlayer), HOOK_ENTRY(errors, clearInput),
        HOOK_ENTRY(errors, stopGame),
    };
    ASSERT_EQ(errorEntries.size() * sizeof(void*), sizeof(ErrorReportHooks)) << "an entry of ErrorReportHooks is missing here";
    ExpectInstalledUnlessWaiting(errorEntries, {});

    const GameChangeHooks& gameChange = Support_GetGameChangeHooks();
    const std::vector<HookEntry> gameChangeEntries = {
        HOOK_ENTRY(gameChange, publishWindowState), HOOK_ENTRY(gameChange, clearPublishedBlock),
        HOOK_ENTRY(gameChange, setChildThreadId), HOOK_ENTRY(gameChange, handOverCount),
        HOOK_ENTRY(gameChange, leaveFullscreen), HOOK_ENTRY(gameChange, shutdownGame),
    };
    ASSERT_EQ(gameChangeEntries.size() * sizeof(void*), sizeof(GameChangeHooks)) << "an entry of GameChangeHooks is missing here";
    ExpectInstalledUnlessWaiting(gameChangeEntries, {});

    // The tag manager asks the asset tables, not its script-only fallbacks.
    const TagManagerAssetHooks& tags = TagManager_GetAssetHooks();
    EXPECT_NE(tags.getName, nullptr);
    // Compared with the function itself, since a check for null could not tell the asset lookup
    // from another function in its place.
    EXPECT_EQ(tags.findByName, &Asset_FindByName);

    const GameChunkTable& chunks = GameFile_GetChunkTable();
    // Equal data pointers mean that the installed table refers to the very rows of
    // GameChunkTable_Get and not to a copy. Two tables without rows could both give null and pass,
    // so the next line asks for at least one row.
    EXPECT_EQ(chunks.rows.data(), GameChunkTable_Get().rows.data());
    EXPECT_FALSE(chunks.rows.empty());
    EXPECT_FALSE(chunks.resets.empty());
    EXPECT_NE(chunks.afterChunks, nullptr);

    // EmptyTables set this hook and the five after it to null, so a value found here came from the
    // start-up.
    EXPECT_NE(GC_GetInstanceRootRemovalHook(), nullptr);
    EXPECT_NE(Value_GetInstanceIdReader(), nullptr);
    EXPECT_NE(Value_GetAssetNameReader(), nullptr);
    EXPECT_NE(Value_GetAssetIndexReader(), nullptr);
    EXPECT_NE(Value_GetRefExistsReader(), nullptr);
    EXPECT_NE(Option_GetLoadedListener(), nullptr);
    EXPECT_EQ(Room_GetUILayoutListener(), &UILayer_LayoutAll);
    EXPECT_NE(Console_GetDebuggerSink(), nullptr);
    EXPECT_NE(Console_GetFileOpener(), nullptr);
    // The memory manager hands back the hook it held.
    const MemoryUsageHook usage = MemoryManager_SetUsageHook(nullptr);
    EXPECT_NE(usage, nullptr);
    // Reading the hook took it out, so it goes back at once and the rest of the test program keeps
    // it.
    MemoryManager_SetUsageHook(usage);
    const MemoryFailureHook failure = MemoryManager_SetAllocFailureHook(nullptr);
    EXPECT_NE(failure, nullptr);
    // Put back for the same reason as the usage hook above.
    MemoryManager_SetAllocFailureHook(failure);
    // The wallpaper's subscriptions switch the shell's desktop mouse hook.
    const WallpaperMouseSwitch mouse = Wallpaper_SetMouseHookSwitch(nullptr);
    EXPECT_EQ(mouse, &Win32_HookMouseInput);
    // The switch was taken out only to look at it.
    Wallpaper_SetMouseHookSwitch(mouse);
    // The debug overlay listens to the renderer's set-up and the frame's begin and end (taken off
    // again: this program's other frames run without the overlay).
    const DebugOverlayListener overlay = DebugView_SetOverlayListener(DebugOverlayListener{});
    // Checked on the table that the setter handed back; the installed one is empty by now.
    EXPECT_NE(overlay.init, nullptr);
    EXPECT_NE(overlay.beginFrame, nullptr);
    EXPECT_NE(overlay.endFrame, nullptr);
    // The physics particles take their memory and report their checks through the program.
    const b2ParticleHooks& particles = PhysicsParticles_GetHooks();
    // Allocation and release have to come as a pair, since memory from one must go back through
    // the other.
    EXPECT_NE(particles.allocate, nullptr);
    EXPECT_NE(particles.release, nullptr);
    EXPECT_NE(particles.failedCheck, nullptr);
    // A sync-test mismatch stops the game.
    const SyncTestMismatchHandler mismatch = SyncTest_SetMismatchHandler(nullptr);
    // The exact function is asked for, because a handler that only reported the mismatch would
    // also be non-null.
    EXPECT_EQ(mismatch, &Rollback_StopOnMismatch);
    // Put back so that the handler is still in place when this test ends.
    SyncTest_SetMismatchHandler(mismatch);
}

}  // namespace
