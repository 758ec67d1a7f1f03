// Tests what instance tracks own through the real element update: creation on the first update, the active keyframe's instance shown and placed, mirrored transforms, nesting, overrides and release.
#include "Harness/DispatchTestSupport.h"

#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Layer/CLayer.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Sequence/Play/SequenceTrackInstances.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceInstanceTrack.h"
#include "Files/Sequence/CSequenceParticleTrack.h"
#include "Files/Sequence/CSequenceSequenceTrack.h"
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Sprite/SpriteSequence.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequencePath.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Sequence/TrackEvalNode.h"
#include "Harness/SequenceElementSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// What a sequence sets on an instance it made: made by a sequence, in_sequence, bound.
constexpr uint32_t kMadeFlags = 0x10000 | INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_SEQUENCE_BOUND;

// Fixture for tests that play a sequence through one element on a room layer. It gives a test
// three objects with indexes 0 to 2, a layer and an empty sequence. The test adds keys and tracks
// to the sequence, puts an element on the layer and updates it through g_SequenceManager. What the
// update made is then looked up by its path of sequence, track, keyframe and key pointers, which
// is why the helpers hand back raw pointers.
class SequenceTrackInstancesTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        Layer_InitPools();
        Layer_ResetIds();
        // Setting an empty hook table returns the one in force, which TearDown puts back. The
        // track-instance hooks are installed after that, so they start from an empty table and not
        // from hooks another test left.
        m_savedHooks = SequenceInstance_SetHooks(SequenceInstanceHooks{});
        SequenceTrackInstances_InstallHooks();
        m_layer = Layer_Create(m_room, 0, "seqs", LAYER_KIND_ROOM);
        // The keys below name these objects by index, so the range has to cover 0, 1 and 2.
        for (int32_t object = 0; object < 3; ++object) {
            AddObject(object, "obj_tracked");
        }
        m_sequence = NewSequence();
    }
    void TearDown() override
    {
        // The layer goes first, while the instances its elements refer to and the sequences those
        // play still exist. The saved hooks return only after both tables are cleared, so the
        // clearing still runs with this fixture's hooks. The base class comes last because m_room
        // is still needed for the layer.
        Layer_Destroy(m_room, m_layer->id);
        SequenceInstance_Clear();
        SequenceTable_Clear();
        SequenceInstance_SetHooks(m_savedHooks);
        DispatchTest::TearDown();
    }

    // A still sequence (speed 0: the head stays where a test puts it) of 20 frames.
    static CSequence* NewSequence()
    {
        // The sequence comes from the table because elements and nesting keys refer to it by its
        // index, not by pointer. TearDown's SequenceTable_Clear covers it, so a test does not
        // delete it.
        CSequence* sequence = SequenceTable_Create();
        sequence->length = 20.0f;
        sequence->playbackSpeed = 0.0f;
        return sequence;
    }

    // One keyframe holding the key in channel 0.
    template <class Track, class Key>
    static Key* AddKey(Track* track, float frame, float length)
    {
        // The key and its channel map are handed to the track's store and not deleted here. The
        // caller gets the same key pointer back because it is the last item of the path under
        // which the key's instance is found. A refused keyframe fails the test but still returns
        // the key.
        auto* key = new Key();
        auto* channels = new typename Track::Store::ChannelMap(1);
        channels->Insert(0, key);
        EXPECT_TRUE(track->KeyStore()->AddKeyframe(frame, length, false, false, channels));
        return key;
    }

    static CInstanceTrackKey* AddInstanceKey(CSequenceInstanceTrack* track, float frame, float length,
                                             int32_t object)
    {
        CInstanceTrackKey* key = AddKey<CSequenceInstanceTrack, CInstanceTrackKey>(track, frame, length);
        // The object is set after the key is in the store, which works because the channel map
        // holds the pointer. It must be set before the first update, since that update makes the
        // instance.
        key->objectIndex = object;
        return key;
    }

    CLayerSequenceElement* AddElement(CSequence* sequence)
    {
        CLayerSequenceElement* element = SequenceTest_AddElement(m_room, m_layer, sequence->index);
        EXPECT_GE(element->id, 0);
        return element;
    }

    static CSequenceInstance* InstanceOf(const CLayerSequenceElement* element)
    {
        return SequenceTest_InstanceOf(element);
    }

    // The instance the element's sequence made for the path, as the drawing looks it up.
    static CInstance* AtPath(const CLayerSequenceElement* element, std::vector<KVObjectBase*> path)
    {
        // The path runs from the outside in: sequence, track, keyframe, key, with four more items
        // for each nested sequence. It is taken by value because the lookup wants a pointer to
        // non-const items. A negative id means no instance for that path and becomes null, so
        // callers assert before they dereference.
        const int32_t id = SequenceInstance_TrackInstanceAt(InstanceOf(element), path.data(),
                                                            static_cast<int32_t>(path.size()));
        return id >= 0 ? Instance_Find(id) : nullptr;
    }

    // The track with one key of object 0 over frames 0 to 20, played by a new element for one update:
    // the instance the key made.
    CInstance* PlayOneKey(CSequenceInstanceTrack* track, CLayerSequenceElement** element)
    {
        CInstanceTrackKey* key = AddInstanceKey(track, 0.0f, 20.0f, 0);
        m_sequence->AddTrack(track, false);
        *element = AddElement(m_sequence);
        // The key and track have to be in the sequence before this call, because instances are
        // made in the first update and not added by later ones.
        g_SequenceManager.UpdateElement(*element, false);
        return AtPath(*element, {m_sequence, track, KeyframeOf(track, 0), key});
    }

    static KVObjectBase* KeyframeOf(CSequenceBaseTrack* track, int32_t index)
    {
        // A keyframe is an object of its own in the path, apart from the key it holds, so both are
        // needed to name an instance.
        return track->GetKeyframeStore()->KeyframeAt(index);
    }

    SequenceInstanceHooks m_savedHooks{};
    CLayer* m_layer = nullptr;
    CSequence* m_sequence = nullptr;
};

