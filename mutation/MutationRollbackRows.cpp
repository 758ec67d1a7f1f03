// The rollback rows: a room of managed instances holding every kind of value, saved by the state's writer; damaged instance sections and whole states read detached, summarised, compared and loaded back into that room, and damaged session events handed to the game's listener.
//
// A section input is [u32 id-list size, the managed id list, the instance section], the two blocks a
// state's loader takes; a whole-state input is [u8 form, u32 id-list size, the id list, the state],
// the state compressed when the form's low bit is set. Each block is read alone against an
// unreadable page. A session-event input is a list of event records as a back end hands them on.
#include "MutationReaders.h"

#include "Harness/TestRoom.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunGame.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CAnimCurveChannel.h"
#include "Files/Sequence/CCurvePoint.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunLoop.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Platform/MemoryManager.h"
#include "multiplayer/InputDefinition.h"
#include "multiplayer/InputRecords.h"
#include "multiplayer/RollbackGameState.h"
#include "multiplayer/RollbackListener.h"
#include "multiplayer/RollbackState.h"
#include "multiplayer/lib/SessionEvent.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Two managed objects, one that is not, and the internal object after them.
constexpr int32_t kPlayer = 0;
constexpr int32_t kBullet = 1;
constexpr int32_t kWall = 2;
constexpr int32_t kObjectCount = 3;
// The room's own instances take ids from here; instances the load makes take them after kLoadedIds.
constexpr int32_t kFirstId = 100001;
constexpr int32_t kLoadedIds = 300000;
constexpr size_t kListSizeBytes = 4;
// The form byte in front of a whole-state input, and its bit for a compressed state.
constexpr size_t kFormBytes = 1;
constexpr uint8_t kCompressedForm = 1;
// Players of the scene's game: their input records make the state's input block.
constexpr int32_t kScenePlayers = 2;
// The built-in a saved method value calls.
constexpr const char* kMethodBuiltin = "abs";

struct RollbackScene {
    TestRoom room;
    CRoom* live = nullptr;
    int32_t nextId = kFirstId;
    MutationGuard blocks[3];
    // The first whole state of the corpus: damaged states are compared with it.
    MutationBytes reference;
    // Instances a load without an id list took out of the room: the collector's in a game, the
    // scene's to delete here (nothing collects between inputs, and every later load without a list
    // would take longer for each one left).
    std::vector<CInstance*> dropped;
};

RollbackScene g_rollback;

CInstance* Make(int32_t object, float x, float y)
{
    auto* instance = new CInstance(x, y, g_rollback.nextId++, object, true);
    instance->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    g_rollback.live->AddInstance(instance);
    g_rollback.room.Own(instance);
    return instance;
}

void SetValue(KVObjectBase* object, const char* name, RValue value)
{
    object->AddValue(name, &value);
    RValue_FreeIfOwning(&value);
}

KVObjectBase* NewStruct()
{
    RValue holder = RValue_MakeUndefined();
    return RValue_SetNewStruct(&holder);
}

RValue NewArray(const std::vector<RValue>& elements)
{
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, nullptr);
    for (size_t i = 0; i < elements.size(); ++i) {
        RefArray_EnsureIndex(array.arr, &elements[i], nullptr, static_cast<int32_t>(i));
    }
    return array;
}

// The objects and an empty current room.
void OpenRoom()
{
    g_rollback.live = g_rollback.room.Open();
    for (int32_t index : {kPlayer, kBullet, kWall}) {
        auto* object = new CObject(index);
        object->SetName(index == kPlayer ? "obj_player" : index == kBullet ? "obj_bullet" : "obj_wall");
        object->flags = OBJECT_FLAGS_INITIAL | (index == kWall ? 0 : OBJECT_FLAG_MANAGED);
        Object_AddDefinition(object);
    }
    Object_AddInternal(kObjectCount);
    Room_SetLastInstanceId(kLoadedIds);
    Run_SetRollbackFrame(0);
    g_rollback.nextId = kFirstId;
}

std::vector<CInstance*> RoomInstances()
{
    std::vector<CInstance*> instances;
    for (CRoomInstanceList* list : {&g_rollback.live->activeInstances, &g_rollback.live->inactiveInstances}) {
        for (CInstance* instance = list->first; instance != nullptr; instance = instance->next) {
            instances.push_back(instance);
        }
    }
    return instances;
}

