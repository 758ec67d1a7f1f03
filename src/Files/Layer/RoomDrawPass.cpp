// RoomDrawPass: the frame's room drawing over the application surface, the views and the GUI pass.
#include "Files/Layer/RoomDrawPass.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/CameraViews.h"
#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/SpriteCulling.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/IO/Window/RawMouse.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/GUIViewMatrices.h"
#include "Files/Layer/LayerDraw.h"
#include "Files/Layer/LayerViewSpace.h"
#include "Files/Layer/RoomDrawEvents.h"
#include "Files/Graphics/RoomViewDraw.h"
#include "Files/Debug/Profiler.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunDeferred.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Shader/CShader.h"
#include "Files/Sprite/SpriteDraw.h"
#include "Files/Support/Support_Time.h"
#include "Files/Support/Support_Various.h"

#include <cmath>
#include <cstring>

namespace {

// The application surface's colour format: 8-bit RGBA, the format of every drawn target.
constexpr uint32_t kApplicationSurfaceFormat = 6;
// The GUI projection's planes: the GUI view sits at depth 16000, between them.
constexpr float kGUINearPlane = 1.0f;
constexpr float kGUIFarPlane = 32000.0f;
// The cursor's view depth: in front of everything the GUI drew.
constexpr float kCursorViewDepth = 16000.0f;
// The starting extent of the ports' bounding box, beyond any port.
constexpr float kPortExtentStart = 999999.0f;
// The copy of the application surface runs with these render states off.
constexpr int kCopyStatesOff[] = {RS_CullMode, RS_DepthTest, RS_Lighting, RS_FogEnable, RS_BlendEnable, RS_AlphaTest,
                                  RS_StencilEnable};
// The colour and alpha the application surface is copied with.
constexpr uint32_t kCopyColour = 0xFFFFFF;

// Pixel size of the back buffer, passed by value. DrawAllViews reads it once and hands the same
// numbers to surface setup, post-draw, the copy and the cursor, while GUI_ResetMatrices and
// RestoreAfterError read it afresh.
struct WindowSize {
    int32_t width;
    int32_t height;
};

WindowSize Window()
{
    const GraphicsDevice& device = GR_D3D_Device();
    return WindowSize{device.backBufferWidth, device.backBufferHeight};
}

// Called after every event or layer walk here, not inside one, so deferred work is handled between
// two walks.
void ProcessDeferred()
{
    Run_ProcessDeferred();
}

// The surface exists with its texture (a lost one is made again with its id).
bool SurfaceIsLive(int32_t id)
{
    return GR_Surface_Exists(id) && GR_Surface_GetTexture(id) >= 0;
}

void CreateApplicationSurface(ApplicationSurface* app)
{
    // An existing id is passed back in, so the application surface keeps its id when only its
    // texture was lost; -1 asks for a new one.
    const int32_t reuse = GR_Surface_Exists(app->id) ? app->id : -1;
    const int32_t id = GR_Surface_Create(app->width, app->height, reuse, kApplicationSurfaceFormat);
    if (id < 0) {
        // Refused (device lost, size too large): the views draw to the back buffer this frame.
        GR_ApplicationSurface_SetId(kNoApplicationSurface);
        return;
    }
    GR_ApplicationSurface_SetId(id);
    // The size is read back from the surface's record, so viewports and view scales rest on what
    // was really made.
    GR_ApplicationSurface_SetSize(GR_Surface_Get(id)->width, GR_Surface_Get(id)->height);
}

// Step 2: the application surface made, resized or freed; whether the room draws into it.
bool PrepareApplicationSurface(const WindowSize& window)
{
    ApplicationSurface* app = GR_ApplicationSurface_Get();
    // With the surface disabled its size still follows the window, because Room_UpdateViews and
    // DrawWithoutViews compute scales and the viewport from that size in either case.
    if (!app->enabled) {
        GR_ApplicationSurface_SetSize(window.width, window.height);
        if (GR_Surface_Exists(app->id)) {
            GR_Surface_Free(app->id, true);
        }
        GR_ApplicationSurface_SetId(kNoApplicationSurface);
        GR_ApplicationSurface_SetInUse(false, false);
        return false;
    }
    // While the surface was out of use its size may have been overwritten with the window's, so
    // the remembered size comes back on return to use.
    if (!app->inUse && app->rememberedWidth > 0 && app->rememberedHeight > 0) {
        GR_ApplicationSurface_SetSize(app->rememberedWidth, app->rememberedHeight);
    }
    if (app->width <= 0 || app->height <= 0) {
        GR_ApplicationSurface_SetSize(window.width, window.height);
    }
    int32_t width = 0;
    int32_t height = 0;
    const bool resize = GR_ApplicationSurface_TakeRequestedSize(&width, &height);
    // A missing surface takes the requested size before it is created, which saves making it once
    // and resizing it straight after; a live one is resized in place.
    if (!SurfaceIsLive(app->id)) {
        if (resize) {
            GR_ApplicationSurface_SetSize(width, height);
        }
        CreateApplicationSurface(app);
    } else if (resize && !GR_Surface_Resize(app->id, width, height)) {
        GR_ApplicationSurface_SetId(GR_Surface_Exists(app->id) && SurfaceIsLive(app->id) ? app->id
                                                                                         : kNoApplicationSurface);
    }
    // Asked again rather than assumed, since creation or resizing may have failed above; a false
    // result sends the room to the back buffer.
    const bool inUse = SurfaceIsLive(app->id);
    GR_ApplicationSurface_SetInUse(true, inUse);
    return inUse;
}

void SetWindowViewport(const WindowSize& window)
{
    GR_D3D_SetViewport(0, 0, window.width, window.height);
}

// The camera's begin hook and matrices; the view size it shows (or the fallback size without one).
void BeginCamera(CCamera* camera, float fallbackWidth, float fallbackHeight, float* width, float* height)
{
    *width = fallbackWidth;
    *height = fallbackHeight;
    // No camera is a valid case: the fallback size already stored is the result, and no hook or
    // matrix is touched.
    if (camera == nullptr) {
        return;
    }
    // The script comes first so that the size read below, and the matrices, include what it
    // changed on the camera.
    camera->RunBeginScript();
    camera->Apply();
    *width = camera->GetViewWidth();
    *height = camera->GetViewHeight();
}

void DrawCurrentView(float width, float height)
{
    float bounds[4];
    // GR_GetViewBounds hands out a pointer, so the four floats are copied before drawing code runs
    // that may set new view bounds.
    std::memcpy(bounds, GR_GetViewBounds(), sizeof bounds);
    Room_DrawView(bounds, Support_TruncateSaturated(width), Support_TruncateSaturated(height));
}

// Step 7.2: a view's target (its surface, or its port on the current target); true when a surface
// was pushed.
bool TargetView(const RoomView& view, float* portWidth, float* portHeight)
{
    // A view whose surface is gone, or cannot be set as target, falls through to its port on the
    // current target instead of being skipped.
    if (view.surfaceId != -1 && SurfaceIsLive(view.surfaceId)) {
        // Vertices batched so far belong to the old target and must go out before it changes.
        VertexBuilder_Flush();
        // No camera is active while the target changes: the surface's area would replace the view's.
        g_CameraManager.SetActiveCamera(-1);
        if (GR_Surface_SetTarget(0, view.surfaceId, -1)) {
            const SurfaceRecord* record = GR_Surface_Get(view.surfaceId);
            // A view surface is filled completely: the port's position and the view scales play no
            // part on this path.
            GR_D3D_SetViewport(0, 0, record->width, record->height);
            *portWidth = static_cast<float>(record->width);
            *portHeight = static_cast<float>(record->height);
            return true;
        }
    }
    const float sx = Room_GetViewScaleX();
    const float sy = Room_GetViewScaleY();
    // Ports are scaled to the target, and adding 0.5 before truncation rounds to the nearest
    // pixel: width 333 at scale 1.5 gives 499.5, then 500. The sizes handed back stay unscaled,
    // since they stand in for the camera's view size.
    GR_D3D_SetViewport(Support_TruncateSaturated(view.portX * sx + 0.5f), Support_TruncateSaturated(view.portY * sy + 0.5f),
                       Support_TruncateSaturated(view.portWidth * sx + 0.5f),
                       Support_TruncateSaturated(view.portHeight * sy + 0.5f));
    *portWidth = static_cast<float>(view.portWidth);
    *portHeight = static_cast<float>(view.portHeight);
    return false;
}

// Draws one view from target to end hook. The target is chosen before the camera is activated,
// because TargetView may clear the active camera; the pushed flag makes sure that just a surface
// set here is popped again.
void DrawOneView(const RoomView& view)
{
    // Kept for the end of the view, so that scales changed by code running in this view do not
    // carry over into the next one.
    const float sx = Room_GetViewScaleX();
    const float sy = Room_GetViewScaleY();
    float portWidth = 0.0f;
    float portHeight = 0.0f;
    const bool pushed = TargetView(view, &portWidth, &portHeight);
    g_CameraManager.SetActiveCamera(view.cameraId);
    Room_SetCurrentViewCamera(view.cameraId);
    float width = 0.0f;
    float height = 0.0f;
    BeginCamera(g_CameraManager.GetActiveCamera(), portWidth, portHeight, &width, &height);
    DrawCurrentView(width, height);
    // Activated again by id because drawing may have switched cameras or destroyed this one; the
    // end hook then runs on the view's own camera or not at all.
    g_CameraManager.SetActiveCamera(view.cameraId);
    if (CCamera* camera = g_CameraManager.GetActiveCamera()) {
        camera->RunEndScript();
    }
    // Cleared before the pop for the same reason as in TargetView: no camera may be active while
    // the target changes.
    g_CameraManager.SetActiveCamera(-1);
    if (pushed) {
        GR_Surface_ResetTarget();
    }
    Room_SetViewScales(sx, sy);
}

// Step 7: each visible view in turn.
void DrawViews(CRoom* room)
{
    // One clear of the whole target ahead of the loop; clearing per view would wipe the views
    // drawn earlier.
    if (room->clearViewportBackground) {
        GR_Draw_Clear(Window_GetColour());
    }
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        Room_SetCurrentView(i);
        // Looked up in each round, so a change of visibility made by an earlier view's scripts
        // counts in the same frame.
        const RoomView* view = room->views[i];
        if (view == nullptr || !view->visible) {
            continue;
        }
        DrawOneView(*view);
    }
    // The last view's vertices must reach this target before PostDraw switches back to the window.
    VertexBuilder_Flush();
}

