// Parameter tracks: real and colour sample lists from constant and curve keys, the colour pack, rebuilds by change stamps, the audio-effect rule and the integral of a real channel.
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCThread.h"
#include "Files/Sequence/AnimCurveTable.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CAnimCurveChannel.h"
#include "Files/Sequence/CCurvePoint.h"
#include "Files/Sequence/CSequenceAudioEffectTrack.h"
#include "Files/Sequence/CSequenceColorTrack.h"
#include "Files/Sequence/CSequenceRealTrack.h"
#include "Files/Sound/AudioEffectStruct.h"
#include "Harness/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Checks how parameter tracks turn keyframes into sorted lists of (frame, value) samples and read
// values from them. The helpers build keys, curves and keyframes directly. Evaluating a track
// builds its lists, and Samples then shows them, so the tests evaluate first and compare the lists
// afterwards. Curves can come from the shared curve table or be embedded in a key, and change
// stamps decide when lists are built again. The fixture empties the table and keeps garbage
// collection off until teardown, since the objects are held only by local pointers.
struct Span {
    float frame;
    float length;
    // The key holds until the next key and ignores its own length. The last key of a track then
    // reaches one frame past the end of the sequence.
    bool stretch;
};

// A keyframe holding one key per listed channel.
template <class Track>
void AddKeyframe(Track* track, const Span& span, std::vector<std::pair<int, typename Track::KeyClass*>> keys)
{
    auto* channels = new typename Track::Store::ChannelMap(kKeyframeChannelMapCapacity);
    for (auto& [channel, key] : keys) {
        // The channel is recorded both in the key and as the map's key, and the two have to agree.
        key->channel = channel;
        channels->Insert(channel, key);
    }
    // The store receives the map here, so callers do not use or delete it afterwards.
    ASSERT_TRUE(track->KeyStore()->AddKeyframe(span.frame, span.length, span.stretch, false, channels));
}

CRealTrackKey* RealKey(float value)
{
    auto* key = new CRealTrackKey();
    key->value = value;
    return key;
}

CColorTrackKey* ColourKey(uint32_t colour)
{
    // The word is 0xAABBGGRR, so 0x80FF0000 is blue with alpha 128.
    auto* key = new CColorTrackKey();
    key->colour = colour;
    return key;
}

// A curve of linear channels, each given by its points (x, y).
CAnimCurve* Curve(const std::vector<std::vector<CurveSample>>& channels)
{
    auto* curve = new CAnimCurve();
    for (const auto& points : channels) {
        auto* channel = new CAnimCurveChannel();
        for (const CurveSample& p : points) {
            auto* point = new CCurvePoint();
            // Points use x from 0 to 1 as a fraction of the key's span; the track maps them to
            // frames.
            point->posx = p.x;
            point->value = p.y;
            channel->AddPoint(point);
        }
        curve->AddChannel(channel);
    }
    return curve;
}

// A key following a curve of the table.
template <class Key>
Key* NamedCurveKey(int32_t index)
{
    auto* key = new Key();
    // Setting the index alone is enough: the new key has no embedded curve, so the curve is looked
    // up in the table during evaluation.
    key->curve.index = index;
    return key;
}

// Copies the samples into pairs, which can be compared with a plain list. A channel with no list
// gives an empty result.
std::vector<std::pair<float, float>> Samples(const CSequenceParameterTrack* track, int32_t channel)
{
    std::vector<std::pair<float, float>> out;
    if (const std::vector<CurveSample>* samples = track->ChannelSamples(channel)) {
        for (const CurveSample& s : *samples) {
            out.emplace_back(s.x, s.y);
        }
    }
    return out;
}

float Real(CSequenceParameterTrack* track, int32_t channel, float head, float length)
{
    // The start value appears in no test, so a call that claimed success without writing would
    // show up.
    SequenceParameterValue value{-99.0f};
    EXPECT_TRUE(track->GetValue(channel, head, length, &value)) << "head " << head;
    return value.real;
}

class SequenceParameterTrackTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A collection running beside a test could free tracks and keys that are reachable only
        // from local variables, so the collector thread is stopped first.
        GC_StopThread();
        GC_GetState().threadedRequested = false;
        AnimCurveTable_Clear();
    }
    void TearDown() override
    {
        // The table goes first because it still refers to its curves. Only then can the collection
        // take them, and the free lists are emptied last, once the collection has filled them.
        AnimCurveTable_Clear();
        GC_CollectAll();
        GC_DrainObjectFreeLists();
    }
};

struct RealCase {
    const char* name;
    std::vector<std::pair<Span, float>> keys;
    // 0 holds the left sample and 1 draws a straight line between samples.
    int32_t interpolation;
    float length;
    std::vector<std::pair<float, float>> samples;
    std::vector<std::pair<float, float>> probes;  // head, value
};

TEST_F(SequenceParameterTrackTest, RealKeysHoldOverTheirSpansAndStepAtTheNextKey)
{
    // In the linear row the first key ends at 4 with value 2 and the next starts at 10 with 6, so
    // head 7 gives 2 + 3 / 6 * 4 = 4. The stretching key puts two samples at frame 10, first the
    // old value and then the new one, which makes a step instead of a ramp. Lengths 0 and 1 give
    // one sample only.
    const RealCase cases[] = {
        {"one key of length 0 holds everywhere", {{{10, 0, false}, 5}}, 1, 60, {{10, 5}}, {{0, 5}, {10, 5}, {59, 5}}},
        {"a stretching key holds up to the next key, then steps",
         {{{0, 0, true}, 0}, {{10, 0, false}, 10}},
         1,
         60,
         {{0, 0}, {10, 0}, {10, 10}},
         {{9.5f, 0}, {10, 10}, {40, 10}}},
        {"linear between the end of one key and the next key",
         {{{0, 4, false}, 2}, {{10, 0, false}, 6}},
         1,
         60,
         {{0, 2}, {4, 2}, {10, 6}},
         {{2, 2}, {7, 4}, {11, 6}}},
        {"without interpolation the left sample holds",
         {{{0, 4, false}, 2}, {{10, 0, false}, 6}},
         0,
         60,
         {{0, 2}, {4, 2}, {10, 6}},
         {{7, 2}, {9.99f, 2}, {10, 6}}},
        {"the last stretching key reaches one frame past the end", {{{5, 0, true}, 3}}, 1, 20, {{5, 3}, {21, 3}}, {{20, 3}}},
        {"a key of length 1 adds no second sample", {{{5, 1, false}, 3}}, 1, 20, {{5, 3}}, {{6, 3}}},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* track = new CSequenceRealTrack();
        track->interpolation = c.interpolation;
        for (const auto& [span, value] : c.keys) {
            AddKeyframe(track, span, {{0, RealKey(value)}});
        }
        // The probes come before the list is compared because the first evaluation builds it.
        for (const auto& [head, value] : c.probes) {
            EXPECT_FLOAT_EQ(Real(track, 0, head, c.length), value) << "head " << head;
        }
        EXPECT_EQ(Samples(track, 0), c.samples);
    }
}

TEST_F(SequenceParameterTrackTest, ColourKeysRampOverTheLastFrameBeforeTheNextKey)
{
    auto* track = new CSequenceColorTrack();
    track->interpolation = SEQUENCE_INTERPOLATION_LINEAR;
    // Alpha 0 then alpha 255: channel 0 is the top byte.
    AddKeyframe(track, {0, 0, true}, {{0, ColourKey(0x00FFFFFFu)}});
    AddKeyframe(track, {10, 0, false}, {{0, ColourKey(0xFFFFFFFFu)}});
    SequenceParameterValue value{};
    ASSERT_TRUE(track->GetValue(0, 9.5f, 60, &value));
    // The held colour ends at frame 9, one frame before the next key, where a real track would
    // hold to 10. Head 9.5 is therefore half-way: 0.5 * 255 = 127.5, cut to 127.
    const std::vector<std::pair<float, float>> alpha = {{0, 0}, {9, 0}, {10, 1}};
    EXPECT_EQ(Samples(track, 0), alpha);
    EXPECT_EQ(value.colour >> 24, 127u) << "half-way between the keys";
    // Frame 5 lies in the held part, so alpha is still 0 and the other components stay full.
    ASSERT_TRUE(track->GetValue(0, 5, 60, &value));
    EXPECT_EQ(value.colour, 0x00FFFFFFu);
}

