// Background decodes on real job-manager workers: every variant calls back on a worker, with -1 sizes on failure.
#include "ImageFixtures.h"

#include "Files/Graphics_API/GIF_Main.h"
#include "Files/Graphics_API/ImageDecode.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Files/Graphics_API/QOI_Main.h"
#include "Platform/JobManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Collect fills this on a worker while the test thread polls it. Only calls and threadId are
// atomic; the other fields may be read once calls is non-zero. The object must outlive its
// callback.
struct AsyncResult {
    std::atomic<int> calls{0};
    std::atomic<size_t> threadId{0};
    int32_t width = 0;
    int32_t height = 0;
    Bytes pixels;
};

void Collect(uint8_t* pixels, int32_t width, int32_t height, void* user)
{
    auto* r = static_cast<AsyncResult*>(user);
    r->width = width;
    r->height = height;
    // Null pixels mark a failed decode, so the -1 sizes never reach this multiplication. The copy
    // has to come before the buffer is freed below.
    if (pixels != nullptr) r->pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
    Image_FreePixels(pixels);
    r->threadId = std::hash<std::thread::id>()(std::this_thread::get_id());
    // The increment comes last because it publishes the plain fields written above to the thread
    // waiting in WaitFor.
    r->calls.fetch_add(1);
}

// Polls for roughly ten seconds (2000 sleeps of 5 ms). A timeout leaves the count at 0 and a
// repeated callback seen by then makes it 2, so both return false.
bool WaitFor(const AsyncResult& r)
{
    for (int i = 0; i < 2000 && r.calls.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return r.calls.load() == 1;
}

}  // namespace

TEST(AsyncDecode, PngDecodesOnAWorkerWithItsOwnStates)
{
    JobManager_Create();
    const Bytes pixels = Fixture_Pattern(64, 32);
    const Bytes png = Fixture_EncodeRgbaPng(64, 32, pixels);
    // The closing IEND chunk takes 12 bytes, so dropping 40 also removes 28 bytes of what precedes
    // it.
    const Bytes broken(png.begin(), png.end() - 40);
    AsyncResult good;
    AsyncResult scaled;
    AsyncResult bad;
    // Set before the jobs are submitted and reset only after all three have called back, so no
    // decode runs across a change of scale. With the last argument true, 64x32 becomes 32x16.
    Image_SetTextureScale(2);
    ASSERT_TRUE(PNG_DecodeAsync(png.data(), static_cast<uint32_t>(png.size()), Collect, &good, 0, false));
    ASSERT_TRUE(PNG_DecodeAsync(png.data(), static_cast<uint32_t>(png.size()), Collect, &scaled, 0, true));
    ASSERT_TRUE(PNG_DecodeAsync(broken.data(), static_cast<uint32_t>(broken.size()), Collect, &bad, 0, false));
    ASSERT_TRUE(WaitFor(good) && WaitFor(scaled) && WaitFor(bad));
    Image_ResetForTests();
    EXPECT_EQ(good.pixels, pixels);
    EXPECT_NE(good.threadId.load(), std::hash<std::thread::id>()(std::this_thread::get_id()));
    EXPECT_EQ(scaled.width, 32);
    EXPECT_EQ(scaled.height, 16);
    EXPECT_EQ(bad.width, -1);
    EXPECT_TRUE(bad.pixels.empty());
    // Null data, zero size and a null callback are each refused at submission by returning false.
    EXPECT_FALSE(PNG_DecodeAsync(nullptr, 10, Collect, &good, 0, false));
    EXPECT_FALSE(PNG_DecodeAsync(png.data(), 0, Collect, &good, 0, false));
    EXPECT_FALSE(PNG_DecodeAsync(png.data(), static_cast<uint32_t>(png.size()), nullptr, &good, 0, false));
}


TEST(AsyncDecode, QoiGifAndJpegVariantsCallBackOnAWorker)
{
    JobManager_Create();
    using Submit = bool (*)(const uint8_t*, uint32_t, ImageDecodeCallback, void*, int32_t, bool);
    const Bytes qoi = Fixture_QoiOfPixels(3, 2, Fixture_Pattern(3, 2));
    GifSpec gifSpec;
    gifSpec.screenWidth = gifSpec.width = 3;
    gifSpec.screenHeight = gifSpec.height = 2;
    gifSpec.indexes = {0, 1, 0, 1, 0, 1};
    gifSpec.palette = {1, 2, 3, 4, 5, 6};
    const Bytes gif = Fixture_EncodeGif(gifSpec);
    // 18 bytes are 3 x 2 pixels of three components, all mid-grey.
    const Bytes jpeg = Fixture_EncodeJpeg(3, 2, 3, Bytes(18, 128), 90);
    struct Case {
        const char* name;
        Submit submit;
        const Bytes* data;
    } cases[] = {{"QOI", QOI_DecodeAsync, &qoi}, {"GIF", GIF_DecodeAsync, &gif}, {"JPEG", JPEG_DecodeAsync, &jpeg}};
    for (const Case& c : cases) {
        AsyncResult good;
        AsyncResult bad;
        // Thirteen bytes leave QOI its 12-byte header and one chunk byte, GIF its signature and
        // screen descriptor without the palette, and JPEG an unfinished first segment.
        const Bytes cut(c.data->begin(), c.data->begin() + 13);
        ASSERT_TRUE(c.submit(c.data->data(), static_cast<uint32_t>(c.data->size()), Collect, &good, 0, false)) << c.name;
        ASSERT_TRUE(c.submit(cut.data(), static_cast<uint32_t>(cut.size()), Collect, &bad, 0, false)) << c.name;
        // Both results are locals of this iteration, so the callbacks must have run before the
        // loop moves on.
        ASSERT_TRUE(WaitFor(good) && WaitFor(bad)) << c.name;
        EXPECT_EQ(good.width, 3) << c.name;
        EXPECT_EQ(good.height, 2) << c.name;
        // 3 x 2 pixels at four bytes each, whatever the source format stores.
        EXPECT_EQ(good.pixels.size(), 24u) << c.name;
        EXPECT_NE(good.threadId.load(), std::hash<std::thread::id>()(std::this_thread::get_id())) << c.name;
        EXPECT_EQ(bad.width, -1) << c.name;
        EXPECT_FALSE(c.submit(c.data->data(), static_cast<uint32_t>(c.data->size()), nullptr, &good, 0, false)) << c.name;
    }
}
