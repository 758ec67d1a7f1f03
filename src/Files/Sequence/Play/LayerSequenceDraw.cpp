// LayerSequenceDraw: the walk of a sequence element's evaluated track tree and the drawers of its track kinds.
#include "Files/Sequence/Play/LayerSequenceDraw.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerDraw.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerTextDraw.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Sequence/CGraphicTrackKey.h"
#include "Files/Sequence/CInstanceTrackKey.h"
#include "Files/Sequence/CParticleTrackKey.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceKeyedTrack.h"
#include "Files/Sequence/CSequenceTrackKey.h"
#include "Files/Sequence/CTextTrackKey.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequenceParameters.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Sequence/TrackEvalNode.h"
#include "Files/Sprite/SpriteDraw.h"
#include "Files/Sprite/SpriteSequence.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Various.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

// Sprites and sequences number their per-second playback speed alike, so one rule reads both.
static_assert(SPRITE_SPEED_PER_SECOND == SEQUENCE_SPEED_PER_SECOND);

namespace {

// Render-state values of the clip-mask passes: comparisons and stencil operations.
constexpr uint32_t kCompareEqual = 3;
constexpr uint32_t kCompareGreater = 5;
constexpr uint32_t kStencilKeep = 1;
constexpr uint32_t kStencilIncrement = 7;
constexpr uint32_t kStencilDecrement = 8;
// A world axis whose length lies within this much of 1 leaves a nine-slice sprite's slices unscaled.
constexpr float kUnitAxisTolerance = 0.001f;
// Instances drawn by their sequence: visible and drawn by sequence (set from construction), and
// neither destroyed, deactivated nor excluded.
constexpr uint32_t kSequenceDrawnFlags = INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_DRAWN_BY_SEQUENCE;
constexpr uint32_t kSequenceHiddenFlags = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_EXCLUDED;
// Value bits of a text node: frame size and the three spacings.
constexpr uint64_t kFrameSizeBit = SequenceParameter_Bit(SEQUENCE_PARAM_FRAME_SIZE);
constexpr uint64_t kCharacterSpacingBit = SequenceParameter_Bit(SEQUENCE_PARAM_CHARACTER_SPACING);
constexpr uint64_t kLineSpacingBit = SequenceParameter_Bit(SEQUENCE_PARAM_LINE_SPACING);
constexpr uint64_t kParagraphSpacingBit = SequenceParameter_Bit(SEQUENCE_PARAM_PARAGRAPH_SPACING);

// The clip-mask states put back when the outermost mask pass ends.
struct ClipSaved {
    uint32_t colourWrite = 0;
    uint32_t depthWrite = 0;
    uint32_t alphaTest = 0;
    uint32_t alphaRef = 0;
    uint32_t alphaFunc = 0;
};

// The state of the drawing: the objects walked down to the current track (the path that names what
// instance and particle tracks made), the clip-mask depth, and whether a draw event inside took away
// what the walk was reading.
struct SequenceDrawState {
    std::vector<KVObjectBase*> trackStack;
    int32_t clipDepth = 0;
    // Mask and undo passes under way: while one is, colour and depth writes stay off.
    int32_t maskPasses = 0;
    bool renderStatePushed = false;
    ClipSaved clipSaved;
    bool stopped = false;
    // What the outermost element draws: its instance and tree, checked again after each draw event.
    int32_t instanceId = -1;
    CSequenceInstance* instance = nullptr;
    TrackEvalNode* tree = nullptr;
};

SequenceDrawState g_Draw;

// Pushes an object on the track stack for the life of the scope.
class TrackStackPush {
public:
    explicit TrackStackPush(KVObjectBase* object) { g_Draw.trackStack.push_back(object); }
    ~TrackStackPush() { g_Draw.trackStack.pop_back(); }
    TrackStackPush(const TrackStackPush&) = delete;
    TrackStackPush& operator=(const TrackStackPush&) = delete;
};

// Replaces the world matrix by factor x current for the life of the scope.
class WorldScope {
public:
    explicit WorldScope(const Matrix4& factor)
    {
        GR_Matrix_Get(kMatrixWorld, &m_saved);
        GR_Matrix_Set(kMatrixWorld, Matrix_Multiply(factor, m_saved));
    }
    // Saves the world matrix only (the caller sets it).
    WorldScope() { GR_Matrix_Get(kMatrixWorld, &m_saved); }
    ~WorldScope() { GR_Matrix_Set(kMatrixWorld, m_saved); }
    WorldScope(const WorldScope&) = delete;
    WorldScope& operator=(const WorldScope&) = delete;

private:
    Matrix4 m_saved;
};

bool IsParameterTrack(int32_t type)
{
    return (type >= SEQUENCE_TRACK_REAL && type <= SEQUENCE_TRACK_STRING) || type == SEQUENCE_TRACK_AUDIO_EFFECT;
}

bool IsEnabled(const CSequenceBaseTrack* track)
{
    return !track->HasTag(TRACK_TAG_DISABLE);
}

bool IsVisible(const CSequenceBaseTrack* track)
{
    return !track->HasTag(TRACK_TAG_INVISIBLE);
}

template <class Key>
Keyframe<Key>* ActiveKeyframe(CSequenceBaseTrack* track, int32_t kind, const SequenceDrawPlay& play, int32_t* index)
{
    // The drawers are chosen by the track's kind, so its store holds keys of the class asked for.
    SUPPORT_ASSERT(track->type == kind);
    IKeyframeStore* store = SequenceTrack_ReadKeyframeStore(track);
    *index = store != nullptr ? store->FindKeyframeAt(play.head, play.sequence->length) : -1;
    return *index < 0 ? nullptr : static_cast<Keyframe<Key>*>(store->KeyframeAt(*index));
}

// The playback speed of something counting per second, relative to the playing sequence's.
double RelativeSpeed(float speed, int32_t speedType, const CSequence& parent)
{
    if (parent.playbackSpeed == 0.0f) {
        return speed;
    }
    return speedType == SEQUENCE_SPEED_PER_SECOND ? static_cast<double>(speed) / parent.playbackSpeed : speed;
}

// The frame a graphic key shows: the sprite's own animation over the time spent in the key, or the
// track's animated image speed or image index.
float GraphicImage(const SequenceDrawPlay& play, const CSprite& sprite, int32_t spriteIndex, float keyStart,
                   float keySpan, const TrackEvalNode& node)
{
    const int32_t frames = sprite.frameCount;
    if (frames == 1) {
        return 0.0f;
    }
    const CSequence& parent = *play.sequence;
    const float t = std::clamp(play.head, keyStart, keyStart + keySpan) - keyStart;
    double speed = 0.0;
    if (sprite.sequence != nullptr) {
        const CSequence& own = *sprite.sequence;
        speed = own.playbackSpeedType == SEQUENCE_SPEED_PER_SECOND || parent.playbackSpeed == 0.0f
                    ? RelativeSpeed(own.playbackSpeed, SEQUENCE_SPEED_PER_SECOND, parent)
                    : own.playbackSpeed * (GameSpeed_GetFPS(&g_GameSpeed) / parent.playbackSpeed);
    } else {
        speed = RelativeSpeed(sprite.playbackSpeed, sprite.playbackSpeedType, parent);
    }
    double frameTime = speed * t;
    if ((node.overrideFlags & TRACK_EVAL_IMAGE_SPEED) != 0 && node.imagePosition >= 0.0f) {
        frameTime = node.imagePosition * speed;
    }
    if ((node.overrideFlags & TRACK_EVAL_IMAGE_INDEX) != 0) {
        return static_cast<float>(std::clamp(Support_TruncateSaturated(node.imageindex), 0, frames - 1));
    }
    if (sprite.sequence != nullptr) {
        float direction = play.direction < 0.0f ? -1.0f : 1.0f;
        const float head = CSequence::WrapLocalHead(sprite.sequence, static_cast<float>(frameTime), &direction);
        return Sprite_SequenceImageAt(spriteIndex, head);
    }
    const int32_t i = Support_TruncateSaturated(frameTime);
    if (i >= frames) {
        return static_cast<float>(i % frames);
    }
    if (i < 0) {
        const int32_t back = static_cast<int32_t>((-static_cast<int64_t>(i)) % frames);
        return static_cast<float>(back == 0 ? 0 : frames - back);
    }
    return static_cast<float>(i);
}

// The node's colours (multiply plus add) under the element's blend colour and alpha.
void TrackColour(const TrackEvalNode& node, const CLayerSequenceElement& element, uint32_t* colour, float* alpha)
{
    const uint32_t blend[3] = {Colour_GetRed(element.blend), Colour_GetGreen(element.blend),
                               Colour_GetBlue(element.blend)};
    int32_t channel[3];
    for (int i = 0; i < 3; ++i) {
        const double value = (static_cast<double>(node.colorMultiply[i]) + node.colorAdd[i]) * blend[i];
        channel[i] = Support_TruncateSaturated(std::clamp(value, 0.0, 255.0));
    }
    *colour = Colour_MakeRGB(channel[0], channel[1], channel[2]);
    const float a = std::min(1.0f, (node.colorMultiply[3] + node.colorAdd[3]) * element.alpha);
    *alpha = a > 0.0f ? a : 0.0f;
}

float LayerX(const CLayer* layer)
{
    return layer != nullptr ? layer->x : 0.0f;
}

float LayerY(const CLayer* layer)
{
    return layer != nullptr ? layer->y : 0.0f;
}

float AxisLength(const float* row)
{
    return std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
}

bool IsUnitLength(float length)
{
    return length >= 1.0f - kUnitAxisTolerance && length <= 1.0f + kUnitAxisTolerance;
}

// For a nine-slice sprite: a scaled world matrix gives its axis lengths to the draw as scales instead,
// so that the slices keep their size. True when the world matrix was changed.
bool TakeScaleOutOfWorld(float* xscale, float* yscale)
{
    Matrix4 world;
    GR_Matrix_Get(kMatrixWorld, &world);
    const float lx = AxisLength(&world.m[0]);
    const float ly = AxisLength(&world.m[4]);
    if ((IsUnitLength(lx) && IsUnitLength(ly)) || lx == 0.0f || ly == 0.0f) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        world.m[i] /= lx;
        world.m[4 + i] /= ly;
    }
    GR_Matrix_Set(kMatrixWorld, world);
    *xscale = lx;
    *yscale = ly;
    return true;
}

