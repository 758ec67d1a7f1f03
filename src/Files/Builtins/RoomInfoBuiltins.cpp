// room_get_info: the room's settings, views, layers with their elements and tile cells, and stored instances, as structs.
#include "Files/Builtins/RoomInfoBuiltins.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Support/GameData.h"

#include <string_view>
#include <vector>

namespace {

// Every key the structs use, interned into variable slots once.
constexpr const char* kKeyNames[] = {
    "width", "height", "persistent", "creationCode", "physicsWorld", "physicsGravityX", "physicsGravityY",
    "physicsPixToMeters", "enableViews", "clearViewportBackground", "views", "layers", "instances",
    "visible", "xview", "yview", "wview", "hview", "xport", "yport", "wport", "hport", "hborder", "vborder",
    "hspeed", "vspeed", "object", "cameraID",
    "id", "name", "depth", "xoffset", "yoffset", "beginScript", "endScript", "effect", "effectEnabled",
    "effectToBeEnabled", "shaderID", "effectInfo", "elements", "singleLayerOnly", "effectParams", "values",
    "type", "sprite_index", "htiled", "vtiled", "xscale", "yscale", "stretch", "blendColour", "blendAlpha",
    "image_index", "image_speed", "speed_type", "inst_id", "image_xscale", "image_yscale", "image_angle",
    "image_blend", "image_alpha", "x", "y", "data_mask", "tileset_index", "tiles", "ps", "angle", "blend", "alpha",
    "xo", "yo", "seq_id", "speedType", "head_position", "font_index", "xorigin", "yorigin", "origin", "text",
    "h_align", "v_align", "char_spacing", "line_spacing", "frame_width", "frame_height", "wrap", "wrap_mode",
    "object_index", "creation_code", "pre_creation_code", "colour",
};
// Taken from the table itself, so a name added to kKeyNames also gets a slot in g_KeyIds and a
// turn in the interning loop.
constexpr int32_t kKeyCount = static_cast<int32_t>(std::size(kKeyNames));

// Turns a key name into its position in kKeyNames while compiling, so the builders name keys by
// text and pay nothing for the search at run time. K("width") becomes 0 and K("persistent")
// becomes 2. The result is a table position, not a variable id: StructWriter maps it through
// g_KeyIds.
consteval int32_t K(std::string_view name)
{
    for (int32_t i = 0; i < kKeyCount; ++i) {
        if (name == kKeyNames[i]) {
            return i;
        }
    }
    // A throw can't be part of a constant expression, so a misspelt or unlisted key stops the
    // build here instead of failing at run time.
    throw "unknown room info key";
}

// Runs parallel to kKeyNames: slot k holds the variable id of name k. The zeros mean nothing until
// InternKeys has run.
int32_t g_KeyIds[kKeyCount] = {};
// Keeps the zeros that g_KeyIds starts with from being compared as if they were real ids on the
// first call.
bool g_KeysInterned = false;

// Has to run before a StructWriter setter is used, since the setters read g_KeyIds. Later calls
// cost one lookup: the first key stands for the whole table, which works because the ids are
// filled together in one pass.
void InternKeys()
{
    // The ids stay valid until the variable names are reset (a restart): then the first key is unknown again.
    if (g_KeysInterned && Code_Variable_FindAny(nullptr, kKeyNames[0]) == g_KeyIds[0]) {
        return;
    }
    // Refills every slot, not just the first, because after a reset none of the old ids can be
    // relied on.
    for (int32_t k = 0; k < kKeyCount; ++k) {
        g_KeyIds[k] = Code_Variable_FindOrAdd(nullptr, kKeyNames[k]);
    }
    g_KeysInterned = true;
}

// A view following a target from this id up follows an instance.
constexpr int32_t kFirstInstanceId = 100000;
// The follow target's high word: an instance reference tag, or the object tag.
constexpr uint64_t kFollowObjectTag = 0x1000000;
// The options after the room: views, instances, layers, elements, tiles (default on), live (off).
constexpr int kOptionCount = 6;

// A struct being filled: each setter adds one key with its kind.
class StructWriter {
public:
    // Creates the struct inside the holder and keeps only a pointer to it. The holder must stay
    // unreleased for as long as the writer is used.
    explicit StructWriter(RValue& holder) : m_object(Script_ReturnNewStruct(holder)) {}

