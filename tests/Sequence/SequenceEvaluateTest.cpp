// Track evaluation: node positions, the transform of a node and the parent's pivot, inheritance, creation-only parameters, kinds (graphic, text, nested sequence), image position and the node tree's life.
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Font/CFontTD.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/TextState.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceColorTrack.h"
#include "Files/Sequence/CSequenceGraphicTrack.h"
#include "Files/Sequence/CSequenceInstanceTrack.h"
#include "Files/Sequence/CSequenceRealTrack.h"
#include "Files/Sequence/CSequenceSequenceTrack.h"
#include "Files/Sequence/CSequenceTextTrack.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequenceMatrix.h"
#include "Files/Sequence/SequencePath.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Sequence/TrackEvalNode.h"
#include "Platform/MemoryManager.h"
#include "Harness/CollectorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Parameter ids.
constexpr int32_t kRotation = 8;
// Each id is also a bit number in a node's valueMask, which is why the tests check 1ull << id: a
// multiply colour given to a node sets bit 10.
constexpr int32_t kBlendMultiply = 10;
constexpr int32_t kPosition = 14;
constexpr int32_t kScale = 15;
constexpr int32_t kOrigin = 16;
constexpr int32_t kImageSpeed = 17;
constexpr int32_t kImageIndex = 18;
constexpr int32_t kFrameSize = 20;
constexpr int32_t kParagraphSpacing = 23;
constexpr int32_t kThickness = 24;
constexpr int32_t kCoreColour = 25;
constexpr int32_t kGlowEnd = 27;
constexpr int32_t kOutlineDist = 29;
constexpr int32_t kShadowOffset = 32;

// A keyframe of the track's store with one key per listed channel.
template <class Track>
void AddKeyframe(Track* track, float frame, float length, bool stretch,
                 std::vector<std::pair<int, typename Track::KeyClass*>> keys)
{
    // Returns void because the ASSERT at the end needs a void function. A failed ASSERT leaves
    // just this helper, so the calling test still runs on.
    auto* channels = new typename Track::Store::ChannelMap(kKeyframeChannelMapCapacity);
    for (auto& [channel, key] : keys) {
        // The channel is written into the key as well as used as the map's key, so the two agree
        // whatever the caller left in the key.
        key->channel = channel;
        channels->Insert(channel, key);
    }
    ASSERT_TRUE(track->KeyStore()->AddKeyframe(frame, length, stretch, false, channels));
}

CRealTrackKey* RealKey(float value)
{
    auto* key = new CRealTrackKey();
    key->value = value;
    return key;
}

// A real parameter track giving constant channel values from frame 0 on.
CSequenceRealTrack* Param(int32_t id, std::vector<float> values, bool creationOnly = false)
{
    auto* track = new CSequenceRealTrack();
    track->subType = id;
    track->creationOnly = creationOnly ? 1 : 0;
    std::vector<std::pair<int, CRealTrackKey*>> keys;
    // A value's place in the list is its channel: {100, 50} puts 100 in channel 0 and 50 in
    // channel 1.
    for (size_t c = 0; c < values.size(); ++c) {
        keys.emplace_back(static_cast<int>(c), RealKey(values[c]));
    }
    // Length 0 with stretch on and no later keyframe gives a span without an end, so the head can
    // stand at any frame from 0 up and read the same values.
    AddKeyframe(track, 0, 0, true, keys);
    return track;
}

// A real parameter track of channel 0 keys (frame, value), each stretching to the next.
CSequenceRealTrack* SteppedParam(int32_t id, std::vector<std::pair<float, float>> keys, bool creationOnly = false)
{
    // With keys {0, 10} and {10, 50} a head at 0 reads 10 and a head at 20 reads 50, which lets a
    // test tell a re-read value from a kept one.
    auto* track = new CSequenceRealTrack();
    track->subType = id;
    track->creationOnly = creationOnly ? 1 : 0;
    for (const auto& [frame, value] : keys) {
        AddKeyframe(track, frame, 0, true, {{0, RealKey(value)}});
    }
    return track;
}

// A colour is a single packed value in channel 0, unlike the one channel per component of a real
// track. Red is the lowest byte and alpha the highest, so 0xFF0000FF is opaque red.
CSequenceColorTrack* ColourParam(int32_t id, uint32_t colour)
{
    auto* track = new CSequenceColorTrack();
    track->subType = id;
    auto* key = new CColorTrackKey();
    key->colour = colour;
    AddKeyframe(track, 0, 0, true, {{0, key}});
    return track;
}

// Gives the track its sub-tracks in list order.
template <class Track>
Track* With(Track* track, std::vector<CSequenceBaseTrack*> subTracks)
{
    // Each track goes in at the front, so the list is walked from its end: for {a, b}, b is added
    // first and a then lands before it.
    for (auto it = subTracks.rbegin(); it != subTracks.rend(); ++it) {
        track->AddSubTrackAtFront(*it);
    }
    return track;
}

