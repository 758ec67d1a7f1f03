// TDDebugWindowBase: the flag and collapsed-word slots every overlay window shares.
#include "Files/Debug/Overlay/TDDebugWindowBase.h"

#include <imgui.h>

#include "Files/Debug/DebugOverlay.h"

namespace {

// A window's own bits of either word (never the overlay's open bit).
uint32_t OwnBits(uint32_t flag, uint32_t word)
{
    return flag & word & ~DEBUG_OVERLAY_OPEN;
}

}  // namespace

TDDebugWindowBase::TDDebugWindowBase(const char* windowName, uint32_t windowFlag) : name(windowName), flag(windowFlag) {}

void TDDebugWindowBase::SyncFromFlags()
{
    // A window without a flag keeps whatever visibility it already has, since no bit of the flags
    // word stands for it.
    if (flag != 0) {
        visible = OwnBits(flag, g_DebugOverlayState.flags) != 0;
    }
}

void TDDebugWindowBase::BeforeDraw()
{
    // Forced every time, so a user's click on the collapse arrow lasts only because
    // RecordCollapsed puts it into the word before the next read here.
    ImGui::SetNextWindowCollapsed(OwnBits(flag, g_DebugOverlayState.collapsed) != 0, ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(g_DebugOverlayState.alpha);
}

void TDDebugWindowBase::AfterDraw() {}

void TDDebugWindowBase::RecordCollapsed()
{
    if (ImGui::IsWindowCollapsed()) {
        g_DebugOverlayState.collapsed |= flag;
    } else {
        g_DebugOverlayState.collapsed &= ~(flag & ~DEBUG_OVERLAY_OPEN);
    }
}

void TDDebugWindowBase::SyncToFlags()
{
    if (flag == 0) {
        return;
    }
    if (visible) {
        g_DebugOverlayState.flags |= flag;
    } else {
        // The open bit is masked out of the clearing, so hiding one window cannot close the whole
        // overlay, even if its flag carries that bit.
        g_DebugOverlayState.flags &= ~(flag & ~DEBUG_OVERLAY_OPEN);
    }
}