// The instances of before that the room no longer holds.
void NoteDropped(const std::vector<CInstance*>& before)
{
    const std::vector<CInstance*> after = RoomInstances();
    for (CInstance* instance : before) {
        if (std::find(after.begin(), after.end(), instance) == after.end()) {
            g_rollback.dropped.push_back(instance);
        }
    }
}

// The instances the load left in the room, and those it took out, are the room's to delete,
// wherever they came from.
void CloseRoom()
{
    g_rollback.room.DisownAll();
    for (CInstance* instance : RoomInstances()) {
        g_rollback.room.Own(instance);
    }
    for (CInstance* instance : g_rollback.dropped) {
        g_rollback.room.Own(instance);
    }
    g_rollback.dropped.clear();
    Run_SetRollbackFrame(0);
    g_rollback.room.Close();
    g_rollback.live = nullptr;
}

// Managed instances holding structs (one holding itself), nested arrays, an int64, a text, a method
// with a bound self, a curve, a path speed and references to each other and to an unmanaged wall.
void Populate(bool changed)
{
    CInstance* player = Make(kPlayer, 4.0f, 5.0f);
    CInstance* bullet = Make(kBullet, 40.0f, 50.0f);
    CInstance* wall = Make(kWall, 100.0f, 0.0f);
    player->SetPathSpeed(2.0f);
    KVObjectBase* self = Instance_AsObject(player);
    KVObjectBase* bag = NewStruct();
    RValue label = RValue_MakeUndefined();
    RValue_SetString(&label, "bag");
    SetValue(bag, "state_label", label);
    bag->AddObject("state_self", bag);
    self->AddObject("state_bag", bag);
    RValue nested = NewArray({RValue_MakeReal(1), RValue_MakeInt64(INT64_C(1) << 40)});
    RValue outer = NewArray({nested, RValue_MakeInt64(9), RValue_MakeBool(true)});
    RValue_Free(&nested);
    self->AddValue("state_list", &outer);
    RValue_Free(&outer);
    RValue method = RValue_MakeUndefined();
    if (Method_CreateForFunctionIndex(&method, Function_FindBuiltin(kMethodBuiltin))) {
        static_cast<CScriptRef*>(method.obj)->SetBoundSelf(bag);
        self->AddValue("state_method", &method);
    }
    auto* curve = new CAnimCurve();
    curve->SetName("state_curve");
    auto* channel = new CAnimCurveChannel();
    channel->AddPoint(new CCurvePoint());
    channel->AddPoint(new CCurvePoint());
    curve->AddChannel(channel);
    self->AddObject("state_curve", curve);
    SetValue(Instance_AsObject(bullet), "state_target", RValue_MakeRef(INSTANCE_REF_TAG, player->id));
    SetValue(Instance_AsObject(bullet), "state_wall", RValue_MakeRef(INSTANCE_REF_TAG, wall->id));
    SetValue(Instance_AsObject(bullet), "state_nobody", RValue_MakeRef(INSTANCE_REF_TAG, -4));
    Instance_AsObject(bullet)->AddObject("state_owner", self);
    if (changed) {
        Make(kBullet, 7.0f, 8.0f);
        bullet->x = 41.0f;
    }
}

MutationBytes SavedState(bool changed, bool withList)
{
    OpenRoom();
    Populate(changed);
    IBuffer buffer(128, buffer_grow, 1);
    uint8_t* idList = nullptr;
    uint32_t idListSize = 0;
    uint32_t count = 0;
    MutationBytes input;
    if (Rollback_SaveInstances(&buffer, &idList, &idListSize, &count)) {
        const uint32_t listed = withList ? idListSize : 0;
        input.resize(kListSizeBytes);
        std::memcpy(input.data(), &listed, kListSizeBytes);
        input.insert(input.end(), idList, idList + listed);
        input.insert(input.end(), buffer.data, buffer.data + buffer.usedSize);
    }
    MEMORY_FREE(idList);
    CloseRoom();
    return input;
}

// The game's own records between inputs: two players with the default definition's records, and
// no session, event or pending room left from the input before.
void ResetGame()
{
    Rollback_ResetStateForTests();
    RollbackInput_ResetRecordsForTests();
    RollbackInput_UseDefaultDefinition();
    RollbackInput_SetPlayerCount(kScenePlayers);
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    Run_SetRunning(true);
}

