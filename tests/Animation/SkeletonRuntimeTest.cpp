// Tests of the skeletal-animation runtime: atlas and JSON reading, hand-computed poses, tracks, crossfades, events, bounds.
#include "SkeletonTestData.h"

#include "Files/Support/Support_Assert.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Checks the skeleton runtime through its C API against numbers worked out by hand. A small owner
// type builds skeleton data and a skeleton in its setup pose, and a second one adds mix times, an
// animation state and a listener that records notices. Animation tests mostly move time through
// one step routine, which advances the tracks, applies them and then recomputes world transforms,
// so bones and notices are read after it. Page bindings, the destroying flag and the y direction
// are shared by the whole process, so a test that changes one puts it back before it ends.
constexpr float kTol = 1e-4f;

// Owns the data and a skeleton built on it. The data member is declared first because the
// skeleton's initializer reads it, and the destructor body disposes the skeleton before the data
// member is destroyed. Copying is deleted since two copies would dispose the same skeleton.
struct Posed {
    TestSkeletonData data;
    spSkeleton* skeleton;
    Posed() : skeleton(spSkeleton_create(data.data))
    {
        // A constructor cannot use gtest's ASSERT macros, which return from the enclosing
        // function, so the null check goes through the support assert.
        SUPPORT_ASSERT(skeleton != nullptr);
        // World positions and axes come from this call, so a test can read them straight after
        // construction without stepping an animation.
        spSkeleton_updateWorldTransform(skeleton);
    }
    ~Posed() { spSkeleton_dispose(skeleton); }
    Posed(const Posed&) = delete;
    Posed& operator=(const Posed&) = delete;
    spBone* Bone(const char* name) const { return spSkeleton_findBone(skeleton, name); }
    spSlot* Slot(const char* name) const { return spSkeleton_findSlot(skeleton, name); }
};

TEST(SkeletonAtlas, PagesBindInFileOrderAndRegionsUseTheBoundSize)
{
    BindTestPages();
    // The bindings say 32 x 32 for the first page although its text says 64 x 32: the binding wins.
    const SkeletonPageBinding pages[] = {{32, 32, 0, nullptr}, {16, 16, 0, nullptr}};
    SkeletonPages_SetBindings(pages, 2);
    spAtlas* atlas = spAtlas_create(kTestAtlas, static_cast<int>(std::strlen(kTestAtlas)), "dir", nullptr);
    ASSERT_NE(atlas->pages, nullptr);
    spAtlasPage* body = atlas->pages;
    spAtlasPage* extra = body->next;
    ASSERT_NE(extra, nullptr);
    EXPECT_STREQ(body->name, "body.png");
    EXPECT_EQ(body->width, 32);
    EXPECT_EQ(body->pma, 1);
    EXPECT_EQ(extra->pma, 0);
    EXPECT_NE(body->rendererObject, nullptr);

    struct RegionCase {
        const char* name;
        spAtlasPage* page;
        float u, v, u2, v2;
        int degrees, index, originalWidth, offsetX;
    };
    // Edges are pixels divided by the bound page size. The torso's left edge at pixel 2 gives 2 /
    // 32 = 0.0625; the 64 from the text would give 0.03125, far outside the tolerance. The arm
    // covers 4 x 8 pixels on the page while its original width is 8, which shows the quarter turn.
    const RegionCase cases[] = {
        {"torso", body, 2 / 32.0f, 4 / 32.0f, 18 / 32.0f, 12 / 32.0f, 0, -1, 20, 1},
        {"arm", body, 20 / 32.0f, 0, 24 / 32.0f, 8 / 32.0f, 90, 3, 8, 0}, // turned: width and height swap
        {"head", extra, 0, 0, 0.5f, 0.5f, 0, -1, 8, 0},
    };
    for (const RegionCase& c : cases) {
        // Names the table row in a failure message, since every row fails on the same source
        // lines.
        SCOPED_TRACE(c.name);
        spAtlasRegion* region = spAtlas_findRegion(atlas, c.name);
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->page, c.page);
        EXPECT_NEAR(region->u, c.u, kTol);
        EXPECT_NEAR(region->v, c.v, kTol);
        EXPECT_NEAR(region->u2, c.u2, kTol);
        EXPECT_NEAR(region->v2, c.v2, kTol);
        EXPECT_EQ(region->degrees, c.degrees);
        EXPECT_EQ(region->index, c.index);
        EXPECT_EQ(region->originalWidth, c.originalWidth);
        EXPECT_EQ(region->offsetX, c.offsetX);
    }
    EXPECT_EQ(spAtlas_findRegion(atlas, "missing"), nullptr);
    // The flag is raised just around the dispose and lowered at once. It belongs to no atlas, so
    // left set it would carry over into the tests that follow.
    SkeletonPages_SetDestroying(true);
    spAtlas_dispose(atlas);
    SkeletonPages_SetDestroying(false);
    // An empty list takes this test's page sizes out of force before another atlas is created.
    SkeletonPages_SetBindings(nullptr, 0);
}

