// UILayerElementStructs: the keys, defaults and errors of element structs, and their writers.
#include "UILayers/UILayerElementStructs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Font/Font_Main.h"
#include "Files/Object/CObject.h"
#include "Files/Room/Room.h"
#include "Files/Sequence/SequenceTable.h"
#include "UILayers/FlexPanelArgs.h"
#include "UILayers/UILayerContainer.h"
#include "UILayers/UILayerInstance.h"
#include "UILayers/UILayerSequenceGraphic.h"
#include "UILayers/UILayerSpriteGraphic.h"
#include "UILayers/UILayerTextItem.h"

using namespace td::uilayer;

namespace {

// Reference type tags of the asset keys.
constexpr uint32_t kObjectRefTag = 0x01000000;
constexpr uint32_t kSpriteRefTag = 0x01000001;
constexpr uint32_t kFontRefTag = 0x01000006;
constexpr uint32_t kSequenceRefTag = 0x01000009;

// The order carries meaning twice. Each entry must stand at the same position as its name in
// kKeyNames, and the seven keys starting at E_SEQUENCE_OFFSET_X and at E_SPRITE_OFFSET_X must keep
// the same sequence, because the shared graphic reader and writer reach them by adding 0 to 6 to
// the first. E_COUNT stays last, since it sizes the table.
enum Key {
    E_TYPE, E_ELEMENT_ID, E_ELEMENT_ORDER, E_FLEX_VISIBLE, E_FLEX_ANCHOR, E_FLEX_STRETCH_WIDTH, E_FLEX_STRETCH_HEIGHT,
    E_FLEX_TILE_HORIZONTAL, E_FLEX_TILE_VERTICAL, E_FLEX_KEEP_ASPECT, E_INSTANCE_OBJECT_INDEX, E_INSTANCE_ID,
    E_INSTANCE_VARIABLES, E_INSTANCE_OFFSET_X, E_INSTANCE_OFFSET_Y, E_INSTANCE_SCALE_X, E_INSTANCE_SCALE_Y,
    E_INSTANCE_IMAGE_SPEED, E_INSTANCE_IMAGE_INDEX, E_INSTANCE_COLOUR, E_INSTANCE_ANGLE, E_SEQUENCE_INDEX,
    E_SEQUENCE_OFFSET_X, E_SEQUENCE_OFFSET_Y, E_SEQUENCE_SCALE_X, E_SEQUENCE_SCALE_Y, E_SEQUENCE_COLOUR,
    E_SEQUENCE_IMAGE_SPEED, E_SEQUENCE_SPEED_TYPE, E_SEQUENCE_HEAD_POSITION, E_SEQUENCE_ANGLE, E_SPRITE_INDEX,
    E_SPRITE_OFFSET_X, E_SPRITE_OFFSET_Y, E_SPRITE_SCALE_X, E_SPRITE_SCALE_Y, E_SPRITE_COLOUR, E_SPRITE_IMAGE_SPEED,
    E_SPRITE_SPEED_TYPE, E_SPRITE_IMAGE_INDEX, E_SPRITE_ANGLE, E_TEXT_FONT_INDEX, E_TEXT_OFFSET_X, E_TEXT_OFFSET_Y,
    E_TEXT_SCALE_X, E_TEXT_SCALE_Y, E_TEXT_ANGLE, E_TEXT_COLOUR, E_TEXT_ORIGIN_X, E_TEXT_ORIGIN_Y, E_TEXT_ORIGIN,
    E_TEXT_TEXT, E_TEXT_ALIGNMENT, E_TEXT_CHARACTER_SPACING, E_TEXT_LINE_SPACING, E_TEXT_PARAGRAPH_SPACING,
    E_TEXT_FRAME_WIDTH, E_TEXT_FRAME_HEIGHT, E_TEXT_WRAP, E_TEXT_WRAP_MODE, E_COUNT
};

// These are the names scripts use, in Key order. A missing name would still compile: the later
// names would shift by one and the last slot would be null.
constexpr const char* kKeyNames[E_COUNT] = {
    "type", "elementId", "elementOrder", "flexVisible", "flexAnchor", "flexStretchWidth", "flexStretchHeight",
    "flexTileHorizontal", "flexTileVertical", "flexStretchKeepAspect", "instanceObjectIndex", "instanceId",
    "instanceVariables", "instanceOffsetX", "instanceOffsetY", "instanceScaleX", "instanceScaleY",
    "instanceImageSpeed", "instanceImageIndex", "instanceColour", "instanceAngle", "sequenceIndex",
    "sequenceOffsetX", "sequenceOffsetY", "sequenceScaleX", "sequenceScaleY", "sequenceColour",
    "sequenceImageSpeed", "sequenceSpeedType", "sequenceHeadPosition", "sequenceAngle", "spriteIndex",
    "spriteOffsetX", "spriteOffsetY", "spriteScaleX", "spriteScaleY", "spriteColour", "spriteImageSpeed",
    "spriteSpeedType", "spriteImageIndex", "spriteAngle", "textFontIndex", "textOffsetX", "textOffsetY",
    "textScaleX", "textScaleY", "textAngle", "textColour", "textOriginX", "textOriginY", "textOrigin", "textText",
    "textAlignment", "textCharacterSpacing", "textLineSpacing", "textParagraphSpacing", "textFrameWidth",
    "textFrameHeight", "textWrap", "textWrapMode"};

// Indexed by Key, it gives the variable id under which a struct stores that key. Reading and
// writing both go through these ids, so a key cannot be spelled differently in the two directions.
FlexKeyIds g_Keys(kKeyNames, E_COUNT);

int32_t Id(Key key)
{
    return g_Keys[key];
}

// One struct being read: its object and the keys taken so far.
struct Reading {
    KVObjectBase* object;
    // Ids of the keys that were found. ReadEntry compares the struct's variables with this list
    // afterwards, and whatever is not in it is reported as unknown.
    std::vector<int32_t> used;
    // Set by a missing required key or a bad anchor name. The readers still run to their end and
    // only then give null instead of an element.
    bool failed = false;