CSequenceBaseTrack* Group(std::vector<CSequenceBaseTrack*> subTracks = {})
{
    return With(new CSequenceBaseTrack(SEQUENCE_TRACK_GROUP), std::move(subTracks));
}

std::pair<float, float> Apply(const Matrix4& m, float x, float y)
{
    // The point is a row vector with z 0 and w 1, so the translation is read from elements 12 and
    // 13.
    return {x * m.m[0] + y * m.m[4] + m.m[12], x * m.m[1] + y * m.m[5] + m.m[13]};
}

class SequenceEvaluateTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The collector is set up for this thread before the first sequence, instance or track is
        // created.
        GCTest_CollectOnMainThread();
        SequenceTable_Clear();
        m_sequence = SequenceTable_Create();
        m_sequence->length = 60;
        m_instance = SequenceInstance_Create();
        // The instance names its sequence by table index and not by pointer, so a test that
        // replaces m_sequence has to think of this link too.
        m_instance->sequence = m_sequence->index;
    }
    void TearDown() override
    {
        // The instance goes before the table it refers to, and the collection comes last, when
        // both have let go of their objects.
        SequenceInstance_Remove(m_instance);
        SequenceTable_Clear();
        Collect();
    }
    static void Collect() { GCTest_CollectNow(); }
    static bool Alive(const KVObjectBase* object) { return GCTest_IsAlive(object); }

    // The sequence's tracks, in order.
    void Tracks(std::vector<CSequenceBaseTrack*> tracks)
    {
        for (CSequenceBaseTrack* track : tracks) {
            m_sequence->AddTrack(track, false);
        }
    }
    // One update's evaluation as the element update makes it: the sequence on the path.
    void Evaluate(float head, float lastHead, bool force = false, CLayerSequenceElement* element = nullptr,
                  Matrix4 matrix = Matrix_Identity())
    {
        // The scope puts the sequence on the path for the length of the call, so the walk starts
        // at depth 1 and must come back to it.
        SequencePathScope playing(m_sequence);
        // The address of activeTracks is passed so that the walk can build the node list in the
        // instance itself; Node() reads it from there. The matrix is this function's own copy, so
        // a caller's matrix stays as it was.
        m_manager.EvaluateTracks(element, m_sequence, m_instance, &m_instance->activeTracks, nullptr, &matrix, nullptr,
                                 m_sequence->firstTrack, head, lastHead, 1.0f, force);
        EXPECT_EQ(SequencePath_Count(), 1) << "every push of the walk is popped";
    }
    // Counts along the top-level nodes and gives null past the end, which lets a test prove how
    // many nodes there are. Deeper nodes are reached through a node's activeTracks.
    TrackEvalNode* Node(int32_t index) const
    {
        TrackEvalNode* node = m_instance->activeTracks;
        for (int32_t i = 0; i < index && node != nullptr; ++i) {
            node = node->next;
        }
        return node;
    }

    CSequenceManager m_manager;
    CSequence* m_sequence = nullptr;
    CSequenceInstance* m_instance = nullptr;
};

TEST_F(SequenceEvaluateTest, ANodesMatrixPlacesItsOriginAtItsPosition)
{
    // The point (16, 16) is the origin, so it becomes (0, 0), stays there through scale and
    // rotation, and is then moved to (100, 50).
    Tracks({Group({Param(kPosition, {100, 50}), Param(kScale, {2, 2}), Param(kRotation, {90}),
                   Param(kOrigin, {16, 16})})});
    Evaluate(0, 0);
    const TrackEvalNode* node = Node(0);
    ASSERT_NE(node, nullptr);
    const auto [x, y] = Apply(node->matrix, 16, 16);
    EXPECT_NEAR(x, 100, 1e-4);
    EXPECT_NEAR(y, 50, 1e-4);
    // A unit step from the origin lands two units away: scaled, then turned a quarter.
    const auto [x1, y1] = Apply(node->matrix, 17, 16);
    // The point (17, 16) is (1, 0) from the origin, (2, 0) after scaling and vertical after the
    // quarter turn. Length and x offset are checked, but not the sign of y, so the direction of
    // the turn is left open.
    EXPECT_NEAR(std::hypot(x1 - 100, y1 - 50), 2, 1e-4);
    EXPECT_NEAR(std::fabs(x1 - 100), 0, 1e-4);
    // Compared as a whole, so a bit set for a parameter that no track gave would fail as well.
    EXPECT_EQ(node->valueMask, (1ull << kPosition) | (1ull << kScale) | (1ull << kRotation) | (1ull << kOrigin));
}

