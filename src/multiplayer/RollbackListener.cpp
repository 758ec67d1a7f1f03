// The game's session listener: whole states around the instance section, their summary and diff, and session events turned into the rollback event.
#include "multiplayer/RollbackListener.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/InstanceDestroy.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/Run_Command.h"
#include "Files/Support/Support_Random.h"
#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "multiplayer/InputRecords.h"
#include "multiplayer/RollbackDeserializer.h"
#include "multiplayer/RollbackDiff.h"
#include "multiplayer/RollbackFrame.h"
#include "multiplayer/RollbackPlayers.h"
#include "multiplayer/RollbackSerializer.h"
#include "multiplayer/RollbackState.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bytes of a state before its instance section: the frame and the room.
constexpr uint32_t kFrameBytes = 8;
// SaveGameState writes a uint64_t and then an int32_t, 12 bytes in all. If either type changes
// there, its constant here must follow, or Rollback_DumpStateSummary seeks to the wrong start of
// the instance section.
constexpr uint32_t kRoomBytes = 4;
// A state dump shows this many bytes per line.
constexpr int32_t kDumpBytesPerLine = 32;
// The longest time-sync wait: a back end asking for more is asking for a frozen game.
constexpr int64_t kMaxTimeSyncWait = 1000000;
constexpr double kMicrosecondsPerSecond = 1000000.0;
// An avatar of 1 x 1 pixels is the placeholder of one still being fetched.
constexpr int32_t kPendingAvatarSize = 1;

// An engine block holding a copy of the bytes.
uint8_t* CopyBlock(const void* bytes, uint32_t size)
{
    // An empty copy still asks for one byte, so the allocator never sees a request for zero. The
    // block comes from the engine's allocator because FreeBuffer gives blocks back with
    // MEMORY_FREE.
    auto* block = static_cast<uint8_t*>(MEMORY_ALLOC(size > 0 ? size : 1));
    if (size > 0) {
        std::memcpy(block, bytes, size);
    }
    return block;
}

// A read-only view of a state's bytes.
class StateReader {
public:
    // The buffer's constructor wants a writable pointer, hence the cast; code using a reader must
    // only read through it. A negative size becomes an empty view.
    StateReader(const uint8_t* bytes, int32_t size)
        : buffer(const_cast<uint8_t*>(bytes), std::max(size, 0), buffer_fixed, 1, false)
    {
    }
    template <typename T>
    bool Read(T* value)
    {
        // A value counts as read only when all its bytes were there, so a truncated state shows up
        // as false. T has to be a type that can be filled byte for byte.
        return buffer.ReadRaw(value, sizeof(T), 1) == sizeof(T);
    }
    IBuffer buffer;
};

// Every byte as "%02x ", a line break after each 32.
void DumpBytes(const uint8_t* bytes, int32_t size)
{
    std::string line;
    // Two digits, the space and the terminator fill the four characters exactly.
    char hex[4];
    for (int32_t i = 0; i < size; ++i) {
        std::snprintf(hex, sizeof hex, "%02x ", bytes[i]);
        line += hex;
        if ((i + 1) % kDumpBytesPerLine == 0) {
            ErrorConsole->Output("%s\n", line.c_str());
            line.clear();
        }
    }
    // The remainder goes out without a line break: 40 bytes give one full line of 32 and then 8
    // bytes left open. The caller supplies the break.
    ErrorConsole->Output("%s", line.c_str());
}

const char* ObjectName(const CInstance* instance)
{
    return Target_ObjectName(instance->objectIndex);
}

// The text of an event's field, read no further than the field reaches.
std::string FieldText(const char* text, size_t field)
{
    // The length is bounded first because a text that fills its whole field has no terminator to
    // stop at.
    return std::string(text, strnlen(text, field));
}

// The struct a session event hands to scripts.
KVObjectBase* NewEventStruct(RValue* out)
{
    return Script_ReturnNewStruct(*out);
}

void RaiseRollbackEvent(int64_t id, RValue* param)
{
    // The parameter has to be in place before the handlers run, since they read it there. The
    // caller's value is freed here, so callers must neither use nor free it afterwards.
    Rollback_SetEvent(id, *param);
    RValue_Free(param);
    PerformEventAll(EVENT_OTHER, EVENT_OTHER_ROLLBACK);
}

