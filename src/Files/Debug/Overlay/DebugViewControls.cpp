// DebugViewControls: saturating conversions, slider ranges, drop-down choices, sprite rectangles, edit buffers, and the sections' settings through JSON.
#include "Files/Debug/Overlay/DebugViewControls.h"

#include "Files/Debug/DbgRef.h"
#include "Files/Debug/DebugViews.h"
#include "Files/Debug/Overlay/DebugViewDraw.h"
#include "Files/IO/Json/JsonConvert.h"
#include "Files/Support/Support_Various.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// The library's sliders take ends within half their type's range.
constexpr double kSliderRealLimit = std::numeric_limits<double>::max() / 2.0;
// The integer division gives 1073741823, which a double holds exactly, so a number clamped to it
// can be cast to int32_t without overflow.
constexpr double kSliderIntLimit = std::numeric_limits<int32_t>::max() / 2;
constexpr double kColourLowest = static_cast<double>(std::numeric_limits<int32_t>::min());
constexpr double kColourHighest = static_cast<double>(std::numeric_limits<uint32_t>::max());
constexpr double kChannelMax = 255.0;
// The nesting a pasted text may have: one level per section, one per value inside it.
constexpr int kPasteDepth = 32;

double Clamp(double value, double limit)
{
    // NaN is caught first because std::clamp compares with it, finds nothing true and would hand
    // it back unchanged. The cast of the step count in DbgSlider_Range needs a real number.
    return std::isnan(value) ? 0.0 : std::clamp(value, -limit, limit);
}

// UTF-8 continuation bytes carry no character start.
bool IsContinuation(char c)
{
    // The top two bits of such a byte are 10. In C3 A9 (é) the first byte masks to C0 and starts
    // the character, the second masks to 80 and continues it.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

using JsonTree = std::unique_ptr<json_object, int (*)(json_object*)>;

}  // namespace

int32_t DbgValue_ToInt32(const RValue& value)
{
    return Support_TruncateSaturated(RValue_ToReal(&value));
}

uint32_t DbgColour_FromValue(const RValue& value)
{
    const double number = RValue_ToReal(&value);
    if (std::isnan(number)) {
        return 0;
    }
    // The cast goes through int64_t because a negative double cast straight to uint32_t is
    // undefined, while an integer wraps modulo 2^32: -1 becomes 0xFFFFFFFF. Clamping first keeps
    // the cast to int64_t defined for infinities and huge numbers.
    const auto whole = static_cast<int64_t>(std::clamp(number, kColourLowest, kColourHighest));
    return static_cast<uint32_t>(whole);
}

// Works as the inverse of the unpacking in DrawColour. With rgb 1, 0.5, 0 and a previous colour of
// 0x80FFFFFF, the channels become 255, 128 (127.5 rounded up) and 0, and the result is 0x800080FF.
int64_t DbgColour_Compose(const float rgb[3], uint32_t previous)
{
    uint32_t colour = previous & 0xFF000000u;
    for (int channel = 0; channel < 3; ++channel) {
        const double level = std::clamp(static_cast<double>(rgb[channel]), 0.0, 1.0);
        colour |= static_cast<uint32_t>(std::lround(level * kChannelMax)) << (8 * channel);
    }
    // Widened from an unsigned number, so a colour with a high alpha byte stays positive:
    // 0xFF000000 is returned as 4278190080.
    return static_cast<int64_t>(colour);
}

DbgSliderRange DbgSlider_Range(double minimum, double maximum, double step, bool whole)
{
    const double limit = whole ? kSliderIntLimit : kSliderRealLimit;
    DbgSliderRange range{};
    range.minimum = Clamp(minimum, limit);
    range.maximum = Clamp(maximum, limit);
    // A step of 0 would divide by zero: like a negative one it makes a continuous slider.
    range.stepped = step > 0.0;
    if (range.stepped) {
        // Only whole steps count, so the last position may lie below the maximum: 0 to 10 in steps
        // of 3 gives 3 steps and ends at 9. A maximum below the minimum gives 0 steps. The
        // unclamped ends are used here, since a stepped slider works on step numbers and not on
        // range.minimum and range.maximum.
        const double steps = std::trunc((maximum - minimum) / step);
        range.steps = static_cast<int32_t>(Clamp(std::max(steps, 0.0), kSliderIntLimit));
    }
    return range;
}