TEST_F(SequenceEvaluateTest, ChildrenArePlacedFromTheParentsPivotUnlessItsTraitsSayNot)
{
    // Two equal children are needed because a track sits in one parent's list at a time.
    CSequenceBaseTrack* child = Group({Param(kPosition, {5, 0})});
    CSequenceBaseTrack* loose = Group({Param(kPosition, {5, 0})});
    CSequenceBaseTrack* pinned = Group({Param(kOrigin, {16, 8}), child});
    CSequenceBaseTrack* free = Group({Param(kOrigin, {16, 8}), loose});
    // This trait bit is the sole difference between the two parents, so the different child
    // positions below come from it.
    free->traits = 1;
    Tracks({pinned, free});
    Evaluate(0, 0);
    // The child's position counts from the parent's origin: 16 + 5 = 21 and 8 + 0 = 8. With the
    // trait set the origin is left out and (5, 0) remains. Whole numbers this small are exact in
    // float, so plain equality works.
    const auto placed = Apply(Node(0)->activeTracks->matrix, 0, 0);
    EXPECT_EQ(placed, std::make_pair(21.0f, 8.0f));
    const auto unplaced = Apply(Node(1)->activeTracks->matrix, 0, 0);
    EXPECT_EQ(unplaced, std::make_pair(5.0f, 0.0f));
}

TEST_F(SequenceEvaluateTest, ChildrenCombineTheirColourWithTheParentsOrTakeIt)
{
    // One child gives its own colour and image index and the other gives nothing, so combining and
    // inheriting are seen side by side under one parent.
    CSequenceBaseTrack* own = Group({ColourParam(kBlendMultiply, 0xFF000080u), Param(kImageIndex, {2})});
    CSequenceBaseTrack* bare = Group();
    Tracks({Group({ColourParam(kBlendMultiply, 0xFF808080u), Param(kImageIndex, {3}), own, bare})});
    Evaluate(0, 0);
    // The colour byte 0x80 is 128, about 0.502 as a fraction. The child's red times the parent's
    // is about 0.252, its green and blue are 0, and alpha stays 1.
    const float half = 128.0f / 255.0f;
    const TrackEvalNode* parent = Node(0);
    const TrackEvalNode* combined = parent->activeTracks;
    const TrackEvalNode* taken = combined->next;
    ASSERT_NE(taken, nullptr);
    const float product[4] = {half * half, 0, 0, 1};
    const float grey[4] = {half, half, half, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(combined->colorMultiply[i], product[i]) << "component " << i;
        EXPECT_FLOAT_EQ(taken->colorMultiply[i], grey[i]) << "component " << i;
    }
    // The parent's 3 and the child's 2 are added, while the colours above are multiplied.
    EXPECT_FLOAT_EQ(combined->imageindex, 5) << "image indexes add";
    EXPECT_FLOAT_EQ(taken->imageindex, 3);
    EXPECT_NE(taken->valueMask & (1ull << kBlendMultiply), 0u) << "an inherited value counts as given";
}

TEST_F(SequenceEvaluateTest, CreationOnlyValuesAreAppliedOnceButACreationOnlyOriginEveryPass)
{
    // Position and origin are both creation-only and rotation is not, so one move of the head
    // shows the three behaviours on the same node.
    Tracks({Group({SteppedParam(kPosition, {{0, 10}, {10, 50}}, true), SteppedParam(kOrigin, {{0, 1}, {10, 7}}, true),
                   SteppedParam(kRotation, {{0, 0}, {10, 45}})})});
    Evaluate(0, 0);
    TrackEvalNode* node = Node(0);
    EXPECT_FLOAT_EQ(node->posx, 10);
    EXPECT_FLOAT_EQ(node->xorigin, 1);
    // Head 20 lies past the keys at 10, so a fresh read would give position 50. The node keeps 10,
    // while origin and rotation take the values of the later keys.
    Evaluate(20, 0);
    EXPECT_FLOAT_EQ(node->posx, 10) << "moving the head does not move a creation-only position";
    EXPECT_FLOAT_EQ(node->xorigin, 7);
    EXPECT_FLOAT_EQ(node->rotation, 45);
    // The mask tells what the latest pass gave and is not a sum over passes, so a kept value such
    // as this position has no bit.
    EXPECT_EQ(node->valueMask & (1ull << kPosition), 0u) << "not given in this pass";

    // A parent that gives a position lets its child apply a creation-only position again.
    CSequenceBaseTrack* child = Group({SteppedParam(kPosition, {{0, 1}, {10, 2}}, true)});
    m_sequence->AddTrack(Group({Param(kPosition, {0, 0}), child}), false);
    // The first pass creates the new child's node with position 1. The second must change it to 2;
    // a creation-only value applied just once would have stayed at 1.
    Evaluate(0, 20);
    Evaluate(20, 0);
    EXPECT_FLOAT_EQ(Node(1)->activeTracks->posx, 2);
}

