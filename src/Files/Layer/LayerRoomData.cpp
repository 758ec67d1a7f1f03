// LayerRoomData: reading the layer records of a ROOM record through the bounded reader, and copying layers.
#include "Files/Layer/LayerRoomData.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Room/CRoom.h"
#include "Files/Runner/DataReader.h"
#include "Files/Support/GameData.h"
#include "Platform/MemoryManager.h"

namespace {

// Offsets inside a layer record.
constexpr uint64_t kLayerName = 0;
constexpr uint64_t kLayerId = 4;
constexpr uint64_t kLayerType = 8;
constexpr uint64_t kLayerDepth = 12;
// Four consecutive floats start here: x, y, hspeed and vspeed fill bytes 16 to 31, which is why
// the visible flag sits at 32.
constexpr uint64_t kLayerX = 16;
constexpr uint64_t kLayerVisible = 32;
constexpr uint64_t kLayerEffectEnabled = 36;
constexpr uint64_t kLayerEffectType = 40;
constexpr uint64_t kLayerPropertyCount = 44;
// The properties start here and the data of the layer's type follows them directly, so its offset
// depends on the property count.
constexpr uint64_t kLayerProperties = 48;
constexpr uint64_t kPropertyBytes = 12;

// Layer types of the room data.
constexpr int32_t kTypeBackground = 1;
constexpr int32_t kTypeInstances = 2;
constexpr int32_t kTypeAssets = 3;
constexpr int32_t kTypeTilemap = 4;
constexpr int32_t kTypeEffect = 6;

// Record sizes: the background block, the asset records and the five asset lists.
constexpr uint64_t kBackgroundBytes = 40;
constexpr uint64_t kTileBytes = 48;
constexpr uint64_t kSpriteBytes = 44;
constexpr uint64_t kSequenceBytes = 44;
constexpr uint64_t kParticleBytes = 36;
constexpr uint64_t kTextBytes = 80;
// The two tables in ReadAssets are indexed by list number and need this many entries in the file's
// list order.
constexpr int kAssetLists = 5;
constexpr uint64_t kTilemapHeaderBytes = 12;

// Property kinds, and the value slots one property of a kind adds.
constexpr int32_t kPropertyNumber = 0;
constexpr int32_t kPropertyColour = 1;
constexpr int32_t kPropertyText = 2;
constexpr int32_t kColourComponents = 4;
// "0x" + up to 13 hexadecimal digits and the terminator: the colour text as an unsigned number.
constexpr size_t kColourTextBytes = 16;
constexpr float kByteToUnit = 255.0f;

// The top byte holds the alpha: 0x80FFFFFF gives 128 / 255, about 0.5, and the low 24 bits stay
// for the blend colour.
float AlphaOf(uint32_t colour)
{
    return static_cast<float>(colour >> 24) / kByteToUnit;
}

// A field reader over one record: reads advance through consecutive four-byte fields.
struct Fields {
    DataReader& reader;
    uint64_t at;
    int32_t I32() { return reader.I32(Next(), "a field"); }
    uint32_t U32() { return reader.U32(Next(), "a field"); }
    float F32() { return reader.F32(Next(), "a field"); }
    // The field holds an offset, not the text itself, so a name takes four bytes of the record
    // whatever its length.
    const char* Name() { return reader.Name(U32(), "a name"); }
    // Returns the offset before the step: at 100 it gives 100 and leaves 104. The order of the
    // calls is therefore the layout of the record, and a read left out or swapped shifts the
    // fields after it.
    uint64_t Next()
    {
        at += 4;
        return at - 4;
    }
};

// The id comes first because Layer_InsertElement enters the element in the room's map under it.
// The runtime parts are not built here.
void Link(CRoom* room, CLayer* layer, CLayerElement* element)
{
    element->id = Layer_NextElementId();
    Layer_InsertElement(room, layer, element, false);
}

void ReadBackground(DataReader& reader, CRoom* room, CLayer* layer, uint64_t at)
{
    // The ten fields read below make up the 40 bytes checked here. If they are not there, the
    // layer gets no background element.
    if (reader.Bytes(at, kBackgroundBytes, "the background") == nullptr) {
        return;
    }
    Fields in{reader, at};
    auto* data = static_cast<CLayerBackgroundData*>(MEMORY_ALLOC_CLEAR(sizeof(CLayerBackgroundData)));
    data->visible = in.I32() != 0;
    data->foreground = in.I32() != 0;
    data->spriteIndex = in.I32();
    data->htiled = in.I32() != 0;
    data->vtiled = in.I32() != 0;
    data->stretch = in.I32() != 0;
    const uint32_t colour = in.U32();
    // The record has no scale fields, so both start at 1.
    data->xscale = 1.0f;
    data->yscale = 1.0f;
    data->blend = colour & 0xFFFFFF;
    data->alpha = AlphaOf(colour);
    data->imageIndex = in.F32();
    data->imageSpeed = in.F32();
    data->speedType = in.I32();
    CLayerBackgroundElement* element = Layer_NewBackgroundElement();
    element->data = data;
    // Shares the layer's name pointer instead of copying the text.
    element->name = layer->name;
    Link(room, layer, element);
}

void ReadInstances(DataReader& reader, CRoom* room, CLayer* layer, uint64_t at)
{
    const DataWords ids = reader.List(at, "the instance list");
    for (uint32_t i = 0; i < ids.count; ++i) {
        CLayerInstanceElement* element = Layer_NewInstanceElement();
        // The record gives just the id. It must be stored before Link, which also enters the
        // element in the room's instance map under this id.
        element->instanceId = static_cast<int32_t>(ids[i]);
        Link(room, layer, element);
    }
}

void ReadTile(Fields& in, CRoom* room, CLayer* layer)
{
    CLayerTileElement* tile = Layer_NewTileElement();
    // Tile records carry no visibility field, so the element is switched on here.
    tile->visible = 1;
    tile->x = static_cast<float>(in.I32());
    tile->y = static_cast<float>(in.I32());
    tile->spriteIndex = in.I32();
    tile->left = in.I32();
    tile->top = in.I32();
    tile->width = in.I32();
    tile->height = in.I32();
    // Both calls are needed for their step alone: they move the cursor from byte 28 to byte 36,
    // where the scales start.
    in.Next();  // depth and id are not used
    in.Next();
    tile->xscale = in.F32();
    tile->yscale = in.F32();
    const uint32_t colour = in.U32();
    tile->blend = colour & 0xFFFFFF;
    tile->alpha = AlphaOf(colour);
    Link(room, layer, tile);
}

void ReadSprite(Fields& in, CRoom* room, CLayer* layer)
{
    CLayerSpriteElement* sprite = Layer_NewSpriteElement();
    sprite->name = in.Name();
    sprite->spriteIndex = in.I32();
    sprite->x = static_cast<float>(in.I32());
    sprite->y = static_cast<float>(in.I32());
    sprite->xscale = in.F32();
    sprite->yscale = in.F32();
    const uint32_t colour = in.U32();
    sprite->blend = colour & 0xFFFFFF;
    sprite->alpha = AlphaOf(colour);
    sprite->imageSpeed = in.F32();
    sprite->speedType = in.I32();
    sprite->imageIndex = in.F32();
    // The playing position starts at the stored image, so the animation does not begin at frame 0
    // when the record names another one.
    sprite->headPosition = sprite->imageIndex;
    sprite->angle = in.F32();
    Link(room, layer, sprite);
}

// Eleven fields, as many as a sprite record has, but the speed scale and type stand before the
// head position, so the two readers cannot share their tail.
void ReadSequence(Fields& in, CRoom* room, CLayer* layer)
{
    CLayerSequenceElement* sequence = Layer_NewSequenceElement();
    sequence->name = in.Name();
    sequence->sequenceIndex = in.I32();
    sequence->x = static_cast<float>(in.I32());
    sequence->y = static_cast<float>(in.I32());
    sequence->xscale = in.F32();
    sequence->yscale = in.F32();
    const uint32_t colour = in.U32();
    sequence->blend = colour & 0xFFFFFF;
    sequence->alpha = AlphaOf(colour);
    sequence->speedScale = in.F32();
    sequence->speedType = in.I32();
    sequence->headPosition = in.F32();
    sequence->angle = in.F32();
    Link(room, layer, sequence);
}

// Nine fields make up the 36 bytes ReadAssets has checked; the angle follows the colour directly,
// with no speed fields between them.
void ReadParticle(Fields& in, CRoom* room, CLayer* layer)
{
    CLayerParticleElement* particle = Layer_NewParticleSystemElement();
    particle->name = in.Name();
    particle->systemId = in.I32();
    particle->systemIndex = in.I32();
    particle->x = static_cast<float>(in.I32());
    particle->y = static_cast<float>(in.I32());
    particle->xscale = in.F32();
    particle->yscale = in.F32();
    const uint32_t colour = in.U32();
    particle->blend = colour & 0xFFFFFF;
    particle->alpha = AlphaOf(colour);
    particle->angle = in.F32();
    Link(room, layer, particle);
}

void ReadText(Fields& in, CRoom* room, CLayer* layer)
{
    CLayerTextElement* text = Layer_NewTextElement();
    text->name = in.Name();
    text->x = static_cast<float>(in.I32());
    text->y = static_cast<float>(in.I32());
    text->font = in.I32();
    text->xscale = in.F32();
    text->yscale = in.F32();
    // In a text record the angle stands before the colour, unlike in the sprite, sequence and
    // particle records.
    text->angle = in.F32();
    const uint32_t colour = in.U32();
    text->blend = colour & 0xFFFFFF;
    text->alpha = AlphaOf(colour);
    text->xorigin = in.F32();
    text->yorigin = in.F32();
    text->text = in.Name();
    // Both alignments share one field, horizontal in the lowest byte and vertical in the next:
    // 0x0201 gives halign 1 and valign 2.
    const uint32_t alignment = in.U32();
    text->halign = static_cast<uint8_t>(alignment & 0xFF);
    text->valign = static_cast<uint8_t>((alignment >> 8) & 0xFF);
    text->charSpacing = in.F32();
    text->lineSpacing = in.F32();
    text->paragraphSpacing = in.F32();
    text->frameWidth = in.F32();
    text->frameHeight = in.F32();
    text->wrap = in.I32() != 0;
    text->wrapMode = in.I32();
    text->origin = in.I32();
    Link(room, layer, text);
}

void ReadAssets(DataReader& reader, CRoom* room, CLayer* layer, uint64_t at)
{
    using Reader = void (*)(Fields&, CRoom*, CLayer*);
    // Entry n here and entry n of kSizes describe the same list, and n is also the position of the
    // list's offset in the file, so the tables must change together.
    static constexpr Reader kReaders[kAssetLists] = {ReadTile, ReadSprite, ReadSequence, ReadParticle, ReadText};
    static constexpr uint64_t kSizes[kAssetLists] = {kTileBytes, kSpriteBytes, kSequenceBytes, kParticleBytes,
                                                     kTextBytes};
    if (reader.Bytes(at, kAssetLists * 4, "the asset lists") == nullptr) {
        return;
    }
    for (int list = 0; list < kAssetLists; ++list) {
        const DataWords records = reader.OptionalList(reader.U32(at + 4 * static_cast<uint64_t>(list), "a list"),
                                                      "an asset list");
        for (uint32_t i = 0; i < records.count && reader.Ok(); ++i) {
            // The whole record is checked once before its reader runs. On failure the remaining
            // lists are dropped too, while elements already linked stay on the layer.
            if (reader.Bytes(records[i], kSizes[list], "an asset record") == nullptr) {
                return;
            }
            Fields in{reader, records[i]};
            kReaders[list](in, room, layer);
        }
    }
}

void ReadTilemap(DataReader& reader, CRoom* room, CLayer* layer, uint64_t at)
{
    Fields in{reader, at};
    const int32_t tileset = in.I32();
    const int32_t width = in.I32();
    const int32_t height = in.I32();
    // A negative tileset means a layer without a tilemap, which is no error; the reader stays good
    // and loading goes on.
    if (!reader.Ok() || tileset < 0) {
        return;
    }
    // The product is taken in 64 bits, so it cannot wrap before the test: 65536 by 32768 is
    // 2147483648, one more than INT32_MAX, and is refused.
    if (width < 0 || height < 0 || static_cast<int64_t>(width) * height > INT32_MAX) {
        reader.Fail("a tilemap size");
        return;
    }
    const uint64_t cellsAt = at + kTilemapHeaderBytes;
    CLayerTilemapElement* tilemap = Layer_NewTilemapElement();
    tilemap->name = layer->name;
    tilemap->tilesetIndex = tileset;
    tilemap->width = width;
    tilemap->height = height;
    if (cellsAt < GameData_GetSize()) {
        // The cells are not copied: the pointer leads into the game data, where they are still
        // encoded. CopyTilemap decodes them when a room is copied.
        tilemap->cells = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(reader.Base() + cellsAt));
        // The encoded length is not stored, so this is the upper bound a decoder may read, up to
        // the end of the game data.
        tilemap->encodedBytes = GameData_GetSize() - cellsAt;
    }
    Link(room, layer, tilemap);
}

