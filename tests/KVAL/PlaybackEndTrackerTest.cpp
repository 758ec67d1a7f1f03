// Tests of the playback-end tracker's count rule, resolving, dropping and flushing.
#include "KvalTestSupport.h"

#include "KVAL/src/KVALState.h"
#include "KVAL/src/PlaybackEndTracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives a playback-end tracker by hand: each test registers voices under a source index, reports
// stops by source name, resolves, and drains the ended records. The fixture's name table gives
// index 0 the name 11 and index 1 the name 12, and that is where reports and registrations meet.
// Both use the global state, so it is reset before and after each test.
class PlaybackEndTrackerTest : public testing::Test {
protected:
    void SetUp() override
    {
        Kval_ResetForTest();
        KVAL_State().SourceNames = {11, 12};
    }
    void TearDown() override { Kval_ResetForTest(); }

    std::vector<PlaybackEndRecord> Ended()
    {
        std::vector<PlaybackEndRecord> out;
        PlaybackEndRecord record;
        while (Tracker.PopEnded(&record)) {
            out.push_back(record);
        }
        return out;
    }

    PlaybackEndTracker Tracker;
};

TEST_F(PlaybackEndTrackerTest, StopAndMixerReportOfOneEndGiveOneRecord)
{
    Tracker.Register(0, 400001, 3);
    Tracker.MarkStopped(0);
    // Name 11 is reported twice on top of MarkStopped; the one registration may still give only
    // one record.
    std::vector<uint32_t> stopped = {11, 11};
    Tracker.OnSourcesStopped(stopped);
    EXPECT_TRUE(stopped.empty());
    Tracker.Resolve();
    const std::vector<PlaybackEndRecord> ended = Ended();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].VoiceId, 400001);
    EXPECT_EQ(ended[0].SoundId, 3);
    EXPECT_TRUE(ended[0].Stopped);
}

TEST_F(PlaybackEndTrackerTest, RecordsOfOneSourceEndOldestFirst)
{
    Tracker.Register(1, 400001, 3);
    Tracker.Register(1, 400002, 4);
    std::vector<uint32_t> stopped = {12};
    Tracker.OnSourcesStopped(stopped);
    Tracker.Resolve();
    std::vector<PlaybackEndRecord> ended = Ended();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].VoiceId, 400001);
    EXPECT_FALSE(ended[0].Stopped);
    // The call emptied the vector, so it is filled again for the second report, which ends the
    // newer voice.
    stopped = {12};
    Tracker.OnSourcesStopped(stopped);
    Tracker.Resolve();
    ended = Ended();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].VoiceId, 400002);
}

TEST_F(PlaybackEndTrackerTest, DroppedRecordLeavesNoPendingEntryBehind)
{
    Tracker.Register(0, 400001, 3);
    std::vector<uint32_t> stopped = {11};
    Tracker.OnSourcesStopped(stopped);
    Tracker.Drop(0, 400001);
    // The new voice reuses index 0, so a report left over from the dropped one would end 400002 in
    // Resolve.
    Tracker.Register(0, 400002, 3);
    Tracker.Resolve();
    EXPECT_TRUE(Ended().empty());
    EXPECT_EQ(Tracker.RecordCount(0), 1u);
}

TEST_F(PlaybackEndTrackerTest, FlushEndsEveryRecordAsStopped)
{
    Tracker.Register(0, 400001, 3);
    Tracker.Register(1, 400002, 5);
    // Only index 1 is marked, yet the flush must hand out both records as stopped.
    Tracker.MarkStopped(1);
    Tracker.FlushAll();
    const std::vector<PlaybackEndRecord> ended = Ended();
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_TRUE(ended[0].Stopped && ended[1].Stopped);
    Tracker.Resolve();
    EXPECT_TRUE(Ended().empty());
}

TEST_F(PlaybackEndTrackerTest, WithoutSourceTableNothingIsRecorded)
{
    KVAL_State().SourceNames.clear();
    Tracker.Register(0, 400001, 3);
    Tracker.MarkStopped(0);
    Tracker.Resolve();
    EXPECT_TRUE(Ended().empty());
}

}  // namespace
