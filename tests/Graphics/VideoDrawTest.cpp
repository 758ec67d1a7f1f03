// video_draw on a real device: the player's frame lands in the video surface as RGBA, and the surface goes when the video has ended.
#include "Graphics/GraphicsTestSupport.h"

#include "FakeSourceReader.h"
#include "HostVideoClip.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Builtins/VideoBuiltins.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/DS/DsStore.h"
#include "Files/Video/VideoLibrary.h"
#include "Files/Video/VideoPlayer.h"

namespace {

// Runs video_draw inside an open frame. A frame goes from the source reader through the player
// into the video surface, and the tests read it back from that surface's device texture.
class VideoDrawTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on an
        // open frame and a bound reader platform.
        ASSERT_TRUE(GR_D3D_StartFrame());
        ASSERT_TRUE(Video_LoadLibraries());
        ASSERT_TRUE(FakeReader_BindPlatform());
    }
    void TearDown() override
    {
        Video_Shutdown();
        // The video can leave requests in the async list. Removing the head until the list is
        // empty avoids stepping through nodes that are being deleted.
        while (AsyncList_Head() != nullptr) {
            AsyncList_RemoveAndDelete(AsyncList_Head());
        }
        DS_DestroyAll();
        // The frame opened in SetUp must be closed before the device is torn down.
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }
    // video_draw's three slots: the state and the two surface indices.
    static std::vector<double> Draw(int32_t* surface)
    {
        RValue result = RValue_MakeUndefined();
        F_VideoDraw(result, nullptr, nullptr, 0, nullptr);
        std::vector<double> slots;
        for (int32_t i = 0; i < result.arr->length; ++i) {
            const RValue& slot = result.arr->elements[i];
            // A surface slot is a reference whose index sits in i32, while a slot with no surface
            // holds the real -1. Both become doubles, so one comparison covers all three slots.
            slots.push_back(slot.Kind() == KIND_REF ? static_cast<double>(slot.i32) : slot.real);
        }
        *surface = result.arr->elements[1].i32;
        RValue_Free(&result);
        return slots;
    }
    static std::vector<uint32_t> SurfacePixels(int32_t surface)
    {
        // Draws are batched, so the one that fills the surface may still be waiting; without the
        // flush the read could return the old contents.
        VertexBuilder_Flush();
        D3DTexture* texture = GR_Texture_GetHandle(GR_Surface_GetTexture(surface));
        if (texture == nullptr) {
            return {};
        }
        // The texture may have no device object yet, so it is made before the read. If that fails
        // the result is empty, and the callers' size checks report it.
        GR_D3D_EnsureTexture(texture, true, 0);
        return texture->device != nullptr ? GraphicsTest_ReadTexture(texture->device->texture, 0, nullptr, nullptr)
                                          : std::vector<uint32_t>{};
    }
};

