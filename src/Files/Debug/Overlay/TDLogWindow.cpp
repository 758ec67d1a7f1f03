// TDLogWindow: the window opened around the console's body, its collapsed state recorded before it ends.
#include "Files/Debug/Overlay/TDLogWindow.h"

#include <imgui.h>

#include "Files/Debug/DebugOverlay.h"

TDLogWindow::TDLogWindow() : TDDebugWindowBase("Log", DEBUG_OVERLAY_LOG_WINDOW) {}

void TDLogWindow::Draw()
{
    if (ImGui::Begin(name.c_str(), &visible)) {
        DrawConsole();
    }
    RecordCollapsed();
    ImGui::End();
}

void TDLogWindow::DrawConsole() {}