// 1003: the game runs.
void GameRuns(RollbackState& state)
{
    ErrorConsole->Output("Game is running! You are player %u.\n", static_cast<unsigned>(state.localPlayer));
    // The entry for the local player is set to "no object yet". A late joiner skips this and keeps
    // whatever its entry already holds.
    if (!state.lateJoin) {
        state.playerInstances[state.localPlayer] = ROLLBACK_NO_INSTANCE;
    }
    if (state.mode == RollbackMode::SyncTest) {
        for (int32_t player = 0; player < state.playerCount; ++player) {
            state.playerInstances[player] = ROLLBACK_NO_INSTANCE;
        }
    }
    // In these two modes the input buffers are sized here; PlayerNumber does the same when a
    // server hands out the player number.
    if (state.mode == RollbackMode::SinglePlayer || state.mode == RollbackMode::SyncTest) {
        RollbackInput_SetPlayerCount(state.playerCount);
    }
    // From now on SimulatedPart takes the RunningFrame path instead of the plain update under the
    // managed-object lock.
    state.running = true;
    Run_SetRollbackFrame(state.frame);
    // A late joiner takes its frame and generator from a loaded state, so it is not reseeded here
    // and its instances keep their animation positions.
    if (state.lateJoin) {
        return;
    }
    // Updates already ran before the start, and their number can differ between machines. Seeding
    // again and setting the animation back to zero gives every machine the same first frame.
    Random_SetSeed(state.sessionSeed);
    for (CInstance* instance : Rollback_CollectManagedInstances()) {
        instance->imageIndex = 0.0f;
        instance->skeletonFrameAdvance = 0.0f;
    }
}

// 1004: the player's object goes with its events.
void PlayerLeft(RollbackState& state, int32_t player)
{
    ErrorConsole->Output("Disconnected from player %u.\n", static_cast<unsigned>(player));
    const auto found = state.playerInstances.find(player);
    if (found != state.playerInstances.end()) {
        // A player can be known without having an object, for instance between connecting and the
        // creation of the player objects; then there is nothing to destroy.
        if (found->second != ROLLBACK_NO_INSTANCE) {
            Instance_Destroy(nullptr, nullptr, found->second, true, false);
        }
        // Without its entry the player also no longer counts in ArePlayerAvatarsReady. The status
        // below is set even when there was no entry.
        state.playerInstances.erase(found);
    }
    Rollback_SetPlayerStatus(player, "DISCONNECTED");
}

// 1005: the frame function waits until the other side has caught up (frames * 1e6 / fps, at most a second).
void TimeSync(RollbackState& state, int32_t framesAhead)
{
    const double fps = GameSpeed_GetFPS(&g_GameSpeed);
    const int64_t product = static_cast<int64_t>(framesAhead) * static_cast<int64_t>(kMicrosecondsPerSecond);
    // Three frames ahead at 60 fps gives 3 * 1000000 / 60 = 50000 microseconds. A speed of zero or
    // less cannot be divided by and takes the longest wait instead.
    const double wait = fps > 0.0 ? static_cast<double>(product) / fps : static_cast<double>(kMaxTimeSyncWait);
    // A negative lead becomes no wait, and 120 frames at 60 fps, two seconds, is cut to one.
    const auto clamped = static_cast<int64_t>(std::clamp(wait, 0.0, static_cast<double>(kMaxTimeSyncWait)));
    // This is a point in time, not a duration: WaitIsOver compares it with the clock and clears it
    // once passed. A second event replaces the earlier deadline and does not add to it.
    state.waitUntil = Time_GetMicroseconds() + clamped;
}

