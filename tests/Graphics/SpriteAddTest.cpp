// Sprites loaded at run time on a real device: strips from each image format and "data:" URIs, replaces, background loads with their events, download completions, and downloads from a loopback HTTP peer.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Base/LoadSave.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Extension/DLL_RFunction.h"
#include "Files/Extension/KVRunnerInterface.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Networking/HttpClient.h"
#include "Files/Run/RunEvents.h"
#include "Files/Sprite/SpriteAdd.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Sprite/SpriteDraw.h"
#include "Files/Sprite/SpriteFileLoad.h"
#include "Files/Support/Base64.h"
#include "Graphics_API/ImageFixtures.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"
#include "Harness/HttpPeer.h"
#include "Platform/JobManager.h"
#include "Win32/ExtensionHooks.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace {

// Opaque black. FramePixel clears the screen to it, so reading it back means the sprite left that
// pixel uncovered or drew it fully transparent.
constexpr uint32_t kBlack = 0xFF000000;
// The pause between two frames, and the frames a background load may take before the test gives up:
// twenty seconds of them, since a job or download thread on a loaded machine can start seconds late.
constexpr DWORD kFrameSleepMs = 2;
constexpr DWORD kLoadWaitMs = 20000;
// 20000 / 2 gives 10000 rounds. The bound counts rounds, not clock time, so a wait can last longer
// than twenty seconds when a sleep overshoots or a round does real work.
constexpr int kMaxFrames = static_cast<int>(kLoadWaitMs / kFrameSleepMs);
// The strip's three 32-pixel bands, as RGBA bytes and as the screen's colour words.
constexpr uint8_t kBands[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
// These words hold red in the lowest byte and alpha in the highest: the bytes 255, 0, 0, 255 read
// as 0xFF0000FF, and blue becomes 0xFFFF0000. The entries must stay in the order of kBands,
// because the tests index both by band.
constexpr uint32_t kBandWords[3] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};

// A width x 32 RGBA image whose columns take the band of column / 32; columns at or past clearFrom
// are fully transparent.
Bytes Strip(int width, int clearFrom = 1 << 30)
{
    Bytes rgba;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < width; ++x) {
            // Column 40 gives 40 / 32 = 1, the green band, and the remainder by 3 repeats the
            // bands in a wider image. A cleared column gets zero in its alpha byte too, not just
            // in its colours. The default clearFrom, 1 << 30, lies far past the widths used here,
            // so it clears nothing.
            for (int k = 0; k < 4; ++k) rgba.push_back(x >= clearFrom ? 0 : kBands[(x / 32) % 3][k]);
        }
    }
    return rgba;
}

// Building the string from iterators keeps the zero bytes inside image data, which a conversion
// through a C string would cut at.
std::string AsText(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// An ASTC header (4 x 4 blocks) for width x height, with payload bytes after it.
Bytes Astc(uint32_t width, uint32_t height, uint32_t payload)
{
    Bytes b = {0x13, 0xAB, 0xA1, 0x5C, 4, 4, 1};
    // Each size is three bytes, lowest first, so 12 is written 12, 0, 0; the third size is a depth
    // of 1. With the seven bytes above, the header comes to 7 + 9 = 16 bytes.
    for (uint32_t v : {width, height, 1u}) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v >> 16));
    }
    // The payload is zeros, added after the header. A 12 x 8 image in 4 x 4 blocks has 3 x 2
    // blocks of 16 bytes, which is the 96 that the complete file asks for.
    b.resize(b.size() + payload, 0);
    return b;
}

