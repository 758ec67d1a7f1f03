// LayerElementLife: an element's run-time part (bound instance, tiles, particle system, sequence instance) and its return.
#include "Files/Layer/LayerElementLife.h"

#include <algorithm>
#include <cstring>

#include "Files/Code/Script.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerParticles.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Support/GameData.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Read afresh at each DestroyInstance call, so a destroyer installed later serves the elements
// freed from then on.
LayerInstanceDestroyer g_Destroyer = nullptr;

// Every flag BindInstanceElement may set. Release clears them together, so an unbound instance
// keeps no mark of its former layer.
constexpr uint32_t kLayerFlags = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_ON_UI_LAYER | INSTANCE_FLAG_ON_UI_LAYER_KIND4;
// The run-length packet's run bit and count bits.
constexpr uint8_t kRunBit = 0x80;
// A run stores its length less one: 0x80 is a run of 1 and 0xFF a run of 128. A literal packet
// stores its length as it is, so 0x7F is 127 words and 0x00 none.
constexpr uint8_t kCountBits = 0x7F;

// Another element of the instance on the layer that holds it goes completely.
void DropOlderInstanceElement(CRoom* room, CLayerInstanceElement* element, CInstance* instance)
{
    CLayer* held = Layer_FindByID(room, instance->layer);
    if (held == nullptr) {
        return;
    }
    for (CLayerElement* other = held->elements.first; other != nullptr; other = other->next) {
        // The kind is tested before the cast, so the instance field is read only from instance
        // records. The element being bound may already be in this list and must be passed over.
        if (other == element || LayerElement_Kind(other) != LAYER_ELEMENT_INSTANCE ||
            static_cast<CLayerInstanceElement*>(other)->instance != instance) {
            continue;
        }
        // The list, the id map, the last-element cache and the removal queue must all forget the
        // record before it goes back, as a returned record can be taken again. The walk ends here
        // because the record's next link can't be relied on afterwards.
        held->elements.Unlink(other);
        room->elementMap.Remove(other->id);
        if (room->lastElement == other) {
            room->lastElement = nullptr;
        }
        Run_UnqueueElementDestruction(other);
        Layer_ReturnElementRecord(other);
        return;
    }
}

void BindInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element)
{
    // A negative id or an instance that isn't found leaves runtimeBuilt at 0, so a later
    // Layer_InitElementRuntime tries the binding again.
    CInstance* instance = element->instanceId < 0 ? nullptr : Instance_Find(element->instanceId);
    if (instance == nullptr) {
        return;
    }
    // This must come before instance->layer is overwritten below, since that id is how the older
    // element's layer is found.
    if (instance->HasFlag(INSTANCE_FLAG_ON_LAYER) && instance->layer != -1) {
        DropOlderInstanceElement(room, element, instance);
    }
    element->instance = instance;
    // The UI flags are cleared first so that a move from a UI layer to a room layer leaves only
    // INSTANCE_FLAG_ON_LAYER. A LAYER_KIND_GUI_UI layer ends with all three flags set.
    instance->instanceFlags &= ~(INSTANCE_FLAG_ON_UI_LAYER | INSTANCE_FLAG_ON_UI_LAYER_KIND4);
    instance->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
    if (layer->kind != LAYER_KIND_ROOM) {
        instance->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER;
    }
    if (layer->kind == LAYER_KIND_GUI_UI) {
        instance->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER_KIND4;
    }
    instance->layer = layer->id;
    element->runtimeBuilt = 1;
    room->instanceElementMap.Insert(instance->id, element);
}

