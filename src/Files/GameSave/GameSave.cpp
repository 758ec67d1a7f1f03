// Saving and loading the running game: game_save and game_load, the queued load and its checked application.
#include "Files/GameSave/GameSave.h"

#include <cstdio>

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/BufferFields.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/Script.h"
#include "Files/Debug/DebugEvents.h"
#include "Files/GameSave/RoomSave.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/IO/VirtualKeys.h"
#include "Files/Base/LoadSave.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/RoomScreenSize.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunRooms.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/ScopedHook.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kQueuedAlready = "WARNING: Load game being ignored due to load game already queued\n";
constexpr const char* kNoBuffer = "WARNING: No buffer available for %d\n";
constexpr const char* kNullName = "WARNING: Game load failed, null filename passed\n";
constexpr const char* kNotFound = "WARNING: Game load failed, %s not found\n";
// Room slots hold at least their presence flag.
constexpr uint32_t kSavedSlotBytes = 4;
// Path buffer of a resolved save name (the file layer's limit for one name).
constexpr uint32_t kPathBytes = 1024;

// The queued load: a buffer of the game's (by index and the slot's serial, so a buffer deleted and
// replaced before the frame is not read), or the buffer of a file read by game_load (owned).
struct PendingLoad {
    bool queued = false;
    int32_t index = -1;
    uint32_t serial = 0;
    IBuffer* fileBuffer = nullptr;
};

struct GameSaveState {
    PendingLoad pending;
    char* pendingLoadName = nullptr;  // what room code -300 loads
};

GameSaveState g_save;

void NoteDebugEvent(const char* text)
{
    if (!GameHeader_Get().debuggerDisabled) {
        Debug_AddEvent(DEBUG_EVENT_CATEGORY_GAME, "%s", text);
    }
}

void DiscardStagedInstances(CRoomInstanceList& list)
{
    for (CInstance* instance = list.first; instance != nullptr;) {
        CInstance* next = instance->next;
        // No object list holds it: unbound, as an instance leaving its room is, so its release by the
        // collector does not walk the lists of a definition that may be gone by then.
        instance->object = nullptr;
        GC_RemoveRoot(instance);
        instance = next;
    }
    list = CRoomInstanceList();
}

// A room read by a failed or abandoned load: its instances were never registered anywhere, so they
// only stop being roots (no clean-up events, no id-table removal that could hit a live instance).
void DiscardStagedRoom(CRoom* room)
{
    if (room == nullptr) {
        return;
    }
    DiscardStagedInstances(room->activeInstances);
    DiscardStagedInstances(room->inactiveInstances);
    delete room;
}

// Everything a stream holds, read and checked before any of it is applied.
struct SaveStaging {
    SavedRunState header{};
    uint32_t globalsPosition = 0;
    CCameraManager cameras;
    int32_t slotCount = 0;
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    CRoom** rooms = nullptr;  // slotCount entries, null for empty slots
    VirtualKeyTable keys{};

    SaveStaging() = default;
    SaveStaging(const SaveStaging&) = delete;
    SaveStaging& operator=(const SaveStaging&) = delete;
    ~SaveStaging()
    {
        // Cameras of a refused or applied save (the table took them then) are freed here.
        cameras.Clear();
        GameSave_FreeRunState(&header);
        for (int32_t i = 0; i < slotCount && rooms != nullptr; ++i) {
            DiscardStagedRoom(rooms[i]);
        }
        MEMORY_FREE(rooms);
    }
};

// While a stream is staged, run-time errors of the record readers are collected here instead of
// being raised: the load fails with the first of them and the game goes on.
char g_stagingError[kVMErrorTextBytes];

void CaptureStagingError(VMMessageKind kind, const char* text)
{
    if (kind == VM_MESSAGE_ERROR && g_stagingError[0] == '\0') {
        std::snprintf(g_stagingError, sizeof g_stagingError, "%s", text != nullptr ? text : "");
    }
}

bool StageRooms(IBuffer* buffer, SaveStaging& staging)
{
    BufferFieldReader in(buffer);
    staging.slotCount = in.Count(kSavedSlotBytes);
    staging.lastInstanceId = in.S32();
    staging.lastTileId = in.S32();
    if (!in.ok) {
        return false;
    }
    staging.rooms = static_cast<CRoom**>(
        MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(staging.slotCount) * sizeof(CRoom*) + sizeof(CRoom*)));
    if (staging.rooms == nullptr) {
        staging.slotCount = 0;
        return false;
    }
    for (int32_t i = 0; i < staging.slotCount; ++i) {
        if (!in.Flag()) {
            if (!in.ok) {
                return false;
            }
            continue;
        }
        staging.rooms[i] = new CRoom();
        if (!RoomSave_ReadRoom(staging.rooms[i], buffer, false)) {
            return false;
        }
    }
    // The restored room must be a present slot: a save naming an empty one is damaged.
    const int32_t room = staging.header.room;
    return room >= 0 && room < staging.slotCount && staging.rooms[room] != nullptr;
}

