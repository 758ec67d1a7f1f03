// RoomSave: the saved-game records of rooms and their views.
#pragma once

class CRoom;
class IBuffer;
struct RoomView;

// A room's record: settings, views, layers and both instance lists. Writing refuses a room with a
// physics world (a run-time error, false). Reading fills a fresh room; with registerInstances the
// instances also enter the instance-id table, their objects' lists and the layers. False when the
// record does not read whole; what was read so far stays in the room for its owner to discard.
bool RoomSave_WriteRoom(CRoom* room, IBuffer* buffer);
bool RoomSave_ReadRoom(CRoom* room, IBuffer* buffer, bool registerInstances);
// A view's record (the rectangle as whole numbers; not the camera's own state).
void RoomSave_WriteView(const RoomView& view, IBuffer* buffer);
bool RoomSave_ReadView(RoomView* view, IBuffer* buffer);