int32_t DbgSlider_StepOf(double value, double minimum, double step, int32_t steps)
{
    // With a minimum of 10 and a step of 5, the value 23 gives 2.6 and so step 3. The step must
    // not be 0; DrawSlider calls this just for stepped ranges, where it is positive.
    const double position = std::round((value - minimum) / step);
    return static_cast<int32_t>(std::clamp(std::isnan(position) ? 0.0 : position, 0.0, static_cast<double>(steps)));
}

int32_t DbgDropDown_Selected(const DBGControl& control, const RValue& value)
{
    if (value.Kind() == KIND_UNSET) {
        return 0;
    }
    // An array of item values takes precedence over itemNumbers: when nothing in it matches, the
    // result is 0 and the numbers are not tried. DrawDropDown chooses between the two forms by the
    // same test, and both places must agree.
    if (control.itemValues.Kind() == KIND_ARRAY && control.itemValues.arr != nullptr) {
        RefArray* items = control.itemValues.arr;
        for (int32_t k = 0; k < RefArray_Length(items); ++k) {
            if (RValue_Compare(RefArray_ElementAt(items, k), &value, g_MathEpsilon, false) == COMPARE_EQUAL) {
                return k;
            }
        }
        return 0;
    }
    // The comparison here is exact, unlike the array form, which passes g_MathEpsilon. A NaN
    // equals no item and falls through to 0.
    const double number = RValue_ToReal(&value);
    for (size_t k = 0; k < control.itemNumbers.size(); ++k) {
        if (static_cast<double>(control.itemNumbers[k]) == number) {
            return static_cast<int32_t>(k);
        }
    }
    return 0;
}

int32_t DbgSprite_FrameOf(int32_t frame, int32_t count)
{
    if (count <= 0) {
        return 0;
    }
    // C++ gives the remainder the sign of the frame, so a negative one is moved up by the count:
    // frame -1 of 4 leaves -1 and becomes 3, the last frame.
    const int32_t rest = frame % count;
    return rest < 0 ? rest + count : rest;
}

DbgRect DbgSprite_SubRect(int32_t entryWidth, int32_t entryHeight, int32_t x, int32_t y, int32_t width,
                          int32_t height)
{
    // Both axes follow one rule. The start is settled before the size, because the size is cut to
    // what remains after it: for an entry 32 wide, a start of 10 with a size of 30 gives 22, and a
    // start of 40 becomes 0 and keeps 30.
    auto axis = [](int32_t entry, int32_t start, int32_t size, int32_t* outStart, int32_t* outSize) {
        *outStart = start < 0 || start >= entry ? 0 : start;
        const int32_t wanted = size < 1 ? entry : size;
        *outSize = std::min(wanted, entry - *outStart);
    };
    DbgRect rect{};
    axis(entryWidth, x, width, &rect.x, &rect.width);
    axis(entryHeight, y, height, &rect.y, &rect.height);
    return rect;
}

bool DbgSprite_DisplaySize(int32_t entryWidth, int32_t entryHeight, int32_t width, int32_t height, float* shownWidth,
                           float* shownHeight)
{
    // The width divides below, so this must come first. The outputs stay untouched on false. A 32
    // by 16 entry with a width of 64 and no height is shown 64 by 32; a height given alone leaves
    // the width at the entry's.
    if (entryWidth <= 0) {
        return false;
    }
    *shownWidth = static_cast<float>(width >= 1 ? width : entryWidth);
    *shownHeight = height >= 1 ? static_cast<float>(height)
                               : static_cast<float>(entryHeight) * *shownWidth / static_cast<float>(entryWidth);
    return true;
}

void DbgText_Fill(char* buffer, int32_t capacity, const char* text)
{
    if (capacity <= 0) {
        return;
    }
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // text[cut] is the first byte left out, so a continuation byte there means a character would
    // be split. With a capacity of 4, "abé" (four bytes) starts at cut 3, finds A9 and steps back
    // to 2, leaving "ab". When cut equals length nothing is lost and the loop does not run.
    size_t cut = std::min(length, static_cast<size_t>(capacity - 1));
    // Cut before a character whose bytes go on past the buffer.
    while (cut > 0 && cut < length && IsContinuation(text[cut])) {
        --cut;
    }
    // A null text arrives here with cut 0 and must not reach memcpy.
    if (cut > 0) {
        std::memcpy(buffer, text, cut);
    }
    buffer[cut] = '\0';
}

