// The debug-view widget built-ins: argument forms (one reference or an array of them), hidden function variables and debug references.
#include "Files/Builtins/DbgBuiltins.h"

#include "Files/Base/LoadSave.h"
#include "Files/Debug/DbgRef.h"
#include "Files/Debug/DebugViews.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Type tags the argument forms tell apart.
constexpr uint32_t kScriptRefTag = 0x1000005;
// In ref_create a reference with this tag may stand for the target, as may one with
// INSTANCE_REF_TAG; other tags that are not dbgrefs raise an error there.
constexpr uint32_t kObjectRefTag = 0x1000000;
// Defaults of the optional arguments.
constexpr int32_t kViewX = -1;
constexpr int32_t kViewY = -1;
constexpr int32_t kViewWidth = 500;
constexpr int32_t kViewHeight = 400;
constexpr int32_t kButtonWidth = 150;
constexpr int32_t kButtonHeight = 25;
constexpr double kSliderMin = std::numeric_limits<double>::min();  // the smallest positive double
constexpr double kSliderMax = std::numeric_limits<double>::max();
constexpr double kSliderStep = -1.0;
constexpr int32_t kSpriteSize = -1;
constexpr int32_t kFontGlyphSize = 8;
constexpr int32_t kFontGlyphRange = -1;
// The sprite button's p3 .. p10.
constexpr int32_t kSpriteButtonDefaults[8] = {0, 0, 0, 0, 0, 0, static_cast<int32_t>(0xFF000000), -1};
// The hidden globals' names hold this pattern with a counter.
constexpr size_t kHiddenNameSize = 32;

// Grows by one for each callable that CallbackRef stores, so a new button gets a fresh global name
// and does not overwrite the function an earlier button still points to.
int32_t g_NextHidden = 0;

// An argument passed as undefined counts as left out, so a script can skip one in the middle and
// still give a later one. The argc test comes first because args[i] may not exist.
bool Present(int argc, RValue* args, int i)
{
    return argc > i && args[i].Kind() != KIND_UNDEFINED;
}

uint32_t RefTagOf(const RValue& value)
{
    // The type tag is the upper half of the 64-bit payload: 0x0100000500000007 gives 0x01000005.
    // The value goes through uint64_t so that the shift brings in zeros, not sign bits.
    return static_cast<uint32_t>(static_cast<uint64_t>(value.i64) >> 32);
}

// The kind is tested first, because the payload of other kinds holds no tag in its upper half.
bool IsRefOf(const RValue& value, uint32_t tag)
{
    return value.Kind() == KIND_REF && RefTagOf(value) == tag;
}

// Callers read a negative result as no usable reference. The count is asked for on each call, not
// cached, since CallbackRef can create a dbgref between two reads.
int32_t DbgRefArg(RValue* args, int i)
{
    return KVGetRef(args, i, DBGREF_TAG, DbgRef_Count(), nullptr, false, false);
}

// Null stands for a label that was not given and is handed on to the create functions as it is.
const char* OptionalText(int argc, RValue* args, int i)
{
    return Present(argc, args, i) ? KVGetString(args, i) : nullptr;
}

int32_t OptionalInt(int argc, RValue* args, int i, int32_t fallback)
{
    return Present(argc, args, i) ? KVGetInt32(args, i) : fallback;
}

double OptionalReal(int argc, RValue* args, int i, double fallback)
{
    return Present(argc, args, i) ? KVGetReal(args, i) : fallback;
}

