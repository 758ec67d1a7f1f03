// Getters and setters of the current room's variables and its eight views; without a room they read -1 and ignore writes.
#include "Files/BuiltinVariables/RoomVariables.h"

#include "Files/BuiltinVariables/VariableConvert.h"
#include "Files/Graphics/RoomViewDraw.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/Run_Command.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// What the room and view getters answer without a current room.
constexpr double ROOM_NONE = -1.0;
// The instance reference instance_id answers for a position outside the list.
constexpr int32_t INSTANCE_NONE = -4;

// Lets the getters store a number and report success in a single return statement.
bool ReturnReal(RValue* out, double value)
{
    RValue_SetReal(out, value);
    return true;
}

// View i of the current room by the index rule, or null without a room.
RoomView* View(int32_t index)
{
    // Tested here so that callers need only check for null: getters then give their no-room answer
    // and setters drop the write.
    if (Run_CurrentRoom == nullptr) {
        return nullptr;
    }
    // The bounded index goes straight into the array, so Variable_BoundIndex has to bring any
    // script index into 0 to ROOM_VIEW_COUNT - 1.
    return Run_CurrentRoom->views[Variable_BoundIndex(index, ROOM_VIEW_COUNT)];
}

// Takes a pointer to a RoomView member, so one template covers the float, integer and boolean
// fields. The cast widens each to a double, which makes a visible view read as 1 and a hidden one
// as 0.
template <typename Field>
bool ReadView(int32_t index, RValue* out, Field field)
{
    RoomView* view = View(index);
    return ReturnReal(out, view != nullptr ? static_cast<double>(view->*field) : ROOM_NONE);
}

// The value is converted before the view is looked up, so the conversion runs even when there is
// no room and its result is dropped.
bool WriteViewFloat(int32_t index, float RoomView::*field, RValue* value)
{
    const float number = Variable_ToFloat(value);
    if (RoomView* view = View(index)) {
        view->*field = number;
    }
    return true;
}

// Kept apart from the float version because the integer fields take their value from
// Variable_ToInt32. A new view field must use the helper that matches its type, or the member
// pointer will not compile.
bool WriteViewInt(int32_t index, int32_t RoomView::*field, RValue* value)
{
    const int32_t number = Variable_ToInt32(value);
    if (RoomView* view = View(index)) {
        view->*field = number;
    }
    return true;
}

}  // namespace

// The room.

