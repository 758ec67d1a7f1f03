// Tests of stream decoding tasks and audio groups: a compressed sound through a task against the
// whole decode, a seek right after the start, the workers' hand-out and messages, shut-down, and
// groups loading on their thread and unloading once silent.
#include "VoiceTestSupport.h"

#include "KVAL/src/AudioGroupManager.h"
#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/BufferQueue.h"
#include "KVAL/src/BufferQueuePool.h"
#include "KVAL/src/DecodeTask.h"
#include "KVAL/src/DecodeTaskManager.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/QueueBuffer.h"
#include "KVAL/src/SoundAsset.h"
#include "KVAL/src/VorbisMemoryStream.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"

#include "Harness/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 44100;  // one second, mono
constexpr double kTwoPi = 6.283185307179586;
// The limit only bounds a failing run, as WaitFor returns as soon as its condition holds.
constexpr int kWaitSteps = 400;     // 5 ms each: two seconds for a worker or a load thread

// A mono tone the host's encoder turns into Ogg Vorbis once per run.
std::string ToneBytes()
{
    // Two bytes per frame make 88200 bytes of headerless 16-bit samples, which is why the encoder
    // has to be told the rate, width and channel count.
    std::string bytes(size_t(kFrames) * 2, '\0');
    for (int32_t i = 0; i < kFrames; ++i) {
        const auto value = int16_t(std::lround(9000.0 * std::sin(kTwoPi * 440.0 * i / kRate)));
        std::memcpy(&bytes[size_t(i) * 2], &value, 2);
    }
    return bytes;
}

// The encoded tone is made once for the suite and shared through two static pointers. A null
// Folder means there is no encoder and the tests skip; a null Ogg with a Folder means the encoding
// failed and they fail.
class DecodeTaskTest : public KvalVoiceFixture {
protected:
    static void SetUpTestSuite()
    {
        if (!ScratchFolder::Exists("Z:\\usr\\bin\\oggenc")) {
            return;
        }
        Folder = new ScratchFolder("decode");
        Folder->WriteFile("tone.raw", ToneBytes());
        // Both results are written under a temporary name and renamed, so a file that exists is
        // also complete. The steps are chained with &&, so "done" appears only after tone.ogg is
        // in place.
        const std::string script = "cd '" + ScratchFolder_HostPath(Folder->Path()) +
                                   "' && /usr/bin/oggenc -Q -r -B 16 --raw-endianness 0 -C 1 -R 44100 -o tone.tmp "
                                   "tone.raw && mv tone.tmp tone.ogg && echo > done.tmp && mv done.tmp done";
        if (ScratchFolder_RunHostShell(script, *Folder / "done")) {
            Ogg = new std::string(ScratchFolder::ReadFile(*Folder / "tone.ogg"));
        }
    }
    static void TearDownTestSuite()
    {
        delete Ogg;
        Ogg = nullptr;
        delete Folder;
        Folder = nullptr;
    }
    void SetUp() override
    {
        if (!Folder) {
            GTEST_SKIP() << "no oggenc on the host (vorbis-tools)";
        }
        ASSERT_NE(Ogg, nullptr) << "the host's encoder did not finish";
        KvalVoiceFixture::SetUp();
    }
    void TearDown() override
    {
        // TearDown runs after a skipped SetUp as well, and in that case the base fixture was never
        // set up.
        if (Folder) {
            KvalVoiceFixture::TearDown();
        }
    }

    // A compressed in-memory asset of the tone (prepared for a task when its group is loaded).
    int32_t AddCompressed(int32_t group = 0) { return AddSound(*Ogg, 102, group, "tone"); }

    // A voice made ready for a task on the first source, without starting it.
    AudioNoise* ReadyVoice(int32_t soundId)
    {
        // The voice is initialised but not played, so no worker gets a task for it and the test
        // can step its own task on this thread.
        AudioNoise* voice = Audio_GetSoundSourceToPlay(soundId, 1.0f);
        voice->Init(AudioPlayRequest::ForSound(soundId, 1.0f, false));
        return voice;
    }

    // Steps the task on this thread, taking each filled block as the source would.
    static std::string DrainTask(DecodeTask& task)
    {
        std::string out;
        // The step limit keeps a task that never finishes from hanging the test; the output then
        // comes out too short or too long and the comparison fails.
        for (int step = 0; step < 10000 && !task.IsDone(); ++step) {
            task.Step();
            BufferQueue* queue = task.GetQueue();
            while (QueueBuffer* block = queue->PopFilled()) {
                out.append(reinterpret_cast<const char*>(block->GetData()), size_t(block->GetUsed()));
                // A drained block is emptied and handed back, so the task has free blocks to fill
                // on its next step.
                block->Reset();
                queue->PushFree(block);
            }
            // The end flag is looked at only after the filled blocks are taken, so the last chunk
            // is not left behind in the queue.
            if ((queue->GetFlags() & kQueueEnded) != 0) {
                break;
            }
        }
        return out;
    }