// Each test body runs inside an open device frame, with file names resolved in two scratch
// folders. Nothing pumps the loaders by itself: a test drives background work through Frame,
// AwaitEvent or AwaitFirstDownload, and calls a request's process function by hand to see the
// event it would raise.
class SpriteAddTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // A fatal failure here leaves SetUp at once. GoogleTest then skips the test body but still
        // calls TearDown, so the steps there can run without the ones below having happened.
        ASSERT_TRUE(GR_D3D_StartFrame());
        // Without interpolation a drawn pixel is one texel of the image. The tests compare exact
        // colour words, which blending with a neighbouring band would spoil.
        GR_Texture_SetInterpolation(false);
        Sprite_Init();
        Sprite_ListenForDeletes();
        JobManager_Create();
        TextureLoadManager_Create();
        // The area in force before the test is kept, because TearDown has to hand it back to
        // FileArea_Leave.
        m_previous = FileArea_Enter(m_bundle, m_save);
    }
    void TearDown() override
    {
        // Loads that a test left pending get time to finish before their manager is reset. Their
        // completions may still post events, which is why the async list is emptied only after
        // this wait and the reset.
        for (int k = 0; k < kMaxFrames && TextureLoadManager_Get()->PendingCount() > 0; ++k) Frame();
        TextureLoadManager_ResetForTest();
        while (AsyncList_Head() != nullptr) AsyncList_RemoveAndDelete(AsyncList_Head());
        FileArea_Leave(m_previous);
        // The sprite table is initialised again while the frame is still open and the device still
        // up, so this must stay ahead of the two calls below.
        Sprite_Init();
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }

    // One round of the main loop as far as background loads are concerned: the manager takes in
    // what its jobs have finished, then the sleep gives those threads time to run.
    void Frame()
    {
        TextureLoadManager_Get()->Update();
        Sleep(kFrameSleepMs);
    }

    // Runs frames until the first image-loaded event is posted; its map (null when none came).
    CDS_Map* AwaitEvent()
    {
        // An event that is already waiting ends the loop before any frame runs. A test that waits
        // more than once must therefore empty the list in between, or it reads the earlier event
        // again.
        for (int k = 0; k < kMaxFrames && AsyncList_Head() == nullptr; ++k) Frame();
        HTTP_REQ_CONTEXT* posted = AsyncList_Head();
        if (posted == nullptr) return nullptr;
        int32_t map = -1;
        // Calling process by hand makes the request build its event map, whose id lands in map,
        // and answer with the event number. The check is an EXPECT because GoogleTest's ASSERT
        // macros need a function that returns void.
        EXPECT_EQ(posted->process(posted, posted->userData, &map), EVENT_OTHER_IMAGE_LOADED);
        return DS_GetMap(map);
    }

    // Polls the HTTP threads until the list's first request has its answer (null when it never does).
    HTTP_REQ_CONTEXT* AwaitFirstDownload()
    {
        HTTP_REQ_CONTEXT* download = nullptr;
        for (int k = 0; k < kMaxFrames && download == nullptr; ++k) {
            LoadSave_PollHttpThreads();
            // Only the head of the list is looked at, so the download of interest has to be the
            // first request. Finished requests must be removed before the next one is awaited. The
            // state says that the request has ended, not that it succeeded.
            if (AsyncList_Head() != nullptr && AsyncList_Head()->state == HTTP_REQ_DONE) download = AsyncList_Head();
            Sleep(kFrameSleepMs);
        }
        return download;
    }

    // A finished download's completion: the image-loaded event reporting success for sprite index.
    void ExpectSpriteLoaded(HTTP_REQ_CONTEXT* download, int32_t index, const std::string& url)
    {
        int32_t map = -1;
        EXPECT_EQ(download->process(download, download->userData, &map), EVENT_OTHER_IMAGE_LOADED);
        const CDS_Map* event = DS_GetMap(map);
        // This leaves only the helper, not the test that called it. The callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that the test stops as well.
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->FindText("status")->real, 0.0);
        EXPECT_EQ(event->FindText("http_status")->real, 200.0);
        EXPECT_EQ(event->FindText("id")->real, index);
        EXPECT_STREQ(RValue_StringText(event->FindText("filename")), url.c_str());
    }

    // Removing the head until none is left frees requests whether or not they have been processed,
    // so anything a test wants from them must be read before.
    void ClearEvents()
    {
        while (AsyncList_Head() != nullptr) AsyncList_RemoveAndDelete(AsyncList_Head());
    }

    // The pixel at (5, 1) of frame drawn untransformed at the screen's top-left corner.
    uint32_t FramePixel(CSprite& sprite, int32_t frame, int32_t x = 5)
    {
        // The clear wipes what an earlier draw left. Without it a fully transparent frame would
        // show the previous frame's colour instead of black.
        GR_Draw_Clear(kBlack);
        // The origin is overwritten and not put back, so the image's left column lands on screen
        // column 0. Tests that check a sprite's origin have to do so before they sample a pixel.
        sprite.xorigin = sprite.yorigin = 0;
        Sprite_DrawSimple(sprite, static_cast<float>(frame), 0, 0);
        return ScreenPixel(x, 1);
    }

    // Two separate folders let a test put different files under one name and see which area a load
    // reads.
    ScratchFolder m_bundle{"bundle"};
    ScratchFolder m_save{"save"};
    std::wstring m_previous;
};