// A double truncated into int32; values outside it (and NaN) give INT32_MIN, as the conversion did.
int32_t TruncatedInt(double value)
{
    // The test is negated so that NaN, which fails both comparisons, also lands here. The bounds
    // lie one step outside int32 because the cast cuts toward zero: 2147483647.9 still gives
    // 2147483647. Without the check the cast of a value out of range would be undefined behaviour.
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

void SetControl(RValue& result, void* control)
{
    // The old value is released before it is overwritten. ForEachRef calls this once per element,
    // so here each new control replaces the one before it in the result.
    RValue_Free(&result);
    result = RValue_MakePtr(control);
}

// One control per dbgref of argument 0 (one reference, or each element of an array whose index is not
// negative); the result is the last control made, undefined when none was attempted.
void ForEachRef(RValue& result, RValue* args, const std::function<DBGControl*(int32_t)>& create)
{
    // An array value with a null pointer fails this test and is handled below like a single
    // argument.
    if (args[0].Kind() == KIND_ARRAY && args[0].arr != nullptr) {
        RefArray* array = args[0].arr;
        for (int32_t k = 0; k < array->length; ++k) {
            const int32_t ref = KVGetRef(array->elements, k, DBGREF_TAG, DbgRef_Count(), nullptr, false, false);
            // An element that gives no usable reference is skipped and the rest still get their
            // controls. If all are skipped, or the array is empty, the result stays as it was.
            if (ref >= 0) {
                SetControl(result, create(ref));
            }
        }
        return;
    }
    // The single form has no such filter: create is called even when the reference came back
    // negative.
    SetControl(result, create(DbgRefArg(args, 0)));
}

// A function for a button: a dbgref as it is, or a callable value kept in a new hidden global. -1
// when nothing is to be made (after the error for a value that cannot be called).
int32_t CallbackRef(RValue* args, int i)
{
    const RValue& value = args[i];
    // A reference of any type but script is read as a dbgref. A script reference goes on to the
    // callable check below, like a number or an object.
    if (value.Kind() == KIND_REF && RefTagOf(value) != kScriptRefTag) {
        return DbgRefArg(args, i);
    }
    const uint32_t kind = value.Kind();
    const bool candidate = kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_OBJECT ||
                           kind == KIND_REF;
    // Strings, undefined, arrays and other kinds end here without an error; only the candidate
    // kinds can reach the message below.
    if (!candidate) {
        return -1;
    }
    if (!VM_IsCallable(&value)) {
        VM_Error("argument %d needs to be function", i);
        return -1;
    }
    char name[kHiddenNameSize];
    // The number is used up only once the value is known to be callable. The first name is
    // "@@DbgRef0@@"; with the longest int of 11 characters the text takes 21 plus the terminator,
    // which fits in the 32 bytes.
    std::snprintf(name, sizeof name, "@@DbgRef%d@@", g_NextHidden++);
    const int32_t id = Code_Variable_FindOrAdd(g_pGlobalObject, name);
    // A temporary copy is handed to the variable, so the script's argument stays untouched, and it
    // is released right after. From then on the function is reached through the hidden global,
    // which the new dbgref names by object and id.
    RValue copy = RValue_MakeUndefined();
    RValue_CopyInit(&copy, &value);
    Variable_SetValue(g_pGlobalObject, id, DBGREF_NO_INDEX, &copy);
    RValue_Free(&copy);
    return DbgRef_Create(name, g_pGlobalObject, id, DBGREF_NO_INDEX);
}

// dbg_text and dbg_text_separator: a dbgref, an array of them, or any value shown as its text.
void TextRow(RValue& result, RValue* args, const std::function<DBGControl*(const char*, int32_t)>& create)
{
    // The two routes fill different halves of the create call: here the text is null and the
    // reference counts, below the text counts and the reference is -1.
    if (IsRefOf(args[0], DBGREF_TAG) || args[0].Kind() == KIND_ARRAY) {
        ForEachRef(result, args, [&](int32_t ref) { return create(nullptr, ref); });
        return;
    }
    const char* text = KVGetStringOrNull(args, 0);
    // A value with no text makes no control and leaves the result as it was.
    if (text != nullptr) {
        SetControl(result, create(text, -1));
    }
}

// The pointer argument of the delete, exists and set rows; null for anything else.
const void* PointerArg(int argc, RValue* args)
{
    return argc > 0 && args[0].Kind() == KIND_PTR ? args[0].ptr : nullptr;
}

void Answer(RValue& result, int argc, RValue* args, bool (*operation)(const void*))
{
    const void* pointer = PointerArg(argc, args);
    // The null test comes first, so the operation runs only with a real pointer; a missing
    // argument, another kind or a null pointer answers false.
    RValue_SetBool(&result, pointer != nullptr && operation(pointer));
}

// The value lists of dbg_drop_down's array form.
struct DropDownLists {
    std::vector<std::string> names;
    std::vector<RValue> values;
};

void DropDownFromArrays(RValue& result, int argc, RValue* args)
{
    // The caller has already checked that argument 1 is an array with a non-null pointer.
    RefArray* values = args[1].arr;
    // A names array in argument 2 pushes the label to argument 3. Without one, argument 2 is the
    // label and the values serve as their own names.
    const bool namesGiven = Present(argc, args, 2) && args[2].Kind() == KIND_ARRAY;
    const char* label = OptionalText(argc, args, namesGiven ? 3 : 2);
    RefArray* names = namesGiven ? args[2].arr : values;
    // The shorter array decides: three values with two names give two entries, and a null names
    // array gives none. The count therefore stays within both arrays.
    const int32_t count = namesGiven ? std::min(values->length, names != nullptr ? names->length : 0) : values->length;
    std::vector<std::string> texts;
    for (int32_t k = 0; k < count; ++k) {
        texts.emplace_back(KVGetString(names->elements, k));
    }
    std::vector<const char*> pointers;
    // The pointers are gathered only after texts is complete. Adding strings can move the earlier
    // ones, and c_str() pointers taken during the first loop would then dangle.
    for (const std::string& t : texts) {
        pointers.push_back(t.c_str());
    }
    // Each reference of argument 0 gets its own control over the same label, names and values.
    ForEachRef(result, args, [&](int32_t ref) {
        return DbgDropDown_CreateFromArrays(label, ref, count, pointers.data(), values->elements);
    });
}

// The target object of ref_create: argument 0 itself when it is an object, else the first instance
// that it names.
KVObjectBase* RefTarget(CInstance* self, CInstance* other, RValue* args)
{
    if (args[0].Kind() == KIND_OBJECT) {
        return args[0].obj;
    }
    CInstanceIterator iterator;
    iterator.Init(KVGetInt32(args, 0), Instance_AsObject(self), Instance_AsObject(other), false);
    // Null when no instance matches, which F_RefCreate turns into its error.
    return iterator.Current();
}

// ref_create over a dbgref: an element or member of what it names.
int32_t RefFromRef(int argc, RValue* args, int32_t parent)
{
    // A dbgref on its own gives a new reference under that parent with no index.
    if (argc < 2) {
        return DbgRef_CreateElement(parent, DBGREF_NO_INDEX);
    }
    // A second dbgref supplies the index, so the element chosen follows what that reference names.
    if (args[1].Kind() == KIND_REF) {
        if (RefTagOf(args[1]) != DBGREF_TAG) {
            VM_Error("argument 1 invalid handle, expecting dbgref got %s",
                     Ref_GetTypeName(static_cast<int32_t>(RefTagOf(args[1]))));
            return -1;
        }
        return DbgRef_CreateElementByRef(parent, DbgRefArg(args, 1));
    }
    // A string picks a member by name. The lookup is made without an object, as only the parent
    // reference is at hand, and an optional third argument is the index within that member.
    if (args[1].Kind() == KIND_STRING) {
        const int32_t id = Code_Variable_FindOrAdd(nullptr, KVGetString(args, 1));
        return DbgRef_CreateMember(parent, id, argc > 2 ? KVGetInt32(args, 2) : DBGREF_NO_INDEX);
    }
    int32_t index = KVGetInt32(args, 1);
    // When a third argument is given its value is the index used, and a negative one becomes
    // DBGREF_NO_INDEX. So (ref, 2) names element 2 and (ref, 2, 5) names element 5.
    if (argc > 2) {
        index = KVGetInt32(args, 2);
        index = index < 0 ? DBGREF_NO_INDEX : index;
    }
    return DbgRef_CreateElement(parent, index);
}

}  // namespace

