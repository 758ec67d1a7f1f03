// Tests of the stream buffer queues: block formats, the free and filled lists under the release flags,
// the pool's growth and resizing, racing releases, and a streamed source parking on an empty queue.
#include "KvalTestSupport.h"

#include "KVAL/src/BufferQueue.h"
#include "KVAL/src/BufferQueuePool.h"
#include "KVAL/src/QueueBuffer.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/KvalBuffers.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"
#include "KVAL/src/RUZizeDO/Mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Counted in captured logs: once for each channel and byte pair that SetFormat refuses, and not at
// all for one it accepts.
constexpr char kFormatError[] = "Error: Failed to set buffer format\n";

// The pool is built after the base set-up and dropped before the base tear-down, so its queues
// exist only while the base fixture is up. A new pool for each test is also what makes the exact
// counts, such as 64 free queues, hold at the start of each one.
class BufferQueueTest : public KvalMixFixture {
protected:
    void SetUp() override
    {
        KvalMixFixture::SetUp();
        Pool = std::make_unique<BufferQueuePool>();
    }
    void TearDown() override
    {
        Pool.reset();
        KvalMixFixture::TearDown();
    }

    std::unique_ptr<BufferQueuePool> Pool;
};

TEST(QueueBufferTest, FormatsFollowChannelsAndSampleBytes)
{
    struct Row {
        int32_t Channels;
        int32_t Bytes;
        int32_t Format;
    };
    // A Format of -1 marks a pair that has no format. Both values decide: 8-byte samples are
    // accepted for two channels but refused for four, and three or five channels are refused even
    // at 2 bytes.
    const Row rows[] = {
        {1, 1, 0x1100},  {1, 2, 0x1101},   {2, 2, 0x1103},   {1, 4, 0x10010}, {2, 4, 0x10011}, {2, 8, 0x10013},
        {4, 2, 0x1205},  {6, 1, 0x120A},   {6, 2, 0x120B},   {7, 4, 0x120F},  {8, 2, 0x1211},  {3, 2, -1},
        {5, 2, -1},      {4, 8, -1},       {2, 3, -1},       {0, 2, -1},
    };
    uint8_t bytes[16] = {};
    for (const Row& row : rows) {
        // Made anew for each row, so the count below belongs to that row alone.
        KvalLogCapture log;
        QueueBuffer block(bytes, sizeof bytes, 7);
        block.SetFormat(48000, row.Channels, row.Bytes);
        EXPECT_EQ(block.GetFormat(), row.Format) << row.Channels << "x" << row.Bytes;
        // The frequency is stored even when the pair is refused.
        EXPECT_EQ(block.GetFrequency(), 48000u);
        EXPECT_EQ(log.Count(kFormatError), row.Format == -1 ? 1 : 0) << row.Channels << "x" << row.Bytes;
    }
}

TEST(QueueBufferTest, FillsResetsAndMovesItsMarkers)
{
    uint8_t bytes[64] = {};
    QueueBuffer block(bytes, sizeof bytes, 9);
    EXPECT_EQ(block.GetFormat(), -1);
    block.Advance(10);
    block.AddMarker(5, 1000);
    // 64 bytes less the 10 advanced leaves 54; the marker takes no room in the data.
    EXPECT_EQ(block.GetFree(), 54u);
    EXPECT_EQ(block.GetWritePointer(), bytes + 10);
    QueueBuffer moved(std::move(block));
    EXPECT_EQ(moved.GetUsed(), 10u);
    ASSERT_EQ(moved.GetMarkers().size(), 1u);
    EXPECT_EQ(moved.GetMarkers()[0], QueueBuffer::Marker(5, 1000));
    // The moved-from block is read on purpose: its markers must have gone to the new block, not
    // been copied.
    EXPECT_TRUE(block.GetMarkers().empty());
    moved.Reset();
    EXPECT_EQ(moved.GetUsed(), 0u);
    EXPECT_TRUE(moved.GetMarkers().empty());
    // Reset empties the block but keeps its buffer name, by which a queue finds the block again.
    EXPECT_EQ(moved.GetBufferName(), 9u);
}