// Values of a parameter grow by a property's step; the new tail is zero.
bool GrowValues(LayerEffectParam& param, int32_t step, uint64_t valueBytes)
{
    // The count is left for the caller to raise. With 4 floats and a step of 4 the block grows to
    // 32 bytes and the last 16 are cleared. On failure the parameter keeps its old values pointer
    // and count.
    const uint64_t bytes = valueBytes * static_cast<uint64_t>(param.count + step);
    void* values = MEMORY_REALLOC(param.values, bytes);
    if (values == nullptr) {
        return false;
    }
    std::memset(static_cast<uint8_t*>(values) + valueBytes * static_cast<uint64_t>(param.count), 0,
                valueBytes * static_cast<uint64_t>(step));
    param.values = values;
    return true;
}

void StoreColour(float* slots, const char* text)
{
    // Text that does not start with # leaves the slots at the zeros GrowValues put there.
    if (text[0] != '#') {
        return;
    }
    char hex[kColourTextBytes];
    std::snprintf(hex, sizeof hex, "0x%s", text + 1);
    const auto value = static_cast<uint32_t>(std::strtoul(hex, nullptr, 16));
    // The lowest byte goes first: #FF336699 fills the slots with 0.6, 0.4, 0.2 and 1.0, from 0x99,
    // 0x66, 0x33 and 0xFF.
    for (int i = 0; i < kColourComponents; ++i) {
        slots[i] = static_cast<float>((value >> (8 * i)) & 0xFF) / kByteToUnit;
    }
}