TEST_F(SequenceEvaluateTest, AnUnchangedHeadKeepsTheValuesAndAddsNoSpriteOriginAgain)
{
    const int32_t sprite = Sprite_AddNew("spr_sequence_origin");
    Sprite_Get(sprite)->xorigin = 4;
    Sprite_Get(sprite)->yorigin = 6;
    auto* graphic = new CSequenceGraphicTrack();
    auto* key = new CGraphicTrackKey();
    key->spriteIndex = sprite;
    AddKeyframe(graphic, 0, 30, false, {{0, key}});
    // The track's own origin (10, 0) and the sprite's (4, 6) are added, giving (14, 6).
    Tracks({With(graphic, {Param(kOrigin, {10, 0})})});

    // The head equals the last head, yet the node is new and must be filled all the same.
    Evaluate(5, 5);
    TrackEvalNode* node = Node(0);
    EXPECT_EQ(node->spriteIndex, sprite);
    EXPECT_FLOAT_EQ(node->xorigin, 14);
    EXPECT_FLOAT_EQ(node->yorigin, 6);
    const Matrix4 first = node->matrix;
    // The same pass again must leave the sum alone: adding the sprite's origin to the kept value
    // would give 18 and 12.
    Evaluate(5, 5);
    EXPECT_FLOAT_EQ(node->xorigin, 14);
    EXPECT_EQ(std::vector<float>(node->matrix.m, node->matrix.m + 16), std::vector<float>(first.m, first.m + 16));
    // Now the head has moved and the origin is worked out afresh as 10 + 4, not on top of the
    // earlier 14.
    Evaluate(6, 5);
    EXPECT_FLOAT_EQ(node->xorigin, 14) << "re-evaluated from the tracks";
    // The key spans frames 0 to 30, so at 40 the node must drop the sprite it held before.
    Evaluate(40, 6);
    EXPECT_EQ(node->spriteIndex, -1) << "no key at the head";
    Sprite_Delete(sprite);
}

TEST_F(SequenceEvaluateTest, NodesGoByPositionAmongTheEnabledTracks)
{
    CSequenceBaseTrack* first = Group();
    CSequenceBaseTrack* disabled = Group();
    disabled->AddTag(new TrackTag{TRACK_TAG_DISABLE});
    CSequenceBaseTrack* second = Group();
    CSequenceBaseTrack* hidden = Group();
    hidden->AddTag(new TrackTag{TRACK_TAG_INVISIBLE});
    // Five tracks give three nodes: the parameter track and the disabled track take no place in
    // the list, so a node's index is not its track's index.
    Tracks({first, Param(kPosition, {1, 1}), disabled, second, hidden});
    Evaluate(0, 0);
    ASSERT_NE(Node(2), nullptr);
    EXPECT_EQ(Node(0)->track, first);
    EXPECT_EQ(Node(1)->track, second);
    EXPECT_EQ(Node(2)->track, hidden) << "invisible tracks keep their nodes";
    EXPECT_EQ(Node(3), nullptr);
    EXPECT_FLOAT_EQ(Node(0)->posx, 0) << "a parameter track beside a track is not its parameter";

    // A track that becomes disabled hands its node on to the next enabled track.
    TrackEvalNode* firstNode = Node(0);
    // Nodes are matched to tracks by position, so the first node object stays and is given to the
    // second track. Code that holds a node must therefore not take its track for fixed.
    first->AddTag(new TrackTag{TRACK_TAG_DISABLE});
    Evaluate(1, 0);
    EXPECT_EQ(Node(0), firstNode);
    EXPECT_EQ(Node(0)->track, second);
    EXPECT_EQ(Node(1)->track, hidden);
}

TEST_F(SequenceEvaluateTest, ANestedKeyframeIsActiveFromTheWholeFrameItStartsAt)
{
    CSequence* nested = SequenceTable_Create();
    nested->length = 100;
    nested->playbackSpeed = 60;
    // The nested child's position follows its local head.
    auto* ramp = new CSequenceRealTrack();
    // Linear keys from 0 at frame 0 to 100 at frame 100 make the position equal to the nested
    // sequence's local head, so that head can be read from the child node.
    ramp->subType = kPosition;
    ramp->interpolation = SEQUENCE_INTERPOLATION_LINEAR;
    AddKeyframe(ramp, 0, 0, false, {{0, RealKey(0)}});
    AddKeyframe(ramp, 100, 0, false, {{0, RealKey(100)}});
    nested->AddTrack(Group({ramp}), false);

    struct Case {
        float frame;
        float playbackSpeed;
        float lastHead;
        float head;
        bool active;
        float localHead;
    };
    // The local head is the distance from the key times the speed ratio. For head 10.9 and key 10
    // that is 0.9 * 60 / 30 = 1.8. Head 9.9 has whole frame 9 and head 10.9 has whole frame 10,
    // which lie before the keys at 10 and 10.5, so those two are inactive. With speed 0 the ratio
    // is 1 and 12 - 10 gives 2.
    const Case cases[] = {
        {10, 30, 10.0f, 10.9f, true, 1.8f},  // ratio 60 / 30
        {10, 30, 9.0f, 9.9f, false, 0},
        {10.5f, 30, 10.6f, 10.9f, false, 0},  // the head's whole frame lies before the key
        {10, 0, 11.0f, 12.0f, true, 2.0f},    // a still playing sequence advances the nested head at ratio 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        SCOPED_TRACE(c.head);
        // Each case plays in a fresh sequence with its own speed. The nested one stays in the
        // table, since every case's key refers to it by index.
        SequenceTable_Remove(m_sequence);
        m_sequence = SequenceTable_Create();
        m_sequence->length = 60;
        m_sequence->playbackSpeed = c.playbackSpeed;
        auto* track = new CSequenceSequenceTrack();
        auto* key = new CSequenceTrackKey();
        key->sequence = nested->index;
        AddKeyframe(track, c.frame, 20, false, {{0, key}});
        Tracks({track});
        // Drops the nodes of the case before, so that an inactive case cannot pass or fail on a
        // nested sequence left in a reused node.
        SequenceInstance_SetFirstNode(m_instance, nullptr);
        Evaluate(c.head, c.lastHead);
        const TrackEvalNode* node = Node(0);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->sequence, c.active ? nested : nullptr);
        EXPECT_EQ(node->sequenceID, c.active ? nested->index : -1);
        if (c.active) {
            ASSERT_NE(node->activeTracks, nullptr);
            EXPECT_NEAR(node->activeTracks->posx, c.localHead, 1e-4);
        }
    }
}

