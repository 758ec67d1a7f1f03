// The surface built-ins: argument rules, debugger events and the copy, read-back and PNG paths over the surface table.
#include "Files/Builtins/SurfaceBuiltins.h"

#include "Files/Builtins/DrawAssetBuiltins.h"
#include "Files/Debug/DebugEvents.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/PixelValue.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/MemoryManager.h"

#include <algorithm>

namespace {

// The debugger's event category of surfaces and textures.
constexpr int32_t kSurfaceEventCategory = 4;
// surface_resize accepts sides up to this (the largest render target the runner asks for).
constexpr int32_t kMaxResizeSide = 8192;
// surface_getpixel keeps the colour without its alpha byte, and three channels of a float pixel.
constexpr uint32_t kColourMask = 0xFFFFFF;
constexpr int32_t kColourChannels = 3;
// The alpha byte of an RGBA8 pixel, forced opaque in screen grabs.
constexpr size_t kAlphaByte = 3;
// Bytes from one pixel to the next in a grabbed RGBA8 buffer, so the alpha of pixel k sits at 4 *
// k + 3.
constexpr size_t kRGBA8Bytes = 4;
constexpr char kNoSurface[] = "Trying to use non-existing surface.";

// Asked before an event is added, so that with the debugger disabled no event text is put
// together.
bool EventsOn()
{
    return !GameHeader_Get().debuggerDisabled;
}

// Turns a script argument into a surface id. The id is not looked up in the surface table here, so
// a caller that needs a live surface has to test it afterwards.
int32_t SurfaceArg(RValue* args, int i)
{
    return KVGetRefUnbounded(args, i, kSurfaceRefTag, nullptr, false, false);
}

// Raises the script error itself, so a caller that gets false only has to return and must not
// report the problem again.
bool Exists(int32_t id)
{
    if (!GR_Surface_Exists(id)) {
        VM_Error(kNoSurface);
        return false;
    }
    return true;
}

// Goes from surface id to texture id to device texture. It does not test the surface, so its
// callers run Exists first, and F_SurfaceGetpixelExt also tests the result for null.
D3DTexture* ColourDevice(int32_t id)
{
    return GR_Texture_GetHandle(GR_Surface_GetTexture(id));
}

// A rectangle of script sizes: nothing to do below 1, refused beyond the largest texture side.
bool RectangleUsable(const char* name, int64_t width, int64_t height)
{
    // An empty or negative side ends the work without an error, because clipping can leave
    // nothing: in F_ScreenSavePart an x of -20 with a width of 10 arrives here as a width of -10.
    if (width < 1 || height < 1) {
        return false;
    }
    // The sides are compared as 64-bit values, before any narrowing. Callers cast them to int32_t
    // only after this test has passed, so an oversized side is refused and not cut down to a
    // smaller number.
    const int64_t largest = GR_D3D_Device().maxTextureSize;
    if (width > largest || height > largest) {
        VM_Error("%s: a rectangle of %lld x %lld is larger than the largest texture side %lld", name,
                 static_cast<long long>(width), static_cast<long long>(height), static_cast<long long>(largest));
        return false;
    }
    return true;
}

// The pixels are only borrowed: both callers free the buffer themselves after this returns,
// whether or not the file was written.
void WritePng(const char* name, const char* file, const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!write_png_file(file, pixels, width, height)) {
        VM_Error("%s: could not write \"%s\"", name, file);
    }
}

// Reads the rectangle of an RGBA8 surface and writes it as a PNG.
void SavePart(const char* name, int32_t id, const char* file, int64_t x, int64_t y, int64_t width, int64_t height)
{
    // Must come before the format query and the read-back. F_SurfaceSave has already asked for the
    // width and height of the id by now, but those values go unused when the surface does not
    // exist.
    if (!Exists(id)) {
        return;
    }
    const uint32_t format = GR_Surface_GetFormat(id);
    // Other formats are refused before anything is read back, so this path has no buffer to free.
    if (format != kFormatRGBA8) {
        VM_Error("%s: surface format is %s but must be %s", name, GR_Surface_FormatName(format),
                 GR_Surface_FormatName(kFormatRGBA8));
        return;
    }
    // RectangleUsable reports an oversized side itself. A position outside the int32_t range
    // returns silently, since x and y are narrowed for the read-back below.
    if (!RectangleUsable(name, width, height) || x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) {
        return;
    }
    const auto w = static_cast<int32_t>(width);
    const auto h = static_cast<int32_t>(height);
    // The buffer belongs to this function from here on and is released after the write. Null means
    // there is nothing to write or free.
    uint8_t* pixels = GR_D3D_ReadPixels(ColourDevice(id), static_cast<int32_t>(x), static_cast<int32_t>(y), w, h);
    if (pixels == nullptr) {
        return;
    }
    WritePng(name, file, pixels, w, h);
    MEMORY_FREE(pixels);
}