// The endings are matched in lower case and anywhere in the text, so a.png.bak is passed over and
// A.PNG counts as a value.
bool CountsAsValue(const char* value)
{
    return value != nullptr && std::strstr(value, ".png") == nullptr && std::strstr(value, ".jpg") == nullptr;
}

// The array grows by one and may move, so a pointer to an earlier parameter is stale after this
// call; ReadEffect replaces its own with the result. On failure the old array and paramCount stay
// as they were.
LayerEffectParam* StartParameter(LayerEffectInfo* info, const char* name, int32_t propertyKind)
{
    auto* params = static_cast<LayerEffectParam*>(
        MEMORY_REALLOC(info->params, sizeof(LayerEffectParam) * static_cast<uint64_t>(info->paramCount + 1)));
    if (params == nullptr) {
        return nullptr;
    }
    info->params = params;
    LayerEffectParam& param = params[info->paramCount++];
    param = LayerEffectParam{name != nullptr ? String_Duplicate(name) : nullptr,
                             propertyKind == kPropertyText ? LAYER_EFFECT_STRING : LAYER_EFFECT_FLOAT, 0, nullptr};
    return &param;
}

// The count is in slots, not properties: a colour takes four floats, so a second colour of the
// same run fills slots 4 to 7 and leaves the count at 8.
void AddPropertyValue(LayerEffectParam& param, int32_t propertyKind, const char* value)
{
    const int32_t step = propertyKind == kPropertyColour ? kColourComponents : 1;
    const uint64_t valueBytes = propertyKind == kPropertyText ? sizeof(char*) : sizeof(float);
    if (!GrowValues(param, step, valueBytes)) {
        return;
    }
    // The old count is the first new slot, so it is kept before the count is raised.
    const int32_t at = param.count;
    param.count += step;
    if (propertyKind == kPropertyText) {
        // The parameter gets its own copy of the text, in an array of pointers where the other
        // kinds hold floats.
        static_cast<char**>(param.values)[at] = String_Duplicate(value);
    } else if (propertyKind == kPropertyColour) {
        StoreColour(static_cast<float*>(param.values) + at, value);
    } else {
        // Text without a leading number gives 0.
        static_cast<float*>(param.values)[at] = static_cast<float>(std::strtod(value, nullptr));
    }
}

