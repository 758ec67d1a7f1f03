// GIF recording from real surfaces: frames with the fixed and the learnt palette, offsets, sizes and the recording table, decoded again with giflib.
#include "Graphics/GraphicsTestSupport.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Builtins/GifBuiltins.h"
#include "Files/Builtins/MiscFamily.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/NeuQuantNet.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Records GIFs through the script builtins from surfaces drawn on a real device, then decodes the
// bytes with giflib and compares pixels, palettes and refusals. A test opens a recording, adds
// surfaces to it and closes it; Close fetches the finished buffer, copies its bytes and deletes
// it, and Decoded parses that copy. Recording ids and buffer indices are handed out lowest first,
// so the fixture clears the buffers around each test. The closing tests need no device: they cover
// saving to a file, the fixed palette and the colour quantiser.
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;
// Drawing colours hold red in the lowest byte, then green, then blue, with alpha on top.
constexpr uint32_t kBlue = 0xFFFF0000;
// Fixed-palette indices of pure red and pure green.
constexpr int kRedIndex = 224;
// An index packs three bits of red, three of green and two of blue: full red is 7 << 5 = 224, full
// green is 7 << 2 = 28 and full blue is 3.
constexpr int kGreenIndex = 28;

// An undefined result becomes -99, which keeps a builtin that returned nothing apart from one that
// reported failure with -1. The result is freed here, so callers get a plain number.
double Call(const char* name, std::vector<RValue> args)
{
    RValue result = GraphicsTest_CallBuiltin(name, std::move(args));
    const double value = result.Kind() == KIND_UNDEFINED ? -99.0 : RValue_ToReal(&result);
    RValue_Free(&result);
    return value;
}

RValue Real(double value)
{
    return RValue_MakeReal(value);
}

RValue Surface(int32_t id)
{
    return RValue_MakeRef(kRefSurface, id);
}

// A decoded GIF: giflib's slurped file, freed when it goes.
struct Decoded {
    // giflib keeps this object's address as its user data and the destructor closes the handle, so
    // a Decoded has to stay where it was built and must not be copied.
    explicit Decoded(std::string bytes) : data(std::move(bytes))
    {
        int error = 0;
        gif = DGifOpen(this, &Read, &error);
        // giflib refuses to slurp a file without images; its screen is read all the same.
        slurped = gif != nullptr && DGifSlurp(gif) == GIF_OK;
    }
    ~Decoded()
    {
        int error = 0;
        if (gif != nullptr) DGifCloseFile(gif, &error);
    }
    static int Read(GifFileType* file, GifByteType* out, int length)
    {
        auto* self = static_cast<Decoded*>(file->UserData);
        // The count is cut to the bytes that are left, so a truncated file gives giflib a short
        // read, not bytes from beyond the string.
        const size_t count = std::min(static_cast<size_t>(length), self->data.size() - self->position);
        std::memcpy(out, self->data.data() + self->position, count);
        self->position += count;
        return static_cast<int>(count);
    }
    int Pixel(int image, int x, int y) const
    {
        const SavedImage& frame = gif->SavedImages[image];
        // The raster holds one palette index per byte, row after row at the image's own width. The
        // coordinates are not checked, so tests assert the image count first.
        return frame.RasterBits[y * frame.ImageDesc.Width + x];
    }
    GifColorType Colour(int image, int x, int y) const
    {
        const SavedImage& frame = gif->SavedImages[image];
        // A frame's own colour map wins over the file's shared one, as the GIF format lays down.
        // This lets the same helper read both kinds of palette.
        const ColorMapObject* map = frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif->SColorMap;
        return map->Colors[Pixel(image, x, y)];
    }

    std::string data;
    size_t position = 0;
    GifFileType* gif = nullptr;
    bool slurped = false;
};

std::string BufferBytes(int32_t index)
{
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) return {};
    // The string is a copy of the used bytes, which is what lets Close delete the buffer straight
    // away. A missing buffer gives an empty string.
    return std::string(reinterpret_cast<const char*>(buffer->data), buffer->usedSize);
}

class GifRecordingTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // Surfaces are drawn inside an open frame, so it is started here and finished in TearDown
        // before the device fixture goes.
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_D3D_SetViewArea(0, 0, kWidth, kHeight, 0);
        Function_FreeAll();
        Function_Misc_Register();
        Buffer_ResetForTest();
    }
    void TearDown() override
    {
        Function_FreeAll();
        Buffer_ResetForTest();
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }
    void Fill(int32_t surface, float x0, float y0, float x1, float y1, uint32_t colour)
    {
        // A failed assertion here leaves only this helper: the test is marked as failed but goes
        // on with its next line.
        ASSERT_TRUE(GR_Surface_SetTarget(0, surface, -1));
        DrawRect(x0, y0, x1, y1, colour);
        ASSERT_TRUE(GR_Surface_ResetTarget());
    }
    // Closes the recording into a buffer and decodes it.
    std::string Close(double id)
    {
        const double buffer = Call("gif_save_buffer", {Real(id)});
        EXPECT_GE(buffer, 0.0);
        std::string bytes = BufferBytes(static_cast<int32_t>(buffer));
        // Deleting the buffer frees its index for the next recording, which the slot test counts
        // on.
        Buffer_Delete(static_cast<int32_t>(buffer));
        return bytes;
    }
};

TEST_F(GifRecordingTest, FixedPaletteFramesKeepTheBackgroundWhereNoSurfacePixelLies)
{
    const int32_t surface = GR_Surface_Create(8, 8, -1, GIF_SURFACE_FORMAT);
    Fill(surface, 0, 0, 8, 8, kGreen);
    // The third argument is the background, red in the lowest byte, and it comes back as index 224
    // in the screen header.
    const double id = Call("gif_open", {Real(12), Real(10), Real(0x0000FF)});
    ASSERT_EQ(id, 0.0);
    // Frame at the surface's origin, then shifted so that the frame starts inside the surface.
    EXPECT_EQ(Call("gif_add_surface", {Real(id), Surface(surface), Real(5), Real(0), Real(0), Real(0)}), 0.0);
    EXPECT_EQ(Call("gif_add_surface", {Real(id), Surface(surface), Real(9), Real(4), Real(-2), Real(0)}), 0.0);
    const Decoded gif(Close(id));
    ASSERT_TRUE(gif.slurped);
    EXPECT_EQ(gif.gif->SWidth, 12);
    EXPECT_EQ(gif.gif->SHeight, 10);
    EXPECT_EQ(gif.gif->SBackGroundColor, kRedIndex);
    ASSERT_EQ(gif.gif->ImageCount, 2);
    struct Case {
        int image;
        int x;
        int y;
        int index;
    };
    // In the second frame, pixel (x, y) reads the surface at (x + 4, y - 2). So (0, 2) reads (4,
    // 0) and (3, 9) reads (7, 7), both green, while (4, 5) reads (8, 3) and (0, 1) reads (4, -1),
    // which lie outside the 8 x 8 surface and keep the background.
    const Case cases[] = {
        {0, 0, 0, kGreenIndex}, {0, 7, 7, kGreenIndex}, {0, 8, 0, kRedIndex}, {0, 0, 8, kRedIndex},
        {1, 0, 2, kGreenIndex}, {1, 3, 9, kGreenIndex}, {1, 4, 5, kRedIndex}, {1, 0, 1, kRedIndex},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gif.Pixel(c.image, c.x, c.y), c.index) << c.image << " " << c.x << "," << c.y;
    }
    GraphicsControlBlock control{};
    // The delay is stored per frame, so the second image has to carry its own 9 and not the first
    // frame's 5.
    ASSERT_EQ(DGifSavedExtensionToGCB(gif.gif, 1, &control), GIF_OK);
    EXPECT_EQ(control.DelayTime, 9);
    const ExtensionBlock& loop = gif.gif->SavedImages[0].ExtensionBlocks[0];
    // Extension bytes carry no terminating zero, so the string is built with the stored length.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(loop.Bytes), loop.ByteCount), "NETSCAPE2.0");
    const GifColorType green = gif.Colour(0, 0, 0);
    // A palette entry is the middle of its band, not the pure colour: green 7 * 32 + 15 = 239, red
    // 0 + 15 = 15 and blue 0 + 31 = 31.
    EXPECT_EQ(green.Red, 15);
    EXPECT_EQ(green.Green, 239);
    EXPECT_EQ(green.Blue, 31);
    GR_Surface_Free(surface, true);
}