MutationBytes Block(const uint8_t* bytes, int32_t size)
{
    return bytes != nullptr && size > 0 ? MutationBytes(bytes, bytes + size) : MutationBytes();
}

// A whole state as the listener saves it, in the form asked for, behind its id list (or none).
MutationBytes WholeState(bool changed, bool withList, bool compressed)
{
    OpenRoom();
    Populate(changed);
    Rollback::TDSessionListener* listener = Rollback_GetListener();
    uint8_t* state = nullptr;
    uint8_t* idList = nullptr;
    int32_t size = 0;
    int32_t idListSize = 0;
    MutationBytes input;
    if (listener->SaveGameState(&state, &size, &idList, &idListSize)) {
        MutationBytes bytes = Block(state, size);
        uint8_t* packed = nullptr;
        int32_t packedSize = 0;
        if (compressed && listener->CompressState(state, size, &packed, &packedSize)) {
            bytes = Block(packed, packedSize);
        }
        listener->FreeBuffer(packed);
        const uint32_t listed = withList ? static_cast<uint32_t>(idListSize) : 0;
        input.push_back(compressed ? kCompressedForm : 0);
        input.resize(kFormBytes + kListSizeBytes);
        std::memcpy(input.data() + kFormBytes, &listed, kListSizeBytes);
        input.insert(input.end(), idList, idList + listed);
        input.insert(input.end(), bytes.begin(), bytes.end());
    }
    listener->FreeBuffer(state);
    listener->FreeBuffer(idList);
    CloseRoom();
    return input;
}

SessionEvent EventOf(int32_t code)
{
    SessionEvent event;
    std::memset(&event, 0, sizeof event);
    event.code = code;
    return event;
}

void AppendEvent(MutationBytes* list, const SessionEvent& event)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&event);
    list->insert(list->end(), bytes, bytes + sizeof event);
}

SessionEvent PlayerEvent(int32_t code, int32_t player)
{
    SessionEvent event = EventOf(code);
    event.playerEvent.player = player;
    return event;
}

SessionEvent TextEvent(int32_t code, const char* text)
{
    SessionEvent event = EventOf(code);
    std::strncpy(code == SESSION_EVENT_PROTOCOL_UNSUPPORTED ? event.protocol.text : event.gameEnded.text, text,
                 SESSION_TEXT_BYTES - 1);
    return event;
}

// A player's preferences as a session carries them: the blob of a struct holding a text, a number
// and an array.
SessionEvent PreferencesEvent(int32_t player)
{
    SessionEvent event = EventOf(SESSION_EVENT_PREFERENCES);
    RValue holder = RValue_MakeUndefined();
    KVObjectBase* prefs = RValue_SetNewStruct(&holder);
    RValue colour = RValue_MakeUndefined();
    RValue_SetString(&colour, "teal");
    SetValue(prefs, "colour", colour);
    SetValue(prefs, "volume", RValue_MakeReal(0.75));
    RValue keys = NewArray({RValue_MakeReal(37), RValue_MakeReal(39), RValue_MakeInt64(INT64_C(1) << 33)});
    SetValue(prefs, "keys", keys);
    PlayerPrefsBlob blob = {};
    if (Rollback_SerializeToBlob(&blob, &holder)) {
        event.preferences.player = player;
        event.preferences.size = blob.size;
        std::memcpy(event.preferences.data, blob.value, std::min<uint32_t>(blob.size, SESSION_PREFS_MAX_BYTES));
    }
    RValue_Free(&holder);
    return event;
}

}  // namespace

void MutationBegin_Rollback()
{
    MutationBegin_Script();
    Function_FreeAll();
    InitTDLFunctions();
}

void MutationEnd_Rollback()
{
    Function_FreeAll();
}

std::vector<MutationBytes> MutationCorpus_Rollback()
{
    return {SavedState(false, true), SavedState(true, true), SavedState(false, false)};
}