// Consecutive properties of one name and kind form one parameter; other kinds and image values are
// passed over.
LayerEffectInfo* ReadEffect(DataReader& reader, uint64_t record, const char* typeName, int32_t propertyCount)
{
    auto* info = new LayerEffectInfo();
    info->typeName = String_Duplicate(typeName);
    uint32_t runName = 0;
    int32_t runKind = -1;
    LayerEffectParam* param = nullptr;
    for (int32_t i = 0; i < propertyCount && reader.Ok(); ++i) {
        Fields in{reader, record + kLayerProperties + kPropertyBytes * static_cast<uint64_t>(i)};
        const int32_t kind = in.I32();
        const uint32_t nameOffset = in.U32();
        const uint32_t valueOffset = in.U32();
        const char* name = reader.Name(nameOffset, "a property name");
        const char* value = reader.Name(valueOffset, "a property value");
        // A skipped property leaves the run untouched, so two values of one name and kind still
        // share a parameter when an image value stands between them.
        if (!reader.Ok() || valueOffset == 0 || !CountsAsValue(value) ||
            (kind != kPropertyNumber && kind != kPropertyColour && kind != kPropertyText)) {
            continue;
        }
        // Runs are told apart by the name's offset, not its text. A null param, left by a failed
        // StartParameter, makes the next property try again.
        if (param == nullptr || nameOffset != runName || kind != runKind) {
            param = StartParameter(info, name, kind);
            runName = nameOffset;
            runKind = kind;
        }
        if (param != nullptr) {
            AddPropertyValue(*param, kind, value);
        }
    }
    return info;
}