TEST_F(GifRecordingTest, LearntPalettesMatchTheFramesColours)
{
    const int32_t surface = GR_Surface_Create(32, 32, -1, GIF_SURFACE_FORMAT);
    Fill(surface, 0, 0, 32, 16, kRed);
    Fill(surface, 0, 16, 32, 32, kBlue);
    const double id = Call("gif_open", {Real(32), Real(32)});
    // With the arguments after the delay left out, the palette is learnt from the frame; 32 x 32
    // gives 1,024 pixels, enough for that.
    EXPECT_EQ(Call("gif_add_surface", {Real(id), Surface(surface), Real(1)}), 0.0);
    const Decoded gif(Close(id));
    ASSERT_TRUE(gif.slurped);
    ASSERT_EQ(gif.gif->ImageCount, 1);
    // Learnt entries only come near the source colours and their order is not fixed, so colours
    // are compared with a tolerance of 8 and indices not at all.
    const auto Close8 = [](int a, int b) { return std::abs(a - b) <= 8; };
    // Rows 15 and 16 lie on either side of the border between the red and blue halves, so a frame
    // shifted by one row would show.
    for (int y : {0, 8, 15}) {
        const GifColorType red = gif.Colour(0, 5, y);
        EXPECT_TRUE(Close8(red.Red, 255) && Close8(red.Green, 0) && Close8(red.Blue, 0))
            << int(red.Red) << "," << int(red.Green) << "," << int(red.Blue);
    }
    for (int y : {16, 24, 31}) {
        const GifColorType blue = gif.Colour(0, 20, y);
        EXPECT_TRUE(Close8(blue.Red, 0) && Close8(blue.Green, 0) && Close8(blue.Blue, 255))
            << int(blue.Red) << "," << int(blue.Green) << "," << int(blue.Blue);
    }
    GR_Surface_Free(surface, true);
}

TEST_F(GifRecordingTest, RefusedFramesAndSizesAddNothing)
{
    // The capture holds script errors so that the builtin returns and its -1 can be checked.
    ScriptErrorCapture errors;
    const int32_t surface = GR_Surface_Create(32, 32, -1, GIF_SURFACE_FORMAT);
    // 20 x 20 is 400 pixels, below what learning needs, although the surface itself is larger: the
    // recording's size is what counts.
    const double id = Call("gif_open", {Real(20), Real(20)});
    // A learnt palette needs 503 pixels; the frame is not added even when the report returns.
    EXPECT_EQ(Call("gif_add_surface", {Real(id), Surface(surface), Real(1), Real(0), Real(0), Real(1)}), -1.0);
    EXPECT_EQ(errors.LastError(), "Gif too small");
    EXPECT_EQ(Call("gif_add_surface", {Real(id + 1), Surface(surface), Real(1)}), -1.0);
    EXPECT_EQ(Call("gif_add_surface", {Real(id), Surface(surface + 40), Real(1)}), -1.0);
    const int32_t half = GR_Surface_Create(8, 8, -1, 14);
    // A device may not offer this format, in which case the check is skipped. The fixed palette is
    // asked for so that the frame's small size cannot be the cause of the refusal.
    if (half >= 0) {
        ConsoleCapture console(&DebugConsole);
        EXPECT_EQ(Call("gif_add_surface", {Real(id), Surface(half), Real(1), Real(0), Real(0), Real(0)}), -1.0);
        EXPECT_TRUE(console.Contains(
            "gif_add_surface - can't add surface with format surface_rgba16float, must be surface_rgba8unorm\n"));
        GR_Surface_Free(half, true);
    }
    const Decoded gif(Close(id));
    ASSERT_NE(gif.gif, nullptr);
    EXPECT_EQ(gif.gif->ImageCount, 0);

    errors.Clear();
    // A width without a height is reported as a script error, while the sizes below are refused
    // with -1. GIF stores each dimension in 16 bits, so 70000 cannot be written.
    EXPECT_EQ(Call("gif_open", {Real(20)}), -1.0);
    EXPECT_EQ(errors.LastError(), "gif_open: must specify dimensions for gif");
    EXPECT_EQ(Call("gif_open", {Real(0), Real(20)}), -1.0);
    EXPECT_EQ(Call("gif_open", {Real(70000), Real(20)}), -1.0);
    EXPECT_EQ(Call("gif_save_buffer", {Real(5)}), -1.0);
    EXPECT_EQ(Call("gif_save", {Real(5), RValue_MakeUndefined()}), -1.0);
    GR_Surface_Free(surface, true);
}