// After a draw event ran: whether the instance and the tree the walk reads are still there.
void CheckStillDrawing()
{
    CSequenceInstance* instance = SequenceInstance_Get(g_Draw.instanceId);
    if (instance != g_Draw.instance || instance == nullptr || instance->activeTracks != g_Draw.tree) {
        g_Draw.stopped = true;
    }
}

// scale(xscale, yscale) x rotationZ(angle), translated to (x, y).
Matrix4 ElementMatrix(const CLayerSequenceElement& element)
{
    Matrix4 m =
        Matrix_Multiply(Matrix_BuildScaling(element.xscale, element.yscale), Matrix_BuildRotationZ(element.angle));
    m.m[12] = element.x;
    m.m[13] = element.y;
    return m;
}

bool IsTransformed(const CLayerSequenceElement& element)
{
    return element.x != 0.0f || element.y != 0.0f || element.angle != 0.0f || element.xscale != 1.0f ||
           element.yscale != 1.0f;
}

void DrawByType(const SequenceDrawPlay& play, CSequenceBaseTrack* track, TrackEvalNode* node)
{
    switch (track->type) {
    case SEQUENCE_TRACK_GRAPHIC:
        Sequence_DrawGraphicTrack(play, track, node);
        break;
    case SEQUENCE_TRACK_SEQUENCE:
        Sequence_DrawSequenceTrack(play, track, node);
        break;
    case SEQUENCE_TRACK_CLIP_MASK:
        Sequence_DrawClipMaskTrack(play, track, node);
        break;
    case SEQUENCE_TRACK_INSTANCE:
        Sequence_DrawInstanceTrack(play, track, node);
        break;
    case SEQUENCE_TRACK_TEXT:
        Sequence_DrawTextTrack(play, track, node);
        break;
    case SEQUENCE_TRACK_PARTICLE:
        Sequence_DrawParticleTrack(play, track, node);
        break;
    default:
        // Groups and the other kinds draw only their sub-tracks.
        break;
    }
}