// Grabs a rectangle of the back buffer, forces it opaque and writes it as a PNG.
void SaveScreen(const char* name, const char* file, int32_t x, int32_t y, int32_t width, int32_t height)
{
    uint32_t format = 0;
    // The grab also reports the pixel format, which is known only after the call, so the format
    // test has to follow it and must release the buffer when it refuses.
    uint8_t* pixels = GR_D3D_GrabScreen(x, y, width, height, &format);
    if (pixels == nullptr) {
        return;
    }
    if (format != kFormatRGBA8) {
        MEMORY_FREE(pixels);
        VM_Error("%s trying to save screen from surface with unsupported format %s", name,
                 GR_Surface_FormatName(format));
        return;
    }
    // The sides are widened before they are multiplied, so the product is not computed in int32_t.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t k = 0; k < count; ++k) {
        // Blending can leave any alpha in the back buffer, and without this those pixels would be
        // see-through in the PNG. Pixel 2, for example, has its alpha at byte 2 * 4 + 3 = 11.
        pixels[k * kRGBA8Bytes + kAlphaByte] = 0xFF;
    }
    WritePng(name, file, pixels, width, height);
    MEMORY_FREE(pixels);
}

// The source rectangle as a texture of its own: a texture bound as target and input at once reads
// nothing, so a surface copied onto itself goes through this copy. -1 when it could not be made.
int32_t TemporaryCopy(int32_t id, int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (!RectangleUsable("surface_copy", width, height)) {
        return -1;
    }
    const uint32_t format = GR_Surface_GetFormat(id);
    uint8_t* pixels = GR_D3D_ReadPixels(ColourDevice(id), left, top, width, height);
    if (pixels == nullptr) {
        return -1;
    }
    // The byte count follows the surface's own format: 100 x 50 at four bytes per pixel gives
    // 20000.
    const uint64_t size = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                          TextureFormat_BytesPerPixel(format);
    // The texture keeps the format of the source, so the pixels need no conversion. They are freed
    // right after, which relies on GR_Texture_Create being done with them when it returns.
    const int32_t texture = GR_Texture_Create(width, height, pixels, static_cast<uint32_t>(size), format, 0);
    MEMORY_FREE(pixels);
    return texture;
}

// Shared body of the whole and the part copy. Arguments 0 to 2 are the destination and its
// position, 3 is the source, and 4 to 7, used only with part, are the source rectangle.
void Copy(RValue* args, bool part)
{
    const int32_t destination = SurfaceArg(args, 0);
    const int32_t source = SurfaceArg(args, 3);
    // The destination is tested first and a failure stops the test, so two missing surfaces raise
    // one error.
    if (!Exists(destination) || !Exists(source)) {
        return;
    }
    const int32_t x = KVGetInt32(args, 1);
    const int32_t y = KVGetInt32(args, 2);
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = GR_Surface_GetWidth(source);
    int32_t height = GR_Surface_GetHeight(source);
    // The whole copy has no use for arguments 4 to 7, so they are read only here; otherwise the
    // rectangle stays the full source.
    if (part) {
        left = KVGetInt32(args, 4);
        top = KVGetInt32(args, 5);
        width = KVGetInt32(args, 6);
        height = KVGetInt32(args, 7);
    }
    // -1 means that no temporary texture exists; the release at the end depends on it.
    int32_t temporary = -1;
    D3DTexture* input = ColourDevice(source);
    // The copy is made before the destination becomes the target, while the surface can still be
    // read back.
    if (source == destination) {
        temporary = TemporaryCopy(source, left, top, width, height);
        if (temporary < 0) {
            return;
        }
        input = GR_Texture_GetHandle(temporary);
        // The temporary holds only the requested rectangle, so its corner is now the origin: a 64
        // x 64 part at (32, 16) is read from (0, 0) of a 64 x 64 texture.
        left = 0;
        top = 0;
    }
    if (!GR_Surface_SetTarget(0, destination, -1)) {
        GR_Texture_Free(temporary);
        return;
    }
    // With blending and the depth test off, source pixels replace the destination, alpha included,
    // and none are rejected by depth. The push and pop keep these settings from leaking into the
    // script's later drawing.
    g_RenderStateManager.PushState();
    g_RenderStateManager.SetRenderState(RS_BlendEnable, 0);
    g_RenderStateManager.SetRenderState(RS_DepthTest, 0);
    GR_Draw_CopyTextureRegion(ColourDevice(destination), x, y, input, left, top, width, height);
    g_RenderStateManager.PopState(false);
    // Matches the SetTarget above. Without it the destination would stay the current target and
    // later drawing would land in it.
    GR_Surface_ResetTarget();
    // Released only after the draw that reads it and after the target has been put back.
    if (temporary >= 0) {
        GR_Texture_Free(temporary);
    }
}

}  // namespace

