// The audio tick on the real library (the silent device without an endpoint): the events of ended voices, released queue ranges, loaded groups and the system status, quiet frames, and texts the library logs from its threads.
#include "AudioTestSupport.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Audio_Platform.h"
#include "Harness/ConsoleCapture.h"
#include "KVAL/src/KVAL.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Frames of a sound that plays out within a few ticks, and of one that outlasts a test.
constexpr uint32_t kShortFrames = 2400;
// This is 4 seconds at 48000 frames a second, longer than the 3 second wait, while the short sound
// lasts 50 ms. An end seen within one wait therefore cannot be the long sound playing out.
constexpr uint32_t kLongFrames = 48000 * 4;
// How long a test waits for the device to reach a voice's end.
constexpr int kWaitMilliseconds = 3000;

// The number and the order of the keys follow TakeAudioEvents, so the result can be compared as a
// whole string.
std::string Ended(int32_t voice, int32_t sound, int stopped)
{
    return "80 sound_id=" + std::to_string(voice) + " asset_id=" + std::to_string(sound) +
           " was_stopped=" + std::to_string(stopped);
}

int32_t Play(int32_t sound)
{
    AudioPlaySoundParams params;
    params.sound = sound;
    return Audio_SoundPlay(&params);
}

using AudioTickTest = AudioFixture;

TEST_F(AudioTickTest, AVoiceThatPlaysOutAndOneThatIsStoppedEachPostOneEndEvent)
{
    // Both sounds are registered before the start, as AddTone expects.
    const int32_t shortSound = AddTone("snd_short", kShortFrames);
    const int32_t longSound = AddTone("snd_long", kLongFrames);
    Start();
    // The group's load event is taken here; otherwise it would be the first thing the wait for the
    // voice's end returns.
    Audio_Tick();
    EXPECT_EQ(TakeAudioEvents(), std::vector<std::string>{"72 type=audiogroup_load group_id=0"})
        << "the default group is loaded at the start";

    const int32_t shortVoice = Play(shortSound);
    ASSERT_GE(shortVoice, KVAL_INSTANCE_BASE);
    EXPECT_EQ(TickUntilEvents(kWaitMilliseconds), std::vector<std::string>{Ended(shortVoice, shortSound, 0)});

    const int32_t longVoice = Play(longSound);
    ASSERT_GE(longVoice, KVAL_INSTANCE_BASE);
    // A tick while the voice is still playing must report nothing, so the event below can only
    // come from the stop.
    Audio_Tick();
    EXPECT_TRUE(TakeAudioEvents().empty());
    Audio_SoundStop(longVoice);
    // The end may be noticed some ticks after the stop, hence the wait. The last value is 1 here
    // and was 0 for the voice that played out.
    EXPECT_EQ(TickUntilEvents(kWaitMilliseconds), std::vector<std::string>{Ended(longVoice, longSound, 1)});
    Audio_Tick();
    EXPECT_TRUE(TakeAudioEvents().empty()) << "one event per voice";
    EXPECT_TRUE(Capture->Warnings().empty()) << Capture->Warnings().front();
}

TEST_F(AudioTickTest, AFrameWithNothingToReportPostsAndPrintsNothing)
{
    // The round without a group comes first, since a sound registered with the library is there
    // from then on in this test.
    for (bool withGroup : {false, true}) {
        if (withGroup) {
            AddTone("snd_quiet", kShortFrames);
        }
        Start();
        Audio_Tick();
        // The first tick may report the loaded group, one event with a group and none without.
        // Taking it here leaves the three frames below with nothing to say.
        const size_t groupEvents = TakeAudioEvents().size();
        EXPECT_EQ(groupEvents, withGroup ? 1u : 0u);
        for (int frame = 0; frame < 3; ++frame) {
            Audio_Tick();
            Audio_SubTick();
        }
        EXPECT_TRUE(TakeAudioEvents().empty()) << "group " << withGroup;
        EXPECT_TRUE(Capture->Warnings().empty()) << Capture->Warnings().front();
        EXPECT_TRUE(Capture->Errors().empty());
        Audio_Quit();
        // The quit left the state at quit, and the next round has to register its sound before a
        // start, so the state is set back by hand.
        g_AudioState = AUDIO_STATE_NOT_STARTED;
    }
}