    static std::string WholeDecode()
    {
        QueueBuffer* whole = VorbisMemoryStream::DecodeAll(Ogg->data(), Ogg->size());
        // The bytes are copied out before the decoded buffer is given back, so the string does not
        // depend on it.
        std::string bytes(reinterpret_cast<const char*>(whole->GetData()), size_t(whole->GetUsed()));
        VorbisMemoryStream::FreeDecoded(whole);
        return bytes;
    }

    template <typename Done>
    static bool WaitFor(Done done)
    {
        for (int i = 0; i < kWaitSteps; ++i) {
            if (done()) {
                return true;
            }
            KVAL_Sleep(5);
        }
        // One last check after the final sleep, so a condition met during those 5 ms still counts.
        return done();
    }

    static ScratchFolder* Folder;
    static std::string* Ogg;
};

ScratchFolder* DecodeTaskTest::Folder = nullptr;
std::string* DecodeTaskTest::Ogg = nullptr;

TEST_F(DecodeTaskTest, CompressedSoundThroughATaskEqualsTheWholeDecode)
{
    const int32_t sound = AddCompressed();
    EXPECT_EQ(Sound(sound)->CompressedSize, Ogg->size());
    EXPECT_EQ(Sound(sound)->BufferName, 0);  // no buffer: it plays through a task
    DecodeTask task(Sound(sound), ReadyVoice(sound));
    const std::string streamed = DrainTask(task);
    EXPECT_EQ(streamed.size(), size_t(kFrames) * 2);
    // EXPECT_TRUE on the comparison keeps a failure from printing two strings of 88200 bytes.
    EXPECT_TRUE(streamed == WholeDecode());
}

TEST_F(DecodeTaskTest, DecodeOnLoadGivesOneBufferOfTheWholeSound)
{
    KvalLogCapture log;
    // With 103 in place of AddCompressed's 102 the same bytes are decoded while being added, so
    // the sound has a buffer at once and its voice is not streamed.
    const int32_t sound = AddSound(*Ogg, 103, 0, "tone");
    EXPECT_GT(Sound(sound)->BufferName, 0);
    EXPECT_EQ(log.Count("Decoding tone...\n"), 1);
    const int32_t voice = Play(sound);
    EXPECT_NE(voice, -1);
    EXPECT_FALSE(Voice(voice)->Streamed);
}

TEST_F(DecodeTaskTest, SeekPostedRightAfterTheStartComesBeforeTheFirstChunk)
{
    const int32_t sound = AddCompressed();
    AudioNoise* voice = ReadyVoice(sound);
    DecodeTask task(Sound(sound), voice);
    constexpr int32_t kSeekFrame = 22050;
    // The command is posted before the first Step. The half frame keeps the time clear of the
    // frame's edge: 22050.5 / 44100 still truncates to frame 22050 after a small rounding error,
    // where an exact 22050 might fall to 22049.
    task.Command({kDecodeSeek, (kSeekFrame + 0.5) / kRate});
    const std::string streamed = DrainTask(task);
    // Two bytes per frame put the seek point at byte 44100. Equality from the first byte on shows
    // that nothing from the start of the sound was decoded ahead of the seek.
    EXPECT_TRUE(streamed == WholeDecode().substr(size_t(kSeekFrame) * 2));
}

TEST_F(DecodeTaskTest, StreamedVoicePlaysFromItsWorker)
{
    const int32_t sound = AddCompressed();
    const int32_t id = Play(sound);
    ASSERT_NE(id, -1);
    AudioNoise* voice = Voice(id);
    EXPECT_TRUE(voice->Streamed);
    // The source starts once a worker filled its queue.
    EXPECT_TRUE(WaitFor([&] {
        MixBlock(256);
        return SourceState(voice) == AL_PLAYING;
    }));
    EXPECT_EQ(voice->GetPitch(), 1.0f);
}