TEST_F(SequenceTrackInstancesTest, BothKeyframesInstancesExistFromTheFirstUpdateButOnlyTheActiveOneIsShownAndMoved)
{
    auto* track = new CSequenceInstanceTrack();
    // The two keyframes meet at frame 10: the first covers 0 to 10 and the second 10 to 20. Head 0
    // therefore activates only the first, and head 12 only the second.
    CInstanceTrackKey* first = AddInstanceKey(track, 0.0f, 10.0f, 1);
    CInstanceTrackKey* second = AddInstanceKey(track, 10.0f, 10.0f, 2);
    m_sequence->AddTrack(track, false);
    CLayerSequenceElement* element = AddElement(m_sequence);
    element->x = 30.0f;
    element->y = 40.0f;
    // The test writes the element's fields directly, so it also has to set the changed bit that
    // tells the update a new position is waiting.
    element->changedMask |= SEQUENCE_CHANGED_POSITION;
    g_SequenceManager.UpdateElement(element, false);

    CInstance* a = AtPath(element, {m_sequence, track, KeyframeOf(track, 0), first});
    CInstance* b = AtPath(element, {m_sequence, track, KeyframeOf(track, 1), second});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->objectIndex, 1);
    EXPECT_EQ(b->objectIndex, 2);
    // Comparing the masked value with the whole mask requires all three bits, where a plain
    // non-zero check would pass with one.
    EXPECT_EQ(a->instanceFlags & kMadeFlags, kMadeFlags);
    EXPECT_EQ(b->instanceFlags & kMadeFlags, kMadeFlags);
    EXPECT_TRUE(a->HasFlag(INSTANCE_FLAG_VISIBLE));
    EXPECT_FALSE(b->HasFlag(INSTANCE_FLAG_VISIBLE));
    EXPECT_EQ(a->x, 30.0f);
    EXPECT_EQ(a->y, 40.0f);
    EXPECT_EQ(InstanceOf(element)->activeTracks->instanceID, a->id);

    CSequenceInstance* playing = InstanceOf(element);
    // The sequence has speed 0, so the head is moved by hand. Nothing else would bring it into the
    // second keyframe.
    playing->headPosition = 12.0f;
    element->x = 50.0f;
    element->changedMask |= SEQUENCE_CHANGED_POSITION;
    g_SequenceManager.UpdateElement(element, false);
    EXPECT_EQ(playing->instanceMap.Count(), 2) << "no instance is made after the first update";
    EXPECT_FALSE(a->HasFlag(INSTANCE_FLAG_VISIBLE));
    EXPECT_TRUE(b->HasFlag(INSTANCE_FLAG_VISIBLE));
    EXPECT_EQ(b->x, 50.0f);
    EXPECT_EQ(a->x, 30.0f) << "the inactive instance keeps its last values";
}