TEST(SkeletonAtlas, PagesBeyondTheBindingsTakeTheLastOne)
{
    // With one binding for two pages, page index 1 falls past the list and uses index 0, so the
    // second page must report 40 x 20.
    const SkeletonPageBinding pages[] = {{40, 20, 0, nullptr}};
    SkeletonPages_SetBindings(pages, 1);
    spAtlas* atlas = spAtlas_create(kTestAtlas, static_cast<int>(std::strlen(kTestAtlas)), "", nullptr);
    EXPECT_EQ(atlas->pages->next->width, 40);
    EXPECT_EQ(atlas->pages->next->height, 20);
    SkeletonPages_SetDestroying(true);
    spAtlas_dispose(atlas);
    SkeletonPages_SetDestroying(false);
    SkeletonPages_SetBindings(nullptr, 0);
}

TEST(SkeletonData, ReadsBonesSlotsSkinsEventsAndAnimations)
{
    TestSkeletonData d;
    // The reader's own error text is printed when the read fails, with an empty string standing in
    // for a null pointer that could not be streamed.
    ASSERT_NE(d.data, nullptr) << (d.json->error != nullptr ? d.json->error : "");
    EXPECT_EQ(d.data->bonesCount, 3);
    // Parents are resolved to pointers into the same bone array, with the parent at a lower index
    // than its child. World transforms can then be computed in one forward pass.
    EXPECT_EQ(d.data->bones[2]->parent, d.data->bones[1]);
    EXPECT_EQ(d.data->slots[1]->blendMode, SP_BLEND_MODE_ADDITIVE);
    // Colour channels are read as bytes over 255, so a stored 128 gives about 0.50196, not exactly
    // one half.
    EXPECT_NEAR(d.data->slots[3]->color.a, 128 / 255.0f, kTol);
    EXPECT_STREQ(d.data->defaultSkin->name, "default");
    EXPECT_EQ(d.data->skinsCount, 2);
    EXPECT_EQ(d.data->eventsCount, 2);
    EXPECT_STREQ(d.data->events[0]->stringValue, "thud");
    spAnimation* swing = spSkeletonData_findAnimation(d.data, "swing");
    ASSERT_NE(swing, nullptr);
    EXPECT_FLOAT_EQ(swing->duration, 1.0f);
    // An animation may have no length at all. Looping code must allow for this, because wrapping
    // time by a duration of 0 has no usable result.
    EXPECT_FLOAT_EQ(spSkeletonData_findAnimation(d.data, "pose")->duration, 0.0f);
    EXPECT_EQ(d.data->animationsCount, 4);
}

