// Sequence elements drawn through the room pass on a real device: frame choice, colours, the element's transform, nested and self-nesting sequences, clip masks, texts, instance and particle tracks, and draw events that take the walk's layer away.
#include "Graphics/GraphicsTestSupport.h"
#include "Graphics/RoomDrawFixture.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/CameraViews.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Layer/CLayer.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Sequence/Play/LayerSequenceDraw.h"
#include "Files/Layer/LayerViewSpace.h"
#include "Files/Layer/RoomDrawPass.h"
#include "Files/Sequence/Play/SequenceInstanceObject.h"
#include "Files/Sequence/Play/SequenceTrackInstances.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/RunEvents.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceClipMaskTrack.h"
#include "Files/Sequence/CSequenceGraphicTrack.h"
#include "Files/Sequence/CSequenceInstanceTrack.h"
#include "Files/Sequence/CSequenceParticleTrack.h"
#include "Files/Sequence/CSequenceSequenceTrack.h"
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"
#include "Files/Sequence/CSequenceTextTrack.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Sequence/TrackEvalNode.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Sprite/SpriteSequence.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The four frames of the test page, as the read-back words show them: red, green, blue, white.
constexpr uint32_t kFrameTexels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
// Opaque black. The read-back of a pass may carry another alpha, so several checks OR this into a
// pixel before comparing and look at its colour alone.
constexpr uint32_t kBlack = 0xFF000000;
// Frame edge in texels. With the four frames side by side the page is 16 x 4.
constexpr int32_t kFrameSize = 4;
constexpr int32_t kFrameCount = 4;
// Where the test nodes put their frame unless a case says otherwise.
constexpr float kAt = 8.0f;

// What the path hooks saw and answer.
std::vector<std::vector<KVObjectBase*>> g_paths;
// The one answer serves both hooks that tests point at NotePath. SetUp puts it back to -1, so a
// test that wants an instance drawn has to set its id after building it.
int32_t g_answer = -1;

// Copies the path's pointers into g_paths, so that a test can compare whole paths once the draw is
// over. The order of the entries is also the order in which the walk asked.
int32_t NotePath(CSequenceInstance*, KVObjectBase* const* path, int32_t count)
{
    g_paths.emplace_back(path, path + count);
    return g_answer;
}

// Gives each test a 16 x 4 page of four coloured frames, sprites that look into it, one layer, one
// empty sequence and no path hooks. Most cases build tracks and evaluated nodes by hand, hang them
// on an element with AddElement, draw the room and compare pixels, so that drawing is tested apart
// from evaluation.
class LayerSequenceDrawTest : public RoomDrawFixture {
protected:
    void SetUp() override
    {
        RoomDrawFixture::SetUp();
        // A fatal assertion in the base SetUp leaves that function alone, not this one. Without
        // this check the page would be created although the device setup had failed.
        if (HasFatalFailure()) {
            return;
        }
        // Plain tests draw without the application surface. DrawThroughSurface turns it on again
        // for the cases that need a stencil.
        GR_ApplicationSurface_Enable(false);
        m_layer = Layer_Create(m_room, 0, "Sequences", LAYER_KIND_ROOM);
        std::vector<uint32_t> texels(kFrameSize * kFrameSize * kFrameCount);
        for (int32_t y = 0; y < kFrameSize; ++y) {
            for (int32_t x = 0; x < kFrameSize * kFrameCount; ++x) {
                // The row stride is 16 texels and x / 4 picks the frame: x = 9 gives 2, so columns
                // 8 to 11 are blue.
                texels[static_cast<size_t>(y) * kFrameSize * kFrameCount + x] = kFrameTexels[x / kFrameSize];
            }
        }
        m_page = GR_Texture_Create(kFrameSize * kFrameCount, kFrameSize,
                                   reinterpret_cast<const uint8_t*>(texels.data()),
                                   static_cast<uint32_t>(texels.size() * 4), 6, 0);
        ASSERT_GE(m_page, 0);
        for (int32_t i = 0; i < kFrameCount; ++i) {
            // Entry i starts at texel column 4 * i, so entry 2 covers columns 8 to 11. All its
            // sizes are the full frame, so nothing is trimmed or scaled by the entry itself.
            m_entries[i] = TPageEntry{static_cast<int16_t>(i * kFrameSize), 0, kFrameSize, kFrameSize, 0, 0,
                                      kFrameSize, kFrameSize, kFrameSize, kFrameSize, static_cast<int16_t>(m_page)};
            m_lists[i] = &m_entries[i];
        }
        // The sprites are windows into the same list: spr_red shares entry 0 with the first frame
        // of spr_frames, and spr_white starts at entry 3.
        m_frames = AddPageSprite("spr_frames", 0, kFrameCount);
        m_red = AddPageSprite("spr_red", 0, 1);
        m_white = AddPageSprite("spr_white", 3, 1);
        m_sequence = SequenceTable_Create();
        m_sequence->length = 20.0f;
        // Clearing the hooks hands back the ones that were set before. They are kept so that
        // TearDown can restore them, whatever the test installs in between.
        m_hooks = SequenceInstance_SetHooks(SequenceInstanceHooks{});
        g_paths.clear();
        g_answer = -1;
        GR_Draw_Clear(kBlack);
    }
    void TearDown() override
    {
        SequenceInstance_SetHooks(m_hooks);
        // The sprites' entry lists are arrays inside this fixture, so each sprite must let go of
        // its pointer before the fixture ends. A test that adds further page sprites has to detach
        // those itself. The null test covers a SetUp that stopped early and left the indices at
        // -1.
        for (int32_t sprite : {m_frames, m_red, m_white}) {
            if (CSprite* record = Sprite_Get(sprite)) {
                record->tpes = nullptr;
            }
        }
        SequenceTable_Clear();
        RoomDrawFixture::TearDown();
    }

    // A sprite of count frames of the test page from the first, at speed 1 per game frame.
    int32_t AddPageSprite(const char* name, int32_t first, int32_t count)
    {
        const int32_t index = Sprite_AddNew(name);
        CSprite* sprite = Sprite_Get(index);
        // Points into the middle of m_lists, without a copy. The sum of first and count must not
        // exceed 4, or the sprite would read past the array.
        sprite->tpes = &m_lists[first];
        sprite->frameCount = count;
        sprite->width = sprite->height = kFrameSize;
        sprite->playbackSpeed = 1.0f;
        sprite->playbackSpeedType = SPRITE_SPEED_PER_GAME_FRAME;
        // Follows the assignment of width and height, because the radius has to fit the size the
        // sprite ends up with.
        sprite->ComputeBoundingRadius();
        return index;
    }