TEST_F(SequenceParameterTrackTest, OneColourKeyServesAllFourChannelsAndTheChannelsPackAlphaHighRedLow)
{
    auto* track = new CSequenceColorTrack();
    AddKeyframe(track, {0, 0, false}, {{0, ColourKey(0x80FF0000u)}});
    float component = 0.0f;
    ASSERT_TRUE(track->EvaluateChannel(0, 0, 60, &component));
    EXPECT_FLOAT_EQ(component, 128.0f / 255.0f);
    // The only key sits on channel 0, yet channel 3 finds it and takes its own component. Channels
    // 0 to 3 are alpha, red, green and blue, and the word has 0xFF in its blue byte.
    ASSERT_TRUE(track->EvaluateChannel(3, 0, 60, &component));
    EXPECT_FLOAT_EQ(component, 1.0f) << "blue through the fallback key";
    ASSERT_TRUE(track->EvaluateChannel(1, 0, 60, &component));
    EXPECT_FLOAT_EQ(component, 0.0f);

    // Curve values run 0 to 255 on a colour channel: components 1, 0.5, 0.25 and 0 (alpha, red,
    // green, blue) pack to 0xFF003F7F.
    AnimCurveTable_SetSlots(1);
    // Each channel has a single point and is therefore constant over the span, so the head at
    // frame 3 does not influence the result. The fractions are cut: 127.5 gives 0x7F and 63.75
    // gives 0x3F.
    AnimCurveTable_Place(0, Curve({{{0, 255}}, {{0, 127.5f}}, {{0, 63.75f}}, {{0, 0}}}));
    auto* packed = new CSequenceColorTrack();
    AddKeyframe(packed, {0, 10, false}, {{0, NamedCurveKey<CColorTrackKey>(0)}});
    SequenceParameterValue value{};
    ASSERT_TRUE(packed->GetValue(0, 3, 60, &value));
    EXPECT_EQ(value.colour, 0xFF003F7Fu);
}

TEST_F(SequenceParameterTrackTest, CurveKeysLayTheCurveOverTheWholeFramesOfTheirSpan)
{
    AnimCurveTable_SetSlots(1);
    AnimCurveTable_Place(0, Curve({{{0, 0}, {1, 1}}}));
    auto* track = new CSequenceRealTrack();
    track->interpolation = SEQUENCE_INTERPOLATION_LINEAR;
    // The length 10.7 is cut to 10 whole frames, so the curve runs from 20 to 30 and not to 30.7.
    // Head 25 is at x = 5 / 10 and gives 0.5.
    AddKeyframe(track, {20, 10.7f, false}, {{0, NamedCurveKey<CRealTrackKey>(0)}});
    EXPECT_FLOAT_EQ(Real(track, 0, 25, 60), 0.5f);
    const std::vector<std::pair<float, float>> expected = {{20, 0}, {30, 1}};
    EXPECT_EQ(Samples(track, 0), expected);

    // A stretching last key spans to one frame past the end; a channel beyond the curve's reads its last.
    auto* stretched = new CSequenceRealTrack();
    // With a sequence length of 40 the span ends at 41. Channel 2 is served by the key of channel
    // 0 and by the curve's only channel. Head 0 lies before the first sample and takes its value,
    // 0.
    AddKeyframe(stretched, {20, 0, true}, {{0, NamedCurveKey<CRealTrackKey>(0)}});
    EXPECT_FLOAT_EQ(Real(stretched, 2, 0, 40), 0.0f);
    const std::vector<std::pair<float, float>> spanned = {{20, 0}, {41, 1}};
    EXPECT_EQ(Samples(stretched, 2), spanned);

    // An embedded curve serves the same way.
    auto* embedded = new CSequenceRealTrack();
    auto* key = new CRealTrackKey();
    // The flag makes the key use its curve pointer instead of a table index.
    key->curve.embedded = 1;
    key->curve.curve = Curve({{{0, 4}, {1, 8}}});
    AddKeyframe(embedded, {0, 4, false}, {{0, key}});
    embedded->interpolation = SEQUENCE_INTERPOLATION_LINEAR;
    // Frame 2 is the middle of a span of 4, so the value is 4 + 0.5 * (8 - 4) = 6.
    EXPECT_FLOAT_EQ(Real(embedded, 0, 2, 60), 6.0f);
}