    // The key in each setter is a position from K(), never a variable id, because it indexes
    // g_KeyIds directly.
    void Int(int32_t key, int64_t value) { m_object->AddIntById(g_KeyIds[key], value); }
    void Real(int32_t key, double value) { m_object->AddRealById(g_KeyIds[key], value); }
    void Bool(int32_t key, bool value) { m_object->AddBoolById(g_KeyIds[key], value); }
    // A null text is stored as an empty string, so callers can pass optional names straight
    // through.
    void String(int32_t key, const char* text) { m_object->AddStringById(g_KeyIds[key], text != nullptr ? text : ""); }
    void Ref(int32_t key, uint32_t tag, int32_t index) { m_object->AddRefById(g_KeyIds[key], tag, index); }
    void Int64(int32_t key, int64_t value) { m_object->AddInt64ById(g_KeyIds[key], value); }
    // Adds the value (an array or struct built in a holder) and releases the holder.
    void Take(int32_t key, RValue& holder)
    {
        // The value is added before the holder is released; the other way round, an already
        // released value would go into the struct. Callers must be done filling the holder by now.
        m_object->AddValueById(g_KeyIds[key], &holder);
        RValue_Free(&holder);
    }

private:
    // Borrowed from the holder given to the constructor; the writer has no destructor and releases
    // nothing.
    KVObjectBase* m_object;
};

// Appends the struct in holder to the array and releases the holder.
void PushTaken(RValue& array, RValue& holder)
{
    // Push first and free second, as in StructWriter::Take. A writer still pointing into the
    // holder must not be used after this call.
    Script_ArrayPush(array, holder);
    RValue_Free(&holder);
}

// A callable layer script gives its function index, anything else -1.
int64_t ScriptIndexOf(const RValue& value)
{
    // The callable test comes first because the function index is meaningful only for a callable
    // value; a layer without a script then reads as -1.
    return JS_IsCallable(&value) ? Method_GetFunctionIndex(&value) : -1;
}

// ReadOptions fills this by position, so the order of the fields is the order of the script
// arguments. The elements and tiles switches matter only when layers is on, because they are read
// while a layer is being built.
struct InfoOptions {
    bool views = true;
    bool instances = true;
    bool layers = true;
    bool elements = true;
    bool tiles = true;
    // Chooses which room ChooseRoom returns; it doesn't change which keys are written.
    bool live = false;
};

// A null view still gives a full struct, built from a default RoomView. That way the views array
// keeps one entry per slot and its index stays the view number.
void BuildView(RValue& holder, const RoomView* view)
{
    // Declared outside the conditional so that it outlives the reference v, which may be bound to
    // it.
    const RoomView empty;
    const RoomView& v = view != nullptr ? *view : empty;
    StructWriter s(holder);
    s.Bool(K("visible"), v.visible);
    s.Real(K("xview"), v.x);
    s.Real(K("yview"), v.y);
    s.Real(K("wview"), v.width);
    s.Real(K("hview"), v.height);
    s.Int(K("xport"), v.portX);
    s.Int(K("yport"), v.portY);
    s.Int(K("wport"), v.portWidth);
    s.Int(K("hport"), v.portHeight);
    s.Int(K("hborder"), v.borderX);
    s.Int(K("vborder"), v.borderY);
    s.Int(K("hspeed"), v.speedX);
    s.Int(K("vspeed"), v.speedY);
    // The size of the id decides the tag: 100005 is tagged as an instance, while 7, or a negative
    // value, gets the object tag.
    const uint64_t tag = v.followedObject >= kFirstInstanceId ? uint64_t{INSTANCE_REF_TAG} : kFollowObjectTag;
    // The tag fills the high 32 bits and the id the low 32, so object 7 gives 0x0100000000000007.
    // The cast to uint32_t matters for negative ids: without it, sign extension of -1 would set
    // all the high bits and wipe out the tag.
    s.Int64(K("object"), static_cast<int64_t>((tag << 32) | static_cast<uint32_t>(v.followedObject)));
    s.Int(K("cameraID"), v.cameraId);
}

// Tile cells as int64 words in row order: decoded from the game data (bounded by the cell count and the
// encoded bytes, the element keeps its encoded cells) or copied from a run-time array.
void BuildTiles(RValue& holder, const CLayerTilemapElement& tilemap)
{
    // Multiplied in 64 bits because two valid int32 sizes can overflow: 100000 by 100000 is
    // 10000000000 cells. A zero or negative side counts as no cells.
    const int64_t cells = tilemap.width > 0 && tilemap.height > 0 ? int64_t{tilemap.width} * tilemap.height : 0;
    // A cell count that doesn't fit in int32 becomes 0, so the script gets an empty array instead
    // of a truncated count.
    const int32_t count = cells <= INT32_MAX ? static_cast<int32_t>(cells) : 0;
    // Starts at zero, so a tilemap without cell data still reports width times height cells, each
    // of them 0.
    std::vector<uint32_t> words(static_cast<size_t>(count), 0u);
    if (tilemap.cells != nullptr && count > 0) {
        // The address tells the two storage forms apart: cells inside the loaded game data are
        // encoded and need decoding, while cells elsewhere are plain words. Copying the encoded
        // form directly would read bytes that aren't laid out as one word per cell.
        if (GameData_Contains(tilemap.cells)) {
            Tilemap_DecodeCells(reinterpret_cast<const uint8_t*>(tilemap.cells), tilemap.encodedBytes, words.data(), count);
        } else {
            // Reads exactly count words, so a run-time array must hold at least width times height
            // cells.
            std::copy(tilemap.cells, tilemap.cells + count, words.begin());
        }
    }
    RefArray* array = Script_ReturnNewArray(holder, count);
    if (array == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // The words are unsigned, so widening keeps them positive: 0x80000000 becomes 2147483648
        // and not a negative number.
        array->elements[i] = RValue_MakeInt64(static_cast<int64_t>(words[static_cast<size_t>(i)]));
    }
    // The slots were written directly and not pushed, so the length is set by hand, after every
    // slot holds a value.
    array->length = count;
}

// Works with an element that has no data record: a value-initialised one stands in, and the script
// finds the same keys either way.
void BuildBackground(StructWriter& s, const CLayerBackgroundElement& e)
{
    const CLayerBackgroundData empty{};
    const CLayerBackgroundData& d = e.data != nullptr ? *e.data : empty;
    s.Bool(K("visible"), d.visible != 0);
    s.Ref(K("sprite_index"), Asset_RefTag(ASSET_TYPE_SPRITE), d.spriteIndex);
    s.Bool(K("htiled"), d.htiled != 0);
    s.Bool(K("vtiled"), d.vtiled != 0);
    s.Real(K("xscale"), d.xscale);
    s.Real(K("yscale"), d.yscale);
    s.Bool(K("stretch"), d.stretch != 0);
    s.Int(K("blendColour"), d.blend);
    s.Real(K("blendAlpha"), d.alpha);
    s.Real(K("image_index"), d.imageIndex);
    s.Real(K("image_speed"), d.imageSpeed);
    s.Int(K("speed_type"), d.speedType);
}

// Scale, blend and alpha go under the image_ keys here, while a background uses xscale,
// blendColour and blendAlpha. Scripts see those names, so the two builders can't simply be merged.
void BuildSprite(StructWriter& s, const CLayerSpriteElement& e)
{
    s.Ref(K("sprite_index"), Asset_RefTag(ASSET_TYPE_SPRITE), e.spriteIndex);
    s.Real(K("image_index"), e.imageIndex);
    s.Real(K("image_speed"), e.imageSpeed);
    s.Int(K("speed_type"), e.speedType);
    s.Real(K("image_xscale"), e.xscale);
    s.Real(K("image_yscale"), e.yscale);
    s.Real(K("image_angle"), e.angle);
    s.Int(K("image_blend"), e.blend);
    s.Real(K("image_alpha"), e.alpha);
    s.Real(K("x"), e.x);
    s.Real(K("y"), e.y);
}

// The placement, size and tileset are written in all cases; the tiles flag controls just the cell
// array, which is the costly part for a large map.
void BuildTilemap(StructWriter& s, const CLayerTilemapElement& e, bool tiles)
{
    s.Real(K("x"), e.x);
    s.Real(K("y"), e.y);
    s.Int(K("width"), e.width);
    s.Int(K("height"), e.height);
    s.Int(K("data_mask"), e.mask);
    s.Ref(K("tileset_index"), Asset_RefTag(ASSET_TYPE_TILESET), e.tilesetIndex);
    // With the option off the key is left out altogether, so a script can tell "not asked for"
    // from an empty tilemap.
    if (tiles) {
        RValue holder = RValue_MakeUndefined();
        BuildTiles(holder, e);
        s.Take(K("tiles"), holder);
    }
}

void BuildParticle(StructWriter& s, const CLayerParticleElement& e)
{
    s.Real(K("x"), e.x);
    s.Real(K("y"), e.y);
    s.Ref(K("ps"), Asset_RefTag(ASSET_TYPE_PARTICLE_SYSTEM), e.systemIndex);
    s.Real(K("xscale"), e.xscale);
    s.Real(K("yscale"), e.yscale);
    s.Real(K("angle"), e.angle);
    s.Int(K("blend"), e.blend);
    s.Real(K("alpha"), e.alpha);
}

void BuildTile(StructWriter& s, const CLayerTileElement& e)
{
    s.Bool(K("visible"), e.visible != 0);
    s.Ref(K("sprite_index"), Asset_RefTag(ASSET_TYPE_SPRITE), e.spriteIndex);
    s.Real(K("x"), e.x);
    s.Real(K("y"), e.y);
    s.Int(K("width"), e.width);
    s.Int(K("height"), e.height);
    s.Real(K("image_xscale"), e.xscale);
    s.Real(K("image_yscale"), e.yscale);
    s.Real(K("image_angle"), e.reserved);
    s.Int(K("image_blend"), e.blend);
    s.Int(K("image_alpha"), Real_ToInt32Truncated(e.alpha));
    s.Int(K("xo"), e.left);
    s.Int(K("yo"), e.top);
}

// Alpha, position and head position are truncated to integers here, whereas BuildSprite and
// BuildText write their positions and alpha as reals.
void BuildSequence(StructWriter& s, const CLayerSequenceElement& e)
{
    s.Ref(K("seq_id"), Asset_RefTag(ASSET_TYPE_SEQUENCE), e.sequenceIndex);
    s.Real(K("image_speed"), e.speedScale);
    // This is the key "speedType", a different entry in kKeyNames from the "speed_type" that
    // backgrounds and sprites use.
    s.Int(K("speedType"), e.speedType);
    s.Real(K("image_xscale"), e.xscale);
    s.Real(K("image_yscale"), e.yscale);
    s.Real(K("image_angle"), e.angle);
    s.Int(K("image_blend"), e.blend);
    s.Int(K("image_alpha"), Real_ToInt32Truncated(e.alpha));
    // The fraction is dropped, so a sequence at 12.75 is reported at 12.
    s.Int(K("x"), Real_ToInt32Truncated(e.x));
    s.Int(K("y"), Real_ToInt32Truncated(e.y));
    s.Int(K("head_position"), Real_ToInt32Truncated(e.headPosition));
}

void BuildText(StructWriter& s, const CLayerTextElement& e)
{
    s.Real(K("x"), e.x);
    s.Real(K("y"), e.y);
    s.Ref(K("font_index"), Asset_RefTag(ASSET_TYPE_FONT), e.font);
    s.Real(K("xscale"), e.xscale);
    s.Real(K("yscale"), e.yscale);
    s.Real(K("angle"), e.angle);
    s.Int(K("blend"), e.blend);
    s.Real(K("alpha"), e.alpha);
    s.Real(K("xorigin"), e.xorigin);
    s.Real(K("yorigin"), e.yorigin);
    s.Int(K("origin"), e.origin);
    // An element without text is reported with an empty string through StructWriter::String, so
    // the key is present either way.
    s.String(K("text"), e.text);
    s.Int(K("h_align"), e.halign);
    s.Int(K("v_align"), e.valign);
    s.Real(K("char_spacing"), e.charSpacing);
    s.Real(K("line_spacing"), e.lineSpacing);
    s.Real(K("frame_width"), e.frameWidth);
    s.Real(K("frame_height"), e.frameHeight);
    s.Bool(K("wrap"), e.wrap != 0);
    s.Int(K("wrap_mode"), e.wrapMode);
}

// Writes the keys that all elements share, then hands the same writer to the builder for the
// element's kind, so the kind's own keys land in the same flat struct and not in a nested one.
void BuildElement(RValue& holder, const CLayerElement* element, bool tiles)
{
    StructWriter s(holder);
    // An unnamed element has no name key at all, unlike a layer, whose null name becomes an empty
    // string.
    if (element->name != nullptr) {
        s.String(K("name"), element->name);
    }
    // The kind picks the static_cast below, and nothing checks that cast. Each case must therefore
    // name the class that belongs to its kind, or the builder reads fields that aren't there.
    const int32_t kind = LayerElement_Kind(element);
    s.Int(K("id"), element->id);
    s.Int(K("type"), kind);
    switch (kind) {
    case LAYER_ELEMENT_BACKGROUND:
        BuildBackground(s, *static_cast<const CLayerBackgroundElement*>(element));
        break;
    case LAYER_ELEMENT_INSTANCE:
        s.Ref(K("inst_id"), INSTANCE_REF_TAG, static_cast<const CLayerInstanceElement*>(element)->instanceId);
        break;
    case LAYER_ELEMENT_SPRITE:
        BuildSprite(s, *static_cast<const CLayerSpriteElement*>(element));
        break;
    case LAYER_ELEMENT_TILEMAP:
        BuildTilemap(s, *static_cast<const CLayerTilemapElement*>(element), tiles);
        break;
    case LAYER_ELEMENT_PARTICLE:
        BuildParticle(s, *static_cast<const CLayerParticleElement*>(element));
        break;
    case LAYER_ELEMENT_TILE:
        BuildTile(s, *static_cast<const CLayerTileElement*>(element));
        break;
    case LAYER_ELEMENT_SEQUENCE:
        BuildSequence(s, *static_cast<const CLayerSequenceElement*>(element));
        break;
    case LAYER_ELEMENT_TEXT:
        BuildText(s, *static_cast<const CLayerTextElement*>(element));
        break;
    // A kind without a case is still listed, with its id, its type and its name if it has one.
    default:
        break;
    }
}

// One parameter's values by its kind; an unknown kind gives real zeros.
RValue ParamValue(const LayerEffectParam& param, int32_t i)
{
    // Reads element i of an untyped array whose real type is given by kind. The caller must make
    // sure that values isn't null and that i is below the count; strings are handled by
    // BuildEffectInfo before it gets here.
    switch (param.kind) {
    case LAYER_EFFECT_FLOAT:
        return RValue_MakeReal(static_cast<const float*>(param.values)[i]);
    case LAYER_EFFECT_INT:
        return RValue_MakeInt32(static_cast<const int32_t*>(param.values)[i]);
    case LAYER_EFFECT_BOOL:
        return RValue_MakeBool(static_cast<const uint8_t*>(param.values)[i] != 0);
    default:
        return RValue_MakeReal(0.0);
    }
}

// Builds three levels: the effect struct, its effectParams array with one struct per parameter,
// and in each of those a values array. Every inner level is finished and moved into its parent
// before the parent itself is moved.
void BuildEffectInfo(RValue& holder, const LayerEffectInfo& info)
{
    StructWriter s(holder);
    s.String(K("name"), info.typeName);
    s.Bool(K("singleLayerOnly"), info.flag != 0);
    RValue params = RValue_MakeUndefined();
    Script_ReturnNewArray(params);
    for (int32_t p = 0; p < info.paramCount; ++p) {
        const LayerEffectParam& param = info.params[p];
        RValue paramHolder = RValue_MakeUndefined();
        StructWriter ps(paramHolder);
        ps.String(K("name"), param.name);
        RValue values = RValue_MakeUndefined();
        Script_ReturnNewArray(values);
        // The null test sits in the loop condition, so a parameter without stored values still
        // gets its struct, with an empty values array.
        for (int32_t i = 0; param.values != nullptr && i < param.count; ++i) {
            RValue value = RValue_MakeUndefined();
            // Strings are built in place with RValue_InitString, with null entries turned into
            // empty strings; the numeric kinds are returned by value from ParamValue.
            if (param.kind == LAYER_EFFECT_STRING) {
                const char* text = static_cast<const char* const*>(param.values)[i];
                RValue_InitString(&value, text != nullptr ? text : "");
            } else {
                value = ParamValue(param, i);
            }
            Script_ArrayPush(values, value);
            // Released on every pass, after the push, because the holder is a fresh one each time
            // round.
            RValue_Free(&value);
        }
        // The values must go into the parameter struct before PushTaken releases paramHolder,
        // since the writer points into that holder.
        ps.Take(K("values"), values);
        PushTaken(params, paramHolder);
    }
    s.Take(K("effectParams"), params);
}

// Writes the layer's own settings, then the optional effect details, then the elements in list
// order. The elements come last so that turning them off is a plain early return.
void BuildLayer(RValue& holder, const CLayer* layer, const InfoOptions& options)
{
    StructWriter s(holder);
    s.Int(K("id"), layer->id);
    s.String(K("name"), layer->name);
    s.Int(K("depth"), layer->depth);
    s.Real(K("xoffset"), layer->x);
    s.Real(K("yoffset"), layer->y);
    s.Real(K("hspeed"), layer->hspeed);
    s.Real(K("vspeed"), layer->vspeed);
    s.Bool(K("visible"), layer->visible != 0);
    s.Int(K("beginScript"), ScriptIndexOf(layer->beginScript));
    s.Int(K("endScript"), ScriptIndexOf(layer->endScript));
    s.Int(K("effect"), ScriptIndexOf(layer->effect));
    // The names cross over here: the key effectEnabled comes from the field effectActive, and the
    // key effectToBeEnabled from the field effectEnabled. Matching them up by name would swap the
    // two states for scripts.
    s.Bool(K("effectEnabled"), layer->effectActive != 0);
    s.Bool(K("effectToBeEnabled"), layer->effectEnabled != 0);
    s.Ref(K("shaderID"), Asset_RefTag(ASSET_TYPE_SHADER), layer->shader);
    // A layer without effect details has no effectInfo key, so scripts need to test for it before
    // reading it.
    if (layer->effectInfo != nullptr) {
        RValue info = RValue_MakeUndefined();
        BuildEffectInfo(info, *layer->effectInfo);
        s.Take(K("effectInfo"), info);
    }
    // Leaves out the elements key entirely; the tiles option has no effect in this case.
    if (!options.elements) {
        return;
    }
    RValue elements = RValue_MakeUndefined();
    Script_ReturnNewArray(elements);
    for (const CLayerElement* e = layer->elements.first; e != nullptr; e = e->next) {
        RValue element = RValue_MakeUndefined();
        BuildElement(element, e, options.tiles);
        PushTaken(elements, element);
    }
    s.Take(K("elements"), elements);
}

// Reports a stored record, not a running instance. The object is given by name although the key is
// object_index, and the id is a tagged instance reference.
void BuildInstance(RValue& holder, const RoomInstanceRecord& record)
{
    StructWriter s(holder);
    s.Int(K("x"), record.x);
    s.Int(K("y"), record.y);
    // A record whose object has no definition names it "<undefined>".
    s.String(K("object_index"), Object_GetName(record.objectIndex));
    s.Int(K("creation_code"), Room_CodePositionId(record.creationCode));
    s.Int(K("pre_creation_code"), Room_CodePositionId(record.preCreationCode));
    s.Real(K("xscale"), record.xscale);
    s.Real(K("yscale"), record.yscale);
    s.Real(K("image_speed"), record.imageSpeed);
    s.Int(K("image_index"), record.imageIndex);
    s.Int(K("colour"), record.colour);
    s.Real(K("angle"), record.angle);
    s.Ref(K("id"), INSTANCE_REF_TAG, record.id);
}

// Option i is read from args[i + 1], because args[0] is the room. With arguments (room, undefined,
// false) argc is 3: views keeps its default of true, instances becomes false and the remaining
// four keep their defaults.
InfoOptions ReadOptions(int argc, RValue* args)
{
    // These defaults apply to script calls and must agree in order with the fields of InfoOptions,
    // which the return statement fills by position.
    bool values[kOptionCount] = {true, true, true, true, true, false};
    // Both limits are needed: the first ignores surplus arguments, the second stops before
    // arguments that weren't passed.
    for (int i = 0; i < kOptionCount && i + 1 < argc; ++i) {
        if (args[i + 1].Kind() != KIND_UNDEFINED) {
            values[i] = KVGetBool(args, i + 1);
        }
    }
    return InfoOptions{values[0], values[1], values[2], values[3], values[4], values[5]};
}

// Without live, the room comes from Room_Get. With live, the running room is tried first, then a
// kept live room for that index, and Room_Get is the fallback, so asking for live data never fails
// just because there is none.
CRoom* ChooseRoom(int32_t index, bool live)
{
    if (!live) {
        return Room_Get(index);
    }
    // The pointer is tested as well as the index, so a matching index without a running room falls
    // through to the lookups below.
    if (index == Run_GetCurrentRoomIndex() && Run_CurrentRoom != nullptr) {
        return Run_CurrentRoom;
    }
    CRoom* kept = Run_GetLiveRoom(index);
    return kept != nullptr ? kept : Room_Get(index);
}

}  // namespace