// Every hostile text gives no data and an error naming the fault.
TEST(SkeletonData, HostileTextsGiveAnErrorText)
{
    // A valid start with one bone and one slot, left open after a comma. A case adds its one bad
    // member and the closing brace, so reading gets past bones and slots before it meets the
    // fault.
    const std::string head = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}], )";
    struct HostileCase {
        const char* name;
        std::string text;
        const char* error;
    };
    // In the triangle case six uv numbers make three vertices, so index 3 is one past the last.
    // Weighted vertices start with a bone count, then four numbers for each bone: "1, 5, ..."
    // names bone 5 where only bone 0 exists, and "2, 0, 1, 1" promises eight numbers but holds
    // three. The draw order case moves slot 0 by 3 in a list of one slot.
    const HostileCase cases[] = {
        {"not json", "{", "Invalid skeleton JSON"},
        {"parent after child", R"({"bones": [{"name": "a", "parent": "b"}, {"name": "b"}]})", "Parent bone not found: b"},
        {"own parent", R"({"bones": [{"name": "a", "parent": "a"}]})", "Parent bone not found: a"},
        {"no bones", R"({"bones": []})", "Skeleton has no bones"},
        {"slot bone", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "x"}]})", "Slot bone not found: x"},
        {"triangle past vertices",
         head + R"("skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "torso",
                   "uvs": [0, 0, 1, 0, 1, 1], "vertices": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 3]}}}}]})",
         "Triangle past the vertices in mesh: m"},
        {"weighted bone index",
         head + R"("skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "torso",
                   "uvs": [0, 0], "vertices": [1, 5, 0, 0, 1], "triangles": []}}}}]})",
         "Bad bone index in attachment: m"},
        {"weighted vertices cut short",
         head + R"("skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "torso",
                   "uvs": [0, 0], "vertices": [2, 0, 1, 1], "triangles": []}}}}]})",
         "Bad weighted vertices in attachment: m"},
        {"too many vertices",
         head + R"("skins": [{"name": "default", "attachments": {"s": {"b": {"type": "boundingbox",
                   "vertexCount": 70000, "vertices": []}}}}]})",
         "Too many vertices in attachment: b"},
        {"missing region", head + R"("skins": [{"name": "default", "attachments": {"s": {"nope": {}}}}]})",
         "Region not found: nope"},
        {"linked mesh parent",
         head + R"("skins": [{"name": "default", "attachments": {"s": {"l": {"type": "linkedmesh", "parent": "x",
                   "path": "torso"}}}}]})",
         "Parent mesh not found: x"},
        {"skin slot", head + R"("skins": [{"name": "default", "attachments": {"q": {}}}]})", "Skin slot not found: q"},
        {"draw order offset",
         head + R"("animations": {"a": {"drawOrder": [{"offsets": [{"slot": "s", "offset": 3}]}]}}})",
         "Bad draw order offset: s"},
        {"unknown event", head + R"("animations": {"a": {"events": [{"name": "e"}]}}})", "Event not found: e"},
        {"unknown bone timeline",
         head + R"("animations": {"a": {"bones": {"root": {"spin": [{"time": 0}]}}}}})",
         "Invalid timeline type for a bone: spin"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The object is built and destroyed on each pass, so cleaning up after a failed read is
        // exercised along with the read itself.
        TestSkeletonData d(c.text.c_str());
        EXPECT_EQ(d.data, nullptr);
        ASSERT_NE(d.json->error, nullptr);
        // The whole text is compared, including the name after the colon, so an error that blames
        // the wrong bone, slot or attachment fails too.
        EXPECT_STREQ(d.json->error, c.error);
    }
}

TEST(SkeletonPose, ThreeBonesComposeYDown)
{
    Posed p;
    // The last four numbers are the bone's 2 x 2 matrix, row by row. A child's world position is
    // its local position put through the parent's matrix, plus the parent's world position. For
    // "lower", local (5, 0) under "upper" gives x = 0 * 5 - 1 * 0 + 10 = 10 and y = -1 * 5 + 0 * 0
    // + 0 = -5.
    struct BoneCase {
        const char* name;
        float worldX, worldY, a, b, c, d;
    };
    // Data is y up; the runtime flips y, so the child of a bone turned 90 degrees hangs at -5.
    const BoneCase cases[] = {
        {"root", 0, 0, 1, 0, 0, -1},
        {"upper", 10, 0, 0, -1, -1, 0},
        {"lower", 10, -5, 0, -1, -1, 0},
    };
    for (const BoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        spBone* bone = p.Bone(c.name);
        EXPECT_NEAR(bone->worldX, c.worldX, kTol);
        EXPECT_NEAR(bone->worldY, c.worldY, kTol);
        EXPECT_NEAR(bone->a, c.a, kTol);
        EXPECT_NEAR(bone->b, c.b, kTol);
        EXPECT_NEAR(bone->c, c.c, kTol);
        EXPECT_NEAR(bone->d, c.d, kTol);
    }
    // The direction is one setting for all skeletons and is read when transforms are computed, so
    // the existing skeleton shows it after another update: "lower" moves from -5 to 5.
    spBone_setYDown(0);
    spSkeleton_updateWorldTransform(p.skeleton);
    EXPECT_NEAR(p.Bone("lower")->worldY, 5, kTol);
    // Put back because the other pose tests expect y down.
    spBone_setYDown(1);
}

