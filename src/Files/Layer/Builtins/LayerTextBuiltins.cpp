// LayerTextBuiltins: text elements' creation, lookup, removal, their owned texts and their field setters and getters.
#include "Files/Layer/Builtins/LayerTextBuiltins.h"
#include "Files/Font/FontArgument.h"

#include "Files/Font/Font_Main.h"
#include "Files/Layer/Builtins/LayerUIItemBuiltins.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Support/GameData.h"
#include "Platform/MemoryManager.h"
#include "UILayers/UILayerLookup.h"

namespace {

using Text = CLayerTextElement;


// The preset is a parameter because the text setters differ: position, scale, font, text and
// alignment pass 0, the rest pass -1. The store callback gets the raw argument array and reads the
// new value itself, at index 1.
template <typename Store>
void Set(RValue& result, int argc, RValue* args, double preset, Store store)
{
    // The element type and the template argument must agree, since the callback is handed the
    // record as a Text.
    LayerRule_SetField<Text>(result, argc, args, LAYER_ELEMENT_TEXT, preset, store);
}

// Two fallbacks are passed: the preset that the result starts from, and the value for an element
// that is not found. The x scale, for example, passes -1 and 1. This wrapper serves getters whose
// result is a real; font, text and alignment call LayerRule_GetField directly because they return
// other kinds of value.
template <typename Read>
void Get(RValue& result, int argc, RValue* args, double preset, double notFound, Read read)
{
    // The inner lambda holds read by reference, so it must not be kept beyond this call.
    LayerRule_GetField<Text>(result, argc, args, LAYER_ELEMENT_TEXT, RValue_MakeReal(preset),
                             RValue_MakeReal(notFound),
                             [&read](const Text& text, RValue& out) { out = RValue_MakeReal(read(text)); });
}

// The element's text becomes a heap copy of the argument's text form; an old text of its own is freed.
void ReplaceText(Text& element, RValue* args, int index)
{
    // Copied before the old text is freed, so that an error while reading the argument leaves the
    // element with a valid text.
    char* copy = String_Duplicate(KVGetString(args, index));
    // A text inside the loaded game data is part of that larger block and has no allocation of its
    // own, so it must not go to MEMORY_FREE. A null text is skipped too.
    if (element.text != nullptr && !GameData_Contains(element.text)) {
        MEMORY_FREE(const_cast<char*>(element.text));
    }
    // From here the element owns the copy, and the next replacement frees it.
    element.text = copy;
}

// layer_text_x and _y: an element of a UI layer moves its item; any other stores the field.
void SetPosition(RValue& result, int argc, RValue* args, bool vertical)
{
    // The flag picks one field for both paths: its address goes to LayerUIItem_Move, and the
    // argument is stored here when that call returns false.
    Set(result, argc, args, 0.0, [vertical](Text& text, RValue* a) {
        float& field = vertical ? text.y : text.x;
        if (!LayerUIItem_Move(&text, &field, a, 1, vertical)) {
            field = KVGetFloat(a, 1);
        }
    });
}

// layer_text_xscale and _yscale: an element of a UI layer scales its item (its own field follows at
// the next layout); any other stores the field.
void SetScale(RValue& result, int argc, RValue* args, bool vertical)
{
    // The scale is read once, ahead of the branch, so both kinds of element take the same
    // converted value.
    Set(result, argc, args, 0.0, [vertical](Text& text, RValue* a) {
        const float scale = KVGetFloat(a, 1);
        if (!LayerUIItem_Has(&text)) {
            (vertical ? text.yscale : text.xscale) = scale;
        } else if (vertical) {
            // The element's own yscale is untouched on this path. If it holds 1 and a script sets
            // 2, the getter, which reads that field, still gives 1 until the next layout.
            UILayer_SetItemScaleY(text.uiElement, scale);
        } else {
            UILayer_SetItemScaleX(text.uiElement, scale);
        }
    });
}

}  // namespace

