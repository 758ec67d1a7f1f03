// Tests of the device layer's source and buffer calls: states, parameters, offsets and loop points,
// queueing, streamed parking and resuming, sync starts and buffer deletion.
#include "KvalTestSupport.h"

#include "KVAL/src/KVALScopedLock.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/KvalBuffers.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Exercises the source and buffer calls by name, then checks the records behind those names
// directly. Tests often force a record's State or call BufferNewData themselves, so that each
// transition happens at a known point. Playing first makes a source pending; BufferNewData moves
// it to playing once it has data, and the context's ActiveSources set shows whether it is being
// mixed. An error waits until kvalGetError reads it, so one read can cover several calls.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// A 2 s mono buffer at 100 Hz: 200 frames.
constexpr int32_t kRate = 100;
constexpr uint32_t kFrames = 200;

class SourceTest : public KvalMixFixture {
protected:
    uint32_t NewSource()
    {
        uint32_t name = 0;
        kvalGenSources(1, &name);
        return name;
    }
    // Searches the context's own list, so a deleted name gives nullptr even while its record waits
    // to be reused.
    ALsource* Record(uint32_t name)
    {
        for (ALsource* source : Context->Sources) {
            if (source->Name == name) {
                return source;
            }
        }
        return nullptr;
    }
    // Buffers point at the caller's samples instead of copying them, so each sample array has to
    // outlive its buffer. Growing the outer vector moves the inner ones without moving their
    // storage, which keeps earlier pointers valid.
    uint32_t NewBuffer(uint32_t frames = kFrames)
    {
        Samples.emplace_back(frames, int16_t(1000));
        uint32_t name = 0;
        kvalGenBuffers(1, &name);
        kvalBufferData(name, AL_FORMAT_MONO16, Samples.back().data(), int32_t(frames * 2), kRate);
        return name;
    }
    bool Active(uint32_t name) { return Context->ActiveSources.count(Record(name)) != 0; }
    int32_t Geti(uint32_t name, uint32_t parameter)
    {
        int32_t value = -12345;
        kvalGetSourcei(name, parameter, &value);
        return value;
    }
    float Getf(uint32_t name, uint32_t parameter)
    {
        // A getter that fails without writing leaves this value, and the unknown-parameter row
        // expects to see it.
        float value = -12345.0f;
        kvalGetSourcef(name, parameter, &value);
        return value;
    }
    std::vector<std::vector<int16_t>> Samples;
};

