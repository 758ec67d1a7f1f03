// EffectInfo: parsing a definition's JSON info text into its kind, program and typed parameters.
#include "Files/Layer/Effects/EffectInfo.h"

#include "Files/Code/Script.h"
#include "Files/IO/Json/JsonConvert.h"
#include "Platform/Console.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstring>

namespace {

// A member of a parsed object, or null when it has none.
const RValue* Member(KVObjectBase* object, const char* name)
{
    const RValue* value = object->FindVarByName(name);
    // An unset slot counts as missing, so callers need to test for null only.
    return value != nullptr && value->Kind() != KIND_UNSET ? value : nullptr;
}

std::string Text(KVObjectBase* object, const char* name)
{
    const RValue* value = Member(object, name);
    // A missing member and one that is not a string both end as empty text, so callers cannot tell
    // them from a real empty string.
    const char* text = value != nullptr && value->Kind() == KIND_STRING ? RValue_StringText(value) : nullptr;
    return text != nullptr ? std::string(text) : std::string();
}

bool IsArray(const RValue* value)
{
    return value != nullptr && value->Kind() == KIND_ARRAY && value->arr != nullptr;
}

int32_t ParamType(const std::string& text)
{
    // The match is exact and case-sensitive. An unknown type does not reject the parameter; it is
    // kept, but no values are stored for it.
    if (text == "float") return EFFECT_PARAM_FLOAT;
    if (text == "int") return EFFECT_PARAM_INT;
    if (text == "bool") return EFFECT_PARAM_BOOL;
    if (text == "sampler") return EFFECT_PARAM_SAMPLER;
    return EFFECT_PARAM_UNKNOWN;
}

// Storage for count zeroed values of the parameter's type (limits keep only floats and ints).
void Allocate(EffectParamValues* values, int32_t type, int32_t count, bool limits)
{
    // Set even where the type stores nothing, as for the limits of a bool, so present alone does
    // not prove that a vector has entries.
    values->present = true;
    const size_t n = static_cast<size_t>(count);
    switch (type) {
        case EFFECT_PARAM_FLOAT: values->floats.assign(n, 0.0f); break;
        case EFFECT_PARAM_INT: values->ints.assign(n, 0); break;
        case EFFECT_PARAM_BOOL:
            if (!limits) values->bools.assign(n, 0);
            break;
        case EFFECT_PARAM_SAMPLER:
            if (!limits) values->texts.assign(n, std::string());
            break;
        default: break;
    }
}

void Convert(EffectParamValues* values, int32_t type, size_t index, const RValue* value, bool limits)
{
    // There is no bounds check here: the index must lie inside storage that Allocate made with the
    // same type and the same limits flag.
    switch (type) {
        case EFFECT_PARAM_FLOAT: values->floats[index] = static_cast<float>(RValue_ToReal(value)); break;
        case EFFECT_PARAM_INT: values->ints[index] = RValue_ToInt32(value); break;
        case EFFECT_PARAM_BOOL:
            if (!limits) values->bools[index] = RValue_ToBool(value) ? 1 : 0;
            break;
        case EFFECT_PARAM_SAMPLER:
            if (!limits) {
                const char* text = value->Kind() == KIND_STRING ? RValue_StringText(value) : nullptr;
                values->texts[index] = text != nullptr ? text : "";
            }
            break;
        default: break;
    }
}

// The values of the first key, or of the second: an array fills the first values of the storage;
// otherwise a single value is taken, only for a parameter of one element and no array size.
void ReadValues(EffectParamValues* values, const EffectParamInfo& param, KVObjectBase* object, const char* key,
                const char* otherKey, bool limits)
{
    const RValue* first = Member(object, key);
    const RValue* second = Member(object, otherKey);
    const int32_t count = param.Count();
    // An array under either key wins over a single value: with a number under the first key and an
    // array under the second, the array is used.
    const RValue* array = IsArray(first) ? first : IsArray(second) ? second : nullptr;
    if (array != nullptr) {
        Allocate(values, param.type, count, limits);
        // With a count of 4, an array of 2 fills the first two values and leaves the others zero,
        // while an array of 6 has its last two ignored.
        const int32_t n = std::min(count, RefArray_Length(array->arr));
        for (int32_t i = 0; i < n; ++i) {
            Convert(values, param.type, static_cast<size_t>(i), RefArray_ElementAt(array->arr, i), limits);
        }
        return;
    }
    if (param.elements != 1 || param.arraySize != 0) {
        return;
    }
    // Between two single values the first key wins. When neither key is there, nothing is
    // allocated and present stays false.
    const RValue* single = first != nullptr ? first : second;
    if (single != nullptr) {
        Allocate(values, param.type, 1, limits);
        Convert(values, param.type, 0, single, limits);
    }
}

void ReadOptions(EffectParamInfo* param, const std::string& options)
{
    size_t start = 0;
    // The test includes start == size, so empty text and a trailing bar give one last empty token,
    // which matches nothing. For "repeat|filter" the bar is at 6, the next token starts at 7, and
    // the missing second bar ends the loop.
    while (start <= options.size()) {
        const size_t bar = options.find('|', start);
        const std::string token = options.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        param->repeat = param->repeat || token == "repeat";
        param->filter = param->filter || token == "filter";
        if (bar == std::string::npos) {
            break;
        }
        start = bar + 1;
    }
}

// False for a parameter whose sizes are negative or whose value count passes the bound.
bool ReadParam(EffectParamInfo* param, KVObjectBase* object)
{
    param->name = Text(object, "name");
    param->displayName = Text(object, "displayname");
    const RValue* period = Member(object, "convertValueToTimeModulated");
    param->period = period != nullptr ? static_cast<float>(RValue_ToReal(period)) : 0.0f;
    param->type = ParamType(Text(object, "type"));
    const RValue* elements = Member(object, "elements");
    const RValue* arraySize = Member(object, "arraysize");
    // A missing size reads as 0. With elements at 0 the count is 0, so even an array of defaults
    // leaves its storage empty.
    param->elements = elements != nullptr ? RValue_ToInt32(elements) : 0;
    param->arraySize = arraySize != nullptr ? RValue_ToInt32(arraySize) : 0;
    // Multiplied in 64 bits so that the bound sees the true product: 65536 x 65536 would wrap to 0
    // in 32 bits and pass. Four elements by 4096 is just allowed, by 4097 is not. The check must
    // come before ReadValues, which sizes its storage with the 32-bit Count().
    const int64_t count = static_cast<int64_t>(param->arraySize == 0 ? 1 : param->arraySize) * param->elements;
    // The signs are tested separately because two negative sizes would give a positive product.
    if (param->elements < 0 || param->arraySize < 0 || count > EFFECT_PARAM_MAX_VALUES) {
        return false;
    }
    ReadValues(&param->defaults, *param, object, "defaults", "default", false);
    // The limits have no alternative key, so the same one is passed twice.
    ReadValues(&param->min, *param, object, "min", "min", true);
    ReadValues(&param->max, *param, object, "max", "max", true);
    if (param->type == EFFECT_PARAM_SAMPLER) {
        ReadOptions(param, Text(object, "options"));
    }
    return true;
}

void ReadParams(EffectInfo* info, const RValue* list)
{
    if (!IsArray(list)) {
        return;
    }
    const int32_t length = RefArray_Length(list->arr);
    info->params.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        const RValue* element = RefArray_ElementAt(list->arr, i);
        EffectParamInfo param;
        if (element->Kind() != KIND_OBJECT || element->obj == nullptr || !ReadParam(&param, element->obj)) {
            ErrorConsole->Output("Malformed parameter in filter/effect %s\n", info->name.c_str());
            // Only the bad entry is dropped and the rest still load, so a position in params can
            // differ from the position in the JSON array.
            continue;
        }
        info->params.push_back(std::move(param));
    }
}

}  // namespace