TEST_F(SequenceParameterTrackTest, ACurveKeyWhoseSpanIsNoWholeNumberLaysNoCurveAndTheOthersStillDo)
{
    AnimCurveTable_SetSlots(1);
    AnimCurveTable_Place(0, Curve({{{0, 0}, {1, 1}}}));
    struct Case {
        const char* name;
        Span span;
        float sequenceLength;
    };
    // A curve is laid over a whole number of frames, and none of these spans can be converted to
    // one. The first two rows fail by the key's own length, the last two by the end of the
    // sequence that a stretching key reaches for.
    const Case cases[] = {
        {"a length past the integers", {10, 1e20f, false}, 60},
        {"a NaN length", {10, std::nanf(""), false}, 60},
        {"a stretch to the end of a sequence 1e20 long", {10, 0, true}, 1e20f},
        {"a stretch to the end of a NaN-long sequence", {10, 0, true}, std::nanf("")},
    };
    for (const Case& c : cases) {
        auto* track = new CSequenceRealTrack();
        // A constant key before it still gives its sample.
        AddKeyframe(track, {0, 0, false}, {{0, RealKey(7)}});
        AddKeyframe(track, c.span, {{0, NamedCurveKey<CRealTrackKey>(0)}});
        // The head is past both keys, and the constant sample at frame 0 still decides the value.
        EXPECT_FLOAT_EQ(Real(track, 0, 50, c.sequenceLength), 7.0f) << c.name;
        const std::vector<std::pair<float, float>> expected = {{0, 7}};
        EXPECT_EQ(Samples(track, 0), expected) << c.name;
    }
}

TEST_F(SequenceParameterTrackTest, AMissingCurveIsReportedAtEveryRebuildAndTheOtherKeysStillCount)
{
    AnimCurveTable_SetSlots(2);  // both slots empty
    auto* track = new CSequenceRealTrack();
    // Index 1 is a slot with nothing in it and 99 lies beyond the table. Both count as a missing
    // curve, so one build prints the line twice.
    AddKeyframe(track, {0, 0, false}, {{0, NamedCurveKey<CRealTrackKey>(1)}});
    AddKeyframe(track, {5, 0, false}, {{0, RealKey(7)}});
    AddKeyframe(track, {8, 0, false}, {{0, NamedCurveKey<CRealTrackKey>(99)}});
    // The capture starts after the keyframes are added and before the first evaluation, since the
    // lookup takes place during evaluation.
    ConsoleCapture console(&DebugConsole);
    // The only sample is at frame 5, and it also serves the earlier head 0.
    EXPECT_FLOAT_EQ(Real(track, 0, 0, 60), 7.0f);
    EXPECT_EQ(console.Text(), "Could not find anim curve.\nCould not find anim curve.\n");
    const std::vector<std::pair<float, float>> expected = {{5, 7}};
    EXPECT_EQ(Samples(track, 0), expected);
    // Without clearing, the text of the first build would remain in front of that of the second.
    console.Clear();

    // A rebuild (a keyframe added) reports again.
    AddKeyframe(track, {20, 0, false}, {{0, RealKey(1)}});
    EXPECT_FLOAT_EQ(Real(track, 0, 30, 60), 1.0f);
    EXPECT_EQ(console.Text(), "Could not find anim curve.\nCould not find anim curve.\n");
}