void BuildLegacyTiles(CLayerOldTilemapElement* batch)
{
    // A batch without a source gets a count of 0: no block is made, yet the batch still counts as
    // built.
    batch->tileCount = batch->source != nullptr ? batch->source->count : 0;
    CLegacyTileBlock* block = nullptr;
    for (int32_t i = 0; i < batch->tileCount; ++i) {
        // This holds at i = 0 too, so block is set before its first use. One tile more than
        // LEGACY_TILES_PER_BLOCK makes two blocks, the second holding a single tile.
        if (i % LEGACY_TILES_PER_BLOCK == 0) {
            block = Layer_NewTileBlock();
            block->prev = batch->lastBlock;
            (batch->lastBlock != nullptr ? batch->lastBlock->next : batch->firstBlock) = block;
            batch->lastBlock = block;
            ++batch->blockCount;
        }
        const LegacyTileRecord& from = *batch->source->Entries()[i];
        CLegacyTile& tile = block->tiles[block->used++];
        // The packed colour is split in two: the low 24 bits stay as the colour and the top byte
        // becomes a fraction of 255. For example 0x40FFFFFF gives 0xFFFFFF and 64 / 255, about
        // 0.25.
        tile = CLegacyTile{static_cast<float>(from.x), static_cast<float>(from.y), from.spriteIndex, from.left,
                           from.top, from.width, from.height, static_cast<float>(from.depth), from.id, from.xscale,
                           from.yscale, from.colour & 0xFFFFFF, static_cast<float>(from.colour >> 24) / 255.0f, 1};
    }
    batch->runtimeBuilt = 1;
}

void ReleaseLegacyTiles(CLayerOldTilemapElement* batch)
{
    for (CLegacyTileBlock* block = batch->firstBlock; block != nullptr;) {
        // The link is read before the block is returned, since the block may be reused from then
        // on.
        CLegacyTileBlock* next = block->next;
        Layer_ReturnTileBlock(block);
        block = next;
    }
    // Layer_FreeElement reaches this function twice for a built batch, through the run-time
    // release and again through FreeOwnedParts. With the list emptied, the second pass finds
    // nothing to return.
    batch->firstBlock = nullptr;
    batch->lastBlock = nullptr;
    batch->blockCount = 0;
}

void AttachParticleSystem(CLayer* layer, CLayerParticleElement* element)
{
    // A system is created only when an asset is named, the element's id has no live system yet and
    // the asset exists. In the other cases the element is still marked built, so creation isn't
    // tried again while the mark stands.
    if (element->systemIndex != -1 && ParticleSystem_Get(element->systemId) == nullptr &&
        ParticleSystem_AssetExists(element->systemIndex)) {
        ParticleSystem_CreateFromAsset(element->systemIndex, layer->id, false, element, element->systemId);
    }
    element->runtimeBuilt = 1;
}

// The create event runs script, which may free this element or its layer: the record is marked
// built before it and found again by id after it.
void StartSequence(CRoom* room, CLayerSequenceElement* element)
{
    // Failure returns before the built mark is set, which leaves the element open to another
    // attempt.
    CSequenceInstance* instance = SequenceInstance_Create();
    if (instance == nullptr) {
        VM_Warning("Couldn't create new sequence instance for layer element\n");
        return;
    }
    instance->sequence = element->sequenceIndex;
    instance->headPosition = element->headPosition;
    // For an index the table doesn't hold, the instance keeps the speed scale it was created with.
    if (SequenceTable_Get(element->sequenceIndex) != nullptr) {
        instance->speedScale = element->speedScale;
    }
    instance->elementId = element->id;
    room->AddSequenceElement(static_cast<uint32_t>(element->id));
    // Both fields must be set before the create event: if its script frees the element, the
    // release needs the built mark to act and instanceId to find the sequence to stop.
    element->instanceId = instance->id;
    element->runtimeBuilt = 1;
    SequenceInstance_PerformEvent(instance, SEQUENCE_EVENT_CREATE, 0);
}

void StopSequence(CRoom* room, CLayerSequenceElement* element)
{
    if (room != nullptr) {
        room->RemoveSequenceElement(static_cast<uint32_t>(element->id));
    }
    // The id is copied because the clean-up event runs script that may free the element. The
    // instance is looked up again after the event for the same reason, as the earlier pointer may
    // be stale.
    const int32_t instanceId = element->instanceId;
    if (CSequenceInstance* instance = SequenceInstance_Get(instanceId)) {
        SequenceInstance_PerformEvent(instance, SEQUENCE_EVENT_CLEAN_UP, 0);
        SequenceInstance_Remove(SequenceInstance_Get(instanceId));
    }
}

void DestroyInstance(int32_t instanceId)
{
    CInstance* instance = Instance_Find(instanceId);
    if (instance == nullptr) {
        return;
    }
    if (g_Destroyer == nullptr) {
        DebugConsole->Output("Instance_Destroy() is not built yet: instance %d outlives its layer\n", instanceId);
        return;
    }
    g_Destroyer(instance);
}