int32_t Dbg_NextHiddenNumber()
{
    // Reading does not advance the counter: a result of 3 means the next stored function goes into
    // "@@DbgRef3@@".
    return g_NextHidden;
}

// After a reset the names start again at 0, so the next stored function replaces the value of the
// existing global "@@DbgRef0@@", and a button still bound to that global is affected.
void Dbg_ResetHiddenNumbersForTest()
{
    g_NextHidden = 0;
}

BUILTIN_FUNCTION(F_RefCreate)
{
    if (argc < 1) {
        VM_Error("Unable to create a ref");
        return;
    }
    // Stays -1 until a create call succeeds; the result is written only for a handle of 0 or more.
    int32_t handle = -1;
    if (IsRefOf(args[0], DBGREF_TAG)) {
        handle = RefFromRef(argc, args, DbgRefArg(args, 0));
    } else {
        // Plain numbers, objects, and instance or object references pass on to RefTarget. Other
        // references are refused here, before their value could be read as an instance id.
        if (args[0].Kind() == KIND_REF && RefTagOf(args[0]) != INSTANCE_REF_TAG && RefTagOf(args[0]) != kObjectRefTag) {
            VM_Error("argument 0 invalid handle, expecting dbgref got %s",
                     Ref_GetTypeName(static_cast<int32_t>(RefTagOf(args[0]))));
            return;
        }
        // Only a dbgref may come alone: a variable needs its name.
        KVObjectBase* target = argc >= 2 ? RefTarget(self, other, args) : nullptr;
        // Reached both when the variable is missing and when no instance matches argument 0.
        if (target == nullptr) {
            VM_Error("Unable to create a ref");
            return;
        }
        int32_t id = -1;
        std::string name;
        // The variable may be given by name, which is added if unknown, or by id, whose name is
        // then looked up. An id without a known name gets an empty one. The name is kept in a
        // std::string so that both branches hand over the same kind of text.
        if (args[1].Kind() == KIND_STRING) {
            name = KVGetString(args, 1);
            id = Code_Variable_FindOrAdd(target, name.c_str());
        } else {
            id = KVGetInt32(args, 1);
            const char* known = Code_Variable_GetName(target, id);
            name = known != nullptr ? known : "";
        }
        // A dbgref as third argument supplies the index by reference; a number fixes it, and with
        // no third argument the reference covers the whole variable.
        if (argc >= 3 && args[2].Kind() == KIND_REF) {
            handle = DbgRef_CreateIndexed(name.c_str(), target, id, DbgRefArg(args, 2));
        } else {
            handle = DbgRef_Create(name.c_str(), target, id, argc >= 3 ? KVGetInt32(args, 2) : DBGREF_NO_INDEX);
        }
    }
    if (handle >= 0) {
        RValue_SetRef(&result, DBGREF_TAG, handle);
    }
}

