// Rows of vector sprite data (SVG and SWF as loaded from a file in memory) and of skeleton texts (the JSON and the atlas).
#include "MutationReaders.h"

#include "Animation/SkeletonTestData.h"
#include "Harness/VectorPayloadWriter.h"

#include "Files/Code/GC/GCState.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/DataReader.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Sprite/VectorLoad.h"

#include <cstring>
#include <string>

namespace {

// The SVG layouts the loader knows: before 4 one shape and no frame map, from 4 on a frame map.
constexpr uint32_t kSvgVersions[] = {0, 4};

// Builds the smallest movie the SWF corpus starts from: one item holding one square, shown by one
// frame. The corpus varies copies of it.
SwfWords OneSquare(int32_t version, bool versioned)
{
    SwfWords swf;
    swf.versioned = versioned;
    swf.version = version;
    SwfItemWords item;
    item.id = 7;
    item.shape = VectorWriter_Square(2, 4, 22, 14, 0xFF0000FFu);
    swf.items.push_back(item);
    // The square's edges in twips, 20 to a pixel, ordered left, right, top, bottom: 2 * 20 = 40,
    // 22 * 20 = 440, 4 * 20 = 80, 14 * 20 = 280.
    const float bounds[4] = {40, 440, 80, 280};
    std::memcpy(swf.bounds, bounds, sizeof bounds);
    SwfFrameWords frame;
    frame.objects.push_back(VectorWriter_Object(0, 1));
    swf.frames.push_back(frame);
    return swf;
}

MutationBytes Text(const char* text)
{
    // The terminating NUL is left out, so a corpus entry holds the text's own bytes and nothing
    // else.
    return MutationBytes(text, text + std::strlen(text));
}

}  // namespace

void MutationBegin_Sprites()
{
    GC_GetState().threaded = false;
    VM_Init();
    CommandLine_Reset();
    Sprite_Init();
    // The sprite code's hooks, which a sprite's end calls to free its vector data.
    Sprite_ListenForDeletes();
}

std::vector<MutationBytes> MutationCorpus_Svg()
{
    SvgWords svg;
    svg.frameMap = {1, 0, 1};
    svg.shapes = {VectorWriter_Square(0, 0, 10, 5, 1), VectorWriter_Square(-4, 2, 8, 30, 2)};
    SvgWords old;
    old.shapes = {VectorWriter_Square(0, 0, 10, 5, 1)};
    SvgWords masked = svg;
    masked.maskWidth = 2;
    masked.maskHeight = 2;
    // One mask for each of the three frame map entries.
    masked.masks = {{0x80, 0x40}, {0xC0, 0x00}, {0x00, 0x00}};
    return {VectorWriter_Bytes(VectorWriter_Svg(svg, 4)), VectorWriter_Bytes(VectorWriter_Svg(old, 0)),
            VectorWriter_Bytes(VectorWriter_Svg(masked, 4))};
}

bool MutationFeed_Svg(const uint8_t* data, size_t size)
{
    bool loaded = false;
    // The input does not tell the loader its layout, so the same bytes are tried under both
    // versions, each time with a new sprite and a reader back at the first byte.
    for (uint32_t version : kSvgVersions) {
        CSprite sprite;
        DataReader reader("sprite_add", data, size);
        // The load stands left of the || so that it runs for version 4 even when version 0 has
        // already succeeded.
        loaded = Sprite_LoadSVG(sprite, reader, 0, 3, 4, version, 0) || loaded;
    }
    return loaded;
}

std::vector<MutationBytes> MutationCorpus_Swf()
{
    SwfWords fringe = OneSquare(9, true);
    // A reference into fringe, so the edits below change the movie itself; both fringe and its
    // later copy carry them.
    VectorSubshapeWords& sub = fringe.items[0].shape.groups[0].subshapes[0];
    sub.fillFringe = {0, 1, 1, 2};
    sub.fillOffsets = {0, -1, 1, 0, 0, 1, -1, 0};
    sub.colours = {1, 2, 3, 4};
    fringe.masks = {{0x85, 0x03}};
    fringe.frames.push_back(fringe.frames[0]);
    // Copied only after the fringe, mask and second frame are in, so this entry differs from the
    // first by its JPEG tables alone.
    SwfWords tables = fringe;
    tables.jpegTables = std::vector<uint8_t>(16, 0xAB);
    return {VectorWriter_Bytes(VectorWriter_Swf(fringe)), VectorWriter_Bytes(VectorWriter_Swf(OneSquare(4, false))),
            VectorWriter_Bytes(VectorWriter_Swf(tables))};
}