// 1009: the server names this machine's player.
void PlayerNumber(RollbackState& state, const SessionPlayerNumberEvent& number)
{
    Random_SetSeed(state.sessionSeed);
    state.frame = 0;
    // A negative frame means an ordinary join, which starts at frame 0. Zero already counts as a
    // late join.
    if (number.lateJoinFrame >= 0) {
        state.frame = number.lateJoinFrame;
        state.lateJoin = true;
    }
    state.localPlayer = number.player;
    state.playerCount = number.players;
    state.connected = true;
    RollbackSession_SetFrameDelay(state.session, state.frameDelay);
    RollbackSession_SetExtraLatency(state.session, state.extraLatency);
    // The defaults are sent only when preferences are in use and a default record was actually
    // set.
    if (state.prefsInUse && state.defaultPrefs.set != 0) {
        RollbackSession_SetPlayerPrefs(state.session, state.defaultPrefs.value, state.defaultPrefs.size);
    }
    // This must come after playerCount is taken from the event. The size of the input buffer
    // matters beyond input: saved states carry that many input bytes with no length of their own.
    RollbackInput_SetPlayerCount(state.playerCount);
}

void Chat(const SessionChatEvent& chat, KVObjectBase* fields)
{
    const std::string text = FieldText(chat.text, SESSION_CHAT_BYTES);
    // A recipient of -1 stands for everyone, and scripts receive that -1 unchanged in "to".
    if (chat.to == -1) {
        ErrorConsole->Output("Received chat message from player %d to everyone: \"%s\".\n", chat.from, text.c_str());
    } else {
        ErrorConsole->Output("Received chat message from player %d to %d: \"%s\".\n", chat.from, chat.to, text.c_str());
    }
    fields->AddString("message", text.c_str());
    fields->AddInt("from", chat.from);
    fields->AddInt("to", chat.to);
}

// 1014: false when the record is refused (larger than a session carries).
bool Preferences(RollbackState& state, const SessionPreferencesEvent& prefs, KVObjectBase* fields)
{
    // The size comes from the event and the copy below uses it as it stands, so the check has to
    // come first. Returning false makes OnEvent free the struct and raise no event.
    if (prefs.size > SESSION_PREFS_MAX_BYTES) {
        ErrorConsole->Output("Preferences of %u bytes for player %d refused: at most %u bytes are allowed.\n",
                             prefs.size, prefs.player, SESSION_PREFS_MAX_BYTES);
        return false;
    }
    ErrorConsole->Output("Preferences set for player %d.\n", prefs.player);
    PlayerPrefsBlob blob = {};
    blob.size = prefs.size;
    blob.set = 1;
    std::memcpy(blob.value, prefs.data, prefs.size);
    // The raw record is stored before it is decoded. If decoding fails, the record stays and
    // scripts get "preferences" as undefined.
    state.prefs[prefs.player] = blob;
    RValue value = Rollback_DeserializeFromBlob(blob);
    fields->AddValue("preferences", &value);
    RValue_Free(&value);
    fields->AddInt("player_id", prefs.player);
    return true;
}

// 1016: a player joined; its object is made on the player layer.
void PlayerJoined(int32_t player)
{
    ErrorConsole->Output("Player %d joined the game.\n", player);
    CLayer* layer = Rollback_FindPlayerLayer();
    if (layer == nullptr) {
        VM_Error("%s", ROLLBACK_NO_PLAYER_LAYER_ERROR);
        return;
    }
    Rollback_CreatePlayerObject(layer, player);
}

// The session ended the game for this machine.
void EndedBySession(const char* text)
{
    // The text is passed as an argument, not as the format, so a percent sign in it would be
    // printed as it is.
    ErrorConsole->Output("%s", text);
    // The reset is only requested, because this runs inside a session callback. Rollback_Frame
    // carries it out at the start of a later call, and scripts still receive the event that ended
    // the game.
    Rollback_RequestReset();
}

