// The room built-ins: they act on the room table's stored rooms; only room_instance_add also reaches the running room.
#include "Files/Builtins/RoomBuiltins.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/Run_Command.h"

namespace {

// Reads script arguments, finds the stored room or one of its views, and edits or reports it. Most
// functions share one path: the room index is read with the table size as its bound, the slot is
// fetched, and a missing room or view turns the edit into nothing or the answer into a default.
// Adding and duplicating return a room reference, whose index is -1 when no copy could be made.
// Copied cameras need an extra step after duplication, and adding an instance to the current room
// also creates it at once.
const uint32_t kRoomTag = Asset_RefTag(ASSET_TYPE_ROOM);
// room_get_viewport's answer: visible, port x, y, width and height.
constexpr int32_t kViewportFields = 5;

// Passes Room_Count() as the bound. An index within it can still point at an empty slot, so
// callers test the room or its existence afterwards.
int32_t CheckedRoomIndex(RValue* args, int index)
{
    return KVGetRef(args, index, kRoomTag, Room_Count(), nullptr, false, false);
}

// The room argument with the bound check; null for an empty slot.
CRoom* CheckedRoom(RValue* args)
{
    return Room_Get(CheckedRoomIndex(args, 0));
}

// The room's view record numbered by the argument, or null (a negative number counts as too large).
RoomView* ViewOf(CRoom* room, RValue* args, int index)
{
    // The cast folds two tests into one: -1 becomes 4294967295, which is above the view count. The
    // argument is read before the room is tested, so its conversion happens even without a room.
    const auto view = static_cast<uint32_t>(KVGetInt32(args, index));
    return room != nullptr && view < static_cast<uint32_t>(ROOM_VIEW_COUNT) ? room->views[view] : nullptr;
}

// Releases what the result held before overwriting it. An index of -1 still gives a reference with
// the room tag, not a plain number.
void ReturnRoomRef(RValue& result, int32_t index)
{
    RValue_Free(&result);
    result = RValue_MakeRef(kRoomTag, index);
}

// A copy's cameras belong to it, not to the running room: they must outlive the room's end.
void KeepCopiedCameras(CRoom* room)
{
    // A view slot may be null, a view may have no camera (-1), and an id may name no camera. Each
    // case is skipped.
    for (RoomView* view : room->views) {
        CCamera* camera = view != nullptr && view->cameraId != -1 ? g_CameraManager.GetCamera(view->cameraId) : nullptr;
        if (camera != nullptr) {
            camera->roomCopy = false;
        }
    }
}

}  // namespace