// Each row forces a state on a fresh source, makes one call and compares the result. TargetState
// starts as AL_PAUSED, so a row that expects AL_PLAYING shows that the call wrote it.
TEST_F(SourceTest, StateChangesFollowTheStateTable)
{
    enum Call { Play, Pause, Stop, Fade };
    const struct {
        uint32_t From;
        // Goes into Gain, the level already reached, not TargetGain. A playing source at 0 has
        // nothing left to fade, so the fade stops it at once instead of passing through
        // AL_STOPPING.
        float AppliedGain;
        Call What;
        uint32_t To;
        uint32_t Pending;
        bool Mixed;
        // True when the fade call itself stopped the source: at gain 0, paused or pending. An
        // initial source has nothing to stop, so it stays false.
        bool StoppedNow;
    } rows[] = {
        {AL_INITIAL, 1, Play, AL_PENDING, AL_PLAYING, false, false},
        {AL_STOPPED, 1, Play, AL_PENDING, AL_PLAYING, false, false},
        {AL_PAUSED, 1, Play, AL_PLAYING, AL_PAUSED, true, false},
        {AL_PENDING, 1, Play, AL_PENDING, AL_PLAYING, false, false},
        {AL_STOPPING, 1, Play, AL_STOPPING, AL_PAUSED, true, false},
        {AL_PLAYING, 1, Pause, AL_PAUSED, AL_PAUSED, false, false},
        {AL_PENDING, 1, Pause, AL_PENDING, AL_PAUSED, false, false},
        {AL_PLAYING, 1, Stop, AL_STOPPED, AL_PAUSED, false, false},
        {AL_INITIAL, 1, Stop, AL_INITIAL, AL_PAUSED, false, false},
        {AL_PLAYING, 1, Fade, AL_STOPPING, AL_PAUSED, true, false},
        {AL_PLAYING, 0, Fade, AL_STOPPED, AL_PAUSED, false, true},
        {AL_PAUSED, 1, Fade, AL_STOPPED, AL_PAUSED, false, true},
        {AL_PENDING, 1, Fade, AL_STOPPED, AL_PAUSED, false, true},
        {AL_INITIAL, 1, Fade, AL_INITIAL, AL_PAUSED, false, false},
    };
    for (const auto& row : rows) {
        const uint32_t name = NewSource();
        ALsource* source = Record(name);
        source->State = row.From;
        source->TargetState = AL_PAUSED;
        source->Gain = row.AppliedGain;
        // Forcing State bypasses the calls that keep the set in step, so it is filled by hand. A
        // paused source is left out, which makes its row prove that play puts it back.
        if (row.From == AL_PLAYING || row.From == AL_STOPPING) {
            Context->ActiveSources.insert(source);
        }
        bool stoppedNow = false;
        switch (row.What) {
        case Play: kvalSourcePlay(name); break;
        case Pause: kvalSourcePause(name); break;
        case Stop: kvalSourceStop(name); break;
        case Fade: kvalSourceStopFade(name, &stoppedNow); break;
        }
        EXPECT_EQ(source->State, row.To) << row.From << " call " << row.What;
        EXPECT_EQ(source->TargetState, row.Pending) << row.From << " call " << row.What;
        EXPECT_EQ(Active(name), row.Mixed) << row.From << " call " << row.What;
        EXPECT_EQ(stoppedNow, row.StoppedNow) << row.From << " call " << row.What;
        EXPECT_EQ(kvalGetError(), AL_NO_ERROR);
    }
}

TEST_F(SourceTest, PlayTakesTheListenerMaskAndTickTimeAndPlayvStartsAllInOneLock)
{
    const uint32_t names[2] = {NewSource(), NewSource()};
    Context->PlayListenerMask = 4;
    KVAL_State().TickTime = 777;
    {
        // Held here, as the mixer would: both change inside the one call anyway.
        KVALScopedLock lock(Context->Lock);
        // This thread already holds the context lock, so any lock the call takes on it has to be
        // re-entrant.
        kvalSourcePlayv(2, names);
    }
    for (uint32_t name : names) {
        EXPECT_EQ(Record(name)->State, AL_PENDING);
        EXPECT_EQ(Record(name)->ListenerMask, 4u);
        // Both sources carry the tick's time instead of a clock reading of their own, so sources
        // started together share one start.
        EXPECT_EQ(Record(name)->StartTime, 777);
        EXPECT_TRUE(Record(name)->FirstMix);
    }
}