    // Asking for a key is also what makes it a known one. A key that is accepted but not used must
    // therefore still be taken, or ReadEntry reports it.
    RValue* Take(Key key)
    {
        RValue* value = object->FindVar(Id(key));
        if (value != nullptr) used.push_back(Id(key));
        return value;
    }
    // The fallback stands in only for an absent key. A key that is present goes through the
    // conversion, whatever kind of value it holds, and the same is true of Real and Bool.
    int32_t Int(Key key, int32_t fallback)
    {
        RValue* v = Take(key);
        return v != nullptr ? KVGetInt32(v, 0) : fallback;
    }
    float Real(Key key, float fallback)
    {
        RValue* v = Take(key);
        return v != nullptr ? static_cast<float>(KVGetReal(v, 0)) : fallback;
    }
    bool Bool(Key key, bool fallback)
    {
        RValue* v = Take(key);
        return v != nullptr ? KVGetBool(v, 0) : fallback;
    }
    // A required key: missing, it raises and the entry fails (the first missing key is reported).
    RValue* Required(Key key)
    {
        RValue* v = Take(key);
        // The test of failed also keeps this quiet after a bad anchor name, which has already
        // raised its own error.
        if (v == nullptr && !failed) {
            VM_Error("Required key '%s' missing in flexpanel struct", kKeyNames[key]);
            failed = true;
        }
        return v;
    }
};

// Runs before the type is looked at, so the flex keys, tiling included, are accepted on each of
// the four kinds even where a kind makes no use of them.
ElementFlexProperties ReadFlex(Reading& r)
{
    ElementFlexProperties flex;
    flex.visible = r.Bool(E_FLEX_VISIBLE, true);
    // Without the key, the anchor keeps the default that ElementFlexProperties gives it.
    if (RValue* anchor = r.Take(E_FLEX_ANCHOR)) {
        const int32_t value = UILayer_AnchorFromName(KVGetString(anchor, 0));
        // UILayer_AnchorFromName has raised the error by now, so only the failure is recorded
        // here.
        if (value < 0) r.failed = true;
        else flex.anchor = static_cast<uint32_t>(value);
    }
    flex.stretchWidth = r.Bool(E_FLEX_STRETCH_WIDTH, false);
    flex.stretchHeight = r.Bool(E_FLEX_STRETCH_HEIGHT, false);
    flex.tileHorizontal = r.Bool(E_FLEX_TILE_HORIZONTAL, false);
    flex.tileVertical = r.Bool(E_FLEX_TILE_VERTICAL, false);
    flex.keepAspect = r.Bool(E_FLEX_KEEP_ASPECT, false);
    return flex;
}

std::unique_ptr<UILayerElement> ReadInstance(Reading& r, const ElementFlexProperties& flex, int32_t order)
{
    InstanceData d;
    d.flex = flex;
    d.order = order;
    if (RValue* object = r.Required(E_INSTANCE_OBJECT_INDEX)) {
        d.objectIndex = KVGetRefUnbounded(object, 0, kObjectRefTag, Object_Exists, false, false);
    }
    // A value that is not a struct is passed over without an error. Its key still counts as taken,
    // so it is not reported as unknown either.
    if (RValue* variables = r.Take(E_INSTANCE_VARIABLES); variables != nullptr && variables->Kind() == KIND_OBJECT &&
                                                             variables->obj != nullptr) {
        RValue copy = RValue_MakeUndefined();
        // The element gets a struct of its own instead of the script's, so keys the script adds to
        // its struct later do not appear in the element. The root is added before the temporary
        // value is freed, because after that only a plain pointer refers to the new struct.
        d.instanceVariables = Struct_Create(&copy);
        UILayer_CopyVariables(d.instanceVariables, variables->obj);
        GC_AddRoot(d.instanceVariables);
        RValue_Free(&copy);
    }
    d.x = r.Real(E_INSTANCE_OFFSET_X, 0.0f);
    d.y = r.Real(E_INSTANCE_OFFSET_Y, 0.0f);
    d.scaleX = r.Real(E_INSTANCE_SCALE_X, 1.0f);
    d.scaleY = r.Real(E_INSTANCE_SCALE_Y, 1.0f);
    d.imageSpeed = r.Real(E_INSTANCE_IMAGE_SPEED, 1.0f);
    d.imageIndex = r.Real(E_INSTANCE_IMAGE_INDEX, 1.0f);
    d.colour = static_cast<uint32_t>(r.Int(E_INSTANCE_COLOUR, 0));
    d.angle = r.Real(E_INSTANCE_ANGLE, 0.0f);
    r.Take(E_INSTANCE_ID);  // a struct-made element always takes a new id
    auto element = std::make_unique<UILayerInstance>(d);  // owns the variables from here
    // The element is built even after a failure and then dropped here, so the variables it took
    // over go with it. Returning earlier, once the root has been added, would leave that root
    // behind.
    return r.failed ? nullptr : std::move(element);
}

// Data needs the seven shared fields under these names. With E_SPRITE_OFFSET_X as first, first + 4
// is E_SPRITE_COLOUR and first + 6 is E_SPRITE_SPEED_TYPE. WriteGraphicCommon uses the same steps,
// so the two must change together.
template <class Data>
void ReadGraphicCommon(Reading& r, Data& d, Key first)
{
    // first is the offset x key; the keys follow in table order.
    d.x = r.Real(first, 0.0f);
    d.y = r.Real(static_cast<Key>(first + 1), 0.0f);
    d.scaleX = r.Real(static_cast<Key>(first + 2), 1.0f);
    d.scaleY = r.Real(static_cast<Key>(first + 3), 1.0f);
    // Colours travel as signed integers and keep their bits in the cast: -1 becomes 0xFFFFFFFF.
    d.colour = static_cast<uint32_t>(r.Int(static_cast<Key>(first + 4), 0));
    d.imageSpeed = r.Real(static_cast<Key>(first + 5), 1.0f);
    d.speedType = r.Int(static_cast<Key>(first + 6), 0);
}

std::unique_ptr<UILayerElement> ReadSequence(Reading& r, const ElementFlexProperties& flex, int32_t order)
{
    SequenceGraphicData d;
    d.flex = flex;
    d.order = order;
    if (RValue* index = r.Required(E_SEQUENCE_INDEX)) {
        d.sequenceIndex = KVGetRef(index, 0, kSequenceRefTag, SequenceTable_Count(), nullptr, false, false);
    }
    ReadGraphicCommon(r, d, E_SEQUENCE_OFFSET_X);
    d.headPosition = r.Real(E_SEQUENCE_HEAD_POSITION, 0.0f);
    d.angle = r.Real(E_SEQUENCE_ANGLE, 0.0f);
    // Unlike the instance reader, nothing has been acquired before this point, so a failed entry
    // can skip making the element.
    return r.failed ? nullptr : std::make_unique<UILayerSequenceGraphic>(d);
}

std::unique_ptr<UILayerElement> ReadSprite(Reading& r, const ElementFlexProperties& flex, int32_t order)
{
    SpriteGraphicData d;
    d.flex = flex;
    d.order = order;
    if (RValue* index = r.Required(E_SPRITE_INDEX)) {
        d.spriteIndex = KVGetRef(index, 0, kSpriteRefTag, Sprite_Count(), nullptr, false, false);
    }
    ReadGraphicCommon(r, d, E_SPRITE_OFFSET_X);
    d.imageIndex = r.Real(E_SPRITE_IMAGE_INDEX, 0.0f);
    d.angle = r.Real(E_SPRITE_ANGLE, 0.0f);
    return r.failed ? nullptr : std::make_unique<UILayerSpriteGraphic>(d);
}

std::unique_ptr<UILayerElement> ReadText(Reading& r, const ElementFlexProperties& flex, int32_t order)
{
    TextItemData d;
    d.flex = flex;
    d.order = order;
    if (RValue* font = r.Required(E_TEXT_FONT_INDEX)) {
        d.fontIndex = KVGetRefUnbounded(font, 0, kFontRefTag, Font_Exists, false, false);
    }
    d.x = r.Real(E_TEXT_OFFSET_X, 0.0f);
    d.y = r.Real(E_TEXT_OFFSET_Y, 0.0f);
    d.scaleX = r.Real(E_TEXT_SCALE_X, 1.0f);
    d.scaleY = r.Real(E_TEXT_SCALE_Y, 1.0f);
    d.angle = r.Real(E_TEXT_ANGLE, 0.0f);
    d.colour = static_cast<uint32_t>(r.Int(E_TEXT_COLOUR, 0));
    d.originX = r.Real(E_TEXT_ORIGIN_X, 0.0f);
    d.originY = r.Real(E_TEXT_ORIGIN_Y, 0.0f);
    d.origin = r.Int(E_TEXT_ORIGIN, 0);
    if (RValue* text = r.Required(E_TEXT_TEXT)) {
        // This only borrows the script's string, so the text item has to be made while the entry
        // is still alive.
        d.text = KVGetString(text, 0);
    }
    d.alignment = r.Int(E_TEXT_ALIGNMENT, 0);
    d.characterSpacing = r.Real(E_TEXT_CHARACTER_SPACING, 0.0f);
    d.lineSpacing = r.Real(E_TEXT_LINE_SPACING, 0.0f);
    d.paragraphSpacing = r.Real(E_TEXT_PARAGRAPH_SPACING, 0.0f);
    d.frameWidth = r.Real(E_TEXT_FRAME_WIDTH, 0.0f);
    d.frameHeight = r.Real(E_TEXT_FRAME_HEIGHT, 0.0f);
    d.wrap = r.Bool(E_TEXT_WRAP, false);
    // Any integer other than 0 selects the second mode, so 2 and 1 end up the same, and
    // TextItemData_ToStruct writes the result back as a boolean.
    d.wrapMode = r.Int(E_TEXT_WRAP_MODE, 0) != 0;
    return r.failed ? nullptr : std::make_unique<UILayerTextItem>(d);  // the text is copied
}

// One entry; null (after its error) when it cannot be read.
std::unique_ptr<UILayerElement> ReadEntry(const RValue* entry)
{
    // An entry that is not a struct cannot have a type, so it gets the same message as a struct
    // without one.
    if (entry->Kind() != KIND_OBJECT || entry->obj == nullptr) {
        VM_Error("Required key '%s' missing in flexpanel struct", kKeyNames[E_TYPE]);
        return nullptr;
    }
    Reading r{entry->obj, {}};
    RValue* typeValue = r.Required(E_TYPE);
    if (typeValue == nullptr) {
        return nullptr;
    }
    const char* type = KVGetString(typeValue, 0);
    // The keys common to all kinds are taken first, so an unknown type is reported only after they
    // were read, and a bad anchor name raises its error before that.
    const ElementFlexProperties flex = ReadFlex(r);
    const int32_t order = r.Int(E_ELEMENT_ORDER, 0);
    r.Take(E_ELEMENT_ID);  // accepted, ignored
    std::unique_ptr<UILayerElement> element;
    if (std::strcmp(type, "Instance") == 0) element = ReadInstance(r, flex, order);
    else if (std::strcmp(type, "Sequence") == 0) element = ReadSequence(r, flex, order);
    else if (std::strcmp(type, "Sprite") == 0) element = ReadSprite(r, flex, order);
    else if (std::strcmp(type, "Text") == 0) element = ReadText(r, flex, order);
    else {
        VM_Error("Unknown layer element type '%s' in flexpanel element data", type);
        return nullptr;
    }
    // A failed entry has already raised its error and its list of taken keys no longer matters, so
    // the search for unknown keys is skipped.
    if (element == nullptr || entry->obj->variables == nullptr) {
        return element;
    }
    // Each kind takes only its own keys, so a spriteIndex on a Text entry is reported here. The
    // report does not fail the entry: the element is still returned and added.
    for (auto& variable : *entry->obj->variables) {
        if (std::find(r.used.begin(), r.used.end(), variable.key) == r.used.end()) {
            VM_Error("Unknown property '%s' in flexpanel element data", Code_Variable_GetName(entry->obj, variable.key));
        }
    }
    return element;
}

// ---- writing ----------------------------------------------------------------------------------------------

void WriteFlex(KVObjectBase* o, const ElementFlexProperties& flex)
{
    o->AddBoolById(Id(E_FLEX_VISIBLE), flex.visible);
    const char* anchor = "Custom";  // a damaged anchor number has no name; it reads back as Custom
    // The reverse of UILayer_AnchorFromName, over the same table, so each name written here is one
    // the reader accepts.
    for (const AnchorName& row : kAnchorNames) {
        if (row.value == flex.anchor) anchor = row.name;
    }
    o->AddStringById(Id(E_FLEX_ANCHOR), anchor);
    o->AddBoolById(Id(E_FLEX_STRETCH_WIDTH), flex.stretchWidth);
    o->AddBoolById(Id(E_FLEX_STRETCH_HEIGHT), flex.stretchHeight);
    o->AddBoolById(Id(E_FLEX_TILE_HORIZONTAL), flex.tileHorizontal);
    o->AddBoolById(Id(E_FLEX_TILE_VERTICAL), flex.tileVertical);
    o->AddBoolById(Id(E_FLEX_KEEP_ASPECT), flex.keepAspect);
}

// The struct belongs to out, and the returned pointer is only for adding keys to it. The type goes
// in at once because ReadEntry cannot read a struct without it.
KVObjectBase* NewStruct(RValue* out, const char* type)
{
    KVObjectBase* o = Struct_Create(out);
    o->AddStringById(Id(E_TYPE), type);
    return o;
}

// The counterpart of ReadGraphicCommon, with the same fields at the same distances from first.
template <class Data>
void WriteGraphicCommon(KVObjectBase* o, const Data& d, Key first)
{
    o->AddRealById(Id(first), d.x);
    o->AddRealById(Id(static_cast<Key>(first + 1)), d.y);
    o->AddRealById(Id(static_cast<Key>(first + 2)), d.scaleX);
    o->AddRealById(Id(static_cast<Key>(first + 3)), d.scaleY);
    // A colour above 0x7FFFFFFF is written as a negative number, and the cast on reading restores
    // the same bits.
    o->AddIntById(Id(static_cast<Key>(first + 4)), static_cast<int32_t>(d.colour));
    o->AddRealById(Id(static_cast<Key>(first + 5)), d.imageSpeed);
    o->AddIntById(Id(static_cast<Key>(first + 6)), d.speedType);
}

// An element without held variables shows what its pre-creation code sets: the code runs with the
// new struct as self and other.
void RunPreCreationCode(KVObjectBase* scope, int32_t codePosition)
{
    CCode* code = Room_GetInstanceCode(codePosition);
    // Without code at this position the struct stays as it was, so the instance shows an empty set
    // of variables.
    if (code == nullptr) {
        return;
    }
    RValue result = RValue_MakeUndefined();
    // Whatever the code assigns to its own variables lands in the struct, which is how the values
    // become visible without creating an instance. The code's return value is discarded.
    Code_ExecuteOrError(Object_AsInstance(scope), Object_AsInstance(scope), code, &result, 0);
    RValue_Free(&result);
}

}  // namespace