TEST_F(SpriteAddTest, StripsAreCutIntoFramesOfTheirPixels)
{
    ASSERT_TRUE(m_bundle.WriteFile("strip.png", AsText(Fixture_EncodeRgbaPng(96, 32, Strip(96)))));
    struct Case {
        int32_t frames;
        int32_t width;
    };
    // 96 columns in 3 frames give 32 each. In 5 frames they give 19, and the one column left over
    // is dropped. A count of 0 is taken as a single frame of the full 96.
    for (const Case& c : {Case{3, 32}, Case{5, 19}, Case{0, 96}}) {
        const int32_t index = Sprite_Add("strip.png", c.frames, false, false, false, false, 0, 0);
        ASSERT_GE(index, 0) << c.frames;
        CSprite& sprite = *Sprite_Get(index);
        EXPECT_EQ(sprite.frameCount, std::max(c.frames, 1));
        EXPECT_EQ(sprite.width, c.width);
        EXPECT_EQ(sprite.height, 32);
        EXPECT_STREQ(sprite.name, ("__newsprite" + std::to_string(index)).c_str());
        // For five frames the sampled image columns are 5, 24, 43, 62 and 81, which fall in bands
        // 0, 0, 1, 1 and 2. A frame cut at the wrong offset would show up as a wrong colour at one
        // of them.
        for (int32_t f = 0; f < sprite.frameCount; ++f) {
            // Column 5 of frame f is column f x width + 5 of the image.
            EXPECT_EQ(FramePixel(sprite, f), kBandWords[(f * c.width + 5) / 32]) << c.frames << " frames, frame " << f;
        }
    }
    // More frames than columns would make empty frames: the load fails and the slot is taken back.
    const int32_t slots = Sprite_SlotCount();
    EXPECT_EQ(Sprite_Add("strip.png", 97, false, false, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_SlotCount(), slots);
}

TEST_F(SpriteAddTest, EachImageKindAndUriLoadsOrFailsCleanly)
{
    const Bytes png = Fixture_EncodeRgbaPng(64, 32, Strip(64));
    GifSpec gif;
    gif.screenWidth = gif.width = 8;
    gif.screenHeight = gif.height = 4;
    // 32 indexes cover the 8 x 4 screen, and each picks palette entry 1, which is blue. In the
    // screen's words that is the 0xFFFF0000 expected below.
    gif.indexes.assign(32, 1);
    gif.palette = {0, 0, 0, 0, 0, 255};
    Bytes grey(16 * 8 * 3, 200);
    // One byte more than the encoded size is allocated, and the text is then cut at its first zero
    // byte, so that no terminator ends up inside the data URI.
    std::string base64(static_cast<size_t>(Base64_EncodedSize(static_cast<int>(png.size()))) + 1, '\0');
    ASSERT_TRUE(Base64_Encode(png.data(), static_cast<int>(png.size()), base64.data(), static_cast<int64_t>(base64.size())));
    base64.resize(std::strlen(base64.c_str()));
    ASSERT_TRUE(m_bundle.WriteFile("a.png", AsText(png)));
    ASSERT_TRUE(m_bundle.WriteFile("b.gif", AsText(Fixture_EncodeGif(gif))));
    ASSERT_TRUE(m_bundle.WriteFile("c.jpg", AsText(Fixture_EncodeJpeg(16, 8, 3, grey, 95))));
    ASSERT_TRUE(m_bundle.WriteFile("d.dds", AsText(Fixture_Dds(8, 8, 1, "DXT5", 0, 64))));
    // A DDS file starts with 128 bytes of magic and header, so 100 bytes end inside the header.
    // The complete file carries 64 bytes of data, four DXT5 blocks of 16.
    ASSERT_TRUE(m_bundle.WriteFile("short.dds", AsText(Fixture_Dds(8, 8, 1, "DXT5", 0, 64)).substr(0, 100)));
    ASSERT_TRUE(m_bundle.WriteFile("e.astc", AsText(Astc(12, 8, 96))));
    // Ten bytes stop in the middle of the 16-byte ASTC header, before the sizes are complete.
    ASSERT_TRUE(m_bundle.WriteFile("short.astc", AsText(Astc(12, 8, 0)).substr(0, 10)));
    ASSERT_TRUE(m_bundle.WriteFile("junk.png", "not an image at all"));
    struct Case {
        const char* name;
        std::string file;
        int32_t width, height;  // 0: the load fails
        uint32_t pixel;         // at (5, 1) of frame 0; 0: not checked
    };
    // The ASTC row loads as a sprite with the right size but draws nothing, so the cleared screen
    // shows through. Formats whose pixel is 0 are checked by size alone; the JPEG gets its own
    // colour check after the loop.
    const Case cases[] = {
        {"png", "a.png", 64, 32, kBandWords[0]},
        {"gif", "b.gif", 8, 4, 0xFFFF0000},
        {"jpeg", "c.jpg", 16, 8, 0},
        {"data uri", "data:image/png;base64," + base64, 64, 32, kBandWords[0]},
        {"dds", "d.dds", 8, 8, 0},
        {"astc, refused by the device", "e.astc", 12, 8, kBlack},
        {"data uri without comma", "data:image/png;base64", 0, 0, 0},
        {"missing", "none.png", 0, 0, 0},
        {"undecodable", "junk.png", 0, 0, 0},
        {"dds shorter than its header", "short.dds", 0, 0, 0},
        {"astc shorter than its header", "short.astc", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The count is taken afresh for each case, since every successful load before it may have
        // added a slot. A failed load must leave the count as it found it.
        const int32_t slots = Sprite_SlotCount();
        const int32_t index = Sprite_Add(c.file.c_str(), 1, false, false, false, false, 0, 0);
        if (c.width == 0) {
            EXPECT_EQ(index, -1) << c.name;
            EXPECT_EQ(Sprite_SlotCount(), slots) << c.name;
            continue;
        }
        ASSERT_GE(index, 0) << c.name;
        CSprite& sprite = *Sprite_Get(index);
        EXPECT_EQ(sprite.frameCount, 1) << c.name;
        EXPECT_EQ(sprite.width, c.width) << c.name;
        EXPECT_EQ(sprite.height, c.height) << c.name;
        if (c.pixel != 0) {
            EXPECT_EQ(FramePixel(sprite, 0), c.pixel) << c.name;
        }
    }
    // The JPEG keeps its grey within the codec's rounding.
    CSprite& jpeg = *Sprite_Get(Sprite_Add("c.jpg", 1, false, false, false, false, 0, 0));
    // The source grey is 200, which is 0xC8 in each colour channel. JPEG is lossy, so the
    // comparison allows a difference of 3 instead of asking for the exact word.
    EXPECT_TRUE(ColoursNear(FramePixel(jpeg, 0), 0xFFC8C8C8, 3)) << std::hex << FramePixel(jpeg, 0);
}

// Both folders hold a file with the same name but different widths, so the width alone tells which
// one was read: 96 from the save area, 64 from the bundle.
TEST_F(SpriteAddTest, TheSaveAreaComesBeforeTheBundle)
{
    ASSERT_TRUE(m_bundle.WriteFile("pic.png", AsText(Fixture_EncodeRgbaPng(64, 32, Strip(64)))));
    ASSERT_TRUE(m_save.WriteFile("pic.png", AsText(Fixture_EncodeRgbaPng(96, 32, Strip(96)))));
    const int32_t index = Sprite_Add("pic.png", 1, false, false, false, false, 0, 0);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Sprite_Get(index)->width, 96);
}

TEST_F(SpriteAddTest, ReplaceReloadsTheSlotUnderItsOneName)
{
    ASSERT_TRUE(m_bundle.WriteFile("three.png", AsText(Fixture_EncodeRgbaPng(96, 32, Strip(96)))));
    ASSERT_TRUE(m_bundle.WriteFile("d.dds", AsText(Fixture_Dds(8, 8, 1, "DXT5", 0, 64))));
    const int32_t index = Sprite_Add("three.png", 3, false, false, false, false, 0, 0);
    ASSERT_GE(index, 0);
    // The name is copied into a string of the test's own, so the later comparisons do not depend
    // on storage that a replace might change.
    const std::string name = Sprite_GetName(index);
    // A DDS frame replaces every frame of the strip: the sprite is cleared first.
    ASSERT_TRUE(Sprite_Replace(index, "d.dds", 1, true, false, false, true, 2, 3));
    // This pointer is used again after the next successful replace, which therefore has to refill
    // the same object. After the delete further down it is no longer used, and the slot is looked
    // up again.
    CSprite* sprite = Sprite_Get(index);
    EXPECT_EQ(sprite->frameCount, 1);
    // The DDS frame has no pixel bitmap, so a count above 0 would mean that bitmaps of the old
    // three-frame strip had survived.
    EXPECT_EQ(sprite->bitmapCount, 0);
    EXPECT_EQ(sprite->width, 8);
    EXPECT_EQ(sprite->xorigin, 2);
    EXPECT_EQ(sprite->index, index);
    EXPECT_EQ(Sprite_GetName(index), name);
    EXPECT_EQ(Sprite_Find(name.c_str()), index);
    // Back to the strip, whose frames come from its pixels again.
    ASSERT_TRUE(Sprite_Replace(index, "three.png", 3, true, false, false, true, 0, 0));
    EXPECT_EQ(sprite->frameCount, 3);
    EXPECT_EQ(FramePixel(*sprite, 2), kBandWords[2]);
    EXPECT_FALSE(Sprite_Replace(index, "none.png", 1, true, false, false, true, 0, 0));
    // The slot count is the first index past the table, so this is a replace of a slot that does
    // not exist, with a file that does.
    EXPECT_FALSE(Sprite_Replace(Sprite_SlotCount(), "three.png", 1, true, false, false, true, 0, 0));
    // An emptied slot gets a sprite with the generated name.
    ASSERT_TRUE(Sprite_Delete(index));
    ASSERT_TRUE(Sprite_Replace(index, "three.png", 1, true, false, false, true, 0, 0));
    const std::string generated = "__newsprite" + std::to_string(index);
    EXPECT_EQ(Sprite_GetName(index), generated);
    EXPECT_EQ(Sprite_Find(generated.c_str()), index);
    EXPECT_EQ(Sprite_Get(index)->index, index);
}

TEST_F(SpriteAddTest, BackgroundLoadsEndWithTheirEvent)
{
    ASSERT_TRUE(m_bundle.WriteFile("strip.png", AsText(Fixture_EncodeRgbaPng(96, 32, Strip(96)))));
    ASSERT_TRUE(m_save.WriteFile("saved.png", AsText(Fixture_EncodeRgbaPng(96, 32, Strip(96)))));
    // The data opens with the first four bytes of the PNG signature, so a look at those alone
    // would accept it and the failure is left to a later step.
    ASSERT_TRUE(m_bundle.WriteFile("junk.png", "\x89PNG but not really"));
    // Columns 32 to 63 are transparent, so cutting this image in two gives a red first frame and a
    // second frame without one opaque pixel.
    ASSERT_TRUE(m_bundle.WriteFile("half.png", AsText(Fixture_EncodeRgbaPng(64, 32, Strip(64, 32)))));
    struct Case {
        const char* name;
        const char* file;
        int32_t frames;
        bool deleteFirst;
        double status;
    };
    // The expected statuses are 0 for success, -2 for a cancelled load, -3 for a missing file and
    // -5 for data that does not decode. Each outcome, failures included, has to post an event, or
    // AwaitEvent gives null and the case fails.
    const Case cases[] = {
        {"bundle file", "strip.png", 3, false, 0},
        {"save-area file", "saved.png", 3, false, 0},
        {"missing", "none.png", 1, false, -3},
        {"undecodable", "junk.png", 1, false, -5},
        {"cancelled by deleting the sprite", "strip.png", 3, true, -2},
        {"a frame without opaque pixels", "half.png", 2, false, 0},
    };
    for (const Case& c : cases) {
        const int32_t index = Sprite_AddExt(c.file, c.frames, 0, 0, true);
        // A missing file is known at once, so the call itself answers -1. Its event still arrives
        // and carries the id -1. The other cases get a valid index before their load has ended.
        if (c.status == -3) {
            EXPECT_EQ(index, -1) << c.name;
        } else {
            ASSERT_GE(index, 0) << c.name;
        }
        // The delete comes before the first Frame, so no Update of the manager has yet been able
        // to complete the load.
        if (c.deleteFirst) Sprite_Delete(index);
        CDS_Map* map = AwaitEvent();
        ASSERT_NE(map, nullptr) << c.name;
        EXPECT_EQ(map->FindText("status")->real, c.status) << c.name;
        EXPECT_EQ(map->FindText("id")->real, c.status == -3 ? -1 : index) << c.name;
        EXPECT_STREQ(map->FindText("filename")->str->text, c.file) << c.name;
        // The list must be empty before the next case, because AwaitEvent takes whatever request
        // stands at its head.
        ClearEvents();
        if (c.status != 0) continue;
        CSprite& sprite = *Sprite_Get(index);
        EXPECT_EQ(sprite.frameCount, c.frames) << c.name;
        EXPECT_EQ(sprite.width, 32) << c.name;
        for (int32_t f = 0; f < c.frames; ++f) {
            const bool clear = std::strcmp(c.file, "half.png") == 0 && f == 1;
            EXPECT_EQ(FramePixel(sprite, f), clear ? kBlack : kBandWords[f]) << c.name << ", frame " << f;
        }
        // The box covers the opaque pixels only.
        EXPECT_EQ(sprite.bbox[2], 31.0f) << c.name;
    }
}

// The completion is driven without any network: each case builds a request by hand, fills in the
// answer a server would have given, and calls process on it. The address is in the reserved
// .invalid domain and serves only as the name in the console line.
TEST_F(SpriteAddTest, DownloadCompletionsReportTheirStatus)
{
    const Bytes png = Fixture_EncodeRgbaPng(64, 32, Strip(64));
    struct Case {
        const char* name;
        int32_t httpStatus;
        std::string body;
        double status;
        bool loaded;
    };
    const Case cases[] = {
        {"image", 200, AsText(png), 0, true},
        {"empty", 200, "", -1, false},
        {"not found", 404, "missing", -4, false},
        {"undecodable", 200, "garbage bytes", -5, false},
    };
    for (const Case& c : cases) {
        int32_t index = -1;
        // This makes an empty sprite and the record that describes how to fill it, here with two
        // frames. The record then travels as the request's user data.
        SpriteAddRecord* record = Sprite_CreateAsyncRequest(&index, 0, 0, 2, SPRITE_LOAD_PRECISE);
        ASSERT_GE(index, 0);
        auto* http = new HTTP_REQ_CONTEXT("http://example.invalid/pic.png", static_cast<int32_t>(c.body.size()) + 1,
                                          SpriteAdd_ProcessResult, SpriteAdd_Cleanup, record, true);
        std::memcpy(http->data, c.body.data(), c.body.size());
        // The buffer is one byte larger than the body, so even the empty answer has a buffer. The
        // received count must be the body's own size: 0 there is what leads to status -1.
        http->received = static_cast<int32_t>(c.body.size());
        http->status = c.httpStatus;
        // A new capture for each case keeps a line printed by one case from counting in the next.
        ConsoleCapture console(&DebugConsole);
        int32_t map = -1;
        EXPECT_EQ(http->process(http, http->userData, &map), EVENT_OTHER_IMAGE_LOADED);
        CDS_Map* event = DS_GetMap(map);
        ASSERT_NE(event, nullptr) << c.name;
        EXPECT_EQ(event->FindText("status")->real, c.status) << c.name;
        EXPECT_EQ(event->FindText("http_status")->real, c.httpStatus) << c.name;
        EXPECT_EQ(event->FindText("id")->real, index) << c.name;
        // After a failed download the sprite still exists under its index but has no frames, so
        // the id in the event remains usable.
        EXPECT_EQ(Sprite_Get(index)->frameCount, c.loaded ? 2 : 0) << c.name;
        EXPECT_EQ(console.Contains("Failed to decode data in Sprite_Add http://example.invalid/pic.png"), c.status == -5)
            << c.name;
        AsyncList_RemoveAndDelete(http);
    }
}

TEST_F(SpriteAddTest, URLsDownloadFromTheLoopbackPeerIntoTheirSprites)
{
    HttpPeer peer("sprites");
    ASSERT_TRUE(peer.Start()) << peer.host().Log();
    ASSERT_TRUE(peer.Serve("strip.png", AsText(Fixture_EncodeRgbaPng(64, 32, Strip(64)))));
    const std::string url = peer.Url("/file/strip.png");
    HttpClient_Shutdown();  // a fresh client: scripts have not used HTTP yet

    // sprite_add: the sprite stays empty until the download's completion fills it with event 60.
    const int32_t index = Sprite_Add(url.c_str(), 2, false, false, false, false, 0, 0);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Sprite_Get(index)->frameCount, 0);
    EXPECT_TRUE(Http_ScriptsUseHttp()) << "URL loads switch the HTTP error lines on";
    HTTP_REQ_CONTEXT* download = AwaitFirstDownload();
    ASSERT_NE(download, nullptr) << "the download never ended";
    ASSERT_NO_FATAL_FAILURE(ExpectSpriteLoaded(download, index, url));
    // The request was processed by hand, so its clean-up is called by hand too. It takes the
    // request as its argument and must come before the request is deleted.
    download->cleanup(download);
    AsyncList_RemoveAndDelete(download);
    CSprite& sprite = *Sprite_Get(index);
    ASSERT_EQ(sprite.frameCount, 2);
    EXPECT_EQ(FramePixel(sprite, 1), kBandWords[1]);

    // sprite_add_ext: its load request takes the downloaded bytes and posts event 60 itself.
    const int32_t ext = Sprite_AddExt(url.c_str(), 2, 0, 0, true);
    ASSERT_GE(ext, 0);
    CDS_Map* posted = nullptr;
    // Each round polls the HTTP threads, lets the list pass the download on, runs the texture
    // manager and then searches the list. The bytes go through two stages, so a finished download
    // alone is not yet the event awaited here.
    for (int k = 0; k < kMaxFrames && posted == nullptr; ++k) {
        LoadSave_PollHttpThreads();
        AsyncList_ProcessPass();  // delivers the download to its request
        Frame();
        // The whole list is searched, since other requests can stand ahead of the event. The state
        // is tested before process is called, and the loop stops at the first match so that no
        // further request is processed.
        for (HTTP_REQ_CONTEXT* r = AsyncList_Head(); r != nullptr && posted == nullptr; r = r->next) {
            int32_t found = -1;
            if (r->state == HTTP_REQ_DONE && r->process(r, r->userData, &found) == EVENT_OTHER_IMAGE_LOADED) {
                posted = DS_GetMap(found);
            }
        }
    }
    ASSERT_NE(posted, nullptr) << "no image-loaded event";
    EXPECT_EQ(posted->FindText("status")->real, 0.0);
    EXPECT_EQ(posted->FindText("id")->real, ext);
    EXPECT_EQ(Sprite_Get(ext)->frameCount, 2);
    ClearEvents();
}