// One part of a clip mask (its mask or its subject) under its node's matrix, the part on the track stack.
void DrawClipPart(const SequenceDrawPlay& play, CSequenceBaseTrack* part, TrackEvalNode* node)
{
    const TrackStackPush push(part);
    const WorldScope world(node->matrix);
    Sequence_DrawTrackList(play, part->firstSubTrack, node->activeTracks);
}

// The mask's tracks drawn into the stencil only, one level deeper.
void DrawMaskPass(const SequenceDrawPlay& play, CSequenceBaseTrack* maskTrack, TrackEvalNode* maskNode)
{
    ++g_Draw.clipDepth;
    ++g_Draw.maskPasses;
    DrawClipPart(play, maskTrack, maskNode);
    VertexBuilder_Flush();
    --g_Draw.maskPasses;
    --g_Draw.clipDepth;
}

void SetState(int id, uint32_t value)
{
    g_RenderStateManager.SetRenderState(id, value);
}

// Colour and z writes off, the alpha test letting only covered pixels through, into the stencil.
void ApplyMaskStates(uint32_t stencilPass)
{
    VertexBuilder_Flush();
    SetState(RS_AlphaTest, 1);
    SetState(RS_AlphaRef, 0);
    SetState(RS_AlphaFunc, kCompareGreater);
    SetState(RS_StencilEnable, 1);
    SetState(RS_StencilFunc, kCompareEqual);
    SetState(RS_ColourWriteMask, 0);
    SetState(RS_DepthWrite, 0);
    SetState(RS_StencilPass, stencilPass);
}

