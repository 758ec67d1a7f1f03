// LayerDraw: the per-layer element walk of the room drawing, its scissor clips and the drawers of backgrounds, instances, sprites and tiles.
#include "Files/Layer/LayerDraw.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerTextDraw.h"
#include "Files/Layer/LayerTilemapDraw.h"
#include "Files/Layer/LayerViewSpace.h"
#include "Files/Layer/RoomDrawEvents.h"
#include "Files/Object/CObject.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunInstances.h"
#include "Files/Sequence/Play/LayerSequenceDraw.h"
#include "Files/Sprite/SpriteDraw.h"
#include "Files/Support/Support_Various.h"

#include <cmath>
#include <cstring>

namespace {

// Instances that are never drawn: destroyed, deactivated or excluded.
constexpr uint32_t kNotDrawnFlags = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_EXCLUDED;
// An instance bound to a sequence that draws it is not drawn by its layer.
constexpr uint32_t kNotDrawnPair = INSTANCE_FLAG_SEQUENCE_BOUND | INSTANCE_FLAG_DRAWN_BY_SEQUENCE;
// The clip-space square a sprite-less background fills.
constexpr float kClipSpaceMin = -1.0f;
constexpr float kClipSpaceMax = 1.0f;

float LayerX(const CLayer* layer)
{
    // A null layer counts as offset zero, so the drawers that use their layer only through LayerX
    // and LayerY also work without one.
    return layer != nullptr ? layer->x : 0.0f;
}

float LayerY(const CLayer* layer)
{
    return layer != nullptr ? layer->y : 0.0f;
}

// The scissor in force while the walk runs: the one found at the start, or an element's clip.
struct ClipState {
    // Filled once by Room_DrawLayers before the first layer is drawn, and put back by ReleaseClip
    // whenever a clip ends.
    int32_t saved[4];
    bool active = false;
    // The clip as the element gives it, before ClipTransform. It means something only while active
    // is true.
    float rect[4] = {};
};

bool SameRect(const float* a, const float* b)
{
    // A NaN compares unequal, so such a clip is set again each time.
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// The scale and offset that put a layer's clip rectangle into viewport pixels.
void ClipTransform(const CLayer* layer, float* sx, float* sy, float* ox, float* oy)
{
    const GraphicsDevice& device = GR_D3D_Device();
    *sx = 1.0f;
    *sy = 1.0f;
    CCamera* camera = g_CameraManager.GetActiveCamera();
    // Only view UI layers are scaled, by viewport pixels per camera unit: a viewport 1280 wide
    // over a camera view 640 wide gives 2. A camera size of zero keeps the scale at 1 and avoids a
    // division by zero.
    if (layer->kind == LAYER_KIND_VIEW_UI && camera != nullptr && camera->GetViewWidth() != 0.0f &&
        camera->GetViewHeight() != 0.0f) {
        *sx = static_cast<float>(device.viewport[2]) / camera->GetViewWidth();
        *sy = static_cast<float>(device.viewport[3]) / camera->GetViewHeight();
    }
    const bool views = Run_CurrentRoom != nullptr && Run_CurrentRoom->viewsEnabled;
    *ox = views ? static_cast<float>(device.viewport[0]) : 0.0f;
    *oy = views ? static_cast<float>(device.viewport[1]) : 0.0f;
}

void ApplyClip(ClipState* clip, const CLayer* layer, const float* rect)
{
    // Neighbouring elements with the same clip stay in one batch, because the flush below is
    // skipped for them.
    if (clip->active && SameRect(clip->rect, rect)) {
        return;
    }
    // Vertices queued so far belong to the old scissor, so they have to be drawn before it
    // changes.
    VertexBuilder_Flush();
    float sx, sy, ox, oy;
    ClipTransform(layer, &sx, &sy, &ox, &oy);
    // The right and bottom edges are inclusive, hence the added 1: left 10 and right 19 at scale 2
    // give 20 pixels. An inverted rectangle or a NaN gives size 0, which fmax ensures.
    const double width = std::fmax(0.0, (static_cast<double>(rect[2]) - rect[0] + 1.0) * sx);
    const double height = std::fmax(0.0, (static_cast<double>(rect[3]) - rect[1] + 1.0) * sy);
    GR_D3D_SetScissor(Support_TruncateSaturated(rect[0] * sx + ox), Support_TruncateSaturated(rect[1] * sy + oy),
                      Support_TruncateSaturated(width), Support_TruncateSaturated(height));
    std::memcpy(clip->rect, rect, sizeof clip->rect);
    clip->active = true;
}

void ReleaseClip(ClipState* clip)
{
    // Leaving early without a flush lets a run of unclipped elements share their batches.
    if (!clip->active) {
        return;
    }
    VertexBuilder_Flush();
    GR_D3D_SetScissor(clip->saved[0], clip->saved[1], clip->saved[2], clip->saved[3]);
    clip->active = false;
}

void DrawElement(const float* bounds, CLayer* layer, CLayerElement* element)
{
    // Instances have no case here, since DrawElements passes them to Layer_DrawInstance itself and
    // needs its result.
    switch (LayerElement_Kind(element)) {
    case LAYER_ELEMENT_BACKGROUND:
        Layer_DrawBackground(bounds, layer, static_cast<CLayerBackgroundElement*>(element));
        break;
    case LAYER_ELEMENT_OLD_TILEMAP:
        Layer_DrawLegacyTiles(bounds, layer, static_cast<CLayerOldTilemapElement*>(element));
        break;
    case LAYER_ELEMENT_SPRITE:
        Layer_DrawSprite(layer, static_cast<CLayerSpriteElement*>(element));
        break;
    case LAYER_ELEMENT_TILEMAP:
        Layer_DrawTilemap(bounds, layer, static_cast<CLayerTilemapElement*>(element), 0.0f, 0.0f, 0.0f);
        break;
    case LAYER_ELEMENT_TILE:
        Layer_DrawTileElement(bounds, layer, static_cast<CLayerTileElement*>(element));
        break;
    case LAYER_ELEMENT_TEXT:
        Layer_DrawText(bounds, layer, static_cast<CLayerTextElement*>(element));
        break;
    case LAYER_ELEMENT_PARTICLE:
        Layer_DrawParticleSystem(static_cast<CLayerParticleElement*>(element));
        break;
    case LAYER_ELEMENT_SEQUENCE:
        Layer_DrawSequence(bounds, layer, static_cast<CLayerSequenceElement*>(element));
        break;
    default:
        break;
    }
}

// The elements of one layer; false when script code removed the layer meanwhile.
bool DrawElements(CRoom* room, const float* bounds, int32_t layerId, CLayer* layer, ClipState* clip)
{
    CLayerElement* element = layer->elements.first;
    while (element != nullptr) {
        if (element->runtimeBuilt == 0 || element->visible == 0) {
            element = element->next;
            continue;
        }
        if (element->clipRect != nullptr) {
            ApplyClip(clip, layer, element->clipRect);
        } else {
            // An element without a clip of its own must not inherit the one of the element before
            // it.
            ReleaseClip(clip);
        }
        const int32_t kind = LayerElement_Kind(element);
        // For the other kinds the element is taken to survive its own drawing, so its next pointer
        // is read directly afterwards.
        if (kind != LAYER_ELEMENT_INSTANCE && kind != LAYER_ELEMENT_SEQUENCE) {
            DrawElement(bounds, layer, element);
            element = element->next;
            continue;
        }
        // Both kinds may run Draw events, which may remove the element or its layer.
        const int32_t id = element->id;
        if (kind == LAYER_ELEMENT_SEQUENCE) {
            DrawElement(bounds, layer, element);
        } else if (!Layer_DrawInstance(layer, static_cast<CLayerInstanceElement*>(element))) {
            // A false from Layer_DrawInstance ends the walk of this layer. The result is still
            // true because the layer exists, so DrawLayer goes on to the end script.
            return true;
        }
        // The old pointer is only compared here, not followed, because the layer may already be
        // gone after a Draw event.
        if (Layer_FindByID(room, layerId) != layer) {
            return false;
        }
        // The element may have been removed by its own event, so the walk resumes from the id
        // saved before the draw and not from element->next.
        element = Room_NextAfterCallback(room, layerId, layer, id);
    }
    return true;
}

void DrawLayer(CRoom* room, const float* bounds, int32_t layerId, CLayer* layer, ClipState* clip)
{
    // Kept aside because the scripts below may remove the layer, after which its shader field can
    // no longer be read but the shader still has to be reset.
    const int32_t shader = layer->shader;
    Layer_ApplyDrawDepth(layer);
    Layer_BeginViewSpaceDraw(layer);
    Layer_RunEffectHook(layer, "layer_begin", EVENT_DRAW, EVENT_DRAW_NORMAL);
    Layer_SetShader(layer->shader);
    Layer_RunScript(layerId, layer->beginScript, EVENT_DRAW, EVENT_DRAW_NORMAL);
    // The begin script may have removed the layer, so the lookup comes first and DrawElements is
    // entered only if the same layer is still there.
    const bool kept = Layer_FindByID(room, layerId) == layer && DrawElements(room, bounds, layerId, layer, clip);
    // The clip must end with its layer. ApplyClip compares rectangles only, so a clip left active
    // could be reused for a layer whose transform differs.
    ReleaseClip(clip);
    if (!kept) {
        if (shader != -1) {
            Layer_ResetShader();
        }
        return;
    }
    Layer_RunScript(layerId, layer->endScript, EVENT_DRAW, EVENT_DRAW_NORMAL);
    // The end script can remove the layer too, so it is looked up again before its fields are
    // read.
    if (Layer_FindByID(room, layerId) != layer) {
        if (shader != -1) {
            Layer_ResetShader();
        }
        return;
    }
    // The layer is known to exist here, so its present shader is tested and not the copy from the
    // start.
    if (layer->shader != -1) {
        Layer_ResetShader();
    }
    // The end mirrors the start in reverse: the layer's shader is set after "layer_begin" and
    // reset before "layer_end", so it does not enclose either hook.
    Layer_RunEffectHook(layer, "layer_end", EVENT_DRAW, EVENT_DRAW_NORMAL);
    Layer_EndViewSpaceDraw(layer);
}

// One quad over the whole target in clip space, in the colour with its alpha byte.
void FillTarget(uint32_t colour, float alpha)
{
    Matrix4 saved[3];
    GR_Matrix_Get(kMatrixWorld, &saved[0]);
    GR_Matrix_Get(kMatrixView, &saved[1]);
    GR_Matrix_Get(kMatrixProjection, &saved[2]);
    const Matrix4 identity = Matrix_Identity();
    // With all three matrices at identity the vertex positions below are clip-space positions, so
    // the quad covers the target whatever the camera shows.
    GR_Matrix_SetViewProj(&identity, &identity, &identity);
    g_RenderStateManager.PushState();
    // Without culling the winding of the two triangles does not matter, and without fog the colour
    // arrives unchanged.
    g_RenderStateManager.SetRenderState(RS_CullMode, 0);
    g_RenderStateManager.SetRenderState(RS_FogEnable, 0);
    const uint32_t c = Colour_MakeWithAlpha(colour, GR_AlphaToByte(alpha));
    auto* v = static_cast<VertexColour*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kStrideColour, 6));
    // If no vertices can be had, only the fill is left out; the matrices and the render state are
    // still restored below.
    if (v != nullptr) {
        v[0] = {kClipSpaceMin, kClipSpaceMin, 0.0f, c};
        v[1] = {kClipSpaceMax, kClipSpaceMin, 0.0f, c};
        v[2] = {kClipSpaceMin, kClipSpaceMax, 0.0f, c};
        v[3] = {kClipSpaceMax, kClipSpaceMin, 0.0f, c};
        v[4] = {kClipSpaceMax, kClipSpaceMax, 0.0f, c};
        v[5] = {kClipSpaceMin, kClipSpaceMax, 0.0f, c};
    }
    // The quad is only queued so far. It has to be drawn while the identity matrices and the
    // changed states are in force, so the flush comes before both are restored.
    VertexBuilder_Flush();
    GR_Matrix_SetViewProj(&saved[0], &saved[1], &saved[2]);
    g_RenderStateManager.PopState(false);
}