// What a record owns beside itself; false for a kind the store does not know.
bool FreeOwnedParts(CRoom* room, CLayerElement* element, bool destroyInstance)
{
    switch (element->type) {
    case LAYER_ELEMENT_BACKGROUND:
        MEMORY_FREE(static_cast<CLayerBackgroundElement*>(element)->data);
        return true;
    case LAYER_ELEMENT_INSTANCE: {
        const int32_t instanceId = static_cast<CLayerInstanceElement*>(element)->instanceId;
        // The entry is removed only while it still names this element. An instance since bound to
        // a newer element has an entry belonging to that one, which must stay.
        if (room != nullptr && room->instanceElementMap.Find(instanceId) != nullptr &&
            *room->instanceElementMap.Find(instanceId) == element) {
            room->instanceElementMap.Remove(instanceId);
        }
        // Destruction comes last here and uses the copied id, since the instance's events may free
        // this very element.
        if (destroyInstance && instanceId != LAYER_INSTANCE_ID_NEVER_DESTROY) {
            DestroyInstance(instanceId);
        }
        return true;
    }
    case LAYER_ELEMENT_OLD_TILEMAP: {
        auto* batch = static_cast<CLayerOldTilemapElement*>(element);
        // Source data lying inside the game data belongs to that block and must not be freed on
        // its own; only a separate heap copy is. The cells, name and text below follow the same
        // rule.
        if (!GameData_Contains(batch->source)) {
            MEMORY_FREE(batch->source);
        }
        ReleaseLegacyTiles(batch);
        return true;
    }
    case LAYER_ELEMENT_TILEMAP: {
        auto* tilemap = static_cast<CLayerTilemapElement*>(element);
        if (!Tilemap_CellsEncoded(tilemap)) {
            MEMORY_FREE(tilemap->cells);
        }
        // Only a tilemap read from a saved game holds a heap name of its own.
        if (tilemap->name != nullptr && tilemap->uiElement == nullptr && !GameData_Contains(tilemap->name) &&
            (tilemap->layer == nullptr || tilemap->name != tilemap->layer->name)) {
            MEMORY_FREE(const_cast<char*>(tilemap->name));
        }
        return true;
    }
    case LAYER_ELEMENT_TEXT: {
        auto* text = static_cast<CLayerTextElement*>(element);
        if (text->text != nullptr && !GameData_Contains(text->text)) {
            MEMORY_FREE(const_cast<char*>(text->text));
        }
        return true;
    }
    // These kinds own nothing to free here, but must report true so that the caller goes on to
    // unlink the record.
    case LAYER_ELEMENT_SPRITE:
    case LAYER_ELEMENT_PARTICLE:
    case LAYER_ELEMENT_TILE:
    case LAYER_ELEMENT_SEQUENCE:
        return true;
    default:
        return false;
    }
}

}  // namespace

void Layer_SetInstanceDestroyer(LayerInstanceDestroyer destroyer)
{
    g_Destroyer = destroyer;
}

void Layer_InitElementRuntime(CRoom* room, CLayer* layer, CLayerElement* element)
{
    // The built mark makes repeated calls do nothing, so a sequence's create event isn't run twice
    // for one build.
    if (room == nullptr || layer == nullptr || element == nullptr || element->runtimeBuilt != 0) {
        return;
    }
    switch (element->type) {
    case LAYER_ELEMENT_INSTANCE:
        BindInstanceElement(room, layer, static_cast<CLayerInstanceElement*>(element));
        break;
    case LAYER_ELEMENT_OLD_TILEMAP:
        BuildLegacyTiles(static_cast<CLayerOldTilemapElement*>(element));
        break;
    case LAYER_ELEMENT_PARTICLE:
        AttachParticleSystem(layer, static_cast<CLayerParticleElement*>(element));
        break;
    case LAYER_ELEMENT_SEQUENCE:
        StartSequence(room, static_cast<CLayerSequenceElement*>(element));
        break;
    case LAYER_ELEMENT_BACKGROUND:
    case LAYER_ELEMENT_SPRITE:
    case LAYER_ELEMENT_TILEMAP:
    case LAYER_ELEMENT_TILE:
    case LAYER_ELEMENT_TEXT:
        // Nothing needs building for these kinds, but without the mark Layer_ReleaseElementRuntime
        // would pass them over as never built.
        element->runtimeBuilt = 1;
        break;
    default:
        break;  // waiting for removal, or unknown
    }
}

