// The saved-game records of rooms and their views: settings, views, layers and both instance lists.
#include "Files/GameSave/RoomSave.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "Files/Buffer/BufferFields.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Script.h"
#include "Files/GameSave/GameSave.h"
#include "Files/Layer/LayerSave.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/RoomView.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kPhysicsRefused = "ERROR: game_save unavailable for rooms using physics";
// The one-character text the buffer writes for a missing text.
constexpr char kMissingTextByte = 0x04;
// A layer record holds at least its eleven fixed fields, a one-byte name and its four counts.
constexpr uint32_t kMinLayerBytes = 4 + 1 + 11 * 4 + 4 * 4;
// The fixed part of an instance record without a path: id, flags, object, sprite, six image values,
// blend, mask, depth, thirteen motion values, the box, persistent, visible, the alarms, the path
// flag, layer and the variable count.
constexpr uint32_t kMinInstanceBytes = (4 + 6 + 3 + 13 + 4 + 2 + INSTANCE_ALARM_COUNT + 3) * 4;
// The object a fresh instance binds to until its record names one: none (-1 would mean object 0,
// and unbinding from a definition's long instance list again costs a walk of it).
constexpr int32_t kNoObject = -2;

// The missing-text marker comes back as no text.
char* ReadOptionalText(BufferFieldReader& in)
{
    char* text = in.Text();
    if (text != nullptr && text[0] == kMissingTextByte && text[1] == '\0') {
        MEMORY_FREE(text);
        return nullptr;
    }
    return text;
}

// Whole numbers of the view rectangle: truncated toward zero, with NaN and out-of-range values as 0
// rather than an undefined conversion.
int32_t TruncatedField(float value)
{
    return std::isfinite(value) && std::fabs(value) < 2147483520.0f ? static_cast<int32_t>(value) : 0;
}

void WriteInstances(IBuffer* buffer, const CRoomInstanceList& list)
{
    BufferField_WriteS32(buffer, list.count);
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->next) {
        instance->SaveToBuffer(buffer);
    }
}

// Reads count instances onto the list; each is a root from the moment it exists, so the room's
// owner can discard it with the room.
bool ReadInstances(IBuffer* buffer, CRoomInstanceList& list, bool inactive)
{
    BufferFieldReader in(buffer);
    const int32_t count = in.Count(kMinInstanceBytes);
    for (int32_t i = 0; i < count && in.ok; ++i) {
        auto* instance = new CInstance(0.0f, 0.0f, 0, kNoObject, false);
        GC_AddRoot(instance);
        list.Append(instance);
        if (!instance->LoadFromBuffer(buffer, false)) {
            return false;
        }
        if (inactive) {
            instance->instanceFlags |= INSTANCE_FLAG_ACTIVATION_LISTED;
        }
    }
    return in.ok;
}

}  // namespace

void RoomSave_WriteView(const RoomView& view, IBuffer* buffer)
{
    BufferField_WriteS32(buffer, view.visible ? 1 : 0);
    for (float value : {view.x, view.y, view.width, view.height}) {
        BufferField_WriteS32(buffer, TruncatedField(value));
    }
    for (int32_t value : {view.portX, view.portY, view.portWidth, view.portHeight}) {
        BufferField_WriteS32(buffer, value);
    }
    BufferField_WriteF32(buffer, view.angle);
    for (int32_t value : {view.borderX, view.borderY, view.speedX, view.speedY, view.followedObject, view.surfaceId,
                          view.cameraId}) {
        BufferField_WriteS32(buffer, value);
    }
}

bool RoomSave_ReadView(RoomView* view, IBuffer* buffer)
{
    BufferFieldReader in(buffer);
    view->visible = in.Flag();
    for (float* value : {&view->x, &view->y, &view->width, &view->height}) {
        *value = static_cast<float>(in.S32());
    }
    for (int32_t* value : {&view->portX, &view->portY, &view->portWidth, &view->portHeight}) {
        *value = in.S32();
    }
    view->angle = in.F32();
    for (int32_t* value : {&view->borderX, &view->borderY, &view->speedX, &view->speedY, &view->followedObject,
                           &view->surfaceId, &view->cameraId}) {
        *value = in.S32();
    }
    return in.ok;
}

bool RoomSave_WriteRoom(CRoom* room, IBuffer* buffer)
{
    if (room->physicsWorld != nullptr) {
        VM_Error("%s", kPhysicsRefused);
        return false;
    }
    BufferField_WriteText(buffer, room->caption);
    BufferField_WriteS32(buffer, room->width);
    BufferField_WriteS32(buffer, room->height);
    BufferField_WriteS32(buffer, room->speed);
    BufferField_WriteS32(buffer, room->persistent ? 1 : 0);
    BufferField_WriteText(buffer, room->creationCodeText);
    BufferField_WriteS32(buffer, room->viewsEnabled ? 1 : 0);
    for (RoomView* view : room->views) {
        RoomSave_WriteView(*view, buffer);
    }
    Layer_SerialiseRoom(room, buffer);
    WriteInstances(buffer, room->activeInstances);
    WriteInstances(buffer, room->inactiveInstances);
    return true;
}

bool RoomSave_ReadRoom(CRoom* room, IBuffer* buffer, bool registerInstances)
{
    BufferFieldReader in(buffer);
    room->caption = ReadOptionalText(in);
    room->width = in.S32();
    room->height = in.S32();
    room->speed = in.S32();
    room->persistent = in.Flag();
    room->creationCodeText = ReadOptionalText(in);
    room->viewsEnabled = in.Flag();
    for (RoomView* view : room->views) {
        if (!in.ok || !RoomSave_ReadView(view, buffer)) {
            return false;
        }
    }
    const int32_t layers = in.Count(kMinLayerBytes);
    for (int32_t i = 0; i < layers && in.ok; ++i) {
        if (!Layer_Deserialise(room, buffer)) {
            return false;
        }
    }
    if (!in.ok || !ReadInstances(buffer, room->activeInstances, false) ||
        !ReadInstances(buffer, room->inactiveInstances, true)) {
        return false;
    }
    if (registerInstances) {
        GameSave_RegisterRoomInstances(room);
    }
    return true;
}