// Serves both directions: from a script's struct into the element, and from the element into a
// struct for a script. A null source, or one without variables, leaves the destination as it is.
void UILayer_CopyVariables(KVObjectBase* destination, KVObjectBase* source)
{
    if (source == nullptr || source->variables == nullptr) {
        return;
    }
    for (auto& variable : *source->variables) {
        destination->AddValueById(variable.key, variable.value);
    }
}

// The comparison is exact, including case. A null name matches no row and is reported as an empty
// one. The -1 tells ReadFlex to fail the entry.
int32_t UILayer_AnchorFromName(const char* name)
{
    for (const AnchorName& row : kAnchorNames) {
        if (name != nullptr && std::strcmp(row.name, name) == 0) return static_cast<int32_t>(row.value);
    }
    VM_Error("Invalid enum constant '%s' in flexpanel struct", name != nullptr ? name : "");
    return -1;
}

// Entries are independent: one that fails is left out, while those before and after it are added
// in array order. The result is true even then, so it does not tell a caller whether all entries
// were read.
bool UILayer_ReadElementStructs(UILayerContainer* container, const RValue* array)
{
    // A null array counts as empty and adds nothing.
    const int32_t count = array->arr != nullptr ? RefArray_Length(array->arr) : 0;
    for (int32_t i = 0; i < count; ++i) {
        if (std::unique_ptr<UILayerElement> element = ReadEntry(RefArray_ElementAt(array->arr, i))) {
            container->AddElement(std::move(element));
        }
    }
    return true;
}