BUILTIN_FUNCTION(F_DbgView)
{
    // Only the name and the flag are required; with nothing more the view asks for position -1, -1
    // and size 500 by 400.
    DBGView* view = DbgView_Create(KVGetString(args, 0), KVGetBool(args, 1), OptionalInt(argc, args, 2, kViewX),
                                   OptionalInt(argc, args, 3, kViewY), OptionalInt(argc, args, 4, kViewWidth),
                                   OptionalInt(argc, args, 5, kViewHeight));
    SetControl(result, view);
}

BUILTIN_FUNCTION(F_DbgSection)
{
    // A section starts open unless the script passes false.
    const bool open = Present(argc, args, 1) ? KVGetBool(args, 1) : true;
    SetControl(result, DbgSection_Create(KVGetString(args, 0), open));
}

BUILTIN_FUNCTION(F_DbgSameLine)
{
    SetControl(result, DbgSameLine_Create());
}

BUILTIN_FUNCTION(F_DbgButton)
{
    const char* label = KVGetString(args, 0);
    const int32_t ref = CallbackRef(args, 1);
    // No button is made without a function, and the result stays as it was.
    if (ref < 0) {
        return;
    }
    const int32_t width = OptionalInt(argc, args, 2, kButtonWidth);
    const int32_t height = OptionalInt(argc, args, 3, kButtonHeight);
    // A fifth argument is read (and checked) but not used.
    [[maybe_unused]] const int32_t unused = OptionalInt(argc, args, 4, 0);
    SetControl(result, DbgButton_Create(label, ref, width, height));
}