VARIABLE_GETTER(GV_Room)
{
    // Rooms are given as references tagged as rooms, not as plain numbers, and this holds for
    // room_first and room_last too.
    RValue_SetRef(out, VARIABLE_TAG_ROOM, Run_GetCurrentRoomIndex());
    return true;
}
VARIABLE_SETTER(SV_Room)
{
    // Assigning to room does not store an index here. It hands the target room and the current
    // transition kind to Command_RoomGoto.
    Command_RoomGoto(KVGetInt32(value, 0), Run_GetGameValues().transitionKind);
    return true;
}
VARIABLE_GETTER(GV_RoomFirst)
{
    RValue_SetRef(out, VARIABLE_TAG_ROOM, Room_First());
    return true;
}
VARIABLE_GETTER(GV_RoomLast)
{
    RValue_SetRef(out, VARIABLE_TAG_ROOM, Room_Last());
    return true;
}
VARIABLE_GETTER(GV_TransitionKind) { return ReturnReal(out, Run_GetGameValues().transitionKind); }
// Room transitions are not drawn: the kind always goes back to none.
VARIABLE_SETTER(SV_TransitionKind)
{
    // The requested kind lasts only until the message has been output. A script that reads the
    // variable back gets 0.
    Run_GetGameValues().transitionKind = Variable_ToInt32(value);
    DebugConsole->Output("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                         "SV_TransitionKind() .\n");
    Run_GetGameValues().transitionKind = 0;
    return true;
}
VARIABLE_GETTER(GV_TransitionSteps) { return ReturnReal(out, 0.0); }
// Accepts the write without converting or storing the value, so reads stay at 0.
VARIABLE_SETTER(SV_TransitionSteps) { return true; }
VARIABLE_GETTER(GV_InstanceCount)
{
    return ReturnReal(out, Run_CurrentRoom != nullptr ? Run_CurrentRoom->activeInstances.count : ROOM_NONE);
}
VARIABLE_GETTER(GV_InstanceId)
{
    int32_t id = INSTANCE_NONE;
    // The bounds test protects the walk below: with a count of 3, index 2 follows two links and
    // index 3 is refused. It relies on count matching the length of the list.
    if (Run_CurrentRoom != nullptr && index >= 0 && index < Run_CurrentRoom->activeInstances.count) {
        CInstance* instance = Run_CurrentRoom->activeInstances.first;
        // The list has no direct access, so each read costs index steps, and a script looping over
        // all instances does quadratic work. An index names a position and not an instance, so it
        // can mean another instance once the list changes.
        for (int32_t i = 0; i < index; ++i) {
            instance = instance->next;
        }
        id = instance->id;
    }
    // The out-of-range answer -4 is also wrapped as an instance reference, so the result has the
    // same kind either way.
    RValue_SetRef(out, INSTANCE_REF_TAG, id);
    return true;
}
VARIABLE_GETTER(GV_RoomWidth)
{
    return ReturnReal(out, Run_CurrentRoom != nullptr ? Run_CurrentRoom->width : ROOM_NONE);
}
VARIABLE_SETTER(SV_RoomWidth)
{
    // Converted before the room test, as in the other numeric setters here; only the store depends
    // on a room.
    const int32_t width = Variable_ToInt32(value);
    if (Run_CurrentRoom != nullptr) {
        Run_CurrentRoom->width = width;
    }
    return true;
}
VARIABLE_GETTER(GV_RoomHeight)
{
    return ReturnReal(out, Run_CurrentRoom != nullptr ? Run_CurrentRoom->height : ROOM_NONE);
}
VARIABLE_SETTER(SV_RoomHeight)
{
    const int32_t height = Variable_ToInt32(value);
    if (Run_CurrentRoom != nullptr) {
        Run_CurrentRoom->height = height;
    }
    return true;
}
VARIABLE_GETTER(GV_RoomCaption)
{
    // No room and a room without a caption both read as an empty string, so this getter does not
    // follow the -1 rule of the numeric ones.
    const char* caption = Run_CurrentRoom != nullptr ? Run_CurrentRoom->caption : nullptr;
    RValue_SetString(out, caption != nullptr ? caption : "");
    return true;
}
VARIABLE_SETTER(SV_RoomCaption)
{
    if (Run_CurrentRoom == nullptr) {
        return true;
    }
    // The room owns its caption text, so the old copy is released before being replaced. The
    // pointer is cleared straight after, because a value that is not a string skips the branch
    // below and would otherwise leave it pointing at freed memory.
    MEMORY_FREE(Run_CurrentRoom->caption);
    Run_CurrentRoom->caption = nullptr;
    if (value->Kind() == KIND_STRING) {
        const char* text = RValue_StringText(value);
        // Stores a private copy, so the caption does not depend on the lifetime of the script's
        // string. It has to come from an allocator that MEMORY_FREE can release.
        Run_CurrentRoom->caption = String_Duplicate(text != nullptr ? text : "");
    }
    return true;
}
// This is the game-wide speed and not a field of the room, so it reads and writes the same with no
// current room.
VARIABLE_GETTER(GV_RoomSpeed) { return ReturnReal(out, GameSpeed_GetFPS(&g_GameSpeed)); }
VARIABLE_SETTER(SV_RoomSpeed)
{
    const double speed = Variable_ToNumber(value);
    // Rounded through the checked conversion: NaN and huge values give the invalid value, refused here.
    if (Real_ToInt32Rounded(speed) <= 0) {
        VM_Error("Trying to set the room speed to a value <= 0.");
        return false;
    }
    // The speed is stored unrounded; rounding serves only the test. So 0.4 rounds to 0 and is
    // refused, while 0.6 rounds to 1 and is set as 0.6.
    GameSpeed_SetFPS(&g_GameSpeed, speed);
    return true;
}
VARIABLE_GETTER(GV_RoomPersistent)
{
    return ReturnReal(out, Run_CurrentRoom != nullptr ? (Run_CurrentRoom->persistent ? 1.0 : 0.0) : ROOM_NONE);
}
VARIABLE_SETTER(SV_RoomPersistent)
{
    const bool persistent = Variable_FlagB(value);
    if (Run_CurrentRoom != nullptr) {
        Run_CurrentRoom->persistent = persistent;
    }
    return true;
}

// The views.

VARIABLE_GETTER(GV_ViewEnabled)
{
    return ReturnReal(out, Run_CurrentRoom != nullptr ? (Run_CurrentRoom->viewsEnabled ? 1.0 : 0.0) : ROOM_NONE);
}
VARIABLE_SETTER(SV_ViewEnabled)
{
    const bool enabled = Variable_FlagB(value);
    if (Run_CurrentRoom != nullptr) {
        Run_CurrentRoom->viewsEnabled = enabled;
    }
    return true;
}
VARIABLE_GETTER(GV_ViewCurrent)
{
    // The view index is not stored in the room but comes from Room_GetCurrentView, which is asked
    // only when a room exists.
    return ReturnReal(out, Run_CurrentRoom != nullptr ? Room_GetCurrentView() : ROOM_NONE);
}
VARIABLE_GETTER(GV_ViewVisible) { return ReadView(index, out, &RoomView::visible); }
VARIABLE_SETTER(SV_ViewVisible)
{
    // Written out by hand because the field is a flag: Variable_FlagB decides what counts as true,
    // which neither write helper does.
    const bool visible = Variable_FlagB(value);
    if (RoomView* view = View(index)) {
        view->visible = visible;
    }
    return true;
}
// The view's position and size in the room are floats, so fractions survive a write.
VARIABLE_GETTER(GV_ViewXview) { return ReadView(index, out, &RoomView::x); }
VARIABLE_SETTER(SV_ViewXview) { return WriteViewFloat(index, &RoomView::x, value); }
VARIABLE_GETTER(GV_ViewYview) { return ReadView(index, out, &RoomView::y); }
VARIABLE_SETTER(SV_ViewYview) { return WriteViewFloat(index, &RoomView::y, value); }
VARIABLE_GETTER(GV_ViewWview) { return ReadView(index, out, &RoomView::width); }
VARIABLE_SETTER(SV_ViewWview) { return WriteViewFloat(index, &RoomView::width, value); }
VARIABLE_GETTER(GV_ViewHview) { return ReadView(index, out, &RoomView::height); }
VARIABLE_SETTER(SV_ViewHview) { return WriteViewFloat(index, &RoomView::height, value); }
// The port fields are integers and go through WriteViewInt, so a port cannot hold a fractional
// position or size.
VARIABLE_GETTER(GV_ViewXport) { return ReadView(index, out, &RoomView::portX); }
VARIABLE_SETTER(SV_ViewXport) { return WriteViewInt(index, &RoomView::portX, value); }
VARIABLE_GETTER(GV_ViewYport) { return ReadView(index, out, &RoomView::portY); }
VARIABLE_SETTER(SV_ViewYport) { return WriteViewInt(index, &RoomView::portY, value); }
VARIABLE_GETTER(GV_ViewWport) { return ReadView(index, out, &RoomView::portWidth); }
VARIABLE_SETTER(SV_ViewWport) { return WriteViewInt(index, &RoomView::portWidth, value); }
VARIABLE_GETTER(GV_ViewHport) { return ReadView(index, out, &RoomView::portHeight); }
VARIABLE_SETTER(SV_ViewHport) { return WriteViewInt(index, &RoomView::portHeight, value); }
// The angle is a float field, unlike the border and speed fields that follow it.
VARIABLE_GETTER(GV_ViewAngle) { return ReadView(index, out, &RoomView::angle); }
VARIABLE_SETTER(SV_ViewAngle) { return WriteViewFloat(index, &RoomView::angle, value); }
VARIABLE_GETTER(GV_ViewHborder) { return ReadView(index, out, &RoomView::borderX); }
VARIABLE_SETTER(SV_ViewHborder) { return WriteViewInt(index, &RoomView::borderX, value); }
VARIABLE_GETTER(GV_ViewVborder) { return ReadView(index, out, &RoomView::borderY); }
VARIABLE_SETTER(SV_ViewVborder) { return WriteViewInt(index, &RoomView::borderY, value); }
VARIABLE_GETTER(GV_ViewHspeed) { return ReadView(index, out, &RoomView::speedX); }
VARIABLE_SETTER(SV_ViewHspeed) { return WriteViewInt(index, &RoomView::speedX, value); }
VARIABLE_GETTER(GV_ViewVspeed) { return ReadView(index, out, &RoomView::speedY); }
VARIABLE_SETTER(SV_ViewVspeed) { return WriteViewInt(index, &RoomView::speedY, value); }
VARIABLE_GETTER(GV_ViewObject) { return ReadView(index, out, &RoomView::followedObject); }
VARIABLE_SETTER(SV_ViewObject) { return WriteViewInt(index, &RoomView::followedObject, value); }
// Without a room the surface reads as the reference -1 and writes are read, then dropped.
VARIABLE_GETTER(GV_ViewSurfaceId)
{
    RoomView* view = View(index);
    RValue_SetRef(out, kRefSurface, view != nullptr ? view->surfaceId : -1);
    return true;
}
VARIABLE_SETTER(SV_ViewSurfaceId)
{
    // Takes the surface out of the value as a reference of kind kRefSurface, which is the same
    // kind the getter gives back, so a value read from one view can be assigned to another.
    const int32_t surface = Variable_ReadRefUnbounded(value, kRefSurface);
    if (RoomView* view = View(index)) {
        view->surfaceId = surface;
    }
    return true;
}
VARIABLE_GETTER(GV_ViewCamera)
{
    RoomView* view = View(index);
    // Answers 0 without a room where the other numeric view getters answer -1, which is why it
    // does not go through ReadView.
    return ReturnReal(out, view != nullptr ? view->cameraId : 0.0);
}
VARIABLE_SETTER(SV_ViewCamera) { return WriteViewInt(index, &RoomView::cameraId, value); }