bool MutationFeed_Swf(const uint8_t* data, size_t size)
{
    CSprite sprite;
    DataReader reader("sprite_add", data, size);
    return Sprite_LoadSWF(sprite, reader, 0, 3, 4, 0);
}

void MutationBegin_SkeletonJson()
{
    MutationBegin_Sprites();
    BindTestPages();
}

void MutationEnd_SkeletonJson()
{
    // Undoes BindTestPages, so later rows do not see the test pages.
    SkeletonPages_SetBindings(nullptr, 0);
}

std::vector<MutationBytes> MutationCorpus_SkeletonJson()
{
    // The second text is a minimal skeleton with one bone, one slot and one attachment. Its
    // animation list is empty, so the feed poses nothing and only reads and frees it.
    return {Text(kTestSkeleton),
            Text(R"({"skeleton": {}, "bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
                     "skins": {"default": {"s": {"torso": {"width": 4, "height": 4}}}}, "animations": {}})")};
}

// Reads the skeleton, poses it and runs a few steps of each of its animations.
bool MutationFeed_SkeletonJson(const uint8_t* data, size_t)
{
    spAtlas* atlas = spAtlas_create(kTestAtlas, static_cast<int>(std::strlen(kTestAtlas)), "", nullptr);
    spSkeletonJson* json = spSkeletonJson_create(atlas);
    // The parser takes no length and reads up to a NUL, which is why the size goes unused: the
    // caller must keep a zero byte behind the data.
    spSkeletonData* skeletonData = spSkeletonJson_readSkeletonData(json, reinterpret_cast<const char*>(data));
    const bool read = skeletonData != nullptr;
    if (skeletonData != nullptr) {
        spSkeleton* skeleton = spSkeleton_create(skeletonData);
        spAnimationStateData* stateData = spAnimationStateData_create(skeletonData);
        spAnimationState* state = spAnimationState_create(stateData);
        for (int a = 0; a < skeletonData->animationsCount; ++a) {
            spAnimationState_setAnimation(state, 0, skeletonData->animations[a], 1);
            // Three steps of 0.4 advance a looping animation by 1.2 seconds, so one shorter than
            // that also passes its end and wraps.
            for (int step = 0; step < 3; ++step) {
                spAnimationState_update(state, 0.4f);
                spAnimationState_apply(state, skeleton);
                // Applying the state only sets the bones' local pose; the world transforms have to
                // be recomputed from it after each step.
                spSkeleton_updateWorldTransform(skeleton);
            }
        }
        // Users go before what they point to: the state uses the state data, and both the state
        // data and the skeleton use the skeleton data.
        spAnimationState_dispose(state);
        spAnimationStateData_dispose(stateData);
        spSkeleton_dispose(skeleton);
        spSkeletonData_dispose(skeletonData);
    }
    spSkeletonJson_dispose(json);
    // The atlas goes last, as the attachments refer to its regions. The flag is raised just for
    // this disposal and lowered again, so that it does not carry over into the next input.
    SkeletonPages_SetDestroying(true);
    spAtlas_dispose(atlas);
    SkeletonPages_SetDestroying(false);
    return read;
}

std::vector<MutationBytes> MutationCorpus_SkeletonAtlas()
{
    return {Text(kTestAtlas)};
}

// The damaged atlas under the tests' skeleton, whose attachments look their regions up in it.
bool MutationFeed_SkeletonAtlas(const uint8_t* data, size_t size)
{
    // Unlike the JSON reader, the atlas parser is given the length of its text.
    spAtlas* atlas = spAtlas_create(reinterpret_cast<const char*>(data), static_cast<int>(size), "", nullptr);
    bool read = false;
    if (atlas != nullptr) {
        spSkeletonJson* json = spSkeletonJson_create(atlas);
        spSkeletonData* skeletonData = spSkeletonJson_readSkeletonData(json, kTestSkeleton);
        // Noted before the skeleton data is freed; the answer tells whether the intact skeleton
        // could be read against this atlas, not merely whether the atlas parsed.
        read = skeletonData != nullptr;
        spSkeletonData_dispose(skeletonData);
        spSkeletonJson_dispose(json);
    }
    SkeletonPages_SetDestroying(true);
    spAtlas_dispose(atlas);
    SkeletonPages_SetDestroying(false);
    return read;
}
