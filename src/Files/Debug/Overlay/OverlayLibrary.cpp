// OverlayLibrary: the library's start (allocator, contexts, style, back ends, settings file, console text), the windows' list, the frame's begin and end with the menu bar, and the listeners.
#include "Files/Debug/Overlay/OverlayLibrary.h"

#include <imgui.h>

#include "Files/Base/LoadSave.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Debug/DebugOverlayLog.h"
#include "Files/Debug/DebugViews.h"
#include "Files/Debug/Overlay/ImGuiAdapter.h"
#include "Files/Debug/Overlay/OverlayFonts.h"
#include "Files/Debug/Overlay/OverlayInput.h"
#include "Files/Debug/Overlay/OverlayPlot.h"
#include "Files/Debug/Overlay/OverlayRender.h"
#include "Files/Debug/Overlay/TDAudioWindow.h"
#include "Files/Debug/Overlay/TDDebugViewControl.h"
#include "Files/Debug/Overlay/TDFPSWindow.h"
#include "Files/Debug/Overlay/TDFlexPanelView.h"
#include "Files/Debug/Overlay/TDLogWindow.h"
#include "Files/Debug/Overlay/TDMemoryView.h"
#include "Files/Debug/Overlay/TDTextureGroupView.h"
#include "Files/Debug/Overlay/TDTextureView.h"
#include "Files/Graphics/Device/DebugDraw2D.h"
#include "Files/Option/Options.h"
#include "Files/Particle/EmbeddedTextureTable.h"
#include "Files/Particle/EmbeddedTextures.h"
#include "Files/Run/RunFrame.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace {

// The version text starts this many pixels left of the menu bar's right end.
constexpr float kVersionFromRight = 400.0f;

// One entry of a menu: the text shown, and the number handed to the menu's callback and compared
// for the tick.
struct MenuChoice {
    const char* label;
    float value;
};
// The smallest value must come first in both tables, since Checked lets the first entry stand for
// everything below it.
constexpr MenuChoice kScales[] = {{"x0.5", 0.5f}, {"x1", 1.0f}, {"x2", 2.0f}, {"x3", 3.0f}, {"x4", 4.0f}};
constexpr MenuChoice kAlphas[] = {{"0.5", 0.5f}, {"0.8", 0.8f}, {"1.0", 1.0f}};

// Everything the overlay holds between frames. The defaults mean "not started", and
// DebugOverlay_ResetLibraryForTests returns to them by assigning a fresh value.
struct Library {
    bool initialised = false;
    bool refused = false;  // the library's version check failed: the overlay stays off
    // True from NewFrame until Render, which can span many runner frames while the overlay is
    // closed.
    bool frameOpen = false;
    ImGuiContext* context = nullptr;
    ImPlotContext* plot = nullptr;
    // Head of a list linked through next; this list owns the windows.
    TDDebugWindowBase* windows = nullptr;
    D3DTexture* overlayTexture = nullptr;
};

Library g_Library;

void* Allocate(size_t size, void*)
{
    // A request for zero bytes becomes one byte, so the memory manager is never asked for an empty
    // block.
    return MemoryManager::Alloc(size > 0 ? size : 1, __FILE__, __LINE__, false);
}

void Release(void* block, void*)
{
    // The library may pass null when it frees, which must not reach the memory manager.
    if (block != nullptr) {
        MemoryManager::Free(block);
    }
}

void LoadSettings()
{
    uint32_t size = 0;
    void* text = LoadSave_ReadSaveFile(DEBUG_OVERLAY_SETTINGS_FILE, &size);
    // Without a saved file the windows keep their default places.
    if (text != nullptr) {
        ImGui::LoadIniSettingsFromMemory(static_cast<const char*>(text), size);
        // The library parses a copy of its own, so the block can go at once.
        MemoryManager::Free(text);
    }
}

