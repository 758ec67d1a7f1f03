// The instance and room commands: creating, changing and position-destroying instances, create structs, room and game requests, managed instances in the collision index.
#pragma once

#include <cstdint>

class CInstance;
class KVObjectBase;
struct RoomInstanceRecord;

// Creation: the pre-create event, the create struct, the create-performed flag, the create event.
// An owning sequence instance marks the instance as made by it. Null without a current room or for
// an object or layer that does not exist (the latter two raise).
CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, int32_t depth, KVObjectBase* owner,
                                       KVObjectBase* createStruct);
CInstance* Command_CreateInstanceLayer(int32_t objectIndex, float x, float y, int32_t layerId, KVObjectBase* owner,
                                       KVObjectBase* createStruct);
CInstance* Command_CreateInstanceLayerName(int32_t objectIndex, float x, float y, const char* layerName,
                                           KVObjectBase* owner, KVObjectBase* createStruct);
// The instance of a record just added to the running room's stored list, made at once in the current
// room with its pre-create and create events. Null without a current room or for an object without a
// definition (no message: the record stays as stored).
CInstance* Command_CreateRecordedInstance(const RoomInstanceRecord& record);
// Copies the struct's variables onto the instance in table order; a method bound to the struct is
// copied bound to the instance, and the struct's own is re-bound to it.
void Command_ApplyCreateStruct(CInstance* instance, KVObjectBase* createStruct);

// Binds the instance to another object, with the old object's destroy and clean-up events (unless
// it is being destroyed) and the new one's pre-create and create events when performEvents.
void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool performEvents);
// Changes or destroys every active instance whose precise shape holds the point; instances the
// events create are not met.
void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents);
void Command_PositionDestroy(float x, float y);

// Room requests for the run loop; a later one in the same step wins. Refused (console line) once
// the game ends or stops; a room that does not exist raises and stops the game.
void Command_RoomGoto(int32_t room, int32_t transitionKind);
void Command_RoomGotoNext(int32_t transitionKind);
void Command_RoomGotoPrevious(int32_t transitionKind);
void Command_RoomRestart(int32_t transitionKind);
// Runs the game-end scripts (once per loading of the game file) and requests the end.
void Command_GameEnd();
// The restart request behind game_restart and the debugger's restart: the run loop restarts the
// game at its next room change, and (unless the game's header disables debugging) the debugger
// hears of it as the event "Game restarted".
void Run_RequestRestart();
// The debugger's restart holds game_end off while it is set.
void Command_SetDebuggerRestart(bool restarting);

// Managed instances out of and back into the collision index (rebuilt at once).
void Collision_ExcludeManagedInstances();
void Collision_IncludeManagedInstances();

// An instance is active when it is neither destroyed, deactivated nor pending a rollback destroy.
constexpr uint32_t INSTANCE_FLAGS_INACTIVE = 0x100003;
// Active instances the target names: -3 the room's, an id its instance, an object index its own and
// its descendants' (counting those changed into it or activated into it this step); 0 without a room.
int32_t Command_InstanceNumber(int32_t target);
// The active candidate of -3 or an object index nearest to / furthest from the point (squared single
// precision distances; the first of equals wins); null for ids, other targets or without a room.
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);

// The run values at start-up, and their release at the end of each restart pass.
void Run_InitGlobals();
void Run_FreeGlobals();