// Takes layer, x, y, font and text, in that order, and returns the new element's id. The result
// stays -1 when the count is wrong or the layer is not found.
BUILTIN_FUNCTION(F_LayerTextCreate)
{
    result = RValue_MakeReal(-1.0);
    // The built-in names itself after the text item in both of its errors.
    if (argc != 5) {
        VM_Error("layer_textitem_create() - wrong number of arguments");
        return;
    }
    // Filled in by the layer lookup; the same room must then go to Layer_AddElement, as the layer
    // belongs to it.
    CRoom* room = nullptr;
    CLayer* layer = LayerRule_RequireTargetLayerOr(
        args, 0, &room, "layer_textitem_create() - could not find specified layer in current room\n");
    if (layer == nullptr) {
        return;
    }
    // Read before a record is taken, so that a reader's error leaves the pool whole.
    const int32_t font = Font_ReadArgument(args, 3);
    const float x = KVGetFloat(args, 1);
    const float y = KVGetFloat(args, 2);
    // The last argument to be read, so a reader's error cannot strand this allocation. The element
    // takes ownership of the copy below.
    char* copy = String_Duplicate(KVGetString(args, 4));
    Text* text = Layer_NewTextElement();
    text->font = font;
    text->x = x;
    text->y = y;
    text->text = copy;
    // The fields are filled before this call, so the layer receives a complete element. The last
    // argument tells whether the target room is the one now running.
    result = RValue_MakeReal(Layer_AddElement(room, layer, text, LayerRule_IsRunningRoom(room)));
}

// The result is -1 whether or not something was removed, so a script cannot learn the outcome from
// it. No element type is passed to the shared removal.
BUILTIN_FUNCTION(F_LayerTextDestroy)
{
    result = RValue_MakeReal(-1.0);
    if (LayerRule_CountIs(argc, 1, "wrong number of arguments")) {
        LayerRule_DestroyElement(args, 0);
    }
}

// Takes a layer and an element id. A wrong count, an unknown layer and an id that the layer does
// not hold as a text all give 0.
BUILTIN_FUNCTION(F_LayerTextExists)
{
    result = RValue_MakeReal(0.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    // The layer is looked up in the target room, which need not be the running one.
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    if (layer != nullptr && LayerRule_LayerHoldsElement(layer, KVGetInt32(args, 1), LAYER_ELEMENT_TEXT)) {
        result = RValue_MakeReal(1.0);
    }
}

// Finds an element by its name within one layer, so argument 1 is read as a string here, where
// F_LayerTextExists reads an id. An unknown layer leaves -1.
BUILTIN_FUNCTION(F_LayerTextGetId)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    if (const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0)) {
        result = RValue_MakeReal(LayerRule_NamedElementId(layer, KVGetString(args, 1), LAYER_ELEMENT_TEXT));
    }
}

BUILTIN_FUNCTION(F_LayerTextX)
{
    SetPosition(result, argc, args, false);
}

BUILTIN_FUNCTION(F_LayerTextY)
{
    SetPosition(result, argc, args, true);
}

BUILTIN_FUNCTION(F_LayerTextXScale)
{
    SetScale(result, argc, args, false);
}

BUILTIN_FUNCTION(F_LayerTextYScale)
{
    SetScale(result, argc, args, true);
}

