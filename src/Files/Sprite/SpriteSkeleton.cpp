// The sprite loader's calls into the skeletal-animation runtime: its memory hooks, skeleton data and the slots at a point.
#include "Files/Sprite/SpriteSkeleton.h"

#include "Files/Animation/CSkeletonSprite.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/AssetModel/Sprite/SkeletonInstanceService.h"
#include "Files/Code/Script.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Sprite/SpriteFileLoad.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The line the runtime's reallocations are booked under (they carry no location of their own).
constexpr int kReallocLine = 85;

// The three hooks belong together: a block made by one is later resized or freed by another, so
// all must use the same memory manager.
void* RuntimeAlloc(size_t size, const char* file, int line) { return MemoryManager::Alloc(size, file, line, false); }
void RuntimeFree(void* block) { MemoryManager::Free(block); }
void* RuntimeRealloc(void* block, size_t size) { return MemoryManager::Realloc(block, size, __FILE__, kReallocLine, true); }

// Bounds start past any pose so the first point sets them.
constexpr float kBoundsStart = 2147483648.0f;

// Grows box {minX, minY, maxX, maxY} by every region corner and mesh vertex of the pose, each truncated
// as it goes; false when no attachment contributed.
bool PoseBounds(const spSkeleton* skeleton, float* box)
{
    // The minima start high and the maxima low, so a pose without attachments leaves the box
    // inside out. Callers must look at the result before using it.
    box[0] = box[1] = kBoundsStart;
    box[2] = box[3] = -kBoundsStart;
    bool found = false;
    std::vector<float> world;
    for (int i = 0; i < skeleton->slotsCount; ++i) {
        const spSlot* slot = skeleton->slots[i];
        const spAttachment* attachment = slot->attachment;
        if (attachment == nullptr)
            continue;
        if (attachment->type == SP_ATTACHMENT_REGION) {
            // Four corners as x, y pairs. The resize matters for every attachment because the loop
            // below runs to the buffer's size, which would otherwise still be the previous slot's.
            world.resize(8);
            spRegionAttachment_computeWorldVertices(reinterpret_cast<const spRegionAttachment*>(attachment), slot->bone,
                                                    world.data(), 0, 2);
        } else if (attachment->type == SP_ATTACHMENT_MESH || attachment->type == SP_ATTACHMENT_LINKED_MESH) {
            const auto* mesh = reinterpret_cast<const spVertexAttachment*>(attachment);
            // worldVerticesLength counts floats, not vertices, so it is the buffer size as it
            // stands.
            world.resize(static_cast<size_t>(mesh->worldVerticesLength));
            spVertexAttachment_computeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, world.data(), 0, 2);
        } else {
            continue;
        }
        found = true;
        for (size_t v = 0; v + 1 < world.size(); v += 2) {
            // Truncation goes toward zero: corners at -10.6 and 10.6 give -10 and 10, so the box
            // can fall just short of the pose by less than a unit on a side.
            box[0] = std::trunc(std::min(box[0], world[v]));
            box[1] = std::trunc(std::min(box[1], world[v + 1]));
            box[2] = std::trunc(std::max(box[2], world[v]));
            box[3] = std::trunc(std::max(box[3], world[v + 1]));
        }
    }
    return found;
}

} // namespace

// Must run before the runtime's first allocation: a block taken from its default allocator would
// otherwise end up in MemoryManager::Free.
void SpriteSkeleton_InstallMemoryHooks()
{
    _spSetDebugMalloc(RuntimeAlloc);
    _spSetFree(RuntimeFree);
    _spSetRealloc(RuntimeRealloc);
}

CSkeletonSprite* SpriteSkeleton_Load(uint32_t version, const uint8_t* texts, uint32_t jsonLength, uint32_t atlasLength,
                                     uint32_t pageCount, const uint32_t* v1Page, TPageEntry* const* entries,
                                     uint32_t entryCount)
{
    // Versions 0 and 1 read three words of v1Page, so it must hold them; an empty entry list gives
    // them a null page. Later versions do not use v1Page here.
    CSkeletonSprite* skeleton =
        version <= 1 ? CSkeletonSprite::LoadFromDataV1(texts, jsonLength, atlasLength, v1Page[0], v1Page[1], v1Page[2],
                                                       entryCount > 0 ? entries[0] : nullptr)
                     : CSkeletonSprite::LoadFromData(texts, jsonLength, atlasLength, pageCount, entries, entryCount);
    // The loaders hand back an object even when the data was unusable, so validity is asked
    // separately and the caller gets a valid object or null.
    if (skeleton->IsValid())
        return skeleton;
    // The chunk loader reports the sprite with the last error text, which it alone writes.
    skeleton->Release();
    return nullptr;
}