void SaveSettings()
{
    ImGuiIO& io = ImGui::GetIO();
    // With no file name set, the library only raises this flag when its layout has changed and its
    // save delay has passed; writing is left to the caller.
    if (!io.WantSaveIniSettings) {
        return;
    }
    size_t size = 0;
    // The returned text belongs to the library and is not freed here.
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    LoadSave_WriteSaveFile(DEBUG_OVERLAY_SETTINGS_FILE, text, static_cast<uint32_t>(size));
    // The library never lowers the flag itself; left up, it would cause a file write in every
    // drawn frame.
    io.WantSaveIniSettings = false;
}

bool StartLibrary()
{
    // A refusal is remembered, so the message appears once rather than on every frame's begin.
    if (g_Library.refused) {
        return false;
    }
    if (!ImGuiAdapter_CheckVersion()) {
        g_Library.refused = true;
        ErrorConsole->Output("Debug overlay: the user-interface library's version or data layout does not match\n");
        return false;
    }
    // Set before any context exists, so that each block is freed by the partner of the function
    // that allocated it.
    ImGui::SetAllocatorFunctions(&Allocate, &Release, nullptr);
    g_Library.context = ImGui::CreateContext();
    g_Library.plot = ImPlot::CreateContext();
    ImPlot::SetCurrentContext(g_Library.plot);
    ImGui::StyleColorsDark();
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = DEBUG_VIEW_PLATFORM_BACKEND;
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    io.BackendRendererName = DEBUG_VIEW_RENDERER_BACKEND;
    // Promises that the renderer honours a draw command's vertex offset, which lets one draw list
    // go beyond 65536 vertices with 16-bit indices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.ConfigFlags |= ImGuiAdapter_ConfigFlags(true);
    // The settings file lives in the save area, read and written through the file layer.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGuiAdapter_InitKeys(io);
    // Loaded before any window is begun, so that saved places apply from each window's first
    // appearance.
    LoadSettings();
    g_Library.initialised = true;
    // Hooked up last, once the library is ready.
    Console_SetTextHook(&DebugView_AppendLog);
    return true;
}

void MakeWindows()
{
    // This order is the order of the "Debug" menu and of drawing.
    TDDebugWindowBase* made[] = {new TDFPSWindow(),        new TDLogWindow(),  new TDAudioWindow(),
                                 new TDMemoryView(),       new TDTextureGroupView(), new TDTextureView(),
                                 new TDFlexPanelView(),    new TDDebugViewControl()};
    // Links each window to the one after it. The last one's next is not written, so it has to be
    // null from construction for the walks to end.
    for (size_t k = 0; k + 1 < sizeof made / sizeof made[0]; ++k) {
        made[k]->next = made[k + 1];
    }
    g_Library.windows = made[0];
}

// A menu's first choice also stands for every value below it.
bool Checked(const MenuChoice& choice, bool first, float current)
{
    // A scale of 0.3 ticks "x0.5", while 1.5 ticks nothing. Exact comparison works because
    // choosing an entry stores that same number, as long as the clamp leaves it alone.
    return first ? current <= choice.value : current == choice.value;
}

void DrawMenu(const char* title, const MenuChoice* choices, size_t count, float current, void (*choose)(float))
{
    // EndMenu may be called only when BeginMenu returned true, hence the early return.
    if (!ImGui::BeginMenu(title)) {
        return;
    }
    for (size_t k = 0; k < count; ++k) {
        if (ImGui::MenuItem(choices[k].label, nullptr, Checked(choices[k], k == 0, current))) {
            choose(choices[k].value);
        }
    }
    ImGui::EndMenu();
}