// Step 8: the whole room through the default view camera.
void DrawWithoutViews(CRoom* room)
{
    Room_SetCurrentView(0);
    VertexBuilder_Flush();
    const ApplicationSurface* app = GR_ApplicationSurface_Get();
    GR_D3D_SetViewport(0, 0, app->width, app->height);
    // The default camera covers the room from (0, 0) to its full width and height, unrotated,
    // stretched over the viewport set above.
    Camera_SetDefaultView(0.0f, 0.0f, static_cast<float>(room->width), static_cast<float>(room->height), 0.0f);
    CCamera* camera = g_CameraManager.GetActiveCamera();
    Room_SetCurrentViewCamera(camera != nullptr ? camera->GetID() : -1);
    float width = 0.0f;
    float height = 0.0f;
    BeginCamera(camera, static_cast<float>(app->width), static_cast<float>(app->height), &width, &height);
    DrawCurrentView(width, height);
    // Fetched by id instead of reusing the earlier pointer, as scripts have run in between; if
    // that id no longer names a camera, the default camera's end hook runs.
    CCamera* end = g_CameraManager.GetCamera(Camera_GetDefaultViewId());
    if (end == nullptr) {
        end = g_CameraManager.GetDefaultCamera();
    }
    end->RunEndScript();
    g_CameraManager.SetActiveCamera(-1);
}