CLayer* ReadLayer(DataReader& reader, CRoom* room, uint64_t record)
{
    if (reader.Bytes(record, kLayerProperties, "a layer record") == nullptr) {
        return nullptr;
    }
    const int32_t propertyCount = reader.I32(record + kLayerPropertyCount, "a property count");
    // Must come before the casts to unsigned below, where a negative count would turn into a huge
    // one.
    if (propertyCount < 0) {
        reader.Fail("a property count");
        return nullptr;
    }
    const char* name = reader.Name(reader.U32(record + kLayerName, "a name"), "a layer name");
    const char* effectType = reader.Name(reader.U32(record + kLayerEffectType, "a name"), "an effect name");
    reader.Records(record + kLayerProperties, static_cast<uint64_t>(propertyCount), kPropertyBytes, "the properties");
    // The checks up to here run before a record is taken from the pool, so a layer refused by them
    // leaves nothing to give back.
    if (!reader.Ok()) {
        return nullptr;
    }
    CLayer* layer = Layer_NewLayerRecord();
    layer->name = name;
    layer->id = reader.I32(record + kLayerId, "an id");
    layer->depth = reader.I32(record + kLayerDepth, "a depth");
    // One cursor reads the four floats in a row, so these lines must keep their order.
    Fields motion{reader, record + kLayerX};
    layer->x = motion.F32();
    layer->y = motion.F32();
    layer->hspeed = motion.F32();
    layer->vspeed = motion.F32();
    layer->visible = reader.I32(record + kLayerVisible, "a flag") != 0;
    layer->effectEnabled = reader.I32(record + kLayerEffectEnabled, "a flag") != 0;
    layer->effectActive = layer->effectEnabled;
    if (effectType != nullptr) {
        layer->effectInfo = ReadEffect(reader, record, effectType, propertyCount);
    }
    // With three properties the type data starts at 48 + 36, byte 84 of the record.
    const uint64_t typeData = record + kLayerProperties + kPropertyBytes * static_cast<uint64_t>(propertyCount);
    switch (reader.I32(record + kLayerType, "a layer type")) {
    case kTypeBackground:
        ReadBackground(reader, room, layer, typeData);
        break;
    case kTypeInstances:
        ReadInstances(reader, room, layer, typeData);
        break;
    case kTypeAssets:
        ReadAssets(reader, room, layer, typeData);
        break;
    case kTypeTilemap:
        ReadTilemap(reader, room, layer, typeData);
        break;
    case kTypeEffect:
        if (layer->effectInfo != nullptr) {
            layer->effectInfo->flag = 0;
        }
        break;
    default:
        break;  // a layer without elements
    }
    // Linked last, when id and depth are set, since they decide the map entry and the place. A
    // layer whose type data failed is linked as well; Layer_BuildFromRoomData then reports the
    // failure.
    Layer_InsertInOrder(room, layer);
    return layer;
}

