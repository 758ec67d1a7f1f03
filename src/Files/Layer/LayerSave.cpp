// LayerSave: the saved-game form of room layers and their background, tilemap, sprite and tile elements.
#include "Files/Layer/LayerSave.h"

#include "Files/Buffer/BufferFields.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"
#include "Platform/MemoryManager.h"

namespace {

// Fixed sizes of the element records: 13, 10 and 13 fields of four bytes.
constexpr uint32_t kBackgroundBytes = 13 * 4;
constexpr uint32_t kSpriteBytes = 10 * 4;
constexpr uint32_t kTileBytes = 13 * 4;
// A tilemap holds at least its seven fixed fields (a one-byte name) and its mask.
constexpr uint32_t kTilemapMinBytes = 7 * 4 + 1 + 4;

int32_t CountOfKind(const CLayer* layer, int32_t kind)
{
    int32_t count = 0;
    for (const CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        count += element->type == kind ? 1 : 0;
    }
    return count;
}

// Methods and undefined or object effects are saved as -1.
int32_t SavedNumber(const RValue& value)
{
    // A method or other object has no number to save, so the slot loads as -1, which
    // Layer_HasBeginScript and Layer_HasEndScript turn down: such a script does not run after a
    // load until it is set again.
    if (value.Kind() == KIND_OBJECT || value.Kind() == KIND_UNDEFINED) {
        return -1;
    }
    RValue copy = value;
    return KVGetInt32(&copy, 0);
}

// Walks the list twice, once to count and once to write, so the list must not change in between.
// Record has to be the struct that belongs to the kind, because the static_cast is not checked at
// run time. Elements keep their list order within a kind, but their order relative to other kinds
// is not recorded.
template <class Record, class Write>
void WriteKind(IBuffer* buffer, const CLayer* layer, int32_t kind, Write&& write)
{
    BufferField_WriteS32(buffer, CountOfKind(layer, kind));
    for (const CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        if (element->type == kind) {
            write(*static_cast<const Record*>(element));
        }
    }
}

// The order and width of these writes are the format: no tags or field names go out. A field
// added, dropped or moved here needs the same change in Layer_Deserialise, ReadScripts or the
// matching section reader, and in the size constants when it belongs to an element.
void WriteLayer(IBuffer* buffer, CLayer* layer)
{
    BufferField_WriteS32(buffer, layer->id);
    BufferField_WriteText(buffer, layer->name != nullptr ? layer->name : "");
    BufferField_WriteS32(buffer, layer->depth);
    for (float value : {layer->x, layer->y, layer->hspeed, layer->vspeed}) {
        BufferField_WriteF32(buffer, value);
    }
    BufferField_WriteS32(buffer, layer->visible);
    BufferField_WriteS32(buffer, layer->dynamic);
    BufferField_WriteS32(buffer, SavedNumber(layer->beginScript));
    BufferField_WriteS32(buffer, SavedNumber(layer->endScript));
    BufferField_WriteS32(buffer, SavedNumber(layer->effect));
    BufferField_WriteS32(buffer, layer->shader);
    WriteKind<CLayerBackgroundElement>(buffer, layer, LAYER_ELEMENT_BACKGROUND, [buffer](const CLayerBackgroundElement& e) {
        // An element without data still writes a full record of value-initialised fields, which
        // keeps a background at 13 x 4 = 52 bytes, the size ReadBackgrounds counts with.
        const CLayerBackgroundData data = e.data != nullptr ? *e.data : CLayerBackgroundData{};
        for (int32_t value : {int32_t{data.visible}, int32_t{data.foreground}, data.spriteIndex, int32_t{data.htiled},
                              int32_t{data.vtiled}}) {
            BufferField_WriteS32(buffer, value);
        }
        BufferField_WriteF32(buffer, data.xscale);
        BufferField_WriteF32(buffer, data.yscale);
        BufferField_WriteS32(buffer, data.stretch);
        BufferField_WriteS32(buffer, static_cast<int32_t>(data.blend));
        BufferField_WriteF32(buffer, data.alpha);
        BufferField_WriteF32(buffer, data.imageIndex);
        BufferField_WriteF32(buffer, data.imageSpeed);
        BufferField_WriteS32(buffer, data.speedType);
    });
    WriteKind<CLayerTilemapElement>(buffer, layer, LAYER_ELEMENT_TILEMAP, [buffer](const CLayerTilemapElement& e) {
        BufferField_WriteS32(buffer, e.tilesetIndex);
        BufferField_WriteText(buffer, e.name != nullptr ? e.name : "");
        BufferField_WriteF32(buffer, e.x);
        BufferField_WriteF32(buffer, e.y);
        // Cells that are missing or still encoded are not written. Width and height then go out as
        // 0, so the reader, which takes width x height words after the frame, finds the mask next.
        const bool cells = e.cells != nullptr && !Tilemap_CellsEncoded(&e);
        BufferField_WriteS32(buffer, cells ? e.width : 0);
        BufferField_WriteS32(buffer, cells ? e.height : 0);
        BufferField_WriteF32(buffer, e.frame);
        const int64_t count = cells ? static_cast<int64_t>(e.width) * e.height : 0;
        for (int64_t i = 0; i < count; ++i) {
            BufferField_WriteU32(buffer, e.cells[i]);
        }
        BufferField_WriteU32(buffer, e.mask);
    });
    WriteKind<CLayerSpriteElement>(buffer, layer, LAYER_ELEMENT_SPRITE, [buffer](const CLayerSpriteElement& e) {
        BufferField_WriteS32(buffer, e.spriteIndex);
        BufferField_WriteF32(buffer, e.imageSpeed);
        BufferField_WriteS32(buffer, e.speedType);
        for (float value : {e.xscale, e.yscale, e.angle}) {
            BufferField_WriteF32(buffer, value);
        }
        BufferField_WriteS32(buffer, static_cast<int32_t>(e.blend));
        for (float value : {e.alpha, e.x, e.y}) {
            BufferField_WriteF32(buffer, value);
        }
    });
    WriteKind<CLayerTileElement>(buffer, layer, LAYER_ELEMENT_TILE, [buffer](const CLayerTileElement& e) {
        BufferField_WriteS32(buffer, e.visible);
        BufferField_WriteS32(buffer, e.spriteIndex);
        BufferField_WriteF32(buffer, e.x);
        BufferField_WriteF32(buffer, e.y);
        BufferField_WriteS32(buffer, e.width);
        BufferField_WriteS32(buffer, e.height);
        for (float value : {e.xscale, e.yscale, e.reserved}) {
            BufferField_WriteF32(buffer, value);
        }
        BufferField_WriteU32(buffer, e.blend);
        BufferField_WriteF32(buffer, e.alpha);
        BufferField_WriteS32(buffer, e.left);
        BufferField_WriteS32(buffer, e.top);
    });
}

// Elements read into a room are linked there (and built when it is current); without a room they
// go back at once.
void Keep(CRoom* room, CLayer* layer, CLayerElement* element)
{
    if (room == nullptr) {
        element->next = nullptr;
        Layer_ReturnElementRecord(element);
        return;
    }
    // Element ids are not part of the saved records, so a restored element gets a new one here,
    // before it is linked. The layer's own id does come from the stream.
    element->id = Layer_NextElementId();
    Layer_InsertElement(room, layer, element, false);
    if (room == Run_CurrentRoom) {
        Layer_InitElementRuntime(room, layer, element);
    }
}

void ReadBackgrounds(BufferFieldReader& in, CRoom* room, CLayer* layer)
{
    // The record size lets a count that the remaining bytes cannot hold fail at once: with 100
    // bytes left, 2 backgrounds would need 104 and are refused before anything is allocated.
    const int32_t count = in.Count(kBackgroundBytes);
    // The reader's state is tested before each element, not after it, so an element cut off midway
    // still goes through Keep, which links it or returns it instead of leaking it.
    for (int32_t i = 0; i < count && in.ok; ++i) {
        auto* data = static_cast<CLayerBackgroundData*>(MEMORY_ALLOC_CLEAR(sizeof(CLayerBackgroundData)));
        data->visible = in.Flag();
        data->foreground = in.Flag();
        data->spriteIndex = in.S32();
        data->htiled = in.Flag();
        data->vtiled = in.Flag();
        data->xscale = in.F32();
        data->yscale = in.F32();
        data->stretch = in.Flag();
        data->blend = static_cast<uint32_t>(in.S32());
        data->alpha = in.F32();
        data->imageIndex = in.F32();
        data->imageSpeed = in.F32();
        data->speedType = in.S32();
        CLayerBackgroundElement* element = Layer_NewBackgroundElement();
        element->data = data;
        Keep(room, layer, element);
    }
}

bool ReadTilemaps(BufferFieldReader& in, IBuffer* buffer, CRoom* room, CLayer* layer)
{
    const int32_t count = in.Count(kTilemapMinBytes);
    for (int32_t i = 0; i < count && in.ok; ++i) {
        CLayerTilemapElement* element = Layer_NewTilemapElement();
        element->tilesetIndex = in.S32();
        char* name = in.Text();
        element->x = in.F32();
        element->y = in.F32();
        const int32_t width = in.S32();
        const int32_t height = in.S32();
        element->frame = in.F32();
        // Multiplied in 64 bits because both sizes come from the stream: 70000 x 70000 is
        // 4,900,000,000, which a 32-bit product could not hold and might slip past the byte check
        // below.
        const int64_t cells = static_cast<int64_t>(width) * height;
        // Cells bounded by the bytes left before anything is allocated.
        if (!in.ok || width < 0 || height < 0 || static_cast<uint64_t>(cells) > buffer->BytesLeft() / 4) {
            // The name is not attached to the element yet, so it has to be freed on its own.
            MEMORY_FREE(name);
            Layer_ReturnElementRecord(element);
            // Bad sizes can turn up while the reads themselves succeeded; marking the reader
            // failed is what makes Layer_Deserialise return false through in.ok.
            in.Fail();
            return false;
        }
        element->width = width;
        element->height = height;
        // At least one cell is allocated, so an empty tilemap still asks for a real cell array.
        element->cells = static_cast<uint32_t*>(MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(cells > 0 ? cells : 1) * 4));
        for (int64_t c = 0; c < cells && in.ok; ++c) {
            element->cells[c] = in.U32();
        }
        element->mask = in.U32();
        // A read tilemap owns its name (freed with the element).
        element->name = name;
        Keep(room, layer, element);
    }
    return in.ok;
}

