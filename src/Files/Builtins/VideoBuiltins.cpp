// The video built-ins over the video player: opening, drawing into the video surface, controls and getters.
#include "Files/Builtins/VideoBuiltins.h"

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/SurfaceBuffer.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Video/VideoPlayer.h"
#include "Platform/Console.h"

namespace {

// video_draw's state without a video (or in the player's error state), and with one.
constexpr double kNoVideoState = -1.0;
constexpr double kVideoState = 0.0;
// Handed to scripts in place of a surface index, and the mark of an empty g_video record.
constexpr int32_t kNoSurface = -1;
// The status video_get_status reports while paused.
constexpr double kPausedStatus = 3.0;
// Bytes per RGBA pixel; the buffer kind "fast" with 1-byte alignment.
constexpr int32_t kPixelBytes = 4;
constexpr int32_t kFastBufferKind = 3;
constexpr int32_t kByteAlignment = 1;

// The surface and pixel buffer that show the video, and the size they were made for.
struct VideoSurface {
    // Every default is -1, so an empty record owns nothing to free, and its size differs from any
    // real video size.
    int32_t surface = kNoSurface;
    int32_t buffer = -1;
    int32_t width = -1;
    int32_t height = -1;
};

// Kept between video_draw calls and reused until the video's size changes or a draw finds no
// working player.
VideoSurface g_video;

// Scripts receive the surface index and could free it themselves, so existence is checked before
// freeing. Resetting the record at the end makes a second call do nothing and stops stale indices
// from being reused.
void FreeSurface()
{
    if (g_video.surface >= 0 && GR_Surface_Exists(g_video.surface)) {
        GR_Surface_Free(g_video.surface, false);
    }
    if (g_video.buffer >= 0) {
        Buffer_Delete(g_video.buffer);
    }
    g_video = VideoSurface{};
}

// A surface without depth and a buffer of its pixels.
void MakeSurface(int32_t width, int32_t height)
{
    FreeSurface();
    // The depth switch is shared state: it is saved, turned off for this one creation, then put
    // back for later surfaces.
    const bool depth = GR_Surface_GetDepthEnabled();
    GR_Surface_SetDepthEnabled(false);
    g_video.surface = GR_Surface_Create(width, height, -1, kFormatRGBA8);
    GR_Surface_SetDepthEnabled(depth);
    // The buffer holds one tightly packed frame: 640 by 360 takes 640 * 360 * 4 = 921600 bytes.
    g_video.buffer = Buffer_Create(width * height * kPixelBytes, kFastBufferKind, kByteAlignment);
    g_video.width = width;
    g_video.height = height;
}

// Builds the three-element array of video_draw. The third element is a surface reference of -1 in
// every case, so scripts can index it without checking the length.
void ReturnDraw(RValue& result, double state, int32_t surface)
{
    Script_ReturnNewArray(result, 3);
    Script_ArrayPush(result, RValue_MakeReal(state));
    Script_ArrayPush(result, RValue_MakeRef(kRefSurface, surface));
    Script_ArrayPush(result, RValue_MakeRef(kRefSurface, kNoSurface));
}

// The player's current frame into the surface: false when the copy failed.
bool DrawFrame()
{
    if (!GR_Surface_Exists(g_video.surface)) {
        MakeSurface(1, 1);
    }
    const auto width = static_cast<int32_t>(Video_GetWidth());
    const auto height = static_cast<int32_t>(Video_GetHeight());
    // A zero size keeps what exists. Otherwise a change rebuilds both parts: going from 1 by 1 to
    // 1280 by 720 gives a buffer of 3686400 bytes.
    if (width != 0 && height != 0 && (width != g_video.width || height != g_video.height)) {
        MakeSurface(width, height);
    }
    IBuffer* buffer = Buffer_Get(g_video.buffer);
    if (buffer == nullptr) {
        return false;
    }
    // The size passed is the one the buffer was allocated for, not the player's, which may be 0
    // here.
    const int32_t read = Video_ReadFrame(buffer->data, g_video.width, g_video.height);
    // Without a new frame the upload is skipped and the surface keeps its last picture, which
    // still counts as success.
    if (read == kVideoFrameNew) {
        GR_Surface_CopyFromBuffer(*buffer, g_video.surface, 0);
    }
    return read != kVideoFrameFailed;
}

}  // namespace

BUILTIN_FUNCTION(F_VideoOpen)
{
    const char* path = KVGetString(args, 0);
    char full[LOADSAVE_PATH_BUFFER] = {};
    const char* opened = path;
    // The bundle name is used when all three steps succeed; otherwise the script's own path goes
    // to the player unchanged.
    if (!LoadSave_BundleFileExists(path) || LoadSave_GetBundleFileName(full, sizeof full, path) != 0 ||
        full[0] == '\0') {
        ReleaseConsole->Output("Unable to find file in bundle, passing to video open as-is\n");
    } else {
        opened = full;
    }
    VideoPlayer_Open(opened);
    RValue_SetReal(&result, 0.0);
}

BUILTIN_FUNCTION(F_VideoDraw)
{
    // While paused no frame is read: the last surface is returned as it stands, or -1 with state 0
    // if it is gone.
    if (Video_GetStatus() == kPausedStatus) {
        ReturnDraw(result, kVideoState, GR_Surface_Exists(g_video.surface) ? g_video.surface : kNoSurface);
        return;
    }
    if (Video_GetPlayer() != nullptr && Video_GetErrorState() == 0.0) {
        if (!DrawFrame()) {
            // A failed copy reports no video but keeps the surface for the next draw to reuse.
            ReturnDraw(result, kNoVideoState, kNoSurface);
            return;
        }
        ReturnDraw(result, kVideoState, g_video.surface);
        return;
    }
    FreeSurface();
    ReturnDraw(result, kNoVideoState, kNoSurface);
}

BUILTIN_FUNCTION(F_VideoClose)
{
    // The surface outlives this call; a later video_draw that finds no player frees it.
    Video_Close();
    RValue_SetReal(&result, 0.0);
}

BUILTIN_FUNCTION(F_VideoSetVolume)
{
    Video_SetVolume(KVGetReal(args, 0));
    RValue_SetReal(&result, 0.0);
}

BUILTIN_FUNCTION(F_VideoPause)
{
    Video_Pause();
    RValue_SetReal(&result, 0.0);
}

BUILTIN_FUNCTION(F_VideoResume)
{
    Video_Resume();
    RValue_SetReal(&result, 0.0);
}

BUILTIN_FUNCTION(F_VideoEnableLoop)
{
    Video_SetLoop(KVGetReal(args, 0));
    RValue_SetReal(&result, 0.0);
}

BUILTIN_FUNCTION(F_VideoSeekTo)
{
    Video_SeekTo(KVGetReal(args, 0));
    RValue_SetReal(&result, 0.0);
}

BUILTIN_FUNCTION(F_VideoGetDuration)
{
    RValue_SetReal(&result, Video_GetDuration());
}

BUILTIN_FUNCTION(F_VideoGetPosition)
{
    RValue_SetReal(&result, Video_GetPosition());
}

BUILTIN_FUNCTION(F_VideoGetStatus)
{
    RValue_SetReal(&result, Video_GetStatus());
}

BUILTIN_FUNCTION(F_VideoGetFormat)
{
    RValue_SetReal(&result, Video_GetFormat());
}

BUILTIN_FUNCTION(F_VideoIsLooping)
{
    RValue_SetReal(&result, Video_IsLooping());
}

BUILTIN_FUNCTION(F_VideoGetVolume)
{
    RValue_SetReal(&result, Video_GetVolume());
}