TEST(SkeletonPose, WorldVerticesOfRegionsAndWeightedMeshes)
{
    Posed p;
    spSlot* torso = p.Slot("torso");
    float quad[8];
    // The last two arguments are the first index written and the step between vertices. Worked
    // through: the frame's left edge is 1 - 10 = -9, the trim offset brings it to -8, and 16 more
    // gives 8. Its bottom is 2 - 5 + 1 = -2 and its top 6, which the flip turns into 2 and -6.
    spRegionAttachment_computeWorldVertices(reinterpret_cast<spRegionAttachment*>(torso->attachment), torso->bone,
                                            quad, 0, 2);
    // Trimmed 16 x 8 of a 20 x 10 frame, offset (1, 1), placed at (1, 2), then y flipped.
    const float expectedQuad[8] = {-8, 2, -8, -6, 8, -6, 8, 2};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(quad[i], expectedQuad[i], kTol) << i;

    spSlot* skin = p.Slot("skin");
    ASSERT_NE(skin->attachment, nullptr);
    spVertexAttachment* mesh = reinterpret_cast<spVertexAttachment*>(skin->attachment);
    // The length counts numbers, not vertices: three vertices of two numbers each.
    ASSERT_EQ(mesh->worldVerticesLength, 6);
    float world[12] = {};
    // A stride of 4 puts the vertices at indices 0, 4 and 8, as in a buffer that keeps other data
    // beside the position. The second vertex blends to 0.5 * (10, -5) + 0.5 * (2, 0) = (6, -2.5),
    // and the third, one unit along lower's y axis, lands at (9, -5).
    spVertexAttachment_computeWorldVertices(mesh, skin, 0, 6, world, 0, 4); // stride 4 leaves gaps
    // (4, 0) on the root; half (0, 0) on lower at (10, -5) and half (2, 0) on the root; (0, 1) on lower.
    const float expected[6] = {4, 0, 6, -2.5f, 9, -5};
    for (int v = 0; v < 3; ++v) {
        EXPECT_NEAR(world[v * 4], expected[v * 2], kTol) << v;
        EXPECT_NEAR(world[v * 4 + 1], expected[v * 2 + 1], kTol) << v;
    }
    float tail[2] = {};
    // The start is also counted in numbers, so 4 means the third vertex. The earlier vertices have
    // one and two bones, so their weights take different amounts of room and must be walked over
    // to find where the third begins.
    spVertexAttachment_computeWorldVertices(mesh, skin, 4, 2, tail, 0, 2); // from the third vertex on
    EXPECT_NEAR(tail[0], 9, kTol);
    EXPECT_NEAR(tail[1], -5, kTol);
}