// Reads the whole stream into staging; false with the reason in *failure.
bool StageStream(IBuffer* buffer, SaveStaging& staging, const char** failure)
{
    *failure = "damaged save (run state)";
    if (!GameSave_ReadHeader(buffer, &staging.header)) {
        return false;
    }
    staging.globalsPosition = buffer->position;
    if (!Variable_CheckSavedGlobals(buffer, failure)) {
        return false;
    }
    *failure = "damaged save (cameras)";
    if (!staging.cameras.Deserialise(buffer)) {
        return false;
    }
    *failure = "damaged save (rooms)";
    g_stagingError[0] = '\0';
    bool rooms = false;
    {
        ScopedHook<VMMessageHandler> capture(&VM_SetErrorHandler, CaptureStagingError);
        rooms = StageRooms(buffer, staging);
    }
    if (g_stagingError[0] != '\0') {
        *failure = g_stagingError;
    }
    if (!rooms || g_stagingError[0] != '\0') {
        return false;
    }
    *failure = "damaged save (virtual keys)";
    return VirtualKey_ReadSaved(buffer, &staging.keys);
}

void ApplyRunState(const SavedRunState& state)
{
    RunGameValues& v = Run_GetGameValues();
    v.gameId = state.gameId;
    Run_SetPendingRoom(state.pendingRoom);
    v.transitionKind = state.transitionKind;
    v.score = state.score;
    v.showScore = state.showScore != 0;
    v.showScoreAssigned = state.showScoreAssigned;
    Run_SetCaption(&v.captionScore, state.captionScore);
    v.lives = state.lives;
    v.showLives = state.showLives != 0;
    Run_SetCaption(&v.captionLives, state.captionLives);
    v.health = state.health;
    v.showHealth = state.showHealth != 0;
    Run_SetCaption(&v.captionHealth, state.captionHealth);
    v.cursorSprite = state.cursorSprite;
    Run_SetDrawCounter(static_cast<uint32_t>(state.drawCounter));
    Run_SetDrawEventsEnabled(state.drawEvents);
}

void RegisterInstance(CRoom* room, CInstance* instance)
{
    InstanceIdTable_Add(instance);
    if (instance->object != nullptr && !instance->HasFlag(INSTANCE_FLAG_DEACTIVATED)) {
        instance->object->AddInstance(instance);
    }
    RoomLayers_AddInstance(room, instance);
}

// Replaces the live rooms by the staged ones and makes the saved room current.
void RestoreRooms(SaveStaging& staging)
{
    CRoom* current = Run_CurrentRoom;
    if (current != nullptr) {
        // Instances on UI layers stay with the game; every other instance of the room is replaced.
        Run_CollectPersistentInstances(false);
        current->ClearActiveInstances(true);
        current->ClearInactiveInstances(true);
    }
    Room_SetLastInstanceId(staging.lastInstanceId);
    Room_SetLastTileId(staging.lastTileId);
    cOwningArrayDelete<CRoom*>& live = Run_GetLiveRooms();
    const uint64_t before = live.GetLength();
    for (uint64_t i = 0; i < before; ++i) {
        if (CRoom* old = live[i]) {
            // The cameras were replaced with the camera table.
            for (RoomView* view : old->views) {
                view->cameraId = -1;
            }
        }
    }
    live.Clear();
    live.SetLength(static_cast<uint64_t>(staging.slotCount));
    if (live.GetLength() != static_cast<uint64_t>(staging.slotCount)) {
        Run_SetCurrentRoom(nullptr);
        return;
    }
    for (int32_t i = 0; i < staging.slotCount; ++i) {
        live[static_cast<uint64_t>(i)] = staging.rooms[i];
        staging.rooms[i] = nullptr;
    }
    CRoom* room = live[static_cast<uint64_t>(staging.header.room)];
    Run_SetCurrentRoomIndex(staging.header.room);
    Run_SetCurrentRoom(room);
    GameSave_RegisterRoomInstances(room);
    Room_SizeWindowToViews(room);
    Layer_RestoreUILayers(room);
    Run_RestorePersistentInstances();
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->next) {
        // One whose id a carried instance took over enters the table again; one that shares its id
        // with another instance of a damaged save is there already, behind it, and must not be
        // entered twice (the second entry would outlive it).
        if (!InstanceIdTable_Holds(instance)) {
            InstanceIdTable_Add(instance);
            RoomLayers_AddInstance(room, instance);
        }
        CollisionTree_MarkMoved(instance);
    }
    // The rooms were read aside; their elements are built now that this one is current.
    Layer_PrepareRoom(room);
    CollisionTree_Rebuild(false);
}

// Applies a staged stream; the globals are read again from their place in the buffer (they were
// checked there), with object references kept only for a buffer of the game's own.
void ApplyStaging(IBuffer* buffer, SaveStaging& staging, bool keepReferences)
{
    ApplyRunState(staging.header);
    buffer->Seek(BUFFER_SEEK_START, static_cast<int>(staging.globalsPosition));
    Variable_LoadGlobals(buffer, keepReferences);
    g_CameraManager.TakeFrom(staging.cameras);
    RestoreRooms(staging);
    VirtualKey_GetTable() = staging.keys;
}

