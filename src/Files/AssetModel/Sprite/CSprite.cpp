// Sprite records, their bounding box at a scale, the precise tests without masks, and the sprite table.
#include "Files/AssetModel/Sprite/CSprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSkeletonInstance.h"
#include "Files/AssetModel/Sprite/CSkeletonSprite.h"
#include "Files/Code/Script.h"
#include "Platform/MemoryManager.h"

namespace {

struct SpriteTable {
    CSprite** sprites = nullptr;
    char** names = nullptr;
    int32_t count = 0;
};

SpriteTable g_Sprites;
SpriteDeleteListener g_DeleteListener = nullptr;

// Room for "__newsprite" and a 32-bit index.
constexpr int kGeneratedNameSize = 32;

// One axis of the nine-slice mapping: where frame edge e lands when the frame (size, borders low
// and high) is drawn scale times larger with fixed-size borders.
float NineSliceEdge(float e, float low, float high, float size, float scale)
{
    float destination = size * scale;
    float lowPlaced = low;
    float centre = destination - low - high;
    if (low > destination) {
        lowPlaced = destination;
        centre = 0.0f;
    } else if (low + high > destination) {
        centre = 0.0f;
    }
    float result;
    if (e <= low) {
        result = e;
    } else if (e < size - high) {
        result = (e - low) / (size - low - high) * centre + lowPlaced;
    } else {
        result = e - (size - high) + lowPlaced + centre;
    }
    return std::min(result, destination);
}

bool ValidSlot(int32_t index)
{
    return index >= 0 && index < g_Sprites.count;
}

}  // namespace

CSprite::CSprite()
{
    Clear();
}

CSprite::~CSprite()
{
    Clear();
}

void CSprite::Clear()
{
    delete skeleton;
    skeleton = nullptr;
    SetNineSlice(nullptr);
    bbox[0] = bbox[1] = bbox[2] = bbox[3] = 0.0f;
    width = 1;
    height = 1;
    xorigin = 0;
    yorigin = 0;
    bboxMode = 0;
    collisionKind = SPRITE_COLLISION_PRECISE;
    frameCount = 0;
    name = nullptr;
    index = 0;
    kind = SPRITE_KIND_BITMAP;
}

void CSprite::SetNineSlice(CNineSliceData* settings)
{
    if (settings == nineSlice) {
        return;
    }
    if (nineSlice != nullptr) {
        // With the collector on, the settings may be shared with scripts: the collector frees them.
        if (GC_GetState().enabled) {
            GC_RemoveRoot(nineSlice);
        } else {
            delete nineSlice;
        }
    }
    nineSlice = settings;
    if (settings != nullptr && GC_GetState().enabled) {
        GC_AddRoot(settings);
    }
}

bool CSprite::HasEnabledNineSlice() const
{
    return nineSlice != nullptr && nineSlice->enabled != 0;
}

float* CSprite::ComputeBoundingBox(float* out, float xscale, float yscale) const
{
    float left = bbox[BOX_LEFT];
    float top = bbox[BOX_TOP];
    float right = bbox[BOX_RIGHT] + 1.0f;
    float bottom = bbox[BOX_BOTTOM] + 1.0f;
    float ax = std::fabs(xscale);
    float ay = std::fabs(yscale);
    float ox = static_cast<float>(xorigin);
    float oy = static_cast<float>(yorigin);
    if (HasEnabledNineSlice()) {
        auto placeX = [&](float e) {
            return NineSliceEdge(e, static_cast<float>(nineSlice->left), static_cast<float>(nineSlice->right),
                                 static_cast<float>(width), ax) - ox * ax;
        };
        auto placeY = [&](float e) {
            return NineSliceEdge(e, static_cast<float>(nineSlice->top), static_cast<float>(nineSlice->bottom),
                                 static_cast<float>(height), ay) - oy * ay;
        };
        left = placeX(left);
        right = placeX(right);
        top = placeY(top);
        bottom = placeY(bottom);
    } else {
        left = (left - ox) * ax;
        right = (right - ox) * ax;
        top = (top - oy) * ay;
        bottom = (bottom - oy) * ay;
    }
    if (xscale < 0.0f) {
        left = -left;
        right = -right;
    }
    if (yscale < 0.0f) {
        top = -top;
        bottom = -bottom;
    }
    out[BOX_LEFT] = std::min(left, right);
    out[BOX_RIGHT] = std::max(left, right);
    out[BOX_TOP] = std::min(top, bottom);
    out[BOX_BOTTOM] = std::max(top, bottom);
    return out;
}