void CopyScripts(CLayer* to, const CLayer* from)
{
    Layer_SetBeginScript(to, &from->beginScript);
    Layer_SetEndScript(to, &from->endScript);
    to->effectActive = from->effectActive;
    to->effectEnabled = from->effectEnabled;
    to->SetEffect(&from->effect);
    to->shader = from->shader;
    // Layer scripts run with the shared dummy instance as self, so a copied script needs it to
    // exist.
    if (Layer_HasBeginScript(to) || Layer_HasEndScript(to)) {
        Layer_EnsureScriptInstance();
    }
}

CLayerElement* CopyLegacyTiles(const CLayerOldTilemapElement* from)
{
    // With neither a source table nor tile blocks there is nothing to copy, and CopyLayer leaves
    // the element out.
    if (from->source == nullptr && from->firstBlock == nullptr) {
        return nullptr;
    }
    CLayerOldTilemapElement* to = Layer_NewOldTilemapElement();
    if (from->source != nullptr) {
        const int32_t count = from->source->count;
        // One allocation holds the header, the pointer table and then the records. With 3 tiles
        // and 8-byte pointers the records start 24 bytes after the header. LegacyTileRecord must
        // fit in kTileBytes for this to hold.
        const uint64_t pointers = sizeof(LegacyTileSource) + sizeof(void*) * static_cast<uint64_t>(count);
        auto* source = static_cast<LegacyTileSource*>(MEMORY_ALLOC_CLEAR(pointers + kTileBytes * static_cast<uint64_t>(count)));
        source->count = count;
        auto* records = reinterpret_cast<LegacyTileRecord*>(reinterpret_cast<uint8_t*>(source) + pointers);
        for (int32_t i = 0; i < count; ++i) {
            records[i] = *from->source->Entries()[i];
            // The entries must lead to the new records; the old pointers would tie the copy to the
            // source element.
            source->Entries()[i] = &records[i];
        }
        to->source = source;
    }
    to->tileCount = from->tileCount;
    for (const CLegacyTileBlock* block = from->firstBlock; block != nullptr; block = block->next) {
        CLegacyTileBlock* copy = Layer_NewTileBlock();
        std::memcpy(copy->tiles, block->tiles, sizeof block->tiles);
        copy->used = block->used;
        // Each block is appended at the tail, so the copy keeps the source's block order.
        copy->prev = to->lastBlock;
        (to->lastBlock != nullptr ? to->lastBlock->next : to->firstBlock) = copy;
        to->lastBlock = copy;
        ++to->blockCount;
        // Set only when a block was copied; an element that has just its source table keeps the
        // default.
        to->runtimeBuilt = 1;
    }
    return to;
}