void Layer_ReleaseElementRuntime(CRoom* room, CLayerElement* element)
{
    if (element == nullptr || element->runtimeBuilt == 0) {
        return;
    }
    // Cleared before the work below, so a nested release from a sequence's clean-up event returns
    // at once instead of running that event again.
    element->runtimeBuilt = 0;
    switch (LayerElement_Kind(element)) {
    case LAYER_ELEMENT_INSTANCE: {
        auto* bound = static_cast<CLayerInstanceElement*>(element);
        // The instance is found by id rather than through the bound pointer, which may outlive it.
        if (CInstance* instance = bound->instanceId < 0 ? nullptr : Instance_Find(bound->instanceId)) {
            instance->instanceFlags &= ~kLayerFlags;
            instance->layer = -1;
        }
        bound->instance = nullptr;
        break;
    }
    case LAYER_ELEMENT_OLD_TILEMAP:
        ReleaseLegacyTiles(static_cast<CLayerOldTilemapElement*>(element));
        break;
    case LAYER_ELEMENT_SEQUENCE:
        StopSequence(room, static_cast<CLayerSequenceElement*>(element));
        break;
    default:
        break;
    }
}

// The record first leaves the queue and the room's lookups, then its run-time part and owned parts
// go, and only then is it unlinked and returned. The two middle steps can run script that frees
// the same record, so each is followed by a check of id and layer.
void Layer_FreeElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance, bool /*fromPending*/)
{
    if (layer == nullptr || element == nullptr) {
        return;
    }
    // Whichever path frees the record, it leaves the removal list: a reused record is never
    // removed again by a stale entry.
    Run_UnqueueElementDestruction(element);
    // FreeOwnedParts switches on the raw type, so a record still carrying the removal flag would
    // match no kind there.
    element->type &= ~ELEMENT_DEFERRED_REMOVAL;
    const int32_t id = element->id;
    if (room != nullptr) {
        room->elementMap.Remove(id);
        if (room->lastElement == element) {
            room->lastElement = nullptr;
        }
    }
    Layer_ReleaseElementRuntime(room, element);
    // A clean-up event may have freed the record (ids are never reused, so a record given back or
    // taken again no longer carries this id).
    if (element->id != id || element->layer != layer) {
        return;
    }
    if (!FreeOwnedParts(room, element, destroyInstance)) {
        VM_Error("Trying to remove layer element of unknown type: %d\n", element->type);
        return;
    }
    if (element->id != id || element->layer != layer) {
        return;  // the instance's destroy events freed it
    }
    layer->elements.Unlink(element);
    Layer_ReturnElementRecord(element);
}

void Layer_DeferElementRemoval(CLayerElement* element)
{
    if (element != nullptr) {
        Run_QueueElementDestruction(element);
    }
}

// Example with count 5: 0x82 and a word A, then 0x02 and the words B and C, decode to A A A B C.
// The packets take 5 and 9 bytes.
int32_t Tilemap_DecodeCells(const uint8_t* source, uint64_t sourceBytes, uint32_t* destination, int32_t count)
{
    if (count == 0) {
        return 0;
    }
    int32_t written = 0;
    uint64_t at = 0;
    while (count > 0 && written < count && at < sourceBytes) {
        const uint8_t control = source[at++];
        const int32_t n = control & kCountBits;
        if ((control & kRunBit) != 0) {
            // A run needs its whole word; with fewer than 4 bytes left, decoding stops.
            if (sourceBytes - at < 4) {
                break;
            }
            uint32_t word;
            // Copied bytewise because packets start at any offset, so the word may not be aligned.
            std::memcpy(&word, source + at, 4);
            at += 4;
            const int32_t repeat = std::min(n + 1, count - written);
            std::fill_n(destination + written, repeat, word);
            written += repeat;
        } else {
            // The smallest of the packet's length, the room left and the whole words left in the
            // source. A packet of 10 with room for 6 and 3 words remaining copies 3.
            const int32_t words = std::min<int64_t>({n, count - written, static_cast<int64_t>((sourceBytes - at) / 4)});
            std::memcpy(destination + written, source + at, static_cast<size_t>(words) * 4);
            written += words;
            // The position moves by the packet's full length even when fewer words were copied. It
            // may pass the end of the source, which ends the loop.
            at += static_cast<uint64_t>(n) * 4;
            if (words < n && written < count) {
                break;
            }
        }
    }
    if (written != count) {
        const int32_t expected = count;
        ReleaseConsole->Output("size mismatch got %d expected %d - sz=%d\n", count < 0 ? 0 : written, expected,
                               count < 0 ? count : count - written);
    }
    return written;
}