BUILTIN_FUNCTION(F_RoomExists)
{
    // An argument that is neither a number nor a reference becomes -1 here, and that is what
    // Room_Exists is asked about.
    const int32_t index = Asset_ReadQuietIndex(args, 0, kRoomTag);
    Script_ReturnReal(result, Room_Exists(index) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_RoomGetName)
{
    Script_ReturnString(result, Room_GetName(KVGetRef(args, 0, kRoomTag, Room_Count(), nullptr, true, false)));
}

BUILTIN_FUNCTION(F_RoomSetWidth)
{
    CRoom* room = CheckedRoom(args);
    // Read before the room is tested, so the argument is converted even when the slot is empty.
    // The other setters keep this order.
    const int32_t width = KVGetInt32(args, 1);
    if (room != nullptr) {
        room->width = width;
    }
}

BUILTIN_FUNCTION(F_RoomSetHeight)
{
    CRoom* room = CheckedRoom(args);
    const int32_t height = KVGetInt32(args, 1);
    if (room != nullptr) {
        room->height = height;
    }
}

BUILTIN_FUNCTION(F_RoomSetPersistent)
{
    CRoom* room = CheckedRoom(args);
    const bool persistent = KVGetBool(args, 1);
    if (room != nullptr) {
        room->persistent = persistent;
    }
}

BUILTIN_FUNCTION(F_RoomSetViewEnabled)
{
    CRoom* room = CheckedRoom(args);
    const bool enabled = KVGetBool(args, 1);
    if (room != nullptr) {
        room->viewsEnabled = enabled;
    }
}

BUILTIN_FUNCTION(F_RoomSetBackgroundColour)
{
    Script_ReturnReal(result, 0.0);
}

BUILTIN_FUNCTION(F_RoomSetViewport)
{
    RoomView* view = ViewOf(CheckedRoom(args), args, 1);
    const bool visible = KVGetBool(args, 2);
    const int32_t x = KVGetInt32(args, 3);
    const int32_t y = KVGetInt32(args, 4);
    const int32_t width = KVGetInt32(args, 5);
    const int32_t height = KVGetInt32(args, 6);
    if (view != nullptr) {
        view->visible = visible;
        view->portX = x;
        view->portY = y;
        view->portWidth = width;
        view->portHeight = height;
    }
}

BUILTIN_FUNCTION(F_RoomGetViewport)
{
    const RoomView* view = ViewOf(CheckedRoom(args), args, 1);
    // Starts as zeros, so a missing room or view still gives an array of five entries. A shown
    // view of 640 by 360 at the origin gives 1, 0, 0, 640, 360.
    double fields[kViewportFields] = {};
    if (view != nullptr) {
        fields[0] = view->visible ? 1.0 : 0.0;
        fields[1] = view->portX;
        fields[2] = view->portY;
        fields[3] = view->portWidth;
        fields[4] = view->portHeight;
    }
    Script_ReturnRealArray(result, fields, kViewportFields);
}

BUILTIN_FUNCTION(F_RoomGetCamera)
{
    const RoomView* view = ViewOf(CheckedRoom(args), args, 1);
    // The answer -1 has two meanings: there is no such view, or the view has no camera.
    Script_ReturnReal(result, view != nullptr ? view->cameraId : -1.0);
}

BUILTIN_FUNCTION(F_RoomSetCamera)
{
    RoomView* view = ViewOf(CheckedRoom(args), args, 1);
    const int32_t camera = KVGetInt32(args, 2);
    if (view != nullptr) {
        // The id is stored without looking up the camera, so readers must allow for an id that
        // finds none.
        view->cameraId = camera;
    }
}

BUILTIN_FUNCTION(F_RoomAdd)
{
    ReturnRoomRef(result, Room_Add());
}

BUILTIN_FUNCTION(F_RoomDuplicate)
{
    const int32_t source = CheckedRoomIndex(args, 0);
    // Only an existing room is copied; otherwise the index stays -1 and is returned inside the
    // reference.
    const int32_t copy = Room_Exists(source) ? Room_Duplicate(source) : -1;
    if (CRoom* room = Room_Get(copy); room != nullptr) {
        KeepCopiedCameras(room);
    }
    ReturnRoomRef(result, copy);
}

BUILTIN_FUNCTION(F_RoomAssign)
{
    // The destination comes first: room_assign(3, 5) overwrites room 3 with room 5.
    const int32_t destination = CheckedRoomIndex(args, 0);
    const int32_t source = CheckedRoomIndex(args, 1);
    if (!Room_Assign(destination, source)) {
        VM_Error("Error assigning a room.");
    }
}

BUILTIN_FUNCTION(F_RoomInstanceAdd)
{
    const int32_t index = CheckedRoomIndex(args, 0);
    CRoom* room = Room_Get(index);
    // Truncated as a real: NaN and positions past the int range give a defined value.
    const int32_t x = Real_ToInt32Truncated(KVGetFloat(args, 1));
    const int32_t y = Real_ToInt32Truncated(KVGetFloat(args, 2));
    const int32_t object = KVGetInt32(args, 3);
    // Stays -1 for an empty slot, and the script then gets an instance reference holding -1.
    int32_t id = -1;
    if (room != nullptr) {
        id = room->AddInstanceRecord(x, y, object);
        if (index == Run_GetCurrentRoomIndex()) {
            // Relies on the new record being the last one, hence count - 1. For any other room the
            // record is only stored.
            Command_CreateRecordedInstance(*room->GetInstanceRecord(room->GetInstanceRecordCount() - 1));
        }
    }
    RValue_Free(&result);
    result = RValue_MakeRef(INSTANCE_REF_TAG, id);
}

BUILTIN_FUNCTION(F_RoomInstanceClear)
{
    CRoom* room = CheckedRoom(args);
    if (room != nullptr) {
        // Drops the stored records; nothing here destroys instances that are already running.
        room->ClearInstanceRecords();
    }
}