BUILTIN_FUNCTION(F_RoomGetInfo)
{
    const int32_t index = KVGetRef(args, 0, Asset_RefTag(ASSET_TYPE_ROOM), Room_Count(), nullptr, false, false);
    const InfoOptions options = ReadOptions(argc, args);
    CRoom* room = ChooseRoom(index, options.live);
    // Returns with the result untouched, and before any key is interned or struct created.
    if (room == nullptr) {
        return;
    }
    // Must come before the first setter call below, since the setters look up their ids in
    // g_KeyIds.
    InternKeys();
    // The outer struct is built straight in the result; the nested arrays go through local holders
    // that Take releases.
    StructWriter s(result);
    s.Int(K("width"), room->width);
    s.Int(K("height"), room->height);
    s.Bool(K("persistent"), room->persistent);
    s.Int(K("creationCode"), Room_CodeBlockId(room->creationCode));
    s.Bool(K("physicsWorld"), room->physicsWorldEnabled);
    s.Int(K("physicsGravityX"), room->physicsGravityX);
    s.Int(K("physicsGravityY"), room->physicsGravityY);
    s.Real(K("physicsPixToMeters"), room->physicsPixelsToMetres);
    s.Bool(K("enableViews"), room->viewsEnabled);
    s.Bool(K("clearViewportBackground"), room->clearViewportBackground);
    if (options.views) {
        RValue views = RValue_MakeUndefined();
        Script_ReturnNewArray(views, ROOM_VIEW_COUNT);
        // Visits every slot, null ones included, in slot order, so views[3] in the script is view
        // 3 of the room.
        for (const RoomView* view : room->views) {
            RValue holder = RValue_MakeUndefined();
            BuildView(holder, view);
            PushTaken(views, holder);
        }
        s.Take(K("views"), views);
    }
    if (options.layers) {
        RValue layers = RValue_MakeUndefined();
        Script_ReturnNewArray(layers);
        for (const CLayer* layer = room->firstLayer; layer != nullptr; layer = layer->next) {
            RValue holder = RValue_MakeUndefined();
            BuildLayer(holder, layer, options);
            PushTaken(layers, holder);
        }
        s.Take(K("layers"), layers);
    }
    if (options.instances) {
        RValue instances = RValue_MakeUndefined();
        Script_ReturnNewArray(instances);
        // The bound keeps i below the record count, which the dereference in the body depends on.
        for (int64_t i = 0; i < room->GetInstanceRecordCount(); ++i) {
            RValue holder = RValue_MakeUndefined();
            BuildInstance(holder, *room->GetInstanceRecord(i));
            PushTaken(instances, holder);
        }
        s.Take(K("instances"), instances);
    }
}