TEST_F(AudioTickTest, ReleasedQueueRangesPostTheirEventsAndGiveBackTheirBuffersUse)
{
    Start();
    constexpr int32_t kRangeBytes = 960;
    struct Case {
        int32_t usesBefore;  // the buffer's use count before the release; -1: the buffer was deleted
        int32_t usesAfter;
        bool belowZeroMessage;
    };
    // A count of 2 drops to 1 without a message. A count of 0 drops to -1 and prints one. When the
    // buffer has been deleted there is no count to lower, and the event must still come.
    const Case cases[] = {{2, 1, false}, {0, -1, true}, {-1, 0, false}};
    for (const Case& c : cases) {
        const int32_t buffer = Buffer_Create(kRangeBytes, buffer_fixed, 1);
        ASSERT_GE(buffer, 0);
        std::vector<uint8_t> samples(kRangeBytes, 0);
        int32_t queue = -1;
        ASSERT_EQ(KVAL_QueueCreate(0, 48000, 0, true, &queue), 0);
        int32_t voice = -1;
        // The library plays from samples, and the buffer id only travels along to come back in the
        // event. That lets the third row delete the buffer while its range is still queued;
        // samples lives until the end of the round.
        ASSERT_EQ(KVAL_QueueBuffer(queue, samples.data(), buffer, 0, kRangeBytes, &voice), 0);
        if (c.usesBefore < 0) {
            Buffer_Delete(buffer);
        } else {
            // The count is written directly, so each row starts from a known number whatever the
            // queueing did to it.
            Buffer_Get(buffer)->refCount = c.usesBefore;
        }
        ConsoleCapture errors(&ErrorConsole);
        // Freeing the queue releases its unplayed range, and the event marks this with
        // queue_shutdown=1.
        ASSERT_EQ(KVAL_QueueFree(queue), 0);
        Audio_GenerateQueueEvents();
        EXPECT_EQ(TakeAudioEvents(), std::vector<std::string>{"74 queue_id=" + std::to_string(queue) + " buffer_id=" +
                                                               std::to_string(buffer) + " queue_shutdown=1"})
            << "uses " << c.usesBefore;
        if (c.usesBefore >= 0) {
            EXPECT_EQ(Buffer_Get(buffer)->refCount, c.usesAfter);
            // The rows leave the count at 1 or -1, so it is put back to 0 before the buffer is
            // deleted.
            Buffer_Get(buffer)->refCount = 0;
            Buffer_Delete(buffer);
        }
        EXPECT_EQ(errors.Contains("Decrementing buffer ref count to less than zero\n"), c.belowZeroMessage);
        Audio_Tick();
        EXPECT_TRUE(TakeAudioEvents().empty()) << "announced once";
    }
    EXPECT_TRUE(Capture->Warnings().empty()) << Capture->Warnings().front();
}

TEST_F(AudioTickTest, TheSystemStatusEventSaysWhetherAudioIsAvailable)
{
    struct Case {
        bool disabled;
        bool started;
        const char* status;
        std::vector<std::string> warnings;
    };
    // The event is posted in all three rows, even when audio is not available. In the last row the
    // warning names Audio_EngineIsAvailable, the wrapper through which the status is asked for.
    const Case cases[] = {
        {false, true, "available", {}},
        {true, false, "unavailable", {}},
        {false, false, "unavailable", {"Warning: Prevented call into an uninitialised kval from Audio_EngineIsAvailable\n"}},
    };
    for (const Case& c : cases) {
        g_AudioState = AUDIO_STATE_NOT_STARTED;
        Audio_SetDisabled(c.disabled);
        if (c.started) {
            Start();
        }
        // This comes after the optional start, so the warnings compared below stem from posting
        // the event alone.
        Capture->Clear();
        Audio_PostSystemStatusEvent();
        EXPECT_EQ(TakeAudioEvents(),
                  std::vector<std::string>{std::string("75 event_type=audio_system_status status=") + c.status});
        EXPECT_EQ(Capture->Warnings(), c.warnings) << c.status;
        if (c.started) {
            Audio_Quit();
        }
    }
}