void ReadSprites(BufferFieldReader& in, CRoom* room, CLayer* layer)
{
    const int32_t count = in.Count(kSpriteBytes);
    for (int32_t i = 0; i < count && in.ok; ++i) {
        CLayerSpriteElement* element = Layer_NewSpriteElement();
        element->spriteIndex = in.S32();
        element->imageSpeed = in.F32();
        element->speedType = in.S32();
        element->xscale = in.F32();
        element->yscale = in.F32();
        element->angle = in.F32();
        element->blend = static_cast<uint32_t>(in.S32());
        element->alpha = in.F32();
        element->x = in.F32();
        element->y = in.F32();
        Keep(room, layer, element);
    }
}

void ReadTiles(BufferFieldReader& in, CRoom* room, CLayer* layer)
{
    const int32_t count = in.Count(kTileBytes);
    for (int32_t i = 0; i < count && in.ok; ++i) {
        CLayerTileElement* element = Layer_NewTileElement();
        element->visible = in.Flag();
        element->spriteIndex = in.S32();
        element->x = in.F32();
        element->y = in.F32();
        element->width = in.S32();
        element->height = in.S32();
        element->xscale = in.F32();
        element->yscale = in.F32();
        element->reserved = in.F32();
        element->blend = in.U32();
        element->alpha = in.F32();
        element->left = in.S32();
        element->top = in.S32();
        Keep(room, layer, element);
    }
}

