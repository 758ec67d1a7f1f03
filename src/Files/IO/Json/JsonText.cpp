// JSON text and script values: json-c's tokener and writer around the tree conversions.
#include "Files/IO/Json/JsonText.h"

#include "Files/IO/Json/JsonConvert.h"
#include "Files/IO/Json/JsonTextSink.h"
#include "Files/IO/Json/JsonValueWalk.h"
#include "Files/Option/Options.h"
#include "Platform/JobManager.h"

#include <json-c/json.h>

#include <cctype>
#include <cstring>
#include <memory>

namespace {

using OwnedJson = std::unique_ptr<json_object, int (*)(json_object*)>;

// Said when json-c cannot make a tokener (its own texts name no such case).
constexpr const char* kNoTokener = "out of memory";
// Texts from this size on have their trees released on a worker: below it submitting the job costs
// about what the frees do.
constexpr size_t kBackgroundReleaseBytes = 64 * 1024;

void PutTree(void* tree)
{
    json_object_put(static_cast<json_object*>(tree));
}

}  // namespace

bool JSON_Tokenize(const char* text, int depth, bool strict, json_object** tree, std::string* error)
{
    *tree = nullptr;
    std::unique_ptr<json_tokener, void (*)(json_tokener*)> tokener(json_tokener_new_ex(depth), &json_tokener_free);
    if (!tokener) {
        *error = kNoTokener;
        return false;
    }
    // -1: json-c reads through the terminating zero, which ends a number or a literal at the end.
    OwnedJson parsed(json_tokener_parse_ex(tokener.get(), text, -1), &json_object_put);
    const json_tokener_error state = json_tokener_get_error(tokener.get());
    if (state != json_tokener_success) {
        *error = json_tokener_error_desc(state);
        return false;
    }
    if (strict) {
        const size_t length = std::strlen(text);
        size_t at = json_tokener_get_parse_end(tokener.get());
        while (at < length && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
            ++at;
        }
        if (at < length) {
            *error = kJsonExtraCharacters;
            return false;
        }
    }
    *tree = parsed.release();
    return true;
}

JsonParseOutcome JSON_ParseText(RValue* out, const char* text, std::string* error)
{
    *out = RValue_MakeUndefined();
    json_object* parsed = nullptr;
    if (!JSON_Tokenize(text, kJsonTokenerDepth, Option_Get().strictJson, &parsed, error)) {
        return JsonParseOutcome::kRefused;
    }
    // A filter's exception leaves the tree to the unique pointer; otherwise it is released below.
    OwnedJson tree(parsed, &json_object_put);
    JSON_ObjectToRValue(out, "", tree.get());
    JSON_ReleaseTree(tree.release(), std::strlen(text));
    if (JsonCall_Current().unwinding) {
        RValue_Free(out);
        *out = RValue_MakeUndefined();
        return JsonParseOutcome::kUnwinding;
    }
    return JsonParseOutcome::kParsed;
}

bool JSON_ParseToRValue(RValue* out, const char* text, int maxDepth, std::string* error)
{
    *out = RValue_MakeUndefined();
    if (text == nullptr) {
        return true;
    }
    std::string description;
    json_object* parsed = nullptr;
    if (!JSON_Tokenize(text, maxDepth, Option_Get().strictJson, &parsed, &description)) {
        if (error != nullptr) {
            *error = description;
        }
        return false;
    }
    OwnedJson tree(parsed, &json_object_put);
    JSON_TreeToRValue(out, tree.get());
    return true;
}

bool JSON_StringifyValue(const RValue* value, bool pretty, std::string* text)
{
    JsonTextSink sink(pretty);
    JsonValueWalk<JsonTextSink>(JsonCall_Current(), sink).Value("", value);
    if (JsonCall_Current().Stopped()) {
        return false;
    }
    text->swap(sink.Text());
    return true;
}

std::string JSON_StringifyPlain(const RValue* value)
{
    JsonCallScope plain;
    std::string text;
    return JSON_StringifyValue(value, false, &text) ? text : std::string("null");
}

std::string JSON_WriteTree(json_object* tree, bool pretty)
{
    return json_object_to_json_string_ext(tree, pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN);
}

void JSON_ReleaseTree(json_object* tree, size_t textBytes)
{
    if (tree == nullptr) {
        return;
    }
    JobManager* jobs = textBytes >= kBackgroundReleaseBytes ? JobManager_Get() : nullptr;
    if (jobs == nullptr || jobs->SubmitJob(&PutTree, tree, -1, nullptr, 0, false) < 0) {
        json_object_put(tree);
    }
}
