// The video player against a scripted source reader handing out real Media Foundation samples, and on a host-made file: states, clock, frames, sound and the loading and open failures.
#include "Files/Video/VideoPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "FakeSourceReader.h"
#include "HostVideoClip.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/RunAsync.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Video/VideoAudioOutput.h"
#include "Files/Video/VideoLibrary.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScratchFolder.h"

namespace {

// Drives the video player one game frame at a time, with Video_Update moving the clock and
// Video_ReadFrame fetching the picture, and checks pixels, states, console messages and events.
// Most tests script a fake reader on the stack, so the player must let go of it before it leaves
// scope, which is why loops over cases close or shut down the player at the end of each round.
// Events arrive through the real async list: an object's handler notes each type in g_videoEvents,
// and Events() delivers and collects them. The later tests play a real clip and try missing
// libraries.
constexpr int32_t kInternalObject = 4;
// One frame of the game in microseconds, and the media ticks (100 ns) it advances the clock by.
constexpr int64_t kFrameMicroseconds = 16000;
// 16000 microseconds at ten ticks each: 160000.
constexpr LONGLONG kFrameTicks = kFrameMicroseconds * 10;

// Lies outside the fixture because the handler that fills it is a lambda without captures.
std::vector<std::string> g_videoEvents;

// A 4 x 2 frame whose every pixel is B, G, R, X = shade, 1, 2, 0, rows of the given stride.
FakeSample Frame(LONGLONG time, uint8_t shade, size_t bytes = 32, LONGLONG duration = kFrameTicks)
{
    FakeSample s;
    s.stream = 0;
    s.time = time;
    s.duration = duration;
    s.bytes.assign(bytes, 0);
    // Stops before an incomplete pixel: with 31 bytes the last pixel starts at 28 and stays zero.
    // With 36 bytes the pattern runs on through the row padding.
    for (size_t i = 0; i + 3 < bytes; i += 4) {
        s.bytes[i] = shade;
        s.bytes[i + 1] = 1;
        s.bytes[i + 2] = 2;
    }
    return s;
}

// Builds the little of a game that the player needs to report to: a room, an object with a video
// event handler, an instance of it and a fixed frame time.
class VideoPlayerTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        Run_SetCurrentRoom(m_room);
        CObject* object = AddObject(0, "obj_video");
        // Runs when the async list delivers a video event. A missing map or type is noted as "?",
        // so a badly formed event still shows up in the comparison instead of being lost.
        const int32_t note = AddAction([](CInstance*, CInstance*) {
            CDS_Map* map = DS_GetMap(*Async_LoadSlot());
            RValue* type = map != nullptr ? map->FindText("type") : nullptr;
            g_videoEvents.push_back(type != nullptr ? RValue_StringText(type) : "?");
        });
        AddHandler(object, EVENT_OTHER, kVideoEvent, note);
        Object_LinkAll();
        Object_AddInternal(kInternalObject);
        ObjectLists_Init();
        MakeInstance(0, 0, 0);
        g_videoEvents.clear();
        // Must come before the binding below, which finds mfplat.dll only once it is loaded. Both
        // are fatal because no sample can be made without them.
        ASSERT_TRUE(Video_LoadLibraries()) << "Wine's mfplat.dll and mfreadwrite.dll load here";
        ASSERT_TRUE(FakeReader_BindPlatform());
        // Fixes the step, so that the clock moves by the same amount on each Video_Update however
        // fast the test runs.
        Run_GetClock().deltaTime = kFrameMicroseconds;
    }
    void TearDown() override
    {
        // The player goes first, so that events it may still queue are caught by the pass and the
        // clearing loop that follow, before the maps and object lists are destroyed.
        Video_Shutdown();
        AsyncList_ProcessPass();
        while (AsyncList_Head() != nullptr) {
            AsyncList_RemoveAndDelete(AsyncList_Head());
        }
        DS_DestroyAll();
        ObjectLists_Free();
        DispatchTest::TearDown();
    }
    // Delivers what is queued and returns what was seen since the last call, emptying the list.
    // Calling it without using the result throws away events a test does not care about, such as
    // video_start.
    static std::vector<std::string> Events()
    {
        AsyncList_ProcessPass();
        std::vector<std::string> seen = g_videoEvents;
        g_videoEvents.clear();
        return seen;
    }
    // Opens the fake reader with the samples; the player takes a reference.
    bool Open(FakeSourceReader& reader)
    {
        reader.AddRef();
        return VideoPlayer_OpenWithReader(&reader);
    }
    int32_t Read()
    {
        return Video_ReadFrame(m_pixels.data(), 4, 2);
    }

    // Room for 4 x 2 RGBA pixels. It is kept between reads, so after a read that brings nothing
    // new it still holds the earlier picture.
    std::vector<uint8_t> m_pixels = std::vector<uint8_t>(4 * 2 * 4, 0);
};