// Codes 1000-1016 with their texts, fields and effects; false when the event raises nothing.
bool Handle(RollbackState& state, const SessionEvent& event, KVObjectBase* fields)
{
    // The effects of an event happen here, before OnEvent raises it, so handlers see the state as
    // already changed. Each case adds only its own fields to the struct.
    switch (event.code) {
    case SESSION_EVENT_CONNECTED:
        ErrorConsole->Output("Connected to player %d.\n", event.playerEvent.player);
        fields->AddInt("player_id", event.playerEvent.player);
        // Registering the player without an object makes ArePlayerAvatarsReady wait for this
        // player's avatar too.
        state.playerInstances[event.playerEvent.player] = ROLLBACK_NO_INSTANCE;
        return true;
    case SESSION_EVENT_SYNCHRONIZING: {
        const SessionSynchronizingEvent& sync = event.synchronizing;
        // Only the first step is printed: with a total of 5 the line says 100 * 1 / 5 = 20%. A
        // total of zero prints 0% and avoids the division. Scripts get every step.
        if (sync.count == 1) {
            const int32_t progress = sync.total != 0 ? 100 * sync.count / sync.total : 0;
            ErrorConsole->Output("Synchronizing with player %d, progress: %d%%\n", sync.player, progress);
        }
        fields->AddInt("player_id", sync.player);
        fields->AddInt("count", sync.count);
        fields->AddInt("total", sync.total);
        return true;
    }
    case SESSION_EVENT_SYNCHRONIZED:
        ErrorConsole->Output("Synchronized with player %d.\n", event.playerEvent.player);
        fields->AddInt("player_id", event.playerEvent.player);
        return true;
    case SESSION_EVENT_DISCONNECTED:
        // The player's instance is already destroyed when scripts hear of the disconnection; only
        // the player's number is left for them to use.
        PlayerLeft(state, event.playerEvent.player);
        fields->AddInt("player_id", event.playerEvent.player);
        return true;
    case SESSION_EVENT_INTERRUPTED:
        ErrorConsole->Output("Connection to player %u interrupted, timeout: %d\n",
                             static_cast<unsigned>(event.interrupted.player), event.interrupted.timeout);
        fields->AddInt("player_id", event.interrupted.player);
        fields->AddInt("timeout", event.interrupted.timeout);
        Rollback_SetPlayerStatus(event.interrupted.player, "INTERRUPTED");
        return true;
    case SESSION_EVENT_RESUMED:
        ErrorConsole->Output("Connection to player %u resumed.\n", static_cast<unsigned>(event.playerEvent.player));
        fields->AddInt("player_id", event.playerEvent.player);
        Rollback_SetPlayerStatus(event.playerEvent.player, "RESUMED");
        return true;
    case SESSION_EVENT_GAME_FULL:
        EndedBySession("Game is full!\n");
        return true;
    case SESSION_EVENT_PLAYER_NUMBER:
        ErrorConsole->Output("Server says you are player %d of total %d players.\n", event.playerNumber.player,
                             event.playerNumber.players);
        fields->AddInt("player_id", event.playerNumber.player);
        fields->AddInt("num_players", event.playerNumber.players);
        PlayerNumber(state, event.playerNumber);
        return true;
    case SESSION_EVENT_VERSION_UNSUPPORTED:
        EndedBySession("Client version unsupported\n");
        return true;
    case SESSION_EVENT_PROTOCOL_UNSUPPORTED:
        ErrorConsole->Output("Unsupported protocol version. Error: %s\n",
                             FieldText(event.protocol.text, SESSION_TEXT_BYTES).c_str());
        Rollback_RequestReset();
        return true;
    case SESSION_EVENT_GAME_ENDED:
        ErrorConsole->Output("The game has ended. Error: %s\n",
                             FieldText(event.gameEnded.text, SESSION_TEXT_BYTES).c_str());
        Rollback_SetActive(false);
        Collision_IncludeManagedInstances();
        Rollback_RequestReset();
        return true;
    case SESSION_EVENT_CHAT:
        Chat(event.chat, fields);
        return true;
    case SESSION_EVENT_PREFERENCES:
        return Preferences(state, event.preferences, fields);
    case SESSION_EVENT_LATENCY_TOO_HIGH:
        EndedBySession("Latency too high, not allowed to join game.\n");
        return true;
    case SESSION_EVENT_PLAYER_JOINED:
        PlayerJoined(event.playerEvent.player);
        return true;
    default:
        // Codes outside the table still reach scripts, with nothing in their struct.
        return true;
    }
}

}  // namespace