// The sprite's frame 0 part (left, top, width, height) at the position, culled by its drawn rectangle.
void DrawTilePart(const float* bounds, int32_t spriteIndex, float x, float y, int32_t left, int32_t top, int32_t width,
                  int32_t height, float xscale, float yscale, uint32_t blend, float alpha)
{
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr) {
        return;
    }
    // The test uses the scaled size, which is negative for a mirrored tile;
    // Layer_RectTouchesBounds sorts the edges itself.
    if (!Layer_RectTouchesBounds(bounds, x, y, static_cast<float>(width) * xscale, static_cast<float>(height) * yscale)) {
        return;
    }
    Sprite_DrawPart(*sprite, 0.0f, static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                    static_cast<float>(height), x, y, xscale, yscale, blend, alpha);
}

}  // namespace

void Room_DrawLayers(const float* bounds, int32_t mask)
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        return;
    }
    float view[4];
    // The walk works on its own copy, so a script that changes the caller's bounds while layers
    // are drawn does not affect the layers still to come.
    std::memcpy(view, bounds, sizeof view);
    ClipState clip;
    std::memcpy(clip.saved, GR_D3D_Device().scissorRect, sizeof clip.saved);
    for (const int32_t id : Room_LayerIds(room)) {
        // Looked up by id just before drawing, because the scripts and events of an earlier layer
        // may have removed this one.
        CLayer* layer = Layer_FindByID(room, id);
        // The kind is tested as a bit, so one mask can select several kinds of layer in a single
        // pass.
        if (layer == nullptr || !layer->visible || (layer->kind & mask) == 0) {
            continue;
        }
        DrawLayer(room, view, id, layer, &clip);
    }
    // Draws what the last elements left queued, before the caller goes on to change state.
    VertexBuilder_Flush();
}