    // One keyframe holding the key in channel 0.
    template <class Track, class Key>
    Key* AddKey(Track* track, float frame, float length, bool stretch = false)
    {
        // The key is returned as a plain pointer after it has gone into the store, so callers fill
        // in its sprite, text or object afterwards. They must not delete it.
        auto* key = new Key();
        auto* channels = new typename Track::Store::ChannelMap(1);
        channels->Insert(0, key);
        // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
        // void.
        EXPECT_TRUE(track->KeyStore()->AddKeyframe(frame, length, stretch, false, channels));
        return key;
    }

    CSequenceGraphicTrack* GraphicTrack(int32_t sprite, float frame, float length, bool stretch = false)
    {
        // The new track belongs to no sequence yet. The caller passes it to AddTrack or hangs it
        // under another track.
        auto* track = new CSequenceGraphicTrack();
        AddKey<CSequenceGraphicTrack, CGraphicTrackKey>(track, frame, length, stretch)->spriteIndex = sprite;
        return track;
    }

    // A node for the track, placed at (x, y) and scaled.
    static TrackEvalNode* Node(CSequenceBaseTrack* track, float x = kAt, float y = kAt, float scale = 1.0f)
    {
        // Fills only the matrix, with the scale on the diagonal and the translation in elements 12
        // and 13. The scale acts about the node's own place: at (6, 6) with scale 2 a 4 x 4 frame
        // covers 6 to 14 on both axes, and the place itself is not multiplied.
        auto* node = new TrackEvalNode();
        node->track = track;
        node->matrix = Matrix_Identity();
        node->matrix.m[0] = node->matrix.m[5] = scale;
        node->matrix.m[12] = x;
        node->matrix.m[13] = y;
        return node;
    }

    // A sequence element of the sequence at the head on the layer, whose instance shows the node list.
    CLayerSequenceElement* AddElement(CSequence* sequence, float head, TrackEvalNode* nodes, CLayer* layer = nullptr)
    {
        // The sequence index is set before the element goes on the layer, and the instance id is
        // read after it, because adding the element is what provides the playing instance.
        // Position, colour and scale may still be changed on the returned element before the draw.
        CLayerSequenceElement* element = Layer_NewSequenceElement();
        element->sequenceIndex = sequence->index;
        element->headPosition = head;
        EXPECT_GE(Layer_AddElement(m_room, layer != nullptr ? layer : m_layer, element, true), 0);
        CSequenceInstance* instance = SequenceInstance_Get(element->instanceId);
        EXPECT_NE(instance, nullptr);
        // Puts the handmade node list where an update would leave its evaluated one. Tests that
        // draw straight after this therefore never need to run the sequence manager.
        instance->activeTracks = nodes;
        instance->headPosition = head;
        instance->lastHeadPosition = head;
        return element;
    }

    uint32_t Pixel(const std::vector<uint32_t>& pixels, int32_t x, int32_t y) const
    {
        return pixels[static_cast<size_t>(y) * HeldDevice::Width() + x];
    }

    // The lit pixels' rectangle {left, top, right, bottom} (exclusive right and bottom) and their count.
    static std::vector<int32_t> LitBox(const std::vector<uint32_t>& pixels, int32_t* count = nullptr)
    {
        // Starts inside out, with the left and top edges at the far side, so that the first lit
        // pixel sets all four edges. A single lit pixel at (9, 9) gives {9, 9, 10, 10}.
        std::vector<int32_t> box = {HeldDevice::Width(), HeldDevice::Height(), 0, 0};
        int32_t lit = 0;
        for (int32_t y = 0; y < HeldDevice::Height(); ++y) {
            for (int32_t x = 0; x < HeldDevice::Width(); ++x) {
                // Masks the alpha away, so opaque black counts as unlit, and so does transparent
                // black.
                if ((pixels[static_cast<size_t>(y) * HeldDevice::Width() + x] & 0xFFFFFF) == 0) {
                    continue;
                }
                ++lit;
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
            }
        }
        if (count != nullptr) {
            *count = lit;
        }
        // An empty vector stands for a black picture. The starting box would otherwise look like a
        // real, if odd, rectangle.
        return lit == 0 ? std::vector<int32_t>{} : box;
    }

    // Draws the room into the application surface (whose depth buffer holds the stencil), cleared black.
    std::vector<uint32_t> DrawThroughSurface()
    {
        GR_ApplicationSurface_Enable(true);
        // The pass clears the surface's stencil, not its colour, which the previous draw left.
        const int32_t surface = GR_ApplicationSurface_Get()->id;
        // The surface may not exist yet on a first call, and then there is no earlier picture to
        // remove. When it does exist it is cleared as target 0 and the target is reset at once, so
        // that the pass starts from the usual target.
        if (GR_Surface_Exists(surface) && GR_Surface_SetTarget(0, surface, -1)) {
            GR_Draw_Clear(kBlack);
            GR_Surface_ResetTarget();
        }
        // The display buffer is cleared to black as well, so that lit pixels in the read-back come
        // from this draw.
        m_room->clearDisplayBuffer = true;
        Window_SetColour(0);
        Room_DrawAllViews();
        return m_device.Pixels();
    }

    // The drawing's state is empty between draws.
    void ExpectNothingLeft(const std::string& name)
    {
        // Run after a draw to show that each push was matched by a pop: the track stack, the clip
        // mask depth, the render states, the nesting count, the stencil switch and the world
        // matrix. A leftover in one of these would change whatever is drawn next, often far from
        // its cause.
        EXPECT_EQ(Sequence_TrackStackCount(), 0) << name;
        EXPECT_EQ(Sequence_ClipMaskDepth(), 0) << name;
        EXPECT_EQ(g_RenderStateManager.StackDepth(), m_stateDepth) << name;
        EXPECT_EQ(g_SequenceManager.nesting, 0) << name;
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_StencilEnable), 0u) << name;
        Matrix4 world;
        GR_Matrix_Get(kMatrixWorld, &world);
        // A bytewise comparison is stricter than comparing floats: the matrix must have been put
        // back, not multiplied back, since rounding or even a negative zero would show.
        EXPECT_EQ(std::memcmp(world.m, Matrix_Identity().m, sizeof world.m), 0) << name;
    }

    CLayer* m_layer = nullptr;
    int32_t m_page = -1;
    // The entries themselves, with m_lists holding pointers to them. Sprites take a pointer into
    // m_lists, so neither array may move or go away while the sprites are in use.
    TPageEntry m_entries[kFrameCount]{};
    TPageEntry* m_lists[kFrameCount]{};
    int32_t m_frames = -1;
    int32_t m_red = -1;
    int32_t m_white = -1;
    CSequence* m_sequence = nullptr;
    SequenceInstanceHooks m_hooks{};
    // Taken when the fixture object is constructed, before SetUp. ExpectNothingLeft compares with
    // this depth and not with zero, so states that were already stacked do no harm.
    int m_stateDepth = g_RenderStateManager.StackDepth();
};