TEST(SkeletonPose, BoundsHoldThePostedBoxes)
{
    Posed p;
    spSkeletonBounds* bounds = spSkeletonBounds_create();
    // The final 1 asks for the box around all polygons as well, which is where minX and maxY are
    // read from.
    spSkeletonBounds_update(bounds, p.skeleton, 1);
    ASSERT_EQ(bounds->count, 1);
    EXPECT_FLOAT_EQ(bounds->minX, -5);
    EXPECT_FLOAT_EQ(bounds->maxY, 5);
    struct HitCase {
        float x1, y1, x2, y2;
        bool point, segment;
    };
    // The first pair of coordinates serves both as the tested point and as the start of the
    // segment. In the third row the start at x = -10 is left of the edge at -5, but y = 4 lies
    // below the top at 5, so the point misses while the segment hits.
    const HitCase cases[] = {
        {0, 0, 20, 0, true, true},     // inside, and the segment leaves through the right edge
        {6, 0, 20, 0, false, false},   // right of the box
        {-10, 4, 10, 4, false, true},  // passes straight through
        {-10, 20, 10, 20, false, false},
    };
    for (const HitCase& c : cases) {
        EXPECT_EQ(spSkeletonBounds_containsPoint(bounds, c.x1, c.y1) != nullptr, c.point) << c.x1 << "," << c.y1;
        EXPECT_EQ(spSkeletonBounds_intersectsSegment(bounds, c.x1, c.y1, c.x2, c.y2) != nullptr, c.segment)
            << c.x1 << "," << c.y1;
    }
    spSlot_setAttachment(p.Slot("hit"), nullptr);
    // The bounds keep what the last update collected, so taking the box out of the slot shows only
    // after another update.
    spSkeletonBounds_update(bounds, p.skeleton, 1);
    EXPECT_EQ(bounds->count, 0);
    spSkeletonBounds_dispose(bounds);
}

TEST(SkeletonSkins, SetSkinAttachesSetupNamesThenSwapsSameNames)
{
    Posed p;
    spSkin* defaultSkin = p.data.data->defaultSkin;
    spSkin* red = spSkeletonData_findSkin(p.data.data, "red");
    // The skeleton has no skin of its own yet, so each slot's setup attachment name is looked up
    // in the new skin. This is the branch where slots are filled rather than swapped.
    spSkeleton_setSkin(p.skeleton, red);
    spAttachment* redTorso = spSkin_getAttachment(red, 0, "torso");
    EXPECT_EQ(p.Slot("torso")->attachment, redTorso);
    spMeshAttachment* linked = reinterpret_cast<spMeshAttachment*>(p.Slot("skin")->attachment);
    ASSERT_EQ(linked->super.super.type, SP_ATTACHMENT_LINKED_MESH);
    spMeshAttachment* parent = reinterpret_cast<spMeshAttachment*>(spSkin_getAttachment(defaultSkin, 1, "skinmesh"));
    EXPECT_EQ(linked->parentMesh, parent);
    // A linked mesh points at its parent's vertices instead of copying them, but has uvs of its
    // own because its region may lie elsewhere on a page. Here 8 / 16 gives 0.5.
    EXPECT_EQ(linked->super.vertices, parent->super.vertices);
    EXPECT_NEAR(linked->uvs[2], 0.5f, kTol); // the head region's corner, not the arm's

    // With an old skin only the attachments it attached are swapped.
    spSlot_setAttachment(p.Slot("skin"), nullptr);
    // This time "red" is the old skin. The torso still shows red's attachment and is swapped,
    // while the emptied "skin" slot stays empty even though the default skin has a mesh for it.
    spSkeleton_setSkin(p.skeleton, defaultSkin);
    EXPECT_EQ(p.Slot("torso")->attachment, spSkin_getAttachment(defaultSkin, 0, "torso"));
    EXPECT_EQ(p.Slot("skin")->attachment, nullptr);
}