void RestoreClipSaved()
{
    VertexBuilder_Flush();
    SetState(RS_ColourWriteMask, g_Draw.clipSaved.colourWrite);
    SetState(RS_DepthWrite, g_Draw.clipSaved.depthWrite);
    SetState(RS_AlphaTest, g_Draw.clipSaved.alphaTest);
    SetState(RS_AlphaRef, g_Draw.clipSaved.alphaRef);
    SetState(RS_AlphaFunc, g_Draw.clipSaved.alphaFunc);
}

void PushClipStates()
{
    VertexBuilder_Flush();
    g_RenderStateManager.PushState();
    g_Draw.renderStatePushed = true;
    const RenderStateManager& states = g_RenderStateManager;
    g_Draw.clipSaved = {states.GetRenderState(RS_ColourWriteMask), states.GetRenderState(RS_DepthWrite),
                        states.GetRenderState(RS_AlphaTest), states.GetRenderState(RS_AlphaRef),
                        states.GetRenderState(RS_AlphaFunc)};
}

void PopClipStates()
{
    VertexBuilder_Flush();
    g_RenderStateManager.PopState(false);
    g_Draw.renderStatePushed = false;
}

// Puts the drawing's state back to what it was when the outermost element began (after a throw).
class SequenceDrawGuard {
public:
    SequenceDrawGuard() : m_stackCount(g_Draw.trackStack.size()), m_clipDepth(g_Draw.clipDepth)
    {
        GR_Matrix_Get(kMatrixWorld, &m_world);
    }
    ~SequenceDrawGuard()
    {
        if (std::uncaught_exceptions() > 0) {
            g_Draw.trackStack.resize(m_stackCount);
            if (m_clipDepth == 0 && g_Draw.renderStatePushed) {
                PopClipStates();
            }
            g_Draw.clipDepth = m_clipDepth;
            if (m_clipDepth == 0) {
                g_Draw.maskPasses = 0;
            }
            GR_Matrix_Set(kMatrixWorld, m_world);
        } else {
            // Every push of a drawer has its pop on the same path.
            SUPPORT_ASSERT(g_Draw.trackStack.size() == m_stackCount && g_Draw.clipDepth == m_clipDepth);
        }
        if (g_SequenceManager.nesting > 0) {
            --g_SequenceManager.nesting;
        }
    }
    SequenceDrawGuard(const SequenceDrawGuard&) = delete;
    SequenceDrawGuard& operator=(const SequenceDrawGuard&) = delete;

private:
    size_t m_stackCount;
    int32_t m_clipDepth;
    Matrix4 m_world;
};