BUILTIN_FUNCTION(F_DbgSpriteButton)
{
    // The callback is settled first, so a bad one ends the call before the sprite and frame
    // references are read.
    const int32_t callback = CallbackRef(args, 0);
    if (callback < 0) {
        return;
    }
    const int32_t sprite = DbgRefArg(args, 1);
    const int32_t frame = DbgRefArg(args, 2);
    int32_t p[8];
    for (int k = 0; k < 8; ++k) {
        // p[k] comes from argument 3 + k, so the eight optional values are arguments 3 to 10, each
        // with its own default.
        p[k] = OptionalInt(argc, args, 3 + k, kSpriteButtonDefaults[k]);
    }
    // The last two values are passed as unsigned 32-bit patterns; the default -1 becomes
    // 0xFFFFFFFF.
    SetControl(result, DbgSpriteButton_Create(callback, sprite, frame, p[0], p[1], p[2], p[3], p[4], p[5],
                                              static_cast<uint32_t>(p[6]), static_cast<uint32_t>(p[7])));
}

BUILTIN_FUNCTION(F_DbgCheckbox)
{
    const char* label = OptionalText(argc, args, 1);
    // With an array in argument 0 all the check boxes share this one label; the same holds for the
    // other controls made through ForEachRef.
    ForEachRef(result, args, [&](int32_t ref) { return DbgCheckBox_Create(label, ref); });
}

BUILTIN_FUNCTION(F_DbgColour)
{
    const char* label = OptionalText(argc, args, 1);
    ForEachRef(result, args, [&](int32_t ref) { return DbgColour_Create(label, ref); });
}

BUILTIN_FUNCTION(F_DbgWatch)
{
    const char* label = OptionalText(argc, args, 1);
    ForEachRef(result, args, [&](int32_t ref) { return DbgWatch_Create(label, ref); });
}

BUILTIN_FUNCTION(F_DbgTextInput)
{
    const char* label = OptionalText(argc, args, 1);
    // The input type defaults to "s" and is the same for each reference of an array.
    const char* type = Present(argc, args, 2) ? KVGetString(args, 2) : "s";
    ForEachRef(result, args, [&](int32_t ref) { return DbgTextInput_Create(label, ref, type); });
}

BUILTIN_FUNCTION(F_DbgSlider)
{
    // The label comes after the range here, as argument 3, not as argument 1 as in the check box,
    // colour and watch built-ins.
    const double minimum = OptionalReal(argc, args, 1, kSliderMin);
    const double maximum = OptionalReal(argc, args, 2, kSliderMax);
    const char* label = OptionalText(argc, args, 3);
    const double step = OptionalReal(argc, args, 4, kSliderStep);
    ForEachRef(result, args, [&](int32_t ref) { return DbgSlider_Create(label, ref, minimum, maximum, step); });
}

BUILTIN_FUNCTION(F_DbgSliderInt)
{
    // The arguments are read as doubles and then cut to integers: 2.9 becomes 2, the default
    // minimum becomes 0 and the default step stays -1.
    const int32_t minimum = TruncatedInt(OptionalReal(argc, args, 1, kSliderMin));
    const int32_t maximum = TruncatedInt(OptionalReal(argc, args, 2, kSliderMax));
    const char* label = OptionalText(argc, args, 3);
    const int32_t step = TruncatedInt(OptionalReal(argc, args, 4, kSliderStep));
    ForEachRef(result, args, [&](int32_t ref) { return DbgSliderInt_Create(label, ref, minimum, maximum, step); });
}

BUILTIN_FUNCTION(F_DbgDropDown)
{
    // An array in argument 1 selects the form with separate values; otherwise argument 1 is a
    // single string that describes the items.
    if (args[1].Kind() == KIND_ARRAY && args[1].arr != nullptr) {
        DropDownFromArrays(result, argc, args);
        return;
    }
    if (Present(argc, args, 2) && args[2].Kind() == KIND_ARRAY) {
        VM_Error("dbg_drop_down :: when value array is not provided, label array is not supported.");
        return;
    }
    const std::string items = KVGetString(args, 1);
    const char* label = OptionalText(argc, args, 2);
    ForEachRef(result, args, [&](int32_t ref) { return DbgDropDown_Create(label, ref, items.c_str()); });
}