void DrawRoomViews(CRoom* room)
{
    // Marks the time in which view drawing runs. An exception jumps past the reset below, so
    // RestoreAfterError clears the flag too.
    Room_SetViewPassRunning(true);
    if (room->viewsEnabled) {
        DrawViews(room);
    } else {
        DrawWithoutViews(room);
    }
    Room_SetViewPassRunning(false);
    Room_SetCurrentViewCamera(-1);
}

// Step 9: back to the window, the postponed clear and the post-draw event.
void PostDraw(bool appInUse, bool clearOwed, const WindowSize& window)
{
    // Pops exactly the target DrawAllViews pushed; without a push there is nothing to take off the
    // stack.
    if (appInUse) {
        const int64_t start = Time_GetMicroseconds();
        GR_Surface_ResetTarget();
        Profiler_AddSurfaceSwitchTime(Time_GetMicroseconds() - start);
    }
    SetWindowViewport(window);
    const float w = static_cast<float>(window.width);
    const float h = static_cast<float>(window.height);
    GR_D3D_SetViewArea(0.0f, 0.0f, w, h, 0.0f);
    Camera_SetDefaultView(0.0f, 0.0f, w, h, 0.0f);
    const float sx = Room_GetViewScaleX();
    const float sy = Room_GetViewScaleY();
    // Post-draw handlers work in window pixels, so the scales are 1 while they run and the views'
    // scales return afterwards.
    Room_SetViewScales(1.0f, 1.0f);
    // The clear had to wait until the back buffer was the target again, and it precedes the
    // handlers so that their drawing survives.
    if (clearOwed) {
        GR_Draw_Clear(Window_GetColour());
    }
    Room_PerformDrawEvent(GR_GetViewBounds(), EVENT_DRAW, EVENT_DRAW_POST, ROOM_DRAW_MASK_VIEWS);
    ProcessDeferred();
    Room_SetViewScales(sx, sy);
    GR_SetDrawDepth(0.0f);
}