// Follows one player through its whole life. Each frame has its own shade, 10 for the first and 11
// for the second, so a pixel tells which frame is on show.
TEST_F(VideoPlayerTest, StatesFollowOpenPauseResumeAndClose)
{
    FakeSourceReader reader{FakeReaderSetup{}};
    for (int i = 0; i < 8; ++i) {
        reader.script.push_back(Frame(i * kFrameTicks, static_cast<uint8_t>(10 + i)));
    }
    ASSERT_TRUE(Open(reader));
    EXPECT_EQ(Events(), std::vector<std::string>{"video_start"});
    EXPECT_EQ(Video_GetStatus(), 2.0);
    // 10000000 ticks of 100 ns are 1000 milliseconds.
    EXPECT_EQ(Video_GetDuration(), 1000.0);
    EXPECT_EQ(Video_GetWidth(), 4.0);
    EXPECT_EQ(Video_GetHeight(), 2.0);
    EXPECT_EQ(Video_GetErrorState(), 0.0);

    EXPECT_EQ(Read(), kVideoFrameNew);
    // The source pixel is blue 10, green 1, red 2; as RGBA it becomes 2, 1, 10, 255. The unused
    // fourth byte is 0 in the source, so 255 shows that alpha is filled in.
    EXPECT_EQ(m_pixels[0], 2);
    EXPECT_EQ(m_pixels[2], 10) << "blue and red change places";
    EXPECT_EQ(m_pixels[3], 255);
    EXPECT_EQ(Read(), kVideoFrameSame) << "the shown frame is not used up yet";

    Video_Pause();
    EXPECT_EQ(Video_GetStatus(), 3.0);
    const double position = Video_GetPosition();
    // Two updates that would move a running clock by 320000 ticks, past the second frame. That
    // shade 11 still comes after resuming shows that they did not count.
    Video_Update();
    Video_Update();
    EXPECT_EQ(Read(), kVideoFrameSame) << "paused";
    Video_Resume();
    EXPECT_EQ(Video_GetStatus(), 2.0);
    Video_Update();
    EXPECT_EQ(Read(), kVideoFrameNew);
    EXPECT_EQ(m_pixels[2], 11) << "resumed from the next frame, not past the paused time";
    EXPECT_GT(Video_GetPosition(), position);

    Video_Close();
    // Closing only asks for the end: video_end is queued by the next Video_Update, not by the call
    // itself.
    EXPECT_TRUE(Events().empty());
    Video_Update();
    EXPECT_EQ(Events(), std::vector<std::string>{"video_end"});
    EXPECT_EQ(Video_GetErrorState(), -1.0);
    // The reader began at 1 and Open added one, so 1 means the player gave its reference back.
    EXPECT_EQ(reader.refs, 1) << "the reader is released";
    EXPECT_EQ(Read(), kVideoFrameFailed);

    // A closed player is opened again.
    FakeSourceReader second{FakeReaderSetup{}};
    second.script.push_back(Frame(0, 99));
    EXPECT_TRUE(Open(second));
    EXPECT_EQ(Events(), std::vector<std::string>{"video_start"});
}

// The file named in the second call need not exist, because the refusal comes before it is opened.
// The first video must go on playing untouched.
TEST_F(VideoPlayerTest, ASecondOpenWhilePlayingIsRefused)
{
    FakeSourceReader reader{FakeReaderSetup{}};
    ASSERT_TRUE(Open(reader));
    ConsoleCapture errors(&ErrorConsole);
    VideoPlayer_Open("another.ogv");
    EXPECT_TRUE(errors.Contains("Please close video player before attempting to play a new one\n"));
    EXPECT_EQ(Video_GetStatus(), 2.0);
}

