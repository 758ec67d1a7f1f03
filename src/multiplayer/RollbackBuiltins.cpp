// The rollback built-ins' bodies: each reads only the arguments it is given and refuses with a script error.
#include "multiplayer/RollbackBuiltins.h"

#include "Files/Run/RunFrame.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/Run_Command.h"
#include "Files/Support/Support_Random.h"
#include "Platform/Console.h"
#include "multiplayer/InputDefinition.h"
#include "multiplayer/PlayerInput.h"
#include "multiplayer/RollbackFrame.h"
#include "multiplayer/RollbackListener.h"
#include "multiplayer/RollbackPlayers.h"
#include "multiplayer/RollbackSerializer.h"
#include "multiplayer/RollbackState.h"
#include "multiplayer/lib/SyncTestBackend.h"

#include <string>

namespace {

// What a game is created with when the second argument of rollback_create_game is left out.
constexpr bool kSyncTestByDefault = true;

RollbackState& State()
{
    return Rollback_GetState();
}

// The backend pointer is what tells a live session from a game that was merely created: after a
// refused online game or a join, created is true while this can still be false.
bool HasSession()
{
    return State().session.backend != nullptr;
}

// Definitions are made before a game exists: true (after the error) once one was created.
bool RefusedAfterCreation(const char* name)
{
    // The caller must return when this gives true, as the error has already been raised. BeginGame
    // is what sets the flag.
    if (!State().created) {
        return false;
    }
    VM_Error("%s must be called before rollback_create_game and rollback_join_game.", name);
    return true;
}

// The struct an argument names, or null.
KVObjectBase* StructArgument(int argc, RValue* args, int index)
{
    // The index is compared with argc first, so a missing argument is never read. An object that
    // is not a struct gives null just like a number does.
    if (index >= argc || args[index].Kind() != KIND_OBJECT || args[index].obj == nullptr ||
        args[index].obj->kind != OBJECT_KIND_STRUCT) {
        return nullptr;
    }
    return args[index].obj;
}

// A game exists from here on: the managed checks on, managed instances out of the collision index,
// the seed locked (until the frame function takes the lock over, or the built-in returns when no
// session was made).
void BeginGame(CInstance* self, const char* name)
{
    RollbackState& state = State();
    Rollback_SetActive(true);
    Collision_ExcludeManagedInstances();
    state.created = true;
    // The generator's state is stored before the seed is locked, so the simulation's copy begins
    // from where the script's random numbers stood at creation.
    Random_SaveState(&state.simulationRandom);
    Random_SetSeedLocked(true);
    // A call from an unmanaged instance, or from no instance, only draws a warning; the game goes
    // on being created.
    if (self == nullptr || !self->HasFlag(INSTANCE_FLAG_MANAGED)) {
        ErrorConsole->Output("Warning: Function %s is called from an unmanaged instance.\n", name);
    }
}

// Without a session no frame function runs to lift the lock.
void EndWithoutSession()
{
    Random_SetSeedLocked(false);
}

// Hands the default given to rollback_use_player_prefs, or stored by rollback_set_player_prefs
// before a session existed, to the new session. With forPlayer the session is told which player it
// belongs to; otherwise player is not used.
void SendDefaultPrefs(int32_t player, bool forPlayer)
{
    RollbackState& state = State();
    const PlayerPrefsBlob& blob = state.defaultPrefs;
    // No default was stored, so there is nothing to send and that is not an error.
    if (blob.set == 0) {
        return;
    }
    const SessionResult answer = forPlayer
                                     ? RollbackSession_SetPlayerPrefsFor(state.session, blob.value, blob.size, player)
                                     : RollbackSession_SetPlayerPrefs(state.session, blob.value, blob.size);
    if (answer != SESSION_OK) {
        VM_Error("rollback_create_game failed to set the default player preferences.");
    }
}

void StartSyncTest(int32_t players)
{
    RollbackState& state = State();
    ErrorConsole->Output("Starting in local synctest mode, all events will fire twice.\n");
    // The session takes its record size, manual start and preferences setting here, which is why
    // those definitions are refused once a game was created.
    RollbackSession_StartSyncTest(state.session, Rollback_GetListener(), players, RollbackInput_GetInputSize(),
                                  state.manualStart, state.prefsInUse);
    // rollback_use_random_input may have run before there was a session to tell, so the stored
    // choice is passed on now.
    RollbackSession_SetRandomInput(state.session, state.randomInput);
    Run_SetFrameOverride(&Rollback_Frame);
    // Only the sync test turns this on; single player shares the frame function but leaves it off.
    Run_SetRollbackEnabled(true);
    state.localPlayer = 0;
    for (int32_t i = 0; i < players; ++i) {
        Rollback_AddLocalPlayerInfo(i, i != 0);
        uint32_t handle = 0;
        // Indices count from 0 but the session's player numbers from 1. With 3 players, index 0
        // becomes local player 1, and indices 1 and 2 become simulated players 2 and 3.
        const SessionPlayer player{i == 0 ? SESSION_PLAYER_LOCAL : SESSION_PLAYER_SIMULATED,
                                   static_cast<uint32_t>(i + 1)};
        RollbackSession_AddPlayer(state.session, player, &handle);
        // Sent once per player, after that player was added, so all of them start with the same
        // default.
        SendDefaultPrefs(i, true);
    }
}

void StartSinglePlayer()
{
    RollbackState& state = State();
    ErrorConsole->Output("Starting in single player mode.\n");
    RollbackSession_StartSinglePlayer(state.session, Rollback_GetListener(), state.manualStart, state.prefsInUse);
    // Instances a single player destroys go at once: nothing is ever rolled back.
    Run_SetFrameOverride(&Rollback_Frame);
    state.localPlayer = 0;
    Rollback_AddLocalPlayerInfo(0, false);
    uint32_t handle = 0;
    RollbackSession_AddPlayer(state.session, SessionPlayer{SESSION_PLAYER_LOCAL, 1}, &handle);
    // The lone player is the local one, so the preferences go through the call that takes no
    // player number.
    SendDefaultPrefs(0, false);
}

// The player an optional argument names, else the calling instance's player_id (player 0 after the
// error when it has none).
int32_t PlayerArgument(CInstance* self, int argc, RValue* args, const char* name)
{
    if (argc >= 1) {
        return KVGetInt32(args, 0);
    }
    const int32_t id = Code_Variable_Find("player_id");
    // A null self or an unknown variable name (negative id) ends in the same null as an instance
    // without the variable, so one check below covers the three cases.
    RValue* variable = self != nullptr && id >= 0 ? Instance_AsObject(self)->FindVar(id) : nullptr;
    if (variable == nullptr || variable->Kind() == KIND_UNSET) {
        VM_Error("Could not find player_id on this instance, you need to pass it in to %s().", name);
        return 0;
    }
    return RValue_ToInt32(variable);
}

// The reading functions work only while the game runs.
bool ReadsWhileRunning(RValue& result, const char* what, const char* name)
{
    // The result is set before the check, so a refused read returns a null object.
    RValue_SetObject(&result, nullptr);
    if (State().running) {
        return true;
    }
    VM_Error("Do not read player %s before the game has started. Call to %s().", what, name);
    return false;
}

}  // namespace