// The element's instance, tree and sequence being drawn, kept for the checks after draw events and
// put back when a draw event draws another element inside.
class OutermostScope {
public:
    OutermostScope(int32_t id, CSequenceInstance* instance)
        : m_id(g_Draw.instanceId), m_instance(g_Draw.instance), m_tree(g_Draw.tree), m_stopped(g_Draw.stopped)
    {
        g_Draw.instanceId = id;
        g_Draw.instance = instance;
        g_Draw.tree = instance->activeTracks;
        g_Draw.stopped = false;
    }
    ~OutermostScope()
    {
        g_Draw.instanceId = m_id;
        g_Draw.instance = m_instance;
        g_Draw.tree = m_tree;
        g_Draw.stopped = m_stopped;
    }
    OutermostScope(const OutermostScope&) = delete;
    OutermostScope& operator=(const OutermostScope&) = delete;

private:
    int32_t m_id;
    CSequenceInstance* m_instance;
    TrackEvalNode* m_tree;
    bool m_stopped;
};

// The element's transform over the world matrix, when it has one.
void DrawTransformed(const SequenceDrawPlay& play, TrackEvalNode* tree)
{
    if (!IsTransformed(*play.element)) {
        Sequence_DrawTracks(play, tree, false);
        return;
    }
    const WorldScope world(ElementMatrix(*play.element));
    Sequence_DrawTracks(play, tree, false);
}

}  // namespace

void Layer_DrawSequence(const float* bounds, const CLayer* layer, CLayerSequenceElement* element)
{
    const SequenceDrawGuard guard;
    g_SequenceManager.UpdateElement(element, true);
    const int32_t instanceId = element->instanceId;
    CSequenceInstance* instance = SequenceInstance_Get(instanceId);
    if (instance == nullptr || instance->activeTracks == nullptr) {
        return;
    }
    CSequence* sequence = SequenceTable_Get(instance->sequence);
    if (sequence == nullptr) {
        return;
    }
    const OutermostScope outermost(instanceId, instance);
    SequenceDrawPlay play;
    play.bounds = bounds;
    play.layer = layer;
    play.element = element;
    play.instance = instance;
    play.sequence = sequence;
    play.head = instance->headPosition;
    play.lastHead = instance->lastHeadPosition;
    play.direction = instance->headDirection;
    const TrackStackPush push(sequence);
    DrawTransformed(play, instance->activeTracks);
}

void Sequence_DrawTracks(const SequenceDrawPlay& play, TrackEvalNode* nodes, bool nested)
{
    const CSequence& sequence = *play.sequence;
    if (nested || (sequence.xorigin == 0.0f && sequence.yorigin == 0.0f)) {
        Sequence_DrawTrackList(play, sequence.firstTrack, nodes);
        return;
    }
    const WorldScope world(Matrix_BuildTranslation(-sequence.xorigin, -sequence.yorigin));
    Sequence_DrawTrackList(play, sequence.firstTrack, nodes);
}