CLayerElement* CopyTilemap(const CLayerTilemapElement* from)
{
    CLayerTilemapElement* to = Layer_NewTilemapElement();
    to->tilesetIndex = from->tilesetIndex;
    to->x = from->x;
    to->y = from->y;
    to->width = from->width;
    to->height = from->height;
    to->frame = from->frame;
    // Multiplied in 64 bits. With no cells the copy still keeps the width and height.
    const int64_t count = static_cast<int64_t>(from->width) * from->height;
    if (count <= 0 || from->cells == nullptr) {
        return to;
    }
    to->cells = static_cast<uint32_t*>(MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(count) * 4));
    // Without memory the size drops to 0 by 0, so no cell is expected behind the null pointer.
    if (to->cells == nullptr) {
        to->width = 0;
        to->height = 0;
        return to;
    }
    // Either way the copy ends up with plain cell words in its own memory, even when the source
    // still points at encoded game data.
    if (Tilemap_CellsEncoded(from)) {
        Tilemap_DecodeCells(reinterpret_cast<const uint8_t*>(from->cells), from->encodedBytes, to->cells,
                            static_cast<int32_t>(count));
    } else {
        std::memcpy(to->cells, from->cells, static_cast<size_t>(count) * 4);
    }
    return to;
}

// The cast is unchecked, so the element must really be of the kind the given pool function hands
// out.
template <class Record>
CLayerElement* CopyPlain(const CLayerElement* from, Record* (*take)())
{
    Record* to = take();
    // The assignment below overwrites the whole record, links included, so the new record's own
    // next is saved and put back.
    CLayerElement* next = to->next;
    *to = *static_cast<const Record*>(from);
    to->next = next;
    // These would still point into the source's list and layer. The clip rectangle must go as
    // well, because returning an element frees it and two owners would free it twice.
    to->prev = nullptr;
    to->layer = nullptr;
    // Cleared so that the copy does not pass for built on the strength of the source's runtime
    // parts.
    to->runtimeBuilt = 0;
    to->uiElement = nullptr;
    to->clipRect = nullptr;
    return to;
}

CLayerElement* CopyElement(const CLayerElement* from)
{
    switch (from->type) {
    case LAYER_ELEMENT_BACKGROUND: {
        const auto* source = static_cast<const CLayerBackgroundElement*>(from);
        // A background without data is not copied at all.
        if (source->data == nullptr) {
            return nullptr;
        }
        CLayerBackgroundElement* to = Layer_NewBackgroundElement();
        // The copy gets a block of its own, so changing one background does not change the other.
        to->data = static_cast<CLayerBackgroundData*>(MEMORY_ALLOC(sizeof(CLayerBackgroundData)));
        *to->data = *source->data;
        return to;
    }
    case LAYER_ELEMENT_INSTANCE: {
        CLayerInstanceElement* to = Layer_NewInstanceElement();
        // Only the id is taken; the instance pointer stays at its default, so the copy is not tied
        // to the source room's instance.
        to->instanceId = static_cast<const CLayerInstanceElement*>(from)->instanceId;
        return to;
    }
    case LAYER_ELEMENT_OLD_TILEMAP:
        return CopyLegacyTiles(static_cast<const CLayerOldTilemapElement*>(from));
    case LAYER_ELEMENT_SPRITE: {
        const auto* source = static_cast<const CLayerSpriteElement*>(from);
        CLayerSpriteElement* to = Layer_NewSpriteElement();
        to->spriteIndex = source->spriteIndex;
        to->imageIndex = source->imageIndex;
        // Starts from the image index, not from the position the source had reached.
        to->headPosition = source->imageIndex;
        to->imageSpeed = source->imageSpeed;
        to->speedType = source->speedType;
        to->xscale = source->xscale;
        to->yscale = source->yscale;
        to->angle = source->angle;
        to->blend = source->blend;
        to->alpha = source->alpha;
        to->x = source->x;
        to->y = source->y;
        return to;
    }
    case LAYER_ELEMENT_TILEMAP:
        return CopyTilemap(static_cast<const CLayerTilemapElement*>(from));
    case LAYER_ELEMENT_PARTICLE:
        return CopyPlain(from, Layer_NewParticleSystemElement);
    case LAYER_ELEMENT_TILE:
        return CopyPlain(from, Layer_NewTileElement);
    case LAYER_ELEMENT_SEQUENCE: {
        auto* to = static_cast<CLayerSequenceElement*>(CopyPlain(from, Layer_NewSequenceElement));
        // The source's running instance is not shared: -1 marks that the copy has none, and no
        // changes are pending.
        to->instanceId = -1;
        to->changedMask = 0;
        return to;
    }
    case LAYER_ELEMENT_TEXT: {
        auto* to = static_cast<CLayerTextElement*>(CopyPlain(from, Layer_NewTextElement));
        // Text inside the game data can be shared, while text from elsewhere is duplicated so that
        // the copy does not depend on the source element.
        if (to->text != nullptr && !GameData_Contains(to->text)) {
            to->text = String_Duplicate(to->text);
        }
        return to;
    }
    default:
        return nullptr;  // waiting for removal, or unknown
    }
}