BUILTIN_FUNCTION(F_RollbackDefineInput)
{
    if (RefusedAfterCreation("rollback_define_input")) {
        return;
    }
    // An argument that is not a struct is passed over without an error, and the earlier definition
    // stays.
    if (KVObjectBase* definition = StructArgument(argc, args, 0)) {
        RollbackInput_Define(definition);
    }
}

BUILTIN_FUNCTION(F_RollbackDefineMockInput)
{
    if (RefusedAfterCreation("rollback_define_mock_input")) {
        return;
    }
    // The struct is the second argument. Finding it proves that argc is at least 2, so the player
    // number in args[0] is present as well.
    KVObjectBase* definition = StructArgument(argc, args, 1);
    if (definition != nullptr) {
        RollbackInput_DefineMock(KVGetInt32(args, 0), definition);
    }
}

BUILTIN_FUNCTION(F_RollbackDefinePlayer)
{
    RollbackState& state = State();
    BuiltinArguments<1> a(argc, args);
    const int32_t object = KVGetInt32(a.v, 0);
    // Naming the same object again is allowed after creation, so a script that repeats its
    // definition raises no error. The comparison has to come before RefusedAfterCreation, which
    // raises the error as a side effect.
    if (state.created && object != state.playerObject && RefusedAfterCreation("rollback_define_player")) {
        return;
    }
    state.playerObject = object;
    // Without a string as second argument the layer set earlier is kept.
    if (argc >= 2 && args[1].Kind() == KIND_STRING) {
        state.playerLayer = KVGetString(args, 1);
    }
}