namespace Rollback {

// Writes frame, room, instances, last inputs and generator state, in that order, which
// LoadGameState must read back identically. The outputs are cleared first, so a failed save leaves
// the caller with null pointers and zero sizes.
bool TDSessionListener::SaveGameState(uint8_t** state, int32_t* size, uint8_t** idList, int32_t* idListSize)
{
    *state = nullptr;
    *size = 0;
    *idList = nullptr;
    *idListSize = 0;
    const RollbackState& rollback = Rollback_GetState();
    IBuffer& buffer = m_scratch;
    // The scratch buffer is reused from save to save and may still hold the end of a longer state.
    // The length of this one is therefore the write position, not the buffer's size.
    buffer.Seek(BUFFER_SEEK_START, 0);
    const uint64_t frame = static_cast<uint64_t>(rollback.frame);
    const int32_t room = Run_GetCurrentRoomIndex();
    uint8_t* ids = nullptr;
    uint32_t idBytes = 0;
    uint32_t count = 0;
    // The checks are chained: after the first failed write, ok stays false and nothing more is
    // written.
    bool ok = buffer.WriteRaw(&frame, sizeof frame, 1) == sizeof frame &&
              buffer.WriteRaw(&room, sizeof room, 1) == sizeof room;
    ok = ok && Rollback_SaveInstances(&buffer, &ids, &idBytes, &count);
    const InputBuffer& inputs = RollbackInput_GetLastInputBuffer();
    RandomState random;
    Random_SaveState(&random);
    ok = ok && buffer.WriteRaw(InputBuffer_GetData(inputs), 1, static_cast<int>(InputBuffer_GetSize(inputs))) ==
                   InputBuffer_GetSize(inputs);
    // The generator state goes last, so that Rollback_DumpStateSummary can find it by counting
    // back from the end.
    ok = ok && buffer.WriteRaw(&random, sizeof random, 1) == sizeof random;
    if (!ok) {
        // The id list may already exist when a later write fails, and the caller is not told of
        // it, so it has to be freed here.
        MEMORY_FREE(ids);
        return false;
    }
    *state = CopyBlock(buffer.data, buffer.position);
    *size = static_cast<int32_t>(buffer.position);
    *idList = ids;
    *idListSize = static_cast<int32_t>(idBytes);
    // Both blocks now belong to the caller. The state is a copy, so the next save can overwrite
    // the scratch buffer.
    return true;
}

bool TDSessionListener::CompressState(const uint8_t* bytes, int32_t size, uint8_t** out, int32_t* outSize)
{
    StateReader reader(bytes, size);
    // The view wraps bytes that are already there, so all of them are marked as used before
    // compressing.
    reader.buffer.usedSize = reader.buffer.size;
    uint32_t length = 0;
    void* packed = reader.buffer.Compress(0, static_cast<int>(reader.buffer.size), &length);
    // An empty result counts as a failure as well, and its block is freed. Unlike in
    // SaveGameState, the outputs are then left untouched.
    if (packed == nullptr || length == 0) {
        MEMORY_FREE(packed);
        return false;
    }
    *out = static_cast<uint8_t*>(packed);
    *outSize = static_cast<int32_t>(length);
    return true;
}

bool TDSessionListener::LoadGameState(const uint8_t* state, int32_t size, const uint8_t* idList, int32_t idListSize)
{
    RollbackState& rollback = Rollback_GetState();
    StateReader reader(state, size);
    uint64_t frame = 0;
    int32_t room = 0;
    // A state too short for its header is refused before anything in the game has changed.
    if (!reader.Read(&frame) || !reader.Read(&room)) {
        return false;
    }
    rollback.frame = static_cast<int64_t>(frame);
    Run_SetRollbackFrame(rollback.frame);
    // Without an id list the state replaces the managed instances completely, so the right room is
    // entered and emptied first. With a list, the saved room number is not acted on.
    if (idList == nullptr) {
        if (room != Run_GetCurrentRoomIndex()) {
            Run_SwitchRoom(room);
        }
        // This has to follow the room switch, so that the room cleared is the one the state will
        // fill.
        if (Run_CurrentRoom != nullptr) {
            Run_CurrentRoom->RemoveManagedInstances();
        }
    }
    if (!Rollback_LoadInstances(&reader.buffer, idList, static_cast<uint32_t>(std::max(idListSize, 0)))) {
        return false;
    }
    InputBuffer& inputs = RollbackInput_GetLastInputBuffer();
    // The state does not record how many input bytes it holds. The current buffer decides, so it
    // must have the same size as when the state was saved.
    const uint32_t inputBytes = InputBuffer_GetSize(inputs);
    RandomState random;
    if (reader.buffer.ReadRaw(InputBuffer_GetData(inputs), 1, static_cast<int>(inputBytes)) != inputBytes ||
        !reader.Read(&random)) {
        return false;
    }
    // The generator is replaced only once its state was read in full. Within the frame's
    // SimulationScope, the scope's end then keeps this as the simulation's own state.
    Random_LoadState(random);
    return true;
}

bool TDSessionListener::DecompressState(const uint8_t* bytes, int32_t size, uint8_t** out, int32_t* outSize)
{
    StateReader reader(bytes, size);
    reader.buffer.usedSize = reader.buffer.size;
    uint32_t length = 0;
    void* unpacked = reader.buffer.Decompress(&length);
    // Handled as in CompressState: no bytes means failure, and on success the block passes to the
    // caller.
    if (unpacked == nullptr || length == 0) {
        MEMORY_FREE(unpacked);
        return false;
    }
    *out = static_cast<uint8_t*>(unpacked);
    *outSize = static_cast<int32_t>(length);
    return true;
}

bool TDSessionListener::LogGameState(const char*, const uint8_t* bytes, int32_t size)
{
    ErrorConsole->Output("--------------------------\n");
    Rollback_DumpStateSummary(bytes, size);
    ErrorConsole->Output("\n");
    DumpBytes(bytes, size);
    ErrorConsole->Output("\n--------------------------\n");
    return false;
}

bool TDSessionListener::CompareStates(const uint8_t* a, int32_t sizeA, const uint8_t* b, int32_t sizeB)
{
    // Each comparison gets a fresh context, so values visited in one report are not taken as
    // already compared in the next.
    RollbackDiffContext context;
    Rollback_DiffStates(&context, a, static_cast<uint32_t>(std::max(sizeA, 0)), b,
                        static_cast<uint32_t>(std::max(sizeB, 0)));
    // The result says that the comparison ran, not that the states are equal; differences appear
    // only on the console.
    return true;
}

uint8_t* TDSessionListener::AllocateBuffer(int32_t size)
{
    return static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<size_t>(std::max(size, 1))));
}