RoomDrawUILayoutListener g_UILayoutListener = nullptr;

void LayOutUILayers(const float* rect, int32_t kind)
{
    if (g_UILayoutListener != nullptr) {
        g_UILayoutListener(rect, kind);
    }
}

void GUIViewListener()
{
    GUI_ResetMatrices();
}

// Step 11: the GUI events and GUI-space layers over the back buffer.
void GUIPass()
{
    Room_SetGUIPassRunning(true);
    Room_SetGUIViewListener(GUIViewListener);
    GUI_ResetMatrices();
    // One copy serves all the events below, so a handler that changes the view bounds does not
    // alter what the later passes receive.
    float bounds[4];
    std::memcpy(bounds, GR_GetViewBounds(), sizeof bounds);
    float guiRect[4];
    // Without a visible rectangle the layers are laid out over the full GUI view bounds.
    if (!GUI_GetVisibleRect(guiRect)) {
        std::memcpy(guiRect, bounds, sizeof guiRect);
    }
    LayOutUILayers(guiRect, LAYER_KIND_GUI_UI);
    // Two sets of events interleave here. Instances on GUI layers get plain draw begin, the layer
    // walk and draw end, while those on view layers get the three GUI events. The masks 4 and 3
    // share no bit, so the two sets select different layer kinds.
    Room_PerformDrawEvent(bounds, EVENT_DRAW, EVENT_DRAW_BEGIN, ROOM_DRAW_MASK_GUI);
    ProcessDeferred();
    Room_PerformDrawEvent(bounds, EVENT_DRAW, EVENT_DRAW_GUI_BEGIN, ROOM_DRAW_MASK_VIEWS);
    ProcessDeferred();
    Room_DrawLayers(bounds, ROOM_DRAW_MASK_GUI);
    ProcessDeferred();
    Room_PerformDrawEvent(bounds, EVENT_DRAW, EVENT_DRAW_GUI, ROOM_DRAW_MASK_VIEWS);
    ProcessDeferred();
    Room_PerformDrawEvent(bounds, EVENT_DRAW, EVENT_DRAW_END, ROOM_DRAW_MASK_GUI);
    ProcessDeferred();
    Room_PerformDrawEvent(bounds, EVENT_DRAW, EVENT_DRAW_GUI_END, ROOM_DRAW_MASK_VIEWS);
    ProcessDeferred();
    Room_SetGUIPassRunning(false);
}