// The two frames cover 320000 ticks and six game frames move the clock by 960000, so the end is
// passed in both cases. Without looping the player must end by itself, with no call to
// Video_Close.
TEST_F(VideoPlayerTest, EndOfStreamLoopsOrEnds)
{
    struct Case {
        bool loop;
        std::vector<std::string> events;
        double status;
    } const cases[] = {{true, {}, 2.0}, {false, {"video_end"}, 0.0}};
    for (const Case& c : cases) {
        FakeSourceReader reader{FakeReaderSetup{}};
        reader.script = {Frame(0, 1), Frame(kFrameTicks, 2)};
        ASSERT_TRUE(Open(reader));
        // Drops video_start, so the later comparison sees only what the end of the stream caused.
        Events();
        Video_SetLoop(c.loop ? 1.0 : 0.0);
        EXPECT_EQ(Video_IsLooping(), c.loop ? 1.0 : 0.0);
        for (int frame = 0; frame < 6; ++frame) {
            Read();
            Video_Update();
        }
        EXPECT_EQ(Events(), c.events) << c.loop;
        EXPECT_EQ(Video_GetStatus(), c.status) << c.loop;
        // A seek is the only way the fake reader starts over, so the recorded seeks tell a loop
        // from a stop.
        EXPECT_EQ(reader.seeks.empty(), !c.loop) << "a loop restarts at 0";
        Video_Close();
        // The close takes effect in this update; without it the player would still hold a reader
        // that is about to leave scope.
        Video_Update();
        Events();
    }
}

// Each stream reports its own end, and only that of the pictures may finish or restart the video.
// The sound's end is scripted between the first and second picture to tempt the player into doing
// either too early.
TEST_F(VideoPlayerTest, TheSoundTracksEndNeitherEndsNorLoopsThePictures)
{
    for (const bool loop : {false, true}) {
        FakeReaderSetup setup;
        setup.withSound = true;
        FakeSourceReader reader{setup};
        FakeSample soundEnd;
        // No bytes are set, so the reader hands out the end flag for stream 1 without a sample.
        soundEnd.stream = 1;
        soundEnd.flags = MF_SOURCE_READERF_ENDOFSTREAM;
        reader.script = {Frame(0, 1), soundEnd, Frame(kFrameTicks, 2), Frame(2 * kFrameTicks, 3)};
        ASSERT_TRUE(Open(reader));
        Events();
        Video_SetLoop(loop ? 1.0 : 0.0);
        // Three game frames reach the last picture without reading past it.
        int32_t lastShade = 0;
        // The reads happen at 0, 160000 and 320000 ticks, exactly when the three pictures start. A
        // further step could reach the real end of the script, and a looping player would then
        // seek rightly.
        for (int frame = 0; frame < 3; ++frame) {
            if (Read() == kVideoFrameNew) {
                lastShade = m_pixels[2];
            }
            Video_Update();
        }
        EXPECT_EQ(lastShade, 3) << loop << ": the pictures after the sound's end are shown";
        EXPECT_TRUE(reader.seeks.empty()) << loop << ": no restart at the sound's end";
        Video_Shutdown();
        Events();
    }
}

// Milliseconds become ticks by a factor of 10000, so 250 gives 2500000. A negative time is taken
// as 0, while a value that is not a number or does not fit in the tick range is refused before it
// reaches the reader.
TEST_F(VideoPlayerTest, SeeksOnlyWhereTheSourceCan)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        bool canSeek;
        double milliseconds;
        std::vector<LONGLONG> seeks;
        const char* message;
    } const cases[] = {
        {true, 250.0, {2500000}, nullptr},
        {true, -40.0, {0}, nullptr},
        {true, nan, {}, "Error seeking video"},
        {true, 1e300, {}, "Error seeking video"},
        {false, 250.0, {}, "Error seeking video (No capability)\n"},
    };
    for (const Case& c : cases) {
        FakeReaderSetup setup;
        setup.canSeek = c.canSeek;
        FakeSourceReader reader{setup};
        ASSERT_TRUE(Open(reader));
        ConsoleCapture errors(&ErrorConsole);
        Video_SeekTo(c.milliseconds);
        EXPECT_EQ(reader.seeks, c.seeks) << c.milliseconds;
        // A null message marks a seek that must succeed. The refused ones must leave the position
        // where it was, at 0.
        if (c.message != nullptr) {
            EXPECT_TRUE(errors.Contains(c.message)) << errors.Text();
            EXPECT_EQ(Video_GetPosition(), 0.0);
        } else {
            EXPECT_EQ(Video_GetPosition(), static_cast<double>(c.seeks[0]) / 10000.0);
        }
        Video_Shutdown();
    }
}

