// TDDebugViewControl: the walk over the view list, each view drawn as its own window.
#include "Files/Debug/Overlay/TDDebugViewControl.h"

#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugViews.h"
#include "Files/Debug/Overlay/DebugViewDraw.h"

TDDebugViewControl::TDDebugViewControl() : TDDebugWindowBase("DebugView", DEBUG_OVERLAY_VIEWS_WINDOW) {}

void TDDebugViewControl::Draw()
{
    for (const auto& view : DebugViews_List()) {
        DebugView_DrawView(*view);
    }
}