TEST_F(SequenceParameterTrackTest, OnlyAChangeBelowTheStoreRebuildsTheLists)
{
    AnimCurveTable_SetSlots(1);
    CAnimCurve* named = Curve({{{0, 0}, {1, 10}}});
    AnimCurveTable_Place(0, named);
    auto* track = new CSequenceRealTrack();
    track->interpolation = SEQUENCE_INTERPOLATION_LINEAR;
    AddKeyframe(track, {0, 10, false}, {{0, NamedCurveKey<CRealTrackKey>(0)}});
    auto* constant = RealKey(3);
    // This key is kept at hand because its value is changed below without any stamp, which shows
    // whether the lists were built again.
    AddKeyframe(track, {20, 0, false}, {{0, constant}});
    EXPECT_FLOAT_EQ(Real(track, 0, 5, 60), 5.0f);
    // The curve's first sampling stamps it anew, which the next evaluation takes in once.
    EXPECT_FLOAT_EQ(Real(track, 0, 5, 60), 5.0f);

    // A key's value written as a script property does, raises no stamp: the lists stay.
    constant->value = 4;
    // The list still holds the 3 it was built with, although the key now says 4.
    EXPECT_FLOAT_EQ(Real(track, 0, 20, 60), 3.0f);

    // A point of the curve the key names by index: the next evaluation rebuilds (and sees the key too).
    named->channels[0]->points[1]->value = 20;
    // Assigning the value raises no stamp by itself; this call does, and the track compares stamps
    // to notice the change. Frame 5 then gives 0.5 * 20 = 10.
    named->channels[0]->points[1]->MarkModified();
    EXPECT_FLOAT_EQ(Real(track, 0, 5, 60), 10.0f);
    // The rebuild covered the whole track, so the 4 written to the constant key earlier appears
    // only now.
    EXPECT_FLOAT_EQ(Real(track, 0, 20, 60), 4.0f);

    // An embedded curve's point does not reach a real track; any colour key's curve does not either.
    auto* embeddedKey = new CRealTrackKey();
    embeddedKey->curve.embedded = 1;
    embeddedKey->curve.curve = Curve({{{0, 0}, {1, 10}}});
    auto* other = new CSequenceRealTrack();
    other->interpolation = SEQUENCE_INTERPOLATION_LINEAR;
    AddKeyframe(other, {0, 10, false}, {{0, embeddedKey}});
    EXPECT_FLOAT_EQ(Real(other, 0, 5, 60), 5.0f);
    // The second evaluation takes in the stamp raised by the curve's first sampling. Without it, a
    // rebuild caused by that stamp could be mistaken for one caused by the point changed next.
    EXPECT_FLOAT_EQ(Real(other, 0, 5, 60), 5.0f);
    embeddedKey->curve.curve->channels[0]->points[1]->value = 20;
    embeddedKey->curve.curve->channels[0]->points[1]->MarkModified();
    // Had the lists been rebuilt, this would be 10.
    EXPECT_FLOAT_EQ(Real(other, 0, 5, 60), 5.0f);
}

TEST_F(SequenceParameterTrackTest, DisabledOrEmptyTracksGiveNothingAndLeaveTheValue)
{
    auto* empty = new CSequenceRealTrack();
    auto* disabled = new CSequenceRealTrack();
    AddKeyframe(disabled, {0, 0, false}, {{0, RealKey(1)}});
    disabled->AddTag(new TrackTag{TRACK_TAG_DISABLE});
    auto* colour = new CSequenceColorTrack();
    AddKeyframe(colour, {0, 0, false}, {{0, ColourKey(0xFF0000FFu)}});
    colour->AddTag(new TrackTag{TRACK_TAG_DISABLE});
    // The casts give the list one element type, since the tracks belong to two classes.
    for (CSequenceParameterTrack* track : {static_cast<CSequenceParameterTrack*>(empty),
                                           static_cast<CSequenceParameterTrack*>(disabled),
                                           static_cast<CSequenceParameterTrack*>(colour)}) {
        SequenceParameterValue value{};
        // A recognisable pattern shows that a call returning false leaves the caller's value as it
        // was.
        value.colour = 0x12345678u;
        EXPECT_FALSE(track->GetValue(0, 0, 60, &value));
        EXPECT_EQ(value.colour, 0x12345678u);
    }
    float out = 0.0f;
    // A null output pointer is passed to an empty track: the call returns false without writing a
    // component.
    EXPECT_FALSE(empty->EvaluateChannel(0, 0, 60, nullptr));
    EXPECT_FALSE(empty->EvaluateChannel(0, 0, 60, &out)) << "a channel without samples";
}