// Step 12: scripts left surfaces set; the stack is emptied so the next frame starts balanced.
bool SurfaceStackBalanced()
{
    // Read before the stack is emptied, because the message reports how many targets were left
    // set.
    const int32_t depth = GR_Surface_StackCount();
    if (depth == 0) {
        return true;
    }
    // Ends as well when a pop is refused; testing the count alone could loop forever.
    while (GR_Surface_StackCount() > 0 && GR_Surface_ResetTarget()) {
    }
    VM_Error("Unbalanced surface stack. You MUST use surface_reset_target() for each set. {%d}\n", depth);
    return false;
}

// The cursor plays its sprite's animation at the sprite's own speed, as an instance with image_speed 1
// would; a new cursor sprite starts at its first image.
float CursorImageIndex(const CSprite& sprite)
{
    // The position lives in the game values, so it carries over between frames. With 4 images at
    // 15 per second and a 60 fps game the step is 0.25: four frames show image 0, then image 1
    // follows, and 3.75 + 0.25 wraps to 0.
    RunGameValues& values = Run_GetGameValues();
    if (values.cursorImageSprite != values.cursorSprite) {
        values.cursorImageSprite = values.cursorSprite;
        values.cursorImage = 0.0f;
    }
    // The image shown is taken before the advance, so a new cursor sprite really displays image 0
    // in its first frame.
    const float shown = values.cursorImage;
    float step = sprite.playbackSpeed;
    // Any other speed type counts images per second and is divided by the game's frame rate to get
    // the step per frame.
    if (sprite.playbackSpeedType != SPRITE_SPEED_PER_GAME_FRAME) {
        step /= static_cast<float>(GameSpeed_GetFPS(&g_GameSpeed));
    }
    // A frame rate of 0 makes the step infinite or NaN, and a sprite without frames has no range
    // to wrap in; both leave the position as it is.
    if (sprite.frameCount > 0 && std::isfinite(step)) {
        values.cursorImage = Math_FModPositive(shown + step, static_cast<float>(sprite.frameCount));
    }
    return std::floor(shown);
}

// Step 13: the cursor sprite at the mouse, in window pixels.
void DrawCursor(const WindowSize& window)
{
    CSprite* sprite = Sprite_Get(Run_GetGameValues().cursorSprite);
    if (sprite == nullptr) {
        return;
    }
    const float image = CursorImageIndex(*sprite);
    Matrix4 view = Matrix_Identity();
    // Moves the window's top-left pixel to minus half the size, to match a projection centred on
    // the origin: at width 1920, pixel 0 lands on -960 and pixel 1920 on 960.
    view.m[12] = -static_cast<float>(window.width) / 2.0f;
    view.m[13] = -static_cast<float>(window.height) / 2.0f;
    view.m[14] = kCursorViewDepth;
    GR_Matrix_Set(kMatrixView, view);
    // The view bounds belong to GUI space while the cursor is placed in window pixels, so a
    // culling test could drop it wrongly; the former setting returns after the draw.
    const bool culling = GR_SpriteCulling_IsOn();
    GR_SpriteCulling_SetOn(false);
    Sprite_Draw(*sprite, image, static_cast<float>(IO_GetDeviceX(0)), static_cast<float>(IO_GetDeviceY(0)), 1.0f, 1.0f,
                0.0f, kCopyColour, 1.0f);
    GR_SpriteCulling_SetOn(culling);
}