std::string DbgText_OfValue(const RValue& value)
{
    if (value.Kind() == KIND_UNSET) {
        return "unset";
    }
    TextBuilder text;
    text.AppendValue(&value);
    return text.Text();
}

RValue DbgTextInput_Parse(int32_t valueType, const char* text)
{
    // The caller owns the result and must free it, as Write does in the drawing code. The parsers'
    // results are not checked; the numbers start at 0 so that they have a value even if nothing is
    // stored. Any other input type is taken as a string.
    RValue value = RValue_MakeUndefined();
    if (valueType == DBG_INPUT_INT64) {
        int64_t whole = 0;
        String_ParseInt64(text, &whole);
        value = RValue_MakeInt64(whole);
    } else if (valueType == DBG_INPUT_REAL) {
        double number = 0.0;
        String_ParseReal(text, &number);
        value = RValue_MakeReal(number);
    } else {
        RValue_InitString(&value, text);
    }
    return value;
}

void DbgSetting_Save(const DbgRef* ref, json_object* settings)
{
    RValue value = RValue_MakeUndefined();
    if (ref != nullptr && DbgRef_GetValue(ref, &value)) {
        // json-c's object takes ownership of the added node, so it is not released here. A name
        // already present is replaced, so of several controls with one name the last one saved
        // counts.
        json_object_object_add(settings, ref->name.c_str(), JSON_RValueToObject(ref->name.c_str(), &value));
    }
    RValue_Free(&value);
}

void DbgSetting_Load(const DbgRef* ref, const char* key, json_object* json)
{
    if (ref == nullptr || key == nullptr || ref->name != key) {
        return;
    }
    RValue value = RValue_MakeUndefined();
    JSON_TreeToRValue(&value, json);
    DbgRef_SetValue(ref, &value);
    RValue_Free(&value);
}

void DbgControl_SaveSetting(const DBGControl& control, json_object* settings)
{
    // Kinds without settings have a null function in the class table and are skipped.
    if (const auto save = DbgControl_ClassOf(control.kind).save) {
        save(control, settings);
    }
}

void DbgControl_LoadSetting(const DBGControl& control, const char* key, json_object* value)
{
    if (const auto load = DbgControl_ClassOf(control.kind).load) {
        load(control, key, value);
    }
}

std::string DbgSection_SettingsText(const DBGSection& section)
{
    JsonTree settings(json_object_new_object(), &json_object_put);
    for (const auto& control : section.controls) {
        DbgControl_SaveSetting(*control, settings.get());
    }
    // The returned text belongs to the JSON object, so it is copied into the std::string before
    // the tree is released at the end of the function.
    return json_object_to_json_string_ext(settings.get(), JSON_C_TO_STRING_PRETTY);
}

bool DbgSection_ApplySettingsText(const DBGSection& section, const char* text)
{
    if (text == nullptr) {
        return false;
    }
    std::unique_ptr<json_tokener, void (*)(json_tokener*)> tokener(json_tokener_new_ex(kPasteDepth), &json_tokener_free);
    if (!tokener) {
        return false;
    }
    JsonTree tree(json_tokener_parse_ex(tokener.get(), text, static_cast<int>(std::strlen(text))), &json_object_put);
    // A text that ends too early is reported as json_tokener_continue, which is not success
    // either. A JSON null parses to a null pointer and fails the type test, as do arrays and plain
    // values.
    if (json_tokener_get_error(tokener.get()) != json_tokener_success || !json_object_is_type(tree.get(), json_type_object)) {
        return false;
    }
    // Members are applied in the object's order, and each control compares the key with its own
    // reference names. Unknown keys are ignored, and true is returned even when no control took a
    // member.
    json_object_object_foreach(tree.get(), key, value)
    {
        for (const auto& control : section.controls) {
            DbgControl_LoadSetting(*control, key, value);
        }
    }
    return true;
}