void Sequence_DrawTrackList(const SequenceDrawPlay& play, CSequenceBaseTrack* first, TrackEvalNode* nodes)
{
    TrackEvalNode* node = nodes;
    CSequenceBaseTrack* track = first;
    while (track != nullptr) {
        if (IsParameterTrack(track->type) || !IsEnabled(track)) {
            track = track->next;
            continue;
        }
        TrackEvalNode* current = node;
        node = node != nullptr ? node->next : nullptr;
        const bool clipPart = track->type == SEQUENCE_TRACK_CLIP_MASK_MASK ||
                              track->type == SEQUENCE_TRACK_CLIP_MASK_SUBJECT;
        if (IsVisible(track) && !clipPart && current != nullptr) {
            const TrackStackPush push(track);
            const WorldScope world(current->matrix);
            DrawByType(play, track, current);
            if (!g_Draw.stopped) {
                Sequence_DrawTrackList(play, track->firstSubTrack, current->activeTracks);
            }
        }
        if (g_Draw.stopped) {
            // A draw event took away the tree: neither the track nor its neighbours are read again.
            return;
        }
        track = track->next;
    }
}

void Sequence_DrawGraphicTrack(const SequenceDrawPlay& play, CSequenceBaseTrack* track, TrackEvalNode* node)
{
    int32_t index = -1;
    const Keyframe<CGraphicTrackKey>* keyframe =
        ActiveKeyframe<CGraphicTrackKey>(track, SEQUENCE_TRACK_GRAPHIC, play, &index);
    const CGraphicTrackKey* key = keyframe != nullptr ? keyframe->GetFirstChannel() : nullptr;
    CSprite* sprite = key != nullptr ? Sprite_Get(key->spriteIndex) : nullptr;
    if (sprite == nullptr || sprite->frameCount <= 0) {
        return;
    }
    const float span = SequenceTrack_ReadKeyframeStore(track)->GetKeySpan(index, FLT_MAX);
    const float image = GraphicImage(play, *sprite, key->spriteIndex, keyframe->frame, span, *node);
    uint32_t colour = 0;
    float alpha = 0.0f;
    TrackColour(*node, *play.element, &colour, &alpha);
    float xscale = 1.0f;
    float yscale = 1.0f;
    const WorldScope world;
    if (sprite->HasEnabledNineSlice()) {
        TakeScaleOutOfWorld(&xscale, &yscale);
    }
    Sprite_Draw(*sprite, image, static_cast<float>(sprite->xorigin) * xscale + LayerX(play.layer),
                static_cast<float>(sprite->yorigin) * yscale + LayerY(play.layer), xscale, yscale, 0.0f, colour,
                alpha);
}

void Sequence_DrawSequenceTrack(const SequenceDrawPlay& play, CSequenceBaseTrack* track, TrackEvalNode* node)
{
    int32_t index = -1;
    Keyframe<CSequenceTrackKey>* keyframe =
        ActiveKeyframe<CSequenceTrackKey>(track, SEQUENCE_TRACK_SEQUENCE, play, &index);
    CSequenceTrackKey* key = keyframe != nullptr ? keyframe->GetFirstChannel() : nullptr;
    CSequence* nested = key != nullptr ? SequenceTable_Get(key->sequence) : nullptr;
    if (nested == nullptr) {
        return;
    }
    // A sequence that plays itself, directly or further down, is drawn once.
    const auto& stack = g_Draw.trackStack;
    if (std::find(stack.begin(), stack.end(), nested) != stack.end()) {
        return;
    }
    const TrackStackPush pushKeyframe(keyframe);
    const TrackStackPush pushKey(key);
    const TrackStackPush pushSequence(nested);
    const IKeyframeStore* store = SequenceTrack_ReadKeyframeStore(track);
    const CSequence& parent = *play.sequence;
    const float start = keyframe->frame;
    const float span = store->GetKeySpan(index, parent.length);
    const float whole = std::trunc(play.head);
    if (!(whole >= start && whole < start + span)) {
        return;
    }
    const float last = std::max(start, start + span - 1.0f);
    double rate = parent.playbackSpeed == 0.0f ? 1.0 : RelativeSpeed(nested->playbackSpeed, parent.playbackSpeedType, parent);
    if ((node->overrideFlags & TRACK_EVAL_IMAGE_SPEED) != 0) {
        rate *= node->imagespeed;
    }
    SequenceDrawPlay inner = play;
    inner.sequence = nested;
    inner.head = static_cast<float>((std::clamp(play.head, start, last) - start) * rate);
    inner.lastHead = static_cast<float>((std::clamp(play.lastHead, start, last) - start) * rate);
    inner.direction = play.lastHead > play.head ? -1.0f : 1.0f;
    inner.head = CSequence::WrapLocalHead(nested, inner.head, &inner.direction);
    Sequence_DrawTracks(inner, node->activeTracks, true);
}