TEST_F(SourceTest, ParametersKeepTheirRangesAndRefuseNaN)
{
    const struct {
        uint32_t Parameter;
        float Value;
        uint32_t Error;
        // What a fresh source reads afterwards: the new value if it was accepted, the default if
        // refused, such as pitch 1.0 after -0.5. A byte offset is accepted without error but still
        // reads 0.
        float ReadBack;
    } rows[] = {
        {AL_PITCH, 0.0f, AL_NO_ERROR, 0.0f},
        {AL_PITCH, -0.5f, AL_INVALID_VALUE, 1.0f},
        {AL_PITCH, kNaN, AL_INVALID_VALUE, 1.0f},
        {AL_CONE_INNER_ANGLE, 360.0f, AL_NO_ERROR, 360.0f},
        {AL_CONE_OUTER_ANGLE, 361.0f, AL_INVALID_VALUE, 360.0f},
        {AL_MIN_GAIN, 1.5f, AL_INVALID_VALUE, 0.0f},
        {AL_MAX_GAIN, 0.25f, AL_NO_ERROR, 0.25f},
        {AL_CONE_OUTER_GAIN, kNaN, AL_INVALID_VALUE, 0.0f},
        {AL_REFERENCE_DISTANCE, 5.0f, AL_NO_ERROR, 5.0f},
        {AL_ROLLOFF_FACTOR, -1.0f, AL_INVALID_VALUE, 1.0f},
        {AL_MAX_DISTANCE, 50.0f, AL_NO_ERROR, 50.0f},
        {AL_DOPPLER_FACTOR, 1.5f, AL_INVALID_VALUE, 1.0f},
        {AL_GAIN, -1.0f, AL_INVALID_VALUE, 1.0f},
        {AL_BYTE_OFFSET, 64.0f, AL_NO_ERROR, 0.0f},
        {AL_SEC_OFFSET, kNaN, AL_INVALID_VALUE, 0.0f},
        {0x9999, 1.0f, AL_INVALID_ENUM, -12345.0f},
    };
    for (const auto& row : rows) {
        const uint32_t name = NewSource();
        kvalSourcef(name, row.Parameter, row.Value);
        EXPECT_EQ(kvalGetError(), row.Error) << std::hex << row.Parameter << " " << row.Value;
        EXPECT_EQ(Getf(name, row.Parameter), row.ReadBack) << std::hex << row.Parameter;
        // The unknown parameter fails in the getter as well; reading the error here keeps it out
        // of the next check.
        kvalGetError();
    }
    const struct {
        uint32_t Parameter;
        int32_t Value;
        // The result depends on the call as well as the value: AL_PITCH is valid through the float
        // call but an invalid enum here. A distance model of 0x7777 raises nothing on a source,
        // while kvalDistanceModel checks its range.
        uint32_t Error;
    } integerRows[] = {
        {AL_LOOPING, 2, AL_INVALID_VALUE},       {AL_SOURCE_RELATIVE, 1, AL_NO_ERROR},
        {AL_BUFFER_NOTIFICATIONS, -1, AL_INVALID_VALUE}, {AL_SOURCE_TYPE, 0x1234, AL_INVALID_VALUE},
        {AL_SOURCE_TYPE, int32_t(AL_STREAMING), AL_NO_ERROR}, {AL_DISTANCE_MODEL, 0x7777, AL_NO_ERROR},
        {AL_SOURCE_SYNC_LEADER, 9999, AL_INVALID_VALUE},  {AL_PITCH, 1, AL_INVALID_ENUM},
    };
    for (const auto& row : integerRows) {
        kvalSourcei(NewSource(), row.Parameter, row.Value);
        EXPECT_EQ(kvalGetError(), row.Error) << std::hex << row.Parameter << " " << row.Value;
    }
    // Integer reads truncate and saturate.
    const uint32_t name = NewSource();
    kvalSourcef(name, AL_REFERENCE_DISTANCE, 2.75f);
    EXPECT_EQ(Geti(name, AL_REFERENCE_DISTANCE), 2);
    // The default maximum distance does not fit below the int32_t limit, so the read clamps it;
    // converting an out-of-range float directly would be undefined in C++.
    EXPECT_EQ(Geti(name, AL_MAX_DISTANCE), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Geti(name, AL_SOURCE_SYNC_LEADER), -1);
    EXPECT_EQ(kvalGetError(), AL_NO_ERROR);
}

TEST_F(SourceTest, UnknownNamesAreIgnoredBySettersAndRefusedByGettersPointerAndFlush)
{
    kvalSourcef(4242, AL_GAIN, 0.5f);
    kvalSourcei(4242, AL_LOOPING, 1);
    kvalSource3f(4242, AL_POSITION, 1, 2, 3);
    kvalSourced(4242, AL_LOOP_END, 1.0);
    kvalSourcePlay(4242);
    kvalSourceStop(4242);
    const uint32_t buffer = NewBuffer();
    kvalSourceQueueBuffers(4242, 1, &buffer);
    // One read covers the seven calls above, since an error from any of them would still be
    // waiting.
    EXPECT_EQ(kvalGetError(), AL_NO_ERROR);
    float f = 0;
    int32_t i = 0;
    kvalGetSourcef(4242, AL_GAIN, &f);
    EXPECT_EQ(kvalGetError(), AL_INVALID_NAME);
    kvalGetSourcei(4242, AL_LOOPING, &i);
    EXPECT_EQ(kvalGetError(), AL_INVALID_NAME);
    kvalSourcePtr(4242, AL_SOURCE_BUS, nullptr);
    EXPECT_EQ(kvalGetError(), AL_INVALID_NAME);
    kvalSourceFlush(4242);
    EXPECT_EQ(kvalGetError(), AL_INVALID_NAME);
    // These names exist, so the errors now come from the arguments: a null output is an invalid
    // value, and gain through the three-float call is an invalid enum.
    kvalGetSourcef(NewSource(), AL_GAIN, nullptr);
    EXPECT_EQ(kvalGetError(), AL_INVALID_VALUE);
    kvalSource3f(NewSource(), AL_GAIN, 1, 2, 3);
    EXPECT_EQ(kvalGetError(), AL_INVALID_ENUM);
}

