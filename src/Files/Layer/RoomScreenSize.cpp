// RoomScreenSize: the screen size from the room's views.
#include "Files/Layer/RoomScreenSize.h"

#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Room/CRoom.h"

#include <algorithm>
#include <cstdint>
#include "Files/Run/RunInstances.h"

namespace {

// The smallest area a room with views draws, even with no view visible.
constexpr int64_t kMinViewExtent = 8;

}  // namespace

void Room_SizeWindowToViews(CRoom* room)
{
    if (room == nullptr) return;
    // 64 bits: a port's x + width may pass what an int32 holds.
    int64_t width = room->width;
    int64_t height = room->height;
    if (room->viewsEnabled) {
        width = height = kMinViewExtent;
        for (const RoomView* view : room->views) {
            if (view == nullptr || !view->visible) continue;
            width = std::max(width, static_cast<int64_t>(view->portX) + view->portWidth);
            height = std::max(height, static_cast<int64_t>(view->portY) + view->portHeight);
        }
    }
    const int64_t maxSize = GR_D3D_Device().maxTextureSize;
    const int32_t w = static_cast<int32_t>(std::min(width, maxSize));
    const int32_t h = static_cast<int32_t>(std::min(height, maxSize));
    if (w == Window_GetRequestedWidth() && h == Window_GetRequestedHeight()) return;
    GR_D3D_SetRenderSize(w, h);
}

void Room_SizeWindowToCurrentViews()
{
    Room_SizeWindowToViews(Run_CurrentRoom);
}