TEST_F(SequenceTrackInstancesTest, TheWorldTransformIsTakenApartIntoPositionAngleAndScalesMirrorsIncluded)
{
    auto* track = new CSequenceInstanceTrack();
    CLayerSequenceElement* element = nullptr;
    CInstance* made = PlayOneKey(track, &element);
    ASSERT_NE(made, nullptr);

    struct Case {
        const char* name;
        float m0, m1, m4, m5;  // the rotation and scale part, row vectors
        float angle, xscale, yscale;
    };
    // The scales are the lengths of the two rows, and the angle is that of the first row,
    // counter-clockwise with y pointing down: row (0, 1) points down the screen and gives -90. A
    // negative determinant means a mirror. In the last case a half turn with y mirrored would give
    // the same matrix, but the mirror is put on x instead. The angle -360 is the same direction as
    // 0, and with xscale -1 it gives the rows (-1, 0) and (0, 1) back.
    const Case cases[] = {
        {"scaled", 2.0f, 0.0f, 0.0f, 3.0f, 0.0f, 2.0f, 3.0f},
        {"a quarter turn", 0.0f, 1.0f, -1.0f, 0.0f, -90.0f, 1.0f, 1.0f},
        {"y mirrored: the mirror stays on y", 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, -1.0f},
        {"x mirrored: the angle strays from the node's, so the mirror goes on x", -1.0f, 0.0f, 0.0f, 1.0f, -360.0f,
         -1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        Matrix4 world = Matrix_Identity();
        world.m[0] = c.m0;
        world.m[1] = c.m1;
        world.m[4] = c.m4;
        world.m[5] = c.m5;
        // With row vectors the translation sits in elements 12 and 13, so x and y must come out as
        // 7 and 9 whatever the rotation and scale.
        world.m[12] = 7.0f;
        world.m[13] = 9.0f;
        TrackEvalNode node;
        element->changedMask = SEQUENCE_CHANGED_POSITION | SEQUENCE_CHANGED_ANGLE | SEQUENCE_CHANGED_SCALE;
        // The track is evaluated directly here, without the update's walk that would put the
        // sequence and track on the current path. The test enters them itself, outermost first, so
        // that the evaluation finds the instance made by PlayOneKey. The scopes end with each pass
        // of the loop.
        SequencePathScope onSequence(m_sequence);
        SequencePathScope onTrack(track);
        CSequenceManager::EvaluateInstanceTrack(element, m_sequence, InstanceOf(element), &node, track, world, 0.0f,
                                                0.0f, 1.0f);
        EXPECT_EQ(node.instanceID, made->id) << c.name;
        EXPECT_NEAR(made->imageAngle, c.angle, 1e-3) << c.name;
        EXPECT_NEAR(made->imageXScale, c.xscale, 1e-6) << c.name;
        EXPECT_NEAR(made->imageYScale, c.yscale, 1e-6) << c.name;
        EXPECT_EQ(made->x, 7.0f) << c.name;
        EXPECT_EQ(made->y, 9.0f) << c.name;
    }
}

TEST_F(SequenceTrackInstancesTest, ASequenceNestedTwiceMakesOneInstancePerOccurrence)
{
    CSequence* child = NewSequence();
    auto* instanceTrack = new CSequenceInstanceTrack();
    CInstanceTrackKey* key = AddInstanceKey(instanceTrack, 0.0f, 20.0f, 0);
    child->AddTrack(instanceTrack, false);
    auto* nesting = new CSequenceSequenceTrack();
    std::vector<CSequenceTrackKey*> uses;
    // Both uses play the same child, so its track, keyframe and key pointers are the same in each.
    // Only the outer keyframe and the nesting key tell the two occurrences apart, and an entry
    // kept by the child's key alone would give one shared instance.
    for (float frame : {0.0f, 10.0f}) {
        uses.push_back(AddKey<CSequenceSequenceTrack, CSequenceTrackKey>(nesting, frame, 10.0f));
        uses.back()->sequence = child->index;
    }
    m_sequence->AddTrack(nesting, false);
    CLayerSequenceElement* element = AddElement(m_sequence);
    g_SequenceManager.UpdateElement(element, false);

    // The head stands at 0, so the second use is not active yet. Its instance is counted all the
    // same, because the first update makes instances for inactive keyframes too.
    EXPECT_EQ(InstanceOf(element)->instanceMap.Count(), 2);
    CInstance* firstUse = AtPath(element, {m_sequence, nesting, KeyframeOf(nesting, 0), uses[0], child,
                                           instanceTrack, KeyframeOf(instanceTrack, 0), key});
    CInstance* secondUse = AtPath(element, {m_sequence, nesting, KeyframeOf(nesting, 1), uses[1], child,
                                            instanceTrack, KeyframeOf(instanceTrack, 0), key});
    ASSERT_NE(firstUse, nullptr);
    ASSERT_NE(secondUse, nullptr);
    EXPECT_NE(firstUse, secondUse);
}

TEST_F(SequenceTrackInstancesTest, OverridesBindAnInstanceOrMakeAnotherObjectAndReleaseDestroysOnlyWhatTheSequenceMade)
{
    auto* replaced = new CSequenceInstanceTrack();
    CInstanceTrackKey* replacedKey = AddInstanceKey(replaced, 0.0f, 20.0f, 0);
    auto* kept = new CSequenceInstanceTrack();
    CInstanceTrackKey* keptKey = AddInstanceKey(kept, 0.0f, 20.0f, 2);
    m_sequence->AddTrack(replaced, false);
    m_sequence->AddTrack(kept, false);
    CLayerSequenceElement* element = AddElement(m_sequence);
    g_SequenceManager.UpdateElement(element, false);
    // The paths are kept because the override changes which instance an entry names, not the path:
    // the same lookup is repeated afterwards.
    const std::vector<KVObjectBase*> replacedPath = {m_sequence, replaced, KeyframeOf(replaced, 0), replacedKey};
    const std::vector<KVObjectBase*> keptPath = {m_sequence, kept, KeyframeOf(kept, 0), keptKey};
    CInstance* made = AtPath(element, replacedPath);
    CInstance* own = AtPath(element, keptPath);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(own, nullptr);

    // An instance id replaces the object's instance: the one the sequence made is destroyed.
    CInstance* bound = MakeInstance(0.0f, 0.0f, 1);
    {
        // The override applies to the sequence on the current path, so it is entered first. Object
        // 0 is the one being replaced, which leaves the track with object 2 alone. The last
        // argument is an instance id here, while the next test passes an object index in the same
        // place.
        SequencePathScope walking(m_sequence);
        SequenceInstance_OverrideObject(InstanceOf(element), 0, bound->id);
    }
    // The pointer is read after the instance was destroyed, so this relies on destruction setting
    // a flag while the memory stays readable for now.
    EXPECT_TRUE(made->HasFlag(INSTANCE_FLAG_DESTROYED));
    EXPECT_EQ(AtPath(element, replacedPath), bound);
    EXPECT_EQ(AtPath(element, keptPath), own) << "keys of other objects keep their instances";
    element->x = 12.0f;
    element->changedMask |= SEQUENCE_CHANGED_POSITION;
    g_SequenceManager.UpdateElement(element, false);
    EXPECT_TRUE(bound->HasFlag(INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_SEQUENCE_BOUND));
    EXPECT_EQ(bound->x, 12.0f) << "the next evaluation moves the bound instance";

    // Pausing lets the instances go from the sequence but keeps them bound.
    SequenceInstance_Pause(InstanceOf(element));
    EXPECT_FALSE(bound->HasFlag(INSTANCE_FLAG_IN_SEQUENCE));
    EXPECT_TRUE(bound->HasFlag(INSTANCE_FLAG_SEQUENCE_BOUND));

    // From here on the sequence instance is gone and InstanceOf must not be used for this element
    // again. The checks below use only the object instances.
    SequenceInstance_Remove(InstanceOf(element));
    EXPECT_FALSE(bound->HasFlag(INSTANCE_FLAG_DESTROYED)) << "a bound instance the sequence did not make survives";
    EXPECT_FALSE(bound->HasFlag(INSTANCE_FLAG_SEQUENCE_BOUND));
    // The surviving instance must drop its pointer to the sequence instance, or it would point at
    // something that has been removed.
    EXPECT_EQ(bound->sequenceInstance, nullptr);
    EXPECT_TRUE(own->HasFlag(INSTANCE_FLAG_DESTROYED));
}

TEST_F(SequenceTrackInstancesTest, AnObjectOverrideBeforeTheFirstUpdateIsMadeByThatUpdate)
{
    auto* track = new CSequenceInstanceTrack();
    CInstanceTrackKey* key = AddInstanceKey(track, 0.0f, 20.0f, 0);
    m_sequence->AddTrack(track, false);
    CLayerSequenceElement* element = AddElement(m_sequence);
    {
        SequencePathScope walking(m_sequence);
        // No instance exists yet, so the override has to be remembered until the first update. The
        // key names object 0, yet the instance is made from object 2. The count of 1 below shows
        // that none was made from object 0 first and left behind.
        SequenceInstance_OverrideObject(InstanceOf(element), 0, 2);
    }
    g_SequenceManager.UpdateElement(element, false);
    CInstance* made = AtPath(element, {m_sequence, track, KeyframeOf(track, 0), key});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->objectIndex, 2);
    EXPECT_EQ(InstanceOf(element)->instanceMap.Count(), 1);
    SequenceInstance_Remove(InstanceOf(element));
    EXPECT_TRUE(made->HasFlag(INSTANCE_FLAG_DESTROYED)) << "the override object's instance is the sequence's own";
}