bool Tilemap_CellsEncoded(const CLayerTilemapElement* tilemap)
{
    // Where the pointer lies is the only mark of encoding. Null cells count as not encoded, so
    // Tilemap_EnsureDecoded returns true for them and leaves them null.
    return tilemap->cells != nullptr && GameData_Contains(tilemap->cells);
}

bool Tilemap_Resize(CLayerTilemapElement* tilemap, int32_t width, int32_t height)
{
    if (tilemap == nullptr) {
        return false;
    }
    // An unchanged size returns early, so cells that are encoded stay encoded.
    if (width == tilemap->width && height == tilemap->height) {
        return true;
    }
    // Sizes below 1 are raised to 1, so a request for 0 by 5 gives 1 by 5. The 64-bit type keeps
    // the product from overflowing 32 bits.
    const int64_t newWidth = std::max(width, 1);
    const int64_t newHeight = std::max(height, 1);
    auto* cells = static_cast<uint32_t*>(MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(newWidth * newHeight) * 4));
    if (cells == nullptr) {
        return false;
    }
    uint32_t* old = tilemap->cells;
    if (old != nullptr && Tilemap_CellsEncoded(tilemap)) {
        // Encoded cells are decoded first: the overlap is read from the plain words.
        const int64_t oldCount = static_cast<int64_t>(tilemap->width) * tilemap->height;
        auto* plain = static_cast<uint32_t*>(MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(std::max<int64_t>(oldCount, 1)) * 4));
        if (plain == nullptr) {
            MEMORY_FREE(cells);
            return false;
        }
        Tilemap_DecodeCells(reinterpret_cast<const uint8_t*>(old), tilemap->encodedBytes, plain,
                            static_cast<int32_t>(oldCount));
        old = plain;
    }
    if (old != nullptr) {
        const int64_t rows = std::min<int64_t>(newHeight, tilemap->height);
        const int64_t columns = std::min<int64_t>(newWidth, tilemap->width);
        // Rows are copied one by one because the two arrays have different widths. Going from 4 by
        // 3 to 6 by 2 copies two rows of 4 words and leaves the last two columns zero.
        for (int64_t row = 0; row < rows && columns > 0; ++row) {
            std::memcpy(cells + row * newWidth, old + row * tilemap->width, static_cast<size_t>(columns) * 4);
        }
        // By now old is either the tilemap's own heap array or the temporary decoded copy, and
        // both end here.
        if (!GameData_Contains(old)) {
            MEMORY_FREE(old);
        }
    }
    tilemap->cells = cells;
    tilemap->width = static_cast<int32_t>(newWidth);
    tilemap->height = static_cast<int32_t>(newHeight);
    tilemap->encodedBytes = 0;
    return true;
}

bool Tilemap_EnsureDecoded(CLayerTilemapElement* tilemap)
{
    if (!Tilemap_CellsEncoded(tilemap)) {
        return true;
    }
    const int64_t count = static_cast<int64_t>(tilemap->width) * tilemap->height;
    // At least one word is allocated, so an empty tilemap also gets an array of its own and no
    // longer counts as encoded.
    auto* cells = static_cast<uint32_t*>(MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(std::max<int64_t>(count, 1)) * 4));
    if (cells == nullptr) {
        return false;
    }
    Tilemap_DecodeCells(reinterpret_cast<const uint8_t*>(tilemap->cells), tilemap->encodedBytes, cells,
                        static_cast<int32_t>(count));
    tilemap->cells = cells;
    tilemap->encodedBytes = 0;
    return true;
}

uint32_t Tilemap_EffectiveWord(const CLayerTilemapElement* tilemap, uint32_t stored)
{
    // A bit survives only when both masks have it: 0x0F stored, with masks 0x07 and 0x0C, gives
    // 0x04.
    return stored & tilemap->mask & g_TilemapGlobalMask;
}