void TDSessionListener::FreeBuffer(uint8_t* block)
{
    MEMORY_FREE(block);
}

bool TDSessionListener::AdvanceFrame()
{
    return Rollback_AdvanceFrame();
}

bool TDSessionListener::OnEvent(const SessionEvent& event)
{
    RollbackState& state = Rollback_GetState();
    // This event and the time sync change only the driver's state. They return before a struct is
    // made, so scripts are not told of them.
    if (event.code == SESSION_EVENT_RUNNING) {
        GameRuns(state);
        return true;
    }
    if (event.code == SESSION_EVENT_TIME_SYNC) {
        TimeSync(state, event.timeSync.framesAhead);
        return true;
    }
    RValue param = RValue_MakeUndefined();
    KVObjectBase* fields = NewEventStruct(&param);
    // Without a struct the event is not handled at all, and none of its effects take place. In
    // both cases the value is still owned here and must be freed.
    if (fields == nullptr || !Handle(state, event, fields)) {
        RValue_Free(&param);
        return false;
    }
    // RaiseRollbackEvent frees the parameter, so this path must not do it again.
    RaiseRollbackEvent(event.code, &param);
    return true;
}

bool TDSessionListener::ArePlayerAvatarsReady()
{
    const RollbackState& state = Rollback_GetState();
    if (state.running) {
        return true;
    }
    // The walk covers registered players, not known infos: a player with no info or no sprite yet
    // holds the start back, while an empty map counts as ready.
    for (const auto& entry : state.playerInstances) {
        const auto info = state.playerInfo.find(entry.first);
        const CSprite* avatar = info != state.playerInfo.end() ? Sprite_Get(info->second.avatarSprite) : nullptr;
        if (avatar == nullptr || (avatar->width == kPendingAvatarSize && avatar->height == kPendingAvatarSize)) {
            return false;
        }
    }
    return true;
}

}  // namespace Rollback

