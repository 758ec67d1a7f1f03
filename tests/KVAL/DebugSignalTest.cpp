// Tests of the debug signal: the double buffer's hand-over and the mixer's copy of each main mix.
#include "KvalTestSupport.h"

#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/DebugSignal.h"
#include "KVAL/src/DebugSignalBuffer.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A block of frames stereo frames, every sample value.
void Fill(AudioBuffer& block, int32_t frames, float value)
{
    // The block always gets two channels, so 2 * frames values cover it whole whatever the sample
    // order.
    block.Resize(2, frames);
    for (int32_t i = 0; i < 2 * frames; ++i) {
        block.Data()[i] = value;
    }
}

// The source block is a local that is gone on return, so whatever a test reads afterwards must
// come from the signal's own storage.
float Written(DebugSignalBuffer& signal, float value, int32_t frames = 4)
{
    AudioBuffer block;
    Fill(block, frames, value);
    signal.Write(block);
    return value;
}

TEST(DebugSignal, NothingWrittenReadsEmpty)
{
    DebugSignalBuffer signal;
    // Reading before the first write is allowed: it gives a block of no channels and no frames,
    // and still needs its ReleaseRead.
    const AudioBuffer& read = signal.AcquireRead();
    EXPECT_EQ(read.GetChannels(), 0);
    EXPECT_EQ(read.GetFrames(), 0);
    signal.ReleaseRead();
}

TEST(DebugSignal, HeldBufferIsNeverOverwritten)
{
    DebugSignalBuffer signal;
    Written(signal, 1.0f);
    Written(signal, 2.0f);
    const AudioBuffer& held = signal.AcquireRead();
    // Two writes without a read in between leave the newer block for the reader; 1.0 is simply
    // lost.
    EXPECT_EQ(held.Get(0, 0), 2.0f);
    Written(signal, 3.0f);
    Written(signal, 4.0f);  // both fill the other buffer
    // Channel 1, frame 3 is the last sample of a four-frame block, so an overwrite that reached
    // only the end would show too.
    EXPECT_EQ(held.Get(1, 3), 2.0f);
    signal.ReleaseRead();
    Written(signal, 5.0f);  // the same buffer again, then the swap
    const AudioBuffer& next = signal.AcquireRead();
    // The address settles it: 5.0 arrived because the reader moved to the other buffer, not
    // because the held one was rewritten.
    EXPECT_NE(&next, &held);
    EXPECT_EQ(next.Get(0, 0), 5.0f);
    signal.ReleaseRead();
}

TEST(DebugSignal, BlocksGrowAndShrinkInPlace)
{
    DebugSignalBuffer signal;
    // Each size comes twice because the reader changes buffers between rounds, so both buffers go
    // through the growth to 64 and the shrinking to 2.
    for (int32_t frames : {4, 4, 64, 64, 2, 2}) {
        Written(signal, float(frames), frames);
        const AudioBuffer& read = signal.AcquireRead();
        EXPECT_EQ(read.GetFrames(), frames);
        EXPECT_EQ(read.Get(1, frames - 1), float(frames));
        EXPECT_EQ(read.Get(2, 0), 0.0f);  // outside the block
        signal.ReleaseRead();
    }
}

TEST(DebugSignal, RacingReaderNeverSeesATornBlock)
{
    DebugSignalBuffer signal;
    // A block is in place before the writer starts, so the reader's first pass already has samples
    // to compare.
    Written(signal, 0.0f, 512);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        AudioBuffer block;
        for (int k = 1; k <= 20000; ++k) {
            // Value and length both follow from k, so either one gives away a mixture: k = 300
            // writes 256 + 44 = 300 frames of 300.0. A float holds whole numbers up to 20000
            // exactly.
            Fill(block, 256 + k % 256, float(k));
            signal.Write(block);
        }
        done = true;
    });
    int torn = 0, reads = 0;
    while (!done) {
        const AudioBuffer& read = signal.AcquireRead();
        const float first = read.Get(0, 0);
        for (int32_t i = 0; i < read.GetChannels() * read.GetFrames(); ++i) {
            torn += read.Data()[i] != first;
        }
        // Adds one when the length does not belong to the value. The opening block is exempt, as
        // its value 0 would call for 256 frames and it has 512.
        torn += read.GetFrames() != 256 + int(first) % 256 && first != 0.0f;
        signal.ReleaseRead();
        ++reads;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    // Without a single read the zero above would prove nothing.
    EXPECT_GT(reads, 0);
}

// The mixer's fixture with the engine record, which holds the debug flag.
class DebugMixTest : public KvalMixFixture {
protected:
    void SetUp() override
    {
        KvalMixFixture::SetUp();
        // The state holds a plain pointer; the fixture owns the record, so TearDown clears the
        // pointer before the member is destroyed.
        KVAL_State().Engine = Engine.get();
    }
    void TearDown() override
    {
        KVAL_DebugSignalFree();
        KVAL_State().Engine = nullptr;
        KvalMixFixture::TearDown();
    }

    // A new fixture is built for each test, so a debug flag set by one test is not carried into
    // the next through this record.
    std::unique_ptr<AudioEngine> Engine = std::make_unique<AudioEngine>();
};

TEST_F(DebugMixTest, EachMainMixIsPublishedInDebugMode)
{
    KVALDebugSignal read;
    EXPECT_EQ(KVAL_EngineReleaseDebugSignal(), 4);
    EXPECT_STREQ(KVAL_GetLastError(), "Debug mode is not enabled\n");
    EXPECT_EQ(KVAL_EngineAcquireDebugSignal(&read), 4);
    // Debug mode is still off here, yet the result is 3 and not 4: the pointer is checked before
    // the mode.
    EXPECT_EQ(KVAL_EngineAcquireDebugSignal(nullptr), 3);
    KVAL_EngineSetDebugMode(true);
    const std::vector<float> samples(64, 0.25f);
    MakeSource(MakeBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), samples.size() * 4));
    MixFloat(16);
    ASSERT_EQ(KVAL_EngineAcquireDebugSignal(&read), 0);
    EXPECT_EQ(read.Channels, 2);
    EXPECT_EQ(read.Frames, 16);
    // Index 31 is the right sample of the last of 16 interleaved frames, so the mono source
    // reached both the end of the block and the second channel at full level.
    EXPECT_EQ(read.Samples[2 * 15 + 1], 0.25f);
    EXPECT_EQ(KVAL_EngineReleaseDebugSignal(), 0);
    // Turned off, the rows refuse again.
    KVAL_EngineSetDebugMode(false);
    EXPECT_EQ(KVAL_EngineAcquireDebugSignal(&read), 4);
}

TEST_F(DebugMixTest, WithoutTheEngineRecordDebugModeStaysOff)
{
    KVAL_State().Engine = nullptr;
    KVAL_EngineSetDebugMode(true);
    KVALDebugSignal read;
    EXPECT_EQ(KVAL_EngineAcquireDebugSignal(&read), 4);
    const std::vector<float> samples(64, 0.25f);
    MakeSource(MakeBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), samples.size() * 4));
    MixFloat(16);
    // The record returns with its flag still off, so the earlier request was dropped and not kept
    // for later.
    KVAL_State().Engine = Engine.get();
    EXPECT_EQ(KVAL_EngineAcquireDebugSignal(&read), 4);
}

}  // namespace