TEST_F(BufferQueueTest, AFreshQueueHandsOutItsTwoHalvesThenNothing)
{
    BufferQueue* queue = Pool->Acquire();
    QueueBuffer* first = queue->PopFree();
    QueueBuffer* second = queue->PopFree();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The two blocks lie 16384 bytes apart and hold 16384 each, so they adjoin without
    // overlapping.
    EXPECT_EQ(second->GetData() - first->GetData(), 16384);
    EXPECT_EQ(first->GetFree(), 16384u);
    EXPECT_EQ(queue->PopFree(), nullptr);
    EXPECT_TRUE(kvalIsBuffer(first->GetBufferName()));
    EXPECT_TRUE(kvalIsBuffer(second->GetBufferName()));
    EXPECT_NE(first->GetBufferName(), second->GetBufferName());

    first->Advance(100);
    queue->PushFilled(first);
    EXPECT_EQ(queue->PopFilled(), first);
    EXPECT_EQ(first->GetUsed(), 100u);  // the source uploads it as filled
    EXPECT_EQ(queue->PopFilled(), nullptr);
    // A name that matches neither block changes nothing, so the free list stays empty while both
    // blocks are out.
    queue->ReturnByName(first->GetBufferName() + 1000);  // not of this queue
    EXPECT_EQ(queue->PopFree(), nullptr);
    queue->ReturnByName(first->GetBufferName());
    EXPECT_EQ(queue->PopFree(), first);
    // The fill is cleared on the way back through ReturnByName, not by PopFilled, which has to
    // leave the 100 bytes for the upload.
    EXPECT_EQ(first->GetUsed(), 0u);

    // Both blocks are out here. They are pushed second before first, so the order after
    // RecycleFilled shows that the filled list moves over front to back, with each block emptied.
    second->Advance(8);
    queue->PushFilled(second);
    first->Advance(8);
    queue->PushFilled(first);
    queue->RecycleFilled();
    EXPECT_EQ(queue->PopFilled(), nullptr);
    EXPECT_EQ(queue->PopFree(), second);
    EXPECT_EQ(second->GetUsed(), 0u);
    // PushFree appends: first is still listed from the recycling, so it comes out ahead of second.
    queue->PushFree(second);
    EXPECT_EQ(queue->PopFree(), first);
}

TEST_F(BufferQueueTest, AHalfReleasedQueueTakesNoMoreDataAndTheLastReleaseRecyclesIt)
{
    BufferQueue* queue = Pool->Acquire();
    EXPECT_FALSE(Pool->IsFree(queue));
    QueueBuffer* block = queue->PopFree();
    block->Advance(40);
    block->AddMarker(0, 0);
    // One side's bit alone only marks the queue; it stays out of the pool until the other side
    // lets go too.
    queue->Release(kQueueProducerReleased);
    EXPECT_EQ(queue->GetFlags(), kQueueProducerReleased);
    // With a release flag set, the block is emptied of data and markers instead of joining the
    // filled list.
    queue->PushFilled(block);
    EXPECT_EQ(queue->PopFilled(), nullptr);
    EXPECT_EQ(block->GetUsed(), 0u);
    EXPECT_TRUE(block->GetMarkers().empty());
    EXPECT_EQ(queue->PopFree(), nullptr);  // no more production
    EXPECT_EQ(Pool->FreeCount(), 63u);

    // This completes the pair, so the flags go back to 0 and the queue is listed as free: 63
    // becomes 64.
    queue->Release(kQueueConsumerReleased);
    EXPECT_EQ(queue->GetFlags(), 0u);
    EXPECT_EQ(Pool->FreeCount(), 64u);
    EXPECT_TRUE(Pool->IsFree(queue));
    // A repeated release lists nothing twice.
    queue->Release(kQueueConsumerReleased);
    EXPECT_EQ(Pool->FreeCount(), 64u);
    queue->ClearFlag1();
    // Acquire takes from the front, so the 63 queues not yet used come before the recycled one.
    for (int i = 0; i < 63; ++i) {
        EXPECT_NE(Pool->Acquire(), queue);
    }
    EXPECT_EQ(Pool->Acquire(), queue);  // at the back of the free list
}