void FilterInfo_Parse(EffectInfo* info, const char* text, const char* loaderName)
{
    json_object* tree = text != nullptr ? json_tokener_parse(text) : nullptr;
    if (tree == nullptr) {
        if (loaderName != nullptr) {
            ErrorConsole->Output("JSON parse error in the info of filter/effect %s\n", loaderName);
        } else {
            VM_Error("JSON parse error");
        }
        return;
    }
    ScopedRValue parsed;
    JSON_TreeToRValue(&parsed.value, tree);
    // The tree is released before the kind check, so the early return below does not leak it.
    json_object_put(tree);
    if (parsed.value.Kind() != KIND_OBJECT || parsed.value.obj == nullptr) {
        return;
    }
    // Borrowed from parsed, which keeps it alive until the function returns; the texts taken from
    // it are copied into info.
    KVObjectBase* object = parsed.value.obj;
    info->name = Text(object, "name");
    info->displayName = Text(object, "displayname");
    const std::string type = Text(object, "type");
    info->kind = type == "filter" ? EFFECT_KIND_FILTER : type == "effect" ? EFFECT_KIND_SCRIPT : EFFECT_KIND_UNKNOWN;
    // A filter named "blur" gets the program "blur_shader". The name has to be read first, both
    // for this and for the message in ReadParams.
    info->program = info->kind == EFFECT_KIND_SCRIPT ? Text(object, "scriptname") : info->name + "_shader";
    ReadParams(info, Member(object, "parameters"));
}