bool SpriteSkeleton_GetBounds(const CSprite& sprite, float* box)
{
    if (sprite.skeleton == nullptr || !sprite.skeleton->IsValid())
        return false;
    spSkeletonData* data = sprite.skeleton->skeletonData;
    // A temporary skeleton is posed, so measuring disturbs no instance. It only refers to the
    // sprite's data and is disposed of before returning, while the data stays.
    spSkeleton* skeleton = spSkeleton_create(data);
    spSkeleton_setSkin(skeleton, data->defaultSkin);
    // PoseBounds computes vertices from the bones' world transforms, so these must be brought up
    // to date after each change of skin.
    spSkeleton_updateWorldTransform(skeleton);
    bool found = PoseBounds(skeleton, box);
    // Nothing attached in the setup pose: the skins are tried in turn.
    for (int i = 0; !found && i < data->skinsCount; ++i) {
        spSkeleton_setSkin(skeleton, data->skins[i]);
        spSkeleton_updateWorldTransform(skeleton);
        // The first skin that shows something ends the loop, so the box is that skin's and not the
        // union of all. Each call starts the box afresh, so a failed try leaves nothing behind.
        found = PoseBounds(skeleton, box);
    }
    spSkeleton_dispose(skeleton);
    return found;
}

bool SpriteSkeleton_GetSize(const CSprite& sprite, int32_t* width, int32_t* height)
{
    // Edges of -10 and 53 give 63.5, which the cast turns into a width of 63.
    float box[4] = {};
    const bool found = SpriteSkeleton_GetBounds(sprite, box);
    *width = found ? static_cast<int32_t>(box[2] - box[0] + 0.5f) : 0;
    *height = found ? static_cast<int32_t>(box[3] - box[1] + 0.5f) : 0;
    return found;
}

bool SpriteSkeleton_FindSlotAt(CSprite* sprite, CInstance* instance, float x, float y, CDS_List* list)
{
    if (instance == nullptr || sprite == nullptr || sprite->kind != SPRITE_KIND_SKELETON ||
        sprite->skeleton == nullptr || list == nullptr) {
        return false;
    }
    float frame = instance->GetImageIndexForDraw();
    const float length = SkeletonInstance_GetFrameCount(instance->GetSkeleton(), sprite, 0);
    // With a length of 30, frame 65 becomes 5, and frame -4 stays -4 after fmod and then becomes
    // 26. A length of 0 skips the wrap, as fmod by zero would give NaN.
    if (length > 0.0f && (frame < 0.0f || frame >= length)) {
        frame = std::fmod(frame, length);
        if (frame < 0.0f) {
            frame += length;
        }
    }
    sprite->skeleton->FindSlotsAtPoint(instance, nullptr, nullptr, frame, instance->imageXScale, instance->imageYScale,
                                       instance->imageAngle, x - instance->x, y - instance->y, list);
    // True says that the search ran, whether or not it put a name in the list.
    return true;
}

void SpriteSkeleton_Adopt(CSprite& sprite, CSkeletonSprite* record)
{
    // Clearing comes first, since it would wipe the fields set below. The kind and skeleton must
    // then be in place before the size is taken, because the measuring reads them from the sprite.
    Sprite_ClearKeepingSlot(sprite);
    sprite.frameCount = SPRITE_SKELETON_FRAME_COUNT;
    sprite.kind = SPRITE_KIND_SKELETON;
    sprite.skeleton = record;
    // A skeleton that shows nothing is still adopted, at 0 by 0.
    SpriteSkeleton_GetSize(sprite, &sprite.width, &sprite.height);
    sprite.bboxMode = 1;
    sprite.collisionKind = SPRITE_COLLISION_RECTANGLE;
    // Comes last because the whole-image box depends on the size and the box mode set above.
    Sprite_UpdateBoundingBox(sprite);
}