void Layer_DrawBackground(const float* bounds, const CLayer* layer, const CLayerBackgroundElement* element)
{
    const CLayerBackgroundData* data = element->data;
    if (data == nullptr || data->visible == 0) {
        return;
    }
    CSprite* sprite = Sprite_Get(data->spriteIndex);
    // Without a sprite the background is a plain fill of the whole target; the layer offset,
    // scales and tiling have no effect.
    if (sprite == nullptr) {
        FillTarget(data->blend, data->alpha);
        return;
    }
    if (sprite->HasEnabledNineSlice()) {
        VM_Error("Background can't draw sprites that have nine-slice drawing enabled\n");
        return;
    }
    float xscale = data->xscale;
    float yscale = data->yscale;
    const CRoom* room = Run_CurrentRoom;
    // Stretching replaces the element's own scales with room size over sprite size: a room 1366
    // wide and a sprite 683 wide give 2. Without a current room the element's scales stay.
    if (data->stretch != 0 && room != nullptr) {
        // A sprite without a size cannot be stretched, and the divisions below would be by zero.
        if (sprite->width <= 0 || sprite->height <= 0) {
            return;
        }
        xscale = static_cast<float>(room->width) / static_cast<float>(sprite->width);
        yscale = static_cast<float>(room->height) / static_cast<float>(sprite->height);
    }
    // Drops the fraction towards zero, so 2.7 draws frame 2; an infinite or NaN index draws frame
    // 0.
    const float frame = std::isfinite(data->imageIndex) ? std::trunc(data->imageIndex) : 0.0f;
    const int32_t xorigin = sprite->xorigin;
    const int32_t yorigin = sprite->yorigin;
    // With the origin at 0 the layer position is the sprite's top left corner. The sprite object
    // is shared, so its own origin has to be put back after the draw.
    sprite->xorigin = 0;
    sprite->yorigin = 0;
    // The bounds hold edges but the call takes a position and a size: {100, 50, 740, 410} is
    // passed as 100, 50, 640, 360.
    Sprite_DrawTiled(*sprite, frame, LayerX(layer), LayerY(layer), xscale, yscale, data->htiled != 0,
                     data->vtiled != 0, bounds[0], bounds[1], bounds[2] - bounds[0], bounds[3] - bounds[1],
                     data->blend, data->alpha);
    sprite->xorigin = xorigin;
    sprite->yorigin = yorigin;
}