TEST_F(AudioTickTest, TextsLoggedOffTheMainThreadWaitForTheNextTick)
{
    Start();
    ConsoleCapture errors(&ErrorConsole);
    std::thread worker([] {
        Audio_PlatformLog(KVAL_LOG_ERROR, "from a worker %s %d\n");
        Audio_PlatformLog(KVAL_LOG_INFO, "worker note\n");
    });
    // After the join both texts have been logged, so the checks below look at texts that are
    // waiting and not at ones still to come.
    worker.join();
    EXPECT_TRUE(Capture->Warnings().empty()) << "script warnings only on the main thread";
    EXPECT_FALSE(errors.Contains("worker note"));
    // The tick prints the waiting texts from the main thread: the error becomes a script warning,
    // and the note goes to the console only. The "%s %d" in the first one must not be taken as a
    // format.
    Audio_Tick();
    EXPECT_EQ(Capture->Warnings(), std::vector<std::string>{"from a worker %s %d\n"}) << "printed unchanged";
    EXPECT_TRUE(errors.Contains("worker note\n"));
    Capture->Clear();
    // On the main thread nothing waits: the warning is there without a tick in between.
    Audio_PlatformLog(KVAL_LOG_WARNING, "on the main thread\n");
    EXPECT_EQ(Capture->Warnings(), std::vector<std::string>{"on the main thread\n"});
}

TEST_F(AudioTickTest, QuitFromAnotherThreadLeavesTheEndToTheMainThread)
{
    Start();
    std::thread reporter([] { Audio_Quit(); });
    // The join makes sure that the other thread's quit has returned before the state is read. The
    // library must still be running then, and only the quit on this thread ends it.
    reporter.join();
    EXPECT_EQ(g_AudioState, AUDIO_STATE_RUNNING);
    EXPECT_TRUE(Audio_EngineIsAvailable());
    Audio_Quit();
    EXPECT_EQ(g_AudioState, AUDIO_STATE_QUIT);
}

TEST_F(AudioTickTest, LibraryThreadsRunUntilJoinedAndAlignedBlocksComeZeroed)
{
    // The counter is atomic because the library's thread raises it while the test reads it.
    struct Worker {
        void* handle = nullptr;
        std::atomic<int> loops{0};
    };
    const KVALThreadFunctions& threads = Audio_PlatformThreadFunctions();
    Worker worker;
    threads.Create(
        &worker.handle,
        [](void* argument) {
            auto* self = static_cast<Worker*>(argument);
            // The thread ends only when it sees the stop request, so its function has to keep
            // asking. The short sleep keeps the loop from taking a whole processor.
            while (!Audio_PlatformThreadFunctions().ShouldStop(self->handle)) {
                ++self->loops;
                Audio_PlatformThreadFunctions().Sleep(1);
            }
        },
        &worker);
    ASSERT_NE(worker.handle, nullptr);
    // Waiting for the first pass makes sure that the join meets a thread that is really in its
    // loop.
    while (worker.loops.load() == 0) {
        threads.Sleep(1);
    }
    // No separate stop call is made: the join itself asks the thread to stop and waits for it. The
    // counter must then stand still over the next 5 ms.
    threads.Join(worker.handle);
    const int loops = worker.loops.load();
    threads.Sleep(5);
    EXPECT_EQ(worker.loops.load(), loops) << "the thread ended before the join returned";

    constexpr size_t kAlignment = 64;
    constexpr size_t kBytes = 4096;
    const KVALAllocatorFunctions& memory = Audio_PlatformAllocatorFunctions();
    // Each round fills its block with 0xAB before freeing it. If a later round gets the same
    // memory back, the old bytes would show unless the allocator clears them.
    for (int round = 0; round < 4; ++round) {
        auto* block = static_cast<uint8_t*>(memory.AllocAligned(kAlignment, kBytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kAlignment, 0u);
        size_t nonZero = 0;
        for (size_t i = 0; i < kBytes; ++i) {
            nonZero += block[i] != 0;
        }
        EXPECT_EQ(nonZero, 0u) << "round " << round;
        std::fill(block, block + kBytes, uint8_t(0xAB));
        memory.Free(block);
    }
}

}  // namespace
