// JSON text and script values: json-c's tokener and writer around the tree conversions.
#include "Files/IO/Json/JsonText.h"

#include "Files/IO/Json/JsonConvert.h"

#include <json-c/json.h>

#include <cctype>
#include <cstring>
#include <memory>

bool JSON_ParseToRValue(RValue* out, const char* text, int maxDepth, std::string* error)
{
    *out = RValue_MakeUndefined();
    if (text == nullptr) {
        return true;
    }
    std::unique_ptr<json_tokener, void (*)(json_tokener*)> tokener(json_tokener_new_ex(maxDepth), &json_tokener_free);
    if (!tokener) {
        return false;
    }
    const size_t length = std::strlen(text);
    json_object* tree = json_tokener_parse_ex(tokener.get(), text, static_cast<int>(length));
    const json_tokener_error state = json_tokener_get_error(tokener.get());
    if (state != json_tokener_success) {
        if (error != nullptr) {
            *error = json_tokener_error_desc(state);
        }
        json_object_put(tree);
        return false;
    }
    size_t at = json_tokener_get_parse_end(tokener.get());
    while (at < length && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    if (at < length) {
        if (error != nullptr) {
            *error = "extra characters at the end of JSON";
        }
        json_object_put(tree);
        return false;
    }
    JSON_ObjectToRValue(out, tree);
    json_object_put(tree);
    return true;
}

std::string JSON_StringifyPlain(const RValue* value)
{
    json_object* tree = JSON_RValueToObject("", value);
    std::string text = json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN);
    json_object_put(tree);
    return text;
}
