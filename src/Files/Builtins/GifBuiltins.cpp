// The GIF recording rows of the misc family: the recording table, giflib's output into engine buffers, the fixed palette and the frames.
#include "Files/Builtins/GifBuiltins.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/NeuQuantNet.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Palette mode of gif_add_surface that selects the fixed palette; any other learns one.
constexpr int32_t kFixedPaletteMode = 0;
constexpr int kColourResolution = 8;
constexpr int kPaletteSize = 256;
constexpr int kBitsPerPixel = 8;
// The looping application block: "NETSCAPE2.0", then sub-block 1 with a loop count of 0 (for ever).
constexpr char kLoopApplication[] = "NETSCAPE2.0";
// Counts the letters without the terminating zero, which must not reach the file.
constexpr int kLoopApplicationLength = 11;
// Fixed palette levels: 8 of red, 8 of green, 4 of blue.
constexpr int32_t kRedLevels = 8;
constexpr int32_t kGreenLevels = 8;
constexpr int32_t kBlueLevels = 4;

// One recording: giflib's encoder and the engine buffer that receives its bytes. The buffer is named
// by index and serial and looked up at every write, so a buffer the script deleted meanwhile is
// noticed (the bytes are then dropped and the recording is lost) instead of written after free.
struct GifRecording {
    // A plain pointer without a destructor behind it: whoever drops the recording must first have
    // the encoder closed.
    GifFileType* gif = nullptr;
    int32_t bufferIndex = -1;
    uint32_t bufferSerial = 0;
    // Once set it stays set, and Finish turns it into -1.
    bool lost = false;
};

// Game-thread state: recording ids are indices; finished recordings leave empty slots.
std::vector<std::unique_ptr<GifRecording>> g_Recordings;

// giflib calls this for each block it writes. UserData is the raw pointer given to EGifOpen, so
// the recording must stay at one heap address; moving its unique_ptr or growing g_Recordings does
// not change that.
int Gif_WriteToBuffer(GifFileType* gif, const GifByteType* bytes, int length)
{
    auto* recording = static_cast<GifRecording*>(gif->UserData);
    IBuffer* buffer = Buffer_GetSerial(recording->bufferIndex) == recording->bufferSerial
                          ? Buffer_Get(recording->bufferIndex)
                          : nullptr;
    if (buffer == nullptr || buffer->WriteArray(BUFFER_TYPE_U8, bytes, length) < 0) {
        recording->lost = true;
    }
    // giflib is told every block went out: a failure inside it would leave the encoder half-closed.
    return length;
}

// Gives null both for an id out of range and for a finished or never filled slot. The table keeps
// ownership.
GifRecording* Recording(int32_t id)
{
    if (id < 0 || id >= static_cast<int32_t>(g_Recordings.size())) return nullptr;
    return g_Recordings[static_cast<size_t>(id)].get();
}

// Reuses the first empty slot, else doubles the table: 0, 1, 2, 4 entries. The slot is not
// reserved and stays null until the caller stores a recording, so a failed open has nothing to
// give back.
int32_t TakeSlot()
{
    for (size_t i = 0; i < g_Recordings.size(); ++i) {
        if (g_Recordings[i] == nullptr) return static_cast<int32_t>(i);
    }
    const size_t first = g_Recordings.size();
    g_Recordings.resize(first == 0 ? 1 : first * 2);
    return static_cast<int32_t>(first);
}

void FillFixedPalette(ColorMapObject* map)
{
    for (int32_t i = 0; i < kPaletteSize; ++i) {
        const uint32_t colour = Gif_FixedPaletteColour(i);
        map->Colors[i].Red = static_cast<GifByteType>(colour & 0xFF);
        map->Colors[i].Green = static_cast<GifByteType>(colour >> 8 & 0xFF);
        map->Colors[i].Blue = static_cast<GifByteType>(colour >> 16 & 0xFF);
    }
}