// A native extension downloads a sprite through its runner table: the runner's own completion fills
// the sprite from the record it prepared (frames and origin) and reports event 60; its clean-up frees
// the record.
TEST_F(SpriteAddTest, ExtensionsDownloadSpritesThroughTheirRunnerTable)
{
    HttpPeer peer("extsprites");
    ASSERT_TRUE(peer.Start()) << peer.host().Log();
    ASSERT_TRUE(peer.Serve("strip.png", AsText(Fixture_EncodeRgbaPng(64, 32, Strip(64)))));
    const std::string url = peer.Url("/file/strip.png");
    HttpClient_Shutdown();
    // The extension library built beside the test programs, found by the system's search.
    Win32_InstallExtensionHooks();
    std::string path;
    // path receives the library's location, which the initialise hook is given next. The hook runs
    // before the library's function is defined and called.
    void* module = DLL_Load("test_extension.dll", &path);
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(Extension_CallInitialiseHook(module, path.c_str()));
    // One flag per argument: the first is a string and the other two are numbers, matching the
    // values in args below.
    const int32_t strings[] = {1, 0, 0};
    const int32_t fromUrl = DLL_Define("test_extension.dll", "ext_sprite_from_url", DLL_CALL_PLAIN, 3, strings, 0);
    ASSERT_GE(fromUrl, 0);

    // The arguments are the address, 2 frames and an x origin of 5. Slot 0 is only a placeholder
    // until the string is set, and that string is freed once the call has returned.
    RValue args[3] = {RValue_MakeUndefined(), RValue_MakeReal(2), RValue_MakeReal(5)};
    RValue_SetString(&args[0], url.c_str());
    RValue answer = RValue_MakeUndefined();
    DLL_Call(nullptr, nullptr, fromUrl, 3, args, &answer);
    RValue_Free(&args[0]);
    const int32_t index = static_cast<int32_t>(answer.real);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Sprite_Get(index)->frameCount, 0);
    HTTP_REQ_CONTEXT* download = AwaitFirstDownload();
    ASSERT_NE(download, nullptr) << "the download never ended";
    ASSERT_NO_FATAL_FAILURE(ExpectSpriteLoaded(download, index, url));
    download->cleanup(download);
    // The clean-up also clears the pointer to the freed record, so the request that still exists
    // cannot lead back to it.
    EXPECT_EQ(download->userData, nullptr);
    AsyncList_RemoveAndDelete(download);
    CSprite& sprite = *Sprite_Get(index);
    ASSERT_EQ(sprite.frameCount, 2);
    // The origin is checked before FramePixel, which sets it to zero. The 5 was passed in, while
    // the 7 is not among the arguments and so comes from the extension's side.
    EXPECT_EQ(sprite.xorigin, 5);
    EXPECT_EQ(sprite.yorigin, 7);
    EXPECT_EQ(FramePixel(sprite, 1), kBandWords[1]);
    ClearEvents();
    // The loaded library and the installed hooks would outlive this test, so both are put back to
    // an empty state.
    DLL_ResetForTests();
    DLL_InstallHooks(DllHooks{});
}

}  // namespace