TEST_F(BufferQueueTest, TheEndFlagIsSetAndClearedWithoutRecycling)
{
    BufferQueue* queue = Pool->Acquire();
    queue->Release(kQueueEnded);
    EXPECT_EQ(queue->GetFlags(), kQueueEnded);
    EXPECT_NE(queue->PopFree(), nullptr);  // the end does not stop production of the last block
    queue->ClearFlag1();
    EXPECT_EQ(queue->GetFlags(), 0u);
    // Both bits in one call recycle the queue just as two separate releases do.
    queue->Release(kQueueBothReleased);
    EXPECT_EQ(queue->GetFlags(), 0u);
    EXPECT_EQ(Pool->FreeCount(), 64u);
    // One block was popped above and never handed back, yet two come out now: recycling returns
    // blocks that were still out.
    EXPECT_NE(queue->PopFree(), nullptr);
    EXPECT_NE(queue->PopFree(), nullptr);
}

TEST_F(BufferQueueTest, TheSixtyFifthAcquireMakesANewQueue)
{
    EXPECT_EQ(Pool->Size(), 64u);
    std::vector<BufferQueue*> taken;
    for (int i = 0; i < 65; ++i) {
        taken.push_back(Pool->Acquire());
    }
    EXPECT_EQ(Pool->Size(), 65u);
    EXPECT_EQ(Pool->FreeCount(), 0u);
    EXPECT_NE(taken[64]->PopFree(), nullptr);
    // A queue added by growth joins the free list on release like the first 64.
    taken[64]->Release(kQueueBothReleased);
    EXPECT_EQ(Pool->FreeCount(), 1u);
}

TEST_F(BufferQueueTest, RacingReleasesReturnTheQueueOnce)
{
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        BufferQueue* queue = Pool->Acquire();
        std::atomic<int> ready{0};
        // Each thread spins until both have arrived, so the two releases run as close together as
        // possible. Exactly one of them must see the pair complete.
        auto release = [&](uint32_t flag) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            queue->Release(flag);
        };
        std::thread producer(release, kQueueProducerReleased);
        std::thread consumer(release, kQueueConsumerReleased);
        producer.join();
        consumer.join();
        // 63 would mean that neither thread recycled the queue, 65 that both did. Released queues
        // go to the back, so 300 rounds over 64 queues use each one at least four times.
        ASSERT_EQ(Pool->FreeCount(), 64u) << round;
        ASSERT_EQ(queue->GetFlags(), 0u) << round;
    }
}

TEST_F(BufferQueueTest, ResizeSparesQueuesInUse)
{
    BufferQueue* a = Pool->Acquire();
    BufferQueue* b = Pool->Acquire();
    QueueBuffer* block = a->PopFree();
    // 62 of the 64 queues are free and are destroyed. The target of 1 is not reached, because two
    // are still held.
    Pool->Resize(1);
    // Only free queues go; the two in use stay and are not listed as free.
    EXPECT_EQ(Pool->Size(), 2u);
    EXPECT_EQ(Pool->FreeCount(), 0u);
    EXPECT_FALSE(Pool->IsFree(a));
    EXPECT_FALSE(Pool->IsFree(b));
    block->Advance(4);
    a->PushFilled(block);  // the queue is still alive
    EXPECT_EQ(a->PopFilled(), block);

    b->Release(kQueueBothReleased);
    EXPECT_TRUE(Pool->IsFree(b));
    Pool->Resize(1);
    EXPECT_EQ(Pool->Size(), 1u);
    EXPECT_EQ(Pool->FreeCount(), 0u);  // b went, a is in use

    // Growing adds 4 - 1 = 3 queues, all free, and leaves the one in use alone.
    Pool->Resize(4);
    EXPECT_EQ(Pool->Size(), 4u);
    EXPECT_EQ(Pool->FreeCount(), 3u);
    EXPECT_FALSE(Pool->IsFree(a));
    a->Release(kQueueBothReleased);
    EXPECT_EQ(Pool->FreeCount(), 4u);
}