// What an error raised midway leaves behind is put back as a frame outside the pass has it.
void RestoreAfterError()
{
    Room_SetViewPassRunning(false);
    Room_SetGUIPassRunning(false);
    Room_SetCurrentView(0);
    Room_SetCurrentViewCamera(-1);
    // The targets come off first, so that the scissor, viewport and view area set below apply to
    // the window.
    while (GR_Surface_StackCount() > 0 && GR_Surface_ResetTarget()) {
    }
    const WindowSize window = Window();
    // Vertices still batched go out before the scissor, shader and matrices change under them.
    VertexBuilder_Flush();
    GR_D3D_SetScissor(0, 0, window.width, window.height);
    Layer_ResetShader();
    GR_Matrix_Set(kMatrixWorld, Matrix_Identity());
    SetWindowViewport(window);
    GR_D3D_SetViewArea(0.0f, 0.0f, static_cast<float>(window.width), static_cast<float>(window.height), 0.0f);
    g_CameraManager.SetActiveCamera(-1);
    Room_SetViewScales(1.0f, 1.0f);
    GR_SetDrawDepth(0.0f);
}

// Runs the frame in a fixed order: surface setup, pre-draw on the window, views, post-draw, the
// copy of the application surface, GUI pass, cursor. Without a current room just the view drawing
// is left out; events, GUI and cursor still run.
void DrawAllViews()
{
    CRoom* room = Run_CurrentRoom;
    const WindowSize window = Window();
    const bool appInUse = PrepareApplicationSurface(window);
    SetWindowViewport(window);
    Camera_SetDefaultView(0.0f, 0.0f, static_cast<float>(window.width), static_cast<float>(window.height), 0.0f);
    // Pre-draw handlers draw in window pixels, so the scales left by the previous frame must not
    // apply to them.
    Room_SetViewScales(1.0f, 1.0f);
    const bool wantClear = room != nullptr && room->clearDisplayBuffer;
    const bool cleared = Room_PerformPreDrawEvent(GR_GetViewBounds(), EVENT_DRAW, EVENT_DRAW_PRE, wantClear);
    ProcessDeferred();
    bool clearOwed = wantClear && !cleared;
    // If the room draws straight to the back buffer, the clear cannot wait for PostDraw, where it
    // would erase the views.
    if (clearOwed && !appInUse) {
        GR_Draw_Clear(Window_GetColour());
        clearOwed = false;
    }
    // Withdrawing the in-use flag after a failed push keeps PostDraw from popping a target that
    // was never set.
    if (appInUse && !GR_Surface_SetTarget(0, GR_ApplicationSurface_Get()->id, -1)) {
        GR_ApplicationSurface_SetInUse(true, false);
    }
    // Read once after the push and used for both the pop and the copy, so scripts that change the
    // surface settings meanwhile cannot unbalance the two.
    const bool drawingIntoApp = GR_ApplicationSurface_Get()->inUse;
    // Must precede the views: it updates their cameras and sets the scales TargetView places the
    // ports with.
    Room_UpdateViews();
    if (room != nullptr) {
        DrawRoomViews(room);
    }
    PostDraw(drawingIntoApp, clearOwed, window);
    const ApplicationSurface* app = GR_ApplicationSurface_Get();
    // The copy follows the post-draw event and runs unblended, so it covers what those handlers
    // drew beneath it. With drawEnabled off the copy is skipped and their output stays visible.
    if (drawingIntoApp && app->drawEnabled) {
        Room_DrawApplicationSurface(app->id, 0, 0, window.width, window.height, GR_ApplicationSurface_KeepAspect(),
                                    true);
    }
    GUIPass();
    // The cursor is left out for a frame in which scripts left surfaces set.
    if (SurfaceStackBalanced()) {
        DrawCursor(window);
    }
    Room_SetCurrentView(0);
}

}  // namespace

void Room_DrawAllViews()
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_DRAW_ROOM);
    try {
        DrawAllViews();
    } catch (...) {
        RestoreAfterError();
        throw;
    }
}