// Checks two things with one script: frames that are already over are skipped, and a sample too
// small for its picture is refused. A 4-pixel row needs 16 bytes, so a stride of 12 is too narrow;
// at stride 20 the second row ends at 20 + 16 = 36, so the last row needs no padding.
TEST_F(VideoPlayerTest, DueSamplesShowTheLastWholeFrame)
{
    struct Case {
        const char* what;
        int32_t stride;
        size_t bytes;
        int32_t result;
    } const cases[] = {
        {"three due samples show the last", 16, 32, kVideoFrameNew},
        {"last row short", 16, 31, kVideoFrameFailed},
        {"rows narrower than the width", 12, 32, kVideoFrameFailed},
        {"padded rows", 20, 36, kVideoFrameNew},
    };
    for (const Case& c : cases) {
        FakeReaderSetup setup;
        setup.stride = c.stride;
        FakeSourceReader reader{setup};
        // After the first frame the clock moves one game frame: three samples are due by then, the
        // last of them reaching past the clock; the one after it waits.
        const LONGLONG third = kFrameTicks / 3;
        reader.script = {Frame(0, 5, c.bytes, third), Frame(third, 6, c.bytes, third),
                         Frame(2 * third, 7, c.bytes, kFrameTicks - 2 * third), Frame(kFrameTicks, 8, c.bytes),
                         Frame(2 * kFrameTicks, 9, c.bytes)};
        ASSERT_TRUE(Open(reader));
        Read();
        Video_Update();
        // Wipes the first picture, so that what is found afterwards was written by the second
        // read.
        std::fill(m_pixels.begin(), m_pixels.end(), 0);
        EXPECT_EQ(Read(), c.result) << c.what;
        if (c.result == kVideoFrameNew) {
            EXPECT_EQ(m_pixels[2], 8) << c.what;
            EXPECT_EQ(m_pixels[4 * 4 + 2], 8) << c.what << ": second row read at the stride";
            // One sample was taken by the first read and three by the second; the fifth starts at
            // 320000, after the clock.
            EXPECT_EQ(reader.next, 4u) << c.what << ": the frame after the clock is not read yet";
        } else {
            // A written pixel has alpha 255, so a 0 here proves that the failed read left the
            // buffer alone.
            EXPECT_EQ(m_pixels[3], 0) << c.what << ": nothing written";
        }
        Video_Shutdown();
    }
}

// Two full blocks and 100 bytes more need three buffers, the last one partly filled. The sound
// stands before the picture in the script, so the player has to take it in on its way to the first
// frame.
TEST_F(VideoPlayerTest, SoundLongerThanABlockIsSplitOverFreeBuffers)
{
    // The common fixture does not start the audio system, so a test that plays sound starts and
    // stops it itself.
    Audio_InitKVAL();
    FakeReaderSetup setup;
    setup.withSound = true;
    FakeSourceReader reader{setup};
    FakeSample sound;
    sound.stream = 1;
    sound.bytes.assign(kVideoAudioBufferBytes * 2 + 100, 7);
    reader.script = {sound, Frame(0, 1)};
    EXPECT_EQ(Video_GetVolume(), 1.0) << "no video yet";
    ASSERT_TRUE(Open(reader));
    ASSERT_NE(Video_GetAudioOutput(), nullptr);
    EXPECT_EQ(Read(), kVideoFrameNew);
    VideoAudioOutput* output = Video_GetAudioOutput();
    // Fatal because the queue is used as an index from here on; a negative value means that there
    // is none.
    ASSERT_GE(output->queue, 0);
    EXPECT_EQ(Audio_QueueGetNumBuffers(output->queue), 3) << "three blocks for two and a bit blocks of sound";
    EXPECT_EQ(output->next, 3);
    EXPECT_EQ(output->free, kVideoAudioBuffers - 3);

    Video_SetVolume(0.25);
    // The volume reads as 0 whenever the voice is not playing, and whether it plays here can
    // differ between runs, so both answers are accepted.
    EXPECT_EQ(Video_GetVolume(), output->VoicePlaying() ? 0.25 : 0.0);
    Audio_SoundStop(output->voice);
    EXPECT_EQ(Video_GetVolume(), 0.0) << "the voice stopped";
    // The player goes before the audio system, since its sound output still has a queue there.
    Video_Shutdown();
    Audio_Quit();
}