// The section read into detached instances, then loaded (with its id list when it has one) into
// the room it was saved from; the room that leaves must save again.
bool MutationFeed_Rollback(const uint8_t* data, size_t size)
{
    uint32_t listSize = 0;
    if (size >= kListSizeBytes) std::memcpy(&listSize, data, kListSizeBytes);
    const size_t listBytes = std::min<size_t>(listSize, size - std::min(size, kListSizeBytes));
    const uint8_t* list = data + std::min(size, kListSizeBytes);
    const MutationBytes listCopy(list, list + listBytes);
    const MutationBytes sectionCopy(list + listBytes, data + size);
    const uint8_t* idList = listBytes > 0 ? g_rollback.blocks[0].Place(listCopy, false, false) : nullptr;
    auto* section = const_cast<uint8_t*>(g_rollback.blocks[1].Place(sectionCopy, false, false));
    const int sectionSize = static_cast<int>(sectionCopy.size());

    OpenRoom();
    Populate(false);
    IBuffer detachedRead(section, sectionSize, buffer_fixed, 1, false);
    std::vector<CInstance*> detached;
    const bool read = Rollback_ReadDetachedInstances(&detachedRead, &detached);
    Rollback_FreeDetachedInstances(&detached);
    IBuffer loadRead(section, sectionSize, buffer_fixed, 1, false);
    const bool loaded = Rollback_LoadInstances(&loadRead, idList, static_cast<uint32_t>(listBytes));
    IBuffer again(128, buffer_grow, 1);
    uint8_t* savedList = nullptr;
    uint32_t savedListSize = 0;
    uint32_t count = 0;
    const bool saved = Rollback_SaveInstances(&again, &savedList, &savedListSize, &count);
    MEMORY_FREE(savedList);
    CloseRoom();
    return read && loaded && saved;
}

void MutationBegin_RollbackGame()
{
    MutationBegin_Rollback();
    ResetGame();
}

void MutationEnd_RollbackGame()
{
    Rollback_ResetStateForTests();
    RollbackInput_ResetRecordsForTests();
    RollbackInput_ResetDefinitionsForTests();
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    g_rollback.reference.clear();
    MutationEnd_Rollback();
}

std::vector<MutationBytes> MutationCorpus_RollbackGame()
{
    std::vector<MutationBytes> corpus = {WholeState(false, true, false), WholeState(true, true, false),
                                         WholeState(false, false, false), WholeState(true, true, true),
                                         WholeState(false, false, true)};
    const MutationBytes& first = corpus.front();
    uint32_t listed = 0;
    std::memcpy(&listed, first.data() + kFormBytes, kListSizeBytes);
    g_rollback.reference.assign(first.begin() + static_cast<std::ptrdiff_t>(kFormBytes + kListSizeBytes + listed),
                                first.end());
    return corpus;
}

// The state (decompressed first when its form says so) summarised and logged, compared with the
// corpus's first state and with itself, loaded into the room it was saved from (with its id list,
// or without, which enters the room it names and makes the managed instances anew), and saved again.
bool MutationFeed_RollbackGame(const uint8_t* data, size_t size)
{
    const uint8_t form = size > 0 ? data[0] : 0;
    const size_t afterForm = std::min(size, kFormBytes);
    uint32_t listSize = 0;
    if (size >= afterForm + kListSizeBytes) std::memcpy(&listSize, data + afterForm, kListSizeBytes);
    const size_t head = std::min(size, afterForm + kListSizeBytes);
    const size_t listBytes = std::min<size_t>(listSize, size - head);
    const MutationBytes listCopy(data + head, data + head + listBytes);
    const MutationBytes stateCopy(data + head + listBytes, data + size);
    const uint8_t* idList = listBytes > 0 ? g_rollback.blocks[0].Place(listCopy, false, false) : nullptr;
    const uint8_t* state = g_rollback.blocks[1].Place(stateCopy, false, false);
    int32_t stateSize = static_cast<int32_t>(stateCopy.size());

    Rollback::TDSessionListener* listener = Rollback_GetListener();
    uint8_t* unpacked = nullptr;
    int32_t unpackedSize = 0;
    bool took = true;
    if ((form & kCompressedForm) != 0) {
        took = listener->DecompressState(state, stateSize, &unpacked, &unpackedSize);
        if (took) {
            state = g_rollback.blocks[2].Place(Block(unpacked, unpackedSize), false, false);
            stateSize = unpackedSize;
        }
        listener->FreeBuffer(unpacked);
    }
    OpenRoom();
    Populate(false);
    listener->LogGameState("mutation", state, stateSize);
    listener->CompareStates(g_rollback.reference.data(), static_cast<int32_t>(g_rollback.reference.size()), state,
                            stateSize);
    listener->CompareStates(state, stateSize, state, stateSize);
    const std::vector<CInstance*> before = RoomInstances();
    took = listener->LoadGameState(state, stateSize, idList, static_cast<int32_t>(listBytes)) && took;
    NoteDropped(before);
    uint8_t* saved = nullptr;
    uint8_t* savedList = nullptr;
    int32_t savedSize = 0;
    int32_t savedListSize = 0;
    took = listener->SaveGameState(&saved, &savedSize, &savedList, &savedListSize) && took;
    listener->FreeBuffer(saved);
    listener->FreeBuffer(savedList);
    CloseRoom();
    ResetGame();
    return took;
}