BUILTIN_FUNCTION(F_RollbackUseManualStart)
{
    if (!RefusedAfterCreation("rollback_use_manual_start")) {
        State().manualStart = true;
    }
}

BUILTIN_FUNCTION(F_RollbackUseLateJoin)
{
    if (!RefusedAfterCreation("rollback_use_late_join")) {
        State().lateJoinAllowed = true;
    }
}

BUILTIN_FUNCTION(F_RollbackUsePlayerPrefs)
{
    if (RefusedAfterCreation("rollback_use_player_prefs")) {
        return;
    }
    RollbackState& state = State();
    state.prefsInUse = true;
    // The default is optional: without an argument the preferences are in use but no blob is
    // stored by this call.
    if (argc >= 1 && !Rollback_SerializeToBlob(&state.defaultPrefs, &args[0])) {
        VM_Error("rollback_use_player_prefs, the default value needs more than %u bytes.", ROLLBACK_PREFS_VALUE_BYTES);
    }
}

BUILTIN_FUNCTION(F_RollbackDefineInputFrameDelay)
{
    BuiltinArguments<1> a(argc, args);
    State().frameDelay = KVGetInt32(a.v, 0);
    // The value is kept in the state in either case; a live session is told at once, so this may
    // be called before or after creation.
    if (HasSession()) {
        RollbackSession_SetFrameDelay(State().session, State().frameDelay);
    }
}

BUILTIN_FUNCTION(F_RollbackDefineExtraNetworkLatency)
{
    BuiltinArguments<1> a(argc, args);
    State().extraLatency = KVGetInt32(a.v, 0);
    if (HasSession()) {
        RollbackSession_SetExtraLatency(State().session, State().extraLatency);
    }
}

BUILTIN_FUNCTION(F_RollbackUseRandomInput)
{
    BuiltinArguments<1> a(argc, args);
    // Before creation the choice is only stored, and StartSyncTest hands it over when it makes the
    // session.
    State().randomInput = KVGetBool(a.v, 0);
    if (HasSession()) {
        RollbackSession_SetRandomInput(State().session, State().randomInput);
    }
}

BUILTIN_FUNCTION(F_RollbackDisplayEvents)
{
    // Called without an argument this switches the display on.
    State().displayEvents = argc < 1 || KVGetBool(args, 0);
}

BUILTIN_FUNCTION(F_RollbackCreateGame)
{
    RollbackState& state = State();
    BuiltinArguments<1> a(argc, args);
    const int32_t players = KVGetInt32(a.v, 0);
    // A refused count leaves everything as it was.
    if (players < 1 || players > SYNC_TEST_MAX_PLAYERS) {
        VM_Error("rollback_create_game, number of players set to %d but must be in the range 1 to 4.", players);
        return;
    }
    const bool syncTest = argc < 2 ? kSyncTestByDefault : KVGetBool(args, 1);
    if (argc >= 3) {
        KVGetString(args, 2);
    }
    BeginGame(self, "rollback_create_game");
    state.playerCount = players;
    // One argument gives a sync test whatever the count. With false as the second, 1 player gives
    // single player and 2 or more give online, which is refused below.
    state.mode = syncTest ? RollbackMode::SyncTest : (players == 1 ? RollbackMode::SinglePlayer : RollbackMode::Online);
    // This must come before the session starts, because StartSyncTest passes on the input size
    // that follows from the definition.
    RollbackInput_UseDefaultDefinition();
    switch (state.mode) {
    case RollbackMode::SyncTest:
        StartSyncTest(players);
        return;
    case RollbackMode::SinglePlayer:
        StartSinglePlayer();
        return;
    default:
        // The game stays created; without a session the seed lock ends with the call.
        EndWithoutSession();
        VM_Error("Multiplayer rollback is only supported in the zintara target.");
        return;
    }
}

BUILTIN_FUNCTION(F_RollbackJoinGame)
{
    Script_ReturnBool(result, false);
    // Even though the answer is false, the game counts as created from here, so later definitions
    // are refused until the state is reset.
    BeginGame(self, "rollback_join_game");
    ErrorConsole->Output("Warning: You can only join multiplayer games in the zintara target.\n");
    EndWithoutSession();
}

BUILTIN_FUNCTION(F_RollbackStartGame)
{
    // A second call while the game runs, or one without a session, does nothing.
    if (HasSession() && !State().running) {
        RollbackSession_StartGame(State().session);
    }
}