TEST_F(SourceTest, StatesReadTogetherMatchTheOneByOneReadsAndSkipUnknownNames)
{
    const uint32_t idle = NewSource();
    const uint32_t playing = NewSource();
    const uint32_t deleted = NewSource();
    kvalSourcei(playing, AL_BUFFER, int32_t(NewBuffer()));
    kvalSourcePlay(playing);
    Record(playing)->BufferNewData();
    kvalDeleteSources(1, &deleted);
    // Unknown names stand both between and after the known ones, so the read has to carry on past
    // a miss. Their slots keep the -1 they started with.
    const uint32_t names[] = {idle, deleted, playing, 4242};
    int32_t states[] = {-1, -1, -1, -1};
    kvalGetSourceStatev(4, names, states);
    EXPECT_EQ(kvalGetError(), AL_INVALID_NAME);
    EXPECT_EQ(states[0], Geti(idle, AL_SOURCE_STATE));
    EXPECT_EQ(states[2], Geti(playing, AL_SOURCE_STATE));
    EXPECT_NE(states[0], states[2]);
    EXPECT_EQ(states[1], -1);
    EXPECT_EQ(states[3], -1);
    // The first two names still include the deleted one, so the call fails; the first name alone
    // succeeds.
    kvalGetSourceStatev(2, names, states);
    EXPECT_EQ(kvalGetError(), AL_INVALID_NAME);
    kvalGetSourceStatev(1, names, states);
    EXPECT_EQ(kvalGetError(), AL_NO_ERROR);
}