void UILayer_ElementsToArray(const UILayerContainer* container, RValue* out)
{
    RValue_SetNewArray(out, GC_GetContextOrGlobal());
    int32_t i = 0;
    for (const auto& element : container->Elements()) {
        RValue entry = RValue_MakeUndefined();
        element->ToStruct(&entry);
        // The index advances with each element, so array order is list order.
        // UILayer_ReadElementStructs can read the array back, though elementId and instanceId are
        // then accepted without being used.
        RefArray_EnsureIndex(out->arr, &entry, nullptr, i++);
        RValue_Free(&entry);
    }
}

void InstanceData_ToStruct(const InstanceData& d, int32_t elementId, int32_t instanceId, RValue* out)
{
    // The variables first: the pre-creation code may run, and the new struct stays a root until held.
    RValue variables = RValue_MakeUndefined();
    KVObjectBase* copy = Struct_Create(&variables);
    GC_AddRoot(copy);
    // Held variables take precedence, and the pre-creation code runs only when there are none.
    // Asking for the struct of such an element therefore executes script code each time.
    if (d.instanceVariables != nullptr) {
        UILayer_CopyVariables(copy, d.instanceVariables);
    } else {
        RunPreCreationCode(copy, d.preCreationCode);
    }
    KVObjectBase* o = NewStruct(out, "Instance");
    WriteFlex(o, d.flex);
    o->AddIntById(Id(E_ELEMENT_ORDER), d.order);
    o->AddRefById(Id(E_INSTANCE_OBJECT_INDEX), kObjectRefTag, d.objectIndex);
    o->AddValueById(Id(E_INSTANCE_VARIABLES), &variables);
    // The root may go only now that the outer struct holds the variables. Removing it before the
    // key was added would leave them unprotected while NewStruct and WriteFlex create values.
    GC_RemoveRoot(copy);
    RValue_Free(&variables);
    o->AddRealById(Id(E_INSTANCE_OFFSET_X), d.x);
    o->AddRealById(Id(E_INSTANCE_OFFSET_Y), d.y);
    o->AddRealById(Id(E_INSTANCE_SCALE_X), d.scaleX);
    o->AddRealById(Id(E_INSTANCE_SCALE_Y), d.scaleY);
    o->AddRealById(Id(E_INSTANCE_IMAGE_SPEED), d.imageSpeed);
    o->AddRealById(Id(E_INSTANCE_IMAGE_INDEX), d.imageIndex);
    o->AddIntById(Id(E_INSTANCE_COLOUR), static_cast<int32_t>(d.colour));
    o->AddRealById(Id(E_INSTANCE_ANGLE), d.angle);
    o->AddRefById(Id(E_INSTANCE_ID), INSTANCE_REF_TAG, instanceId);
    o->AddIntById(Id(E_ELEMENT_ID), elementId);
}