// Encodes every frame and the trailer into the recording's buffer and closes it; the slot empties.
// Gives the buffer's index, or -1 when the buffer was lost.
int32_t Finish(int32_t id)
{
    // The slot empties at once, but the recording itself must live to the end of this function,
    // because the encoder writes through it.
    std::unique_ptr<GifRecording> recording = std::move(g_Recordings[static_cast<size_t>(id)]);
    // EGifSpew closes the encoder itself when it succeeds, so the explicit close belongs to the
    // failure path only.
    if (EGifSpew(recording->gif) == GIF_ERROR) {
        int error = 0;
        EGifCloseFile(recording->gif, &error);
    }
    return recording->lost ? -1 : recording->bufferIndex;
}

// The frame's extension blocks: loop for ever, then the delay.
void AddFrameBlocks(SavedImage* image, int32_t delay)
{
    GifByteType application[kLoopApplicationLength];
    // GifAddExtensionBlock makes its own copy of the bytes, so these local arrays may go out of
    // scope.
    std::memcpy(application, kLoopApplication, kLoopApplicationLength);
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE,
                         kLoopApplicationLength, application);
    GifByteType loop[3] = {1, 0, 0};
    // The continuation code makes these three bytes a further sub-block of the application block
    // just added, so nothing may be inserted between the two calls.
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3, loop);
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    // GIF counts delays in hundredths of a second, and the script's number is passed on as it is:
    // 10 shows the frame for 0.1 s.
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType controlBytes[4];
    const size_t length = EGifGCBToExtension(&control, controlBytes);
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE,
                         static_cast<unsigned int>(length), controlBytes);
}

// Where the frame reads the surface: frame pixel (x, y) shows surface pixel (x + x0, y + y0).
struct FrameSource {
    // Rows follow each other without padding, 4 bytes per pixel. The 64-bit fields keep x + x0 and
    // the byte offset from overflowing.
    const uint8_t* pixels;
    int64_t width;
    int64_t height;
    int64_t x0;
    int64_t y0;

    const uint8_t* At(int64_t x, int64_t y) const
    {
        const int64_t sx = x + x0;
        const int64_t sy = y + y0;
        // Offsets may be negative or reach past the surface; callers get null there. With x0 =
        // -10, frame column 5 is surface column -5 and has no pixel.
        if (sx < 0 || sy < 0 || sx >= width || sy >= height) return nullptr;
        return pixels + (sy * width + sx) * 4;
    }
};

// Maps each covered pixel straight to the fixed palette, ignoring alpha. Pixels outside the
// surface are skipped and keep the background index the caller filled in beforehand.
void FillFixed(GifByteType* raster, int64_t width, int64_t height, const FrameSource& source)
{
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            const uint8_t* pixel = source.At(x, y);
            if (pixel == nullptr) continue;
            const uint32_t colour = pixel[0] | pixel[1] << 8 | pixel[2] << 16;
            raster[y * width + x] = static_cast<GifByteType>(Gif_FixedPaletteIndex(colour));
        }
    }
}

// Trains a palette on this one frame, then maps the frame to it. Every raster byte is overwritten,
// so pixels outside the surface go through the net as zero bytes instead of keeping the background
// index.
void FillLearnt(GifByteType* raster, ColorMapObject* map, int64_t width, int64_t height, const FrameSource& source)
{
    std::vector<uint8_t> block(static_cast<size_t>(width * height * 4), 0);
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            const uint8_t* pixel = source.At(x, y);
            if (pixel != nullptr) std::memcpy(&block[static_cast<size_t>((y * width + x) * 4)], pixel, 4);
        }
    }
    NeuQuantNet net(block.data(), static_cast<int32_t>(width * height), NEUQUANT_SAMPLE_FACTOR);
    net.Learn();
    net.BuildIndex();
    // The raster below holds indices into this table, so both must come from the same trained net.
    for (int32_t i = 0; i < kPaletteSize; ++i) {
        net.GetColour(i, &map->Colors[i].Red, &map->Colors[i].Green, &map->Colors[i].Blue);
    }
    for (int64_t i = 0; i < width * height; ++i) {
        const uint8_t* pixel = &block[static_cast<size_t>(i * 4)];
        // Search takes blue, green, red, the reverse of the order in which GetColour hands them
        // out.
        raster[i] = static_cast<GifByteType>(net.Search(pixel[2], pixel[1], pixel[0]));
    }
}

}  // namespace