BUILTIN_FUNCTION(F_SurfaceCreate)
{
    const int32_t width = KVGetInt32(args, 0);
    const int32_t height = KVGetInt32(args, 1);
    if (width < 1 || height < 1) {
        VM_Error("Can't create a surface with either a width or height with a value less than or equal to zero");
        return;
    }
    uint32_t format = kFormatRGBA8;
    if (argc >= 3) {
        // The signed value is kept for the error texts, while the support tests take it as
        // unsigned. Without a third argument the format stays RGBA8 and neither test runs.
        const int32_t asked = KVGetInt32(args, 2);
        format = static_cast<uint32_t>(asked);
        if (!GR_Surface_FormatIsSupported(format)) {
            VM_Error("Surface can't be created with format %d\n", asked);
            return;
        }
        // A separate test from the one above: a format the runner accepts for surfaces can still
        // be one the device cannot use.
        if (!GR_D3D_IsSurfaceFormatSupported(format)) {
            VM_Error("Platform doesn't support surface created with format %d\n", asked);
            return;
        }
    }
    const int32_t id = GR_Surface_Create(width, height, -1, format);
    // The result is a tagged reference, the same tag SurfaceArg asks for when the script passes
    // the surface back.
    RValue_SetRef(&result, kSurfaceRefTag, id);
    if (EventsOn()) {
        Debug_AddEvent(kSurfaceEventCategory, "Create %ix%i surface (id %i)", width, height, id);
    }
}

BUILTIN_FUNCTION(F_SurfaceCreateExt)
{
    RValue_SetReal(&result, -1.0);
    VM_Error("surface_create_ext() not supported");
}

