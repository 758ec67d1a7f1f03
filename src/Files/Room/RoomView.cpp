// RoomView: the defaults of a view slot and copying its settings.
#include "Files/Room/RoomView.h"

// Resets a view slot to its defaults, or copies the settings of one slot into another while the
// destination keeps its own camera and surface ids.
void RoomView::SetDefaults()
{
    visible = false;
    x = 0.0f;
    y = 0.0f;
    width = ROOM_VIEW_DEFAULT_WIDTH;
    height = ROOM_VIEW_DEFAULT_HEIGHT;
    portX = 0;
    portY = 0;
    // Port sizes are whole numbers, so 640.0f becomes 640.
    portWidth = static_cast<int32_t>(ROOM_VIEW_DEFAULT_WIDTH);
    portHeight = static_cast<int32_t>(ROOM_VIEW_DEFAULT_HEIGHT);
    angle = 0.0f;
    borderX = ROOM_VIEW_DEFAULT_BORDER;
    borderY = ROOM_VIEW_DEFAULT_BORDER;
    speedX = -1;
    speedY = -1;
    followedObject = -1;
    // Only the id is forgotten; a camera it named is not destroyed here.
    cameraId = -1;
}

void RoomView::CopySettingsFrom(const RoomView& source)
{
    visible = source.visible;
    x = source.x;
    y = source.y;
    width = source.width;
    height = source.height;
    portX = source.portX;
    portY = source.portY;
    portWidth = source.portWidth;
    portHeight = source.portHeight;
    angle = source.angle;
    borderX = source.borderX;
    borderY = source.borderY;
    speedX = source.speedX;
    speedY = source.speedY;
    followedObject = source.followedObject;
}