// Red 200, green 100, blue 50 give the levels 6, 3 and 0, so the index is 6 * 32 + 3 * 4 + 0 =
// 204.
int32_t Gif_FixedPaletteIndex(uint32_t colour)
{
    const int32_t r = static_cast<int32_t>(colour & 0xFF) * kRedLevels / 256;
    const int32_t g = static_cast<int32_t>(colour >> 8 & 0xFF) * kGreenLevels / 256;
    const int32_t b = static_cast<int32_t>(colour >> 16 & 0xFF) * kBlueLevels / 256;
    return r * kGreenLevels * kBlueLevels + g * kBlueLevels + b;
}

// Undoes the index and answers the middle of each level: 204 gives levels 6, 3, 0 and the colour
// 207, 111, 31. Black therefore comes back as 15, 15, 31, not as 0.
uint32_t Gif_FixedPaletteColour(int32_t index)
{
    const int32_t r = index / (kGreenLevels * kBlueLevels);
    const int32_t g = index / kBlueLevels % kGreenLevels;
    const int32_t b = index % kBlueLevels;
    const auto level = [](int32_t step, int32_t levels) { return static_cast<uint32_t>((step + 0.5) * 255 / levels); };
    return level(r, kRedLevels) | level(g, kGreenLevels) << 8 | level(b, kBlueLevels) << 16;
}

BUILTIN_FUNCTION(F_GifOpen)
{
    // Set first, so that every early return below reports failure.
    Script_ReturnReal(result, -1.0);
    if (argc < 2) {
        VM_Error("gif_open: must specify dimensions for gif");
        return;
    }
    const int32_t width = KVGetInt32(args, 0);
    const int32_t height = KVGetInt32(args, 1);
    if (width < 1 || height < 1 || width > GIF_MAX_SIDE || height > GIF_MAX_SIDE) return;
    const int32_t id = TakeSlot();
    auto recording = std::make_unique<GifRecording>();
    // From here on each failure must delete the buffer by hand, since GifRecording does not do so
    // when destroyed.
    recording->bufferIndex = Buffer_Create(GIF_BUFFER_START_SIZE, buffer_grow, 1);
    if (recording->bufferIndex < 0) return;
    recording->bufferSerial = Buffer_GetSerial(recording->bufferIndex);
    int error = 0;
    recording->gif = EGifOpen(recording.get(), &Gif_WriteToBuffer, &error);
    if (recording->gif == nullptr) {
        Buffer_Delete(recording->bufferIndex);
        return;
    }
    GifFileType* gif = recording->gif;
    gif->SWidth = width;
    gif->SHeight = height;
    gif->SColorResolution = kColourResolution;
    gif->SColorMap = GifMakeMapObject(kPaletteSize, nullptr);
    if (gif->SColorMap == nullptr) {
        // Closing can still write the trailer through Gif_WriteToBuffer, so it comes before the
        // buffer is deleted and while the recording is alive.
        EGifCloseFile(gif, &error);
        Buffer_Delete(recording->bufferIndex);
        return;
    }
    gif->SColorMap->BitsPerPixel = kBitsPerPixel;
    FillFixedPalette(gif->SColorMap);
    // The background is an index into the fixed palette, so the script's colour is rounded to one
    // of its 256 entries.
    gif->SBackGroundColor = argc > 2 ? Gif_FixedPaletteIndex(KVGetUint32(args, 2)) : 0;
    // The recording gets its id only now that everything has succeeded.
    g_Recordings[static_cast<size_t>(id)] = std::move(recording);
    Script_ReturnReal(result, id);
}