// Applies the same two tests as F_SurfaceCreate but answers 0 where that one raises an error, so a
// script can ask before it creates.
BUILTIN_FUNCTION(F_SurfaceFormatIsSupported)
{
    const auto format = static_cast<uint32_t>(KVGetInt32(args, 0));
    RValue_SetReal(&result, GR_Surface_FormatIsSupported(format) && GR_D3D_IsSurfaceFormatSupported(format) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_SurfaceGetFormat)
{
    RValue_SetReal(&result, GR_Surface_GetFormat(SurfaceArg(args, 0)));
}

BUILTIN_FUNCTION(F_SurfaceResize)
{
    const int32_t id = SurfaceArg(args, 0);
    const int32_t width = KVGetInt32(args, 1);
    const int32_t height = KVGetInt32(args, 2);
    // Both ends are included: 1 and 8192 pass, 0 and 8193 do not. The application surface is held
    // to the same limits, since this comes before its branch.
    if (width < 1 || width > kMaxResizeSide || height < 1 || height > kMaxResizeSide) {
        VM_Error("Invalid surface dimensions");
        return;
    }
    // Tested ahead of the existence check, so the request is taken even while the surface is
    // absent. The 1 returned means the request was recorded; the size changes later.
    if (id == GR_ApplicationSurface_Get()->id) {
        // The room's draw pass re-creates the application surface at its next frame.
        GR_ApplicationSurface_RequestResize(width, height);
        RValue_SetReal(&result, 1.0);
        return;
    }
    if (!GR_Surface_Exists(id)) {
        VM_Error("Surface does not exist");
        return;
    }
    if (!GR_Surface_Resize(id, width, height)) {
        return;
    }
    RValue_SetReal(&result, 1.0);
    if (EventsOn()) {
        Debug_AddEvent(kSurfaceEventCategory, "Resize surface to %ix%i (id %i)", width, height, id);
    }
}

BUILTIN_FUNCTION(F_SurfaceFree)
{
    // Freeing an undefined value does nothing, and the test comes first so that it never reaches
    // the reference conversion.
    if (args[0].Kind() == KIND_UNDEFINED) {
        return;
    }
    const int32_t id = SurfaceArg(args, 0);
    if (id < 0) {
        return;
    }
    // A surface on the target stack must outlive its place there; freeing it now would leave the
    // stack naming a surface that is gone.
    if (GR_Surface_IsInUse(id)) {
        VM_Error("Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
                 "surface stack.");
        return;
    }
    GR_Surface_Free(id, false);
    if (EventsOn()) {
        Debug_AddEvent(kSurfaceEventCategory, "Free surface (id %i)", id);
    }
}

BUILTIN_FUNCTION(F_SurfaceExists)
{
    const int32_t id = KVGetRefIndex(args, 0, kSurfaceRefTag, true);
    RValue_SetReal(&result, GR_Surface_Exists(id) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_SurfaceGetWidth)
{
    RValue_SetReal(&result, GR_Surface_GetWidth(SurfaceArg(args, 0)));
}

BUILTIN_FUNCTION(F_SurfaceGetHeight)
{
    RValue_SetReal(&result, GR_Surface_GetHeight(SurfaceArg(args, 0)));
}

BUILTIN_FUNCTION(F_SurfaceGetTexture)
{
    RValue_SetInt64(&result, GR_Surface_GetTexture(SurfaceArg(args, 0)));
}

BUILTIN_FUNCTION(F_SurfaceGetTextureDepth)
{
    RValue_SetInt64(&result, GR_Surface_GetDepthTexture(SurfaceArg(args, 0)));
}

BUILTIN_FUNCTION(F_SurfaceGetTarget)
{
    RValue_SetReal(&result, GR_Surface_GetTarget());
}

BUILTIN_FUNCTION(F_SurfaceGetTargetDepth)
{
    RValue_SetReal(&result, GR_Surface_GetTargetDepth());
}

BUILTIN_FUNCTION(F_SurfaceSetTarget)
{
    const int32_t id = SurfaceArg(args, 0);
    // With one argument the surface also supplies its own depth; a second argument takes the depth
    // from another surface.
    const int32_t depth = argc >= 2 ? SurfaceArg(args, 1) : id;
    RValue_SetReal(&result, GR_Surface_SetTarget(0, id, depth) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_SurfaceGetTargetExt)
{
    RValue_SetReal(&result, GR_Surface_GetTargetExt(KVGetInt32(args, 0)));
}

// Binds a colour surface to the given slot and passes -1 where F_SurfaceSetTarget passes a depth
// surface.
BUILTIN_FUNCTION(F_SurfaceSetTargetExt)
{
    const int32_t slot = KVGetInt32(args, 0);
    RValue_SetReal(&result, GR_Surface_SetTarget(slot, SurfaceArg(args, 1), -1) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_SurfaceResetTarget)
{
    RValue_SetReal(&result, GR_Surface_ResetTarget() ? 1.0 : 0.0);
}

// Scripts speak of disabling depth while the surface table keeps it as enabled, so the value is
// inverted here and again in F_SurfaceGetDepthDisable: true is stored as false and read back as 1.
BUILTIN_FUNCTION(F_SurfaceDepthDisable)
{
    GR_Surface_SetDepthEnabled(!KVGetBool(args, 0));
}

BUILTIN_FUNCTION(F_SurfaceGetDepthDisable)
{
    RValue_SetReal(&result, GR_Surface_GetDepthEnabled() ? 0.0 : 1.0);
}

BUILTIN_FUNCTION(F_SurfaceHasDepth)
{
    const int32_t id = SurfaceArg(args, 0);
    if (!GR_Surface_Exists(id)) {
        VM_Error("surface_has_depth() - surface does not exist!");
        return;
    }
    RValue_SetBool(&result, GR_Surface_HasDepth(id));
}

BUILTIN_FUNCTION(F_SurfaceGetpixelExt)
{
    // Set first so that the early returns for a missing surface or a failed read give 0.
    RValue_SetReal(&result, 0.0);
    const int32_t id = SurfaceArg(args, 0);
    if (!Exists(id)) {
        return;
    }
    const int32_t x = KVGetInt32(args, 1);
    const int32_t y = KVGetInt32(args, 2);
    D3DTexture* texture = ColourDevice(id);
    uint8_t* pixel = texture == nullptr ? nullptr : GR_D3D_ReadPixels(texture, x, y, 1, 1);
    if (pixel == nullptr) {
        return;
    }
    // The format comes from the texture that was read, so it describes the layout of the bytes in
    // pixel.
    const uint32_t format = texture->format;
    const int32_t converted = GR_PixelToValue(&result, pixel, format);
    // The conversion has already filled the result, so the buffer can go before a possible error
    // is raised.
    MEMORY_FREE(pixel);
    if (converted < 0) {
        VM_Error("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s",
                 GR_Surface_FormatName(format));
    }
}

// Runs the extended read and then trims its result by kind: a packed number loses its top byte, an
// array its channels past the third. The 0 of a failed read stays 0.
BUILTIN_FUNCTION(F_SurfaceGetpixel)
{
    F_SurfaceGetpixelExt(result, self, other, argc, args);
    if (result.Kind() == KIND_NUMBER) {
        // The double goes through int64_t because a packed pixel can exceed the int32_t range:
        // 0xFF0000FF is 4278190335, and masking leaves 255.
        RValue_SetReal(&result, static_cast<double>(static_cast<uint32_t>(static_cast<int64_t>(result.real)) &
                                                    kColourMask));
    } else if (result.Kind() == KIND_ARRAY && result.arr != nullptr) {
        // Only the length is lowered, and the minimum leaves arrays of one or two channels as they
        // are.
        result.arr->length = std::min(result.arr->length, kColourChannels);
    }
}

BUILTIN_FUNCTION(F_SurfaceCopy)
{
    Copy(args, false);
}

BUILTIN_FUNCTION(F_SurfaceCopyPart)
{
    Copy(args, true);
}

BUILTIN_FUNCTION(F_SurfaceSave)
{
    const int32_t id = SurfaceArg(args, 0);
    const char* file = KVGetString(args, 1);
    SavePart("F_SurfaceSave", id, file, 0, 0, GR_Surface_GetWidth(id), GR_Surface_GetHeight(id));
}

BUILTIN_FUNCTION(F_SurfaceSavePart)
{
    const int32_t id = SurfaceArg(args, 0);
    const char* file = KVGetString(args, 1);
    // The rectangle is handed on as the script gave it; no clipping to the surface happens here,
    // unlike in F_ScreenSavePart.
    SavePart("F_SurfaceSavePart", id, file, KVGetInt32(args, 2), KVGetInt32(args, 3), KVGetInt32(args, 4),
             KVGetInt32(args, 5));
}

BUILTIN_FUNCTION(F_ScreenSave)
{
    const char* file = KVGetString(args, 0);
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    Window_GetApplicationSurfaceRect(&left, &top, &right, &bottom);
    // Right and bottom are exclusive edges: left 100 and right 1380 give a width of 1280. One side
    // is widened first so that the subtraction cannot overflow.
    const int64_t width = static_cast<int64_t>(right) - left;
    const int64_t height = static_cast<int64_t>(bottom) - top;
    if (RectangleUsable("screen_save()", width, height)) {
        SaveScreen("screen_save()", file, left, top, static_cast<int32_t>(width), static_cast<int32_t>(height));
    }
}

BUILTIN_FUNCTION(F_ScreenSavePart)
{
    const char* file = KVGetString(args, 0);
    // Held in 64 bits so that adding a negative corner to a side below cannot overflow.
    int64_t x = KVGetInt32(args, 1);
    int64_t y = KVGetInt32(args, 2);
    int64_t width = KVGetInt32(args, 3);
    int64_t height = KVGetInt32(args, 4);
    // A negative corner shortens the side and starts at 0; the rest is clipped to the client area.
    if (x < 0) {
        // The side must be shortened before x is reset: x of -20 and a width of 100 become x 0 and
        // width 80.
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    // In a client area 800 wide, x 700 with width 200 is cut to 100. At x 900 the width becomes
    // -100, and RectangleUsable then ends the call without an error.
    width = std::min<int64_t>(width, Window_GetClientWidth() - x);
    height = std::min<int64_t>(height, Window_GetClientHeight() - y);
    if (RectangleUsable("screen_save_part()", width, height)) {
        SaveScreen("screen_save_part()", file, static_cast<int32_t>(x), static_cast<int32_t>(y),
                   static_cast<int32_t>(width), static_cast<int32_t>(height));
    }
}