BUILTIN_FUNCTION(F_DbgSprite)
{
    const char* label = OptionalText(argc, args, 2);
    const int32_t width = OptionalInt(argc, args, 3, kSpriteSize);
    const int32_t height = OptionalInt(argc, args, 4, kSpriteSize);
    // The paired form needs arrays in both arguments. Any other mix goes to the single call at the
    // end.
    if (args[0].Kind() == KIND_ARRAY && args[1].Kind() == KIND_ARRAY && args[0].arr != nullptr &&
        args[1].arr != nullptr) {
        RefArray* sprites = args[0].arr;
        RefArray* frames = args[1].arr;
        // Sprites and frames are paired by position up to the shorter array, so 4 sprites with 3
        // frames give at most 3 controls; a pair with an unusable reference on either side is
        // skipped.
        const int32_t count = std::min(sprites->length, frames->length);
        for (int32_t k = 0; k < count; ++k) {
            const int32_t sprite = KVGetRef(sprites->elements, k, DBGREF_TAG, DbgRef_Count(), nullptr, false, false);
            const int32_t frame = KVGetRef(frames->elements, k, DBGREF_TAG, DbgRef_Count(), nullptr, false, false);
            if (sprite >= 0 && frame >= 0) {
                SetControl(result, DbgSprite_Create(label, sprite, frame, width, height));
            }
        }
        return;
    }
    SetControl(result, DbgSprite_Create(label, DbgRefArg(args, 0), DbgRefArg(args, 1), width, height));
}

BUILTIN_FUNCTION(F_DbgText)
{
    TextRow(result, args, [](const char* text, int32_t ref) { return DbgText_Create(text, ref); });
}

BUILTIN_FUNCTION(F_DbgTextSeparator)
{
    // Without a second argument the alignment is 0; it applies to all the separators made by this
    // call.
    const int32_t align = OptionalInt(argc, args, 1, 0);
    TextRow(result, args, [&](const char* text, int32_t ref) { return DbgTextSeparator_Create(text, ref, align); });
}

BUILTIN_FUNCTION(F_DbgAddFontGlyphs)
{
    const std::string file = KVGetString(args, 0);
    const int32_t size = OptionalInt(argc, args, 1, kFontGlyphSize);
    const int32_t range = OptionalInt(argc, args, 2, kFontGlyphRange);
    uint32_t count = 0;
    void* bytes = nullptr;
    // The save area is tried before the bundle, so a saved file takes the place of a bundled one
    // with the same name.
    if (LoadSave_SaveFileExists(file.c_str())) {
        bytes = LoadSave_ReadSaveFile(file.c_str(), &count);
    } else if (LoadSave_BundleFileExists(file.c_str())) {
        bytes = LoadSave_ReadBundleFile(file.c_str(), &count);
    }
    // A file found in neither place, or one that gives no data, adds no glyphs and raises no
    // error.
    if (bytes == nullptr) {
        return;
    }
    DebugView_AddFontGlyphs(static_cast<const uint8_t*>(bytes), count, size, range);
    // The read buffer belongs to this function and is released once the glyphs have been handed
    // over.
    MemoryManager::Free(bytes);
}

BUILTIN_FUNCTION(F_DbgViewDelete)
{
    // The delete, exists and set built-ins from here on differ only in the operation passed to
    // Answer, so they share its handling of missing, null and non-pointer arguments.
    Answer(result, argc, args, &DbgView_Delete);
}

BUILTIN_FUNCTION(F_DbgViewExists)
{
    Answer(result, argc, args, &DbgView_Exists);
}

BUILTIN_FUNCTION(F_DbgSectionDelete)
{
    Answer(result, argc, args, &DbgSection_Delete);
}

BUILTIN_FUNCTION(F_DbgSectionExists)
{
    Answer(result, argc, args, &DbgSection_Exists);
}

BUILTIN_FUNCTION(F_DbgSetView)
{
    Answer(result, argc, args, &DbgView_SetCurrent);
}

BUILTIN_FUNCTION(F_DbgSetSection)
{
    Answer(result, argc, args, &DbgSection_SetCurrent);
}

BUILTIN_FUNCTION(F_DbgControlDelete)
{
    Answer(result, argc, args, &DbgControl_Delete);
}

BUILTIN_FUNCTION(F_DbgControlExists)
{
    Answer(result, argc, args, &DbgControl_Exists);
}

BUILTIN_FUNCTION(F_DbgGetGamepadInput)
{
    RValue_SetReal(&result, DebugView_GetGamepadInput());
}