TEST(SkeletonSkins, ASlotKeepsTheAttachmentItShowsAlive)
{
    TestSkeletonData d;
    ASSERT_NE(d.data, nullptr);
    spSkeleton* skeleton = spSkeleton_create(d.data);
    spSlot* slot = skeleton->slots[0];
    // A skin made at run time holds the only other reference to its attachment.
    spSkin* temporary = spSkin_create("temporary");
    spAttachmentLoader* loader = spAtlasAttachmentLoader_create(d.atlas);
    // The new attachment starts with one reference, which belongs to this test.
    spAttachment* made = spAttachmentLoader_createAttachment(loader, temporary, SP_ATTACHMENT_REGION, "made", "head");
    ASSERT_NE(made, nullptr);
    spSkin_setAttachment(temporary, 0, "made", made);
    // Gives up the test's own reference. The count went from 1 to 2 when the skin took the
    // attachment and is now back to 1, so the skin alone keeps it alive.
    spAttachment_dispose(made);
    EXPECT_EQ(made->refCount, 1);
    spSlot_setAttachment(slot, made);
    EXPECT_EQ(made->refCount, 2);
    // The skin goes (as a collected skin object's does): the slot's attachment stays whole.
    spSkin_dispose(temporary);
    EXPECT_EQ(made->refCount, 1);
    EXPECT_STREQ(slot->attachment->name, "made");
    // Setting it again counts once; the setup pose lets it go.
    spSlot_setAttachment(slot, made);
    EXPECT_EQ(made->refCount, 1);
    // The slot held the last reference, so after this call the old pointer may be compared as an
    // address but no longer read through.
    spSlot_setToSetupPose(slot);
    EXPECT_NE(slot->attachment, made);
    // Read before the skeleton is disposed, because the slot goes with it.
    const int shown = slot->attachment->refCount;
    // The skeleton and the loader go before the data and atlas they were made from, which are
    // destroyed at the end of the scope.
    spSkeleton_dispose(skeleton);
    spAttachmentLoader_dispose(loader);
    EXPECT_GE(shown, 2);  // the data's skin and the slot
}

TEST(SkeletonSkins, CopiedMeshesBecomeLinkedMeshesOfTheOriginal)
{
    TestSkeletonData d;
    spSkin* copy = spSkin_create("copy");
    // Regions are shared by pointer, with a reference added, while meshes get a new linked mesh
    // that points back at the original. Disposing the copy must therefore leave both kinds of
    // original intact.
    spSkin_copySkin(copy, d.data->defaultSkin);
    spAttachment* original = spSkin_getAttachment(d.data->defaultSkin, 1, "skinmesh");
    spMeshAttachment* copied = reinterpret_cast<spMeshAttachment*>(spSkin_getAttachment(copy, 1, "skinmesh"));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->super.super.type, SP_ATTACHMENT_LINKED_MESH);
    EXPECT_EQ(copied->parentMesh, reinterpret_cast<spMeshAttachment*>(original));
    EXPECT_EQ(spSkin_getAttachment(copy, 0, "torso"), spSkin_getAttachment(d.data->defaultSkin, 0, "torso"));
    spSkin_dispose(copy);
    // The original keeps its geometry after the copy is gone.
    EXPECT_EQ(reinterpret_cast<spMeshAttachment*>(original)->super.worldVerticesLength, 6);
}

struct Heard {
    spEventType type;
    int intValue;
    float upperRotation; // the pose when the notice came
};

// Adds an animation state with a recording listener to a posed skeleton. The destructor disposes
// the state before the mix times it was created with, and the skeleton and its data follow as a
// member. Copying is deleted because the state keeps a pointer to this very object.
struct Listened {
    Posed p;
    spAnimationStateData* mixes = spAnimationStateData_create(p.data.data);
    spAnimationState* state = spAnimationState_create(mixes);
    std::vector<Heard> heard;

    Listened()
    {
        // The listener is a plain function pointer, so its lambda cannot capture anything; the
        // owner travels through this field instead.
        state->rendererObject = this;
        state->listener = [](spAnimationState* s, spEventType type, spTrackEntry*, spEvent* event) {
            Listened* self = static_cast<Listened*>(s->rendererObject);
            // Notices other than animation events carry no event and are stored with 0. The
            // rotation is copied at this moment, so a test can tell whether the pose was set
            // before the notice came.
            self->heard.push_back({type, event != nullptr ? event->intValue : 0, self->p.Bone("upper")->rotation});
        };
    }
    ~Listened()
    {
        spAnimationState_dispose(state);
        spAnimationStateData_dispose(mixes);
    }
    Listened(const Listened&) = delete;
    Listened& operator=(const Listened&) = delete;