bool CSprite::CollisionPoint(int32_t, const float*, float, float, float, float, float, float, float) const
{
    return true;
}

bool CSprite::CollisionRectangle(int32_t, const float*, float, float, float, float, float, const float*) const
{
    return true;
}

bool CSprite::CollisionEllipse(int32_t, const float*, float, float, float, float, float, const float*) const
{
    return true;
}

bool CSprite::CollisionLine(int32_t, const float*, float, float, float, float, float, float, float, float,
                            float) const
{
    return true;
}

bool CSprite::CollisionSprite(int32_t, const float*, float, float, float, float, float, const CSprite*,
                              const float*, int32_t, float, float, float, float, float) const
{
    return true;
}

CSprite* Sprite_Get(int32_t index)
{
    return ValidSlot(index) ? g_Sprites.sprites[index] : nullptr;
}

bool Sprite_Exists(int32_t index)
{
    return Sprite_Get(index) != nullptr;
}

const char* Sprite_GetName(int32_t index)
{
    return Sprite_Exists(index) ? g_Sprites.names[index] : "<undefined>";
}

int32_t Sprite_AddNew(const char* name)
{
    int32_t index = g_Sprites.count;
    uint64_t slots = static_cast<uint64_t>(index) + 1;
    void* sprites = MEMORY_REALLOC(g_Sprites.sprites, sizeof(CSprite*) * slots);
    void* names = MEMORY_REALLOC(g_Sprites.names, sizeof(char*) * slots);
    if (sprites == nullptr || names == nullptr) {
        return -1;
    }
    g_Sprites.sprites = static_cast<CSprite**>(sprites);
    g_Sprites.names = static_cast<char**>(names);
    char generated[kGeneratedNameSize];
    if (name == nullptr) {
        std::snprintf(generated, sizeof generated, "__newsprite%d", index);
        name = generated;
    }
    auto* sprite = new CSprite();
    g_Sprites.names[index] = String_Duplicate(name);
    sprite->index = index;
    sprite->name = g_Sprites.names[index];
    g_Sprites.sprites[index] = sprite;
    g_Sprites.count = index + 1;
    return index;
}

bool Sprite_Delete(int32_t index)
{
    if (!Sprite_Exists(index)) {
        return false;
    }
    if (g_DeleteListener != nullptr) {
        g_DeleteListener(index);
    }
    delete g_Sprites.sprites[index];
    g_Sprites.sprites[index] = nullptr;
    MEMORY_FREE(g_Sprites.names[index]);
    g_Sprites.names[index] = nullptr;
    return true;
}

void Sprite_SetDeleteListener(SpriteDeleteListener listener)
{
    g_DeleteListener = listener;
}

int32_t Sprite_SlotCount()
{
    return g_Sprites.count;
}

void Sprite_Init()
{
    for (int32_t i = 0; i < g_Sprites.count; ++i) {
        delete g_Sprites.sprites[i];
        MEMORY_FREE(g_Sprites.names[i]);
    }
    MEMORY_FREE(g_Sprites.sprites);
    MEMORY_FREE(g_Sprites.names);
    g_Sprites = SpriteTable{};
}

void Sprite_FreeAll()
{
    Sprite_Init();
}

int32_t Sprite_GetFrameCount(int32_t spriteIndex)
{
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr) {
        return 0;
    }
    if (sprite->kind != SPRITE_KIND_SKELETON) {
        return sprite->frameCount;
    }
    if (sprite->skeleton == nullptr) {
        return 1;
    }
    CSkeletonInstance temporary(sprite->skeleton);
    return static_cast<int32_t>(temporary.GetAnimationFrameCount(sprite, 0));
}