TEST_F(GifRecordingTest, FinishedRecordingsFreeTheirSlots)
{
    const double first = Call("gif_open", {Real(4), Real(4)});
    const double second = Call("gif_open", {Real(4), Real(4)});
    const double third = Call("gif_open", {Real(4), Real(4)});
    EXPECT_EQ(first, 0.0);
    EXPECT_EQ(second, 1.0);
    EXPECT_EQ(third, 2.0);
    Close(second);
    // The middle slot was freed, so the next recording takes 1 again and not 3. It also takes
    // buffer 1 again, which leaves the third recording on buffer 2.
    EXPECT_EQ(Call("gif_open", {Real(4), Real(4)}), 1.0);
    // A recording whose buffer the script deleted is lost, not written after the buffer went (buffers
    // are taken lowest first: the third recording's is 2).
    const int32_t stolen = 2;
    ASSERT_NE(Buffer_Get(stolen), nullptr);
    Buffer_Delete(stolen);
    EXPECT_EQ(Call("gif_save_buffer", {Real(third)}), -1.0);
    // Slot 1 now belongs to the recording opened last. The third one is left out because its save
    // has already failed.
    for (double id : {first, 1.0}) Close(id);
}

TEST(GifFiles, SaveWritesTheWholeFileIntoTheSaveArea)
{
    ScratchFolder bundle("gifbundle");
    ScratchFolder save("gifsave");
    // Entering the scratch folders returns the previous area, which has to be handed back at the
    // end so that later tests find their files.
    const std::wstring previous = FileArea_Enter(bundle, save);
    Function_FreeAll();
    Function_Misc_Register();
    const double id = Call("gif_open", {Real(4), Real(3)});
    RValue name = RValue_MakeUndefined();
    RValue_SetString(&name, "clip.gif");
    EXPECT_EQ(Call("gif_save", {Real(id), name}), 0.0);
    const Decoded gif(ScratchFolder::ReadFile(save / "clip.gif"));
    // No frame was added, so slurping would fail; only the handle and the screen size are checked.
    ASSERT_NE(gif.gif, nullptr);
    EXPECT_EQ(gif.gif->SWidth, 4);
    EXPECT_EQ(gif.gif->SHeight, 3);
    Function_FreeAll();
    FileArea_Leave(previous);
}

TEST(GifPalette, FixedIndicesAndColours)
{
    EXPECT_EQ(Gif_FixedPaletteIndex(0x0000FF), kRedIndex);
    EXPECT_EQ(Gif_FixedPaletteIndex(0x00FF00), kGreenIndex);
    EXPECT_EQ(Gif_FixedPaletteIndex(0xFF0000), 3);
    EXPECT_EQ(Gif_FixedPaletteIndex(0xFFFFFF), 255);
    EXPECT_EQ(Gif_FixedPaletteColour(0), 0x1F0F0Fu);
    EXPECT_EQ(Gif_FixedPaletteColour(255), 0xDFEFEFu);
    // Each entry lies in the middle of its own band, so looking its colour up again has to give
    // the same index.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(Gif_FixedPaletteIndex(Gif_FixedPaletteColour(i)), i) << i;
}

// A frame of 503 to 2,999 pixels has fewer than 100 samples: learning still ends with a palette
// that holds the frame's colours.
TEST(GifQuantiser, SmallFramesStillLearn)
{
    std::vector<uint8_t> pixels(600 * 4);
    for (size_t i = 0; i < 600; ++i) {
        // Even pixels are (200, 40, 10) and odd ones (10, 40, 220) in red, green, blue order, with
        // the fourth byte left at 0.
        pixels[i * 4 + 0] = i % 2 == 0 ? 200 : 10;
        pixels[i * 4 + 1] = 40;
        pixels[i * 4 + 2] = i % 2 == 0 ? 10 : 220;
    }
    NeuQuantNet net(pixels.data(), 600, NEUQUANT_SAMPLE_FACTOR);
    // The order matters: the palette is learnt first, then indexed, and only then can Search look
    // a colour up.
    net.Learn();
    net.BuildIndex();
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    // Search takes blue, green, red, whereas GetColour writes red, green, blue. The margin of 40
    // is wide for so few samples, yet far less than the 190 that separates the reds of the two
    // source colours.
    net.GetColour(net.Search(10, 40, 200), &r, &g, &b);
    EXPECT_NEAR(r, 200, 40);
    EXPECT_NEAR(b, 10, 40);
}

}  // namespace