// Each case draws one graphic track on a layer and sequence of its own and identifies the frame by
// its colour. It covers the three sources of a frame number: the time since the key began, the
// node's overrides and the sprite's own sequence.
TEST_F(LayerSequenceDrawTest, AGraphicTrackShowsTheFrameOfItsKeyTimeOrOfItsOverrides)
{
    // A sprite of four frames whose own looping sequence, four frames long, shows them backwards.
    const int32_t backwards = AddPageSprite("spr_backwards", 0, kFrameCount);
    auto* own = new CSequence();
    own->length = static_cast<float>(kFrameCount);
    own->loopmode = SEQUENCE_LOOP_REPEAT;
    auto* framesTrack = new CSequenceSpriteFramesTrack();
    for (int32_t i = 0; i < kFrameCount; ++i) {
        auto* key = new CSpriteFramesTrackKey();
        // Key i holds frame 3 - i, so the times 0, 1, 2, 3 show frames 3, 2, 1, 0. A head at 6
        // wraps in the four-frame loop to 2 and so shows frame 1, where the plain count would give
        // 2.
        key->imageIndex = kFrameCount - 1 - i;
        auto* channels = new CSequenceSpriteFramesTrack::Store::ChannelMap(1);
        channels->Insert(0, key);
        ASSERT_TRUE(framesTrack->FramesStore()->AddKeyframe(static_cast<float>(i), 1.0f, false, false, channels));
    }
    own->AddTrack(framesTrack, false);
    Sprite_SetSequence(*Sprite_Get(backwards), own);
    // A sprite whose frames are all gone.
    const int32_t empty = AddPageSprite("spr_empty", 0, 0);
    struct Case {
        const char* name;
        int32_t sprite;
        float keyLength;
        bool stretch;
        float head;
        uint8_t flags;
        float override;  // image index or image position, by the flags
        int32_t frame;   // -1: nothing drawn
    };
    // At speed 1 the frame is the time in the key, wrapped by the frame count: head 2 gives 2 and
    // head 6 gives 6 - 4 = 2. Overrides of the image index are clamped instead of wrapped: 7.6
    // becomes 3, while wrapping would also have given 3, and -2 becomes 0, where wrapping would
    // have given 2.
    const Case cases[] = {
        {"a sprite with one frame always shows frame 0", m_red, 20.0f, false, 3.0f, 0, 0.0f, 0},
        {"frame by the time spent in the key", m_frames, 10.0f, false, 2.0f, 0, 0.0f, 2},
        {"the frame wraps past the last", m_frames, 10.0f, false, 6.0f, 0, 0.0f, 2},
        {"the key has ended", m_frames, 1.0f, false, 5.0f, 0, 0.0f, -1},
        {"a stretched last key never ends", m_frames, 1.0f, true, 500.0f, 0, 0.0f, 0},
        {"the image index override, clamped to the last frame", m_frames, 10.0f, false, 1.0f,
         TRACK_EVAL_IMAGE_INDEX, 7.6f, 3},
        {"a negative image index override shows frame 0", m_frames, 10.0f, false, 1.0f, TRACK_EVAL_IMAGE_INDEX,
         -2.0f, 0},
        {"the animated image position", m_frames, 10.0f, false, 3.0f, TRACK_EVAL_IMAGE_SPEED, 1.0f, 1},
        {"a sprite's own sequence loops and names the frame", backwards, 10.0f, false, 6.0f, 0, 0.0f, 1},
        {"a sprite without frames draws nothing", empty, 10.0f, false, 6.0f, 0, 0.0f, -1},
    };
    for (const Case& c : cases) {
        CLayer* layer = Layer_Create(m_room, -1, c.name, LAYER_KIND_ROOM);
        CSequence* sequence = SequenceTable_Create();
        sequence->length = 20.0f;
        auto* track = GraphicTrack(c.sprite, 0.0f, c.keyLength, c.stretch);
        sequence->AddTrack(track, false);
        TrackEvalNode* node = Node(track);
        // The same number goes into both override fields, and the flags alone decide which one
        // counts. In the cases without flags both hold 0, yet a head at 2 must show frame 2, which
        // proves that they are ignored.
        node->overrideFlags = c.flags;
        node->imageindex = c.override;
        node->imagePosition = c.override;
        AddElement(sequence, c.head, node, layer);
        GR_Draw_Clear(kBlack);
        Room_DrawAllViews();
        const std::vector<uint32_t> pixels = m_device.Pixels();
        // The node stands at (8, 8), so (9, 9) lies one pixel inside the 4 x 4 frame, clear of its
        // edges.
        EXPECT_EQ(Pixel(pixels, 9, 9), c.frame < 0 ? kBlack : kFrameTexels[c.frame]) << c.name;
        // Takes the element away with its layer, so that the next case does not draw over this
        // one.
        Layer_Destroy(m_room, layer->id);
        ExpectNothingLeft(c.name);
    }
    // These two sprites are not in TearDown's list, so the test detaches their entry lists itself,
    // after giving up the sprite's sequence.
    Sprite_SetSequence(*Sprite_Get(backwards), nullptr);
    Sprite_Get(backwards)->tpes = nullptr;
    Sprite_Get(empty)->tpes = nullptr;
}