// Sequences a game's session goes through: a player connecting, synchronising, numbered, running,
// chatting, sending preferences, interrupted and back, waiting for time sync, leaving and joining;
// the events that end a game; codes outside the table.
std::vector<MutationBytes> MutationCorpus_RollbackEvents()
{
    SessionEvent synchronizing = EventOf(SESSION_EVENT_SYNCHRONIZING);
    synchronizing.synchronizing = {1, 1, 4};
    SessionEvent numbered = EventOf(SESSION_EVENT_PLAYER_NUMBER);
    numbered.playerNumber = {0, kScenePlayers, -1};
    SessionEvent lateJoin = EventOf(SESSION_EVENT_PLAYER_NUMBER);
    lateJoin.playerNumber = {1, kScenePlayers, 40};
    SessionEvent chat = EventOf(SESSION_EVENT_CHAT);
    chat.chat.from = 1;
    chat.chat.to = -1;
    std::strncpy(chat.chat.text, "good game", SESSION_CHAT_BYTES - 1);
    SessionEvent whisper = chat;
    whisper.chat.to = 0;
    std::memset(whisper.chat.text, 'w', SESSION_CHAT_BYTES);
    SessionEvent interrupted = EventOf(SESSION_EVENT_INTERRUPTED);
    interrupted.interrupted = {1, 250};
    SessionEvent timeSync = EventOf(SESSION_EVENT_TIME_SYNC);
    timeSync.timeSync.framesAhead = 3;
    MutationBytes session;
    for (const SessionEvent& event :
         {PlayerEvent(SESSION_EVENT_CONNECTED, 1), synchronizing, PlayerEvent(SESSION_EVENT_SYNCHRONIZED, 1),
          numbered, EventOf(SESSION_EVENT_RUNNING), chat, whisper, PreferencesEvent(1), interrupted,
          PlayerEvent(SESSION_EVENT_RESUMED, 1), timeSync, PlayerEvent(SESSION_EVENT_DISCONNECTED, 1),
          PlayerEvent(SESSION_EVENT_PLAYER_JOINED, 1)}) {
        AppendEvent(&session, event);
    }
    MutationBytes late;
    for (const SessionEvent& event : {lateJoin, PreferencesEvent(0), EventOf(SESSION_EVENT_RUNNING),
                                      TextEvent(SESSION_EVENT_GAME_ENDED, "host left")}) {
        AppendEvent(&late, event);
    }
    MutationBytes ended;
    for (const SessionEvent& event :
         {EventOf(SESSION_EVENT_GAME_FULL), EventOf(SESSION_EVENT_VERSION_UNSUPPORTED),
          TextEvent(SESSION_EVENT_PROTOCOL_UNSUPPORTED, "v9"), EventOf(SESSION_EVENT_LATENCY_TOO_HIGH),
          EventOf(SESSION_EVENT_CONNECTED - 1), EventOf(SESSION_EVENT_PLAYER_JOINED + 1)}) {
        AppendEvent(&ended, event);
    }
    return {session, late, ended};
}

// Each event record of the list (a short last one filled with zeros) to the listener, in the
// scene's room; true when the listener raised an event for every one.
bool MutationFeed_RollbackEvents(const uint8_t* data, size_t size)
{
    OpenRoom();
    Populate(false);
    bool raised = size > 0;
    for (size_t at = 0; at < size; at += sizeof(SessionEvent)) {
        SessionEvent event;
        std::memset(&event, 0, sizeof event);
        std::memcpy(&event, data + at, std::min(sizeof event, size - at));
        raised = Rollback_GetListener()->OnEvent(event) && raised;
    }
    CloseRoom();
    ResetGame();
    return raised;
}