void Room_DrawView(const float* bounds, int32_t width, int32_t height)
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_DRAW_THE_ROOM);
    float view[4];
    // A local copy keeps all three passes on the same bounds, even if a handler changes the array
    // the caller passed.
    std::memcpy(view, bounds, sizeof view);
    GR_CopyViewBounds(view);
    CRoom* room = Run_CurrentRoom;
    if (room != nullptr && room->clearDisplayBuffer) {
        const int64_t start = Time_GetMicroseconds();
        // Only depth and stencil are reset, so each view starts with fresh depth while the colours
        // of views already drawn to the same target stay.
        GR_D3D_Clear(0, 1.0f, 0, kClearDepth | kClearStencil);
        Profiler_AddSurfaceSwitchTime(Time_GetMicroseconds() - start);
    }
    const float viewRect[4] = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
    LayOutUILayers(viewRect, LAYER_KIND_VIEW_UI);
    Room_PerformDrawEvent(view, EVENT_DRAW, EVENT_DRAW_BEGIN, ROOM_DRAW_MASK_VIEWS);
    ProcessDeferred();
    Room_DrawLayers(view, ROOM_DRAW_MASK_VIEWS);
    ProcessDeferred();
    Room_PerformDrawEvent(view, EVENT_DRAW, EVENT_DRAW_END, ROOM_DRAW_MASK_VIEWS);
    ProcessDeferred();
}

namespace {

// Bounding box of the visible ports, starting inside out so that the first Add replaces every
// limit. Ports 640 wide at x 0 and x 640 give an extent of 1280. With no port added the extent is
// negative, which ScaleOver turns into scale 1.
struct PortExtent {
    float minX = kPortExtentStart;
    float maxX = -kPortExtentStart;
    float minY = kPortExtentStart;
    float maxY = -kPortExtentStart;

    void Add(const RoomView& view)
    {
        minX = std::fmin(minX, static_cast<float>(view.portX));
        // Converted before adding, since the sum of two large int32 values could overflow.
        maxX = std::fmax(maxX, static_cast<float>(view.portX) + static_cast<float>(view.portWidth));
        minY = std::fmin(minY, static_cast<float>(view.portY));
        maxY = std::fmax(maxY, static_cast<float>(view.portY) + static_cast<float>(view.portHeight));
    }
};

// The application-surface size over the ports' extent; 1 where the extent is empty or negative.
float ScaleOver(int32_t size, float extent)
{
    // An app width of 1920 over an extent of 1280 gives 1.5. An extent of 0 yields an infinite or
    // NaN quotient here, which the checks below replace with 1.
    const float scale = static_cast<float>(size) / extent;
    return extent > 0.0f && size > 0 && std::isfinite(scale) ? scale : 1.0f;
}

void UpdateCameras(CRoom* room)
{
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        const RoomView* view = room->views[i];
        if (view == nullptr || !view->visible || view->cameraId == -1) {
            continue;
        }
        if (CCamera* camera = g_CameraManager.GetCamera(view->cameraId)) {
            // Set before the update so that code run by it sees the view this camera belongs to;
            // the index returns to 0 after the loop.
            Room_SetCurrentView(i);
            camera->Update();
        }
    }
    Room_SetCurrentView(0);
}

void RegisterPort(int32_t index, const RoomView& view)
{
    // The view's own rectangle and angle are registered unless its camera exists, whose values
    // then replace all five.
    float rect[5] = {view.x, view.y, view.width, view.height, view.angle};
    if (CCamera* camera = g_CameraManager.GetCamera(view.cameraId)) {
        rect[0] = camera->GetViewX();
        rect[1] = camera->GetViewY();
        rect[2] = camera->GetViewWidth();
        rect[3] = camera->GetViewHeight();
        rect[4] = camera->GetViewAngle();
    }
    Window_RegisterViewPort(index, static_cast<float>(view.portX), static_cast<float>(view.portY),
                            static_cast<float>(view.portWidth), static_cast<float>(view.portHeight), rect[0], rect[1],
                            rect[2], rect[3], rect[4], view.surfaceId, view.cameraId);
}

}  // namespace