// A streamed source that runs out of blocks waits while its queue has neither the end nor the
// producer's release, and stops once it has either; stopping releases the consumer's side.
class StreamParkingTest : public BufferQueueTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(StreamParkingTest, AStarvedStreamParksThenStopsOnTheReleaseFlag)
{
    BufferQueue* queue = Pool->Acquire();
    uint32_t source = 0;
    kvalGenSources(1, &source);
    kvalSourcei(source, AL_SOURCE_TYPE, int32_t(AL_STREAMING));
    kvalSourcePtr(source, AL_SOURCE_BUFFER_QUEUE, queue);
    QueueBuffer* block = queue->PopFree();
    block->SetFormat(48000, 1, 2);
    std::memset(block->GetWritePointer(), 0x10, 64);
    block->Advance(64);
    queue->PushFilled(block);
    // The test does the upload by hand: it takes the filled block, loads its bytes under the
    // block's own buffer name and queues that name on the source. The name is what later leads the
    // played buffer back to its block.
    QueueBuffer* filled = queue->PopFilled();
    kvalBufferData(filled->GetBufferName(), uint32_t(filled->GetFormat()), filled->GetData(),
                   int32_t(filled->GetUsed()), int32_t(filled->GetFrequency()));
    const uint32_t name = filled->GetBufferName();
    kvalSourceQueueBuffers(source, 1, &name);
    kvalSourcePlay(source);
    // The calls above know the source by its number; the record is looked up so that BufferNewData
    // can be called and the state read directly.
    ALsource* record = nullptr;
    for (ALsource* candidate : Context->Sources) {
        if (candidate->Name == source) {
            record = candidate;
        }
    }
    ASSERT_NE(record, nullptr);
    record->BufferNewData();
    ASSERT_EQ(record->State, AL_PLAYING);

    // The block holds 64 / 2 = 32 mono frames, so it runs out within this advance. With neither
    // flag set, the source waits instead of stopping.
    Mixer_AdvanceSources(Device, 64);
    EXPECT_EQ(record->State, AL_PENDING);  // parked for data
    QueueBuffer* untouched = queue->PopFree();
    EXPECT_NE(untouched, filled);
    EXPECT_EQ(queue->PopFree(), filled);  // the played block came back by name, behind the other
    queue->PushFree(untouched);
    queue->PushFree(filled);

    queue->Release(GetParam());
    // The flag alone does not stop the source; this next look for data finds it, stops the source
    // and detaches the queue.
    record->BufferNewData();
    EXPECT_EQ(record->State, AL_STOPPED);
    EXPECT_EQ(record->Queue, nullptr);
    // With only the end flag, stopping adds the consumer's bit but the pair is incomplete, so the
    // queue waits for the producer. In the other case the producer's bit was already there, and
    // stopping recycled the queue at once.
    if (GetParam() == kQueueEnded) {
        EXPECT_EQ(queue->GetFlags(), kQueueEnded | kQueueConsumerReleased);
        EXPECT_FALSE(Pool->IsFree(queue));
        queue->Release(kQueueProducerReleased);  // the decoding task ends
    }
    EXPECT_EQ(queue->GetFlags(), 0u);
    EXPECT_TRUE(Pool->IsFree(queue));
    EXPECT_EQ(Pool->FreeCount(), 64u);
}

INSTANTIATE_TEST_SUITE_P(EndOrProducerRelease, StreamParkingTest, testing::Values(kQueueEnded, kQueueProducerReleased));

}  // namespace