// Each key written here is one that ReadEntry or ReadSequence takes, so reading the struct back
// reports none as unknown. A new key has to be added on both sides.
void SequenceGraphicData_ToStruct(const SequenceGraphicData& d, int32_t elementId, RValue* out)
{
    KVObjectBase* o = NewStruct(out, "Sequence");
    o->AddIntById(Id(E_ELEMENT_ID), elementId);
    WriteFlex(o, d.flex);
    o->AddIntById(Id(E_ELEMENT_ORDER), d.order);
    o->AddRefById(Id(E_SEQUENCE_INDEX), kSequenceRefTag, d.sequenceIndex);
    WriteGraphicCommon(o, d, E_SEQUENCE_OFFSET_X);
    o->AddRealById(Id(E_SEQUENCE_HEAD_POSITION), d.headPosition);
    o->AddRealById(Id(E_SEQUENCE_ANGLE), d.angle);
}

void SpriteGraphicData_ToStruct(const SpriteGraphicData& d, int32_t elementId, RValue* out)
{
    KVObjectBase* o = NewStruct(out, "Sprite");
    WriteFlex(o, d.flex);
    o->AddIntById(Id(E_ELEMENT_ORDER), d.order);
    o->AddRefById(Id(E_SPRITE_INDEX), kSpriteRefTag, d.spriteIndex);
    WriteGraphicCommon(o, d, E_SPRITE_OFFSET_X);
    o->AddRealById(Id(E_SPRITE_IMAGE_INDEX), d.imageIndex);
    o->AddRealById(Id(E_SPRITE_ANGLE), d.angle);
    o->AddIntById(Id(E_ELEMENT_ID), elementId);
}