void ForgetPending()
{
    delete g_save.pending.fileBuffer;
    g_save.pending = PendingLoad{};
}

}  // namespace

void GameSave_RegisterRoomInstances(CRoom* room)
{
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->next) {
        RegisterInstance(room, instance);
    }
    for (CInstance* instance = room->inactiveInstances.first; instance != nullptr; instance = instance->next) {
        RegisterInstance(room, instance);
    }
}

bool GameSave_SaveBuffer(int32_t index)
{
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        return false;
    }
    if (!GameSave_WriteStream(buffer)) {
        return false;
    }
    NoteDebugEvent("Save game");
    return true;
}

bool GameSave_SaveFile(const char* name)
{
    Buffer_Standard buffer(GAMESAVE_FILE_BUFFER_SIZE, buffer_grow, 1);
    if (!GameSave_WriteStream(&buffer)) {
        return false;
    }
    NoteDebugEvent("Save game");
    // The save-area writer resolves the name with the sandbox, refuses a name that does not fit and
    // replaces the file only once the whole stream is written.
    if (name == nullptr || !LoadSave_WriteSaveFile(name, buffer.data, buffer.position)) {
        ErrorConsole->Output("ERROR: Game save failed, %s could not be written\n", name != nullptr ? name : "");
        return false;
    }
    return true;
}

bool GameSave_LoadBuffer(int32_t index)
{
    if (g_save.pending.queued) {
        ErrorConsole->Output("%s", kQueuedAlready);
        return false;
    }
    if (Buffer_Get(index) == nullptr) {
        ErrorConsole->Output(kNoBuffer, index);
        return false;
    }
    g_save.pending.queued = true;
    g_save.pending.index = index;
    g_save.pending.serial = Buffer_GetSerial(index);
    NoteDebugEvent("Load game");
    return true;
}

void GameSave_LoadFile(const char* name)
{
    if (name == nullptr) {
        ErrorConsole->Output("%s", kNullName);
        return;
    }
    char path[kPathBytes] = "";
    if (LoadSave_SaveFileExists(name)) {
        LoadSave_GetSaveFileName(path, sizeof path, name);
    } else if (LoadSave_BundleFileExists(name)) {
        LoadSave_GetBundleFileName(path, sizeof path, name);
    }
    uint32_t size = 0;
    void* bytes = path[0] != '\0' ? LoadSave_ReadWholeFile(path, &size) : nullptr;
    if (bytes == nullptr) {
        ErrorConsole->Output(kNotFound, path);
        return;
    }
    if (g_save.pending.queued) {
        ErrorConsole->Output("%s", kQueuedAlready);
        MEMORY_FREE(bytes);
        return;
    }
    auto* buffer = new Buffer_Standard(static_cast<int>(size), buffer_grow, 1);
    buffer->WriteRaw(bytes, 1, static_cast<int>(size));
    MEMORY_FREE(bytes);
    g_save.pending.queued = true;
    g_save.pending.fileBuffer = buffer;
    NoteDebugEvent("Load game");
}

void GameSave_SetPendingLoadName(const char* name)
{
    MEMORY_FREE(g_save.pendingLoadName);
    g_save.pendingLoadName = name != nullptr ? String_Duplicate(name) : nullptr;
}

void GameSave_LoadPendingSave()
{
    if (g_save.pendingLoadName != nullptr) {
        char* name = g_save.pendingLoadName;
        g_save.pendingLoadName = nullptr;
        GameSave_LoadFile(name);
        MEMORY_FREE(name);
    }
}

bool GameSave_HasPendingLoad()
{
    return g_save.pending.queued;
}

void GameSave_RunPendingLoad()
{
    GameSave_ProcessPendingLoad();
}

bool GameSave_ProcessPendingLoad()
{
    if (!g_save.pending.queued) {
        return false;
    }
    const PendingLoad pending = g_save.pending;
    g_save.pending = PendingLoad{};
    IBuffer* buffer = pending.fileBuffer;
    if (buffer == nullptr) {
        buffer = Buffer_GetSerial(pending.index) == pending.serial ? Buffer_Get(pending.index) : nullptr;
        if (buffer == nullptr) {
            ErrorConsole->Output(kNoBuffer, pending.index);
            return false;
        }
    }
    buffer->Seek(BUFFER_SEEK_START, 0);
    bool loaded = false;
    {
        SaveStaging staging;
        const char* failure = nullptr;
        if (StageStream(buffer, staging, &failure)) {
            ApplyStaging(buffer, staging, pending.fileBuffer == nullptr);
            loaded = true;
        } else {
            ErrorConsole->Output("ERROR: Game load failed: %s\n", failure != nullptr ? failure : "");
        }
    }
    delete pending.fileBuffer;
    return loaded;
}

void GameSave_Reset()
{
    ForgetPending();
    GameSave_SetPendingLoadName(nullptr);
}