void ReadScripts(BufferFieldReader& in, CLayer* layer)
{
    const RValue begin = RValue_MakeReal(in.S32());
    const RValue end = RValue_MakeReal(in.S32());
    const RValue effect = RValue_MakeInt32(in.S32());
    Layer_SetBeginScript(layer, &begin);
    Layer_SetEndScript(layer, &end);
    layer->SetEffect(&effect);
    // A slot restored as -1 is not runnable, so a layer saved without scripts, or with methods,
    // does not ask for the script instance.
    if (Layer_HasBeginScript(layer) || Layer_HasEndScript(layer)) {
        Layer_EnsureScriptInstance();
    }
    layer->shader = in.S32();
}

}  // namespace

void Layer_SerialiseRoom(CRoom* room, IBuffer* buffer)
{
    // The count is taken from layerCount while the records come from walking the list, so the two
    // must agree for a reader to find the right number of layers. A null room writes a count of 0
    // and nothing else.
    BufferField_WriteS32(buffer, room != nullptr ? room->layerCount : 0);
    for (CLayer* layer = room != nullptr ? room->firstLayer : nullptr; layer != nullptr; layer = layer->next) {
        WriteLayer(buffer, layer);
    }
}

// Reads a single layer; the count that Layer_SerialiseRoom writes first must already have been
// consumed by the caller. With a null room the record is still read to its end, which leaves the
// buffer at the next layer, and the records made from it are returned.
bool Layer_Deserialise(CRoom* room, IBuffer* buffer)
{
    if (!Layer_PoolsReady()) {
        Layer_InitPools();
    }
    BufferFieldReader in(buffer);
    CLayer* layer = Layer_NewLayerRecord();
    layer->id = in.S32();
    char* name = in.Text();
    if (name != nullptr && name[0] == '\0') {
        MEMORY_FREE(name);
        name = nullptr;
    }
    layer->name = name;
    layer->depth = in.S32();
    layer->x = in.F32();
    layer->y = in.F32();
    layer->hspeed = in.F32();
    layer->vspeed = in.F32();
    layer->visible = in.Flag();
    layer->dynamic = in.Flag();
    ReadScripts(in, layer);
    // Nothing is linked until the layer's own fields have read whole, so a stream cut here leaves
    // the room's list untouched. After this point a failure returns false with the layer, and the
    // elements read so far, still in the room.
    if (!in.ok) {
        Layer_ReturnLayerRecord(layer);
        return false;
    }
    if (room != nullptr) {
        Layer_InsertInOrder(room, layer);
        Layer_NoteRestoredId(layer->id);
    }
    ReadBackgrounds(in, room, layer);
    // The sections carry no markers, so they must be read in WriteLayer's order, and once one
    // fails the start of the next cannot be found and the rest are skipped.
    const bool tilemaps = in.ok && ReadTilemaps(in, buffer, room, layer);
    if (tilemaps) {
        ReadSprites(in, room, layer);
        ReadTiles(in, room, layer);
    }
    if (room == nullptr) {
        Layer_ReturnLayerRecord(layer);
    }
    return in.ok;
}
