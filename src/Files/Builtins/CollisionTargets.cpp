// Query targets of the collision, place and position built-ins, and the ordering of their list results.
#include "Files/Builtins/CollisionTargets.h"

#include <vector>

#include "Files/DS/CDS_List.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Support/Support_Sort.h"

namespace {

// Reference tags a query target may carry besides the tilemap's.
constexpr uint32_t kObjectRefTag = 0x01000000;

uint32_t TagOf(const RValue& value)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(value.i64) >> 32);
}

RValue TilemapRef(int32_t elementId)
{
    return RValue_MakeRef(TILEMAP_REF_TAG, elementId);
}

// The squared distance of a tilemap's own position (within its layer) from the point; 0 when the
// target room no longer holds it as a tilemap on a layer with cells.
float TilemapDistance(int32_t elementId, float x, float y)
{
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = nullptr;
    CLayerElement* element = room != nullptr ? Layer_FindElement(room, elementId, &layer) : nullptr;
    if (element == nullptr || element->type != LAYER_ELEMENT_TILEMAP || element->layer == nullptr) {
        return 0.0f;
    }
    const auto* map = static_cast<const CLayerTilemapElement*>(element);
    if (map->cells == nullptr) {
        return 0.0f;
    }
    const float dx = map->x - x;
    const float dy = map->y - y;
    return dx * dx + dy * dy;
}

}  // namespace

bool Collision_IsTilemapRef(const RValue& value)
{
    return value.Kind() == KIND_REF && TagOf(value) == TILEMAP_REF_TAG;
}

RValue Collision_InstanceRef(const CInstance* instance)
{
    return RValue_MakeRef(INSTANCE_REF_TAG, instance != nullptr ? instance->id : INSTANCE_NOONE);
}

void Collision_CheckTag(const RValue& value, const char* subject)
{
    if (value.Kind() != KIND_REF) {
        return;
    }
    const uint32_t tag = TagOf(value);
    if (tag != INSTANCE_REF_TAG && tag != kObjectRefTag) {
        VM_Error("%s being called with handle that isn't a tilemap, instance or object %d\n", subject,
                 static_cast<int32_t>(tag));
    }
}

void Collision_SortListByDistance(const CollisionHitList& hits, CDS_List* destination, float x, float y, bool ordered)
{
    struct Entry {
        RValue value;
        float distance;
    };
    std::vector<Entry> entries;
    entries.reserve(hits.Size());
    for (size_t i = 0; i < hits.Size(); ++i) {
        const CollisionHit& hit = hits[i];
        if (hit.instance != nullptr) {
            const float dx = hit.instance->x - x;
            const float dy = hit.instance->y - y;
            entries.push_back(Entry{Collision_InstanceRef(hit.instance), dx * dx + dy * dy});
        } else {
            entries.push_back(Entry{TilemapRef(hit.tilemapId), ordered ? TilemapDistance(hit.tilemapId, x, y) : 0.0f});
        }
    }
    if (ordered) {
        // NaN distances make the order inconsistent; the sort still stays within the entries.
        Sort_InBounds(entries.data(), entries.size(),
                      [](const Entry& a, const Entry& b) { return a.distance < b.distance; });
    }
    for (const Entry& entry : entries) {
        destination->Add(&entry.value);
    }
}