void Sequence_DrawClipMaskTrack(const SequenceDrawPlay& play, CSequenceBaseTrack* track, TrackEvalNode* node)
{
    CSequenceBaseTrack* maskTrack = nullptr;
    CSequenceBaseTrack* subjectTrack = nullptr;
    TrackEvalNode* maskNode = nullptr;
    TrackEvalNode* subjectNode = nullptr;
    TrackEvalNode* child = node->activeTracks;
    for (CSequenceBaseTrack* sub = track->firstSubTrack; sub != nullptr; sub = sub->next) {
        if (IsParameterTrack(sub->type) || !IsEnabled(sub)) {
            continue;
        }
        if (sub->type == SEQUENCE_TRACK_CLIP_MASK_MASK && maskTrack == nullptr) {
            maskTrack = sub;
            maskNode = child;
        } else if (sub->type == SEQUENCE_TRACK_CLIP_MASK_SUBJECT && subjectTrack == nullptr) {
            subjectTrack = sub;
            subjectNode = child;
        }
        child = child != nullptr ? child->next : nullptr;
    }
    if (maskNode == nullptr || subjectNode == nullptr) {
        return;
    }
    const bool outermost = g_Draw.clipDepth == 0;
    if (outermost) {
        PushClipStates();
    }
    // Mask pass: the stencil counts one up under the mask's covered pixels.
    ApplyMaskStates(kStencilIncrement);
    SetState(RS_StencilRef, static_cast<uint32_t>(g_Draw.clipDepth));
    DrawMaskPass(play, maskTrack, maskNode);
    if (g_Draw.maskPasses == 0) {
        RestoreClipSaved();
    }
    // Subject pass: drawn only where the mask counted. The subject draws one level deeper, so that a
    // clip mask inside it counts on from this mask's pixels instead of from the unmasked ones.
    if (!g_Draw.stopped) {
        SetState(RS_StencilRef, static_cast<uint32_t>(g_Draw.clipDepth + 1));
        SetState(RS_StencilPass, kStencilKeep);
        ++g_Draw.clipDepth;
        DrawClipPart(play, subjectTrack, subjectNode);
        --g_Draw.clipDepth;
    }
    // Undo pass: the mask counts back down.
    if (!g_Draw.stopped) {
        ApplyMaskStates(kStencilDecrement);
        SetState(RS_StencilRef, static_cast<uint32_t>(g_Draw.clipDepth + 1));
        DrawMaskPass(play, maskTrack, maskNode);
    }
    if (outermost) {
        PopClipStates();
    } else if (g_Draw.maskPasses == 0) {
        // Back in the subject pass of the enclosing mask: its states again.
        RestoreClipSaved();
        SetState(RS_StencilRef, static_cast<uint32_t>(g_Draw.clipDepth));
        SetState(RS_StencilPass, kStencilKeep);
    }
}