bool Layer_DrawInstance(const CLayer* layer, const CLayerInstanceElement* element)
{
    CInstance* instance = element->instance;
    if (instance == nullptr) {
        return true;
    }
    // False tells DrawElements to stop this layer's walk. On layers of other kinds a deactivated
    // instance goes on to the flag test below.
    if (layer->kind == LAYER_KIND_ROOM && instance->HasFlag(INSTANCE_FLAG_DEACTIVATED)) {
        return false;
    }
    // Both flags of the sequence pair must be set to skip the instance; with only one of them its
    // layer still draws it.
    if (!instance->HasFlag(INSTANCE_FLAG_VISIBLE) || instance->HasFlag(kNotDrawnFlags) ||
        (instance->instanceFlags & kNotDrawnPair) == kNotDrawnPair) {
        return true;
    }
    // The result is dropped, since it only tells whether a Draw event ran and the walk continues
    // either way.
    Layer_DrawInstanceItself(instance);
    return true;
}

bool Layer_DrawInstanceItself(CInstance* instance)
{
    if (instance->object == nullptr) {
        return false;
    }
    // An object's Draw event replaces the default drawing, so the sprite is not drawn in addition.
    // True is returned only on this path.
    if (instance->object->HasEvent(EVENT_DRAW, EVENT_DRAW_NORMAL)) {
        PerformEventGuarded(instance, instance, EVENT_DRAW, EVENT_DRAW_NORMAL);
        return true;
    }
    CSprite* sprite = Sprite_Get(instance->spriteIndex);
    if (sprite == nullptr) {
        return false;
    }
    if (instance->HasFlag(INSTANCE_FLAG_SIMPLE_DRAW)) {
        Sprite_DrawForInstanceSimple(*sprite, instance);
    } else {
        Sprite_DrawForInstance(*sprite, instance);
    }
    return false;
}