TEST_F(VideoDrawTest, TheFrameFillsTheVideoSurfaceUntilTheVideoEnds)
{
    FakeReaderSetup setup;
    setup.width = 4;
    setup.height = 2;
    // 4 pixels of 4 bytes, so rows follow each other without padding and 2 rows take the 32 bytes
    // filled in below.
    setup.stride = 16;
    FakeSourceReader reader(setup);
    FakeSample frame;
    frame.duration = 1000;
    // B, G, R, X = 0x30, 0x20, 0x10, 0: RGBA 0x10, 0x20, 0x30, 0xFF.
    for (int i = 0; i < 8; ++i) {
        frame.bytes.insert(frame.bytes.end(), {0x30, 0x20, 0x10, 0x00});
    }
    reader.script = {frame};
    // The reader is a local object. The extra reference is for the player to release, so the count
    // does not run out while the test still holds the reader.
    reader.AddRef();
    ASSERT_TRUE(VideoPlayer_OpenWithReader(&reader));

    int32_t surface = -1;
    const std::vector<double> slots = Draw(&surface);
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[0], 0.0);
    // One RGBA surface carries the whole frame, so the second surface slot stays -1.
    EXPECT_EQ(slots[2], -1.0);
    ASSERT_TRUE(GR_Surface_Exists(surface));
    EXPECT_EQ(GR_Surface_GetWidth(surface), 4);
    EXPECT_EQ(GR_Surface_GetHeight(surface), 2);
    EXPECT_FALSE(GR_Surface_HasDepth(surface));
    const std::vector<uint32_t> pixels = SurfacePixels(surface);
    ASSERT_EQ(pixels.size(), 8u);
    for (uint32_t p : pixels) {
        // Red and blue have changed places, and alpha is 0xFF although the fourth source byte is
        // 0, so the draw must force it opaque.
        EXPECT_EQ(p, 0xFF302010u);
    }

    Video_Close();
    Video_Update();
    int32_t after = 0;
    EXPECT_EQ(Draw(&after), (std::vector<double>{-1.0, -1.0, -1.0}));
    // Checked after another draw, by which time the surface must be gone and not just missing from
    // the returned slots.
    EXPECT_FALSE(GR_Surface_Exists(surface)) << "the surface goes with the video";
}

TEST_F(VideoDrawTest, AFileMadeByTheHostIsDrawnIntoTheVideoSurface)
{
    bool made = false;
    const std::string path = HostVideoClip_Path(&made);
    // An empty path means the host lacks the tool, and the test is skipped. A path with made still
    // false means the tool ran without producing the clip, which is a failure.
    if (path.empty()) {
        GTEST_SKIP() << "no gst-launch-1.0 on the host (gstreamer1.0-tools)";
    }
    ASSERT_TRUE(made) << "the host's GStreamer did not make the clip (gstreamer1.0-plugins-base and -good)";
    VideoPlayer_Open(path.c_str());
    ASSERT_NE(Video_GetPlayer(), nullptr) << "Wine's source reader opens the file";

    int32_t surface = -1;
    ASSERT_EQ(Draw(&surface)[0], 0.0);
    ASSERT_TRUE(GR_Surface_Exists(surface));
    EXPECT_EQ(GR_Surface_GetWidth(surface), kHostClipWidth);
    EXPECT_EQ(GR_Surface_GetHeight(surface), kHostClipHeight);
    const std::vector<uint32_t> pixels = SurfacePixels(surface);
    // The lambda below indexes without a bounds check, so a wrong size has to stop the test here.
    ASSERT_EQ(pixels.size(), size_t{kHostClipWidth} * kHostClipHeight);
    const auto at = [&](int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * kHostClipWidth + x]; };
    const int32_t barRow = HostVideoClip_BarRow([&](int32_t x, int32_t y) { return static_cast<int>(at(x, y) & 0xFFu); });
    // Light grey, then red, as R, G, B, A from the lowest byte up, fully opaque.
    const uint32_t grey = at(2, barRow);
    EXPECT_EQ(grey >> 24, 0xFFu);
    EXPECT_EQ(grey & 0xFFu, (grey >> 8) & 0xFFu) << std::hex << grey;
    EXPECT_EQ(grey & 0xFFu, (grey >> 16) & 0xFFu) << std::hex << grey;
    // 11/14 of the width is 5.5/7, the middle of the sixth of seven equal bars, away from blurred
    // edges. Multiplying first matters, as 11 / 14 alone is 0 in integers.
    const uint32_t red = at(kHostClipWidth * 11 / 14, barRow);
    // Limits instead of exact values, because colour conversion and encoding shift the channels a
    // little.
    EXPECT_GT(red & 0xFFu, 150u) << std::hex << red;
    EXPECT_LT((red >> 8) & 0xFFu, 30u) << std::hex << red;
    EXPECT_LT((red >> 16) & 0xFFu, 30u) << std::hex << red;
}

}  // namespace