void DrawVersion()
{
    // On a narrow screen the text follows the menus instead of running over them.
    ImGui::SameLine();
    // After SameLine the cursor stands just past the last menu.
    const float menusEnd = ImGui::GetCursorPosX();
    // In a bar 1920 wide the text starts at 1520. In one 600 wide it would start at 200, so menus
    // ending at 250 push it to 250.
    ImGui::SameLine(std::max(ImGui::GetWindowWidth() - kVersionFromRight, menusEnd));
    ImGui::Text("Tandrel v%d.%d.%d.%d", RUNNER_VERSION[0], RUNNER_VERSION[1], RUNNER_VERSION[2], RUNNER_VERSION[3]);
    const GameHeaderState& header = GameHeader_Get();
    // Without a loaded game header only the runner's version is shown.
    if (header.header != nullptr) {
        const GameOptions& options = Option_Get();
        // Zero spacing makes the two texts read as one.
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::Text(" - v%d.%d.%d.%d %s", static_cast<int>(options.versionMajor), static_cast<int>(options.versionMinor),
                    static_cast<int>(options.versionRevision), static_cast<int>(options.versionBuild),
                    header.gameName != nullptr ? header.gameName : "");
    }
}

void DrawMenuBar()
{
    if (!ImGui::BeginMainMenuBar()) {
        return;
    }
    if (ImGui::BeginMenu("Debug")) {
        for (TDDebugWindowBase* window = g_Library.windows; window != nullptr; window = window->next) {
            // Given the address, the menu item flips visible itself; OnFrameEnd hands the change
            // on through SyncToFlags.
            ImGui::MenuItem(window->name.c_str(), nullptr, &window->visible);
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Views")) {
        for (const auto& view : DebugViews_List()) {
            ImGui::MenuItem(view->name.c_str(), nullptr, &view->visible);
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("System")) {
        // A scale chosen here comes after DisplayFramebufferScale was set for this frame; the
        // layout follows it when input is next fed.
        DrawMenu("Scale", kScales, sizeof kScales / sizeof kScales[0], g_DebugOverlayState.scale, &DebugOverlay_ChooseScale);
        DrawMenu("Alpha", kAlphas, sizeof kAlphas / sizeof kAlphas[0], g_DebugOverlayState.alpha, &DebugOverlay_ChooseAlpha);
        ImGui::EndMenu();
    }
    DrawVersion();
    ImGui::EndMainMenuBar();
}

// The renderer's graphics set-up: the overlay's texture, made once, handed down to the drawing state.
void OnGraphicsInit()
{
    // Later calls hand down the same texture instead of making another.
    if (g_Library.overlayTexture == nullptr) {
        g_Library.overlayTexture = EmbeddedTextures_CreateTexture(EMBEDDED_TEXTURE_OVERLAY);
    }
    DebugView_SetOverlayTexture(g_Library.overlayTexture);
}

// The frame's begin: the library and windows once; then, unless a library frame is still open, the
// font requests, the input and a new library frame, whose capture answers the input passes read.
void OnFrameBegin()
{
    if (g_Library.windows == nullptr) {
        if (!g_Library.initialised && !StartLibrary()) {
            return;
        }
        MakeWindows();
    }
    // An open frame is kept as it is: a second NewFrame would discard it, so no input is fed and
    // the capture answers stay as they were until it is rendered.
    if (g_Library.frameOpen) {
        return;
    }
    // Must come before NewFrame, which locks the atlas against changes.
    DebugView_ProcessFontRequests();
    ImGuiIO& io = ImGui::GetIO();
    DebugView_FeedInput(io);
    // Besides making the texture this builds the atlas, which NewFrame requires. While creation
    // fails, it is tried again at each new frame.
    if (DebugView_FontTexture() < 0) {
        DebugView_CreateFontTexture();
    }
    ImGui::NewFrame();
    g_Library.frameOpen = true;
    // Read after NewFrame, which works these answers out from the input just fed.
    g_DebugOverlayState.libraryWantsKeyboard = io.WantCaptureKeyboard;
    g_DebugOverlayState.libraryWantsMouse = io.WantCaptureMouse;
}

// The frame's end: while the overlay is open and draw events run, the menu bar and the visible
// windows are drawn and the library frame rendered into the batch; otherwise it stays open.
void OnFrameEnd()
{
    if (!g_Library.initialised || !g_Library.frameOpen || (g_DebugOverlayState.flags & DEBUG_OVERLAY_OPEN) == 0 ||
        !Run_GetDrawEventsEnabled()) {
        return;
    }
    const float scale = g_DebugOverlayState.scale;
    // The layout is in unscaled units; this tells the renderer how many pixels one of them covers.
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(scale, scale);
    // Synchronised before the menu bar, which shows and may change visible.
    for (TDDebugWindowBase* window = g_Library.windows; window != nullptr; window = window->next) {
        window->SyncFromFlags();
    }
    DrawMenuBar();
    for (TDDebugWindowBase* window = g_Library.windows; window != nullptr; window = window->next) {
        // The menu bar has already run, so a window ticked there is drawn in this same frame.
        if (window->visible) {
            window->BeforeDraw();
            window->Draw();
            window->AfterDraw();
        }
    }
    // Ends the library's frame; the draw data stays valid until the next NewFrame.
    ImGui::Render();
    DebugView_RenderDrawData(ImGui::GetDrawData());
    g_Library.frameOpen = false;
    // Done after drawing, so changes made by the menu and by the windows themselves are both
    // included.
    for (TDDebugWindowBase* window = g_Library.windows; window != nullptr; window = window->next) {
        window->SyncToFlags();
    }
    SaveSettings();
}

}  // namespace

void DebugOverlay_InstallLibrary()
{
    // Only the callbacks are registered here; the library itself starts at the first frame begin.
    DebugOverlayListener listener;
    listener.init = &OnGraphicsInit;
    listener.beginFrame = &OnFrameBegin;
    listener.endFrame = &OnFrameEnd;
    DebugView_SetOverlayListener(listener);
}

bool DebugOverlay_LibraryInitialised()
{
    return g_Library.initialised;
}

bool DebugOverlay_LibraryFrameOpen()
{
    return g_Library.frameOpen;
}

TDDebugWindowBase* DebugOverlay_FirstWindow()
{
    return g_Library.windows;
}

TDDebugWindowBase* DebugOverlay_FindWindow(const char* name)
{
    for (TDDebugWindowBase* window = g_Library.windows; window != nullptr; window = window->next) {
        // Null is ruled out first, because comparing a string with a null pointer is undefined.
        if (name != nullptr && window->name == name) {
            return window;
        }
    }
    return nullptr;
}

void DebugView_AddInputCharacter(uint32_t character)
{
    // Characters typed before the library has started are dropped, as there is no context to queue
    // them in.
    if (g_Library.initialised) {
        ImGui::GetIO().AddInputCharacter(character);
    }
}

void DebugOverlay_ChooseScale(float scale)
{
    g_DebugOverlayState.scale = std::clamp(scale, DEBUG_OVERLAY_MIN_SCALE, DEBUG_OVERLAY_MAX_SCALE);
}

void DebugOverlay_ChooseAlpha(float alpha)
{
    g_DebugOverlayState.alpha = std::clamp(alpha, 0.0f, 1.0f);
}

void DebugOverlay_ResetLibraryForTests()
{
    // An empty listener goes in first, so no callback can run into the teardown.
    DebugView_SetOverlayListener(DebugOverlayListener{});
    // The hook is removed only if it is still this overlay's own; another one is left in place.
    if (Console_GetTextHook() == &DebugView_AppendLog) {
        Console_SetTextHook(nullptr);
    }
    while (g_Library.windows != nullptr) {
        // Read before the delete, after which the window's next is gone.
        TDDebugWindowBase* next = g_Library.windows->next;
        delete g_Library.windows;
        g_Library.windows = next;
    }
    if (g_Library.context != nullptr) {
        // The calls that follow act on the current context, which need not be this one.
        ImGui::SetCurrentContext(g_Library.context);
        // Needs the context alive, since it clears the texture handle in the context's atlas.
        DebugView_ForgetFontTexture();
        // The plot context goes first, while the library context it works with still exists.
        ImPlot::DestroyContext(g_Library.plot);
        ImGui::DestroyContext(g_Library.context);
    }
    g_Library = Library{};
    g_DebugOverlayState.libraryWantsKeyboard = false;
    g_DebugOverlayState.libraryWantsMouse = false;
}