    // Time has to move before the tracks are applied, and world transforms come last because they
    // are built from the local values just applied. A step of 0 still applies the pose at the
    // current time.
    void Step(float seconds)
    {
        spAnimationState_update(state, seconds);
        spAnimationState_apply(state, p.skeleton);
        spSkeleton_updateWorldTransform(p.skeleton);
    }
    // Returns the values of animation events in the order they came and empties the record. Start,
    // end and complete notices are dropped as well, so a test that needs them copies the record
    // first.
    std::vector<int> TakeEvents()
    {
        std::vector<int> values;
        for (const Heard& h : heard)
            if (h.type == SP_ANIMATION_EVENT)
                values.push_back(h.intValue);
        heard.clear();
        return values;
    }
};

TEST(SkeletonAnimation, KeysAtAndBetweenTimes)
{
    struct KeyCase {
        float time;
        float rotation, x, y, alpha;
    };
    // Rotation is linear from 0 to 90 over the setup 90; the translation is held until its second key.
    const KeyCase cases[] = {
        {0, 90, 10, 0, 1},
        {0.5f, 135, 10, 0, 0.5f},
        {1, 180, 18, 4, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.time);
        Listened l;
        // Not looped, because at time 1 a looping entry would have wrapped to 0 and show the first
        // key instead of the last.
        spAnimationState_setAnimationByName(l.state, 0, "swing", 0);
        l.Step(c.time);
        spBone* upper = l.p.Bone("upper");
        // A rotation key is added to the setup angle, so halfway gives 90 + 45 = 135. The colour
        // key replaces the setup value instead: alpha is 1 at time 0 although the slot's own alpha
        // is 128 / 255.
        EXPECT_NEAR(upper->rotation, c.rotation, kTol);
        EXPECT_NEAR(upper->x, c.x, kTol);
        EXPECT_NEAR(upper->y, c.y, kTol);
        EXPECT_NEAR(l.p.Slot("hand")->color.a, c.alpha, kTol);
    }
}

TEST(SkeletonAnimation, EventsComeForPassedKeysAcrossAWrapAndNeverBackwards)
{
    Listened l;
    spTrackEntry* entry = spAnimationState_setAnimationByName(l.state, 0, "swing", 1);
    l.Step(0);
    EXPECT_EQ(l.TakeEvents(), std::vector<int>{});
    // Passes just the key at 0.1, whose value is 7; the one at 0.9 carries 9.
    l.Step(0.8f);
    EXPECT_EQ(l.TakeEvents(), std::vector<int>{7});
    l.Step(0.4f); // 0.8 -> 1.2: the key at 0.9, then after the wrap the one at 0.1
    // Copied before the events are taken, since taking them clears the complete notice that is
    // looked for below.
    std::vector<Heard> wrap = l.heard;
    EXPECT_EQ(l.TakeEvents(), (std::vector<int>{9, 7}));
    for (const Heard& h : wrap) { // told after the pose at 0.2 was set
        if (h.type == SP_ANIMATION_EVENT) {
            // 0.2 of the 90 degree swing is 18. This holds for the event at 0.9 too, although its
            // key lies before the wrap.
            EXPECT_NEAR(h.upperRotation, 90 + 18, kTol);
        }
    }
    bool completed = false;
    for (const Heard& h : wrap)
        completed = completed || h.type == SP_ANIMATION_COMPLETE;
    EXPECT_TRUE(completed);
    // Track time falls from 1.2 to 1.05, so animation time falls from 0.2 to 0.05. A wrap also
    // makes animation time smaller, so that alone must not count as one, or keys would be sent
    // again.
    entry->trackTime -= 0.15f; // time runs back over the key at 0.1
    l.Step(0);
    EXPECT_EQ(l.TakeEvents(), std::vector<int>{});
}

