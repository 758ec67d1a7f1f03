// TDDebugViewControl: the walk over the view list, each view drawn as its own window.
#include "Files/Debug/Overlay/TDDebugViewControl.h"

#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugViews.h"

namespace {

// One script-made view as a window of its own, with its sections and controls.
void DrawView(DBGView&) {}

}  // namespace

TDDebugViewControl::TDDebugViewControl() : TDDebugWindowBase("DebugView", DEBUG_OVERLAY_VIEWS_WINDOW) {}

void TDDebugViewControl::Draw()
{
    for (const auto& view : DebugViews_List()) {
        DrawView(*view);
    }
}