TEST_F(DecodeTaskTest, FiveTasksOnFourWorkersAndMessagesByVoice)
{
    const int32_t sound = AddCompressed();
    DecodeTaskManager& manager = Engine->GetDecoder();
    ASSERT_EQ(manager.WorkerCount(), 4u);
    std::vector<int32_t> ids;
    for (int i = 0; i < 5; ++i) {
        // The voice lives for one pass of the loop while its task stays with the manager, so from
        // here on the task is addressed by its VoiceId alone.
        AudioNoise voice;
        voice.VoiceId = 500 + i;
        voice.SourceIndex = 0;
        voice.Loop = true;  // never finishes on its own
        manager.Submit(std::make_unique<DecodeTask>(Sound(sound), &voice));
        ids.push_back(voice.VoiceId);
    }
    // The first four tasks spread over the four workers and the fifth goes back to worker 0, which
    // gives loads of 2, 1, 1 and 1.
    EXPECT_EQ(manager.LoadOf(0), 2u);
    EXPECT_EQ(manager.LoadOf(1), 1u);
    EXPECT_EQ(manager.LoadOf(3), 1u);

    KvalLogCapture log;
    // An id that no task carries is logged and otherwise ignored.
    manager.PostMessage(999, {kDecodeStop, 1.0});
    EXPECT_EQ(log.Count("Error: Could not find decoding task for sound with id 999\n"), 1);
    manager.PostMessage(ids[4], {kDecodeStop, 1.0});
    const std::string warning =
        "Warning: Message for sound with id 504 was rejected as it has finished and is waiting to deinitialise\n";
    // The stop is handled on the worker's thread at some later moment. The loop-state message is
    // only a probe, repeated until the manager answers that task 504 has finished; the task must
    // not be collected before that, or its id would be unknown.
    EXPECT_TRUE(WaitFor([&] {
        manager.PostMessage(ids[4], {kDecodeLoopState, 1.0});
        return log.Count(warning) > 0;
    }));
    const std::vector<std::unique_ptr<DecodeTask>> finished = manager.TakeFinished();
    // The other four tasks loop and were sent no stop, so exactly one can be waiting here.
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0]->GetVoiceId(), ids[4]);
    EXPECT_EQ(finished[0]->GetState(), DecodeState::Finished);
}

TEST_F(DecodeTaskTest, StoppedWorkersGiveEveryQueueBack)
{
    const int32_t sound = AddCompressed();
    BufferQueuePool& pool = Engine->GetQueuePool();
    const size_t free = pool.FreeCount();
    std::vector<int32_t> ids = {Play(sound), Play(sound)};
    // Each streamed voice takes one queue from the pool for as long as it plays.
    EXPECT_EQ(pool.FreeCount(), free - 2);
    for (int32_t id : ids) {
        Audio_StopSoundNoise(Voice(id), true);  // the sources let go at once
    }
    Engine->GetDecoder().StopWorkers();
    // The count is read without waiting, so StopWorkers has to have ended the tasks and returned
    // their queues by the time it returns.
    EXPECT_EQ(pool.FreeCount(), free);
    // The manager can be started again after a stop and comes back with its full set of workers.
    Engine->GetDecoder().EnsureWorkers();
    EXPECT_EQ(Engine->GetDecoder().WorkerCount(), 4u);
}

class AudioGroupTest : public DecodeTaskTest {
protected:
    void SetUp() override
    {
        DecodeTaskTest::SetUp();
        // GTEST_SKIP leaves only the function it stands in, so the base SetUp returns here
        // normally and the skip has to be asked for before the engine state is touched.
        if (IsSkipped()) {
            return;
        }
        KVAL_State().Groups = new AudioGroupManager();
        Groups = KVAL_State().Groups;
        // Ids are given in order of creation: "default" becomes 0 and "music" 1, the numbers used
        // throughout the tests below.
        Groups->Create("default", nullptr);
        Groups->Create("music", "music.dat");
    }

    // Ticks until the group reaches the state or the wait runs out.
    bool TickUntil(int32_t id, AudioGroupState state)
    {
        // The load thread does not change the state by itself; Tick does. Polling without ticking
        // would wait for nothing. The id must exist, as the result of Find is used unchecked.
        return WaitFor([&] {
            Groups->Tick();
            return Groups->Find(id)->State == state;
        });
    }

    AudioGroupManager* Groups = nullptr;
};