void Room_UpdateViews()
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        return;
    }
    // With views off the window keeps no port entries, and the scales stay as the caller left
    // them, 1 in DrawAllViews.
    if (!room->viewsEnabled) {
        for (int32_t i = 0; i < WINDOW_ROOM_VIEW_COUNT; ++i) {
            Window_UnregisterViewPort(i);
        }
        return;
    }
    // Comes before the registration below, which reads the positions and sizes the cameras have
    // after their update.
    UpdateCameras(room);
    PortExtent extent;
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        // Dropped before the visibility test, so a view that was hidden or removed leaves no old
        // entry behind.
        Window_UnregisterViewPort(i);
        const RoomView* view = room->views[i];
        if (view == nullptr || !view->visible) {
            continue;
        }
        RegisterPort(i, *view);
        extent.Add(*view);
    }
    const ApplicationSurface* app = GR_ApplicationSurface_Get();
    const float sx = ScaleOver(app->width, extent.maxX - extent.minX);
    const float sy = ScaleOver(app->height, extent.maxY - extent.minY);
    Room_SetViewScales(sx, sy);
    Window_SetPortScale(sx, sy);
}

void Room_DrawApplicationSurface(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
                                 bool resetStates)
{
    // Earlier vertices are drawn under the states they were batched with, before any of these
    // change.
    VertexBuilder_Flush();
    const float sw = static_cast<float>(GR_Surface_GetWidth(surface));
    const float sh = static_cast<float>(GR_Surface_GetHeight(surface));
    // Also guards the divisions below, which need both sides of the surface above 0. Nothing has
    // been changed yet, so returning needs no restore.
    if (GR_Surface_GetTexture(surface) < 0 || sw <= 0.0f || sh <= 0.0f) {
        return;
    }
    CShader* selected = Shader_GetSelected();
    if (resetStates) {
        for (const int id : kCopyStatesOff) {
            DeviceStateCache_SetRenderState(id, 0);
        }
        Shader_Select(nullptr);
        Shader_Apply();
    }
    float dx = static_cast<float>(x);
    float dy = static_cast<float>(y);
    float dw = static_cast<float>(width);
    float dh = static_cast<float>(height);
    if (keepAspect) {
        const float ratio = sw / sh;
        // Area too tall: 1280 x 720 into 1920 x 1200 needs a height of 1080, so 60 pixels stay
        // free above and below. The other branch handles an area too wide: into 2000 x 900 the
        // width becomes 1600, with 200 free on each side.
        if (dh > dw / ratio) {
            const float fitted = dw * sh / sw;
            dy += (dh - fitted) / 2.0f;
            dh = fitted;
        } else if (dw / ratio > dh) {
            const float fitted = dh * sw / sh;
            dx += (dw - fitted) / 2.0f;
            dw = fitted;
        }
    }
    GR_Surface_DrawStretched(surface, dx, dy, dw, dh, kCopyColour, 1.0);
    // The copy must be drawn now, while the states are off and no shader is selected.
    VertexBuilder_Flush();
    if (resetStates) {
        // The states were switched off directly in the device state cache, so the manager can
        // apply its own set again without a saved copy.
        g_RenderStateManager.ApplyAllStates();
        Shader_Select(selected);
        Shader_Apply();
    }
}

void Room_SetUILayoutListener(RoomDrawUILayoutListener listener)
{
    g_UILayoutListener = listener;
}

RoomDrawUILayoutListener Room_GetUILayoutListener()
{
    return g_UILayoutListener;
}

// Run at the start of the GUI pass and again through GUIViewListener. The viewport is the whole
// window, and the view bounds are recomputed before they are copied, so the copy matches the new
// GUI view.
void GUI_ResetMatrices()
{
    const WindowSize window = Window();
    SetWindowViewport(window);
    // GR_ProjectionFlipY carries the sign for the vertical direction, and the projection takes the
    // negated product as its height.
    const float h = static_cast<float>(GR_ProjectionFlipY * window.height);
    GR_Matrix_Set(kMatrixProjection, Matrix_BuildOrtho(static_cast<float>(window.width), -h, kGUINearPlane, kGUIFarPlane));
    GUI_UpdateViewBounds();
    GR_CopyViewBounds(GUI_GetViewBounds());
}