BUILTIN_FUNCTION(F_RollbackLeaveGame)
{
    // Takes back what BeginGame switched on: the managed checks go off and managed instances
    // return to the collision index.
    Rollback_SetActive(false);
    Collision_IncludeManagedInstances();
    // With a session this is only a request, which the frame function carries out later, so the
    // session still exists when this call returns.
    Rollback_RequestReset();
    // Without a session no frame function runs that would carry the reset out.
    if (!HasSession()) {
        Rollback_Reset();
    }
}

BUILTIN_FUNCTION(F_RollbackSyncOnFrame)
{
    // Without a session the answer is false and the session function is not called.
    Script_ReturnBool(result, HasSession() && RollbackSession_SyncOnFrame(State().session, false) == SESSION_OK);
}

BUILTIN_FUNCTION(F_RollbackChat)
{
    const RollbackState& state = State();
    if (state.mode == RollbackMode::Online && !state.connected) {
        VM_Error("Could not call rollback_chat before fully connected to the game. Try waiting for the "
                 "rollback_game_info event.");
        return;
    }
    // Chat goes only to other machines, and this system has no session that reaches one.
    BuiltinArguments<1> a(argc, args);
    KVGetString(a.v, 0);
    if (argc >= 2) {
        KVGetInt32(args, 1);
    }
}

BUILTIN_FUNCTION(F_RollbackGetInput)
{
    if (!ReadsWhileRunning(result, "input", "rollback_get_input")) {
        return;
    }
    const int32_t player = PlayerArgument(self, argc, args, "rollback_get_input");
    // Mocks are read only in the sync test, where one machine has to stand in for several players.
    RollbackInput_GetPlayerInput(result, player, State().mode == RollbackMode::SyncTest);
}

BUILTIN_FUNCTION(F_RollbackGetInfo)
{
    if (!ReadsWhileRunning(result, "info", "rollback_get_info")) {
        return;
    }
    Rollback_GetPlayerInfo(result, PlayerArgument(self, argc, args, "rollback_get_info"));
}

BUILTIN_FUNCTION(F_RollbackSetPlayerPrefs)
{
    RollbackState& state = State();
    if (!state.prefsInUse) {
        VM_Error("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
        return;
    }
    // Preferences are fixed once the game runs, so the change is refused before anything is
    // serialised.
    if (state.running) {
        VM_Error("rollback_set_player_prefs has to be called before rollback_start_game.");
        return;
    }
    BuiltinArguments<1> a(argc, args);
    // Serialising into a local blob keeps the stored default intact when the value turns out too
    // large.
    PlayerPrefsBlob blob = {};
    if (!Rollback_SerializeToBlob(&blob, &a.v[0])) {
        VM_Error("rollback_set_player_prefs, the value needs more than %u bytes.", ROLLBACK_PREFS_VALUE_BYTES);
        return;
    }
    // A session that can take the preferences gets them directly. Before creation there is none,
    // so the blob falls through to the stored default, and SendDefaultPrefs delivers it when the
    // game is created.
    if ((state.mode != RollbackMode::Online || state.connected) && HasSession()) {
        if (RollbackSession_SetPlayerPrefs(state.session, blob.value, blob.size) != SESSION_OK) {
            VM_Error("rollback_set_player_prefs failed to set the preferences.");
        }
        return;
    }
    state.defaultPrefs = blob;
}

BUILTIN_FUNCTION(F_RollbackGetPlayerPrefs)
{
    const RollbackState& state = State();
    if (!state.prefsInUse) {
        VM_Error("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
        return;
    }
    const int32_t player = argc >= 1 ? KVGetInt32(args, 0) : state.localPlayer;
    RValue value = RValue_MakeUndefined();
    // While an online game is not yet connected, the local player's preferences exist only as the
    // stored default, so that is what is read. Other players fall to the map below and give
    // undefined if they have no entry.
    if (state.mode == RollbackMode::Online && !state.connected && player == state.localPlayer &&
        state.defaultPrefs.set != 0) {
        value = Rollback_DeserializeFromBlob(state.defaultPrefs);
    } else if (const auto found = state.prefs.find(player); found != state.prefs.end() && found->second.set != 0) {
        value = Rollback_DeserializeFromBlob(found->second);
    }
    // The old content is released before it is overwritten, and only after the new value is
    // complete.
    RValue_Free(&result);
    result = value;
}