// A missing file and one with unusable content must end alike: a message, no player left and no
// event, since a video that never started must not report an end.
TEST_F(VideoPlayerTest, OpenFailuresFreeThePlayerWithoutEvents)
{
    ScratchFolder folder("video");
    const std::string corrupt = folder / "corrupt.ogv";
    FILE* f = std::fopen(corrupt.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is no video at all", f);
    std::fclose(f);
    for (const std::string& path : {folder / "missing.ogv", corrupt}) {
        ConsoleCapture errors(&ErrorConsole);
        VideoPlayer_Open(path.c_str());
        EXPECT_TRUE(errors.Contains(" Error: ")) << errors.Text();
        EXPECT_TRUE(errors.Contains("Video player being freed\n")) << path;
        EXPECT_EQ(Video_GetPlayer(), nullptr);
        EXPECT_TRUE(Events().empty());
    }
}

// One pixel over the limit in width alone is enough. The reference passed in by Open must come
// back on this failing path too.
TEST_F(VideoPlayerTest, FrameSizesBeyondTheLargestTextureAreRefused)
{
    FakeReaderSetup setup;
    setup.width = kVideoMaxSide + 1;
    FakeSourceReader reader{setup};
    ConsoleCapture errors(&ErrorConsole);
    EXPECT_FALSE(Open(reader));
    EXPECT_TRUE(errors.Contains("Unable to retrieve frame size from video")) << errors.Text();
    EXPECT_EQ(Video_GetPlayer(), nullptr);
    EXPECT_EQ(reader.refs, 1) << "the reader is released";
    EXPECT_TRUE(Events().empty());
}

// The host-made clip played for real: Wine's source reader demuxes it through its GStreamer back end;
// compressed video (Theora in Ogg) fails there with an invalid media type, and raw 4:2:0 frames find
// no converter to RGB32.
class VideoRealClipTest : public VideoPlayerTest {
protected:
    static constexpr int32_t kClipWidth = kHostClipWidth;
    static constexpr int32_t kClipHeight = kHostClipHeight;
    // Enough game frames to play the one-second clip to its end at 16 ms a frame, with room.
    static constexpr int kMostSteps = 400;

    // The clip is looked for before the base fixture is set up, so a host without the tool skips
    // the test with nothing to undo.
    void SetUp() override
    {
        bool made = false;
        m_path = HostVideoClip_Path(&made);
        if (m_path.empty()) {
            GTEST_SKIP() << "no gst-launch-1.0 on the host (gstreamer1.0-tools)";
        }
        ASSERT_TRUE(made) << "the host's GStreamer did not make the clip (gstreamer1.0-plugins-base and -good)";
        VideoPlayerTest::SetUp();
        Audio_InitKVAL();
    }
    void TearDown() override
    {
        // TearDown runs after a skip as well. An empty path tells that the base fixture was never
        // set up and must not be taken down.
        if (!m_path.empty()) {
            VideoPlayerTest::TearDown();
            Audio_Quit();
        }
    }
    // The RGBA pixel at (x, y) of the last frame read.
    std::vector<uint8_t> Pixel(int32_t x, int32_t y) const
    {
        // Four bytes a pixel, row after row: (2, 2) starts at (2 * 64 + 2) * 4 = 520.
        const auto at = m_frame.begin() + (static_cast<ptrdiff_t>(y) * kClipWidth + x) * 4;
        return {at, at + 4};
    }

    std::string m_path;
    std::vector<uint8_t> m_frame = std::vector<uint8_t>(size_t{kClipWidth} * kClipHeight * 4, 0);
};

// Plays the clip as a game would, one update and one read per step, until the first event arrives.
// Exact counts depend on the decoder, so the pictures, the queued sound and the final position are
// checked against lower bounds.
TEST_F(VideoRealClipTest, PlaysAFileToItsEndWithPicturesAndSound)
{
    VideoPlayer_Open(m_path.c_str());
    ASSERT_NE(Video_GetPlayer(), nullptr);
    EXPECT_EQ(Events(), std::vector<std::string>{"video_start"});
    EXPECT_EQ(Video_GetStatus(), 2.0);
    EXPECT_EQ(Video_GetDuration(), 1000.0);
    EXPECT_EQ(Video_GetWidth(), kClipWidth);
    EXPECT_EQ(Video_GetHeight(), kClipHeight);

    ASSERT_EQ(Video_ReadFrame(m_frame.data(), kClipWidth, kClipHeight), kVideoFrameNew);
    // The bars run grey, yellow, cyan, green, magenta, red, blue across the upper two thirds.
    const int32_t barRow = HostVideoClip_BarRow([this](int32_t x, int32_t y) { return Pixel(x, y)[0]; });
    const std::vector<uint8_t> grey = Pixel(2, barRow);
    EXPECT_GT(grey[0], 150) << "the grey bar at the top or the bottom";
    EXPECT_EQ(grey[0], grey[1]) << "grey";
    EXPECT_EQ(grey[1], grey[2]) << "grey";
    EXPECT_EQ(grey[3], 255);
    // The middle of the sixth of seven bars: five and a half sevenths of the width, or 64 * 11 /
    // 14 = 50. Red and blue swapped would show up here, which the grey bar cannot reveal.
    const std::vector<uint8_t> red = Pixel(kClipWidth * 11 / 14, barRow);
    EXPECT_GT(red[0], 150) << "red lands in the red byte";
    EXPECT_LT(red[1], 30);
    EXPECT_LT(red[2], 30);
    VideoAudioOutput* output = Video_GetAudioOutput();
    ASSERT_NE(output, nullptr) << "the tone is a sound track";

    // Starts at 1 for the frame already read above.
    int newFrames = 1;
    int mostQueued = 0;
    double lastPosition = Video_GetPosition();
    bool forward = true;
    std::vector<std::string> events;
    // The clip needs about 63 steps of 16 ms; the limit of 400 only prevents an endless loop if
    // the end never comes.
    for (int step = 0; step < kMostSteps && events.empty(); ++step) {
        Video_Update();
        // The player frees the output when the video ends, so the saved pointer may be used only
        // while the player still reports one.
        if (Video_GetAudioOutput() != nullptr && output->queue >= 0) {
            mostQueued = std::max(mostQueued, Audio_QueueGetNumBuffers(output->queue));
        }
        const int32_t result = Video_ReadFrame(m_frame.data(), kClipWidth, kClipHeight);
        newFrames += result == kVideoFrameNew ? 1 : 0;
        // Once the reader is gone the position no longer belongs to the playing clip, so the last
        // value from before the end is kept for the check below.
        if (Video_GetPlayer()->reader != nullptr) {
            forward = forward && Video_GetPosition() >= lastPosition;
            lastPosition = Video_GetPosition();
        }
        events = Events();
    }
    EXPECT_EQ(events, std::vector<std::string>{"video_end"});
    EXPECT_GE(newFrames, 20) << "most of the 30 frames are shown at 60 game frames a second, past the sound's end";
    EXPECT_TRUE(forward) << "the position only moves on";
    EXPECT_GT(lastPosition, 900.0);
    EXPECT_GT(mostQueued, 0) << "decoded sound reaches the play queue";
    EXPECT_EQ(Video_GetErrorState(), -1.0);
    EXPECT_EQ(Video_GetAudioOutput(), nullptr) << "the sound track is freed at the end";
}

// Replaces the library loader with one that fails for a single name, once for each DLL. It needs
// no game around it, so it runs without the fixture.
TEST(VideoLibrary, AMissingDllDisablesPlaybackWithItsMessage)
{
    struct Case {
        const wchar_t* missing;
        const char* message;
    } const cases[] = {
        {L"mfplat.dll", "Unable to load mfplat.dll, disabling video playback\n"},
        {L"mfreadwrite.dll", "Unable to load mfreadwrite.dll, disabling video playback\n"},
    };
    // Static so that the loader lambda can read it without capturing anything.
    static const wchar_t* s_missing = nullptr;
    for (const Case& c : cases) {
        s_missing = c.missing;
        // Forgets the outcome of earlier loads, from other tests or the previous case; otherwise
        // the new loader might not be asked at all.
        Video_ResetLibraries();
        Video_SetLibraryLoader([](const wchar_t* name) -> HMODULE {
            return std::wstring(name) == s_missing ? nullptr : LoadLibraryW(name);
        });
        ConsoleCapture errors(&ErrorConsole);
        VideoPlayer_Open("clip.ogv");
        // The second attempt must stay silent. The whole captured text is compared, so a repeated
        // message would fail.
        VideoPlayer_Open("clip.ogv");
        EXPECT_EQ(errors.Text(), c.message) << "printed once";
        EXPECT_EQ(Video_GetLibraryState(), kVideoLibraryUnavailable);
        EXPECT_EQ(Video_GetPlayer(), nullptr);
    }
    // Puts real loading back and clears the failed state, so that tests running later in the same
    // process can play video.
    Video_SetLibraryLoader([](const wchar_t* name) { return LoadLibraryW(name); });
    Video_ResetLibraries();
}

}  // namespace