TEST_F(SequenceEvaluateTest, ASequenceThatPlaysItselfIsNotEnteredAgain)
{
    auto* track = new CSequenceSequenceTrack();
    auto* key = new CSequenceTrackKey();
    // The key names the very sequence that Evaluate has already put on the path. Entering it would
    // meet the same key again without end, so the node is made but its sequence stays null.
    key->sequence = m_sequence->index;
    AddKeyframe(track, 0, 60, false, {{0, key}});
    Tracks({track});
    Evaluate(5, 4);
    EXPECT_EQ(Node(0)->sequence, nullptr);
}

TEST_F(SequenceEvaluateTest, ATextKeysAnchorMovesTheOriginByHalfSizes)
{
    struct Case {
        int32_t anchor;
        float x;
        float y;
    };
    // Anchors run by rows of three: the remainder of anchor / 3 picks the column and the quotient
    // the row, each step being half the size. For 100 by 20, anchor 4 is column 1, row 1, so (50,
    // 10), and anchor 2 is column 2, row 0, so (100, 0).
    const Case cases[] = {{0, 0, 0}, {4, 50, 10}, {8, 100, 20}, {2, 100, 0}, {3, 0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        auto* text = new CSequenceTextTrack();
        auto* key = new CTextTrackKey();
        key->origin = c.anchor;
        key->wrap = 1;  // the frame size is the size
        AddKeyframe(text, 0, 10, false, {{0, key}});
        Tracks({With(text, {Param(kFrameSize, {100, 20}), Param(kParagraphSpacing, {7})})});
        SequenceInstance_SetFirstNode(m_instance, nullptr);
        // Forced because head and last head are equal.
        Evaluate(1, 1, true);
        const TrackEvalNode* node = Node(0);
        EXPECT_FLOAT_EQ(node->xorigin, c.x);
        EXPECT_FLOAT_EQ(node->yorigin, c.y);
        EXPECT_FLOAT_EQ(node->paragraphSpacing, 7);
        EXPECT_FLOAT_EQ(node->lineSpacing, 0) << "a paragraph-spacing track sets that spacing only";
        EXPECT_FLOAT_EQ(node->characterSpacing, 0);
        // The text is taken out again so that Node(0) belongs to the next case's track.
        m_sequence->RemoveTrack(text);
    }
}

TEST_F(SequenceEvaluateTest, AMeasuredTextIsAnchoredByItsLaidOutSize)
{
    // Letters ten pixels wide on lines twenty tall: ten letters measure 100 by 20.
    auto* font = new CFontTD();
    // One glyph is enough, as the text repeats a single letter. Its shift of 10 is the advance, so
    // ten letters come to 100.
    FontGlyph* glyph = font->NewGlyph(0);
    glyph->ch = 'A';
    glyph->w = 10;
    glyph->h = 20;
    glyph->shift = 10;
    font->SetGlyphs({glyph});
    font->lineHeight = 20;
    Font_Init();
    Font_ResetTable(1);
    Font_SetSlot(0, font, "fnt_sequence_text");

    auto* text = new CSequenceTextTrack();
    auto* key = new CTextTrackKey();
    // The middle anchor takes half of each measured side: 100 / 2 = 50 and 20 / 2 = 10. There is
    // no frame-size track here, so the size has to come from laying out the text.
    key->origin = 4;
    key->fontIndex = 0;
    // Ten letters and the closing zero byte make 11.
    key->text = static_cast<char*>(MEMORY_ALLOC(11));
    std::memcpy(key->text, "AAAAAAAAAA", 11);
    AddKeyframe(text, 0, 60, false, {{0, key}});
    Tracks({text});
    // Head 60 is both the end of the key's span and the sequence's length. A span normally
    // excludes its end, so this also checks the exception for the last keyframe.
    Evaluate(60, 60);
    EXPECT_FLOAT_EQ(Node(0)->xorigin, 50);
    EXPECT_FLOAT_EQ(Node(0)->yorigin, 10) << "the last keyframe holds the head at the sequence's end";
    GR_Text_Reset();
    Font_Free();
}

TEST_F(SequenceEvaluateTest, TextEffectsAreSwitchedOnByTheValuesThatChangeSomething)
{
    struct Case {
        const char* name;
        // A function and not a ready list, so a case's tracks are created when the case runs and
        // not all together up front.
        std::function<std::vector<CSequenceBaseTrack*>()> params;
        uint8_t effects, glow, outline, shadow;
    };
    // The four numbers are effects, glow, outline and shadow. Compare the first row with the zero
    // thickness: without any effect value the three single switches are left as they were, while a
    // value that changes nothing still clears them. The overall switch is worked out in both.
    const Case cases[] = {
        {"no effect values keep the switches", [] { return std::vector<CSequenceBaseTrack*>{}; }, 0, 1, 1, 1},
        {"a thickness", [] { return std::vector<CSequenceBaseTrack*>{Param(kThickness, {2})}; }, 1, 0, 0, 0},
        {"a zero thickness", [] { return std::vector<CSequenceBaseTrack*>{Param(kThickness, {0})}; }, 0, 0, 0, 0},
        {"a white core", [] { return std::vector<CSequenceBaseTrack*>{ColourParam(kCoreColour, 0xFFFFFFFFu)}; }, 0, 0, 0, 0},
        {"a red core", [] { return std::vector<CSequenceBaseTrack*>{ColourParam(kCoreColour, 0xFF0000FFu)}; }, 1, 0, 0, 0},
        {"a see-through core", [] { return std::vector<CSequenceBaseTrack*>{ColourParam(kCoreColour, 0x80FFFFFFu)}; }, 1, 0, 0, 0},
        {"a glow end", [] { return std::vector<CSequenceBaseTrack*>{Param(kGlowEnd, {5})}; }, 1, 1, 0, 0},
        {"an outline", [] { return std::vector<CSequenceBaseTrack*>{Param(kOutlineDist, {2})}; }, 1, 0, 1, 0},
        {"a zero outline", [] { return std::vector<CSequenceBaseTrack*>{Param(kOutlineDist, {0})}; }, 0, 0, 0, 0},
        {"a shadow offset down", [] { return std::vector<CSequenceBaseTrack*>{Param(kShadowOffset, {0, 3})}; }, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CSequenceBaseTrack*> params = c.params();
        auto* text = With(new CSequenceTextTrack(), params);
        Tracks({text});
        SequenceInstance_SetFirstNode(m_instance, nullptr);
        Evaluate(0, 0, true);
        TrackEvalTextEffects& effects = *Node(0)->textEffects;
        if (params.empty()) {
            // All switches are turned on by hand after the first pass, so the second pass shows
            // which it clears: the overall one goes to 0 and the other three stay at 1.
            effects.effectsEnabled = effects.glowEnabled = effects.outlineEnabled = effects.dropShadowEnabled = 1;
            Evaluate(0, 0, true);
        }
        EXPECT_EQ(effects.effectsEnabled, c.effects);
        EXPECT_EQ(effects.glowEnabled, c.glow);
        EXPECT_EQ(effects.outlineEnabled, c.outline);
        EXPECT_EQ(effects.dropShadowEnabled, c.shadow);
        m_sequence->RemoveTrack(text);
    }
}

// What the seams for the tracks that own things were handed.
struct OwnedCall {
    int32_t elementId;
    TrackEvalNode* node;
    float worldX;
    float worldY;
    // The path is recorded during the call because the walk pops its entries again afterwards.
    KVObjectBase* pathTop;
    int32_t pathDepth;
};
// The hook lambdas capture nothing, so they record into these globals, which the test clears
// before it starts.
std::vector<OwnedCall> g_ownedCalls;
std::vector<std::pair<int32_t, int32_t>> g_spriteEventCalls;  // keyframe, sprite

TEST_F(SequenceEvaluateTest, TracksThatOwnThingsAreHandedTheirNodeTheWorldAndThePath)
{
    g_ownedCalls.clear();
    g_spriteEventCalls.clear();
    SequenceInstanceHooks hooks{};
    hooks.evaluateInstanceTrack = [](CLayerSequenceElement* element, CSequence*, CSequenceInstance*,
                                     TrackEvalNode* node, CSequenceBaseTrack*, const Matrix4& world, float, float,
                                     float) {
        // Elements 12 and 13 are the translation of the world matrix, that is, where the track's
        // own zero point lands.
        g_ownedCalls.push_back({element->id, node, world.m[12], world.m[13], SequencePath_At(SequencePath_Count() - 1),
                                SequencePath_Count()});
    };
    hooks.queueGraphicSpriteEvents = [](CSequenceInstance*, TrackEvalNode*, CSequenceBaseTrack*, int32_t keyframe,
                                        int32_t sprite, float, float, float) {
        g_spriteEventCalls.emplace_back(keyframe, sprite);
    };
    // Setting the hooks gives back the earlier ones, which are restored at the end so that later
    // tests do not call into this one's recorders.
    const SequenceInstanceHooks saved = SequenceInstance_SetHooks(hooks);
    const int32_t sprite = Sprite_AddNew("spr_sequence_events");

    CSequenceBaseTrack* owned = With(new CSequenceInstanceTrack(), {Param(kPosition, {3, 4})});
    auto* graphic = new CSequenceGraphicTrack();
    auto* key = new CGraphicTrackKey();
    key->spriteIndex = sprite;
    // A first keyframe without a sprite makes the wanted one number 1, so a hook handed a fixed 0
    // would be noticed.
    AddKeyframe(graphic, 0, 1, false, {{0, new CGraphicTrackKey()}});
    AddKeyframe(graphic, 5, 10, false, {{0, key}});
    Tracks({Group({Param(kPosition, {10, 20}), owned}), graphic});
    CLayerSequenceElement element;
    element.id = 42;
    Evaluate(6, 5, false, &element, Matrix_BuildTranslation(100, 0));
    // Repeats the same pass on the existing nodes: the hooks must be called again even though
    // nothing has moved.
    Evaluate(6, 5, false, &element, Matrix_BuildTranslation(100, 0));

    ASSERT_EQ(g_ownedCalls.size(), 2u) << "every pass, changed or not";
    const OwnedCall& call = g_ownedCalls[1];
    EXPECT_EQ(call.elementId, 42);
    EXPECT_EQ(call.node, Node(0)->activeTracks);
    // The element's, parent's and track's moves add up: 100 + 10 + 3 = 113 and 0 + 20 + 4 = 24.
    EXPECT_EQ(std::make_pair(call.worldX, call.worldY), std::make_pair(113.0f, 24.0f));
    EXPECT_EQ(call.pathTop, owned) << "the path names the track";
    EXPECT_EQ(call.pathDepth, 3) << "sequence, parent track, track";
    const std::vector<std::pair<int32_t, int32_t>> spriteEvents = {{1, sprite}, {1, sprite}};
    EXPECT_EQ(g_spriteEventCalls, spriteEvents);

    SequenceInstance_SetHooks(saved);
    Sprite_Delete(sprite);
}

TEST_F(SequenceEvaluateTest, AnAnimatedImageSpeedCountsTheFramesMovedInTheGraphicsKey)
{
    auto* graphic = new CSequenceGraphicTrack();
    AddKeyframe(graphic, 10, 20, false, {{0, new CGraphicTrackKey()}});
    Tracks({With(graphic, {Param(kImageSpeed, {2}), Param(kImageIndex, {1})}), With(Group(), {Param(kImageSpeed, {2})})});
    Evaluate(15, 15);
    // The key starts at 10 and the head is at 15, so 5 frames at speed 2 give 10. The image index
    // of 1 is flagged as an override but not added in.
    EXPECT_FLOAT_EQ(Node(0)->imagePosition, 10);
    EXPECT_EQ(Node(0)->overrideFlags, TRACK_EVAL_IMAGE_SPEED | TRACK_EVAL_IMAGE_INDEX);
    EXPECT_FLOAT_EQ(Node(1)->imagePosition, -1) << "only graphic and instance tracks count frames";
    // The key ends at 10 + 20 = 30, so at 40 there is nothing to count from and the position
    // returns to -1.
    Evaluate(40, 15);
    EXPECT_FLOAT_EQ(Node(0)->imagePosition, -1) << "no key of the graphic at the head";
}

TEST_F(SequenceEvaluateTest, TheInstanceKeepsItsTreeAliveUntilItIsRemoved)
{
    Tracks({Group({Param(kPosition, {1, 2}), Group()}), Group()});
    Evaluate(0, 0);
    // These plain pointers do not keep the nodes alive; the instance does, as the second
    // collection shows.
    TrackEvalNode* first = Node(0);
    TrackEvalNode* second = Node(1);
    TrackEvalNode* child = first->activeTracks;
    ASSERT_NE(child, nullptr);
    Collect();
    EXPECT_TRUE(Alive(first));
    EXPECT_TRUE(Alive(second));
    EXPECT_TRUE(Alive(child));
    EXPECT_FLOAT_EQ(first->posx, 1);

    SequenceInstance_Remove(m_instance);
    // Cleared so that TearDown does not hand over the removed instance a second time.
    m_instance = nullptr;
    Collect();
    EXPECT_FALSE(Alive(first));
    EXPECT_FALSE(Alive(child));
}

TEST(SequenceKeyframeAtTest, AKeyframeHoldsItsSpanAndTheLastOneTheSequencesEnd)
{
    auto* graphic = new CSequenceGraphicTrack();
    AddKeyframe(graphic, 0, 5, false, {{0, new CGraphicTrackKey()}});
    // This keyframe has length 0 but stretches to the next one at 20. The first does not stretch,
    // which leaves a gap from 5 to 10.
    AddKeyframe(graphic, 10, 0, true, {{0, new CGraphicTrackKey()}});
    AddKeyframe(graphic, 20, 10, false, {{0, new CGraphicTrackKey()}});
    auto* stretched = new CSequenceGraphicTrack();
    AddKeyframe(stretched, 3, 0, true, {{0, new CGraphicTrackKey()}});
    struct Case {
        const IKeyframeStore* store;
        float position;
        float length;
        int32_t found;
    };
    // Starts are included and ends are not: 4.9 finds keyframe 0 and 5 finds none. Position 30 is
    // the end of the last keyframe and counts when the sequence is also 30 long, but not when it
    // is 40 long. A stretched last keyframe has no end, yet still nothing is found before its
    // start.
    const Case cases[] = {
        {graphic->store, -1, 30, -1},    {graphic->store, 0, 30, 0},   {graphic->store, 4.9f, 30, 0},
        {graphic->store, 5, 30, -1},     {graphic->store, 10, 30, 1},  {graphic->store, 19.9f, 30, 1},
        {graphic->store, 20, 30, 2},     {graphic->store, 30, 30, 2},  {graphic->store, 30, 40, -1},
        {stretched->store, 1e6f, 30, 0}, {stretched->store, 2, 30, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.store->FindKeyframeAt(c.position, c.length), c.found) << c.position << " of " << c.length;
    }
}

// Returns the sub-tracks in forward order and checks the back links on the way, so each caller
// tests both directions of the list.
std::vector<CSequenceBaseTrack*> SubTracks(const CSequenceBaseTrack* parent)
{
    std::vector<CSequenceBaseTrack*> list;
    for (CSequenceBaseTrack* t = parent->firstSubTrack; t != nullptr; t = t->next) {
        list.push_back(t);
    }
    // Walked backwards the list is the same.
    std::vector<CSequenceBaseTrack*> backwards;
    for (CSequenceBaseTrack* t = parent->lastSubTrack; t != nullptr; t = t->previous) {
        backwards.insert(backwards.begin(), t);
    }
    EXPECT_EQ(list, backwards);
    return list;
}

TEST(SequenceTrackListTest, ASubTrackLeavesItsParentsListFromAnyPlace)
{
    // The three rounds remove the first, the middle and the last track, since each changes
    // different links: the parent's first, two neighbours, or the parent's last.
    for (int removed = 0; removed < 3; ++removed) {
        SCOPED_TRACE(removed);
        std::vector<CSequenceBaseTrack*> tracks = {Group(), Group(), Group()};
        CSequenceBaseTrack* parent = Group(tracks);
        CSequenceBaseTrack* other = Group();
        // Asking the wrong parent must change nothing; unlinking here would damage a list that the
        // other parent does not own.
        other->RemoveSubTrack(tracks[static_cast<size_t>(removed)]);
        EXPECT_EQ(SubTracks(parent).size(), 3u) << "a track of another parent is left alone";
        parent->RemoveSubTrack(tracks[static_cast<size_t>(removed)]);
        const CSequenceBaseTrack* gone = tracks[static_cast<size_t>(removed)];
        // The removed track must hold no old links, or a walk from it would lead back into the
        // list it left.
        EXPECT_EQ(gone->parent, nullptr);
        EXPECT_EQ(gone->next, nullptr);
        EXPECT_EQ(gone->previous, nullptr);
        tracks.erase(tracks.begin() + removed);
        EXPECT_EQ(SubTracks(parent), tracks);
    }
}

TEST(SequenceMatrixTest, ComposingAppliesOriginScaleRotationAndPositionInThatOrder)
{
    Matrix4 m = Matrix_Identity();
    // Position (10, 20), scale (3, 1), rotation 0 and origin (1, 0). The point (2, 1) becomes (1,
    // 1) from the origin, (3, 1) scaled and (13, 21) placed. Scaling before taking off the origin
    // would give x = 15.
    SequenceMatrix_Compose(&m, 10, 20, 3, 1, 0, 1, 0);
    EXPECT_EQ(Apply(m, 1, 0), std::make_pair(10.0f, 20.0f));
    EXPECT_EQ(Apply(m, 2, 1), std::make_pair(13.0f, 21.0f));
    // Composed onto a matrix already holding a move.
    Matrix4 moved = Matrix_BuildTranslation(5, 5);
    // The point (1, 0) is first moved to (6, 5), is (5, 5) from the origin, (15, 5) scaled and
    // (25, 25) placed. The new transform thus comes after what the matrix already held.
    SequenceMatrix_Compose(&moved, 10, 20, 3, 1, 0, 1, 0);
    EXPECT_EQ(Apply(moved, 1, 0), std::make_pair(25.0f, 25.0f)) << "the earlier move is scaled too";
}

}  // namespace