TEST_F(SequenceParameterTrackTest, LinkedTracksAreReadThroughTheLastTrackOfTheChain)
{
    auto* source = new CSequenceRealTrack();
    AddKeyframe(source, {0, 0, false}, {{0, RealKey(9)}});
    auto* linked = new CSequenceRealTrack();
    // The link names its target by track id, not by pointer.
    linked->AddTag(new TrackTag{TRACK_TAG_LINK, source->id, nullptr});
    SequenceParameterValue value{};
    // Following the link is the work of this static call. GetValue reads only the track it is
    // called on, as the last check shows.
    ASSERT_TRUE(CSequenceParameterTrack::EvaluateLinked(linked, 0, 0, 60, &value));
    EXPECT_FLOAT_EQ(value.real, 9.0f);
    EXPECT_FALSE(linked->GetValue(0, 0, 60, &value)) << "its own store is empty";
}

// The parameter index of a named parameter in the effect's table.
int32_t ParamIndex(const AudioEffectStruct* effect, const char* name)
{
    // Names are compared exactly, and a name that is not found gives -1.
    for (int32_t i = 0; i < effect->GetParamCount(); ++i) {
        if (std::strcmp(effect->GetParamInfoTable()[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

TEST_F(SequenceParameterTrackTest, AudioEffectParametersStartFromTheirDefaultAndKeepBypassAndWholeNumbers)
{
    auto* track = new CSequenceAudioEffectTrack();
    track->effect = AudioEffectStruct_Create(AUDIO_EFFECT_BITCRUSHER, nullptr);
    ASSERT_NE(track->effect, nullptr);
    const int32_t factor = ParamIndex(track->effect, "factor");  // whole, default 20
    const int32_t gain = ParamIndex(track->effect, "gain");      // default 1
    // Greater than 0 rules out both a missing name (-1) and index 0, the bypass channel that the
    // keys below use on their own.
    ASSERT_GT(factor, 0);
    ASSERT_GT(gain, 0);
    auto key = [](float value) {
        auto* k = new CAudioEffectTrackKey();
        k->value = value;
        return k;
    };
    // The parameter's index serves as its channel number, so one keyframe can set several
    // parameters.
    AddKeyframe(track, {10, 0, false}, {{0, key(1)}, {factor, key(30)}, {gain, key(3)}});
    AddKeyframe(track, {20, 0, false}, {{0, key(0)}, {factor, key(40)}, {gain, key(5)}});
    track->interpolation = SEQUENCE_INTERPOLATION_LINEAR;

    struct Probe {
        int32_t channel;
        float head;
        float value;
    };
    // Before the first key at frame 10 a linear parameter starts at (0, default). For gain at 5
    // that is 1 + 0.5 * (3 - 1) = 2. Factor at 13 is 30 + 0.3 * 10 = 33, and its fractions are
    // dropped after interpolation. Bypass is a switch and is not ramped even in linear mode.
    const Probe linear[] = {
        {gain, 5, 2},        // ramps from (0, default 1) to the first sample
        {factor, 2.5f, 22},  // 20 + 2.5 = 22.5, floored
        {factor, 13, 33},
        {factor, 14.5f, 34},  // 34.5 floored
        {0, 5, 0},           // bypass before the first sample: its default, held
        {0, 15, 1},          // bypass holds the left sample
        {gain, 25, 5},
    };
    for (const Probe& p : linear) {
        SequenceParameterValue value{-1.0f};
        ASSERT_TRUE(track->GetValue(p.channel, p.head, 60, &value));
        EXPECT_FLOAT_EQ(value.real, p.value) << "channel " << p.channel << " head " << p.head;
    }
    // The same keyframes are read under the other mode, now without a ramp: the default holds up
    // to frame 10 and each sample holds up to the next.
    track->interpolation = SEQUENCE_INTERPOLATION_NONE;
    SequenceParameterValue value{};
    ASSERT_TRUE(track->GetValue(gain, 5, 60, &value));
    EXPECT_FLOAT_EQ(value.real, 1.0f) << "the default until the first sample";
    ASSERT_TRUE(track->GetValue(gain, 15, 60, &value));
    EXPECT_FLOAT_EQ(value.real, 3.0f);

    // The bus track reads the bus table (gain defaults to 1); one sample gives the default before it
    // even when linear; a parameter beyond its table has no default but 0.
    auto* bus = new CSequenceAudioEffectTrack();
    bus->subType = SEQUENCE_PARAM_AUDIO_BUS;
    bus->interpolation = SEQUENCE_INTERPOLATION_LINEAR;
    AddKeyframe(bus, {10, 0, false}, {{1, key(3)}, {7, key(4)}});
    // A ramp would give channel 1 the value 2 at frame 5, half-way from 1 to 3. The expected 1
    // shows that a single sample brings no ramp.
    const Probe single[] = {{1, 5, 1}, {1, 15, 3}, {7, 5, 0}, {7, 10, 4}};
    for (const Probe& p : single) {
        ASSERT_TRUE(bus->GetValue(p.channel, p.head, 60, &value));
        EXPECT_FLOAT_EQ(value.real, p.value) << "channel " << p.channel << " head " << p.head;
    }
}

TEST_F(SequenceParameterTrackTest, TheIntegralOfAChannelCountsTheFramesAnImageSpeedMoved)
{
    auto* track = new CSequenceRealTrack();
    AddKeyframe(track, {0, 10, false}, {{0, RealKey(1)}});
    AddKeyframe(track, {10, 10, false}, {{0, RealKey(3)}});
    struct Case {
        int32_t interpolation;
        float from;
        float to;
        float area;
    };
    // Samples (0, 1), (10, 1), (10, 3), (20, 3).
    const Case cases[] = {
        {0, 0, 10, 10}, {0, 5, 15, 5 + 15}, {0, 15, 30, 15 * 3}, {0, -5, 5, 10}, {1, 0, 20, 10 + 30}, {0, 7, 7, 0},
        {0, 9, 3, 0},
    };
    for (const Case& c : cases) {
        // The mode is switched on one track with its keyframes unchanged, and the rows alternate
        // between modes.
        track->interpolation = c.interpolation;
        float area = -1.0f;
        ASSERT_TRUE(track->IntegrateChannel(0, c.from, c.to, 60, &area));
        EXPECT_FLOAT_EQ(area, c.area) << c.from << " to " << c.to;
    }
    // A ramp that runs below 0 never gives a negative count.
    auto* negative = new CSequenceRealTrack();
    negative->interpolation = SEQUENCE_INTERPOLATION_LINEAR;
    AddKeyframe(negative, {0, 0, false}, {{0, RealKey(-2)}});
    AddKeyframe(negative, {4, 0, false}, {{0, RealKey(-2)}});
    // The plain area would be 4 * -2 = -8. Starting from 1 shows that the 0 was really written and
    // not left over.
    float area = 1.0f;
    ASSERT_TRUE(negative->IntegrateChannel(0, 0, 4, 60, &area));
    EXPECT_FLOAT_EQ(area, 0.0f);
    EXPECT_FALSE(negative->IntegrateChannel(3, 0, 4, 60, &area)) << "a channel without samples";
}

}  // namespace