TEST_F(SequenceTrackInstancesTest, AnAnimatedImageSpeedPlaysTheInstanceSpritesOwnSequenceAtTheRelativeSpeed)
{
    auto* track = new CSequenceInstanceTrack();
    CLayerSequenceElement* element = nullptr;
    CInstance* made = PlayOneKey(track, &element);
    ASSERT_NE(made, nullptr);
    // The sprite's own looping sequence shows frames 3, 2, 1, 0 over four frames, twice as fast as
    // the playing sequence.
    const int32_t sprite = Sprite_AddNew("spr_backwards");
    auto* own = new CSequence();
    own->length = 4.0f;
    own->loopmode = SEQUENCE_LOOP_REPEAT;
    own->playbackSpeed = 60.0f;
    own->playbackSpeedType = SPRITE_SPEED_PER_SECOND;
    auto* frames = new CSequenceSpriteFramesTrack();
    for (int32_t i = 0; i < 4; ++i) {
        auto* frame = new CSpriteFramesTrackKey();
        // The reversed order makes the frame shown differ from the head position: position 1 shows
        // image 2. A result of 1 would mean the position had been used as the index without
        // looking it up in the track.
        frame->imageIndex = 3 - i;
        auto* channels = new CSequenceSpriteFramesTrack::Store::ChannelMap(1);
        channels->Insert(0, frame);
        ASSERT_TRUE(frames->FramesStore()->AddKeyframe(static_cast<float>(i), 1.0f, false, false, channels));
    }
    own->AddTrack(frames, false);
    Sprite_SetSequence(*Sprite_Get(sprite), own);
    made->spriteIndex = sprite;

    struct Case {
        const char* name;
        float playingSpeed;
        float imagePosition;
        bool indexSet;
        float expected;
    };
    // The ratio is the sprite sequence's speed over the playing one's, 60 / 30 = 2. Position 2.5
    // becomes 5, which loops over length 4 to 1, where the track shows image 3 - 1 = 2. A playing
    // speed of 0 would mean a division by zero, so no index is worked out and the 9 set beforehand
    // stays.
    const Case cases[] = {
        {"position 2.5 at twice the speed is 5, looped to 1", 30.0f, 2.5f, false, 2.0f},
        {"no animated position leaves the index", 30.0f, -1.0f, false, 9.0f},
        {"a still playing sequence gives no ratio and leaves the index", 0.0f, 2.5f, false, 9.0f},
        {"an image index parameter wins", 30.0f, 2.5f, true, 6.0f},
    };
    for (const Case& c : cases) {
        m_sequence->playbackSpeed = c.playingSpeed;
        // The index starts at 9, which is neither one of the sprite's images 0 to 3 nor the node's
        // 6, so an index left alone can be told from one that was written.
        made->imageIndex = 9.0f;
        TrackEvalNode node;
        // Bit 18 says that the node's image index counts. Without it the 6 in imageindex is
        // ignored, as the first three cases show. Bit 17 is on in every case, along with the image
        // speed of 0.5 that each one expects.
        node.valueMask = (1ull << 17) | (c.indexSet ? 1ull << 18 : 0);
        node.imagespeed = 0.5f;
        node.imagePosition = c.imagePosition;
        node.imageindex = 6.0f;
        SequencePathScope onSequence(m_sequence);
        SequencePathScope onTrack(track);
        CSequenceManager::EvaluateInstanceTrack(element, m_sequence, InstanceOf(element), &node, track,
                                                Matrix_Identity(), 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(made->imageSpeed, 0.5f) << c.name;
        EXPECT_EQ(made->imageIndex, c.expected) << c.name;
    }
    Sprite_SetSequence(*Sprite_Get(sprite), nullptr);
}

TEST_F(SequenceTrackInstancesTest, AParticleTrackKeepsAnEntryFromItsFirstActiveKeyAndReleasingItsSystemsFreesTheTable)
{
    auto* track = new CSequenceParticleTrack();
    // The only key covers frames 10 to 20, so nothing is active at head 0. Unlike instance tracks,
    // which make everything in the first update, a particle track gets its entry only once a key
    // is active.
    AddKey<CSequenceParticleTrack, CParticleTrackKey>(track, 10.0f, 10.0f)->particleSystemIndex = 3;
    m_sequence->AddTrack(track, false);
    CLayerSequenceElement* element = AddElement(m_sequence);
    CSequenceInstance* playing = InstanceOf(element);
    g_SequenceManager.UpdateElement(element, false);
    EXPECT_EQ(playing->particleMap.Count(), 0) << "no active key yet";
    playing->headPosition = 12.0f;
    g_SequenceManager.UpdateElement(element, false);
    EXPECT_EQ(playing->particleMap.Count(), 1);
    // The path ends with the track itself in place of a keyframe and key, so the entry belongs to
    // the track and not to a single key.
    const std::vector<KVObjectBase*> path = {m_sequence, track, track};
    EXPECT_EQ(SequenceInstance_TrackParticleSystemAt(playing, path.data(), static_cast<int32_t>(path.size())), -1)
        << "a missing particle-system asset leaves the entry without a system";
    EXPECT_EQ(playing->activeTracks->particleSystemID, -1);
    SequenceInstance_ReleaseParticleSystems(playing);
    EXPECT_EQ(playing->particleMap.Count(), 0);
    EXPECT_EQ(playing->particleMap.Capacity(), 0) << "the table's storage is freed";
}

TEST_F(SequenceTrackInstancesTest, NodeColoursPastTheirRangeGiveTheBlendTheDrawingWouldNotAWrappedByte)
{
    auto* track = new CSequenceInstanceTrack();
    CLayerSequenceElement* element = nullptr;
    CInstance* made = PlayOneKey(track, &element);
    ASSERT_NE(made, nullptr);
    struct Case {
        float red, green, blue;
        uint32_t blend;  // 0xBBGGRR
    };
    // Channels are limited to 0 to 1, then multiplied by 255 and cut to a whole number: 0.5 gives
    // 127 (7F) and 0.2 gives 51 (33). The limit must come before the conversion. Otherwise 1.2
    // would give 306, which wraps to 50 in a byte, and converting 1e30 or NaN to an integer is
    // undefined in C++. NaN counts as 0.
    const Case cases[] = {
        {1.2f, 0.5f, 0.0f, 0x007FFFu},
        {-0.5f, 1.0f, std::nanf(""), 0x00FF00u},
        {1e30f, -1e30f, 0.2f, 0x3300FFu},
    };
    for (const Case& c : cases) {
        TrackEvalNode node;
        // Bit 10 marks the node's colour as set, so that the evaluation takes colorMultiply over
        // to the instance's blend.
        node.valueMask = 1ull << 10;
        node.colorMultiply[0] = c.red;
        node.colorMultiply[1] = c.green;
        node.colorMultiply[2] = c.blue;
        SequencePathScope onSequence(m_sequence);
        SequencePathScope onTrack(track);
        CSequenceManager::EvaluateInstanceTrack(element, m_sequence, InstanceOf(element), &node, track,
                                                Matrix_Identity(), 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(made->imageBlend, c.blend) << c.red << " " << c.green << " " << c.blue;
    }
}

TEST_F(SequenceTrackInstancesTest, AnotherPathOfTheSameHashNeverStandsForAParticleTracksEntry)
{
    auto* track = new CSequenceParticleTrack();
    AddKey<CSequenceParticleTrack, CParticleTrackKey>(track, 0.0f, 20.0f)->particleSystemIndex = 3;
    m_sequence->AddTrack(track, false);
    CLayerSequenceElement* element = AddElement(m_sequence);
    CSequenceInstance* playing = InstanceOf(element);
    // The track's path with two more items whose terms cancel in the hash: another occurrence, one hash.
    std::vector<KVObjectBase*> own = {m_sequence, track, track};
    // The two added items are bare numbers cast to pointers, so they may be hashed and compared
    // but not dereferenced. Both are added before data() is taken below, because a growing vector
    // would move its storage and leave the path pointing at the old one.
    std::vector<KVObjectBase*> other = own;
    other.push_back(reinterpret_cast<KVObjectBase*>(uintptr_t{0x100}));
    other.push_back(reinterpret_cast<KVObjectBase*>(uintptr_t{0x200}));
    const SequencePathItems ownPath{static_cast<int32_t>(own.size()), own.data()};
    const SequencePathItems otherPath{static_cast<int32_t>(other.size()), other.data()};
    // The test means something only if the hashes really collide. If the hash function changes, it
    // stops here and does not pass without testing anything.
    ASSERT_EQ(SequencePath_Hash(ownPath), SequencePath_Hash(otherPath));
    SequencePathItems stored;
    SequencePath_Copy(otherPath, &stored);
    SequenceParticleEntry taken;
    // The id 77 is easy to tell from the -1 the track's own entry gets. A lookup by hash alone
    // would take this entry for the track's, leaving the count at 1 and 77 in the node.
    taken.particleSystemId = 77;
    playing->particleMap.Insert(&stored, taken);

    g_SequenceManager.UpdateElement(element, false);
    EXPECT_EQ(playing->particleMap.Count(), 2) << "the track made an entry of its own";
    EXPECT_EQ(SequenceInstance_TrackParticleSystemAt(playing, other.data(), static_cast<int32_t>(other.size())), 77)
        << "the other occurrence's system is left alone";
    EXPECT_EQ(SequenceInstance_TrackParticleSystemAt(playing, own.data(), static_cast<int32_t>(own.size())), -1);
    EXPECT_EQ(playing->activeTracks->particleSystemID, -1) << "the node does not show the other's system";
    // The stand-in names no real system: it leaves before the release destroys the rest.
    playing->particleMap.EraseAt(playing->particleMap.Find(otherPath));
    // Only the track's own entry is left by now, and it holds -1, so the release has no particle
    // system to destroy.
    SequenceInstance_ReleaseParticleSystems(playing);
}

}  // namespace