// Layer and element ids are taken over unchanged and no counter moves, so an id finds the
// counterpart in either room. The caller links the finished layer into the order.
CLayer* CopyLayer(CRoom* destination, const CLayer* from)
{
    CLayer* to = Layer_NewLayerRecord();
    to->id = from->id;
    to->depth = from->depth;
    to->kind = from->kind;
    to->x = from->x;
    to->y = from->y;
    to->hspeed = from->hspeed;
    to->vspeed = from->vspeed;
    to->visible = from->visible;
    to->dynamic = from->dynamic;
    CopyScripts(to, from);
    // The room keeps a list of its effect layers, and a copied layer with an effect object has to
    // be entered in it by id.
    if (to->effect.Kind() == KIND_OBJECT) {
        destination->AddEffectLayer(static_cast<uint32_t>(to->id));
    }
    to->effectInfo = LayerEffectInfo_Copy(from->effectInfo);
    // Names in the game data are shared; a name made at run time is duplicated.
    const bool shared = from->name == nullptr || GameData_Contains(from->name);
    to->name = shared ? from->name : String_Duplicate(from->name);
    for (const CLayerElement* element = from->elements.first; element != nullptr; element = element->next) {
        if (CLayerElement* copy = CopyElement(element)) {
            copy->id = element->id;
            copy->name = element->name;
            if (copy->type == LAYER_ELEMENT_TILEMAP && copy->name != nullptr && !GameData_Contains(copy->name) &&
                copy->name != from->name) {
                copy->name = String_Duplicate(copy->name);  // a read tilemap's own name
            }
            // Order and id must be in place before the insertion: order decides the position in
            // layers that are not of the room kind, and the id is the map key.
            copy->order = element->order;
            Layer_InsertElement(destination, to, copy, false);
        }
    }
    return to;
}

}  // namespace

bool Layer_BuildFromRoomData(CRoom* room, const DataWords& layerList)
{
    // Without a room there is nothing to fill, and this counts as success.
    if (room == nullptr) {
        return true;
    }
    if (!Layer_PoolsReady()) {
        Layer_InitPools();
    }
    DataReader reader("Room_Load");
    for (uint32_t i = 0; i < layerList.count && reader.Ok(); ++i) {
        CLayer* layer = ReadLayer(reader, room, layerList[i]);
        // Raises the floor to the highest id read, so layers made at run time get ids above those
        // of the room data.
        if (layer != nullptr && layer->id > Layer_GetIDFloor()) {
            Layer_SetIDFloor(layer->id);
        }
    }
    return reader.Ok();
}

void Layer_CopyRoomLayers(CRoom* destination, CRoom* source)
{
    if (destination == nullptr || source == nullptr) {
        return;
    }
    // The destination is emptied before the source is read, so the two must be different rooms.
    Layer_FreeAll(destination);
    destination->ClearEffectLayers();
    for (const CLayer* layer = source->firstLayer; layer != nullptr; layer = layer->next) {
        // Appending keeps the source's order exactly, also among layers of equal depth, where an
        // ordered insertion could place a layer differently.
        Layer_AppendToOrder(destination, CopyLayer(destination, layer));
    }
}