TEST_F(AudioGroupTest, GroupLoadsOnItsThreadAndTurnsLoadedOnALaterTick)
{
    EXPECT_FALSE(Groups->Load(1, 42));  // no members yet
    // A member of a group that is not loaded is registered without a buffer, and the group can be
    // loaded from now on.
    const int32_t sound = AddTone(4800, 1);
    EXPECT_EQ(Sound(sound)->BufferName, 0);
    EXPECT_EQ(Groups->GetLoadProgress(0), 100.0);
    EXPECT_TRUE(Groups->IsLoaded(0));
    EXPECT_TRUE(Groups->Load(1, 42));
    // A second request during the load is refused and leaves the first one running.
    EXPECT_FALSE(Groups->Load(1, 42));
    // No Tick has run since Load, so the group is still Loading however quickly its thread gets
    // through the file.
    EXPECT_EQ(Groups->Find(1)->State, AudioGroupState::Loading);
    EXPECT_EQ(Groups->GetLoadProgress(1), 0.0);
    EXPECT_EQ(Play(sound), -1);
    ASSERT_TRUE(TickUntil(1, AudioGroupState::Loaded));
    // A finished load is reported once; after that the queue answers -1.
    EXPECT_EQ(Groups->PopLoaded(), 1);
    EXPECT_EQ(Groups->PopLoaded(), -1);
    EXPECT_EQ(Groups->GetLoadProgress(1), 100.0);
    EXPECT_GT(Sound(sound)->BufferName, 0);
    // A member added to a loaded group is prepared at once.
    const int32_t late = AddTone(480, 1);
    EXPECT_GT(Sound(late)->BufferName, 0);
    EXPECT_NE(Play(sound), -1);
}

TEST_F(AudioGroupTest, UnloadWaitsForAFadingVoice)
{
    const int32_t sound = AddTone(48000, 1);
    ASSERT_TRUE(Groups->Load(1, 42));
    ASSERT_TRUE(TickUntil(1, AudioGroupState::Loaded));
    AudioNoise* voice = Voice(Play(sound));
    ASSERT_NE(voice, nullptr);
    MixBlock(256);
    // The default group cannot be unloaded.
    EXPECT_FALSE(Groups->Unload(0));
    ASSERT_TRUE(Groups->Unload(1));
    // Unload does not cut the voice off but starts its fade, so the buffer has to outlive the next
    // Tick.
    EXPECT_TRUE(voice->Stopping);
    Groups->Tick();
    EXPECT_EQ(Groups->Find(1)->State, AudioGroupState::Unloading);
    EXPECT_GT(Sound(sound)->BufferName, 0);
    // The fade advances only as blocks are mixed. Eight blocks, 2048 frames, are the limit for it
    // to end.
    for (int i = 0; i < 8 && SourceState(voice) != AL_STOPPED; ++i) {
        MixBlock(256);
    }
    // The stopped voice has to be released before the Tick, which otherwise still finds a voice on
    // the group's sound and keeps waiting.
    Audio_ReleaseStoppedVoices();
    Groups->Tick();
    EXPECT_EQ(Groups->Find(1)->State, AudioGroupState::Unloaded);
    EXPECT_EQ(Sound(sound)->BufferName, -1);
    EXPECT_EQ(Sound(sound)->Data, nullptr);  // it pointed into the group's file, freed next
    // The number passed to Load comes back once the group is gone, a single time; 0 means there is
    // none left.
    EXPECT_EQ(Groups->PopReleasedContext(), 42u);
    EXPECT_EQ(Groups->PopReleasedContext(), 0u);
}

TEST_F(AudioGroupTest, UnloadWaitsForALiveDecodingTask)
{
    const int32_t sound = AddCompressed(1);
    ASSERT_TRUE(Groups->Load(1, 7));
    ASSERT_TRUE(TickUntil(1, AudioGroupState::Loaded));
    AudioNoise* voice = Voice(Play(sound));
    ASSERT_NE(voice, nullptr);
    ASSERT_TRUE(Groups->Unload(1));
    Audio_StopSoundNoise(voice, true);
    EXPECT_FALSE(voice->Active);
    Groups->Tick();
    // The voice is silent, but its task may still read the group's data.
    EXPECT_EQ(Groups->Find(1)->State, AudioGroupState::Unloading);
    DecodeTaskManager& manager = Engine->GetDecoder();
    // TakeFinished hands the finished tasks over and the dropped result destroys them. Only then
    // does the manager stop counting a task for the group, and the next Tick may free its data.
    EXPECT_TRUE(WaitFor([&] {
        manager.TakeFinished();
        return !manager.HasTaskForGroup(1);
    }));
    Groups->Tick();
    EXPECT_EQ(Groups->Find(1)->State, AudioGroupState::Unloaded);
    EXPECT_EQ(Sound(sound)->CompressedData, nullptr);
}

TEST_F(AudioGroupTest, EmptyingTheManagerJoinsLoadsAndRestartsIds)
{
    AddTone(4800, 1);
    ASSERT_TRUE(Groups->Load(1, 1));
    // The load is still under way, so Clear has to wait for its thread before the group it writes
    // to is destroyed.
    Groups->Clear();
    EXPECT_EQ(Groups->Find(1), nullptr);
    // Numbering starts again at 0, so ids kept from before a Clear may name other groups
    // afterwards.
    EXPECT_EQ(Groups->Create("again", nullptr)->Id, 0);
    EXPECT_STREQ(Groups->GetName(5), "<undefined>");
}

}  // namespace