BUILTIN_FUNCTION(F_GifAddSurface)
{
    Script_ReturnReal(result, -1.0);
    GifRecording* recording = Recording(KVGetInt32(args, 0));
    const int32_t surface = KVGetRefUnbounded(args, 1, kRefSurface, nullptr, true, true);
    if (recording == nullptr || !GR_Surface_Exists(surface)) return;
    const uint32_t format = GR_Surface_GetFormat(surface);
    if (format != GIF_SURFACE_FORMAT) {
        DebugConsole->Output("gif_add_surface - can't add surface with format %s, must be %s\n",
                             GR_Surface_FormatName(format), GR_Surface_FormatName(GIF_SURFACE_FORMAT));
        return;
    }
    const int32_t delay = KVGetInt32(args, 2);
    // The offsets count only as a pair: with just x given, both stay 0.
    const int64_t x0 = argc > 4 ? KVGetInt32(args, 3) : 0;
    const int64_t y0 = argc > 4 ? KVGetInt32(args, 4) : 0;
    const bool learnt = argc > 5 ? KVGetInt32(args, 5) != kFixedPaletteMode : true;
    GifFileType* gif = recording->gif;
    const int64_t width = gif->SWidth;
    const int64_t height = gif->SHeight;
    // The quantiser steps through the frame by primes up to 503: a smaller frame adds nothing.
    if (learnt && width * height < NEUQUANT_MIN_PIXELS) {
        VM_Error("Gif too small");
        return;
    }
    void* pixels = GR_Surface_ReadPixels(surface);
    if (pixels == nullptr) return;
    const FrameSource source{static_cast<const uint8_t*>(pixels), GR_Surface_GetWidth(surface),
                             GR_Surface_GetHeight(surface), x0, y0};
    // Comes from malloc because giflib later releases the raster with free.
    auto* raster = static_cast<GifByteType*>(std::malloc(static_cast<size_t>(width * height)));
    // Each frame gets its own colour table; the fixed one is a copy of the recording's, so the two
    // can be freed separately.
    ColorMapObject* map = learnt ? GifMakeMapObject(kPaletteSize, nullptr)
                                 : GifMakeMapObject(kPaletteSize, gif->SColorMap->Colors);
    if (raster == nullptr || map == nullptr) {
        // Either of the two may be null here, which both free functions accept.
        std::free(raster);
        GifFreeMapObject(map);
        MEMORY_FREE(pixels);
        return;
    }
    map->BitsPerPixel = kBitsPerPixel;
    std::memset(raster, gif->SBackGroundColor, static_cast<size_t>(width * height));
    if (learnt) {
        FillLearnt(raster, map, width, height, source);
    } else {
        FillFixed(raster, width, height, source);
    }
    MEMORY_FREE(pixels);
    // Only appends a frame to giflib's list. Nothing is encoded before Finish, so all frames stay
    // in memory until the recording is saved.
    SavedImage* image = GifMakeSavedImage(gif, nullptr);
    if (image == nullptr) {
        std::free(raster);
        GifFreeMapObject(map);
        return;
    }
    image->ImageDesc.Left = 0;
    image->ImageDesc.Top = 0;
    image->ImageDesc.Width = static_cast<int>(width);
    image->ImageDesc.Height = static_cast<int>(height);
    image->ImageDesc.Interlace = false;
    // The table and the raster now belong to the saved image and must not be freed here any more.
    image->ImageDesc.ColorMap = map;
    image->RasterBits = raster;
    AddFrameBlocks(image, delay);
    Script_ReturnReal(result, 0.0);
}

BUILTIN_FUNCTION(F_GifSave)
{
    const int32_t id = KVGetInt32(args, 0);
    if (Recording(id) == nullptr) {
        Script_ReturnReal(result, -1.0);
        return;
    }
    const int32_t buffer = Finish(id);
    IBuffer* written = buffer >= 0 ? Buffer_Get(buffer) : nullptr;
    if (written != nullptr) {
        written->Save(KVGetString(args, 1), 0, -1);
        // The script never learnt this buffer's index, so it has to be deleted here.
        Buffer_Delete(buffer);
    }
    Script_ReturnReal(result, 0.0);
}

// Hands the finished buffer to the script instead of deleting it, so releasing it is the script's
// task. The recording id is free for reuse afterwards.
BUILTIN_FUNCTION(F_GifSaveBuffer)
{
    const int32_t id = KVGetInt32(args, 0);
    if (Recording(id) == nullptr) {
        Script_ReturnReal(result, -1.0);
        return;
    }
    Script_ReturnReal(result, Finish(id));
}