void Layer_DrawLegacyTiles(const float* bounds, const CLayer* layer, const CLayerOldTilemapElement* element)
{
    for (const CLegacyTileBlock* block = element->firstBlock; block != nullptr; block = block->next) {
        // The second limit keeps the index inside the block's array even if used is larger than
        // the block.
        for (int32_t i = 0; i < block->used && i < LEGACY_TILES_PER_BLOCK; ++i) {
            const CLegacyTile& tile = block->tiles[i];
            if (tile.visible == 0) {
                continue;
            }
            DrawTilePart(bounds, tile.spriteIndex, tile.x + LayerX(layer), tile.y + LayerY(layer), tile.left, tile.top,
                         tile.width, tile.height, tile.xscale, tile.yscale, tile.blend, tile.alpha);
        }
    }
}

void Layer_DrawParticleSystem(const CLayerParticleElement* element)
{
    Matrix4 matrix{};
    if (!ParticleSystem_GetLayerDraw(element->systemId, &matrix)) {
        return;
    }
    Matrix4 saved{};
    GR_Matrix_Get(kMatrixWorld, &saved);
    // The system is drawn under its own world matrix. The former one is put back afterwards so
    // that later elements are not moved by it.
    GR_Matrix_Set(kMatrixWorld, matrix);
    ParticleSystem_Draw(element->systemId, element->blend, element->alpha);
    GR_Matrix_Set(kMatrixWorld, saved);
}

void Layer_DrawSprite(const CLayer* layer, const CLayerSpriteElement* element)
{
    CSprite* sprite = Sprite_Get(element->spriteIndex);
    if (sprite == nullptr) {
        return;
    }
    const float x = element->x + LayerX(layer);
    const float y = element->y + LayerY(layer);
    // Only this untiled path passes the angle on; with tiling in either direction the sprite is
    // drawn without it.
    if (element->tileHorizontal == 0 && element->tileVertical == 0) {
        Sprite_Draw(*sprite, element->imageIndex, x, y, element->xscale, element->yscale, element->angle,
                    element->blend, element->alpha);
        return;
    }
    // Passed on unchanged, so its last two numbers serve as width and height, unlike the edges in
    // the bounds that Layer_DrawBackground converts.
    const float* rect = element->layoutRect;
    Sprite_DrawTiled(*sprite, element->imageIndex, x, y, element->xscale, element->yscale, element->tileHorizontal != 0,
                     element->tileVertical != 0, rect[0], rect[1], rect[2], rect[3], element->blend, element->alpha);
}

void Layer_DrawTileElement(const float* bounds, const CLayer* layer, const CLayerTileElement* element)
{
    if (element->visible == 0) {
        return;
    }
    DrawTilePart(bounds, element->spriteIndex, element->x + LayerX(layer), element->y + LayerY(layer), element->left,
                 element->top, element->width, element->height, element->xscale, element->yscale, element->blend,
                 element->alpha);
}

bool Layer_RectTouchesBounds(const float* bounds, float x, float y, float width, float height)
{
    // A negative size extends to the left or upwards: x 100 with width -32 covers 68 to 100.
    const float left = std::fmin(x, x + width);
    const float right = std::fmax(x, x + width);
    const float top = std::fmin(y, y + height);
    const float bottom = std::fmax(y, y + height);
    // Touching edges count as inside: with bounds starting at 0, a tile at x -32 and 32 wide ends
    // at 0 and is still drawn.
    return right >= bounds[0] && left <= bounds[2] && bottom >= bounds[1] && top <= bounds[3];
}