void Sequence_DrawInstanceTrack(const SequenceDrawPlay& play, CSequenceBaseTrack* track, TrackEvalNode* node)
{
    (void)node;
    int32_t index = -1;
    Keyframe<CInstanceTrackKey>* keyframe =
        ActiveKeyframe<CInstanceTrackKey>(track, SEQUENCE_TRACK_INSTANCE, play, &index);
    if (keyframe == nullptr) {
        return;
    }
    // The instance stands where the evaluation placed it: drawn untransformed.
    const WorldScope world;
    GR_Matrix_Set(kMatrixWorld, Matrix_Identity());
    const TrackStackPush pushKeyframe(keyframe);
    // The keys are read before any draw event can change the keyframe.
    std::vector<CInstanceTrackKey*> keys;
    for (auto& entry : *keyframe->channels) {
        keys.push_back(entry.value);
    }
    for (CInstanceTrackKey* key : keys) {
        const TrackStackPush pushKey(key);
        const int32_t id = SequenceInstance_TrackInstanceAt(play.instance, g_Draw.trackStack.data(),
                                                            static_cast<int32_t>(g_Draw.trackStack.size()));
        CInstance* instance = id >= 0 ? Instance_Find(id) : nullptr;
        if (instance == nullptr || (instance->instanceFlags & kSequenceDrawnFlags) != kSequenceDrawnFlags ||
            instance->HasFlag(kSequenceHiddenFlags)) {
            continue;
        }
        if (Layer_DrawInstanceItself(instance)) {
            CheckStillDrawing();
            if (g_Draw.stopped) {
                return;
            }
        }
    }
}

void Sequence_DrawParticleTrack(const SequenceDrawPlay& play, CSequenceBaseTrack* track, TrackEvalNode* node)
{
    int32_t index = -1;
    if (ActiveKeyframe<CParticleTrackKey>(track, SEQUENCE_TRACK_PARTICLE, play, &index) == nullptr) {
        return;
    }
    // The path of a particle track ends with the track twice, as the evaluation keys it.
    const TrackStackPush pushAgain(track);
    const int32_t system = SequenceInstance_TrackParticleSystemAt(play.instance, g_Draw.trackStack.data(),
                                                                  static_cast<int32_t>(g_Draw.trackStack.size()));
    if (system == -1) {
        return;
    }
    uint32_t colour = 0;
    float alpha = 0.0f;
    TrackColour(*node, *play.element, &colour, &alpha);
    ParticleSystem_Draw(system, colour, alpha);
}

void Sequence_DrawTextTrack(const SequenceDrawPlay& play, CSequenceBaseTrack* track, TrackEvalNode* node)
{
    int32_t index = -1;
    const Keyframe<CTextTrackKey>* keyframe = ActiveKeyframe<CTextTrackKey>(track, SEQUENCE_TRACK_TEXT, play, &index);
    const CTextTrackKey* key = keyframe != nullptr ? keyframe->GetFirstChannel() : nullptr;
    if (key == nullptr || key->text == nullptr) {
        return;
    }
    CLayerTextElement text;
    text.text = key->text;
    text.font = key->fontIndex;
    text.wrap = key->wrap;
    text.wrapMode = key->wrapMode;
    text.halign = key->alignmentH;
    text.valign = key->alignmentV;
    const uint64_t values = node->valueMask;
    if ((values & kFrameSizeBit) != 0) {
        text.frameWidth = node->frameSizeX;
        text.frameHeight = node->frameSizeY;
    }
    text.charSpacing = (values & kCharacterSpacingBit) != 0 ? node->characterSpacing : 0.0f;
    text.lineSpacing = (values & kLineSpacingBit) != 0 ? node->lineSpacing : 0.0f;
    text.paragraphSpacing = (values & kParagraphSpacingBit) != 0 ? node->paragraphSpacing : 0.0f;
    TrackColour(*node, *play.element, &text.blend, &text.alpha);
    TextItem_Draw(text);
}

int32_t Sequence_TrackStackCount()
{
    return static_cast<int32_t>(g_Draw.trackStack.size());
}

int32_t Sequence_ClipMaskDepth()
{
    return g_Draw.clipDepth;
}