Rollback::TDSessionListener* Rollback_GetListener()
{
    // Created on the first call and not deleted, so the pointer stays valid for as long as the
    // process runs.
    static Rollback::TDSessionListener* listener = new Rollback::TDSessionListener();
    return listener;
}

void Rollback_DumpStateSummary(const uint8_t* bytes, int32_t size)
{
    StateReader reader(bytes, size);
    uint64_t frame = 0;
    int32_t room = 0;
    // The results are ignored on purpose of a summary: a state too short for its header shows the
    // zeros set above.
    reader.Read(&frame);
    reader.Read(&room);
    ErrorConsole->Output("** state summary **\n");
    ErrorConsole->Output("current frame: %" PRIu64 ", current room: %d\n", frame, room);
    ErrorConsole->Output("size: %d bytes\n\n", size);
    // The position is set outright, so the instance section is tried at byte 12 whatever the two
    // reads did.
    reader.buffer.Seek(BUFFER_SEEK_START, static_cast<int>(kFrameBytes + kRoomBytes));
    std::vector<CInstance*> instances;
    const bool read = Rollback_ReadDetachedInstances(&reader.buffer, &instances);
    if (read) {
        ErrorConsole->Output("number of instances: %d\n", static_cast<int32_t>(instances.size()));
        for (const CInstance* instance : instances) {
            ErrorConsole->Output("- %s, x: %4f, y: %4f\n", ObjectName(instance), instance->x, instance->y);
        }
        ErrorConsole->Output("\n");
    }
    // Signed arithmetic lets a state smaller than the generator's record give a negative position,
    // which fails the test below, where unsigned values would wrap to a huge one.
    const int64_t randomAt = static_cast<int64_t>(size) - static_cast<int64_t>(sizeof(RandomState));
    if (read && randomAt >= static_cast<int64_t>(reader.buffer.position)) {
        ErrorConsole->Output("\ninput data:\n");
        // The inputs have no length of their own; they are whatever lies between the instances and
        // the generator. If the instances end at byte 500 and the generator starts at 532, 32
        // bytes are printed.
        for (int64_t i = reader.buffer.position; i < randomAt; ++i) {
            ErrorConsole->Output("%02x ", bytes[i]);
        }
        ErrorConsole->Output("\n");
        RandomState random;
        // Copied out because the record can start at any byte, which a direct cast could not rely
        // on for alignment.
        std::memcpy(&random, bytes + randomAt, sizeof random);
        ErrorConsole->Output("random state:\n");
        ErrorConsole->Output("seed: %d\n", static_cast<int32_t>(random.seed));
        ErrorConsole->Output("index: %d\n", static_cast<int32_t>(random.index));
        ErrorConsole->Output("state: ");
        for (uint32_t word : random.state) {
            ErrorConsole->Output("%04x ", word);
        }
        ErrorConsole->Output("\n");
    }
    // Runs after a failed read too, so instances built before the failure are released.
    Rollback_FreeDetachedInstances(&instances);
}

RValue Rollback_DeserializeFromBlob(const PlayerPrefsBlob& blob)
{
    RValue value = RValue_MakeUndefined();
    // A record that is unset, empty or larger than its storage gives undefined; the size check
    // keeps the view below within the value array.
    if (blob.set == 0 || blob.size == 0 || blob.size > ROLLBACK_PREFS_VALUE_BYTES) {
        return value;
    }
    IBuffer buffer(const_cast<uint8_t*>(blob.value), static_cast<int>(blob.size), buffer_fixed, 1, false);
    Rollback::Deserializer reader({});
    if (!reader.ReadValue(&buffer, nullptr, Rollback::ValuePlace{}, &value)) {
        // A failed read may leave a partly built value, which is freed so that callers get a plain
        // undefined.
        RValue_Free(&value);
        return RValue_MakeUndefined();
    }
    return value;
}