void TextItemData_ToStruct(const TextItemData& d, int32_t elementId, RValue* out)
{
    KVObjectBase* o = NewStruct(out, "Text");
    o->AddIntById(Id(E_ELEMENT_ID), elementId);
    o->AddIntById(Id(E_ELEMENT_ORDER), d.order);
    WriteFlex(o, d.flex);
    o->AddRefById(Id(E_TEXT_FONT_INDEX), kFontRefTag, d.fontIndex);
    o->AddRealById(Id(E_TEXT_OFFSET_X), d.x);
    o->AddRealById(Id(E_TEXT_OFFSET_Y), d.y);
    o->AddRealById(Id(E_TEXT_SCALE_X), d.scaleX);
    o->AddRealById(Id(E_TEXT_SCALE_Y), d.scaleY);
    o->AddRealById(Id(E_TEXT_ANGLE), d.angle);
    o->AddIntById(Id(E_TEXT_COLOUR), static_cast<int32_t>(d.colour));
    o->AddRealById(Id(E_TEXT_ORIGIN_X), d.originX);
    o->AddRealById(Id(E_TEXT_ORIGIN_Y), d.originY);
    o->AddIntById(Id(E_TEXT_ORIGIN), d.origin);
    // The reader requires textText, so a null text is written as an empty string rather than left
    // out.
    o->AddStringById(Id(E_TEXT_TEXT), d.text != nullptr ? d.text : "");
    o->AddIntById(Id(E_TEXT_ALIGNMENT), d.alignment);
    o->AddRealById(Id(E_TEXT_CHARACTER_SPACING), d.characterSpacing);
    o->AddRealById(Id(E_TEXT_LINE_SPACING), d.lineSpacing);
    o->AddRealById(Id(E_TEXT_PARAGRAPH_SPACING), d.paragraphSpacing);
    o->AddRealById(Id(E_TEXT_FRAME_WIDTH), d.frameWidth);
    o->AddRealById(Id(E_TEXT_FRAME_HEIGHT), d.frameHeight);
    o->AddBoolById(Id(E_TEXT_WRAP), d.wrap);
    o->AddBoolById(Id(E_TEXT_WRAP_MODE), d.wrapMode);
}