// Checks the order of the colour arithmetic: multiply and add are summed, the sum is scaled by the
// element's blend or alpha, and the result is clamped.
TEST_F(LayerSequenceDrawTest, TheTrackColourIsTheNodesMultiplyPlusAddUnderTheElementsBlendAndAlpha)
{
    struct Case {
        const char* name;
        float multiply[4];
        float add[4];
        uint32_t blend;
        float alpha;
        uint32_t expected;
    };
    // Blend has red in its low byte. In the first case green is 0.5 * 0x80 = 0x40 and blue is 0.5
    // * 0xFF = 0x7F. In the second, red is 2 * 0xC0, which clamps to 0xFF; clamping the sum to 1
    // before the blend would have left 0xC0. In the third the alpha is 0.5 * 0.5 = 0.25, which
    // puts white over black at 0x40.
    const Case cases[] = {
        {"channels add and scale by the blend", {1.0f, 0.5f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.5f, 0.0f}, 0xFF80FF, 1.0f,
         0xFF7F40FF},
        {"a channel above 255 is clamped", {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, 0x4080C0, 1.0f,
         0xFF4080FF},
        {"alpha of the sum times the element's", {1.0f, 1.0f, 1.0f, 0.5f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0xFFFFFF, 0.5f,
         0xFF404040},
    };
    for (const Case& c : cases) {
        CLayer* layer = Layer_Create(m_room, -1, c.name, LAYER_KIND_ROOM);
        auto* track = GraphicTrack(m_white, 0.0f, 20.0f);
        CSequence* sequence = SequenceTable_Create();
        sequence->length = 20.0f;
        sequence->AddTrack(track, false);
        TrackEvalNode* node = Node(track);
        std::memcpy(node->colorMultiply, c.multiply, sizeof c.multiply);
        std::memcpy(node->colorAdd, c.add, sizeof c.add);
        CLayerSequenceElement* element = AddElement(sequence, 0.0f, node, layer);
        // Written after the element was added, so the draw has to read the element's current blend
        // and alpha.
        element->blend = c.blend;
        element->alpha = c.alpha;
        GR_Draw_Clear(kBlack);
        Room_DrawAllViews();
        const uint32_t pixel = Pixel(m_device.Pixels(), 9, 9) | kBlack;
        // A tolerance of 2 per channel absorbs the rounding of the colour conversion and of the
        // blending.
        EXPECT_TRUE(ColoursNear(pixel, c.expected, 2)) << c.name << ": " << std::hex << pixel;
        Layer_Destroy(m_room, layer->id);
    }
}

// The node stays at (8, 8) throughout, so each expected box shows the effect of the element or of
// the sequence origin alone.
TEST_F(LayerSequenceDrawTest, TheElementsPositionScaleAngleAndTheSequenceOriginPlaceTheTracks)
{
    struct Case {
        const char* name;
        float x, y, xscale, yscale, angle;
        float xorigin, yorigin;
        std::vector<int32_t> box;
    };
    // Element scale also stretches the node's offset: with position (20, 10) and scale 2 x 3 the
    // left edge is 20 + 8 * 2 = 36 and the top 10 + 8 * 3 = 34, and the size is 8 x 12. Half a
    // turn about (30, 30) sends 8 to 12 onto 18 to 22. An origin of (4, 2) is subtracted, which
    // gives 4 and 6.
    const Case cases[] = {
        {"untransformed", 0, 0, 1, 1, 0, 0, 0, {8, 8, 12, 12}},
        {"moved", 20, 10, 1, 1, 0, 0, 0, {28, 18, 32, 22}},
        {"scaled about the element's position", 20, 10, 2, 3, 0, 0, 0, {36, 34, 44, 46}},
        {"turned half round", 30, 30, 1, 1, 180, 0, 0, {18, 18, 22, 22}},
        {"the origin moves the sequence back", 0, 0, 1, 1, 0, 4, 2, {4, 6, 8, 10}},
    };
    for (const Case& c : cases) {
        CLayer* layer = Layer_Create(m_room, -1, c.name, LAYER_KIND_ROOM);
        auto* track = GraphicTrack(m_white, 0.0f, 20.0f);
        CSequence* sequence = SequenceTable_Create();
        sequence->length = 20.0f;
        sequence->xorigin = c.xorigin;
        sequence->yorigin = c.yorigin;
        sequence->AddTrack(track, false);
        CLayerSequenceElement* element = AddElement(sequence, 0.0f, Node(track), layer);
        element->x = c.x;
        element->y = c.y;
        element->xscale = c.xscale;
        element->yscale = c.yscale;
        element->angle = c.angle;
        GR_Draw_Clear(kBlack);
        Room_DrawAllViews();
        EXPECT_EQ(LitBox(m_device.Pixels()), c.box) << c.name;
        Layer_Destroy(m_room, layer->id);
        ExpectNothingLeft(c.name);
    }
}

TEST_F(LayerSequenceDrawTest, ANineSliceSpriteUnderAScaledElementKeepsItsBordersUnscaled)
{
    // A 4 x 4 frame: a one-pixel red border round a white centre, sliced one pixel from each side.
    std::vector<uint32_t> texels(kFrameSize * kFrameSize, kFrameTexels[0]);
    // Leaves the outermost texel on each side red and turns the inner 2 x 2 white.
    for (int32_t y = 1; y < kFrameSize - 1; ++y) {
        for (int32_t x = 1; x < kFrameSize - 1; ++x) {
            texels[static_cast<size_t>(y) * kFrameSize + x] = kFrameTexels[3];
        }
    }
    const int32_t page = GR_Texture_Create(kFrameSize, kFrameSize, reinterpret_cast<const uint8_t*>(texels.data()),
                                           static_cast<uint32_t>(texels.size() * 4), 6, 0);
    ASSERT_GE(page, 0);
    TPageEntry entry{0, 0, kFrameSize, kFrameSize, 0, 0, kFrameSize, kFrameSize, kFrameSize, kFrameSize,
                     static_cast<int16_t>(page)};
    // The entry and its list live on this function's stack, which is why the sprite is detached
    // before the test returns.
    TPageEntry* list[1] = {&entry};
    const int32_t index = Sprite_AddNew("spr_sliced");
    CSprite* sprite = Sprite_Get(index);
    sprite->tpes = list;
    sprite->frameCount = 1;
    sprite->width = sprite->height = kFrameSize;
    sprite->ComputeBoundingRadius();
    auto* slices = new CNineSliceData();
    // One texel is held back on each side, which leaves the 2 x 2 centre as the part that may
    // stretch.
    slices->left = slices->top = slices->right = slices->bottom = 1;
    slices->enabled = 1;
    sprite->SetNineSlice(slices);
    auto* track = GraphicTrack(index, 0.0f, 20.0f);
    m_sequence->AddTrack(track, false);
    // The node at (2, 8) under an element scaled 4 x 1: the frame spans x 8 to 24.
    CLayerSequenceElement* element = AddElement(m_sequence, 0.0f, Node(track, 2.0f, 8.0f));
    // The element's scale multiplies the node's offset and the frame's width: 2 * 4 = 8 and 4 * 4
    // = 16, hence x 8 to 24. The height stays at 4.
    element->xscale = 4.0f;
    Room_DrawAllViews();
    const std::vector<uint32_t> pixels = m_device.Pixels();
    EXPECT_EQ(LitBox(pixels), (std::vector<int32_t>{8, 8, 24, 12}));
    for (int32_t x = 8; x < 24; ++x) {
        // A plain stretch would widen each red column to four pixels, 8 to 11 and 20 to 23. With
        // slices only the outermost pixel on each side is red. Row 9 is the first row under the
        // top border, so it crosses the white centre.
        const bool border = x == 8 || x == 23;
        EXPECT_EQ(Pixel(pixels, x, 9), kFrameTexels[border ? 0 : 3]) << x;
    }
    ExpectNothingLeft("nine-slice");
    sprite->tpes = nullptr;
}

// The nested key runs from frame 10 for 5 frames, and its range includes the start but not the
// end.
TEST_F(LayerSequenceDrawTest, ANestedSequenceDrawsOnlyWhileTheWholeHeadLiesInItsKey)
{
    CSequence* nested = SequenceTable_Create();
    nested->length = 100.0f;
    auto* graphic = GraphicTrack(m_white, 0.0f, 100.0f);
    nested->AddTrack(graphic, false);
    auto* track = new CSequenceSequenceTrack();
    AddKey<CSequenceSequenceTrack, CSequenceTrackKey>(track, 10.0f, 5.0f)->sequence = nested->index;
    m_sequence->AddTrack(track, false);
    TrackEvalNode* node = Node(track, 0.0f, 0.0f);
    // The child node hangs there for every head tried, so the draw itself has to decide by the key
    // whether the nested sequence shows.
    node->activeTracks = Node(graphic);
    CLayerSequenceElement* element = AddElement(m_sequence, 0.0f, node);
    struct Case {
        float head;
        bool drawn;
    };
    // The fractions rule out rounding to the nearest frame: 9.5 would round to 10 and be drawn,
    // and 14.9 would round to 15 and be hidden. Taking the whole part gives 9 and 14, as expected
    // here.
    for (const Case& c : {Case{9.5f, false}, Case{10.0f, true}, Case{14.9f, true}, Case{15.0f, false}}) {
        // Only the instance's head changes between the cases. The nodes are not evaluated again.
        SequenceInstance_Get(element->instanceId)->headPosition = c.head;
        GR_Draw_Clear(kBlack);
        Room_DrawAllViews();
        EXPECT_EQ(Pixel(m_device.Pixels(), 9, 9), c.drawn ? kFrameTexels[3] : kBlack) << c.head;
        ExpectNothingLeft("nested");
    }
}

TEST_F(LayerSequenceDrawTest, ASequenceThatPlaysItselfIsDrawnOnceAndTheWalkEnds)
{
    // The sequence's own first track plays it again; its evaluated children lead back to the same
    // nodes, so only the check against the track stack ends the walk.
    auto* self = new CSequenceSequenceTrack();
    AddKey<CSequenceSequenceTrack, CSequenceTrackKey>(self, 0.0f, 20.0f)->sequence = m_sequence->index;
    auto* graphic = GraphicTrack(m_white, 0.0f, 20.0f);
    m_sequence->AddTrack(self, false);
    m_sequence->AddTrack(graphic, false);
    TrackEvalNode* selfNode = Node(self, 0.0f, 0.0f);
    selfNode->next = Node(graphic);
    // Makes the node its own child, so following the active tracks alone would never come to an
    // end.
    selfNode->activeTracks = selfNode;
    CLayerSequenceElement* element = AddElement(m_sequence, 1.0f, selfNode);
    // Half alpha makes repeated drawing visible. At full alpha one white square would look the
    // same as several.
    element->alpha = 0.5f;
    Room_DrawAllViews();
    // Half white over black once; a second draw would brighten it to three quarters.
    const uint32_t pixel = Pixel(m_device.Pixels(), 9, 9) | kBlack;
    EXPECT_TRUE(ColoursNear(pixel, 0xFF808080, 3)) << std::hex << pixel;
    // Undoes the cycle, so that whatever goes through or releases the node list afterwards meets
    // an end.
    selfNode->activeTracks = nullptr;
    ExpectNothingLeft("self");
}

// Tries the clip mask with both of its parts and with either one missing. When a part is missing
// nothing may be drawn, and the stencil state must still be put back.
TEST_F(LayerSequenceDrawTest, AClipMaskShowsItsSubjectOnlyUnderTheMaskAndNothingWithoutBothParts)
{
    struct Case {
        const char* name;
        bool maskNode;
        bool subjectNode;
    };
    for (const Case& c : {Case{"mask and subject", true, true}, Case{"no mask node", false, true},
                          Case{"no subject node", true, false}}) {
        SCOPED_TRACE(c.name);
        CSequence* sequence = SequenceTable_Create();
        sequence->length = 20.0f;
        auto* clip = new CSequenceClipMaskTrack();
        auto* mask = new CSequenceBaseTrack(SEQUENCE_TRACK_CLIP_MASK_MASK);
        auto* subject = new CSequenceBaseTrack(SEQUENCE_TRACK_CLIP_MASK_SUBJECT);
        // The mask is the red 4 x 4 frame at (8, 8); the subject a white frame at (6, 6) scaled to 8 x 8.
        auto* maskGraphic = GraphicTrack(m_red, 0.0f, 20.0f);
        auto* subjectGraphic = GraphicTrack(m_white, 0.0f, 20.0f);
        mask->AddSubTrackAtFront(maskGraphic);
        subject->AddSubTrackAtFront(subjectGraphic);
        // Adding at the front reverses the order, so the subject goes in first for the mask to end
        // up as the first subtrack.
        clip->AddSubTrackAtFront(subject);
        clip->AddSubTrackAtFront(mask);
        sequence->AddTrack(clip, false);
        TrackEvalNode* clipNode = Node(clip, 0.0f, 0.0f);
        TrackEvalNode* maskNode = Node(mask, 0.0f, 0.0f);
        maskNode->activeTracks = Node(maskGraphic);
        TrackEvalNode* subjectNode = Node(subject, 0.0f, 0.0f);
        subjectNode->activeTracks = Node(subjectGraphic, 6.0f, 6.0f, 2.0f);
        maskNode->next = c.subjectNode ? subjectNode : nullptr;
        // The mask's node comes first in the clip's list and the subject's node follows it. That
        // order gives the nodes their roles.
        clipNode->activeTracks = c.maskNode ? maskNode : nullptr;
        if (!c.maskNode) {
            // The subject's node then stands first: it is taken for the mask, and the subject has none.
            clipNode->activeTracks = subjectNode;
            subjectNode->next = nullptr;
        }
        CLayer* layer = Layer_Create(m_room, -1, c.name, LAYER_KIND_ROOM);
        AddElement(sequence, 0.0f, clipNode, layer);
        // Drawn twice, because stencil values left by the first frame could spoil the second even
        // when the first looks right.
        for (int frame = 0; frame < 2; ++frame) {
            const std::vector<uint32_t> pixels = DrawThroughSurface();
            int32_t lit = 0;
            const std::vector<int32_t> box = LitBox(pixels, &lit);
            if (c.maskNode && c.subjectNode) {
                // The subject covers 6 to 14 and the mask 8 to 12, so the mask cuts the subject on
                // all four sides. The white pixel then shows that the red mask shape itself is not
                // painted.
                EXPECT_EQ(box, (std::vector<int32_t>{8, 8, 12, 12})) << frame;
                EXPECT_EQ(Pixel(pixels, 9, 9), kFrameTexels[3]) << "the subject, not the mask " << frame;
            } else {
                EXPECT_EQ(lit, 0) << frame;
            }
            ExpectNothingLeft(c.name);
        }
        Layer_Destroy(m_room, layer->id);
    }
}

// Checks that an inner mask narrows the outer one instead of replacing it, and that the outer mask
// is in force again for what follows the inner clip.
TEST_F(LayerSequenceDrawTest, AClipMaskInsideASubjectShowsOnlyWhereBothMasksCover)
{
    CSequence* sequence = SequenceTable_Create();
    sequence->length = 20.0f;
    // The outer mask covers (8..16, 8..16); inside its subject, an inner mask over (12..20, 4..12)
    // clips a white square over everything, and a white 4 x 4 at (8, 14) follows the inner clip.
    const auto clipOf = [&](CSequenceBaseTrack* maskGraphic, TrackEvalNode* maskGraphicNode,
                            std::vector<std::pair<CSequenceBaseTrack*, TrackEvalNode*>> subjectParts) {
        auto* clip = new CSequenceClipMaskTrack();
        auto* mask = new CSequenceBaseTrack(SEQUENCE_TRACK_CLIP_MASK_MASK);
        auto* subject = new CSequenceBaseTrack(SEQUENCE_TRACK_CLIP_MASK_SUBJECT);
        mask->AddSubTrackAtFront(maskGraphic);
        // Goes through the parts backwards because each one is put at the front. The subtracks
        // then stand in the order in which the caller listed them.
        for (auto part = subjectParts.rbegin(); part != subjectParts.rend(); ++part) {
            subject->AddSubTrackAtFront(part->first);
        }
        clip->AddSubTrackAtFront(subject);
        clip->AddSubTrackAtFront(mask);
        TrackEvalNode* clipNode = Node(clip, 0.0f, 0.0f);
        TrackEvalNode* maskNode = Node(mask, 0.0f, 0.0f);
        maskNode->activeTracks = maskGraphicNode;
        TrackEvalNode* subjectNode = Node(subject, 0.0f, 0.0f);
        // Links the nodes in the same order as the tracks: the first part becomes the subject
        // node's child list, and each later part hangs on the next pointer of the one before it.
        for (size_t i = 0; i < subjectParts.size(); ++i) {
            (i == 0 ? subjectNode->activeTracks : subjectParts[i - 1].second->next) = subjectParts[i].second;
        }
        maskNode->next = subjectNode;
        clipNode->activeTracks = maskNode;
        return std::make_pair(clip, clipNode);
    };
    auto* innerMaskGraphic = GraphicTrack(m_red, 0.0f, 20.0f);
    auto* innerSubjectGraphic = GraphicTrack(m_white, 0.0f, 20.0f);
    // The inner mask at (12, 4) with scale 2 covers 12 to 20 by 4 to 12. Its subject is a 24 x 24
    // square from the origin, larger than both masks, so its visible shape comes from the masks
    // alone.
    const auto inner = clipOf(innerMaskGraphic, Node(innerMaskGraphic, 12.0f, 4.0f, 2.0f),
                              {{innerSubjectGraphic, Node(innerSubjectGraphic, 0.0f, 0.0f, 6.0f)}});
    auto* outerMaskGraphic = GraphicTrack(m_red, 0.0f, 20.0f);
    auto* after = GraphicTrack(m_white, 0.0f, 20.0f);
    const auto outer = clipOf(outerMaskGraphic, Node(outerMaskGraphic, 8.0f, 8.0f, 2.0f),
                              {{inner.first, inner.second}, {after, Node(after, 8.0f, 14.0f)}});
    sequence->AddTrack(outer.first, false);
    CLayer* layer = Layer_Create(m_room, -1, "Nested clips", LAYER_KIND_ROOM);
    AddElement(sequence, 0.0f, outer.second, layer);
    const std::vector<uint32_t> pixels = DrawThroughSurface();
    int32_t lit = 0;
    EXPECT_EQ(LitBox(pixels, &lit), (std::vector<int32_t>{8, 8, 16, 16}));
    // The masks overlap in 12 to 16 by 8 to 12, which is 16 pixels. The later square covers 8 to
    // 12 by 14 to 18, and the outer mask ends at 16, so 4 x 2 = 8 of its pixels remain. The total
    // is 24.
    EXPECT_EQ(lit, 4 * 4 + 4 * 2) << "the two masks' overlap and the outer mask's part of the last square";
    EXPECT_EQ(Pixel(pixels, 13, 9), kFrameTexels[3]);
    EXPECT_EQ(Pixel(pixels, 9, 15), kFrameTexels[3]) << "the subject after the inner clip draws in colour";
    // (9, 9) lies inside the outer mask and inside the large white square, so only the inner mask
    // can keep it black.
    EXPECT_EQ(Pixel(pixels, 9, 9) | kBlack, kBlack) << "outside the inner mask";
    ExpectNothingLeft("nested clips");
    Layer_Destroy(m_room, layer->id);
}

TEST_F(LayerSequenceDrawTest, ATextTrackDrawsItsKeysTextAtItsNodeInTheTrackColour)
{
    Font_Init();
    // Builds a font whose characters begin at '#', so that each '#' in the text is drawn with the
    // white frame.
    const int32_t font = Font_AddSprite(m_white, '#', false, 0);
    ASSERT_GE(font, 0);
    auto* track = new CSequenceTextTrack();
    CTextTrackKey* key = AddKey<CSequenceTextTrack, CTextTrackKey>(track, 0.0f, 20.0f);
    const char kText[] = "##";
    // The key gets a heap copy of its own, including the terminating zero: sizeof counts 3 bytes
    // for the two characters.
    key->text = static_cast<char*>(MEMORY_ALLOC(sizeof kText));
    std::memcpy(key->text, kText, sizeof kText);
    key->fontIndex = font;
    m_sequence->AddTrack(track, false);
    TrackEvalNode* node = Node(track, 20.0f, 10.0f);
    // Removes green from the track colour, so white glyphs come out as magenta. Glyphs that
    // ignored the node's colour would stay white.
    node->colorMultiply[1] = 0.0f;
    AddElement(m_sequence, 0.0f, node);
    Room_DrawAllViews();
    const std::vector<uint32_t> pixels = m_device.Pixels();
    const std::vector<int32_t> box = LitBox(pixels);
    ASSERT_FALSE(box.empty());
    // Only the left and top edges are fixed. The right edge would depend on the font's spacing,
    // which is not the subject here.
    EXPECT_EQ(box[0], 20);
    EXPECT_EQ(box[1], 10);
    EXPECT_EQ(Pixel(pixels, 21, 11) | kBlack, 0xFFFF00FFu) << "white without green";
    ExpectNothingLeft("text");
    Font_Free();
}

TEST_F(LayerSequenceDrawTest, InstanceAndParticleTracksDrawWhatTheTablesHoldForTheirPath)
{
    SequenceInstanceHooks hooks{};
    // Both hooks share one recorder, so g_paths shows the instance lookup and the particle lookup
    // in the order in which the tracks are drawn.
    hooks.trackInstanceAt = &NotePath;
    hooks.trackParticleSystemAt = &NotePath;
    SequenceInstance_SetHooks(hooks);
    AddObject(0, "obj_plain");
    CInstance* instance = MakeInstance(30.0f, 20.0f, 0);
    // Off its layer, the instance can be reached only through the sequence. Left on it, the layer
    // would draw it too and the hidden cases below would prove nothing about the track.
    if (instance->HasFlag(INSTANCE_FLAG_ON_LAYER)) {
        Layer_RemoveInstance(m_room, instance);
    }
    instance->instanceFlags |= INSTANCE_FLAG_VISIBLE;
    instance->spriteIndex = m_white;
    auto* instanceTrack = new CSequenceInstanceTrack();
    CInstanceTrackKey* key = AddKey<CSequenceInstanceTrack, CInstanceTrackKey>(instanceTrack, 0.0f, 20.0f);
    auto* particleTrack = new CSequenceParticleTrack();
    AddKey<CSequenceParticleTrack, CParticleTrackKey>(particleTrack, 0.0f, 20.0f);
    m_sequence->AddTrack(instanceTrack, false);
    m_sequence->AddTrack(particleTrack, false);
    TrackEvalNode* nodes = Node(instanceTrack);
    nodes->next = Node(particleTrack);
    CLayerSequenceElement* element = AddElement(m_sequence, 0.0f, nodes);
    // The element's own transform does not move the instance: it stands where its track put it.
    element->x = 5.0f;
    element->alpha = 0.5f;
    // The particle hook gives the same number. The box expected below therefore has room for the
    // instance's square alone.
    g_answer = instance->id;
    Room_DrawAllViews();
    // The square stands at the instance's own (30, 20), neither at the node's (8, 8) nor moved by
    // the element's x of 5.
    EXPECT_EQ(LitBox(m_device.Pixels()), (std::vector<int32_t>{30, 20, 34, 24}));
    ASSERT_EQ(g_paths.size(), 2u);
    const KVObjectBase* keyframe = instanceTrack->KeyStore()->KeyframeAt(0);
    // The instance lookup goes by sequence, track, keyframe and key. The cast only drops the const
    // of the local pointer so that the vectors have the same type.
    EXPECT_EQ(g_paths[0], (std::vector<KVObjectBase*>{m_sequence, instanceTrack, const_cast<KVObjectBase*>(keyframe),
                                                       key}));
    EXPECT_EQ(g_paths[1], (std::vector<KVObjectBase*>{m_sequence, particleTrack, particleTrack}))
        << "a particle track's path ends with the track twice";

    // Hidden instances, and instances a script took from their sequence's drawing, draw nothing.
    instance->instanceFlags &= ~INSTANCE_FLAG_VISIBLE;
    GR_Draw_Clear(kBlack);
    Room_DrawAllViews();
    EXPECT_TRUE(LitBox(m_device.Pixels()).empty());
    // Visibility is switched on again together with clearing the other flag, so an empty picture
    // can be put down to that flag alone.
    instance->instanceFlags = (instance->instanceFlags | INSTANCE_FLAG_VISIBLE) & ~INSTANCE_FLAG_DRAWN_BY_SEQUENCE;
    GR_Draw_Clear(kBlack);
    Room_DrawAllViews();
    EXPECT_TRUE(LitBox(m_device.Pixels()).empty()) << "drawn_by_sequence off";
    ExpectNothingLeft("owned tracks");
}

// The draw event runs deep in the walk, under an element, a clip mask and its subject. Whether it
// destroys the layer being walked or throws, the stacks and the stencil state must be unwound.
TEST_F(LayerSequenceDrawTest, ADrawEventInsideASequenceThatRemovesTheLayerOrThrowsLeavesTheWalkSound)
{
    CObject* object = AddObject(0, "obj_drawn");
    CLayer* first = Layer_Create(m_room, 100, "Far", LAYER_KIND_ROOM);
    CLayer* second = Layer_Create(m_room, -100, "Near", LAYER_KIND_ROOM);
    // Kept apart from the pointer, which must not be used once the event has destroyed the layer.
    const int32_t firstId = first->id;
    bool destroy = true;
    // The lambda captures destroy by reference, so the same handler first removes the layer and
    // later throws, without being registered again.
    const int32_t action = AddAction([&](CInstance*, CInstance*) {
        if (destroy) {
            Layer_Destroy(m_room, firstId);
        } else {
            throw ScriptErrorThrown{"inside"};
        }
    });
    AddHandler(object, EVENT_DRAW, EVENT_DRAW_NORMAL, action);
    // The lists are built after the handler has been added, so that the object is in them when the
    // draw events run.
    ObjectLists_Build(EVENT_DRAW, EVENT_DRAW_POST);
    CInstance* instance = MakeInstance(0.0f, 0.0f, 0);
    if (instance->HasFlag(INSTANCE_FLAG_ON_LAYER)) {
        Layer_RemoveInstance(m_room, instance);
    }
    instance->instanceFlags |= INSTANCE_FLAG_VISIBLE;
    SequenceInstanceHooks hooks{};
    hooks.trackInstanceAt = &NotePath;
    SequenceInstance_SetHooks(hooks);
    g_answer = instance->id;

    // Inside a clip mask's subject: the instance track, then a graphic track the walk must not reach
    // once the layer is gone.
    auto* clip = new CSequenceClipMaskTrack();
    auto* mask = new CSequenceBaseTrack(SEQUENCE_TRACK_CLIP_MASK_MASK);
    auto* subject = new CSequenceBaseTrack(SEQUENCE_TRACK_CLIP_MASK_SUBJECT);
    auto* instanceTrack = new CSequenceInstanceTrack();
    AddKey<CSequenceInstanceTrack, CInstanceTrackKey>(instanceTrack, 0.0f, 20.0f);
    auto* after = GraphicTrack(m_white, 0.0f, 20.0f);
    auto* cover = GraphicTrack(m_white, 0.0f, 20.0f);
    mask->AddSubTrackAtFront(cover);
    // Adding at the front again reverses the order: the instance track goes in last so that it
    // stands before the graphic track.
    subject->AddSubTrackAtFront(after);
    subject->AddSubTrackAtFront(instanceTrack);
    clip->AddSubTrackAtFront(subject);
    clip->AddSubTrackAtFront(mask);
    m_sequence->AddTrack(clip, false);
    TrackEvalNode* clipNode = Node(clip, 0.0f, 0.0f);
    TrackEvalNode* maskNode = Node(mask, 0.0f, 0.0f);
    TrackEvalNode* subjectNode = Node(subject, 0.0f, 0.0f);
    clipNode->activeTracks = maskNode;
    maskNode->next = subjectNode;
    // The mask covers the whole target: only the walk's end keeps the later track from showing.
    maskNode->activeTracks = Node(cover, 0.0f, 0.0f, 16.0f);
    subjectNode->activeTracks = Node(instanceTrack);
    // If the walk went on after the layer was gone, this would show a white square at (40, 8) to
    // (44, 12), which the mask's 64 x 64 square does not hide.
    subjectNode->activeTracks->next = Node(after, 40.0f, 8.0f);
    AddElement(m_sequence, 0.0f, clipNode, first);
    // A sprite on the next layer still draws.
    CLayerSpriteElement* sprite = Layer_NewSpriteElement();
    sprite->spriteIndex = m_white;
    sprite->x = 20.0f;
    sprite->y = 30.0f;
    ASSERT_GE(Layer_AddElement(m_room, second, sprite, true), 0);

    // The layer at depth 100 is drawn before the one at -100, so the destruction happens first and
    // the room's walk still has to find its way to the second layer.
    const std::vector<uint32_t> pixels = DrawThroughSurface();
    EXPECT_EQ(Layer_FindByID(m_room, firstId), nullptr);
    EXPECT_EQ(LitBox(pixels), (std::vector<int32_t>{20, 30, 24, 34})) << "only the next layer's sprite";
    ExpectNothingLeft("destroyed");

    destroy = false;
    AddElement(m_sequence, 0.0f, clipNode, second);
    // The error has to travel out of the draw unchanged, and the next check shows that the walk
    // cleaned up on its way out. The same nodes are used, so the throw comes from inside the
    // clip's subject again.
    EXPECT_THROW(DrawThroughSurface(), ScriptErrorThrown);
    ExpectNothingLeft("thrown");
}

// Runs the real update before the draw, in place of handmade nodes and a fixed answer: the update
// makes and places the instance, and the draw then finds it through the installed hooks.
TEST_F(LayerSequenceDrawTest, TheRoomUpdateMakesAnInstanceTracksInstanceWhichTheSequenceDrawsAtTheTracksPlace)
{
    SequenceTrackInstances_InstallHooks();
    AddObject(0, "obj_tracked", OBJECT_FLAGS_INITIAL, m_white);
    auto* track = new CSequenceInstanceTrack();
    AddKey<CSequenceInstanceTrack, CInstanceTrackKey>(track, 0.0f, 20.0f)->objectIndex = 0;
    m_sequence->AddTrack(track, false);
    // Built without AddElement, which would put a handmade node list into the playing instance.
    CLayerSequenceElement* element = Layer_NewSequenceElement();
    element->sequenceIndex = m_sequence->index;
    ASSERT_GE(Layer_AddElement(m_room, m_layer, element, true), 0);
    // As a script moving the element would.
    element->x = 30.0f;
    element->y = 20.0f;
    // Marks the position as changed along with the direct writes to x and y, so that the update
    // knows it has a new place to pass on.
    element->changedMask |= SEQUENCE_CHANGED_POSITION;
    g_SequenceManager.UpdateRoom(m_room);
    Room_DrawAllViews();
    // The track has no position of its own, so the instance lands on the element's (30, 20). It
    // was the update that moved it there; drawing does not apply the element's transform to an
    // instance.
    EXPECT_EQ(LitBox(m_device.Pixels()), (std::vector<int32_t>{30, 20, 34, 24}));
    ExpectNothingLeft("instance made by the update");
}

// Follows a script's write from the node's posx to the picture, within one draw and with no
// evaluation in between.
TEST_F(LayerSequenceDrawTest, ADrawEventThatWritesAPausedSequencesNodePositionDrawsItsSpriteMoved)
{
    // The sequence shows the red sprite from its graphic track's node; it is evaluated once and paused,
    // so that only the script moves the node.
    m_sequence->AddTrack(GraphicTrack(m_red, 0.0f, 20.0f), false);
    CLayerSequenceElement* element = Layer_NewSequenceElement();
    element->sequenceIndex = m_sequence->index;
    ASSERT_GE(Layer_AddElement(m_room, m_layer, element, true), 0);
    CSequenceInstance* playing = SequenceInstance_Get(element->instanceId);
    ASSERT_NE(playing, nullptr);
    // One evaluation builds the node list that the script will write to. It has to come before the
    // pause, because a paused sequence is not evaluated.
    g_SequenceManager.UpdateElement(element, false);
    ASSERT_NE(playing->activeTracks, nullptr);
    SequenceInstance_Pause(playing);
    Room_DrawAllViews();
    EXPECT_EQ(LitBox(m_device.Pixels()), (std::vector<int32_t>{0, 0, 4, 4})) << "at the node's place";

    // An instance on a farther layer, drawn first, writes seq.activeTracks[0].posx = 30 in its draw
    // event, seq being the instance's script object.
    CObject* object = AddObject(0, "obj_mover");
    auto* draw = new CEvent(object->objectIndex);
    // Turns a variable name into the number by which the assembled code refers to it, adding the
    // name if it is not known yet.
    const auto id = [](const char* name) { return std::to_string(Code_Variable_FindOrAdd(nullptr, name)); };
    // The value 30 is pushed first and stays below. The next steps fetch seq from the instance and
    // then element 0 of its activeTracks, so the node is on top when the final pop writes the
    // value to its posx.
    draw->code = DispatchTest_MakeCode("push.i.i 30\nconv.i.v\npush.v self " + id("seq") +
                                       "\npush.i.i -9\npush.i.i 0\npush.v stack " + id("activeTracks") +
                                       " index\npop.v.v target " + id("posx") + "\nexit.i\n");
    object->AddEvent(EVENT_DRAW, EVENT_DRAW_NORMAL, draw);
    ObjectLists_Build(EVENT_DRAW, EVENT_DRAW_POST);
    CInstance* mover = MakeInstance(0.0f, 0.0f, 0);
    // Taken off whatever layer it was given, so that it is drawn once and from the far layer. At
    // depth 100 that layer comes before the sequence's at 0, so the write happens before the
    // sequence is drawn in the same pass.
    if (mover->HasFlag(INSTANCE_FLAG_ON_LAYER)) {
        Layer_RemoveInstance(m_room, mover);
    }
    Layer_AddInstanceToLayer(m_room, Layer_Create(m_room, 100, "Far", LAYER_KIND_ROOM), mover, 0);
    mover->instanceFlags |= INSTANCE_FLAG_VISIBLE;
    // Stores the playing instance's script object in the mover's seq variable, which the event's
    // code reads through self.
    Instance_AsObject(mover)->AddObject("seq", SequenceInstanceObject_Of(playing));

    // Collects script errors during the draw. Without the check below, a failed write would show
    // only as a sprite that had not moved.
    ScriptErrorCapture errors;
    GR_Draw_Clear(kBlack);
    Room_DrawAllViews();
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{});
    EXPECT_EQ(playing->activeTracks->posx, 30.0f);
    // The box has moved from x 0 to x 30 in this same pass, so the draw takes the node's place
    // from the written posx and not from a matrix worked out at the evaluation.
    EXPECT_EQ(LitBox(m_device.Pixels()), (std::vector<int32_t>{30, 0, 34, 4})) << "moved by the script";
    // An update that evaluated the track would put posx back to 0, since the track sets no
    // position. The value must outlast it while the sequence is paused.
    g_SequenceManager.UpdateRoom(m_room);
    EXPECT_EQ(playing->activeTracks->posx, 30.0f) << "a paused sequence does not evaluate the value away";
    ExpectNothingLeft("moved by a draw event");
}

}  // namespace