TEST_F(SourceTest, GainOfAFadingSourceIsIgnoredAndBufferOnlyChangesWhenIdle)
{
    const uint32_t name = NewSource();
    const uint32_t first = NewBuffer();
    const uint32_t second = NewBuffer();
    kvalSourcei(name, AL_BUFFER, int32_t(first));
    kvalSourcef(name, AL_GAIN, 0.5f);
    ALsource* source = Record(name);
    EXPECT_EQ(source->TargetGain, 0.5f);
    source->State = AL_STOPPING;
    // A stopping source is on its way to silence, and a new gain must not raise its target again.
    // The call is ignored without an error, unlike the buffer change below, which is refused.
    kvalSourcef(name, AL_GAIN, 1.0f);
    EXPECT_EQ(source->TargetGain, 0.5f);
    EXPECT_EQ(kvalGetError(), AL_NO_ERROR);
    source->State = AL_PLAYING;
    kvalSourcei(name, AL_BUFFER, int32_t(second));
    EXPECT_EQ(kvalGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(source->Buffer, kvalFindBuffer(first));
    source->State = AL_STOPPED;
    source->BuffersProcessed = 3;
    // Name 0 detaches the buffer, and the processed count goes from 3 back to 0 with it.
    kvalSourcei(name, AL_BUFFER, 0);
    EXPECT_EQ(source->Buffer, nullptr);
    EXPECT_EQ(source->BuffersProcessed, 0);
    EXPECT_EQ(Geti(name, AL_BUFFER), 0);
}

// Deleting frees the name and record for reuse without resetting the settings. Code that generates
// a source must therefore set whatever it depends on, because pitch and looping may come from the
// previous user.
TEST_F(SourceTest, ARegeneratedSourceKeepsItsNameAndSettings)
{
    const uint32_t name = NewSource();
    kvalSourcef(name, AL_PITCH, 1.5f);
    kvalSourcei(name, AL_LOOPING, 1);
    kvalDeleteSources(1, &name);
    EXPECT_EQ(Record(name), nullptr);
    kvalSourcef(name, AL_PITCH, 0.25f);  // a free source is unknown: ignored
    EXPECT_EQ(NewSource(), name);
    EXPECT_EQ(Getf(name, AL_PITCH), 1.5f);
    EXPECT_EQ(Geti(name, AL_LOOPING), 1);
    EXPECT_NE(NewSource(), name);

    // A deleted source that was playing is never mixed from the free list.
    const uint32_t playing = NewSource();
    kvalSourcei(playing, AL_BUFFER, int32_t(NewBuffer()));
    kvalSourcePlay(playing);
    Record(playing)->BufferNewData();
    ASSERT_TRUE(Active(playing));
    // Taken before the delete, because Record finds nothing afterwards. The record stays readable
    // since it is kept for reuse.
    ALsource* record = Record(playing);
    kvalDeleteSources(1, &playing);
    EXPECT_EQ(Context->ActiveSources.count(record), 0u);
    EXPECT_EQ(record->State, AL_STOPPED);
}

TEST_F(SourceTest, OffsetsAndLoopPointsAreHeldInsideTheBuffer)
{
    // Inside this test the enumerator Samples hides the fixture's member of the same name;
    // NewBuffer still uses the member.
    enum What { Seconds, Samples, LoopStart, LoopEnd };
    const struct {
        std::vector<std::pair<What, double>> Steps;
        // Offsets move the source's Position, while Start and End belong to the buffer. The loop
        // keeps at least one frame, with Start < End <= 200.
        uint32_t Position, Start, End;
    } rows[] = {
        {{{Seconds, 0.5}}, 50, 0, kFrames},
        {{{Seconds, 10.0}}, kFrames, 0, kFrames},   // 10 s on 2 s: the end
        {{{Seconds, 1e12}}, kFrames, 0, kFrames},   // far past any integer
        {{{Samples, 1e12}}, kFrames, 0, kFrames},
        {{{Samples, 12.9}}, 12, 0, kFrames},
        {{{LoopEnd, 1.0}}, 0, 0, 100},
        {{{LoopEnd, 0.0}}, 0, 0, kFrames},          // 0 is the buffer's end
        {{{LoopEnd, 1e12}}, 0, 0, kFrames},
        {{{LoopEnd, -3.0}}, 0, 0, kFrames},
        {{{LoopEnd, 1.0}, {LoopStart, 1.5}}, 0, 99, 100},  // a start past the end: end - 1
        {{{LoopStart, 0.5}, {LoopEnd, 0.1}}, 0, 50, 51},   // an end before the start: start + 1
        {{{LoopStart, 1e12}}, 0, kFrames - 1, kFrames},
    };
    for (const auto& row : rows) {
        const uint32_t name = NewSource();
        const uint32_t buffer = NewBuffer();
        // The buffer is attached first because the loop points are stored in it and limits come
        // from its length.
        kvalSourcei(name, AL_BUFFER, int32_t(buffer));
        for (const auto& [what, value] : row.Steps) {
            if (what == Seconds || what == Samples) {
                kvalSourcef(name, what == Seconds ? AL_SEC_OFFSET : AL_SAMPLE_OFFSET, float(value));
            } else {
                // The point being set gives way and the other stays. With the start at frame 50,
                // an end of 0.1 s is frame 10 and becomes 51.
                kvalSourced(name, what == LoopStart ? AL_LOOP_START : AL_LOOP_END, value);
            }
        }
        const ALbuffer* record = kvalFindBuffer(buffer);
        EXPECT_EQ(Record(name)->Position, row.Position) << row.Steps[0].second;
        EXPECT_EQ(record->LoopStart, row.Start) << row.Steps[0].second;
        EXPECT_EQ(record->LoopEnd, row.End) << row.Steps[0].second;
        EXPECT_EQ(kvalGetError(), AL_NO_ERROR);
    }
    const uint32_t name = NewSource();
    // This source has no buffer, yet NaN is still refused, so the value is checked regardless of
    // the buffer.
    kvalSourced(name, AL_LOOP_END, std::nan(""));
    EXPECT_EQ(kvalGetError(), AL_INVALID_VALUE);
}

TEST_F(SourceTest, OffsetsReadBackByStateAndStreamPosition)
{
    const uint32_t name = NewSource();
    const uint32_t buffer = NewBuffer();
    kvalSourcei(name, AL_BUFFER, int32_t(buffer));
    // The position is stored at once, but the offsets read 0 while the source is initial. Once
    // paused, the same 150 frames read as 1.5 s, or 1 through the integer call.
    kvalSourcef(name, AL_SAMPLE_OFFSET, 150.0f);
    EXPECT_EQ(Getf(name, AL_SEC_OFFSET), 0.0f);  // initial
    EXPECT_EQ(Geti(name, AL_SAMPLE_OFFSET), 0);
    ALsource* source = Record(name);
    source->State = AL_PAUSED;
    EXPECT_EQ(Getf(name, AL_SEC_OFFSET), 1.5f);
    EXPECT_EQ(Geti(name, AL_SEC_OFFSET), 1);
    EXPECT_EQ(Geti(name, AL_SAMPLE_OFFSET), 150);
    EXPECT_EQ(Geti(name, AL_BYTE_OFFSET), 0);
    source->Type = AL_STREAMING;
    // Each entry pairs a buffer frame with the stream frame heard there. Position 150 counts from
    // {100, 5000}, the last entry below it: 50 + 5000 = 5050 frames, or 50.5 s.
    kvalFindBuffer(buffer)->StreamPositions = {{0, 1000}, {100, 5000}, {180, 9000}};
    EXPECT_EQ(Getf(name, AL_SEC_OFFSET), float((150 - 100 + 5000) / 100.0));
    // With its only entry ahead of the position, the count runs backwards from it: 150 - 160 +
    // 9000 = 8990 frames, or 89.9 s.
    kvalFindBuffer(buffer)->StreamPositions = {{160, 9000}};
    EXPECT_EQ(Getf(name, AL_SEC_OFFSET), float((150 - 160 + 9000) / 100.0));  // none below: the first
    source->State = AL_STOPPING;
    EXPECT_EQ(Getf(name, AL_SEC_OFFSET), 0.0f);
}

TEST_F(SourceTest, AStreamedSourceParksWithoutDataAndResumesWhenItArrives)
{
    const uint32_t name = NewSource();
    kvalSourcei(name, AL_SOURCE_TYPE, int32_t(AL_STREAMING));
    kvalSourcei(name, AL_BUFFER_NOTIFICATIONS, 1);
    const uint32_t buffers[2] = {NewBuffer(), NewBuffer()};
    kvalSourceQueueBuffers(name, 2, buffers);
    ALsource* source = Record(name);
    // The first buffer queued on an empty source becomes its current one and still counts as
    // queued, hence 2 below.
    EXPECT_EQ(source->Buffer, kvalFindBuffer(buffers[0]));
    EXPECT_EQ(Geti(name, AL_BUFFERS_QUEUED), 2);
    kvalSourcePlay(name);
    source->BufferNewData();
    EXPECT_EQ(source->State, AL_PLAYING);
    EXPECT_TRUE(Active(name));

    // Flushing a playing source takes away its buffers but not the wish to play: it goes back to
    // pending with AL_PLAYING as its target, so new data can restart it without another play call.
    kvalSourceFlush(name);
    EXPECT_EQ(source->State, AL_PENDING);
    EXPECT_EQ(source->TargetState, AL_PLAYING);
    EXPECT_FALSE(Active(name));
    EXPECT_EQ(source->Buffer, nullptr);
    EXPECT_EQ(Geti(name, AL_BUFFERS_QUEUED), 0);
    // Flushed buffers are handed back under the source's name in queue order, starting with the
    // one that was current.
    EXPECT_EQ(Context->FinishedBuffers[name], (std::deque<uint32_t>{buffers[0], buffers[1]}));
    source->BufferNewData();
    EXPECT_EQ(source->State, AL_PENDING);  // still nothing to play

    // The buffer can be queued again because the flush released it.
    kvalSourceQueueBuffers(name, 1, &buffers[1]);
    source->BufferNewData();
    EXPECT_EQ(source->State, AL_PLAYING);
    EXPECT_TRUE(Active(name));
    // Parking leaves the mixing set even though a buffer is still held; ResumeFromPending then
    // puts the source back.
    source->ParkForData();
    EXPECT_EQ(source->State, AL_PENDING);
    EXPECT_FALSE(Active(name));
    source->ResumeFromPending();
    EXPECT_TRUE(Active(name));
}

TEST_F(SourceTest, FollowersStartWithTheirLeaderOnlyWhenAllHaveData)
{
    const uint32_t leader = NewSource();
    const uint32_t follower = NewSource();
    kvalSourcei(follower, AL_SOURCE_SYNC_LEADER, int32_t(leader));
    EXPECT_EQ(Geti(follower, AL_SOURCE_SYNC_LEADER), int32_t(leader));
    kvalSourcei(leader, AL_BUFFER, int32_t(NewBuffer()));
    const uint32_t both[2] = {leader, follower};
    // Both are asked to play, but a group starts as a whole: the leader has its buffer and still
    // waits for the follower.
    kvalSourcePlayv(2, both);
    Record(leader)->BufferNewData();
    Record(follower)->BufferNewData();
    EXPECT_EQ(Record(leader)->State, AL_PENDING);  // the follower has nothing yet
    EXPECT_EQ(Record(follower)->State, AL_PENDING);

    const uint32_t data = NewBuffer();
    kvalSourceQueueBuffers(follower, 1, &data);
    Record(follower)->BufferNewData();  // resolved through the leader
    EXPECT_EQ(Record(leader)->State, AL_PLAYING);
    EXPECT_EQ(Record(follower)->State, AL_PLAYING);
    EXPECT_TRUE(Active(leader) && Active(follower));

    // The follower runs dry: both wait again.
    Record(follower)->Buffer = nullptr;
    // Checking the leader covers the group, so the dry follower parks both. The follower keeps
    // AL_PLAYING as its target and can start again with the leader.
    Record(leader)->BufferNewData();
    EXPECT_EQ(Record(leader)->State, AL_PENDING);
    EXPECT_EQ(Record(follower)->TargetState, AL_PLAYING);

    // Naming itself as leader is how a source leaves a group: it also drops out of the old
    // leader's Members, and the leader then reads as -1.
    kvalSourcei(follower, AL_SOURCE_SYNC_LEADER, int32_t(follower));  // itself: no leader
    EXPECT_EQ(Geti(follower, AL_SOURCE_SYNC_LEADER), -1);
    EXPECT_TRUE(Record(leader)->Members.empty());
}

TEST_F(SourceTest, ABufferASourceHoldsIsNotDeleted)
{
    const uint32_t name = NewSource();
    const uint32_t queued = NewBuffer();
    const uint32_t current = NewBuffer();
    const uint32_t loose = NewBuffer();
    kvalSourceQueueBuffers(name, 1, &queued);
    const uint32_t other = NewSource();
    // The buffer already sits in the first source's queue, so the second queue refuses it.
    kvalSourceQueueBuffers(other, 1, &queued);  // one queue at a time
    EXPECT_EQ(kvalGetError(), AL_INVALID_OPERATION);
    kvalSourcei(other, AL_BUFFER, int32_t(current));
    const uint32_t all[3] = {queued, current, loose};
    // The call deletes what it can and still reports an error: the loose buffer goes, while the
    // queued and the attached one stay.
    kvalDeleteBuffers(3, all);
    EXPECT_EQ(kvalGetError(), AL_INVALID_OPERATION);
    EXPECT_TRUE(kvalIsBuffer(queued));
    EXPECT_TRUE(kvalIsBuffer(current));
    EXPECT_FALSE(kvalIsBuffer(loose));
    EXPECT_FALSE(kvalIsBuffer(0));
    kvalBufferData(current, AL_FORMAT_MONO16, Samples[0].data(), 2, kRate);  // in use: kept as it is
    EXPECT_EQ(kvalGetError(), AL_INVALID_OPERATION);

    // Flushing releases the queued buffer and setting buffer 0 releases the attached one. The
    // delete then takes just the first two names, as the third is already gone.
    kvalSourceFlush(name);
    kvalSourcei(other, AL_BUFFER, 0);
    kvalDeleteBuffers(2, all);
    EXPECT_EQ(kvalGetError(), AL_NO_ERROR);
    EXPECT_FALSE(kvalIsBuffer(queued));
    EXPECT_FALSE(kvalIsBuffer(current));
}

TEST_F(SourceTest, BufferDataChecksNameSizeFormatAndWholeFramesAndKeepsTheCallersSamples)
{
    uint32_t name = 0;
    kvalGenBuffers(1, &name);
    const int16_t samples[6] = {1, 2, 3, 4, 5, 6};
    const struct {
        uint32_t Name;
        uint32_t Format;
        int32_t Size;
        // The quad and 5.1 rows hold one whole frame each, so it is the format that is refused,
        // not the size. Six bytes of 16-bit stereo are one and a half 4-byte frames, and 12 bytes
        // are not a multiple of an 8-byte double.
        uint32_t Error;
    } rows[] = {
        {name + 100, AL_FORMAT_MONO16, 4, AL_INVALID_VALUE},
        {name, AL_FORMAT_MONO16, 0, AL_INVALID_VALUE},
        {name, AL_FORMAT_QUAD16, 8, AL_INVALID_ENUM},
        {name, AL_FORMAT_51CHN8, 6, AL_INVALID_ENUM},
        {name, AL_FORMAT_STEREO16, 6, AL_INVALID_VALUE},
        {name, AL_FORMAT_MONO_DOUBLE_EXT, 12, AL_INVALID_VALUE},
        {name, AL_FORMAT_STEREO16, 12, AL_NO_ERROR},
    };
    // The accepted row comes last, so the checks below see its data: 12 bytes at 4 per stereo
    // frame make 3 frames, and the loop end defaults to that length.
    for (const auto& row : rows) {
        kvalBufferData(row.Name, row.Format, samples, row.Size, 22050);
        EXPECT_EQ(kvalGetError(), row.Error) << std::hex << row.Format << " " << row.Size;
    }
    const ALbuffer* buffer = kvalFindBuffer(name);
    // The buffer holds the caller's own pointer and does not own it, so the samples must stay
    // alive as long as the buffer uses them.
    EXPECT_EQ(buffer->Data, samples);
    EXPECT_FALSE(buffer->OwnsData);
    EXPECT_EQ(buffer->Frames, 3u);
    EXPECT_EQ(buffer->LoopEnd, 3u);
    kvalBufferSetName(name, "step");
    EXPECT_EQ(buffer->Label, "step");
    // Deleted here because the buffer points into a local array that ends with this test.
    kvalDeleteBuffers(1, &name);
}

TEST_F(SourceTest, DistanceModelTakesNoneAndTheEightModels)
{
    const std::pair<uint32_t, uint32_t> rows[] = {{0, AL_NO_ERROR},          {0xD001, AL_NO_ERROR},
                                                  {0xD008, AL_NO_ERROR},     {0xD000, AL_INVALID_VALUE},
                                                  {0xD009, AL_INVALID_VALUE}, {1, AL_INVALID_VALUE}};
    for (const auto& [model, error] : rows) {
        kvalDistanceModel(model);
        EXPECT_EQ(kvalGetError(), error) << std::hex << model;
    }
    // The last accepted model was 0xD008; the three refused values after it must leave it in
    // place.
    EXPECT_EQ(Context->DistanceModel, 0xD008u);
}

}  // namespace