// The angle is stored as given, with no wrapping into a single turn: 450 stays 450.
BUILTIN_FUNCTION(F_LayerTextAngle)
{
    Set(result, argc, args, -1.0, [](Text& text, RValue* a) { text.angle = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerTextBlend)
{
    // The argument is read as a signed integer and the cast keeps its 32 bits, so -1 becomes
    // 4294967295.
    Set(result, argc, args, -1.0, [](Text& text, RValue* a) { text.blend = static_cast<uint32_t>(KVGetInt32(a, 1)); });
}

BUILTIN_FUNCTION(F_LayerTextAlpha)
{
    Set(result, argc, args, -1.0, [](Text& text, RValue* a) { text.alpha = KVGetFloat(a, 1); });
}

// Uses the same reader as creation, so both accept the same forms of font argument.
BUILTIN_FUNCTION(F_LayerTextFont)
{
    Set(result, argc, args, 0.0, [](Text& text, RValue* a) { text.font = Font_ReadArgument(a, 1); });
}

BUILTIN_FUNCTION(F_LayerTextXOrigin)
{
    Set(result, argc, args, -1.0, [](Text& text, RValue* a) { text.xorigin = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerTextYOrigin)
{
    Set(result, argc, args, -1.0, [](Text& text, RValue* a) { text.yorigin = KVGetFloat(a, 1); });
}

// A single integer, kept apart from xorigin and yorigin: setting it leaves those two as they were,
// and its range is not checked.
BUILTIN_FUNCTION(F_LayerTextOrigin)
{
    Set(result, argc, args, -1.0, [](Text& text, RValue* a) { text.origin = KVGetInt32(a, 1); });
}

// Goes through ReplaceText, which keeps the ownership rule; assigning the field directly would
// leak the old copy.
BUILTIN_FUNCTION(F_LayerTextText)
{
    Set(result, argc, args, 0.0, [](Text& text, RValue* a) { ReplaceText(text, a, 1); });
}

BUILTIN_FUNCTION(F_LayerTextHAlign)
{
    // The cast keeps the low 8 bits and no range is checked: 256 is stored as 0 and -1 as 255.
    Set(result, argc, args, 0.0, [](Text& text, RValue* a) { text.halign = static_cast<uint8_t>(KVGetInt32(a, 1)); });
}

// Narrowed to a byte in the same way as the horizontal alignment, so 258 is stored as 2.
BUILTIN_FUNCTION(F_LayerTextVAlign)
{
    Set(result, argc, args, 0.0, [](Text& text, RValue* a) { text.valign = static_cast<uint8_t>(KVGetInt32(a, 1)); });
}

BUILTIN_FUNCTION(F_LayerTextCharSpacing)
{
    Set(result, argc, args, -1.0, [](Text& text, RValue* a) { text.charSpacing = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerTextLineSpacing)
{
    Set(result, argc, args, -1.0, [](Text& text, RValue* a) { text.lineSpacing = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerTextParagraphSpacing)
{
    Set(result, argc, args, -1.0, [](Text& text, RValue* a) { text.paragraphSpacing = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerTextFrameW)
{
    Set(result, argc, args, -1.0, [](Text& text, RValue* a) { text.frameWidth = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerTextFrameH)
{
    Set(result, argc, args, -1.0, [](Text& text, RValue* a) { text.frameHeight = KVGetFloat(a, 1); });
}

// Stored as exactly 1 or 0, whatever value the script passed as true.
BUILTIN_FUNCTION(F_LayerTextWrap)
{
    Set(result, argc, args, -1.0, [](Text& text, RValue* a) { text.wrap = KVGetBool(a, 1) ? 1 : 0; });
}

// Held apart from the wrap flag, so choosing a mode does not switch wrapping on.
BUILTIN_FUNCTION(F_LayerTextWrapMode)
{
    Set(result, argc, args, -1.0, [](Text& text, RValue* a) { text.wrapMode = KVGetInt32(a, 1); });
}

// Both fallbacks are 0, so a script cannot tell a missing element from a text at x 0.
BUILTIN_FUNCTION(F_LayerTextGetX)
{
    Get(result, argc, args, 0.0, 0.0, [](const Text& text) { return double{text.x}; });
}

BUILTIN_FUNCTION(F_LayerTextGetY)
{
    Get(result, argc, args, 0.0, 0.0, [](const Text& text) { return double{text.y}; });
}

// A missing element gives 1, the scale that changes nothing, while the preset is -1.
BUILTIN_FUNCTION(F_LayerTextGetXScale)
{
    Get(result, argc, args, -1.0, 1.0, [](const Text& text) { return double{text.xscale}; });
}

BUILTIN_FUNCTION(F_LayerTextGetYScale)
{
    Get(result, argc, args, -1.0, 1.0, [](const Text& text) { return double{text.yscale}; });
}

BUILTIN_FUNCTION(F_LayerTextGetAngle)
{
    // The float is widened without rounding, so a stored 0.1 comes back as about 0.100000001.
    Get(result, argc, args, -1.0, 0.0, [](const Text& text) { return double{text.angle}; });
}

BUILTIN_FUNCTION(F_LayerTextGetBlend)
{
    // Not found gives opaque white's 24 bits, as a new text element holds.
    Get(result, argc, args, -1.0, 16777215.0, [](const Text& text) { return static_cast<double>(text.blend); });
}

// A missing element reads as 1, unlike the sprite getter, which gives 0.
BUILTIN_FUNCTION(F_LayerTextGetAlpha)
{
    Get(result, argc, args, -1.0, 1.0, [](const Text& text) { return double{text.alpha}; });
}

// Returns a tagged font reference when the element is found, but the plain number 0 when it is
// not.
BUILTIN_FUNCTION(F_LayerTextGetFont)
{
    LayerRule_GetField<Text>(result, argc, args, LAYER_ELEMENT_TEXT, RValue_MakeReal(0.0), RValue_MakeReal(0.0),
                             [](const Text& text, RValue& out) { out = RValue_MakeRef(FONT_REF_TAG, text.font); });
}

BUILTIN_FUNCTION(F_LayerTextGetXOrigin)
{
    Get(result, argc, args, -1.0, 0.0, [](const Text& text) { return double{text.xorigin}; });
}

BUILTIN_FUNCTION(F_LayerTextGetYOrigin)
{
    Get(result, argc, args, -1.0, 0.0, [](const Text& text) { return double{text.yorigin}; });
}

BUILTIN_FUNCTION(F_LayerTextGetOrigin)
{
    // An integer needs the explicit cast, because brace initialisation of a double rejects it as
    // narrowing.
    Get(result, argc, args, -1.0, 0.0, [](const Text& text) { return static_cast<double>(text.origin); });
}

BUILTIN_FUNCTION(F_LayerTextGetText)
{
    // Not found gives the number 0, not a string.
    LayerRule_GetField<Text>(result, argc, args, LAYER_ELEMENT_TEXT, RValue_MakeReal(0.0), RValue_MakeReal(0.0),
                             [](const Text& text, RValue& out) {
                                 // An element may hold a null text; the script then gets an empty
                                 // string, which differs from the number 0 for a missing element.
                                 Script_ReturnString(out, text.text != nullptr ? text.text : "");
                             });
}

// A found element gives an int32 rather than a real, in the range 0 to 255 because the setter
// stores a byte.
BUILTIN_FUNCTION(F_LayerTextGetHAlign)
{
    LayerRule_GetField<Text>(result, argc, args, LAYER_ELEMENT_TEXT, RValue_MakeReal(0.0), RValue_MakeReal(0.0),
                             [](const Text& text, RValue& out) { out = RValue_MakeInt32(text.halign); });
}

BUILTIN_FUNCTION(F_LayerTextGetVAlign)
{
    LayerRule_GetField<Text>(result, argc, args, LAYER_ELEMENT_TEXT, RValue_MakeReal(0.0), RValue_MakeReal(0.0),
                             [](const Text& text, RValue& out) { out = RValue_MakeInt32(text.valign); });
}

BUILTIN_FUNCTION(F_LayerTextGetCharSpacing)
{
    Get(result, argc, args, -1.0, 0.0, [](const Text& text) { return double{text.charSpacing}; });
}

BUILTIN_FUNCTION(F_LayerTextGetLineSpacing)
{
    Get(result, argc, args, -1.0, 0.0, [](const Text& text) { return double{text.lineSpacing}; });
}

BUILTIN_FUNCTION(F_LayerTextGetParagraphSpacing)
{
    Get(result, argc, args, -1.0, 0.0, [](const Text& text) { return double{text.paragraphSpacing}; });
}

// Missing elements give -1 here and for the height, not the 0 or 1 of the other numeric getters,
// so 0 can still be read as a stored width.
BUILTIN_FUNCTION(F_LayerTextGetFrameW)
{
    Get(result, argc, args, -1.0, -1.0, [](const Text& text) { return double{text.frameWidth}; });
}

BUILTIN_FUNCTION(F_LayerTextGetFrameH)
{
    Get(result, argc, args, -1.0, -1.0, [](const Text& text) { return double{text.frameHeight}; });
}

BUILTIN_FUNCTION(F_LayerTextGetWrap)
{
    Get(result, argc, args, -1.0, 0.0, [](const Text& text) { return text.wrap != 0 ? 1.0 : 0.0; });
}

// Reports the stored mode even while the wrap flag is 0.
BUILTIN_FUNCTION(F_LayerTextGetWrapMode)
{
    Get(result, argc, args, -1.0, 0.0, [](const Text& text) { return static_cast<double>(text.wrapMode); });
}