TEST(SkeletonAnimation, HalfWayCrossfadeMixesLinearly)
{
    Listened l;
    // Set before "right" starts, because a new entry takes its mix duration at the moment it is
    // set.
    spAnimationStateData_setMixByName(l.mixes, "left", "right", 1.0f);
    spAnimationState_setAnimationByName(l.state, 0, "left", 1);
    // "left" has to be applied once before it is replaced; an entry that was never applied is not
    // mixed from.
    l.Step(0);
    EXPECT_NEAR(l.p.Bone("root")->x, 10, kTol);
    EXPECT_NEAR(l.p.Bone("lower")->rotation, 30, kTol);
    spTrackEntry* right = spAnimationState_setAnimationByName(l.state, 0, "right", 1);
    EXPECT_FLOAT_EQ(right->mixDuration, 1.0f);
    l.Step(0.5f);
    // Half of the one-second mix: 10 + 0.5 * (20 - 10) = 15.
    EXPECT_NEAR(l.p.Bone("root")->x, 15, kTol);
    EXPECT_NEAR(l.p.Bone("lower")->rotation, 15, kTol); // only the old entry keys it: half way to setup
    // Draw order cannot be blended, so even halfway it is one order or the other; the torso, slot
    // 0 in the setup, stands at index 2.
    EXPECT_STREQ(l.p.skeleton->drawOrder[2]->data->name, "torso");
    // The mix time reaches 1.1, past its duration of 1, so "right" stands alone and the old entry
    // is unlinked.
    l.Step(0.6f);
    EXPECT_NEAR(l.p.Bone("root")->x, 20, kTol);
    EXPECT_NEAR(l.p.Bone("lower")->rotation, 0, kTol);
    EXPECT_EQ(right->mixingFrom, nullptr);
}

TEST(SkeletonAnimation, TracksOutsideTheBoundAndUnusableTimesAreRefused)
{
    Listened l;
    spAnimation* swing = spSkeletonData_findAnimation(l.p.data.data, "swing");
    EXPECT_EQ(spAnimationState_setAnimation(l.state, -1, swing, 1), nullptr);
    EXPECT_EQ(spAnimationState_setAnimation(l.state, SP_ANIMATION_STATE_MAX_TRACKS, swing, 1), nullptr);
    EXPECT_EQ(spAnimationState_setAnimation(l.state, 0, nullptr, 1), nullptr);
    // Valid tracks run from 0 to the maximum less one, so this is the highest index that still
    // takes an animation.
    spTrackEntry* last = spAnimationState_setAnimation(l.state, SP_ANIMATION_STATE_MAX_TRACKS - 1, swing, 1);
    ASSERT_NE(last, nullptr);
    // Added to the track time, NaN would stay there through every later step, so such a step has
    // to leave the time as it was.
    spAnimationState_update(l.state, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(last->trackTime, 0);
    spAnimationState_clearTrack(l.state, SP_ANIMATION_STATE_MAX_TRACKS); // outside: nothing happens
    spAnimationState_clearTrack(l.state, SP_ANIMATION_STATE_MAX_TRACKS - 1);
    EXPECT_EQ(spAnimationState_getCurrent(l.state, SP_ANIMATION_STATE_MAX_TRACKS - 1), nullptr);

    spTrackEntry* pose = spAnimationState_setAnimationByName(l.state, 0, "pose", 1);
    l.Step(5);
    EXPECT_FLOAT_EQ(spTrackEntry_getAnimationTime(pose), 0); // a looping entry of no length stays at 0
    EXPECT_NEAR(l.p.Bone("lower")->rotation, 45, kTol);
}

TEST(SkeletonAnimation, EmptyAnimationFadesOutAndEndsTheTrack)
{
    Listened l;
    spAnimationState_setAnimationByName(l.state, 0, "left", 1);
    l.Step(0);
    // The empty animation keys nothing, so mixing to it draws the bone back to its setup value: x
    // goes from 10 to 5 at half a second and reaches 0 once the full second has passed.
    spAnimationState_setEmptyAnimation(l.state, 0, 1.0f);
    l.Step(0.5f);
    EXPECT_NEAR(l.p.Bone("root")->x, 5, kTol);
    l.Step(0.6f);
    EXPECT_NEAR(l.p.Bone("root")->x, 0, kTol);
    // An update ends a track from the time reached by the last apply, so the entry that has just
    // passed its end is removed on the following step.
    l.Step(0);
    EXPECT_EQ(spAnimationState_getCurrent(l.state, 0), nullptr);
    bool ended = false;
    for (const Heard& h : l.heard)
        ended = ended || h.type == SP_ANIMATION_END;
    EXPECT_TRUE(ended);
}

} // namespace
